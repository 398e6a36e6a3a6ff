// The main window's menus: what the context menus enable and check when they
// open, the right click on a real track, the caption-bar and window menus
// filled from the main menu, the project history, the scene-device items and
// the painter of a menu item.

#include "mainwindow/MainWindowTestFixture.h"
#include "services/MainWindowServices.h"
#include "services/ToolWindowsServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestSupport.h"
#include "timeline_forms/TimelineFormsTestSupport.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/Form_Editor.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/Global_Styles.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/MainWindow_ActionStates.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "services/AudioServices.h"
#include "services/MainWindowServices.h"
#include "services/VideoServices.h"
#include "services/VisualTrackServices.h"
#include "services/WindowLayerServices.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSet>
#include <QStyleOptionMenuItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

using namespace mainwindowtest;
using namespace tltest;

namespace {

// Unit of time for the cases below. SetUp places three commands of one unit each at 1, 3 and 5, so
// 1.5, 3.5 and 5.5 lie inside a command, while everything from 6 on is empty track. The cases rely
// on this: 9 serves as a locator outside a command and 8.5 as a click on nothing.
constexpr int64_t MenuSec = 10000000;

// Searches the direct items only, not those of submenus, and gives the first match. Callers mostly
// use the result at once, so the caption they pass has to exist in that menu, in exactly the form
// MenuItemCaption returns.
QAction* ItemOf(QMenu* Menu, const QString& Caption) {
    for (QAction* item : Menu->actions())
        if (MenuItemCaption(item) == Caption) return item;
    return nullptr;
}

// Writes a separator as "-" whatever its own text is, so the list has exactly one entry per
// action. Its size can therefore be compared with actions().size(), and an expected menu can be
// written as {"Light", "Dark", "-", "Edit..."}.
QStringList CaptionsOf(QMenu* Menu) {
    QStringList captions;
    for (QAction* item : Menu->actions()) captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return captions;
}

// Opens a project with three bar commands on track 0 and offers helpers to select them and to run
// a menu's open handler without showing the menu. The pointers it keeps are borrowed: it never
// deletes the menus, the control, the manager or the commands.
class MainWindowMenusTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Locking asks for a password: none is given.
        TWindowLayerServices modes = WindowLayerServices();
        modes.AskPassword = [](const QString&, const QString&) { return std::optional<QString>(QString()); };
        SetWindowLayerServices(modes);
        // The order matters from here on: the menus are built first, then the project is opened,
        // and only then is there an active control from which the command manager and track 0 can
        // be taken.
        Menus = Window->Menus();
        ASSERT_NE(Menus, nullptr);
        // The timeline menus are built at their first use; the cases below
        // look at their items before opening them.
        Menus->BuildContextMenus();
        Menus->BuildMenuButtonMenus();
        const QString name = DataRoot.filePath(QStringLiteral("menus.ZEL_Project_mirevo_zuzezuvo"));
        ASSERT_NE(Window->Sheet_Open(WriteTestProject(name, 1), true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        M = Control->MehrSpurProjektPtr()->CommandListManager();
        // Stays in scope for the rest of SetUp, so the commands are created, placed and listed
        // under one access. It is taken with true here, where commands are added, and with false
        // in LiveCommands, which only counts.
        TCommandAccess access(M, true);
        for (int64_t start : {1 * MenuSec, 3 * MenuSec, 5 * MenuSec}) {
            auto* command = new TBarCommand(M);
            command->SetAddress(Control->GetTrackCtrl(0)->Address());
            command->SetStartZeit(start);
            command->SetDauer(MenuSec);
            // The returned list is not used; the call is made for its effect, and after the
            // address is set. CreateWaveCommand in the split case below makes a new command in the
            // same way. LiveCommands later counts the commands in the list for this address.
            command->GetParentCommandList();
            // Decides which menu a right click on the command asks for: the right-click case
            // expects PopupMenu_ControlCommand because of this value.
            command->PopupMenuKind = pmkControlCommand;
            Commands.push_back(command);
        }
        // The clipboard belongs to the global manager and not to the window, so its content would
        // carry over from one case to the next. It is emptied here and again in TearDown.
        GlobalMehrspurProjektDateiManager->ClearClipboard();
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT has ended SetUp early, so the manager is checked
        // before it is used.
        if (GlobalMehrspurProjektDateiManager) GlobalMehrspurProjektDateiManager->ClearClipboard();
        // Service tables are global and outlive a case, while the lambdas that cases put into them
        // capture local variables by reference. By now those locals are gone, so these tables are
        // emptied before the base class takes the window down, which could otherwise still call
        // into them.
        SetVisualTrackServices({});
        SetMainWindowServices({});
        SetMainWindowServices({});
        SetVideoServices({});
        MainWindowFixture::TearDown();
    }

    // Runs the open handler of Menu as if it opened for Command.
    void Open(QMenu* Menu, TCustomCommand* Command) {
        Menus->SetPopupComponent(Control->GetTrackCtrl(0), Command);
        emit Menu->aboutToShow();
        Menus->SetPopupComponent(nullptr, nullptr);
    }
    // A removed command can stay in the list with its deleted mark, so CommandCount alone would be
    // too high. With three commands of which one was cut, this gives 2. A list that does not exist
    // counts as 0.
    int LiveCommands() {
        TCommandAccess access(M, false);
        TCommandList* list = M->GetCommandList(TBarCommand::Class(), Control->GetTrackCtrl(0)->Address(), false);
        int live = 0;
        for (int i = 0; list && i < list->CommandCount(); ++i) live += list->GetCommand(i)->CommandDeleted() ? 0 : 1;
        return live;
    }
    // MultiSelect is on only during the loop, so that selecting the second command keeps the
    // first, and is switched off again for whatever the case does next. The actual command is a
    // separate setting; cases that need one set it after this call.
    void SelectOnly(std::initializer_list<TCustomCommand*> Selected) {
        M->UnSelectAll(nullptr);
        M->MultiSelect = true;
        for (TCustomCommand* command : Selected) M->Select(command);
        M->MultiSelect = false;
    }

    TMainWindowMenus* Menus = nullptr;
    TMehrSpurControl* Control = nullptr;
    TCommandListmanager* M = nullptr;
    // In order of start time: index 0 starts at 1, index 1 at 3 and index 2 at 5 MenuSec.
    std::vector<TCustomCommand*> Commands;
};

using MainWindowContextMenusTest = MainWindowFixture;

// The timeline menus come with their first use, once; every action with a
// key that they show sits in a widget of the window before, so no key
// waits for them.
TEST_F(MainWindowContextMenusTest, AreBuiltAtTheirFirstUseAndNoKeyWaitsForThem) {
    // This case uses the plain window fixture because MainWindowMenusTest builds the menus in its
    // SetUp, and the state before the first use could then no longer be seen.
    TMainWindowMenus* menus = Window->Menus();
    ASSERT_FALSE(menus->ContextMenusBuilt());
    EXPECT_EQ(Window->findChild<QMenu*>(QStringLiteral("PopupMenu_ControlSpur")), nullptr);
    // Collected before a context menu is built. Building puts actions into menus, which gives them
    // an associated object too, so a later snapshot would contain the very actions this test wants
    // to catch.
    QSet<QAction*> placed;
    for (QAction* action : Window->findChildren<QAction*>())
        if (!action->associatedObjects().isEmpty()) placed.insert(action);

    // Asking for one kind is enough to build the context menus. The explicit build further down
    // must then change nothing: the same pointer comes back and the window still has a single menu
    // of that name.
    QMenu* track = menus->MenuOfKind(pmkControlSpur);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(menus->ContextMenusBuilt());
    EXPECT_EQ(track->objectName(), QStringLiteral("PopupMenu_ControlSpur"));
    EXPECT_EQ(track->actions().first()->text(), QStringLiteral("- Control-track -"));
    menus->BuildContextMenus();
    EXPECT_EQ(menus->MenuOfKind(pmkControlSpur), track);
    EXPECT_EQ(Window->findChildren<QMenu*>(QStringLiteral("PopupMenu_ControlSpur")).size(), 1);
    EXPECT_EQ(menus->MenuOfKind(pmkNone), nullptr);

    // The caption-bar and tool-button menus likewise; their buttons stay hidden.
    ASSERT_FALSE(menus->MenuButtonMenusBuilt());
    // Runs while the menu-button menus are still unbuilt, so it must not depend on them being
    // there. The build is then called twice, and the count of 1 below shows that the second call
    // adds no duplicate.
    menus->UpdateThemeMenuChecks();
    menus->BuildMenuButtonMenus();
    menus->BuildMenuButtonMenus();
    ASSERT_NE(menus->PopupActionBar_MainMenu_Edit, nullptr);
    ASSERT_NE(menus->PopupMenu_Tracks_ZoomFunctions, nullptr);
    EXPECT_EQ(Window->findChildren<QMenu*>(QStringLiteral("PopupActionBar_MainMenu_Edit")).size(), 1);
    EXPECT_TRUE(menus->Panel_CaptionMenuButtons->isHidden());

    for (TPopupMenuKind kind :
         {pmkCustomSpur, pmkHeaderPanel_CustomSpur, pmkWaveSpur, pmkHeaderPanel_WaveSpur, pmkWaveReferenceCommand,
          pmkWaveVolumeCommand, pmkControlSpur, pmkHeaderPanel_ControlSpur, pmkControlCommand, pmkMirevoSpur,
          pmkHeaderPanel_MirevoSpur, pmkMirevo_LoadImageCommand, pmkMirevo_SetStatusCommand}) {
        QMenu* menu = menus->MenuOfKind(kind);
        ASSERT_NE(menu, nullptr);
        // Collects the menu's own items and one level of submenus. An item with a shortcut that
        // was not in a widget before the build would have a dead key until someone opened a
        // context menu for the first time; the failure message names that item.
        QList<QAction*> items;
        for (QAction* item : menu->actions()) {
            items << item;
            if (item->menu()) items << item->menu()->actions();
        }
        for (QAction* item : items)
            if (!item->shortcut().isEmpty()) EXPECT_TRUE(placed.contains(item)) << item->objectName().toStdString();
    }
}

TEST_F(MainWindowMenusTest, CommandMenuShowsTheCommandAndEnablesWhatApplies) {
    TCustomCommand* first = Commands[0];
    QMenu* menu = Menus->PopupMenu_ControlCommand;

    // An actual command that is not selected: no editing, no copy.
    M->UnSelectAll(nullptr);
    // Being the actual command and being selected are two different states. This call does not
    // select the command, which is why Edit, Copy and Group stay disabled although the menu's
    // title already names it.
    M->SetActualCommand(first);
    Open(menu, first);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("- ") + first->CommandDescription(false) + " -");
    EXPECT_FALSE(ItemOf(menu, "Edit...")->isEnabled());
    EXPECT_FALSE(ItemOf(menu, "Copy")->isEnabled());
    EXPECT_FALSE(ItemOf(menu, "Group")->isEnabled());

