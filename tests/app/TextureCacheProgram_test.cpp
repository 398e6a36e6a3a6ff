// The program makes the texture cache "TextureCache" of the prepared bitmaps
// at start-up, and a second instance's ".SHUTDOWN_PROGRAM" ends it with the
// "Saving texture cache" step, which leaves the cache's list behind.
#include "app/ProgramProcessFixture.h"

#include <QDir>
#include <QFile>

namespace {

using apptest::kProgramTimeoutMs;

class TextureCacheProgramTest : public apptest::ProgramProcessTest {};

TEST_F(TextureCacheProgramTest, CacheIsMadeAtStartAndItsListWrittenAtAHandedOverClose) {
    const QString folder = FHome.filePath(QStringLiteral("root/Cache/TextureCache"));
    auto first = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    EXPECT_TRUE(QDir(folder).exists()) << log.toStdString();

    auto second = Start({QStringLiteral(".SHUTDOWN_PROGRAM")});
    ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Saving texture cache"))) << log.toStdString();
    if (first->state() != zeltest::SpawnedProcess::NotRunning) {
        ASSERT_TRUE(first->waitForFinished(kProgramTimeoutMs)) << log.toStdString();
    }
    log += QString::fromUtf8(first->readAllStandardError());
    EXPECT_EQ(first->exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/TextureCache.ini"))) << log.toStdString();
}

}  // namespace
