// The descriptor-heap allocator on a real (validated) device.
#include "renderer_foundation/QMX_D3D_Renderer_DescriptorHeapManager.h"
#include "renderer_foundation/RendererGpuTest.h"
#include "support/TestLog.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <numeric>
#include <thread>
#include <vector>

using namespace zelgpu;
using zeltest::RendererGpuTest;

namespace {

using Master = TQMX_Renderer_D3D12_DescriptorHeapMaster;
using Slave = TQMX_Renderer_D3D12_DescriptorHeapSlave;

class DescriptorHeapTest : public RendererGpuTest {
protected:
    void SetUp() override {
        RendererGpuTest::SetUp();
        ASSERT_EQ(
            Heap.Init(Device.get(), TGpuDescriptorHeapType::CbvSrvUav, 100, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0),
            S_OK);
    }
    void TearDown() override {
        Slaves.clear();
        Heap.Reset();
        RendererGpuTest::TearDown();
    }
    // A new range of Size in the master; its start index (-1 on failure).
    int64_t Range(uint32_t Size, Slave** Made = nullptr) {
        Slaves.emplace_back(std::make_unique<Slave>(QStringLiteral("S") + QString::number(Slaves.size()), &Heap));
        if (Made) *Made = Slaves.back().get();
        if (Failed(Slaves.back()->Init(Size, 0))) return -1;
        return Slaves.back()->FHeapSlavesListItemPtr->Index_Start;
    }
    void Free(size_t Index) { Slaves[Index]->SetToNil(); }

    Master Heap{QStringLiteral("Heap")};
    std::deque<std::unique_ptr<Slave>> Slaves;
};

}  // namespace

TEST_F(DescriptorHeapTest, BestFitPlacement) {
    EXPECT_EQ(Range(10), 0);
    EXPECT_EQ(Range(20), 10);
    EXPECT_EQ(Range(30), 30);
    Free(1);
    EXPECT_EQ(Range(15), 10);
    EXPECT_EQ(Range(25), 60);
    // The handles follow the start index.
    const uint32_t inc = Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav);
    EXPECT_EQ(Slaves[3]->DescriptorHandle(2).ptr, Heap.FHeap_BaseDescriptorHandle_CPU.ptr + (10 + 2) * inc);
    EXPECT_EQ(Slaves[3]->DescriptorHandleGPU(0).ptr, Heap.FHeap_BaseDescriptorHandle_GPU.ptr + 10 * inc);
}

TEST_F(DescriptorHeapTest, GapChoice) {
    struct Case {
        uint32_t First, Second;
        int64_t Expected;
    };
    // Two gaps (at 0 and at First + 2) made by freeing ranges; a request of 5.
    for (Case c : {Case{8, 5, 10}, Case{8, 6, 10}, Case{6, 6, 0}}) {
        SCOPED_TRACE(c.First * 100 + c.Second);
        Slaves.clear();
        Range(c.First);
        Range(2);
        Range(c.Second);
        Range(2);
        Free(0);
        Free(2);
        EXPECT_EQ(Range(5), c.Expected);
    }
}

