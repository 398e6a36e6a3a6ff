/*
 * Builds and runs the main window's controls for the output screen: actions, popup menus, edit
 * fields and a camera button, together with the load-on-heads keys and the codec scan. The
 * constructor creates them and ties them to handlers, many of which pass the request to an entry
 * of a services table, looked up when the action fires and allowed to be unset. Several toggles
 * write through one entry and read back through another for their check mark. UpdateEnabled() can
 * be repeated at will: it derives availability and marks from the services and then refreshes the
 * edits. The header-panel camera items depend on PrepareHeaderPanelCameraItems(), which stores the
 * track address their handlers use.
 */
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/MainWindow_ActionStates.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/MainWindow_Log.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"
#include "services/VisualOutputServices.h"
#include "services/VisualTrackServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

// The durations offered in both preset menus, in milliseconds; PresetCaption() turns them into the
// captions.
const int TMainWindowScreen::PresetTimesMS[10] = {500, 1000, 2000, 3000, 4000, 5000, 10000, 20000, 30000, 60000};

namespace {

// Parent owns the action, and an empty Key leaves it without a shortcut.
QAction* MakeScreenAction(QObject* Parent, const char* Name, const QString& Caption, const QKeySequence& Key = {}) {
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(QString::fromLatin1(Name));
    if (!Key.isEmpty()) action->setShortcut(Key);
    return action;
}

// Null both without a media manager and when that has no output manager, so callers have to test
// the result.
IMirevoManager* OutputManager() { return GlobalMediaManager ? GlobalMediaManager->MirevoManager() : nullptr; }

// The camera button: a left click toggles user control of the camera, a
// right click puts every camera back in sync; the arrow opens the cameras
// menu.
class TScreenCameraButton : public QToolButton {
public:
    // Both callbacks may stay empty; the release then goes to the normal button handling.
    std::function<void()> OnLeftUp;
    std::function<void()> OnRightUp;

protected:
    // The right button's press is taken here, so its release comes here too.
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::RightButton) {
            Event->accept();
            return;
        }
        // Other presses reach the base class, which draws the button down and opens the menu from
        // the arrow.
        QToolButton::mousePressEvent(Event);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        // The arrow takes the rightmost strip, as wide as the style says. With a button 40 pixels
        // wide and an indicator of 12, positions from 28 on belong to the arrow and are left to
        // QToolButton.
        const bool onArrow = popupMode() == QToolButton::MenuButtonPopup &&
                             Event->position().x() >= width() - style()->pixelMetric(QStyle::PM_MenuButtonIndicator);
        // A release outside the button counts as a click taken back and runs neither callback.
        if (!onArrow && rect().contains(Event->position().toPoint())) {
            if (Event->button() == Qt::LeftButton && OnLeftUp) {
                // The base class does not see this release, so the pressed look from its press
                // handling has to be ended here.
                setDown(false);
                OnLeftUp();
                return;
            }
            // No setDown() is needed here, because the right button's press was kept from the base
            // class.
            if (Event->button() == Qt::RightButton && OnRightUp) {
                OnRightUp();
                return;
            }
        }
        QToolButton::mouseReleaseEvent(Event);
    }
};

// While the codec scan runs, user input is held back; an Esc press is
// remembered so the scan can ask whether to stop.
class TCodecScanInputFilter : public QObject {
public:
    // Set by the filter, and reset by the scan before it asks the question, so each later Esc can
    // ask again.
    bool EscapePressed = false;

protected:
    // Returning true keeps an event from its receiver. Events not named here, such as painting and
    // timers, pass through, so the windows can still redraw while the scan lets events run.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        switch (Event->type()) {
            case QEvent::KeyPress:
                // Esc is noted and then swallowed like any other key, so it does not also close or
                // cancel something in the window.
                if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) EscapePressed = true;
                return true;
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            // Qt sends shortcuts as events of their own, so holding back the key presses alone
            // would still let a shortcut start an action during the scan.
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
                return true;
            default:
                return QObject::eventFilter(Watched, Event);
        }
    }
};

// The field is created without a parent. Until a panel takes it over it belongs to
// TMainWindowScreen, whose destructor looks after it.
QLineEdit* MakeScreenEdit(const char* Name, const QString& Hint) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(Name));
    edit->setToolTip(Hint);
    edit->setStatusTip(Hint);
    return edit;
}

// The divisions are whole-number ones and fit the preset values: 500 gives "500 ms", 30000 gives
// "30 s" and 60000 gives "1 min". A value like 1500 would be shown as "1 s".
QString PresetCaption(int MS) {
    if (MS < 1000) return QStringLiteral("%1 ms").arg(MS);
    if (MS < 60000) return QStringLiteral("%1 s").arg(MS / 1000);
    return QStringLiteral("%1 min").arg(MS / 60000);
}

}  // namespace

