/*
 * Passes hint lines from any thread on to the console, the log, the splash and the status bar, and
 * runs the background thread that measures frame rate, main pass rate and CPU load. A hint is
 * formatted once in ApplicationHintText; its status bar part is only stored there, and
 * UpdateStatusBarHint fetches it later on the main thread. The measuring thread blocks while the
 * gauges are hidden and otherwise runs a cycle after each half-second sleep. It writes into the
 * gauges under their own lock and keeps its texts under FTextLock, where the getters copy them.
 */
#include "mainwindow/MainWindow_Log.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_LogLine.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/LogFile.h"
#include "foundation/ReusableThreads.h"
#include "foundation/forms/QMX_Components.h"
#include "mainwindow/MainPass.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace {

const QString cSourceMainWindow = QStringLiteral("ZEL Multitrack-Editor");

// The temporary hint and whether the status bar still has to show it.
std::mutex& CS_SetCaption() {
    static std::mutex lock;
    return lock;
}
QString g_tempHint;
// 1 while a hint waits, 0 once it was fetched. Atomic, so that UpdateStatusBarHint can look at it
// without taking the lock.
std::atomic<int> g_statusBarTag{0};

// The renderer's log entry; without a renderer the line goes to the log
// directly.
void RendererLog(const QString& Text) {
    const auto& entry = RendererServices().RendererHintText;
    if (entry)
        entry(Text);
    else
        InfosAddNotification(Text);
}

}  // namespace

// Works in two stages, each with its own try block, so a failing log or console does not keep the
// main thread's stage from running. The first stage runs on the calling thread, whichever it is;
// the second touches the splash and the status bar and is left out elsewhere.
void ApplicationHintText(const QString& Text, bool AddToLog, const QString& Source, bool Redraw) {
    const auto& services = MainWindowServices();
    // Starts as the raw text, so the splash still gets something to show if the formatting throws.
    QString line = Text;
    try {
        line = FormatLogLine(Text, Source);
        CallIfSet(services.ConsoleLine, line);
        if (AddToLog) InfosAddNotification(line);
        // Before start-up has finished the line goes to the splash further down instead of being
        // stored for the status bar.
        if (GlobalFinishedInitialization.load() && CallOr(MainWindowServices().MainWindowExists, false))
            SetTempHint(line);
    } catch (...) {
        RendererLog(QStringLiteral("ApplicationHintText() exception: ") + ExceptionText(std::current_exception()));
    }
    if (!IsMainThread()) return;
    try {
        if (!CallOr(MainWindowServices().ApplicationIsActive, false)) return;
        if (!GlobalFinishedInitialization.load()) CallIfSet(WindowLayerServices().SplashHint, line);
        // Redraw has an effect only during shutdown; at other times the stored hint waits for
        // UpdateStatusBarHint.
        if (Redraw && ApplicationIsShuttingDown.load()) CallIfSet(services.RepaintStatusBar);
    } catch (...) {
        RendererLog(QStringLiteral("ApplicationHintText.MainThread() exception: ") +
                    ExceptionText(std::current_exception()));
    }
}

void MainWindowHintText(const QString& Text, bool Redraw) {
    GlobalApplicationHintText(Text, true, cSourceMainWindow, Redraw || ApplicationIsShuttingDown.load());
}

// Text and tag change under one lock, so a reader that clears the tag has also taken the text
// belonging to it. There is no queue: of several hints set between two status updates, only the
// last is shown.
void SetTempHint(const QString& Text) {
    std::lock_guard<std::mutex> guard(CS_SetCaption());
    g_tempHint = Text;
    g_statusBarTag.store(1);
}

QString TempHint() {
    std::lock_guard<std::mutex> guard(CS_SetCaption());
    return g_tempHint;
}

