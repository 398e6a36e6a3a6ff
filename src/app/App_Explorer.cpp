#include "app/App_Explorer.h"
#include "services/ExplorerServices.h"

#include "foundation/CachedWindowLookup.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/Form_Explorer.h"
#include "foundation/forms/Form_Info.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"

TFormExplorer* ExplorerWindow() {
    static TCachedWindowLookup<TFormExplorer> lookup(QStringLiteral("TFormExplorer"), &StartupManager_Form,
                                                     &StartupManager_FormsGeneration);
    return lookup();
}

namespace {

void fillExplorerEntries(TExplorerServices& S) {
    S.ExplorerOpenLocation = [](const QString& FileName) {
        if (TFormExplorer* explorer = ExplorerWindow()) explorer->OpenLocation(FileName);
    };
    S.ExplorerUpdating = [](bool Updating) {
        TFormExplorer* explorer = ExplorerWindow();
        if (!explorer) return;
        if (Updating)
            explorer->EndUpdate();
        else
            explorer->BeginUpdate();
    };

    // A double click on a file field of an editor or export window, and the
    // log window's "Show log file in explorer".
    S.ShowFileInExplorer = [](const QString& FileName) {
        if (auto* window =
                qobject_cast<TFormMehrspurEditor*>(StartupManager_Form(QStringLiteral("TFormMehrspurEditor"))))
            window->ShowFileInExplorer(FileName);
    };
}

}  // namespace

void InstallExplorerServices() {
    TExplorerServices explorer;
    fillExplorerEntries(explorer);
    SetExplorerServices(explorer);

    TStartupServices startup = StartupServices();
    startup.TFormExplorer = []() -> QObject* { return new TFormExplorer; };
    SetStartupServices(startup);

    // The main pass holds its work back until the explorer has finished its
    // initialisation; the explorer's own idle work runs in the window group.
    TMainPassServices pass = MainPassServices();
    pass.ExplorerInitialized = [] {
        const TFormExplorer* explorer = ExplorerWindow();
        return !explorer || explorer->Initialized();
    };
    pass.ExplorerFinishInitialization = [] {
        if (TFormExplorer* explorer = ExplorerWindow()) explorer->FinishInitialization();
    };
    SetMainPassServices(pass);
    AddMainPassEntry(TMainPassStep::ExplorerWindow, [](const TMainPassArgs& Pass) {
        if (TFormExplorer* explorer = ExplorerWindow()) explorer->IdleAction(Pass.Sender, Pass.Time);
    });
}
