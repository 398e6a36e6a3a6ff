#pragma once
// The vertical layout of a track that is divided into subtracks: one row per
// subtrack (one per command class the track shows, plus an overview strip
// where the track kind reserves one), each row split into channel rows, rows
// grouped into theme groups that are shown and hidden together, and the
// arithmetic that turns visibility, channel counts, height factors and fixed
// heights into y positions and the track's total height.
//
// A row's height is the next row's Y minus its own; the last visible row
// reaches the track's height; hidden rows have height 0 and the Y of the row
// that follows. Every indexed access ignores (setters) or answers a neutral
// value (getters) for an index out of range.
//
// Main thread only.

#include <QString>
#include <QStringList>

#include <vector>

class TCustomCommandClass;

// The track a layout belongs to, as the layout uses it (the subtrack track
// control implements it and owns the layout).
class TSubTrackSettingsTrack {
public:
    virtual ~TSubTrackSettingsTrack() = default;
    // One entry per subtrack: the command class shown in the row, or null for
    // an overview strip.
    virtual std::vector<const TCustomCommandClass*> SubTrackOrderList() = 0;
    // The track's client height, and setting it (the track panel follows).
    virtual int SubTrackTrackHeight() = 0;
    virtual void SetSubTrackTrackHeight(int Value) = 0;
    // Repaints the track; its background is rebuilt on the next paint.
    virtual void InvalidateSubTrackTrack() = 0;
    virtual void SubTrackBackgroundChanged() = 0;
};

struct TSubTrackData {
    int Index = 0;
    // Cannot be hidden; belongs to no theme group.
    bool PermanentlyVisible = false;
    // Null for the overview strip.
    const TCustomCommandClass* SubTrackCommandClass = nullptr;
    QString Caption;
    // 1-based theme group; -1 = none.
    int SubTrackThemeGroupID = -1;
    QString SubTrackThemeGroupName;
    bool SubTrackThemeGroupBegin = false;
    bool SubTrackThemeGroupEnd = false;
    // Top of the row in the track, in pixels.
    int Y = 0;
    // Channel rows (0 = the row is not split).
    int ChannelCount = 0;
    QStringList ChannelCaptions;
    bool FixedHeight = false;
    bool Visible = true;
    // The relative share of a row that is not fixed, and the pixel height of
    // one channel of a fixed row.
    float HeightFactor = 1.0f;
    int HeightFixed = 0;
};

struct TSubtrackGroupData {
    QString GroupName;
    int FirstSubtrackNr = 0;
};

class TSubTrackSettings {
public:
    // One row per entry of the track's SubTrackOrderList, all visible with
    // factor 1; then the groups are built.
    explicit TSubTrackSettings(TSubTrackSettingsTrack* Track);

    TSubTrackSettingsTrack* AssignedSpurControl() const { return FTrack; }

    // Groups and captions from the classes' command names ("Group:Name");
    // run again by track kinds after they set permanence and heights.
    void Initialize_Groups();

    // --- rows ---
    int SubTracks_Total() const { return int(FSubTrackData.size()); }
    int SubTracks_Visible() const;
    int SubTracks_Hidden() const { return SubTracks_Total() - SubTracks_Visible(); }
    // The record (null out of range).
    const TSubTrackData* SubtrackData(int Index) const;
    int SubTrackY(int Index) const;
    int SubTrackYBottom(int Index);
    int SubTrackHeight(int Index);
    void SetSubTrackHeight(int Index, int Value);
    float SubTrackHeightFactor(int Index) const;
    void SetSubTrackHeightFactor(int Index, float Value);
    bool SubTrackFixedHeight(int Index) const;
    void SetSubTrackFixedHeight(int Index, bool Value);
    // The fixed pixel height per channel of a fixed row (0 otherwise).
    int SubTrackHeightFixed(int Index) const;
    bool SubTrackVisible(int Index) const;
    void SetSubTrackVisible(int Index, bool Value);
    bool SubTrackPermanentlyVisible(int Index) const;
    void SetSubTrackPermanentlyVisible(int Index, bool Value);
    const TCustomCommandClass* SubTrackCommandClass(int Index) const;
    QString SubTrackCaption(int Index) const;
    void SetSubTrackCaption(int Index, const QString& Value);
    int SubTrackChannelCount(int Index) const;
    void SetSubTrackChannelCount(int Index, int Value);
    QString SubTrackChannelCaption(int Index, int Channel) const;
    void SetSubTrackChannelCaption(int Index, int Channel, const QString& Value);

    // --- theme groups ---
    int SubTrackGroupCount() const { return int(FSubtrackGroups.size()); }
    const TSubtrackGroupData* SubtrackGroup(int Index) const;
    bool SubTrackGroupPermanentlyVisibleI(int Index) const;
    bool SubTrackGroupVisibleI(int Index) const;
    void SetSubTrackGroupVisibleI(int Index, bool Value);
    // Rows whose group name contains Name (case matters).
    bool SubTrackGroupVisible(const QString& Name) const;
    void SetSubTrackGroupVisible(const QString& Name, bool Value);
    void ShowAllSubTracks(bool FitTrackHeight);
    void HideAllSubTracks(bool FitTrackHeight);

    // --- batches and layout ---
    void BeginUpdate() { ++Update_Count; }
    // At the outermost end: the track follows the rows (FitTrackHeight) or
    // the rows follow the track's total height.
    void EndUpdate(bool FitTrackHeight);
    bool InUpdate() const { return Update_Count > 0; }
    void Adjust_SubtrackYandTotalHeight_to_SubtrackHeight();
    void Adjust_SubTrackYandHeight_to_TotalHeight();
    void AdjustSpurHeightToTotalHeight();
    int Height_Total() const { return FTotalHeight; }
    void SetHeight_Total(int Value);
    float Height_SubTrack() const { return FSubTrackHeight; }
    // The track height the visible rows need with a new share height.
    int CalcNewTrackHeight(float NewSubTrackHeight);
    void CalcUsedFixedHeight();
    int UsedFixedHeight() const { return FUsedFixedHeight; }

    // --- hit rows ---
    // The last visible row with Y < AY < its bottom; Default when none.
    int CalcSubtrackNrAtY(int AY, int Default);
    // The channel row at AY when that lies in the visible row SubTrack.
    int CalcChannelNrForSubtrackNrAtY(int AY, int SubTrack, int Default);

    int MinSubtrackHeight = 5;
    int MaxSubtrackHeight = 5000;

private:
    bool Valid(int Index) const { return Index >= 0 && Index < SubTracks_Total(); }
    void SetRowVisible(int Index, bool Value);
    int TrackHeight() const;

    TSubTrackSettingsTrack* FTrack;
    std::vector<TSubTrackData> FSubTrackData;
    std::vector<TSubtrackGroupData> FSubtrackGroups;
    int FTotalHeight = 0;
    // Pixel height of one share until the first layout from the total height.
    float FSubTrackHeight = 16.0f;
    int FUsedFixedHeight = 0;
    int Update_Count = 0;
};
