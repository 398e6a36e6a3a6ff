// Per-head viewports: AdjustGlobalViewPort turns the back-buffer size, the
// aspect settings and the rendered multi-head preset into the viewport set
// of the heads (device, used, on the back buffer, inside the head's
// texture), their outlines and aspect values, and rebuilds the heads'
// textures. Without per-head warps every head of a preset is drawn unwarped
// into its own cell of the head grid on the back buffer.

#include "renderer_core/QMX_D3D_Renderer_HeadViewports.h"

#include "foundation/Global_StartupManager.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "services/TransportServices.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>

using namespace zelgpu;

namespace {

void headViewportsLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

// Round to nearest, halves to even (the default rounding mode).
float roundHalfEven(double V) { return float(std::nearbyint(V)); }

// Four decimals, so 16:9 reads "1.7778:1".
QString ratioText(double Ratio) { return QString::number(Ratio, 'f', 4) + QStringLiteral(":1"); }

QString viewportGroup(const TQMX_Renderer_Viewport& V) {
    return QString::number(V.GetX()) + QStringLiteral(", ") + QString::number(V.GetY()) + QStringLiteral(", ") +
           QString::number(V.GetWidth()) + QStringLiteral(", ") + QString::number(V.GetHeight());
}

// The depth range stays at 0 to 1; position and size are taken over unrounded, so the callers
// decide on whole pixels.
TQMX_Renderer_Viewport viewportOf(const TQMX_HeadRect& R) {
    TQMX_Renderer_Viewport v;
    v.Init(R.X, R.Y, R.Width, R.Height, 0, 1);
    return v;
}

// The same U, V pair goes into all three texture coordinate sets of the vertex, stored as u, v, u,
// v, u, v.
TQMX_Renderer_Vertex2D outlineVertex(float X, float Y, float U, float V) {
    TQMX_Renderer_Vertex2D p;
    p.x = X;
    p.y = Y;
    for (int i = 0; i < 3; ++i) {
        p.uv[2 * i] = U;
        p.uv[2 * i + 1] = V;
    }
    return p;
}

}  // namespace

// Picks the columns and rows for Heads cells. One row or less puts the heads side by side. A
// window that is not maximized, or fewer rows than heads, keeps the requested rows and derives the
// columns. Otherwise the heads form a single row or a single column, whichever way the back
// buffer's aspect leans against a head's. At the end, rows that would stay wholly empty are
// dropped. Both results are at least 1, which the cell division in AdjustGlobalViewPort relies on.
TQMX_HeadGrid QMX_HeadGridFor(int32_t Heads, int32_t Rows, bool WindowedNotMaximized, float BackbufferAspect,
                              float HeadAspect) {
    TQMX_HeadGrid g;
    // A count of zero or less is treated as one head, so the grid cannot come out with zero cells.
    const int32_t n = std::max(1, Heads);
    if (Rows <= 1) {
        g.X = n;
        g.Y = 1;
    } else if (WindowedNotMaximized || Rows < n) {
        g.X = n / Rows;
        // Rounds the division up: 5 heads in 2 rows give 2, remainder 1, so 3 columns. The test
        // for less than 1 covers more rows than heads in a window: 2 heads in 3 rows give 0, so 1
        // column, and the loop below then cuts the 3 rows to 2. Likewise 5 heads in 4 rows give 2
        // columns with 3 spare cells, and one row goes.
        if (g.X < 1 || n % Rows != 0) ++g.X;
        g.Y = Rows;
    } else if (BackbufferAspect > HeadAspect) {
        // A back buffer wider in shape than one head has room beside it: 3.5556 against a head of
        // 1.7778 gives one row.
        g.X = n;
        g.Y = 1;
    } else {
        g.X = 1;
        g.Y = n;
    }
    while (g.Y > 1 && g.X * g.Y - n >= g.X) --g.Y;
    return g;
}

