/*
 * Edits the list of capture rules of a set-capture command, with one frame of controls for each
 * rule. UpdateFormFromCommand points the form at the command's live list and fills the frames.
 * Edits then stay in the controls, flags and tags until UpdateCommandFromForm carries them out in
 * a fixed order: add, head values, deletions, changed rules. Only the reset and zero buttons act
 * on the list at once. Frames hold bare pointers to rules, so adding or deleting a rule has to be
 * followed by RebuildElementFrames.
 */
#include "editors/visual/MirevoSetCaptureCommandsEditor_DLG.h"
#include "editors/CommandEditorOf_Impl.h"

#include "control/QMX_CaptureInputCommands.h"
#include "control/QMX_InteractivityManagementClasses.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/QMX_RemoteCommandSelector.h"
#include "editors/visual/EditorNumberText.h"
#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Mirevo_CaptureCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// A count and not a flag, so that nested fills work. It is shared by all forms of this kind in the
// process.
std::atomic<int> SetCaptureCommandsFormUpdateNesting{0};

// Raises the count for the length of a scope, early returns and exceptions included. Copying is
// ruled out because a copy would lower the count a second time without having raised it.
class TSetCaptureCommandsFormUpdating {
public:
    TSetCaptureCommandsFormUpdating() { SetCaptureCommandsFormUpdateNesting.fetch_add(1); }
    ~TSetCaptureCommandsFormUpdating() { SetCaptureCommandsFormUpdateNesting.fetch_sub(1); }
    TSetCaptureCommandsFormUpdating(const TSetCaptureCommandsFormUpdating&) = delete;
    TSetCaptureCommandsFormUpdating& operator=(const TSetCaptureCommandsFormUpdating&) = delete;
};

QString captureFloatText(float Value) { return FloatToStrTrim(Value, true, 5, false); }

// An int text with the current value as default.
void captureReadInt(const QLineEdit* Edit, int32_t& Value) {
    // " 12 " gives 12, while "12a", an empty text or a number beyond the int range leaves Value as
    // it was.
    bool ok = false;
    const int read = Edit->text().trimmed().toInt(&ok);
    if (ok) Value = read;
}

// A float text ("." as decimal separator); the current value when it is no number.
void captureReadFloat(const QLineEdit* Edit, float& Value) {
    bool ok = false;
    const double read = Edit->text().trimmed().toDouble(&ok);
    if (ok && std::isfinite(read)) Value = float(read);
}

void captureReadMS(const QLineEdit* Edit, int32_t& Value) {
    // The clamp is done in 64 bits before narrowing, so a time that is too long ends at 2147483647
    // ms, about 24.8 days, and does not wrap to a negative one.
    Value = int32_t(std::clamp<int64_t>(EditorTextToMS(Edit->text(), 0), INT32_MIN, INT32_MAX));
}

