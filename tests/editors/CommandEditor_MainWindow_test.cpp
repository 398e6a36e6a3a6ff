// The command editors as the program opens them: "Edit..." in the context
// menu of a timeline command of a project in the main window opens the
// modeless editor of the command's family, whose transfer moves the edited
// and the ticked selected commands with one undo pair per edit, and whose
// Cancel (or close box) brings the project back byte for byte.

#include "mainwindow/MainWindowTestFixture.h"

#include "ProgramCommandEditors.h"
#include "app/App_Editors.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "editors/CustomCommandEditor_DLG.h"
#include "editors/CustomSubtrackCommandEditor_DLG.h"
#include "foundation/Global_DataFolders.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_Stream.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/CommandEditorServices.h"
#include "services/ExplorerServices.h"
#include "services/MainWindowServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include "editors/ProjectSnapshotTestSupport.h"
#include "services/TransportServices.h"
#include "timeline/CustomSubTrack_Command.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using namespace mainwindowtest;

namespace {

// Drives the command editor dialog from a real main window and checks the project behind it. The
// fixture opens a project and puts four commands on its first track; a test selects some, opens
// the editor, changes its fields, and runs a transfer pass by hand or lets the idle pass do it. It
// then compares the commands, the stored undo steps or a snapshot of the whole project. Tests that
// go on after a Cancel fetch the commands again with Live(). EdSec is one second of project time.
constexpr int64_t EdSec = 10000000;

// A subtrack command of the test track, for the subtrack editor.
class TEdSubCommandClass : public TCustomSubTrackCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TEdSubCommand"); }
    const TCustomCommandClass* ClassParent() const override { return &TCustomSubTrackCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override { return *this; }
    const TClassRef& SpurControlClass() const override { return tltest::TestSpurControl_ClassRef; }
    QString CommandName() const override { return QStringLiteral("Sub"); }
    int MAXAddress() const override { return 299; }
    bool Dauer_IsFixed() const override { return FFixed; }
    // The free and the fixed variant are two objects of one C++ class, so the flag has to pick the
    // number: 9801 for free, 9802 for fixed duration. The lane class overrides it with 9803, which
    // keeps all three distinct.
    int CommandClass_GUID() const override { return FFixed ? 9802 : 9801; }
    explicit TEdSubCommandClass(bool Fixed) : FFixed(Fixed) {}

private:
    bool FFixed;
};
class TEdSubCommand : public TCustomSubTrackCommand {
public:
    TEdSubCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& Class)
        : TCustomSubTrackCommand(AOwner, Class) {}
};
// Defined down here because it needs the complete TEdSubCommand. Passing *this ties the new
// command to the variant that made it, so one made through EdFixedSubClass reports a fixed
// duration.
TCustomCommand* TEdSubCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TEdSubCommand(AOwner, *this);
}
// A command on channels of the test track.
class TEdLaneCommandClass : public TEdSubCommandClass {
public:
    TEdLaneCommandClass() : TEdSubCommandClass(false) {}
    QString ClassName() const override { return QStringLiteral("TEdLaneCommand"); }
    QString CommandName() const override { return QStringLiteral("Lane"); }
    bool UsesChannels() const override { return true; }
    int Num_Channels_MAX() const override { return 4; }
    int CommandClass_GUID() const override { return 9803; }
};
// Add() takes the address of these objects and commands are created from them, so they live at
// namespace scope and outlast every test's project.
const TEdLaneCommandClass EdLaneClass;
const TEdSubCommandClass EdSubClass(false);
const TEdSubCommandClass EdFixedSubClass(true);

// One stored undo step: before-action or after, and its text.
struct TEdStep {
    // Read from the step file's leading boolean: true for the state before an edit, false for the
    // state after it.
    bool Before = false;
    QString Text;
};

