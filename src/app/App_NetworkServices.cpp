#include "app/App_NetworkServices.h"
#include "app/App_WebServer.h"

#include "app/App_MainWindow.h"
#include "app/App_Media.h"
#include "app/App_OpenFilesPoll.h"
#include "audio/WaveMixer.h"
#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "foundation/ShellItems.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/MainPass.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "network/Frame_ZELLANClient.h"
#include "network/ZELNetServices.h"
#include "platform/PlatformDnsSd.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/SearchPath_Manager.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"
#include "webserver/WebServer_Services.h"

#include <QAction>

#include <memory>

namespace {

TMainWindowTransport* NetworkMainWindowTransport() {
    TFormMehrspurEditor* window = MainWindow();
    return window ? window->Transport() : nullptr;
}

TWaveMixer* NetworkWaveMixer() { return TWaveMixer::GlobalWaveMixer.load(); }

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

// The web page's live channels.
void InstallWebServerEntries() {
    TWebServerServices web = WebServerServices();
    web.IdleFreqText = [] {
        TMainProcessingPass* pass = TOpenFilesPoll::CurrentMainPass();
        return pass ? pass->Str_IdleFrequency() : QString();
    };
    // The application-volume slider as a percentage of its range, truncated.
    web.AppVolumePercent = []() -> std::optional<int> {
        TMainWindowTransport* transport = NetworkMainWindowTransport();
        if (!transport) return std::nullopt;
        return int(int64_t(transport->ApplicationVolumeSliderValue()) * 100 /
                   TMainWindowTransport::ApplicationVolumeMax);
    };
    web.AppMuted = []() -> std::optional<bool> {
        TMainWindowTransport* transport = NetworkMainWindowTransport();
        if (!transport || !transport->Action_ApplicationVolumeMuteTOGGLE) return std::nullopt;
        return transport->Action_ApplicationVolumeMuteTOGGLE->isChecked();
    };
    web.ControlCommandsList = [] {
        TControlManager* control = GlobalControlManager();
        return control ? control->GetControlCommandsStringList() : QString();
    };
    web.ControlManagerLastChangedTag = [] {
        TControlManager* control = GlobalControlManager();
        return control ? double(control->GetLastChangedTag()) : 0.0;
    };
    web.ControlStatesAtPlayPosition = &ControlStatesAtPlayPosition;
    SetWebServerServices(web);
}

// The link's entries of the transport's streams, the control track, the wave
// mixer and the media search.
void InstallLinkEntries() {
    TZELNetServices net = ZELNetServices();
    FillLiveClockStreamEntries(net, [] { return GlobalLiveClockStreamManager; });
    net.ControlManagerEnabled = [] { return GlobalControlManager() && GlobalControlManager()->Enabled(); };
    net.SetControlManagerEnabled = [](bool Value) {
        if (TControlManager* control = GlobalControlManager()) control->SetEnabled(Value);
    };
    net.WaveAddressMuted = [](int Address) {
        TWaveMixer* mixer = NetworkWaveMixer();
        return mixer ? mixer->MutedForAddress(Address) : true;
    };
    net.SetWaveAddressMuted = [](int Address, bool Value) {
        if (TWaveMixer* mixer = NetworkWaveMixer()) mixer->SetMutedForAddress(Address, Value);
    };
    // The network neighbourhood: the host database and the computers that
    // announce themselves on the LAN.
    auto lanComputers = std::make_shared<TLanComputerBrowser>(NewPlatformDnsSd());
    net.BrowseNetworkNeighbourhood = [lanComputers] { return lanComputers->Browse(); };
    SetZELNetServices(net);

    // The link client applies the server's head configuration again once
    // the local one changed.
    TZELNetClientServices client = ZELNetClientServices();
    client.MultiheadConfiguratorChangeTag = [] {
        auto* presets = MultiheadPresetManager();
        return presets ? presets->LastChangeTAG() : 0;
    };
    SetZELNetClientServices(client);
}

void RegisterWebServer() {
    InstallWebServerExtension();
    InstallHTTPServerServices();
    InstallWebServerEntries();
}
