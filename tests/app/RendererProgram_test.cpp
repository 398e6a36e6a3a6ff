// The program makes its renderer after the transport: every initialisation
// step is logged, the device section completes on the machine's device, and
// a second instance's .SHUTDOWN_PROGRAM ends the program with the renderer's
// teardown in order and exit code 0.

#include "app/ProgramProcessFixture.h"

namespace {

// Adds nothing to the fixture; it gives the test its own suite name, which TEST_F takes from the
// class.
class RendererProgramProcess : public apptest::ProgramProcessTest {};

TEST_F(RendererProgramProcess, InitialisationStepsAreLoggedAndTheShutdownTearsTheRendererDownInOrder) {
    auto first = Start({});
    QString log;
    // The renderer's own device: the initialisation completes on this
    // machine's Vulkan device.
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Renderer_Initialize done: OK"))) << log.toStdString();
    // Each entry is looked up on its own as a substring, so the order of the list is not checked
    // here. Fragments such as "]: SampleCount 1 Quality level 1: OK" leave out the text ahead of
    // them, which may differ between machines.
    for (const char* step : {"Force Re-Init (Changed WFG mode)", "Initializing Screen...",
                             "Renderer.Lock.Complete.Enter[1]...OK", "Renderer_Initialize: Windowed... ",
                             "Renderer_Initialize: D3D12-Device Max.UAVs:", "]: SampleCount 1 Quality level 1: OK",
                             "Renderer_Initialize: root signatures made: ", "Renderer_Initialize: Windowed... OK",
                             "Renderer_Initialize: Renderer_TimerEnabled:=true;", "Renderer.Lock.Complete.Leave[0]"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(step))) << step;
    EXPECT_FALSE(log.contains(QStringLiteral("device creation not ready")));
    // The base effect files come from "ZEL Shaders" beside the program.
    EXPECT_TRUE(log.contains(QStringLiteral("Init_BaseShaderTechniques: loading the base effect files from ")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("/ZEL Shaders")));
    EXPECT_FALSE(log.contains(QStringLiteral("base effect file missing")));

    auto second = Start({QStringLiteral(".SHUTDOWN_PROGRAM")});
    ASSERT_TRUE(second->waitForFinished(apptest::kProgramTimeoutMs));
    EXPECT_EQ(second->exitCode(), 0);
    // The running program may have ended while the second instance was awaited; the wait is asked
    // for only while it still runs.
    if (first->state() != zeltest::SpawnedProcess::NotRunning) {
        ASSERT_TRUE(first->waitForFinished(apptest::kProgramTimeoutMs)) << log.toStdString();
    }
    // The teardown is logged after the last WaitForLine, so the rest of the error output has to be
    // added before the steps are searched. Reading it after the exit also takes in the last lines.
    log += QString::fromUtf8(first->readAllStandardError());
    EXPECT_EQ(first->exitStatus(), zeltest::SpawnedProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0) << log.right(4000).toStdString();
    const QStringList steps = {
        QStringLiteral("Execute remote command: .SHUTDOWN_PROGRAM"),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer)..."),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: unloading objects)..."),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: releasing render-thread)..."),
        QStringLiteral("TQMX_D3D_RenderTimerThread.Execute: Finished"),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: releasing objectloader)..."),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: releasing warp-manager)..."),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: releasing adapterConfigurator)..."),
        QStringLiteral("Saving multihead preset: "),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: releasing rest)..."),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer)...OK"),
        QStringLiteral("Shutting down... (Releasing global media manager)...DONE"),
    };
    // Starting at -1 makes the first search begin at index 0 and lets a match there count as
    // found.
    qsizetype at = -1;
    for (const QString& step : steps) {
        // Only text behind the previous step's start counts: with that step at 500 the search
        // begins at 501, and a line logged only earlier gives -1 and fails. Other lines may stand
        // between two steps.
        const qsizetype next = log.indexOf(step, at + 1);
        EXPECT_GT(next, at) << step.toStdString();
        // A missing step leaves the position alone: max(500, -1) stays 500, so the later steps are
        // still checked for order.
        at = std::max(at, next);
    }
}

}  // namespace
