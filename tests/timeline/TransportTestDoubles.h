/*
 * Drives a real media manager in tests with engines that only count, record and return what the
 * test has set, and with time that moves only when the test says so. The fixture registers
 * factories for the engines, creates the manager on the manual clock and waits for the clock
 * thread to sleep; after that a test moves the time, runs idle passes and looks at the journal,
 * the counters and the log. The journal is shared by the audio engine, the wave mixer and the
 * picture manager, so the order between them can be checked. The manager owns the engines, while
 * the fixture keeps plain pointers to them that are good only as long as the manager lives.
 */
#pragma once
// Engines, project tab and clock for driving the transport in tests.

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/MehrSpurProjekt.h"
#include "services/MainWindowServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/GlobalMedia_Priority.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

namespace transporttest {

// A clock the test moves. The clock thread sleeps on it; Advance wakes it
// when its sleep is over and returns once it sleeps again, so the thread
// never runs at the same time as the test.
class TManualMediaClock : public TMediaClock {
public:
    int64_t TickCountMS() override {
        std::lock_guard<std::mutex> lock(FLock);
        // FRef counts 100-ns units, so 10000 of them make a millisecond: the start value of
        // 1,000,000,000 reads as 100,000 ms. Parts of a millisecond are cut off.
        return FRef / 10000;
    }
    int64_t RefTime() override {
        std::lock_guard<std::mutex> lock(FLock);
        return FRef;
    }
    // Runs on the clock thread. The lock is held from entry to return except while the wait really
    // blocks, so a sleep whose deadline has already passed is counted and recorded but is never
    // seen as sleeping by the test's thread.
    void SleepUntil(int64_t Deadline) override {
        std::unique_lock<std::mutex> lock(FLock);
        ++FSleeps;
        FSleeping = true;
        FWakeAt = Deadline;
        FDeadlines.push_back(Deadline);
        FChanged.notify_all();
        // The wait looks at the member FWakeAt and not at Deadline, because AdvanceRef may bring
        // the wake-up forward for a nudge.
        FChanged.wait(lock, [this] { return FWokenUp || FRef >= FWakeAt; });
        FSleeping = false;
        FChanged.notify_all();
    }
    void WakeUp() override {
        std::lock_guard<std::mutex> lock(FLock);
        // Nothing resets this flag: from here on every SleepUntil returns at once, and
        // WaitUntilSleeping and AdvanceRef no longer wait for a sleep. Without that, a clock
        // thread that has ended would leave the test waiting for ever.
        FWokenUp = true;
        FChanged.notify_all();
    }
    // With HonourNudges set, a nudge ends the current sleep (or the next)
    // at the test's next step of the time, never while the test runs.
    void Nudge() override {
        std::lock_guard<std::mutex> lock(FLock);
        // The flag is set without notifying anyone, so the sleeper stays blocked until AdvanceRef
        // uses the flag up. Several nudges before the next step count as one, and nudges are
        // dropped while HonourNudges is off.
        if (HonourNudges) FNudged = true;
    }
    std::atomic<bool> HonourNudges{false};
    // Waits until the clock thread sleeps on this clock.
    void WaitUntilSleeping() {
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait(lock, [this] { return FSleeping || FWokenUp; });
    }
    // Moves the time on by MS in steps of at most StepMS, letting the clock
    // thread run each pass that falls due.
    void Advance(int64_t MS, int64_t StepMS = 1) { AdvanceRef(MS * 10000, StepMS * 10000); }
    // The same in 100-ns units.
    void AdvanceRef(int64_t Units, int64_t StepUnits) {
        // The last step is cut to what is left: 25 units in steps of 10 go as 10, 10 and 5.
        // StepUnits has to be greater than zero, as the loop ends only through the growth of done;
        // with Units at zero nothing happens.
        for (int64_t done = 0; done < Units;) {
            const int64_t step = std::min(StepUnits, Units - done);
            std::unique_lock<std::mutex> lock(FLock);
            FRef += step;
            done += step;
            // A nudge that comes while the thread is not asleep stays pending and ends a later
            // sleep.
            if (FSleeping && FNudged) {
                // The nudged sleep ends with this step.
                FNudged = false;
                FWakeAt = FRef;
            }
            if (FSleeping && FRef >= FWakeAt) {
                // FSleeping is still true from the old sleep until the clock thread gets the lock,
                // so the flag alone would end the wait below too early. The count tells the sleeps
                // apart: with 5 noted here, the wait goes on until a sixth or later sleep has
                // begun.
                const uint64_t sleeps = FSleeps;
                FChanged.notify_all();
                // The wait gives the lock to the clock thread for its pass. If that pass asks for
                // a deadline that is already over, the thread runs further passes before this
                // returns, since such a sleep never releases the lock.
                FChanged.wait(lock, [&] { return (FSleeping && FSleeps > sleeps) || FWokenUp; });
            }
        }
    }
    uint64_t Sleeps() {
        std::lock_guard<std::mutex> lock(FLock);
        return FSleeps;
    }
    // Every deadline the clock thread slept to, in order.
    std::vector<int64_t> Deadlines() {
        std::lock_guard<std::mutex> lock(FLock);
        // Returns a copy made under the lock, so the test can go through it while the clock thread
        // adds more.
        return FDeadlines;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    int64_t FRef = 100000LL * 10000;  // 100 s after the clock started
    // Before the first sleep no time counts as due. After a sleep the old value stays here, which
    // is why AdvanceRef tests FSleeping as well.
    int64_t FWakeAt = std::numeric_limits<int64_t>::max();
    uint64_t FSleeps = 0;
    std::vector<int64_t> FDeadlines;
    bool FSleeping = false;
    bool FWokenUp = false;
    bool FNudged = false;
};

// Records what the engines are told, in order.
struct TEngineJournal {
    QStringList Entries;
    void Add(const QString& Entry) { Entries.append(Entry); }
};

// Grants access without ever blocking and keeps count of who is inside. Readers and Writers go
// back to zero when each entry has been matched by its leave.
class TTestAudioEngine : public IAudioEngine {
public:
    explicit TTestAudioEngine(TEngineJournal& Journal) : FJournal(Journal) {}
    void Finished_Initialization() override { FJournal.Add(QStringLiteral("audio ready")); }
    void IdleAction(QObject*, int64_t) override {}
    bool DeInitializeXAudio2() override {
        ++DeInitCount;
        // Lets a test look at the state of the other objects at the very moment the engine is shut
        // down; left empty, it is skipped.
        if (OnDeInit) OnDeInit();
        return true;
    }
    bool Enter(int) override {
        ++Readers;
        return true;
    }
    void Leave() override { --Readers; }
    bool EnterForWriting(int WaitingTimeMS) override {
        // Only a try without waiting is refused while readers are inside: with one reader, a
        // waiting time of 0 gives false, but 50 gives true at once and counts a writer, as if the
        // reader had left in time.
        if (Readers > 0 && WaitingTimeMS == 0) return false;
        ++Writers;
        return true;
    }
    void LeaveFromWriting() override { --Writers; }

