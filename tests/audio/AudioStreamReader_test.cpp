// Audio stream readers decoding real files: the request and mix steps, the
// renderer filter's buffer window, reloads and the faults around them.

#include "audio/AudioStreamReader.h"
#include "audio/AudioStreamReader_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/AudioStreamReaderTestSupport.h"

namespace rdt = readertest;

namespace {

constexpr int cReaderRate = 48000;
constexpr int64_t cRdSec = readertest::cSecond;

class AudioStreamReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        BuildFileTypeTables();
        Dir = new QTemporaryDir;
        // Silence for 1 s, then 0.25 left and -0.5 right, 4 s in all.
        ASSERT_TRUE(rdt::WriteStepWav(Dir->filePath("step.wav"), cReaderRate, 4.0, 1.0, {0.25, -0.5}));
        ASSERT_TRUE(rdt::WriteToneOgg(Dir->filePath("tone.ogg"), Dir->filePath("tone_src.wav"), cReaderRate, 4.0, 1.0,
                                      440.0, 0.5));
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override {
        ApplicationIsShuttingDown.store(false);
        Path_Configuration = Dir->path() + "/";
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        Global_streamingMEDIAObjectsManager = Manager.get();
        if (!GlobalSyncThreadAccessManager) CreateGlobalSyncThreadAccessManager();
    }
    void TearDown() override {
        Global_streamingMEDIAObjectsManager = nullptr;
        Manager.reset();
    }
    static QString File(const char* Name) { return Dir->filePath(Name); }

    // Mixes From..To of player 0 into a fresh stereo block; the frames
    // processed.
    static int Mix(TQMX_AudioStreamReader& R, int64_t From, int64_t To, std::vector<TSample64>& Block,
                   double Volume = 1.0, int OutRate = cReaderRate) {
        const auto fmt = rdt::FloatFormat(OutRate, 2);
        const int n = int((To - From) * OutRate / cRdSec);
        Block.assign(size_t(n), TSample64{});
        R.Request(0, From, To, fmt);
        return R.WaitFor(0, Block.data(), 0.0f, 1.0f, fmt, n, Volume, GlobalGetTickCount() + 20000, nullptr, nullptr);
    }
    static bool WaitLoaded(TQMX_AudioStreamReader& R) {
        R.GraphReadyEvent().Wait(30000);
        return R.Loaded();
    }

    static QTemporaryDir* Dir;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
};
QTemporaryDir* AudioStreamReaderTest::Dir = nullptr;

// The media starts at 10 s on the timeline and plays from 0.5 s of the file,
// whose level begins at 1 s: at rate 1 that is 10.5 s on the timeline, at
// rate 2 10.25 s; a second mix in another output format finds it again.
TEST_F(AudioStreamReaderTest, WavIsMixedAtItsTimelinePositionWithVolume) {
    const struct {
        double Rate;
        int64_t From;  // timeline, relative to 10 s
        std::vector<int> OutRates;
        double OnsetSeconds;  // into the block
    } Cases[] = {{1.0, cRdSec / 4, {cReaderRate, 44100}, 0.25}, {2.0, cRdSec / 8, {cReaderRate}, 0.125}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << "rate " << C.Rate);
        auto media = rdt::MediaFor(File("step.wav"), 10 * cRdSec, 3 * cRdSec);
        media->SetPlayFromPos(cRdSec / 2);
        media->SetPlaybackRate(C.Rate);
        TQMX_AudioStreamReader r(nullptr, astWave, 2, 7, media.get(), false, QString(), 0);
        ASSERT_TRUE(WaitLoaded(r));
        for (int outRate : C.OutRates) {
            SCOPED_TRACE(outRate);
            std::vector<TSample64> block;
            const int64_t from = 10 * cRdSec + C.From;
            const int n = Mix(r, from, from + cRdSec / 2, block, 0.5, outRate);
            EXPECT_EQ(n, outRate / 2);
            EXPECT_FALSE(r.LastReadSamplesAndMixIntoBufferFailed(0));
            int first = -1;
            for (int k = 0; k < int(block.size()) && first < 0; ++k)
                if (std::abs(block[size_t(k)].F[0]) > 1e-3) first = k;
            EXPECT_NEAR(first, C.OnsetSeconds * outRate, 2);
            EXPECT_NEAR(block.back().F[0], 0.25 * 0.5, 1e-3);
            EXPECT_NEAR(block.back().F[1], -0.5 * 0.5, 1e-3);
            EXPECT_EQ(block[size_t(first / 2)].F[0], 0.0);
        }
    }
}

