// The subtrack layout: theme groups from the command names, visibility of
// rows and groups, the two layout directions and the hit rows.

#include "timeline/SubTrack_Settings.h"

#include "project/CustomCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Carries nothing but a command name, which is what captions and groups are made from.
class TNamedSubTrackClass : public TCustomCommandClass {
public:
    explicit TNamedSubTrackClass(QString Name) : FName(std::move(Name)) {}
    QString CommandName() const override { return FName; }

private:
    QString FName;
};

// Stands in for the track on both sides of the layout: it supplies the class order and the height,
// and counts what the layout asks of it.
class TLayoutTrack : public TSubTrackSettingsTrack {
public:
    explicit TLayoutTrack(std::vector<const TCustomCommandClass*> Order) : FOrder(std::move(Order)) {}
    std::vector<const TCustomCommandClass*> SubTrackOrderList() override { return FOrder; }
    int SubTrackTrackHeight() override { return Height; }
    void SetSubTrackTrackHeight(int Value) override {
        Height = Value;
        // Counts each call, even one with an unchanged height, so a test can tell one resize from
        // several.
        ++HeightSets;
    }
    void InvalidateSubTrackTrack() override { ++Invalidations; }
    void SubTrackBackgroundChanged() override { ++BackgroundChanges; }

    int Height = 0;
    int HeightSets = 0;
    int Invalidations = 0;
    int BackgroundChanges = 0;

private:
    std::vector<const TCustomCommandClass*> FOrder;
};

// These objects live as long as the program, so the class pointers in the order list stay valid.
// The names give a group of two rows, a group of one and a row without a group.
const TNamedSubTrackClass LayoutPosition(QStringLiteral("Object:Position"));
const TNamedSubTrackClass LayoutRotation(QStringLiteral("Object:Rotation"));
const TNamedSubTrackClass LayoutColour(QStringLiteral("Light:Color"));
const TNamedSubTrackClass LayoutPlain(QStringLiteral("Volume"));

struct SubTrackLayout : ::testing::Test {
    // An overview strip, then four classes.
    TLayoutTrack Track{{nullptr, &LayoutPosition, &LayoutRotation, &LayoutColour, &LayoutPlain}};
    // Must follow Track, whose address it takes; the order of the members is the order of
    // construction.
    TSubTrackSettings S{&Track};

    std::vector<int> Ys() const {
        std::vector<int> R;
        // Collecting all rows lets a test compare the whole layout at once, so a row that moved by
        // mistake shows up too.
        for (int i = 0; i < S.SubTracks_Total(); ++i) R.push_back(S.SubTrackY(i));
        return R;
    }
    std::vector<bool> Visible() const {
        std::vector<bool> R;
        for (int i = 0; i < S.SubTracks_Total(); ++i) R.push_back(S.SubTrackVisible(i));
        return R;
    }
};

TEST_F(SubTrackLayout, GroupsComeFromTheCommandNames) {
    ASSERT_EQ(S.SubTracks_Total(), 5);
    ASSERT_EQ(S.SubTrackGroupCount(), 2);
    EXPECT_EQ(S.SubtrackGroup(0)->GroupName, "Object");
    // Rows count from the strip, which is row 0, so the first group starts at 1.
    EXPECT_EQ(S.SubtrackGroup(0)->FirstSubtrackNr, 1);
    EXPECT_EQ(S.SubtrackGroup(1)->GroupName, "Light");
    struct Row {
        QString Caption;
        // Rows number their groups from 1 and use -1 for none, while SubtrackGroup counts from 0.
        int Group;
        bool Begin, End;
    } Expected[] = {
        {QString(), -1, true, true},                                      // the strip
        {"Object:Position", 1, true, false},                              // first row keeps the prefix
        {" -Rotation", 1, false, true},                                   // later rows a dash
        {"Light:Color", 2, true, true},      {"Volume", -1, true, true},  // no ":" = no group
    };
    for (int i = 0; i < 5; ++i) {
        const TSubTrackData* D = S.SubtrackData(i);
        ASSERT_NE(D, nullptr);
        EXPECT_EQ(D->Caption, Expected[i].Caption) << i;
        EXPECT_EQ(D->SubTrackThemeGroupID, Expected[i].Group) << i;
        EXPECT_EQ(D->SubTrackThemeGroupBegin, Expected[i].Begin) << i;
        EXPECT_EQ(D->SubTrackThemeGroupEnd, Expected[i].End) << i;
    }
    // A permanently visible row leaves its group.
    S.SetSubTrackPermanentlyVisible(1, true);
    // The groups are built anew here. With row 1 gone, the rotation row is the first of its group
    // and gets the full prefix back.
    S.Initialize_Groups();
    EXPECT_EQ(S.SubtrackData(1)->SubTrackThemeGroupID, -1);
    EXPECT_EQ(S.SubtrackData(2)->Caption, "Object:Rotation");
    EXPECT_EQ(S.SubtrackGroup(0)->FirstSubtrackNr, 2);
}

