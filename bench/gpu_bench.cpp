// GPU layer benchmark.
//
// Texture transfer: an RGBA8 texture of 256x256 to 4096x4096 is written into
// an upload buffer, copied into the texture on the copy queue, copied back
// into a read-back buffer and read out, waiting on the fence; its MB/s (bytes
// of the texture per second, whole round trip) stand next to a plain memcpy
// of the same bytes measured in the same run. On a CPU driver the copies are
// memcpys themselves, so the ratio tells what the layer adds.
//
// Round trips: record a small copy, close, execute, signal and wait on the
// fence, per second, on each queue type.
//
// Full-target draws: eight blended, depth-writing draws over 1920x1080, and
// the same with the draw hints of an opaque source, an unread depth and
// both; the last lines print "ratio draws hinted (<hints>) / plain = <CPU
// time ratio>".
//
//   gpu_bench [Google Benchmark options]
// The last lines print "ratio texture <size> = <texture MB/s> / <memcpy MB/s>".

#include <cstdint>

#include "bench/shaders/Raster_frag.spv.h"
#include "bench/shaders/Raster_vert.spv.h"
#include "platform/gpu/ZelGpu.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zelgpu;

namespace {

// One device, its queues and one fence, shared by the GPU benchmarks. An empty Device means
// creation failed, which each of them tests before using anything else here.
struct TBench {
    TGpuDevicePtr Device;
    std::map<int, TGpuCommandQueuePtr> Queues;
    std::shared_ptr<TGpuFence> Fence;
    uint64_t Value = 0;