// Consecutive blocks across the step of the WAV and the tone onset of the Ogg
// file: the first sounding frame lies at 1 s of the source.
TEST_F(AudioStreamReaderTest, ConsecutiveBlocksFindTheOnsetInWavAndOgg) {
    const struct {
        const char* File;
        int ToleranceFrames;
    } Cases[] = {{"step.wav", 1}, {"tone.ogg", 240}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.File);
        auto media = rdt::MediaFor(File(C.File), 0, 4 * cRdSec);
        TQMX_AudioStreamReader r(nullptr, astWave, 0, 1, media.get(), false, QString(), 0);
        ASSERT_TRUE(WaitLoaded(r));
        EXPECT_EQ(r.InputSampleFormat().Format.nChannels, 0);  // nothing decoded yet
        const int64_t block = cRdSec / 50;                     // 20 ms
        int64_t onset = -1, frame = 0;
        for (int64_t t = 9 * cRdSec / 10; t < 12 * cRdSec / 10; t += block) {
            std::vector<TSample64> b;
            const int mixed = Mix(r, t, t + block, b);
            ASSERT_EQ(mixed, int(b.size()));
            for (size_t k = 0; k < b.size() && onset < 0; ++k)
                if (std::abs(b[k].F[0]) > 0.02) onset = frame + int64_t(k);
            frame += int64_t(b.size());
        }
        EXPECT_NEAR(onset, cReaderRate / 10, C.ToleranceFrames);
        EXPECT_EQ(r.InputSampleFormat().Format.nSamplesPerSec, uint32_t(cReaderRate));
        // A player that was taken off gets nothing; a player whose master
        // volume is 0 is refused.
        std::vector<TSample64> b(960);
        const auto fmt = rdt::FloatFormat(cReaderRate, 2);
        r.Request(0, 2 * cRdSec, 2 * cRdSec + block, fmt);
        r.UnRequest(0);
        EXPECT_EQ(r.WaitFor(0, b.data(), 0, 1, fmt, 960, 1.0, GlobalGetTickCount() + 5000, nullptr, nullptr), 0);
        EXPECT_FALSE(r.Request(1, 2 * cRdSec, 2 * cRdSec + block, fmt));
        EXPECT_EQ(r.WaitFor(1, b.data(), 0, 1, fmt, 960, 1.0, GlobalGetTickCount() + 5000, nullptr, nullptr), 0);
        EXPECT_EQ(b[0].F[0], 0.0);
    }
}

// A fresh reader asked for blocks before its media begins decodes the
// media's first moments meanwhile: its first block is there at once, rather
// than decoded against that block's mixing time (a busy machine misses it).
TEST_F(AudioStreamReaderTest, AFreshReaderDecodesItsFirstMomentsBeforeItsMedia) {
    auto media = rdt::MediaFor(File("step.wav"), 10 * cRdSec, 4 * cRdSec);
    TQMX_AudioStreamReader r(nullptr, astWave, 0, 1, media.get(), false, QString(), 0);
    ASSERT_TRUE(WaitLoaded(r));
    std::vector<TSample64> before;
    EXPECT_EQ(Mix(r, 9 * cRdSec, 9 * cRdSec + cRdSec / 2, before), 0);
    EXPECT_FALSE(r.LastReadSamplesAndMixIntoBufferFailed(0));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return r.DecodedUpTo() >= 3 * cRdSec / 2; }, 10000))
        << "decoded up to " << r.DecodedUpTo();
    // The media's second half-second, with the level from 1 s of the file,
    // mixed without any time to decode.
    const auto fmt = rdt::FloatFormat(cReaderRate, 2);
    std::vector<TSample64> block(size_t(cReaderRate / 2));
    ASSERT_TRUE(r.Request(0, 11 * cRdSec, 11 * cRdSec + cRdSec / 2, fmt));
    EXPECT_EQ(
        r.WaitFor(0, block.data(), 0.0f, 1.0f, fmt, int(block.size()), 1.0, GlobalGetTickCount(), nullptr, nullptr),
        int(block.size()));
    EXPECT_FALSE(r.LastReadSamplesAndMixIntoBufferFailed(0));
    EXPECT_NEAR(block.back().F[0], 0.25, 1e-3);
}

