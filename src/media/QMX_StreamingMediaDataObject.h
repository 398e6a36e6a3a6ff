#pragma once
// What one media command plays: the source, the streams used, the command's
// positions, the played part of the media and its rate, the audio mixing,
// preferred filters, video and loop options and the capture choice. The
// object is shared between the main thread and player threads.

#include "media/QMX_StreamingMEDIA_BaseClasses.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class TSectionItemDatei;
class TQMXFileStream;

enum TQMX_FrameBlendingTechnique {
    fbtLinearBlend = 0,
    fbtShiftedLinearBlend,
    fbtFullFrameOnceLinearBlend,
    fbtSinusBlend,
    fbtShiftedSinusBlend,
    fbtFullFrameOnceSinusBlend,
    fbtNoBlend
};
enum TQMX_3DStereoTechnique { s3DMono = 0, s3DSideBySide, s3DTopBottom };

// 11 x 11 channel-mixing factors, input-major (input * 11 + output).
struct TQMX_MixerFactorMatrix {
    static constexpr int cChannels = 11;
    float Factor[cChannels * cChannels] = {};
    // "10;10;" then 121 values each followed by ";".
    QString AsString() const;
    // Two counts (clamped to 10), then (n+1) x (m+1) values into the top
    // left, row by row; false without change when a count is not positive
    // or nothing follows.
    bool FromString(const QString& Text);
};
static_assert(sizeof(TQMX_MixerFactorMatrix) == 484);

class TQMX_StreamingMediaDataObject {
public:
    TQMX_StreamingMediaDataObject();
    explicit TQMX_StreamingMediaDataObject(TQMX_StreamingMediaDataObject* DataToCopy);
    ~TQMX_StreamingMediaDataObject();
    TQMX_StreamingMediaDataObject(const TQMX_StreamingMediaDataObject&) = delete;
    TQMX_StreamingMediaDataObject& operator=(const TQMX_StreamingMediaDataObject&) = delete;

    // Locking (no time limit), as entry points: a scope takes
    // TQMX_StreamingMediaDataLock / ExclusiveLock (below the class).
    bool Lock();
    void UnLock();
    bool LockExclusive();
    void UnLockExclusive();
    // An update holds the read lock from BeginUpdate to EndUpdate (which
    // counts the update down and checks for a graph update before it gives
    // the lock back): a pair across calls, kept by hand.
    bool BeginUpdate();
    bool EndUpdate(bool GraphUpdate);
    bool WithinUpdate() const { return FWithinUpdateCount.load() > 0; }

    bool CopyDataFrom(TQMX_StreamingMediaDataObject* DataToCopy, bool CopyAudioData, bool CopyVideoData,
                      bool GraphUpdate);
    bool SameDataAs(TQMX_StreamingMediaDataObject* Other, bool OnlyCompareReloadRelevantComponents,
                    bool CompareVideoSettings, bool CompareAudioSettings, bool CompareSourcIDs);
    bool SameMultibufferDataAs(TQMX_StreamingMediaDataObject* Other);
    bool SameFilterConfiguration(TQMX_StreamingMediaDataObject* Other);
    void CopyFilterConfigurationFrom(TQMX_StreamingMediaDataObject* Other);
    void ResetData(bool ResetNames);

    // Filter configurations.
    int FilterConfigurationCount();
    void SetFilterConfigurationCount(int Value);
    TQMX_DShowFilterConfiguration* GetFilterConfiguration(int Index);
    TQMX_DShowFilterConfiguration* AddFilterConfiguration(const TQMX_DShowFilterConfiguration* Reference);
    void DeleteFilterConfiguration(int Index);

    // Source checks.
    bool CheckForUpdate();
    bool CheckForChangedSourceIDString();
    bool SourceNameIdentStr_IsUpToDate();
    bool SourceNameIdentStr_IsUpToDate(QString& NewSourceNameIdentStr);
    bool Force_CheckForUpdate_OwningsCommandsStreamingMediaData();

    // Positions and loops.
    int64_t ObjectPositionToStreamPosition(int64_t ObjectPosition);
    int64_t StreamPositionToObjectPosition(int64_t StreamPosition);
    bool CalcUsableLoopData(int64_t& Usable_Loop_Duration, int64_t& Usable_Loop_CrossfadeTime);

    // Source (held by the informator).
    QString SourceName();
    void SetSourceName(const QString& Value);
    TQMX_StreamingMediaSourceType SourceType() const;
    void SetSourceType(TQMX_StreamingMediaSourceType Value);
    int SourceIndex();
    void SetSourceIndex(int Value);
    QString SourceNameIdentStr();
    int AudioSourceIndex();
    void SetAudioSourceIndex(int Value);
    int VideoSourceIndex();
    void SetVideoSourceIndex(int Value);
    bool StreamAudio() { return AudioSourceIndex() >= 0; }
    void SetStreamAudio(bool Value);
    bool StreamVideo() { return VideoSourceIndex() >= 0; }
    void SetStreamVideo(bool Value);
    TQMX_MediaStreamInfos* AudioSourceStreamInfos();
    TQMX_MediaStreamInfos* VideoSourceStreamInfos();
    TQMX_DShowFilterConfiguration* CaptureDeviceConfig();
    TQMX_DShowFilterConfiguration* CrossbarConfig();
    TQMX_DShowFilterConfiguration* AdditionalVideoFilterConfig();
    TQMX_MediaInformator* MediaInformator() const { return FMediaInformator; }

