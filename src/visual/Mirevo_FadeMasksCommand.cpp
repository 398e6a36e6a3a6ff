/*
 * Presents the fade-mask values of a command as an editable tree: a root, one node per mask
 * configuration, and below it one row per group of values. The values lie in one flat array, a
 * fixed-size block per configuration, and a static row table maps each tree row to its part of the
 * block. Building the tree stores the configuration and row numbers in the node data. Cell text,
 * editor creation and edits later use these numbers to find the floats again, so the tree holds
 * positions and not values. An edit writes directly into the command's array.
 */
#include "visual/Mirevo_FadeMasksCommand.h"

#include "foundation/QMX_ValueFormatting.h"
#include "services/CommandEditorServices.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <QStringList>

#include <array>
#include <cmath>
#include <memory>

namespace {

// The position in this list is the value's index within a configuration. It has to agree with the
// row table and with MaskConfigDefault, which takes indexes 2 and 3 to be the scalings.
const std::array<QString, TMirevoObjectFadeMasksCommand::cMaskConfigNumValues>& maskConfigNames() {
    static const std::array<QString, TMirevoObjectFadeMasksCommand::cMaskConfigNumValues> names = {
        QStringLiteral("Position.x"),    QStringLiteral("Position.y"),    QStringLiteral("Scaling.x"),
        QStringLiteral("Scaling.y"),     QStringLiteral("Rotation"),      QStringLiteral("MipLODBias"),
        QStringLiteral("MinLOD"),        QStringLiteral("MaxLOD"),        QStringLiteral("BorderColor.r"),
        QStringLiteral("BorderColor.g"), QStringLiteral("BorderColor.b"), QStringLiteral("BorderColor.a")};
    return names;
}

}  // namespace

// The pointer leads into the command's own values, so writing through it changes the command. It
// is null when the block of configuration K does not lie completely within the existing values, so
// callers have to test it.
float* TMirevoObjectFadeMasksCommand::GetMaskConfig(int K) {
    const int first = GetMaskConfigValueIndex(K);
    if (first < 0 || first + cMaskConfigNumValues > ValueCount()) return nullptr;
    return AddressOfValues() + first;
}

// Returns a reference to static storage in both cases, so it stays valid after the call. An index
// out of range gives an empty name.
const QString& TMirevoObjectFadeMasksCommand::MaskConfigValueName(int Index) {
    static const QString none;
    return Index >= 0 && Index < cMaskConfigNumValues ? maskConfigNames()[size_t(Index)] : none;
}

float TMirevoObjectFadeMasksCommand::MaskConfigDefault(int Index) {
    // The scalings are 1, everything else 0.
    return Index == 2 || Index == 3 ? 1.0f : 0.0f;
}

// ---------------------------------------------------------------------------
// Parameter tree
// ---------------------------------------------------------------------------

namespace {

// Count has two uses: the number of floats the row covers, and the number of value columns, from 1
// to Count, that can be shown and edited.
struct TFadeMasksTreeRow {
    const char* Label;
    int FirstValue;  // within a configuration
    int Count;
};
// Together the rows cover indexes 0 to 11 without gap or overlap. MipBias, for instance, takes 5
// to 7, which are MipLODBias, MinLOD and MaxLOD. The summary names in InTreeEditor_GetCellText are
// matched by position, so a row added or moved here must be added or moved there too.
constexpr std::array<TFadeMasksTreeRow, 5> cFadeMasksTreeRows = {
    {{"Position", 0, 2}, {"Scaling", 2, 2}, {"Rotation", 4, 1}, {"MipBias", 5, 3}, {"BorderColor", 8, 4}}};

bool fadeMasksConfigOk(int K) { return K >= 0 && K < TMirevoObjectFadeMasksCommand::cMaskConfigCount; }
bool fadeMasksRowOk(int Row) { return Row >= 0 && Row < int(cFadeMasksTreeRows.size()); }

// The form of a cell and of its editor: 7 decimals, "00" before the integer digits.
QString fadeMasksCellText(float Value) { return FloatToStrTrim(Value, false, 7, false); }
// The form of the summaries: trailing zeros removed down to one decimal.
QString fadeMasksShortText(float Value) { return FloatToStrShort(Value, 7); }

QString fadeMasksValueList(const float* Values, int Count) {
    QStringList parts;
    for (int i = 0; i < Count; ++i) parts << fadeMasksShortText(Values[i]);
    return parts.join(QStringLiteral(", "));
}

}  // namespace

// Level 0 are the configurations and level 1 their rows. Deeper levels have no children, which
// ends the tree there.
int TMirevoObjectFadeMasksCommand::InTreeEditor_RowCount(int Level) {
    if (Level == 0) return cMaskConfigCount;
    if (Level == 1) return int(cFadeMasksTreeRows.size());
    return 0;
}