    int Readers = 0;
    int Writers = 0;
    int DeInitCount = 0;
    std::function<void()> OnDeInit;

private:
    TEngineJournal& FJournal;
};

// Keeps the wanted and the reached status apart, so a test can play a mixer that does not follow a
// request. The position stands still unless somebody sets it.
class TTestWaveMixer : public IWaveMixer {
public:
    explicit TTestWaveMixer(TEngineJournal& Journal) : FJournal(Journal) {}
    ~TTestWaveMixer() override {
        // Called while the members still exist, so the hook may read the mixer's last state and
        // note when it goes away in relation to other events.
        if (OnDestroy) OnDestroy();
    }
    void SetStatus(TMediaStatus Status) override {
        FJournal.Add(QStringLiteral("audio ") + MediaStatusName(Status));
        Wanted = Status;
        const bool refused = (Status == msPaused && RefusePause) || (Status == msPlaying && RefusePlay);
        // A refused request ends in msStopped, not in the status before it. With RefusePlay set,
        // asking for msPlaying leaves Wanted at msPlaying and Reached at msStopped; a stop itself
        // cannot be refused.
        Reached = refused ? msStopped : Status;
    }
    TMediaStatus Status_Set() const override { return Reached; }
    TMediaStatus Status_Wanted() const override { return Wanted; }
    bool IsPlaybackRate_OK() const override { return true; }
    double PlaybackRate_Wanted() const override { return Rate; }
    int64_t GetPlayPosition() override { return Position; }
    void SetPlayPosition(int64_t Value) override {
        // Counts calls and not changes, so setting the same position again shows up as well.
        ++PositionsSet;
        Position = Value;
    }
    int64_t UpdatePlayposition(bool) override { return Position; }
    void SetPlaybackRate(double Value) override { Rate = Value; }
    int GetVolume() const override { return Volume; }
    void SetVolume(int Value) override { Volume = Value; }
    bool CheckInitialize() override {
        // Failed tries count too, so a test can see how often the start was attempted while
        // InitSucceeds is false.
        ++InitCount;
        return InitSucceeds;
    }
    void DeInitialize() override { ++DeInitCount; }
    void IdleAction(int64_t) override {}
    bool IdlePassesMayWait() const override { return MayWait; }
    void ForceStreamsUpdate(bool) override { ++StreamsUpdates; }
    void CalcGetPlayPositionFrequency() override {}
    TWaveMixerSettings GetSettings() const override { return Settings; }
    void SetSettings(const TWaveMixerSettings& Value) override { Settings = Value; }
    void LoadValues(TSectionItemDatei&) override {}
    void SaveValues(TSectionItemDatei&) override {}

