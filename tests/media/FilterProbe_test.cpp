// The filter scan makes the filters in a probe process of their own: the
// real probe answers as the program's own creation would; a probe process
// that dies, hangs or talks nonsense costs one filter (which stays among the
// unused ones) and never the scan, and a stop ends the wait at once.

#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "platform/media/PlatformMedia.h"
#include "platform/media/PlatformMedia_FilterProbe.h"
#include "support/TestLog.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace DShow;
using namespace std::chrono_literals;
using TKind = TFilterProbeResult::TKind;

namespace {

// A probe process written as a shell script: Body handles one factory name
// in $f.
QString ProbeScript(const QTemporaryDir& Dir, const char* Name, const QString& Body) {
    const QString Path = Dir.filePath(QString::fromLatin1(Name));
    QFile F(Path);
    if (!F.open(QIODevice::WriteOnly)) return {};
    F.write(("#!/bin/sh\necho ready\nwhile IFS= read -r f; do\n" + Body + "\ndone\n").toUtf8());
    F.close();
    F.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return Path;
}

}  // namespace

TEST(FilterProbe, TheProbeProcessAnswersAsTheProgramsOwnCreation) {
    if (!InitPlatformMedia()) GTEST_SKIP() << "no media library";
    TFilterProbeProcess Probe(QStringLiteral(ZEL_FILTER_PROBE), {});
    const std::atomic<bool> Stop{false};
    for (const char* Factory : {"filesrc", "identity", "no-such-factory"}) {
        SCOPED_TRACE(Factory);
        const TFilterProbeResult R = Probe.Probe(QString::fromLatin1(Factory), 20s, Stop);
        const std::shared_ptr<TDSFilter> Here = TDSFilter::CreateByFactory(QString::fromLatin1(Factory));
        EXPECT_EQ(R.Kind, Here ? TKind::Created : TKind::Failed);
        EXPECT_EQ(R.IsFileSource, Here && Here->IsFileSource());
    }
    EXPECT_EQ(Probe.Started(), 1);
}

