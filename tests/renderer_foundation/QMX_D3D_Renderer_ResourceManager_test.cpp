// Command managers and the GPU resource wrapper on the machine's Vulkan
// driver, validation layer on.
#include "renderer_foundation/QMX_D3D_Renderer_ResourceManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "renderer_foundation/RendererGpuTest.h"
#include "support/TestLog.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace zelgpu;
using zeltest::RendererGpuTest;

namespace {

using Manager = TQMX_D3D12_Renderer_CommandManager;

// A Default heap buffer goes into GPUResource, while Upload and Readback buffers both go into
// UploadHeap, so the tests below read copied data back through back->UploadHeap. A failed creation
// is only recorded by EXPECT_EQ; the wrapper is still returned.
IQMX_Renderer_D3D12_Resource MakeBuffer(TGpuDevice& Device, TGpuHeapType Heap, uint64_t Bytes, const char* Name) {
    IQMX_Renderer_D3D12_Resource r;
    CheckCreate_IQMX_Renderer_D3D12_Resource(r, QString::fromLatin1(Name));
    TGpuResourcePtr res;
    EXPECT_EQ(Device.CreateCommittedResource({Heap}, 0, TGpuResourceDesc::Buffer(Bytes), GPU_RESOURCE_STATE_COMMON,
                                             nullptr, res),
              S_OK);
    if (Heap == TGpuHeapType::Default) {
        r->GPUResource = res;
        r->GPUResource_HeapProperties.Type = Heap;
        r->DebugName_GPU = QString::fromLatin1(Name);
    } else {
        r->UploadHeap = res;
        r->UploadHeapType = Heap;
        r->DebugName_CPU = QString::fromLatin1(Name);
    }
    r->GPUResource_Size = Bytes;
    // The stride is the whole buffer, so a lock reports it as the pitch: 1000 bytes give Pitch
    // 1000. The cast limits Bytes to what an int32_t can hold.
    r->GPUResource_Stride = int32_t(Bytes);
    return r;
}

}  // namespace

TEST_F(RendererGpuTest, ManagerInitKeepsOrRebuilds) {
    zeltest::LogCapture log;
    Manager m;
    EXPECT_TRUE(m.IsNil());
    // A manager that was never initialised refuses the flush with a code instead of touching a
    // missing queue.
    EXPECT_EQ(m.CommandQueue_Flush_All(), E_NOINTERFACE);
    struct Case {
        int32_t Asked, Made;
    };
    // The allocator count is kept within 2 to 20: 1 becomes 2, 25 becomes 20, and 3 stays. The
    // same manager is used throughout, so each pass changes the count and returns S_OK, and the
    // last pass leaves the 3 allocators that the checks below build on.
    for (Case c : {Case{1, 2}, Case{25, 20}, Case{3, 3}}) {
        EXPECT_EQ(m.Init(QStringLiteral("M"), Device.get(), c.Asked, TGpuCommandListType::Copy), S_OK);
        EXPECT_EQ(m.NumAllocators(), c.Made);
    }
    EXPECT_EQ(m.GetRenderer_CommandAllocator(0)->DebugName_Fence, QStringLiteral("M[0].Fence"));
    EXPECT_EQ(m.Renderer_CommandList()->DebugName_CmdList, QStringLiteral("M.CommandList"));

    // Same parameters: kept, and a list left recording is closed.
    ASSERT_EQ(m.CommandList_BeginRecording(), S_OK);
    // This raw pointer serves only for comparing identity. It must not be dereferenced once the
    // manager has been rebuilt.
    TGpuGraphicsCommandList* list = m.CommandList();
    EXPECT_EQ(m.Init(QStringLiteral("M"), Device.get(), 3, TGpuCommandListType::Copy), S_FALSE);
    EXPECT_EQ(m.CommandList(), list);
    EXPECT_EQ(m.Renderer_CommandList()->ActiveCommandListState, clsClosed);

    // Another node mask rebuilds: the old objects go to the deferred release.
    const int before = Releaser->Count();
    EXPECT_EQ(m.Init(QStringLiteral("M"), Device.get(), 3, TGpuCommandListType::Copy, nullptr,
                     GPU_COMMAND_QUEUE_PRIORITY_NORMAL, 0, 1),
              S_OK);
    EXPECT_NE(m.CommandList(), list);
    EXPECT_GT(Releaser->Count(), before);

    // The realtime priority is asked as high, and asking again keeps it.
    EXPECT_EQ(m.Init(QStringLiteral("G"), Device.get(), 2, TGpuCommandListType::Direct, nullptr,
                     GPU_COMMAND_QUEUE_PRIORITY_GLOBAL_REALTIME),
              S_OK);
    EXPECT_EQ(m.CommandQueue()->GetDesc().Priority, GPU_COMMAND_QUEUE_PRIORITY_HIGH);
    // The queue reports HIGH although GLOBAL_REALTIME was asked. S_FALSE shows that this
    // difference does not count as a changed parameter; otherwise every repeated Init would
    // rebuild the manager.
    EXPECT_EQ(m.Init(QStringLiteral("G"), Device.get(), 2, TGpuCommandListType::Direct, nullptr,
                     GPU_COMMAND_QUEUE_PRIORITY_GLOBAL_REALTIME),
              S_FALSE);
    // The manager now holds 2 allocators. Asking about 2 finds nothing to do, while 1 reports a
    // need, even though Init would raise 1 to 2.
    EXPECT_FALSE(m.NeedsInit(2));
    EXPECT_TRUE(m.NeedsInit(1));
    m.SetToNil();
    EXPECT_TRUE(m.IsNil());
    EXPECT_TRUE(PassFrames());
}