// Fits a picture of the given Aspect into Device: the largest centred rectangle first, then, with
// AlignHead, moved to the edge that Adjustment names. Stretch or an aspect of zero or less keeps
// the full device rectangle. Borders is set to true when a band is left and is not reset here, so
// one flag can collect the result over several heads; the caller must start it at false.
TQMX_HeadRect QMX_LetterboxedHeadRect(const TQMX_HeadRect& Device, float Aspect, bool Stretch, bool AlignHead,
                                      int32_t Adjustment, bool& Borders) {
    TQMX_HeadRect used = Device;
    // The lower limit of 1 keeps w / h finite for a device without height.
    const double w = Device.Width, h = std::max(1.0f, Device.Height);
    if (!Stretch && Aspect > 0) {
        // The picture is wider than the device, so the full width stays and bands go above and
        // below. For 1920 x 1080 and an aspect of 2.35 the height is 817, leaving 263 lines; half
        // of that truncated puts the top at 131.
        if (Aspect >= w / h) {
            const float height = roundHalfEven(w / Aspect);
            if (h - height > 1) {
                // A difference of up to one pixel comes from rounding; the full height is kept
                // then, and no border is reported for it.
                used.Y = Device.Y + std::trunc(float((h - height) / 2));
                used.Height = height;
                Borders = true;
            }
        } else {
            // The picture is narrower than the device: 1920 x 1080 with an aspect of 4:3 gives a
            // width of 1440, and X moves in by 240.
            const float width = roundHalfEven(h * Aspect);
            if (w - width > 1) {
                used.X = Device.X + std::trunc(float((w - width) / 2));
                used.Width = width;
                Borders = true;
            }
        }
    }
    if (!AlignHead) return used;
    // The horizontal and the vertical edge are handled by separate switches, since a corner value
    // sets both. Values that name no edge in a direction fall to the default and keep the centred
    // position.
    switch (Adjustment) {
        case vaLeftTop:
        case vaLeftCentered:
        case vaLeftBottom:
            used.X = Device.X;
            break;
        case vaRightTop:
        case vaRightCentered:
        case vaRightBottom:
            // Puts the right edges together: a 1440 wide picture in a 1920 wide cell starts 480
            // pixels into the cell.
            used.X = Device.X + Device.Width - used.Width;
            break;
        default:
            break;
    }
    switch (Adjustment) {
        case vaLeftTop:
        case vaCenteredTop:
        case vaRightTop:
            used.Y = Device.Y;
            break;
        case vaLeftBottom:
        case vaCenteredBottom:
        case vaRightBottom:
            used.Y = Device.Y + Device.Height - used.Height;
            break;
        default:
            break;
    }
    return used;
}

