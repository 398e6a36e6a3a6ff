#pragma once
// TFormZEL is the base of every window that is no dialog: the main window,
// the output window, the tool windows and the tools container. It keeps a
// floating window on a usable monitor (checked in the idle pass after the
// user moved or sized it), maximises over the whole desktop when asked, and
// hands system keys and media keys it does not use to the main window.
//
// Main thread only. Log lines use the source "ZEL window manager".

#include "foundation/forms/Form_ZELBaseClass.h"

#include <QRect>
#include <functional>

#include <cstdint>

class TFormZEL : public TFormZELBaseClass {
    Q_OBJECT

public:
    explicit TFormZEL(QWidget* AOwner = nullptr, Qt::WindowFlags Flags = Qt::Window);
    // Runs FormWillBeClosed when the ordered shutdown did not.
    ~TFormZEL() override;

    // Sets FormWillBeClosed_Called and switches the shadow off; descendants
    // extend it.
    void FormWillBeClosed() override;
    void IdleAction(QObject* Sender, int64_t IdleTime) override;

    // The usable area for Rect (UseGivenRect) or the window: the work area
    // (or with AllowFullMonitorRect the whole area) of the monitor nearest to
    // its centre; the whole desktop when UseDesktop is set, the window is
    // hidden or minimised, the renderer is not ready or the window is the
    // full-screen render window.
    void GetMonitorRect(QRect& Rect, bool UseGivenRect, bool UseDesktop);

    bool UseDesktopRect() const { return FUseDesktopRect; }
    void SetUseDesktopRect(bool Value);
    bool NoBordersIfMaximized() const { return FNoBordersIfMaximized; }
    void SetNoBordersIfMaximized(bool Value);
    bool DontEraseBackground() const { return FDontEraseBackground; }
    void SetDontEraseBackground(bool Value);
    bool IsRenderedWindow() const { return FIsRenderedWindow; }
    void SetIsRenderedWindow(bool Value) { FIsRenderedWindow = Value; }
    bool AllowFullMonitorRect() const { return FAllowFullMonitorRect; }
    void SetAllowFullMonitorRect(bool Value) { FAllowFullMonitorRect = Value; }
    // The last normal or maximised state (restored after minimising).
    Qt::WindowState MerkerWindowState() const { return FMerkerWindowState; }
    bool FormWillBeClosedCalled() const { return FormWillBeClosed_Called; }

    // A move or resize happened: the next check keeps the window on a usable
    // monitor.
    bool NeedsCheckBoundsRect = false;
    // Bounds after the last check.
    QRect OldBoundsRect;
    // True until the window was first placed maximised over the desktop.
    bool IsFirstTimeMaximized = true;

protected:
    void FormCreate(QObject* Sender) override;
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;

private:
    // Outer bounds of the window (frame included) and how to set them.
    QRect BoundsRect() const;
    void SetBoundsRect(const QRect& Bounds);
    void CheckBoundsRect();
    // Passes a key this window left unused to the main window; true when the
    // main window took it.
    bool ForwardKeyToMainWindow(QKeyEvent* Event);

    bool FAllowFullMonitorRect = false;
    Qt::WindowState FMerkerWindowState = Qt::WindowNoState;
    bool FIsRenderedWindow = false;
    bool FormWillBeClosed_Called = false;
    bool FCheckForBordersIfFloating = true;
    bool FDontEraseBackground = false;
    bool FUseDesktopRect = false;
    bool FNoBordersIfMaximized = false;
    int64_t FNextIdleTime = 0;
};
