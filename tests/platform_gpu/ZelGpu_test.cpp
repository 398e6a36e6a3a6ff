// The GPU layer on the machine's Vulkan driver, validation layer on.
#include "platform_gpu/GpuTestDevice.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

using namespace zelgpu;
using zeltest::GpuTest;

namespace {

// Runs real work on the GPU and checks what comes back: bytes through copies, pixels after clears,
// ticks from timestamp queries, and result codes for calls that must be refused. A typical test
// fills an upload buffer, records a list through Record, submits it to a queue, waits for a fence
// and only then maps the read-back buffer. That order matters, because the CPU may read results or
// reset an allocator only after the fence says the work is done. This pair keeps a list together
// with the allocator its commands live in. GpuClearTest wraps the same path for render targets,
// and the last test uses a device of its own to provoke a validation message.
struct Recorder {
    TGpuCommandAllocatorPtr Allocator;
    TGpuGraphicsCommandListPtr List;
};

// The list comes back open, so callers record at once and must call Close before submitting. It
// uses EXPECT because ASSERT cannot be used in a function that returns a value.
Recorder Record(TGpuDevice& Device, TGpuCommandListType Type) {
    Recorder r;
    EXPECT_EQ(Device.CreateCommandAllocator(Type, r.Allocator), GPU_S_OK);
    EXPECT_EQ(Device.CreateCommandList(0, Type, r.Allocator.get(), nullptr, r.List), GPU_S_OK);
    return r;
}

// Writes the whole buffer with a pattern that depends on position. With seed 3 the bytes run 3,
// 10, 17 and so on, wrapping from 255 at index 36 to 6 at index 37. Since 7 is odd, each run of
// 256 bytes holds every value once, so data shifted by less than 256 bytes does not compare equal.
void Fill(TGpuResource& Upload, uint8_t Seed) {
    void* p = nullptr;
    ASSERT_EQ(Upload.Map(0, nullptr, &p), GPU_S_OK);
    auto* bytes = static_cast<uint8_t*>(p);
    for (uint64_t i = 0; i < Upload.SizeInBytes(); ++i) bytes[i] = uint8_t(i * 7 + Seed);
    Upload.Unmap(0, nullptr);
}

}  // namespace

// Every queue type records and runs a copy; its fence tells the CPU when the
// data has arrived.
TEST_F(GpuTest, EveryQueueTypeRecordsExecutesAndSignals) {
    for (TGpuCommandListType type :
         {TGpuCommandListType::Direct, TGpuCommandListType::Compute, TGpuCommandListType::Copy}) {
        SCOPED_TRACE(int(type));
        auto queue = Queue(type);
        // The data goes from upload to GPU-only to read-back memory, so both copies have to work
        // for the final comparison to hold.
        auto upload = Buffer(TGpuHeapType::Upload, 4096);
        auto gpu = Buffer(TGpuHeapType::Default, 4096);
        auto readback = Buffer(TGpuHeapType::Readback, 4096);
        Fill(*upload, uint8_t(type));
        Recorder rec = Record(*Device, type);
        rec.List->CopyBufferRegion(gpu.get(), 0, upload.get(), 0, 4096);
        // Both copies sit in one list and the second reads what the first writes. The barrier
        // makes it wait for that write; without it the read could see old contents.
        TGpuResourceTransitionBarrier barrier{gpu.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                              GPU_RESOURCE_STATE_COPY_DEST, GPU_RESOURCE_STATE_COPY_SOURCE};
        rec.List->ResourceBarrier(1, &barrier);
        rec.List->CopyBufferRegion(readback.get(), 0, gpu.get(), 0, 4096);
        ASSERT_EQ(rec.List->Close(), GPU_S_OK);
        std::shared_ptr<TGpuFence> fence;
        ASSERT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
        TGpuGraphicsCommandList* lists[] = {rec.List.get()};
        ASSERT_EQ(queue->ExecuteCommandLists(1, lists), GPU_S_OK);
        ASSERT_EQ(queue->Signal(fence.get(), 1), GPU_S_OK);
        // The read-back memory is valid for the CPU only from here on.
        ASSERT_TRUE(WaitFence(*fence, 1));
        EXPECT_EQ(fence->GetCompletedValue(), 1u);
        void* a = nullptr;
        void* b = nullptr;
        ASSERT_EQ(upload->Map(0, nullptr, &a), GPU_S_OK);
        ASSERT_EQ(readback->Map(0, nullptr, &b), GPU_S_OK);
        EXPECT_EQ(std::memcmp(a, b, 4096), 0);

        // The allocator is reused once its work is done; a list that still
        // records cannot be executed.
        ASSERT_EQ(rec.Allocator->Reset(), GPU_S_OK);
        // Resetting the list opens it for recording again, which is the state the next call must
        // refuse.
        ASSERT_EQ(rec.List->Reset(rec.Allocator.get(), nullptr), GPU_S_OK);
        EXPECT_EQ(queue->ExecuteCommandLists(1, lists), GPU_ERROR_INVALID_CALL);
        EXPECT_EQ(rec.List->Close(), GPU_S_OK);
        // The first Close ended the recording, so a second one has nothing to close and fails.
        EXPECT_EQ(rec.List->Close(), GPU_E_FAIL);
    }
}

