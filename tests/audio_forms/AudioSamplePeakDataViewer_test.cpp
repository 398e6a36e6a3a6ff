// The level meters: bars that fall back, peak-hold marks that sink after
// their hold time, the range that widens for levels above full scale, the
// reset, and the four meters of the waveplayers sharing the frame's width.

#include "audio/forms/AudioSamplePeakDataViewer.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_PaintResources.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

TSample64 MeterLevels(std::initializer_list<double> Values) {
    TSample64 S{};
    int i = 0;
    for (double V : Values) S.F[i++] = V;
    return S;
}

// A frame of four meters, 200x20, in a shown window.
struct TShownMeters {
    QWidget Host;
    TFrame_MultiAudioSamplePeakDataViewer* Frame = new TFrame_MultiAudioSamplePeakDataViewer(&Host);
    TShownMeters() {
        Host.resize(300, 40);
        Frame->setGeometry(0, 0, 200, 20);
        Host.show();
    }
};

// The meter's letter is the tracks' small header font (the same font, so the
// engine loaded for the headers draws it) while the program's font is the
// headers' family.
TEST(AudioSamplePeakDataViewer, LetterIsTheHeadersSmallFont) {
    UpdateDGIPFonts();
    ASSERT_NE(HeaderFontSmall, nullptr);
    if (QApplication::font().family() != HeaderFontSmall->family()) GTEST_SKIP() << "another program font";
    TFrame_AudioSamplePeakDataViewer Meter;
    EXPECT_EQ(Meter.Label_Info->font().key(), HeaderFontSmall->key());
}

TEST(AudioSamplePeakDataViewer, BarFallsBackAndPeakMarkHoldsThenSinks) {
    TFrame_AudioSamplePeakDataViewer Meter;
    Meter.Ausschlag(MeterLevels({0.5}), 1, 0, 1000);
    EXPECT_DOUBLE_EQ(Meter.PeakLevel(0), 0.5);
    EXPECT_DOUBLE_EQ(Meter.PeakHoldLevel(0), 0.5);
    // The full range (1.0) falls in 1000 ms: 0.5 is gone after 500 ms.
    Meter.Ausschlag(MeterLevels({0.0}), 1, 0, 1250);
    EXPECT_NEAR(Meter.PeakLevel(0), 0.25, 1e-9);
    Meter.Ausschlag(MeterLevels({0.0}), 1, 0, 1500);
    EXPECT_NEAR(Meter.PeakLevel(0), 0.0, 1e-9);
    // The mark holds for 1000 ms, then sinks by 0.005 per call.
    Meter.Ausschlag(MeterLevels({0.0}), 1, 0, 2000);
    EXPECT_DOUBLE_EQ(Meter.PeakHoldLevel(0), 0.5);
    Meter.Ausschlag(MeterLevels({0.0}), 1, 0, 2001);
    EXPECT_NEAR(Meter.PeakHoldLevel(0), 0.495, 1e-9);
    Meter.Ausschlag(MeterLevels({0.0}), 1, 0, 2002);
    EXPECT_NEAR(Meter.PeakHoldLevel(0), 0.49, 1e-9);
    EXPECT_DOUBLE_EQ(Meter.AllTimeMaxLevel(0), 0.5);
    // A level that is not a number never reaches the bar.
    Meter.Ausschlag(MeterLevels({std::nan("")}), 1, 0, 2003);
    EXPECT_DOUBLE_EQ(Meter.PeakLevel(0), 0.0);
}

TEST(AudioSamplePeakDataViewer, IndolenceIsKeptInItsRange) {
    TFrame_AudioSamplePeakDataViewer Meter;
    const std::pair<int, int> Cases[] = {{10, 50}, {20000, 10000}, {300, 300}};
    for (auto [Written, Kept] : Cases) {
        Meter.SetIndolence(Written);
        EXPECT_EQ(Meter.Indolence(), Kept) << Written;
    }
}

