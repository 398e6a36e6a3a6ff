// The library's shader compiler through the program's binding: a small HLSL
// vertex and pixel shader compile into SPIR-V that the GPU layer makes a
// pipeline of (on lavapipe, validation layer on, registers at the bindings of
// its root signatures); errors and warnings come back as the error text; a
// file is read with its includes and wins over the source text; a file that
// includes itself, or files that include each other, fail with the cycle
// named instead of nesting for good; the compiler's built-in tables are
// freed on request and built again by the next compile.
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"

#include "platform_gpu/GpuTestDevice.h"
#include "platform_gpu/RayTracingPipeline.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its interface header does not come
// with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The bytes the heap has handed out and not yet got back. AddressSanitizer's
// allocator answers mallinfo2 with zeros; it counts them itself.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The compiler's outcome with its blobs' contents.
struct TCompiled {
    ZEL_HRESULT Result = 0;
    std::vector<uint32_t> Words;
    std::string Errors;
};

const char16_t* Utf16(const QString& Text) { return reinterpret_cast<const char16_t*>(Text.utf16()); }

TCompiled CompileShader(const std::string& Source, const QString& Entry, const QString& Profile,
                        const QString& FileName = QString()) {
    TCompiled out;
    IDxcBlob* code = nullptr;
    IDxcBlobEncoding* errors = nullptr;
    out.Result = ZEL_Renderer_Tools_DXCompile(Source.data(), uint32_t(Source.size()),
                                              FileName.isNull() ? nullptr : Utf16(FileName), Utf16(Entry),
                                              Utf16(Profile), 0, 0, &code, &errors);
    if (code) {
        const auto* words = static_cast<const uint32_t*>(code->GetBufferPointer());
        out.Words.assign(words, words + code->GetBufferSize() / 4);
        code->Release();
    }
    if (errors) {
        int32_t known = 0;
        uint32_t codePage = 0;
        errors->GetEncoding(&known, &codePage);
        EXPECT_EQ(codePage, 65001u);
        out.Errors.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        errors->Release();
    }
    return out;
}

// A triangle coloured by a constant buffer and a texture: registers b0, t0
// and s0 of the quad's layout.
const char* const kShaderSource = R"(
cbuffer TBasics : register(b0) { float4 cColor; };
Texture2D Tex : register(t0);
SamplerState Smp : register(s0);
struct TVSIn { float3 Pos : POSITION; float2 Tex : TEXCOORD0; };
struct TVSOut { float4 Pos : SV_Position; float2 Tex : TEXCOORD0; };
TVSOut VSMain(TVSIn In) { TVSOut Out; Out.Pos = float4(In.Pos, 1.0); Out.Tex = In.Tex; return Out; }
float4 PSMain(TVSOut In) : SV_Target { return Tex.Sample(Smp, In.Tex) * cColor; }
)";

class RendererToolsCompile : public zeltest::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    void TearDown() override {
        ZEL_Renderer_Tools_Dll_Unload();
        GpuTest::TearDown();
    }
};

