#pragma once
// Warps: the configuration (grid, files, render meshes) and the renderer's
// warp manager: the warps available in the warp preset folder, the global
// screen warp (on or off and its name), the base warp and the lookup of a
// warp by name. No warp configuration is loaded by name here, so the lookup
// finds none and the editor edits nothing.

#include "foundation/Global_FileTypes.h"
#include "multihead/QMX_ConfigurationBase.h"
#include "multihead/QMX_EditorMouseEditing.h"
#include "multihead/QMX_RenderMeshData.h"
#include "multihead/QMX_WarpBezierPoints.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class TQMX_WarpConfiguration_Manager;

enum TQMX_WarpType : int32_t { wtWarp, wtSoftedgeMaskWarp };
enum TQMX_WarpEditorEditingMode : int32_t {
    weemZuzezuvoWarp,
    weemSoftedgeWarp_Left,
    weemSoftedgeWarp_Right,
    weemSoftedgeWarp_Top,
    weemSoftedgeWarp_Bottom
};

// The most cells a warp grid has per direction, so vertex and index counts
// stay far inside their integer ranges.
constexpr int cMaxWarpGridResolution = 1000;

// One geometric warp: a grid of GridResolutionX x GridResolutionY cells whose
// border follows the four border curves of its point set, whose inside
// blends two straight interpolations of them and adds the pushes of the
// additional points, with texture coordinates from the four texture corners
// and soft-edge coordinates for the head it is drawn on. Changes of points,
// calculation type or resolution mark every mesh for a rebuild, changes of a
// view value for new matrices; the work happens at the mesh's next use.
class TQMX_WarpConfiguration : public TQMX_ConfigurationFile<TQMX_WarpConfiguration_Manager>,
                               public TQMX_EditorState<TQMX_WarpConfiguration, TQMX_WarpBezierPoint> {
public:
    // FileName: the warp folder with the name of FromFileName and the kind's
    // extension (".ZEL_Warp" when FromFileName is empty).
    TQMX_WarpConfiguration(TQMX_WarpConfiguration_Manager* Assigned_Manager, const QString& FromFileName,
                           TQMX_WarpType WarpType);
    TQMX_WarpConfiguration(const TQMX_WarpConfiguration&) = delete;
    TQMX_WarpConfiguration& operator=(const TQMX_WarpConfiguration&) = delete;
    ~TQMX_WarpConfiguration();

    // Opens the warp's editor; true when the editor accepted, with Name
    // holding the name it returned. No operation opens an editor: always
    // false, Name unchanged.
    bool Edit(QString& Name);

    TQMX_WarpType WarpType() const { return FWarpType; }
    void SetWarpType(TQMX_WarpType Value);
    const TFileTypeDescr& Ending() const { return *FEnding; }

    int GridResolutionX() const { return FGridResolutionX; }
    int GridResolutionY() const { return FGridResolutionY; }
    // Kept within 1 .. cMaxWarpGridResolution.
    void SetGridResolutionX(int Value);
    void SetGridResolutionY(int Value);
    TQMX_MeshCalcType WarpCalcType() const { return FWarpCalcType; }
    void SetWarpCalcType(TQMX_MeshCalcType Value);
    bool UseDepthBuffer() const { return FUseDepthBuffer; }
    void SetUseDepthBuffer(bool Value) { FUseDepthBuffer = Value; }

    float WarpView_Zoom() const { return FWarpView_Zoom; }
    float WarpView_Stretch() const { return FWarpView_Stretch; }
    float WarpView_PanX() const { return FWarpView_PanX; }
    float WarpView_PanY() const { return FWarpView_PanY; }
    float WarpView_KeyStoneX() const { return FWarpView_KeyStoneX; }
    float WarpView_KeyStoneY() const { return FWarpView_KeyStoneY; }
    float WarpView_KeyStoneZ() const { return FWarpView_KeyStoneZ; }
    bool Preview_WarpView() const { return FPreview_WarpView; }
    // A value that differs (a NaN always does) is stored and the meshes get
    // new matrices.
    void SetWarpView_Zoom(float Value) { SetViewValue(FWarpView_Zoom, Value); }
    void SetWarpView_Stretch(float Value) { SetViewValue(FWarpView_Stretch, Value); }
    void SetWarpView_PanX(float Value) { SetViewValue(FWarpView_PanX, Value); }
    void SetWarpView_PanY(float Value) { SetViewValue(FWarpView_PanY, Value); }
    void SetWarpView_KeyStoneX(float Value) { SetViewValue(FWarpView_KeyStoneX, Value); }
    void SetWarpView_KeyStoneY(float Value) { SetViewValue(FWarpView_KeyStoneY, Value); }
    void SetWarpView_KeyStoneZ(float Value) { SetViewValue(FWarpView_KeyStoneZ, Value); }
    void SetPreview_WarpView(bool Value) { SetViewFlag(FPreview_WarpView, Value); }

    TQMX_WarpBezierScreen* WarpBezierScreen() const { return FWarpBezierScreen.get(); }
    TQMX_WarpBezierPoint* GetTopLine() const { return &FWarpBezierScreen->TopLine; }
    TQMX_WarpBezierPoint* GetRightLine() const { return &FWarpBezierScreen->RightLine; }
    TQMX_WarpBezierPoint* GetBottomLine() const { return &FWarpBezierScreen->BottomLine; }
    TQMX_WarpBezierPoint* GetLeftLine() const { return &FWarpBezierScreen->LeftLine; }
    TQMX_WarpBezierPoint* FirstAdditionalPoint() const { return FWarpBezierScreen->AdditionalPoints; }

    // The mesh of a drawing context (built or rebuilt when marked); nil
    // without a command manager, when the rendering lock is not had or when
    // building failed. FullStateRender: the editor preview.
    TQMX_MeshDataForCommandManager* Prepare_Rendering(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID,
                                                      bool FullStateRender);
    // Releases the mesh of a context, or every mesh with no command manager.
    void ResetDelete(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID, bool FullStateRender);
    // Draws the editor preview (FullStateRender) on the target bound on the
    // command manager's list with the renderer's soft-edge/warp techniques
    // (QMX_WarpConfiguration_Render.cpp): the unit source rectangle through
    // the warp view and the editor view, the grid, the control-vector lines
    // and the handles.
    // E_FAIL when nothing could be drawn (no command manager, no mesh, no
    // renderer or its passes not connected); S_FALSE when a technique was not
    // ready yet (the editor paints again); otherwise the last step's result
    // (E_FAIL after the handles, which report no result of their own).
    HRESULT Render(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID, bool FullStateRender);
    // The lines of the inner points' areas in factor space (the source's
    // outline in white, each area in grey when its point is selected, else
    // dim red, with eight lines from its source position), as the preview
    // shows them bent by the warp.
    void InnerPointAreaLines(const std::function<void(const TD3DXVECTOR3& FactorFrom, const TD3DXVECTOR3& FactorTo,
                                                      uint32_t ARGB)>& Line) const;
    int RenderMeshCount();
    // The mesh of a context key (case-insensitive), nil when none.
    TQMX_MeshDataForCommandManager* RenderMesh(const QString& Key);
    // The file (".ZEL_Warp" / ".ZEL_Softedge_warp"): true when read /
    // written. ContentOnly keeps FileName. Saving replaces an existing file
    // only once the new one is complete, and only after asking unless
    // NoOverwriteWarning.
    bool Load(const QString& SourceFileName, bool ContentOnly);
    bool Save(const QString& DestFileName, bool NoOverwriteWarning);
    // Marks every mesh: RecalcMesh rebuilds vertices and indices, otherwise
    // only the matrices.
    void ForceRecalcAll(bool RecalcMesh);
    // Clears selection and dragged point, the point set, and rebuilds.
    void ClearPoints();

    // The position on the line that starts at BezierLine (a corner) at
    // Factor, 0 at the corner, 1 at the next corner clockwise.
    TD3DXVECTOR3 BezierLinePositionAt(float Factor, const TQMX_WarpBezierPoint* BezierLine);
    // Sorts the lines, normalises the control vectors and places the
    // additional points' handles; run before vertices are computed.
    void CalculateWarpPoints();
    void ApplyControlVectorConstraints();
    void ApplyTexControlVectorConstraints();
    // The screen-space grid point at the factors (0..1, y down), without the
    // push of AddPoint_ToIgnore.
    void CalcVertexFor(float FactorX, float FactorY, TD3DXVECTOR3& Position,
                       const TQMX_WarpBezierPoint* AddPoint_ToIgnore);
    // Position and base texture coordinate; without FullStateRender (meshes
    // for the output) also the output's viewport offset correction.
    void CalcWarpVertexFor(float FactorX, float FactorY, TQMX_D3D_Warp_Vertex& Vertex, bool FullStateRender,
                           const TQMX_WarpBezierPoint* AddPoint_ToIgnore);
    // The soft-edge coordinate pairs of the areas the head of the rendered
    // preset uses; the other pairs stay.
    void CalcSoftedgeCoordsFor(int HeadID, float FactorX, float FactorY, TQMX_D3D_Warp_Vertex& Vertex);

    // Point operations of the editors (QMX_WarpConfiguration_PointOperations.cpp).
    // Position in screen space; the new inner point sits at the position in
    // factor space with anchors 0.25 around it. Nil when it cannot be made.
    TQMX_WarpBezierPoint* AddAdditionalPoint(const TD3DXVECTOR3& Position);
    // Deletes a selected in-line or inner point after asking (a time-out
    // answers No); corners only lose the selection. True unless the answer
    // was No.
    bool DeleteSelectedWarpPoint();
    // The border point after which a new in-line point at Position belongs
    // and its factor on that line; nil when the border is farther than
    // MaxDistance.
    TQMX_WarpBezierPoint* FindNearestBorderWarpPoint(float& NewSourceFactor, const TD3DXVECTOR3& Position,
                                                     float MaxDistance);
    // The first corner from StartPoint on (included) along NextPoint.
    TQMX_WarpBezierPoint* FindNextBorderline(TQMX_WarpBezierPoint* StartPoint) const;
    void SetSelected_WarpPoint(TQMX_WarpBezierPoint* Value);
    TQMX_WarpBezierPoint* Selected_WarpPoint() const { return FSelectedPoint; }
    // The texture corner of the selected corner, nil otherwise.
    TQMX_WarpBezierTexPoint* GetSelected_WarpTexPoint() const;
    bool IsCorner(const TQMX_WarpBezierPoint* Point) const;
    void ResetTopLeftPoint();
    void ResetTopRightPoint();
    void ResetBottomRightPoint();
    void ResetBottomLeftPoint();
    void ResetTopLeftTex();
    void ResetTopRightTex();
    void ResetBottomRightTex();
    void ResetBottomLeftTex();

    // Mouse editing on the editor preview (QMX_WarpConfiguration_MouseEditing.cpp):
    // hover, grab, drag, insertion and deletion by double click, view panning.
    // True when points, selection, hover or view changed (repaint). Holds the
    // rendering lock while it works.
    bool ProccessMouseEditing(const TQMX_EditorMouse& Mouse);
    // The editor preview's view on a client area of that size: the preview
    // mesh's matrices, which the renderer draws with, the editor's own
    // painting maps with and the mouse picks through.
    TQMX_EditorViewMapping EditorViewMapping(int ClientWidth, int ClientHeight) const;
    // The matrices of a mesh for the output or (FullStateRender) the editor
    // preview, from the view values as they stand (zooms near 0 held off
    // it as the preview mesh stores them).
    TQMX_MeshMatrices MeshMatrices(bool FullStateRender) const;
    // The zoom factor the hit radius is divided by (never 0): the warp
    // view's and the editor view's zoom while they are previewed.
    float EditorZoomFactor() const;
    // The steps of the mouse editing.
    using TWarpPicker = TQMX_EditorHandlePicker<TQMX_WarpBezierPoint>;
    friend struct TQMX_EditorMouseSteps;
    bool EditPointsByDoubleClick(const TQMX_EditorMouse& Mouse, TWarpPicker& P);
    bool DragEditedHandle(const TQMX_EditorMouse& Mouse, TWarpPicker& P);
    void DragTexCornerHandle(TQMX_WarpBezierTexPoint* X, const TD3DXVECTOR3& T);
    void HoverHandles(TWarpPicker& P);

    // Editor state.
    TQMX_WarpEditorEditingMode Editor_Mode = weemZuzezuvoWarp;
    bool Editor_InTexMode = false;
    // Texture mode at the editor's last mouse event.
    bool EditedOld_Editor_InTexMode = false;

private:
    void LogCalculationError(const QString& Where, const char* What);
    void* Renderer() const;
    float FileVersion() const;
    void BuildMatrices(TQMX_MeshDataForCommandManager& Mesh, bool FullStateRender);

    TQMX_WarpType FWarpType = wtWarp;
    const TFileTypeDescr* FEnding = &WarpFileType;
    int FGridResolutionX = 50;
    int FGridResolutionY = 50;
    TQMX_MeshCalcType FWarpCalcType = mctConstantWeighted;
    bool FUseDepthBuffer = false;
    std::unique_ptr<TQMX_WarpBezierScreen> FWarpBezierScreen;
    TQMX_ContextMeshes FWarpRenderMeshes;
    float FWarpView_Zoom = 1.0f, FWarpView_Stretch = 0, FWarpView_PanX = 0, FWarpView_PanY = 0;
    float FWarpView_KeyStoneX = 0, FWarpView_KeyStoneY = 0, FWarpView_KeyStoneZ = 0;
    bool FPreview_WarpView = true;
};