// A queue that waits for a fence another queue signals later holds its work
// (and the signal that comes with it) until then, whichever Vulkan queue both
// end up on; the CPU can signal too.
TEST_F(GpuTest, FencesOrderWorkAcrossQueues) {
    auto direct = Queue(TGpuCommandListType::Direct);
    auto copy = Queue(TGpuCommandListType::Copy);
    std::shared_ptr<TGpuFence> produced, consumed, cpuGate;
    ASSERT_EQ(Device->CreateFence(0, 0, produced), GPU_S_OK);
    ASSERT_EQ(Device->CreateFence(0, 0, consumed), GPU_S_OK);
    ASSERT_EQ(Device->CreateFence(0, 0, cpuGate), GPU_S_OK);
    auto upload = Buffer(TGpuHeapType::Upload, 1024);
    auto middle = Buffer(TGpuHeapType::Default, 1024);
    auto readback = Buffer(TGpuHeapType::Readback, 1024);
    Fill(*upload, 3);

    // The copy queue reads what the direct queue writes: it waits first.
    Recorder reader = Record(*Device, TGpuCommandListType::Copy);
    reader.List->CopyBufferRegion(readback.get(), 0, middle.get(), 0, 1024);
    ASSERT_EQ(reader.List->Close(), GPU_S_OK);
    // The wait must be queued before the list it guards, as it holds back only what is submitted
    // after it. At this point the writer has not even been recorded.
    ASSERT_EQ(copy->Wait(produced.get(), 1), GPU_S_OK);
    TGpuGraphicsCommandList* readerLists[] = {reader.List.get()};
    // The list and its signal in one submission, held together.
    ASSERT_EQ(copy->ExecuteCommandListsAndSignal(1, readerLists, consumed.get(), 1), GPU_S_OK);

    // The direct queue itself waits for the CPU.
    Recorder writer = Record(*Device, TGpuCommandListType::Direct);
    writer.List->CopyBufferRegion(middle.get(), 0, upload.get(), 0, 1024);
    ASSERT_EQ(writer.List->Close(), GPU_S_OK);
    // Fence values need not go up in ones: this waits for 5 on a fence that starts at 0, and the
    // CPU later signals 5 directly.
    ASSERT_EQ(direct->Wait(cpuGate.get(), 5), GPU_S_OK);
    TGpuGraphicsCommandList* writerLists[] = {writer.List.get()};
    ASSERT_EQ(direct->ExecuteCommandLists(1, writerLists), GPU_S_OK);
    ASSERT_EQ(direct->Signal(produced.get(), 1), GPU_S_OK);

    // Nothing may move yet. The chain is cpuGate at 5, then the writer, then produced at 1, then
    // the reader, then consumed at 1, and its first link is still missing. The 100 ms timeout is
    // the expected outcome here.
    EXPECT_FALSE(WaitFence(*consumed, 1, 100)) << "ran before its fences were signalled";
    EXPECT_EQ(produced->GetCompletedValue(), 0u);
    // This one signal releases both queues in turn, so waiting for the last fence covers the whole
    // chain.
    ASSERT_EQ(cpuGate->Signal(5), GPU_S_OK);
    ASSERT_TRUE(WaitFence(*consumed, 1));
    EXPECT_EQ(produced->GetCompletedValue(), 1u);
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(upload->Map(0, nullptr, &a), GPU_S_OK);
    ASSERT_EQ(readback->Map(0, nullptr, &b), GPU_S_OK);
    // Equal bytes also prove the order: a reader that ran early would have copied the middle
    // buffer before it was filled.
    EXPECT_EQ(std::memcmp(a, b, 1024), 0);
}

