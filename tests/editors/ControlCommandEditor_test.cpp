// The control command editor as the main window opens it ("Edit..." on a
// control command): the form shows the command, a parameter with its
// "selected" box goes to every selected control command in one undo step,
// a change of letter case alone is written, the action lists switch the
// target memo between an ID and commands, remote commands are inserted into
// the command memos, the time spin edits step from -1 to 0, and the undo
// descriptions name short and long texts as they should.

#include "mainwindow/MainWindowTestFixture.h"

#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include "ProgramCommandEditors.h"
#include "app/App_Editors.h"
#include "control/Control_Command.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "control/forms/Control_SpurControl.h"
#include "control/forms/Form_Comments.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/forms/Frame_ZEL_ColorBox.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_Stream.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/CommandEditorServices.h"
#include "services/MainWindowServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "support/TestWidgets.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace mainwindowtest;

namespace {

// Drives two windows of the program on a small project written to disk: the control command editor
// and the control track commander. ControlCommandEditorTest opens that project and puts three
// commands on its track; Edit selects and opens, Transfer pushes the form's values to the project,
// and Steps reads the stored undo files back as text. ControlTrackCommanderTest builds on it,
// adding a commander window and an interpreter, and At moves the play position and runs one idle
// pass. The tests share the raw pointers in Commands, so a command that has been deleted must not
// be reached through them. Times are written as multiples of this constant.
constexpr int64_t CcSec = 10000000;

// Googletest builds a new fixture object for each test, so the pointers below start as null and
// are filled by SetUp. The fixture deletes none of the commands it creates; each is constructed
// with the command list manager as its owner argument.
class ControlCommandEditorTest : public MainWindowFixture {
protected:
    // The command and track classes are registered before the sheet is opened, because the project
    // file names its track type by text; the dynamic_cast further down checks that this text
    // became the registered class.
    void SetUp() override {
        MainWindowFixture::SetUp();
        RegisterControlCommandClasses();
        RegisterSpurControlClass(&ControlSpurControlClass());
        InstallProgramCommandEditors();
        QDir().mkpath(Path_Temp);
        // Static, so it outlives the fixture object: the first test of a run opens control1, the
        // next control2, and no name is used twice within the run.
        static int projects = 0;
        const QString name = DataRoot.filePath(QStringLiteral("control%1.ZEL_Project_mirevo_zuzezuvo").arg(++projects));
        // One control track.
        {
            // The block ends the writer's life before Sheet_Open reads the same file.
            TSectionItemDatei file;
            file.SetDateiName(name);
            // A failed ASSERT leaves SetUp at once. Googletest then skips the test body but still
            // calls TearDown.
            ASSERT_TRUE(file.PrepareWriting());
            file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                             QStringLiteral("6.00"));
            file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
            file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                             QStringLiteral("TControlSpurControl"));
            ASSERT_TRUE(file.ResetMode());
        }
        ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Project = Control->MehrSpurProjektPtr();
        M = Project->CommandListManager();
        ASSERT_NE(dynamic_cast<TControlSpurControl*>(Control->GetTrackCtrl(0)), nullptr);
        // Taken from the track itself, so that the commands created below carry the address of the
        // track the window shows.
        Address = Control->GetTrackCtrl(0)->Address();
        // Held until SetUp returns, so the three commands are added within one access.
        TCommandAccess access(M, true);
        for (int i = 0; i < 3; ++i) {
            auto* c = new TControlCommand(M);
            c->SetAddress(Address);
            // Gives starts of 1, 3 and 5 CcSec for i = 0, 1 and 2. The commander tests count on
            // these even gaps of 2 CcSec.
            c->SetStartZeit((1 + 2 * i) * CcSec);
            c->SetID(QStringLiteral("id%1").arg(i));
            c->GetParentCommandList();
            Commands.push_back(c);
        }
    }
    // The editors are freed and their services emptied while the window and project of the base
    // fixture still exist; the base is torn down last.
    void TearDown() override {
        FreeCommandEditors();
        SetCommandEditorServices({});
        MainWindowFixture::TearDown();
    }
    // "Edit..." of the main window on Command, with Selected selected.
    void Edit(TControlCommand* Command, const std::vector<TControlCommand*>& Selected) {
        // Starts from an empty selection and keeps MultiSelect on while adding, so the commands
        // collect. Command is selected last and then made the actual one, which is what the
        // triggered action edits: Edit(Commands[0], {Commands[1], Commands[2]}) leaves three
        // selected with the first being edited.
        M->UnSelectAll(nullptr);
        M->MultiSelect = true;
        for (TControlCommand* c : Selected) M->Select(c);
        M->Select(Command);
        M->MultiSelect = false;
        M->SetActualCommand(Command);
        Window->EditActions()->Action_Edit_EditActualCommand->trigger();
    }
    // Null when no editor is open or when the open one is of another kind, as qobject_cast passes
    // null through. Tests therefore assert on it before using the form.
    TForm_ControlCommandEditor* Form() { return qobject_cast<TForm_ControlCommandEditor*>(ActualCommandEditorForm()); }
    // Needs an open control command editor, since the result of Form is used without a check.
    void Transfer() { Form()->UpdateToProject(); }
    // The texts of the stored undo steps, oldest first.
    QStringList Steps() {
        QStringList steps;
        TUndo_Manager* undo = Project->UndoManager();
        // The index bound is inclusive, and going upwards gives the order from oldest to newest.
        for (int i = 0; i <= undo->EndungsIndex(); ++i) {
            const QString name = TUndo_Manager::StepFileName(undo->FileNameFirst(), i);
            // A number without a file is skipped rather than ending the search, so a gap does not
            // hide later steps.
            if (!QFile::exists(name)) continue;
            TQMXFileStream stream(name, fmOpenRead);
            // The boolean stands before the text in the step file and has to be read first, or
            // ReadString would start at the wrong place.
            stream.ReadBoolean();
            QString line = stream.ReadString();
            // Drops everything up to and including the marker, then the command count at the end.
            // For "[a]: ID[NEW] (3cmds)" the marker is found at 2, the text is taken from 5, and
            // "ID[NEW]" remains.
            line = line.mid(line.indexOf(QStringLiteral("]: ")) + 3);
            line.remove(QRegularExpression(QStringLiteral(" \\(\\d+cmds\\)$")));
            steps << line.trimmed();
        }
        return steps;
    }

    // Found through the opened window and not owned here; valid until the base fixture is torn
    // down.
    TMehrSpurControl* Control = nullptr;
    TMehrSpurProjekt* Project = nullptr;
    TCommandListmanager* M = nullptr;
    // Index i is the command that starts at (1 + 2 * i) CcSec and has the ID "id" followed by i.
    // The entries stay as they are when a test deletes a command.
    std::vector<TControlCommand*> Commands;
    int Address = 0;
};

