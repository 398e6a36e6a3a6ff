#include "foundation/Global_Log.h"

#include "foundation/Global_IniFile.h"

#include <QMap>

#include <atomic>
#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Log entry
// ---------------------------------------------------------------------------

namespace {
std::atomic<TGlobalLogCallback> g_logCallback{nullptr};
}

void SetGlobalLogCallback(TGlobalLogCallback Callback) { g_logCallback.store(Callback); }
TGlobalLogCallback GetGlobalLogCallback() { return g_logCallback.load(); }

void GlobalApplicationHintText(const QString& Text, bool AddToLog, const QString& Source, bool Redraw) {
    if (auto cb = g_logCallback.load()) cb(Text, AddToLog, Source, Redraw);
}

QString ExceptionText(const std::exception_ptr& Error) {
    if (!Error) return QStringLiteral("unknown exception");
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

QString LogName(const QString& Name) {
    if (Name.size() <= cLogNameMaxLength) return Name;
    // Cut between whole characters: a surrogate pair stays together.
    qsizetype head = cLogNameKeptLength, tail = Name.size() - cLogNameKeptLength;
    if (Name.at(head - 1).isHighSurrogate()) --head;
    if (Name.at(tail).isLowSurrogate()) ++tail;
    return Name.left(head) + QChar(0x2026) + Name.mid(tail) + QStringLiteral(" (") + QString::number(Name.size()) +
           QStringLiteral(" characters)");
}

// ---------------------------------------------------------------------------
// Thread names
// ---------------------------------------------------------------------------

namespace {
struct TThreadName_ListItem {
    QString Name;
    uint32_t ID = 0;
};

// Never destroyed: threads may name themselves or log while the process ends.
std::mutex& threadNameListLock() {
    static std::mutex* const m = new std::mutex;
    return *m;
}
QMap<uint32_t, TThreadName_ListItem>& threadNameList() {
    static auto* const list = new QMap<uint32_t, TThreadName_ListItem>;
    return *list;
}
std::atomic<uint32_t> g_mainThreadID{0};
}  // namespace

// A thread's kernel id never changes: asked once per thread.
uint32_t GetCurrentThreadID() {
    thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}

void RegisterThreadName(const QString& Name, uint32_t ThreadID, bool /*CreateList*/) {
    const QString full = Name + QStringLiteral("[ID:") + QString::number(ThreadID) + QStringLiteral("]");
    if (ThreadID == GetCurrentThreadID()) {
        // The kernel keeps at most 15 characters; the full name stays in our list.
        QByteArray shortName = Name.toUtf8().left(15);
        pthread_setname_np(pthread_self(), shortName.constData());
    }
    std::lock_guard<std::mutex> lock(threadNameListLock());
    auto& list = threadNameList();
    if (!list.contains(ThreadID)) list.insert(ThreadID, TThreadName_ListItem{full, ThreadID});
}

void RegisterCurrentThreadName(const QString& Name) { RegisterThreadName(Name, GetCurrentThreadID(), true); }

void RenameCurrentThread(const QString& Name, const char* KernelName) {
    const uint32_t id = GetCurrentThreadID();
    if (Name.isEmpty()) {
        pthread_setname_np(pthread_self(), KernelName);
        std::lock_guard<std::mutex> lock(threadNameListLock());
        threadNameList().remove(id);
        return;
    }
    pthread_setname_np(pthread_self(), Name.toUtf8().left(15).constData());
    const QString full = Name + QStringLiteral("[ID:") + QString::number(id) + QStringLiteral("]");
    std::lock_guard<std::mutex> lock(threadNameListLock());
    threadNameList().insert(id, TThreadName_ListItem{full, id});
}

QString GetThreadNameByID(uint32_t ThreadID) {
    std::lock_guard<std::mutex> lock(threadNameListLock());
    auto it = threadNameList().constFind(ThreadID);
    if (it == threadNameList().constEnd()) return QString::number(ThreadID);
    return it->Name;
}

void ForgetThreadNames() {
    std::lock_guard<std::mutex> lock(threadNameListLock());
    threadNameList().clear();
}

void SetMainThreadID(uint32_t ThreadID) { g_mainThreadID.store(ThreadID); }

bool IsMainThread() {
    // Before the main thread registered, the process id is the main thread's id.
    static const uint32_t processID = static_cast<uint32_t>(::getpid());
    const uint32_t main = g_mainThreadID.load(std::memory_order_relaxed);
    return GetCurrentThreadID() == (main ? main : processID);
}

// ---------------------------------------------------------------------------
// THighPerformanceTimer
// ---------------------------------------------------------------------------

namespace {
int64_t monotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
int64_t monotonicMilliseconds() { return monotonicNanoseconds() / 1000000LL; }

QString daysAndTime(int64_t ms) {
    const int64_t msPerDay = 86400000LL;
    const int64_t days = ms / msPerDay;
    const QTime t = QTime(0, 0).addMSecs(int(ms % msPerDay));
    return QStringLiteral("%1 days, %2").arg(days).arg(t.toString(QStringLiteral("hh:mm:ss.z")));
}
}  // namespace

THighPerformanceTimer::THighPerformanceTimer(bool startOnCreate)
    : THighPerformanceTimer(startOnCreate, &monotonicNanoseconds, 1000000000LL) {}

THighPerformanceTimer::THighPerformanceTimer(bool startOnCreate, TCounterSource source, int64_t frequency) {
    if (source && frequency > 0) {
        fSource = std::move(source);
        fFrequency = frequency;
        fIsHighResolution = true;
    } else {
        fSource = &monotonicMilliseconds;
        fFrequency = 1000;
        fIsHighResolution = false;
    }
    if (startOnCreate) Start();
}

template <typename Change>
void THighPerformanceTimer::PublishClockChange(Change&& Apply) {
    const uint32_t Sequence = FClockSequence.load(std::memory_order_relaxed);
    FClockSequence.store(Sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    Apply();
    FClockSequence.store(Sequence + 2, std::memory_order_release);
}

void THighPerformanceTimer::Start() {
    std::lock_guard<std::recursive_mutex> lock(FGetTickCount_CS);
    PublishClockChange([this] { fStartCount.store(fSource(), std::memory_order_relaxed); });
}

int64_t THighPerformanceTimer::ReadCounter() {
    std::lock_guard<std::recursive_mutex> lock(FGetTickCount_CS);
    return fSource();
}

int64_t THighPerformanceTimer::ElapsedTicks() { return ReadCounter() - fStartCount.load(std::memory_order_relaxed); }

namespace {
// Ticks × unitsPerSecond ÷ frequency without overflowing 64 bits for any run time.
int64_t scaleTicks(int64_t Ticks, int64_t UnitsPerSecond, int64_t Frequency) {
    const int64_t whole = Ticks / Frequency;
    const int64_t rest = Ticks % Frequency;
    return whole * UnitsPerSecond + static_cast<int64_t>((static_cast<__int128>(rest) * UnitsPerSecond) / Frequency);
}
}  // namespace

int64_t THighPerformanceTimer::ElapsedScaled(int64_t unitsPerSecond) {
    return scaleTicks(ElapsedTicks(), unitsPerSecond, fFrequency);
}

int64_t THighPerformanceTimer::ElapsedMilliseconds() { return ElapsedScaled(1000); }
int64_t THighPerformanceTimer::ElapsedMillisecondsPlus1() { return ElapsedScaled(10000); }
int64_t THighPerformanceTimer::ElapsedMikroseconds() { return ElapsedScaled(1000000); }
int64_t THighPerformanceTimer::ElapsedNanoseconds() { return ElapsedScaled(1000000000LL); }
double THighPerformanceTimer::MikrosecondsToSecond(int64_t Mikrosecs) { return double(Mikrosecs) / 1000000.0; }

QString THighPerformanceTimer::StringElapsedMilliseconds() { return daysAndTime(ElapsedMilliseconds()); }
QString THighPerformanceTimer::StringElapsedMikroseconds() { return daysAndTime(ElapsedMikroseconds() / 1000); }

QString THighPerformanceTimer::StringElapsedMillisecondsPlus(int64_t BaseTimeMikroseconds, int Digits) {
    QString s = QString::number(ElapsedMikroseconds() - BaseTimeMikroseconds);
    while (s.length() < 4) s.prepend(QLatin1Char('0'));
    s.insert(s.length() - 3, QLatin1Char('.'));
    // Cut the fraction to Digits decimals (positions counted from 1).
    const int from = s.length() + Digits - 2;
    if (from >= 1 && from <= s.length()) s.remove(from - 1, 4);
    while (s.indexOf(QLatin1Char('.')) + 1 < std::max(Digits + 1, 2)) s.prepend(QLatin1Char('0'));
    return s;
}

int64_t THighPerformanceTimer::ElapsedMillisecondsLocked() { return ElapsedMilliseconds(); }

int64_t THighPerformanceTimer::MasterClock() {
    // Read by every thread many times a second: the state and the counter
    // are read between two looks at the sequence count, again when a change
    // came between them (the counter inside, so that a read never pairs a
    // counter after a change with the state before it).
    for (;;) {
        const uint32_t Before = FClockSequence.load(std::memory_order_acquire);
        if ((Before & 1) == 0) {
            const int64_t Start = fStartCount.load(std::memory_order_relaxed);
            const int64_t Base = FTimeGetTimeDynamicBasePosition.load(std::memory_order_relaxed);
            const int64_t Offset = FTimeGetTimeOffset.load(std::memory_order_relaxed);
            const double Rate = FTimeGetTimeSpeedRate.load(std::memory_order_relaxed);
            const int64_t Ticks = fSource() - Start;
            std::atomic_thread_fence(std::memory_order_acquire);
            if (FClockSequence.load(std::memory_order_relaxed) == Before) {
                const int64_t Milliseconds = scaleTicks(Ticks, 1000, fFrequency);
                return static_cast<int64_t>(std::trunc(double(Milliseconds - Offset) * Rate)) + Base;
            }
        }
        std::this_thread::yield();
    }
}

double THighPerformanceTimer::SpeedRate() { return FTimeGetTimeSpeedRate.load(std::memory_order_relaxed); }

bool THighPerformanceTimer::ChangeSpeedRate(double Rate) {
    std::lock_guard<std::recursive_mutex> lock(FGetTickCount_CS);
    if (std::fabs(FTimeGetTimeSpeedRate.load(std::memory_order_relaxed) - Rate) <= 1.1920929e-7) return false;
    const int64_t Base = MasterClock();
    const int64_t Offset = ElapsedMillisecondsLocked();
    PublishClockChange([&] {
        FTimeGetTimeDynamicBasePosition.store(Base, std::memory_order_relaxed);
        FTimeGetTimeOffset.store(Offset, std::memory_order_relaxed);
        FTimeGetTimeSpeedRate.store(Rate, std::memory_order_relaxed);
    });
    return true;
}

// ---------------------------------------------------------------------------
// Master clock
// ---------------------------------------------------------------------------

namespace {
std::atomic<THighPerformanceTimer*> g_timer{nullptr};
// A replaced timer may still be read by a thread that loaded it just before
// (a clock thread between its load and its lock): it is kept until the
// clock is freed for good.
std::vector<std::unique_ptr<THighPerformanceTimer>> g_retiredTimers;
// Guards g_retiredTimers.
std::mutex g_retiredTimersLock;

void retireTimer(THighPerformanceTimer* Timer) {
    if (!Timer) return;
    std::lock_guard<std::mutex> lock(g_retiredTimersLock);
    g_retiredTimers.emplace_back(Timer);
}
}  // namespace

THighPerformanceTimer* GlobalHighPerformanceTimer() { return g_timer.load(); }

void CreateGlobalHighPerformanceTimer() {
    if (!g_timer.load()) SetGlobalHighPerformanceTimer(new THighPerformanceTimer(true));
}

void FreeGlobalHighPerformanceTimer() {
    // At the end of the program, when no thread reads the clock any more.
    delete g_timer.exchange(nullptr);
    std::lock_guard<std::mutex> lock(g_retiredTimersLock);
    g_retiredTimers.clear();
}

void SetGlobalHighPerformanceTimer(THighPerformanceTimer* Timer) { retireTimer(g_timer.exchange(Timer)); }

int64_t GlobalGetTickCount() {
    if (auto* t = g_timer.load()) return t->MasterClock();
    return monotonicMilliseconds();
}

int64_t GlobalGetTickCount2() { return GlobalGetTickCount(); }

double GetMasterClockSpeedRate() {
    if (auto* t = g_timer.load()) return t->SpeedRate();
    return 1.0;
}

double SetMasterClockSpeedRate(double Rate) {
    auto* t = g_timer.load();
    if (!t) return 1.0;
    if (!t->ChangeSpeedRate(Rate)) return t->SpeedRate();
    GlobalApplicationHintText(QStringLiteral("Master PC-Clock speedrate changed to ") + QString::number(Rate, 'g', 15),
                              true, QStringLiteral("Master PC-Clock"));
    {
        // While the global settings are open they keep the rate for the next start.
        std::lock_guard<std::recursive_mutex> lock(GlobalIniLock());
        if (GlobalIniFile)
            GlobalIniFile->WriteFloat(QStringLiteral("Global Settings"), QStringLiteral("RealtimeClockSpeedRate"),
                                      Rate);
    }
    return t->SpeedRate();
}

int64_t GlobalGetMikroseconds() {
    if (auto* t = g_timer.load()) return t->ElapsedMikroseconds();
    return -1;
}

int64_t GlobalGetRefTime() {
    if (auto* t = g_timer.load()) return t->ElapsedMikroseconds() * 10;
    return GlobalGetTickCount() * 10000;
}

QTime Time() { return QTime::currentTime(); }
