// The subtrack track: its layout in the project file, painting per subtrack,
// the row geometry and hit tests, and commands made by clicks in the insert
// mode.

#include "TimelineFixture.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"

#include "foundation/forms/Global_Styles.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "support/TestSupport.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "timeline/forms/CustomSubTracks_SpurControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cstring>
#include <vector>

using namespace tltest;

// The captions a track's header has laid out (for either font).
class TSubTracksHeaderTestAccess {
public:
    static bool LaidOut(const TCustomSubTracksSpurControl& Track, const QString& Text) {
        return Track.FHeaderCaptions[0].Texts.contains(Text) || Track.FHeaderCaptions[1].Texts.contains(Text);
    }
    // Empties both fonts' texts, so whatever LaidOut finds afterwards was laid out since this call
    // and is not left over from an earlier paint.
    static void Forget(TCustomSubTracksSpurControl& Track) {
        for (auto& Captions : Track.FHeaderCaptions) Captions.Texts.clear();
    }
};

namespace {

// Stands before the command classes because they return it from SpurControlClass, while the track
// kind further down refers to those commands; the reference breaks that circle.
const TClassRef StripedSpurControl_ClassRef{"TStripedSpurControl", &TCustomSubTracksSpurControl_ClassRef};

// Subtrack 1: commands without channels.
class TCueCommandClass : public TCustomSubTrackCommandClass {
public:
    QString ClassName() const override { return "TCueCommand"; }
    const TCustomCommandClass* ClassParent() const override { return &TCustomSubTrackCommand::Class(); }
    // Defined below TCueCommand, because creating one needs the complete type.
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    const TClassRef& SpurControlClass() const override { return StripedSpurControl_ClassRef; }
    // The part before the colon is shared with "Show:Lane", which puts both rows into the one
    // group "Show" that the group visibility test counts.
    QString CommandName() const override { return "Show:Cue"; }
    int MAXAddress() const override { return 9; }
    int CommandClass_GUID() const override { return 811; }
    // Hands out the address of a static cell, so a const method can give writable access to the
    // number. The start value 1 matches this class's place in SubTrackOrderList.
    int* pSubTrackNr() const override { return &Cell; }
    static inline int Cell = 1;
};
class TCueCommand : public TCustomSubTrackCommand {
public:
    explicit TCueCommand(TCustomCommandListmanager* AOwner) : TCustomSubTrackCommand(AOwner, Class()) {}
    // The single instance is built on first use, so its address is stable and can stand for the
    // class wherever a class pointer is passed or compared.
    static const TCustomCommandClass& Class() {
        static const TCueCommandClass Instance;
        return Instance;
    }
};
TCustomCommand* TCueCommandClass::Create(TCustomCommandListmanager* AOwner) const { return new TCueCommand(AOwner); }
const TCustomCommandClass& TCueCommandClass::CommandClass() const { return TCueCommand::Class(); }

// Subtrack 2: commands on up to four channel rows.
class TLaneCommandClass : public TCueCommandClass {
public:
    QString ClassName() const override { return "TLaneCommand"; }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    QString CommandName() const override { return "Show:Lane"; }
    bool UsesChannels() const override { return true; }
    // Upper limit for the row's channel count: a stored count of 9 comes back as 4 when the track
    // loads it.
    int Num_Channels_MAX() const override { return 4; }
    int CommandClass_GUID() const override { return 812; }
    // Needs its own override although the code reads the same as in the base: the inherited method
    // would return the cue's cell, and both classes would share subtrack 1.
    int* pSubTrackNr() const override { return &Cell; }
    static inline int Cell = 2;
};
class TLaneCommand : public TCustomSubTrackCommand {
public:
    explicit TLaneCommand(TCustomCommandListmanager* AOwner) : TCustomSubTrackCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const TLaneCommandClass Instance;
        return Instance;
    }
};
TCustomCommand* TLaneCommandClass::Create(TCustomCommandListmanager* AOwner) const { return new TLaneCommand(AOwner); }
const TCustomCommandClass& TLaneCommandClass::CommandClass() const { return TLaneCommand::Class(); }

