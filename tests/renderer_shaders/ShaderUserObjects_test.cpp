// Render states and technique user objects: the counted render-state
// records and arrays, the cache key, and user objects drawing with
// techniques of effect files on a validated device (lavapipe): the
// technique compiles on the shader manager's thread into pipelines, a
// begin-usage call never waits for that compilation, the pass draws into an
// offscreen target through the renderer's quad pass, a touched file
// compiles anew and the user object takes the new pipeline, a technique
// whose include is missing fails alone.

#include "foundation/Global_DataFolders.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"
#include "renderer_foundation/RendererPassesFixture.h"
#include "renderer_shaders/QMX_D3D12_Shader_File.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_Technique.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObjects.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include "ShaderTestFiles.h"

#include <QDateTime>
#include <QScopeGuard>

#include <gtest/gtest.h>

// Declared at global scope, ahead of the unnamed namespace: inside that namespace it would name a
// different, internal function and the calls below would not link. The parameter types have to
// stay those of the definition for the same reason.
uint32_t QMX_RenderStateLookup3(const QByteArray& Bytes, uint32_t InitVal);

using namespace shadertest;
using namespace zelgpu;

namespace {

// Walks one record through its states by setting fields by hand, without a device. The predicates
// are independent of each other: after Reset(true) the record is pending, valid and nil at once,
// so none of them can stand in for the negation of another.
TEST(RenderStates, PredicatesClonesAndArrays) {
    zeltest::LogCapture log;
    auto state = std::make_shared<TQMX_Renderer_D3D12_RenderState>(QStringLiteral("T.RS[0]"));
    EXPECT_TRUE(state->IsPending());
    EXPECT_FALSE(state->IsReady());
    EXPECT_FALSE(state->IsValid());
    EXPECT_TRUE(state->IsNil());

    state->Result_CreateRenderState = S_OK;
    state->Reset(true);
    EXPECT_TRUE(state->IsPending());
    EXPECT_TRUE(state->IsValid());
    EXPECT_TRUE(state->IsNil());
    TQMX_Renderer_D3D12_RootSignature record;
    // A non-null pointer goes in first so that the nullptr check after SetToNil shows a real
    // clearing and not a field that was empty all along.
    state->pRendererRootSignature = &record;
    state->SetToNil();
    EXPECT_TRUE(state->IsPending());
    EXPECT_FALSE(state->IsValid());
    EXPECT_EQ(state->pRendererRootSignature, nullptr);
    EXPECT_EQ(log.CountContaining("TQMX_Renderer_D3D12_RenderState[T.RS[0]].SetToNil"), 1);

    // SetToNil left the record pending and invalid, so the result and the flag are both set again.
    // The clone then has something to take over: it reads ready and valid although no pipeline was
    // ever created.
    state->Result_CreateRenderState = S_OK;
    state->FIsValid = true;
    const auto clone = TQMX_Renderer_D3D12_RenderState::Create(state.get());
    EXPECT_EQ(clone->FDebugName, "T.RS[0].Clone");
    EXPECT_TRUE(clone->IsReady());
    EXPECT_TRUE(clone->IsValid());

    TQMX_Renderer_D3D12_RenderState_Array array;
    EXPECT_TRUE(array.IsNil());
    EXPECT_FALSE(array.IsPending());
    // Of the two slots one gets a pending record and the other stays empty. The array was nil but
    // not pending while it had no items, so the pending answer comes from its items. Release drops
    // the items and keeps the debug name.
    array.Prepare(2, QStringLiteral("A"));
    EXPECT_EQ(array.Items.size(), 2u);
    array.Items[0] = std::make_shared<TQMX_Renderer_D3D12_RenderState>();
    EXPECT_TRUE(array.IsNil());
    EXPECT_TRUE(array.IsPending());
    array.Release();
    EXPECT_TRUE(array.Items.empty());
    EXPECT_EQ(array.FDebugName, "A");
}

TEST(RenderStates, CacheKeyIsLookup3OfTheDescriptionWithoutShaderCode) {
    // The published check values of lookup3's hashlittle.
    EXPECT_EQ(QMX_RenderStateLookup3(QByteArray(), 0), 0xdeadbeefu);
    // The 30 bytes run through both parts of the hash: two blocks of 12 and a tail of 6. The same
    // text with start value 1 must give a different result, which shows that InitVal takes part.
    EXPECT_EQ(QMX_RenderStateLookup3(QByteArray("Four score and seven years ago"), 0), 0x17770551u);
    EXPECT_EQ(QMX_RenderStateLookup3(QByteArray("Four score and seven years ago"), 1), 0xcd628161u);

    TQMX_D3D12_Shader_StateDesc a;
    a.Init();
    a.Desc_Type = ShaderTypeSet(st_Graphics);
    a.Graphics.RTVFormats[0] = TGpuFormat(28);
    TQMX_D3D12_Shader_StateDesc b = a;
    const uint32_t code[] = {0x07230203u, 1, 2};
    // b now differs from a in the pixel shader alone, whose length is given in bytes (3 words, 12
    // bytes). The keys agree while IsEqualTo tells the two apart, so an equal key does not prove
    // an equal description.
    b.Graphics.PS = {code, sizeof(code)};
    const QString key = TQMX_D3D12_Shader_Technique::RenderStateKey(a);
    EXPECT_EQ(key.size(), 8);
    EXPECT_EQ(TQMX_D3D12_Shader_Technique::RenderStateKey(b), key);
    EXPECT_FALSE(a.IsEqualTo(b));
    // Copying a again takes the shader code out of b, which leaves the target format as the single
    // difference. That one must change the key.
    b = a;
    b.Graphics.RTVFormats[0] = TGpuFormat(87);
    EXPECT_NE(TQMX_D3D12_Shader_Technique::RenderStateKey(b), key);
    EXPECT_TRUE(a.Graphics.DepthEnable);
}

// The full-target quad of the renderer's quad pass, filled with one colour.
QString fillHLSL(const char* Colour) {
    // Colour is the argument list of float4 as text, so "1, 0, 0, 1" becomes opaque red. The
    // members of TFillIn have to fit InputLayout_ScreenQuad, which MakeUser puts into the pipeline
    // description.
    return QStringLiteral(
               "struct TFillIn { float3 Pos : POSITION; float2 Tex : TEXCOORD0; };\n"
               "struct TFillOut { float4 Pos : SV_Position; float2 Tex : TEXCOORD0; };\n"
               "TFillOut VS_Fill(TFillIn In) { TFillOut Out; Out.Pos = float4(In.Pos, 1.0); Out.Tex = In.Tex; "
               "return Out; }\n"
               "float4 PS_Fill(TFillOut In) : SV_Target { return float4(%1); }\n")
        .arg(QLatin1String(Colour));
}

// Has no include of its own: each test puts an #include line in front, naming the file that
// defines VS_Fill and PS_Fill. The closing newline lets a test append a further pass.
const char* const kFillEffect =
    "technique Fill\npass P\nVertexShader = compile vs_5_1 VS_Fill();\nPixelShader = compile ps_5_1 PS_Fill();\n";

// Fixture with a shader manager of its own that reads effect files from a temporary folder. A test
// writes its files, gets a user object from MakeUser, waits with WaitReady until its render states
// exist and draws with DrawWith. MakeUser does not wait for the compilation, so a test can also
// look at the time before it is done.
class ShaderUserObjectDraw : public zeltest::RendererPassesTest {
protected:
    void SetUp() override {
        RendererPassesTest::SetUp();
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
        FSavedShaders = Path_Shaders;
        // The global shader path is pointed at the temporary folder before the manager is made, so
        // that names such as "Fill.zelfx" are found there. The old value is kept for TearDown,
        // because the global outlives the fixture.
        Path_Shaders = Dir.path();
        Manager = std::make_unique<TQMX_D3D12_Shader_Manager>();
        Manager->Shaders_Init(Device);
        // The hook is static and the lambda holds this, so TearDown has to clear it before the
        // fixture is destroyed. The counter is atomic, which lets the hook run on another thread
        // than the one reading it.
        TQMX_D3D12_ShaderTechnique_UserObject_Impl::OnObjectNotDrawnYet() = [this] { ++NotDrawn; };
    }
    // The order matters. The device is idle before any pipeline is released; the renderer's
    // technique slot goes back to the fixture's own object, because DrawWith leaves it pointing at
    // an element of Users that is about to be destroyed; the user objects go before the manager
    // they were built with; the base class, whose device and renderer all of this uses, comes
    // last.
    void TearDown() override {
        TQMX_D3D12_ShaderTechnique_UserObject_Impl::OnObjectNotDrawnYet() = nullptr;
        if (Device) Device->WaitIdle();
        FoundationPeer::FD3D12_ShaderTechnique_Quad_UnTextured(R) = Passes.Quad_UnTextured.get();
        Users.clear();
        Manager.reset();
        Path_Shaders = FSavedShaders;
        ZEL_Renderer_Tools_Dll_Unload();
        RendererPassesTest::TearDown();
    }
    QString Write(const QString& Name, const QString& Text) { return WriteShaderTestFile(Dir, Name, Text); }
    // Writes the file and then moves its modification time ahead of the clock, by one second at
    // the first touch and two at the second. A rewrite within the same tick of the file system's
    // clock would otherwise leave the time unchanged and the edit could go unnoticed.
    void Touch(const QString& Name, const QString& Text) {
        const QString path = Write(Name, Text);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(++FTouches), QFileDevice::FileModificationTime);
    }
    // A user object of the technique that draws the renderer's quad: its
    // vertex layout, one target, the quad root signature.
    TQMX_D3D12_ShaderTechnique_UserObject_Impl& MakeUser(const QString& Name, const QString& File,
                                                         const QString& Technique) {
        // The vector holds pointers, so a reference returned earlier stays valid when a later call
        // makes the vector grow. Users owns the objects until TearDown.
        Users.push_back(std::make_unique<TQMX_D3D12_ShaderTechnique_UserObject_Impl>(Manager.get(), Name));
        TQMX_D3D12_ShaderTechnique_UserObject_Impl& u = *Users.back();
        u.BeginUsage();
        // The base description is edited between BeginUsage and EndUsage. No target format is set
        // here: it comes from the surface handed to BeginUsage_IfValid, which is how one user
        // object can serve targets of different formats.
        TGpuGraphicsPipelineStateDesc& g = u.BaseData().StateDesc.Graphics;
        g.InputLayout = InputLayout_ScreenQuad.Desc();
        g.PrimitiveTopologyType = TGpuPrimitiveTopologyType::Triangle;
        g.NumRenderTargets = 1;
        u.EndUsage();
        u.SetBaseRootSignature_Graphics(&Passes.RootSignature_Quad);
        // The infinite wait covers finding the technique and binding to it, not compiling it. True
        // therefore says nothing about the shaders; a source that cannot be compiled still passes
        // here, as the test with the missing include shows.
        EXPECT_TRUE(u.Init(File, Technique, nullptr, cInfiniteWaitingTime));
        return u;
    }
    // Draws through the renderer's untextured quad pass with the user
    // object as its technique and returns the target's first pixel (RGBA).
    uint32_t DrawWith(TQMX_D3D12_ShaderTechnique_UserObject_Impl& User, TQMX_Renderer_Texture& Target) {
        // The slot keeps pointing at User after the call. The next DrawWith replaces it and
        // TearDown restores it before the user objects are destroyed.
        FoundationPeer::FD3D12_ShaderTechnique_Quad_UnTextured(R) = &User;
        TQMX_Renderer_Surface surface;
        Target.GetSurfaceLevel(0, surface);
        Record([&](TQMX_D3D12_Renderer_CommandList& L) {
            EXPECT_EQ(R.D3D12_DrawQuadOnSurface(surface, 1.0f, false, false, QString()), S_OK);
            L.ResetActiveRendertargets();
        });
        const std::vector<uint8_t> pixels = ReadBack(Target);
        // Every pixel of the target is the first one.
        for (size_t i = 4; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], pixels[i % 4]) << i;
        // Red ends up in the lowest byte and alpha in the highest: the bytes FF 00 00 FF of opaque
        // red give 0xFF0000FF, and opaque blue gives 0xFFFF0000.
        return uint32_t(pixels[0]) | uint32_t(pixels[1]) << 8 | uint32_t(pixels[2]) << 16 | uint32_t(pixels[3]) << 24;
    }
    // Waits (up to WaitMS) until the user object has its render states for the surface.
    bool WaitReady(TQMX_D3D12_ShaderTechnique_UserObject_Impl& User, TQMX_Renderer_Texture& Target,
                   uint32_t WaitMS = 10000) {
        TQMX_Renderer_Surface surface;
        Target.GetSurfaceLevel(0, surface);
        // A successful begin must be paired with EndUsage, a refused one must not. The usage is
        // given back at once, since the render states stay with the user object and can be read or
        // drawn with afterwards.
        if (!User.BeginUsage_IfValid(&surface, nullptr, nullptr, WaitMS, true)) return false;
        User.EndUsage();
        return true;
    }

    // Members are destroyed in reverse order, so the user objects go before the manager and the
    // manager before the folder with its files, even where TearDown has not already released them.
    QTemporaryDir Dir;
    std::unique_ptr<TQMX_D3D12_Shader_Manager> Manager;
    std::vector<std::unique_ptr<TQMX_D3D12_ShaderTechnique_UserObject_Impl>> Users;
    std::atomic<int> NotDrawn{0};

