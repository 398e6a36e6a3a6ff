// Scene objects on the machine's Vulkan device: the loader loads a model
// object's file with its GPU data, the compute range and the animation
// technique that fits the model (a missing file touches neither; the unload
// unloads the model); a prepared frame writes the object's lights buffer;
// an object joins a ray-tracing scene with its root arguments, while the
// device (tier 0) runs no ray-traced pass.
#include "renderer_core/RendererGpuFixture.h"
#include "support/TestEvents.h"

#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DXR.h"
#include "scene/QMX_Object_Drawer.h"

#include <cstring>
#include <mutex>
#include <thread>
#include "support/RendererTestPeer.h"

namespace {

// Exercises scene objects on a real device by driving them from outside: a test builds the
// renderer, then a drawer, hands a values record to the drawer's image and waits until the loader
// thread has worked it off. Only then does it read the image's members, between entering and
// leaving the object access area. The fixture brackets this with the load and unload of the
// renderer tools library, which has to succeed before a renderer is made. The object and scene
// records belong to the fixture and reach the drawer by pointer, so a test changes an object's
// input by writing to them. The last test needs no device and checks plain functions on numbers.
class SceneObjectPartsGpuTest : public rendertest::RendererGpuTest {
protected:
    void SetUp() override {
        rendertest::RendererGpuTest::SetUp();
        QString text;
        // A fatal failure here makes googletest skip the test body but still run TearDown, which
        // is why TearDown checks Renderer for null.
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    void TearDown() override {
        // The drawer was built with a raw pointer to the renderer, so it goes first, while the
        // renderer still exists. The wait then lets the GPU finish before the base class tears
        // down.
        FDrawer.reset();
        if (Renderer && Renderer->D3D12_Device()) Renderer->D3D12_Device()->WaitIdle();
        rendertest::RendererGpuTest::TearDown();
        ZEL_Renderer_Tools_Dll_Unload();
    }
    // Both conditions of the wait are needed: with an earlier model still loaded, FObjectLoaded
    // alone would be true at once, and the pending request shows that the new file is not in yet.
    // A missing file ends the wait too. A timeout is only recorded as a failure, so the caller
    // still gets the image and runs on.
    TQMX_D3D_Image* LoadModel(const QString& File) {
        TQMX_D3D_Image* image = FDrawer->ScreenImage();
        TQMX_D3D_ImageValues v = EmptyImageValues;
        v.LayoutType = mrvlt3DModel;
        v.ThreeDeeModelFile = File;
        image->SetNext_Values(v);
        // Importing a model takes seconds under the sanitizers.
        EXPECT_TRUE(
            zeltest::WaitUntil([&] { return image->FObjectLoaded.load() && !image->NeedsToLoadObject(); }, 60000))
            << zeltest::LogCapture::Texts().join(u'\n').toStdString();
        return image;
    }
    // Declared before FDrawer because members are destroyed in reverse order: the drawer holds the
    // addresses of both records and must not outlive them.
    TMirevo_CompleteObjectDeviceStatus FObjectStatus{};
    TMirevo_CompleteSceneDeviceStatus FSceneStatus{};
    std::unique_ptr<TQMX_Object_Drawer> FDrawer;
};

TEST_F(SceneObjectPartsGpuTest, TheLoaderLoadsTheModelWithItsComputeRangeAndTechnique) {
    MakeGpuRenderer();
    zeltest::LogCapture log;
    RendererPeer::FDontLoadObjectsTime(*Renderer).store(0);
    FDrawer = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 9, &FObjectStatus, &FSceneStatus);

