#pragma once
// The renderer's adapter and output choice: the adapter tree (the GPU layer's
// adapters, each with the screens as its outputs and their modes per
// swap-chain format), the chosen indexes, their check and correction, and the
// readers of the chosen fullscreen mode. Beside it the Direct3D 11 device
// context lock, which this platform does not have: the lock never hands out a
// context and the flush has nothing to wait for.

#include "foundation/ZEL_TimedMutex.h"
#include "renderer_foundation/QMX_D3D_Renderer_AdapterInfos.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "services/WindowLayerServices.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// A string list sorted by its text, duplicates ignored, each entry owning a value.
template <class T>
struct TQMX_SortedValueList {
    struct TEntry {
        QString Text;
        T Value;
    };
    std::vector<TEntry> Items;
    int Count() const { return int(Items.size()); }
    void Add(const QString& Text, const T& Value);
};

// How long the check waits for the rendering lock before it gives up.
constexpr uint32_t DXGI_CheckRenderingLockTimeOutMS = 5000;

// The adapter and output part of the renderer object.
class TQMX_D3D_Renderer_Adapters {
public:
    // The enumerated tree exists (the factory counterpart); nothing is checked without it.
    bool FDXGI_FactoryReady = false;
    std::vector<TQMX_DXGIAdapterInfos> FDXGI_AdapterInfos;
    int32_t FDXGI_AdapterIndex_Device = 0;
    int32_t FDXGI_AdapterIndex_Output = 0;
    int32_t FDXGI_AdapterOutputUsed_Index = 0;
    int32_t FDXGI_SwapchainFormatUsed_Index = 0;
    int32_t FDXGI_AdapterOutputFullscreenModeUsed_Index = 0;
    TQMX_SortedValueList<DXGI_RATIONAL> FDXGI_AdapterOutputFullscreenRefreshRateList;
    TQMX_SortedValueList<int32_t> FDXGI_AdapterOutputFullscreenScalingModeList;
    TQMX_SortedValueList<int32_t> FDXGI_AdapterOutputFullscreenScanlineOrderingModeList;
    int32_t FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index = 0;
    int32_t FDXGI_AdapterOutputFullscreenScalingModeUsed_Index = 0;
    int32_t FDXGI_AdapterOutputFullscreenScanlineOrderingModeUsed_Index = 0;
    std::vector<TQMX_D3D_Renderer_FullscreenModeListItem> FFullscreenModeList;
    int32_t FFullscreenMode_Index = 0;

    // Fills the tree from the GPU layer's adapters and the screens (each
    // screen is an output of every adapter: the window system does not say
    // which adapter drives it), one format (B8G8R8A8_UNORM) per output with
    // the screen's current mode.
    void DXGI_EnumerateAdapters(const std::vector<zelgpu::TGpuAdapterDesc>& Adapters,
                                const std::vector<TQMX_ScreenInfo>& Screens);
    // The same from this machine's adapters and the registered screens.
    void DXGI_EnumerateAdapters();

    bool DXGI_Check_UsedAdapterIndexes(bool CheckForOutputAvailable, bool CheckForIFullscreenResolutions);
    float DXGI_AdapterOutputFullscreen_RefreshRateHz() const;
    bool DXGI_AdapterOutputFullscreen_SWAP_CHAIN_FULLSCREEN_DESC(DXGI_SWAP_CHAIN_FULLSCREEN_DESC& aDesc) const;
    // The fullscreen mode item of an index (out of range: FFullscreenMode_Index, then 0); null when empty.
    const TQMX_D3D_Renderer_FullscreenModeListItem* GetFullscreenModes(int32_t Index) const;

    // The Direct3D 11 context lock. This platform has no Direct3D 11
    // context: after the lock is taken the context is found missing, the lock
    // is left and the answer is false (the caller skips its copy).
    bool D3D11_LockDeviceContext(const QString& InfoStr, void*& _D3D11_DeviceContext, bool CallFlush,
                                 uint32_t WaitForQueryTime);
    void D3D11_UnLockDeviceContext(const QString& InfoStr, void*& _D3D11_DeviceContext, bool CallQuery,
                                   uint32_t WaitForQueryTime);
    // S_FALSE: no query was ever ended, there is nothing to wait for.
    HRESULT D3D11_FlushAndWait(const QString& InfoStr);

private:
    // Guards the device context from D3D11_LockDeviceContext to its unlock. Kept recursive: it is
    // held across the caller's code, and a nested lock or D3D11_FlushAndWait there is not ruled out.
    TZELRecursiveTimedMutex FD3D11_DeviceContext_CS;
    bool FD3D11_Query_Event_VALID = false;
};
