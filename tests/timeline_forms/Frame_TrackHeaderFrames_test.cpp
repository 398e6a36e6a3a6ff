// The frames of a visual object track's header: the player frame's
// positions strip (gradient and cursor lines per player, nothing without a
// duration), the track frame's object state strip (the locator inside the
// loaded command, clamped at both ends), repaints only on changed values,
// and the subtrack selector kept inside the work area, answering OK however
// it is closed. Pictures go to screenshots/track_header_frames.png.
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include "foundation/ZEL_MessageBox.h"
#include "timeline/forms/Frame_TrackHeaderFrames.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The strip drawn into an image of its own size (white ground).
template <typename TPaint>
QImage PaintStrip(QWidget* Box, TPaint Paint) {
    QImage I(Box->size(), QImage::Format_ARGB32);
    I.fill(Qt::white);
    QPainter P(&I);
    Paint(P);
    return I;
}

bool IsBlack(QRgb C) { return qRed(C) < 20 && qGreen(C) < 20 && qBlue(C) < 20; }

TEST(TrackHeaderFrames, PlayerPositionsStrip) {
    TFrame_AVPlayerControls F(nullptr);
    F.resize(TFrame_AVPlayerControls::FrameWidth, TFrame_AVPlayerControls::FrameHeight);
    F.show();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return F.isVisible(); }));
    TFramePaintBox* Box = F.PaintBox_Positions;
    const int W = Box->width();
    ASSERT_GT(W, 50);
    const auto Strip = [&] { return PaintStrip(Box, [&](QPainter& P) { F.PaintBox_PositionsPaint(P); }); };
    const QRgb Teal = TFrame_AVPlayerControls::PlayingColor;

    // No duration: nothing is drawn.
    F.UpdatePositions(0, 50, -1, 1.0f, 1.0f);
    EXPECT_EQ(Strip(), PaintStrip(Box, [](QPainter&) {}));

    struct TCase {
        int64_t Position;
        int CursorX;  // where the teal cursor stands
        bool Gradient;
    };
    const TCase Cases[] = {
        {50, int(50.0 / 100 * W), true},  // half way
        {0, 1, false},                    // at the start: no gradient, cursor at 1
        {250, W - 1, true},               // beyond the end: full width, cursor at the last pixel
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Position);
        F.UpdatePositions(100, C.Position, -1, 1.0f, 1.0f);
        const QImage I = Strip();
        EXPECT_EQ(I.pixel(C.CursorX, 0), Teal);
        if (C.CursorX + 2 < W) EXPECT_TRUE(IsBlack(I.pixel(C.CursorX + 2, 0)));
        if (C.CursorX - 2 >= 0) EXPECT_TRUE(IsBlack(I.pixel(C.CursorX - 2, 0)));
        // The gradient darkens towards the cursor (paused: grey).
        if (C.Gradient) EXPECT_LT(qGray(I.pixel(C.CursorX - 4, 0)), qGray(I.pixel(0, 0)));
    }
    // A second player with blend factor 0: no gradient of its own, but its
    // cursor lines.
    F.UpdatePositions(100, -1, 50, 1.0f, 0.0f);
    const QImage Faded = Strip();
    EXPECT_EQ(Faded.pixel(int(0.5 * W), 0), Teal);
    EXPECT_EQ(Faded.pixel(int(0.5 * W) - 10, 0), qRgb(255, 255, 255));

    // Same values again: no repaint; a change of the playing state: one.
    zeltest::RunEventsFor(50);
    const int Paints = Box->PaintCount();
    F.UpdatePositions(100, -1, 50, 1.0f, 0.0f);
    F.UpdateIsPlaying(false);
    zeltest::RunEventsFor(50);
    EXPECT_EQ(Box->PaintCount(), Paints);
    // The glyph stays as the form made it until the state changes.
    const QString Glyph = F.scGPThemedGlyphButton_Play->text();
    F.UpdateIsPlaying(true);
    EXPECT_EQ(F.scGPThemedGlyphButton_Play->text(), Glyph);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Box->PaintCount() > Paints; }));
    F.UpdateIsPlaying(false);
    EXPECT_NE(F.scGPThemedGlyphButton_Play->text(), Glyph);
    EXPECT_EQ(F.scGPThemedGlyphButton_Play->toolTip(), QStringLiteral("Start / Stop"));
    EXPECT_EQ(F.MouseUpDownEdit_PlayPosition->toolTip(), QStringLiteral("Playposition"));
}

