// The program with its main and output window on a virtual X server and a
// fresh data root: a text load-object command ("H-H", three line heights
// filling the object's unit height, centred) shows its letters in the output
// window: white letter meshes, centred in the viewport, three separate
// letters side by side with the hyphen lower than the H's tops, and black
// around them. The screen is saved to screenshots/text_object.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using apptest::kProgramTimeoutMs;

// Adds nothing to the fixture; both tests below run under this suite name.
class TextObjectProgram : public apptest::VirtualScreenTest {};

// What one scan of the screen found. All positions are screen coordinates, not relative to the
// scanned area, and Right and Bottom are the last lit pixel, so the width is Right - Left + 1.
// With Count 0 the edges are meaningless and Columns is empty.
struct TTextObjectFound {
    int Count = 0;
    // The minima start above any screen coordinate and the maxima below, so the first lit pixel
    // sets all four edges: one at (820, 200) gives 820, 200, 820, 200.
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
    // Lit columns of the box, left to right.
    std::vector<bool> Columns;
};

// Works in two passes, as the number of columns is known only once the first pass has found the
// box. Area has to lie inside Screen, so the callers intersect it with the screen's rectangle
// first; an empty Area gives Count 0.
TTextObjectFound textObjectWhite(const QImage& Screen, const QRect& Area) {
    TTextObjectFound f;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const QColor c = QColor::fromRgb(Screen.pixel(x, y));
            // All three channels must reach 200: (255, 255, 190) does not count, nor do the darker
            // pixels of a smoothed letter edge, so the box may be slightly tighter than the
            // letters.
            if (c.red() < 200 || c.green() < 200 || c.blue() < 200) continue;
            ++f.Count;
            f.Left = std::min(f.Left, x);
            f.Right = std::max(f.Right, x);
            f.Top = std::min(f.Top, y);
            f.Bottom = std::max(f.Bottom, y);
        }
    // Without this return the untouched edges would give a negative width, which as a size_t is a
    // huge length for the assign below.
    if (f.Count == 0) return f;
    // Index 0 stands for column Left: a box from 820 to 939 has 120 entries.
    f.Columns.assign(size_t(f.Right - f.Left + 1), false);
    for (int y = f.Top; y <= f.Bottom; ++y)
        for (int x = f.Left; x <= f.Right; ++x) {
            const QColor c = QColor::fromRgb(Screen.pixel(x, y));
            // One bright pixel anywhere in the box's height lights the column. The limit must stay
            // the same as in the first pass; then the first and last columns are lit for certain.
            if (c.red() >= 200 && c.green() >= 200 && c.blue() >= 200) f.Columns[size_t(x - f.Left)] = true;
        }
    return f;
}

// Runs of lit columns: the letters side by side.
int textObjectLitRuns(const std::vector<bool>& Columns) {
    int runs = 0;
    // A run is counted where it begins, at a lit column with a dark one or nothing to its left:
    // 1,1,0,1,0,0,1 gives 3. Testing i == 0 first keeps i - 1 from wrapping round.
    for (size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i] && (i == 0 || !Columns[i - 1])) ++runs;
    return runs;
}

