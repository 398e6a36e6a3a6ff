// The parameter tree of the shader fade-all-values command.

#include "foundation/QMX_ValueFormatting.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"
#include "services/CommandEditorServices.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_ShaderCommands.h"

#include <QPainter>

#include <algorithm>
#include <memory>

namespace {

constexpr int cShaderTreeVariableCount = TMirevoShaderFadeAllValuesCommand::Num_ShaderVariables;
// Row 0: the component names, row 1: the values, row 2 (colours only): the colour.
constexpr int cShaderTreeNamesRow = 0;
constexpr int cShaderTreeValuesRow = 1;
// The colour row comes last so that other variables can leave it out simply by having two rows
// instead of three.
constexpr int cShaderTreeColorRow = 2;

// Guards indexes that come from node data or from a description's VarID before they reach an
// array.
bool shaderTreeVariableOk(int N) { return N >= 0 && N < cShaderTreeVariableCount; }

// The form of a value cell and of its editor: 7 decimals, "00" before the integer digits.
QString shaderTreeCellText(float Value) { return FloatToStrTrim(Value, false, 7, false); }

QString shaderTreeSummary(const TQMX_Value4& Values, const TQMX_ShaderVarDescr& Descr) {
    // Four zeros give an empty string, so untouched variables show no brackets in the tree.
    bool any = false;
    for (float v : Values.Float) any = any || v != 0.0f;
    if (!any) return QString();
    return u'(' + ShaderVarValuesToString(Values, Descr, true, false, true, false, svctAdd) + QStringLiteral(")  ");
}

// The clamp has to come before the cast, as converting a float outside the byte range is
// undefined. The cast cuts off decimals: 0.5 gives 127, and 1.0 or 2.0 give 255.
uint8_t shaderTreeColorByte(float Component) { return uint8_t(std::clamp(Component, 0.0f, 1.0f) * 255.0f); }

}  // namespace

void TMirevoShaderFadeAllValuesCommand::RefreshShaderVarDescriptions() {
    // Emptying the table first means that every early return below leaves blank descriptions of
    // full length, not those of an earlier reference.
    FTreeDescriptions.assign(size_t(cShaderTreeVariableCount), TQMX_ShaderVarDescr{});
    TCustomCommand* found = nullptr;
    int addressDiff = 0;
    int connectionDiff = 0;
    bool foundDirect = false;
    FindReferenceLoadObjectCommand(found, -1, false, false, addressDiff, connectionDiff, foundDirect);
    // The cast of a null pointer is null, so a search without result and a command of another type
    // both end at the next test.
    auto* reference = dynamic_cast<TMirevoObjectLoadObjectCommand*>(found);
    if (!reference || reference->ShaderFile().isEmpty()) return;
    // A local list keeps a failed read away from the member table.
    TQMX_ShaderVarDescriptionsOfTechnique descriptions;
    if (!GetShaderVarDescriptionsOfTechnique(reference->ShaderFile(), reference->FShaderTechniqueToUse, descriptions,
                                             true))
        return;
    // The table is filled by VarID, not by position in the list. Ids outside the range are
    // skipped, and of two items with the same id the later one stays.
    for (const TQMX_ShaderVarDescr& item : descriptions.Items)
        if (shaderTreeVariableOk(item.VarID)) FTreeDescriptions[size_t(item.VarID)] = item;
}

const TQMX_ShaderVarDescr& TMirevoShaderFadeAllValuesCommand::TreeShaderVarDescr(int N) const {
    // Before the first refresh the table is empty and each N ends here. Being static, the blank
    // description can be returned by reference.
    static const TQMX_ShaderVarDescr none;
    return N >= 0 && N < int(FTreeDescriptions.size()) ? FTreeDescriptions[size_t(N)] : none;
}

// Builds three levels: a root (-1), one node per variable (0) and its rows (1). The other tree
// methods tell nodes apart by Level, NodeNr and ParameterArrayIndex alone, so these must agree
// with what is set here. The result is false even after the nodes were added, so it does not say
// whether the tree was filled.
bool TMirevoShaderFadeAllValuesCommand::InTreeEditor_AddToTree(TCommandParameterTree* VirtualTree,
                                                               TVirtualNode* BaseNode) {
    if (!VirtualTree) return false;
    auto root = std::make_unique<TVirtualTreeNodeData_Command_InTreeEditor>();
    // The editor and change handlers compare this pointer with themselves and refuse nodes of
    // another command.
    root->Command = this;
    root->Level = -1;
    root->ParameterIndex = -2;
    // The node data moves into the tree and root is null afterwards; children are attached through
    // the returned node.
    TVirtualNode* rootNode = VirtualTree->AddChild(BaseNode, std::move(root));
    for (int n = 0; n < cShaderTreeVariableCount; ++n) {
        auto variable = std::make_unique<TVirtualTreeNodeData_Command_InTreeEditor>();
        variable->Command = this;
        variable->Level = 0;
        variable->NodeNr = n;
        variable->ParameterArrayIndex = n;
        variable->ParameterIndex = -1;
        TVirtualNode* variableNode = VirtualTree->AddChild(rootNode, std::move(variable));
        // The row count is fixed while building, so RefreshShaderVarDescriptions has to run before
        // this. A later refresh that changes a variable's type does not add or remove its colour
        // row.
        const int rows = TreeShaderVarDescr(n).VarType == svtColor ? 3 : 2;
        for (int row = 0; row < rows; ++row) {
            auto data = std::make_unique<TVirtualTreeNodeData_Command_InTreeEditor>();
            data->Command = this;
            data->Level = 1;
            data->NodeNr = row;
            data->ParameterArrayIndex = n;
            data->ParameterIndex = n;
            // Names and values take four cells, one per component; the colour takes a single cell.
            data->ParameterCount = row == cShaderTreeColorRow ? 1 : 4;
            VirtualTree->AddChild(variableNode, std::move(data));
        }
    }
    return false;
}

