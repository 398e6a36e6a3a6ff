#include "foundation/forms/QMX_MouseUpDownEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

// Message handling of a stepping edit in progress, for the whole program: a
// message that arrives meanwhile (for any stepping edit) takes the plain way.
std::atomic<int> MouseUpDownEditMessageDepth{0};
// Calls of IncrementDigitAtCaret in progress.
int IncrementDigitDepth = 0;

bool IsDigit(QChar C) { return C >= u'0' && C <= u'9'; }

bool ContainsLetter(const QString& Text) {
    return std::any_of(Text.begin(), Text.end(), [](QChar C) { return C.isLetter(); });
}

// Texts that are only a form of zero ("0", "-0", "0.00", "0:00").
bool IsZeroForm(const QString& Text) {
    return std::all_of(Text.begin(), Text.end(),
                       [](QChar C) { return C == u'0' || C == u',' || C == u'-' || C == u'.' || C == u':'; });
}

// The start of the selection, or the caret when nothing is selected.
int SelStart(const QLineEdit* Edit) {
    return Edit->hasSelectedText() ? Edit->selectionStart() : Edit->cursorPosition();
}

// Selects Length characters from Start, or puts the caret at Start.
void SetSel(QLineEdit* Edit, int Start, int Length) {
    Start = std::clamp(Start, 0, int(Edit->text().size()));
    if (Length > 0)
        Edit->setSelection(Start, Length);
    else
        Edit->setCursorPosition(Start);
}

// One step of the digit left of the caret; calls itself for carries and
// borrows. On success CaretAfter is the caret of this call shifted with the
// text.
bool StepDigit(QLineEdit* Edit, int Direction, bool Outermost, int& CaretAfter) {
    QString text = Edit->text();
    int caret = SelStart(Edit);
    SetSel(Edit, caret, 0);
    if (text.isEmpty() || caret <= 0) return false;

    int step = Direction <= 0 ? -1 : 1;
    // Up makes a negative number smaller in magnitude.
    if (Outermost && text.startsWith(u'-')) step = -step;
    int savedCaret = caret;
    const qsizetype savedLength = text.size();

    while (caret > 1 && !IsDigit(text[caret - 1])) --caret;
    Edit->setCursorPosition(caret);
    int p = caret;  // the stepped digit, counted from 1
    if (!IsDigit(text[p - 1])) return false;

    // Tens of minutes and seconds run 0..5.
    const bool afterColon = p >= 2 && text[p - 2] == u':';
    const int highest = afterColon ? 5 : 9;
    const int value = text[p - 1].digitValue() + step;
    int digit = value;
    if (value < 0) {
        int ignored = 0;
        Edit->setCursorPosition(p - 1);
        if (StepDigit(Edit, -1, false, ignored)) {
            digit = highest;
            text = Edit->text();
        } else if (!Outermost) {
            return false;
        } else {
            // Nothing left to borrow from: through zero to the other sign.
            text = Edit->text();
            if (text.startsWith(u'-'))
                text.remove(0, 1);
            else
                text.prepend(u'-');
            for (QChar& c : text)
                if (IsDigit(c)) c = u'0';
            digit = 0;
        }
    } else if (value > highest) {
        const bool negative = text.startsWith(u'-');
        if (caret < 2 || (caret == 2 && negative)) {
            digit = 0;
            text.insert(negative ? 1 : 0, u'1');
        } else {
            int ignored = 0;
            Edit->setCursorPosition(p - 1);
            digit = StepDigit(Edit, +1, false, ignored) ? 0 : highest;
            text = Edit->text();
        }
    }

    // A sign or a leading "1" added or removed shifts the digit.
    const int shift = int(text.size() - savedLength);
    p += shift;
    savedCaret += shift;
    if (p >= 1 && p <= text.size() && text[p - 1] == u'.') {
        ++p;
        ++savedCaret;
    }
    if (p < 1 || p > text.size()) return false;
    text[p - 1] = QChar(u'0' + digit);
    Edit->setText(text);
    CaretAfter = savedCaret;
    return true;
}

// The character a key press types, as the edit control of the design saw
// it: Ctrl+letter gives the control characters 1..26. Empty for keys that
// type nothing (arrows, Delete, Tab, short cuts with Ctrl).
std::optional<QChar> TypedCharacter(const QKeyEvent* Event) {
    switch (Event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return std::nullopt;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QChar(13);
        case Qt::Key_Escape:
            return QChar(27);
        case Qt::Key_Backspace:
            return QChar(8);
        default:
            break;
    }
    const Qt::KeyboardModifiers modifiers = Event->modifiers();
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)) {
        if (Event->key() >= Qt::Key_A && Event->key() <= Qt::Key_Z) return QChar(Event->key() - Qt::Key_A + 1);
        return std::nullopt;
    }
    const QString text = Event->text();
    if (text.isEmpty() || text == QStringLiteral("\x7f")) return std::nullopt;
    // Several characters at once are nothing the edit takes.
    return text.size() == 1 ? text[0] : QChar(QChar::ReplacementCharacter);
}

