#include "app/App_TerminationSignals.h"

#include "foundation/ConsoleOutput.h"
#include "foundation/Global_StartupManager.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <utility>

namespace {
// [0] is written by the signal handler, [1] is read by the event loop.
int g_signalPipe[2] = {-1, -1};
bool g_requested = false;
std::function<bool()> g_closeHandler;

void onTerminationSignal(int) {
    ApplicationTerminationRequested.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}

std::atomic<bool> g_exitGuarded{false};

// exit() first frees the thread_local objects of the thread that called it,
// before any static: this one's end sees an exit of the main thread before
// anything else is freed.
struct TExitWatch {
    ~TExitWatch() {
        if (!g_exitGuarded.exchange(false)) return;
        ConsoleWriteLine(
            QByteArrayLiteral("Program ended by exit() while running (X server gone?): "
                              "ending at once, without the ordered close"));
        ConsoleFlush(1000);
        std::_Exit(1);
    }
};
thread_local TExitWatch t_exitWatch;
}  // namespace

TTerminationSignals::TTerminationSignals(QObject* Parent) : QObject(Parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    FNotifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &byte, 1);
        const bool first = !g_requested;
        g_requested = true;
        if (first && g_closeHandler && g_closeHandler()) return;
        // Every running event loop ends, a message box's during start-up too.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool TTerminationSignals::Requested() { return g_requested; }

void TTerminationSignals::SetCloseHandler(std::function<bool()> Handler) { g_closeHandler = std::move(Handler); }

TTerminationSignals::~TTerminationSignals() {
    g_closeHandler = nullptr;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    delete FNotifier;
    FNotifier = nullptr;
    for (int& fd : g_signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void TExitWhileRunningGuard::PrepareWatch() {
    // The first use on this thread makes the watch and registers its end.
    [[maybe_unused]] const TExitWatch* watch = &t_exitWatch;
}

TExitWhileRunningGuard::TExitWhileRunningGuard() {
    PrepareWatch();
    g_exitGuarded = true;
}

TExitWhileRunningGuard::~TExitWhileRunningGuard() { g_exitGuarded = false; }

#include "moc_App_TerminationSignals.cpp"
