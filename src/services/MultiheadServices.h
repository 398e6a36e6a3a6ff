#pragma once
// What the multi-head projection (the renderer's preset manager) answers to
// the layers below it.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/ZEL_Services.h"

class TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;
class TQMX_WarpConfiguration_Manager;
class TQMX_SoftedgeMaskConfiguration_Manager;
struct TMultiheadRendererObjects;
struct TQMX_SoftedgeWarpPass;
class TQMX_D3D12_Renderer_CommandManager;
class QWidget;
struct TQMX_Renderer_Texture;
class IMultiheadPreset;

// Provider: 12 multi-head projection
// Filled by: multihead
struct TMultiheadServices {
    // The renderer's preset manager, which a preset saved by another
    // manager (an editor's) brings up to date (unset: none, so no other
    // manager is updated).
    std::function<TQMX_MultiAdapterPresentationConfiguration_Preset_Manager*()> RendererPresetManager;
    // The renderer's warp and soft-edge mask managers (unset: none, so no
    // warp or mask is recalculated or reloaded).
    std::function<TQMX_WarpConfiguration_Manager*()> RendererWarpManager;
    std::function<TQMX_SoftedgeMaskConfiguration_Manager*()> RendererSoftedgeMaskManager;
    // What warp meshes and mask textures are built with: the renderer (a
    // manager's assigned renderer) as its foundation, its two view heaps and
    // the null view (unset: none, so no mesh buffer and no mask texture is
    // made; the CPU side of a mesh still is).
    std::function<void(void* Renderer, TMultiheadRendererObjects& Objects)> RendererMeshObjects;
    // The renderer's soft-edge/warp techniques for one pass of an editor
    // preview on the command manager's list (Renderer: a manager's assigned
    // renderer): Begin takes the technique with the pass's states for the
    // list's bound target and activates its pass, answering 1 (begun: the
    // pass draws, then calls End), 0 (not ready yet) or -1 (not activated);
    // End gives the technique back. Unset: the previews' Render answers
    // E_FAIL and draws nothing.
    std::function<int(void* Renderer, TQMX_D3D12_Renderer_CommandManager* CmdManager,
                      const TQMX_SoftedgeWarpPass& Pass)>
        BeginSoftedgeWarpPass;
    std::function<void(void* Renderer, const TQMX_SoftedgeWarpPass& Pass)> EndSoftedgeWarpPass;
    // The head's current output picture for the warp editor's preview
    // (Renderer: a manager's assigned renderer): true with the head's
    // render-target texture while the global warp is on or the renderer
    // uses multi-head mode and the head has a target, and with the
    // information layer where the renderer draws one (else nil). Unset or
    // false: the preview shows no picture.
    std::function<bool(void* Renderer, int HeadID, TQMX_Renderer_Texture*& Picture, TQMX_Renderer_Texture*& Infos)>
        EditorHeadPicture;
    // One frame of an editor preview on the renderer's extra windowed swap
    // chain on Window (a native window; State keeps the swap chain between
    // frames and frees it when reset): opens the frame, calls Draw with the
    // swap chain's command manager and presents. Answers 0 (S_OK) when the
    // frame was shown, else a failure and Draw is not called (no renderer,
    // no X window, the rendering lock not had). Unset: -1 (E_FAIL), so the
    // editor draws its own preview.
    std::function<int32_t(QWidget* Window, std::shared_ptr<void>& State,
                          const std::function<void(TQMX_D3D12_Renderer_CommandManager* CmdManager)>& Draw)>
        PaintEditorPreview;
    // For the instance-link server: a view of this instance's current
    // preset, whose heads the clients' heads show (unset or none: no head
    // configuration is sent); valid until the preset changes, so taken for
    // one use.
    std::function<std::unique_ptr<IMultiheadPreset>()> ServerMultiheadPreset;
    // The change tag of that preset (unset: 0): a change sends the clients
    // their head configuration again.
    std::function<int()> ServerMultiheadPresetChangeTag;

    // For the main window's screen actions. The preset manager: its lock
    // (unset: no lock) and the heads to show (unset: nothing). The warp
    // manager: the global screen warp on or off (unset: false; setting it
    // does nothing), the available warps in the manager's order (unset:
    // none), the global warp's name (unset: empty; setting it does nothing);
    // opens the editor of the warp of that name, true when the editor
    // accepted, with Name holding the name it returned (unset: false).
    std::function<void()> LockPresets;
    std::function<void()> UnLockPresets;
    std::function<void()> ExecuteHeadsToShowDialog;
    std::function<bool()> GlobalWarpEnabled;
    std::function<void(bool Enabled)> SetGlobalWarpEnabled;
    std::function<QStringList()> AvailableWarpNames;
    std::function<QString()> GlobalWarpName;
    std::function<void(const QString& Name)> SetGlobalWarpName;
    std::function<bool(QString& Name)> EditWarp;

    // --- the instance link's client ---
    // The change tag of the preset manager (the multi-head configurator);
    // the client applies the server's heads again once it changed (unset: 0).
    std::function<int()> MultiheadConfiguratorChangeTag;

    // --- the instance link's presets and heads ---
    // Client: copies Preset into the current preset as a client-side preset,
    // switches multi-head (windowed) on and marks the viewport when asked
    // (unset: nothing). While the client is disabled: a current preset
    // installed by ApplyClientMultiheadPreset is read again from its own
    // file, loses its client mark and is activated (unset: nothing). A new
    // empty preset (unset: none, the head configuration is not applied).
    std::function<void(IMultiheadPreset& Preset, bool UpdateGlobalRendererARSettings)> ApplyClientMultiheadPreset;
    std::function<void()> LeaveClientMultiheadPreset;
    std::function<std::unique_ptr<IMultiheadPreset>()> CreateMultiheadPreset;
    // Server: the local screen's "Simulate" switch: while Taken (the local
    // multi-head is on) the output draws its heads windowed when Windowed;
    // once not taken, the output's own windowed setting is back (unset:
    // nothing).
    std::function<void(bool Taken, bool Windowed)> SetLocalScreenWindowedMultihead;
    // Server: the heads of the current preset the local screen draws, in
    // order (empty: all of them); what the clients get is not touched
    // (unset: nothing, every head is drawn).
    std::function<void(const std::vector<int>& Heads)> SetLocalScreenHeads;
    // A soft-edge mask file arrived: the renderer's mask manager takes it
    // for the heads that use a mask of that name; true when one did (unset:
    // false, no head takes it).
    std::function<bool(const QString& FileName)> UpdateSoftedgeMaskIfUsed;
};

inline void SetMultiheadServices(const TMultiheadServices& Services) {
    TServiceSlot<TMultiheadServices>::Set(Services);
}
inline const TMultiheadServices& MultiheadServices() { return TServiceSlot<TMultiheadServices>::Get(); }