// Changes two parameters at once, one with its box ticked and one without, so a single transfer
// shows both ways a value can travel. The later transfers then separate "nothing changed" from
// "only the case changed".
TEST_F(ControlCommandEditorTest, OneParameterGoesToAllSelectedControlCommandsInOneUndoStep) {
    // Set before the editor opens, so that the memo has a text to show that came from the command.
    Commands[0]->SetGotoID_Vorwards(QStringLiteral("target"));
    Edit(Commands[0], {Commands[1], Commands[2]});
    TForm_ControlCommandEditor* f = Form();
    ASSERT_NE(f, nullptr) << "the main window opens the control command editor";
    EXPECT_EQ(f->Editor(), ControlCommandEditor);
    EXPECT_EQ(f->Edit_ID->text(), QStringLiteral("id0"));
    EXPECT_EQ(f->scMemo_GotoID_Vorwards->toPlainText(), QStringLiteral("target"));
    EXPECT_EQ(f->PageControl_Editor->currentWidget(), f->TabSheet_OnLocatorPassing_Vorwards);
    EXPECT_EQ(f->PageControl_Editor->tabText(0), QStringLiteral("ZEL Web"));
    // The list holds one entry for each control event and its index is the event's value, which is
    // why SSE_Stop can be passed as an index further down.
    EXPECT_EQ(f->ComboBox_Action_Vorwards->count(), ControlEventCount);
    EXPECT_EQ(f->ComboBox_Action_Vorwards->currentIndex(), int(Commands[0]->Action_Vorwards()));

    // The forward action with its box ticked: every selected control command;
    // the ID (box not ticked) only the edited one.
    TUndo_Manager* undo = Project->UndoManager();
    // Counted after the editor has opened, so the differences below come from the transfers alone.
    const int undoBefore = undo->UndoCount();
    // A real click that runs through the box's own event handling. The box has to start unticked
    // for one click to leave it ticked.
    QTest::mouseClick(f->CheckBox_Selected_Action_Vorwards, Qt::LeftButton);
    ASSERT_TRUE(f->CheckBox_Selected_Action_Vorwards->isChecked());
    f->ComboBox_Action_Vorwards->setCurrentIndex(SSE_Stop);
    f->Edit_ID->setText(QStringLiteral("new"));
    Transfer();
    for (TControlCommand* c : Commands) EXPECT_EQ(c->Action_Vorwards(), SSE_Stop);
    EXPECT_EQ(Commands[0]->ID(), QStringLiteral("new"));
    EXPECT_EQ(Commands[1]->ID(), QStringLiteral("id1"));
    EXPECT_EQ(Commands[2]->ID(), QStringLiteral("id2"));
    // Two parameters and three commands changed, yet the count grows by one: a transfer is a
    // single step for the user.
    EXPECT_EQ(undo->UndoCount(), undoBefore + 1);
    const QStringList steps = Steps();
    ASSERT_FALSE(steps.isEmpty());
    // The number counts the other commands, not the edited one: three were changed and the text
    // says 2.
    EXPECT_TRUE(steps.last().contains(QStringLiteral("[+2 selected]"))) << steps.last().toStdString();

    // A second transfer without a change stores nothing.
    Transfer();
    EXPECT_EQ(undo->UndoCount(), undoBefore + 1);

    // A change of letter case alone is a change, with its own step (a new
    // pair starts once the focus moved on, as here).
    f->UndoRedo_DoneAction();
    f->Edit_ID->setText(QStringLiteral("NEW"));
    Transfer();
    EXPECT_EQ(Commands[0]->ID(), QStringLiteral("NEW"));
    EXPECT_EQ(undo->UndoCount(), undoBefore + 2);
    // The text names ID and colour as one group although just the ID changed. The command was
    // given no colour, which reads as clNone.
    EXPECT_TRUE(Steps().last().contains(QStringLiteral("ID, Color[NEW, clNone]"))) << Steps().last().toStdString();
    // It opened as large as its controls ask (within the screen).
    const QSize available = f->screen()->availableGeometry().size();
    // The screen limits what can be asked for: with a size hint of 900 on a screen 800 wide, 800
    // is enough.
    EXPECT_GE(f->width(), std::min(f->sizeHint().width(), available.width()));
    EXPECT_GT(f->width() * f->height(), 420 * 330);
    // Comes after the size checks because it overwrites the size they look at. It gives the
    // screenshot a fixed size.
    f->resize(560, 400);
    f->PageControl_Editor->setCurrentWidget(f->TabSheet_OnLocatorPassing_Vorwards);
    // Lets the pending layout and paint events run, so the picture shows the new size and page.
    zeltest::RunEventsFor(50);
    const QImage shot = f->grab().toImage();
    shot.save(zeltest::screenshotPath(QStringLiteral("Form_ControlCommandEditor")));
    // The ID edit shows its text: dark pixels inside it.
    const QRect id(f->Edit_ID->mapTo(f, QPoint(4, 4)), f->Edit_ID->size() - QSize(8, 8));
    // The rectangle is inset by 4 pixels on each side, so the frame of the edit is not counted as
    // text; a field of 100 by 24 is searched over 92 by 16.
    int dark = 0;
    for (int y = id.top(); y <= id.bottom(); ++y)
        for (int x = id.left(); x <= id.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) ++dark;
    // The threshold is low because the exact number depends on the font, while an empty field has
    // no dark glyphs to count.
    EXPECT_GT(dark, 10);
}

