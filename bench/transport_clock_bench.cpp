// Runs the transport clock on the real master clock for 10 seconds of
// playback and reports how far the play position strays from the system's
// monotonic clock, and how regular the clock thread's ticks are; then as
// long again with passes planned once a refresh, while the clock thread
// rests between them: a reader's position error and the thread's wakes.
//
//   transport_clock_bench [seconds]

#include "BenchPrograms.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/MehrSpurProjekt.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace transport_clock_bench {
namespace {

using Clock = std::chrono::steady_clock;

// Signed result in fractional milliseconds: positive when B is later than A, negative when it is
// earlier.
double MillisecondsBetween(Clock::time_point A, Clock::time_point B) {
    return std::chrono::duration<double, std::milli>(B - A).count();
}

// Times of events, in order.
struct TTimeLog {
    // Guards Times, because the clock thread appends while the bench's thread clears the log or
    // reads it.
    std::mutex Lock;
    std::vector<Clock::time_point> Times;
    // The time is taken with the lock held, so entries stay in ascending order even when several
    // threads add. Taken before the lock, a delayed thread could store an older time behind a
    // newer one and yield a negative interval.
    void Add() {
        std::lock_guard<std::mutex> lock(Lock);
        Times.push_back(Clock::now());
    }
    // Needed between two runs that share a log: without it the last time of the first run and the
    // first of the second would form one long false interval.
    void Clear() {
        std::lock_guard<std::mutex> lock(Lock);
        Times.clear();
    }
    // n times give n - 1 intervals, so a log with no or one entry returns an empty list. Times of
    // 0, 1 and 3 ms give 1 and 2.
    std::vector<double> IntervalsMS() {
        std::lock_guard<std::mutex> lock(Lock);
        std::vector<double> result;
        for (size_t i = 1; i < Times.size(); ++i) result.push_back(MillisecondsBetween(Times[i - 1], Times[i]));
        return result;
    }
};

// The master clock, noting when each pass of the clock thread ends.
class TTimedMasterClock : public TMediaClock {
public:
    // Keeps only a reference, so the log must outlive the clock and any thread still sleeping on
    // it.
    explicit TTimedMasterClock(TTimeLog& Passes) : FPasses(Passes) {}
    int64_t TickCountMS() override { return FClock.TickCountMS(); }
    int64_t RefTime() override { return FClock.RefTime(); }
    // The stamp is taken before the wait, so the interval between two stamps covers one sleep plus
    // the work that follows it. A sleep of 1 ms and a pass of 0.2 ms show up as 1.2 ms.
    void SleepUntil(int64_t Deadline) override {
        if (Measuring) FPasses.Add();
        FClock.SleepUntil(Deadline);
    }
    void WakeUp() override { FClock.WakeUp(); }
    // Atomic because the bench's thread switches it while the clock thread reads it.
    std::atomic<bool> Measuring{false};

private:
    TMasterMediaClock FClock;
    TTimeLog& FPasses;
};

// The engines the transport needs to play: a mixer that follows every
// request and a picture output that notes each position it is given.
class TBenchMixer : public IWaveMixer {
public:
    // Taken over at once: the set and the wanted status come from the same field, so a caller
    // comparing the two never sees a change still pending.
    void SetStatus(TMediaStatus Status) override { FStatus = Status; }
    TMediaStatus Status_Set() const override { return FStatus; }
    TMediaStatus Status_Wanted() const override { return FStatus; }
    bool IsPlaybackRate_OK() const override { return true; }
    double PlaybackRate_Wanted() const override { return 1.0; }
    // Stays at 0 during playback, so the mixer cannot serve as a time source here; the run selects
    // the PC clock for that.
    int64_t GetPlayPosition() override { return 0; }
    void SetPlayPosition(int64_t) override {}
    int64_t UpdatePlayposition(bool) override { return 0; }
    void SetPlaybackRate(double) override {}
    int GetVolume() const override { return 1024; }
    void SetVolume(int) override {}
    bool CheckInitialize() override { return true; }
    void DeInitialize() override {}
    void IdleAction(int64_t) override {}
    void ForceStreamsUpdate(bool) override {}
    void CalcGetPlayPositionFrequency() override {}
    TWaveMixerSettings GetSettings() const override { return {}; }
    void SetSettings(const TWaveMixerSettings&) override {}
    void LoadValues(TSectionItemDatei&) override {}
    void SaveValues(TSectionItemDatei&) override {}

private:
    TMediaStatus FStatus = msStopped;
};

class TBenchPicture : public IMirevoManager {
public:
    explicit TBenchPicture(TTimeLog& Updates) : FUpdates(Updates) {}
    void Finished_Initialization() override {}
    void Before_ShutDown() override {}
    void SetStatus(TMediaStatus) override {}
    // Only the clock thread's updates count; the bench's own reads do not.
    void SetPlayPosition(int64_t) override {
        if (Measuring && std::this_thread::get_id() != FReader) FUpdates.Add();
    }
    void IdleAction(QObject*, int64_t) override {}
    TMirevoManagerSettings GetSettings() override { return {}; }
    void SetSettings(const TMirevoManagerSettings&) override {}
    void LoadValues(TSectionItemDatei&) override {}
    void SaveValues(TSectionItemDatei&) override {}
    bool CheckSystemSettings() override { return true; }
    void BeginGlobalFreezeScreenIfEnabled() override {}
    bool GetFullScreen() const override { return false; }
    IMirevoRenderer* Renderer() override { return nullptr; }
    IRenderDevice* GetMirevo_ObjectDevice(int) override { return nullptr; }
    IRenderDevice* GetMirevo_MaskCoordsDevice(int) override { return nullptr; }
    IRenderDevice* GetMirevo_ModifierDevice(int) override { return nullptr; }
    IRenderDevice* GetMirevo_SceneDevice(int) override { return nullptr; }
    IRenderDevice* GetMirevo_LightDevice(int) override { return nullptr; }
    IRenderDevice* Actually_Selected_ObjectDevice() override { return nullptr; }
    void SetSelectedObjectDevice(IRenderDevice*) override {}
    void Reset_Actuals(bool) override {}
    void Reset_NeedsDisplayStates() override {}
    std::atomic<bool> Measuring{false};

private:
    TTimeLog& FUpdates;
    // Records the thread that constructs the object, so the factory has to run on the thread that
    // later samples the position. Constructed elsewhere, the filter would let the bench's own
    // reads into the log.
    const std::thread::id FReader = std::this_thread::get_id();
};

class TBenchTab : public IMehrSpurControl {
public:
    TMehrSpurProjekt* MehrSpurProjekt() override { return FProject.get(); }
    TCustomProjektSettingsClass* ProjektSettings() override { return nullptr; }
    void ReapplySpurBearbeitungsModus() override {}
    void SetMerker_Actually_Selected_ObjectDevice(IRenderDevice*) override {}

private:
    // Owned by the tab; callers get a plain pointer that is valid only while the tab lives.
    std::unique_ptr<TMehrSpurProjekt> FProject = std::make_unique<TMehrSpurProjekt>(nullptr);
};

struct TDistribution {
    double Median = 0, P99 = 0, Max = 0, Mean = 0;
    size_t Count = 0;
};

// Takes a copy, since sorting would otherwise disturb the caller's samples.
TDistribution Describe(std::vector<double> Values) {
    TDistribution d;
    // An empty list reports zeros with n=0; the code below would read the last element of nothing
    // and divide by zero.
    if (Values.empty()) return d;
    std::sort(Values.begin(), Values.end());
    d.Count = Values.size();
    // With an even count this is the upper of the two middle values: index 2 of 4.
    d.Median = Values[Values.size() / 2];
    // Nearest rank, turned into an index: 5000 values give ceil(4950) - 1 = 4949, and a single
    // value gives ceil(0.99) - 1 = 0. The minimum keeps the index inside the list.
    d.P99 = Values[std::min(Values.size() - 1, size_t(std::ceil(0.99 * double(Values.size()))) - 1)];
    d.Max = Values.back();
    double sum = 0;
    for (double v : Values) sum += v;
    d.Mean = sum / double(Values.size());
    return d;
}

void Print(const char* Name, const TDistribution& d) {
    std::printf("%-34s n=%-7zu mean=%8.3f  median=%8.3f  p99=%8.3f  max=%8.3f ms\n", Name, d.Count, d.Mean, d.Median,
                d.P99, d.Max);
}

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // At least one second; text that is not a number reads as 0 and so also becomes 1.
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;

