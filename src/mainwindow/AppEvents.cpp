/*
 * Routes application-wide Qt events and signals to the handlers of one TAppEvents object, and
 * stops exceptions from leaving event delivery. InstallAppEvents makes that object a child of the
 * application, connects the session and screen signals to it and installs it as an
 * application-wide event filter. An event passes TZELApplication::notify first, which may wake the
 * media manager, then the filter, then its receiver. Screen signals are gathered into one queued
 * DisplayChange. The two session handlers share WindowsSessionEnding, so whichever runs first
 * starts the shutdown and the other only answers and logs.
 */
#include "mainwindow/AppEvents.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "mainwindow/MainWindow_Log.h"
#include "services/MainWindowServices.h"
#include "services/ToolWindowsServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QSessionManager>
#include <QWidget>

#include <cxxabi.h>

#include <atomic>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// A QPointer: it turns null by itself when the application deletes its child, so late callers of
// AppEvents() get null instead of a dangling pointer.
QPointer<TAppEvents> InstalledAppEvents;

// A handler that counts as a system message in progress.
struct TAppEventsMessageScope {
    // The counter stays raised for the whole handler and falls on every way out, early returns
    // included. Copying is deleted because a copy would lower it twice for one raise.
    TAppEventsMessageScope() { SystemMessageProcessingCounter_Change(true); }
    ~TAppEventsMessageScope() { SystemMessageProcessingCounter_Change(false); }
    TAppEventsMessageScope(const TAppEventsMessageScope&) = delete;
    TAppEventsMessageScope& operator=(const TAppEventsMessageScope&) = delete;
};

bool AppEventsNETClientEnabled() { return CallOr(InstanceLinkServices().NETClientIsEnabled, false); }

}  // namespace

const QString TAppEvents::QueryEndSessionLine =
    QStringLiteral("WM_QUERYENDSESSION received -> Initiating shutdown sequence...");
const QString TAppEvents::EndSessionLine = QStringLiteral("WM_ENDSESSION received -> Shutting down...");
const QString TAppEvents::DisplayChangeLine = QStringLiteral("DisplayChangeEvent...");
const QString TAppEvents::DisplayChangeRestoreLine =
    QStringLiteral("DisplayChangeEvent: Force restoring window configuration");

TAppEvents::TAppEvents(QWidget* MainWindow, QObject* Parent) : QObject(Parent), FMainWindow(MainWindow) {}

// A window that was set and later destroyed leaves FMainWindow null, so the answer falls back to
// the global form. That can be null too, so callers must check.
QWidget* TAppEvents::MainWindow() const { return FMainWindow ? FMainWindow.data() : GlobalMainEditorForm.data(); }

// --- end of the session ------------------------------------------------------------------------------

void TAppEvents::DoQueryEndSession(TSessionMessage& Message) {
    Message.Result = 1;
    MainWindowHintText(QueryEndSessionLine);
    // The flag is set before the close is requested, so a repeated query, or the end notice that
    // follows, does not start a second close.
    if (!WindowsSessionEnding) {
        WindowsSessionEnding = true;
        if (AppEventsNETClientEnabled()) SystemShutdownForced = true;
        // The main window closes in order from its idle handler.
        if (MainWindowServices().RequestClose) {
            MainWindowServices().RequestClose(false);
        } else if (QWidget* W = MainWindow()) {
            // Queued, so the window closes from the event loop after this handler has answered,
            // not inside the session manager's signal. The call is dropped if the window is
            // deleted first.
            QMetaObject::invokeMethod(W, &QWidget::close, Qt::QueuedConnection);
        }
    }
}

void TAppEvents::DoEndSession(TSessionMessage& Message) {
    Message.Result = 0;
    MainWindowHintText(EndSessionLine);
    // True only when no query came before. The window is then closed directly, not through the
    // event loop.
    if (!WindowsSessionEnding) {
        WindowsSessionEnding = true;
        if (AppEventsNETClientEnabled()) SystemShutdownForced = true;
        if (QWidget* W = MainWindow()) W->close();
    }
}

// --- other application events ----------------------------------------------------------------------

void TAppEvents::ApplicationEventsException(const QString& ClassName, const QString& Message) {
    TAppEventsMessageScope Scope;
    MainWindowHintText(ClassName + QStringLiteral(" exception (") + Message + QStringLiteral(")"));
}

void TAppEvents::ApplicationEventsHint(const QString& HintText) {
    TAppEventsMessageScope Scope;
    // Once the main form has closed, neither the status bar nor the hint window is given a text.
    if (ApplicationFormClosed.load()) return;
    const QWidget* Grabber = QWidget::mouseGrabber();
    // The grabbing control's tool tip replaces HintText even when it is empty.
    const QString Text = Grabber ? Grabber->toolTip() : HintText;
    // An empty text leaves the status bar's hint as it is, but still goes to the hint window
    // below.
    if (!Text.isEmpty()) SetTempHint(Text);
    CallIfSet(ToolWindowsServices().ShowHintText, Text);
}

