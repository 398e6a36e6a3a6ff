#pragma once
// A program a test starts and reads, without QProcess. Qt starts a program
// through a clone that shares the test process's memory and thread pointer
// until the exec, and the sanitizer wrappers the child runs in that time
// write the calling thread's state of the thread sanitizer: from then on the
// calling thread's lock operations went unseen, and every later handover
// between it and another thread was reported as a race. posix_spawn runs
// nothing of ours or of the sanitizer in the child.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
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
        std::vector<QByteArray> args{Program.toLocal8Bit()};
        for (const QString& a : Arguments) args.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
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

}  // namespace zeltest
