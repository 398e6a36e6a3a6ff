// The shader-variable descriptions and parameter presets of a technique, the
// resolution of variable indexes through #define names (a cycle is reported)
// and the base values of a technique.

#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"

#include "ShaderTestFiles.h"

#include <gtest/gtest.h>

using namespace shadertest;

namespace {

// Contents are plain text, so a define may hold a number or the name of another define. Chains and
// cycles are built this way.
TShaderDefineList definesOf(std::initializer_list<std::pair<const char*, const char*>> Pairs) {
    TShaderDefineList list;
    for (const auto& [name, content] : Pairs) {
        TShaderDefineStringListObject d;
        d.DefineName = QString::fromUtf8(name);
        d.DefineContent = QString::fromUtf8(content);
        list.Add(d);
    }
    return list;
}

TEST(ShaderVarNames, ResolvedThroughDefines) {
    const TShaderDefineList defines =
        definesOf({{"MYVAR", "7"}, {"CHAIN", "MYVAR"}, {"SELF", "SELF"}, {"LOOP_A", "LOOP_B"}, {"LOOP_B", "loop_a"}});
    struct Case {
        const char* Name;
        bool Ok;
        const char* Resolved;
        const char* Error;
    } cases[] = {
        {"SV[3]", true, "SV[3]", ""},
        {"SV[MYVAR]", true, "SV[7]", ""},
        {"SV[CHAIN]", true, "SV[7]", ""},
        {"SV[NOPE]", false, "SV[NOPE]", "  Error: Undefined Shader variable: SV[NOPE]"},
        {"SV[SELF]", false, "SV[SELF]", "  Error: Cyclic Shader variable define: SV[SELF] (SELF -> SELF)"},
        {"SV[LOOP_A]", false, "SV[LOOP_A]",
         "  Error: Cyclic Shader variable define: SV[LOOP_A] (LOOP_A -> LOOP_B -> loop_a)"},
        {"SV[]", false, "SV[]", ""},
        {"X", false, "X", ""},
    };
    for (const Case& c : cases) {
        QString name = QString::fromUtf8(c.Name), error;
        EXPECT_EQ(ResolveShaderVarNameWithDefines(defines, name, error), c.Ok) << c.Name;
        // The name is compared for successful cases alone. A failure does not always come with a
        // message: "SV[]" and "X" are refused with an empty error, so callers have to go by the
        // return value.
        if (c.Ok) {
            EXPECT_EQ(name, QString::fromUtf8(c.Resolved)) << c.Name;
        }
        EXPECT_EQ(error, QString::fromUtf8(c.Error)) << c.Name;
    }
}

const char* const cVarEffect =
    "technique Other\n"
    "#define SV[9] 9 Not mine\n"
    "technique Tint\n"
    "#define SV[3]c 1 0 0 1 Tint|R|G|B|A\n"
    "#define SV[MYVAR] 0.5 Gain\n"
    "#define SV[NOPE] 1 Nope\n"
    "#define SV[50] 1.0 Too high\n"
    "#define SV[0] 2D offset\n"
    "#define SV[3] 2 2 Again\n"
    "#define SV[CYCLE] 1 Cycle\n"
    "#define SV_Preset: Red\n"
    "#define SV[3] 1.0 0 0 1\n"
    "#define SV[1] 1\n"
    "#define SV[3] 0.5\n"
    "#define SV_Preset:\n"
    "#define SV[MYVAR] 0.25\n"
    "technique Tint2\n"
    "#define SV_Preset: Late\n"
    "#define SV[2] 1.0\n";

TShaderVarNameResolver testResolver() {
    // Static, because the returned lambda refers to the list after this function has ended. NOPE
    // is left out on purpose of the defines and CYCLE refers to itself, which gives the two kinds
    // of resolve errors.
    static const TShaderDefineList defines = definesOf({{"MYVAR", "7"}, {"CYCLE", "CYCLE"}});
    return [](QString& Name, QString& Error) { return ResolveShaderVarNameWithDefines(defines, Name, Error); };
}

TEST(ShaderVarDescriptions, ReadFromTheTechniqueLines) {
    TQMX_ShaderVarDescriptionsOfTechnique d;
    ASSERT_TRUE(ReadShaderVarDescriptionsOfTechnique(ShaderTestLines(cVarEffect), "Tint", d, testResolver()));
    // Tint has seven variable lines ahead of its presets. Four are refused (unknown define, index
    // too high, duplicate, cycle) and three remain, in the order of the text.
    ASSERT_EQ(d.Items.size(), 3u);
    const TQMX_ShaderVarDescr& tint = d.Items[0];
    EXPECT_EQ(tint.Name, "SV[3]");
    // The c behind the bracket in "SV[3]c" makes the variable a colour and is not part of its
    // name; without it the type is svtVector.
    EXPECT_EQ(tint.VarType, svtColor);
    EXPECT_EQ(tint.VarID, 3);
    EXPECT_TRUE(tint.BaseValueSet);
    EXPECT_FLOAT_EQ(tint.BaseValue.Float[0], 1);
    EXPECT_FLOAT_EQ(tint.BaseValue.Float[3], 1);
    EXPECT_EQ(tint.VarDescription, "Tint");
    EXPECT_EQ(tint.ValueDescription[0], "R");
    EXPECT_EQ(tint.ValueDescription[3], "A");
    EXPECT_EQ(d.Items[1].Name, "SV[7]");
    EXPECT_EQ(d.Items[1].NameWithDefine, "SV[MYVAR]");
    EXPECT_EQ(d.Items[1].VarType, svtVector);
    EXPECT_FLOAT_EQ(d.Items[1].BaseValue.Float[0], 0.5f);
    EXPECT_EQ(d.Items[2].Name, "SV[0]");
    // "2D offset" begins with a digit but is no number, so it counts as description and the
    // variable has no base value.
    EXPECT_FALSE(d.Items[2].BaseValueSet);
    EXPECT_EQ(d.Items[2].VarDescription, "2D offset");

    const QString e = d.ItemsErrors;
    EXPECT_TRUE(e.startsWith("Shader variables resolve errors:\r\n")) << e.toStdString();
    EXPECT_TRUE(e.contains("  Error: Undefined Shader variable: SV[NOPE] Line[5] Tec[Tint]\r\n")) << e.toStdString();
    EXPECT_TRUE(e.contains("  Error: Shader variable index is not a number: SV[50] Line[6] Tec[Tint]\r\n"));
    // The first description wins: the later line with "2 2" is reported and the base value stays
    // 1.
    EXPECT_TRUE(e.contains("  Error: Duplicate Shader variable: SV[3] Line[8] Tec[Tint]\r\n"));
    EXPECT_TRUE(e.contains("  Error: Cyclic Shader variable define: SV[CYCLE] (CYCLE -> CYCLE) Line[9] Tec[Tint]\r\n"));

    TQMX_ShaderVarDescr found;
    // The search goes by the resolved name and ignores case, so a variable written as SV[MYVAR] is
    // found under its number.
    EXPECT_TRUE(ShaderVarDescriptions_FindByName("sv[7]", d, found));
    EXPECT_EQ(found.NameWithDefine, "SV[MYVAR]");
    EXPECT_FALSE(ShaderVarDescriptions_FindByName("SV[8]", d, found));

    TQMX_ShaderVarBaseValues base;
    base.Fill(d);
    EXPECT_FLOAT_EQ(base.GetSVBaseValue(7).Float[0], 0.5f);
    EXPECT_EQ(base.Entries[3].Name, "SV[3]");
    // Indexes outside the table, 50 and -1, give zeros, so callers need no range check of their
    // own.
    EXPECT_FLOAT_EQ(base.GetSVBaseValue(50).Float[0], 0);
    EXPECT_FLOAT_EQ(base.GetSVBaseValue(-1).Float[0], 0);
    // The draw adds the base values to the faded shader variables; a
    // variable without one (SV[0]) keeps its faded value.
    float variables[QMX_ShaderVarCount][4] = {};
    variables[7][0] = 0.25f;
    variables[0][0] = 3.0f;
    base.AddTo(variables);
    // 0.25 from the variable plus the base value 0.5. SV[3] starts at zero and ends at its base
    // value.
    EXPECT_FLOAT_EQ(variables[7][0], 0.75f);
    EXPECT_FLOAT_EQ(variables[3][0], 1.0f);
    EXPECT_FLOAT_EQ(variables[3][3], 1.0f);
    EXPECT_FLOAT_EQ(variables[0][0], 3.0f);
    EXPECT_TRUE(base.Entries[7].IsSet);
    EXPECT_FALSE(base.Entries[0].IsSet);
}

TEST(ShaderVarDescriptions, PresetsAfterTheDescriptions) {
    TQMX_ShaderTechniqueParameterPresetList p;
    ASSERT_TRUE(ReadShaderTechniqueParameterPresets(ShaderTestLines(cVarEffect), "Tint", p, testResolver()));
    ASSERT_EQ(p.Items.size(), 2u);
    EXPECT_EQ(p.Items[0].PresetName, "Red");
    ASSERT_EQ(p.Items[0].Items.size(), 1u);  // "SV[1] 1" has a one-character value
    EXPECT_EQ(p.Items[0].Items[0].ParameterName, "SV[3]");
    EXPECT_FLOAT_EQ(p.Items[0].Items[0].ParameterValue.Float[0], 1);
    EXPECT_EQ(p.Items[1].PresetName, "");
    ASSERT_EQ(p.Items[1].Items.size(), 1u);
    EXPECT_EQ(p.Items[1].Items[0].ParameterName, "SV[7]");
    EXPECT_EQ(p.Items[1].Items[0].ShaderVarID, 7);
    EXPECT_TRUE(p.ItemsErrors.contains("  Error: Duplicate Shader variable: SV[3] Line[13] Tec[Tint] Preset[Red]\r\n"))
        << p.ItemsErrors.toStdString();

    // "Tint2" is a technique of its own, not a second match of "Tint".
    TQMX_ShaderTechniqueParameterPresetList late;
    // No resolver is passed; SV[2] is already a number and does not need one.
    ASSERT_TRUE(ReadShaderTechniqueParameterPresets(ShaderTestLines(cVarEffect), "Tint2", late, {}));
    ASSERT_EQ(late.Items.size(), 1u);
    EXPECT_EQ(late.Items[0].PresetName, "Late");
}

TEST(ShaderVarDescriptions, ReadFromAFileWithoutManager) {
    QTemporaryDir dir;
    const QString file = WriteShaderTestFile(dir, "V.zelfx", cVarEffect);
    TQMX_ShaderVarDescriptionsOfTechnique d;
    EXPECT_TRUE(GetShaderVarDescriptionsOfTechnique(file, "Tint", d, false));
    EXPECT_EQ(d.ShaderFileName, "V.zelfx");
    EXPECT_EQ(d.ShaderTechnique, "Tint");
    // Without the effect-file object names are not resolved.
    EXPECT_TRUE(d.ItemsErrors.contains("  Error: Shader variable index is not a number: SV[MYVAR] Line[4]"));
    // Tint2 has a preset but no descriptions. The last argument decides whether such a technique
    // counts as success; it does not help with a file that does not exist.
    EXPECT_TRUE(GetShaderVarDescriptionsOfTechnique(file, "Tint2", d, true));
    EXPECT_FALSE(GetShaderVarDescriptionsOfTechnique(file, "Tint2", d, false));
    EXPECT_FALSE(GetShaderVarDescriptionsOfTechnique(dir.path() + "/none.zelfx", "Tint", d, true));
}

}  // namespace
