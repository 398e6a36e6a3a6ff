// Graph building on real media files made by the test with GStreamer.

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "services/MainWindowServices.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "media/MediaTestPipeline.h"

using namespace DShow;

namespace {

// Guards LogLines. Lines may come from a thread other than the test's own, so the callback,
// LogWith and each place that clears the list take this lock.
std::mutex LogMutex;
QStringList LogLines;

// The source goes in front of the text, so a test can check with startsWith who wrote a line and
// with endsWith how it came out. The two flags play no part in the check.
void CollectLog(const QString& Text, bool, const QString& Source, bool) {
    std::lock_guard Lock(LogMutex);
    LogLines << Source + ": " + Text;
}

// Gives the oldest line that holds Needle, as a copy made under the lock, or an empty string when
// there is none. A test that wants the line of a second run on the same file must therefore clear
// LogLines first, or it gets the line of the first run again.
QString LogWith(const QString& Needle) {
    std::lock_guard Lock(LogMutex);
    for (const auto& L : LogLines)
        if (L.contains(Needle)) return L;
    return QString();
}

// Encodes test signals into a file with a pipeline made element by element.
bool MakeFile(const QString& Path, const QString& Kind) {
    // GStreamer must be initialised before the first element is made.
    InitPlatformMedia();
    GstElement* Pipe = gst_pipeline_new(nullptr);
    // The bin takes over the floating reference of the new element. The returned pointers are
    // therefore borrowed from Pipe and need no unref of their own.
    auto Make = [&](const char* Factory) {
        GstElement* E = gst_element_factory_make(Factory, nullptr);
        gst_bin_add(GST_BIN(Pipe), E);
        return E;
    };
    GstElement* Sink = Make("filesink");
    // The byte array made by toUtf8 lives to the end of this statement, which is long enough
    // because the element keeps its own copy of the string. The closing nullptr ends the variable
    // argument list.
    g_object_set(Sink, "location", Path.toUtf8().constData(), nullptr);
    // Builds the sound branch and links it into Into, either through the named encoder or, with a
    // null Encoder, as raw samples. Its length is 40 x 1024 = 40960 samples, and 40960 / 44100 is
    // about 0.93 s, the duration the tests expect of the tone files.
    auto Audio = [&](GstElement* Into, const char* Encoder) {
        GstElement* Src = Make("audiotestsrc");
        g_object_set(Src, "num-buffers", 40, nullptr);  // 40 x 1024 samples at 44.1 kHz
        GstElement* Conv = Make("audioconvert");
        gst_element_link(Src, Conv);
        if (Encoder) {
            GstElement* Enc = Make(Encoder);
            gst_element_link(Conv, Enc);
            gst_element_link(Enc, Into);
        } else {
            gst_element_link(Conv, Into);
        }
    };
    if (Kind == "webm") {
        GstElement* Mux = Make("webmmux");
        GstElement* V = Make("videotestsrc");
        // 25 frames at the 25/1 rate set in the caps below make exactly 1.0 s, the duration
        // expected of clip.webm.
        g_object_set(V, "num-buffers", 25, nullptr);
        GstElement* Caps = Make("capsfilter");
        GstCaps* C = gst_caps_from_string("video/x-raw,width=320,height=240,framerate=25/1");
        g_object_set(Caps, "caps", C, nullptr);
        // The capsfilter holds its own reference after g_object_set, so the one from
        // gst_caps_from_string is given back here.
        gst_caps_unref(C);
        GstElement* Enc = Make("vp8enc");
        // Linking to the muxer requests a new pad from it. The picture gets one here and the sound
        // another in Audio, which is how the file comes to have two streams.
        gst_element_link_many(V, Caps, Enc, Mux, nullptr);
        Audio(Mux, "vorbisenc");
        gst_element_link(Mux, Sink);
    } else if (Kind == "ogg") {
        GstElement* Mux = Make("oggmux");
        Audio(Mux, "vorbisenc");
        gst_element_link(Mux, Sink);
    } else {
        // Any Kind other than "webm" and "ogg" ends up here. The WAV writer takes raw samples,
        // hence the null encoder.
        GstElement* Enc = Make("wavenc");
        Audio(Enc, nullptr);
        gst_element_link(Enc, Sink);
    }
    // The muxers complete their files at the end of the stream, so the file can be used only after
    // the pipeline has run to its end.
    return mediatest::RunPipelineToEnd(Pipe, 20);
}

// Fixture for tests on real files. The media files are made once for the whole suite, while the
// manager is new for each test. The folder is shared and is also the configuration folder, so
// whatever one test or its manager stores there is still present for the next test.
class MediaGraph : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        BuildFileTypeTables();
        Dir = new QTemporaryDir;
        ASSERT_TRUE(MakeFile(Dir->filePath("clip.webm"), "webm"));
        ASSERT_TRUE(MakeFile(Dir->filePath("tone.ogg"), "ogg"));
        ASSERT_TRUE(MakeFile(Dir->filePath("tone.wav"), "wav"));
        QFile Bad(Dir->filePath("broken.webm"));
        ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
        // A run of equal letters carries no container signature, so no file type can be found.
        // MissingDamagedAndRefusedSourcesFailWithALogLine relies on that for its
        // VFW_E_UNKNOWN_FILE_TYPE case.
        Bad.write(QByteArray(4000, 'x'));
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir also removes the folder with everything the tests wrote into
        // it.
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override {
        SetGlobalLogCallback(&CollectLog);
        {
            std::lock_guard Lock(LogMutex);
            LogLines.clear();
        }
        // Must be set before the manager is made and used, so that its lists and caches go into
        // the test's folder and not into a real configuration.
        Path_Configuration = Dir->path() + "/";
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        // The global is only a borrowed pointer; the fixture's unique_ptr owns the manager.
        Global_streamingMEDIAObjectsManager = Manager.get();
    }
    void TearDown() override {
        // The global is cleared before the manager is destroyed, so nothing can reach a dead
        // manager through it. The log callback goes last, so lines written while the manager shuts
        // down are still collected.
        Global_streamingMEDIAObjectsManager = nullptr;
        Manager.reset();
        SetGlobalLogCallback(nullptr);
    }
    // Only joins the name to the folder. The file need not exist, and tests use this for missing
    // sources and for files they are about to write. Dir must be set, so it works only between
    // SetUpTestSuite and TearDownTestSuite.
    static QString File(const char* Name) { return Dir->filePath(Name); }
    // Inf's stored forms, written into the test's folder (Name with ".prj"
    // and ".bin") and read back into informators of the same source: the
    // keyed form's, then the binary one's.
    static std::pair<std::unique_ptr<TQMX_MediaInformator>, std::unique_ptr<TQMX_MediaInformator>> ReadBackStoredForms(
        TQMX_MediaInformator& Inf, const QString& Name) {
        // Both readers start on clip.webm, so Inf must be an informator of that clip too. With
        // another source, reading would change the name, and the stored data would no longer be
        // compared under equal conditions.
        auto keyed = std::make_unique<TQMX_MediaInformator>(nullptr, smstFileNameURL, File("clip.webm"), -1);
        auto binary = std::make_unique<TQMX_MediaInformator>(nullptr, smstFileNameURL, File("clip.webm"), -1);
        const QString Keyed = Dir->filePath(Name + ".prj");
        {
            // The block ends the writer before the reader opens the same file. Nothing else here
            // closes it.
            TSectionItemDatei W;
            W.SetDateiName(Keyed);
            // EXPECT and not ASSERT: an ASSERT macro returns without a value, which a function
            // returning a pair does not allow.
            EXPECT_TRUE(W.PrepareWriting());
            Inf.WriteData(W, "Media");
        }
        {
            TSectionItemDatei R;
            R.SetDateiName(Keyed);
            EXPECT_TRUE(R.PrepareReading());
            keyed->LoadData(R, "Media");
        }
        const QString Bin = Dir->filePath(Name + ".bin");
        {
            TQMXFileStream W(Bin, fmCreate);
            Inf.BinaryWriteData(W);
        }
        {
            TQMXFileStream R(Bin, fmOpenRead);
            binary->BinaryReadData(R);
        }
        // A unique_ptr cannot be copied, so both are moved into the pair. Callers unpack by
        // position: the keyed form first, the binary one second.
        return {std::move(keyed), std::move(binary)};
    }
    static QTemporaryDir* Dir;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
};
QTemporaryDir* MediaGraph::Dir = nullptr;