// Running out is an error the caller sees (never an overlapping range), and
// a freed range is found again.
TEST_F(DescriptorHeapTest, ExhaustionAndBack) {
    zeltest::LogCapture log;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Range(10), i * 10);
    Slave* last = nullptr;
    EXPECT_EQ(Range(11, &last), -1);
    EXPECT_TRUE(last->IsNil());
    EXPECT_TRUE(
        log.Contains(QStringLiteral("Heap.AllocateSpaceForHeapSlave(S9).AddNewListItem error: Not enough space")));
    EXPECT_TRUE(log.Contains(
        QStringLiteral("TQMX_Renderer_D3D12_DescriptorHeapSlave.Init(S9) error: AllocateSpaceForHeapSlave failed")));
    EXPECT_EQ(last->Init(11, 0), E_INVALIDARG);
    EXPECT_EQ(Range(10), 90);  // ends exactly at the last descriptor
    Free(4);
    EXPECT_EQ(last->Init(10, 0), S_OK);
    EXPECT_EQ(last->FHeapSlavesListItemPtr->Index_Start, 40u);
    EXPECT_EQ(Heap.FHeapSlavesList_InUse.Count(), 10);

    log.Clear();
    Slave zero(QStringLiteral("Z"), &Heap);
    EXPECT_EQ(zero.Init(0, 0), E_FAIL);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DescriptorHeapTest, MasterReinitKeepsOrVoidsRanges) {
    Slave* s = nullptr;
    ASSERT_EQ(Range(10, &s), 0);
    const int32_t id = s->HeapUniqueID();
    EXPECT_EQ(
        Heap.Init(Device.get(), TGpuDescriptorHeapType::CbvSrvUav, 100, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0),
        S_FALSE);
    EXPECT_EQ(s->Init(10, 0), S_FALSE);
    EXPECT_EQ(s->HeapUniqueID(), id);
    EXPECT_EQ(
        Heap.Init(Device.get(), TGpuDescriptorHeapType::CbvSrvUav, 100, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 1),
        S_OK);
    EXPECT_EQ(s->FHeapSlavesListItemPtr, nullptr);
    EXPECT_EQ(s->Init(10, 0), S_OK);
    EXPECT_NE(s->HeapUniqueID(), id);
    EXPECT_EQ(Heap.Init(nullptr, TGpuDescriptorHeapType::CbvSrvUav, 100, 0, 0), E_NOINTERFACE);
    EXPECT_TRUE(s->IsNil());
    EXPECT_EQ(s->Init(10, 0), E_FAIL);
}

// First/next hand-out stops at the end of the range instead of handing out
// descriptors that are still in use; a new pass starts with First.
TEST_F(DescriptorHeapTest, NextHandOutEndsAtTheRange) {
    zeltest::LogCapture log;
    Slave* s = nullptr;
    ASSERT_EQ(Range(4, &s), 0);
    for (int32_t expected = 0; expected < 4; ++expected) {
        int32_t index = -5;
        EXPECT_EQ(s->DescriptorHandle_Next(&index).ptr, s->DescriptorHandle(expected).ptr);
        EXPECT_EQ(index, expected);
    }
    int32_t index = 0;
    EXPECT_EQ(s->DescriptorHandle_Next(&index).ptr, 0u);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(
        log.CountContaining(QStringLiteral("TQMX_Renderer_D3D12_DescriptorHeapSlave(S0).DescriptorHandle_Next ERROR: "
                                           "Index overflow[4]")),
        1);
    TQMX_Renderer_UAV_Data uav;
    EXPECT_FALSE(s->CheckSetDescriptorHandle_UAV(uav, false));
    EXPECT_EQ(s->DescriptorHandle_First().ptr, s->DescriptorHandle(0).ptr);
    EXPECT_EQ(s->DescriptorHandle_Next(&index).ptr, s->DescriptorHandle(0).ptr);
}

// The object loader's thread and the render thread place views in one
// range at the same time: each descriptor goes to one of them only.
TEST_F(DescriptorHeapTest, TwoThreadsTakingDescriptorsAtOnceGetDifferentOnes) {
    Slave* s = nullptr;
    ASSERT_EQ(Range(64, &s), 0);
    std::vector<int32_t> taken[2];
    {
        std::atomic<bool> go{false};
        const auto take = [&](std::vector<int32_t>& Into) {
            while (!go) std::this_thread::yield();
            for (int n = 0; n < 32; ++n) {
                int32_t index = -1;
                s->DescriptorHandle_Next(&index);
                Into.push_back(index);
            }
        };
        std::jthread loader(take, std::ref(taken[0]));
        std::jthread render(take, std::ref(taken[1]));
        go = true;
    }
    std::vector<int32_t> all = taken[0];
    all.insert(all.end(), taken[1].begin(), taken[1].end());
    std::sort(all.begin(), all.end());
    std::vector<int32_t> each(64);
    std::iota(each.begin(), each.end(), 0);
    EXPECT_EQ(all, each);
}

