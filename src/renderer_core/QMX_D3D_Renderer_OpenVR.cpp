// The renderer's use of the OpenVR manager: starting VR for a preset that
// wants it, the heads' eye images (drawn at the end of each head's
// composition, submitted after the present) and the idle action's event
// pump.

#include "renderer_core/QMX_D3D_Renderer.h"

#include "foundation/Global_Log.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "platform/gpu/ZelGpuNative.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"
#include "services/TransportServices.h"

#include <algorithm>

namespace {

void openVRRendererLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

// The name of an OpenVR event type for the log; empty for other types.
QString openVREventName(uint32_t Type, bool& Quit) {
    // Cleared first, so the caller gets a defined answer for every type, including the unnamed
    // ones.
    Quit = false;
    switch (Type) {
        case 103:
            return QStringLiteral("TrackedDeviceUserInteractionStarted");
        case 104:
            return QStringLiteral("TrackedDeviceUserInteractionEnded");
        case 105:
            return QStringLiteral("IpdChanged");
        case 106:
            return QStringLiteral("EnterStandbyMode");
        case 107:
            return QStringLiteral("LeaveStandbyMode");
        case 404:
            return QStringLiteral("SceneApplicationChanged");
        // Of the quit events, 700, 703 and 704 set Quit and so make ProcessOpenVREvents release
        // VR; 701 and 702 are only named for the log.
        case 700:
            Quit = true;
            return QStringLiteral("Quit");
        case 701:
            return QStringLiteral("ProcessQuit");
        case 702:
            return QStringLiteral("QuitAborted_UserPrompt");
        case 703:
            Quit = true;
            return QStringLiteral("QuitAcknowledged");
        case 704:
            Quit = true;
            return QStringLiteral("DriverRequestedQuit");
        case 1306:
            return QStringLiteral("ProcessConnected");
        case 1307:
            return QStringLiteral("ProcessDisconnected");
        default:
            // The empty name tells the caller to log the bare number instead.
            return QString();
    }
}

// The compositor's names of the submit errors 100 to 107.
QString openVRSubmitErrorName(int32_t Code) {
    static const char* const names[] = {
        "IncompatibleVersion",        "DoNotHaveFocus",         "InvalidTexture",
        "IsNotSceneApplication",      "TextureIsOnWrongDevice", "TextureUsesUnsupportedFormat",
        "SharedTexturesNotSupported", "IndexOutOfRange"};
    // The range is tested before the table is indexed, and the table's order is tied to the codes:
    // 101 reads entry 1, "DoNotHaveFocus". Codes outside 100 to 107 give an empty name.
    return Code >= 100 && Code <= 107 ? QString::fromLatin1(names[Code - 100]) : QString();
}

// The eye-image record of a head's eye texture.
ZEL_OpenVR_EyeImage openVREyeImage(const zelgpu::TGpuResource& Resource) {
    const zelgpu::TGpuResourceDesc desc = Resource.GetDesc();
    ZEL_OpenVR_EyeImage eye{};
    eye.Image = zelgpu::GpuNativeImage(&Resource);
    eye.Width = uint32_t(desc.Width);
    eye.Height = desc.Height;
    // The record carries native Vulkan values, so the renderer's own format number has to be
    // translated.
    eye.Format = zelgpu::GpuFormatToVulkan(int32_t(desc.Format));
    // A description with a sample count of 0 is passed on as 1, the smallest count an image can
    // have.
    eye.SampleCount = std::max<uint32_t>(1, desc.SampleDesc.Count);
    return eye;
}

// The GPU resource of a head's eye texture, null when it has none.
zelgpu::TGpuResource* openVREyeResource(const TBackbuffer_RenderTargetData* Entry) {
    // Both links are tested before they are followed, so callers may pass a head without an entry
    // or without an eye texture. The pointer returned does not transfer ownership.
    if (!Entry || !Entry->VRTexture.Texture12) return nullptr;
    return Entry->VRTexture.Texture12->GPUResource.get();
}

}  // namespace