// Gives each test a window with its own project and the helpers to act on it. Menus, Control,
// Project and M point into that window and are not freed here; they lose their meaning once the
// sheet is closed.
class CommandEditorMainWindow : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        InstallProgramCommandEditors();
        Menus = Window->Menus();
        ASSERT_NE(Menus, nullptr);
        // EditFromMenu looks for its item in these menus, so they have to be built before a test
        // runs.
        Menus->BuildContextMenus();
        // The undo history lives in the Temp folder, which an earlier test
        // of the same process may have removed.
        QDir().mkpath(Path_Temp);
        // A name of its own per test: a window freed late takes its undo
        // files with it.
        static int projects = 0;
        const QString name = DataRoot.filePath(QStringLiteral("editors%1.ZEL_Project_mirevo_zuzezuvo").arg(++projects));
        ASSERT_NE(Window->Sheet_Open(WriteTestProject(name, 1), true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Project = Control->MehrSpurProjektPtr();
        M = Project->CommandListManager();
        Address = Control->GetTrackCtrl(0)->Address();
        // True asks for write access, false for shared read access. The bars start at 1, 3, 5 and
        // 7 seconds and last one second each, so Bars[i] starts at 2i + 1 seconds and gaps of a
        // second remain between them.
        TCommandAccess access(M, true);
        for (int64_t start : {1 * EdSec, 3 * EdSec, 5 * EdSec, 7 * EdSec}) Bars.push_back(Add(start));
    }
    void TearDown() override {
        // The editors and the services are dropped while the window still exists; the base
        // TearDown comes last.
        FreeCommandEditors();
        SetCommandEditorServices({});
        MainWindowFixture::TearDown();
    }

    // Without a class this makes a bar command, otherwise a command of the given class. The caller
    // holds the write access, as all callers here do.
    TCustomCommand* Add(int64_t Start, const TCustomCommandClass* Class = nullptr) {
        TCustomCommand* command = Class ? Class->Create(M) : new tltest::TBarCommand(M);
        command->SetAddress(Address);
        command->SetStartZeit(Start);
        command->SetDauer(EdSec);
        // The result is not used. Lists are looked up by class and address, so the call comes
        // after SetAddress.
        command->GetParentCommandList();
        // Has to match the menu that EditFromMenu opens, PopupMenu_ControlCommand.
        command->PopupMenuKind = pmkControlCommand;
        return command;
    }
    // The live commands of the bar list, in list order.
    std::vector<TCustomCommand*> Live() {
        std::vector<TCustomCommand*> live;
        TCommandAccess access(M, false);
        TCommandList* list = M->GetCommandList(tltest::TBarCommand::Class(), Address, false);
        // A deleted command can remain in the list with its flag set, so it is filtered out here.
        // The null check covers an address that has no list of this class.
        for (int i = 0; list && i < list->CommandCount(); ++i)
            if (!list->GetCommand(i)->CommandDeleted()) live.push_back(list->GetCommand(i));
        return live;
    }
    std::vector<int64_t> Starts() {
        std::vector<int64_t> starts;
        for (TCustomCommand* c : Live()) starts.push_back(c->StartZeit());
        return starts;
    }
    // With MultiSelect on, each Select adds to the selection instead of replacing it. The flag is
    // switched off again so that later selections behave normally.
    void SelectOnly(const std::vector<TCustomCommand*>& Selected) {
        M->UnSelectAll(nullptr);
        M->MultiSelect = true;
        for (TCustomCommand* command : Selected) M->Select(command);
        M->MultiSelect = false;
    }
    // "Edit..." of the command's context menu, as a right click shows it.
    void EditFromMenu(TCustomCommand* Command) {
        // The right click selects the command it lands on.
        M->MultiSelect = true;
        // Adds the command to whatever SelectOnly chose before: three selected bars and a right
        // click on the fourth give four selected commands.
        M->Select(Command);
        M->MultiSelect = false;
        M->SetActualCommand(Command);
        QMenu* menu = Menus->PopupMenu_ControlCommand;
        // The menu's handlers need to know the track and the command, so both are set before
        // aboutToShow. Emitting the signal prepares the items as a real popup would, without
        // putting a menu on the screen.
        Menus->SetPopupComponent(Control->GetTrackCtrl(0), Command);
        emit menu->aboutToShow();
        QAction* edit = nullptr;
        for (QAction* item : menu->actions())
            if (MenuItemCaption(item) == QLatin1String("Edit...")) edit = item;
        // A failing ASSERT leaves just this helper, not the test that called it. Callers therefore
        // check Form() themselves before they use it.
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isEnabled());
        edit->trigger();
        // Cleared so that the menus keep no pointer to a command that a test may delete or undo
        // later.
        Menus->SetPopupComponent(nullptr, nullptr);
    }
    // Null while no editor is open.
    TForm_CustomCommandEditor* Form() { return ActualCommandEditorForm(); }
    // The whole project as the undo history stores it.
    QByteArray Snapshot() {
        return editorstest::ProjectSnapshot(Project, DataRoot.filePath(QStringLiteral("snapshot.bin")));
    }
    // The undo steps stored so far, oldest first.
    std::vector<TEdStep> Steps() {
        std::vector<TEdStep> steps;
        TUndo_Manager* undo = Project->UndoManager();
        // The last index is included, and an index without a file on disk is skipped, so the
        // result can be shorter than the range.
        for (int i = 0; i <= undo->EndungsIndex(); ++i) {
            const QString name = TUndo_Manager::StepFileName(undo->FileNameFirst(), i);
            if (!QFile::exists(name)) continue;
            TQMXFileStream stream(name, fmOpenRead);
            TEdStep step;
            // The order of the reads follows the file: first the boolean, then the text.
            step.Before = stream.ReadBoolean();
            // "(time)  Undo[n]: <text> (k cmds)": the text as the editor gave it.
            QString line = stream.ReadString();
            // Cuts at the first "]: ", the one that closes "Undo[n]". The dialog's title brings a
            // second "]: " of its own further on, which has to stay in the text. The next two
            // lines drop the command count at the end and one trailing space.
            line = line.mid(line.indexOf(QStringLiteral("]: ")) + 3);
            line.remove(QRegularExpression(QStringLiteral(" \\(\\d+cmds\\)$")));
            if (line.endsWith(QLatin1Char(' '))) line.chop(1);
            step.Text = line;
            steps.push_back(step);
        }
        return steps;
    }
    // One transfer pass as the dialog's timer runs it.
    void Transfer() {
        // Form() is null once the dialog has ended, for instance after its command was deleted;
        // the check turns that into a test failure instead of a crash.
        ASSERT_TRUE(Form() && Form()->Editor()) << "no dialog";
        Form()->UpdateToProject();
    }
    // Filters the captured log, so the calling test needs a LogCapture of its own. The lines add
    // up until LogCapture::Clear() is called.
    QStringList EditedLines() {
        QStringList lines;
        for (const QString& line : zeltest::LogCapture::Texts())
            if (line.startsWith(QLatin1String("Edited ["))) lines << line;
        return lines;
    }

    TMainWindowMenus* Menus = nullptr;
    TMehrSpurControl* Control = nullptr;
    TMehrSpurProjekt* Project = nullptr;
    TCommandListmanager* M = nullptr;
    int Address = 0;
    std::vector<TCustomCommand*> Bars;
};

