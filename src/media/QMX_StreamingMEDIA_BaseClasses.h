#pragma once
// Media sources: filter configurations, stream infos, the media informator of
// a streaming-media data object with its graph building, the filter
// selection rules and the connection utilities.

#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ReusableThreads.h"
#include "platform/media/PlatformMedia.h"
#include "platform/media/PlatformMedia_FilterProbe.h"
#include "services/InstanceLinkServices.h"
#include "services/TransportServices.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TSectionItemDatei;
class TQMXFileStream;
class TQMX_StreamingMediaDataObject;
class TQMX_MediaInformator;

using DShow::HRESULT;

enum TQMX_StreamingMediaSourceType { smstFileNameURL = 0, smstCaptureDevice = 1 };

// The media-source log entry.
void StreamingMediaHintText(const QString& Text);
// "OK (hex)" / "ERROR (hex text)".
QString HResultToText(HRESULT hr);
// A GUID as projects store it: braces, upper case.
QString StoredGuidText(const QUuid& G);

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
    ~TQMX_DShowFilterConfiguration();
    void Reset();
    // False (nothing copied) for nil or the same data.
    bool CopyDataFrom(const TQMX_DShowFilterConfiguration* Source);
    // Category and filter indexes are not compared (they depend on the machine).
    bool SameDataAs(const TQMX_DShowFilterConfiguration* Source) const;
    // Keys "DSFC_..._" with IndexStr in front (Prefix) or behind.
    void LoadData(TSectionItemDatei& File, const QString& Section, const QString& IndexStr, bool Prefix = true);
    void WriteData(TSectionItemDatei& File, const QString& Section, const QString& IndexStr, bool Prefix = true) const;
    void BinaryReadData(TQMXFileStream& File);
    void BinaryWriteData(TQMXFileStream& File) const;
    // "[None]": true with no filter; empty name: false; else true when created.
    bool GetBaseFilterFromFilterName(DShow::TDSFilterRef& BaseFilter);
    // Notifications to the player of the bound data object are held back
    // until the outermost EndUpdate.
    void BeginUpdate() { ++FUpdateCounter; }
    void EndUpdate();

    void SetCategoryCLSID(const QUuid& Value);
    void SetCategoryName(const QString& Value);
    void SetFilterCLSID(const QUuid& Value);
    void SetFilterNameDescr(const QString& Value);
    void SetCategoryIndex(int Value);
    void SetFilterIndex(int Value);
    void SetFilterName(const QString& Value);
    void SetPinIndex_PreferredVideoIn(int Value);
    void SetPinIndex_PreferredVideoOut(int Value);
    void SetMediaFormatIndex_PreferredVideoOut(int Value);
    void SetMediaFormatPreferredVideoOut(int SourceX, int SourceY, int DestX, int DestY, int Frametime);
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
    void TriggerAssignedPlayerUpdate();
    bool IsCaptureSourceConfig() const;
    // Guards the chosen filter and the assigned data object.
    // Recursive: CopyDataFrom calls SameDataAs and the setters under it, each of which takes it.
    mutable std::recursive_mutex FCS;
    TQMX_StreamingMediaDataObject* FAssigned;
    bool FIsPreferredSource;
    int FUpdateCounter = 0;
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

// Base of every player thread of a streaming-media source (video player,
// audio stream reader). The thread is created suspended; the derived class
// starts it (Start) and stops it (Terminate + WaitFor) in its destructor,
// before this base frees its state.
class TQMX_streamingMEDIA_Player_BaseClass {
public:
    TQMX_streamingMEDIA_Player_BaseClass();
    virtual ~TQMX_streamingMEDIA_Player_BaseClass();
    TQMX_streamingMEDIA_Player_BaseClass(const TQMX_streamingMEDIA_Player_BaseClass&) = delete;
    TQMX_streamingMEDIA_Player_BaseClass& operator=(const TQMX_streamingMEDIA_Player_BaseClass&) = delete;

