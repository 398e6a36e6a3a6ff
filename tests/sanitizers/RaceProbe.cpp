// Runs a race of its own with a slot, or only Qt's hand-over of a queued
// call, so that the race suppressions can be checked: the race must be
// reported, the hand-over must not.
#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

class TReader : public QObject {
public:
    int Value = 0;
    int Seen = 0;
    void OnTimer() { Seen = Value; }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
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