TEST(AudioSamplePeakDataViewer, LevelAboveFullScaleWidensTheRangeUntilReset) {
    TFrame_AudioSamplePeakDataViewer Meter;
    Meter.resize(220, 20);
    Meter.show();
    Meter.Ausschlag(MeterLevels({0.5, 1.0}), 2, 0, 1000);
    const QImage Normal = Meter.Panel_DataView->grab().toImage();
    Meter.Ausschlag(MeterLevels({0.5, 2.0}), 2, 30000000, 1001);
    QImage Wide = Meter.Panel_DataView->grab().toImage();
    EXPECT_DOUBLE_EQ(Meter.Bereich(), 2.0);
    ASSERT_TRUE(Wide.save(zeltest::screenshotPath(QStringLiteral("level_meter"))));
    // The first channel's bar of 0.5 now ends at a quarter of the width, not
    // half of it; above the level is red (the max area), at 0.5 teal.
    const int W = Meter.Panel_DataView->width();
    const int Y0 = Meter.Panel_DataView->height() / 4;
    const int Y1 = 3 * Meter.Panel_DataView->height() / 4;
    EXPECT_EQ(Normal.pixelColor(W / 2 - 3, Y0), QColor(0, 128, 128));
    EXPECT_NE(Wide.pixelColor(W / 2 - 3, Y0), QColor(0, 128, 128));
    EXPECT_EQ(Wide.pixelColor(W / 4 - 3, Y0), QColor(0, 128, 128));
    EXPECT_EQ(Wide.pixelColor(W - 4, Y1), QColor(Qt::red));
    EXPECT_TRUE(Meter.InfoText().startsWith(QStringLiteral("2 channels (Doubleclick: Reset)")));
    EXPECT_TRUE(Meter.InfoText().contains(QStringLiteral("2: ")));

    QTest::mouseDClick(Meter.Panel_DataView, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Meter.Bereich(), 1.0);
    EXPECT_DOUBLE_EQ(Meter.AllTimeMaxLevel(1), 0.0);
    EXPECT_DOUBLE_EQ(Meter.PeakHoldLevel(1), 0.0);
}

TEST(AudioSamplePeakDataViewer, FourMetersShowThoseInUse) {
    TShownMeters Shown;
    TFrame_MultiAudioSamplePeakDataViewer* Frame = Shown.Frame;
    EXPECT_EQ(Frame->GetViewer(4), nullptr);
    EXPECT_EQ(Frame->GetViewer(2)->Label_Info->text(), QStringLiteral("C"));
    // Two of four players in use: two meters of half the width.
    for (int p = 0; p < 4; ++p) Frame->UpdateViewerVisibility(p, p == 1 || p == 3);
    Frame->UpdateVisibility();
    EXPECT_TRUE(Frame->isVisible());
    EXPECT_FALSE(Frame->GetViewer(0)->isVisible());
    EXPECT_EQ(Frame->GetViewer(1)->geometry(), QRect(0, 0, 100, 20));
    EXPECT_EQ(Frame->GetViewer(3)->geometry(), QRect(100, 0, 100, 20));
    // None in use: the frame hides.
    for (int p = 0; p < 4; ++p) Frame->UpdateViewerVisibility(p, false);
    Frame->UpdateVisibility();
    EXPECT_FALSE(Frame->isVisible());
}

// A meter is made when it is first to show or asked for; one not made is at
// rest, is not made to hide, and a later one starts as a new meter stands.
TEST(AudioSamplePeakDataViewer, MetersAreMadeWhenFirstAskedFor) {
    TShownMeters Shown;
    TFrame_MultiAudioSamplePeakDataViewer* Frame = Shown.Frame;
    const auto made = [Frame] {
        int Count = 0;
        for (int p = 0; p < 4; ++p) Count += Frame->MadeViewer(p) != nullptr;
        return Count;
    };
    EXPECT_EQ(made(), 0);
    EXPECT_EQ(Frame->MadeViewer(-1), nullptr);
    EXPECT_EQ(Frame->MadeViewer(4), nullptr);
    EXPECT_TRUE(Frame->AtRest());
    for (int p = 0; p < 4; ++p) Frame->UpdateViewerVisibility(p, false);
    Frame->UpdateVisibility();
    EXPECT_EQ(made(), 0) << "hiding makes none";
    EXPECT_TRUE(Frame->isHidden());

    Frame->UpdateViewerVisibility(3, true);
    Frame->UpdateVisibility();
    ASSERT_EQ(made(), 1);
    TFrame_AudioSamplePeakDataViewer* D = Frame->MadeViewer(3);
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->Label_Info->text(), QStringLiteral("D"));
    EXPECT_TRUE(Frame->isVisible());
    EXPECT_EQ(D->geometry(), QRect(0, 0, 200, 20)) << "the one shown takes the width";
    EXPECT_DOUBLE_EQ(D->PeakLevel(0), 0.0);
    EXPECT_TRUE(Frame->AtRest());

    // Asked for, a meter is made hidden, once.
    TFrame_AudioSamplePeakDataViewer* A = Frame->GetViewer(0);
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(Frame->GetViewer(0), A);
    EXPECT_EQ(Frame->MadeViewer(0), A);
    EXPECT_TRUE(A->isHidden());
    EXPECT_EQ(A->Label_Info->text(), QStringLiteral("A"));
    Frame->UpdateVisibility();
    EXPECT_EQ(D->geometry(), QRect(0, 0, 200, 20));

    TSample64 Peak{};
    Peak.F[0] = 0.5;
    D->Ausschlag(Peak, 1, 0, 1000);
    EXPECT_FALSE(Frame->AtRest());
    EXPECT_DOUBLE_EQ(D->PeakLevel(0), 0.5);
}

}  // namespace
