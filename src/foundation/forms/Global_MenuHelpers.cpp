/*
 * Supplies the widget helpers shared by the program's windows: owner-drawn and copied menus, short
 * cuts, a cursor stack, window placement, palette colours, redraws and monitor lookups. Facts
 * about menus and combo boxes are kept as dynamic properties on the Qt objects, so repeated calls
 * can recognise what they have already handled. The popup list watches the whole application for
 * menus opening and closing and refreshes the owner drawing when the first one opens. File-level
 * state covers the list, the cursor stack, the redraw targets and the system colour switch; the
 * redraw function does nothing until its main form has been set.
 */
#include "foundation/forms/Global_MenuHelpers.h"

#include "foundation/ZEL_Services.h"
#include "foundation/forms/SendInputHelper.h"
#include "services/MainWindowServices.h"

#include "foundation/Global_Formatting.h"
#include "foundation/ZEL_Services.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QTableWidget>
#include <QWindow>

#include <optional>
#include <vector>

std::atomic<bool> ComboBoxDropDownActive{false};

namespace {

// These keys name dynamic properties; a missing one reads as false or 0, so an untouched object
// counts as unmarked.
const char* const kOwnerDrawProperty = "ZEL_OwnerDraw";
const char* const kTagProperty = "Tag";
const char* const kNoOpProperty = "ZEL_NoOpAction";
// This mark decides ownership: removeMenuItem deletes what carries it and merely detaches the
// rest.
const char* const kMenuCopyProperty = "ZEL_MenuCopy";
const char* const kDropDownWatchedProperty = "ZEL_DropDownWatched";

// ---------------------------------------------------------------------------
// Owner-drawn menus: a proxy of the application style whose menu items go to
// the program's menu painter first.
// ---------------------------------------------------------------------------

class TExMenuStyle : public QProxyStyle {
public:
    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget) const override {
        if (Element == CE_MenuItem) {
            // An answer of true means the painter has drawn the item completely. Otherwise the
            // normal style draws it below, as it does for the other elements.
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(Option))
                if (CallOr(MainWindowServices().MenuItemPainter, false, Painter, *item, Widget)) return;
        }
        QProxyStyle::drawControl(Element, Option, Painter, Widget);
    }
};

// One style serves every owner-drawn menu. QWidget::setStyle takes no ownership, so the
// application is made its parent; the QPointer turns null when the style is destroyed, and the
// next call makes a new one.
QStyle* ownerDrawStyle() {
    static QPointer<TExMenuStyle> style;
    if (!style) {
        style = new TExMenuStyle;
        style->setParent(qApp);
    }
    return style;
}

TExPopupList* PopupList = nullptr;

// ---------------------------------------------------------------------------
// Menu copies
// ---------------------------------------------------------------------------

// Takes an item out of a menu; items made by CopyMenuItems are freed, shared
// ones stay with their owner.
void removeMenuItem(QMenu* Menu, QAction* Item) {
    // An unmarked action may still be in use in its source menu, so it is taken out of this menu
    // but not deleted.
    if (!Item->property(kMenuCopyProperty).toBool()) {
        Menu->removeAction(Item);
        return;
    }
    if (QMenu* sub = Item->menu(); sub && sub->property(kMenuCopyProperty).toBool())
        delete sub;  // takes its menu action along
    else
        delete Item;
}

bool hasSubItems(const QAction* Item) { return Item->menu() && !Item->menu()->actions().isEmpty(); }

// Takes a snapshot: later changes to the source do not reach the copy. The text is given by the
// callers when they create the copy, and short cuts are not carried over.
void copyItemFacts(const QAction* Source, QAction* Copy) {
    Copy->setVisible(Source->isVisible());
    Copy->setEnabled(Source->isEnabled());
    Copy->setIcon(Source->icon());
    Copy->setToolTip(Source->toolTip());
    Copy->setStatusTip(Source->statusTip());
    SetMenuTag(Copy, MenuTag(Source));
    Copy->setProperty(kMenuCopyProperty, true);
}

void copyInto(QMenu* Target, QAction* Item);