// While a reader decodes its media's first moments for a block before the
// media (a fresh one runs its graph first, hundreds of milliseconds on a busy
// machine), that block gets nothing at once instead of waiting for them. The
// manually controlled reader here decodes nothing on its thread: a wait for
// them would last until the program shuts down.
TEST_F(AudioStreamReaderTest, ABlockBeforeItsMediaDoesNotWaitForTheMediasFirstMoments) {
    auto media = rdt::MediaFor(File("step.wav"), 10 * cRdSec, 4 * cRdSec);
    TQMX_AudioStreamReader r(nullptr, astWave, 2, 7, media.get(), true, QString(), 0);
    ASSERT_TRUE(WaitLoaded(r));
    const auto fmt = rdt::FloatFormat(cReaderRate, 2);
    std::vector<TSample64> block(size_t(cReaderRate / 2));
    ASSERT_TRUE(r.Request(0, 9 * cRdSec, 9 * cRdSec + cRdSec / 2, fmt));
    std::atomic<int> mixed{-1};
    std::thread mixer([&] {
        mixed = r.WaitFor(0, block.data(), 0.0f, 1.0f, fmt, int(block.size()), 1.0, GlobalGetTickCount() + 600000,
                          nullptr, nullptr);
    });
    const bool answered = zeltest::WaitUntil([&] { return mixed.load() >= 0; });
    if (!answered) ApplicationIsShuttingDown.store(true);
    mixer.join();
    ApplicationIsShuttingDown.store(false);
    EXPECT_TRUE(answered) << "the block waited for the media's first moments";
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_FALSE(r.LastReadSamplesAndMixIntoBufferFailed(0));
}

// A build of a media's graph, held inside the build (its media's stream
// information locked) until Release.
class THeldGraphBuild : public TQMX_streamingMEDIA_Player_BaseClass {
public:
    // Builds Media's graph on another thread; answers once the build holds it.
    bool Hold(TQMX_StreamingMediaDataObject& Media) {
        FThread =
            std::thread([this, &Media] { Media.MediaInformator()->BuildRenderGraph(this, true, false, true, false); });
        return zeltest::WaitUntil([this] { return FInside.load(); });
    }
    void Release() {
        FRelease = true;
        if (FThread.joinable()) FThread.join();
    }
    ~THeldGraphBuild() override { Release(); }

    // The build asks for the graph first: it waits there, and builds nothing.
    void GetGraph(std::shared_ptr<DShow::TDSGraph>& Graph) override {
        FInside = true;
        while (!FRelease) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Graph = nullptr;
    }
    bool GetEnabled() override { return true; }
    bool GetVideoBottomUp() override { return false; }
    void GetVideoRenderfilter(DShow::TDSFilterRef& F) override { F = nullptr; }
    void GetVideoRenderfilterPin(DShow::TDSPinRef& P) override { P = nullptr; }
    void GetAudioRenderfilter(DShow::TDSFilterRef& F) override { F = nullptr; }
    void GetAudioRenderfilterPin(DShow::TDSPinRef& P) override { P = nullptr; }
    void SetSource(const DShow::TDSFilterRef&) override {}
    HRESULT Check_ReferenceClock(bool) override { return DShow::S_OK; }
    void SetAssignedStreamingMediaDataObject(TQMX_StreamingMediaDataObject*) override {}
    void TriggerUpdateStreamingMediaDataObject() override {}
    bool WaitForMediaDataUpdtodateEvent(uint32_t) override { return true; }
    void Assigned_StreamingMediaDataObject_Lock() override {}
    void Assigned_StreamingMediaDataObject_UnLock() override {}
    void ForceResync(bool) override {}

private:
    std::atomic<bool> FInside{false}, FRelease{false};
    std::thread FThread;
};

