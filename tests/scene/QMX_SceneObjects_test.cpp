// Scene objects: object IDs and load requests, keepers and the renderer's
// reference list, the values record's equality and hand-over, the unload's
// guarded steps, the drawer's world matrix and per-head cameras, and the
// object-loader thread loading and unloading a drawer's image.
#include "SceneFakeHeadset.h"
#include "renderer_core/RendererCoreFixture.h"
#include "renderer_core/RendererGpuFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_Object_Drawer.h"
#include "services/VisualOutputServices.h"

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>
#include "support/RendererTestPeer.h"

namespace {

using rendertest::RendererTest;

class SceneObjectsTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        FPresetsBefore = Path_Presets_Multihead;
        Path_Presets_Multihead = FPresets.path() + u'/';
        std::memset(static_cast<void*>(&FObjectStatus), 0, sizeof FObjectStatus);
        std::memset(static_cast<void*>(&FSceneStatus), 0, sizeof FSceneStatus);
        TVisualOutputServices services;
        services.SetObjectDeviceNeedsUpdate = [this](int Address, bool CompleteStatus, bool Device, bool Object) {
            std::lock_guard<std::mutex> guard(FFlagsLock);
            FDeviceFlags.push_back({Address, CompleteStatus, Device, Object});
        };
        SetVisualOutputServices(services);
    }
    void TearDown() override {
        FDrawer.reset();
        if (Renderer) Renderer->SetRendererInitialized(false);
        RendererTest::TearDown();
        SetVisualOutputServices({});
        Path_Presets_Multihead = FPresetsBefore;
    }
    // A renderer without device or threads, with its preset managers,
    // marked initialised.
    void MakeIdleRenderer() {
        TQMX_RendererEnvironment env = Environment(false);
        env.CreatePresetManagers = true;
        // No device: the loader holds off (the tests call the objects).
        env.Frame.DeviceReady = [] { return false; };
        Renderer = std::make_unique<TQMX_D3D_Renderer>(nullptr, env);
        Renderer->SetRendererInitialized(true);
        Renderer->SetNeedsToInitialize(false);
    }
    void MakeDrawer(int Address) {
        FDrawer = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), Address, &FObjectStatus, &FSceneStatus);
    }
    TQMX_D3D_Image* Image() const { return FDrawer->ScreenImage(); }
    static TQMX_D3D_ImageValues DirectImage(const QString& Name) {
        TQMX_D3D_ImageValues v = EmptyImageValues;
        v.ImageDirect[0] = Name;
        return v;
    }
    size_t DeviceFlagCalls() {
        std::lock_guard<std::mutex> guard(FFlagsLock);
        return FDeviceFlags.size();
    }

    struct Flags {
        int Address;
        bool CompleteStatus, Device, Object;
    };
    QTemporaryDir FPresets;
    QString FPresetsBefore;
    TMirevo_CompleteObjectDeviceStatus FObjectStatus;
    TMirevo_CompleteSceneDeviceStatus FSceneStatus;
    std::unique_ptr<TQMX_Object_Drawer> FDrawer;
    std::mutex FFlagsLock;
    std::vector<Flags> FDeviceFlags;
};

// --- object IDs and load requests --------------------------------------------------------

TEST_F(SceneObjectsTest, ForceUpdateObjectRequestsALoadOnlyWhenTheRendererIsReadyAndSomethingIsToDo) {
    MakeIdleRenderer();
    MakeDrawer(5);
    TQMX_D3D_Image* image = Image();
    EXPECT_EQ(image->BasicObjectName(), QStringLiteral("Obj[5]"));
    EXPECT_EQ(image->GetReferenceIDString(), QStringLiteral("5i"));

    // Settled, no brute force: nothing to do, the IDs stay.
    EXPECT_FALSE(image->Force_UpdateObject(0, false, false));
    EXPECT_EQ(image->FForcedObjectID.load(), image->FActualObjectID.load());

    // Not while someone holds the renderer's complete lock, not before it is
    // initialised: no ID, not even the device's flags.
    Renderer->CriticalSectionCompleteAvailable_Event().Reset();
    EXPECT_FALSE(image->Force_UpdateObject(7, true, true));
    Renderer->CriticalSectionCompleteAvailable_Event().Set();
    Renderer->SetRendererInitialized(false);
    EXPECT_FALSE(image->Force_UpdateObject(7, true, true));
    Renderer->SetRendererInitialized(true);
    EXPECT_EQ(image->FForcedObjectID.load(), image->FActualObjectID.load());
    EXPECT_FALSE(image->FForceFullReload.load());
    EXPECT_EQ(DeviceFlagCalls(), 0u);

    // Brute force: always a new ID, a full reload, the stamp and the device.
    EXPECT_TRUE(image->Force_UpdateObject(1234, true, true));
    EXPECT_NE(image->FForcedObjectID.load(), image->FActualObjectID.load());
    EXPECT_TRUE(image->FForceFullReload.load());
    EXPECT_EQ(image->LoadTimeStamp.load(), 1234);
    EXPECT_GT(image->LoadTickCountStamp.load(), 0);
    ASSERT_EQ(DeviceFlagCalls(), 1u);
    EXPECT_EQ(FDeviceFlags[0].Address, 5);
    EXPECT_TRUE(FDeviceFlags[0].CompleteStatus && FDeviceFlags[0].Device && FDeviceFlags[0].Object);
    EXPECT_TRUE(image->NeedsToLoadObject());
    image->ResetIDs();
    EXPECT_EQ(image->FForcedObjectID.load(), image->FActualObjectID.load());
}

