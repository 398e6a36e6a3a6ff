/*
 * Lays out the rows stacked inside one track and finds the row or channel at a height. The
 * constructor builds the rows from the track's order list and gathers them into theme groups by
 * the caption text before a colon. Layout runs in two directions: from the row heights to a new
 * track height, or from a given track height to the height of the rows. Visibility changes of
 * several rows are bracketed by BeginUpdate and EndUpdate, so that the layout runs once at the
 * end. Positions are stored per row, while heights are derived from neighbouring positions.
 */
#include "timeline/SubTrack_Settings.h"

#include "project/CustomCommand.h"

#include <algorithm>
#include <cmath>

namespace {

// A row is as high as its channels together: three channels take three shares. A row with channel
// count 0 still counts as one share, so it does not vanish.
int SubTrackShares(const TSubTrackData& D) { return std::max(D.ChannelCount, 1); }

}  // namespace

// Without a track the object has no rows. Each row's Index equals its place in the vector, which
// the groups rely on for FirstSubtrackNr, so it must be set before Initialize_Groups runs.
TSubTrackSettings::TSubTrackSettings(TSubTrackSettingsTrack* Track) : FTrack(Track) {
    const std::vector<const TCustomCommandClass*> Order =
        FTrack ? FTrack->SubTrackOrderList() : std::vector<const TCustomCommandClass*>{};
    FSubTrackData.resize(Order.size());
    for (size_t i = 0; i < Order.size(); ++i) {
        FSubTrackData[i].Index = int(i);
        FSubTrackData[i].SubTrackCommandClass = Order[i];
    }
    Initialize_Groups();
}

int TSubTrackSettings::TrackHeight() const { return FTrack ? FTrack->SubTrackTrackHeight() : FTotalHeight; }

// Rebuilds captions and groups from the command names and so overwrites captions set by hand.
// "Audio: Volume" followed by "audio: Pan" gives one group: the first row keeps its full caption,
// the second becomes " - Pan". Rows without a colon and permanently visible rows get the ID -1.
void TSubTrackSettings::Initialize_Groups() {
    FSubtrackGroups.clear();
    QString LastGroup;
    for (TSubTrackData& D : FSubTrackData) {
        D.SubTrackThemeGroupID = -1;
        D.SubTrackThemeGroupName.clear();
        D.Caption = D.SubTrackCommandClass ? D.SubTrackCommandClass->CommandName() : QString();
        const int Colon = D.Caption.indexOf(QLatin1Char(':'));
        const QString GroupName = Colon >= 0 ? D.Caption.left(Colon) : QString();
        if (D.PermanentlyVisible || GroupName.isEmpty()) continue;
        // Only the group opened last is compared, so the groups A, B, A in this order give three
        // entries, not two.
        if (FSubtrackGroups.empty() || GroupName.compare(LastGroup, Qt::CaseInsensitive) != 0) {
            FSubtrackGroups.push_back({GroupName, D.Index});
            LastGroup = GroupName;
        } else {
            // Later rows of a group show a dash and their own part only.
            D.Caption = QStringLiteral(" -") + D.Caption.mid(Colon + 1);
        }
        // The ID is the size after the insertion and so starts at 1, while SubtrackGroup takes an
        // index starting at 0: group ID 1 is entry 0.
        D.SubTrackThemeGroupID = int(FSubtrackGroups.size());
        D.SubTrackThemeGroupName = FSubtrackGroups.back().GroupName;
    }
    // Needs a second pass because the end of a group shows only in the next row's ID. Neighbouring
    // rows without a group share -1 and are marked like one group.
    const int N = SubTracks_Total();
    for (int i = 0; i < N; ++i) {
        TSubTrackData& D = FSubTrackData[i];
        D.SubTrackThemeGroupBegin = i == 0 || FSubTrackData[i - 1].SubTrackThemeGroupID != D.SubTrackThemeGroupID;
        D.SubTrackThemeGroupEnd = i == N - 1 || FSubTrackData[i + 1].SubTrackThemeGroupID != D.SubTrackThemeGroupID;
    }
}

// --- rows ---------------------------------------------------------------------------

int TSubTrackSettings::SubTracks_Visible() const {
    return int(
        std::count_if(FSubTrackData.begin(), FSubTrackData.end(), [](const TSubTrackData& D) { return D.Visible; }));
}

const TSubTrackData* TSubTrackSettings::SubtrackData(int Index) const {
    return Valid(Index) ? &FSubTrackData[Index] : nullptr;
}

int TSubTrackSettings::SubTrackY(int Index) const { return Valid(Index) ? FSubTrackData[Index].Y : -1; }

