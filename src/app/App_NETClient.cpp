#include "app/App_NETClient.h"
#include "app/App_NETServer.h"
#include "app/App_NetworkServices.h"

#include "services/VisualOutputServices.h"

#include "foundation/forms/Progress_Dlg.h"

#include "app/App_MainWindow.h"
#include "app/App_Media.h"
#include "app/App_Renderer.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MirevoOutput.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "mainwindow/MainPass_Entries.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "network/Frame_ZELLANClient.h"
#include "network/ZELNetServices.h"
#include "network/ZEL_LANConnectionManager.h"
#include "network/forms/Form_ZEL_NETClient.h"
#include "network/forms/NETClient_Extension.h"
#include "platform/PlatformSystemClock.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "project/SearchPath_Manager.h"
#include "project/Undo_Manager.h"
#include "renderer/core/QMX_D3D_Renderer.h"
#include "services/InstanceLinkServices.h"
#include "services/MultiheadServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <memory>
#include <unordered_set>

namespace {
std::unique_ptr<TFrame_ZELLANClient> g_netClient;

// A multi-head preset of the link's own, made for one head configuration
// from the server (no manager), or a view of a preset of this instance (the
// server's current preset, not owned).
class TLinkMultiheadPreset final : public IMultiheadPreset {
public:
    TLinkMultiheadPreset()
        : FOwned(std::make_unique<TQMX_MultiAdapterPresentationConfiguration_Preset>(nullptr)), FPreset(*FOwned) {
        Live().insert(this);
    }
    explicit TLinkMultiheadPreset(TQMX_MultiAdapterPresentationConfiguration_Preset& View) : FPreset(View) {
        Live().insert(this);
    }
    ~TLinkMultiheadPreset() override { Live().erase(this); }
    // The preset behind one of these (null for any other implementation).
    static TQMX_MultiAdapterPresentationConfiguration_Preset* PresetOf(IMultiheadPreset& Preset) {
        if (!Live().count(&Preset)) return nullptr;
        return &static_cast<TLinkMultiheadPreset&>(Preset).FPreset;
    }

