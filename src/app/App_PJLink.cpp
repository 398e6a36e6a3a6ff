/*
 * Connects the projector window to the program at three points: the start-up's factories, the main
 * pass and the service that remote commands send text through. The pass step and the send entry
 * look the window up on each call rather than keeping a pointer, so they can be registered before
 * it exists and do nothing while there is none.
 */
#include "app/App_PJLink.h"
#include "app/App_MainPassRows.h"
#include "app/App_PassNeeds.h"

#include "control/forms/PJLink_Window.h"
#include "foundation/CachedWindowLookup.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/MainPass_Entries.h"
#include "services/PJLinkServices.h"

void InstallPJLinkClient() {
    // Changes one entry in a copy and stores the whole table back, which keeps the entries other
    // installers have set.
    TStartupServices steps = StartupServices();
    steps.TFormZELPJLinkClient = []() -> QObject* { return new TFormZELPJLinkClient; };
    SetStartupServices(steps);

    // The projectors' connections and polling run while the window is hidden.
    const TMainPassStepId step = AddMainPassStep(cMainPassPJLinkWindow, [](const TMainPassArgs& Pass) {
        if (TFormZELPJLinkClient* window = PJLinkClientWindow()) window->IdleAction(Pass.Sender, Pass.Time);
    });
    // A projector's connection and polling run from every pass.
    SetMainPassNeed(step, [](const TMainPassArgs&) {
        // An active adapter wins over visibility; with none active, or no window, WindowStepNeed
        // decides.
        TFormZELPJLinkClient* window = PJLinkClientWindow();
        return window && window->AnyAdapterActive() ? TMainPassNeed::FullRate : WindowStepNeed(window);
    });
}

TFormZELPJLinkClient* PJLinkClientWindow() {
    static TCachedWindowLookup<TFormZELPJLinkClient> lookup(QStringLiteral("TFormZELPJLinkClient"),
                                                            &StartupManager_Form, &StartupManager_FormsGeneration);
    return lookup();
}

void ClosePJLinkClient() {
    if (TFormZELPJLinkClient* window = PJLinkClientWindow(); window && !window->Closed()) window->FormWillBeClosed();
}

void InstallPJLinkServices() {
    TPJLinkServices pjlink = PJLinkServices();
    pjlink.PJLink_SendData = [](const QString& Text) {
        if (TFormZELPJLinkClient* window = PJLinkClientWindow()) window->SendData(Text);
    };
    SetPJLinkServices(pjlink);
}

void RegisterPJLinkClient() {
    InstallPJLinkClient();
    InstallPJLinkServices();
}
