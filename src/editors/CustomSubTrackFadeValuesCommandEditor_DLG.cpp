/*
 * Edits fade value commands of subtracks: one row per value with its two tangents, plus
 * interpolation, channel, curve and a time range over which the rows draw their simulation. The
 * editor object picks a dialog form by the number of values of the command's class and copies the
 * command into the form's fields. Handlers of the controls change those fields, and the transfer
 * pass compares them with the commands and writes the differences. A nesting count marks the times
 * when code fills the controls, so that their change handlers do not take the shown text for
 * input.
 */
#include "editors/CustomSubTrackFadeValuesCommandEditor_DLG.h"
#include "foundation/forms/FileFieldExplorer.h"

#include "editors/Frame_CustomSubtrackValue_Edit.h"
#include "foundation/forms/ScrollZoomBar.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "timeline/forms/CommandParameterTree.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace {

// One count serves the forms of this kind together. It is a count and not a flag so that the end
// of an inner scope does not lift the block of an outer one.
std::atomic<int> FadeValuesEditorFormUpdateNesting{0};

// One step of the value form's nesting count for a scope.
class TFadeValuesEditorFormUpdating {
public:
    // Tied to a scope, the count also comes back down on an early return or an exception; a step
    // left behind would make Alles_Anzeigen and the change handlers return at once from then on.
    TFadeValuesEditorFormUpdating() { ++FadeValuesEditorFormUpdateNesting; }
    ~TFadeValuesEditorFormUpdating() { --FadeValuesEditorFormUpdateNesting; }
    // A copy would count down a second time without having counted up.
    TFadeValuesEditorFormUpdating(const TFadeValuesEditorFormUpdating&) = delete;
    TFadeValuesEditorFormUpdating& operator=(const TFadeValuesEditorFormUpdating&) = delete;
};

// Positions per second of the time bar's texts.
constexpr int64_t cFadeValuesPositionsPerSecond = 10000000;
// 1,000,000 positions, a tenth of a second: the smallest space kept before and after the command
// in the time range.
constexpr int64_t cFadeValuesMinimumMargin = cFadeValuesPositionsPerSecond / 10;

// The place in this list is the number that Interpolation() and SetInterpolation() use, so the
// order must stay. The tangent buttons rely on it too: 1 and 2 tick the "prev" one, 1 and 3 the
// "next" one.
const std::array<const char*, 5> cFadeValuesInterpolationNames = {"Linear", "Hermite [prev next]", "Hermite [prev]",
                                                                  "Hermite [next]", "Hermite [manual]"};

// Prefix of the frames' object names. UpdateFormFromCommand appends the value index, and
// MouseUpDownEdit_ValueChange reads it back from there, so both must use this constant.
const QString cFadeValuesFrameName = QStringLiteral("Frame_CustomSubtrackValueEdit");

// Fixed-point text with up to 7 decimals, no trailing zeros.
QString fadeValuesNumberText(double Value) {
    // The seven decimals are cut from the end while a point is left: 0.5 goes from "0.5000000" to
    // "0.5", and 100 from "100.0000000" over "100." to "100". The test for the point ends the loop
    // there, which keeps the zeros of whole numbers.
    QString text = QString::number(Value, 'f', 7);
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    // A tiny negative number such as -0.00000001 rounds to "-0.0000000" and is cut to "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// '.' as decimal separator; false (Value untouched) for anything else.
bool fadeValuesReadNumber(const QString& Text, float& Value) {
    bool ok = false;
    const double read = Text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(read)) return false;
    Value = float(read);
    return true;
}

// The visual value commands' class above ACommand's class, or null: only
// those take parameters from the dialog when selected.
const TCustomCommandClass* fadeValuesVisualBaseClass(const TCustomCommand* ACommand) {
    // Climbs from the command's own class through its parents and compares names. ACommand must
    // not be null.
    for (const TCustomCommandClass* c = &ACommand->ClassType(); c; c = c->ClassParent())
        if (c->ClassName() == QLatin1String("TMirevoCustomFadeValuesCommand")) return c;
    return nullptr;
}

// The row layout is made here because the callers add their controls through box->layout(). The
// "selected" check boxes come from AddSelectedCheckBox instead and are not put into this row.
QGroupBox* fadeValuesGroupBox(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 14, 4, 4);
    return box;
}

}  // namespace

bool IsFadeValuesEditorFormUpdating() { return FadeValuesEditorFormUpdateNesting.load() > 0; }

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

TCustomSubtrackFadeValuesCommandEditor::TCustomSubtrackFadeValuesCommandEditor() = default;

// The list holds guarded pointers, so a form that its owner widget has already destroyed reads as
// null and is passed over. The current form must be left out, since the base destructor would
// otherwise delete it a second time.
TCustomSubtrackFadeValuesCommandEditor::~TCustomSubtrackFadeValuesCommandEditor() {
    // The base destructor frees the current form (and ends its dialog); the
    // others go here.
    TForm_CustomCommandEditor* current = EditorForm();
    for (auto& [key, form] : FEditorFormsList)
        if (form && form.data() != current) delete form.data();
    FEditorFormsList.clear();
}

TForm_CustomCommandEditor* TCustomSubtrackFadeValuesCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_CustomSubtrackFadeValuesCommandEditor(Owner);
}

// Null when no form was made for this number of values or when that form has since been destroyed.
// The entry itself may outlive its form.
TForm_CustomSubtrackFadeValuesCommandEditor* TCustomSubtrackFadeValuesCommandEditor::FormForValueCount(
    int NumValues) const {
    const auto found = FEditorFormsList.find(QString::number(NumValues));
    return found != FEditorFormsList.end() ? found->second.data() : nullptr;
}

// Counts living forms, not entries, because an entry stays in the list after its form is gone.
int TCustomSubtrackFadeValuesCommandEditor::FormCount() const {
    return int(std::count_if(FEditorFormsList.begin(), FEditorFormsList.end(),
                             [](const auto& entry) { return !entry.second.isNull(); }));
}