class TQMX_WarpConfiguration_Manager : public TQMX_ConfigurationManagerBase {
public:
    explicit TQMX_WarpConfiguration_Manager(void* Assigned_Renderer);
    ~TQMX_WarpConfiguration_Manager();

    // The warp file format version.
    float Version() const { return 1.02f; }

    // Rescans the warp preset folder (not recursive) for warp files (soft-
    // edge warp files); an empty or missing folder gives the one name "user
    // warp". The lists are sorted and compared ignoring case.
    void UpdateAvailableWarpNames();
    void UpdateAvailableSoftedgeWarpNames();
    void AddAvailableWarpsToStrings(QStringList* Strings, bool UpdateAvailableWarps, bool ClearStrings);
    void AddAvailableSoftedgeWarpsToStrings(QStringList* Strings, bool UpdateAvailableWarps, bool ClearStrings);
    int GetAvailableWarpCount();
    int GetAvailableSoftedgeWarpCount();
    // Empty outside 0 .. count - 1.
    QString GetAvailableWarpName(int Index);
    QString GetAvailableSoftedgeWarpName(int Index);
    // The file name without folder, cut before its extension.
    static QString FileNameToWarpName(const QString& FileName);
    // Empty: "user warp"; adds the extension of Ending; a name without an
    // existing folder goes into the warp preset folder.
    static bool CheckWarpFileName(QString& WarpName, const TFileTypeDescr& Ending);