// What a probe has to find in one file. Streams is the total, so clip.webm has 2 = 1 video + 1
// audio. Seconds is compared with a tolerance of 0.1.
struct TProbeCase {
    const char* File;
    int Streams, Video, Audio;
    double Seconds;
};

TEST_F(MediaGraph, ProbingCountsStreamsDurationsAndFormats) {
    const TProbeCase Cases[] = {{"clip.webm", 2, 1, 1, 1.0}, {"tone.ogg", 1, 0, 1, 0.93}, {"tone.wav", 1, 0, 1, 0.93}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.File);
        TQMX_MediaInformator Inf(nullptr, smstFileNameURL, File(C.File), -1);
        // The two flags after the player ask for the audio and the video path. Both are asked even
        // of the pure sound files, and the missing picture must not turn the result into a
        // failure. A negative HRESULT is a failure, so the check accepts every success code.
        const HRESULT hr = Inf.BuildRenderGraph(nullptr, true, true, false, true);
        EXPECT_GE(hr, 0) << HResultToText(hr).toStdString();
        EXPECT_EQ(Inf.MediaStreamCount(), C.Streams);
        EXPECT_EQ(Inf.VideoStreamCount(), C.Video);
        EXPECT_EQ(Inf.AudioStreamCount(), C.Audio);
        EXPECT_NEAR(Inf.GetMediaStreamInfos(0)->FDurationS, C.Seconds, 0.1);
        if (C.Video) {
            auto* V = Inf.GetVideoStreamInfos(0);
            EXPECT_EQ(V->FVideoRight, 320);
            EXPECT_EQ(V->FVideoBottom, 240);
            EXPECT_NEAR(V->FFrameRate, 25.0, 0.01);
            // An index past the end falls back to the existing video stream: with one stream,
            // index 5 gives the very same object as index 0.
            EXPECT_EQ(Inf.GetVideoStreamInfos(5), V);
        }
        auto* A = Inf.GetAudioStreamInfos(0);
        EXPECT_TRUE(A->FIsAudio);
        EXPECT_EQ(A->FMediaType.formattype, FORMAT_WaveFormatEx);
        // A negative index gives the shared empty infos, not a null pointer, so the caller can
        // read fields without a check.
        EXPECT_EQ(Inf.GetAudioStreamInfos(-1), Global_EmptyMediaStreamInfos);
        // Source and splitter are recorded; the audio path ends before the renderer.
        EXPECT_EQ(Inf.UsedFiltersCount_Source(), 2);
        EXPECT_GE(Inf.UsedFiltersCount_Audio(), 1);
        const QString Line = LogWith(File(C.File));
        EXPECT_TRUE(Line.startsWith("BuildRenderGraph(AV): ")) << Line.toStdString();
        EXPECT_TRUE(Line.contains("1. Adding Sourcefilter: OK (0)")) << Line.toStdString();
        EXPECT_TRUE(Line.contains("A1. Building audio-graph:")) << Line.toStdString();
        EXPECT_TRUE(Line.endsWith("OK (0)")) << Line.toStdString();
        // A graph that was built tells no error: neither a connection tried
        // before the one that was made nor the missing video of a sound.
        EXPECT_FALSE(Line.contains("ERROR")) << Line.toStdString();
        if (!C.Video) EXPECT_TRUE(Line.contains("V2. No video stream")) << Line.toStdString();
        // The mutex is not recursive and this lock lasts to the end of the round. A LogWith call
        // placed after it in the loop body would block for good.
        std::lock_guard Lock(LogMutex);
        LogLines.clear();
    }
}

TEST_F(MediaGraph, SecondBuildReusesTheUsedFilters) {
    TQMX_MediaInformator Inf(nullptr, smstFileNameURL, File("clip.webm"), -1);
    ASSERT_GE(Inf.BuildRenderGraph(nullptr, true, true, false, true), 0);
    ASSERT_GE(Inf.UsedFiltersCount_Video(), 1);
    EXPECT_TRUE(Inf.GetUsedFilters_Video(0)->Name.contains("VP8")) << Inf.GetUsedFilters_Video(0)->Name.toStdString();
    {
        std::lock_guard Lock(LogMutex);
        // Both builds log a line with the same path and LogWith returns the oldest one. Without
        // clearing, the checks below would look at the first build, which had no used filters to
        // start from.
        LogLines.clear();
    }
    ASSERT_GE(Inf.BuildRenderGraph(nullptr, true, true, false, true), 0);
    const QString Line = LogWith(File("clip.webm"));
    EXPECT_FALSE(Line.contains("No \"used\" video-codec(s)")) << Line.toStdString();
    EXPECT_FALSE(Line.contains("No \"used\" audio-codec(s)")) << Line.toStdString();
    EXPECT_EQ(Inf.MediaStreamCount(), 2);
}