// Every field of a rule with the control that shows it, in the frame's
// order: showing a rule and reading it back walk the same list.
template <class TVisitor>
void visitCaptureElementFields(TFrame_MirevoSetCaptureCommands_ElementEditor& F, TQMX_CaptureInputCommand& E,
                               TVisitor&& V) {
    // The visitor decides the direction, and the method chosen here decides the text format: Int
    // and Time both store an int32_t but are parsed differently. A new field of a rule needs one
    // line here and its control in the frame's constructor, since each control named here is used
    // without a null test.
    V.Int(F.MouseUpDownEdit_ID, E.Input_ID);
    V.Point(F.MouseUpDownEdit_Position_X, F.MouseUpDownEdit_Position_Y, E.Input_StartPosition_Min);
    // The two values are stored as the maximum start position just as typed; despite the control
    // names, no radius is converted.
    V.Point(F.MouseUpDownEdit_Position_Radius_X, F.MouseUpDownEdit_Position_Radius_Y, E.Input_StartPosition_Max);
    V.Point(F.MouseUpDownEdit_MinSize_X, F.MouseUpDownEdit_MinSize_Y, E.Input_MinSize);
    V.Point(F.MouseUpDownEdit_MaxSize_X, F.MouseUpDownEdit_MaxSize_Y, E.Input_MaxSize);
    V.Float(F.MouseUpDownEdit_MinPixels, E.Input_MinPixels);
    V.Float(F.MouseUpDownEdit_MaxPixels, E.Input_MaxPixels);
    V.Time(F.MouseUpDownEdit_Lifetime, E.Input_LifetimeMS);
    V.Point(F.MouseUpDownEdit_Input_AreaMin_x, F.MouseUpDownEdit_Input_AreaMin_y, E.Input_AreaMin);
    V.Point(F.MouseUpDownEdit_Input_AreaMax_x, F.MouseUpDownEdit_Input_AreaMax_y, E.Input_AreaMax);
    V.Box(F.CheckBox_Reassignable, E.Input_ReAssignableBeforeDeath);
    V.Box(F.CheckBox_IgnoreInputAge, E.MotionCommandIgnore_InputLifetime);
    // A negative address is possible at this point; Element_DoUpdate raises it to 0 after the
    // visit.
    V.Int(F.MouseUpDownEdit_Command_Address, E.CommandAddress);
    V.Int(F.MouseUpDownEdit_Command_InputVarToAdd, E.CommandInputVarNr);
    V.Int(F.MouseUpDownEdit_Command_InputVarMax, E.CommandInputVarMax);
    V.Choice(F.ComboBox_Command_InputVarOp, E.CommandInputVarOperation);
    V.Int(F.MouseUpDownEdit_Command_ResultVar, E.CommandResultVarNr);
    V.Int(F.MouseUpDownEdit_Command_ResultVarToAdd, E.CommandResultVarNrToAdd);
    V.Box(F.CheckBox_Trigger, E.Trigger);
    V.Time(F.MouseUpDownEdit_Trigger_Offset, E.TriggerCommandOffsetMS);
    V.Time(F.MouseUpDownEdit_Trigger_ReTriggerDelay, E.TriggerCommandReTriggerDelayMS);
    V.Box(F.CheckBox_StopTrigger, E.StopTrigger);
    V.Time(F.MouseUpDownEdit_StopTrigger_Delay, E.StopTriggerDelayMS);
    V.Time(F.MouseUpDownEdit_StopTrigger_FadeOut, E.StopTriggerFadeOutMS);
    V.Text(F.Edit_Trigger_ExecuteCommands, E.ExecuteString);
    V.Text(F.Edit_Trigger_ExecuteCommandsAtLifeEnd, E.ExecuteAtLifeEndString);
    V.Choice(F.ComboBox_MotionInputCommandType, E.MotionInputCommandType);
    V.Choice(F.ComboBox_InteractivityValueCalcType, E.MotionCommandInteractivityCalcType);
    V.Choice(F.ComboBox_MotionOutputCommandType, E.MotionOutputCommandType);
    V.Int(F.MouseUpDownEdit_MotionCommandOffsetMS, E.MotionCommandOffsetMS);
    V.Float(F.MouseUpDownEdit_MotionOffsetX, E.MotionOffsetX);
    V.Float(F.MouseUpDownEdit_MotionOffsetY, E.MotionOffsetY);
    V.Float(F.MouseUpDownEdit_MotionFactorX, E.MotionFactorX);
    V.Float(F.MouseUpDownEdit_MotionFactorY, E.MotionFactorY);
    V.Float(F.MouseUpDownEdit_MotionFactorOffsetX, E.MotionFactorOffsetX);
    V.Float(F.MouseUpDownEdit_MotionFactorOffsetY, E.MotionFactorOffsetY);
}

// A rule into the controls (times as numbers of ms).
struct TCaptureElementShow {
    // The frame listens to editingFinished, which setText does not emit. Filling a field therefore
    // does not mark the rule as changed.
    void Int(QLineEdit* Edit, int32_t Value) const { Edit->setText(QString::number(Value)); }
    void Time(QLineEdit* Edit, int32_t Value) const { Edit->setText(QString::number(Value)); }
    void Float(QLineEdit* Edit, float Value) const { Edit->setText(captureFloatText(Value)); }
    void Point(QLineEdit* X, QLineEdit* Y, const TCaptureInputCoord2D& Value) const {
        Float(X, Value.x);
        Float(Y, Value.y);
    }
    // setChecked emits toggled but not clicked, and the frame listens to clicked, so this does not
    // count as an edit either.
    void Box(QCheckBox* Box, bool Value) const { Box->setChecked(Value); }
    void Text(QLineEdit* Edit, const QString& Value) const { Edit->setText(Value); }
    template <class TEnum>
    void Choice(QComboBox* Box, TEnum Value) const {
        const QSignalBlocker block(Box);
        // The enum value is used as the row number, so the items have to be in enum order starting
        // at 0.
        Box->setCurrentIndex(int(Value));
    }
};

// The controls into a rule: a number that does not read keeps the value.
struct TCaptureElementRead {
    void Int(const QLineEdit* Edit, int32_t& Value) const { captureReadInt(Edit, Value); }
    void Time(const QLineEdit* Edit, int32_t& Value) const { captureReadMS(Edit, Value); }
    void Float(const QLineEdit* Edit, float& Value) const { captureReadFloat(Edit, Value); }
    // The coordinates are read independently: with an unreadable X and a good Y, only Y changes.
    void Point(const QLineEdit* X, const QLineEdit* Y, TCaptureInputCoord2D& Value) const {
        Float(X, Value.x);
        Float(Y, Value.y);
    }
    void Box(const QCheckBox* Box, bool& Value) const { Value = Box->isChecked(); }
    void Text(const QLineEdit* Edit, QString& Value) const { Value = Edit->text(); }
    template <class TEnum>
    void Choice(const QComboBox* Box, TEnum& Value) const {
        // A combo box without a current item reports -1; max turns that into 0, the first enum
        // value, so a negative value is never stored.
        Value = TEnum(std::max(Box->currentIndex(), 0));
    }
};

}  // namespace

// True while any form of this kind is being filled, which need not be the form that asks.
bool IsSetCaptureCommandsFormUpdating() { return SetCaptureCommandsFormUpdateNesting.load() > 0; }

// ---------------------------------------------------------------------------
// Element frame
// ---------------------------------------------------------------------------