// Creates the actions first, then their handlers, then menus and fields. UpdateEnabled() has to be
// the last step, because it touches nearly all of them.
TMainWindowScreen::TMainWindowScreen(QObject* Parent) : QObject(Parent) {
    setObjectName(QStringLiteral("MainWindowScreen"));
    // Kept as a replaceable function; the codec scan asks and reports through it and does not call
    // the dialog class directly.
    MessageBox = [](const QString& Text, const QString& Caption, int Flags, int TimeOutMS) {
        return TZELDialogWithTimeOut::MessageBox(Text, Caption, Flags, TimeOutMS);
    };
    // Drops the checked argument of triggered, so handlers read the state they need themselves.
    // With this object as context the connection ends when it is destroyed.
    auto Bind = [this](QAction* Action, std::function<void()> Handler) {
        connect(Action, &QAction::triggered, this, [Handler = std::move(Handler)] { Handler(); });
    };
    // Entry is a pointer to a member of the services table, not the function stored there. The
    // function is looked up at each trigger, so a service registered after this constructor ran is
    // still found.
    auto Forward = [Bind](QAction* Action, std::function<void()> TOutputWindowServices::*Entry) {
        Bind(Action, [Entry] { CallIfSet(OutputWindowServices().*Entry); });
    };
    // The same late look-up for the visual-output table.
    auto ForwardToOutput = [Bind](QAction* Action, std::function<void()> TVisualOutputServices::*Entry) {
        Bind(Action, [Entry] { CallIfSet(VisualOutputServices().*Entry); });
    };

    Action_mirevo_EnableDisable = MakeScreenAction(this, "Action_mirevo_EnableDisable", QStringLiteral("Enabled"));
    Action_mirevo_EnableDisable->setCheckable(true);
    // Alt+Enter is left to the key dispatcher, which keeps the one order
    // between the output window and this window for keys bound twice; the
    // fullscreen actions here take F and F11 only.
    Action_mirevo_Fullscreen = MakeScreenAction(this, "Action_mirevo_Fullscreen", QStringLiteral("Fullscreen"));
    Action_mirevo_Fullscreen->setShortcuts({QKeySequence(Qt::Key_F), QKeySequence(Qt::Key_F11)});
    Action_ToggleFullscreen = MakeScreenAction(this, "Action_ToggleFullscreen", QStringLiteral("Toggle Fullscreen"));
    // Not shown in menus although FillMenu() adds it. Unlike the visible fullscreen action, it
    // switches without asking whether the output is enabled.
    Action_ToggleFullscreen->setVisible(false);
    Action_mirevo_Settings = MakeScreenAction(this, "Action_mirevo_Settings", QStringLiteral("Settings..."));
    Action_mirevo_ReInitialize = MakeScreenAction(this, "Action_mirevo_ReInitialize", QStringLiteral("Re-Initialize"));
    Action_mirevo_Screenshot =
        MakeScreenAction(this, "Action_mirevo_Screenshot", QStringLiteral("Screenshot"), QKeySequence(Qt::Key_F12));
    Action_mirevo_BrightnessFullscreen_Increase =
        MakeScreenAction(this, "Action_mirevo_BrightnessFullscreen_Increase", QStringLiteral("Increase"));
    Action_mirevo_BrightnessFullscreen_Decrease =
        MakeScreenAction(this, "Action_mirevo_BrightnessFullscreen_Decrease", QStringLiteral("Decrease"));
    Action_mirevo_BrightnessFullscreen_Default = MakeScreenAction(this, "Action_mirevo_BrightnessFullscreen_Default",
                                                                  QStringLiteral("Default-brightness 255 (0..512)"));
    Action_mirevo_Reload = MakeScreenAction(this, "Action_mirevo_Reload", QStringLiteral("Reload objects"),
                                            QKeySequence(Qt::SHIFT | Qt::Key_R));
    Action_mirevo_FullscreenResolution =
        MakeScreenAction(this, "Action_mirevo_FullscreenResolution", QStringLiteral("Fullscreen resolution"));
    Action_mirevo_Multihead = MakeScreenAction(this, "Action_mirevo_Multihead", QStringLiteral("Multihead"));
    Action_mirevo_WindowedMultihead = MakeScreenAction(this, "Action_mirevo_WindowedMultihead",
                                                       QStringLiteral("Simulate multihead in windowed mode"));
    Action_mirevo_Multihead->setCheckable(true);
    Action_mirevo_WindowedMultihead->setCheckable(true);
    Action_Multihead_HeadsToShow =
        MakeScreenAction(this, "Action_Multihead_HeadsToShow", QStringLiteral("Heads to show: all ..."));
    Action_mirevo_Managepresets =
        MakeScreenAction(this, "Action_mirevo_Managepresets", QStringLiteral("Manage presets..."));
    Action_Screen_GlobalWarp_Enabled =
        MakeScreenAction(this, "Action_Screen_GlobalWarp_Enabled", QStringLiteral("Screen-warp"));
    Action_Screen_GlobalWarp_Enabled->setCheckable(true);
    Action_Screen_GlobalWarp_Edit = MakeScreenAction(this, "Action_Screen_GlobalWarp_Edit", QStringLiteral("Edit..."));
    Action_Screen_Colormanagement_Global =
        MakeScreenAction(this, "Action_Screen_Colormanagement_Global", QStringLiteral("Colormanagement..."));
    Action_Screen_FreezeScreenBegin = MakeScreenAction(
        this, "Action_Screen_FreezeScreenBegin", QStringLiteral("Freeze screen"), QKeySequence(Qt::CTRL | Qt::Key_F));
    // The tool-panel twin of the freeze action; Ctrl+F stays with the one
    // above, so the key is never ambiguous.
    Action_mirevo_Toggle_FreezeScreen =
        MakeScreenAction(this, "Action_mirevo_Toggle_FreezeScreen", QStringLiteral("Freeze Screen"));
    Action_Screen_NoBorders_Windowed =
        MakeScreenAction(this, "Action_Screen_NoBorders_Windowed", QStringLiteral("No borders when windowed"));
    Action_Screen_NoBorders_Windowed->setCheckable(true);
    Action_Screen_NoBorders_Maximized =
        MakeScreenAction(this, "Action_Screen_NoBorders_Maximized", QStringLiteral("No borders when maximized"));
    Action_Screen_NoBorders_Maximized->setCheckable(true);
    Action_mirevo_FreeCameraMode_Toggle =
        MakeScreenAction(this, "Action_mirevo_FreeCameraMode_Toggle", QStringLiteral("User-Controlled-Camera"));
    Action_mirevo_FreeCameraMode_Toggle->setCheckable(true);
    Action_mirevo_ActualCamera_EnabledSyncronizedToProject =
        MakeScreenAction(this, "Action_mirevo_ActualCamera_EnabledSyncronizedToProject",
                         QStringLiteral("Camera synchronized to project (default)"));
    Action_mirevo_ActualCamera_EnabledSyncronizedToProject->setCheckable(true);
    Action_mirevo_ActualCamera_FreeCameraMode = MakeScreenAction(this, "Action_mirevo_ActualCamera_FreeCameraMode",
                                                                 QStringLiteral("Camera free (user controlled)"));
    Action_mirevo_ActualCamera_FreeCameraMode->setCheckable(true);
    Action_mirevo_ActualCamera_ToInitialPosition = MakeScreenAction(
        this, "Action_mirevo_ActualCamera_ToInitialPosition", QStringLiteral("Camera at initial position"));
    Action_mirevo_ActualCamera_ToInitialPosition->setCheckable(true);
    Action_mirevo_AllCamerasDefault = MakeScreenAction(this, "Action_mirevo_AllCamerasDefault",
                                                       QStringLiteral("ALL cameras synchronized to project"));
    Action_mirevo_Toggle_BlackScreen = MakeScreenAction(
        this, "Action_mirevo_Toggle_BlackScreen", QStringLiteral("Black Screen"), QKeySequence(Qt::CTRL | Qt::Key_B));
    Action_Screen_Maximized = MakeScreenAction(this, "Action_Screen_Maximized", QStringLiteral("Maximized"));
    Action_ScreenOnly =
        MakeScreenAction(this, "Action_ScreenOnly", QStringLiteral("Screen only"), QKeySequence(Qt::CTRL | Qt::Key_F4));
    Action_ScreenOnly->setCheckable(true);
    // Qt numbers the digit keys one after the other, so Key_0 + head gives the matching digit:
    // head 3 gets Ctrl+Alt+3. The object name is set afterwards because it contains the number.
    for (int head = 0; head < 10; ++head) {
        QAction* toggle = MakeScreenAction(
            this, "", QStringLiteral("Load-object: Load-on-Heads: Toggle Head[%1]").arg(head),
            QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key(Qt::Key_0 + head))));
        toggle->setObjectName(QStringLiteral("Action_Edit_LoadObject_Toggle_LoadOnHead_%1").arg(head));
        // The control is asked for at the trigger, so the key works on the one that is active at
        // that moment.
        Bind(toggle, [this, head] { ToggleLoadOnHead(head, ActiveControl()); });
        Action_Edit_LoadObject_Toggle_LoadOnHead[head] = toggle;
    }
    Action_EditMode_Function_CheckFiltergraphs =
        MakeScreenAction(this, "Action_EditMode_Function_CheckFiltergraphs",
                         QStringLiteral("Scan used codecs of all (selected) commands"));
    // The position in this list is cast to TSoftedgeAdjustment below, so captions and that type
    // must keep the same order. FillMenu() also counts on the first three being the mask entries.
    static const char* const cSoftedgeCaptions[6] = {"Masks to default brightness",
                                                     "Masks brighter",
                                                     "Masks darker",
                                                     "Non-overlapped area to default brightness",
                                                     "Non-overlapped area brighter",
                                                     "Non-overlapped area darker"};
    for (int i = 0; i < 6; ++i) {
        MI_Softedge[i] = new QAction(QString::fromLatin1(cSoftedgeCaptions[i]), this);
        MI_Softedge[i]->setObjectName(QStringLiteral("MI_Softedge_%1").arg(i));
        // Converted outside the lambda and captured by value, so each action keeps its own
        // adjustment after the loop has moved on.
        const auto adjustment = static_cast<TSoftedgeAdjustment>(i);
        Bind(MI_Softedge[i], [adjustment] { CallIfSet(OutputWindowServices().AdjustSoftedge, adjustment); });
    }

    Bind(Action_mirevo_EnableDisable, [this] { EnableDisable(); });
    // True limits this action to an enabled output; the hidden toggle below passes false.
    Bind(Action_mirevo_Fullscreen, [this] { ToggleFullscreen(true); });
    Bind(Action_ToggleFullscreen, [this] { ToggleFullscreen(false); });
    Bind(Action_mirevo_Settings,
         [] { CallIfSet(MainWindowServices().OpenGlobalSettingsPage, QStringLiteral("TabSheet_MirevoSettings")); });
    Bind(Action_Screen_Colormanagement_Global, [] {
        CallIfSet(MainWindowServices().OpenGlobalSettingsPage, QStringLiteral("TabSheet_mirevo_GlobalColorManagement"));
    });
    ForwardToOutput(Action_mirevo_ReInitialize, &TVisualOutputServices::ReInitialize);
    ForwardToOutput(Action_mirevo_Screenshot, &TVisualOutputServices::TakeScreenshot);
    Bind(Action_mirevo_BrightnessFullscreen_Increase,
         [] { CallIfSet(VisualOutputServices().ChangeFullscreenBrightness, 1); });
    Bind(Action_mirevo_BrightnessFullscreen_Decrease,
         [] { CallIfSet(VisualOutputServices().ChangeFullscreenBrightness, -1); });
    ForwardToOutput(Action_mirevo_BrightnessFullscreen_Default, &TVisualOutputServices::DefaultFullscreenBrightness);
    ForwardToOutput(Action_mirevo_Reload, &TVisualOutputServices::ReloadObjects);
    Bind(Action_mirevo_FullscreenResolution, [this] { FullscreenResolutionPopup(); });
    Forward(Action_mirevo_Multihead, &TOutputWindowServices::ToggleMultiheadMode);
    ForwardToOutput(Action_mirevo_WindowedMultihead, &TVisualOutputServices::ToggleWindowedMultihead);
    Bind(Action_Multihead_HeadsToShow, [] { CallIfSet(MultiheadServices().ExecuteHeadsToShowDialog); });
    Forward(Action_mirevo_Managepresets, &TOutputWindowServices::OpenMultiheadPresetsManager);
    // The mark is set from the value read back, so it falls back to off when the service is
    // missing or did not take the change.
    Bind(Action_Screen_GlobalWarp_Enabled, [this] {
        CallIfSet(MultiheadServices().SetGlobalWarpEnabled, !CallOr(MultiheadServices().GlobalWarpEnabled, false));
        Action_Screen_GlobalWarp_Enabled->setChecked(CallOr(MultiheadServices().GlobalWarpEnabled, false));
    });
    Bind(Action_Screen_GlobalWarp_Edit, [this] { GlobalWarpEdit(); });
    Bind(Action_Screen_FreezeScreenBegin, [this] { FreezeScreenBegin(); });
    // Both freeze actions run the same handler; they differ in shortcut and place.
    Bind(Action_mirevo_Toggle_FreezeScreen, [this] { FreezeScreenBegin(); });
    Bind(Action_Screen_NoBorders_Windowed, [this] { NoBordersWindowedToggle(); });
    Bind(Action_Screen_NoBorders_Maximized, [this] { NoBordersMaximizedToggle(); });
    Bind(Action_mirevo_FreeCameraMode_Toggle, [this] { ToggleUserCamera(); });
    ForwardToOutput(Action_mirevo_ActualCamera_EnabledSyncronizedToProject,
                    &TVisualOutputServices::ActiveCameraToShowPosition);
    ForwardToOutput(Action_mirevo_ActualCamera_FreeCameraMode, &TVisualOutputServices::ActiveCameraToFreeCameraMode);
    ForwardToOutput(Action_mirevo_ActualCamera_ToInitialPosition,
                    &TVisualOutputServices::ActiveCameraToInitialPosition);
    Bind(Action_mirevo_AllCamerasDefault, [this] { AllCamerasDefault(); });
    Forward(Action_mirevo_Toggle_BlackScreen, &TOutputWindowServices::ToggleBlackScreen);
    Forward(Action_Screen_Maximized, &TOutputWindowServices::ToggleOutputMaximized);
    Bind(Action_ScreenOnly, [this] { ScreenOnly(); });
    Bind(Action_EditMode_Function_CheckFiltergraphs, [this] { CheckFiltergraphs(ActiveControl()); });

    // The menus made from here on have no parent and are deleted in the destructor.
    PopupMenu_mirevo_Presets_BlackScreen = new QMenu(QStringLiteral("Black screen duration"));
    PopupMenu_mirevo_Presets_BlackScreen->setObjectName(QStringLiteral("PopupMenu_mirevo_Presets_BlackScreen"));
    PopupMenu_mirevo_Presets_FreezeScreen = new QMenu(QStringLiteral("Freeze screen duration"));
    PopupMenu_mirevo_Presets_FreezeScreen->setObjectName(QStringLiteral("PopupMenu_mirevo_Presets_FreezeScreen"));
    // Each duration gets one entry in either menu, and the lambdas capture the value, not the loop
    // variable.
    for (int ms : PresetTimesMS) {
        QAction* black = PopupMenu_mirevo_Presets_BlackScreen->addAction(PresetCaption(ms));
        black->setData(ms);
        connect(black, &QAction::triggered, this, [ms] { CallIfSet(RendererServices().SetBlackScreenDurationMS, ms); });
        QAction* freeze = PopupMenu_mirevo_Presets_FreezeScreen->addAction(PresetCaption(ms));
        freeze->setData(ms);
        connect(freeze, &QAction::triggered, this,
                [ms] { CallIfSet(VisualOutputServices().SetFreezeScreenFadeDurationMS, ms); });
    }
    PopupMenu_mirevo_FullscreenResolutions = new QMenu(QStringLiteral("Fullscreen resolution"));
    PopupMenu_mirevo_FullscreenResolutions->setObjectName(QStringLiteral("PopupMenu_mirevo_FullscreenResolutions"));
    PopupMenu_Screen_Cameras = new QMenu(QStringLiteral("Cameras"));
    PopupMenu_Screen_Cameras->setObjectName(QStringLiteral("PopupMenu_Screen_Cameras"));
    // The list of cameras is built anew each time the menu opens, since devices and their camera
    // state change in between.
    connect(PopupMenu_Screen_Cameras, &QMenu::aboutToShow, this, [this] { UpdateCamerasPopup(); });
    MI_Screen_GlobalWarp_Presets = new QMenu(QStringLiteral("Presets"));
    MI_Screen_GlobalWarp_Presets->setObjectName(QStringLiteral("MI_Screen_GlobalWarp_Presets"));
    // Rebuilt on opening as well, so the names and the marked preset are those of that moment.
    connect(MI_Screen_GlobalWarp_Presets, &QMenu::aboutToShow, this,
            [this] { AddWarpPresetSubMenuItems(MI_Screen_GlobalWarp_Presets); });

    // These items have no track of their own: marks, texts and the address they act on come from
    // PrepareHeaderPanelCameraItems() before the header menu is shown.
    MI_HeaderPanel_Camera_ControlledByUser = new QAction(QStringLiteral("Camera actually controlled by user"), this);
    MI_HeaderPanel_Camera_SynchronizedToProject =
        new QAction(QStringLiteral("Camera synchronized to project (default)"), this);
    MI_HeaderPanel_Camera_Free = new QAction(QStringLiteral("Camera free"), this);
    MI_HeaderPanel_Camera_InitialPosition = new QAction(QStringLiteral("Camera at initial position"), this);
    MI_HeaderPanel_Camera_Actual = new QAction(QStringLiteral("Actual camera"), this);
    MI_HeaderPanel_Camera_Actual->setStatusTip(QStringLiteral("Make this camera the actual one"));
    MI_HeaderPanel_Camera_Actual->setToolTip(QStringLiteral("Make this camera the actual one"));
    for (QAction* item :
         {MI_HeaderPanel_Camera_ControlledByUser, MI_HeaderPanel_Camera_SynchronizedToProject,
          MI_HeaderPanel_Camera_Free, MI_HeaderPanel_Camera_InitialPosition, MI_HeaderPanel_Camera_Actual})
        item->setCheckable(true);
    Bind(MI_HeaderPanel_Camera_InitialPosition,
         [this] { HeaderCameraWith([] { CallIfSet(VisualOutputServices().ActiveCameraToInitialPosition); }, false); });
    Bind(MI_HeaderPanel_Camera_SynchronizedToProject,
         [this] { HeaderCameraWith([] { CallIfSet(VisualOutputServices().ActiveCameraToShowPosition); }, false); });
    // Freeing the camera from the header also switches user control on, which the two items above
    // do not do.
    Bind(MI_HeaderPanel_Camera_Free,
         [this] { HeaderCameraWith([] { CallIfSet(VisualOutputServices().ActiveCameraToFreeCameraMode); }, true); });
    Bind(MI_HeaderPanel_Camera_ControlledByUser, [this] { HeaderCameraControlledByUser(); });
    Bind(MI_HeaderPanel_Camera_Actual, [this] { HeaderCameraActual(); });

    MouseUpDownEdit_BlackScreen_FadeTime =
        MakeScreenEdit("MouseUpDownEdit_BlackScreen_FadeTime", QStringLiteral("Black Screen duration in ms"));
    MouseUpDownEdit_FreezeScreen_FadeTime =
        MakeScreenEdit("MouseUpDownEdit_FreezeScreen_FadeTime", QStringLiteral("Freeze Screen duration in ms"));
    // textEdited comes from typing and not from setText(), so the values written by UpdateEdits()
    // are not sent back to the services.
    for (QLineEdit* edit : {MouseUpDownEdit_BlackScreen_FadeTime, MouseUpDownEdit_FreezeScreen_FadeTime}) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& Text) { FadeTimeEdited(edit, Text); });
        // On leaving, the idle pass writes the value in force again.
        connect(edit, &QLineEdit::editingFinished, this, [edit] { edit->setProperty("Tag", -1); });
    }
    MouseUpDownEdit_Screen_ActualCamera = MakeScreenEdit("MouseUpDownEdit_Screen_ActualCamera", QString());
    connect(MouseUpDownEdit_Screen_ActualCamera, &QLineEdit::textEdited, this,
            [this](const QString& Text) { ActualCameraEdited(Text); });
    // The same mark as for the two time fields: it lets UpdateEdits() write over the text even if
    // the focus stays in the field after Return.
    connect(MouseUpDownEdit_Screen_ActualCamera, &QLineEdit::editingFinished, this,
            [this] { MouseUpDownEdit_Screen_ActualCamera->setProperty("Tag", -1); });
    auto* camera = new TScreenCameraButton;
    camera->setObjectName(QStringLiteral("scButton_Screen_UserControlledCamera"));
    camera->setText(QStringLiteral("Cam"));
    camera->setMenu(PopupMenu_Screen_Cameras);
    // The mouse handling of the button checks for this mode before it sets aside a strip for the
    // arrow.
    camera->setPopupMode(QToolButton::MenuButtonPopup);
    // Makes Qt deliver the right button as plain press and release events, which OnRightUp depends
    // on.
    camera->setContextMenuPolicy(Qt::PreventContextMenu);
    camera->OnLeftUp = [this] { ToggleUserCamera(); };
    // Going through the action means that a right click does nothing while the action is disabled.
    camera->OnRightUp = [this] { Action_mirevo_AllCamerasDefault->trigger(); };
    scButton_Screen_UserControlledCamera = camera;
    // Kept as guarded pointers, because a panel that takes a control over may delete it before
    // this object goes.
    FControls = {MouseUpDownEdit_BlackScreen_FadeTime, MouseUpDownEdit_FreezeScreen_FadeTime,
                 MouseUpDownEdit_Screen_ActualCamera, scButton_Screen_UserControlledCamera};

    // The load-on-heads keys reach their actions through the window.
    if (auto* window = qobject_cast<QWidget*>(Parent))
        for (QAction* action : Action_Edit_LoadObject_Toggle_LoadOnHead) window->addAction(action);
    // Gives all controls their first state, before any later pass comes round.
    UpdateEnabled();
}