// A visible row ends where the next one starts. This also holds before a hidden row, because the
// layout gives that row the position at which the following one begins. The last row reaches down
// to the track height.
int TSubTrackSettings::SubTrackYBottom(int Index) {
    if (!Valid(Index)) return -1;
    const TSubTrackData& D = FSubTrackData[Index];
    if (!D.Visible) return D.Y;
    return Index + 1 < SubTracks_Total() ? FSubTrackData[Index + 1].Y : TrackHeight();
}

int TSubTrackSettings::SubTrackHeight(int Index) {
    if (!Valid(Index) || !FSubTrackData[Index].Visible) return 0;
    return SubTrackYBottom(Index) - FSubTrackData[Index].Y;
}

// For a scalable row the wanted height is turned into a factor: from 20 to 30 pixels, a factor of
// 1.0 becomes 1.5. The positions are not recalculated here; the track is told of the change
// instead.
void TSubTrackSettings::SetSubTrackHeight(int Index, int Value) {
    if (!Valid(Index)) return;
    TSubTrackData& D = FSubTrackData[Index];
    if (D.FixedHeight) {
        if (D.HeightFixed == Value) return;
        D.HeightFixed = Value;
    } else {
        // A hidden row has no height to scale from: its share stays.
        const int Current = SubTrackHeight(Index);
        if (Current <= 0 || Current == Value) return;
        D.HeightFactor *= float(Value) / float(Current);
    }
    if (FTrack) FTrack->SubTrackBackgroundChanged();
}

float TSubTrackSettings::SubTrackHeightFactor(int Index) const {
    if (!Valid(Index) || FSubTrackData[Index].FixedHeight) return 0;
    return FSubTrackData[Index].HeightFactor;
}

// Changes the factor without a new layout, so positions keep their old values until the next one.
// Negative values are refused; 0 is allowed.
void TSubTrackSettings::SetSubTrackHeightFactor(int Index, float Value) {
    if (!Valid(Index) || FSubTrackData[Index].FixedHeight || Value < 0) return;
    FSubTrackData[Index].HeightFactor = Value;
}

bool TSubTrackSettings::SubTrackFixedHeight(int Index) const {
    return Valid(Index) && FSubTrackData[Index].FixedHeight;
}

// Switches which of the two stored heights counts. HeightFixed and HeightFactor both survive the
// switch, although their getters return 0 while the other kind is in use.
void TSubTrackSettings::SetSubTrackFixedHeight(int Index, bool Value) {
    if (Valid(Index)) FSubTrackData[Index].FixedHeight = Value;
}

int TSubTrackSettings::SubTrackHeightFixed(int Index) const {
    return Valid(Index) && FSubTrackData[Index].FixedHeight ? FSubTrackData[Index].HeightFixed : 0;
}

bool TSubTrackSettings::SubTrackVisible(int Index) const { return Valid(Index) && FSubTrackData[Index].Visible; }

// The common step of all visibility changes. It neither checks Index nor lays out, so the caller
// has to do both. A permanently visible row stays visible whatever Value says.
void TSubTrackSettings::SetRowVisible(int Index, bool Value) {
    TSubTrackData& D = FSubTrackData[Index];
    D.Visible = Value || D.PermanentlyVisible;
}

void TSubTrackSettings::SetSubTrackVisible(int Index, bool Value) {
    if (!Valid(Index)) return;
    const bool Old = FSubTrackData[Index].Visible;
    SetRowVisible(Index, Value);
    if (FSubTrackData[Index].Visible == Old) return;
    // Inside an update the layout is left to EndUpdate; outside, the track height follows the row
    // at once.
    if (!InUpdate()) Adjust_SubtrackYandTotalHeight_to_SubtrackHeight();
}

bool TSubTrackSettings::SubTrackPermanentlyVisible(int Index) const {
    return Valid(Index) && FSubTrackData[Index].PermanentlyVisible;
}

// Setting the flag also shows the row; clearing it leaves the row visible but lets it be hidden
// again. The theme groups keep their state until Initialize_Groups runs again.
void TSubTrackSettings::SetSubTrackPermanentlyVisible(int Index, bool Value) {
    if (!Valid(Index)) return;
    FSubTrackData[Index].PermanentlyVisible = Value;
    if (Value) SetSubTrackVisible(Index, true);
}

const TCustomCommandClass* TSubTrackSettings::SubTrackCommandClass(int Index) const {
    return Valid(Index) ? FSubTrackData[Index].SubTrackCommandClass : nullptr;
}

QString TSubTrackSettings::SubTrackCaption(int Index) const {
    return Valid(Index) ? FSubTrackData[Index].Caption : QString();
}

void TSubTrackSettings::SetSubTrackCaption(int Index, const QString& Value) {
    if (Valid(Index)) FSubTrackData[Index].Caption = Value;
}

int TSubTrackSettings::SubTrackChannelCount(int Index) const {
    return Valid(Index) ? FSubTrackData[Index].ChannelCount : -1;
}

