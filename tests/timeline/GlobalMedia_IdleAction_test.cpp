// The media manager's idle pass: start-up, audio-engine recovery, device
// suspension, process priority and the loading state.

#include "TransportTestDoubles.h"

#include <chrono>
#include <thread>

using namespace transporttest;

namespace {

class IdlePass : public TransportFixture {};

// The fixture's own first idle pass is what is looked at here.
class StartUp : public TransportFixture {};

}  // namespace

TEST_F(StartUp, FirstIdlePassFinishesTheStart) {
    EXPECT_TRUE(GlobalFinishedInitialization.load());
    EXPECT_TRUE(Manager->HasFinished_Initialization());
    const QStringList log = LogLines();
    const int starting = log.indexOf("Starting global mediamanager...");
    const int audioReady =
        log.indexOf("Finish initializing GlobalMediaManager... [Signal ready to AudioEngineManager]... DONE");
    const int done = log.indexOf("Starting global mediamanager... DONE");
    ASSERT_GE(starting, 0);
    EXPECT_LT(starting, audioReady);
    EXPECT_LT(audioReady, done);
}

TEST_F(IdlePass, AudioFailuresCauseOneReInitialisationAndResumeTheStatus) {
    Manager->SetStatus(msPlaying);
    Manager->ForceStopAndReInitializeAudioEngine("device lost", int32_t(0x88890004u));
    Manager->ForceStopAndReInitializeAudioEngine("second callback", 0);
    EXPECT_TRUE(Manager->StopAndReInitializeAudioEngine_Activated());
    EXPECT_FALSE(Manager->StopAndReInitializeAudioEngine_Done());
    EXPECT_TRUE(Logged("ForceStopAndReInitializeAudioEngine(device lost, XAudio-Error: 0x88890004)..."));
    Mixer->Wanted = msStopped;  // the failure stopped the players

    Idle();
    EXPECT_EQ(Audio->DeInitCount, 1);
    EXPECT_EQ(Mixer->InitCount, 1);
    EXPECT_TRUE(Logged("Re-Initializing Audio-engine (XAudio critical-error: 0x88890004)..."));
    EXPECT_TRUE(Logged("Re-Initializing Audio-engine: OK"));
    EXPECT_EQ(Mixer->Wanted, msPlaying);
    EXPECT_TRUE(Manager->StopAndReInitializeAudioEngine_Done());
    EXPECT_EQ(Manager->StopAndReInitializeAudioEngine_Counter(), 0);
}

TEST_F(IdlePass, FailureDuringReInitialisationRepeatsIt) {
    bool failOnce = true;
    Audio->OnDeInit = [&] {
        if (failOnce) Manager->ForceStopAndReInitializeAudioEngine("again", 0);
        failOnce = false;
    };
    Manager->ForceStopAndReInitializeAudioEngine("first", 0);
    Idle();
    EXPECT_TRUE(Logged(
        "Re-Initializing Audio-engine: Another XAudio event/callback requested ReInitialization -> Repeating..."));
    EXPECT_FALSE(Manager->StopAndReInitializeAudioEngine_Done());
    Idle();
    EXPECT_EQ(Mixer->InitCount, 2);
    EXPECT_TRUE(Manager->StopAndReInitializeAudioEngine_Done());
}

TEST_F(IdlePass, ReInitialisationWaitsWhileTransportChangesRun) {
    Audio->Readers = 1;  // a transport change holds the section
    Manager->ForceStopAndReInitializeAudioEngine("busy", 0);
    Idle();
    EXPECT_EQ(Mixer->InitCount, 0);
    Audio->Readers = 0;
    Idle();
    EXPECT_EQ(Mixer->InitCount, 1);
}

TEST_F(IdlePass, DeviceUpdatesResumeOnTheLastResume) {
    Manager->SetUpdateDevices(false);
    Manager->SetUpdateDevices(false);
    EXPECT_TRUE(ExclusiveCommandAccessCounter_IsActive());
    Manager->SetUpdateDevices(true);
    EXPECT_FALSE(Manager->UpdateDevices());
    EXPECT_EQ(Mirevo->ObjectDevice.Updates, 0);

    Manager->SetUpdateDevices(true);
    EXPECT_TRUE(Manager->UpdateDevices());
    EXPECT_FALSE(ExclusiveCommandAccessCounter_IsActive());
    EXPECT_EQ(Mirevo->ObjectDevice.Updates, 2);  // once normal, once forced
    EXPECT_EQ(Mixer->StreamsUpdates, 1);
    EXPECT_TRUE(Logged("UpdateDevices(ON)...OK"));

    // An unpaired resume changes nothing.
    Manager->SetUpdateDevices(true);
    EXPECT_TRUE(Manager->UpdateDevices());
    EXPECT_EQ(Mirevo->ObjectDevice.Updates, 2);
}

// The forced second pass hands on what the first one loaded: an object whose
// first update found nothing is not updated a second time.
TEST_F(IdlePass, TheForcedObjectPassSkipsObjectsThatFoundNothing) {
    Mirevo->ObjectDevice.FoundNothing = true;
    Manager->SetUpdateDevices(false);
    Manager->SetUpdateDevices(true);
    EXPECT_EQ(Mirevo->ObjectDevice.Updates, 1);
}