// Deletes a control when it still exists and no panel has become its parent; deleting one that a
// panel owns would take it away from under that panel.
TMainWindowScreen::~TMainWindowScreen() {
    // Controls placed in a panel belong to it (and may be gone already).
    for (const QPointer<QWidget>& control : FControls)
        if (control && !control->parentWidget()) delete control.data();
    // QMenu::addMenu() does not take over an existing menu, so these stay with this object even
    // after FillMenu() has put some of them into another menu.
    delete PopupMenu_mirevo_Presets_BlackScreen;
    delete PopupMenu_mirevo_Presets_FreezeScreen;
    delete PopupMenu_mirevo_FullscreenResolutions;
    delete PopupMenu_Screen_Cameras;
    delete MI_Screen_GlobalWarp_Presets;
}

bool TMainWindowScreen::OutputEnabled() const {
    IMirevoManager* output = OutputManager();
    return output && output->IsEnabled();
}

// Reads the whole settings record, flips one field and writes it back, so the other settings keep
// their values.
void TMainWindowScreen::EnableDisable() {
    IMirevoManager* output = OutputManager();
    if (!output) {
        GlobalApplicationHintText(QStringLiteral("Screen: no visual output to switch"), true);
        return;
    }
    TMirevoManagerSettings settings = output->GetSettings();
    settings.Enabled = !settings.Enabled;
    output->SetSettings(settings);
    // Asked again after the change, so the mark shows what the output really took over.
    Action_mirevo_EnableDisable->setChecked(output->GetSettings().Enabled);
}