// Chooses the form before handing over to the base. Commands whose classes have the same
// Num_Values() share a form: one with four values uses the entry "4" again at the next opening. A
// null command or one of another kind fails the cast and opens nothing.
void TCustomSubtrackFadeValuesCommandEditor::Execute(TCustomCommand* ACommand) {
    auto* command = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(ACommand);
    // The open dialog keeps its form.
    if (!command || IsCommandEditorOpen()) return;
    const QString key = QString::number(command->ValuesClass().Num_Values());
    // Must come before the base call, which works with the form set here. Null means that no form
    // of this size is alive yet; the form the editor holds after the call is then entered under
    // the key.
    SetEditorForm(FormForValueCount(command->ValuesClass().Num_Values()));
    TCustomSubTrackCommandEditor::Execute(ACommand);
    if (auto* form = qobject_cast<TForm_CustomSubtrackFadeValuesCommandEditor*>(EditorForm()))
        FEditorFormsList[key] = form;
}

// Fills the form's fields and rows from the command; the texts of the edits follow later, through
// the refresh requested at the end. Rows are made on first need and kept, so a command with fewer
// used values just hides the surplus ones.
void TCustomSubtrackFadeValuesCommandEditor::UpdateFormFromCommand() {
    TCustomSubTrackCommandEditor::UpdateFormFromCommand();
    auto* form = qobject_cast<TForm_CustomSubtrackFadeValuesCommandEditor*>(EditorForm());
    if (!form) return;
    auto* command = form->ValuesCommand();
    if (!command) return;
    {
        // Held while the controls are filled, so that a change reported by an edit is not taken as
        // typed input.
        TFadeValuesEditorFormUpdating updating;
        const TCustomSubTrackFadeValuesCommandClass& cls = command->ValuesClass();
        // The form was chosen by the class's Num_Values(), but the rows follow the command's own
        // used count, and a negative count is treated as 0.
        form->NumValues_Used = std::max(0, command->Used_Num_Values());
        const int n = form->NumValues_Used;
        if (QTabWidget* pages = form->PageControl_Editor) {
            const int index = pages->indexOf(form->TabSheet_SubtrackCommandParameters);
            if (index >= 0) pages->setTabText(index, cls.CommandName());
        }
        form->GroupBox_Channel->setVisible(cls.UsesChannels());
        {
            // The channel and the interpolation type have no value field of their own: the
            // transfer reads these two controls directly. Setting them here therefore also sets
            // what the next transfer compares with the command.
            const QSignalBlocker block(form->SpinEdit_ChannelNr);
            form->SpinEdit_ChannelNr->setValue(command->ChannelNr());
        }
        QComboBox* combo = form->ComboBox_Interpolation_Type;
        if (combo->count() != 5) {
            combo->clear();
            for (int i = 0; i < 5; ++i)
                combo->addItem(QString::number(i) + QStringLiteral(": ") +
                               QString::fromLatin1(cFadeValuesInterpolationNames[size_t(i)]));
        }
        if (!combo->hasFocus()) {
            const QSignalBlocker block(combo);
            // A number outside the list is shown as its nearest end, for example 7 as entry 4.
            combo->setCurrentIndex(std::clamp(command->Interpolation(), 0, 4));
        }
        form->InterpolationFactor = command->Interpolationfactor();
        form->CurveName = command->CurveName();

        TScrollZoomBar* bar = form->ScrollZoomBar_Simulation_Scale_X;
        form->FitSimulationRange();

        // Compares the rows that exist, hidden ones included, with the rows needed. When they
        // differ, the panel is hidden during the rebuild and shown again after its new minimum
        // height is set.
        const bool framesChange = int(std::count_if(form->Frame_Value.begin(), form->Frame_Value.end(),
                                                    [](auto* f) { return f != nullptr; })) != n;
        if (framesChange) form->QMX_TransparentPanel_Content_Values->hide();
        for (size_t i = size_t(n); i < form->Frame_Value.size(); ++i)
            if (form->Frame_Value[i]) form->Frame_Value[i]->hide();
        // The arrays grow but do not shrink, so their size can exceed the used count. Loops over
        // them must therefore also be bounded by the command's Used_Num_Values().
        auto lengthen = [n](std::vector<float>& values) {
            if (int(values.size()) < n) values.resize(size_t(n), 0.0f);
        };
        for (auto* values : {&form->Value, &form->TangentPrev, &form->TangentNext, &form->DefaultValue, &form->MinValue,
                             &form->MaxValue})
            lengthen(*values);
        if (int(form->Frame_Value.size()) < n) form->Frame_Value.resize(size_t(n), nullptr);

        const int interpolation = command->Interpolation();
        for (int i = 0; i < n; ++i) {
            // A reference into the vector, so the new frame is stored directly in its slot.
            // Frame_Value must not be resized inside this loop.
            TFrame_CustomSubtrackValueEdit*& frame = form->Frame_Value[size_t(i)];
            if (!frame) {
                frame = new TFrame_CustomSubtrackValueEdit(form->QMX_TransparentPanel_Content_Values);
                // The number at the end of this name tells the change handler which value the edit
                // belongs to: row 2 becomes "Frame_CustomSubtrackValueEdit2".
                frame->setObjectName(cFadeValuesFrameName + QString::number(i));
                // The rows share the form's one time bar, so a change of its range concerns their
                // drawings together.
                frame->SetTimeBar(bar);
                frame->OnTimeBarDblClick = [form](QObject* Sender) {
                    form->ScrollZoomBar_Simulation_Scale_XDblClick(Sender);
                };
                form->QMX_TransparentPanel_Content_Values->layout()->addWidget(frame);
                for (TMouseUpDownEdit* edit : {frame->MouseUpDownEdit_Value, frame->MouseUpDownEdit_ValueTangentPrev,
                                               frame->MouseUpDownEdit_ValueTangentNext}) {
                    edit->OnChange = [form](QObject* Sender) { form->MouseUpDownEdit_ValueChange(Sender); };
                    // Lets the form's eventFilter see double clicks on the three edits.
                    edit->installEventFilter(form);
                }
            }
            // From here on the row works on these copies. Typing changes the copy, and the
            // transfer finds the change by comparing it with the command.
            form->Value[size_t(i)] = command->Value(i);
            form->TangentPrev[size_t(i)] = command->Value_Tangent_Prev(i);
            form->TangentNext[size_t(i)] = command->Value_Tangent_Next(i);
            form->DefaultValue[size_t(i)] = cls.DefaultValue(i);
            form->MinValue[size_t(i)] = cls.MinValue(i);
            form->MaxValue[size_t(i)] = cls.MaxValue(i);
            // Set again on each fill because a row that already exists may now stand for another
            // command.
            frame->SetAssigned_Command(command);
            frame->SetAssigned_ValueIndex(i);
            const QString name = command->Used_Value_Names(i);
            frame->GroupBox_Values->setTitle(QStringLiteral("   ") + name);
            frame->GroupBox_DescriptionAndSimulation->setTitle(QStringLiteral("Simulation"));
            // Gives texts such as "X = 0.5 (Default: 1 [Min: 0  Max: 1])". The value in it is the
            // command's at the time of filling, so it does not follow typing until the next fill.
            frame->GroupBox_Values->setToolTip(name + QStringLiteral(" = ") + fadeValuesNumberText(command->Value(i)) +
                                               QStringLiteral(" (Default: ") +
                                               fadeValuesNumberText(cls.DefaultValue(i)) + QStringLiteral(" [Min: ") +
                                               fadeValuesNumberText(cls.MinValue(i)) + QStringLiteral("  Max: ") +
                                               fadeValuesNumberText(cls.MaxValue(i)) + QStringLiteral("])"));
            frame->QMXSpeedButton_TangentAuto_Prev->setChecked(interpolation == 1 || interpolation == 2);
            frame->QMXSpeedButton_TangentAuto_Next->setChecked(interpolation == 1 || interpolation == 3);
            frame->show();
        }
        form->QMX_TransparentPanel_Content_ValuesResize();
        if (framesChange) form->QMX_TransparentPanel_Content_Values->show();
        // The colour field needs at least three values, which it reads as red, green and blue.
        form->QMXPanel_Color->setVisible(n > 2 && command->IsColorRGBa());
    }
    // Just sets a flag; the idle pass does the refresh later, when the nesting scope above has
    // ended. Alles_Anzeigen called inside that scope would return without showing anything.
    form->Force_Alles_Anzeigen();
}