TEST_F(SceneObjectsTest, AnAddressOutsideTheBankTouchesNoDevice) {
    MakeIdleRenderer();
    MakeDrawer(300);
    EXPECT_TRUE(Image()->Force_UpdateObject(0, true, true));
    EXPECT_EQ(DeviceFlagCalls(), 0u);
}

// Identities from many threads at once are all different (run under
// ThreadSanitizer with the values hand-over below).
TEST(SceneObjectIDs, IdentitiesDrawnOnManyThreadsAreUnique) {
    constexpr int cThreads = 4, cEach = 2000;
    std::vector<std::vector<int32_t>> drawn(cThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < cThreads; ++t)
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < cEach; ++i) drawn[size_t(t)].push_back(QMX_NextObjectID());
        });
    for (std::thread& t : threads) t.join();
    std::set<int32_t> all;
    for (const auto& list : drawn) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), size_t(cThreads * cEach));
}

// --- keepers and the reference list ---------------------------------------------------------

TEST_F(SceneObjectsTest, AKeeperRegistersItsObjectWhileAssignedAndALoadedObjectUntilItsUnloadEnds) {
    MakeIdleRenderer();
    MakeDrawer(7);
    TQMX_D3D_Image* image = Image();
    EXPECT_EQ(Renderer->Reference_Count(), 0);
    image->SetHas_AssignedData(true);
    ASSERT_EQ(Renderer->Reference_Count(), 1);
    EXPECT_EQ(Renderer->Reference_Get(0), image);
    // In use as well: still listed once.
    FDrawer->SetObject_InUse(true);
    EXPECT_EQ(Renderer->Reference_Count(), 1);

    // Loaded: clearing the assignment keeps it listed until the unload ends.
    image->FObjectLoaded.store(true);
    image->SetHas_AssignedData(false);
    EXPECT_EQ(Renderer->Reference_Count(), 1);
    image->UnloadObject(false);
    EXPECT_FALSE(image->FObjectLoaded.load());
    EXPECT_EQ(Renderer->Reference_Count(), 0);

    // A keeper without object answers false and unloads nothing.
    TQMX_Object_Keeper bare(Renderer.get(), QStringLiteral("9i"));
    EXPECT_FALSE(bare.GetObjectLoaded());
    EXPECT_FALSE(bare.GetNeedsToLoadObject());
    EXPECT_FALSE(bare.GetHas_AssignedData());
    EXPECT_FALSE(bare.LoadObject());
    EXPECT_FALSE(bare.GetObject_InUse());
    bare.UnloadObject();

    // A destroyed drawer leaves no entry behind.
    image->SetHas_AssignedData(true);
    EXPECT_EQ(Renderer->Reference_Count(), 1);
    FDrawer.reset();
    EXPECT_EQ(Renderer->Reference_Count(), 0);
}

TEST_F(SceneObjectsTest, AccessAreasExcludeReadersWhileAWriterHoldsThem) {
    MakeIdleRenderer();
    MakeDrawer(3);
    TQMX_D3D_Image* image = Image();
    ASSERT_TRUE(image->Enter_ObjectAccessAreaExclusive(-1));
    bool entered = true;
    std::thread reader([&] {
        entered = image->Enter_ObjectAccessArea(0);
        if (entered) image->Leave_ObjectAccessArea();
    });
    reader.join();
    EXPECT_FALSE(entered);
    image->Leave_ObjectAccessAreaExclusive();
    ASSERT_TRUE(image->Enter_ObjectAccessArea(0));
    image->Leave_ObjectAccessArea();
}

// --- the values record ---------------------------------------------------------------------

TEST(SceneImageValues, TheNilRecordHasOneMipLevelAndTheBackBufferSizedTargets) {
    const TQMX_D3D_ImageValues& v = EmptyImageValues;
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(v.ImageMipmapCount[level], 1);
        EXPECT_EQ(v.ImageTextureSize_Square[level], 1);
        EXPECT_EQ(v.TextureFormat[level], 87u);
        EXPECT_EQ(v.Image[level], nullptr);
    }
    EXPECT_EQ(v.LayoutType, mrvltImage);
    EXPECT_EQ(v.ShaderRendertargetData.SizeType, rttstOfBackBuffer);
    EXPECT_EQ(v.ShaderRendertargetData.Scale, 1.0f);
    EXPECT_EQ(v.ShaderLightShadowMap_Data.Scale, 0.0f);
    EXPECT_EQ(v.ShaderLightShadowMap_Data.Format, 40u);
}