    bool GlobalWarpEnabled() const { return FGlobalWarpEnabled.load(); }
    void SetGlobalWarpEnabled(bool Value) { FGlobalWarpEnabled = Value; }
    QString GlobalWarpName();
    // Stores a name that differs ignoring case, counting a change.
    void SetGlobalWarpName(const QString& Value);

    // The warp the preset recalculates for heads with soft-edge areas and
    // no warp of their own; made on first use.
    TQMX_WarpConfiguration* GetBaseWarp();
    // No configuration is loaded by name or head: none, and no head is
    // warped.
    TQMX_WarpConfiguration* GetWarpByName(const QString& WarpFileName);
    TQMX_WarpConfiguration* GetSoftedgeWarpByName(const QString& WarpFileName);
    TQMX_WarpConfiguration* GetWarpByHead(int HeadID);
    bool WarpEnabledForHead(int HeadID);
    // The editors' lookup: the warp (soft-edge warp) of that name in the warp
    // preset folder (only the name's last part counts), read from its file,
    // or made with the default points and written when there is none; kept
    // loaded by the manager. Nil for an empty name. The lookups above, which
    // the output uses, stay nil.
    TQMX_WarpConfiguration* GetWarpForEditing(const QString& WarpName);
    TQMX_WarpConfiguration* GetSoftedgeWarpForEditing(const QString& WarpName);

