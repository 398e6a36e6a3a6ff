// Each test of a program run whole starts in a data root of its own, also when
// the caller names a root (MIREVO_DATA_ROOT): what one test saved there (the
// settings file, presets) is not there for the next.
#include "foundation/Global_IniFile.h"

#include "support/SpawnedProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString cSection = QStringLiteral("TestDataRoot");
const QString cItem = QStringLiteral("LeftByAnEarlierTest");

}  // namespace

// The pair below also runs by itself: in any order, the setting one saves
// never reaches the other.
TEST(TestDataRoot, ASettingSavedByOneTest) {
    EXPECT_EQ(GlobalIni_ReadString(cSection, cItem, QString()), QString());
    GlobalIni_WriteString(cSection, cItem, QStringLiteral("1"));
}

TEST(TestDataRoot, IsNotThereForTheNext) {
    EXPECT_EQ(GlobalIni_ReadString(cSection, cItem, QString()), QString());
    GlobalIni_WriteString(cSection, cItem, QStringLiteral("1"));
}

// The pair in a child process of this program under a root named from
// outside: both still start without the other's setting, and their roots lie
// below the named one.
TEST(TestDataRoot, EachTestHasARootOfItsOwnBelowOneNamedFromOutside) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MIREVO_DATA_ROOT"), outside.path());
    zeltest::SpawnedProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(zeltest::SpawnedProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=TestDataRoot.ASettingSavedByOneTest:TestDataRoot.IsNotThereForTheNext")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), zeltest::SpawnedProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.toStdString();
    // Each test's root went with its test; nothing was written beside them.
    EXPECT_TRUE(QDir(outside.path()).isEmpty()) << QDir(outside.path()).entryList().join(u' ').toStdString();
}
