// Helper surfaces and the on-screen information overlay: the coordinate
// cross and the information font prepared after each device
// initialisation, the text output, and the frame's status line, information
// block and viewport outline.

#include "renderer/core/QMX_D3D_Renderer_Overlay.h"

#include "renderer/core/QMX_D3D_Renderer.h"
#include "renderer/core/QMX_D3D_Renderer_Log.h"

#include <QPointF>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace zelgpu;

namespace {

// Without a usable font the texts are kept in lines of this height.
constexpr int32_t cOverlayLineHeight = 16;
// 13 floats of 4 bytes each make the 52 bytes; the offsets into CoordCrossVertexes below count in
// floats, not bytes.
constexpr int cOverlayVertexFloats = 13;  // 52-byte vertices
// 501 points at a spacing of 0.04 span -10 to 10 with both ends included: -10 + 500 * 0.04 = 10.
constexpr int cOverlayCrossVertices = 501;

QString overlayNumber(double Value, int Decimals) { return QString::number(Value, 'f', Decimals); }

}  // namespace

void TQMX_D3D_Renderer::Check_and_Initialize_Helper_Surfaces() {
    // The block size is capped at 1024: 4096 becomes 1024, 256 stays 256.
    ClearSurfaceTransferQuaderSize = uint32_t(std::min(FTransferTexture_BlockSize.load(), 1024));
    // The buffer is refilled with zeros on each call, 3 * 501 * 13 floats. The loops below then
    // write one coordinate per vertex, so all its other floats stay 0.
    CoordCrossVertexes.assign(size_t(3 * cOverlayCrossVertices * cOverlayVertexFloats), 0.0f);
    for (int axis = 0; axis < 3; ++axis) {
        float* v = CoordCrossVertexes.data() + size_t(axis * cOverlayCrossVertices * cOverlayVertexFloats);
        // The axis number doubles as the float offset within the vertex, so each run of 501
        // vertices moves along its own axis. Vertex 250 lies at the origin.
        for (int c = 0; c < cOverlayCrossVertices; ++c) v[c * cOverlayVertexFloats + axis] = -10.0f + c * 0.04f;
        // The two outermost vertices on either side are moved far out to lengthen the axis. The
        // order stays ascending: -100, -50, then vertex 2 at -9.92, up to vertex 498 at 9.92, then
        // 50 and 100.
        const int ends[4] = {0, 1, 499, 500};
        const float values[4] = {-100, -50, 50, 100};
        for (int k = 0; k < 4; ++k) v[ends[k] * cOverlayVertexFloats + axis] = values[k];
    }
    // The logo comes with the scene objects' bitmaps.
    if (InfoStr_QMXFont && FD3D12_Device) {
        // Starting from E_FAIL means a std::exception from the font reaches DXCheckResult as a
        // failure too, not only the log.
        HRESULT hr = E_FAIL;
        try {
            hr = InfoStr_QMXFont->InitDeviceObjects(*this, Overlay_InfoFontLetters());
        } catch (const std::exception& e) {
            RendererLogOrHintText(
                QStringLiteral("Check_and_Initialize_Helper_Surfaces() Exception: ") + QString::fromUtf8(e.what()),
                true, false);
        }
        DXCheckResult(hr, false, false, QStringLiteral("2DFont.InitDeviceObjects"));
    }
}

QString Overlay_InfoFontLetters() {
    return QStringLiteral(
        "°<>|^\\`´@01234567890.,:=_+-*/%?~!\"§$&()[]{ }_"
        "abcdefghijklmnopqrstuvwxyzäöüABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ#' ");
}

// The old font gives up its device objects before the move assignment destroys it. A null Font is
// accepted and switches text drawing off. The new font is not initialised here; until it is,
// ASCII_TextOut only records texts and moves the position.
void TQMX_D3D_Renderer::SetInfoFont(std::unique_ptr<TQMX_Renderer_InfoFont> Font) {
    if (InfoStr_QMXFont) InfoStr_QMXFont->DeleteDeviceObjects();
    InfoStr_QMXFont = std::move(Font);
}

