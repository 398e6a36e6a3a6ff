// The program with its main and output window on a virtual X server and a
// fresh data root: a modifier load-object command at an object's address
// (a picture white on its left half, black on its right, moving vertex y by
// its brightness times the effect factor 0.25) deforms the object's red
// picture that the object's set-parameters command lets it use: the left
// edge rises by a quarter of the object's height (an eighth of the viewport
// at the object's scale 0.5), the right edge stays where the picture is
// without modifier; from the third column of vertices on (a 16 x 16 mesh)
// the picture is not moved. The object is lit by the spot light of its own
// address, which the set-parameters command lists as well. The screen is
// saved to screenshots/modifier_object.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace {

using apptest::kProgramTimeoutMs;

class ModifierObjectProgram : public apptest::VirtualScreenTest {};

bool modifierObjectIsRed(const QImage& Screen, int X, int Y) {
    const QColor c = QColor::fromRgb(Screen.pixel(X, Y));
    return c.red() > 150 && c.green() < 60 && c.blue() < 60;
}

// The red picture's columns: leftmost and rightmost, and the topmost and
// bottommost red row of a column.
struct TModifierObjectFound {
    int Count = 0, Left = 1 << 30, Right = -1;
};
TModifierObjectFound modifierObjectRed(const QImage& Screen, const QRect& Area) {
    TModifierObjectFound f;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (modifierObjectIsRed(Screen, x, y)) {
                ++f.Count;
                f.Left = std::min(f.Left, x);
                f.Right = std::max(f.Right, x);
            }
    return f;
}
int modifierObjectTopRed(const QImage& Screen, const QRect& Area, int X) {
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        if (modifierObjectIsRed(Screen, X, y)) return y;
    return -1;
}
int modifierObjectBottomRed(const QImage& Screen, const QRect& Area, int X) {
    for (int y = Area.bottom(); y >= Area.top(); --y)
        if (modifierObjectIsRed(Screen, X, y)) return y;
    return -1;
}