void UpdateStatusBarHint() {
    const auto& services = MainWindowServices();
    // The status work belongs to the running main window only.
    if (!GlobalFinishedInitialization.load() || !IsMainThread()) return;
    if (!CallOr(MainWindowServices().MainWindowExists, false) || !CallOr(MainWindowServices().MainWindowVisible, false))
        return;
    if (g_statusBarTag.load() <= 0) return;
    QString text;
    QString hint;
    {
        std::lock_guard<std::mutex> guard(CS_SetCaption());
        // Looked at again under the lock, because the first look was made without it and only
        // spares the lock when nothing waits.
        if (g_statusBarTag.load() <= 0) return;
        // Cleared before the hint is shown, so a hint set in the meantime raises the tag again and
        // is shown by the next call.
        g_statusBarTag.store(0);
        hint = g_tempHint;
        // Line breaks are dropped without a replacement: "a\r\nb" becomes " ab". The second
        // argument, hint, keeps them.
        text = QLatin1Char(' ') + QString(g_tempHint).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    }
    // Called after the lock is released; the mutex is not recursive, so a callback that sets a new
    // hint would otherwise deadlock.
    CallIfSet(services.ShowStatusBarHint, text, hint);
}

int PassRate(int PassCount, int PreviousCount, uint32_t NowMS, uint32_t PreviousMS) {
    // The unsigned difference survives a wrap of the tick counter: from 4294967200 to 100 gives
    // 196 ms. With 30 passes in 500 ms the result is 60.
    const double seconds = double(NowMS - PreviousMS) / 1000.0;
    if (seconds <= 0) return 0;
    return int(std::lround(double(PassCount - PreviousCount) / seconds));
}

// Returns false and leaves Busy and Total untouched when the line is missing, too short or not
// numeric. Example: "cpu 100 0 50 800 50" gives Total 1000 and Busy 150, as idle and iowait (800 +
// 50) do not count as busy.
bool ParseProcStatCPUTimes(const QByteArray& Text, uint64_t& Busy, uint64_t& Total) {
    for (const QByteArray& line : Text.split('\n')) {
        // The trailing space selects the sum over all processors and passes over "cpu0", "cpu1"
        // and so on.
        if (!line.startsWith("cpu ")) continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        // cpu user nice system idle iowait irq softirq steal ...
        if (fields.size() < 5) return false;
        uint64_t all = 0, idle = 0;
        // Stops after steal: the guest fields that follow are already contained in user and nice
        // and would count twice.
        for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
            bool ok = false;
            const uint64_t v = fields[i].toULongLong(&ok);
            if (!ok) return false;
            all += v;
            if (i == 4 || i == 5) idle += v;
        }
        Total = all;
        Busy = all - idle;
        return true;
    }
    return false;
}

int CPULoadPercent(uint64_t PreviousBusy, uint64_t PreviousTotal, uint64_t Busy, uint64_t Total) {
    // Keeps the unsigned differences below from wrapping and the divisor from being zero. Example:
    // busy 150 to 200 and total 1000 to 1200 gives 50 / 200, so 25.
    if (Total <= PreviousTotal || Busy < PreviousBusy) return 0;
    const double load = 100.0 * double(Busy - PreviousBusy) / double(Total - PreviousTotal);
    return int(std::lround(std::clamp(load, 0.0, 100.0)));
}

// ---------------------------------------------------------------------------
// System-information thread
// ---------------------------------------------------------------------------

TSys_Infos_Thread::TSys_Infos_Thread(TMainProcessingPass* Editor) : MehrspurEditor(Editor) {
    // A thread of the program's set: the main pass that makes this (during
    // an open's first pass, say) starts no thread.
    FThread = ReusableThreads().Start([this] { Execute(); }, QStringLiteral("ZEL TSys_Infos_Thread"));
}

// The flag is set under the wait lock so that a thread about to sleep cannot miss the wake-up. A
// running cycle may already have loaded the editor pointer, so the editor must stay alive until
// Join returns. The descriptor belongs to the thread's work and is closed only after that.
TSys_Infos_Thread::~TSys_Infos_Thread() {
    {
        std::lock_guard<std::mutex> guard(FWaitLock);
        FTerminated = true;
    }
    FWake.notify_all();
    MehrspurEditor.store(nullptr);
    FThread.Join();
    if (FProcStat >= 0) ::close(FProcStat);
}