// Textures go up through an upload buffer and come back byte for byte,
// whatever the row padding of their footprint.
TEST_F(GpuTest, TextureUploadAndReadBackAreByteExact) {
    struct Case {
        TGpuFormat Format;
        uint32_t Width, Height;
    };
    // Odd sizes and pixel sizes of 4, 4, 1 and 8 bytes: the rows hold 148, 256, 300 and 40 bytes
    // of pixels before any padding.
    const Case cases[] = {{GPU_FORMAT_R8G8B8A8_UNORM, 37, 19},
                          {GPU_FORMAT_R32_FLOAT, 64, 64},
                          {GPU_FORMAT_R8_UNORM, 300, 7},
                          {GPU_FORMAT_R16G16B16A16_FLOAT, 5, 3}};
    auto queue = Queue(TGpuCommandListType::Copy);
    std::shared_ptr<TGpuFence> fence;
    ASSERT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
    // All cases share one fence, so the value goes up with each: the four cases signal 1, 2, 3 and
    // 4.
    uint64_t value = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Width);
        const TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(c.Format, c.Width, c.Height);
        TGpuPlacedSubresourceFootprint fp;
        uint32_t rows = 0;
        uint64_t rowBytes = 0, total = 0;
        Device->GetCopyableFootprints(desc, 0, 1, 0, &fp, &rows, &rowBytes, &total);
        // RowPitch is the aligned distance between rows in the buffer, while rowBytes counts only
        // the pixels. The 37-pixel case has rowBytes of 37 * 4 = 148, whatever its pitch.
        EXPECT_EQ(fp.Footprint.RowPitch % GPU_TEXTURE_DATA_PITCH_ALIGNMENT, 0u);
        EXPECT_EQ(rowBytes, uint64_t(c.Width) * GpuFormatBytesPerPixel(c.Format));
        EXPECT_EQ(rows, c.Height);
        TGpuHeapProperties heap;
        TGpuResourcePtr texture;
        // Created as a copy destination, so the first copy needs no barrier before it.
        ASSERT_EQ(Device->CreateCommittedResource(heap, 0, desc, GPU_RESOURCE_STATE_COPY_DEST, nullptr, texture),
                  GPU_S_OK);
        // The total covers the padded layout, not just the pixels, and both buffers use it so that
        // one footprint fits either.
        auto upload = Buffer(TGpuHeapType::Upload, total);
        auto readback = Buffer(TGpuHeapType::Readback, total);
        Fill(*upload, uint8_t(c.Width));

        Recorder rec = Record(*Device, TGpuCommandListType::Copy);
        TGpuTextureCopyLocation dst{texture.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
        // The buffer side is described by the footprint and the texture side by a subresource
        // index. The way back uses the same footprint, which puts each row at the same offset in
        // both buffers.
        TGpuTextureCopyLocation src{upload.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
        rec.List->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        // Ends the upload before the read-back starts and turns the texture into a copy source.
        TGpuResourceTransitionBarrier b{texture.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                        GPU_RESOURCE_STATE_COPY_DEST, GPU_RESOURCE_STATE_COPY_SOURCE};
        rec.List->ResourceBarrier(1, &b);
        TGpuTextureCopyLocation back{readback.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
        TGpuTextureCopyLocation tex{texture.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
        rec.List->CopyTextureRegion(&back, 0, 0, 0, &tex, nullptr);
        ASSERT_EQ(rec.List->Close(), GPU_S_OK);
        TGpuGraphicsCommandList* lists[] = {rec.List.get()};
        ASSERT_EQ(queue->ExecuteCommandLists(1, lists), GPU_S_OK);
        ASSERT_EQ(queue->Signal(fence.get(), ++value), GPU_S_OK);
        ASSERT_TRUE(WaitFence(*fence, value));

        void* a = nullptr;
        void* r = nullptr;
        ASSERT_EQ(upload->Map(0, nullptr, &a), GPU_S_OK);
        ASSERT_EQ(readback->Map(0, nullptr, &r), GPU_S_OK);
        // Rows are compared one by one over rowBytes only. Fill wrote the padding in the upload
        // buffer too, but the texture does not carry it, so comparing the whole buffers could fail
        // on bytes that mean nothing. Row 2 starts at Offset + 2 * RowPitch.
        for (uint32_t y = 0; y < rows; ++y)
            ASSERT_EQ(std::memcmp(static_cast<uint8_t*>(a) + fp.Offset + uint64_t(y) * fp.Footprint.RowPitch,
                                  static_cast<uint8_t*>(r) + fp.Offset + uint64_t(y) * fp.Footprint.RowPitch, rowBytes),
                      0)
                << "row " << y;
    }
}

// Records Clears on a direct list, copies Target (a 4-byte-per-pixel render
// target in the render-target state) into a read-back buffer, runs it and
// answers its pixels as 0xRRGGBBAA, row by row.
class GpuClearTest : public GpuTest {
protected:
    // Target is left in the copy-source state, so a second call on the same resource would start
    // from the wrong state. If the wait or the mapping fails the result is empty, which is why
    // callers check the size before they index it.
    std::vector<uint32_t> ClearAndReadBack(TGpuResource& Target,
                                           const std::function<void(TGpuGraphicsCommandList&)>& Clears) {
        const TGpuResourceDesc desc = Target.GetDesc();
        TGpuPlacedSubresourceFootprint fp;
        uint64_t total = 0;
        Device->GetCopyableFootprints(desc, 0, 1, 0, &fp, nullptr, nullptr, &total);
        auto readback = Buffer(TGpuHeapType::Readback, total);
        auto queue = Queue(TGpuCommandListType::Direct);
        Recorder rec = Record(*Device, TGpuCommandListType::Direct);
        // The callback records into the open list and must leave it open, because the barrier and
        // copy are added behind it.
        Clears(*rec.List);
        TGpuResourceTransitionBarrier b{&Target, GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                        GPU_RESOURCE_STATE_RENDER_TARGET, GPU_RESOURCE_STATE_COPY_SOURCE};
        rec.List->ResourceBarrier(1, &b);
        TGpuTextureCopyLocation back{readback.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
        TGpuTextureCopyLocation tex{&Target, TGpuTextureCopyType::SubresourceIndex, 0, {}};
        rec.List->CopyTextureRegion(&back, 0, 0, 0, &tex, nullptr);
        std::vector<uint32_t> pixels;
        EXPECT_EQ(rec.List->Close(), GPU_S_OK);
        std::shared_ptr<TGpuFence> fence;
        EXPECT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
        TGpuGraphicsCommandList* lists[] = {rec.List.get()};
        EXPECT_EQ(queue->ExecuteCommandLists(1, lists), GPU_S_OK);
        EXPECT_EQ(queue->Signal(fence.get(), 1), GPU_S_OK);
        // Reading on without the fence could return pixels the GPU has not written yet.
        if (!WaitFence(*fence, 1)) return pixels;
        void* p = nullptr;
        if (readback->Map(0, nullptr, &p) != GPU_S_OK) return pixels;
        for (uint32_t y = 0; y < uint32_t(desc.Height); ++y)
            for (uint32_t x = 0; x < uint32_t(desc.Width); ++x) {
                // Rows are stepped by the pitch and pixels by 4 bytes, so padding at the end of a
                // row is never read as a pixel.
                const uint8_t* px = static_cast<uint8_t*>(p) + fp.Offset + y * fp.Footprint.RowPitch + x * 4;
                // The first byte in memory becomes the highest, whatever the byte order of the
                // CPU. Opaque blue is stored as 00 00 FF FF and comes out as 0x0000FFFF.
                pixels.push_back((uint32_t(px[0]) << 24) | (uint32_t(px[1]) << 16) | (uint32_t(px[2]) << 8) | px[3]);
            }
        return pixels;
    }
};

// A render-target view cleared on a direct list reads back as the colour,
// only inside the rectangle when one is given.
TEST_F(GpuClearTest, RenderTargetClearThroughDescriptor) {
    TGpuDescriptorHeapPtr heap;
    ASSERT_EQ(Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Rtv, 4, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0}, heap),
              GPU_S_OK);
    // A heap that shaders cannot see has no GPU address, which the layer reports as 0.
    EXPECT_EQ(heap->GetGPUDescriptorHandleForHeapStart().ptr, 0u);
    TGpuDescriptorHeapPtr shaderVisible;
    // Render-target views are bound from the CPU side only, so a shader-visible heap of this type
    // is refused.
    EXPECT_EQ(Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Rtv, 4, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0},
                                           shaderVisible),
              GPU_E_INVALIDARG);

    const TGpuResourceDesc desc =
        TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 8, 4, 1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TGpuResourcePtr target;
    ASSERT_EQ(Device->CreateCommittedResource({}, 0, desc, GPU_RESOURCE_STATE_RENDER_TARGET, nullptr, target),
              GPU_S_OK);
    const uint32_t inc = Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::Rtv);
    const TGpuCpuDescriptorHandle first = heap->GetCPUDescriptorHandleForHeapStart();
    // Slot index 2, with slot 1 left unwritten between the two. Clearing through the copy as well
    // as the original shows that a copied descriptor works by itself.
    const TGpuCpuDescriptorHandle third{first.ptr + 2 * inc};
    Device->CreateRenderTargetView(target.get(), nullptr, first);
    Device->CopyDescriptorsSimple(1, third, first, TGpuDescriptorHeapType::Rtv);

    const float blue[4] = {0, 0, 1, 1};
    const float red[4] = {1, 0, 0, 1};
    const std::vector<uint32_t> pixels = ClearAndReadBack(*target, [&](TGpuGraphicsCommandList& List) {
        // The full clear comes first; the other way round it would wipe out the red rectangle.
        List.ClearRenderTargetView(third, blue, 0, nullptr);
        // Left, top, right and bottom, with right and bottom not included: columns 2 and 3 of rows
        // 1 and 2, four pixels in all.
        const TGpuRect rect{2, 1, 4, 3};
        List.ClearRenderTargetView(first, red, 1, &rect);
    });
    // Must stop the test on failure, since the lambda below indexes without a check.
    ASSERT_EQ(pixels.size(), 8u * 4u);
    auto pixel = [&](uint32_t x, uint32_t y) { return pixels[y * 8 + x]; };
    EXPECT_EQ(pixel(0, 0), 0x0000FFFFu);
    EXPECT_EQ(pixel(2, 1), 0xFF0000FFu);
    EXPECT_EQ(pixel(3, 2), 0xFF0000FFu);
    // Column 4 is the rectangle's right edge, so this pixel must have kept the blue.
    EXPECT_EQ(pixel(4, 2), 0x0000FFFFu);
    EXPECT_EQ(pixel(7, 3), 0x0000FFFFu);
}

