// The transport's own entries, apart from the other units' fills so that the
// in-process tests take them without those units.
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

void FillTransportEntries(TTransportServices& S) {
    S.IsSaving = [] { return GlobalMediaManager && GlobalMediaManager->IsSaving(); };
    S.IsMacroLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsMacroLoading.load(); };
    S.SetIsModifiedWhileLoading = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->IsModifiedWhileLoading = Value;
    };
    S.ThemeTransparency = [](int& Dialogs, int& HintWindow) {
        if (!GlobalMediaManager) return false;
        Dialogs = GlobalMediaManager->GlobalSettings.Transparency_Dialogs;
        HintWindow = GlobalMediaManager->GlobalSettings.Transparency_HintWindow;
        return true;
    };
    S.SetThemeTransparency = [](int Dialogs, int HintWindow) {
        if (!GlobalMediaManager) return;
        GlobalMediaManager->GlobalSettings.Transparency_Dialogs = uint8_t(std::clamp(Dialogs, 0, 255));
        GlobalMediaManager->GlobalSettings.Transparency_HintWindow = uint8_t(std::clamp(HintWindow, 0, 255));
    };
    S.CurrentCommandListManager = []() -> TCustomCommandListmanager* {
        return GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr;
    };
    S.LiveClockPosition = [] {
        TLiveClockStreamManager* streams =
            std::atomic_ref<TLiveClockStreamManager*>(GlobalLiveClockStreamManager).load();
        TLiveClockStream* stream = streams ? streams->LiveClockStream(0) : nullptr;
        return stream ? stream->Position() : int64_t{0};
    };
    // The video players wait on it for their frames' times: it runs on while
    // the clock thread rests.
    S.PlayPosition = [] { return GlobalMediaManager ? GlobalMediaManager->PlayPositionNow() : int64_t{0}; };
    S.ProjectIsLoading = [] {
        TGlobalMediaManager* manager = mediaManager();
        return manager && manager->IsLoading();
    };
    S.AudioEngineReInitializing = [] {
        return GlobalMediaManager && GlobalMediaManager->StopAndReInitializeAudioEngine_Activated();
    };
    S.TransportExists = [] { return mediaManager() != nullptr; };
    S.TransportStatus = [] {
        TGlobalMediaManager* manager = mediaManager();
        return manager ? manager->Status() : msStopped;
    };
    S.SetTransportStatus = [](TMediaStatus Status) {
        if (TGlobalMediaManager* manager = mediaManager()) manager->SetStatus(Status);
    };
    S.LastStatusChangedMS = [] {
        TGlobalMediaManager* manager = mediaManager();
        return manager ? manager->LastStatusChangedTime() : int64_t{0};
    };
    S.HasCurrentProject = [] {
        TGlobalMediaManager* manager = mediaManager();
        return manager && manager->MehrSpurProjekt() != nullptr;
    };
    S.UpdatePlayPosition = [] {
        TGlobalMediaManager* manager = mediaManager();
        return manager ? manager->UpdatePlayPosition(false) : int64_t{0};
    };
    S.PlaybackRate = [] {
        TGlobalMediaManager* manager = mediaManager();
        return manager ? manager->PlaybackRate() : 1.0;
    };
    S.PositionText = [](int64_t Position) {
        TGlobalMediaManager* manager = mediaManager();
        return manager ? manager->PositionToTimeStr(Position, false) : QString();
    };

    // What the media search paths ask of the current project.
    S.FindUsedFileInCurrentProject = [](QString& AFileName) {
        TCommandListmanager* commands = GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr;
        return commands && commands->SearchFileNameInUsedFiles(AFileName);
    };
    // The list of open projects stops or pauses before it closes or opens one.
    S.SetStatusStopped = [] {
        if (GlobalMediaManager) GlobalMediaManager->SetStatus(msStopped);
    };
    S.SetStatusPaused = [] {
        if (GlobalMediaManager) GlobalMediaManager->SetStatus(msPaused);
    };
    // What macro files tell the transport and ask of the current project.
    S.SetIsMacroLoading = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->IsMacroLoading = Value;
    };
    S.AutoCreateAndEnableTracksForSelectedCommands = [] {
        if (TCommandListmanager* manager = GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr)
            manager->AutoCreateAndEnableTracks(true, false);
    };
    // The undo depth of the global settings.
    S.GetMaxUndo = [] { return GlobalMediaManager ? GlobalMediaManager->GlobalSettings.MaxUndo : cDefaultMaxUndo; };
    S.SetMaxUndo = [](int Value) {
        if (GlobalMediaManager) GlobalMediaManager->GlobalSettings.MaxUndo = Value;
    };
    S.SetPresentationMode = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->SetPresentationMode(Value);
    };
    // The media layer.
    // Asked by the wave mixer's thread while the main thread may switch tabs.
    S.ProjectIsLANClient = [] { return GlobalMediaManager && GlobalMediaManager->ProjectIsLANClient(); };
    S.IsProjectLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsProjectLoading(); };
    // The data objects hold their owning command as a TCustomCommand.
    S.ForceCheckOwningCommand = [](void* OwningCommand) {
        auto* command = static_cast<TCustomCommand*>(OwningCommand);
        auto* lists = dynamic_cast<TCommandListmanager*>(command ? command->ParentCommandListManager() : nullptr);
        auto* project = lists ? dynamic_cast<TMehrSpurProjekt*>(lists->MehrSpurProjekt()) : nullptr;
        if (!project || !command->StreamingMediaData_Force_CheckForUpdate()) return false;
        project->SetFileDirty(true);
        return true;
    };
    // The instance link's client.
    S.ActiveProjectFileName = [] {
        TMehrSpurProjekt* project = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
        return project ? project->ProjektDateiName() : QString();
    };
    S.ActiveProjectSaveStamp = [] {
        TMehrSpurProjekt* project = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
        return project ? project->ProjectLastSaveDateTime() : int64_t{0};
    };
    S.ActiveProject = [] { return GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr; };
    S.ProcessLiveClockSlaveStatus = [](QString& Message) {
        return GlobalLiveClockStreamManager &&
               GlobalLiveClockStreamManager->ZELNET_SyncLiveClockSlaves_Process(Message);
    };

    // The project model's time texts.
    S.PositionToTimeStr = [](int64_t Position, bool Shorten) {
        return GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Position, Shorten)
                                  : QString::number(Position);
    };
    // What the project model asks of the media manager.
    S.Reset_Actuals = [](bool OnlyCommandrelated) {
        if (GlobalMediaManager) GlobalMediaManager->Reset_Actuals(OnlyCommandrelated);
    };
    S.IsPlaying = [] { return GlobalMediaManager && GlobalMediaManager->Status() == msPlaying; };

    // What the open project tells and asks the media manager.
    // The project's entries of the playback section: its callers pair them
    // (the pair spans the service boundary by design).
    S.EnterCriticalSection_Playback = [](bool ExclusiveAccess, int TimeOutMS) {
        return TGlobalMediaManager::EnterCriticalSection_Playback(ExclusiveAccess, TimeOutMS);
    };
    S.LeaveCriticalSection_Playback = [](bool ExclusiveAccess) {
        TGlobalMediaManager::LeaveCriticalSection_Playback(ExclusiveAccess);
    };
    S.SetIsProjectSaving = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->IsProjectSaving = Value;
    };
    S.SetIsProjectLoading = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->SetIsProjectLoading(Value);
    };
    S.IsModifiedWhileLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsModifiedWhileLoading.load(); };
    S.ClearIgnoreAspectRatioNextIdleAction = [] {
        if (GlobalMediaManager) GlobalMediaManager->IgnoreAspectRatioNextIdleAction = 0;
    };
    S.SetUpdateDevices = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->SetUpdateDevices(Value);
    };
    S.SetNoErrorMessageBoxes = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->NoErrorMessageBoxes = Value;
    };
    S.IsCurrentProject = [](const TMehrSpurProjekt* Projekt) {
        return Projekt && GlobalMediaManager && GlobalMediaManager->MehrSpurProjekt() == Projekt;
    };
    S.IsCurrentControl = [](const IProjektMehrSpurControl* Control) {
        // The current control is the one the current project is attached to.
        const TMehrSpurProjekt* Current = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
        return Control && Current && Current->AttachedControl() == Control;
    };
    S.MaxVersions = [] { return GlobalMediaManager ? GlobalMediaManager->GlobalSettings.MaxVersions : 2; };
}