// Draws at a running position that each call moves below its own text. An X or Y of -1 keeps the
// current coordinate, so successive calls can write line under line.
HRESULT TQMX_D3D_Renderer::ASCII_TextOut(const QString& AText, bool AbsolutePositions, int32_t X, int32_t Y,
                                         uint32_t Color, uint32_t dwFlags) {
    if (X != -1) InfoStr_TextOutPos.setX(X);
    if (Y != -1) InfoStr_TextOutPos.setY(Y);
    // Recorded before the font is looked at, so OverlayTexts also reports texts that could not be
    // drawn.
    FOverlayTextsBuilding.append(AText);
    const int32_t lines = int32_t(AText.count(u'\n') + 1);
    TQMX_Renderer_InfoFont* font = InfoStr_QMXFont.get();
    if (!font || !font->Initialized()) {
        // The position advances without a font as well: a text with two line breaks counts as
        // three lines and moves it by 48.
        InfoStr_TextOutPos.setY(InfoStr_TextOutPos.y() + cOverlayLineHeight * lines);
        return E_NOINTERFACE;
    }
    HRESULT hr = E_FAIL;
    if (FOverlayTextTargetSet && FOverlayTextTarget.List) {
        QPointF origin(0, 0);
        // Relative positions count from the viewport's top left corner. Overlay_Compose sets that
        // corner to 0,0, so there both kinds give the same place.
        if (!AbsolutePositions)
            origin = QPointF(FOverlayTextTarget.Viewport.TopLeftX, FOverlayTextTarget.Viewport.TopLeftY);
        hr = font->DrawText(FOverlayTextTarget, float(origin.x() + InfoStr_TextOutPos.x()),
                            float(origin.y() + InfoStr_TextOutPos.y()), Color, AText, dwFlags);
    }
    // Line under line: the text's lines including its last one (the font's
    // last-text height leaves the last line out).
    InfoStr_TextOutPos.setY(InfoStr_TextOutPos.y() + int32_t(std::trunc(font->LineHeightPixels() * float(lines))));
    // Still E_FAIL when no target with a command list was set, although the position has already
    // moved on.
    return hr;
}

// Returns a copy of the last published frame's texts, not of the list still being built.
QStringList TQMX_D3D_Renderer::OverlayTexts() {
    std::lock_guard<std::mutex> guard(FOverlay_CS);
    return FOverlayTexts;
}

QRect TQMX_D3D_Renderer::OverlayOutline() {
    std::lock_guard<std::mutex> guard(FOverlay_CS);
    return FOverlayOutline;
}

// The result is empty or starts with a line break, so it can be appended to the information block
// as it is. Manual mode wins over the factor; otherwise a factor below 1 reports the fade, for
// instance "(fading: 0.250)", and the stand text appears once it reaches 1.
QString Overlay_FreezeText(const TQMX_D3D_Renderer& R) {
    if (!R.FFreezeScreenInProgress.load()) return QString();
    const TQMX_RendererFreezeScreenMode mode = R.FFreezeScreenMode.load();
    // Read once, so the value tested and the value printed agree even if another thread changes
    // the factor meanwhile.
    const float factor = R.FFreezeScreenFactor.load();
    if (mode == frmFreezeUntilManualOFF) return QStringLiteral("\nFREEZE SCREEN @Manual mode");
    if (factor < 1.0f)
        return QStringLiteral("\nFREEZE SCREEN @Fade mode (") + QString::number(R.FFreezeScreenFadeDurationMS.load()) +
               QStringLiteral("ms fade time) (fading: ") + overlayNumber(factor, 3) + u')';
    QString text = QStringLiteral("\nFREEZE SCREEN @Stand mode (") + QString::number(R.FFreezeScreenHoldMS.load()) +
                   QStringLiteral("ms stand time)");
    if (mode == rfmWaitUntilLoaded) text += QStringLiteral(" (Wait for objects loaded)");
    return text;
}

