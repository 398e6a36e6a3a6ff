// The main window's screen actions on a test output manager: fullscreen only
// while the output is enabled (the hidden toggle always), the freeze screen
// toggle that leaves an automatic freeze alone, the fade presets, the call
// every action makes, the warp submenu, the cameras menu and the header
// camera items, the edits, actions without their counterpart disabled, and
// on a small project the load-on-heads toggle and the codec scan.

#include "mainwindow/Form_MirevoOutput.h"
#include "timeline/TransportTestDoubles.h"
#include "timeline_forms/TimelineFixture.h"

#include "foundation/forms/Form_ZEL.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"
#include "services/VisualTrackServices.h"
#include "support/TestSupport.h"

#include "mainwindow/MainWindow_ActionStates.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

using namespace transporttest;

namespace {

// Checks the screen part of the main window by replacing the program's service entries with
// lambdas that record what they are asked to do. A test sets the services, runs UpdateEnabled so
// that the actions take over what is available, triggers an action or calls the method behind it,
// and compares the records. ScreenCalls builds on this fixture and writes its calls as text lines
// into one shared list, whose order is part of the check. LoadOnHeadsAndCodecs stands apart: it
// runs a screen without a main window on a small timeline and checks command contents, undo steps
// and message boxes.
class ScreenActions : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        // Starting from an empty struct leaves the entries not named here unset. FullScreen is one
        // of them, so a test that needs a full screen state has to supply it.
        TVisualOutputServices visual;
        visual.SetFullScreen = [this](bool V) { FullScreenRequests.push_back(V); };
        visual.FreezeScreenTimeOutMS = [] { return 7000; };
        visual.FreezeScreenFadeDurationMS = [this] { return FreezeFade; };
        visual.SetFreezeScreenFadeDurationMS = [this](int V) { FreezeFade = V; };
        SetVisualOutputServices(visual);
        TRendererServices renderer;
        renderer.FreezeScreenState = [this] { return Freeze; };
        // Begin and end go into the same list, so a test can check their order. An end has no
        // timeout of its own and is stored with 0 there.
        renderer.BeginFreezeScreen = [this](int TimeOut, int Fade, TQMX_RendererFreezeScreenMode Mode) {
            Calls.push_back({1, TimeOut, Fade, Mode});
        };
        renderer.EndFreezeScreen = [this](int Fade, TQMX_RendererFreezeScreenMode Mode) {
            Calls.push_back({0, 0, Fade, Mode});
        };
        renderer.SetBlackScreenDurationMS = [this](int V) { BlackFade = V; };
        SetRendererServices(renderer);
        // The window is built after the services are set, so its constructor already finds the
        // recorders in place.
        Window = std::make_unique<TFormMehrspurEditor>();
        S = Window->Screen();
    }
    void TearDown() override {
        // The window goes while the recorders are still set. The entries are emptied afterwards
        // because the lambdas hold a pointer to this fixture, which is about to end.
        Window.reset();
        SetRendererServices({});
        SetVisualOutputServices({});
        TransportFixture::TearDown();
    }
    void SetOutputEnabled(bool On) {
        // The settings are read, changed in one field and written back whole, so the others keep
        // their values. UpdateEnabled follows so that the actions match the new setting before a
        // test triggers them.
        TMirevoManagerSettings settings = Mirevo->GetSettings();
        settings.Enabled = On;
        Mirevo->SetSettings(settings);
        S->UpdateEnabled();
    }

    struct Call {
        int Begin, TimeOut, Fade;
        TQMX_RendererFreezeScreenMode Mode;
    };
    std::unique_ptr<TFormMehrspurEditor> Window;
    // Taken from the window and not deleted here; it must not be used after Window is reset.
    TMainWindowScreen* S = nullptr;
    std::vector<bool> FullScreenRequests;
    std::vector<Call> Calls;
    // The recorders do not change this value. A test that needs the renderer to report a running
    // freeze sets it by hand between two triggers.
    TFreezeScreenState Freeze = TFreezeScreenState::None;
    int FreezeFade = 250;
    int BlackFade = 0;
};

TEST_F(ScreenActions, FullscreenOnlyWhileEnabledTheHiddenToggleAlways) {
    SetOutputEnabled(false);
    // The number of requests tells the two actions apart: with the output off it stays 0 after
    // this one and becomes 1 after the hidden toggle. With the output on, this action brings it to
    // 2.
    S->Action_mirevo_Fullscreen->trigger();
    EXPECT_TRUE(FullScreenRequests.empty());
    S->Action_ToggleFullscreen->trigger();
    ASSERT_EQ(FullScreenRequests.size(), 1u);
    SetOutputEnabled(true);
    S->Action_mirevo_Fullscreen->trigger();
    EXPECT_EQ(FullScreenRequests.size(), 2u);
    // F11 is the second shortcut in the list. value(1) gives an empty key sequence when there is
    // no second one, so the check then fails instead of reading past the end.
    EXPECT_EQ(S->Action_mirevo_Fullscreen->shortcuts().value(1), QKeySequence(Qt::Key_F11));

    // The output is on at this point, so one trigger has to switch it off, in the manager's
    // settings as well as in the check mark.
    S->Action_mirevo_EnableDisable->trigger();
    EXPECT_FALSE(Mirevo->GetSettings().Enabled);
    EXPECT_FALSE(S->Action_mirevo_EnableDisable->isChecked());
}