// The devices are reset once as their updates are suspended: the resets an
// open asks for while they stay suspended find them at rest, until the
// resume has evaluated them again.
TEST_F(IdlePass, ResetsWhileDevicesAreSuspendedAreMadeOnce) {
    Manager->Reset_Actuals(true);
    EXPECT_EQ(Mirevo->Resets, 1);
    Manager->SetUpdateDevices(false);
    EXPECT_EQ(Mirevo->Resets, 2);
    Manager->SetUpdateDevices(false);
    Manager->Reset_Actuals(true);
    Manager->Reset_Actuals(false);
    Manager->SetUpdateDevices(true);
    Manager->Reset_Actuals(true);
    EXPECT_EQ(Mirevo->Resets, 2);
    Manager->SetUpdateDevices(true);
    Manager->Reset_Actuals(false);
    EXPECT_EQ(Mirevo->Resets, 3);
    // A new suspension resets them again.
    Manager->SetUpdateDevices(false);
    Manager->Reset_Actuals(true);
    EXPECT_EQ(Mirevo->Resets, 4);
    Manager->SetUpdateDevices(true);
}

// The render thread's frame preparation resets the devices of the addresses
// it takes in once the devices no longer read as suspended; the refresh of
// the last resume must be done with them by then.
TEST_F(IdlePass, DevicesReadAsSuspendedUntilTheResumeHasRefreshedThem) {
    Manager->SetUpdateDevices(false);
    int modifierValue = -1;  // the device's values, guarded by nothing but that rule
    std::atomic<bool> stop{false};
    std::atomic<int> framePasses{0};
    std::thread frame([&] {
        while (!stop.load()) {
            if (Manager->UpdateDevices()) modifierValue = 0;
            // Relaxed: the refresh waits for passes without ordering itself after them.
            framePasses.fetch_add(1, std::memory_order_relaxed);
        }
    });
    bool suspendedWhileRefreshed = false;
    Mirevo->ModifierDevice.OnUpdateDevice = [&] {
        suspendedWhileRefreshed = !Manager->UpdateDevices();
        // Gives the frame thread two passes in which it may reset the device.
        const int seen = framePasses.load(std::memory_order_relaxed);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (framePasses.load(std::memory_order_relaxed) < seen + 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        modifierValue = 1;
    };
    Manager->SetUpdateDevices(true);
    stop.store(true);
    frame.join();
    EXPECT_TRUE(suspendedWhileRefreshed);
    EXPECT_TRUE(Manager->UpdateDevices());
    EXPECT_TRUE(Logged("UpdateDevices(ON)...OK"));
}

TEST_F(IdlePass, ProcessPriorityFollowsPlayback) {
    Idle();
    EXPECT_EQ(GetProcessPriorityClass(), IDLE_PRIORITY_CLASS);
    Manager->SetStatus(msPlaying);
    Idle();
    EXPECT_EQ(GetProcessPriorityClass(), HIGH_PRIORITY_CLASS);
    Manager->SetStatus(msStopped);
    Idle();
    EXPECT_EQ(GetProcessPriorityClass(), IDLE_PRIORITY_CLASS);
}

TEST_F(IdlePass, RealTimeClassIsLeftAlone) {
    SetProcessPriorityClass(REALTIME_PRIORITY_CLASS);
    Idle();
    Manager->SetStatus(msPlaying);
    Idle();
    Manager->SetStatus(msStopped);
    Idle();
    EXPECT_EQ(GetProcessPriorityClass(), REALTIME_PRIORITY_CLASS);
}

TEST_F(IdlePass, LoadingState) {
    EXPECT_FALSE(Manager->IsLoading());
    Manager->SetIsProjectLoading(true);
    Manager->SetIsProjectLoading(true);
    Manager->SetIsProjectLoading(false);
    EXPECT_TRUE(Manager->IsProjectLoading());
    Manager->SetIsProjectLoading(false);
    EXPECT_FALSE(Manager->IsBusyLoadingOrSaving());

    Manager->IsProjectSaving = true;
    EXPECT_TRUE(Manager->IsBusyLoadingOrSaving());
    EXPECT_FALSE(Manager->IsLoading());
}

TEST_F(IdlePass, AttachingATabTakesItsProject) {
    TTestControl other;
    Manager->AssignMehrSpurControl(&other);
    EXPECT_EQ(Manager->MehrSpurProjekt(), other.Project.get());
    Manager->AssignMehrSpurControl(nullptr);
    EXPECT_EQ(Manager->MehrSpurProjekt(), nullptr);
    EXPECT_EQ(Manager->CommandListManager(), nullptr);
}

// Opening a project or switching tabs hands the control over while a frame
// is drawn: it does not wait for the frame's GPU work and present.
TEST_F(IdlePass, AttachingATabWaitsForNoFrame) {
    TTestControl other;
    Mirevo->Render.FrameInProgress = true;
    Manager->AssignMehrSpurControl(&other);
    EXPECT_EQ(Manager->MehrSpurControl(), &other);
    Manager->AssignMehrSpurControl(nullptr);
    EXPECT_EQ(Manager->MehrSpurControl(), nullptr);
    EXPECT_EQ(Mirevo->Render.WaitsBehindFrame, 0);
}

TEST_F(IdlePass, ChangedFileReachesTheCommandsShowingIt) {
    TTestFileCommand command;
    command.File = "/media/intro.png";
    Mirevo->ObjectDevice.Command = &command;
    Manager->FileWasUpdated("/media/other.png");
    Manager->FileWasUpdated("");
    EXPECT_EQ(command.Updated, 0);
    Manager->FileWasUpdated("/media/intro.png");
    EXPECT_EQ(command.Updated, 1);
}

TEST(GraphicsCheck, VulkanInstanceCanBeCreated) { EXPECT_TRUE(TGlobalMediaManager::CheckSystemSettings()); }