TFrame_MirevoSetCaptureCommands_ElementEditor::TFrame_MirevoSetCaptureCommands_ElementEditor(QWidget* Parent)
    : QWidget(Parent) {
    setObjectName(QStringLiteral("Frame_MirevoSetCaptureCommands_ElementEditor"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GroupBox_ElementContent = new QGroupBox(this);
    GroupBox_ElementContent->setObjectName(QStringLiteral("GroupBox_ElementContent"));
    outer->addWidget(GroupBox_ElementContent);
    auto* grid = new QGridLayout(GroupBox_ElementContent);
    grid->setContentsMargins(4, 14, 4, 4);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(2);
    // A writing position in the grid, captured by reference. The helpers below advance it as they
    // place controls, so the order of the calls is the layout.
    int row = 0;
    int col = 0;
    // Takes the member pointer by reference and stores the new control in it. Each call uses two
    // columns, one for the label and one for the field.
    auto edit = [&](TMouseUpDownEdit*& Edit, const char* Name, const char* Label, const char* Hint = nullptr) {
        Edit = new TMouseUpDownEdit(GroupBox_ElementContent);
        Edit->setObjectName(QString::fromLatin1(Name));
        Edit->setFixedWidth(72);
        if (Hint) Edit->setToolTip(QString::fromLatin1(Hint));
        grid->addWidget(new QLabel(QString::fromLatin1(Label), GroupBox_ElementContent), row, col++);
        grid->addWidget(Edit, row, col++);
        // editingFinished comes with Enter or the loss of focus, so the flag says that the rule
        // may have changed; the actual values are read later.
        connect(Edit, &QLineEdit::editingFinished, this, [this] { Element_SetNeedsUpdate(); });
    };
    auto check = [&](QCheckBox*& Box, const char* Name, const char* Caption, const char* Hint = nullptr) {
        Box = new QCheckBox(QString::fromLatin1(Caption), GroupBox_ElementContent);
        Box->setObjectName(QString::fromLatin1(Name));
        if (Hint) Box->setToolTip(QString::fromLatin1(Hint));
        // The box covers two columns, so col has to move by two: placed in column 1 it fills 1 and
        // 2, and the next control goes to 3.
        grid->addWidget(Box, row, col++, 1, 2);
        ++col;
        connect(Box, &QCheckBox::clicked, this, [this] { Element_SetNeedsUpdate(); });
    };
    auto combo = [&](QComboBox*& Box, const char* Name, const char* Label, int Count, QString (*Names)(int)) {
        Box = new QComboBox(GroupBox_ElementContent);
        Box->setObjectName(QString::fromLatin1(Name));
        // Row i gets name i, which makes the row number equal to the enum value, as both Choice
        // visitors assume. Count has to match the number of names the function knows.
        for (int i = 0; i < Count; ++i) Box->addItem(Names(i));
        // Without a label no column is used up, so the combo box itself takes the place of the
        // label.
        if (Label) grid->addWidget(new QLabel(QString::fromLatin1(Label), GroupBox_ElementContent), row, col++);
        grid->addWidget(Box, row, col++);
        // activated is emitted for choices of the user only, not when the program sets the index.
        connect(Box, &QComboBox::activated, this, [this] { Element_SetNeedsUpdate(); });
    };
    // Counts up before placing anything, so the first call opens row 1. Row 0 stays free for the
    // selected box, and column 0 is kept for the captions.
    auto nextRow = [&](const char* Caption) {
        ++row;
        col = 0;
        if (Caption) grid->addWidget(new QLabel(QString::fromLatin1(Caption), GroupBox_ElementContent), row, col);
        col = 1;
    };
    // Input.
    nextRow("Input:");
    edit(MouseUpDownEdit_ID, "MouseUpDownEdit_ID", "ID:", "ID of input object must match these to trigger/start");
    edit(MouseUpDownEdit_Position_X, "MouseUpDownEdit_Position_X", "Start X:");
    edit(MouseUpDownEdit_Position_Y, "MouseUpDownEdit_Position_Y", "Min Y:");
    edit(MouseUpDownEdit_Position_Radius_X, "MouseUpDownEdit_Position_Radius_X", "Start X:");
    edit(MouseUpDownEdit_Position_Radius_Y, "MouseUpDownEdit_Position_Radius_Y", "Max Y:");
    nextRow(nullptr);
    edit(MouseUpDownEdit_MinSize_X, "MouseUpDownEdit_MinSize_X",
         "Size X:", "Minimum input size: Size of scanned object must be greater than these values");
    edit(MouseUpDownEdit_MinSize_Y, "MouseUpDownEdit_MinSize_Y", "Min Y:");
    edit(MouseUpDownEdit_MaxSize_X, "MouseUpDownEdit_MaxSize_X",
         "Size X:", "Maximum input size: Size of scanned object must be smaller than these values");
    edit(MouseUpDownEdit_MaxSize_Y, "MouseUpDownEdit_MaxSize_Y", "Max Y:");
    nextRow(nullptr);
    edit(MouseUpDownEdit_MinPixels, "MouseUpDownEdit_MinPixels",
         "Min-Pixels:", "Number of scanned pixels must be within these limits");
    edit(MouseUpDownEdit_MaxPixels, "MouseUpDownEdit_MaxPixels",
         "Max-Pixels:", "Number of scanned pixels must be within these limits");
    nextRow(nullptr);
    edit(MouseUpDownEdit_Lifetime, "MouseUpDownEdit_Lifetime",
         "Life:", "Lifetime (in ms) must be exceeded before the command can be re-triggered");
    edit(MouseUpDownEdit_Input_AreaMin_x, "MouseUpDownEdit_Input_AreaMin_x",
         "Lim.X:", "Motion-processing area limit - minimum input position");
    edit(MouseUpDownEdit_Input_AreaMin_y, "MouseUpDownEdit_Input_AreaMin_y", "Min Y:");
    edit(MouseUpDownEdit_Input_AreaMax_x, "MouseUpDownEdit_Input_AreaMax_x",
         "Lim.X:", "Motion-processing area limit - maximum input position");
    edit(MouseUpDownEdit_Input_AreaMax_y, "MouseUpDownEdit_Input_AreaMax_y", "Max Y:");
    // The five fields before it have used columns 1 to 10, so the two boxes take 11 to 12 and 13
    // to 14. This is the widest row of the grid.
    check(CheckBox_Reassignable, "CheckBox_Reassignable", "A.R.",
          "Allow reassignment of another input before lifetime ends");
    check(CheckBox_IgnoreInputAge, "CheckBox_IgnoreInputAge", "I.A.");
    // Address and variables.
    nextRow("Command:");
    edit(MouseUpDownEdit_Command_Address, "MouseUpDownEdit_Command_Address", "Address:");
    edit(MouseUpDownEdit_Command_InputVarToAdd, "MouseUpDownEdit_Command_InputVarToAdd", "+V.I:");
    edit(MouseUpDownEdit_Command_InputVarMax, "MouseUpDownEdit_Command_InputVarMax", "V.I.max:");
    // The number of operations is a literal here, as it is for the interactivity calculation
    // below, so a further enum value has to be added by hand at this call too.
    combo(ComboBox_Command_InputVarOp, "ComboBox_Command_InputVarOp", "V.I.Op:", 4, &IntVarOperationTypeNames);
    nextRow(nullptr);
    edit(MouseUpDownEdit_Command_ResultVar, "MouseUpDownEdit_Command_ResultVar", "=V.R:");
    edit(MouseUpDownEdit_Command_ResultVarToAdd, "MouseUpDownEdit_Command_ResultVarToAdd", "+V.R:");
    // Trigger.
    nextRow("Trigger:");
    check(CheckBox_Trigger, "CheckBox_Trigger", "Trigger:");
    edit(MouseUpDownEdit_Trigger_Offset, "MouseUpDownEdit_Trigger_Offset", "Delay:");
    edit(MouseUpDownEdit_Trigger_ReTriggerDelay, "MouseUpDownEdit_Trigger_ReTriggerDelay", "Re-trig:");
    nextRow(nullptr);
    check(CheckBox_StopTrigger, "CheckBox_StopTrigger", "Stop@no input:");
    edit(MouseUpDownEdit_StopTrigger_Delay, "MouseUpDownEdit_StopTrigger_Delay", "Delay:");
    edit(MouseUpDownEdit_StopTrigger_FadeOut, "MouseUpDownEdit_StopTrigger_FadeOut", "Fade:");
    // Execute texts.
    for (auto [edit2, name, label] :
         {std::tuple{&Edit_Trigger_ExecuteCommands, "Edit_Trigger_ExecuteCommands", "Execute:"},
          {&Edit_Trigger_ExecuteCommandsAtLifeEnd, "Edit_Trigger_ExecuteCommandsAtLifeEnd", "Ex@End:"}}) {
        // edit2 points to the frame's own member, so the field created next is stored there. The
        // event filter later compares against these members to recognise the two fields.
        nextRow(label);
        *edit2 = new QLineEdit(GroupBox_ElementContent);
        (*edit2)->setObjectName(QString::fromLatin1(name));
        (*edit2)->installEventFilter(this);
        // Stretches over columns 1 to 12, because a double-click can append one command after
        // another to the text.
        grid->addWidget(*edit2, row, 1, 1, 12);
        connect(*edit2, &QLineEdit::editingFinished, this, [this] { Element_SetNeedsUpdate(); });
    }
    // Motion.
    nextRow("Motion:");
    combo(ComboBox_MotionInputCommandType, "ComboBox_MotionInputCommandType", nullptr,
          CaptureMotionInputCommandTypeCount, &CaptureMotionInputCommandTypeNames);
    combo(ComboBox_InteractivityValueCalcType, "ComboBox_InteractivityValueCalcType", "Op:", 3,
          &InteractivityValueCalcTypeNames);
    combo(ComboBox_MotionOutputCommandType, "ComboBox_MotionOutputCommandType", nullptr,
          CaptureMotionOutputCommandTypeCount, &CaptureMotionOutputCommandTypeNames);
    nextRow(nullptr);
    edit(MouseUpDownEdit_MotionCommandOffsetMS, "MouseUpDownEdit_MotionCommandOffsetMS", "Delay:");
    nextRow(nullptr);
    // The labels of this row spell out a formula around the fields. With Add 10, Fac 2, Offs 3 and
    // an input of 4 it reads 10 + (2 * (3 + 4)) = 24. The fields have to stay in this order for
    // the row to make sense.
    edit(MouseUpDownEdit_MotionOffsetX, "MouseUpDownEdit_MotionOffsetX", "OUT.X = (Add.X:");
    edit(MouseUpDownEdit_MotionFactorX, "MouseUpDownEdit_MotionFactorX", "+ (Fac.X:");
    edit(MouseUpDownEdit_MotionFactorOffsetX, "MouseUpDownEdit_MotionFactorOffsetX", "* (Offs.X:");
    grid->addWidget(new QLabel(QStringLiteral("+ IN.X)))"), GroupBox_ElementContent), row, col++);
    nextRow(nullptr);
    edit(MouseUpDownEdit_MotionOffsetY, "MouseUpDownEdit_MotionOffsetY", "OUT.Y = (Add.Y:");
    edit(MouseUpDownEdit_MotionFactorY, "MouseUpDownEdit_MotionFactorY", "+ (Fac.Y:");
    edit(MouseUpDownEdit_MotionFactorOffsetY, "MouseUpDownEdit_MotionFactorOffsetY", "* (Offs.Y:");
    grid->addWidget(new QLabel(QStringLiteral("+ IN.Y)))"), GroupBox_ElementContent), row, col++);

    CheckBox_Selected_Element = new QCheckBox(QStringLiteral(" "), GroupBox_ElementContent);
    CheckBox_Selected_Element->setObjectName(QStringLiteral("CheckBox_Selected_Element"));
    CheckBox_Selected_Element->setToolTip(QStringLiteral("Change this parameter(s) for all selected commands"));
    // Rule changes reach the edited command only.
    CheckBox_Selected_Element->setEnabled(false);
    grid->addWidget(CheckBox_Selected_Element, 0, 0);
    // Column 12 takes up the spare width, so the fixed-width fields stay together on the left.
    grid->setColumnStretch(12, 1);

    PopupMenu_Element = new QMenu(this);
    // A disabled action serves as the heading of the menu. Its text is set at each opening,
    // because the title changes when the frame is assigned to another rule.
    MI_PopupCaption = PopupMenu_Element->addAction(QString());
    MI_PopupCaption->setEnabled(false);
    PopupMenu_Element->addSeparator();
    MI_Deletethiselement = PopupMenu_Element->addAction(QStringLiteral("Delete this element"));
    MI_Deletethiselement->setObjectName(QStringLiteral("MI_Deletethiselement"));
    // Only marks the rule. The next UpdateCommandFromForm deletes it, so the list and the frames
    // do not change while this frame's own menu is still handling the click.
    connect(MI_Deletethiselement, &QAction::triggered, this, [this] { FMarkedForDeletion = true; });
    GroupBox_ElementContent->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GroupBox_ElementContent, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        MI_PopupCaption->setText(GroupBox_ElementContent->title());
        // The position arrives in coordinates of the group box, while a menu is placed in screen
        // coordinates.
        PopupMenu_Element->popup(GroupBox_ElementContent->mapToGlobal(At));
    });
}

