#pragma once
// The application events of the main window, in the desktop's terms:
//
//   - the end of the desktop session: the session manager's commit-data
//     request is the question whether the program may end (it may; the
//     main window is asked to close in order), and the program quitting
//     while the session ends is its end notice;
//   - exceptions that reach the event loop: logged as the exception's class
//     name and message, never shown (TZELApplication catches them);
//   - hints: the tool tip about to be shown (the control's, else the first
//     of its parents') becomes the status bar's temporary hint and the hint
//     window's text; while the hint window is connected it shows the hints
//     and no tool tip opens;
//   - minimising the main window: a restore on activation waits 100 ms;
//   - the desktop's colours changing: the settings-change hook runs and the
//     main window re-applies its colours;
//   - screens added, removed or changed: the window layout is restored, or,
//     with the output in exclusive full screen, every window is redrawn.
//
// Every handler except the session ones counts as a system message in
// progress (SystemMessageProcessingCounter) while it runs.
//
// Main thread only.

#include "foundation/ZEL_Services.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "services/MainWindowServices.h"

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>

class QScreen;

class TAppEvents : public QObject {
public:
    static const QString QueryEndSessionLine;
    static const QString EndSessionLine;
    static const QString DisplayChangeLine;
    static const QString DisplayChangeRestoreLine;

    // MainWindow null: the program's main window (GlobalMainEditorForm) as
    // it is when an event arrives.
    explicit TAppEvents(QWidget* MainWindow, QObject* Parent = nullptr);

    QWidget* MainWindow() const;
    void SetMainWindow(QWidget* MainWindow) { FMainWindow = MainWindow; }

    // The session is asked to end / ends. Result 1 lets it end.
    void DoQueryEndSession(TSessionMessage& Message);
    void DoEndSession(TSessionMessage& Message);
    // An exception reached the event loop: logged, not shown.
    void ApplicationEventsException(const QString& ClassName, const QString& Message);
    // Hint: the text of the control holding the mouse, else HintText.
    void ApplicationEventsHint(const QString& HintText);
    void ApplicationEventsMinimize();
    // The main window is minimised, as its last state change left it; any
    // thread.
    static bool MainWindowMinimized();
    // The system settings of Section changed ("windows": colours, metrics).
    void ApplicationEventsSettingChange(const QString& Section);
    // The screens changed.
    void DisplayChange();
    // Several screen signals of one change make one display change, run from
    // the event loop.
    void QueueDisplayChange();
    // A change of Screen's geometry or resolution is a display change.
    void WatchScreen(QScreen* Screen);

    // Master-clock ms before which an activation does not restore windows.
    int64_t NextAllowedRestoreOnActivateTime = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QPointer<QWidget> FMainWindow;
    bool FDisplayChangeQueued = false;
};

// Creates the program's application events once (parented to the
// application) and connects them to the session manager, the screens and the
// application's events; a second call answers the first object, now for
// MainWindow. Null without an application object.
TAppEvents* InstallAppEvents(QWidget* MainWindow);
// The installed object, or null.
TAppEvents* AppEvents();

// The class name of an exception, readable.
QString ExceptionClassName(const std::exception& E);

// How many keyboard and mouse events the application object has handed out
// (each step of their way counts): anything a person does in the program's
// windows moves it, so the standing output picture is drawn again.
uint64_t UserInputEventCount();

// The program's application object: an exception thrown by an event handler
// ends that event, is handed to the application events (or logged while
// there are none) and the program goes on.
class TZELApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* Receiver, QEvent* Event) override;
    // Runs Handler; an exception it throws is handed on as above and the
    // answer is false (not handled). (A template: every event passes here,
    // and a std::function would allocate for each.)
    template <typename THandler>
    static bool CatchEventHandlerExceptions(THandler&& Handler) {
        try {
            return Handler();
        } catch (...) {
            ReportEventHandlerException(std::current_exception());
            return false;
        }
    }
    // Hands the exception an event handler threw on as above.
    static void ReportEventHandlerException(std::exception_ptr Exception);
};
