#pragma once
// Media sources: filter configurations, stream infos, the media informator of
// a streaming-media data object with its graph building, the filter
// selection rules and the connection utilities.

#include "foundation/Global_SyncThreadAccessManager.h"
#include "platform/media/PlatformMedia.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TSectionItemDatei;
class TQMXFileStream;
class TQMX_StreamingMediaDataObject;
class TQMX_MediaInformator;

using DShow::HRESULT;

// Neighbours the media sources ask (filled by src/app; unset answers given).
struct TMediaSourcesServices {
    // Missing-file dialog (main window): asks for FileName; true when a file
    // was found (FileName changed to it), Canceled set when the user cancelled.
    // Unset: false with Canceled true (nothing asked).
    std::function<bool(QString& FileName, bool& Canceled)> FileNotFoundExecute;
    // Instance link: the client is switched on (unset: false).
    std::function<bool()> LANClientIsEnabled;
    // Instance link: a file name mapped into the client's download folder
    // (unset: the name unchanged).
    std::function<QString(const QString& FileName)> AdjustFileNameToZELNETPath;
    // Media manager: the current project runs as instance-link client (unset: false).
    std::function<bool()> ProjectIsLANClient;
    // Media manager: a project is loading (unset: false) / mark it changed by the load.
    std::function<bool()> IsProjectLoading;
    std::function<void()> SetIsModifiedWhileLoading;
    // Global settings: pause after a graph build in ms, below 0 none (unset: -1).
    std::function<int()> SleepTime_VideoLoaderSerializer;
};
void SetMediaSourcesServices(const TMediaSourcesServices& Services);
const TMediaSourcesServices& MediaSourcesServices();

enum TQMX_StreamingMediaSourceType { smstFileNameURL = 0, smstCaptureDevice = 1 };

// The media-source log entry.
void StreamingMediaHintText(const QString& Text);
// "OK (hex)" / "ERROR (hex text)".
QString HResultToText(HRESULT hr);

struct TQMX_DSFilterID {
    QString Name;
    QUuid CLSID;
    int32_t DevEnumIndex = -1;
    QUuid Majortype;
    QUuid Subtype;
};
using PQMX_DSFilterID = const TQMX_DSFilterID*;

class TQMX_DShowFilterConfiguration {
public:
    explicit TQMX_DShowFilterConfiguration(TQMX_StreamingMediaDataObject* Assigned = nullptr,
                                           bool IsPreferredSource = false)
        : FAssigned(Assigned), FIsPreferredSource(IsPreferredSource) {}
    void Reset();
    void CopyDataFrom(const TQMX_DShowFilterConfiguration* Source);
    bool SameDataAs(const TQMX_DShowFilterConfiguration* Source) const;
    void LoadData(TSectionItemDatei& File, const QString& Section, const QString& Prefix);
    void WriteData(TSectionItemDatei& File, const QString& Section, const QString& Prefix) const;
    void BinaryReadData(TQMXFileStream& File);
    void BinaryWriteData(TQMXFileStream& File) const;
    // "[None]": true with no filter; empty name: false; else true when created.
    bool GetBaseFilterFromFilterName(DShow::TDSFilterRef& BaseFilter);
    void SetFilterName(const QString& Value);
    void SetFilterIndex(int Value);
    void SetCategoryIndex(int Value);
    void SetSourceNameForNDIRule(const QString& Name) { FSourceNameForNDI = Name; }

    int FCategoryIndex = -1;
    QString FCategoryName;
    QUuid FCategoryCLSID;
    QString FFilterName;
    QString FFilterNameDescr;
    int FFilterIndex = -1;
    QUuid FFilterCLSID;
    int FPinIndex_PreferredVideoIn = -1;
    int FPinIndex_PreferredVideoOut = -1;
    int FMediaFormatIndex_PreferredVideoOut = -1;
    int FMediaFormatPreferredVideoOut_SourceX = 0;
    int FMediaFormatPreferredVideoOut_SourceY = 0;
    int FMediaFormatPreferredVideoOut_DestX = 0;
    int FMediaFormatPreferredVideoOut_DestY = 0;
    int FMediaFormatPreferredVideoOut_Frametime = 0;

private:
    mutable std::recursive_mutex FCS;
    TQMX_StreamingMediaDataObject* FAssigned;
    bool FIsPreferredSource;
    QString FSourceNameForNDI;
};