// Returns true after the full time and false as soon as the thread is to end. A wake-up from
// SetGaugesShown does not shorten the sleep, since the predicate looks at FTerminated only.
bool TSys_Infos_Thread::SleepMS(int MS) {
    std::unique_lock<std::mutex> lock(FWaitLock);
    return !FWake.wait_for(lock, std::chrono::milliseconds(MS), [this] { return FTerminated; });
}

bool TSys_Infos_Thread::WaitUntilGaugesShown() {
    std::unique_lock<std::mutex> lock(FWaitLock);
    FWake.wait(lock, [this] { return FTerminated || FGaugesShown; });
    return !FTerminated;
}

void TSys_Infos_Thread::SetGaugesShown(bool Shown) {
    {
        std::lock_guard<std::mutex> guard(FWaitLock);
        if (FGaugesShown == Shown) return;
        FGaugesShown = Shown;
    }
    FWake.notify_all();
}

void TSys_Infos_Thread::Execute() {
    while (MehrspurEditor.load()) {
        // The sleep comes after the wait, so the first cycle follows half a second after the
        // gauges appear, and the continue below cannot spin.
        if (!WaitUntilGaugesShown() || !SleepMS(500)) break;
        if (ApplicationFormClosed.load()) continue;
        try {
            Cycle();
        } catch (...) {
            const QString message = ExceptionText(std::current_exception());
            {
                std::lock_guard<std::mutex> guard(FTextLock);
                FInfoStr_CPUUsage = message;
            }
            MainWindowHintText(QStringLiteral("TSys_Infos_Thread: TPerfMonitor Exception: ") + message);
            // A lasting error is thus reported about every ten seconds instead of twice a second.
            if (!SleepMS(10000)) break;
        }
    }
}

void TSys_Infos_Thread::Cycle() {
    UpdateFPS();
    UpdateUPS();
    // The kernel writes every counter of every processor for one read of
    // /proc/stat: read only while someone asks for the figure.
    if (FCPUReadCycles.load() > 0) {
        FCPUReadCycles.fetch_sub(1);
        UpdateCPUTotal();
    }
}

int TSys_Infos_Thread::CPU_Total_Current() const {
    // Each query keeps the reading alive for about 20 more cycles, at least ten seconds. The value
    // returned is the last one computed, so the first query after a pause gets an older figure.
    FCPUReadCycles.store(20);
    return FCPUTotal.load();
}

void TSys_Infos_Thread::UpdateCPUTotal() {
    // The file stays open: a read from its start makes the kernel write the
    // counters afresh. A failed read opens it again in the next cycle.
    if (FProcStat < 0) FProcStat = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (FProcStat < 0) return;
    // The summary line is the first of the file, so it does not matter if the rest is cut off on
    // machines with many processors.
    QByteArray text(4096, Qt::Uninitialized);
    const ssize_t got = ::pread(FProcStat, text.data(), size_t(text.size()), 0);
    if (got <= 0) {
        ::close(FProcStat);
        FProcStat = -1;
        return;
    }
    text.truncate(qsizetype(got));
    uint64_t busy = 0, total = 0;
    if (!ParseProcStatCPUTimes(text, busy, total)) return;
    // The first successful read only sets the base values. Later figures are averages since the
    // previous read, which after a pause spans the whole pause.
    if (FPreviousTotal != 0) FCPUTotal.store(CPULoadPercent(FPreviousBusy, FPreviousTotal, busy, total));
    FPreviousBusy = busy;
    FPreviousTotal = total;
}

