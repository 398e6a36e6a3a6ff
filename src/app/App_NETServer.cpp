#include "app/App_NETServer.h"
#include "app/App_MainPassRows.h"
#include "app/App_PassNeeds.h"

#include "app/App_Renderer.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/CachedWindowLookup.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "mainwindow/MainPass_Entries.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "network/Frame_ZELLANServer.h"
#include "network/forms/Form_ZEL_NETServer.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Unit.h"
#include "services/ControlTrackServices.h"
#include "services/InstanceLinkServices.h"
#include "services/InstanceLinkTypes.h"
#include "services/MultiheadServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_Manager.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <optional>

namespace {
std::unique_ptr<TFrame_ZELLANServer> g_netServer;

// The server runs on the main thread; a report from another thread is
// handed over to it.
void onNETServerThread(std::function<void()> Work) {
    QCoreApplication* App = QCoreApplication::instance();
    if (!App) return;
    if (QThread::currentThread() == App->thread()) {
        Work();
        return;
    }
    QMetaObject::invokeMethod(App, std::move(Work), Qt::QueuedConnection);
}
// Sender is the undo manager of the project the transport plays (main
// thread only: the server lives there).
bool netServerOpenProjectUndo(TUndo_Manager* Sender) {
    if (!Sender || !GlobalMediaManager || QThread::currentThread() != QCoreApplication::instance()->thread())
        return false;
    TMehrSpurProjekt* project = GlobalMediaManager->MehrSpurProjekt();
    return project && project->UndoManager() == Sender;
}
}  // namespace

TForm_ZEL_NETServer* NETServerWindow() {
    static TCachedWindowLookup<TForm_ZEL_NETServer> lookup(QStringLiteral("TForm_ZEL_NETServer"), &StartupManager_Form,
                                                           &StartupManager_FormsGeneration);
    return lookup();
}

// A live-stream player's base times go to the server's clients (the
// instance-link client's SendCommandToServer falls back to this when it
// follows no other server).
bool SendLiveStreamBaseTimeToOwnClients(const QString& Command) {
    static const QString Head = QStringLiteral("^SendLiveStreamBaseTime=");
    QCoreApplication* App = QCoreApplication::instance();
    if (!Frame_ZELLANServer1 || !App || QThread::currentThread() != App->thread() ||
        Frame_ZELLANServer1->ClientsIdentified() <= 0 || !Command.startsWith(Head) || !Command.endsWith(cZELNetEndTag))
        return false;
    QString Fields = Command.mid(Head.size(), Command.size() - Head.size() - cZELNetEndTag.size());
    TLiveStreamPlayerBaseTimes Times;
    if (!TZEL_LANConnectionManager::ParseLiveStreamBaseTime(Fields, Times)) return false;
    Frame_ZELLANServer1->Send_LiveStreamBaseTime(Times);
    return true;
}

void InstallNETServer() {
    TStartupServices steps = StartupServices();
    steps.TForm_ZEL_NETServer = []() -> QObject* {
        if (!g_netServer) {
            g_netServer = std::make_unique<TFrame_ZELLANServer>();
            Frame_ZELLANServer1 = g_netServer.get();
        }
        return new TForm_ZEL_NETServer(g_netServer.get());
    };
    SetStartupServices(steps);

    RegisterMainWindowExtension(QStringLiteral("Instance-link server"), [](TMainWindowExtension& Extension) {
        TMainWindowExtensionAction show;
        show.ObjectName = QStringLiteral("Action_Windows_ZELNETServer");
        show.Caption = QStringLiteral("ZEL-NET Server");
        show.Hint = QStringLiteral("Shows the ZEL-NET Server window");
        show.Menu = TMainWindowMenu::Windows;
        show.Triggered = [] {
            if (TForm_ZEL_NETServer* window = NETServerWindow()) {
                window->UpdateStatus();
                window->show();
                window->raise();
                window->activateWindow();
            }
        };
        show.Enabled = [] { return NETServerWindow() != nullptr; };
        Extension.Actions.push_back(show);
    });

    // The server listens and serves its clients whether its window shows or
    // not.
    const TMainPassStepId step = AddMainPassStep(cMainPassInstanceLinkServer, [](const TMainPassArgs& Pass) {
        if (Frame_ZELLANServer1) Frame_ZELLANServer1->IdleAction(Pass.Time);
        if (TForm_ZEL_NETServer* window = NETServerWindow(); window && window->isVisible())
            window->IdleAction(Pass.Sender, Pass.Time);
    });
    // Clients linked to the server follow it from every pass; one that
    // connects comes as something from outside (the full rate for a while).
    SetMainPassNeed(step, [](const TMainPassArgs&) {
        if (Frame_ZELLANServer1 && Frame_ZELLANServer1->Enabled() && Frame_ZELLANServer1->ClientsIdentified() > 0)
            return TMainPassNeed::FullRate;
        return WindowStepNeed(NETServerWindow());
    });
}

