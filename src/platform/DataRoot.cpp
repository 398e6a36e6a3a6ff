/*
 * Works out the data folder's path anew on each call, from the environment or the documents
 * location, and tests by creating a file whether it can be used. Only that test touches the disk;
 * asking for a path creates nothing.
 */
#include "platform/DataRoot.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
QString withSlash(QString p) {
    if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    return p;
}
}  // namespace

QString PlatformProductRoot() {
    const QString env = qEnvironmentVariable("MIREVO_DATA_ROOT");
    // A relative value is resolved against the current directory, so a later change of directory
    // changes the answer.
    if (!env.isEmpty()) return withSlash(QDir::cleanPath(QDir(env).absolutePath()));
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return withSlash(QDir::cleanPath(docs + QStringLiteral("/mirevo")));
}

QString PlatformSettingsRoot() { return PlatformProductRoot() + QStringLiteral("mirevo standard/"); }

bool PlatformDataRootWritable(QString* Reason) {
    const QString root = PlatformSettingsRoot();
    const auto fail = [&](const QString& Why) {
        if (Reason) *Reason = Why;
        return false;
    };
    if (!QDir().mkpath(root)) return fail(QStringLiteral("the data folder \"%1\" cannot be created").arg(root));
    // The probe's name is unique, and its destructor removes the file again.
    QTemporaryFile probe(root + QStringLiteral(".write_test_XXXXXX"));
    if (!probe.open())
        return fail(QStringLiteral("the data folder \"%1\" cannot be written (%2)").arg(root, probe.errorString()));
    return true;
}