bool TFrame_MirevoSetCaptureCommands_ElementEditor::TakeContentChanged() {
    // Reading the flag also clears it, so each edit is reported once. A caller that gets true has
    // to carry out the update, or the edit never reaches the rule.
    const bool changed = FContentChanged;
    FContentChanged = false;
    return changed;
}

void TFrame_MirevoSetCaptureCommands_ElementEditor::AssignElement(int Nr, TQMX_CaptureInputCommand* Element) {
    // The frame does not own the rule. The pointer is good only until the list deletes that rule,
    // and the frames have to be assigned again after that.
    Assigned_Element = Element;
    GroupBox_ElementContent->setTitle(QStringLiteral("Command[") + QString::number(Nr) + QStringLiteral("]"));
    FContentChanged = false;
    // Frames are reused for other rules. If rule 1 of three is deleted, frame 1 next shows the
    // former rule 2, and a mark left standing would delete that one too.
    FMarkedForDeletion = false;
    // Without a rule the title and the flags are reset, but the controls keep their last contents.
    if (!Element) return;
    visitCaptureElementFields(*this, *Element, TCaptureElementShow{});
}

// Reads all fields of the frame back into the rule, not just the one that was touched. If an
// exception comes midway, the fields visited before it keep their new values; nothing is rolled
// back.
bool TFrame_MirevoSetCaptureCommands_ElementEditor::Element_DoUpdate() {
    if (!Assigned_Element) return false;
    TQMX_CaptureInputCommand& E = *Assigned_Element;
    try {
        visitCaptureElementFields(*this, E, TCaptureElementRead{});
        E.CommandAddress = std::max(E.CommandAddress, 0);
    } catch (const std::exception& Error) {
        GlobalApplicationHintText(QStringLiteral("MirevoSetCaptureCommands_ElementEditor.Element_DoUpdate(ID: ") +
                                      QString::number(E.Input_ID) + QStringLiteral(") exception ") +
                                      QString::fromUtf8(Error.what()),
                                  true);
        return false;
    }
    return true;
}

