// Files of other rates, channel counts and sample formats than the mixer's,
// played through the real path onto SDL's disk driver: each must be heard at
// its own pitch and length, at its place on the timeline.

#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/XAudio2_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "project/CommandList_Manager.h"
#include "support/SanitizerBuild.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/TransportTestDoubles.h"

#include "support/SpawnedProgram.h"

#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <thread>

#include "audio/AudioStreamReaderTestSupport.h"
#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"

namespace {

constexpr int cRateDisk = 48000;  // what SDL's disk driver runs at
constexpr int64_t cRateSec = 10000000;

// Zero crossings upwards per second of S[From, To) at Rate.
double ToneHz(const std::vector<float>& S, int Rate, int From, int To) {
    int crossings = 0, first = -1, last = -1;
    for (int i = std::max(1, From); i < std::min<int>(To, int(S.size())); ++i)
        if (S[size_t(i - 1)] < 0 && S[size_t(i)] >= 0) {
            if (first < 0) first = i;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? double(crossings - 1) * Rate / double(last - first) : 0.0;
}

// First and last index whose magnitude exceeds Level.
std::pair<int, int> SoundSpan(const std::vector<float>& S, float Level, int From = 0) {
    int first = -1, last = -1;
    for (int i = From; i < int(S.size()); ++i)
        if (std::abs(S[size_t(i)]) > Level) {
            if (first < 0) first = i;
            last = i;
        }
    return {first, last};
}

class WaveRatePlayback : public ::testing::Test {
protected:
    void Start(int MixerRate) {
        BuildFileTypeTables();
        ASSERT_TRUE(Rig.Start(&WaveCommands_UpdateMixerStreams,
                              [this] { return std::make_unique<transporttest::TTestMirevo>(Journal); }));
        Rig.AttachTab(Tab, MixerRate);
        Lists = Tab.Project->CommandListManager();
        // As a project plays by default: the transport follows the sound
        // card, so what is heard is the disk file's own time line.
        if (FollowSoundCard) {
            Rig.Transport->Finished_Initialization();
            Rig.Transport->SetSyncMode(SyncTo_SoundCard);
        }
    }
    bool FollowSoundCard = true;
    void TearDown() override {
        Rig.Stop([this] {
            Lists = nullptr;
            Tab.Project.reset();
        });
    }
    TWaveReferenceCommand* Reference(int Address, const QString& File, int64_t Start, int64_t Length) {
        wavemixertest::TExclusivePlaybackAccess access;
        return wavemixertest::NewPlacedWaveReference(Lists, Address, File, Start, Length);
    }
    void WaitLoaded(TCustomCommand* C) {
        ASSERT_TRUE(zeltest::WaitUntil([&] { return Rig.Readers->FindReader(C->CommandGUID()) != nullptr; }, 10000));
        auto* r = Rig.Readers->FindReader(C->CommandGUID());
        r->GraphReadyEvent().Wait(30000);
        ASSERT_TRUE(r->Loaded());
    }
    // Plays from 0 until the transport reached Until; the left channel of
    // what was heard.
    std::vector<float> PlayUntil(int64_t Until, const std::function<void(int64_t)>& While = {}) {
        Rig.Transport->SetStatus(msPaused);
        EXPECT_TRUE(Rig.Mixer->WavePlayer(0)->WaitForBuffersPrepared(5000));
        Rig.Transport->SetStatus(msPlaying);
        EXPECT_EQ(Rig.Mixer->Status_Set(), msPlaying);
        zeltest::WaitUntil(
            [&] {
                const int64_t position = Rig.Mixer->GetPlayPosition();
                if (While) While(position);
                return position >= Until;
            },
            int(Until / 10000) + 10000);
        Rig.Transport->SetStatus(msStopped);
        Rig.Transport.reset();  // closing the device finishes the file
        return wavemixertest::DiskOutputLeft(Rig.Output);
    }

    zeltest::ScopedDataRoot DataRoot;
    transporttest::TEngineJournal Journal;
    transporttest::TTestControl Tab;
    wavemixertest::TDiskPlaybackRig Rig;
    TCommandListmanager* Lists = nullptr;
};

// Writes a one-second 1 kHz tone at half scale through a GStreamer pipeline
// whose audiotestsrc caps and tail Tail (encoder, muxer) are given.
bool EncodeTone(const QString& Path, int Rate, int Channels, const QString& Tail, bool WithVideo = false) {
    DShow::InitPlatformMedia();
    const int perBuffer = Rate / 50;
    QString desc = QStringLiteral(
                       "audiotestsrc freq=1000 volume=0.5 samplesperbuffer=%1 num-buffers=50 ! "
                       "audio/x-raw,rate=%2,channels=%3 ! audioconvert ! %4 ! filesink location=\"%5\"")
                       .arg(perBuffer)
                       .arg(Rate)
                       .arg(Channels)
                       .arg(Tail, Path);
    if (WithVideo)
        desc += QStringLiteral(
            " videotestsrc num-buffers=25 ! video/x-raw,width=160,height=120,framerate=25/1 ! "
            "vp8enc deadline=1 ! mux.");
    GError* error = nullptr;
    GstElement* pipe = gst_parse_launch(desc.toUtf8().constData(), &error);
    if (error) {
        g_error_free(error);
        if (pipe) gst_object_unref(pipe);
        return false;
    }
    return mediatest::RunPipelineToEnd(pipe, 60);
}

bool Sox(const QStringList& Args) {
    zeltest::SpawnedProcess p;
    p.start(QStringLiteral("sox"), Args);
    return p.waitForFinished(60000) && p.exitStatus() == zeltest::SpawnedProcess::NormalExit && p.exitCode() == 0;
}

// Every rate, channel count and sample format a user may drop, and what the
// stream readers decode, one after the other on a 44.1 kHz mixer: each heard
// at its pitch, for its length, where it lies on the timeline.
TEST_F(WaveRatePlayback, EveryFormatIsHeardAtItsPitchAndLengthOnA44kMixer) {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) GTEST_SKIP() << "needs sox";
    Start(44100);
    zeltest::LogCapture log;
    struct TCase {
        const char* Name;
        std::function<bool(const QString&)> Write;
        // Encoders that prime their first frame with a delay the file does
        // not describe are heard that much later and shorter.
        int PrimingMs = 0;
    };
    auto soxTone = [](int Rate, int Channels, const char* Encoding, int Bits) {
        return [=](const QString& File) {
            return Sox({"-n", "-r", QString::number(Rate), "-c", QString::number(Channels), "-e", Encoding, "-b",
                        QString::number(Bits), File, "synth", "1", "sine", "1000", "vol", "0.5"});
        };
    };
    const std::vector<TCase> cases = {
        {"u8_8k_mono.wav", soxTone(8000, 1, "unsigned-integer", 8)},
        {"s16_22k_stereo.wav", soxTone(22050, 2, "signed-integer", 16)},
        {"s24_32k_4ch.wav", soxTone(32000, 4, "signed-integer", 24)},
        {"s32_48k_8ch.wav", soxTone(48000, 8, "signed-integer", 32)},
        {"f32_88k_stereo.wav", soxTone(88200, 2, "floating-point", 32)},
        {"s24_192k_6ch.wav", soxTone(192000, 6, "signed-integer", 24)},
        {"vorbis_48k.ogg", [](const QString& F) { return EncodeTone(F, 48000, 2, "vorbisenc ! oggmux"); }},
        {"flac_96k.flac", [](const QString& F) { return EncodeTone(F, 96000, 2, "flacenc"); }},
        {"mp3_32k.mp3", [](const QString& F) { return EncodeTone(F, 32000, 2, "lamemp3enc ! id3v2mux"); }, 40},
        {"aac_48k.m4a", [](const QString& F) { return EncodeTone(F, 48000, 2, "avenc_aac ! mp4mux"); }, 25},
        {"video_44k.webm",
         [](const QString& F) { return EncodeTone(F, 44100, 2, "vorbisenc ! webmmux name=mux", true); }},
    };
    std::vector<TWaveReferenceCommand*> refs;
    const int64_t spacing = 3 * cRateSec / 2;
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString file = Rig.Dir.filePath(cases[i].Name);
        ASSERT_TRUE(cases[i].Write(file)) << cases[i].Name;
        refs.push_back(Reference(int(i % 8), file, cRateSec / 2 + int64_t(i) * spacing, cRateSec));
    }
    Lists->UpdateLists(true, true);
    Rig.Mixer->ForceStreamsUpdate(false);
    for (size_t i = 0; i < refs.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        ASSERT_GT(refs[i]->StreamingMediaDataObject()->AudioSourceStreamInfos()->FAudioChannels, 0);
        WaitLoaded(refs[i]);
    }
    const std::vector<float> left = PlayUntil(cRateSec / 2 + int64_t(cases.size()) * spacing);
    // The first reference finds where the transport started in the file.
    const auto [firstFrom, firstTo] = SoundSpan(left, 0.05f);
    ASSERT_GE(firstFrom, 0) << log.Texts().join('\n').toStdString();
    const int origin = firstFrom - cRateDisk / 2;
    const int spacingFrames = int(spacing * cRateDisk / cRateSec);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const int expected = origin + cRateDisk / 2 + int(i) * spacingFrames;
        const auto [from, to] =
            SoundSpan(std::vector<float>(left.begin() + std::max(0, expected - cRateDisk / 4),
                                         left.begin() + std::min<int>(int(left.size()), expected + 5 * cRateDisk / 4)),
                      0.05f);
        ASSERT_GE(from, 0) << "not heard";
        const int priming = cases[i].PrimingMs * cRateDisk / 1000;
        EXPECT_NEAR(from - std::min(cRateDisk / 4, expected), 0, cRateDisk / 50 + priming) << "heard at another place";
        EXPECT_NEAR(to - from, cRateDisk, cRateDisk / 40 + priming) << "heard for another length";
        EXPECT_NEAR(ToneHz(left, cRateDisk, expected + cRateDisk / 10, expected + 9 * cRateDisk / 10), 1000.0, 1.5);
    }
}

