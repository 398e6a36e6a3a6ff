#include "app/App_NETClient.h"
#include "app/App_MainPassRows.h"
#include "app/App_NETServer.h"
#include "app/App_NetworkServices.h"
#include "app/App_PassNeeds.h"

#include "services/VisualOutputServices.h"

#include "foundation/forms/Progress_Dlg.h"

#include "app/App_MainWindow.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MirevoOutput.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "mainwindow/MainPass_Entries.h"
#include "network/Frame_ZELLANClient.h"
#include "network/ZEL_LANConnectionManager.h"
#include "network/forms/Form_ZEL_NETClient.h"
#include "network/forms/NETClient_Extension.h"
#include "platform/PlatformSystemClock.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "project/SearchPath_Manager.h"
#include "project/Undo_Manager.h"
#include "services/InstanceLinkServices.h"
#include "services/InstanceLinkTypes.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace {
std::unique_ptr<TFrame_ZELLANClient> g_netClient;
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
    // The server's entries: the transport's reports, NET editing, the
    // clients' screens, freeze and messages.
    FillNETServerEntries(link);
    SetInstanceLinkServices(link);
}

void CreateNETClient() {
    if (g_netClient) return;
    g_netClient = std::make_unique<TFrame_ZELLANClient>();
    Form_ZEL_NETClient = g_netClient.get();

    const TMainPassStepId step = AddMainPassStep(cMainPassInstanceLinkClient, [](const TMainPassArgs& Pass) {
        if (Form_ZEL_NETClient) Form_ZEL_NETClient->IdleAction(Pass.Time);
        if (TForm_ZEL_NETClient* window = NETClientWindow(); window && window->isVisible())
            window->IdleAction(Pass.Sender, Pass.Time);
    });
    // An enabled client connects to its server and follows it.
    SetMainPassNeed(step, [](const TMainPassArgs&) {
        if (Form_ZEL_NETClient && Form_ZEL_NETClient->Enabled()) return TMainPassNeed::FullRate;
        return WindowStepNeed(NETClientWindow());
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
    InstallLinkEntries();
}