void TMirevoObjectFadeMasksCommand::InTreeEditor_SetRowData(
    int Level, int NodeNr, TVirtualTreeNodeData_Command_InTreeEditor& Data,
    const TVirtualTreeNodeData_Command_InTreeEditor* ParentData) {
    // Everything is reset first, so a level 1 call without a parent or with an unknown row leaves
    // -1 indexes and a count of 0 instead of old values.
    Data.NodeNr = -1;
    Data.ParameterArrayIndex = -1;
    Data.ParameterIndex = -1;
    Data.ParameterCount = 0;
    if (Level == 0) {
        Data.NodeNr = NodeNr;
        Data.ParameterArrayIndex = NodeNr;
    } else if (Level == 1 && ParentData && fadeMasksRowOk(NodeNr)) {
        const int k = ParentData->ParameterArrayIndex;
        Data.NodeNr = NodeNr;
        Data.ParameterArrayIndex = k;
        // The index counts from the start of the whole value array. With 12 values per
        // configuration, the MipBias row of configuration 2 starts at 2 * 12 + 5 = 29 and covers 3
        // values.
        Data.ParameterIndex = k * cMaskConfigNumValues + cFadeMasksTreeRows[size_t(NodeNr)].FirstValue;
        Data.ParameterCount = cFadeMasksTreeRows[size_t(NodeNr)].Count;
    }
}

bool TMirevoObjectFadeMasksCommand::InTreeEditor_AddToTree(TCommandParameterTree* VirtualTree, TVirtualNode* BaseNode) {
    if (!VirtualTree) return false;
    auto root = std::make_unique<TVirtualTreeNodeData_Command_InTreeEditor>();
    root->Command = this;
    // Level -1 marks the root, which InTreeEditor_GetCellText labels "Masks" in column 0.
    root->Level = -1;
    root->ParameterIndex = -2;
    TVirtualNode* rootNode = VirtualTree->AddChild(BaseNode, std::move(root));
    for (int k = 0; k < InTreeEditor_RowCount(0); ++k) {
        auto config = std::make_unique<TVirtualTreeNodeData_Command_InTreeEditor>();
        config->Command = this;
        config->Level = 0;
        InTreeEditor_SetRowData(0, k, *config, nullptr);
        // The copy has to be taken before the move below. Afterwards config is empty, while the
        // rows still need the parent's ParameterArrayIndex.
        const TVirtualTreeNodeData_Command_InTreeEditor parent = *config;
        TVirtualNode* configNode = VirtualTree->AddChild(rootNode, std::move(config));
        for (int row = 0; row < InTreeEditor_RowCount(1); ++row) {
            auto data = std::make_unique<TVirtualTreeNodeData_Command_InTreeEditor>();
            data->Command = this;
            data->Level = 1;
            InTreeEditor_SetRowData(1, row, *data, &parent);
            VirtualTree->AddChild(configNode, std::move(data));
        }
    }
    return false;
}

bool TMirevoObjectFadeMasksCommand::InTreeEditor_GetCellText(TVSTGetCellTextEventArgs& E) {
    E.CellText.clear();
    const TVirtualTreeNodeData_Command_InTreeEditor* data = E.NodeData;
    if (!data) return false;
    const int k = data->ParameterArrayIndex;
    // An index outside the configurations is reported in the cell itself, before anything is read
    // through it.
    if (!fadeMasksConfigOk(k)) {
        E.CellText = QStringLiteral("PAI out of range(") + QString::number(k) + QLatin1Char(')');
        return true;
    }
    // May be null when the command holds too few values. The labels are still shown then, while
    // the value cells and summaries stay empty.
    const float* config = GetMaskConfig(k);
    if (data->Level == -1) {
        if (E.Column == 0) E.CellText = QStringLiteral("Masks");
        return true;
    }
    if (data->Level == 0) {
        if (E.Column != 0) return true;
        QString text = k == 0 ? QStringLiteral("Image") : QStringLiteral("Mask[") + QString::number(k) + u']';
        // The description is optional. Without a referenced command, or with one of another type,
        // the label stays as it is.
        if (auto* reference = dynamic_cast<TMirevoObjectLoadObjectCommand*>(ReferenceLoadObjectCommand())) {
            const QString description = reference->GetTex_Description(k);
            if (!description.isEmpty()) text += u'[' + description + u']';
        }
        if (config) {
            static const char* const cSummaryNames[] = {"Pos", "Scaling", "Rot", "Mip", "BC"};
            for (size_t row = 0; row < cFadeMasksTreeRows.size(); ++row) {
                const TFadeMasksTreeRow& r = cFadeMasksTreeRows[row];
                bool differs = false;
                // A row enters the summary only if one of its values is not the default, and a NaN
                // counts as different. With a position of (0.5, 0) and everything else at its
                // default, configuration 0 reads "Image  Pos(0.5, 0.0)" when it has no
                // description.
                for (int i = r.FirstValue; i < r.FirstValue + r.Count; ++i)
                    if (std::isnan(config[i]) || config[i] != MaskConfigDefault(i)) differs = true;
                if (differs)
                    text += QStringLiteral("  ") + QLatin1String(cSummaryNames[row]) + u'(' +
                            fadeMasksValueList(config + r.FirstValue, r.Count) + u')';
            }
        }
        E.CellText = text;
        return true;
    }
    if (data->Level == 1 && fadeMasksRowOk(data->NodeNr)) {
        const TFadeMasksTreeRow& r = cFadeMasksTreeRows[size_t(data->NodeNr)];
        if (E.Column == 0) {
            E.CellText = QLatin1String(r.Label);
        } else if (E.Column >= 1 && E.Column <= r.Count && config) {
            // Column 0 holds the label, so the values start at column 1. Column 3 of MipBias reads
            // index 5 + 3 - 1 = 7, the MaxLOD. Columns beyond the row's count stay empty.
            E.CellText = fadeMasksCellText(config[r.FirstValue + E.Column - 1]);
        } else if (E.Column < 0 && config) {
            // A negative column asks for the row as a single text, for example
            // "Mask[2].Rotation(0.0)".
            E.CellText = QStringLiteral("Mask[") + QString::number(k) + QStringLiteral("].") + QLatin1String(r.Label) +
                         u'(' + fadeMasksValueList(config + r.FirstValue, r.Count) + u')';
        }
    }
    return true;
}

