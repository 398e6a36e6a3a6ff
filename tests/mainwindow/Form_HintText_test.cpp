// The hint window: the short form of a hint, the full text after the mouse
// rested, the prefix rule, the hide time, the minimised program and the place
// at the monitor's edges, all on a clock the test moves.
#include "mainwindow/Form_HintText.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/Form_ZEL_Shadowed.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ShortFormCase {
    const char* Name;
    QString Text;
    QString ShortForm;
};

TEST(HintTextShortForm, SentencesAndParagraphs) {
    const ShortFormCase cases[] = {
        {"one sentence", QStringLiteral("Plays the show"), QStringLiteral("Plays the show")},
        {"two sentences", QStringLiteral("Plays the show. Stops at the end"),
         QStringLiteral("Plays the show. \r\nStops at the end")},
        {"three sentences", QStringLiteral("A. B. C"), QStringLiteral("A. \r\nB. \r\nC")},
        {"full stop without blank", QStringLiteral("Version 1.5 of it"), QStringLiteral("Version 1.5 of it")},
        {"full stop at the end", QStringLiteral("Plays."), QStringLiteral("Plays.")},
        {"second paragraph, CR LF", QStringLiteral("First line\r\nsecond line\r\n\r\nDetails"),
         QStringLiteral("First line\r\nsecond line\r\n")},
        {"second paragraph, LF", QStringLiteral("Short\n\nLong details. More"), QStringLiteral("Short\n")},
        {"sentence before a paragraph", QStringLiteral("One. Two\r\n\r\nRest"), QStringLiteral("One. \r\nTwo\r\n")},
        {"single line break only", QStringLiteral("Top\r\nBottom"), QStringLiteral("Top\r\nBottom")},
        {"empty", QString(), QString()},
    };
    for (const ShortFormCase& c : cases) EXPECT_EQ(HintTextShortForm(c.Text), c.ShortForm) << c.Name;
    EXPECT_EQ(HintTextLines(QStringLiteral("One. \r\nTwo\r\n")), QStringList({"One. ", "Two"}));
    EXPECT_TRUE(HintTextLines(QString()).isEmpty());
}

struct PlacementCase {
    const char* Name;
    QPoint Mouse;
    QSize Size;
    QRect Expected;
};

TEST(HintWindowPlacement, StaysOnTheMonitorUnderTheMouse) {
    const QRect monitor(1000, 0, 800, 600);  // a second monitor right of the first
    const PlacementCase cases[] = {
        {"free space", {1100, 100}, {200, 40}, {1150, 150, 200, 40}},
        {"right edge", {1700, 100}, {200, 40}, {1600, 150, 200, 40}},
        {"bottom edge: above the mouse", {1100, 570}, {200, 40}, {1150, 514, 200, 40}},
        {"bottom-right corner", {1790, 590}, {200, 40}, {1600, 534, 200, 40}},
        {"bottom edge with room below the mouse", {1100, 520}, {200, 40}, {1150, 544, 200, 40}},
        {"taller than the monitor", {1100, 100}, {200, 900}, {1150, 0, 200, 600}},
        {"wider than the monitor", {1100, 100}, {1000, 40}, {1000, 150, 800, 40}},
    };
    for (const PlacementCase& c : cases) {
        const QRect placed = HintWindowPlacement(c.Mouse, c.Size, monitor, QPoint(7, 9));
        EXPECT_EQ(placed, c.Expected) << c.Name;
        EXPECT_TRUE(monitor.contains(placed)) << c.Name;
    }
    // Near the bottom-right corner the window is above and left of the mouse.
    const QRect corner = HintWindowPlacement({1790, 590}, {200, 40}, monitor, {});
    EXPECT_LT(corner.bottom(), 590);
    EXPECT_LT(corner.left(), 1790);
    // No monitor: the window keeps its place.
    EXPECT_EQ(HintWindowPlacement({5000, 5000}, {200, 40}, QRect(), QPoint(7, 9)), QRect(7, 9, 200, 40));
}

