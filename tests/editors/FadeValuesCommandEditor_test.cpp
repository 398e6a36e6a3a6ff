// The value-command editor as the program opens it (the editor name the main
// window answers for a value command, through the editor services): one form
// per number of values with a frame per value, values clamped to their class's
// range and tangents transferred as undo steps, the colour panel and dialog of
// colour commands, the time bar's toggle, and an untouched opening that
// leaves the project byte for byte as it was.

#include "mainwindow/MainWindowTestFixture.h"

#include "ProgramCommandEditors.h"
#include "app/App_Editors.h"
#include "editors/CustomSubTrackFadeValuesCommandEditor_DLG.h"
#include "editors/Frame_CustomSubtrackValue_Edit.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/forms/ScrollZoomBar.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_Stream.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "services/CommandEditorServices.h"
#include "services/SearchPathServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include "editors/ProjectSnapshotTestSupport.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "timeline/forms/CommandParameterTree.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <tuple>

using namespace mainwindowtest;

namespace {

// Opens the value-command editor on commands of two small classes defined here, one with three
// colour values and one with a single level on channels. The fixture installs a class lookup that
// knows both, writes and opens a project, and adds two colour commands and a level command. Tests
// select, open the form through the editor services, type into its widgets and call
// UpdateToProject; the results are read from the commands, from the text of the newest undo step
// and from byte snapshots of the project. The lookup has to be in place while undo steps are read
// back, so it is restored after the base fixture has been torn down.
constexpr int64_t FvSec = 10000000;

// A colour command of the visual family (three values 0..1).
class TFvColorCommand : public TMirevoCustomFadeColorValueCommand {
public:
    // Describes the command class at run time: its name, its parent, its id and how to create one.
    // Command objects reach it through the reference they are constructed with.
    class TClassObject : public TMirevoCustomFadeColorValueCommandClass {
    public:
        QString ClassName() const override { return QStringLiteral("TFvColorCommand"); }
        const TCustomCommandClass* ClassParent() const override { return &TMirevoCustomFadeColorValueCommand::Class(); }
        TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override { return new TFvColorCommand(AOwner); }
        const TCustomCommandClass& CommandClass() const override { return TFvColorCommand::Class(); }
        // Ties the command to the test track class, not to a track of the program.
        const TClassRef& SpurControlClass() const override { return tltest::TestSpurControl_ClassRef; }
        int MAXAddress() const override { return 99; }
        // The lookup installed in SetUp finds the class by this number, so it must differ from
        // that of the level command and of other classes.
        int CommandClass_GUID() const override { return 9861; }
        QString CommandName() const override { return QStringLiteral("Test colour"); }
    };
    explicit TFvColorCommand(TCustomCommandListmanager* AOwner) : TMirevoCustomFadeColorValueCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        // One instance for the whole run, created on first use. Commands are constructed with a
        // reference to it, so it has to outlive them.
        static const TClassObject Instance;
        return Instance;
    }
};

// A one-value command on channels, outside the visual family (-10..10).
class TFvLevelCommand : public TCustomSubTrackFadeValuesCommand {
public:
    // Overrides more than the colour class does, because the number of values, their names and
    // their ranges are set here and not by the visual family.
    class TClassObject : public TCustomSubTrackFadeValuesCommandClass {
    public:
        QString ClassName() const override { return QStringLiteral("TFvLevelCommand"); }
        const TCustomCommandClass* ClassParent() const override { return &TCustomSubTrackFadeValuesCommand::Class(); }
        TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override { return new TFvLevelCommand(AOwner); }
        const TCustomCommandClass& CommandClass() const override { return TFvLevelCommand::Class(); }
        const TClassRef& SpurControlClass() const override { return tltest::TestSpurControl_ClassRef; }
        int MAXAddress() const override { return 99; }
        int CommandClass_GUID() const override { return 9862; }
        QString CommandName() const override { return QStringLiteral("Test level"); }
        // Makes the editor show its channel box; the colour commands leave it hidden.
        bool UsesChannels() const override { return true; }
        int Num_Channels_MAX() const override { return 8; }
        // One value means one frame, and so a different form from the three-value colour commands.
        int Num_Values() const override { return 1; }
        QString Value_Names(int) const override { return QStringLiteral("Level"); }
        // The range reaches below zero, unlike the 0 to 1 of the colour values, so the 2.0 given
        // in SetUp is valid here but would be clamped there.
        float MinValue(int) const override { return -10.0f; }
        float MaxValue(int) const override { return 10.0f; }
    };
    explicit TFvLevelCommand(TCustomCommandListmanager* AOwner) : TCustomSubTrackFadeValuesCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const TClassObject Instance;
        return Instance;
    }
};

