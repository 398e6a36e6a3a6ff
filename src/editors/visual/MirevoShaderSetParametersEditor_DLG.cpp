/*
 * Connects a set-parameters command, its editor and a form page of ten combo-box rows. Loading a
 * command makes the editor force a redraw, in which Alles_Anzeigen copies the form's status
 * entries into the boxes; a user's pick goes the other way, through ComboBox_ShaderSubtrackSelect
 * into the same entries. A counter shared by the forms marks a redraw in progress, and picks are
 * ignored while it is above zero. Writing back to the command is left to the base editor, after
 * which the object device at the command's address is flagged if a parameter changed.
 */
#include "editors/visual/MirevoShaderSetParametersEditor_DLG.h"
#include "editors/CommandEditorOf_Impl.h"

#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_Manager.h"
#include "visual/Mirevo_ShaderSetParametersCommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>

namespace {

// A counter and not a flag, so that overlapping redraws work: two of them raise it from 0 to 2,
// and it is back at 0 after the last one leaves.
std::atomic<int> ShaderSetParametersFormUpdateNesting{0};

bool shaderSetParametersFormUpdating() { return ShaderSetParametersFormUpdateNesting.load() > 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

void TMirevoShaderSetParametersCommandEditor::UpdateFormFromCommand() {
    // The base editor takes over the command first, so the forced redraw already shows its values.
    TCustomSubTrackCommandEditor::UpdateFormFromCommand();
    if (TForm_CustomCommandEditor* form = EditorForm()) form->Force_Alles_Anzeigen();
}

void TMirevoShaderSetParametersCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    // FSomeParameterChanged is read after the base call, so it has to stay in front of the test
    // below.
    TCustomSubTrackCommandEditor::UpdateCommandFromForm(ACommand);
    // The object of a changed command takes its parameters again.
    if (!FSomeParameterChanged || !dynamic_cast<TMirevoShaderSetParametersCommand*>(ACommand)) return;
    // The manager pointer is loaded once, so the test and the use see the same value. Without a
    // manager or a device at this address nothing is flagged, and the command keeps its change.
    if (TMirevoManager* manager = GlobalMirevoManager.load())
        if (TMirevo_ObjectDevice* device = manager->ObjectDevice(ACommand->Address()))
            device->SetNeedsUpdate_SetParameters(true);
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_MirevoShaderSetParametersCommandEditor::TForm_MirevoShaderSetParametersCommandEditor(QWidget* AOwner)
    : TForm_CustomSubTrackCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_MirevoShaderSetParametersCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Set-parameters command"));
    // Created without a parent; insertTab at the end of the constructor gives the page its owner.
    TabSheet_SubtrackCommandParameters = new QWidget;
    TabSheet_SubtrackCommandParameters->setObjectName(QStringLiteral("TabSheet_SubtrackCommandParameters"));
    // The ten rows keep their height; the page scrolls when the dialog is
    // lower than they are.
    auto* scroll = new QScrollArea(TabSheet_SubtrackCommandParameters);
    // Lets the rows widget follow the width of the scroll area instead of staying at its own
    // preferred size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QVBoxLayout(TabSheet_SubtrackCommandParameters);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll);
    auto* rows = new QWidget(scroll);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    const QString selectedHint = QStringLiteral("Change this parameter for all selected commands");
    // The number n ties everything together: row 3 is SubtrackRows[3], its controls' names end in
    // 3, and it shows entry 3 of the status.
    for (int n = 0; n < cSubtrackRows; ++n) {
        TSubtrackRow& row = SubtrackRows[size_t(n)];
        const QString digit = QString::number(n);
        row.Group = new QGroupBox(QStringLiteral("Shader subtrack ") + digit, rows);
        row.Group->setObjectName(QStringLiteral("GroupBox_ShaderSubtrack") + digit);
        auto* line = new QHBoxLayout(row.Group);
        line->setContentsMargins(4, 14, 4, 4);
        row.ComboBox_ShaderSubtrack_Type = new QComboBox(row.Group);
        row.ComboBox_ShaderSubtrack_Type->setObjectName(QStringLiteral("ComboBox_ShaderSubtrack_Type") + digit);
        row.Label_Op = new QLabel(QStringLiteral("Op."), row.Group);
        row.Label_Op->setToolTip(QStringLiteral("Operation (Add or multiply)"));
        row.ComboBox_ShaderSubtrack_CalcType = new QComboBox(row.Group);
        row.ComboBox_ShaderSubtrack_CalcType->setObjectName(QStringLiteral("ComboBox_ShaderSubtrack_CalcType") + digit);
        row.ComboBox_ShaderSubtrack_CalcType->setToolTip(QStringLiteral("Add or multiplicate"));
        row.CheckBox_Selected_ShaderSubtrack = new QCheckBox(QStringLiteral(" "), row.Group);
        row.CheckBox_Selected_ShaderSubtrack->setObjectName(QStringLiteral("CheckBox_Selected_ShaderSubtrack") + digit);
        row.CheckBox_Selected_ShaderSubtrack->setToolTip(selectedHint);
        line->addWidget(row.ComboBox_ShaderSubtrack_Type, 1);
        line->addWidget(row.Label_Op);
        line->addWidget(row.ComboBox_ShaderSubtrack_CalcType);
        line->addWidget(row.CheckBox_Selected_ShaderSubtrack);
        column->addWidget(row.Group);
        // The activated signal comes from a user's choice and not from setCurrentIndex. The row
        // number is captured by value because the lambda outlives the loop.
        connect(row.ComboBox_ShaderSubtrack_Type, &QComboBox::activated, this,
                [this, n](int Index) { ComboBox_ShaderSubtrackSelect(n, false, Index); });
        connect(row.ComboBox_ShaderSubtrack_CalcType, &QComboBox::activated, this,
                [this, n](int Index) { ComboBox_ShaderSubtrackSelect(n, true, Index); });
    }
    column->addStretch(1);
    scroll->setWidget(rows);
    // Index 1 is the second place in the page control; the dialog opens on this page.
    PageControl_Editor->insertTab(1, TabSheet_SubtrackCommandParameters, QStringLiteral("Parameters"));
    PageControl_Editor->setCurrentIndex(1);
}

TMirevoShaderSetParametersCommand* TForm_MirevoShaderSetParametersCommandEditor::ShaderSetParametersCommand() const {
    // Null when the form has no command or one of another type, so the result must be tested
    // before use.
    return dynamic_cast<TMirevoShaderSetParametersCommand*>(Command());
}

void TForm_MirevoShaderSetParametersCommandEditor::Alles_Anzeigen(QObject* Sender) {
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen(Sender);
    ShaderSetParametersFormUpdateNesting.fetch_add(1);
    // Lowers the counter however the function is left; a count that stayed up would block the
    // picks of every such form.
    const auto leave = qScopeGuard([] { ShaderSetParametersFormUpdateNesting.fetch_sub(1); });
    for (int n = 0; n < cSubtrackRows; ++n) {
        const TQMX_ShaderTrackToShaderVar_Assigner& entry = ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[n];
        const TSubtrackRow& row = SubtrackRows[size_t(n)];
        for (auto [box, index] : {std::pair{row.ComboBox_ShaderSubtrack_Type, int(entry.DestVarID)},
                                  std::pair{row.ComboBox_ShaderSubtrack_CalcType, int(entry.DestVarCalcType)}}) {
            // The lists have no items: an index outside them selects none.
            const int shown = index >= 0 && index < box->count() ? index : -1;
            // An entry of 3 is shown as 3 in a list of five items and as -1 in an empty one. A box
            // that already shows the right index is left alone.
            if (box->currentIndex() == shown) continue;
            const QSignalBlocker block(box);
            box->setCurrentIndex(shown);
        }
    }
}

void TForm_MirevoShaderSetParametersCommandEditor::ComboBox_ShaderSubtrackSelect(int Row, bool Calc, int Index) {
    // Rows 0 to 9 are valid. A negative index means no selection and must not reach the casts
    // below.
    if (shaderSetParametersFormUpdating() || DisableUpdateToProject() || Row < 0 || Row >= cSubtrackRows || Index < 0)
        return;
    // A reference into the form's own status: the pick is stored there and no command is touched.
    TQMX_ShaderTrackToShaderVar_Assigner& entry = ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[Row];
    if (Calc)
        entry.DestVarCalcType = TQMX_ShaderVarCalcType(Index);
    else
        entry.DestVarID = decltype(entry.DestVarID)(Index);
}

#include "moc_MirevoShaderSetParametersEditor_DLG.cpp"

// Emits the template's members for this editor here, where the form and command headers have made
// both types complete.
template class TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoShaderSetParametersCommand,
                                TForm_MirevoShaderSetParametersCommandEditor>;