// A value command with one value, shown by the same track kind (not in its
// rows: only made through CreateSubtrackCommand).
class TLevelCommandClass : public TCustomSubTrackFadeValuesCommandClass {
public:
    QString ClassName() const override { return "TLevelCommand"; }
    const TCustomCommandClass* ClassParent() const override { return &TCustomSubTrackFadeValuesCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    const TClassRef& SpurControlClass() const override { return StripedSpurControl_ClassRef; }
    QString CommandName() const override { return "Level"; }
    int MAXAddress() const override { return 9; }
    int CommandClass_GUID() const override { return 813; }
    // One value per command, so index 0 is the one the tests read and set.
    int Num_Values() const override { return 1; }
    int* pSubTrackNr() const override { return &Cell; }
    // Number 3 lies past the track's order list, which ends at 2, so these commands have no row
    // there.
    static inline int Cell = 3;
};
class TLevelCommand : public TCustomSubTrackFadeValuesCommand {
public:
    explicit TLevelCommand(TCustomCommandListmanager* AOwner) : TCustomSubTrackFadeValuesCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const TLevelCommandClass Instance;
        return Instance;
    }
};
TCustomCommand* TLevelCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TLevelCommand(AOwner);
}
const TCustomCommandClass& TLevelCommandClass::CommandClass() const { return TLevelCommand::Class(); }

// A track kind with a 10-pixel overview strip above the two classes.
class TStripedSpurControl : public TCustomSubTracksSpurControl {
public:
    // Sets up subtrack 0 as the strip: fixed at 10 pixels and not hideable. This is done here and
    // not in the base constructor, from where virtual calls would not yet reach the
    // SubTrackOrderList override below.
    explicit TStripedSpurControl(TSpurPanel* Owner) : TCustomSubTracksSpurControl(Owner) {
        SubTrackSettings()->SetSubTrackFixedHeight(0, true);
        SubTrackSettings()->SetSubTrackHeight(0, 10);
        SubTrackSettings()->SetSubTrackPermanentlyVisible(0, true);
        SubTrackSettings()->Initialize_Groups();
    }
    const TCustomSpurControlClass& SpurControlClass() const override;
    QString SpurTypeDescription() const override { return "Striped"; }
    // The position in the list is the subtrack number: 0 is the strip, which has no command class
    // and is therefore null, 1 the cues, 2 the lanes.
    std::vector<const TCustomCommandClass*> SubTrackOrderList() override {
        return {nullptr, &TCueCommand::Class(), &TLaneCommand::Class()};
    }
};

class TStripedSpurControlClass : public TCustomSpurControlClass {
public:
    const TClassRef& ClassRef() const override { return StripedSpurControl_ClassRef; }
    int MaxAddress() const override { return 9; }
    TCustomSpurControl* Create(TSpurPanel* Owner) const override { return new TStripedSpurControl(Owner); }
};
// The instance is static, so the address given to RegisterSpurControlClass stays valid after a
// fixture is gone, and repeated registration by later tests passes the same pointer.
const TStripedSpurControlClass& StripedClass() {
    static const TStripedSpurControlClass Instance;
    return Instance;
}
const TCustomSpurControlClass& TStripedSpurControl::SpurControlClass() const { return StripedClass(); }

// Sets up a timeline with one striped track for each test. Track and S are borrowed pointers that
// the fixture does not delete; they are fetched in the constructor body, once T exists and the
// track has been added.
struct SubTracksTrack : ::testing::Test {
    SubTracksTrack() : T(800, 400) {
        RegisterSpurControlClass(&StripedClass());
        T.AddTracks(1, StripedClass());
        Track = static_cast<TStripedSpurControl*>(T.Control->GetTrackCtrl(0));
        // 130 pixels are the 10 of the strip plus 60 for each of the two rows; the expected
        // coordinates in the tests build on this.
        Track->SetSpurHeight(130);
        // The view covers 0 to 200000, and the positions used by the tests stay inside it, so they
        // map to visible pixels.
        T.SetView(200000, 0, 200000);
        S = Track->SubTrackSettings();
    }