TEST_F(CommandEditorMainWindow, EditOpensOneModelessDialogOnTopThatWalksTheList) {
    SelectOnly({Bars[1]});
    EditFromMenu(Bars[1]);
    TForm_CustomCommandEditor* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(IsCommandEditorOpen());
    EXPECT_TRUE(CallOr(CommandEditorServices().IsCommandEditorOpen, false));
    const QString name = Bars[1]->ClassType().CommandName();
    // The number in the title is the zero-based place in the list, so the bar at 3 seconds is #1.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit [") + name + QStringLiteral(" #1 at address ") +
                                       QString::number(Address) + QStringLiteral("]"));
    EXPECT_EQ(form->Command(), Bars[1]);
    EXPECT_EQ(form->Edit_StartZeit->text(), EditorPositionToText(3 * EdSec));
    // The end position is start plus duration: 3 s + 1 s = 4 s.
    EXPECT_EQ(form->MouseUpDownEdit_Endposition->text(), EditorPositionToText(4 * EdSec));
    EXPECT_EQ(form->Edit_CommandInfos->text(), QStringLiteral("GUID=") + QString::number(Bars[1]->CommandGUID()));

    // A second "Edit..." while the dialog is open neither opens nor switches.
    form->CheckBox_Selected_Comment->setChecked(true);
    // Bars[2] still joins the selection through the right click, but the dialog stays on Bars[1].
    // The box ticked just before is there for the walk below, whose first step must untick it.
    EditFromMenu(Bars[2]);
    EXPECT_EQ(Form(), form);
    EXPECT_EQ(form->Command(), Bars[1]);

    // Prev and Next, clamped at both ends; each shown command unticks the
    // boxes and joins the selection.
    struct TWalk {
        bool Next;
        int Shown;
    };
    // Starting from Bars[1], Prev reaches 0 and stays there, then Next goes through 1 and 2 to 3
    // and stays there.
    for (const TWalk& walk :
         {TWalk{false, 0}, TWalk{false, 0}, TWalk{true, 1}, TWalk{true, 2}, TWalk{true, 3}, TWalk{true, 3}}) {
        (walk.Next ? form->scButton_Goto_Next : form->scButton_Goto_Prev)->click();
        ASSERT_EQ(form->Command(), Bars[size_t(walk.Shown)]) << walk.Next << " " << walk.Shown;
        EXPECT_TRUE(form->windowTitle().contains(QStringLiteral(" #") + QString::number(walk.Shown) + " at"));
        EXPECT_FALSE(form->CheckBox_Selected_Comment->isChecked());
        EXPECT_EQ(M->ActualCommand(), Bars[size_t(walk.Shown)]);
        EXPECT_TRUE(Bars[size_t(walk.Shown)]->Selected());
        // The refresh enables or disables the buttons for the place reached. At either end one of
        // them is disabled, and click() on a disabled button does nothing, so the repeated step
        // leaves the dialog where it is.
        form->Alles_Anzeigen(form);
        EXPECT_EQ(form->scButton_Goto_Prev->isEnabled(), walk.Shown > 0);
        EXPECT_EQ(form->scButton_Goto_Next->isEnabled(), walk.Shown < 3);
    }

    // A screenshot of the editor; its OK button and its caption bar's
    // content are painted.
    form->resize(460, 330);
    // Lets the resize and the painting take effect before the dialog is grabbed.
    zeltest::RunEventsFor(50);
    const QImage shot = form->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("CommandEditor_Base"))));
    // The button's geometry is relative to its parent, while the image covers the whole form, so
    // the rectangle is moved into form coordinates.
    const QRect ok = form->scButton_OK->geometry().translated(form->scButton_OK->parentWidget()->mapTo(form, QPoint()));
    int distinct = 0;
    const QRgb first = shot.pixel(ok.left() + 2, ok.center().y());
    // Walks along the middle row of the button and counts pixels that differ from the one at its
    // left edge. An evenly filled button without a caption would give 0.
    for (int x = ok.left() + 2; x < ok.right() - 2; ++x) distinct += shot.pixel(x, ok.center().y()) != first ? 1 : 0;
    EXPECT_GT(distinct, 0) << "the OK caption is drawn";

    // OK ends the dialog and keeps the selection state; the dialog opens
    // again afterwards.
    form->scButton_OK->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(IsCommandEditorOpen());
    EditFromMenu(Bars[0]);
    EXPECT_TRUE(IsCommandEditorOpen());
    EXPECT_EQ(Form()->Command(), Bars[0]);
}