    // Thread control.
    void Start();
    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }
    // Waits until Execute has returned; joins the thread. Safe to call
    // more than once and on a thread that never started.
    void WaitFor();
    bool Started() const { return FStarted; }
    bool Finished() const { return FFinished.load(); }

    // The thread has been held in one step (a media-library call) for
    // PlayerStopLimitMS() or longer.
    virtual bool ThreadStuck() const { return false; }
    // Frees players whose threads may sit in a media-library call that never
    // returns: every thread is asked to stop (RequestStop) and waited for
    // LimitMS in all (not at all for one already stuck); a player whose
    // thread stopped is freed, one whose thread did not is logged once and
    // left with its thread, untouched (freed only when the thread ends on
    // its own).
    // LimitMS 0: PlayerStopLimitMS().
    static void ReleasePlayer(std::unique_ptr<TQMX_streamingMEDIA_Player_BaseClass> Player, uint32_t LimitMS = 0);
    static void ReleasePlayers(std::vector<std::unique_ptr<TQMX_streamingMEDIA_Player_BaseClass>> Players,
                               uint32_t LimitMS = 0);
    // How long a player's step may take before its callers wait for it no
    // more: cPlayerStopLimitMS, and 1 s once the program closes or a
    // termination signal came (a graph stops within milliseconds).
    static uint32_t PlayerStopLimitMS();
    static constexpr uint32_t cPlayerStopLimitMS = 5000;
    // Players left with their threads and not freed yet.
    static int PlayersLeftRunning();
    // A player was ever left running: its thread may still use what the
    // program's exit handlers free, so the program ends without them.
    static bool AnyPlayerLeftRunning();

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
    // Assign another data object and ask the thread to take it over.
    virtual void SetAssignedStreamingMediaDataObject(TQMX_StreamingMediaDataObject* Value) = 0;
    // Take over the data of the given object now (nothing in the base).
    virtual void ForcePlayerDataUpdate(TQMX_StreamingMediaDataObject* SourceStreamingMediaObject);
    virtual void TriggerUpdateStreamingMediaDataObject() = 0;
    virtual bool WaitForMediaDataUpdtodateEvent(uint32_t TimeOut) = 0;
    virtual void Assigned_StreamingMediaDataObject_Lock() = 0;
    virtual void Assigned_StreamingMediaDataObject_UnLock() = 0;
    virtual void ForceResync(bool ResetMerkers) = 0;

    // The assigned-object lock: re-entrant for its owner, no time limit.
    bool AssignedStreamingMediaDataObject_Lock();
    void AssignedStreamingMediaDataObject_UnLock();

    TQMX_StreamingMediaDataObject* AssignedStreamingMediaDataObject() const {
        return FAssigned_StreamingMediaDataObject;
    }
    TQMX_StreamingMediaDataObject* Own_StreamingMediaDataObject() const { return FOwn_StreamingMediaDataObject; }
    // The name is set on the owner's thread (a player pooled and given a new
    // address) while the player's own thread logs with it: a copy is read.
    QString PlayerName() const {
        const std::lock_guard<std::mutex> Lock(FPlayerNameLock);
        return FPlayerName;
    }
    void SetPlayerName(const QString& Name) {
        const std::lock_guard<std::mutex> Lock(FPlayerNameLock);
        FPlayerName = Name;
    }
    bool ReferenceClock() const { return FReferenceClock; }
    void SetReferenceClock(bool Value) { FReferenceClock = Value; }

private:
    mutable std::mutex FPlayerNameLock;
    QString FPlayerName;

protected:
    // The thread body; runs until it returns (it checks Terminated()).
    virtual void Execute() {}
    // Terminates the thread and wakes it from its waits (called again while
    // ReleasePlayers waits).
    virtual void RequestStop() { Terminate(); }
    // The thread did not stop in time: the player lets go of what its owner
    // frees next (counters, lists) before it is left with its thread.
    virtual void LeftRunning() {}
    // Drops the assigned data object under its lock, so that a thread that
    // reads it under that lock either is done with it or finds none. A
    // thread that keeps the lock longer than cForgetAssignedLimitMS is not
    // waited for: the pointer goes without the lock then.
    void ForgetAssignedDataObject();
    static constexpr uint32_t cForgetAssignedLimitMS = 1000;

    TQMX_StreamingMediaDataObject* FOwn_StreamingMediaDataObject = nullptr;
    std::atomic<TQMX_StreamingMediaDataObject*> FAssigned_StreamingMediaDataObject{nullptr};
    // Guards the hand-over of the assigned streaming-media data object.
    // Kept recursive: ForcePlayerDataUpdate runs the player's update under it, and its calling
    // back into the hand-over is not ruled out.
    std::recursive_mutex FAssigned_StreamingMediaDataObject_CS;
    // Whether the graph runs on a reference clock.
    bool FReferenceClock = false;