class TQMX_MediaStreamInfos {
public:
    explicit TQMX_MediaStreamInfos(int StreamID = -1, const TQMX_MediaStreamInfos* Source = nullptr);
    void CheckStreamInfos();
    void LoadData(TSectionItemDatei& File, const QString& Section, const QString& ItemBase);
    void WriteData(TSectionItemDatei& File, const QString& Section, const QString& ItemBase) const;
    void BinaryReadData(TQMXFileStream& File);
    void BinaryWriteData(TQMXFileStream& File) const;

    int32_t FStreamID = -1;
    DShow::TDSMediaType FMediaType;
    QString FStreamDescription;
    int64_t FDuration = 0;
    uint32_t FDurationMS = 0;
    double FDurationS = 0.0;
    bool FIsAudio = false;
    bool FIsVideo = false;
    int32_t FVideoRight = 0;
    int32_t FVideoBottom = 0;
    double FVideoAspectRatio = 0.0;
    double FFrameRate = 0.0;
    int32_t FAudioChannels = 0;
};
extern TQMX_MediaStreamInfos* const Global_EmptyMediaStreamInfos;

// What graph building needs of a data object.
class TQMX_StreamingMediaDataObject {
public:
    virtual ~TQMX_StreamingMediaDataObject() = default;
    virtual TQMX_StreamingMediaSourceType SourceType() const { return smstFileNameURL; }
    virtual bool WithinUpdate() const { return false; }
    double FAspectRatio = 0.0;
};

// The player as graph building sees it (video player, audio stream reader).
class TQMX_streamingMEDIA_Player_BaseClass {
public:
    virtual ~TQMX_streamingMEDIA_Player_BaseClass() = default;
    virtual bool GetEnabled() = 0;
    virtual bool GetVideoBottomUp() = 0;
    virtual void GetGraph(std::shared_ptr<DShow::TDSGraph>& Graph) = 0;
    virtual void GetVideoRenderfilter(DShow::TDSFilterRef& Filter) = 0;
    virtual void GetVideoRenderfilterPin(DShow::TDSPinRef& Pin) = 0;
    virtual void GetAudioRenderfilter(DShow::TDSFilterRef& Filter) = 0;
    virtual void GetAudioRenderfilterPin(DShow::TDSPinRef& Pin) = 0;
    virtual void SetSource(const DShow::TDSFilterRef& Source) = 0;
    virtual HRESULT Check_ReferenceClock(bool RemoveClock) = 0;
    virtual bool IsVideoPlayer() const { return false; }
    QString FPlayerName;
};

// The process-wide filter and codec manager, as far as graph building and
// filter selection use it.
class TGlobal_streamingMEDIAObjectsManager {
public:
    TGlobal_streamingMEDIAObjectsManager();
    ~TGlobal_streamingMEDIAObjectsManager();

    DShow::TDSFilterEnumerator FDevEnum_DirectShowFilters;
    QStringList FSortedFilterNAMEs;       // sorted, ignoring case
    std::vector<int> FSortedFilterIndex;  // enumerator index per sorted name
    QStringList FSavedFilterNames;
    QStringList SourceFilters_DSFilters;
    std::vector<int> SourceFilters_Index;
    QStringList SplitterFilters_DSFilters;
    std::vector<int> SplitterFilters_Index;
    TQMX_DShowFilterConfiguration FDefault_SourceCodec;
    TQMX_DShowFilterConfiguration FDefault_VideoCodec;
    TQMX_DShowFilterConfiguration FDefault_AudioCodec;
    // Creating a filter: a hook for tests (unset: the enumerator creates it).
    std::function<DShow::TDSFilterRef(int Index)> CreateFilterHook;
    // Milliseconds a creation may take before the filter is not used.
    uint32_t FilterCreateLimitMS = 20000;

