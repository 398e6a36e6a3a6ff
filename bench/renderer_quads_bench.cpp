// Renderer foundation benchmark.
//
// Quads: 1,000 textured quads (a 40 x 25 grid of tiles) drawn into a
// 1920 x 1080 RGBA8 target per frame through the renderer's quad technique,
// root signature and shared quad vertex buffer on the GPU layer, against a
// minimal Vulkan program drawing the same quads with the same shaders in the
// same run, taking turns with it in seven rounds: the median of the rounds'
// ratios, each round's printed. Both wait for every frame.
//
// Scene pass: the same 1,000 quads drawn by a render-scene handler into the
// head's texture of a renderer on its own device, through the scene pass and
// the composition into the 1920 x 1080 frame target (no read-back), each
// frame waited for, with the base effect files' techniques once they draw.
//
// Image objects: 1,000 scene image objects (one quad each, each with its
// one texture of the same 64 x 64 picture, loaded beforehand) in the same
// 40 x 25 grid, prepared (world matrix, per-head camera) and drawn by a
// render-scene handler through the scene pass and the composition, as the
// visual output manager does, each frame waited for; those the renderer's
// view heap has no room for (it holds some 630 objects' ranges) are left
// out. Seven rounds take turns with the minimal program's: the median of
// the rounds' ratios, each round's printed. For context, each round of the
// minimal program also draws its 1,000 quads each with its own texture of
// the same size and texels (one descriptor set bound per quad), and the
// image objects' ratio to that is printed too: the software driver's cost
// of a texture change per draw is in both.
//
// RGB-to-YUV: a 1920 x 1080 RGBA8 image converted to NV12 by the renderer's
// compute pass (recorded, executed and waited for each time) against a plain
// C++ loop doing the same conversion on the CPU.
//
// Heads: the scene pass's quads with one, two and four heads side by side
// in the same frame target ("heads" as the second argument): "ratio heads_2
// = ..." and "ratio heads_4 = ..." against one head.
//
// Present: a swap chain on a virtual X server's window presenting with
// v-sync and without ("present"): "ratio vsync_off = ..." (frames per second
// without v-sync against the display's rate).
//
//   renderer_quads_bench [frames [quads | quads_alone | vulkan_alone | scene | scene_ratio | objects | heads |
//                                 present]]
// ("quads_alone" runs the renderer's quads alone, "vulkan_alone" the minimal
// program's, "scene" the scene pass alone, "objects" the image objects
// alone, for profiling; "quads" and "scene_ratio" only the renderer's quads'
// or the scene pass's rounds against the minimal program.)
// The last lines print "ratio quads = ...", "ratio scene_pass = ...",
// "ratio image_objects = ...", "ratio image_objects_per_texture_reference =
// ...", "ratio rgb_to_yuv = ..." and the selection
// highlight's "ratio highlight_one = ..." and "ratio highlight_all = ..."
// (image-object frames with one and with every object selected against the
// same frames with the object status display off, measured in turns).

#include "../tests/platform_gpu/XcbTestWindow.h"
#include "BenchPrograms.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_BaseShaders.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_foundation/QMX_Renderer_BuiltinTechniques.h"
#include "renderer_foundation/shaders/Quad_Textured_PS.spv.h"
#include "renderer_foundation/shaders/Quad_VS.spv.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"

#include <QImage>
#include <QTemporaryDir>

#include <vulkan/vulkan.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include "support/RendererTestPeer.h"

// Vulkan structures are written as {sType} with the rest zero.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace renderer_quads_bench {

using namespace zelgpu;

