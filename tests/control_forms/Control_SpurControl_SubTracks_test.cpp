// The control track as a subtrack track: its two rows come from the subtrack
// layout, their channel rows follow the channels in use and the channel
// captions reach the header.

#include "control/Control_Command.h"
#include "control/forms/Control_SpurControl.h"
#include "control_forms/ControlTrackFixture.h"
#include "project/Datei_SectionItem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class ControlTrackSubTracks : public controltest::TControlTrackFixture {};

TEST_F(ControlTrackSubTracks, RowsAndChannelsComeFromTheLayout) {
    ASSERT_NE(Track, nullptr);
    EXPECT_TRUE(Track->SpurClass().InheritsFrom(TCustomSubTracksSpurControl_ClassRef));
    EXPECT_EQ(Track->SubTracksTrack(), Track);
    EXPECT_EQ(Track->EnableButton, Track->EnabledButton);

    Add<TControlCommand>(2, 0, QString(), "Third");
    Track->SetSpurHeight(120);
    Timeline.Control->SetLocator(10);
    Track->DisplayStatus();
    TSubTrackSettings* S = Track->SubTrackSettings();
    ASSERT_EQ(S->SubTracks_Total(), 2);
    EXPECT_EQ(S->SubTrackChannelCount(0), 3);
    EXPECT_EQ(S->SubTrackChannelCount(1), 1);
    EXPECT_EQ(Track->height(), 120);     // the rows share the track's height
    EXPECT_EQ(Track->SubTrackY(1), 90);  // each channel row is one share
    EXPECT_EQ(S->SubTrackChannelCaption(0, 2), " - [2]: Third");

    // The layout is stored with the track.
    zeltest::ScopedDataRoot Root;
    TSectionItemDatei File;
    File.SetDateiName(Root.filePath("track.txt"));
    ASSERT_TRUE(File.SetMode(pdmWriting));
    Track->SetSubTrackVisible(1, false);
    Track->WriteData(File, "Track0");
    ASSERT_TRUE(File.ResetMode());
    ASSERT_TRUE(File.SetMode(pdmReading));
    EXPECT_FALSE(File.ReadBoolean("Track0", "Visible1", true));
    EXPECT_EQ(File.ReadInteger("Track0", "ChannelCount0", -1), 3);
}

// The idle pass calls DisplayStatus ten times a second: the captions are
// worked out again only when one of their inputs changed, and then they show
// the change.
TEST_F(ControlTrackSubTracks, CaptionsFollowTheirInputsOnly) {
    TControlCommand* First = Add<TControlCommand>(0, 100, QString(), "First");
    TZELWebControlStateCommand* State = Add<TZELWebControlStateCommand>(0, 100, "S", "State");
    Timeline.Control->SetLocator(200);
    TSubTrackSettings* S = Track->SubTrackSettings();
    Track->DisplayStatus();
    EXPECT_EQ(S->SubTrackChannelCaption(0, 0), " - [0]: First");
    EXPECT_EQ(S->SubTrackChannelCaption(1, 0), " - [0]: ID[S] State");
    int Passes = Track->CaptionPasses();
    Track->DisplayStatus();
    Track->DisplayStatus();
    EXPECT_EQ(Track->CaptionPasses(), Passes) << "nothing changed";

    struct TCase {
        const char* Change;
        std::function<void()> Do;
        int SubTrack, Channel;
        QString Caption;
    };
    const std::vector<TCase> Cases = {
        {"comment", [&] { First->SetComment("Renamed"); }, 0, 0, " - [0]: Renamed"},
        {"ID", [&] { First->SetID("A"); }, 0, 0, " - [0]: ID[A] Renamed"},
        {"state ID", [&] { State->SetControlStateID("T"); }, 1, 0, " - [0]: ID[T] State"},
        {"new channel", [&] { Add<TControlCommand>(1, 150, QString(), "Second"); }, 0, 1, " - [1]: Second"},
        {"locator", [&] { Timeline.Control->SetLocator(120); }, 0, 1, " - [1]: "},
        {"start", [&] { First->SetStartZeit(130); }, 0, 0, TControlCommand::Class().CommandName() + " [0]"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Change);
        C.Do();
        Track->DisplayStatus();
        EXPECT_EQ(Track->CaptionPasses(), ++Passes);
        EXPECT_EQ(S->SubTrackChannelCaption(C.SubTrack, C.Channel), C.Caption);
        Track->DisplayStatus();
        EXPECT_EQ(Track->CaptionPasses(), Passes);
    }
}

}  // namespace