// Without a visual output manager the output window itself goes full screen,
// on the screen it is on.
bool TMainWindowScreen::FullScreen() const {
    if (const auto& entry = VisualOutputServices().FullScreen) return entry();
    const TFormMirevoOutput* window = TFormMirevoOutput::Instance();
    return window && window->IsFullscreen();
}

// Tries the service first and falls back to the output window. The new state is the opposite of
// what FullScreen() reports at this moment, so there is no flag of its own to get out of step.
void TMainWindowScreen::ToggleFullscreen(bool OnlyWhileEnabled) {
    if (OnlyWhileEnabled && !OutputEnabled()) return;
    const bool value = !FullScreen();
    // Once the service is set it alone does the switching, and the window below is not touched.
    if (const auto& entry = VisualOutputServices().SetFullScreen) return entry(value);
    TFormMirevoOutput* window = TFormMirevoOutput::Instance();
    if (!window) return;
    if (value)
        window->EnterFullscreen(window->ScreenIndex());
    else if (window->IsFullscreen())
        window->LeaveFullscreen();
}

// The windows that the screen-only switches act on: top-level, without a parent, of a class
// derived from TFormZEL, and not the output window. The class is tested by name through Qt's meta
// object.
QList<QWidget*> TMainWindowScreen::OtherProgramWindows() const {
    QWidget* output = CallOr(OutputWindowServices().OutputWindow, static_cast<QWidget*>(nullptr));
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != output && !w->parentWidget() && w->inherits("TFormZEL")) windows.append(w);
    return windows;
}

// Minimises the other program windows when at least one of them is showing, and otherwise brings
// the minimised ones back. With one window showing and one minimised, the first call minimises the
// showing one and the next restores both.
void TMainWindowScreen::ScreenOnly() {
    QWidget* output = CallOr(OutputWindowServices().OutputWindow, static_cast<QWidget*>(nullptr));
    if (output && output->isVisible()) output->setFocus();
    const QList<QWidget*> windows = OtherProgramWindows();
    // Stays true for an empty list, so with no other windows the mark is cleared and the loop has
    // nothing to do.
    bool allHidden = true;
    for (QWidget* w : windows)
        if (w->isVisible() && !w->isMinimized()) allHidden = false;
    // The mark tells the state after this call: set when the windows are about to be minimised,
    // cleared when they come back. It also undoes the flip Qt made on the click.
    Action_ScreenOnly->setChecked(!allHidden);
    // The state before minimising is kept on the window, so that the way
    // back restores maximised windows as maximised.
    static const char* const cStateBefore = "ZEL_ScreenOnly_StateBefore";
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget* w = *it;
        if (allHidden) {
            // A window that is hidden but not minimised was not put away by this switch and stays
            // hidden.
            if (!w->isMinimized()) continue;
            const QVariant before = w->property(cStateBefore);
            // A window without a stored state, for instance one the user had minimised, comes back
            // in its normal size.
            const auto state =
                before.isValid() ? Qt::WindowStates(before.toInt()) : Qt::WindowStates(Qt::WindowNoState);
            // The minimised bit is taken out in case the stored state contains it; otherwise the
            // window would stay down.
            w->setWindowState(state & ~Qt::WindowMinimized);
        } else if (w->isVisible() && !w->isMinimized()) {
            // Stored before the minimised bit is added. A maximised window thus keeps its
            // maximised bit and gets it back later.
            w->setProperty(cStateBefore, int(w->windowState()));
            w->setWindowState(w->windowState() | Qt::WindowMinimized);
        }
    }
    // Called after the loop, when all windows have reached their new state.
    CallIfSet(MainWindowServices().SaveWindowLayout);
    // Changing the other windows can move the activation, so the output window is brought to the
    // front and focused again at the end.
    if (output && output->isVisible()) {
        output->raise();
        output->activateWindow();
        output->setFocus();
    }
}

// The version that takes a number: from 1.0 up the windows are hidden, below that shown. It uses
// setVisible(), not minimising, so it neither stores nor reads the window state that ScreenOnly()
// keeps.
void TMainWindowScreen::SetScreenOnly(double Number) {
    const bool hide = Number >= 1.0;
    for (QWidget* w : OtherProgramWindows()) w->setVisible(!hide);
    QWidget* output = CallOr(OutputWindowServices().OutputWindow, static_cast<QWidget*>(nullptr));
    // Exactly 1.0 also brings the output window to the front; 2.0, for example, hides the others
    // and leaves the activation as it is.
    if (Number == 1.0 && output && output->isVisible() && !output->isActiveWindow()) {
        output->raise();
        output->activateWindow();
        output->setFocus();
    }
    // The mark is worked out from the windows themselves and not from Number.
    ScreenOnlyUpdate();
}

// Brings the mark in line with what is on the screen: it is set when no other program window is
// showing, which includes having none.
void TMainWindowScreen::ScreenOnlyUpdate() {
    bool anyShowing = false;
    for (QWidget* w : OtherProgramWindows())
        if (w->isVisible() && !w->isMinimized()) anyShowing = true;
    Action_ScreenOnly->setChecked(!anyShowing);
}

// Starts a freeze that lasts until switched off, or ends one of that kind. Which of the two is
// decided by the renderer's state, not by a mark kept here.
void TMainWindowScreen::FreezeScreenBegin() {
    const TRendererServices& R = RendererServices();
    const TVisualOutputServices& V = VisualOutputServices();
    switch (CallOr(R.FreezeScreenState, TFreezeScreenState::None)) {
        case TFreezeScreenState::UntilManualOff:
            // Durations come from the visual-output services and count as 0 when that entry is
            // missing.
            CallIfSet(R.EndFreezeScreen, CallOr(V.FreezeScreenFadeDurationMS, 0), rfmImmediate);
            break;
        case TFreezeScreenState::None:
            CallIfSet(R.BeginFreezeScreen, CallOr(V.FreezeScreenTimeOutMS, 0), CallOr(V.FreezeScreenFadeDurationMS, 0),
                      frmFreezeUntilManualOFF);
            break;
        // A freeze of the automatic kind is left to itself; the key neither ends it nor turns it
        // into a manual one.
        case TFreezeScreenState::Automatic:
            break;
    }
}

// Shared by the menu action and the left click on the camera button. The mark is read back after
// the change, and the tracks are redrawn after it, so that they see the new state.
void TMainWindowScreen::ToggleUserCamera() {
    CallIfSet(VisualOutputServices().SetUserCameraControlActive,
              !CallOr(VisualOutputServices().UserCameraControlActive, false));
    Action_mirevo_FreeCameraMode_Toggle->setChecked(CallOr(VisualOutputServices().UserCameraControlActive, false));
    CallIfSet(MainWindowServices().RedrawTracks);
}