TEST_F(RendererGpuTest, ManagerAllocatorsFencesAndListStates) {
    zeltest::LogCapture log;
    Manager m;
    ASSERT_EQ(m.Init(QStringLiteral("C"), Device.get(), 3, TGpuCommandListType::Copy), S_OK);
    EXPECT_EQ(m.CommandQueue_Wait(), S_FALSE);  // nothing signalled yet

    // The int32_t cast selects the overload that takes an allocator index; the bool argument on
    // the next line selects the other one.
    EXPECT_EQ(m.CommandAllocator_Reset(int32_t(2)), S_OK);
    EXPECT_EQ(m.CommandAllocator_Reset(true), S_OK);
    EXPECT_EQ(m.ActiveAllocatorIndex(), 0);
    // With 3 allocators the valid indices are 0 to 2. Index 3 fails, is logged, and leaves the
    // active index where it was.
    EXPECT_EQ(m.CommandAllocator_Reset(int32_t(3)), E_FAIL);
    EXPECT_EQ(m.ActiveAllocatorIndex(), 0);
    EXPECT_TRUE(log.Contains(
        QStringLiteral("TQMX_D3D12_Renderer_CommandManager.CommandAllocator_Reset(C) Index out of range error: 3")));

    uint64_t value = 0;
    ASSERT_EQ(m.CommandQueue_Flush(true, &value), S_OK);
    EXPECT_EQ(value, 1u);                    // the resets had nothing executed to wait for: no signal
    EXPECT_EQ(m.CommandQueue_Wait(), S_OK);  // already past: no wait

    // Closing a closed list is harmless: it returns S_FALSE and logs a warning, not an error code.
    EXPECT_EQ(m.CommandList_Close(), S_FALSE);
    EXPECT_TRUE(log.Contains(
        QStringLiteral("TQMX_D3D12_Renderer_CommandManager.CommandList_Close(C) warning: Already closed")));
    ASSERT_EQ(m.CommandList_BeginRecording(), S_OK);
    // The second call finds the list still recording, closes it without executing, and starts
    // afresh. Commands recorded since the first call would be lost, and no fence value is used up
    // for them.
    ASSERT_EQ(m.CommandList_BeginRecording(), S_OK);
    EXPECT_TRUE(
        log.Contains(QStringLiteral("TQMX_D3D12_Renderer_CommandManager.CommandList_Reset(C) warning: Already "
                                    "recording -> Close without executing...")));
    EXPECT_EQ(m.CommandList_EndRecordingAndExecute(), S_OK);
    // The execution signalled its allocator in the same submission; the
    // allocator's reset waits for that value and signals nothing more.
    TQMX_D3D12_Renderer_CommandAllocator* a = m.Renderer_CommandAllocator_Current();
    ASSERT_NE(a, nullptr);
    // The fence values count up by one per signal: the flush above took 1, this execution takes 2
    // and the next one 3. The abandoned recording took none.
    EXPECT_EQ(a->FenceValue, 2u);
    EXPECT_TRUE(a->SignalSetAndValid);
    ASSERT_EQ(m.CommandList_BeginRecording(), S_OK);
    // The first flag waits for the GPU after submitting, the second waits for earlier work before
    // it. With both false the call only submits and signals.
    EXPECT_EQ(m.CommandList_EndRecordingAndExecute(false, false), S_OK);
    EXPECT_EQ(a->FenceValue, 3u);
    // The reset has to wait for value 3, because an allocator's memory must not be reused while
    // the GPU reads from it. Afterwards the signal is marked as used up, and FenceValue is
    // unchanged.
    EXPECT_EQ(m.CommandAllocator_Reset(int32_t(0)), S_OK);
    EXPECT_EQ(a->FenceValue, 3u);
    EXPECT_GE(a->Fence->GetCompletedValue(), 3u);
    EXPECT_FALSE(a->SignalSetAndValid);

    // Lock waits only as long as asked.
    std::thread holder([&] {
        m.Lock(cInfiniteWaitingTime);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m.Unlock();
    });
    // The pause gives the holder time to take the lock first. It keeps it for 300 ms, so the
    // attempts with 0 and 40 ms both end while it is still held, and the one with 5000 ms outlasts
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(m.Lock(0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m.Lock(40));
    // The bound lies 5 ms below the 40 asked, so a wait that ends slightly early still passes.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(35));
    EXPECT_TRUE(m.Lock(5000));
    m.Unlock();
    // The thread must be joined before it goes out of scope, since destroying a joinable
    // std::thread terminates the program.
    holder.join();

    // While the flag is set, recording and executing are both refused. It has to be cleared again
    // before the barrier checks below can record.
    DeviceRemovedFlag = true;
    EXPECT_EQ(m.CommandList_BeginRecording(), E_ACCESSDENIED);
    EXPECT_EQ(m.CommandList_EndRecordingAndExecute(), E_ACCESSDENIED);
    DeviceRemovedFlag = false;

    // A barrier to the tracked state records nothing.
    auto gpu = MakeBuffer(*Device, TGpuHeapType::Default, 256, "B");
    ASSERT_EQ(m.CommandList_BeginRecording(), S_OK);
    // The new buffer is already tracked as COMMON, so there is no transition to record and the
    // call says so with E_NOINTERFACE. The next call changes the state, and the wrapper then
    // remembers both the new state and the list that recorded it.
    EXPECT_EQ(m.Renderer_CommandList()->ResourceBarrier(gpu.get(), 0, GPU_RESOURCE_STATE_COMMON), E_NOINTERFACE);
    EXPECT_EQ(m.Renderer_CommandList()->ResourceBarrier(gpu.get(), 0, GPU_RESOURCE_STATE_COPY_DEST), S_OK);
    EXPECT_EQ(gpu->GPUResource_State, GPU_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(gpu->GPUResource_State_Commandlist, m.Renderer_CommandList());
    EXPECT_EQ(m.CommandList_EndRecordingAndExecute(), S_OK);
}

// Every list type records and executes through its manager; a texture goes
// up and comes back byte for byte.
TEST_F(RendererGpuTest, TextureRoundTripOnEveryManagerType) {
    // A row holds 61 * 4 = 244 bytes, which is not a multiple of 256, so RowPitch may be larger
    // than rowBytes. With a pitch of 256 the total would be 16 * 256 + 244 = 4340 bytes.
    const TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 61, 17);
    TGpuPlacedSubresourceFootprint fp;
    uint32_t rows = 0;
    uint64_t rowBytes = 0, total = 0;
    Device->GetCopyableFootprints(desc, 0, 1, 0, &fp, &rows, &rowBytes, &total);
    for (TGpuCommandListType type :
         {TGpuCommandListType::Direct, TGpuCommandListType::Compute, TGpuCommandListType::Copy}) {
        SCOPED_TRACE(int(type));
        Manager m;
        ASSERT_EQ(m.Init(QStringLiteral("T"), Device.get(), 2, type), S_OK);
        IQMX_Renderer_D3D12_Resource tex;
        CheckCreate_IQMX_Renderer_D3D12_Resource(tex, QStringLiteral("Tex"));
        ASSERT_EQ(Device->CreateCommittedResource({}, 0, desc, GPU_RESOURCE_STATE_COPY_DEST, nullptr, tex->GPUResource),
                  S_OK);
        // The texture was created directly on the device, so the wrapper does not know its state.
        // It must be set by hand, because the barrier further down starts from the tracked state.
        tex->GPUResource_State = GPU_RESOURCE_STATE_COPY_DEST;
        // LockRect with index 0 takes its pitch and row count from this entry.
        tex->GPUResource_PlacedSubResourceFootprints = {fp};
        ASSERT_EQ(Device->CreateCommittedResource({TGpuHeapType::Upload}, 0, TGpuResourceDesc::Buffer(total),
                                                  GPU_RESOURCE_STATE_GENERIC_READ, nullptr, tex->UploadHeap),
                  S_OK);
        auto back = MakeBuffer(*Device, TGpuHeapType::Readback, total, "Back");

        _D3DLOCKED_RECT locked;
        ASSERT_EQ(tex->LockRect(&locked, 0), S_OK);
        EXPECT_EQ(locked.Pitch, int32_t(fp.Footprint.RowPitch));
        EXPECT_EQ(locked.TotalRows, 17u);
        EXPECT_EQ(locked.TotalSize, total);  // the unpadded last row ends the mapping
        for (uint32_t i = 0; i < locked.TotalSize; ++i) static_cast<uint8_t*>(locked.pBits)[i] = uint8_t(i * 13 + 1);
        tex->UnlockRect(0);

        ASSERT_EQ(m.CommandList_BeginRecording(), S_OK);
        TGpuTextureCopyLocation dst{tex->GPUResource.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
        // Both copies use the same footprint, so the upload and readback buffers share one layout
        // and can be compared at equal offsets.
        TGpuTextureCopyLocation src{tex->UploadHeap.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
        m.CommandList()->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        // The second copy reads from the texture, which until here is in the state for being
        // written to.
        m.Renderer_CommandList()->ResourceBarrier(tex.get(), 0, GPU_RESOURCE_STATE_COPY_SOURCE);
        TGpuTextureCopyLocation out{back->UploadHeap.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
        TGpuTextureCopyLocation in{tex->GPUResource.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
        m.CommandList()->CopyTextureRegion(&out, 0, 0, 0, &in, nullptr);
        // The wait flag is needed here: the readback buffer is read by the CPU straight
        // afterwards.
        ASSERT_EQ(m.CommandList_EndRecordingAndExecute(true), S_OK);

        _D3DLOCKED_RECT a, b;
        // Locking the texture maps its upload heap, which still holds the bytes written above, so
        // it serves as the reference for the readback.
        ASSERT_EQ(tex->LockRect(&a, 0), S_OK);
        ASSERT_EQ(back->LockRect(&b, -1), S_OK);
        // Only rowBytes of each row are compared. The padding up to RowPitch is not part of the
        // texture and does not come back.
        for (uint32_t y = 0; y < rows; ++y)
            ASSERT_EQ(std::memcmp(static_cast<uint8_t*>(a.pBits) + y * fp.Footprint.RowPitch,
                                  static_cast<uint8_t*>(b.pBits) + y * fp.Footprint.RowPitch, rowBytes),
                      0);
    }
    EXPECT_TRUE(PassFrames());
}

// Without the wait flag the call returns while the GPU still works; a CPU
// wait that never completes reports itself and gives up after its time-out
// instead of holding the manager for good.
TEST_F(RendererGpuTest, WaitFlagsAndWaitTimeOut) {
    zeltest::LogCapture log;
    Manager m;
    ASSERT_EQ(m.Init(QStringLiteral("W"), Device.get(), 2, TGpuCommandListType::Copy), S_OK);
    // A pending wait is reported every 40 ms and given up after 150 ms, so reports fall at about
    // 40, 80 and 120 ms. The check below asks for at least two of them. The "5s++" in the message
    // is fixed text and does not follow these times.
    m.SetWaitTimes(40, 150);
    std::shared_ptr<TGpuFence> gate;
    // The fence starts at 0 and the queue is told to wait for 1, so the GPU stands still until the
    // test signals the gate itself.
    ASSERT_EQ(Device->CreateFence(0, 0, gate), S_OK);
    auto up = MakeBuffer(*Device, TGpuHeapType::Upload, 64, "Up");
    auto back = MakeBuffer(*Device, TGpuHeapType::Readback, 64, "Back");
    _D3DLOCKED_RECT l;
    ASSERT_EQ(up->LockRect(&l, -1), S_OK);
    std::memset(l.pBits, 0x5A, 64);

    // Everything after this waits on the gate.
    ASSERT_EQ(m.CommandQueue()->Wait(gate.get(), 1), S_OK);
    ASSERT_EQ(m.CommandList_BeginRecording(), S_OK);
    m.CommandList()->CopyBufferRegion(back->UploadHeap.get(), 0, up->UploadHeap.get(), 0, 64);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m.CommandList_EndRecordingAndExecute(false, false), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    const TQMX_D3D12_Renderer_CommandAllocator* a = m.Renderer_CommandAllocator_Current();
    EXPECT_TRUE(a->SignalSetAndValid);
    // The completed value is still behind the signalled one, which proves that the call returned
    // before the GPU was done.
    EXPECT_LT(a->Fence->GetCompletedValue(), a->FenceValue);

    EXPECT_EQ(m.CommandQueue_Wait(), DXGI_ERROR_WAIT_TIMEOUT);
    EXPECT_GE(log.CountContaining(QStringLiteral("W.CommandQueue_Flush().CmdAllocator[0]: 5s++ ongoing...")), 2);
    EXPECT_EQ(log.CountContaining(QStringLiteral("W.CommandQueue_Flush().CmdAllocator[0]: no completion after")), 1);
    ASSERT_TRUE(m.Lock(0));  // the manager is free again
    m.Unlock();
    // The allocator the GPU may still use is not reset.
    EXPECT_EQ(m.CommandAllocator_Reset(int32_t(0)), DXGI_ERROR_WAIT_TIMEOUT);

    // Recording can start again while the gate is shut, since this does not wait for the GPU.
    ASSERT_EQ(m.CommandList_BeginRecording(), S_OK);
    // Here the time-out surfaces as an exception, whereas CommandQueue_Wait above returned it as a
    // code.
    EXPECT_THROW(m.CommandList_EndRecordingAndExecute(true, false), EDirectX);

    log.Clear();
    ASSERT_EQ(gate->Signal(1), S_OK);
    // The longer times keep the final wait from reporting. Together with the cleared log, this
    // makes the count of 0 below speak for that wait alone.
    m.SetWaitTimes(5000, 10000);
    EXPECT_EQ(m.CommandQueue_Wait(), S_OK);
    EXPECT_EQ(log.CountContaining(QStringLiteral("5s++")), 0);
    // The readback may be inspected only now: the copy could not run before the gate was opened
    // and the queue waited for. Byte 63 is the last of the 64 copied.
    ASSERT_EQ(back->LockRect(&l, -1), S_OK);
    EXPECT_EQ(static_cast<uint8_t*>(l.pBits)[63], 0x5A);

    // Before: the previous work is waited for first.
    ASSERT_EQ(m.CommandList_BeginRecording(), S_OK);
    EXPECT_EQ(m.CommandList_EndRecordingAndExecute(false, true), S_OK);
    EXPECT_EQ(m.CommandQueue_Wait(), S_OK);
}

// Objects a manager drops while the GPU may still run its lists stay alive
// in the deferred release until the frames have passed (the validation layer
// would report a command buffer freed while pending).
TEST_F(RendererGpuTest, DroppedObjectsWaitForTheFrameToPass) {
    auto m = std::make_unique<Manager>();
    ASSERT_EQ(m->Init(QStringLiteral("D"), Device.get(), 2, TGpuCommandListType::Direct), S_OK);
    std::shared_ptr<TGpuFence> gate;
    ASSERT_EQ(Device->CreateFence(0, 0, gate), S_OK);
    ASSERT_EQ(m->CommandQueue()->Wait(gate.get(), 1), S_OK);
    ASSERT_EQ(m->CommandList_BeginRecording(), S_OK);
    ASSERT_EQ(m->CommandList_EndRecordingAndExecute(false, false), S_OK);
    // Weak pointers watch the objects without keeping them alive, so expired() tells whether the
    // deferred release has let go of them.
    std::weak_ptr<TGpuGraphicsCommandList> list = m->Renderer_CommandList()->CommandList;
    std::weak_ptr<TGpuCommandAllocator> allocator = m->GetRenderer_CommandAllocator(0)->CommandAllocator;
    m.reset();
    Releaser->ForceReleaseToCurrentFrameNr();
    // The manager is gone but its list is stuck behind the gate, so the releaser must still hold
    // the objects after 150 ms even though a release was forced.
    EXPECT_FALSE(Releaser->WaitForEmpty(150));
    EXPECT_FALSE(list.expired());
    EXPECT_FALSE(allocator.expired());
    // The gate has to open before WaitIdle, which would otherwise wait for work that cannot
    // finish. Only then can the frames pass and the objects be freed.
    ASSERT_EQ(gate->Signal(1), S_OK);
    ASSERT_EQ(Device->WaitIdle(), S_OK);
    EXPECT_TRUE(PassFrames());
    EXPECT_TRUE(list.expired());
    EXPECT_TRUE(allocator.expired());
}

TEST_F(RendererGpuTest, ResourceWrapperLocksReleasesAndCounts) {
    zeltest::LogCapture log;
    // Wrappers may already exist when the test starts, so the counts below are relative to this
    // value.
    const int32_t alive = QMX_Renderer_D3D12_Resource_COUNTER.load();
    {
        auto cpu = MakeBuffer(*Device, TGpuHeapType::Upload, 1000, "Cpu");
        _D3DLOCKED_RECT l;
        ASSERT_EQ(cpu->LockRect(&l, 0), S_OK);
        EXPECT_EQ(l.TotalSize, 1000u);
        EXPECT_EQ(l.Pitch, 1000);
        EXPECT_EQ(l.TotalRows, 0u);
        EXPECT_NE(l.pBits, nullptr);
        EXPECT_EQ(cpu->UnlockRect(0), S_OK);

        // A planar video frame locked whole counts its chroma rows too; a
        // rectangle lock is the same as a whole lock.
        auto nv12 = MakeBuffer(*Device, TGpuHeapType::Default, 64, "Nv12");
        TGpuResourcePtr upload;
        ASSERT_EQ(Device->CreateCommittedResource({TGpuHeapType::Upload}, 0, TGpuResourceDesc::Buffer(64),
                                                  GPU_RESOURCE_STATE_GENERIC_READ, nullptr, upload),
                  S_OK);
        nv12->UploadHeap = upload;
        // Only the description claims a 1920 x 1080 frame; the upload buffer has 64 bytes. The
        // lock results may be checked, but nothing may be written through pBits. NV12 has half as
        // many chroma rows as luma rows: 1080 + 540 = 1620.
        nv12->GPUResource_Desc = TGpuResourceDesc::Tex2D(GPU_FORMAT_NV12, 1920, 1080);
        ASSERT_EQ(nv12->LockRect(&l, -1), S_OK);
        EXPECT_EQ(l.TotalRows, 1620u);
        ASSERT_EQ(nv12->LockRect(&l, nullptr, 0), S_OK);
        EXPECT_EQ(l.TotalRows, 1620u);
        EXPECT_EQ(nv12->LockRect(&l, 5), E_INVALIDARG);  // no footprint for it

        auto gpuOnly = MakeBuffer(*Device, TGpuHeapType::Default, 64, "Gpu");
        // This wrapper has no upload heap, so there is nothing the CPU could map. The failed lock
        // leaves pBits null, so no pointer from an earlier lock remains in l.
        EXPECT_EQ(gpuOnly->LockRect(&l, -1), E_NOINTERFACE);
        EXPECT_EQ(l.pBits, nullptr);

        IQMX_Renderer_D3D12_Resource empty;
        // The result tells whether a wrapper was created. A missing name only causes a warning;
        // the second call finds the wrapper in place and returns false.
        EXPECT_TRUE(CheckCreate_IQMX_Renderer_D3D12_Resource(empty, QString()));
        EXPECT_FALSE(CheckCreate_IQMX_Renderer_D3D12_Resource(empty, QStringLiteral("again")));
        EXPECT_TRUE(log.Contains(QStringLiteral(
            "WARNING: CheckCreate_IQMX_Renderer_D3D12_Resource(new resource to create) called without DebugName!")));
        EXPECT_EQ(empty->UnlockRect(0), E_NOINTERFACE);
        EXPECT_EQ(log.CountContaining(QStringLiteral("TQMX_Renderer_D3D12_Resource.UnLockRect(): FAILED: ")), 1);

        gpuOnly->SetToNil(false);
        EXPECT_TRUE(log.Contains(QStringLiteral("TQMX_Renderer_D3D12_Resource[Gpu, 2].SetToNil(GPU)")));
        const int lines = log.Lines().size();
        // Clearing a wrapper that is already empty does nothing and adds no line to the log.
        gpuOnly->SetToNil(false);
        EXPECT_EQ(int(log.Lines().size()), lines);
        EXPECT_TRUE(gpuOnly->IsNil());
        // With true the resource is let go directly, as the log line states, instead of by way of
        // the deferred release.
        cpu->SetToNil(true);
        EXPECT_TRUE(log.Contains(QStringLiteral("TQMX_Renderer_D3D12_Resource[Cpu, 2].SetToNil(CPU, direct)")));
        // The four wrappers cpu, nv12, gpuOnly and empty still count. SetToNil drops the resources
        // they hold, not the wrappers themselves, which go at the end of this block.
        EXPECT_EQ(QMX_Renderer_D3D12_Resource_COUNTER.load(), alive + 4);
    }
    EXPECT_EQ(QMX_Renderer_D3D12_Resource_COUNTER.load(), alive);
    // The message belongs to the counter reaching zero, so it can be expected only if no other
    // wrapper was alive at the start.
    if (alive == 0) {
        EXPECT_EQ(log.CountContaining(QStringLiteral("-> no more resources allocated)")), 1);
    }
    EXPECT_TRUE(PassFrames());

    TGpuResourceDesc a = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 4, 4), b = a;
    b.Alignment = 65536;
    // The last argument decides whether Alignment takes part in the comparison. A different mip
    // count makes the descriptions unequal even without it.
    EXPECT_TRUE(D3D12_ResourceDesc_IsEqual(a, b, false));
    EXPECT_FALSE(D3D12_ResourceDesc_IsEqual(a, b, true));
    b.Alignment = 0;
    b.MipLevels = 2;
    EXPECT_FALSE(D3D12_ResourceDesc_IsEqual(a, b, false));
}