TEST_F(RendererToolsCompile, VertexAndPixelShaderMakeAPipelineOfTheGpuLayer) {
    using namespace zelgpu;
    const TCompiled vs = CompileShader(kShaderSource, QStringLiteral("VSMain"), QStringLiteral("vs_6_0"));
    const TCompiled ps = CompileShader(kShaderSource, QStringLiteral("PSMain"), QStringLiteral("ps_6_0"));
    ASSERT_EQ(vs.Result, ZEL_RT_S_OK) << vs.Errors;
    ASSERT_EQ(ps.Result, ZEL_RT_S_OK) << ps.Errors;
    ASSERT_FALSE(vs.Words.empty());
    EXPECT_EQ(vs.Words[0], 0x07230203u) << "SPIR-V";
    EXPECT_TRUE(vs.Errors.empty());

    // The quad's layout: the colour as a constant buffer view, the texture in
    // a table, the sampler static.
    TGpuDescriptorRange range;
    range.RangeType = TGpuDescriptorRangeType::Srv;
    range.NumDescriptors = 1;
    TGpuRootParameter params[2];
    params[0].ParameterType = TGpuRootParameterType::Cbv;
    params[0].ShaderRegister = 0;
    params[1].ParameterType = TGpuRootParameterType::DescriptorTable;
    params[1].NumDescriptorRanges = 1;
    params[1].pDescriptorRanges = &range;
    TGpuStaticSamplerDesc sampler;
    TGpuRootSignatureDesc rootDesc;
    rootDesc.NumParameters = 2;
    rootDesc.pParameters = params;
    rootDesc.NumStaticSamplers = 1;
    rootDesc.pStaticSamplers = &sampler;
    rootDesc.Flags = GPU_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    TGpuRootSignaturePtr root;
    std::string error;
    ASSERT_EQ(Device->CreateRootSignature(rootDesc, root, &error), GPU_S_OK) << error;

    const TGpuInputElementDesc elements[] = {{"POSITION", 0, TGpuFormat(6)}, {"TEXCOORD", 0, TGpuFormat(16)}};
    TGpuGraphicsPipelineStateDesc desc;
    desc.pRootSignature = root.get();
    desc.VS = {vs.Words.data(), vs.Words.size() * 4};
    desc.PS = {ps.Words.data(), ps.Words.size() * 4};
    desc.InputLayout = {elements, 2};
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = TGpuFormat(28);
    TGpuPipelineStatePtr pipeline;
    EXPECT_EQ(Device->CreateGraphicsPipelineState(desc, pipeline), GPU_S_OK);
    EXPECT_TRUE(pipeline);
}

TEST_F(RendererToolsCompile, ReleasedTablesFreeTheirMemoryAndTheNextCompileBuildsThemAgain) {
    ASSERT_NE(ZEL_Renderer_Tools_DXCompile_ReleaseTables, nullptr);
    const TCompiled vs = CompileShader(kShaderSource, QStringLiteral("VSMain"), QStringLiteral("vs_6_0"));
    const TCompiled ps = CompileShader(kShaderSource, QStringLiteral("PSMain"), QStringLiteral("ps_6_0"));
    ASSERT_EQ(vs.Result, ZEL_RT_S_OK) << vs.Errors;
    ASSERT_EQ(ps.Result, ZEL_RT_S_OK) << ps.Errors;
    const size_t held = HeapInUse();
    ZEL_Renderer_Tools_DXCompile_ReleaseTables();
    const size_t released = HeapInUse();
    EXPECT_GT(held, released + (size_t(1) << 20)) << "the tables of two stages are megabytes";
    ZEL_Renderer_Tools_DXCompile_ReleaseTables();  // nothing held: nothing happens

    const TCompiled again = CompileShader(kShaderSource, QStringLiteral("PSMain"), QStringLiteral("ps_6_0"));
    ASSERT_EQ(again.Result, ZEL_RT_S_OK) << again.Errors;
    EXPECT_EQ(again.Words, ps.Words);
    EXPECT_GT(HeapInUse(), released + (size_t(1) << 20)) << "built again and kept";
}

TEST_F(RendererToolsCompile, ErrorsAndWarningsComeBackAsTheErrorText) {
    const struct {
        const char* Name;
        const char* Source;
        const char* Entry;
        const char* Profile;
        const char* ErrorPart;
    } cases[] = {
        {"syntax error", "float4 main() : SV_Target { return undefinedName; }", "main", "ps_6_0", "undefinedName"},
        {"missing entry point", "float4 other() : SV_Target { return 1; }", "PSMain", "ps_6_0", "PSMain"},
        {"warning counts as an error", "[unknownattr] float4 main() : SV_Target { return 1; }", "main", "ps_6_0",
         "unrecognized attribute"},
        {"unknown profile", "float4 main() : SV_Target { return 1; }", "main", "lib_6_3", "lib_6_3"},
    };
    for (const auto& c : cases) {
        const TCompiled out = CompileShader(c.Source, QString::fromLatin1(c.Entry), QString::fromLatin1(c.Profile));
        EXPECT_LT(out.Result, 0) << c.Name;
        EXPECT_TRUE(out.Words.empty()) << c.Name;
        EXPECT_NE(out.Errors.find(c.ErrorPart), std::string::npos) << c.Name << ": " << out.Errors;
    }
    // No places for the blobs: the result alone.
    const std::string bad = "float4 main() : SV_Target { return nothing; }";
    EXPECT_LT(ZEL_Renderer_Tools_DXCompile(bad.data(), uint32_t(bad.size()), nullptr, u"main", u"ps_6_0", 0, 0, nullptr,
                                           nullptr),
              0);
}

