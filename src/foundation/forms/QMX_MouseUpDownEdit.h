#pragma once
// TMouseUpDownEdit, the program's one-line numeric text edit. Besides typing,
// the user changes the number by pressing the left mouse button in the edit
// and dragging up or down: every few pixels of vertical travel step the digit
// left of the caret by one, with carry and borrow into the digits to its
// left. The mouse wheel and the Up and Down keys step as well; a horizontal
// wheel moves the caret.
//
// The edit knows no value type, limit or unit: the owner formats its value
// into the text and parses the text back in its OnChange or OnExit handler.
//
// Main thread only.

#include <QCursor>
#include <QLineEdit>
#include <QString>

#include <functional>

class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

using TNotifyEvent = std::function<void(QObject* Sender)>;
// A step of the mouse, the wheel or an arrow key; replaces the default
// stepping (MouseUpDownEdit_MouseUpDown) when set.
using TMouseUpDownEvent = std::function<void(QObject* Sender, bool MovedUp)>;

// The plain edit that forms may refer to instead of the stepping edit.
class TMouseUpDownEdit_Base : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

class TMouseUpDownEdit : public TMouseUpDownEdit_Base {
    Q_OBJECT

public:
    explicit TMouseUpDownEdit(QWidget* AOwner = nullptr);

    // Pixels of vertical travel for each further step of a drag (1..100).
    int StepsPixel() const { return FStepsPixel; }
    void SetStepsPixel(int Value);
    // Pixels of vertical travel before the first step of a drag.
    int StepsPixelAuto() const { return FStepsPixel_Auto; }

    // With AutoSize the width follows the text (DoAutoSize); off by default.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) { FAutoSize = Value; }
    // Select the whole text when the focus arrives by keyboard; off by
    // default.
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool Value) { FAutoSelect = Value; }

    QString GetText() const { return text(); }
    // Ignored while focused when DontUpdateTextIfFocused is set, and when the
    // text equals the current one without regard to case. Otherwise the text
    // is set (OnChange fires) and, for a focused edit, the caret keeps its
    // distance from the end and the selection length is kept.
    void SetText(const QString& Value);

    // Width := the width that shows the whole text.
    void DoAutoSize();

    // The default stepping: steps the digit at the caret of Sender (an edit).
    void MouseUpDownEdit_MouseUpDown(QObject* Sender, bool MovedUp);
    // The default OnEnter: clears ContentsChanged.
    void MouseUpDownEdit_OnEnter(QObject* Sender);
    void MouseUpDownEdit_OnExit(QObject* Sender);

    // The current press of the left button (for tests and owners).
    bool IsMouseDown() const { return MausDown; }

    // Fires after a user change of the number and after every SetText that
    // changed the text. Steps between forms of zero ("0", "-0", "0.00") are
    // no change.
    TNotifyEvent OnChange;
    // The focus arrived; bound to MouseUpDownEdit_OnEnter until a form sets
    // its own.
    TNotifyEvent OnEnter;
    // The focus left; also fired by Enter and by the release of a drag that
    // stepped.
    TNotifyEvent OnExit;
    TMouseUpDownEvent OnMouseUpDown;

    // Set when a user action changed the number; cleared on focus entry.
    bool ContentsChanged = false;
    // Assignments to the text are ignored while the edit has the focus.
    bool DontUpdateTextIfFocused = false;

protected:
    bool event(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    // What the message handling decided for one message.
    enum class TMessageResult { Inherited, Handled, Propagate };

    TMessageResult HandleMessage(QEvent* Event);
    void PlaceCaretUnderMouse();
    TMessageResult WheelMessage(QWheelEvent* Event);
    TMessageResult KeyMessage(QKeyEvent* Event);
    TMessageResult CharMessage(QChar Char);
    bool OverwriteDigit(QChar Digit);
    TMessageResult MouseMessage(QMouseEvent* Event);
    void Step(bool MovedUp);
    void FireOnChange();

    int FStepsPixel = 2;
    int FStepsPixel_Auto = 2;
    bool FAutoSize = false;
    bool FAutoSelect = false;
    bool FFirstSetSelStartDone = false;
    bool MouseMovedUpDown = false;
    bool MouseMovedLeftRight = false;
    bool MausDown = false;
    int mMausX = 0;
    int mMausY = 0;
    QCursor mCursor;
    // While a user message is handled, text changes are collected and
    // reported once when it is done.
    bool FCollectingUserChange = false;
};

// Steps the digit left of the caret of Edit by one (up for Direction > 0),
// carrying into and borrowing from the digits to its left; the digit after a
// ":" runs 0..5. Stepping up makes a negative number smaller in magnitude,
// and stepping below zero flips the sign (0 down gives -0, -0 up gives 0).
// The edit's own change signals are held back for the whole operation;
// ChangeHandler, when given, is called once with the edit after the change.
// With ReleaseCapture an explicit mouse grab is released meanwhile. The
// caret stays at its place (shifted with the text). True when a digit was
// written.
bool IncrementDigitAtCaret(QLineEdit* Edit, int Direction, const TNotifyEvent& ChangeHandler = {},
                           bool ReleaseCapture = false);