// Runs wholly under the rendering lock and fails at once if that is not obtained. It settles the
// back-buffer size first, then the aspects and the head grid, then each head's viewports and
// outline; the packed sizes, texts, vertex buffer and head textures are derived from those and
// must come after them.
HRESULT TQMX_D3D_Renderer::AdjustGlobalViewPort() {
    HRESULT result = E_FAIL;
    TQMX_RenderingLock rendering(this);
    if (!rendering) return E_FAIL;
    // Declared after the lock check, so it runs only when the lock is held, and on each way out
    // from there on. The lock is released before the object loader's event is set.
    const auto leave = qScopeGuard([&] {
        rendering.Unlock();
        if (FObjectLoaderThread) FObjectLoaderThread->FEnabled_Event.Set();
    });
    try {
        // OpenVR: a preset asking for VR output starts it here; while no
        // headset is present its heads render on the screen.
        {
            TQMX_MultiAdapterPresentationConfiguration_Preset* vrPreset =
                FAdapterConfigurator ? FAdapterConfigurator->CurrentPreset_Rendered() : nullptr;
            // The call is made on each adjustment, with false when there is no rendered preset,
            // multi-head mode is off, or the preset does not ask for OpenVR.
            OpenVR_StartForPreset(vrPreset && ActuallyUsingMultiheadMode() && vrPreset->FVR_Enabled &&
                                  vrPreset->FVR_Type == vrtOpenVR);
        }
        // The back buffer is the frame's target: a swap-chain buffer or the
        // offscreen target of the render window's client size.
        int32_t bbWidth = FRenderWindowClientWidth, bbHeight = FRenderWindowClientHeight;
        if (FFrameCurrent) {
            const TGpuResourceDesc desc = FFrameCurrent->GetDesc();
            bbWidth = int32_t(desc.Width);
            bbHeight = int32_t(desc.Height);
        }
        // A back buffer of its own size uses its top left part of a larger
        // frame target (the read-back takes that part).
        if (FUseIndependantBackbufferSize.load()) {
            // The smaller value wins, so a requested size beyond the frame target is cut to what
            // the target has.
            bbWidth = std::min(bbWidth, FIndependantBackbufferWidth.load());
            bbHeight = std::min(bbHeight, FIndependantBackbufferHeight.load());
        }
        // A window can have a client area of zero; at least one pixel each way keeps the aspect
        // division below valid.
        bbWidth = std::max(1, bbWidth);
        bbHeight = std::max(1, bbHeight);
        result = S_OK;
        // Cleared before the work rather than after it, so a request raised while the viewports
        // are being computed is not wiped by this pass.
        FNeedsAdjustGlobalViewPort.store(false);
        FRenderBorders = false;
        FAspectRatio_BackBuffer = float(bbWidth) / float(bbHeight);
        const bool projectOpen = CallOr(TransportServices().HasCurrentProject, false);
        // With automatic calculation, or while no project is open, the screen takes the back
        // buffer's shape, and a single head then fills it without borders. Otherwise the stored
        // screen aspect stands.
        if (FAutoCalcAspectRatio.load() || !projectOpen) FAspectRatio_Screen.store(FAspectRatio_BackBuffer);

        TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
            FAdapterConfigurator ? FAdapterConfigurator->CurrentPreset_Rendered() : nullptr;
        const bool multihead = preset && ActuallyUsingMultiheadMode();
        int32_t heads = 1;
        float presetAspect = FAspectRatio_Screen.load();
        float headAspect = presetAspect;
        float corrected = FAspectRatio_Screen.load();
        std::vector<TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment> adjustments(1, vaCentered);
        FUsed_HeadsX = 1;
        FUsed_HeadsY = 1;
        if (multihead) {
            // Held to the end of this block, so the head count, aspects, rows and adjustments read
            // below belong to the same state of the preset.
            const TQMX_MultiAdapterPresentationConfiguration_Preset::TObjectLock presetLock(*preset);
            if (preset->FZELLANServerMode && FAdapterConfigurator) {
                // Leaving server mode reloads the preset from its current file. This has to
                // precede Update_Preset and the reads below, so that they work on the reloaded
                // values.
                preset->FZELLANServerMode = false;
                preset->Load(FAdapterConfigurator->CurrentFileName(), false);
            }
            preset->Update_Preset();
            heads = std::max(1, preset->GetAdaptersCount());
            // Each aspect falls back when it is not positive: the head's to the back buffer's, the
            // preset's to the head's. The order matters, since the second fallback and the
            // correction use the head aspect found here.
            headAspect = preset->FAspectratio_Head > 0 ? preset->FAspectratio_Head : FAspectRatio_BackBuffer;
            presetAspect = preset->FAspectratio_Preset > 0 ? preset->FAspectratio_Preset : headAspect;
            corrected = preset->FAspectratio_CorrectionFactor * headAspect;
            const TQMX_HeadGrid grid =
                QMX_HeadGridFor(heads, preset->NumHeads_Y(), !FFullscreen && !FRenderWindowMaximized.load(),
                                FAspectRatio_BackBuffer, headAspect);
            FUsed_HeadsX = grid.X;
            FUsed_HeadsY = grid.Y;
            adjustments.assign(size_t(heads), vaCentered);
            for (int32_t i = 0; i < heads; ++i) adjustments[size_t(i)] = preset->GetViewportAdjustment(i);
        }
        FUsed_Viewports = heads;
        const size_t count = size_t(heads);
        // All per-head lists are reset to the same length, so one index addresses the same head in
        // each of them, and nothing remains from a preset with more heads.
        FViewPortDev.assign(count, {});
        FViewPort.assign(count, {});
        FViewPortHeadToBackbuffer.assign(count, {});
        FViewPortRectVertexes.assign(count, {});
        FViewPortAspectRatio.assign(count, 1.0f);
        FViewPortAspectInfoStr.assign(count, QString());

        // The whole back buffer's outline.
        const float bw = float(bbWidth), bh = float(bbHeight);
        // Bottom left, top left, top right, bottom right, and the first corner once more to close
        // the line.
        FBackbufferRectVertexes = {outlineVertex(0, bh, 1, 1), outlineVertex(0, 0, 0, 0), outlineVertex(bw, 0, 1, 0),
                                   outlineVertex(bw, bh, 0, 1), outlineVertex(0, bh, 1, 1)};
        FBackBufferViewportRect = TQMX_ViewportRect{0, 0, bbWidth, bbHeight};
        if (multihead) {
            FAspectRatio_RenderWindow = FAspectRatio_BackBuffer;
            FAspectRatio_Screen_Corrected = corrected;
        } else {
            FAspectRatio_RenderWindow = FAspectRatio_BackBuffer;
            FAspectRatio_Screen_Corrected = FAspectRatio_Screen.load();
        }
        const float aspect = FAspectRatio_Screen_Corrected;

        // Each head's cell of the grid is its device viewport.
        const float cellW = std::floor(bw / float(FUsed_HeadsX));
        const float cellH = std::floor(bh / float(FUsed_HeadsY));
        bool borders = false;
        for (size_t i = 0; i < count; ++i) {
            // Heads fill the grid row by row. With 3 columns and cells of 640 x 540, head 4 is in
            // column 1, row 1, and starts at 640, 540. A single head gets the whole back buffer.
            const TQMX_HeadRect device = multihead
                                             ? TQMX_HeadRect{float(int32_t(i) % FUsed_HeadsX) * cellW,
                                                             float(int32_t(i) / FUsed_HeadsX) * cellH, cellW, cellH}
                                             : TQMX_HeadRect{0, 0, bw, bh};
            // The same borders flag goes through every head, so one letterboxed head is enough to
            // set it. Edge alignment applies to multi-head presets; a single head stays centred.
            const TQMX_HeadRect used = QMX_LetterboxedHeadRect(device, aspect, FStretchOutput.load(), multihead,
                                                               int32_t(adjustments[i]), borders);
            FViewPortDev[i] = viewportOf(device);
            FViewPort[i] = viewportOf(used);
            FViewPortHeadToBackbuffer[i] = FViewPort[i];
            // The outline inside the head (origin 0, 0), on the pixel centres.
            const float w = std::max(0.0f, used.Width - 1), h = std::max(0.0f, used.Height - 1);
            // Five points again, but relative to the head. A used width of 1440 runs from 0.5 to
            // 1439.5, the centres of its first and last pixel.
            FViewPortRectVertexes[i] = {outlineVertex(0.5f, h + 0.5f, 1, 1), outlineVertex(0.5f, 0.5f, 0, 0),
                                        outlineVertex(w + 0.5f, 0.5f, 1, 0), outlineVertex(w + 0.5f, h + 0.5f, 0, 1),
                                        outlineVertex(0.5f, h + 0.5f, 1, 1)};
            // Taken from the outline's extent, which is one pixel less each way, so 1920 x 1080
            // gives 1919 / 1079 = 1.7785. A head one pixel high or less reports 1 instead of
            // dividing by zero.
            FViewPortAspectRatio[i] = h > 0 ? w / h : 1.0f;
            if (multihead) FViewPortAspectInfoStr[i] = QStringLiteral("  Head: ") + ratioText(FViewPortAspectRatio[i]);
            headViewportsLog(QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[") + QString::number(i) +
                             QStringLiteral("]:") + QStringLiteral(" Full[") + viewportGroup(FViewPortDev[i]) +
                             QStringLiteral("] Used[") + viewportGroup(FViewPort[i]) + QStringLiteral("] Screen[") +
                             viewportGroup(FViewPortHeadToBackbuffer[i]) + QStringLiteral("]"));
        }
        FRenderBorders = borders;
        // The used size of the first head.
        FUsedViewPortSize = QSize(FViewPort[0].GetWidth(), FViewPort[0].GetHeight());

        // The heads' textures see their used area from the origin.
        FViewPortBackBufferTexture.assign(count, {});
        for (size_t i = 0; i < count; ++i)
            FViewPortBackBufferTexture[i].Init(0, 0, FViewPort[i].Viewport12.Width, FViewPort[i].Viewport12.Height, 0,
                                               1);
        FViewPortBackBufferTextureDLSS = FViewPortBackBufferTexture;
        // The target rectangle and the packed sizes below follow the first head, whatever the
        // other heads measure.
        FBackBufferTextureTargetRect = TQMX_ViewportRect{0, 0, FViewPortBackBufferTexture[0].GetWidth(),
                                                         FViewPortBackBufferTexture[0].GetHeight()};
        // Width and height are stored together as one value, so a reader on another thread does
        // not pair a new width with an old height.
        FUsedViewPortSizePacked.store(packViewportSize(FUsedViewPortSize.width(), FUsedViewPortSize.height()));
        FBackBufferTextureViewportSizePacked.store(
            packViewportSize(FViewPortBackBufferTexture[0].GetWidth(), FViewPortBackBufferTexture[0].GetHeight()));

        // Scaling and aspect texts.
        const float screen = FAspectRatio_Screen.load(), world = FAspectRatio_World.load();
        // A client takes the factor kept in the preset; other multi-head presets have it
        // calculated. For a single head, expand view scales down when the screen is narrower than
        // the world (1.7778 / 2.35 = 0.7565), and the normal view scales up when it is wider
        // (1.7778 / 1.3333 = 1.3333). In the remaining cases, and for a world aspect of zero, the
        // factor is 1.
        if (multihead && preset->GetZELLANClientMode() && !preset->FZELLANServerMode)
            FViewPortScalingFactor = preset->FViewPortScalingFactorMerker;
        else if (multihead)
            FViewPortScalingFactor = CalcViewportScalingFactorForMultiheadPreset(preset);
        else if (FExpandView.load())
            FViewPortScalingFactor = screen < world && world > 0 ? screen / world : 1.0f;
        else
            FViewPortScalingFactor = screen > world && world > 0 ? screen / world : 1.0f;
        const float shown = multihead ? presetAspect : screen;
        // Aspects closer than 0.001 count as equal and give one ratio; otherwise the text names
        // both the screen's and the device's.
        if (std::abs(shown - FAspectRatio_RenderWindow) < 0.001f)
            FAspectRatio_InfoStr = ratioText(shown);
        else
            FAspectRatio_InfoStr = QStringLiteral("Screen: ") + ratioText(shown) + QStringLiteral("  Dev: ") +
                                   ratioText(FAspectRatio_RenderWindow);
        if (multihead) {
            int32_t width = 0;
            // Adds up the used widths of the top row; the height follows from the preset's aspect,
            // not from the heads. Two heads of 960 with an aspect of 2.5 give 1920 x 768.
            for (int32_t i = 0; i < std::min<int32_t>(FUsed_HeadsX, heads); ++i)
                width += FViewPort[size_t(i)].GetWidth();
            FResultingScreen_Size = QSize(width, presetAspect > 0 ? int32_t(std::trunc(width / presetAspect)) : 0);
        } else {
            FResultingScreen_Size = FUsedViewPortSize;
        }

        // The outlines on the GPU.
        if (FD3D12_Device && FD3D12_CommandManager_Copy) {
            // One buffer holds the outlines of all heads in a row, five vertices each, so head i
            // starts at vertex 5 * i.
            std::vector<TQMX_Renderer_Vertex2D> all;
            all.reserve(count * 5);
            for (const auto& outline : FViewPortRectVertexes) all.insert(all.end(), outline.begin(), outline.end());
            result = D3D12_CreateOrUpdate_VertexBuffer_WaitFor(
                QStringLiteral("FD3D12_VertexData_ViewPortRectVertexes"), &FD3D12_VertexData_ViewPortRectVertexes,
                int32_t(all.size() * sizeof(TQMX_Renderer_Vertex2D)), int32_t(sizeof(TQMX_Renderer_Vertex2D)),
                all.data(), GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, FD3D12_CommandManager_Copy, false, nullptr,
                false, 0, true);
        }
        // The heads' textures; the freeze screen's come with the freeze.
        Init_BackbufferTexture_Data(result);
    } catch (...) {
        // The exception ends here and is reported; the guard lies outside the try, so the lock is
        // released in this case too.
        RendererHintText(QStringLiteral("AdjustGlobalViewPort() Exception: ") +
                         ExceptionText(std::current_exception()));
    }
    return result;
}

// AdjustGlobalViewPort reads the rendered preset, so edits to the current one reach the picture
// through this copy.
void TQMX_D3D_Renderer::UpdateCurrentMultiheadPreset() {
    // The rendered preset follows the current one (the editors change the
    // current preset); the next frame adjusts the viewports to it.
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* manager = FAdapterConfigurator.get();
    if (!manager) return;
    TQMX_MultiAdapterPresentationConfiguration_Preset* current = manager->CurrentPreset();
    TQMX_MultiAdapterPresentationConfiguration_Preset* rendered = manager->CurrentPreset_Rendered();
    // When both are the same object there is nothing to copy, and no adjustment is requested.
    if (!current || !rendered || current == rendered) return;
    // The copy takes the rendering lock and the preset's write access.
    rendered->CopyDataFrom(current, true, false);
    // This machine may draw only some of the heads (the link server's local
    // screen).
    manager->ApplyHeadsToShow(*rendered);
    // Requested last, after the copy and the choice of heads, so the adjustment finds the finished
    // preset.
    SetNeedsAdjustGlobalViewPort(true);
    FNeedsMultihead_ForceCheckForRenderSettingsAdjustments.store(true);
}
