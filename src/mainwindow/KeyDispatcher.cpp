#include "mainwindow/KeyDispatcher.h"
#include "services/ControlTrackServices.h"
#include "services/KeyDispatcherServices.h"
#include "services/MainWindowServices.h"
#include "services/VisualOutputServices.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

const QString TKeyDispatcher::FullScreenEscapeLine =
    QStringLiteral("ESC pressed in fullscreen mode -> Switching to windowed mode...");
const QString TKeyDispatcher::BorderlessEscapeLine =
    QStringLiteral("ESC pressed in borderless fullscreen mode -> Switching to windowed mode...");

namespace {

// Modifiers that count for the dispatcher (the keypad flag does not).
Qt::KeyboardModifiers Modifiers(const QKeyEvent* E) {
    return E->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
}

}  // namespace

TKeyDispatcher::TKeyDispatcher(QObject* Parent) : QObject(Parent) {}

bool TKeyDispatcher::IsTextInputControl(const QWidget* W) {
    if (!W) return false;
    // A closed combo box that takes no typing (the status line's information
    // list, where the focus rests after start-up) leaves the keys to the
    // shortcuts; an editable one is a text field.
    if (const auto* Combo = qobject_cast<const QComboBox*>(W))
        return Combo->isEditable() && !(Combo->view() && Combo->view()->isVisible());
    return qobject_cast<const QLineEdit*>(W) || qobject_cast<const QAbstractSpinBox*>(W) ||
           qobject_cast<const QTextEdit*>(W) || qobject_cast<const QPlainTextEdit*>(W) ||
           qobject_cast<const QAbstractItemView*>(W);
}

bool TKeyDispatcher::IsTextFieldBeingEdited(const QWidget* W) {
    if (!W) return false;
    if (const auto* Edit = qobject_cast<const QLineEdit*>(W)) return !Edit->isReadOnly();
    if (const auto* Spin = qobject_cast<const QAbstractSpinBox*>(W)) return !Spin->isReadOnly();
    if (const auto* Text = qobject_cast<const QTextEdit*>(W)) return !Text->isReadOnly();
    if (const auto* Plain = qobject_cast<const QPlainTextEdit*>(W)) return !Plain->isReadOnly();
    if (const auto* Combo = qobject_cast<const QComboBox*>(W)) return Combo->isEditable();
    return false;
}

bool TKeyDispatcher::KeyLeftToShortcuts(int Key, Qt::KeyboardModifiers Mods) {
    if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab) return true;
    if (Key >= Qt::Key_F4 && Key <= Qt::Key_F24) return true;
    const bool CtrlOrCtrlShift = Mods == Qt::ControlModifier || Mods == (Qt::ControlModifier | Qt::ShiftModifier);
    if (!CtrlOrCtrlShift) return false;
    // Shift turns the digits into their shifted signs on most layouts; the
    // key code of the event is what the layout gives.
    return Key == Qt::Key_Backslash || (Key >= Qt::Key_1 && Key <= Qt::Key_5) || Key == Qt::Key_Exclam ||
           Key == Qt::Key_At || Key == Qt::Key_QuoteDbl || Key == Qt::Key_NumberSign || Key == Qt::Key_Dollar ||
           Key == Qt::Key_Percent || Key == Qt::Key_Bar;
}

bool TKeyDispatcher::MediaKey(QKeyEvent* Event) {
    const TKeyDispatcherServices& S = KeyDispatcherServices();
    switch (Event->key()) {
        case Qt::Key_VolumeMute:
        case Qt::Key_VolumeDown:
        case Qt::Key_VolumeUp:
            // The desktop changes the volume; the display follows it.
            CallIfSet(MainWindowServices().AudioMixer_SystemControlChange);
            return true;
        case Qt::Key_MediaNext:
            CallIfSet(S.GotoNextControlCommand);
            return true;
        case Qt::Key_MediaPrevious:
            CallIfSet(S.GotoPrevControlCommand);
            return true;
        case Qt::Key_MediaStop:
            CallIfSet(S.StopPlaying);
            return true;
        case Qt::Key_MediaTogglePlayPause:
            if (Event->modifiers() & Qt::ControlModifier)
                CallIfSet(S.StartPlaying);
            else if (Event->modifiers() & Qt::ShiftModifier)
                CallIfSet(S.PausePlaying);
            else
                CallIfSet(S.StartPause);
            return true;
        case Qt::Key_MediaPlay:
            CallIfSet(S.StartPlaying);
            return true;
        case Qt::Key_MediaPause:
            CallIfSet(S.PausePlaying);
            return true;
        default:
            return false;
    }
}