// Edits Commands[1] with nothing else selected, which leaves Commands[0] as the witness that a
// transfer does not reach commands outside the selection.
TEST_F(ControlCommandEditorTest, ActionListSwitchesTheTargetMemoAndMemosTakeRemoteCommands) {
    Edit(Commands[1], {});
    TForm_ControlCommandEditor* f = Form();
    ASSERT_NE(f, nullptr);
    TQMX_RemoteCommands_Manager table;
    ASSERT_GT(table.CommandsCount(), 2);
    TQMX_RemoteCommand_CustomCommand* choice = table.GetCommand(0);
    // Answers the form's request for a command without showing a selection window. The variable is
    // captured by reference, so assigning choice later changes the answer of this same function.
    f->SelectCommand = [&choice] { return choice; };

    f->ComboBox_Action_Vorwards->setCurrentIndex(SSE_ExecRemoteCommand);
    EXPECT_EQ(f->GroupBox_GotoID_Vorwards->title(), QStringLiteral("Command(s)"));
    EXPECT_TRUE(f->InsertsRemoteCommand(f->scMemo_GotoID_Vorwards));
    // Remembered while the memo holds commands; after the switch to SSE_Stop the text colour must
    // differ, so the user sees the mode as well as reading it in the title.
    const QColor active = f->scMemo_GotoID_Vorwards->palette().color(QPalette::Text);
    f->ComboBox_Action_Vorwards->setCurrentIndex(SSE_Stop);
    EXPECT_EQ(f->GroupBox_GotoID_Vorwards->title(), QStringLiteral("Destination ID"));
    EXPECT_FALSE(f->InsertsRemoteCommand(f->scMemo_GotoID_Vorwards));
    EXPECT_NE(f->scMemo_GotoID_Vorwards->palette().color(QPalette::Text), active);

    // An empty memo takes the command alone; a second one goes on a new line.
    f->PageControl_Editor->setCurrentWidget(f->TabSheet_OnGotoHere);
    // The page has just been brought to the front; its memo needs to be laid out before a click
    // can land on it.
    zeltest::RunEventsFor(20);
    // Sent to the viewport because a text edit, like other Qt scroll areas, receives its mouse
    // events there and not on the outer widget.
    QTest::mouseDClick(f->scMemo_OnJumpHereExecuteCommand->viewport(), Qt::LeftButton);
    EXPECT_EQ(f->scMemo_OnJumpHereExecuteCommand->toPlainText(), choice->CommandBaseString());
    // Changes what SelectCommand returns, so the second insertion can be told from the first.
    choice = table.GetCommand(1);
    f->InsertRemoteCommandToEditText(f->scMemo_OnJumpHereExecuteCommand);
    EXPECT_EQ(f->scMemo_OnJumpHereExecuteCommand->toPlainText(),
              table.GetCommand(0)->CommandBaseString() + QLatin1Char('\n') + choice->CommandBaseString());
    Transfer();
    // The memo separates lines by a line feed alone, the command stores carriage return and line
    // feed: "A\nB" in the form becomes "A\r\nB" in the project.
    EXPECT_EQ(Commands[1]->OnJumpHereExecuteCommand(),
              table.GetCommand(0)->CommandBaseString() + QStringLiteral("\r\n") + choice->CommandBaseString());
    EXPECT_EQ(Commands[0]->OnJumpHereExecuteCommand(), QString());

    // Time spins: up from -1 gives 0, then 500; down from 500 gives 0, -1.
    QSpinBox* fade = f->SpinEdit_FreezeScreen_FadeTime;
    fade->setValue(-1);
    // The steps are uneven on purpose: adding 500 to -1 would give 499, so the values -1 and 0
    // need a step of their own in both directions.
    fade->stepBy(1);
    EXPECT_EQ(fade->value(), 0);
    fade->stepBy(1);
    EXPECT_EQ(fade->value(), 500);
    fade->stepBy(-1);
    EXPECT_EQ(fade->value(), 0);
    fade->stepBy(-1);
    EXPECT_EQ(fade->value(), -1);

    // An address that is no number is written as -1.
    f->CheckBox_OnContinue_SyncToVideoEnd->setChecked(true);
    f->MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address->setText(QStringLiteral("x7"));
    // Changed behind the form's back to a value that is neither the old nor the expected one, so a
    // -1 found afterwards must have been written by the transfer.
    Commands[1]->SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(3);
    Transfer();
    EXPECT_TRUE(Commands[1]->OnContinue_SyncToVideoEnd());
    EXPECT_EQ(Commands[1]->OnContinue_SyncToVideoEnd_OfPlayerAtAddress(), -1);
}