// While a reader builds its graph, the build holds its media's stream
// information. The mixer's request for a block that does not reach the
// media (a reader made for a cue later in the show) comes back at once and
// the player gets nothing for it; a block within the media waits for the
// build.
TEST_F(AudioStreamReaderTest, ABlockOutsideItsMediaIsNotHeldUpByTheReadersGraphBuild) {
    auto media = rdt::MediaFor(File("step.wav"), 10 * cRdSec, 3 * cRdSec);
    TQMX_AudioStreamReader r(nullptr, astWave, 0, 1, media.get(), false, QString(), 0);
    ASSERT_TRUE(WaitLoaded(r));
    r.Unload();  // loading again, until its thread is woken
    ASSERT_TRUE(r.StillLoading());
    THeldGraphBuild build;
    ASSERT_TRUE(build.Hold(*r.OwnMediaData()));
    const auto fmt = rdt::FloatFormat(cReaderRate, 2);
    TAudioEvent brk{false};
    const auto request = [&](int64_t From, std::atomic<bool>& Returned) {
        return std::thread([&, From] {
            r.Request_ReadSamplesAndMixIntoBuffer(0, From, From + cRdSec / 50, fmt, GlobalGetTickCount() + 20000, brk,
                                                  0, 1);
            Returned = true;
        });
    };
    std::atomic<bool> before{false}, within{false};
    std::thread early = request(2 * cRdSec, before);
    if (!zeltest::WaitUntil([&] { return before.load(); })) {
        // It holds the reader's buffer meanwhile: the build goes first.
        build.Release();
        early.join();
        FAIL() << "the request for a block before the media waited for the build";
    }
    std::vector<TSample64> block(size_t(cReaderRate / 50));
    EXPECT_EQ(r.WaitFor_ReadSamplesAndMixIntoBuffer(0, TMixFrames{}, 0, 1, fmt, int(block.size()), 1.0,
                                                    GlobalGetTickCount() + 20000, brk, nullptr, 0),
              0);
    early.join();
    std::thread inMedia = request(10 * cRdSec, within);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(within.load()) << "the request for a block within the media did not wait for the build";
    build.Release();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return within.load(); }));
    inMedia.join();
}

// Once the program shuts down, the reader's thread decodes nothing more: a
// consumer waiting for data (the waveform cache's build waits without a time
// limit) stops waiting instead of holding up the end of the program. The
// manually controlled reader here never decodes on its thread, so the data
// never come.
TEST_F(AudioStreamReaderTest, AWaitForDataEndsWhenTheProgramShutsDown) {
    auto media = rdt::MediaFor(File("step.wav"), 0, 4 * cRdSec);
    TQMX_AudioStreamReader r(nullptr, astWave, 2, 7, media.get(), true, QString(), 0);
    ASSERT_TRUE(WaitLoaded(r));
    const auto fmt = rdt::FloatFormat(cReaderRate, 2);
    std::vector<TSample64> block(size_t(cReaderRate / 2));
    ASSERT_TRUE(r.Request(0, 2 * cRdSec, 2 * cRdSec + cRdSec / 2, fmt));
    constexpr int64_t cTimeOutMS = 30000;
    std::atomic<bool> returned{false};
    std::thread consumer([&] {
        r.WaitFor(0, block.data(), 0.0f, 1.0f, fmt, int(block.size()), 1.0, GlobalGetTickCount() + cTimeOutMS, nullptr,
                  nullptr);
        returned.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned.load()) << "the data came after all: the wait is not shown";
    ApplicationIsShuttingDown.store(true);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return returned.load(); }, cTimeOutMS / 3));
    consumer.join();
    ApplicationIsShuttingDown.store(false);
}