    // Selected: editing and copying; two commands can be grouped.
    SelectOnly({first, Commands[1]});
    M->SetActualCommand(first);
    Open(menu, first);
    EXPECT_TRUE(ItemOf(menu, "Edit...")->isEnabled());
    EXPECT_TRUE(ItemOf(menu, "Copy")->isEnabled());
    EXPECT_TRUE(ItemOf(menu, "Cut")->isEnabled());
    EXPECT_TRUE(ItemOf(menu, "Group")->isEnabled());
    EXPECT_FALSE(ItemOf(menu, "Group")->isChecked());

    // The selection is one group: checked (ungrouping).
    ItemOf(menu, "Group")->trigger();
    // Triggering "Group" has joined the two selected commands. This is asserted before the menu is
    // opened again, so that a failure of the grouping itself is not mistaken for a wrong check
    // mark.
    ASSERT_TRUE(M->CanUnGroup());
    Open(menu, first);
    EXPECT_TRUE(ItemOf(menu, "Group")->isEnabled());
    EXPECT_TRUE(ItemOf(menu, "Group")->isChecked());

    // "Unselect" clears the actual command's selection.
    ItemOf(menu, "Unselect")->trigger();
    EXPECT_FALSE(first->Selected());
}

TEST_F(MainWindowMenusTest, ContextMenuIsDrawnByTheProgramsPainter) {
    QStringList painted;
    // The painter is added to a copy of the current services, so the other entries keep working,
    // and the saved set goes back in before the assertions. The lambda writes to a local list, so
    // it must not stay installed longer than this case.
    const TMainWindowServices before = MainWindowServices();
    TMainWindowServices painter = before;
    // Notes the text Qt hands over and then lets the real painter draw. That text holds caption
    // and shortcut joined by a tab, which is why "Cut\tCtrl+X" is expected below and not just
    // "Cut".
    painter.MenuItemPainter = [&painted](QPainter* P, const QStyleOptionMenuItem& O, const QWidget* W) {
        painted << O.text;
        return MenuItemAdvancedDrawItem(P, O, W);
    };
    SetMainWindowServices(painter);
    SelectOnly({Commands[0]});
    M->SetActualCommand(Commands[0]);
    QMenu* menu = Menus->PopupMenu_WaveReferenceCommand;
    Open(menu, Commands[0]);
    // The menu is never shown, so nothing else has given it a size for the current items. This
    // comes after Open, which may change titles and enabled states, and before grab(), which draws
    // the widget into a pixmap and thereby calls the painter.
    menu->adjustSize();
    const QImage image = menu->grab().toImage();
    image.save(zeltest::screenshotPath(QStringLiteral("context_menu_wave_reference")));
    SetMainWindowServices(before);
    EXPECT_TRUE(painted.contains(QStringLiteral("Split at locator")));
    EXPECT_TRUE(painted.contains(QStringLiteral("Cut\tCtrl+X")));

    // The painter's submenu arrow stands in the 16 pixels right of "View"
    // and nowhere right of a plain item.
    const auto darkAtRight = [&](QAction* Item) {
        // The item's geometry is in menu coordinates and is used directly as pixel positions in
        // the grabbed image. QRect's right() and bottom() are the last pixels inside, hence the <=
        // in both loops.
        const QRect row = menu->actionGeometry(Item);
        int n = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.right() - 16; x <= row.right(); ++x) n += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        return n;
    };
    QAction* view = nullptr;
    for (QAction* item : menu->actions())
        if (item->menu()) view = item;
    ASSERT_NE(view, nullptr);
    EXPECT_GT(darkAtRight(view), 4);
    EXPECT_EQ(darkAtRight(ItemOf(menu, "Edit...")), 0);
}

