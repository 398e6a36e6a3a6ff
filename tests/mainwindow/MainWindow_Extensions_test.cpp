// A subsystem's extension registered before the main window is created: its
// action lands in the chosen menu with its shortcut, tool-panel button and
// state rules, its window opens from the Windows menu and ends with the main
// window, its track kind is offered in "Configure tracks" and adds and
// removes tracks of the active project, and its command editor is asked first.
#include "mainwindow/MainWindowTestFixture.h"

#include "foundation/forms/MainWindow_Extensions.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/MainWindow_ActionStates.h"
#include "mainwindow/MainWindow_ToolPanels.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "services/CommandEditorServices.h"
#include "services/MainWindowServices.h"
#include "services/ToolWindowsServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/forms/ConfigurateTracks_DLG.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using mainwindowtest::MainWindowFixture;
using mainwindowtest::WriteTestProject;

// Fixture whose extension reports back through the members at the end of the class: its callbacks
// count calls or store what they were given, and its state rules read two flags that a test sets.
// The tests look at the real menu, panel or window and then at these members.
class MainWindowExtensions : public MainWindowFixture {
protected:
    // Registration comes before the base SetUp because a main window takes up the extensions known
    // when it is built. The callbacks capture this fixture, so the extension must not stay
    // registered after the fixture is gone; TearDown sees to that.
    void SetUp() override {
        RegisterMainWindowExtension(QStringLiteral("Test extension"), [this](TMainWindowExtension& E) {
            TMainWindowExtensionAction action;
            action.ObjectName = QStringLiteral("Action_Test_Extension");
            action.Caption = QStringLiteral("Test action");
            action.Shortcut = QKeySequence(QStringLiteral("Ctrl+Alt+T"));
            action.Menu = TMainWindowMenu::Tracks;
            action.Checkable = true;
            action.Triggered = [this] { ++Triggered; };
            // This rule and the next read the flags at the moment they are called, so a test
            // changes a flag and runs the status pass again without registering anything anew.
            action.Enabled = [this] { return ActionEnabled; };
            action.Checked = [this] { return ActionChecked; };
            E.Actions.push_back(action);
            // The entry refers to its action by object name. Its own short text "Test" differs
            // from the action's caption "Test action", so a test can tell which of the two the
            // button shows.
            E.ToolPanelEntries.push_back(
                {TMainWindowToolPanel::View, QStringLiteral("Action_Test_Extension"), QStringLiteral("Test")});
            // In order: the window's object name, its menu caption, the object name of its menu
            // item and the function that makes it. That function sets neither object name nor
            // parent; the name a test later finds on the window is given by the code that opens
            // it.
            E.Windows.push_back({QStringLiteral("Form_TestExtension"), QStringLiteral("Test window"),
                                 QStringLiteral("Action_Windows_TestExtension"), [this]() -> QWidget* {
                                     ++WindowsMade;
                                     auto* window = new QWidget;
                                     window->setWindowTitle(QStringLiteral("Test window"));
                                     return window;
                                 }});
            E.TrackClasses.push_back(
                {.Caption = QStringLiteral("Test track"), .ClassName = QStringLiteral("TTestSpurControl")});
            // Only the pointer is kept, to be compared later; the fixture does not own the
            // command.
            E.CommandEditors.push_back(
                {QStringLiteral("CustomCommandEditor"), [this](TCustomCommand* Command) { Edited = Command; }});
        });
        MainWindowFixture::SetUp();
    }

    // The configure window exists only if a test opened it, and it goes first, while the main
    // window and its project are still there. The extensions are unregistered after the base
    // TearDown. "Doubled" is unregistered after each test, though only one registers it. Clearing
    // the command editor services drops a callback that refers to a local variable of a finished
    // test.
    void TearDown() override {
        if (TForm_ConfigurateTracks* form = ConfigurateTracksForm()) delete form;
        MainWindowFixture::TearDown();
        UnregisterMainWindowExtension(QStringLiteral("Test extension"));
        UnregisterMainWindowExtension(QStringLiteral("Doubled"));
        SetCommandEditorServices({});
    }

    // Looks through the menu's direct items, not into submenus, and returns the first exact match.
    // Tests use the null result as proof that an item was left out.
    static QAction* ItemNamed(QMenu* Menu, const QString& Name) {
        for (QAction* item : Menu->actions())
            if (item->objectName() == Name) return item;
        return nullptr;
    }