TEST_F(ScreenActions, FreezeScreenTogglesOnlyItsOwnFreeze) {
    S->Action_Screen_FreezeScreenBegin->trigger();
    Freeze = TFreezeScreenState::UntilManualOff;
    S->Action_Screen_FreezeScreenBegin->trigger();
    Freeze = TFreezeScreenState::Automatic;
    S->Action_Screen_FreezeScreenBegin->trigger();
    // Three triggers, two calls: state None begins a freeze, UntilManualOff ends it, and Automatic
    // causes neither. The 7000 and 250 below are the timeout and fade handed out by the services
    // in SetUp.
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].Begin, 1);
    EXPECT_EQ(Calls[0].TimeOut, 7000);
    EXPECT_EQ(Calls[0].Fade, 250);
    EXPECT_EQ(Calls[0].Mode, frmFreezeUntilManualOFF);
    EXPECT_EQ(Calls[1].Begin, 0);
    EXPECT_EQ(Calls[1].Fade, 250);
    EXPECT_EQ(Calls[1].Mode, rfmImmediate);
    EXPECT_EQ(S->Action_Screen_FreezeScreenBegin->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
}

TEST_F(ScreenActions, FadePresetsSetTheirMilliseconds) {
    const QList<QAction*> black = S->PopupMenu_mirevo_Presets_BlackScreen->actions();
    ASSERT_EQ(black.size(), 10);
    EXPECT_EQ(black.last()->text(), QStringLiteral("1 min"));
    // The last entry, 1 min, must arrive as 60 * 1000 = 60000 milliseconds. It goes through the
    // renderer's entry, while the freeze preset further down goes through the visual output's
    // entry: 2 s arrives there as 2000.
    black.last()->trigger();
    EXPECT_EQ(BlackFade, 60000);
    EXPECT_EQ(black.first()->text(), QStringLiteral("500 ms"));
    const QList<QAction*> freeze = S->PopupMenu_mirevo_Presets_FreezeScreen->actions();
    freeze[2]->trigger();
    EXPECT_EQ(freeze[2]->text(), QStringLiteral("2 s"));
    EXPECT_EQ(FreezeFade, 2000);
}

TEST_F(ScreenActions, ActionsWithoutTheirCounterpartAreDisabledAndInert) {
    SetMainWindowServices({});
    SetMultiheadServices({});
    SetMediaSourcesServices({});
    SetRendererServices({});
    SetVisualOutputServices({});
    S->UpdateEnabled();
    EXPECT_FALSE(S->Action_Screen_FreezeScreenBegin->isEnabled());
    EXPECT_FALSE(S->Action_mirevo_Screenshot->isEnabled());
    EXPECT_FALSE(S->Action_mirevo_Fullscreen->isEnabled());
    S->Action_Screen_FreezeScreenBegin->trigger();
    // A disabled action does not pass its trigger on, so the methods are also called directly.
    // They have to cope with unset entries themselves.
    S->ToggleUserCamera();
    S->FreezeScreenBegin();
    EXPECT_TRUE(Calls.empty());
    EXPECT_FALSE(S->Action_mirevo_FreeCameraMode_Toggle->isChecked());
}

TEST_F(ScreenActions, MissingCounterpartAndActionRuleDoNotTakeTurns) {
    // The screen's own pass and the status pass's rule (enabled with the
    // visual output) both run in every main pass; an action whose
    // counterpart is missing stays disabled without a change between them,
    // so nothing showing it is repainted.
    SetVisualOutputServices({});
    TMainWindowStates states;
    states.V = true;
    // One round of both passes settles the state before counting starts, so that the first change
    // to disabled is not counted.
    S->UpdateEnabled();
    ApplyMainWindowActionStates(Window.get(), states);
    int changes = 0;
    // If the two passes disagreed, one would enable and the other disable the action in each
    // round, which makes 6 changes over the three rounds instead of 0.
    QObject::connect(S->Action_mirevo_Fullscreen, &QAction::changed, [&changes] { ++changes; });
    for (int pass = 0; pass < 3; ++pass) {
        S->UpdateEnabled();
        ApplyMainWindowActionStates(Window.get(), states);
    }
    EXPECT_FALSE(S->Action_mirevo_Fullscreen->isEnabled());
    EXPECT_EQ(changes, 0);
}

TEST_F(ScreenActions, UnchangedAvailabilityStillCorrectsAnEnabledAction) {
    // The pass applies the availability only when it changed, but an action
    // enabled from elsewhere while its counterpart is missing is disabled
    // again, and a counterpart that comes enables its action.
    SetVisualOutputServices({});
    S->UpdateEnabled();
    ASSERT_FALSE(S->Action_mirevo_Screenshot->isEnabled());
    // The availability is the same as in the pass before, namely missing. A pass that compared
    // only old and new availability would leave the action enabled here.
    S->Action_mirevo_Screenshot->setEnabled(true);
    S->UpdateEnabled();
    EXPECT_FALSE(S->Action_mirevo_Screenshot->isEnabled());
    TVisualOutputServices visual;
    // The entry does nothing when called; that it is set is enough to make the action available.
    visual.TakeScreenshot = [] {};
    SetVisualOutputServices(visual);
    S->UpdateEnabled();
    EXPECT_TRUE(S->Action_mirevo_Screenshot->isEnabled());
}

}  // namespace

