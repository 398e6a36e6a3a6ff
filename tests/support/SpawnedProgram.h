#pragma once
// A program a test starts and reads, without QProcess. Qt starts a program
// through a clone that shares the test process's memory and thread pointer
// until the exec, and the sanitizer wrappers the child runs in that time
// write the calling thread's state of the thread sanitizer: from then on the
// calling thread's lock operations went unseen, and every later handover
// between it and another thread was reported as a race. posix_spawn runs
// nothing of ours or of the sanitizer in the child.

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

extern char** environ;

namespace zeltest {

// Texts as the null-ended array of C strings posix_spawnp takes.
struct TCStrings {
    explicit TCStrings(const QStringList& Texts) {
        for (const QString& t : Texts) Bytes.push_back(t.toLocal8Bit());
        for (QByteArray& b : Bytes) Items.push_back(b.data());
        Items.push_back(nullptr);
    }
    std::vector<QByteArray> Bytes;
    std::vector<char*> Items;
};

// Program (looked up on PATH) with Arguments: its standard output on a pipe
// the test reads, its standard input /dev/null, its error output /dev/null
// or, with ErrorsToOutput, the same pipe. A program still running when the
// object ends is killed and reaped.
class SpawnedProgram {
public:
    SpawnedProgram(const QString& Program, const QStringList& Arguments, bool ErrorsToOutput = false) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (ErrorsToOutput)
            posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        TCStrings argv(QStringList{Program} + Arguments);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, argv.Items[0], &actions, nullptr, argv.Items.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            return;
        }
        FPid = pid;
        FOut = out[0];
    }
    ~SpawnedProgram() {
        Kill();
        if (FOut >= 0) ::close(FOut);
    }
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool Started() const { return FPid > 0; }

    // The next line of the output without its line end; empty when none
    // came within TimeoutMs or the output ended first.
    QByteArray ReadLine(int TimeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        qsizetype end;
        while ((end = FPending.indexOf('\n')) < 0)
            if (!readSome(deadline)) return {};
        const QByteArray line = FPending.left(end);
        FPending.remove(0, end + 1);
        return line;
    }

    // Reads the output to its end and waits for the program to end, within
    // TimeoutMs: true when it ended with exit code 0. Output() holds what
    // it wrote.
    bool Finish(int TimeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (readSome(deadline)) {
        }
        if (FPid <= 0) return false;
        for (;;) {
            int status = 0;
            const pid_t got = waitpid(FPid, &status, WNOHANG);
            if (got == FPid) {
                FPid = -1;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            if (got < 0 && errno != EINTR) return false;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            usleep(10000);
        }
    }
    const QByteArray& Output() const { return FPending; }

    void Kill() {
        if (FPid <= 0) return;
        ::kill(FPid, SIGKILL);
        while (waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        FPid = -1;
    }

private:
    // Appends what the program wrote by Deadline; false at the output's end
    // or past Deadline.
    bool readSome(std::chrono::steady_clock::time_point Deadline) {
        if (FOut < 0) return false;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{FOut, POLLIN, 0};
            const int ready = poll(&p, 1, int(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(FOut, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(FOut);
                FOut = -1;
                return false;
            }
            FPending.append(buffer, qsizetype(n));
            return true;
        }
    }

    pid_t FPid = -1;
    int FOut = -1;
    QByteArray FPending;
};

// A program a test starts and talks to, in the manner of QProcess (the same
// names, so that a test reads as it did), started by posix_spawnp: its
// standard input a pipe held open until closeWriteChannel(), its output and error output pipes
// a thread of its own drains (so that a program that logs much never
// blocks, whatever the test does meanwhile) or, with MergedChannels, one
// pipe. A program still running when the object ends is killed and reaped.
class SpawnedProcess : public QObject {
public:
    enum ProcessState { NotRunning, Starting, Running };
    enum ExitStatus { NormalExit, CrashExit };
    enum ProcessChannelMode { SeparateChannels, MergedChannels };
    enum ProcessChannel { StandardOutput, StandardError };

    SpawnedProcess() = default;
    ~SpawnedProcess() override { close(); }
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    void setProcessEnvironment(const QProcessEnvironment& Environment) {
        FEnvironment = Environment.toStringList();
        FOwnEnvironment = true;
    }
    void setProcessChannelMode(ProcessChannelMode Mode) { FMode = Mode; }
    void setProgram(const QString& Program) { FProgramName = Program; }
    void setArguments(const QStringList& Arguments) { FArguments = Arguments; }
    void setReadChannel(ProcessChannel Channel) { FReadChannel = Channel; }
    ProcessChannel readChannel() const { return FReadChannel; }

    void start() { start(FProgramName, FArguments); }
    void start(const QString& Program, const QStringList& Arguments) {
        close();
        FProgramName = Program;
        FArguments = Arguments;
        FExitStatus = NormalExit;
        FExitCode = 0;
        FOut.clear();
        FErr.clear();
        FSeen[0] = FArrivals[0];
        FSeen[1] = FArrivals[1];
        int in[2], out[2], err[2] = {-1, -1}, wake[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) return closeAll({in[0], in[1]});
        if (FMode == SeparateChannels && pipe2(err, O_CLOEXEC) != 0) return closeAll({in[0], in[1], out[0], out[1]});
        if (pipe2(wake, O_CLOEXEC) != 0) return closeAll({in[0], in[1], out[0], out[1], err[0], err[1]});
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, FMode == MergedChannels ? out[1] : err[1], 2);
        TCStrings argv(QStringList{Program} + Arguments);
        TCStrings envp(FEnvironment);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, argv.Items[0], &actions, nullptr, argv.Items.data(),
                                         FOwnEnvironment ? envp.Items.data() : environ);
        posix_spawn_file_actions_destroy(&actions);
        closeAll({in[0], out[1], err[1]});
        if (spawned != 0) return closeAll({in[1], out[0], err[0], wake[0], wake[1]});
        FPid = pid;
        FEverStarted = true;
        FIn = in[1];
        FWake = wake[1];
        FWakeRead = wake[0];
        FDrained = false;
        FDrain = std::thread([this, out = out[0], err = err[0]] { drain(out, err); });
    }
    bool waitForStarted(int = 30000) const { return FPid > 0; }

    ProcessState state() const {
        reap(false);
        return FPid > 0 ? Running : NotRunning;
    }
    // The id from the start until an end was taken note of (state(), a
    // wait), then 0.
    qint64 processId() const { return FPid > 0 ? FPid : 0; }
    // How it ended; on a crash, the exit code is the signal's number.
    ExitStatus exitStatus() const { return FExitStatus; }
    int exitCode() const { return FExitCode; }

    // True once the program has ended (also when it had ended before),
    // false when it still runs after Ms (-1: without a limit) or never ran.
    bool waitForFinished(int Ms = 30000) {
        if (!FEverStarted) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, Ms));
        while (!reap(false)) {
            if (Ms >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
            usleep(2000);
        }
        return true;
    }
    // True once the current channel has brought something since the last
    // such wait or read of it (also before this call), within Ms; false at
    // once when the output has ended.
    bool waitForReadyRead(int Ms = 30000) {
        std::unique_lock lock(FMutex);
        const int channel = FReadChannel == StandardOutput ? 0 : 1;
        const bool arrived = FChanged.wait_for(lock, std::chrono::milliseconds(std::max(0, Ms)), [&] {
            return FArrivals[channel] != FSeen[channel] || FDrained;
        }) && FArrivals[channel] != FSeen[channel];
        FSeen[channel] = FArrivals[channel];
        return arrived;
    }

    QByteArray readAllStandardOutput() { return take(StandardOutput); }
    QByteArray readAllStandardError() { return take(StandardError); }
    QByteArray readAll() { return take(FReadChannel); }
    // The next line of the current channel (with its line end), or what
    // came of one so far.
    QByteArray readLine() {
        std::lock_guard lock(FMutex);
        QByteArray& buffer = FReadChannel == StandardOutput ? FOut : FErr;
        FSeen[FReadChannel == StandardOutput ? 0 : 1] = FArrivals[FReadChannel == StandardOutput ? 0 : 1];
        const qsizetype end = buffer.indexOf('\n');
        const QByteArray line = end < 0 ? buffer : buffer.left(end + 1);
        buffer.remove(0, line.size());
        return line;
    }
    qint64 bytesAvailable() {
        std::lock_guard lock(FMutex);
        return (FReadChannel == StandardOutput ? FOut : FErr).size();
    }
    QByteArray peek(qint64 Bytes) {
        std::lock_guard lock(FMutex);
        return (FReadChannel == StandardOutput ? FOut : FErr).left(Bytes);
    }

    void closeWriteChannel() {
        if (FIn >= 0) ::close(FIn);
        FIn = -1;
    }

    void terminate() { sendSignal(SIGTERM); }
    void kill() { sendSignal(SIGKILL); }
    // Kills a program still running, reaps it, and lets its pipes go.
    void close() {
        if (FPid > 0 && !reap(false)) {
            ::kill(FPid, SIGKILL);
            reap(true, false);
        }
        closeWriteChannel();
        if (FDrain.joinable()) {
            const char stop = 0;
            while (::write(FWake, &stop, 1) < 0 && errno == EINTR) {
            }
            FDrain.join();
        }
        closeAll({FWake, FWakeRead});
        FWake = FWakeRead = -1;
    }

    // Runs Program to its end: its exit code, -2 when it could not start,
    // -1 when it crashed. Its output and error output go to the test's own.
    static int execute(const QString& Program, const QStringList& Arguments = {}) {
        pid_t pid = -1;
        TCStrings argv(QStringList{Program} + Arguments);
        if (posix_spawnp(&pid, argv.Items[0], nullptr, nullptr, argv.Items.data(), environ) != 0) return -2;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static void closeAll(std::initializer_list<int> Fds) {
        for (const int fd : Fds)
            if (fd >= 0) ::close(fd);
    }
    void sendSignal(int Signal) {
        if (FPid > 0 && !reap(false)) ::kill(FPid, Signal);
    }
    // True when the program has ended (and was reaped, now or before); what
    // it wrote until then is read (unless something it started keeps its
    // pipes open for longer than two seconds).
    bool reap(bool Block, bool ReadRest = true) const {
        if (FPid <= 0) return true;
        int status = 0;
        pid_t got;
        while ((got = waitpid(FPid, &status, Block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
        }
        if (got == 0) return false;
        if (got == FPid) {
            FExitStatus = WIFEXITED(status) ? NormalExit : CrashExit;
            FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        }
        FPid = -1;
        if (!ReadRest) return true;
        std::unique_lock lock(FMutex);
        FChanged.wait_for(lock, std::chrono::seconds(2), [this] { return FDrained; });
        return true;
    }
    QByteArray take(ProcessChannel Channel) {
        std::lock_guard lock(FMutex);
        const int channel = Channel == StandardOutput ? 0 : 1;
        FSeen[channel] = FArrivals[channel];
        return std::exchange(channel == 0 ? FOut : FErr, {});
    }
    // Reads both outputs until both ended or close() wakes it.
    void drain(int Out, int Err) {
        int fds[2] = {Out, Err};
        QByteArray* buffers[2] = {&FOut, &FErr};
        while (fds[0] >= 0 || fds[1] >= 0) {
            pollfd p[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {FWakeRead, POLLIN, 0}};
            if (poll(p, 3, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (p[2].revents) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i] < 0 || !p[i].revents) continue;
                char buffer[65536];
                const ssize_t n = ::read(fds[i], buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                std::lock_guard lock(FMutex);
                if (n <= 0) {
                    ::close(fds[i]);
                    fds[i] = -1;
                } else {
                    buffers[i]->append(buffer, qsizetype(n));
                    ++FArrivals[i];
                }
                FChanged.notify_all();
            }
        }
        closeAll({fds[0], fds[1]});
        std::lock_guard lock(FMutex);
        FDrained = true;
        FChanged.notify_all();
    }

    QString FProgramName;
    QStringList FArguments;
    QStringList FEnvironment;
    bool FOwnEnvironment = false;
    ProcessChannelMode FMode = SeparateChannels;
    ProcessChannel FReadChannel = StandardOutput;
    // What reaping the program sets, which a look at its state may do.
    mutable pid_t FPid = -1;
    mutable ExitStatus FExitStatus = NormalExit;
    mutable int FExitCode = 0;
    bool FEverStarted = false;
    int FIn = -1;
    // The pipe close() wakes the draining thread through.
    int FWake = -1, FWakeRead = -1;
    std::thread FDrain;
    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;
    QByteArray FOut, FErr;
    // How many reads brought something on the output and the error output.
    std::size_t FArrivals[2] = {0, 0};
    // The arrivals of each that the last wait or read took note of.
    std::size_t FSeen[2] = {0, 0};
    bool FDrained = true;
};

}  // namespace zeltest