private:
    QString FSavedShaders;
    int FTouches = 0;
};

TEST_F(ShaderUserObjectDraw, APassDrawsAndATouchedFileDrawsItsNewPipeline) {
    zeltest::LogCapture log;
    Write("Fill.hlsl", fillHLSL("1, 0, 0, 1"));
    const QString path = Write("Fill.zelfx", "#include \"Fill.hlsl\"\n" + QString(kFillEffect));
    TQMX_Renderer_Texture& target = MakeTexture("Fill", 16, 16, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TQMX_Renderer_Surface surface;
    target.GetSurfaceLevel(0, surface);
    TQMX_D3D12_ShaderTechnique_UserObject_Impl& user = MakeUser("Quad", "Fill.zelfx", "Fill");
    EXPECT_EQ(user.Description(), "ShaderTechnique_UserObject[Quad, Fill, " + path + "]");
    const IQMX_D3D12_Shader_Technique technique = user.ShaderTechnique();
    ASSERT_TRUE(technique);
    EXPECT_EQ(technique->UserObjectsCount(), 1);

    // Not compiled yet: one attempt returns at once and queues the technique;
    // that is no failure.
    EXPECT_FALSE(user.BeginUsage_IfValid(&surface, nullptr, nullptr, 0, true));
    // An attempt that comes too early calls the hook once. This differs from a technique that has
    // failed for good, whose later calls leave the counter alone.
    EXPECT_EQ(NotDrawn.load(), 1);
    EXPECT_EQ(log.CountContaining("BeginUsage_IfValid.RTDB[Quad]: not ready yet (still compiling)"), 1);
    EXPECT_EQ(log.CountContaining("FAILED"), 0);

    ASSERT_TRUE(WaitReady(user, target));
    EXPECT_EQ(technique->Technique_CompilationResult(), S_OK);
    EXPECT_EQ(technique->RenderStateArraysCount(), 1);
    ASSERT_EQ(user.GetRenderState_Pass_Count(), 1);
    // Held across the file change further down, so that the old pipeline is still there to be
    // compared with the new one.
    const IQMX_Renderer_D3D12_RenderState first = user.GetRenderState_Pass(0);
    ASSERT_TRUE(first && first->IsNotNil() && first->IsReady());
    EXPECT_TRUE(first->FDebugName.endsWith(".Clone"));
    EXPECT_EQ(first->StateDesc.Graphics.RTVFormats[0], GPU_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(log.CountContaining("...CreateRenderState(P[State:0, Pass:0, Type: st_Graphics]): "), 1);

    EXPECT_EQ(DrawWith(user, target), 0xFF0000FFu);
    EXPECT_EQ(user.GetRenderState_Pass(0), first);  // drawn with the clones it had

    // A second user object of the same setup shares the technique's array.
    TQMX_D3D12_ShaderTechnique_UserObject_Impl& second = MakeUser("Second", "Fill.zelfx", "Fill");
    ASSERT_TRUE(WaitReady(second, target));
    // Still one array, and both user objects refer to the same pipeline object: a clone copies the
    // record around the pipeline, not the pipeline itself.
    EXPECT_EQ(technique->RenderStateArraysCount(), 1);
    EXPECT_EQ(second.GetRenderState_Pass(0)->PipelineState, first->PipelineState);

    // The file changes: the file object is dropped, the user object binds
    // the new technique by name and draws with its new pipeline.
    Touch("Fill.hlsl", fillHLSL("0, 1, 0, 1"));
    // Touched was the included Fill.hlsl, while path names Fill.zelfx. The effect file is dropped
    // all the same, so a change in an include counts as a change of the files that include it.
    EXPECT_EQ(Manager->GetShaderFile(path, true), nullptr);
    EXPECT_FALSE(technique->IsValidAndEnlisted());
    // Meanwhile it keeps drawing with the clones it has.
    ASSERT_TRUE(WaitReady(user, target));
    ASSERT_NE(user.ShaderTechnique(), technique);
    // Polled, because the old clones satisfy WaitReady too: ready does not yet mean rebuilt. What
    // ends the wait is a pipeline that differs from the first one.
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        if (!WaitReady(user, target)) return false;
        const IQMX_Renderer_D3D12_RenderState state = user.GetRenderState_Pass(0);
        return state && state->IsNotNil() && state->PipelineState != first->PipelineState;
    }));
    EXPECT_EQ(DrawWith(user, target), 0xFF00FF00u);

    // Another target format: another array of the new technique.
    TQMX_Renderer_Texture& other =
        MakeTexture("Other", 16, 16, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET, 1, GPU_FORMAT_B8G8R8A8_UNORM);
    // Its states are built on the manager's thread: an attempt that does not
    // wait for them meanwhile is not ready yet, no failure.
    {
        // The capture covers the whole test and already holds such lines from the first attempt,
        // so the counts are compared with their values from just before the call.
        const int before = log.CountContaining("not ready yet"), failedBefore = log.CountContaining("FAILED");
        TQMX_Renderer_Surface otherSurface;
        other.GetSurfaceLevel(0, otherSurface);
        // Both outcomes are correct, since the manager's thread may finish before this call looks.
        // If the begin succeeds, the usage has to be ended here, or it would stay open for the
        // calls that follow.
        if (!user.BeginUsage_IfValid(&otherSurface, nullptr, nullptr, 0, true))
            EXPECT_EQ(log.CountContaining("not ready yet"), before + 1);
        else
            user.EndUsage();
        EXPECT_EQ(log.CountContaining("FAILED"), failedBefore);
    }
    ASSERT_TRUE(WaitReady(user, other));
    // One array for each target format used with the new technique, the RGBA one and the BGRA one.
    // The array of the dropped technique is not among them.
    EXPECT_EQ(user.ShaderTechnique()->RenderStateArraysCount(), 2);
    EXPECT_EQ(user.GetRenderState_Pass(0)->StateDesc.Graphics.RTVFormats[0], GPU_FORMAT_B8G8R8A8_UNORM);
}

