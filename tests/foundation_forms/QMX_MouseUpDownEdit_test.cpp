#include "foundation/forms/QMX_MouseUpDownEdit.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

void SetCaret(QLineEdit& Edit, int Start, int Length = 0) {
    if (Length > 0)
        Edit.setSelection(Start, Length);
    else
        Edit.setCursorPosition(Start);
}

int SelStart(const QLineEdit& Edit) { return Edit.hasSelectedText() ? Edit.selectionStart() : Edit.cursorPosition(); }

// Sends a key press the way the keyboard delivers it; answers whether the
// edit kept it (an ignored press goes on to the window).
bool Key(QWidget& Target, int KeyCode, const QString& Text = {}, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, KeyCode, Modifiers, Text);
    QApplication::sendEvent(&Target, &press);
    QKeyEvent release(QEvent::KeyRelease, KeyCode, Modifiers, Text);
    QApplication::sendEvent(&Target, &release);
    return press.isAccepted();
}

bool Type(QWidget& Target, QChar Char) {
    const QString text(Char);
    int code = Char.toUpper().unicode();
    if (Char == u'+') code = Qt::Key_Plus;
    if (Char == u'-') code = Qt::Key_Minus;
    return Key(Target, code, text);
}

void EditMouse(QWidget& Target, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    QMouseEvent event(Type, QPointF(Pos), QPointF(Target.mapToGlobal(Pos)), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(&Target, &event);
}

void Wheel(QWidget& Target, QPoint AngleDelta) {
    const QPointF pos(5, 5);
    QWheelEvent event(pos, QPointF(Target.mapToGlobal(pos.toPoint())), QPoint(), AngleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Target, &event);
}

// A shown, focused edit with counters for its events.
struct MouseUpDownEditTest : ::testing::Test {
    TMouseUpDownEdit Edit;
    int Changes = 0;
    int Exits = 0;

    MouseUpDownEditTest() {
        // The pointer away from the edit: its first size would place the
        // caret under it.
        QCursor::setPos(0, 0);
        Edit.setGeometry(200, 200, 120, 24);
        Edit.OnChange = [this](QObject*) { ++Changes; };
        Edit.show();
        Edit.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Edit));
        Edit.setFocus();
    }

    void Start(const QString& Text, int Caret, int Length = 0) {
        Edit.SetText(Text);
        SetCaret(Edit, Caret, Length);
        Changes = 0;
        Edit.ContentsChanged = false;
    }

    int Middle() const { return Edit.height() / 2; }
};

// ---------------------------------------------------------------------------
// Digit stepping
// ---------------------------------------------------------------------------

struct StepCase {
    const char* Text;
    int Caret;
    int Direction;
    const char* Expected;
    int ExpectedCaret;
};

TEST(IncrementDigitAtCaret, StepsWithCarryBorrowAndSign) {
    const StepCase cases[] = {
        {"10", 2, -1, "09", 2},                               // the number of digits never shrinks
        {"99", 2, +1, "100", 3},                              // carry into a new leading digit
        {"9", 1, +1, "10", 2},      {"-9", 2, -1, "-10", 3},  // down makes a negative number larger
        {"0:59", 4, +1, "1:00", 4},                           // seconds and tens of seconds carry at 60
        {"1:00", 4, -1, "0:59", 4}, {"0:50", 3, -1, "0:40", 3},
        {"1.9", 3, +1, "2.0", 3},  // carry across the decimal point
        {"-1", 2, +1, "-0", 2},    // up through zero: -1, -0, 0, 1
        {"-0", 2, +1, "0", 1},      {"0", 1, +1, "1", 1},
        {"0", 1, -1, "-0", 2},                                  // down through zero: 0, -0, -1
        {"-0", 2, -1, "-1", 2},     {"0.5", 1, -1, "-0.0", 2},  // the sign flips with all digits zeroed
        {"12:", 3, +1, "13:", 3},                               // the caret skips non-digits to its left
        {"5", 0, +1, "5", 0},                                   // nothing left of the caret
        {"ab", 2, +1, "ab", 2},                                 // no digit at all
        {"", 0, +1, "", 0},
    };
    for (const StepCase& c : cases) {
        QLineEdit edit(QString::fromLatin1(c.Text));
        SetCaret(edit, c.Caret);
        QSignalSpy textChanges(&edit, &QLineEdit::textChanged);
        int handlerCalls = 0;
        const bool written = IncrementDigitAtCaret(&edit, c.Direction, [&](QObject* Sender) {
            EXPECT_EQ(Sender, &edit);
            ++handlerCalls;
        });
        const bool changes = QString::fromLatin1(c.Text) != QString::fromLatin1(c.Expected);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.Expected)) << c.Text << " " << c.Direction;
        EXPECT_EQ(edit.cursorPosition(), c.ExpectedCaret) << c.Text << " " << c.Direction;
        EXPECT_FALSE(edit.hasSelectedText()) << c.Text;
        EXPECT_EQ(written, changes) << c.Text;
        EXPECT_EQ(handlerCalls, changes ? 1 : 0) << c.Text;
        EXPECT_EQ(textChanges.count(), 0) << "the edit's own change signal is held back: " << c.Text;
    }
}

