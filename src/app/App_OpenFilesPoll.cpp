#include "app/App_OpenFilesPoll.h"

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "platform/PlatformIpc.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QTimer>

namespace {
// The pass that runs; only touched on the main thread.
TOpenFilesPoll* g_current = nullptr;
// Gap between the start-up passes while the event loop is otherwise idle.
constexpr int kStartupPassIntervalMs = 10;
}  // namespace

TOpenFilesPoll::TOpenFilesPoll(QObject* Parent) : QObject(Parent) {
    connect(&FWatcher, &QFileSystemWatcher::fileChanged, this, &TOpenFilesPoll::HandOverSignalled);
}

TOpenFilesPoll::~TOpenFilesPoll() { Stop(); }

void TOpenFilesPoll::Start() {
    FRunning = true;
    g_current = this;
    if (const auto event = ApplicationOpenFilesEvent()) FWatcher.addPath(TNamedEvent::EventFilePath(event->Name()));
    QTimer::singleShot(0, this, &TOpenFilesPoll::Pass);
}

void TOpenFilesPoll::Stop() {
    FRunning = false;
    if (g_current == this) g_current = nullptr;
    if (!FWatcher.files().isEmpty()) FWatcher.removePaths(FWatcher.files());
}

void TOpenFilesPoll::RunQueuedPass() {
    if (g_current) g_current->Pass();
}

void TOpenFilesPoll::Pass() {
    if (!FRunning) return;
    if (GlobalMediaManager) GlobalMediaManager->IdleAction(this, GlobalGetTickCount());
    CheckRegistryForApplicationCommands();
    // Until start-up has finished nobody queues passes: keep going on our own.
    if (!GlobalFinishedInitialization && !ApplicationIsShuttingDown)
        QTimer::singleShot(kStartupPassIntervalMs, this, &TOpenFilesPoll::Pass);
}

void TOpenFilesPoll::HandOverSignalled() {
    if (!FRunning) return;
    // A watch on a file ends when the file is replaced; keep watching it.
    if (const auto event = ApplicationOpenFilesEvent()) {
        const QString path = TNamedEvent::EventFilePath(event->Name());
        if (!FWatcher.files().contains(path)) FWatcher.addPath(path);
    }
    // One entry per turn of the event loop, until the queue is empty.
    if (CheckRegistryForApplicationCommands()) QTimer::singleShot(0, this, &TOpenFilesPoll::HandOverSignalled);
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
