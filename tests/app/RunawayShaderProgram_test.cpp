// A load-object command drawn through an effect whose pixel shader never
// ends: the frame that does not finish is logged with the effect file, the
// effect is dropped, the program keeps drawing, and SIGTERM still ends it
// within two seconds.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <algorithm>

namespace {

using apptest::kProgramTimeoutMs;

class RunawayShaderProgram : public apptest::VirtualScreenTest {
protected:
    // Writes the show (a picture drawn through an effect whose pixel shader
    // loops for ever) and starts the program on it, up to the first draw
    // through that effect.
    void StartShow() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "no virtual X server (Xvfb) installed";
        ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
        QImage picture(64, 48, QImage::Format_ARGB32);
        picture.fill(QColor(255, 0, 0));
        const QString png = FHome.filePath(QStringLiteral("red.png"));
        ASSERT_TRUE(picture.save(png, "PNG"));
        const auto write = [&](const QString& Name, const QByteArray& Text) {
            QFile f(FHome.filePath(Name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(Text);
        };
        const QString effect = FHome.filePath(QStringLiteral("Forever.zelfx"));
        ASSERT_TRUE(
            QFile::copy(QFileInfo(FProgram).absolutePath() + QStringLiteral("/ZEL Shaders/mirevo_Objects.hlsli"),
                        FHome.filePath(QStringLiteral("mirevo_Objects.hlsli"))));
        write(QStringLiteral("Forever.zelfx"),
              "#include \"Forever.hlsl\"\n\ntechnique Forever_Image\npass P0\n"
              "VertexShader = compile vs_5_1 VS_ObjectMesh();\nPixelShader = compile ps_5_1 PS_Forever();\n");
        // The loop's bound depends on the pixel's position, so that no compiler
        // can prove it away.
        write(QStringLiteral("Forever.hlsl"),
              "#include \"mirevo_Objects.hlsli\"\n"
              "float4 PS_Forever(TObjectPixel In) : SV_Target {\n"
              "    float x = 1;\n"
              "    [loop] while (In.Tex.x > -1) { x = frac(x * 1.0001 + In.Tex.y); }\n"
              "    return float4(x, 0, 0, 1);\n"
              "}\n");
        const QString project =
            WriteProjectLines(QStringLiteral("runaway_shader"), {QStringLiteral("[ZEL-FileSettings]"),
                                                                 QStringLiteral("Is-WideStringFile=1"),
                                                                 QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                                                                 QStringLiteral("Version=6.00"),
                                                                 QStringLiteral("[Global_Settings]"),
                                                                 QStringLiteral("TrackCount=1"),
                                                                 QStringLiteral("[TrackInfos_0]"),
                                                                 QStringLiteral("Type=TControlSpurControl"),
                                                                 QStringLiteral("Address=0"),
                                                                 QStringLiteral("[Project_Globals]"),
                                                                 QStringLiteral("CommandCount=1"),
                                                                 QStringLiteral("[Command_0]"),
                                                                 QStringLiteral("Type=13"),
                                                                 QStringLiteral("CommandGUID=1"),
                                                                 QStringLiteral("Address=1"),
                                                                 QStringLiteral("StartTime=0"),
                                                                 QStringLiteral("Duration=1000000000"),
                                                                 QStringLiteral("ImageFile=") + png,
                                                                 QStringLiteral("ShaderFile=") + effect,
                                                                 QStringLiteral("ShaderTechniqueToUse=Forever_Image")});
        FEffect = effect;
        FProgramProcess = Start({project});
        ASSERT_TRUE(WaitForLine(*FProgramProcess, FLog, QStringLiteral("Opening project OK [") + project))
            << FLog.toStdString();
        ASSERT_TRUE(
            WaitForLine(*FProgramProcess, FLog, QStringLiteral(".Draw: drawn through technique \"Forever_Image\"")))
            << FLog.right(6000).toStdString();
    }
    // SIGTERM ends the program within 2 s on a machine with cores to spare,
    // longer the busier it is (a machine whose every core is taken gives the
    // ending threads their turns late). Under a sanitizer, whose run time
    // checks the heap as the program ends, six times that: the filter scan
    // the first start runs ends only after the filter it is making, which
    // takes a second or more there.
    void TerminateWithinTwoSeconds() {
        const int limit = zeltest::SlowWorkMs(2000);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(FProgramProcess->processId()), SIGTERM);
        const bool ended = FProgramProcess->waitForFinished(std::max(10000, 2 * limit));
        const qint64 took = clock.elapsed();
        if (!ended) {
            FProgramProcess->kill();
            FProgramProcess->waitForFinished(kProgramTimeoutMs);
        }
        FLog += QString::fromUtf8(FProgramProcess->readAllStandardError());
        EXPECT_TRUE(ended) << FLog.right(6000).toStdString();
        EXPECT_LT(took, limit) << FLog.right(6000).toStdString();
    }
    QString FEffect;
    std::unique_ptr<zeltest::SpawnedProcess> FProgramProcess;
    QString FLog;
};

TEST_F(RunawayShaderProgram, AFrameThatNeverEndsIsLoggedWithItsEffectAndTheRendererRecovers) {
    StartShow();
    if (IsSkipped() || HasFatalFailure()) return;
    zeltest::SpawnedProcess* program = FProgramProcess.get();
    QString& log = FLog;
    const QString& effect = FEffect;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("did not finish within"))) << log.right(6000).toStdString();
    // The line names the effect file and its technique.
    const qsizetype hung = log.indexOf(QStringLiteral("did not finish within"));
    const qsizetype lineStart = log.lastIndexOf(u'\n', hung) + 1;
    const QString line = log.mid(lineStart, log.indexOf(u'\n', hung) - lineStart);
    EXPECT_TRUE(line.contains(QStringLiteral("technique \"Forever_Image\" of \"") + effect + u'"'))
        << line.toStdString();
    // The renderer makes a new device and draws on without the effect.
    QDeadlineTimer recovered(30000);
    while (log.indexOf(QStringLiteral("Renderer_Initialize done: OK"), hung) < 0 && !recovered.hasExpired() &&
           program->state() == zeltest::SpawnedProcess::Running) {
        program->waitForReadyRead(100);
        log += QString::fromUtf8(program->readAllStandardError());
    }
    EXPECT_GE(log.indexOf(QStringLiteral("Renderer_Initialize done: OK"), hung), 0) << log.mid(hung).toStdString();
    // The picture shows again, drawn with the built-in mesh pass (the
    // output window's area is the top right of the screen).
    const auto redShown = [this] {
        const QImage screen = Screen();
        int red = 0;
        for (int y = screen.height() / 20; y < screen.height() * 3 / 10; y += 4)
            for (int x = screen.width() * 65 / 100; x < screen.width() * 95 / 100; x += 4) {
                const QColor c = QColor::fromRgb(screen.pixel(x, y));
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
            }
        return red > 20;
    };
    EXPECT_TRUE(zeltest::WaitUntil(redShown, zeltest::SanitizerScaledMs(30000)));
    EXPECT_TRUE(Screen().save(zeltest::screenshotPath(QStringLiteral("runaway_shader"))));
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_EQ(log.count(QStringLiteral("did not finish within")), 1) << log.mid(hung).toStdString();
    TerminateWithinTwoSeconds();
}

// The GPU still runs the shader: the waits give up and the program ends.
TEST_F(RunawayShaderProgram, SigtermEndsTheProgramWhileTheGpuRunsTheShader) {
    StartShow();
    if (IsSkipped() || HasFatalFailure()) return;
    TerminateWithinTwoSeconds();
}

}  // namespace