void TSys_Infos_Thread::UpdateFPS() {
    TMainProcessingPass* editor = MehrspurEditor.load();
    if (!editor) return;
    const auto stats = CallOr(VisualOutputServices().RendererFrameStats, std::optional<TRendererFrameStats>());
    TQMXMultiValueInformator* gauge = editor->GaugeFPS.data();
    if (!stats || !gauge) return;
    gauge->Lock();
    // Releases the gauge on the early returns and on exceptions too.
    struct Unlock {
        TQMXMultiValueInformator* G;
        ~Unlock() { G->Unlock(); }
    } unlock{gauge};
    if (gauge->NumValues() <= 0) return;
    TQMXSingleValueInformator* value = gauge->GetValueInformator(0);
    if (!value) return;
    const QString text = QString::asprintf("%.2f", stats->AverageFPS);
    // Rates are scaled by 100 to keep two decimals in an integer: 59.94 becomes 5994. The value
    // set below is the minimum rate, while the text shows the average.
    value->SetMaxValue(std::llround(stats->DisplayRefresh * 100.0));
    value->SetMaxValue2(10);
    value->SetValue2(stats->MaxNumObjectsBusy);
    value->SetValue3(stats->MaxNumObjectsOutOfSync);
    value->SetValue(std::llround(stats->MinFPS * 100.0));
    value->SetValueStr(text);
    CallIfSet(VisualOutputServices().ResetRendererCollectorCounts);
    {
        std::lock_guard<std::mutex> guard(FTextLock);
        FHintFPS = QStringLiteral("FPS: ") + text + QStringLiteral(" (Min: ") +
                   QString::asprintf("%.2f", stats->MinFPS) + QStringLiteral(" Max: ") +
                   QString::asprintf("%.2f", stats->MaxFPS) + QLatin1Char(')');
    }
    gauge->SetNeedsRedraw(true);
}

void TSys_Infos_Thread::UpdateUPS() {
    TMainProcessingPass* editor = MehrspurEditor.load();
    if (!editor) return;
    TQMXMultiValueInformator* gauge = editor->GaugeUPS.data();
    const int count = editor->IdleLoopNr.load();
    const uint32_t now = uint32_t(editor->TickSource ? editor->TickSource() : GlobalGetTickCount());
    // Stores count and time on every way out, also without a gauge, so the next rate covers one
    // cycle only.
    struct Remember {
        TSys_Infos_Thread* T;
        int Count;
        uint32_t Now;
        ~Remember() {
            T->FPreviousCount = Count;
            T->FPreviousTime = Now;
        }
    } remember{this, count, now};
    // No time passed or the tick counter wrapped: this cycle shows nothing, and the next one
    // measures from the new time.
    if (!gauge || now <= FPreviousTime) return;
    gauge->Lock();
    struct Unlock {
        TQMXMultiValueInformator* G;
        ~Unlock() { G->Unlock(); }
    } unlock{gauge};
    if (gauge->NumValues() <= 0) return;
    TQMXSingleValueInformator* value = gauge->GetValueInformator(0);
    if (!value) return;
    const int rate = PassRate(count, FPreviousCount, now, FPreviousTime);
    const QString text = QString::number(rate);
    {
        std::lock_guard<std::mutex> guard(FTextLock);
        FUPSText = text;
    }
    // A rate that reads as before leaves the gauge as it is painted.
    if (value->Value() == rate && value->ValueStr() == text) return;
    value->SetMaxValue(100);
    value->SetValue(rate);
    value->SetValueStr(text);
    value->SetMaxValue2(value->MaxValue());
    {
        std::lock_guard<std::mutex> guard(FTextLock);
        // Rewritten only along with the gauge, so the total is the count at the last change of the
        // rate.
        FHintUPS = QStringLiteral("UPS (Updates/second): ") + text + QStringLiteral("\r\n (Total: ") +
                   IntToStrDots(count) + QLatin1Char(')');
    }
    gauge->SetNeedsRedraw(true);
}

// Returns a copy made under the lock, as the thread may replace the string at any moment; the
// getters below do the same.
QString TSys_Infos_Thread::HintFPS() const {
    std::lock_guard<std::mutex> guard(FTextLock);
    return FHintFPS;
}

QString TSys_Infos_Thread::HintUPS() const {
    std::lock_guard<std::mutex> guard(FTextLock);
    return FHintUPS;
}

QString TSys_Infos_Thread::UPSText() const {
    std::lock_guard<std::mutex> guard(FTextLock);
    return FUPSText;
}

// Holds the message of the last exception a cycle threw; later successful cycles do not clear it.
QString TSys_Infos_Thread::InfoStr_CPUUsage() const {
    std::lock_guard<std::mutex> guard(FTextLock);
    return FInfoStr_CPUUsage;
}

QString TSys_Infos_Thread::InfoStr_HDUsage() const {
    std::lock_guard<std::mutex> guard(FTextLock);
    return FInfoStr_HDUsage;
}