TEST_F(DescriptorHeapTest, ShaderResourceViewPlacement) {
    zeltest::LogCapture log;
    // A CPU-only range holds the views; the shader-visible range receives copies.
    Master cpu(QStringLiteral("Cpu"));
    ASSERT_EQ(cpu.Init(Device.get(), TGpuDescriptorHeapType::CbvSrvUav, 16, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0), S_OK);
    Slave views(QStringLiteral("Views"), &cpu);
    ASSERT_EQ(views.Init(8, 0), S_OK);
    TGpuResourcePtr tex;
    ASSERT_EQ(Device->CreateCommittedResource({}, 0, TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 4, 4),
                                              GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, tex),
              S_OK);
    TQMX_Renderer_SRV_Data srv[6];
    for (auto& r : srv) {
        ASSERT_TRUE(views.CheckSetDescriptorHandle_SRV(r, true));
        Device->CreateShaderResourceView(tex.get(), nullptr, r.SRVDescriptorHandle12);
    }
    const int32_t placed = srv[1].SRVDescriptorHeapIndex;
    EXPECT_TRUE(views.CheckSetDescriptorHandle_SRV(srv[1], true));
    EXPECT_EQ(srv[1].SRVDescriptorHeapIndex, placed);

    Slave ring(QStringLiteral("Ring"), &Heap);
    ASSERT_EQ(ring.Init(6, 2), S_OK);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(ring.SetDescriptorHandle_SRV(srv[i]));
        EXPECT_EQ(srv[i].SRVDescriptorHeapIndex, 2 + i);
        EXPECT_EQ(srv[i].SRVTexIndexCB, i);
        const auto* slot = reinterpret_cast<const TGpuDescriptorSlot*>(ring.DescriptorHandle(2 + i).ptr);
        EXPECT_EQ(slot->Kind, TGpuDescriptorKind::Srv);
        EXPECT_EQ(slot->Resource, tex.get());
    }
    // Set again in the same pass: written in place.
    ASSERT_TRUE(ring.SetDescriptorHandle_SRV(srv[1]));
    EXPECT_EQ(srv[1].SRVDescriptorHeapIndex, 3);
    // A fifth view finds the range full: refused, the first keeps its place.
    EXPECT_FALSE(ring.SetDescriptorHandle_SRV(srv[4]));
    EXPECT_EQ(
        log.CountContaining(QStringLiteral("SetDescriptorHandle_SRV(Ring) error: DestIndex >= NumDescriptors (6 > 6)")),
        1);
    // A new pass places views from the base again, one place each.
    ring.DescriptorHandle_First();
    ASSERT_TRUE(ring.SetDescriptorHandle_SRV(srv[3]));
    ASSERT_TRUE(ring.SetDescriptorHandle_SRV(srv[0]));
    EXPECT_EQ(srv[3].SRVDescriptorHeapIndex, 2);
    EXPECT_EQ(srv[0].SRVDescriptorHeapIndex, 3);

    // A view without its own descriptor gets the renderer's null view.
    TGpuDescriptorHeapPtr nullHeap;
    ASSERT_EQ(Device->CreateDescriptorHeap({TGpuDescriptorHeapType::CbvSrvUav, 1, 0, 0}, nullHeap), S_OK);
    Device->CreateShaderResourceView(nullptr, nullptr, nullHeap->GetCPUDescriptorHandleForHeapStart());
    TRendererServices services = RendererServices();
    services.NullSRVDescriptorTex2D = [&] { return nullHeap->GetCPUDescriptorHandleForHeapStart(); };
    SetRendererServices(services);
    TQMX_Renderer_SRV_Data missing;
    ASSERT_TRUE(ring.SetDescriptorHandle_SRV(missing));
    EXPECT_EQ(
        reinterpret_cast<const TGpuDescriptorSlot*>(ring.DescriptorHandle(missing.SRVDescriptorHeapIndex).ptr)->Kind,
        TGpuDescriptorKind::Null);

    // A range filled with a null descriptor at its creation.
    Slave filled(QStringLiteral("Filled"), &Heap);
    const TGpuCpuDescriptorHandle null = nullHeap->GetCPUDescriptorHandleForHeapStart();
    ASSERT_EQ(filled.Init(3, 0, &null), S_OK);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reinterpret_cast<const TGpuDescriptorSlot*>(filled.DescriptorHandle(i).ptr)->Kind,
                  TGpuDescriptorKind::Null);
    EXPECT_FALSE(filled.CopyDescriptorHandle(3, &null, true));
    EXPECT_TRUE(
        log.Contains(QStringLiteral("Heap.CopyDescriptorHandle(Slave: Filled) error: Index too large (3 > 3)")));
}
