// Capture-device and digital-TV graphs, built on devices the test provides:
// a device provider with three cameras (two of one name), each a test
// pattern of its own colour, and a stand-in for the DVB adapter's source
// element that plays a transport stream the test writes.

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "media/MediaTestPipeline.h"

using namespace DShow;

// --- the cameras ------------------------------------------------------------

struct ZelTestCamDevice {
    // GObject casts between the instance and its parent by address, so the parent struct has to
    // stay the first member, here and in the other instance and class structs below.
    GstDevice Parent;
    // Written by the probe after construction and read when an element is made; GObject zeroes the
    // instance, so it is 0 in between.
    int Pattern;
};
struct ZelTestCamDeviceClass {
    GstDeviceClass ParentClass;
};
G_DEFINE_TYPE(ZelTestCamDevice, zel_test_cam_device, GST_TYPE_DEVICE)

static GstElement* zelTestCamCreateElement(GstDevice* Device, const gchar* Name) {
    GstElement* E = gst_element_factory_make("videotestsrc", Name);
    // The pattern is set at creation, so the colour of the first frame already tells which device
    // made the element. Without the videotestsrc factory the null element is handed on.
    if (E) g_object_set(E, "pattern", reinterpret_cast<ZelTestCamDevice*>(Device)->Pattern, nullptr);
    return E;
}
static void zel_test_cam_device_class_init(ZelTestCamDeviceClass* K) {
    GST_DEVICE_CLASS(K)->create_element = zelTestCamCreateElement;
}
static void zel_test_cam_device_init(ZelTestCamDevice*) {}

struct ZelTestCamProvider {
    GstDeviceProvider Parent;
};
struct ZelTestCamProviderClass {
    GstDeviceProviderClass ParentClass;
};
G_DEFINE_TYPE(ZelTestCamProvider, zel_test_cam_provider, GST_TYPE_DEVICE_PROVIDER)

static GList* zelTestCamProbe(GstDeviceProvider*) {
    // videotestsrc patterns: 4 red, 5 green, 6 blue.
    const struct {
        const char* Name;
        // Two entries share the name "Cam", so only the colour separates them; "Other Cam" is the
        // one with a unique name.
        int Pattern;
    } Cams[] = {{"Cam", 4}, {"Cam", 5}, {"Other Cam", 6}};
    GList* List = nullptr;
    for (const auto& C : Cams) {
        GstCaps* Caps = gst_caps_from_string("video/x-raw");
        auto* D = static_cast<ZelTestCamDevice*>(g_object_new(zel_test_cam_device_get_type(), "display-name", C.Name,
                                                              "caps", Caps, "device-class", "Video/Source", nullptr));
        // The device holds its own reference to the caps once constructed, so the local one is
        // dropped in each round.
        gst_caps_unref(Caps);
        D->Pattern = C.Pattern;
        // Appending keeps the table's order, so red comes before green among the two of one name.
        // The list and its devices pass to the caller of the probe.
        List = g_list_append(List, D);
    }
    return List;
}
static void zel_test_cam_provider_class_init(ZelTestCamProviderClass* K) {
    // Only probe is filled in: the provider answers one-off listings and reports no cameras coming
    // or going.
    GST_DEVICE_PROVIDER_CLASS(K)->probe = zelTestCamProbe;
    gst_device_provider_class_set_static_metadata(GST_DEVICE_PROVIDER_CLASS(K), "Test cameras", "Video/Source",
                                                  "Cameras of the tests", "tests");
}
static void zel_test_cam_provider_init(ZelTestCamProvider*) {}

// --- the stand-in DVB adapter source -----------------------------------------

namespace {
std::mutex DvbStandInMutex;
// A key is present only if the property was set from outside since the last clear, which is how
// the tests tell "tuned" from "left alone".
std::map<QString, QString> DvbStandInTuned;  // property -> value set by the road
QString DvbStandInFile;
}  // namespace

struct ZelTestDvbSrc {
    GstBin Parent;
    // Owned by the bin once added in the instance init, so finalize does not release it.
    GstElement* File;
    int Adapter;
    guint Frequency;
    guint BandwidthHz;
    gchar* Delsys;
};
struct ZelTestDvbSrcClass {
    GstBinClass ParentClass;
};
G_DEFINE_TYPE(ZelTestDvbSrc, zel_test_dvb_src, GST_TYPE_BIN)

enum { DvbPropAdapter = 1, DvbPropFrequency, DvbPropBandwidthHz, DvbPropDelsys };