void TQMX_D3D_Renderer::OpenVR_DrawEyeImage(TBackbuffer_RenderTargetData& Entry, float BlackFactor,
                                            TQMX_Renderer_Texture* Picture) {
    // Every early return leaves the entry as it was, with its used render target pointers
    // unchanged.
    if (!FZEL_OpenVR_Manager || !Picture || Picture->IsNil() || !openVREyeResource(&Entry)) return;
    if (!FZEL_OpenVR_Manager->Active()) return;
    DrawTextureBlended(&Entry.VRSurface, BlackFactor, Picture, true,
                       Picture->DebugName + QStringLiteral(".RenderTo[") + Entry.VRSurface.DebugName + u']');
    // The compositor reads the eye image as a shader resource.
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    // Has to follow the draw, which needs the texture as a render target. The barrier is recorded
    // on the same graphics command list, so the GPU carries it out in that order.
    if (graphics && graphics->CommandList())
        D3D12_ResourceBarrier(graphics->Renderer_CommandList(), Entry.VRTexture.Texture12.get(), 0,
                              zelgpu::GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    // Both pointers refer to members of the entry itself, so they are valid only as long as this
    // entry stays where it is.
    Entry.UsedRenderTargetTexturePtr = &Entry.VRTexture;
    Entry.UsedRenderTargetSurfacePtr = &Entry.VRSurface;
}

// Passes the present's result through unchanged whenever no eye image is submitted. After a submit
// the answer is S_OK or S_FALSE; S_FALSE is a success code, so a compositor error does not count
// as a failed present.
HRESULT TQMX_D3D_Renderer::OpenVR_SubmitEyes(HRESULT PresentResult) {
    if (Failed(PresentResult) || !FZEL_OpenVR_Manager || !FZEL_OpenVR_Manager->Active()) return PresentResult;
    TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
        FAdapterConfigurator ? FAdapterConfigurator->CurrentPreset_Rendered() : nullptr;
    if (!preset || !ActuallyUsingMultiheadMode() || !preset->FVR_Enabled) return PresentResult;
    // Head 0 supplies the left eye and head 1 the right. The left one is required: without it
    // nothing is submitted.
    zelgpu::TGpuResource* left =
        FBackbuffer_RenderTargetData.empty() ? nullptr : openVREyeResource(FBackbuffer_RenderTargetData[0].get());
    if (!left) return PresentResult;
    zelgpu::TGpuResource* right =
        FBackbuffer_RenderTargetData.size() >= 2 ? openVREyeResource(FBackbuffer_RenderTargetData[1].get()) : nullptr;
    // With a single head, or a second one without an eye texture, both eyes get the same picture.
    if (!right) right = left;
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    if (!graphics || !graphics->CommandQueue()) return PresentResult;
    const ZEL_OpenVR_EyeImage leftEye = openVREyeImage(*left);
    const ZEL_OpenVR_EyeImage rightEye = openVREyeImage(*right);
    // Starts as an error, so the result counts as success only if the callback below ran and the
    // manager answered 0.
    int32_t code = int32_t(ZEL_OpenVR_SubmitError_NoCompositor);
    // The native queue handles are available only inside the callback, so the submit happens
    // there. It captures locals by reference and sets code, which is read right afterwards.
    zelgpu::GpuWithNativeQueue(graphics->CommandQueue(), [&](const zelgpu::TGpuNativeQueue& Native) {
        ZEL_OpenVR_Queue queue{Native.Instance, Native.PhysicalDevice, Native.Device, Native.Queue,
                               Native.QueueFamilyIndex};
        code = FZEL_OpenVR_Manager->SubmitEyes(&leftEye, &rightEye, &queue);
    });
    if (code == 0) return S_OK;
    // Only codes 100 to 107 have a name and are logged; any other error shows up in the return
    // value alone.
    const QString name = openVRSubmitErrorName(code);
    if (!name.isEmpty()) openVRRendererLog(QStringLiteral("ZEL_OpenVR_Manager.SubmitEyes: VRCompositor Error ") + name);
    return S_FALSE;
}

void TQMX_D3D_Renderer::OpenVR_StartForPreset(bool PresetWantsVR) {
    if (!PresetWantsVR || !FZEL_OpenVR_Manager || EnumerationMode.load()) return;
    // An already active manager is not started twice. After a quit event was handled, the quit
    // mark blocks a restart until VR_CheckForReInit clears it; otherwise the next viewport
    // adjustment could start VR again straight away.
    if (FZEL_OpenVR_Manager->Active() || FZEL_OpenVR_Manager->OpenVRQuited()) return;
    try {
        if (FZEL_OpenVR_Manager->Init_VR())
            openVRRendererLog(QStringLiteral("AdjustGlobalViewPort: ZEL OpenVR Manager loaded."));
        else
            openVRRendererLog(QStringLiteral("AdjustGlobalViewPort: ZEL OpenVR Manager: Initialing OpenVR FAILED (") +
                              QString::number(FZEL_OpenVR_Manager->GetZEL_OpenVR_InitError()) + u')');
    } catch (...) {
        // The exception ends here, so the caller goes on without VR. Its text is fetched inside
        // the handler, because std::current_exception is only set while the exception is being
        // handled.
        openVRRendererLog(QStringLiteral("AdjustGlobalViewPort: Exception initializing FZEL_OpenVR_Manager: ") +
                          ExceptionText(std::current_exception()));
        // Gives back whatever the interrupted start had already set up.
        FZEL_OpenVR_Manager->Release_VR(false);
    }
}

void TQMX_D3D_Renderer::VR_CheckForReInit() {
    if (!RendererInitialized() || !FZEL_OpenVR_Manager || !ActuallyUsingMultiheadMode()) return;
    TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
        FAdapterConfigurator ? FAdapterConfigurator->CurrentPreset_Rendered() : nullptr;
    if (!preset || !preset->FVR_Enabled || preset->FVR_Type != vrtOpenVR) return;
    if (!FZEL_OpenVR_Manager->OpenVRQuited()) return;
    // The mark is cleared before the adjustment is requested, since OpenVR_StartForPreset returns
    // early while it is set.
    FZEL_OpenVR_Manager->SetOpenVRQuited(false);
    SetNeedsAdjustGlobalViewPort(true);
}

void TQMX_D3D_Renderer::ProcessOpenVREvents() {
    if (!FZEL_OpenVR_Manager || !FZEL_OpenVR_Manager->Active()) return;
    bool quit = false;
    uint32_t type = 0;
    // Active is asked again on each round, so the loop also ends when handling an event has shut
    // the manager down.
    while (FZEL_OpenVR_Manager->Active() && FZEL_OpenVR_Manager->ProcessMessage(type)) {
        bool isQuit = false;
        const QString name = openVREventName(type, isQuit);
        // Collected over the whole queue: a 700 followed by a 106 still counts as a quit, and the
        // remaining events are logged before VR is released.
        quit = quit || isQuit;
        openVRRendererLog(name.isEmpty() ? QStringLiteral("ZEL OpenVR event: VREvent[") + QString::number(type) + u']'
                                         : QStringLiteral("ZEL OpenVR event: VREvent_") + name);
    }
    if (!quit) {
        TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
            FAdapterConfigurator ? FAdapterConfigurator->CurrentPreset_Rendered() : nullptr;
        // Active is tested again because the events just handled may have changed it. The viewport
        // is adjusted only when the manager reports a changed wanted size, not on each idle pass.
        if (preset && ActuallyUsingMultiheadMode() && preset->FVR_Enabled && FZEL_OpenVR_Manager->Active() &&
            FZEL_OpenVR_Manager->UpdateWantedSize(FZEL_OpenVR_Manager->ZEL_OpenVR_WantedWidth,
                                                  FZEL_OpenVR_Manager->ZEL_OpenVR_WantedHeight)) {
            openVRRendererLog(QStringLiteral("ZEL OpenVR wanted size changed to[") +
                              QString::number(FZEL_OpenVR_Manager->ZEL_OpenVR_WantedWidth) + QStringLiteral(" x ") +
                              QString::number(FZEL_OpenVR_Manager->ZEL_OpenVR_WantedHeight) + u']');
            SetNeedsAdjustGlobalViewPort(true);
        }
        return;
    }
    // The lock lives until the function returns, so the release, the request for a new viewport
    // and the transport stop all happen while it is held.
    const TQMX_RenderingLock rendering(this);
    if (!rendering) return;
    openVRRendererLog(QStringLiteral("ZEL OpenVR: Releasing VR..."));
    FZEL_OpenVR_Manager->Release_VR(true);
    // Requested after the release, so the adjustment that follows finds the manager already
    // released.
    SetNeedsAdjustGlobalViewPort(true);
    openVRRendererLog(QStringLiteral("ZEL OpenVR: Releasing VR -> Playback STOP..."));
    // The transport service is an optional callback; playback is stopped only where one is set.
    CallIfSet(TransportServices().SetTransportStatus, msStopped);
    openVRRendererLog(QStringLiteral("ZEL OpenVR: Releasing VR...OK"));
}
