// A project file of a version that stored times as sample counts opens in the
// program with every command: the program converts the counts with its wave
// mixer instead of dropping the commands.
#include "app/ProgramProcessFixture.h"

namespace {

class OldProjectProgram : public apptest::ProgramProcessTest {};

TEST_F(OldProjectProgram, SampleCountedCommandsAreAllRead) {
    QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                         QStringLiteral("Is-WideStringFile=1"),
                         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                         QStringLiteral("Version=4.53"),
                         QStringLiteral("[Global_Settings]"),
                         QStringLiteral("Length=2646000"),
                         QStringLiteral("TrackCount=1"),
                         QStringLiteral("[TrackInfos_0]"),
                         QStringLiteral("Type=TWaveSpurControl"),
                         QStringLiteral("Address=0"),
                         QStringLiteral("[Project_Globals]"),
                         QStringLiteral("CommandCount=2")};
    // Two wave references (class 2) at 1 s and 5 s, counted at 44.1 kHz.
    for (int k = 0; k < 2; ++k)
        lines << QStringLiteral("[Command_%1]").arg(k) << QStringLiteral("Type=2")
              << QStringLiteral("CommandGUID=%1").arg(k + 1) << QStringLiteral("Address=0")
              << QStringLiteral("StartTime=%1").arg(k == 0 ? 44100 : 220500) << QStringLiteral("Duration=22050")
              << QStringLiteral("FadeIn=4410");
    const QString project = WriteProjectLines(QStringLiteral("old"), lines);

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("OpenProject: ") + project + QStringLiteral("...reading 2 commands...OK")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("sample counts of an older file"))) << log.toStdString();
    Terminate(*program);
}

}  // namespace