// Stores the value in the instance and also records it as text under the property's name, so a
// test can see what was set without holding the element.
static void zelTestDvbSet(GObject* O, guint Id, const GValue* V, GParamSpec* Spec) {
    auto* S = reinterpret_cast<ZelTestDvbSrc*>(O);
    if (Id == DvbPropAdapter) S->Adapter = g_value_get_int(V);
    if (Id == DvbPropFrequency) S->Frequency = g_value_get_uint(V);
    if (Id == DvbPropBandwidthHz) S->BandwidthHz = g_value_get_uint(V);
    if (Id == DvbPropDelsys) {
        // The old text is released first, as each set replaces an owned copy; the last copy is
        // released in finalize.
        g_free(S->Delsys);
        S->Delsys = g_value_dup_string(V);
    }
    gchar* T = gst_value_serialize(V);
    std::lock_guard Lock(DvbStandInMutex);
    // Serialising may put quotes or escapes around a string, so delsys is recorded from the plain
    // copy. The numbers go through the serialiser: a frequency of 498167000 is recorded as
    // "498167000".
    DvbStandInTuned[QString::fromUtf8(Spec->name)] = Id == DvbPropDelsys ? QString::fromUtf8(S->Delsys) : T;
    g_free(T);
}
static void zelTestDvbGet(GObject* O, guint Id, GValue* V, GParamSpec*) {
    auto* S = reinterpret_cast<ZelTestDvbSrc*>(O);
    if (Id == DvbPropAdapter) g_value_set_int(V, S->Adapter);
    if (Id == DvbPropFrequency) g_value_set_uint(V, S->Frequency);
    if (Id == DvbPropBandwidthHz) g_value_set_uint(V, S->BandwidthHz);
    if (Id == DvbPropDelsys) g_value_set_string(V, S->Delsys);
}
// An always-present pad lets the element be linked as soon as it is made, before any data flows;
// the ghost pad made in the instance init fills this template.
static GstStaticPadTemplate ZelTestDvbSrcPad =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/mpegts, systemstream=true"));

static void zelTestDvbFinalize(GObject* O) {
    g_free(reinterpret_cast<ZelTestDvbSrc*>(O)->Delsys);
    // The parent's finalize has to come last, as it tears down the rest of the instance.
    G_OBJECT_CLASS(zel_test_dvb_src_parent_class)->finalize(O);
}
static void zel_test_dvb_src_class_init(ZelTestDvbSrcClass* K) {
    auto* O = G_OBJECT_CLASS(K);
    O->set_property = zelTestDvbSet;
    O->get_property = zelTestDvbGet;
    O->finalize = zelTestDvbFinalize;
    // Without a construct flag GObject does not run the setter with the defaults when an instance
    // is made. The record of tuned values thus starts free of them, and checks such as
    // count("frequency") == 0 can hold.
    const auto RW = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(O, DvbPropAdapter, g_param_spec_int("adapter", "", "", 0, 16, 0, RW));
    g_object_class_install_property(O, DvbPropFrequency, g_param_spec_uint("frequency", "", "", 0, G_MAXUINT, 0, RW));
    g_object_class_install_property(O, DvbPropBandwidthHz,
                                    g_param_spec_uint("bandwidth-hz", "", "", 0, G_MAXUINT, 8000000, RW));
    g_object_class_install_property(O, DvbPropDelsys, g_param_spec_string("delsys", "", "", "undefined", RW));
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(K), &ZelTestDvbSrcPad);
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(K), "Test DVB source", "Source/Video",
                                          "Plays a transport stream file", "tests");
}
// Repeats the defaults of the property specs, since GObject does not apply those by itself, then
// wraps a file source whose output becomes the bin's own pad.
static void zel_test_dvb_src_init(ZelTestDvbSrc* S) {
    S->Adapter = 0;
    S->Frequency = 0;
    S->BandwidthHz = 8000000;
    S->Delsys = g_strdup("undefined");
    S->File = gst_element_factory_make("filesrc", nullptr);
    {
        std::lock_guard Lock(DvbStandInMutex);
        // The path is read once, at creation: an instance plays the file named at that moment, and
        // a later change reaches only new instances.
        g_object_set(S->File, "location", DvbStandInFile.toUtf8().constData(), nullptr);
    }
    // The bin takes over the floating reference of the file source.
    gst_bin_add(GST_BIN(S), S->File);
    GstPad* Target = gst_element_get_static_pad(S->File, "src");
    GstPadTemplate* Template = gst_static_pad_template_get(&ZelTestDvbSrcPad);
    // The ghost pad forwards the inner source pad under the name "src", so the bin links like a
    // plain source element. It keeps hold of its target and template, which is why both local
    // references can go right after.
    GstPad* Ghost = gst_ghost_pad_new_from_template("src", Target, Template);
    gst_object_unref(Template);
    gst_object_unref(Target);
    gst_element_add_pad(GST_ELEMENT(S), Ghost);
}