TEST_F(MainWindowMenusTest, PasteFollowsTheClipboardFileAndCopyCopiesInEveryMenu) {
    const std::vector<QMenu*> menus = {Menus->PopupMenu_CustomSpur,
                                       Menus->PopupMenu_WaveSpur,
                                       Menus->PopupMenu_ControlSpur,
                                       Menus->PopupMenu_MirevoSpur,
                                       Menus->PopupMenu_WaveReferenceCommand,
                                       Menus->PopupMenu_WaveVolumeCommand,
                                       Menus->PopupMenu_ControlCommand,
                                       Menus->PopupMenu_Mirevo_LoadImageCommand,
                                       Menus->PopupMenu_Mirevo_SetStatusCommand};
    SelectOnly({Commands[2]});
    M->SetActualCommand(Commands[2]);
    for (QMenu* menu : menus) {
        SCOPED_TRACE(menu->objectName().toStdString());
        // Emptied for each menu in turn; otherwise the copy made through the previous menu would
        // already enable "Paste" here, and a menu whose own "Copy" does nothing would still pass.
        GlobalMehrspurProjektDateiManager->ClearClipboard();
        Open(menu, Commands[2]);
        ASSERT_NE(ItemOf(menu, "Paste"), nullptr);
        EXPECT_FALSE(ItemOf(menu, "Paste")->isEnabled());
        ItemOf(menu, "Copy")->trigger();
        EXPECT_TRUE(GlobalMehrspurProjektDateiManager->CanPaste(Control->MehrSpurProjektPtr()));
        // The state of "Paste" is worked out when a menu opens, so the menu has to be opened a
        // second time before the copied command shows up in it.
        Open(menu, Commands[2]);
        EXPECT_TRUE(ItemOf(menu, "Paste")->isEnabled());
    }
    // Cut removes the selected command.
    ItemOf(Menus->PopupMenu_CustomSpur, "Cut")->trigger();
    // Commands[2] was still selected and actual after the loop, so "Cut" took that one and left
    // two of the three.
    EXPECT_EQ(LiveCommands(), 2);
}

TEST_F(MainWindowMenusTest, TrackAndHeaderMenusFollowTheEditMode) {
    QMenu* wave = Menus->PopupMenu_WaveSpur;
    // The menu reads the mode when it opens, so the mode is set before each Open. Both items are
    // checked in both directions, to show that the mark moves from one to the other and is not
    // just added.
    Control->SetSpurBearbeitungsModus(SBM_InsertWaveVolumePoints);
    Open(wave, nullptr);
    EXPECT_TRUE(ItemOf(wave, "Insert Volume-points")->isChecked());
    EXPECT_FALSE(ItemOf(wave, "Normal editing")->isChecked());
    Control->SetSpurBearbeitungsModus(SBM_Normal);
    Open(wave, nullptr);
    EXPECT_TRUE(ItemOf(wave, "Normal editing")->isChecked());
    EXPECT_FALSE(ItemOf(wave, "Insert Volume-points")->isChecked());

    // "Rectangle select" switches the mode the item shows.
    ItemOf(wave, "Rectangle select")->trigger();
    // Open has already cleared the popup component, so the item reaches the mode through the
    // active control and not through the track the menu was opened for.
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_SelectRect);
    Open(wave, nullptr);
    EXPECT_TRUE(ItemOf(wave, "Rectangle select")->isChecked());
    Control->SetSpurBearbeitungsModus(SBM_Normal);

    // The header's "Add / Remove" item opens the track configuration and is
    // off while the project is locked.
    int configured = 0;
    TToolWindowsServices window = ToolWindowsServices();
    window.ConfigureTracks = [&configured] { ++configured; };
    SetToolWindowsServices(window);
    // The action's enabled state follows the services, but it is only worked out on request.
    // Without this call after the new table is set, "Add / Remove tracks..." could still show the
    // state from before.
    Window->EditActions()->UpdateServiceActions();
    QMenu* header = Menus->PopupMenu_HeaderPanel_WaveSpur;
    Open(header, nullptr);
    EXPECT_TRUE(ItemOf(header, "Add / Remove tracks...")->isEnabled());
    ItemOf(header, "Add / Remove tracks...")->trigger();
    EXPECT_EQ(configured, 1);
    // The change of mode only shows once the header menu opens again. The password answer
    // installed in SetUp keeps a prompt from appearing here.
    Control->SetSpurBearbeitungsModus(SBM_Locked);
    Open(header, nullptr);
    EXPECT_FALSE(ItemOf(header, "Add / Remove tracks...")->isEnabled());

    // The visual header names its track and carries the camera items.
    QMenu* visual = Menus->PopupMenu_HeaderPanel_MirevoSpur;
    Open(visual, nullptr);
    // The number in the title comes from the track that Open passes on, here track 0.
    EXPECT_EQ(visual->actions().first()->text(),
              QStringLiteral("- mirevo-track[%1]-header -").arg(Control->GetTrackCtrl(0)->Address()));
    EXPECT_TRUE(visual->actions().contains(Window->Screen()->MI_HeaderPanel_Camera_Actual));
}

