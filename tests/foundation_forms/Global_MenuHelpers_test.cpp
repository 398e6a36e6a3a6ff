/*
 * Checks the menu, cursor, window and drawing helpers against real Qt widgets. Several helpers
 * reach the program through service tables, so tests copy the current table, replace one entry and
 * set it again, which leaves the other entries as they were. Those tables, the application palette
 * and the popup list are shared by the whole process, so a test that depends on their state sets
 * it up first. Some tests wait until a window is exposed or active before they look at paints,
 * events or focus.
 */
#include "foundation/forms/Global_MenuHelpers.h"

#include "foundation/Global_Formatting.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QStyleOptionMenuItem>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Flattens one menu level to its texts, with "-" for a separator, so a whole menu can be compared
// in one expectation. Sub-menus appear only by their caption.
QStringList actionTexts(const QMenu& Menu) {
    QStringList texts;
    for (QAction* a : Menu.actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// A window that counts its paints and the popup-closed events it receives.
class CountingWindow : public QWidget {
public:
    int paints = 0;
    int menuClosed = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
    bool event(QEvent* e) override {
        // The event is counted and still passed on to QWidget, so the window behaves as usual.
        if (e->type() == TPopupMenuClosedEvent::EventType) ++menuClosed;
        return QWidget::event(e);
    }
};

}  // namespace

TEST(GlobalMenuHelpers, OwnerDrawnMenusUseTheProgramPainter) {
    // Static because the painter callback captures nothing and still has to reach the list;
    // cleared so that a repeated run starts empty.
    static QStringList painted;
    painted.clear();
    TMainWindowServices services = MainWindowServices();
    services.MenuItemPainter = [](QPainter* Painter, const QStyleOptionMenuItem& Option, const QWidget*) {
        painted << Option.text;
        Painter->fillRect(Option.rect, Qt::red);
        return true;
    };
    SetMainWindowServices(services);

    QMenu menu;
    menu.addAction("Open");
    QMenu* sub = menu.addMenu("Recent");
    sub->addAction("a.mirevo");
    EXPECT_FALSE(IsMenuOwnerDraw(&menu));
    // Marking the parent also marks the sub-menus it has at this moment, as the check on sub
    // shows.
    SetMenuOwnerDraw(&menu);
    EXPECT_TRUE(IsMenuOwnerDraw(&menu));
    EXPECT_TRUE(IsMenuOwnerDraw(sub));

    // Lays the menu out first, so that the grabbed image and actionGeometry refer to the same item
    // positions.
    menu.adjustSize();
    const QImage image = menu.grab().toImage();
    EXPECT_TRUE(painted.contains("Open"));
    EXPECT_TRUE(painted.contains("Recent"));
    const QRect openRect = menu.actionGeometry(menu.actions().first());
    // The grabbed image is in device pixels while actionGeometry is in logical ones. With a ratio
    // of 2, a centre at (40, 10) is looked up at (80, 20).
    EXPECT_EQ(image.pixelColor(openRect.center() * image.devicePixelRatio()), QColor(Qt::red));
}

TEST(GlobalMenuHelpers, PopupListTracksTheMenuLoop) {
    CountingWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    // The popup-closed event is expected at this window, so it has to be the active one before the
    // popup opens.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    CreateGlobalPopupList();
    QMenu popup;
    popup.addAction("Cut");
    GlobalPopupList()->Add(&popup);
    EXPECT_TRUE(IsMenuOwnerDraw(&popup));
    QMenu* later = popup.addMenu("Later");  // added after the list took the menu
    later->addAction("x");
    EXPECT_FALSE(IsMenuOwnerDraw(later));

    popup.popup(QPoint(10, 10));
    EXPECT_TRUE(PopupMenuLoopActive);
    EXPECT_TRUE(IsMenuOwnerDraw(later));  // every listed menu is made owner-drawn as the loop starts
    popup.hide();
    EXPECT_FALSE(PopupMenuLoopActive);
    // Exactly one event for one closed popup; opening it sends none.
    EXPECT_EQ(window.menuClosed, 1);

    // Removed before the list is freed, and while the local popup still exists.
    GlobalPopupList()->Remove(&popup);
    EXPECT_TRUE(GlobalPopupList()->Menus().isEmpty());
    FreeGlobalPopupList();
    EXPECT_EQ(GlobalPopupList(), nullptr);
}

TEST(GlobalMenuHelpers, CopyMenuItems) {
    QMenu source("Source");
    QAction* open = source.addAction("Open");
    QAction* hidden = source.addAction("Hidden");
    hidden->setVisible(false);
    QMenu* recent = source.addMenu("Recent");
    recent->addAction("a.mirevo");
    recent->addAction("b.mirevo");
    // The tag sits on the sub-menu's own action, so the copy must carry it over to the action of
    // the newly made menu.
    SetMenuTag(recent->menuAction(), 3);

    // Whole copy: shared leaves, a new sub-menu holding the sub-items.
    QMenu target;
    target.addAction("Old");
    CopyMenuItems(&target, source.menuAction(), true, false, false);
    // "Old" has no tag and is cleared, and the invisible "Hidden" is left out of the copy.
    EXPECT_EQ(actionTexts(target), QStringList({"Open", "Recent"}));
    // A leaf is the same QAction in both menus, so its state and handlers are shared rather than
    // duplicated.
    EXPECT_EQ(target.actions().first(), open);
    QMenu* copied = target.actions().at(1)->menu();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, recent);
    EXPECT_EQ(actionTexts(*copied), QStringList({"a.mirevo", "b.mirevo"}));
    EXPECT_EQ(MenuTag(copied->menuAction()), 3);

    // Once, flat: the first sub-menu level becomes part of the target; items
    // with a tag survive the clearing.
    QMenu once;
    QAction* kept = once.addAction("Kept");
    SetMenuTag(kept, 9);
    once.addAction("Dropped");
    CopyMenuItems(&once, source.menuAction(), true, true, false);
    // "Kept" survives through its tag 9 and "Dropped" goes. "Open" follows, then the sub-menu is
    // unfolded into a separator, a caption item "Recent" and its two entries, which makes six
    // items.
    EXPECT_EQ(actionTexts(once), QStringList({"Kept", "Open", "-", "Recent", "a.mirevo", "b.mirevo"}));
    // The target's own tag becomes 1, which marks it as filled and makes the next call return
    // without work.
    EXPECT_EQ(MenuTag(&once), 1);
    CopyMenuItems(&once, source.menuAction(), true, true, false);  // tag set: nothing happens
    EXPECT_EQ(once.actions().size(), 6);

    // The caption item runs the sub-menu item's handler.
    int recentTriggered = 0;
    QObject::connect(recent->menuAction(), &QAction::triggered, [&] { ++recentTriggered; });
    // Index 3 is the "Recent" caption: Kept 0, Open 1, separator 2, Recent 3.
    once.actions().at(3)->trigger();
    EXPECT_EQ(recentTriggered, 1);

    // A single item as source copies itself; with KeepSubMenus sub-menus stay.
    QMenu single;
    // The source has no sub-menu here, so the action itself is added instead of its children.
    CopyMenuItems(&single, open, false, false, false);
    EXPECT_EQ(actionTexts(single), QStringList({"Open"}));
    QMenu keep;
    // The fourth argument is true as in the flat copy above, but the last one keeps "Recent" as a
    // sub-menu instead of unfolding it.
    CopyMenuItems(&keep, source.menuAction(), false, true, true);
    EXPECT_EQ(actionTexts(keep), QStringList({"Open", "Recent"}));
    ASSERT_NE(keep.actions().at(1)->menu(), nullptr);

    // Clearing frees what the copy made and leaves shared items alive.
    CopyMenuItems(&target, open, true, false, false);
    EXPECT_EQ(actionTexts(target), QStringList({"Open"}));
    // The source still has all its items, including "Open", which had been shared with the cleared
    // target.
    EXPECT_EQ(actionTexts(source), QStringList({"Open", "Hidden", "Recent"}));
}