namespace {

std::mutex CaptureLogMutex;
QStringList CaptureLogLines;

// Source and text are joined as "Source: Text", so a search can match either of them or a piece
// spanning both.
void CollectCaptureLog(const QString& Text, bool, const QString& Source, bool) {
    std::lock_guard Lock(CaptureLogMutex);
    CaptureLogLines << Source + ": " + Text;
}

// Returns a copy of the earliest matching line, or an empty string when there is none; the tests
// take an empty result as "not logged".
QString CaptureLogWith(const QString& Needle) {
    std::lock_guard Lock(CaptureLogMutex);
    for (const auto& L : CaptureLogLines)
        if (L.contains(Needle)) return L;
    return QString();
}

// A player whose graph is run after the build; its video renderer takes
// small BGRx frames so their colour can be read.
class TCapturePlayer : public TQMX_streamingMEDIA_Player_BaseClass {
public:
    explicit TCapturePlayer(bool SmallRGB) {
        if (SmallRGB) {
            GstCaps* C = gst_caps_from_string("video/x-raw, format=BGRx, width=16, height=16");
            // Video is already built here, because member initialisers run before the
            // constructor's body. The caps limit the sink to 16x16 BGRx, so whatever is linked to
            // it has to deliver that format.
            g_object_set(Video->NativeElement(), "caps", C, nullptr);
            gst_caps_unref(C);
        }
    }
    std::shared_ptr<TDSGraph> Graph = std::make_shared<TDSGraph>();
    TDSFilterRef Video = TDSFilter::CreateVideoRenderer();
    TDSFilterRef Audio = TDSFilter::CreateAudioRenderer();
    // Stays null until a build calls SetSource, so a null here after a build shows that no source
    // was handed over.
    TDSFilterRef Source;
    bool GetEnabled() override { return true; }
    bool GetVideoBottomUp() override { return false; }
    void GetGraph(std::shared_ptr<TDSGraph>& G) override { G = Graph; }
    void GetVideoRenderfilter(TDSFilterRef& F) override { F = Video; }
    // The video sink's first pin is the one a build links to; the update test checks this same pin
    // to see that nothing was connected.
    void GetVideoRenderfilterPin(TDSPinRef& P) override { P = Video->Pins().front(); }
    void GetAudioRenderfilter(TDSFilterRef& F) override { F = Audio; }
    void GetAudioRenderfilterPin(TDSPinRef& P) override { P = Audio->Pins().front(); }
    void SetSource(const TDSFilterRef& S) override { Source = S; }
    HRESULT Check_ReferenceClock(bool RemoveClock) override { return Graph->SetSyncSource(RemoveClock); }
    bool IsVideoPlayer() const override { return true; }
    void SetAssignedStreamingMediaDataObject(TQMX_StreamingMediaDataObject*) override {}
    void TriggerUpdateStreamingMediaDataObject() override {}
    bool WaitForMediaDataUpdtodateEvent(uint32_t) override { return true; }
    void Assigned_StreamingMediaDataObject_Lock() override {}
    void Assigned_StreamingMediaDataObject_UnLock() override {}
    void ForceResync(bool) override {}

