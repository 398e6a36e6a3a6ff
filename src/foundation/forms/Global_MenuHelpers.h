#pragma once
// Window-side helpers of the program: the popup-menu list that paints every
// popup menu in the program's style and tracks open menu loops, owner-drawn
// menus and menu copies, short-cut dispatch, the screen cursor stack, window
// placement, focus and transparency, styled system colours, the repaint of
// the program's windows, monitor work areas, image drawing shortcuts and the
// captions of the audio channel routing grid.
//
// Everything here belongs to the main thread.

#include "foundation/QMX_ValueFormatting.h"

#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

class QAbstractSlider;
class QAction;
class QKeyEvent;
class QMenu;
class QPainter;
class QScreen;
class QStyleOptionMenuItem;
class QTableWidget;
class QWidget;

// ---------------------------------------------------------------------------
// Owner-drawn menus
// ---------------------------------------------------------------------------

// Makes the menu, and every sub-menu below it, draw its items through the
// program's menu painter.
void SetMenuOwnerDraw(QMenu* Menu);
// The same for the sub-menu of an item (an item without one needs nothing:
// it is drawn by the menu that holds it).
void SetMenuItemOwnerDraw(QAction* Item);
bool IsMenuOwnerDraw(const QMenu* Menu);

// The list of the program's popup menus. While it exists it watches every
// menu of the application: when the first menu opens PopupMenuLoopActive is
// set and all listed menus are made owner-drawn; when the last one closes it
// is cleared and the active window receives a TPopupMenuClosedEvent.
class TExPopupList : public QObject {
public:
    TExPopupList();
    ~TExPopupList() override;

    // An added menu that is not yet owner-drawn becomes owner-drawn.
    void Add(QMenu* Popup);
    void Remove(QMenu* Popup);
    QList<QMenu*> Menus() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QList<QPointer<QMenu>> FMenus;
    int FOpenMenus = 0;
};

// Sent (synchronously) to the active window when the last open menu closed.
class TPopupMenuClosedEvent : public QEvent {
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + 0x512);
    TPopupMenuClosedEvent() : QEvent(EventType) {}
};

// The program's popup list: created at start-up, freed at shutdown.
TExPopupList* GlobalPopupList();
void CreateGlobalPopupList();
void FreeGlobalPopupList();

// Makes every menu of the popup list owner-drawn.
void SetAllPopupMenusOwnerDraw();

// A menu's or item's tag (0 when none was set).
int MenuTag(const QObject* MenuOrItem);
void SetMenuTag(QObject* MenuOrItem, int Tag);

// Copies the items of Source (or Source itself when it has no sub-items) into
// Target. Items without a sub-menu are shared with the source (they keep its
// caption, state and handler); items with one get a new sub-menu with copies
// of its items. Invisible items are not copied. With OnlyOnce a Target whose
// tag is set is left alone and gets tag 1 at the end; without KeepSubMenus the
// first sub-menu level is then laid out flat, after a separator and an item
// with the sub-menu's caption. With ClearFirst Target is emptied first (with
// OnlyOnce only of its items whose tag is 0).
void CopyMenuItems(QMenu* Target, QAction* Source, bool ClearFirst, bool OnlyOnce, bool KeepSubMenus);

// ---------------------------------------------------------------------------
// Short cuts
// ---------------------------------------------------------------------------

// Marks an action whose handler does nothing (the program-wide no-op); the
// short-cut runners skip it.
void MarkAsNoOpAction(QAction* Action);
bool IsNoOpAction(const QAction* Action);

// Depth first over the items of Menu (a menu or menu bar): the first item
// without sub-menu whose short cut is ShortCut and that is no no-op is
// triggered; true when one was.
bool ExecuteMenuShortCut(QWidget* Menu, const QKeySequence& ShortCut);

// False while AltGr is held or for a key without short cut; otherwise the
// first action whose short cuts hold the key's short cut and that is no no-op
// is triggered; true then.
bool ExecuteActionShortCut(const QList<QAction*>& ActionList, const QKeyEvent* KeyMessage);

// ---------------------------------------------------------------------------
// Screen cursor stack (the screen cursor is the application's override
// cursor; no override is the default cursor)
// ---------------------------------------------------------------------------

