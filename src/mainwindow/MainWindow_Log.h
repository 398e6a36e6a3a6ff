#pragma once
// The main window's log routine and the system-information thread.
//
// ApplicationHintText is the routine the global log entry forwards to: it
// formats each line with its source (and, off the main thread, the thread's
// name), hands it to the log, and makes it the temporary hint of the status
// bar once start-up has finished. TSys_Infos_Thread feeds the frame-rate and
// pass-rate gauges every 500 ms.

#include "foundation/ReusableThreads.h"
#include "foundation/ZEL_Services.h"
#include "services/MainWindowServices.h"
#include "services/VisualOutputServices.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class TMainProcessingPass;

// Callable from any thread.
void ApplicationHintText(const QString& Text, bool AddToLog, const QString& Source, bool Redraw);
// With the source "ZEL Multitrack-Editor", marked for the log, and with a
// redraw when asked or while the program shuts down.
void MainWindowHintText(const QString& Text, bool Redraw = false);
// Stores the temporary hint and flags the status bar for it.
void SetTempHint(const QString& Text);
QString TempHint();
// Main thread: the status bar takes over a waiting temporary hint.
void UpdateStatusBarHint();

// The pass-rate gauge's value: passes per second since the previous reading.
int PassRate(int PassCount, int PreviousCount, uint32_t NowMS, uint32_t PreviousMS);

// The processor times of the machine's summary line ("cpu ...") of a
// /proc/stat text, in ticks: all of them and the busy part (all but idle
// and I/O wait). False for a text without such a line.
bool ParseProcStatCPUTimes(const QByteArray& Text, uint64_t& Busy, uint64_t& Total);
// The total processor load in percent between two such readings (0 when no
// time passed or the counters went back).
int CPULoadPercent(uint64_t PreviousBusy, uint64_t PreviousTotal, uint64_t Busy, uint64_t Total);

class TSys_Infos_Thread {
public:
    // Starts the thread at once; Editor's pass count and gauges are read.
    explicit TSys_Infos_Thread(TMainProcessingPass* Editor);
    // Stops the thread and waits for it.
    ~TSys_Infos_Thread();
    TSys_Infos_Thread(const TSys_Infos_Thread&) = delete;
    TSys_Infos_Thread& operator=(const TSys_Infos_Thread&) = delete;

    // One update of both gauges (what the thread does every 500 ms while
    // one of them is shown).
    void Cycle();
    // Whether a gauge is on screen; while none is, the thread sleeps until
    // one is shown again.
    void SetGaugesShown(bool Shown);
    // The gauges' hint texts of the last cycle.
    QString HintFPS() const;
    QString HintUPS() const;
    // The main pass rate of the last cycle (empty before the first).
    QString UPSText() const;
    // The error text of the last failed cycle.
    QString InfoStr_CPUUsage() const;
    // The disk load text (the cycle measures no disk load: empty).
    QString InfoStr_HDUsage() const;
    // The machine's total processor load in percent over the last cycle (0
    // before the second cycle or where /proc/stat cannot be read). The
    // cycles read the counters only while the figure is asked for: for the
    // 20 cycles (10 s) after each call, so the first call after a quiet
    // time returns the last figure.
    int CPU_Total_Current() const;

    int NumHDs = 1;

private:
    void Execute();
    void UpdateFPS();
    void UpdateUPS();
    void UpdateCPUTotal();
    bool SleepMS(int MS);
    bool WaitUntilGaugesShown();

    std::atomic<TMainProcessingPass*> MehrspurEditor;
    int32_t FPreviousCount = -1;
    uint32_t FPreviousTime = 0;
    // Guards the hint texts below.
    mutable std::mutex FTextLock;
    QString FHintFPS;
    QString FHintUPS;
    QString FUPSText;
    QString FInfoStr_CPUUsage;
    QString FInfoStr_HDUsage;
    uint64_t FPreviousBusy = 0, FPreviousTotal = 0;
    int FProcStat = -1;  // /proc/stat, kept open by the thread
    std::atomic<int> FCPUTotal{0};
    // Cycles that still read the counters.
    mutable std::atomic<int> FCPUReadCycles{0};
    // Guards FTerminated; FWake waits on it.
    std::mutex FWaitLock;
    std::condition_variable FWake;
    bool FTerminated = false;
    bool FGaugesShown = false;
    TReusableJob FThread;
};