    QString TemporaryMasterWarpForCurrentlyEditedWarp();
    void SetTemporaryMasterWarpForCurrentlyEditedWarp(const QString& Value);
    // Called at the end of every CalculateWarpPoints: the warp named to
    // follow the edited one is marked for a rebuild. Always 0.
    int TemporaryMasterWarpForCurrentlyEditedWarp_ForcePrepare(TQMX_WarpConfiguration* SenderWarp);

    // Under the rendering lock: every mesh of every loaded warp and the
    // base warp is released (renderer resets).
    void ResetWarps();
    // Frees every loaded warp and the base warp.
    void UnloadWarps();
    // A received warp file: heads of the rendered preset whose warp or
    // soft-edge warp names the same file take the received name; the first
    // match loads it into its configuration. The result of that load.
    bool UpdateWarpIfUsed(const QString& WarpFileName);

private:
    void ScanWarpNames(QStringList& Names, const QString& Extension);
    TQMX_WarpConfiguration* WarpForEditing(const QString& WarpName, TQMX_WarpType WarpType);

    // Under FNamesCS.
    QStringList FAvailableWarpNames;
    QStringList FAvailableSoftedgeWarpNames;
    QString FGlobalWarpName = QStringLiteral("user warp");
    QString FTemporaryMasterWarpForCurrentlyEditedWarp;
    TQMX_WarpConfiguration* FTemporaryMasterWarpForCurrentlyEditedWarp_Configuration = nullptr;
    std::map<QString, std::unique_ptr<TQMX_WarpConfiguration>> FLoadedWarps;
    std::map<QString, std::unique_ptr<TQMX_WarpConfiguration>> FLoadedSoftedgeWarps;
    std::unique_ptr<TQMX_WarpConfiguration> FBaseWarp;
    std::atomic<bool> FGlobalWarpEnabled{false};
};