TEST_F(CommandEditorMainWindow, TransferReachesTheTickedSelectionWithOneUndoPairPerEdit) {
    zeltest::LogCapture log;
    // EditedLines counts the log lines for the other commands: with four selected it is 3, because
    // the edited command writes none. AfterSuffix is the ending of the after-step's text.
    struct TCase {
        const char* Name;
        bool Ticked;
        std::vector<int64_t> Starts;
        int EditedLines;
        const char* AfterSuffix;
    };
    const std::vector<TCase> cases = {
        {"box ticked: all four take the position",
         true,
         {6 * EdSec, 6 * EdSec, 6 * EdSec, 6 * EdSec},
         3,
         " [+3 selected]"},
        {"box unticked: only the edited one", false, {1 * EdSec, 3 * EdSec, 6 * EdSec, 7 * EdSec}, 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The log would otherwise still hold the first case's three lines when the second case
        // expects none.
        zeltest::LogCapture::Clear();
        SelectOnly({Bars[0], Bars[1], Bars[3]});
        EditFromMenu(Bars[2]);
        TForm_CustomCommandEditor* form = Form();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(M->SelectedCommandsCount(), 4);
        const int undoBefore = Project->UndoManager()->UndoCount();
        // Taken after the opening, since that already changes the selection, and before the first
        // edit. Cancel has to lead back to exactly these bytes.
        const QByteArray opened = Snapshot();
        form->CheckBox_Selected_StartZeit->setChecked(c.Ticked);
        // Changes the dialog's value alone; the project follows with the next transfer.
        form->StartZeit = 6 * EdSec;
        Transfer();
        EXPECT_EQ(Starts(), c.Starts);
        const QStringList lines = EditedLines();
        ASSERT_EQ(lines.size(), c.EditedLines) << lines.join('\n').toStdString();
        for (const QString& line : lines) EXPECT_TRUE(line.contains(QStringLiteral(" / 4]: "))) << line.toStdString();
        std::vector<TEdStep> steps = Steps();
        ASSERT_GE(steps.size(), 2u);
        // A before-step and an after-step are two files but count as one undo. The checks below
        // therefore look at the last two steps while the count rises by 1.
        EXPECT_EQ(Project->UndoManager()->UndoCount(), undoBefore + 1);
        const QString text = form->windowTitle() + QStringLiteral(": Position[") +
                             Services_PositionToTimeStr(6 * EdSec, true) + QStringLiteral("]");
        EXPECT_TRUE(steps[steps.size() - 2].Before);
        // The before-step says just that the selection is included; the after-step gives the
        // number of further commands, here " [+3 selected]".
        EXPECT_EQ(steps[steps.size() - 2].Text, text + (c.Ticked ? QStringLiteral(" [+selected]") : QString()));
        EXPECT_FALSE(steps.back().Before);
        EXPECT_EQ(steps.back().Text, text + QString::fromLatin1(c.AfterSuffix));

        // A second change in the same control renews the after-step; it
        // starts no new pair.
        form->StartZeit = 6 * EdSec + EdSec / 2;
        // Moves the position on from 6 s to 6.5 s. The after-step's text then shows the new time
        // while the undo count stays put.
        Transfer();
        EXPECT_EQ(Project->UndoManager()->UndoCount(), undoBefore + 1);
        steps = Steps();
        EXPECT_TRUE(steps.back().Text.contains(Services_PositionToTimeStr(6 * EdSec + EdSec / 2, true)));

        // Cancel takes back every step since the opening.
        form->scButton_Cancel->click();
        EXPECT_FALSE(IsCommandEditorOpen());
        EXPECT_EQ(Snapshot(), opened);
        // Cancel restores the project from its history, so the pointers are fetched again before
        // the next case uses them.
        Bars = Live();
        ASSERT_EQ(Bars.size(), 4u);
    }
}

// A frame reads the commands under the shared access while the dialog
// writes into them: the comment (a string) is never read half written, which
// ThreadSanitizer reports when the transfer writes under the shared access
// too. The undo snapshot before the first change saves the whole project,
// and a frame is not held up by it.
TEST_F(CommandEditorMainWindow, FramesReadTheEditedCommandBesideTheTransfer) {
    SelectOnly({Bars[1]});
    EditFromMenu(Bars[1]);
    TForm_CustomCommandEditor* form = Form();
    ASSERT_NE(form, nullptr);
    TUndo_Manager* undo = Project->UndoManager();
    std::atomic<int> snapshotsBesideAFrame{0};
    const auto save = undo->OnSaveIt;
    // Wraps the function that writes an undo snapshot, so that a second thread can try for the
    // shared access right before the snapshot is saved. The original function still does the
    // saving.
    undo->OnSaveIt = [&](TUndo_Manager* U, TQMXFileStream& File, bool SetDirty, bool SaveAsDeleted,
                         const QString& Info) {
        std::thread frame([&] {
            // With a wait of 0 the attempt fails at once if the access is not free. It then adds
            // nothing to the counter, which the last check of this test would notice.
            if (!M->Enter_CS_CommandListManager(false, 0)) return;
            snapshotsBesideAFrame.fetch_add(1);
            M->Leave_CS_CommandListManager(false);
        });
        frame.join();
        save(U, File, SetDirty, SaveAsDeleted, Info);
    };
    const auto restore = qScopeGuard([&] { undo->OnSaveIt = save; });
    TCustomCommand* edited = Bars[1];
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread frame([&] {
        while (!stop.load()) {
            // The wait is bounded, so the loop looks at stop again even when the transfers keep
            // the access busy.
            TCommandAccess access(M, false, 100);
            if (!access.Granted()) continue;
            // A frame reads its commands over a while, not once.
            for (int i = 0; i < 200; ++i) {
                const QString comment = edited->GetComment();
                // A complete comment is either empty, as before the first transfer, or begins with
                // "Take ". Anything else is a mixture of two values.
                if (!comment.isEmpty() && !comment.startsWith(QLatin1String("Take "))) ADD_FAILURE() << "torn";
            }
            reads.fetch_add(1);
        }
    });
    // Runs on every way out of the test. An early return would otherwise destroy a thread that is
    // still joinable, which ends the program. Guards run in reverse order, so the thread has ended
    // before OnSaveIt is put back and before the locals it uses are gone.
    const auto join = qScopeGuard([&] {
        stop.store(true);
        frame.join();
    });
    int transfers = 0;
    // Runs at least 200 transfers, goes on until the reader has finished 200 rounds, and gives up
    // after 2000 on a slow machine. If the reader gets there after 350 transfers, the loop ends at
    // 350.
    for (; transfers < 2000 && (transfers < 200 || reads.load() < 200); ++transfers) {
        // The dots change the length from one transfer to the next: 9 % 7 = 2, so the tenth
        // comment is "Take 9..".
        form->Comment = QStringLiteral("Take ") + QString::number(transfers) + QString(transfers % 7, QLatin1Char('.'));
        Transfer();
    }
    stop.store(true);
    EXPECT_EQ(edited->GetComment(), form->Comment);
    EXPECT_GT(reads.load(), 0);
    EXPECT_GE(snapshotsBesideAFrame.load(), 1) << "the undo snapshot held the frames up";
}

TEST_F(CommandEditorMainWindow, EndingTheDialogCancelsKeepsOrClosesAsTheWayOutSays) {
    zeltest::LogCapture log;
    enum TWayOut { Cancel, CloseBox, OK, Deleted, ProjectUndoRedo };
    struct TCase {
        const char* Name;
        TWayOut WayOut;
    };
    // The cases share one project, so their order matters. The first three bring it back to its
    // state at the opening, the fourth removes a command, and OK comes last because its edits
    // stay.
    for (const TCase& c :
         {TCase{"Cancel", Cancel}, TCase{"close box", CloseBox}, TCase{"undo in the dialog", ProjectUndoRedo},
          TCase{"deleted command", Deleted}, TCase{"OK", OK}}) {
        SCOPED_TRACE(c.Name);
        // Fetched again in each round, because the round before may have undone edits or deleted a
        // command.
        Bars = Live();
        ASSERT_GE(Bars.size(), 2u);
        SelectOnly({Bars[1]});
        EditFromMenu(Bars[1]);
        TForm_CustomCommandEditor* form = Form();
        ASSERT_NE(form, nullptr);
        const QByteArray opened = Snapshot();
        TUndo_Manager* undo = Project->UndoManager();
        const int undoAtOpen = undo->UndoCount();
        // True asks about the undo inside the dialog, which must not reach back past its opening
        // although the project may have older steps.
        EXPECT_FALSE(undo->CanUndo(true)) << "the dialog's undo starts at its opening";

        // Several edits: duration, then a long comment typed and left
        // unconfirmed (the automatic transfer carries it).
        form->Dauer = EdSec + EdSec / 2;
        Transfer();
        // Finishes the duration edit, so the comment gets an undo pair of its own; the count below
        // therefore rises by 2.
        form->UndoRedo_DoneAction();
        form->Comment = QStringLiteral("Eleven char");
        // Calls the idle pass until the automatic transfer is due, since no Enter and no change of
        // focus confirms the comment.
        ASSERT_TRUE(zeltest::WaitUntil([&] {
            form->IdleAction(nullptr, GlobalGetTickCount());
            return Bars[1]->GetComment() == QLatin1String("Eleven char");
        }));
        const std::vector<TEdStep> steps = Steps();
        ASSERT_GE(steps.size(), 2u);
        // The step's text shortens a long comment: "Eleven char" has 11 characters, of which the
        // first seven, including the space, remain in front of the dots.
        EXPECT_EQ(steps.back().Text.toStdString(),
                  (form->windowTitle() + QStringLiteral(": Comment[Eleven ...]")).toStdString());
        EXPECT_EQ(Bars[1]->Dauer(), EdSec + EdSec / 2);
        EXPECT_EQ(undo->UndoCount(), undoAtOpen + 2);

        switch (c.WayOut) {
            case Cancel:
                form->scButton_Cancel->click();
                EXPECT_EQ(Snapshot(), opened);
                break;
            case CloseBox:
                // Closing the window counts as Cancel, not as OK: both edits are taken back.
                form->close();
                EXPECT_EQ(Snapshot(), opened);
                break;
            case OK:
                form->scButton_OK->click();
                // OK takes nothing back and adds no step: the two pairs from the edits remain for
                // the main window's undo.
                EXPECT_EQ(undo->UndoCount(), undoAtOpen + 2);
                EXPECT_EQ(Live()[1]->GetComment(), QStringLiteral("Eleven char"));
                break;
            case Deleted: {
                // Deleting the edited command closes the dialog but, unlike Cancel, leaves the
                // history as it is.
                const int before = undo->UndoCount();
                Bars[1]->DeleteCommand();
                EXPECT_FALSE(form->isVisible());
                EXPECT_EQ(undo->UndoCount(), before) << "nothing is undone";
                break;
            }
            case ProjectUndoRedo: {
                // The main window's undo leaves the dialog open on the
                // command, now without the comment; the dialog's own undo
                // stops at its opening.
                QAction* undoAction = Window->findChild<QAction*>(QStringLiteral("Action_Edit_Undo"));
                ASSERT_NE(undoAction, nullptr);
                // trigger() does nothing on a disabled action, and no refresh of the main window
                // has enabled it here.
                undoAction->setEnabled(true);
                undoAction->trigger();
                ASSERT_TRUE(form->isVisible());
                ASSERT_NE(form->Command(), nullptr);
                EXPECT_EQ(form->Command()->GetComment(), QString());
                // The steps go back one at a time: the first undo removes the comment and leaves
                // the duration at 1.5 s, the second brings it back to 1 s.
                EXPECT_EQ(form->Command()->Dauer(), EdSec + EdSec / 2);
                // Transfers have to be allowed again after the undo, or later edits in the open
                // dialog would not reach the project.
                EXPECT_FALSE(form->DisableUpdateToProject());
                undoAction->trigger();
                EXPECT_EQ(form->Command()->Dauer(), EdSec);
                EXPECT_FALSE(undo->CanUndo(true));
                // The idle pass refreshes the undo button, which has to go off now that the
                // opening is reached.
                form->IdleAction(nullptr, GlobalGetTickCount());
                EXPECT_FALSE(form->scButton_Edit_Undo->isEnabled());
                form->scButton_Cancel->click();
                EXPECT_EQ(Snapshot(), opened);
                break;
            }
        }
        EXPECT_FALSE(IsCommandEditorOpen());
        EXPECT_EQ(ActualCommandEditorForm(), nullptr);
        // Whichever way the dialog ended, its limit on the undo history must be lifted, or the
        // main window's undo would stay restricted.
        EXPECT_EQ(undo->PopupMenu_BaseStepRestrictor_Undo(), 0);
    }
}

TEST_F(CommandEditorMainWindow, TypedPositionsCommitWithEnterAndBadTextKeepsTheValue) {
    SelectOnly({Bars[1]});
    EditFromMenu(Bars[1]);
    TForm_CustomCommandEditor* form = Form();
    ASSERT_NE(form, nullptr);
    // Typed keys and focus need an active window; without it the wait for hasFocus() below would
    // fail.
    form->activateWindow();
    QApplication::setActiveWindow(form);
    struct TCase {
        const char* Name;
        TMouseUpDownEdit* Edit;
        QString Text;
        int64_t Start;
        int64_t Length;
    };
    // The rows build on each other, so their order matters. The start moves to 2 s, and the
    // unreadable text leaves it there. The end position 2.5 s then makes the duration 2.5 s - 2 s
    // = 0.5 s, and the last row types 0.25 s directly.
    const std::vector<TCase> cases = {
        {"a new position", form->Edit_StartZeit, EditorPositionToText(2 * EdSec), 2 * EdSec, EdSec},
        {"text that is no position", form->Edit_StartZeit, QStringLiteral("::"), 2 * EdSec, EdSec},
        {"an end position sets the duration", form->MouseUpDownEdit_Endposition,
         EditorPositionToText(2 * EdSec + EdSec / 2), 2 * EdSec, EdSec / 2},
        {"a duration", form->Edit_Dauer, QStringLiteral("0:00:00.250"), 2 * EdSec, EdSec / 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QLineEdit* edit = c.Edit;
        edit->setFocus();
        ASSERT_TRUE(zeltest::WaitUntil([&] { return edit->hasFocus(); }));
        // Typing then replaces the old text instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, c.Text);
        // Enter alone commits the value: no transfer pass is run before the project is checked.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(Bars[1]->StartZeit(), c.Start);
        EXPECT_EQ(Bars[1]->Dauer(), c.Length);
    }
    // One Cancel takes back all the typed edits, to a start of 3 s and a duration of 1 s.
    form->scButton_Cancel->click();
    EXPECT_EQ(Bars[1]->StartZeit(), 3 * EdSec);
    EXPECT_EQ(Bars[1]->Dauer(), EdSec);
}

TEST_F(CommandEditorMainWindow, TransparencyOfOneEditorIsTakenByTheNextNeverBelow32) {
    int stored = 255;
    const TTransportServices before = TransportServices();
    TTransportServices dialogs = before;
    // Stands in for the stored settings: it fills both values through the references and returns
    // true to say that they are there. The setter below writes the dialog's value back into the
    // same variable.
    dialogs.ThemeTransparency = [&](int& Value, int& HintWindow) {
        Value = stored;
        HintWindow = 200;
        return true;
    };
    dialogs.SetThemeTransparency = [&](int Value, int HintWindow) {
        stored = Value;
        EXPECT_EQ(HintWindow, 200) << "the hint window's transparency stays";
    };
    SetTransportServices(dialogs);
    // The two functions refer to locals of this test, so they must not stay in the global services
    // after it, even when a check ends the test early.
    const auto reset = qScopeGuard([before] { SetTransportServices(before); });
    SelectOnly({Bars[0]});
    EditFromMenu(Bars[0]);
    TForm_CustomCommandEditor* form = Form();
    ASSERT_NE(form, nullptr);
    // The value 10 lies below the limit and is stored as 32, whereas 128 goes through unchanged.
    form->TrackBar_Transparency->setValue(10);
    EXPECT_EQ(stored, 32);
    form->TrackBar_Transparency->setValue(128);
    EXPECT_EQ(stored, 128);
    form->scButton_OK->click();
    // The subtrack editor opened next shows the same transparency.
    TCustomCommandEditor* subtrack = CommandEditorForName(QStringLiteral("ControlCommandEditor"));
    ASSERT_NE(subtrack, nullptr);
    subtrack->Execute(Bars[0]);
    ASSERT_NE(Form(), nullptr);
    EXPECT_NE(Form(), form);
    EXPECT_EQ(Form()->TrackBar_Transparency->value(), 128);
    // 128 of 255 is an opacity of about 0.502; the tolerance covers rounding in the window system.
    EXPECT_NEAR(Form()->windowOpacity(), 128 / 255.0, 0.01);
    Form()->scButton_Cancel->click();
}

TEST_F(CommandEditorMainWindow, DroppedFileNamesReachRegisteredEditsAndTheWheelScrollsBySixths) {
    SelectOnly({Bars[0]});
    EditFromMenu(Bars[0]);
    TForm_CustomCommandEditor* form = Form();
    ASSERT_NE(form, nullptr);
    auto* fileEdit = new QLineEdit(form->TabSheet_Basics);
    form->RegisterFileDropEdit(fileEdit);
    int exits = 0;
    QObject::connect(fileEdit, &QLineEdit::editingFinished, [&] { ++exits; });
    const QString existing = DataRoot.filePath(QStringLiteral("dropped.wav"));
    QFile(existing).open(QIODevice::WriteOnly);
    struct TCase {
        const char* Name;
        QLineEdit* Edit;
        QString File;
        bool Accepted;
        QString Text;
    };
    // The missing file comes first, while the edit is still empty, so an unchanged text shows that
    // the drop was ignored.
    const std::vector<TCase> cases = {
        {"a file that does not exist", fileEdit, DataRoot.filePath(QStringLiteral("missing.wav")), true, QString()},
        {"an edit that takes no files", form->Edit_CommandInfos, existing, false, form->Edit_CommandInfos->text()},
        {"an existing file", fileEdit, existing, true, existing},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        bool accept = false;
        // Whether a drag is accepted depends on the edit, not on the file: even the missing file
        // is accepted here and is turned down when it is dropped.
        form->OnDragOver(c.Edit, {c.File}, 1, 1, dsDragEnter, accept);
        EXPECT_EQ(accept, c.Accepted);
        form->OnDragDrop(c.Edit, {c.File}, 1, 1);
        form->IdleAction(nullptr, GlobalGetTickCount());
        EXPECT_EQ(c.Edit->text(), c.Text);
    }
    // setText() alone does not emit editingFinished, so the dialog has to announce the new name
    // itself. It does so for the one drop that was taken over and not for the other two.
    EXPECT_EQ(exits, 1) << "the edit's exit handler takes the new name";

    // A content taller than the dialog scrolls, by a sixth of the wheel
    // delta; a content that fits shows no bar.
    form->resize(400, 200);
    // Content at least 600 high in a dialog 200 high forces a scroll bar. Its range appears once
    // the layout has run, hence the wait.
    form->Panel_Content->setMinimumHeight(600);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return form->ScrollBox_Content->verticalScrollBar()->maximum() > 0; }));
    QScrollBar* bar = form->ScrollBox_Content->verticalScrollBar();
    bar->setValue(100);
    QWidget* viewport = form->ScrollBox_Content->viewport();
    // One wheel notch down is a delta of -120. A sixth of it is 20, so the bar moves from 100 to
    // 120.
    QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(bar->value(), 120);
    form->Panel_Content->setMinimumHeight(0);
    form->resize(400, 600);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return bar->maximum() == 0; }));
    form->scButton_Cancel->click();
}

