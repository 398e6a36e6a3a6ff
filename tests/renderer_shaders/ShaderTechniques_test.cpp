// Techniques and passes of effect files: the compiled-function list they
// share, the compile-target checks, preparation from the file's text, and
// compilation on the shader manager's thread through the renderer-tools
// library into SPIR-V that the GPU layer makes pipelines of (lavapipe,
// validation layer on): a function shared by passes compiles once, a
// failing technique leaves the queue reporting once while the others
// compile, a changed file compiles anew.

#include "foundation/Global_DataFolders.h"
#include "platform_gpu/GpuTestDevice.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_foundation/QMX_Renderer_BufferRecords.h"
#include "renderer_shaders/QMX_D3D12_Shader_File.h"
#include "renderer_shaders/QMX_D3D12_Shader_FunctionData.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_Technique.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include "ShaderTestFiles.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace shadertest;

namespace {

// Pointer equality is the real check: a repeated add of the same type, target and entry name must
// hand back the first record, since that is how passes come to share compiled code. Another target
// (vs_6_0) or another case of the name (Main) gets its own record, so the four adds leave a count
// of 3.
TEST(ShaderFunctionDataList, OneRecordPerFunction) {
    TQMX_D3D12_ShaderFunctionData_List list;
    const auto vs51 = list.SFD_Add(sft_VertexShader, "vs_5_1", "main");
    ASSERT_NE(vs51, nullptr);
    EXPECT_EQ(vs51->ShaderData.ShaderCompilationResult, E_PENDING);
    EXPECT_TRUE(vs51->ShaderData.IsNil());
    EXPECT_EQ(list.SFD_Add(sft_VertexShader, "vs_5_1", "main"), vs51);
    const auto vs60 = list.SFD_Add(sft_VertexShader, "vs_6_0", "main");
    const auto upper = list.SFD_Add(sft_VertexShader, "vs_5_1", "Main");
    EXPECT_NE(vs60, vs51);
    EXPECT_NE(upper, vs51);
    EXPECT_EQ(list.SFD_Count(), 3);
    // The key joins type prefix, target and entry name with nothing between them: "PS" + "ps_6_0"
    // + "PSMain".
    EXPECT_EQ(TQMX_D3D12_ShaderFunctionData_List::SFD_Key(sft_PixelShader, "ps_6_0", "PSMain"), "PSps_6_0PSMain");

    // An incomplete request (empty target, empty name, the null type, a null argument) yields
    // nullptr and adds nothing, so the count is still 3 afterwards.
    EXPECT_EQ(list.SFD_Add(sft_VertexShader, "", "main"), nullptr);
    EXPECT_EQ(list.SFD_Add(sft_VertexShader, "vs_5_1", ""), nullptr);
    EXPECT_EQ(list.SFD_Add(sft_NULL, "vs_5_1", "main"), nullptr);
    EXPECT_EQ(list.SFD_Add(nullptr), nullptr);
    EXPECT_EQ(list.SFD_Count(), 3);

    // The settings hold target, name, type in that order, while SFD_Add takes the type first. The
    // overload used here returns the existing record and also points data at the ShaderData inside
    // it, not at a copy, so data is good only as long as the record lives.
    TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings settings{"vs_6_0", "main", sft_VertexShader};
    TQMX_D3D12_ShaderData* data = nullptr;
    EXPECT_EQ(list.SFD_Add(&settings, data), vs60);
    EXPECT_EQ(data, &vs60->ShaderData);
    EXPECT_EQ(list.SFDBySettings(settings), vs60);
    // A lookup must not create what it fails to find. GetSFD(3) two lines down would return a
    // fourth record if this call had added one.
    EXPECT_EQ(list.SFDByName(sft_PixelShader, "vs_6_0", "main"), nullptr);
    EXPECT_EQ(list.GetSFD(-1), nullptr);
    EXPECT_EQ(list.GetSFD(3), nullptr);
    EXPECT_NE(list.GetSFD(2), nullptr);

    // Dropping the compiled data keeps the records.
    vs51->ShaderData.ShaderCompilationResult = S_OK;
    vs51->ShaderData.ShaderCompilationMessage = "x";
    // Resetting puts the result back to E_PENDING, the state of a new record, and vs51 is still
    // what a lookup by name returns, so pointers held by others stay usable. With no blob left,
    // SetByteCodeFromBlob has nothing to take and returns false. SFD_Clear, by contrast, removes
    // the records themselves, and vs51 is not touched after it.
    list.SFD_SetToNil();
    EXPECT_EQ(list.SFDByName(sft_VertexShader, "vs_5_1", "main"), vs51);
    EXPECT_EQ(vs51->ShaderData.ShaderCompilationResult, E_PENDING);
    EXPECT_EQ(vs51->ShaderData.ShaderCompilationBytecode.pShaderBytecode, nullptr);
    EXPECT_FALSE(vs51->ShaderData.SetByteCodeFromBlob());
    list.SFD_Clear();
    EXPECT_EQ(list.SFD_Count(), 0);
}

// Two kinds of refusal are kept apart. E_NOTIMPL marks a model the program does not handle on any
// device: ps_6_6 gets it even though the device model 0x65 is also too low. E_ACCESSDENIED marks a
// model that is handled but lies above what the device offers.
TEST(ShaderTechniqueTargets, ProfileAndDeviceChecks) {
    const struct {
        const char* Target;
        // Highest shader model of the device, major number in the high hex digit and minor in the
        // low one: 0x62 is 6.2. With 0 no device limit applies, so ps_6_5 passes in the last row.
        int32_t Model;
        HRESULT Result;
        // For a device refusal the text names the first model the device lacks, not the one asked
        // for: cs_6_4 on 0x62 reports 6.3 and higher. On success the text stays empty.
        const char* Message;
    } cases[] = {
        {"vs_5_1", 0x51, S_OK, ""},
        {"ps_6_0", 0x60, S_OK, ""},
        {"vs_5_0", 0x65, E_NOTIMPL, "Shader Model 5_0 and lower is not supported (vs_5_0). Update to 5_1 or higher."},
        {"fx_2_0", 0x65, E_NOTIMPL, "Shader Model 5_0 and lower is not supported (fx_2_0). Update to 5_1 or higher."},
        {"ps_6_6", 0x65, E_NOTIMPL, "Shader Model 6.6 and higher is not (yet) supported"},
        {"vs5", 0x65, E_UNEXPECTED, "Shader Model not recognized (vs5)."},
        {"cs_6_4", 0x62, E_ACCESSDENIED, "Shader Model 6.3 and higher is not supported on current device"},
        {"cs_6_2", 0x62, S_OK, ""},
        {"ps_6_0", 0x51, E_ACCESSDENIED, "Shader Model 6.0 and higher is not supported on current device"},
        {"ps_6_5", 0x64, E_ACCESSDENIED, "Shader Model 6.5 and higher is not supported on current device"},
        {"ps_6_5", 0x65, S_OK, ""},
        {"ps_6_5", 0, S_OK, ""},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a row expecting an empty message is not judged on the
        // text of the row before it.
        QString message;
        EXPECT_EQ(QMX_D3D12_ShaderTargetCheck(c.Target, c.Model, message), c.Result) << c.Target;
        EXPECT_EQ(message, c.Message) << c.Target;
    }
}

// A triangle coloured by a constant buffer (register b0).
const char* const kTechniqueHLSL =
    "cbuffer TColour : register(b0) { float4 cColour; };\n"
    "float4 VS_Main(float3 Pos : POSITION) : SV_Position { return float4(Pos, 1.0); }\n"
    "float4 PS_Main() : SV_Target { return cColour; }\n"
    "float4 PS_Half() : SV_Target { return cColour * 0.5; }\n";

// The shader manager bound to a GPU test device with the library loaded;
// effect files in a temporary shader folder.
class ShaderTechniqueCompile : public zeltest::GpuTest {
protected:
    // The order matters: the base class provides the Device that Shaders_Init takes, and the
    // renderer-tools library must be loaded before the manager's thread has something to compile.
    void SetUp() override {
        GpuTest::SetUp();
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
        // Path_Shaders is global and outlives this test, so its old value is kept for TearDown. It
        // is redirected before the manager exists, so the manager works with the temporary folder
        // from the start.
        FSavedShaders = Path_Shaders;
        Path_Shaders = Dir.path();
        Manager = std::make_unique<TQMX_D3D12_Shader_Manager>();
        Manager->Shaders_Init(Device);
    }
    void TearDown() override {
        // The manager goes first because its thread compiles through the library and uses the
        // device; both must still be there until it has ended.
        Manager.reset();
        Path_Shaders = FSavedShaders;
        ZEL_Renderer_Tools_Dll_Unload();
        GpuTest::TearDown();
    }
    QString Write(const QString& Name, const QString& Text) { return WriteShaderTestFile(Dir, Name, Text); }
    // Rewrites a file with other content and a later time.
    void Touch(const QString& Name, const QString& Text) {
        const QString path = Write(Name, Text);
        QFile file(path);
        // Qt sets file times only on an open file. ReadWrite, unlike WriteOnly alone, does not
        // truncate the text just written.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is moved ahead by a growing number of seconds, 1 for the first touch, 2 for the
        // second, and so on. Rewrites that follow each other within one tick of the file system's
        // clock would otherwise carry the same time and could pass for unchanged.
        file.setFileTime(QDateTime::currentDateTime().addSecs(++FTouches), QFileDevice::FileModificationTime);
    }
    // Queues the techniques and waits until each has a result.
    void Compile(const std::vector<IQMX_D3D12_Shader_Technique>& Techniques) {
        for (const auto& technique : Techniques) {
            // A null technique ends this helper but not the calling test, which goes on to its own
            // checks.
            ASSERT_TRUE(technique);
            EXPECT_TRUE(Manager->ItemsToProcess_Add(technique));
        }
        // Both conditions are needed. A new technique shows its end by leaving E_PENDING, but one
        // that is queued a second time already holds a result, and then only its removal from the
        // queue tells that the run is over.
        EXPECT_TRUE(zeltest::WaitUntil([&] {
            for (const auto& technique : Techniques)
                if (technique->Technique_CompilationResult() == E_PENDING || technique->IsAddedToItemsToProcess())
                    return false;
            return true;
        }));
    }
    // A pipeline of the GPU layer from a compiled pass (vertex and pixel shader).
    zelgpu::HRESULT MakePipeline(TQMX_D3D12_Shader_Technique_Pass& Pass) {
        using namespace zelgpu;
        // One constant buffer at register 0, matching register(b0) of TColour in the test HLSL.
        // Shaders that use other registers need more parameters here.
        TGpuRootParameter param;
        param.ParameterType = TGpuRootParameterType::Cbv;
        param.ShaderRegister = 0;
        TGpuRootSignatureDesc rootDesc;
        rootDesc.NumParameters = 1;
        rootDesc.pParameters = &param;
        // As in D3D12, a root signature must allow an input layout before a pipeline with input
        // elements can use it; VS_Main reads POSITION from one.
        rootDesc.Flags = GPU_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
        TGpuRootSignaturePtr root;
        std::string error;
        EXPECT_EQ(Device->CreateRootSignature(rootDesc, root, &error), GPU_S_OK) << error;
        // Functions are indexed in the pass, here vertex shader 0 and pixel shader 1, so this
        // helper fits passes made of exactly these two. A missing one gives GPU_E_FAIL instead of
        // a pipeline.
        const TQMX_D3D12_ShaderData* vs = Pass.GetPassShaderData(0);
        const TQMX_D3D12_ShaderData* ps = Pass.GetPassShaderData(1);
        if (!vs || !ps) return GPU_E_FAIL;
        const TGpuInputElementDesc elements[] = {{"POSITION", 0, TGpuFormat(6)}};
        TGpuGraphicsPipelineStateDesc desc;
        desc.pRootSignature = root.get();
        // The description borrows the bytecode from the pass and the root signature from the local
        // pointer. Both have to stay alive until CreateGraphicsPipelineState returns.
        desc.VS = {vs->ShaderCompilationBytecode.pShaderBytecode, vs->ShaderCompilationBytecode.BytecodeLength};
        desc.PS = {ps->ShaderCompilationBytecode.pShaderBytecode, ps->ShaderCompilationBytecode.BytecodeLength};
        desc.InputLayout = {elements, 1};
        desc.NumRenderTargets = 1;
        desc.RTVFormats[0] = TGpuFormat(28);
        TGpuPipelineStatePtr pipeline;
        return Device->CreateGraphicsPipelineState(desc, pipeline);
    }

