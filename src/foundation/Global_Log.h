#pragma once
// The program-wide log entry, the thread-name registry and the master clock.
// Every component of the program reports through GlobalApplicationHintText;
// every thread that wants to be recognisable in the log registers its name.

#include <QString>
#include <QTime>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

// ---------------------------------------------------------------------------
// Log entry
// ---------------------------------------------------------------------------

// The one routine that receives log lines. Installed once by the main window
// (while it is being created) and never removed; null until then.
using TGlobalLogCallback = void (*)(const QString& Text, bool AddToLog, const QString& Source, bool Redraw);

void SetGlobalLogCallback(TGlobalLogCallback Callback);
TGlobalLogCallback GetGlobalLogCallback();

// Passes the four values unchanged to the installed routine; does nothing
// before one is installed. Callable from any thread.
void GlobalApplicationHintText(const QString& Text, bool AddToLog, const QString& Source = QString(),
                               bool Redraw = false);

// The message of a caught exception, for " exception: " log lines ("unknown
// exception" for one that is no std::exception, and for none).
QString ExceptionText(const std::exception_ptr& Error);

// A file name (or any name from outside) as a log line shows it: whole up to
// cLogNameMaxLength characters; a longer one keeps its first and last
// cLogNameKeptLength characters around an ellipsis, followed by its length,
// "/a/b…c.png (400000 characters)", so one name never floods the log.
constexpr qsizetype cLogNameMaxLength = 512;
constexpr qsizetype cLogNameKeptLength = 200;
QString LogName(const QString& Name);

// ---------------------------------------------------------------------------
// Thread names
// ---------------------------------------------------------------------------

// The kernel id of the calling thread (what the log shows after "[ID:").
uint32_t GetCurrentThreadID();

// Registers Name + "[ID:" + id + "]" for ThreadID. The first registration of an
// id stays. When ThreadID is the calling thread the name (cut to the kernel's
// 15 characters) is also given to the operating system for debuggers.
// CreateList is kept for callers that rely on the list being created on
// demand; the list always exists here.
void RegisterThreadName(const QString& Name, uint32_t ThreadID, bool CreateList = false);
// Convenience: registers the calling thread.
void RegisterCurrentThreadName(const QString& Name);
// Names the calling thread Name in place of any name it had, for a thread
// that runs one job after another (each bears the name of the job it runs);
// an empty Name takes the name away again (the log shows the id) and gives
// the system KernelName.
void RenameCurrentThread(const QString& Name, const char* KernelName = "");
// The registered name with its "[ID:" suffix, or the id in decimal digits.
QString GetThreadNameByID(uint32_t ThreadID);
// Forgets every registered name, as at the start of a run (a test starts from
// a fresh run's state).
void ForgetThreadNames();
// The main thread's id (the thread that first registered "MainThread", or the
// thread that loaded the program when none did).
bool IsMainThread();
void SetMainThreadID(uint32_t ThreadID);

// ---------------------------------------------------------------------------
// High-performance timer and master clock
// ---------------------------------------------------------------------------

class THighPerformanceTimer {
public:
    // A counter source in ticks and its frequency; the default reads the
    // system's monotonic clock in nanoseconds. Tests inject their own.
    using TCounterSource = std::function<int64_t()>;

    explicit THighPerformanceTimer(bool startOnCreate = true);
    THighPerformanceTimer(bool startOnCreate, TCounterSource source, int64_t frequency);

    void Start();
    int64_t ReadCounter();

    int64_t ElapsedTicks();
    int64_t ElapsedMilliseconds();
    int64_t ElapsedMillisecondsPlus1();  // tenths of a millisecond
    int64_t ElapsedMikroseconds();
    int64_t ElapsedNanoseconds();
    static double MikrosecondsToSecond(int64_t Mikrosecs);

    QString StringElapsedMilliseconds();
    QString StringElapsedMikroseconds();
    QString StringElapsedMillisecondsPlus(int64_t BaseTimeMikroseconds, int Digits);

    int64_t Frequency() const { return fFrequency; }
    bool IsHighResolution() const { return fIsHighResolution; }

    // The master clock: read without a lock (its state is published by a
    // sequence count), changed under FGetTickCount_CS.
    int64_t MasterClock();
    double SpeedRate();
    // Applies a new rate without a jump; returns true when it changed.
    bool ChangeSpeedRate(double Rate);

private:
    int64_t ElapsedScaled(int64_t unitsPerSecond);
    int64_t ElapsedMillisecondsLocked();

    int64_t fFrequency = 1000;
    bool fIsHighResolution = false;
    std::atomic<int64_t> fStartCount{0};
    TCounterSource fSource;
    // Serialises the changes of the start, the dynamic base, the offset and
    // the rate below. Recursive: ChangeSpeedRate calls MasterClock under it.
    std::recursive_mutex FGetTickCount_CS;
    // Odd while a change is being written; a reader that saw it change (or
    // odd) reads again.
    std::atomic<uint32_t> FClockSequence{0};
    std::atomic<int64_t> FTimeGetTimeDynamicBasePosition{0};
    std::atomic<int64_t> FTimeGetTimeOffset{0};
    std::atomic<double> FTimeGetTimeSpeedRate{1.0};
    // Writes a change of the clock's state for the lock-free readers
    // (called with FGetTickCount_CS held).
    template <typename Change>
    void PublishClockChange(Change&& Apply);
};

// The one timer of the program. Created and started by the program-wide
// initialisation, freed when the globals are released; until it exists the
// master clock runs on the system's millisecond clock.
THighPerformanceTimer* GlobalHighPerformanceTimer();
void CreateGlobalHighPerformanceTimer();
void FreeGlobalHighPerformanceTimer();
// Test hook: installs a timer of the caller's (ownership passes). The timer
// it replaces stays valid until FreeGlobalHighPerformanceTimer: a clock
// thread may still read the one it loaded.
void SetGlobalHighPerformanceTimer(THighPerformanceTimer* Timer);

int64_t GlobalGetTickCount();
int64_t GlobalGetTickCount2();
double GetMasterClockSpeedRate();
double SetMasterClockSpeedRate(double Rate);
int64_t GlobalGetMikroseconds();
int64_t GlobalGetRefTime();

// Positions and reference times are 100-ns units.
constexpr int64_t RefTimeToMilliseconds(int64_t RefTime) { return RefTime / 10000; }
constexpr int64_t MillisecondsToRefTime(int64_t ms) { return ms * 10000; }

// The current local time of day.
QTime Time();
