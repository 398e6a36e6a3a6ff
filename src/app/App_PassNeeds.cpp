#include "app/App_PassNeeds.h"

#include "app/App_Explorer.h"
#include "app/App_MainWindow.h"
#include "app/App_ToolWindows.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/Form_Explorer.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_ZELToolsContainer.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Manager.h"

void PassForWindowSeenAgain() {
    // Counts as something from outside: the full rate for the quiet time.
    if (GlobalMediaManager) GlobalMediaManager->StandingActivity();
    CallIfSet(MainWindowServices().DoIdleActionSynchronized, true);
}

void InstallWindowStepNeeds() {
    // What only the main window shows (the timeline, its locator, the
    // status bar's hint) has nothing to do while none of it is seen; the
    // paints held back meanwhile are made after the pass that brings them
    // up to date once it shows again. The window's own work (a close
    // request, its title) goes on at the waiting rate.
    const auto mainWindowShown = [] {
        const TFormMehrspurEditor* window = MainWindow();
        return window && window->SeenOnScreen();
    };
    const auto shownOnly = [mainWindowShown](const TMainPassArgs&) {
        return mainWindowShown() ? TMainPassNeed::FullRate : TMainPassNeed::Nothing;
    };
    for (const TMainPassStep step :
         {TMainPassStep::TimelineUpdates, TMainPassStep::MultitrackControl, TMainPassStep::StatusBarHint})
        SetMainPassNeed(MainPassStepId(step), shownOnly);
    SetMainPassNeed(MainPassStepId(TMainPassStep::MainWindow), [mainWindowShown](const TMainPassArgs&) {
        return mainWindowShown() ? TMainPassNeed::FullRate : TMainPassNeed::MayWait;
    });
    SetWindowStepNeed(MainPassStepId(TMainPassStep::LogWindow),
                      [] { return qobject_cast<QWidget*>(StartupManager_Form(QStringLiteral("TFormInfos"))); });
    SetWindowStepNeed(MainPassStepId(TMainPassStep::ExplorerWindow), []() -> QWidget* { return ExplorerWindow(); });
    SetWindowStepNeed(MainPassStepId(TMainPassStep::ToolsContainer), []() -> QWidget* { return ToolsContainer(); });
    // The output window's work and the hint window's go at their own pace
    // (every 250 and 100 ms).
    for (const TMainPassStep step : {TMainPassStep::OutputWindow, TMainPassStep::HintWindow})
        SetMainPassNeed(MainPassStepId(step), [](const TMainPassArgs&) { return TMainPassNeed::MayWait; });
    SeenWindows().OnSeenAgain = &PassForWindowSeenAgain;
}
