/*
 * Checks how text, characters and shortcuts turn into lists of keyboard inputs, and what those
 * lists do to a focused line edit. The first test needs no window: it writes each list as a
 * compact string and compares that with the expected one. The other tests queue inputs in a
 * helper, flush them, let Qt process its events and then read the edit's text, the recorded key
 * events or the key state. A flush empties the queue, so one helper serves several rounds.
 */
#include "foundation/forms/SendInputHelper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

using TInputArray = TSendInputHelper::TInputArray;

// "41v" a key going down, "41^" going up, "U+00E9v" a unicode input, "~50" a delay.
QString Describe(const TInputArray& Inputs) {
    QStringList parts;
    for (const auto& input : Inputs) {
        // A delay carries no key, so it is written out before the key fields are looked at.
        if (input.Type == TSendInputHelper::INPUT_DELAY) {
            parts << QStringLiteral("~%1").arg(input.DelayMilliseconds);
            continue;
        }
        // A unicode input is named by its ScanCode, any other by its VirtualKey; 0xE9 is padded to
        // four digits, 0x41 needs only two.
        const bool unicode = input.Flags & TSendInputHelper::KEYEVENTF_UNICODE;
        const QString key = unicode ? QStringLiteral("U+%1").arg(input.ScanCode, 4, 16, QLatin1Char('0'))
                                    : QStringLiteral("%1").arg(input.VirtualKey, 2, 16, QLatin1Char('0'));
        // Upper case is applied before the arrow is added, otherwise the "v" would become "V".
        parts << key.toUpper() + ((input.Flags & TSendInputHelper::KEYEVENTF_KEYUP) ? "^" : "v");
    }
    return parts.join(' ');
}

TEST(SendInputHelper, BuildsSequences) {
    using H = TSendInputHelper;
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // With its flag set, GetText ends non-empty text with Return (0D). The two flags of GetChar
    // ask for the press and the release: 'B' pressed alone still lets its shift go again (10v 42v
    // 10^), and released alone it sends no shift at all.
    const struct {
        TInputArray Actual;
        const char* Expected;
    } cases[] = {
        {H::GetText("aB", true), "41v 41^ 10v 42v 42^ 10^ 0Dv 0D^"},
        {H::GetText("", true), ""},
        {H::GetText("1!", false), "31v 31^ 10v 31v 31^ 10^"},
        {H::GetChar('B', true, false), "10v 42v 10^"},
        {H::GetChar('B', false, true), "42^"},
        {H::GetChar('x', false, false), ""},
        {H::GetChar(QChar(3), true, true), "11v 43v 43^ 11^"},
        // characters without a key of the layout, and those outside 1..254, go as themselves
        {H::GetChar(QChar(0xE9), true, true), "U+00E9v U+00E9^"},
        {H::GetChar(QChar(0x20AC), true, false), "U+20ACv"},
        {H::GetChar(QChar(0), true, true), "U+0000v U+0000^"},
        {H::GetShift(all, true, false), "10v 11v 12v 5Bv"},
        {H::GetShift(Qt::AltModifier, true, true), "12v 12^"},
        {H::GetShortCut(Qt::ControlModifier, QChar('s')), "11v 53v 53^ 11^"},
        {H::GetShortCut(Qt::ControlModifier | Qt::ShiftModifier, TVirtualKeyCode(VK_F1 + 4)),
         "10v 11v 74v 74^ 10^ 11^"},
        {H::GetVirtualKey(VK_ESCAPE, true, false), "1Bv"},
        {H::GetVirtualKey(VK_ESCAPE, false, false), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Describe(c.Actual).toStdString(), c.Expected);

    // Describe shows neither the time nor the scan code of an ordinary key, so these fields are
    // compared directly.
    const auto input = H::GetKeyboardInput(0x41, 0x1E, H::KEYEVENTF_KEYUP, 77).front();
    EXPECT_EQ(input.Type, H::INPUT_KEYBOARD);
    EXPECT_EQ(input.ScanCode, 0x1E);
    EXPECT_EQ(input.Time, 77u);

    TSendInputHelper helper;
    helper.AddText("a", false);
    helper.AddDelay(50);
    helper.AddShortCut(Qt::ControlModifier, VK_RETURN);
    // Only the press; the raw input added next supplies the release, which together read 42v 42^.
    helper.AddChar('b', true, false);
    helper.AddKeyboardInput(0x42, 0, H::KEYEVENTF_KEYUP, 0);
    EXPECT_EQ(Describe(helper.GetInputArray()), "41v 41^ ~50 11v 0Dv 0D^ 11^ 42v 42^");
}

// A window with a focused line edit that records the key events it gets.
class SendInputFlushTest : public ::testing::Test, public QObject {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&m_window);
        m_edit = new QLineEdit(&m_window);
        layout->addWidget(m_edit);
        m_edit->installEventFilter(this);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        m_edit->setFocus();
        // Sent keys go to the focused control, so a test without an active window must stop here.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        ASSERT_EQ(QApplication::focusWidget(), m_edit);
    }

    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(Event);
            m_events
                << QStringLiteral("%1%2").arg(Event->type() == QEvent::KeyPress ? "+" : "-").arg(key->key(), 0, 16);
        }
        // The event is only recorded; passing it on lets the edit still type the character.
        return false;
    }

    void Send(TSendInputHelper& Helper) {
        Helper.Flush();
        QCoreApplication::processEvents();
        EXPECT_TRUE(Helper.GetInputArray().empty());
    }

    QWidget m_window;
    QLineEdit* m_edit = nullptr;
    QStringList m_events;
};

