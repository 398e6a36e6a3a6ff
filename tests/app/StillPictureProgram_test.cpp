// A playing picture show on a virtual X server: a white picture at address
// 1 from 0 s to 60 s whose colour command fades it to (1, 0.3, 0.3) from
// 8 s to 9 s. While it plays before the fade the frames take the devices'
// last evaluation; the picture they show is, pixel for pixel, the one the
// paused program evaluates at a position before the fade. The fade's start
// shows on the playing output, and so does a jump back before it. The
// screens are saved to screenshots/still_picture_playing.png and
// still_picture_faded.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using apptest::kProgramTimeoutMs;

class StillPictureProgram : public apptest::VirtualScreenTest {
protected:
    void HandOver(const QString& Command) {
        auto second = Start({Command});
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
    }
    // The output's head on the screen (the output window stands at the
    // screen's right edge).
    QRect HeadArea(const QImage& Screen, const QRect& Used) const {
        int left = Screen.width() - 1;
        while (left > 0 && (Screen.pixel(left - 1, 2) & 0xFFFFFF) == 0) --left;
        return QRect(QPoint(left, 0) + Used.topLeft(), Used.size()).intersected(Screen.rect());
    }
    // Waits until two screens in a row show the same head and its centre
    // passes Match; Head receives that head's pixels.
    bool WaitForHead(const QRect& Used, const std::function<bool(const QColor&)>& Match, QImage& Head, QImage& Whole) {
        QImage before;
        return zeltest::WaitUntil(
            [&] {
                Whole = Screen();
                if (Whole.isNull()) return false;
                const QImage head = Whole.copy(HeadArea(Whole, Used));
                const bool same = !before.isNull() && before == head;
                before = head;
                Head = head;
                return same && Match(QColor::fromRgb(head.pixel(head.width() / 2, head.height() / 2)));
            },
            kProgramTimeoutMs);
    }
};

// How the pixels of A and B differ ("same" when they do not).
std::string difference(const QImage& A, const QImage& B) {
    if (A.size() != B.size())
        return QStringLiteral("%1x%2 against %3x%4")
            .arg(A.width())
            .arg(A.height())
            .arg(B.width())
            .arg(B.height())
            .toStdString();
    int count = 0, most = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
            if (a == b) continue;
            ++count;
            most = std::max(
                {most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    return count == 0 ? std::string("same")
                      : QStringLiteral("%1 pixels differ, by %2 at most").arg(count).arg(most).toStdString();
}

TEST_F(StillPictureProgram, HeldFramesShowTheEvaluatedPictureAndTheFadeAndAJumpShowAtOnce) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(HidePlayStatus());
    const QString png = WriteWhitePicture();
    ASSERT_FALSE(png.isEmpty());
    QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                         QStringLiteral("Is-WideStringFile=1"),
                         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                         QStringLiteral("Version=6.00"),
                         QStringLiteral("[Global_Settings]"),
                         QStringLiteral("Length=700000000"),
                         QStringLiteral("TrackCount=1"),
                         QStringLiteral("[TrackInfos_0]"),
                         QStringLiteral("Type=TMirevoObjectSpurControl"),
                         QStringLiteral("Address=1"),
                         QStringLiteral("[Project_Globals]"),
                         QStringLiteral("CommandCount=4")};
    lines << apptest::CommandSection(0, 13, 1, "0", "600000000", {QStringLiteral("ImageFile=") + png});
    lines << apptest::CommandSection(1, 24, 1, "0", "1", {"X=0.5", "Y=0.5", "Z=1"});
    lines << apptest::CommandSection(2, 17, 1, "0", "1", {"Alpha=1"});
    lines << apptest::CommandSection(3, 14, 1, "80000000", "10000000", {"Red=1", "Green=0.3", "Blue=0.3"});
    const QString project = WriteProjectLines(QStringLiteral("still_picture"), lines);

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForProjectLayout(*program, log)) << log.toStdString();
    QSize full;
    QRect used;
    ASSERT_TRUE(apptest::FirstHeadLayout(ProjectLayout(log), full, used)) << log.toStdString();
    // White once the output's own fade-in at the first start is over.
    const auto whiteish = [](const QColor& c) { return c.red() == 255 && c.green() == 255 && c.blue() == 255; };
    const auto reddish = [](const QColor& c) { return c.red() > 240 && c.green() > 60 && c.green() < 95; };

    HandOver(QStringLiteral(".START"));
    QImage playing, faded, again, evaluated, screen;
    ASSERT_TRUE(WaitForHead(used, whiteish, playing, screen)) << log.right(4000).toStdString();
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("still_picture_playing"))));
    // The fade begins at 8 s of the play and shows on the playing output.
    ASSERT_TRUE(WaitForHead(used, reddish, faded, screen));
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("still_picture_faded"))));
    // Back before the fade while playing: white again.
    HandOver(QStringLiteral(".GOTO_TIME=00:00:01.000"));
    EXPECT_TRUE(WaitForHead(used, whiteish, again, screen));
    EXPECT_EQ(difference(again, playing), "same");
    // Paused, every frame is evaluated: the same picture, pixel for pixel.
    HandOver(QStringLiteral(".PAUSE"));
    HandOver(QStringLiteral(".GOTO_TIME=00:00:02.000"));
    EXPECT_TRUE(WaitForHead(used, whiteish, evaluated, screen));
    EXPECT_EQ(difference(evaluated, playing), "same");
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("still_picture_paused"))));
    Terminate(*program);
}

}  // namespace