// An item with sub-items becomes a new sub-menu holding copies of them.
QAction* copyOfItem(QMenu* Target, QAction* Item) {
    // A leaf is not duplicated. The same QAction is put into the target as well, so its state and
    // its trigger stay those of the original.
    if (!hasSubItems(Item)) return Item;
    auto* sub = new QMenu(Item->text(), Target);
    sub->setProperty(kMenuCopyProperty, true);
    copyItemFacts(Item, sub->menuAction());
    // copyInto calls back into copyOfItem, so deeper sub-menus are rebuilt level by level.
    for (QAction* child : Item->menu()->actions()) copyInto(sub, child);
    return sub->menuAction();
}

void copyInto(QMenu* Target, QAction* Item) {
    if (!Item->isVisible()) return;
    // Separators are made anew in the target instead of sharing the source's action.
    if (Item->isSeparator()) {
        Target->addSeparator();
        return;
    }
    Target->addAction(copyOfItem(Target, Item));
}

// The caption item that stands for a sub-menu laid out flat.
QAction* headerOfItem(QMenu* Target, QAction* Item) {
    auto* header = new QAction(Item->text(), Target);
    copyItemFacts(Item, header);
    // Item is the context object as well, so the connection ends when the original is destroyed
    // and the lambda cannot reach a dead action.
    QObject::connect(header, &QAction::triggered, Item, [Item] { Item->trigger(); });
    return header;
}

// ---------------------------------------------------------------------------
// Screen cursor stack; an empty entry is the default cursor.
// ---------------------------------------------------------------------------
std::vector<std::optional<QCursor>> CursorStack;

std::optional<QCursor> screenCursor() {
    if (const QCursor* c = QGuiApplication::overrideCursor()) return *c;
    return std::nullopt;
}

// Replaces the top override cursor instead of stacking another, because the history is kept in
// CursorStack. An empty value unwinds Qt's whole override stack, which brings back the widgets'
// own cursors.
void setScreenCursor(const std::optional<QCursor>& Cursor) {
    if (!Cursor) {
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    } else if (QGuiApplication::overrideCursor()) {
        QGuiApplication::changeOverrideCursor(*Cursor);
    } else {
        QGuiApplication::setOverrideCursor(*Cursor);
    }
}

// ---------------------------------------------------------------------------
// Redraw
// ---------------------------------------------------------------------------
QPointer<QWidget> RedrawMainForm;
// A QPointer, so a window destroyed without being unset here simply reads as null in
// RedrawProgramWindows.
QPointer<QWidget> RedrawProgressWindow;

bool isShownNormally(const QWidget* W) { return W && W->isVisible() && !W->isMinimized(); }

// Sets and clears ComboBoxDropDownActive as a combo box list opens and closes.
class TGlobalCheckSubControlsForStyleCompatibilityObject : public QObject {
protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Show)
            ComboBoxDropDownActive = true;
        else if (Event->type() == QEvent::Hide)
            ComboBoxDropDownActive = false;
        // The event is passed on, so watching does not alter how the list opens or closes.
        return QObject::eventFilter(Watched, Event);
    }
};

// A single watcher serves all combo boxes and is owned by the application, in the same way as the
// style in ownerDrawStyle.
QObject* dropDownWatcher() {
    static QPointer<TGlobalCheckSubControlsForStyleCompatibilityObject> watcher;
    if (!watcher) {
        watcher = new TGlobalCheckSubControlsForStyleCompatibilityObject;
        watcher->setParent(qApp);
    }
    return watcher;
}

TColor toTColor(const QColor& C) { return TColor(C.red() | (C.green() << 8) | (C.blue() << 16)); }

}  // namespace

// ---------------------------------------------------------------------------
// Owner-drawn menus
// ---------------------------------------------------------------------------

void SetMenuOwnerDraw(QMenu* Menu) {
    if (!Menu) return;
    // The style is set once per menu, but the items are walked on each call, so sub-menus added
    // since the last call are still picked up. SetMenuItemOwnerDraw leads back here for each
    // sub-menu.
    if (!IsMenuOwnerDraw(Menu)) {
        Menu->setStyle(ownerDrawStyle());
        Menu->setProperty(kOwnerDrawProperty, true);
    }
    for (QAction* item : Menu->actions()) SetMenuItemOwnerDraw(item);
}

