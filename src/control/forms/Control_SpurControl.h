#pragma once
// The control track of the multitrack timeline: one address (0), two
// subtracks of channels — the control commands above, the web control-state
// commands below. Its header holds the button that switches the control manager on
// and off (shared by every control track), nine toggles that choose which
// texts the control commands draw, a label with the comment at the locator
// and, per channel, a caption of the command in force at the play position.
//
// Main thread only.

#include "timeline/forms/CustomSubTracks_SpurControl.h"
#include "timeline/forms/KeptTextLayouts.h"

#include <QLabel>
#include <QStringList>
#include <QToolButton>

#include <array>

class TControlSpurControlClass : public TCustomSpurControlClass {
public:
    const TClassRef& ClassRef() const override;
    QString SpurTypeDescription() const override { return QStringLiteral("Control"); }
    TCustomSpurControl* Create(TSpurPanel* Owner) const override;
};
const TControlSpurControlClass& ControlSpurControlClass();

class TControlSpurControl : public TCustomSubTracksSpurControl {
public:
    static constexpr int ToggleCount = 9;
    static constexpr int SubTrackCount = 2;

    explicit TControlSpurControl(TSpurPanel* Owner);

    const TCustomSpurControlClass& SpurControlClass() const override { return ControlSpurControlClass(); }
    QString SpurTypeDescription() const override { return QStringLiteral("Control"); }

    std::vector<const TCustomCommandClass*> SubTrackOrderList() override;

    void WriteData(TSectionItemDatei& File, const QString& Section) override;
    void LoadData(TSectionItemDatei& File, const QString& Section) override;
    void HeaderPanelResized() override;
    void SpurBearbeitungsModusChanged() override;
    void DisplaySettings() override;
    void DisplayStatus() override;
    void Enable_Track(bool Value) override;
    bool GetTrackEnabled() override;
    void PaintContents(QPainter& Graphics) override;

    QLabel* CommentField = nullptr;
    // The base's enable button.
    QToolButton* EnableButton = nullptr;
    std::array<QToolButton*, ToggleCount> SubtrackButton{};

    // Whether toggle Index is down (the text it stands for is drawn).
    bool TextShown(int Index) const;
    // The caption of a channel of a subtrack as last worked out (empty
    // when none).
    QString ChannelCaption(int SubTrack, int Channel) const;
    // The channels a subtrack shows: up to the highest channel in use, at
    // least one.
    int ChannelCount(int SubTrack);
    // The left edge of the channel captions in the header.
    int SubTrackInfoSectionXPos() const { return FInfoSectionX; }

    // How often the captions were worked out; the status pass skips that
    // while none of their inputs changed.
    int CaptionPasses() const { return FCaptionPasses; }
    // How many command texts the paints laid out.
    int CommandTextsLaidOut() const { return FCommandTexts.LaidOut(); }

private:
    // Everything a channel caption and the comment field are worked out from.
    struct TCaptionInputs {
        const void* Manager = nullptr;
        int ListsTag = 0;
        int ParametersTag = 0;
        int Address = 0;
        int64_t Locator = 0;
        std::array<TCommandList*, SubTrackCount> Lists{};
        std::array<int, SubTrackCount> ListTags{};
        std::array<int, SubTrackCount> RowCounts{};
        const void* ControlManager = nullptr;
        int ControlTag = 0;
        bool operator==(const TCaptionInputs&) const = default;
    };
    TCaptionInputs CurrentCaptionInputs();
    TCaptionInputs FCaptionInputs;
    bool FCaptionInputsValid = false;
    int FCaptionPasses = 0;
    // The commands' texts as laid out for their last paint.
    TKeptTextLayouts FCommandTexts;
    void InvalidateTrack();
    // The subtracks show the channels in use.
    void SyncChannelCounts();
    QStringList CommandTextLines(const TCustomCommand& C) const;
    std::array<QStringList, SubTrackCount> FChannelCaptions;
    int FInfoSectionX = 0;
    bool FGlyphEnabled = false;
    bool FGlyphSet = false;
};