void TMainWindowScreen::AllCamerasDefault() {
    CallIfSet(VisualOutputServices().AllCamerasSynchronized);
    CallIfSet(MainWindowServices().RedrawTracks);
}

// The service fills the menu, so without it there is nothing to show and the old entries stay.
// popup() returns at once, so the menu has to outlive this call and is a member.
void TMainWindowScreen::FullscreenResolutionPopup() {
    if (!VisualOutputServices().BuildFullscreenResolutionMenu) return;
    PopupMenu_mirevo_FullscreenResolutions->clear();
    VisualOutputServices().BuildFullscreenResolutionMenu(PopupMenu_mirevo_FullscreenResolutions);
    PopupMenu_mirevo_FullscreenResolutions->popup(QCursor::pos());
}

// The stored setting is flipped and read back, so the mark is right even if the change was not
// taken.
void TMainWindowScreen::NoBordersWindowedToggle() {
    CallIfSet(VisualOutputServices().SetNoBordersIfWindowed,
              !CallOr(VisualOutputServices().NoBordersIfWindowed, false));
    Action_Screen_NoBorders_Windowed->setChecked(CallOr(VisualOutputServices().NoBordersIfWindowed, false));
}

// Unlike the windowed setting this one has two receivers: the stored value is changed first, and
// what is then in force is handed to the output, so both agree.
void TMainWindowScreen::NoBordersMaximizedToggle() {
    CallIfSet(VisualOutputServices().SetNoBordersIfMaximized,
              !CallOr(VisualOutputServices().NoBordersIfMaximized, false));
    const bool value = CallOr(VisualOutputServices().NoBordersIfMaximized, false);
    CallIfSet(VisualOutputServices().SetOutputNoBordersIfMaximized, value);
    Action_Screen_NoBorders_Maximized->setChecked(value);
}

// Refills the presets menu with the names available now, marking the current one. Runs each time
// the menu is about to show.
void TMainWindowScreen::AddWarpPresetSubMenuItems(QMenu* Base) {
    if (!Base) return;
    // The lock covers the reading of current name and list, so both belong together; the guard
    // releases it however the function ends.
    CallIfSet(MultiheadServices().LockPresets);
    const auto unlock = qScopeGuard([] { CallIfSet(MultiheadServices().UnLockPresets); });
    // Deletes the old entries along with their connections, so an item captured below does not
    // outlive its menu entry.
    Base->clear();
    const QString current = CallOr(MultiheadServices().GlobalWarpName, QString());
    for (const QString& name : CallOr(MultiheadServices().AvailableWarpNames, QStringList())) {
        // The name is kept with the item, so a "&" in it is shown, not
        // taken as the accelerator, and comes back whole on a click.
        QString caption = name;
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = Base->addAction(caption);
        item->setData(name);
        item->setToolTip(name);
        item->setStatusTip(name);
        item->setCheckable(true);
        item->setChecked(name == current);
        connect(item, &QAction::triggered, this, [this, item] { WarpPresetSubMenuClick(item); });
    }
}

// Takes the name from the item's data; the caption may have its "&" doubled.
void TMainWindowScreen::WarpPresetSubMenuClick(QAction* Item) {
    if (!Item) return;
    CallIfSet(MultiheadServices().SetGlobalWarpName, Item->data().toString());
}

// The editor starts with the current name. Only if it reports success is the name, as it stands
// then, made the global one.
void TMainWindowScreen::GlobalWarpEdit() {
    QString name = CallOr(MultiheadServices().GlobalWarpName, QString());
    if (CallOr(MultiheadServices().EditWarp, false, name)) CallIfSet(MultiheadServices().SetGlobalWarpName, name);
}

// Minus 1 stands for no active scene device, which callers test with active >= 0.
int TMainWindowScreen::ActiveAddress() const { return CallOr(VisualOutputServices().ActiveSceneDevice, -1); }

// Rebuilds the cameras menu in three parts: the camera actions, the devices with a free camera,
// and the drawn devices in sync.
void TMainWindowScreen::UpdateCamerasPopup() {
    // Has to come before the copying below, because the entries take over mark and availability of
    // the source actions.
    UpdateEnabled();
    QMenu* menu = PopupMenu_Screen_Cameras;
    menu->clear();
    // The menu gets copies that trigger the real actions, so clear() can delete its entries
    // without touching the originals.
    for (QAction* source : {Action_mirevo_AllCamerasDefault, Action_mirevo_ActualCamera_EnabledSyncronizedToProject,
                            Action_mirevo_ActualCamera_FreeCameraMode, Action_mirevo_ActualCamera_ToInitialPosition}) {
        QAction* item = menu->addAction(source->text());
        item->setShortcut(source->shortcut());
        item->setCheckable(source->isCheckable());
        item->setChecked(source->isChecked());
        item->setEnabled(source->isEnabled());
        connect(item, &QAction::triggered, source, &QAction::trigger);
    }
    // Both lists go by the device's own address: the scene device of that
    // address tells whether its camera is free.
    const std::vector<TUsedObjectDevice> devices =
        CallOr(VisualOutputServices().UsedObjectDevices, std::vector<TUsedObjectDevice>());
    // Adds one device entry. The address is captured by value, as the device list is gone by the
    // time the entry is clicked.
    auto addDevice = [this, menu](int Address, bool Free) {
        QString caption = QStringLiteral("Dev[%1]").arg(Address);
        if (Free) caption += QStringLiteral(" (Camera free)");
        QAction* item = menu->addAction(caption);
        item->setData(Address);
        connect(item, &QAction::triggered, this, [Address] {
            // Addresses from 0 to 299 are accepted, as in the camera field; a click on any other
            // does nothing.
            if (Address < 0 || Address > 299) return;
            CallIfSet(VisualOutputServices().SetActiveSceneDevice, Address);
            CallIfSet(MainWindowServices().RedrawTracks);
        });
    };
    menu->addSeparator();
    // A disabled entry serves as a heading that cannot be chosen.
    menu->addAction(QStringLiteral("Cameras free: "))->setEnabled(false);
    // A device with a free camera is listed whether or not it is drawn, so that it can be found
    // and put back in sync.
    for (const TUsedObjectDevice& device : devices)
        if (CallOr(VisualOutputServices().SceneDeviceFreeCameraMode, false, device.Address))
            addDevice(device.Address, true);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Cameras in sync:"))->setEnabled(false);
    // Devices in sync are listed only while they are drawn, which keeps the list to those in use.
    for (const TUsedObjectDevice& device : devices)
        if (device.Drawn && !CallOr(VisualOutputServices().SceneDeviceFreeCameraMode, false, device.Address))
            addDevice(device.Address, false);
}

// Call this before the header items are shown for a track: it stores the address that their
// handlers act on and sets marks and texts. It returns the caption for that header.
QString TMainWindowScreen::PrepareHeaderPanelCameraItems(int TrackAddress) {
    FHeaderPanelAddress = TrackAddress;
    const int active = ActiveAddress();
    const bool userControl = CallOr(VisualOutputServices().UserCameraControlActive, false);
    const bool trackFree = CallOr(VisualOutputServices().SceneDeviceFreeCameraMode, false, TrackAddress);
    const bool activeFree = active >= 0 && CallOr(VisualOutputServices().SceneDeviceFreeCameraMode, false, active);
    // All three have to hold: user control is on, this track's camera is free, and this track is
    // the active one. With control on but device 5 active, the item stays unmarked for track 2.
    MI_HeaderPanel_Camera_ControlledByUser->setChecked(userControl && trackFree && active == TrackAddress);
    // The shortcuts are taken from the actions on every call, so a key changed in the meantime is
    // shown correctly.
    MI_HeaderPanel_Camera_ControlledByUser->setShortcut(Action_mirevo_FreeCameraMode_Toggle->shortcut());
    MI_HeaderPanel_Camera_SynchronizedToProject->setChecked(!trackFree);
    MI_HeaderPanel_Camera_SynchronizedToProject->setShortcut(
        Action_mirevo_ActualCamera_EnabledSyncronizedToProject->shortcut());
    MI_HeaderPanel_Camera_Free->setChecked(trackFree);
    MI_HeaderPanel_Camera_InitialPosition->setChecked(
        CallOr(VisualOutputServices().SceneDeviceCameraHasInitialStatus, false, TrackAddress));
    // The text names the active device if it is another one, then its camera state. For track 2
    // with a free camera on device 5 and no user control it reads "Actual camera [5] [free]".
    QString actual =
        active == TrackAddress ? QStringLiteral("Actual camera") : QStringLiteral("Actual camera [%1]").arg(active);
    if (userControl && activeFree)
        actual += QStringLiteral(" [Controlled-Camera]");
    else if (activeFree)
        actual += QStringLiteral(" [free]");
    else
        actual += QStringLiteral(" [synced to project]");
    MI_HeaderPanel_Camera_Actual->setText(actual);
    MI_HeaderPanel_Camera_Actual->setChecked(active == TrackAddress);
    // A track that is already the active one cannot be chosen again.
    MI_HeaderPanel_Camera_Actual->setEnabled(active != TrackAddress);
    return QStringLiteral("- mirevo-track[%1]-header -").arg(TrackAddress);
}

