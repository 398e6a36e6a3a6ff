/*
 * Implements both ends of a line protocol: a child loop that creates one filter per factory name,
 * and a parent class that starts the child, sends a name and waits for the reply. Probe starts the
 * child when none is connected, writes the name with a line break, and ReadLine gathers bytes in
 * FPending until a line is complete. A time-out, a stop, a broken socket or an unknown answer goes
 * through End, which closes the socket and waits for the process, so the next Probe starts a new
 * one.
 */
#include "platform/media/PlatformMedia_FilterProbe.h"

#include "platform/PlatformLeakCheck.h"
#include "platform/media/PlatformMedia.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace DShow {

namespace {
// Held while both values below are stored, so a program never ends up with the arguments of
// another call.
std::mutex g_probeProgramLock;
QString g_probeProgram;
QStringList g_probeArguments;

// A call may take only part of the text: with 4 of 10 bytes taken, the next one goes on at offset
// 4. MSG_NOSIGNAL turns a closed peer into an error return; a SIGPIPE would by default end the
// calling program. After false, part of the text may already be out.
bool WriteAll(int Fd, const std::string& Text, bool Socket) {
    size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t N = Socket ? ::send(Fd, Text.data() + Done, Text.size() - Done, MSG_NOSIGNAL)
                                 : ::write(Fd, Text.data() + Done, Text.size() - Done);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) return false;
        Done += size_t(N);
    }
    return true;
}

// One line of the answer: the message without line breaks.
std::string OneLine(std::string Text) {
    // A break inside an exception text would end the answer early, and its rest would be read as
    // the answer to the next name.
    for (char& C : Text)
        if (C == '\n' || C == '\r') C = ' ';
    return Text;
}

// The first word of the returned text is what Probe tells the outcomes apart by. Exceptions stop
// here, so the loop can still serve the next name.
std::string ProbeAnswer(const std::string& Factory) {
    try {
        // The plug-in's set-up runs here; what it keeps of it is its own
        // (see TLeakCheckPause).
        const TLeakCheckPause ForeignSetUp;
        // Declared after ForeignSetUp, F is destroyed before it, so its release still falls within
        // the pause, and before the answer is written.
        const std::shared_ptr<TDSFilter> F = TDSFilter::CreateByFactory(QString::fromStdString(Factory));
        if (!F) return "failed";
        return F->IsFileSource() ? "created 1" : "created 0";
    } catch (const std::exception& E) {
        return "exception " + OneLine(E.what());
    } catch (...) {
        return "exception unknown exception";
    }
}
}  // namespace

int RunFilterProbeProcess() {
    // Ends with the program that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The answers go out on a descriptor of their own: what a plug-in prints
    // on standard output goes to standard error instead.
    const int Answers = ::dup(STDOUT_FILENO);
    if (Answers < 0) return 1;
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    // Comes after the redirection, so nothing printed during initialisation can get in front of
    // "ready".
    InitPlatformMedia();
    if (!WriteAll(Answers, "ready\n", false)) return 1;
    std::string Buffer;
    char Chunk[4096];
    for (;;) {
        // Complete lines are served before the next blocking read. From "a\nb" the loop answers
        // "a" and keeps "b" until its line break arrives.
        const size_t End = Buffer.find('\n');
        if (End != std::string::npos) {
            const std::string Factory = Buffer.substr(0, End);
            Buffer.erase(0, End + 1);
            if (!WriteAll(Answers, ProbeAnswer(Factory) + "\n", false)) return 1;
            continue;
        }
        const ssize_t N = ::read(STDIN_FILENO, Chunk, sizeof Chunk);
        if (N < 0 && errno == EINTR) continue;
        // End of input is the normal way out; a last name without a line break is dropped.
        if (N <= 0) return 0;
        Buffer.append(Chunk, size_t(N));
    }
}

void SetFilterProbeProgram(const QString& Program, const QStringList& Arguments) {
    std::lock_guard Lock(g_probeProgramLock);
    g_probeProgram = Program;
    g_probeArguments = Arguments;
}

QString FilterProbeProgram() {
    std::lock_guard Lock(g_probeProgramLock);
    return g_probeProgram;
}

TFilterProbeProcess::TFilterProbeProcess(QString Program, QStringList Arguments)
    : FProgram(std::move(Program)), FArguments(std::move(Arguments)) {}

TFilterProbeProcess::~TFilterProbeProcess() { End(); }

// Overwrites FSocket and FPid, so no process may be running; Probe calls it only while FSocket is
// negative. TRead::Line means the process said it is ready.
TFilterProbeProcess::TRead TFilterProbeProcess::Start(const std::atomic<bool>& Stop) {
    if (FProgram.isEmpty()) return TRead::Failed;
    int Pair[2];
    // Close-on-exec leaves the new program only the copies made on descriptors 0 and 1. If it also
    // inherited the parent's end, it would never see its input end.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair) != 0) return TRead::Failed;
    const QByteArray Program = FProgram.toLocal8Bit();
    // Argv points into these byte arrays, so they are complete before the pointers are taken and
    // live until the spawn returns.
    std::vector<QByteArray> Texts{Program, QByteArray(cFilterProbeArgument)};
    for (const QString& A : FArguments) Texts.push_back(A.toLocal8Bit());
    std::vector<char*> Argv;
    for (QByteArray& T : Texts) Argv.push_back(T.data());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, Pair[1], STDOUT_FILENO);
    // The process starts with no signal blocked or ignored, whatever the
    // starting thread's mask.
    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    sigset_t None, All;
    sigemptyset(&None);
    sigfillset(&All);
    posix_spawnattr_setsigmask(&Attributes, &None);
    posix_spawnattr_setsigdefault(&Attributes, &All);
    posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t Pid = -1;
    const int Failed = ::posix_spawn(&Pid, Program.constData(), &Actions, &Attributes, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attributes);
    ::close(Pair[1]);
    // The parent's copy of the child's end is closed by now; left open, it would keep recv from
    // reporting that the process has ended.
    if (Failed != 0) {
        ::close(Pair[0]);
        return TRead::Failed;
    }
    FSocket = Pair[0];
    FPid = Pid;
    // Bytes left from an earlier process would be taken for this one's first line.
    FPending.clear();
    // Ready once the media library is initialised (it reads the registry).
    QByteArray Line;
    const TRead R = ReadLine(std::chrono::seconds(30), Stop, Line);
    if (R == TRead::Line && Line == "ready") {
        ++FStarted;
        return R;
    }
    End();
    // A time-out, an early end and a wrong first line all become Failed; only a stop keeps its own
    // result.
    return R == TRead::Stopped ? R : TRead::Failed;
}