    QString GetDefault_SourceCodecName() const { return FDefault_SourceCodec.FFilterName; }
    QString GetDefault_VideoCodecName() const { return FDefault_VideoCodec.FFilterName; }
    QString GetDefault_AudioCodecName() const { return FDefault_AudioCodec.FFilterName; }

    bool IsNotForbiddenFilter(const QString& FilterName, bool CheckForNonUsableExportFilters) const;
    // A pin of direction PinDir accepts or offers the format (null GUIDs and
    // a zero tag match anything).
    bool FilterSupportsFormat(const DShow::TDSFilterRef& Filter, const QUuid& MediaType, const QUuid& MediaSubType,
                              uint32_t FormatTag, DShow::TPinDirection PinDir) const;
    // Lines "i.  Name" of the enumerator's filters whose input accepts the type.
    void AddMediaFormatCompatibleFiltersToStrings(const DShow::TDSMediaType* MediaType, QStringList& Strings,
                                                  std::vector<int>& Objects);
    void AddToUnusedFilters(const QString& FilterName, bool SaveListInstantly);
    void RemoveFromUnusedFilters(const QString& FilterName, bool SaveListInstantly);
    QStringList UnusedFilters() const;
    // Rebuilds the filter lists and runs the filter scan (the constructor
    // only reads the names; the program's start-up runs the update).
    void UpdateFromDirectShow(bool Refresh);
    void ScanDirectShowFilters(bool Refresh);

    int FindFilterIndexByName(const QString& Name) const;  // enumerator index, -1
    DShow::TDSFilterRef GetFilterFromQMX_DSFilterID(PQMX_DSFilterID ID);
    bool FindFilterNameGUIDAndIndexByFilter_DSFilters(const DShow::TDSFilterRef& Filter, QString& Name, QUuid& CLSID,
                                                      int& DevEnumIndex) const;
    HRESULT CheckAddFilterToGraph(DShow::TDSGraph* Graph, const DShow::TDSFilterRef& Filter, const QString& Name);
    void DisconnectAndRemoveAllFiltersFromGraph(DShow::TDSGraph* Graph);
    bool EnterSerialBuildRenderGraph_CS();
    void LeaveSerialBuildRenderGraph_CS();

private:
    DShow::TDSFilterRef CreateFilter(int Index);
    void SaveUnused() const;
    void RebuildFilterNames();
    mutable std::recursive_mutex FDSAccessCS;
    QStringList FUnusedFilters;
    std::mutex FSerialMutex;
    std::condition_variable FSerialCond;
    bool FSerialSignalled = true;
};
extern TGlobal_streamingMEDIAObjectsManager* Global_streamingMEDIAObjectsManager;

// Filter selection helpers.
bool SetNDISourceFilter(TQMX_DShowFilterConfiguration* Configuration, const QString& SourceName);
// One line per filter ("i.  Name", repeated names with " (Dup n)"); Objects gets i.
void AddDevEnumFiltersToStrings(const DShow::TDSFilterEnumerator* DevEnum, QStringList& Strings,
                                std::vector<int>& Objects);
int GetFilterIndexOfConfiguration(const DShow::TDSFilterEnumerator* DevEnum,
                                  TQMX_DShowFilterConfiguration* Configuration);

// Pin and filter connection utilities.
int IndexOfStringsObject(int Value, const std::vector<int>* Objects);
struct TVideoStreamConfigCaps {
    int CropGranularityX = 0, CropGranularityY = 0;
    int MinCroppingSizeX = 0, MinCroppingSizeY = 0, MaxCroppingSizeX = 0, MaxCroppingSizeY = 0;
    int OutputGranularityX = 0, OutputGranularityY = 0;
    int MinOutputSizeX = 0, MinOutputSizeY = 0, MaxOutputSizeX = 0, MaxOutputSizeY = 0;
    int64_t MinFrameInterval = 0, MaxFrameInterval = 0;
};
void AdjustConfigurationToVideoCaps(TQMX_DShowFilterConfiguration* Configuration, const TVideoStreamConfigCaps& Caps);
bool ApplyConfigurationToVideoMediaType(const TQMX_DShowFilterConfiguration* Configuration,
                                        DShow::TDSMediaType* MediaType);