void TFrame_MirevoSetCaptureCommands_ElementEditor::Edit_Trigger_ExecuteCommandsDblClick(QLineEdit* Edit) {
    if (!Edit) return;
    TQMX_RemoteCommand_CustomCommand* chosen = ShowRemoteCommandSelector(ZEL_RemoteCommands_Manager, QCursor::pos());
    if (!chosen) return;
    QString text = Edit->text();
    // Separates the new command from the text before it: "a" becomes "a " plus the command. An
    // empty text does not end in a space either, so it gets a leading one.
    if (!text.endsWith(QLatin1Char(' '))) text += QLatin1Char(' ');
    Edit->setText(text + chosen->CommandBaseString());
    // Setting the text from code does not emit editingFinished, so the change has to be flagged by
    // hand.
    Element_SetNeedsUpdate();
}

bool TFrame_MirevoSetCaptureCommands_ElementEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick &&
        (Watched == Edit_Trigger_ExecuteCommands || Watched == Edit_Trigger_ExecuteCommandsAtLifeEnd)) {
        Edit_Trigger_ExecuteCommandsDblClick(static_cast<QLineEdit*>(Watched));
        // Swallows the double-click, so the field does not also select the word under the mouse.
        // The cast above is valid because Watched was just found to be one of the two line edits.
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

void TMirevoSetCaptureCommandsCommandEditor::UpdateFormFromCommand() {
    TCustomCommandEditor::UpdateFormFromCommand();
    auto* form = Form();
    auto* command = form ? dynamic_cast<TMirevoGlobalSetCaptureCommandsCommand*>(form->Command()) : nullptr;
    if (!command) return;
    TSetCaptureCommandsFormUpdating updating;
    // Declared after the updating object and therefore run before its destructor: the final
    // refresh still happens with the count raised, and it also happens if the filling throws.
    const auto shown = qScopeGuard([form] { form->Force_Alles_Anzeigen(); });
    TQMX_CaptureInputCommandList* list = command->CaptureInputCommandList();
    // The form keeps a pointer to the command's own list, not a copy. A command without a list
    // leaves it null, and the form then shows 0 variables and no frames.
    form->Assigned_CaptureInputCommandList = list;
    form->NumVariables_Tag = list ? list->VariablesCount() : 0;
    form->MouseUpDownEdit_NumVariables->setText(QString::number(form->NumVariables_Tag));
    form->ZEROVarsOnActivation_Tag = list && list->ZERO_VarsOnActivate();
    {
        const QSignalBlocker block(form->CheckBox_ZEROVarsOnActivation);
        form->CheckBox_ZEROVarsOnActivation->setChecked(form->ZEROVarsOnActivation_Tag);
    }
    // Has to follow the assignment of the list above, since the frames are built from that member.
    form->RebuildElementFrames();
}

void TMirevoSetCaptureCommandsCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomCommandEditor::UpdateCommandFromForm(ACommand);
    auto* form = Form();
    auto* C = dynamic_cast<TMirevoGlobalSetCaptureCommandsCommand*>(ACommand);
    if (!form || !C || form->DisableUpdateToProject() || !form->isVisible()) return;
    // The rules to change come from the form and not from ACommand, which only has its class
    // checked. The tests with IsCommandToUpdate are what keeps a pass for another command from
    // changing this same list.
    TQMX_CaptureInputCommandList* list = form->Assigned_CaptureInputCommandList;
    if (!list) return;
    const TCustomCommandClass& cls = TMirevoGlobalSetCaptureCommandsCommand::Class();
    // The head row has no selected box: it reaches the edited command only.
    const bool applies = IsCommandToUpdate(ACommand, false, cls);
    // Called before each write to the list and never after it; keep that order when adding a
    // further change.
    auto changed = [&] { SomeParameterChanged_Check(ACommand, QString(), false, true); };
    if (form->AddElementCommandTriggered && applies) {
        changed();
        list->Add();
        // Gives the new rule its frame and assigns the frames that already exist again. The
        // trigger flag is not cleared here but in ResetEditFlags.
        form->RebuildElementFrames();
    }
    // Comparing first means that an untouched value neither reports a change nor writes to the
    // list.
    if (applies && list->VariablesCount() != form->NumVariables_Tag) {
        changed();
        list->SetVariablesCount(form->NumVariables_Tag);
    }
    if (applies && list->ZERO_VarsOnActivate() != form->ZEROVarsOnActivation_Tag) {
        changed();
        list->SetZERO_VarsOnActivate(form->ZEROVarsOnActivation_Tag);
    }
    // A reference to the form's member, so the loops below see the frames as they are after each
    // rebuild.
    auto& frames = form->CaptureInputCommandsFrames;
    bool deleted = false;
    // Runs from the back, because a deletion moves the later rules down. With rules 1 and 3 of
    // four marked, 3 goes first and 1 still has its number; from the front, 3 would no longer
    // exist after 1 was deleted. The smaller of the two counts keeps the index valid in both
    // containers.
    for (int i = std::min(list->Count(), int(frames.size())) - 1; i >= 0; --i) {
        TFrame_MirevoSetCaptureCommands_ElementEditor* frame = frames[size_t(i)];
        if (!frame->FMarkedForDeletion ||
            !IsCommandToUpdate(ACommand, frame->CheckBox_Selected_Element->isChecked(), cls))
            continue;
        changed();
        list->Delete(i);
        deleted = true;
    }
    // Until this call the frames still point to the deleted rules, so nothing may read through
    // them in between.
    if (deleted) form->RebuildElementFrames();
    for (int i = 0; i < std::min(list->Count(), int(frames.size())); ++i) {
        TFrame_MirevoSetCaptureCommands_ElementEditor* frame = frames[size_t(i)];
        // The flag is asked for last on purpose: TakeContentChanged clears it, and a command that
        // is not to be updated must not use up the edit.
        if (!IsCommandToUpdate(ACommand, frame->CheckBox_Selected_Element->isChecked(), cls) ||
            !frame->TakeContentChanged())
            continue;
        changed();
        frame->Element_DoUpdate();
    }
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_MirevoSetCaptureCommandsCommandEditor::TForm_MirevoSetCaptureCommandsCommandEditor(QWidget* AOwner)
    : TForm_CustomCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_MirevoSetCaptureCommandsCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Capture commands command"));
    // Created without a parent; insertTab further down hands the page over to the tab widget.
    TabSheet_SetCaptureCommandsList = new QWidget;
    TabSheet_SetCaptureCommandsList->setObjectName(QStringLiteral("TabSheet_SetCaptureCommandsList"));
    auto* column = new QVBoxLayout(TabSheet_SetCaptureCommandsList);
    column->setContentsMargins(2, 2, 2, 2);
    auto* head = new QWidget(TabSheet_SetCaptureCommandsList);
    head->setObjectName(QStringLiteral("QMX_TransparentPanel_SetCaptureCommandsList_Oben"));
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Number of Variables:"), head);
    label->setObjectName(QStringLiteral("Label2"));
    MouseUpDownEdit_NumVariables = new TMouseUpDownEdit(head);
    MouseUpDownEdit_NumVariables->setObjectName(QStringLiteral("MouseUpDownEdit_NumVariables"));
    MouseUpDownEdit_NumVariables->setToolTip(QStringLiteral("Number of variables (each V.I and V.R)"));
    MouseUpDownEdit_NumVariables->setMaximumWidth(70);
    Button_Add_Element = new QPushButton(QStringLiteral("Add command"), head);
    Button_Add_Element->setObjectName(QStringLiteral("Button_Add_Element"));
    Button_ResetDynamicData = new QPushButton(QStringLiteral("Reset client data"), head);
    Button_ResetDynamicData->setObjectName(QStringLiteral("Button_ResetDynamicData"));
    Button_ResetDynamicData->setToolTip(
        QStringLiteral("Try this if ZEL-NET clients are connected and trigger-commands do not work properly anymore"));
    CheckBox_ZEROVarsOnActivation = new QCheckBox(QStringLiteral("ZERO values on activation"), head);
    CheckBox_ZEROVarsOnActivation->setObjectName(QStringLiteral("CheckBox_ZEROVarsOnActivation"));
    CheckBox_ZEROVarsOnActivation->setToolTip(QStringLiteral("Set all variables to zero when command is activated"));
    Button_Zero = new QPushButton(QStringLiteral("Zero"), head);
    Button_Zero->setObjectName(QStringLiteral("Button_Zero"));
    Button_Zero->setToolTip(QStringLiteral("Zero variables now..."));
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(MouseUpDownEdit_NumVariables),
                       static_cast<QWidget*>(Button_Add_Element), static_cast<QWidget*>(Button_ResetDynamicData),
                       static_cast<QWidget*>(CheckBox_ZEROVarsOnActivation), static_cast<QWidget*>(Button_Zero)})
        headRow->addWidget(w);
    headRow->addStretch(1);
    column->addWidget(head);
    auto* scroll = new QScrollArea(TabSheet_SetCaptureCommandsList);
    scroll->setObjectName(QStringLiteral("QMX_TransparentScrollBox_CaptureCommandsList"));
    // Lets the panel of frames follow the width of the scroll area instead of keeping its own
    // size.
    scroll->setWidgetResizable(true);
    QMX_TransparentPanel_SetCaptureCommandsList_FramesParent = new QWidget;
    QMX_TransparentPanel_SetCaptureCommandsList_FramesParent->setObjectName(
        QStringLiteral("QMX_TransparentPanel_SetCaptureCommandsList_FramesParent"));
    FFramesLayout = new QVBoxLayout(QMX_TransparentPanel_SetCaptureCommandsList_FramesParent);
    FFramesLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch at the end pushes the frames to the top. It has to remain the last item, because
    // RebuildElementFrames inserts in front of it.
    FFramesLayout->addStretch(1);
    scroll->setWidget(QMX_TransparentPanel_SetCaptureCommandsList_FramesParent);
    column->addWidget(scroll, 1);

    connect(MouseUpDownEdit_NumVariables, &QLineEdit::editingFinished, this,
            [this] { MouseUpDownEdit_NumVariablesExit(); });
    // Records the wish only; the next write-back adds the rule. As this is a flag and not a count,
    // two clicks before that add one rule.
    connect(Button_Add_Element, &QPushButton::clicked, this, [this] { AddElementCommandTriggered = true; });
    connect(Button_ResetDynamicData, &QPushButton::clicked, this, [this] { Button_ResetDynamicDataClick(); });
    connect(Button_Zero, &QPushButton::clicked, this, [this] { Button_ZeroClick(); });
    connect(CheckBox_ZEROVarsOnActivation, &QCheckBox::clicked, this,
            [this](bool On) { ZEROVarsOnActivation_Tag = On; });

    PageControl_Editor->insertTab(0, TabSheet_SetCaptureCommandsList, QStringLiteral("Capture-input commands"));
    PageControl_Editor->setCurrentIndex(0);
    // Enlarges the window to at least 900 by 560 but never shrinks a larger size set by the base
    // form.
    resize(std::max(width(), 900), std::max(height(), 560));
}