namespace {

constexpr uint32_t cWidth = 1920, cHeight = 1080, cCols = 40, cRows = 25;
constexpr uint32_t cTex = 64;

// The renderer's frames are the size a full-HD output window would give it.
void setFrameSize() {
    TOutputWindowServices window = OutputWindowServices();
    window.OutputWindowClientSize = [] { return QSize(int(cWidth), int(cHeight)); };
    SetOutputWindowServices(window);
}

double Seconds(std::chrono::steady_clock::time_point Since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

double Median(std::vector<double> Values) {
    if (Values.empty()) return 0;
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

std::vector<uint8_t> SourcePixels(uint32_t W, uint32_t H) {
    std::vector<uint8_t> p(size_t(W) * H * 4);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            uint8_t* q = &p[(size_t(y) * W + x) * 4];
            q[0] = uint8_t(x * 255 / std::max(1u, W - 1));
            q[1] = uint8_t(y * 255 / std::max(1u, H - 1));
            q[2] = uint8_t((x ^ y) & 0xFF);
            q[3] = 255;
        }
    return p;
}

// ---------------------------------------------------------------------------
// The renderer's path

struct TRendererSetup {
    TGpuDevicePtr Device;
    TQMX_D3D_Renderer_Foundation R;
    TQMX_Renderer_BuiltinPasses Passes;
    TQMX_D3D12_Renderer_CommandManager Graphics, Copy;
    TQMX_Renderer_D3D12_DescriptorHeapMaster RtvHeap{QStringLiteral("RTV")}, CpuHeap{QStringLiteral("CPU")},
        GpuHeap{QStringLiteral("GPU")};
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave> Rtv, Cpu, Quads, Yuv;

    bool Init() {
        TGpuDeviceOptions options;
        if (GpuFailed(TGpuDevice::Create(options, Device))) return false;
        Graphics.Init(QStringLiteral("Graphics"), Device.get(), 2, TGpuCommandListType::Direct);
        Copy.Init(QStringLiteral("Copy"), Device.get(), 2, TGpuCommandListType::Copy);
        RtvHeap.Init(Device.get(), TGpuDescriptorHeapType::Rtv, 16, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0);
        CpuHeap.Init(Device.get(), TGpuDescriptorHeapType::CbvSrvUav, 64, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0);
        GpuHeap.Init(Device.get(), TGpuDescriptorHeapType::CbvSrvUav, 128, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0);
        Rtv = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(QStringLiteral("Rtv"), &RtvHeap);
        Cpu = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(QStringLiteral("Cpu"), &CpuHeap);
        Quads = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(QStringLiteral("Quads"), &GpuHeap);
        Yuv = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(QStringLiteral("Yuv"), &GpuHeap);
        Rtv->Init(16, 0);
        Cpu->Init(64, 1);
        Quads->Init(32, 0);
        Yuv->Init(64, 0);
        Device->CreateUnorderedAccessView(nullptr, nullptr, Cpu->DescriptorHandle(0));
        FoundationPeer::StandUp(R, Device, &Graphics, &Copy, Rtv.get(), Quads.get(), Yuv.get(),
                                Cpu->DescriptorHandle(0));
        return Succeeded(Passes.Init(R, &Copy));
    }

    bool Texture(TQMX_Renderer_Texture& T, uint32_t W, uint32_t H, TGpuFormat Format, TGpuResourceFlags Flags,
                 const std::vector<uint8_t>* Pixels) {
        T.Prepare();
        TGpuResourceDesc d = TGpuResourceDesc::Tex2D(Format, W, H, 1, 1, Flags);
        const HRESULT hr = R.D3D12_CreateOrUpdate_Texture_WaitFor(
            QStringLiteral("Bench"), &T, d, {}, TGpuHeapType::Default, Cpu.get(), Rtv.get(),
            GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, &Copy, Pixels ? Pixels->data() : nullptr,
            Pixels ? Pixels->size() : 0, uint64_t(W) * 4);
        return Succeeded(hr);
    }
};

// The renderer's quads: the source texture, the target and one frame's
// recording; Round measures Frames frames.
class TRendererQuads {
public:
    explicit TRendererQuads(TRendererSetup& S) : FS(S) {}
    ~TRendererQuads() {
        FSurface.Release();
        FSource.Release();
        FTarget.Release();
    }
    bool Init() {
        const std::vector<uint8_t> pixels = SourcePixels(cTex, cTex);
        if (!FS.Texture(FSource, cTex, cTex, GPU_FORMAT_R8G8B8A8_UNORM, GPU_RESOURCE_FLAG_NONE, &pixels) ||
            !FS.Texture(FTarget, cWidth, cHeight, GPU_FORMAT_R8G8B8A8_UNORM, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
                        nullptr))
            return false;
        FTarget.GetSurfaceLevel(0, FSurface);
        Frame();
        return true;
    }
    void Frame() {
        TRendererSetup& S = FS;
        TQMX_D3D12_ShaderTechnique_UserObject* t = S.R.D3D12_ShaderTechnique_Quad_Blur();
        S.R.D3D12_CommandManager_EnterBeginRecording(&S.Graphics, true);
        TQMX_D3D12_Renderer_CommandList* list = S.Graphics.Renderer_CommandList();
        S.R.SetRendertargetAndDepthStencilBuffer(&FSurface, nullptr, QString(), &S.Graphics, true);
        if (t->BeginUsage_IfValid(&FSurface, nullptr, nullptr, 0, true)) {
            t->Activate_Pass(&S.Graphics, 0, 0);
            S.R.D3D12_ResourceBarrier(list, FSource.Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
            S.Quads->CopyDescriptorHandle(0, &FSource.SRVData.SRVDescriptorHandle12, false);
            TGpuDescriptorHeap* heap = S.Quads->Heap().get();
            list->CommandList->SetDescriptorHeaps(1, &heap);
            list->CommandList->SetGraphicsRootDescriptorTable(1, S.Quads->DescriptorHandleGPU(0));
            TQMX_Renderer_ConstantBuffer_Basics cb;
            for (float& c : cb.cColor) c = 1.0f;
            list->CommandList->SetGraphicsRoot32BitConstants(0, 14, &cb, 0);
            list->CommandList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
            list->CommandList->IASetVertexBuffers(0, 1, &S.R.D3D12_VertexData_Quad().VertexBufferView12);
            const float w = float(cWidth) / cCols, h = float(cHeight) / cRows;
            for (uint32_t q = 0; q < cCols * cRows; ++q) {
                list->SetViewport12({float(q % cCols) * w, float(q / cCols) * h, w, h, 0, 1});
                list->CommandList->DrawInstanced(4, 1, 0, 0);
            }
            t->EndUsage();
        }
        S.R.D3D12_CommandManager_EndExecuteAndLeave(&S.Graphics, true);
    }
    double Round(int Frames) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Frames; ++i) Frame();
        return Frames / Seconds(start);
    }
    // The frames really drew: the last tile's bottom-right pixel shows the
    // texture's bottom-right texel (not the cleared black).
    bool Drawn() {
        TRendererSetup& S = FS;
        TGpuResourcePtr readback;
        TGpuHeapProperties heap;
        heap.Type = TGpuHeapType::Readback;
        S.Device->CreateCommittedResource(heap, 0, TGpuResourceDesc::Buffer(256), GPU_RESOURCE_STATE_COPY_DEST, nullptr,
                                          readback);
        S.R.D3D12_CommandManager_EnterBeginRecording(&S.Graphics, true);
        S.R.D3D12_ResourceBarrier(S.Graphics.Renderer_CommandList(), FTarget.Texture12.get(), 0,
                                  GPU_RESOURCE_STATE_COPY_SOURCE);
        TGpuTextureCopyLocation dst, src;
        dst.pResource = readback.get();
        dst.Type = TGpuTextureCopyType::PlacedFootprint;
        dst.PlacedFootprint.Footprint = {GPU_FORMAT_R8G8B8A8_UNORM, 1, 1, 1, 256};
        src.pResource = FTarget.Texture12->GPUResource.get();
        const TGpuBox box{cWidth - 2, cHeight - 2, 0, cWidth - 1, cHeight - 1, 1};
        S.Graphics.CommandList()->CopyTextureRegion(&dst, 0, 0, 0, &src, &box);
        S.R.D3D12_CommandManager_EndExecuteAndLeave(&S.Graphics, true);
        void* p = nullptr;
        readback->Map(0, nullptr, &p);
        const uint8_t* px = static_cast<const uint8_t*>(p);
        const bool drawn = px && px[0] > 200 && px[1] > 200;
        readback->Unmap(0, nullptr);
        if (!drawn) std::fprintf(stderr, "renderer quads: nothing was drawn\n");
        return drawn;
    }

private:
    TRendererSetup& FS;
    TQMX_Renderer_Texture FSource, FTarget;
    TQMX_Renderer_Surface FSurface;
};

// ---------------------------------------------------------------------------
// The scene pass and the composition of the renderer core

// The folder of this program's build ("<build>/src" holds the renderer-tools
// library and "ZEL Shaders").
QString BuildSourceFolder() {
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return QString();
    QString exe = QString::fromLocal8Bit(path, int(n));
    exe.truncate(exe.lastIndexOf(u'/'));
    return exe + QStringLiteral("/../src");
}

// One frame of the scene pass as the render thread draws it, on the
// bench's own thread.
void quadsBenchSceneFrame(TQMX_D3D_Renderer& R) {
    const TQMX_RenderingLock rendering(&R);
    TQMX_D3D12_Renderer_CommandManager* graphics = R.D3D12_CommandManager_Graphics();
    R.D3D12_CommandManager_EnterBeginRecording(graphics, true);
    R.FrameCurrent() = R.FrameTarget();
    R.RenderScene_AllHeads();
    R.D3D12_CommandManager_EndExecuteAndLeave(graphics, true);
    std::atomic_ref<uint64_t>(FoundationPeer::RenderFrameNr(R)).fetch_add(1);
}

// A renderer on its own device drawing the quads through the scene pass and
// the composition with the base effect files' techniques, as the program
// does (the built-in passes when the renderer-tools library is missing).
class TScenePassBench {
public:
    // With Heads the renderer has its multi-head presets (SetHeads).
    bool Init(bool Heads = false) {
        ApplicationFormClosed.store(false);
        std::memset(static_cast<void*>(&FStatus), 0, sizeof FStatus);
        FStatus.S.Background_Color = TD3DCOLORVALUE{0, 0, 0, 1};
        TQMX_RendererEnvironment environment;
        environment.CreatePresetManagers = Heads;
        FRenderer = std::make_unique<TQMX_D3D_Renderer>(&FStatus, std::move(environment));
        TQMX_D3D_Renderer& R = *FRenderer;
        // The records read the frame number as in the program (a target is
        // cleared once per frame).
        FServicesBefore = RendererServices();
        TRendererServices services = FServicesBefore;
        services.RendererState = [&R] {
            TRendererLogState state;
            state.RenderFrameNr = R.FrameNr();
            return state;
        };
        SetRendererServices(services);
        QString text;
        FTools = ZEL_Renderer_Tools_Dll_LoadFrom(BuildSourceFolder(), text);
        if (FTools) Path_Shaders = BuildSourceFolder() + QStringLiteral("/ZEL Shaders");
        setFrameSize();
        R.UseOwnDeviceBackend();
        if (!R.Renderer_Initialize() || !R.FrameTarget()) {
            std::fprintf(stderr, "scene pass: the renderer did not initialise\n");
            return false;
        }
        // The bench draws the frames itself, not the render thread.
        R.SetRenderer_TimerEnabled(false);
        R.WaitForIdleEvent(2000, false);
        const std::vector<uint8_t> pixels = SourcePixels(cTex, cTex);
        FSource.Prepare();
        TGpuResourceDesc d = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, cTex, cTex, 1, 1, 0);
        R.D3D12_CreateOrUpdate_Texture_WaitFor(QStringLiteral("Bench"), &FSource, d, {}, TGpuHeapType::Default,
                                               R.D3D12_DescriptorHeap_CPU_CBV_SRV_UAV(), nullptr,
                                               GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, R.D3D12_CommandManager_Copy(),
                                               pixels.data(), pixels.size(), uint64_t(cTex) * 4);
        RendererPeer::EvRenderScene(R) = [this](void*) { DrawQuads(); };
        Frame();
        // Drawn with the effect files once their techniques are in use.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (FTools && !BaseTechniques() && std::chrono::steady_clock::now() < deadline) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    ~TScenePassBench() {
        if (FRenderer) {
            RendererPeer::EvRenderScene(*FRenderer) = nullptr;
            FSource.Release();
        }
        FRenderer.reset();
        SetRendererServices(FServicesBefore);
        if (FTools) ZEL_Renderer_Tools_Dll_Unload();
        ApplicationFormClosed.store(true);
    }
    // Multi-head output of Count heads side by side in the same frame
    // target (each head draws the quads into its own part).
    bool SetHeads(int Count) {
        TQMX_D3D_Renderer& R = *FRenderer;
        TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
            R.AdapterConfigurator() ? R.AdapterConfigurator()->CurrentPreset_Rendered() : nullptr;
        if (!preset) return false;
        preset->SetAdaptersCount(Count);
        preset->SetNumHeads_Y(1);
        RendererPeer::FWindowedMultihead(R).store(true);
        RendererPeer::FUseMultiheadMode(R).store(true);
        const bool adjusted = Succeeded(R.AdjustGlobalViewPort());
        Frame();
        return adjusted && R.Used_Viewports() == Count;
    }
    bool BaseTechniques() const {
        const TQMX_D3D_Renderer& R = *FRenderer;
        return R.BaseTechnique_Quad_Blur() && R.BaseTechnique_Quad_Blur()->EffectInUse() &&
               R.BaseTechnique_BackbufferRendertarget() && R.BaseTechnique_BackbufferRendertarget()->EffectInUse();
    }
    // The head's picture was copied into the frame target, not drawn.
    bool ComposedByCopy() const {
        const TQMX_D3D_Renderer& R = *FRenderer;
        return R.Backbuffer_RenderTargetData().size() == 1 && R.Backbuffer_RenderTargetData()[0] &&
               R.Backbuffer_RenderTargetData()[0]->ComposedByCopy;
    }
    double Fps(int Frames) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Frames; ++i) Frame();
        return Frames / Seconds(start);
    }
    // One frame read back: its bottom-right pixel is the texture's
    // bottom-right texel.
    bool Drawn() {
        TQMX_D3D_Renderer& R = *FRenderer;
        {
            const TQMX_RenderingLock rendering(&R);
            if (Succeeded(R.DeviceFrameBegin())) {
                R.RenderScene_AllHeads();
                R.DeviceFrameEnd();
            }
        }
        const QImage picture = R.PresentedPicture();
        const QRgb px = picture.isNull() ? 0 : picture.pixel(int(cWidth) - 2, int(cHeight) - 2);
        return qRed(px) >= 200 && qGreen(px) >= 200;
    }

