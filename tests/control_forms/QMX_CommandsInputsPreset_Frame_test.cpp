// The inputs-preset editor: rows newest first, edits written back, a command
// chosen right after "Add" going to the new input, switching presets by name
// (saving the modified one first), "Save" under a typed name, deleting only
// with the host's permission, and the PJLink page hosting it.
#include "control/forms/QMX_CommandsInputsPreset_Frame.h"

#include "control/PJLink_Client.h"
#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/PJLink_Frame.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Drives the editor frame on presets held by a manager of the test's own, with preset files going
// to a temporary folder. MakePreset fills a preset in memory, MakeFrame assigns it to a frame and
// plays the host, and the tests then edit cells, press buttons or enter names and look at the
// preset, the rows and the files. A name the frame reports goes through the host's handler, which
// notes it in Fired and assigns the preset found or added under it. The preset folder and the
// manager pointer are globals, so SetUp must set them before a frame is made and TearDown puts
// them back after the frame is gone.
class CommandsInputsPresetFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ApplicationFormClosed.store(false);
        PreviousFolder = Path_Presets_Input;
        // Set before the manager is built, so that the manager never works with the real preset
        // folder. The path ends in a slash.
        Path_Presets_Input = Folder.path() + QLatin1Char('/');
        Manager = std::make_unique<TQMX_RemoteCommands_Manager>();
        ZEL_RemoteCommands_Manager = Manager.get();
    }
    void TearDown() override {
        // The frame goes first because it refers to presets that the manager holds. The global
        // pointer is cleared next, so it never points at a destroyed manager.
        Frame.reset();
        ZEL_RemoteCommands_Manager = nullptr;
        Manager.reset();
        Path_Presets_Input = PreviousFolder;
        ApplicationFormClosed.store(true);
    }
    // Adds the inputs in the given order, so "A" becomes input 0 with the command ".CMD_A" and the
    // name "does A". Nothing is written to disk, and the preset stays with the manager.
    TQMX_RemoteCommand_InputsPreset* MakePreset(const QString& Name, const QStringList& Inputs) {
        TQMX_RemoteCommand_InputsPreset* p = Manager->InputPresets().FindOrAddInputPreset(Name, true, nullptr);
        for (const QString& s : Inputs) {
            TQMX_RemoteCommand_Input* in = p->AddInput();
            in->SetInputString(s);
            in->SetOutputCommand(QStringLiteral(".CMD_") + s);
            in->SetOutputCommandName(QStringLiteral("does ") + s);
        }
        return p;
    }
    // A frame whose host assigns the preset of a new name.
    TFrame_QMX_CommandsInputsPreset& MakeFrame(TQMX_RemoteCommand_InputsPreset* Preset) {
        Frame = std::make_unique<TFrame_QMX_CommandsInputsPreset>();
        // The handler captures the fixture, which outlives the frame. It is set before the first
        // assignment, and as that assignment reports no name, Fired starts empty.
        Frame->OnPresetNameChanged = [this](TFrame_QMX_CommandsInputsPreset* F, const QString& Name) {
            Fired << Name;
            F->SetAssigned_CommandsInputsPreset(Manager->InputPresets().FindOrAddInputPreset(Name, true, nullptr));
        };
        Frame->SetAssigned_CommandsInputsPreset(Preset);
        return *Frame;
    }
    // Reads one column from top to bottom: 0 is the output command, 1 the input string, 2 the
    // command's name.
    static QStringList Column(const TFrame_QMX_CommandsInputsPreset& F, int C) {
        QStringList out;
        for (int i = 0; i < F.VirtualStringTree_InputsPreset->topLevelItemCount(); ++i)
            out << F.VirtualStringTree_InputsPreset->topLevelItem(i)->text(C);
        return out;
    }

    // Removes the folder and the presets saved in it when the fixture is destroyed.
    QTemporaryDir Folder;
    QString PreviousFolder;
    std::unique_ptr<TQMX_RemoteCommands_Manager> Manager;
    std::unique_ptr<TFrame_QMX_CommandsInputsPreset> Frame;
    QStringList Fired;
};

