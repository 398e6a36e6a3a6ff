#include "VisualTestSupport.h"

#include "support/TestEvents.h"

#include "project/Datei_SectionItem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace visualtest;

namespace {

class DeviceBaseTest : public CommandModelTest {};

// The per-frame counter: the first caller after a reset updates, later
// callers do not; the reset answers whether no update ran.
TEST_F(DeviceBaseTest, FrameCounter) {
    TDevice_CustomSettings record;
    std::atomic<int32_t> counter{0};
    TCustom_Device device(TMirevo_LightDevice_ClassRef, 4, &record, &counter, {});
    EXPECT_FALSE(device.UpdateDeviceCalledForThisFrame());
    EXPECT_TRUE(device.UpdateDeviceCalledForThisFrame());
    EXPECT_FALSE(device.ResetFrameCounter());
    EXPECT_FALSE(device.UpdateDeviceCalledForThisFrame());
    EXPECT_FALSE(device.ResetFrameCounter());
    EXPECT_TRUE(device.ResetFrameCounter()) << "a counter already 0";
    // A device without counter (the global device) answers false to both.
    TDevice_CustomSettings globalRecord;
    TCustom_Device global(TMirevo_GlobalDevice_ClassRef, 0, &globalRecord, nullptr, {});
    EXPECT_FALSE(global.UpdateDeviceCalledForThisFrame());
    EXPECT_FALSE(global.UpdateDeviceCalledForThisFrame());
    EXPECT_FALSE(global.ResetFrameCounter());
    EXPECT_EQ(global.DefaultDevName(), QStringLiteral("Mirevo_GlobalDevice_0"));
    EXPECT_EQ(device.DefaultDevName(), QStringLiteral("Mirevo_LightDevice_4"));
}

// Selection: an unchanged value raises nothing; deselecting a device that
// is not the actual one leaves the actual one; a record of another address
// loses its selection.
TEST_F(DeviceBaseTest, SelectionAndRecords) {
    TDevice_CustomSettings recordA, recordB;
    int changes = 0;
    TCustom_Device a(TMirevo_ObjectDevice_ClassRef, 1, &recordA, nullptr, [&](TCustom_Device*) { ++changes; });
    TCustom_Device b(TMirevo_ObjectDevice_ClassRef, 2, &recordB, nullptr, {});
    TGlobalDevice_Manager& devices = TGlobalDevice_Manager::Instance();
    a.SetSelected(true);
    a.SetSelected(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(devices.ActualSelectedDevice(), &a);
    EXPECT_EQ(devices.FindFirstSelectedDeviceOfType(TMirevo_ObjectDevice_ClassRef), &a);
    EXPECT_EQ(devices.FindFirstSelectedDeviceOfType(TMirevo_SceneDevice_ClassRef), nullptr);
    b.SetSelected(true);
    b.SetSelected(false);
    EXPECT_EQ(devices.ActualSelectedDevice(), nullptr);
    a.SetSelected(false);
    EXPECT_EQ(changes, 2);

    TDevice_CustomSettings moved;
    moved.FAddress = 9;
    moved.FSelected = true;
    moved.DevName = QStringLiteral("named");
    TCustom_Device c(TMirevo_SceneDevice_ClassRef, 3, &moved, nullptr, {});
    EXPECT_FALSE(c.Selected());
    EXPECT_EQ(c.Address(), 3);
    EXPECT_FALSE(c.IsCustomSettingsMaster()) << "a named record has its master already";
}

// A device made without its record logs it and works on defaults.
TEST_F(DeviceBaseTest, DeviceWithoutRecordGetsDefaults) {
    TCustom_Device device(TMirevo_ModifierDevice_ClassRef, 17, nullptr, nullptr, {});
    EXPECT_EQ(CountLog("Mirevo_ModifierDevice_17 created without settings record: defaults used"), 1);
    EXPECT_EQ(device.Address(), 17);
    EXPECT_FALSE(device.Enabled());
    device.SetDevName(QStringLiteral("renamed"));
    EXPECT_EQ(device.DevName(), QStringLiteral("renamed"));
}

// The actuals' lock is a real lock: a reset waits while a frame holds it.
TEST_F(DeviceBaseTest, ResetWaitsForTheActualsLock) {
    TDevice_CustomSettings record;
    TCustom_Device device(TMirevo_ObjectDevice_ClassRef, 5, &record, nullptr, {});
    TGlobalDevice_Manager& devices = TGlobalDevice_Manager::Instance();
    ASSERT_TRUE(devices.Enter_CS_Actuals());
    std::atomic<bool> resetDone{false};
    std::thread resetter([&] {
        devices.Reset_Actuals(false);
        resetDone = true;
    });
    zeltest::RunEventsFor(50);
    EXPECT_FALSE(resetDone.load());
    devices.Leave_CS_Actuals();
    resetter.join();
    EXPECT_TRUE(resetDone.load());
}

// The manager's banks, the shared records and the masters listed.
TEST_F(DeviceBaseTest, ManagerBanks) {
    const int listedBefore = TGlobalDevice_Manager::Instance().DeviceCount();
    TMirevoManager manager(0);
    EXPECT_EQ(TGlobalDevice_Manager::Instance().DeviceCount() - listedBefore, 601);
    EXPECT_EQ(manager.ObjectDevice(300), nullptr);
    EXPECT_EQ(manager.SceneDevice(-1), nullptr);
    EXPECT_EQ(manager.GetMirevo_GlobalDevice(77), manager.GetMirevo_GlobalDevice(0));
    EXPECT_EQ(manager.Mirevo_ActiveSceneDevice(), manager.SceneDevice(0));
    // The five devices of an address share one record.
    manager.ObjectDevice(8)->SetDevName(QStringLiteral("Logo"));
    EXPECT_EQ(manager.LightDevice(8)->DevName(), QStringLiteral("Logo"));
    EXPECT_EQ(manager.SceneDevice(9)->DevName(), QStringLiteral("mirevo: Object-device 9"));
    // Enabling before the end of the start-up does nothing.
    manager.SetEnabled(true);
    EXPECT_FALSE(manager.Enabled());
    manager.Finished_Initialization();
    EXPECT_TRUE(manager.Enabled());
    const int tag = manager.CameraModeChangedTag();
    manager.SetMirevo_ActiveSceneDevice(manager.SceneDevice(5));
    manager.SetMirevo_ActiveSceneDevice(manager.SceneDevice(5));
    manager.SetMirevo_ActiveSceneDevice(nullptr);
    EXPECT_EQ(manager.CameraModeChangedTag(), tag + 1);
    EXPECT_EQ(manager.Mirevo_ActiveSceneDevice(), manager.SceneDevice(5));
}

// The list's reset reaches every device once per walk: a device listed on
// its own at each walk, the devices of an address through their object
// (its scene, listed too, is not reset a second time), the global device.
TEST_F(DeviceBaseTest, ListResetResetsEachDeviceOncePerWalk) {
    struct TCountingDevice : TCustom_Device {
        using TCustom_Device::TCustom_Device;
        void Reset_Actuals(bool OnlyCommandrelated) override {
            ++Resets;
            Commandrelated = OnlyCommandrelated;
        }
        using TCustom_Device::Reset_Actuals;
        int Resets = 0;
        bool Commandrelated = false;
    };
    TGlobalDevice_Manager& devices = TGlobalDevice_Manager::Instance();
    TDevice_CustomSettings record;
    TCountingDevice plain(TMirevo_LightDevice_ClassRef, 3, &record, nullptr, {});
    devices.Reset_Actuals(true);
    devices.Reset_Actuals(false);
    EXPECT_EQ(plain.Resets, 2);
    EXPECT_FALSE(plain.Commandrelated);

    TMirevoManager manager(0);
    // Each reset on its own notes update requests; a walk notes one for all
    // of its devices, at its end.
    const auto requestsOf = [](const std::function<void()>& Reset) {
        const uint64_t before = MirevoDeviceUpdateRequests();
        Reset();
        return MirevoDeviceUpdateRequests() - before;
    };
    EXPECT_GT(requestsOf([&] { manager.GetMirevo_GlobalDevice(0)->Reset_Actuals(false); }), 0u);
    EXPECT_GT(requestsOf([&] { manager.ObjectDevice(7)->Reset_Actuals(false); }), 1u);
    EXPECT_GT(requestsOf([&] { manager.SceneDevice(7)->Reset_Actuals(false); }), 0u);
    for (int walk = 0; walk < 2; ++walk) EXPECT_EQ(requestsOf([&] { devices.Reset_Actuals(walk == 0); }), 1u) << walk;
    EXPECT_EQ(plain.Resets, 4);
}

// A batch of update requests counts once, when its outermost level ends,
// and not at all when nothing asked; another thread counts its own requests
// meanwhile, and an end without its begin changes nothing.
TEST_F(DeviceBaseTest, RequestBatchCountsOnceAtItsOutermostEnd) {
    TDeviceUpdateFlag flag;
    uint64_t before = MirevoDeviceUpdateRequests();
    {
        const TDeviceRequestBatch outer;
        flag.store(true);
        {
            const TDeviceRequestBatch inner;
            flag.store(true, std::memory_order_release);
            MirevoNoteDeviceUpdateRequest();
        }
        EXPECT_EQ(MirevoDeviceUpdateRequests(), before);
        std::thread other([&flag] { flag.exchange(true); });
        other.join();
        EXPECT_EQ(MirevoDeviceUpdateRequests(), before + 1);
    }
    EXPECT_EQ(MirevoDeviceUpdateRequests(), before + 2);
    EXPECT_TRUE(flag.load());

    before = MirevoDeviceUpdateRequests();
    {
        // Taking a request back counts none.
        const TDeviceRequestBatch quiet;
        flag.store(false);
    }
    TDeviceRequestBatch::End();
    EXPECT_EQ(MirevoDeviceUpdateRequests(), before);
    // The unpaired end left no level open: a request counts at once.
    flag.store(true);
    EXPECT_EQ(MirevoDeviceUpdateRequests(), before + 1);
}

// A project's device takes its name and switch from its section, each item
// it lacks keeping the device's value; a device without a section keeps
// both. Every device loaded is marked to show its settings and state again.
TEST_F(DeviceBaseTest, LoadValuesTakesTheDevicesSectionOrKeepsItsValues) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("devices.prj"));
    {
        TSectionItemDatei writer;
        writer.SetDateiName(file);
        ASSERT_TRUE(writer.PrepareWriting());
        writer.WriteString(QStringLiteral("Mirevo_ObjectDevice_1"), QStringLiteral("Name"), QStringLiteral("Lamp"));
        writer.WriteBoolean(QStringLiteral("Mirevo_ObjectDevice_1"), QStringLiteral("Enabled"), false);
        writer.WriteString(QStringLiteral("Mirevo_ObjectDevice_3"), QStringLiteral("Name"), QStringLiteral("Logo"));
        ASSERT_TRUE(writer.ResetMode());
    }
    struct TCase {
        int Address;
        QString Name;
        bool Enabled;
    };
    const TCase cases[] = {
        {1, QStringLiteral("Lamp"), false},
        {2, QStringLiteral("Two"), true},
        {3, QStringLiteral("Logo"), true},
    };
    TSectionItemDatei reader;
    reader.SetDateiName(file);
    ASSERT_TRUE(reader.PrepareReading());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Address);
        TDevice_CustomSettings record;
        TCustom_Device device(TMirevo_ObjectDevice_ClassRef, c.Address, &record, nullptr, {});
        ASSERT_TRUE(device.IsCustomSettingsMaster());
        device.SetDevName(QStringLiteral("Two"));
        device.SetEnabled(true);
        device.TakeNeedsDisplayDevSettings();
        device.TakeNeedsDisplayDevState();
        device.LoadValues(reader);
        EXPECT_EQ(device.DevName(), c.Name);
        EXPECT_EQ(device.Enabled(), c.Enabled);
        EXPECT_TRUE(device.TakeNeedsDisplayDevSettings());
        EXPECT_TRUE(device.TakeNeedsDisplayDevState());
    }
    // A device given a record of another address reads that address's section.
    TDevice_CustomSettings record;
    TCustom_Device moved(TMirevo_ObjectDevice_ClassRef, 2, &record, nullptr, {});
    TDevice_CustomSettings other = moved.CustomSettings();
    other.FAddress = 3;
    moved.SetCustomSettings(other);
    moved.LoadValues(reader);
    EXPECT_EQ(moved.DevName(), QStringLiteral("Logo"));
    EXPECT_EQ(moved.DefaultDevName(), QStringLiteral("Mirevo_ObjectDevice_3"));
}

}  // namespace