// Each test works on its own project with the same three commands. Their starts differ, so none of
// them covers another's start.
class FadeValuesEditorTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        InstallProgramCommandEditors();
        // The undo history reads the test classes back by their ids.
        SavedSearchPathServices = SearchPathServices();
        // Works on a copy, so the other search path services stay as they were.
        TSearchPathServices services = SavedSearchPathServices;
        // Holds its own copy of the earlier function. The two test ids are answered first, other
        // ids go to the earlier function, and without one the given default is returned.
        services.CommandClassFromID = [previous = SavedSearchPathServices.CommandClassFromID](
                                          int ID, const TCustomCommandClass* Default) -> const TCustomCommandClass* {
            if (ID == TFvColorCommand::Class().CommandClass_GUID()) return &TFvColorCommand::Class();
            if (ID == TFvLevelCommand::Class().CommandClass_GUID()) return &TFvLevelCommand::Class();
            return previous ? previous(ID, Default) : Default;
        };
        SetSearchPathServices(services);
        QDir().mkpath(Path_Temp);
        // Counts across the tests of a run, so each opens a project file with a name of its own.
        static int projects = 0;
        const QString name =
            DataRoot.filePath(QStringLiteral("fadevalues%1.ZEL_Project_mirevo_zuzezuvo").arg(++projects));
        ASSERT_NE(Window->Sheet_Open(WriteTestProject(name, 1), true), nullptr);
        TMehrSpurControl* control = Window->ActiveMehrSpurControl();
        ASSERT_NE(control, nullptr);
        Project = control->MehrSpurProjektPtr();
        M = Project->CommandListManager();
        // Lasts until SetUp returns, so the three commands are added within one access.
        TCommandAccess access(M, true);
        // These fractions give whole colour numbers: 0.2, 0.4 and 0.6 times 255 are 51, 102 and
        // 153, which the colour test compares with.
        ColorA = Add<TFvColorCommand>(2 * FvSec, {0.2f, 0.4f, 0.6f});
        ColorB = Add<TFvColorCommand>(5 * FvSec, {0.0f, 0.0f, 0.0f});
        Level = Add<TFvLevelCommand>(3 * FvSec, {2.0f});
    }
    void TearDown() override {
        // A colour dialog may still be open if a test stopped early; it is dismissed before the
        // editor forms it writes to are freed.
        if (QColorDialog* dialog = InTreeEditorColorDialog()) dialog->reject();
        FreeCommandEditors();
        SetCommandEditorServices({});
        MainWindowFixture::TearDown();
        SetSearchPathServices(SavedSearchPathServices);
    }

    // Creates a command of class T that lasts one FvSec at address 0. The caller gets a raw
    // pointer that the fixture never deletes. Values are set from index 0 on, so the list should
    // be no longer than the number of values T has.
    template <class T>
    T* Add(int64_t Start, std::vector<float> Values) {
        auto* command = new T(M);
        command->SetAddress(0);
        command->SetStartZeit(Start);
        command->SetDauer(FvSec);
        command->GetParentCommandList();
        for (size_t i = 0; i < Values.size(); ++i) command->SetValue(int(i), Values[i]);
        return command;
    }
    // Opens the editor the program names for the command.
    TForm_CustomSubtrackFadeValuesCommandEditor* Open(TCustomCommand* Command) {
        EXPECT_EQ(CommandEditorName(Command), QStringLiteral("CustomSubtrackFadeValuesCommandEditor"));
        // Goes through the installed service instead of calling the editor directly, so the link
        // from the command to the editor's name is tested too.
        CallIfSet(CommandEditorServices().ExecuteCommandEditor, CommandEditorName(Command), Command);
        // Null if nothing opened or if the form is of another kind, so tests assert on it first.
        return qobject_cast<TForm_CustomSubtrackFadeValuesCommandEditor*>(ActualCommandEditorForm());
    }
    // The editor object behind the forms, which hands out one form for each number of values. Null
    // if no editor of that type is known under the name.
    TCustomSubtrackFadeValuesCommandEditor* Editor() {
        return dynamic_cast<TCustomSubtrackFadeValuesCommandEditor*>(
            CommandEditorForName(QStringLiteral("CustomSubtrackFadeValuesCommandEditor")));
    }
    // Two of these are compared to show that the project did not change, or that it came back to
    // an earlier state.
    QByteArray Snapshot() {
        return editorstest::ProjectSnapshot(Project, DataRoot.filePath(QStringLiteral("fv_snapshot.bin")));
    }
    // The text of the newest stored undo step, as the editor gave it.
    QString LastStepText() {
        TUndo_Manager* undo = Project->UndoManager();
        // Goes down from the highest index and stops at the first file that exists. Without any
        // step the result is an empty string, which fails the text checks of the tests.
        for (int i = undo->EndungsIndex(); i >= 0; --i) {
            const QString name = TUndo_Manager::StepFileName(undo->FileNameFirst(), i);
            if (!QFile::exists(name)) continue;
            TQMXFileStream stream(name, fmOpenRead);
            // The flag precedes the text in the file, so it is read and dropped first.
            stream.ReadBoolean();
            QString line = stream.ReadString();
            // Keeps what follows the marker and removes the trailing command count: "[a]:
            // Channel[2] (1cmds)" becomes "Channel[2]".
            line = line.mid(line.indexOf(QStringLiteral("]: ")) + 3);
            line.remove(QRegularExpression(QStringLiteral(" ?\\(\\d+cmds\\)$")));
            return line.trimmed();
        }
        return QString();
    }
    // The first entry has a special part: it becomes the actual command, and the others are merely
    // selected with it. Order therefore matters to the caller.
    void SelectOnly(const std::vector<TCustomCommand*>& Selected) {
        M->UnSelectAll(nullptr);
        // On while adding, so that the selections collect instead of replacing each other.
        M->MultiSelect = true;
        for (TCustomCommand* command : Selected) M->Select(command);
        M->MultiSelect = false;
        // The right click makes the first the current command.
        if (!Selected.empty()) M->SetActualCommand(Selected.front());
    }

    // The services as they were before the test; the lookup built on them refers to the test
    // classes and must not stay installed.
    TSearchPathServices SavedSearchPathServices;
    TMehrSpurProjekt* Project = nullptr;
    TCommandListmanager* M = nullptr;
    // The pointers are not owned. After a cancel the commands are read anew, so tests compare
    // snapshots from then on.
    TFvColorCommand* ColorA = nullptr;
    TFvColorCommand* ColorB = nullptr;
    TFvLevelCommand* Level = nullptr;
};