    // A missing file: the load error, no range, no technique.
    TQMX_D3D_Image* image = LoadModel(zeltest::testDataDir() + QStringLiteral("/3dmodels/none.obj"));
    // LoadModel waits for the object's flags, not for the log, so the error line is polled for
    // separately.
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        return log.CountContaining(QStringLiteral("3D-Model [none.obj] 3DModel_Object.Load error: FAILED")) == 1;
    })) << log.Texts().join(u'\n').toStdString();
    // Entering can fail, and a fatal check leaves the test then, so Leave_ObjectAccessArea is
    // never reached without a successful entry.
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
    // The raw pointer is kept beyond this access area to show later that the skinned model's load
    // kept the same object.
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* technique = image->FD3D12Obj_ShaderTechnique_Compute.get();
    // The suffix is the address given to the drawer above, 9.
    EXPECT_EQ(technique->UserObjectName(), QStringLiteral("ST_Obj_Compute_9"));
    EXPECT_EQ(technique->GetBaseRootSignature_Compute(),
              &Renderer->D3D12_RootSignature_Objects_Compute_ModelAnimation());
    // The expected name follows the format the loaded model reports. The comma belongs to the
    // search text: without it, "NodeMeshing_N" would also be found in "NodeMeshing_NTB".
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

    // The nil record only requests the unload, which the loader thread carries out. A loaded
    // object stays on the renderer's reference list until its unload ends, so a count of 0 marks
    // the end.
    image->Assign_Nil();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !image->FObjectLoaded.load() && Renderer->Reference_Count() == 0; }));
    // The unload empties the model object but keeps it, so the pointer is still usable here.
    EXPECT_FALSE(image->F3DModel_Object->Loaded());
}

TEST_F(SceneObjectPartsGpuTest, PreparedLightsReachTheObjectsLightsBuffer) {
    MakeGpuRenderer();
    RendererPeer::FDontLoadObjectsTime(*Renderer).store(0);
    FDrawer = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 2, &FObjectStatus, &FSceneStatus);
    TQMX_D3D_Image* image = FDrawer->ScreenImage();
    // A text object: loaded with its GPU set, nothing of it drawn.
    TQMX_D3D_ImageValues v = EmptyImageValues;
    v.LayoutType = mrvltText;
    v.SurfaceFont_Text = QStringLiteral("lit");
    image->SetNext_Values(v);
    // D3D12_Ready is awaited as well because the test maps the object's GPU buffer further down.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return image->FObjectLoaded.load() && image->D3D12_Ready(); }));
    EXPECT_EQ(image->GetSurfaceFont_TextData(), QStringLiteral("lit"));

    TMirevo_CompleteLightDeviceStatus light;
    // Zeroes the padding along with the fields; the cast to void* avoids the compiler's warning
    // about clearing a class type this way.
    std::memset(static_cast<void*>(&light), 0, sizeof light);
    light.S.LightType = ltSpot;
    light.S.Range = 10;
    light.S.Phi = 30;
    light.S.ConnectedToObject_Nr = -1;
    // Stands in for the object device: the one light at 4, its lock and the
    // frame's total.
    struct OneLight : IQMX_LightDevices {
        TMirevo_CompleteLightDeviceStatus* Light;
        std::mutex Lock;
        std::atomic<int32_t> Total{0};
        explicit OneLight(TMirevo_CompleteLightDeviceStatus* L) : Light(L) {}
        // Any address but 4 yields null, so a lookup of another one finds no light.
        TMirevo_CompleteLightDeviceStatus* LightDeviceAt(int a) override { return a == 4 ? Light : nullptr; }
        std::mutex* LightDevicesLock() override { return &Lock; }
        std::atomic<int32_t>* FrameLightsCount() override { return &Total; }
    } devices(&light);
    std::atomic<int32_t>& total = devices.Total;
    image->FLightDevices = &devices;
    // A reference into the record the drawer points to: later edits of the list reach the next
    // PrepareLights call without another hand-over.
    TQMX_LightsArray& used = FObjectStatus.S.SetParametersStatus.UsedLights;
    used.LightsCount = 2;
    // The first slot is empty and the second names light 4. The checks below expect that light in
    // the buffer's first entry, so empty slots leave no gap.
    used.Lights[0] = -1;
    used.Lights[1] = 4;

    TQMX_Renderer_ConstantBuffer_GPU& ring = image->FD3D12Obj_ConstantBuffer_Lights_GPU;
    // The bound entry's first two light types and the first light's range.
    const auto bound = [&ring](int32_t(&Types)[2], float& Range) {
        void* mapped = nullptr;
        ASSERT_GE(ring.Map(&mapped), 0);
        ASSERT_NE(mapped, nullptr);
        const auto* bytes = static_cast<const uint8_t*>(mapped);
        std::memcpy(&Types[0], bytes + QMXLightsBuffer::Type, 4);
        std::memcpy(&Types[1], bytes + cQMX_LightsBufferEntrySize + QMXLightsBuffer::Type, 4);
        std::memcpy(&Range, bytes + QMXLightsBuffer::Range, 4);
        ring.Unmap();
    };
    // A change must move to another buffer of the ring, which the index check below could not see
    // with a single one.
    ASSERT_GE(ring.NumBuffers(), 2);
    ASSERT_TRUE(image->Enter_ObjectAccessArea(-1));
    int32_t types[2];
    float range = 0;
    EXPECT_EQ(image->PrepareLights(false), 1);
    bound(types, range);
    EXPECT_EQ(types[0], 2);
    // Type 0 marks the entry behind the last light as unused.
    EXPECT_EQ(types[1], 0);
    EXPECT_FLOAT_EQ(range, 10);
    EXPECT_EQ(total.load(), 1);
    // Unchanged lights write nothing: the entry written stays bound.
    const int32_t written = ring.Index;
    EXPECT_EQ(image->PrepareLights(false), 1);
    EXPECT_EQ(ring.Index, written);
    // A change of a light's value is in the bound entry of the next frame,
    // and so is a light taken off the list.
    light.S.Range = 25;
    EXPECT_EQ(image->PrepareLights(false), 1);
    EXPECT_NE(ring.Index, written);
    bound(types, range);
    EXPECT_EQ(types[0], 2);
    EXPECT_FLOAT_EQ(range, 25);
    // Only the first slot still counts, and it holds -1. Light 4 is still stored in the second
    // slot but lies beyond the count, so the result is 0 and the bound entry's first type is
    // cleared.
    used.LightsCount = 1;
    EXPECT_EQ(image->PrepareLights(false), 0);
    bound(types, range);
    EXPECT_EQ(types[0], 0);
    image->Leave_ObjectAccessArea();
}