    QTemporaryDir dataRoot;
    qputenv("MIREVO_DATA_ROOT", dataRoot.path().toUtf8());
    CreateGlobalHighPerformanceTimer();
    CreateGlobalSyncThreadAccessManager();
    ApplicationFormClosed.store(false);

    // Declared before the clock and the engines, which hold references to these logs, so that the
    // logs are destroyed after them.
    TTimeLog passes, updates;
    auto clock = std::make_shared<TTimedMasterClock>(passes);
    TBenchPicture* picture = nullptr;
    TGlobalMediaEngineServices engines;
    engines.WaveMixer = [](IAudioEngine*) { return std::make_unique<TBenchMixer>(); };
    engines.MirevoManager = [&] {
        auto p = std::make_unique<TBenchPicture>(updates);
        // Ownership leaves with the returned pointer; this plain one only serves to switch the
        // measuring on and off, and is valid as long as the picture output exists.
        picture = p.get();
        return p;
    };
    SetGlobalMediaEngineServices(engines);

    auto owned = std::make_unique<TGlobalMediaManager>(false, clock);
    TGlobalMediaManager* manager = owned.get();
    GlobalMediaManager = manager;
    TBenchTab tab;
    manager->AssignMehrSpurControl(&tab);
    manager->SetSyncMode(SyncTo_PCClock);
    manager->IdleAction(nullptr, GlobalGetTickCount());  // finishes the start-up
    // Measuring is still off, so ticks during this pause stay out of the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    clock->Measuring = true;
    picture->Measuring = true;
    manager->SetStatus(msPlaying);
    // Zero point for every error of this run. Time and position are read back to back, because any
    // delay between them would shift all samples by the same amount.
    const Clock::time_point start = Clock::now();
    const int64_t startPosition = manager->PlayPosition();

