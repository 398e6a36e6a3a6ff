// Two real processes of the program share one data root: the second hands its
// command line to the first and ends.
#include "app/ProgramProcessFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>

namespace {

using SingleInstanceTest = apptest::ProgramProcessTest;
using apptest::kProgramTimeoutMs;

TEST_F(SingleInstanceTest, SecondInstanceHandsItsFilesToTheFirstAndEnds) {
    auto first = Start({});
    QString firstLog;
    ASSERT_TRUE(WaitForLine(*first, firstLog, QStringLiteral("Creating forms...OK"))) << firstLog.toStdString();

    auto second =
        Start({QStringLiteral("/shows/my show.ZEL_Project_mirevo_zuzezuvo"), QStringLiteral(".SILENT_START")});
    ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(QString::fromUtf8(second->readAllStandardError()).contains(QStringLiteral("Creating forms")))
        << "a second instance creates no window";

    ASSERT_TRUE(WaitForLine(*first, firstLog, QStringLiteral("Execute remote command: .SILENT_START")))
        << firstLog.toStdString();
    const qsizetype file =
        firstLog.indexOf(QStringLiteral("Execute remote command: /shows/my show.ZEL_Project_mirevo_zuzezuvo\n"));
    ASSERT_GE(file, 0) << firstLog.toStdString();
    EXPECT_LT(file, firstLog.indexOf(QStringLiteral("Execute remote command: .SILENT_START")));

    Terminate(*first);
}

TEST_F(SingleInstanceTest, HandedOverFileNamesKeepTheirBytes) {
    auto first = Start({});
    QString firstLog;
    ASSERT_TRUE(WaitForLine(*first, firstLog, QStringLiteral("Creating forms...OK"))) << firstLog.toStdString();

    // A Latin-1 name: its bytes are no UTF-8. zeltest::SpawnedProcess passes the bytes of
    // the argument through QFile::encodeName, so build the argument from them.
    zeltest::SpawnedProcess second;
    second.setProcessEnvironment(FEnvironment);
    second.setProgram(QStringLiteral("/bin/sh"));
    second.setArguments(
        {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '/shows/\\344rger\\377.txt')\""), FProgram});
    second.start();
    ASSERT_TRUE(second.waitForFinished(kProgramTimeoutMs));
    EXPECT_EQ(second.exitCode(), 0);

    // Each byte that is no UTF-8 arrives as its own character (U+F780 + byte
    // - 0x80), so the name encodes back to the very same bytes.
    const QString name =
        QStringLiteral("/shows/") + QChar(0xF7E4) + QStringLiteral("rger") + QChar(0xF7FF) + QStringLiteral(".txt");
    EXPECT_TRUE(WaitForLine(*first, firstLog, QStringLiteral("Execute remote command: ") + name))
        << firstLog.toStdString();
    Terminate(*first);
}

