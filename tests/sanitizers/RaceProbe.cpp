// Runs a race of its own with a slot, or only Qt's hand-over of a queued
// call, so that the race suppressions can be checked: the race must be
// reported, the hand-over must not. With "spawn" it starts a program the
// way the tests do and then hands values between two threads under a lock,
// which must not be reported either: the start must leave the sanitizer
// seeing the calling thread's locks.
#include "support/SpawnedProgram.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

class TReader : public QObject {
public:
    int Value = 0;
    int Seen = 0;
    void OnTimer() { Seen = Value; }
};

}  // namespace

int HandOverAfterAStart() {
    for (int Round = 0; Round < 10; ++Round) {
        // A program of its own environment, as the program tests start
        // theirs (Qt's start with one left the calling thread's locks
        // unseen, now and then).
        zeltest::SpawnedProcess Program;
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert(QStringLiteral("ZEL_PROBE"), QString::number(Round));
        Program.setProcessEnvironment(Environment);
        Program.start(QStringLiteral("true"), {});
        if (!Program.waitForFinished(60000) || Program.exitCode() != 0) return 2;
        std::mutex Lock;
        int Value = 0;
        std::thread Worker([&] {
            for (int I = 0; I < 2000; ++I) {
                std::lock_guard Guard(Lock);
                ++Value;
            }
        });
        for (int I = 0; I < 2000; ++I) {
            std::lock_guard Guard(Lock);
            ++Value;
        }
        Worker.join();
        if (Value != 4000) return 3;
    }
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    if (argc > 1 && !std::strcmp(argv[1], "spawn")) return HandOverAfterAStart();
    TReader Reader;
    const bool Race = argc > 1 && !std::strcmp(argv[1], "race");
    QTimer Timer;
    std::thread Worker;
    if (Race) {
        // A worker writes a member that a member-function slot on a timer reads.
        QObject::connect(&Timer, &QTimer::timeout, &Reader, &TReader::OnTimer);
        Timer.start(1);
        Worker = std::thread([&Reader] {
            for (int I = 0; I < 2000; ++I) {
                Reader.Value = I;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    } else {
        // A worker hands values to the main thread through queued calls only.
        Worker = std::thread([&Reader] {
            for (int I = 0; I < 500; ++I) {
                const QString Text = QString::number(I) + QStringLiteral(" handed over");
                QMetaObject::invokeMethod(
                    &Reader, [&Reader, Text] { Reader.Seen += int(Text.size()); }, Qt::QueuedConnection);
                QTimer::singleShot(0, &Reader, [&Reader, Text] { Reader.Seen += int(Text.size()); });
            }
        });
    }
    QTimer::singleShot(300, &App, &QCoreApplication::quit);
    App.exec();
    Worker.join();
    return 0;
}
