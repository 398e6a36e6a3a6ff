#pragma once
// Whether the X server shows any part of the program's top-level windows,
// for the main pass's steps that only bring a window's displays up to date:
// while their window is hidden, minimised or covered whole (the output
// window over the whole screen) they have nothing to do. One connection of
// this object's own watches every window asked about. A window that shows
// again (shown, mapped, uncovered, the pointer over it) is told to
// OnSeenAgain, so that its displays catch up at once. Without an X server
// every shown window counts as seen.

#include "mainwindow/MainPass_Entries.h"

#include <QHash>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class TPlatformWindowVisibility;

class TSeenWindows : public QObject {
public:
    TSeenWindows();
    ~TSeenWindows() override;

    // Whether any of Widget's top-level window can be seen (null: false).
    bool Seen(QWidget* Widget);
    std::function<void()> OnSeenAgain;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void WatchNative(QWidget* Window);
    void SeenAgain();

    std::unique_ptr<TPlatformWindowVisibility> FVisibility;
    // The windows asked about, with the native window watched (0: none).
    QHash<QObject*, uint32_t> FWindows;
};

// The program's watch (main thread; made at the first use).
TSeenWindows& SeenWindows();
// The full rate while any of Window shows (not hidden, minimised or covered
// whole), otherwise the waiting rate; no window: the waiting rate.
TMainPassNeed WindowStepNeed(QWidget* Window);
// Sets the need of Id to WindowStepNeed of the window Window() answers.
template <typename TWindowOf>
void SetWindowStepNeed(TMainPassStepId Id, TWindowOf Window) {
    SetMainPassNeed(Id, [Window](const TMainPassArgs&) { return WindowStepNeed(Window()); });
}
