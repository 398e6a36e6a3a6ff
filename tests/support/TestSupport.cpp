#include "support/TestSupport.h"

#include <QDir>
#include <cstdlib>

namespace zeltest {

ScopedDataRoot::ScopedDataRoot() {
    m_hadPrevious = qEnvironmentVariableIsSet("MIREVO_DATA_ROOT");
    if (m_hadPrevious) m_previous = qgetenv("MIREVO_DATA_ROOT");
    qputenv("MIREVO_DATA_ROOT", m_dir.path().toUtf8());
}

ScopedDataRoot::~ScopedDataRoot() {
    if (m_hadPrevious)
        qputenv("MIREVO_DATA_ROOT", m_previous);
    else
        qunsetenv("MIREVO_DATA_ROOT");
}

QString testDataDir() {
    const QByteArray v = qgetenv("ZEL_TEST_DATA");
    return v.isEmpty() ? QStringLiteral(ZEL_DEFAULT_TEST_DATA) : QString::fromUtf8(v);
}

QString buildDir() {
    const QByteArray v = qgetenv("ZEL_BUILD_DIR");
    return v.isEmpty() ? QStringLiteral(ZEL_DEFAULT_BUILD_DIR) : QString::fromUtf8(v);
}

QString screenshotPath(const QString& Name) {
    const QString folder = buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder + u'/' + Name + QStringLiteral(".png");
}

}  // namespace zeltest
