#include "platform/DataRoot.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString withSlash(QString p) {
    if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    return p;
}
}  // namespace

QString PlatformProductRoot() {
    const QString env = qEnvironmentVariable("MIREVO_DATA_ROOT");
    if (!env.isEmpty()) return withSlash(QDir::cleanPath(QDir(env).absolutePath()));
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return withSlash(QDir::cleanPath(docs + QStringLiteral("/mirevo")));
}

QString PlatformSettingsRoot() { return PlatformProductRoot() + QStringLiteral("mirevo standard/"); }