    TMediaStatus Wanted = msStopped;
    TMediaStatus Reached = msStopped;
    bool RefusePause = false;
    bool RefusePlay = false;
    bool MayWait = true;
    bool InitSucceeds = true;
    double Rate = 1.0;
    int64_t Position = 0;
    int PositionsSet = 0;
    int Volume = 1024;
    int InitCount = 0;
    int DeInitCount = 0;
    int StreamsUpdates = 0;
    TWaveMixerSettings Settings;
    std::function<void()> OnDestroy;

private:
    TEngineJournal& FJournal;
};

class TTestVideos : public IVideoObjectsManager {
public:
    void IdleAction(QObject*, int64_t) override {}
    int64_t CalcTimeUntilNextLoopVideoEndsMS(int, bool, int64_t* LoopEndPosition) override {
        // Callers that do not need the position may pass null. The default of -1 is written like
        // any other value.
        if (LoopEndPosition) *LoopEndPosition = LoopEndPositionValue;
        return LoopEndTimeMS;
    }
    void UpdatePlayersStreamingMediaData() override {}

    int64_t LoopEndTimeMS = 0;
    int64_t LoopEndPositionValue = -1;
};

class TTestRenderer : public IMirevoRenderer {
public:
    bool WaitFor_UpdatedAndWaiting_Event() const override { return false; }
    bool GetRenderer_Initializing() const override { return false; }
    bool AnyObjectLoadingOrBusy() override { return Busy; }
    void SlowSpeedRendering_Break() override {}
    // With FrameInProgress set, a taker would wait for the frame's GPU work and present.
    void EnterCriticalSection_Rendering() override {
        // Does not block; it only counts the entries that would have had to wait. A test that
        // expects the transport to stay clear of the rendering lock checks that the count is still
        // 0.
        if (FrameInProgress) ++WaitsBehindFrame;
    }
    void LeaveCriticalSection_Rendering() override {}
    void UpdateCurrentMultiheadPreset() override {}
    IVideoObjectsManager* VideoObjectsManager() override { return &Videos; }

    bool Busy = false;
    bool FrameInProgress = false;
    int WaitsBehindFrame = 0;
    TTestVideos Videos;
};

// One device that counts its refreshes.
class TTestDevice : public IRenderDevice {
public:
    void Reset_Status(bool) override {}
    void Reset_Actuals() override {}
    void Reset_StatusCalledForThisFrame() override {}
    void SetNeedsUpdate_Object(bool) override {}
    void SetNeedsUpdate_Device(bool) override {}
    void SetNeedsUpdate_SetParameters(bool) override {}
    void SetNeedsUpdate_CompleteStatus(bool) override {}
    // Only object updates are counted; Update_Device calls its hook instead and leaves Updates
    // alone.
    void Update_Object(int64_t, bool) override { ++Updates; }
    void Update_Device(int64_t) override {
        if (OnUpdateDevice) OnUpdateDevice();
    }
    void Update_DeviceBasics(int64_t) override {}
    void Update_ModifierImageFile(int64_t, bool) override {}
    IFileUsingCommand* CurrentFileUsingCommand() override { return Command; }
    bool ObjectUpdateFoundNothingAt(int64_t) const override { return FoundNothing; }