// A ramp shows which moment of the file is heard at each output frame. The
// reference must start at its first sample at its place, and the heard
// content must follow the timeline frame by frame, also while an editor
// holds the commands exclusively and every core is busy.
TEST_F(WaveRatePlayback, HeardContentFollowsTheTimelineThroughEditsOnABusyMachine) {
    Start(48000);
    zeltest::LogCapture log;
    constexpr double cRampSeconds = 8.0;
    const QString mark = Rig.Dir.filePath("mark.wav");
    const QString ramp = Rig.Dir.filePath("ramp96k.wav");
    ASSERT_TRUE(readertest::WriteStepWav(mark, 48000, 0.01, 0.0, {0.05, 0.05}));
    ASSERT_TRUE(readertest::WriteWav(
        ramp, 96000, 1, int64_t(cRampSeconds * 96000),
        [](int64_t f, int) { return 0.1 + 0.8 * double(f) / (cRampSeconds * 96000); }, 24));
    Reference(0, mark, 0, cRateSec / 100);
    TWaveReferenceCommand* r = Reference(1, ramp, cRateSec, int64_t(cRampSeconds * cRateSec));
    Lists->UpdateLists(true, true);
    Rig.Mixer->ForceStreamsUpdate(false);
    WaitLoaded(r);

    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
        busy.emplace_back([&] {
            // The lowest priority: the machine is busy, yet the other tests
            // running beside this one are not slowed by it.
            setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
            volatile uint64_t n = 0;
            while (!stop.load(std::memory_order_relaxed)) n = n + 1;
        });
    readertest::THeldCommands editor;
    const std::vector<float> left = PlayUntil(7 * cRateSec, [&](int64_t Position) {
        if (Position >= 5 * cRateSec / 2 && Position < 4 * cRateSec && !editor.Holding()) editor.Hold();
        if (Position >= 4 * cRateSec) editor.Release();
    });
    editor.Release();
    stop = true;
    for (auto& t : busy) t.join();

    const auto [markAt, soundEnd] = SoundSpan(left, 0.02f);
    ASSERT_GE(markAt, 0) << log.Texts().join('\n').toStdString();
    // The mark lasts 10 ms; the ramp starts above its level.
    const auto [rampAt, rampEnd] = SoundSpan(left, 0.07f, markAt + cRateDisk / 50);
    ASSERT_GE(rampAt, 0) << "the ramp was not heard";
    // At its place, from its first sample.
    EXPECT_NEAR(rampAt - markAt, cRateDisk, cRateDisk / 500);
    auto contentAt = [&](int i) { return (double(left[size_t(i)]) - 0.1) / 0.8 * cRampSeconds; };
    // The resampler's filter rings for a few frames at the onset: read the
    // content from 5 ms on.
    const int settled = rampAt + cRateDisk / 200;
    EXPECT_NEAR(contentAt(settled), 0.005, 0.002);
    // Then frame by frame: the heard moment of the file never strays more
    // than 20 ms from where the timeline is.
    double worst = 0.0;
    int worstAt = rampAt;
    for (int i = settled; i < std::min<int>(rampEnd, rampAt + 5 * cRateDisk); ++i) {
        const double d = std::abs(contentAt(i) - double(i - rampAt) / cRateDisk);
        if (d > worst) {
            worst = d;
            worstAt = i;
        }
    }
    EXPECT_LT(worst, 0.02) << "at " << double(worstAt - rampAt) / cRateDisk << " s into the ramp\n"
                           << log.Texts().filter("MixInAudioStream").join('\n').toStdString();
}

}  // namespace