TEST_F(MainWindowMenusTest, RightClickOpensTheMenuOfTheCommandTrackOrHeader) {
    TMainWindowServices services;
    // Unlike the cases that use Open, this one sends real mouse events. The track asks the
    // PopupMenu service for a menu, and this entry leads the request to Menus->Popup, which really
    // shows it.
    services.PopupMenu = [this](TPopupMenuKind Kind, TCustomSpurControl* Track, TCustomCommand* Command,
                                const QPoint& Pos) { return Menus->Popup(Kind, Track, Command, Pos); };
    SetMainWindowServices(services);
    // Positions can only be turned into pixels once the window has its size. The project is set to
    // 20 units with 0 to 10 in view, so both click targets, 3.5 and 8.5, lie on the visible part
    // of the track; the idle action and the event loop then apply the layout.
    Window->show();
    Control->SetMaxPosition(20 * MenuSec);
    Control->SetPositionBereich(0, 10 * MenuSec);
    Control->IdleAction(nullptr, 0);
    QApplication::processEvents();
    TCustomSpurControl* track = Control->GetTrackCtrl(0);
    M->UnSelectAll(nullptr);

    // Holds copies of the texts, because the menu is already closed when the case compares them.
    struct TShown {
        QString Menu;
        QString Title;
    };
    // Closes the menu that the click opened and tells which it was. A right
    // click right after a change of the mouse mode opens nothing, so each
    // click waits for that first.
    const auto rightClick = [&](const std::function<void()>& Click) {
        // Advances the program's clock just far enough: with a change 50 ticks ago, 151 more are
        // passed, which makes 201 and so exceeds the limit of 200. If more than 200 have gone by,
        // nothing is added.
        const int64_t sinceChange = GlobalGetTickCount() - Control->LastTimeChangedMehrSpurModus();
        if (sinceChange <= 200) tlforms::PassProgramTime(201 - sinceChange);
        auto shown = std::make_shared<TShown>();
        // An open popup can keep the click from returning, so the menu has to be read and closed
        // from inside the event loop. The timer is therefore started before the click. If no popup
        // appears, both texts stay empty and the comparison fails instead of hanging.
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [shown] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                *shown = {menu->objectName(), menu->actions().value(0) ? menu->actions().first()->text() : QString()};
                menu->close();
            }
        });
        watch.start();
        Click();
        QApplication::processEvents();
        return *shown;
    };
    const int y = track->height() / 2;
    // 3 + 0.5 = 3.5 units is the middle of Commands[1]; 8.5 units is past the end of the last
    // command at 6. Both points are at half the track's height.
    const QPoint onCommand(track->PositionToPixel(Commands[1]->StartZeit() + MenuSec / 2, true), y);
    const QPoint onEmpty(track->PositionToPixel(8 * MenuSec + MenuSec / 2, true), y);

    const TShown command = rightClick([&] { QTest::mouseClick(track, Qt::RightButton, {}, onCommand); });
    EXPECT_EQ(command.Menu, QStringLiteral("PopupMenu_ControlCommand"));
    EXPECT_EQ(command.Title, QStringLiteral("- ") + Commands[1]->CommandDescription(false) + " -");
    // The right click selected the command it opened the menu for.
    EXPECT_TRUE(Commands[1]->Selected());
    // Still set although the menu is closed: the control remembers the track that was clicked
    // last.
    EXPECT_EQ(Control->PopupSpur.data(), track);

    const TShown empty = rightClick([&] { QTest::mouseClick(track, Qt::RightButton, {}, onEmpty); });
    EXPECT_EQ(empty.Menu, QStringLiteral("PopupMenu_CustomSpur"));
    EXPECT_EQ(empty.Title, QStringLiteral("- Locator-track -"));

    const TShown header = rightClick([&] {
        // The header is reached by a context-menu event and not by a mouse click. It carries the
        // same point twice, in the panel's own coordinates and in global ones.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), track->HeaderPanel->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(track->HeaderPanel, &event);
    });
    EXPECT_EQ(header.Menu, QStringLiteral("PopupMenu_HeaderPanel_CustomSpur"));

    // The tab strip opens the project menu once the window is in service.
    const TMainWindowServices before = MainWindowServices();
    // Starts from the current set, so the PopupMenu entry from above stays in place and only the
    // permission is added.
    TMainWindowServices editor = before;
    editor.PopupMenusAllowed = [] { return true; };
    SetMainWindowServices(editor);
    QTabBar* tabs = Window->PageControl_Dateien->tabBar();
    const TShown tab = rightClick([&] { QTest::mouseClick(tabs, Qt::RightButton, {}, tabs->tabRect(0).center()); });
    EXPECT_EQ(tab.Menu, QStringLiteral("PopupMenu_PageControl_Dateien"));
    SetMainWindowServices(before);
}

TEST_F(MainWindowMenusTest, WaveReferenceAndLoadObjectItemsReachTheLocatorOperations) {
    // The split of an audio command: only with the locator inside it.
    std::vector<TWaveSplitValues> applied;
    // These three entries stand in for the audio engine. The first reports a command's start and
    // length, the second records and applies the shortened values, and the third makes the command
    // for the part behind the locator.
    TAudioServices split = AudioServices();
    split.WaveValues = [](TCustomCommand* C) -> std::optional<TWaveSplitValues> {
        return TWaveSplitValues{C->StartZeit(), C->Dauer(), 0, 0, 0};
    };
    split.ApplyWaveValues = [&applied](TCustomCommand* C, const TWaveSplitValues& V) {
        applied.push_back(V);
        C->SetDauer(V.Duration);
    };
    split.CreateWaveCommand = [this](TCustomCommand* C, const TWaveSplitValues& V) -> TCustomCommand* {
        auto* created = new TBarCommand(M);
        created->SetAddress(C->Address());
        created->SetStartZeit(V.PossibleStart);
        created->SetDauer(V.Duration);
        created->GetParentCommandList();
        return created;
    };
    SetAudioServices(split);
    QMenu* wave = Menus->PopupMenu_WaveReferenceCommand;
    SelectOnly({Commands[1]});
    M->SetActualCommand(Commands[1]);
    // Position 9 lies outside the command, which spans 3 to 4. Splitting is therefore off, while
    // the volume reduction does not depend on the locator and stays on.
    Control->SetLocator(9 * MenuSec);
    Open(wave, Commands[1]);
    EXPECT_FALSE(ItemOf(wave, "Split at locator")->isEnabled());
    EXPECT_TRUE(ItemOf(wave, "Auto volume reduction")->isEnabled());
    Control->SetLocator(3 * MenuSec + MenuSec / 4);
    Open(wave, Commands[1]);
    ASSERT_TRUE(ItemOf(wave, "Split at locator")->isEnabled());
    ItemOf(wave, "Split at locator")->trigger();
    // One applied set means that only the existing command was changed through ApplyWaveValues;
    // the other half goes through CreateWaveCommand. The locator at 3.25 leaves 3.25 - 3 = 0.25
    // units for the first part.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(Commands[1]->Dauer(), MenuSec / 4);

    // Play from the locator of a media command: the media time under it.
    int64_t playFrom = -1;
    TVisualTrackServices services;
    services.MediaLocatorCommand = [&playFrom](TMehrSpurControl*, TCustomCommand* C) {
        TMediaLocatorCommand media;
        // The command starts at 5 and its media position there is given as 2. With the locator at
        // 5.5, playing must begin at 2 + (5.5 - 5) = 2.5 units.
        media.Values = {C->StartZeit(), C->Dauer(), 2 * MenuSec, 0, 1.0, 0};
        media.Actions.SetPlayFromPos = [&playFrom](int64_t Pos) { playFrom = Pos; };
        media.Actions.UndoStep = [](const QString&, bool) {};
        return std::optional<TMediaLocatorCommand>(media);
    };
    SetVisualTrackServices(services);
    // The item is triggered without opening the menu, so its handler depends on the actual command
    // and the locator being set beforehand.
    M->SetActualCommand(Commands[2]);
    Control->SetLocator(5 * MenuSec + MenuSec / 2);
    ItemOf(Menus->PopupMenu_Mirevo_LoadImageCommand, "Play from locator - no cut")->trigger();
    EXPECT_EQ(playFrom, 2 * MenuSec + MenuSec / 2);
    // Locked: nothing.
    playFrom = -1;
    Control->SetSpurBearbeitungsModus(SBM_Locked);
    ItemOf(Menus->PopupMenu_Mirevo_LoadImageCommand, "Play from locator - no cut")->trigger();
    EXPECT_EQ(playFrom, -1);
}