// The count is a factor of the row height, but no layout is started here.
void TSubTrackSettings::SetSubTrackChannelCount(int Index, int Value) {
    if (Valid(Index)) FSubTrackData[Index].ChannelCount = std::max(Value, 0);
}

QString TSubTrackSettings::SubTrackChannelCaption(int Index, int Channel) const {
    return Valid(Index) ? FSubTrackData[Index].ChannelCaptions.value(Channel) : QString();
}

// Fills the gap with empty captions: channel 2 on an empty list gives three entries, the first two
// empty. The list may grow beyond ChannelCount.
void TSubTrackSettings::SetSubTrackChannelCaption(int Index, int Channel, const QString& Value) {
    if (!Valid(Index) || Channel < 0) return;
    QStringList& Captions = FSubTrackData[Index].ChannelCaptions;
    while (Captions.size() <= Channel) Captions.append(QString());
    Captions[Channel] = Value;
}

// --- theme groups --------------------------------------------------------------------

const TSubtrackGroupData* TSubTrackSettings::SubtrackGroup(int Index) const {
    return Index >= 0 && Index < SubTrackGroupCount() ? &FSubtrackGroups[Index] : nullptr;
}

// The first row answers for the whole group, here and in SubTrackGroupVisibleI.
bool TSubTrackSettings::SubTrackGroupPermanentlyVisibleI(int Index) const {
    const TSubtrackGroupData* G = SubtrackGroup(Index);
    return G && SubTrackPermanentlyVisible(G->FirstSubtrackNr);
}

bool TSubTrackSettings::SubTrackGroupVisibleI(int Index) const {
    const TSubtrackGroupData* G = SubtrackGroup(Index);
    return G && SubTrackVisible(G->FirstSubtrackNr);
}

void TSubTrackSettings::SetSubTrackGroupVisibleI(int Index, bool Value) {
    const TSubtrackGroupData* G = SubtrackGroup(Index);
    if (!G) return;
    BeginUpdate();
    for (int i = G->FirstSubtrackNr; i < SubTracks_Total(); ++i) {
        // The first row carries the begin mark itself and must not end the loop; the next marked
        // row belongs to something else.
        if (i > G->FirstSubtrackNr && FSubTrackData[i].SubTrackThemeGroupBegin) break;
        SetRowVisible(i, Value);
    }
    EndUpdate(true);
}

// Matches any part of the group name, with regard to case, and the first matching row decides the
// answer.
bool TSubTrackSettings::SubTrackGroupVisible(const QString& Name) const {
    if (Name.isEmpty()) return false;
    for (const TSubTrackData& D : FSubTrackData)
        if (D.SubTrackThemeGroupName.contains(Name)) return D.Visible;
    return false;
}

// Uses the same partial match for every row, so "Audio" also switches a group named "Audio FX".
// EndUpdate runs for an empty name too, which keeps the counter balanced.
void TSubTrackSettings::SetSubTrackGroupVisible(const QString& Name, bool Value) {
    BeginUpdate();
    if (!Name.isEmpty())
        for (int i = 0; i < SubTracks_Total(); ++i)
            if (FSubTrackData[i].SubTrackThemeGroupName.contains(Name)) SetRowVisible(i, Value);
    EndUpdate(true);
}

void TSubTrackSettings::ShowAllSubTracks(bool FitTrackHeight) {
    BeginUpdate();
    for (int i = 0; i < SubTracks_Total(); ++i) SetRowVisible(i, true);
    EndUpdate(FitTrackHeight);
}

// Permanently visible rows remain, as SetRowVisible does not hide them.
void TSubTrackSettings::HideAllSubTracks(bool FitTrackHeight) {
    BeginUpdate();
    for (int i = 0; i < SubTracks_Total(); ++i) SetRowVisible(i, false);
    EndUpdate(FitTrackHeight);
}

// --- layout ---------------------------------------------------------------------------

void TSubTrackSettings::EndUpdate(bool FitTrackHeight) {
    if (Update_Count > 0) --Update_Count;
    if (Update_Count > 0) return;
    if (FitTrackHeight)
        Adjust_SubtrackYandTotalHeight_to_SubtrackHeight();
    else
        Adjust_SubTrackYandHeight_to_TotalHeight();
}

// The direction from rows to track. A hidden row gets the current position but adds nothing. With
// FSubTrackHeight 20, a row of factor 1.5 and two channels adds 30 * 2 = 60, if the limits allow
// it.
void TSubTrackSettings::Adjust_SubtrackYandTotalHeight_to_SubtrackHeight() {
    double Y = 0;
    for (TSubTrackData& D : FSubTrackData) {
        D.Y = int(Y);
        if (!D.Visible) continue;
        if (D.FixedHeight) {
            Y += double(D.HeightFixed) * SubTrackShares(D);
        } else {
            Y += std::nearbyint(double(D.HeightFactor) * FSubTrackHeight) * SubTrackShares(D);
            // The limits apply here to the whole row with all its channels, not to a single share.
            Y = D.Y + std::clamp(Y - D.Y, double(MinSubtrackHeight), double(MaxSubtrackHeight));
        }
    }
    FTotalHeight = int(Y);
    if (!InUpdate() && FTrack) {
        // The track's resize must not lay the rows out again.
        Update_Count = 1;
        FTrack->SetSubTrackTrackHeight(FTotalHeight);
        Update_Count = 0;
    }
}