TEST(GlobalMenuHelpers, ShortCutsSkipTheNoOpHandler) {
    QMenuBar bar;
    QMenu* file = bar.addMenu("File");
    QAction* save = file->addAction("Save");
    save->setShortcut(QKeySequence("Ctrl+S"));
    // The no-op sits one level deeper than "Save", so the search has to pass over it inside a
    // sub-menu as well.
    QAction* nothing = file->addMenu("More")->addAction("Nothing");
    nothing->setShortcut(QKeySequence("Ctrl+N"));
    MarkAsNoOpAction(nothing);
    int saves = 0;
    QObject::connect(save, &QAction::triggered, [&] { ++saves; });

    EXPECT_TRUE(ExecuteMenuShortCut(&bar, QKeySequence("Ctrl+S")));
    EXPECT_EQ(saves, 1);
    // A no-op counts as not executed although its short cut matches, which gives the same result
    // as the unassigned Ctrl+Q.
    EXPECT_FALSE(ExecuteMenuShortCut(&bar, QKeySequence("Ctrl+N")));
    EXPECT_FALSE(ExecuteMenuShortCut(&bar, QKeySequence("Ctrl+Q")));

    QAction play("Play");
    play.setShortcuts({QKeySequence("Space"), QKeySequence("F5")});  // a secondary short cut
    int plays = 0;
    QObject::connect(&play, &QAction::triggered, [&] { ++plays; });
    const QList<QAction*> actions = {nothing, &play};

    // Each key press is paired with whether some action should run. Modifiers must match exactly:
    // F5 runs "Play", while Shift+F5 and AltGr+F5 do not.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool executed;
    } keys[] = {
        {Qt::Key_F5, Qt::NoModifier, true},
        {Qt::Key_Space, Qt::NoModifier, true},
        {Qt::Key_F5, Qt::ShiftModifier, false},
        {Qt::Key_F5, Qt::GroupSwitchModifier, false},  // AltGr held
        {Qt::Key_Control, Qt::ControlModifier, false},
        {Qt::Key_N, Qt::ControlModifier, false},  // only the no-op has it
    };
    for (const auto& k : keys) {
        // The event is only passed to the helper and not sent to a widget, so Qt's own short cut
        // handling takes no part.
        const QKeyEvent event(QEvent::KeyPress, k.key, k.modifiers);
        EXPECT_EQ(ExecuteActionShortCut(actions, &event), k.executed) << k.key;
    }
    // One run each for F5 and Space, the two entries that expect execution.
    EXPECT_EQ(plays, 2);
}

