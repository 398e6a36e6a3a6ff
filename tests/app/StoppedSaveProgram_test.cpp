// A save killed part way left its files beside the project: the next start
// that opens the project names them in the log, removes the copy that holds
// what the project holds and keeps the partial new content.
#include "app/ProgramProcessFixture.h"

#include <QFile>

namespace {

class StoppedSaveProgram : public apptest::ProgramProcessTest {};

TEST_F(StoppedSaveProgram, TheNextStartNamesWhatAStoppedSaveLeft) {
    const QString project = WriteProjectFile(QStringLiteral("stopped_save"), 60);
    QFile::copy(project, project + QStringLiteral("_Backup_Previous"));
    {
        QFile saved(project);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        QFile partial(project + QStringLiteral("_Backup_Actual"));
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        partial.write(saved.read(40));
    }
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project))
        << log.right(4000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("A save that was stopped left ") + project +
                             QStringLiteral("_Backup_Previous: it holds what the project holds and was removed")))
        << log.right(4000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("A save that was stopped left ") + project +
                             QStringLiteral("_Backup_Actual (what that save had written, possibly incomplete): kept")));
    EXPECT_FALSE(QFile::exists(project + QStringLiteral("_Backup_Previous")));
    EXPECT_TRUE(QFile::exists(project + QStringLiteral("_Backup_Actual")));
    Terminate(*program);
}

}  // namespace
