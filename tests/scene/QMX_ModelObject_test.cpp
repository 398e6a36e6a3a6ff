// Scene objects on the machine's Vulkan device: the loader loads a model
// object's file with its GPU data, the compute range and the animation
// technique that fits the model (a missing file touches neither; the unload
// unloads the model); a prepared frame writes the object's lights buffer.
#include "renderer_core/RendererGpuFixture.h"
#include "support/TestEvents.h"

#include "renderer/foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_Object_Drawer.h"

#include <cstring>
#include <mutex>

namespace {

// Checks what background loading and light preparation leave behind in a drawer's screen image on
// a real GPU device. A test makes the renderer, builds FDrawer on it with the two status structs,
// assigns values through SetNext_Values and polls until the image reports loaded; no test calls
// the load itself. Loaded members are mostly read between Enter_ObjectAccessArea and
// Leave_ObjectAccessArea. FDrawer works on Renderer by raw pointer, so it has to be gone before
// the renderer is torn down.
class ModelObjectGpuTest : public rendertest::RendererGpuTest {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body but still run TearDown, which is
    // why TearDown checks Renderer for null.
    void SetUp() override {
        rendertest::RendererGpuTest::SetUp();
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    void TearDown() override {
        // The drawer goes first, then the device is idled, then the base fixture is torn down. The
        // tools library is unloaded last, the reverse of SetUp.
        FDrawer.reset();
        if (Renderer && Renderer->FD3D12_Device) Renderer->FD3D12_Device->WaitIdle();
        rendertest::RendererGpuTest::TearDown();
        ZEL_Renderer_Tools_Dll_Unload();
    }
    // Returns the drawer's own screen image, so repeated calls yield the same object with new
    // values. A timeout is only an EXPECT failure, and the pointer is returned regardless.
    TQMX_D3D_Image* LoadModel(const QString& File) {
        TQMX_D3D_Image* image = FDrawer->ScreenImage();
        TQMX_D3D_ImageValues v = EmptyImageValues;
        v.LayoutType = mrvlt3DModel;
        v.ThreeDeeModelFile = File;
        image->SetNext_Values(v);
        // Both conditions matter: FObjectLoaded can still be true from the previous model, so
        // NeedsToLoadObject must also have turned false. A missing file ends in this state too.
        EXPECT_TRUE(zeltest::WaitUntil([&] { return image->FObjectLoaded.load() && !image->NeedsToLoadObject(); }))
            << zeltest::LogCapture::Texts().join(u'\n').toStdString();
        return image;
    }
    // Both structs are handed to the drawer by address; declared before FDrawer, they are
    // destroyed after it.
    TMirevo_CompleteObjectDeviceStatus FObjectStatus{};
    TMirevo_CompleteSceneDeviceStatus FSceneStatus{};
    std::unique_ptr<TQMX_Object_Drawer> FDrawer;
};

TEST_F(ModelObjectGpuTest, TheLoaderLoadsTheModelWithItsComputeRangeAndTechnique) {
    MakeGpuRenderer();
    zeltest::LogCapture log;
    Renderer->FDontLoadObjectsTime.store(0);
    FDrawer = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 9, &FObjectStatus, &FSceneStatus);

