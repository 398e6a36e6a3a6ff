#pragma once
// A renderer initialised on the machine's Vulkan device with the validation
// layer on (any message fails the test), its render timer switched off so
// the test records on its command managers alone; textures, depth surfaces
// and read-backs made with the renderer's own heaps.

#include "RendererCoreFixture.h"

#include "foundation/Global_DataFolders.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "services/ShaderServices.h"
#include "support/TestSupport.h"

#include <QDir>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "support/RendererTestPeer.h"

namespace rendertest {

class RendererGpuTest : public RendererTest {
protected:
    // Base effect files are looked for in ShaderFolder (none beside the test
    // program): the build's "ZEL Shaders" unless a test names another.
    // PresetManagers: with the multi-head preset managers (their files in
    // the multi-head preset folder).
    void MakeGpuRenderer(const QString& ShaderFolder = QString(), bool PresetManagers = false) {
        FSavedShaders = Path_Shaders;
        Path_Shaders = ShaderFolder.isEmpty() ? BuiltShaderFolder() : ShaderFolder;
        std::memset(static_cast<void*>(&FStatus), 0, sizeof FStatus);
        FStatus.S.Background_Color = TD3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
        TQMX_RendererEnvironment environment = Environment(false);
        environment.CreatePresetManagers = PresetManagers;
        Renderer = std::make_unique<TQMX_D3D_Renderer>(&FStatus, environment);
        RendererPeer::FD3D12_EnableValidation(*Renderer) = true;
        RendererPeer::FD3D12_AllowRaytracing(*Renderer) = Raytracing;
        RendererPeer::FD3D12_DebugMessageHook(*Renderer) = [messages = FMessages](int, const std::string& Text) {
            std::lock_guard<std::mutex> guard(messages->Lock);
            messages->Texts.push_back(Text);
        };
        RenderWindow.SetClientSize(QSize(32, 32));
        Renderer->UseOwnDeviceBackend();
        ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
        Renderer->SetRenderer_TimerEnabled(false);
        // A root signature that goes drops the render states built on it, as
        // the program's start-up wires it.
        TShaderServices shaders = ShaderServices();
        shaders.ShaderManagerRootSignatureRemove = [](const void* Record) {
            if (TQMX_D3D12_Shader_Manager* manager = GlobalShaderManager) manager->RootSignature_Remove(Record);
        };
        SetShaderServices(shaders);
    }
    // False: the device opens without ray tracing (the path of devices
    // that have none).
    bool Raytracing = true;
    static QString BuiltShaderFolder() { return zeltest::buildDir() + QStringLiteral("/src/ZEL Shaders"); }
    void TearDown() override {
        Surfaces.clear();
        Depths.clear();
        Textures.clear();
        RendererTest::TearDown();
        if (!FSavedShaders.isNull()) Path_Shaders = FSavedShaders;
        std::lock_guard<std::mutex> guard(FMessages->Lock);
        for (const std::string& m : FMessages->Texts) ADD_FAILURE() << "validation: " << m;
    }

