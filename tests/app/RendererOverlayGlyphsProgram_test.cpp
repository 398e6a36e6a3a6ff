// The program on a virtual X server with a fresh data root: a second
// instance hands over ".SCREENINFOS_ON", and the output window shows the
// information block in letters inside the viewport's outline, line under
// line from its top left corner. Saved to screenshots/overlay.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestSupport.h"

#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

using apptest::kProgramTimeoutMs;

class RendererOverlayGlyphsProgram : public apptest::VirtualScreenTest {
protected:
    // The viewport's outline: the rows and columns of the output window
    // (Area; the upper right quarter, its place, when it was not found) with
    // at least 100 pixels that turned white since Before; null when there are
    // none. The log window below it scrolls white text meanwhile.
    static bool LetterPixel(QRgb P) { return qRed(P) >= 0xE0 && qGreen(P) >= 0xE0 && qBlue(P) >= 0xE0; }
    QRect Outline(const QImage& Before, const QImage& Now, QRect Area) const {
        const QRect quarter(Now.width() / 2, 0, Now.width() - Now.width() / 2, Now.height() / 2);
        Area = Area.isValid() ? Area.intersected(Now.rect()) : quarter;
        const int x0 = Area.left(), h = Area.bottom() + 1;
        std::vector<int> rows(size_t(h), 0), columns(size_t(Area.right() + 1 - x0), 0);
        for (int y = Area.top(); y < h; ++y)
            for (int x = x0; x <= Area.right(); ++x)
                if ((Now.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF && (Before.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                    ++rows[size_t(y)];
                    ++columns[size_t(x - x0)];
                }
        QRect box;
        for (int y = Area.top(); y < h; ++y)
            if (rows[size_t(y)] >= 100) box |= QRect(x0 + 0, y, 1, 1);
        int left = -1, right = -1;
        for (int x = 0; x < int(columns.size()); ++x)
            if (columns[size_t(x)] >= 100) {
                if (left < 0) left = x0 + x;
                right = x0 + x;
            }
        if (box.isNull() || left < 0) return {};
        return QRect(QPoint(left, box.top()), QPoint(right, box.bottom()));
    }
};

TEST_F(RendererOverlayGlyphsProgram, ScreenInfosWriteTheInformationBlockInLetters) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    // The picture before the block is taken at once: without the outline of
    // the renderer's first seconds.
    ASSERT_TRUE(WriteOutputSettings({}, true));
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Renderer_Initialize done: OK"))) << log.toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    // The splash fades beside the start-up: the picture before is taken once
    // the start-up's end has closed it.
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Starting global mediamanager... DONE")))
        << log.toStdString();
    EXPECT_EQ(log.indexOf(QStringLiteral("2DFont.InitDeviceObjects")), -1) << log.toStdString();
    const QImage before = Screen();
    QRect output = WindowNamed(QStringLiteral("^Screen$"));

    auto second = Start({QStringLiteral(".SCREENINFOS_ON")});
    ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Execute remote command: .SCREENINFOS_ON")))
        << log.toStdString();
    // The outline (the box of the new white pixels) and the letters inside.
    QImage screen;
    QRect box;
    int letters = 0;
    QDeadlineTimer deadline(kProgramTimeoutMs);
    while (!deadline.hasExpired()) {
        // The output window's place as it is now: on a busy machine the
        // window manager may still have been placing it for the picture
        // before.
        output = WindowNamed(QStringLiteral("^Screen$"));
        screen = Screen();
        box = Outline(before, screen, output);
        letters = 0;
        if (box.width() > 100 && box.height() > 100)
            for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
                for (int x = box.left() + 2; x < box.right() - 1; ++x)
                    if (LetterPixel(screen.pixel(x, y))) ++letters;
        if (letters > 150) break;
        QThread::msleep(100);
    }
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("overlay"))));
    ASSERT_GT(box.width(), 100);
    ASSERT_GT(box.height(), 100);
    EXPECT_GT(letters, 150);
    // The first line starts at the top left and runs across; the lines stay
    // in the block's rows, and the window's lower half shows no letters.
    int firstLineLeft = box.right(), firstLineRight = box.left(), lowerHalf = 0;
    for (int y = box.top() + 1; y < box.bottom(); ++y)
        for (int x = box.left() + 1; x < box.right(); ++x) {
            if (!LetterPixel(screen.pixel(x, y))) continue;
            if (y < box.top() + 16) {
                firstLineLeft = std::min(firstLineLeft, x);
                firstLineRight = std::max(firstLineRight, x);
            }
            if (y > box.center().y() && y < box.bottom() - 1 && x > box.left() + 1 && x < box.right() - 1) ++lowerHalf;
        }
    EXPECT_LT(firstLineLeft, box.left() + 16);
    EXPECT_GT(firstLineRight - firstLineLeft, 60);
    EXPECT_EQ(lowerHalf, 0);

    auto off = Start({QStringLiteral(".SCREENINFOS_OFF")});
    ASSERT_TRUE(off->waitForFinished(kProgramTimeoutMs));
    Terminate(*program);
}

}  // namespace