    // A missing file: the load error, no range, no technique.
    TQMX_D3D_Image* image = LoadModel(zeltest::testDataDir() + QStringLiteral("/3dmodels/none.obj"));
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        return log.CountContaining(QStringLiteral("3D-Model [none.obj] 3DModel_Object.Load error: FAILED")) == 1;
    })) << log.Texts().join(u'\n').toStdString();
    ASSERT_TRUE(image->Enter_ObjectAccessArea(-1));
    EXPECT_TRUE(image->DescriptorHeap(TQMX_D3D_Image::dhsGPU_CBV_SRV_UAV_Compute)->IsNil());
    EXPECT_EQ(image->FD3D12Obj_ShaderTechnique_Compute, nullptr);
    image->Leave_ObjectAccessArea();

    // The cube (node meshing, with tangents).
    image = LoadModel(zeltest::testDataDir() + QStringLiteral("/3dmodels/textured_cube.obj"));
    ASSERT_TRUE(image->Enter_ObjectAccessArea(-1));
    ASSERT_NE(image->F3DModel_Object, nullptr);
    EXPECT_TRUE(image->F3DModel_Object->LoadedAndPrepared());
    EXPECT_EQ(image->DescriptorHeap(TQMX_D3D_Image::dhsGPU_CBV_SRV_UAV_Compute)->NumDescriptors(), 9u);
    ASSERT_NE(image->FD3D12Obj_ShaderTechnique_Compute, nullptr);
    // Kept beyond this access area so that the skinned load below can be compared by identity.
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* technique = image->FD3D12Obj_ShaderTechnique_Compute.get();
    EXPECT_EQ(technique->UserObjectName(), QStringLiteral("ST_Obj_Compute_9"));
    EXPECT_EQ(technique->GetBaseRootSignature_Compute(),
              &Renderer->FD3D12_RootSignature_Objects_Compute_ModelAnimation);
    // The trailing comma is part of the match: without it, "NodeMeshing_N" would also be found
    // inside "NodeMeshing_NTB".
    EXPECT_TRUE(technique->Description().contains(image->F3DModel_Object->VertexFormat_NTB()
                                                      ? QStringLiteral("Basic_3DModel_NodeMeshing_NTB,")
                                                      : QStringLiteral("Basic_3DModel_NodeMeshing_N,")))
        << technique->Description().toStdString();
    image->Leave_ObjectAccessArea();

    // A skinned model reuses the technique object with the skinning technique.
    image = LoadModel(zeltest::testDataDir() + QStringLiteral("/3dmodels/skinned_strip.gltf"));
    ASSERT_TRUE(image->Enter_ObjectAccessArea(-1));
    EXPECT_EQ(image->FD3D12Obj_ShaderTechnique_Compute.get(), technique);
    EXPECT_TRUE(image->F3DModel_Object->HasBonesAndWeights());
    EXPECT_TRUE(technique->Description().contains(QStringLiteral("Basic_3DModel_Skinning_")));
    image->Leave_ObjectAccessArea();

    image->Assign_Nil();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !image->FObjectLoaded.load() && Renderer->Reference_Count() == 0; }));
    // The model object itself survives the unload and merely reports that it is no longer loaded.
    EXPECT_FALSE(image->F3DModel_Object->Loaded());
}

TEST_F(ModelObjectGpuTest, PreparedLightsReachTheObjectsLightsBuffer) {
    MakeGpuRenderer();
    Renderer->FDontLoadObjectsTime.store(0);
    FDrawer = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 2, &FObjectStatus, &FSceneStatus);
    TQMX_D3D_Image* image = FDrawer->ScreenImage();
    TQMX_D3D_ImageValues v = EmptyImageValues;
    v.ImageDirect[0] = QStringLiteral("/tmp/a.png");
    image->SetNext_Values(v);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return image->FObjectLoaded.load() && image->D3D12_Ready(); }));

    TMirevo_CompleteLightDeviceStatus light;
    // Fields not set below stay zero.
    std::memset(static_cast<void*>(&light), 0, sizeof light);
    light.S.LightType = ltSpot;
    light.S.Range = 10;
    light.S.Phi = 30;
    light.S.ConnectedToObject_Nr = -1;
    std::mutex lock;
    std::atomic<int64_t> total{0};
    // Only device 4 resolves to a light; any other number gives null.
    image->FLightsEnvironment.LightDevice = [&](int a) { return a == 4 ? &light : nullptr; };
    image->FLightsEnvironment.LightDevicesLock = &lock;
    image->FLightsEnvironment.TotalLights = &total;
    TQMX_LightsArray& used = FObjectStatus.S.SetParametersStatus.UsedLights;
    // Two slots are in use but the first holds -1, so just one light can be prepared. It must land
    // in entry 0 of the buffer, not in entry 1 to match its slot.
    used.LightsCount = 2;
    used.Lights[0] = -1;
    used.Lights[1] = 4;

    ASSERT_TRUE(image->Enter_ObjectAccessArea(-1));
    EXPECT_EQ(image->PrepareLights(false), 1);
    void* mapped = nullptr;
    ASSERT_GE(image->FD3D12Obj_ConstantBuffer_Lights_GPU.Map(&mapped), 0);
    ASSERT_NE(mapped, nullptr);
    int32_t types[2];
    // Entry n keeps its type at n * cQMX_LightsBufferEntrySize + Type. The values are copied out
    // because the mapped pointer must not be read after Unmap.
    std::memcpy(&types[0], static_cast<uint8_t*>(mapped) + QMXLightsBuffer::Type, 4);
    std::memcpy(&types[1], static_cast<uint8_t*>(mapped) + cQMX_LightsBufferEntrySize + QMXLightsBuffer::Type, 4);
    image->FD3D12Obj_ConstantBuffer_Lights_GPU.Unmap();
    image->Leave_ObjectAccessArea();
    // Slot 1's spot light has moved up to entry 0 with type 2, and entry 1 reads 0.
    EXPECT_EQ(types[0], 2);
    EXPECT_EQ(types[1], 0);
    EXPECT_EQ(total.load(), 1);
}

}  // namespace