private:
    void DrawQuads() {
        TQMX_D3D_Renderer& R = *FRenderer;
        TQMX_D3D12_Renderer_CommandManager* graphics = R.D3D12_CommandManager_Graphics();
        TQMX_D3D12_Renderer_CommandList* list = graphics->Renderer_CommandList();
        auto* target = static_cast<TQMX_Renderer_Surface*>(list->ActiveRenderTargets[0]);
        auto* depth = static_cast<TQMX_Renderer_DepthStencilSurface*>(list->ActiveDepthStencilSurface);
        TQMX_D3D12_ShaderTechnique_UserObject* t = R.D3D12_ShaderTechnique_Quad_Blur();
        if (!t || !t->BeginUsage_IfValid(target, depth, nullptr, 0, true)) return;
        t->Activate_Pass(graphics, 0, 0);
        R.D3D12_ResourceBarrier(list, FSource.Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        TQMX_Renderer_D3D12_DescriptorHeapSlave* range = R.D3D12_DescriptorHeap_GPU_CBV_SRV_UAV();
        const int32_t i = FoundationPeer::FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index(R)++;
        range->CopyDescriptorHandle(uint32_t(i), &FSource.SRVData.SRVDescriptorHandle12, false);
        TGpuDescriptorHeap* heap = range->Heap().get();
        list->CommandList->SetDescriptorHeaps(1, &heap);
        list->CommandList->SetGraphicsRootDescriptorTable(1, range->DescriptorHandleGPU(i));
        TQMX_Renderer_ConstantBuffer_Basics cb;
        for (float& c : cb.cColor) c = 1.0f;
        list->CommandList->SetGraphicsRoot32BitConstants(0, 14, &cb, 0);
        list->CommandList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
        list->CommandList->IASetVertexBuffers(0, 1, &R.D3D12_VertexData_Quad().VertexBufferView12);
        const TGpuViewport head = list->LastSetViewport12;
        const float w = head.Width / cCols, h = head.Height / cRows;
        for (uint32_t q = 0; q < cCols * cRows; ++q) {
            list->SetViewport12(
                {head.TopLeftX + float(q % cCols) * w, head.TopLeftY + float(q / cCols) * h, w, h, 0, 1});
            list->CommandList->DrawInstanced(4, 1, 0, 0);
        }
        t->EndUsage();
    }
    void Frame() { quadsBenchSceneFrame(*FRenderer); }

    TMirevo_CompleteGlobalDeviceStatus FStatus;
    std::unique_ptr<TQMX_D3D_Renderer> FRenderer;
    TRendererServices FServicesBefore;
    TQMX_Renderer_Texture FSource;
    bool FTools = false;
};

// ---------------------------------------------------------------------------
// Scene image objects through preparation and drawing

int LoadedImageObjects = 0;
// Each round's image-object rate and the minimal program's next to it.
std::vector<double> ObjectRoundFps, ObjectVulkanRoundFps;
// Image-object frames with the selection highlight: status display off, the
// objects of address 0 selected, every object selected.
double HighlightFps[3] = {0, 0, 0};

double VulkanQuadsFps(int Frames, int Rounds, const std::function<void()>& Between, std::vector<double>* RoundFps,
                      std::vector<double>* PerTextureRoundFps = nullptr);
// Each round's rate of the minimal program drawing each quad with its own
// texture, next to the image objects' rounds.
std::vector<double> ObjectPerTextureRoundFps;