TEST_F(CommandEditorMainWindow, ADoubleClickOnAFileFieldShowsItsFileInTheExplorer) {
    SelectOnly({Bars[0]});
    EditFromMenu(Bars[0]);
    TForm_CustomCommandEditor* form = Form();
    ASSERT_NE(form, nullptr);
    const TExplorerServices previous = ExplorerServices();
    QStringList shown;
    // Copies the current services and replaces one function, so the others keep working during the
    // test.
    TExplorerServices services = previous;
    services.ShowFileInExplorer = [&shown](const QString& FileName) { shown << FileName; };
    SetExplorerServices(services);
    auto* fileEdit = new QLineEdit(form->TabSheet_Basics);
    form->RegisterFileDropEdit(fileEdit);
    // A child added to a form that is already visible stays hidden until it is shown, and the
    // double clicks need a visible edit.
    fileEdit->show();
    const QString existing = DataRoot.filePath(QStringLiteral("shown.wav"));
    QFile(existing).open(QIODevice::WriteOnly);
    const QString link = DataRoot.filePath(QStringLiteral("shown link.wav"));
    ASSERT_TRUE(QFile::link(existing, link));

    // The folder exists but is not a file, so it is ignored like the missing name and the empty
    // text.
    for (const QString& text : {DataRoot.filePath(QStringLiteral("missing.wav")), DataRoot.path(), QString()}) {
        fileEdit->setText(text);
        QTest::mouseDClick(fileEdit, Qt::LeftButton);
    }
    EXPECT_TRUE(shown.isEmpty()) << "no file, a folder, nothing: nothing to show";
    fileEdit->setText(existing);
    QTest::mouseDClick(fileEdit, Qt::LeftButton);
    fileEdit->setText(link);
    form->ShowFileNameInExplorer_ReDirect(fileEdit);
    // The link is passed on under its own name and is not resolved to the file it points to.
    EXPECT_EQ(shown, QStringList({existing, link}));
    // A field that takes no files shows nothing.
    form->Edit_CommandInfos->setText(existing);
    // The text names an existing file, so it is the missing registration of the edit that keeps
    // the count at 2.
    QTest::mouseDClick(form->Edit_CommandInfos, Qt::LeftButton);
    EXPECT_EQ(shown.size(), 2);
    // The replaced function refers to the local list shown, so the previous services return before
    // the test ends.
    SetExplorerServices(previous);
    form->scButton_Cancel->click();
}