bool IsHexLetter(QChar C) { return (C >= u'A' && C <= u'F') || (C >= u'a' && C <= u'f'); }

// Ctrl+A, Ctrl+C, Backspace, Ctrl+V, Ctrl+X, signs, digits, separators and
// hexadecimal letters.
bool IsAcceptedCharacter(QChar C) {
    switch (C.unicode()) {
        case 1:
        case 3:
        case 8:
        case 22:
        case 24:
        case u'$':
        case u'+':
        case u'-':
        case u'.':
        case u':':
            return true;
        default:
            return IsDigit(C) || IsHexLetter(C);
    }
}

bool IsUserInput(QEvent::Type Type) {
    switch (Type) {
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

// Focus that moves between controls, not the activation of the window or a
// popup opening over it.
bool IsFocusMove(Qt::FocusReason Reason) {
    return Reason != Qt::ActiveWindowFocusReason && Reason != Qt::PopupFocusReason;
}

}  // namespace

bool IncrementDigitAtCaret(QLineEdit* Edit, int Direction, const TNotifyEvent& ChangeHandler, bool ReleaseCapture) {
    if (!Edit) return false;
    const bool outermost = IncrementDigitDepth == 0;
    ++IncrementDigitDepth;
    const auto depth = qScopeGuard([] { --IncrementDigitDepth; });
    std::optional<QSignalBlocker> holdChanges;
    QPointer<QWidget> grabber;
    if (outermost) {
        holdChanges.emplace(Edit);
        if (Edit->isVisible() && !Edit->isActiveWindow()) Edit->activateWindow();
        if (ReleaseCapture && (grabber = QWidget::mouseGrabber())) grabber->releaseMouse();
    }
    if (auto* own = qobject_cast<TMouseUpDownEdit*>(Edit)) own->SetAutoSelect(false);

    const int originalCaret = SelStart(Edit);
    int caretAfter = originalCaret;
    const bool written = StepDigit(Edit, Direction, outermost, caretAfter);
    if (outermost) {
        if (written && ChangeHandler) ChangeHandler(Edit);
        SetSel(Edit, written ? caretAfter : originalCaret, 0);
        if (grabber) grabber->grabMouse();
    }
    return written;
}

// ---------------------------------------------------------------------------
// TMouseUpDownEdit
// ---------------------------------------------------------------------------

TMouseUpDownEdit::TMouseUpDownEdit(QWidget* AOwner) : TMouseUpDownEdit_Base(AOwner) {
    const QFont f = font();
    const double points = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 72.0 / std::max(1, logicalDpiY());
    FStepsPixel = std::max(2, qRound(points) - 1);
    FStepsPixel_Auto = FStepsPixel;
    OnEnter = [this](QObject* Sender) { MouseUpDownEdit_OnEnter(Sender); };
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!FCollectingUserChange) FireOnChange();
    });
}

void TMouseUpDownEdit::SetStepsPixel(int Value) { FStepsPixel = std::clamp(Value, 1, 100); }

void TMouseUpDownEdit::SetText(const QString& Value) {
    const bool focused = hasFocus();
    if (focused && DontUpdateTextIfFocused) return;
    if (text().compare(Value, Qt::CaseInsensitive) == 0) return;
    const int selStart = SelStart(this);
    const int selLength = selectionLength();
    const int oldLength = int(text().size());
    setText(Value);
    const int grown = int(text().size()) - oldLength;
    if (FAutoSize && (grown != 0 || SelStart(this) != selStart)) DoAutoSize();
    if (focused) {
        if (QApplication::activeWindow()) setFocus();
        SetSel(this, selStart + grown, selLength);
    }
}

void TMouseUpDownEdit::DoAutoSize() {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QMargins contents = contentsMargins();
    const QMargins textSpace = textMargins();
    // The line edit keeps 2 pixels on each side of its text, and the caret
    // needs its own width after the last character.
    const int inner = QFontMetrics(font()).horizontalAdvance(text()) + 2 * 2 +
                      style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this) + contents.left() +
                      contents.right() + textSpace.left() + textSpace.right();
    const int w = style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, height()), this).width();
    if (w >= 1 && w != width()) {
        resize(w, height());
        repaint();
    }
}

void TMouseUpDownEdit::MouseUpDownEdit_MouseUpDown(QObject* Sender, bool MovedUp) {
    if (auto* edit = qobject_cast<QLineEdit*>(Sender)) IncrementDigitAtCaret(edit, MovedUp ? 1 : -1, {}, true);
    if (FAutoSize) DoAutoSize();
}