TEST(SceneImageValues, EqualityComparesWhatALoadDependsOn) {
    struct Case {
        const char* Name;
        std::function<void(TQMX_D3D_ImageValues&)> Change;
        bool Equal;
    };
    const auto text = [](TQMX_D3D_ImageValues& v) {
        v.LayoutType = mrvltText;
        v.SurfaceFontName = QStringLiteral("Sans");
        v.SurfaceFont_Text = QStringLiteral("Hello");
        v.SurfaceFontHeight = 20;
    };
    const std::vector<Case> cases = {
        {"another object's address only", [](auto& v) { v.TextureFromAnotherObject_Address[1] = 3; }, true},
        {"model texture-coordinate correction only", [](auto& v) { v.ThreeDeeModelAutoCorrectTexCoords[0] = true; },
         true},
        {"anti-aliasing type only", [](auto& v) { v.RenderTarget_AntiAliasingType[0] = 2; }, true},
        {"statistics pointer only",
         [](auto& v) {
             static TLoadObjectStatistics stats;
             v.Statistics_Pointer = &stats;
         },
         true},
        {"format of a level without content", [](auto& v) { v.TextureFormat[2] = 28; }, true},
        {"format of a level with content",
         [](auto& v) {
             v.ImageDirect[0] = QStringLiteral("a.png");
             v.TextureFormat[0] = 28;
         },
         false},
        {"direct image differing in case", [](auto& v) { v.ImageDirect[0] = QStringLiteral("/PICS/A.PNG"); }, true},
        {"text differing in case",
         [&](auto& v) {
             text(v);
             v.SurfaceFont_Text = QStringLiteral("HELLO");
         },
         false},
        {"font name differing in case",
         [&](auto& v) {
             text(v);
             v.SurfaceFontName = QStringLiteral("SANS");
         },
         true},
        {"layout", [](auto& v) { v.LayoutType = mrvlt3DModel; }, false},
        {"multi-head visibility", [](auto& v) { v.MultiheadVisibility = mvDirectLeftEye; }, false},
        {"a NaN world aspect", [](auto& v) { v.ImageWorldAspectRatio = std::nanf(""); }, false},
        {"shader masks' length", [](auto& v) { v.ShaderMasks.resize(1); }, false},
        {"render-target data", [](auto& v) { v.ShaderRendertargetData.SizeX = 64; }, false},
        {"video flag of level 1", [](auto& v) { v.VideoPlayback[1] = true; }, false},
    };
    for (const Case& c : cases) {
        TQMX_D3D_ImageValues a = EmptyImageValues;
        if (std::string(c.Name).find("case") != std::string::npos) {
            if (std::string(c.Name).find("direct") != std::string::npos)
                a.ImageDirect[0] = QStringLiteral("/pics/a.png");
            else
                text(a);
        }
        TQMX_D3D_ImageValues b = a;
        c.Change(b);
        if (std::string(c.Name) == "format of a level with content") a.ImageDirect[0] = QStringLiteral("a.png");
        EXPECT_EQ(ImageValues_Equal(a, b), c.Equal) << c.Name;
        if (std::string(c.Name) != "a NaN world aspect") EXPECT_EQ(ImageValues_Equal(b, a), c.Equal) << c.Name;
    }
}

