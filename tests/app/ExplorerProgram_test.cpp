// The running program creates the explorer, finishes it in its first main
// pass and stores its file-type switches at the end; a switch turned off
// stays off over a restart.
#include "app/ProgramProcessFixture.h"

#include <QFile>

namespace {

// The lines of the explorer's section of the global settings file.
QStringList explorerSection(const QString& IniFile) {
    QFile file(IniFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QStringList section;
    bool inside = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inside = line == QLatin1String("[Explorer_ToolWindow]");
        else if (inside && !line.isEmpty())
            section << line;
    }
    return section;
}

class ExplorerProgram : public apptest::ProgramProcessTest {};

TEST_F(ExplorerProgram, TheWavSwitchIsStoredAtTheEndAndReadAfterARestart) {
    const QString ini = FHome.filePath(QStringLiteral("root/mirevo standard/Configuration/mirevo_zuzezuvo.INI"));
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("[ZEL Explorer]: Initializing Explorer OK")))
        << log.right(4000).toStdString();
    Terminate(*program);
    QStringList section = explorerSection(ini);
    ASSERT_TRUE(section.contains(QStringLiteral(".wav=1"))) << section.join(' ').toStdString();
    ASSERT_TRUE(section.contains(QStringLiteral("SpeedButton_ShowFolders_Down=1")));

    // The user's switch as the filter tree leaves it at the end of a run.
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        text.replace("\n.wav=1", "\n.wav=0");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    program = Start({});
    log.clear();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("[ZEL Explorer]: Initializing Explorer OK")))
        << log.right(4000).toStdString();
    Terminate(*program);
    section = explorerSection(ini);
    EXPECT_TRUE(section.contains(QStringLiteral(".wav=0"))) << section.join(' ').toStdString();
    EXPECT_FALSE(section.contains(QStringLiteral(".wav=1")));
    EXPECT_TRUE(section.contains(QStringLiteral(".txt=1")));
}

}  // namespace