TForm_MirevoSetCaptureCommandsCommandEditor::~TForm_MirevoSetCaptureCommandsCommandEditor() {
    // The frames are also children of the panel. Deleting a child takes it off its parent's list,
    // so the panel does not delete it a second time.
    for (TFrame_MirevoSetCaptureCommands_ElementEditor* frame : CaptureInputCommandsFrames) delete frame;
    CaptureInputCommandsFrames.clear();
}

void TForm_MirevoSetCaptureCommandsCommandEditor::ResetEditFlags() {
    TForm_CustomCommandEditor::ResetEditFlags();
    // Without this reset, each further write-back would add another rule.
    AddElementCommandTriggered = false;
}

// Brings the number of frames in line with the rules and assigns every remaining frame again,
// since numbers and pointers may have moved. With five frames and three rules, the last two frames
// are deleted and the first three are reused. Without a list, no frame is left.
void TForm_MirevoSetCaptureCommandsCommandEditor::RebuildElementFrames() {
    const int count = Assigned_CaptureInputCommandList ? Assigned_CaptureInputCommandList->Count() : 0;
    while (int(CaptureInputCommandsFrames.size()) > count) {
        delete CaptureInputCommandsFrames.back();
        CaptureInputCommandsFrames.pop_back();
    }
    for (int i = 0; i < count; ++i) {
        if (i >= int(CaptureInputCommandsFrames.size())) {
            auto* frame = new TFrame_MirevoSetCaptureCommands_ElementEditor(
                QMX_TransparentPanel_SetCaptureCommandsList_FramesParent);
            // The counter only goes up, so a name is not given out again after its frame was
            // deleted.
            frame->setObjectName(QStringLiteral("InteractivityCommandsFrames_") +
                                 QString::number(++NextInteractivityFrameNameNr));
            // The last item is the stretch: with two frames the layout counts three items, and the
            // new frame goes in at index 2.
            FFramesLayout->insertWidget(FFramesLayout->count() - 1, frame);
            CaptureInputCommandsFrames.push_back(frame);
        }
        TFrame_MirevoSetCaptureCommands_ElementEditor* frame = CaptureInputCommandsFrames[size_t(i)];
        frame->AssignElement(i, Assigned_CaptureInputCommandList->Commands(i));
        frame->setVisible(true);
    }
}