TEST_F(CommandEditorMainWindow, TheDialogReleasesTheHistoryOfItsOwnProjectWhenAnotherIsActive) {
    SelectOnly({Bars[0]});
    EditFromMenu(Bars[0]);
    ASSERT_TRUE(IsCommandEditorOpen());
    TUndo_Manager* undo = Project->UndoManager();
    // Opening the dialog sets this hook in the history of its own project; a set hook means the
    // dialog is attached.
    EXPECT_TRUE(bool(undo->EvRestoreItEnd_ForEditDialog));
    // A second project becomes the active one while the dialog is open.
    const QString other = DataRoot.filePath(QStringLiteral("other.ZEL_Project_mirevo_zuzezuvo"));
    ASSERT_NE(Window->Sheet_Open(WriteTestProject(other, 1), true), nullptr);
    // The checks below mean something just when the active project differs from the dialog's. An
    // editor that released the history of the active project would leave the hook and the undo
    // limit behind in the first one.
    ASSERT_NE(Window->ActiveMehrSpurControl(), Control);
    Form()->scButton_OK->click();
    EXPECT_FALSE(IsCommandEditorOpen());
    EXPECT_FALSE(bool(undo->EvRestoreItEnd_ForEditDialog));
    EXPECT_EQ(undo->PopupMenu_BaseStepRestrictor_Undo(), 0);
}