    // Makes a command of the given type on the fixture's track and returns it for further setup;
    // the tests do not delete it. Channel stays 0 for kinds without channels.
    template <typename TCmd>
    TCmd* Add(int64_t Start, int64_t Length, int Channel = 0) {
        TCommandListmanager* M = T.Projekt->CommandListManager();
        // Held until the function returns, so creation, the setters and the list lookup all happen
        // under the same access.
        TCommandAccess Access(M, true);
        auto* C = new TCmd(M);
        C->SetAddress(Track->Address());
        C->SetChannelNr(Channel);
        C->SetStartZeit(Start);
        C->SetDauer(Length);
        // The returned list is dropped; the call is made for its effect, and comes last so that
        // address, channel and times are already set.
        C->GetParentCommandList();
        return C;
    }
    // Shows the host and forces a repaint before grabbing. RGB32 pixels read back as opaque, so
    // they compare equal to the rgb() of a theme colour.
    QImage Shot() {
        T.Host.show();
        Track->Invalidate();
        QApplication::processEvents();
        return Track->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    TTimeline T;
    TStripedSpurControl* Track = nullptr;
    TSubTrackSettings* S = nullptr;
};

TEST_F(SubTracksTrack, RowsFollowTheTrackHeight) {
    ASSERT_EQ(S->SubTracks_Total(), 3);
    EXPECT_EQ(Track->height(), 130);
    // The strip keeps 10 pixels, the two rows share the rest.
    EXPECT_EQ(Track->SubTrackY(1), 10);
    // (130 - 10) / 2 gives 60 per row, so row 2 starts at 10 + 60 = 70 and ends at 130.
    EXPECT_EQ(Track->SubTrackY(2), 70);
    EXPECT_EQ(Track->SubTrackBottom(2), 130);
    Track->SetSpurHeight(210);
    // At 210 the rows get (210 - 10) / 2 = 100 each, so row 2 starts at 110.
    EXPECT_EQ(Track->SubTrackY(2), 110);
    // Hiding a row gives the track the height of the rows that remain.
    Track->SetSubTrackVisible(1, false);
    // 210 less the 100 of the hidden row leaves 110, and row 2 moves up to directly below the
    // strip.
    EXPECT_EQ(Track->height(), 110);
    EXPECT_EQ(Track->SubTrackY(2), 10);
}

TEST_F(SubTracksTrack, LayoutRoundTripThroughTheProjectFile) {
    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("track.txt");
    Track->SetSubTrackVisible(1, false);
    Track->SetSubTrackChannelCount(2, 3);
    {
        TSectionItemDatei File;
        File.SetDateiName(Path);
        ASSERT_TRUE(File.SetMode(pdmWriting));
        // "Track0" is written by the track itself for the round trip, while the keys of "Track1"
        // are put in by hand.
        Track->WriteData(File, "Track0");
        // What a stored project may hold beyond the class's limits.
        File.WriteInteger("Track1", "Address", 0);
        // Each of these three values breaks a rule of the track: the cue row has no channels, the
        // lane row takes at most 4, and the strip cannot be hidden.
        File.WriteInteger("Track1", "ChannelCount1", 5);
        File.WriteInteger("Track1", "ChannelCount2", 9);
        File.WriteBoolean("Track1", "Visible0", false);
        ASSERT_TRUE(File.ResetMode());
    }
    // Moves the live track away from what was saved; otherwise the checks after loading would pass
    // even if LoadData changed nothing.
    Track->SubtrackArrangement_All(true);
    Track->SetSubTrackChannelCount(2, 1);
    TSectionItemDatei File;
    File.SetDateiName(Path);
    ASSERT_TRUE(File.SetMode(pdmReading));
    Track->LoadData(File, "Track0");
    EXPECT_FALSE(Track->GetSubTrackVisible(1));
    EXPECT_TRUE(Track->GetSubTrackVisible(2));
    EXPECT_EQ(Track->SubTrackChannelCount(2), 3);

    Track->LoadData(File, "Track1");  // no "Visible" keys: visibility stays
    EXPECT_FALSE(Track->GetSubTrackVisible(1));
    EXPECT_EQ(Track->SubTrackChannelCount(1), 0);  // no channels
    EXPECT_EQ(Track->SubTrackChannelCount(2), 4);  // the class's maximum
    EXPECT_TRUE(Track->GetSubTrackVisible(0));     // the strip cannot be hidden
}

TEST_F(SubTracksTrack, PaintsEachCommandInItsRowAndChannel) {
    Track->SetSubTrackChannelCount(2, 2);
    Add<TCueCommand>(20000, 30000);
    Add<TLaneCommand>(100000, 40000, 1);
    const QImage Image = Shot();
    ASSERT_TRUE(Image.save(zeltest::screenshotPath("subtracks_track")));
    const QRgb Frame = ToQColor(ThemeColor_CmdColor_UnSelected).rgb();
    // Both probes are the middles of their commands: 20000 + 30000 / 2 = 35000 and 100000 + 40000
    // / 2 = 120000.
    const int XCue = Track->PositionToPixel(int64_t{35000}, true);
    const int XLane = Track->PositionToPixel(int64_t{120000}, true);
    // Channel -1 asks for the whole row, as needed for a class without channels; 1 asks for the
    // second channel row.
    const TSubTrackRowGeometry Cue = Track->CalcCommandYPosVars(1, -1);
    const TSubTrackRowGeometry Lane = Track->CalcCommandYPosVars(2, 1);
    EXPECT_EQ(Image.pixel(XCue, Cue.Top), Frame);
    // Bottom is one past the last painted line, hence the - 1.
    EXPECT_EQ(Image.pixel(XCue, Cue.Bottom - 1), Frame);
    EXPECT_EQ(Image.pixel(XLane, Lane.Top), Frame);
    // Nothing of the lane command in channel row 0, nothing of the cue below its row.
    const TSubTrackRowGeometry Lane0 = Track->CalcCommandYPosVars(2, 0);
    EXPECT_NE(Image.pixel(XLane, Lane0.Top), Frame);
    EXPECT_NE(Image.pixel(XCue, Lane0.Top), Frame);

    // A hidden row shows its commands as two lines at the top of the strip.
    Track->SetSubTrackVisible(1, false);
    const QImage Hidden = Shot();
    ASSERT_TRUE(Hidden.save(zeltest::screenshotPath("subtracks_track_hidden_row")));
    EXPECT_EQ(Hidden.pixel(XCue, S->SubTrackY(0) + 2), Frame);
    EXPECT_EQ(Hidden.pixel(XCue, S->SubTrackY(0) + 3), Frame);
}

TEST_F(SubTracksTrack, RowGeometryAndHits) {
    // Three channels of 60 pixels each: the track grows to 250, row 2 runs
    // from 70 to 250 (top 71, height 179).
    Track->SetSubTrackChannelCount(2, 3);
    ASSERT_EQ(Track->height(), 250);
    struct Case {
        int Channel, Top, Bottom;
    } Rows[] = {{-1, 71, 250}, {0, 71, 129}, {1, 130, 189}, {2, 190, 249}};
    // The expected tops match 71 + 179 * c / 3 rounded down, which gives 71, 130 and 190. Each
    // channel ends one pixel before the next begins, at 129, 189 and 249, while -1 covers the full
    // 71 to 250.
    for (const Case& C : Rows) {
        const TSubTrackRowGeometry G = Track->CalcCommandYPosVars(2, C.Channel);
        EXPECT_EQ(G.Top, C.Top) << C.Channel;
        EXPECT_EQ(G.Bottom, C.Bottom) << C.Channel;
        // For the whole row 179 / 9 = 19 puts InnerTop at 90; the maximum with 1 keeps an inset of
        // one pixel even in rows lower than 9.
        EXPECT_EQ(G.InnerTop, G.Top + std::max(G.Height / 9, 1)) << C.Channel;
    }
    TCustomCommand* Cue = Add<TCueCommand>(20000, 30000);
    TCustomCommand* Lane = Add<TLaneCommand>(20000, 30000, 1);
    // Both commands cover 20000 to 50000, so at this X the row and channel alone decide which one
    // is hit.
    const int X = Track->PositionToPixel(int64_t{30000}, true);
    auto Middle = [&](int SubTrack, int Channel) {
        const TSubTrackRowGeometry G = Track->CalcCommandYPosVars(SubTrack, Channel);
        return (G.Top + G.Bottom) / 2;
    };
    EXPECT_EQ(Track->FindAnyCommandAtPos(QPoint(X, Middle(1, -1))), Cue);
    EXPECT_EQ(Track->FindAnyCommandAtPos(QPoint(X, Middle(2, 1))), Lane);
    EXPECT_EQ(Track->FindAnyCommandAtPos(QPoint(X, Middle(2, 0))), nullptr);  // channel row 0 is empty
    // The right row, but 90000 is past the cue's end at 50000.
    EXPECT_EQ(Track->FindAnyCommandAtPos(QPoint(Track->PositionToPixel(int64_t{90000}, true), Middle(1, -1))), nullptr);
}

TEST_F(SubTracksTrack, HeaderSectionAndPredefinedHeights) {
    // A wide header stops the section at 256, a medium one puts it at 200, and at 60 pixels
    // nothing is left but the rule that it may not start before the right edge of the button.
    for (auto [Width, Expected] : {std::pair{900, 256}, std::pair{300, 200}, std::pair{60, 0}}) {
        Track->HeaderPanel->resize(Width, 50);
        // Qt holds back resize events for widgets that are not shown, and this test does not show
        // the host, so the recalculation is called directly.
        Track->HeaderPanelResized();
        const int ButtonEdge = Track->EnabledButton->x() + Track->EnabledButton->width();
        EXPECT_EQ(Track->SubTrackInfoSectionXPos, std::max(Expected, ButtonEdge)) << Width;
    }
    // With fewer than two visible rows the pairs' track heights.
    S->HideAllSubTracks(true);
    EXPECT_EQ(Track->PredefinedTrackHeight(pth_Minimum), 16);
    EXPECT_EQ(Track->PredefinedTrackHeight(pth_Zuzezuvo), 32);
    EXPECT_EQ(Track->PredefinedTrackHeight(pth_Big), 64);
    S->ShowAllSubTracks(true);
    // With the rows back, the height is summed per row: the strip keeps its fixed 10 and the two
    // others take 40 each, 90 in total.
    EXPECT_EQ(Track->PredefinedTrackHeight(pth_Big), 10 + 40 + 40);
}

TEST_F(SubTracksTrack, InsertModeClickMakesOneCommandInTheRowUnderTheMouse) {
    Track->SetSubTrackChannelCount(2, 2);
    T.Host.show();
    T.Control->SetSpurBearbeitungsModus(SBM_InsertSubTrackCommands_Single);
    // Stops here if the mode was not taken, since the clicks below would then say nothing about
    // inserting.
    ASSERT_EQ(T.Control->SpurBearbeitungsModus(), SBM_InsertSubTrackCommands_Single);
    TCommandListmanager* M = T.Projekt->CommandListManager();
    auto CountOf = [&](const TCustomCommandClass& C) {
        // The list can be null when the track has none for this class, which counts as zero
        // commands.
        TCommandList* L = Track->UsedCommandList(C, Track->Address());
        return L ? L->CommandCount() : 0;
    };
    const int X = Track->PositionToPixel(int64_t{60000}, true);
    auto Middle = [&](int SubTrack, int Channel) {
        const TSubTrackRowGeometry G = Track->CalcCommandYPosVars(SubTrack, Channel);
        return (G.Top + G.Bottom) / 2;
    };
    QTest::mouseClick(Track, Qt::LeftButton, {}, QPoint(X, Middle(2, 1)));
    ASSERT_EQ(CountOf(TLaneCommand::Class()), 1);
    TCustomCommand* Made = Track->UsedCommandList(TLaneCommand::Class(), Track->Address())->GetCommand(0);
    EXPECT_EQ(Made->ChannelNr(), 1);
    // Compared with the position of the clicked pixel and not with 60000, because going to a whole
    // pixel and back can lose the remainder.
    EXPECT_EQ(Made->StartZeit(), Track->PixelToPosition(X, true));
    EXPECT_EQ(M->ActualCommand(), Made);

    QTest::mouseClick(Track, Qt::LeftButton, {}, QPoint(X, Middle(1, -1)));
    ASSERT_EQ(CountOf(TCueCommand::Class()), 1);
    // A click where a cue already is makes none; the strip has no class.
    TCustomCommand* Cue = Track->UsedCommandList(TCueCommand::Class(), Track->Address())->GetCommand(0);
    // Called directly to see the returned null; the start is that of the cue the click has just
    // made, so the place is taken.
    EXPECT_EQ(Track->CreateSubtrackCommand(&TCueCommand::Class(), Track->Address(), Cue->StartZeit(), -1, false, false,
                                           true, ivEditor, true),
              nullptr);
    // Y = 5 is inside the 10-pixel strip. The total stays at 2, the one lane and the one cue from
    // before.
    QTest::mouseClick(Track, Qt::LeftButton, {}, QPoint(Track->PositionToPixel(int64_t{150000}, true), 5));
    EXPECT_EQ(CountOf(TCueCommand::Class()) + CountOf(TLaneCommand::Class()), 2);
}

TEST_F(SubTracksTrack, HeaderShowsCaptionsAndHints) {
    Add<TCueCommand>(20000, 30000);
    Track->SetSubTrackChannelCount(2, 2);
    S->SetSubTrackChannelCaption(2, 1, QStringLiteral("Second lane"));
    T.Host.show();
    Track->HeaderPanel->resize(300, Track->HeaderPanel->height());
    Track->HeaderPanelResized();
    QApplication::processEvents();
    const QImage Header = Track->HeaderPanel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(Header.save(zeltest::screenshotPath("subtracks_track_header")));
    // Dark text pixels (the theme's dark caption colour) in a band of the header.
    auto TextIn = [&](int X1, int X2, int Y1, int Y2) {
        int N = 0;
        // Y is clamped to the image so that a band near an edge is cut off; X is not, so callers
        // must pass columns that exist.
        for (int Y = std::max(Y1, 0); Y < std::min(Y2, Header.height()); ++Y)
            for (int X = X1; X < X2; ++X) N += qGray(Header.pixel(X, Y)) < 100;
        return N;
    };
    const int X = Track->SubTrackInfoSectionXPos;
    const int CueMiddle = Track->SubTrackY(1) + Track->SubTrackHeight(1) / 2;
    const TSubTrackRowGeometry Lane1 = Track->CalcCommandYPosVars(2, 1);
    const int Lane1Middle = (Lane1.Top + Lane1.Bottom) / 2;
    // Asks for more than ten dark pixels and not an exact number, so the check does not hang on
    // how a font is rendered.
    EXPECT_GT(TextIn(X, X + 60, CueMiddle - 6, CueMiddle + 6), 10);      // "Show:Cue"
    EXPECT_GT(TextIn(X, X + 60, Lane1Middle - 6, Lane1Middle + 6), 10);  // "Second lane"
    EXPECT_EQ(TextIn(0, X - 2, CueMiddle - 6, CueMiddle + 6), 0);        // nothing left of the section

    // Hints: right of the section the subtrack under the mouse, left the track's kind.
    QTest::mouseMove(Track->HeaderPanel, QPoint(X + 20, CueMiddle));
    // The count comes from the one cue added at the start; the lane row has none and gets the
    // other wording.
    EXPECT_EQ(Track->HeaderPanel->toolTip(), "Show:Cue\n (1 commands into this subtrack)");
    QTest::mouseMove(Track->HeaderPanel, QPoint(X + 20, Lane1Middle));
    EXPECT_EQ(Track->HeaderPanel->toolTip(), "Show:Lane\n (No commands into this subtrack)");
    // Ten pixels left of the section the text is built from SpurTypeDescription, here "Striped",
    // and no longer depends on the row.
    QTest::mouseMove(Track->HeaderPanel, QPoint(X - 10, CueMiddle));
    EXPECT_EQ(Track->HeaderPanel->toolTip(), "Striped-track");
}

TEST_F(SubTracksTrack, HeaderCaptionsFollowTheirTextsAndTheHoverAcrossRepaints) {
    Add<TCueCommand>(20000, 30000);
    Track->SetSubTrackChannelCount(2, 4);
    // The captions contain <, > and &, which a rich-text layout would take for markup; the saved
    // screenshot shows how they come out.
    for (int c = 0; c < 4; ++c) S->SetSubTrackChannelCaption(2, c, QStringLiteral("Lane <%1> & co").arg(c + 1));
    T.Host.show();
    Track->HeaderPanel->resize(300, Track->HeaderPanel->height());
    Track->HeaderPanelResized();
    QApplication::processEvents();
    // Requests a repaint and lets it run before the grab, so a shot reflects the captions and
    // hover state of that moment.
    const auto grab = [&] {
        Track->HeaderPanel->update();
        QApplication::processEvents();
        return Track->HeaderPanel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage First = grab();
    ASSERT_TRUE(First.save(zeltest::screenshotPath("subtracks_track_header_lanes")));
    // Two repaints with nothing changed must match to the pixel; the later comparisons with First
    // rely on this.
    EXPECT_EQ(grab(), First);

    // A changed caption is drawn anew in its own lane only, and its old text
    // again once it is back.
    const TSubTrackRowGeometry Lane2 = Track->CalcCommandYPosVars(2, 1);
    S->SetSubTrackChannelCaption(2, 1, QStringLiteral("Renamed"));
    const QImage Renamed = grab();
    // Collects the differing lines in ascending order. Both images must have the same size; at
    // four bytes per pixel a line has no padding bytes that could differ by chance.
    const auto rowsDiffering = [](const QImage& A, const QImage& B) {
        std::vector<int> Rows;
        for (int Y = 0; Y < A.height(); ++Y)
            if (std::memcmp(A.constScanLine(Y), B.constScanLine(Y), size_t(A.bytesPerLine())) != 0) Rows.push_back(Y);
        return Rows;
    };
    const std::vector<int> Changed = rowsDiffering(First, Renamed);
    // Must come before front() and back(), which are undefined on an empty vector.
    ASSERT_FALSE(Changed.empty());
    // Two pixels of slack on either side of the lane; a change further away would mean that
    // another caption was redrawn differently.
    EXPECT_GE(Changed.front(), Lane2.Top - 2);
    EXPECT_LE(Changed.back(), Lane2.Bottom + 2);
    S->SetSubTrackChannelCaption(2, 1, QStringLiteral("Lane <2> & co"));
    EXPECT_EQ(grab(), First);

    // Under the mouse a caption is drawn in the larger font, and in the
    // smaller one again once the mouse has left.
    const int X = Track->SubTrackInfoSectionXPos;
    QTest::mouseMove(Track->HeaderPanel, QPoint(X + 20, (Lane2.Top + Lane2.Bottom) / 2));
    const QImage Hot = grab();
    Hot.save(zeltest::screenshotPath("subtracks_track_header_lanes_hot"));
    EXPECT_NE(Hot, First);
    // The leave event is sent by hand. sendEvent delivers it at once and does not take ownership,
    // so an event on the stack is fine.
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(Track->HeaderPanel, &Leave);
    EXPECT_EQ(grab(), First);
}

TEST_F(SubTracksTrack, HeaderLaysOutOnlyTheCaptionsWithinItsHeight) {
    Track->SetSubTrackChannelCount(2, 4);
    for (int c = 0; c < 4; ++c) S->SetSubTrackChannelCaption(2, c, QStringLiteral("Lane %1").arg(c + 1));
    T.Host.show();
    Track->HeaderPanel->resize(300, Track->HeaderPanel->height());
    Track->HeaderPanelResized();
    QApplication::processEvents();
    // Reference shot at full height; the cut-off header is compared with its upper part below.
    const QImage Whole = Track->HeaderPanel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int c = 1; c <= 4; ++c)
        EXPECT_TRUE(TSubTracksHeaderTestAccess::LaidOut(*Track, QStringLiteral("Lane %1").arg(c)));

    // A header lower than its rows (a track drawn shorter than its fixed
    // rows): the captions of the rows far below are not laid out, and what
    // the header shows stays as it was.
    TSubTracksHeaderTestAccess::Forget(*Track);
    // Bottom of the first lane, used as the new header height: "Lane 1" still fits and the later
    // lanes lie below the edge.
    const int Bottom = Track->CalcCommandYPosVars(2, 0).Bottom;
    // Makes sure "Lane 4" starts more than 40 pixels below the cut, so the check does not depend
    // on how rows near the edge are treated. Lanes 2 and 3 are left unchecked for that reason.
    ASSERT_LT(Bottom + 40, Track->CalcCommandYPosVars(2, 3).Top);
    Track->HeaderPanel->resize(300, Bottom);
    const QImage Short = Track->HeaderPanel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(Short.save(zeltest::screenshotPath("subtracks_track_header_short")));
    EXPECT_TRUE(TSubTracksHeaderTestAccess::LaidOut(*Track, QStringLiteral("Lane 1")));
    EXPECT_FALSE(TSubTracksHeaderTestAccess::LaidOut(*Track, QStringLiteral("Lane 4")));
    EXPECT_EQ(Short, Whole.copy(0, 0, Whole.width(), Bottom));
}

TEST_F(SubTracksTrack, InsertModeClickFillsEverySelectedTrackOfTheKind) {
    T.AddTracks(2, StripedClass());
    std::vector<TCustomSubTracksSpurControl*> Tracks;
    for (int i = 0; i < 3; ++i) {
        auto* Each = static_cast<TCustomSubTracksSpurControl*>(T.Control->GetTrackCtrl(i));
        // Different addresses keep the command lists of the three tracks apart; with a shared one
        // the counts per track would mean nothing.
        Each->SetAddress(i);
        Each->SetTrackSelected(true);
        Tracks.push_back(Each);
    }
    T.Host.show();
    T.Control->SetSpurBearbeitungsModus(SBM_InsertSubTrackCommands_Single);
    auto Cues = [&](TCustomSubTracksSpurControl* Each) {
        TCommandList* L = Each->UsedCommandList(TCueCommand::Class(), Each->Address());
        return L ? L->CommandCount() : 0;
    };
    auto ClickCue = [&](int64_t Pos) {
        // Middle of the cue row on the fixture's track, which is the first of the three; the other
        // two are not clicked.
        const int Y = Track->SubTrackY(1) + Track->SubTrackHeight(1) / 2;
        QTest::mouseClick(Track, Qt::LeftButton, {}, QPoint(Track->PositionToPixel(Pos, true), Y));
    };
    ClickCue(30000);
    for (auto* Each : Tracks) EXPECT_EQ(Cues(Each), 1) << Each->Address();
    // Of the three commands just made, the one on the clicked track becomes the current one.
    EXPECT_EQ(T.Projekt->CommandListManager()->ActualCommand()->Address(), Track->Address());

    // The single mode makes a command on the clicked track only.
    const TEditModeServices Saved = EditModeServices();
    TEditModeServices Single = Saved;
    Single.SingleModeActive = [] { return true; };
    SetEditModeServices(Single);
    // 150000 is clear of the cue made at 30000; a spot already covered by a cue would make no
    // command and hide the difference between the modes.
    ClickCue(150000);
    SetEditModeServices(Saved);
    EXPECT_EQ(Cues(Tracks[0]), 2);
    EXPECT_EQ(Cues(Tracks[1]), 1);
    EXPECT_EQ(Cues(Tracks[2]), 1);
}

TEST_F(SubTracksTrack, GroupVisibilityReachesTheOtherSelectedTracksOfTheKind) {
    T.AddTracks(2, StripedClass());
    auto Nth = [&](int i) { return static_cast<TCustomSubTracksSpurControl*>(T.Control->GetTrackCtrl(i)); };
    // Tracks 0 and 1 are selected and track 2 is not, which makes it the control case.
    Nth(0)->SetTrackSelected(true);
    Nth(1)->SetTrackSelected(true);
    ASSERT_EQ(S->SubTrackGroupCount(), 1);  // "Show": the cue and lane rows
    Track->SetSubTrackGroupVisible(0, false);
    for (int i : {0, 1}) {
        EXPECT_FALSE(Nth(i)->GetSubTrackVisible(1)) << i;
        EXPECT_FALSE(Nth(i)->GetSubTrackVisible(2)) << i;
        EXPECT_TRUE(Nth(i)->GetSubTrackVisible(0)) << i;  // the permanent strip
    }
    EXPECT_TRUE(Nth(2)->GetSubTrackVisible(1));  // not selected
    EXPECT_FALSE(Track->GetSubTrackGroupVisible(0));
    Track->SetSubTrackGroupVisible(5, true);  // no such group
    // Brings back the rows of this track alone: track 1 stays as the group call left it, although
    // it is still selected.
    Track->SubtrackArrangement_All(true);
    EXPECT_TRUE(Track->GetSubTrackVisible(2));
    EXPECT_FALSE(Nth(1)->GetSubTrackVisible(2));
}

TEST_F(SubTracksTrack, NewValueCommandsTakeTheirValuesAsTheInsertModesSay) {
    // Covers 10000 to 15000 and is the one command before the first new one, which is where that
    // takes its interpolation from.
    auto* Prev = Add<TLevelCommand>(10000, 5000);
    Prev->SetInterpolation(fiHermitePrev);
    // Makes a command of length 1000 and leaves the mode and the value switch to the caller. The
    // cast keeps a null result null.
    auto Make = [&](int64_t Start, TInsertValuesMode Mode, bool ChangeValues = true) {
        return static_cast<TLevelCommand*>(Track->CreateSubtrackCommand(
            &TLevelCommand::Class(), Track->Address(), Start, 1000, false, false, true, Mode, ChangeValues));
    };
    // Unset services: the class's defaults, the previous command's interpolation.
    TLevelCommand* C = Make(30000, ivEditor);
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->Value(0), 0.0f);
    EXPECT_EQ(C->Interpolation(), fiHermitePrev);
    EXPECT_EQ(C->Dauer(), 1000);

