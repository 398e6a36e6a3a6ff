#pragma once
// Soft-edge masks: one fade across the overlap of two heads, described by a
// curve from a start to an end point whose height is the brightness factor
// (one curve for all colour channels, or one per channel), turned into a
// 4096 x 1 float texture for the output pass; its file; its render meshes;
// and the renderer's mask manager.

#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_RenderMeshData.h"
#include "multihead/QMX_WarpBezierPoints.h"
#include "multihead/QMX_WarpConfiguration.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

class TQMX_SoftedgeMaskConfiguration_Manager;
class TQMX_D3D12_Renderer_CommandManager;

enum TQMX_SoftedgeMaskEditorMode : int32_t { smemRGBA, smemA, smemR, smemG, smemB };

// Texels of a mask texture (one row).
constexpr uint32_t cSoftedgeMaskTextureWidth = 4096;

class TQMX_SoftedgeMaskConfiguration
    : public TQMX_ConfigurationFile<TQMX_SoftedgeMaskConfiguration_Manager>,
      public TQMX_EditorState<TQMX_SoftedgeMaskConfiguration, TQMX_SoftedgeMaskBezierPoint> {
public:
    // Sets the defaults, clears every channel to the default outline and
    // loads FromFileName (a missing file is written with that outline).
    TQMX_SoftedgeMaskConfiguration(TQMX_SoftedgeMaskConfiguration_Manager* Assigned_Manager,
                                   const QString& FromFileName);
    ~TQMX_SoftedgeMaskConfiguration();
    TQMX_SoftedgeMaskConfiguration(const TQMX_SoftedgeMaskConfiguration&) = delete;
    TQMX_SoftedgeMaskConfiguration& operator=(const TQMX_SoftedgeMaskConfiguration&) = delete;

    // The mask editor lives above this layer: the head editor opens it
    // itself (SoftedgeMaskEditorDialog().Execute). False, the name unchanged.
    bool Edit(QString& SoftedgeMaskName);

    TQMX_MeshCalcType SoftedgeMaskType() const { return FSoftedgeMaskType; }
    void SetSoftedgeMaskType(TQMX_MeshCalcType Value);
    TQMX_SoftedgeMaskEditorMode SoftedgeMaskEditorMode() const { return FSoftedgeMaskEditorMode; }
    // Under the rendering lock; selects the channel's outline. Marks nothing.
    void SetSoftedgeMaskEditorMode(TQMX_SoftedgeMaskEditorMode Value);

    // The outline of the current channel, and of each channel.
    TQMX_SoftedgeMaskBezierScreen* SoftedgeMaskBezierScreen() const { return FSoftedgeMaskBezierScreen; }
    TQMX_SoftedgeMaskBezierScreen* ChannelScreen(TQMX_SoftedgeMaskEditorMode Channel) const;
    TQMX_SoftedgeMaskBezierPoint* StartPoint() const { return &FSoftedgeMaskBezierScreen->StartPoint; }
    TQMX_SoftedgeMaskBezierPoint* EndPoint() const { return &FSoftedgeMaskBezierScreen->EndPoint; }
    TQMX_SoftedgeMaskBezierPoint* FirstAdditionalPoint() const { return FSoftedgeMaskBezierScreen->AdditionalPoints; }

    // Marks every mesh (RecalcMesh: geometry, else matrices) and the texture.
    void ForceRecalcAll(bool RecalcMesh);
    // Clears the selection and the current outline (every channel's with
    // AllChannels) to the default, and marks everything.
    void ClearPoints(bool AllChannels);
    void UnselectAll();
    // Sorts the current outline and normalises its control vectors.
    void CalculateSoftedgeMaskPoints();
    void ApplyControlVectorConstraints();
    TD3DXVECTOR3 BezierLinePositionAt(float Factor, const TQMX_SoftedgeMaskBezierPoint* BezierLine);
    void CalcSoftedgeMaskVertexFor(float Factor, TQMX_D3D_SoftedgeMask_Vertex& Vertex);
    // The value of the current channel at t (0..1): the curve's height + 0.5,
    // kept within 0..1.
    float MaskValueAt(float t);

    // The GPU texture; rebuilt first when marked, a command manager is given
    // and the renderer's device is ready. Throws when a texture cannot be
    // made (the mark is cleared already).
    TQMX_Renderer_Texture* GetSoftedgeMaskTexture(TQMX_D3D12_Renderer_CommandManager* CmdManager);
    bool NeedsRecalc_SoftedgeMaskTexture() const { return FNeedsRecalc_SoftedgeMaskTexture.load(); }
    TQMX_Renderer_Texture& SoftedgeMaskTextureInMemory() { return FSoftedgeMaskTextureInMemory; }

    // The file (".ZEL_Softedge_mask"): true when read / written. ContentOnly
    // keeps FileName. Saving replaces an existing file only once the new one
    // is complete, and only after asking unless NoOverwriteWarning.
    bool Load(const QString& SourceFileName, bool ContentOnly);
    bool Save(const QString& DestFileName, bool NoOverwriteWarning);

    // The mesh of a drawing context (built or rebuilt when marked); nil
    // when the rendering lock is not had or building failed.
    TQMX_MeshDataForCommandManager* Prepare_Rendering(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID,
                                                      bool FullStateRender);
    // Releases the mask textures and the mesh of a context, or every mesh
    // with no command manager.
    void ResetDelete(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID, bool FullStateRender);
    // Draws the editor preview (FullStateRender; without it only the mesh is
    // prepared) on the target bound on the command manager's list with the
    // renderer's soft-edge/warp techniques
    // (QMX_SoftedgeMaskConfiguration_Render.cpp): the source rectangles, the
    // inner points' areas, the edited channel's curve, the control-vector
    // lines and the handles. Answers as the warp's Render.
    HRESULT Render(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID, bool FullStateRender);
    int RenderMeshCount();

    // Point operations of the mask editor, on the current channel's outline
    // (QMX_SoftedgeMaskConfiguration_Editing.cpp). Position in screen
    // space; the new inner point sits at the position in factor space with
    // anchors 0.25 around it. Nil when it cannot be made.
    TQMX_SoftedgeMaskBezierPoint* AddAdditionalPoint(const TD3DXVECTOR3& Position);
    // Deletes a selected in-line or inner point after asking (a time-out
    // answers No); the start and end point only lose the selection. True
    // unless the answer was No.
    bool DeleteSelectedSoftedgeMaskPoint();
    // The outline point after which a new in-line point at Position belongs
    // and its factor (100 steps from the start point); nil when the outline
    // is farther than MaxDistance.
    TQMX_SoftedgeMaskBezierPoint* FindNearestBorderSoftedgeMaskPoint(float& NewSourceFactor,
                                                                     const TD3DXVECTOR3& Position, float MaxDistance);
    void SetSelected_SoftedgeMaskPoint(TQMX_SoftedgeMaskBezierPoint* Value);
    TQMX_SoftedgeMaskBezierPoint* Selected_SoftedgeMaskPoint() const { return FSelectedPoint; }

    // Mouse editing on the editor preview: hover, grab, drag, insertion and
    // deletion by double click, view panning. The start point keeps x -0.5,
    // the end point x 0.5; every outline point's factor follows its x. True
    // when points, selection, hover or view changed (repaint). Holds the
    // rendering lock while it works.
    bool ProccessMouseEditing(const TQMX_EditorMouse& Mouse);
    // The editor preview's view on a client area of that size (the preview
    // mesh's matrices; see the warp's).
    TQMX_EditorViewMapping EditorViewMapping(int ClientWidth, int ClientHeight) const;
    // The preview mesh's matrices from the editor view as it stands (a zoom
    // near 0 held off it as the mesh stores it).
    TQMX_MeshMatrices MeshMatrices() const;
    // The zoom factor the hit radius is divided by (never 0).
    float EditorZoomFactor() const;

    // The steps of the mouse editing.
    using TMaskPicker = TQMX_EditorHandlePicker<TQMX_SoftedgeMaskBezierPoint>;
    friend struct TQMX_EditorMouseSteps;
    bool EditPointsByDoubleClick(const TQMX_EditorMouse& Mouse, TMaskPicker& P);
    bool DragEditedHandle(const TQMX_EditorMouse& Mouse, TMaskPicker& P);
    void HoverHandles(TMaskPicker& P);

private:
    void* Renderer() const;
    void SelectChannelScreen();
    void FillTexture(float* Texels, uint32_t Width, uint32_t RowFloats);
    bool LoadFile(const QString& FileName, bool ContentOnly);

    TQMX_MeshCalcType FSoftedgeMaskType = mctHalfConstantWeighted;
    TQMX_Renderer_Texture FSoftedgeMaskTexture;
    TQMX_Renderer_Texture FSoftedgeMaskTextureInMemory;
    std::atomic<bool> FNeedsRecalc_SoftedgeMaskTexture{true};
    TQMX_SoftedgeMaskEditorMode FSoftedgeMaskEditorMode = smemRGBA;
    std::unique_ptr<TQMX_SoftedgeMaskBezierScreen> FSoftedgeMaskBezierScreen_A, FSoftedgeMaskBezierScreen_R,
        FSoftedgeMaskBezierScreen_G, FSoftedgeMaskBezierScreen_B;
    TQMX_SoftedgeMaskBezierScreen* FSoftedgeMaskBezierScreen = nullptr;
    TQMX_ContextMeshes FSoftedgeMaskRenderMeshes;
};

