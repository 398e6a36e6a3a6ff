#pragma once
// The media graph layer: filter graphs, filters, pins, media types and the
// filter enumerator the media sources work with, implemented on GStreamer.
// A graph is a pipeline, a filter an element, a pin a pad (or, for a
// demultiplexer, one of the streams its input will deliver), a media type
// is described by caps, a filter's merit is its element rank.
//
// Nothing here runs a shell or parses a pipeline description: elements are
// made by factory name and source locations are checked against the schemes
// the program opens (file, http, https, rtsp, udp).

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace DShow {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_S_PARTIAL_RENDER = 0x00040242;
constexpr HRESULT VFW_E_DUPLICATE_NAME = static_cast<HRESULT>(0x8004022Du);
constexpr HRESULT VFW_S_DUPLICATE_NAME = 0x0004022D;
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = static_cast<HRESULT>(0x80040240u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
constexpr HRESULT VFW_E_TIMEOUT = static_cast<HRESULT>(0x8004022Eu);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025Fu);
constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = static_cast<HRESULT>(0x80040256u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

inline bool Succeeded(HRESULT hr) { return hr >= 0; }
inline bool Failed(HRESULT hr) { return hr < 0; }

// The platform's description of a result ("" when it has none).
QString ErrorText(HRESULT hr);

// The buffers leaving Element's source pad (a GstElement*) carry running
// times on a segment from 0: for muxers that read the buffers' own times and
// ignore the stream's segment (the ASF muxer), while encoders may start
// their segment far from 0.
void RebaseToRunningTime(void* Element);

// Stable identifiers derived from a name (media types, filter classes).
QUuid GuidFromName(const QString& Name);

extern const QUuid MEDIATYPE_Video;
extern const QUuid MEDIATYPE_Audio;
extern const QUuid MEDIATYPE_Stream;
extern const QUuid MEDIATYPE_Text;
extern const QUuid MEDIATYPE_Interleaved;
extern const QUuid MEDIATYPE_MPEG2_PES;
extern const QUuid MEDIATYPE_AnalogVideo;
extern const QUuid MEDIATYPE_AnalogAudio;
extern const QUuid FORMAT_WaveFormatEx;
extern const QUuid FORMAT_VideoInfo;
extern const QUuid MEDIASUBTYPE_PCM;

// The class of the program's own video renderer and of the audio renderer.
extern const QUuid CLSID_QMX_VideoRenderer;
extern const QUuid CLSID_DSoundRender;
extern const QUuid CLSID_NullRenderer;

enum class TPinDirection { Input, Output };

struct TDSMediaType {
    QUuid majortype;
    QUuid subtype;
    QUuid formattype;
    QString Caps;  // the caps text the type stands for
    int Width = 0;
    int Height = 0;
    double FrameRate = 0.0;
    int64_t AvgTimePerFrame = 0;  // 100-ns units
    int Channels = 0;
    int SampleRate = 0;
    double PixelAspect = 1.0;
    bool IsNull() const { return majortype.isNull(); }
};

// A media type from a caps text ("video/x-vp8, width=(int)320, ...").
// Container and byte-stream caps give MEDIATYPE_Stream.
TDSMediaType MediaTypeFromCaps(const QString& CapsText, bool ContainerIsStream = true);
// Short text for lists ("video/x-raw 320x240", "audio/x-vorbis 2ch 44100Hz").
QString MediaTypeToString(const TDSMediaType& MediaType);

class TDSFilter;
class TDSGraph;

// One format an output pin can produce (one caps structure of its pad):
// the type fixed to common values inside the ranges, and the ranges.
struct TDSStreamCaps {
    TDSMediaType MediaType;
    int MinWidth = 0, MaxWidth = 0, MinHeight = 0, MaxHeight = 0;
    int64_t MinFrameInterval = 0, MaxFrameInterval = 0;  // 100-ns units
    int MinSampleRate = 0, MaxSampleRate = 0;
    int MinChannels = 0, MaxChannels = 0;
    int64_t AvgBytesPerSec = 0;  // raw audio of the fixed type, else 0
};
struct TPinFormatProbe;

class TDSPin : public std::enable_shared_from_this<TDSPin> {
public:
    TPinDirection Direction() const { return FDirection; }
    QString Name() const { return FName; }
    std::shared_ptr<TDSFilter> Filter() const { return FFilter.lock(); }
    // The types the pin offers (output) or prefers (input), in order.
    std::vector<TDSMediaType> MediaTypes() const;
    std::shared_ptr<TDSPin> ConnectedTo() const { return FPeer.lock(); }
    bool IsConnected() const { return !FPeer.expired(); }
    // The type of the current connection (null type when unconnected).
    TDSMediaType ConnectionMediaType() const { return FConnectionType; }
    // S_OK when the pin can take (input) or give (output) the type.
    HRESULT QueryAccept(const TDSMediaType& MediaType) const;
    // Stream configuration: output pins of elements (not demultiplexer
    // streams) list the formats their pad can produce and can be fixed to one.
    bool HasStreamConfig() const;
    std::vector<TDSStreamCaps> StreamCaps() const;
    // Fixes what the pad produces to MediaType (its caps text); the next
    // connection negotiates it. VFW_E_TYPE_NOT_ACCEPTED when the pad cannot
    // produce it, E_NOINTERFACE without stream configuration.
    HRESULT SetFormat(const TDSMediaType& MediaType);
    // The fixed format (null type when none).
    TDSMediaType Format() const { return FFormat; }
    // The caps the pad carries now (after negotiation; "" when none).
    QString CurrentCaps() const;

private:
    friend class TDSFilter;
    friend class TDSGraph;
    friend class TDSAudioSampleSink;
    friend class TDSFilterEnumerator;
    std::weak_ptr<TDSFilter> FFilter;
    TPinDirection FDirection = TPinDirection::Input;
    QString FName;
    QString FTemplateCaps;  // what the pad can carry
    std::vector<TDSMediaType> FMediaTypes;
    std::weak_ptr<TDSPin> FPeer;
    TDSMediaType FConnectionType;
    void* FPad = nullptr;  // the GStreamer pad of an always pad
    QString FStreamKind;   // "video", "audio", "text" for a demultiplexer's stream pin
    int FStreamKindIndex = -1;
    TDSMediaType FFormat;
    std::shared_ptr<TPinFormatProbe> FFormatProbe;
    unsigned long FFormatProbeID = 0;
};
using TDSPinRef = std::shared_ptr<TDSPin>;

// One property of a filter as its element reports it, for reading only.
struct TDSFilterProperty {
    QString Name;
    QString TypeName;
    QString Value;  // the current value as text
    QString Description;
    bool Writable = false;
};

class TDSFilter : public std::enable_shared_from_this<TDSFilter> {
public:
    ~TDSFilter();
    QString FactoryName() const { return FFactoryName; }
    QString FriendlyName() const { return FFriendlyName; }
    QUuid ClassID() const { return FClassID; }
    int Merit() const { return FRank; }
    // The graph holding the filter and the name it was added under.
    TDSGraph* Graph() const { return FGraph; }
    QString NameInGraph() const { return FNameInGraph; }
    std::vector<TDSPinRef> Pins() const;
    std::vector<TDSPinRef> PinsOf(TPinDirection Direction) const;
    // A source filter opens a location (file name or URL).
    bool IsFileSource() const { return FIsFileSource; }
    HRESULT Load(const QString& Location);
    QString LoadedLocation() const { return FLocation; }
    // A demultiplexer (pins appear once its input is connected).
    bool IsSplitter() const { return FIsSplitter; }
    // A parser (passes its input's kind on, framed).
    bool IsParser() const { return FIsParser; }
    // A converter the graph put in front of the own video renderer by itself
    // (no filter the user chose or the source needs).
    bool IsInsertedConverter() const { return FInsertedConverter; }
    // The caps of the streams of a kind ("video", "audio", "text") a loaded
    // source delivers, in their order (empty for other filters).
    QStringList StreamCaps(const QString& Kind) const;
    // The duration its input delivers (100-ns units, 0 when unknown).
    int64_t KnownDuration() const { return FDuration; }
    // For the program's own video renderer: the connected video is bottom-up.
    bool VideoBottomUp() const { return false; }
    // The GStreamer element (GstElement*) the filter wraps.
    void* NativeElement() const { return FElement; }
    // Sets a property of the element from its text form (numbers, enum
    // nicks); E_INVALIDARG when the element has no such property.
    HRESULT SetProperty(const QString& Name, const QString& Value);
    // The text form of a property, "" when the element has none.
    QString PropertyText(const QString& Name) const;
    // The element's readable properties with their current values, by name.
    std::vector<TDSFilterProperty> Properties() const;
    // How much of a network source's data has arrived (bytes): false for a
    // local file or a source that does not know.
    bool QueryOpenProgress(int64_t& Total, int64_t& Current) const;

    static std::shared_ptr<TDSFilter> CreateByFactory(const QString& FactoryName);
    // The program's renderers: the video renderer ("ZEL VideoRenderer",
    // PlatformMedia_VideoSink.h) takes raw video into its own buffer pool,
    // the audio renderer raw audio (both hand the data on to their owner;
    // when none takes it, it is dropped).
    // SyncToClock: frames are handed on at their time on the graph's clock
    // (else as fast as they come).
    static std::shared_ptr<TDSFilter> CreateVideoRenderer(bool SyncToClock = false);
    static std::shared_ptr<TDSFilter> CreateAudioRenderer();

private:
    friend class TDSGraph;
    friend class TDSPin;
    friend class TDSFilterEnumerator;
    friend class TDSAudioSampleSink;
    friend class TDSVideoRendererSink;
    TDSFilter() = default;
    // Wraps a new element (takes its floating reference).
    static std::shared_ptr<TDSFilter> FromElement(void* Element);
    void AddPinsFromTemplates();
    QString FFactoryName;
    QString FFriendlyName;
    QUuid FClassID;
    int FRank = 0;
    void* FElement = nullptr;  // GstElement*, owned (a reference)
    TDSGraph* FGraph = nullptr;
    QString FNameInGraph;
    std::vector<TDSPinRef> FPins;
    bool FIsFileSource = false;
    bool FIsSplitter = false;
    bool FIsParser = false;
    bool FIsDecoder = false;  // delivers the format of its stream
    bool FInsertedConverter = false;
    QString FLocation;
    int64_t FDuration = 0;
    struct TStream {
        QString Kind;
        QString Caps;
    };
    std::vector<TStream> FStreams;  // what a loaded source delivers
    std::vector<int> FPadsSeen = std::vector<int>(3, 0);
    // Guards the pins and the streams.
    // Kept recursive: GStreamer's pad callbacks take it, and their running inside a call that
    // holds it is not ruled out.
    mutable std::recursive_mutex FPinsMutex;
};
using TDSFilterRef = std::shared_ptr<TDSFilter>;

enum class TDSGraphState { Stopped, Paused, Running };

// A filter graph with media control and seeking.
class TDSGraph {
public:
    TDSGraph();
    ~TDSGraph();
    TDSGraph(const TDSGraph&) = delete;
    TDSGraph& operator=(const TDSGraph&) = delete;

    HRESULT AddFilter(const TDSFilterRef& Filter, const QString& Name);
    HRESULT RemoveFilter(const TDSFilterRef& Filter);
    std::vector<TDSFilterRef> EnumFilters() const;
    TDSFilterRef FindFilterByName(const QString& Name) const;
    // Creates the source filter for a location, adds it under Name and loads
    // the location. Only file names and file, http, https, rtsp and udp
    // locations are opened.
    HRESULT AddSourceFilter(const QString& Location, const QString& Name, TDSFilterRef& Source);
    // Connects two free pins without inserting anything.
    HRESULT ConnectDirect(const TDSPinRef& Out, const TDSPinRef& In, const TDSMediaType* MediaType = nullptr);
    // Connects two pins, inserting demultiplexers, parsers, decoders and
    // converters (highest rank first) where the types do not match.
    HRESULT Connect(const TDSPinRef& Out, const TDSPinRef& In);
    HRESULT Disconnect(const TDSPinRef& Pin);
    // Renders one stream of From (of MajorType, or any when null) into Sink,
    // through Compressor when given (capture-builder style).
    HRESULT RenderStream(const QUuid& MajorType, const TDSFilterRef& From, const TDSFilterRef& Compressor,
                         const TDSFilterRef& Sink);
    // The Index-th output pin of Filter of MajorType (any type when null).
    static TDSPinRef FindPin(const TDSFilterRef& Filter, TPinDirection Direction, const QUuid& MajorType,
                             bool Unconnected, int Index);
    TDSFilterRef FindFilterByClassID(const QUuid& ClassID) const;

    // Media control. Pause and Run wait at most TimeOutMS for the change.
    HRESULT Pause(uint32_t TimeOutMS);
    HRESULT Run(uint32_t TimeOutMS);
    HRESULT Stop();
    HRESULT GetState(uint32_t TimeOutMS, TDSGraphState& State);
    // Media seeking: the duration in 100-ns units.
    HRESULT GetDuration(int64_t& Duration);
    // Reference clock: none (run as fast as data comes) or the default one.
    HRESULT SetSyncSource(bool UseNoClock);
    HRESULT SetDefaultSyncSource();
    bool UsesReferenceClock() const { return FUseClock; }
    // Media event: waits at most TimeOutMS for the running graph to end.
    // S_OK with Completed true at the end of the streams, E_FAIL on an error
    // (LastError tells it), S_FALSE with Completed false when time ran out.
    HRESULT WaitForCompletion(uint32_t TimeOutMS, bool& Completed);
    // The last error the running graph reported ("" when none).
    QString LastError() const;

private:
    friend class TDSFilter;
    friend class TDSAudioSampleSink;
    friend class TDSVideoRendererSink;
    void* FPipeline = nullptr;  // GstPipeline*
    std::vector<TDSFilterRef> FFilters;
    std::vector<void*> FQueues;  // threads between a demultiplexer and its streams
    bool FUseClock = true;
    QString FLastError;
    // Guards the graph's filters and connections.
    // Recursive: AddFilter calls FindFilterByName and RemoveFilter calls Disconnect under it.
    mutable std::recursive_mutex FMutex;
    HRESULT ConnectRecursive(const TDSPinRef& Out, const TDSPinRef& In, int Depth);
    // Keeps the text of the errors waiting on the bus as LastError.
    void TakeBusErrors();
    static bool VideoRendererTakesDirectly(const TDSPinRef& Out, const TDSPinRef& In, const TDSMediaType& Type);
    static void NarrowParserOutput(const TDSFilterRef& Parser, const TDSMediaType& Input);
    void OnPadAdded(void* Element, void* Pad);
    static void PadAddedThunk(void* Element, void* Pad, void* Self);
    HRESULT WaitForState(int Target, uint32_t TimeOutMS);
};

// Filter categories. The filters of a category: every element factory
// (LegacyAmFilter), the video capture devices of the device monitor
// (VideoInputDevice), the video and audio encoders (Video/AudioCompressor).
// Crossbars and the digital-TV chain have no counterpart here: their
// categories exist and are empty.
extern const QUuid CLSID_LegacyAmFilterCategory;
extern const QUuid CLSID_VideoInputDeviceCategory;
extern const QUuid AM_KSCATEGORY_CROSSBAR;
extern const QUuid CLSID_VideoCompressorCategory;
extern const QUuid CLSID_AudioCompressorCategory;
extern const QUuid KSCATEGORY_BDA_NETWORK_PROVIDER;
extern const QUuid KSCATEGORY_BDA_NETWORK_TUNER;
extern const QUuid KSCATEGORY_BDA_RECEIVER_COMPONENT;
extern const QUuid KSCATEGORY_BDA_TRANSPORT_INFORMATION;
// The network providers are the kernel's DVB adapters ("adapter<N>" in the
// folder, "/dev/dvb/" unless set), each made as an element of the factory
// ("dvbsrc" unless set) for its adapter that delivers the transport stream
// of one digital-TV service (MPEG-2 video and MPEG-1 layer II audio). The
// tuner, receiver and transport information categories stay empty: the
// adapter's element does their work.
void SetDVBAdapters(const QString& Folder, const QString& Factory = QStringLiteral("dvbsrc"));
QString DVBAdapterFolder();
QString DVBAdapterFactory();

// The filters of one category of the machine, sorted by factory name (the
// devices of the capture category in the monitor's order); merit is the
// factory's rank.
class TDSFilterEnumerator {
public:
    explicit TDSFilterEnumerator(const QUuid& Category = CLSID_LegacyAmFilterCategory);
    // The category list (the same on every enumerator).
    static int CountCategories();
    static QString CategoryName(int Index);
    static QUuid CategoryCLSID(int Index);
    // Selects a category and enumerates its filters again; an unknown
    // category selects nothing (no filters, index -1).
    void SelectGUIDCategory(const QUuid& Category);
    void SelectIndexCategory(int Index);
    int GetCategoryINDEX() const { return FCategoryIndex; }

    int CountFilters() const { return static_cast<int>(FEntries.size()); }
    QString FilterName(int Index) const;
    QUuid FilterCLSID(int Index) const;
    QString FactoryName(int Index) const;
    TDSFilterRef GetBaseFilter(int Index) const;
    // Index of the first filter with this class, -1 when none.
    int IndexOfCLSID(const QUuid& ClassID) const;
    // For the category of every filter, read with the registry's factories
    // (off the main thread when they were read ahead): the filter indices
    // sorted by name ignoring case, and by class in the order of the classes'
    // braced capital-hex texts, both stable; null for the other categories.
    const std::vector<int>* NameOrder() const { return FNameOrder.get(); }
    const std::vector<int>* ClassOrder() const { return FClassOrder.get(); }
    // What a filter's pins of a direction take or give, read from the
    // registry without creating the filter (pins open to any type are left
    // out); ContainerIsStream as in MediaTypeFromCaps.
    std::vector<TDSMediaType> PinTemplateTypes(int Index, TPinDirection Direction, bool ContainerIsStream) const;
    // The filter opens a location (file name or URL) itself.
    bool IsLocationSource(int Index) const;
    // The filter decodes compressed data (its factory's class names a decoder).
    bool IsDecoder(int Index) const;
    // The filter's factory comes from a plug-in file (not from the program).
    bool IsFromPluginFile(int Index) const;
    // The rank of a filter's factory (0 for a device or an index outside).
    uint32_t Merit(int Index) const;
    // Changes the rank of a filter's factory for this process (automatic
    // connections prefer higher ranks); false for a device or an index outside.
    bool SetMerit(int Index, uint32_t Merit);

    // See PrepareCaptureDeviceListing.
    static void PrepareCaptureDevices();

    struct TEntry {
        QString Factory;
        QString Friendly;
        QUuid CLSID;
        std::shared_ptr<void> Device;  // GstDevice of a capture device
        int Adapter = -1;              // DVB adapter number of a network provider
    };

private:
    static std::vector<TEntry> ProbeCaptureDevices();
    // The list probed ahead, else a probe of its own.
    static std::vector<TEntry> TakePreparedCaptureDevices();

    int FCategoryIndex = -1;
    std::vector<TEntry> FEntries;
    std::shared_ptr<const std::vector<int>> FNameOrder;
    std::shared_ptr<const std::vector<int>> FClassOrder;
};
// A capture device of the machine (cameras through Video4Linux2, audio
// sources through PulseAudio or ALSA) as the device monitor reports it.
struct TCaptureDeviceInfo {
    QString FriendlyName;
    // Stable address of the device (its device path, else its name).
    QString SymbolicLink;
    QString DeviceClass;
    // The formats it offers, one caps text each.
    QStringList Formats;
};
// Video capture devices ("Video/Source") or audio sources ("Audio/Source").
// An empty list when the machine has none.
std::vector<TCaptureDeviceInfo> EnumerateCaptureDevices(bool Video);

// One-time initialisation of the media library (safe to call often); it
// also registers the program's own video renderer element.
bool InitPlatformMedia();
// Loads the plugins of the device providers whose classes match Classes (as
// a device monitor's filter does), so that a monitor started later finds
// them loaded. Nothing happens when the library is not initialised.
void LoadDeviceProviders(const char* Classes);
// Reads the element factories of the media library's registry into the list
// the filter enumerators take them from, so that the first enumeration finds
// them read; an enumeration after a change of the registry reads it again.
// Nothing happens when the library is not initialised.
void PrepareFilterListing();
// Probes the video capture devices, so that the first enumeration of their
// category takes that list instead of probing (it waits for a probe under
// way); every later enumeration probes again, and a probe that starts after
// the first enumeration does nothing. Nothing happens when the library is
// not initialised.
void PrepareCaptureDeviceListing();
// Lets go of the capture devices probed ahead and of the first enumeration's
// mark, as a process that has listed none: the next PrepareCaptureDeviceListing
// probes again and the next enumeration takes what it probed.
void ForgetCaptureDeviceListing();

// Location checks used by the source filters.
bool IsAllowedMediaLocation(const QString& Location, QString* Reason = nullptr);

// Runs Call (a media-library call that may wait for a streaming thread, such
// as a state change or a flushing seek) on a thread of its own and waits
// LimitMS for it: false when it has not come back by then. The thread goes on
// with Call and what Call holds (it keeps the elements it uses alive) and
// ends when the call does; AnyMediaCallLeftRunning answers true from then on.
bool RunMediaCallWithin(uint32_t LimitMS, std::function<void()> Call);
// A call was left running: the program's exit handlers must not free what
// it may still use.
bool AnyMediaCallLeftRunning();

}  // namespace DShow