void TMouseUpDownEdit::MouseUpDownEdit_OnEnter(QObject*) { ContentsChanged = false; }

void TMouseUpDownEdit::MouseUpDownEdit_OnExit(QObject*) {}

void TMouseUpDownEdit::FireOnChange() {
    if (OnChange) OnChange(this);
}

void TMouseUpDownEdit::Step(bool MovedUp) {
    if (OnMouseUpDown)
        OnMouseUpDown(this, MovedUp);
    else
        MouseUpDownEdit_MouseUpDown(this, MovedUp);
}

bool TMouseUpDownEdit::event(QEvent* Event) {
    if (isReadOnly() || MouseUpDownEditMessageDepth.load() > 0) return TMouseUpDownEdit_Base::event(Event);
    ++MouseUpDownEditMessageDepth;
    const auto release = qScopeGuard([] { --MouseUpDownEditMessageDepth; });

    QPointer<TMouseUpDownEdit> self(this);
    const bool userInput = IsUserInput(Event->type());
    const QString before = text();
    FCollectingUserChange = userInput;
    bool result = true;
    switch (HandleMessage(Event)) {
        case TMessageResult::Inherited:
            result = TMouseUpDownEdit_Base::event(Event);
            break;
        case TMessageResult::Handled:
            Event->accept();
            break;
        case TMessageResult::Propagate:
            Event->ignore();
            break;
    }
    if (!self) return true;
    FCollectingUserChange = false;

    const bool escape = Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape;
    const QString after = text();
    if (userInput && !escape && after != before && !(!after.isEmpty() && IsZeroForm(after) && IsZeroForm(before))) {
        ContentsChanged = true;
        setModified(true);
        FireOnChange();
        if (self) repaint();
    }
    return result;
}