    // The first frame the paused graph hands the video renderer (null when none).
    GstSample* PrerollFrame() {
        // Pausing makes the sinks preroll, that is, take one buffer and hold it, so a frame can be
        // read without playing. A failed pause gives null.
        if (Failed(Graph->Pause(10000))) return nullptr;
        // Without an owner the renderer keeps the frame as its last sample.
        GstSample* Frame = nullptr;
        // Reading the property hands out a new reference, so the caller has to unref a non-null
        // result.
        g_object_get(Video->NativeElement(), "last-sample", &Frame, nullptr);
        return Frame;
    }
};

// "red", "green" or "blue": the strongest channel of a BGRx frame's first pixel.
QString FrameColour(GstSample* Sample) {
    // No sample gives an empty string, which equals none of the colour names, so a missing frame
    // fails the colour comparison.
    if (!Sample) return QString();
    GstBuffer* B = gst_sample_get_buffer(Sample);
    GstMapInfo Map;
    QString Result;
    if (B && gst_buffer_map(B, &Map, GST_MAP_READ)) {
        // One BGRx pixel takes 4 bytes; a smaller buffer leaves the result empty.
        if (Map.size >= 4) {
            const guint8 Bl = Map.data[0], G = Map.data[1], R = Map.data[2];
            // A channel has to be strictly stronger than both others. Bytes 0, 0, 255 give B=0,
            // G=0, R=255 and so "red"; a grey pixel such as 80, 80, 80 ties and gives "?".
            Result = R > G && R > Bl ? "red" : G > R && G > Bl ? "green" : Bl > R && Bl > G ? "blue" : "?";
        }
        gst_buffer_unmap(B, &Map);
    }
    return Result;
}

// Encodes a short test picture and tone into an MPEG transport stream with one video and one audio
// stream. Returns false when a needed encoder, parser or muxer is not installed, which stops the
// suite in its set-up.
bool WriteTransportStream(const QString& Path) {
    GstElement* Pipe = gst_pipeline_new(nullptr);
    auto Make = [&](const char* Factory) {
        GstElement* E = gst_element_factory_make(Factory, nullptr);
        // The bin owns each element from here on, so releasing the pipeline on the failure path
        // releases them too.
        if (E) gst_bin_add(GST_BIN(Pipe), E);
        return E;
    };
    GstElement* V = Make("videotestsrc");
    // 25 frames at 25 per second make one second of video. The limit also makes the source send
    // end-of-stream, without which the pipeline would not end by itself.
    g_object_set(V, "num-buffers", 25, nullptr);
    GstElement* Caps = Make("capsfilter");
    GstCaps* C = gst_caps_from_string("video/x-raw, width=(int)320, height=(int)240, framerate=(fraction)25/1");
    g_object_set(Caps, "caps", C, nullptr);
    gst_caps_unref(C);
    GstElement* VEnc = Make("mpeg2enc");
    GstElement* VParse = Make("mpegvideoparse");
    GstElement* A = Make("audiotestsrc");
    // Limited for the same reason as the video: the muxer finishes only after both inputs have
    // ended.
    g_object_set(A, "num-buffers", 40, nullptr);
    GstElement* AConv = Make("audioconvert");
    GstElement* AEnc = Make("avenc_mp2");
    GstElement* AParse = Make("mpegaudioparse");
    GstElement* Mux = Make("mpegtsmux");
    GstElement* Sink = Make("filesink");
    if (!V || !VEnc || !VParse || !AEnc || !AParse || !Mux || !Sink) {
        gst_object_unref(Pipe);
        return false;
    }
    // Sets the enum property from text, which spares this code the encoder's own enum type.
    gst_util_set_object_arg(G_OBJECT(VEnc), "format", "3");  // generic MPEG-2
    g_object_set(Sink, "location", Path.toUtf8().constData(), nullptr);
    // Both chains end at the muxer; each link makes it hand out a further input pad, one for video
    // and one for audio.
    gst_element_link_many(V, Caps, VEnc, VParse, Mux, nullptr);
    gst_element_link_many(A, AConv, AEnc, AParse, Mux, nullptr);
    gst_element_link(Mux, Sink);
    return mediatest::RunPipelineToEnd(Pipe, 30);
}

class CaptureGraph : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to come first, since the registrations and the pipeline below need GStreamer
        // initialised.
        InitPlatformMedia();
        BuildFileTypeTables();
        Dir = new QTemporaryDir;
        // Registered before the first manager is made in SetUp, so that its capture device list
        // can hold the test cameras.
        gst_device_provider_register(nullptr, "zeltestcamprovider", GST_RANK_PRIMARY + 1,
                                     zel_test_cam_provider_get_type());
        DvbStandInFile = Dir->filePath("service.ts");
        ASSERT_TRUE(WriteTransportStream(DvbStandInFile));
        // Stands in for the adapter's source element.
        ASSERT_TRUE(gst_element_register(nullptr, "zeltestdvbsrc", GST_RANK_NONE, zel_test_dvb_src_get_type()));
        // One adapter directory for the normal case, an empty one for a machine without adapters,
        // and a configuration directory for the machine.ini that one test writes.
        QDir(Dir->path()).mkpath("dvb/adapter0");
        QDir(Dir->path()).mkpath("nodvb");
        QDir(Dir->path()).mkpath("xdg/mirevo");
    }
    static void TearDownTestSuite() {
        SetDVBAdapters("/dev/dvb");
        delete Dir;
        Dir = nullptr;
    }
    // Gives each test an empty log and tuning record, no tuning spaces and a fresh manager. The
    // manager comes last, because it has to see the configuration and adapter directories set
    // before it.
    void SetUp() override {
        SetGlobalLogCallback(&CollectCaptureLog);
        {
            std::lock_guard Lock(CaptureLogMutex);
            CaptureLogLines.clear();
        }
        {
            std::lock_guard Lock(DvbStandInMutex);
            DvbStandInTuned.clear();
        }
        OldXdg = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", Dir->filePath("xdg").toUtf8());
        // The digital-TV test leaves its tuning spaces behind in this file; a later test would
        // otherwise start with them.
        QFile::remove(Dir->filePath("xdg/mirevo/machine.ini"));
        SetDVBAdapters(Dir->filePath("dvb"), "zeltestdvbsrc");
        Path_Configuration = Dir->path() + "/";
        MakeManager();
    }
    void TearDown() override {
        // The global pointer is cleared before the object goes, so it does not point at a
        // destroyed manager.
        Global_streamingMEDIAObjectsManager = nullptr;
        Manager.reset();
        qputenv("XDG_CONFIG_DIRS", OldXdg);
        SetGlobalLogCallback(nullptr);
    }
    // Drops the old manager before building the new one, so two never exist at once. Tests call it
    // again after changing the adapters, to get lists that reflect the change.
    void MakeManager() {
        Global_streamingMEDIAObjectsManager = nullptr;
        Manager.reset();
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        Global_streamingMEDIAObjectsManager = Manager.get();
    }
    static QTemporaryDir* Dir;
    QByteArray OldXdg;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
};
QTemporaryDir* CaptureGraph::Dir = nullptr;

}  // namespace