// The camera services work on the active device. So the header's track is made active for the
// length of Step and the former device put back: with 5 active and the header of track 2, the
// order is 2, Step, 5.
void TMainWindowScreen::HeaderCameraWith(const std::function<void()>& Step, bool UserControlOn) {
    // A negative address means that no track header has been prepared, and then nothing is
    // switched.
    if (!OutputEnabled() || FHeaderPanelAddress < 0) return;
    const int previous = ActiveAddress();
    CallIfSet(VisualOutputServices().SetActiveSceneDevice, FHeaderPanelAddress);
    // Comes after the switch of the device and before Step, so user control begins with the
    // header's track as the active one.
    if (UserControlOn) CallIfSet(VisualOutputServices().SetUserCameraControlActive, true);
    Step();
    CallIfSet(VisualOutputServices().SetActiveSceneDevice, previous);
    CallIfSet(MainWindowServices().RedrawTracks);
}

// Switches user control for the header's track. Switching on leaves that track active, unlike
// HeaderCameraWith(), because the user is to go on steering it; switching off leaves the active
// device alone.
void TMainWindowScreen::HeaderCameraControlledByUser() {
    if (!OutputEnabled() || FHeaderPanelAddress < 0) return;
    if (CallOr(VisualOutputServices().UserCameraControlActive, false)) {
        CallIfSet(VisualOutputServices().SetUserCameraControlActive, false);
    } else {
        // The track becomes active first, so that control begins on its camera.
        CallIfSet(VisualOutputServices().SetActiveSceneDevice, FHeaderPanelAddress);
        CallIfSet(VisualOutputServices().SetUserCameraControlActive, true);
    }
    Action_mirevo_FreeCameraMode_Toggle->setChecked(CallOr(VisualOutputServices().UserCameraControlActive, false));
    CallIfSet(MainWindowServices().RedrawTracks);
}

// Makes the header's track the active device for good, without changing any camera's mode.
void TMainWindowScreen::HeaderCameraActual() {
    if (!OutputEnabled() || FHeaderPanelAddress < 0) return;
    CallIfSet(VisualOutputServices().SetActiveSceneDevice, FHeaderPanelAddress);
    CallIfSet(MainWindowServices().RedrawTracks);
}

// Runs on each keystroke, so a number takes effect while it is being typed: for 12, device 1 is
// activated first and then device 12.
void TMainWindowScreen::ActualCameraEdited(const QString& Text) {
    const int active = ActiveAddress();
    bool ok = false;
    int address = Text.trimmed().toInt(&ok);
    // Text that is no number, an empty field included, counts as the present address and so
    // changes nothing.
    if (!ok) address = active;
    if (address != active) {
        if (address < 0 || address > 299) {
            // Out of range, such as 300, puts the present address back into the field. setText()
            // does not emit textEdited, so this does not start the handler again.
            MouseUpDownEdit_Screen_ActualCamera->setText(QString::number(active));
        } else {
            CallIfSet(VisualOutputServices().SetActiveSceneDevice, address);
            CallIfSet(MainWindowServices().RedrawTracks);
        }
    }
    // Needed after each change, because the width is fixed to the text.
    FitActualCameraWidth();
}

// Fixes the field's width to its present text plus one blank, so every place that changes the text
// has to call this afterwards.
void TMainWindowScreen::FitActualCameraWidth() {
    QLineEdit* edit = MouseUpDownEdit_Screen_ActualCamera;
    QStyleOptionFrame option;
    option.initFrom(edit);
    const int text = edit->fontMetrics().horizontalAdvance(edit->text() + QLatin1Char(' '));
    const QMargins margins = edit->textMargins() + edit->contentsMargins();
    // The style adds its own frame around the text size, so the result fits whatever style is in
    // use.
    const QSize fitted = edit->style()->sizeFromContents(
        QStyle::CT_LineEdit, &option, QSize(text + margins.left() + margins.right(), edit->height()), edit);
    edit->setFixedWidth(fitted.width());
}

// Passes the typed number on at once to the service belonging to the field. Text that is no number
// yet, such as an emptied field, is ignored and the last value stays in force.
void TMainWindowScreen::FadeTimeEdited(QLineEdit* Edit, const QString& Text) {
    bool ok = false;
    const int ms = Text.trimmed().toInt(&ok);
    if (!ok) return;
    if (Edit == MouseUpDownEdit_BlackScreen_FadeTime)
        CallIfSet(RendererServices().SetBlackScreenDurationMS, ms);
    else if (Edit == MouseUpDownEdit_FreezeScreen_FadeTime)
        CallIfSet(VisualOutputServices().SetFreezeScreenFadeDurationMS, ms);
}

// Ends each pass of UpdateEnabled() and shows in the three fields the values now in force.
void TMainWindowScreen::UpdateEdits() {
    // A field the user is in keeps its text until editing finished set its
    // "Tag" to -1; a field without focus always shows the value in force. The
    // marker is only looked at (and cleared) while the field has focus: a
    // property look-up walks the widget's property names, too much for every
    // pass.
    auto rewrite = [](QLineEdit* Edit, const QString& Text) {
        if (Edit->hasFocus()) {
            // Without the mark the user is still typing. A field that does not have the property
            // yet reads as 0, which also means hands off.
            if (Edit->property("Tag").toInt() != -1) return;
            // The mark is good for one rewrite; after it, new typing in the same field is
            // protected again.
            Edit->setProperty("Tag", 0);
        }
        // An equal text is not written again, because setText() would move the cursor and drop the
        // selection.
        if (Edit->text() != Text) Edit->setText(Text);
    };
    rewrite(MouseUpDownEdit_BlackScreen_FadeTime, QString::number(CallOr(RendererServices().BlackScreenDurationMS, 0)));
    rewrite(MouseUpDownEdit_FreezeScreen_FadeTime,
            QString::number(CallOr(VisualOutputServices().FreezeScreenFadeDurationMS, 0)));
    // No active scene device: an empty edit.
    const int active = ActiveAddress();
    const QString before = MouseUpDownEdit_Screen_ActualCamera->text();
    rewrite(MouseUpDownEdit_Screen_ActualCamera, active >= 0 ? QString::number(active) : QString());
    // rewrite() may have left the text alone, so the width is worked out only after a real change.
    if (MouseUpDownEdit_Screen_ActualCamera->text() != before) FitActualCameraWidth();
}

// Null when the parent is not the editor window or that has no active control; both users of the
// result test for it.
TMehrSpurControl* TMainWindowScreen::ActiveControl() const {
    auto* window = qobject_cast<TFormMehrspurEditor*>(parent());
    return window ? window->ActiveMehrSpurControl() : nullptr;
}

// Adds a head to all selected load-object commands or removes it from all of them. One command
// decides the direction, so a mixed selection ends up alike and does not flip command by command.
void TMainWindowScreen::ToggleLoadOnHead(int Head, TMehrSpurControl* Control) {
    const TVisualTrackServices& S = VisualTrackServices();
    // Heads run from 0 to 9. Both services are needed, one to read and one to write, and nothing
    // is changed while commands are under exclusive access.
    if (Head < 0 || Head > 9 || !S.LoadOnHeads || !S.SetLoadOnHead || ExclusiveCommandAccessCounter_IsActive()) return;
    if (!Control || Control->SpurBearbeitungsModus() == SBM_Locked) return;
    TMehrSpurProjekt* project = Control->MehrSpurProjektPtr();
    TCommandListmanager* M = project ? project->CommandListManager() : nullptr;
    if (!M) return;
    // Held until the function returns, so it covers the search, both undo calls and the changes.
    // If it is refused, nothing has been touched yet.
    TCommandAccess access(M, true);
    if (!access.Granted()) return;
    // The focused command decides; when it is no load-object command, the
    // first selected one that is.
    std::vector<int> heads;
    TCustomCommand* focused = M->SelectedCommand();
    // The focused command counts only if it is also selected, since the change goes to the
    // selected ones.
    bool found = focused && focused->Selected() && S.LoadOnHeads(focused, heads);
    for (int i = 0; !found && i < M->SelectedCommandsCount(); ++i) {
        // Emptied before each question, so the list that decides holds nothing from a command
        // asked earlier.
        heads.clear();
        found = S.LoadOnHeads(M->GetSelectedCommands(i), heads);
    }
    if (!found) return;
    // With heads 0 and 2 on the deciding command, head 2 is removed and head 3 added. An empty
    // list leads to adding.
    const bool add = heads.empty() || std::find(heads.begin(), heads.end(), Head) == heads.end();
    const QString text =
        add ? QStringLiteral("Load-on-Heads: Adding Head[%1] to selected Load-object commands").arg(Head)
            : QStringLiteral("Load-on-Heads: Removing Head[%1] from selected Load-object commands").arg(Head);
    // The two undo calls enclose the change: the first, with true, before any command is touched,
    // the second, with false, after the last, both with the same text.
    CallIfSet(M->OnUndoMerken, text, true, true, false);
    for (int i = 0; i < M->SelectedCommandsCount(); ++i) {
        TCustomCommand* command = M->GetSelectedCommands(i);
        std::vector<int> own;
        // The list is read here just to learn whether this is a load-object command; its contents
        // do not alter the direction chosen above.
        if (command && S.LoadOnHeads(command, own)) S.SetLoadOnHead(command, Head, add);
    }
    CallIfSet(M->OnUndoMerken, text, false, true, false);
}

