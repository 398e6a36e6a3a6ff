#include "app/App_Visual.h"

#include "app/App_Renderer.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "renderer/core/QMX_D3D_Renderer.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_Manager.h"

namespace {

TMirevoManager* visualManager() { return GlobalMirevoManager.load(); }

}  // namespace

void InstallVisualOutput() {
    const int announced = RegisterMirevoCommandClasses();
    GlobalApplicationHintText(QStringLiteral("Visual command classes announced: ") + QString::number(announced), true,
                              QStringLiteral("mirevo track"));
    TGlobalMediaEngineServices engines = GlobalMediaEngineServices();
    engines.MirevoManager = []() -> std::unique_ptr<IMirevoManager> { return std::make_unique<TMirevoManager>(); };
    SetGlobalMediaEngineServices(engines);
}

void InstallVisualOutputSteps(TStartupServices& Steps) {
    const TStartupStep createTransportAndRenderer = Steps.CreateGlobalMediaManager;
    Steps.CreateGlobalMediaManager = [createTransportAndRenderer] {
        CallIfSet(createTransportAndRenderer);
        if (TMirevoManager* manager = visualManager()) manager->AdoptRenderer(TakeProgramRenderer());
    };
    const TStartupStep bindOutputForm = Steps.SetOutputForm;
    Steps.SetOutputForm = [bindOutputForm] {
        CallIfSet(bindOutputForm);
        if (TMirevoManager* manager = visualManager()) manager->SetOutputForm(TFormMirevoOutput::Instance());
    };
}

void InstallVisualOutputServices() {
    TVisualOutputServices s = VisualOutputServices();
    s.VisualOutputInitialized = [] {
        TMirevoManager* m = visualManager();
        return !m || m->FinishedInitialization();
    };
    s.VisualOutputEnabled = [] {
        TMirevoManager* m = visualManager();
        return m && m->Enabled();
    };
    s.SetVisualOutputEnabled = [](bool Value) {
        if (TMirevoManager* m = visualManager()) m->SetEnabled(Value);
    };
    // The devices' switches (the instance link's status strings, the wave
    // mixer's object audio).
    s.GlobalDeviceEnabled = [] {
        TMirevoManager* m = visualManager();
        return m && m->GetMirevo_GlobalDevice(0)->Enabled();
    };
    s.SetGlobalDeviceEnabled = [](bool On) {
        if (TMirevoManager* m = visualManager()) m->GetMirevo_GlobalDevice(0)->SetEnabled(On);
    };
    s.ObjectDeviceEnabled = [](int Address) {
        TMirevoManager* m = visualManager();
        TMirevo_ObjectDevice* d = m ? m->ObjectDevice(Address) : nullptr;
        return d && d->Enabled();
    };
    s.SetObjectDeviceEnabled = [](int Address, bool On) {
        TMirevoManager* m = visualManager();
        if (TMirevo_ObjectDevice* d = m ? m->ObjectDevice(Address) : nullptr) d->SetEnabled(On);
    };
    // The cameras (screen actions).
    s.ActiveSceneDevice = [] {
        TMirevoManager* m = visualManager();
        TMirevo_SceneDevice* d = m ? m->Mirevo_ActiveSceneDevice() : nullptr;
        return d ? d->Address() : -1;
    };
    s.SetActiveSceneDevice = [](int Address) {
        if (TMirevoManager* m = visualManager()) m->SetMirevo_ActiveSceneDevice(m->SceneDevice(Address));
    };
    s.SceneDeviceFreeCameraMode = [](int Address) {
        TMirevoManager* m = visualManager();
        TMirevo_SceneDevice* d = m ? m->SceneDevice(Address) : nullptr;
        return d && d->FreeCameraMode();
    };
    s.CameraModeChangedTag = [] {
        TMirevoManager* m = visualManager();
        return m ? m->CameraModeChangedTag() : 0;
    };
    s.UsedObjectDevices = [] {
        std::vector<TUsedObjectDevice> used;
        TMirevoManager* m = visualManager();
        if (!m) return used;
        for (int address : m->UsedAddresses())
            used.push_back({address, m->ObjectDevice(address)->Actual_DrawingIndex() >= 0});
        return used;
    };
    s.ActualLoadObjectCommandOfDevice = [](int Index) -> TCustomCommand* {
        TMirevoManager* m = visualManager();
        TMirevo_ObjectDevice* d = m ? m->ObjectDevice(Index) : nullptr;
        return d ? d->Actual_LoadObjectCommand() : nullptr;
    };
    s.ActualModifierLoadImageCommandOfDevice = [](int Index) -> TCustomCommand* {
        TMirevoManager* m = visualManager();
        TMirevo_ModifierDevice* d = m ? m->ModifierDevice(Index) : nullptr;
        return d ? d->ActualLoadCommand() : nullptr;
    };
    // Scene objects unloaded and allowed again, counted by the renderer.
    s.UnloadSceneObjects = [] {
        TMirevoManager* m = visualManager();
        if (TQMX_D3D_Renderer* r = m ? m->D3DRenderer() : nullptr) r->SetUnloadAll(true);
    };
    s.AllowSceneObjectLoading = [] {
        TMirevoManager* m = visualManager();
        if (TQMX_D3D_Renderer* r = m ? m->D3DRenderer() : nullptr) r->SetUnloadAll(false);
    };
    s.LayoutChangeMayBeRecorded = [](const TFormZELBaseClass* Form) {
        TMirevoManager* m = visualManager();
        if (!GlobalMediaManager || !m) return false;
        TQMX_D3D_Renderer* r = m->D3DRenderer();
        const bool rendererReady = !m->Enabled() || (r && r->RendererInitialized() && !r->NeedsToInitialize());
        const bool fullscreenOutput =
            m->GetFullScreen() && Form && Form == static_cast<const TFormZELBaseClass*>(TFormMirevoOutput::Instance());
        return rendererReady && !fullscreenOutput;
    };
    SetVisualOutputServices(s);
}
