// The renderer's settings: every setter keeps its value within its range
// and decides what a change costs: nothing (the render thread reads it next
// frame), a viewport adjustment, a size check, or a re-initialisation with
// a logged reason. The video multibuffer presets.

#include "renderer_core/QMX_D3D_Renderer_Settings.h"

#include "foundation/Global_StartupManager.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"

#include <algorithm>

namespace {

void settingsLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

// Both times are in milliseconds, while TQMX_RendererVideoSettings keeps its multibuffer times in
// 100-ns units: a value taken from here goes there multiplied by 10000, so 100 ms becomes 1000000.
struct TMultibufferPreset {
    const char* Description;
    int64_t TotalLength;
    int64_t PositionOffset;
};

// A row's position is the preset index, so moving or inserting a row changes what an index held by
// a caller means. The size comes from the header's constant: a row too many does not compile, a
// row too few leaves a zeroed entry with a null description. The offset stays at or below half of
// the total length in each row.
constexpr TMultibufferPreset cMultibufferPresets[cQMX_MultibufferPresetsCount] = {
    {"100ms (Vorwards only)", 100, 40},      {"300ms (Vorwards only)", 300, 100},
    {"600ms (Vorwards only)", 600, 200},     {"1s (very slow backwards)", 1000, 333},
    {"4s (slow backwards)", 4000, 1500},     {"9s (backwards)", 9000, 3000},
    {"12s (faster backwards)", 12000, 4000}, {"20s (full backwards)", 20000, 10000},
    {"60s (full+ backwards)", 60000, 20000},
};

}  // namespace

bool Multibuffer_PresetIndexToValues(int Index, int64_t& TotalLength, int64_t& PositionOffset) {
    if (Index < 0 || Index >= cQMX_MultibufferPresetsCount) return false;
    TotalLength = cMultibufferPresets[Index].TotalLength;
    PositionOffset = cMultibufferPresets[Index].PositionOffset;
    return true;
}

void Multibuffer_PresetListToStrings(QStringList& List) {
    List.clear();
    // Table order makes an entry's place in List the index that Multibuffer_PresetIndexToValues
    // takes: entry 3, "1s (very slow backwards)", stands for 1000 and 333.
    for (const TMultibufferPreset& p : cMultibufferPresets) List.append(QString::fromLatin1(p.Description));
}

// ---------------------------------------------------------------------------
// Setters

void TQMX_D3D_Renderer::SetVSync(bool Value) {
    // Compared before the field is overwritten, because the log line below is written on each call
    // while only a real change may cost a re-initialisation.
    const bool changed = FVSync != Value;
    FVSync = Value;
    settingsLog(QStringLiteral("Changed vsync mode (") + (Value ? QStringLiteral("-1") : QStringLiteral("0")) + u')');
    // The present mode belongs to the swap chain: a new one follows.
    if (changed && RendererInitialized())
        ForceReInitialize(QStringLiteral("Changed vsync mode"), false, false, false, 0);
}

void TQMX_D3D_Renderer::SetTriplebuffering(bool Value) {
    if (FTriplebuffering == Value) return;
    FTriplebuffering = Value;
    // Without an initialised renderer the new value is only stored and no re-initialisation is
    // asked for; most of the setters below follow the same pattern.
    if (RendererInitialized()) ForceReInitialize(QStringLiteral("Changed triple buffering mode"), true, true, true, 0);
}

void TQMX_D3D_Renderer::SetVideo_FPSLimiter_FPS(int32_t Value) {
    // Zero would divide by zero below and a negative rate would give a negative interval, so both
    // become 1 frame per second, an interval of 1000 ms.
    if (Value <= 0) Value = 1;
    FVideo_FPSLimiter_FPS.store(Value);
    // Integer division gives whole milliseconds, rounded down: 25 gives 40, 60 gives 16 (not
    // 16.67), and a rate above 1000 gives 0.
    FVideo_FPSLimiter_RenderIntervallMS.store(1000 / Value);
}

void TQMX_D3D_Renderer::SetVideo_AutoSyncToVideo_RenderTime(int32_t Value) {
    FVideo_AutoSyncToVideo_RenderTime.store(std::clamp(Value, 0, 100));
}