    QString Name() const override { return FPreset.GetName(); }
    void SetName(const QString& Name) override { FPreset.SetName(Name); }
    void AddDescription(const QString& Line) override { FPreset.Description().append(Line); }
    void SetClientSideMark(bool Value) override { FPreset.SetZELLANClientMode(Value); }
    void SetServerSideMark(bool Value) override { FPreset.FZELLANServerMode = Value; }
    int AdaptersCount() const override { return FPreset.GetAdaptersCount(); }
    void SetAdaptersCount(int Count) override { FPreset.SetAdaptersCount(Count); }
    bool StringToPresetMainConfig(QString& Text) override { return FPreset.StringToPresetMainConfig(Text); }
    bool StringToAdapterConfig(int Index, QString& Text) override { return FPreset.StringToAdapterConfig(Index, Text); }
    QString PresetMainConfigToString() const override { return FPreset.PresetMainConfigToString(); }
    QString AdapterConfigToString(int Index) const override { return FPreset.AdapterConfigToString(Index); }
    bool GetHeadFiles(int Index, TMultiheadHeadFiles& Files) const override {
        const auto* head = FPreset.GetAdapterConfig(Index);
        if (!head) return false;
        Files.WARP_Enabled = head->WarpEnabled;
        Files.WARP_Name = head->WarpName;
        for (size_t i = 0; i < 5; ++i) {
            Files.SoftedgeMask_Used[i] = head->ActuallyUsingSoftedgeArea[i];
            Files.SoftedgeMaskWarp_Enabled[i] = head->SoftedgeMaskWarpEnabled[i];
            Files.SoftedgeMaskWarp_Name[i] = head->SoftedgeMaskWarpName[i];
            Files.SoftedgeMask_Name[i] = head->SoftedgeMaskName[i];
        }
        return true;
    }
    void SetHeadFiles(int Index, const TMultiheadHeadFiles& Files) override {
        auto* head = FPreset.GetAdapterConfig(Index);
        if (!head) return;
        head->WarpEnabled = Files.WARP_Enabled;
        head->WarpName = Files.WARP_Name;
        for (size_t i = 0; i < 5; ++i) {
            head->SoftedgeMaskWarpEnabled[i] = Files.SoftedgeMaskWarp_Enabled[i];
            head->SoftedgeMaskWarpName[i] = Files.SoftedgeMaskWarp_Name[i];
            head->SoftedgeMaskName[i] = Files.SoftedgeMask_Name[i];
        }
    }

private:
    // Main thread only, as the link that makes and applies them.
    static std::unordered_set<const IMultiheadPreset*>& Live() {
        static std::unordered_set<const IMultiheadPreset*> live;
        return live;
    }
    std::unique_ptr<TQMX_MultiAdapterPresentationConfiguration_Preset> FOwned;
    // The preset's getters take its access section, hence not const.
    TQMX_MultiAdapterPresentationConfiguration_Preset& FPreset;
};

// The link's use of the multi-head presets: a received head configuration
// becomes the current preset, marked as a client preset; switching the
// client off gives the preset of the current file back.
void InstallClientMultiheadEntries() {
    // The server side: its clients' heads show heads of the current preset.
    TMultiheadServices multihead = MultiheadServices();
    multihead.ServerMultiheadPreset = []() -> std::unique_ptr<IMultiheadPreset> {
        auto* presets = MultiheadPresetManager();
        TQMX_MultiAdapterPresentationConfiguration_Preset* current = presets ? presets->CurrentPreset() : nullptr;
        // A preset installed from this instance's own server is no preset of
        // this instance's.
        if (!current || current->GetZELLANClientMode()) return nullptr;
        // A client draws one head with the zoom this instance draws the
        // whole preset with; it cannot work that out from one head.
        if (TQMX_D3D_Renderer* renderer = ProgramRenderer() ? ProgramRenderer() : GlobalRenderer.load())
            current->SetViewPortScalingFactorMerker(renderer->CalcViewportScalingFactorForMultiheadPreset(current));
        return std::make_unique<TLinkMultiheadPreset>(*current);
    };
    multihead.ServerMultiheadPresetChangeTag = [] {
        auto* presets = MultiheadPresetManager();
        TQMX_MultiAdapterPresentationConfiguration_Preset* current = presets ? presets->CurrentPreset() : nullptr;
        return (presets ? presets->LastChangeTAG() : 0) + (current ? current->LastChangeTAG() : 0);
    };
    SetMultiheadServices(multihead);

    TMultiheadServices net = MultiheadServices();
    net.CreateMultiheadPreset = []() -> std::unique_ptr<IMultiheadPreset> {
        return std::make_unique<TLinkMultiheadPreset>();
    };
    net.ApplyClientMultiheadPreset = [](IMultiheadPreset& Preset, bool UpdateGlobalRendererARSettings) {
        TQMX_MultiAdapterPresentationConfiguration_Preset* received = TLinkMultiheadPreset::PresetOf(Preset);
        auto* presets = MultiheadPresetManager();
        if (!received || !presets) return;
        TQMX_D3D_Renderer* renderer = ProgramRenderer() ? ProgramRenderer() : GlobalRenderer.load();
        // The zoom comes with the heads; none (a zero would draw nothing)
        // is worked out here from the one head received.
        if (!(received->FViewPortScalingFactorMerker > 0) || !std::isfinite(received->FViewPortScalingFactorMerker)) {
            const float own = renderer ? renderer->CalcViewportScalingFactorForMultiheadPreset(received) : 1.0f;
            GlobalApplicationHintText(QStringLiteral("Multi-head: the head configuration from the server has no "
                                                     "usable view scaling (") +
                                          QString::number(received->FViewPortScalingFactorMerker) +
                                          QStringLiteral("), using ") + QString::number(own),
                                      true, QStringLiteral("ZEL-NET Client"));
            received->SetViewPortScalingFactorMerker(own);
        }
        presets->InstallLANClientPreset(received);
        // The renderer's half: windowed multi-head on, the viewports
        // adjusted when the server's aspect settings count. The visual
        // output manager owns the renderer once it adopted it.
        if (renderer) {
            renderer->SetUseMultiheadMode(true);
            renderer->SetWindowedMultihead(true);
            if (UpdateGlobalRendererARSettings) renderer->SetNeedsAdjustGlobalViewPort(true);
        }
    };
    net.LeaveClientMultiheadPreset = [] {
        if (auto* presets = MultiheadPresetManager()) presets->LeaveLANClientMode();
    };
    net.UpdateSoftedgeMaskIfUsed = [](const QString& FileName) {
        TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
        TQMX_SoftedgeMaskConfiguration_Manager* masks = renderer ? renderer->SoftedgeMaskManager() : nullptr;
        return masks && masks->UpdateSoftedgeMaskIfUsed(FileName);
    };
    SetMultiheadServices(net);
}
}  // namespace

void InstallNETClientExtension() { RegisterNETClientExtension(); }