class HintWindow : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalFinishedInitialization.store(true);
        Hint = std::make_unique<TFormHintText>();
        Hint->TickSource = [this] { return Now; };
        Hint->CursorSource = [this] { return Mouse; };
        Hint->LeftOrRightButtonHeld = [] { return false; };
        Hint->MonitorAt = [](const QPoint&) { return QRect(0, 0, 1280, 900); };
        Hint->ApplicationMinimized = [this] { return Minimized; };
    }
    void TearDown() override {
        Hint.reset();
        GlobalFinishedInitialization.store(false);
    }
    // One main pass at the current time.
    void Pass() { Hint->IdleAction(nullptr, Now); }
    void PassesUntil(int64_t Time) {
        while (Now < Time) {
            Now = std::min<int64_t>(Now + 100, Time);
            Pass();
        }
    }
    QString Shown() const { return Hint->Memo_HintText->toPlainText(); }

    int64_t Now = 100000;
    QPoint Mouse{300, 200};
    bool Minimized = false;
    std::unique_ptr<TFormHintText> Hint;
};

TEST_F(HintWindow, ShortFormFirstThenTheFullTextOnceTheMouseRests) {
    Hint->SetHintText(QStringLiteral("Plays the show. Stops at the end"), false);
    EXPECT_EQ(Shown(), QStringLiteral("Plays the show. \nStops at the end"));
    EXPECT_TRUE(Hint->isVisible());
    EXPECT_FALSE(Hint->IsFirstHint());
    EXPECT_EQ(Hint->geometry().topLeft(), QPoint(350, 250));
    EXPECT_EQ(Hint->FullTextTime(), Now + 2000);

    // The mouse moves: the full text waits two more seconds.
    PassesUntil(Now + 1500);
    Mouse = QPoint(320, 210);
    Pass();
    const int64_t moved = Now;
    PassesUntil(moved + 1900);
    EXPECT_EQ(Shown(), QStringLiteral("Plays the show. \nStops at the end"));
    PassesUntil(moved + 2100);
    EXPECT_EQ(Shown(), QStringLiteral("Plays the show. Stops at the end"));
    EXPECT_EQ(Hint->FullTextTime(), 0);
    // The full text is one line and the window follows the mouse of that time.
    EXPECT_EQ(Hint->geometry().topLeft(), QPoint(370, 260));
}

TEST_F(HintWindow, TheTextBoxesComeWithTheFirstTextOrTheFirstShow) {
    // Hidden from its creation until a hint comes, the window has made none.
    EXPECT_EQ(Hint->Memo_HintText, nullptr);
    Pass();
    EXPECT_EQ(Hint->Memo_HintText, nullptr) << "a pass with nothing pending";
    Hint->SetHintText(QStringLiteral("Opens a project file"), false);
    ASSERT_NE(Hint->Memo_HintText, nullptr);
    EXPECT_EQ(Shown(), QStringLiteral("Opens a project file"));
    EXPECT_TRUE(Hint->Memo_HintText->isVisible());
    EXPECT_FALSE(Hint->Memo_FullHintText_Invisible->isVisible());

    TFormHintText shownFirst;
    shownFirst.show();
    ASSERT_NE(shownFirst.Memo_HintText, nullptr);
    EXPECT_TRUE(shownFirst.Memo_HintText->isVisible());
}

TEST_F(HintWindow, ASecondParagraphWaitsForTheFullTextTime) {
    Hint->SetHintText(QStringLiteral("Saves the project\r\n\r\nAlso writes a version copy."), false);
    EXPECT_EQ(Shown(), QStringLiteral("Saves the project"));
    PassesUntil(Now + 2000);
    EXPECT_EQ(Shown(), QStringLiteral("Saves the project\n\nAlso writes a version copy."));
}