void TQMX_D3D_Renderer::SetVideo_AutoSyncToVideo_CPUUsagePercent(int32_t Value) {
    FVideo_AutoSyncToVideo_CPUUsagePercent.store(std::clamp(Value, 0, 100));
}

void TQMX_D3D_Renderer::SetVideo_AutoSyncToVideo_NumVideos(int32_t Value) {
    FVideo_AutoSyncToVideo_NumVideos.store(std::clamp(Value, 0, 10));
}

void TQMX_D3D_Renderer::SetBrightness_FullScreen(int32_t Value) {
    Value = std::clamp(Value, 0, 512);
    // The same value returns early only when no update is pending. With the flag already up the
    // call falls through and stores the same value again, which changes nothing.
    if (Value == FBrightness_FullScreen.load() && !FNeedsUpdate_Brightness_FullScreen.load()) return;
    FBrightness_FullScreen.store(Value);
    // Raised after the value is stored: a render thread that sees the flag then finds the new
    // brightness, not the old one.
    FNeedsUpdate_Brightness_FullScreen.store(true);
}

void TQMX_D3D_Renderer::SetNeedsUpdate_Brightness_FullScreen(bool Value) {
    // Only the scene pass lowers a raised flag, once it applied the value.
    if (Value) FNeedsUpdate_Brightness_FullScreen.store(true);
}

void TQMX_D3D_Renderer::SetBlendOutScreen(bool Value) {
    // exchange() stores the new value and hands back the old one in a single step, so two threads
    // setting the same value cannot both take it for a change. Repeating the current state leaves
    // the toggled flag alone. Later setters detect their changes the same way.
    if (FBlendOutScreen.exchange(Value) != Value) FBlendOutScreenToggled.store(true);
}

// Setting the default also overwrites the actual duration, so a different actual duration has to
// be set after this call, not before it. A value of 90000 ends as 60000 in both.
void TQMX_D3D_Renderer::SetBlendOutDurationDefault(int32_t Value) {
    FBlendOutDurationDefault.store(std::clamp(Value, 1, 60000));
    SetBlendOutDurationActual(Value);
}

void TQMX_D3D_Renderer::SetBlendOutDurationActual(int32_t Value) {
    // The range reaches down to -1 here, while the default starts at 1: -5 becomes -1, and 0 stays
    // 0.
    FBlendOutDurationActual.store(std::clamp(Value, -1, 60000));
}

void TQMX_D3D_Renderer::SetAspectRatio_Screen(float Value) {
    // The lower limit keeps the ratio above zero. Clamping comes before the comparison, so asking
    // for 200 while 100 is set counts as no change.
    Value = std::clamp(Value, 0.01f, 100.0f);
    if (FAspectRatio_Screen.exchange(Value) == Value) return;
    // A window that takes the new ratio is resized first: the heads are
    // laid out for the size it gets, not for the one it leaves.
    if (CallOr(OutputWindowServices().OutputWindowKeepsAspectRatio, false)) FRenderWindowSizeCheckPending.store(true);
    // Raised after the size-check flag, so a render thread that sees this request also sees that
    // the check is pending. CheckRenderWindowSize lowers that flag whatever it finds, which lets
    // the held-back layout go ahead.
    if (RendererInitialized()) SetNeedsAdjustGlobalViewPort(true);
}

// Unlike the screen ratio, this one does not ask for a window size check; a change costs the
// viewport adjustment alone.
void TQMX_D3D_Renderer::SetAspectRatio_World(float Value) {
    Value = std::clamp(Value, 0.01f, 100.0f);
    if (FAspectRatio_World.exchange(Value) == Value) return;
    if (RendererInitialized()) SetNeedsAdjustGlobalViewPort(true);
}

void TQMX_D3D_Renderer::SetAutoCalcAspectRatio(bool Value) {
    if (FAutoCalcAspectRatio.exchange(Value) == Value) return;
    if (RendererInitialized()) SetNeedsAdjustGlobalViewPort(true);
}

