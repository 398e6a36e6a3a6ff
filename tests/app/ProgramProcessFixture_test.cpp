// The program fixture's waits end as soon as the program they wait on has
// died (a sanitizer's report, a crash), with how it ended and what it wrote
// last, instead of waiting for what can no longer come until their time-out.
// A shell stands in for the program: it writes a last line and ends.

#include "app/VirtualScreenFixture.h"

#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace {

using apptest::kProgramTimeoutMs;
using apptest::ProgramGone;

class ProgramProcessFixture : public apptest::VirtualScreenTest {
protected:
    // Starts a shell that runs Script, with the sanitizer's options that a
    // sanitizer build's tests have.
    std::unique_ptr<zeltest::SpawnedProcess> StartShell(const QString& Script) {
        FProgram = QStringLiteral("/bin/sh");
        if (!FEnvironment.contains(QStringLiteral("TSAN_OPTIONS")))
            FEnvironment.insert(QStringLiteral("TSAN_OPTIONS"), QStringLiteral("halt_on_error=1"));
        return Start({QStringLiteral("-c"), Script});
    }
};

// How the stand-in ends: the script, and what the report of a wait says.
struct Ending {
    const char* Name;
    const char* Script;
    const char* How;
    const char* LastLine;
};
const Ending kDeaths[] = {
    {"a race report", "echo 'WARNING: ThreadSanitizer: data race (pid=7)' >&2; echo 'SUMMARY: race in f' >&2; exit 66",
     "it ended with exit code 66", "SUMMARY: race in f"},
    {"a use-after-free report", "echo '==7==ERROR: AddressSanitizer: heap-use-after-free' >&2; exit 1",
     "it ended with exit code 1", "heap-use-after-free"},
    {"a crash", "echo 'last words' >&2; kill -SEGV $$", "it crashed (signal 11)", "last words"},
    // The sanitizer writes its report into the file its options name, not
    // into the log the test reads.
    {"a race report in its file",
     "echo 'SUMMARY: ThreadSanitizer: data race in h' > \"${TSAN_OPTIONS##*log_path=}.$$\"; exit 66",
     "it ended with exit code 66", "data race in h"},
};

// The fixture's ways of waiting, each for what never comes.
struct Wait {
    const char* Name;
    std::function<void(zeltest::SpawnedProcess&)> Run;
};

TEST_F(ProgramProcessFixture, EveryWaitEndsAtOnceWhenTheProgramDiedAndTellsHow) {
    const Wait waits[] = {
        {"for a log line",
         [](zeltest::SpawnedProcess& Program) {
             QString log;
             WaitForLine(Program, log, QStringLiteral("a line that never comes"));
         }},
        {"for a picture, pausing",
         [](zeltest::SpawnedProcess& Program) {
             QDeadlineTimer deadline(kProgramTimeoutMs);
             do Pause(Program, 200);
             while (!deadline.hasExpired());
         }},
        {"for a picture on the screen",
         [this](zeltest::SpawnedProcess&) {
             QDeadlineTimer deadline(kProgramTimeoutMs);
             while (Screen().isNull() && !deadline.hasExpired()) QThread::msleep(20);
         }},
        {"for an event", [](zeltest::SpawnedProcess&) { zeltest::WaitUntil([] { return false; }, kProgramTimeoutMs); }},
    };
    for (const Ending& death : kDeaths)
        for (const Wait& wait : waits) {
            SCOPED_TRACE(std::string(death.Name) + ", waiting " + wait.Name);
            auto program = StartShell(QString::fromLatin1(death.Script));
            QElapsedTimer waited;
            waited.start();
            try {
                wait.Run(*program);
                ADD_FAILURE() << "the wait ended without telling that the program died";
            } catch (const ProgramGone& gone) {
                const std::string text = gone.what();
                EXPECT_NE(text.find(death.How), std::string::npos) << text;
                EXPECT_NE(text.find(death.LastLine), std::string::npos) << text;
            }
            // At once rather than at its time-out: a tenth of it leaves a
            // busy machine room.
            EXPECT_LT(waited.elapsed(), kProgramTimeoutMs / 10);
        }
}

TEST_F(ProgramProcessFixture, AnEndThatIsNoDeathIsLeftToTheTest) {
    // A second start that hands its command over and ends, or an end with
    // an error code the test asked for: a wait for an event goes on to its
    // time-out, and a wait for a log line answers false at once, as before.
    for (const char* script : {"echo 'handed over' >&2; exit 0", "echo 'no driver' >&2; exit 1"}) {
        SCOPED_TRACE(script);
        auto program = StartShell(QString::fromLatin1(script));
        ASSERT_TRUE(program->waitForFinished(kProgramTimeoutMs));
        EXPECT_FALSE(zeltest::WaitUntil([] { return false; }, 300));
        QString log;
        QElapsedTimer waited;
        waited.start();
        EXPECT_FALSE(WaitForLine(*program, log, QStringLiteral("a line that never comes")));
        EXPECT_LT(waited.elapsed(), kProgramTimeoutMs / 10);
        EXPECT_FALSE(log.isEmpty());
    }
    // A program that ended, however, ends a pause with how it ended: the
    // picture the test waits for can no longer come.
    auto program = StartShell(QStringLiteral("exit 0"));
    ASSERT_TRUE(program->waitForFinished(kProgramTimeoutMs));
    EXPECT_THROW(Pause(*program, kProgramTimeoutMs), ProgramGone);
}

// A program that logs more than its pipe holds runs on while the test
// reads nothing and runs no events (a long look at the screen, a tool the
// test waits for): its output is kept for the test, none of it lost.
TEST_F(ProgramProcessFixture, AProgramLoggingMoreThanAPipeHoldsRunsOnWhileTheTestReadsNothing) {
    auto program =
        StartShell(QStringLiteral("i=0; while [ $i -lt 2000 ]; do printf '%0999d\\n' $i >&2; "
                                  "i=$((i+1)); done; echo end"));
    QDeadlineTimer deadline(kProgramTimeoutMs);
    while (program->state() != zeltest::SpawnedProcess::NotRunning && !deadline.hasExpired()) QThread::msleep(20);
    ASSERT_EQ(program->state(), zeltest::SpawnedProcess::NotRunning) << "the program waits on its full pipe";
    EXPECT_EQ(program->exitCode(), 0);
    const QByteArray log = program->readAllStandardError();
    EXPECT_EQ(log.size(), 2000 * 1000);
    EXPECT_TRUE(log.endsWith(QByteArray("1999\n")));
    EXPECT_EQ(program->readAllStandardOutput(), QByteArray("end\n"));
}

}  // namespace
