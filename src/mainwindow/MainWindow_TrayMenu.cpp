/*
 * Builds the popup menu from actions borrowed from the window (transport, "Screen only", exit) and
 * a few of its own, and carries out what the own ones ask for. The check marks are not kept up
 * while the menu is closed; they are worked out each time it opens. Minimising and restoring both
 * rest on one list of shown windows, gathered afresh per call, from which the program is judged
 * minimised or not. Restoring first brings back the minimised windows and then picks a single one
 * to activate.
 */
#include "mainwindow/MainWindow_TrayMenu.h"

#include "foundation/Global_StartupManager.h"
#include "foundation/forms/Form_ZEL_ToolsWindow.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/WindowManager.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QWidget>

namespace {

QAction* makeTrayAction(QObject* Parent, const char* Name, const QString& Caption, const QString& Hint = {}) {
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(QString::fromLatin1(Name));
    if (!Hint.isEmpty()) action->setToolTip(Hint);
    return action;
}

// Both tests are needed: Qt still reports a minimised window as visible.
bool trayWindowHiddenOrMinimized(const QWidget* Window) { return !Window->isVisible() || Window->isMinimized(); }

}  // namespace

TMainWindowTrayMenu::TMainWindowTrayMenu(TFormMehrspurEditor* Window) : QObject(Window), FWindow(Window) {
    setObjectName(QStringLiteral("MainWindowTrayMenu"));
    PopupMenu_TaskbarIcon = new QMenu(Window);
    PopupMenu_TaskbarIcon->setObjectName(QStringLiteral("PopupMenu_TaskbarIcon"));
    // The menu shows the transport's own action objects, so their text and enabled state follow by
    // themselves; adding them does not pass ownership. Without a transport the entries are left
    // out.
    if (TMainWindowTransport* transport = Window->Transport())
        PopupMenu_TaskbarIcon->addActions(
            {transport->Action_Playback_Start, transport->Action_Playback_Pause, transport->Action_Playback_Stop});
    PopupMenu_TaskbarIcon->addSeparator();
    if (TMainWindowScreen* screen = Window->Screen(); screen && screen->Action_ScreenOnly)
        PopupMenu_TaskbarIcon->addAction(screen->Action_ScreenOnly);
    MI_TaskbarIcon_Showmainwindow =
        makeTrayAction(this, "MI_TaskbarIcon_Showmainwindow", QStringLiteral("Show main window"));
    MI_TaskbarIcon_Hidemainwindow =
        makeTrayAction(this, "MI_TaskbarIcon_Hidemainwindow", QStringLiteral("Hide main window"));
    // Being checkable, an action flips its own mark when chosen, so "Show main window" chosen
    // while the window shows loses its mark until UpdateChecks sets it again at the next opening.
    for (QAction* a : {MI_TaskbarIcon_Showmainwindow, MI_TaskbarIcon_Hidemainwindow}) a->setCheckable(true);
    MI_TaskbarIcon_Application_Restore =
        makeTrayAction(this, "MI_TaskbarIcon_Application_Restore", QStringLiteral("Restore / Activate"),
                       QStringLiteral("Brings application to top (same as left-click on icon)"));
    MI_TaskbarIcon_Application_Minimize =
        makeTrayAction(this, "MI_TaskbarIcon_Application_Minimize", QStringLiteral("Minimize / Hide"));
    // Has no handler: choosing any entry closes the menu, which is all this one has to do.
    MI_TaskbarIcon_CloseMenu = makeTrayAction(this, "MI_TaskbarIcon_CloseMenu", QStringLiteral("Close this menu"));
    PopupMenu_TaskbarIcon->addActions({MI_TaskbarIcon_Showmainwindow, MI_TaskbarIcon_Hidemainwindow});
    PopupMenu_TaskbarIcon->addSeparator();
    PopupMenu_TaskbarIcon->addActions({MI_TaskbarIcon_Application_Restore, MI_TaskbarIcon_Application_Minimize});
    PopupMenu_TaskbarIcon->addSeparator();
    if (Window->Action_Project_Exit) PopupMenu_TaskbarIcon->addAction(Window->Action_Project_Exit);
    PopupMenu_TaskbarIcon->addAction(MI_TaskbarIcon_CloseMenu);

    connect(PopupMenu_TaskbarIcon, &QMenu::aboutToShow, this, [this] { UpdateChecks(); });
    connect(MI_TaskbarIcon_Showmainwindow, &QAction::triggered, this, [this] { ShowMainWindow(); });
    connect(MI_TaskbarIcon_Hidemainwindow, &QAction::triggered, this, [this] { HideMainWindow(); });
    connect(MI_TaskbarIcon_Application_Restore, &QAction::triggered, this,
            [this] { ActivateMainFormIfAllWindowsHidden(); });
    connect(MI_TaskbarIcon_Application_Minimize, &QAction::triggered, this, [this] { MinimizeOrHide(); });
}

void TMainWindowTrayMenu::Log(const QString& Text) const { MainWindowHintText(Text); }