private:
    void ThreadProc();
    std::thread FThread;
    bool FStarted = false;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
};

// One stream configuration of a capture device.
struct TMediaFoundationStreamConfigurationStored {
    int32_t ArrayIndex = 0;
    int32_t StreamIndex = 0;
    int32_t MediaTypeIndex = 0;
    QString Description;
    void Reset(bool ToDefault);
    bool IsEqualTo(const TMediaFoundationStreamConfigurationStored& Stored) const;
    // Selects entry ArrayIndex of a list of Count entries; out of range the
    // record becomes the default configuration, Selected 0 and false.
    bool SetComboboxItemIndex(int Count, int& Selected);
};
using TMediaFoundationStreamConfigurationStored_Array = std::vector<TMediaFoundationStreamConfigurationStored>;

// The stored capture-device choice.
struct TMediaFoundationDevicesPropertiesStored {
    int32_t uiDeviceIndex = -1;
    QString sSymbolicLink;
    TMediaFoundationStreamConfigurationStored StreamConfig;
    void Reset();
    bool IsEqualTo(const TMediaFoundationDevicesPropertiesStored& Stored) const;
};

// One enumerated video capture device.
struct TLiveCaptureDeviceProperties {
    uint32_t count = 0;          // devices found by the enumeration
    int32_t uiDeviceIndex = -1;  // -1 when its name could not be read
    QString sFriendlyName;
    QString sSymbolicLink;
    QStringList Formats;  // the formats it offers, one caps text each
};

// The process-wide filter and codec manager, as far as graph building and
// filter selection use it.
// The media-file open dialog's preset, in the program's filter-text form
// ("Descr|*.ext|Descr|*.ext").
struct TMediaFileOpenDialogPreset {
    QString Filter;
    int FilterIndex = 1;
    QString DefaultExt;
};

class TGlobal_streamingMEDIAObjectsManager {
public:
    // Reads the unused-filter list and enumerates the filter categories;
    // FinishCreate then runs the filter scan and applies the stored
    // settings (the program's start-up calls both).
    TGlobal_streamingMEDIAObjectsManager();
    ~TGlobal_streamingMEDIAObjectsManager();
    TGlobal_streamingMEDIAObjectsManager(const TGlobal_streamingMEDIAObjectsManager&) = delete;
    TGlobal_streamingMEDIAObjectsManager& operator=(const TGlobal_streamingMEDIAObjectsManager&) = delete;
    // ScanInBackground: the filter scan runs on a thread of its own (see
    // UpdateFromDirectShow).
    void FinishCreate(bool ScanInBackground = false);
    // Stores the kept-open decoder's file, the unused-filter list and the
    // default filters (the main window's close calls it).
    void BeforeShutDown();