TEST_F(ShaderUserObjectDraw, AMissingIncludeFailsOnlyItsOwnTechnique) {
    zeltest::LogCapture log;
    Write("Fill.hlsl", fillHLSL("0, 0, 1, 1"));
    Write("Broken.hlsl", "#include \"Missing.hlsli\"\n" + fillHLSL("1, 1, 1, 1"));
    Write("Fill.zelfx", "#include \"Fill.hlsl\"\n" + QString(kFillEffect));
    // Both effects name their technique "Fill", so the failure has to be kept per file and not per
    // technique name. The missing include sits one level down, in Broken.hlsl.
    Write("Broken.zelfx", "#include \"Broken.hlsl\"\n" + QString(kFillEffect));
    TQMX_Renderer_Texture& target = MakeTexture("Blue", 16, 16, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TQMX_D3D12_ShaderTechnique_UserObject_Impl& good = MakeUser("Good", "Fill.zelfx", "Fill");
    TQMX_D3D12_ShaderTechnique_UserObject_Impl& broken = MakeUser("Broken", "Broken.zelfx", "Fill");

    ASSERT_TRUE(WaitReady(good, target));
    // Queued by its first use; it fails once and every later call returns
    // false at once, without counting.
    TQMX_Renderer_Surface surface;
    target.GetSurfaceLevel(0, surface);
    EXPECT_FALSE(broken.BeginUsage_IfValid(&surface, nullptr, nullptr, 0, true));
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        // E_PENDING is itself a failing HRESULT, so Failed alone would be true before the
        // compilation has even run. Excluding it makes the wait end at the final result.
        return Failed(broken.ShaderTechnique()->Technique_CompilationResult()) &&
               broken.ShaderTechnique()->Technique_CompilationResult() != E_PENDING;
    }));
    const int counted = NotDrawn.load();
    const int failedLines = log.CountContaining("BeginUsage_IfValid.RTDB[Broken]: FAILED");
    const int reported = log.CountContaining("Could not process include directive for header name: Missing.hlsli");
    EXPECT_GE(reported, 1);
    // The 5000 ms allowance must not start another compilation. An unchanged number of include
    // messages shows that none was run, and the unchanged counter that the hook stayed silent.
    EXPECT_FALSE(broken.BeginUsage_IfValid(&surface, nullptr, nullptr, 5000, true));
    EXPECT_EQ(NotDrawn.load(), counted);
    EXPECT_EQ(log.CountContaining("BeginUsage_IfValid.RTDB[Broken]: FAILED"), failedLines);
    EXPECT_EQ(log.CountContaining("Could not process include directive for header name: Missing.hlsli"), reported);

    EXPECT_EQ(DrawWith(good, target), 0xFFFF0000u);
}