HRESULT ConnectPinToFilter(DShow::TDSGraph* Graph, const DShow::TDSPinRef& OutPin, const DShow::TDSFilterRef& Filter,
                           bool UseConnectDirect, bool ReplaceDownstream, bool RemoveFilterOnFailure);
HRESULT ConnectFilterToFilter(DShow::TDSGraph* Graph, const DShow::TDSFilterRef& Upstream,
                              const DShow::TDSFilterRef& Downstream, bool UseConnectDirect, bool ReplaceConnected,
                              bool RemoveFilterOnFailure);

bool SameStreamingSourceName(const QString& NameA, const QString& NameB);
QString AdjustSourceNameToLANClientPath(const QString& SourceName);

class TQMX_MediaInformator {
public:
    TQMX_MediaInformator(TQMX_StreamingMediaDataObject* AssignedStreamingMediaDataObject,
                         TQMX_StreamingMediaSourceType SourceType, const QString& SourceName, int SourceIndex);
    ~TQMX_MediaInformator();
    TQMX_MediaInformator(const TQMX_MediaInformator&) = delete;
    TQMX_MediaInformator& operator=(const TQMX_MediaInformator&) = delete;

    HRESULT LastResult() const { return FLastResult; }
    bool NeedsUpdateData() const { return FNeedsUpdateData; }
    void SetNeedsUpdateData(bool Value) { FNeedsUpdateData = FNeedsUpdateData || Value; }
    TQMX_StreamingMediaSourceType SourceType() const { return FSourceType; }
    void SetSourceType(TQMX_StreamingMediaSourceType Value);
    QString SourceName() const { return FSourceName; }
    void SetSourceName(const QString& Value);
    QString SourceNameIdentStr() const { return FSourceNameIdentStr; }
    int SourceIndex() const { return FSourceIndex; }
    void SetSourceIndex(int Value);
    bool FlipVideoVertically() const { return FFlipVideoVertically; }
    bool ASFReaderUsed() const { return FASFReaderUsed; }
    bool UseRefClock() const { return FUseRefClock; }
    void SetUseRefClock(bool Value) { FUseRefClock = Value; }
    int Preferred_AudioStreamIndex() const { return FPreferred_AudioStreamIndex; }
    int Preferred_VideoStreamIndex() const { return FPreferred_VideoStreamIndex; }
    void SetPreferred_AudioStreamIndex(int Value);
    void SetPreferred_VideoStreamIndex(int Value);
    TQMX_DShowFilterConfiguration* Preferred_Source() { return &FPreferred_Source; }
    TQMX_DShowFilterConfiguration* Preferred_Splitter() { return &FPreferred_Splitter; }
    TQMX_DShowFilterConfiguration* Preferred_Codec_Video() { return &FPreferred_Codec_Video; }
    TQMX_DShowFilterConfiguration* Preferred_Codec_Audio() { return &FPreferred_Codec_Audio; }
    TQMX_DShowFilterConfiguration* Preferred_Additional_VideoFilter() { return &FPreferred_Additional_VideoFilter; }
    void SetPreferred(TQMX_DShowFilterConfiguration TQMX_MediaInformator::*Which,
                      const TQMX_DShowFilterConfiguration* Value);

