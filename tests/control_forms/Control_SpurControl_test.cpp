#include "control/forms/Control_SpurControl.h"
#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "control_forms/ControlTrackFixture.h"
#include "project/Datei_SectionItem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

using controltest::TControlTrackFixture;
using tltest::TTimeline;

TEST_F(TControlTrackFixture, NewTrackShowsIDAndCommentTogglesAndKeepsThemWithoutSavedItems) {
    ASSERT_NE(Track, nullptr);
    EXPECT_EQ(Track->SpurTypeDescription(), "Control");
    for (int i = 0; i < TControlSpurControl::ToggleCount; ++i) EXPECT_EQ(Track->TextShown(i), i < 2) << i;

    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("track.txt");
    auto Write = [&](const QString& Section) {
        TSectionItemDatei File;
        File.SetDateiName(Path);
        ASSERT_TRUE(File.SetMode(pdmWriting));
        File.WriteString("Other", "X", "1");
        if (!Section.isEmpty()) Track->WriteData(File, Section);
        ASSERT_TRUE(File.ResetMode());
    };
    auto Load = [&](const QString& Section) {
        TSectionItemDatei File;
        File.SetDateiName(Path);
        ASSERT_TRUE(File.SetMode(pdmReading));
        Track->LoadData(File, Section);
    };

    // A project without the items keeps the state.
    Write(QString());
    Load("Track0");
    for (int i = 0; i < TControlSpurControl::ToggleCount; ++i) EXPECT_EQ(Track->TextShown(i), i < 2) << i;

    // Round trip of a changed set.
    Track->SubtrackButton[0]->setChecked(false);
    Track->SubtrackButton[7]->setChecked(true);
    Write("Track0");
    Track->SubtrackButton[0]->setChecked(true);
    Track->SubtrackButton[7]->setChecked(false);
    Load("Track0");
    EXPECT_FALSE(Track->TextShown(0));
    EXPECT_TRUE(Track->TextShown(7));
}

TEST_F(TControlTrackFixture, HeaderLayoutKeepsTogglesBetween13And20Pixels) {
    struct Case {
        int Width, Height, ButtonWidth;
        bool CommentVisible;
    };
    const int E = Track->EnableButton->x() + Track->EnableButton->width();
    for (const Case& C : {Case{2 * (E + 9 * 6), 60, 13, true}, Case{2 * (E + 9 * 16), 25, 16, true},
                          Case{2 * (E + 9 * 40), 24, 20, false}}) {
        Track->HeaderPanel->resize(C.Width, C.Height);
        Track->HeaderPanelResized();
        EXPECT_EQ(Track->SubtrackButton[0]->width(), C.ButtonWidth) << C.Width;
        EXPECT_EQ(Track->SubtrackButton[8]->x(), E + 8 * C.ButtonWidth) << C.Width;
        EXPECT_EQ(Track->SubTrackInfoSectionXPos(), std::max(E + 9 * C.ButtonWidth, C.Width - C.Width / 3));
        EXPECT_EQ(Track->CommentField->isVisibleTo(Track->HeaderPanel), C.CommentVisible) << C.Height;
    }
}

TEST_F(TControlTrackFixture, EnableStateLivesInTheControlManager) {
    EXPECT_FALSE(Track->GetTrackEnabled());  // no control manager: off, no crash
    Track->Enable_Track(true);
    TControlManager Manager;
    TTimeline Second(800, 300);
    Second.AddTracks(1, ControlSpurControlClass());
    auto* Other = static_cast<TControlSpurControl*>(Second.Control->GetTrackCtrl(0));
    ASSERT_NE(Other, nullptr);
    Track->Enable_Track(true);
    EXPECT_TRUE(Manager.Enabled());
    EXPECT_TRUE(Other->GetTrackEnabled());
    Track->EnableButton->click();
    EXPECT_FALSE(Manager.Enabled());
    EXPECT_FALSE(Other->GetTrackEnabled());
}

