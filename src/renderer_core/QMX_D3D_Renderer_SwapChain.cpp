// The swap chain on the render window (step 21 of the initialisation): the
// GPU layer's swap chain on the window's X window for the graphics queue,
// with a render-target view per back buffer. Without an X window (or
// without presentation) the frames stay offscreen.

#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"

#include <QScopeGuard>

using namespace zelgpu;

namespace {

void swapChainLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

}  // namespace

HRESULT TQMX_D3D_Renderer::D3D12_SwapChain_Create() {
    const TGpuXcbWindow window = CallOr(OutputWindowServices().OutputWindowXcb, TGpuXcbWindow{});
    // A back buffer of its own size larger than the window is drawn
    // offscreen: a window's swap chain has the window's size.
    const bool wanted =
        !FIndependantBackbufferOffscreen && window.Connection && window.Window && FD3D12_Device->SupportsPresentation();
    // The chosen swap-chain format (the window's own when it refuses it).
    const DXGI_FORMAT chosen = FEnumeration ? FEnumeration->GetDXGI_SwapchainFormatUsed() : DXGI_FORMAT(0);
    const TGpuFormat asked = chosen != 0 ? TGpuFormat(chosen) : GPU_FORMAT_B8G8R8A8_UNORM;
    // A swap chain of another window, size or format goes first.
    if (FDXGI_SwapChain) {
        if (!wanted || window.Window != FDXGI_SwapChainWindow.Window ||
            window.Connection != FDXGI_SwapChainWindow.Connection ||
            FDXGI_SwapChainClientSize != QSize(FRenderWindowClientWidth, FRenderWindowClientHeight) ||
            FDXGI_SwapChainVSync != FVSync || FDXGI_SwapChainFormatAsked != asked) {
            D3D12_SwapChainRenderTargets_Release();
            FDXGI_SwapChain.reset();
        }
    }
    if (!wanted) return S_OK;
    if (!FDXGI_SwapChain) {
        TGpuSwapChainDesc desc;
        desc.Width = uint32_t(FRenderWindowClientWidth);
        desc.Height = uint32_t(FRenderWindowClientHeight);
        desc.Format = asked;
        desc.BufferCount = std::max<uint32_t>(2, FDXGI_BackbufferCount);
        desc.VerticalSync = FVSync;
        TGpuSwapChainPtr chain;
        HRESULT hr = FD3D12_Device->CreateSwapChainForXcbWindow(FD3D12_CommandManager_Graphics->CommandQueue(), window,
                                                                desc, chain);
        if (hr == GPU_ERROR_UNSUPPORTED && desc.Format != GPU_FORMAT_B8G8R8A8_UNORM) {
            // Said once a format: the window's offer stays.
            if (FSwapChainFormatRefused != desc.Format)
                swapChainLog(QStringLiteral("Renderer_Initialize: the render window offers no swap chain of ") +
                             DXGI_FormatToString(DXGI_FORMAT(desc.Format), true) +
                             QStringLiteral(", B8G8R8A8_UNORM used"));
            FSwapChainFormatRefused = desc.Format;
            desc.Format = GPU_FORMAT_B8G8R8A8_UNORM;
            hr = FD3D12_Device->CreateSwapChainForXcbWindow(FD3D12_CommandManager_Graphics->CommandQueue(), window,
                                                            desc, chain);
        }
        // A minimised window has no area for buffers: made anew once it has.
        if (hr == GPU_ERROR_SWAPCHAIN_OUT_OF_DATE)
            swapChainLog(
                QStringLiteral("Renderer_Initialize: the render window has no area (minimised?): no swap "
                               "chain yet"));
        else
            DXCheckResult(hr, false, false, QStringLiteral("Renderer_Initialize: CreateSwapChainForHwnd()"));
        if (Failed(hr) || !chain) {
            ForceReInitialize(QStringLiteral("Renderer_Initialize: CreateSwapChainForHwnd() failed"), false, true,
                              false, 0);
            return Failed(hr) ? hr : E_FAIL;
        }
        FDXGI_SwapChain = chain;
        FDXGI_SwapChainFormatAsked = asked;
        FDXGI_SwapChainWindow = window;
        FDXGI_SwapChainClientSize = QSize(FRenderWindowClientWidth, FRenderWindowClientHeight);
        FDXGI_SwapChainVSync = FVSync;
        if (!FVSync && chain->WaitsForVerticalBlank())
            swapChainLog(
                QStringLiteral("Renderer_Initialize: v-sync off, but the driver offers no present mode "
                               "without waiting for the display: presenting with v-sync"));
    }
    FDXGI_SwapChainDESC1_Actual = FDXGI_SwapChain->GetDesc();
    // One view per back buffer.
    const uint32_t count = FDXGI_SwapChainDESC1_Actual.BufferCount;
    TGpuDescriptorHeapDesc rtv;
    rtv.Type = TGpuDescriptorHeapType::Rtv;
    rtv.NumDescriptors = count;
    DXCheckResult(FD3D12_Device->CreateDescriptorHeap(rtv, FFrameRTVHeap), false, true,
                  QStringLiteral("Renderer_Initialize: CreateDescriptorHeap(SwapChain RTV)"));
    const uint32_t step = FD3D12_Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::Rtv);
    for (uint32_t i = 0; i < count; ++i) {
        TGpuResourcePtr buffer;
        DXCheckResult(FDXGI_SwapChain->GetBuffer(i, buffer), false, true,
                      QStringLiteral("Renderer_Initialize: DXGI_SwapChain.GetBuffer()"));
        TGpuCpuDescriptorHandle handle = FFrameRTVHeap->GetCPUDescriptorHandleForHeapStart();
        handle.ptr += size_t(i) * step;
        FD3D12_Device->CreateRenderTargetView(buffer.get(), nullptr, handle);
    }
    swapChainLog(QStringLiteral("Renderer_Initialize: swap chain %1 x %2, %3 buffers, present mode %4")
                     .arg(FDXGI_SwapChainDESC1_Actual.Width)
                     .arg(FDXGI_SwapChainDESC1_Actual.Height)
                     .arg(count)
                     .arg(QString::fromLatin1(FDXGI_SwapChain->PresentModeName())));
    return S_OK;
}

bool TQMX_D3D_Renderer::CheckRenderWindowSize() {
    // Whatever this finds, a layout held back for the window's size goes
    // ahead afterwards (after a re-initialisation asked for here, with its
    // frames of the new size).
    const auto released = qScopeGuard([this] { FRenderWindowSizeCheckPending.store(false); });
    const auto& clientSize = OutputWindowServices().OutputWindowClientSize;
    if (!clientSize || !RendererInitialized() || NeedsToInitialize()) return false;
    // The frames do not follow the window while they have a size of their own.
    if (FUseIndependantBackbufferSize.load()) return false;
    const QSize client = clientSize();
    if (client.width() < 1 || client.height() < 1) return false;
    if (client.width() == FRenderWindowClientWidth && client.height() == FRenderWindowClientHeight) return false;
    ForceReInitialize(QStringLiteral("Render window resized"), false, false, false, 0);
    return true;
}