void SetMenuItemOwnerDraw(QAction* Item) {
    if (Item && Item->menu()) SetMenuOwnerDraw(Item->menu());
}

bool IsMenuOwnerDraw(const QMenu* Menu) { return Menu && Menu->property(kOwnerDrawProperty).toBool(); }

TExPopupList::TExPopupList() {
    // Filtering the application object shows this list the events of every widget, so menus that
    // were never added are counted too.
    if (qApp) qApp->installEventFilter(this);
}

TExPopupList::~TExPopupList() {
    // Once the list is gone no Hide event will reach it, so the flag would otherwise stay set for
    // a menu that is still open.
    if (FOpenMenus > 0) PopupMenuLoopActive = false;
}

void TExPopupList::Add(QMenu* Popup) {
    // A menu already in the list is not added twice.
    if (!Popup || FMenus.contains(Popup)) return;
    if (!IsMenuOwnerDraw(Popup)) SetMenuOwnerDraw(Popup);
    FMenus.append(Popup);
}

void TExPopupList::Remove(QMenu* Popup) { FMenus.removeAll(Popup); }

QList<QMenu*> TExPopupList::Menus() const {
    QList<QMenu*> menus;
    // The entries are QPointers: a menu destroyed without Remove leaves a null entry, which is
    // skipped here.
    for (const QPointer<QMenu>& m : FMenus)
        if (m) menus.append(m);
    return menus;
}

// Counts open menus so that sub-menus do not look like separate popups. Opening a menu gives 1 and
// its sub-menu 2; closing the sub-menu gives 1, and closing the menu gives 0, which alone ends the
// loop state and notifies the active window.
bool TExPopupList::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && Watched->isWidgetType() && qobject_cast<QMenu*>(Watched)) {
        if (type == QEvent::Show) {
            if (FOpenMenus++ == 0) {
                PopupMenuLoopActive = true;
                // Done as the first menu opens, so that items added to the listed menus since the
                // last time are covered.
                SetAllPopupMenusOwnerDraw();
            }
        } else if (FOpenMenus > 0 && --FOpenMenus == 0) {
            PopupMenuLoopActive = false;
            if (QWidget* active = QApplication::activeWindow()) {
                TPopupMenuClosedEvent closed;
                // sendEvent delivers at once and takes no ownership, so the event may live on the
                // stack.
                QCoreApplication::sendEvent(active, &closed);
            }
        }
    }
    return QObject::eventFilter(Watched, Event);
}

TExPopupList* GlobalPopupList() { return PopupList; }

void CreateGlobalPopupList() {
    if (!PopupList) PopupList = new TExPopupList;
}

void FreeGlobalPopupList() {
    delete PopupList;
    // Reset to null so that CreateGlobalPopupList can make a new list and the other users see that
    // there is none.
    PopupList = nullptr;
}

void SetAllPopupMenusOwnerDraw() {
    if (PopupList)
        for (QMenu* menu : PopupList->Menus()) SetMenuOwnerDraw(menu);
}

int MenuTag(const QObject* MenuOrItem) { return MenuOrItem ? MenuOrItem->property(kTagProperty).toInt() : 0; }

void SetMenuTag(QObject* MenuOrItem, int Tag) {
    if (MenuOrItem) MenuOrItem->setProperty(kTagProperty, Tag);
}