TEST_F(TextObjectProgram, TheOutputShowsTheTextsLettersCentred) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(HidePlayStatus());
    const QString project =
        WriteProjectLines(QStringLiteral("text_object"), {QStringLiteral("[ZEL-FileSettings]"),
                                                          QStringLiteral("Is-WideStringFile=1"),
                                                          QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                                                          QStringLiteral("Version=6.00"),
                                                          QStringLiteral("[Global_Settings]"),
                                                          QStringLiteral("TrackCount=1"),
                                                          QStringLiteral("[TrackInfos_0]"),
                                                          QStringLiteral("Type=TControlSpurControl"),
                                                          QStringLiteral("Address=0"),
                                                          QStringLiteral("[Project_Globals]"),
                                                          QStringLiteral("CommandCount=1"),
                                                          QStringLiteral("[Command_0]"),
                                                          QStringLiteral("Type=13"),
                                                          QStringLiteral("CommandGUID=1"),
                                                          QStringLiteral("Address=1"),
                                                          QStringLiteral("StartTime=100000000"),
                                                          QStringLiteral("Duration=100000000"),
                                                          QStringLiteral("LayoutType=2"),
                                                          QStringLiteral("SurfaceFontType=1"),
                                                          QStringLiteral("SurfaceFontName=Arial"),
                                                          QStringLiteral("SurfaceFontScalingType=3"),
                                                          QStringLiteral("SurfaceFontTextAlignment_X=1"),
                                                          QStringLiteral("SurfaceFontTextAlignment_Y=1"),
                                                          QStringLiteral("SurfaceFont_Text=H-H")});

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:")))
        << log.toStdString();
    // The groups are the full width and height, then the used area's left, top, width and height.
    // "Full[0, 0, 800, 600] Used[0, 75, 800, 450]" gives an 800 x 600 client whose picture starts
    // 75 rows down. A full area that does not start at 0, 0 does not match.
    const QRegularExpression sizes(
        QStringLiteral(R"(Head\[0\]: Full\[0, 0, (\d+), (\d+)\] Used\[(\d+), (\d+), (\d+), (\d+)\])"));
    const QRegularExpressionMatch m = sizes.match(log);
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    const int fullW = m.captured(1).toInt(), fullH = m.captured(2).toInt();
    const QRect used(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    {
        // The command lasts from 10 s to 20 s, so 15 s is in its middle. The second process has to
        // end before the screen is polled.
        auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
        ASSERT_TRUE(go->waitForFinished(kProgramTimeoutMs));
    }
    QImage screen;
    TTextObjectFound found;
    QRect client;
    // The lambda writes to the variables outside it, so the checks below judge the very screen
    // that passed, and after a timeout the message tells the last count.
    const bool shown = zeltest::WaitUntil([&] {
        screen = Screen();
        if (screen.isNull()) return false;
        // Walks left along row 2 from the right edge while the next pixel is black; the mask drops
        // the alpha byte. On a 1280 wide screen with an 800 wide output it stops at 480. This
        // needs black in the output's row 2 and something not black beside it.
        int left = screen.width() - 1;
        while (left > 0 && (screen.pixel(left - 1, 2) & 0xFFFFFF) == 0) --left;
        client = QRect(left, 0, fullW, fullH);
        // The client may reach past the screen's edge; the intersection keeps the pixel reads
        // inside the image.
        found = textObjectWhite(screen, client.intersected(screen.rect()));
        return found.Count > 100;
    });
    ASSERT_TRUE(shown) << found.Count << " white pixels\n" << log.right(4000).toStdString();
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("text_object"))));
    SCOPED_TRACE(QStringLiteral("client %1,%2 %3x%4, used %5,%6 %7x%8, found %9,%10..%11,%12")
                     .arg(client.left())
                     .arg(client.top())
                     .arg(fullW)
                     .arg(fullH)
                     .arg(used.left())
                     .arg(used.top())
                     .arg(used.width())
                     .arg(used.height())
                     .arg(found.Left)
                     .arg(found.Top)
                     .arg(found.Right)
                     .arg(found.Bottom)
                     .toStdString());
    // Three letters side by side, the line centred in the viewport.
    EXPECT_EQ(textObjectLitRuns(found.Columns), 3);
    // Right is the last lit column, hence the + 1. Columns 820 to 939 have their centre at 880;
    // less a client left of 480 and a used left of 0 that is 400, the middle of an 800 wide
    // viewport.
    const double cx = (found.Left + found.Right + 1) / 2.0 - client.left() - used.left();
    // The tolerance follows the height, as the letters' size does: 22.5 pixels for a height of
    // 450.
    EXPECT_NEAR(cx, used.width() / 2.0, used.height() / 20.0);
    // Three line heights are the object's unit (the viewport's height at
    // scale 1): the H's are at most a third of it and not much less.
    const int height = found.Bottom - found.Top + 1;
    // For a used height of 450 the box must be 76 to 152 pixels high.
    EXPECT_GT(height, used.height() / 6);
    EXPECT_LE(height, used.height() / 3 + 2);
    EXPECT_GT(found.Top, client.top() + used.top());
    // The sum is the first row below the viewport, so the last lit row may at most be the
    // viewport's last.
    EXPECT_LT(found.Bottom, client.top() + used.top() + used.height());
    // The hyphen: lit in the middle of the box's height, dark at its top.
    const int middleX = (found.Left + found.Right) / 2;
    // The two H's are equally wide, so the box's middle column runs through the hyphen. Just under
    // the box's top only the H's stems are lit; a third tall letter in the middle would fail here.
    EXPECT_EQ(screen.pixel(middleX, found.Top + 1) & 0xFFFFFF, 0u);
    // Left of the text the viewport keeps its clear colour.
    EXPECT_EQ(screen.pixel(client.left() + used.left() + 4, (found.Top + found.Bottom) / 2) & 0xFFFFFF, 0u);
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));
    Terminate(*program);
    // Read after the end, so that the two checks below also cover what the program wrote since the
    // last wait.
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("the text was not drawn"))) << log.right(3000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("  Font [Arial]"))) << log.right(3000).toStdString();
}

