// The program-wide key dispatcher: its precedence over the action shortcuts,
// Escape, presenter mode and the media keys, with real key events.

#include "mainwindow/KeyDispatcher.h"
#include "services/ControlTrackServices.h"
#include "services/KeyDispatcherServices.h"
#include "services/MainWindowServices.h"
#include "services/VisualOutputServices.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Sends synthetic key events through a TKeyDispatcher that filters the whole application, and
// checks which service or shortcut each key reaches. SetUp fills the service tables with lambdas
// that write to Calls and LogLines, and gives one window four competing shortcuts that write to
// Shortcuts. A test sets the focus, the dispatcher's public fields or the two flags, sends keys
// and compares the lists in order. An empty list therefore matters as much as a filled one: it
// shows that a key was swallowed or left to the widget.
class KeyDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        TKeyDispatcherServices S;
        // Makes a recorder that appends its name to Calls. The lambda keeps only the pointer, so
        // Name must be a string literal that outlives the call.
        auto Count = [this](const char* Name) { return [this, Name] { Calls << QString::fromLatin1(Name); }; };
        S.StartPlaying = Count("Start");
        S.PausePlaying = Count("Pause");
        S.StopPlaying = Count("Stop");
        S.StartPause = Count("StartPause");
        S.GotoNextControlCommand = Count("Next");
        S.GotoPrevControlCommand = Count("Prev");
        S.TimelineEscape = Count("TimelineEscape");
        S.LogLine = [this](const QString& Line) { LogLines << Line; };
        // One window plays both roles. The two predicates read WindowIsOutput when they are
        // called, so a test can turn the main window into the output window halfway through and
        // they never both claim it.
        S.IsOutputWindow = [this](const QWidget* W) { return W == &Window && WindowIsOutput; };
        S.IsMainWindow = [this](const QWidget* W) { return W == &Window && !WindowIsOutput; };
        SetKeyDispatcherServices(S);
        TMainWindowServices M;
        M.AudioMixer_SystemControlChange = Count("Mixer");
        SetMainWindowServices(M);
        TControlTrackServices C;
        C.ExecuteLocalRemoteCommand = [this](const QString& Command) { Calls << "Run " + Command; };
        SetControlTrackServices(C);
        TVisualOutputServices V;
        V.VisualOutputEnabled = [] { return true; };
        V.FullScreen = [this] { return FullScreen; };
        // Only records the request and leaves the FullScreen flag alone; a test that needs another
        // state sets the flag itself.
        V.SetFullScreen = [this](bool On) { Calls << (On ? "EnterFullScreen" : "LeaveFullScreen"); };
        V.ToggleBlendOutScreen = Count("Blank");
        SetVisualOutputServices(V);

        auto* L = new QVBoxLayout(&Window);
        Edit = new QLineEdit(&Window);
        Other = new QWidget(&Window);
        L->addWidget(Edit);
        L->addWidget(Other);
        // These keys compete with the dispatcher on purpose: 1 is also typed text, Ctrl+1 and F5
        // stay shortcuts inside a text field, and Escape has its own handling. ApplicationShortcut
        // lets them fire wherever the focus is, so a missing entry in Shortcuts means the
        // dispatcher or the widget took the key.
        for (int K : {int(Qt::Key_1), (Qt::CTRL | Qt::Key_1).toCombined(), int(Qt::Key_F5), int(Qt::Key_Escape)}) {
            auto* A = new QAction(&Window);
            A->setShortcut(QKeySequence(K));
            A->setShortcutContext(Qt::ApplicationShortcut);
            QObject::connect(A, &QAction::triggered, [this, K] { Shortcuts << QKeySequence(K).toString(); });
            Window.addAction(A);
        }
        // A filter on the application object sees each event before its receiver does, which is
        // what gives the dispatcher its precedence. It goes in after the services are set.
        qApp->installEventFilter(&Dispatcher);
        Window.show();
        Window.activateWindow();
        // Focus checks and window shortcuts need an active window. A fatal failure here makes
        // GoogleTest skip the test body, so no test runs on a window without the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
        // The window gave the edit the focus; tests that want it there say so.
        Edit->clearFocus();
    }
    void TearDown() override {
        // The filter comes off while Window still exists, so the events of its destruction no
        // longer pass through the dispatcher.
        qApp->removeEventFilter(&Dispatcher);
        SetMainWindowServices({});
        SetControlTrackServices({});
        SetVisualOutputServices({});
    }

    // Sends a press and a release. keyClick also gives the event the text of the key, which is why
    // Key_1 puts "1" into a line edit.
    void Key(QWidget* Target, Qt::Key K, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        QTest::keyClick(Target, K, Mods);
    }

    // Declared before Window and so destroyed after it. Edit and Other are children of Window,
    // which deletes them.
    TKeyDispatcher Dispatcher;
    QWidget Window;
    QLineEdit* Edit = nullptr;
    QWidget* Other = nullptr;
    QStringList Calls, Shortcuts, LogLines;
    bool FullScreen = false;
    bool WindowIsOutput = false;
};