// Fills Target with the sub-items of Source, or with Source itself if it has none. With OnlyOnce,
// a non-zero tag on Target means it has been filled: the first call ends by setting the tag to 1
// and a second one returns at once.
void CopyMenuItems(QMenu* Target, QAction* Source, bool ClearFirst, bool OnlyOnce, bool KeepSubMenus) {
    if (!Target || !Source || (OnlyOnce && MenuTag(Target) != 0)) return;
    if (ClearFirst) {
        // A copy of the action list, so removing items from the menu does not shift the indexes.
        // With OnlyOnce, items that carry a tag of their own are spared.
        const QList<QAction*> items = Target->actions();
        for (qsizetype i = items.size() - 1; i >= 0; --i)
            if (!OnlyOnce || MenuTag(items.at(i)) == 0) removeMenuItem(Target, items.at(i));
    }

    const QList<QAction*> sources = hasSubItems(Source) ? Source->menu()->actions() : QList<QAction*>{Source};
    // Flat layout dissolves the first level of sub-menus. Sub-items A and B with B1 and B2 inside
    // become A, a separator, a caption B, B1, B2. Sub-menus below that level remain sub-menus,
    // since copyInto rebuilds them.
    const bool flat = OnlyOnce && !KeepSubMenus;
    for (QAction* item : sources) {
        if (!item->isVisible()) continue;
        if (!flat || !hasSubItems(item)) {
            copyInto(Target, item);
            continue;
        }
        // Marked as a copy so that a later clearing frees the separator instead of just detaching
        // it.
        Target->addSeparator()->setProperty(kMenuCopyProperty, true);
        Target->addAction(headerOfItem(Target, item));
        for (QAction* child : item->menu()->actions()) copyInto(Target, child);
    }
    if (OnlyOnce) SetMenuTag(Target, 1);
}

// ---------------------------------------------------------------------------
// Short cuts
// ---------------------------------------------------------------------------

void MarkAsNoOpAction(QAction* Action) {
    if (Action) Action->setProperty(kNoOpProperty, true);
}

bool IsNoOpAction(const QAction* Action) { return Action && Action->property(kNoOpProperty).toBool(); }

// Searches depth first in menu order and stops at the first match. An item with a sub-menu is
// searched but its own short cut is not compared, and for leaves only the primary short cut
// counts, unlike in ExecuteActionShortCut.
bool ExecuteMenuShortCut(QWidget* Menu, const QKeySequence& ShortCut) {
    if (!Menu || ShortCut.isEmpty()) return false;
    for (QAction* item : Menu->actions()) {
        if (item->menu()) {
            if (ExecuteMenuShortCut(item->menu(), ShortCut)) return true;
        } else if (item->shortcut() == ShortCut && !IsNoOpAction(item)) {
            item->trigger();
            return true;
        }
    }
    return false;
}

