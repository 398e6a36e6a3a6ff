#pragma once
// TFormZELToolsWindow is the dockable tool window (explorer, log, comments,
// network and server windows). It belongs to the window layout, so its moves
// mark the layout changed.

#include "foundation/forms/Form_ZEL.h"

#include <cstdint>

class TFormZELToolsWindow : public TFormZEL {
    Q_OBJECT

public:
    explicit TFormZELToolsWindow(QWidget* AOwner = nullptr);

    // A dock drag may start: at most one per second for all tool windows
    // together (master clock). A refused drag is cancelled by the caller.
    static bool FormStartDock();
};