// Lists the masks of the mask preset folder, hands configurations to the
// presets, reloads one whose file arrived over the instance link, and
// releases every mesh and mask texture on renderer resets. No configuration
// is loaded by name: the lookups answer none.
class TQMX_SoftedgeMaskConfiguration_Manager : public TQMX_ConfigurationManagerBase {
public:
    explicit TQMX_SoftedgeMaskConfiguration_Manager(void* Assigned_Renderer);
    ~TQMX_SoftedgeMaskConfiguration_Manager();

    float Version() const { return FVersion; }

    // Rescans the mask preset folder (not recursive); none gives "Default".
    void UpdateAvailableSoftedgeMaskNames();
    void AddAvailableSoftedgeMasksToStrings(QStringList* Strings, bool UpdateAvailableSoftedgeMasks, bool ClearStrings);
    int GetAvailableSoftedgeMaskCount();
    QString GetAvailableSoftedgeMaskName(int Index);
    static QString FileNameToSoftedgeMaskName(const QString& FileName);
    // Empty: "Default"; adds the extension; a name without an existing
    // folder goes into the mask preset folder.
    static bool CheckSoftedgeMaskFileName(QString& SoftedgeMaskName);

    TQMX_SoftedgeMaskConfiguration* GetSoftedgeMaskByName(const QString& SoftedgeMaskFileName);
    // The editors' lookup: the mask of that name in the mask preset folder
    // (only the name's last part counts), read from its file, or made with
    // the default outline and written when there is none; kept loaded by the
    // manager. Nil for an empty name. The lookups by name and head, which the
    // output uses, stay nil.
    TQMX_SoftedgeMaskConfiguration* GetSoftedgeMaskForEditing(const QString& SoftedgeMaskName);
    // The rendered preset's mask of that head and area.
    TQMX_SoftedgeMaskConfiguration* GetSoftedgeMaskByHead(int HeadID, TQMX_ViewportSoftedgeArea Area);

