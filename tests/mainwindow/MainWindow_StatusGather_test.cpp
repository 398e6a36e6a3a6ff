// The status pass reading a real multitrack control: the derived states and
// the instance-link client's lock, which holds against a mode change.

#include "timeline_forms/TimelineFixture.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "project/MehrSpurProjekt.h"
#include "timeline/EditModes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

class StatusGather : public ::testing::Test {
protected:
    void TearDown() override {
        SetInstanceLinkServices({});
        SetVisualOutputServices({});
    }
    void SetClient(bool Enabled) {
        TInstanceLinkServices s;
        s.NETClientIsEnabled = [Enabled] { return Enabled; };
        SetInstanceLinkServices(s);
    }
};

TEST_F(StatusGather, DerivedStatesOfAnEditableControl) {
    EXPECT_FALSE(GatherMainWindowStatus(nullptr).States.N);
    EXPECT_TRUE(GatherMainWindowStatus(nullptr).States.L);

    tltest::TTimeline t(800, 300);
    t.Control->SetSpurBearbeitungsModus(SBM_Normal);
    t.Control->SetAreaStart(10000000);
    t.Control->SetAreaStop(40000000);
    const TMainWindowStatusSource s = GatherMainWindowStatus(t.Control);
    EXPECT_TRUE(s.States.N);
    EXPECT_TRUE(s.States.E);
    EXPECT_FALSE(s.States.L);
    EXPECT_TRUE(s.States.A);
    EXPECT_FALSE(s.States.S);
    EXPECT_EQ(s.AreaStop - s.AreaStart, 30000000);
}

// The screen actions' rule and the switch's check mark follow the visual
// output's own switch, with or without a project.
TEST_F(StatusGather, TheVisualOutputSwitchIsRead) {
    EXPECT_FALSE(GatherMainWindowStatus(nullptr).States.V);
    for (const bool enabled : {true, false}) {
        TVisualOutputServices v;
        v.VisualOutputEnabled = [enabled] { return enabled; };
        SetVisualOutputServices(v);
        EXPECT_EQ(GatherMainWindowStatus(nullptr).States.V, enabled);
    }
}

TEST_F(StatusGather, AnInstanceLinkClientPinsTheLockedMode) {
    tltest::TTimeline t(800, 300);
    t.Control->SetSpurBearbeitungsModus(SBM_Normal);
    SetClient(true);

    // The control's events read without pinning.
    EXPECT_EQ(GatherMainWindowStatus(t.Control, false).States.Mode, SBM_Normal);

    const TMainWindowStatusSource s = GatherMainWindowStatus(t.Control);
    EXPECT_EQ(t.Control->SpurBearbeitungsModus(), SBM_Locked);
    EXPECT_EQ(t.Projekt->EnableEditPassword, EditPasswordLockedWithoutPassword);
    EXPECT_TRUE(s.States.L);
    EXPECT_FALSE(s.States.E);
    EXPECT_TRUE(s.States.ClientEnabled);

    // A stored password is kept when the client locks a project again.
    SetClient(false);
    t.Projekt->EnableEditPassword.clear();
    t.Control->SetSpurBearbeitungsModus(SBM_Normal);
    ASSERT_EQ(t.Control->SpurBearbeitungsModus(), SBM_Normal);
    t.Projekt->EnableEditPassword = HashPassword(QStringLiteral("secret"));
    const QString stored = t.Projekt->EnableEditPassword;
    SetClient(true);
    GatherMainWindowStatus(t.Control);
    EXPECT_EQ(t.Control->SpurBearbeitungsModus(), SBM_Locked);
    EXPECT_EQ(t.Projekt->EnableEditPassword, stored);
}

// Each move of the locator shows the position: that read must not wait for
// a thread that reads the command lists (the wave mixer, the render thread)
// while the show plays.
TEST_F(StatusGather, TheLocatorsReadDoesNotWaitForTheCommandListReaders) {
    EXPECT_FALSE(GatherLocatorStatus(nullptr).States.N);

    tltest::TTimeline t(800, 300);
    t.Control->SetSpurBearbeitungsModus(SBM_Normal);
    std::promise<void> held, release;
    auto reader = std::async(std::launch::async, [&] {
        TSyncAccessGuard access(*GlobalSyncThreadAccessManager, false, cInfiniteWaitingTime);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    auto read = std::async(std::launch::async, [&] { return GatherLocatorStatus(t.Control); });
    const bool done = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release.set_value();
    reader.get();
    EXPECT_TRUE(done);
    EXPECT_TRUE(read.get().States.N);
}

}  // namespace