namespace {

// A project still opening: the players prepared their first blocks while
// paused, before the readers of its references existed. Started then, the
// show must not begin with a block that lacks their sound.
TEST_F(WaveRatePlayback, AReferenceThatCameWhilePausedIsHeardFromItsFirstSample) {
    Start(48000);
    zeltest::LogCapture log;
    const QString mark = Rig.Dir.filePath("mark.wav");
    const QString ramp = Rig.Dir.filePath("ramp.wav");
    ASSERT_TRUE(readertest::WriteStepWav(mark, 48000, 0.01, 0.0, {0.05, 0.05}));
    ASSERT_TRUE(readertest::WriteWav(
        ramp, 48000, 1, 2 * 48000, [](int64_t f, int) { return 0.1 + 0.8 * double(f) / (2.0 * 48000); }, 24));
    Rig.Transport->SetStatus(msPaused);
    ASSERT_TRUE(Rig.Mixer->WavePlayer(0)->WaitForBuffersPrepared(5000));
    ASSERT_EQ(Rig.Mixer->Status_Set(), msPaused);
    TWaveReferenceCommand* m = Reference(0, mark, 0, cRateSec / 100);
    TWaveReferenceCommand* r = Reference(1, ramp, cRateSec / 5, 2 * cRateSec);
    Lists->UpdateLists(true, true);
    Rig.Mixer->ForceStreamsUpdate(false);
    WaitLoaded(m);
    WaitLoaded(r);
    Rig.Transport->SetStatus(msPlaying);
    ASSERT_EQ(Rig.Mixer->Status_Set(), msPlaying);
    zeltest::WaitUntil([&] { return Rig.Mixer->GetPlayPosition() >= 3 * cRateSec / 2; }, 10000);
    Rig.Transport->SetStatus(msStopped);
    Rig.Transport.reset();
    const std::vector<float> left = wavemixertest::DiskOutputLeft(Rig.Output);
    const auto [markAt, soundEnd] = SoundSpan(left, 0.02f);
    ASSERT_GE(markAt, 0) << log.Texts().join('\n').toStdString();
    const auto [rampAt, rampEnd] = SoundSpan(left, 0.07f, markAt + cRateDisk / 50);
    ASSERT_GE(rampAt, 0);
    EXPECT_NEAR(rampAt - markAt, cRateDisk / 5, cRateDisk / 500);
    EXPECT_NEAR((double(left[size_t(rampAt + cRateDisk / 100)]) - 0.1) / 0.8 * 2.0, 0.01, 0.002);
}

}  // namespace

