#include "foundation/forms/Form_ZEL.h"

#include "foundation/ZEL_Services.h"
#include "services/RendererServices.h"

#include "foundation/Global_Log.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/QMX_ControlUtils.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>

#include <algorithm>
#include <exception>

namespace {

const QString kWindowManagerLogSource = QStringLiteral("ZEL window manager");
constexpr int64_t kBoundsCheckMS = 500;
constexpr int kLeftButtonKey = 1;

bool RendererReady() { return CallOr(RendererServices().RendererReady, false); }

QRect DesktopRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

// Right and bottom as the layout files and the log have them: just outside.
QString RectText(const QRect& R) {
    return QStringLiteral("%1, %2, %3, %4")
        .arg(R.left())
        .arg(R.top())
        .arg(R.left() + R.width())
        .arg(R.top() + R.height());
}

// Keys of the application-command message (browser, volume, media, launch).
bool IsApplicationCommandKey(int Key) { return Key >= Qt::Key_Back && Key <= Qt::Key_LaunchF; }

// The enabled action of Main that has Keys as short cut, triggered.
bool MainWindowIsShortCut(QWidget* Main, const QKeySequence& Keys) {
    QList<QAction*> actions = Main->actions();
    actions += Main->findChildren<QAction*>();
    for (QAction* action : actions) {
        if (!action->isEnabled() || !action->shortcuts().contains(Keys)) continue;
        action->trigger();
        return true;
    }
    return false;
}

}  // namespace

TFormZEL::TFormZEL(QWidget* AOwner, Qt::WindowFlags Flags) : TFormZELBaseClass(AOwner, Flags) {
    OldBoundsRect = BoundsRect();
}

TFormZEL::~TFormZEL() {
    if (!FormWillBeClosed_Called) TFormZEL::FormWillBeClosed();
}

void TFormZEL::FormWillBeClosed() {
    TFormZELBaseClass::FormWillBeClosed();
    FormWillBeClosed_Called = true;
    DisableShadow();
}

void TFormZEL::FormCreate(QObject* Sender) {
    OldBoundsRect = BoundsRect();
    TFormZELBaseClass::FormCreate(Sender);
}

// ---- properties --------------------------------------------------------------

void TFormZEL::SetUseDesktopRect(bool Value) {
    if (FUseDesktopRect == Value) return;
    FUseDesktopRect = Value;
    NeedsCheckBoundsRect = true;
}

void TFormZEL::SetNoBordersIfMaximized(bool Value) {
    if (FNoBordersIfMaximized == Value) return;
    FNoBordersIfMaximized = Value;
    NeedsCheckBoundsRect = true;
}

void TFormZEL::SetDontEraseBackground(bool Value) {
    if (FDontEraseBackground == Value) return;
    FDontEraseBackground = Value;
    setAttribute(Qt::WA_OpaquePaintEvent, Value);
    if (!Value) update();
}

// ---- bounds ------------------------------------------------------------------

QRect TFormZEL::BoundsRect() const { return Floating() ? frameGeometry() : geometry(); }

void TFormZEL::SetBoundsRect(const QRect& Bounds) {
    if (!Floating()) {
        setGeometry(Bounds);
        return;
    }
    // The frame keeps its size: the client area takes what is left.
    const QRect frame = frameGeometry(), client = geometry();
    setGeometry(Bounds.adjusted(client.left() - frame.left(), client.top() - frame.top(),
                                client.right() - frame.right(), client.bottom() - frame.bottom()));
}

void TFormZEL::GetMonitorRect(QRect& Rect, bool UseGivenRect, bool UseDesktop) {
    const bool useMonitor = isVisible() && !UseDesktop && !isMinimized() && RendererReady() &&
                            !CallOr(RendererServices().IsFullscreenRenderWindow, false, this);
    if (!useMonitor) {
        Rect = DesktopRect();
        return;
    }
    const QPoint centre = (UseGivenRect ? Rect : BoundsRect()).center() - QPoint(10, 10);
    const QScreen* monitor = NearestScreen(centre);
    if (!monitor) {
        Rect = DesktopRect();
        return;
    }
    Rect = FAllowFullMonitorRect ? monitor->geometry() : monitor->availableGeometry();
}

