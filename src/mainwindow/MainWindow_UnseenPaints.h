#pragma once
// Holds back the paints of a top-level window while the X server shows none
// of it: covered whole by other windows (the output window over the whole
// screen) or not mapped. The toolkit would paint and flush the window's
// changed parts (the locator's time, the ruler, the tracks under the
// locator line) at every refresh though nobody can see them. What changes
// meanwhile stays marked for painting, so the paint made as soon as any of
// the window shows again brings all of it up to date before it is seen.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class TPlatformWindowVisibility;

class TUnseenWindowPaints : public QObject {
public:
    // Watches Window's native window over a connection to the X server of
    // its own (none: every paint goes ahead).
    explicit TUnseenWindowPaints(QWidget* Window);
    ~TUnseenWindowPaints() override;

    bool Seen() const { return FSeen; }
    // What the X server said of the window; seen again, the paints held
    // back are made at once.
    void SetSeen(bool Seen);
    // The paints held back since the window was last seen.
    int HeldPaints() const { return FHeldPaints; }
    // Told when the window is seen again, before the paints held back are
    // made: what it shows can be brought up to date first.
    std::function<void()> OnSeenAgain;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void WatchNativeWindow();

    QPointer<QWidget> FWindow;
    std::unique_ptr<TPlatformWindowVisibility> FVisibility;
    uint32_t FWatched = 0;
    bool FSeen = true;
    int FHeldPaints = 0;
};