TEST_F(CommandEditorMainWindow, PrevAndNextOfAChannelCommandStayInItsChannel) {
    std::vector<TCustomCommand*> lane;
    {
        // The block ends the write access before the lists are updated and the dialog opens.
        TCommandAccess access(M, true);
        // lane[0], lane[2] and lane[4] are on channel 0, lane[1] and lane[3] on channel 1, so
        // neighbours in time lie on different channels.
        for (const auto& [start, channel] : std::vector<std::pair<int64_t, int>>{
                 {1 * EdSec, 0}, {2 * EdSec, 1}, {3 * EdSec, 0}, {4 * EdSec, 1}, {5 * EdSec, 0}}) {
            TCustomCommand* command = Add(start, &EdLaneClass);
            command->SetChannelNr(channel);
            lane.push_back(command);
        }
    }
    M->UpdateLists(false, true);
    SelectOnly({lane[1]});
    EditFromMenu(lane[1]);
    TForm_CustomCommandEditor* form = Form();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->Command(), lane[1]);
    const QString address = QString::number(Address);
    // The number counts within the channel: lane[1] is the second command of the list but #0 of
    // channel 1.
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("Edit [Lane #0 at address ") + address + QStringLiteral(", Channel 1]"));
    // Each row gives the button, the expected index in lane and the number in the title. Next goes
    // from lane[1] past lane[2] to lane[3] and stays there; Prev returns to lane[1] and stays
    // there.
    for (const auto& [next, shown, index] :
         std::vector<std::tuple<bool, int, int>>{{true, 3, 1}, {true, 3, 1}, {false, 1, 0}, {false, 1, 0}}) {
        // The idle pass's refresh enables the buttons.
        form->Alles_Anzeigen(form);
        (next ? form->scButton_Goto_Next : form->scButton_Goto_Prev)->click();
        ASSERT_EQ(form->Command(), lane[size_t(shown)]) << next << " " << shown;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit [Lane #") + QString::number(index) +
                                           QStringLiteral(" at address ") + address + QStringLiteral(", Channel 1]"));
    }
    // Indexes beyond either end of the channel are clamped.
    EXPECT_TRUE(form->Editor()->SelectCommandToEdit(5, -1));
    // Channel 1 has the indexes 0 and 1, so 5 becomes 1, which is lane[3], and -3 becomes 0, which
    // is lane[1]. The calls go to the editor directly because the buttons are disabled at the
    // ends.
    EXPECT_EQ(form->Command(), lane[3]);
    EXPECT_TRUE(form->Editor()->SelectCommandToEdit(-3, -1));
    EXPECT_EQ(form->Command(), lane[1]);
    form->scButton_Cancel->click();
}