    // Deleted with its files when the fixture is destroyed, which happens after TearDown has
    // released the manager.
    QTemporaryDir Dir;
    std::unique_ptr<TQMX_D3D12_Shader_Manager> Manager;

private:
    QString FSavedShaders;
    int FTouches = 0;
};

TEST_F(ShaderTechniqueCompile, TechniquesCompileOnTheManagerThreadIntoPipelines) {
    zeltest::LogCapture log;
    TQMX_D3D12_FeatureDataSet features;
    // The manager derives its own limit from the device, so the test asks the same device and
    // picks a vertex target that it can compile.
    QMX_D3D12_FeatureDataSet_Fill(Device.get(), features);
    // Both shader-model paths when the device offers model 6.
    const QString vsTarget = features.ShaderModel.HighestShaderModel >= 0x60 ? "vs_6_0" : "vs_5_1";
    Write("Quad.hlsl", kTechniqueHLSL);
    const QString path = Write("Quad.zelfx",
                               "#include \"Quad.hlsl\"\n"
                               "technique Full\n{\n pass P0\n {\n  VertexShader = compile " +
                                   vsTarget +
                                   " VS_Main();\n  PixelShader = compile ps_5_1 PS_Main();\n }\n"
                                   " pass P1\n {\n  VertexShader = compile " +
                                   vsTarget +
                                   " VS_Main();\n  PixelShader = compile ps_5_1 PS_Half();\n }\n}\n"
                                   "technique Half\n{\n pass P0\n {\n  VertexShader = compile " +
                                   vsTarget +
                                   " VS_Main();\n  PixelShader = compile ps_5_1 PS_Half();\n }\n}\n"
                                   "technique Model6\npass P\nPixelShader = compile ps_6_0 PS_Main();\n");
    const auto full = Manager->GetShaderTechnique(path, "Full", cInfiniteWaitingTime);
    // Asked for by bare name, resolved against Path_Shaders. It must lead to the same file object
    // as the full path above, or the two techniques would not share functions and the compile
    // counts below would double.
    const auto half = Manager->GetShaderTechnique("Quad.zelfx", "Half", cInfiniteWaitingTime);
    ASSERT_TRUE(full && half);
    EXPECT_EQ(full->Technique_CompilationResult(), E_PENDING);
    EXPECT_EQ(full->DebugName(), "Quad.zelfx->Full");
    EXPECT_EQ(full->PassesCount(), 2);
    // The types are a bit set with st_ values as bit numbers; two graphics passes set the same
    // single bit.
    EXPECT_EQ(full->Technique_Types(), 1u << st_Graphics);
    EXPECT_EQ(Manager->GetShaderTechnique(path, "full", 0), nullptr);  // exact name only
    EXPECT_EQ(log.CountContaining("TQMX_D3D12_Shader_File.GetShaderTechnique(Filename: " + path +
                                  ",   Techique: full) FAILED: Technique not found"),
              1);

    Compile({full, half});
    EXPECT_EQ(full->Technique_CompilationResult(), S_OK);
    EXPECT_EQ(half->Technique_CompilationResult(), S_OK);
    // The vertex shader of three passes and the pixel shader of two compile once.
    EXPECT_EQ(log.CountContaining(".Function(VertexShader " + vsTarget + " VS_Main): OK"), 1);
    EXPECT_EQ(log.CountContaining(".Function(PixelShader ps_5_1 PS_Half): OK"), 1);
    EXPECT_EQ(log.CountContaining("Shader_Technique.ExecuteItem[Full][" + path + "].Init: OK"), 1);
    const auto p0 = full->GetTechniquePassNr(0);
    const auto p1 = full->GetTechniquePass("P1");
    ASSERT_TRUE(p0 && p1);
    EXPECT_TRUE(p0->PassIsCompiled());
    // Same address, not just equal content: P0 and P1 name the same vertex target and entry, so
    // both refer to one record of the file's function list.
    EXPECT_EQ(p0->GetPassShaderData(0), p1->GetPassShaderData(0));
    EXPECT_EQ(p0->GetPassShaderData(2), nullptr);
    EXPECT_EQ(p0->GetPassShaderData(0)->ShaderCompilationResult, S_OK);
    // A SPIR-V module begins with the magic word 0x07230203. Reading it as a 32-bit value also
    // shows that the words are in the machine's byte order.
    EXPECT_EQ(*static_cast<const uint32_t*>(p0->GetPassShaderData(0)->ShaderCompilationBytecode.pShaderBytecode),
              0x07230203u);
    EXPECT_EQ(MakePipeline(*p0), zelgpu::GPU_S_OK);
    EXPECT_EQ(MakePipeline(*p1), zelgpu::GPU_S_OK);
    EXPECT_EQ(Manager->CheckForShaderFileHasCompileError(path, "Full"), S_OK);

    // Model 6 where the device offers it, else refused for the device.
    const auto model6 = Manager->GetShaderTechnique(path, "Model6", cInfiniteWaitingTime);
    // A refusal for the device counts as a result too, so the wait ends in both branches below.
    Compile({model6});
    if (features.ShaderModel.HighestShaderModel >= 0x60) {
        EXPECT_EQ(model6->Technique_CompilationResult(), S_OK);
    } else {
        EXPECT_EQ(model6->Technique_CompilationResult(), E_ACCESSDENIED);
        EXPECT_EQ(log.CountContaining("ps_6_0 PS_Main): ERROR [0x80070005: E_ACCESSDENIED"), 1);
    }

    // Compiled for this device: a second run compiles nothing.
    Compile({full});
    EXPECT_EQ(log.CountContaining(".Function(VertexShader " + vsTarget + " VS_Main): OK"), 1);
}

TEST_F(ShaderTechniqueCompile, AFailingTechniqueReportsOnceAndTheOthersCompile) {
    zeltest::LogCapture log;
    Write("Mixed.hlsl", kTechniqueHLSL);
    Write("Broken.hlsl", "#include \"Missing.hlsli\"\n" + QString(kTechniqueHLSL));
    const QString mixed = Write("Mixed.zelfx",
                                "#include \"Mixed.hlsl\"\n"
                                "technique Good\npass P\nVertexShader = compile vs_5_1 VS_Main();\n"
                                "PixelShader = compile ps_5_1 PS_Main();\n"
                                "technique NoEntry\npass P\nVertexShader = compile vs_5_1 VS_Main();\n"
                                "PixelShader = compile ps_5_1 PS_Nowhere();\n"
                                "technique Old\npass P\nPixelShader = compile ps_5_0 PS_Main();\n"
                                "technique Empty\npass P\n"
                                "technique Twice\npass P\nPixelShader = compile ps_5_1 PS_Main();\npass P\n"
                                "PixelShader = compile ps_5_1 PS_Half();\n"
                                "technique Shares\npass P\nPixelShader = compile ps_5_1 PS_Nowhere();\n");
    const QString broken = Write("Broken.zelfx",
                                 "#include \"Broken.hlsl\"\ntechnique T\npass P\n"
                                 "PixelShader = compile ps_5_1 PS_Main();\n");
    const QString lost = Write("Lost.zelfx",
                               "#include \"NotThere.hlsl\"\ntechnique T\npass P\n"
                               "PixelShader = compile ps_5_1 PS_Main();\n");
    std::vector<IQMX_D3D12_Shader_Technique> all;
    for (const char* name : {"Good", "NoEntry", "Old", "Empty", "Twice", "Shares"})
        all.push_back(Manager->GetShaderTechnique(mixed, name, cInfiniteWaitingTime));
    // Shares is taken out and put back last, behind the two broken files. The indexes used below
    // are therefore 0 Good, 1 NoEntry, 2 Old, 3 Empty, 4 Twice, 5 Broken, 6 Lost, 7 Shares.
    const auto shares = all.back();
    all.pop_back();
    all.push_back(Manager->GetShaderTechnique(broken, "T", cInfiniteWaitingTime));
    all.push_back(Manager->GetShaderTechnique(lost, "T", cInfiniteWaitingTime));
    all.push_back(shares);
    Compile(all);
    // Failed techniques leave the queue just like compiled ones, so none of them holds up those
    // behind it.
    EXPECT_EQ(Manager->ItemsToExecuteCount(), 0);

    EXPECT_EQ(all[0]->Technique_CompilationResult(), S_OK);
    EXPECT_LT(all[1]->Technique_CompilationResult(), 0);
    // E_PENDING is itself a negative HRESULT, so the check for a value below zero would also pass
    // for a technique that was never compiled.
    EXPECT_NE(all[1]->Technique_CompilationResult(), E_PENDING);
    EXPECT_EQ(all[2]->Technique_CompilationResult(), E_NOTIMPL);
    EXPECT_EQ(all[3]->Technique_CompilationResult(), E_NOTIMPL);  // a pass without functions
    EXPECT_EQ(all[4]->Technique_CompilationResult(), S_OK);
    EXPECT_LT(all[5]->Technique_CompilationResult(), 0);
    EXPECT_NE(all[5]->Technique_CompilationResult(), E_PENDING);
    // Two different gaps: Broken.hlsl exists but one of its includes does not, which is a compile
    // error, while for Lost the HLSL file itself is absent and gives E_NOINTERFACE.
    EXPECT_EQ(all[6]->Technique_CompilationResult(), E_NOINTERFACE);

    // A function that failed for another technique of the file fails this one too.
    EXPECT_EQ(all[7]->Technique_CompilationResult(), all[1]->Technique_CompilationResult());

    // The second "P" stays, renamed.
    ASSERT_EQ(all[4]->PassesCount(), 2);
    // The new name keeps both passes distinct for lookup by name, and the technique still compiles
    // with S_OK.
    EXPECT_EQ(all[4]->GetTechniquePassNr(1)->PassName(), "P WARNING: Pass[1]DUPLICATE_PASSNAME_WITH_Pass[0]");
    EXPECT_EQ(log.CountContaining("Shader_Technique.Prepare(Twice): Pass[1] DUPLICATE_PASSNAME[P] with Pass[0]"), 1);

    // Each failure is reported once: nothing is retried.
    zeltest::RunEventsFor(300);
    // NoEntry and Shares both use PS_Nowhere, yet one error is logged: Shares takes over the
    // stored failure without compiling.
    EXPECT_EQ(log.CountContaining(".Function(PixelShader ps_5_1 PS_Nowhere): ERROR"), 1);
    EXPECT_EQ(log.CountContaining("Shader Model 5_0 and lower is not supported (ps_5_0)"), 1);
    EXPECT_EQ(log.CountContaining("Could not process include directive for header name: Missing.hlsli"), 1);
    EXPECT_EQ(log.CountContaining(" - ERROR: HLSL file not found: " + Dir.path() + "/NotThere.hlsl"), 1);

    EXPECT_EQ(Manager->CheckForShaderFileHasCompileError(mixed, "good"), S_OK);
    // This query ignores case, unlike GetShaderTechnique. An unknown name such as "Nothing" gives
    // S_OK, so S_OK means no known error, not that the technique exists or has compiled.
    EXPECT_EQ(Manager->CheckForShaderFileHasCompileError(mixed, "noentry"), all[1]->Technique_CompilationResult());
    EXPECT_EQ(Manager->CheckForShaderFileHasCompileError(mixed, "Nothing"), S_OK);
    EXPECT_EQ(Manager->CheckForShaderFileHasCompileError(lost, "T"), E_NOINTERFACE);

    // The missing HLSL file arrives: the file is loaded anew and compiles.
    Write("NotThere.hlsl", kTechniqueHLSL);
    // With true the call looks for changes on disk. Finding one, it drops the loaded file and
    // returns nullptr, and the next GetShaderTechnique loads it again.
    EXPECT_EQ(Manager->GetShaderFile(lost, true), nullptr);
    EXPECT_FALSE(all[6]->IsValidAndEnlisted());
    const auto found = Manager->GetShaderTechnique(lost, "T", cInfiniteWaitingTime);
    ASSERT_TRUE(found);
    // The vector still holds the old technique, so its address cannot have been reused and a
    // different address proves a new object.
    EXPECT_NE(found.get(), all[6].get());
    Compile({found});
    EXPECT_EQ(found->Technique_CompilationResult(), S_OK);
    EXPECT_EQ(Manager->CheckForShaderFileHasCompileError(lost, "T"), S_OK);
}

TEST_F(ShaderTechniqueCompile, TouchingTheHLSLFileCompilesTheTechniqueAnew) {
    zeltest::LogCapture log;
    Write("Touch.hlsl", kTechniqueHLSL);
    const QString path = Write("Touch.zelfx",
                               "#include \"Touch.hlsl\"\ntechnique T\npass P\n"
                               "VertexShader = compile vs_5_1 VS_Main();\nPixelShader = compile ps_5_1 PS_Main();\n");
    const auto first = Manager->GetShaderTechnique(path, "T", cInfiniteWaitingTime);
    Compile({first});
    ASSERT_EQ(first->Technique_CompilationResult(), S_OK);
    const int tag = Manager->ChangedTAG();
    EXPECT_FALSE(Manager->CheckForShaderFileChangedAndRecompile(path));

    // A broken change fails the technique of the new file object.
    Touch("Touch.hlsl", QString(kTechniqueHLSL) + "float4 PS_Broken() : SV_Target { return nothing; }\n");
    EXPECT_EQ(Manager->GetShaderFile(path, true), nullptr);
    EXPECT_FALSE(first->IsValidAndEnlisted());
    // A dropped technique loses its passes even while someone holds it. Holders have to test
    // IsValidAndEnlisted and fetch the technique again by name.
    EXPECT_EQ(first->PassesCount(), 0);
    const auto second = Manager->GetShaderTechnique(path, "T", cInfiniteWaitingTime);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Technique_CompilationResult(), E_PENDING);
    Compile({second});
    // No pass uses PS_Broken, but the HLSL text is compiled as a whole, so its undeclared name
    // fails VS_Main and PS_Main as well.
    EXPECT_LT(second->Technique_CompilationResult(), 0);
    EXPECT_GT(Manager->ChangedTAG(), tag);

