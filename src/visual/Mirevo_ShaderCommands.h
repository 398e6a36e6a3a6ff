#pragma once
// The shader commands of the object tracks: "Shader: Fade parameters" fades
// all 50 shader variables (200 values, older projects' keys read by
// version), "Shader: Fade value" fades one variable on one of 20 channels,
// which the reference load-object command assigns to a variable; the
// variable's description is read from the technique's effect file and kept
// until the commands or the reference change.

#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_ShaderVarDescr.h"
#include "visual/Mirevo_Commands.h"

#include <vector>

class TMirevoObjectLoadObjectCommand;

class TMirevoShaderFadeAllValuesCommand : public TMirevoCustomFadeScaleCommand {
public:
    explicit TMirevoShaderFadeAllValuesCommand(TCustomCommandListmanager* AOwner)
        : TMirevoCustomFadeScaleCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class();

    static constexpr int Num_ShaderVariables = QMX_ShaderVarCount;
    // Variable n (0..49): values 4n..4n+3; outside: zeros, nothing written.
    TQMX_Value4 GetShaderVariable(int N) const;
    // Written as given (no clamping): presets and "reset all to zero".
    void SetShaderVariable(int N, const TQMX_Value4& Value);
    // All 200 values are 0.
    bool AllValuesAreDefault() const;
    // The value keys, then the first value of each variable from the keys of
    // older project versions.
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;

    // --- parameter tree of the command editors (Mirevo_ShaderFadeAllTree.cpp) ----------------
    // "Shader variables", one node per variable ("[n]  " with its description
    // and the summary of its non-zero values) and below it the component
    // names and values (row 1 edited in place), for a colour variable also a
    // colour row (a click opens the colour dialog). The descriptions are
    // those of the reference load-object command's technique as the last
    // refresh found them.
    void RefreshShaderVarDescriptions();
    const TQMX_ShaderVarDescr& TreeShaderVarDescr(int N) const;
    bool InTreeEditor_AddToTree(TCommandParameterTree* VirtualTree, TVirtualNode* BaseNode) override;
    bool InTreeEditor_GetCellText(TVSTGetCellTextEventArgs& E) override;
    void InTreeEditor_AfterCellPaint(TVirtualTreeNodeData_Command_InTreeEditor* NodeData, TCommandParameterTree* Sender,
                                     QPainter& TargetCanvas, TVirtualNode* Node, int Column, QRect& CellRect) override;
    bool InTreeEditor_InitEditorLink(TQMXCommand_InTreeEditorLink*& EditorLink,
                                     TVirtualTreeNodeData_Command_InTreeEditor*& NodeData, bool Edit) override;
    void InTreeEditor_MouseUpDownEdit_OnChange(TQMX_InTreeEditorLink_TMouseUpDownEdit*& Edit,
                                               TVirtualTreeNodeData_Command_InTreeEditor*& NodeData) override;
    // The colour row's dialog: red, green and blue into values 0 to 2 of the
    // variable, its alpha stays.
    void InTreeEditor_ColorDialog_OnChange(TQMX_InTreeEditorLink_TColorDialog*& ColorDialog,
                                           TVirtualTreeNodeData_Command_InTreeEditor*& NodeData) override;

private:
    std::vector<TQMX_ShaderVarDescr> FTreeDescriptions;
};

class TMirevoCustomShaderFadeValueCommand : public TMirevoCustomFadePositionCommand {
public:
    explicit TMirevoCustomShaderFadeValueCommand(TCustomCommandListmanager* AOwner)
        : TMirevoCustomShaderFadeValueCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class();

    // True when the description of the channel's variable is at hand: the
    // reference load-object command on this address, its technique's
    // descriptions read (kept until the command lists change or another
    // command becomes the reference). A failed read drops what was kept.
    bool FindShaderTechniqueDescriptionData() const;
    // The channel's assignment and the assigned variable's description as
    // the last successful look-up left them.
    const TQMX_ShaderTrackToShaderVar_Assigner& SVAssigner() const { return FSVAssigner; }
    const TQMX_ShaderVarDescr& SVDescr() const { return FSVDescr; }
    const TQMX_ShaderVarDescriptionsOfTechnique& SVDescriptions() const { return FSVDescriptions; }
    // A colour variable shows as colour.
    bool IsColorRGBa() const override;
    // Values past the used ones stay at their defaults.
    void SetValue(int Index, float Value) override;

protected:
    TMirevoCustomShaderFadeValueCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);

private:
    TMirevoObjectLoadObjectCommand* ReferenceCommand() const;
    int CommandListsChangeTag() const;

    mutable TMirevoObjectLoadObjectCommand* FSVLoadObjectCommand = nullptr;
    mutable int FSVLoadObjectCommand_ParentCommandListManager_LastChangeTag = 0;
    mutable TQMX_ShaderTrackToShaderVar_Assigner FSVAssigner{};
    mutable TQMX_ShaderVarDescriptionsOfTechnique FSVDescriptions;
    mutable TQMX_ShaderVarDescr FSVDescr;
};

class TMirevoShaderFadeValueCommand : public TMirevoCustomShaderFadeValueCommand {
public:
    explicit TMirevoShaderFadeValueCommand(TCustomCommandListmanager* AOwner)
        : TMirevoCustomShaderFadeValueCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class();
};
