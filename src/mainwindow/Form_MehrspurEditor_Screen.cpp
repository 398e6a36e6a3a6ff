#include "mainwindow/Form_MehrspurEditor_Screen.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

void SetMainWindowScreenServices(const TMainWindowScreenServices& Services) {
    TServiceSlot<TMainWindowScreenServices>::Set(Services);
}
const TMainWindowScreenServices& MainWindowScreenServices() { return TServiceSlot<TMainWindowScreenServices>::Get(); }

const int TMainWindowScreen::PresetTimesMS[10] = {500, 1000, 2000, 3000, 4000, 5000, 10000, 20000, 30000, 60000};

namespace {

QAction* MakeScreenAction(QObject* Parent, const char* Name, const QString& Caption, const QKeySequence& Key = {}) {
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(QString::fromLatin1(Name));
    if (!Key.isEmpty()) action->setShortcut(Key);
    return action;
}

IMirevoManager* OutputManager() { return GlobalMediaManager ? GlobalMediaManager->MirevoManager() : nullptr; }

QString PresetCaption(int MS) {
    if (MS < 1000) return QStringLiteral("%1 ms").arg(MS);
    if (MS < 60000) return QStringLiteral("%1 s").arg(MS / 1000);
    return QStringLiteral("%1 min").arg(MS / 60000);
}

}  // namespace

TMainWindowScreen::TMainWindowScreen(QObject* Parent) : QObject(Parent) {
    setObjectName(QStringLiteral("MainWindowScreen"));
    Action_mirevo_EnableDisable = MakeScreenAction(this, "Action_mirevo_EnableDisable", QStringLiteral("Enabled"));
    Action_mirevo_EnableDisable->setCheckable(true);
    // Alt+Enter is left to the key dispatcher, which keeps the one order
    // between the output window and this window for keys bound twice; the
    // fullscreen actions here take F and F11 only.
    Action_mirevo_Fullscreen = MakeScreenAction(this, "Action_mirevo_Fullscreen", QStringLiteral("Fullscreen"));
    Action_mirevo_Fullscreen->setShortcuts({QKeySequence(Qt::Key_F), QKeySequence(Qt::Key_F11)});
    Action_ToggleFullscreen = MakeScreenAction(this, "Action_ToggleFullscreen", QStringLiteral("Toggle Fullscreen"));
    Action_ToggleFullscreen->setVisible(false);
    Action_mirevo_ReInitialize = MakeScreenAction(this, "Action_mirevo_ReInitialize", QStringLiteral("Re-Initialize"));
    Action_mirevo_Screenshot =
        MakeScreenAction(this, "Action_mirevo_Screenshot", QStringLiteral("Screenshot"), QKeySequence(Qt::Key_F12));
    Action_mirevo_Reload = MakeScreenAction(this, "Action_mirevo_Reload", QStringLiteral("Reload objects"),
                                            QKeySequence(Qt::SHIFT | Qt::Key_R));
    Action_Screen_FreezeScreenBegin = MakeScreenAction(
        this, "Action_Screen_FreezeScreenBegin", QStringLiteral("Freeze screen"), QKeySequence(Qt::CTRL | Qt::Key_F));
    Action_mirevo_FreeCameraMode_Toggle =
        MakeScreenAction(this, "Action_mirevo_FreeCameraMode_Toggle", QStringLiteral("User-Controlled-Camera"));
    Action_mirevo_FreeCameraMode_Toggle->setCheckable(true);
    Action_mirevo_AllCamerasDefault = MakeScreenAction(this, "Action_mirevo_AllCamerasDefault",
                                                       QStringLiteral("ALL cameras synchronized to project"));
    Action_mirevo_Toggle_BlackScreen = MakeScreenAction(
        this, "Action_mirevo_Toggle_BlackScreen", QStringLiteral("Black Screen"), QKeySequence(Qt::CTRL | Qt::Key_B));
    Action_Screen_Maximized = MakeScreenAction(this, "Action_Screen_Maximized", QStringLiteral("Maximized"));
    Action_ScreenOnly =
        MakeScreenAction(this, "Action_ScreenOnly", QStringLiteral("Screen only"), QKeySequence(Qt::CTRL | Qt::Key_F4));
    Action_ScreenOnly->setCheckable(true);

    connect(Action_mirevo_EnableDisable, &QAction::triggered, this, [this] { EnableDisable(); });
    connect(Action_mirevo_Fullscreen, &QAction::triggered, this, [this] { ToggleFullscreen(true); });
    connect(Action_ToggleFullscreen, &QAction::triggered, this, [this] { ToggleFullscreen(false); });
    connect(Action_mirevo_ReInitialize, &QAction::triggered, this,
            [] { CallIfSet(MainWindowScreenServices().ReInitialize); });
    connect(Action_mirevo_Screenshot, &QAction::triggered, this,
            [] { CallIfSet(MainWindowScreenServices().TakeScreenshot); });
    connect(Action_mirevo_Reload, &QAction::triggered, this,
            [] { CallIfSet(MainWindowScreenServices().ReloadObjects); });
    connect(Action_Screen_FreezeScreenBegin, &QAction::triggered, this, [this] { FreezeScreenBegin(); });
    connect(Action_mirevo_FreeCameraMode_Toggle, &QAction::triggered, this, [this] { ToggleUserCamera(); });
    connect(Action_mirevo_AllCamerasDefault, &QAction::triggered, this, [this] { AllCamerasDefault(); });
    connect(Action_mirevo_Toggle_BlackScreen, &QAction::triggered, this,
            [] { CallIfSet(MainWindowScreenServices().ToggleBlackScreen); });
    connect(Action_Screen_Maximized, &QAction::triggered, this,
            [] { CallIfSet(MainWindowScreenServices().ToggleOutputMaximized); });
    connect(Action_ScreenOnly, &QAction::triggered, this, [this] { ScreenOnly(); });

    PopupMenu_mirevo_Presets_BlackScreen = new QMenu(QStringLiteral("Black screen duration"));
    PopupMenu_mirevo_Presets_BlackScreen->setObjectName(QStringLiteral("PopupMenu_mirevo_Presets_BlackScreen"));
    PopupMenu_mirevo_Presets_FreezeScreen = new QMenu(QStringLiteral("Freeze screen duration"));
    PopupMenu_mirevo_Presets_FreezeScreen->setObjectName(QStringLiteral("PopupMenu_mirevo_Presets_FreezeScreen"));
    for (int ms : PresetTimesMS) {
        QAction* black = PopupMenu_mirevo_Presets_BlackScreen->addAction(PresetCaption(ms));
        black->setData(ms);
        connect(black, &QAction::triggered, this,
                [ms] { CallIfSet(MainWindowScreenServices().SetBlackScreenDurationMS, ms); });
        QAction* freeze = PopupMenu_mirevo_Presets_FreezeScreen->addAction(PresetCaption(ms));
        freeze->setData(ms);
        connect(freeze, &QAction::triggered, this,
                [ms] { CallIfSet(MainWindowScreenServices().SetFreezeScreenFadeDurationMS, ms); });
    }
    UpdateEnabled();
}