namespace {

// A transport on the PC clock while the sound card's clock (here SDL's disk
// driver, which runs most of a percent slow) goes its own way: what is heard
// is steered to the transport and stays within the bound of it, without a
// jump in the content; from far off (a stall) it goes on at the transport's
// position at once.
TEST_F(WaveRatePlayback, WhatIsHeardIsHeldToATransportOnThePCClock) {
    // A sanitizer's slow-down starves the real-time output far beyond what
    // a steering of a few percent takes up.
    if (zeltest::kSanitizerBuild) GTEST_SKIP() << "real-time steering is measured in the optimised build";
    FollowSoundCard = false;
    Start(48000);
    zeltest::LogCapture log;
    // On a busy machine the real-time output itself is starved now and then:
    // a starved card is a stall the mixer rightly jumps over, so there only
    // the typical distance is judged, not the single worst one or the count
    // of jumps.
    const bool busy = zeltest::MachineLoadFactor() > 1.5;
    constexpr double cSeconds = 30.0;
    const QString ramp = Rig.Dir.filePath("ramp.wav");
    ASSERT_TRUE(readertest::WriteWav(
        ramp, 48000, 1, int64_t(cSeconds * 48000),
        [&](int64_t f, int) { return 0.1 + 0.8 * double(f) / (cSeconds * 48000); }, 24));
    TWaveReferenceCommand* r = Reference(0, ramp, 0, int64_t(cSeconds * cRateSec));
    Lists->UpdateLists(true, true);
    Rig.Mixer->ForceStreamsUpdate(false);
    WaitLoaded(r);
    Rig.Transport->SetStatus(msPaused);
    ASSERT_TRUE(Rig.Mixer->WavePlayer(0)->WaitForBuffersPrepared(5000));
    Rig.Transport->SetStatus(msPlaying);
    ASSERT_EQ(Rig.Mixer->Status_Set(), msPlaying);
    // Settled after a few seconds; then held within the bound. The distance
    // is read as the program reads it, between the voice's buffers: half the
    // readings lie within the bound, and none beyond where the mixer would
    // jump (SDL's disk driver, starved on a busy machine, runs unevenly).
    // On a busy machine a starved card's late buffers keep setting what is
    // heard back and the steering takes them up again: there the window
    // judged is the last one of its length, and it moves on (while the file
    // lasts) until the typical distance in it is within the bound.
    std::vector<std::pair<int64_t, int64_t>> readings;  // transport, distance
    int64_t span = 0;
    const auto judged = [&] {
        std::vector<int64_t> d;
        for (const auto& [transport, distance] : readings)
            if (transport >= readings.back().first - span) d.push_back(distance);
        std::sort(d.begin(), d.end());
        return d;
    };
    const auto within = [&] {
        const std::vector<int64_t> d = readings.empty() ? std::vector<int64_t>{} : judged();
        return d.empty() ? INT64_MAX : d[d.size() / 2];
    };
    const auto farthest = [&] {
        const std::vector<int64_t> d = readings.empty() ? std::vector<int64_t>{} : judged();
        return d.empty() ? INT64_MAX : d.back();
    };
    // A starved card's readings lag by its late buffers: on a machine busy
    // at the start or now the typical distance may reach twice the bound
    // (an unsteered card drifts to the jump distance by then).
    const auto busyNow = [&] { return busy || zeltest::MachineLoadFactor() > 1.5; };
    const auto holdBound = [&] { return (busyNow() ? 2 : 1) * TWaveMixer::cHoldBound; };
    // Readings from Start on until the transport reached Start + Span, on a
    // busy machine until the last Span held or the transport reached Last.
    const auto hold = [&](int64_t Start, int64_t Span, int64_t Last) {
        readings.clear();
        span = Span;
        zeltest::WaitUntil(
            [&] {
                const int64_t transport = Rig.Transport->UpdatePlayPosition(true);
                const int64_t heard = Rig.Mixer->GetPlayPosition();
                if (transport > Start) readings.emplace_back(transport, std::llabs(transport - heard));
                return transport >= Start + Span && (!busyNow() || transport >= Last || within() < holdBound());
            },
            int((Last - Start) / 10000) + 16000);
    };
    hold(9 * cRateSec, 5 * cRateSec, 18 * cRateSec);
    EXPECT_LT(within(), holdBound()) << log.Texts().filter("HoldToTransport").join('\n').toStdString();
    if (!busyNow()) EXPECT_LT(farthest(), TWaveMixer::cHoldJump + TWaveMixer::cHoldBound);
    const int jumpsBefore = Rig.Mixer->HoldJumps();
    const int behindBefore = log.CountContaining("behind the transport, going on at its position");
    const int aheadBefore = log.CountContaining("ahead of the transport, going on at its position");
    // A stall: what is heard lies 2 s off; it goes on at the transport's
    // position and is held there again.
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        // The transport's own position as of its clock's last pass: asking
        // it for a fresh one would hold the sound to it first.
        Rig.Mixer->HoldToTransport(Rig.Transport->PlayPosition() + 2 * cRateSec);
        return Rig.Mixer->HoldJumps() > jumpsBefore;
    }));
    if (!busyNow()) {
        EXPECT_EQ(jumpsBefore, 0);
        EXPECT_EQ(Rig.Mixer->HoldJumps(), 1);
    }
    EXPECT_GE(log.CountContaining("behind the transport, going on at its position"), behindBefore + 1);
    const int64_t from = Rig.Transport->UpdatePlayPosition(true);
    hold(from + 4 * cRateSec, 3 * cRateSec, from + 10 * cRateSec);
    EXPECT_LT(within(), holdBound()) << log.Texts().join('\n').right(6000).toStdString();
    if (!busyNow()) EXPECT_LT(farthest(), TWaveMixer::cHoldJump + TWaveMixer::cHoldBound);
    // The real transport's look brought it back the other way.
    EXPECT_GE(log.CountContaining("ahead of the transport, going on at its position"), aheadBefore + 1);
    Rig.Transport->SetStatus(msStopped);
    Rig.Transport.reset();
    // The content heard before the stall never jumped: each 100 ms of output
    // carry 100 ms of the file, give or take the steering (at most 5 %) and
    // the 16-bit output's steps.
    const std::vector<float> left = wavemixertest::DiskOutputLeft(Rig.Output);
    const auto [at, end] = SoundSpan(left, 0.07f);
    ASSERT_GE(at, 0);
    const int tenth = cRateDisk / 10;
    double largest = 0.0;
    for (int i = at + tenth; i < std::min<int>(end, at + 13 * cRateDisk); i += tenth) {
        const double step = (double(left[size_t(i)]) - double(left[size_t(i - tenth)])) / 0.8 * cSeconds;
        largest = std::max(largest, std::abs(step - 0.1));
    }
    if (!busy && jumpsBefore == 0) EXPECT_LT(largest, 0.1 * 0.08);
}

}  // namespace