// A player whose graph is really run after the build.
class TTestPlayer : public TQMX_streamingMEDIA_Player_BaseClass {
public:
    // The player owns its graph and both renderers through shared pointers and hands them out in
    // the getters below. BuildRenderGraph therefore works on this very graph, and the test can run
    // it afterwards.
    std::shared_ptr<TDSGraph> Graph = std::make_shared<TDSGraph>();
    TDSFilterRef Video = TDSFilter::CreateVideoRenderer();
    TDSFilterRef Audio = TDSFilter::CreateAudioRenderer();
    bool Enabled = true;
    bool GetEnabled() override { return Enabled; }
    bool GetVideoBottomUp() override { return false; }
    void GetGraph(std::shared_ptr<TDSGraph>& G) override { G = Graph; }
    void GetVideoRenderfilter(TDSFilterRef& F) override { F = Video; }
    // The renderer's first pin serves as its input. The audio getter below does the same.
    void GetVideoRenderfilterPin(TDSPinRef& P) override { P = Video->Pins().front(); }
    void GetAudioRenderfilter(TDSFilterRef& F) override { F = Audio; }
    void GetAudioRenderfilterPin(TDSPinRef& P) override { P = Audio->Pins().front(); }
    void SetSource(const TDSFilterRef&) override {}
    HRESULT Check_ReferenceClock(bool RemoveClock) override { return Graph->SetSyncSource(RemoveClock); }
    bool IsVideoPlayer() const override { return true; }
    void SetAssignedStreamingMediaDataObject(TQMX_StreamingMediaDataObject*) override {}
    void TriggerUpdateStreamingMediaDataObject() override {}
    // Answers at once, since nothing in this test player updates media data in the background. The
    // empty overrides around it only satisfy the interface.
    bool WaitForMediaDataUpdtodateEvent(uint32_t) override { return true; }
    void Assigned_StreamingMediaDataObject_Lock() override {}
    void Assigned_StreamingMediaDataObject_UnLock() override {}
    void ForceResync(bool) override {}
};

TEST_F(MediaGraph, PlayerGraphPrerollsAndReportsDuration) {
    const struct {
        const char* File;
        bool Video;
        double Seconds;
    } Cases[] = {{"clip.webm", true, 1.0}, {"tone.wav", false, 0.93}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.File);
        // A new player for each case brings an empty graph and unconnected renderers, so the
        // second file does not meet the filters of the first.
        TTestPlayer Player;
        Player.SetPlayerName("Test player");
        TQMX_MediaInformator Inf(nullptr, smstFileNameURL, File(C.File), -1);
        // The log names the paths that were asked for: "AV" for the clip, "A" for the sound file,
        // whose build is not asked for video.
        const QString Paths = C.Video ? "AV" : "A";
        ASSERT_GE(Inf.BuildRenderGraph(&Player, true, C.Video, false, false), 0);
        EXPECT_FALSE(LogWith("BuildRenderGraph(" + Paths + ") Test player").isEmpty());
        EXPECT_NE(Player.Graph->FindFilterByName("ZEL-Sourcefilter"), nullptr);
        // The built graph really runs: it prerolls into both renderers.
        ASSERT_EQ(Player.Graph->Pause(5000), S_OK) << Player.Graph->LastError().toStdString();
        int64_t Duration = 0;
        EXPECT_EQ(Player.Graph->GetDuration(Duration), S_OK);
        // The duration comes in units of 100 ns, so 10,000,000 of them make one second: the clip
        // gives about 10000000 / 1e7 = 1.0.
        EXPECT_NEAR(Duration / 1e7, C.Seconds, 0.1);
        // The paused graph still has its streaming threads. It is stopped before Inf and Player
        // leave the scope.
        Player.Graph->Stop();
    }
}

TEST_F(MediaGraph, AudioOnlyWithoutVideoPath) {
    TQMX_MediaInformator Inf(nullptr, smstFileNameURL, File("tone.wav"), -1);
    // Only video asked from an audio file: the path cannot be connected.
    const HRESULT hr = Inf.BuildRenderGraph(nullptr, false, true, false, true);
    // Here the missing picture is a failure, because no other path was asked for. In the probing
    // test the same file succeeds, as its sound path can be built.
    EXPECT_LT(hr, 0);
    const QString Line = LogWith(File("tone.wav"));
    EXPECT_TRUE(Line.contains("V2. No video stream")) << Line.toStdString();
    EXPECT_TRUE(Line.endsWith(HResultToText(hr))) << Line.toStdString();
}

// Name is handed over exactly as it stands, so it may be a path made by File or an address with a
// scheme. Log is a piece of text that must turn up in some log line of that case.
struct TFailCase {
    QString Name;
    HRESULT Result;
    const char* Log;
};

TEST_F(MediaGraph, MissingDamagedAndRefusedSourcesFailWithALogLine) {
    const TFailCase Cases[] = {
        {File("missing.webm"), VFW_E_NOT_FOUND, "File not found!"},
        {File("broken.webm"), VFW_E_UNKNOWN_FILE_TYPE, "Graph.AddSourceFilter("},
        {"ndi://STUDIO (Cam 1)", VFW_E_UNSUPPORTED_STREAM, "No NDI source is available on this machine"},
        {"smb://server/share/clip.webm", E_INVALIDARG, "is not opened"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name.toStdString());
        {
            std::lock_guard Lock(LogMutex);
            // Cleared for each case, so that the expected text can only come from the build that
            // follows.
            LogLines.clear();
        }
        TQMX_MediaInformator Inf(nullptr, smstFileNameURL, C.Name, -1);
        EXPECT_EQ(Inf.BuildRenderGraph(nullptr, true, true, false, true), C.Result);
        // The informator keeps the result of its last build, so the cause can still be asked for
        // after the call.
        EXPECT_EQ(Inf.LastResult(), C.Result);
        EXPECT_EQ(Inf.MediaStreamCount(), 0);
        EXPECT_FALSE(LogWith(C.Log).isEmpty());
    }
}

TEST_F(MediaGraph, NdiNameMakesNdiSourcePreferred) {
    TQMX_MediaInformator Inf(nullptr, smstFileNameURL, "ndi://HOST (Out)", -1);
    EXPECT_EQ(Inf.Preferred_Source()->FFilterName, "NDI Source");
    Inf.SetSourceName(File("tone.wav"));
    EXPECT_TRUE(Inf.Preferred_Source()->FFilterName.isEmpty());
}

