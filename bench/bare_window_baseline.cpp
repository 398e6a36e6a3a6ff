// The baseline of the idle figures in bench/ratios/runtime.sh: a bare Qt
// Widgets program that shows one window and wakes 20 times a second, doing
// nothing else. Runs until it is ended by a signal.
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("bare window"));
    window.resize(640, 480);
    window.show();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start(50);
    return app.exec();
}
