// The player thread base running real pipelines, the graph-building
// serialiser, graph tear-down and the capture-device lists.

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "services/VideoServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "media/MediaTestPipeline.h"

using namespace DShow;
using Clock = std::chrono::steady_clock;

namespace {

// Runs a player thread over real WebM clips and checks how it ends, then exercises the shared
// objects manager that graph builds, tear-downs and device lists go through. The fixture makes the
// short clip and a broken file once for the suite and installs a new manager in the global pointer
// for each test, because the player's Execute tears its graph down through that pointer. A player
// builds its graph, sets Running, polls for completion or termination, empties the graph and
// stores Outcome last. Tests wait on these atomics with wide limits, so a slow machine does not
// fail them. The device test swaps in a fixed device list.
int64_t MsSince(Clock::time_point T) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - T).count();
}

// A WebM clip of Frames frames at 25 fps, made element by element.
bool MakeClip(const QString& Path, int Frames) {
    // Comes first because GStreamer must be initialised before an element is created.
    InitPlatformMedia();
    GstElement* Pipe = gst_pipeline_new(nullptr);
    auto Make = [&](const char* Factory) {
        GstElement* E = gst_element_factory_make(Factory, nullptr);
        // The bin takes over the element's floating reference, so the returned pointer is borrowed
        // and needs no unref. Elements must also share a bin before they can be linked.
        gst_bin_add(GST_BIN(Pipe), E);
        return E;
    };
    GstElement* Src = Make("videotestsrc");
    // The source sends end of stream after this many frames; without a limit the pipeline would
    // never end. At 25 fps, 10 frames last 0.4 s.
    g_object_set(Src, "num-buffers", Frames, nullptr);
    GstElement* Caps = Make("capsfilter");
    GstCaps* C = gst_caps_from_string("video/x-raw,width=160,height=120,framerate=25/1");
    g_object_set(Caps, "caps", C, nullptr);
    // The element holds its own reference to the caps by now, so the local one is dropped.
    gst_caps_unref(C);
    GstElement* Sink = Make("filesink");
    g_object_set(Sink, "location", Path.toUtf8().constData(), nullptr);
    // The encoder's real-time setting: the test reads the clip's frames and
    // time stamps, not its picture quality.
    GstElement* Encoder = Make("vp8enc");
    // The property is 64 bits wide and is read from a variable argument list, where nothing
    // converts a plain int. The cast keeps the sizes equal.
    g_object_set(Encoder, "deadline", gint64(1), nullptr);
    // The muxer is created and added to the bin while the arguments are evaluated, so it is in
    // place before linking starts. The null ends the argument list.
    gst_element_link_many(Src, Caps, Encoder, Make("webmmux"), Sink, nullptr);
    return mediatest::RunPipelineToEnd(Pipe, 30);
}

// oNone stays when Execute throws, because Outcome is stored on its last line. The other three
// values are the results it can store there.
enum TOutcome { oNone, oCompleted, oTerminated, oFailed };

// A player that builds the render graph of a file, runs it until the end
// of the streams or until it is terminated, and tears the graph down.
class TPipelinePlayer : public TQMX_streamingMEDIA_Player_BaseClass {
public:
    explicit TPipelinePlayer(const QString& File, bool RealTime) : FFile(File), FRealTime(RealTime) {
        SetPlayerName("Pipeline player");
        // A renderer that keeps to the stream's time stamps runs in real time.
        Video = TDSFilter::CreateVideoRenderer(RealTime);
    }
    // The thread must end here and not in the base class: Execute is a method of this class and
    // uses Graph and Video, which are destroyed before the base destructor runs.
    ~TPipelinePlayer() override {
        Terminate();
        WaitFor();
    }
    std::shared_ptr<TDSGraph> Graph = std::make_shared<TDSGraph>();
    TDSFilterRef Video;
    // Written by the player thread and read by the test, as is Running.
    std::atomic<int> Outcome{oNone};
    // Set once the graph runs and not cleared afterwards: it tells that playback was reached, not
    // that it is still going on.
    std::atomic<bool> Running{false};
    // Not atomic, so it has to be set before Start.
    bool Throw = false;