QList<QWidget*> TMainWindowTrayMenu::ShownWindows() const {
    QList<QWidget*> windows;
    // Minimised windows pass, since they still count as visible, and ApplicationMinimized depends
    // on that. The contains test keeps a form from entering twice, such as the main window when
    // the form list holds it too.
    const auto take = [&windows](QWidget* W) {
        if (W && W->isWindow() && W->isVisible() && !windows.contains(W)) windows.append(W);
    };
    take(FWindow);
    // An entry whose form was deleted reads as null, which take drops.
    if (GlobalFormList)
        for (const QPointer<QObject>& form : *GlobalFormList) take(qobject_cast<QWidget*>(form.data()));
    return windows;
}

bool TMainWindowTrayMenu::ApplicationMinimized() const {
    QList<QWidget*> others = ShownWindows();
    others.removeAll(FWindow);
    // With no other window shown, a main window that is hidden rather than minimised gives false.
    if (others.isEmpty()) return FWindow->isVisible() && FWindow->isMinimized();
    for (const QWidget* w : others)
        if (!w->isMinimized()) return false;
    return true;
}

void TMainWindowTrayMenu::UpdateChecks() {
    if (TMainWindowScreen* screen = FWindow->Screen()) screen->ScreenOnlyUpdate();
    const bool hidden = trayWindowHiddenOrMinimized(FWindow);
    // setChecked emits toggled but not triggered, so setting the marks does not run ShowMainWindow
    // or HideMainWindow.
    MI_TaskbarIcon_Hidemainwindow->setChecked(hidden);
    MI_TaskbarIcon_Showmainwindow->setChecked(!hidden);
}

void TMainWindowTrayMenu::ShowMainWindow() {
    if (TWindowManager* manager = FWindow->WindowManager()) manager->Activate_AForm(FWindow, false, true);
    // show() alone would leave a minimised window minimised.
    if (FWindow->isMinimized()) FWindow->showNormal();
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

void TMainWindowTrayMenu::HideMainWindow() {
    if (TWindowManager* manager = FWindow->WindowManager())
        manager->Activate_AForm(FWindow, true, true);
    else
        FWindow->showMinimized();
}

// Three cases, tried in order. If any other window is still up, all shown windows are minimised.
// If the others are minimised but the main window is not, the others are restored and the main
// window is minimised in their place. If the main window is minimised as well, only an active
// window that is still up is minimised; without one nothing happens.
void TMainWindowTrayMenu::MinimizeOrHide() {
    if (!ApplicationMinimized()) {
        Log(QStringLiteral("MI_TaskbarIcon_Application_MinimizeClick: Application.Minimize"));
        for (QWidget* w : ShownWindows()) w->showMinimized();
    } else if (!FWindow->isMinimized()) {
        ActivateMainFormIfAllWindowsHidden();
        Log(QStringLiteral("MI_TaskbarIcon_Application_MinimizeClick: MainForm.Minimize"));
        FWindow->showMinimized();
    } else if (QWidget* active = QApplication::activeWindow(); active && !active->isMinimized()) {
        Log(QStringLiteral("MI_TaskbarIcon_Application_MinimizeClick: ActiveForm.Minimize"));
        active->showMinimized();
    }
}

void TMainWindowTrayMenu::ActivateMainFormIfAllWindowsHidden() {
    // Showing and activating windows can lead back here; the flag stops the nested call, and the
    // scope guard clears it on every way out.
    if (FActivateRekursion || ApplicationFormClosed.load()) return;
    FActivateRekursion = true;
    const auto done = qScopeGuard([this] { FActivateRekursion = false; });
    if (ApplicationMinimized())
        for (QWidget* w : ShownWindows()) w->showNormal();
    TWindowManager* manager = FWindow->WindowManager();
    // Hidden and minimised are undone one after the other, as a window may be both; raising and
    // activating come last, once it can be seen.
    const auto bringForward = [manager](QWidget* Target) {
        if (!Target->isVisible()) Target->show();
        if (Target->isMinimized()) Target->showNormal();
        if (manager) manager->Activate_AForm(Target, false, true);
        Target->raise();
        Target->activateWindow();
    };
    QWidget* output = nullptr;
    if (GlobalFormList)
        for (const QPointer<QObject>& form : *GlobalFormList)
            if (form && form->objectName() == QLatin1String("FormMirevoOutput"))
                output = qobject_cast<QWidget*>(form.data());
    if (QWidget* active = QApplication::activeWindow()) {
        // An output window that is active and plainly visible is not the target: the main window
        // comes forward then, as it does for any other active form.
        QWidget* target =
            active == FWindow || (active == output && trayWindowHiddenOrMinimized(active)) ? active : FWindow;
        bringForward(target);
        return;
    }
    QList<QWidget*> floating;
    // A docked tool window is no top-level window, so isWindow() leaves it out.
    if (GlobalFormList)
        for (const QPointer<QObject>& form : *GlobalFormList)
            if (auto* tool = qobject_cast<TFormZELToolsWindow*>(form.data());
                tool && tool->isWindow() && tool->isVisible())
                floating.append(tool);
    // With two or more floating tool windows none is preferred, so nothing further is brought
    // forward.
    if (floating.size() == 1)
        bringForward(floating.first());
    else if (floating.isEmpty())
        bringForward(FWindow);
}