TEST_F(MediaGraph, CheckUpdateDataProbesOnceAndSetsAspectRatio) {
    TQMX_StreamingMediaDataObject Data;
    TQMX_MediaInformator Inf(&Data, smstFileNameURL, File("clip.webm"), -1);
    EXPECT_TRUE(Inf.NeedsUpdateData());
    EXPECT_TRUE(Inf.CheckUpdateData());
    // The probe writes the ratio into the data object given to the constructor: 320 / 240 is about
    // 1.3333.
    EXPECT_NEAR(Data.FAspectRatio, 320.0 / 240.0, 1e-6);
    EXPECT_FALSE(Inf.NeedsUpdateData());
    EXPECT_FALSE(Inf.CheckUpdateData());  // nothing changed: no probe
    Inf.SetNeedsUpdateData(false);
    Inf.SetPreferred_VideoStreamIndex(-7);
    // A negative stream index is stored as -1, whatever its value: -7 comes back as -1.
    EXPECT_EQ(Inf.Preferred_VideoStreamIndex(), -1);
}

TEST_F(MediaGraph, StoredFormsRoundTrip) {
    TQMX_MediaInformator Inf(nullptr, smstFileNameURL, File("clip.webm"), -1);
    ASSERT_GE(Inf.BuildRenderGraph(nullptr, true, true, false, true), 0);
    const auto [Back, FromBin] = ReadBackStoredForms(Inf, "informator");
    EXPECT_EQ(Back->MediaStreamCount(), 2);
    EXPECT_EQ(Back->UsedFiltersCount_Video(), Inf.UsedFiltersCount_Video());
    EXPECT_TRUE(Back->SameDataAs(&Inf, false, true, true));
    // Read into an informator of the same source: what was stored stays.
    EXPECT_EQ(FromBin->SourceName(), File("clip.webm"));
    EXPECT_EQ(FromBin->MediaStreamCount(), 2);
    EXPECT_EQ(FromBin->UsedFiltersCount_Source(), 2);
}

// The render thread, the object loader and a video player read one clip's
// stream infos at the same time: reading them changes nothing. Stored forms
// read back give the same infos as the probe, for every stream.
TEST_F(MediaGraph, StreamInfosAreReadFromSeveralThreadsAtOnceAndComeBackFromTheStoredForms) {
    TQMX_MediaInformator Inf(nullptr, smstFileNameURL, File("clip.webm"), -1);
    ASSERT_GE(Inf.BuildRenderGraph(nullptr, true, true, false, true), 0);
    ASSERT_EQ(Inf.MediaStreamCount(), 2);
    // Takes the values out as a tuple instead of keeping the pointer. The comparison then goes by
    // content, which also works between two different informators, and no pointer is held beyond
    // the call.
    const auto infosOf = [](TQMX_MediaInformator& From, int Index) {
        const TQMX_MediaStreamInfos* S = From.GetMediaStreamInfos(Index);
        return std::tuple(S->FIsVideo, S->FIsAudio, S->FVideoRight, S->FVideoBottom, S->FFrameRate, S->FAudioChannels);
    };
    // Read before any thread starts, as the reference for every later comparison.
    const auto first = infosOf(Inf, 0), second = infosOf(Inf, 1);
    std::atomic<int> changed{0};
    {
        // Even rounds read stream 0 and odd rounds stream 1, so the two readers switch between the
        // streams all the time. A single differing field counts as a change.
        const auto read = [&] {
            for (int n = 0; n < 200; ++n)
                if (infosOf(Inf, n % 2) != (n % 2 ? second : first)) ++changed;
        };
        // Only this copy is written to; Inf is the source for all three threads. It stands before
        // the threads so that it outlives them: at the end of the block the jthreads are destroyed
        // first, and their destructors join. The counter is read only after that.
        TQMX_MediaInformator Copy(nullptr, smstFileNameURL, File("clip.webm"), -1);
        std::jthread render(read), loader(read);
        std::jthread player([&] {
            for (int n = 0; n < 20; ++n) Copy.CopyDataFrom(&Inf, false, true, true);
        });
    }
    EXPECT_EQ(changed.load(), 0);

    const auto [Back, FromBin] = ReadBackStoredForms(Inf, "streams");
    for (TQMX_MediaInformator* Read : {Back.get(), FromBin.get()}) {
        ASSERT_EQ(Read->MediaStreamCount(), 2);
        EXPECT_EQ(infosOf(*Read, 0), first);
        EXPECT_EQ(infosOf(*Read, 1), second);
    }
}

TEST_F(MediaGraph, ConnectPinToFilterAppendsReplacesOrLeavesTakenTargets) {
    TDSGraph G;
    TDSFilterRef Src;
    ASSERT_EQ(G.AddSourceFilter(File("tone.wav"), "source", Src), S_OK);
    const auto Out = Src->PinsOf(TPinDirection::Output).front();
    auto Parser = TDSFilter::CreateByFactory("wavparse");
    ASSERT_EQ(G.AddFilter(Parser, "parser"), S_OK);
    // Connected by hand, so that the source's only output is already taken when ConnectPinToFilter
    // is first called with it.
    ASSERT_EQ(G.ConnectDirect(Out, Parser->PinsOf(TPinDirection::Input).front()), S_OK);
    auto R1 = TDSFilter::CreateAudioRenderer();
    ASSERT_EQ(G.AddFilter(R1, "r1"), S_OK);
    // The source already feeds the parser: the parser's free output is used.
    EXPECT_EQ(ConnectPinToFilter(&G, Out, R1, true, false, true), S_OK);
    EXPECT_EQ(Parser->PinsOf(TPinDirection::Output).front()->ConnectedTo()->Filter(), R1);
    // The chain already ends in the target: nothing changes.
    EXPECT_EQ(ConnectPinToFilter(&G, Out, R1, true, false, true), S_OK);
    // Source, parser and r1 make three. The repeated call added neither a second chain nor a
    // converter.
    EXPECT_EQ(G.EnumFilters().size(), 3u);
    // Replacing downstream takes the parser out and connects anew.
    auto R2 = TDSFilter::CreateAudioRenderer();
    ASSERT_EQ(G.AddFilter(R2, "r2"), S_OK);
    // The two flags have changed places against the calls above: those append to an existing
    // chain, this one replaces it.
    EXPECT_EQ(ConnectPinToFilter(&G, Out, R2, false, true, true), S_OK);
    // The parser is still alive because this test holds a reference; it only no longer belongs to
    // a graph.
    EXPECT_EQ(Parser->Graph(), nullptr);
    EXPECT_TRUE(R2->PinsOf(TPinDirection::Input).front()->IsConnected());
    // A target whose only input is taken by another chain is left alone.
    TDSFilterRef Src2;
    ASSERT_EQ(G.AddSourceFilter(File("tone.ogg"), "source2", Src2), S_OK);
    // S_FALSE is a success code. A caller that only tests for a result below zero cannot tell this
    // untouched target from a connection that was made.
    EXPECT_EQ(ConnectPinToFilter(&G, Src2->PinsOf(TPinDirection::Output).front(), R2, true, false, true), S_FALSE);
    EXPECT_EQ(R2->Graph(), &G);
}