    // The command at 30000 now differs from Prev, so reading 0.4 at 50000 shows that the nearest
    // earlier command was used and not the first.
    C->SetValue(0, 0.4f);
    C = Make(50000, ivPrevCommand);  // the command just before it
    EXPECT_FLOAT_EQ(C->Value(0), 0.4f);

    TMainWindowServices Services;
    Services.InsertValuesMode = [] { return ivPrevCommand; };
    Services.InsertValuesInterpolationMode = [] { return iviHermiteManual; };
    SetMainWindowServices(Services);
    // ivEditor leaves the choice to the services, which now say previous command and manual
    // Hermite; 0.4 is handed on from the command at 50000.
    C = Make(70000, ivEditor);
    EXPECT_FLOAT_EQ(C->Value(0), 0.4f);
    EXPECT_EQ(C->Interpolation(), fiHermiteManual);
    // A mode given explicitly wins over the service: the value is 0 although the command at 70000
    // holds 0.4.
    C = Make(90000, ivDefault);
    EXPECT_EQ(C->Value(0), 0.0f);
    // Values left alone: the command as the class makes it.
    C = Make(110000, ivEditor, false);
    EXPECT_EQ(C->Value(0), 0.0f);
    // This is the check that tells the cases apart: the command before already has value 0, but
    // following the services would have given fiHermiteManual.
    EXPECT_EQ(C->Interpolation(), fiLinear);
    // Puts back empty services, as they are global and would otherwise reach the tests that run
    // later.
    SetMainWindowServices({});

