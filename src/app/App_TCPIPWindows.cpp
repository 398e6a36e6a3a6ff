/*
 * Puts the TCP/IP server and client windows into the start-up's factories and the main pass, and
 * tells them when the program closes. The pass step, its need and the close ask the two lookups
 * again on every run instead of keeping a pointer. So the installation can come before the windows
 * exist, and a window that is absent is skipped.
 */
#include "app/App_TCPIPWindows.h"
#include "app/App_MainPassRows.h"
#include "app/App_PassNeeds.h"

#include "foundation/CachedWindowLookup.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/MainPass_Entries.h"
#include "network/forms/Form_ZEL_TCPIPClient.h"
#include "network/forms/Form_ZEL_TCPIPServer.h"

TFormZELTCPIPServer* TCPIPServerWindow() {
    static TCachedWindowLookup<TFormZELTCPIPServer> lookup(QStringLiteral("TFormZELTCPIPServer"), &StartupManager_Form,
                                                           &StartupManager_FormsGeneration);
    return lookup();
}

TFormZELTCPIPClient* TCPIPClientWindow() {
    static TCachedWindowLookup<TFormZELTCPIPClient> lookup(QStringLiteral("TFormZELTCPIPClient"), &StartupManager_Form,
                                                           &StartupManager_FormsGeneration);
    return lookup();
}

void InstallTCPIPWindows() {
    // Changes two fields in a copy of the current services and sets the whole back; an empty
    // struct would lose the factories already filled in.
    TStartupServices steps = StartupServices();
    steps.TFormZELTCPIPServer = []() -> QObject* { return new TFormZELTCPIPServer; };
    steps.TFormZELTCPIPClient = []() -> QObject* { return new TFormZELTCPIPClient; };
    SetStartupServices(steps);

    const TMainPassStepId step = AddMainPassStep(cMainPassTCPIPWindows, [](const TMainPassArgs& Pass) {
        if (TFormZELTCPIPServer* window = TCPIPServerWindow(); window && window->isVisible())
            window->IdleAction(Pass.Sender, Pass.Time);
        if (TFormZELTCPIPClient* window = TCPIPClientWindow(); window && window->isVisible())
            window->IdleAction(Pass.Sender, Pass.Time);
    });
    // Only shown windows have work here.
    SetMainPassNeed(step, [](const TMainPassArgs&) {
        // Must use the same test as the step above. One shown window is enough: server hidden,
        // client shown gives FullRate; both hidden or not made gives MayWait.
        const auto shown = [](QWidget* Window) { return Window && Window->isVisible(); };
        if (shown(TCPIPServerWindow()) || shown(TCPIPClientWindow())) return TMainPassNeed::FullRate;
        return TMainPassNeed::MayWait;
    });
}

void CloseTCPIPWindows() {
    // No visibility test here: a window that is hidden by now is told too.
    if (TFormZELTCPIPServer* window = TCPIPServerWindow()) window->FormWillBeClosed();
    if (TFormZELTCPIPClient* window = TCPIPClientWindow()) window->FormWillBeClosed();
}

void RegisterTCPIPWindows() { InstallTCPIPWindows(); }