TEST_F(ShaderUserObjectDraw, WithoutRenderStatesAPassIsNotActivated) {
    Write("Fill.hlsl", fillHLSL("1, 1, 1, 1"));
    Write("Fill.zelfx", "#include \"Fill.hlsl\"\n" + QString(kFillEffect));
    TQMX_Renderer_Texture& target = MakeTexture("White", 16, 16, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TQMX_Renderer_Surface surface;
    target.GetSurfaceLevel(0, surface);
    TQMX_D3D12_ShaderTechnique_UserObject_Impl& user = MakeUser("Early", "Fill.zelfx", "Fill");
    // The capture starts after MakeUser, so the count of lines with this user object's description
    // takes in just the refused activation below.
    zeltest::LogCapture log;
    // Without Fail_if_NO_Renderstates the call holds the lock with no clones yet.
    ASSERT_TRUE(user.BeginUsage_IfValid(&surface, nullptr, nullptr, 0, false));
    EXPECT_FALSE(user.Activate_Pass(&Graphics, 0, 0));
    user.EndUsage();
    EXPECT_EQ(log.CountContaining("ShaderTechnique_UserObject[Early, Fill, "), 1);
    EXPECT_EQ(log.CountContaining("].Activate_Pass[0] FAILED: RenderState = nil"), 1);

    // The same value keeps the clones; another drops them.
    ASSERT_TRUE(WaitReady(user, target));
    user.SetQuad2DPass_RTVFormat(0);
    EXPECT_TRUE(user.GetRenderState_Pass(0)->IsNotNil());
    user.SetQuad2DPass_RTVFormat(28);
    // The record is still there and can be asked; dropping the clones makes it nil and leaves no
    // null pointer behind.
    EXPECT_TRUE(user.GetRenderState_Pass(0)->IsNil());
    EXPECT_EQ(user.GetQuad2DPass_RTVFormat(), 28);
    EXPECT_EQ(user.GetBaseRootSignature_Graphics(), &Passes.RootSignature_Quad);
    // Drawn again once the description's states are built.
    ASSERT_TRUE(WaitReady(user, target));
    EXPECT_EQ(DrawWith(user, target), 0xFFFFFFFFu);
}

// A technique's ray-tracing pass is not compiled and cannot be bound, its
// other passes can: on a device without ray tracing and on one with it.
class ShaderUserObjectDrawRaytracing : public ShaderUserObjectDraw, public ::testing::WithParamInterface<bool> {
protected:
    // Set in the constructor because gtest calls SetUp afterwards; the inherited SetUp then finds
    // the choice already made.
    ShaderUserObjectDrawRaytracing() { DeviceRaytracing = GetParam(); }
};

// Bool() yields false and true, so the test below runs once for each kind of device.
INSTANTIATE_TEST_SUITE_P(Devices, ShaderUserObjectDrawRaytracing, ::testing::Bool());

// The effect's ray-tracing stages (GLSL beside the HLSL, each guarded).
const char* const kRayStages = R"(
#ifdef ZEL_RAYTRACING
#if defined(ZEL_RAYTRACING_RG)
layout(set = 1, binding = 32) uniform accelerationStructureEXT Scene;
layout(set = 1, binding = 64, rgba8) writeonly uniform image2D Output;
layout(location = 0) rayPayloadEXT vec4 Colour;
void RG() {
    traceRayEXT(Scene, 0, 0xFF, 0, 0, 0, vec3(0.0), 0.0, vec3(0.0, 0.0, 1.0), 1.0, 0);
    imageStore(Output, ivec2(gl_LaunchIDEXT.xy), Colour);
}
#elif defined(ZEL_RAYTRACING_MS)
layout(location = 0) rayPayloadInEXT vec4 Colour;
void MS() { Colour = vec4(0.0, 0.0, 1.0, 1.0); }
#else
layout(location = 0) rayPayloadInEXT vec4 Colour;
void CH() { Colour = vec4(1.0, 0.0, 0.0, 1.0); }
#endif
#endif
)";

