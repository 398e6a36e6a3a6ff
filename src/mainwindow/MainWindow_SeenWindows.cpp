/*
 * Answers whether a top-level window can be seen, and calls OnSeenAgain when one may have come
 * back into view. The first Seen call for a window enters it in FWindows and installs the event
 * filter; calls made while it shows keep its native watch current through WatchNative. Qt events
 * and the visibility connection's reports both end in SeenAgain. Without that connection, being
 * shown and not minimised is enough.
 */
#include "mainwindow/MainWindow_SeenWindows.h"

#include "platform/PlatformWindowVisibility.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

TSeenWindows::TSeenWindows() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    FVisibility = std::make_unique<TPlatformWindowVisibility>();
    if (!FVisibility->Connected()) {
        FVisibility.reset();
        return;
    }
    FVisibility->OnChange = [this](uint32_t, bool Seen) {
        if (Seen) SeenAgain();
    };
}

TSeenWindows::~TSeenWindows() = default;

bool TSeenWindows::Seen(QWidget* Widget) {
    QWidget* window = Widget ? Widget->window() : nullptr;
    if (!window) return false;
    if (!FWindows.contains(window)) {
        FWindows.insert(window, 0);
        window->installEventFilter(this);
        // A later window could get the same address; a stale entry would then keep it from getting
        // its own event filter.
        connect(window, &QObject::destroyed, this, [this](QObject* Gone) { FWindows.remove(Gone); });
    }
    if (!window->isVisible() || window->isMinimized()) return false;
    WatchNative(window);
    const uint32_t native = FWindows.value(window);
    // A zero id means nothing is watched, which also keeps a null FVisibility from being used
    // here.
    return !native || FVisibility->Seen(native);
}

void TSeenWindows::WatchNative(QWidget* Window) {
    if (!FVisibility) return;
    // Asked of a shown window only: asking for the id of one not shown yet
    // would make its native window early.
    const uint32_t native = uint32_t(Window->internalWinId());
    uint32_t& watched = FWindows[Window];
    if (native == watched) return;
    if (watched) FVisibility->Unwatch(watched);
    // If Watch fails, 0 is stored, so the next call tries again.
    watched = native && FVisibility->Watch(native) ? native : 0;
}

void TSeenWindows::SeenAgain() {
    if (OnSeenAgain) OnSeenAgain();
}

bool TSeenWindows::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
        case QEvent::Show:
        case QEvent::Enter:
            SeenAgain();
            break;
        case QEvent::WindowStateChange:
            if (auto* window = qobject_cast<QWidget*>(Watched); window && !window->isMinimized()) SeenAgain();
            break;
        case QEvent::WinIdChange:
            if (auto* window = qobject_cast<QWidget*>(Watched); window && window->isVisible()) WatchNative(window);
            break;
        default:
            break;
    }
    return QObject::eventFilter(Watched, Event);
}

TSeenWindows& SeenWindows() {
    // Never deleted, so no destructor runs for it at program exit.
    static TSeenWindows* watch = new TSeenWindows;
    return *watch;
}

TMainPassNeed WindowStepNeed(QWidget* Window) {
    if (!Window) return TMainPassNeed::MayWait;
    return SeenWindows().Seen(Window) ? TMainPassNeed::FullRate : TMainPassNeed::MayWait;
}