TMainWindowScreen::~TMainWindowScreen() {
    delete PopupMenu_mirevo_Presets_BlackScreen;
    delete PopupMenu_mirevo_Presets_FreezeScreen;
}

bool TMainWindowScreen::OutputEnabled() const {
    IMirevoManager* output = OutputManager();
    return output && output->GetSettings().Enabled;
}

void TMainWindowScreen::EnableDisable() {
    IMirevoManager* output = OutputManager();
    if (!output) {
        GlobalApplicationHintText(QStringLiteral("Screen: no visual output to switch"), true);
        return;
    }
    TMirevoManagerSettings settings = output->GetSettings();
    settings.Enabled = !settings.Enabled;
    output->SetSettings(settings);
    Action_mirevo_EnableDisable->setChecked(output->GetSettings().Enabled);
}

bool TMainWindowScreen::FullScreen() const {
    IMirevoManager* output = OutputManager();
    return CallOr(MainWindowScreenServices().FullScreen, output && output->GetFullScreen());
}

void TMainWindowScreen::ToggleFullscreen(bool OnlyWhileEnabled) {
    if (OnlyWhileEnabled && !OutputEnabled()) return;
    CallIfSet(MainWindowScreenServices().SetFullScreen, !FullScreen());
}

QList<QWidget*> TMainWindowScreen::OtherProgramWindows() const {
    QWidget* output = CallOr(MainWindowScreenServices().OutputWindow, static_cast<QWidget*>(nullptr));
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != output && !w->parentWidget() && w->inherits("TFormZEL")) windows.append(w);
    return windows;
}

void TMainWindowScreen::ScreenOnly() {
    const TMainWindowScreenServices& S = MainWindowScreenServices();
    QWidget* output = CallOr(S.OutputWindow, static_cast<QWidget*>(nullptr));
    if (output && output->isVisible()) output->setFocus();
    const QList<QWidget*> windows = OtherProgramWindows();
    bool allHidden = true;
    for (QWidget* w : windows)
        if (w->isVisible() && !w->isMinimized()) allHidden = false;
    Action_ScreenOnly->setChecked(!allHidden);
    // The state before minimising is kept on the window, so that the way
    // back restores maximised windows as maximised.
    static const char* const cStateBefore = "ZEL_ScreenOnly_StateBefore";
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget* w = *it;
        if (allHidden) {
            if (!w->isMinimized()) continue;
            const QVariant before = w->property(cStateBefore);
            const auto state =
                before.isValid() ? Qt::WindowStates(before.toInt()) : Qt::WindowStates(Qt::WindowNoState);
            w->setWindowState(state & ~Qt::WindowMinimized);
        } else if (w->isVisible() && !w->isMinimized()) {
            w->setProperty(cStateBefore, int(w->windowState()));
            w->setWindowState(w->windowState() | Qt::WindowMinimized);
        }
    }
    CallIfSet(S.SaveWindowLayout);
    if (output && output->isVisible()) {
        output->raise();
        output->activateWindow();
        output->setFocus();
    }
}