    // Mended, it compiles again.
    Touch("Touch.hlsl", kTechniqueHLSL);
    EXPECT_EQ(Manager->GetShaderFile(path, true), nullptr);
    const auto third = Manager->GetShaderTechnique(path, "T", cInfiniteWaitingTime);
    Compile({third});
    EXPECT_EQ(third->Technique_CompilationResult(), S_OK);
    EXPECT_EQ(MakePipeline(*third->GetTechniquePassNr(0)), zelgpu::GPU_S_OK);

    // A change noticed by the check after a compile (the file was saved
    // while the technique compiled): the query reports it once and the file
    // compiles anew instead of keeping what was compiled before.
    Touch("Touch.hlsl", QString(kTechniqueHLSL) + "float4 PS_Later() : SV_Target { return 1; }\n");
    // The test raises the tag by hand in place of that check, since no compile runs between the
    // touch and the query.
    third->IncChangedTAG();
    EXPECT_TRUE(Manager->CheckForShaderFileChangedAndRecompile(path));
    EXPECT_FALSE(third->IsValidAndEnlisted());
    const auto fourth = Manager->GetShaderTechnique(path, "T", cInfiniteWaitingTime);
    ASSERT_TRUE(fourth);
    EXPECT_NE(fourth.get(), third.get());
    Compile({fourth});
    EXPECT_EQ(fourth->Technique_CompilationResult(), S_OK);
    // The reloaded file is current again, so the same query that returned true above now returns
    // false.
    EXPECT_FALSE(Manager->CheckForShaderFileChangedAndRecompile(path));
}

