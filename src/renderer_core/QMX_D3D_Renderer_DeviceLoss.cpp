// Device loss and the presentation watchdog. A device-removed, hung or reset
// result, from whichever command path met it, sets the renderer's loss flag
// once and asks for a re-initialisation that releases the device; the idle
// action then rebuilds it. The watchdog keeps a fullscreen output window
// visible and in front; a refusal of the window system is logged.

#include "foundation/Global_StartupManager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"

#include <QWindow>

#include <algorithm>

namespace {

void deviceLossLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

}  // namespace

bool TQMX_D3D_Renderer::CheckForSet_DXGI_DEVICE_REMOVED_HUNG_RESET_ERROR(HRESULT Error, const QString& Infos) {
    std::atomic_ref<bool> flag(FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR);
    if (flag.load()) return true;
    if (Error != DXGI_ERROR_DEVICE_REMOVED && Error != DXGI_ERROR_DEVICE_HUNG && Error != DXGI_ERROR_DEVICE_RESET)
        return false;
    // Only the first report of a loss acts.
    if (flag.exchange(true)) return true;
    if (Error == DXGI_ERROR_DEVICE_REMOVED) {
        const HRESULT reason = FD3D12_Device ? FD3D12_Device->GetDeviceRemovedReason() : Error;
        DXCheckResult(reason, false, false, Infos + QStringLiteral(": D3D12_Device.GetDeviceRemovedReason()"));
        ForceReInitialize(Infos + QStringLiteral(": Error: Device removed"), true, true, false, 0);
    } else if (Error == DXGI_ERROR_DEVICE_HUNG) {
        // Work that did not finish: what was drawn through a technique and
        // never ended is left out, so the new device does not hang on it.
        FPassTimer.LeaveOutUnfinished(cFrameWaitTimeOutMS);
        ForceReInitialize(Infos + QStringLiteral(": Error: Device hung"), true, true, false, 0);
    } else {
        ForceReInitialize(Infos + QStringLiteral(": Error: Device reset"), true, false, false, 0);
    }
    return true;
}

bool TQMX_D3D_Renderer::CheckForReInitOrAdjust() {
    // The back buffer has the size the frames were made for.
    const int32_t currentWidth = FRenderWindowClientWidth, currentHeight = FRenderWindowClientHeight;
    const bool independent = FUseIndependantBackbufferSize.load();
    const int32_t width = independent ? FIndependantBackbufferWidth.load() : std::max(1, FScreenFormClientWidth);
    const int32_t height = independent ? FIndependantBackbufferHeight.load() : std::max(1, FScreenFormClientHeight);
    if (currentWidth == width && currentHeight == height) return false;
    if (!FFullscreen && currentWidth >= width && currentHeight >= height) {
        SetNeedsAdjustGlobalViewPort(true);
        deviceLossLog(QStringLiteral("CheckForReInitOrAdjust: Set NeedsAdjustGlobalViewPort"));
        return true;
    }
    ForceReInitialize(
        independent ? QStringLiteral("CheckForReInitOrAdjust: Backbuffersize changed (independant backbuffer mode)")
                    : QStringLiteral("CheckForReInitOrAdjust: Backbuffersize changed"),
        false, false, false, 0);
    return true;
}

bool TQMX_D3D_Renderer::CheckForRenderWindowOrApplicationAdjustments(const QString& Source) {
    FFullscreen_PresentationWatchdogActive = false;
    QWindow* window = CallOr(OutputWindowServices().OutputWindowHandle, nullptr);
    if (window) {
        FRenderWindowIsVisible.store(window->isVisible() && !(window->windowStates() & Qt::WindowMinimized));
        FRenderApplicationIsVisible.store(!CallOr(MainWindowServices().ApplicationIsMinimized, false));
    }
    if (!RendererInitialized() || GetRenderer_Initializing()) return false;
    const bool exclusive = FEnumeration && FEnumeration->GetFullScreen_Exclusive();
    if (!FFullscreen || !FD3D12_Device || !exclusive || !window) return false;
    FFullscreen_PresentationWatchdogActive = true;
    bool result = false;
    if (window->windowStates() & Qt::WindowMinimized) {
        deviceLossLog(Source + QStringLiteral("Presentation watchdog: Restoring application..."));
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
    if (!window->isVisible()) {
        deviceLossLog(Source + QStringLiteral("Presentation watchdog: Making Screen window visible"));
        window->setVisible(true);
    }
    const bool active = CallOr(MainWindowServices().ApplicationIsActive, true);
    if (!active || FRenderWindow_ForceToForeground) {
        window->raise();
        window->requestActivate();
        deviceLossLog(Source + (window->isActive()
                                    ? QStringLiteral("Presentation watchdog: Bring Screen to front OK")
                                    : QStringLiteral("Presentation watchdog: Bring Screen to front FAILED")));
    }
    FRenderWindow_ForceToForeground = false;
    if (active && !(window->windowStates() & Qt::WindowMaximized) && !(window->windowStates() & Qt::WindowFullScreen)) {
        deviceLossLog(Source + QStringLiteral("Presentation watchdog: Maximizing Screen"));
        window->showMaximized();
        result = true;
    }
    return result;
}