    TQMX_MediaStreamInfos* GetMediaStreamInfos(int Index);
    TQMX_MediaStreamInfos* GetAudioStreamInfos(int Index);
    TQMX_MediaStreamInfos* GetVideoStreamInfos(int Index);
    int MediaStreamCount();
    int AudioStreamCount();
    int VideoStreamCount();
    PQMX_DSFilterID GetUsedFilters_Source(int Index);
    PQMX_DSFilterID GetUsedFilters_Video(int Index);
    PQMX_DSFilterID GetUsedFilters_Audio(int Index);
    int UsedFiltersCount_Source();
    int UsedFiltersCount_Video();
    int UsedFiltersCount_Audio();
    void AddUsedFilter_Source(const DShow::TDSFilterRef& BaseFilter, int Index);
    bool AddUsedFilters_Video(const DShow::TDSPinRef& StartPin);
    bool AddUsedFilters_Audio(const DShow::TDSPinRef& StartPin);

    QString CalcSourceIDString(const QString& FileName) const;
    bool CheckUpdateData();
    void ClearStreamInfos();
    void ClearStreamInfosAndUsedFilters();
    bool Reset_PreferredFilters(bool S, bool A, bool V);
    bool Reset_UsedFilters(bool S, bool A, bool V);
    bool CopyDataFrom(TQMX_MediaInformator* Source, bool CopyAudioData, bool CopyVideoData, bool GraphUpdate);
    bool SameDataAs(TQMX_MediaInformator* Source, bool OnlyCompareReloadRelevantComponents, bool CompareVideoSettings,
                    bool CompareAudioSettings);
    bool SamePreferredDataAs(TQMX_MediaInformator* Source, bool CompareVideoSettings, bool CompareAudioSettings);

    HRESULT BuildRenderGraph(TQMX_streamingMEDIA_Player_BaseClass* Player, bool RenderAudio, bool RenderVideo,
                             bool NoStreamInfoUpdate, bool ForceStreamInfoUpdate);
    static DShow::TDSFilterRef FindFilterInGraph(DShow::TDSGraph* Graph, const QUuid& FilterClassID);

    void LoadData(TSectionItemDatei& File, const QString& Section);
    void WriteData(TSectionItemDatei& File, const QString& Section);
    void BinaryReadData(TQMXFileStream& File);
    void BinaryWriteData(TQMXFileStream& File);

    // Allows the missing-file question on the next name change.
    bool FAllowSearchSourceNameNextTime = true;

private:
    friend class TBuildRenderGraph;
    void AppendStream(TQMX_MediaStreamInfos* Info);
    bool AddUsedFiltersPath(const DShow::TDSPinRef& StartPin, const QUuid& Major, bool SkipVobSub,
                            std::vector<TQMX_DSFilterID>& List);
    void FreeStreams();

    TQMXMultiReadSingleWriteAccessSection FAccessCS;
    TQMX_StreamingMediaDataObject* FAssignedStreamingMediaDataObject = nullptr;
    HRESULT FLastResult = 0;
    bool FBlockUpdateData = false;
    bool FNeedsUpdateData = false;
    bool FNeedsUpdateData_Rekursion = false;
    TQMX_StreamingMediaSourceType FSourceType = smstFileNameURL;
    QString FSourceName;
    QString FSourceNameIdentStr;
    int32_t FSourceIndex = -1;
    bool FFlipVideoVertically = false;
    bool FASFReaderUsed = false;
    bool FUseRefClock = false;
    TQMX_DShowFilterConfiguration FPreferred_Source;
    TQMX_DShowFilterConfiguration FPreferred_Splitter;
    TQMX_DShowFilterConfiguration FPreferred_Codec_Video;
    TQMX_DShowFilterConfiguration FPreferred_Codec_Audio;
    TQMX_DShowFilterConfiguration FPreferred_Additional_VideoFilter;
    int32_t FPreferred_AudioStreamIndex = -1;
    int32_t FPreferred_VideoStreamIndex = -1;
    std::vector<TQMX_DSFilterID> FUsedFilters_Source;
    std::vector<TQMX_DSFilterID> FUsedFilters_Video;
    std::vector<TQMX_DSFilterID> FUsedFilters_Audio;
    std::vector<TQMX_MediaStreamInfos*> FMediaStreamInfos;
    std::vector<TQMX_MediaStreamInfos*> FAudioStreamInfos;
    std::vector<TQMX_MediaStreamInfos*> FVideoStreamInfos;
};
