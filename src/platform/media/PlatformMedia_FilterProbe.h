#pragma once

// Creates filters by factory name in a process of their own: the filter scan
// loads every installed plug-in (and the libraries each one links) once, and
// some start threads that poll their hardware; in the program itself all of
// that stayed mapped and running for the whole session, and a plug-in that
// crashes while it is created ended the program. The probe process is the
// program itself, started with cFilterProbeArgument: it reads one factory
// name a line and answers each with one line, after a first line "ready"
// once the media library is initialised.

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>

namespace DShow {

// The first argument that turns the program into a probe process.
inline constexpr const char* cFilterProbeArgument = "--filter-probe";

// The probe process's main: answers the factory names read from standard
// input on standard output until the input ends; returns the exit code.
int RunFilterProbeProcess();

// The program the probes run as (with cFilterProbeArgument and Arguments
// after it); empty (the default) creates the filters in this process.
void SetFilterProbeProgram(const QString& Program, const QStringList& Arguments = {});
QString FilterProbeProgram();

struct TFilterProbeResult {
    enum class TKind {
        Created,     // the filter was made (and released again)
        Failed,      // its factory gave no filter
        Exception,   // its creation threw (Message)
        Lost,        // the probe process ended or did not answer in time
        Stopped,     // the caller's stop flag was set while it waited
        Unavailable  // no probe process could be started (Message)
    };
    TKind Kind = TKind::Lost;
    bool IsFileSource = false;
    QString Message;
};

// One probe process, started at the first probe and again after one that
// ended it; ended (and waited for) when the object goes.
class TFilterProbeProcess {
public:
    TFilterProbeProcess(QString Program, QStringList Arguments);
    ~TFilterProbeProcess();
    TFilterProbeProcess(const TFilterProbeProcess&) = delete;
    TFilterProbeProcess& operator=(const TFilterProbeProcess&) = delete;
    // Creates the filter of a factory in the process: waits at most Limit
    // for the answer (then the process is ended: Lost) and returns Stopped
    // within 50 ms of Stop being set.
    TFilterProbeResult Probe(const QString& Factory, std::chrono::milliseconds Limit, const std::atomic<bool>& Stop);
    // The processes started so far (that said they were ready).
    int Started() const { return FStarted; }

private:
    enum class TRead { Line, Ended, TimedOut, Stopped, Failed };
    // The next line the process writes, within Limit.
    TRead ReadLine(std::chrono::milliseconds Limit, const std::atomic<bool>& Stop, QByteArray& Line);
    TRead Start(const std::atomic<bool>& Stop);
    void End();
    QString FProgram;
    QStringList FArguments;
    int FSocket = -1;
    int FPid = -1;
    int FStarted = 0;
    QByteArray FPending;  // what was read past the last answer
};

}  // namespace DShow