TMouseUpDownEdit::TMessageResult TMouseUpDownEdit::HandleMessage(QEvent* Event) {
    switch (Event->type()) {
        case QEvent::Resize:
            if (!FFirstSetSelStartDone && !text().isEmpty()) {
                FFirstSetSelStartDone = true;
                PlaceCaretUnderMouse();
            }
            return TMessageResult::Inherited;
        case QEvent::Wheel:
            return WheelMessage(static_cast<QWheelEvent*>(Event));
        case QEvent::KeyPress:
            return KeyMessage(static_cast<QKeyEvent*>(Event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return MouseMessage(static_cast<QMouseEvent*>(Event));
        // No context menu during a drag.
        case QEvent::ContextMenu:
            return MausDown ? TMessageResult::Handled : TMessageResult::Inherited;
        default:
            return TMessageResult::Inherited;
    }
}

// An in-place editor that opens under the mouse starts with the caret at the
// clicked character.
void TMouseUpDownEdit::PlaceCaretUnderMouse() {
    const QPoint pointer = QCursor::pos();
    const QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
    if (!screenRect.contains(pointer)) return;
    const int averageWidth = QFontMetrics(font()).horizontalAdvance(text()) / int(text().size());
    // A font too small to measure gives no place.
    if (averageWidth <= 0) return;
    SetSel(this, (pointer.x() - screenRect.left()) / averageWidth, 0);
}

TMouseUpDownEdit::TMessageResult TMouseUpDownEdit::WheelMessage(QWheelEvent* Event) {
    if (!hasFocus()) return TMessageResult::Inherited;
    const QPoint delta = Event->angleDelta();
    if (delta.x() != 0 && delta.y() == 0) {
        // A horizontal wheel moves the caret; a tilt to the right comes with
        // a negative delta.
        const Qt::Key key = delta.x() < 0 ? Qt::Key_Right : Qt::Key_Left;
        QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        return TMessageResult::Handled;
    }
    if (delta.y() == 0) return TMessageResult::Inherited;
    if (hasSelectedText()) SetSel(this, selectionStart() + 1, 0);
    Step(delta.y() > 0);
    return TMessageResult::Handled;
}

TMouseUpDownEdit::TMessageResult TMouseUpDownEdit::KeyMessage(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down) {
        Step(Event->key() == Qt::Key_Up);
        return TMessageResult::Handled;
    }
    const std::optional<QChar> typed = TypedCharacter(Event);
    return typed ? CharMessage(*typed) : TMessageResult::Inherited;
}

TMouseUpDownEdit::TMessageResult TMouseUpDownEdit::CharMessage(QChar Char) {
    const QString current = text();
    if (Char.unicode() == 13) {
        if (!OnExit) return TMessageResult::Propagate;
        OnExit(this);
        return TMessageResult::Handled;
    }
    // Escape goes on to the window (a dialog's cancel), like Enter without
    // OnExit; any other character outside the set is dropped.
    if (!IsAcceptedCharacter(Char)) return Char.unicode() == 27 ? TMessageResult::Propagate : TMessageResult::Handled;

    switch (Char.unicode()) {
        case 1:
            selectAll();
            return TMessageResult::Handled;
        case 3:
            copy();
            return TMessageResult::Handled;
        case 22:
            paste();
            return TMessageResult::Handled;
        case 24:
            cut();
            return TMessageResult::Handled;
        case u'+':
            if (current.startsWith(u'-')) {
                const int caret = SelStart(this);
                setText(current.mid(1));
                SetSel(this, caret - 1, 0);
            }
            return TMessageResult::Handled;
        case u'-':
            if (!current.isEmpty() && !current.startsWith(u'-')) {
                const int caret = SelStart(this);
                setText(u'-' + current);
                SetSel(this, caret + 1, 0);
            }
            return TMessageResult::Handled;
        default:
            break;
    }
    // Hexadecimal letters only where the text already is hexadecimal.
    if (IsHexLetter(Char)) return ContainsLetter(current) ? TMessageResult::Inherited : TMessageResult::Handled;
    if (IsDigit(Char) && OverwriteDigit(Char)) return TMessageResult::Handled;
    return TMessageResult::Inherited;
}

// A digit typed inside a number replaces the digit left of the caret (or the
// one selected character), so the number keeps its layout.
bool TMouseUpDownEdit::OverwriteDigit(QChar Digit) {
    QString current = text();
    const int selLength = selectionLength();
    const int caret = SelStart(this);
    if (current.isEmpty() || ContainsLetter(current) || selLength > 1 || caret < 1 || caret >= current.size())
        return false;
    int p = selLength == 1 ? caret + 1 : caret;  // counted from 1
    while (p > 1 && !IsDigit(current[p - 1])) --p;
    // Only non-digits to the left (a sign): typed normally.
    if (!IsDigit(current[p - 1])) return false;
    current[p - 1] = Digit;
    setText(current);
    SetSel(this, caret, selLength);
    return true;
}

TMouseUpDownEdit::TMessageResult TMouseUpDownEdit::MouseMessage(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    switch (Event->type()) {
        case QEvent::MouseButtonPress:
            if (Event->button() == Qt::LeftButton) {
                MausDown = true;
                mMausX = pos.x();
                mMausY = pos.y();
                mCursor = cursor();
                setCursor(Qt::BlankCursor);
                deselect();
                MouseMovedUpDown = false;
                MouseMovedLeftRight = false;
                return TMessageResult::Inherited;
            }
            return Event->button() == Qt::RightButton && MausDown ? TMessageResult::Handled : TMessageResult::Inherited;

        case QEvent::MouseButtonRelease:
            if (Event->button() == Qt::LeftButton) {
                if (MausDown) setCursor(mCursor);
                MausDown = false;
                if (OnExit && MouseMovedUpDown) OnExit(this);
                MouseMovedUpDown = false;
                MouseMovedLeftRight = false;
                return TMessageResult::Inherited;
            }
            return Event->button() == Qt::RightButton && MausDown ? TMessageResult::Handled : TMessageResult::Inherited;

        case QEvent::MouseMove: {
            if (!MausDown) return TMessageResult::Inherited;
            // A press that selected text steps no more.
            if (!MouseMovedUpDown && hasSelectedText()) MouseMovedLeftRight = true;
            if (MouseMovedLeftRight) return TMessageResult::Inherited;
            const int travel = pos.y() - mMausY;
            const int threshold = MouseMovedUpDown ? FStepsPixel : FStepsPixel_Auto;
            if (travel < -threshold || travel > threshold) {
                Step(travel < 0);
                // Back to the middle of the edit, so the drag never runs out of
                // screen; the travel stays measured from the press.
                QCursor::setPos(mapToGlobal(QPoint(mMausX, height() / 2)));
                MouseMovedUpDown = true;
                // The edit's own mouse selection stays out of a stepping drag:
                // it would move the caret away from the stepped digit.
                return TMessageResult::Handled;
            }
            if (MouseMovedUpDown) return TMessageResult::Handled;
            mMausX = pos.x();
            return TMessageResult::Inherited;
        }
        default:
            return TMessageResult::Inherited;
    }
}

void TMouseUpDownEdit::focusInEvent(QFocusEvent* Event) {
    const Qt::FocusReason reason = Event->reason();
    const bool selectsAll =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    if (selectsAll && !FAutoSelect) {
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        TMouseUpDownEdit_Base::focusInEvent(&plain);
    } else {
        TMouseUpDownEdit_Base::focusInEvent(Event);
    }
    if (IsFocusMove(reason) && OnEnter) OnEnter(this);
}

void TMouseUpDownEdit::focusOutEvent(QFocusEvent* Event) {
    TMouseUpDownEdit_Base::focusOutEvent(Event);
    if (IsFocusMove(Event->reason()) && OnExit) OnExit(this);
}

#include "moc_QMX_MouseUpDownEdit.cpp"
