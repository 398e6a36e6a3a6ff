// The wave track: its subtracks and command lists, and the header's mute
// button and volume slider, which work on the wave mixer's address settings
// shared by every row of an address.

#include "audio/forms/Wave_SpurControl.h"
#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "foundation/forms/SchiebeRegler_Component.h"
#include "support/TestSupport.h"
#include "timeline_forms/TimelineFixture.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using tltest::TTimeline;

struct TWaveTrackFixture : ::testing::Test {
    TWaveTrackFixture() : Timeline(800, 400) {
        static bool Registered = false;
        if (!Registered) {
            Registered = true;
            RegisterWaveCommandClasses();
            RegisterSpurControlClass(&WaveSpurControlClass());
        }
        Mixer = std::make_unique<TWaveMixer>(nullptr);
        for (int a = 0; a <= WaveCommand_MAXAddress; ++a) Mixer->SetMutedForAddress(a, false);
        Timeline.AddTracks(4, WaveSpurControlClass());
        for (int i = 0; i < 4; ++i) Tracks.push_back(static_cast<TWaveSpurControl*>(Timeline.Control->GetTrackCtrl(i)));
    }
    ~TWaveTrackFixture() override { Mixer.reset(); }

    TTimeline Timeline;
    std::unique_ptr<TWaveMixer> Mixer;
    std::vector<TWaveSpurControl*> Tracks;
};

TEST_F(TWaveTrackFixture, ClassAndCommandLists) {
    ASSERT_EQ(TWaveMixer::GlobalWaveMixer.load(), Mixer.get());
    TWaveSpurControl* T = Tracks[0];
    EXPECT_EQ(T->SpurTypeDescription(), QStringLiteral("Sound"));
    EXPECT_EQ(WaveSpurControlClass().MaxAddress(), 7);
    T->SetAddress(3);
    EXPECT_EQ(T->UsedCommandListCount(), 2);
    EXPECT_EQ(T->UsedCommandList(2, 3), nullptr);
    ASSERT_NE(T->UsedCommandList(0, 3), nullptr);
    EXPECT_EQ(&T->UsedCommandList(0, 3)->CommandClass(), &TWaveReferenceCommand::Class());
    EXPECT_EQ(&T->UsedCommandList(1, 3)->CommandClass(), &TWaveVolumeCommand::Class());
    int Count = 0;
    EXPECT_TRUE(T->Used_Num_Values_For_SubTrackCommandClass(Count, &TWaveVolumeCommand::Class()));
    EXPECT_EQ(Count, Mixer->Channels());
    EXPECT_EQ(T->Used_Value_Name_For_SubTrackCommandClass(0, &TWaveVolumeCommand::Class()),
              Mixer->ChannelDescription(0, true));
    EXPECT_FALSE(T->Used_Num_Values_For_SubTrackCommandClass(Count, &TWaveReferenceCommand::Class()));
}

TEST_F(TWaveTrackFixture, RowsOfOneAddressShareMuteAndVolume) {
    Tracks[0]->SetAddress(3);
    Tracks[1]->SetAddress(3);
    Tracks[0]->MuteButtonClick(1000);
    EXPECT_TRUE(Mixer->MutedForAddress(3));
    EXPECT_FALSE(Tracks[1]->GetTrackEnabled());
    // The slider of one row moves the other's without firing its event.
    bool OtherFired = false;
    Tracks[1]->VolumeRegler->OnValueChanged = [&](QObject*, bool) { OtherFired = true; };
    Tracks[0]->VolumeRegler->SetValue(50);
    EXPECT_EQ(Mixer->VolumeForAddress(3), 512);
    EXPECT_EQ(Tracks[1]->VolumeRegler->Value(), 50);
    EXPECT_FALSE(OtherFired);
}

