#pragma once
// The renderer's settings as one value: the formats it wants, its output
// and presentation switches and the pacing of its texture transfers, as the
// visual output manager stores them.

#include "renderer_foundation/QMX_Renderer_Formats.h"

#include <cstdint>
#include <functional>

struct TQMX_RendererSettings {
    // The formats wanted (0: the first one offered).
    DXGI_FORMAT BackbufferTextureFormat = 0;
    DXGI_FORMAT DepthBufferFormat = 0;
    DXGI_FORMAT RenderTargetsFormat = 0;
    DXGI_FORMAT ARGBFormat = 0;
    DXGI_FORMAT ARGBCompressedFormat = 0;
    DXGI_FORMAT RGBFormat = 0;
    DXGI_FORMAT RGBCompressedFormat = 0;
    DXGI_FORMAT ZBufferFormat = 0;
    // Output and presentation.
    bool VSync = false;
    bool TripleBuffering = false;
    bool UseMultihead = false;
    bool WindowedMultihead = false;
    bool RenderFPS_LimitEnabled = false;
    int32_t SyncToRasterStatusOffset = 0;
    // Texture transfers of other threads and the render loop's sleep.
    bool TransferTexture_EnterCriticalSection_Rendering = true;
    int32_t TransferTexture_WaitForIdleTime = 2;
    int32_t TransferTexture_SleepAfterTransferTime = 1;
    bool RenderSleepTime_Always_ON = true;
    int32_t RenderSleepTime_Always = -1;
    bool DoDrawBackBufferRect_UntilTime = false;
};

// What the video engine's players start with unless a media item says
// otherwise (times in 100-ns units).
struct TQMX_RendererVideoSettings {
    bool UseMultibufferEngineByDefault = true;
    int64_t Multibuffer_TotalLength = 100 * 10000;
    int64_t Multibuffer_PositionOffset = 30 * 10000;
    int32_t Multibuffer_KeepRAMFreeMB = 500;
    int32_t FrameBlendingTechnique = 1;  // fbtShiftedLinearBlend
};

// The visual output manager's part of each frame, called on the render
// thread with the thread as sender; unset handlers are skipped.
struct TQMX_RendererSceneHandlers {
    std::function<void(void* Sender)> PrepareScene;
    std::function<void(void* Sender)> RenderShadowMaps;
    std::function<void(void* Sender)> RenderScene;
    // What RenderScene would read for the current head, mixed into Key, with
    // the number of objects it would draw: false when the head's picture may
    // come out otherwise by itself (then it is drawn).
    std::function<bool(void* Sender, uint64_t& Key, int32_t& Objects)> SceneStillKey;
    // Whether an object RenderScene draws into the current head may test
    // its depth (unset: may); a pass none may test leaves the depth's clear
    // out (ClearHeadDepthIfPending makes it up).
    std::function<bool(void* Sender)> SceneMayTestDepth;
    // How long (ms at the transport's rate) the scene just prepared stays as
    // it is while the transport plays: no command under the position begins,
    // ends or fades, nothing was edited or asked for an update (unset or 0:
    // the next frame may differ).
    std::function<int64_t(void* Sender)> SceneHoldsMS;
    // Whether what the last prepared scene was evaluated from is still as it
    // was (nothing edited, asked for an update or put in since): asked by a
    // render thread that waits on a held scene, once a refresh (unset: it is).
    std::function<bool(void* Sender)> SceneHoldStands;
    std::function<void(void* Sender)> FinishedRendering;
    // How the object device of an address is selected: 0 not, 1 its track is
    // selected, 2 it is the selected object device.
    std::function<int32_t(int32_t Address)> ObjectSelection;
};