TEST_F(SceneObjectPartsGpuTest, AnObjectJoinsARaytracingSceneWithItsRootArguments) {
    // Has to be set before MakeGpuRenderer creates the renderer.
    Raytracing = false;
    MakeGpuRenderer();
    EXPECT_FALSE(QMX_DXR_PassesRun(Renderer.get())) << "no ray tracing on the device: the passes are skipped";
    RendererPeer::FDontLoadObjectsTime(*Renderer).store(0);
    FDrawer = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 6, &FObjectStatus, &FSceneStatus);
    TQMX_D3D_Image* image = FDrawer->ScreenImage();
    // A text object: loaded with its GPU set, nothing of it drawn.
    TQMX_D3D_ImageValues v = EmptyImageValues;
    v.LayoutType = mrvltText;
    v.SurfaceFont_Text = QStringLiteral("lit");
    image->SetNext_Values(v);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return image->FObjectLoaded.load() && image->D3D12_Ready(); }));
    ASSERT_TRUE(image->Enter_ObjectAccessArea(-1));

    TQMX_D3D12_DXR_RASSBT_Manager scene(QStringLiteral("Scene"), 1);
    TQMX_D3D12_DXR_RASSBT own;
    // The structure's frame equals the frame passed to the join, 7, so the join stamps the table
    // with 7 too. The structure of frame 6 further down keeps its table frame at 0.
    own.RenderFrameNr_RAS = 7;
    ASSERT_TRUE(QMX_DXR_JoinScene(*image, own, scene, 7));
    EXPECT_EQ(scene.AddressesToUse_Count(), 1);
    EXPECT_EQ(own.RenderFrameNr_SBT, 7u);
    const TQMX_D3D12_DXR_SBT_Data& d = own.SBT_Data;
    // The root arguments must carry the addresses of the image's own buffers; for those without a
    // counterpart to compare, the test asks only that they are not 0.
    EXPECT_EQ(d.DXR_GPUAddress_CB_Lights, image->FD3D12Obj_ConstantBuffer_Lights_GPU.BufferLocation_GPU());
    EXPECT_EQ(d.DXR_GPUAddress_CB_Matrixes, image->FD3D12Obj_Buffer_Matrixes_GPU.BufferLocation_GPU());
    EXPECT_NE(d.DXR_GPUAddress_CB_inRootSig, 0u);
    EXPECT_NE(d.DXR_GPUAddress_CB_Enhanced, 0u);
    EXPECT_NE(d.DXR_GPUAddress_DescriptorHeap_Object_GPU_CBV_SRV_UAV, 0u);
    // A structure of an older frame leaves the table's frame alone.
    TQMX_D3D12_DXR_RASSBT old;
    old.RenderFrameNr_RAS = 6;
    QMX_DXR_JoinScene(*image, old, scene, 7);
    EXPECT_EQ(old.RenderFrameNr_SBT, 0u);
    image->Leave_ObjectAccessArea();

    // The scene's lookup: only a loaded, prepared object showing the ID asked for.
    const TQMX_DXR_RASSBT_Lookup lookup = QMX_DXR_SceneObjectsLookup(
        [&](int32_t a) { return a == 6 ? image : nullptr; }, [&](TQMX_D3D_Image&) { return &own; });
    const int32_t id = image->FActualObjectID.load();
    EXPECT_EQ(lookup(6, id), nullptr) << "not prepared";
    image->FPreparedForDrawing.store(true);
    EXPECT_EQ(lookup(6, id), &own);
    // Each of these calls spoils one condition of the successful one: a different ID, then
    // addresses 5 and 300, for which the callback gives no image.
    EXPECT_EQ(lookup(6, id + 1), nullptr);
    EXPECT_EQ(lookup(5, id), nullptr);
    EXPECT_EQ(lookup(300, id), nullptr);
    ASSERT_TRUE(image->Enter_ObjectAccessAreaExclusive(-1));
    // Starts out non-null so that the null expected below can only come from the lookup. If the
    // lookup waited for the area, the join would never return, because this thread leaves the area
    // only afterwards.
    PQMX_D3D12_DXR_RASSBT busy = &own;
    std::thread other([&] { busy = lookup(6, id); });
    other.join();
    image->Leave_ObjectAccessAreaExclusive();
    EXPECT_EQ(busy, nullptr) << "a busy object is not waited for";
}