// Runs for the edited command and for selected ones. Each parameter follows the same steps: ask
// whether this command takes it, compare it with the command, announce the change, then write.
// Unchanged parameters thus cause neither an undo step nor a write.
void TCustomSubtrackFadeValuesCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    auto* form = qobject_cast<TForm_CustomSubtrackFadeValuesCommandEditor*>(EditorForm());
    if (!form || form->DisableUpdateToProject()) return;
    const bool isEdited = ACommand == form->Command();
    // Read before the base call, because that call transfers position and length; afterwards the
    // old range could no longer be compared.
    const int64_t minBefore = ACommand ? ACommand->MinPosition() : 0;
    const int64_t maxBefore = ACommand ? ACommand->MaxPosition() : 0;
    TCustomSubTrackCommandEditor::UpdateCommandFromForm(ACommand);
    auto* command = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(ACommand);
    // With a hidden form the base's fields have been transferred by now, but none of the value
    // parameters below.
    if (!command || !form->isVisible()) return;
    // A typed move or length takes the drawings along: the time range grows
    // to the command where it went, and its texts follow.
    if (isEdited && (command->MinPosition() != minBefore || command->MaxPosition() != maxBefore))
        form->FitSimulationRange();
    const TCustomCommandClass* visualBase = fadeValuesVisualBaseClass(ACommand);
    // The edited command always; a selected one only when ticked and one of
    // the visual value commands.
    auto toUpdate = [&](bool Checked) {
        // Without the visual base class the result is joined with isEdited, so a ticked box cannot
        // carry parameters into a selected command of another kind.
        if (visualBase) return IsCommandToUpdate(ACommand, Checked, *visualBase);
        return IsCommandToUpdate(ACommand, Checked, ACommand->ClassType()) && isEdited;
    };

    bool drawingsChanged = false;
    if (command->ValuesClass().UsesChannels() && toUpdate(form->CheckBox_Selected_ControlState_Channel->isChecked())) {
        const int channel = form->SpinEdit_ChannelNr->value();
        if (channel != command->ChannelNr()) {
            // Must stand before the setter: the undo snapshot of the state before the change and
            // the exclusive command access are both taken through this call. The last two
            // arguments say that the change comes from the dialog and has not been made yet. The
            // other parameters below keep the same order.
            SomeParameterChanged_Check(
                ACommand, QStringLiteral("Channel[") + QString::number(channel) + QStringLiteral("]"), false, true);
            form->Command_Channel = channel;
            command->SetChannelNr(channel);
            drawingsChanged = true;
            // Its index within the channel has changed: found again by GUID.
            if (isEdited) SelectCommandToEdit(-1, form->Command_GUID);
        }
    }
    if (toUpdate(form->CheckBox_Selected_Interpolation->isChecked())) {
        const int index = form->ComboBox_Interpolation_Type->currentIndex();
        // An empty selection gives -1 and is not written.
        if (index >= 0 && index != command->Interpolation()) {
            SomeParameterChanged_Check(
                ACommand, QStringLiteral("Interpolation[") + QString::number(index) + QStringLiteral("]"), false, true);
            command->SetInterpolation(index);
            drawingsChanged = true;
        }
    }
    if (toUpdate(form->CheckBox_Selected_Interpolationfactor->isChecked()) &&
        form->InterpolationFactor != command->Interpolationfactor()) {
        // The factor is compared as a float, not as text. The field changes by input or by a fill
        // from the command, so the rounding to seven decimals in the display does not count as a
        // change.
        SomeParameterChanged_Check(ACommand,
                                   QStringLiteral("Interpolation Factor[") +
                                       fadeValuesNumberText(form->InterpolationFactor) + QStringLiteral("]"),
                                   false, true);
        command->SetInterpolationfactor(form->InterpolationFactor);
        drawingsChanged = true;
    }
    if (toUpdate(form->CheckBox_Selected_CurveName->isChecked()) && command->CurveName() != form->CurveName) {
        SomeParameterChanged_Check(ACommand, QStringLiteral("Curve[") + form->CurveName + QStringLiteral("]"), false,
                                   true);
        command->SetCurveName(form->CurveName);
        drawingsChanged = true;
    }

    // Passing true leaves the ticks out of this first question, since each row has its own check
    // box, asked inside the loop.
    if (toUpdate(true)) {
        auto* edited = form->ValuesCommand();
        // The rows describe the values of the edited command's class, so that class is the filter
        // for the commands that may take them. Matching by the broader visual class, as above,
        // could put a number into a value of another meaning.
        const TCustomCommandClass& editedClass = edited ? edited->ClassType() : ACommand->ClassType();
        // A selected command may use fewer or more values than the form has fields; the smaller
        // number keeps both indexes in range.
        const int count = std::min(command->Used_Num_Values(), int(form->Value.size()));
        for (int i = 0; i < count; ++i) {
            TFrame_CustomSubtrackValueEdit* frame = form->ValueFrame(i);
            if (!frame) continue;
            if (!IsCommandToUpdate(ACommand, frame->CheckBox_Selected_Value->isChecked(), editedClass)) continue;
            const QString name = command->ValuesClass().Value_Names(i);
            const size_t k = size_t(i);
            bool changed = false;
            // Value and tangents are compared separately, so typing one tangent makes an undo text
            // for that tangent alone and leaves the other two numbers of the command as they are.
            if (command->Value(i) != form->Value[k]) {
                SomeParameterChanged_Check(
                    ACommand, name + QStringLiteral("[") + fadeValuesNumberText(form->Value[k]) + QStringLiteral("]"),
                    false, true);
                command->SetValue(i, form->Value[k]);
                changed = true;
            }
            if (command->Value_Tangent_Prev(i) != form->TangentPrev[k]) {
                SomeParameterChanged_Check(ACommand,
                                           name + QStringLiteral(" tangent prev[") +
                                               fadeValuesNumberText(form->TangentPrev[k]) + QStringLiteral("]"),
                                           false, true);
                command->SetValue_Tangent_Prev(i, form->TangentPrev[k]);
                changed = true;
            }
            if (command->Value_Tangent_Next(i) != form->TangentNext[k]) {
                SomeParameterChanged_Check(ACommand,
                                           name + QStringLiteral(" tangent next[") +
                                               fadeValuesNumberText(form->TangentNext[k]) + QStringLiteral("]"),
                                           false, true);
                command->SetValue_Tangent_Next(i, form->TangentNext[k]);
                changed = true;
            }
            // A value concerns the drawing of its own row. Channel, interpolation, factor and
            // curve are noted in drawingsChanged instead and repaint the rows together after the
            // loop.
            if (changed && frame->PaintBox_Simulation) frame->PaintBox_Simulation->update();
        }
    }
    if (drawingsChanged)
        for (TFrame_CustomSubtrackValueEdit* frame : form->Frame_Value)
            if (frame && frame->PaintBox_Simulation) frame->PaintBox_Simulation->update();
}

