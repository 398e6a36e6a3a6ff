// The adapter, output and fullscreen-mode index check.
#include "renderer_foundation/QMX_D3D_Renderer_AdapterCheck.h"
#include "services/RendererServices.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Tests the check that brings stored adapter, output and fullscreen indexes back into the range of
// their lists, and the readers that turn the chosen entries into a refresh rate or a swap chain
// description. Tree builds the shared setup, after which a test spoils some indexes and looks at
// what the check makes of them. The check enters the rendering lock through the global renderer
// services. AdapterRendererGuard installs a test's own services and resets them at the end of the
// scope, so no later test calls lambdas whose captured locals are gone.
struct AdapterRendererGuard {
    explicit AdapterRendererGuard(const TRendererServices& S) { SetRendererServices(S); }
    ~AdapterRendererGuard() { SetRendererServices({}); }
};

// One adapter with two screens, the second with three modes; three entries in
// each fullscreen list; an exclusive and a borderless fullscreen mode.
void Tree(TQMX_D3D_Renderer_Adapters& r, int Adapters = 1) {
    std::vector<zelgpu::TGpuAdapterDesc> adapters(static_cast<size_t>(Adapters));
    r.DXGI_EnumerateAdapters(adapters, {{"A", 1920, 1080, 60}, {"B", 1280, 720, 59.94}});
    // Without adapters there is no entry 0 to extend. The fullscreen lists below are filled all
    // the same, so they are not what makes the check fail in that case.
    if (Adapters > 0) {
        auto& modes = r.FDXGI_AdapterInfos[0].FDXGI_AdapterOutputs[1].FormatModeList[0].ModeList;
        modes.push_back(modes[0]);
        modes.push_back(modes[0]);
    }
    // The list sorts by text, which puts "!0!" at 0, "59.9400597" at 1 and "60.0" at 2. The tests
    // below pick entries by these positions, not by the order of the calls.
    r.FDXGI_AdapterOutputFullscreenRefreshRateList.Add("60.0", {60, 1});
    r.FDXGI_AdapterOutputFullscreenRefreshRateList.Add("59.9400597", {60000, 1001});
    r.FDXGI_AdapterOutputFullscreenRefreshRateList.Add("!0!", {1, 0});
    r.FDXGI_AdapterOutputFullscreenRefreshRateList.Add("60.0", {99, 1});  // duplicate: ignored
    for (int i = 0; i < 3; ++i) {
        r.FDXGI_AdapterOutputFullscreenScalingModeList.Add(DXGI_ScalingToString(i), i);
        r.FDXGI_AdapterOutputFullscreenScanlineOrderingModeList.Add(DXGI_ScanlineOrderToString(i), i);
    }
    int32_t index = 0;
    TQMX_D3D_Renderer_FullscreenModeListItem exclusive(index, ftExclusiveDXGI, "exclusive");
    exclusive.FDXGIFullscreen_Index_AdapterOutput = 1;
    // Output 1 has modes 0 to 2 only, so this index is out of range on purpose.
    exclusive.FDXGIFullscreen_Index_AdapterOutputMode = 7;
    r.FFullscreenModeList.push_back(exclusive);
    r.FFullscreenModeList.push_back(
        TQMX_D3D_Renderer_FullscreenModeListItem(index, ftBorderlessCurrentDisplay, "borderless"));
}

}  // namespace

TEST(AdapterCheck, TreeFromAdaptersAndScreens) {
    TQMX_D3D_Renderer_Adapters r;
    Tree(r, 2);
    ASSERT_EQ(r.FDXGI_AdapterInfos.size(), 2u);
    // Every adapter lists both screens, not just the first one.
    ASSERT_EQ(r.FDXGI_AdapterInfos[1].FDXGI_AdapterOutputs.size(), 2u);
    const DXGI_MODE_DESC1& m = r.FDXGI_AdapterInfos[1].FDXGI_AdapterOutputs[1].FormatModeList[0].ModeList[0];
    EXPECT_EQ(m.Width, 1280u);
    // The rate is kept in thousandths: 59.94 Hz becomes 59940 / 1000, not the 60000 / 1001 of the
    // fullscreen list.
    EXPECT_EQ(m.RefreshRate.Numerator, 59940u);
    EXPECT_EQ(m.RefreshRate.Denominator, 1000u);
    EXPECT_EQ(r.FDXGI_AdapterOutputFullscreenRefreshRateList.Count(), 3);
    EXPECT_EQ(r.FDXGI_AdapterOutputFullscreenRefreshRateList.Items[0].Text, "!0!");  // sorted by text

    TQMX_D3D_Renderer_Adapters fromMachine;
    fromMachine.DXGI_EnumerateAdapters();
    EXPECT_TRUE(fromMachine.FDXGI_FactoryReady);
    // The machine may have any number of adapters, so the count is compared with the GPU layer and
    // not with a constant.
    EXPECT_EQ(fromMachine.FDXGI_AdapterInfos.size(), zelgpu::GpuEnumerateAdapters().size());
}