void FillNETServerEntries(TInstanceLinkServices& S) {
    // The transport's status, jumps and rate go to the clients.
    S.NETServerSend_NewPlaybackStatus = [](TMediaStatus Status) {
        onNETServerThread([Status] {
            if (Frame_ZELLANServer1) Frame_ZELLANServer1->Send_NewPlaybackStatus(Status);
        });
    };
    S.NETServerSend_PlayPosition = [](int64_t Position) {
        onNETServerThread([Position] {
            if (Frame_ZELLANServer1) Frame_ZELLANServer1->Send_PlayPosition(Position);
        });
    };
    S.NETServerSend_PlaybackRate = [](double Rate) {
        onNETServerThread([Rate] {
            if (Frame_ZELLANServer1) Frame_ZELLANServer1->Send_PlaybackRate(float(Rate));
        });
    };

    // NET editing: the open project's undo steps and undo state go to the
    // clients that follow the server's editing.
    S.NETServerStepWritten = [](TUndo_Manager* Sender, const QString& FileName, bool IsBeforeAction) {
        if (Frame_ZELLANServer1 && netServerOpenProjectUndo(Sender))
            Frame_ZELLANServer1->Undo_Merken(FileName, IsBeforeAction, false);
    };
    S.NETServerUndoStateChanged = [](TUndo_Manager* Sender) {
        if (Frame_ZELLANServer1 && netServerOpenProjectUndo(Sender))
            Frame_ZELLANServer1->Undo_Execute(Sender->EndungsIndex(), Sender->EditingsCount(), Sender->UndoCount(),
                                              Sender->RedoCount());
    };

    // The renderer's held freeze waits for the clients' screens (asked on
    // the main thread, where the server lives).
    // A text object's text read from its file and the capture inputs that
    // move objects reach the clients as they reach this instance's output.
    S.SendSurfaceFontTextDataToClients = [](int Address, const QString& Text) {
        onNETServerThread([Address, Text] {
            if (Frame_ZELLANServer1) Frame_ZELLANServer1->Send_SurfaceFont_TextData(Address, Text);
        });
    };
    S.SendInteractivityInputToClients = [](const QString& Message) {
        onNETServerThread([Message] {
            if (!Frame_ZELLANServer1) return;
            if (Message.startsWith(QStringLiteral("^IA_InputLiveCorrectionData=")))
                Frame_ZELLANServer1->Send_Interactivity_InputLiveCorrectionData(Message);
            else
                Frame_ZELLANServer1->Send_Interactivity_InputData(Message);
        });
    };
    S.SendCloseProjectToClients = [](const QString& ProjectFileName) {
        onNETServerThread([ProjectFileName] {
            if (Frame_ZELLANServer1) Frame_ZELLANServer1->Send_CloseProject(ProjectFileName);
        });
    };
    S.SendChangedFileToClients = [](const QString& FileName) {
        onNETServerThread([FileName] {
            if (Frame_ZELLANServer1) Frame_ZELLANServer1->ForceUpdateFileToClients(FileName);
        });
    };
    S.AnyClientScreenBusy = [] {
        QCoreApplication* App = QCoreApplication::instance();
        return Frame_ZELLANServer1 && App && QThread::currentThread() == App->thread() &&
               Frame_ZELLANServer1->AnyClientScreenBusy();
    };
    // The freeze screen's remote commands also freeze the clients.
    S.LinkedClientsBeginFreezeScreen = [](int TimeOutMS, int FadeDurationMS) {
        if (Frame_ZELLANServer1) Frame_ZELLANServer1->BeginFreezeScreen(TimeOutMS, FadeDurationMS);
    };
    S.LinkedClientsEndFreezeScreen = [](int FadeDurationMS) {
        if (Frame_ZELLANServer1) Frame_ZELLANServer1->EndFreezeScreen(FadeDurationMS);
    };
}

void FillNETServerEntries(TControlTrackServices& S) {
    // The operator's own command (typed into the server window) and the
    // capture input-timeout command run as the local user's.
    S.ExecuteLocalRemoteCommand = [](const QString& Command) {
        if (ZEL_RemoteCommands_Manager)
            ZEL_RemoteCommands_Manager->ExecuteCommand(Command, nullptr, true, false, TRemoteCommandSource::LocalUser);
    };
}

void FillNETServerEntries(TMultiheadServices& S) {
    // The local screen's "Simulate": its heads side by side in the output
    // window; the output's own setting comes back after.
    S.SetLocalScreenWindowedMultihead = [](bool Taken, bool Windowed) {
        static std::optional<bool> own;
        TQMX_D3D_Renderer* renderer = ProgramRenderer() ? ProgramRenderer() : GlobalRenderer.load();
        if (!renderer) return;
        if (Taken && Windowed) {
            if (!own) own = renderer->WindowedMultihead();
            renderer->SetWindowedMultihead(true);
        } else if (own) {
            renderer->SetWindowedMultihead(*own);
            own.reset();
        }
    };
    // The local screen's own heads (or all): the preset the output renders
    // keeps those heads only.
    S.SetLocalScreenHeads = [](const std::vector<int>& Heads) {
        TQMX_D3D_Renderer* renderer = ProgramRenderer() ? ProgramRenderer() : GlobalRenderer.load();
        auto* presets = renderer ? renderer->AdapterConfigurator() : nullptr;
        if (!presets || presets->HeadsToShow() == Heads) return;
        presets->SetHeadsToShow(Heads);
        renderer->UpdateCurrentMultiheadPreset();
    };
}

void FreeNETServer() {
    if (!g_netServer) return;
    if (TForm_ZEL_NETServer* window = NETServerWindow()) window->ServerFreed();
    g_netServer->DeInitialize();
    Frame_ZELLANServer1 = nullptr;
    g_netServer.reset();
}

void RegisterInstanceLinkServer() { InstallNETServer(); }
