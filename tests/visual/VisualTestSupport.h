#pragma once
// A visual output manager on an in-memory project: its devices evaluate the
// commands of Commands at the positions a test hands to PrepareFrame.

#include "project/CommandModelFixture.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "services/TransportServices.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_Manager.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace visualtest {

using namespace cmdtest;

// The in-memory manager's list table fills in on lookup; the render-prepare
// threads look lists up at the same time, so lookups take turns here (the
// program's manager looks up without changing its table).
class TVisualTestCommandListmanager : public TTestCommandListmanager {
public:
    TCommandList* GetCommandList(const TCustomCommandClass& ACommandClass, int AAddress, bool CreateIt) override {
        std::lock_guard lock(FListsCS);
        return TTestCommandListmanager::GetCommandList(ACommandClass, AAddress, CreateIt);
    }
    // The command access: how deep shared access is held now, and whether
    // it is refused.
    bool Enter_CS_CommandListManager(bool Exclusive, uint32_t) override {
        if (RefuseAccess.load()) return false;
        if (!Exclusive) ++SharedHeld;
        return true;
    }
    void Leave_CS_CommandListManager(bool Exclusive) override {
        if (!Exclusive) --SharedHeld;
    }
    std::atomic<int> SharedHeld{0};
    std::atomic<bool> RefuseAccess{false};

private:
    std::mutex FListsCS;
};

class VisualManagerTest : public CommandModelTest {
protected:
    TVisualTestCommandListmanager Commands;
    std::unique_ptr<TMirevoManager> Manager;
    bool FormClosedBefore = false;

    void SetUp() override {
        CommandModelTest::SetUp();
        FormClosedBefore = ApplicationFormClosed.load();
        ApplicationFormClosed = false;
    }
    void TearDown() override {
        Manager.reset();
        ApplicationFormClosed = FormClosedBefore;
        CommandModelTest::TearDown();
    }
    void MakeManager(int HelperThreads) {
        UseLists({});
        Manager = std::make_unique<TMirevoManager>(HelperThreads);
    }
    // A manager with a renderer of its own (no device, no preset managers);
    // Lists answers the commands (this test's when not given).
    void MakeManagerWithRenderer(std::function<TCustomCommandListmanager*()> Lists = {}) {
        UseLists(std::move(Lists));
        Manager = std::make_unique<TMirevoManager>(0);
        TQMX_RendererEnvironment env;
        env.CreatePresetManagers = false;
        Manager->AdoptRenderer(std::make_unique<TQMX_D3D_Renderer>(&Manager->GetMirevo_GlobalDevice(0)->Status, env));
    }
    // The transport's current lists are Lists (this test's when not given).
    void UseLists(std::function<TCustomCommandListmanager*()> Lists) {
        TTransportServices transport = TransportServices();
        transport.CurrentCommandListManager =
            Lists ? std::move(Lists) : [this] { return static_cast<TCustomCommandListmanager*>(&Commands); };
        SetTransportServices(transport);
    }
    // A value command of class T at Address with its first values.
    template <class T>
    T* Add(int Address, double StartSec, double DauerSec, std::initializer_list<float> Values) {
        T* command = MakeCommand<T>(Commands, Address, int64_t(StartSec * Sec), int64_t(DauerSec * Sec));
        int i = 0;
        for (float v : Values) command->SetValue(i++, v);
        return command;
    }
    // One frame at Position (seconds): prepared, then finished.
    void Frame(double PositionSec) {
        Manager->PrepareFrame(int64_t(PositionSec * Sec));
        Manager->FinishFrame();
    }
};

}  // namespace visualtest