namespace {

TEST_F(ScreenActions, OutputWindowActionsReachTheirCounterpart) {
    int black = 0, maximized = 0;
    // A copy of the services in force is changed and set again, so entries filled in earlier stay
    // as they are.
    TOutputWindowServices s = OutputWindowServices();
    s.ToggleBlackScreen = [&black] { ++black; };
    s.ToggleOutputMaximized = [&maximized] { ++maximized; };
    SetOutputWindowServices(s);
    S->UpdateEnabled();
    ASSERT_TRUE(S->Action_mirevo_Toggle_BlackScreen->isEnabled());
    EXPECT_EQ(S->Action_mirevo_Toggle_BlackScreen->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(S->Action_ScreenOnly->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
    S->Action_mirevo_Toggle_BlackScreen->trigger();
    S->Action_Screen_Maximized->trigger();
    EXPECT_EQ(black, 1);
    EXPECT_EQ(maximized, 1);

    // Full screen state from the visual output manager when it answers.
    bool fullScreen = true;
    // The copy keeps the SetFullScreen recorder from SetUp. The toggle asks for the opposite of
    // what FullScreen answers: true gives the request false, then false gives the request true.
    TVisualOutputServices visual = VisualOutputServices();
    visual.FullScreen = [&fullScreen] { return fullScreen; };
    SetVisualOutputServices(visual);
    S->Action_ToggleFullscreen->trigger();
    fullScreen = false;
    S->Action_ToggleFullscreen->trigger();
    EXPECT_EQ(FullScreenRequests, (std::vector<bool>{false, true}));
}

TEST_F(ScreenActions, WithoutAnOutputManagerTheOutputWindowItselfGoesFullScreen) {
    SetVisualOutputServices({});
    S->UpdateEnabled();
    EXPECT_FALSE(S->Action_mirevo_Fullscreen->isEnabled());

    // A visible output window takes the place of the missing manager entry. The action becomes
    // enabled with the next UpdateEnabled, and the two toggles then switch this window into full
    // screen and back.
    TFormMirevoOutput output;
    output.setGeometry(40, 40, 320, 200);
    output.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&output));
    S->UpdateEnabled();
    EXPECT_TRUE(S->Action_mirevo_Fullscreen->isEnabled());
    S->Action_ToggleFullscreen->trigger();
    EXPECT_TRUE(output.IsFullscreen());
    S->Action_ToggleFullscreen->trigger();
    EXPECT_FALSE(output.IsFullscreen());
    EXPECT_TRUE(FullScreenRequests.empty());
}

// Screen only minimises the other program windows, keeps the output window,
// and the second press gives each window its former state back.
TEST_F(ScreenActions, ScreenOnlyMinimisesOtherWindowsAndRestoresThem) {
    TFormZEL output, other;
    int saves = 0;
    TOutputWindowServices s = OutputWindowServices();
    // Both extra windows have the same type. What spares one of them from being minimised is that
    // this entry names it as the output window.
    s.OutputWindow = [&output]() -> QWidget* { return &output; };
    SetOutputWindowServices(s);
    TMainWindowServices main = MainWindowServices();
    main.SaveWindowLayout = [&saves] { ++saves; };
    SetMainWindowServices(main);
    // The entry set above refers to the local counter, so it must be gone before the counter is.
    // The guard is declared later and therefore runs first when the test body ends.
    const auto resetMain = qScopeGuard([] { SetMainWindowServices({}); });
    Window->show();
    other.show();
    output.show();
    // A maximised window shows that the former state comes back; restoring to the normal size
    // would fail the isMaximized check below.
    other.setWindowState(Qt::WindowMaximized);

    S->ScreenOnly();
    EXPECT_TRUE(Window->isMinimized());
    EXPECT_TRUE(other.isMinimized());
    EXPECT_FALSE(output.isMinimized());
    EXPECT_TRUE(S->Action_ScreenOnly->isChecked());
    // The update must agree with the current mode: it keeps the check mark while the other windows
    // are minimised, and does not set it again after the second press.
    S->ScreenOnlyUpdate();
    EXPECT_TRUE(S->Action_ScreenOnly->isChecked());

    S->ScreenOnly();
    EXPECT_FALSE(Window->isMinimized());
    EXPECT_TRUE(other.isMaximized());
    EXPECT_FALSE(S->Action_ScreenOnly->isChecked());
    S->ScreenOnlyUpdate();
    EXPECT_FALSE(S->Action_ScreenOnly->isChecked());
    // Two presses, two saved layouts: one for entering the mode and one for leaving it.
    EXPECT_EQ(saves, 2);
}

}  // namespace