void InstallInstanceLinkServices() {
    TInstanceLinkServices link = InstanceLinkServices();
    link.ShutDownNETClient = &FreeNETClient;
    link.NETClientIsEnabled = [] { return Form_ZEL_NETClient && Form_ZEL_NETClient->Enabled(); };
    link.NETClientIsIdentified = [] { return Form_ZEL_NETClient && Form_ZEL_NETClient->Identified(); };
    link.LANClientIsEnabled = [] { return Form_ZEL_NETClient && Form_ZEL_NETClient->Enabled(); };
    // Mapped only while the client exists: the connection manager lives as
    // long as it does.
    link.AdjustFileNameToZELNETPath = [](const QString& FileName) {
        if (!Form_ZEL_NETClient) return FileName;
        const QString local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(FileName, true, false);
        return local.isEmpty() ? FileName : local;
    };
    // The live-stream state of a loop player goes to the server only from a
    // connected client that is not linked to a server on this computer.
    // Otherwise it goes to this instance's own clients when it serves any.
    link.SendCommandToServer = [](const QString& Command) {
        if (!Form_ZEL_NETClient || !Form_ZEL_NETClient->IsConnectedAndInSlaveMode() ||
            Form_ZEL_NETClient->IsConnectedToLocalServer())
            return SendLiveStreamBaseTimeToOwnClients(Command);
        Form_ZEL_NETClient->SendCommandString(Command);
        return true;
    };
    // Asked from the render thread: queued for the client's next pass.
    link.RequestSurfaceFontTextData = [](int Address) {
        if (Form_ZEL_NETClient) Form_ZEL_NETClient->Request_SurfaceFont_TextData(Address);
    };

    // The search paths look for the server's files in the download folder; a
    // file they miss is checked against the server without waiting for it.
    link.NETClientIsConnectedToLocalServer = [] {
        return Form_ZEL_NETClient && Form_ZEL_NETClient->IsConnectedToLocalServer();
    };
    link.NETClientDownloadFolder = [] { return Path_ClientProjects; };
    link.ReceiveFileFromServer = [](QString& FileName, int, bool, bool DefaultResult) {
        return Form_ZEL_NETClient ? Form_ZEL_NETClient->RequestMissingFile(FileName, DefaultResult) : DefaultResult;
    };
    // While the server's edit steps are replayed, a file found here is not
    // checked against the server again.
    link.IsReplayingServerSteps = [] {
        TMehrSpurProjekt* project = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
        TUndo_Manager* undo = project ? project->UndoManager() : nullptr;
        return undo && undo->NETEdit_Execute_Rekursion();
    };
    // An identified client whose output really runs full-screen keeps the
    // progress window away from the show.
    link.KeepHiddenForInstanceLink = [] {
        return Form_ZEL_NETClient && Form_ZEL_NETClient->Identified() &&
               CallOr(VisualOutputServices().FullScreen, false);
    };
    // The client's own: asked only when the user allowed it; the system
    // refuses it without the privilege.
    link.SetSystemLocalTime = [](const QDateTime& LocalTime, QString& Error) {
        return PlatformSetSystemLocalTime(LocalTime, Error);
    };
    // A project opened in client mode asks for the devices' on/off status.
    link.Request_DevicesONOFFStatus = [] {
        if (Form_ZEL_NETClient) Form_ZEL_NETClient->Request_DevicesONOFFStatus();
    };
    SetInstanceLinkServices(link);
}

void CreateNETClient() {
    if (g_netClient) return;
    g_netClient = std::make_unique<TFrame_ZELLANClient>();
    Form_ZEL_NETClient = g_netClient.get();

    AddMainPassEntry(TMainPassStep::InstanceLinkClient, [](const TMainPassArgs& Pass) {
        if (Form_ZEL_NETClient) Form_ZEL_NETClient->IdleAction(Pass.Time);
        if (TForm_ZEL_NETClient* window = NETClientWindow(); window && window->isVisible())
            window->IdleAction(Pass.Sender, Pass.Time);
    });
}

void FreeNETClient() {
    if (!g_netClient) return;
    FreeNETClientWindow();
    g_netClient->DeInitialize();
    Form_ZEL_NETClient = nullptr;
    g_netClient.reset();
}

void RegisterInstanceLinkClient() {
    InstallNETClientExtension();
    InstallInstanceLinkServices();
    // Set with the others before any thread reads them: each looks its
    // preset manager and renderer up when called.
    InstallClientMultiheadEntries();
    InstallLinkEntries();
}