    DShow::TDSFilterEnumerator FDevEnum_DirectShowFilters;
    DShow::TDSFilterEnumerator FDevEnum_VideoCodecs{DShow::CLSID_VideoCompressorCategory};
    DShow::TDSFilterEnumerator FDevEnum_AudioCodecs{DShow::CLSID_AudioCompressorCategory};
    DShow::TDSFilterEnumerator FDevEnum_CaptureDevices{DShow::CLSID_VideoInputDeviceCategory};
    DShow::TDSFilterEnumerator FDevEnum_Crossbars{DShow::AM_KSCATEGORY_CROSSBAR};
    DShow::TDSFilterEnumerator FDevEnum_BDANetworkProvider{DShow::KSCATEGORY_BDA_NETWORK_PROVIDER};
    DShow::TDSFilterEnumerator FDevEnum_BDASourceFilters{DShow::KSCATEGORY_BDA_NETWORK_TUNER};
    DShow::TDSFilterEnumerator FDevEnum_BDAReceiverComponents{DShow::KSCATEGORY_BDA_RECEIVER_COMPONENT};
    DShow::TDSFilterEnumerator FDevEnum_BDATransportInformationRenderers{DShow::KSCATEGORY_BDA_TRANSPORT_INFORMATION};
    // Positions of the categories in the category list.
    int FCategoryIndex_DevEnum_VideoCodecs = -1;
    int FCategoryIndex_DevEnum_AudioCodecs = -1;
    int FCategoryIndex_DevEnum_DirectShowFilters = -1;
    int FCategoryIndex_DevEnum_CaptureDevices = -1;
    int FCategoryIndex_DevEnum_Crossbars = -1;
    QStringList FSortedFilterNAMEs;       // sorted, ignoring case
    std::vector<int> FSortedFilterIndex;  // enumerator index per sorted name
    // Class texts (braced, upper case) of the filters, sorted; index alongside.
    QStringList FSortedFilterGUIDs_DSFilters;
    std::vector<int> FSortedFilterGUIDs_Index;
    // Names and class texts of the video capture devices, sorted.
    QStringList FSortedFilterNAMEs_CaptureFilters;
    std::vector<int> FSortedFilterNAMEs_CaptureIndex;
    QStringList FSortedFilterGUIDs_CaptureFilters;
    std::vector<int> FSortedFilterGUIDs_CaptureIndex;
    // Merit rule of the two AVI demultiplexers: when the alternative one
    // ranks above the system one, it is put just below it while the manager
    // lives. Merits read once (0: not read yet); the class texts name the two.
    uint32_t Merit_AviSplitterQUARTZ = 0;
    uint32_t Merit_AviSplitterVornel = 0;
    QString AviSplitterSystemCLSID;
    QString AviSplitterAlternativeCLSID;
    TMediaFileOpenDialogPreset FOpenDialog_MediaFile;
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
    // The default filters by name: false (and no default) for an empty name
    // or one that is not found or cannot be created.
    bool SetDefault_SourceCodec(const QString& CodecName);
    bool SetDefault_AudioCodec(const QString& CodecName);
    bool SetDefault_VideoCodec(const QString& CodecName);

    // Lookups by exact name; the outputs start as none, GUID_NULL and -1.
    bool FindFilterGUIDAndIndexByName_DSFilters(const QString& FilterName, DShow::TDSFilterRef& Filter, QUuid& CLSID,
                                                int& DevEnumIndex);
    bool FindFilterGUIDAndIndexByName_CaptureFilters(const QString& FilterName, DShow::TDSFilterRef& Filter,
                                                     QUuid& CLSID, int& DevEnumIndex);
    // Filter lists for the user interface; Objects gets the enumerator index
    // of each line ("[None]": -1).
    void AddCompatibleFiltersForMediaMajortype_ToStrings(QStringList& Strings, std::vector<int>& Objects,
                                                         const QUuid& Majortype, const QUuid& Subtype,
                                                         bool ListSources);
    void AddSourceFiltersToStrings(QStringList& Strings, std::vector<int>& Objects);
    void AddSplitterFiltersToStrings(QStringList& Strings, std::vector<int>& Objects);
    void AddUncompressedVideoInOutFiltersToStrings(const DShow::TDSFilterEnumerator* DevEnum, QStringList& Strings,
                                                   std::vector<int>& Objects);
    // Replaces the unused-filter list and writes it.
    void SetUnusedFilters(const QStringList& Value);
    // Keeps a "DivX Decoder Filter" opened through Filename (found in Graph,
    // or, without a graph, when the file exists) until the manager ends.
    void KeepOpenDivX6Filter(DShow::TDSGraph* Graph, const QString& Filename);
    QString OpenedDivXFileName() const;
    // Filter merits (ranks) by class text.
    HRESULT ReadFilterMerit(const QString& FriendlyCLSID, uint32_t& Merit) const;
    HRESULT WriteFilterMerit(const QString& FriendlyCLSID, uint32_t Merit);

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
    // A copy of the filter names sorted ignoring case, taken under the
    // manager's lock (as every other list of the filters page is read).
    QStringList SortedFilterNames() const;
    // Enumerates the categories again, rebuilds the filter lists and runs the
    // filter scan. ScanInBackground: the scan runs on a thread of its own and
    // holds the manager's lock until it ends, so the source and splitter
    // lists and the unused-filter list are read once it has ended; the
    // enumerators and name lists are ready when this returns.
    void UpdateFromDirectShow(bool Refresh, bool ScanInBackground = false);
    // Waits until a scan running on its own thread has ended.
    void WaitForFilterScan();
    void ScanDirectShowFilters(bool Refresh);