// Checks the codecs of the selected commands, or of all when none is selected, marks the project
// as changed when a check changed something, and reports the counts. It runs in one go and lets
// events through now and then to stay visible.
void TMainWindowScreen::CheckFiltergraphs(TMehrSpurControl* Control) {
    // The scan lets events run, so it could be started again from inside itself; the flag turns
    // that second start away.
    if (ExclusiveCommandAccessCounter_IsActive() || ScanFiltergraphsRekursion) return;
    if (GlobalMediaManager && (GlobalMediaManager->IsProjectLoading() || GlobalMediaManager->IsMacroLoading.load()))
        return;
    TMehrSpurProjekt* project = Control ? Control->MehrSpurProjektPtr() : nullptr;
    TCommandListmanager* M = project ? project->CommandListManager() : nullptr;
    if (!M) return;

    // Everything set from here to the guard is undone by the guard in reverse order, also on the
    // early returns below.
    ScanFiltergraphsRekursion = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ExclusiveCommandAccessCounter_Change(true);
    // Declared before the guard and therefore destroyed after it, so the filter has been removed
    // from the application before the object goes.
    TCodecScanInputFilter input;
    qApp->installEventFilter(&input);
    const auto restore = qScopeGuard([this, &input] {
        qApp->removeEventFilter(&input);
        ExclusiveCommandAccessCounter_Change(false);
        QApplication::restoreOverrideCursor();
        ScanFiltergraphsRekursion = false;
    });

    int checked = 0, changed = 0;
    // Stays false when there is no command to look at, which suppresses the closing report.
    bool scoped = false;
    {
        // The access lasts for the inner block, so it is given back before the closing report.
        TCommandAccess access(M, false);
        if (!access.Granted()) return;
        std::vector<TCustomCommand*> scope;
        // The commands are gathered up front, so total is known for the progress hint.
        if (M->SelectedCommandsCount() > 0) {
            for (int i = 0; i < M->SelectedCommandsCount(); ++i) scope.push_back(M->GetSelectedCommands(i));
        } else {
            // The search struct carries the position from the first call to the following ones.
            TCommandsSearchStruct search;
            for (TCustomCommand* c = M->FindFirstCommand(search); c; c = M->FindNextCommand(search)) scope.push_back(c);
        }
        scoped = !scope.empty();
        const int total = int(scope.size());
        QElapsedTimer redraw;
        redraw.start();
        for (int i = 0; i < total; ++i) {
            TCustomCommand* command = scope[size_t(i)];
            // A null entry or a missing service counts as not checked.
            const TCodecCheckResult result =
                command ? CallOr(MediaSourcesServices().CheckUsedCodecs, TCodecCheckResult::NotChecked, command)
                        : TCodecCheckResult::NotChecked;
            if (result != TCodecCheckResult::NotChecked) {
                // Counts the commands that really had something to check, so it can lag behind the
                // position: the third of ten may be shown as "3 of 10 (2 streams, ...)". The
                // number of changes in the hint does not yet include this command.
                ++checked;
                MainWindowHintText(
                    QStringLiteral("Checking used codecs of command %1 of %2 (%3 streams, %4 changed)...")
                        .arg(i + 1)
                        .arg(total)
                        .arg(checked)
                        .arg(changed));
                if (result == TCodecCheckResult::Changed) {
                    ++changed;
                    project->SetFileDirty(true);
                }
            }
            // Twice a second at most, events are let through. This redraws the windows and is also
            // the moment when an Esc press reaches the filter, so the key is answered with a short
            // delay.
            if (redraw.elapsed() >= 500) {
                redraw.restart();
                QCoreApplication::processEvents();
            }
            // Not asked after the last command, when there is nothing left to stop.
            if (input.EscapePressed && i + 1 < total) {
                input.EscapePressed = false;
                // The filter would swallow the clicks and keys meant for the question, so it is
                // taken off while the dialog is open and put back right after.
                qApp->removeEventFilter(&input);
                const int answer = MessageBox(QStringLiteral("Do you want to cancel the scan of used codecs?"),
                                              QStringLiteral("You pressed escape..."), MB_YESNO, MessageBoxTimeOutMS);
                qApp->installEventFilter(&input);
                // Any answer but yes goes on with the next command. Stopping keeps what has been
                // done so far, and the report gives the counts up to here.
                if (answer == mrYes) break;
            }
        }
    }
    if (!scoped) return;
    MainWindowHintText(QStringLiteral("Checking used codecs finished (%1 of %2 changed)").arg(changed).arg(checked));
    MessageBox(QStringLiteral("%1 of %2 stream-configurations changed").arg(changed).arg(checked),
               QStringLiteral("Checking used codecs finished"), MB_OK, MessageBoxTimeOutMS);
}