void TSubTrackSettings::CalcUsedFixedHeight() {
    FUsedFixedHeight = 0;
    for (const TSubTrackData& D : FSubTrackData)
        if (D.Visible && D.FixedHeight) FUsedFixedHeight += D.HeightFixed;
}

// The direction from track to rows. The space left by fixed rows is divided by the weighted
// shares: 100 pixels for two single-channel rows of factor 1 and 3 give a weight of 4 and 25 per
// unit, so the rows get 25 and 75, if the limits allow it.
void TSubTrackSettings::Adjust_SubTrackYandHeight_to_TotalHeight() {
    CalcUsedFixedHeight();
    int Shares = 0;
    double Weight = 0;
    for (const TSubTrackData& D : FSubTrackData) {
        if (!D.Visible || D.FixedHeight) continue;
        Shares += SubTrackShares(D);
        Weight += double(D.HeightFactor) * SubTrackShares(D);
    }
    if (Shares > 0) {
        int Available = FTotalHeight - FUsedFixedHeight;
        // Keeps the space to divide positive when the fixed rows take up the whole height.
        if (Available <= 1) Available = 2;
        // Rows of factor 0 only: the shares divide the space evenly.
        const double Share = Weight > 0 ? double(Available) / Shares * (Shares / Weight) : double(Available) / Shares;
        FSubTrackHeight = float(std::clamp(Share, double(MinSubtrackHeight), double(MaxSubtrackHeight)));
        // The sum is kept unrounded and only the stored position is cut to whole pixels, so
        // rounding does not add up: three equal rows in 100 pixels start at 0, 33 and 66.
        double Y = 0;
        for (TSubTrackData& D : FSubTrackData) {
            D.Y = int(Y);
            if (!D.Visible) continue;
            if (D.FixedHeight)
                Y += double(SubTrackShares(D)) * D.HeightFixed;
            else
                Y += double(D.HeightFactor) * FSubTrackHeight * SubTrackShares(D);
        }
    }
    if (!InUpdate() && FTrack) FTrack->InvalidateSubTrackTrack();
}

void TSubTrackSettings::SetHeight_Total(int Value) {
    FTotalHeight = std::max(Value, FUsedFixedHeight);
    Adjust_SubTrackYandHeight_to_TotalHeight();
}

void TSubTrackSettings::AdjustSpurHeightToTotalHeight() {
    if (FTrack) FTrack->SetSubTrackTrackHeight(FTotalHeight);
}

// Calculates the track height a given basic row height would lead to, without changing anything.
// Height 20 with a row of factor 1 and a two-channel row of factor 1.5 gives 20 + 60 = 80. Fixed
// rows count with their present height, and the row limits are not applied.
int TSubTrackSettings::CalcNewTrackHeight(float NewSubTrackHeight) {
    double H = 0;
    for (int i = 0; i < SubTracks_Total(); ++i) {
        const TSubTrackData& D = FSubTrackData[i];
        if (!D.Visible) continue;
        if (D.FixedHeight)
            H += SubTrackHeight(i);
        else
            H += double(NewSubTrackHeight) * D.HeightFactor * SubTrackShares(D);
    }
    return int(H);
}

// --- hit rows ---------------------------------------------------------------------------

int TSubTrackSettings::CalcSubtrackNrAtY(int AY, int Default) {
    for (int i = SubTracks_Total() - 1; i >= 0; --i) {
        const TSubTrackData& D = FSubTrackData[i];
        if (D.Visible && D.Y < AY && AY < SubTrackYBottom(i)) return i;
    }
    return Default;
}

// Divides the row evenly among its channels: in a row at 20 with height 60 and three channels, AY
// 50 gives 30 / 60 * 3 = 1.5, so channel 1. AY lies above the row's bottom, so the result stays
// below the channel count when there are channels.
int TSubTrackSettings::CalcChannelNrForSubtrackNrAtY(int AY, int SubTrack, int Default) {
    if (!Valid(SubTrack) || !FSubTrackData[SubTrack].Visible || CalcSubtrackNrAtY(AY, -1) != SubTrack) return Default;
    const int H = SubTrackHeight(SubTrack);
    if (H <= 0) return Default;
    return int(double(AY - FSubTrackData[SubTrack].Y) / H * FSubTrackData[SubTrack].ChannelCount);
}