TEST(GlobalMenuHelpers, CursorStack) {
    // The cursor stack belongs to the application, so the counts below hold only if it starts
    // empty.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    PushScreenCursor(Qt::WaitCursor);
    PushScreenCursor(Qt::BusyCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    PopScreenCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    PopScreenCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    PopScreenCursor();  // an empty stack stays at the default cursor
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(GlobalMenuHelpers, FitFormIntoMonitorWorkArea) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget form;

    // Starts near the bottom right corner and is 200 pixels wider than the work area, so the form
    // has to be both moved and narrowed.
    form.setGeometry(area.right() - 100, area.bottom() - 50, area.width() + 200, 300);
    FitFormIntoMonitorWorkArea(&form, false);
    // QRect::bottom() is top + height - 1, hence 299 for a height of 300. With a bottom of 1079
    // the top becomes 780, and 780 + 300 - 1 is 1079 again.
    EXPECT_EQ(form.geometry(), QRect(area.left(), area.bottom() - 299, area.width(), 300));

    form.setGeometry(0, 0, 200, 100);
    const QPoint cursor = area.center();
    QCursor::setPos(cursor);
    FitFormIntoMonitorWorkArea(&form, true);
    // The form is centred on the cursor horizontally and reaches 20 pixels below it. For a cursor
    // at (500, 400) the 200 x 100 form goes to (400, 320).
    EXPECT_EQ(form.geometry().topLeft(), QPoint(cursor.x() - 100, cursor.y() - 100 + 20));

    QRect r;
    // A point 5000 pixels beyond the corner still yields a work area, whereas the null widget
    // below yields false.
    EXPECT_TRUE(GetWorkAreaRectAtPoint(area.bottomRight() + QPoint(5000, 5000), r));
    EXPECT_EQ(r, area);
    EXPECT_FALSE(GetMonitorWorkAreaRect(nullptr, r));
}

TEST(GlobalMenuHelpers, WindowsFocusAndTransparency) {
    QWidget form;
    QSlider slider;
    slider.setRange(0, 255);
    SetFormAlphaBlendValue(&form, 100, &slider);
    // 100 / 255 is about 0.392; the tolerance allows for a window opacity stored in coarser steps.
    EXPECT_NEAR(form.windowOpacity(), 100 / 255.0, 0.01);
    EXPECT_EQ(slider.value(), 100);
    // The slider is optional: null sets the opacity alone.
    SetFormAlphaBlendValue(&form, 255, nullptr);
    EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0);

    form.showMinimized();
    ForceForegroundWindow(&form, false, true);
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(ForceForegroundWindow(&form, true, false));

    EXPECT_EQ(GlobalGetAsyncKeyState(0x41), 0);  // keys the window system cannot poll
}

TEST(GlobalMenuHelpers, StyledSystemColoursFollowThePalette) {
    // The palette belongs to the application, so the former one is kept and put back at the end of
    // the test.
    const QPalette previous = QApplication::palette();
    QPalette palette = previous;
    palette.setColor(QPalette::Button, QColor(0x10, 0x20, 0x30));
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0xAA, 0xBB, 0xCC));
    QApplication::setPalette(palette);

    // The bytes are swapped between the two types: QColor(0x10, 0x20, 0x30) has red first, TColor
    // has it in the low byte, giving 0x302010.
    EXPECT_EQ(StyledSysColor(15), TColor(0x302010));  // button face
    EXPECT_EQ(StyledSysColor(13), TColor(0xCCBBAA));  // highlight
    EXPECT_EQ(StyledSysColor(25), 0);                 // no such colour
    EXPECT_EQ(StyledSysColor(99), 0);

    // The window layer's entry as the program fills it: the style's colours
    // only while the hook is installed.
    TWindowLayerServices windows = WindowLayerServices();
    windows.SystemColor = &InstalledSysColor;
    SetWindowLayerServices(windows);
    // A system colour reference: the low byte 0x0F is index 15, the button face checked above.
    const TColor buttonFace = TColor(0xFF00000F);
    // Before the hook is installed the palette's button colour must not come through, although the
    // SystemColor entry is already set.
    EXPECT_NE(ColorToRGBValue(buttonFace), TColor(0x302010));
    InstallSysColorHook();
    EXPECT_EQ(ColorToRGBValue(buttonFace), TColor(0x302010));
    RemoveSysColorHook();
    EXPECT_NE(ColorToRGBValue(buttonFace), TColor(0x302010));
    QApplication::setPalette(previous);
}