    bool GetEnabled() override { return true; }
    bool GetVideoBottomUp() override { return false; }
    void GetGraph(std::shared_ptr<TDSGraph>& G) override { G = Graph; }
    void GetVideoRenderfilter(TDSFilterRef& F) override { F = Video; }
    void GetVideoRenderfilterPin(TDSPinRef& P) override { P = Video->Pins().front(); }
    // No audio renderer is offered; the clips made by MakeClip carry video only.
    void GetAudioRenderfilter(TDSFilterRef& F) override { F = nullptr; }
    void GetAudioRenderfilterPin(TDSPinRef& P) override { P = nullptr; }
    void SetSource(const TDSFilterRef&) override {}
    // The graph of a file is built without a clock (it runs as fast as it
    // decodes): a player meant to run in real time keeps it.
    HRESULT Check_ReferenceClock(bool RemoveClock) override { return Graph->SetSyncSource(RemoveClock && !FRealTime); }
    bool IsVideoPlayer() const override { return true; }
    // Keeps a plain pointer and does not own the object. The mutex keeps the exchange from
    // happening while another thread holds the lock.
    void SetAssignedStreamingMediaDataObject(TQMX_StreamingMediaDataObject* Value) override {
        std::lock_guard L(FAssigned_StreamingMediaDataObject_CS);
        FAssigned_StreamingMediaDataObject = Value;
    }
    void TriggerUpdateStreamingMediaDataObject() override {}
    bool WaitForMediaDataUpdtodateEvent(uint32_t) override { return true; }
    void Assigned_StreamingMediaDataObject_Lock() override { AssignedStreamingMediaDataObject_Lock(); }
    void Assigned_StreamingMediaDataObject_UnLock() override { AssignedStreamingMediaDataObject_UnLock(); }
    void ForceResync(bool) override {}

protected:
    void Execute() override {
        // Throws before anything is built, so the graph stays empty and Outcome stays oNone.
        if (Throw) throw std::runtime_error("decoder gone");
        TQMX_MediaInformator Inf(nullptr, smstFileNameURL, FFile, -1);
        // The starting value is the answer for a graph that cannot be built or started, as with
        // broken.webm.
        int Result = oFailed;
        // A generous wait for the graph to run: a busy machine is slow to preroll.
        if (Inf.BuildRenderGraph(this, false, true, false, false) >= 0 && Graph->Run(30000) == S_OK) {
            Running = true;
            // Holds unless the loop below finds an end or an error, so leaving the loop through
            // Terminated() needs no code of its own.
            Result = oTerminated;
            while (!Terminated()) {
                bool Done = false;
                // Waits in short slices so that a Terminate call is noticed on the next pass and
                // not at the end of the clip.
                const HRESULT hr = Graph->WaitForCompletion(20, Done);
                if (Done || Failed(hr)) {
                    // A finished stream counts as completed even if the call also returned an
                    // error code.
                    Result = Done ? oCompleted : oFailed;
                    break;
                }
            }
        }
        // Also runs after a failed build, which may have left some filters in the graph. It comes
        // before Outcome is stored, so a reader who sees a result finds the graph already emptied.
        Global_streamingMEDIAObjectsManager->DisconnectAndRemoveAllFiltersFromGraph(Graph.get(), this);
        Outcome = Result;
    }

private:
    QString FFile;
    bool FRealTime;
};

class MediaPlayerBase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        BuildFileTypeTables();
        Dir = new QTemporaryDir;
        ASSERT_TRUE(MakeClip(Dir->filePath("short.webm"), 10));
        QFile Bad(Dir->filePath("broken.webm"));
        ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
        // The file has the right extension but no WebM structure, so opening it succeeds and the
        // failure comes from its content.
        Bad.write(QByteArray(4000, 'x'));
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override {
        Path_Configuration = Dir->path() + "/";
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        // The global is a plain pointer; Manager keeps the ownership.
        Global_streamingMEDIAObjectsManager = Manager.get();
    }
    void TearDown() override {
        // Cleared before the manager is destroyed, so the global never points to a dead object.
        Global_streamingMEDIAObjectsManager = nullptr;
        Manager.reset();
        TVideoServices Video = VideoServices();
        // Only this hook is reset and the other services are kept. Otherwise the 100 ms sleep set
        // by GraphBuildsAreSerialised would carry over into later tests.
        Video.SleepTime_VideoLoaderSerializer = nullptr;
        SetVideoServices(Video);
    }
    static QString File(const char* Name) { return Dir->filePath(Name); }
    // The ten-second clip, made on first use: only the tests that run a
    // player in real time need it.
    static QString LongClip() {
        const QString Path = File("long.webm");
        // 250 frames at 25 fps. The file stays in the suite's directory, so the next caller finds
        // it and does not encode it again.
        if (!QFile::exists(Path)) EXPECT_TRUE(MakeClip(Path, 250));
        return Path;
    }
    static QTemporaryDir* Dir;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
};
QTemporaryDir* MediaPlayerBase::Dir = nullptr;

