// The program on a virtual X server with a fresh data root: the renderer's
// device has no ray tracing, the information line says so, no ray-tracing
// root signature is made, and the program ends cleanly.
#include "app/VirtualScreenFixture.h"

#include <QStandardPaths>

namespace {

class RaytracingProgram : public apptest::VirtualScreenTest {};

// The device's ray-tracing tier decides the information line and how many
// root signatures are made (the five of ray tracing only with it).
TEST_F(RaytracingProgram, TheInformationLineSaysWhetherRayTracingIsSupported) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Renderer_Initialize done: OK"))) << log.toStdString();
    const bool none = log.contains(
        QStringLiteral("Renderer_Initialize: D3D12-Device raytracing tier: D3D12_RAYTRACING_TIER_NOT_SUPPORTED"));
    EXPECT_TRUE(none || log.contains(QStringLiteral(
                            "Renderer_Initialize: D3D12-Device raytracing tier: D3D12_RAYTRACING_TIER_1_0")))
        << log.toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Renderer_Initialize: root signatures made: ") + QString::number(none ? 11 : 16)));
    // The information line: adapter, formats, vertical sync, then ray tracing.
    const QString said = none ? QStringLiteral(" Raytracing: not supported") : QStringLiteral(" Raytracing: supported");
    const qsizetype at = log.indexOf(said);
    ASSERT_GE(at, 0) << log.toStdString();
    const QString line = log.mid(log.lastIndexOf(u'\n', at) + 1, at - log.lastIndexOf(u'\n', at) - 1);
    EXPECT_TRUE(line.contains(QStringLiteral(" BB:")) && line.contains(QStringLiteral(" DB:")) &&
                line.contains(QStringLiteral(" VS:")))
        << line.toStdString();
    EXPECT_EQ(log.contains(QStringLiteral("Raytracing: supported")), !none);

    auto second = Start({QStringLiteral(".SHUTDOWN_PROGRAM")});
    ASSERT_TRUE(second->waitForFinished(apptest::kProgramTimeoutMs));
    if (program->state() != QProcess::NotRunning)
        ASSERT_TRUE(program->waitForFinished(apptest::kProgramTimeoutMs)) << log.toStdString();
    EXPECT_EQ(program->exitCode(), 0);
}

}  // namespace
