// 3D-model objects on the machine's Vulkan device: the loader loads the
// model of the values into the object with its GPU data, the compute range
// and the animation technique that fits the model; a missing file touches
// neither; the unload unloads the model.
#include "renderer_core/RendererGpuFixture.h"
#include "support/TestEvents.h"

#include "renderer/foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_Object_Drawer.h"

namespace {

class ModelObjectGpuTest : public rendertest::RendererGpuTest {
protected:
    void SetUp() override {
        rendertest::RendererGpuTest::SetUp();
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    void TearDown() override {
        FDrawer.reset();
        if (Renderer && Renderer->FD3D12_Device) Renderer->FD3D12_Device->WaitIdle();
        rendertest::RendererGpuTest::TearDown();
        ZEL_Renderer_Tools_Dll_Unload();
    }
    TQMX_D3D_Image* LoadModel(const QString& File) {
        TQMX_D3D_Image* image = FDrawer->ScreenImage();
        TQMX_D3D_ImageValues v = EmptyImageValues;
        v.LayoutType = mrvlt3DModel;
        v.ThreeDeeModelFile = File;
        image->SetNext_Values(v);
        EXPECT_TRUE(zeltest::WaitUntil([&] { return image->FObjectLoaded.load() && !image->NeedsToLoadObject(); }))
            << zeltest::LogCapture::Texts().join(u'\n').toStdString();
        return image;
    }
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
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* technique = image->FD3D12Obj_ShaderTechnique_Compute.get();
    EXPECT_EQ(technique->UserObjectName(), QStringLiteral("ST_Obj_Compute_9"));
    EXPECT_EQ(technique->GetBaseRootSignature_Compute(), &Renderer->FD3D12_RootSignature_Objects_Compute_ModelAnimation);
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
    EXPECT_FALSE(image->F3DModel_Object->Loaded());
}

}  // namespace
