#include "app/App_OpenFilesPoll.h"

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "platform/PlatformIpc.h"
#include "timeline/GlobalMedia_Manager.h"

namespace {
constexpr int kPassIntervalMs = 10;
}

TOpenFilesPoll::TOpenFilesPoll(QObject* Parent) : QObject(Parent) {
    FTimer.setInterval(kPassIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TOpenFilesPoll::Pass);
}

void TOpenFilesPoll::Start() { FTimer.start(); }

void TOpenFilesPoll::Stop() { FTimer.stop(); }

void TOpenFilesPoll::Pass() {
    if (GlobalMediaManager) GlobalMediaManager->IdleAction(this, GlobalGetTickCount());
    CheckRegistryForApplicationCommands();
}

bool TOpenFilesPoll::CheckRegistryForApplicationCommands() {
    if (ApplicationIsShuttingDown || !GlobalFinishedInitialization) return false;
    const auto event = ApplicationOpenFilesEvent();
    if (!event || !event->IsSet()) return false;
    CreateGlobalRegistryManager();
    QString entry;
    if (GlobalRegistryManager->GetNextCommandToExecute(entry)) {
        if (Execute_RemoteCommandString)
            Execute_RemoteCommandString(entry);
        else
            GlobalApplicationHintText(QStringLiteral("Execute remote command: ") + entry, true);
        return true;
    }
    event->ResetEvent();
    // An entry queued between the look and the reset would otherwise wait
    // for the next signal.
    if (GlobalRegistryManager->GetNextCommandToExecute(entry, true)) event->SetEvent();
    return false;
}

void TOpenFilesPoll::DiscardQueuedCommands() {
    if (!GlobalRegistryManager) return;
    QString entry;
    while (GlobalRegistryManager->GetNextCommandToExecute(entry)) {
    }
}
