// The manager made in two halves, as the start-up does: the device banks on
// a thread of their own, the rest later on the main thread. The devices are
// those a manager made at once has, and the manager becomes the program's
// only with its second half; one freed before that removes its devices and
// logs nothing.
#include "visual/VisualTestSupport.h"

#include "visual/Custom_Device.h"
#include "visual/Mirevo_Devices.h"

#include <thread>

namespace {

using namespace visualtest;

class ManagerCreationTest : public VisualManagerTest {
protected:
    static int Registered() { return TGlobalDevice_Manager::Instance().DeviceCount(); }
};

TEST_F(ManagerCreationTest, DevicesMadeOnAnotherThreadServeTheManagerCompletedLater) {
    UseLists({});
    const int before = Registered();
    int registeredByOneStep = 0;
    {
        const TMirevoManager oneStep(0);
        registeredByOneStep = Registered() - before;
    }
    ASSERT_EQ(Registered(), before);
    ASSERT_GT(registeredByOneStep, 0);

    std::thread([this] { Manager = std::make_unique<TMirevoManager>(TMirevoManager::TDevicesFirst{}, 2); }).join();
    EXPECT_EQ(Registered() - before, registeredByOneStep);
    EXPECT_EQ(GlobalMirevoManager.load(), nullptr) << "not the program's manager before its second half";
    for (int address : {0, MirevoDeviceAddressCount - 1}) {
        ASSERT_NE(Manager->ObjectDevice(address), nullptr) << address;
        EXPECT_EQ(Manager->ObjectDevice(address)->Address(), address);
        EXPECT_NE(Manager->SceneDevice(address), nullptr) << address;
    }
    // The helper threads came with the first half.
    EXPECT_EQ(Manager->RenderHelperThreadManager().RenderPrepareHelperThreadCount(), 2);
    Manager->CompleteCreation();
    Manager->CompleteCreation();
    EXPECT_EQ(GlobalMirevoManager.load(), Manager.get());
    EXPECT_EQ(Registered() - before, registeredByOneStep);
    Manager.reset();
    EXPECT_EQ(GlobalMirevoManager.load(), nullptr);
    EXPECT_EQ(Registered(), before);
}

TEST_F(ManagerCreationTest, DevicesNeverCompletedGoSilently) {
    UseLists({});
    const int before = Registered();
    zeltest::LogCapture::Clear();
    { const TMirevoManager devicesOnly(TMirevoManager::TDevicesFirst{}, 2); }
    EXPECT_EQ(Registered(), before);
    EXPECT_EQ(CountLog(QStringLiteral("mirevo-manager")), 0);
    EXPECT_EQ(GlobalMirevoManager.load(), nullptr);
}

// The manager's settings hold what its devices hold: a device renamed,
// switched or given a whole record, the global device and object devices
// at both ends of the addresses, and a record taken back from the settings
// stays.
TEST_F(ManagerCreationTest, TheSettingsHoldWhatTheDevicesHold) {
    UseLists({});
    MakeManager(0);
    const int last = MirevoDeviceAddressCount - 1;
    Manager->ObjectDevice(0)->SetDevName(QStringLiteral("Front"));
    Manager->ObjectDevice(0)->SetEnabled(true);
    Manager->ObjectDevice(last)->SetEnabled(false);
    TDevice_CustomSettings record = Manager->ObjectDevice(7)->CustomSettings();
    record.DevName = QStringLiteral("Back");
    record.Enabled = true;
    Manager->ObjectDevice(7)->SetCustomSettings(record);
    Manager->GetMirevo_GlobalDevice(0)->SetDevName(QStringLiteral("World"));
    TMirevoManagerSettings settings = Manager->GetSettings();
    EXPECT_EQ(settings.ObjectDeviceCustomSettings[0].DevName, QStringLiteral("Front"));
    EXPECT_TRUE(settings.ObjectDeviceCustomSettings[0].Enabled);
    EXPECT_FALSE(settings.ObjectDeviceCustomSettings[size_t(last)].Enabled);
    EXPECT_EQ(settings.ObjectDeviceCustomSettings[7].DevName, QStringLiteral("Back"));
    EXPECT_TRUE(settings.ObjectDeviceCustomSettings[7].Enabled);
    EXPECT_EQ(settings.ObjectDeviceCustomSettings[7].FAddress, 7);
    EXPECT_EQ(settings.GlobalDeviceCustomSettings.DevName, QStringLiteral("World"));
    for (int a = 0; a < MirevoDeviceAddressCount; ++a)
        EXPECT_EQ(settings.ObjectDeviceCustomSettings[size_t(a)].DevName, Manager->ObjectDevice(a)->DevName()) << a;

    settings.ObjectDeviceCustomSettings[0].DevName = QStringLiteral("Side");
    Manager->SetSettings(settings);
    EXPECT_EQ(Manager->ObjectDevice(0)->DevName(), QStringLiteral("Side"));
    EXPECT_EQ(Manager->GetSettings().ObjectDeviceCustomSettings[0].DevName, QStringLiteral("Side"));
    EXPECT_EQ(Manager->GetSettings().ObjectDeviceCustomSettings[7].DevName, QStringLiteral("Back"));
}

}  // namespace
