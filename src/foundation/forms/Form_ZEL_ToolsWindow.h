#pragma once
// TFormZELToolsWindow is the dockable tool window (explorer, log, comments,
// network and server windows). It belongs to the window layout, so its moves
// mark the layout changed.

#include "foundation/forms/Form_ZEL.h"

#include <cstdint>

class QMenu;

class TFormZELToolsWindow : public TFormZEL {
    Q_OBJECT

public:
    explicit TFormZELToolsWindow(QWidget* AOwner = nullptr);

    // A dock drag may start: at most one per second for all tool windows
    // together (master clock). A refused drag is cancelled by the caller.
    static bool FormStartDock();
    // Master-clock time before which FormStartDock refuses (the tools
    // container sets it a second ahead when its page changes, so that a
    // click on a tab does not drag the page out).
    static int64_t NextToolsWindowDockStartTime();
    static void SetNextToolsWindowDockStartTime(int64_t Time);

    // The window's main menu and popup menu, whose short cuts the tools
    // container runs while the window is its active page; none by default.
    virtual QWidget* MainMenu() const { return nullptr; }
    virtual QMenu* PopupMenu() const { return nullptr; }
};
