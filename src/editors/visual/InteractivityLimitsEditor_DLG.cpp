/*
 * Shows the datasets of an interactivity settings command on tabbed pages and writes edited values
 * back to the edited and selected commands. UpdateFormFromCommand fills one dataset frame per
 * dataset, and each dataset frame creates as many limit rows as its dataset has limits. A control
 * that changes while it has the focus, outside a fill, is put into its frame's Marked set.
 * UpdateCommandFromForm writes only groups that hold a marked control, so untouched groups keep
 * their values in the command. The marks have to survive until every command has been handled, and
 * ResetEditFlags then clears them. A fill counter shared by all these forms keeps programmatic
 * changes from being marked.
 */
#include "editors/visual/InteractivityLimitsEditor_DLG.h"
#include "editors/CommandEditorOf_Impl.h"

#include "control/QMX_InteractivityManagementClasses.h"
#include "editors/visual/EditorNumberText.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "services/HTTPServerServices.h"
#include "timeline/GlobalMedia_Types.h"
#include "visual/Mirevo_InteractivityCommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>

namespace {

// A counter instead of a flag, so that when one fill runs inside another, the end of the inner one
// does not end the outer one. It is shared by all forms of this editor, so a fill of one form also
// suspends marking in the others.
std::atomic<int> InteractivityLimitsFormUpdateNesting{0};

// Scope guard around a fill: the counter goes back down on every way out of the scope, early
// returns and exceptions included.
class TInteractivityLimitsFormUpdating {
public:
    TInteractivityLimitsFormUpdating() { InteractivityLimitsFormUpdateNesting.fetch_add(1); }
    ~TInteractivityLimitsFormUpdating() { InteractivityLimitsFormUpdateNesting.fetch_sub(1); }
    // A copy would be counted down on destruction without having been counted up, which would end
    // a running fill too early.
    TInteractivityLimitsFormUpdating(const TInteractivityLimitsFormUpdating&) = delete;
    TInteractivityLimitsFormUpdating& operator=(const TInteractivityLimitsFormUpdating&) = delete;
};

const QString cInteractivitySelectedHint = QStringLiteral("Change this parameter for all selected commands");

// Seconds become whole position units first, rounded to the nearest instead of cut off. The
// product is formed in double because float would lose digits on long times.
QString interactivitySecondsText(float Seconds) {
    return EditorPositionToText(int64_t(std::llround(double(Seconds) * double(PositionUnitsPerSecond))));
}

// Inverse of interactivitySecondsText. Current is converted with the same rounding as the
// displayed text, so the parser gets it in the units it returns.
float interactivityTextToSeconds(const QString& Text, float Current) {
    const int64_t current = int64_t(std::llround(double(Current) * double(PositionUnitsPerSecond)));
    return float(double(EditorTextToPosition(Text, current)) / double(PositionUnitsPerSecond));
}

// Setting an unchanged text would still move the cursor to the end and drop the undo history, so
// equal texts are left alone.
void interactivitySetText(QLineEdit* Edit, const QString& Text) {
    if (Edit->text() != Text) Edit->setText(Text);
}

// Same reason as for the line edits; setPlainText would also emit textChanged for an identical
// text.
void interactivitySetMemo(QPlainTextEdit* Memo, const QString& Text) {
    if (Memo->toPlainText() != Text) Memo->setPlainText(Text);
}

}  // namespace

// True while at least one fill is running, however deeply nested. MarkIfFocused depends on it.
bool IsInteractivityLimitsFormUpdating() { return InteractivityLimitsFormUpdateNesting.load() > 0; }

// ---------------------------------------------------------------------------
// Limit frame
// ---------------------------------------------------------------------------

TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor::TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor(
    QWidget* Parent)
    : QWidget(Parent) {
    // Only the base of the name: Initialize appends the row number, giving each row of a dataset
    // its own name.
    setObjectName(QStringLiteral("Frame_InteractivityLimitsSingleLimitOfSingleDatasetEditor"));
    setMinimumSize(340, 40);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Stays without a title here because the row does not know its index; Initialize sets the
    // title.
    GroupBox_Limits = new QGroupBox(this);
    GroupBox_Limits->setObjectName(QStringLiteral("GroupBox_Limits"));
    auto* grid = new QGridLayout(GroupBox_Limits);
    grid->setContentsMargins(4, 14, 4, 4);
    MouseUpDownEdit_Min = new TMouseUpDownEdit(GroupBox_Limits);
    MouseUpDownEdit_Min->setObjectName(QStringLiteral("MouseUpDownEdit_Min"));
    MouseUpDownEdit_Max = new TMouseUpDownEdit(GroupBox_Limits);
    MouseUpDownEdit_Max->setObjectName(QStringLiteral("MouseUpDownEdit_Max"));
    scMemo_Description = new QPlainTextEdit(GroupBox_Limits);
    scMemo_Description->setObjectName(QStringLiteral("scMemo_Description"));
    scMemo_Description->setToolTip(QStringLiteral("Description"));
    scMemo_Description->setMaximumHeight(48);
    CheckBox_Selected_Limits = new QCheckBox(QStringLiteral(" "), GroupBox_Limits);
    CheckBox_Selected_Limits->setObjectName(QStringLiteral("CheckBox_Selected_Limits"));
    CheckBox_Selected_Limits->setToolTip(cInteractivitySelectedHint);
    grid->addWidget(new QLabel(QStringLiteral("Min:"), GroupBox_Limits), 0, 0);
    grid->addWidget(MouseUpDownEdit_Min, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Max:"), GroupBox_Limits), 0, 2);
    grid->addWidget(MouseUpDownEdit_Max, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Desc:"), GroupBox_Limits), 0, 4);
    grid->addWidget(scMemo_Description, 0, 5);
    grid->addWidget(CheckBox_Selected_Limits, 0, 6);
    // The description takes all the extra width, while the two number edits keep their size.
    grid->setColumnStretch(5, 1);
    column->addWidget(GroupBox_Limits);
}

// ---------------------------------------------------------------------------
// Dataset frame
// ---------------------------------------------------------------------------

TFrame_InteractivityLimitsSingleDatasetEditor::TFrame_InteractivityLimitsSingleDatasetEditor(QWidget* Parent)
    : QWidget(Parent) {
    setObjectName(QStringLiteral("Frame_InteractivityLimitsSingleDatasetEditor"));
    setMinimumSize(300, 116);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // Created without a parent, since setWidget below hands it over to the scroll area. Its column
    // layout takes the settings group first and the limit rows after it.
    ScrollBox_Content = new QWidget;
    ScrollBox_Content->setObjectName(QStringLiteral("ScrollBox_Content"));
    auto* column = new QVBoxLayout(ScrollBox_Content);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    scroll->setWidget(ScrollBox_Content);
    outer->addWidget(scroll);

    auto* settings = new QGroupBox(QStringLiteral("Settings"), ScrollBox_Content);
    settings->setObjectName(QStringLiteral("GroupBox_Settings"));
    auto* grid = new QGridLayout(settings);
    grid->setContentsMargins(4, 14, 4, 4);
    // Left empty here; the first FillFrom adds the entries.
    ComboBox_Fading = new QComboBox(settings);
    ComboBox_Fading->setObjectName(QStringLiteral("ComboBox_Fading"));
    MouseUpDownEdit_Time_FadeIn = new TMouseUpDownEdit(settings);
    MouseUpDownEdit_Time_FadeIn->setObjectName(QStringLiteral("MouseUpDownEdit_Time_FadeIn"));
    MouseUpDownEdit_Time_Exists = new TMouseUpDownEdit(settings);
    MouseUpDownEdit_Time_Exists->setObjectName(QStringLiteral("MouseUpDownEdit_Time_Exists"));
    MouseUpDownEdit_Time_FadeOut = new TMouseUpDownEdit(settings);
    MouseUpDownEdit_Time_FadeOut->setObjectName(QStringLiteral("MouseUpDownEdit_Time_FadeOut"));
    scMemo_DatasetDescription = new QPlainTextEdit(settings);
    scMemo_DatasetDescription->setObjectName(QStringLiteral("scMemo_DatasetDescription"));
    scMemo_DatasetDescription->setMaximumHeight(60);
    Checkbox_Selected_BasicSettings = new QCheckBox(QStringLiteral(" "), settings);
    Checkbox_Selected_BasicSettings->setObjectName(QStringLiteral("Checkbox_Selected_BasicSettings"));
    Checkbox_Selected_BasicSettings->setToolTip(cInteractivitySelectedHint);
    grid->addWidget(new QLabel(QStringLiteral("Fading:"), settings), 0, 0);
    grid->addWidget(ComboBox_Fading, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fade-IN:"), settings), 1, 0);
    grid->addWidget(MouseUpDownEdit_Time_FadeIn, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Exists:"), settings), 2, 0);
    grid->addWidget(MouseUpDownEdit_Time_Exists, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fade-OUT:"), settings), 3, 0);
    grid->addWidget(MouseUpDownEdit_Time_FadeOut, 3, 1);
    // Spans the four rows of the fading and time controls, next to them.
    grid->addWidget(scMemo_DatasetDescription, 0, 2, 4, 1);
    grid->addWidget(Checkbox_Selected_BasicSettings, 0, 3);
    grid->setColumnStretch(2, 1);
    column->addWidget(settings);
    // This stretch has to remain the last item of the column: Initialize inserts new rows at
    // count() - 1, directly in front of it.
    column->addStretch(1);

    // These signals also fire when code changes a control, so they go through MarkIfFocused
    // instead of marking directly.
    connect(ComboBox_Fading, &QComboBox::currentIndexChanged, this, [this] { MarkIfFocused(ComboBox_Fading); });
    for (TMouseUpDownEdit* edit :
         {MouseUpDownEdit_Time_FadeIn, MouseUpDownEdit_Time_Exists, MouseUpDownEdit_Time_FadeOut})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { MarkIfFocused(edit); });
    connect(scMemo_DatasetDescription, &QPlainTextEdit::textChanged, this,
            [this] { MarkIfFocused(scMemo_DatasetDescription); });
}

// Removes the limit rows while Marked and FLimits_Frames still exist. Left to the QWidget
// destructor, the rows would go only after these members are gone.
TFrame_InteractivityLimitsSingleDatasetEditor::~TFrame_InteractivityLimitsSingleDatasetEditor() { Initialize(0, 1); }

// Having the focus is what tells user input from a change made by code. A mark stays even if the
// user restores the old text, and marking the same control twice has no further effect.
void TFrame_InteractivityLimitsSingleDatasetEditor::MarkIfFocused(QWidget* Control) {
    if (IsInteractivityLimitsFormUpdating() || !Control || !Control->hasFocus()) return;
    Marked.insert(Control);
}

// Grows or shrinks the list at its end, so rows that remain keep their controls, texts and marks.
// A negative or unchanged count does nothing, which also means that existing rows keep their
// titles when only Alignment differs.
void TFrame_InteractivityLimitsSingleDatasetEditor::Initialize(int Num_Limits, int Alignment) {
    if (Num_Limits < 0 || Num_Limits == Limits_FrameCount()) return;
    while (Limits_FrameCount() > Num_Limits) {
        TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor* frame = FLimits_Frames.back();
        FLimits_Frames.pop_back();
        // The marks go before the controls are deleted. Otherwise the set would keep dangling
        // pointers, and a new control allocated at the same address could count as marked.
        Marked.erase(frame->MouseUpDownEdit_Min);
        Marked.erase(frame->MouseUpDownEdit_Max);
        Marked.erase(frame->scMemo_Description);
        // Deleting the widget also takes it out of its parent and out of the column layout.
        delete frame;
    }
    // The cast relies on the constructor having given the content widget a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(ScrollBox_Content->layout());
    for (int i = Limits_FrameCount(); i < Num_Limits; ++i) {
        auto* frame = new TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor(ScrollBox_Content);
        frame->setObjectName(frame->objectName() + QStringLiteral("_") + QString::number(i));
        // An Alignment above 1 selects titles of group and component: row 6 gives 6 / 4 = 1 and 6
        // % 4 = 2, thus "Limits[1.2]". Otherwise the same row is "Limits[6]".
        frame->GroupBox_Limits->setTitle(Alignment > 1 ? QStringLiteral("Limits[%1.%2]").arg(i / 4).arg(i % 4)
                                                       : QStringLiteral("Limits[%1]").arg(i));
        // Placed at the bottom, above the closing stretch.
        column->insertWidget(column->count() - 1, frame);
        // The control pointer is captured by value because the local variable frame is gone by the
        // time the signal arrives.
        connect(frame->MouseUpDownEdit_Min, &QLineEdit::textChanged, this,
                [this, e = frame->MouseUpDownEdit_Min] { MarkIfFocused(e); });
        connect(frame->MouseUpDownEdit_Max, &QLineEdit::textChanged, this,
                [this, e = frame->MouseUpDownEdit_Max] { MarkIfFocused(e); });
        connect(frame->scMemo_Description, &QPlainTextEdit::textChanged, this,
                [this, e = frame->scMemo_Description] { MarkIfFocused(e); });
        FLimits_Frames.push_back(frame);
    }
}

// Gives null for an index outside the existing rows; LimitMarked and ReadLimit build on that
// instead of checking the range themselves.
TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor* TFrame_InteractivityLimitsSingleDatasetEditor::Limits_Frame(
    int Index) const {
    return Index >= 0 && Index < Limits_FrameCount() ? FLimits_Frames[size_t(Index)] : nullptr;
}

// Expects to run inside a TInteractivityLimitsFormUpdating scope. Without it, refreshing the
// control that has the focus would mark it as edited by the user.
void TFrame_InteractivityLimitsSingleDatasetEditor::FillFrom(const TQMX_InteractivityCommandSettingsDataset& DataSet,
                                                             int Alignment) {
    // Must come first, as the loop below runs over the rows and reads one limit of the dataset for
    // each.
    Initialize(DataSet.LimitsCount(), Alignment);
    for (int i = 0; i < Limits_FrameCount(); ++i) {
        TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor* frame = FLimits_Frames[size_t(i)];
        interactivitySetText(frame->MouseUpDownEdit_Min, FloatToStrTrim(DataSet.Limit_Min(i), false, 7, false));
        interactivitySetText(frame->MouseUpDownEdit_Max, FloatToStrTrim(DataSet.Limit_Max(i), false, 7, false));
        interactivitySetMemo(frame->scMemo_Description, DataSet.Limit_Description(i));
    }
    interactivitySetText(MouseUpDownEdit_Time_FadeIn, interactivitySecondsText(DataSet.Time_FadeIn()));
    interactivitySetText(MouseUpDownEdit_Time_Exists, interactivitySecondsText(DataSet.Time_StayOn()));
    interactivitySetText(MouseUpDownEdit_Time_FadeOut, interactivitySecondsText(DataSet.Time_FadeOut()));
    // The entries are added once and kept for later fills. Their order is binding: the calculation
    // type's numeric value is used as the row, and WriteBasics reads row 1 as linear.
    if (ComboBox_Fading->count() == 0) ComboBox_Fading->addItems({QStringLiteral("Hermite"), QStringLiteral("Linear")});
    ComboBox_Fading->setCurrentIndex(int(DataSet.CalculationType()));
    interactivitySetMemo(scMemo_DatasetDescription, DataSet.DatasetDescription());
}

// One marked control is enough to make the whole group count as edited. Changing just the fade-in
// time therefore also writes the shown fading type, the other two times and the description.
bool TFrame_InteractivityLimitsSingleDatasetEditor::BasicsMarked() const {
    return IsMarked(ComboBox_Fading) || IsMarked(MouseUpDownEdit_Time_FadeIn) ||
           IsMarked(MouseUpDownEdit_Time_Exists) || IsMarked(MouseUpDownEdit_Time_FadeOut) ||
           IsMarked(scMemo_DatasetDescription);
}

// An index without a row counts as unmarked.
bool TFrame_InteractivityLimitsSingleDatasetEditor::LimitMarked(int Index) const {
    const auto* frame = Limits_Frame(Index);
    return frame && (IsMarked(frame->MouseUpDownEdit_Min) || IsMarked(frame->MouseUpDownEdit_Max) ||
                     IsMarked(frame->scMemo_Description));
}

// Writes all five settings, not just the marked ones. Any row other than 1, including -1 for no
// selection, gives Hermite. Each time is parsed together with the value the target dataset
// currently holds, which may differ from the one shown when several commands are selected.
bool TFrame_InteractivityLimitsSingleDatasetEditor::WriteBasics(TQMX_InteractivityCommandSettingsDataset& DataSet) {
    DataSet.SetCalculationType(ComboBox_Fading->currentIndex() == 1 ? ivcalcType_Linear : ivcalcType_Hermite);
    DataSet.SetTime_FadeIn(interactivityTextToSeconds(MouseUpDownEdit_Time_FadeIn->text(), DataSet.Time_FadeIn()));
    DataSet.SetTime_StayOn(interactivityTextToSeconds(MouseUpDownEdit_Time_Exists->text(), DataSet.Time_StayOn()));
    DataSet.SetTime_FadeOut(interactivityTextToSeconds(MouseUpDownEdit_Time_FadeOut->text(), DataSet.Time_FadeOut()));
    DataSet.SetDatasetDescription(scMemo_DatasetDescription->toPlainText());
    return true;
}

// Returns false when the row does not exist; otherwise the result of EditorStoreNumbers decides.
// The caller may use Min and Max only after true.
bool TFrame_InteractivityLimitsSingleDatasetEditor::ReadLimit(int Index, float& Min, float& Max,
                                                              const QString& Source) const {
    const auto* frame = Limits_Frame(Index);
    if (!frame) return false;
    return EditorStoreNumbers(Source, [&] {
        // Both convert before either is taken.
        const float min = EditorNumberTextToFloat(frame->MouseUpDownEdit_Min->text());
        Max = EditorNumberTextToFloat(frame->MouseUpDownEdit_Max->text());
        Min = min;
    });
}

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

void TInteractivityLimitsCommandEditor::UpdateFormFromCommand() {
    TCustomSubTrackCommandEditor::UpdateFormFromCommand();
    auto* form = Form();
    auto* command = form ? dynamic_cast<TMirevoInteractivitySettingsCommand*>(form->Command()) : nullptr;
    if (!command) return;
    // Has to live until the last frame is filled, hence a local of the whole method.
    TInteractivityLimitsFormUpdating updating;
    // Declared after the fill guard and so destroyed before it: Force_Alles_Anzeigen still runs
    // while the form counts as updating. It also runs if a fill throws.
    const auto shown = qScopeGuard([form] { form->Force_Alles_Anzeigen(); });
    // Dataset 8 is the one on the Shader page and gets the grouped titles. The frames are used
    // without a null check, so the form's page table has to supply one for every dataset index.
    for (int i = 0; i < TMirevoInteractivitySettingsCommand::cDataSetCount; ++i)
        if (TQMX_InteractivityCommandSettingsDataset* set = command->GetDataSet(i))
            form->DatasetFrames[size_t(i)]->FillFrom(*set, i == 8 ? 4 : 1);
}

// Runs for one command at a time, with the same marks for each. A group is written when it is
// marked and IsCommandToUpdate accepts this command with the group's tick box.
void TInteractivityLimitsCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::UpdateCommandFromForm(ACommand);
    auto* form = Form();
    auto* C = dynamic_cast<TMirevoInteractivitySettingsCommand*>(ACommand);
    // A command of another type, a form with updating disabled or a hidden form leaves the
    // datasets untouched; the base class part above has run by then.
    if (!form || !C || form->DisableUpdateToProject() || !form->isVisible()) return;
    const TCustomCommandClass& cls = TMirevoInteractivitySettingsCommand::Class();
    bool written = false;
    for (int d = 0; d < TMirevoInteractivitySettingsCommand::cDataSetCount; ++d) {
        TFrame_InteractivityLimitsSingleDatasetEditor* frame = form->DatasetFrames[size_t(d)];
        TQMX_InteractivityCommandSettingsDataset* set = C->GetDataSet(d);
        if (!frame || !set) continue;
        if (frame->BasicsMarked() &&
            IsCommandToUpdate(ACommand, frame->Checkbox_Selected_BasicSettings->isChecked(), cls)) {
            // Called ahead of the setters, here and for the limits, so at this point the dataset
            // still holds its old values.
            SomeParameterChanged_Check(ACommand, QString(), false, true);
            written |= frame->WriteBasics(*set);
        }
        // The rows were made for the command shown, and another selected command may hold fewer
        // limits. With 8 rows and 4 limits only 0 to 3 are visited.
        const int limits = std::min(frame->Limits_FrameCount(), set->LimitsCount());
        for (int i = 0; i < limits; ++i) {
            if (!frame->LimitMarked(i) ||
                !IsCommandToUpdate(ACommand, frame->Limits_Frame(i)->CheckBox_Selected_Limits->isChecked(), cls))
                continue;
            // A limit whose texts are no numbers is reported and stays.
            float min = 0;
            float max = 0;
            // A failed read skips this limit alone, including its description; the loop goes on
            // with the next one.
            if (!frame->ReadLimit(i, min, max, form->windowTitle())) continue;
            SomeParameterChanged_Check(ACommand, QString(), false, true);
            set->SetLimit_Min(i, min);
            set->SetLimit_Max(i, max);
            set->SetLimit_Description(i, frame->Limits_Frame(i)->scMemo_Description->toPlainText());
            written = true;
        }
    }
    // Asked for once after all datasets rather than per value, and only if something was written
    // and the change flag is set.
    if (written && FSomeParameterChanged) CallIfSet(HTTPServerServices().ForceUpdate);
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_InteractivityLimitsCommandEditor::TForm_InteractivityLimitsCommandEditor(QWidget* AOwner)
    : TForm_CustomSubTrackCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_InteractivityLimitsCommandEditor"));
    setWindowTitle(QStringLiteral("Interactivity-limits command Editor"));
    // The pages start without a parent; insertTab gives them one at the end of the constructor.
    // The layout made here is the one later reached through layout().
    auto page = [](const QString& Name) {
        auto* widget = new QWidget;
        widget->setObjectName(Name);
        auto* column = new QVBoxLayout(widget);
        column->setContentsMargins(2, 2, 2, 2);
        return widget;
    };
    TabSheet_Limits_Object = page(QStringLiteral("TabSheet_Limits_Object"));
    TabSheet_Limits_Mask = page(QStringLiteral("TabSheet_Limits_Mask"));
    TabSheet_Limits_Shader = page(QStringLiteral("TabSheet_Limits_Shader"));
    PageControl_Limits_Object = new QTabWidget(TabSheet_Limits_Object);
    PageControl_Limits_Object->setObjectName(QStringLiteral("PageControl_Limits_Object"));
    TabSheet_Limits_Object->layout()->addWidget(PageControl_Limits_Object);
    PageControl_Limits_Mask = new QTabWidget(TabSheet_Limits_Mask);
    PageControl_Limits_Mask->setObjectName(QStringLiteral("PageControl_Limits_Mask"));
    TabSheet_Limits_Mask->layout()->addWidget(PageControl_Limits_Mask);
    // The pages in dialog order with the dataset index each shows.
    struct TPage {
        // Null stands for the Shader page, which has no inner tabs and holds its frame directly.
        QTabWidget* Tabs;
        const char* Caption;
        const char* Name;
        int DataSet;
    };
    // Tab order and dataset order differ: Rotation comes before Scaling on screen, but shows
    // dataset 4 while Scaling shows 3, and for the mask 7 comes before 6. Changing a DataSet
    // number would connect a page to other values of the command.
    const TPage pages[] = {
        {PageControl_Limits_Object, "RGB", "Frame_InteractivityLimitsSingleDatasetEditor_Object_RGB", 0},
        {PageControl_Limits_Object, "A", "Frame_InteractivityLimitsSingleDatasetEditor_Object_A", 1},
        {PageControl_Limits_Object, "Position", "Frame_InteractivityLimitsSingleDatasetEditor_Object_Position", 2},
        {PageControl_Limits_Object, "Rotation", "Frame_InteractivityLimitsSingleDatasetEditor_Object_Rotation", 4},
        {PageControl_Limits_Object, "Scaling", "Frame_InteractivityLimitsSingleDatasetEditor_Object_Scaling", 3},
        {PageControl_Limits_Mask, "Position", "Frame_InteractivityLimitsSingleDatasetEditor_Mask_Position", 5},
        {PageControl_Limits_Mask, "Rotation", "Frame_InteractivityLimitsSingleDatasetEditor_Mask_Rotation", 7},
        {PageControl_Limits_Mask, "Scaling", "Frame_InteractivityLimitsSingleDatasetEditor_Mask_Scaling", 6},
        {nullptr, "Shader", "Frame_InteractivityLimitsSingleDatasetEditor_Shader", 8},
    };
    for (const TPage& p : pages) {
        auto* frame = new TFrame_InteractivityLimitsSingleDatasetEditor;
        frame->setObjectName(QString::fromLatin1(p.Name));
        if (p.Tabs)
            p.Tabs->addTab(frame, QString::fromLatin1(p.Caption));
        else
            TabSheet_Limits_Shader->layout()->addWidget(frame);
        // Stored by dataset index, not by tab position, because the fill and write loops use the
        // same index for frame and dataset.
        DatasetFrames[size_t(p.DataSet)] = frame;
    }
    // Positions 1 to 3 leave the first page of the base form in front, and the Object page is then
    // the one opened.
    PageControl_Editor->insertTab(1, TabSheet_Limits_Object, QStringLiteral("Object"));
    PageControl_Editor->insertTab(2, TabSheet_Limits_Mask, QStringLiteral("Mask"));
    PageControl_Editor->insertTab(3, TabSheet_Limits_Shader, QStringLiteral("Shader"));
    PageControl_Editor->setCurrentIndex(1);
    // Only enlarges: a width of 500 becomes 600, while 800 stays.
    resize(std::max(width(), 600), std::max(height(), 520));
}

// Clearing the marks in UpdateCommandFromForm instead would let the first command take the edits
// and leave the other selected ones without them.
void TForm_InteractivityLimitsCommandEditor::ResetEditFlags() {
    TForm_CustomSubTrackCommandEditor::ResetEditFlags();
    // The pass handled the edited command and every selected one.
    for (TFrame_InteractivityLimitsSingleDatasetEditor* frame : DatasetFrames)
        if (frame) frame->Marked.clear();
}

#include "moc_InteractivityLimitsEditor_DLG.cpp"

// Explicit instantiation: the template's member code is generated here, where the command and form
// types are complete and the implementation header is included.
template class TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoInteractivitySettingsCommand,
                                TForm_InteractivityLimitsCommandEditor>;