// A heap of many slots: a slot never written is empty (a clear through it
// does nothing), written and copied slots far into it work.
TEST_F(GpuClearTest, ALargeHeapsUnwrittenSlotsAreEmptyAndItsWrittenOnesWork) {
    // 65536 slots, of which the test uses 65535 (last), 32768 (middle) and 16384 (unwritten).
    constexpr uint32_t count = 1u << 16;
    TGpuDescriptorHeapPtr heap;
    ASSERT_EQ(
        Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Rtv, count, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0}, heap),
        GPU_S_OK);
    const TGpuResourceDesc desc =
        TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TGpuResourcePtr target;
    ASSERT_EQ(Device->CreateCommittedResource({}, 0, desc, GPU_RESOURCE_STATE_RENDER_TARGET, nullptr, target),
              GPU_S_OK);
    const uint32_t inc = Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::Rtv);
    const size_t first = heap->GetCPUDescriptorHandleForHeapStart().ptr;
    // The index is widened to size_t before the multiplication, so the byte offset is not worked
    // out in 32 bits.
    const TGpuCpuDescriptorHandle last{first + size_t(count - 1) * inc};
    const TGpuCpuDescriptorHandle middle{first + size_t(count / 2) * inc};
    const TGpuCpuDescriptorHandle unwritten{first + size_t(count / 4) * inc};
    Device->CreateRenderTargetView(target.get(), nullptr, last);
    // The view is written at the far end first and then copied to the middle, so the blue clear
    // depends on both slots.
    Device->CopyDescriptorsSimple(1, middle, last, TGpuDescriptorHeapType::Rtv);

    const float blue[4] = {0, 0, 1, 1};
    const float red[4] = {1, 0, 0, 1};
    const std::vector<uint32_t> pixels = ClearAndReadBack(*target, [&](TGpuGraphicsCommandList& List) {
        List.ClearRenderTargetView(middle, blue, 0, nullptr);
        // Recorded after the blue clear on purpose of the check: if the empty slot reached the
        // target, the pixels would read back red.
        List.ClearRenderTargetView(unwritten, red, 0, nullptr);
    });
    ASSERT_EQ(pixels.size(), 16u);
    // Every pixel is checked, so a partial red clear fails as well.
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], 0x0000FFFFu) << "pixel " << i;
}