    int FindFilterIndexByName(const QString& Name) const;  // enumerator index, -1
    DShow::TDSFilterRef GetFilterFromQMX_DSFilterID(PQMX_DSFilterID ID);
    bool FindFilterNameGUIDAndIndexByFilter_DSFilters(const DShow::TDSFilterRef& Filter, QString& Name, QUuid& CLSID,
                                                      int& DevEnumIndex) const;
    HRESULT CheckAddFilterToGraph(DShow::TDSGraph* Graph, const DShow::TDSFilterRef& Filter, const QString& Name);
    void DisconnectAndRemoveAllFiltersFromGraph(DShow::TDSGraph* Graph);
    bool EnterSerialBuildRenderGraph_CS();
    void LeaveSerialBuildRenderGraph_CS();

    // Graph operations: removes StartFilter and everything upstream of it up
    // to (not including) the source filters.
    void DisconnectAndRemoveAllFiltersFromFilterToSource(const DShow::TDSFilterRef& StartFilter,
                                                         TQMX_streamingMEDIA_Player_BaseClass* Player);
    // Stops the graph, then disconnects and removes every filter (a removal
    // pass gives up after RemovalLimitMS).
    void DisconnectAndRemoveAllFiltersFromGraph(DShow::TDSGraph* Graph, TQMX_streamingMEDIA_Player_BaseClass* Player);
    uint32_t RemovalLimitMS = 20000;
    // No running-object table here: nothing is registered.
    HRESULT AddToROT(DShow::TDSGraph* Graph, int& ROT_RegistrationID, const QString& Descr);
    void RemoveFromROT(int& ROT_RegistrationID);

    // Every live data object (registered by its constructor).
    void AddExistingStreamingMediaObject(TQMX_StreamingMediaDataObject* Object);
    void RemoveExistingStreamingMediaObject(TQMX_StreamingMediaDataObject* Object);
    bool IsAlreadyFreedStreamingMediaObject(TQMX_StreamingMediaDataObject* Object) const;
    int ExistingStreamingMediaObjectsCount() const;
    // FreeAll: destroys every data object still listed (at shutdown).
    void FreeReleasedStreamingMediaObjects(bool FreeAll);

