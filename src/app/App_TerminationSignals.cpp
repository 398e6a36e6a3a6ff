#include "app/App_TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <utility>

namespace {
// [0] is written by the signal handler, [1] is read by the event loop.
int g_signalPipe[2] = {-1, -1};
bool g_requested = false;
std::function<bool()> g_closeHandler;

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}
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

#include "moc_App_TerminationSignals.cpp"
