// "Unused Channels Cleanup" of the main window on a subtrack track: a row
// whose commands use channels keeps the channels up to and including the
// highest one that holds commands.

#include "timeline_forms/TimelineFixture.h"

#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "project/CommandList_Manager.h"
#include "timeline/forms/CustomSubTracks_SpurControl.h"

#include <gtest/gtest.h>

using namespace tltest;

namespace {

// Declares a test-only track class, its command class and the command type, tied together by one
// shared class reference, so that a real timeline can build a track with a single subtrack row.
// The test puts one such track on a timeline and runs its cases one after another on it. A case
// replaces the commands, sets a channel count by hand and runs the cleanup. Since the track is
// reused, a case has to clear what the one before it left.
const TClassRef ChannelTrack_ClassRef{"TChannelTestSpurControl", &TCustomSubTracksSpurControl_ClassRef};

// A row of commands on up to six channels.
class TChannelLaneCommandClass : public TCustomSubTrackCommandClass {
public:
    QString ClassName() const override { return "TChannelLaneCommand"; }
    const TCustomCommandClass* ClassParent() const override { return &TCustomSubTrackCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    const TClassRef& SpurControlClass() const override { return ChannelTrack_ClassRef; }
    QString CommandName() const override { return "Show:Lane"; }
    int MAXAddress() const override { return 9; }
    bool UsesChannels() const override { return true; }
    int Num_Channels_MAX() const override { return 6; }
    int CommandClass_GUID() const override { return 821; }
    int* pSubTrackNr() const override { return &Cell; }
    // The row number is static, so the const method above can hand out a writable pointer to it.
    // All commands of this class share the one value.
    static inline int Cell = 0;
};
class TChannelLaneCommand : public TCustomSubTrackCommand {
public:
    explicit TChannelLaneCommand(TCustomCommandListmanager* AOwner) : TCustomSubTrackCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const TChannelLaneCommandClass Instance;
        return Instance;
    }
};
// Defined below TChannelLaneCommand because creating one needs the complete type.
TCustomCommand* TChannelLaneCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TChannelLaneCommand(AOwner);
}
const TCustomCommandClass& TChannelLaneCommandClass::CommandClass() const { return TChannelLaneCommand::Class(); }

class TChannelTestSpurControl : public TCustomSubTracksSpurControl {
public:
    using TCustomSubTracksSpurControl::TCustomSubTracksSpurControl;
    const TCustomSpurControlClass& SpurControlClass() const override;
    QString SpurTypeDescription() const override { return "Channels"; }
    // One entry gives one row, which the test addresses as row 0.
    std::vector<const TCustomCommandClass*> SubTrackOrderList() override { return {&TChannelLaneCommand::Class()}; }
};
class TChannelTestSpurControlClass : public TCustomSpurControlClass {
public:
    const TClassRef& ClassRef() const override { return ChannelTrack_ClassRef; }
    int MaxAddress() const override { return 9; }
    TCustomSpurControl* Create(TSpurPanel* Owner) const override { return new TChannelTestSpurControl(Owner); }
};
const TChannelTestSpurControlClass& ChannelTestClass() {
    static const TChannelTestSpurControlClass Instance;
    return Instance;
}
const TCustomSpurControlClass& TChannelTestSpurControl::SpurControlClass() const { return ChannelTestClass(); }

TEST(MainWindowChannels, CleanupKeepsTheChannelsUpToTheHighestUsedOne) {
    TTimeline T(800, 300);
    RegisterSpurControlClass(&ChannelTestClass());
    T.AddTracks(1, ChannelTestClass());
    // The cast yields null if the timeline built another kind of control, and the next line then
    // stops the test before Track is used.
    auto* Track = dynamic_cast<TChannelTestSpurControl*>(T.Control->GetTrackCtrl(0));
    ASSERT_NE(Track, nullptr);
    TSubTrackSettings* S = Track->SubTrackSettings();
    TCommandListmanager* M = T.Projekt->CommandListManager();

    struct TCase {
        const char* Name;
        int Channels;               // before the cleanup
        std::vector<int> Commands;  // channel of each command
        int Want;
    };
    // Channels count from 0: a command on channel 2 needs three rows.
    const TCase Cases[] = {
        {"commands up to channel 2 of 5", 5, {0, 2}, 3},
        {"only channel 0 in use", 4, {0}, 1},
        {"the highest row in use stays", 3, {1, 2}, 3},
        {"no command leaves none", 4, {}, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        {
            // The access object lives for this block only, so it is gone before the channel count
            // is set and the cleanup runs.
            TCommandAccess Access(M, true);
            // Update mode is off while the old commands go and the new ones come, and is switched
            // on again once the set is complete.
            M->SetUpdateCommands_Mode(false);
            M->DeleteAllCommands(false);
            int64_t Start = 0;
            for (int Channel : C.Commands) {
                auto* Command = new TChannelLaneCommand(M);
                Command->SetAddress(Track->Address());
                Command->SetChannelNr(Channel);
                // Start is raised before it is passed, so the commands begin at 10000000, 20000000
                // and so on. With a length of 5000000 no two of them overlap.
                Command->SetStartZeit(Start += 10000000);
                Command->SetDauer(5000000);
                // The returned list is not used. The call comes last, when address, channel, start
                // and length are set.
                Command->GetParentCommandList();
            }
            M->SetUpdateCommands_Mode(true);
        }
        // Set after the commands exist and read back at once, so a count that was not accepted
        // stops the test here instead of blurring the cleanup result.
        S->SetSubTrackChannelCount(0, C.Channels);
        ASSERT_EQ(S->SubTrackChannelCount(0), C.Channels);
        // With commands on channels 0 and 2 and five channels, the row shrinks to 3 and the call
        // returns 1. With channels 1 and 2 of three in use nothing shrinks and it returns 0.
        EXPECT_EQ(MainWindowEdit::Tracks_Channels_Cleanup(T.Control), C.Channels == C.Want ? 0 : 1);
        EXPECT_EQ(S->SubTrackChannelCount(0), C.Want);
    }
}

}  // namespace
