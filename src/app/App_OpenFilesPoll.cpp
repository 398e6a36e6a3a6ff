#include "app/App_OpenFilesPoll.h"

#include "foundation/ConsoleOutput.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/MainWindow_Log.h"
#include "platform/PlatformIpc.h"
#include "services/MainWindowServices.h"

#include <QTimer>

namespace {
// The pass that runs; only touched on the main thread.
TOpenFilesPoll* g_current = nullptr;
// Gap between the start-up passes while the event loop is otherwise idle.
constexpr int kStartupPassIntervalMs = 10;
// Gap between the extra passes after a hand-over, and how many at most.
constexpr int kHandOverPassIntervalMs = 5;
constexpr int kHandOverPassesMax = 200;

}  // namespace

void InstallLogRoutine() { SetGlobalLogCallback(&ApplicationHintText); }

TOpenFilesPoll::TOpenFilesPoll(TMainProcessingPass& Pass, QObject* Parent) : QObject(Parent), FPass(Pass) {
    connect(&FWatcher, &QFileSystemWatcher::fileChanged, this, &TOpenFilesPoll::HandOverSignalled);
}

TOpenFilesPoll::~TOpenFilesPoll() { Stop(); }

void TOpenFilesPoll::Start() {
    FRunning = true;
    g_current = this;
    // Without a watch the pass reads the event file on every check.
    const auto event = ApplicationOpenFilesEvent();
    FPass.SetHandOverWatched(event && FWatcher.addPath(TNamedEvent::EventFilePath(event->Name())));
    QTimer::singleShot(0, this, &TOpenFilesPoll::Pass);
}

void TOpenFilesPoll::Stop() {
    FRunning = false;
    if (g_current == this) g_current = nullptr;
    if (!FWatcher.files().isEmpty()) FWatcher.removePaths(FWatcher.files());
    FPass.SetHandOverWatched(false);
}

void TOpenFilesPoll::RunQueuedPass() {
    if (g_current && g_current->FRunning) g_current->FPass.DoIdleActionSynchronized(true);
}

TMainProcessingPass* TOpenFilesPoll::CurrentMainPass() { return g_current ? &g_current->FPass : nullptr; }

void TOpenFilesPoll::Pass() {
    if (!FRunning || GlobalFinishedInitialization.load()) return;
    bool done = false;
    FPass.ApplicationEventsIdle(this, done);
    // Until start-up has finished nobody queues passes: keep going on our own.
    if (!GlobalFinishedInitialization.load() && !ApplicationIsShuttingDown.load())
        QTimer::singleShot(kStartupPassIntervalMs, this, &TOpenFilesPoll::Pass);
}

void TOpenFilesPoll::HandOverSignalled() {
    if (!FRunning) return;
    // A watch on a file ends when the file is replaced; keep watching it.
    if (const auto event = ApplicationOpenFilesEvent()) {
        const QString path = TNamedEvent::EventFilePath(event->Name());
        if (!FWatcher.files().contains(path) && !FWatcher.addPath(path)) FPass.SetHandOverWatched(false);
    }
    FPass.HandOverSignalled();
    FHandOverPasses = 0;
    PassWhileHandOverPending();
}

void TOpenFilesPoll::PassWhileHandOverPending() {
    if (!FRunning || !GlobalFinishedInitialization.load()) return;
    FPass.DoIdleActionSynchronized(true);
    // The pass takes one entry at a time: come back while entries are left.
    if (FPass.CheckRegistryForApplicationCommands(true) && ++FHandOverPasses < kHandOverPassesMax)
        QTimer::singleShot(kHandOverPassIntervalMs, this, &TOpenFilesPoll::PassWhileHandOverPending);
}

void TOpenFilesPoll::DiscardQueuedCommands() {
    if (!GlobalRegistryManager) return;
    QString entry;
    while (GlobalRegistryManager->GetNextCommandToExecute(entry)) {
    }
}

#include "moc_App_OpenFilesPoll.cpp"
#include "services/MainWindowServices.h"

void RegisterCommandLineHandOver() { InstallLogRoutine(); }
