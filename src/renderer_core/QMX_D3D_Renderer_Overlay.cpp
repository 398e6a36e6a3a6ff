// Helper surfaces and the on-screen information overlay: the coordinate
// cross and the information font prepared after each device
// initialisation, the text output, the logo fade, and the frame's status
// line, information block, head labels and viewport outlines.

#include "renderer_core/QMX_D3D_Renderer_Overlay.h"

#include "foundation/Global_Formatting.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_core/QMX_D3D_Renderer_Freeze.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_foundation/QMX_Renderer_QuadPipeline.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/VideoServices.h"

#include <QPointF>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

using namespace zelgpu;

namespace {

// Without a usable font the texts are kept in lines of this height.
constexpr int32_t cOverlayLineHeight = 16;
constexpr int cOverlayVertexFloats = 13;  // 52-byte vertices
// With steps of 0.04, 501 vertices run from -10 to +10 inclusive, and the odd count puts vertex
// 250 exactly at the origin.
constexpr int cOverlayCrossVertices = 501;

QString overlayNumber(double Value, int Decimals) { return QString::number(Value, 'f', Decimals); }

// Up to five decimals, trailing zeros dropped.
QString trimmedNumber(double Value, int Decimals) {
    // Decimals must be above zero, as it is for the callers here: the decimal point stops the zero
    // loop, whereas "100" without one would shrink to "1". With five decimals 1.25 goes from
    // "1.25000" to "1.25", and 2 goes through "2." to "2". A tiny negative value that rounds to
    // zero can end as "-0" and is turned into "0".
    QString text = QString::number(Value, 'f', Decimals);
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}
QString stereoNumber(float Value) { return trimmedNumber(double(Value), 5); }

// A frame rate with three integer digits, zero-padded, and two decimals.
QString rateNumber(float Value) { return QString::asprintf("%06.2f", double(Value)); }
// Milliseconds from a microsecond counter: three integer digits, one decimal.
QString msNumber(int64_t Micros) { return QString::asprintf("%05.1f", double(Micros) / 1000.0); }

// The one-pixel outline of Rect in White (grey level) blended with Alpha
// over the picture, with the composition step's untextured quad; a plain
// opaque outline while those objects are missing.
void overlayOutline(TQMX_D3D_Renderer& R, TGpuGraphicsCommandList* List, TGpuCpuDescriptorHandle TargetView,
                    const QRect& Rect, float White, float Alpha) {
    // A missing list draws nothing, and neither does a rectangle under two pixels, where opposite
    // edges would fall on the same pixels. The empty rectangle of a head that lies outside the
    // target ends here too.
    if (!List || Rect.width() < 2 || Rect.height() < 2) return;
    // QRect::right() and bottom() name the last pixel inside, while the edge rectangles end one
    // past it, hence the + 1. With x = 10 and a width of 100, right() is 109 and r is 110, so the
    // right edge covers just column 109.
    const int32_t l = Rect.left(), t = Rect.top(), r = Rect.right() + 1, b = Rect.bottom() + 1;
    const TGpuRect edges[4] = {{l, t, r, t + 1}, {l, b - 1, r, b}, {l, t, l + 1, b}, {r - 1, t, r, b}};
    TQMX_ComposeObjects* c = R.ComposeObjects();
    if (!c || !c->UnTextured) {
        const float color[4] = {White, White, White, 1};
        List->ClearRenderTargetView(TargetView, color, 4, edges);
        return;
    }
    List->OMSetRenderTargets(1, &TargetView, false, nullptr);
    List->SetPipelineState(c->UnTextured.get());
    // The signature is bound before the constants are set because, as in Direct3D 12, root
    // arguments belong to the signature bound at that moment.
    List->SetGraphicsRootSignature(c->RootSignature.get());
    TQMX_QuadConstants constants;
    const float color[4] = {White, White, White, Alpha};
    std::copy(color, color + 4, constants.cColor);
    constants.sViewportRect[2] = float(c->Width);
    constants.sViewportRect[3] = float(c->Height);
    List->SetGraphicsRoot32BitConstants(0, sizeof(constants) / 4, &constants, 0);
    List->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
    List->IASetVertexBuffers(0, 1, &c->QuadView);
    // The same four-vertex strip serves for each edge. The viewport shrinks the quad to the
    // one-pixel strip and the scissor rectangle limits it to the same pixels, so the constants and
    // the vertex buffer need to be set just once.
    for (const TGpuRect& e : edges) {
        const TGpuViewport viewport{
            float(e.left), float(e.top), float(e.right - e.left), float(e.bottom - e.top), 0, 1};
        List->RSSetViewports(1, &viewport);
        List->RSSetScissorRects(1, &e);
        List->DrawInstanced(4, 1, 0, 0);
    }
}

}  // namespace