TEST_F(TControlTrackFixture, EnableGlyphIsThePaintersSquareInBothStates) {
    // The square as a painter draws it: a frame of the pen, the brush inside.
    const auto painted = [](bool Enabled) {
        QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter G(&image);
        G.setPen(QColor(40, 40, 40));
        G.setBrush(Enabled ? QColor(40, 200, 60) : QColor(130, 130, 130));
        G.drawRect(1, 1, 9, 9);
        G.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    };
    TControlManager Manager;  // holds the enabled state
    for (const bool Enabled : {true, false, true}) {
        Track->Enable_Track(Enabled);
        Track->DisplaySettings();
        ASSERT_EQ(Track->GetTrackEnabled(), Enabled);
        const QImage shown =
            Track->EnableButton->icon().pixmap(12, 12).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, painted(Enabled)) << Enabled;
    }
}

TEST_F(TControlTrackFixture, ChannelCaptionsFollowTheLocator) {
    Add<TControlCommand>(0, 1000, "5", "Intro");
    Add<TControlCommand>(1, 500, "", "Lights");
    Timeline.Control->SetLocator(0);
    Track->DisplayStatus();
    EXPECT_EQ(Track->ChannelCaption(0, 0), "Control-command [0]");
    EXPECT_EQ(Track->ChannelCaption(0, 1), " - [1]: ");
    EXPECT_EQ(Track->ChannelCaption(1, 0), "ControlState-command [0]");
    Timeline.Control->SetLocator(1500);
    Track->DisplayStatus();
    EXPECT_EQ(Track->ChannelCaption(0, 0), " - [0]: ID[5] Intro");
    EXPECT_EQ(Track->ChannelCaption(0, 1), " - [1]: Lights");
}

TEST_F(TControlTrackFixture, PaintsCommandBandsInTheirColour) {
    Timeline.SetView(100000, 0, 100000);
    auto* C = Add<TControlCommand>(0, 20000, "1", "Start");
    C->SetIDColor(0x0000FF);  // red (stored as BBGGRR)
    auto* S = Add<TZELWebControlStateCommand>(0, 50000, "S1", "Web");
    S->SetControlStateColor(0x00FF00);  // green
    Timeline.Host.show();
    Track->Invalidate();
    const QImage Shot = Track->grab().toImage();
    ASSERT_TRUE(Shot.save(zeltest::screenshotPath("control_track")));
    const int XC = Track->PositionToPixel(int64_t{40000}, true);
    const int XS = Track->PositionToPixel(int64_t{70000}, true);
    const int Half = Track->height() / 2;
    EXPECT_EQ(QColor(Shot.pixel(XC, Half - 3)).rgb(), QColor(255, 0, 0).rgb());
    EXPECT_EQ(QColor(Shot.pixel(XS, Half + Half - 3)).rgb(), QColor(0, 255, 0).rgb());
    // Before the first command the track shows no band.
    EXPECT_NE(QColor(Shot.pixel(Track->PositionToPixel(int64_t{10000}, true), Half - 3)).rgb(),
              QColor(255, 0, 0).rgb());
}

