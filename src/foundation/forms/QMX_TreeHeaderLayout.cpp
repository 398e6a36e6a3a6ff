/*
 * Moves a header view's column state between the widget and a file. The first load that finds a
 * file snapshots the current state into a dynamic property of the header, and later loads fall
 * back to that snapshot when the file's content is refused.
 */
#include "foundation/forms/QMX_TreeHeaderLayout.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QVariant>

namespace {

// The state a header had before its first restore: the default columns.
const char* const cDefaultStateProperty = "ZELDefaultHeaderState";

QByteArray defaultState(QHeaderView* Header) {
    const QVariant stored = Header->property(cDefaultStateProperty);
    if (stored.isValid()) return stored.toByteArray();
    const QByteArray state = Header->saveState();
    Header->setProperty(cDefaultStateProperty, state);
    return state;
}

}  // namespace

bool LoadHeaderLayoutFile(QHeaderView* Header, const QString& FileName, QString* Error) {
    if (!Header || FileName.isEmpty() || !QFileInfo::exists(FileName)) return true;
    // Must run before restoreState, since afterwards the header would report the file's columns as
    // its defaults.
    const QByteArray defaults = defaultState(Header);
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (Error) *Error = QStringLiteral("cannot read ") + FileName + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QByteArray state = file.readAll();
    // A state that restores but leaves no columns counts as a failure too.
    if (Header->restoreState(state) && Header->count() > 0) return true;
    Header->restoreState(defaults);
    if (Error)
        *Error = QStringLiteral("no column layout in ") + FileName + QStringLiteral(", default columns restored");
    return false;
}

bool SaveHeaderLayoutFile(const QHeaderView* Header, const QString& FileName, QString* Error) {
    if (!Header || FileName.isEmpty()) return true;
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QSaveFile file(FileName);
    // The steps run in order and stop at the first failure; QSaveFile replaces the target only in
    // commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(Header->saveState()) < 0 || !file.commit()) {
        if (Error) *Error = QStringLiteral("cannot write ") + FileName + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}
