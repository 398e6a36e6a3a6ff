// The control command editor as the main window opens it ("Edit..." on a
// control command): the form shows the command, a parameter with its
// "selected" box goes to every selected control command in one undo step,
// a change of letter case alone is written, the action lists switch the
// target memo between an ID and commands, remote commands are inserted into
// the command memos, the time spin edits step from -1 to 0, and the undo
// descriptions name short and long texts as they should.

#include "mainwindow/MainWindowTestFixture.h"

#include "app/App_Editors.h"
#include "control/Control_Command.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "control/forms/Control_SpurControl.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/forms/Frame_ZEL_ColorBox.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_Stream.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/CommandEditorServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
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
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace mainwindowtest;

namespace {

constexpr int64_t CcSec = 10000000;

class ControlCommandEditorTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        static bool registered = false;
        if (!registered) {
            registered = true;
            RegisterControlCommandClasses();
            RegisterSpurControlClass(&ControlSpurControlClass());
        }
        InstallCommandEditorServices();
        QDir().mkpath(Path_Temp);
        static int projects = 0;
        const QString name =
            DataRoot.filePath(QStringLiteral("control%1.ZEL_Project_mirevo_zuzezuvo").arg(++projects));
        // One control track.
        {
            TSectionItemDatei file;
            file.SetDateiName(name);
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
        Address = Control->GetTrackCtrl(0)->Address();
        TCommandAccess access(M, true);
        for (int i = 0; i < 3; ++i) {
            auto* c = new TControlCommand(M);
            c->SetAddress(Address);
            c->SetStartZeit((1 + 2 * i) * CcSec);
            c->SetID(QStringLiteral("id%1").arg(i));
            c->GetParentCommandList();
            Commands.push_back(c);
        }
    }
    void TearDown() override {
        FreeCommandEditors();
        SetCommandEditorServices({});
        MainWindowFixture::TearDown();
    }
    // "Edit..." of the main window on Command, with Selected selected.
    void Edit(TControlCommand* Command, const std::vector<TControlCommand*>& Selected) {
        M->UnSelectAll(nullptr);
        M->MultiSelect = true;
        for (TControlCommand* c : Selected) M->Select(c);
        M->Select(Command);
        M->MultiSelect = false;
        M->SetActualCommand(Command);
        Window->EditActions()->Action_Edit_EditActualCommand->trigger();
    }
    TForm_ControlCommandEditor* Form() { return qobject_cast<TForm_ControlCommandEditor*>(ActualCommandEditorForm()); }
    void Transfer() { Form()->UpdateToProject(); }
    // The texts of the stored undo steps, oldest first.
    QStringList Steps() {
        QStringList steps;
        TUndo_Manager* undo = Project->UndoManager();
        for (int i = 0; i <= undo->EndungsIndex(); ++i) {
            const QString name = TUndo_Manager::StepFileName(undo->FileNameFirst(), i);
            if (!QFile::exists(name)) continue;
            TQMXFileStream stream(name, fmOpenRead);
            stream.ReadBoolean();
            QString line = stream.ReadString();
            line = line.mid(line.indexOf(QStringLiteral("]: ")) + 3);
            line.remove(QRegularExpression(QStringLiteral(" \\(\\d+cmds\\)$")));
            steps << line.trimmed();
        }
        return steps;
    }

    TMehrSpurControl* Control = nullptr;
    TMehrSpurProjekt* Project = nullptr;
    TCommandListmanager* M = nullptr;
    std::vector<TControlCommand*> Commands;
    int Address = 0;
};

TEST_F(ControlCommandEditorTest, OneParameterGoesToAllSelectedControlCommandsInOneUndoStep) {
    Commands[0]->SetGotoID_Vorwards(QStringLiteral("target"));
    Edit(Commands[0], {Commands[1], Commands[2]});
    TForm_ControlCommandEditor* f = Form();
    ASSERT_NE(f, nullptr) << "the main window opens the control command editor";
    EXPECT_EQ(f->Editor(), ControlCommandEditor);
    EXPECT_EQ(f->Edit_ID->text(), QStringLiteral("id0"));
    EXPECT_EQ(f->scMemo_GotoID_Vorwards->toPlainText(), QStringLiteral("target"));
    EXPECT_EQ(f->PageControl_Editor->currentWidget(), f->TabSheet_OnLocatorPassing_Vorwards);
    EXPECT_EQ(f->PageControl_Editor->tabText(0), QStringLiteral("ZEL Web"));
    EXPECT_EQ(f->ComboBox_Action_Vorwards->count(), ControlEventCount);
    EXPECT_EQ(f->ComboBox_Action_Vorwards->currentIndex(), int(Commands[0]->Action_Vorwards()));

    // The forward action with its box ticked: every selected control command;
    // the ID (box not ticked) only the edited one.
    TUndo_Manager* undo = Project->UndoManager();
    const int undoBefore = undo->UndoCount();
    QTest::mouseClick(f->CheckBox_Selected_Action_Vorwards, Qt::LeftButton);
    ASSERT_TRUE(f->CheckBox_Selected_Action_Vorwards->isChecked());
    f->ComboBox_Action_Vorwards->setCurrentIndex(SSE_Stop);
    f->Edit_ID->setText(QStringLiteral("new"));
    Transfer();
    for (TControlCommand* c : Commands) EXPECT_EQ(c->Action_Vorwards(), SSE_Stop);
    EXPECT_EQ(Commands[0]->ID(), QStringLiteral("new"));
    EXPECT_EQ(Commands[1]->ID(), QStringLiteral("id1"));
    EXPECT_EQ(Commands[2]->ID(), QStringLiteral("id2"));
    EXPECT_EQ(undo->UndoCount(), undoBefore + 1);
    const QStringList steps = Steps();
    ASSERT_FALSE(steps.isEmpty());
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
    EXPECT_TRUE(Steps().last().contains(QStringLiteral("ID, Color[NEW, clNone]"))) << Steps().last().toStdString();
    f->resize(560, 400);
    f->PageControl_Editor->setCurrentWidget(f->TabSheet_OnLocatorPassing_Vorwards);
    zeltest::RunEventsFor(50);
    const QImage shot = f->grab().toImage();
    shot.save(zeltest::screenshotPath(QStringLiteral("Form_ControlCommandEditor")));
    // The ID edit shows its text: dark pixels inside it.
    const QRect id(f->Edit_ID->mapTo(f, QPoint(4, 4)), f->Edit_ID->size() - QSize(8, 8));
    int dark = 0;
    for (int y = id.top(); y <= id.bottom(); ++y)
        for (int x = id.left(); x <= id.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 10);
}