TEST_F(SingleInstanceTest, UnwritableDataRootEndsWithAReasonAndNamesTheFiles) {
    // A data root below a plain file cannot be created, not even by root.
    QFile blocker(FHome.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FEnvironment.insert(QStringLiteral("MIREVO_DATA_ROOT"), blocker.fileName() + QStringLiteral("/root"));

    auto process = Start({QStringLiteral("/shows/a.ZEL_Project_mirevo_zuzezuvo")});
    QString log;
    ASSERT_TRUE(WaitForLine(*process, log, QStringLiteral("cannot be created"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("/shows/a.ZEL_Project_mirevo_zuzezuvo"))) << log.toStdString();
    // The message box closes when the program is asked to end.
    ::kill(pid_t(process->processId()), SIGTERM);
    ASSERT_TRUE(process->waitForFinished(kProgramTimeoutMs));
    EXPECT_EQ(process->exitStatus(), zeltest::SpawnedProcess::NormalExit);
    EXPECT_NE(process->exitCode(), 0);
}

TEST_F(SingleInstanceTest, MissingGraphicsDriverEndsTheProgramInOrder) {
    // No Vulkan driver can be found: the renderer unit's own start-up step
    // (before the system check) names the Vulkan version it needs.
    FEnvironment.insert(QStringLiteral("VK_ICD_FILENAMES"), FHome.filePath(QStringLiteral("none.json")));
    FEnvironment.insert(QStringLiteral("VK_DRIVER_FILES"), FHome.filePath(QStringLiteral("none.json")));
    auto process = Start({});
    QString log;
    ASSERT_TRUE(
        WaitForLine(*process, log,
                    QStringLiteral("Error: Missing or wrong Vulkan-version!: Please install Vulkan 1.3 (or newer...)")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("A Vulkan graphics driver must be installed")))
        << "the program ends before the system check";
    ::kill(pid_t(process->processId()), SIGTERM);
    ASSERT_TRUE(process->waitForFinished(kProgramTimeoutMs));
    EXPECT_EQ(process->exitStatus(), zeltest::SpawnedProcess::NormalExit) << "no crash while ending";
    EXPECT_EQ(process->exitCode(), 1);
    log += QString::fromUtf8(process->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("Creating forms")));
}

TEST_F(SingleInstanceTest, DriverFoldersWithoutAUsableDriverEndTheProgramAsWithoutADriver) {
    // The loader's folders (and the drivers opened ahead of it) hold no
    // manifest, or one whose library is no library: the same end as above.
    if (!QDir(QStringLiteral("/etc/vulkan/icd.d")).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty())
        GTEST_SKIP() << "this machine's /etc names Vulkan drivers for every environment";
    const QString drivers = FHome.filePath(QStringLiteral("drivers"));
    const QString manifests = drivers + QStringLiteral("/vulkan/icd.d");
    ASSERT_TRUE(QDir().mkpath(manifests));
    FEnvironment.insert(QStringLiteral("XDG_CONFIG_DIRS"), drivers);
    FEnvironment.insert(QStringLiteral("XDG_DATA_DIRS"), drivers);
    for (const bool brokenManifest : {false, true}) {
        if (brokenManifest) {
            QFile notALibrary(manifests + QStringLiteral("/libvulkan_broken.so"));
            ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
            notALibrary.write("not a library\n");
            QFile manifest(manifests + QStringLiteral("/broken.json"));
            ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
            manifest.write(R"({"file_format_version": "1.0.0",
                               "ICD": {"library_path": "./libvulkan_broken.so", "api_version": "1.3.0"}})");
        }
        auto process = Start({});
        QString log;
        ASSERT_TRUE(WaitForLine(
            *process, log,
            QStringLiteral("Error: Missing or wrong Vulkan-version!: Please install Vulkan 1.3 (or newer...)")))
            << "broken manifest: " << brokenManifest << "\n"
            << log.toStdString();
        ::kill(pid_t(process->processId()), SIGTERM);
        ASSERT_TRUE(process->waitForFinished(kProgramTimeoutMs));
        EXPECT_EQ(process->exitStatus(), zeltest::SpawnedProcess::NormalExit) << "broken manifest: " << brokenManifest;
        EXPECT_EQ(process->exitCode(), 1) << "broken manifest: " << brokenManifest;
    }
}

TEST_F(SingleInstanceTest, AnEndAskedForDuringTheStartupWaitsForItsThreadsAndEndsInOrder) {
    // The driver's loading thread and the media library's thread run beside
    // the start-up steps: a termination signal at any of these points ends
    // the program in order once they are done, never in a hang or a crash.
    for (const QString& line : {QStringLiteral("Visual command classes announced"),
                                QStringLiteral("LoadLibrary(libZEL_Renderer_Tools.so) succeeded"),
                                QStringLiteral("Initializing streamingMEDIA manager...")}) {
        auto process = Start({QStringLiteral(".SILENT_START")});
        QString log;
        ASSERT_TRUE(WaitForLine(*process, log, line)) << log.toStdString();
        Terminate(*process);
    }
}

TEST_F(SingleInstanceTest, CrashedInstanceDoesNotBlockTheNextStart) {
    auto crashed = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*crashed, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    crashed->kill();  // SIGKILL: no clean-up runs
    ASSERT_TRUE(crashed->waitForFinished(kProgramTimeoutMs));

    auto next = Start({});
    QString nextLog;
    ASSERT_TRUE(WaitForLine(*next, nextLog, QStringLiteral("Creating forms...OK"))) << nextLog.toStdString();
    Terminate(*next);
}

}  // namespace
