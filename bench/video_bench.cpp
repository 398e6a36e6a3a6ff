// Video benchmark: a file played unthrottled (no clock) through the own
// video renderer, every frame landing in upload memory of a GPU device and a
// render loop copying the newest frame into a destination texture of the
// frame's size, as the render thread does. With --reader the frames come
// from the source reader (decoded on the CPU, read one at a time and copied
// into the renderer's frame buffers, as a player on the reader way does)
// instead of a graph. With --colour the destination is a colour render
// target, as a scene object's video texture is: the video shader converts
// each frame into it.
//
//   video_bench [--reader] [--colour] <file> [rounds]      (default: 3 rounds, the best counts)
//
// The last line repeats the figures for scripts:
//   "result frames=<n> seconds=<s> fps=<frames per second> build_seconds=<s>
//    copied=<n> dropped=<n>" (seconds from building the graph to its end).

#include "BenchPrograms.h"
#include "platform/media/PlatformMedia.h"
#include "platform/media/PlatformMedia_SourceReader.h"
#include "video/QMX_DSVideoRenderer.h"
#include "video/QMX_VideoFrameDelivery.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace video_bench {
namespace {

struct TRound {
    int64_t Frames = 0, Copied = 0, Dropped = 0;
    double Seconds = 0, BuildSeconds = 0;
    bool Ok = false;
};

TRound PlayOnce(const QString& File, const zelgpu::TGpuDevicePtr& Device, bool Reader, bool Colour) {
    TRound Result;
    HRESULT hr = E_FAIL;
    auto R = TQMX_VideoRenderFilter::Create(hr);
    if (Failed(hr) || Failed(R->SetD3DDevice(Device, true))) return Result;
    R->SetKeepLastFrame(false);
    R->FIgnoreFramesMode = false;
    TQMX_VideoFrameCopier Copier(QStringLiteral("video_bench"));
    if (Failed(Copier.SetDevice(Device))) return Result;
    TQMX_VideoDestinations Destinations;
    std::atomic<bool> Done{false};
    // The render loop: the destination is made once the size is known.
    std::thread Render([&] {
        while (!Done.load()) {
            if (Destinations.Count() == 0) {
                const int W = R->InputPinConnectionData()->FVideoWidth, H = R->InputPinConnectionData()->FVideoHeight;
                if (W > 0 && H > 0 && R->InputPin()->IsConnected()) {
                    // NV12 as the GPU layer's one image; three-plane formats
                    // give their luma.
                    const zelgpu::TGpuFormat F = Colour                            ? zelgpu::GPU_FORMAT_B8G8R8A8_UNORM
                                                 : R->NegotiatedFormat() == "NV12" ? zelgpu::GPU_FORMAT_NV12
                                                                                   : zelgpu::GPU_FORMAT_R8_UNORM;
                    zelgpu::TGpuHeapProperties Heap;
                    TQMX_VideoDestinationRenderData D;
                    Device->CreateCommittedResource(
                        Heap, 0,
                        zelgpu::TGpuResourceDesc::Tex2D(
                            F, uint64_t(W), uint32_t(H), 1, 1,
                            Colour ? zelgpu::GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET : zelgpu::GPU_RESOURCE_FLAG_NONE),
                        zelgpu::GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, D.Texture[0]);
                    D.SceneObject = 1;
                    if (D.Texture[0]) Destinations.Add(D);
                }
            }
            uint32_t Wait = 0;
            if (R->SampleReadyToRender()) {
                if (R->RenderNewFrame(Wait, false, 0, Copier, Destinations) == S_OK) ++Result.Copied;
            } else {
                // A render thread draws at the display's rate, not in a spin;
                // finished copies give their frames back on every pass.
                Copier.Retire();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
    });
    const auto T0 = std::chrono::steady_clock::now();
    if (Reader) {
        // One read at a time; each answer is copied into a frame buffer and
        // handed on before the next read.
        struct TAnswers : DShow::IDSSourceReaderCallback {
            TQMX_VideoRenderFilter* Filter = nullptr;
            std::mutex Lock;
            std::condition_variable Cond;
            bool Answered = false, End = false;
            QString Caps;
            void OnReadSample(HRESULT Status, uint32_t, uint32_t Flags, int64_t,
                              const DShow::TDSReaderSample* S) override {
                bool Stop = Failed(Status) || (Flags & DShow::cReaderFlag_EndOfStream);
                if (S && S->Views > 0) {
                    if (S->Format.Caps != Caps && Succeeded(Filter->SetFormat(S->Format))) Caps = S->Format.Caps;
                    DShow::TDSVideoFrame Source, Frame;
                    const DShow::TDSReaderView& V = S->View[0];
                    Source.Data = V.Data;
                    Source.Size = V.Size;
                    Source.Planes = V.Planes;
                    for (int p = 0; p < 4; ++p) {
                        Source.Stride[p] = V.Stride[p];
                        Source.Offset[p] = V.Offset[p];
                        Source.RowBytes[p] = V.RowBytes[p];
                        Source.Rows[p] = V.Rows[p];
                    }
                    Source.Start = S->Start;
                    Source.Duration = S->Duration;
                    if (Succeeded(Filter->CopyHostFrame(Source, 1000, Frame))) {
                        Filter->Receive(Frame);
                        Filter->ReleaseHostFrame(Frame);
                    }
                }
                std::lock_guard L(Lock);
                Answered = true;
                End = Stop;
                Cond.notify_all();
            }
            void OnFlush(uint32_t) override {}
        };
        auto Answers = std::make_shared<TAnswers>();
        Answers->Filter = R.get();
        std::unique_ptr<DShow::TDSSourceReader> Source;
        QString Error;
        if (Succeeded(DShow::TDSSourceReader::Create(File, Answers, {}, Source, &Error)) &&
            Succeeded(R->SetFormat(Source->CurrentFormat()))) {
            Answers->Caps = Source->CurrentFormat().Caps;
            R->SetAllow_GetBuffer_NOWAIT(true);
            Result.BuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
            for (;;) {
                {
                    std::lock_guard L(Answers->Lock);
                    Answers->Answered = false;
                }
                if (Failed(Source->ReadSample(Source->StreamIndex()))) break;
                std::unique_lock L(Answers->Lock);
                if (!Answers->Cond.wait_for(L, std::chrono::seconds(30), [&] { return Answers->Answered; })) break;
                if (Answers->End) {
                    Result.Ok = true;
                    break;
                }
            }
        } else {
            std::fprintf(stderr, "reader failed: %s\n", qPrintable(Error));
        }
    } else {
        DShow::TDSGraph G;
        G.SetSyncSource(true);
        DShow::TDSFilterRef Source;
        if (Succeeded(G.AddSourceFilter(File, "Source", Source)) &&
            Succeeded(G.AddFilter(R->Filter(), "ZEL QMX_VideoRenderer"))) {
            const auto Out = DShow::TDSGraph::FindPin(Source, DShow::TPinDirection::Output, QUuid(), true, 0);
            const auto In = DShow::TDSGraph::FindPin(R->Filter(), DShow::TPinDirection::Input, QUuid(), true, 0);
            bool Completed = false;
            const bool Connected = Out && In && Succeeded(G.Connect(Out, In));
            Result.BuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
            if (Connected && G.Run(30000) == S_OK && G.WaitForCompletion(600000, Completed) == S_OK)
                Result.Ok = Completed;
            else
                std::fprintf(stderr, "graph failed: %s\n", qPrintable(G.LastError()));
            G.Stop();
        }
    }
    Done = true;
    Render.join();
    Copier.Flush(10000);
    Result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    Result.Frames = R->FramesReceived();
    Result.Dropped = R->FramesDropped();
    std::printf(
        "round (%s): %lld frames in %.3f s (%.1f fps; opening %.3f s of it), %lld copied, %lld dropped, "
        "format %s, %lld written by the decoder into the renderer's buffers\n",
        Reader ? (Colour ? "reader, colour" : "reader") : (Colour ? "graph, colour" : "graph"),
        (long long)Result.Frames, Result.Seconds, double(Result.Frames) / Result.Seconds, Result.BuildSeconds,
        (long long)Result.Copied, (long long)Result.Dropped, qPrintable(R->NegotiatedFormat()),
        (long long)R->FramesFromOwnAllocator());
    return Result;
}

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    int First = 1;
    bool Reader = false, Colour = false;
    for (; First < argc; ++First) {
        const std::string A = argv[First];
        if (A == "--reader")
            Reader = true;
        else if (A == "--colour")
            Colour = true;
        else
            break;
    }
    if (argc < First + 1) {
        std::fprintf(stderr, "usage: video_bench [--reader] [--colour] <file> [rounds]\n");
        return 2;
    }
    const QString File = QString::fromLocal8Bit(argv[First]);
    const int Rounds = argc > First + 1 ? std::max(1, std::atoi(argv[First + 1])) : 3;
    if (!DShow::InitPlatformMedia()) {
        std::fprintf(stderr, "no media layer\n");
        return 1;
    }
    zelgpu::TGpuDevicePtr Device;
    if (Failed(zelgpu::TGpuDevice::Create(zelgpu::TGpuDeviceOptions(), Device)) || !Device) {
        std::fprintf(stderr, "no GPU device\n");
        return 1;
    }
    TRound Best;
    for (int i = 0; i < Rounds; ++i) {
        const TRound R = PlayOnce(File, Device, Reader, Colour);
        if (!R.Ok) return 1;
        if (Best.Seconds == 0 || R.Seconds < Best.Seconds) Best = R;
    }
    Device->WaitIdle();
    std::printf("result frames=%lld seconds=%.3f fps=%.1f build_seconds=%.3f copied=%lld dropped=%lld\n",
                (long long)Best.Frames, Best.Seconds, double(Best.Frames) / Best.Seconds, Best.BuildSeconds,
                (long long)Best.Copied, (long long)Best.Dropped);
    return 0;
}

}  // namespace video_bench

ZEL_BENCH_PROGRAM(video_bench);