TEST_F(SubTrackLayout, GroupsShowAndHideTogether) {
    S.SetSubTrackGroupVisible(QStringLiteral("Obj"), false);  // substring of "Object"
    EXPECT_EQ(Visible(), (std::vector<bool>{true, false, false, true, true}));
    // The group is hidden although only part of its name was given above.
    EXPECT_FALSE(S.SubTrackGroupVisible(QStringLiteral("Object")));
    EXPECT_TRUE(S.SubTrackGroupVisible(QStringLiteral("Light")));
    // An unknown group counts as not visible; it is no error.
    EXPECT_FALSE(S.SubTrackGroupVisible(QStringLiteral("Nothing")));
    S.SetSubTrackGroupVisible(QString(), false);  // names no group
    // Group indexes count from 0, so this hides row 3, the only one of the second group.
    S.SetSubTrackGroupVisibleI(1, false);
    S.SetSubTrackGroupVisibleI(0, true);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true, false, true}));
    EXPECT_TRUE(S.SubTrackGroupVisibleI(0));
    EXPECT_FALSE(S.SubTrackGroupVisibleI(1));

    S.SetSubTrackPermanentlyVisible(4, true);
    S.HideAllSubTracks(true);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(S.SubTracks_Visible(), 1);
    EXPECT_EQ(S.SubTracks_Hidden(), 4);
    // A permanently visible row ignores a single hide just as it ignored the one for all rows.
    S.SetSubTrackVisible(4, false);
    EXPECT_TRUE(S.SubTrackVisible(4));
    S.ShowAllSubTracks(true);
    EXPECT_EQ(S.SubTracks_Hidden(), 0);
}

TEST_F(SubTrackLayout, RowsFollowTheTotalHeight) {
    S.HideAllSubTracks(false);
    // Within a batch the rows are not laid out one by one; EndUpdate does it once for all three.
    S.BeginUpdate();
    for (int i : {1, 2, 3}) S.SetSubTrackVisible(i, true);
    S.EndUpdate(false);
    Track.Height = 90;
    S.SetHeight_Total(90);
    EXPECT_FLOAT_EQ(S.Height_SubTrack(), 30.0f);
    // Three visible rows share 90 pixels. Hidden rows have no height, so they start where the next
    // visible row starts.
    EXPECT_EQ(Ys(), (std::vector<int>{0, 0, 30, 60, 90}));
    EXPECT_EQ(S.SubTrackHeight(3), 30);
    EXPECT_EQ(S.SubTrackHeight(4), 0);
    EXPECT_EQ(S.SubTrackYBottom(4), 90);
    EXPECT_GT(Track.Invalidations, 0);

    // Far too little room: 2 pixels, then the minimum share.
    S.SetHeight_Total(1);
    EXPECT_FLOAT_EQ(S.Height_SubTrack(), 5.0f);
    // Rows 1 and 2 take the minimum of 5 pixels each, so row 3 starts at 10 although the total is
    // smaller.
    EXPECT_EQ(S.SubTrackY(3), 10);

    // A fixed strip takes its pixels first; a channel row counts as a share.
    S.SetSubTrackFixedHeight(0, true);
    S.SetSubTrackHeight(0, 10);
    S.SetSubTrackVisible(0, true);
    S.SetSubTrackChannelCount(2, 2);
    S.SetHeight_Total(130);
    EXPECT_EQ(S.UsedFixedHeight(), 10);
    // (130 - 10) / (1 + 2 + 1) = 30: the strip's pixels are taken off first, and the row with two
    // channels counts twice.
    EXPECT_FLOAT_EQ(S.Height_SubTrack(), 30.0f);
    EXPECT_EQ(Ys(), (std::vector<int>{0, 10, 40, 100, 130}));

    // Only fixed rows visible: the rows stay where they are.
    S.BeginUpdate();
    for (int i : {1, 2, 3}) S.SetSubTrackVisible(i, false);
    S.EndUpdate(false);
    const std::vector<int> Before = Ys();
    // Without a row that takes a share there is nothing to divide the height by, so the call
    // leaves the positions alone.
    S.SetHeight_Total(500);
    EXPECT_EQ(Ys(), Before);
}

// The other direction: the share stays at 30, and the rows' factors and channels decide how high
// the track becomes.
TEST_F(SubTrackLayout, TrackFollowsTheRows) {
    S.SetHeight_Total(150);  // share 30
    ASSERT_FLOAT_EQ(S.Height_SubTrack(), 30.0f);
    S.SetSubTrackHeightFactor(1, 0.75f);  // 22.5 rounds to 22 (halves to even)
    S.SetSubTrackChannelCount(1, 2);
    S.SetSubTrackFixedHeight(0, true);
    S.SetSubTrackHeight(0, 8);
    S.SetSubTrackHeightFactor(3, 0.01f);  // at least the minimum row height
    S.SetSubTrackVisible(4, false);       // a change outside a batch lays out at once
    // Rounding comes before the channels: 2 * 22 = 44, so row 2 starts at 8 + 44 = 52. Row 3 would
    // get 0.3 pixels and is raised to 5.
    EXPECT_EQ(Ys(), (std::vector<int>{0, 8, 52, 82, 87}));
    EXPECT_EQ(S.Height_Total(), 87);
    EXPECT_EQ(Track.Height, 87);
    // This forecast follows other rules: 0.75 * 10 * 2 = 15 is not rounded per channel (that would
    // give 2 * 8 = 16), and row 3 adds 0 because the minimum is not applied.
    EXPECT_EQ(S.CalcNewTrackHeight(10.0f), 8 + 15 + 10 + 0);

    // A batch resizes the track once.
    const int Sets = Track.HeightSets;
    S.BeginUpdate();
    S.SetSubTrackVisible(4, true);
    S.SetSubTrackVisible(2, false);
    S.EndUpdate(true);
    EXPECT_EQ(Track.HeightSets, Sets + 1);
}