bool TMirevoObjectFadeMasksCommand::InTreeEditor_InitEditorLink(TQMXCommand_InTreeEditorLink*& EditorLink,
                                                                TVirtualTreeNodeData_Command_InTreeEditor*& NodeData,
                                                                bool /*Edit*/) {
    // Only value rows of this very command are editable. The root and the configuration nodes are
    // refused.
    if (!EditorLink || !NodeData || NodeData->Command != this || NodeData->Level != 1) return false;
    const int k = NodeData->ParameterArrayIndex;
    if (!fadeMasksConfigOk(k) || !fadeMasksRowOk(NodeData->NodeNr)) return false;
    const TInTreeEditorCell cell =
        CallOr(CommandEditorServices().InTreeEditor_LinkCell, TInTreeEditorCell{}, EditorLink);
    const TFadeMasksTreeRow& r = cFadeMasksTreeRows[size_t(NodeData->NodeNr)];
    // Refuses the label column and the columns the row does not use, so Rotation can be edited in
    // column 1 only.
    if (cell.Column < 1 || cell.Column > r.Count) return false;
    const float* config = GetMaskConfig(k);
    if (!config) return false;
    // The editor starts with the same 7-decimal text that the cell shows, so opening it does not
    // alter how the value reads.
    return CallOr(CommandEditorServices().InTreeEditor_NewNumberEdit, false, EditorLink,
                  fadeMasksCellText(config[r.FirstValue + cell.Column - 1]));
}

// Repeats the checks made when the editor was created, because it finds the cell anew from the
// edit's link and then writes to memory. Each change that parses as a number takes effect at once,
// without a separate confirming step here.
void TMirevoObjectFadeMasksCommand::InTreeEditor_MouseUpDownEdit_OnChange(
    TQMX_InTreeEditorLink_TMouseUpDownEdit*& Edit, TVirtualTreeNodeData_Command_InTreeEditor*& NodeData) {
    if (!Edit || !NodeData || NodeData->Command != this || NodeData->Level != 1) return;
    const TCommandEditorServices& services = CommandEditorServices();
    TQMXCommand_InTreeEditorLink* link = CallOr(services.InTreeEditor_NumberEditLink, nullptr, Edit);
    const TInTreeEditorCell cell = CallOr(services.InTreeEditor_LinkCell, TInTreeEditorCell{}, link);
    if (cell.Column < 1) return;
    const int k = NodeData->ParameterArrayIndex;
    if (!fadeMasksConfigOk(k)) {
        CallIfSet(services.InTreeEditor_SetNumberEditText, Edit,
                  QStringLiteral("PAI out of range(") + QString::number(k) + u')');
        return;
    }
    if (!fadeMasksRowOk(NodeData->NodeNr)) return;
    const TFadeMasksTreeRow& r = cFadeMasksTreeRows[size_t(NodeData->NodeNr)];
    float* config = GetMaskConfig(k);
    if (!config || cell.Column > r.Count) return;
    // '.' as decimal separator; a text that is no number keeps the value.
    bool ok = false;
    const float value = CallOr(services.InTreeEditor_NumberEditText, QString(), Edit).trimmed().toFloat(&ok);
    // While typing, the text can be empty or just "-". Such a state returns here and the last
    // valid number stays in place.
    if (!ok) return;
    // The same index formula as for the cell text and the editor's initial text. The three must
    // stay alike, or an edit would land in a different value than the one shown.
    config[r.FirstValue + cell.Column - 1] = value;
    // Comes after the write, so that cells drawn again because of it read the new value.
    InTreeEditor_InvalidateSiblings(cell.Tree, cell.Node);
}