TEST(GlobalMenuHelpers, RedrawRepaintsMainAndActiveWindow) {
    // Static so that the callback, which captures nothing, can count; reset because the value
    // outlives a single run.
    static int hookRuns = 0;
    hookRuns = 0;
    TMainWindowServices status = MainWindowServices();
    status.StatusRedraw = [] { ++hookRuns; };
    SetMainWindowServices(status);
    InstallGlobalRedrawWindows();

    CountingWindow main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    GlobalRedrawWindows(false);  // no main window known yet: nothing
    EXPECT_EQ(hookRuns, 0);

    SetRedrawMainForm(&main);
    // Showing the window has already painted it, so only the increase over this count proves a
    // redraw.
    const int before = main.paints;
    GlobalRedrawWindows(false);
    EXPECT_EQ(hookRuns, 1);
    EXPECT_GT(main.paints, before);

    CountingWindow other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    const int otherBefore = other.paints;
    // With true the redraw must reach the second window too, not just the registered main form.
    GlobalRedrawWindows(true);
    EXPECT_GT(other.paints, otherBefore);

    // The main form is a local window, so its registration is withdrawn before it is destroyed.
    // The service entries are emptied as well, so later tests do not run these callbacks.
    SetRedrawMainForm(nullptr);
    status.StatusRedraw = nullptr;
    SetMainWindowServices(status);
    TWindowLayerServices windows = WindowLayerServices();
    windows.RedrawWindows = nullptr;
    SetWindowLayerServices(windows);
}

TEST(GlobalMenuHelpers, ComboBoxDropDownsAreTracked) {
    QWidget form;
    // The combo box is nested in a group box, so the check has to descend below the form's direct
    // children to find it.
    auto* group = new QGroupBox(&form);
    auto* combo = new QComboBox(group);
    combo->addItems({"one", "two"});
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(group);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    CheckSubControlsForStyleCompatibility(&form);
    CheckSubControlsForStyleCompatibility(&form);  // a second run adds nothing
    combo->showPopup();
    EXPECT_TRUE(ComboBoxDropDownActive);
    combo->hidePopup();
    EXPECT_FALSE(ComboBoxDropDownActive);
}

TEST(GlobalMenuHelpers, DrawingAndChannelGrid) {
    // The last column and row of the image are left out.
    QImage image(4, 4, QImage::Format_ARGB32);
    // Red fills the image and blue marks column 3 and row 3, so a blue or blended pixel in the
    // target would show that the border was drawn or scaled in.
    image.fill(Qt::red);
    for (int i = 0; i < 4; ++i) {
        image.setPixelColor(3, i, Qt::blue);
        image.setPixelColor(i, 3, Qt::blue);
    }
    QImage target(3, 3, QImage::Format_ARGB32);
    target.fill(Qt::black);
    {
        // The inner scope ends the painter before the target's pixels are read.
        QPainter painter(&target);
        GPDrawImageTRect(&painter, image, 0, 0, 3, 3);
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(target.pixelColor(x, y), QColor(Qt::red)) << x << "," << y;

    // A missing grid is reported with false instead of being written to.
    EXPECT_FALSE(SetupChannelMatrixGridCaptions(nullptr));
    // Row 0 and column 0 hold the captions, which leaves 8 x 8 cells for the channels.
    QTableWidget grid(9, 9);
    ASSERT_TRUE(SetupChannelMatrixGridCaptions(&grid));
    const struct {
        int row, column;
        const char* text;
    } cells[] = {
        {0, 0, "In \\ Out"}, {0, 1, "1 Left"}, {0, 3, "3 Center"},   {0, 6, "6 S/R-Right"}, {0, 7, "7"},
        {2, 0, "2 Right"},   {4, 0, "4 LFE"},  {5, 0, "5 S/R-Left"}, {8, 0, "8"},           {3, 5, "000.0000000"},
    };
    for (const auto& c : cells) EXPECT_EQ(grid.item(c.row, c.column)->text(), c.text) << c.row << "," << c.column;
}
