// The program's capture-input wiring on the real main window: blob batches
// enter through the interactivity entries the instance-link server calls,
// reach the media manager's capture-input manager and run the current rule
// list's commands through the real remote-command interpreter as commands
// from the network.
#include "app/App_Interactivity.h"

#include "mainwindow/MainWindowTestFixture.h"

#include "control/QMX_CaptureInputCommands.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "services/InteractivityServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "timeline/GlobalMedia_Manager.h"

#include <memory>

using namespace mainwindowtest;

namespace {

class CaptureInputWiring : public MainWindowFixture {
protected:
    void BeforeCreate() override { InstallInteractivity(); }
    void SetUp() override {
        MainWindowFixture::SetUp();
        Interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
        ZEL_RemoteCommands_Manager = Interpreter.get();
        Capture = dynamic_cast<TQMX_CaptureInputCommandsManager*>(Manager->CaptureInputCommandsManager());
        ASSERT_NE(Capture, nullptr);
        Capture->MasterClock = [this] { return ClockMS; };
    }
    void TearDown() override {
        if (Capture) Capture->CommandList_Delete(List);
        ZEL_RemoteCommands_Manager = nullptr;
        Interpreter.reset();
        MainWindowFixture::TearDown();
        SetInteractivityServices({});
        FreeInteractivity();
    }
    // One batch as the link server hands it over.
    void Batch(const QStringList& Messages) {
        const TInteractivityServices& ia = InteractivityServices();
        ASSERT_TRUE(ia.ProcessCaptureMotionData_Begin && ia.ProcessCaptureMotionData &&
                    ia.ProcessCaptureMotionData_End);
        ia.ProcessCaptureMotionData_Begin();
        for (const QString& M : Messages) ia.ProcessCaptureMotionData(M, 1);
        ia.ProcessCaptureMotionData_End();
    }

    std::unique_ptr<TQMX_RemoteCommands_Manager> Interpreter;
    TQMX_CaptureInputCommandsManager* Capture = nullptr;
    std::unique_ptr<TQMX_CaptureInputCommandList> List;
    int64_t ClockMS = 5000;
};

TEST_F(CaptureInputWiring, RuleStartsTransportEndsItAndSystemCommandIsRefused) {
    List = Capture->CommandList_Create();
    TQMX_CaptureInputCommand& show = *List->Add();
    show.Input_ID = 1;
    show.Input_LifetimeMS = 300;
    show.ExecuteString = QStringLiteral(".START_0");
    show.ExecuteAtLifeEndString = QStringLiteral(".STOP");
    TQMX_CaptureInputCommand& system = *List->Add();
    system.Input_ID = 2;
    system.ExecuteString = QStringLiteral(".SYS_EXECUTE=/bin/true");
    Capture->SetCurrentCommandList(List.get());
    ASSERT_NE(Manager->Status(), msPlaying);

    // A blob outside the start window is not taken.
    Batch({QStringLiteral("1;1;50;0.3;0;0.1;0.1;0.25;-0.05;0.35;0.05;")});
    EXPECT_NE(Manager->Status(), msPlaying);

    Batch({QStringLiteral("1;1;50;0.01;0.02;0.1;0.1;-0.04;-0.03;0.06;0.07;"),
           QStringLiteral("2;1;50;0;0;0.1;0.1;-0.05;-0.05;0.05;0.05;")});
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Manager->Status() == msPlaying; }, 5000));
    EXPECT_TRUE(zeltest::LogCapture::CountContaining(QStringLiteral("Refused remote command .SYS_EXECUTE=")) > 0);

    // The blob stays followed while it comes; the life ends 100 ms after
    // the lifetime since its last message.
    ClockMS += 200;
    Batch({QStringLiteral("1;2;50;0.2;0.2;0.1;0.1;0.15;0.15;0.25;0.25;")});
    ClockMS += 350;
    Batch({});
    EXPECT_EQ(Manager->Status(), msPlaying);
    ClockMS += 100;
    Batch({});
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Manager->Status() != msPlaying; }, 5000));
    EXPECT_EQ(show.NextTriggerTime, 0);
}

}  // namespace