TEST_F(CommandsInputsPresetFrame, RowsShowTheNewestInputFirstAndEditsAreWrittenBack) {
    TQMX_RemoteCommand_InputsPreset* preset = MakePreset(QStringLiteral("Stage"), {"A", "B", "C"});
    TFrame_QMX_CommandsInputsPreset& f = MakeFrame(preset);
    f.resize(480, 240);
    f.show();
    // Row r shows input count - 1 - r: with three inputs row 0 is input 2, "C", and row 2 is input
    // 0, "A".
    EXPECT_EQ(Column(f, 1), QStringList({"C", "B", "A"}));
    EXPECT_EQ(Column(f, 0), QStringList({".CMD_C", ".CMD_B", ".CMD_A"}));
    EXPECT_EQ(Column(f, 2), QStringList({"does C", "does B", "does A"}));
    EXPECT_EQ(f.ComboBox_PresetName->currentText(), QStringLiteral("Stage"));

    // Outside edit mode the buttons are off; an edited cell (edit mode) goes
    // into its input and raises the preset's change tag.
    EXPECT_FALSE(f.BitBtn_Add->isEnabled());
    QTest::mouseClick(f.CheckBox_EditInputs, Qt::LeftButton);
    EXPECT_TRUE(f.BitBtn_Add->isEnabled());
    // Read before the edit, since only a comparison of the two values shows that the tag has
    // risen.
    const uint32_t tag = preset->LastChangeTAG();
    // Row 2 is input 0, so the new text must arrive in Inputs(0). Setting the text from code takes
    // the same way into the preset as typing.
    f.VirtualStringTree_InputsPreset->topLevelItem(2)->setText(1, QStringLiteral("A2"));
    EXPECT_EQ(preset->Inputs(0)->InputString(), QStringLiteral("A2"));
    EXPECT_GT(preset->LastChangeTAG(), tag);
    // The check box is looked at only after an idle pass, which brings it in line with the changed
    // data.
    f.IdleAction(nullptr, 0);
    EXPECT_TRUE(f.ChangedData());
    EXPECT_TRUE(f.CheckBox_ChangedData->isChecked());

    // An input deleted elsewhere disappears at the next idle pass.
    preset->DeleteInput(1);
    // Input 1 was "B", so of the rows C, B, A2 the middle one goes. The frame is not told of the
    // deletion and finds it in this pass.
    f.IdleAction(nullptr, 0);
    EXPECT_EQ(Column(f, 1), QStringList({"C", "A2"}));

    zeltest::RunEventsFor(50);
    const QImage shot = f.grab().toImage();
    shot.save(zeltest::screenshotPath(QStringLiteral("Frame_QMX_CommandsInputsPreset")));
    // The first row's text is drawn: its rectangle holds pixels of more than
    // one colour, the empty space below the last row holds one.
    QTreeWidget* tree = f.VirtualStringTree_InputsPreset;
    // The item's rectangle is relative to the tree's viewport, while the picture is of the whole
    // frame, so it is moved by the viewport's place in the frame.
    const QRect row0 = tree->visualItemRect(tree->topLevelItem(0)).translated(tree->viewport()->mapTo(&f, QPoint()));
    const auto colours = [&](const QRect& R) {
        QSet<QRgb> set;
        for (int y = R.top(); y <= R.bottom(); ++y)
            for (int x = R.left(); x <= R.right(); ++x) set.insert(shot.pixel(x, y));
        return set.size();
    };
    EXPECT_GT(colours(row0.intersected(shot.rect())), 1);
    // Two rows are left, so a strip that starts three row heights under row 0 lies clear of row 1
    // as well.
    const QRect below(row0.left() + 2, row0.bottom() + row0.height() * 3, 100, 10);
    // Reading pixels outside the image would give no usable colour, so the strip must lie inside
    // it.
    ASSERT_TRUE(shot.rect().contains(below));
    EXPECT_EQ(colours(below), 1);
}

