#include "app/App_ControlTrack.h"
#include "app/App_ControlTrackEditors.h"
#include "app/App_MainPassRows.h"
#include "app/App_PassNeeds.h"

#include "app/App_MainWindowStatus.h"
#include "app/App_NETServer.h"
#include "app/App_OpenFilesPoll.h"
#include "app/App_RemoteCommands.h"
#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/Control_Extension.h"
#include "control/forms/Form_Comments.h"
#include "foundation/CachedWindowLookup.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/MainPass.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"

namespace {

// The control-state command in force at the play position in every channel
// of the control track, read under the shared command access; none while a
// project loads or while the list waits for its sorting.
std::vector<TZELWebControlState> ControlStatesAtPlayPosition() {
    std::vector<TZELWebControlState> states;
    TGlobalMediaManager* media = GlobalMediaManager;
    if (!media || media->IsProjectLoading() || !media->MehrSpurProjekt()) return states;
    TCommandListmanager* lists = media->CommandListManager();
    if (!lists) return states;
    const TCommandAccess access(lists, false);
    if (!access.Granted()) return states;
    TCommandList* list = lists->GetCommandList(TZELWebControlStateCommand::Class(), 0, false);
    if (!list || list->CommandCount() == 0) return states;
    const int64_t position = media->PlayPosition();
    for (int channel = 0; channel < list->CommandsByChannelChannelCount(); ++channel) {
        const int index = list->IndexOfLastCommandInPosition(position, channel);
        TCustomCommand* found = index >= 0 ? list->GetCommandsByChannel(channel, index) : nullptr;
        if (!found || !found->ClassType().InheritsFrom(TZELWebControlStateCommand::Class())) continue;
        const auto* command = static_cast<TZELWebControlStateCommand*>(found);
        if (command->IsEmptyState()) continue;
        TZELWebControlState state;
        state.ChannelNr = command->ChannelNr();
        state.HasColor = command->ControlStateColor() != ControlColorNone;
        state.ControlStateID = command->ControlStateID();
        state.ControlStateColorHEXStr = command->ControlStateColorHEXStr();
        state.ControlStateCommand = command->ControlStateCommand();
        state.Comment = command->GetComment();
        states.push_back(state);
    }
    return states;
}

}  // namespace

void InstallControlTrackServices() {
    TControlTrackServices control = ControlTrackServices();
    control.IgnoreActionNextRun = [] { return GlobalControlManager() && GlobalControlManager()->IgnoreActionNextRun; };
    // The main window's transport actions: the control track and the typed
    // ID of the remote-command manager.
    // The interpreter's searches, which the main window's transport shares
    // (its jumps search channel 0).
    FillControlTrackRemoteCommandEntries(control);
    control.SetIgnoreActionNextRun = [](bool Value) {
        if (TControlManager* manager = GlobalControlManager()) manager->IgnoreActionNextRun = Value;
    };
    control.ParameterString = [] {
        return ZEL_RemoteCommands_Manager ? ZEL_RemoteCommands_Manager->GetParameterString() : QString();
    };
    control.SetParameterString = [](const QString& Value) {
        if (ZEL_RemoteCommands_Manager) ZEL_RemoteCommands_Manager->SetParameterString(Value);
    };
    control.ReleaseRemoteCommandsManager = &FreeRemoteCommandsManager;
    control.CommanderRefresh = [] {
        if (TFormComments* window = ControlTrackCommander()) window->ForceUpdateCommandList();
    };
    // The web server's pages.
    control.ControlCommandsList = [] {
        TControlManager* manager = GlobalControlManager();
        return manager ? manager->GetControlCommandsStringList() : QString();
    };
    control.ControlManagerLastChangedTag = [] {
        TControlManager* manager = GlobalControlManager();
        return manager ? double(manager->GetLastChangedTag()) : 0.0;
    };
    control.ControlStatesAtPlayPosition = &ControlStatesAtPlayPosition;

    // The instance link: the control manager's switch.
    control.ControlManagerEnabled = [] { return GlobalControlManager() && GlobalControlManager()->Enabled(); };
    control.SetControlManagerEnabled = [](bool Value) {
        if (TControlManager* manager = GlobalControlManager()) manager->SetEnabled(Value);
    };
    // The key dispatcher's Escape and Delete clear a typed parameter.
    control.RemoteParameterPending = [] {
        return ZEL_RemoteCommands_Manager && !ZEL_RemoteCommands_Manager->GetParameterString().isEmpty();
    };
    control.ClearRemoteParameter = [] {
        if (ZEL_RemoteCommands_Manager) ZEL_RemoteCommands_Manager->SetParameterString(QString());
    };
    // The interpreter's entries the other units answer: the log window's
    // switches, the link server's local user command.
    FillMainWindowStatusEntries(control);
    FillNETServerEntries(control);
    SetControlTrackServices(control);
}

void InstallControlTrack() {
    RegisterControlCommandClasses();
    RegisterControlTrackExtension();

    TGlobalMediaEngineServices engines = GlobalMediaEngineServices();
    engines.ControlManager = &CreateControlManager;
    SetGlobalMediaEngineServices(engines);

    TMainPassServices pass = MainPassServices();
    pass.ExecControlEventAtPos = [](int64_t Old, int64_t New) {
        TControlManager* C = GlobalControlManager();
        return C && C->ExecControlEventAtPos(Old, New);
    };
    pass.ControlCommandsAround = [](int64_t Position) {
        TControlManager* C = GlobalControlManager();
        return C ? C->ControlCommandsAround(Position) : TControlManager::cNoControlCommandsAround;
    };
    SetMainPassServices(pass);

    // The control-track commander: made with the other tool windows, its
    // idle pass in the main pass, its list rebuilt after a project switch.
    TStartupServices steps = StartupServices();
    steps.TFormComments = []() -> QObject* { return new TFormComments; };
    SetStartupServices(steps);
    const TMainPassStepId commander = AddMainPassStep(cMainPassCommander, [](const TMainPassArgs& Pass) {
        if (TFormComments* window = ControlTrackCommander()) window->IdleAction(Pass.Sender, Pass.Time);
    });
    SetWindowStepNeed(commander, []() -> QWidget* { return ControlTrackCommander(); });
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
