// The main window's screen actions on a test output manager: fullscreen only
// while the output is enabled (the hidden toggle always), the freeze screen
// toggle that leaves an automatic freeze alone, the fade presets, and
// actions without their counterpart disabled.

#include "timeline/TransportTestDoubles.h"

#include "foundation/forms/Form_ZEL.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>

#include <memory>
#include <vector>

using namespace transporttest;

namespace {

class ScreenActions : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        TMainWindowScreenServices s;
        s.SetFullScreen = [this](bool V) { FullScreenRequests.push_back(V); };
        s.FreezeScreenState = [this] { return Freeze; };
        s.BeginFreezeScreen = [this](int TimeOut, int Fade) { Calls.push_back({1, TimeOut, Fade}); };
        s.EndFreezeScreen = [this](int Fade) { Calls.push_back({0, 0, Fade}); };
        s.FreezeScreenTimeOutMS = [] { return 7000; };
        s.FreezeScreenFadeDurationMS = [this] { return FreezeFade; };
        s.SetFreezeScreenFadeDurationMS = [this](int V) { FreezeFade = V; };
        s.SetBlackScreenDurationMS = [this](int V) { BlackFade = V; };
        SetMainWindowScreenServices(s);
        Window = std::make_unique<TFormMehrspurEditor>();
        S = Window->Screen();
    }
    void TearDown() override {
        Window.reset();
        SetMainWindowScreenServices({});
        TransportFixture::TearDown();
    }
    void SetOutputEnabled(bool On) {
        TMirevoManagerSettings settings = Mirevo->GetSettings();
        settings.Enabled = On;
        Mirevo->SetSettings(settings);
        S->UpdateEnabled();
    }

    struct Call {
        int Begin, TimeOut, Fade;
    };
    std::unique_ptr<TFormMehrspurEditor> Window;
    TMainWindowScreen* S = nullptr;
    std::vector<bool> FullScreenRequests;
    std::vector<Call> Calls;
    TFreezeScreenState Freeze = TFreezeScreenState::None;
    int FreezeFade = 250;
    int BlackFade = 0;
};

TEST_F(ScreenActions, FullscreenOnlyWhileEnabledTheHiddenToggleAlways) {
    SetOutputEnabled(false);
    S->Action_mirevo_Fullscreen->trigger();
    EXPECT_TRUE(FullScreenRequests.empty());
    S->Action_ToggleFullscreen->trigger();
    ASSERT_EQ(FullScreenRequests.size(), 1u);
    SetOutputEnabled(true);
    S->Action_mirevo_Fullscreen->trigger();
    EXPECT_EQ(FullScreenRequests.size(), 2u);
    EXPECT_EQ(S->Action_mirevo_Fullscreen->shortcuts().value(1), QKeySequence(Qt::Key_F11));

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
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].Begin, 1);
    EXPECT_EQ(Calls[0].TimeOut, 7000);
    EXPECT_EQ(Calls[0].Fade, 250);
    EXPECT_EQ(Calls[1].Begin, 0);
    EXPECT_EQ(S->Action_Screen_FreezeScreenBegin->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
}

TEST_F(ScreenActions, FadePresetsSetTheirMilliseconds) {
    const QList<QAction*> black = S->PopupMenu_mirevo_Presets_BlackScreen->actions();
    ASSERT_EQ(black.size(), 10);
    EXPECT_EQ(black.last()->text(), QStringLiteral("1 min"));
    black.last()->trigger();
    EXPECT_EQ(BlackFade, 60000);
    EXPECT_EQ(black.first()->text(), QStringLiteral("500 ms"));
    const QList<QAction*> freeze = S->PopupMenu_mirevo_Presets_FreezeScreen->actions();
    freeze[2]->trigger();
    EXPECT_EQ(freeze[2]->text(), QStringLiteral("2 s"));
    EXPECT_EQ(FreezeFade, 2000);
}

TEST_F(ScreenActions, ActionsWithoutTheirCounterpartAreDisabledAndInert) {
    SetMainWindowScreenServices({});
    S->UpdateEnabled();
    EXPECT_FALSE(S->Action_Screen_FreezeScreenBegin->isEnabled());
    EXPECT_FALSE(S->Action_mirevo_Screenshot->isEnabled());
    EXPECT_FALSE(S->Action_mirevo_Fullscreen->isEnabled());
    S->Action_Screen_FreezeScreenBegin->trigger();
    S->ToggleUserCamera();
    S->FreezeScreenBegin();
    EXPECT_TRUE(Calls.empty());
    EXPECT_FALSE(S->Action_mirevo_FreeCameraMode_Toggle->isChecked());
}

}  // namespace

namespace {

TEST_F(ScreenActions, OutputWindowActionsReachTheirCounterpart) {
    int black = 0, maximized = 0;
    TMainWindowScreenServices s = MainWindowScreenServices();
    s.ToggleBlackScreen = [&black] { ++black; };
    s.ToggleOutputMaximized = [&maximized] { ++maximized; };
    SetMainWindowScreenServices(s);
    S->UpdateEnabled();
    ASSERT_TRUE(S->Action_mirevo_Toggle_BlackScreen->isEnabled());
    EXPECT_EQ(S->Action_mirevo_Toggle_BlackScreen->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(S->Action_ScreenOnly->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
    S->Action_mirevo_Toggle_BlackScreen->trigger();
    S->Action_Screen_Maximized->trigger();
    EXPECT_EQ(black, 1);
    EXPECT_EQ(maximized, 1);

    // Full screen state from the window when the entry answers.
    bool fullScreen = true;
    s.FullScreen = [&fullScreen] { return fullScreen; };
    SetMainWindowScreenServices(s);
    S->Action_ToggleFullscreen->trigger();
    fullScreen = false;
    S->Action_ToggleFullscreen->trigger();
    EXPECT_EQ(FullScreenRequests, (std::vector<bool>{false, true}));
}

// Screen only minimises the other program windows, keeps the output window,
// and the second press gives each window its former state back.
TEST_F(ScreenActions, ScreenOnlyMinimisesOtherWindowsAndRestoresThem) {
    TFormZEL output, other;
    int saves = 0;
    TMainWindowScreenServices s = MainWindowScreenServices();
    s.OutputWindow = [&output]() -> QWidget* { return &output; };
    s.SaveWindowLayout = [&saves] { ++saves; };
    SetMainWindowScreenServices(s);
    Window->show();
    other.show();
    output.show();
    other.setWindowState(Qt::WindowMaximized);

    S->ScreenOnly();
    EXPECT_TRUE(Window->isMinimized());
    EXPECT_TRUE(other.isMinimized());
    EXPECT_FALSE(output.isMinimized());
    EXPECT_TRUE(S->Action_ScreenOnly->isChecked());
    S->ScreenOnlyUpdate();
    EXPECT_TRUE(S->Action_ScreenOnly->isChecked());

    S->ScreenOnly();
    EXPECT_FALSE(Window->isMinimized());
    EXPECT_TRUE(other.isMaximized());
    EXPECT_FALSE(S->Action_ScreenOnly->isChecked());
    S->ScreenOnlyUpdate();
    EXPECT_FALSE(S->Action_ScreenOnly->isChecked());
    EXPECT_EQ(saves, 2);
}

}  // namespace