TEST_F(ControlCommandEditorTest, ActionListSwitchesTheTargetMemoAndMemosTakeRemoteCommands) {
    Edit(Commands[1], {});
    TForm_ControlCommandEditor* f = Form();
    ASSERT_NE(f, nullptr);
    TQMX_RemoteCommands_Manager table;
    ASSERT_GT(table.CommandsCount(), 2);
    TQMX_RemoteCommand_CustomCommand* choice = table.GetCommand(0);
    f->SelectCommand = [&choice] { return choice; };

    f->ComboBox_Action_Vorwards->setCurrentIndex(SSE_ExecRemoteCommand);
    EXPECT_EQ(f->GroupBox_GotoID_Vorwards->title(), QStringLiteral("Command(s)"));
    EXPECT_TRUE(f->InsertsRemoteCommand(f->scMemo_GotoID_Vorwards));
    const QColor active = f->scMemo_GotoID_Vorwards->palette().color(QPalette::Text);
    f->ComboBox_Action_Vorwards->setCurrentIndex(SSE_Stop);
    EXPECT_EQ(f->GroupBox_GotoID_Vorwards->title(), QStringLiteral("Destination ID"));
    EXPECT_FALSE(f->InsertsRemoteCommand(f->scMemo_GotoID_Vorwards));
    EXPECT_NE(f->scMemo_GotoID_Vorwards->palette().color(QPalette::Text), active);

    // An empty memo takes the command alone; a second one goes on a new line.
    f->PageControl_Editor->setCurrentWidget(f->TabSheet_OnGotoHere);
    zeltest::RunEventsFor(20);
    QTest::mouseDClick(f->scMemo_OnJumpHereExecuteCommand->viewport(), Qt::LeftButton);
    EXPECT_EQ(f->scMemo_OnJumpHereExecuteCommand->toPlainText(), choice->CommandBaseString());
    choice = table.GetCommand(1);
    f->InsertRemoteCommandToEditText(f->scMemo_OnJumpHereExecuteCommand);
    EXPECT_EQ(f->scMemo_OnJumpHereExecuteCommand->toPlainText(),
              table.GetCommand(0)->CommandBaseString() + QLatin1Char('\n') + choice->CommandBaseString());
    Transfer();
    EXPECT_EQ(Commands[1]->OnJumpHereExecuteCommand(),
              table.GetCommand(0)->CommandBaseString() + QStringLiteral("\r\n") + choice->CommandBaseString());
    EXPECT_EQ(Commands[0]->OnJumpHereExecuteCommand(), QString());

    // Time spins: up from -1 gives 0, then 500; down from 500 gives 0, -1.
    QSpinBox* fade = f->SpinEdit_FreezeScreen_FadeTime;
    fade->setValue(-1);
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
    Commands[1]->SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(3);
    Transfer();
    EXPECT_TRUE(Commands[1]->OnContinue_SyncToVideoEnd());
    EXPECT_EQ(Commands[1]->OnContinue_SyncToVideoEnd_OfPlayerAtAddress(), -1);
}

TEST(ControlCommandEditorTexts, UndoDescriptionsShortenLongTextsAndNameColours) {
    EXPECT_EQ(ControlCommandEditorShortText(QStringLiteral("0123456789")), QStringLiteral("0123456789]"));
    EXPECT_EQ(ControlCommandEditorShortText(QStringLiteral("0123456789A")), QStringLiteral("0123456...]"));
    EXPECT_EQ(ControlCommandEditorColorName(ControlColorNone), QStringLiteral("clNone"));
    EXPECT_EQ(ControlCommandEditorColorName(0x0000FF), QStringLiteral("clRed"));
    EXPECT_EQ(ControlCommandEditorColorName(0x123456), QStringLiteral("$00123456"));
}

}  // namespace