    int Updates = 0;
    bool FoundNothing = false;
    std::function<void()> OnUpdateDevice;
    IFileUsingCommand* Command = nullptr;
};

// A load-object command showing one file.
class TTestFileCommand : public IFileUsingCommand {
public:
    // Compares the whole name with upper and lower case kept apart, so another spelling of the
    // same path does not count as used.
    bool IsFileUsed(const QString& FileName) const override { return FileName == File; }
    void UsedFilesWereUpdated() override { ++Updated; }
    QString File;
    int Updated = 0;
};

// Stands for the picture side of the transport. Status changes go into the shared journal, whereas
// positions only overwrite LastPosition, so frequent position updates do not fill the journal.
class TTestMirevo : public IMirevoManager {
public:
    explicit TTestMirevo(TEngineJournal& Journal) : FJournal(Journal) {}
    void Finished_Initialization() override { FJournal.Add(QStringLiteral("picture ready")); }
    void Before_ShutDown() override {}
    void SetStatus(TMediaStatus Status) override { FJournal.Add(QStringLiteral("picture ") + MediaStatusName(Status)); }
    void SetPlayPosition(int64_t Position) override { LastPosition = Position; }
    void IdleAction(QObject*, int64_t) override {}
    TMirevoManagerSettings GetSettings() override { return Settings; }
    bool IsEnabled() override { return Settings.Enabled; }
    void SetSettings(const TMirevoManagerSettings& Value) override {
        Settings = Value;
        ++SettingsApplied;
    }
    void LoadValues(TSectionItemDatei&) override {}
    void SaveValues(TSectionItemDatei&) override {}
    bool CheckSystemSettings() override { return true; }
    void BeginGlobalFreezeScreenIfEnabled() override {}
    bool GetFullScreen() const override { return false; }
    IMirevoRenderer* Renderer() override { return &Render; }
    // Only address 0 has a device. Any other address gives null, which lets a test cover a command
    // that points to a device that is not there.
    IRenderDevice* GetMirevo_ObjectDevice(int Address) override { return Address == 0 ? &ObjectDevice : nullptr; }
    IRenderDevice* GetMirevo_MaskCoordsDevice(int) override { return nullptr; }
    IRenderDevice* GetMirevo_ModifierDevice(int Address) override { return Address == 0 ? &ModifierDevice : nullptr; }
    IRenderDevice* GetMirevo_SceneDevice(int) override { return nullptr; }
    IRenderDevice* GetMirevo_LightDevice(int) override { return nullptr; }
    IRenderDevice* Actually_Selected_ObjectDevice() override { return SelectedObject; }
    void SetSelectedObjectDevice(IRenderDevice* Device) override { SelectedObject = Device; }
    void Reset_Actuals(bool) override { ++Resets; }
    void Reset_NeedsDisplayStates() override {}

    int Resets = 0;
    TTestRenderer Render;
    TTestDevice ObjectDevice;
    TTestDevice ModifierDevice;
    TMirevoManagerSettings Settings;
    // Not owned; it just holds what SetSelectedObjectDevice was given last.
    IRenderDevice* SelectedObject = nullptr;
    // Stays at -1 until the first position arrives. It is atomic because the test reads it while
    // either thread may write.
    std::atomic<int64_t> LastPosition{-1};  // set by the clock thread and the main thread
    int SettingsApplied = 0;

private:
    TEngineJournal& FJournal;
};

class TTestControlManager : public IControlManager {
public:
    TControlManagerSettings GetSettings() const override { return Settings; }
    void SetSettings(const TControlManagerSettings& Value) override { Settings = Value; }
    void LoadValues(TSectionItemDatei&) override {}
    void SaveValues(TSectionItemDatei&) override {}
    void LastCommandFound_Execute_OnJumpHereExecuteCommand() override {}
    TControlManagerSettings Settings;
};

// The project tab the manager is attached to. It owns its project from the start, but
// ProjektSettings gives null until the fixture has created the settings.
class TTestControl : public IMehrSpurControl {
public:
    TMehrSpurProjekt* MehrSpurProjekt() override { return Project.get(); }
    TCustomProjektSettingsClass* ProjektSettings() override { return Settings.get(); }
    void ReapplySpurBearbeitungsModus() override {}
    void SetMerker_Actually_Selected_ObjectDevice(IRenderDevice*) override {}

    std::unique_ptr<TMehrSpurProjekt> Project = std::make_unique<TMehrSpurProjekt>(nullptr);
    // Declared after Project and so destroyed before it.
    std::unique_ptr<TProjektSettingsClass> Settings;
};

// Collects the log lines of the transport.
inline QStringList LogLines() { return zeltest::LogCapture::Texts(); }

// A transport with test engines, attached to a project tab, started up and
// driven by a manual clock.
class TransportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
        zeltest::LogCapture::Clear();
        // The access manager is shared by the whole test program: the first test that needs it
        // creates it, and TearDown leaves it in place for the next.
        if (!GlobalSyncThreadAccessManager) CreateGlobalSyncThreadAccessManager();
        // These flags and the process priority are global, so what an earlier test left behind has
        // to be put back before the manager is created.
        ApplicationIsShuttingDown.store(false);
        ApplicationFormClosed.store(false);
        GlobalFinishedInitialization.store(false);
        SetProcessPriorityClass(NORMAL_PRIORITY_CLASS);
        PlaybackPriorityClass.store(HIGH_PRIORITY_CLASS);

