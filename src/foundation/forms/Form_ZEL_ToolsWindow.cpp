/*
 * Implements a throttle shared by the tool windows: FormStartDock grants a drag once the clock
 * reaches the stored time and then moves that time 1000 ticks ahead, while a refusal leaves it as
 * it was.
 */
#include "foundation/forms/Form_ZEL_ToolsWindow.h"

#include "foundation/Global_Log.h"

namespace {

// Master-clock time before which no dock drag may start (all tool windows).
int64_t g_nextDockDragTime = 0;

}  // namespace

TFormZELToolsWindow::TFormZELToolsWindow(QWidget* AOwner) : TFormZEL(AOwner) { FUsesWindowManager = true; }

bool TFormZELToolsWindow::FormStartDock() {
    const int64_t now = GlobalGetTickCount();
    if (now < g_nextDockDragTime) return false;
    g_nextDockDragTime = now + 1000;
    return true;
}

int64_t TFormZELToolsWindow::NextToolsWindowDockStartTime() { return g_nextDockDragTime; }

void TFormZELToolsWindow::SetNextToolsWindowDockStartTime(int64_t Time) { g_nextDockDragTime = Time; }

#include "moc_Form_ZEL_ToolsWindow.cpp"