    // A class of another track kind is not made here.
    EXPECT_EQ(Track->CreateSubtrackCommand(&TBarCommand::Class(), Track->Address(), 130000, -1, false, false, true,
                                           ivDefault, true),
              nullptr);
}

TEST_F(SubTracksTrack, ValueHandlesAreDrawnWithTheTrackPictures) {
    const QSize Size = Track->AnfasserSize();
    ASSERT_GT(Size.width(), 0);
    QImage Image(40, 20, QImage::Format_ARGB32);
    // placeholder
    Image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before pixels
        // are read.
        QPainter P(&Image);
        Track->DrawAnfasser(P, QRect(QPoint(2, 2), Size), false);
        Track->DrawAnfasser(P, QRect(QPoint(22, 2), Size), true);
    }
    EXPECT_NE(qAlpha(Image.pixel(2 + Size.width() / 2, 2 + Size.height() / 2)), 0);
    EXPECT_NE(qAlpha(Image.pixel(22 + Size.width() / 2, 2 + Size.height() / 2)), 0);
    // A point outside both handles is still transparent, so the alpha found above comes from the
    // drawing and not from the fill.
    EXPECT_EQ(qAlpha(Image.pixel(15, 18)), 0);

    // The drag's press point, and putting the pointer back there.
    T.Host.show();
    QTest::mousePress(Track, Qt::LeftButton, {}, QPoint(300, 40));
    // Read while the button is still down; the release afterwards keeps the press from carrying
    // over into later tests.
    EXPECT_EQ(Track->MausDownPos(), QPoint(300, 40));
    QTest::mouseRelease(Track, Qt::LeftButton, {}, QPoint(300, 40));
}

}  // namespace