TEST_F(SceneObjectsTest, AHandOverRequestsOneLoadPerChangedRecordAndAssignsOnlyWhatShowsSomething) {
    MakeIdleRenderer();
    MakeDrawer(11);
    TQMX_D3D_Image* image = Image();

    image->SetNext_Values(DirectImage(QStringLiteral("/tmp/a.png")));
    EXPECT_TRUE(image->FHas_AssignedData.load());
    const int32_t first = image->FForcedObjectID.load();
    EXPECT_NE(first, image->FActualObjectID.load());
    EXPECT_TRUE(image->NeedsToLoadObject());
    // The same record again: no new request.
    image->SetNext_Values(DirectImage(QStringLiteral("/tmp/a.png")));
    EXPECT_EQ(image->FForcedObjectID.load(), first);
    // A change that needs no load: no new request either.
    TQMX_D3D_ImageValues aa = DirectImage(QStringLiteral("/tmp/a.png"));
    aa.RenderTarget_AntiAliasingType[0] = 1;
    image->SetNext_Values(aa);
    EXPECT_EQ(image->FForcedObjectID.load(), first);

    // Without a device the load ends unloaded and outdated, so that the
    // loader tries again once there is one.
    EXPECT_FALSE(image->LoadObject());
    EXPECT_FALSE(image->FObjectLoaded.load());
    EXPECT_EQ(image->FActualObjectID.load(), image->FForcedObjectID.load() - 1);
    EXPECT_TRUE(image->NeedsToLoadObject());
    // Texture coordinates exist for levels 0..2 only.
    EXPECT_TRUE(image->ForceNeedsToCalcTextureCoords(2));
    EXPECT_TRUE(image->FNeedsToCalcTextureCoords[2]);
    EXPECT_FALSE(image->ForceNeedsToCalcTextureCoords(3));

    // The nil record: not assigned, a new ID, and the loader must unload.
    image->Assign_Nil();
    EXPECT_FALSE(image->FHas_AssignedData.load());
    EXPECT_NE(image->FForcedObjectID.load(), image->FActualObjectID.load());
    EXPECT_TRUE(image->NeedsToLoadObject());

    // An image layout showing nothing but a media object without source.
    TQMX_StreamingMediaDataObject media;
    TQMX_D3D_ImageValues onlyMedia = EmptyImageValues;
    onlyMedia.StreamingMediaDataObject_PTR = &media;
    image->SetNext_Values(onlyMedia);
    EXPECT_FALSE(image->FHas_AssignedData.load());
    // An audio-only stream on the live clock with a source plays.
    media.SetSourceName(QStringLiteral("/tmp/a.wav"));
    media.SetStreamAudio(true);
    media.FUseLiveClock = true;
    image->SetNext_Values(onlyMedia);
    EXPECT_TRUE(image->FHas_AssignedData.load());

    // During the shutdown a hand-over is ignored.
    ApplicationIsShuttingDown.store(true);
    image->SetNext_Values(DirectImage(QStringLiteral("/tmp/b.png")));
    ApplicationIsShuttingDown.store(false);
    EXPECT_EQ(image->Next_Values().ImageDirect[0], QString());
    image->SetNext_Values(EmptyImageValues);
}

// --- unloading ---------------------------------------------------------------------------------

TEST_F(SceneObjectsTest, UnloadingRunsEveryStepAndItsBookkeepingEvenWhenAStepFails) {
    MakeIdleRenderer();
    MakeDrawer(12);
    TQMX_D3D_Image* image = Image();
    zeltest::LogCapture log;
    // Nothing loaded, nothing pending: not even a log line.
    image->UnloadObject(false);
    EXPECT_EQ(log.CountContaining(QStringLiteral("Unloading")), 0);

    TLoadObjectStatistics stats;
    TQMX_D3D_ImageValues v = DirectImage(QStringLiteral("/tmp/a.png"));
    v.Statistics_Pointer = &stats;
    image->SetNext_Values(v);
    // As a load leaves it (no device here to load on).
    image->SetAssigned_Values(v);
    image->FActualObjectID.store(image->FForcedObjectID.load());
    image->FObjectLoaded.store(true);
    image->SetSurfaceFont_TextData(QStringLiteral("text"));
    image->FForcedObjectID.store(QMX_NextObjectID());
    // A chosen shadow-map technique (only its identity is kept).
    image->FObjectLights.FLights_ShadowMapShaderTechnique =
        reinterpret_cast<const TQMX_D3D12_ShaderTechnique_UserObject*>(&stats);
    std::vector<int> steps;
    image->FUnloadStepHook = [&steps](int Step) {
        steps.push_back(Step);
        if (Step == 3) throw std::runtime_error("step three failed");
    };
    image->UnloadObject(false);
    EXPECT_FALSE(image->FObjectLoaded.load());
    EXPECT_EQ(image->FForcedObjectID.load(), image->FActualObjectID.load());
    EXPECT_EQ(steps, (std::vector<int>{3, 10, 16, 17, 18, 20, 21}));
    EXPECT_EQ(image->GetSurfaceFont_TextData(), QString());
    EXPECT_EQ(image->FObjectLights.FLights_ShadowMapShaderTechnique, nullptr);
    EXPECT_EQ(image->Assigned_Values().Statistics_Pointer, nullptr);
    EXPECT_TRUE(log.Contains(QStringLiteral(
        "TQMX_D3D_Image.UnLoadObject(Address[12]).SetAssigned_Values(Image_Nil_Values) exception: step three failed")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Unloading Dev[12]...")));
    EXPECT_EQ(log.CountContaining(QStringLiteral("Unloading Dev[12] DONE in ")), 1);

    // Forced: runs on an unloaded object too.
    image->FUnloadStepHook = nullptr;
    log.Clear();
    image->UnloadObject(true);
    EXPECT_EQ(log.CountContaining(QStringLiteral("Unloading Dev[12] DONE in ")), 1);
}

TEST_F(SceneObjectsTest, AnImageWithoutDrawerIsAddressMinusOneAndItsGpuSetFailsWithoutADevice) {
    MakeIdleRenderer();
    zeltest::LogCapture log;
    std::unique_ptr<TQMX_D3D_Image> image = TQMX_D3D_Image::CreateForObjectDrawer(Renderer.get(), nullptr);
    EXPECT_EQ(image->FAddress, -1);
    EXPECT_EQ(image->BasicObjectName(), QStringLiteral("Obj[-1]"));
    EXPECT_LT(image->D3D12_Initialize(), 0);
    EXPECT_EQ(log.CountContaining(QStringLiteral("TQMX_D3D_Image[no Objectdrawer].D3D12_Initialize exception: ")), 1);
    EXPECT_FALSE(image->D3D12_Ready());
}

// --- the drawer: world matrix and cameras ----------------------------------------------------

bool sceneNearMatrix(const TD3DXMATRIX& A, const TD3DXMATRIX& B, std::string& Where) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(A(r, c) - B(r, c)) > 1e-4f) {
                Where = "element " + std::to_string(r) + "," + std::to_string(c) + ": " + std::to_string(A(r, c)) +
                        " vs " + std::to_string(B(r, c));
                return false;
            }
    return true;
}