TEST_F(TWaveTrackFixture, MuteClicksOnSelectedRowsAndDoubleClicks) {
    Tracks[0]->SetAddress(1);
    Tracks[1]->SetAddress(2);
    Tracks[2]->SetAddress(4);
    Tracks[0]->SetTrackSelected(true);
    Tracks[1]->SetTrackSelected(true);
    Mixer->SetMutedForAddress(2, true);
    // Both selected addresses take the negation of address 1's state.
    Tracks[0]->MuteButtonClick(1000);
    EXPECT_TRUE(Mixer->MutedForAddress(1));
    EXPECT_TRUE(Mixer->MutedForAddress(2));
    EXPECT_FALSE(Mixer->MutedForAddress(4));
    Tracks[0]->SetTrackSelected(false);
    Tracks[1]->SetTrackSelected(false);

    // All muted: a double click on address 4 leaves it the only one playing.
    for (int a = 0; a <= 7; ++a) Mixer->SetMutedForAddress(a, true);
    Tracks[2]->MuteButtonClick(5000);
    EXPECT_FALSE(Mixer->MutedForAddress(4));
    Tracks[2]->MuteButtonClick(5100);
    for (int a = 0; a <= 7; ++a) EXPECT_EQ(Mixer->MutedForAddress(a), a != 4) << a;
    // A third click 200 ms later is another double click.
    Tracks[2]->MuteButtonClick(5300);
    for (int a = 0; a <= 7; ++a) EXPECT_EQ(Mixer->MutedForAddress(a), a != 4) << a;
    // Much later a single click toggles again.
    Tracks[2]->MuteButtonClick(9000);
    EXPECT_TRUE(Mixer->MutedForAddress(4));
}

TEST_F(TWaveTrackFixture, HeaderShowsMuteStateAndVolume) {
    Tracks[0]->SetAddress(0);
    Mixer->SetVolumeForAddress(0, 1536);
    Mixer->SetMutedForAddress(0, false);
    Tracks[0]->DisplaySettings();
    EXPECT_EQ(Tracks[0]->VolumeRegler->Value(), 150);
    QImage Unmuted = Tracks[0]->MuteButton->grab().toImage();
    Mixer->SetMutedForAddress(0, true);
    Tracks[0]->DisplaySettings();
    QImage Muted = Tracks[0]->MuteButton->grab().toImage();
    EXPECT_NE(Unmuted, Muted);
    // The muted glyph is drawn in red.
    bool Red = false;
    for (int y = 0; y < Muted.height() && !Red; ++y)
        for (int x = 0; x < Muted.width() && !Red; ++x) {
            const QColor C = Muted.pixelColor(x, y);
            Red = C.red() > 150 && C.green() < 100 && C.blue() < 100;
        }
    EXPECT_TRUE(Red);
    const QImage Shot = Timeline.Control->grab().toImage();
    EXPECT_TRUE(Shot.save(zeltest::screenshotPath(QStringLiteral("wave_track"))));
}

TEST_F(TWaveTrackFixture, WaveReferenceDrawsItsAreaAndFadeOutline) {
    TWaveSpurControl* T = Tracks[0];
    T->SetAddress(0);
    TCommandListmanager* M = Timeline.Projekt->CommandListManager();
    TWaveReferenceCommand* W = nullptr;
    {
        TCommandAccess Access(M, true);
        W = new TWaveReferenceCommand(M);
        W->SetAddress(0);
        W->SetStartZeit(10000000);
        W->SetDauer(20000000);
        W->GetParentCommandList();
        W->CheckRecalcCalulatedPositions(true, false);
        W->SetFadeIn(10000000);
    }
    M->UpdateLists(true, true);
    Timeline.SetView(600000000, 0, 40000000);
    T->Invalidate();
    const QImage Shot = T->grab().toImage();
    ASSERT_TRUE(Shot.save(zeltest::screenshotPath(QStringLiteral("wave_reference"))));
    const int X1 = T->PositionToPixel(int64_t(10000000), false);
    const int X2 = T->PositionToPixel(int64_t(30000000), false);
    const int XIn = T->PositionToPixel(int64_t(20000000), false);
    ASSERT_GT(X2 - X1, 40);
    const int Top = T->SubTrackY(1) + 1;
    const int Bottom = T->SubTrackBottom(1) - 1;
    // Inside the command the background differs from the empty track.
    const int Mid = (Top + Bottom) / 2;
    EXPECT_NE(Shot.pixelColor((X1 + X2) / 2, Mid), Shot.pixelColor(X2 + 20, Mid));
    // The fade outline climbs from the start's bottom to the fade-in's top:
    // half way along it lies near half the height.
    auto Drawn = [&](int X, int Y) {
        for (int dy = -2; dy <= 2; ++dy)
            if (Shot.pixelColor(X, Y + dy) != Shot.pixelColor(X, Top + (Bottom - Top) / 4 * 3 + 3)) return true;
        return false;
    };
    EXPECT_TRUE(Drawn((X1 + XIn) / 2, (Top + Bottom) / 2));
}

}  // namespace