// A demuxer kept by its owner past its graph reports its pads to no graph
// that is gone.
TEST_F(MediaGraph, ASplitterKeptPastItsGraphIsNoLongerConnectedToIt) {
    auto Demux = TDSFilter::CreateByFactory("oggdemux");
    ASSERT_TRUE(Demux && Demux->IsSplitter());
    void* Gone = nullptr;
    {
        TDSGraph G;
        ASSERT_EQ(G.AddFilter(Demux, "demux"), S_OK);
        // Kept only as a value to search the signal handlers for. After the block the graph is
        // gone and the pointer must not be followed.
        Gone = &G;
        // The search matches on the handler's user data alone, so the zeros for signal and detail
        // are ignored. A result other than 0 is the id of a handler that still carries this graph.
        EXPECT_NE(g_signal_handler_find(Demux->NativeElement(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, Gone), 0u);
    }
    EXPECT_EQ(Demux->Graph(), nullptr);
    EXPECT_EQ(g_signal_handler_find(Demux->NativeElement(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, Gone), 0u);
}

TEST_F(MediaGraph, SourceSettersKeepOrClearWhatTheyMust) {
    TQMX_StreamingMediaDataObject Data;
    TQMX_MediaInformator Inf(&Data, smstFileNameURL, File("tone.wav"), 2);
    ASSERT_TRUE(Inf.CheckUpdateData());
    ASSERT_EQ(Inf.MediaStreamCount(), 1);
    // The same name of an unchanged file keeps everything.
    Inf.SetSourceName(File("tone.wav"));
    EXPECT_EQ(Inf.MediaStreamCount(), 1);
    EXPECT_FALSE(Inf.NeedsUpdateData());
    // Index -1 clears streams and used filters and asks for no probe.
    Inf.SetSourceIndex(-1);
    EXPECT_EQ(Inf.MediaStreamCount(), 0);
    // The used filters belong to the streams of the old index, so they go along with them.
    EXPECT_EQ(Inf.UsedFiltersCount_Source(), 0);
    EXPECT_FALSE(Inf.NeedsUpdateData());

    int Asked = 0;
    // Starts from a copy of the current services, so that setting it replaces this one function
    // and leaves the others as they were.
    TMainWindowServices S = MainWindowServices();
    // The function answers through Name: it puts in the file found instead, and true tells the
    // caller to take it. Asked counts how often the question came up.
    S.FileNotFoundExecute = [&](QString& Name, bool&) {
        ++Asked;
        Name = File("tone.ogg");
        return true;
    };
    SetMainWindowServices(S);
    // On a worker thread a missing file is kept without asking.
    std::thread([&] { Inf.SetSourceName(File("gone.mp4")); }).join();
    // The thread has been joined, so the plain counter can be read without a lock.
    EXPECT_EQ(Asked, 0);
    EXPECT_EQ(Inf.SourceName(), File("gone.mp4"));
    EXPECT_TRUE(Inf.SourceNameIdentStr().endsWith("[NOT EXISTS]"));
    // On the main thread the user is asked and the found file is taken.
    Inf.SetSourceName(File("lost.mp4"));
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Inf.SourceName(), File("tone.ogg"));
}

TEST_F(MediaGraph, PreferredAdditionalVideoFilterSitsBeforeTheRenderer) {
    TQMX_MediaInformator Inf(nullptr, smstFileNameURL, File("clip.webm"), -1);
    Inf.Preferred_Additional_VideoFilter()->SetFilterName("Video balance");
    ASSERT_GE(Inf.BuildRenderGraph(nullptr, true, true, false, true), 0);
    QStringList Path;
    for (int i = 0; i < Inf.UsedFiltersCount_Video(); ++i) Path << Inf.GetUsedFilters_Video(i)->Name;
    // The path holds the decoder and the added filter, in the order the data takes; the renderer
    // is not part of it.
    ASSERT_EQ(Path.size(), 2) << Path.join(", ").toStdString();
    EXPECT_TRUE(Path[0].contains("VP8"));
    EXPECT_EQ(Path[1], "Video balance");
    // A filter name the machine does not have is not used and the build goes on.
    TQMX_MediaInformator Missing(nullptr, smstFileNameURL, File("clip.webm"), -1);
    Missing.Preferred_Additional_VideoFilter()->SetFilterName("No Such Filter");
    EXPECT_GE(Missing.BuildRenderGraph(nullptr, true, true, false, true), 0);
    // Only the decoder is left, so the unknown name did not leave an empty entry in the path.
    EXPECT_EQ(Missing.UsedFiltersCount_Video(), 1);
}

TEST_F(MediaGraph, UsedVideoDecoderThatIsGoneFailsWithoutFallingBack) {
    const QString Keyed = File("gone.prj");
    {
        TSectionItemDatei W;
        W.SetDateiName(Keyed);
        ASSERT_TRUE(W.PrepareWriting());
        // Writes a stored form by hand. It names a preferred codec and one used video filter that
        // the machine does not have. "Used_Videofilter" holds the count, and the entries carry
        // their number in the key, here 0.
        W.WriteInteger("Media", "Preferred_VideoCodec_DSFC_CategoryIndex_", 0);
        W.WriteString("Media", "Preferred_VideoCodec_DSFC_FilterName_", "On2 VP8 Decoder");
        W.WriteInteger("Media", "Used_Videofilter", 1);
        W.WriteString("Media", "Used_Videofilter0_Name", "Gone Decoder");
        W.WriteInteger("Media", "Used_Videofilter0_DevEnumIndex", -1);
    }
    TQMX_MediaInformator Inf(nullptr, smstFileNameURL, File("clip.webm"), -1);
    {
        TSectionItemDatei R;
        R.SetDateiName(Keyed);
        ASSERT_TRUE(R.PrepareReading());
        Inf.LoadData(R, "Media");
    }
    ASSERT_EQ(Inf.Preferred_Codec_Video()->FFilterName, "On2 VP8 Decoder");
    // The used filter takes precedence over the preferred one. As it cannot be made, the build
    // fails, even though the preferred decoder was named as well.
    EXPECT_LT(Inf.BuildRenderGraph(nullptr, false, true, false, false), 0);
    const QString Line = LogWith(File("clip.webm"));
    EXPECT_FALSE(Line.contains("Using \"preferred\" video-codec")) << Line.toStdString();
    // The failed stage names the stream that found no path.
    EXPECT_TRUE(Line.contains("V1. ERROR (")) << Line.toStdString();
    EXPECT_TRUE(Line.contains("(no path for video/x-vp8")) << Line.toStdString();
    // The name was still there before the build, so it was the failed build that cleared the
    // preference.
    EXPECT_TRUE(Inf.Preferred_Codec_Video()->FFilterName.isEmpty());
}

TEST_F(MediaGraph, ResetPreferredFilters) {
    // S, A and V choose the splitter, audio and video settings to reset. Result is true only if
    // one of the chosen ones named a filter: the last row has an audio codec named but A false, so
    // the call answers false.
    const struct {
        const char* Named;  // which configuration names a filter
        bool S, A, V;
        bool Result;
    } Cases[] = {{"splitter", true, false, false, true},
                 {"audio", false, true, true, true},
                 {"", true, true, true, false},
                 {"audio", true, false, true, false}};
    for (const auto& C : Cases) {
        TQMX_MediaInformator Inf(nullptr, smstFileNameURL, QString(), -1);
        const QString Named = C.Named;
        if (Named == "splitter") Inf.Preferred_Splitter()->SetFilterName("Ogg demuxer");
        if (Named == "audio") Inf.Preferred_Codec_Audio()->SetFilterName("Vorbis audio decoder");
        EXPECT_EQ(Inf.Reset_PreferredFilters(C.S, C.A, C.V), C.Result) << C.Named;
        if (C.Result) {
            EXPECT_TRUE(Inf.Preferred_Splitter()->FFilterName.isEmpty());
            EXPECT_TRUE(Inf.Preferred_Codec_Audio()->FFilterName.isEmpty());
        }
    }
}

TEST_F(MediaGraph, OldKeyedFormAsksForAProbe) {
    const QString Keyed = File("old.prj");
    {
        TSectionItemDatei W;
        W.SetDateiName(Keyed);
        ASSERT_TRUE(W.PrepareWriting());
        TQMX_MediaInformator Fresh(nullptr, smstFileNameURL, QString(), -1);
        Fresh.WriteData(W, "Media");
    }
    TQMX_StreamingMediaDataObject Data;
    // A ratio other than 0 at the start makes it visible that loading the old form resets it.
    Data.FAspectRatio = 1.5;
    TQMX_MediaInformator Inf(&Data, smstFileNameURL, QString(), -1);
    TSectionItemDatei R;
    R.SetDateiName(Keyed);
    ASSERT_TRUE(R.PrepareReading());
    // Makes the reader treat the file just written as one of version 4.5. It has to stand after
    // PrepareReading and before LoadData, which goes by this number.
    R.Version_Merker = 4.5;
    Inf.LoadData(R, "Media");
    EXPECT_TRUE(Inf.NeedsUpdateData());
    EXPECT_EQ(Data.FAspectRatio, 0.0);
    EXPECT_EQ(Inf.Preferred_AudioStreamIndex(), -1);
    EXPECT_EQ(Inf.UsedFiltersCount_Video(), 0);
}

TEST_F(MediaGraph, DamagedStoredFormsLoadWithoutHarm) {
    // A keyed form whose counts are absurd and a binary form cut short.
    const QString Keyed = File("damaged.prj");
    {
        TSectionItemDatei W;
        W.SetDateiName(Keyed);
        ASSERT_TRUE(W.PrepareWriting());
        // A count of two billion must not be followed literally, as that would cost endless time
        // and memory. The check below allows at most 10000 entries. The negative stream count must
        // come out as no streams.
        W.WriteInteger("Media", "Used_Sourcefilter", 2000000000);
        W.WriteInteger("Media", "StreamInfosCount", -5);
    }
    TQMX_MediaInformator Inf(nullptr, smstFileNameURL, QString(), -1);
    {
        TSectionItemDatei R;
        R.SetDateiName(Keyed);
        ASSERT_TRUE(R.PrepareReading());
        Inf.LoadData(R, "Media");
    }
    EXPECT_LE(Inf.UsedFiltersCount_Source(), 10000);
    EXPECT_EQ(Inf.MediaStreamCount(), 0);

    const QString Bin = File("short.bin");
    {
        // The block closes the file, so its bytes are written out before the stream below opens
        // it.
        QFile F(Bin);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray::fromHex("00000000ffffffff01"));
    }
    TQMXFileStream R(Bin, fmOpenRead);
    TQMX_MediaInformator FromBin(nullptr, smstFileNameURL, QString(), -1);
    FromBin.BinaryReadData(R);
    EXPECT_EQ(FromBin.MediaStreamCount(), 0);
    EXPECT_EQ(FromBin.SourceIndex(), -1);
}