bool ExecuteActionShortCut(const QList<QAction*>& ActionList, const QKeyEvent* KeyMessage) {
    // The group switch modifier is AltGr on some platforms, where such a key press is usually
    // meant to type a character.
    if (!KeyMessage || ActionList.isEmpty() || (KeyMessage->modifiers() & Qt::GroupSwitchModifier)) return false;
    const int key = KeyMessage->key();
    // A modifier pressed by itself arrives as a key press too, but cannot complete a short cut.
    switch (key) {
        case 0:
        case Qt::Key_unknown:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
            return false;
        default:
            break;
    }
    // Drops other modifiers such as the keypad's. Ctrl+5 on the keypad thus becomes the same
    // sequence as Ctrl+5 on the main row, which an exact comparison would tell apart.
    const Qt::KeyboardModifiers modifiers =
        KeyMessage->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // The sequence holds one key combination, so a short cut made of several strokes does not
    // match here.
    const QKeySequence shortCut(QKeyCombination(modifiers, Qt::Key(key)));
    for (QAction* action : ActionList) {
        if (action && !IsNoOpAction(action) && action->shortcuts().contains(shortCut)) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Screen cursor stack
// ---------------------------------------------------------------------------

void PushScreenCursor(const QCursor& Cursor) {
    if (!qGuiApp) return;
    // Saves the cursor before replacing it; an empty entry records that there was no override.
    CursorStack.push_back(screenCursor());
    setScreenCursor(Cursor);
}

void PopScreenCursor() {
    if (!qGuiApp) return;
    // After pushing wait and then arrow, the stack holds [empty, wait]. The first pop shows wait
    // again and leaves [empty]; the second goes to the branch below, which drops every override. A
    // pop on an empty stack ends there as well.
    if (CursorStack.size() >= 2) {
        setScreenCursor(CursorStack.back());
        CursorStack.pop_back();
    } else {
        CursorStack.clear();
        setScreenCursor(std::nullopt);
    }
}

// ---------------------------------------------------------------------------
// Windows, focus and keys
// ---------------------------------------------------------------------------

bool ForceForegroundWindow(QWidget* Wnd, bool NoRestore, bool Force) {
    if (!Wnd) return false;
    QWidget* window = Wnd->window();
    // Clears just the minimized bit, so a window that was maximized before comes back maximized.
    if (!NoRestore && window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!Force) {
        // Without Force it is enough that some window of the program is active: nothing is raised
        // then, and the answer is still true.
        if (window->isActiveWindow() || QApplication::activeWindow()) return true;
        if (NoRestore) return false;
    }
    window->raise();
    window->activateWindow();
    if (QWindow* handle = window->windowHandle()) handle->requestActivate();
    // Tells the state right after the request. A window system may grant activation later, so
    // false does not prove that it was refused.
    return window->isActiveWindow();
}

void FitFormIntoMonitorWorkArea(QWidget* Form, bool AtCursor) {
    if (!Form) return;
    QScreen* screen = AtCursor ? QGuiApplication::screenAt(QCursor::pos()) : Form->screen();
    // There is no screen when the cursor lies outside all of them; the form is then left where it
    // is.
    if (!screen) return;
    QRect area = screen->availableGeometry();
    QRect r = Form->geometry();
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    if (AtCursor) {
        const QPoint cursor = QCursor::pos();
        // Centres the form on the cursor horizontally and puts the cursor 20 pixels above its
        // lower edge. With the cursor at (500, 500) and a size of 300 x 200, the top left corner
        // becomes (350, 320).
        r.moveTo(cursor.x() - r.width() / 2, cursor.y() - r.height() + 20);
    }
    // The work area of the monitor the form is on now.
    if (QScreen* now = QGuiApplication::screenAt(r.center())) area = now->availableGeometry();
    // From here on the rectangle is moved but not resized. Bottom and right are checked last and
    // therefore decide if both sides should overlap.
    if (r.top() < area.top()) r.moveTop(area.top());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.right() > area.right()) r.moveRight(area.right());
    Form->setGeometry(r);
}

void SetFormAlphaBlendValue(QWidget* Form, int Value, QAbstractSlider* TrackBar) {
    // Maps 0-255 to an opacity: 128 gives about 0.5, negative values give 0, and 255 or more gives
    // exactly 1.
    if (Form) Form->setWindowOpacity(Value < 255 ? std::max(Value, 0) / 255.0 : 1.0);
    if (TrackBar && TrackBar->value() != Value) TrackBar->setValue(Value);
}

bool IsMouseOverActiveScrollControl() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    // The focused control must be of a kind that scrolls. TMouseUpDownEdit is matched by its class
    // name, which spares this unit its header.
    const bool scrolls = qobject_cast<QGroupBox*>(focus) || qobject_cast<QAbstractItemView*>(focus) ||
                         focus->inherits("TMouseUpDownEdit");
    if (!scrolls) return false;
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    // The widget under the cursor is often a child such as the viewport of a list, so descendants
    // count as well.
    return under && (under == focus || focus->isAncestorOf(under));
}

int16_t GlobalGetAsyncKeyState(int Key) {
    // Reports no key as pressed while another program is active, so that typing there has no
    // effect here.
    if (!qGuiApp || QGuiApplication::applicationState() != Qt::ApplicationActive) return 0;
    return PlatformGetAsyncKeyState(Key);
}

// ---------------------------------------------------------------------------
// Styled system colours
// ---------------------------------------------------------------------------