TEST(IncrementDigitAtCaret, SteppingClearsASelectionAndStepsFromItsStart) {
    QLineEdit edit(QStringLiteral("123"));
    edit.setSelection(2, 1);  // the "3"
    EXPECT_TRUE(IncrementDigitAtCaret(&edit, +1));
    EXPECT_EQ(edit.text(), QStringLiteral("133"));
    EXPECT_FALSE(edit.hasSelectedText());
    EXPECT_EQ(edit.cursorPosition(), 2);
}

// ---------------------------------------------------------------------------
// The edit
// ---------------------------------------------------------------------------

TEST(MouseUpDownEdit, StepsPixelFollowsTheFontAndIsLimited) {
    const QFont applicationFont = QApplication::font();
    QFont eightPoints = applicationFont;
    eightPoints.setPointSize(8);
    QApplication::setFont(eightPoints);
    TMouseUpDownEdit edit;
    QApplication::setFont(applicationFont);
    EXPECT_EQ(edit.StepsPixel(), 7);
    EXPECT_EQ(edit.StepsPixelAuto(), 7);

    const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {100, 100}, {500, 100}};
    for (const auto& [given, stored] : cases) {
        edit.SetStepsPixel(given);
        EXPECT_EQ(edit.StepsPixel(), stored) << given;
    }
    EXPECT_FALSE(edit.AutoSize());
    EXPECT_FALSE(edit.AutoSelect());
}

