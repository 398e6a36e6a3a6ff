// The renderer's use of the OpenVR manager: starting VR for a preset that
// wants it and the idle action's event pump.

#include "renderer/core/QMX_D3D_Renderer.h"

#include "foundation/Global_Log.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer/core/QMX_D3D_Renderer_Log.h"
#include "renderer/core/ZEL_OpenVR_Manager_Binding.h"

#include <QScopeGuard>

namespace {

void openVRRendererLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

// The name of an OpenVR event type for the log; empty for other types.
QString openVREventName(uint32_t Type, bool& Quit) {
    // Quit is written on every call, so callers may pass an unset flag. It turns true for 700, 703
    // and 704 alone; 701 and 702 get a name for the log but do not end VR.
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
            return QString();
    }
}

}  // namespace

// Leaves a manager that is already active, or whose OpenVR has quit, as it is, so once VR has quit
// a preset that wants it does not bring it back while OpenVRQuited stays true. A false result from
// Init_VR is only logged with its error code.
void TQMX_D3D_Renderer::OpenVR_StartForPreset(bool PresetWantsVR) {
    if (!PresetWantsVR || !FZEL_OpenVR_Manager || EnumerationMode.load()) return;
    if (FZEL_OpenVR_Manager->Active() || FZEL_OpenVR_Manager->OpenVRQuited()) return;
    try {
        if (FZEL_OpenVR_Manager->Init_VR())
            openVRRendererLog(QStringLiteral("AdjustGlobalViewPort: ZEL OpenVR Manager loaded."));
        else
            openVRRendererLog(QStringLiteral("AdjustGlobalViewPort: ZEL OpenVR Manager: Initialing OpenVR FAILED (") +
                              QString::number(FZEL_OpenVR_Manager->GetZEL_OpenVR_InitError()) + u')');
    } catch (...) {
        openVRRendererLog(QStringLiteral("AdjustGlobalViewPort: Exception initializing FZEL_OpenVR_Manager: ") +
                          ExceptionText(std::current_exception()));
        // Init_VR may have thrown half way through, so the manager is released here. The exception
        // ends in this handler and the caller goes on without VR.
        FZEL_OpenVR_Manager->Release_VR(false);
    }
}

// Works in two stages: the waiting events are drained and logged first, then the outcome is acted
// on once. Without a quit event only the wanted size is checked; with one, VR is released and
// playback stopped.
void TQMX_D3D_Renderer::ProcessOpenVREvents() {
    if (!FZEL_OpenVR_Manager || !FZEL_OpenVR_Manager->Active()) return;
    bool quit = false;
    uint32_t type = 0;
    // Active is asked again before each message, so the loop ends as soon as the manager is no
    // longer active.
    while (FZEL_OpenVR_Manager->Active() && FZEL_OpenVR_Manager->ProcessMessage(type)) {
        bool isQuit = false;
        const QString name = openVREventName(type, isQuit);
        // A quit seen once stays set through the later events, so several quit events in one drain
        // lead to a single release.
        quit = quit || isQuit;
        // Types without a name are logged by number: 103 gives
        // "VREvent_TrackedDeviceUserInteractionStarted", while 200 gives "VREvent[200]".
        openVRRendererLog(name.isEmpty() ? QStringLiteral("ZEL OpenVR event: VREvent[") + QString::number(type) + u']'
                                         : QStringLiteral("ZEL OpenVR event: VREvent_") + name);
    }
    if (!quit) {
        TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
            FAdapterConfigurator ? FAdapterConfigurator->CurrentPreset_Rendered() : nullptr;
        // UpdateWantedSize stands last in the chain, so it is not called unless a multihead preset
        // with VR enabled is being rendered and the manager is still active.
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
    // The release runs only while this thread holds the rendering section. The guard below leaves
    // it on every way out, also when a call throws.
    if (!EnterCriticalSection_Rendering(0xFFFFFFFFu)) return;
    const auto leave = qScopeGuard([this] { LeaveCriticalSection_Rendering(); });
    openVRRendererLog(QStringLiteral("ZEL OpenVR: Releasing VR..."));
    FZEL_OpenVR_Manager->Release_VR(true);
    SetNeedsAdjustGlobalViewPort(true);
    openVRRendererLog(QStringLiteral("ZEL OpenVR: Releasing VR -> Playback STOP..."));
    // SetStatus is an optional callback, hence the test. It is called with the rendering section
    // still held, so a handler must not wait for another thread that needs that section.
    if (FEnvironment.Transport.SetStatus) FEnvironment.Transport.SetStatus(msStopped);
    openVRRendererLog(QStringLiteral("ZEL OpenVR: Releasing VR...OK"));
}