void TQMX_D3D_Renderer::SetStretchOutput(bool Value) {
    if (FStretchOutput.exchange(Value) == Value) return;
    if (RendererInitialized()) SetNeedsAdjustGlobalViewPort(true);
}

void TQMX_D3D_Renderer::SetExpandView(bool Value) {
    if (FExpandView.exchange(Value) == Value) return;
    // The rendered preset is updated even while the renderer is not initialised, unlike the
    // viewport request below. Either pointer may be null, and then this step is left out.
    if (auto* presets = AdapterConfigurator())
        if (auto* rendered = presets->CurrentPreset_Rendered()) rendered->Update_Preset();
    if (RendererInitialized()) SetNeedsAdjustGlobalViewPort(true);
}

void TQMX_D3D_Renderer::SetUseIndependantBackbufferSize(bool Value) {
    if (FUseIndependantBackbufferSize.exchange(Value) == Value) return;
    // While the mode is on, CheckRenderWindowSize returns early and a resized window no longer
    // causes a re-initialisation; switching it either way therefore needs frames of a newly
    // decided size.
    ForceReInitialize(QStringLiteral("Changed Independant backbuffer size mode: ") +
                          (Value ? QStringLiteral("ON") : QStringLiteral("OFF")),
                      false, false, false, 0);
    SetNeedsAdjustGlobalViewPort(true);
}

namespace {

// Limits one side of the back buffer to 10 up to MaxTextureSize. A maximum of 0 or less counts as
// not known and sets no upper limit: with 16384, a side of 20000 becomes 16384; with 0 it stays
// 20000; 5 becomes 10 in both cases.
int32_t backbufferSide(int32_t Value, int32_t MaxTextureSize) {
    if (Value < 10) return 10;
    return MaxTextureSize > 0 && Value > MaxTextureSize ? MaxTextureSize : Value;
}

}  // namespace

void TQMX_D3D_Renderer::SetIndependantBackbufferWidth(int32_t Value) {
    Value = backbufferSide(Value, FMaxTextureSize);
    if (FIndependantBackbufferWidth.exchange(Value) == Value) return;
    // Width and height are set separately, so changing both runs this check twice, the first time
    // with the new width beside the old height.
    if (RendererInitialized()) CheckForReInitOrAdjust();
}

void TQMX_D3D_Renderer::SetIndependantBackbufferHeight(int32_t Value) {
    Value = backbufferSide(Value, FMaxTextureSize);
    if (FIndependantBackbufferHeight.exchange(Value) == Value) return;
    if (RendererInitialized()) CheckForReInitOrAdjust();
}

void TQMX_D3D_Renderer::SetUseMultiheadMode(bool Value) {
    bool changed = false;
    {
        // The switch is flipped while the rendering lock is held, and the inner block ends the
        // lock before the follow-up requests. Those only store flags that the renderer picks up
        // later, so they do not need it.
        const TQMX_RenderingLock rendering(this);
        changed = FUseMultiheadMode.exchange(Value) != Value;
    }
    if (!changed) return;
    SetNeedsAdjustGlobalViewPort(true);
    FNeedsMultihead_ForceCheckForRenderSettingsAdjustments.store(true);
}

void TQMX_D3D_Renderer::SetWindowedMultihead(bool Value) {
    bool changed = false;
    {
        const TQMX_RenderingLock rendering(this);
        changed = FWindowedMultihead.exchange(Value) != Value;
    }
    // Only a change is a change of the head configuration: the link server
    // sets the same value again after every preset change, and a raised tag
    // made it send the preset to its clients anew, pass after pass.
    if (changed && FAdapterConfigurator) FAdapterConfigurator->IncLastChangeTAG();
    // Asked for on each call, even when the value stayed the same; only the change tag above
    // depends on a real change.
    SetNeedsAdjustGlobalViewPort(true);
}

void TQMX_D3D_Renderer::SetD3D12_EnableDebugLayer(bool Value) {
    if (FD3D12_EnableValidation == Value) return;
    FD3D12_EnableValidation = Value;
    if (RendererInitialized())
        ForceReInitialize(QStringLiteral("Changed D3D12-Debug-layer mode (") +
                              (Value ? QStringLiteral("True") : QStringLiteral("False")) + u')',
                          true, true, true, 0);
}

