/*
 * Starts and stops the interactivity unit and fills the services that reach the instance-link
 * client, the visual output manager and the capture-input manager. Entries that need one of these
 * look it up when called and answer a neutral value or do nothing while it is null.
 * FreeInteractivity undoes the unit's start but leaves the installed services in place.
 */
#include "app/App_Interactivity.h"

#include "control/QMX_CaptureInputCommands.h"
#include "control/QMX_InteractivityManagementClasses.h"
#include "foundation/Global_StartupManager.h"
#include "network/Frame_ZELLANClient.h"
#include "services/InstanceLinkTypes.h"
#include "services/InteractivityServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Mirevo_Manager.h"

namespace {

const QString kInteractivityUnit = QStringLiteral("InteractivityManagementClasses");
// Pairs start and shutdown: a second install skips the start, and a free without a start does
// nothing.
bool g_interactivityUnitStarted = false;

ICaptureInputCommandsManager* interactivityCaptureManager() {
    return GlobalMediaManager ? GlobalMediaManager->CaptureInputCommandsManager() : nullptr;
}

}  // namespace

void InstallInteractivityServices() {
    TInteractivityServices ia = InteractivityServices();
    // The instance-link client exists from the start-up on and is freed
    // after the devices stop calculating.
    ia.ClientIsConnectedAndInSlaveMode = [] {
        return Form_ZEL_NETClient && Form_ZEL_NETClient->IsConnectedAndInSlaveMode();
    };
    ia.ClientDelay = [] { return Form_ZEL_NETClient ? Form_ZEL_NETClient->ClientDelay() : int64_t{0}; };
    ia.CreateDeviceValueSet = [](int Type, int Address) -> std::unique_ptr<TQMX_InteractivityValueClass> {
        // The range is checked before Type is cast to the enum or used for the value count. With a
        // count of 4, types 0 to 3 pass, while -1 and 4 give null.
        if (Type < 0 || Type >= InteractivityValueClassTypeCount) return nullptr;
        return std::make_unique<TQMX_InteractivityValueClass_Impl>(InteractivityValueClassTypeValueCount(Type), Address,
                                                                   TQMX_InteractivityValueClassType(Type));
    };
    // The value sets of the visual output manager's object and
    // mask-coordinates devices (made by CreateDeviceValueSet above).
    ia.DeviceValueSet = [](int Type, int Address) -> TQMX_InteractivityValueClass_Impl* {
        // The atomic pointer is loaded once, so the test and the call use the same value. The cast
        // answers null for a set of another class.
        TMirevoManager* m = GlobalMirevoManager.load();
        return m ? dynamic_cast<TQMX_InteractivityValueClass_Impl*>(m->InteractivityValueSet(Type, Address)) : nullptr;
    };
    // The instance-link server's motion-capture batches go to the media
    // manager's capture-input manager (none before it exists or after it
    // is freed).
    ia.ProcessCaptureMotionData_Begin = [] {
        // Each call of a batch looks the manager up anew, so calls that find none are dropped.
        if (ICaptureInputCommandsManager* m = interactivityCaptureManager()) m->ProcessCaptureMotionData_Begin();
    };
    ia.ProcessCaptureMotionData = [](const QString& ParamStr, int32_t) {
        if (ICaptureInputCommandsManager* m = interactivityCaptureManager()) m->ProcessCaptureMotionData(ParamStr);
    };
    ia.ProcessCaptureMotionData_End = [] {
        if (ICaptureInputCommandsManager* m = interactivityCaptureManager()) m->ProcessCaptureMotionData_End();
    };
    // The client hands each interactivity message over whole.
    ia.Eval_InteractivityInputDataString = [](const QString& Message) {
        // The evaluator gets its own modifiable copy; the caller's message stays as it was.
        QString buffer = Message;
        Eval_InteractivityInputDataString(buffer);
    };
    ia.Eval_InteractivityInputLiveCorrectionDataString = [](const QString& Message) {
        QString buffer = Message;
        Eval_InteractivityInputLiveCorrectionDataString(buffer);
    };
    SetInteractivityServices(ia);
}

void InstallInteractivity() {
    if (!g_interactivityUnitStarted) {
        g_interactivityUnitStarted = true;
        if (StartupManager_Startup(kInteractivityUnit)) CreateDefaultInteractivityValues();
    }

    // Outside the guard above, so a repeated install renews the entries without making the default
    // sets again.
    InstallInteractivityServices();

    TGlobalMediaEngineServices engines = GlobalMediaEngineServices();
    // A factory, not an object: the manager is made when the entry is called, and the caller owns
    // it.
    engines.CaptureInputCommandsManager = []() -> std::unique_ptr<ICaptureInputCommandsManager> {
        return std::make_unique<TQMX_CaptureInputCommandsManager>();
    };
    SetGlobalMediaEngineServices(engines);
}

void FreeInteractivity() {
    if (!g_interactivityUnitStarted) return;
    // Clearing the flag lets a later install start the unit again. The value sets go before the
    // unit's shutdown, the reverse of the start.
    g_interactivityUnitStarted = false;
    if (StartupManager_IsFirstInstance()) FreeDefaultInteractivityValues();
    StartupManager_Shutdown(kInteractivityUnit);
}

void RegisterInteractivity() { InstallInteractivity(); }