// Runs the same opening over three commands and checks the layout that follows from each class,
// then closes without an edit and compares project and undo count with the state before.
TEST_F(FadeValuesEditorTest, EachValueCountGetsItsOwnFormAndAnUntouchedOpeningChangesNothing) {
    struct TCase {
        const char* Name;
        TCustomSubTrackFadeValuesCommand* Command;
        int Frames;
        bool Channel;
        bool ColorPanel;
        QString FirstCaption;
    };
    // The third case has as many values as the first but is another command, so it shows that a
    // form is used again. The level between them makes the editor switch to a different form and
    // back.
    const std::vector<TCase> cases = {
        {"colour", ColorA, 3, false, true, QStringLiteral("   ") + ColorA->Used_Value_Names(0)},
        {"level on channels", Level, 1, true, false, QStringLiteral("   Level")},
        {"another colour", ColorB, 3, false, true, QStringLiteral("   ") + ColorB->Used_Value_Names(0)},
    };
    std::map<int, TForm_CustomSubtrackFadeValuesCommandEditor*> formByCount;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SelectOnly({c.Command});
        // Taken after the selection is made and before the editor opens, so the comparison covers
        // the opening and closing alone.
        const QByteArray before = Snapshot();
        const int undoBefore = Project->UndoManager()->UndoCount();
        TForm_CustomSubtrackFadeValuesCommandEditor* form = Open(c.Command);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        // Emplace keeps an existing entry. For the second colour command nothing is inserted, and
        // the form of the first is what the new one must equal.
        auto [known, inserted] = formByCount.emplace(c.Frames, form);
        EXPECT_EQ(known->second, form) << "one form per number of values";
        EXPECT_EQ(Editor()->FormForValueCount(c.Frames), form);

        EXPECT_EQ(form->PageControl_Editor->currentWidget(), form->TabSheet_SubtrackCommandParameters);
        EXPECT_EQ(form->PageControl_Editor->tabText(0), c.Command->ClassType().CommandName());
        ASSERT_EQ(form->ComboBox_Interpolation_Type->count(), 5);
        EXPECT_EQ(form->ComboBox_Interpolation_Type->itemText(0), QStringLiteral("0: Linear"));
        EXPECT_EQ(form->ComboBox_Interpolation_Type->itemText(4), QStringLiteral("4: Hermite [manual]"));
        EXPECT_EQ(form->GroupBox_Channel->isVisible(), c.Channel);
        EXPECT_EQ(form->QMXPanel_Color->isVisible(), c.ColorPanel);
        EXPECT_FALSE(form->GroupBox_Curve->isVisible());
        EXPECT_EQ(form->NumValues_Used, c.Frames);
        int visible = 0;
        // An entry can be null, which is why the pointer is tested before the visibility; each
        // visible frame adds 1.
        for (TFrame_CustomSubtrackValueEdit* frame : form->Frame_Value) visible += frame && frame->isVisible();
        EXPECT_EQ(visible, c.Frames);
        TFrame_CustomSubtrackValueEdit* first = form->ValueFrame(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->objectName(), QStringLiteral("Frame_CustomSubtrackValueEdit0"));
        EXPECT_EQ(first->GroupBox_Values->title(), c.FirstCaption);
        EXPECT_EQ(first->GroupBox_DescriptionAndSimulation->title(), QStringLiteral("Simulation"));
        // Reads the shown text back as a number, so this checks the value and not how it is
        // written.
        for (int i = 0; i < c.Frames; ++i)
            EXPECT_FLOAT_EQ(float(form->ValueFrame(i)->MouseUpDownEdit_Value->text().toDouble()), c.Command->Value(i));
        // The drawn range covers the command.
        EXPECT_LE(form->ScrollZoomBar_Simulation_Scale_X->Position(), c.Command->MinPosition());
        EXPECT_GE(
            form->ScrollZoomBar_Simulation_Scale_X->Position() + form->ScrollZoomBar_Simulation_Scale_X->Bereich(),
            c.Command->MaxPosition());

        // A few idle passes, then closed: nothing written, no undo step.
        form->Alles_Anzeigen(form);
        // The transfer is run by hand on an unchanged form; it must find no difference, even after
        // the values went through text and back.
        form->UpdateToProject();
        form->scButton_OK->click();
        EXPECT_FALSE(IsCommandEditorOpen());
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(Project->UndoManager()->UndoCount(), undoBefore);
    }
    // Three commands were opened but there are just two value counts, 3 and 1.
    EXPECT_EQ(Editor()->FormCount(), 2);
}