TD3DXMATRIX sceneRows(std::initializer_list<float> V) {
    TD3DXMATRIX m;
    auto it = V.begin();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m(r, c) = *it++;
    return m;
}

TEST_F(SceneObjectsTest, TheWorldMatrixScalesMovesTheCentreRotatesAndMovesBack) {
    MakeIdleRenderer();
    MakeDrawer(1);
    TMirevo_CompleteObjectDeviceStatus& st = FObjectStatus;
    st.S.Pos = {10, 0, 0};
    st.S.FadeParametersStatus.Centerpoint = {1, 0, 0};
    st.S.Rotation = {0, 0, 90};
    st.S.SetParametersStatus.RotationOrder = roZYX;
    st.S.Scale = {0, 2, 1};
    FDrawer->PrepareWorldMatrix(true);
    EXPECT_EQ(st.S.Scale.x, 1.0e-8f);
    EXPECT_EQ(st.S.Scale.y, 2.0f);
    // The point (1, 1, 0): scaled (1e-8, 2, 0), moved by -C (-1, 2, 0),
    // turned 90 degrees about z by the rotation matrix (x, y) -> (y, -x):
    // (2, 1, 0), moved by P + C: (13, 1, 0).
    const TD3DXVECTOR3 p = D3D_Vec3TransformAffine(D3D_Vector3(1, 1, 0), st.Actual_WorldMatrix_Basic);
    EXPECT_NEAR(p.x, 13.0f, 1e-4f);
    EXPECT_NEAR(p.y, 1.0f, 1e-4f);
    EXPECT_NEAR(p.z, 0.0f, 1e-4f);
    // A scale of one leaves the matrix after the rotations.
    st.S.Scale = {1, 1, 1};
    FDrawer->PrepareWorldMatrix(true);
    std::string where;
    EXPECT_TRUE(sceneNearMatrix(st.Actual_WorldMatrix_Basic, st.Actual_BaseTranslationRotationWorldMatrix, where))
        << where;
    // No rotation: translation only.
    st.S.Rotation = {0, 0, 0};
    FDrawer->PrepareWorldMatrix(true);
    EXPECT_TRUE(sceneNearMatrix(st.Actual_WorldMatrix_Basic, D3D_MatrixTranslation(10, 0, 0), where)) << where;
}

TEST_F(SceneObjectsTest, PerHeadRecordsGrowOnDemandAndAFutureFirstDrawIsNotPrepared) {
    MakeIdleRenderer();
    MakeDrawer(2);
    EXPECT_EQ(FDrawer->GetPerHeadData(-3), FDrawer->GetPerHeadData(0));
    FDrawer->GetPerHeadData(5);
    EXPECT_EQ(FDrawer->PerHeadDataCount(), 6);
    EXPECT_FALSE(FDrawer->GetPerHeadData(5)->DrawObject);
    FDrawer->ObjectFirstDrawAtRenderFrameNr.store(int64_t(Renderer->FrameNr()) + 10);
    Image()->FPreparedForDrawing.store(true);
    EXPECT_FALSE(FDrawer->PrepareDrawing());
    EXPECT_FALSE(Image()->FPreparedForDrawing.load());
    EXPECT_FALSE(FDrawer->Draw());
}