    // A texture of Width x Height RGBA pixels (none: uninitialised), with a
    // render-target view when asked for.
    TQMX_Renderer_Texture& MakeTexture(const char* Name, uint32_t Width, uint32_t Height,
                                       const std::vector<uint8_t>& Pixels, bool RenderTarget,
                                       zelgpu::TGpuFormat Format = zelgpu::GPU_FORMAT_R8G8B8A8_UNORM) {
        using namespace zelgpu;
        TQMX_D3D_Renderer& R = *Renderer;
        Textures.push_back(std::make_unique<TQMX_Renderer_Texture>());
        TQMX_Renderer_Texture& t = *Textures.back();
        t.Prepare();
        TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(Format, Width, Height, 1, 1,
                                                        RenderTarget ? GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET : 0);
        EXPECT_GE(
            R.D3D12_CreateOrUpdate_Texture_WaitFor(
                QString::fromLatin1(Name), &t, desc, TGpuShaderResourceViewDesc{}, TGpuHeapType::Default,
                R.D3D12_DescriptorHeap_CPU_CBV_SRV_UAV(), RenderTarget ? R.D3D12_DescriptorHeap_CPU_RTV_RTs() : nullptr,
                GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, R.D3D12_CommandManager_Copy(),
                Pixels.empty() ? nullptr : Pixels.data(), Pixels.size(), uint64_t(Width) * 4),
            0);
        return t;
    }
    TQMX_Renderer_Surface& SurfaceOf(TQMX_Renderer_Texture& T) {
        Surfaces.push_back(std::make_unique<TQMX_Renderer_Surface>());
        T.GetSurfaceLevel(0, *Surfaces.back());
        Surfaces.back()->DebugName = T.DebugName;
        return *Surfaces.back();
    }
    // A D32 depth surface with its depth-stencil view.
    TQMX_Renderer_DepthStencilSurface& MakeDepth(const char* Name, uint32_t Width, uint32_t Height) {
        using namespace zelgpu;
        TQMX_D3D_Renderer& R = *Renderer;
        Depths.push_back(std::make_unique<TQMX_Renderer_DepthStencilSurface>());
        TQMX_Renderer_DepthStencilSurface& d = *Depths.back();
        const TGpuResourceDesc desc =
            TGpuResourceDesc::Tex2D(GPU_FORMAT_D32_FLOAT, Width, Height, 1, 1, GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
        TGpuResourcePtr resource;
        TGpuHeapProperties heap;
        heap.Type = TGpuHeapType::Default;
        TGpuClearValue clear;
        clear.Format = GPU_FORMAT_D32_FLOAT;
        EXPECT_EQ(R.D3D12_Device()->CreateCommittedResource(heap, 0, desc, GPU_RESOURCE_STATE_COMMON, &clear, resource),
                  S_OK);
        CheckCreate_IQMX_Renderer_D3D12_Resource(d.DepthSurface.Surface12, QString::fromLatin1(Name));
        d.DepthSurface.Surface12->GPUResource = resource;
        d.DepthSurface.Surface12->GPUResource_Desc = desc;
        d.DepthSurface.Surface12->DebugName_GPU = QString::fromLatin1(Name);
        d.DepthSurface.DebugName = QString::fromLatin1(Name);
        EXPECT_TRUE(d.CheckSetDescriptorHandle_DSV(R.D3D12_DescriptorHeap_CPU_DSV(), false));
        R.D3D12_Device()->CreateDepthStencilView(resource.get(), nullptr, d.DSVDescriptorHandle12);
        return d;
    }
    // Records on the graphics list (opened and executed around Body).
    template <class F>
    void RecordGraphics(F Body) {
        TQMX_D3D12_Renderer_CommandManager* m = Renderer->D3D12_CommandManager_Graphics();
        ASSERT_EQ(Renderer->D3D12_CommandManager_EnterBeginRecording(m, false), S_OK);
        Body(*m->Renderer_CommandList());
        m->Renderer_CommandList()->ResetActiveRendertargets();
        ASSERT_EQ(Renderer->D3D12_CommandManager_EndExecuteAndLeave(m, true), S_OK);
    }
    // The bytes of a texture's sub-resource (its first: the RGBA texels of
    // level 0), rows packed.
    std::vector<uint8_t> ReadBack(TQMX_Renderer_Texture& T, uint32_t Subresource = 0) {
        using namespace zelgpu;
        TQMX_D3D_Renderer& R = *Renderer;
        TQMX_Renderer_D3D12_Resource& r = *T.Texture12;
        const TGpuResourceDesc desc = r.GPUResource->GetDesc();
        TGpuPlacedSubresourceFootprint fp;
        uint32_t rows = 0;
        uint64_t rowBytes = 0, total = 0;
        R.D3D12_Device()->GetCopyableFootprints(desc, Subresource, 1, 0, &fp, &rows, &rowBytes, &total);
        TGpuResourcePtr buffer;
        TGpuHeapProperties heap;
        heap.Type = TGpuHeapType::Readback;
        EXPECT_EQ(R.D3D12_Device()->CreateCommittedResource(heap, 0, TGpuResourceDesc::Buffer(total),
                                                            GPU_RESOURCE_STATE_COPY_DEST, nullptr, buffer),
                  S_OK);
        RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
            R.D3D12_ResourceBarrier(&L, &r, 0, GPU_RESOURCE_STATE_COPY_SOURCE);
            TGpuTextureCopyLocation dst, src;
            dst.pResource = buffer.get();
            dst.Type = TGpuTextureCopyType::PlacedFootprint;
            dst.PlacedFootprint = fp;
            src.pResource = r.GPUResource.get();
            src.SubresourceIndex = Subresource;
            L.CommandList->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        });
        std::vector<uint8_t> out;
        void* mapped = nullptr;
        EXPECT_EQ(buffer->Map(0, nullptr, &mapped), S_OK);
        for (uint32_t y = 0; y < rows; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(mapped) + fp.Offset + uint64_t(y) * fp.Footprint.RowPitch;
            out.insert(out.end(), row, row + rowBytes);
        }
        buffer->Unmap(0, nullptr);
        return out;
    }
    static uint32_t PixelAt(const std::vector<uint8_t>& P, uint32_t Width, uint32_t X, uint32_t Y) {
        const size_t i = (size_t(Y) * Width + X) * 4;
        return uint32_t(P[i]) | uint32_t(P[i + 1]) << 8 | uint32_t(P[i + 2]) << 16 | uint32_t(P[i + 3]) << 24;
    }

    struct TMessages {
        std::mutex Lock;
        std::vector<std::string> Texts;
    };
    std::shared_ptr<TMessages> FMessages = std::make_shared<TMessages>();
    TMirevo_CompleteGlobalDeviceStatus FStatus;
    std::vector<std::unique_ptr<TQMX_Renderer_Texture>> Textures;
    std::vector<std::unique_ptr<TQMX_Renderer_Surface>> Surfaces;
    std::vector<std::unique_ptr<TQMX_Renderer_DepthStencilSurface>> Depths;

private:
    QString FSavedShaders;
};

// The pixels of a BGRA read-back that differ from those of an RGBA one of
// the same picture (both four bytes a pixel, the same size).
inline int PixelsDifferingAcrossByteOrder(const std::vector<uint8_t>& Bgra, const std::vector<uint8_t>& Rgba) {
    int differ = 0;
    for (size_t i = 0; i + 3 < Bgra.size() && i + 3 < Rgba.size(); i += 4)
        if (Bgra[i] != Rgba[i + 2] || Bgra[i + 1] != Rgba[i + 1] || Bgra[i + 2] != Rgba[i] ||
            Bgra[i + 3] != Rgba[i + 3])
            ++differ;
    return differ;
}

}  // namespace rendertest
