// mirevo_zuzezuvo: the show-control program.
#include <QApplication>

#include "Global_Log.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    RegisterCurrentThreadName(QStringLiteral("ZEL MainThread"));
    return app.exec();
}