// While another thread edits the commands, the mix is refused: nothing is
// added, the failure is logged and reported to the mixer.
TEST_F(AudioStreamReaderTest, RefusedCommandAccessMixesWithTheLastVolumeValues) {
    zeltest::LogCapture log;
    auto media = rdt::MediaFor(File("step.wav"), 0, 4 * cRdSec);
    TQMX_AudioStreamReader r(nullptr, astWave, 0, 1, media.get(), false, QString(), 0);
    // Volume points at half until 2.2 s, then at a quarter.
    r.SetVolumePoints([](int64_t Position, int Count, TAudioChannelValues& Values) {
        for (int c = 0; c < Count; ++c) Values[size_t(c)] = Position < 2 * cRdSec + cRdSec / 5 ? 0.5f : 0.25f;
    });
    ASSERT_TRUE(WaitLoaded(r));
    std::vector<TSample64> b;
    ASSERT_GT(Mix(r, 2 * cRdSec, 2 * cRdSec + cRdSec / 10, b), 0);  // decoded and mixed once
    EXPECT_NEAR(b[0].F[0], 0.125, 1e-3);
    readertest::THeldCommands editor;
    ASSERT_TRUE(editor.Hold());
    // An editor holds the commands: the blocks are mixed all the same, with
    // the values the last block ended with, and it is said once.
    for (int i = 0; i < 3; ++i) {
        const int64_t from = 2 * cRdSec + (i + 1) * cRdSec / 10;
        EXPECT_GT(Mix(r, from, from + cRdSec / 10, b), 0);
        EXPECT_NEAR(b[0].F[0], 0.125, 1e-3);
        EXPECT_FALSE(r.LastReadSamplesAndMixIntoBufferFailed(0));
    }
    editor.Release();
    EXPECT_EQ(log.CountContaining("Command access refused"), 1);
    EXPECT_EQ(log.CountContaining(" FAILED!  ("), 0);
    // Once the edit is over the points are read again.
    EXPECT_GT(Mix(r, 2 * cRdSec + cRdSec / 2, 2 * cRdSec + 6 * cRdSec / 10, b), 0);
    EXPECT_NEAR(b[0].F[0], 0.0625, 1e-3);
}

// A stream whose duration the source does not give is mixed up to where its
// decoding ends, not dropped.
TEST_F(AudioStreamReaderTest, StreamWithoutDurationIsMixed) {
    auto media = rdt::MediaFor(File("step.wav"), 0, 10 * cRdSec);
    media->AudioSourceStreamInfos()->FDuration = 0;
    TQMX_AudioStreamReader r(nullptr, astWave, 0, 1, media.get(), false, QString(), 0);
    ASSERT_TRUE(WaitLoaded(r));
    ASSERT_EQ(r.StreamDuration(), 0);
    std::vector<TSample64> b;
    EXPECT_GT(Mix(r, 2 * cRdSec, 2 * cRdSec + cRdSec / 10, b), 0);
    EXPECT_NEAR(b[10].F[1], -0.5, 1e-3);
    // Past the end of the decoded stream nothing is added.
    EXPECT_EQ(Mix(r, 5 * cRdSec, 5 * cRdSec + cRdSec / 10, b), 0);
    EXPECT_TRUE(r.ReachedEndOfStream());
    EXPECT_FALSE(r.LastReadSamplesAndMixIntoBufferFailed(0));
}