TEST_F(HintWindow, TheBeginningOfTheCurrentTextChangesNothing) {
    Hint->SetHintText(QStringLiteral("Opens a project file"), false);
    const int64_t fullTime = Hint->FullTextTime();
    Now += 500;
    Hint->SetHintText(QStringLiteral("Opens a project"), false);
    Hint->SetHintText(QStringLiteral("Opens a project file"), false);
    EXPECT_EQ(Hint->NextHintText(), QStringLiteral("Opens a project file"));
    EXPECT_EQ(Hint->FullTextTime(), fullTime);
    Hint->SetHintText(QStringLiteral("Opens a project file from the history"), false);
    EXPECT_EQ(Shown(), QStringLiteral("Opens a project file from the history"));
    EXPECT_EQ(Hint->FullTextTime(), Now + 2000);
    // An empty text is always taken and hides the window.
    Hint->SetHintText(QString(), false);
    EXPECT_FALSE(Hint->isVisible());
}

TEST_F(HintWindow, HidesSixtySecondsAfterTheLastChangeAndShowsWithTheNextText) {
    Hint->SetHintText(QStringLiteral("Stops playback"), false);
    PassesUntil(Now + 2000);  // the full text: the last change
    const int64_t changed = Now;
    PassesUntil(changed + 59900);
    EXPECT_TRUE(Hint->isVisible());
    PassesUntil(changed + 60100);
    EXPECT_FALSE(Hint->isVisible());
    EXPECT_EQ(Hint->HideTime(), 0);
    // Hidden with nothing pending, a pass does nothing.
    PassesUntil(Now + 5000);
    EXPECT_FALSE(Hint->isVisible());
    Hint->SetHintText(QStringLiteral("Starts playback"), false);
    EXPECT_TRUE(Hint->isVisible());
    EXPECT_EQ(Shown(), QStringLiteral("Starts playback"));
}

TEST_F(HintWindow, HiddenWhileTheProgramIsMinimisedAndBeforeTheStartUpEnds) {
    Hint->SetHintText(QStringLiteral("Pauses playback"), false);
    ASSERT_TRUE(Hint->isVisible());
    Minimized = true;
    PassesUntil(Now + 200);
    EXPECT_FALSE(Hint->isVisible());
    Minimized = false;
    Hint->SetHintText(QStringLiteral("Pauses playback now"), false);
    EXPECT_TRUE(Hint->isVisible());

    // Before the start-up has finished only a direct text is taken.
    GlobalFinishedInitialization.store(false);
    Hint->SetHintText(QStringLiteral("Loading"), false);
    EXPECT_EQ(Hint->NextHintText(), QStringLiteral("Pauses playback now"));
    Hint->SetHintText(QStringLiteral("Hello ;-)"), true);
    EXPECT_EQ(Shown(), QStringLiteral("Hello ;-)"));
}

TEST_F(HintWindow, NearTheBottomRightCornerTheWindowStaysOnTheMonitor) {
    Mouse = QPoint(1270, 890);
    Hint->SetHintText(QStringLiteral("Jumps to the end of the project. Stops there"), false);
    const QRect shown = Hint->geometry();
    EXPECT_TRUE(QRect(0, 0, 1280, 900).contains(shown)) << shown.x() << "," << shown.y();
    EXPECT_LT(shown.bottom(), Mouse.y());
    EXPECT_LT(shown.left(), Mouse.x());
    EXPECT_EQ(shown.right(), 1279);
}

// A hint goes once the mouse has left where it came (its control); small
// moves keep it, and the same text shows again when the mouse comes back.
TEST_F(HintWindow, GoesWhenTheMouseLeavesItsControlAndComesBackWithIt) {
    Mouse = QPoint(400, 300);
    Hint->SetHintText(QStringLiteral("Stops playback"), false);
    ASSERT_TRUE(Hint->isVisible());
    Mouse = QPoint(420, 310);
    PassesUntil(Now + 500);
    EXPECT_TRUE(Hint->isVisible());
    Mouse = QPoint(600, 300);
    PassesUntil(Now + 200);
    EXPECT_FALSE(Hint->isVisible());
    Hint->SetHintText(QStringLiteral("Stops playback"), false);
    EXPECT_TRUE(Hint->isVisible());
}

