#pragma once
// The wave-reference command: the audio stream of a file on a wave track,
// played from PlayFromPosition inside the file for the command's duration,
// with a linear fade-in and fade-out and a left and right volume. Source and
// playback data live in the command's own streaming-media data object, which
// the wave mixer's update pass hands to a stream reader; the timeline picture
// of the waveform comes from the waveform cache.

#include "audio/Wave_Commands.h"

#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TQMX_AudioGraphicDataStreamReader;
class TQMX_StreamingMediaDataObject;

// The longest fade (100-ns units).
constexpr int64_t WaveReferenceMaxFade = 9007199254740;

// The grab handles of a selected wave reference, by their index.
enum TWaveReferenceHandle { wrhPlayFrom = 0, wrhFadeIn, wrhFadeOut, wrhStart, wrhEnd };
constexpr int WaveReferenceHandleCount = 5;
using TWaveReferenceHandleRects = std::array<QRect, WaveReferenceHandleCount>;

// A pass of the automatic selection gives up after this long (ms).
constexpr int64_t WaveReferenceASCTimeoutMS = 10000;

class TWaveReferenceCommand : public TWaveFadeValuesCustomCommand {
public:
    explicit TWaveReferenceCommand(TCustomCommandListmanager* AOwner);
    ~TWaveReferenceCommand() override;
    static const TCustomCommandClass& Class();

    TQMX_StreamingMediaDataObject* StreamingMediaDataObject() const { return FStreamingMediaDataObject.get(); }
    const QString& WaveDateiName() const { return FWaveDateiName; }
    // A new name re-probes the file and moves to the waveform of the new
    // source; the same name again does nothing.
    void SetWaveDateiName(const QString& Value);
    int VolumeL() const { return FVolumeL; }
    int VolumeR() const { return FVolumeR; }
    // Clamped to 0..1024; the channel mixer's factor of input 0 to output 0
    // (input 1 to output 1 for the right) becomes the volume / 1024.
    void SetVolumeL(int Value);
    void SetVolumeR(int Value);
    int64_t PlayFromPosition() const;
    // Clamped to 0..the audio stream's duration.
    void SetPlayFromPosition(int64_t Value);
    int64_t FadeIn() const { return FFadeIn; }
    int64_t FadeOut() const { return FFadeOut; }
    // Clamped to 0..duration - the other fade (and WaveReferenceMaxFade).
    void SetFadeIn(int64_t Value);
    void SetFadeOut(int64_t Value);

    // Registers with (or releases) the waveform of the source.
    void AudioGraphicData_Update();
    void AudioGraphicData_ForceCreation(bool ForcedRefresh);

    void DeleteCommand() override;
    void CommandGUIDChanged() override;
    bool RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) override;
    bool CheckDauer(bool ForcedCheck) override;
    int64_t GetMinPositionMaxPossible() const override { return StartZeit(); }
    int64_t GetMaxPositionMinPossible() const override { return StartZeit(); }
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void BinaryWriteData(TQMXFileStream& Datei) override;
    void BinaryReadData(TQMXFileStream& Datei) override;
    bool UsedFileNamesToStringList(QStringList& AStringList) override;
    bool StreamingMediaData_Force_CheckForUpdate() override;
    // Layer 0 the background, then the waveform and the fade outline: on
    // layer 1 when not selected, on layer 2 when selected.
    void Paint(TBaseCustomSpurControl* SpurControl, int Ebene, QPainter& SpurGraph) override;
    // Status and hint texts of the mouse edits of a wave reference.
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;

    // --- mouse editing (WaveReference_Editing.cpp) ------------------------------
    // Snapping also finds the fade-in's end and the fade-out's start.
    int64_t FindSnapPosition(int64_t Source, int64_t Current, int64_t MinPos, int64_t MaxPos, int64_t& BestDistance,
                             TCustomCommand* SourceCommand) override;
    // Where the handles lie on Track, as they are drawn.
    TWaveReferenceHandleRects HandleRects(TBaseCustomSubTracksSpurControl* Track);
    // The edit under the pointer: the handles of the selected command (play-
    // from position, fades, start, end), its volume edge and its body; a
    // pressed button starts it.
    TMehrSpurmodus CalcCommandMehrSpurModus(TBaseCustomSpurControl* SpurControl, TScanCommandMode Mode) override;
    // One mouse movement of the running edit.
    bool CommandMehrSpurModusVerarbeitung(TBaseCustomSpurControl* SpurControl) override;
    // Keeps the commands that move with this one up to date.
    void IdleAction(int64_t IdleTime) override;
    // Rebuilds the commands-in-progress set when the mode, the selection
    // flags or the commands changed; true when a set was built.
    bool UpdateCommandsInProgressList(TCustomCommand* aBaseCommand, TMehrSpurmodus aMehrSpurModus, bool UndoMerken,
                                      bool Forced);
    // The automatic selection: the dragged wave reference, the selected
    // wave references that follow it, and the commands under each of them.
    void BuildCommandsInProgressList(TCustomCommand* SuperMasterCommand, TMehrSpurmodus EditMode,
                                     bool UpdateModeState) override;
    // A wave reference taken along by another command brings the commands
    // under it; always true.
    bool AddSlavesToCommandsInProgress(TMehrSpurmodus Mode);
    TCommandsInProgressAction Calc_cipActionForCommand(TCustomCommand* CheckCommand,
                                                       TMehrSpurmodus CheckEditMode) override;
    // The pass of the automatic selection that examined this command last.
    int CommandInProgress_CalculationTag() const { return FCommandInProgress_CalculationTag; }

private:
    // The automatic selection's steps for this command.
    void ExamineCommand(TMehrSpurmodus Mode);
    void ExamineTrackFor(TWaveReferenceCommand* ModeCommand);

    int64_t StreamDuration() const;
    // On a client of the instance link, the name resolved within the search
    // paths (unchanged when it is not found there).
    static QString ResolveReceivedFileName(const QString& Name);
    // The waveform of the pixels Left..Right-1 between Top and Bottom.
    void PaintWaveform(TBaseCustomSpurControl* SpurControl, QPainter& G, int Left, int Right, int Top, int Bottom);

    int FCommandInProgress_CalculationTag = 0;
    int FCommandInProgress_CalculationProcessingsCounter = 0;
    std::unique_ptr<TQMX_StreamingMediaDataObject> FStreamingMediaDataObject;
    QString FWaveDateiName;
    int FVolumeL = WaveVolumeUnity;
    int FVolumeR = WaveVolumeUnity;
    int64_t FFadeIn = 0;
    int64_t FFadeOut = 0;
    TQMX_AudioGraphicDataStreamReader* FAudioGraphicDataStreamReader = nullptr;
    // Guards FAudioGraphicDataStreamReader.
    std::mutex FAudioGraphicDataStreamReader_CS;
};