namespace {
// Read by the render thread, written by the main thread's state changes.
std::atomic<bool>& MainWindowMinimizedState() {
    // A function-local static is initialised once, on the first call, even if that call comes from
    // the render thread.
    static std::atomic<bool> minimized{false};
    return minimized;
}
}  // namespace

bool TAppEvents::MainWindowMinimized() { return MainWindowMinimizedState().load(); }

void TAppEvents::ApplicationEventsMinimize() {
    TAppEventsMessageScope Scope;
    // With the clock at 5000 ms, activations before 5100 restore nothing.
    NextAllowedRestoreOnActivateTime = GlobalGetTickCount() + 100;
}

void TAppEvents::ApplicationEventsSettingChange(const QString& Section) {
    TAppEventsMessageScope Scope;
    if (Section.compare(QStringLiteral("windows"), Qt::CaseInsensitive) != 0) return;
    const TMainWindowServices& S = MainWindowServices();
    CallIfSet(S.GlobalSettingsChanged);
    CallIfSet(S.ReapplySystemStyleColours);
}

void TAppEvents::DisplayChange() {
    TAppEventsMessageScope Scope;
    // Cleared before the work starts, so a screen signal that arrives while this handler runs
    // queues a further display change instead of being lost.
    FDisplayChangeQueued = false;
    const TMainWindowServices& S = MainWindowServices();
    MainWindowHintText(DisplayChangeLine);
    CallIfSet(S.GlobalSettingsChanged);
    // In exclusive full screen the windows are only redrawn; the return skips the layout restore.
    if (VisualOutputInFullScreen() && CallOr(VisualOutputServices().RendererExclusiveFullScreen, false)) {
        GlobalRedrawWindows(true);
        return;
    }
    const QWidget* W = MainWindow();
    // A minimised main window keeps its layout untouched. Without a main window the restore still
    // goes ahead.
    if (W && W->isMinimized()) return;
    MainWindowHintText(DisplayChangeRestoreLine);
    CallIfSet(MainWindowServices().SetWindowManagerState, 2);
}

void TAppEvents::QueueDisplayChange() {
    // If one change emits screenAdded, primaryScreenChanged and geometryChanged, the first call
    // sets the flag and posts DisplayChange; the other two return here.
    if (FDisplayChangeQueued) return;
    FDisplayChangeQueued = true;
    QMetaObject::invokeMethod(this, &TAppEvents::DisplayChange, Qt::QueuedConnection);
}

void TAppEvents::WatchScreen(QScreen* Screen) {
    if (!Screen) return;
    // Qt drops these connections when the screen or this object is destroyed, so a removed screen
    // needs no counterpart to this method.
    connect(Screen, &QScreen::geometryChanged, this, &TAppEvents::QueueDisplayChange);
    connect(Screen, &QScreen::logicalDotsPerInchChanged, this, &TAppEvents::QueueDisplayChange);
}

// Sees the events of all the main thread's objects, so each case checks Watched. Returning true
// swallows the event, which only the tool tip case does.
bool TAppEvents::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
        case QEvent::ToolTip:
            if (auto* W = qobject_cast<QWidget*>(Watched)) {
                // The hint of a control is the first one found from it up
                // through its parents.
                QString Hint = W->toolTip();
                for (const QWidget* P = W->parentWidget(); Hint.isEmpty() && P; P = P->parentWidget())
                    Hint = P->toolTip();
                // Passed on even when no parent has a tool tip, so the hint window also learns of
                // an empty hint.
                ApplicationEventsHint(Hint);
                // While the hint window shows the hints, no tool tip does.
                if (ToolWindowsServices().ShowHintText) return true;
            }
            break;
        case QEvent::WindowStateChange:
            // Watched is never null, so a match also proves that MainWindow() is not null for the
            // next line.
            if (Watched == MainWindow()) {
                const bool minimized = MainWindow()->isMinimized();
                // Stored for both directions: restoring the window sets the state back to false,
                // while the activation delay is started by minimising only.
                MainWindowMinimizedState().store(minimized);
                if (minimized) ApplicationEventsMinimize();
            }
            break;
        case QEvent::ApplicationPaletteChange:
            // Only the application object's own event counts; the same event type reaching a
            // window or widget does not run the hooks again.
            if (Watched == QCoreApplication::instance()) ApplicationEventsSettingChange(QStringLiteral("windows"));
            break;
        default:
            break;
    }
    return false;
}

// --- installation --------------------------------------------------------------------------------------

