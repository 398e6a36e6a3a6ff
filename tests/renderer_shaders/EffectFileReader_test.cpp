// The effect-file reader: the comment filter, the technique list with the
// first include, the passes and shader-function statements of a technique,
// the include and define collectors and the compiled-in effects.

#include "renderer_shaders/QMX_D3D12_Shader_FileReader.h"
#include "services/SearchPathServices.h"
#include "support/TestLog.h"

#include "ShaderTestFiles.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>

using namespace shadertest;

namespace {

struct FilterCase {
    const char* Lines;     // lines separated by "\n"
    const char* Expected;  // the filtered lines that are kept, joined by "|"
};

class CommentFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(CommentFilter, KeepsWhatIsOutsideComments) {
    TShaderCommentFilter filter;
    QStringList kept;
    // The loop variable is a copy because FilterLine rewrites its argument in place: a true result
    // means that the remaining text counts, false that nothing of the line is left to parse.
    for (QString line : QString::fromUtf8(GetParam().Lines).split(u'\n'))
        if (filter.FilterLine(line)) kept << line;
    EXPECT_EQ(kept.join(u'|'), QString::fromUtf8(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Lines, CommentFilter,
                         ::testing::Values(
                             // Text before a "/*" that runs on is kept; the comment then ends on
                             // a later line and what follows its "*/" is parsed.
                             FilterCase{"float4 c; /* start\nstill comment\nend */ float4 d;", "float4 c|float4 d"},
                             FilterCase{"technique T1 /* old name\n*/", "technique T1"},
                             FilterCase{"// technique Old\ntechnique T1 // main", "technique T1"},
                             FilterCase{"a /* x */ b // c", "a  b"},
                             FilterCase{"\tVertexShader = compile vs_5_1 VS();", "VertexShader = compile vs_5_1 VS()"},
                             FilterCase{"x /*/ y\n*/ z", "x|z"}, FilterCase{"", ""}, FilterCase{" , ; \t", ""}));

TEST(EffectFileReader, TechniqueListAndFirstInclude) {
    const QStringList lines = ShaderTestLines(
        "#include <Effect.hlsl>\n"
        "#include \"Second.hlsl\"\n"
        "// technique Old\n"
        "technique T1 // main\n"
        "{ pass P0 {} }\n"
        "technique T10\n"
        "{\n"
        "}");
    TQMX_D3D12_Shader_TechniqueDescription_Array d;
    QString include;
    ASSERT_TRUE(GetD3D12ShaderTechniqueDescriptions(lines, &d, &include));
    EXPECT_EQ(include, "Effect.hlsl");
    ASSERT_EQ(d.Items.size(), 2u);
    EXPECT_EQ(d.Items[0].Name, "T1");
    EXPECT_EQ(d.Items[0].LineNrTechnique_Begin, 3);
    EXPECT_EQ(d.Items[0].LineNrTechnique_End, 4);
    EXPECT_EQ(d.Items[1].Name, "T10");
    EXPECT_EQ(d.Items[1].LineNrTechnique_End, 7);
    EXPECT_TRUE(d.Items[1].Description.isEmpty());

    // Without a description array the scan stops at the first technique.
    EXPECT_TRUE(GetD3D12ShaderTechniqueDescriptions(lines, nullptr, nullptr));
    EXPECT_FALSE(GetD3D12ShaderTechniqueDescriptions(ShaderTestLines("float4 x;\n"), nullptr, nullptr));
}

TEST(EffectFileReader, TechniqueFoundByItsExactName) {
    // "T1" is part of "T10", which comes first: the search must not stop there.
    const QStringList lines = ShaderTestLines(
        "technique T10\n"
        "{ pass A\n"
        "  PixelShader = compile ps_5_1 PS_A();\n"
        "}\n"
        "technique T1\n"
        "{ pass B\n"
        "  PixelShader = compile ps_5_1 PS_B();\n"
        "}");
    EXPECT_EQ(FindShaderTechniqueLine(lines, "T1", 0, 0), 4);
    EXPECT_EQ(FindShaderTechniqueLine(lines, "T10", 0, 0), 0);
    EXPECT_EQ(FindShaderTechniqueLine(lines, "T", 0, 0), -1);
    TQMX_D3D12_Shader_Technique_Pass_Data_Array passes;
    ASSERT_TRUE(GetD3D12ShaderTechnique_Passes_Array(lines, "T1", passes, "f.zelfx", 0, 0));
    ASSERT_EQ(passes.Items.size(), 1u);
    EXPECT_EQ(passes.Items[0].PassName, "B");
    EXPECT_EQ(passes.Items[0].ShaderPassFunctions[0].ShaderFunctionName, "PS_B");
}

struct PassCase {
    const char* Name;
    const char* Body;      // lines after "technique T"
    const char* Expected;  // per pass "name:type:fn,fn" joined by "|"; fn = short name + "=" + target + "/" + entry
};

class PassGrammar : public ::testing::TestWithParam<PassCase> {};

// Turns the passes into one string so that a single comparison checks their number, order, names,
// types and functions. A function with neither target nor entry shows as "PS=/", which keeps it
// distinct from a pass without functions, where nothing follows the last colon.
QString describePasses(const TQMX_D3D12_Shader_Technique_Pass_Data_Array& Passes) {
    QStringList out;
    for (const auto& p : Passes.Items) {
        QStringList functions;
        for (const auto& f : p.ShaderPassFunctions)
            functions << ShaderFunctionTypeShortName(f.ShaderFunctionType) + u'=' + f.ShaderFunctionTarget + u'/' +
                             f.ShaderFunctionName;
        out << p.PassName + u':' + ShaderPassTypeName(p.ShaderPassType) + u':' + functions.join(u',');
    }
    return out.join(u'|');
}

TEST_P(PassGrammar, ReadsPassesAndFunctions) {
    const QStringList lines = ShaderTestLines(QStringLiteral("technique T\n") + QString::fromUtf8(GetParam().Body));
    TQMX_D3D12_Shader_Technique_Pass_Data_Array passes;
    const bool found = GetD3D12ShaderTechnique_Passes_Array(lines, "T", passes, "f.zelfx", 0, 0);
    // The result must agree with the output: true exactly when at least one pass was read, which
    // the NoPassLine case checks from the false side.
    EXPECT_EQ(found, !passes.Items.empty());
    EXPECT_EQ(describePasses(passes), QString::fromUtf8(GetParam().Expected));
}

// A pass name is the rest of its line, so "pass P0 {" is named "P0 {" with the brace. A shader
// statement before the first pass is ignored. In MixedTypes the first function sets the pass type,
// and the compute function that does not fit is left out. An entry may lack its "()", as Miss
// does, and a trailing comment is cut. In the last case technique U ends the reading, so pass C is
// absent.
INSTANTIATE_TEST_SUITE_P(
    Effects, PassGrammar,
    ::testing::Values(
        PassCase{"VertexAndPixel",
                 "{\n pass P0 {\n  VertexShader = compile vs_5_1 VS_Main();\n  PixelShader = compile ps_5_1 "
                 "PS_Main();\n }\n}",
                 "P0 {:spt_Graphics:VS=vs_5_1/VS_Main,PS=ps_5_1/PS_Main"},
        PassCase{"BracePass", "{ pass P1\n ComputeShader = compile cs_5_1 CS();", "P1:spt_Compute:CS=cs_5_1/CS"},
        PassCase{"NoPassLine", "int pass = 1;\nPixelShader = compile ps_5_1 PS();", ""},
        // Nothing after " = compile " adds no function; a rest without a blank
        // adds one with empty target and entry.
        PassCase{"EmptyStatement", "pass P\nPixelShader = compile \nPixelShader = compile ps_6_0",
                 "P:spt_Graphics:PS=/"},
        PassCase{"MixedTypes", "pass P\nVertexShader = compile vs_5_1 VS();\nComputeShader = compile cs_5_1 CS();",
                 "P:spt_Graphics:VS=vs_5_1/VS"},
        PassCase{"RayTracing",
                 "pass R\nRayGenShader = compile lib_6_3 RG() // gen\nMissShader = compile lib_6_3 Miss\n"
                 "ClosestHitShader = compile lib_6_3 CH();",
                 "R:spt_DXR:RG=lib_6_3/RG,MS=lib_6_3/Miss,CH=lib_6_3/CH"},
        PassCase{"TwoPassesNextTechniqueEnds",
                 "pass A\nPixelShader = compile ps_5_1 PA();\npass B\nPixelShader = compile ps_5_1 PB();\n"
                 "technique U\npass C",
                 "A:spt_Graphics:PS=ps_5_1/PA|B:spt_Graphics:PS=ps_5_1/PB"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(EffectFileReader, MixedPassTypesAreLogged) {
    zeltest::LogCapture log;
    const QStringList lines = ShaderTestLines(
        "technique T\npass P\nVertexShader = compile vs_5_1 VS();\nComputeShader = compile cs_5_1 CS();");
    TQMX_D3D12_Shader_Technique_Pass_Data_Array passes;
    GetD3D12ShaderTechnique_Passes_Array(lines, "T", passes, "f.zelfx", 0, 0);
    // Line[3] is the compute statement, counted from 0 after the technique, pass and vertex lines.
    // The message names the new type first and then the type the pass already has.
    EXPECT_EQ(log.CountContaining("GetD3D12ShaderTechnique_Passes_Array(f.zelfx->T).GetShaderFunctionType(.Pass[6]) "
                                  "error @Line[3]: Shader type mixed in single pass (spt_Compute + spt_Graphics)"),
              1);
}

TEST(EffectFileReader, IncludesAndDefinesOfIncludeFiles) {
    QTemporaryDir dir;
    const QString effect =
        WriteShaderTestFile(dir, "Effect.zelfx", "#include \"Effect.hlsl\"\n#define OWN 1\ntechnique T\npass P\n");
    WriteShaderTestFile(dir, "Effect.hlsl",
                        "#include \"inc/Common.hlsli\"\n#include <System.hlsli>\n#define GAIN 7\n#define FLAG\n"
                        "#define X y\n#define GAIN 8\n");
    // A cycle between include files ends; a missing include is skipped.
    WriteShaderTestFile(dir, "inc/Common.hlsli",
                        "#include \"../Effect.hlsl\"\n#include \"Missing.hlsli\"\n#define BASE 3\n");
    QStringList includes, missing;
    // A quoted name is resolved against the folder of the file that holds it: "../Effect.hlsl" in
    // inc/Common.hlsli leads back to the Effect.hlsl already listed, which ends the cycle. The
    // call succeeds although an include is missing, and System.hlsli in angle brackets shows up in
    // neither list.
    ASSERT_TRUE(GetD3D12ShaderIncludeFiles(effect, includes, &missing));
    EXPECT_EQ(includes, QStringList({dir.path() + "/Effect.hlsl", dir.path() + "/inc/Common.hlsli"}));
    EXPECT_EQ(missing, QStringList({dir.path() + "/inc/Missing.hlsli"}));

    TShaderDefineList defines;
    QStringList errors;
    ASSERT_TRUE(GetD3D12ShaderDefines(effect, defines, errors));
    EXPECT_EQ(defines.Find("OWN"), nullptr);  // the effect file's own defines are not read
    ASSERT_NE(defines.Find("gain"), nullptr);
    EXPECT_EQ(defines.Find("gain")->DefineContent, "8");  // read last wins
    EXPECT_EQ(defines.Find("BASE")->DefineContent, "3");
    EXPECT_EQ(defines.Find("FLAG"), nullptr);
    const QString text = errors.join('\n');
    EXPECT_TRUE(text.contains("WARNING: #define already exists! File[" + dir.path() +
                              "/Effect.hlsl], Line[5]:\n"
                              "  #define GAIN 8\n  #define GAIN 7\n    (in File[" +
                              dir.path() + "/Effect.hlsl], Line[2])"))
        << text.toStdString();
}

// An include that is not where the file names it is looked up through the
// media search paths, and its own includes are followed from where it was
// found.
TEST(EffectFileReader, MissingIncludesAreLookedUpThroughTheSearchPaths) {
    QTemporaryDir dir, elsewhere;
    const QString effect = WriteShaderTestFile(dir, "Effect.zelfx", "#include \"Effect.hlsl\"\ntechnique T\npass P\n");
    WriteShaderTestFile(dir, "Effect.hlsl", "#include \"Moved.hlsli\"\n#include \"Gone.hlsli\"\n");
    const QString moved = WriteShaderTestFile(elsewhere, "Moved.hlsli", "#include \"Next.hlsli\"\n#define MOVED 1\n");
    WriteShaderTestFile(elsewhere, "Next.hlsli", "#define NEXT 2\n");
    const TSearchPathServices saved = SearchPathServices();
    TSearchPathServices files;
    QStringList asked;
    // Answers through its argument: on success FileName is replaced by the full path and the
    // result is true. Only Moved.hlsli is known, so Gone.hlsli stays missing.
    files.SearchFile = [&](QString& FileName) {
        asked << QFileInfo(FileName).fileName();
        if (QFileInfo(FileName).fileName() != "Moved.hlsli") return false;
        FileName = moved;
        return true;
    };
    SetSearchPathServices(files);
    QStringList includes, missing;
    const bool found = GetD3D12ShaderIncludeFiles(effect, includes, &missing);
    TShaderDefineList defines;
    QStringList errors;
    GetD3D12ShaderDefines(effect, defines, errors);
    // Put back before the first ASSERT, which may leave the test early; the installed lambda
    // refers to asked and moved, which end with this function.
    SetSearchPathServices(saved);
    ASSERT_TRUE(found);
    // The list is sorted by the full names, whichever folder comes first.
    QStringList wanted{dir.path() + "/Effect.hlsl", moved, elsewhere.path() + "/Next.hlsli"};
    // The random names of the two temporary folders decide which sorts first, so the expected list
    // is sorted here too, with a comparison that ignores case.
    std::sort(wanted.begin(), wanted.end(),
              [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(includes, wanted);
    EXPECT_EQ(missing, QStringList({dir.path() + "/Gone.hlsli"}));
    EXPECT_TRUE(asked.contains("Gone.hlsli"));
    ASSERT_NE(defines.Find("NEXT"), nullptr);
    EXPECT_EQ(defines.Find("MOVED")->DefineContent, "1");
}

TEST(EffectFileReader, OpensFilesWithByteOrderMarksAndLineBreaks) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("Bom.zelfx");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // FF FE marks UTF-16 with the low byte first. The text below is appended as utf16() holds it
    // in memory, which fits this mark on a little-endian machine.
    QByteArray bytes("\xFF\xFE", 2);
    // The text mixes a CR LF pair, a lone CR and a lone LF; each ends one line, and the last adds
    // no empty line.
    const QString text = QStringLiteral("technique Ä\r\npass P\rend\n");
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    file.write(bytes);
    file.close();
    std::unique_ptr<QStringList> lines;
    ASSERT_TRUE(OpenD3D12Shader(path, lines, false, true));
    EXPECT_EQ(*lines, QStringList({"technique Ä", "pass P", "end"}));

    zeltest::LogCapture log;
    EXPECT_FALSE(OpenD3D12Shader(dir.path() + "/None.zelfx", lines, false, true));
    // A failed open resets lines, which still held the three lines of the first file.
    EXPECT_EQ(lines, nullptr);
    EXPECT_EQ(log.CountContaining("OpenD3D12Shader(" + dir.path() + "/None.zelfx) from file FAILED: not found..."), 2);
}

TEST(EffectFileReader, CompiledInEffectsAreReadable) {
    const QStringList names = InternalEffectNames();
    ASSERT_EQ(names, QStringList({"ZEL.INTERNAL.COLORMANAGEMENT.FX", "ZEL.INTERNAL.FIXEDFUNCTION.FX",
                                  "ZEL.INTERNAL.VIDEOSOURCERENDERER.FX"}));
    for (const QString& name : names) {
        std::unique_ptr<QStringList> lines;
        ASSERT_TRUE(OpenD3D12Shader(name, lines, false, true)) << name.toStdString();
        TQMX_D3D12_Shader_TechniqueDescription_Array d;
        ASSERT_TRUE(GetD3D12ShaderTechniqueDescriptions(*lines, &d, nullptr));
        ASSERT_EQ(d.Items.size(), 1u);
        TQMX_D3D12_Shader_Technique_Pass_Data_Array passes;
        ASSERT_TRUE(GetD3D12ShaderTechnique_Passes_Array(*lines, d.Items[0].Name, passes, name, 0, 0));
        ASSERT_EQ(passes.Items.size(), 1u);
        ASSERT_EQ(passes.Items[0].ShaderPassFunctions.size(), 2u);
        // Shader-model 3.0 targets, which the compile path does not take.
        EXPECT_EQ(passes.Items[0].ShaderPassFunctions[0].ShaderFunctionTarget, "vs_3_0");
        EXPECT_EQ(passes.Items[0].ShaderPassFunctions[1].ShaderFunctionTarget, "ps_3_0");
    }
    std::unique_ptr<QStringList> lines;
    // A name of the same form that is not compiled in fails instead of giving empty lines.
    EXPECT_FALSE(OpenD3D12Shader("ZEL.INTERNAL.NOPE.FX", lines, false, true));
}

}  // namespace
