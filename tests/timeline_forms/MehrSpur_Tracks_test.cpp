// Adding, removing, ordering and sizing tracks, and the track finder.
#include "TimelineFixture.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <QApplication>

#include "timeline_forms/TimelineFormsTestSupport.h"

using namespace tlforms;

using namespace tltest;

namespace {

// Drives the track list of a timeline control: adding, removing, moving and sizing tracks,
// selecting or moving them by a header drag, searching them, and saving and reopening them with a
// project. Addresses lists the tracks' addresses in list order. AddTracks numbers them from 0 up,
// so the result shows where each track went after a change. Walk runs a whole search and gives
// list indices instead, which change when tracks are inserted or moved. The track class objects
// are shared between the tests, so a limit changed on one has to be put back.
std::vector<int> Addresses(TMehrSpurControl* C) {
    std::vector<int> R;
    for (int i = 0; i < C->TrackCount(); ++i) R.push_back(C->GetTrackCtrl(i)->Address());
    return R;
}

// The track indices a whole search returns.
std::vector<int> Walk(TMehrSpurControl* C, int Base, const TCustomSpurControlClass& Class, bool IncludeBase,
                      bool OnlySelected, bool Nearest) {
    std::vector<int> R;
    TFindTrackData Data;
    // A search is a first call, next calls until one returns false, and a closing call. The same
    // Data goes through all of them and carries the search's progress.
    if (C->FindFirstTrack(C->GetTrackCtrl(Base), &Class, Data, IncludeBase, OnlySelected, Nearest, false)) {
        // The limit of 50 ends the loop if a faulty search never finishes; the lists here have at
        // most six tracks, so a proper result is not cut.
        do R.push_back(Data.ActualTrack->TrackIndex());
        while (C->FindNextTrack(Data, false) && R.size() < 50);
    }
    // The search is closed even when the first call found nothing.
    C->FindTrackClose(Data);
    return R;
}

}  // namespace

TEST(TimelineTracks, NewTrackTakesTheNextAddressAfterItsKind) {
    TTimeline T(HostWidth, 400);
    // Tracks of the kind at addresses 3 and 7, apart.
    T.Control->AddTrack(-1, &TestSpurClass(), false, false)->SetAddress(3);
    // The first argument is the index of the track to insert after, and -1 leaves the place to the
    // control. The four calls give kinds test, other, test, other.
    T.Control->AddTrack(0, &OtherSpurClass(), false, false);
    T.Control->AddTrack(1, &TestSpurClass(), false, false)->SetAddress(7);
    T.Control->AddTrack(2, &OtherSpurClass(), false, false);
    ASSERT_EQ(Addresses(T.Control), (std::vector<int>{3, 0, 7, 0}));

    // Goes right after the last track of its kind, address 1 + the highest.
    TCustomSpurControl* New = T.Control->AddTrack(-1, &TestSpurClass(), false, false);
    ASSERT_NE(New, nullptr);
    // The last test track is at index 2 with address 7, so the new one gets index 3 and address 8,
    // and the other track behind it moves to index 4.
    EXPECT_EQ(New->TrackIndex(), 3);
    EXPECT_EQ(New->Address(), 8);

    // Beyond the kind's highest address: no track, the list unchanged.
    TestSpurClass().Max = 8;
    EXPECT_EQ(T.Control->AddTrack(-1, &TestSpurClass(), false, false), nullptr);
    TestSpurClass().Max = 299;
    EXPECT_EQ(Addresses(T.Control), (std::vector<int>{3, 0, 7, 8, 0}));

    // After a track of another kind: address 0.
    TCustomSpurControl* AfterOther = T.Control->AddTrack(1, &TestSpurClass(), false, false);
    // Address 8 is in use further down, but the track named as the place, index 1, is of another
    // kind. Numbering therefore starts at 0 instead of going on to 9.
    ASSERT_NE(AfterOther, nullptr);
    EXPECT_EQ(AfterOther->TrackIndex(), 2);
    EXPECT_EQ(AfterOther->Address(), 0);
    EXPECT_TRUE(T.Projekt->FileDirty());
}

