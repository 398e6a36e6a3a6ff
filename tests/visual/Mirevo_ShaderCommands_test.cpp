// The shader commands: the fade-parameters command reads the keys of older
// project versions by version, and a fade-value command finds the variable
// its channel drives through the reference load-object command and the
// technique's descriptions, dropping them when they can no longer be read.

#include "VisualTestSupport.h"

#include "project/Datei_SectionItem.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace visualtest;

class ShaderCommandsTest : public VisualManagerTest {
protected:
    QTemporaryDir Root;

    // A command section with the given keys, read back at Version.
    void LoadWithKeys(TMirevoShaderFadeAllValuesCommand& C, double Version,
                      const std::vector<std::pair<QString, double>>& Keys) {
        const QString file = Root.filePath(QStringLiteral("cmd.ini"));
        QFile::remove(file);
        {
            TSectionItemDatei w;
            w.SetDateiName(file);
            ASSERT_TRUE(w.PrepareWriting());
            for (const auto& [key, value] : Keys) w.WriteFloat(QStringLiteral("Command_0"), key, value);
            ASSERT_TRUE(w.ResetMode());
        }
        TSectionItemDatei r;
        r.SetDateiName(file);
        ASSERT_TRUE(r.PrepareReading());
        r.Version_Merker = Version;
        C.LoadData(r, QStringLiteral("Command_0"));
    }
    QString EffectFile() {
        const QString path = Root.filePath(QStringLiteral("Tint.zelfx"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "technique T\n#define SV[12]c 1 0 0 1 Tint|R|G|B|A\n#define SV[3] 0 0 0 0 Gain\npass P\n"
            "technique Plain\npass P\n");
        return path;
    }
};

TEST_F(ShaderCommandsTest, OlderProjectsKeysFillTheFirstValueOfEachVariableByVersion) {
    auto& c = *MakeCommand<TMirevoShaderFadeAllValuesCommand>(Commands, 1, 0, Sec);
    struct Case {
        double Version;
        const char* Key;
        int Value;  // the value index the key fills; -1: none
    };
    for (const Case& k : {Case{5.5, "ShaderColor[1].b", 4 * 36}, Case{5.5, "fShaderVar[29]", 4 * 29},
                          Case{4.9, "fShaderVarB[3]", 4 * 13}, Case{4.9, "iShaderVar[9]", 4 * 29},
                          Case{6.0, "fShaderVar[2]", -1}, Case{5.5, "fShaderlightVar[0]", -1}}) {
        for (int n = 0; n < TMirevoShaderFadeAllValuesCommand::Num_ShaderVariables; ++n)
            c.SetShaderVariable(n, TQMX_Value4());
        LoadWithKeys(c, k.Version, {{QString::fromLatin1(k.Key), 0.5}});
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(c.GetValue(i), i == k.Value ? 0.5f : 0.0f) << k.Key << " " << k.Version << " value " << i;
    }
    // The current keys name each value.
    LoadWithKeys(c, 6.0, {{QStringLiteral("SV[7]"), 2.5}});
    EXPECT_EQ(c.GetValue(7), 2.5f);
    EXPECT_EQ(c.GetShaderVariable(1).w, 2.5f);
    EXPECT_FALSE(c.AllValuesAreDefault());
    c.SetShaderVariable(1, TQMX_Value4());
    EXPECT_TRUE(c.AllValuesAreDefault());
    // Any value of the single range is taken.
    c.SetValue(0, 3.0e38f);
    EXPECT_EQ(c.GetValue(0), 3.0e38f);
}

TEST_F(ShaderCommandsTest, TheChannelsVariableComesFromTheReferenceAndAFailedReadDropsIt) {
    const QString effect = EffectFile();
    auto* reference = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 2, 0, 20 * Sec);
    reference->SetShaderFile(effect);
    reference->FShaderTechniqueToUse = QStringLiteral("T");
    reference->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[5] = {12, svctMultiplicate};
    auto* value = MakeCommand<TMirevoShaderFadeValueCommand>(Commands, 2, 5 * Sec, Sec);
    value->SetChannelNr(5);
    ASSERT_TRUE(value->FindShaderTechniqueDescriptionData());
    EXPECT_EQ(int(value->SVAssigner().DestVarID), 12);
    EXPECT_EQ(value->SVAssigner().DestVarCalcType, svctMultiplicate);
    EXPECT_EQ(value->SVDescr().Name, QStringLiteral("SV[12]"));
    EXPECT_TRUE(value->IsColorRGBa());

    // A later reference whose technique has no descriptions: nothing of the
    // earlier technique stays, and every call says so.
    auto* plain = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 2, Sec, 20 * Sec);
    plain->SetShaderFile(effect);
    plain->FShaderTechniqueToUse = QStringLiteral("Plain");
    EXPECT_FALSE(value->FindShaderTechniqueDescriptionData());
    EXPECT_TRUE(value->SVDescriptions().Items.empty());
    EXPECT_TRUE(value->SVDescr().Name.isEmpty());
    EXPECT_FALSE(value->FindShaderTechniqueDescriptionData());
    EXPECT_FALSE(value->IsColorRGBa());

    // Values past the four used stay at their defaults.
    value->SetValue(1, -2.0e38f);
    EXPECT_EQ(value->GetValue(1), -2.0e38f);
}

}  // namespace