namespace {

// Every entry of the screen services filled with a recorder: each call
// leaves one line "name argument" in Made.
class ScreenCalls : public ScreenActions {
protected:
    void SetUp() override {
        // The base goes first, because the copies taken below are meant to carry its freeze and
        // full screen recorders on, and UpdateEnabled at the end needs the screen it creates.
        ScreenActions::SetUp();
        TMainWindowServices s = MainWindowServices();
        TOutputWindowServices sOutputWindow = OutputWindowServices();
        TMultiheadServices m = MultiheadServices();
        auto note = [this](const QString& Line) { Made << Line; };
        // Makes an entry that notes a fixed name. It holds its own copy of note, so it stays
        // usable after SetUp has returned and its locals are gone.
        auto plain = [note](const char* Name) { return [note, Name] { note(QString::fromLatin1(Name)); }; };
        s.OpenGlobalSettingsPage = [note](const QString& Page) { note("settings " + Page); };
        sOutputWindow.ToggleMultiheadMode = plain("multihead");
        sOutputWindow.OpenMultiheadPresetsManager = plain("presets");
        sOutputWindow.AdjustSoftedge = [note](TSoftedgeAdjustment A) {
            note(QStringLiteral("softedge %1").arg(int(A)));
        };
        m.ExecuteHeadsToShowDialog = plain("heads to show");
        m.LockPresets = plain("lock");
        m.UnLockPresets = plain("unlock");
        // The getter reads the field that the setter writes, so a toggle sees its own earlier
        // effect: two triggers in a row note "warp 1" and then "warp 0". The other getter and
        // setter pairs below work the same way.
        m.GlobalWarpEnabled = [this] { return WarpOn; };
        m.SetGlobalWarpEnabled = [this, note](bool V) {
            WarpOn = V;
            note(QStringLiteral("warp %1").arg(V));
        };
        m.AvailableWarpNames = [] { return QStringList{"Arch", "Dome & Wall", "user warp"}; };
        m.GlobalWarpName = [this] { return WarpName; };
        m.SetGlobalWarpName = [this, note](const QString& Name) {
            WarpName = Name;
            note("warp name " + Name);
        };
        // Changes the name in place and reports whether the edit was accepted. It leaves no line
        // itself, so a line after an edit can only come from SetGlobalWarpName, here "warp name
        // Arch 2".
        m.EditWarp = [this](QString& Name) {
            if (!EditorAccepts) return false;
            Name += " 2";
            return true;
        };
        s.RedrawTracks = plain("redraw");
        sOutputWindow.ToggleBlackScreen = plain("black screen");
        sOutputWindow.ToggleOutputMaximized = plain("maximized");
        SetMainWindowServices(s);
        SetOutputWindowServices(sOutputWindow);
        SetMultiheadServices(m);
        TVisualOutputServices visual = VisualOutputServices();
        visual.ReInitialize = plain("reinit");
        visual.SetOutputNoBordersIfMaximized = [note](bool V) { note(QStringLiteral("output no borders %1").arg(V)); };
        visual.TakeScreenshot = plain("screenshot");
        visual.ReloadObjects = plain("reload");
        visual.ChangeFullscreenBrightness = [note](int Step) { note(QStringLiteral("brightness %1").arg(Step)); };
        visual.DefaultFullscreenBrightness = plain("brightness default");
        // Adds one item, so a test can tell a filled menu from an empty one by its size.
        visual.BuildFullscreenResolutionMenu = [note](QMenu* Menu) {
            note("resolutions");
            Menu->addAction(QStringLiteral("1920x1080"));
        };
        visual.ToggleWindowedMultihead = plain("windowed multihead");
        visual.NoBordersIfWindowed = [this] { return NoBordersWindowed; };
        visual.SetNoBordersIfWindowed = [this, note](bool V) {
            NoBordersWindowed = V;
            note(QStringLiteral("no borders windowed %1").arg(V));
        };
        visual.NoBordersIfMaximized = [this] { return NoBordersMaximized; };
        visual.SetNoBordersIfMaximized = [this, note](bool V) {
            NoBordersMaximized = V;
            note(QStringLiteral("no borders maximized %1").arg(V));
        };
        visual.ActiveCameraToShowPosition = plain("camera synced");
        visual.ActiveCameraToFreeCameraMode = plain("camera free");
        visual.ActiveCameraToInitialPosition = plain("camera initial");
        visual.AllCamerasSynchronized = plain("all cameras");
        visual.UserCameraControlActive = [this] { return UserControl; };
        visual.SetUserCameraControlActive = [this, note](bool V) {
            UserControl = V;
            note(QStringLiteral("user control %1").arg(V));
        };
        visual.ActiveSceneDevice = [this] { return Active; };
        visual.SetActiveSceneDevice = [this, note](int A) {
            Active = A;
            note(QStringLiteral("active %1").arg(A));
        };
        visual.SceneDeviceFreeCameraMode = [this](int A) { return Free.contains(A); };
        visual.SceneDeviceCameraHasInitialStatus = [this](int A) { return Initial.contains(A); };
        visual.UsedObjectDevices = [this] { return Devices; };
        SetVisualOutputServices(visual);
        TRendererServices renderer = RendererServices();
        renderer.BlackScreenDurationMS = [this] { return BlackFade; };
        SetRendererServices(renderer);
        S->UpdateEnabled();
        // Lines left by the set-up itself must not count, so each test starts with an empty list.
        Made.clear();
    }