// Waits end: an event bound to a fence nobody signals times out; bad
// arguments are refused with a result, not a crash.
TEST_F(GpuTest, WaitsTimeOutAndBadArgumentsAreRefused) {
    std::shared_ptr<TGpuFence> fence;
    ASSERT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
    TGpuEvent event;
    ASSERT_EQ(fence->SetEventOnCompletion(1, &event), GPU_S_OK);
    const auto start = std::chrono::steady_clock::now();
    // The fence is still at 0 and the event waits for 1, so only the timeout can end this wait.
    EXPECT_FALSE(event.Wait(50));
    // 10 ms of slack below the requested 50, so a timer that wakes slightly early does not fail
    // the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    // The same binding serves both waits: the timeout did not use it up, and a signal from another
    // thread now completes it.
    std::thread signaller([&] { fence->Signal(1); });
    EXPECT_TRUE(event.Wait(10000));
    // A joinable std::thread must be joined before it is destroyed, or the program terminates.
    signaller.join();
    EXPECT_EQ(fence->SetEventOnCompletion(1, nullptr), GPU_E_INVALIDARG);

    TGpuResourcePtr r;
    // Upload memory takes buffers only, so a texture there is refused although its format and size
    // are fine.
    EXPECT_EQ(Device->CreateCommittedResource({TGpuHeapType::Upload}, 0,
                                              TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 4, 4),
                                              GPU_RESOURCE_STATE_GENERIC_READ, nullptr, r),
              GPU_E_INVALIDARG);
    // A format the layer cannot map is reported as unsupported, unlike the zero-sized buffer
    // below, which is an invalid argument.
    EXPECT_EQ(Device->CreateCommittedResource({}, 0, TGpuResourceDesc::Tex2D(TGpuFormat(100), 4, 4),
                                              GPU_RESOURCE_STATE_COMMON, nullptr, r),
              GPU_ERROR_UNSUPPORTED);
    EXPECT_EQ(
        Device->CreateCommittedResource({}, 0, TGpuResourceDesc::Buffer(0), GPU_RESOURCE_STATE_COMMON, nullptr, r),
        GPU_E_INVALIDARG);
    auto gpuOnly = Buffer(TGpuHeapType::Default, 64);
    // Starts out non-null, so the check after Map shows that a failed call clears the pointer and
    // leaves no stale address behind.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(gpuOnly->Map(0, nullptr, &p), GPU_E_INVALIDARG);
    EXPECT_EQ(p, nullptr);
    TGpuCommandQueuePtr q;
    TGpuCommandQueueDesc video;
    video.Type = TGpuCommandListType::VideoDecode;
    EXPECT_EQ(Device->CreateCommandQueue(video, q), GPU_E_NOINTERFACE);
}