TEST(FilterProbe, AProbeProcessThatFailsCostsOneAnswer) {
    QTemporaryDir Dir;
    const std::atomic<bool> Stop{false};
    const struct {
        const char* Name;
        const char* Body;
        TKind Kind;
        const char* Message;
    } Cases[] = {
        {"dies", "exit 3", TKind::Lost, "the probe process ended"},
        {"hangs", "exec sleep 30", TKind::Lost, "the probe process did not answer in time"},
        {"babbles", "echo hello", TKind::Lost, "the probe process answered \"hello\""},
        {"throws", "echo 'exception bad plug-in'", TKind::Exception, "bad plug-in"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFilterProbeProcess Probe(ProbeScript(Dir, C.Name, QString::fromLatin1(C.Body)), {});
        const auto Began = std::chrono::steady_clock::now();
        const TFilterProbeResult R = Probe.Probe(QStringLiteral("identity"), 300ms, Stop);
        EXPECT_LT(std::chrono::steady_clock::now() - Began, 5s);
        EXPECT_EQ(R.Kind, C.Kind);
        EXPECT_EQ(R.Message, QString::fromLatin1(C.Message));
        // The next filter gets a process of its own when this one went.
        Probe.Probe(QStringLiteral("queue"), 300ms, Stop);
        EXPECT_EQ(Probe.Started(), C.Kind == TKind::Lost ? 2 : 1);
    }
    // A program that is missing or never says it is ready is no probe.
    QFile Mute(Dir.filePath("mute"));
    ASSERT_TRUE(Mute.open(QIODevice::WriteOnly));
    Mute.write("#!/bin/sh\nexit 0\n");
    Mute.close();
    Mute.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    for (const QString& Program : {Dir.filePath("missing"), Dir.filePath("mute")}) {
        TFilterProbeProcess None(Program, {});
        EXPECT_EQ(None.Probe(QStringLiteral("identity"), 300ms, Stop).Kind, TKind::Unavailable);
        EXPECT_EQ(None.Started(), 0);
    }
}

TEST(FilterProbe, AStopEndsTheWaitForAHungProcess) {
    QTemporaryDir Dir;
    TFilterProbeProcess Probe(ProbeScript(Dir, "hangs", QStringLiteral("exec sleep 30")), {});
    std::atomic<bool> Stop{false};
    std::thread Stopper([&] {
        std::this_thread::sleep_for(200ms);
        Stop = true;
    });
    const auto Began = std::chrono::steady_clock::now();
    const TFilterProbeResult R = Probe.Probe(QStringLiteral("identity"), 60s, Stop);
    Stopper.join();
    EXPECT_EQ(R.Kind, TKind::Stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - Began, 3s);
}

// The scan through a probe process that dies on one filter: the scan goes on
// with a new process, that filter stays unused, the others are judged by
// their answers; a stop while a filter is being probed leaves that filter as
// it was.
TEST(FilterProbe, TheScanOutlivesAProbeProcessThatDies) {
    if (!InitPlatformMedia()) GTEST_SKIP() << "no media library";
    QTemporaryDir D;
    Path_Configuration = D.path() + "/";
    const QString Script = ProbeScript(D, "probe",
                                       "case \"$f\" in\n"
                                       "filesrc) echo 'created 1';;\n"
                                       "identity) echo 'created 0';;\n"
                                       "queue) exit 9;;\n"
                                       "tee) exec sleep 30;;\n"
                                       "*) echo failed;;\n"
                                       "esac");
    SetFilterProbeProgram(Script);
    const auto Unset = qScopeGuard([] { SetFilterProbeProgram(QString()); });
    const zeltest::LogCapture Log;
    TGlobal_streamingMEDIAObjectsManager M;
    const auto& E = M.FDevEnum_DirectShowFilters;
    const auto NameOf = [&](const char* Factory) {
        return E.FilterName(E.IndexOfCLSID(GuidFromName(QStringLiteral("filter:") + QString::fromLatin1(Factory))));
    };
    const QString FileSource = NameOf("filesrc"), Identity = NameOf("identity"), Queue = NameOf("queue"),
                  Tee = NameOf("tee");
    ASSERT_FALSE(FileSource.isEmpty() || Identity.isEmpty() || Queue.isEmpty() || Tee.isEmpty());
    // The hung filter is given up after three times the limit.
    M.FilterCreateLimitMS = 200;
    M.UpdateFromDirectShow(true);
    EXPECT_TRUE(Log.Contains("Scanning filters OK"));
    EXPECT_TRUE(M.SourceFilters_DSFilters.contains(FileSource));
    EXPECT_TRUE(M.IsNotForbiddenFilter(Identity, false));
    EXPECT_TRUE(M.IsNotForbiddenFilter(FileSource, false));
    for (const QString& Bad : {Queue, Tee}) {
        EXPECT_FALSE(M.IsNotForbiddenFilter(Bad, false)) << Bad.toStdString();
        EXPECT_EQ(Log.CountContaining("[" + Bad + "]) FAILED: Added to \"Unused filters\"..."), 1);
    }
    EXPECT_EQ(Log.CountContaining("[" + Queue + "]): the probe process ended"), 1);
    EXPECT_EQ(Log.CountContaining("[" + Tee + "]): the probe process did not answer in time"), 1);

    // A stop while the hung filter is probed: it is not judged.
    M.SetUnusedFilters({});
    M.FilterCreateLimitMS = 60000;
    zeltest::LogCapture::Clear();
    M.UpdateFromDirectShow(true, true);
    for (int i = 0; i < 3000 && !Log.Contains("Scanning filters [" + Tee + "]..."); ++i)
        std::this_thread::sleep_for(10ms);
    const auto Began = std::chrono::steady_clock::now();
    M.BeforeShutDown();
    EXPECT_LT(std::chrono::steady_clock::now() - Began, 3s);
    EXPECT_TRUE(Log.Contains("Scanning filters stopped"));
    EXPECT_TRUE(M.IsNotForbiddenFilter(Tee, false));
}

TEST(FilterProbe, WithoutAProbeProcessTheProgramMakesTheFilters) {
    if (!InitPlatformMedia()) GTEST_SKIP() << "no media library";
    QTemporaryDir D;
    Path_Configuration = D.path() + "/";
    SetFilterProbeProgram(D.filePath("missing"));
    const auto Unset = qScopeGuard([] { SetFilterProbeProgram(QString()); });
    const zeltest::LogCapture Log;
    TGlobal_streamingMEDIAObjectsManager M;
    M.UpdateFromDirectShow(true);
    EXPECT_EQ(Log.CountContaining("could not be started: the filters are created by the program itself"), 1);
    EXPECT_TRUE(Log.Contains("Scanning filters OK"));
    const auto& E = M.FDevEnum_DirectShowFilters;
    EXPECT_TRUE(M.SourceFilters_DSFilters.contains(E.FilterName(E.IndexOfCLSID(GuidFromName("filter:filesrc")))));
}