void TCustomSubtrackFadeValuesCommandEditor::ForceUpdateSimulations(TForm_CustomSubtrackFadeValuesCommandEditor* Form) {
    if (Form) Form->UpdateSimulationDisplays();
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_CustomSubtrackFadeValuesCommandEditor::TForm_CustomSubtrackFadeValuesCommandEditor(QWidget* AOwner)
    : TForm_CustomSubTrackCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_CustomSubtrackFadeValuesCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Subtrack fade command"));
    setMinimumHeight(300);

    // Made without a parent; insertTab further down hands the page to the tab widget, which then
    // owns it with its contents.
    TabSheet_SubtrackCommandParameters = new QWidget;
    TabSheet_SubtrackCommandParameters->setObjectName(QStringLiteral("TabSheet_SubtrackCommandParameters"));
    auto* page = new QVBoxLayout(TabSheet_SubtrackCommandParameters);
    page->setContentsMargins(2, 2, 2, 2);
    page->setSpacing(2);

    Panel_Ebene3 = new QWidget(TabSheet_SubtrackCommandParameters);
    Panel_Ebene3->setObjectName(QStringLiteral("Panel_Ebene3"));
    auto* top = new QHBoxLayout(Panel_Ebene3);
    top->setContentsMargins(0, 0, 0, 0);

    GroupBox_InterpolationType = fadeValuesGroupBox(QStringLiteral("GroupBox_InterpolationType"),
                                                    QStringLiteral("Interpolation type"), Panel_Ebene3);
    ComboBox_Interpolation_Type = new QComboBox(GroupBox_InterpolationType);
    ComboBox_Interpolation_Type->setObjectName(QStringLiteral("ComboBox_Interpolation_Type"));
    GroupBox_InterpolationType->layout()->addWidget(ComboBox_Interpolation_Type);
    CheckBox_Selected_Interpolation =
        AddSelectedCheckBox(GroupBox_InterpolationType, QStringLiteral("CheckBox_Selected_Interpolation"));
    top->addWidget(GroupBox_InterpolationType);

    GroupBox_Channel = fadeValuesGroupBox(QStringLiteral("GroupBox_Channel"), QStringLiteral("Channel"), Panel_Ebene3);
    SpinEdit_ChannelNr = new QSpinBox(GroupBox_Channel);
    SpinEdit_ChannelNr->setObjectName(QStringLiteral("SpinEdit_ChannelNr"));
    // QSpinBox holds its value within this range, for typed numbers as well as for those set by
    // the fill.
    SpinEdit_ChannelNr->setRange(0, 100);
    GroupBox_Channel->layout()->addWidget(SpinEdit_ChannelNr);
    CheckBox_Selected_ControlState_Channel =
        AddSelectedCheckBox(GroupBox_Channel, QStringLiteral("CheckBox_Selected_ControlState_Channel"));
    top->addWidget(GroupBox_Channel);

    GroupBox1 = fadeValuesGroupBox(QStringLiteral("GroupBox1"), QStringLiteral("Interpolation factor"), Panel_Ebene3);
    Button_DefaultValue_Interpolation = new QPushButton(QStringLiteral("D"), GroupBox1);
    Button_DefaultValue_Interpolation->setObjectName(QStringLiteral("Button_DefaultValue_Interpolation"));
    Button_DefaultValue_Interpolation->setToolTip(QStringLiteral("Reset to default-value"));
    Button_DefaultValue_Interpolation->setFixedWidth(24);
    MouseUpDownEdit_InterpolationFactor = new TMouseUpDownEdit(GroupBox1);
    MouseUpDownEdit_InterpolationFactor->setObjectName(QStringLiteral("MouseUpDownEdit_InterpolationFactor"));
    GroupBox1->layout()->addWidget(Button_DefaultValue_Interpolation);
    GroupBox1->layout()->addWidget(MouseUpDownEdit_InterpolationFactor);
    CheckBox_Selected_Interpolationfactor =
        AddSelectedCheckBox(GroupBox1, QStringLiteral("CheckBox_Selected_Interpolationfactor"));
    top->addWidget(GroupBox1);

    GroupBox_Curve = fadeValuesGroupBox(QStringLiteral("GroupBox_Curve"), QStringLiteral("Curve"), Panel_Ebene3);
    Edit_Curve = new QLineEdit(GroupBox_Curve);
    Edit_Curve->setObjectName(QStringLiteral("Edit_Curve"));
    Edit_Curve->setToolTip(
        QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here..."));
    ShowFileInExplorerOnDoubleClick(Edit_Curve);
    Button_BrowseCurve = new QPushButton(QStringLiteral("browse"), GroupBox_Curve);
    Button_BrowseCurve->setObjectName(QStringLiteral("Button_BrowseCurve"));
    GroupBox_Curve->layout()->addWidget(Edit_Curve);
    GroupBox_Curve->layout()->addWidget(Button_BrowseCurve);
    CheckBox_Selected_CurveName = AddSelectedCheckBox(GroupBox_Curve, QStringLiteral("CheckBox_Selected_CurveName"));
    GroupBox_Curve->hide();
    top->addWidget(GroupBox_Curve);
    top->addStretch(1);
    page->addWidget(Panel_Ebene3);

    Panel_SimulationControls = new QWidget(TabSheet_SubtrackCommandParameters);
    Panel_SimulationControls->setObjectName(QStringLiteral("Panel_SimulationControls"));
    auto* simulation = new QHBoxLayout(Panel_SimulationControls);
    simulation->setContentsMargins(0, 0, 0, 0);
    SpeedButton_ValueSimulation_StartPos = new QPushButton(Panel_SimulationControls);
    SpeedButton_ValueSimulation_StartPos->setObjectName(QStringLiteral("SpeedButton_ValueSimulation_StartPos"));
    SpeedButton_ValueSimulation_StartPos->setFlat(true);
    ScrollZoomBar_Simulation_Scale_X = new TScrollZoomBar(Panel_SimulationControls);
    ScrollZoomBar_Simulation_Scale_X->setObjectName(QStringLiteral("ScrollZoomBar_Simulation_Scale_X"));
    ScrollZoomBar_Simulation_Scale_X->setMinimumHeight(18);
    // The form handles the bar's double click in eventFilter, which gets it through this
    // registration.
    ScrollZoomBar_Simulation_Scale_X->installEventFilter(this);
    SpeedButton_ValueSimulation_EndPos = new QPushButton(Panel_SimulationControls);
    SpeedButton_ValueSimulation_EndPos->setObjectName(QStringLiteral("SpeedButton_ValueSimulation_EndPos"));
    SpeedButton_ValueSimulation_EndPos->setFlat(true);
    simulation->addWidget(SpeedButton_ValueSimulation_StartPos);
    simulation->addWidget(ScrollZoomBar_Simulation_Scale_X, 1);
    simulation->addWidget(SpeedButton_ValueSimulation_EndPos);
    page->addWidget(Panel_SimulationControls);

    auto* valuesRow = new QHBoxLayout;
    QMXPanel_Color = new QFrame(TabSheet_SubtrackCommandParameters);
    QMXPanel_Color->setObjectName(QStringLiteral("QMXPanel_Color"));
    QMXPanel_Color->setToolTip(QStringLiteral("Color (Click to edit per color-dialog)..."));
    QMXPanel_Color->setFrameShape(QFrame::Box);
    QMXPanel_Color->setAutoFillBackground(true);
    QMXPanel_Color->setFixedWidth(24);
    // A QFrame has no clicked signal, so the click is taken from the mouse release in eventFilter.
    QMXPanel_Color->installEventFilter(this);
    QMXPanel_Color->hide();
    QMX_TransparentPanel_Content_Values = new QWidget(TabSheet_SubtrackCommandParameters);
    QMX_TransparentPanel_Content_Values->setObjectName(QStringLiteral("QMX_TransparentPanel_Content_Values"));
    auto* frames = new QVBoxLayout(QMX_TransparentPanel_Content_Values);
    frames->setContentsMargins(0, 0, 0, 0);
    frames->setSpacing(0);
    valuesRow->addWidget(QMXPanel_Color);
    valuesRow->addWidget(QMX_TransparentPanel_Content_Values, 1);
    page->addLayout(valuesRow, 1);

    // Put before the base's pages and made current, so the dialog starts on the parameters. Pages
    // of the base thereby move up by one index, which is why UpdateFormFromCommand looks this page
    // up with indexOf.
    PageControl_Editor->insertTab(0, TabSheet_SubtrackCommandParameters, QStringLiteral("Parameters"));
    PageControl_Editor->setCurrentIndex(0);

    connect(Button_DefaultValue_Interpolation, &QPushButton::clicked, this,
            [this] { Button_ValueDefaultClick(Button_DefaultValue_Interpolation); });
    MouseUpDownEdit_InterpolationFactor->OnChange = [this](QObject*) { MouseUpDownEdit_InterpolationFactorChange(); };
    // QLineEdit sends editingFinished on Enter and on loss of focus, so a half typed path is not
    // tested against the disk with each key.
    connect(Edit_Curve, &QLineEdit::editingFinished, this, [this] { Edit_CurveExit(); });
    connect(Button_BrowseCurve, &QPushButton::clicked, this, [this] { Button_BrowseCurveClick(); });
    connect(SpeedButton_ValueSimulation_StartPos, &QPushButton::clicked, this,
            [this] { SpeedButton_ValueSimulation_StartPosClick(); });
    connect(SpeedButton_ValueSimulation_EndPos, &QPushButton::clicked, this,
            [this] { SpeedButton_ValueSimulation_EndPosClick(); });
    // The bar's arguments are ignored: UpdateSimulationDisplays reads the current range from the
    // bar itself, so one handler serves the four notifications.
    const auto changed = [this](QObject*, int64_t, int64_t) { UpdateSimulationDisplays(); };
    ScrollZoomBar_Simulation_Scale_X->OnMinChanged = changed;
    ScrollZoomBar_Simulation_Scale_X->OnMaxChanged = changed;
    ScrollZoomBar_Simulation_Scale_X->OnPositionChanged = changed;
    ScrollZoomBar_Simulation_Scale_X->OnBereichChanged = changed;
    // Scrolling past an end extends the range up to the project's length
    // and never below 0.
    ScrollZoomBar_Simulation_Scale_X->OnPositionReachesMAX = [this](QObject*, int64_t, int64_t& ToValue) {
        if (DisableUpdateToProject()) return false;
        // With a project of 600,000,000 positions (60 s), a request for 650,000,000 is cut to
        // 600,000,000. While the transfer is disabled the handler answers false and leaves ToValue
        // alone.
        ToValue = std::min(ToValue, ProjectLengthOfCommand());
        return true;
    };
    ScrollZoomBar_Simulation_Scale_X->OnPositionReachesMIN = [this](QObject*, int64_t, int64_t& ToValue) {
        if (DisableUpdateToProject()) return false;
        ToValue = std::max<int64_t>(0, ToValue);
        return true;
    };
}

// Null when the form has no command and also when the command is of another kind, so callers need
// a single test.
TCustomSubTrackFadeValuesCommand* TForm_CustomSubtrackFadeValuesCommandEditor::ValuesCommand() const {
    return dynamic_cast<TCustomSubTrackFadeValuesCommand*>(Command());
}

// Null for an index outside the list and for a slot whose row has not been made, so callers must
// test the result.
TFrame_CustomSubtrackValueEdit* TForm_CustomSubtrackFadeValuesCommandEditor::ValueFrame(int I) const {
    return I >= 0 && I < int(Frame_Value.size()) ? Frame_Value[size_t(I)] : nullptr;
}

// A fifth of the command's length, but at least a tenth of a second: 20,000,000 positions (2 s)
// give 4,000,000, while 3,000,000 would give 600,000 and are raised to 1,000,000.
int64_t TForm_CustomSubtrackFadeValuesCommandEditor::SimulationMargin() const {
    const TCustomCommand* command = Command();
    return std::max<int64_t>(command ? command->PossibleDauer() / 5 : 0, cFadeValuesMinimumMargin);
}

// Sets the range exactly around the command the first time and later just widens it. A command
// from 50,000,000 to 70,000,000 with length 20,000,000 has the margin 4,000,000 and gives Min
// 46,000,000, Max 74,000,000 and a visible width of 28,000,000. If it moves to 90,000,000, Max
// becomes 114,000,000, Min stays, and the width grows to 68,000,000.
void TForm_CustomSubtrackFadeValuesCommandEditor::FitSimulationRange() {
    const TCustomCommand* command = Command();
    if (!command) return;
    // The drawn range grows to include the command; it never shrinks by
    // itself.
    TScrollZoomBar* bar = ScrollZoomBar_Simulation_Scale_X;
    bar->SampleRate = int(cFadeValuesPositionsPerSecond);
    const int64_t margin = SimulationMargin();
    const int64_t duration = command->PossibleDauer();
    const int64_t first = command->MinPosition() - margin;
    const bool untouched = !SimulationBarTouched;
    if (bar->Max() < command->MaxPosition() + margin || untouched) bar->SetMax(command->MaxPosition() + margin);
    if (bar->Min() > first || untouched) bar->SetMin(first);
    if (bar->Position() > first || untouched) {
        // Moves the left edge of the visible part while its right edge stays. With 46,000,000 to
        // 74,000,000 visible and the command now needing 16,000,000, the width becomes 58,000,000.
        // The lower limit of 1 keeps the width positive.
        const int64_t end = bar->Position() + bar->Bereich();
        bar->SetPositionBereich(first, std::max<int64_t>(1, end - first));
    }
    if (bar->Position() + bar->Bereich() < first + duration + 2 * margin || untouched)
        bar->SetBereich(std::max<int64_t>(1, first + duration + 2 * margin - bar->Position()));
    // From now on a range that the user has scrolled or zoomed is kept and merely extended where
    // the command does not fit.
    SimulationBarTouched = true;
    UpdateSimulationDisplays();
}

// Climbs from the command over its list manager to the project and gives 0 when a link is missing.
// Callers combine it with the command's own end, so 0 then acts as "no longer than the command".
int64_t TForm_CustomSubtrackFadeValuesCommandEditor::ProjectLengthOfCommand() const {
    const TCustomCommand* command = Command();
    auto* manager = command ? dynamic_cast<TCommandListmanager*>(command->ParentCommandListManager()) : nullptr;
    auto* project = manager ? dynamic_cast<TMehrSpurProjekt*>(manager->ParentMehrSpurProjekt()) : nullptr;
    return project ? project->ProjektLength() : 0;
}

// Writes the fields into the controls. The count is held for the whole refresh, the base's part
// included. Without it each SetText would come back through the change handler, and the text
// rounded to seven decimals would replace the exact value in the field and so reach the command.
void TForm_CustomSubtrackFadeValuesCommandEditor::Alles_Anzeigen(QObject* Sender) {
    if (IsFadeValuesEditorFormUpdating()) return;
    TFadeValuesEditorFormUpdating updating;
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen(Sender);
    TCustomSubTrackFadeValuesCommand* command = ValuesCommand();
    if (command) {
        // The command may use more values than the arrays were last filled for, so both limits are
        // needed.
        const int count = std::min(command->Used_Num_Values(), int(Value.size()));
        for (int i = 0; i < count; ++i) {
            TFrame_CustomSubtrackValueEdit* frame = ValueFrame(i);
            if (!frame) continue;
            frame->MouseUpDownEdit_Value->SetText(fadeValuesNumberText(Value[size_t(i)]));
            frame->MouseUpDownEdit_ValueTangentPrev->SetText(fadeValuesNumberText(TangentPrev[size_t(i)]));
            frame->MouseUpDownEdit_ValueTangentNext->SetText(fadeValuesNumberText(TangentNext[size_t(i)]));
            if (frame->PaintBox_Simulation) frame->PaintBox_Simulation->update();
        }
        MouseUpDownEdit_InterpolationFactor->SetText(fadeValuesNumberText(command->Interpolationfactor()));
    }
    // While the user is typing a path, the idle refresh must not replace the text.
    if (!Edit_Curve->hasFocus()) Edit_Curve->setText(CurveName);
    UpdateSimulationDisplays();
    // Comes after the rows because it reads the colour from the texts of their edits.
    UpdateColorPanel();
}

// Takes a typed or dragged number into the matching field. The command itself is changed later by
// the transfer pass.
void TForm_CustomSubtrackFadeValuesCommandEditor::MouseUpDownEdit_ValueChange(QObject* Sender) {
    if (IsFadeValuesEditorFormUpdating() || DisableUpdateToProject()) return;
    auto* edit = qobject_cast<TMouseUpDownEdit*>(Sender);
    TCustomSubTrackFadeValuesCommand* command = ValuesCommand();
    if (!edit || !command) return;
    // The index ends the name of the frame around the edit.
    QWidget* parent = edit->parentWidget();
    while (parent && !qobject_cast<TFrame_CustomSubtrackValueEdit*>(parent)) parent = parent->parentWidget();
    // The edit may sit several widgets deep in its row, so the search climbs to the frame. Its
    // name gives the index: "Frame_CustomSubtrackValueEdit2" leads to value 2, and a name without
    // a number fails the conversion and is ignored.
    if (!parent || !parent->objectName().startsWith(cFadeValuesFrameName)) return;
    bool ok = false;
    const int i = parent->objectName().mid(cFadeValuesFrameName.size()).toInt(&ok);
    if (!ok || i < 0 || i >= command->Used_Num_Values() || i >= int(Value.size())) return;
    const size_t k = size_t(i);
    const QString name = edit->objectName();
    if (name.compare(QLatin1String("MouseUpDownEdit_ValueTangentPrev"), Qt::CaseInsensitive) == 0) {
        // Unreadable text, such as a lone "-" during typing, leaves the tangent as it was.
        // Tangents are not held to the value's minimum and maximum.
        fadeValuesReadNumber(edit->text(), TangentPrev[k]);
    } else if (name.compare(QLatin1String("MouseUpDownEdit_ValueTangentNext"), Qt::CaseInsensitive) == 0) {
        fadeValuesReadNumber(edit->text(), TangentNext[k]);
    } else if (name.compare(QLatin1String("MouseUpDownEdit_Value"), Qt::CaseInsensitive) == 0) {
        float read = Value[k];
        if (!fadeValuesReadNumber(edit->text(), read)) return;
        // std::clamp requires its lower bound not to exceed the upper, so the two limits are
        // sorted first.
        const float clamped = std::clamp(read, std::min(MinValue[k], MaxValue[k]), std::max(MinValue[k], MaxValue[k]));
        Value[k] = clamped;
        if (clamped != read) {
            // With a maximum of 1, a typed 3 is stored as 1 and the edit is set to "1". The count
            // keeps this SetText from running the handler again. Text already within the limits is
            // not rewritten, so that typing is not disturbed.
            TFadeValuesEditorFormUpdating updating;
            edit->SetText(fadeValuesNumberText(clamped));
        }
        UpdateColorPanel();
    }
}

void TForm_CustomSubtrackFadeValuesCommandEditor::MouseUpDownEdit_InterpolationFactorChange() {
    if (IsFadeValuesEditorFormUpdating()) return;
    float read = 1.0f;
    // Unlike the value edits, which keep their last number, unreadable text here gives the factor
    // 1.
    if (!fadeValuesReadNumber(MouseUpDownEdit_InterpolationFactor->text(), read)) read = 1.0f;
    InterpolationFactor = read;
}

void TForm_CustomSubtrackFadeValuesCommandEditor::Button_ValueDefaultClick(QObject* Sender) {
    if (IsFadeValuesEditorFormUpdating() || DisableUpdateToProject()) return;
    if (Sender == Button_DefaultValue_Interpolation) {
        InterpolationFactor = 1.0f;
        TFadeValuesEditorFormUpdating updating;
        MouseUpDownEdit_InterpolationFactor->SetText(fadeValuesNumberText(InterpolationFactor));
    }
    Alles_Anzeigen(this);
}

// Reads the texts of the first three edits and not the fields, so it has to run after those are
// set. Unreadable text or a missing row counts as 0.
void TForm_CustomSubtrackFadeValuesCommandEditor::UpdateColorPanel() {
    if (NumValues_Used <= 2) return;
    int rgb[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        TFrame_CustomSubtrackValueEdit* frame = ValueFrame(i);
        float v = 0.0f;
        if (!frame || !fadeValuesReadNumber(frame->MouseUpDownEdit_Value->text(), v)) v = 0.0f;
        // Scales 0 to 1 onto 0 to 255: 0.5 gives 127.5 and rounds to 128, while 1.5 gives 383 and
        // is held at 255.
        rgb[i] = std::clamp(int(std::lround(double(v) * 255.0)), 0, 255);
    }
    QPalette palette = QMXPanel_Color->palette();
    palette.setColor(QPalette::Window, QColor(rgb[0], rgb[1], rgb[2]));
    QMXPanel_Color->setPalette(palette);
}

void TForm_CustomSubtrackFadeValuesCommandEditor::Panel_ColorClick() {
    if (IsFadeValuesEditorFormUpdating() || NumValues_Used <= 2) return;
    QColorDialog* dialog = InTreeEditorColorDialog();
    if (!dialog) return;
    // The form may still be connected from an earlier opening; without these two calls one colour
    // change would be handled twice.
    disconnect(FColorDialogConnection);
    disconnect(FColorDialogFinished);
    UpdateColorPanel();
    // Set before the connection below is made. Otherwise this first change would write the colour
    // back into the edits, rounded to steps of 1/255, although nothing was chosen.
    dialog->setCurrentColor(QMXPanel_Color->palette().color(QPalette::Window));
    // The chosen colour goes into the three value edits as it changes; their
    // change handler takes the values.
    QPointer<TForm_CustomSubtrackFadeValuesCommandEditor> guarded(this);
    FColorDialogConnection = connect(dialog, &QColorDialog::currentColorChanged, this, [guarded](const QColor& c) {
        if (!guarded) return;
        const int channels[3] = {c.red(), c.green(), c.blue()};
        for (int i = 0; i < 3; ++i)
            if (TFrame_CustomSubtrackValueEdit* frame = guarded->ValueFrame(i))
                frame->MouseUpDownEdit_Value->SetText(fadeValuesNumberText(channels[i] / 255.0));
    });
    // Ends the link with the dialog, so that a later colour change in it does not reach this
    // form's values.
    FColorDialogFinished = connect(dialog, &QDialog::finished, this, [this] {
        disconnect(FColorDialogConnection);
        disconnect(FColorDialogFinished);
    });
    // open() returns at once, so the colour arrives through the connections and not as a result.
    dialog->open();
}

void TForm_CustomSubtrackFadeValuesCommandEditor::QMX_TransparentPanel_Content_ValuesResize() {
    // Setting the minimum height can cause a new layout; the flag stops a call that comes back
    // here from it.
    if (FValuesLayoutRunning) return;
    FValuesLayoutRunning = true;
    const TFrame_CustomSubtrackValueEdit* first = ValueFrame(0);
    // Until the first row exists a height of 70 pixels is assumed. Four such rows ask for 280, and
    // with no values the minimum returns to 0.
    const int frameHeight = first ? first->minimumSizeHint().height() : 70;
    QMX_TransparentPanel_Content_Values->setMinimumHeight(NumValues_Used > 0 ? NumValues_Used * frameHeight : 0);
    Check_ContentSize();
    FValuesLayoutRunning = false;
}

void TForm_CustomSubtrackFadeValuesCommandEditor::UpdateSimulationDisplays() {
    // The texts show the ends of the whole range, not of the visible part. update() just schedules
    // a repaint, so frequent calls while the bar is dragged stay cheap.
    SpeedButton_ValueSimulation_StartPos->setText(
        Services_PositionToTimeStr(ScrollZoomBar_Simulation_Scale_X->Min(), false));
    SpeedButton_ValueSimulation_EndPos->setText(
        Services_PositionToTimeStr(ScrollZoomBar_Simulation_Scale_X->Max(), false));
    for (TFrame_CustomSubtrackValueEdit* frame : Frame_Value)
        if (frame && frame->PaintBox_Simulation) frame->PaintBox_Simulation->update();
}

// Switches between a close view of the command with its margins and the range from 0 to the
// project's end. The close view is chosen when the range reaches beyond the command on both sides.
void TForm_CustomSubtrackFadeValuesCommandEditor::ScrollZoomBar_Simulation_Scale_XDblClick(QObject*) {
    const TCustomCommand* command = Command();
    if (!command) return;
    TScrollZoomBar* bar = ScrollZoomBar_Simulation_Scale_X;
    const int64_t margin = SimulationMargin();
    const int64_t first = command->MinPosition() - margin;
    const int64_t last = command->MaxPosition() + margin;
    if (bar->Max() > last && bar->Min() < first) {
        // Wider than the command: zoom to it.
        bar->SetBereich(1);
        bar->SetMax(last);
        bar->SetMin(first);
        bar->SetPositionBereich(first, std::max<int64_t>(1, command->PossibleDauer() + 2 * margin));
    } else {
        // The larger of the two ends, so a command that reaches past the project, or one without a
        // project, still fits into the range.
        const int64_t length = std::max<int64_t>(ProjectLengthOfCommand(), last);
        bar->SetBereich(1);
        bar->SetMax(length);
        bar->SetMin(0);
        bar->SetPositionBereich(0, std::max<int64_t>(1, bar->Max() - bar->Min()));
    }
    UpdateSimulationDisplays();
}

void TForm_CustomSubtrackFadeValuesCommandEditor::SpeedButton_ValueSimulation_StartPosClick() {
    const TCustomCommand* command = Command();
    if (!command) return;
    const int64_t earlier = command->MinPosition() - cFadeValuesPositionsPerSecond;
    // Alternates between two starts. For a command at 50,000,000 the near one is 40,000,000, a
    // second earlier: from 0 the click goes to 40,000,000, and as that is no longer below it, the
    // next click goes back to 0.
    ScrollZoomBar_Simulation_Scale_X->SetMin(ScrollZoomBar_Simulation_Scale_X->Min() < earlier ? earlier : 0);
    UpdateSimulationDisplays();
}

void TForm_CustomSubtrackFadeValuesCommandEditor::SpeedButton_ValueSimulation_EndPosClick() {
    const TCustomCommand* command = Command();
    if (!command) return;
    const int64_t later = command->MaxPosition() + cFadeValuesPositionsPerSecond;
    const int64_t length = ProjectLengthOfCommand();
    // Up to the project's length the range is opened to the project's end, or to a second after
    // the command if that is later. A range already beyond the project is set to a second after
    // the command.
    ScrollZoomBar_Simulation_Scale_X->SetMax(length >= ScrollZoomBar_Simulation_Scale_X->Max() ? std::max(length, later)
                                                                                               : later);
    UpdateSimulationDisplays();
}

void TForm_CustomSubtrackFadeValuesCommandEditor::Edit_CurveExit() {
    const QString text = Edit_Curve->text();
    // Empty text is accepted and clears the curve name. A path that is not an existing file is
    // dropped, and the edit goes back to the last accepted name.
    if (text.isEmpty() || QFileInfo(text).isFile()) {
        CurveName = text;
        Alles_Anzeigen(this);
    } else {
        Edit_Curve->setText(CurveName);
    }
}

void TForm_CustomSubtrackFadeValuesCommandEditor::Button_BrowseCurveClick() {
    const QString name = QFileDialog::getOpenFileName(this, QString(), CurveName);
    // Cancelling gives an empty name and here keeps the curve, in contrast to an emptied edit.
    if (name.isEmpty() || !QFileInfo(name).isFile()) return;
    CurveName = name;
    Alles_Anzeigen(this);
}

// Handles the clicks of widgets registered with installEventFilter. Returning true stops the event
// there, as for the time bar and the colour field; a double click on a value edit goes on to the
// base and the edit itself.
bool TForm_CustomSubtrackFadeValuesCommandEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick) {
        if (Watched == ScrollZoomBar_Simulation_Scale_X) {
            ScrollZoomBar_Simulation_Scale_XDblClick(Watched);
            return true;
        }
        // A double click on a value edit only refreshes the display.
        if (qobject_cast<TMouseUpDownEdit*>(Watched)) Alles_Anzeigen(this);
    }
    if (Event->type() == QEvent::MouseButtonRelease && Watched == QMXPanel_Color) {
        Panel_ColorClick();
        return true;
    }
    return TForm_CustomSubTrackCommandEditor::eventFilter(Watched, Event);
}

#include "moc_CustomSubTrackFadeValuesCommandEditor_DLG.cpp"