class SceneCameraTest : public SceneObjectsTest {
protected:
    void SetUp() override {
        SceneObjectsTest::SetUp();
        MakeIdleRenderer();
        MakeDrawer(4);
        RendererPeer::FAspectRatio_Screen_Corrected(*Renderer) = 2.0f;
        RendererPeer::FViewPortScalingFactor(*Renderer) = 1.0f;
        FSceneStatus.S.FadeParametersStatus = {60.0f, 1.0f, 100.0f};
        FSceneStatus.S.Camera.Camera.Pos = {0, 0, -10};
        FSceneStatus.S.Camera.Camera_Matrix = D3D_MatrixIdentity();
        Preset = Renderer->AdapterConfigurator()->CurrentPreset_Rendered();
        ASSERT_NE(Preset, nullptr);
        // Two heads side by side: each sees its half of the plane from a
        // camera moved to its side; the right one looks along -x.
        Preset->SetAdaptersCount(2);
        Preset->SetNumHeads_Y(1);
        Preset->SetOffset_ViewPlanePosition(0, {-0.5f, 0});
        Preset->SetOffset_ViewPlanePosition(1, {0.5f, 0});
        Preset->SetOffset_ViewZoom(0, {1, 1});
        Preset->SetOffset_ViewZoom(1, {1, 1});
        Preset->SetOffset_CamPosition(0, {-1, 0, 0});
        Preset->SetOffset_CamPosition(1, {1, 0, 0});
        Preset->SetOffset_CamDirection(0, {0, 0, 0});
        Preset->SetOffset_CamDirection(1, {0, 90, 0});
        Preset->SetOffset_CamViewingAngle(0, 0);
        Preset->SetOffset_CamViewingAngle(1, 0);
        RendererPeer::FUseMultiheadMode(*Renderer).store(true);
        RendererPeer::FWindowedMultihead(*Renderer).store(true);
    }
    // h = 1 / tan(30 deg); q = far / (far - near).
    static TD3DXMATRIX projection(float OffsetX) {
        const float h = 1.7320508f, q = 100.0f / 99.0f;
        return sceneRows({h / 2, 0, 0, 0, 0, h, 0, 0, -2 * OffsetX, 0, q, 1, 0, 0, -q, 0});
    }
    TQMX_MultiAdapterPresentationConfiguration_Preset* Preset = nullptr;
};

TEST_F(SceneCameraTest, EachHeadOfATwoByOnePresetGetsItsHandComputedProjectionAndView) {
    FDrawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
    ASSERT_GE(FDrawer->PerHeadDataCount(), 2);
    std::string where;
    const TQMX_ObjectDrawer_PerHeadDrawData& h0 = *FDrawer->GetPerHeadData(0);
    const TQMX_ObjectDrawer_PerHeadDrawData& h1 = *FDrawer->GetPerHeadData(1);
    EXPECT_TRUE(sceneNearMatrix(h0.Actual_Camera_Projection_Matrix[0], projection(-0.5f), where)) << where;
    EXPECT_TRUE(sceneNearMatrix(h1.Actual_Camera_Projection_Matrix[0], projection(0.5f), where)) << where;
    // Head 0 at (-1, 0, -10) looking along +z.
    EXPECT_TRUE(sceneNearMatrix(h0.Actual_Camera_View_Matrix[0],
                                sceneRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 10, 1}), where))
        << where;
    // Head 1 at (1, 0, -10) turned 90 degrees: it looks along -x, its own
    // direction, not the one head 0 left in the scene's camera.
    EXPECT_TRUE(sceneNearMatrix(h1.Actual_Camera_View_Matrix[0],
                                sceneRows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 0, 1, 1}), where))
        << where;
    EXPECT_NEAR(h1.Actual_Camera_ViewingAngle_SperarationFactor, 28.0f / 60.0f, 1e-6f);
    // No upscaler: no jitter.
    EXPECT_TRUE(
        sceneNearMatrix(h1.Actual_Camera_Projection_Matrix[0], h1.Actual_Camera_Projection_Matrix_Original[0], where))
        << where;
    // Slot 1 (render targets) uses the scene camera without head offsets.
    EXPECT_TRUE(sceneNearMatrix(h1.Actual_Camera_View_Matrix[1],
                                sceneRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}), where))
        << where;
}

TEST_F(SceneCameraTest, TheSharedSceneStatusIsOnlyReadAndEachDrawerKeepsItsOwnCamera) {
    // Objects of one scene are prepared on several threads: none of them
    // writes the scene's record.
    TMirevo_CompleteSceneDeviceStatus before;
    std::memcpy(static_cast<void*>(&before), &FSceneStatus, sizeof before);
    TMirevo_CompleteObjectDeviceStatus otherStatus{};
    TQMX_Object_Drawer other(Renderer.get(), 5, &otherStatus, &FSceneStatus);
    std::thread t([&] { other.PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1); });
    FDrawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
    t.join();
    EXPECT_EQ(std::memcmp(&before, &FSceneStatus, sizeof before), 0);
    // Each drawer's own copy holds the camera of the last head's last slot
    // (render targets: the scene camera without head offsets).
    for (const TQMX_Object_Drawer* d :
         {static_cast<const TQMX_Object_Drawer*>(FDrawer.get()), static_cast<const TQMX_Object_Drawer*>(&other)}) {
        EXPECT_NEAR(d->Actual_Camera.Camera_PositionVector.z, -10.0f, 1e-5f);
        EXPECT_NEAR(d->Actual_Camera.Camera_DirectionVector.z, 2.0f, 1e-5f);
        EXPECT_NEAR(d->Actual_Camera.Camera_TargetVector.z, -8.0f, 1e-5f);
    }
}