// A file cut while it plays: the reader says once, naming the file, that the
// source ended before its length; a file that ends where it says does not.
TEST_F(AudioStreamReaderTest, SourceCutShortIsLoggedOnce) {
    zeltest::LogCapture log;
    const QString cut = File("cut.wav");
    ASSERT_TRUE(rdt::WriteStepWav(cut, cReaderRate, 4.0, 1.0, {0.25, -0.5}));
    auto media = rdt::MediaFor(cut, 0, 4 * cRdSec);
    ASSERT_EQ(media->AudioSourceStreamInfos()->FDuration, 4 * cRdSec);
    TQMX_AudioStreamReader r(nullptr, astWave, 0, 1, media.get(), false, QString(), 0);
    ASSERT_TRUE(WaitLoaded(r));
    std::vector<TSample64> b;
    EXPECT_GT(Mix(r, cRdSec / 2, cRdSec, b), 0);
    // 2 s of the 4 remain.
    ASSERT_TRUE(QFile::resize(cut, 44 + 2 * cReaderRate * 2 * 2));
    for (int pass = 0; pass < 2; ++pass) {
        for (int64_t from = cRdSec; from < 3 * cRdSec; from += cRdSec / 4) Mix(r, from, from + cRdSec / 4, b);
        EXPECT_TRUE(r.ReachedEndOfStream());
        EXPECT_EQ(log.CountContaining("The source ends before its length"), 1) << log.Texts().join("\n").toStdString();
        EXPECT_EQ(log.CountContaining("(cut or damaged?): " + cut + " ends at "), 1);
        Mix(r, cRdSec / 2, cRdSec, b);  // back to the start: a seek
    }

    log.Clear();
    auto whole = rdt::MediaFor(File("step.wav"), 0, 4 * cRdSec);
    TQMX_AudioStreamReader w(nullptr, astWave, 0, 1, whole.get(), false, QString(), 0);
    ASSERT_TRUE(WaitLoaded(w));
    for (int64_t from = 3 * cRdSec; from < 5 * cRdSec; from += cRdSec / 4) Mix(w, from, from + cRdSec / 4, b);
    EXPECT_TRUE(w.ReachedEndOfStream());
    EXPECT_EQ(log.CountContaining("The source ends before its length"), 0);
}

// A WAV whose data chunk claims 0x7FFFFFF0 bytes (and the RIFF size to
// match) plays the 2 s it holds; its load logs the lie once, with the file.
TEST_F(AudioStreamReaderTest, AWavWhoseDataSizeLiesIsLoggedAndPlaysWhatItHolds) {
    zeltest::LogCapture log;
    const QString lying = File("lying.wav");
    ASSERT_TRUE(rdt::WriteStepWav(lying, cReaderRate, 2.0, 0.0, {0.25, -0.5}));
    {
        QFile f(lying);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const auto patch = [&f](qint64 At, uint32_t Value) {
            const char bytes[4] = {char(Value), char(Value >> 8), char(Value >> 16), char(Value >> 24)};
            return f.seek(At) && f.write(bytes, 4) == 4;
        };
        ASSERT_TRUE(patch(4, 36 + 0x7FFFFFF0u) && patch(40, 0x7FFFFFF0u));
    }
    auto media = rdt::MediaFor(lying, 0, 2 * cRdSec);
    TQMX_AudioStreamReader r(nullptr, astWave, 0, 1, media.get(), false, QString(), 0);
    ASSERT_TRUE(WaitLoaded(r));
    std::vector<TSample64> b;
    ASSERT_GT(Mix(r, cRdSec, cRdSec + cRdSec / 10, b), 0);
    EXPECT_NEAR(b[0].F[0], 0.25, 1e-3);
    const QString lie = "its data chunk claims 2147483632 bytes, the file holds " +
                        QString::number(2 * cReaderRate * 4) + " after the chunk's header";
    ASSERT_EQ(log.CountContaining(lie), 1) << log.Texts().join("\n").toStdString();
    for (const QString& line : log.Texts())
        if (line.contains(lie)) EXPECT_TRUE(line.contains("Loading(" + lying)) << line.toStdString();

    // An honest file says nothing of the kind.
    log.Clear();
    auto whole = rdt::MediaFor(File("step.wav"), 0, 4 * cRdSec);
    TQMX_AudioStreamReader w(nullptr, astWave, 0, 1, whole.get(), false, QString(), 0);
    ASSERT_TRUE(WaitLoaded(w));
    EXPECT_EQ(log.CountContaining("its data chunk claims"), 0);
}