// The load-object menu: the streaming-media items show for a load-object
// command and apply only with the locator between its min and max positions;
// the refresh items follow the media's streams; a modifier-image command
// names itself and hides the section, as does an unknown command.
TEST_F(MainWindowMenusTest, LoadObjectMenuFollowsTheCommandKindLocatorAndStreams) {
    // The service lambda returns this variable by reference capture, so the case can change kind,
    // range and streams between two openings without installing the service again. The range of 3
    // to 4 units is the span of Commands[1]; to begin with there is an audio stream and no video
    // stream.
    std::optional<TLoadObjectCommandInfo> info = TLoadObjectCommandInfo{false, 3 * MenuSec, 4 * MenuSec, true, false};
    std::vector<TCustomCommand*> asked;
    TVisualTrackServices services;
    services.LoadObjectCommand = [&info, &asked](TMehrSpurControl*, TCustomCommand* C) {
        asked.push_back(C);
        return info;
    };
    SetVisualTrackServices(services);
    TAudioServices audio = AudioServices();
    // Installed so that the refresh items have an engine behind them. An item is enabled only if
    // both the engine and the matching stream are present, and the parts below remove one of the
    // two at a time.
    audio.RefreshAudioGraphicData = [](TCustomCommand*) { return true; };
    SetAudioServices(audio);
    TVideoServices video = VideoServices();
    video.RefreshVideoGraphicData = [](TCustomCommand*) { return true; };
    SetVideoServices(video);
    Window->EditActions()->UpdateServiceActions();
    M->SetActualCommand(Commands[1]);
    QMenu* menu = Menus->PopupMenu_Mirevo_LoadImageCommand;
    const QList<QAction*> streaming = {
        Menus->MenuItem_streamingMEDIA_PlayFromLocator_CutFront, Menus->MenuItem_streamingMEDIA_PlayFromLocator_CutEnd,
        Menus->MenuItem_streamingMEDIA_PlayFromLocator_NoCut, Menus->MenuItem_streamingMEDIA_SplitAtLocator_Cut,
        Menus->MenuItem_streamingMEDIA_SplitAtLocator_Blend};

    struct Case {
        int64_t Locator;
        bool Enabled;
    };
    // Both ends of the range belong to it: 3 and 4 units enable the items, one tick before or
    // after disables them. An exclusive comparison at either end would fail here.
    for (const Case& c : {Case{3 * MenuSec - 1, false}, Case{3 * MenuSec, true}, Case{4 * MenuSec, true},
                          Case{4 * MenuSec + 1, false}}) {
        Control->SetLocator(c.Locator);
        // Called directly and not through Open, so no command is set as popup component. The title
        // therefore stays the general one for the kind; the Open further down replaces it with the
        // command's description.
        Menus->PopupMenu_Mirevo_LoadImageCommandPopup();
        EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("- Load-object command -"));
        EXPECT_TRUE(Menus->MenuItem_streamingMEDIA_Line->isVisible());
        EXPECT_TRUE(Menus->MenuItem_streamingMEDIA_Titel->isVisible());
        // The section's title is a caption and cannot be chosen, so it stays disabled even when
        // the items under it are enabled.
        EXPECT_FALSE(Menus->MenuItem_streamingMEDIA_Titel->isEnabled());
        for (QAction* item : streaming) {
            EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
            EXPECT_EQ(item->isEnabled(), c.Enabled) << item->objectName().toStdString() << " at " << c.Locator;
        }
    }
    ASSERT_FALSE(asked.empty());
    // With no popup component set, the handler asked about the actual command.
    EXPECT_EQ(asked.back(), Commands[1]);
    EXPECT_TRUE(Menus->MI_LOC_RefreshAudioGraphicdata->isEnabled());
    EXPECT_FALSE(Menus->MI_LOC_RefreshVideoGraphicdata->isEnabled());
    // The streams are swapped, and the two refresh items must swap with them. Both are tested each
    // time, so an item tied to the wrong stream shows up.
    info->HasAudioStream = false;
    info->HasVideoStream = true;
    Menus->PopupMenu_Mirevo_LoadImageCommandPopup();
    EXPECT_FALSE(Menus->MI_LOC_RefreshAudioGraphicdata->isEnabled());
    EXPECT_TRUE(Menus->MI_LOC_RefreshVideoGraphicdata->isEnabled());
    // Without the engine that rebuilds the cache: off whatever the streams.
    audio.RefreshAudioGraphicData = nullptr;
    SetAudioServices(audio);
    // The video stream is still reported as present, so the item can only be off because its
    // engine is missing. UpdateServiceActions has to run again after the tables change.
    SetVideoServices({});
    Window->EditActions()->UpdateServiceActions();
    Menus->PopupMenu_Mirevo_LoadImageCommandPopup();
    EXPECT_FALSE(Menus->MI_LOC_RefreshVideoGraphicdata->isEnabled());

    // A load-modifier-image command: its own header, no streaming section.
    info->ModifierImage = true;
    // Back inside the range, so the items cannot be missing because of the locator; only the kind
    // of command explains it.
    Control->SetLocator(3 * MenuSec);
    Menus->PopupMenu_Mirevo_LoadImageCommandPopup();
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("- Load-modifier-image command -"));
    EXPECT_FALSE(Menus->MenuItem_streamingMEDIA_Line->isVisible());
    EXPECT_FALSE(Menus->MenuItem_streamingMEDIA_Titel->isVisible());
    for (QAction* item : streaming) EXPECT_FALSE(item->isVisible());

    // Opened for the command: the common update names it in the header.
    info->ModifierImage = false;
    Open(menu, Commands[1]);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("- ") + Commands[1]->CommandDescription(false) + " -");
    EXPECT_TRUE(Menus->MenuItem_streamingMEDIA_Titel->isVisible());

    // Neither kind, and the entry unset: the section is hidden.
    info.reset();
    // Two ways of having no answer: here the service is installed but returns nothing, and after
    // the next reset there is no service to ask. The handler must cope with both.
    Menus->PopupMenu_Mirevo_LoadImageCommandPopup();
    for (QAction* item : streaming) EXPECT_FALSE(item->isVisible());
    SetVisualTrackServices({});
    Menus->PopupMenu_Mirevo_LoadImageCommandPopup();
    EXPECT_FALSE(Menus->MenuItem_streamingMEDIA_Titel->isVisible());
    for (QAction* item : streaming) EXPECT_FALSE(item->isVisible());
}