TColor StyledSysColor(int Index) {
    // The palette is read on each call, so a change of style or theme shows without any cache to
    // refresh.
    const QPalette p = QGuiApplication::palette();
    switch (Index) {
        case 0:
            return toTColor(p.color(QPalette::Mid));  // scroll bar
        case 1:
            return toTColor(p.color(QPalette::Dark));  // desktop
        case 2:
            return toTColor(p.color(QPalette::Active, QPalette::Highlight));  // active caption
        case 3:
            return toTColor(p.color(QPalette::Mid));  // inactive caption
        case 4:
            return toTColor(p.color(QPalette::Window));  // menu
        case 5:
            return toTColor(p.color(QPalette::Base));  // window
        case 6:
            return toTColor(p.color(QPalette::Shadow));  // window frame
        case 7:
            return toTColor(p.color(QPalette::WindowText));  // menu text
        case 8:
            return toTColor(p.color(QPalette::Text));  // window text
        case 9:
            return toTColor(p.color(QPalette::Active, QPalette::HighlightedText));  // caption text
        case 10:                                                                    // active border
        case 11:
            return toTColor(p.color(QPalette::Window));  // inactive border
        case 12:
            return toTColor(p.color(QPalette::Dark));  // application workspace
        case 13:
            return toTColor(p.color(QPalette::Active, QPalette::Highlight));
        case 14:
            return toTColor(p.color(QPalette::Active, QPalette::HighlightedText));
        case 15:
            return toTColor(p.color(QPalette::Button));  // button face
        case 16:
            return toTColor(p.color(QPalette::Dark));  // button shadow
        case 17:
            return toTColor(p.color(QPalette::Disabled, QPalette::Text));  // grey text
        case 18:
            return toTColor(p.color(QPalette::ButtonText));
        case 19:
            return toTColor(p.color(QPalette::Disabled, QPalette::WindowText));  // inactive caption text
        case 20:
            return toTColor(p.color(QPalette::Light));  // button highlight
        case 21:
            return toTColor(p.color(QPalette::Shadow));  // 3D dark shadow
        case 22:
            return toTColor(p.color(QPalette::Midlight));  // 3D light
        case 23:
            return toTColor(p.color(QPalette::ToolTipText));  // info text
        case 24:
            return toTColor(p.color(QPalette::ToolTipBase));  // info background
        case 26:
            return toTColor(p.color(QPalette::Link));  // hot light
        case 27:
            // A factor of 130 makes the highlight 30 percent brighter.
            return toTColor(p.color(QPalette::Active, QPalette::Highlight).lighter(130));  // caption gradient
        case 28:
            return toTColor(p.color(QPalette::Midlight));  // inactive caption gradient
        case 29:
            return toTColor(p.color(QPalette::Active, QPalette::Highlight));  // menu highlight
        case 30:
            return toTColor(p.color(QPalette::Window));  // menu bar
        // Index 25 and numbers outside the table end here. The result 0 is black, so a caller
        // cannot tell it from a real colour.
        default:
            return 0;
    }
}

namespace {
// Whether the system colours follow the active style (set and cleared by the
// start-up's steps on the main thread).
std::atomic<bool> SysColorHookInstalled{false};
}  // namespace

// Nothing is hooked in the system: the flag just makes InstalledSysColor answer with palette
// colours.
void InstallSysColorHook() { SysColorHookInstalled.store(true); }

void RemoveSysColorHook() { SysColorHookInstalled.store(false); }

std::optional<TColor> InstalledSysColor(int Index) {
    // An empty result means that the palette is not in charge, which differs from the 0 that
    // StyledSysColor gives for an unknown index.
    if (!SysColorHookInstalled.load()) return std::nullopt;
    return StyledSysColor(Index);
}

// ---------------------------------------------------------------------------
// Redraw
// ---------------------------------------------------------------------------

void SetRedrawMainForm(QWidget* Form) { RedrawMainForm = Form; }

void SetRedrawProgressWindow(QWidget* Window) { RedrawProgressWindow = Window; }

void RedrawProgramWindows(bool AllWindows) {
    // Widgets need a full QApplication, so a console or GUI-only application object stops here, as
    // does a main form that was not set or is already gone.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !RedrawMainForm) return;
    CallIfSet(MainWindowServices().StatusRedraw);
    // repaint draws immediately, whereas update would wait for the event loop, which may not run
    // during long work.
    if (RedrawProgressWindow && RedrawProgressWindow->isVisible()) RedrawProgressWindow->repaint();
    if (AllWindows) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->repaint();
        return;
    }
    if (isShownNormally(RedrawMainForm)) RedrawMainForm->repaint();
    QWidget* active = QApplication::activeWindow();
    // The main form was handled above, so it is not painted twice when it is the active window.
    if (active != RedrawMainForm && isShownNormally(active)) active->repaint();
}

void InstallGlobalRedrawWindows() {
    // Works on a copy and writes it back, so the other services already registered are kept.
    TWindowLayerServices services = WindowLayerServices();
    services.RedrawWindows = &RedrawProgramWindows;
    SetWindowLayerServices(services);
}