// Types into the first value's frame and follows each entry to the edited command, to a selected
// command of the same class and to one of another class.
TEST_F(FadeValuesEditorTest, ValuesAreClampedAndReachTheTickedVisualSelectionWithTangents) {
    // Level is selected on purpose although it is not a colour command: it must come through
    // unchanged.
    SelectOnly({ColorA, ColorB, Level});
    const QByteArray opened = Snapshot();
    TForm_CustomSubtrackFadeValuesCommandEditor* form = Open(ColorA);
    ASSERT_NE(form, nullptr);
    TFrame_CustomSubtrackValueEdit* red = form->ValueFrame(0);
    ASSERT_NE(red, nullptr);

    // One entry typed into a field, with what the field shows afterwards, what the commands hold
    // and how the undo text begins.
    struct TStep {
        const char* Name;
        TMouseUpDownEdit* Edit;
        QString Typed;
        QString Shown;
        float ValueA;
        float TangentPrevA;
        QString Undo;
    };
    const QString name0 = ColorA->ValuesClass().Value_Names(0);
    // The rows build on each other and their order matters. 5 is cut to 1, "abc" stays in the
    // field while the command still has 1 from the row before, -3 is raised to 0, and the tangent
    // row expects that 0 to remain.
    const std::vector<TStep> steps = {
        {"above the maximum", red->MouseUpDownEdit_Value, "5", "1", 1.0f, 0.0f, name0 + "[1]"},
        {"not a number", red->MouseUpDownEdit_Value, "abc", "abc", 1.0f, 0.0f, name0 + "[1]"},
        {"below the minimum", red->MouseUpDownEdit_Value, "-3", "0", 0.0f, 0.0f, name0 + "[0]"},
        {"previous tangent", red->MouseUpDownEdit_ValueTangentPrev, "0.25", "0.25", 0.0f, 0.25f,
         name0 + " tangent prev[0.25]"},
    };
    // Ticked once for all four rows: the value's box also carries its tangent to the other
    // command.
    red->CheckBox_Selected_Value->setChecked(true);
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Name);
        // Closes the current undo pair, so the next transfer does not become part of the step
        // before.
        form->UndoRedo_DoneAction();
        s.Edit->SetText(s.Typed);
        // Checked before the transfer, because the limit is applied to the text as soon as it is
        // set.
        EXPECT_EQ(s.Edit->text(), s.Shown);
        form->UpdateToProject();
        EXPECT_FLOAT_EQ(ColorA->Value(0), s.ValueA);
        EXPECT_FLOAT_EQ(ColorA->Value_Tangent_Prev(0), s.TangentPrevA);
        // The ticked box carries it to the selected colour command.
        EXPECT_FLOAT_EQ(ColorB->Value(0), s.ValueA);
        EXPECT_FLOAT_EQ(ColorB->Value_Tangent_Prev(0), s.TangentPrevA);
        EXPECT_TRUE(LastStepText().startsWith(form->windowTitle() + ": " + s.Undo)) << LastStepText().toStdString();
    }
    // A selected command of another class keeps its value.
    EXPECT_FLOAT_EQ(Level->Value(0), 2.0f);
    // Only the first value's box is ticked: B's other values stay.
    EXPECT_FLOAT_EQ(ColorB->Value(1), 0.0f);

    // Interpolation type, only for the edited command while unticked.
    form->UndoRedo_DoneAction();
    // The interpolation has its own box, which is left unticked; the ticked box of the first value
    // must not carry it to ColorB.
    form->ComboBox_Interpolation_Type->setCurrentIndex(2);
    form->UpdateToProject();
    EXPECT_EQ(ColorA->Interpolation(), 2);
    EXPECT_EQ(ColorB->Interpolation(), 0);
    EXPECT_TRUE(LastStepText().startsWith(form->windowTitle() + ": Interpolation[2]")) << LastStepText().toStdString();

    // The factor; text that is not a number means 1.
    for (const auto& [typed, factor, undo] :
         {std::tuple{"2.5", 2.5f, "Interpolation Factor[2.5]"}, std::tuple{"x", 1.0f, "Interpolation Factor[1]"}}) {
        // Again ends the previous pair, so that the newest step is the one for this factor.
        form->UndoRedo_DoneAction();
        form->MouseUpDownEdit_InterpolationFactor->SetText(QString::fromLatin1(typed));
        form->UpdateToProject();
        EXPECT_FLOAT_EQ(ColorA->Interpolationfactor(), factor) << typed;
        EXPECT_TRUE(LastStepText().startsWith(form->windowTitle() + ": " + undo)) << LastStepText().toStdString();
    }

    // Cancel takes it all back (the commands are read anew).
    form->scButton_Cancel->click();
    // Compares the whole project with the state before the first edit, so values, tangents,
    // interpolation and factor all have to be back.
    EXPECT_EQ(Snapshot(), opened);
}