TEST_F(MainWindowMenusTest, CaptionBarMenusAreFilledOnceAndWindowsFollowTheForms) {
    QMenu* edit = Menus->PopupActionBar_MainMenu_Edit;
    emit edit->aboutToShow();
    const QStringList first = CaptionsOf(edit);
    EXPECT_FALSE(first.isEmpty());
    // The second opening must not append the items again. The menu's tag, 1 after the filling,
    // marks it as done.
    emit edit->aboutToShow();
    EXPECT_EQ(CaptionsOf(edit), first);
    EXPECT_EQ(MenuTag(edit), 1);

    // A tool-button drop-down lays the source's submenus out flat.
    QMenu* zoom = Menus->PopupMenu_Tracks_ZoomFunctions;
    // The comparison with the source counts separators too, because CaptionsOf gives one entry per
    // action.
    emit zoom->aboutToShow();
    EXPECT_EQ(CaptionsOf(zoom).size(), Window->findChild<QMenu*>("MI_Tracks_Zoom")->actions().size());

    // The list of forms is global and may not exist in this test program. It is created only if
    // missing and dropped at the end only in that case, so other tests find it as it was.
    const bool hadList = GlobalFormList != nullptr;
    if (!hadList) GlobalFormList = std::make_unique<TFormList>();
    QMenu* windows = Menus->PopupActionBar_MainMenu_Windows;
    emit windows->aboutToShow();
    EXPECT_TRUE(CaptionsOf(windows).contains(QStringLiteral("Multitrack Editor")));
    EXPECT_FALSE(CaptionsOf(windows).contains(QStringLiteral("Late window")));
    {
        // Lives only in this block. It is taken off the global list before the block ends, because
        // the list holds plain pointers and would otherwise point to a destroyed widget.
        QWidget late;
        late.setWindowTitle(QStringLiteral("Late window"));
        GlobalFormList->append(&late);
        emit windows->aboutToShow();
        const QStringList captions = CaptionsOf(windows);
        EXPECT_TRUE(captions.contains(QStringLiteral("Late window")));
        // This menu is refilled at every opening, in contrast to the edit menu above. A count of 1
        // shows that the old entries are replaced and not added to.
        EXPECT_EQ(captions.count(QStringLiteral("Multitrack Editor")), 1);
        // The action states check the entry of a window that shows.
        QAction* lateEntry = nullptr;
        for (QAction* item : Window->MI_Main_Windows->actions())
            if (item->text() == QStringLiteral("Late window")) lateEntry = item;
        ASSERT_NE(lateEntry, nullptr);
        // The window exists but has not been shown yet, so its entry must be unchecked; after
        // show() the same call checks it. The mark is only updated when the states are applied.
        ApplyMainWindowActionStates(Window.get(), TMainWindowStates{});
        EXPECT_FALSE(lateEntry->isChecked());
        late.show();
        ApplyMainWindowActionStates(Window.get(), TMainWindowStates{});
        EXPECT_TRUE(lateEntry->isChecked());
        GlobalFormList->removeAll(&late);
    }
    // The items of a window that went no longer name it.
    const auto lateItems = Window->MI_Main_Windows->findChildren<QAction*>();
    // The menu has not been opened since the window was destroyed, so its items are still there
    // and can be found by their text.
    QAction* activateLate = nullptr;
    for (QAction* item : lateItems)
        if (item->text() == QStringLiteral("Activate / Show [Late window]")) activateLate = item;
    ASSERT_NE(activateLate, nullptr);
    // The item has to notice that its window is gone: it gives a null form, and triggering it must
    // do nothing and not reach into freed memory.
    EXPECT_EQ(TMainWindowMenus::FormOfItem(activateLate), nullptr);
    activateLate->trigger();
    if (!hadList) GlobalFormList.reset();
}

TEST_F(MainWindowMenusTest, NamingAtStartUpLeavesSeparatorsAlone) {
    // Created without text or name before the start-up pass, so that the pass has at least one
    // action to name.
    auto* plain = new QAction(Window.get());
    Window->Initialize_AfterStartup();
    // An unnamed action gets a caption and a name.
    EXPECT_EQ(plain->text(), QStringLiteral("unnamed Action"));
    EXPECT_TRUE(plain->objectName().startsWith(QStringLiteral("Action_namedAtInit_")));
    // Separators stay separators: no caption, no name of their own.
    bool sawSeparator = false;
    for (QAction* action : Window->findChildren<QAction*>()) {
        if (!action->isSeparator()) continue;
        sawSeparator = true;
        EXPECT_TRUE(action->text().isEmpty()) << action->text().toStdString();
        EXPECT_FALSE(action->objectName().startsWith(QStringLiteral("Action_namedAtInit_")));
    }
    // Without a separator in the window the loop would check nothing and still pass, so at least
    // one must have been seen.
    EXPECT_TRUE(sawSeparator);
    const QStringList project = CaptionsOf(Window->MI_Main_Project);
    EXPECT_TRUE(project.contains(QStringLiteral("-")));
    EXPECT_FALSE(project.contains(QStringLiteral("unnamed Action")));
}

TEST_F(MainWindowMenusTest, ThemeSubmenuChecksTheActiveThemeAndActivatesOnClick) {
    // Plays the part of the stored theme: the service entries read and write this variable, so the
    // test can see both what the menu shows and what a click changes.
    QString active = QStringLiteral("Dark");
    QString settingsPage;
    TWindowLayerServices services = WindowLayerServices();
    services.ThemeNames = [] { return QStringList{QStringLiteral("Light"), QStringLiteral("Dark")}; };
    services.ActiveThemeName = [&active] { return active; };
    services.ActivateTheme = [&active](const QString& Name) { active = Name; };
    SetWindowLayerServices(services);
    TMainWindowServices window;
    window.ShowGlobalSettings = [&settingsPage](const QString& Page) { settingsPage = Page; };
    SetMainWindowServices(window);
    // The submenu is made from ThemeNames, so it is built after the services are in place. Later
    // the check moves from "Dark" to "Light" on the click alone, with no second call here.
    Menus->Update_ApplicationThemeSubMenu();
    QMenu* theme = Menus->MI_Main_ApplicationTheme;
    EXPECT_EQ(CaptionsOf(theme), QStringList({"Light", "Dark", "-", "Edit..."}));
    EXPECT_TRUE(ItemOf(theme, "Dark")->isChecked());
    EXPECT_FALSE(ItemOf(theme, "Light")->isChecked());
    ItemOf(theme, "Light")->trigger();
    EXPECT_EQ(active, QStringLiteral("Light"));
    EXPECT_TRUE(ItemOf(theme, "Light")->isChecked());
    EXPECT_FALSE(ItemOf(theme, "Dark")->isChecked());
    ItemOf(theme, "Edit...")->trigger();
    EXPECT_EQ(settingsPage, QStringLiteral("TabSheet_EditorSettings_Appearance"));
    // "Edit..." sits in the same menu as the themes but must not be taken for one: it opens the
    // settings page and leaves the active theme as it was.
    EXPECT_EQ(active, QStringLiteral("Light"));
}