// The road picks the camera a configuration names; the frames it delivers
// show which one it picked.
TEST_F(CaptureGraph, PicksTheCameraByClassNameNumberAndDuplicateSuffix) {
    const auto& Devices = Manager->FDevEnum_CaptureDevices;
    // The colour of each test camera in list order.
    QStringList Colours;
    // -1 means not seen yet; both are asserted to be found before they are used as indices.
    int FirstCam = -1, OtherCam = -1;
    for (int i = 0; i < Devices.CountFilters(); ++i) {
        const auto F = Devices.GetBaseFilter(i);
        // The machine's real cameras can be in the same list, so entries not made by videotestsrc
        // are passed over.
        if (!F || F->FactoryName() != "videotestsrc") continue;
        if (Devices.FilterName(i) == "Cam" && FirstCam < 0) FirstCam = i;
        if (Devices.FilterName(i) == "Other Cam") OtherCam = i;
        // The expected colours are taken from the list itself, so the cases hold whichever of the
        // two "Cam" entries is listed first. The texts have to be the words FrameColour gives.
        if (Devices.FilterName(i) == "Cam") Colours << F->PropertyText("pattern");
    }
    ASSERT_GE(FirstCam, 0);
    ASSERT_GE(OtherCam, 0);
    ASSERT_EQ(Colours.size(), 2);
    // The class is taken from the first "Cam", yet the "(Dup 1)" case has to reach the second one
    // with it, so the suffix and not the class decides between them.
    const QUuid CamClass = Devices.FilterCLSID(FirstCam);
    // "(Dup 1)" counts from the second camera of a name, so with two of them "(Dup 2)" names a
    // third that is absent and has to fail. "CAM" and "other cam" show that the search by name
    // ignores case.
    const struct {
        const char* Name;
        bool WithClass;
        QString Colour;  // "" when nothing may be delivered
        const char* Log;
    } Cases[] = {
        {"Cam", true, Colours[0], "by-CLSID"},
        {"Cam (Dup 1)", true, Colours[1], "][1] by-CLSID"},
        {"2. Cam", true, Colours[0], "by-CLSID"},
        {"CAM", true, Colours[0], "[CAM].Add-Source-by-Name: OK"},
        {"other cam", false, "blue", "[other cam].Add-Source-by-Name: OK"},
        {"Cam (Dup 2)", true, "", "[Cam (Dup 2)].Add-Source-by-Name: ERROR"},
        {"Nope", false, "", "[Nope].Add-Source-by-Name: ERROR"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TQMX_MediaInformator Inf(nullptr, smstCaptureDevice, C.Name, -1);
        // Needed for the build to connect video: the next test shows that a build for a player
        // without a preferred video stream fails.
        Inf.SetPreferred_VideoStreamIndex(0);
        auto* Cfg = Inf.Preferred_Source();
        Cfg->SetCategoryCLSID(CLSID_VideoInputDeviceCategory);
        Cfg->SetFilterName(C.Name);
        Cfg->SetFilterNameDescr(C.Name);
        if (C.WithClass) Cfg->SetFilterCLSID(CamClass);
        // A new player for each case starts with an empty graph and a null Source, so a case
        // cannot pass on what an earlier one left.
        TCapturePlayer Player(true);
        Player.SetPlayerName("Capture player");
        // The two flags after the player ask for audio and video: false, true is logged as
        // BuildRenderGraph(V), and true, true in the digital-TV test as BuildRenderGraph(AV).
        const HRESULT hr = Inf.BuildRenderGraph(&Player, false, true, false, false);
        EXPECT_FALSE(CaptureLogWith(C.Log).isEmpty()) << C.Log;
        if (C.Colour.isEmpty()) {
            EXPECT_LT(hr, 0);
            // A failed search must not hand the player a source.
            EXPECT_EQ(Player.Source, nullptr);
            continue;
        }
        ASSERT_GE(hr, 0) << CaptureLogWith("BuildRenderGraph(V)").toStdString();
        EXPECT_EQ(Player.Source, Player.Graph->FindFilterByName("ZEL-Sourcefilter"));
        GstSample* Frame = Player.PrerollFrame();
        EXPECT_EQ(FrameColour(Frame), C.Colour);
        if (Frame) gst_sample_unref(Frame);
        // The graph was left paused by PrerollFrame, so it is stopped before the player and its
        // sinks are destroyed.
        Player.Graph->Stop();
    }
}

// Without a player the road probes the camera; with a player and no
// preferred video stream it connects nothing.
TEST_F(CaptureGraph, ProbesWithoutPlayerAndLeavesVideoAloneWithoutPreferredStream) {
    TQMX_MediaInformator Inf(nullptr, smstCaptureDevice, "Other Cam", -1);
    Inf.Preferred_Source()->SetFilterName("Other Cam");
    EXPECT_GE(Inf.BuildRenderGraph(nullptr, true, true, false, true), 0);
    EXPECT_EQ(Inf.VideoStreamCount(), 1);

    // A stored output format the camera does not offer is logged and skipped.
    const int Other = FindCaptureDeviceByName(Manager->FDevEnum_CaptureDevices, "Other Cam");
    ASSERT_GE(Other, 0);
    // The stored choice here is by position, category 0 and the index just found, together with a
    // format index far beyond what the camera offers. The build still has to succeed.
    Inf.Preferred_Source()->SetCategoryIndex(0);
    Inf.Preferred_Source()->SetFilterIndex(Other);
    Inf.Preferred_Source()->SetMediaFormatIndex_PreferredVideoOut(99);
    EXPECT_GE(Inf.BuildRenderGraph(nullptr, true, true, false, true), 0);
    EXPECT_FALSE(CaptureLogWith("CaptureDevice[Other Cam]: format 99 not found").isEmpty());
    // Back to -1, no stored format, so that the builds below are judged on the missing stream
    // choice alone.
    Inf.Preferred_Source()->SetMediaFormatIndex_PreferredVideoOut(-1);

    TCapturePlayer Player(true);
    EXPECT_LT(Inf.BuildRenderGraph(&Player, false, true, false, false), 0);
    EXPECT_FALSE(Player.Video->Pins().front()->IsConnected());
    // A player asking for audio only from a camera builds nothing.
    TCapturePlayer AudioOnly(false);
    // S_FALSE is planted first; getting it back shows that the call neither built nor failed but
    // returned the result already stored.
    Inf.SetLastResult(S_FALSE);
    EXPECT_EQ(Inf.BuildRenderGraph(&AudioOnly, true, false, false, false), S_FALSE);
    EXPECT_EQ(AudioOnly.Source, nullptr);
}

// A media command's data object with a camera as its source learns the
// camera's stream through its update check.
TEST_F(CaptureGraph, DataObjectUpdateCheckProbesItsCamera) {
    // No build is called here: the update check itself has to probe the camera, which the stream
    // count and the log line confirm.
    TQMX_StreamingMediaDataObject D;
    D.SetSourceType(smstCaptureDevice);
    D.CaptureDeviceConfig()->SetFilterName("Other Cam");
    D.SetSourceName("Other Cam");
    EXPECT_TRUE(D.CheckForUpdate());
    EXPECT_EQ(D.MediaInformator()->VideoStreamCount(), 1);
    EXPECT_FALSE(CaptureLogWith("[Other Cam].Add-Source-by-Name: OK").isEmpty());
}

namespace {
// A crossbar that records its routes and can refuse them.
class TFakeCrossbar : public TQMX_CaptureCrossbar {
public:
    // The counts differ on purpose, so a mix-up of outputs and inputs in the index arithmetic
    // changes the expected routes.
    int Outputs = 3, Inputs = 4;
    HRESULT RouteResult = S_OK;
    std::vector<std::pair<int, int>> Routes;
    HRESULT GetPinCounts(int& O, int& I) override {
        O = Outputs;
        I = Inputs;
        return S_OK;
    }
    HRESULT Route(int O, int I) override {
        // Recorded before the result is returned, so a refused route is counted as well.
        Routes.emplace_back(O, I);
        return RouteResult;
    }
};
}  // namespace

TEST_F(CaptureGraph, CrossbarRoutesConfiguredPinsAndLogsARefusedRoute) {
    TQMX_DShowFilterConfiguration Cfg;
    Cfg.SetFilterName("Crossbar");
    const struct {
        int In, Out;
        std::pair<int, int> Route;  // output, input
    } Cases[] = {{0, 5, {1, 0}}, {6, 1, {1, 3}}, {2, 2, {2, -1}}};
    for (const auto& C : Cases) {
        TFakeCrossbar X;
        Cfg.SetPinIndex_PreferredVideoIn(C.In);
        Cfg.SetPinIndex_PreferredVideoOut(C.Out);
        QString Log;
        EXPECT_EQ(RouteCaptureCrossbar(X, Cfg, Log), S_OK);
        ASSERT_EQ(X.Routes.size(), 1u);
        EXPECT_EQ(X.Routes[0], C.Route) << C.In << " " << C.Out;
        // A route that is accepted adds nothing to the text; only a refusal does.
        EXPECT_TRUE(Log.isEmpty());
    }
    TFakeCrossbar Refusing;
    Refusing.RouteResult = E_INVALIDARG;
    Cfg.SetPinIndex_PreferredVideoIn(0);
    Cfg.SetPinIndex_PreferredVideoOut(5);
    QString Log;
    // The crossbar's own error code has to come back unchanged, and the message has to reach both
    // the caller's text and the global log.
    EXPECT_EQ(RouteCaptureCrossbar(Refusing, Cfg, Log), E_INVALIDARG);
    EXPECT_TRUE(Log.contains("Crossbar[Crossbar].Route(1, 0): ERROR")) << Log.toStdString();
    EXPECT_FALSE(CaptureLogWith("Crossbar[Crossbar].Route(1, 0): ERROR").isEmpty());
}

namespace {
// Stores index and name together, because the build takes the entry at the index only if its name
// agrees; the stale-index test relies on that.
void ConfigureAdapter(TQMX_MediaInformator& Inf, int Index, const QString& Name) {
    auto* Cfg = Inf.Preferred_Source();
    Cfg->SetCategoryCLSID(KSCATEGORY_BDA_NETWORK_PROVIDER);
    Cfg->SetFilterIndex(Index);
    Cfg->SetFilterName(Name);
}

// Returns a copy made under the lock, so a test can inspect it while elements go on setting
// properties.
std::map<QString, QString> TunedValues() {
    std::lock_guard Lock(DvbStandInMutex);
    return DvbStandInTuned;
}
}  // namespace

// The adapter's stream reaches both renderers through the demultiplexer;
// with a matching tuning space the adapter is tuned first.
TEST_F(CaptureGraph, DigitalTVReachesTheRenderersWithAndWithoutTuningSpace) {
    ASSERT_EQ(Manager->FDevEnum_BDANetworkProvider.CountFilters(), 1);
    const QString Adapter = Manager->FDevEnum_BDANetworkProvider.FilterName(0);
    EXPECT_EQ(Adapter, "DVB adapter 0");
    // The pass without a tuning space has to run first, as the machine.ini written in the other
    // pass stays on disk.
    for (const bool WithSpace : {false, true}) {
        SCOPED_TRACE(WithSpace ? "tuning space" : "no tuning space");
        {
            // Both records are emptied in each pass, so the second cannot be satisfied by values
            // or log lines from the first.
            std::lock_guard Lock(DvbStandInMutex);
            DvbStandInTuned.clear();
        }
        {
            std::lock_guard Lock(CaptureLogMutex);
            CaptureLogLines.clear();
        }
        if (WithSpace) {
            QFile Ini(Dir->filePath("xdg/mirevo/machine.ini"));
            ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
            // Of the three spaces only Roof has both a QMX name and the DVB-T type: Antenna lacks
            // the name and QMX cable is DVB-C. The file closes at the end of this block, so the
            // text is on disk before the build reads it.
            Ini.write(
                "[\\Software\\ZEL Team Drommel\\TuningSpaces\\Antenna]\n"
                "NetworkType=DVB-T\n"
                "[\\Software\\ZEL Team Drommel\\TuningSpaces\\QMX cable]\n"
                "NetworkType=DVB-C\n"
                "[\\Software\\ZEL Team Drommel\\TuningSpaces\\Roof]\n"
                "FriendlyName=QMX DVB-T\n"
                "NetworkType=DVB-T\n");
        }
        TQMX_MediaInformator Inf(nullptr, smstCaptureDevice, Adapter, -1);
        ConfigureAdapter(Inf, 0, Adapter);
        // No caps are forced on the video sink here, so it accepts the decoded frames in their own
        // size and format.
        TCapturePlayer Player(false);
        Player.SetPlayerName("TV player");
        const HRESULT hr = Inf.BuildRenderGraph(&Player, true, true, false, false);
        const QString Line = CaptureLogWith("BuildRenderGraph(AV) TV player");
        ASSERT_GE(hr, 0) << Line.toStdString();
        EXPECT_TRUE(Line.contains("Add BDA Network provider [DVB adapter 0]: OK")) << Line.toStdString();
        EXPECT_TRUE(Line.contains("Connect Videocodec filter to videorenderer: OK")) << Line.toStdString();
        EXPECT_TRUE(Line.contains("Connect Audiocodec filter to audiorenderer: OK")) << Line.toStdString();
        // The comparison works both ways: the line must report a provider with a space and must
        // not without one.
        EXPECT_EQ(Line.contains("Found correct network provider"), WithSpace) << Line.toStdString();
        // For digital TV the source filter carries the adapter's name, unlike the cameras'
        // "ZEL-Sourcefilter".
        EXPECT_EQ(Player.Source, Player.Graph->FindFilterByName("DVB adapter 0"));
        EXPECT_NE(Player.Graph->FindFilterByClassID(GuidFromName("filter:tsdemux")), nullptr);
        // The demultiplexer's streams are recorded.
        EXPECT_EQ(Inf.VideoStreamCount(), 1);
        EXPECT_EQ(Inf.AudioStreamCount(), 1);
        // The stand-in was made for adapter 0 and, with the space, tuned.
        const auto Tuned = TunedValues();
        // Adapter 0 equals the property's default, yet the record shows that it was set
        // explicitly, with or without a tuning space.
        EXPECT_EQ(Tuned.count("adapter"), 1u);
        if (WithSpace) {
            EXPECT_EQ(Tuned.at("frequency"), "498167000");
            EXPECT_EQ(Tuned.at("delsys"), "dvb-t");
            EXPECT_EQ(Tuned.count("bandwidth-hz"), 0u);  // -1: left to the adapter
        } else {
            EXPECT_EQ(Tuned.count("frequency"), 0u);
            EXPECT_EQ(Tuned.count("delsys"), 0u);
        }
        // The service's frames and samples arrive.
        GstSample* Frame = Player.PrerollFrame();
        ASSERT_NE(Frame, nullptr) << Player.Graph->LastError().toStdString();
        // The structure belongs to the sample's caps, so the sample is released only after the
        // name has been read.
        GstStructure* S = gst_caps_get_structure(gst_sample_get_caps(Frame), 0);
        EXPECT_STREQ(gst_structure_get_name(S), "video/x-raw");
        gst_sample_unref(Frame);
        // Such a build brings its own audio renderer.
        const auto AudioRenderer = Player.Graph->FindFilterByClassID(CLSID_DSoundRender);
        ASSERT_NE(AudioRenderer, nullptr);
        EXPECT_NE(AudioRenderer, Player.Audio);
        // PrerollFrame has already paused the graph, so a preroll sample should be waiting; the
        // call gives up with null after 5 seconds. A sample it returns belongs to the caller.
        GstSample* Sound = gst_app_sink_try_pull_preroll(GST_APP_SINK(AudioRenderer->NativeElement()), 5 * GST_SECOND);
        EXPECT_NE(Sound, nullptr);
        if (Sound) gst_sample_unref(Sound);
        Player.Graph->Stop();
    }
}

TEST_F(CaptureGraph, DigitalTVWithoutAdapterOrWithAStaleIndexFails) {
    // A stored index whose entry has another name adds no adapter.
    {
        TQMX_MediaInformator Inf(nullptr, smstCaptureDevice, "DVB adapter 3", -1);
        // Index 0 exists but is named "DVB adapter 0", so the stored name does not match and the
        // build has to fail rather than use another adapter.
        ConfigureAdapter(Inf, 0, "DVB adapter 3");
        TCapturePlayer Player(false);
        EXPECT_EQ(Inf.BuildRenderGraph(&Player, true, true, false, false), E_FAIL);
        EXPECT_TRUE(Player.Graph->EnumFilters().size() <= 2u);
        EXPECT_TRUE(TunedValues().empty());
    }
    // No adapter on the machine: nothing is built.
    SetDVBAdapters(Dir->filePath("nodvb"), "zeltestdvbsrc");
    // The list of the manager made in SetUp still holds adapter 0, so a new manager is needed to
    // see the empty directory.
    MakeManager();
    EXPECT_EQ(Manager->FDevEnum_BDANetworkProvider.CountFilters(), 0);
    TQMX_MediaInformator Inf(nullptr, smstCaptureDevice, "DVB adapter 0", -1);
    ConfigureAdapter(Inf, 0, "DVB adapter 0");
    // The index and name are the ones that work in the test above, so the failure comes from the
    // missing adapter alone.
    EXPECT_EQ(Inf.BuildRenderGraph(nullptr, true, true, false, true), E_FAIL);
    EXPECT_FALSE(CaptureLogWith("No DVB adapter on this machine").isEmpty());
}