    // Positions (100-ns units) and their millisecond twins.
    int64_t StartPos() const { return FStartPos; }
    int64_t StartPosMS() const { return FStartPosMS; }
    void SetStartPos(int64_t Value);
    void SetStartPosMS(int64_t Value) { SetStartPos(Value * 10000); }
    int64_t EndPos() const { return FEndPos; }
    int64_t EndPosMS() const { return FEndPosMS; }
    void SetEndPos(int64_t Value);
    void SetEndPosMS(int64_t Value) { SetEndPos(Value * 10000); }
    int64_t LoadPos() const { return FLoadPos; }
    int64_t LoadPosMS() const { return FLoadPosMS; }
    void SetLoadPos(int64_t Value);
    void SetLoadPosMS(int64_t Value) { SetLoadPos(Value * 10000); }
    int64_t UnLoadPos() const { return FUnLoadPos; }
    int64_t UnLoadPosMS() const { return FUnLoadPosMS; }
    void SetUnLoadPos(int64_t Value);
    void SetUnLoadPosMS(int64_t Value) { SetUnLoadPos(Value * 10000); }
    int64_t StartOffsetTime() const { return FStartOffsetTime; }
    int64_t StartOffsetTimeMS() const { return FStartOffsetTimeMS; }
    void SetStartOffsetTime(int64_t Value);
    void SetStartOffsetTimeMS(int64_t Value) { SetStartOffsetTime(Value * 10000); }
    int64_t PlayToPos() const { return FPlayToPos; }
    int64_t PlayToPosMS() const { return FPlayToPosMS; }
    void SetPlayToPos(int64_t Value);
    void SetPlayToPosMS(int64_t Value) { SetPlayToPos(Value * 10000); }
    int64_t PlayFromPos() const { return FPlayFromPos; }
    int64_t PlayFromPosMS() const { return FPlayFromPosMS; }
    void SetPlayFromPos(int64_t Value);
    void SetPlayFromPosMS(int64_t Value) { SetPlayFromPos(Value * 10000); }
    double PlaybackRate() const { return FPlaybackRate; }
    void SetPlaybackRate(double Value);
    int64_t DurationStartToEndPos() const { return FEndPos - FStartPos; }
    int64_t DurationPlaybackArea();

    double VideoAspectRatio() const { return FAspectRatio; }
    void SetVideoAspectRatio(double Value);

    // Audio mixing (no lock): the main thread changes these while player
    // threads read them and the mixer copies them, so each value is read and
    // written atomically; the matrix is handed out as a copy.
    double AudioMasterVolumeFactor() const { return FAudioMasterVolumeFactor.load(); }
    void SetAudioMasterVolumeFactor(double Value) { FAudioMasterVolumeFactor.store(Value < 0 ? 0.0 : Value); }
    double GetAudioMasterVolumeForWavePlayerNr(int Index) const;
    void SetAudioMasterVolumeForWavePlayerNr(int Index, double Value);
    float GetAudioChannelMixer_Factor(int In, int Out) const;
    void SetAudioChannelMixer_Factor(int In, int Out, float Value);
    TQMX_MixerFactorMatrix AudioChannelMixer_Factors() const;
    // Other's volumes of the four wave players and its channel mixer: the
    // same as this object's, and taken into it.
    bool SameWavePlayerVolumes(const TQMX_StreamingMediaDataObject& Other) const;
    bool SameMixerFactors(const TQMX_StreamingMediaDataObject& Other) const;
    void TakeWavePlayerVolumes(const TQMX_StreamingMediaDataObject& Other);
    void TakeMixerFactors(const TQMX_StreamingMediaDataObject& Other);
    static constexpr int AudioChannelMixer_FactorsSize = 484;

    TMediaFoundationDevicesPropertiesStored* MediaFoundation_VideoCaptureSettings() {
        return &FMediaFoundation_VideoCaptureSettings;
    }

    // The owning command is passed as a TCustomCommand* (the project layer
    // turns it back into one).
    void SetOwningCommand(void* MasterOwningCommand, int32_t MasterOwningCommandGUID);
    void* OwningCommand() const { return FOwningCommand; }
    int32_t CurrentlyAssigned_CommandGUID() const { return FCurrentlyAssigned_CommandGUID; }
    int64_t LastChangedTAG() const { return FLastChangedTAG.load(); }
    bool LastCopyDataFromFAILED() const { return FLastCopyDataFromFAILED; }

    // Binds the video player that serves this object (not owned).
    void SetAssignedVideoPlayer(TQMX_streamingMEDIA_Player_BaseClass* Player);
    TQMX_streamingMEDIA_Player_BaseClass* AssignedVideoPlayer();
    bool Released() const { return FReleased; }

