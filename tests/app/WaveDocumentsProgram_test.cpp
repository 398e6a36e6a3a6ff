// The program's start-up makes the wave documents' list: the wave clipboard
// path of the global settings is read, mended and written back.

#include "app/ProgramProcessFixture.h"

#include <QScopeGuard>

namespace {

using apptest::ProgramProcessTest;

class WaveDocumentsProgram : public ProgramProcessTest {};

TEST_F(WaveDocumentsProgram, StartUpSetsTheWaveClipboardPath) {
    const QString root = FHome.filePath(QStringLiteral("root"));
    const QString configuration = root + QStringLiteral("/mirevo standard/Configuration/");
    const QString ini = configuration + QStringLiteral("mirevo_zuzezuvo.INI");
    ASSERT_TRUE(QDir().mkpath(configuration));
    {
        // A clipboard in a folder that does not exist falls back to the default.
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Global Settings]\nWave_ClipboardPath=/no/such/folder/clip.WAV\n");
    }
    auto program = Start({});
    QString log;
    const auto stop = qScopeGuard([&] {
        if (program->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*program);
    });
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Initialize_AfterStartup...OK"))) << log.toStdString();
    Terminate(*program);
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(
        text.contains(QStringLiteral("Wave_ClipboardPath=") + configuration + QStringLiteral("Wave_Clipboard.WAV")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("/no/such/folder")));
}

}  // namespace