double ImageObjectsFps(int Frames, int Rounds) {
    ApplicationFormClosed.store(false);

    QTemporaryDir root;
    qputenv("MIREVO_DATA_ROOT", root.filePath(QStringLiteral("root")).toLocal8Bit());
    InitGlobals();
    CreateGlobalTextureCache();
    TMirevo_CompleteGlobalDeviceStatus status;
    std::memset(static_cast<void*>(&status), 0, sizeof status);
    status.S.Background_Color = TD3DCOLORVALUE{0, 0, 0, 1};
    TQMX_RendererEnvironment environment;
    environment.CreatePresetManagers = false;
    auto renderer = std::make_unique<TQMX_D3D_Renderer>(&status, std::move(environment));
    TQMX_D3D_Renderer& R = *renderer;
    const TRendererServices servicesBefore = RendererServices();
    TRendererServices services = servicesBefore;
    services.RendererState = [&R] {
        TRendererLogState state;
        state.RenderFrameNr = R.FrameNr();
        return state;
    };
    SetRendererServices(services);
    setFrameSize();
    R.UseOwnDeviceBackend();
    double fps = 0;
    constexpr int cObjects = int(cCols * cRows);
    if (R.Renderer_Initialize() && R.FrameTarget()) {
        R.SetRenderer_TimerEnabled(false);
        R.WaitForIdleEvent(2000, false);
        GlobalRenderer.store(&R);
        // The picture: the same texels as the other measurements.
        const std::vector<uint8_t> rgba = SourcePixels(cTex, cTex);
        QImage picture(int(cTex), int(cTex), QImage::Format_RGBA8888);
        for (uint32_t y = 0; y < cTex; ++y) std::memcpy(picture.scanLine(int(y)), &rgba[y * cTex * 4], cTex * 4);
        const QString file = root.filePath(QStringLiteral("bench.png"));
        picture.save(file, "PNG");
        TQMX_BitmapProperties p;
        p.RGBFileName = file;
        p.Format = 87;
        TQMX_Bitmap bitmap;
        bitmap.AssignImage(p);
        // The objects, each in its cell of the grid.
        TMirevo_CompleteSceneDeviceStatus scene{};
        scene.S.Camera.Camera.Pos = {0, 0, -2.0053904f};
        scene.S.Camera.Camera_Matrix = D3D_MatrixIdentity();
        scene.S.FadeParametersStatus = {28.0f, 0.1f, 100.0f};
        std::vector<TMirevo_CompleteObjectDeviceStatus> statuses(cObjects);
        std::vector<std::unique_ptr<TQMX_Object_Drawer>> drawers;
        TQMX_D3D_ImageValues values = EmptyImageValues;
        values.Image[0] = &bitmap;
        values.ImageTextureSize_Square[0] = 1;
        values.ImageAspectRatio[0] = 1;
        values.ImageWorldAspectRatio = 16.0f / 9.0f;
        values.NumSubQuadersPerTextureX = values.NumSubQuadersPerTextureY = 1;
        const float cellW = (16.0f / 9.0f) / cCols, cellH = 1.0f / cRows;
        int loaded = 0;
        for (int q = 0; q < cObjects; ++q) {
            const float x = -8.0f / 9.0f + (float(q % cCols) + 0.5f) * cellW;
            const float y = 0.5f - (float(q / cCols) + 0.5f) * cellH;
            drawers.push_back(std::make_unique<TQMX_Object_Drawer>(&R, q % 300, &statuses[size_t(q)], &scene));
            statuses[size_t(q)].Actual_WorldMatrix =
                D3D_MatrixMultiply(D3D_MatrixTranslation(x, y, 0), D3D_MatrixScaling(cellW, cellH, 1));
            statuses[size_t(q)].S.ObjectColor = {1, 1, 1, 1};
            TQMX_D3D_Image* image = drawers.back()->ScreenImage();
            image->SetNext_Values(values);
            image->LoadObject();
        }
        // The renderer's loader thread may have taken a load over (the one
        // called here then ends as outdated): wait for it.
        const auto loadedCount = [&] {
            int n = 0;
            for (auto& d : drawers) {
                TQMX_D3D_Image* image = d->ScreenImage();
                if (!image->Enter_ObjectAccessArea(0)) continue;
                if (image->PrepareDrawing()) ++n;
                image->Leave_ObjectAccessArea();
            }
            return n;
        };
        // Until all are loaded, or no more loaded for three seconds.
        auto progress = std::chrono::steady_clock::now();
        for (int last = -1; (loaded = loadedCount()) < cObjects && Seconds(progress) < 3;) {
            if (loaded != last) progress = std::chrono::steady_clock::now();
            last = loaded;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The renderer's view heap holds about 630 objects' ranges: the
        // objects that did not load go, or the loader would try them again
        // through every frame measured.
        {
            RendererPeer::RendererRenderedNextFrame_Event(R).Set();
            const TQMX_CompleteLock complete(&R);
            std::erase_if(drawers, [](const std::unique_ptr<TQMX_Object_Drawer>& d) {
                TQMX_D3D_Image* image = d->ScreenImage();
                if (!image->Enter_ObjectAccessArea(0)) return true;
                const bool ready = image->PrepareDrawing();
                image->Leave_ObjectAccessArea();
                return !ready;
            });
            loaded = int(drawers.size());
        }
        TQMX_ImageObjectDrawKit kit;
        int drawn = 0;
        RendererPeer::EvRenderScene(R) = [&](void*) {
            // Preparation, then the draws into the bound head.
            for (auto& d : drawers) {
                d->DrawObject.store(true);
                d->PrepareCameraAndView(mvBothEyes, &scene, false, 1, 1);
                d->PreparePerFrameData();
            }
            drawn = 0;
            if (!kit.BeginHead(R)) return;
            for (auto& d : drawers)
                if (d->DrawInHead(kit, 0, 1.0f)) ++drawn;
        };
        auto frame = [&R] { quadsBenchSceneFrame(R); };
        // The loaded objects draw from the second frame after their load on.
        for (int i = 0; i < 3; ++i) frame();
        // In rounds taking turns with the minimal program's.
        VulkanQuadsFps(
            Frames, Rounds,
            [&] {
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < Frames; ++i) frame();
                ObjectRoundFps.push_back(Frames / Seconds(start));
            },
            &ObjectVulkanRoundFps, &ObjectPerTextureRoundFps);
        fps = Median(ObjectRoundFps);
        // The selection highlight: the same frames with the object status
        // display off, then on with the objects of address 0 selected and
        // with every object selected, in rounds that
        // take turns so that the machine's load falls on all alike.
        {
            int selected = 0;
            RendererPeer::EvObjectSelection(R) = [&selected](int32_t Address) { return Address < selected ? 1 : 0; };
            std::vector<double> off, one, all;
            const auto timed = [&](int Selected, std::vector<double>& Rounds) {
                R.SetObjectStatusShown(Selected >= 0);
                selected = Selected;
                frame();
                const auto t = std::chrono::steady_clock::now();
                for (int i = 0; i < Frames; ++i) frame();
                Rounds.push_back(Frames / Seconds(t));
            };
            for (int r = 0; r < 5; ++r) {
                timed(-1, off);
                timed(1, one);
                timed(cObjects, all);
            }
            R.SetObjectStatusShown(false);
            RendererPeer::EvObjectSelection(R) = nullptr;
            HighlightFps[0] = Median(off);
            HighlightFps[1] = Median(one);
            HighlightFps[2] = Median(all);
        }
        // The frames really drew the loaded objects: the first cell's
        // bottom-right pixel shows the picture's bottom-right texel.
        {
            const TQMX_RenderingLock rendering(&R);
            if (Succeeded(R.DeviceFrameBegin())) {
                R.RenderScene_AllHeads();
                R.DeviceFrameEnd();
            }
        }
        const QImage shown = R.PresentedPicture();
        const QRgb px = shown.isNull() ? 0 : shown.pixel(int(cWidth / cCols) - 3, int(cHeight / cRows) - 3);
        if (loaded == 0 || drawn != loaded || qRed(px) < 150 || qGreen(px) < 150) {
            std::fprintf(stderr, "image objects: %d loaded, %d drawn, corner pixel %08x\n", loaded, drawn, px);
            fps = 0;
            ObjectRoundFps.clear();
        }
        // Each object's own GPU set takes descriptor ranges of the
        // renderer's heaps; the heaps hold that many objects.
        LoadedImageObjects = loaded;
        RendererPeer::EvRenderScene(R) = nullptr;
        kit.Release(&R);
        // The objects go while the loader stands still; their unloads need
        // no frame.
        RendererPeer::RendererRenderedNextFrame_Event(R).Set();
        {
            const TQMX_CompleteLock complete(&R);
            drawers.clear();
        }
        GlobalRenderer.store(nullptr);
    } else {
        std::fprintf(stderr, "image objects: the renderer did not initialise\n");
    }
    renderer.reset();
    FreeGlobalTextureCache();
    SetRendererServices(servicesBefore);
    ApplicationFormClosed.store(true);
    return fps;
}

// ---------------------------------------------------------------------------
// The minimal Vulkan program

struct TVk {
    VkInstance Instance = VK_NULL_HANDLE;
    VkPhysicalDevice Physical = VK_NULL_HANDLE;
    VkDevice Device = VK_NULL_HANDLE;
    VkQueue Queue = VK_NULL_HANDLE;
    uint32_t Family = 0;
    VkPhysicalDeviceMemoryProperties Memory{};

    uint32_t MemoryType(uint32_t Bits, VkMemoryPropertyFlags Wanted) const {
        for (uint32_t i = 0; i < Memory.memoryTypeCount; ++i)
            if ((Bits & (1u << i)) && (Memory.memoryTypes[i].propertyFlags & Wanted) == Wanted) return i;
        return 0;
    }
    ~TVk() {
        if (Device) vkDestroyDevice(Device, nullptr);
        if (Instance) vkDestroyInstance(Instance, nullptr);
    }
};