// A device without ray tracing compiles no ray-tracing pass; one with it
// compiles the pass's stages and hands them, in order and with the pass's
// settings, to the maker of ray-tracing pipelines (the renderer core's,
// which this library does not link: here one that refuses). Either way
// the technique's other passes bind.
TEST_P(ShaderUserObjectDrawRaytracing, ARayTracingPassGetsItsStagesOrIsNotAvailableAndTheOtherPassesBind) {
    std::vector<TQMX_DXR_StateRequest> requests;
    QMX_DXR_SetStateMaker(
        [&](const TQMX_DXR_StateRequest& Request, TGpuStateObjectPtr&, TGpuStateObjectPropertiesPtr&) {
            requests.push_back(Request);
            return E_FAIL;
        });
    // Declared after requests and therefore run before that vector is destroyed: the maker holds a
    // reference to it and must be gone first. The guard also works when an ASSERT leaves the test
    // early.
    auto unset = qScopeGuard([] { QMX_DXR_SetStateMaker(nullptr); });
    // One include serves two languages. The HLSL is visible while ZEL_RAYTRACING is undefined and
    // the GLSL while it is defined; without the guards each compilation would run into the other's
    // source.
    Write("Fill.hlsl", QStringLiteral("#ifndef ZEL_RAYTRACING\n") + fillHLSL("0, 1, 0, 1") +
                           QStringLiteral("#endif\n") + QString::fromLatin1(kRayStages));
    Write("Rt.zelfx", "#include \"Fill.hlsl\"\n" + QString(kFillEffect) +
                          QStringLiteral("pass R\nZEL_Pass_DXR_MaxRecursionDepth: 1\n"
                                         "RayGenShader = compile rgen_6_3 RG();\n"
                                         "MissShader = compile rmiss_6_3 MS();\n"
                                         "ClosestHitShader = compile rchit_6_3 CH();\n"));
    TQMX_Renderer_Texture& target = MakeTexture("Green", 16, 16, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TQMX_Renderer_Surface surface;
    target.GetSurfaceLevel(0, surface);
    zeltest::LogCapture log;
    TQMX_D3D12_ShaderTechnique_UserObject_Impl& user = MakeUser("Rt", "Rt.zelfx", "Fill");
    // True on both devices: the answer follows from the passes written in the effect, not from
    // what the device can do.
    EXPECT_TRUE(user.GetUsesDXR());
    // Succeeds although pass R gets no state on either device, so one pass without a state does
    // not hold back the whole technique.
    ASSERT_TRUE(WaitReady(user, target)) << log.Texts().join(u'\n').toStdString();
    if (DeviceRaytracing) {
        EXPECT_EQ(log.CountContaining("R): raytracing is not available, pass not compiled"), 0);
        // Exactly one request: the refusal with E_FAIL is final and the maker is not asked again.
        ASSERT_EQ(requests.size(), 1u) << log.Texts().join(u'\n').toStdString();
        const TQMX_DXR_StateRequest& r = requests[0];
        ASSERT_EQ(r.Functions.size(), 3u);
        const std::pair<TQMX_D3D12_ShaderFunctionType, const char*> expected[] = {
            {sft_DXR_RayGenShader, "RG"}, {sft_DXR_MissShader, "MS"}, {sft_DXR_HitClosestShader, "CH"}};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(r.Functions[i].Type, expected[i].first) << i;
            EXPECT_EQ(r.Functions[i].EntryName, QLatin1String(expected[i].second)) << i;
            EXPECT_TRUE(r.Functions[i].Code && r.Functions[i].Code->GetBufferSize() > 0) << i;
        }
        EXPECT_EQ(r.MaxRecursionDepth, 1u);
        // The effect sets the recursion depth but no payload size, so this value is not measured
        // from the shaders: their vec4 payload takes 16 bytes.
        EXPECT_EQ(r.MaxPayloadSize, 32u) << "the default of a pass";
        EXPECT_TRUE(r.StateName.startsWith(QStringLiteral("aDXRState["))) << r.StateName.toStdString();
        EXPECT_EQ(log.CountContaining("->DXRState_Generate FAILED: "), 1);
    } else {
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(log.CountContaining("R): raytracing is not available, pass not compiled"), 1);
        EXPECT_EQ(log.CountContaining("->DXRState_Generate FAILED: raytracing is not available"), 1);
    }
    ASSERT_TRUE(user.BeginUsage_IfValid(&surface, nullptr, nullptr, 0, true));
    Record([&](TQMX_D3D12_Renderer_CommandList&) {
        // Pass indexes follow the effect text: 0 is the drawing pass P, 1 the ray-tracing pass R.
        // The refusal of pass 1 is logged and leaves the usage open, so EndUsage is still due.
        EXPECT_TRUE(user.Activate_Pass(&Graphics, 0, 0));
        EXPECT_FALSE(user.Activate_Pass(&Graphics, 1, 0));
    });
    user.EndUsage();
    EXPECT_EQ(log.CountContaining("].Activate_Pass[1] FAILED: RenderState.IsNil"), 1);
    // The binding tables are the renderer core's: without it there are none.
    EXPECT_EQ(user.SBT_Prepare(nullptr, 0, 0, false, nullptr), E_NOINTERFACE);
    EXPECT_EQ(user.GetDXR_TLAS_SRV_DescriptorHandle(), nullptr);
}

