// Buffer value records: the constant-buffer ring on a real device, buffer
// locks and the root-signature offset lookup.
#include "renderer_foundation/QMX_Renderer_BufferRecords.h"
#include "renderer_foundation/RendererGpuTest.h"
#include "support/TestLog.h"

#include <cstring>

using namespace zelgpu;
using zeltest::RendererGpuTest;

namespace {

// Supplies a descriptor heap of 32 slots, a range of 16 in it and an empty ring. Each test calls
// Ring.Init itself, with the range when it wants views and with null when it does not.
class ConstantBufferRing : public RendererGpuTest {
protected:
    void SetUp() override {
        RendererGpuTest::SetUp();
        ASSERT_EQ(Heap.Init(Device.get(), TGpuDescriptorHeapType::CbvSrvUav, 32, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0),
                  S_OK);
        ASSERT_EQ(Slave.Init(16, 0), S_OK);
    }
    void TearDown() override {
        // The ring goes first because its views lie in the range, and the range goes before the
        // heap it is cut from.
        Ring.Release();
        Slave.SetToNil();
        Heap.Reset();
        RendererGpuTest::TearDown();
    }
    // The bytes of the entry's buffer.
    std::vector<uint8_t> Bytes(int32_t Entry) {
        auto& r = Ring.CBuffers[size_t(Entry)].CBuffer->GPUResource;
        // The whole buffer is copied out so that the mapping can be closed before the caller
        // compares. The entry must hold a resource, so this may only be called after a successful
        // Init.
        void* p = nullptr;
        EXPECT_EQ(r->Map(0, nullptr, &p), S_OK);
        std::vector<uint8_t> out(size_t(r->SizeInBytes()));
        std::memcpy(out.data(), p, out.size());
        r->Unmap(0, nullptr);
        return out;
    }
    TQMX_Renderer_D3D12_DescriptorHeapMaster Heap{QStringLiteral("CBHeap")};
    TQMX_Renderer_D3D12_DescriptorHeapSlave Slave{QStringLiteral("CBRange"), &Heap};
    TQMX_Renderer_ConstantBuffer_GPU Ring;
};

}  // namespace

TEST_F(ConstantBufferRing, SizesAreRoundedAndKept) {
    EXPECT_EQ(Ring.Init(QStringLiteral("CB"), nullptr, 2, 100, &Slave, false), E_INVALIDARG);
    ASSERT_EQ(Ring.Init(QStringLiteral("CB"), Device.get(), 2, 100, &Slave, false), S_OK);
    // A new ring stands on its last entry, here 1 of 0 and 1, so that the first switch wraps round
    // to entry 0.
    EXPECT_EQ(Ring.Index, 1);
    // Constant-buffer views need sizes in multiples of 256 bytes, so 100 becomes 256.
    EXPECT_EQ(Ring.BufferSize(), 256u);
    EXPECT_EQ(Ring.BufferStride(), 256u);
    EXPECT_NE(Ring.CBuffers[0].CBVDescriptorHandle12.ptr, 0u);
    // The handle's value is the address of the descriptor slot, which lets the test read what kind
    // of view was written.
    const auto* slot = reinterpret_cast<const TGpuDescriptorSlot*>(Ring.CBuffers[0].CBVDescriptorHandle12.ptr);
    EXPECT_EQ(slot->Kind, TGpuDescriptorKind::Cbv);
    // S_FALSE reports that the existing buffers already meet the request and nothing was made.
    EXPECT_EQ(Ring.Init(QStringLiteral("CB"), Device.get(), 2, 100, &Slave, true), S_FALSE);

    // Wider views on the same buffers; then three entries on a ring of two.
    TGpuResource* first = Ring.CBuffers[0].CBuffer->GPUResource.get();
    EXPECT_EQ(Ring.Init(QStringLiteral("CB"), Device.get(), 2, 2048, &Slave, true, 300), S_OK);
    EXPECT_EQ(Ring.BufferSize(), 2048u);
    // The stride is rounded like the size: 300 becomes 512.
    EXPECT_EQ(Ring.BufferStride(), 512u);
    // The size grew from 256 to 2048 bytes, so the entry now holds another resource.
    EXPECT_NE(Ring.CBuffers[0].CBuffer->GPUResource.get(), first);
    first = Ring.CBuffers[0].CBuffer->GPUResource.get();
    EXPECT_EQ(Ring.Init(QStringLiteral("CB"), Device.get(), 4, 2048, &Slave, true, 300), S_OK);
    first = Ring.CBuffers[0].CBuffer->GPUResource.get();
    EXPECT_EQ(Ring.Init(QStringLiteral("CB"), Device.get(), 3, 2048, &Slave, true, 300), S_FALSE)
        << "a longer ring keeps its buffers";
    EXPECT_EQ(Ring.NumBuffers(), 4);
    EXPECT_EQ(Ring.CBuffers[0].CBuffer->GPUResource.get(), first);

    TQMX_Renderer_ConstantBuffer_GPU noViews;
    ASSERT_EQ(noViews.Init(QStringLiteral("NV"), Device.get(), 2, 64, nullptr, false), S_OK);
    // A ring without a descriptor range still gets its buffers, but its view handles stay zero.
    EXPECT_EQ(noViews.CBuffers[1].CBVDescriptorHandle12.ptr, 0u);
    noViews.Release();
    Ring.Release();
    EXPECT_TRUE(PassFrames());
}

