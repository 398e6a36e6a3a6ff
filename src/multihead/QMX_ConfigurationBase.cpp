/*
 * Turns configuration file names into display names and complete paths, and serves name lists
 * shared between threads. The folder scan reduces each file to its bare name through
 * QMX_ConfigurationNameOfFile. The list readers take the caller's mutex and hand out copies, so no
 * reference into the guarded list escapes.
 */
#include "multihead/QMX_ConfigurationBase.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

QString QMX_ConfigurationDisplayName(const QString& FileName) {
    const QString Name = QFileInfo(FileName).fileName();
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    // "a.b.cfg" gives "a.b", while ".cfg" stays whole because its dot is at index 0.
    return Dot > 0 ? Name.left(Dot) : Name;
}

QString QMX_ConfigurationNameOfFile(const QString& FileName) {
    if (FileName.isEmpty()) return QString();
    const QString Name = QFileInfo(FileName).fileName();
    const QString Ext = GetFileExtension(Name);
    if (Ext.isEmpty()) return Name;
    return Name.left(Name.indexOf(Ext));
}

bool QMX_CheckConfigurationFileName(QString& Name, const QString& Default, const TFileTypeDescr& Ending,
                                    const QString& Folder) {
    if (Name.isEmpty()) Name = Default;
    if (!FileHasType(Name, Ending)) Name += Ending.Ending;
    const QFileInfo Info(Name);
    // QFileInfo::path() answers "." for a bare name, a folder that exists, so without the slash
    // test such a name would never move into Folder.
    const QString Own = Name.contains(QLatin1Char('/')) ? Info.path() : QString();
    // Plain concatenation: Folder must already end in a separator.
    if (Own.isEmpty() || !QDir(Own).exists()) Name = Folder + Info.fileName();
    return FileHasType(Name, Ending);
}

QStringList QMX_ScanConfigurationNames(const QString& Folder, const QString& Extension, const QString& Default) {
    QStringList Found;
    const QFileInfoList Files =
        QDir(Folder).entryInfoList({QLatin1Char('*') + Extension}, QDir::Files | QDir::Readable | QDir::Hidden);
    for (const QFileInfo& File : Files) {
        const QString Name = QMX_ConfigurationNameOfFile(File.fileName());
        if (Name.isEmpty()) continue;
        // Of names differing only in case, the first one listed keeps its spelling.
        const bool Known =
            std::any_of(Found.cbegin(), Found.cend(), [&Name](const QString& N) { return SameTextNoCase(N, Name); });
        if (!Known) Found.append(Name);
    }
    if (Found.isEmpty()) Found.append(Default);
    std::sort(Found.begin(), Found.end(),
              [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    return Found;
}

void QMX_AddConfigurationNames(std::mutex& Lock, const QStringList& Names, QStringList* Strings, bool Clear) {
    if (!Strings) return;
    if (Clear) Strings->clear();
    std::lock_guard Guard(Lock);
    *Strings += Names;
}

int QMX_ConfigurationNameCount(std::mutex& Lock, const QStringList& Names) {
    std::lock_guard Guard(Lock);
    return int(Names.size());
}

// The list may shrink after a separate count call, so the index is checked again under the lock.
QString QMX_ConfigurationNameAt(std::mutex& Lock, const QStringList& Names, int Index) {
    std::lock_guard Guard(Lock);
    return Index >= 0 && Index < Names.size() ? Names.at(Index) : QString();
}