TEST_F(RendererToolsCompile, AFileIsReadWithItsIncludesAndWinsOverTheSourceText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("inc")));
    const auto write = [&](const QString& Name, const QByteArray& Text) {
        QFile f(dir.filePath(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
    };
    write(QStringLiteral("inc/Colour.hlsli"), "float4 Colour() { return float4(1, 0, 0, 1); }\n");
    // UTF-8 with a byte-order mark and a non-ASCII comment.
    const QString effect = QString::fromUtf8("Effect \xC3\xA4.hlsl");
    write(effect,
          "\xEF\xBB\xBF// Farbe \xC3\xA4\n#include \"inc/Colour.hlsli\"\n"
          "float4 PSMain() : SV_Target { return Colour(); }\n");
    const QString file = dir.filePath(effect);
    const TCompiled fromFile =
        CompileShader("this is no shader", QStringLiteral("PSMain"), QStringLiteral("ps_6_0"), file);
    EXPECT_EQ(fromFile.Result, ZEL_RT_S_OK) << fromFile.Errors;
    EXPECT_FALSE(fromFile.Words.empty());

    // A missing include fails with its name; a missing file with the
    // file-not-found result.
    write(QStringLiteral("Broken.hlsl"), "#include \"inc/Missing.hlsli\"\nfloat4 PSMain() : SV_Target { return 1; }\n");
    const TCompiled broken = CompileShader("", QStringLiteral("PSMain"), QStringLiteral("ps_6_0"),
                                           dir.filePath(QStringLiteral("Broken.hlsl")));
    EXPECT_LT(broken.Result, 0);
    EXPECT_NE(broken.Errors.find("Missing.hlsli"), std::string::npos) << broken.Errors;
    const TCompiled missing = CompileShader("", QStringLiteral("PSMain"), QStringLiteral("ps_6_0"),
                                            dir.filePath(QStringLiteral("Nothing.hlsl")));
    EXPECT_EQ(missing.Result, ZEL_HResultFromWin32(ZEL_ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(missing.Words.empty());
}

TEST_F(RendererToolsCompile, AnIncludeCycleFailsNamingItAndAGuardedOneCompiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& Name, const QByteArray& Text) {
        QFile f(dir.filePath(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
    };
    write(QStringLiteral("Self.hlsl"), "#include \"Self.hlsl\"\nfloat4 PSMain() : SV_Target { return 1; }\n");
    write(QStringLiteral("A.hlsl"), "#include \"B.hlsli\"\nfloat4 PSMain() : SV_Target { return 1; }\n");
    write(QStringLiteral("B.hlsli"), "#include \"A.hlsl\"\n");
    // The same files named by other spellings of their paths.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("inc")));
    write(QStringLiteral("Dot.hlsl"), "#include \"./Dot.hlsl\"\nfloat4 PSMain() : SV_Target { return 1; }\n");
    write(QStringLiteral("Up.hlsl"), "#include \"inc/Down.hlsli\"\nfloat4 PSMain() : SV_Target { return 1; }\n");
    write(QStringLiteral("inc/Down.hlsli"), "#include \"../Up.hlsl\"\n");
    const QString self = dir.filePath(QStringLiteral("Self.hlsl"));
    const QString a = dir.filePath(QStringLiteral("A.hlsl")), b = dir.filePath(QStringLiteral("B.hlsli"));
    const QString dot = dir.filePath(QStringLiteral("Dot.hlsl")), up = dir.filePath(QStringLiteral("Up.hlsl")),
                  down = dir.filePath(QStringLiteral("inc/Down.hlsli"));
    struct TCase {
        QString File;
        std::string Cycle;
    };
    for (const TCase& c :
         {TCase{self, (self + QStringLiteral(" -> ") + self).toStdString()},
          TCase{a, (a + QStringLiteral(" -> ") + b + QStringLiteral(" -> ") + a).toStdString()},
          TCase{dot, (dot + QStringLiteral(" -> ") + dot).toStdString()},
          TCase{up, (up + QStringLiteral(" -> ") + down + QStringLiteral(" -> ") + up).toStdString()}}) {
        const TCompiled out = CompileShader("", QStringLiteral("PSMain"), QStringLiteral("ps_6_0"), c.File);
        EXPECT_LT(out.Result, 0) << c.File.toStdString();
        EXPECT_TRUE(out.Words.empty());
        EXPECT_NE(out.Errors.find("an include cycle: " + c.Cycle), std::string::npos) << out.Errors;
    }
    // With a guard the same self-include ends and compiles.
    write(QStringLiteral("Guarded.hlsl"),
          "#ifndef GUARDED\n#define GUARDED\n#include \"Guarded.hlsl\"\n"
          "float4 PSMain() : SV_Target { return 1; }\n#endif\n");
    const TCompiled guarded = CompileShader("", QStringLiteral("PSMain"), QStringLiteral("ps_6_0"),
                                            dir.filePath(QStringLiteral("Guarded.hlsl")));
    EXPECT_EQ(guarded.Result, ZEL_RT_S_OK) << guarded.Errors;
    EXPECT_FALSE(guarded.Words.empty());
}

}  // namespace

namespace {

// Three ray-tracing functions in one source, each compiled by its own
// stage's profile (GLSL ray-tracing stages: glslang's HLSL front end has
// none).
// The HLSL beside them is left out of their compiles, and they out of the
// HLSL's.
const char* const kRaytracingSource = R"(
#ifndef ZEL_RAYTRACING
float4 PSMain() : SV_Target { return float4(1, 0, 0, 1); }
#elif defined(ZEL_RAYTRACING_RayGen)
layout(set = 0, binding = 32) uniform accelerationStructureEXT Scene;
layout(set = 0, binding = 64, rgba8) writeonly uniform image2D Output;
layout(location = 0) rayPayloadEXT vec4 Colour;
void RayGen() {
    traceRayEXT(Scene, 0, 0xFF, 0, 0, 0, vec3(0.0), 0.0, vec3(0.0, 0.0, 1.0), 1.0, 0);
    imageStore(Output, ivec2(gl_LaunchIDEXT.xy), Colour);
}
#elif defined(ZEL_RAYTRACING_Miss)
layout(location = 0) rayPayloadInEXT vec4 Colour;
void Miss() { Colour = vec4(0.0, 0.0, 1.0, 1.0); }
#else
layout(location = 0) rayPayloadInEXT vec4 Colour;
void ClosestHit() { Colour = vec4(1.0, 0.0, 0.0, 1.0); }
#endif
)";

}  // namespace

TEST_F(RendererToolsCompile, RaytracingStagesMakeARaytracingPipelineOfTheGpuLayer) {
    using namespace zelgpu;
    ASSERT_TRUE(Device->SupportsRaytracing());
    const TCompiled rayGen = CompileShader(kRaytracingSource, QStringLiteral("RayGen"), QStringLiteral("rgen_6_3"));
    const TCompiled miss = CompileShader(kRaytracingSource, QStringLiteral("Miss"), QStringLiteral("rmiss_6_3"));
    const TCompiled hit = CompileShader(kRaytracingSource, QStringLiteral("ClosestHit"), QStringLiteral("rchit_6_3"));
    for (const TCompiled* c : {&rayGen, &miss, &hit}) ASSERT_EQ(c->Result, 0) << c->Errors;
    const TCompiled pixel = CompileShader(kRaytracingSource, QStringLiteral("PSMain"), QStringLiteral("ps_6_0"));
    EXPECT_EQ(pixel.Result, 0) << pixel.Errors;

    const TGpuShaderBytecode stages[3] = {{rayGen.Words.data(), rayGen.Words.size() * 4},
                                          {miss.Words.data(), miss.Words.size() * 4},
                                          {hit.Words.data(), hit.Words.size() * 4}};
    zeltest::TRayTestPipeline pipeline;
    std::string why;
    ASSERT_EQ(zeltest::MakeRayTestPipeline(*Device, stages, 1, 1, false, pipeline, why), GPU_S_OK) << why;
    const TGpuStateObjectPtr& state = pipeline.State;
    for (const char* name : {"RayGen", "Miss", "HitGroup"})
        EXPECT_NE(state->GetProperties()->GetShaderIdentifier(name), nullptr) << name;

    // HLSL's ray-tracing built-ins are not known to the HLSL front end, and
    // an entry point must be a plain function name.
    const std::string hlsl =
        "RaytracingAccelerationStructure Scene : register(t0);\n[shader(\"raygeneration\")] void RayGen() {}\n";
    EXPECT_NE(CompileShader(hlsl, QStringLiteral("RayGen"), QStringLiteral("rgen_6_3")).Result, 0);
    const TCompiled odd = CompileShader(kRaytracingSource, QStringLiteral("Ray Gen"), QStringLiteral("rgen_6_3"));
    EXPECT_NE(odd.Result, 0);
    EXPECT_NE(odd.Errors.find("is no function name"), std::string::npos) << odd.Errors;
}
namespace {

TEST_F(RendererToolsCompile, SourcesBeyondTheCompilersBoundsAreRefusedNamingTheFile) {
    // Each of these would take the compiler's thread down or tens of GB with
    // it: macros that double thirty times, brackets nested half a million deep
    // (the parser recurses once a level), 5 MB of statements; in the file
    // itself or in a file it includes.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string doubling;
    for (int i = 0; i <= 30; ++i)
        doubling += "#define A" + std::to_string(i) +
                    (i == 0 ? std::string(" 1") : " A" + std::to_string(i - 1) + " + \\\n  A" + std::to_string(i - 1)) +
                    "\n";
    doubling += "float4 PSMain() : SV_Target { return A30; }\n";
    const std::string deep =
        "float4 PSMain() : SV_Target { return " + std::string(500000, '(') + "1" + std::string(500000, ')') + "; }\n";
    std::string big = "float4 PSMain() : SV_Target { float x = 0;\n";
    while (big.size() < 5u << 20) big += "x = x * 1.0001 + 0.5;\n";
    big += "return x; }\n";
    struct TCase {
        const char* File;
        std::string Text;
        const char* Error;
        const char* Named;  // the file the error names
    };
    const TCase cases[] = {
        {"Doubling.hlsl", doubling, "expands to more than 1048576 tokens", "Doubling.hlsl"},
        {"Deep.hlsl", deep, ":1: brackets nested deeper than 256 levels", "Deep.hlsl"},
        {"Big.hlsl", big, "bytes, more than a shader source may have", "Big.hlsl"},
        {"IncludesDeep.hlsl", "#include \"Deep.hlsl\"\n", ":1: brackets nested deeper than 256 levels", "Deep.hlsl"},
        {"IncludesDoubling.hlsl", "#include \"Doubling.hlsl\"\n", "expands to more than", "Doubling.hlsl"},
    };
    for (const TCase& c : cases) {
        QFile f(dir.filePath(QString::fromLatin1(c.File)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Text.data(), qint64(c.Text.size()));
    }
    for (const TCase& c : cases) {
        const TCompiled out = CompileShader("", QStringLiteral("PSMain"), QStringLiteral("ps_6_0"),
                                            dir.filePath(QString::fromLatin1(c.File)));
        EXPECT_LT(out.Result, 0) << c.File;
        EXPECT_TRUE(out.Words.empty()) << c.File;
        EXPECT_NE(out.Errors.find(c.Error), std::string::npos) << c.File << ": " << out.Errors.substr(0, 600);
        EXPECT_NE(out.Errors.find(dir.filePath(QString::fromLatin1(c.Named)).toStdString()), std::string::npos)
            << c.File << ": " << out.Errors.substr(0, 600);
    }
    // Macros that name each other, nested brackets and a long file within
    // the bounds compile.
    std::string fine = "#define B0 1\n#define B1 (B0 + B0)\n#define B2 (B1 + B1)\n#define SELF SELF\n";
    fine += "float4 PSMain() : SV_Target { return " + std::string(40, '(') + "B2" + std::string(40, ')') + "; }\n";
    for (int i = 0; i < 20000; ++i) fine += "// a comment line ((((((((((\n";
    const TCompiled ok = CompileShader(fine, QStringLiteral("PSMain"), QStringLiteral("ps_6_0"));
    EXPECT_EQ(ok.Result, ZEL_RT_S_OK) << ok.Errors;
}

}  // namespace