TEST(TimelineTracks, TracksByExactClassName) {
    TTimeline T(HostWidth, 400);
    // An unknown name gives null and leaves no half-made track behind: the count at the end is 1,
    // from the one exact match.
    EXPECT_EQ(T.Control->AddTrack(-1, QStringLiteral("TNoSuchTrack"), false, false), nullptr);
    EXPECT_EQ(T.Control->AddTrack(-1, QStringLiteral("ttestspurcontrol"), false, false), nullptr);  // case counts
    EXPECT_NE(T.Control->AddTrack(-1, QStringLiteral("TTestSpurControl"), false, false), nullptr);

    EXPECT_EQ(T.Control->TrackCount(), 1);
}

TEST(TimelineTracks, RemovingAndMovingTracks) {
    TTimeline T(HostWidth, 400);
    // Removing from an empty list counts as success, so callers need not check the count first.
    EXPECT_TRUE(T.Control->RemoveTrack(0));  // empty: nothing to do
    T.AddTracks(5);
    ASSERT_EQ(Addresses(T.Control), (std::vector<int>{0, 1, 2, 3, 4}));

    // A target past the end means the last place: 99 takes the first track behind the other four.
    // The stored indices must follow the new order.
    T.Control->GetTrackPanel(0)->SetTrackNr(99);
    EXPECT_EQ(Addresses(T.Control), (std::vector<int>{1, 2, 3, 4, 0}));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(T.Control->GetTrackCtrl(i)->TrackIndex(), i);
    T.Control->GetTrackPanel(2)->SetTrackNr(2);
    EXPECT_EQ(Addresses(T.Control), (std::vector<int>{1, 2, 3, 4, 0}));
    // Moving up from 3 to 1 takes the track with address 4 out and puts it before address 2; the
    // tracks with addresses 2 and 3 each move down by one.
    T.Control->GetTrackPanel(3)->SetTrackNr(1);
    EXPECT_EQ(Addresses(T.Control), (std::vector<int>{1, 4, 2, 3, 0}));
    // Panels stay stacked without gaps in list order.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(T.Control->GetTrackPanel(i)->y(),
                  T.Control->GetTrackPanel(i - 1)->y() + T.Control->GetTrackPanel(i - 1)->height());

    // A negative index removes the last track, here the one with address 0.
    EXPECT_TRUE(T.Control->RemoveTrack(-5));
    EXPECT_EQ(Addresses(T.Control), (std::vector<int>{1, 4, 2, 3}));
}

TEST(TimelineTracks, HeightsOfOneOrAllSelectedTracks) {
    TTimeline T(HostWidth, 400);
    T.AddTracks(4);
    TSpurPanel* P1 = T.Control->GetTrackPanel(1);
    // Dragging the bottom edge to 10 pixels gives the minimum.
    P1->SetPanelHeight(10, P1->HeaderPanelHeightSplitter);
    EXPECT_EQ(P1->height(), TSpurPanel::MinHeight);
    EXPECT_EQ(T.Control->GetTrackPanel(2)->height(), 52);

    T.Control->GetTrackCtrl(1)->SetTrackSelected(true);
    T.Control->GetTrackCtrl(3)->SetTrackSelected(true);
    // Selecting a selected track again must not raise the count, or it would no longer match the
    // tracks that are really selected.
    T.Control->GetTrackCtrl(3)->SetTrackSelected(true);  // no second count
    EXPECT_EQ(T.Control->SelectedTrackCount(), 2);
    // Track 1 now belongs to the selection, so its new height goes to track 3 as well; track 0 is
    // not selected and stays at 52.
    P1->SetPanelHeight(70, P1->HeaderPanelHeightSplitter);
    EXPECT_EQ(T.Control->GetTrackPanel(1)->height(), 70);
    EXPECT_EQ(T.Control->GetTrackPanel(3)->height(), 70);
    EXPECT_EQ(T.Control->GetTrackPanel(0)->height(), 52);
}