TEST(FilterSelection, BlacklistAndUnusedList) {
    QTemporaryDir D;
    Path_Configuration = D.path() + "/";
    SetGlobalLogCallback(&CollectLog);
    TGlobal_streamingMEDIAObjectsManager M;
    // Every filter stands in as a plain one but the file source: the scan
    // and its cache are the same, without loading every plug-in.
    M.CreateFilterHook = [&](int i) {
        // The hook gets the filter's index in the enumerator, not its name.
        const QString F = M.FDevEnum_DirectShowFilters.FactoryName(i);
        // An identity element is no file source, so filesrc is the only entry the scan can take up
        // as one.
        return TDSFilter::CreateByFactory(F == "filesrc" ? F : QStringLiteral("identity"));
    };
    M.UpdateFromDirectShow(false);
    // Traced through the cases: "bda" is refused at the start of a name in either case, yet "My
    // BDA Filter" passes. "Photo Story Source Filter" is refused in the middle of a name too. The
    // CyberLink effect is refused only when Export is true.
    struct {
        const char* Name;
        bool Export;
        bool Allowed;
    } Cases[] = {{"bda tuner", false, false},
                 {"BDA-Receiver", false, false},
                 {"My BDA Filter", false, true},
                 {"WMT Writer", false, false},
                 {"x Photo Story Source Filter y", false, false},
                 {"Render Buffer", false, false},
                 {"CyberLink Video Effect Pro", false, true},
                 {"CyberLink Video Effect Pro", true, false}};
    for (const auto& C : Cases) EXPECT_EQ(M.IsNotForbiddenFilter(C.Name, C.Export), C.Allowed) << C.Name;
    M.AddToUnusedFilters("Bad Decoder", true);
    // The name was added as "Bad Decoder", so the list of unused filters is compared without
    // regard to case.
    EXPECT_FALSE(M.IsNotForbiddenFilter("bad decoder", false));
    EXPECT_TRUE(QFile::exists(D.filePath("Unused_Codecs.txt")));
    // The scan wrote its cache; a second manager loads it instead of scanning.
    EXPECT_TRUE(QFile::exists(D.filePath("CurrentSources.txt")));
    // This manager gets no hook. "Loading filters OK" in the log shows that it took the cache and
    // did not scan.
    TGlobal_streamingMEDIAObjectsManager Again;
    Again.UpdateFromDirectShow(false);
    EXPECT_FALSE(LogWith("Loading filters OK").isEmpty());
    EXPECT_EQ(Again.SourceFilters_DSFilters, M.SourceFilters_DSFilters);
    EXPECT_FALSE(M.SourceFilters_DSFilters.isEmpty());
    SetGlobalLogCallback(nullptr);
}