// Timestamps around GPU work: unwritten queries read as not available
// without waiting, written ones in submission order in ticks of the queue's
// frequency; a reset on the GPU makes them ready to be written again.
TEST_F(GpuTest, TimestampsAroundWorkAreReadWithoutWaitingAndResetOnTheGpu) {
    auto queue = Queue(TGpuCommandListType::Direct);
    uint64_t frequency = 0;
    ASSERT_EQ(queue->GetTimestampFrequency(&frequency), GPU_S_OK);
    EXPECT_GT(frequency, 0u);
    TGpuQueryHeapPtr heap;
    EXPECT_EQ(Device->CreateQueryHeap(TGpuQueryHeapDesc{TGpuQueryHeapType::Timestamp, 0}, heap), GPU_E_INVALIDARG);
    ASSERT_EQ(Device->CreateQueryHeap(TGpuQueryHeapDesc{TGpuQueryHeapType::Timestamp, 4}, heap), GPU_S_OK);
    uint64_t values[4] = {};
    // Preset to true, so each false afterwards must have been written by the read.
    bool available[4] = {true, true, true, true};
    ASSERT_EQ(heap->ReadTimestamps(0, 4, values, available), GPU_S_OK);
    for (bool a : available) EXPECT_FALSE(a);
    // Queries 2, 3 and 4 are asked for, but the heap ends at 3. The range as a whole is refused.
    EXPECT_EQ(heap->ReadTimestamps(2, 3, values, available), GPU_E_INVALIDARG);

    std::shared_ptr<TGpuFence> fence;
    ASSERT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
    // 16 * 1048576 = 16777216 bytes, to put real work between the two timestamps.
    const uint64_t bytes = 16u << 20;
    auto upload = Buffer(TGpuHeapType::Upload, bytes);
    auto gpu = Buffer(TGpuHeapType::Default, bytes);
    Recorder rec = Record(*Device, TGpuCommandListType::Direct);
    // Each call closes and submits the list, waits, then reopens it, so commands recorded after
    // one run go into the next. The allocator may be reset only because the wait has finished.
    // Values passed in must rise, or the wait would end on an earlier signal.
    const auto run = [&](uint64_t Value) {
        ASSERT_EQ(rec.List->Close(), GPU_S_OK);
        TGpuGraphicsCommandList* lists[] = {rec.List.get()};
        ASSERT_EQ(queue->ExecuteCommandListsAndSignal(1, lists, fence.get(), Value), GPU_S_OK);
        ASSERT_TRUE(WaitFence(*fence, Value));
        ASSERT_EQ(rec.Allocator->Reset(), GPU_S_OK);
        ASSERT_EQ(rec.List->Reset(rec.Allocator.get(), nullptr), GPU_S_OK);
    };
    rec.List->EndQuery(heap.get(), TGpuQueryType::Timestamp, 0);
    rec.List->CopyBufferRegion(gpu.get(), 0, upload.get(), 0, bytes);
    rec.List->EndQuery(heap.get(), TGpuQueryType::Timestamp, 1);
    rec.List->EndQuery(heap.get(), TGpuQueryType::Timestamp, 9);  // beyond the heap: nothing
    run(1);
    ASSERT_EQ(heap->ReadTimestamps(0, 4, values, available), GPU_S_OK);
    EXPECT_TRUE(available[0]);
    EXPECT_TRUE(available[1]);
    // Query 2 was never written. It stays unavailable next to finished ones, so availability is
    // kept per query.
    EXPECT_FALSE(available[2]);
    // Equal is allowed, because a coarse clock may give both ends the same tick.
    EXPECT_GE(values[1], values[0]);
    EXPECT_EQ(heap->TicksBetween(values[0], values[1]), values[1] - values[0]);
    // Ticks divided by the frequency are seconds: 5000000 ticks at 1000000000 per second would be
    // 0.005. The bound of 10 only catches a wrong unit or a wild value.
    EXPECT_LT(double(heap->TicksBetween(values[0], values[1])) / double(frequency), 10.0);

    // Reset on the GPU, then written anew.
    rec.List->ResetQueries(heap.get(), 0, 2);
    run(2);
    ASSERT_EQ(heap->ReadTimestamps(0, 2, values, available), GPU_S_OK);
    EXPECT_FALSE(available[0]);
    EXPECT_FALSE(available[1]);
    // Only query 1 is written again, so query 0 must still read as unavailable after this run.
    rec.List->EndQuery(heap.get(), TGpuQueryType::Timestamp, 1);
    run(3);
    ASSERT_EQ(heap->ReadTimestamps(0, 2, values, available), GPU_S_OK);
    EXPECT_FALSE(available[0]);
    EXPECT_TRUE(available[1]);
}