TEST(TimelineTracks, FitToHeightSpreadsOnePixelStepsRoundRobin) {
    TTimeline T(HostWidth, 400);
    T.AddTracks(3);
    for (int i = 0; i < 3; ++i) T.Control->GetTrackPanel(i)->SetPanelHeight(18);
    TMehrSpurPanel* Panel = T.Control->MehrSpurPanel();
    // Three tracks of 18 pixels need 54 and only 40 are there. Fitting does not make them smaller,
    // so the tracks may be taller than the panel.
    Panel->Setze_Height(40, false, false);
    T.Control->FitTracksToHeight();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(T.Control->GetTrackPanel(i)->height(), 18);

    for (int i = 0; i < 3; ++i) T.Control->GetTrackPanel(i)->SetPanelHeight(100);
    auto Heights = [&] {
        std::vector<int> H;
        for (int i = 0; i < 3; ++i) H.push_back(T.Control->GetTrackPanel(i)->height());
        return H;
    };
    // Fixes where the distribution starts, so the expected heights do not depend on earlier calls.
    T.Control->FitTracksToHeight_NextTrackNr = 0;
    // The tracks fill 300 pixels. At 301 the one spare pixel goes to track 1, and at 302 the next
    // goes to track 2. Starting over at each call would make track 1 grow alone while a user drags
    // the window's edge.
    Panel->resize(Panel->width(), 301);
    T.Control->FitTracksToHeight();
    EXPECT_EQ(Heights(), (std::vector<int>{100, 101, 100}));
    Panel->resize(Panel->width(), 302);
    T.Control->FitTracksToHeight();
    EXPECT_EQ(Heights(), (std::vector<int>{100, 101, 101}));
}

TEST(TimelineTracks, HeaderDragSelectsARunOrMovesATrack) {
    TTimeline T(HostWidth, 400);
    T.AddTracks(6);
    THeaderPanel* H1 = T.Control->GetTrackCtrl(1)->HeaderPanel;
    THeaderPanel* H4 = T.Control->GetTrackCtrl(4)->HeaderPanel;
    // The start of the drag sets HeaderPanelAktion, and the drag-over calls act on it, so it has
    // to come first.
    H1->StartDragEvent(Qt::NoModifier);  // toggles track 1 on
    EXPECT_EQ(T.Control->HeaderPanelAktion, HPA_SelectTracks);
    EXPECT_EQ(THeaderPanel::GetDragCursor(T.Control->HeaderPanelAktion), 103);
    EXPECT_TRUE(H4->DragOverEvent(H1, QPoint(5, 5)));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(T.Control->GetTrackCtrl(i)->TrackSelected(), i >= 1 && i <= 4) << i;
    // A drag without a source header, or at a point outside the header, is refused.
    EXPECT_FALSE(H4->DragOverEvent(nullptr, QPoint(5, 5)));
    EXPECT_FALSE(H4->DragOverEvent(H1, QPoint(-1, 5)));

    H1->StartDragEvent(Qt::ControlModifier);
    EXPECT_EQ(THeaderPanel::GetDragCursor(T.Control->HeaderPanelAktion), 104);
    // With Ctrl held the dragged track itself moves to the place of the header under it: address 1
    // goes from index 1 to index 4 and the tracks between close up.
    H4->DragOverEvent(H1, QPoint(5, 5));
    EXPECT_EQ(Addresses(T.Control), (std::vector<int>{0, 2, 3, 4, 1, 5}));
}

TEST(TimelineTrackFinder, WalksInListOrderOrNearestFirst) {
    TTimeline T(HostWidth, 400);
    T.AddTracks(6);
    // Nearest first from index 2 of 6.
    EXPECT_EQ(Walk(T.Control, 2, TestSpurClass(), false, false, true), (std::vector<int>{3, 1, 4, 0, 5}));
    // List order, wrapping round.
    EXPECT_EQ(Walk(T.Control, 2, TestSpurClass(), false, false, false), (std::vector<int>{3, 4, 5, 0, 1}));
    // The base first, and only once.
    EXPECT_EQ(Walk(T.Control, 2, TestSpurClass(), true, false, false), (std::vector<int>{2, 3, 4, 5, 0, 1}));
}

