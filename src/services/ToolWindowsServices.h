#pragma once
// What the main window's tool windows answer to the layers below it: the
// hint window's text and shadow, the tools container's docking and page, the
// "Configure tracks" window.

#include <QString>

#include <functional>

#include "foundation/ZEL_Services.h"

class QWidget;

// The hint window's own drop shadow: its switch and its alpha, corner
// rounding and width (each 0..255).
struct THintWindowShadow {
    bool Enabled = true;
    int Alpha = 100;
    int Rounding = 16;
    int Width = 8;
};

// Provider: 4 main window: tool windows
// Filled by: main window
struct TToolWindowsServices {
    // The hint window's own shadow; false while there is no hint window
    // (unset: false). Its change is drawn at once (unset: nothing).
    std::function<bool(THintWindowShadow& Shadow)> HintWindowShadow;
    std::function<void(const THintWindowShadow& Shadow)> SetHintWindowShadow;

    // Docks Form into the tools container (unset: the form stays floating).
    std::function<void(QWidget* Form)> DockIntoToolsContainer;
    // The tools container's active page and its change (unset: 0, nothing).
    std::function<int()> ToolsContainerActivePage;
    std::function<void(int Page)> SetToolsContainerActivePage;
    // The hint window shows the text; while set, no tool tip opens (unset:
    // nothing).
    std::function<void(const QString& Text)> ShowHintText;

    // Shows the "Configure tracks" tool window (unset: nothing, the
    // main window's actions are off).
    std::function<void()> ConfigureTracks;
};

inline void SetToolWindowsServices(const TToolWindowsServices& Services) {
    TServiceSlot<TToolWindowsServices>::Set(Services);
}
inline const TToolWindowsServices& ToolWindowsServices() { return TServiceSlot<TToolWindowsServices>::Get(); }