TEST_F(CommandEditorMainWindow, ClosingTheProjectClosesTheDialog) {
    SelectOnly({Bars[0]});
    EditFromMenu(Bars[0]);
    ASSERT_TRUE(IsCommandEditorOpen());
    // Saved first, so the sheet has no unsaved changes when it is closed.
    ASSERT_TRUE(Window->Project_Save());
    ASSERT_TRUE(Window->Close_ActiveSheet());
    EXPECT_EQ(Window->ActiveMehrSpurControl(), nullptr);
    // Closing the project has to end the dialog by itself, as no button is pressed here. Control,
    // Project, M and Bars belong to the closed project from now on.
    EXPECT_FALSE(IsCommandEditorOpen());
    EXPECT_EQ(ActualCommandEditorForm(), nullptr);
}

TEST_F(CommandEditorMainWindow, SubtrackEditorStretchesTheTickedSubtrackCommands) {
    TCustomCommand* a = nullptr;
    TCustomCommand* b = nullptr;
    TCustomCommand* fixed = nullptr;
    {
        // The three commands are added under the write access, which ends with the block, before
        // the dialog opens.
        TCommandAccess access(M, true);
        a = Add(1 * EdSec, &EdSubClass);
        b = Add(4 * EdSec, &EdSubClass);
        fixed = Add(8 * EdSec, &EdFixedSubClass);
    }
    auto* subA = dynamic_cast<TCustomSubTrackCommand*>(a);
    auto* subB = dynamic_cast<TCustomSubTrackCommand*>(b);
    auto* subFixed = dynamic_cast<TCustomSubTrackCommand*>(fixed);
    ASSERT_TRUE(subA && subB && subFixed);
    // The subtrack editor as the registry hands it out; value commands have
    // an editor of their own.
    TCustomCommandEditor* editor = CommandEditorForName(QStringLiteral("CustomSubTrackCommandEditor"));
    ASSERT_NE(dynamic_cast<TCustomSubTrackCommandEditor*>(editor), nullptr);
    EXPECT_NE(CommandEditorForName(QStringLiteral("CustomSubtrackFadeValuesCommandEditor")), editor);
    EXPECT_NE(dynamic_cast<TControlCommandEditor*>(CommandEditorForName(QStringLiteral("ControlCommandEditor"))),
              nullptr);
    // Wave references have their own editor; a name without one gets the base editor.
    EXPECT_NE(CommandEditorForName(QStringLiteral("WaveReferenceCommandEditor")),
              CommandEditorForName(QStringLiteral("CustomCommandEditor")));
    EXPECT_EQ(CommandEditorForName(QStringLiteral("NoSuchCommandEditor")),
              CommandEditorForName(QStringLiteral("CustomCommandEditor")));

    SelectOnly({a, b, fixed});
    M->SetActualCommand(a);
    // Calls the editor taken from the registry directly instead of going through the context menu,
    // so the test decides which editor opens.
    editor->Execute(a);
    auto* form = dynamic_cast<TForm_CustomSubTrackCommandEditor*>(Form());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Edit [Sub #0")));
    EXPECT_EQ(form->CheckBox_StretchToNext->text(), QStringLiteral("Stretch"));
    // The refresh sets which fields are enabled, so it has to run before they are checked.
    form->Alles_Anzeigen(form);
    EXPECT_TRUE(form->CheckBox_StretchToNext->isEnabled());
    EXPECT_TRUE(form->Edit_Dauer->isEnabled());

    // Stretch with the duration's box ticked: every selected subtrack
    // command whose duration is not fixed.
    form->CheckBox_Selected_Duration->setChecked(true);
    // Stretching has no selection box of its own; the duration's box, ticked just before, decides
    // whether the selection follows.
    form->CheckBox_StretchToNext->setChecked(true);
    Transfer();
    EXPECT_TRUE(subA->StretchToNext());
    EXPECT_TRUE(subB->StretchToNext());
    EXPECT_FALSE(subFixed->StretchToNext());
    ASSERT_FALSE(Steps().empty());
    // Three commands are selected. The edited one is not counted and the fixed one is skipped,
    // which leaves one further command.
    EXPECT_TRUE(Steps().back().Text.endsWith(QStringLiteral(": StretchToNext[ON] [+1 selected]")))
        << Steps().back().Text.toStdString();
    form->Alles_Anzeigen(form);
    // The length of a stretching command can't be set by hand, so both fields that would change it
    // are off.
    EXPECT_FALSE(form->Edit_Dauer->isEnabled());
    EXPECT_FALSE(form->MouseUpDownEdit_Endposition->isEnabled());

    // The duration edit has no effect on a stretching command.
    const int64_t duration = a->PossibleDauer();
    // Ends the stretch edit, so the new duration is handled as a change of its own.
    form->UndoRedo_DoneAction();
    // Set past the disabled field, straight in the dialog's value: the transfer itself has to
    // ignore the extra third of a second.
    form->Dauer = duration + EdSec / 3;
    Transfer();
    EXPECT_EQ(a->PossibleDauer(), duration);

    // A command of fixed duration: the box is off and never changes it.
    form->scButton_OK->click();
    SelectOnly({fixed});
    M->SetActualCommand(fixed);
    // The same editor shows its dialog again, so form remains the right pointer after the OK.
    editor->Execute(fixed);
    form->Alles_Anzeigen(form);
    EXPECT_FALSE(form->CheckBox_StretchToNext->isEnabled());
    // setChecked() works on a disabled box as well. The test ticks it that way to show that the
    // transfer refuses a fixed command on its own and doesn't rely on the box being off.
    form->CheckBox_StretchToNext->setChecked(true);
    Transfer();
    EXPECT_FALSE(subFixed->StretchToNext());
    form->scButton_Cancel->click();
}

}  // namespace