    QStringList Made;
    bool WarpOn = false, EditorAccepts = true, NoBordersWindowed = false, NoBordersMaximized = false;
    bool UserControl = false;
    QString WarpName = "Arch";
    int Active = 2;
    // Addresses of the devices that report a free camera or an initial camera status. A device not
    // listed in Free counts as synchronised to the project.
    QList<int> Free, Initial;
    std::vector<TUsedObjectDevice> Devices;
};

// The rows share the fixture's state and run in this order. The global warp toggle appears twice
// to show both directions, and the warp edit relies on the name still being "Arch" when its turn
// comes.
TEST_F(ScreenCalls, EveryActionMakesItsCall) {
    const struct {
        QAction* Action;
        QStringList Expected;
    } Cases[] = {
        {S->Action_mirevo_Settings, {"settings TabSheet_MirevoSettings"}},
        {S->Action_Screen_Colormanagement_Global, {"settings TabSheet_mirevo_GlobalColorManagement"}},
        {S->Action_mirevo_ReInitialize, {"reinit"}},
        {S->Action_mirevo_Screenshot, {"screenshot"}},
        {S->Action_mirevo_BrightnessFullscreen_Increase, {"brightness 1"}},
        {S->Action_mirevo_BrightnessFullscreen_Decrease, {"brightness -1"}},
        {S->Action_mirevo_BrightnessFullscreen_Default, {"brightness default"}},
        {S->Action_mirevo_Reload, {"reload"}},
        {S->Action_mirevo_FullscreenResolution, {"resolutions"}},
        {S->Action_mirevo_Multihead, {"multihead"}},
        {S->Action_mirevo_WindowedMultihead, {"windowed multihead"}},
        {S->Action_Multihead_HeadsToShow, {"heads to show"}},
        {S->Action_mirevo_Managepresets, {"presets"}},
        {S->Action_Screen_GlobalWarp_Enabled, {"warp 1"}},
        {S->Action_Screen_GlobalWarp_Enabled, {"warp 0"}},
        {S->Action_Screen_GlobalWarp_Edit, {"warp name Arch 2"}},
        {S->Action_Screen_NoBorders_Windowed, {"no borders windowed 1"}},
        {S->Action_Screen_NoBorders_Maximized, {"no borders maximized 1", "output no borders 1"}},
        {S->Action_mirevo_ActualCamera_EnabledSyncronizedToProject, {"camera synced"}},
        {S->Action_mirevo_ActualCamera_FreeCameraMode, {"camera free"}},
        {S->Action_mirevo_ActualCamera_ToInitialPosition, {"camera initial"}},
        {S->Action_mirevo_FreeCameraMode_Toggle, {"user control 1", "redraw"}},
        {S->Action_mirevo_AllCamerasDefault, {"all cameras", "redraw"}},
        {S->Action_mirevo_Toggle_BlackScreen, {"black screen"}},
        {S->Action_Screen_Maximized, {"maximized"}},
        {S->MI_Softedge[0], {"softedge 0"}},
        {S->MI_Softedge[4], {"softedge 4"}},
        {S->MI_Softedge[5], {"softedge 5"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Action->text().toStdString());
        // Checked before the trigger, since a disabled action would leave the list empty and hide
        // the real cause. The comparison after it covers the number and the order of the calls,
        // for example the redraw after "user control 1".
        ASSERT_TRUE(C.Action->isEnabled());
        Made.clear();
        C.Action->trigger();
        EXPECT_EQ(Made, C.Expected);
    }
    EXPECT_TRUE(S->Action_Screen_NoBorders_Maximized->isChecked());
    EXPECT_EQ(S->PopupMenu_mirevo_FullscreenResolutions->actions().size(), 1);
    // The resolution row opened this menu as a popup; it is closed before the test goes on.
    S->PopupMenu_mirevo_FullscreenResolutions->hide();
    // The tool-panel freeze twin runs the same toggle.
    S->Action_mirevo_Toggle_FreezeScreen->trigger();
    // No row of the table starts a freeze, so this one call comes from the twin. Begin is 1
    // because Freeze still says None.
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Begin, 1);
    // A refused edit keeps the name.
    EditorAccepts = false;
    Made.clear();
    S->Action_Screen_GlobalWarp_Edit->trigger();
    EXPECT_TRUE(Made.isEmpty());
}

TEST_F(ScreenCalls, UnsetCounterpartsDisableTheirActions) {
    SetMainWindowServices({});
    SetOutputWindowServices({});
    SetMultiheadServices({});
    SetMediaSourcesServices({});
    SetRendererServices({});
    SetVisualOutputServices({});
    S->UpdateEnabled();
    for (QAction* A : {S->Action_mirevo_Settings, S->Action_mirevo_FullscreenResolution, S->Action_mirevo_Multihead,
                       S->Action_Screen_GlobalWarp_Edit, S->Action_Screen_NoBorders_Maximized,
                       S->Action_mirevo_ActualCamera_FreeCameraMode, S->Action_Edit_LoadObject_Toggle_LoadOnHead[3],
                       S->Action_EditMode_Function_CheckFiltergraphs, S->MI_Softedge[2]})
        EXPECT_FALSE(A->isEnabled()) << A->objectName().toStdString();
    // Called directly, past the disabled actions: the menu stays empty and the check mark stays
    // off although there is no entry to ask.
    S->FullscreenResolutionPopup();
    S->GlobalWarpEdit();
    S->NoBordersMaximizedToggle();
    EXPECT_TRUE(S->PopupMenu_mirevo_FullscreenResolutions->actions().isEmpty());
    EXPECT_FALSE(S->Action_Screen_NoBorders_Maximized->isChecked());
}

// The submenu lists the warps in the manager's order under the preset lock,
// checks the current one and keeps a "&" in a name.
TEST_F(ScreenCalls, WarpPresetSubmenu) {
    QMenu Base;
    // An item from an earlier opening. The submenu has to drop it, which is why exactly three
    // items are expected below.
    Base.addAction(QStringLiteral("stale"));
    S->AddWarpPresetSubMenuItems(&Base);
    EXPECT_EQ(Made, (QStringList{"lock", "unlock"}));
    const QList<QAction*> Items = Base.actions();
    ASSERT_EQ(Items.size(), 3);
    EXPECT_EQ(Items[0]->text(), "Arch");
    EXPECT_TRUE(Items[0]->isChecked());
    EXPECT_FALSE(Items[2]->isChecked());
    // The tool tip is compared and not the text, because a single "&" in an action's text marks a
    // shortcut letter. The trigger below shows that the name also reaches the service unchanged.
    EXPECT_EQ(Items[1]->toolTip(), "Dome & Wall");
    Made.clear();
    Items[1]->trigger();
    EXPECT_EQ(Made, QStringList{"warp name Dome & Wall"});
}

// Both device lists go by the device's own address; a device item makes
// its scene device the active one.
TEST_F(ScreenCalls, CamerasMenuListsFreeAndSyncedDevices) {
    // The flag matters only for synchronised devices: 5 and 11 are listed, 13 with false is left
    // out. A free device is listed either way, so 7 and 9 both appear although 9 has false.
    Devices = {{5, true}, {7, true}, {9, false}, {11, true}, {13, false}};
    Free = {7, 9};
    S->UpdateCamerasPopup();
    QStringList Captions;
    for (QAction* A : S->PopupMenu_Screen_Cameras->actions()) Captions << (A->isSeparator() ? "-" : A->text());
    EXPECT_EQ(Captions, (QStringList{"ALL cameras synchronized to project", "Camera synchronized to project (default)",
                                     "Camera free (user controlled)", "Camera at initial position", "-",
                                     "Cameras free: ", "Dev[7] (Camera free)", "Dev[9] (Camera free)", "-",
                                     "Cameras in sync:", "Dev[5]", "Dev[11]"}));
    // Active device 2 is in sync: its action copy is checked.
    EXPECT_TRUE(S->PopupMenu_Screen_Cameras->actions()[1]->isChecked());
    // Index 2 is the copy of the free camera action, and the last item is Dev[11]. Choosing the
    // device makes it active and redraws; the camera mode is not touched.
    S->PopupMenu_Screen_Cameras->actions()[2]->trigger();
    S->PopupMenu_Screen_Cameras->actions().last()->trigger();
    EXPECT_EQ(Made, (QStringList{"camera free", "active 11", "redraw"}));
    // Opening again rebuilds: no duplicates.
    S->UpdateCamerasPopup();
    EXPECT_EQ(S->PopupMenu_Screen_Cameras->actions().size(), Captions.size());

    // The camera button: left click toggles user control, right click all
    // cameras in sync.
    // In a panel that takes it over, as the tool bar does.
    auto* Panel = new QWidget;
    QToolButton* Cam = S->scButton_Screen_UserControlledCamera;
    Cam->setParent(Panel);
    // The size is set by hand because the panel has no layout. It has to contain the point (5, 5)
    // that is clicked below.
    Cam->setGeometry(0, 0, 60, 24);
    Panel->show();
    Made.clear();
    QTest::mouseClick(Cam, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(Cam, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(Made, (QStringList{"user control 1", "redraw", "all cameras", "redraw"}));
    delete Panel;  // the button goes with it; the window must not free it again
}

TEST_F(ScreenCalls, HeaderCameraItemsOfAVisualTrack) {
    Free = {4};
    Initial = {4};
    // Sets the items up for track 4 while device 2 is the active one. Free and initial position
    // describe device 4; the last item describes device 2, which is not in Free and so reads
    // "synced to project".
    EXPECT_EQ(S->PrepareHeaderPanelCameraItems(4), "- mirevo-track[4]-header -");
    EXPECT_TRUE(S->MI_HeaderPanel_Camera_Free->isChecked());
    EXPECT_FALSE(S->MI_HeaderPanel_Camera_SynchronizedToProject->isChecked());
    EXPECT_TRUE(S->MI_HeaderPanel_Camera_InitialPosition->isChecked());
    EXPECT_FALSE(S->MI_HeaderPanel_Camera_ControlledByUser->isChecked());
    EXPECT_EQ(S->MI_HeaderPanel_Camera_Actual->text(), "Actual camera [2] [synced to project]");
    EXPECT_TRUE(S->MI_HeaderPanel_Camera_Actual->isEnabled());

    // Only while the output is enabled.
    SetOutputEnabled(false);
    S->MI_HeaderPanel_Camera_Free->trigger();
    S->MI_HeaderPanel_Camera_Actual->trigger();
    EXPECT_TRUE(Made.isEmpty());

    SetOutputEnabled(true);
    S->MI_HeaderPanel_Camera_Free->trigger();
    // The camera entries act on the active device, so the item makes device 4 active, does its
    // work and then puts device 2 back. Freeing the camera also switches user control on, which
    // the next steps build on.
    EXPECT_EQ(Made, (QStringList{"active 4", "user control 1", "camera free", "active 2", "redraw"}));
    Made.clear();
    S->MI_HeaderPanel_Camera_InitialPosition->trigger();
    EXPECT_EQ(Made, (QStringList{"active 4", "camera initial", "active 2", "redraw"}));
    Made.clear();
    S->MI_HeaderPanel_Camera_ControlledByUser->trigger();  // user control is on: switched off
    EXPECT_EQ(Made, (QStringList{"user control 0", "redraw"}));
    Made.clear();
    S->MI_HeaderPanel_Camera_ControlledByUser->trigger();
    // Switching user control on leaves device 4 active, with no "active 2" at the end, since the
    // user is now steering that camera. Switching it off, just before, did not touch the active
    // device.
    EXPECT_EQ(Made, (QStringList{"active 4", "user control 1", "redraw"}));

    // The track's own device active, free and user controlled.
    S->PrepareHeaderPanelCameraItems(4);
    EXPECT_TRUE(S->MI_HeaderPanel_Camera_ControlledByUser->isChecked());
    EXPECT_EQ(S->MI_HeaderPanel_Camera_Actual->text(), "Actual camera [Controlled-Camera]");
    EXPECT_TRUE(S->MI_HeaderPanel_Camera_Actual->isChecked());
    EXPECT_FALSE(S->MI_HeaderPanel_Camera_Actual->isEnabled());
}

TEST_F(ScreenCalls, ActualCameraAndFadeTimeEdits) {
    QLineEdit* Camera = S->MouseUpDownEdit_Screen_ActualCamera;
    const struct {
        const char* Typed;
        QStringList Expected;
        const char* Shown;
    } Cases[] = {
        {"300", {}, "2"},                       // outside 0..299: the active address again
        {"-1", {}, "2"},                        //
        {"abc", {}, "abc"},                     // unreadable: the active address, nothing to do
        {"42", {"active 42", "redraw"}, "42"},  //
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Typed);
        // The row with 42 changes the active device, so each row starts again from 2.
        Active = 2;
        Made.clear();
        Camera->setText(QString::fromLatin1(C.Typed));
        // setText does not raise the signal that typing does, so the handler is called by hand.
        // The key clicks further down go through the signal.
        S->ActualCameraEdited(Camera->text());
        EXPECT_EQ(Made, C.Expected);
        EXPECT_EQ(Camera->text(), C.Shown);
    }
    // Typed by the user.
    Camera->clear();
    Made.clear();
    QTest::keyClicks(Camera, "7");
    EXPECT_EQ(Made, (QStringList{"active 7", "redraw"}));
    const int Width = Camera->width();
    // The width follows the text.
    Camera->setText("123");
    S->ActualCameraEdited(Camera->text());
    EXPECT_GT(Camera->width(), Width);
    Camera->setText("7");
    S->ActualCameraEdited(Camera->text());
    // Back at "7" the edit has its earlier width again, so it shrinks as well as grows and nothing
    // adds up over repeated edits.
    EXPECT_EQ(Camera->width(), Width);

    QLineEdit* Black = S->MouseUpDownEdit_BlackScreen_FadeTime;
    Black->clear();
    QTest::keyClicks(Black, "750");
    EXPECT_EQ(BlackFade, 750);
    // The edit now reads "750x". That text stays until the edit is left, while the fade time keeps
    // the last readable value.
    QTest::keyClicks(Black, "x");  // unreadable: the value stays
    EXPECT_EQ(BlackFade, 750);
    // The idle pass wrote the value in force into the edit.
    EXPECT_EQ(S->MouseUpDownEdit_FreezeScreen_FadeTime->text(), "250");
    S->MouseUpDownEdit_FreezeScreen_FadeTime->clear();
    QTest::keyClicks(S->MouseUpDownEdit_FreezeScreen_FadeTime, "2500");
    EXPECT_EQ(FreezeFade, 2500);
    // Leaving the edit lets the idle pass write the value in force.
    emit Black->editingFinished();
    EXPECT_EQ(Black->property("Tag").toInt(), -1);
    S->UpdateEdits();
    EXPECT_EQ(Black->text(), "750");
    EXPECT_EQ(Camera->text(), "7");
}

// A small project with three commands; the first two are load-object
// commands whose head list is kept in the command's comment, so undo
// restores it with the command.
class LoadOnHeadsAndCodecs : public ::testing::Test {
protected:
    void SetUp() override {
        TVisualTrackServices v;
        // Returns false for a command that is no load-object command, without touching the list.
        // An empty comment gives no heads, because empty parts are skipped.
        v.LoadOnHeads = [this](TCustomCommand* C, std::vector<int>& Heads) {
            if (!IsLoadObject(C)) return false;
            for (const QString& H : C->GetComment().split(',', Qt::SkipEmptyParts)) Heads.push_back(H.toInt());
            return true;
        };
        v.SetLoadOnHead = [](TCustomCommand* C, int Head, bool Add) {
            std::vector<int> Heads;
            for (const QString& H : C->GetComment().split(',', Qt::SkipEmptyParts)) Heads.push_back(H.toInt());
            // Removing the head first means that adding it again leaves no duplicate. Sorting
            // keeps the text predictable: "1" with head 3 added becomes "1,3".
            std::erase(Heads, Head);
            if (Add) Heads.push_back(Head);
            std::sort(Heads.begin(), Heads.end());
            QStringList Text;
            for (int H : Heads) Text << QString::number(H);
            C->SetComment(Text.join(','));
        };
        SetVisualTrackServices(v);
        TMediaSourcesServices s = MediaSourcesServices();
        s.CheckUsedCodecs = [this](TCustomCommand* C) {
            Probed.push_back(C);
            if (!IsLoadObject(C)) return TCodecCheckResult::NotChecked;
            // Gives the scan one command of each result: unchanged, changed and, for the third,
            // not checked.
            return C == All()[1] ? TCodecCheckResult::Changed : TCodecCheckResult::Unchanged;
        };
        SetMediaSourcesServices(s);
        T.AddTracks(1);
        T.AddCommands({{0, 1 * cSec, cSec}, {0, 3 * cSec, cSec}, {0, 5 * cSec, cSec}});
        // Takes the place of a real dialog, which would wait for a user. The text is kept for
        // comparison and the answer is OK.
        Screen.MessageBox = [this](const QString& Text, const QString& Caption, int, int) {
            Boxes << Caption + ": " + Text;
            return int(mrOk);
        };
    }
    void TearDown() override { SetVisualTrackServices({}); }

    static constexpr int64_t cSec = 10000000;
    TCommandListmanager* M() { return T.Projekt->CommandListManager(); }
    std::vector<TCustomCommand*> All() {
        std::vector<TCustomCommand*> Result;
        // The list is fetched anew under command access in each call, so Heads() after an undo
        // reads the commands the project holds at that moment. A missing list gives an empty
        // result.
        TCommandAccess Access(M(), false);
        TCommandList* List = M()->GetCommandList(TBarCommand::Class(), 0, false);
        for (int i = 0; List && i < List->CommandCount(); ++i) Result.push_back(List->GetCommand(i));
        return Result;
    }
    bool IsLoadObject(TCustomCommand* C) { return C != All()[2]; }
    void Select(std::initializer_list<int> Indexes) {
        M()->UnSelectAll(nullptr);
        // Switched on around the loop so that several commands can be selected together, and off
        // again afterwards.
        M()->MultiSelect = true;
        for (int i : Indexes) M()->Select(All()[size_t(i)]);
        M()->MultiSelect = false;
    }
    QStringList Heads() {
        QStringList Result;
        for (TCustomCommand* C : All()) Result << C->GetComment();
        return Result;
    }

    tltest::TTimeline T{800, 300};
    // Has no main window, so the tests pass the timeline control into its methods. It is declared
    // after T and therefore destroyed before it.
    TMainWindowScreen Screen{nullptr};
    std::vector<TCustomCommand*> Probed;
    QStringList Boxes;
};

TEST_F(LoadOnHeadsAndCodecs, HeadThreeIsAddedAndRemovedWithOneUndoStepEach) {
    EXPECT_EQ(Screen.Action_Edit_LoadObject_Toggle_LoadOnHead[3]->shortcut(),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_3));
    Select({0, 1, 2});
    TUndo_Manager& Undo = *T.Projekt->UndoManager();
    // Building the project may have left undo items of its own, so the checks count from this
    // number: one more per toggle, although each toggle changes two commands.
    const size_t Steps = Undo.PopupMenu_Undo_Items().size();

    Screen.ToggleLoadOnHead(3, T.Control);
    EXPECT_EQ(Heads(), (QStringList{"3", "3", ""}));  // the third is no load-object command
    ASSERT_EQ(Undo.PopupMenu_Undo_Items().size(), Steps + 1);
    EXPECT_TRUE(Undo.PopupMenu_Undo_Items().front().Caption.contains(
        "Load-on-Heads: Adding Head[3] to selected Load-object commands"));

    // Both load-object commands hold head 3 now, so the same call removes it. The caption of the
    // newest undo item tells the direction.
    Screen.ToggleLoadOnHead(3, T.Control);
    EXPECT_EQ(Heads(), (QStringList{"", "", ""}));
    ASSERT_EQ(Undo.PopupMenu_Undo_Items().size(), Steps + 2);
    EXPECT_TRUE(Undo.PopupMenu_Undo_Items().front().Caption.contains(
        "Load-on-Heads: Removing Head[3] from selected Load-object commands"));

    // Takes back the removal first, which brings head 3 back, and the next undo takes back the
    // adding.
    ASSERT_TRUE(Undo.Undo(1));
    EXPECT_EQ(Heads(), (QStringList{"3", "3", ""}));
    ASSERT_TRUE(Undo.Undo(1));
    EXPECT_EQ(Heads(), (QStringList{"", "", ""}));

    // A list holding other heads gains head 3; the locked project is left
    // alone.
    All()[0]->SetComment("1");
    Select({0});
    Screen.ToggleLoadOnHead(3, T.Control);
    EXPECT_EQ(Heads().front(), "1,3");
    T.Control->SetSpurBearbeitungsModus(SBM_Locked);
    // Head 3 is in the list, so a toggle that went through would leave "1". The unchanged "1,3"
    // shows that the lock held it back.
    Screen.ToggleLoadOnHead(3, T.Control);
    EXPECT_EQ(Heads().front(), "1,3");
}

TEST_F(LoadOnHeadsAndCodecs, CodecScanCountsCheckedAndChangedMediaCommands) {
    // Cleared first so that the flag found after the scan comes from the scan, which has one
    // changed command to report.
    T.Projekt->SetFileDirty(false);
    Screen.CheckFiltergraphs(T.Control);  // nothing selected: every command
    // All three commands are asked, but the third answers NotChecked and is left out of the total,
    // hence "1 of 2".
    EXPECT_EQ(Probed.size(), 3u);
    EXPECT_EQ(Boxes, QStringList{"Checking used codecs finished: 1 of 2 stream-configurations changed"});
    EXPECT_TRUE(T.Projekt->FileDirty());

    Probed.clear();
    Boxes.clear();
    Select({2});
    T.Projekt->SetFileDirty(false);
    Screen.CheckFiltergraphs(T.Control);  // the selection only
    EXPECT_EQ(Probed, std::vector<TCustomCommand*>{All()[2]});
    EXPECT_EQ(Boxes, QStringList{"Checking used codecs finished: 0 of 0 stream-configurations changed"});
    EXPECT_FALSE(T.Projekt->FileDirty());
}

}  // namespace