// Zoomed out, a row holds a command on nearly every pixel: the markers drawn
// together, the bands under them left out, must give the picture of each
// command's band and marker drawn in turn. Drawing them so over the painted
// track changes no pixel (the commands have no texts).
TEST_F(TControlTrackFixture, DenseCommandsLookAsEachDrawnInTurn) {
    Timeline.SetView(100000, 0, 100000);
    const int64_t PerPixel =
        std::max<int64_t>(1, Track->PixelToPosition(101, true) - Track->PixelToPosition(100, true));
    std::vector<TControlCommand*> Commands;
    // Row 0: one command a pixel, a second one on some pixels, two selected,
    // a gap of a few pixels (a band that shows) and a run two pixels apart.
    for (int X = 10; X < 60; ++X) Commands.push_back(Add<TControlCommand>(0, X * PerPixel, {}, {}));
    for (int X = 20; X < 24; ++X) Commands.push_back(Add<TControlCommand>(0, X * PerPixel + PerPixel / 2, {}, {}));
    for (int X = 66; X < 90; X += 2) Commands.push_back(Add<TControlCommand>(0, X * PerPixel, {}, {}));
    for (int X = 95; X < 98; ++X) Commands.push_back(Add<TControlCommand>(1, X * PerPixel, {}, {}));
    Commands[15]->SetSelected(true);
    Commands[16]->SetSelected(true);
    Commands[40]->SetSelected(true);
    Commands[60]->SetIDColor(0x0000FF);
    Timeline.Host.show();
    Track->Invalidate();
    const QImage Shot = Track->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(Shot.save(zeltest::screenshotPath("control_track_dense")));

    QImage Drawn = Shot;
    QPainter G(&Drawn);
    TCommandList* L = Commands.front()->GetParentCommandList();
    ASSERT_NE(L, nullptr);
    for (int c = 0; c < 2; ++c) {
        const TSubTrackRowGeometry Row = Track->CalcCommandYPosVars(0, c);
        const int N = L->GetCommandsByChannelCountForChannel(c);
        ASSERT_GT(N, 0);
        for (int i = 0; i < N; ++i) {
            TCustomCommand* C = L->GetCommandsByChannel(c, i);
            TCustomCommand* Next = i + 1 < N ? L->GetCommandsByChannel(c, i + 1) : nullptr;
            const int X1 = Track->PositionToPixel(C->StartZeit(), true);
            const int XNext = Next ? Track->PositionToPixel(Next->StartZeit(), true) : Track->width();
            if (Next && XNext == X1) continue;
            const int X2 = std::min(XNext, Track->width());
            const auto* K = static_cast<TControlCommand*>(C);
            const QColor Fill = K->IDColor() == 0x0000FF ? QColor(255, 0, 0) : QColor(90, 130, 200);
            G.fillRect(QRect(X1, Row.Top, std::max(2, X2 - X1), std::max(1, Row.Height - 1)), Fill);
            G.fillRect(QRect(X1, Row.Top - 1, 2, Row.Height + 1), C->Selected() ? Qt::red : Qt::black);
        }
    }
    G.end();
    // The line between two sub-track rows is drawn over the lower row's
    // markers.
    const int Between = Track->CalcCommandYPosVars(0, 1).Top - 1;
    int Differing = 0;
    for (int y = 0; y < Shot.height(); ++y)
        for (int x = 0; x < Shot.width(); ++x) Differing += y != Between && Shot.pixel(x, y) != Drawn.pixel(x, y);
    EXPECT_EQ(Differing, 0);
    // The selected markers show.
    const TSubTrackRowGeometry Row0 = Track->CalcCommandYPosVars(0, 0);
    EXPECT_EQ(QColor(Shot.pixel(Track->PositionToPixel(Commands[40]->StartZeit(), true), Row0.Top)).rgb(),
              QColor(Qt::red).rgb());
}

// A track of more rows than it is high: the rows that show are drawn as ever,
// the one cut by the bottom edge included (its band and its text's top).
TEST_F(TControlTrackFixture, PaintsTheRowsThatShowWhenMoreLieBelow) {
    Timeline.SetView(100000, 0, 100000);
    for (int Channel = 0; Channel < 100; ++Channel)
        for (int k = 0; k < 4; ++k)
            Add<TControlCommand>(Channel, 20000 * k + 500 * Channel, QString::number(k), QStringLiteral("Cue"))
                ->SetIDColor(k % 2 ? 0x0000FF : 0xFF0000);
    Timeline.Host.show();
    Track->Invalidate();
    const QImage Shot = Track->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(Shot.save(zeltest::screenshotPath("control_track_rows_below")));
    // The last row that starts inside the track: the bottom edge cuts it or
    // lies right below it.
    int Cut = -1;
    for (int Channel = 0; Channel < 100; ++Channel)
        if (Track->CalcCommandYPosVars(0, Channel).Top <= Shot.height() - 1) Cut = Channel;
    ASSERT_GT(Cut, 0);
    ASSERT_LT(Cut, 99) << "all rows fit into the track";
    const TSubTrackRowGeometry Row = Track->CalcCommandYPosVars(0, Cut);
    // The second command of the cut row (red) fills its band up to the edge.
    const int X = Track->PositionToPixel(int64_t{20000 + 500 * Cut + 15000}, true);
    EXPECT_EQ(QColor(Shot.pixel(X, Row.Top)).rgb(), QColor(255, 0, 0).rgb());
}

}  // namespace