TEST_F(ShaderUserObjectDraw, AComputePassBindsUntilItsRootSignatureGoes) {
    Write("Cs.hlsl", "[numthreads(1, 1, 1)] void CS_Main() {}\n");
    Write("Cs.zelfx", "#include \"Cs.hlsl\"\ntechnique C\npass P\nComputeShader = compile cs_5_1 CS_Main();\n");
    TQMX_Renderer_D3D12_RootSignature root;
    TGpuRootParameter constants;
    constants.ParameterType = TGpuRootParameterType::Constants32Bit;
    constants.Num32BitValues = 4;
    ASSERT_EQ(R.D3D12_Create_RootSignature(QStringLiteral("CsRoot"), root, {}, {constants}, {}, 0), S_OK);
    // Built by hand instead of with MakeUser, which would fill in a graphics description and the
    // quad's root signature. The compute root signature is handed over with BeginUsage_IfValid and
    // is the base one from then on.
    Users.push_back(std::make_unique<TQMX_D3D12_ShaderTechnique_UserObject_Impl>(Manager.get(), QStringLiteral("Cs")));
    TQMX_D3D12_ShaderTechnique_UserObject_Impl& user = *Users.back();
    ASSERT_TRUE(user.Init("Cs.zelfx", "C", nullptr, cInfiniteWaitingTime));
    const IQMX_D3D12_Shader_Technique technique = user.ShaderTechnique();
    // The types form a bit mask with one bit per shader type; equality also rules out a graphics
    // bit.
    EXPECT_EQ(technique->Technique_Types(), 1u << st_Compute);

    ASSERT_TRUE(user.BeginUsage_IfValid(&root, 10000, true));
    Record([&](TQMX_D3D12_Renderer_CommandList&) { EXPECT_TRUE(user.Activate_Pass(&Graphics, 0, 0)); });
    user.EndUsage();
    EXPECT_EQ(user.GetBaseRootSignature_Compute(), &root);
    EXPECT_EQ(technique->RenderStateArraysCount(), 1);

    // The root signature goes: the technique drops what was built on it and
    // its user objects; the user's clones are no longer bound.
    zeltest::LogCapture log;
    root.SetToNil(false);
    // The manager is told by address after the signature itself has been set to nil. The local
    // root ends with this test while the manager lives until TearDown, so nothing built on it may
    // stay behind in the technique.
    Manager->RootSignature_Remove(&root);
    EXPECT_EQ(technique->RenderStateArraysCount(), 0);
    EXPECT_EQ(technique->UserObjectsCount(), 0);
    // Begin succeeds because the clones are still ready; the missing root signature is noticed at
    // Activate_Pass. A successful begin is thus no promise that a pass will bind, and the result
    // of Activate_Pass has to be looked at.
    ASSERT_TRUE(user.BeginUsage_IfValid(&root, 0, true));  // the clones it has
    Record([&](TQMX_D3D12_Renderer_CommandList&) { EXPECT_FALSE(user.Activate_Pass(&Graphics, 0, 0)); });
    user.EndUsage();
    EXPECT_EQ(log.CountContaining("].Activate_Pass[0] FAILED: RenderState.StateDesc.Compute.pRootSignature is gone"),
              1);
}