// A reader whose file was missing loads once the file is there; a reload
// after Unload ends in the reader's own sink again.
TEST_F(AudioStreamReaderTest, ReloadsWhenFixedAndAfterUnloadThroughItsOwnSink) {
    zeltest::LogCapture log;
    const QString late = File("late.wav");
    QFile::remove(late);
    auto media = rdt::MediaFor(late, 0, 4 * cRdSec);
    TQMX_AudioStreamReader r(nullptr, astWave, 0, 1, media.get(), false, QString(), 0);
    r.GraphReadyEvent().Wait(30000);
    EXPECT_TRUE(r.LoadingFailed());
    std::vector<TSample64> b;
    EXPECT_EQ(Mix(r, 2 * cRdSec, 2 * cRdSec + cRdSec / 10, b), 0);

    ASSERT_TRUE(rdt::WriteStepWav(late, cReaderRate, 4.0, 1.0, {0.25, -0.5}));
    media->MediaInformator()->BuildRenderGraph(nullptr, true, false, false, true);  // the command sees the file
    r.GraphReadyEvent().Reset();
    r.TriggerUpdateStreamingMediaDataObject();
    ASSERT_TRUE(WaitLoaded(r));
    EXPECT_FALSE(r.LoadingFailed());
    EXPECT_GT(Mix(r, 2 * cRdSec, 2 * cRdSec + cRdSec / 10, b), 0);
    EXPECT_NEAR(b[0].F[0], 0.25, 1e-3);

    for (int round = 0; round < 2; ++round) {
        r.Unload();
        r.GraphReadyEvent().Reset();
        r.TriggerUpdateStreamingMediaDataObject();
        ASSERT_TRUE(WaitLoaded(r));
        std::shared_ptr<DShow::TDSGraph> g;
        r.GetGraph(g);
        ASSERT_TRUE(g);
        const auto own =
            TQMX_MediaInformator::FindFilterInGraph(g.get(), TQMX_AudioStreamReader_DSServerRendererFilter::ClassID);
        ASSERT_TRUE(own);
        EXPECT_TRUE(own->PinsOf(DShow::TPinDirection::Input).front()->IsConnected());
        EXPECT_FALSE(TQMX_MediaInformator::FindFilterInGraph(g.get(), DShow::CLSID_DSoundRender));
        b.clear();
        EXPECT_GT(Mix(r, 3 * cRdSec, 3 * cRdSec + cRdSec / 10, b), 0);
        EXPECT_NEAR(b[0].F[1], -0.5, 1e-3);
    }
}
}  // namespace

namespace {

// A WAV header that claims about 1.07 billion samples a second (no real file
// has more than 768000): a reader of a wave reference and one of the waveform
// cache (which learns the stream only from its own graph) both refuse it
// with the reason, before its decoding is set up for such a rate.
TEST_F(AudioStreamReaderTest, ASourceClaimingAnImpossibleSampleRateIsRefusedWithItsReason) {
    const QString file = File("impossible_rate.wav");
    {
        ASSERT_TRUE(rdt::WriteWav(file, cReaderRate, 1, cReaderRate, [](int64_t, int) { return 0.25; }));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const quint32 rate = 1070000000u, bytesPerSecond = 2140000000u;
        f.seek(24);
        f.write(reinterpret_cast<const char*>(&rate), 4);
        f.write(reinterpret_cast<const char*>(&bytesPerSecond), 4);
    }
    auto media = rdt::MediaFor(file, 0, cRdSec);
    for (const bool forCache : {false, true}) {
        SCOPED_TRACE(forCache ? "waveform cache's reader" : "wave reference's reader");
        zeltest::LogCapture log;
        TQMX_AudioStreamReader r(nullptr, forCache ? astNone : astWave, forCache ? -1 : 0, forCache ? -1 : 1,
                                 forCache ? nullptr : media.get(), false, forCache ? file : QString(), 0);
        r.GraphReadyEvent().Wait(30000);
        EXPECT_TRUE(r.LoadingFailed());
        EXPECT_FALSE(r.Loaded());
        EXPECT_EQ(log.CountContaining("refused: its audio claims 1070000000 samples a second, more than 768000"), 1)
            << log.Texts().join("\n").toStdString();
        std::vector<TSample64> b;
        EXPECT_EQ(Mix(r, 0, cRdSec / 10, b), 0);
    }
}

}  // namespace