// The main pass runs far more often than the window needs the mouse: a
// shown hint looks at it at the window's own pace (each look is a round trip
// to the display server), and still goes soon after the mouse left.
TEST_F(HintWindow, LooksAtTheMouseAtItsOwnPaceNotOnEveryPass) {
    int reads = 0;
    Hint->CursorSource = [this, &reads] {
        ++reads;
        return Mouse;
    };
    Hint->SetHintText(QStringLiteral("Plays the show. Stops at the end"), false);
    ASSERT_TRUE(Hint->isVisible());
    reads = 0;
    const int64_t start = Now;
    while (Now < start + 1000) {
        Now += 4;
        Pass();
    }
    EXPECT_LE(reads, 11);
    EXPECT_GE(reads, 9);
    Mouse = QPoint(700, 500);
    const int64_t moved = Now;
    while (Now < moved + 150) {
        Now += 4;
        Pass();
    }
    EXPECT_FALSE(Hint->isVisible());
}

TEST_F(HintWindow, ShowsItsTextOnTheHintColour) {
    Hint->SetHintText(QStringLiteral("Plays the show. Stops at the end"), false);
    ASSERT_TRUE(zeltest::WaitUntil([this] { return Hint->isVisible() && Hint->width() > 20; }));
    zeltest::RunEventsFor(50);
    const QImage shown = Hint->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(shown.save(zeltest::screenshotPath(QStringLiteral("hint_window"))));
    // Two lines of text: dark pixels on the hint colour, in both halves.
    const QRgb background = Hint->Memo_HintText->palette().color(QPalette::Base).rgb();
    EXPECT_EQ(shown.pixel(shown.width() - 2, shown.height() - 2) & 0xFFFFFF, background & 0xFFFFFF);
    int upper = 0, lower = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (std::abs(qGray(shown.pixel(x, y)) - qGray(background)) > 100)
                ++(y < shown.height() / 2 ? upper : lower);
    EXPECT_GT(upper, 20);
    EXPECT_GT(lower, 20);
    // Every line fits into the window.
    const QFontMetrics metrics(Hint->font());
    EXPECT_GE(Hint->width(), metrics.horizontalAdvance(QStringLiteral("Stops at the end")));
    EXPECT_GE(Hint->height(), 2 * metrics.height());
}

TEST_F(HintWindow, DrawsItsOwnShadowWithItsOwnSettings) {
    // The program is in service.
    ApplicationFormClosed = false;
    Hint->SetHintText(QStringLiteral("Plays the show"), false);
    ASSERT_TRUE(Hint->isVisible());
    const THintWindowShadow own{true, 200, 4, 12};
    Hint->SetOwnShadow(own);
    const THintWindowShadow back = Hint->OwnShadow();
    EXPECT_TRUE(back.Enabled);
    EXPECT_EQ(back.Alpha, 200);
    EXPECT_EQ(back.Rounding, 4);
    EXPECT_EQ(back.Width, 12);
    // The shadow window lies behind the hint, its own width larger on every
    // side, and is darkest next to the window.
    TZELForm_Shadow* shadow = Hint->FormShadow();
    ASSERT_NE(shadow, nullptr);
    ASSERT_TRUE(zeltest::WaitUntil([shadow] { return shadow->isVisible() && !shadow->BackImage().isNull(); }));
    EXPECT_EQ(shadow->Active_Shadow_Settings().Alpha, 200);
    EXPECT_EQ(shadow->Active_Shadow_Settings().Width, 12);
    EXPECT_EQ(shadow->geometry(), Hint->geometry().adjusted(-12, -12, 12, 12));
    const QImage image = shadow->BackImage();
    image.save(zeltest::screenshotPath(QStringLiteral("hint_window_shadow")));
    const int y = image.height() / 2;
    EXPECT_GT(qAlpha(image.pixel(10, y)), qAlpha(image.pixel(1, y))) << "the shadow fades towards its edge";
    EXPECT_GT(qAlpha(image.pixel(10, y)), 0);

    // Switched off, the shadow goes; values out of range are clamped.
    Hint->SetOwnShadow({false, 999, -3, 8});
    EXPECT_TRUE(Hint->FormShadow() == nullptr || !Hint->FormShadow()->isVisible());
    EXPECT_EQ(Hint->OwnShadow().Alpha, 255);
    EXPECT_EQ(Hint->OwnShadow().Rounding, 0);
}

}  // namespace