TEST_F(ModifierObjectProgram, TheModifierImageLiftsTheLeftEdgeOfThePicture) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    QImage halves(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) halves.setPixel(x, y, x < 8 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QString modifierPng = FHome.filePath(QStringLiteral("halves.png"));
    ASSERT_TRUE(halves.save(modifierPng, "PNG"));
    QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                         QStringLiteral("Is-WideStringFile=1"),
                         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                         QStringLiteral("Version=6.00"),
                         QStringLiteral("[Global_Settings]"),
                         QStringLiteral("TrackCount=1"),
                         QStringLiteral("[TrackInfos_0]"),
                         QStringLiteral("Type=TMirevoObjectSpurControl"),
                         QStringLiteral("Address=1"),
                         QStringLiteral("[Project_Globals]"),
                         QStringLiteral("CommandCount=7"),
                         QStringLiteral("[Command_0]"),
                         QStringLiteral("Type=13"),
                         QStringLiteral("CommandGUID=1"),
                         QStringLiteral("Address=1"),
                         QStringLiteral("StartTime=100000000"),
                         QStringLiteral("Duration=100000000"),
                         QStringLiteral("ImageFile=") + png};
    // 16 x 16 sub-quads: the pass shares its 512 triangles with the
    // render-prepare helpers.
    lines << QStringLiteral("NumSubQuadratsPerTextureX=16") << QStringLiteral("NumSubQuadratsPerTextureY=16");
    // Scale, the modifier list, the modifier image (target y, source the
    // vertex position, clamped) and its factor, all at address 1.
    const QStringList values[] = {
        {QStringLiteral("Type=24"), QStringLiteral("X=0.5"), QStringLiteral("Y=0.5"), QStringLiteral("Z=1")},
        {QStringLiteral("Type=27"), QStringLiteral("UsedModifiersCount=1"), QStringLiteral("UsedModifier_0=0"),
         QStringLiteral("UsedLightsCount=1"), QStringLiteral("UsedLight_0=0")},
        {QStringLiteral("Type=37"), QStringLiteral("ModifierImage=") + modifierPng, QStringLiteral("ModifierTarget=1"),
         QStringLiteral("FModifierSource=0"), QStringLiteral("ModifierImageAddressing0=0"),
         QStringLiteral("ModifierImageAddressing1=0")},
        {QStringLiteral("Type=43"), QStringLiteral("EffectFactor=0.25")},
        // A spot light in front of the picture.
        {QStringLiteral("Type=55"), QStringLiteral("LightType=1")},
        {QStringLiteral("Type=59"), QStringLiteral("X=0"), QStringLiteral("Y=0"), QStringLiteral("Z=-2")}};
    int k = 1;
    for (const QStringList& v : values) {
        const bool load = v.first() == QStringLiteral("Type=37");
        lines << QStringLiteral("[Command_%1]").arg(k) << v << QStringLiteral("CommandGUID=%1").arg(k + 1)
              << QStringLiteral("Address=1") << QStringLiteral("StartTime=0")
              << (load ? QStringLiteral("Duration=300000000") : QStringLiteral("Duration=1"));
        ++k;
    }
    const QString project = WriteProjectLines(QStringLiteral("modifier_object"), lines);

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForProjectLayout(*program, log)) << log.toStdString();
    const QRegularExpression sizes(
        QStringLiteral(R"(Head\[0\]: Full\[0, 0, (\d+), (\d+)\] Used\[(\d+), (\d+), (\d+), (\d+)\])"));
    const QRegularExpressionMatch m = sizes.match(ProjectLayout(log));
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    const int fullW = m.captured(1).toInt(), fullH = m.captured(2).toInt();
    const QRect used(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    {
        auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
        ASSERT_TRUE(go->waitForFinished(kProgramTimeoutMs));
    }
    // The lift: an eighth of the viewport's height.
    const int lift = used.height() / 8;
    QImage screen;
    TModifierObjectFound found;
    QRect area;
    int leftTop = -1, rightTop = -1, leftBottom = -1, rightBottom = -1;
    // The program's output is read while waiting: a program that ended
    // (a sanitizer's report, say) ends the wait with what it wrote.
    bool ended = false;
    const bool deformed = zeltest::WaitUntil(
        [&] {
            log += QString::fromUtf8(program->readAllStandardError());
            ended = program->state() == zeltest::SpawnedProcess::NotRunning;
            if (ended) return true;
            screen = Screen();
            if (screen.isNull()) return false;
            int left = screen.width() - 1;
            while (left > 0 && (screen.pixel(left - 1, 2) & 0xFFFFFF) == 0) --left;
            area = QRect(left, 0, fullW, fullH).intersected(screen.rect());
            found = modifierObjectRed(screen, area);
            if (found.Count < 100) return false;
            leftTop = modifierObjectTopRed(screen, area, found.Left + 1);
            rightTop = modifierObjectTopRed(screen, area, found.Right - 1);
            leftBottom = modifierObjectBottomRed(screen, area, found.Left + 1);
            rightBottom = modifierObjectBottomRed(screen, area, found.Right - 1);
            return rightTop - leftTop > lift / 2;
        },
        kProgramTimeoutMs);
    log += QString::fromUtf8(program->readAllStandardError());
    ASSERT_FALSE(ended) << "the program ended, exit code " << program->exitCode() << "\n"
                        << log.right(20000).toStdString();
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("modifier_object"))));
    ASSERT_TRUE(deformed) << found.Count << " red pixels, left column " << leftTop << ".." << leftBottom
                          << ", right column " << rightTop << ".." << rightBottom << "\n"
                          << log.right(3000).toStdString();
    SCOPED_TRACE(QStringLiteral("output at %1,%2, used %3,%4 %5x%6, red %7..%8")
                     .arg(area.left())
                     .arg(area.top())
                     .arg(used.left())
                     .arg(used.top())
                     .arg(used.width())
                     .arg(used.height())
                     .arg(found.Left)
                     .arg(found.Right)
                     .toStdString());
    // Both corners of the left edge rise by the lift; the right edge keeps
    // the undeformed picture's rows (a quarter of the viewport's height
    // above and below its centre line).
    EXPECT_NEAR(rightTop - leftTop, lift, 4);
    EXPECT_NEAR(rightBottom - leftBottom, lift, 4);
    // The modifier's centre lies on the picture's top-left corner, 14 of its
    // 16 pixels on a picture width: the second column of vertices (1/16 of
    // the width in) samples 5/8 white, the third and all after it black.
    const double column = (found.Right - found.Left + 1) / 16.0;
    EXPECT_NEAR(rightTop - modifierObjectTopRed(screen, area, found.Left + int(std::lround(column))), lift * 5.0 / 8.0,
                3);
    for (const int x : {found.Left + int(std::lround(2 * column)) + 1, (found.Left + found.Right) / 2})
        EXPECT_EQ(modifierObjectTopRed(screen, area, x), rightTop) << "column " << x;
    const double centreY = area.top() + used.top() + used.height() / 2.0;
    EXPECT_NEAR(rightTop, centreY - used.height() / 4.0, 4);
    EXPECT_NEAR(rightBottom + 1, centreY + used.height() / 4.0, 4);
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("the modified vertices were not written")))
        << log.right(3000).toStdString();
}

}  // namespace