// Does nothing when no process is left, so it may be called repeatedly. The socket is closed first
// because that makes the child's read return 0. The child then has about 200 ms (20 waits of 10
// ms) before SIGKILL, and the last waitpid collects it so that no zombie stays.
void TFilterProbeProcess::End() {
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
    if (FPid <= 0) return;
    // Without its input the process ends by itself; one still creating a
    // filter is ended.
    for (int i = 0; i < 20; ++i) {
        if (::waitpid(FPid, nullptr, WNOHANG) == FPid) {
            FPid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(FPid, SIGKILL);
    while (::waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
}

TFilterProbeProcess::TRead TFilterProbeProcess::ReadLine(std::chrono::milliseconds Limit, const std::atomic<bool>& Stop,
                                                         QByteArray& Line) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    for (;;) {
        // Looked at before the stop flag and the deadline, so a line that has already arrived is
        // still returned.
        if (const qsizetype End = FPending.indexOf('\n'); End >= 0) {
            Line = FPending.left(End);
            FPending.remove(0, End + 1);
            return TRead::Line;
        }
        // Bounds the memory used for output that never contains a line break.
        if (FPending.size() > 64 * 1024) return TRead::Failed;
        if (Stop.load()) return TRead::Stopped;
        const auto Now = std::chrono::steady_clock::now();
        if (Now >= Deadline) return TRead::TimedOut;
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Now).count();
        pollfd P{FSocket, POLLIN, 0};
        // Slices of at most 50 ms let the stop flag be seen. The 1 makes up for the rounding down:
        // with 0.4 ms left, Left is 0 and poll would return at once, over and over.
        const int Ready = ::poll(&P, 1, int(std::min<long long>(50, Left + 1)));
        if (Ready < 0 && errno != EINTR) return TRead::Failed;
        if (Ready <= 0) continue;
        char Chunk[1024];
        const ssize_t N = ::recv(FSocket, Chunk, sizeof Chunk, 0);
        if (N < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (N < 0) return TRead::Failed;
        if (N == 0) return TRead::Ended;
        FPending.append(Chunk, qsizetype(N));
    }
}

// Sends one name and takes one answer. Calls must not overlap, since they share the socket and
// FPending without a lock.
TFilterProbeResult TFilterProbeProcess::Probe(const QString& Factory, std::chrono::milliseconds Limit,
                                              const std::atomic<bool>& Stop) {
    using TKind = TFilterProbeResult::TKind;
    TFilterProbeResult R;
    // Ending the process keeps names and answers in step: a late answer to one name would
    // otherwise be read as the answer to the next.
    const auto ended = [&](TKind Kind, const QString& Why) {
        End();
        R.Kind = Kind;
        R.Message = Why;
        return R;
    };
    if (FSocket < 0) {
        const TRead Started = Start(Stop);
        if (Started == TRead::Stopped) return ended(TKind::Stopped, QString());
        if (Started != TRead::Line)
            return ended(TKind::Unavailable,
                         QStringLiteral("the probe process \"") + FProgram + QStringLiteral("\" could not be started"));
    }
    if (!WriteAll(FSocket, Factory.toStdString() + "\n", true))
        return ended(TKind::Lost, QStringLiteral("the probe process ended"));
    QByteArray Line;
    switch (ReadLine(Limit, Stop, Line)) {
        case TRead::Line:
            break;
        case TRead::Stopped:
            return ended(TKind::Stopped, QString());
        case TRead::TimedOut:
            return ended(TKind::Lost, QStringLiteral("the probe process did not answer in time"));
        case TRead::Ended:
            return ended(TKind::Lost, QStringLiteral("the probe process ended"));
        case TRead::Failed:
            return ended(TKind::Lost, QStringLiteral("the probe process could not be read"));
    }
    const QString Answer = QString::fromUtf8(Line);
    if (Answer.startsWith(QLatin1String("created "))) {
        R.Kind = TKind::Created;
        R.IsFileSource = Answer.endsWith(QLatin1Char('1'));
    } else if (Answer.startsWith(QLatin1String("exception "))) {
        R.Kind = TKind::Exception;
        // 10 is the length of "exception " with its blank, so "exception bad cast" leaves "bad
        // cast".
        R.Message = Answer.mid(10);
    } else if (Answer == QLatin1String("failed")) {
        R.Kind = TKind::Failed;
    } else {
        return ended(TKind::Lost, QStringLiteral("the probe process answered \"") + Answer.left(200) + u'"');
    }
    return R;
}

}  // namespace DShow
