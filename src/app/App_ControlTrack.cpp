#include "app/App_ControlTrack.h"
#include "app/App_ControlTrackEditors.h"

#include "app/App_OpenFilesPoll.h"
#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "control/RemoteCommands_Services.h"
#include "control/forms/Control_Extension.h"
#include "control/forms/Form_Comments.h"
#include "foundation/CachedWindowLookup.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/MainPass.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"

void InstallControlTrackServices() {
    TControlTrackServices control = ControlTrackServices();
    control.IgnoreActionNextRun = [] { return GlobalControlManager() && GlobalControlManager()->IgnoreActionNextRun; };
    SetControlTrackServices(control);
}

void InstallControlTrack() {
    RegisterControlCommandClasses();
    RegisterControlTrackExtension();

    TGlobalMediaEngineServices engines = GlobalMediaEngineServices();
    engines.ControlManager = &CreateControlManager;
    SetGlobalMediaEngineServices(engines);

    TMainWindowServices control = MainWindowServices();
    control.GlobalPausePlaying = [] {
        if (TMainProcessingPass* pass = TOpenFilesPoll::CurrentMainPass()) {
            pass->Global_PausePlaying();
        } else if (GlobalMediaManager) {
            GlobalMediaManager->NextStartPlaybackTime_Reset();
            GlobalMediaManager->SetStatus(msPaused);
        }
    };
    control.SetStartPlaying = [](bool On) {
        if (TMainProcessingPass* pass = TOpenFilesPoll::CurrentMainPass()) pass->StartPlaying.store(On);
    };
    SetMainWindowServices(control);

    TMainPassServices pass = MainPassServices();
    pass.ExecControlEventAtPos = [](int64_t Old, int64_t New) {
        TControlManager* C = GlobalControlManager();
        return C && C->ExecControlEventAtPos(Old, New);
    };
    SetMainPassServices(pass);

    TRemoteCommandServices remote = RemoteCommandServices();
    FillControlTrackRemoteCommandEntries(remote);
    SetRemoteCommandServices(remote);

    // The control-track commander: made with the other tool windows, its
    // idle pass in the main pass, its list rebuilt after a project switch.
    TStartupServices steps = StartupServices();
    steps.TFormComments = []() -> QObject* { return new TFormComments; };
    SetStartupServices(steps);
    AddMainPassEntry(TMainPassStep::Commander, [](const TMainPassArgs& Pass) {
        if (TFormComments* window = ControlTrackCommander()) window->IdleAction(Pass.Sender, Pass.Time);
    });
    TMainWindowTabsServices tabs = MainWindowTabsServices();
    tabs.CommanderRefresh = [] {
        if (TFormComments* window = ControlTrackCommander()) window->ForceUpdateCommandList();
    };
    SetMainWindowTabsServices(tabs);
}

TFormComments* ControlTrackCommander() {
    static TCachedWindowLookup<TFormComments> lookup(QStringLiteral("TFormComments"), &StartupManager_Form,
                                                     &StartupManager_FormsGeneration);
    return lookup();
}

void RegisterControlTrack() {
    InstallControlTrackServices();
    RegisterControlTrackCommandEditors();
}