// Parsing needs neither the GPU fixture nor the tools library: techniques, passes, defines and
// variables come from the text alone.
TEST(ShaderTechniques, PreparedFromTheFileWithoutADevice) {
    QTemporaryDir dir;
    WriteShaderTestFile(dir, "Prep.hlsl", "#define GAIN 3\n");
    const QString path =
        WriteShaderTestFile(dir, "Prep.zelfx",
                            "#include \"Prep.hlsl\"\n"
                            "technique A\n#define SV[GAIN] 0.5 Gain\n#define SV_Preset: Soft SV[GAIN]=0.25\npass P\n"
                            "VertexShader = compile vs_5_1 VS();\nComputeShader = compile cs_5_1 CS();\n"
                            "technique A\npass Q\n"
                            "technique R\npass P\nRayGenShader = compile lib_6_3 RG();\n");
    TQMX_D3D12_Shader_Manager manager;
    manager.Shaders_Init(nullptr);
    const auto file = manager.GetShaderFile(path, false);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->TechniquesCount(), 2);  // the second "A" is not listed
    const auto a = file->GetShaderTechnique("A", cInfiniteWaitingTime);
    const auto r = file->GetShaderTechnique("R", cInfiniteWaitingTime);
    ASSERT_TRUE(a && r);
    EXPECT_EQ(a->PassesCount(), 1);
    // The second "A" has a pass Q, so finding P shows that the first technique of a repeated name
    // is the one kept.
    EXPECT_EQ(a->GetTechniquePassNr(0)->PassName(), "P");
    EXPECT_FALSE(a->UsesDXR());
    EXPECT_TRUE(r->UsesDXR());
    EXPECT_EQ(r->Technique_Types(), 1u << st_DXR);
    TQMX_D3D12_Shader_Technique_Pass_Settings settings;
    EXPECT_TRUE(a->GetTechniquePassSettingsNr(0, settings));
    EXPECT_FALSE(a->GetTechniquePassSettingsNr(5, settings));
    ASSERT_EQ(a->ShaderVarDescriptions().Items.size(), 1u);
    // GAIN comes from the included HLSL file and is replaced inside the brackets, turning SV[GAIN]
    // into SV[3]. The SV_Preset line adds no variable of its own, which leaves one item.
    EXPECT_EQ(a->ShaderVarDescriptions().Items[0].Name, "SV[3]");
    EXPECT_TRUE(file->ShaderDefines_String().startsWith("Shader defines:\r\nGAIN 3          ("));

    // Without a device nothing compiles and the technique stays pending.
    EXPECT_EQ(a->Init(), S_OK);
    // S_OK from Init does not mean compiled; callers have to look at Technique_CompilationResult.
    EXPECT_EQ(a->Technique_CompilationResult(), E_PENDING);
    // Clearing the manager cuts off techniques that are still held outside: a stays a valid
    // pointer, but is no longer enlisted and has no passes.
    manager.Shaders_Clear();
    EXPECT_FALSE(a->IsValidAndEnlisted());
    EXPECT_EQ(a->PassesCount(), 0);
}

}  // namespace
