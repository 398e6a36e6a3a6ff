// A project with one object track whose load-object command (a red PNG) is
// in force at the play position, opened from the command line on a virtual
// X server with a fresh data root: the track's header shows the object
// track's symbol and, below its row of type icons, the image's thumbnail.
// The header is saved to screenshots/track_header.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QStandardPaths>

namespace {

using apptest::kProgramTimeoutMs;

// The object track's symbol: its orange field (the icon resource's colour).
bool IsSymbolOrange(QRgb C) { return qRed(C) == 240 && qGreen(C) == 120 && qBlue(C) == 0; }
bool IsThumbnailRed(QRgb C) { return qRed(C) > 200 && qGreen(C) < 60 && qBlue(C) < 60; }

struct THeaderFound {
    QPoint Symbol{-1, -1};  // top-left of the symbol's orange field
    int SymbolPixels = 0;
    int RedPixels = 0;   // thumbnail pixels below the symbol
    int IconPixels = 0;  // the image-level icon's blue tile
    QRect Header;        // the part of the screen around the header
};

THeaderFound FindHeader(const QImage& Screen) {
    THeaderFound F;
    // The main window takes the left 60 % of the screen.
    const int Right = Screen.width() * 6 / 10;
    for (int y = 0; y < Screen.height() && F.Symbol.x() < 0; ++y)
        for (int x = 0; x < Right; ++x)
            if (IsSymbolOrange(Screen.pixel(x, y)) && x + 10 < Screen.width() && y + 6 < Screen.height() &&
                IsSymbolOrange(Screen.pixel(x + 10, y + 6))) {
                F.Symbol = QPoint(x, y);
                break;
            }
    if (F.Symbol.x() < 0) return F;
    F.Header = QRect(F.Symbol.x() - 6, F.Symbol.y() - 6, 200, 200).intersected(Screen.rect());
    for (int y = F.Header.top(); y <= F.Header.bottom(); ++y)
        for (int x = F.Header.left(); x <= F.Header.right(); ++x) {
            const QRgb C = Screen.pixel(x, y);
            if (IsSymbolOrange(C)) ++F.SymbolPixels;
            if (y > F.Symbol.y() + 16 && IsThumbnailRed(C)) ++F.RedPixels;
            if (y > F.Symbol.y() + 12 && y < F.Symbol.y() + 40 && qRed(C) == 40 && qGreen(C) == 120 && qBlue(C) == 210)
                ++F.IconPixels;
        }
    return F;
}

class TrackHeaderProgram : public apptest::VirtualScreenTest {};

TEST_F(TrackHeaderProgram, ObjectTrackHeaderShowsSymbolIconAndThumbnail) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    // The command runs from 0 s to 60 s on address 1, so it is in force at
    // the start position.
    const QString project = WriteProjectLines(
        QStringLiteral("track_header"),
        {QStringLiteral("[ZEL-FileSettings]"), QStringLiteral("Is-WideStringFile=1"),
         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"), QStringLiteral("Version=6.00"),
         QStringLiteral("[Global_Settings]"), QStringLiteral("TrackCount=1"), QStringLiteral("[TrackInfos_0]"),
         QStringLiteral("Type=TMirevoObjectSpurControl"), QStringLiteral("Address=1"), QStringLiteral("Height=220"),
         QStringLiteral("[Project_Globals]"), QStringLiteral("CommandCount=1"), QStringLiteral("[Command_0]"),
         QStringLiteral("Type=13"), QStringLiteral("CommandGUID=1"), QStringLiteral("Address=1"),
         QStringLiteral("StartTime=0"), QStringLiteral("Duration=600000000"), QStringLiteral("ImageFile=") + png});

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    // The play position moves inside the command: the object's device reports
    // it and the header is drawn anew.
    auto hand = Start({QStringLiteral(".GOTO_TIME=00:00:01.000")});
    ASSERT_TRUE(hand->waitForFinished(kProgramTimeoutMs));
    QImage screen;
    THeaderFound found;
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        screen = Screen();
        if (screen.isNull()) return false;
        found = FindHeader(screen);
        return found.Symbol.x() >= 0 && found.RedPixels > 200 && found.IconPixels > 20;
    })) << "symbol at "
        << found.Symbol.x() << "," << found.Symbol.y() << ", " << found.RedPixels << " thumbnail pixels, "
        << found.IconPixels << " icon pixels";
    ASSERT_FALSE(screen.isNull());
    const QImage header = found.Header.isEmpty() ? screen : screen.copy(found.Header);
    EXPECT_TRUE(header.save(zeltest::screenshotPath(QStringLiteral("track_header"))));
    // The whole orange field of the symbol (14 x 8 pixels) is there.
    EXPECT_GE(found.SymbolPixels, 14 * 8);
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("PaintHeaderPanel exception"))) << log.right(3000).toStdString();
}

}  // namespace
