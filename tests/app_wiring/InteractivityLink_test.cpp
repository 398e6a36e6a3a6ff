// The program's interactivity wiring on the real instance-link client: a test
// server on loopback sends an input, a live correction and a malformed
// message; an object device stand-in (its six value sets made by the
// program's set factory) is addressed through the device entry and
// calculates its position values as the render thread would.
#include "app/App_Interactivity.h"
#include "control/QMX_InteractivityManagementClasses.h"
#include "network/ZELNetClientFixture.h"
#include "services/InstanceLinkTypes.h"
#include "services/InteractivityServices.h"
#include "support/TestLog.h"

#include <array>
#include <memory>

namespace {

using namespace nettest;

// An object device at one address with its six value sets.
struct TObjectDeviceStandIn {
    int Address = 5;
    std::array<std::unique_ptr<TQMX_InteractivityValueClass>, 6> Sets;
    TQMX_InteractivityValueClass_Impl* Set(int Type) const {
        const int slot = Type == ivct_Shader ? 5 : Type;
        return slot >= 0 && slot < 6 ? static_cast<TQMX_InteractivityValueClass_Impl*>(Sets[size_t(slot)].get())
                                     : nullptr;
    }
};

class InteractivityLink : public NetClient {
protected:
    void SetUp() override {
        NetClient::SetUp();
        TQMX_InteractivityValueClass_Impl::SetClock([this] { return FNow; });
        InstallInteractivity();
        TInteractivityServices ia = InteractivityServices();
        for (int type : {0, 1, 2, 3, 4, 8}) {
            FDevice.Sets[size_t(type == 8 ? 5 : type)] = ia.CreateDeviceValueSet(type, FDevice.Address);
            ASSERT_NE(FDevice.Sets[size_t(type == 8 ? 5 : type)], nullptr);
        }
        // The settings command opens the position's limits.
        for (int j = 0; j < 3; ++j) {
            FDevice.Set(ivct_Object_Position)->AValue0()[4 + 2 * j] = -100;
            FDevice.Set(ivct_Object_Position)->AValue0()[5 + 2 * j] = 100;
        }
        ia.DeviceValueSet = [this](int Type, int Address) -> TQMX_InteractivityValueClass_Impl* {
            if (Address != FDevice.Address || (Type >= ivct_Mask_Position && Type <= ivct_Mask_Scaling)) return nullptr;
            return FDevice.Set(Type);
        };
        SetInteractivityServices(ia);
    }
    void TearDown() override {
        SetInteractivityServices({});
        TQMX_InteractivityValueClass_Impl::SetClock({});
        FreeInteractivity();
        NetClient::TearDown();
    }
    bool Logged(const QString& Part) {
        return Run([&] { return zeltest::LogCapture::CountContaining(Part) > 0; }, 5000);
    }

    int64_t FNow = 1000;
    TObjectDeviceStandIn FDevice;
    zeltest::LogCapture FLog;
};

TEST_F(InteractivityLink, TheClientAppliesInputAndCorrectionAndLogsAMalformedMessage) {
    IdentifyOnTheCommandConnection();

    // Position x and z to 4 and -2 (y not in use), fade-in 100, stay 1000,
    // fade-out 100, linear.
    TQMX_InteractivityValueClass_Impl* position = FDevice.Set(ivct_Object_Position);
    position->SetCalculationType(ivcalcType_Linear);
    const float values[] = {4, 9, -2};
    const bool inUse[] = {true, false, true};
    Server.Send(Build_InteractivityInputDataString(ivct_Object_Position, 5, 2000, 0, values, inUse, {}, {}, {}, ivctAbs,
                                                   0, 100, 1000, 100, false));
    ASSERT_TRUE(Logged(QStringLiteral("Update input[")));
    EXPECT_TRUE(position->Active());

    // The device's frames: the values follow the input from the command values.
    float frame[3] = {1, 1, 1};
    const auto calcAt = [&](int64_t Now) {
        frame[0] = frame[1] = frame[2] = 1;
        position->Calculate(frame, 3, &Now, true);
    };
    calcAt(1500);  // waiting
    EXPECT_FLOAT_EQ(frame[0], 1);
    calcAt(2050);  // half-way into the fade-in
    EXPECT_FLOAT_EQ(frame[0], 2.5f);
    EXPECT_FLOAT_EQ(frame[1], 1);
    EXPECT_FLOAT_EQ(frame[2], -0.5f);
    calcAt(2500);  // stay
    EXPECT_FLOAT_EQ(frame[0], 4);
    EXPECT_FLOAT_EQ(frame[2], -2);

    // The server's correction for that input start: new targets.
    TQMX_InteractivityValueData sent[3];
    sent[0].FValue_Soll = 6;
    sent[1].FValue_Soll = 0;
    sent[2].FValue_Soll = -3;
    sent[0].FValue_Begin = 1;
    sent[2].FValue_Begin = 1;
    Server.Send(Build_InteractivityInputLiveCorrectionDataString(ivct_Object_Position, 5, 2000, 0, sent));
    ASSERT_TRUE(Logged(QStringLiteral("Added new Interactivity Live-Input-Correction @")));
    calcAt(2600);
    EXPECT_TRUE(zeltest::LogCapture::CountContaining(QStringLiteral(" Found CORRECT: ")) > 0);
    EXPECT_FLOAT_EQ(frame[0], 6);
    EXPECT_FLOAT_EQ(frame[2], -3);

    // A malformed message: logged, the set is not touched.
    const auto before = position->ValuesData();
    Server.Send(QStringLiteral("^IA_InputData=2;5;2700;0;3;1;x;1;-1;0;-1;0;0;100;100;100;0;") + cEnd);
    ASSERT_TRUE(Logged(QStringLiteral("Exception in Eval_InteractivityInputDataString: ")));
    EXPECT_EQ(position->InputQeue().Count(), 0);
    EXPECT_FLOAT_EQ(position->ValuesData()[0].FValue_Soll, before[0].FValue_Soll);
}

}  // namespace
