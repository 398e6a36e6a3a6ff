// The program reads the current multi-head preset at start-up, names it and
// its head count in the log, and writes it back when a second instance
// hands it a close: the rewritten file holds every value it was given, the
// floats to the bit. A damaged current preset is named in the log, kept
// aside and written anew with the standard values.
#include "app/ProgramProcessFixture.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <cstring>

namespace {

using apptest::kProgramTimeoutMs;

using TIniText = QMap<QString, QMap<QString, QString>>;

// Sections and keys of an INI text (names case-folded).
TIniText ParseIni(const QString& Text) {
    // Keys met before the first header land under the empty section name. A line with no equals
    // sign, or with one as its first character, is dropped.
    TIniText Result;
    QString Section;
    // Splitting at LF alone keeps the form feed and vertical tab characters of a Description value
    // inside that value.
    for (QString Line : Text.split(QLatin1Char('\n'))) {
        // With the CR left on, a header would miss its closing bracket test and each value would
        // end in a stray character.
        if (Line.endsWith(QLatin1Char('\r'))) Line.chop(1);
        if (Line.startsWith(QLatin1Char('[')) && Line.endsWith(QLatin1Char(']'))) {
            Section = Line.mid(1, Line.size() - 2).toCaseFolded();
            // The bare lookup inserts the section, so a header without keys still shows up in the
            // result.
            Result[Section];
        } else if (const qsizetype Eq = Line.indexOf(QLatin1Char('=')); Eq > 0) {
            // Cut at the first equals sign: further ones stay in the value, whose letter case is
            // kept. A repeated key overwrites the earlier value.
            Result[Section][Line.left(Eq).toCaseFolded()] = Line.mid(Eq + 1);
        }
    }
    return Result;
}

// Judged by the dot alone: 1.0000000116861E-7 counts, the colour -16711936 does not.
bool IsFloatText(const QString& Value) { return Value.contains(QLatin1Char('.')); }

class MultiheadPresetProgramTest : public apptest::ProgramProcessTest {};

TEST_F(MultiheadPresetProgramTest, CurrentPresetIsLoggedAndWrittenBackAtAHandedOverClose) {
    const QString Folder = FHome.filePath(QStringLiteral("root/mirevo standard/Presets/Multihead"));
    ASSERT_TRUE(QDir().mkpath(Folder));
    const QString File = Folder + QStringLiteral("/Current.ZEL_MultiHeadPreset");
    // Values Save writes in this form: floats widened, 15 digits.
    const QString Written = QStringLiteral(
        "[MAPCP_GlobalSettings]\n"
        "Name=Planetarium\n"
        "Description=dome\x0C\x0Bseats\x0C\x0B\n"
        "AdaptersCount=2\n"
        "NumHeads_Y=1\n"
        "Mode=1\n"
        "DrawSoftedgeMasks=1\n"
        "Aspectratio_CorrectionFactor=0.100000001490116\n"
        "Aspectratio_Screen=1.77777779102325\n"
        "Aspectratio_Head=0.333333343267441\n"
        "AutoOffset_CamDirectionY=1.0000000116861E-7\n"
        "Stereo3D_EyeSeparation_NvAP=-0.0500000007450581\n"
        "ZELLANClientMode=0\n"
        "[AdapterSettings0]\n"
        "HeadDescription=Left half\n"
        "HeadColor=-16711936\n"
        "EyeType=1\n"
        "Offset_CamViewingAngle=3.14159274101257\n"
        "SoftedgeCorrection_Right=28.1234550476074\n"
        "SoftedgeMask_Name_Right=Blend right\n"
        "ColormanagementShaderStatus_Brightness_G=0.333333343267441\n"
        "[AdapterSettings1]\n"
        "HeadDescription=Right half\n"
        "WARP_Enabled=1\n"
        "WARP_Name=Warp H1\n"
        "SoftedgeMaskWarp_Name_Left=Mask H1_Left\n");
    {
        // The inner scope closes the file, and so flushes it, before the program starts and reads
        // it.
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Written.toUtf8());
    }

