#pragma once
// The object track of the multitrack timeline: one object address
// (0..299) of the visual output with its load-object commands. Media files
// dragged onto it become load-object commands (Mirevo_DropFiles.cpp): one
// command per file at the pointer, several files one after the other as a
// slide show (spread over several object tracks when the timing asks for
// it), a file dropped on a load-object command replaces what it shows.
// Dropped names are used as file paths only; a name that is no existing
// regular file is skipped with a log line.
//
// Main thread only.

#include "timeline/forms/Frame_TrackHeaderFrames.h"
#include "visual/forms/Mirevo_SpurControl.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class TFrame_MultiAudioSamplePeakDataViewer;
class TMirevoObjectLoadObjectCommand;
class TMirevoModifierLoadObjectCommand;
class TMirevoObjectSetParametersCommand;

class TMirevoObjectSpurControlClass : public TCustomSpurControlClass {
public:
    const TClassRef& ClassRef() const override;
    int MaxAddress() const override;
    QString SpurTypeDescription() const override { return QStringLiteral("mirevo Object"); }
    TCustomSpurControl* Create(TSpurPanel* Owner) const override;
};
const TMirevoObjectSpurControlClass& MirevoObjectSpurControlClass();

// Announces the object track class to the timeline (projects load tracks by
// class name; "Configure tracks" offers it from then on).
void RegisterMirevoObjectTrack();

class TMirevoObjectSpurControl : public TMirevoCustomSpurControl {
public:
    // The height of the fixed strip on top.
    static constexpr int StripHeight = 16;

    explicit TMirevoObjectSpurControl(TSpurPanel* Owner);

    const TCustomSpurControlClass& SpurControlClass() const override { return MirevoObjectSpurControlClass(); }
    QString SpurTypeDescription() const override { return QStringLiteral("mirevo Object"); }
    // Subtrack 0 is a strip without class; the object track's classes follow.
    std::vector<const TCustomCommandClass*> SubTrackOrderList() override;
    // Only the "Object" group besides the permanent rows.
    void SubtrackArrangement_Zuzezuvo(bool FitHeight) override;

    // The object device of the address; enabling and selecting go to it.
    TCustom_Device* TrackDevice() const override;
    void SetTrackSelected(bool Value) override;
    void Enable_Track(bool Value) override;
    bool GetTrackEnabled() override;
    void DisplaySettings() override;
    void DisplayStatus() override;
    // The audio-volume command in force at the play position.
    bool GetCommandInForceAtPlayPosition(TCustomCommand*& Command, const TCustomCommandClass* Class) override;

    // File drops: the curve drag of the visual tracks first, the file drag
    // when it did not accept; on the drop the file handling runs first and
    // the curve drop only when it declined.
    bool DragOverEvent(const QPoint& Pos, TTrackDragState State) override;
    void DragDropEvent(const QPoint& Pos) override;
    // One drag-over (Dropping false: only the first usable file counts) or
    // drop of FDropFiles at Pos; answers whether the files were taken.
    bool DragDropHandler(bool Dropping, const QPoint& Pos);

    // The default length of a command made from a dropped file:
    // 2 × fade time + show time of the project settings, in positions.
    static int64_t DroppedCommandLength();
    // The number of object tracks a slide show of FileCount files is spread
    // over (at least 2, at most FileCount).
    static int SlideShowTrackCount(int FileCount, int FadeTimeMS, int ShowTimeMS);