#define VKB_CHECK(x)                                                  \
    do {                                                              \
        if ((x) != VK_SUCCESS) {                                      \
            std::fprintf(stderr, "vulkan baseline: %s failed\n", #x); \
            return 0;                                                 \
        }                                                             \
    } while (0)

// Rounds of Frames frames; Between runs before each round (the scene pass's
// round, so both see the machine's load alike). The median round's rate;
// each round's in RoundFps. With PerTextureRoundFps each round also draws
// the quads each with its own texture of the same size and texels (one
// descriptor set bound per quad), as the image objects do, its rates there.
double VulkanQuadsFps(int Frames, int Rounds, const std::function<void()>& Between, std::vector<double>* RoundFps,
                      std::vector<double>* PerTextureRoundFps) {
    TVk vk;
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ici.pApplicationInfo = &app;
    VKB_CHECK(vkCreateInstance(&ici, nullptr, &vk.Instance));
    uint32_t n = 1;
    vkEnumeratePhysicalDevices(vk.Instance, &n, &vk.Physical);
    if (!n) return 0;
    vkGetPhysicalDeviceMemoryProperties(vk.Physical, &vk.Memory);
    float priority = 1;
    VkDeviceQueueCreateInfo qi{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qi.queueFamilyIndex = 0;
    qi.queueCount = 1;
    qi.pQueuePriorities = &priority;
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    f13.dynamicRendering = VK_TRUE;
    f13.synchronization2 = VK_TRUE;
    VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    dci.pNext = &f13;
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qi;
    VKB_CHECK(vkCreateDevice(vk.Physical, &dci, nullptr, &vk.Device));
    vkGetDeviceQueue(vk.Device, 0, 0, &vk.Queue);
    VkDevice dev = vk.Device;

    auto image = [&](uint32_t W, uint32_t H, VkImageUsageFlags Usage, VkImage& Img, VkDeviceMemory& Mem,
                     VkImageView& View) {
        VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R8G8B8A8_UNORM;
        info.extent = {W, H, 1};
        info.mipLevels = info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.usage = Usage;
        vkCreateImage(dev, &info, nullptr, &Img);
        VkMemoryRequirements req;
        vkGetImageMemoryRequirements(dev, Img, &req);
        VkMemoryAllocateInfo a{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        a.allocationSize = req.size;
        a.memoryTypeIndex = vk.MemoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        vkAllocateMemory(dev, &a, nullptr, &Mem);
        vkBindImageMemory(dev, Img, Mem, 0);
        VkImageViewCreateInfo v{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        v.image = Img;
        v.viewType = VK_IMAGE_VIEW_TYPE_2D;
        v.format = VK_FORMAT_R8G8B8A8_UNORM;
        v.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCreateImageView(dev, &v, nullptr, &View);
    };
    auto buffer = [&](VkDeviceSize Size, VkBufferUsageFlags Usage, VkBuffer& Buf, VkDeviceMemory& Mem, void** Mapped) {
        VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        info.size = Size;
        info.usage = Usage;
        vkCreateBuffer(dev, &info, nullptr, &Buf);
        VkMemoryRequirements req;
        vkGetBufferMemoryRequirements(dev, Buf, &req);
        VkMemoryAllocateInfo a{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        a.allocationSize = req.size;
        a.memoryTypeIndex = vk.MemoryType(req.memoryTypeBits,
                                          VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkAllocateMemory(dev, &a, nullptr, &Mem);
        vkBindBufferMemory(dev, Buf, Mem, 0);
        vkMapMemory(dev, Mem, 0, VK_WHOLE_SIZE, 0, Mapped);
    };
    VkImage texImage, rtImage;
    VkDeviceMemory texMem, rtMem, stageMem, vbMem;
    VkImageView texView, rtView;
    image(cTex, cTex, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, texImage, texMem, texView);
    image(cWidth, cHeight, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, rtImage, rtMem, rtView);
    VkBuffer stage, vb;
    void *stageMap = nullptr, *vbMap = nullptr;
    const std::vector<uint8_t> pixels = SourcePixels(cTex, cTex);
    buffer(pixels.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, stage, stageMem, &stageMap);
    std::memcpy(stageMap, pixels.data(), pixels.size());
    const float quad[4][5] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
    buffer(sizeof(quad), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, vb, vbMem, &vbMap);
    std::memcpy(vbMap, quad, sizeof(quad));

    VkSamplerCreateInfo si{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    si.magFilter = si.minFilter = VK_FILTER_LINEAR;
    si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    si.maxLod = 1000;
    VkSampler sampler;
    vkCreateSampler(dev, &si, nullptr, &sampler);
    VkDescriptorSetLayoutBinding b[2] = {};
    b[0] = {32, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_ALL, nullptr};
    b[1] = {96, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_ALL, nullptr};
    VkDescriptorSetLayoutCreateInfo li{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    li.bindingCount = 2;
    li.pBindings = b;
    VkDescriptorSetLayout setLayout;
    vkCreateDescriptorSetLayout(dev, &li, nullptr, &setLayout);
    VkPushConstantRange pcr{VK_SHADER_STAGE_ALL, 0, 56};
    VkPipelineLayoutCreateInfo pli{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &setLayout;
    pli.pushConstantRangeCount = 1;
    pli.pPushConstantRanges = &pcr;
    VkPipelineLayout layout;
    vkCreatePipelineLayout(dev, &pli, nullptr, &layout);
    // The per-quad textures: one image, view and set each.
    const uint32_t ownTextures = PerTextureRoundFps ? cCols * cRows : 0;
    std::vector<VkImage> ownImages(ownTextures);
    std::vector<VkDeviceMemory> ownMems(ownTextures);
    std::vector<VkImageView> ownViews(ownTextures);
    std::vector<VkDescriptorSet> ownSets(ownTextures);
    for (uint32_t t = 0; t < ownTextures; ++t)
        image(cTex, cTex, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, ownImages[t], ownMems[t],
              ownViews[t]);
    VkDescriptorPoolSize ps[2] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1 + ownTextures},
                                  {VK_DESCRIPTOR_TYPE_SAMPLER, 1 + ownTextures}};
    VkDescriptorPoolCreateInfo dpi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    dpi.maxSets = 1 + ownTextures;
    dpi.poolSizeCount = 2;
    dpi.pPoolSizes = ps;
    VkDescriptorPool pool;
    vkCreateDescriptorPool(dev, &dpi, nullptr, &pool);
    VkDescriptorSetAllocateInfo dsa{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    dsa.descriptorPool = pool;
    dsa.descriptorSetCount = 1;
    dsa.pSetLayouts = &setLayout;
    VkDescriptorSet set;
    vkAllocateDescriptorSets(dev, &dsa, &set);
    const auto writeSet = [&](VkDescriptorSet Set, VkImageView View) {
        VkDescriptorImageInfo ii[2] = {{VK_NULL_HANDLE, View, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
                                       {sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED}};
        VkWriteDescriptorSet w[2] = {{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET},
                                     {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET}};
        w[0].dstSet = w[1].dstSet = Set;
        w[0].dstBinding = 32;
        w[0].descriptorCount = 1;
        w[0].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        w[0].pImageInfo = &ii[0];
        w[1].dstBinding = 96;
        w[1].descriptorCount = 1;
        w[1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
        w[1].pImageInfo = &ii[1];
        vkUpdateDescriptorSets(dev, 2, w, 0, nullptr);
    };
    writeSet(set, texView);
    for (uint32_t t = 0; t < ownTextures; ++t) {
        VKB_CHECK(vkAllocateDescriptorSets(dev, &dsa, &ownSets[t]));
        writeSet(ownSets[t], ownViews[t]);
    }

    VkShaderModule vs, fs;
    VkShaderModuleCreateInfo smi{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    smi.codeSize = sizeof(QMX_SPV_Quad_VS);
    smi.pCode = QMX_SPV_Quad_VS;
    vkCreateShaderModule(dev, &smi, nullptr, &vs);
    smi.codeSize = sizeof(QMX_SPV_Quad_Textured_PS);
    smi.pCode = QMX_SPV_Quad_Textured_PS;
    vkCreateShaderModule(dev, &smi, nullptr, &fs);
    VkPipelineShaderStageCreateInfo st[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                             {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    st[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    st[0].module = vs;
    st[0].pName = "main";
    st[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    st[1].module = fs;
    st[1].pName = "main";
    VkVertexInputBindingDescription vib{0, 20, VK_VERTEX_INPUT_RATE_VERTEX};
    VkVertexInputAttributeDescription via[2] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                                {1, 0, VK_FORMAT_R32G32_SFLOAT, 12}};
    VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vi.vertexBindingDescriptionCount = 1;
    vi.pVertexBindingDescriptions = &vib;
    vi.vertexAttributeDescriptionCount = 2;
    vi.pVertexAttributeDescriptions = via;
    VkPipelineInputAssemblyStateCreateInfo ia{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    vp.viewportCount = vp.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rs{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    rs.lineWidth = 1;
    VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState cba{};
    cba.colorWriteMask = 0xF;
    VkPipelineColorBlendStateCreateInfo cb{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    cb.attachmentCount = 1;
    cb.pAttachments = &cba;
    VkPipelineDepthStencilStateCreateInfo ds{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    const VkDynamicState dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dy{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dy.dynamicStateCount = 2;
    dy.pDynamicStates = dyn;
    const VkFormat rtFormat = VK_FORMAT_R8G8B8A8_UNORM;
    VkPipelineRenderingCreateInfo pri{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    pri.colorAttachmentCount = 1;
    pri.pColorAttachmentFormats = &rtFormat;
    VkGraphicsPipelineCreateInfo gpi{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    gpi.pNext = &pri;
    gpi.stageCount = 2;
    gpi.pStages = st;
    gpi.pVertexInputState = &vi;
    gpi.pInputAssemblyState = &ia;
    gpi.pViewportState = &vp;
    gpi.pRasterizationState = &rs;
    gpi.pMultisampleState = &ms;
    gpi.pDepthStencilState = &ds;
    gpi.pColorBlendState = &cb;
    gpi.pDynamicState = &dy;
    gpi.layout = layout;
    VkPipeline pipeline;
    VKB_CHECK(vkCreateGraphicsPipelines(dev, VK_NULL_HANDLE, 1, &gpi, nullptr, &pipeline));

    VkCommandPoolCreateInfo cpi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    cpi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    VkCommandPool cmdPool;
    vkCreateCommandPool(dev, &cpi, nullptr, &cmdPool);
    VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    cai.commandPool = cmdPool;
    cai.commandBufferCount = 1;
    VkCommandBuffer cmd;
    vkAllocateCommandBuffers(dev, &cai, &cmd);
    VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkFence fence;
    vkCreateFence(dev, &fci, nullptr, &fence);
    auto barrier = [&](VkImage Img, VkImageLayout From, VkImageLayout To) {
        VkImageMemoryBarrier2 ib{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
        ib.srcStageMask = ib.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        ib.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
        ib.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
        ib.oldLayout = From;
        ib.newLayout = To;
        ib.srcQueueFamilyIndex = ib.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        ib.image = Img;
        ib.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkDependencyInfo di{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        di.imageMemoryBarrierCount = 1;
        di.pImageMemoryBarriers = &ib;
        vkCmdPipelineBarrier2(cmd, &di);
    };
    auto submit = [&] {
        vkEndCommandBuffer(cmd);
        VkSubmitInfo sub{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        sub.commandBufferCount = 1;
        sub.pCommandBuffers = &cmd;
        vkQueueSubmit(vk.Queue, 1, &sub, fence);
        vkWaitForFences(dev, 1, &fence, VK_TRUE, UINT64_MAX);
        vkResetFences(dev, 1, &fence);
    };
    VkCommandBufferBeginInfo cbi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    vkBeginCommandBuffer(cmd, &cbi);
    barrier(texImage, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {cTex, cTex, 1};
    vkCmdCopyBufferToImage(cmd, stage, texImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    barrier(texImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    for (VkImage own : ownImages) {
        barrier(own, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        vkCmdCopyBufferToImage(cmd, stage, own, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        barrier(own, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    barrier(rtImage, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    submit();

    float constants[14] = {};
    std::memcpy(&constants[4], std::array<float, 4>{1, 1, 1, 1}.data(), 16);
    auto frame = [&](bool OwnTextures) {
        vkResetCommandBuffer(cmd, 0);
        vkBeginCommandBuffer(cmd, &cbi);
        VkRenderingAttachmentInfo att{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        att.imageView = rtView;
        att.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        att.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        att.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
        ri.renderArea = {{0, 0}, {cWidth, cHeight}};
        ri.layerCount = 1;
        ri.colorAttachmentCount = 1;
        ri.pColorAttachments = &att;
        vkCmdBeginRendering(cmd, &ri);
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
        vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_ALL, 0, 56, constants);
        VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cmd, 0, 1, &vb, &offset);
        VkRect2D scissor{{0, 0}, {cWidth, cHeight}};
        vkCmdSetScissor(cmd, 0, 1, &scissor);
        const float qw = float(cWidth) / cCols, qh = float(cHeight) / cRows;
        for (uint32_t q = 0; q < cCols * cRows; ++q) {
            VkViewport v{float(q % cCols) * qw, float(q / cCols) * qh + qh, qw, -qh, 0, 1};
            vkCmdSetViewport(cmd, 0, 1, &v);
            if (OwnTextures)
                vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &ownSets[q], 0, nullptr);
            vkCmdDraw(cmd, 4, 1, 0, 0);
        }
        vkCmdEndRendering(cmd);
        submit();
    };
    frame(false);
    if (ownTextures) frame(true);
    std::vector<double> rounds, ownRounds;
    for (int r = 0; r < Rounds; ++r) {
        if (Between) Between();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Frames; ++i) frame(false);
        rounds.push_back(Frames / Seconds(start));
        if (!ownTextures) continue;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < Frames; ++i) frame(true);
        ownRounds.push_back(Frames / Seconds(start));
    }
    if (RoundFps) *RoundFps = rounds;
    if (PerTextureRoundFps) *PerTextureRoundFps = ownRounds;
    const double fps = Median(rounds);

    vkDeviceWaitIdle(dev);
    vkDestroyFence(dev, fence, nullptr);
    vkDestroyCommandPool(dev, cmdPool, nullptr);
    vkDestroyPipeline(dev, pipeline, nullptr);
    vkDestroyShaderModule(dev, vs, nullptr);
    vkDestroyShaderModule(dev, fs, nullptr);
    vkDestroyDescriptorPool(dev, pool, nullptr);
    vkDestroyPipelineLayout(dev, layout, nullptr);
    vkDestroyDescriptorSetLayout(dev, setLayout, nullptr);
    vkDestroySampler(dev, sampler, nullptr);
    for (uint32_t t = 0; t < ownTextures; ++t) {
        vkDestroyImageView(dev, ownViews[t], nullptr);
        vkDestroyImage(dev, ownImages[t], nullptr);
        vkFreeMemory(dev, ownMems[t], nullptr);
    }
    for (VkImageView v : {texView, rtView}) vkDestroyImageView(dev, v, nullptr);
    for (VkImage i : {texImage, rtImage}) vkDestroyImage(dev, i, nullptr);
    for (VkBuffer bb : {stage, vb}) vkDestroyBuffer(dev, bb, nullptr);
    for (VkDeviceMemory m : {texMem, rtMem, stageMem, vbMem}) vkFreeMemory(dev, m, nullptr);
    return fps;
}

// ---------------------------------------------------------------------------
// RGB to YUV

// The conversion the compute pass does (BT.709 studio range, NV12).
void CpuRgbToNv12(const uint8_t* Rgba, uint32_t W, uint32_t H, uint8_t* Out) {
    auto ycc = [](const uint8_t* p, float& y, float& cb, float& cr) {
        const float r = p[0] / 255.0f, g = p[1] / 255.0f, b = p[2] / 255.0f;
        const float l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        y = 16 + 219 * l;
        cb = 128 + 224 * (b - l) / 1.8556f;
        cr = 128 + 224 * (r - l) / 1.5748f;
    };
    uint8_t* chroma = Out + size_t(W) * H;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            float l, cb, cr;
            ycc(Rgba + (size_t(y) * W + x) * 4, l, cb, cr);
            Out[size_t(y) * W + x] = uint8_t(std::lround(l));
        }
    for (uint32_t y = 0; y < H; y += 2)
        for (uint32_t x = 0; x < W; x += 2) {
            float sb = 0, sr = 0;
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t px = std::min(x + (k & 1), W - 1), py = std::min(y + (k >> 1), H - 1);
                float l, cb, cr;
                ycc(Rgba + (size_t(py) * W + px) * 4, l, cb, cr);
                sb += cb;
                sr += cr;
            }
            chroma[size_t(y / 2) * W + x] = uint8_t(std::lround(sb / 4));
            chroma[size_t(y / 2) * W + x + 1] = uint8_t(std::lround(sr / 4));
        }
}

double GpuYuvMegapixels(TRendererSetup& S, int Runs) {
    const std::vector<uint8_t> pixels = SourcePixels(cWidth, cHeight);
    TQMX_Renderer_Texture source, nv12;
    if (!S.Texture(source, cWidth, cHeight, GPU_FORMAT_R8G8B8A8_UNORM, GPU_RESOURCE_FLAG_NONE, &pixels) ||
        !S.Texture(nv12, cWidth, cHeight, GPU_FORMAT_NV12, GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, nullptr))
        return 0;
    auto run = [&] {
        S.R.D3D12_CommandManager_EnterBeginRecording(&S.Graphics, true);
        S.Yuv->DescriptorHandle_First();
        S.R.D3D12_DrawTexturedQuadOnTexture(nv12, 1, source, false, QString(), 0, false, false);
        S.R.D3D12_CommandManager_EndExecuteAndLeave(&S.Graphics, true);
    };
    run();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Runs; ++i) run();
    const double mps = Runs * double(cWidth) * cHeight / 1e6 / Seconds(start);
    source.Release();
    nv12.Release();
    return mps;
}

double CpuYuvMegapixels(int Runs) {
    const std::vector<uint8_t> pixels = SourcePixels(cWidth, cHeight);
    std::vector<uint8_t> out(size_t(cWidth) * cHeight * 3 / 2);
    CpuRgbToNv12(pixels.data(), cWidth, cHeight, out.data());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Runs; ++i) CpuRgbToNv12(pixels.data(), cWidth, cHeight, out.data());
    const double mps = Runs * double(cWidth) * cHeight / 1e6 / Seconds(start);
    volatile uint8_t keep = out[out.size() / 2];
    (void)keep;
    return mps;
}

#undef VKB_CHECK

// Each round's ratio of the image objects to the minimal program.
std::vector<double> ObjectRatios() {
    std::vector<double> ratios;
    for (size_t r = 0; r < ObjectRoundFps.size() && r < ObjectVulkanRoundFps.size(); ++r)
        if (ObjectVulkanRoundFps[r] > 0) ratios.push_back(ObjectRoundFps[r] / ObjectVulkanRoundFps[r]);
    return ratios;
}

// Each round's ratio of the image objects to the minimal program drawing
// each quad with its own texture.
std::vector<double> ObjectPerTextureRatios() {
    std::vector<double> ratios;
    for (size_t r = 0; r < ObjectRoundFps.size() && r < ObjectPerTextureRoundFps.size(); ++r)
        if (ObjectPerTextureRoundFps[r] > 0) ratios.push_back(ObjectRoundFps[r] / ObjectPerTextureRoundFps[r]);
    return ratios;
}

void PrintObjectRounds() {
    std::printf("image objects rounds ratio");
    for (double r : ObjectRatios()) std::printf(" %.2f", r);
    std::printf("\n");
    // Context for the ratio above: how much of the gap the driver's cost of
    // a texture change per draw makes.
    std::printf(
        "quads vulkan own textures %.2f frames/s (the minimal program's 1000 quads, each with its own "
        "%ux%u texture, one descriptor set bound per quad; %.2f of its one-texture rate)\n",
        Median(ObjectPerTextureRoundFps), cTex, cTex,
        Median(ObjectVulkanRoundFps) > 0 ? Median(ObjectPerTextureRoundFps) / Median(ObjectVulkanRoundFps) : 0.0);
    std::printf("image objects rounds per-texture reference ratio");
    for (double r : ObjectPerTextureRatios()) std::printf(" %.2f", r);
    std::printf("\n");
}

}  // namespace

// Presents of a swap chain on a 512 x 360 window of a virtual X server
// made with v-sync (FIFO: the display's rate) and without it (MAILBOX or
// IMMEDIATE), taking turns in rounds, each present cleared and waited for.
double PresentFps(TGpuDevice& Device, TGpuCommandQueue& Queue, zeltest::XcbTestWindow& Window, bool VSync, int Frames,
                  std::string& Mode) {
    TGpuSwapChainDesc desc;
    desc.BufferCount = 3;
    desc.VerticalSync = VSync;
    TGpuSwapChainPtr chain;
    if (GpuFailed(Device.CreateSwapChainForXcbWindow(&Queue, {Window.Connection(), Window.Window()}, desc, chain)))
        return 0;
    Mode = chain->PresentModeName();
    const uint32_t count = chain->GetDesc().BufferCount;
    TGpuDescriptorHeapPtr rtvs;
    std::shared_ptr<TGpuFence> fence;
    TGpuCommandAllocatorPtr allocator;
    TGpuGraphicsCommandListPtr list;
    if (GpuFailed(Device.CreateDescriptorHeap({TGpuDescriptorHeapType::Rtv, count, 0, 0}, rtvs)) ||
        GpuFailed(Device.CreateFence(0, 0, fence)) ||
        GpuFailed(Device.CreateCommandAllocator(TGpuCommandListType::Direct, allocator)) ||
        GpuFailed(Device.CreateCommandList(0, TGpuCommandListType::Direct, allocator.get(), nullptr, list)))
        return 0;
    list->Close();
    const uint32_t step = Device.GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::Rtv);
    uint64_t value = 0;
    const float colour[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < Frames; ++f) {
        const uint32_t index = chain->GetCurrentBackBufferIndex();
        TGpuResourcePtr buffer;
        if (GpuFailed(chain->GetBuffer(index, buffer))) return 0;
        TGpuCpuDescriptorHandle rtv = rtvs->GetCPUDescriptorHandleForHeapStart();
        rtv.ptr += size_t(index) * step;
        Device.CreateRenderTargetView(buffer.get(), nullptr, rtv);
        allocator->Reset();
        list->Reset(allocator.get(), nullptr);
        TGpuResourceTransitionBarrier toTarget{buffer.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                               GPU_RESOURCE_STATE_PRESENT, GPU_RESOURCE_STATE_RENDER_TARGET};
        list->ResourceBarrier(1, &toTarget);
        list->ClearRenderTargetView(rtv, colour, 0, nullptr);
        TGpuResourceTransitionBarrier toPresent{buffer.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                                GPU_RESOURCE_STATE_RENDER_TARGET, GPU_RESOURCE_STATE_PRESENT};
        list->ResourceBarrier(1, &toPresent);
        list->Close();
        TGpuGraphicsCommandList* lists[] = {list.get()};
        Queue.ExecuteCommandLists(1, lists);
        if (GpuFailed(chain->Present(VSync ? 1 : 0, 0))) return 0;
        Queue.Signal(fence.get(), ++value);
        zelgpu::TGpuEvent done;
        fence->SetEventOnCompletion(value, &done);
        done.Wait(10000);
    }
    return Frames / Seconds(start);
}

int PresentMain(int Frames) {
    zeltest::XcbTestWindow window(512, 360);
    if (!window.Usable()) {
        std::fprintf(stderr, "present: no virtual X server (Xvfb) could be started\n");
        return 1;
    }
    TGpuDevicePtr device;
    if (GpuFailed(TGpuDevice::Create({}, device)) || !device->SupportsPresentation()) {
        std::fprintf(stderr, "present: no Vulkan device with window surfaces\n");
        return 1;
    }
    TGpuCommandQueueDesc qd;
    qd.Type = TGpuCommandListType::Direct;
    TGpuCommandQueuePtr queue;
    if (GpuFailed(device->CreateCommandQueue(qd, queue))) return 1;
    std::vector<double> on, off;
    std::string modeOn, modeOff;
    for (int round = 0; round < 5; ++round) {
        on.push_back(PresentFps(*device, *queue, window, true, Frames, modeOn));
        off.push_back(PresentFps(*device, *queue, window, false, Frames, modeOff));
    }
    const double a = Median(on), b = Median(off);
    std::printf("present v-sync on   %.1f frames/s (%s, the display's rate; 512x360, median of 5 rounds)\n", a,
                modeOn.c_str());
    std::printf("present v-sync off  %.1f frames/s (%s)\n", b, modeOff.c_str());
    std::printf("ratio vsync_off = %.2f\n", a > 0 ? b / a : 0.0);
    return a > 0 && b > 0 ? 0 : 1;
}

// The scene pass with one, two and four heads side by side in the same
// 1920 x 1080 frame target, taking turns in rounds: the medians' ratios of
// two and four heads to one head.
int HeadsMain(int Frames) {
    QTemporaryDir root;
    qputenv("MIREVO_DATA_ROOT", root.filePath(QStringLiteral("root")).toLocal8Bit());
    InitGlobals();
    TScenePassBench scene;
    if (!scene.Init(true)) return 1;
    constexpr int cHeadRounds = 5;
    const int counts[3] = {1, 2, 4};
    std::vector<double> fps[3];
    for (int round = 0; round < cHeadRounds; ++round)
        for (int i = 0; i < 3; ++i) {
            if (!scene.SetHeads(counts[i])) {
                std::fprintf(stderr, "heads: the renderer did not take %d heads\n", counts[i]);
                return 1;
            }
            fps[i].push_back(scene.Fps(Frames));
        }
    const double one = Median(fps[0]), two = Median(fps[1]), four = Median(fps[2]);
    std::printf("scene pass 1 head   %.2f frames/s (1000 quads, 1920x1080, median of %d rounds)\n", one, cHeadRounds);
    std::printf("scene pass 2 heads  %.2f frames/s (side by side, same frame target)\n", two);
    std::printf("scene pass 4 heads  %.2f frames/s\n", four);
    std::printf("ratio heads_2 = %.2f\n", one > 0 ? two / one : 0.0);
    std::printf("ratio heads_4 = %.2f\n", one > 0 ? four / one : 0.0);
    return 0;
}

int Main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (argc > 2 && std::strcmp(argv[2], "heads") == 0) return HeadsMain(frames);
    if (argc > 2 && std::strcmp(argv[2], "vulkan_alone") == 0) {
        std::printf("quads vulkan        %.2f frames/s\n", VulkanQuadsFps(frames, 1, nullptr, nullptr));
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[2], "present") == 0) return PresentMain(std::max(frames, 60));
    // The scene pass and the minimal program take turns in rounds.
    constexpr int cRounds = 7;
    // "scene" as the second argument runs the scene pass alone (profiling).
    if (argc > 2 && std::strcmp(argv[2], "scene") == 0) {
        TScenePassBench scene;
        if (!scene.Init()) return 1;
        std::printf("scene pass          %.2f frames/s (%s)\n", scene.Fps(frames),
                    scene.BaseTechniques() ? "base effect files" : "built-in passes");
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[2], "objects") == 0) {
        const double fps = ImageObjectsFps(frames, cRounds);
        std::printf("image objects       %.2f frames/s (%d loaded)\n", fps, LoadedImageObjects);
        PrintObjectRounds();
        std::printf("ratio image_objects = %.2f\n", Median(ObjectRatios()));
        std::printf("ratio image_objects_per_texture_reference = %.2f\n", Median(ObjectPerTextureRatios()));
        std::printf("ratio highlight_one = %.2f\n", HighlightFps[0] > 0 ? HighlightFps[1] / HighlightFps[0] : 0.0);
        std::printf("ratio highlight_all = %.2f\n", HighlightFps[0] > 0 ? HighlightFps[2] / HighlightFps[0] : 0.0);
        return 0;
    }
    // "quads" runs the renderer's quads' rounds against the minimal program
    // alone and prints their ratio; "quads_alone" the renderer's quads
    // alone (profiling).
    const bool quadsOnly = argc > 2 && std::strcmp(argv[2], "quads") == 0;
    const bool quadsAlone = argc > 2 && std::strcmp(argv[2], "quads_alone") == 0;
    // "scene_ratio" runs the scene pass's rounds against the minimal program
    // alone and prints their ratio.
    const bool sceneRatioOnly = argc > 2 && std::strcmp(argv[2], "scene_ratio") == 0;
    double yuvGpu = 0;
    std::vector<double> quadsRounds, sceneRounds, vulkanRounds;
    bool quadsDrawn = false, sceneDrawn = false, sceneBase = false, sceneCopied = false;
    double vulkanFps = 0;
    {
        TRendererSetup setup;
        std::unique_ptr<TRendererQuads> quads;
        if (!sceneRatioOnly) {
            if (!setup.Init()) {
                std::fprintf(stderr, "no Vulkan device for the renderer\n");
                return 1;
            }
            quads = std::make_unique<TRendererQuads>(setup);
            if (!quads->Init()) quads.reset();
            if (quadsAlone) std::printf("quads renderer      %.2f frames/s\n", quads ? quads->Round(frames) : 0.0);
            if (!quadsOnly && !quadsAlone) yuvGpu = GpuYuvMegapixels(setup, frames);
        }
        TScenePassBench scene;
        const bool withScene = !quadsOnly && !quadsAlone && scene.Init();
        if (withScene) sceneBase = scene.BaseTechniques();
        // Each round of the minimal program follows one of the renderer's
        // quads and one of the scene pass.
        if (!quadsAlone)
            vulkanFps = VulkanQuadsFps(
                frames, cRounds,
                [&] {
                    if (quads) quadsRounds.push_back(quads->Round(frames));
                    if (withScene) sceneRounds.push_back(scene.Fps(frames));
                },
                &vulkanRounds);
        if (quads) quadsDrawn = quads->Drawn();
        if (withScene) {
            sceneCopied = scene.ComposedByCopy();
            sceneDrawn = scene.Drawn();
            if (!sceneDrawn) std::fprintf(stderr, "scene pass quads: nothing was drawn\n");
        }
        quads.reset();
        if (!sceneRatioOnly) {
            setup.Device->WaitIdle();
            setup.Passes.Release();
            FoundationPeer::FD3D12_VertexData_Quad(setup.R).Release();
        }
    }
    if (quadsAlone) return 0;
    std::vector<double> quadsRatios;
    for (size_t r = 0; r < quadsRounds.size() && r < vulkanRounds.size(); ++r)
        if (vulkanRounds[r] > 0) quadsRatios.push_back(quadsDrawn ? quadsRounds[r] / vulkanRounds[r] : 0.0);
    const double rendererFps = quadsDrawn ? Median(quadsRounds) : 0;
    const auto printQuads = [&] {
        std::printf(
            "quads renderer      %.2f frames/s (1000 textured quads, 1920x1080, median of %d rounds taking "
            "turns with the minimal program)\n",
            rendererFps, cRounds);
        std::printf("quads vulkan        %.2f frames/s (same quads, minimal Vulkan program, median of %d rounds)\n",
                    vulkanFps, cRounds);
        std::printf("quads rounds        ratio");
        for (double r : quadsRatios) std::printf(" %.2f", r);
        std::printf("\n");
    };
    if (quadsOnly) {
        printQuads();
        std::printf("ratio quads = %.2f\n", Median(quadsRatios));
        return 0;
    }
    std::vector<double> sceneRatios;
    for (size_t r = 0; r < sceneRounds.size() && r < vulkanRounds.size(); ++r)
        if (vulkanRounds[r] > 0) sceneRatios.push_back(sceneDrawn ? sceneRounds[r] / vulkanRounds[r] : 0.0);
    const double sceneFps = sceneDrawn ? Median(sceneRounds) : 0;
    if (sceneRatioOnly) {
        std::printf("quads vulkan        %.2f frames/s\n", vulkanFps);
        std::printf("scene pass          %.2f frames/s (%s, composed by %s)\n", sceneFps,
                    sceneBase ? "base effect files" : "built-in passes", sceneCopied ? "copy" : "draw");
        std::printf("scene pass rounds   ratio");
        for (double r : sceneRatios) std::printf(" %.2f", r);
        std::printf("\nratio scene_pass = %.2f\n", Median(sceneRatios));
        return 0;
    }
    const double objectsFps = ImageObjectsFps(frames, cRounds);
    const double yuvCpu = CpuYuvMegapixels(frames);
    printQuads();
    std::printf(
        "scene pass          %.2f frames/s (same quads through scene pass and composition, %s, composed by %s, "
        "median of %d rounds taking turns with the minimal program)\n",
        sceneFps, sceneBase ? "base effect files" : "built-in passes", sceneCopied ? "copy" : "draw", cRounds);
    std::printf("scene pass rounds   ratio");
    for (double r : sceneRatios) std::printf(" %.2f", r);
    std::printf("\n");
    std::printf(
        "image objects       %.2f frames/s (%d of 1000 image objects loaded, prepared and drawn through the "
        "scene pass, median of %d rounds taking turns with the minimal program)\n",
        objectsFps, LoadedImageObjects, cRounds);
    PrintObjectRounds();
    std::printf(
        "highlight           %.2f / %.2f / %.2f frames/s (image objects, status display off / "
        "address 0 / all %d selected, median of 5 rounds taking turns)\n",
        HighlightFps[0], HighlightFps[1], HighlightFps[2], LoadedImageObjects);
    std::printf("rgb_to_yuv gpu      %.1f Mpixel/s (1920x1080 to NV12, waited)\n", yuvGpu);
    std::printf("rgb_to_yuv cpu      %.1f Mpixel/s (plain C++ loop)\n", yuvCpu);
    std::printf("ratio quads = %.2f\n", Median(quadsRatios));
    std::printf("ratio scene_pass = %.2f\n", Median(sceneRatios));
    std::printf("ratio image_objects = %.2f\n", Median(ObjectRatios()));
    std::printf("ratio image_objects_per_texture_reference = %.2f\n", Median(ObjectPerTextureRatios()));
    std::printf("ratio rgb_to_yuv = %.2f\n", yuvCpu > 0 ? yuvGpu / yuvCpu : 0.0);
    std::printf("ratio highlight_one = %.2f\n", HighlightFps[0] > 0 ? HighlightFps[1] / HighlightFps[0] : 0.0);
    std::printf("ratio highlight_all = %.2f\n", HighlightFps[0] > 0 ? HighlightFps[2] / HighlightFps[0] : 0.0);
    return 0;
}

}  // namespace renderer_quads_bench

#pragma GCC diagnostic pop

ZEL_BENCH_PROGRAM(renderer_quads_bench);