TEST_F(MediaPlayerBase, ThreadEndsOnEveryPath) {
    zeltest::LogCapture Log;
    // The table below only names the file, so the clip has to exist before the loop reaches that
    // case.
    LongClip();  // one case plays it
    const struct {
        const char* File;
        bool RealTime, TerminateWhileRunning, Throw;
        TOutcome Outcome;
    } Cases[] = {
        {"short.webm", false, false, false, oCompleted},
        {"long.webm", true, true, false, oTerminated},
        {"broken.webm", false, false, false, oFailed},
        {"short.webm", false, false, true, oNone},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.File);
        TPipelinePlayer P(File(C.File), C.RealTime);
        P.Throw = C.Throw;
        EXPECT_FALSE(P.Started());
        P.Start();
        // Both waits count from this moment, so the 60 s limit includes the time spent waiting for
        // Running.
        const auto T = Clock::now();
        if (C.TerminateWhileRunning) {
            while (!P.Running && MsSince(T) < 40000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // A failed assertion leaves the test here; the player's destructor still stops the
            // thread.
            ASSERT_TRUE(P.Running);
            P.Terminate();
        }
        while (!P.Finished() && MsSince(T) < 60000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Read before the calls below, which end the thread in every case. A check made after them
        // would pass even for a thread that had hung.
        const bool EndedByItself = P.Finished();
        P.Terminate();
        P.WaitFor();
        EXPECT_TRUE(EndedByItself);
        // Compared only after WaitFor, when the thread can no longer change it.
        EXPECT_EQ(P.Outcome, C.Outcome);
        EXPECT_TRUE(P.Graph->EnumFilters().empty());
    }
    // The text joins the player name and the exception's message. Only the last case throws, hence
    // exactly one entry.
    EXPECT_EQ(Log.CountContaining("Pipeline player.Execute exception: decoder gone"), 1);
}

TEST_F(MediaPlayerBase, DestroyingARunningPlayerStopsItsThread) {
    auto P = std::make_unique<TPipelinePlayer>(LongClip(), true);
    P->Start();
    const auto T = Clock::now();
    while (!P->Running && MsSince(T) < 40000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(P->Running);
    // The destructor terminates and waits: well before the 10 s clip ends.
    const auto Destroying = Clock::now();
    P.reset();
    // Running was set a moment ago, so nearly all of the clip is left. A destructor that waited
    // for its end would take about 10 s and miss this limit.
    EXPECT_LT(MsSince(Destroying), 5000);
}

TEST_F(MediaPlayerBase, AssignedObjectLockIsReentrantAndExclusive) {
    TPipelinePlayer P(File("short.webm"), false);
    P.ForcePlayerDataUpdate(nullptr);  // the base does nothing
    ASSERT_TRUE(P.AssignedStreamingMediaDataObject_Lock());
    // The same thread locks a second time; a lock that is not reentrant would block here.
    ASSERT_TRUE(P.AssignedStreamingMediaDataObject_Lock());
    std::atomic<bool> Got{false};
    std::thread Other([&] {
        P.AssignedStreamingMediaDataObject_Lock();
        Got = true;
        P.AssignedStreamingMediaDataObject_UnLock();
    });
    // Gives the other thread time to reach the lock while it is held twice.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    P.AssignedStreamingMediaDataObject_UnLock();
    // Gives the other thread time to slip through if one unlock wrongly released both levels.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(Got);  // still held once
    // Must come before the join, since the other thread cannot end until the lock is free.
    P.AssignedStreamingMediaDataObject_UnLock();
    Other.join();
    EXPECT_TRUE(Got);
}

TEST_F(MediaPlayerBase, GraphBuildsAreSerialised) {
    TVideoServices S = VideoServices();
    S.SleepTime_VideoLoaderSerializer = [] { return 100; };
    SetVideoServices(S);
    // The second build starts when the first has left, after the sleep.
    ASSERT_TRUE(Manager->EnterSerialBuildRenderGraph_CS());
    std::atomic<int64_t> Waited{-1};
    std::atomic<bool> HadToken{false};
    const auto T = Clock::now();
    std::thread Second([&] {
        HadToken = Manager->EnterSerialBuildRenderGraph_CS();
        Waited = MsSince(T);
        Manager->LeaveSerialBuildRenderGraph_CS();
    });
    // The token is held for 300 ms and the hook adds 100 ms, so the second build should enter
    // after about 400 ms. The lower bound of 390 leaves 10 ms for timer inaccuracy, and the upper
    // bound stays below the 1000 ms at which a waiting build gives up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Manager->LeaveSerialBuildRenderGraph_CS();
    Second.join();
    EXPECT_TRUE(HadToken);
    EXPECT_GE(Waited, 390);
    EXPECT_LT(Waited, 1000);

    // A build that never leaves holds nobody longer than 1000 ms.
    S.SleepTime_VideoLoaderSerializer = nullptr;
    SetVideoServices(S);
    ASSERT_TRUE(Manager->EnterSerialBuildRenderGraph_CS());
    const auto T2 = Clock::now();
    // The token is not reentrant, unlike the assigned-object lock: the same thread is refused
    // after the full wait.
    EXPECT_FALSE(Manager->EnterSerialBuildRenderGraph_CS());
    EXPECT_GE(MsSince(T2), 990);
    EXPECT_LT(MsSince(T2), 3000);
    // Pairs with the one successful entry; the refused one must not be left.
    Manager->LeaveSerialBuildRenderGraph_CS();
}

TEST_F(MediaPlayerBase, TearingDownKeepsTheSourceOfAChain) {
    TPipelinePlayer P(File("short.webm"), false);
    TQMX_MediaInformator Inf(nullptr, smstFileNameURL, File("short.webm"), -1);
    ASSERT_GE(Inf.BuildRenderGraph(&P, false, true, false, false), 0);
    const auto Source = P.Graph->FindFilterByName("ZEL-Sourcefilter");
    ASSERT_NE(Source, nullptr);
    // Adding a filter that is already in the graph succeeds and keeps its first name; "again" is
    // ignored.
    EXPECT_EQ(Manager->CheckAddFilterToGraph(P.Graph.get(), Source, "again"), S_OK);
    EXPECT_EQ(Source->NameInGraph(), "ZEL-Sourcefilter");
    // Starts at the renderer and works towards the source. The renderer leaves the graph, while
    // the source stays in it with its pins disconnected, ready for a new chain.
    Manager->DisconnectAndRemoveAllFiltersFromFilterToSource(P.Video, &P);
    EXPECT_EQ(P.Video->Graph(), nullptr);
    ASSERT_EQ(Source->Graph(), P.Graph.get());
    for (const auto& Pin : Source->Pins()) EXPECT_FALSE(Pin->IsConnected());
    // The whole-graph variant takes out the source as well.
    Manager->DisconnectAndRemoveAllFiltersFromGraph(P.Graph.get(), &P);
    EXPECT_TRUE(P.Graph->EnumFilters().empty());

    // Starts non-zero so that the final check can tell a reset from a value nobody touched.
    int ROT = 7;
    EXPECT_EQ(Manager->AddToROT(P.Graph.get(), ROT, "x"), S_FALSE);
    Manager->RemoveFromROT(ROT);
    EXPECT_EQ(ROT, 0);
}

TEST_F(MediaPlayerBase, CaptureDeviceLists) {
    zeltest::LogCapture Log;
    // The machine's own lists: whatever it has, nothing breaks.
    {
        // A separate manager without a replaced device source, so it queries the real machine and
        // does not fill the lists of the one under test.
        TGlobal_streamingMEDIAObjectsManager Real;
        QStringList Names;
        std::vector<int> Objects;
        EXPECT_EQ(Real.MediaFoundation_AddAvailableVideoCaptureDevicesToStrings(Names, Objects), S_OK);
        EXPECT_EQ(Names.size(), Real.MediaFoundation_LiveCaptureDevices_Count());
        if (Names.isEmpty()) {
            EXPECT_TRUE(Log.Contains("No video capture devices found"));
        }
        // The result depends on the machine, so only the call itself is exercised.
        Real.AudioCaptureDeviceNames();
    }
    std::vector<TCaptureDeviceInfo> Devices = {
        {"Cam A",
         "/dev/video0",
         "Video/Source",
         {"video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=(fraction)30/1",
          "video/x-raw, format=(string)YUY2, width=(int)320, height=(int)240, framerate=(fraction)15/2",
          "image/jpeg, width=(int)1280, height=(int)720"}},
        {"Cam B", "/dev/video2", "Video/Source", {"video/x-raw, format=(string)NV12, width=(int)1920"}}};
    // Captures Devices by reference, so a device added to the vector later is seen at the next
    // enumeration. Audio gets an empty list.
    Manager->CaptureDeviceSource = [&](bool Video) { return Video ? Devices : std::vector<TCaptureDeviceInfo>{}; };
    EXPECT_EQ(Manager->MediaFoundation_IndexOfVideoCaptureDevice("", "/DEV/VIDEO2", 0), -1);  // not enumerated yet
    std::vector<TMediaFoundationStreamConfigurationStored> Configs;
    EXPECT_EQ(Manager->MediaFoundation_GetAvailableVideoCaptureDeviceConfigs(0, "", Configs), S_OK);
    // Cam A's three formats plus the default entry in front.
    ASSERT_EQ(Configs.size(), 4u);
    EXPECT_EQ(Configs[0].Description, "Default configuration");
    EXPECT_EQ(Configs[0].StreamIndex, -1);
    // The number after # is the position in the list, and MT counts the formats from 1. The frame
    // rate is the evaluated fraction: 30/1 gives 30, and 15/2 in the next entry gives 7.5.
    EXPECT_EQ(Configs[1].Description.toStdString(), "#1 Stream[1/1] MT[1/3]: YUY2  640x480  30fps");
    EXPECT_EQ(Configs[2].Description.toStdString(), "#2 Stream[1/1] MT[2/3]: YUY2  320x240  7.5fps");
    // The stored index counts from 0, so the third format has 2 although its text counts from 1.
    EXPECT_EQ(Configs[3].MediaTypeIndex, 2);
    // Links are compared without regard to case, and the device list now exists, so the call that
    // gave -1 above finds Cam B at 1.
    EXPECT_EQ(Manager->MediaFoundation_IndexOfVideoCaptureDevice("", "/DEV/VIDEO2", 0), 1);
    EXPECT_EQ(Manager->MediaFoundation_IndexOfVideoCaptureDevice("Cam B", "", 1), -1);

    // Another device's link gives only the default entry.
    EXPECT_EQ(Manager->MediaFoundation_GetAvailableVideoCaptureDeviceConfigs(0, "/dev/video2", Configs), S_FALSE);
    // The earlier four entries are gone: the list is replaced, not appended to.
    EXPECT_EQ(Configs.size(), 1u);
    TMediaFoundationStreamConfigurationStored Stored;
    Stored.Reset(false);
    EXPECT_EQ(Manager->MediaFoundation_GetAvailableVideoCaptureDeviceConfig(0, -1, Stored), E_FAIL);
    EXPECT_EQ(Manager->MediaFoundation_GetAvailableVideoCaptureDeviceConfig(0, 9, Stored), S_OK);
    EXPECT_EQ(Stored.ArrayIndex, -1);  // past the list: untouched
    EXPECT_EQ(Manager->MediaFoundation_GetAvailableVideoCaptureDeviceConfig(0, 3, Stored), S_OK);
    EXPECT_EQ(Stored.MediaTypeIndex, 2);
    int Selected = -1;
    // No such entry exists, so the selection falls back to 0 and the description to the default
    // one.
    Stored.ArrayIndex = 7;
    EXPECT_FALSE(Stored.SetComboboxItemIndex(3, Selected));
    EXPECT_EQ(Selected, 0);
    EXPECT_EQ(Stored.Description, "Default configuration");

    // A device plugged in later does not appear; the tag tells one enumeration.
    const int Tag = Manager->MediaFoundation_LiveCaptureDevices_Tag();
    Devices.push_back({"Cam C", "/dev/video4", "Video/Source", {}});
    QStringList Names;
    std::vector<int> Objects;
    // Served from the stored enumeration, so Cam C is missing although the source would now report
    // it.
    Manager->MediaFoundation_AddAvailableVideoCaptureDevicesToStrings(Names, Objects);
    EXPECT_EQ(Names, QStringList({"Cam A", "Cam B"}));
    EXPECT_EQ(Objects, std::vector<int>({0, 1}));
    EXPECT_EQ(Manager->MediaFoundation_LiveCaptureDevices_Tag(), Tag);
    // Only the first call reports a change; the source stays the same between the two.
    EXPECT_TRUE(Manager->Update_DevEnum_CaptureDevices());
    EXPECT_FALSE(Manager->Update_DevEnum_CaptureDevices());
    EXPECT_TRUE(Manager->AudioCaptureDeviceNames().isEmpty());
    EXPECT_TRUE(Log.Contains("No audio capture devices found"));
}

}  // namespace