// Refills the cross, then prepares the logo and the font if there is a device. BuildLogo() catches
// its own standard exceptions, so a logo that fails does not keep the font from being initialised.
void TQMX_D3D_Renderer::Check_and_Initialize_Helper_Surfaces() {
    ClearSurfaceTransferQuaderSize = uint32_t(std::min(FTransferTexture_BlockSize.load(), 1024));
    // assign() zeroes the whole array on every call, so a repeated initialisation starts fresh.
    // Only the coordinate along the vertex's own axis is written below; the other twelve floats
    // stay zero, which keeps each of the three strips on its axis.
    CoordCrossVertexes.assign(size_t(3 * cOverlayCrossVertices * cOverlayVertexFloats), 0.0f);
    for (int axis = 0; axis < 3; ++axis) {
        float* v = CoordCrossVertexes.data() + size_t(axis * cOverlayCrossVertices * cOverlayVertexFloats);
        // The axis number doubles as the offset of x, y or z inside the vertex. For axis 1 and c =
        // 250 this writes float 250 * 13 + 1 of the strip with the value 0.
        for (int c = 0; c < cOverlayCrossVertices; ++c) v[c * cOverlayVertexFloats + axis] = -10.0f + c * 0.04f;
        // The two outermost vertices at each end are pulled far out: -10 and -9.96 become -100 and
        // -50, and 9.96 and 10 become 50 and 100. The cross so reaches beyond its finely divided
        // middle without more vertices.
        const int ends[4] = {0, 1, 499, 500};
        const float values[4] = {-100, -50, 50, 100};
        for (int k = 0; k < 4; ++k) v[ends[k] * cOverlayVertexFloats + axis] = values[k];
    }
    if (FD3D12_Device && FRenderAPI == rAPI_Direct3D12) BuildLogo();
    if (InfoStr_QMXFont && FD3D12_Device) {
        // Starts as a failure so that an exception from the font, which is logged below, still
        // reaches the result check as an error.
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

// Takes ownership of the bitmap; null means no logo. The texture is released first because
// BuildLogo() creates one only while it is nil. Nothing is uploaded here, so the new picture
// appears in a texture only after the next BuildLogo().
void TQMX_D3D_Renderer::SetLogoBitmap(std::unique_ptr<TQMX_Renderer_LogoBitmap> Bitmap) {
    Logo_Texture.Release();
    LogoBitmap = std::move(Bitmap);
}

void TQMX_D3D_Renderer::BuildLogo() {
    // Without a logo bitmap handed in there is no logo to show.
    if (!LogoBitmap) return;
    // Each failing step ends in the one catch below, which logs it and lets the initialisation go
    // on. Logo_SourceRect is set last and therefore keeps its former value after a failure.
    try {
        // The bitmap is prepared and the texture created only while there is no texture. A later
        // call with the texture still present skips this part and just transfers the picture
        // again.
        if (Logo_Texture.IsNil()) {
            QString error;
            if (!LogoBitmap->Prepare(error)) throw std::runtime_error(error.toStdString());
            Logo_Texture.Prepare();
            TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(TGpuFormat(FTextureFormat_ARGB), 256, 256, 1, 1, 0);
            const HRESULT hr = D3D12_CreateOrUpdate_Texture(
                QStringLiteral("Logo"), &Logo_Texture, desc, TGpuShaderResourceViewDesc{}, TGpuHeapType::Default,
                nullptr, nullptr, GPU_RESOURCE_STATE_COPY_DEST, nullptr, nullptr, 0, 0, false);
            DXCheckResult(hr, false, true,
                          QStringLiteral("CreateTexture failed for ") + DXGI_FormatName(FTextureFormat_ARGB) +
                              QStringLiteral(" "));
        }
        // If the bitmap refuses access, the transfer is skipped without an error. Once access is
        // granted, the scope guard gives it back on every way out, including the exceptions thrown
        // further down.
        if (Logo_Texture.IsNotNil() && LogoBitmap->EnterImageAccessArea()) {
            const auto leave = qScopeGuard([this] { LogoBitmap->LeaveImageAccessArea(); });
            TQMX_Renderer_Surface surface;
            Logo_Texture.GetSurfaceLevel(0, surface);
            TQMX_D3D12_Renderer_CommandManager* copy = FD3D12_CommandManager_LoaderThread_Copy;
            DXCheckResult(D3D12_CommandManager_EnterBeginRecording(copy, false), false, true,
                          QStringLiteral("BuildLogo.BeginRecording()"));
            // The result is kept and judged only after the command manager has been ended and
            // left. Throwing right here on a failed transfer would leave the manager entered with
            // its recording open.
            const bool transferred =
                TransferSurfaceRegion(&surface, LogoBitmap->TransferSource(), 0, 0, -1, 0, 0, true);
            DXCheckResult(D3D12_CommandManager_EndExecuteAndLeave(copy, true), false, true,
                          QStringLiteral("BuildLogo.EndExecute()"));
            if (!transferred) throw std::runtime_error("the logo could not be transferred into its texture");
        }
        Logo_SourceRect = QRect(0, 0, LogoBitmap->Width(), LogoBitmap->Height());
    } catch (const std::exception& e) {
        RendererLogOrHintText(QStringLiteral("BuildLogo() Exception: ") + QString::fromUtf8(e.what()), true, false);
    }
}

// The characters handed to the font's InitDeviceObjects(). Besides letters and digits they include
// signs the overlay's own labels use, such as the accent in "RT´s", the brackets, @ and #. Check a
// label with a new sign against this list.
QString Overlay_InfoFontLetters() {
    return QStringLiteral(
        "°<>|^\\`´@01234567890.,:=_+-*/%?~!\"§$&()[]{ }_"
        "abcdefghijklmnopqrstuvwxyzäöüABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ#' ");
}

// The old font has to drop its device objects while it still exists, so this happens before the
// pointer is replaced. The new font is not initialised here;
// Check_and_Initialize_Helper_Surfaces() does that, and as long as Initialized() is false
// ASCII_TextOut() only records texts and moves the position.
void TQMX_D3D_Renderer::SetInfoFont(std::unique_ptr<TQMX_Renderer_InfoFont> Font) {
    if (InfoStr_QMXFont) InfoStr_QMXFont->DeleteDeviceObjects();
    InfoStr_QMXFont = std::move(Font);
}

// Writes at a position that outlives the call: -1 for X or Y keeps the stored coordinate, so
// successive calls can write line under line. Afterwards Y moves below the text and X stays. The
// text joins the frame's list before the font is looked at, so OverlayTexts() also reports texts
// that could not be drawn.
HRESULT TQMX_D3D_Renderer::ASCII_TextOut(const QString& AText, bool AbsolutePositions, int32_t X, int32_t Y,
                                         uint32_t Color, uint32_t dwFlags) {
    if (X != -1) InfoStr_TextOutPos.setX(X);
    if (Y != -1) InfoStr_TextOutPos.setY(Y);
    FOverlayTextsBuilding.append(AText);
    // A text without a line break counts as one line, and a final line break adds an empty one.
    // Two breaks make three lines, which without a usable font moves the position down by 3 * 16 =
    // 48 pixels.
    const int32_t lines = int32_t(AText.count(u'\n') + 1);
    TQMX_Renderer_InfoFont* font = InfoStr_QMXFont.get();
    if (!font || !font->Initialized()) {
        InfoStr_TextOutPos.setY(InfoStr_TextOutPos.y() + cOverlayLineHeight * lines);
        return E_NOINTERFACE;
    }
    HRESULT hr = E_FAIL;
    // Without a target nothing is drawn and the result stays E_FAIL, but the position still
    // advances. Relative positions start at the viewport's corner: X = 2 in a head that begins at
    // 1920 lands at 1922.
    if (FOverlayTextTargetSet && FOverlayTextTarget.List) {
        QPointF origin(0, 0);
        if (!AbsolutePositions)
            origin = QPointF(FOverlayTextTarget.Viewport.TopLeftX, FOverlayTextTarget.Viewport.TopLeftY);
        hr = font->DrawText(FOverlayTextTarget, float(origin.x() + InfoStr_TextOutPos.x()),
                            float(origin.y() + InfoStr_TextOutPos.y()), Color, AText, dwFlags);
    }
    // Line under line: the text's lines including its last one (the font's
    // last-text height leaves the last line out).
    InfoStr_TextOutPos.setY(InfoStr_TextOutPos.y() + int32_t(std::trunc(font->LineHeightPixels() * float(lines))));
    return hr;
}

// The emptied description is what Overlay_Compose() copies into MemoryText, and Overlay_InfoStr()
// leaves that part out when it is empty.
bool TQMX_D3D_Renderer::UpdateTexMemInfos() {
    // The device reports no free texture memory of its own.
    AvailableTextureMemory = 0;
    TexMemInfoDescr.clear();
    return false;
}

// The two times are state the caller keeps between frames. FadeOut = 0 means not started, so the
// first call sets the schedule; -1 means finished, and each later call then returns -1 until the
// caller resets it. Otherwise the result is the opacity from 0 to 1.
float Overlay_LogoFade(int64_t& FadeIn, int64_t& FadeOut, int64_t NowMS) {
    if (FadeOut == -1) return -1;
    if (FadeOut == 0) {
        FadeIn = NowMS + 1000;
        FadeOut = NowMS + 10000;
    }
    if (NowMS >= FadeOut) {
        FadeOut = -1;
        return -1;
    }
    // Started at 5000 ms, FadeIn is 6000 and FadeOut 15000. The result is 0 up to 6000, 0.5 at
    // 7000 and 1 at 8000. Past that point the time left until FadeOut decides: still 1 at 13000,
    // 0.5 at 14000, and -1 from 15000 on.
    float f = float(NowMS - FadeIn) / 2000.0f;
    if (f < 0) f = 0;
    if (f > 1) f = std::clamp(float(FadeOut - NowMS) / 2000.0f, 0.0f, 1.0f);
    return f;
}

// Returns an empty text for a driver that is not initialised, which makes Overlay_InfoStr() drop
// the stereo part. With direct mode on and stereo off the text is just "nvAPI.Direct", plus the
// SLI part if that applies.
QString Overlay_StereoText(const TQMX_Overlay_StereoDriverState& S) {
    if (!S.Initialized) return QString();
    QString text = QStringLiteral("nvAPI");
    if (S.DirectMode) {
        text += QStringLiteral(".Direct");
        if (S.StereoOn) text += QStringLiteral(".3D-Vision.") + QChar::fromLatin1(S.Eye) + u' ';
    }
    if (S.StereoOn) {
        if (!S.DirectMode) text += QStringLiteral(".Auto.3D-Vision");
        text += QStringLiteral(" (Conv[") + stereoNumber(S.ActiveConvergence) + QStringLiteral("] Sep[") +
                stereoNumber(S.ActiveSeparation) + QStringLiteral("])");
        // In automatic mode the driver's own eye values are always shown. In direct mode they
        // appear only if the driver's eye settings are in use; otherwise the renderer's values are
        // shown, without the "nV:" mark.
        if (S.UseDriverEyeSettings || !S.DirectMode)
            text += QStringLiteral(" (nV: Conv[") + stereoNumber(S.DriverConvergence) + QStringLiteral("] EyeSep[") +
                    stereoNumber(S.DriverEyeSeparation) + QStringLiteral("] Sep%[") +
                    stereoNumber(S.DriverSeparationPercentage) + QStringLiteral("])");
        else
            text += QStringLiteral(" (Conv[") + stereoNumber(S.Convergence) + QStringLiteral("] EyeSep[") +
                    stereoNumber(S.EyeSeparation) + QStringLiteral("] Sep%[") + stereoNumber(S.SeparationPercentage) +
                    QStringLiteral("])");
    }
    // A single group is the ordinary case and would only add noise, so this part needs a
    // successful query and more than one group, either available or used.
    if (S.SLIQueried && (S.MaxGroups > 1 || S.UsedGroups > 1))
        text += QStringLiteral("SLI[GPU´s:") + QString::number(S.MaxGroups) + QStringLiteral(" Used:") +
                QString::number(S.UsedGroups) + QStringLiteral(" Current:") + QString::number(S.CurrentGroup) +
                QStringLiteral(" Next:") + QString::number(S.NextGroup) + QStringLiteral(" Prev:") +
                QString::number(S.PreviousGroup) + QStringLiteral(" IsNew:") +
                (S.NewGroup ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral("] ");
    return text;
}

void TQMX_Overlay_FrameCounters::Reset() {
    // This list and Snapshot() have to name the same counters. One left out here would go on
    // adding up from frame to frame.
    for (std::atomic<int32_t>* c :
         {&Objects, &Triangles, &Textures, &Modifications, &MaskCalculations, &NormalCalculations, &SortedTriangles,
          &LitTriangles, &Lights, &Statebuffers, &Vertexbuffers, &CamerasOrViews})
        c->store(0, std::memory_order_relaxed);
}

// Each counter is read atomically but one after the other. If other threads are counting
// meanwhile, the values can come from slightly different moments, which is good enough for display
// but not for relating them exactly.
TQMX_Overlay_FrameCounts TQMX_Overlay_FrameCounters::Snapshot() const {
    TQMX_Overlay_FrameCounts c;
    c.Objects = Objects.load();
    c.Triangles = Triangles.load();
    c.Textures = Textures.load();
    c.Modifications = Modifications.load();
    c.MaskCalculations = MaskCalculations.load();
    c.NormalCalculations = NormalCalculations.load();
    c.SortedTriangles = SortedTriangles.load();
    c.LitTriangles = LitTriangles.load();
    c.Lights = Lights.load();
    c.Statebuffers = Statebuffers.load();
    c.Vertexbuffers = Vertexbuffers.load();
    c.CamerasOrViews = CamerasOrViews.load();
    return c;
}

QString Overlay_SpeedText(double Rate) { return QStringLiteral("Speed: ") + trimmedNumber(Rate, 4); }

QString Overlay_InfoStr(const TQMX_Overlay_InfoBlock& B) {
    QString s = B.BaseInformations + u'\n' + B.ScreenText;
    if (!B.HeadSize.isEmpty()) s += QStringLiteral(" (Head: ") + B.HeadSize + u')';
    s += QStringLiteral(" AR: ") + B.AspectText;
    if (!B.StereoText.isEmpty()) s += u' ' + B.StereoText;
    // The fixed width keeps the line from jumping as the rates change: 59.94 is written as 059.94
    // and 7.5 as 007.50.
    s += QStringLiteral("\nFPS: ") + rateNumber(B.AverageFPS) + QStringLiteral(" (Min: ") + rateNumber(B.MinFPS) +
         QStringLiteral("  Max: ") + rateNumber(B.MaxFPS) + QStringLiteral(") ");
    if (!B.UPSText.isEmpty()) s += QStringLiteral(" UPS: ") + B.UPSText;
    s += u' ' + B.TimeForNextFrame;
    if (!B.MemoryText.isEmpty()) s += u' ' + B.MemoryText;
    // The adjustments appear only when they differ from their neutral value: 255 for the
    // brightness, 0 for the two soft-edge values. The mask brightness is also shown when negative,
    // the centre brightness only when positive.
    if (B.Brightness != 255) s += QStringLiteral("\nBrightness: ") + QString::number(B.Brightness);
    if (B.Multihead && B.SoftedgeMaskBrightness != 0)
        s += QStringLiteral("\nSoftedge mask-brightness: ") + trimmedNumber(B.SoftedgeMaskBrightness, 7);
    if (B.Multihead && B.SoftedgeCenterBrightness > 0)
        s += QStringLiteral("\nSoftedge center-brightness: ") + QString::number(B.SoftedgeCenterBrightness);
    return s;
}

QString Overlay_InfosStringHelper(const TQMX_Overlay_InfoBlock& B) {
    const TQMX_Overlay_FrameCounts& c = B.Counts;
    QString s = QStringLiteral("Objects: ") + IntToStrDotsDigits(c.Objects, 3) + QStringLiteral("  Triangles: ") +
                IntToStrDotsDigits(c.Triangles, 7) + QStringLiteral("  Textures: ") +
                IntToStrDotsDigits(c.Textures, 3) + QStringLiteral("  Vertexbuffers: ") +
                IntToStrDotsDigits(c.Vertexbuffers, 3) + QStringLiteral("  Stateblocks: ") +
                IntToStrDotsDigits(c.Statebuffers, 3) + QStringLiteral("  Cameras/Views: ") +
                IntToStrDotsDigits(c.CamerasOrViews, 3) + QStringLiteral("\nLights: ") +
                IntToStrDotsDigits(c.Lights, 2) + QStringLiteral(" on ") + IntToStrDotsDigits(c.LitTriangles, 7) +
                QStringLiteral(" triangles  Masks: ") + IntToStrDotsDigits(c.MaskCalculations, 3) +
                QStringLiteral("  Modifiers: ") + IntToStrDotsDigits(c.Modifications, 3) +
                QStringLiteral("  Normals: ") + IntToStrDotsDigits(c.NormalCalculations, 3) +
                QStringLiteral("  Sorted: ") + IntToStrDotsDigits(c.SortedTriangles, 3);
    // The draw order decides about the whole group: with an empty draw order the render target
    // lists are left out even if they hold something.
    if (!B.DrawOrderList.isEmpty()) {
        s +=
            QStringLiteral("\nDraworder [") + B.DrawOrderList + QStringLiteral("]\nRT´s [") + B.RendertargetsSet + u']';
        if (!B.RendertargetsUnfilled.isEmpty()) s += QStringLiteral("  Empty-RT´s [") + B.RendertargetsUnfilled + u']';
        if (!B.RendertargetsUnCleared.isEmpty())
            s += QStringLiteral("  Uncleared-RT´s [") + B.RendertargetsUnCleared + u']';
        if (!B.RendertargetsBlurred.isEmpty()) s += QStringLiteral("  Blurred-RT´s [") + B.RendertargetsBlurred + u']';
    }
    // The frame preparation text is appended without a separator of its own. The two times come in
    // microseconds: 16683 is shown as 016.7ms.
    s += B.PrepareFrameTime + QStringLiteral(" RT: ") + msNumber(B.SceneMicros) + QStringLiteral("ms  FT: ") +
         msNumber(B.FrameMicros) + QStringLiteral("ms");
    if (B.RasterSync) {
        s += QStringLiteral(" SVR[");
        if (B.RasterOffset != 0) s += QString::asprintf("O:%.2d ", B.RasterOffset);
        s += QString::asprintf(" SL:%.3d", B.ScanLine);
        if (B.InVerticalBlank) s += QStringLiteral(" @Blank");
        s += u']';
    }
    return s;
}

// Each part brings its own leading line break, so a part that is missing leaves no empty line.
// FreezeText is appended unchecked because Overlay_FreezeText() returns either nothing or a text
// that starts with a break.
QString Overlay_InfoStrLoading(const TQMX_Overlay_InfoBlock& B) {
    QString s;
    if (!B.LoadingTexture.isEmpty()) s += u'\n' + B.LoadingTexture;
    if (B.ObjectsToLoad > 0) s += QStringLiteral("\nObjects to load: ") + QString::number(B.ObjectsToLoad);
    if (B.BlendOutAlpha > 0)
        s += QStringLiteral("\nBLACK SCREEN mode (") + overlayNumber(B.BlendOutAlpha, 3) + QStringLiteral("  in ") +
             QString::number(B.BlendOutMS) + QStringLiteral("ms)");
    s += B.FreezeText;
    if (!B.FreeCameras.isEmpty()) s += QStringLiteral("\n\nFree cameras: ") + B.FreeCameras;
    if (B.UserCameraAddress >= 0)
        s += QStringLiteral("\nUser-Controlled-Camera: ") + QString::number(B.UserCameraAddress);
    return s;
}

QString Overlay_InformationBlock(const TQMX_Overlay_InfoBlock& B) {
    const QString frame = B.PositionText + QStringLiteral("  Speed: ") + trimmedNumber(B.Rate, 4) +
                          QStringLiteral("  #") + QString::number(B.FrameNr);
    // The warp text follows the head line if there is one. Without it the warp text goes to the
    // end of the frame line, after the frame number, so it is not lost.
    const QString head = B.HeadLine.isEmpty() ? frame + B.WarpText : B.HeadLine + B.WarpText + u'\n' + frame;
    return head + u'\n' + Overlay_InfoStr(B) + u'\n' + Overlay_InfosStringHelper(B) + u'\n' +
           Overlay_InfoStrLoading(B) + u'\n';
}

// Returns a copy made under the lock, so the caller can use it while another thread sets a new
// text. The mutex is not recursive: neither this nor the setter may be called by a thread that
// already holds it.
QString TQMX_D3D_Renderer::PrepareFrameTimeStr() {
    std::lock_guard<std::mutex> guard(FPrepareFrameTimeStr_CS);
    return FPrepareFrameTimeStr;
}

void TQMX_D3D_Renderer::SetPrepareFrameTimeStr(const QString& Value) {
    std::lock_guard<std::mutex> guard(FPrepareFrameTimeStr_CS);
    FPrepareFrameTimeStr = Value;
}

// The status text and the busy text share FStatusStr_CS, but each accessor locks it separately.
// Reading both, as Overlay_Compose() does, therefore gives no common moment for the two.
void TQMX_D3D_Renderer::SetStatusStr(const QString& Value) {
    std::lock_guard<std::mutex> guard(FStatusStr_CS);
    StatusStr = Value;
}

QString TQMX_D3D_Renderer::GetStatusStr() {
    std::lock_guard<std::mutex> guard(FStatusStr_CS);
    return StatusStr;
}

void TQMX_D3D_Renderer::SetBusyLoadingStr(const QString& Value) {
    std::lock_guard<std::mutex> guard(FStatusStr_CS);
    BusyLoadingStr = Value;
}

QString TQMX_D3D_Renderer::GetBusyLoadingStr() {
    std::lock_guard<std::mutex> guard(FStatusStr_CS);
    return BusyLoadingStr;
}

// Hands out the list that Overlay_Compose() published at the end of its last run, not the one
// still being built, so a reader on another thread does not see half a frame.
QStringList TQMX_D3D_Renderer::OverlayTexts() {
    std::lock_guard<std::mutex> guard(FOverlay_CS);
    return FOverlayTexts;
}

// One rectangle around all outlines of the last composed frame, null if there were none.
QRect TQMX_D3D_Renderer::OverlayOutline() {
    std::lock_guard<std::mutex> guard(FOverlay_CS);
    return FOverlayOutline;
}

// The order of the tests matters: manual mode is reported whatever the factor is, and only then
// does a factor below 1 mean fading. A factor of 0.25 with a 500 ms fade gives "@Fade mode (500ms
// fade time) (fading: 0.250)"; from 1 on it is stand mode.
QString Overlay_FreezeText(const TQMX_D3D_Renderer& R) {
    if (!R.FFreezeScreenInProgress.load()) return QString();
    const TQMX_RendererFreezeScreenMode mode = R.FFreezeScreenMode.load();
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

namespace {

// The heads of the rendered multi-head preset the overlay draws over (one
// without multi-head mode).
struct TOverlayHeads {
    TQMX_MultiAdapterPresentationConfiguration_Preset* Preset = nullptr;
    bool Multihead = false;
    int32_t Count = 1;
    explicit TOverlayHeads(TQMX_D3D_Renderer& R) {
        // Multihead is true only with a preset, so code that has checked Multihead may use Preset
        // without a null test. Without multi-head mode Preset can still be set or be null, and
        // needs its own test.
        Preset = R.AdapterConfigurator() ? R.AdapterConfigurator()->CurrentPreset_Rendered() : nullptr;
        Multihead = Preset && R.UseMultiheadMode();
        // The smallest of the three counts wins, so a head number below Count fits the viewports,
        // the preset and the rectangle list alike. Three viewports, two adapters and three
        // rectangles give two heads; the lower limit of 1 keeps the loops over the heads running.
        if (Multihead)
            Count = std::max(1, std::min({R.Used_Viewports(), Preset->GetAdaptersCount(),
                                          int32_t(R.ViewPortHeadToBackbuffer().size())}));
    }
    // Each head's ID in its top left corner of a windowed output.
    bool WindowedIDs(const TQMX_D3D_Renderer& R) const {
        return Multihead && Count > 1 && !R.Fullscreen() && R.MultiheadBordersInWindowedMode();
    }
};

}  // namespace

// Tells whether the overlay would look the same in the next frame as long as Key stays the same.
// The tests mirror the parts of Overlay_Compose() that change with time or text, so a new one
// there needs a test here as well. Key is left untouched when the result is false.
bool Overlay_IsStill(TQMX_D3D_Renderer& R, uint64_t& Key) {
    if (R.InfoMode() || !R.FBackbuffer_RenderTargetTexture_Enabled || R.FBackbuffer_RenderTargetData.empty())
        return false;
    // Status and parameter texts count as moving because the status line contains the play
    // position.
    if (!R.GetStatusStr().isEmpty() || !R.GetCommandParameterString().isEmpty()) return false;
    const int64_t nowMS = R.FEnvironment.Clock.NowMS ? R.FEnvironment.Clock.NowMS() : 0;
    const TMainWindowServices& mainWindow = MainWindowServices();
    if ((mainWindow.OnScreenVolumeText && !mainWindow.OnScreenVolumeText(nowMS).isEmpty()) ||
        (mainWindow.OnScreenSpeedShown && mainWindow.OnScreenSpeedShown(nowMS)))
        return false;
    const TOverlayHeads heads(R);
    if (heads.Multihead)
        for (int32_t head = 0; head < heads.Count; ++head) {
            // The outline of a head that shows its description blinks with the time, so one such
            // head is enough to make the overlay change in each frame.
            const TQMX_SingleAdapterPresentationConfiguration* c = heads.Preset->GetAdapterConfig(head);
            if (c && c->ShowHeadDescription) return false;
        }
    Key = QMX_MixPictureKey(Key, uint64_t(reinterpret_cast<uintptr_t>(heads.Preset)));
    // Each value gets its own bits so that different states cannot produce the same number. Two
    // heads in multi-head mode with visible IDs give 2 * 256 + 2 + 1 = 515.
    Key = QMX_MixPictureKey(
        Key, uint64_t(heads.Count) << 8 | uint64_t(heads.Multihead) << 1 | uint64_t(heads.WindowedIDs(R)));
    // These three flags decide, together with the visible IDs, whether Overlay_Compose() draws
    // borders around the heads, so a change in them must show in the key.
    Key = QMX_MixPictureKey(Key, uint64_t(R.FWindowedMultihead.load()) << 2 |
                                     uint64_t(R.NoMultiheadBordersIfMaximized) << 1 |
                                     uint64_t(R.FRenderWindowMaximized.load()));
    return true;
}

// Builds one frame's overlay in a fixed course: set up the text target, advance the logo fade,
// write the texts for the whole target, then those of each head, then the outlines, and finally
// publish what was shown. Text output goes through the renderer's shared text target and position,
// so two runs for the same renderer must not overlap.
void Overlay_Compose(TQMX_D3D_Renderer& R, TGpuGraphicsCommandList* List, TGpuCpuDescriptorHandle TargetView,
                     uint32_t Width, uint32_t Height, TGpuFormat Format) {
    R.FOverlayTextsBuilding.clear();
    const int32_t w = int32_t(Width), h = int32_t(Height);
    // The frame's start is kept in microseconds, while the fade, the on-screen texts and the
    // blinking work in milliseconds.
    const int64_t nowMS = R.FStatistics.RenderTime_FrameBegin / 1000;
    // The texts go onto the whole target.
    const TGpuViewport whole{0, 0, float(Width), float(Height), 0, 1};
    R.FOverlayTextTarget = TQMX_Renderer_TextTarget{List, TargetView, Format, whole, R.FFrameBackBufferIndex};
    // Without a command list or a known format the whole course still runs and collects the texts,
    // but ASCII_TextOut() draws nothing.
    R.FOverlayTextTargetSet = List != nullptr && Format != GPU_FORMAT_UNKNOWN;
    // Ends the target on every way out, so that a later ASCII_TextOut() cannot record into this
    // frame's command list.
    const auto textTargetDone = qScopeGuard([&R] { R.FOverlayTextTargetSet = false; });
    const bool info = R.InfoMode();

    // The heads of the rendered multi-head preset, each with its rectangle
    // in the target (one head: the whole target).
    const TOverlayHeads overlayHeads(R);
    TQMX_MultiAdapterPresentationConfiguration_Preset* preset = overlayHeads.Preset;
    const bool multihead = overlayHeads.Multihead;
    const int32_t heads = overlayHeads.Count;
    // Cutting with the target keeps outlines and texts inside it: a head at x = 1920 with a width
    // of 1920 in a target 2560 wide keeps 640 pixels. A head fully outside gives an empty
    // rectangle.
    const auto headRect = [&](int32_t Head) {
        if (heads < 2) return QRect(0, 0, w, h);
        const TQMX_Renderer_Viewport& v = R.FViewPortHeadToBackbuffer[size_t(Head)];
        return QRect(v.GetX(), v.GetY(), v.GetWidth(), v.GetHeight()) & QRect(0, 0, w, h);
    };
    // Points the following texts at one head, as their relative positions start at this viewport's
    // corner. The setting stays until the next call, which is why the whole target is restored at
    // the end.
    const auto useHead = [&](int32_t Head) {
        const QRect r = headRect(Head);
        R.FOverlayTextTarget.Viewport =
            heads < 2 ? whole : TGpuViewport{float(r.x()), float(r.y()), float(r.width()), float(r.height()), 0, 1};
    };
    const auto headID = [&](int32_t Head) {
        const TQMX_SingleAdapterPresentationConfiguration* c = preset ? preset->GetAdapterConfig(Head) : nullptr;
        return c ? c->HeadID : Head;
    };

    // The logo fade runs while the heads are drawn straight into the frame's
    // target (no head textures); the logo's quads carry its colour (the logo
    // itself is not drawn).
    if (!R.FBackbuffer_RenderTargetTexture_Enabled || R.FBackbuffer_RenderTargetData.empty()) {
        const float fade = Overlay_LogoFade(R.TimeForInfosToFadeIn, R.TimeForInfosToFadeOut, nowMS);
        // A negative value means the fade is over: the quads stay as they are and no logo
        // information is drawn. It is still stored below, so that readers of FLogoFadeFactor learn
        // of the end.
        if (fade >= 0) {
            R.Logo_Vertexes.resize(size_t(heads));
            for (std::array<TQMX_Renderer_Vertex2D, 4>& quad : R.Logo_Vertexes) {
                quad[0].r = quad[0].g = quad[0].b = quad[0].a = fade;
                for (size_t k = 1; k < quad.size(); ++k) {
                    quad[k].r = quad[0].r;
                    quad[k].g = quad[0].g;
                    quad[k].b = quad[0].b;
                    quad[k].a = quad[0].a;
                }
            }
            R.DrawLogoInfos();
            R.FDraw_RenderTargetTextureLayer2 = true;
        }
        R.FLogoFadeFactor.store(fade);
    }

    R.InfoStr_TextOutPos = QPoint(0, 0);
    const int64_t position = R.FActualPlayPosition;
    const QString positionText = CallOr(TransportServices().PositionText, QString(), position);
    const double rate = CallOr(TransportServices().PlaybackRate, 1.0);
    const QString busyText = R.GetBusyLoadingStr(), statusText = R.GetStatusStr();
    // The viewport is still the whole target here, so this text and the ones up to the information
    // block are placed relative to the entire picture and not to a head.
    if (info && !busyText.isEmpty()) R.ASCII_TextOut(busyText, false, w / 2, h / 2, 0xFFFFFFFFu, 0);
    if (!statusText.isEmpty() && !R.WaitFor_UpdatedAndWaiting_Event()) {
        QString status = statusText + QStringLiteral(" (") + positionText + u')' + R.BlackFreezeScreenToStr();
        if (R.AnyObjectLoadingOrBusy_Cached()) status += QStringLiteral(" Busy...");
        R.ASCII_TextOut(status, false, 2, h - 20, 0xFFFFFFFFu, 0);
    }
    const QString parameter = R.GetCommandParameterString();
    if (!parameter.isEmpty()) R.ASCII_TextOut(QStringLiteral("ID: ") + parameter, false, w / 2, h / 2, 0xFFFFFFFFu, 0);
    // A volume or speed change made in the main window shows for a while.
    const TMainWindowServices& mainWindow = MainWindowServices();
    const QString volume = mainWindow.OnScreenVolumeText ? mainWindow.OnScreenVolumeText(nowMS) : QString();
    if (!volume.isEmpty()) R.ASCII_TextOut(volume, false, w - 85, 0, 0xFFFFFFFFu, 0);
    if (mainWindow.OnScreenSpeedShown && mainWindow.OnScreenSpeedShown(nowMS))
        R.ASCII_TextOut(Overlay_SpeedText(rate), false, w - 70, h - 20, 0xFFFFFFFFu, 0);
    // The stereo driver's text (this platform has no stereo driver).
    R.NvAPI_InfoString = Overlay_StereoText(TQMX_Overlay_StereoDriverState{});
    if (info) {
        R.UpdateTexMemInfos();
        const TQMX_RenderFrameStatistics& s = R.FStatistics;
        TQMX_Overlay_InfoBlock block;
        block.PositionText = positionText;
        block.Rate = rate;
        block.FrameNr = R.FrameNr();
        block.BaseInformations = R.RendererBaseInformationsString();
        const TQMX_D3D_Renderer_Enumeration* modes = R.Enumeration();
        // The back buffer rectangle counts if it has been set; otherwise the target's size stands
        // in. The same size is compared with each head's below to decide whether the head's own
        // size is worth showing.
        const QSize screen = R.FBackBufferViewportRect.Right > 0 && R.FBackBufferViewportRect.Bottom > 0
                                 ? QSize(R.FBackBufferViewportRect.Right - R.FBackBufferViewportRect.Left,
                                         R.FBackBufferViewportRect.Bottom - R.FBackBufferViewportRect.Top)
                                 : QSize(w, h);
        if (R.FFullscreen && modes && modes->GetFullscreenModesCount() > 0)
            block.ScreenText = QStringLiteral("Fullscreen: ") +
                               modes->GetFullscreenModesDescription(int(modes->FFullscreenMode_Index));
        else
            block.ScreenText = QStringLiteral("Windowed: ") + QString::number(screen.width()) + u'x' +
                               QString::number(screen.height());
        block.AspectText = R.FAspectRatio_InfoStr;
        block.StereoText = R.NvAPI_InfoString;
        block.AverageFPS = s.RenderAverageFPS;
        block.MinFPS = s.RenderMinFPS;
        block.MaxFPS = s.RenderMaxFPS;
        if (mainWindow.MainWindowExists && mainWindow.MainWindowExists() && mainWindow.MainPassRateText)
            block.UPSText = mainWindow.MainPassRateText();
        block.MemoryText = R.TexMemInfoDescr;
        block.Brightness = R.Brightness_FullScreen();
        block.Multihead = multihead;
        if (multihead) {
            block.SoftedgeMaskBrightness = preset->FSoftedgeCorrectionOffset;
            block.SoftedgeCenterBrightness = preset->FSoftedgeCorrectionOffsetCenterBrightness;
        }
        block.Counts = R.FFrameCounts.Snapshot();
        block.DrawOrderList = R.STR_DrawOrderList;
        block.RendertargetsSet = R.STR_Rendertargets_Set;
        block.RendertargetsUnfilled = R.STR_Rendertargets_Unfilled;
        block.RendertargetsUnCleared = R.STR_Rendertargets_UnCleared;
        block.RendertargetsBlurred = R.STR_Rendertargets_Blurred;
        block.PrepareFrameTime = R.PrepareFrameTimeStr();
        block.SceneMicros = s.RenderTime_DrawingScene;
        block.FrameMicros = s.RenderTime_DrawingSceneTotal;
        block.LoadingTexture = R.GetLoadingTextureInfoStr();
        // The loader thread may not exist; the count then keeps its default.
        if (R.FObjectLoaderThread) block.ObjectsToLoad = R.FObjectLoaderThread->FNumObjectsToLoad.load();
        block.BlendOutAlpha = R.FBlendOutAlpha.load();
        block.BlendOutMS = R.FBlendOutDurationActual.load();
        block.FreezeText = Overlay_FreezeText(R);
        block.FreeCameras = R.InfoStr_FreeCameras();
        const TVideoServices& video = VideoServices();
        const QString videos = video.ActiveVideosInfoStr ? video.ActiveVideosInfoStr() : QString();
        // Each head shows the block; with several heads in a window the
        // heads after the first show their head line above a block without
        // it, the first head's block starts with its head line.
        const bool windowedBlock = multihead && heads > 1 && R.FWindowedMultihead.load() && !R.FFullscreen;
        // One block serves for all heads. The warp text, head size and head line must therefore be
        // assigned in each round, also when empty, or a head would show the values of the one
        // before it.
        for (int32_t head = 0; head < heads; ++head) {
            useHead(head);
            const TQMX_SingleAdapterPresentationConfiguration* c = preset ? preset->GetAdapterConfig(head) : nullptr;
            if (windowedBlock)
                block.WarpText = c && c->WarpEnabled ? QStringLiteral(" @Warp: ") + c->WarpName : QString();
            else
                block.WarpText =
                    multihead && c && c->WarpEnabled ? QStringLiteral(" @Warp: ") + c->WarpName : QString();
            const QRect r = headRect(head);
            // Shown only if the head differs from the screen: a 1920x1080 head on a 3840x1080
            // screen is named, a single head filling the screen is not.
            block.HeadSize =
                r.size() != screen ? QString::number(r.width()) + u'x' + QString::number(r.height()) : QString();
            const QString headLine = multihead ? QStringLiteral("Head[") + QString::number(head) +
                                                     QStringLiteral("] ") + preset->GetName() +
                                                     QStringLiteral(" [ID: ") + QString::number(headID(head)) + u']' +
                                                     preset->GetHeadDescriptionInfoStringWithBrackets(head)
                                               : QString();
            QString text;
            if (windowedBlock && preset->GetBlackHead(head)) text += QStringLiteral("BLACK-Head!\n");
            if (windowedBlock && head > 0) text += headLine + block.WarpText + u'\n';
            // In fullscreen each head's block carries the head line. In a windowed multi-head
            // output only the first one does, since the others have it above the block, and in a
            // plain window no block has one.
            const bool blockHeadLine =
                multihead && (R.FWindowedMultihead.load() || R.FFullscreen) && !(windowedBlock && head > 0);
            block.HeadLine = blockHeadLine ? headLine : QString();
            text += Overlay_InformationBlock(block) + videos;
            R.ASCII_TextOut(text, false, 2, 0, 0xFFFFFFFFu, 0);
        }
    }
    // Windowed multi-head: each head's ID in its top left corner.
    const bool windowedHeads = overlayHeads.WindowedIDs(R);
    // The information block starts at the same corner position, so the IDs are written only while
    // it is off.
    if (!info && !R.WaitFor_UpdatedAndWaiting_Event() && windowedHeads)
        for (int32_t head = 0; head < heads; ++head) {
            useHead(head);
            R.ASCII_TextOut(u'[' + QString::number(headID(head)) + u']', false, 2, 0, 0xFFFFFFFFu, 0);
        }
    // A head asked to show its description blinks its outline and shows
    // its ID and description in its middle.
    QRect outline;
    if (multihead)
        for (int32_t head = 0; head < heads; ++head) {
            const TQMX_SingleAdapterPresentationConfiguration* c = preset->GetAdapterConfig(head);
            if (!c || !c->ShowHeadDescription) continue;
            // One blink cycle lasts 2 * pi * 400, about 2513 ms. At phase 1 the outline is opaque
            // white, at -1 opaque black, and at 0 a fully transparent grey, so it stands out
            // against bright and dark pictures in turn.
            const double phase = std::sin(double(nowMS) / 400.0);
            const QRect r = headRect(head);
            overlayOutline(R, List, TargetView, r, float((phase + 1) / 2), float(std::abs(phase)));
            outline |= r;
            useHead(head);
            R.ASCII_TextOut(QStringLiteral("[ID: ") + QString::number(headID(head)) + QStringLiteral("]\r\n") +
                                preset->GetHeadDescription(head),
                            true, 0, 0, 0xFFFFFFFFu, 3);
        }
    // The outline of each head's viewport: in information mode, and around
    // the heads of a windowed multi-head output with borders.
    const bool headBorders = windowedHeads && R.FWindowedMultihead.load() &&
                             !(R.NoMultiheadBordersIfMaximized && R.FRenderWindowMaximized.load());
    if ((info || headBorders) && List && w > 1 && h > 1)
        for (int32_t head = 0; head < heads; ++head) {
            const QRect r = headRect(head);
            overlayOutline(R, List, TargetView, r, 1, 1);
            // Uniting gives the bounding rectangle: two heads of 1920x1080 side by side become one
            // outline of 3840x1080.
            outline |= r;
        }
    R.FOverlayTextTarget.Viewport = whole;
    // What this frame shows, for readers on other threads.
    std::lock_guard<std::mutex> guard(R.FOverlay_CS);
    // The list is filled without the lock during the frame and copied under it only here, together
    // with the outline, so the lock is not held while drawing.
    R.FOverlayTexts = R.FOverlayTextsBuilding;
    R.FOverlayOutline = outline;
}