TEST(TrackHeaderFrames, ObjectStateStrip) {
    TFrame_mirevo_TrackControls F(nullptr);
    F.resize(TFrame_mirevo_TrackControls::FrameWidth, TFrame_mirevo_TrackControls::FrameHeight);
    F.show();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return F.isVisible(); }));
    TFramePaintBox* Box = F.PaintBox_ObjectStateInfos;
    const int W = Box->width();
    const auto Strip = [&] { return PaintStrip(Box, [&](QPainter& P) { F.PaintBox_ObjectStateInfosPaint(P); }); };
    const TTrackControlsColor Red{1.0f, 0.0f, 0.0f, 1.0f};

    F.UpdatePositions(100, 100, 150, Red);  // start = end: empty
    EXPECT_EQ(Strip(), PaintStrip(Box, [](QPainter&) {}));
    struct TCase {
        int64_t Locator;
        int X;
    };
    const TCase Cases[] = {{150, int(0.5 * W)}, {50, 1}, {400, W - 1}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Locator);
        F.UpdatePositions(100, 200, C.Locator, Red);
        const QImage I = Strip();
        EXPECT_EQ(I.pixel(C.X, 0), qRgb(255, 255, 255));
        if (C.X + 2 < W) EXPECT_TRUE(IsBlack(I.pixel(C.X + 2, 0)));
        if (C.X - 2 >= 0) EXPECT_TRUE(IsBlack(I.pixel(C.X - 2, 0)));
    }
    // Half way: red grows towards the line from both sides.
    F.UpdatePositions(100, 200, 150, Red);
    const QImage Half = Strip();
    EXPECT_GT(qRed(Half.pixel(W / 2 - 4, 0)), 200);
    EXPECT_LT(qGreen(Half.pixel(W / 2 - 4, 0)), qGreen(Half.pixel(2, 0)));
    EXPECT_LT(qGreen(Half.pixel(W / 2 + 5, 0)), qGreen(Half.pixel(W - 2, 0)));
    EXPECT_EQ(F.scButton_DrawOrder->toolTip(), QStringLiteral("Draw order"));

    // While playing the locator moves on every pass, far less than a column
    // of a long command: the strip repaints only when what it shows changes.
    struct TRepaintCase {
        const char* Name;
        int64_t Start, End, Locator;
        TTrackControlsColor Color;
        bool Repaints;
    };
    const int64_t Column = 100000 / W;  // positions per column
    const TTrackControlsColor Blue{0.0f, 0.0f, 1.0f, 1.0f};
    const TRepaintCase Moves[] = {
        {"a long command", 0, 100000, 25000, Red, true},
        {"inside the column", 0, 100000, 25010, Red, false},
        {"the next columns", 0, 100000, 25000 + 2 * Column, Red, true},
        {"another colour", 0, 100000, 25000 + 2 * Column, Blue, true},
        {"no command", 0, 0, 50000, Blue, true},
        {"no command, locator moves", 0, 0, 60000, Blue, false},
        {"no command, colour changes", 0, 0, 60000, Red, false},
    };
    for (const TRepaintCase& C : Moves) {
        SCOPED_TRACE(C.Name);
        zeltest::RunEventsFor(30);
        const int Before = Box->PaintCount();
        const QImage Shown = Strip();
        F.UpdatePositions(C.Start, C.End, C.Locator, C.Color);
        zeltest::RunEventsFor(30);
        EXPECT_EQ(Box->PaintCount() > Before, C.Repaints);
        // No repaint: the pixels are the ones drawn before.
        if (!C.Repaints) EXPECT_EQ(Strip(), Shown);
    }
    F.UpdatePositions(100, 200, 150, Red);

    // Both frames as the header shows them.
    TFrame_AVPlayerControls P(nullptr);
    P.resize(TFrame_AVPlayerControls::FrameWidth, TFrame_AVPlayerControls::FrameHeight);
    P.UpdatePositions(100, 40, 70, 1.0f, 0.5f);
    QImage Both(TFrame_mirevo_TrackControls::FrameWidth,
                TFrame_mirevo_TrackControls::FrameHeight + TFrame_AVPlayerControls::FrameHeight, QImage::Format_ARGB32);
    Both.fill(Qt::lightGray);
    F.render(&Both);
    P.render(&Both, QPoint(0, TFrame_mirevo_TrackControls::FrameHeight));
    EXPECT_EQ(Both.pixel(F.Panel_ObjectStateInfos->x() + Box->x() + W / 2, F.Panel_ObjectStateInfos->y() + Box->y()),
              qRgb(255, 255, 255));
    EXPECT_TRUE(Both.save(zeltest::screenshotPath(QStringLiteral("track_header_frames"))));
}

TEST(TrackHeaderFrames, SubtrackSelectorStaysInTheWorkAreaAndAnswersOK) {
    QScreen* Screen = QGuiApplication::primaryScreen();
    ASSERT_NE(Screen, nullptr);
    const QRect Area = Screen->availableGeometry();
    struct TCase {
        QPoint At;
        int Top;  // -1: the point's own y
    };
    const TCase Cases[] = {
        {QPoint(Area.left() + 10, Area.bottom() - 20), -2},  // moved up
        {QPoint(Area.left() + 10, Area.top() + 30), -1},     // stays
    };
    int Shown = 0;
    for (const TCase& C : Cases) {
        QRect Geometry;
        int Filled = 0;
        // Filled when it shows, then closed with its close box.
        const bool Ok = ShowSubtrackSelector(
            C.At,
            [&](QObject*) {
                ++Filled;
                TFormSubtrackSelector* F = SubtrackSelector();
                Geometry = F->frameGeometry();
                F->scCheckListBox_Subtracks->clear();
                F->scCheckListBox_Subtracks->addItem(QStringLiteral("Object"));
                QTimer::singleShot(0, F, [F] { F->close(); });
            },
            [](QObject*) {});
        EXPECT_TRUE(Ok);
        EXPECT_EQ(Filled, 1);
        ++Shown;
        if (C.Top == -1) EXPECT_EQ(Geometry.top(), C.At.y());
        if (C.Top == -2) EXPECT_LE(Geometry.top() + Geometry.height() - 1, Area.bottom());
    }
    EXPECT_EQ(Shown, 2);
    ASSERT_NE(SubtrackSelector(), nullptr);
    EXPECT_EQ(SubtrackSelector()->windowTitle(), QStringLiteral("Select subtracks..."));
    FreeSubtrackSelector();
}

}  // namespace
