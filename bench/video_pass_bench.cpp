// Video pass benchmark: the video shader's draws of a 1920x1080 YV12 frame
// pair (uploaded once, as the render frames that blend a pair anew do) into
// a colour destination, blended with a factor that changes every draw,
// against one unblended frame into the same destination (ms per draw,
// ratio: the frames of a pair are converted once, so blending them anew
// costs about one frame's draw; converted again every draw it cost 2.2
// times that); one frame into a destination of the picture's size (texel by
// texel) against one a column narrower (through the GPU's filter); and the
// pair into the standard output window's size (768x432); a new frame
// (uploaded and converted every draw) into both sizes; a pair whose later
// frame is new every draw (as a playing player's next frame is: converted
// and blended by one draw) against the new frame alone.
//
//   video_pass_bench [draws]      (default 60; three rounds, the best counts)
#include "BenchPrograms.h"
#include "video/QMX_VideoFrameDelivery.h"
#include "video/QMX_VideoSourceRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace video_pass_bench {
namespace {

using namespace zelgpu;
constexpr int cW = 1920, cH = 1080;

// A YV12 frame of grey Y (luma rows, V then U planes of half size) in
// upload memory.
bool MakeFrame(const TGpuDevicePtr& Device, uint8_t Y, TQMX_VideoFrameToDraw& Frame, TQMX_VideoUploadImage& Image) {
    TQMX_VideoFrameLayout& L = Frame.Layout;
    L.Format = 50;  // L8
    L.Width = cW;
    L.Height = cH;
    L.ColourMethod = 2;
    L.Planes = 3;
    const int Rows[3] = {cH, cH / 2, cH / 2}, Widths[3] = {cW, cW / 2, cW / 2};
    size_t Offset = 0;
    for (int p = 0; p < 3; ++p) {
        L.Stride[p] = Widths[p];
        L.Offset[p] = Offset;
        Offset += size_t(Widths[p]) * size_t(Rows[p]);
    }
    Image.Size = Offset;
    TGpuHeapProperties Heap;
    Heap.Type = TGpuHeapType::Upload;
    if (Failed(Device->CreateCommittedResource(Heap, 0, TGpuResourceDesc::Buffer(Image.Size),
                                               GPU_RESOURCE_STATE_GENERIC_READ, nullptr, Image.Buffer)))
        return false;
    void* P = nullptr;
    if (Failed(Image.Buffer->Map(0, nullptr, &P))) return false;
    Image.Mapped = static_cast<uint8_t*>(P);
    std::memset(Image.Mapped, Y, size_t(cW) * cH);
    // Chroma with a gradient, so that the filter has something to do.
    for (size_t i = size_t(cW) * cH; i < Image.Size; ++i) Image.Mapped[i] = uint8_t(96 + i % 64);
    Frame.Images[0] = &Image;
    Frame.Serial = NewVideoFrameSerial();
    return true;
}

TGpuResourcePtr Destination(const TGpuDevicePtr& Device, int W, int H) {
    TGpuHeapProperties Heap;
    TGpuResourcePtr T;
    Device->CreateCommittedResource(Heap, 0,
                                    TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, uint64_t(W), uint32_t(H), 1, 1,
                                                            GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET),
                                    GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, T);
    return T;
}

// The CPU time of the process (all its threads: the CPU driver's too), ms.
double ProcessCpuMs() {
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return double(T.tv_sec) * 1000.0 + double(T.tv_nsec) / 1e6;
}

// Milliseconds per draw (best of three rounds of Draws draws), -1 on
// failure; Cpu receives the CPU milliseconds per draw of the best round by
// that measure (on a busy machine the wall time says little).
double MsPerDraw(TQMX_VideoFrameCopier& Copier, const TGpuResourcePtr& Dest, const TQMX_VideoFrameToDraw& First,
                 const TQMX_VideoFrameToDraw* Second, int Draws, double* Cpu = nullptr) {
    const std::vector<TGpuResourcePtr> Dests[2] = {{Dest}, {}};
    double Best = -1, BestCpu = -1;
    for (int Round = 0; Round < 3; ++Round) {
        // The first draw uploads the frames; it is not timed.
        TQMX_VideoDrawParams P;
        if (Failed(Copier.DrawFrame(First, Second, P, Dests)) || !Copier.Flush(60000)) return -1;
        const auto T0 = std::chrono::steady_clock::now();
        const double C0 = ProcessCpuMs();
        for (int i = 0; i < Draws; ++i) {
            P.BlendFactor = Second ? float(i % 19 + 1) / 20.0f : 1.0f;
            if (Failed(Copier.DrawFrame(First, Second, P, Dests))) return -1;
        }
        if (!Copier.Flush(60000)) return -1;
        const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
        const double CpuMs = ProcessCpuMs() - C0;
        if (Best < 0 || Ms / Draws < Best) Best = Ms / Draws;
        if (BestCpu < 0 || CpuMs / Draws < BestCpu) BestCpu = CpuMs / Draws;
    }
    if (Cpu) *Cpu = BestCpu;
    return Best;
}

}  // namespace