// Saves the current screen cursor and shows Cursor.
void PushScreenCursor(const QCursor& Cursor);
// With two or more saved cursors the last one is shown again and dropped;
// otherwise the stack is emptied and the default cursor shown.
void PopScreenCursor();

// ---------------------------------------------------------------------------
// Windows, focus and keys
// ---------------------------------------------------------------------------

// Brings the window to the front and gives it the focus. Unless NoRestore a
// minimised window is restored first; unless Force nothing more is done when
// the program already is the active application (with NoRestore and the
// program not active: false). True when the window is active afterwards.
bool ForceForegroundWindow(QWidget* Wnd, bool NoRestore, bool Force);

// Fits the form into the work area of its monitor (AtCursor: of the monitor
// under the mouse, with the form centred on the cursor and its bottom 20
// pixels below it).
void FitFormIntoMonitorWorkArea(QWidget* Form, bool AtCursor);

// Window opacity Value / 255 (opaque from 255 on); a given slider is moved
// to Value.
void SetFormAlphaBlendValue(QWidget* Form, int Value, QAbstractSlider* TrackBar);

// The focused control is a group box, a list or tree view or a value edit,
// and the mouse is over it.
bool IsMouseOverActiveScrollControl();

// The state of a virtual key (1, 2, 4, 5, 6 mouse buttons; $10/$A0/$A1 shift,
// $11/$A2/$A3 control, $12/$A4/$A5 alt) while the program is the active
// application: $8000 (negative) when down, else 0. Other keys answer 0.
int16_t GlobalGetAsyncKeyState(int Key);

// ---------------------------------------------------------------------------
// Styled system colours
// ---------------------------------------------------------------------------

// The colour of the current palette that stands for a system colour index
// (button face, window text, highlight...); 0 for an unknown index.
TColor StyledSysColor(int Index);
// Makes system colours follow the palette of the active style, and back to
// the standard colours.
void InstallSysColorHook();
void RemoveSysColorHook();
// StyledSysColor while the hook is installed, none otherwise (the window
// layer's SystemColor entry).
std::optional<TColor> InstalledSysColor(int Index);

// ---------------------------------------------------------------------------
// Redraw
// ---------------------------------------------------------------------------

// The main window and the progress window as the redraw knows them.
void SetRedrawMainForm(QWidget* Form);
void SetRedrawProgressWindow(QWidget* Window);

// Repaints at once: the status hook, the visible progress window, then all
// visible windows or the main and the active window (visible, not
// minimised). Nothing without an application and main window.
void RedrawProgramWindows(bool AllWindows);
// Makes GlobalRedrawWindows use RedrawProgramWindows.
void InstallGlobalRedrawWindows();

// True while a combo box's drop-down list is open.
extern std::atomic<bool> ComboBoxDropDownActive;

// Every combo box owned (directly or deeper) by Component sets and clears
// ComboBoxDropDownActive when its list opens and closes.
void CheckSubControlsForStyleCompatibility(QObject* Component);

// ---------------------------------------------------------------------------
// Drawing, monitors, grids
// ---------------------------------------------------------------------------

// Draws the image (its source rectangle one column and one row smaller than
// the image) into Rect, or into the rectangle Left, Top, Right, Bottom.
void GPDrawImageRect(QPainter* Graphics, const QImage& Image, const QRectF& Rect);
void GPDrawImageTRect(QPainter* Graphics, const QImage& Image, int Left, int Top, int Right, int Bottom);

// The monitor's work area; false without a monitor.
bool GetMonitorWorkAreaRect(const QScreen* Monitor, QRect& Rect);
// The monitor that holds the point, else the one whose area lies closest to
// it; nullptr without monitors.
QScreen* NearestScreen(const QPoint& Point);
// The work area of the monitor nearest the point.
bool GetWorkAreaRectAtPoint(const QPoint& Point, QRect& Rect);

// "In \ Out" in cell (0, 0), the channel names along the first row and the
// first column, 0 with 7 decimals in every other cell; false without a grid.
bool SetupChannelMatrixGridCaptions(QTableWidget* Grid);
