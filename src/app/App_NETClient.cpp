#include "app/App_NETClient.h"

#include "app/App_MainWindow.h"
#include "mainwindow/Form_MehrspurEditor.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "mainwindow/MainPass_Services.h"
#include "network/Frame_ZELLANClient.h"
#include "project/MehrSpurProjekt.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace {
std::unique_ptr<TFrame_ZELLANClient> g_netClient;
}

void CreateNETClient() {
    if (g_netClient) return;
    g_netClient = std::make_unique<TFrame_ZELLANClient>();
    Form_ZEL_NETClient = g_netClient.get();

    TZELNetClientServices client = ZELNetClientServices();
    client.ActiveProjectFileName = [] {
        TMehrSpurProjekt* project = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
        return project ? project->ProjektDateiName() : QString();
    };
    // Runs only when the user allowed it in the client settings, so it is
    // the user's own request, not the server's.
    client.ExecuteRemoteCommand = [](const QString& Command) {
        if (ZEL_RemoteCommands_Manager)
            ZEL_RemoteCommands_Manager->ExecuteCommand(Command, nullptr, true, false, TRemoteCommandSource::LocalUser);
    };
    client.OpenProjectFile = [](const QString& FileName) {
        return MainWindow() && MainWindow()->OpenProjectFile(FileName);
    };
    client.CloseProject = [](const QString& FileName) {
        return MainWindow() && MainWindow()->CloseProjectFile(FileName);
    };
    client.RequestApplicationClose = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    client.ProcessLiveClockSlaveStatus = [](QString& Message) {
        return GlobalLiveClockStreamManager &&
               GlobalLiveClockStreamManager->ZELNET_SyncLiveClockSlaves_Process(Message);
    };
    SetZELNetClientServices(client);

    TGlobalMediaManagerServices media = GlobalMediaManagerServices();
    media.NETClientIsEnabled = [] { return Form_ZEL_NETClient && Form_ZEL_NETClient->Enabled(); };
    media.NETClientIsIdentified = [] { return Form_ZEL_NETClient && Form_ZEL_NETClient->Identified(); };
    SetGlobalMediaManagerServices(media);

    TMainPassServices pass = MainPassServices();
    auto previous = pass.NetworkAndToolsIdleAction;
    pass.NetworkAndToolsIdleAction = [previous](QObject* Sender, int64_t IdleTime) {
        if (previous) previous(Sender, IdleTime);
        if (Form_ZEL_NETClient) Form_ZEL_NETClient->IdleAction(IdleTime);
    };
    SetMainPassServices(pass);
}

void FreeNETClient() {
    if (!g_netClient) return;
    g_netClient->DeInitialize();
    Form_ZEL_NETClient = nullptr;
    g_netClient.reset();
}