TEST_F(SceneCameraTest, ADirectVisibilityGivesEveryHeadThePlainSceneCamera) {
    FDrawer->PrepareCameraAndView(mvDirectLeftEye, &FSceneStatus, false, 1, 1);
    std::string where;
    for (int head = 0; head < 2; ++head) {
        const TQMX_ObjectDrawer_PerHeadDrawData& h = *FDrawer->GetPerHeadData(head);
        EXPECT_TRUE(sceneNearMatrix(h.Actual_Camera_Projection_Matrix[0], projection(0), where)) << head << where;
        EXPECT_TRUE(sceneNearMatrix(h.Actual_Camera_View_Matrix[0],
                                    sceneRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}), where))
            << head << where;
    }
}

TEST_F(SceneCameraTest, StereoHeadsAreMovedByThePresetsSeparationAndConvergence) {
    Preset->SetEyeType(0, etStereo3DLeftEye);
    Preset->SetEyeType(1, etStereo3DRightEye);
    Preset->SetStereo3D_Enable(true);
    Preset->SetStereo3D_EyeSeparation(0.035f);
    Preset->SetStereo3D_SeparationPercentage(10.0f);
    Preset->SetStereo3D_Convergence(2.0f);
    FDrawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
    // Separation 0.035 x 10 / 100, convergence twice that; both scaled by
    // the heads' factor 28 / 60.
    const float factor = 28.0f / 60.0f, separation = 0.0035f, convergence = 0.007f;
    const TQMX_ObjectDrawer_PerHeadDrawData& left = *FDrawer->GetPerHeadData(0);
    const TQMX_ObjectDrawer_PerHeadDrawData& right = *FDrawer->GetPerHeadData(1);
    EXPECT_NEAR(left.Actual_Camera_Projection_Matrix[0](2, 0), projection(-0.5f)(2, 0) - separation * factor, 1e-6f);
    EXPECT_NEAR(left.Actual_Camera_Projection_Matrix[0](3, 0), convergence * factor, 1e-6f);
    EXPECT_NEAR(right.Actual_Camera_Projection_Matrix[0](2, 0), projection(0.5f)(2, 0) + separation * factor, 1e-6f);
    EXPECT_NEAR(right.Actual_Camera_Projection_Matrix[0](3, 0), -convergence * factor, 1e-6f);
    // Slot 1 takes the convergence only.
    EXPECT_NEAR(right.Actual_Camera_Projection_Matrix[1](2, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(right.Actual_Camera_Projection_Matrix[1](3, 0), -convergence * factor, 1e-6f);
}

// The OpenVR bridge beside the stand-in runtime its own tests use: a headset
// whose eyes sit 32 mm to each side of the head and 15 mm ahead, the head
// turned a quarter about y at (0.1, 1.6, -0.2). The two heads are the eyes
// of a stereo VR preset.
class SceneHeadsetCameraTest : public SceneCameraTest {
protected:
    void SetUp() override {
        SceneCameraTest::SetUp();
        ASSERT_TRUE(FHeadset->Ready());
        TFakeOpenVRSetup& S = FHeadset->Setup();
        S.EyeToHead[0] = {{{1, 0, 0, -0.032f}, {0, 1, 0, 0}, {0, 0, 1, 0.015f}}};
        S.EyeToHead[1] = {{{1, 0, 0, 0.032f}, {0, 1, 0, 0}, {0, 0, 1, 0.015f}}};
        S.Projection[0] = {{{1, 0, 0.1f, 0}, {0, 1.2f, 0, 0}, {0, 0, -1.001f, -0.1001f}, {0, 0, -1, 0}}};
        S.Projection[1] = {{{1, 0, -0.1f, 0}, {0, 1.2f, 0, 0}, {0, 0, -1.001f, -0.1001f}, {0, 0, -1, 0}}};
        S.Poses[0].mDeviceToAbsoluteTracking = {{{0, 0, 1, 0.1f}, {0, 1, 0, 1.6f}, {-1, 0, 0, -0.2f}}};
        ASSERT_TRUE(TSceneFakeHeadset::Start(*Renderer));
        TSceneFakeHeadset::MakeEyePreset(*Preset);
        Preset->SetStereo3D_EyeSeparation(0.035f);
        Preset->SetStereo3D_SeparationPercentage(10.0f);
        Preset->SetStereo3D_Convergence(2.0f);
        FDrawer->Used_Scene_IsActive.store(true);
        FRecord = &FHeadset->Record();
    }
    void TearDown() override {
        // The manager unloads the bridge before the runtime goes.
        FDrawer.reset();
        if (Renderer) RendererPeer::FZEL_OpenVR_Manager(*Renderer).reset();
        SceneCameraTest::TearDown();
        FHeadset.reset();
    }
    // The heads' views without the headset (SceneCameraTest's hand values).
    static TD3DXMATRIX plainView(int Head) {
        return Head == 0 ? sceneRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 10, 1})
                         : sceneRows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 0, 1, 1});
    }
    std::unique_ptr<TSceneFakeHeadset> FHeadset = std::make_unique<TSceneFakeHeadset>();
    TFakeOpenVRRecord* FRecord = nullptr;
};

