#pragma once
// What the multi-head editor frames ask of the main window.

#include "foundation/ZEL_Services.h"

#include <functional>

struct TMultiheadEditorServices {
    // Main window (src/app, App_MainWindow): repaints the multitrack control
    // after a head's colour changed (unset: nothing is repainted).
    std::function<void()> InvalidateEditor;
};
inline void SetMultiheadEditorServices(const TMultiheadEditorServices& Services) {
    TServiceSlot<TMultiheadEditorServices>::Set(Services);
}
inline const TMultiheadEditorServices& MultiheadEditorServices() {
    return TServiceSlot<TMultiheadEditorServices>::Get();
}