TEST_F(KeyDispatch, TextFieldKeepsKeysFromShortcutsExceptTheReservedOnes) {
    Edit->setFocus();
    Key(Edit, Qt::Key_1);
    EXPECT_EQ(Edit->text(), "1");
    EXPECT_TRUE(Shortcuts.isEmpty());

    Key(Edit, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(Shortcuts, QStringList({"Ctrl+1"}));
    Key(Edit, Qt::Key_F5);
    EXPECT_EQ(Shortcuts, QStringList({"Ctrl+1", "F5"}));
    EXPECT_EQ(Edit->text(), "1");

    // Outside a text field the shortcut applies.
    Other->setFocusPolicy(Qt::StrongFocus);
    Other->setFocus();
    // Shortcuts still holds Ctrl+1 and F5 from the steps above, so only the last entry is
    // compared.
    Key(Other, Qt::Key_1);
    EXPECT_EQ(Shortcuts.last(), "1");

    // A closed combo box that takes no typing is no text field; an editable
    // one is.
    auto* Combo = new QComboBox(&Window);
    Combo->addItems({"1 line", "2 lines"});
    auto* EditableCombo = new QComboBox(&Window);
    EditableCombo->setEditable(true);
    for (QWidget* W : std::initializer_list<QWidget*>{Combo, EditableCombo}) {
        Window.layout()->addWidget(W);
        // A child added to a window that already shows stays hidden until it is shown, and a
        // hidden widget cannot take the focus needed below.
        W->show();
    }
    Combo->setFocus();
    ASSERT_TRUE(Combo->hasFocus());
    Shortcuts.clear();
    Key(Combo, Qt::Key_1);
    EXPECT_EQ(Shortcuts, QStringList({"1"}));
    EXPECT_EQ(Combo->currentIndex(), 0);
    EditableCombo->setFocus();
    Shortcuts.clear();
    // The key goes to whichever widget holds the focus, be it the combo box or an editor inside
    // it.
    Key(QApplication::focusWidget(), Qt::Key_1);
    EXPECT_TRUE(Shortcuts.isEmpty());
    EXPECT_EQ(EditableCombo->currentText(), "1");
}

// Space and its modifiers are the program's playback keys: they act in a
// list, a closed combo box, a button or a read-only text, and only a text
// field being edited keeps them.
TEST_F(KeyDispatch, PlaybackKeysActWhereverTheFocusIsExceptInAnEditedTextField) {
    QStringList Played;
    for (const QKeySequence& K : {QKeySequence(Qt::Key_Space), QKeySequence(Qt::CTRL | Qt::Key_Space)}) {
        auto* A = new QAction(&Window);
        A->setShortcut(K);
        QObject::connect(A, &QAction::triggered, [&Played, K] { Played << K.toString(); });
        Window.addAction(A);
        // The action is both a shortcut of the window and known to the dispatcher. The exact
        // comparison of Played below thus also shows that one key press does not trigger it twice.
        Dispatcher.FPlaybackActions << A;
    }
    auto* List = new QListWidget(&Window);
    List->addItems({"Wavemixer: Errors: 0", "Second line"});
    List->setCurrentRow(0);
    auto* Combo = new QComboBox(&Window);
    Combo->addItems({"Wavemixer: Errors: 0", "Second line"});
    auto* EditableCombo = new QComboBox(&Window);
    EditableCombo->setEditable(true);
    auto* Button = new QPushButton(QStringLiteral("Edit"), &Window);
    int Clicks = 0;
    QObject::connect(Button, &QPushButton::clicked, [&Clicks] { ++Clicks; });
    auto* ReadOnly = new QPlainTextEdit(&Window);
    ReadOnly->setReadOnly(true);
    // The widgets have different types, so the list type is spelled out; a plain braced list could
    // not be deduced.
    for (QWidget* W : std::initializer_list<QWidget*>{List, Combo, EditableCombo, Button, ReadOnly}) {
        Window.layout()->addWidget(W);
        W->show();
    }

    struct TCase {
        const char* Label;
        QWidget* Target;
        bool Plays;
    };
    for (const TCase& c : {TCase{"list", List, true}, TCase{"combo box", Combo, true}, TCase{"button", Button, true},
                           TCase{"read-only text", ReadOnly, true}, TCase{"line edit", Edit, false},
                           TCase{"editable combo box", EditableCombo, false}}) {
        SCOPED_TRACE(c.Label);
        Played.clear();
        c.Target->setFocus();
        ASSERT_TRUE(c.Target->hasFocus() || c.Target->isAncestorOf(QApplication::focusWidget()));
        Key(QApplication::focusWidget(), Qt::Key_Space);
        Key(QApplication::focusWidget(), Qt::Key_Space, Qt::ControlModifier);
        EXPECT_EQ(Played, c.Plays ? QStringList({"Space", "Ctrl+Space"}) : QStringList());
    }
    // The focused controls did not take the key themselves.
    EXPECT_EQ(List->currentRow(), 0);
    // Space normally opens a closed combo box and clicks a focused button, so a hidden list and
    // zero clicks prove that the key never got to them.
    EXPECT_FALSE(Combo->view()->isVisible());
    EXPECT_EQ(Clicks, 0);
    // One blank from the plain Space; Ctrl+Space adds no character.
    EXPECT_EQ(Edit->text(), " ");

    // A disabled action leaves the key where it was.
    for (QAction* A : Dispatcher.FPlaybackActions) A->setEnabled(false);
    Played.clear();
    Button->setFocus();
    Key(Button, Qt::Key_Space);
    EXPECT_TRUE(Played.isEmpty());
    // With both actions disabled the dispatcher lets Space through, and the button reacts with its
    // usual click: the count goes from 0 to 1.
    EXPECT_EQ(Clicks, 1);
}

TEST_F(KeyDispatch, KeypadKeysRunTheActionOfTheirKeypadShortcut) {
    QStringList Ran;
    // Each action also becomes a shortcut of Window. Those returned into FDispatchedActions are
    // known to the dispatcher as well, while Plus and ZoomIn stay ordinary shortcuts.
    const auto Make = [&](const char* Name, std::initializer_list<QKeySequence> Keys) {
        auto* A = new QAction(&Window);
        A->setShortcuts(QList<QKeySequence>(Keys));
        QObject::connect(A, &QAction::triggered, [&Ran, Name] { Ran << QString::fromLatin1(Name); });
        Window.addAction(A);
        return A;
    };
    // Builds a key sequence with the keypad modifier, which tells the pad's plus from the one on
    // the main keys: the first runs Volume, the second Plus.
    const auto Pad = [](Qt::KeyboardModifiers Mods, Qt::Key K) {
        return QKeySequence(QKeyCombination(Mods | Qt::KeypadModifier, K));
    };
    Dispatcher.FDispatchedActions = {
        Make("Volume", {Pad({}, Qt::Key_Plus)}),
        Make("AppVolume", {Pad(Qt::AltModifier, Qt::Key_Plus)}),
        Make("Goto", {QKeySequence(Qt::Key_Return), Pad({}, Qt::Key_Enter)}),
        Make("Brightness", {Pad(Qt::ControlModifier, Qt::Key_Enter)}),
        Make("Colon", {QKeySequence(Qt::SHIFT | Qt::Key_Comma)}),
        Make("Colon2", {QKeySequence(Qt::SHIFT | Qt::Key_Period), QKeySequence(Qt::Key_Colon)})};
    Make("Plus", {QKeySequence(Qt::Key_Plus)});
    Make("ZoomIn", {QKeySequence(Qt::Key_Less)});
    Other->setFocusPolicy(Qt::StrongFocus);
    Other->setFocus();
    struct TCase {
        Qt::Key K;
        Qt::KeyboardModifiers Mods;
        const char* Runs;
    };
    // Shift+Less must run Colon: on a US layout the comma key with Shift arrives as Key_Less, and
    // Colon is bound to Shift+Comma. Without Shift the same key runs ZoomIn. Shift+Colon runs
    // Colon2, which names Key_Colon without Shift.
    for (const TCase& c :
         {TCase{Qt::Key_Plus, Qt::KeypadModifier, "Volume"},
          TCase{Qt::Key_Plus, Qt::KeypadModifier | Qt::AltModifier, "AppVolume"},
          TCase{Qt::Key_Enter, Qt::KeypadModifier, "Goto"},
          TCase{Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier, "Brightness"},
          TCase{Qt::Key_Plus, Qt::NoModifier, "Plus"}, TCase{Qt::Key_Less, Qt::ShiftModifier, "Colon"},
          TCase{Qt::Key_Less, Qt::NoModifier, "ZoomIn"}, TCase{Qt::Key_Colon, Qt::ShiftModifier, "Colon2"}}) {
        SCOPED_TRACE(c.Runs);
        Ran.clear();
        Key(Other, c.K, c.Mods);
        EXPECT_EQ(Ran, QStringList{QString::fromLatin1(c.Runs)});
    }
    // Another window of the program leaves them alone, as it does the shortcuts.
    // The one test window stands for another here, so its own shortcut for the
    // key is taken away meanwhile.
    Ran.clear();
    WindowIsOutput = true;
    QAction* Volume = Dispatcher.FDispatchedActions.front();
    // Volume stays in FDispatchedActions, so from here only the dispatcher could still run it.
    Window.removeAction(Volume);
    Key(Other, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_FALSE(Ran.contains(QStringLiteral("Volume")));
    Window.addAction(Volume);
    WindowIsOutput = false;
    // A text field types the pad's keys.
    Ran.clear();
    Edit->setFocus();
    Key(Edit, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(Ran.isEmpty());
    EXPECT_EQ(Edit->text(), "+");
}

TEST_F(KeyDispatch, EscapeInEditOnlyRemovesTheFocus) {
    Edit->setFocus();
    ASSERT_TRUE(Edit->hasFocus());
    Key(Edit, Qt::Key_Escape);
    EXPECT_FALSE(Edit->hasFocus());
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_TRUE(Shortcuts.isEmpty());

    // Nothing focused in the main window: the timeline leaves its edit.
    Key(&Window, Qt::Key_Escape);
    EXPECT_EQ(Calls, QStringList({"TimelineEscape"}));
    EXPECT_TRUE(Shortcuts.isEmpty());
}

// An open menu of the main window takes its keys: Escape closes it (and is
// no timeline Escape), presenter mode's arrows move in it.
TEST_F(KeyDispatch, AnOpenMenuKeepsEscapeAndTheArrows) {
    for (const bool Presenter : {false, true}) {
        SCOPED_TRACE(Presenter ? "presenter mode" : "edit mode");
        Dispatcher.FPresenterMode = Presenter;
        // A new menu for each mode, destroyed at the end of the round and so before its parent
        // Window.
        QMenu Menu(&Window);
        Menu.addAction(QStringLiteral("First"));
        Menu.addAction(QStringLiteral("Second"));
        Menu.popup(Window.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Menu));
        ASSERT_EQ(QApplication::activePopupWidget(), &Menu);
        Key(&Menu, Qt::Key_Down);
        Key(&Menu, Qt::Key_Left);
        EXPECT_TRUE(Menu.isVisible());
        Key(&Menu, Qt::Key_Escape);
        EXPECT_FALSE(Menu.isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // Without the menu, Escape would record TimelineEscape in edit mode and Pause in presenter
        // mode, where Left would add Prev.
        EXPECT_TRUE(Calls.isEmpty()) << Calls.join(u',').toStdString();
        EXPECT_TRUE(Shortcuts.isEmpty()) << Shortcuts.join(u',').toStdString();
    }
}

TEST_F(KeyDispatch, EscapeInFullScreenOutputSwitchesToWindowMode) {
    WindowIsOutput = true;
    FullScreen = true;
    Key(&Window, Qt::Key_Escape);
    EXPECT_EQ(Calls, QStringList({"LeaveFullScreen"}));
    // Compared with the dispatcher's own constant, so the wording can change without touching the
    // test.
    EXPECT_EQ(LogLines, QStringList({TKeyDispatcher::FullScreenEscapeLine}));
}

TEST_F(KeyDispatch, PresenterModeEscapeAndF5) {
    Dispatcher.FPresenterMode = true;
    Key(&Window, Qt::Key_Escape);
    Key(&Window, Qt::Key_F5);
    // Calls is not cleared between the steps: two entries here, four after the toggle option turns
    // both keys into StartPause, and still four after Shift+F5.
    EXPECT_EQ(Calls, QStringList({"Pause", "Start"}));
    Dispatcher.FPresenterModeAlwaysToggleESCF5 = true;
    Key(&Window, Qt::Key_Escape);
    Key(&Window, Qt::Key_F5);
    EXPECT_EQ(Calls, QStringList({"Pause", "Start", "StartPause", "StartPause"}));
    EXPECT_TRUE(Shortcuts.isEmpty());

    // With a modifier F5 is no presenter key.
    Key(&Window, Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(Calls.size(), 4);
}

TEST_F(KeyDispatch, PresenterModeDotAndArrows) {
    Dispatcher.FPresenterMode = true;
    Key(&Window, Qt::Key_Period);
    Key(&Window, Qt::Key_Left);
    Key(&Window, Qt::Key_PageDown);
    // A command set for a key replaces its built-in action: the second Period records "Run
    // .blackout" and no further Blank.
    Dispatcher.FPresenterMode_ON_VK_DOT = ".blackout";
    Dispatcher.FPresenterMode_ON_VK_PGDN = ".next";
    Key(&Window, Qt::Key_Period);
    Key(&Window, Qt::Key_PageDown);
    EXPECT_EQ(Calls, QStringList({"Blank", "Prev", "Next", "Run .blackout", "Run .next"}));
}

TEST_F(KeyDispatch, MediaKeysDriveTheTransport) {
    struct Case {
        Qt::Key K;
        Qt::KeyboardModifiers Mods;
        const char* Call;
    };
    // The modifier decides for the play/pause key: Ctrl starts, Shift pauses, and without either
    // it toggles.
    const Case Cases[] = {
        {Qt::Key_MediaTogglePlayPause, Qt::ControlModifier, "Start"},
        {Qt::Key_MediaTogglePlayPause, Qt::ShiftModifier, "Pause"},
        {Qt::Key_MediaTogglePlayPause, Qt::NoModifier, "StartPause"},
        {Qt::Key_MediaPlay, Qt::NoModifier, "Start"},
        {Qt::Key_MediaPause, Qt::NoModifier, "Pause"},
        {Qt::Key_MediaStop, Qt::NoModifier, "Stop"},
        {Qt::Key_MediaNext, Qt::NoModifier, "Next"},
        {Qt::Key_MediaPrevious, Qt::NoModifier, "Prev"},
        {Qt::Key_VolumeUp, Qt::NoModifier, "Mixer"},
    };
    // Also while a text field has the focus.
    Edit->setFocus();
    for (const Case& C : Cases) {
        Calls.clear();
        // Media keys carry no text.
        QTest::sendKeyEvent(QTest::Click, Edit, C.K, QString(), C.Mods);
        EXPECT_EQ(Calls, QStringList({C.Call})) << QKeySequence(C.K | C.Mods).toString().toStdString();
    }
    EXPECT_TRUE(Edit->text().isEmpty());
}

TEST_F(KeyDispatch, SplashClosesAndSwallowsItsKeys) {
    bool Splash = true;
    // Starts from the installed services, so the recorders of SetUp stay in place. SplashShowing
    // reads the local flag and CloseSplash clears it, so the first Escape is used up by closing
    // and the second takes the normal way.
    TKeyDispatcherServices S = KeyDispatcherServices();
    S.SplashShowing = [&Splash] { return Splash; };
    SetKeyDispatcherServices(S);
    TMainWindowServices W = MainWindowServices();
    W.CloseSplash = [&Splash] { Splash = false; };
    SetMainWindowServices(W);
    Key(&Window, Qt::Key_Escape);
    EXPECT_FALSE(Splash);
    EXPECT_TRUE(Calls.isEmpty());
    Key(&Window, Qt::Key_Escape);
    EXPECT_EQ(Calls, QStringList({"TimelineEscape"}));
}

}  // namespace

// Alt+Enter has one meaning: the toggle that does not ask whether the output
// is enabled, ahead of any shortcut that also names the key.
TEST_F(KeyDispatch, AltEnterTogglesFullscreenAheadOfTheShortcuts) {
    auto* Bound = new QAction(&Window);
    Bound->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    Bound->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(Bound, &QAction::triggered, [this] { Shortcuts << QStringLiteral("Fullscreen"); });
    Window.addAction(Bound);
    TKeyDispatcherServices S = KeyDispatcherServices();
    // SetUp leaves this service empty, so in the other tests Alt+Enter has no toggle.
    S.ToggleFullscreen = [this] { Calls << QStringLiteral("Toggle"); };
    SetKeyDispatcherServices(S);

    Key(Other, Qt::Key_Return, Qt::AltModifier);
    // The pad's Enter is a different key code and carries the keypad modifier; it must count as
    // the same key.
    QTest::sendKeyEvent(QTest::Click, Other, Qt::Key_Enter, QString(), Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_EQ(Calls, QStringList({"Toggle", "Toggle"}));
    EXPECT_TRUE(Shortcuts.isEmpty());
    // Plain Enter and Ctrl+Alt+Enter are not the key.
    Key(Other, Qt::Key_Return);
    Key(Other, Qt::Key_Return, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(Calls.size(), 2);

    // Without the toggle the key takes the normal way to the shortcuts.
    S.ToggleFullscreen = nullptr;
    SetKeyDispatcherServices(S);
    Key(Other, Qt::Key_Return, Qt::AltModifier);
    // The exact list also shows that plain Enter and Ctrl+Alt+Enter ran no shortcut earlier.
    EXPECT_EQ(Shortcuts, QStringList({"Fullscreen"}));
}