// Plain functions without a window, so no fixture is needed.
TEST(ControlCommandEditorTexts, UndoDescriptionsShortenLongTextsAndNameColours) {
    // The function adds the closing bracket itself. Ten characters are the longest text that is
    // kept whole.
    EXPECT_EQ(ControlCommandEditorShortText(QStringLiteral("0123456789")), QStringLiteral("0123456789]"));
    // Eleven characters are one too many: the first seven and three dots remain, which is again
    // ten before the bracket.
    EXPECT_EQ(ControlCommandEditorShortText(QStringLiteral("0123456789A")), QStringLiteral("0123456...]"));
    EXPECT_EQ(ControlCommandEditorColorName(ControlColorNone), QStringLiteral("clNone"));
    // Red sits in the lowest byte here, the reverse of Qt's order, so 0x0000FF is red and not
    // blue.
    EXPECT_EQ(ControlCommandEditorColorName(0x0000FF), QStringLiteral("clRed"));
    // A colour without a name is written as a dollar sign and eight hexadecimal digits, padded
    // with zeros.
    EXPECT_EQ(ControlCommandEditorColorName(0x123456), QStringLiteral("$00123456"));
}

// Adds the commander to the project of the base fixture. The window reaches the track control and
// the interpreter through global services, so SetUp installs those before creating it and TearDown
// removes them after it is gone.
class ControlTrackCommanderTest : public ControlCommandEditorTest {
protected:
    void SetUp() override {
        ControlCommandEditorTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone; without this check
        // the lines below would go on with null pointers.
        if (HasFatalFailure()) return;
        ASSERT_EQ(Address, 0) << "the commander lists the control list at address 0";
        PreviousServices = MainWindowServices();
        // Starts from a copy, so the services not replaced here keep working. The two functions
        // capture this fixture, so they must be taken out again before it is destroyed.
        TMainWindowServices services = PreviousServices;
        services.AssignedMehrSpurControl = [this] { return Control; };
        services.Scroll_Locator = [this] { ++Scrolled; };
        SetMainWindowServices(services);
        Interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
        // The global merely points at the object that Interpreter owns; TearDown clears it before
        // the object is freed.
        ZEL_RemoteCommands_Manager = Interpreter.get();
        {
            // Makes the three rows distinguishable: a comment and red for the first, a pause for
            // the second, channel 2 and green for the third. The colours have red in the lowest
            // byte, so 0x0000FF is what the pictures show as qRgb(255, 0, 0). The block releases
            // the access before the window is created.
            TCommandAccess access(M, true);
            Commands[0]->SetComment(QStringLiteral("Opening"));
            Commands[0]->SetIDColor(0x0000FF);
            Commands[1]->SetAction_Vorwards(SSE_Pause);
            Commands[2]->SetChannelNr(2);
            Commands[2]->SetIDColor(0x00FF00);
        }
        Commander = std::make_unique<TFormComments>();
        Commander->resize(900, 360);
        Commander->show();
    }
    // Reverses SetUp: the window goes before the interpreter and services it was created with, and
    // the global pointer is cleared before its object is deleted.
    void TearDown() override {
        Commander.reset();
        ZEL_RemoteCommands_Manager = nullptr;
        Interpreter.reset();
        SetMainWindowServices(PreviousServices);
        ControlCommandEditorTest::TearDown();
    }
    // One status update at the play position.
    void At(int64_t Position) {
        // The time is passed in, so no test has to wait. Each call lies 1000 after the one before,
        // the first at 101000.
        GlobalMediaManager->SetPlayPosition(Position);
        Clock += 1000;
        Commander->IdleAction(nullptr, Clock);
    }
    // Null for no selection and also for several, so comparing the result with a row proves that
    // this row alone is selected.
    QTreeWidgetItem* Selected() {
        const QList<QTreeWidgetItem*> s = Commander->VirtualStringTree_Comments->selectedItems();
        return s.size() == 1 ? s.first() : nullptr;
    }
    // Row 0 is the start row and Row(i + 1) belongs to Commands[i]. An index outside the tree
    // gives null.
    QTreeWidgetItem* Row(int Index) { return Commander->VirtualStringTree_Comments->topLevelItem(Index); }

