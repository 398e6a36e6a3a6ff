#pragma once
// A renderer on a test clock with a stand-in frame backend, transport and
// render window: the clock moves only when the render thread yields (the
// frame-rate limit) or when a test moves it, so frame times are exact.

#include "foundation/Global_StartupManager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "services/TransportServices.h"
#include "support/RenderWindowStandIn.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "support/RendererTestPeer.h"

namespace rendertest {

struct TestClock {
    std::atomic<int64_t> Micros{1000000000};
    std::atomic<int64_t> AskedSleepMS{0};    // all sleeps asked for, in ms
    std::atomic<int64_t> LongestSleepMS{0};  // the longest one asked for
    TQMX_RendererClock Clock() {
        TQMX_RendererClock c;
        c.NowMS = [this] { return Micros.load() / 1000; };
        c.NowMicros = [this] { return Micros.load(); };
        // Sleeps take real time (a pass never spins) but do not move the clock.
        c.SleepMS = [this](uint32_t MS) {
            AskedSleepMS.fetch_add(MS);
            for (int64_t was = LongestSleepMS.load(); was < MS && !LongestSleepMS.compare_exchange_weak(was, MS);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        // A yield moves the clock by 1 ms and gives the processor away for a
        // moment, so a frame-rate limit never keeps a core busy in a test.
        c.YieldThread = [this] {
            Micros.fetch_add(1000);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        };
        return c;
    }
    void AdvanceMS(int64_t MS) { Micros.fetch_add(MS * 1000); }
};

// The transport's entries the render thread reads. Installed before the
// renderer is made; a test changes the values, not the entries (the render
// thread reads them meanwhile).
struct FakeTransport {
    std::atomic<TMediaStatus> Status{msPlaying};
    std::atomic<int64_t> LastStatusChangedMS{0};
    std::atomic<int64_t> Position{0};
    std::atomic<bool> Moving{true};
    std::atomic<bool> ProjectOpen{true};
    std::atomic<bool> Loading{false};
    void Install() {
        TTransportServices t = TransportServices();
        t.TransportExists = [] { return true; };
        t.TransportStatus = [this] { return Status.load(); };
        t.SetTransportStatus = [this](TMediaStatus S) { Status.store(S); };
        t.ProjectIsLoading = [this] { return Loading.load(); };
        t.LastStatusChangedMS = [this] { return LastStatusChangedMS.load(); };
        t.HasCurrentProject = [this] { return ProjectOpen.load(); };
        t.UpdatePlayPosition = [this] { return Moving.load() ? Position.fetch_add(1) + 1 : Position.load(); };
        SetTransportServices(t);
    }
};

class RendererTest : public ::testing::Test {
protected:
    // A frame backend with a device: frames are drawn and counted, each
    // scene pass records the clock.
    TQMX_RendererEnvironment Environment(bool WithDevice) {
        TQMX_RendererEnvironment env;
        env.Clock = FClock.Clock();
        FTransport.Install();
        env.CreatePresetManagers = false;
        if (WithDevice) {
            env.Frame.DeviceReady = [] { return true; };
            env.Frame.FrameBegin = [] { return HRESULT(0); };
            env.Frame.FrameEnd = [] {};
            env.Frame.RenderScene = [this] {
                {
                    std::lock_guard<std::mutex> guard(FScenesLock);
                    FSceneTimes.push_back(FClock.Micros.load());
                }
                if (SceneHook) SceneHook();
                return true;
            };
            env.Frame.Present = [] { return HRESULT(0); };
            env.Frame.CreateDevice = [this] { return CreateDeviceResult.load(); };
        }
        return env;
    }
    void MakeRenderer(bool WithDevice) {
        Renderer = std::make_unique<TQMX_D3D_Renderer>(nullptr, Environment(WithDevice));
    }
    // Initialised through the sequence (the backend's device section
    // succeeds): the render timer and the loader are on.
    void MakeRunningRenderer() {
        MakeRenderer(true);
        // Frames are paced by the limit (25 per second of the test clock).
        Renderer->SetRenderFPS_Limit(25);
        Renderer->SetRenderFPS_LimitEnabled(true);
        ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
        // The loader's hold-off after the initialisation is over.
        RendererPeer::FDontLoadObjectsTime(*Renderer).store(0);
    }
    size_t Scenes() {
        std::lock_guard<std::mutex> guard(FScenesLock);
        return FSceneTimes.size();
    }
    std::vector<int64_t> SceneTimes() {
        std::lock_guard<std::mutex> guard(FScenesLock);
        return FSceneTimes;
    }
    // The program's main window is open (the start-up clears the flag).
    void SetUp() override { ApplicationFormClosed.store(false); }
    void TearDown() override {
        Renderer.reset();
        ApplicationFormClosed.store(true);
    }

    TestClock FClock;
    FakeTransport FTransport;
    // The window the renderer presents into (tests that set its size).
    zeltest::RenderWindowStandIn RenderWindow;
    std::atomic<HRESULT> CreateDeviceResult{0};
    std::function<void()> SceneHook;
    std::unique_ptr<TQMX_D3D_Renderer> Renderer;

private:
    std::mutex FScenesLock;
    std::vector<int64_t> FSceneTimes;
};

// A scene object whose load and unload the test sees.
class TestObject : public TQMX_D3D_BaseObject {
public:
    TestObject(QString ID, int64_t Stamp, int32_t Address, std::vector<QString>* LoadOrder, std::mutex* Lock)
        : FID(std::move(ID)), FLoadOrder(LoadOrder), FLock(Lock) {
        LoadTimeStamp.store(Stamp);
        FAddress = Address;
        FHas_AssignedData.store(true);
    }
    QString GetReferenceIDString() const override { return FID; }
    bool LoadObject() override {
        {
            std::lock_guard<std::mutex> guard(*FLock);
            FLoadOrder->push_back(FID);
        }
        if (FailLoads.load()) return false;
        FObjectLoaded.store(true);
        return true;
    }
    void UnloadObject(bool) override {
        FObjectLoaded.store(false);
        Unloads.fetch_add(1);
    }
    bool NeedsToLoadObject() override { return WantLoaded.load() != FObjectLoaded.load(); }
    bool Force_UpdateObject(uint64_t, bool, bool) override { return true; }

    std::atomic<bool> WantLoaded{true};
    std::atomic<bool> FailLoads{false};
    std::atomic<int> Unloads{0};

private:
    QString FID;
    std::vector<QString>* FLoadOrder;
    std::mutex* FLock;
};

}  // namespace rendertest