namespace {

// Esc during the scan asks whether to stop; Yes stops after the command in
// hand, No goes on. The end box comes in both cases.
TEST_F(LoadOnHeadsAndCodecs, EscapeDuringTheCodecScanAsksWhetherToStop) {
    // A plain widget with no link to the screen. The scan has to notice the key wherever in the
    // application it is sent.
    QWidget Target;
    TMediaSourcesServices s = MediaSourcesServices();
    s.CheckUsedCodecs = [this, &Target](TCustomCommand* C) {
        Probed.push_back(C);
        QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&Target, &Esc);
        // This entry reports all three commands as checked, the third included, so a full scan
        // ends with a total of 3 and not 2.
        return TCodecCheckResult::Unchanged;
    };
    SetMediaSourcesServices(s);
    for (const int Answer : {int(mrYes), int(mrNo)}) {
        SCOPED_TRACE(Answer);
        Probed.clear();
        Boxes.clear();
        Screen.MessageBox = [this, Answer](const QString& Text, const QString& Caption, int, int) {
            Boxes << Caption + ": " + Text;
            // The same answer is given to the question and to the end box, so the rounds differ
            // only in what the scan makes of Yes or No.
            return Answer;
        };
        Screen.CheckFiltergraphs(T.Control);
        const bool Stopped = Answer == mrYes;
        // With Yes the first command is still finished and counted, giving one probe and "0 of 1".
        // With No the scan runs through all three.
        EXPECT_EQ(Probed.size(), Stopped ? 1u : 3u);
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_EQ(Boxes.first(), "You pressed escape...: Do you want to cancel the scan of used codecs?");
        EXPECT_EQ(Boxes.last(), Stopped ? "Checking used codecs finished: 0 of 1 stream-configurations changed"
                                        : "Checking used codecs finished: 0 of 3 stream-configurations changed");
    }
}

}  // namespace