TEST_F(CommandsInputsPresetFrame, TheCommandChosenRightAfterAddGoesToTheNewInput) {
    TQMX_RemoteCommand_InputsPreset* preset = MakePreset(QStringLiteral("Stage"), {"A"});
    TFrame_QMX_CommandsInputsPreset& f = MakeFrame(preset);
    ASSERT_GT(Manager->CommandsCount(), 1);
    TQMX_RemoteCommand_CustomCommand* choice = Manager->GetCommand(1);
    // Captures the variable by reference, so a later assignment to choice changes what the next
    // selection returns.
    f.SelectCommand = [&choice] { return choice; };
    f.CheckBox_EditInputs->setChecked(true);
    QTest::mouseClick(f.BitBtn_Add, Qt::LeftButton);
    ASSERT_EQ(preset->InputsCount(), 2);
    EXPECT_EQ(preset->Inputs(0)->OutputCommand(), QStringLiteral(".CMD_A"));
    // The new input is appended to the preset as input 1 and therefore shows in row 0. The
    // existing ".CMD_A" must stay untouched.
    EXPECT_EQ(preset->Inputs(1)->OutputCommand(), choice->CommandBaseString());
    EXPECT_EQ(preset->Inputs(1)->OutputCommandName(), choice->CommandDescr());
    // value(0) gives an empty string for an empty column, so a missing row fails the test instead
    // of ending it.
    EXPECT_EQ(Column(f, 0).value(0), choice->CommandBaseString());
    // Either sign will do: the new row may be marked as selected or as the current item.
    EXPECT_TRUE(f.VirtualStringTree_InputsPreset->topLevelItem(0)->isSelected() ||
                f.VirtualStringTree_InputsPreset->currentItem() == f.VirtualStringTree_InputsPreset->topLevelItem(0));

    // A second command on a row is appended after a blank.
    TQMX_RemoteCommand_CustomCommand* second = Manager->GetCommand(2);
    // From here on SelectCommand returns the second command.
    choice = second;
    f.ItemDoubleClicked(f.VirtualStringTree_InputsPreset->topLevelItem(0), 0);
    EXPECT_EQ(preset->Inputs(1)->OutputCommand(),
              Manager->GetCommand(1)->CommandBaseString() + QLatin1Char(' ') + second->CommandBaseString());
    // "Remove" deletes the selected rows' inputs.
    f.VirtualStringTree_InputsPreset->clearSelection();
    // Row 1 is input 0, the old "A". After its removal the input added above moves down to index
    // 0.
    f.VirtualStringTree_InputsPreset->topLevelItem(1)->setSelected(true);
    QTest::mouseClick(f.BitBtn_Remove, Qt::LeftButton);
    ASSERT_EQ(preset->InputsCount(), 1);
    // A second command is appended to the command text, but its description replaces the earlier
    // one.
    EXPECT_EQ(preset->Inputs(0)->OutputCommandName(), second->CommandDescr());
}

TEST_F(CommandsInputsPresetFrame, SwitchingByNameSavesTheModifiedPresetAndLetterCaseAloneDoesNotSwitch) {
    TQMX_RemoteCommand_InputsPreset* stage = MakePreset(QStringLiteral("Stage"), {"A"});
    TFrame_QMX_CommandsInputsPreset& f = MakeFrame(stage);
    f.show();
    const QString stageFile = TQMX_RemoteCommand_InputsPreset::PresetFileName(QStringLiteral("Stage"));
    // The preset exists only in memory so far, so a file found later must have been written by the
    // frame.
    ASSERT_FALSE(QFileInfo::exists(stageFile));
    f.VirtualStringTree_InputsPreset->topLevelItem(0)->setText(1, QStringLiteral("A2"));
    // The frame knows of an edit at once; no idle pass is needed before a switch can save it.
    ASSERT_TRUE(f.ChangedData());

    // The current name in another case, then leaving the box: saved, no switch.
    f.ComboBox_PresetName->setEditText(QStringLiteral("STAGE"));
    f.PresetNameEntered(true);
    // Compared without regard to case, the name is still that of the assigned preset, so the host
    // hears nothing, yet the pending edit is saved.
    EXPECT_TRUE(Fired.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(stageFile));
    EXPECT_FALSE(f.ChangedData());
    // Enter fires even for the same name.
    f.ComboBox_PresetName->lineEdit()->setFocus();
    QTest::keyClick(f.ComboBox_PresetName->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Fired, QStringList({"STAGE"}));
    // The host looked up "STAGE" and got the same preset back: the manager's search ignores case
    // too and adds no second preset.
    EXPECT_EQ(f.Assigned_CommandsInputsPreset(), stage);

    // Another name: the modified preset is written first, then switched.
    QFile::remove(stageFile);
    f.VirtualStringTree_InputsPreset->topLevelItem(0)->setText(1, QStringLiteral("A3"));
    f.ComboBox_PresetName->setEditText(QStringLiteral("Foyer"));
    f.PresetNameEntered(true);
    EXPECT_TRUE(QFileInfo::exists(stageFile));
    EXPECT_EQ(Fired.last(), QStringLiteral("Foyer"));
    ASSERT_NE(f.Assigned_CommandsInputsPreset(), nullptr);
    EXPECT_EQ(f.Assigned_CommandsInputsPreset()->PresetName(), QStringLiteral("Foyer"));
    f.IdleAction(nullptr, 0);
    // "Foyer" was added by the host's handler and has no inputs, so the rows of "Stage" must be
    // gone after the idle pass.
    EXPECT_EQ(f.VirtualStringTree_InputsPreset->topLevelItemCount(), 0);
    // The name list offers both; choosing "Stage" switches back.
    ASSERT_EQ(f.ComboBox_PresetName->count(), 2);
    // Looks the index up by name, so the test does not depend on the order of the list.
    f.PresetNameChosen(f.ComboBox_PresetName->findText(QStringLiteral("Stage")));
    EXPECT_EQ(f.Assigned_CommandsInputsPreset(), stage);
}