bool TMirevoShaderFadeAllValuesCommand::InTreeEditor_GetCellText(TVSTGetCellTextEventArgs& E) {
    // Cells that no branch below fills stay blank and still return true; only missing node data
    // returns false.
    E.CellText.clear();
    const TVirtualTreeNodeData_Command_InTreeEditor* data = E.NodeData;
    if (!data) return false;
    if (data->Level == -1) {
        if (E.Column == 0) E.CellText = QStringLiteral("Shader variables");
        return true;
    }
    const int n = data->ParameterArrayIndex;
    if (!shaderTreeVariableOk(n)) return true;
    const TQMX_ShaderVarDescr& descr = TreeShaderVarDescr(n);
    const TQMX_Value4 values = GetShaderVariable(n);
    if (data->Level == 0) {
        if (E.Column != 0) return true;
        // Variable 7 described as Glow gives "[7]  Glow   ", followed by the summary if a value is
        // not zero.
        QString text = u'[' + QString::number(n) + QStringLiteral("]  ");
        if (!descr.VarDescription.isEmpty()) text += descr.VarDescription + QStringLiteral("   ");
        E.CellText = text + shaderTreeSummary(values, descr);
        return true;
    }
    if (data->Level != 1) return true;
    // A negative column gets the text for the row as a whole. It must be handled here, because the
    // tests below check only the upper limit and -1 would index in front of the four values.
    if (E.Column < 0) {
        E.CellText = ShaderVarName(n);
        if (!descr.VarDescription.isEmpty()) E.CellText += QStringLiteral("  ") + descr.VarDescription;
        E.CellText += shaderTreeSummary(values, descr);
        return true;
    }
    if (data->NodeNr == cShaderTreeNamesRow && E.Column <= 3)
        E.CellText = QStringLiteral("  ") + descr.ValueBaseDescription(E.Column, false, false);
    else if (data->NodeNr == cShaderTreeValuesRow && E.Column <= 3)
        E.CellText = shaderTreeCellText(values.Float[E.Column]);
    else if (data->NodeNr == cShaderTreeColorRow && E.Column == 0)
        E.CellText = QStringLiteral(" 000:00:00.000 000:00:00.000 000:00:00.000 ");
    return true;
}

void TMirevoShaderFadeAllValuesCommand::InTreeEditor_AfterCellPaint(TVirtualTreeNodeData_Command_InTreeEditor* NodeData,
                                                                    TCommandParameterTree* /*Sender*/,
                                                                    QPainter& TargetCanvas, TVirtualNode* /*Node*/,
                                                                    int Column, QRect& CellRect) {
    // The colour row shows the colour over the whole cell.
    if (!NodeData || NodeData->Level != 1 || NodeData->NodeNr != cShaderTreeColorRow || Column != 0) return;
    const int n = NodeData->ParameterArrayIndex;
    if (!shaderTreeVariableOk(n)) return;
    const TQMX_Value4 values = GetShaderVariable(n);
    TargetCanvas.setPen(Qt::darkGray);
    // Three arguments make an opaque QColor, so the variable's alpha has no influence on the field
    // shown.
    TargetCanvas.setBrush(QColor(shaderTreeColorByte(values.Float[0]), shaderTreeColorByte(values.Float[1]),
                                 shaderTreeColorByte(values.Float[2])));
    // A cell of 100 by 20 gives a rectangle of 97 by 17. Qt's outline adds a pixel at the right
    // and bottom, which leaves a margin of one pixel all round.
    TargetCanvas.drawRoundedRect(CellRect.adjusted(1, 1, -2, -2), 4, 4);
}