void TForm_MirevoSetCaptureCommandsCommandEditor::MouseUpDownEdit_NumVariablesExit() {
    // Leaves the tag alone while the form is being filled. Otherwise only the tag is stored here,
    // and UpdateCommandFromForm later compares it with the list.
    if (IsSetCaptureCommandsFormUpdating()) return;
    EditorStoreNumbers(windowTitle(),
                       [this] { NumVariables_Tag = EditorNumberTextToInt(MouseUpDownEdit_NumVariables->text()); });
}

void TForm_MirevoSetCaptureCommandsCommandEditor::Button_ResetDynamicDataClick() {
    // Takes effect immediately and not at the next write-back. The client data are reset in two
    // places, the edited list and the media manager's capture manager, and either may be absent.
    if (Assigned_CaptureInputCommandList) Assigned_CaptureInputCommandList->ResetClientData();
    if (GlobalMediaManager)
        if (ICaptureInputCommandsManager* manager = GlobalMediaManager->CaptureInputCommandsManager())
            manager->Reset_ClientData();
}

void TForm_MirevoSetCaptureCommandsCommandEditor::Button_ZeroClick() {
    // Zeroes the variables now, while the check box beside the button only stores whether that
    // happens on activation.
    if (Assigned_CaptureInputCommandList) Assigned_CaptureInputCommandList->ZERO_VarsNow();
}

#include "moc_MirevoSetCaptureCommandsEditor_DLG.cpp"

// Makes the compiler generate the template's members here, where CommandEditorOf_Impl.h is
// included and the command and form classes are complete. Other sources can then link against them
// with just the header.
template class TCommandEditorOf<TCustomCommandEditor, TMirevoGlobalSetCaptureCommandsCommand,
                                TForm_MirevoSetCaptureCommandsCommandEditor>;
