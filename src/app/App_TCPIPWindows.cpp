#include "app/App_TCPIPWindows.h"

#include "foundation/Global_StartupManager.h"
#include "mainwindow/MainPass_Services.h"
#include "network/forms/Form_ZEL_TCPIPClient.h"
#include "network/forms/Form_ZEL_TCPIPServer.h"

TFormZELTCPIPServer* TCPIPServerWindow() {
    return qobject_cast<TFormZELTCPIPServer*>(StartupManager_Form(QStringLiteral("TFormZELTCPIPServer")));
}

TFormZELTCPIPClient* TCPIPClientWindow() {
    return qobject_cast<TFormZELTCPIPClient*>(StartupManager_Form(QStringLiteral("TFormZELTCPIPClient")));
}

void InstallTCPIPWindows() {
    TStartupServices steps = StartupServices();
    steps.TFormZELTCPIPServer = []() -> QObject* { return new TFormZELTCPIPServer; };
    steps.TFormZELTCPIPClient = []() -> QObject* { return new TFormZELTCPIPClient; };
    SetStartupServices(steps);

    TMainPassServices pass = MainPassServices();
    pass.NetworkAndToolsIdleAction = [before = pass.NetworkAndToolsIdleAction](QObject* Sender, int64_t IdleTime) {
        if (before) before(Sender, IdleTime);
        if (TFormZELTCPIPServer* window = TCPIPServerWindow(); window && window->isVisible())
            window->IdleAction(Sender, IdleTime);
        if (TFormZELTCPIPClient* window = TCPIPClientWindow(); window && window->isVisible())
            window->IdleAction(Sender, IdleTime);
    };
    SetMainPassServices(pass);
}

void CloseTCPIPWindows() {
    if (TFormZELTCPIPServer* window = TCPIPServerWindow()) window->FormWillBeClosed();
    if (TFormZELTCPIPClient* window = TCPIPClientWindow()) window->FormWillBeClosed();
}