TEST(AdapterCheck, CorrectsStaleIndexes) {
    TQMX_D3D_Renderer_Adapters r;
    Tree(r);
    r.FDXGI_AdapterIndex_Device = 5;
    r.FDXGI_AdapterOutputUsed_Index = 9;
    r.FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index = -1;
    EXPECT_TRUE(r.DXGI_Check_UsedAdapterIndexes(true, false));
    EXPECT_EQ(r.FDXGI_AdapterIndex_Device, 0);
    EXPECT_EQ(r.FDXGI_AdapterIndex_Output, 0);
    EXPECT_EQ(r.FDXGI_AdapterOutputUsed_Index, 0);                       // first-or-none
    EXPECT_EQ(r.FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index, 2);  // last-or-none

    // The exclusive mode names output 1 and mode 7: the mode becomes the last one.
    r.FFullscreenMode_Index = 0;
    EXPECT_TRUE(r.DXGI_Check_UsedAdapterIndexes(true, true));
    EXPECT_EQ(r.FDXGI_AdapterOutputUsed_Index, 1);
    EXPECT_EQ(r.FDXGI_AdapterOutputFullscreenModeUsed_Index, 2);
    // Position 2 holds "60.0" as 60 / 1. A result of 99 would mean that the duplicate had replaced
    // the first entry.
    EXPECT_NEAR(r.DXGI_AdapterOutputFullscreen_RefreshRateHz(), 60.0f, 1e-5);

    // A borderless mode never satisfies the fullscreen check.
    r.FFullscreenMode_Index = 1;
    EXPECT_FALSE(r.DXGI_Check_UsedAdapterIndexes(true, true));
    r.FFullscreenMode_Index = 42;
    // 42 is past the two modes and falls back to 0, the exclusive one, so the fullscreen check
    // passes again.
    EXPECT_TRUE(r.DXGI_Check_UsedAdapterIndexes(true, true));
    EXPECT_EQ(r.FFullscreenMode_Index, 0);

    // An empty list stays at -1 and fails the fullscreen check only.
    r.FDXGI_AdapterOutputFullscreenScalingModeList.Items.clear();
    EXPECT_FALSE(r.DXGI_Check_UsedAdapterIndexes(true, true));
    EXPECT_EQ(r.FDXGI_AdapterOutputFullscreenScalingModeUsed_Index, -1);
    EXPECT_TRUE(r.DXGI_Check_UsedAdapterIndexes(true, false));
}

TEST(AdapterCheck, WithoutAdaptersOrFactory) {
    TQMX_D3D_Renderer_Adapters none;
    Tree(none, 0);
    for (bool output : {false, true})
        for (bool fullscreen : {false, true}) EXPECT_FALSE(none.DXGI_Check_UsedAdapterIndexes(output, fullscreen));
    // Here the adapters were enumerated and none was found, so the indexes are corrected to -1
    // although the check fails.
    EXPECT_EQ(none.FDXGI_AdapterIndex_Device, -1);
    EXPECT_EQ(none.FDXGI_AdapterIndex_Output, -1);
    EXPECT_EQ(none.FDXGI_AdapterOutputUsed_Index, -1);
    EXPECT_EQ(none.FDXGI_AdapterOutputFullscreenModeUsed_Index, -1);

    TQMX_D3D_Renderer_Adapters noFactory;
    noFactory.FDXGI_AdapterIndex_Device = 5;
    // Nothing was enumerated here, so the check gives up before it corrects anything and the stale
    // 5 stays.
    EXPECT_FALSE(noFactory.DXGI_Check_UsedAdapterIndexes(false, false));
    EXPECT_EQ(noFactory.FDXGI_AdapterIndex_Device, 5);
}