// The validation layer is really on: a copy past the end of a buffer reaches
// the message callback (on a device of its own, so the fixture stays clean).
TEST(GpuValidation, ReportsMisuseThroughTheCallback) {
    auto messages = std::make_shared<zeltest::GpuMessages>();
    TGpuDeviceOptions options;
    options.EnableValidation = true;
    // The callback holds its own reference to the messages, so they exist for as long as the
    // callback does. The lock keeps the list intact if messages arrive from another thread.
    options.DebugMessage = [messages](int Severity, const std::string& Text) {
        std::lock_guard<std::mutex> guard(messages->Lock);
        // Messages below severity 3 are dropped; otherwise a mere notice could make the final
        // check pass.
        if (Severity >= 3) messages->Texts.push_back(Text);
    };
    TGpuDevicePtr device;
    ASSERT_EQ(TGpuDevice::Create(options, device), GPU_S_OK);
    TGpuResourcePtr a, b;
    ASSERT_EQ(device->CreateCommittedResource({TGpuHeapType::Upload}, 0, TGpuResourceDesc::Buffer(64),
                                              GPU_RESOURCE_STATE_GENERIC_READ, nullptr, a),
              GPU_S_OK);
    ASSERT_EQ(
        device->CreateCommittedResource({}, 0, TGpuResourceDesc::Buffer(16), GPU_RESOURCE_STATE_COMMON, nullptr, b),
        GPU_S_OK);
    Recorder rec = Record(*device, TGpuCommandListType::Copy);
    // 64 bytes into a buffer of 16 runs 48 bytes past its end. The list is never submitted, as the
    // layer reports this while recording.
    rec.List->CopyBufferRegion(b.get(), 0, a.get(), 0, 64);
    // The result is not checked, since only the message matters here.
    rec.List->Close();
    // The list and its allocator are released before the test gives up its device reference.
    rec = {};
    device.reset();
    // Declared last, so it is released first at the end of the test. Resources a and b are
    // destroyed after that, and a message sent then can still take the lock.
    std::lock_guard<std::mutex> guard(messages->Lock);
    EXPECT_FALSE(messages->Texts.empty());
}