TEST_F(SendInputFlushTest, TypesIntoTheFocusedControl) {
    TSendInputHelper helper;
    helper.AddText("Hi 1!", false);
    helper.AddShortCut(Qt::ControlModifier, QChar('a'));
    helper.AddText("ok", false);
    Send(helper);
    // Ctrl+A selected all, so the text was replaced
    EXPECT_EQ(m_edit->text(), "ok");

    m_edit->clear();
    helper.AddText("Hi 1!", false);
    Send(helper);
    EXPECT_EQ(m_edit->text(), "Hi 1!");
}

TEST_F(SendInputFlushTest, DelayDeliversWhatCameBefore) {
    TSendInputHelper helper;
    helper.AddChar('a');
    helper.AddDelay(0);
    helper.AddChar('b');
    helper.Flush();
    // Even a delay of 0 splits the queue: 'a' has arrived when Flush returns, 'b' needs the event
    // loop.
    EXPECT_EQ(m_edit->text(), "a");
    QCoreApplication::processEvents();
    EXPECT_EQ(m_edit->text(), "ab");
}

TEST_F(SendInputFlushTest, KeyStateFollowsSentKeys) {
    TSendInputHelper helper;
    helper.AddVirtualKey(VK_ESCAPE);
    Send(helper);
    // pressed and released since the last look: seen once, not down
    EXPECT_EQ(PlatformGetAsyncKeyState(VK_ESCAPE), 1);
    // The first look used up the mark of the earlier press.
    EXPECT_EQ(PlatformGetAsyncKeyState(VK_ESCAPE), 0);
    EXPECT_FALSE(TSendInputHelper::IsVirtualKeyPressed(VK_ESCAPE));

    helper.AddVirtualKey(VK_SHIFT, true, false);
    Send(helper);
    EXPECT_TRUE(TSendInputHelper::IsVirtualKeyPressed(VK_SHIFT));
    helper.AddVirtualKey(VK_SHIFT, false, true);
    Send(helper);
    EXPECT_FALSE(TSendInputHelper::IsVirtualKeyPressed(VK_SHIFT));
}

TEST_F(SendInputFlushTest, CapsLockIsOffWhileTyping) {
    TSendInputHelper helper;
    helper.AddVirtualKey(VK_CAPITAL);
    Send(helper);
    ASSERT_EQ(PlatformGetKeyState(VK_CAPITAL), 1);

    // Drops the events of switching Caps Lock on, so that only those of typing 'a' are compared.
    m_events.clear();
    helper.AddChar('a');
    Send(helper);
    // 1000024 is Qt's Caps Lock key in hex: it is switched off, A (41) is typed, and it is
    // switched on again.
    EXPECT_EQ(m_events, QStringList({"+1000024", "-1000024", "+41", "-41", "+1000024", "-1000024"}));
    EXPECT_EQ(m_edit->text(), "a");
    EXPECT_EQ(PlatformGetKeyState(VK_CAPITAL), 1);

    // Caps Lock outlives the helper, so it is switched off again for the tests that follow.
    helper.AddVirtualKey(VK_CAPITAL);
    Send(helper);
    EXPECT_EQ(PlatformGetKeyState(VK_CAPITAL), 0);
}

}  // namespace