// Changes the channel of the command being edited and checks that the form still holds that
// command, with the new number shown.
TEST_F(FadeValuesEditorTest, ChangingTheChannelKeepsTheDialogOnTheSameCommand) {
    SelectOnly({Level});
    TForm_CustomSubtrackFadeValuesCommandEditor* form = Open(Level);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->GroupBox_Channel->isVisible());
    // Identity is checked by this number and not by the pointer, so the check holds whichever
    // object the form has after the change.
    const int guid = Level->CommandGUID();
    form->SpinEdit_ChannelNr->setValue(2);
    form->UpdateToProject();
    EXPECT_EQ(Level->ChannelNr(), 2);
    ASSERT_NE(form->Command(), nullptr);
    EXPECT_EQ(form->Command()->CommandGUID(), guid);
    EXPECT_EQ(form->SpinEdit_ChannelNr->value(), 2);
    // Compares just the part of the title before the first comma, as the rest need not be the same
    // in the step text once the channel has changed.
    EXPECT_TRUE(LastStepText().startsWith(form->windowTitle().section(QLatin1Char(','), 0, 0)))
        << LastStepText().toStdString();
    EXPECT_TRUE(LastStepText().contains(QStringLiteral(": Channel[2]"))) << LastStepText().toStdString();
    // A second pass finds nothing more to write.
    const int undo = Project->UndoManager()->UndoCount();
    form->UpdateToProject();
    // If the form had kept the old channel, it would see a difference here and store another step.
    EXPECT_EQ(Project->UndoManager()->UndoCount(), undo);
    form->scButton_OK->click();
}