TEST_F(CommandsInputsPresetFrame, SaveWritesTheTypedNameAndDeletionNeedsTheHostsPermission) {
    TQMX_RemoteCommand_InputsPreset* stage = MakePreset(QStringLiteral("Stage"), {"A", "B"});
    TFrame_QMX_CommandsInputsPreset& f = MakeFrame(stage);
    f.ComboBox_PresetName->setEditText(QStringLiteral("Copy"));
    // Writes a copy under the typed name without renaming the assigned preset. The next idle pass
    // puts the assigned preset's name back into the box.
    f.SavePreset();
    EXPECT_TRUE(QFileInfo::exists(TQMX_RemoteCommand_InputsPreset::PresetFileName(QStringLiteral("Copy"))));
    EXPECT_EQ(stage->PresetName(), QStringLiteral("Stage"));
    f.IdleAction(nullptr, 0);
    EXPECT_EQ(f.ComboBox_PresetName->currentText(), QStringLiteral("Stage"));

    // Saved here so that there is a file whose removal can be checked.
    stage->SaveToFile();
    const QString file = TQMX_RemoteCommand_InputsPreset::PresetFileName(QStringLiteral("Stage"));
    ASSERT_TRUE(QFileInfo::exists(file));
    // Not set, or answering false: nothing is deleted.
    f.MI_DeleteThisPresetClick();
    QString asked;
    // Notes the name it is asked about, which shows that the frame asks for the assigned preset
    // before it deletes anything.
    f.OnAllowDeletion = [&asked](const QString& Name) {
        asked = Name;
        return false;
    };
    f.MI_DeleteThisPresetClick();
    EXPECT_EQ(asked, QStringLiteral("Stage"));
    EXPECT_EQ(f.Assigned_CommandsInputsPreset(), stage);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(Fired.isEmpty());
    f.OnAllowDeletion = [](const QString&) { return true; };
    f.MI_DeleteThisPresetClick();
    EXPECT_FALSE(QFileInfo::exists(file));
    // After the deletion the frame reports the name "unnamed", and the handler assigns a preset of
    // that name. The stage pointer is not used from here on, as its preset has left the manager's
    // list.
    EXPECT_EQ(Fired, QStringList({"unnamed"}));
    for (int i = 0; i < Manager->InputPresets().InputPresetsCount(); ++i)
        EXPECT_NE(Manager->InputPresets().GetInputPreset(i)->PresetName(), QStringLiteral("Stage"));
}

TEST_F(CommandsInputsPresetFrame, ThePJLinkPageEditsTheClientsPresetAndANewNameAssignsIt) {
    TPJLinkClient::ApplicationClosing() = false;
    // Declared before the page, so it is destroyed after it and still stands when the page saves
    // on closing.
    zeltest::ScopedDataRoot root;
    TFrame_ZEL_PJLinkClient page;
    // The editor built after the settings were loaded shows the client's preset.
    page.IdleAction(nullptr, 0);
    // Builds the page's controls without showing it; until then the pointer to the editor cannot
    // be used.
    page.EnsureControls();
    TFrame_QMX_CommandsInputsPreset* f = page.Frame_QMX_CommandsInputsPreset1;
    ASSERT_NE(f, nullptr);
    ASSERT_NE(page.Client().AssignedInputsPreset(), nullptr);
    EXPECT_EQ(f->Assigned_CommandsInputsPreset(), page.Client().AssignedInputsPreset());
    f->ComboBox_PresetName->setEditText(QStringLiteral("Beamer"));
    // No handler is set by the test: the page itself acts as host here and passes the new name on
    // to its client.
    f->PresetNameEntered(true);
    EXPECT_EQ(page.Client().InputPresetName(), QStringLiteral("Beamer"));
    EXPECT_EQ(f->Assigned_CommandsInputsPreset(), page.Client().AssignedInputsPreset());
    // This page allows no deletion.
    f->MI_DeleteThisPresetClick();
    EXPECT_EQ(page.Client().InputPresetName(), QStringLiteral("Beamer"));
    page.FormWillBeClosed();
}

}  // namespace