    int Triggered = 0;
    int WindowsMade = 0;
    // The starting values, disabled and checked, take effect on the action only once a status pass
    // has run.
    bool ActionEnabled = false;
    bool ActionChecked = true;
    TCustomCommand* Edited = nullptr;
};

TEST_F(MainWindowExtensions, ActionJoinsItsMenuToolPanelAndStatePolling) {
    QAction* action = ItemNamed(Window->MI_Main_Tracks, QStringLiteral("Action_Test_Extension"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Test action"));
    EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    // The shortcut works anywhere in the window.
    EXPECT_TRUE(Window->actions().contains(action));
    // QAction ignores a trigger while it is explicitly disabled. The count of 1 therefore also
    // shows that the rule, which still answers false here, has not been applied yet.
    action->trigger();
    EXPECT_EQ(Triggered, 1);

    auto* button = Window->ToolPanels()->scExPanel_View->findChild<QToolButton*>(
        QStringLiteral("ToolButton_Action_Test_Extension"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Test"));

    // The status pass applies the extension's own rules, both ways.
    for (const bool enabled : {false, true}) {
        ActionEnabled = enabled;
        // The checked flag is kept opposite to the enabled flag, so mixing up the two rules would
        // fail: the first round expects disabled and checked, the second enabled and unchecked.
        ActionChecked = !enabled;
        ApplyMainWindowActionStates(Window.get(), TMainWindowStates{});
        EXPECT_EQ(action->isEnabled(), enabled);
        EXPECT_EQ(action->isChecked(), !enabled);
    }
}

TEST_F(MainWindowExtensions, WindowOpensFromTheWindowsMenuOnceAndEndsWithTheMainWindow) {
    QAction* item = ItemNamed(Window->MI_Main_Windows, QStringLiteral("Action_Windows_TestExtension"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Test window"));
    // The window is made on first use, so there is none before the menu item is triggered.
    EXPECT_EQ(MainWindowExtensionWindow(QStringLiteral("Form_TestExtension")), nullptr);

    item->trigger();
    // A QPointer turns null when its widget is deleted, which lets the end of this test check for
    // the deletion without touching a dangling pointer.
    QPointer<QWidget> window = MainWindowExtensionWindow(QStringLiteral("Form_TestExtension"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->objectName(), QStringLiteral("Form_TestExtension"));
    // Hiding keeps the window alive; the second trigger must show the same one again, so the
    // factory count stays at 1.
    window->hide();
    item->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(WindowsMade, 1);

    Window.reset();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(MainWindowExtensionWindow(QStringLiteral("Form_TestExtension")), nullptr);
}

TEST_F(MainWindowExtensions, DoubledNamesAreLeftOutAndLogged) {
    // A second extension that reuses the action and window names.
    zeltest::LogCapture log;
    RegisterMainWindowExtension(QStringLiteral("Doubled"), [](TMainWindowExtension& E) {
        TMainWindowExtensionAction action;
        action.ObjectName = QStringLiteral("Action_Test_Extension");
        action.Caption = QStringLiteral("Second action");
        // A different menu from the first extension's, so the menu in which the name turns up
        // tells which of the two actions was kept.
        action.Menu = TMainWindowMenu::Edit;
        E.Actions.push_back(action);
        // Only the window name clashes here; the menu item's name is new. A missing item is thus
        // due to the window name.
        E.Windows.push_back({QStringLiteral("Form_TestExtension"), QStringLiteral("Second window"),
                             QStringLiteral("Action_Windows_Second"), [] { return new QWidget; }});
    });
    // The window from SetUp was built before "Doubled" was registered, so a new one is needed. The
    // reset destroys the old window first; assigning alone would build the second while the first
    // still existed.
    Window.reset();
    Window = std::make_unique<TFormMehrspurEditor>();
    EXPECT_EQ(ItemNamed(Window->MI_Main_Edit, QStringLiteral("Action_Test_Extension")), nullptr);
    EXPECT_EQ(ItemNamed(Window->MI_Main_Windows, QStringLiteral("Action_Windows_Second")), nullptr);
    EXPECT_NE(ItemNamed(Window->MI_Main_Tracks, QStringLiteral("Action_Test_Extension")), nullptr);
    const QString logText = log.Texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(logText.contains(QStringLiteral("Doubled left out, its action name \"Action_Test_Extension\"")));
    EXPECT_TRUE(logText.contains(QStringLiteral("Doubled left out, its window name \"Form_TestExtension\"")));
}

TEST_F(MainWindowExtensions, TrackKindAddsAndRemovesTracksFromConfigureTracks) {
    // The current services are copied and one entry is replaced, which leaves the others as they
    // were. The main window is then rebuilt with that entry in place.
    TToolWindowsServices window = ToolWindowsServices();
    window.ConfigureTracks = &ConfigurateTracks_Execute;
    SetToolWindowsServices(window);
    Window.reset();
    Window = std::make_unique<TFormMehrspurEditor>();
    const QString file = WriteTestProject(DataRoot.filePath(QStringLiteral("tracks.ZEL_Project_mirevo_zuzezuvo")), 1);
    ASSERT_NE(Window->Sheet_Open(file, true), nullptr);
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    ASSERT_NE(control, nullptr);

    // Locked for playback: the window does not open.
    control->SetSpurBearbeitungsModus_Locked();
    Window->EditActions()->Action_Tracks_Configure->trigger();
    EXPECT_EQ(ConfigurateTracksForm(), nullptr);

    control->SetSpurBearbeitungsModus(SBM_Normal);
    Window->EditActions()->Action_Tracks_Configure->trigger();
    TForm_ConfigurateTracks* form = ConfigurateTracksForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QCheckBox* test = form->CheckBoxOf(QStringLiteral("TTestSpurControl"));
    QCheckBox* locator = form->CheckBoxOf(QStringLiteral("TCustomSpurControl"));
    ASSERT_NE(test, nullptr);
    ASSERT_NE(locator, nullptr);
    EXPECT_EQ(test->text(), QStringLiteral("Test track"));
    EXPECT_FALSE(form->Button_Add->isEnabled());

    // The boxes act as radio buttons that can all be off.
    test->click();
    EXPECT_TRUE(test->isChecked());
    EXPECT_TRUE(form->Button_Add->isEnabled());
    // Checking the second box clears the first. Clicking it again clears it too, which leaves no
    // class chosen and nothing to add.
    locator->click();
    EXPECT_FALSE(test->isChecked());
    locator->click();
    EXPECT_FALSE(form->Button_Add->isEnabled());
    EXPECT_EQ(form->CurrentSpurControlClass, nullptr);

    test->click();
    const QImage shot = form->grab().toImage();
    EXPECT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("configure_tracks"))));
    EXPECT_FALSE(shot.isNull());
    // The checked box shows its mark: its indicator differs from the
    // unchecked one's.
    const QImage checkedMark = test->grab().toImage().copy(0, 0, 18, test->height());
    const QImage uncheckedMark = locator->grab().toImage().copy(0, 0, 18, locator->height());
    EXPECT_NE(checkedMark, uncheckedMark);

    form->Button_Add->click();
    // The project starts with one track, so adding gives 2 and the new track has index 1. The
    // count is asserted because the next line reads that index.
    ASSERT_EQ(control->TrackCount(), 2);
    EXPECT_EQ(control->GetTrackCtrl(1)->SpurControlClass().ClassName(), QStringLiteral("TTestSpurControl"));
    // Nothing selected: the lowest track of the chosen kind goes.
    form->Button_Remove->click();
    EXPECT_EQ(control->TrackCount(), 1);
}

TEST_F(MainWindowExtensions, InstalledCommandEditorIsAskedBeforeTheServices) {
    const QString file = WriteTestProject(DataRoot.filePath(QStringLiteral("editor.ZEL_Project_mirevo_zuzezuvo")), 1);
    ASSERT_NE(Window->Sheet_Open(file, true), nullptr);
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    ASSERT_NE(control, nullptr);
    control->SetSpurBearbeitungsModus(SBM_Normal);
    TCommandListmanager* manager = control->MehrSpurProjektPtr()->CommandListManager();
    TCustomCommand* command = nullptr;
    {
        // The access object lives only in this block, so it is released before the command is made
        // the current one and the editor is called.
        TCommandAccess access(manager, true);
        command = new tltest::TBarCommand(manager);
        command->SetDauer(10);
        command->GetParentCommandList();
    }
    manager->SetActualCommand(command);
    int serviceCalls = 0;
    TCommandEditorServices editors = CommandEditorServices();
    // Stands in for the ordinary editor and counts its calls. A count of 0 together with the
    // stored pointer shows that the extension's editor took the command and the service was not
    // asked as well.
    editors.ExecuteCommandEditor = [&serviceCalls](const QString&, TCustomCommand*) { ++serviceCalls; };
    SetCommandEditorServices(editors);

    MainWindowEdit::EditActualCommand(control);
    EXPECT_EQ(Edited, command);
    EXPECT_EQ(serviceCalls, 0);
}

}  // namespace