    // The object is made on first use and kept until the program ends. Creation is tried again on
    // each call while Device is still empty, so a failed attempt is not remembered; once it
    // succeeds, later calls return at once.
    static TBench& Get() {
        static TBench b;
        if (!b.Device) {
            TGpuDeviceOptions options;
            if (GpuFailed(TGpuDevice::Create(options, b.Device))) return b;
            for (TGpuCommandListType t :
                 {TGpuCommandListType::Direct, TGpuCommandListType::Compute, TGpuCommandListType::Copy}) {
                TGpuCommandQueueDesc desc;
                desc.Type = t;
                b.Device->CreateCommandQueue(desc, b.Queues[int(t)]);
            }
            // The fence starts at 0, as Value does, so the first signal (1) is already a step
            // above it.
            b.Device->CreateFence(0, 0, b.Fence);
        }
        return b;
    }
    // Submits one closed list to the queue of its type and blocks until the fence reports it
    // finished. False means the submission or the signal failed, or the wait ran past 60,000 ms.
    // One fence can serve all the queues because a successful call returns only after its own
    // value was reached: no two submissions overlap, and the values rise in order. Type has to
    // match the type the list was created with.
    bool Run(TGpuCommandListType Type, TGpuGraphicsCommandList* List) {
        TGpuGraphicsCommandList* lists[] = {List};
        TGpuCommandQueue* q = Queues[int(Type)].get();
        // The || stops at a failed execution, so Value is not advanced for work that was never
        // submitted.
        if (GpuFailed(q->ExecuteCommandLists(1, lists)) || GpuFailed(q->Signal(Fence.get(), ++Value))) return false;
        TGpuEvent done;
        Fence->SetEventOnCompletion(Value, &done);
        return done.Wait(60000);
    }
};

void BM_TextureUploadReadBack(benchmark::State& State) {
    TBench& b = TBench::Get();
    if (!b.Device) {
        State.SkipWithError("no Vulkan device");
        return;
    }
    const uint32_t size = uint32_t(State.range(0));
    const TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, size, size);
    TGpuPlacedSubresourceFootprint fp;
    uint64_t total = 0;
    // Asks the layer how the texture lies in a buffer. The same footprint serves the upload and
    // the read-back buffer, as both hold just this one image from offset 0; total is the size of
    // each.
    b.Device->GetCopyableFootprints(desc, 0, 1, 0, &fp, nullptr, nullptr, &total);
    TGpuResourcePtr texture, upload, readback;
    // The texture starts as a copy destination, and every round puts it back into that state, so
    // the first barrier of the next round names the right state before.
    b.Device->CreateCommittedResource({}, 0, desc, GPU_RESOURCE_STATE_COPY_DEST, nullptr, texture);
    b.Device->CreateCommittedResource({TGpuHeapType::Upload}, 0, TGpuResourceDesc::Buffer(total),
                                      GPU_RESOURCE_STATE_GENERIC_READ, nullptr, upload);
    b.Device->CreateCommittedResource({TGpuHeapType::Readback}, 0, TGpuResourceDesc::Buffer(total),
                                      GPU_RESOURCE_STATE_COPY_DEST, nullptr, readback);
    TGpuCommandAllocatorPtr allocator;
    TGpuGraphicsCommandListPtr list;
    b.Device->CreateCommandAllocator(TGpuCommandListType::Copy, allocator);
    b.Device->CreateCommandList(0, TGpuCommandListType::Copy, allocator.get(), nullptr, list);
    list->Close();
    if (!texture || !upload || !readback || !list) {
        State.SkipWithError("creation failed");
        return;
    }
    std::vector<uint8_t> source(total, 0x3C), target(total);
    void* up = nullptr;
    void* down = nullptr;
    upload->Map(0, nullptr, &up);
    readback->Map(0, nullptr, &down);
    bool warm = false;
    for (auto _ : State) {
        // The flag is local, and so are the buffers: when Google Benchmark calls the function
        // again with another iteration count, the new memory is touched anew before it is timed.
        if (!warm) {
            // The first round touches every page of the new memory: not timed.
            State.PauseTiming();
            std::memcpy(up, source.data(), total);
            std::memcpy(target.data(), down, total);
            State.ResumeTiming();
            warm = true;
        }
        std::memcpy(up, source.data(), total);
        // The allocator may be reset here because the previous round waited on the fence, so the
        // queue is done with the commands it holds. The list was closed at the end of that round,
        // or right after its creation for the first one.
        allocator->Reset();
        list->Reset(allocator.get(), nullptr);
        TGpuTextureCopyLocation dst{texture.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
        TGpuTextureCopyLocation src{upload.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
        list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        // The texture has just been written and is now to be read. The barrier orders the two
        // copies as well as changing the state; without it the second could read before the first
        // has finished.
        TGpuResourceTransitionBarrier toSource{texture.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                               GPU_RESOURCE_STATE_COPY_DEST, GPU_RESOURCE_STATE_COPY_SOURCE};
        list->ResourceBarrier(1, &toSource);
        TGpuTextureCopyLocation out{readback.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
        TGpuTextureCopyLocation in{texture.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
        list->CopyTextureRegion(&out, 0, 0, 0, &in, nullptr);
        TGpuResourceTransitionBarrier toDest{texture.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                             GPU_RESOURCE_STATE_COPY_SOURCE, GPU_RESOURCE_STATE_COPY_DEST};
        list->ResourceBarrier(1, &toDest);
        list->Close();
        if (!b.Run(TGpuCommandListType::Copy, list.get())) {
            State.SkipWithError("fence wait failed");
            return;
        }
        // Only after the fence wait does the read-back buffer hold this round's data, so mapping
        // and reading must stay behind Run.
        readback->Map(0, nullptr, &down);
        std::memcpy(target.data(), down, total);
        benchmark::DoNotOptimize(target.data());
    }
    // Each texture byte is counted once although a round moves it four times: into the upload
    // buffer, into the texture, into the read-back buffer and out. If every one of these ran at
    // memcpy speed, the printed ratio would be 0.25, not 1. The product is taken in 64 bits: 64
    // rounds at 4096 x 4096 x 4 bytes are already 2^32.
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(size) * size * 4);
}

void BM_Memcpy(benchmark::State& State) {
    // The same byte count as the texture of that edge, for instance 256 x 256 x 4 = 262,144, so
    // the rates of both benchmarks can be paired by their argument.
    const size_t bytes = size_t(State.range(0)) * size_t(State.range(0)) * 4;
    std::vector<uint8_t> a(bytes, 0x3C), c(bytes);
    for (auto _ : State) {
        std::memcpy(c.data(), a.data(), bytes);
        benchmark::DoNotOptimize(c.data());
        // Together with DoNotOptimize this makes the compiler treat the written bytes as read, so
        // it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(bytes));
}

void BM_RecordSubmitWait(benchmark::State& State) {
    TBench& b = TBench::Get();
    if (!b.Device) {
        State.SkipWithError("no Vulkan device");
        return;
    }
    const auto type = TGpuCommandListType(State.range(0));
    TGpuResourcePtr from, to;
    b.Device->CreateCommittedResource({TGpuHeapType::Upload}, 0, TGpuResourceDesc::Buffer(256),
                                      GPU_RESOURCE_STATE_GENERIC_READ, nullptr, from);
    b.Device->CreateCommittedResource({}, 0, TGpuResourceDesc::Buffer(256), GPU_RESOURCE_STATE_COMMON, nullptr, to);
    TGpuCommandAllocatorPtr allocator;
    TGpuGraphicsCommandListPtr list;
    b.Device->CreateCommandAllocator(type, allocator);
    b.Device->CreateCommandList(0, type, allocator.get(), nullptr, list);
    list->Close();
    for (auto _ : State) {
        allocator->Reset();
        list->Reset(allocator.get(), nullptr);
        list->CopyBufferRegion(to.get(), 0, from.get(), 0, 256);
        list->Close();
        if (!b.Run(type, list.get())) {
            State.SkipWithError("fence wait failed");
            return;
        }
    }
    // One item is one whole round trip, so the reported items per second are the round trips per
    // second.
    State.SetItemsProcessed(int64_t(State.iterations()));
}

// Eight draws over a whole 1920x1080 BGRA target with a depth buffer, as
// the head's image objects draw: blended (premultiplied) and testing depth
// "always" with writes; the Arg's bits: with the draw hint of an opaque
// source (1), of an unread depth (2), every second draw replaced by a copy
// of a 1920x1080 texture of the target's format into it (4: what an opaque
// picture's pass costs as a copy). The process's CPU time per iteration (the CPU driver's
// rasteriser threads included) tells what the left-out blend and depth work
// cost.
void BM_FullTargetDraws(benchmark::State& State) {
    TBench& b = TBench::Get();
    if (!b.Device) {
        State.SkipWithError("no Vulkan device");
        return;
    }
    constexpr uint32_t W = 1920, H = 1080;
    // No root parameters are declared, as the draws bind nothing but the vertex buffer and the
    // targets.
    TGpuRootSignatureDesc rootDesc;
    rootDesc.Flags = GPU_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    TGpuRootSignaturePtr root;
    b.Device->CreateRootSignature(rootDesc, root);
    const TGpuInputElementDesc position{"POSITION", 0, GPU_FORMAT_R32G32B32_FLOAT, 0, 0};
    TGpuGraphicsPipelineStateDesc desc;
    desc.pRootSignature = root.get();
    desc.VS = {ZEL_SPV_Raster_vert, sizeof ZEL_SPV_Raster_vert};
    desc.PS = {ZEL_SPV_Raster_frag, sizeof ZEL_SPV_Raster_frag};
    desc.InputLayout = {&position, 1};
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = GPU_FORMAT_B8G8R8A8_UNORM;
    TGpuRenderTargetBlendDesc& blend = desc.BlendState[0];
    blend.BlendEnable = true;
    // Colour is weighted for premultiplied alpha: the source by 1, the target by 1 - source alpha.
    // At a source alpha of 1 the target's weight is 0, which is the work an opaque hint allows to
    // be left out.
    blend.SrcBlend = TGpuBlend::One;
    blend.DestBlend = TGpuBlend::InvSrcAlpha;
    blend.SrcBlendAlpha = TGpuBlend::One;
    blend.DestBlendAlpha = TGpuBlend::InvDestAlpha;
    desc.DSVFormat = GPU_FORMAT_D32_FLOAT;
    desc.DepthEnable = desc.DepthWrite = true;
    // The same triangle is drawn again and again at the same depth. A strict "less" would reject
    // every draw after the first; "always" lets all of them reach the blend and the depth write.
    desc.DepthFunc = TGpuComparisonFunc::Always;
    TGpuPipelineStatePtr pipeline;
    TGpuResourcePtr target, depth, vertices, picture;
    TGpuDescriptorHeapPtr rtvs, dsvs;
    // The picture is never filled, since only the cost of copying it matters. It stays a copy
    // source throughout and needs no barrier.
    b.Device->CreateCommittedResource({}, 0, TGpuResourceDesc::Tex2D(GPU_FORMAT_B8G8R8A8_UNORM, W, H, 1, 1),
                                      GPU_RESOURCE_STATE_COPY_SOURCE, nullptr, picture);
    b.Device->CreateGraphicsPipelineState(desc, pipeline);
    b.Device->CreateCommittedResource(
        {}, 0, TGpuResourceDesc::Tex2D(GPU_FORMAT_B8G8R8A8_UNORM, W, H, 1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET),
        GPU_RESOURCE_STATE_RENDER_TARGET, nullptr, target);
    b.Device->CreateCommittedResource(
        {}, 0, TGpuResourceDesc::Tex2D(GPU_FORMAT_D32_FLOAT, W, H, 1, 1, GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL),
        GPU_RESOURCE_STATE_DEPTH_WRITE, nullptr, depth);
    // One triangle larger than the target instead of two halves: its long edge is the line x + y =
    // 2, which runs through the corner (1, 1), so the square from -1 to 1 on both axes is fully
    // covered.
    const float triangle[9] = {-1, -1, 0.5f, 3, -1, 0.5f, -1, 3, 0.5f};
    b.Device->CreateCommittedResource({TGpuHeapType::Upload}, 0, TGpuResourceDesc::Buffer(sizeof triangle),
                                      GPU_RESOURCE_STATE_GENERIC_READ, nullptr, vertices);
    b.Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Rtv, 1, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0}, rtvs);
    b.Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Dsv, 1, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0}, dsvs);
    void* mapped = nullptr;
    // Map stands last in the condition, so it is reached only when the vertex buffer exists.
    if (!pipeline || !target || !depth || !vertices || !picture || !rtvs || !dsvs ||
        GpuFailed(vertices->Map(0, nullptr, &mapped))) {
        State.SkipWithError("draw objects not made");
        return;
    }
    std::memcpy(mapped, triangle, sizeof triangle);
    vertices->Unmap(0, nullptr);
    const TGpuCpuDescriptorHandle rtv = rtvs->GetCPUDescriptorHandleForHeapStart();
    const TGpuCpuDescriptorHandle dsv = dsvs->GetCPUDescriptorHandleForHeapStart();
    b.Device->CreateRenderTargetView(target.get(), nullptr, rtv);
    b.Device->CreateDepthStencilView(depth.get(), nullptr, dsv);
    // The stride of 12 bytes is the three floats of the position element above; the two must
    // change together.
    const TGpuVertexBufferView view{vertices->GetGPUVirtualAddress(), uint32_t(sizeof triangle), 12};
    TGpuCommandAllocatorPtr allocator;
    TGpuGraphicsCommandListPtr list;
    b.Device->CreateCommandAllocator(TGpuCommandListType::Direct, allocator);
    b.Device->CreateCommandList(0, TGpuCommandListType::Direct, allocator.get(), nullptr, list);
    list->Close();
    TGpuDrawHints hints;
    // The bits combine freely: 3 sets both hints without copies, and 5 sets the opaque hint with
    // copies.
    hints.OpaqueSource = (State.range(0) & 1) != 0;
    hints.DepthUnread = (State.range(0) & 2) != 0;
    const bool copies = (State.range(0) & 4) != 0;
    TGpuTextureCopyLocation to{target.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
    TGpuTextureCopyLocation from{picture.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
    const TGpuViewport viewport{0, 0, float(W), float(H), 0, 1};
    for (auto _ : State) {
        allocator->Reset();
        list->Reset(allocator.get(), nullptr);
        list->OMSetRenderTargets(1, &rtv, false, &dsv);
        list->RSSetViewports(1, &viewport);
        list->SetGraphicsRootSignature(root.get());
        list->SetPipelineState(pipeline.get());
        list->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
        list->IASetVertexBuffers(0, 1, &view);
        list->OMSetDrawHints(hints);
        for (int i = 0; i < 8; ++i) {
            // With copies on, i = 1, 3, 5 and 7 copy and the other four draw, so an iteration
            // still has eight passes.
            if (copies && i % 2) {
                TGpuResourceTransitionBarrier barrier{target.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                                      GPU_RESOURCE_STATE_RENDER_TARGET, GPU_RESOURCE_STATE_COPY_DEST};
                list->ResourceBarrier(1, &barrier);
                list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
                // The swapped barrier returns the target to the render target state, which the
                // next draw, the next copy's barrier and the next iteration all expect.
                std::swap(barrier.StateBefore, barrier.StateAfter);
                list->ResourceBarrier(1, &barrier);
                list->OMSetRenderTargets(1, &rtv, false, &dsv);
            } else {
                list->DrawInstanced(3, 1, 0, 0);
            }
        }
        list->Close();
        if (!b.Run(TGpuCommandListType::Direct, list.get())) {
            State.SkipWithError("fence wait failed");
            return;
        }
    }
    // Copies count as items like draws, so the rates of all eight arguments can be compared.
    State.SetItemsProcessed(int64_t(State.iterations()) * 8);
}

// Keeps the MB/s of every run so the ratios can be printed at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Collects the figures by full run name, then leaves the console output to the base class.
    // Repetitions of a run share a name, so the last one stays; aggregates such as the median have
    // a suffix and get entries of their own.
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& r : Runs) {
            auto it = r.counters.find("bytes_per_second");
            // Only runs that called SetBytesProcessed have this counter, so the draws and the
            // round trips leave no rate.
            if (it != r.counters.end()) Rates[r.benchmark_name()] = it->second.value;
            if (r.iterations > 0) CpuTimes[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(Runs);
    }
    std::map<std::string, double> Rates;
    std::map<std::string, double> CpuTimes;  // per iteration, in the run's unit
};

}  // namespace

