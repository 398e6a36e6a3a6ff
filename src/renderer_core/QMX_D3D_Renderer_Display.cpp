// Display mode probing and the renderer's information line.

#include "renderer_core/QMX_D3D_Renderer_Display.h"

#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_foundation/QMX_Renderer_GlobalStartup.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"
#include "services/VisualOutputServices.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

// The description is cut at the first null character before anything is appended, so "Card"
// followed by padding gives "Card BB:..." and not a line with nulls in the middle.
QString RendererBaseInformationsString(const TQMX_RendererInformationParts& Parts) {
    QString line = Parts.AdapterDescription;
    const qsizetype zero = line.indexOf(QChar(0));
    if (zero >= 0) line.truncate(zero);
    line += QStringLiteral(" BB:") + DXGI_FormatToString(Parts.SwapChainFormat, true);
    line += QStringLiteral(" BT:") + DXGI_FormatToString(Parts.BackbufferTextureFormat, true);
    line += QStringLiteral(" DB:") + DXGI_FormatToString(Parts.DepthBufferFormat, true);
    if (!Parts.AntialiasingName.isEmpty()) line += QStringLiteral(" AA:") + Parts.AntialiasingName;
    line += Parts.VSync ? QStringLiteral(" VS:ON") : QStringLiteral(" VS:OFF");
    if (Parts.CurvilinearProjection) line += QStringLiteral(" Curvi");
    return line;
}

// Null when no window handle is offered; Renderer_ProbeDisplayMode then turns to the primary
// screen.
QScreen* TQMX_D3D_Renderer::RenderWindowScreen() const {
    QWindow* window = CallOr(OutputWindowServices().OutputWindowHandle, nullptr);
    return window ? window->screen() : nullptr;
}

// Collects the mode and the line in locals and takes the lock only for the two assignments at the
// end, so no reader waits for the queries. Without a screen the mode keeps its zero size and rate.
void TQMX_D3D_Renderer::Renderer_ProbeDisplayMode() {
    TQMX_RendererDisplayMode mode;
    FCurrent_DisplayModeBPC = 0;
    QString information;
    // The screen the render window is on (without one: the primary screen).
    // The link's own depth and colour format are not reported on this
    // platform, so the format stays X8R8G8B8.
    QScreen* screen = RenderWindowScreen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        // Qt reports the geometry in device-independent pixels. A screen of 2560x1440 at a ratio
        // of 1.5 is recorded as 3840x2160, and a rate of 59.94 as 60.
        const qreal ratio = screen->devicePixelRatio();
        mode.Width = int32_t(std::lround(screen->geometry().width() * ratio));
        mode.Height = int32_t(std::lround(screen->geometry().height() * ratio));
        mode.RefreshRate = int32_t(std::lround(screen->refreshRate()));
        FScreenDisplay_Name = screen->name();
    } else {
        FScreenDisplay_Name.clear();
    }

    TQMX_RendererInformationParts parts;
    if (FEnumeration) {
        if (const TQMX_DXGIAdapterInfos* adapter =
                FEnumeration->GetDXGI_AdapterInfos(FEnumeration->FDXGI_AdapterIndex_Device))
            parts.AdapterDescription = adapter->Description();
        parts.SwapChainFormat = FEnumeration->GetDXGI_SwapchainFormatUsed();
    }
    parts.BackbufferTextureFormat = FD3D12_TextureFormat_BackbufferTexture;
    parts.DepthBufferFormat = FD3D12_TextureFormat_DepthBuffer;
    // A wanted mode outside the table leaves the name empty, which drops the AA part from the
    // line.
    if (FAntialiasingMode_Wanted >= 0 && size_t(FAntialiasingMode_Wanted) < GlobalAntialiasingModes.size())
        parts.AntialiasingName = GlobalAntialiasingModes[size_t(FAntialiasingMode_Wanted)].Name;
    parts.VSync = FVSync;
    parts.CurvilinearProjection = CallOr(VisualOutputServices().GlobalDeviceCurvilinearProjection, false);
    // The leading colons are needed: inside the class the member of the same name hides the free
    // function that takes the parts.
    information = ::RendererBaseInformationsString(parts);

    // CurrentDisplayMode and the member RendererBaseInformationsString copy under the same mutex,
    // so they get a complete value while a probe is storing a new one.
    std::lock_guard<std::mutex> guard(FDisplayInformation_CS);
    FCurrent_DisplayMode = mode;
    FRendererBaseInformationsString = information;
}

// Returns a copy made under the lock; a reference would be read after the lock is gone.
TQMX_RendererDisplayMode TQMX_D3D_Renderer::CurrentDisplayMode() {
    std::lock_guard<std::mutex> guard(FDisplayInformation_CS);
    return FCurrent_DisplayMode;
}

QString TQMX_D3D_Renderer::RendererBaseInformationsString() {
    std::lock_guard<std::mutex> guard(FDisplayInformation_CS);
    return FRendererBaseInformationsString;
}