// Collects the frame's texts while drawing them and publishes the result at the end. The status
// line and the command parameter appear without info mode too; the busy text, the information
// block and the outline need it.
void Overlay_Compose(TQMX_D3D_Renderer& R, TGpuGraphicsCommandList* List, TGpuCpuDescriptorHandle TargetView,
                     uint32_t Width, uint32_t Height, TGpuFormat Format) {
    R.FOverlayTextsBuilding.clear();
    const int32_t w = int32_t(Width), h = int32_t(Height);
    // The texts go onto the whole target.
    R.FOverlayTextTarget = TQMX_Renderer_TextTarget{
        List, TargetView, Format, TGpuViewport{0, 0, float(Width), float(Height), 0, 1}, R.FFrameBackBufferIndex};
    // Without a command list or with an unknown format the texts are still collected and
    // positioned, but none is drawn.
    R.FOverlayTextTargetSet = List != nullptr && Format != GPU_FORMAT_UNKNOWN;
    // The target holds this frame's command list, so the flag must drop on every way out; a later
    // ASCII_TextOut would otherwise draw into a list that is no longer meant for it.
    const auto textTargetDone = qScopeGuard([&R] { R.FOverlayTextTargetSet = false; });
    const bool info = R.InfoMode();
    R.InfoStr_TextOutPos = QPoint(0, 0);
    if (info && !R.BusyLoadingStr.isEmpty()) R.ASCII_TextOut(R.BusyLoadingStr, false, w / 2, h / 2, 0xFFFFFFFFu, 0);
    if (!R.StatusStr.isEmpty() && !R.WaitFor_UpdatedAndWaiting_Event()) {
        QString status = R.StatusStr + R.BlackFreezeScreenToStr();
        if (R.AnyObjectLoadingOrBusy_Cached()) status += QStringLiteral(" Busy...");
        R.ASCII_TextOut(status, false, 2, h - 20, 0xFFFFFFFFu, 0);
    }
    const QString parameter = R.GetCommandParameterString();
    if (!parameter.isEmpty()) R.ASCII_TextOut(QStringLiteral("ID: ") + parameter, false, w / 2, h / 2, 0xFFFFFFFFu, 0);
    if (info) {
        const TQMX_RenderFrameStatistics& s = R.FStatistics;
        // Rates are padded with zeros to six characters, which keeps the line from shifting as
        // they change: 7.5 shows as 007.50 and 59.94 as 059.94.
        QString block = R.RendererBaseInformationsString() + QStringLiteral("\nWindowed: ") + QString::number(w) +
                        u'x' + QString::number(h) + QStringLiteral("\nFPS: ") +
                        overlayNumber(s.RenderAverageFPS, 2).rightJustified(6, u'0') + QStringLiteral(" (Min: ") +
                        overlayNumber(s.RenderMinFPS, 2).rightJustified(6, u'0') + QStringLiteral("  Max: ") +
                        overlayNumber(s.RenderMaxFPS, 2).rightJustified(6, u'0') + QStringLiteral(") #") +
                        QString::number(R.FrameNr());
        if (R.Brightness_FullScreen() != 255)
            block += QStringLiteral("\nBrightness: ") + QString::number(R.Brightness_FullScreen());
        if (R.FBlendOutAlpha.load() > 0)
            block += QStringLiteral("\nBLACK SCREEN mode (") + overlayNumber(R.FBlendOutAlpha.load(), 3) +
                     QStringLiteral("  in ") + QString::number(R.FBlendOutDurationActual.load()) +
                     QStringLiteral("ms)");
        block += Overlay_FreezeText(R);
        // The whole block goes out in one call; its line breaks make the lines.
        R.ASCII_TextOut(block, false, 2, 0, 0xFFFFFFFFu, 0);
    }
    // The outline of the viewport (the whole target until the heads have
    // viewports of their own).
    QRect outline;
    // Each edge is a clear of a strip one pixel thick. The right and bottom bounds are exclusive,
    // so at a height of 1080 the lower line is row 1079. Targets of one pixel in width or height
    // get no outline.
    if (info && List && w > 1 && h > 1) {
        const float white[4] = {1, 1, 1, 1};
        const TGpuRect lines[4] = {{0, 0, w, 1}, {0, h - 1, w, h}, {0, 0, 1, h}, {w - 1, 0, w, h}};
        List->ClearRenderTargetView(TargetView, white, 4, lines);
        outline = QRect(0, 0, w, h);
    }
    // What this frame shows, for readers on other threads.
    std::lock_guard<std::mutex> guard(R.FOverlay_CS);
    // Texts and outline change together under one lock, but OverlayTexts and OverlayOutline lock
    // separately, so a reader calling both may get them from two different frames. The outline is
    // a null rectangle when none was drawn.
    R.FOverlayTexts = R.FOverlayTextsBuilding;
    R.FOverlayOutline = outline;
}