void TMainWindowScreen::ScreenOnlyUpdate() {
    bool anyShowing = false;
    for (QWidget* w : OtherProgramWindows())
        if (w->isVisible() && !w->isMinimized()) anyShowing = true;
    Action_ScreenOnly->setChecked(!anyShowing);
}

void TMainWindowScreen::FreezeScreenBegin() {
    const TMainWindowScreenServices& S = MainWindowScreenServices();
    switch (CallOr(S.FreezeScreenState, TFreezeScreenState::None)) {
        case TFreezeScreenState::UntilManualOff:
            CallIfSet(S.EndFreezeScreen, CallOr(S.FreezeScreenFadeDurationMS, 0));
            break;
        case TFreezeScreenState::None:
            CallIfSet(S.BeginFreezeScreen, CallOr(S.FreezeScreenTimeOutMS, 0), CallOr(S.FreezeScreenFadeDurationMS, 0));
            break;
        case TFreezeScreenState::Automatic:
            break;
    }
}

void TMainWindowScreen::ToggleUserCamera() {
    const TMainWindowScreenServices& S = MainWindowScreenServices();
    CallIfSet(S.SetUserCameraControlActive, !CallOr(S.UserCameraControlActive, false));
    Action_mirevo_FreeCameraMode_Toggle->setChecked(CallOr(S.UserCameraControlActive, false));
    CallIfSet(S.RedrawTracks);
}

void TMainWindowScreen::AllCamerasDefault() {
    const TMainWindowScreenServices& S = MainWindowScreenServices();
    CallIfSet(S.AllCamerasSynchronized);
    CallIfSet(S.RedrawTracks);
}

void TMainWindowScreen::UpdateEnabled() {
    const TMainWindowScreenServices& S = MainWindowScreenServices();
    const bool output = OutputManager() != nullptr;
    Action_mirevo_EnableDisable->setEnabled(output);
    Action_mirevo_EnableDisable->setChecked(OutputEnabled());
    Action_mirevo_Fullscreen->setEnabled(output && bool(S.SetFullScreen));
    Action_ToggleFullscreen->setEnabled(bool(S.SetFullScreen));
    Action_mirevo_Toggle_BlackScreen->setEnabled(bool(S.ToggleBlackScreen));
    Action_Screen_Maximized->setEnabled(bool(S.ToggleOutputMaximized));
    Action_mirevo_ReInitialize->setEnabled(bool(S.ReInitialize));
    Action_mirevo_Screenshot->setEnabled(bool(S.TakeScreenshot));
    Action_mirevo_Reload->setEnabled(bool(S.ReloadObjects));
    Action_Screen_FreezeScreenBegin->setEnabled(S.BeginFreezeScreen && S.EndFreezeScreen && S.FreezeScreenState);
    Action_mirevo_FreeCameraMode_Toggle->setEnabled(bool(S.SetUserCameraControlActive));
    Action_mirevo_FreeCameraMode_Toggle->setChecked(CallOr(S.UserCameraControlActive, false));
    Action_mirevo_AllCamerasDefault->setEnabled(bool(S.AllCamerasSynchronized));
    PopupMenu_mirevo_Presets_BlackScreen->setEnabled(bool(S.SetBlackScreenDurationMS));
    PopupMenu_mirevo_Presets_FreezeScreen->setEnabled(bool(S.SetFreezeScreenFadeDurationMS));
}

void TMainWindowScreen::FillMenu(QMenu* Menu) {
    Menu->addAction(Action_mirevo_EnableDisable);
    Menu->addAction(Action_mirevo_Fullscreen);
    Menu->addAction(Action_ToggleFullscreen);
    Menu->addAction(Action_mirevo_ReInitialize);
    Menu->addAction(Action_mirevo_Screenshot);
    Menu->addAction(Action_mirevo_Reload);
    Menu->addAction(Action_Screen_Maximized);
    Menu->addAction(Action_ScreenOnly);
    Menu->addSeparator();
    Menu->addAction(Action_mirevo_Toggle_BlackScreen);
    Menu->addAction(Action_Screen_FreezeScreenBegin);
    Menu->addMenu(PopupMenu_mirevo_Presets_FreezeScreen);
    Menu->addMenu(PopupMenu_mirevo_Presets_BlackScreen);
    Menu->addSeparator();
    Menu->addAction(Action_mirevo_FreeCameraMode_Toggle);
    Menu->addAction(Action_mirevo_AllCamerasDefault);
    Menu->addSeparator();
}