// Walks the object tree below Component. The children of a combo box are not searched, and the
// property keeps a second pass from handling the same box again.
void CheckSubControlsForStyleCompatibility(QObject* Component) {
    if (!Component) return;
    for (QObject* child : Component->children()) {
        auto* combo = qobject_cast<QComboBox*>(child);
        if (!combo) {
            CheckSubControlsForStyleCompatibility(child);
            continue;
        }
        if (combo->property(kDropDownWatchedProperty).toBool()) continue;
        combo->setProperty(kDropDownWatchedProperty, true);
        // The list opens in a top-level window of its own, and it is that window's Show and Hide
        // that the watcher needs, not the combo box's.
        combo->view()->window()->installEventFilter(dropDownWatcher());
    }
}

// ---------------------------------------------------------------------------
// Drawing, monitors, grids
// ---------------------------------------------------------------------------

void GPDrawImageRect(QPainter* Graphics, const QImage& Image, const QRectF& Rect) {
    if (!Graphics || Image.isNull()) return;
    // The source part leaves out the last column and row: of a 100 x 50 image, 99 x 49 pixels are
    // stretched over Rect.
    Graphics->drawImage(Rect, Image, QRectF(0, 0, Image.width() - 1, Image.height() - 1));
}

void GPDrawImageTRect(QPainter* Graphics, const QImage& Image, int Left, int Top, int Right, int Bottom) {
    // Right and Bottom are exclusive edges: Left 10 and Right 30 give a width of 20.
    GPDrawImageRect(Graphics, Image, QRectF(Left, Top, Right - Left, Bottom - Top));
}

bool GetMonitorWorkAreaRect(const QScreen* Monitor, QRect& Rect) {
    // On failure Rect keeps its former value.
    if (!Monitor) return false;
    Rect = Monitor->availableGeometry();
    return true;
}

// Falls back to the screen with the smallest squared distance when the point lies on none. The
// result is null only if there are no screens.
QScreen* NearestScreen(const QPoint& Point) {
    if (QScreen* screen = QGuiApplication::screenAt(Point)) return screen;
    QScreen* nearest = nullptr;
    int64_t best = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        // The distance is 0 within the screen's span. For a screen covering x 0 to 1919, a point
        // at x 2000 gives 81. The 64-bit type keeps the squares from overflowing.
        const int64_t dx = std::max<int64_t>({int64_t(g.left()) - Point.x(), 0, int64_t(Point.x()) - g.right()});
        const int64_t dy = std::max<int64_t>({int64_t(g.top()) - Point.y(), 0, int64_t(Point.y()) - g.bottom()});
        // The strict comparison keeps the earlier screen when two are equally near.
        if (best < 0 || dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest;
}

bool GetWorkAreaRectAtPoint(const QPoint& Point, QRect& Rect) {
    return GetMonitorWorkAreaRect(NearestScreen(Point), Rect);
}

bool SetupChannelMatrixGridCaptions(QTableWidget* Grid) {
    if (!Grid) return false;
    static const char* const channels[] = {"1 Left", "2 Right", "3 Center", "4 LFE", "5 S/R-Left", "6 S/R-Right"};
    // Channels count from 1: 1 gives "1 Left" and 7 gives "7". The caller must not pass 0, which
    // would index before the array; the corner cell is therefore tested first below.
    auto caption = [](int n) { return n <= 6 ? QString::fromLatin1(channels[n - 1]) : QString::number(n); };
    const QString zero = FloatToStrTrim(0.0f, false, 7, false);
    for (int row = 0; row < Grid->rowCount(); ++row) {
        for (int column = 0; column < Grid->columnCount(); ++column) {
            QString text;
            if (row == 0 && column == 0)
                text = QStringLiteral("In \\ Out");
            else if (row == 0)
                text = caption(column);
            else if (column == 0)
                text = caption(row);
            else
                text = zero;
            QTableWidgetItem* item = Grid->item(row, column);
            // Existing items are reused, so only their text changes. New ones pass into the grid's
            // ownership with setItem.
            if (!item) {
                item = new QTableWidgetItem;
                Grid->setItem(row, column, item);
            }
            item->setText(text);
        }
    }
    return true;
}
