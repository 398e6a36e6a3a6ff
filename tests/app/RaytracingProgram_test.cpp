// The program on a virtual X server with a fresh data root: the renderer's
// device has no ray tracing, the information line says so, no ray-tracing
// root signature is made, and the program ends cleanly.
#include "app/VirtualScreenFixture.h"

#include <QStandardPaths>

namespace {

class RaytracingProgram : public apptest::VirtualScreenTest {};

TEST_F(RaytracingProgram, TheInformationLineSaysRayTracingIsNotSupported) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Renderer_Initialize done: OK"))) << log.toStdString();
    EXPECT_TRUE(log.contains(
        QStringLiteral("Renderer_Initialize: D3D12-Device raytracing tier: D3D12_RAYTRACING_TIER_NOT_SUPPORTED")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Renderer_Initialize: root signatures made: 11")));
    // The information line: adapter, formats, vertical sync, then ray tracing.
    const qsizetype at = log.indexOf(QStringLiteral(" Raytracing: not supported"));
    ASSERT_GE(at, 0) << log.toStdString();
    const QString line = log.mid(log.lastIndexOf(u'\n', at) + 1, at - log.lastIndexOf(u'\n', at) - 1);
    EXPECT_TRUE(line.contains(QStringLiteral(" BB:")) && line.contains(QStringLiteral(" DB:")) &&
                line.contains(QStringLiteral(" VS:")))
        << line.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Raytracing: supported")));

    auto second = Start({QStringLiteral(".SHUTDOWN_PROGRAM")});
    ASSERT_TRUE(second->waitForFinished(apptest::kProgramTimeoutMs));
    if (program->state() != QProcess::NotRunning)
        ASSERT_TRUE(program->waitForFinished(apptest::kProgramTimeoutMs)) << log.toStdString();
    EXPECT_EQ(program->exitCode(), 0);
}

}  // namespace