    // --- header (Mirevo_SpurHeader.cpp) ---
    // The object at the play position: status lines, type icons, thumbnails
    // of its images and, in the data mode, a line per item; the hint lists
    // the same items.
    void PaintHeaderPanel(QPainter& Graphics) override;
    void PaintHeaderPanelBackground(QPainter& Graphics);
    // 3 for the selected or picked object, 2 for a selected track, else 0.
    TBackgroundType CalcHeaderPanelBackgroundType() override;
    // The subtrack info section, then the frames stacked from the top.
    void HeaderPanelResized() override;
    // The current values of the device the subtrack's commands drive.
    void HeaderPanel_SubtrackArea_GetHint(QString& Hint, const TCustomCommandClass* CommandClass, int AAddress,
                                          int SubtrackNr, int X, int Y, Qt::KeyboardModifiers Shift);
    // The record of the object set-parameters command in force at AAddress:
    // every item that differs from the defaults, the texture stages always.
    void AppendSetParametersHint(QString& Hint, int AAddress);
    // The subtrack selector below the subtracks button.
    void SubtracksButtonClick();
    void FillSubtrackSelector(QObject* Sender);
    void ApplySubtrackSelectorClick(QObject* Sender);
    // The load-object command in force at the play position (null: none).
    TMirevoObjectLoadObjectCommand* LoadObjectCommandAtLocator();
    // The object set-parameters command in force there (null: none).
    TMirevoObjectSetParametersCommand* SetParametersCommandAtLocator();
    // The captions of the shader-value channels: mode, channel, assigned
    // variable and its description from the technique of the load-object
    // command L (none: the channel numbers only). Rebuilt only when the
    // command, its shader or its channel assignment changed; answers true
    // when the subtrack had to be split into channels first (the caller
    // paints again).
    bool UpdateShaderChannelCaptions(TMirevoObjectLoadObjectCommand* L);
    // Player-controls frame events (the scene object's loop player).
    void PlayButtonClick();
    void PlayPositionEnter();
    void PlayPositionChanged();
    void PlaybackRateChanged();
    void PlaybackRateDoubleClick();

    // The frames of the header (children of the header panel).
    TFrame_mirevo_TrackControls* FTrack_Controls = nullptr;
    TFrame_AVPlayerControls* FAVPlayerControls = nullptr;
    // The object's level meters (20 pixels high), shown by the main pass
    // while the object's audio has peak data.
    TFrame_MultiAudioSamplePeakDataViewer* FMultiAudioSamplePeakDataViewer = nullptr;
    // How many thumbnails, film strips and icons the last paint drew.
    struct THeaderPaintStats {
        int Thumbnails = 0;
        int FilmStrips = 0;
        std::vector<int> Icons;
        QStringList Lines;
    };
    const THeaderPaintStats& LastHeaderPaint() const { return FLastHeaderPaint; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // What the header shows besides the device's own requests: the object
    // at the play position, the preparation of its images, the frame of a
    // video's film strip (the play position), the status lines and the
    // information mode. The status pass draws the header anew when it
    // changed.
    struct THeaderContent {
        const void* LoadObject = nullptr;
        const void* SetParameters = nullptr;
        uint32_t ImageGenerations[3] = {0, 0, 0};
        int64_t VideoPosition = -1;
        int Mode = 0;
        bool ActualTrack = false;
        bool ActiveCamera = false;
        bool FreeCamera = false;
        bool UserCamera = false;
        bool operator==(const THeaderContent&) const = default;
    };
    THeaderContent HeaderContentNow();
    THeaderContent FHeaderShown;
    THeaderPaintStats FLastHeaderPaint;
    QByteArray FShaderCaptionsKey;
    void CreateHeaderFrames();
    struct TDropState;
    bool DropOneFile(TDropState& S, const QString& File);
    TMirevoObjectLoadObjectCommand* FindDropTargetCommand(TMirevoObjectSpurControl* Track, int X);
    void ApplyDroppedFile(TDropState& S, TMirevoObjectLoadObjectCommand* C, const QString& File);
    void MoveInsertCommandToDropPosition(TDropState& S);
    void SpreadOverTracks(TDropState& S, int FileCount);
    // The position a drop at pixel X lands on: on the grid when it is on,
    // else snapped to command edges and markers within 20 pixels.
    int64_t DropPosition(int X, bool ExcludeInsertCommand);
    bool InModifierBand(int Y);
    TMirevoModifierLoadObjectCommand* FindDropTargetModifier(int X);
    bool DropOntoModifierBand(TDropState& S, const QString& File);
    // The popup of a file dropped on a command's drop mark: the chosen
    // item's tag, 0 for none.
    int FileDroppingChoice(TMirevoObjectLoadObjectCommand* Command, const QString& File);
    void DeleteInsertCommand();
    template <class TCommand>
    TCommand* InsertCommandOfDrop(int64_t Position, bool& Made);
};

// The main pass's update of the object tracks' header frames (every visible
// object track of the control): the track controls show the draw order and
// where the transport stands inside the loaded command, the player controls
// appear while the scene object has a loop player and show its state.
void UpdateMirevoTrackHeaderFrames(TMehrSpurControl* Control, int64_t ActualPlayPosition);