TEST_F(ShaderUserObjectDraw, AShaderOutsideItsRootSignatureFailsItsStateWithAReason) {
    zeltest::LogCapture log;
    // Register t5: the quad root signature has t0 only.
    Write("Wide.hlsl", fillHLSL("1, 1, 1, 1") +
                           "Texture2D<float4> Far : register(t5);\n"
                           "float4 PS_Far(TFillOut In) : SV_Target { return Far.Load(int3(0, 0, 0)); }\n");
    Write("Wide.zelfx",
          "#include \"Wide.hlsl\"\ntechnique Far\npass P\nVertexShader = compile vs_5_1 VS_Fill();\n"
          "PixelShader = compile ps_5_1 PS_Far();\n");
    TQMX_Renderer_Texture& target = MakeTexture("Far", 16, 16, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TQMX_D3D12_ShaderTechnique_UserObject_Impl& user = MakeUser("Far", "Wide.zelfx", "Far");
    // The wait is expected to run without success, hence the short limit in place of the default
    // 10000 ms.
    EXPECT_FALSE(WaitReady(user, target, 1500));
    // The shaders compile without error. What fails is the pipeline, where they meet the root
    // signature, so the compilation result alone does not tell whether a technique can draw.
    EXPECT_EQ(user.ShaderTechnique()->Technique_CompilationResult(), S_OK);
    // Built once, not again for every attempt.
    EXPECT_EQ(
        log.CountContaining("FAILED: the shader's resource \"Far\" (set 0, binding 37) is not in the root signature"),
        1);
    EXPECT_EQ(log.CountContaining("BeginUsage_IfValid.RTDB[Far]: FAILED"), 1);
}

TEST_F(ShaderUserObjectDraw, PerPassTargetsDescribeEveryPass) {
    Write("Fill.hlsl", fillHLSL("1, 1, 0, 1"));
    Write("Fill.zelfx", "#include \"Fill.hlsl\"\n" + QString(kFillEffect));
    TQMX_Renderer_Texture& target = MakeTexture("Yellow", 16, 16, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TQMX_Renderer_Surface surface;
    target.GetSurfaceLevel(0, surface);
    TQMX_D3D12_ShaderTechnique_UserObject_Impl& user = MakeUser("Passes", "Fill.zelfx", "Fill");
    {
        zeltest::LogCapture log;
        EXPECT_FALSE(user.BeginUsage_IfValid_BaseData(nullptr, 1000, true));  // no pass table
        // "Passes" is the user object's name and part of its log lines, so a zero count means that
        // the refusal was silent, unlike a failed state.
        EXPECT_EQ(log.CountContaining("Passes"), 0);
    }
    // Describes one pass with one target. The table stores the address of surface, which has to
    // outlive the uses below. Format is passed separately from the surface, so the second call can
    // ask for a different one with the same texture.
    auto describe = [&](DXGI_FORMAT Format) {
        user.BeginUsage();
        TQMX_D3D_ShaderPasses_RTs_DB_Array& table = user.BaseData().Passes_RTs_DB_Array;
        table.Passes.resize(1);
        table.NumPasses = 1;
        table.Passes[0].NumRTs = 1;
        table.Passes[0].RendertargetSurface[0] = &surface;
        table.Passes[0].Formats.RendertargetFormat[0] = Format;
        user.EndUsage();
    };
    describe(28);
    ASSERT_TRUE(user.BeginUsage_IfValid_BaseData(nullptr, 10000, true));
    Record([&](TQMX_D3D12_Renderer_CommandList&) { EXPECT_TRUE(user.Activate_Pass(&Graphics, 0, 0)); });
    user.EndUsage();
    EXPECT_EQ(user.GetRenderState_Pass(0)->StateDesc.Graphics.NumRenderTargets, 1u);
    EXPECT_EQ(user.GetRenderState_Pass(0)->StateDesc.Graphics.RTVFormats[0], TGpuFormat(28));

    describe(87);
    ASSERT_TRUE(user.BeginUsage_IfValid_BaseData(nullptr, 10000, true));
    user.EndUsage();
    EXPECT_EQ(user.GetRenderState_Pass(0)->StateDesc.Graphics.RTVFormats[0], TGpuFormat(87));
    // Each format described gave an array of its own, and the second did not replace the first.
    EXPECT_EQ(user.ShaderTechnique()->RenderStateArraysCount(), 2);
}

}  // namespace