    // Sample the position as a reader would, every 2 ms.
    std::vector<double> storedError, readError;
    while (MillisecondsBetween(start, Clock::now()) < seconds * 1000.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const double expectedMS = MillisecondsBetween(start, Clock::now());
        // Positions count in 100 ns units, so dividing by 10000 gives milliseconds: 50000 units
        // past the start are 5 ms, and with 7.5 ms expected the error is 2.5.
        storedError.push_back(std::fabs(double(manager->PlayPosition() - startPosition) / 10000.0 - expectedMS));
        const int64_t read = manager->UpdatePlayPosition(false);
        // The time is taken again after the read, so that the duration of the call above does not
        // count as an error of the value it returned.
        const double expectedReadMS = MillisecondsBetween(start, Clock::now());
        readError.push_back(std::fabs(double(read - startPosition) / 10000.0 - expectedReadMS));
    }
    clock->Measuring = false;
    picture->Measuring = false;
    // Keeps its sign, unlike the samples: negative means the position lags behind the system's
    // clock, positive that it runs ahead.
    const double endError =
        double(manager->UpdatePlayPosition(false) - startPosition) / 10000.0 - MillisecondsBetween(start, Clock::now());
    manager->SetStatus(msStopped);

    std::printf("transport clock, %.0f s of playback on the master clock\n", seconds);
    Print("position error (clock thread)", Describe(storedError));
    Print("position error (render read)", Describe(readError));
    std::printf("%-34s %+8.3f ms after %.0f s\n", "drift at the end", endError, seconds);
    Print("clock thread pass interval", Describe(passes.IntervalsMS()));
    Print("position update interval", Describe(updates.IntervalsMS()));

    // The same with a main pass that plans once a refresh (60 Hz, nothing
    // due), its passes run here: the clock thread rests between the
    // refreshes, and a reader on another thread gets the stored position
    // moved on by the PC clock.
    passes.Clear();
    TGlobalMediaManager::TMovingPassPlan plan;
    plan.EveryTick = false;
    plan.RefreshHz = 60;
    manager->SetMovingPassPlan(plan, manager->PlayPosition());
    manager->IdleActionDone();  // a pass may be queued
    // Only the clock is measured in this run; the picture's flag stays off, so the update log
    // keeps to the first run.
    clock->Measuring = true;
    manager->SetStatus(msPlaying);
    // A new zero point: this run is judged only by how far the position moves from here, wherever
    // the first one ended.
    const Clock::time_point restStart = Clock::now();
    const int64_t restFrom = manager->PlayPosition();
    std::vector<double> nowError;
    while (MillisecondsBetween(restStart, Clock::now()) < seconds * 1000.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Delivers the events queued for this thread. Without it, a pass queued here by the
        // manager would wait for the whole run.
        QCoreApplication::processEvents();
        const int64_t read = manager->PlayPositionNow();
        nowError.push_back(std::fabs(double(read - restFrom) / 10000.0 - MillisecondsBetween(restStart, Clock::now())));
    }
    clock->Measuring = false;
    manager->SetStatus(msStopped);
    Print("resting: position error (reader)", Describe(nowError));
    Print("resting: clock thread wake interval", Describe(passes.IntervalsMS()));

    // Destroyed by hand while the tab is still alive: the tab was declared later, so at the end of
    // the function it would go first and leave the manager with a dead pointer.
    owned.reset();
    // The picture factory captures locals of this function by reference, so the global set is
    // replaced before they go out of scope.
    SetGlobalMediaEngineServices({});
    FreeGlobalSyncThreadAccessManager();
    return 0;
}

}  // namespace transport_clock_bench

ZEL_BENCH_PROGRAM(transport_clock_bench);