int Main(int argc, char** argv) {
    const int Draws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    TGpuDevicePtr Device;
    if (Failed(TGpuDevice::Create(TGpuDeviceOptions(), Device)) || !Device) {
        std::fprintf(stderr, "no GPU device\n");
        return 1;
    }
    TQMX_VideoFrameCopier Copier(QStringLiteral("video_pass_bench"));
    if (Failed(Copier.SetDevice(Device))) return 1;
    TQMX_VideoFrameToDraw First, Second;
    TQMX_VideoUploadImage A, B;
    if (!MakeFrame(Device, 60, First, A) || !MakeFrame(Device, 180, Second, B)) return 1;
    const auto Own = Destination(Device, cW, cH), Narrow = Destination(Device, cW - 1, cH),
               Window = Destination(Device, 768, 432);
    if (!Own || !Narrow || !Window) return 1;
    double Cpu[8] = {};
    const double Texel = MsPerDraw(Copier, Own, First, &Second, Draws, &Cpu[0]);
    const double Filter = MsPerDraw(Copier, Narrow, First, &Second, Draws, &Cpu[1]);
    const double OneTexel = MsPerDraw(Copier, Own, First, nullptr, Draws, &Cpu[2]);
    const double OneFilter = MsPerDraw(Copier, Narrow, First, nullptr, Draws, &Cpu[3]);
    const double Small = MsPerDraw(Copier, Window, First, &Second, Draws, &Cpu[4]);
    // A frame of unknown contents (serial 0) is uploaded and drawn anew
    // every time, as each new frame of a playing video is.
    TQMX_VideoFrameToDraw Fresh = First;
    Fresh.Serial = 0;
    const double FreshTexel = MsPerDraw(Copier, Own, Fresh, nullptr, Draws, &Cpu[5]);
    const double FreshFilter = MsPerDraw(Copier, Narrow, Fresh, nullptr, Draws, &Cpu[6]);
    TQMX_VideoFrameToDraw FreshLater = Second;
    FreshLater.Serial = 0;
    const double FreshPair = MsPerDraw(Copier, Own, First, &FreshLater, Draws, &Cpu[7]);
    A.Buffer->Unmap(0, nullptr);
    B.Buffer->Unmap(0, nullptr);
    Device->WaitIdle();
    if (Texel < 0 || Filter < 0 || OneTexel < 0 || OneFilter < 0 || Small < 0 || FreshTexel < 0 || FreshFilter < 0 ||
        FreshPair < 0) {
        std::fprintf(stderr, "a draw failed\n");
        return 1;
    }
    std::printf("%-44s %8.2f ms   one frame %.2f ms   ratio %.2f\n", "video pass, blended pair into 1920x1080", Texel,
                OneTexel, Texel / OneTexel);
    std::printf("%-44s %8.2f ms   one frame %.2f ms   ratio %.2f\n", "video pass, blended pair into 1919x1080", Filter,
                OneFilter, Filter / OneFilter);
    std::printf("%-44s %8.2f ms   filtered (1919x1080) %.2f ms   ratio %.2f\n", "video pass, one frame into 1920x1080",
                OneTexel, OneFilter, OneTexel / OneFilter);
    std::printf("%-44s %8.2f ms\n", "video pass, blended pair into 768x432", Small);
    std::printf("%-44s %8.2f ms   filtered (1919x1080) %.2f ms\n", "video pass, new frame into 1920x1080", FreshTexel,
                FreshFilter);
    std::printf("%-44s %8.2f ms   new frame alone %.2f ms   ratio %.2f\n", "video pass, pair of a new later frame",
                FreshPair, FreshTexel, FreshPair / FreshTexel);
    std::printf("%-44s %8.2f ms   pair 1919x1080 %.2f   one frame %.2f   filtered %.2f   pair 768x432 %.2f\n",
                "CPU per draw (all threads), pair 1920x1080", Cpu[0], Cpu[1], Cpu[2], Cpu[3], Cpu[4]);
    std::printf("%-44s %8.2f ms   filtered %.2f   pair of a new later frame %.2f\n",
                "CPU per draw (all threads), new frame", Cpu[5], Cpu[6], Cpu[7]);
    return 0;
}

}  // namespace video_pass_bench

ZEL_BENCH_PROGRAM(video_pass_bench);