TEST(AdapterCheck, BusyRenderingLockGivesUpInsteadOfHanging) {
    zeltest::LogCapture log;
    uint32_t askedTimeOut = 0;
    int leaves = 0;
    TRendererServices s = RendererServices();
    s.EnterRendering = [&](uint32_t TimeOut) {
        askedTimeOut = TimeOut;
        return false;  // the render thread holds it
    };
    s.LeaveRendering = [&] { ++leaves; };
    // Declared after the locals the lambdas capture, so it is destroyed before them and the
    // services go first.
    AdapterRendererGuard guard(s);
    TQMX_D3D_Renderer_Adapters r;
    Tree(r);
    r.FDXGI_AdapterIndex_Device = 5;
    EXPECT_FALSE(r.DXGI_Check_UsedAdapterIndexes(false, false));
    EXPECT_EQ(askedTimeOut, DXGI_CheckRenderingLockTimeOutMS);
    // 0xFFFFFFFF is the endless wait of Windows, which would hang the caller while the render
    // thread holds the lock.
    EXPECT_NE(askedTimeOut, 0xFFFFFFFFu);
    EXPECT_EQ(r.FDXGI_AdapterIndex_Device, 5);  // nothing changed
    // A lock that was not entered must not be left, or the enter and leave calls no longer pair
    // up.
    EXPECT_EQ(leaves, 0);
    EXPECT_EQ(log.CountContaining("rendering lock not obtained within 5000 ms"), 1);

    s.EnterRendering = [](uint32_t) { return true; };
    SetRendererServices(s);
    // With the lock granted the same stale index no longer matters: the check succeeds and leaves
    // the lock exactly once.
    EXPECT_TRUE(r.DXGI_Check_UsedAdapterIndexes(false, false));
    EXPECT_EQ(leaves, 1);
}

TEST(AdapterCheck, FullscreenReaders) {
    TQMX_D3D_Renderer_Adapters r;
    Tree(r);
    r.FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index = 1;
    EXPECT_NEAR(r.DXGI_AdapterOutputFullscreen_RefreshRateHz(), 59.94f, 1e-3);
    r.FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index = 0;  // "!0!": zero denominator
    EXPECT_EQ(r.DXGI_AdapterOutputFullscreen_RefreshRateHz(), 0.0f);
    r.FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index = -1;
    // Index -1 means that no entry is chosen and reads as 0 Hz instead of reaching outside the
    // list.
    EXPECT_EQ(r.DXGI_AdapterOutputFullscreen_RefreshRateHz(), 0.0f);

    DXGI_SWAP_CHAIN_FULLSCREEN_DESC d;
    d.Windowed = false;
    d.Scaling = 77;
    // The refresh rate index is still -1, so the reader refuses, and the 77 shows that it left the
    // description as it was.
    EXPECT_FALSE(r.DXGI_AdapterOutputFullscreen_SWAP_CHAIN_FULLSCREEN_DESC(d));
    EXPECT_EQ(d.Scaling, 77);
    r.FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index = 1;
    r.FDXGI_AdapterOutputFullscreenScalingModeUsed_Index = 1;           // lists in text order: "STRETCHED(2)"
    r.FDXGI_AdapterOutputFullscreenScanlineOrderingModeUsed_Index = 0;  // "PROGRESSIVE(1)"
    EXPECT_TRUE(r.DXGI_AdapterOutputFullscreen_SWAP_CHAIN_FULLSCREEN_DESC(d));
    EXPECT_EQ(d.RefreshRate.Numerator, 60000u);
    // The value stored with the entry is handed out, not its position: position 1 holds scaling 2,
    // and position 0 of the other list holds scanline order 1.
    EXPECT_EQ(d.Scaling, 2);
    EXPECT_EQ(d.ScanlineOrdering, 1);
    EXPECT_FALSE(d.Windowed);  // never touched
}

TEST(AdapterCheck, NoDirect3D11ContextOnThisPlatform) {
    TQMX_D3D_Renderer_Adapters r;
    // Starts as a non-null pointer to show that a refusal clears it, so the caller cannot go on
    // with an old context.
    void* context = reinterpret_cast<void*>(1);
    EXPECT_FALSE(r.D3D11_LockDeviceContext("video", context, true, 0));
    EXPECT_EQ(context, nullptr);
    EXPECT_FALSE(r.D3D11_LockDeviceContext("video", context, false, 50));
    // Even an endless wait has to return, as no context will ever turn up.
    EXPECT_FALSE(r.D3D11_LockDeviceContext("video", context, false, 0xFFFFFFFFu));
    // S_FALSE is a success code, so a caller that only tests for failure carries on.
    EXPECT_EQ(r.D3D11_FlushAndWait("video"), S_FALSE);
    // The lock is free again for another thread.
    bool otherGotNothing = false;
    std::thread other([&] {
        void* c = nullptr;
        otherGotNothing = !r.D3D11_LockDeviceContext("other", c, false, 0) && c == nullptr;
    });
    // The thread writes otherGotNothing through a reference, so it must have ended before the
    // value is read.
    other.join();
    EXPECT_TRUE(otherGotNothing);
}
