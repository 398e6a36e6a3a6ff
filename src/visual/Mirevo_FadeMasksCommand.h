#pragma once
// "Mask: Fade-parameters" of the object tracks: the ten mask configurations
// of an object's texture levels (the three image levels, then shader masks 0
// to 6), twelve values each: position, scaling, rotation, the mip settings
// and the border colour. It fades without interpolation choice.
//
// In an editor's parameter tree the command shows "Masks", one node per
// configuration ("Image", "Mask[1]" .. "Mask[9]", with its texture's
// description and a summary of the groups off their defaults) and five rows
// below each (Position, Scaling, Rotation, MipBias, BorderColor) whose value
// columns are edited in place.

#include "visual/Mirevo_Commands.h"

class TMirevoObjectFadeMasksCommand : public TMirevoCustomFadeScaleCommand {
public:
    explicit TMirevoObjectFadeMasksCommand(TCustomCommandListmanager* AOwner)
        : TMirevoCustomFadeScaleCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class();

    static constexpr int cMaskConfigCount = 10;
    static constexpr int cMaskConfigNumValues = 12;
    static int GetMaskConfigCount() { return cMaskConfigCount; }
    static int GetMaskConfigNumValues() { return cMaskConfigNumValues; }
    // The first value of configuration K (-1 outside 0..9).
    static int GetMaskConfigValueIndex(int K) { return K >= 0 && K < cMaskConfigCount ? K * cMaskConfigNumValues : -1; }
    // The twelve values of configuration K; null outside 0..9.
    float* GetMaskConfig(int K);
    // The value names of one configuration ("Position.x" ... "BorderColor.a")
    // and their defaults.
    static const QString& MaskConfigValueName(int Index);
    static float MaskConfigDefault(int Index);
    // Always interpolation 0.
    void SetInterpolation(int /*Value*/) override { TMirevoCustomFadeScaleCommand::SetInterpolation(0); }

    // --- parameter tree ---------------------------------------------------------------------
    // Level 0: the ten configurations; level 1: five rows under each.
    static int InTreeEditor_RowCount(int Level);
    // Fills Data of node NodeNr of Level under a node with ParentData.
    static void InTreeEditor_SetRowData(int Level, int NodeNr, TVirtualTreeNodeData_Command_InTreeEditor& Data,
                                        const TVirtualTreeNodeData_Command_InTreeEditor* ParentData);
    bool InTreeEditor_AddToTree(TCommandParameterTree* VirtualTree, TVirtualNode* BaseNode) override;
    bool InTreeEditor_GetCellText(TVSTGetCellTextEventArgs& E) override;
    bool InTreeEditor_InitEditorLink(TQMXCommand_InTreeEditorLink*& EditorLink,
                                     TVirtualTreeNodeData_Command_InTreeEditor*& NodeData, bool Edit) override;
    void InTreeEditor_MouseUpDownEdit_OnChange(TQMX_InTreeEditorLink_TMouseUpDownEdit*& Edit,
                                               TVirtualTreeNodeData_Command_InTreeEditor*& NodeData) override;
};