TEST_F(ConstantBufferRing, UpdatesWriteOnceAndNeverPastTheBuffer) {
    zeltest::LogCapture log;
    ASSERT_EQ(Ring.Init(QStringLiteral("CB"), Device.get(), 3, 256, nullptr, false), S_OK);
    const uint32_t value = 0xA5A5A5A5u;
    EXPECT_EQ(Ring.UpdateData(nullptr, 4, false, true), E_INVALIDARG);
    // The last argument moves to the next entry before writing: in a ring of three, Index goes
    // from 2 to 0.
    EXPECT_EQ(Ring.UpdateData(&value, 4, false, true), S_OK);
    EXPECT_EQ(Ring.Index, 0) << "the ring starts on its last entry";
    // The entry is already written and neither a switch nor a forced write is asked for, so the
    // call does nothing until NeedsUpdate marks the data as stale.
    EXPECT_EQ(Ring.UpdateData(&value, 4, false, false), S_FALSE);
    Ring.NeedsUpdate();
    EXPECT_EQ(Ring.UpdateData(&value, 4, false, false), S_OK);

    // Too much data for the entry: refused, the buffer stays as it was.
    std::vector<uint8_t> big(300, 0x77);
    const std::vector<uint8_t> before = Bytes(0);
    // The third argument forces the write, so the refusal comes from the size check and not from
    // the entry being up to date.
    EXPECT_EQ(Ring.UpdateData(big.data(), int64_t(big.size()), true, false), E_INVALIDARG);
    EXPECT_EQ(Bytes(0), before);
    EXPECT_EQ(log.CountContaining(QStringLiteral("300 bytes do not fit the buffer of 256 bytes")), 1);
    // Exactly 256 bytes still fit; the limit is inclusive.
    EXPECT_EQ(Ring.UpdateData(big.data(), 256, true, false), S_OK);

    Ring.CBuffers[1].SetToNil();
    // One empty entry is enough for IsNil(true) but not for IsNil(false).
    EXPECT_TRUE(Ring.IsNil(true));
    EXPECT_FALSE(Ring.IsNil(false));
    // Index is still 0, so this switch lands on the emptied entry 1 and the update fails instead
    // of writing through a missing buffer.
    EXPECT_EQ(Ring.UpdateData(&value, 4, true, true), E_UNEXPECTED);
    EXPECT_TRUE(
        log.Contains(QStringLiteral("TQMX_Renderer_ConstantBuffer_GPU[CB].UpdateData() error: Index out of range")));
    Ring.Release();
    EXPECT_EQ(Ring.SwitchIndexToNextBuffer(), -1) << "an empty ring stays as it is";
    EXPECT_TRUE(PassFrames());
}

TEST_F(RendererGpuTest, VertexBufferLockAndRootSignatureOffsets) {
    TQMX_Renderer_VertexBuffer vb;
    // Starts as a non-null value to show that a failing Lock sets the pointer to null.
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(vb.Lock(0, 0, &data, 0), E_NOINTERFACE);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(vb.Unlock(), S_FALSE);
    // Prepare has to come first, since the next call writes into VertexBuffer12. Buffers on an
    // upload heap are created in the GENERIC_READ state.
    vb.Prepare();
    TGpuHeapProperties heap;
    heap.Type = TGpuHeapType::Upload;
    ASSERT_EQ(Device->CreateCommittedResource(heap, 0, TGpuResourceDesc::Buffer(256), GPU_RESOURCE_STATE_GENERIC_READ,
                                              nullptr, vb.VertexBuffer12->UploadHeap),
              S_OK);
    void* start = nullptr;
    ASSERT_EQ(vb.Lock(0, 0, &start, 0), S_OK);
    // A second Lock without an Unlock between succeeds too, and the one Unlock below returns S_OK.
    ASSERT_EQ(vb.Lock(64, 16, &data, 0), S_OK);
    EXPECT_EQ(data, start) << "the offset is not used";
    EXPECT_EQ(vb.Unlock(), S_OK);
    vb.Release();

    TQMX_Renderer_D3D12_RootSignature rs;
    // The first range takes four descriptors, so the second starts at 4, its last field. Indexes
    // outside the two entries, 2 and -1, give 0 rather than an error.
    rs.Offsets = {{TGpuDescriptorRangeType::Srv, 4, 0, 0, 0}, {TGpuDescriptorRangeType::Uav, 2, 0, 0, 4}};
    EXPECT_EQ(rs.GetOffset(1), 4);
    EXPECT_EQ(rs.GetOffset(2), 0);
    EXPECT_EQ(rs.GetOffset(-1), 0);
    EXPECT_TRUE(PassFrames());
}