void TQMX_D3D_Renderer::SetD3D12_MSAA_SampleCount_Wanted(int32_t Value) {
    if (FD3D12_MSAA_SampleCount_Wanted == Value) return;
    // Kept as asked, without a range check. The count in use is a field of its own,
    // FD3D12_MSAA_SampleCount_Used, which the post-processing setter reads.
    FD3D12_MSAA_SampleCount_Wanted = Value;
    if (RendererInitialized())
        ForceReInitialize(QStringLiteral("Changed MSAA setting (") + QString::number(Value) + u')', false, false, true,
                          0);
}

void TQMX_D3D_Renderer::SetTransferTexture_BlockSize(int32_t Value) {
    // Raised to the minimum before the comparison: 8 followed by 12 stores 16 both times, and the
    // second call asks for no re-initialisation.
    Value = std::max(Value, 16);
    if (FTransferTexture_BlockSize.exchange(Value) == Value) return;
    if (RendererInitialized())
        ForceReInitialize(QStringLiteral("Changed main texture transfer size"), false, false, false, 0);
}

void TQMX_D3D_Renderer::SetAntialiasingProjectControlled(bool Value) {
    FAntialiasingProjectControlled.store(Value);
    settingsLog(QStringLiteral("Changed Project anti aliasing control mode: ") +
                (Value ? QStringLiteral("ON") : QStringLiteral("OFF")));
    SetNeedsAdjustGlobalViewPort(true);
}

void TQMX_D3D_Renderer::SetFullScreen(bool Value) {
    if (FFullscreen == Value) return;
    FFullscreen = Value;
    // The mode is stored in any case, but an initialisation already under way is not asked for
    // again. SetZBufferFormat_Wanted reads the same field.
    if (RendererInitialized() && !GetRenderer_Initializing())
        ForceReInitialize(
            Value ? QStringLiteral("Switching to fullscreen mode") : QStringLiteral("Switching to windowed mode"),
            false, false, false, 0);
}

// The argument is ignored: passing false raises the flag too, so this setter cannot withdraw a
// request.
void TQMX_D3D_Renderer::SetNeedsAdjustGlobalViewPort(bool) { FNeedsAdjustGlobalViewPort.store(true); }

void TQMX_D3D_Renderer::SetDXGI_AdapterIndex_Device(int32_t Value) {
    // Without an enumeration the index is dropped, not kept for later. Only the device index is
    // compared; the output index simply follows it when it changes.
    if (!FEnumeration || FEnumeration->FDXGI_AdapterIndex_Device == Value) return;
    FEnumeration->FDXGI_AdapterIndex_Device = Value;
    FEnumeration->FDXGI_AdapterIndex_Output = Value;
    if (RendererInitialized())
        ForceReInitialize(QStringLiteral("Changed DXGI Adapter: ") + QString::number(Value), true, true, true, 0);
}

// D3D12_SwapChain_Create asks the enumeration for the chosen format and replaces a swap chain that
// was created for another one, which is why a change here needs a re-initialisation.
void TQMX_D3D_Renderer::SetDXGI_SwapchainFormatUsed_Index(int32_t Value) {
    if (!FEnumeration || FEnumeration->FDXGI_SwapchainFormatUsed_Index == Value) return;
    FEnumeration->FDXGI_SwapchainFormatUsed_Index = Value;
    if (RendererInitialized())
        ForceReInitialize(QStringLiteral("Changed main Rendertarget DXGI_Format"), false, false, false, 0);
}

namespace {

// Stores a wanted format; true when it changed and the renderer runs.
bool settingsFormatChanged(DXGI_FORMAT& Field, DXGI_FORMAT Value, bool Initialized) {
    if (Field == Value) return false;
    // Stored whether or not the renderer runs: a call before the initialisation keeps the format
    // and still returns false.
    Field = Value;
    return Initialized;
}

}  // namespace

