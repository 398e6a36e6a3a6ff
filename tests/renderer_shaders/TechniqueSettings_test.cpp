// The annotations of techniques and passes, the automatic slot assignment
// and the parser report.

#include "renderer_shaders/QMX_D3D12_Shader_Settings.h"

#include "ShaderTestFiles.h"

#include <gtest/gtest.h>

using namespace shadertest;

namespace {

// Feeds short technique texts to GetD3D12ShaderTechnique_Settings and checks the settings record
// it fills as well as the report text in Parser_ErrorString. The tests parse through
// parseTechnique, which puts a "technique T" line before the body and hands back the record. Slots
// a text leaves out are assigned by the parser, and slots it names are checked against ranges and
// double use. The last test leaves parsing aside and follows the global default record from
// initialization to finalization.
TQMX_D3D12_Shader_Technique_Settings parseTechnique(const QString& Body, bool* Result = nullptr) {
    TQMX_D3D12_Shader_Technique_Settings s;
    const bool ok = GetD3D12ShaderTechnique_Settings(ShaderTestLines("technique T\n" + Body), "f.zelfx", "T", s, 0, 0);
    if (Result) *Result = ok;
    return s;
}

// Copies just the first Count entries, so a comparison covers the number of slots in use and their
// order, and ignores whatever the array holds behind them.
QList<int> slotList(const int32_t* Values, int Count) {
    QList<int> list;
    for (int i = 0; i < Count; ++i) list << Values[i];
    return list;
}

TEST(TechniqueSettings, NoPassLine) {
    bool ok = false;
    const auto s = parseTechnique("ZEL_ShaderCullMode: Back\n", &ok);
    // Errors in the text do not make the call fail: the result is true although one error is
    // counted, and the cull mode read before the error is kept. False is the answer to an empty
    // line list or an empty technique name, as checked below.
    EXPECT_TRUE(ok);
    EXPECT_EQ(s.NumPasses, 0);
    EXPECT_EQ(s.Parser_ErrorString, "\r\nERROR: No passes found");
    EXPECT_EQ(s.Parser_NumErrors, 1);
    EXPECT_TRUE(s.CullMode.IsSet);
    EXPECT_EQ(s.CullMode.Mode, D3D12_CULL_MODE_BACK);
    TQMX_D3D12_Shader_Technique_Settings none;
    EXPECT_FALSE(GetD3D12ShaderTechnique_Settings({}, "f", "T", none, 0, 0));
    EXPECT_FALSE(GetD3D12ShaderTechnique_Settings({"technique T"}, "f", "", none, 0, 0));
}

TEST(TechniqueSettings, TwoPlainPassesAlternateIntoTheFinalTarget) {
    const auto s = parseTechnique(
        "pass A\nVertexShader = compile vs_5_1 VS();\nPixelShader = compile ps_5_1 PS();\n"
        "pass B\nZEL_Pass_2D\nPixelShader = compile ps_5_1 PS2();\n");
    ASSERT_EQ(s.NumPasses, 2);
    const auto &a = s.ShaderPassSettings[0], &b = s.ShaderPassSettings[1];
    EXPECT_TRUE(a.Render3D);
    EXPECT_FALSE(b.Render3D);
    // Neither pass names a slot. The first gets 34, where automatic slots begin, and the last gets
    // the final target, shown as -1 in the report.
    EXPECT_EQ(a.RT[0], 34);
    EXPECT_EQ(a.NumRTs, 1);
    // Slot 34 has to be listed here so that it becomes a shader resource once pass A is done.
    EXPECT_EQ(slotList(a.RTsUAVsToSetToSRVAfterThisPass, a.NumRTsUAVsToSetToSRVAfterThisPass), QList<int>({34}));
    EXPECT_EQ(b.RT[0], SRT_SlotIndex_FinalRT);
    EXPECT_EQ(b.NumRTs, 1);
    // Just slot 34 counts; the final target is not one of the technique's own slots.
    EXPECT_EQ(s.NumRTsUAVs, 1);
    EXPECT_FALSE(s.ShaderIsDXR_Exclusive);
    EXPECT_TRUE(s.Parser_ErrorString.startsWith("Parsing: OK\r\n")) << s.Parser_ErrorString.toStdString();
    EXPECT_TRUE(s.Parser_ErrorString.contains("Used Shader-RT/UAV Slots: 1 [34]"));
    EXPECT_TRUE(
        s.Parser_ErrorString.contains("Passes: 2,   Shader RTs/UAVs: 1\r\n Pass[0, 3D]  RTs: 1 [34] \r\n"
                                      " Pass[1, 2D]  RTs: 1 [-1] \r\n"))
        << s.Parser_ErrorString.toStdString();
}

TEST(TechniqueSettings, RayTracingPassesTakeUAVSlots) {
    const auto s = parseTechnique(
        "pass R0\nRayGenShader = compile lib_6_3 RG();\npass R1\nRayGenShader = compile lib_6_3 RG();\n"
        "pass R2\nRayGenShader = compile lib_6_3 RG();\n");
    ASSERT_EQ(s.NumPasses, 3);
    // Ray tracing passes write through a UAV in place of a render target. Automatic slots run 34,
    // 35, and the last pass gets None, yet its NumUAVs is still 1, so a count of 1 does not mean
    // that a slot number is present.
    EXPECT_EQ(s.ShaderPassSettings[0].UAV[0], 34);
    EXPECT_EQ(s.ShaderPassSettings[1].UAV[0], 35);
    EXPECT_EQ(s.ShaderPassSettings[2].UAV[0], SRT_SlotIndex_None);
    for (const auto& p : s.ShaderPassSettings) {
        EXPECT_EQ(p.NumUAVs, 1);
        EXPECT_EQ(p.NumRTs, 0);
        EXPECT_TRUE(p.IsRaytracingPass);
    }
    EXPECT_TRUE(s.ShaderIsDXR_Exclusive);
}

// One pass text with the message and the error count that the parser must report for it.
struct SettingsCase {
    const char* Name;
    const char* Body;
    const char* Contains;  // expected in Parser_ErrorString ("" for none)
    int Errors;
};

class SlotAnnotations : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SlotAnnotations, ReportErrors) {
    const auto s = parseTechnique(QString::fromUtf8(GetParam().Body));
    EXPECT_EQ(s.Parser_NumErrors, GetParam().Errors) << s.Parser_ErrorString.toStdString();
    if (*GetParam().Contains) {
        EXPECT_TRUE(s.Parser_ErrorString.contains(QString::fromUtf8(GetParam().Contains)))
            << s.Parser_ErrorString.toStdString();
    }
    // The heading repeats the error count, so it must agree with Parser_NumErrors. Without errors
    // it reads "Parsing: OK" instead, hence the condition.
    if (GetParam().Errors > 0) {
        EXPECT_TRUE(s.Parser_ErrorString.startsWith("Parsing: " + QString::number(GetParam().Errors) + " ERRORS\r\n"));
    }
}

