#include "app/App_Transport.h"

#include "project/CommandList_Manager.h"
#include "services/TransportServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"

#include <algorithm>
#include <atomic>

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
    transport.ProjectIsLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsLoading(); };
    transport.AudioEngineReInitializing = [] {
        return GlobalMediaManager && GlobalMediaManager->StopAndReInitializeAudioEngine_Activated();
    };
    SetTransportServices(transport);
}

void RegisterTransport() { InstallTransportServices(); }