// UseRealTime bases the rates on wall time, which includes the wait for the queue, and adds
// "/real_time" to the run's name. main looks the runs up by that name, so a change of these
// options needs the same change there.
BENCHMARK(BM_TextureUploadReadBack)->RangeMultiplier(2)->Range(256, 4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->RangeMultiplier(2)->Range(256, 4096)->Unit(benchmark::kMillisecond)->UseRealTime();
// Process CPU time also counts the threads of a CPU driver, and adds "/process_time" to the name
// before "/real_time". Of the eight arguments, main prints ratios for 1 to 3 against 0; those with
// copies, 4 to 7, show only in the table.
BENCHMARK(BM_FullTargetDraws)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RecordSubmitWait)
    ->Arg(int(TGpuCommandListType::Direct))
    ->Arg(int(TGpuCommandListType::Compute))
    ->Arg(int(TGpuCommandListType::Copy))
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Walks the same sizes as the registered range: 256, 512, 1024, 2048 and 4096.
    for (int size = 256; size <= 4096; size *= 2) {
        const std::string n = std::to_string(size);
        const auto t = reporter.Rates.find("BM_TextureUploadReadBack/" + n + "/real_time");
        const auto m = reporter.Rates.find("BM_Memcpy/" + n + "/real_time");
        // A size left out by a benchmark filter has no rate, and its line is skipped.
        if (t == reporter.Rates.end() || m == reporter.Rates.end()) continue;
        std::printf("ratio texture %4dx%-4d = %8.1f MB/s / memcpy %8.1f MB/s = %.3f\n", size, size, t->second / 1e6,
                    m->second / 1e6, t->second / m->second);
    }
    // The medians when the runs were repeated.
    const auto cpu = [&](int Arg) {
        const std::string n = "BM_FullTargetDraws/" + std::to_string(Arg) + "/process_time/real_time";
        auto it = reporter.CpuTimes.find(n + "_median");
        if (it == reporter.CpuTimes.end()) it = reporter.CpuTimes.find(n);
        // 0 stands for a run that was not made; the loop below tests for it before dividing.
        return it == reporter.CpuTimes.end() ? 0.0 : it->second;
    };
    // A ratio below 1 means the hint saves work: 30 ms against 40 ms prints 0.750. The "ms" in the
    // text holds because the draws are registered in milliseconds.
    for (const auto& [arg, name] : {std::pair{1, "opaque"}, std::pair{2, "unread depth"}, std::pair{3, "both"}})
        if (cpu(0) > 0 && cpu(arg) > 0)
            std::printf("ratio draws hinted (%s) / plain = %.3f (CPU time per iteration %.2f / %.2f ms)\n", name,
                        cpu(arg) / cpu(0), cpu(arg), cpu(0));
    benchmark::Shutdown();
    return 0;
}