    TMainWindowServices PreviousServices;
    std::unique_ptr<TQMX_RemoteCommands_Manager> Interpreter;
    std::unique_ptr<TFormComments> Commander;
    int64_t Clock = 100000;
    // Counts the calls of the Scroll_Locator service, so a test can tell a jump from a click
    // without effect.
    int Scrolled = 0;
};

// Walks the play position through the show and compares rows, label and memo at each kind of
// place: before the first command, on one, between two and after the last.
TEST_F(ControlTrackCommanderTest, FollowsAPlayingShowWithItsRowsAndDistances) {
    GlobalMediaManager->SetStatus(msPlaying);
    At(0);
    QTreeWidget* tree = Commander->VirtualStringTree_Comments;
    ASSERT_EQ(tree->topLevelItemCount(), 4) << "start row and three command rows";
    // The gap after a command is a child of that command's row, so it does not count among the
    // four top rows.
    EXPECT_EQ(Row(1)->childCount(), 1);
    // Before the first command: the start row counts down to it.
    EXPECT_EQ(Selected(), Row(0));
    EXPECT_EQ(Commander->Label_ActualCommand->text(), QString());
    EXPECT_EQ(Commander->Memo_ActualComment->toPlainText(), QString());
    // At position 0 the first command is a full CcSec away. The down arrow marks the time still to
    // go.
    EXPECT_EQ(Row(0)->text(0), QStringLiteral("\u2193") + GlobalMediaManager->PositionToTimeStr(1 * CcSec, true));

    // Exactly on the first command, then past it while playing.
    At(1 * CcSec);
    // On the exact start the command's own row is selected; its gap row takes over once the
    // position has moved past it.
    EXPECT_EQ(Selected(), Row(1));
    // The label counts commands from 0 while the tree has the start row in front, so Row(1) is
    // "#0".
    EXPECT_EQ(Commander->Label_ActualCommand->text(),
              GlobalMediaManager->PositionToTimeStr(1 * CcSec, false) + QStringLiteral(" #0"));
    EXPECT_EQ(Commander->Memo_ActualComment->toPlainText(), QStringLiteral("Opening"));
    // Visits 1.25, 1.75, 2.25 and 2.75 CcSec. At 1.25 the gap row shows 1.75 down and 0.25 up; the
    // two parts add up to the 2 CcSec between the commands.
    for (int64_t p = 1 * CcSec + CcSec / 4; p < 3 * CcSec; p += CcSec / 2) {
        At(p);
        ASSERT_EQ(Selected(), Row(1)->child(0)) << p;
        EXPECT_EQ(Row(1)->child(0)->text(0),
                  QStringLiteral("\u2193") + GlobalMediaManager->PositionToTimeStr(3 * CcSec - p, true) +
                      QStringLiteral(" \u2191") + GlobalMediaManager->PositionToTimeStr(p - 1 * CcSec, true));
    }
    // A row not selected shows the distance between its command and the next.
    EXPECT_EQ(Row(2)->child(0)->text(0),
              QStringLiteral("\u2191\u2193") + GlobalMediaManager->PositionToTimeStr(2 * CcSec, true));
    // The gap of the last command counts only up.
    At(6 * CcSec);
    // The last command starts at 5, so 6 CcSec is one past it and there is nothing left to count
    // down to.
    EXPECT_EQ(Selected(), Row(3)->child(0));
    EXPECT_EQ(Row(3)->child(0)->text(0),
              QStringLiteral(" \u2191") + GlobalMediaManager->PositionToTimeStr(1 * CcSec, true));
    // The channel part appears because this command was put on channel 2; the first command was
    // given no channel, and its caption is checked below to have no such part.
    EXPECT_TRUE(Commander->Label_ActualCommand->text().endsWith(QStringLiteral(" #2 c[2 #0]")))
        << Commander->Label_ActualCommand->text().toStdString();

    // Cells: a pause without target, the freeze setting, the channel part.
    EXPECT_EQ(Row(2)->text(4), ControlEventDescriptionText(SSE_Pause) + QStringLiteral("  "));
    // No action was set on the first command, so its cell is expected to be empty and not to name
    // a default.
    EXPECT_EQ(Row(1)->text(4), QString());
    // Built from the command's own values, so the check covers the format and does not depend on
    // what the defaults are.
    EXPECT_EQ(Row(1)->text(9), FreezeScreenEnableModeShortText(Commands[0]->FreezeScreenEnabledMode()) +
                                   QStringLiteral("@") + QString::number(Commands[0]->FreezeScreenFadeDurationMS()) +
                                   QStringLiteral("ms"));
    EXPECT_FALSE(Row(1)->text(0).contains(QStringLiteral(" c[")));

    // A change of the list shows at the next update.
    {
        TCommandAccess access(M, true);
        Commands[1]->SetComment(QStringLiteral("Second"));
    }
    At(3 * CcSec);
    // Position 3 CcSec is the exact start of Commands[1], whose comment was just changed.
    EXPECT_EQ(Commander->Memo_ActualComment->toPlainText(), QStringLiteral("Second"));

    zeltest::RunEventsFor(50);
    const QImage shot = Commander->grab().toImage();
    shot.save(zeltest::screenshotPath(QStringLiteral("Form_Comments")));
    // The channel strip of the first command's row is painted in its red,
    // the third command's row holds the green of channel 2.
    const auto cell = [&](QTreeWidgetItem* Item) {
        // The item's rectangle and the column's position are relative to the viewport, while the
        // picture is of the whole window, so the corner is mapped before pixels are read.
        const QRect r = tree->visualItemRect(Item);
        const int x = tree->header()->sectionViewportPosition(3);
        return QRect(tree->viewport()->mapTo(Commander.get(), QPoint(x, r.top())),
                     QSize(tree->header()->sectionSize(3), r.height()));
    };
    // Compares for the exact colour, so blended edges and text do not count as part of a strip.
    const auto count = [&](const QRect& R, QRgb Colour) {
        int n = 0;
        for (int y = R.top(); y <= R.bottom(); ++y)
            for (int x = R.left(); x <= R.right(); ++x)
                if (shot.pixel(x, y) == Colour) ++n;
        return n;
    };
    EXPECT_GT(count(cell(Row(1)), qRgb(255, 0, 0)), 20);
    EXPECT_GT(count(cell(Row(3)), qRgb(0, 255, 0)), 20);
    // The start row has no command and so no colour of its own; this also shows that the red
    // counted above is not spread over the column.
    EXPECT_EQ(count(cell(Row(0)), qRgb(255, 0, 0)), 0);
    // The rows' texts are drawn: the first command row's caption cell holds
    // dark pixels.
    const QRect caption(tree->viewport()->mapTo(Commander.get(), tree->visualItemRect(Row(1)).topLeft()),
                        QSize(tree->header()->sectionSize(0), tree->visualItemRect(Row(1)).height()));
    int dark = 0;
    for (int y = caption.top(); y <= caption.bottom(); ++y)
        for (int x = caption.left(); x <= caption.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 110) ++dark;
    EXPECT_GT(dark, 10);
    // The media manager is global, so the playing status would otherwise carry over into the next
    // test.
    GlobalMediaManager->SetStatus(msStopped);
}

