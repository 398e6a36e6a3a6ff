// A show of sound cues spread over ten minutes, played by the program as an
// unattended show is: opened with a silent start, started by a second
// instance, its sound written by SDL's disk driver. The driver writes into a
// pipe that the test reads at several times real time and the driver waits
// for nothing else, so the sound card (the transport's clock, a project's
// default) runs the show at that pace. Each cue must be heard at its place,
// for its whole length.
#include "app/ProgramProcessFixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using apptest::kProgramTimeoutMs;

constexpr int cDiskRate = 48000;  // the disk driver's float stereo frames
constexpr int cFrameBytes = 8;
constexpr int cCueSeconds = 3;

// Three seconds of a 1 kHz tone at 0.4, 48 kHz stereo.
QByteArray CueWav() {
    QByteArray data;
    for (int i = 0; i < cCueSeconds * cDiskRate; ++i) {
        const qint16 v = qint16(std::lround(0.4 * 32767 * std::sin(2 * M_PI * 1000.0 * i / cDiskRate)));
        for (int c = 0; c < 2; ++c) data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    auto le32 = [](quint32 v) {
        return QByteArray() + char(v & 0xff) + char((v >> 8) & 0xff) + char((v >> 16) & 0xff) + char(v >> 24);
    };
    auto le16 = [](quint16 v) { return QByteArray() + char(v & 0xff) + char(v >> 8); };
    return "RIFF" + le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(2) + le32(cDiskRate) +
           le32(cDiskRate * 4) + le16(4) + le16(16) + "data" + le32(quint32(data.size())) + data;
}

// Where the left channel sounds, in 10 ms slices of the float stereo frames
// it is given: spans of (first, last) frame.
class TSoundSpans {
public:
    void Add(const char* Data, qsizetype Size) {
        FPending.append(Data, Size);
        constexpr qsizetype slice = cDiskRate / 100 * cFrameBytes;
        qsizetype at = 0;
        for (; at + slice <= FPending.size(); at += slice) {
            float peak = 0;
            for (qsizetype i = at; i < at + slice; i += cFrameBytes) {
                float v;
                std::memcpy(&v, FPending.constData() + i, 4);
                peak = std::max(peak, std::abs(v));
            }
            const bool on = peak > 0.1f;
            if (on && !FOn) Spans.push_back({Frames, Frames});
            Frames += cDiskRate / 100;
            if (on) Spans.back().second = Frames;
            FOn = on;
        }
        FPending.remove(0, at);
    }
    std::vector<std::pair<qint64, qint64>> Spans;
    qint64 Frames = 0;

private:
    QByteArray FPending;
    bool FOn = false;
};

// The sound card: reads the driver's pipe at Pace times real time on a
// thread of its own at a raised priority, as a card's hardware plays at its
// pace whatever befalls the program or this test's main loop on a busy
// machine. Time that the driver lost is not made up by reading faster
// afterwards (no card plays faster than its clock; a card that did so would
// run ahead of the PC clock and drain the player's queued blocks at once):
// at most cCatchUpMs of its clock is read at once.
class TPacedCard {
public:
    TPacedCard(int Pipe, int Pace) : FPipe(Pipe), FPace(Pace), FThread([this] { Run(); }) {}
    ~TPacedCard() {
        FStop = true;
        FThread.join();
    }
    TPacedCard(const TPacedCard&) = delete;
    TPacedCard& operator=(const TPacedCard&) = delete;

    // The card's clock starts anew from what it has read so far.
    void Restart() {
        std::lock_guard<std::mutex> lock(FLock);
        FGivenAtStart = FGiven;
        FStart = std::chrono::steady_clock::now();
    }
    // From now on the pipe is read as fast as the driver writes.
    void Unpace() { FPaced = false; }
    TSoundSpans Heard() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FHeard;
    }

private:
    static constexpr int cCatchUpMs = 250;

    void Run() {
        // A refusal leaves the thread as it is.
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), -10);
        std::vector<char> chunk(1 << 16);
        const qint64 perMs = qint64(FPace) * cDiskRate / 1000 * cFrameBytes;
        while (!FStop) {
            {
                std::lock_guard<std::mutex> lock(FLock);
                qint64 allowed = FGiven + qint64(chunk.size());
                if (FPaced) {
                    const qint64 ms =
                        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart)
                            .count();
                    allowed = FGivenAtStart + ms * perMs;
                    if (allowed > FGiven + cCatchUpMs * perMs) {
                        FGivenAtStart -= allowed - FGiven - cCatchUpMs * perMs;
                        allowed = FGiven + cCatchUpMs * perMs;
                    }
                }
                while (FGiven < allowed) {
                    const ssize_t n =
                        ::read(FPipe, chunk.data(), size_t(std::min<qint64>(qint64(chunk.size()), allowed - FGiven)));
                    if (n <= 0) break;
                    FHeard.Add(chunk.data(), n);
                    FGiven += n;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    const int FPipe;
    const int FPace;
    mutable std::mutex FLock;
    TSoundSpans FHeard;
    qint64 FGiven = 0, FGivenAtStart = 0;
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
    std::atomic<bool> FPaced{true}, FStop{false};
    std::thread FThread;
};

class WaveShowProgram : public apptest::ProgramProcessTest {
protected:
    // Plays a project of three-second cues at Cues (seconds) on the sound
    // card's clock or the PC clock, the pipe read at Pace times real time,
    // until the last cue and two seconds after it have been heard. The
    // spans where sound was heard (frames of the pipe; empty after a
    // failure); the program's log in Log.
    std::vector<std::pair<qint64, qint64>> PlayShow(const std::vector<int>& Cues, bool PCClock, int Pace) {
        const QString cue = FHome.filePath(QStringLiteral("cue.wav"));
        {
            QFile f(cue);
            if (!f.open(QIODevice::WriteOnly)) return {};
            f.write(CueWav());
        }
        QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                             QStringLiteral("Is-WideStringFile=1"),
                             QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                             QStringLiteral("Version=6.00"),
                             QStringLiteral("[WaveMixer]"),
                             QStringLiteral("SampleRate=44100"),
                             QStringLiteral("Channels=2"),
                             QStringLiteral("[GlobalMediaManager]"),
                             QStringLiteral("Syncmode=%1").arg(PCClock ? 1 : 0),
                             QStringLiteral("[Global_Settings]"),
                             QStringLiteral("TrackCount=1"),
                             QStringLiteral("[TrackInfos_0]"),
                             QStringLiteral("Type=TWaveSpurControl"),
                             QStringLiteral("Address=0"),
                             QStringLiteral("[Project_Globals]"),
                             QStringLiteral("CommandCount=%1").arg(Cues.size())};
        for (size_t i = 0; i < Cues.size(); ++i)
            lines << QStringLiteral("[Command_%1]").arg(i) << QStringLiteral("Type=2")
                  << QStringLiteral("CommandGUID=%1").arg(i + 1) << QStringLiteral("Address=0")
                  << QStringLiteral("StartTime=%1").arg(qint64(Cues[i]) * 10000000)
                  << QStringLiteral("Duration=%1").arg(qint64(cCueSeconds) * 10000000)
                  << QStringLiteral("WaveFile=") + cue;
        const QString project = WriteProjectLines(QStringLiteral("cues"), lines);
        const QString output = FHome.filePath(QStringLiteral("show.pipe"));
        if (::mkfifo(output.toLocal8Bit().constData(), 0600) != 0) return {};
        const int pipe = ::open(output.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        if (pipe < 0) return {};
        const auto closePipe = qScopeGuard([pipe] { ::close(pipe); });
        FEnvironment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
        FEnvironment.insert(QStringLiteral("SDL_DISKAUDIOFILE"), output);
        FEnvironment.insert(QStringLiteral("SDL_DISKAUDIODELAY"), QStringLiteral("0"));

        QString log;
        TPacedCard card(pipe, Pace);
        // Each time the output ran dry for the player, with where in its play
        // (the log keeps only its end).
        Dry.clear();
        QString unread;
        const QRegularExpression dry(QStringLiteral(R"(ran dry for ([\d.]+) ms after ([-\d.]+) ms of play)"));
        const auto serve = [&](zeltest::SpawnedProcess& Program, int MS) {
            QDeadlineTimer until(MS);
            do {
                Program.waitForReadyRead(5);
                const QString text = QString::fromUtf8(Program.readAllStandardError());
                unread += text;
                const qsizetype end = unread.lastIndexOf(QLatin1Char('\n')) + 1;
                for (auto it = dry.globalMatch(unread.left(end)); it.hasNext();) {
                    const auto m = it.next();
                    Dry.push_back({m.captured(2).toDouble() / 1000, m.captured(1).toDouble() / 1000});
                }
                unread.remove(0, end);
                log = (log + text).right(200000);
            } while (!until.hasExpired() && Program.state() == zeltest::SpawnedProcess::Running);
        };

        auto program = Start({QStringLiteral(".SILENT_START"), project});
        QDeadlineTimer opening(kProgramTimeoutMs);
        while (!log.contains(QStringLiteral("Opening project OK [") + project) && !opening.hasExpired() &&
               program->state() == zeltest::SpawnedProcess::Running)
            serve(*program, 100);
        if (!log.contains(QStringLiteral("Opening project OK [") + project)) {
            ADD_FAILURE() << "the project did not open\n" << log.right(4000).toStdString();
            return {};
        }
        // The output window takes its saved size after the open, and the
        // renderer initialises again for it, pausing a show that plays: an
        // unattended start comes once the program has settled.
        QDeadlineTimer settling(kProgramTimeoutMs);
        const auto settled = [&] {
            const qsizetype reinit = log.lastIndexOf(QStringLiteral("Force Re-Init"));
            return log.contains(QStringLiteral("Opening project ready")) &&
                   (reinit < 0 || log.indexOf(QStringLiteral("Renderer_Initialize done"), reinit) >= 0);
        };
        for (int quiet = 0;
             quiet < 10 && !settling.hasExpired() && program->state() == zeltest::SpawnedProcess::Running;) {
            serve(*program, 100);
            quiet = settled() ? quiet + 1 : 0;
        }
        card.Restart();
        auto second = Start({QStringLiteral(".START_0")});
        while (second->state() != zeltest::SpawnedProcess::NotRunning &&
               program->state() == zeltest::SpawnedProcess::Running) {
            second->waitForFinished(10);
            serve(*program, 10);
        }
        // Until the last cue's place and some seconds more have been heard (the
        // sound began before the start).
        // Silence a late block leaves comes on top of the show's time, so on
        // the sound card's clock the last cue lies at least as far after the
        // first one in the pipe as in the show (on the PC clock a late driver
        // may bring it up to a second or two closer); it has been heard once
        // two seconds of silence follow it. A count of frames would end the
        // show before its last cue on a machine that left much silence.
        const auto lastCueHeard = [&] {
            const TSoundSpans heard = card.Heard();
            const auto& spans = heard.Spans;
            return !spans.empty() &&
                   spans.back().first - spans.front().first >= qint64(Cues.back() - Cues.front() - 2) * cDiskRate &&
                   heard.Frames - spans.back().second >= 2 * cDiskRate;
        };
        QDeadlineTimer playing(kProgramTimeoutMs * 2);
        while (!lastCueHeard() && !playing.hasExpired() && program->state() == zeltest::SpawnedProcess::Running)
            serve(*program, 100);
        // The driver writes on while the program ends: the pipe is read empty
        // meanwhile, or the driver would wait on it.
        ::kill(pid_t(program->processId()), SIGTERM);
        QDeadlineTimer ending(kProgramTimeoutMs);
        card.Unpace();
        while (program->state() != zeltest::SpawnedProcess::NotRunning && !ending.hasExpired())
            program->waitForFinished(5);
        log += QString::fromUtf8(program->readAllStandardError());
        EXPECT_EQ(program->state(), zeltest::SpawnedProcess::NotRunning) << "the program did not end";
        EXPECT_EQ(program->exitStatus(), zeltest::SpawnedProcess::NormalExit) << log.right(4000).toStdString();
        EXPECT_EQ(program->exitCode(), 0) << log.right(4000).toStdString();
        if (!lastCueHeard()) {
            ADD_FAILURE() << "the show did not get to its end\n" << log.right(4000).toStdString();
            return {};
        }
        Log = log;
        return card.Heard().Spans;
    }

    // On the sound card's clock: each cue heard once, whole, at its place in
    // the player's own play (the first one tells where the show began in the
    // pipe), within Tolerance seconds. Where the output ran dry for the
    // player (a busy machine's player late with its blocks), the pipe got
    // silence while the play, which the transport follows, stood still:
    // those stretches are taken out of the pipe's time.
    void ExpectCuesOnTheSoundClock(const std::vector<std::pair<qint64, qint64>>& Spans, const std::vector<int>& Cues,
                                   double Tolerance) {
        ASSERT_FALSE(Spans.empty()) << Why(Spans);
        double before = 0;  // dry before the first cue
        for (const auto& [at, dry] : Dry)
            if (at <= Cues[0] + 1e-4) before += dry;
        const double origin = double(Spans[0].first) / cDiskRate - Cues[0] - before;
        // Seconds of play at a frame of the pipe.
        const auto play = [&](qint64 Frame) {
            const double pipe = double(Frame) / cDiskRate - origin;
            double out = 0;
            for (const auto& [at, dry] : Dry) {
                if (pipe <= at + out) break;
                out += std::min(dry, pipe - at - out);
            }
            return pipe - out;
        };
        // Stretches of silence that were the output running dry join their
        // neighbours (within the pipe's 10 ms slices).
        std::vector<std::pair<double, double>> heard;
        for (const auto& [from, to] : Spans) {
            if (!heard.empty() && play(from) - heard.back().second < 0.025)
                heard.back().second = play(to);
            else
                heard.push_back({play(from), play(to)});
        }
        ExpectCuesAt(heard, Cues, Tolerance, Spans);
    }

    // On the PC clock: each cue heard once, whole, at its place in the pipe
    // (the first one tells where the show began), within Tolerance seconds.
    void ExpectCuesOnThePCClock(std::vector<std::pair<qint64, qint64>> spans, const std::vector<int>& cues,
                                double Tolerance, double JoinGaps) {
        const std::vector<std::pair<qint64, qint64>> given = spans;
        // A busy machine's driver may find the next block late and write a
        // moment of silence. Gaps that short join their neighbours (the
        // places are what is checked here); a click of a few milliseconds (a
        // block the mixer's correction cut) is no cue.
        spans.erase(std::remove_if(spans.begin(), spans.end(),
                                   [](const auto& S) { return double(S.second - S.first) / cDiskRate < 0.1; }),
                    spans.end());
        ASSERT_FALSE(spans.empty()) << Why(given);
        // The moments of silence joined came on top of the show's time: what
        // follows is that much later in the pipe.
        std::vector<std::pair<double, double>> heard;
        const double origin = double(spans[0].first) / cDiskRate - cues[0];
        double late = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            const double from = double(spans[i].first) / cDiskRate - origin - late;
            const double to = double(spans[i].second) / cDiskRate - origin - late;
            const double gap = i > 0 ? double(spans[i].first - spans[i - 1].second) / cDiskRate : JoinGaps;
            if (gap < JoinGaps) {
                late += gap;
                heard.back().second = to - gap;
            } else {
                heard.push_back({from, to});
            }
        }
        ExpectCuesAt(heard, cues, Tolerance, given);
    }

    // Heard: where (seconds of the show) sound was heard.
    void ExpectCuesAt(const std::vector<std::pair<double, double>>& Heard, const std::vector<int>& Cues,
                      double Tolerance, const std::vector<std::pair<qint64, qint64>>& Spans) {
        ASSERT_EQ(Heard.size(), Cues.size()) << Why(Spans);
        for (size_t i = 0; i < Cues.size(); ++i) {
            SCOPED_TRACE(Cues[i]);
            EXPECT_NEAR(Heard[i].first, Cues[i], Tolerance) << Why(Spans);
            EXPECT_NEAR(Heard[i].second - Heard[i].first, cCueSeconds, Tolerance) << Why(Spans);
        }
    }

    // Where sound was heard in the pipe, where the output ran dry, and the
    // readers' end of the log.
    std::string Why(const std::vector<std::pair<qint64, qint64>>& Spans) const {
        QString s;
        for (const auto& [from, to] : Spans)
            s += QStringLiteral("%1 s .. %2 s\n").arg(double(from) / cDiskRate).arg(double(to) / cDiskRate);
        for (const auto& [at, dry] : Dry) s += QStringLiteral("dry for %1 s after %2 s of play\n").arg(dry).arg(at);
        return (s + Log.split(QLatin1Char('\n'))
                        .filter(QRegularExpression(QStringLiteral("AudioStreamReader|HoldToTransport|ran dry")))
                        .join(QLatin1Char('\n'))
                        .right(4000))
            .toStdString();
    }

    // Where the output ran dry for the player: (seconds of its play, seconds
    // of silence).
    std::vector<std::pair<double, double>> Dry;
    QString Log;
};

TEST_F(WaveShowProgram, CuesOverTenMinutesOfAShowAreEachHeardAtTheirPlace) {
    const std::vector<int> cues = {1, 30, 60, 120, 600};
    // The sound card's clock at eight times real time: ten minutes in about
    // eighty seconds (a block of the players then lasts some 60 ms of the
    // machine's time, which a busy machine still serves).
    ExpectCuesOnTheSoundClock(PlayShow(cues, false, 8), cues, 0.1);
}

// On the PC clock the show runs in real time: the cue after the first half
// minute (the first one whose reader the opening did not make) shows that
// the readers follow the show there too. The mixer is held to the PC clock,
// which the disk driver's pace only approximates (the more so on a busy
// machine, whose driver runs late): the places and lengths are looser.
TEST_F(WaveShowProgram, OnThePCClockACueAfterTheFirstHalfMinuteIsHeard) {
    const std::vector<int> cues = {1, 34};
    ExpectCuesOnThePCClock(PlayShow(cues, true, 1), cues, 1.0, 0.5);
}

}  // namespace
