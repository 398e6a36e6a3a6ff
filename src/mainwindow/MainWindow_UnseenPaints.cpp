#include "mainwindow/MainWindow_UnseenPaints.h"

#include "platform/PlatformWindowVisibility.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

TUnseenWindowPaints::TUnseenWindowPaints(QWidget* Window) : QObject(Window), FWindow(Window) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        FVisibility = std::make_unique<TPlatformWindowVisibility>();
        if (FVisibility->Connected())
            FVisibility->OnChange = [this](uint32_t Native, bool Seen) {
                if (Native == FWatched) SetSeen(Seen);
            };
        else
            FVisibility.reset();
    }
    Window->installEventFilter(this);
    WatchNativeWindow();
}

TUnseenWindowPaints::~TUnseenWindowPaints() = default;

void TUnseenWindowPaints::WatchNativeWindow() {
    if (!FVisibility || !FWindow) return;
    // The native window is made when the window first shows (asking for its
    // id here would make it early).
    const uint32_t native = uint32_t(FWindow->internalWinId());
    if (native == FWatched) return;
    if (FWatched) FVisibility->Unwatch(FWatched);
    FWatched = FVisibility->Watch(native) ? native : 0;
    SetSeen(!FWatched || FVisibility->Seen(FWatched));
}

void TUnseenWindowPaints::SetSeen(bool Seen) {
    if (Seen == FSeen) return;
    FSeen = Seen;
    if (!Seen) return;
    if (OnSeenAgain) OnSeenAgain();
    if (!FWindow || FHeldPaints == 0) return;
    FHeldPaints = 0;
    // The toolkit kept what changed marked: this paints all of it.
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(FWindow, &update);
}

bool TUnseenWindowPaints::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FWindow) {
        switch (Event->type()) {
            case QEvent::UpdateRequest:
                if (!FSeen) {
                    ++FHeldPaints;
                    return true;
                }
                break;
            case QEvent::WinIdChange:
            case QEvent::Show:
                WatchNativeWindow();
                break;
            case QEvent::Enter:
                // The pointer came over it: some of it shows, whatever was
                // heard before.
                SetSeen(true);
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(Watched, Event);
}