TEST_F(MouseUpDownEditTest, DragUpAndDownStepsTheDigitLeftOfTheCaret) {
    Edit.SetStepsPixel(3);
    Start(QStringLiteral("50"), 2);
    Exits = 0;
    Edit.OnExit = [this](QObject*) { ++Exits; };
    const int firstThreshold = Edit.StepsPixelAuto();
    const QCursor before = Edit.cursor();
    const QPoint press(100, Middle());  // right of the text: caret at the end

    EditMouse(Edit, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Edit.cursorPosition(), 2);
    EXPECT_EQ(Edit.cursor().shape(), Qt::BlankCursor);

    // Travel up to the threshold does nothing.
    EditMouse(Edit, QEvent::MouseMove, press - QPoint(0, firstThreshold), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Edit.text(), QStringLiteral("50"));

    // Beyond it: one step up, and the pointer goes back to the middle.
    QCursor::setPos(0, 0);
    EditMouse(Edit, QEvent::MouseMove, press - QPoint(0, firstThreshold + 1), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Edit.text(), QStringLiteral("51"));
    EXPECT_EQ(QCursor::pos(), Edit.mapToGlobal(QPoint(press.x(), Edit.height() / 2)));
    EXPECT_EQ(Changes, 1);
    EXPECT_TRUE(Edit.ContentsChanged);
    EXPECT_TRUE(Edit.isModified());

    // Further steps need StepsPixel of travel from the press.
    EditMouse(Edit, QEvent::MouseMove, press - QPoint(0, 3), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Edit.text(), QStringLiteral("51"));
    // Sideways now neither selects nor moves the caret.
    EditMouse(Edit, QEvent::MouseMove, QPoint(2, press.y() + 1), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(Edit.hasSelectedText());
    EXPECT_EQ(Edit.cursorPosition(), 2);
    EditMouse(Edit, QEvent::MouseMove, press + QPoint(0, 4), Qt::NoButton, Qt::LeftButton);
    EditMouse(Edit, QEvent::MouseMove, press + QPoint(0, 4), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Edit.text(), QStringLiteral("49"));
    EXPECT_EQ(Changes, 3);
    EXPECT_EQ(Edit.cursorPosition(), 2) << "the caret stays on the stepped digit";

    // No context menu during the drag.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, press, Edit.mapToGlobal(press));
    QApplication::sendEvent(&Edit, &menu);
    EXPECT_TRUE(menu.isAccepted());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    EditMouse(Edit, QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Exits, 1) << "the release of a drag that stepped";
    EXPECT_EQ(Edit.cursor().shape(), before.shape());
    EXPECT_FALSE(Edit.IsMouseDown());

    // A press without travel is no step and no exit.
    EditMouse(Edit, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    EditMouse(Edit, QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Exits, 1);
}

TEST_F(MouseUpDownEditTest, ASidewaysDragThatSelectsStopsSteppingUntilRelease) {
    Start(QStringLiteral("12345"), 2);
    const int afterSecond = Edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    EditMouse(Edit, QEvent::MouseButtonPress, QPoint(afterSecond, Middle()), Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(Edit.cursorPosition(), 2);
    EditMouse(Edit, QEvent::MouseMove, QPoint(110, Middle()), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(Edit.selectionStart(), 2);
    EditMouse(Edit, QEvent::MouseMove, QPoint(110, Middle() - 20), Qt::NoButton, Qt::LeftButton);
    EditMouse(Edit, QEvent::MouseMove, QPoint(110, Middle() - 20), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Edit.text(), QStringLiteral("12345"));
    EditMouse(Edit, QEvent::MouseButtonRelease, QPoint(110, Middle()), Qt::LeftButton, Qt::NoButton);

    // The next press steps again.
    EditMouse(Edit, QEvent::MouseButtonPress, QPoint(110, Middle()), Qt::LeftButton, Qt::LeftButton);
    EditMouse(Edit, QEvent::MouseMove, QPoint(110, Middle() - 20), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Edit.text(), QStringLiteral("12346"));
    EditMouse(Edit, QEvent::MouseButtonRelease, QPoint(110, Middle()), Qt::LeftButton, Qt::NoButton);
}

TEST_F(MouseUpDownEditTest, WheelAndArrowKeysStep) {
    // The wheel steps from one right of a selection's start.
    Start(QStringLiteral("123"), 0, 2);
    Wheel(Edit, QPoint(0, 120));
    EXPECT_EQ(Edit.text(), QStringLiteral("223"));
    EXPECT_EQ(Edit.cursorPosition(), 1);
    Wheel(Edit, QPoint(0, -120));
    EXPECT_EQ(Edit.text(), QStringLiteral("123"));

    EXPECT_TRUE(Key(Edit, Qt::Key_Up));
    EXPECT_EQ(Edit.text(), QStringLiteral("223"));
    EXPECT_TRUE(Key(Edit, Qt::Key_Down));
    EXPECT_TRUE(Key(Edit, Qt::Key_Down));
    EXPECT_EQ(Edit.text(), QStringLiteral("023"));
    EXPECT_EQ(Changes, 5);

    // A horizontal wheel moves the caret (tilt right: negative delta).
    SetCaret(Edit, 1);
    Wheel(Edit, QPoint(-120, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(Edit.cursorPosition(), 2);
    Wheel(Edit, QPoint(120, 0));
    Wheel(Edit, QPoint(120, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(Edit.cursorPosition(), 0);
    EXPECT_EQ(Edit.text(), QStringLiteral("023"));

    // Without the focus the wheel belongs to the window below.
    Edit.clearFocus();
    SetCaret(Edit, 3);
    Wheel(Edit, QPoint(0, 120));
    EXPECT_EQ(Edit.text(), QStringLiteral("023"));
}

TEST_F(MouseUpDownEditTest, OwnStepHandlerReplacesTheDefault) {
    Start(QStringLiteral("5"), 1);
    std::vector<bool> steps;
    Edit.OnMouseUpDown = [&](QObject* Sender, bool MovedUp) {
        steps.push_back(MovedUp);
        // An owner with a limit of 6.
        IncrementDigitAtCaret(qobject_cast<QLineEdit*>(Sender), MovedUp ? 1 : -1);
        if (Edit.text().toInt() > 6) Edit.SetText(QStringLiteral("6"));
    };
    Key(Edit, Qt::Key_Up);
    Key(Edit, Qt::Key_Up);
    Key(Edit, Qt::Key_Down);
    EXPECT_EQ(steps, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(Edit.text(), QStringLiteral("5"));
    EXPECT_EQ(Changes, 2) << "the limited step changed nothing";
}

struct TypeCase {
    const char* Text;
    int SelStart;
    int SelLength;
    QChar Typed;
    const char* Expected;
    int ExpectedStart;
    int ExpectedLength;
};

TEST_F(MouseUpDownEditTest, TypedCharacters) {
    const TypeCase cases[] = {
        {"123", 1, 0, u'7', "723", 1, 0},    // a digit overwrites the digit left of the caret
        {"123", 1, 1, u'7', "173", 1, 1},    // or the one selected digit, which stays selected
        {"1:23", 2, 0, u'4', "4:23", 2, 0},  // the written digit is found left of separators
        {"123", 3, 0, u'4', "1234", 4, 0},   // at the end: inserted
        {"123", 0, 0, u'4', "4123", 1, 0},   // before the first character: inserted
        {"123", 0, 3, u'4', "4", 1, 0},      // a longer selection is replaced
        {"-5", 1, 0, u'7', "-75", 2, 0},     // only a sign to the left: inserted
        {"-5", 2, 0, u'+', "5", 1, 0},
        {"5", 1, 0, u'+', "5", 1, 0},
        {"5", 1, 0, u'-', "-5", 2, 0},
        {"-5", 2, 0, u'-', "-5", 2, 0},
        {"", 0, 0, u'-', "", 0, 0},
        {"12", 2, 0, u'x', "12", 2, 0},  // outside the accepted set
        {"12", 2, 0, u' ', "12", 2, 0},
        {"12", 2, 0, u'A', "12", 2, 0},  // hexadecimal letters only in hexadecimal texts
        {"A1", 2, 0, u'f', "A1f", 3, 0},
        {"1", 1, 0, u'.', "1.", 2, 0},
        {"1", 1, 0, u':', "1:", 2, 0},
        {"1", 1, 0, u'$', "1$", 2, 0},
    };
    for (const TypeCase& c : cases) {
        Start(QString::fromLatin1(c.Text), c.SelStart, c.SelLength);
        Type(Edit, c.Typed);
        EXPECT_EQ(Edit.text(), QString::fromLatin1(c.Expected)) << c.Text << " + " << QString(c.Typed).toStdString();
        EXPECT_EQ(SelStart(Edit), c.ExpectedStart) << c.Text << " + " << QString(c.Typed).toStdString();
        EXPECT_EQ(Edit.selectionLength(), c.ExpectedLength) << c.Text << " + " << QString(c.Typed).toStdString();
        const bool changed = QString::fromLatin1(c.Text) != QString::fromLatin1(c.Expected);
        EXPECT_EQ(Changes, changed ? 1 : 0) << c.Text << " + " << QString(c.Typed).toStdString();
        EXPECT_EQ(Edit.ContentsChanged, changed) << c.Text;
    }
}

TEST_F(MouseUpDownEditTest, ControlKeysEnterAndEscape) {
    Start(QStringLiteral("42"), 1);
    EXPECT_TRUE(Key(Edit, Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier));
    EXPECT_EQ(Edit.selectedText(), QStringLiteral("42"));
    EXPECT_TRUE(Key(Edit, Qt::Key_Z, QStringLiteral("\x1a"), Qt::ControlModifier));
    EXPECT_EQ(Edit.text(), QStringLiteral("42"));
    SetCaret(Edit, 2);
    EXPECT_TRUE(Key(Edit, Qt::Key_Backspace, QStringLiteral("\b")));
    EXPECT_EQ(Edit.text(), QStringLiteral("4"));
    EXPECT_EQ(Changes, 1);

    // Without OnExit Enter and Escape go on to the window (default and
    // cancel buttons), changing nothing.
    EXPECT_FALSE(Key(Edit, Qt::Key_Return, QStringLiteral("\r")));
    EXPECT_FALSE(Key(Edit, Qt::Key_Escape, QStringLiteral("\x1b")));
    EXPECT_EQ(Edit.text(), QStringLiteral("4"));

    // With OnExit Enter confirms; an owner reformatting there counts as a
    // change.
    Edit.OnExit = [this](QObject*) {
        ++Exits;
        Edit.SetText(QStringLiteral("4.00"));
    };
    EXPECT_TRUE(Key(Edit, Qt::Key_Return, QStringLiteral("\r")));
    EXPECT_EQ(Exits, 1);
    EXPECT_EQ(Edit.text(), QStringLiteral("4.00"));
    EXPECT_EQ(Changes, 2);
}

TEST_F(MouseUpDownEditTest, ChangesBetweenFormsOfZeroFireNoChange) {
    Start(QStringLiteral("0"), 1);
    Key(Edit, Qt::Key_Down);
    EXPECT_EQ(Edit.text(), QStringLiteral("-0"));
    Key(Edit, Qt::Key_Up);
    EXPECT_EQ(Edit.text(), QStringLiteral("0"));
    Type(Edit, u'-');
    EXPECT_EQ(Edit.text(), QStringLiteral("-0"));
    EXPECT_EQ(Changes, 0);
    EXPECT_FALSE(Edit.ContentsChanged);

    Key(Edit, Qt::Key_Down);
    EXPECT_EQ(Edit.text(), QStringLiteral("-1"));
    EXPECT_EQ(Changes, 1);
    EXPECT_TRUE(Edit.ContentsChanged);

    // Focus entry clears ContentsChanged.
    Edit.clearFocus();
    Edit.setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(Edit.ContentsChanged);
    EXPECT_FALSE(Edit.hasSelectedText()) << "no auto-select";
}

TEST_F(MouseUpDownEditTest, SetText) {
    Start(QStringLiteral("ab"), 0);
    Edit.SetText(QStringLiteral("AB"));
    EXPECT_EQ(Edit.text(), QStringLiteral("ab")) << "same text without regard to case";
    EXPECT_EQ(Changes, 0);

    // A focused edit keeps the caret's distance from the end and the
    // selection length.
    Start(QStringLiteral("1:00"), 2, 1);
    Edit.SetText(QStringLiteral("10:00"));
    EXPECT_EQ(Edit.text(), QStringLiteral("10:00"));
    EXPECT_EQ(Edit.selectionStart(), 3);
    EXPECT_EQ(Edit.selectionLength(), 1);
    EXPECT_EQ(Changes, 1) << "the program's own change fires OnChange";
    EXPECT_FALSE(Edit.ContentsChanged) << "but is no user change";

    Edit.DontUpdateTextIfFocused = true;
    Edit.SetText(QStringLiteral("7"));
    EXPECT_EQ(Edit.text(), QStringLiteral("10:00"));
    Edit.clearFocus();
    Edit.SetText(QStringLiteral("7"));
    EXPECT_EQ(Edit.text(), QStringLiteral("7"));
}

TEST_F(MouseUpDownEditTest, AutoSizeFollowsTheText) {
    Edit.SetAutoSize(true);
    Start(QStringLiteral("9"), 1);
    Edit.DoAutoSize();
    const int narrow = Edit.width();
    Key(Edit, Qt::Key_Up);
    EXPECT_EQ(Edit.text(), QStringLiteral("10"));
    EXPECT_GT(Edit.width(), narrow);
    EXPECT_GE(Edit.width(), Edit.fontMetrics().horizontalAdvance(Edit.text()));
}

TEST(MouseUpDownEdit, ReadOnlyEditDoesNotStep) {
    TMouseUpDownEdit edit;
    edit.setText(QStringLiteral("5"));
    edit.setReadOnly(true);
    edit.setCursorPosition(1);
    Key(edit, Qt::Key_Up);
    Type(edit, u'7');
    EXPECT_EQ(edit.text(), QStringLiteral("5"));
}

TEST(MouseUpDownEdit, FirstSizePutsTheCaretUnderTheMouse) {
    TMouseUpDownEdit edit;
    edit.setText(QStringLiteral("123456"));
    edit.setGeometry(300, 300, 200, 24);
    const int average = edit.fontMetrics().horizontalAdvance(edit.text()) / 6;
    ASSERT_GT(average, 0);
    QCursor::setPos(300 + 3 * average + average / 2, 310);
    edit.show();
    EXPECT_EQ(edit.cursorPosition(), 3);

    // Only once in the life of the edit.
    edit.setCursorPosition(0);
    edit.resize(220, 24);
    EXPECT_EQ(edit.cursorPosition(), 0);
}

TEST(MouseUpDownEdit, Screenshot) {
    TMouseUpDownEdit edit;
    edit.setText(QStringLiteral("0:01:02.345"));
    edit.resize(120, 24);
    edit.setCursorPosition(7);
    EXPECT_TRUE(edit.grab().save(zeltest::screenshotPath(QStringLiteral("TMouseUpDownEdit"))));
}

}  // namespace
