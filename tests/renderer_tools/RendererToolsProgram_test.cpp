// The running program binds the renderer-tools library from its own folder at
// start-up. A copy of the program without the library beside it, or with a
// library lacking one export, shows the message that names the file and the
// reason and ends with a non-zero exit code; a library of that name anywhere
// else is never taken.
#include "app/VirtualScreenFixture.h"

#include <QDir>
#include <QFile>

namespace {

using apptest::kProgramTimeoutMs;

const QString kBound = QStringLiteral("LoadLibrary(libZEL_Renderer_Tools.so) succeeded");

class RendererToolsProgram : public apptest::VirtualScreenTest {
protected:
    // A copy of the program in a folder of its own, with Library (if any)
    // beside it as libZEL_Renderer_Tools.so.
    QString CopyProgram(const QString& Built, const QString& Library) {
        const QString folder = FHome.filePath(QStringLiteral("program"));
        QDir(folder).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/mirevo_zuzezuvo");
        EXPECT_TRUE(QFile::copy(Built, program));
        if (!Library.isEmpty()) EXPECT_TRUE(QFile::copy(Library, folder + QStringLiteral("/libZEL_Renderer_Tools.so")));
        return program;
    }
};

TEST_F(RendererToolsProgram, TheProgramLogsTheLibraryBound) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) GTEST_SKIP() << "needs Xvfb";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, kBound)) << log.toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    Terminate(*program);
}

TEST_F(RendererToolsProgram, WithoutItsLibraryTheProgramShowsWhyAndEnds) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) GTEST_SKIP() << "needs Xvfb";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const QString built = FProgram;
    const QString lacking =
        QFileInfo(built).absolutePath() + QStringLiteral("/../tests/renderer_tools_lacking/libZEL_Renderer_Tools.so");
    ASSERT_TRUE(QFile::exists(lacking)) << "build the test library first";
    const struct {
        const char* Name;
        QString Library;
        QString Reason;
    } cases[] = {
        {"no library", QString(), QStringLiteral("LoadLibrary(libZEL_Renderer_Tools.so) failed (0000007E): ")},
        {"a name missing", lacking,
         QStringLiteral("LoadLibrary(libZEL_Renderer_Tools.so).GetProcAddress[ZEL_Renderer_Tools_nvSDK_NGX_DLSS_"
                        "Evaluate] failed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FProgram = CopyProgram(built, c.Library);
        // The built library on the search path does not stand in.
        FEnvironment.insert(QStringLiteral("LD_LIBRARY_PATH"), QFileInfo(built).absolutePath());
        auto program = Start({});
        QString log;
        // The box is logged when it closes: asked to end, the program closes
        // it and ends in order.
        ASSERT_TRUE(WaitForLine(*program, log, c.Reason)) << log.toStdString();
        ::kill(pid_t(program->processId()), SIGTERM);
        ASSERT_TRUE(program->waitForFinished(kProgramTimeoutMs));
        log += QString::fromUtf8(program->readAllStandardError());
        EXPECT_EQ(program->exitStatus(), zeltest::SpawnedProcess::NormalExit) << log.toStdString();
        EXPECT_NE(program->exitCode(), 0);
        EXPECT_TRUE(log.contains(QStringLiteral("Error: Missing or wrong file: libZEL_Renderer_Tools.so")))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Loading libZEL_Renderer_Tools.so FAILED: ") + c.Reason))
            << log.toStdString();
        EXPECT_FALSE(log.contains(kBound));
        EXPECT_FALSE(log.contains(QStringLiteral("Creating forms...OK")));
    }
}

}  // namespace
