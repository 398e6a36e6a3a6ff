// A project whose picture is missing, opened with nobody at the program: the
// missing-file question never holds the show. A silent start skips the file
// without a question; a plain start asks, counts down and then skips it. In
// both cases the project opens and a start handed over by a second instance
// makes it play.
#include "app/ProgramProcessFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <csignal>

namespace {

using apptest::kProgramTimeoutMs;

class MissingFileProgram : public apptest::ProgramProcessTest {
protected:
    QString MissingPictureProject(const QString& Folder = QString()) {
        Missing = QDir(Folder.isEmpty() ? FHome.path() : Folder).filePath(QStringLiteral("missing_picture.png"));
        return WriteProjectLines(
            QStringLiteral("missing_picture"),
            {QStringLiteral("[ZEL-FileSettings]"), QStringLiteral("Is-WideStringFile=1"),
             QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"), QStringLiteral("Version=6.00"),
             QStringLiteral("[Global_Settings]"), QStringLiteral("TrackCount=1"), QStringLiteral("[TrackInfos_0]"),
             QStringLiteral("Type=TControlSpurControl"), QStringLiteral("Address=0"),
             QStringLiteral("[Project_Globals]"), QStringLiteral("CommandCount=1"), QStringLiteral("[Command_0]"),
             QStringLiteral("Type=13"), QStringLiteral("CommandGUID=1"), QStringLiteral("Address=1"),
             QStringLiteral("StartTime=0"), QStringLiteral("Duration=100000000"),
             QStringLiteral("ImageFile=") + Missing});
    }
    // The project opens despite the missing file, and a start handed over
    // plays it.
    void OpensAndPlays(zeltest::SpawnedProcess& Program, QString& Log, const QString& Project) {
        ASSERT_TRUE(WaitForLine(Program, Log, QStringLiteral("Opening project OK [") + Project))
            << Log.right(4000).toStdString();
        auto second = Start({QStringLiteral(".START_0")});
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
        ASSERT_TRUE(WaitForLine(Program, Log, QStringLiteral("Set playback status[Playing]")))
            << Log.right(4000).toStdString();
        Terminate(Program);
    }
    QString Missing;
};

TEST_F(MissingFileProgram, ASilentStartSkipsTheMissingFileWithoutAQuestion) {
    const QString project = MissingPictureProject();
    auto program = Start({QStringLiteral(".SILENT_START"), project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("SKIPPED (unattended open): ") + Missing))
        << log.right(4000).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Execute for: ") + Missing));
    OpensAndPlays(*program, log, project);
}

TEST_F(MissingFileProgram, AnUnansweredQuestionCountsDownAndSkipsTheMissingFile) {
    const QString project = MissingPictureProject();
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Execute for: ") + Missing)) << log.right(4000).toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("SKIPPED (no answer in time): ") + Missing))
        << log.right(4000).toStdString();
    OpensAndPlays(*program, log, project);
}

// The missing picture's folder holds a large tree (as a machine's temporary
// folder does): the search walks a bounded part of it off the main thread,
// logs one failure line naming the file and where it looked, and neither the
// open nor the show nor a SIGTERM waits for the walk.
TEST_F(MissingFileProgram, AMissingFileBesideALargeTreeHoldsNeitherTheOpenNorTheEnd) {
    const QString big = FHome.filePath(QStringLiteral("big"));
    for (int i = 0; i < 6000; ++i) ASSERT_TRUE(QDir().mkpath(big + QStringLiteral("/f%1/a/b").arg(i)));
    const QString project = MissingPictureProject(big);
    auto program = Start({QStringLiteral(".SILENT_START"), project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log,
                            QStringLiteral("Searching FAILED for [") + Missing + QStringLiteral("] (looked in ")))
        << log.right(4000).toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project))
        << log.right(4000).toStdString();
    EXPECT_LT(log.count(QStringLiteral("Updating searchpath [")), 300) << "folders are counted, not listed";
    EXPECT_LT(log.count(QStringLiteral("Searching [missing_picture.png] in [")), 300);
    auto second = Start({QStringLiteral(".START_0")});
    ASSERT_TRUE(second->waitForFinished(apptest::kProgramTimeoutMs));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Set playback status[Playing]")))
        << log.right(4000).toStdString();
    // A walk may still be running: the end does not wait for it.
    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(program->processId()), SIGTERM);
    ASSERT_TRUE(program->waitForFinished(apptest::kProgramTimeoutMs));
    EXPECT_LT(ending.elapsed(), apptest::kProgramEndMs);
    EXPECT_EQ(program->exitCode(), 0);
}

}  // namespace