        TGlobalMediaEngineServices f;
        // Each factory notes the plain pointer before it hands the object over, as the fixture has
        // no other way to reach it afterwards. The factories capture this fixture, so they must
        // not stay registered beyond it.
        f.AudioEngine = [this] {
            auto e = std::make_unique<TTestAudioEngine>(Journal);
            Audio = e.get();
            return e;
        };
        f.WaveMixer = [this](IAudioEngine*) -> std::unique_ptr<IWaveMixer> {
            // With no mixer made, Mixer stays null and a test must not use it.
            if (!WithWaveMixer) return nullptr;
            auto m = std::make_unique<TTestWaveMixer>(Journal);
            Mixer = m.get();
            return m;
        };
        f.ControlManager = [this] {
            auto c = std::make_unique<TTestControlManager>();
            Control = c.get();
            return c;
        };
        f.MirevoManager = [this] {
            auto m = std::make_unique<TTestMirevo>(Journal);
            Mirevo = m.get();
            return m;
        };
        SetGlobalMediaEngineServices(f);
        // The current services are copied, changed in one entry and set again, so entries made
        // elsewhere stay as they are.
        TMainWindowServices services = MainWindowServices();
        services.DoIdleActionSynchronized = [this](bool) { ++MainPasses; };
        SetMainWindowServices(services);

        // The last moment for a derived fixture to change what the manager sees while it is being
        // created, such as WithWaveMixer or an engine service.
        BeforeCreate();
        Owned = std::make_unique<TGlobalMediaManager>(false, Clock);
        Manager = Owned.get();
        GlobalMediaManager = Manager;
        // Until the clock thread sleeps for the first time it runs beside the test. Past this line
        // it runs only inside Advance, so the set-up below does not race with it.
        Clock->WaitUntilSleeping();
        Tab.Project->SetProjektDateiName(QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo"));
        Tab.Settings = std::make_unique<TProjektSettingsClass>();
        Tab.Settings->SetMehrSpurControl(&Tab);
        Manager->AssignMehrSpurControl(&Tab);
        Manager->SetSyncMode(SyncTo_PCClock);
        // The first idle pass finishes the start-up.
        Manager->IdleAction(nullptr, Clock->TickCountMS());
        // Drops the entries of the start-up, so a test finds just what it caused itself.
        Journal.Entries.clear();
    }

    void TearDown() override {
        // The manager goes first, while the global pointer, the services and the log callback are
        // still there for its shut-down. The engine pointers must not be used after this.
        Owned.reset();
        GlobalMediaManager = nullptr;
        // Removes the factories that hold a pointer to this fixture, which is about to be
        // destroyed.
        SetGlobalMediaEngineServices({});
        TMainWindowServices services = MainWindowServices();
        services.DoIdleActionSynchronized = nullptr;
        SetMainWindowServices(services);
        SetGlobalLogCallback(nullptr);
    }

    virtual void BeforeCreate() {}

    // One idle pass at the current time.
    void Idle() { Manager->IdleAction(nullptr, Clock->TickCountMS()); }
    // Lets the clock and the idle pass run for MS milliseconds.
    void Run(int64_t MS) {
        // Clock and idle pass take turns: Run(3) moves the time to 1, 2 and 3 ms past the start
        // and makes one idle pass at each. A single Advance(3) would let the clock thread run
        // without any idle pass between.
        for (int64_t i = 0; i < MS; ++i) {
            Clock->Advance(1);
            Idle();
        }
    }
    // The whole line has to be equal; a part of it is not found.
    bool Logged(const QString& Text) const { return LogLines().contains(Text); }

    zeltest::ScopedDataRoot DataRoot;
    std::shared_ptr<TManualMediaClock> Clock = std::make_shared<TManualMediaClock>();
    TEngineJournal Journal;
    bool WithWaveMixer = true;
    TTestAudioEngine* Audio = nullptr;
    TTestWaveMixer* Mixer = nullptr;
    TTestControlManager* Control = nullptr;
    TTestMirevo* Mirevo = nullptr;
    TTestControl Tab;
    // Declared after Clock, Journal and Tab, so even without TearDown it would be destroyed before
    // the things it uses.
    std::unique_ptr<TGlobalMediaManager> Owned;
    TGlobalMediaManager* Manager = nullptr;
    int MainPasses = 0;
};

}  // namespace transporttest