bool TKeyDispatcher::EscapePressed() {
    const TKeyDispatcherServices& S = KeyDispatcherServices();
    QWidget* Active = QApplication::activeWindow();
    QWidget* Focus = Active ? Active->focusWidget() : QApplication::focusWidget();
    const bool ActiveIsOutput = Active && CallOr(S.IsOutputWindow, false, static_cast<const QWidget*>(Active));
    const bool ActiveIsMain = Active && CallOr(S.IsMainWindow, false, static_cast<const QWidget*>(Active));

    // A dialog closes at the first press, wherever its focus is.
    if (qobject_cast<QDialog*>(QApplication::activeModalWidget()) ||
        (Active && !ActiveIsOutput && !ActiveIsMain && qobject_cast<QDialog*>(Active)))
        return false;
    if (Focus && qobject_cast<QLineEdit*>(Focus)) {
        Focus->clearFocus();
    } else if (CallOr(ControlTrackServices().RemoteParameterPending, false)) {
        CallIfSet(ControlTrackServices().ClearRemoteParameter);
    } else if (ActiveIsOutput && VisualOutputInFullScreen()) {
        CallIfSet(S.LogLine, FullScreenEscapeLine);
        CallIfSet(VisualOutputServices().SetFullScreen, false);
    } else if (ActiveIsOutput && Active->isMaximized()) {
        CallIfSet(S.LogLine, BorderlessEscapeLine);
        Active->showNormal();
    } else if (Focus && !ActiveIsMain) {
        Focus->clearFocus();
    } else if (CallOr(MainWindowServices().ScreenOnlyActive, false)) {
        if (Focus) Focus->clearFocus();
        if (CallOr(MainWindowServices().WindowManagerState, 0) == 0)
            CallIfSet(MainWindowServices().SetWindowManagerState, 2);
    } else if (!Active || ActiveIsMain || (Active->windowFlags() & Qt::WindowStaysOnTopHint) || Active->isModal()) {
        // A track or button of the main window holding the focus does not
        // keep the timeline in its insert mode: one press leaves it.
        if (Focus) Focus->clearFocus();
        CallIfSet(S.TimelineEscape);
    } else {
        CallIfSet(S.ActivateMainWindow);
    }
    return true;
}

bool TKeyDispatcher::PresenterKey(int Key) {
    const TKeyDispatcherServices& S = KeyDispatcherServices();
    auto RunOr = [](const QString& Command, const std::function<void()>& Default) {
        if (!Command.isEmpty())
            CallIfSet(ControlTrackServices().ExecuteLocalRemoteCommand, Command);
        else
            CallIfSet(Default);
        return true;
    };
    switch (Key) {
        case Qt::Key_Period:
            return RunOr(FPresenterMode_ON_VK_DOT, VisualOutputServices().ToggleBlendOutScreen);
        case Qt::Key_Left:
            return RunOr(FPresenterMode_ON_VK_LEFT, S.GotoPrevControlCommand);
        case Qt::Key_PageUp:
            return RunOr(FPresenterMode_ON_VK_PGUP, S.GotoPrevControlCommand);
        case Qt::Key_Right:
            return RunOr(FPresenterMode_ON_VK_RIGHT, S.GotoNextControlCommand);
        case Qt::Key_PageDown:
            return RunOr(FPresenterMode_ON_VK_PGDN, S.GotoNextControlCommand);
        default:
            return false;
    }
}

bool TKeyDispatcher::PlaybackKey(QKeyEvent* Event) {
    if (FPlaybackActions.isEmpty() || IsTextFieldBeingEdited(QApplication::focusWidget())) return false;
    // A modal dialog or an open menu keeps its keys.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    const QKeySequence Pressed(QKeyCombination(Modifiers(Event), Qt::Key(Event->key())));
    for (const QPointer<QAction>& Action : FPlaybackActions) {
        if (!Action || !Action->isEnabled() || !Action->shortcuts().contains(Pressed)) continue;
        if (Event->isAutoRepeat() && !Action->autoRepeat()) return true;
        Action->trigger();
        return true;
    }
    return false;
}