TEST_F(SubTrackLayout, HitRowsAndChannels) {
    Track.Height = 150;
    S.SetHeight_Total(150);  // rows of 30: 0, 30, 60, 90, 120
    S.SetSubTrackChannelCount(2, 3);
    S.SetHeight_Total(150);  // row 2 now has three shares: 0, 21, 42, 107, 128
    // Seven shares of 150 / 7 = 21.43 pixels. The positions are the running sum cut to whole
    // pixels (21.4, 42.9, 107.1, 128.6), so row 2 is 65 high and not 64.
    ASSERT_EQ(Ys(), (std::vector<int>{0, 21, 42, 107, 128}));
    struct Case {
        int Y, Row;
    } Rows[] = {{-3, -7}, {0, -7}, {1, 0}, {21, -7}, {22, 1}, {106, 2}, {107, -7}, {140, 4}, {150, -7}};
    // The default of -7 is no row number, so a miss can't be taken for a hit. A Y exactly on an
    // edge, such as 21 or 107, belongs to neither row.
    for (const Case& C : Rows) EXPECT_EQ(S.CalcSubtrackNrAtY(C.Y, -7), C.Row) << C.Y;
    EXPECT_EQ(S.CalcChannelNrForSubtrackNrAtY(43, 2, -1), 0);
    // Row 2 starts at 42 and each of its channels is about 21.7 pixels high, so 38 pixels down
    // lies in the second.
    EXPECT_EQ(S.CalcChannelNrForSubtrackNrAtY(80, 2, -1), 1);
    EXPECT_EQ(S.CalcChannelNrForSubtrackNrAtY(100, 2, -1), 2);
    EXPECT_EQ(S.CalcChannelNrForSubtrackNrAtY(100, 1, -1), -1);  // another row
    EXPECT_EQ(S.CalcChannelNrForSubtrackNrAtY(107, 2, -1), -1);  // the boundary
}

TEST_F(SubTrackLayout, OutOfRangeGivesNeutralAnswers) {
    // Just below the first row, just past the last of five, and far outside.
    for (int i : {-1, 5, 1000}) {
        EXPECT_EQ(S.SubTrackY(i), -1);
        EXPECT_EQ(S.SubTrackYBottom(i), -1);
        EXPECT_EQ(S.SubTrackChannelCount(i), -1);
        EXPECT_EQ(S.SubTrackHeight(i), 0);
        EXPECT_FALSE(S.SubTrackVisible(i));
        EXPECT_EQ(S.SubtrackData(i), nullptr);
        EXPECT_EQ(S.SubTrackCommandClass(i), nullptr);
        EXPECT_TRUE(S.SubTrackCaption(i).isEmpty());
        EXPECT_EQ(S.SubtrackGroup(i), nullptr);
        EXPECT_FALSE(S.SubTrackGroupVisibleI(i));
        // The setters must ignore such an index too; the count of hidden rows after the loop shows
        // that no real row was touched.
        S.SetSubTrackVisible(i, false);
        S.SetSubTrackHeight(i, 10);
        S.SetSubTrackChannelCount(i, 3);
        S.SetSubTrackChannelCaption(i, 0, QStringLiteral("x"));
        S.SetSubTrackGroupVisibleI(i, false);
    }
    EXPECT_EQ(S.SubTracks_Hidden(), 0);
    S.SetSubTrackChannelCount(1, -4);
    // A negative count becomes 0 and does not leave the old count standing.
    EXPECT_EQ(S.SubTrackChannelCount(1), 0);
    // A caption can be set beyond the channel count, which is 0 here; the channels skipped on the
    // way read as empty.
    S.SetSubTrackChannelCaption(1, 2, QStringLiteral("third"));
    EXPECT_EQ(S.SubTrackChannelCaption(1, 2), "third");
    EXPECT_TRUE(S.SubTrackChannelCaption(1, 0).isEmpty());
    // A hidden row keeps its share when asked for a height.
    S.SetSubTrackVisible(2, false);
    S.SetSubTrackHeight(2, 40);
    EXPECT_FLOAT_EQ(S.SubTrackHeightFactor(2), 1.0f);
}

}  // namespace