// Starts with the colour given in SetUp, changes it in the dialog and follows it through the edits
// into the command; then toggles the time bar and looks at the painted result.
TEST_F(FadeValuesEditorTest, ColourDialogWritesTheChannelsAndTheTimeBarToggles) {
    SelectOnly({ColorA});
    TForm_CustomSubtrackFadeValuesCommandEditor* form = Open(ColorA);
    ASSERT_NE(form, nullptr);

    // The panel shows values 0..2 as red, green and blue.
    EXPECT_EQ(form->QMXPanel_Color->palette().color(QPalette::Window), QColor(51, 102, 153));
    // Calls the panel's click handler directly. The dialog does not block, so the test goes on and
    // works with it while it is open.
    form->Panel_ColorClick();
    QColorDialog* dialog = InTreeEditorColorDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->currentColor(), QColor(51, 102, 153));
    // The edits follow the dialog while it is still open: 255 gives 1, 0 gives 0 and 51 / 255
    // gives 0.2.
    dialog->setCurrentColor(QColor(255, 0, 51));
    EXPECT_EQ(form->ValueFrame(0)->MouseUpDownEdit_Value->text(), QStringLiteral("1"));
    EXPECT_EQ(form->ValueFrame(1)->MouseUpDownEdit_Value->text(), QStringLiteral("0"));
    EXPECT_EQ(form->ValueFrame(2)->MouseUpDownEdit_Value->text(), QStringLiteral("0.2"));
    dialog->accept();
    // Accepting the dialog settles the texts of the edits; the values reach the command with this
    // transfer.
    form->UpdateToProject();
    EXPECT_FLOAT_EQ(ColorA->Value(0), 1.0f);
    EXPECT_FLOAT_EQ(ColorA->Value(1), 0.0f);
    EXPECT_FLOAT_EQ(ColorA->Value(2), 0.2f);

    // The time bar alternates between the whole project and the command.
    TScrollZoomBar* bar = form->ScrollZoomBar_Simulation_Scale_X;
    // The space shown before and after the command when the bar is set to the command alone.
    const int64_t margin = form->SimulationMargin();
    form->ScrollZoomBar_Simulation_Scale_XDblClick(bar);
    // The first double click shows the whole project, so the range begins at 0 and reaches at
    // least the end of the command plus the margin.
    EXPECT_EQ(bar->Min(), 0);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_GE(bar->Max(), ColorA->MaxPosition() + margin);
    form->ScrollZoomBar_Simulation_Scale_XDblClick(bar);
    // The second double click goes back to the command, with the margin on both sides, and the
    // view starts at the left end.
    EXPECT_EQ(bar->Min(), ColorA->MinPosition() - margin);
    EXPECT_EQ(bar->Max(), ColorA->MaxPosition() + margin);
    EXPECT_EQ(bar->Position(), ColorA->MinPosition() - margin);
    // The button's caption has to follow the bar's new start.
    EXPECT_EQ(form->SpeedButton_ValueSimulation_StartPos->text(), Services_PositionToTimeStr(bar->Min(), false));

    // A screenshot of the editor: the colour panel and the drawings painted.
    form->resize(640, 420);
    // Gives the resized form time to lay out and paint before it is grabbed.
    zeltest::RunEventsFor(50);
    const QImage shot = form->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("CommandEditor_FadeValues"))));
    const QPoint panel = form->QMXPanel_Color->mapTo(form, form->QMXPanel_Color->rect().center());
    // Taken from the middle of the panel, away from its border; it shows the colour chosen in the
    // dialog, not the one the form opened with.
    EXPECT_EQ(QColor(shot.pixel(panel)), QColor(255, 0, 51));
    QWidget* paint = form->ValueFrame(0)->PaintBox_Simulation;
    const QImage drawing = paint->grab().toImage();
    // Counts pixels with clearly more green than red, the colour of the curve. One is enough, as
    // the shape of the line is not checked here.
    int teal = 0;
    for (int x = 0; x < drawing.width(); ++x)
        for (int y = 0; y < drawing.height(); ++y)
            teal += QColor(drawing.pixel(x, y)).green() > 90 && QColor(drawing.pixel(x, y)).red() < 60;
    EXPECT_GT(teal, 0) << "the simulation line is drawn";
    form->scButton_OK->click();
}

}  // namespace
