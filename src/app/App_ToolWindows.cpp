/*
 * Connects the hint window and the tools container to the start-up, the main pass and the services
 * that other parts call. The factories make the windows; everything later reaches them through
 * HintWindow() and ToolsContainer(), which may answer null. The callbacks therefore look their
 * window up on each call and fall back to doing nothing or to a neutral answer.
 */
#include "app/App_ToolWindows.h"

#include "foundation/CachedWindowLookup.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_HintText.h"
#include "mainwindow/Form_ZELToolsContainer.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "services/ToolWindowsServices.h"
#include "timeline/forms/ConfigurateTracks_DLG.h"

void InstallHintWindow() {
    TStartupServices steps = StartupServices();
    steps.TFormHintText = []() -> QObject* { return new TFormHintText; };
    steps.InitHintTextLock = &InitHintTextLock;
    // The shadow settings are stored before the global settings are.
    steps.DoneHintTextLock = [] {
        // Without a window the settings are not written, but the lock's end below still runs. The
        // call there means the free function, not the field being set.
        if (TFormHintText* hint = HintWindow()) hint->WriteShadowSettings();
        DoneHintTextLock();
    };
    SetStartupServices(steps);

    TMainPassServices pass = MainPassServices();
    // "Hello ;-)" while no hint was shown yet (the first pass comes before the
    // transport has finished its start, so it is shown directly); an empty
    // text clears the window.
    pass.InitialHintText = [](const QString& Text) {
        // A text that arrives when the first hint is already over is dropped, so the greeting does
        // not replace a real hint; only the empty text gets through at any time.
        TFormHintText* hint = HintWindow();
        if (!hint) return;
        if (Text.isEmpty())
            hint->SetHintText(Text, false);
        else if (hint->IsFirstHint())
            hint->SetHintText(Text, true);
    };
    SetMainPassServices(pass);
    AddMainPassEntry(TMainPassStep::HintWindow, [](const TMainPassArgs& Pass) {
        if (TFormHintText* hint = HintWindow()) hint->IdleAction(Pass.Sender, Pass.Time);
    });
}

TFormHintText* HintWindow() {
    // Built on the first call and shared by all later ones; callers should ask again rather than
    // keep the pointer.
    static TCachedWindowLookup<TFormHintText> lookup(QStringLiteral("TFormHintText"), &StartupManager_Form,
                                                     &StartupManager_FormsGeneration);
    return lookup();
}

void InstallToolsContainer() {
    TStartupServices steps = StartupServices();
    steps.TFormZELToolsContainer = []() -> QObject* { return new TFormZELToolsContainer; };
    SetStartupServices(steps);

    AddMainPassEntry(TMainPassStep::ToolsContainer, [](const TMainPassArgs& Pass) {
        if (TFormZELToolsContainer* container = ToolsContainer()) container->IdleAction(Pass.Sender, Pass.Time);
    });
}

TFormZELToolsContainer* ToolsContainer() {
    static TCachedWindowLookup<TFormZELToolsContainer> lookup(QStringLiteral("TFormZELToolsContainer"),
                                                              &StartupManager_Form, &StartupManager_FormsGeneration);
    return lookup();
}

void InstallToolWindowsServices() {
    // Starts from a default struct, not from a copy of the current services as the installs above
    // do: what is not assigned below keeps its default.
    TToolWindowsServices S;
    S.ConfigureTracks = &ConfigurateTracks_Execute;
    S.HintWindowShadow = [](THintWindowShadow& Shadow) {
        // The result tells whether Shadow was filled; on false the caller's values are left as
        // they were.
        TFormHintText* hint = HintWindow();
        if (hint) Shadow = hint->OwnShadow();
        return hint != nullptr;
    };
    S.SetHintWindowShadow = [](const THintWindowShadow& Shadow) {
        if (TFormHintText* hint = HintWindow()) hint->SetOwnShadow(Shadow);
    };
    // The hint window's text and the tools container's docking and page.
    S.ShowHintText = [](const QString& Text) {
        if (TFormHintText* hint = HintWindow()) hint->SetHintText(Text, false);
    };
    S.DockIntoToolsContainer = [](QWidget* Form) {
        if (TFormZELToolsContainer* container = ToolsContainer()) container->DockForm(Form);
    };
    S.ToolsContainerActivePage = [] {
        TFormZELToolsContainer* container = ToolsContainer();
        // 0 is also the answer while there is no container.
        return container ? container->ActivePage() : 0;
    };
    S.SetToolsContainerActivePage = [](int Page) {
        if (TFormZELToolsContainer* container = ToolsContainer()) container->SetActivePage(Page);
    };
    SetToolWindowsServices(S);
}