TEST(RaytracedPasses, SceneConnectionAndUAVSlots) {
    TQMX_SetParametersStatus s{};
    struct Case {
        // Only level -2 with another object's address in range connects: {-2, 3, 5} gives 3. The
        // object's own address, -1, 300 and the levels 0 and -1 all give -1.
        int32_t Level, Scene, Own, Expected;
    } cases[] = {{-2, 3, 5, 3}, {-2, 5, 5, -1}, {-2, -1, 5, -1}, {-2, 300, 5, -1}, {0, 3, 5, -1}, {-1, 3, 5, -1}};
    for (const Case& c : cases) {
        s.Rendertarget_TextureLevel = c.Level;
        s.ConnectedToScene_Nr = c.Scene;
        EXPECT_EQ(QMX_DXR_ConnectedSceneAddress(s, c.Own), c.Expected) << c.Level << " " << c.Scene;
    }
    // The first flag restarts the numbering at 0; the next two ask for the depth and motion slots,
    // which follow the output as 1 and 2.
    TQMX_DXR_UAVIndexes i = QMX_DXR_NextUAVIndexes({}, true, true, true, false);
    EXPECT_EQ(i.Output, 0);
    EXPECT_EQ(i.Depth, 1);
    EXPECT_EQ(i.MV, 2);
    // Without a restart the output moves on by three, from 0 to 3. A slot not asked for is -1.
    i = QMX_DXR_NextUAVIndexes(i, false, true, false, false);
    EXPECT_EQ(i.Output, 3);
    EXPECT_EQ(i.Depth, 4);
    EXPECT_EQ(i.MV, -1);
    // The output goes from 3 to 6 although the previous step used only 3 and 4, so a step takes
    // three slots whether they are used or not. The last flag turns depth and motion off even when
    // they are asked for.
    i = QMX_DXR_NextUAVIndexes(i, false, true, true, true);
    EXPECT_EQ(i.Output, 6);
    EXPECT_EQ(i.Depth, -1);
    EXPECT_EQ(i.MV, -1);
    // A restart ignores the indexes passed in: after output 6 it is 0 again.
    EXPECT_EQ(QMX_DXR_NextUAVIndexes(i, true, false, false, false).Output, 0);
    EXPECT_FALSE(QMX_DXR_PassesRun(nullptr));
}

}  // namespace