void TFormZEL::IdleAction(QObject* Sender, int64_t IdleTime) {
    TFormZELBaseClass::IdleAction(Sender, IdleTime);
    try {
        if (IdleTime - FNextIdleTime < kBoundsCheckMS || ApplicationFormClosed.load() || !RendererReady()) return;
        FNextIdleTime = IdleTime;
        if (!isVisible()) return;
        if (NeedsAutoSetTabOrder()) {
            SetNeedsAutoSetTabOrder(false);
            SetTabOrderByPosition(this);
        }
        if (CallOr(RendererServices().PlacedByFullscreenRenderer, false, this)) return;
        if (Floating() && FCheckForBordersIfFloating && windowFlags().testFlag(Qt::FramelessWindowHint)) {
            setWindowFlag(Qt::FramelessWindowHint, false);
            show();  // a change of the window flags hides the window
        }
        if (!Floating() || !NeedsCheckBoundsRect || GlobalGetAsyncKeyState(kLeftButtonKey) < 0) return;
        CheckBoundsRect();
    } catch (const std::exception& e) {
        GlobalApplicationHintText(QStringLiteral("TFormZEL.IdleAction exception: ") + QString::fromLocal8Bit(e.what()),
                                  true, kWindowManagerLogSource);
    }
}

void TFormZEL::CheckBoundsRect() {
    NeedsCheckBoundsRect = false;
    FAllowFullMonitorRect = CallOr(RendererServices().UsesFullMonitor, false, this);
    QRect area;
    GetMonitorRect(area, false, FUseDesktopRect);
    const QRect bounds = BoundsRect();

    if (isMaximized()) {
        if (FNoBordersIfMaximized && !windowFlags().testFlag(Qt::FramelessWindowHint)) {
            const QRect client = geometry();
            area.adjust(bounds.left() - client.left(), bounds.top() - client.top(), bounds.right() - client.right(),
                        bounds.bottom() - client.bottom());
        }
        if (FUseDesktopRect && bounds != area) {
            IsFirstTimeMaximized = false;
            setGeometry(area);
        }
    } else {
        QRect target = bounds;
        target.setWidth(std::min(target.width(), area.width()));
        target.setHeight(std::min(target.height(), area.height()));
        if (target.left() < area.left()) target.moveLeft(area.left());
        if (target.right() > area.right()) target.moveRight(area.right());
        if (target.top() < area.top()) target.moveTop(area.top());
        if (target.bottom() > area.bottom()) target.moveBottom(area.bottom());
        if (windowState() == Qt::WindowNoState && !FIsRenderedWindow)
            CallIfSet(RendererServices().MoveRectOffRenderedMonitor, target);
        if (target != bounds) {
            GlobalApplicationHintText(QStringLiteral("TFormZEL.IdleAction.SetBoundsRect(") + windowTitle() +
                                          QStringLiteral(") From[") + RectText(bounds) + QStringLiteral("] To[") +
                                          RectText(target) + QLatin1Char(']'),
                                      true, kWindowManagerLogSource);
            SetBoundsRect(target);
        }
    }
    OldBoundsRect = BoundsRect();
}

// ---- messages ----------------------------------------------------------------

bool TFormZEL::event(QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (type == QEvent::WindowStateChange) {
        if (isMaximized())
            FMerkerWindowState = Qt::WindowMaximized;
        else if (!isMinimized() && !isFullScreen())
            FMerkerWindowState = Qt::WindowNoState;
    }
    const bool movedOrSized = type == QEvent::Move || (type == QEvent::Resize && !isMinimized()) ||
                              (type == QEvent::WindowStateChange && isMaximized());
    if (movedOrSized && !ApplicationFormClosed.load() && RendererReady() && Floating() &&
        QGuiApplication::applicationState() == Qt::ApplicationActive) {
        NeedsCheckBoundsRect = true;
        OldBoundsRect = BoundsRect();
    }
    return TFormZELBaseClass::event(Event);
}

bool TFormZEL::ForwardKeyToMainWindow(QKeyEvent* Event) {
    QWidget* main = GlobalMainEditorForm.data();
    if (!main || main == this) return false;
    const bool systemKey = Event->modifiers().testFlag(Qt::AltModifier);
    if (!systemKey && !IsApplicationCommandKey(Event->key())) return false;
    if (systemKey && Event->type() == QEvent::KeyPress &&
        MainWindowIsShortCut(main, QKeySequence(Event->keyCombination())))
        return true;
    QKeyEvent forwarded(Event->type(), Event->key(), Event->modifiers(), Event->text(), Event->isAutoRepeat(),
                        ushort(Event->count()));
    QCoreApplication::sendEvent(main, &forwarded);
    return forwarded.isAccepted();
}

void TFormZEL::keyPressEvent(QKeyEvent* Event) {
    if (ForwardKeyToMainWindow(Event)) return;
    TFormZELBaseClass::keyPressEvent(Event);
}

void TFormZEL::keyReleaseEvent(QKeyEvent* Event) {
    if (ForwardKeyToMainWindow(Event)) return;
    TFormZELBaseClass::keyReleaseEvent(Event);
}

#include "moc_Form_ZEL.cpp"
