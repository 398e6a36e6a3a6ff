#pragma once
// The wave track of the multitrack timeline: one wave address (0..7) of the
// wave mixer with a fixed strip, the wave references and the volume points
// (one row per output channel). Name, mute flag, volume and selection of an
// address belong to the wave mixer, so every row of one address shows the
// same settings. The header holds a mute button (a double click plays the
// address alone), a volume slider in percent and the address's level
// meters. Audio files come onto the track from the file dialog (edit mode
// "insert sample") or by drag and drop; volume points are clicked in (edit
// mode "insert volume-points"); the automatic volume reduction puts two
// volume points around another command.
//
// Main thread only.

#include "timeline/forms/CustomSubTracks_SpurControl.h"

#include <QToolButton>

#include <cstdint>
#include <functional>

class TFrame_MultiAudioSamplePeakDataViewer;
class TVolumeRegler;
class TWaveMixer;

class TWaveSpurControlClass : public TCustomSpurControlClass {
public:
    const TClassRef& ClassRef() const override;
    int MaxAddress() const override;
    QString SpurTypeDescription() const override { return QStringLiteral("Sound"); }
    TCustomSpurControl* Create(TSpurPanel* Owner) const override;
};
const TWaveSpurControlClass& WaveSpurControlClass();

class TWaveSpurControl : public TCustomSubTracksSpurControl {
public:
    // A second click within this time counts as a double click.
    static constexpr int64_t MuteDoubleClickMS = 250;

    explicit TWaveSpurControl(TSpurPanel* Owner);

    const TCustomSpurControlClass& SpurControlClass() const override { return WaveSpurControlClass(); }
    QString SpurTypeDescription() const override { return QStringLiteral("Sound"); }
    std::vector<const TCustomCommandClass*> SubTrackOrderList() override;

    void SetTrackSelected(bool Value) override;
    bool GetTrackSelected() override;
    void Enable_Track(bool Value) override;
    bool GetTrackEnabled() override;
    void DisplaySettings() override;
    void DisplayStatus() override;
    void HeaderPanelResized() override;
    int UsedCommandListCount() override { return 2; }
    TCommandList* UsedCommandList(int Index, int AAddress) override;
    using TCustomSubTracksSpurControl::UsedCommandList;
    bool GetCommandInForceAtPlayPosition(TCustomCommand*& Command, const TCustomCommandClass* Class) override;
    bool Used_Num_Values_For_SubTrackCommandClass(int& Count, const TCustomCommandClass* Class) override;
    QString Used_Value_Name_For_SubTrackCommandClass(int Index, const TCustomCommandClass* Class) override;

    // The header's handlers. Now: the master clock in ms (tests give it).
    void MuteButtonClick(int64_t Now);
    void VolumeReglerValueChanged();

    QToolButton* MuteButton = nullptr;
    TVolumeRegler* VolumeRegler = nullptr;
    // Up to this master-clock time a further click on the mute button is a
    // double click.
    int64_t MausClickTime = 0;

    // --- editing: insert modes, drops, automatic volume reduction ---
    // Volume points before wave references, a reference's handles before
    // any reference's body; the edit found starts on that command as the
    // current command, like every command edit of a track (one undo step).
    // The insert modes create their commands here.
    TMehrSpurmodus CalcMehrSpurModus() override;
    // A click on an empty subtrack switches to the insert mode of its class
    // and inserts at once; no command is handed back.
    TCustomCommand* CreateOneSubtrackCommand(const TCustomCommandClass* Class, int AAddress, int64_t Start, bool Undo,
                                             bool FirstUndoStep, bool CreateAdditionalCommands, int64_t Duration,
                                             TInsertValuesMode InsertValuesMode, bool ChangeValues) override;
    // The wave insert modes end themselves (after an insertion, or from the
    // menu), not with the click.
    bool EditModeUsedUpByClick(TSBMModus Mode) override;
    void SpurBearbeitungsModusChanged() override;
    // Streaming-media files dragged onto the track replace the file of the
    // wave reference under the pointer, or become a new one there. A drag
    // out of a wave edit control brings its file whatever its kind; over a
    // reference its marked area becomes the reference's play-from point and
    // length, elsewhere the whole file is inserted.
    bool DragOverEvent(const QPoint& Pos, TTrackDragState State) override;
    void DragDropEvent(const QPoint& Pos) override;
    // The marked area (start, stop sample) of a wave edit control's drag
    // while it is over the track; FDropFromWaveEdit tells such a drag.
    bool FDropFromWaveEdit = false;
    int64_t FDropAreaStart = 0;
    int64_t FDropAreaStop = 0;
    void InputNewTrackName() override;
    void PaintHeaderPanel(QPainter& Graphics) override;
    // Two volume points on this address around ACommand: down to the
    // project's reduction level before it starts, back to unity after it
    // ends; the three are grouped. False for no command or refused access.
    bool AutoFadeDown(TCustomCommand* ACommand);
    // AAddress is this track's address, or both addresses are selected in
    // the wave mixer.
    bool DoActionForDevice(int AAddress);

    // --- level meters ---
    // The meters of waveplayers A to D for this address (hidden until a
    // player plays it).
    TFrame_MultiAudioSamplePeakDataViewer* MultiAudioSamplePeakDataViewer() const {
        return FMultiAudioSamplePeakDataViewer;
    }
    // Feeds the meters from the wave mixer's peak data of this address.
    // True when every meter of the track is at rest afterwards.
    bool UpdateLevelMeters(int64_t ActualPlayPosition);

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // The wave tracks of the timeline this header's change also applies to:
    // those of the same address and, when this track is selected, every
    // selected one.
    std::vector<TWaveSpurControl*> AffectedTracks();
    std::vector<TWaveSpurControl*> AllWaveTracks();
    bool FMutedGlyph = false;
    bool FGlyphSet = false;
    TFrame_MultiAudioSamplePeakDataViewer* FMultiAudioSamplePeakDataViewer = nullptr;

    // The insertions of the insert modes.
    void InsertVolumePointAtMouse();
    void InsertWaveSampleAtMouse();
    void InvalidateWaveTracks();
};

// The level meters of every visible wave track of the control. True when
// every one of them is at rest afterwards.
bool UpdateWaveTrackLevelMeters(TMehrSpurControl* Control, int64_t ActualPlayPosition);
// The control's master meters in its bumper: waveplayer A always, B to D
// while the wave mixer uses them, each with the player's output peaks. True
// when every one of them is at rest afterwards (or there are none).
bool UpdateMasterLevelMeters(TMehrSpurControl* Control, int64_t ActualPlayPosition);

// Whether the level meters of a control need their update: not while the
// wave mixer does not play (every reading is zero), every meter was at rest
// after the last update and neither the control, its tracks, their
// visibility nor the mixer's players in use changed since.
class TLevelMetersIdleGate {
public:
    bool Due(TMehrSpurControl* Control);
    // After an update; AtRest: every meter was at rest afterwards.
    void Updated(bool AtRest) { FAtRest = AtRest; }
    // Updates left out so far.
    int Skipped() const { return FSkipped; }

private:
    bool FAtRest = false;
    bool FStamped = false;
    uint64_t FStamp = 0;
    int FSkipped = 0;
};
// A hidden master meter frame for a control's bumper.
QWidget* CreateBumperLevelMeter(QWidget* Bumper);