// The lambda turns Name into part of the test's name, so names must be unique and made of letters,
// digits or underscores. RT[0] is kept for the main target and additional targets start at RT[1];
// of eight places seven are left, so the eighth SetAdditionalRT is the first one refused. Numbered
// UAV slots must stay below 34, where the automatic ones start.
INSTANTIATE_TEST_SUITE_P(
    Lines, SlotAnnotations,
    ::testing::Values(
        SettingsCase{"MainRTTwice", "pass P\nZEL_Pass_SetRT: 3\nZEL_Pass_SetRT: 4\n",
                     "@Line[3] (=ZEL_Pass_SetRT: 4) ERROR: Main-RT already set (to  3)", 1},
        SettingsCase{"UAVOnAdditionalRT", "pass P\nZEL_Pass_SetAdditionalRT: 5\nZEL_Pass_SetUAV: 5\n",
                     "@Line[3] (= ZEL_Pass_SetUAV: 5) ERROR: SlotNr(5) already in use as RT[1]", 1},
        SettingsCase{"EighthAdditionalRT",
                     "pass P\nZEL_Pass_SetAdditionalRT: 1\nZEL_Pass_SetAdditionalRT: 2\nZEL_Pass_SetAdditionalRT: 3\n"
                     "ZEL_Pass_SetAdditionalRT: 4\nZEL_Pass_SetAdditionalRT: 5\nZEL_Pass_SetAdditionalRT: 6\n"
                     "ZEL_Pass_SetAdditionalRT: 7\nZEL_Pass_SetAdditionalRT: 8\n",
                     "@Line[9] (= ZEL_Pass_SetAdditionalRT: 8) ERROR: NumRTs >= 8", 1},
        SettingsCase{"MainRTOutOfRange", "pass P\nZEL_Pass_SetRT: 40\n",
                     "@Line[2] (=ZEL_Pass_SetRT: 40) ERROR: Main-RT-SlotNr out of range (40)", 1},
        SettingsCase{"UAVTooHigh", "pass P\nZEL_Pass_SetUAV: 34\n", "ERROR: UAV-SlotNr >= 34", 1},
        SettingsCase{"ValidSlots", "pass P\nZEL_Pass_SetRT: 2\nZEL_Pass_SetUAV: 3\nZEL_Pass_SetAdditionalUAV: 4\n",
                     "Used Shader-RT/UAV Slots: 3 [2 3 4]", 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TechniqueSettings, AnnotationValues) {
    const auto s = parseTechnique(
        "ZEL_SRT_Format_Default: UNKNOWN_NAME\n"
        "ZEL_SRT_Format: 40 R16G16B16A16_FLOAT\n"
        "ZEL_SRT_Format: 3 R16G16B16A16_FLOAT\n"
        "ZEL_SRT_Scale: 3 0.5\n"
        "ZEL_SRT_Size_Default: 640 480\n"
        "ZEL_ShaderNeedsDepthTexture: Actual Mask2\n"
        "ZEL_ShaderAntiAliasing: DLSS\n"
        "pass P\n"
        "ZEL_Pass_3D ZEL_Pass_RenderToFinalTarget\n"
        "ZEL_Pass_SetRT: SRT_SlotIndex_MotionVectors\n"
        "ZEL_Pass_DXR_MaxRecursionDepth: [3];\n"
        "ZEL_Pass_DXR_MaxPayLoadSizeInBytes: x\n"
        "ZEL_Pass_KeepDepthBufferAtSlot: 5 \\\\ note\n"
        "ZEL_Pass_CullMode: Front\n");
    // The unknown name given as default format leaves 28 here, not the 87 of the default record
    // tested at the end.
    EXPECT_EQ(s.SRTs_Format, 28);
    // Slot 40 is out of range; its format must not land on 33, the last slot below the automatic
    // ones.
    EXPECT_FALSE(s.SRT_SlotsConfig[33].IsSet);
    EXPECT_TRUE(s.SRT_SlotsConfig[3].IsSet);
    EXPECT_EQ(s.SRT_SlotsConfig[3].Format, 10);  // R16G16B16A16_FLOAT
    // Format and scale come from two separate lines and must meet in the same slot entry.
    EXPECT_FLOAT_EQ(s.SRT_SlotsConfig[3].Scale, 0.5f);
    EXPECT_EQ(s.SRTs_Width, 640);
    EXPECT_EQ(s.SRTs_Height, 480);
    EXPECT_TRUE(s.ShaderNeedsDepthTexture_Actual);
    EXPECT_FALSE(s.ShaderNeedsDepthTexture_RT[0]);
    EXPECT_TRUE(s.ShaderNeedsDepthTexture_RT[2]);
    EXPECT_EQ(s.AntiAliasingMode, amt_DLSS);
    ASSERT_EQ(s.NumPasses, 1);
    const auto& p = s.ShaderPassSettings[0];
    EXPECT_TRUE(p.Render3D);
    EXPECT_FALSE(p.RenderToFinalTarget);  // only the first keyword of a line counts
    EXPECT_EQ(p.RT[0], SRT_SlotIndex_MotionVectors);
    // The motion vector slot is listed for the pass but, as the next check shows, not counted
    // among the technique's own slots.
    EXPECT_EQ(slotList(p.RTsUAVs, p.NumRTsUAVs), QList<int>({SRT_SlotIndex_MotionVectors}));
    EXPECT_EQ(s.NumRTsUAVs, 0);
    // The brackets and the semicolon around the number are skipped.
    EXPECT_EQ(p.DXR_MaxRecursionDepth, 3u);
    // "x" is not a number, so the value stays at 32.
    EXPECT_EQ(p.DXR_MaxPayLoadSizeInBytes, 32u);
    // The text after the two backslashes is a remark and does not disturb the 5.
    EXPECT_EQ(p.KeepDepthBufferTexAtSlot, 5);
    EXPECT_TRUE(p.CullMode.IsSet);
    EXPECT_EQ(p.CullMode.Mode, D3D12_CULL_MODE_FRONT);
}

TEST(TechniqueSettings, PassesMatchThePassReader) {
    // "int pass = 1" is no pass line for the pass reader, so it opens no
    // pass settings either; a compute-only technique stays DXR-exclusive.
    const auto s = parseTechnique("int pass = 1;\npass C\nComputeShader = compile cs_5_1 CS();\n");
    EXPECT_EQ(s.NumPasses, 1);
    EXPECT_TRUE(s.ShaderIsDXR_Exclusive);
    TQMX_D3D12_Shader_Technique_Settings copy = s;
    EXPECT_TRUE(TQMX_D3D12_Shader_Technique_Settings::Compare(s, copy));
    // Changes a single array entry inside a pass and leaves all counts alike, so Compare has to
    // look into the pass records to notice it.
    copy.ShaderPassSettings[0].RT[3] = 4;
    EXPECT_FALSE(TQMX_D3D12_Shader_Technique_Settings::Compare(s, copy));
}

TEST(TechniqueSettings, DefaultRecordOfTheUnit) {
    // The default record is global: initialization gives it its one pass, and finalization empties
    // the list again. The size is asserted first because the next lines index the pass.
    QMX_D3D_Renderer_ShaderManager_Initialization();
    EXPECT_EQ(DefaultShaderTechniqueSettings.NumPasses, 1);
    ASSERT_EQ(DefaultShaderTechniqueSettings.ShaderPassSettings.size(), 1u);
    EXPECT_TRUE(DefaultShaderTechniqueSettings.ShaderPassSettings[0].Render3D);
    EXPECT_EQ(DefaultShaderTechniqueSettings.ShaderPassSettings[0].KeepDepthBufferTexAtSlot, -1);
    EXPECT_EQ(DefaultShaderTechniqueSettings.SRTs_Format, 87);
    QMX_D3D_Renderer_ShaderManager_Finalization();
    EXPECT_TRUE(DefaultShaderTechniqueSettings.ShaderPassSettings.empty());
}

}  // namespace
