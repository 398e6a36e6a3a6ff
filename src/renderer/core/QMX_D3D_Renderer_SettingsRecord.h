#pragma once
// The renderer's settings as one value: the formats it wants, its output
// and presentation switches and the pacing of its texture transfers, as the
// visual output manager stores them.

#include "renderer/foundation/QMX_Renderer_Formats.h"

#include <cstdint>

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