TAppEvents* InstallAppEvents(QWidget* MainWindow) {
    // The cast also fails for a plain QCoreApplication, which has no screens or session signals.
    auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!App) return nullptr;
    // A second call must not connect again, or each signal would run its handler twice. A null
    // MainWindow leaves the current window in place.
    if (InstalledAppEvents) {
        if (MainWindow) InstalledAppEvents->SetMainWindow(MainWindow);
        return InstalledAppEvents;
    }
    auto* Events = new TAppEvents(MainWindow, App);
    InstalledAppEvents = Events;
    // Connected directly, so both handlers have run before the signal returns to the session
    // manager.
    QObject::connect(
        App, &QGuiApplication::commitDataRequest, Events,
        [Events](QSessionManager&) {
            // This desktop sends no separate end notice before it stops the
            // program: the query is followed by the end at once.
            TSessionMessage Query;
            Events->DoQueryEndSession(Query);
            TSessionMessage Ending;
            // The query has already set WindowsSessionEnding, so this call only sets the result
            // and logs its line.
            Events->DoEndSession(Ending);
        },
        Qt::DirectConnection);
    QObject::connect(App, &QCoreApplication::aboutToQuit, Events, [Events] {
        // Quitting while the session ends is the session's end notice.
        if (!WindowsSessionEnding) return;
        TSessionMessage Ending;
        Events->DoEndSession(Ending);
    });
    for (QScreen* Screen : QGuiApplication::screens()) Events->WatchScreen(Screen);
    // A screen added later is not in the list walked above, so it is watched here; its arrival is
    // itself a display change.
    QObject::connect(App, &QGuiApplication::screenAdded, Events, [Events](QScreen* Screen) {
        Events->WatchScreen(Screen);
        Events->QueueDisplayChange();
    });
    QObject::connect(App, &QGuiApplication::screenRemoved, Events, [Events] { Events->QueueDisplayChange(); });
    QObject::connect(App, &QGuiApplication::primaryScreenChanged, Events, [Events] { Events->QueueDisplayChange(); });
    App->installEventFilter(Events);
    return Events;
}

TAppEvents* AppEvents() { return InstalledAppEvents.data(); }

QString ExceptionClassName(const std::exception& E) {
    const char* Raw = typeid(E).name();
    int Status = 0;
    // typeid gives the thrown object's dynamic type under a mangled name, for example
    // "St13runtime_error" for std::runtime_error. __cxa_demangle allocates its result with malloc,
    // hence std::free as the deleter. If it fails, the raw name is used.
    std::unique_ptr<char, void (*)(void*)> Demangled(abi::__cxa_demangle(Raw, nullptr, nullptr, &Status), std::free);
    return QString::fromLatin1(Status == 0 && Demangled ? Demangled.get() : Raw);
}

void TZELApplication::ReportEventHandlerException(std::exception_ptr Exception) {
    QString ClassName;
    QString Message;
    try {
        // Rethrowing is the way to get at the type behind an exception_ptr.
        std::rethrow_exception(Exception);
    } catch (const std::exception& E) {
        ClassName = ExceptionClassName(E);
        Message = QString::fromLocal8Bit(E.what());
    } catch (...) {
        // Something not derived from std::exception has no message, so the log reads "unknown
        // exception ()".
        ClassName = QStringLiteral("unknown");
    }
    if (TAppEvents* Events = AppEvents())
        Events->ApplicationEventsException(ClassName, Message);
    else
        GlobalApplicationHintText(ClassName + QStringLiteral(" exception (") + Message + QStringLiteral(")"), true);
}

namespace {
std::atomic<uint64_t> g_userInputEvents{0};
}  // namespace

// Relaxed order is enough: the number stands alone and no other data is published through it.
uint64_t UserInputEventCount() { return g_userInputEvents.load(std::memory_order_relaxed); }

bool TZELApplication::notify(QObject* Receiver, QEvent* Event) {
    switch (Event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            g_userInputEvents.fetch_add(1, std::memory_order_relaxed);
            [[fallthrough]];
        // What reaches the program from outside (the user, the window
        // system, the network, a file watch) wakes a dozing transport.
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::Drop:
        case QEvent::FileOpen:
        case QEvent::WindowActivate:
        case QEvent::ApplicationStateChange:
        case QEvent::SockAct:
        case QEvent::SockClose:
            // Events for objects in other threads pass through notify as well, hence the thread
            // check. The manager can be null.
            if (GlobalMediaManager && IsMainThread()) GlobalMediaManager->StandingActivity();
            break;
        default:
            break;
    }
    // QApplication::notify runs the event filters and the receiver's handler, so an exception from
    // either is caught here and the event counts as not handled.
    return CatchEventHandlerExceptions([&] { return QApplication::notify(Receiver, Event); });
}