// Paints into images first, where header, rows and page breaks can be checked by pixel, and then
// prints to a real PDF file.
TEST_F(ControlTrackCommanderTest, PrintsTheListWithItsHeaderOnEveryPageAndToPdf) {
    At(0);
    ASSERT_EQ(Commander->VirtualStringTree_Comments->topLevelItemCount(), 4);
    ASSERT_NE(Commander->MI_PrintCommentList, nullptr);
    EXPECT_EQ(Commander->MI_PrintCommentList->text(), QStringLiteral("Print..."));
    EXPECT_EQ(Commander->MI_PrintCommentList->toolTip(), QStringLiteral("Prints the entire comment-list"));

    // One page: the header band, the rows' texts and the channel strips.
    QImage page(1000, 400, QImage::Format_RGB32);
    // A new QImage has undefined contents, and the pixel checks below rely on a white page.
    page.fill(Qt::white);
    int newPages = 0;
    {
        // The painter lives in its own block because it has to be finished before the image is
        // saved and read.
        QPainter painter(&page);
        // The result counts the start row and the three command rows; the gap rows are not part of
        // the number.
        EXPECT_EQ(Commander->PaintCommentList(painter, page.size(), 1.0, [&] { ++newPages; }), 4);
    }
    page.save(zeltest::screenshotPath(QStringLiteral("Form_Comments_Print")));
    EXPECT_EQ(newPages, 0);
    const auto count = [&](const QImage& Image, const QRect& R, const std::function<bool(QRgb)>& Match) {
        int n = 0;
        for (int y = R.top(); y <= R.bottom(); ++y)
            for (int x = R.left(); x <= R.right(); ++x)
                if (Match(Image.pixel(x, y))) ++n;
        return n;
    };
    const QHeaderView* header = Commander->VirtualStringTree_Comments->header();
    const int rowHeight = [&] {
        for (int y = 0; y < page.height(); ++y)
            if (page.pixel(page.width() - 1, y) == qRgb(255, 255, 255) && page.pixel(5, y) != qRgb(230, 230, 230) &&
                qGray(page.pixel(5, y)) > 200)
                return y;
        return 0;
    }();
    ASSERT_GT(rowHeight, 10) << "the header band";
    EXPECT_GT(count(page, QRect(0, 0, header->sectionSize(0), rowHeight), [](QRgb P) { return qGray(P) < 110; }), 10)
        << "the header's texts";
    const QRect channels(0, rowHeight, page.width(), page.height() - rowHeight);
    EXPECT_GT(count(page, channels, [](QRgb P) { return P == qRgb(255, 0, 0); }), 20) << "the first command's red";
    EXPECT_GT(count(page, channels, [](QRgb P) { return P == qRgb(0, 255, 0); }), 20) << "channel 2's green";

    // Pages of two rows: the header begins each of them.
    QImage small(1000, 3 * rowHeight, QImage::Format_RGB32);
    // Three row heights leave room for the header and two rows, so the four rows need two pages.
    small.fill(Qt::white);
    newPages = 0;
    int headersSeen = 0;
    {
        QPainter painter(&small);
        Commander->PaintCommentList(painter, small.size(), 1.0, [&] {
            // Called when a page is full, before it is whitened for the next one. It looks at the
            // finished page, and the comparison adds 1 if the band is there.
            headersSeen += small.pixel(5, 2) == qRgb(230, 230, 230);
            ++newPages;
            small.fill(Qt::white);
        });
    }
    EXPECT_EQ(newPages, 1);
    EXPECT_EQ(headersSeen, 1);
    // The last page gets no callback, so its header is checked after the painting has ended.
    EXPECT_EQ(small.pixel(5, 2), qRgb(230, 230, 230));

    // To a PDF file without any dialog.
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("commander.pdf")));
    ASSERT_TRUE(Commander->PrintCommentList(printer));
    QFile pdf(dir.filePath(QStringLiteral("commander.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The line end belongs to the search text, as "/Type /Page" alone would also match the "/Type
    // /Pages" entry of the page tree.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r"), 1) << "one page";

    // A printer that cannot be opened prints nothing and says so.
    QPrinter broken(QPrinter::HighResolution);
    broken.setOutputFormat(QPrinter::PdfFormat);
    broken.setOutputFileName(dir.filePath(QStringLiteral("no-such-folder/commander.pdf")));
    EXPECT_FALSE(Commander->PrintCommentList(broken));
}

// A command deleted (and so freed) between two status passes: its row is
// painted without it (the channel strip needs the command) until the next
// pass makes the rows again.
TEST_F(ControlTrackCommanderTest, ADeletedCommandsRowIsPaintedWithoutItUntilTheRowsAreMadeAgain) {
    At(0);
    QTreeWidget* tree = Commander->VirtualStringTree_Comments;
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(Commander->CommandOfRow(Row(3)), Commands[2]);
    // Clears the selection first, because the deletion takes whatever is selected.
    M->UnSelectAll(nullptr);
    M->Select(Commands[2]);
    M->DeleteAllSelected(false, false);
    EXPECT_EQ(Commander->CommandOfRow(Row(3)), nullptr);
    // Paints at once instead of queueing an event, so the row is certainly drawn while its command
    // is gone and before the next pass.
    tree->viewport()->repaint();
    At(CcSec);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // The remaining rows are the start row and two commands, so Row(2) is the last and belongs to
    // Commands[1].
    EXPECT_EQ(Commander->CommandOfRow(Row(2)), Commands[1]);
}

TEST_F(ControlTrackCommanderTest, DoubleClickJumpsAndEditOpensTheEditor) {
    At(0);
    QTreeWidget* tree = Commander->VirtualStringTree_Comments;
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    // The rows need their final places before clicks are aimed at them.
    zeltest::RunEventsFor(30);
    const auto doubleClick = [&](QTreeWidgetItem* Item) {
        // A gap row is a child, and a child of a collapsed row has no visible rectangle to click
        // on.
        Item->parent() ? Item->parent()->setExpanded(true) : void();
        tree->clearSelection();
        Item->setSelected(true);
        const QRect r = tree->visualItemRect(Item);
        zeltest::MouseDriver mouse{*tree->viewport()};
        // Sends the full sequence of a real double click: a complete first click, then the
        // double-click event in place of the second press.
        mouse.Press(r.center());
        mouse.Release(r.center());
        mouse.DoubleClick(r.center());
        mouse.Release(r.center());
    };
    doubleClick(Row(2));
    EXPECT_EQ(GlobalMediaManager->PlayPosition(), 3 * CcSec);
    EXPECT_EQ(Control->Locator(), 3 * CcSec);
    // Nothing else has scrolled so far, so the one call belongs to this jump.
    EXPECT_EQ(Scrolled, 1);
    // The start row, a gap row and the row at the play position do nothing.
    doubleClick(Row(0));
    doubleClick(Row(1)->child(0));
    doubleClick(Row(2));
    EXPECT_EQ(GlobalMediaManager->PlayPosition(), 3 * CcSec);
    EXPECT_EQ(Scrolled, 1);

    // "Edit..." on a command row opens the control command editor on it;
    // without a command row it is disabled.
    tree->clearSelection();
    Row(3)->setSelected(true);
    // Calls the menu's preparation directly; it sets which entries are enabled, without a menu on
    // the screen.
    Commander->PopupMenu_CommentListPopup();
    EXPECT_TRUE(Commander->MI_GotoPosition->isEnabled());
    ASSERT_TRUE(Commander->MI_Editselectedcomment->isEnabled());
    Commander->MI_Editselectedcomment->trigger();
    ASSERT_NE(Form(), nullptr);
    EXPECT_EQ(Form()->Command(), Commands[2]);
    // Closed before the next selection, so that the checks on the gap row start without an open
    // editor.
    CloseOpenCommandEditor();
    tree->clearSelection();
    Row(1)->child(0)->setSelected(true);
    Commander->PopupMenu_CommentListPopup();
    EXPECT_FALSE(Commander->MI_GotoPosition->isEnabled());
    EXPECT_FALSE(Commander->MI_Editselectedcomment->isEnabled());

    // The typed ID string and its time-out.
    Interpreter->ParameterString_DeleteTimeOut = 2500;
    Interpreter->SetParameterString(QStringLiteral("0815"));
    At(3 * CcSec);
    // The time-out is kept in thousandths and shown in whole seconds: 2500 appears as 2, and the 5
    // entered below becomes 5000.
    EXPECT_EQ(Commander->SpinEdit_DeleteInputStr_Timeout->value(), 2);
    EXPECT_EQ(Commander->Label_CurrentInputIDString->text(), QStringLiteral("0815"));
    Commander->SpinEdit_DeleteInputStr_Timeout->setFocus();
    Commander->activateWindow();
    Commander->SpinEdit_DeleteInputStr_Timeout->setValue(5);
    // Whether a window gets the focus depends on the platform the tests run on, so the way back is
    // checked just where the focus arrived.
    if (Commander->SpinEdit_DeleteInputStr_Timeout->hasFocus())
        EXPECT_EQ(Interpreter->ParameterString_DeleteTimeOut, 5000);
    // The layout file is written at the end.
    Commander->FormWillBeClosed();
    EXPECT_TRUE(QFile::exists(ControlTrackCommanderHeaderFileName()));
}

}  // namespace