bool TKeyDispatcher::DispatchedKey(QKeyEvent* Event) {
    if (FDispatchedActions.isEmpty()) return false;
    QKeySequence Pressed;
    if (Event->modifiers() & Qt::KeypadModifier)
        Pressed = QKeySequence(QKeyCombination(Modifiers(Event) | Qt::KeypadModifier, Qt::Key(Event->key())));
    // A "<" that needs Shift is the comma key of layouts that put "<" there
    // (the "<" key itself gives ">" with Shift): Shift+",", which the shortcut
    // map would find ambiguous with the "<" key. A ":" is Shift+"." on some
    // layouts and a key of its own on others; the map finds both of its
    // shortcuts at once and would take neither.
    else if (Event->key() == Qt::Key_Less && Modifiers(Event) == Qt::ShiftModifier)
        Pressed = QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_Comma));
    else if (Event->key() == Qt::Key_Colon && (Modifiers(Event) & ~Qt::ShiftModifier) == Qt::NoModifier)
        Pressed = QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_Period));
    else
        return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    // Like the shortcuts they stand in for, only in the main window.
    const TKeyDispatcherServices& S = KeyDispatcherServices();
    if (S.IsMainWindow && !S.IsMainWindow(QApplication::activeWindow())) return false;
    for (const QPointer<QAction>& Action : FDispatchedActions) {
        if (!Action || !Action->isEnabled() || !Action->shortcuts().contains(Pressed)) continue;
        if (!Event->isAutoRepeat() || Action->autoRepeat()) Action->trigger();
        return true;
    }
    return false;
}

bool TKeyDispatcher::KeyPressed(QKeyEvent* Event) {
    const TKeyDispatcherServices& S = KeyDispatcherServices();
    const int Key = Event->key();
    const Qt::KeyboardModifiers Mods = Modifiers(Event);
    FLastKeyCode = Key;

    if (CallOr(S.SplashShowing, false)) {
        CallIfSet(MainWindowServices().CloseSplash);
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape || Key == Qt::Key_Space) return true;
    }
    if (MediaKey(Event)) return true;
    if (Key == Qt::Key_Delete && CallOr(ControlTrackServices().RemoteParameterPending, false)) {
        CallIfSet(ControlTrackServices().ClearRemoteParameter);
        return true;
    }
    // An open menu keeps its keys: Escape closes it and the arrows move in
    // it (the dispatcher took Escape, and the menu stayed on the screen).
    if (QApplication::activePopupWidget()) return false;
    if (FPresenterMode && Mods == Qt::NoModifier && (Key == Qt::Key_Escape || Key == Qt::Key_F5)) {
        if (FPresenterModeAlwaysToggleESCF5)
            CallIfSet(S.StartPause);
        else if (Key == Qt::Key_Escape)
            CallIfSet(S.PausePlaying);
        else
            CallIfSet(S.StartPlaying);
        return true;
    }
    if (Key == Qt::Key_Escape) return EscapePressed();
    if (PlaybackKey(Event)) return true;
    // A text field takes the key; the shortcuts are kept from it.
    if (IsTextInputControl(QApplication::focusWidget())) return false;
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && Mods == Qt::AltModifier && S.ToggleFullscreen) {
        S.ToggleFullscreen();
        return true;
    }
    if (DispatchedKey(Event)) return true;
    if (FPresenterMode && Mods == Qt::NoModifier && PresenterKey(Key)) return true;
    return false;
}

bool TKeyDispatcher::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
        case QEvent::ShortcutOverride: {
            // Runs before the shortcuts: what the dispatcher handles here is
            // kept from them, and its key press is swallowed.
            auto* K = static_cast<QKeyEvent*>(Event);
            if (KeyPressed(K)) {
                FSwallowKey = K->key();
                K->accept();
                return true;
            }
            FSwallowKey = -1;
            // A text field keeps the keys that type and the playback keys; any
            // other key with Ctrl or Alt goes on to the shortcuts unless the
            // field itself claims it (its own shortcut override: copy, paste,
            // undo, word moves).
            const bool Chord = (Modifiers(K) & (Qt::ControlModifier | Qt::AltModifier)) && K->key() != Qt::Key_Space;
            if (IsTextInputControl(QApplication::focusWidget()) && !KeyLeftToShortcuts(K->key(), Modifiers(K)) &&
                !Chord)
                K->accept();
            return false;
        }
        case QEvent::KeyPress: {
            auto* K = static_cast<QKeyEvent*>(Event);
            if (FSwallowKey != -1) {
                const bool Same = FSwallowKey == K->key();
                FSwallowKey = -1;
                if (Same) return true;
            }
            if (Watched != QApplication::focusWidget() && QApplication::focusWidget()) return false;
            return KeyPressed(K);
        }
        case QEvent::MouseButtonPress: {
            QWidget* Focus = QApplication::focusWidget();
            auto* M = static_cast<QMouseEvent*>(Event);
            if (IsTextInputControl(Focus) &&
                !QRect(Focus->mapToGlobal(QPoint(0, 0)), Focus->size()).contains(M->globalPosition().toPoint()))
                FSetActiveControlToNil_InIdleAction = true;
            return false;
        }
        case QEvent::MouseMove:
            CallIfSet(KeyDispatcherServices().NeedsUpdateOverlays);
            return false;
        default:
            return false;
    }
}
