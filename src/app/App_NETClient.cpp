#include "app/App_NETClient.h"

#include "app/App_MainWindow.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MirevoOutput.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "mainwindow/MainPass_Services.h"
#include "network/Frame_ZELLANClient.h"
#include "network/ZEL_LANConnectionManager.h"
#include "network/forms/Form_ZEL_NETClient.h"
#include "platform/PlatformSystemClock.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "project/SearchPath_Manager.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

#include <memory>

namespace {
std::unique_ptr<TFrame_ZELLANClient> g_netClient;
// The client's window, created hidden; the main window's menu shows it.
std::unique_ptr<TForm_ZEL_NETClient> g_netClientWindow;
}  // namespace

TForm_ZEL_NETClient* NETClientWindow() { return g_netClientWindow.get(); }

void CreateNETClient() {
    if (g_netClient) return;
    g_netClient = std::make_unique<TFrame_ZELLANClient>();
    Form_ZEL_NETClient = g_netClient.get();
    g_netClientWindow = std::make_unique<TForm_ZEL_NETClient>(g_netClient.get());
    // The main window's "Windows" menu shows the client window.
    if (MainWindow() && MainWindow()->MI_Main_Windows) {
        QAction* show = MainWindow()->MI_Main_Windows->addAction(QStringLiteral("ZEL-NET Client"));
        show->setObjectName(QStringLiteral("Action_Windows_ZELNETClient"));
        QObject::connect(show, &QAction::triggered, show, [] {
            if (TForm_ZEL_NETClient* window = NETClientWindow()) {
                window->show();
                window->raise();
                window->activateWindow();
            }
        });
    }

    TZELNetClientServices client = ZELNetClientServices();
    client.ActiveProjectFileName = [] {
        TMehrSpurProjekt* project = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
        return project ? project->ProjektDateiName() : QString();
    };
    client.ActiveProjectSaveStamp = [] {
        TMehrSpurProjekt* project = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
        return project ? project->ProjectLastSaveDateTime() : int64_t{0};
    };
    client.ActiveProject = [] { return GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr; };
    client.ProjectLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsProjectLoading(); };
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
    client.ProjectIsOpen = [](const QString& FileName) {
        TGlobalMehrspurProjektDateiManager* Open = GlobalMehrspurProjektDateiManager;
        for (int i = 0; Open && i < Open->GetDataFileCount(); ++i)
            if (TMehrSpurProjekt* Project = Open->GetProjekt(i);
                Project && Project->ProjektDateiName().compare(FileName, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    client.CloseAllProjects = [] {
        if (MainWindow()) MainWindow()->Close_AllSheets();
    };
    client.RequestApplicationClose = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    // Asked only when the user allowed it; the system refuses it without the
    // privilege.
    client.SetSystemLocalTime = [](const QDateTime& LocalTime, QString& Error) {
        return PlatformSetSystemLocalTime(LocalTime, Error);
    };
    client.ProcessLiveClockSlaveStatus = [](QString& Message) {
        return GlobalLiveClockStreamManager &&
               GlobalLiveClockStreamManager->ZELNET_SyncLiveClockSlaves_Process(Message);
    };
    client.OutputWindowMinimized = [] {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        return output && output->isMinimized();
    };
    client.RestoreOutputWindow = [] {
        if (MainWindow()) MainWindow()->activateWindow();
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) {
            output->showNormal();
            output->raise();
        }
    };
    SetZELNetClientServices(client);

    // The search paths look for the server's files in the download folder; a
    // file they miss is checked against the server without waiting for it.
    TSearchPathManagerServices search = SearchPathManagerServices();
    search.NETClientIsConnectedToLocalServer = [] {
        return Form_ZEL_NETClient && Form_ZEL_NETClient->IsConnectedToLocalServer();
    };
    search.NETClientDownloadFolder = [] { return Path_ClientProjects; };
    search.AdjustFileNameToZELNETPath = [](const QString& FileName) {
        const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(FileName, true, false);
        return Local.isEmpty() ? FileName : Local;
    };
    search.ReceiveFileFromServer = [](QString& FileName, int, bool, bool DefaultResult) {
        return Form_ZEL_NETClient ? Form_ZEL_NETClient->RequestMissingFile(FileName, DefaultResult) : DefaultResult;
    };
    SetSearchPathManagerServices(search);

    TGlobalMediaManagerServices media = GlobalMediaManagerServices();
    media.NETClientIsEnabled = [] { return Form_ZEL_NETClient && Form_ZEL_NETClient->Enabled(); };
    media.NETClientIsIdentified = [] { return Form_ZEL_NETClient && Form_ZEL_NETClient->Identified(); };
    SetGlobalMediaManagerServices(media);

    TMainPassServices pass = MainPassServices();
    auto previous = pass.NetworkAndToolsIdleAction;
    pass.NetworkAndToolsIdleAction = [previous](QObject* Sender, int64_t IdleTime) {
        if (previous) previous(Sender, IdleTime);
        if (Form_ZEL_NETClient) Form_ZEL_NETClient->IdleAction(IdleTime);
        if (g_netClientWindow && g_netClientWindow->isVisible()) g_netClientWindow->IdleAction(Sender, IdleTime);
    };
    SetMainPassServices(pass);
}

void FreeNETClient() {
    if (!g_netClient) return;
    g_netClientWindow.reset();
    g_netClient->DeInitialize();
    Form_ZEL_NETClient = nullptr;
    g_netClient.reset();
}