// Damaged font files in the user's font folder (garbage under a family name
// of its own, and a cut copy of a system font), and text objects naming them
// whose texts come from a garbage and a cut text file: the program draws
// letters all the same (a stand-in face), plays, and ends cleanly.
TEST_F(TextObjectProgram, DamagedFontAndTextFilesStillShowLetters) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(HidePlayStatus());
    const QString fonts = FHome.filePath(QStringLiteral("data/fonts"));
    // The folder and its files have to be there before the program starts.
    ASSERT_TRUE(QDir().mkpath(fonts));
    QByteArray garbage(6000, '\0');
    // The same bytes on every run: 11, 48, 85 and so on. As 37 is odd, each stretch of 256 bytes
    // holds every byte value once.
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 37 + 11) % 256);
    // Returns the name so that a call can stand where the path is needed; the file is closed by
    // then. A lambda that returns a value cannot use ASSERT_TRUE, hence EXPECT_TRUE.
    const auto store = [](const QString& Name, const QByteArray& Bytes) {
        QFile f(Name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return Name;
    };
    // The length is given because the literal starts with a zero byte, at which QByteArray would
    // otherwise stop and stay empty.
    store(fonts + QStringLiteral("/Broken.ttf"), QByteArray("\0\1\0\0", 4) + garbage);
    QFile system(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // On a system without this font the cut copy is left out and the test goes on with the other
    // damaged files.
    if (system.open(QIODevice::ReadOnly)) store(fonts + QStringLiteral("/CutSans.ttf"), system.read(system.size() / 3));
    const QString garbageText = store(FHome.filePath(QStringLiteral("garbage.txt")), garbage);
    // Seven bytes: the last H lacks the zero byte that follows the first H and the hyphen, so the
    // text ends within a character. The escape \xfe ends before H only because H is no hex digit.
    const QString cutText = store(FHome.filePath(QStringLiteral("cut.txt")), QByteArray("\xff\xfeH\0-\0H", 7));
    QStringList lines = ObjectTrackProjectHead(2);
    const QString sources[] = {garbageText, cutText};
    const QString faces[] = {QStringLiteral("Broken"), QStringLiteral("DejaVu Sans")};
    // Command 0 takes the garbage font and text from 10 s to 20 s, command 1 the cut ones from 20
    // s to 30 s.
    for (int k = 0; k < 2; ++k)
        lines << QStringLiteral("[Command_%1]").arg(k) << QStringLiteral("Type=13")
              << QStringLiteral("CommandGUID=%1").arg(k + 1) << QStringLiteral("Address=1")
              << QStringLiteral("StartTime=%1").arg(100000000 + k * 100000000) << QStringLiteral("Duration=100000000")
              << QStringLiteral("LayoutType=2") << QStringLiteral("SurfaceFontType=1")
              << QStringLiteral("SurfaceFontName=") + faces[k] << QStringLiteral("SurfaceFontScalingType=3")
              << QStringLiteral("SurfaceFont_Text=H-H")
              << QStringLiteral("SurfaceFont_TextSourceFileNameURL=") + sources[k];
    const QString project = WriteProjectLines(QStringLiteral("damaged_fonts"), lines);

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForProjectLayout(*program, log)) << log.right(4000).toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(Head\[0\]: Full\[0, 0, (\d+), (\d+)\])")).match(ProjectLayout(log));
    ASSERT_TRUE(m.hasMatch());
    // One stop in the middle of each command.
    for (const char* at : {".GOTO_TIME=00:00:15.000", ".GOTO_TIME=00:00:25.000"}) {
        auto go = Start({QString::fromLatin1(at)});
        ASSERT_TRUE(go->waitForFinished(kProgramTimeoutMs));
        QImage screen;
        int white = 0;
        const bool shown = zeltest::WaitUntil([&] {
            screen = Screen();
            if (screen.isNull()) return false;
            int left = screen.width() - 1;
            while (left > 0 && (screen.pixel(left - 1, 2) & 0xFFFFFF) == 0) --left;
            const QRect client(left, 0, m.captured(1).toInt(), m.captured(2).toInt());
            white = textObjectWhite(screen, client.intersected(screen.rect())).Count;
            return white > 100;
        });
        if (!shown) screen.save(zeltest::screenshotPath(QStringLiteral("damaged_fonts")));
        // An EXPECT, so that a failure at the first stop still lets the second one run.
        EXPECT_TRUE(shown) << at << ": " << white << " white pixels\n" << log.right(3000).toStdString();
    }
    // Has to come before Terminate: it shows that neither stop ended the program.
    EXPECT_EQ(program->state(), zeltest::SpawnedProcess::Running);
    Terminate(*program);
}

}  // namespace