TEST_F(MainWindowMenusTest, StyleSubmenuNamesTheStylesAndChoosesOneUnlessAChangeRuns) {
    Menus->Build_ApplicationStyleSubMenu();
    QMenu* style = Menus->MI_Main_ApplicationStyle;
    ASSERT_NE(ItemOf(style, "Glow (default)"), nullptr);
    // The caption may carry an addition such as "(default)", so the plain style name is kept in
    // the tool tip. Comparisons with the active style must use the tool tip, as the loop below
    // does.
    EXPECT_EQ(ItemOf(style, "Glow (default)")->toolTip(), QStringLiteral("Glow"));
    ASSERT_NE(ItemOf(style, "Carbon"), nullptr);
    const QString active = TStyleManager::ActiveStyleName();
    for (QAction* item : style->actions())
        EXPECT_EQ(item->isChecked(), item->toolTip() == active) << item->text().toStdString();

    // The chosen name is a global setting, so it is remembered and put back at the end. While the
    // flag says that a change is running, the click must leave it alone; the same click counts
    // once the flag is cleared.
    const QString chosen = ApplicationStyleName;
    Window->MainPass().StyleChangeInProgress = true;
    ItemOf(style, "Carbon")->trigger();
    EXPECT_EQ(ApplicationStyleName, chosen);
    Window->MainPass().StyleChangeInProgress = false;
    ItemOf(style, "Carbon")->trigger();
    EXPECT_EQ(ApplicationStyleName, QStringLiteral("Carbon"));
    ApplicationStyleName = chosen;
}