TEST(FilterSelection, ScanCacheAndSlowFilters) {
    QTemporaryDir D;
    Path_Configuration = D.path() + "/";
    SetGlobalLogCallback(&CollectLog);
    {
        std::lock_guard Lock(LogMutex);
        LogLines.clear();
    }
    TGlobal_streamingMEDIAObjectsManager M;
    const auto& E = M.FDevEnum_DirectShowFilters;
    // Replaces one file in the configuration folder, one entry per line. The ASSERT inside leaves
    // only the lambda, not the test.
    auto Write = [&](const char* Name, const QStringList& Lines) {
        QFile F(D.filePath(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Text));
        for (const auto& L : Lines) F.write((L + "\n").toUtf8());
    };
    QStringList Names;
    for (int i = 0; i < E.CountFilters(); ++i) Names << E.FilterName(i);
    // Entries 3 and 17 are used below, so at least 18 filters must be there.
    ASSERT_GT(Names.size(), 17);
    // A line of the source or splitter cache is the filter's index in eight digits, directly
    // followed by its name. "00000003" plus the name is read back as index 3 and that name.
    const QString Source = QString("00000003") + Names[3];
    const QString Splitter = QString("00000017") + Names[17];
    // A cache that matches the installed filters is used as it stands.
    Write("CurrentFilters.txt", Names);
    Write("CurrentSources.txt", {Source});
    Write("CurrentSplitters.txt", {Splitter});
    int Created = 0;
    M.CreateFilterHook = [&](int) {
        ++Created;
        return TDSFilterRef();
    };
    M.UpdateFromDirectShow(false);
    // No filter was created, so the lists below can only come from the cache files.
    EXPECT_EQ(Created, 0);
    EXPECT_EQ(M.SourceFilters_DSFilters, QStringList{Names[3]});
    EXPECT_EQ(M.SourceFilters_Index, std::vector<int>{3});
    EXPECT_EQ(M.SplitterFilters_DSFilters, QStringList{Names[17]});
    EXPECT_EQ(M.SplitterFilters_Index, std::vector<int>{17});

    // A damaged source or splitter list is logged and built again by a full
    // scan, like a filter list that does not match.
    const QString OutOfRange = QString("%1").arg(E.CountFilters(), 8, 10, QChar('0')) + Names[0];
    // BadLine is the number of the first bad line, counted from 1. The rows in order: too short
    // for an index, a letter among the digits, an index without a name, an index out of range, a
    // name that does not belong to its index, an empty line between good ones, and a sign where
    // only digits may stand.
    const struct {
        const char* File;
        QStringList Lines;
        int BadLine;
    } Damaged[] = {
        {"CurrentSources.txt", {Source, "0000000"}, 2},
        {"CurrentSources.txt", {"0000000x" + Names[3]}, 1},
        {"CurrentSources.txt", {"00000003"}, 1},
        {"CurrentSplitters.txt", {Splitter, OutOfRange}, 2},
        {"CurrentSplitters.txt", {"00000017Some Splitter"}, 1},
        {"CurrentSplitters.txt", {Splitter, "", Splitter}, 2},
        {"CurrentSplitters.txt", {"+0000017" + Names[17]}, 1},
    };
    for (const auto& C : Damaged) {
        SCOPED_TRACE(C.Lines.join('|').toStdString());
        // All three files are written anew in each round, because the scan of the round before has
        // replaced them. Only then is one of them damaged.
        Write("CurrentFilters.txt", Names);
        Write("CurrentSources.txt", {Source});
        Write("CurrentSplitters.txt", {Splitter});
        Write(C.File, C.Lines);
        {
            std::lock_guard Lock(LogMutex);
            LogLines.clear();
        }
        // Every filter is among the unused ones by now: the scan creates none.
        TGlobal_streamingMEDIAObjectsManager Fresh;
        Fresh.CreateFilterHook = [&](int) { return TDSFilterRef(); };
        Fresh.UpdateFromDirectShow(false);
        EXPECT_FALSE(LogWith(D.filePath(C.File) + QString(" is damaged (line %1)").arg(C.BadLine)).isEmpty());
        EXPECT_TRUE(LogWith("Loading filters OK").isEmpty());
        EXPECT_FALSE(LogWith("Scanning filters OK").isEmpty());
        // The lists hold what the scan found (no filter here), and the files
        // say so.
        EXPECT_TRUE(Fresh.SourceFilters_DSFilters.isEmpty());
        EXPECT_TRUE(Fresh.SplitterFilters_Index.empty());
        QFile F(D.filePath(C.File));
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        EXPECT_TRUE(F.readAll().isEmpty());
    }

    // One filter more than the cache lists: a full scan. A creation that
    // takes too long leaves the filter among the unused ones.
    Names.removeLast();
    Write("CurrentFilters.txt", Names);
    // The hook sleeps 600 ms against this limit of 500 ms. It still returns a proper filter for
    // "queue", so only the delay can rule it out.
    M.FilterCreateLimitMS = 500;
    M.CreateFilterHook = [&](int i) -> TDSFilterRef {
        const QString F = E.FactoryName(i);
        if (F == "queue") {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            return TDSFilter::CreateByFactory(F);
        }
        return F == "identity" ? TDSFilter::CreateByFactory(F) : TDSFilterRef();
    };
    M.UpdateFromDirectShow(false);
    EXPECT_FALSE(LogWith("Scanning filters OK").isEmpty());
    // The display name differs from machine to machine, so it is looked up through the id derived
    // from the factory name.
    const QString Queue = E.FilterName(E.IndexOfCLSID(GuidFromName("filter:queue")));
    const QString Identity = E.FilterName(E.IndexOfCLSID(GuidFromName("filter:identity")));
    EXPECT_FALSE(M.IsNotForbiddenFilter(Queue, false));
    EXPECT_TRUE(M.IsNotForbiddenFilter(Identity, false));
    EXPECT_FALSE(LogWith("FAILED: Added to \"Unused filters\"...").isEmpty());
    QStringList Saved;
    QFile F(D.filePath("CurrentFilters.txt"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly | QIODevice::Text));
    // The scan has stored the full list again, including the entry removed above. Skipping empty
    // parts drops the piece after the last line break.
    EXPECT_EQ(QString::fromUtf8(F.readAll()).split('\n', Qt::SkipEmptyParts).size(), E.CountFilters());
    SetGlobalLogCallback(nullptr);
}

