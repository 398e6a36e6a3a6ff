#pragma once
// The program-wide keyboard dispatcher of the main window. Installed as an
// event filter on the application, it decides for every key press whether
// the key goes to a text field, to presenter mode, to Escape handling or on
// to the action shortcuts, and it turns the media and volume keys into
// transport commands. Precedence, first match wins:
//
//   1. a showing splash window closes (Enter, Escape and Space end there);
//   2. volume keys: the mixer display is refreshed, the desktop changes the
//      volume; media keys: next / previous control command, stop, play,
//      pause, play/pause (Ctrl: start, Shift: pause, else toggle);
//   3. Delete while the remote-command interpreter holds a typed parameter
//      string clears it;
//   4. presenter mode, no modifier: Escape and F5 toggle start/pause, or
//      Escape pauses and F5 starts;
//   5. Escape: the first applicable of the steps in EscapePressed (an
//      active dialog gets the key itself and closes);
//   6. the playback keys (the shortcuts of the playback actions: Space and
//      its modifiers) run their action wherever the focus is, unless a text
//      field is being edited there or a modal dialog or popup is open, so a
//      focused list, combo box or button of the status bar does not take
//      them;
//   7. a focused text-input control gets every other key, so no program
//      shortcut fires while the user types (Tab, F4..F24 and Ctrl or
//      Ctrl+Shift with backslash or 1..5 still reach the shortcuts, and so
//      does every other key with Ctrl or Alt that the control does not take
//      for its own editing: Ctrl+S saves from a time field);
//   8. Alt+Enter (main or keypad Enter) toggles the output's full screen
//      without asking whether the output is enabled; the "Fullscreen" action,
//      which does ask, keeps F and F11 only, so the key has one meaning;
//      a key of the numeric pad runs the action whose shortcut names that
//      keypad key (Qt's shortcut map on X11 cannot tell the pad's plus,
//      minus or Enter from the main keys), a "<" typed with Shift (the
//      comma key of some layouts) runs the action of Shift+",", and a ":"
//      the action of Shift+".";
//   9. presenter mode, no modifier: ".", Left / PageUp, Right / PageDown run
//      their remote commands or their default actions;
//  10. anything else takes Qt's normal way to the shortcuts.
//
// Main thread only.

#include "foundation/ZEL_Services.h"
#include "services/MainWindowServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QKeyEvent;
class QWidget;

class TKeyDispatcher : public QObject {
public:
    static const QString FullScreenEscapeLine;
    static const QString BorderlessEscapeLine;

    explicit TKeyDispatcher(QObject* Parent = nullptr);

    // Presenter mode and its remote commands (stored by the main window).
    bool FPresenterMode = false;
    bool FPresenterModeAlwaysToggleESCF5 = false;
    QString FPresenterMode_ON_VK_LEFT;
    QString FPresenterMode_ON_VK_RIGHT;
    QString FPresenterMode_ON_VK_DOT;
    QString FPresenterMode_ON_VK_PGUP;
    QString FPresenterMode_ON_VK_PGDN;
    // The key of the last key press seen; -1 at start.
    int FLastKeyCode = -1;
    // A click outside the focused text field: the window's idle work takes
    // the focus away.
    bool FSetActiveControlToNil_InIdleAction = false;
    // The playback actions (start/pause, start, pause, stop) whose keys act
    // wherever the focus is (set by the main window).
    QList<QPointer<QAction>> FPlaybackActions;
    // The actions with a shortcut on the numeric pad, on Shift+"," or on
    // Shift+"." (set by the main window).
    QList<QPointer<QAction>> FDispatchedActions;

    // The key press as the dispatcher sees it; true when it was handled
    // (the event then goes nowhere else).
    bool KeyPressed(QKeyEvent* Event);
    // A text-input control (edit, spin box, text edit, item view, or a
    // combo box whose list is closed).
    static bool IsTextInputControl(const QWidget* W);
    // Keys a text field leaves to the shortcuts.
    static bool KeyLeftToShortcuts(int Key, Qt::KeyboardModifiers Mods);
    // A field whose text the user can type into now: an editable line edit,
    // spin box, text edit or combo box.
    static bool IsTextFieldBeingEdited(const QWidget* W);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool MediaKey(QKeyEvent* Event);
    // False when the key is left to the active dialog.
    bool EscapePressed();
    bool PresenterKey(int Key);
    bool PlaybackKey(QKeyEvent* Event);
    // The keys of the numeric pad, "<" with Shift and ":".
    bool DispatchedKey(QKeyEvent* Event);

    // The key whose press the shortcut check already handled.
    int FSwallowKey = -1;
};