TEST_F(SceneHeadsetCameraTest, TheActiveScenesEyeHeadsTakeTheHeadsetsProjectionAndView) {
    FDrawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
    // The headset's projections were asked for with the scene's planes.
    EXPECT_FLOAT_EQ(FRecord->LastNear, 1.0f);
    EXPECT_FLOAT_EQ(FRecord->LastFar, 100.0f);
    // Projection: (eye matrix) x (the runtime's projection made left-handed),
    // as the bridge hands it out; the preset's separation plays no part.
    const TD3DXMATRIX projection[2] = {
        sceneRows({1, 0, 0, 0, 0, 1.2f, 0, 0, -0.1f, 0, 1.001f, 1, 0.0305f, 0, -0.085085f, 0.015f}),
        sceneRows({1, 0, 0, 0, 0, 1.2f, 0, 0, 0.1f, 0, 1.001f, 1, -0.0305f, 0, -0.085085f, 0.015f})};
    // View: the head's camera, then the inverse head pose H (rows (0,0,-1,0)
    // (0,1,0,0) (1,0,0,0) (-0.2,-1.6,0.1,1)). Left: the camera moves by
    // (1, 0, 10), so the last row is H3 + H0 + 10 H2. Right: turned, its
    // rows -H2, H1, H0 and H3 + 10 H0 + H2.
    const TD3DXMATRIX view[2] = {sceneRows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 9.8f, -1.6f, -0.9f, 1}),
                                 sceneRows({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0.8f, -1.6f, -9.9f, 1})};
    std::string where;
    for (int head = 0; head < 2; ++head) {
        const TQMX_ObjectDrawer_PerHeadDrawData& h = *FDrawer->GetPerHeadData(head);
        EXPECT_TRUE(sceneNearMatrix(h.Actual_Camera_Projection_Matrix[0], projection[head], where)) << head << where;
        EXPECT_TRUE(sceneNearMatrix(h.Actual_Camera_Projection_Matrix_Original[0], projection[head], where))
            << head << where;
        EXPECT_TRUE(sceneNearMatrix(h.Actual_Camera_View_Matrix[0], view[head], where)) << head << where;
    }
}

TEST_F(SceneHeadsetCameraTest, WithoutTheHeadsetOrOutsideTheActiveSceneTheCamerasStayTheirOwn) {
    // Separation 0.0035 and convergence 0.007, scaled by 28 / 60, move each
    // eye as without VR.
    const float factor = 28.0f / 60.0f, separation = 0.0035f, convergence = 0.007f;
    const auto expectPlainStereo = [&](const char* Case) {
        std::string where;
        for (int head = 0; head < 2; ++head) {
            const TQMX_ObjectDrawer_PerHeadDrawData& h = *FDrawer->GetPerHeadData(head);
            const float sign = head == 0 ? -1.0f : 1.0f;
            EXPECT_NEAR(h.Actual_Camera_Projection_Matrix[0](2, 0),
                        projection(sign * 0.5f)(2, 0) + sign * separation * factor, 1e-6f)
                << Case << head;
            EXPECT_NEAR(h.Actual_Camera_Projection_Matrix[0](3, 0), -sign * convergence * factor, 1e-6f)
                << Case << head;
            EXPECT_TRUE(sceneNearMatrix(h.Actual_Camera_View_Matrix[0], plainView(head), where))
                << Case << head << where;
        }
    };
    FDrawer->Used_Scene_IsActive.store(false);
    FDrawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
    expectPlainStereo("another scene, head ");
    EXPECT_FLOAT_EQ(FRecord->LastNear, 0.1f) << "the planes of the start only";

    FDrawer->Used_Scene_IsActive.store(true);
    RendererPeer::FZEL_OpenVR_Manager(*Renderer)->Release_VR(false);
    FDrawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
    expectPlainStereo("OpenVR stopped, head ");

    // A preset that keeps its own eye projection still takes the head's view.
    ASSERT_TRUE(TSceneFakeHeadset::StartAgain(*Renderer));
    Preset->FVR_UseEyeProjectionFromHMD = false;
    FDrawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
    const TQMX_ObjectDrawer_PerHeadDrawData& left = *FDrawer->GetPerHeadData(0);
    EXPECT_NEAR(left.Actual_Camera_Projection_Matrix[0](2, 0), projection(-0.5f)(2, 0) - separation * factor, 1e-6f);
    EXPECT_NEAR(left.Actual_Camera_View_Matrix[0](3, 0), 9.8f, 1e-5f);
    EXPECT_NEAR(left.Actual_Camera_View_Matrix[0](3, 2), -0.9f, 1e-5f);
}

}  // namespace