// Brings actions, menus and fields in line with the services present now. An action counts as
// available when the entry it would call is set, so a missing service shows as a disabled action
// and not as one without effect.
void TMainWindowScreen::UpdateEnabled() {
    // The availability of the actions is gathered first and applied only
    // when it differs from the last pass (or an action that should be
    // unavailable was enabled meanwhile): applying it asks each action's
    // properties and rule.
    std::vector<std::pair<QAction*, bool>> wanted;
    // The size of the last pass is a good guess, as each pass collects the same actions.
    wanted.reserve(FAvailability.size());
    auto available = [&wanted](QAction* Action, bool Available) { wanted.emplace_back(Action, Available); };
    const bool output = OutputManager() != nullptr;
    available(Action_mirevo_EnableDisable, output);
    // Marks are written directly on each pass; just the availability goes through the list that is
    // compared at the end.
    Action_mirevo_EnableDisable->setChecked(OutputEnabled());
    // Either way that ToggleFullscreen() can take is enough: the service or an existing output
    // window.
    const bool canSwitch = VisualOutputServices().SetFullScreen || TFormMirevoOutput::Instance();
    // The visible action also needs the output manager, because its handler asks whether the
    // output is enabled.
    available(Action_mirevo_Fullscreen, output && canSwitch);
    available(Action_ToggleFullscreen, canSwitch);
    available(Action_mirevo_Settings, bool(MainWindowServices().OpenGlobalSettingsPage));
    available(Action_Screen_Colormanagement_Global, bool(MainWindowServices().OpenGlobalSettingsPage));
    available(Action_mirevo_Toggle_BlackScreen, bool(OutputWindowServices().ToggleBlackScreen));
    available(Action_Screen_Maximized, bool(OutputWindowServices().ToggleOutputMaximized));
    available(Action_mirevo_ReInitialize, bool(VisualOutputServices().ReInitialize));
    available(Action_mirevo_Screenshot, bool(VisualOutputServices().TakeScreenshot));
    available(Action_mirevo_BrightnessFullscreen_Increase, bool(VisualOutputServices().ChangeFullscreenBrightness));
    available(Action_mirevo_BrightnessFullscreen_Decrease, bool(VisualOutputServices().ChangeFullscreenBrightness));
    available(Action_mirevo_BrightnessFullscreen_Default, bool(VisualOutputServices().DefaultFullscreenBrightness));
    available(Action_mirevo_Reload, bool(VisualOutputServices().ReloadObjects));
    available(Action_mirevo_FullscreenResolution, bool(VisualOutputServices().BuildFullscreenResolutionMenu));
    available(Action_mirevo_Multihead, bool(OutputWindowServices().ToggleMultiheadMode));
    Action_mirevo_Multihead->setChecked(CallOr(VisualOutputServices().MultiheadMode, false));
    available(Action_mirevo_WindowedMultihead, bool(VisualOutputServices().ToggleWindowedMultihead));
    Action_mirevo_WindowedMultihead->setChecked(CallOr(VisualOutputServices().WindowedMultiheadMode, false));
    available(Action_Multihead_HeadsToShow, bool(MultiheadServices().ExecuteHeadsToShowDialog));
    available(Action_mirevo_Managepresets, bool(OutputWindowServices().OpenMultiheadPresetsManager));
    available(Action_Screen_GlobalWarp_Enabled, bool(MultiheadServices().SetGlobalWarpEnabled));
    Action_Screen_GlobalWarp_Enabled->setChecked(CallOr(MultiheadServices().GlobalWarpEnabled, false));
    available(Action_Screen_GlobalWarp_Edit, bool(MultiheadServices().EditWarp));
    // Menus and fields are not part of the list, which holds actions, and are set directly. The
    // presets need both the names and a way to set one.
    MI_Screen_GlobalWarp_Presets->setEnabled(bool(MultiheadServices().AvailableWarpNames) &&
                                             bool(MultiheadServices().SetGlobalWarpName));
    for (QAction* item : MI_Softedge) available(item, bool(OutputWindowServices().AdjustSoftedge));
    // Begin, end and state are all needed, since the handler chooses between beginning and ending
    // by the state.
    const bool freeze = RendererServices().BeginFreezeScreen && RendererServices().EndFreezeScreen &&
                        RendererServices().FreezeScreenState;
    available(Action_Screen_FreezeScreenBegin, freeze);
    available(Action_mirevo_Toggle_FreezeScreen, freeze);
    available(Action_Screen_NoBorders_Windowed, bool(VisualOutputServices().SetNoBordersIfWindowed));
    Action_Screen_NoBorders_Windowed->setChecked(CallOr(VisualOutputServices().NoBordersIfWindowed, false));
    available(Action_Screen_NoBorders_Maximized, bool(VisualOutputServices().SetNoBordersIfMaximized));
    Action_Screen_NoBorders_Maximized->setChecked(CallOr(VisualOutputServices().NoBordersIfMaximized, false));
    available(Action_mirevo_FreeCameraMode_Toggle, bool(VisualOutputServices().SetUserCameraControlActive));
    Action_mirevo_FreeCameraMode_Toggle->setChecked(CallOr(VisualOutputServices().UserCameraControlActive, false));
    const int active = ActiveAddress();
    const bool activeFree = active >= 0 && CallOr(VisualOutputServices().SceneDeviceFreeCameraMode, false, active);
    available(Action_mirevo_ActualCamera_EnabledSyncronizedToProject,
              bool(VisualOutputServices().ActiveCameraToShowPosition));
    // With no active device neither this mark nor the free one is set; with one, exactly one of
    // the two is.
    Action_mirevo_ActualCamera_EnabledSyncronizedToProject->setChecked(active >= 0 && !activeFree);
    available(Action_mirevo_ActualCamera_FreeCameraMode, bool(VisualOutputServices().ActiveCameraToFreeCameraMode));
    Action_mirevo_ActualCamera_FreeCameraMode->setChecked(activeFree);
    available(Action_mirevo_ActualCamera_ToInitialPosition, bool(VisualOutputServices().ActiveCameraToInitialPosition));
    Action_mirevo_ActualCamera_ToInitialPosition->setChecked(
        active >= 0 && CallOr(VisualOutputServices().SceneDeviceCameraHasInitialStatus, false, active));
    available(Action_mirevo_AllCamerasDefault, bool(VisualOutputServices().AllCamerasSynchronized));
    // The same pair of services that ToggleLoadOnHead() asks for before it does anything.
    for (QAction* toggle : Action_Edit_LoadObject_Toggle_LoadOnHead)
        available(toggle, VisualTrackServices().LoadOnHeads && VisualTrackServices().SetLoadOnHead);
    available(Action_EditMode_Function_CheckFiltergraphs, bool(MediaSourcesServices().CheckUsedCodecs));
    PopupMenu_mirevo_Presets_BlackScreen->setEnabled(bool(RendererServices().SetBlackScreenDurationMS));
    PopupMenu_mirevo_Presets_FreezeScreen->setEnabled(bool(VisualOutputServices().SetFreezeScreenFadeDurationMS));
    MouseUpDownEdit_BlackScreen_FadeTime->setEnabled(bool(RendererServices().SetBlackScreenDurationMS));
    MouseUpDownEdit_FreezeScreen_FadeTime->setEnabled(bool(VisualOutputServices().SetFreezeScreenFadeDurationMS));
    MouseUpDownEdit_Screen_ActualCamera->setEnabled(bool(VisualOutputServices().SetActiveSceneDevice));
    // Compares actions and values in order, so each pass has to collect them in the same order.
    bool same = wanted == FAvailability;
    // Even an unchanged list is applied again if an action that should be off was enabled
    // elsewhere. The opposite case, one that is available but disabled, does not force it, so such
    // an action stays as it is until the list changes.
    for (size_t i = 0; same && i < wanted.size(); ++i)
        same = wanted[i].second || !wanted[i].first || !wanted[i].first->isEnabled();
    if (!same) {
        for (const auto& [action, on] : wanted) SetActionAvailable(action, on);
        // The list is kept for the next comparison, after the loop above has finished reading it.
        FAvailability = std::move(wanted);
    }
    UpdateEdits();
}

// Puts the shared actions into Menu in display order. The actions stay with this object, so states
// set by UpdateEnabled() show in the menu without further work.
void TMainWindowScreen::FillMenu(QMenu* Menu) {
    Menu->addAction(Action_mirevo_EnableDisable);
    Menu->addAction(Action_mirevo_Fullscreen);
    Menu->addAction(Action_ToggleFullscreen);
    Menu->addAction(Action_mirevo_FullscreenResolution);
    Menu->addAction(Action_mirevo_Settings);
    Menu->addAction(Action_mirevo_ReInitialize);
    Menu->addAction(Action_mirevo_Screenshot);
    Menu->addAction(Action_mirevo_Reload);
    // A submenu made from a title belongs to Menu and goes with it, unlike the member menus added
    // further down.
    QMenu* brightness = Menu->addMenu(QStringLiteral("Fullscreen brightness"));
    brightness->setObjectName(QStringLiteral("MI_Screen_BrightnessFullscreen"));
    brightness->addAction(Action_mirevo_BrightnessFullscreen_Increase);
    brightness->addAction(Action_mirevo_BrightnessFullscreen_Decrease);
    brightness->addAction(Action_mirevo_BrightnessFullscreen_Default);
    Menu->addAction(Action_Screen_Maximized);
    Menu->addAction(Action_ScreenOnly);
    Menu->addAction(Action_Screen_NoBorders_Windowed);
    Menu->addAction(Action_Screen_NoBorders_Maximized);
    Menu->addSeparator();
    Menu->addAction(Action_mirevo_Toggle_BlackScreen);
    Menu->addAction(Action_Screen_FreezeScreenBegin);
    // Added by reference: this object keeps and deletes the two duration menus, so Menu must not
    // be used for opening them after this object is gone.
    Menu->addMenu(PopupMenu_mirevo_Presets_FreezeScreen);
    Menu->addMenu(PopupMenu_mirevo_Presets_BlackScreen);
    Menu->addSeparator();
    Menu->addAction(Action_mirevo_FreeCameraMode_Toggle);
    Menu->addAction(Action_mirevo_ActualCamera_EnabledSyncronizedToProject);
    Menu->addAction(Action_mirevo_ActualCamera_FreeCameraMode);
    Menu->addAction(Action_mirevo_ActualCamera_ToInitialPosition);
    Menu->addAction(Action_mirevo_AllCamerasDefault);
    Menu->addSeparator();
    Menu->addAction(Action_mirevo_Multihead);
    Menu->addAction(Action_mirevo_WindowedMultihead);
    Menu->addAction(Action_Multihead_HeadsToShow);
    Menu->addAction(Action_mirevo_Managepresets);
    QMenu* softedge = Menu->addMenu(QStringLiteral("Softedge"));
    softedge->setObjectName(QStringLiteral("MI_Screen_Softedge"));
    for (int i = 0; i < 6; ++i) {
        // Separates the three mask entries from the three for the non-overlapped area.
        if (i == 3) softedge->addSeparator();
        softedge->addAction(MI_Softedge[i]);
    }
    QMenu* warp = Menu->addMenu(QStringLiteral("Screen-warp"));
    warp->setObjectName(QStringLiteral("MI_Screen_GlobalWarp"));
    warp->addAction(Action_Screen_GlobalWarp_Enabled);
    warp->addAction(Action_Screen_GlobalWarp_Edit);
    // The entries of this submenu are filled in when it opens, so it can be added while still
    // empty.
    warp->addMenu(MI_Screen_GlobalWarp_Presets);
    Menu->addAction(Action_Screen_Colormanagement_Global);
    Menu->addSeparator();
    Menu->addAction(Action_EditMode_Function_CheckFiltergraphs);
}

#include "moc_Form_MehrspurEditor_Screen.cpp"