// This and the following format setters write the wanted formats, the ones Settings() copies into
// its record.
void TQMX_D3D_Renderer::SetD3D12_TextureFormat_BackbufferTexture(DXGI_FORMAT Value) {
    if (settingsFormatChanged(FD3D12_TextureFormat_BackbufferTexture_Wanted, Value, RendererInitialized()))
        ForceReInitialize(
            QStringLiteral("Changed BackbufferTexture format (") + DXGI_FormatToString(Value, true) + u')', false,
            false, false, 0);
}

void TQMX_D3D_Renderer::SetD3D12_TextureFormat_DepthBuffer(DXGI_FORMAT Value) {
    if (settingsFormatChanged(FD3D12_TextureFormat_DepthBuffer_Wanted, Value, RendererInitialized()))
        ForceReInitialize(QStringLiteral("Changed DepthBuffer format (") + DXGI_FormatToString(Value, true) + u')',
                          false, false, false, 0);
}

void TQMX_D3D_Renderer::SetTextureFormat_Wanted_RenderTargets(DXGI_FORMAT Value) {
    if (settingsFormatChanged(FTextureFormat_Wanted_RenderTargets, Value, RendererInitialized()))
        ForceReInitialize(
            QStringLiteral("Changed main Rendertarget-texture format to ") + DXGI_FormatToString(Value, true), false,
            false, false, 0);
}

void TQMX_D3D_Renderer::SetTextureFormat_Wanted_ARGB(DXGI_FORMAT Value) {
    // Once the application form has closed, a new format is still stored but no longer restarts
    // the renderer.
    if (settingsFormatChanged(FTextureFormat_Wanted_ARGB, Value,
                              RendererInitialized() && !ApplicationFormClosed.load()))
        ForceReInitialize(QStringLiteral("Changed main ARGB-texture format"), false, false, false, 0);
}

void TQMX_D3D_Renderer::SetTextureFormat_Wanted_ARGB_Compressed(DXGI_FORMAT Value) {
    if (settingsFormatChanged(FTextureFormat_Wanted_ARGB_Compressed, Value, RendererInitialized()))
        ForceReInitialize(QStringLiteral("Changed main ARGB-compressed-texture format"), false, false, false, 0);
}

void TQMX_D3D_Renderer::SetTextureFormat_Wanted_RGB(DXGI_FORMAT Value) {
    if (settingsFormatChanged(FTextureFormat_Wanted_RGB, Value, RendererInitialized()))
        ForceReInitialize(QStringLiteral("Changed main RGB-texture format"), false, false, false, 0);
}

void TQMX_D3D_Renderer::SetTextureFormat_Wanted_RGB_Compressed(DXGI_FORMAT Value) {
    if (settingsFormatChanged(FTextureFormat_Wanted_RGB_Compressed, Value, RendererInitialized()))
        ForceReInitialize(QStringLiteral("Changed main RGB-compressed-texture format"), false, false, false, 0);
}

void TQMX_D3D_Renderer::SetZBufferFormat_Wanted(DXGI_FORMAT Value) {
    // In fullscreen mode the format is only stored, with no re-initialisation asked for.
    if (settingsFormatChanged(FZBufferFormat_Wanted, Value, RendererInitialized() && !FFullscreen))
        ForceReInitialize(QStringLiteral("Changed ZBuffer format"), false, false, false, 0);
}

void TQMX_D3D_Renderer::SetBackbuffer_PostProcessing_Enabled(bool Value) {
    if (FBackbuffer_PostProcessing_Enabled == Value) return;
    FBackbuffer_PostProcessing_Enabled = Value;
    // The back-buffer render-target texture is always on here; a change of
    // what it would need asks for a new initialisation.
    const bool needed = Value || FD3D12_MSAA_SampleCount_Used > 1;
    // With the texture on and 4 samples in use, switching post-processing off still needs it and
    // costs nothing; with 1 sample needed becomes false, differs from the field, and a
    // re-initialisation follows.
    if (needed != FBackbuffer_RenderTargetTexture_Enabled)
        ForceReInitialize(QStringLiteral("Changed backbuffer rendertarget-texture postprocessing mode"), false, false,
                          false, 0);
}
