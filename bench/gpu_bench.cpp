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
//   gpu_bench [Google Benchmark options]
// The last lines print "ratio texture <size> = <texture MB/s> / <memcpy MB/s>".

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

struct TBench {
    TGpuDevicePtr Device;
    std::map<int, TGpuCommandQueuePtr> Queues;
    std::shared_ptr<TGpuFence> Fence;
    uint64_t Value = 0;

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
            b.Device->CreateFence(0, 0, b.Fence);
        }
        return b;
    }
    bool Run(TGpuCommandListType Type, TGpuGraphicsCommandList* List) {
        TGpuGraphicsCommandList* lists[] = {List};
        TGpuCommandQueue* q = Queues[int(Type)].get();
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
    b.Device->GetCopyableFootprints(desc, 0, 1, 0, &fp, nullptr, nullptr, &total);
    TGpuResourcePtr texture, upload, readback;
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
        if (!warm) {
            // The first round touches every page of the new memory: not timed.
            State.PauseTiming();
            std::memcpy(up, source.data(), total);
            std::memcpy(target.data(), down, total);
            State.ResumeTiming();
            warm = true;
        }
        std::memcpy(up, source.data(), total);
        allocator->Reset();
        list->Reset(allocator.get(), nullptr);
        TGpuTextureCopyLocation dst{texture.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
        TGpuTextureCopyLocation src{upload.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
        list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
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
        readback->Map(0, nullptr, &down);
        std::memcpy(target.data(), down, total);
        benchmark::DoNotOptimize(target.data());
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(size) * size * 4);
}

void BM_Memcpy(benchmark::State& State) {
    const size_t bytes = size_t(State.range(0)) * size_t(State.range(0)) * 4;
    std::vector<uint8_t> a(bytes, 0x3C), c(bytes);
    for (auto _ : State) {
        std::memcpy(c.data(), a.data(), bytes);
        benchmark::DoNotOptimize(c.data());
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
    State.SetItemsProcessed(int64_t(State.iterations()));
}

// Keeps the MB/s of every run so the ratios can be printed at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& r : Runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) Rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(Runs);
    }
    std::map<std::string, double> Rates;
};

}  // namespace

BENCHMARK(BM_TextureUploadReadBack)->RangeMultiplier(2)->Range(256, 4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->RangeMultiplier(2)->Range(256, 4096)->Unit(benchmark::kMillisecond)->UseRealTime();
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
    for (int size = 256; size <= 4096; size *= 2) {
        const std::string n = std::to_string(size);
        const auto t = reporter.Rates.find("BM_TextureUploadReadBack/" + n + "/real_time");
        const auto m = reporter.Rates.find("BM_Memcpy/" + n + "/real_time");
        if (t == reporter.Rates.end() || m == reporter.Rates.end()) continue;
        std::printf("ratio texture %4dx%-4d = %8.1f MB/s / memcpy %8.1f MB/s = %.3f\n", size, size, t->second / 1e6,
                    m->second / 1e6, t->second / m->second);
    }
    benchmark::Shutdown();
    return 0;
}