    // Texts for the timeline, editors, stream lists and log lines; they only
    // read the object.
    QString PlaybackConfig_Description(bool ShortForm);
    QString SourceName_Description(bool ShortForm, bool PlaybackConfig);
    QString SourceData_Description(bool ShortForm);
    // Append one line per audio / video stream of the source (the list is not
    // cleared first).
    void PopulateStringsWithAudioStreamInfos(QStringList& Items);
    void PopulateStringsWithVideoStreamInfos(QStringList& Items);

    // Storage in project / macro sections and in the binary command stream.
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section, bool AllowSearching);
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section);
    void BinaryReadData(TQMXFileStream& Datei, bool AllowSearching);
    void BinaryWriteData(TQMXFileStream& Datei);

    void UpdateLastChangedTAG();
    void ForceUpdateOfActivePlayers(bool Audio, bool Video);

    // Options read and written directly (no lock, tag or notification).
    bool FIsInternalStreamingMediaObject = false;
    bool FVideoUseMediaFoundationEngine = false;
    bool FVideoMultibufferEngine_UseProjectSettings = true;
    bool FVideoMultibufferEnginge_ON = true;
    int64_t FVideoMultibufferEnginge_BufferLengthTotal = 0;
    int64_t FVideoMultibufferEnginge_BufferOffset = 0;
    TQMX_FrameBlendingTechnique FVideo_FrameBlendingTechnique = fbtLinearBlend;
    TQMX_3DStereoTechnique FVideo_3DStereoTechnique = s3DMono;
    bool FUseLiveClock = false;
    int32_t FLoop_NumLoops = -1;
    int64_t FLoop_DurationOffset = 0;
    int64_t FLoop_CrossfadeTime = 0;
    bool FStart_TriggeredByCommand = false;
    int64_t FLiveStreamFadeInTime = -10000;
    int64_t FLiveStreamFadeOutTime = -10000;
    int64_t FLiveStreamDelayTime = 0;
    bool FLiveStreamShowInZELNET = false;
    int32_t FUserID = 0;
    // Video aspect ratio (width / height); the informator sets it after a probe.
    double FAspectRatio = 0.0;

private:
    void InitializeData();
    bool SetPosition(int64_t& Pos, int64_t& MS, int64_t Value, bool Audio, bool Video);
    int64_t ReverseEnd();

    TQMXMultiReadSingleWriteAccessSection FAccessCS;
    // Guards the assigned video player.
    std::mutex FAssignedVideoPlayerAccess_CS;
    // Guards the references to this object.
    std::mutex FReferencesAccess_CS;
    bool FReleased = false;
    TQMX_streamingMEDIA_Player_BaseClass* FAssignedVideoPlayer = nullptr;
    std::atomic<int32_t> FWithinUpdateCount{0};
    TQMX_MediaInformator* FMediaInformator = nullptr;
    int64_t FLoadPos = 0, FLoadPosMS = 0;
    int64_t FUnLoadPos = 0, FUnLoadPosMS = 0;
    int64_t FStartPos = 0, FStartPosMS = 0;
    int64_t FEndPos = 0, FEndPosMS = 0;
    int64_t FStartOffsetTime = 0, FStartOffsetTimeMS = 0;
    int64_t FPlayToPos = 0, FPlayToPosMS = 0;
    int64_t FPlayFromPos = 0, FPlayFromPosMS = 0;
    double FPlaybackRate = 1.0;
    std::atomic<double> FAudioMasterVolumeFactor{1.0};
    std::atomic<float> FAudioMasterVolumeForWavePlayerNr[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    int32_t FAudioChannelMixer_NumInputs = 11;
    int32_t FAudioChannelMixer_Numoutputs = 11;
    TQMX_MixerFactorMatrix FAudioChannelMixer_Factors;
    std::vector<TQMX_DShowFilterConfiguration*> FFilterConfiguration;
    bool FLastCopyDataFromFAILED = false;
    int32_t FCurrentlyAssigned_CommandGUID = -1;
    int32_t FOwningCommand_CommandGUID = -1;
    void* FOwningCommand = nullptr;
    TMediaFoundationDevicesPropertiesStored FMediaFoundation_VideoCaptureSettings;
    std::atomic<int64_t> FLastChangedTAG{0};
};
// Shared or exclusive access to a media data object (Lock/UnLock,
// LockExclusive/UnLockExclusive) for the guard's lifetime.
using TQMX_StreamingMediaDataLock = TQMXAccessGuard<TQMX_StreamingMediaDataObject, &TQMX_StreamingMediaDataObject::Lock,
                                                    &TQMX_StreamingMediaDataObject::UnLock>;
using TQMX_StreamingMediaDataExclusiveLock =
    TQMXAccessGuard<TQMX_StreamingMediaDataObject, &TQMX_StreamingMediaDataObject::LockExclusive,
                    &TQMX_StreamingMediaDataObject::UnLockExclusive>;
