#include "app/App_Transport.h"

#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "services/TransportServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"

#include <algorithm>
#include <atomic>

namespace {

// The entries the renderer's threads read take the manager's pointer once,
// lock-free: the main thread sets and clears it.
TGlobalMediaManager* mediaManager() { return std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).load(); }

}  // namespace

void InstallTransportServices() {
    TTransportServices transport = TransportServices();
    transport.IsSaving = [] { return GlobalMediaManager && GlobalMediaManager->IsSaving(); };
    transport.IsMacroLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsMacroLoading.load(); };
    transport.SetIsModifiedWhileLoading = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->IsModifiedWhileLoading = Value;
    };
    transport.ThemeTransparency = [](int& Dialogs, int& HintWindow) {
        if (!GlobalMediaManager) return false;
        Dialogs = GlobalMediaManager->GlobalSettings.Transparency_Dialogs;
        HintWindow = GlobalMediaManager->GlobalSettings.Transparency_HintWindow;
        return true;
    };
    transport.SetThemeTransparency = [](int Dialogs, int HintWindow) {
        if (!GlobalMediaManager) return;
        GlobalMediaManager->GlobalSettings.Transparency_Dialogs = uint8_t(std::clamp(Dialogs, 0, 255));
        GlobalMediaManager->GlobalSettings.Transparency_HintWindow = uint8_t(std::clamp(HintWindow, 0, 255));
    };
    transport.CurrentCommandListManager = []() -> TCustomCommandListmanager* {
        return GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr;
    };
    transport.LiveClockPosition = [] {
        TLiveClockStreamManager* streams =
            std::atomic_ref<TLiveClockStreamManager*>(GlobalLiveClockStreamManager).load();
        TLiveClockStream* stream = streams ? streams->LiveClockStream(0) : nullptr;
        return stream ? stream->Position() : int64_t{0};
    };
    transport.PlayPosition = [] { return GlobalMediaManager ? GlobalMediaManager->PlayPosition() : int64_t{0}; };
    transport.ProjectIsLoading = [] {
        TGlobalMediaManager* manager = mediaManager();
        return manager && manager->IsLoading();
    };
    transport.AudioEngineReInitializing = [] {
        return GlobalMediaManager && GlobalMediaManager->StopAndReInitializeAudioEngine_Activated();
    };
    transport.TransportExists = [] { return mediaManager() != nullptr; };
    transport.TransportStatus = [] {
        TGlobalMediaManager* manager = mediaManager();
        return manager ? manager->Status() : msStopped;
    };
    transport.SetTransportStatus = [](TMediaStatus Status) {
        if (TGlobalMediaManager* manager = mediaManager()) manager->SetStatus(Status);
    };
    transport.LastStatusChangedMS = [] {
        TGlobalMediaManager* manager = mediaManager();
        return manager ? manager->LastStatusChangedTime() : int64_t{0};
    };
    transport.HasCurrentProject = [] {
        TGlobalMediaManager* manager = mediaManager();
        return manager && manager->MehrSpurProjekt() != nullptr;
    };
    transport.UpdatePlayPosition = [] {
        TGlobalMediaManager* manager = mediaManager();
        return manager ? manager->UpdatePlayPosition(false) : int64_t{0};
    };
    transport.PlaybackRate = [] {
        TGlobalMediaManager* manager = mediaManager();
        return manager ? manager->PlaybackRate() : 1.0;
    };
    transport.PositionText = [](int64_t Position) {
        TGlobalMediaManager* manager = mediaManager();
        return manager ? manager->PositionToTimeStr(Position, false) : QString();
    };

    // What the media search paths ask of the current project.
    transport.FindUsedFileInCurrentProject = [](QString& AFileName) {
        TCommandListmanager* commands = GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr;
        return commands && commands->SearchFileNameInUsedFiles(AFileName);
    };
    // The list of open projects stops or pauses before it closes or opens one.
    transport.SetStatusStopped = [] {
        if (GlobalMediaManager) GlobalMediaManager->SetStatus(msStopped);
    };
    transport.SetStatusPaused = [] {
        if (GlobalMediaManager) GlobalMediaManager->SetStatus(msPaused);
    };
    // What macro files tell the transport and ask of the current project.
    transport.SetIsMacroLoading = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->IsMacroLoading = Value;
    };
    transport.AutoCreateAndEnableTracksForSelectedCommands = [] {
        if (TCommandListmanager* manager = GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr)
            manager->AutoCreateAndEnableTracks(true, false);
    };
    // The undo depth of the global settings.
    transport.GetMaxUndo = [] {
        return GlobalMediaManager ? GlobalMediaManager->GlobalSettings.MaxUndo : cDefaultMaxUndo;
    };
    transport.SetMaxUndo = [](int Value) {
        if (GlobalMediaManager) GlobalMediaManager->GlobalSettings.MaxUndo = Value;
    };
    transport.SetPresentationMode = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->SetPresentationMode(Value);
    };
    // The media layer.
    transport.ProjectIsLANClient = [] {
        TMehrSpurProjekt* project = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
        return project && project->ZEL_NET_Client_Mode();
    };
    transport.IsProjectLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsProjectLoading(); };
    // The data objects hold their owning command as a TCustomCommand.
    transport.ForceCheckOwningCommand = [](void* OwningCommand) {
        auto* command = static_cast<TCustomCommand*>(OwningCommand);
        auto* lists = dynamic_cast<TCommandListmanager*>(command ? command->ParentCommandListManager() : nullptr);
        auto* project = lists ? dynamic_cast<TMehrSpurProjekt*>(lists->MehrSpurProjekt()) : nullptr;
        if (!project || !command->StreamingMediaData_Force_CheckForUpdate()) return false;
        project->SetFileDirty(true);
        return true;
    };
    // The instance link's client.
    transport.ActiveProjectFileName = [] {
        TMehrSpurProjekt* project = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
        return project ? project->ProjektDateiName() : QString();
    };
    transport.ActiveProjectSaveStamp = [] {
        TMehrSpurProjekt* project = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
        return project ? project->ProjectLastSaveDateTime() : int64_t{0};
    };
    transport.ActiveProject = [] { return GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr; };
    transport.ProcessLiveClockSlaveStatus = [](QString& Message) {
        return GlobalLiveClockStreamManager &&
               GlobalLiveClockStreamManager->ZELNET_SyncLiveClockSlaves_Process(Message);
    };

    // The project model's time texts.
    transport.PositionToTimeStr = [](int64_t Position, bool Shorten) {
        return GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Position, Shorten)
                                  : QString::number(Position);
    };
    // What the project model asks of the media manager.
    transport.Reset_Actuals = [](bool OnlyCommandrelated) {
        if (GlobalMediaManager) GlobalMediaManager->Reset_Actuals(OnlyCommandrelated);
    };
    transport.IsPlaying = [] { return GlobalMediaManager && GlobalMediaManager->Status() == msPlaying; };

    // What the open project tells and asks the media manager.
    // The project's entries of the playback section: its callers pair them
    // (the pair spans the service boundary by design).
    transport.EnterCriticalSection_Playback = [](bool ExclusiveAccess, int TimeOutMS) {
        return TGlobalMediaManager::EnterCriticalSection_Playback(ExclusiveAccess, TimeOutMS);
    };
    transport.LeaveCriticalSection_Playback = [](bool ExclusiveAccess) {
        TGlobalMediaManager::LeaveCriticalSection_Playback(ExclusiveAccess);
    };
    transport.SetIsProjectSaving = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->IsProjectSaving = Value;
    };
    transport.SetIsProjectLoading = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->SetIsProjectLoading(Value);
    };
    transport.IsModifiedWhileLoading = [] {
        return GlobalMediaManager && GlobalMediaManager->IsModifiedWhileLoading.load();
    };
    transport.ClearIgnoreAspectRatioNextIdleAction = [] {
        if (GlobalMediaManager) GlobalMediaManager->IgnoreAspectRatioNextIdleAction = 0;
    };
    transport.SetUpdateDevices = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->SetUpdateDevices(Value);
    };
    transport.SetNoErrorMessageBoxes = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->NoErrorMessageBoxes = Value;
    };
    transport.IsCurrentProject = [](const TMehrSpurProjekt* Projekt) {
        return Projekt && GlobalMediaManager && GlobalMediaManager->MehrSpurProjekt() == Projekt;
    };
    transport.IsCurrentControl = [](const IProjektMehrSpurControl* Control) {
        // The current control is the one the current project is attached to.
        const TMehrSpurProjekt* Current = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
        return Control && Current && Current->AttachedControl() == Control;
    };
    transport.MaxVersions = [] { return GlobalMediaManager ? GlobalMediaManager->GlobalSettings.MaxVersions : 2; };
    SetTransportServices(transport);
}

void RegisterTransport() { InstallTransportServices(); }