    void ResetSoftedgeMasks();
    void UnloadSoftedgeMasks();
    // A received mask file: every head of the rendered preset whose mask of
    // an area names the same file (by name without folder and extension)
    // takes the received name and resolves it again; the first match loads
    // it into its configuration. True when a head used it.
    bool UpdateSoftedgeMaskIfUsed(const QString& SoftedgeMaskFileName);

    // The width of the mask textures' description (0 until the first
    // texture was built); mask meshes take one vertex per texel.
    uint32_t SoftedgeMaskTextureWidth() const { return FSoftedgeMaskTextureWidth.load(); }
    void SetSoftedgeMaskTextureWidth(uint32_t Value) { FSoftedgeMaskTextureWidth.store(Value); }

    // Test access: the loaded configurations (owned).
    std::map<QString, std::unique_ptr<TQMX_SoftedgeMaskConfiguration>>& LoadedSoftedgeMasks() {
        return FLoadedSoftedgeMasks;
    }

private:
    // Under FNamesCS.
    QStringList FAvailableSoftedgeMaskNames;
    std::map<QString, std::unique_ptr<TQMX_SoftedgeMaskConfiguration>> FLoadedSoftedgeMasks;
    float FVersion = 1.01f;
    std::atomic<uint32_t> FSoftedgeMaskTextureWidth{0};
};

// The same file: equal names without folder and extension, ignoring case.
bool SameMultiheadFile(const QString& A, const QString& B);