TEST_F(MainWindowMenusTest, HistoryKeepsTenNamesNewestFirstInTheMenus) {
    Window->ProjectHistoryList.clear();
    const auto name = [](int N) { return QStringLiteral("/shows/show%1.ZEL_Project_mirevo_zuzezuvo").arg(N); };
    for (int n = 1; n <= 10; ++n) Window->AddToProjectHistory(name(n));
    ASSERT_EQ(Window->ProjectHistoryList.size(), 10);

    // One opened project and the names expected at both ends of the list afterwards. The cases are
    // run in order and each continues with the list the one before has left.
    struct TCase {
        const char* What;
        QString Open;
        QString Newest;
        QString Oldest;
    };
    // Starting from 1 to 10: opening 10 again changes nothing. Opening 1 moves it to the end, so 2
    // is the oldest. Opening 11 drops 2, which leaves 3 to 10, then 1 and 11. Opening 5 in
    // capitals takes the place of the old spelling and goes to the end, so the size stays 10 and 3
    // stays the oldest.
    const std::vector<TCase> cases = {
        {"the newest again", name(10), name(10), name(1)},
        {"the oldest again moves to the newest place", name(1), name(1), name(2)},
        {"an eleventh drops the oldest", name(11), name(11), name(3)},
        {"another spelling of a name in the list", name(5).toUpper(), name(5).toUpper(), name(3)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Window->AddToProjectHistory(c.Open);
        // The list runs from oldest to newest and the menus run the other way: the last name
        // becomes item "1", the first becomes item "10". The text shows only the file name, so the
        // full path is in the tool tip.
        const QStringList& history = Window->ProjectHistoryList;
        EXPECT_EQ(history.size(), 10);
        EXPECT_EQ(history.last(), c.Newest);
        EXPECT_EQ(history.first(), c.Oldest);
        EXPECT_EQ(history.count(c.Newest), 1);
        for (QMenu* menu :
             {Menus->MI_Project_ProjectHistory, Menus->MI_PCD_ReOpenProject, Menus->PopupMenu_ProjectHistory}) {
            ASSERT_EQ(menu->actions().size(), 10);
            EXPECT_EQ(menu->actions().first()->text(), "1   " + QFileInfo(c.Newest).fileName());
            EXPECT_EQ(menu->actions().first()->toolTip(), c.Newest);
            EXPECT_EQ(menu->actions().last()->text(), "10   " + QFileInfo(c.Oldest).fileName());
        }
    }
    EXPECT_TRUE(Menus->Action_Project_ProjectHistory->isEnabled());
}

TEST_F(MainWindowMenusTest, HistoryMenusAreRebuiltOnlyWhenTheListChanges) {
    Window->ProjectHistoryList.clear();
    const auto name = [](int N) { return QStringLiteral("/shows/show%1.ZEL_Project_mirevo_zuzezuvo").arg(N); };
    Window->AddToProjectHistory(name(1));
    Window->AddToProjectHistory(name(2));
    const QList<QMenu*> menus = {Menus->MI_Project_ProjectHistory, Menus->MI_PCD_ReOpenProject,
                                 Menus->PopupMenu_ProjectHistory};
    // Gathers the action pointers, not the texts. A rebuild makes new actions, so an equal list of
    // pointers shows that the menus were left alone, which equal captions would not.
    const auto items = [&] {
        QList<QAction*> all;
        for (QMenu* menu : menus) all += menu->actions();
        return all;
    };
    const QList<QAction*> built = items();
    // Two names in each of three menus.
    ASSERT_EQ(built.size(), 6);

    // The newest project opened again: the same items stay.
    Window->AddToProjectHistory(name(2));
    EXPECT_EQ(items(), built);

    // Another order or another spelling: the menus follow the list.
    struct TCase {
        const char* What;
        QString Open;
    };
    // From the order 1, 2, opening 1 again gives 2, 1. The capital spelling then replaces the 1
    // and stays newest. In both cases the opened name comes first in the menus and show 2 comes
    // last.
    for (const TCase& c :
         std::vector<TCase>{{"an older one again", name(1)}, {"another spelling", name(1).toUpper()}}) {
        SCOPED_TRACE(c.What);
        Window->AddToProjectHistory(c.Open);
        for (QMenu* menu : menus) {
            ASSERT_EQ(menu->actions().size(), 2);
            EXPECT_EQ(menu->actions().first()->toolTip(), c.Open);
            EXPECT_EQ(menu->actions().last()->toolTip(), name(2));
        }
    }
}

TEST_F(MainWindowMenusTest, SceneDeviceItemsTakeTheNumberInTheirCaption) {
    // Numbers from 0 to 299 are accepted. -1 is the answer for one beyond that, for empty
    // brackets, a negative number or text, a missing closing bracket, and a caption that does not
    // begin with "Dev[".
    const std::vector<std::pair<QString, int>> captions = {
        {"Dev[0] Main camera", 0}, {"Dev[299] Side", 299}, {"Dev[300] Too far", -1}, {"Dev[] None", -1},
        {"Dev[-1] Minus", -1},     {"Device 5", -1},       {"Dev[12 open", -1},      {"Dev[x] Text", -1},
    };
    for (const auto& [caption, device] : captions)
        EXPECT_EQ(TMainWindowMenus::SceneDeviceOfCaption(caption), device) << caption.toStdString();

    // Without the screen services nothing happens; with them the number is
    // passed on and the tracks are repainted.
    QAction item(QStringLiteral("Dev[7] Camera"));
    // No scene-device service is set at this point, so the click reports false although the
    // caption is valid.
    EXPECT_FALSE(Menus->MI_SceneDeviceClick(&item));
    std::vector<int> chosen;
    int repaints = 0;
    TMainWindowServices screen = MainWindowServices();
    screen.RedrawTracks = [&repaints] { ++repaints; };
    SetMainWindowServices(screen);
    TVisualOutputServices visual = VisualOutputServices();
    visual.SetActiveSceneDevice = [&chosen](int Nr) { chosen.push_back(Nr); };
    SetVisualOutputServices(visual);
    EXPECT_TRUE(Menus->MI_SceneDeviceClick(&item));
    QAction tooFar(QStringLiteral("Dev[300] Camera"));
    EXPECT_FALSE(Menus->MI_SceneDeviceClick(&tooFar));
    // The caption with 300 was refused before the service was called and before a repaint: only
    // the 7 arrived and the tracks were repainted once.
    EXPECT_EQ(chosen, std::vector<int>{7});
    EXPECT_EQ(repaints, 1);
    // The entry refers to a local counter, so it is taken out before the case ends.
    screen.RedrawTracks = nullptr;
    SetMainWindowServices(screen);
    SetRendererServices({});
    SetVisualOutputServices({});
}

// Calls the painter directly with hand-made options, without a window or a menu. Three rows of 24
// pixels are drawn in colours that are easy to tell apart, and the pixels in the expected areas
// are then counted.
TEST(MenuItemPainter, DrawsCheckCaptionAndShortcutInTheirAreas) {
    QImage image(260, 3 * 24, QImage::Format_ARGB32);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0, 90, 200));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(160, 160, 160));
    QPainter painter(&image);
    // Describes one row the way a menu does for its style: the selected state stands for the item
    // under the mouse, and text after a tab is the shortcut. Row n covers the pixel lines from n *
    // 24 to n * 24 + 23.
    const auto option = [&](int Row, const QString& Text, bool Checked, bool Hot, bool Enabled) {
        QStyleOptionMenuItem o;
        o.rect = QRect(0, Row * 24, image.width(), 24);
        o.palette = palette;
        o.text = Text;
        o.menuItemType = QStyleOptionMenuItem::Normal;
        o.checkType = QStyleOptionMenuItem::NonExclusive;
        o.checked = Checked;
        o.state = QStyle::State_None;
        if (Enabled) o.state |= QStyle::State_Enabled;
        if (Hot) o.state |= QStyle::State_Selected;
        o.font = QApplication::font();
        return o;
    };
    EXPECT_TRUE(MenuItemAdvancedDrawItem(&painter, option(0, "Normal editing", true, false, true), nullptr));
    EXPECT_TRUE(MenuItemAdvancedDrawItem(&painter, option(1, "Cut\tCtrl+X", false, true, true), nullptr));
    EXPECT_TRUE(MenuItemAdvancedDrawItem(&painter, option(2, "Paste\tCtrl+V", false, false, false), nullptr));
    // The painter answers false for a separator, which tells the caller that it has not drawn the
    // item. This call comes after the rows and uses row 0's place, so drawing something here would
    // spoil the counts below.
    QStyleOptionMenuItem separator = option(0, "-", false, false, true);
    separator.menuItemType = QStyleOptionMenuItem::Separator;
    EXPECT_FALSE(MenuItemAdvancedDrawItem(&painter, separator, nullptr));
    // Painting must be finished before the image is saved and its pixels are read.
    painter.end();
    image.save(zeltest::screenshotPath(QStringLiteral("menu_item")));

    // Pixels of colour C in the rectangle.
    const auto count = [&image](const QRect& R, const std::function<bool(QColor)>& Match) {
        // Includes the last row and column, since QRect's bottom() and right() are inside the
        // rectangle. Match decides which pixels count.
        int n = 0;
        for (int y = R.top(); y <= R.bottom(); ++y)
            for (int x = R.left(); x <= R.right(); ++x) n += Match(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    // These tests use ranges and not exact colours, because the edges of letters are blended with
    // the background.
    const auto dark = [](QColor C) { return C.lightness() < 100; };
    // The window colour of 240 would pass this test as well, so it is only used on row 1, where
    // the background is the blue highlight.
    const auto white = [](QColor C) { return C.lightness() > 230 && C.blue() > 230 && C.red() > 230; };
    // The disabled text colour of 160 lies in the middle of this range; the background of 240 is
    // too bright for it and black too dark.
    const auto grey = [](QColor C) { return C.red() > 120 && C.red() < 200 && C.red() == C.green(); };
    // Row 0: the check mark left of x 18, the caption right of the image
    // area (18 + 24), nothing between.
    EXPECT_GT(count(QRect(0, 0, 18, 24), dark), 3);
    // Covers columns 19 to 40, the gap between the check mark and the caption that starts at 42. A
    // caption that slid into the image area would be caught here.
    EXPECT_EQ(count(QRect(19, 0, 22, 24), dark), 0);
    EXPECT_GT(count(QRect(42, 0, 80, 24), dark), 10);
    // Row 1 (hot): highlight background, white caption and a right-aligned
    // shortcut ending at most 4 + 4 pixels before the right edge.
    EXPECT_EQ(image.pixelColor(2, 30), QColor(0, 90, 200));
    EXPECT_GT(count(QRect(42, 24, 60, 24), white), 10);
    // With a width of 260 this looks at columns 190 to 251, and the next line requires columns 253
    // to 259 to be free of text. Together they show that the shortcut sits at the right edge with
    // its margin.
    EXPECT_GT(count(QRect(image.width() - 70, 24, 62, 24), white), 10);
    EXPECT_EQ(count(QRect(image.width() - 7, 24, 7, 24), white), 0);
    // The row is not checked, so there must be no mark in its first 18 columns.
    EXPECT_EQ(count(QRect(0, 24, 18, 24), white), 0);
    // Row 2 (disabled): grey text only.
    EXPECT_GT(count(QRect(42, 48, 80, 24), grey), 5);
    // Looks across the whole width, so a shortcut still drawn in the normal black would fail as
    // much as a black caption.
    EXPECT_EQ(count(QRect(0, 48, image.width(), 24), dark), 0);
}

}  // namespace