// A scan in the background (a first start) holds up neither a graph being
// built meanwhile, which looks filters up by name, nor the scan's own end;
// who reads the source list gets it complete.
TEST(FilterSelection, ABackgroundScanDoesNotHoldUpAGraphBeingBuilt) {
    QTemporaryDir D;
    Path_Configuration = D.path() + "/";
    TGlobal_streamingMEDIAObjectsManager M;
    const auto& E = M.FDevEnum_DirectShowFilters;
    const QString Identity = E.FilterName(E.IndexOfCLSID(GuidFromName("filter:identity")));
    std::mutex Gate;
    // The test holds the gate from the start, so the scan stops in the hook as soon as it comes to
    // filesrc. A unique_lock is used because the gate is opened long before the scope ends.
    std::unique_lock Held(Gate);
    std::atomic<bool> Reached{false};
    M.CreateFilterHook = [&](int i) -> TDSFilterRef {
        const QString F = E.FactoryName(i);
        if (F == "filesrc") {
            // Set before the wait for the gate, so that the test knows the scan has arrived there
            // and is still under way.
            Reached = true;
            std::lock_guard Wait(Gate);
        }
        return F == "filesrc" ? TDSFilter::CreateByFactory(F) : TDSFilterRef();
    };
    M.UpdateFromDirectShow(true, true);
    while (!Reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The scan waits in the middle: a lookup by name is answered meanwhile.
    TDSFilterRef Filter;
    QUuid CLSID;
    int Index = -1;
    // Runs on a thread of its own so that a blocked lookup shows up as a timeout and does not hang
    // the test.
    auto Lookup = std::async(std::launch::async,
                             [&] { return M.FindFilterGUIDAndIndexByName_DSFilters(Identity, Filter, CLSID, Index); });
    const bool Answered = Lookup.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(Answered) << "the lookup waited for the scan";
    // If the lookup does wait for the scan, the gate must open first, or the get below would never
    // return.
    if (!Answered) Held.unlock();
    EXPECT_TRUE(Lookup.get());
    // The hook returns no filter for identity, so this one was not made through it.
    EXPECT_TRUE(Filter);
    // The hook refers to local variables that are destroyed before the manager. Each way out of
    // the test must therefore wait for the scan to end first.
    if (!Answered) return M.WaitForFilterScan();
    std::atomic<bool> ListRead{false};
    QStringList Sources;
    std::vector<int> Objects;
    std::thread Reader([&] {
        M.AddSourceFiltersToStrings(Sources, Objects);
        ListRead = true;
    });
    // Gives the reader time to come back too early, should it not wait for the scan.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ListRead.load());
    // Must come before the join: the reader waits for the scan, and the scan waits for this gate.
    Held.unlock();
    Reader.join();
    M.WaitForFilterScan();
    EXPECT_EQ(Sources, M.SourceFilters_DSFilters);
    EXPECT_FALSE(Sources.isEmpty());
}

TEST(FilterSelection, DuplicateNamesAndStringObjects) {
    std::vector<int> Objects = {5, -2, 3};
    // Looking for -1 gives 1, the place of the -2, so here the match is not plain equality. The 3
    // is found at its own place 2, and a missing list gives -1.
    EXPECT_EQ(IndexOfStringsObject(-1, &Objects), 1);
    EXPECT_EQ(IndexOfStringsObject(3, &Objects), 2);
    EXPECT_EQ(IndexOfStringsObject(3, nullptr), -1);
    TQMX_DShowFilterConfiguration C;
    C.FMediaFormatPreferredVideoOut_SourceX = 1000;
    C.FMediaFormatPreferredVideoOut_Frametime = 1000000;
    TVideoStreamConfigCaps Caps;
    Caps.CropGranularityX = 16;
    Caps.MinCroppingSizeX = 640;
    Caps.MaxCroppingSizeX = 1920;
    Caps.MinFrameInterval = Caps.MaxFrameInterval = 333333;
    AdjustConfigurationToVideoCaps(&C, Caps);
    // From the minimum of 640 the width moves in steps of 16: 1000 - 640 = 360 holds 22 whole
    // steps, and 640 + 352 = 992. The frame time of 1000000 is brought down to the only value the
    // limits allow, 333333.
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_SourceX, 992);
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_Frametime, 333333);
    C.FMediaFormatPreferredVideoOut_SourceX = 0;
    AdjustConfigurationToVideoCaps(&C, Caps);
    // A width of 0 counts as not set and gets the largest size, not the smallest one of 640.
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_SourceX, 1920);
}

}  // namespace

// A source whose first reading runs out of time (a busy machine, a slow
// location) is read again at the next look, and its streams are then known.
TEST_F(MediaGraph, AReadingThatRanOutOfTimeIsMadeAgainAtTheNextLook) {
    QFile Clip(File("clip.webm"));
    ASSERT_TRUE(Clip.open(QIODevice::ReadOnly));
    // The server holds the whole clip but stays silent until Silent is set to false below, so the
    // first reading can only run out of time.
    zeltest::TTestHttpServer Server(Clip.readAll(), true);
    ASSERT_GT(Server.Port, 0);
    TQMX_StreamingMediaDataObject D;
    D.SetSourceType(smstFileNameURL);
    D.SetSourceName(QStringLiteral("http://127.0.0.1:%1/clip.webm").arg(Server.Port));
    EXPECT_FALSE(D.CheckForUpdate());
    ASSERT_TRUE(D.MediaInformator()->UpdateTimedOut()) << LogWith("clip.webm").toStdString();
    // The request for an update must stay set after a timeout, or the next look would find nothing
    // to do.
    EXPECT_TRUE(D.MediaInformator()->NeedsUpdateData());
    Server.Silent = false;
    EXPECT_TRUE(D.CheckForUpdate()) << LogWith("clip.webm").toStdString();
    EXPECT_EQ(D.MediaInformator()->VideoStreamCount(), 1);
    // The successful reading clears both marks, so a further look has no reason to read the source
    // again.
    EXPECT_FALSE(D.MediaInformator()->UpdateTimedOut());
    EXPECT_FALSE(D.MediaInformator()->NeedsUpdateData());
}