bool TMirevoShaderFadeAllValuesCommand::InTreeEditor_InitEditorLink(
    TQMXCommand_InTreeEditorLink*& EditorLink, TVirtualTreeNodeData_Command_InTreeEditor*& NodeData, bool /*Edit*/) {
    if (!EditorLink || !NodeData || NodeData->Command != this || NodeData->Level != 1 ||
        !shaderTreeVariableOk(NodeData->ParameterArrayIndex))
        return false;
    const TInTreeEditorCell cell =
        CallOr(CommandEditorServices().InTreeEditor_LinkCell, TInTreeEditorCell{}, EditorLink);
    if (NodeData->NodeNr == cShaderTreeColorRow) {
        // The colour dialog does its work before it returns: no editor stays
        // in the cell.
        if (cell.Column < 0) return false;
        const TQMX_Value4 values = GetShaderVariable(NodeData->ParameterArrayIndex);
        // The result is ignored; a chosen colour is written by InTreeEditor_ColorDialog_OnChange.
        // Alpha is passed along although that handler leaves it unchanged.
        CallOr(CommandEditorServices().InTreeEditor_ExecColorDialog, false, EditorLink,
               TInTreeEditorColorValue{values.Float[0], values.Float[1], values.Float[2], values.Float[3]});
        return false;
    }
    // Also keeps the column within the four floats indexed in the next statement.
    if (NodeData->NodeNr != cShaderTreeValuesRow || cell.Column < 0 || cell.Column > 3) return false;
    return CallOr(CommandEditorServices().InTreeEditor_NewNumberEdit, false, EditorLink,
                  shaderTreeCellText(GetShaderVariable(NodeData->ParameterArrayIndex).Float[cell.Column]));
}

void TMirevoShaderFadeAllValuesCommand::InTreeEditor_MouseUpDownEdit_OnChange(
    TQMX_InTreeEditorLink_TMouseUpDownEdit*& Edit, TVirtualTreeNodeData_Command_InTreeEditor*& NodeData) {
    if (!Edit || !NodeData || NodeData->Command != this || NodeData->Level != 1 ||
        NodeData->NodeNr != cShaderTreeValuesRow)
        return;
    const int n = NodeData->ParameterArrayIndex;
    if (!shaderTreeVariableOk(n)) return;
    const TCommandEditorServices& services = CommandEditorServices();
    // The edit control leads to its link and the link to the cell, which tells which component is
    // being edited.
    TQMXCommand_InTreeEditorLink* link = CallOr(services.InTreeEditor_NumberEditLink, nullptr, Edit);
    const TInTreeEditorCell cell = CallOr(services.InTreeEditor_LinkCell, TInTreeEditorCell{}, link);
    if (cell.Column < 0 || cell.Column > 3) return;
    // '.' as decimal separator; a text that is no number keeps the value.
    bool ok = false;
    const float value = CallOr(services.InTreeEditor_NumberEditText, QString(), Edit).trimmed().toFloat(&ok);
    // Empty text fails the conversion too, so clearing the field while typing does not write a
    // zero.
    if (!ok) return;
    // All four values are read and written back with one replaced, which keeps the other three. An
    // entry of 3.5 is stored as typed, since SetShaderVariable does not clamp.
    TQMX_Value4 values = GetShaderVariable(n);
    values.Float[cell.Column] = value;
    SetShaderVariable(n, values);
    // The variable's other rows depend on the same values: a new red component also changes the
    // colour row.
    InTreeEditor_InvalidateSiblings(cell.Tree, cell.Node);
}

void TMirevoShaderFadeAllValuesCommand::InTreeEditor_ColorDialog_OnChange(
    TQMX_InTreeEditorLink_TColorDialog*& ColorDialog, TVirtualTreeNodeData_Command_InTreeEditor*& NodeData) {
    if (!ColorDialog || !NodeData || NodeData->Command != this || NodeData->Level != 1) return;
    const int n = NodeData->ParameterArrayIndex;
    // The type is checked against the current table, so nothing is written if a refresh since the
    // tree was built made this variable something other than a colour.
    if (!shaderTreeVariableOk(n) || TreeShaderVarDescr(n).VarType != svtColor) return;
    const TCommandEditorServices& services = CommandEditorServices();
    const TInTreeEditorColorValue color =
        CallOr(services.InTreeEditor_ColorDialogValue, TInTreeEditorColorValue{}, ColorDialog);
    TQMX_Value4 values = GetShaderVariable(n);
    values.Float[0] = color.r;
    values.Float[1] = color.g;
    values.Float[2] = color.b;
    SetShaderVariable(n, values);
    TQMXCommand_InTreeEditorLink* link = CallOr(services.InTreeEditor_ColorDialogLink, nullptr, ColorDialog);
    const TInTreeEditorCell cell = CallOr(services.InTreeEditor_LinkCell, TInTreeEditorCell{}, link);
    // Comes after the write, so that rows drawn again read the new colour.
    InTreeEditor_InvalidateSiblings(cell.Tree, cell.Node);
}