    auto first = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Multi-head preset manager OK (current preset \"Planetarium\", 2 heads;")))
        << log.toStdString();

    // The second instance only delivers the command and must end with 0; the first one then logs
    // it, saves and exits.
    auto second = Start({QStringLiteral(".SHUTDOWN_PROGRAM")});
    ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Execute remote command: .SHUTDOWN_PROGRAM")))
        << log.toStdString();
    // The first instance may already be gone once its line has been read, so only a running one is
    // waited for.
    if (first->state() != zeltest::SpawnedProcess::NotRunning) {
        ASSERT_TRUE(first->waitForFinished(kProgramTimeoutMs)) << log.toStdString();
    }
    // The save message can arrive after the last wait, so the rest of the output is collected
    // before it is searched.
    log += QString::fromUtf8(first->readAllStandardError());
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Saving multihead preset: ") + File + QStringLiteral(" OK")))
        << log.toStdString();

    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    // Both texts pass through the same parser, so key order, line ends and the case of names do
    // not matter, while values must match exactly.
    const TIniText Before = ParseIni(Written);
    const TIniText After = ParseIni(QString::fromUtf8(F.readAll()));
    // Walks only the keys that were put in; keys the program added are covered by the counts at
    // the end.
    for (auto Section = Before.cbegin(); Section != Before.cend(); ++Section)
        for (auto Key = Section->cbegin(); Key != Section->cend(); ++Key) {
            // The fallback text tells an absent key or section from one written with an empty
            // value.
            const QString Value = After.value(Section.key()).value(Key.key(), QStringLiteral("<missing>"));
            EXPECT_EQ(Value, Key.value()) << Section.key().toStdString() << "/" << Key.key().toStdString();
            if (IsFloatText(Key.value())) {
                const float A = Key.value().toFloat(), B = Value.toFloat();
                // Comparing bytes is stricter than comparing numbers: 0.0 and -0.0 would differ
                // here.
                EXPECT_EQ(std::memcmp(&A, &B, sizeof A), 0) << Key.key().toStdString();
            }
        }
    // Every other field was written too, with what the program held.
    EXPECT_EQ(After.value(QStringLiteral("adaptersettings1")).value(QStringLiteral("softedgemask_name_top")),
              QStringLiteral("Default"));
    // The input gave this head 4 keys, so 65 come from the program; of the 61 global ones below,
    // 12 were given. A field added to or dropped from the saved preset changes these numbers.
    EXPECT_EQ(After.value(QStringLiteral("adaptersettings1")).size(), 69);
    EXPECT_EQ(After.value(QStringLiteral("mapcp_globalsettings")).size(), 61);
}

TEST_F(MultiheadPresetProgramTest, ADamagedCurrentPresetIsKeptAsideAndWrittenAnew) {
    const QString Folder = FHome.filePath(QStringLiteral("root/mirevo standard/Presets/Multihead"));
    ASSERT_TRUE(QDir().mkpath(Folder));
    const QString File = Folder + QStringLiteral("/Current.ZEL_MultiHeadPreset");
    const QByteArray damaged("[MAPCP_GlobalSet");  // cut short
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(damaged);
    }
    auto first = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Current.ZEL_MultiHeadPreset is damaged"))) << log.toStdString();
    // The pattern leaves the end of the name open, but exactly one such file may exist, which also
    // makes taking the first entry valid.
    const QStringList aside = QDir(Folder).entryList({QStringLiteral("Current.ZEL_MultiHeadPreset.damaged*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(Folder + u'/' + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    QFile rebuilt(File);
    // The program is still running here, so the new file must be in place by the time the forms
    // are created, not just at exit.
    ASSERT_TRUE(rebuilt.open(QIODevice::ReadOnly));
    EXPECT_TRUE(rebuilt.readAll().contains("AdaptersCount=")) << "the preset is written anew";
    // No close command was sent in this test, so the instance has to be ended here.
    Terminate(*first);
}

}  // namespace