    // Capture devices. The video capture list is read at its first use
    // and stays for the life of the process unless it was empty.
    bool Update_DevEnum_CaptureDevices();
    HRESULT MediaFoundation_UpdateLiveCaptureDevices();
    void MediaFoundation_ClearLiveCaptureDevices();
    const TLiveCaptureDeviceProperties* GetMediaFoundation_LiveCaptureDevicesProperties(int Index) const;
    int MediaFoundation_LiveCaptureDevices_Count() const { return int(FLiveCaptureDevices.size()); }
    int MediaFoundation_LiveCaptureDevices_Tag() const { return FLiveCaptureDevices_Tag.load(); }
    HRESULT MediaFoundation_AddAvailableVideoCaptureDevicesToStrings(QStringList& Strings, std::vector<int>& Objects);
    int MediaFoundation_IndexOfVideoCaptureDevice(const QString& FriendlyName, const QString& SymbolicLink,
                                                  int DevIndex) const;
    HRESULT MediaFoundation_GetAvailableVideoCaptureDeviceConfigs(
        int DeviceIndex, const QString& SymbolicLink, std::vector<TMediaFoundationStreamConfigurationStored>& Configs);
    HRESULT MediaFoundation_AddAvailableVideoCaptureDeviceConfigsToStrings(int DeviceIndex, const QString& SymbolicLink,
                                                                           QStringList& Strings);
    HRESULT MediaFoundation_GetAvailableVideoCaptureDeviceConfig(int DeviceIndex, int ConfigurationIndex,
                                                                 TMediaFoundationStreamConfigurationStored& Stored);
    // The names of the audio capture sources (empty without any).
    QStringList AudioCaptureDeviceNames();
    // Device lists come from the device monitor; tests hand in their own.
    std::function<std::vector<DShow::TCaptureDeviceInfo>(bool Video)> CaptureDeviceSource;
    int FCaptureDevicesCount = 0;

private:
    DShow::TDSFilterRef CreateFilter(int Index);
    // One filter's turn in the scan: made by the probe process while there
    // is one, else here.
    struct TScannedFilter {
        bool Created = false;
        bool IsFileSource = false;
        bool Stopped = false;
        QString Exception;  // what its creation threw
        QString Lost;       // why the probe process gave no answer
    };
    TScannedFilter CreateScannedFilter(int Index, std::unique_ptr<DShow::TFilterProbeProcess>& Probe);
    void SaveUnused() const;
    void RebuildFilterNames();
    void ReadAviSplitterMerits();
    bool SetDefaultCodec(TQMX_DShowFilterConfiguration& Configuration, const QString& CodecName,
                         const QString& Description);
    std::atomic<bool> FScanning{false};  // a full scan runs
    bool FEnumeratorsFresh = true;       // enumerated by the constructor, not updated yet
    // The scan in the background runs as a job of the program's reusable
    // threads: at the start-up one waits for it, so the manager's creation
    // starts no thread (a start would wait for the dynamic loader's lock
    // while the audio libraries load beside it).
    TReusableJob FScanJob;
    std::atomic<std::thread::id> FScanThreadID{};
    // A scan in the background is handed over and does not hold the lists'
    // lock yet.
    mutable std::atomic<bool> FScanListsPending{false};
    void WaitForScanToHoldLists() const;
    std::atomic<bool> FStopScan{false};
    // Guards the opened DivX graph and filter below.
    mutable std::mutex FOpenedFilters_CS;
    QString FOpenedDivXFileName;
    std::unique_ptr<DShow::TDSGraph> FOpenedDivXGraph;
    DShow::TDSFilterRef FOpenedDivXFilter;
    std::vector<DShow::TCaptureDeviceInfo> CaptureDevices(bool Video);
    // Guards the filter and device enumeration and the lists the scan fills.
    // Recursive: UpdateFromDirectShow calls ScanDirectShowFilters and RebuildFilterNames, and the
    // scan calls AddToUnusedFilters, under it. A scan in the background takes it only between
    // filters: a graph being built meanwhile (a show's first sound) never waits for the scan.
    mutable std::recursive_mutex FDSAccessCS;
    // Held for the whole of a scan: who reads the source and splitter lists it fills waits
    // for them to be complete. Taken before FDSAccessCS.
    mutable std::recursive_mutex FScanListsCS;
    // Guards the map of existing streaming-media data objects.
    // Kept recursive: FreeReleasedStreamingMediaObjects frees objects under it, whose destructors
    // calling RemoveExistingStreamingMediaObject is not ruled out.
    mutable std::recursive_mutex FExistingStreamingMediaObjects_CS;
    std::map<uintptr_t, TQMX_StreamingMediaDataObject*> FExistingStreamingMediaObjects;
    bool FExistingStreamingMediaObjects_Within = false;
    std::vector<TLiveCaptureDeviceProperties> FLiveCaptureDevices;
    bool FLiveCaptureDevices_NeedsUpdate = true;
    std::atomic<int> FLiveCaptureDevices_Tag{0};
    QStringList FUnusedFilters;
    // With FSerialCond: one serial job at a time (FSerialSignalled).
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
// Stream formats of a filter's pins. List lines are texts with the index of
// the format they stand for in Objects; an empty list first gets "[None]"
// (object -1). Pins are those of direction PinDir with stream configuration.
HRESULT SetPinStreamConfigFormat(const DShow::TDSFilterRef& Filter, DShow::TPinDirection PinDir,
                                 const DShow::TDSMediaType* MediaType);
// Both outputs are reset first; E_INVALIDARG for a missing filter or an
// index outside the first configurable pin's formats.
HRESULT GetPinStreamConfigCaps(const DShow::TDSFilterRef& Filter, DShow::TPinDirection PinDir, int Index,
                               std::unique_ptr<DShow::TDSMediaType>& MediaType,
                               std::unique_ptr<DShow::TDSStreamCaps>& Caps);
// Audio formats of every configurable pin with their data rate ("... @1.234bps").
bool AddPinStreamCapsWithBitrateToStrings(const DShow::TDSFilterRef& Filter, QStringList& Strings,
                                          std::vector<int>& Objects, DShow::TPinDirection PinDir);
// Formats of the first configurable pin with their rate or frame-time range.
bool AddPinStreamCapsToStrings(const DShow::TDSFilterRef& Filter, QStringList& Strings, std::vector<int>& Objects,
                               DShow::TPinDirection PinDir, bool IsAudio);
// Formats of the configuration's preferred video output pin; an empty list
// first gets "None (-1)" (object -1).
void AddPreferredVideoOutCapsToStrings(const DShow::TDSFilterEnumerator* DevEnum,
                                       const TQMX_DShowFilterConfiguration* Configuration, QStringList& Strings,
                                       std::vector<int>& Objects);
bool GetPreferredVideoOutCaps(const DShow::TDSFilterEnumerator* DevEnum,
                              const TQMX_DShowFilterConfiguration* Configuration, TVideoStreamConfigCaps& Caps,
                              DShow::TDSMediaType& MediaType);
bool ApplyConfigurationToVideoMediaType(const TQMX_DShowFilterConfiguration* Configuration,
                                        DShow::TDSMediaType* MediaType);
// A crossbar of a capture device: routes one of its inputs to one of its
// outputs. The capture devices of this platform have none; the routing of a
// configured crossbar is kept for devices that do.
class TQMX_CaptureCrossbar {
public:
    virtual ~TQMX_CaptureCrossbar() = default;
    virtual HRESULT GetPinCounts(int& OutputCount, int& InputCount) = 0;
    virtual HRESULT Route(int OutputPin, int InputPin) = 0;
    // The crossbar's filter (its audio output is used), nil when none.
    virtual DShow::TDSFilterRef Filter() const { return nullptr; }
};
// Routes the crossbar configuration's preferred input pin to its preferred
// output pin. The two indexes count the crossbar's pins inputs first when
// the input index is the smaller, outputs first otherwise. A failure is
// collected in LogText and logged.
HRESULT RouteCaptureCrossbar(TQMX_CaptureCrossbar& Crossbar, const TQMX_DShowFilterConfiguration& Configuration,
                             QString& LogText);
// The capture device a configuration names: by class and name (a stored
// name may carry a list number in front and " (Dup n)" behind for the
// (n+1)-th device of one name), -1 when none. DupCount: the devices of that
// name passed over.
int FindCaptureDeviceByCLSID(const DShow::TDSFilterEnumerator& Devices, const QUuid& CLSID,
                             const QString& ConfiguredName, int& DupCount);
// The first device whose name equals Name ignoring case, -1 when none.
int FindCaptureDeviceByName(const DShow::TDSFilterEnumerator& Devices, const QString& Name);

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
    bool NeedsUpdateData() const { return FNeedsUpdateData.load(); }
    void SetNeedsUpdateData(bool Value) {
        if (Value) FNeedsUpdateData.store(true);
    }
    TQMX_StreamingMediaSourceType SourceType() const { return FSourceType; }
    void SetSourceType(TQMX_StreamingMediaSourceType Value);
    QString SourceName() const { return FSourceName; }
    void SetSourceName(const QString& Value);
    QString SourceNameIdentStr() const { return FSourceNameIdentStr; }
    int SourceIndex() const { return FSourceIndex; }
    void SetSourceIndex(int Value);
    // The project readers store a name and its ID string as they stand.
    void StoreSourceNameDirect(const QString& Name, const QString& IdentStr);
    void SetLastResult(HRESULT Value) { FLastResult = Value; }
    void ClearNeedsUpdateData() { FNeedsUpdateData.store(false); }
    // The last update's reading of the source ran out of time (a busy
    // machine, a slow location): its streams are not known yet.
    bool UpdateTimedOut() const { return FUpdateTimedOut.load(); }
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
    // Set and cleared by the main thread while a reader's copy is made.
    std::atomic<bool> FNeedsUpdateData{false};
    std::atomic<bool> FUpdateTimedOut{false};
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