TEST(TimelineTrackFinder, SelectedOnlyKeysAndRunsOfOneKind) {
    TTimeline T(HostWidth, 400);
    T.AddTracks(4);
    // Inserted at index 2, this track moves the test tracks with addresses 2 and 3 to indices 3
    // and 4.
    T.Control->AddTrack(1, &OtherSpurClass(), false, false);  // between tracks 1 and 2
    // Three selected test tracks, the base among them.
    for (int i : {0, 3, 4}) T.Control->GetTrackCtrl(i)->SetTrackSelected(true);
    // A search of selected tracks passes over the track of another kind at index 2. The base is
    // selected too but left out, as IncludeBase is false.
    EXPECT_EQ(Walk(T.Control, 0, TestSpurClass(), false, true, false), (std::vector<int>{3, 4}));
    // Unselected tracks only up to a track of another kind.
    for (int i : {0, 3, 4}) T.Control->GetTrackCtrl(i)->SetTrackSelected(false);
    // Index 2 ends the run. The search does not wrap round to reach 4 and 3 from the other side
    // either.
    EXPECT_EQ(Walk(T.Control, 0, TestSpurClass(), false, false, false), (std::vector<int>{1}));
    // Two tracks of one class and address are returned once.
    T.Control->GetTrackCtrl(4)->SetAddress(T.Control->GetTrackCtrl(3)->Address());
    T.Control->GetTrackCtrl(3)->SetTrackSelected(true);
    T.Control->GetTrackCtrl(4)->SetTrackSelected(true);
    // Tracks 3 and 4 now share class and address, so the second is skipped although it is
    // selected.
    EXPECT_EQ(Walk(T.Control, 0, TestSpurClass(), false, true, false), (std::vector<int>{3}));
}

TEST(TimelineTrackFinder, PointOverHeaderFindsTheTrackEmptySpaceNone) {
    TTimeline T(HostWidth, 400);
    T.Host.show();
    T.AddTracks(3);
    TCustomSpurControl* Found = nullptr;
    const QPoint OverHeader = T.Control->GetTrackCtrl(1)->HeaderPanel->mapToGlobal(QPoint(10, 10));
    ASSERT_TRUE(T.Control->FindTrackAtPoint(Found, OverHeader));
    EXPECT_EQ(Found, T.Control->GetTrackCtrl(1));
    Found = nullptr;
    // Three tracks of 52 pixels take 156, so y = 196 lies below them. The next point is left of
    // the control. Neither miss writes to Found, which stays null.
    EXPECT_FALSE(T.Control->FindTrackAtPoint(Found, T.Control->mapToGlobal(QPoint(10, 3 * 52 + 40))));
    EXPECT_FALSE(T.Control->FindTrackAtPoint(Found, T.Control->mapToGlobal(QPoint(-5, 10))));
    EXPECT_EQ(Found, nullptr);
}

TEST(TimelineTracks, ProjectFileKeepsTracksTheirAddressesAndHeights) {
    // Declared outside the inner block because both timelines use the file under this root.
    zeltest::ScopedDataRoot Root;
    const QString FileName = Root.filePath("tracks.ZEL_Project_mirevo_zuzezuvo");
    {
        TTimeline T(HostWidth, 400);
        T.Projekt->SetProjektDateiName(FileName);
        T.AddTracks(3);
        T.Control->GetTrackCtrl(1)->SetAddress(5);
        // Addresses 5 and 9 and a height of 80 differ from the 0, 1, 2 and 52 that new tracks get,
        // so defaults could not pass for values read from the file.
        T.Control->GetTrackCtrl(2)->SetAddress(9);
        T.Control->GetTrackCtrl(2)->SetSpurHeight(80);
        T.Control->SetHeaderPanelWidth(220);
        T.AddCommands({{5, 1 * CommandPositionsPerSecond, CommandPositionsPerSecond}});
        ASSERT_TRUE(T.Projekt->SaveProjekt(T.Control));
    }
    // The first timeline is gone by now, so what this one shows after opening has come through the
    // file.
    TTimeline T(HostWidth, 400);
    T.Projekt->SetProjektDateiName(FileName);
    ASSERT_TRUE(T.Projekt->OpenProjekt(T.Control));
    EXPECT_EQ(Addresses(T.Control), (std::vector<int>{0, 5, 9}));
    EXPECT_EQ(T.Control->GetTrackCtrl(2)->SpurHeight(), 80);
    EXPECT_EQ(T.Control->HeaderPanelWidth(), 220);
    // The command was stored under address 5, so finding it through track 1 shows that track and
    // command list still belong together after loading.
    TCommandList* List = T.Control->GetTrackCtrl(1)->UsedCommandList(0, 5);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->CommandCount(), 1);
}
