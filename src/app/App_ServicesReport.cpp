/*
 * Counts the catalogued service entries still unset into the log, then writes two optional lists
 * through one shared helper, which does nothing for an environment variable that is unset or
 * empty.
 */
#include "app/App_ServicesReport.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_ServicesCatalog.h"

#include <QSaveFile>

namespace {

// Writes Lines to the file the environment variable names, if it names one.
void writeServicesReport(const char* Variable, const QStringList& Lines, const QString& What) {
    const QString fileName = qEnvironmentVariable(Variable);
    if (fileName.isEmpty()) return;
    QSaveFile file(fileName);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        for (const QString& line : Lines) file.write(line.toUtf8() + '\n');
        // QSaveFile collects the lines in a temporary file and replaces the target only here, so a
        // failed run leaves an earlier report intact. A write that failed in the loop also makes
        // commit return false, which is why the writes go unchecked.
        written = file.commit();
    }
    if (!written)
        GlobalApplicationHintText(QStringLiteral("Services: ") + What + QStringLiteral(" could not be written to ") +
                                      fileName + QStringLiteral(": ") + file.errorString(),
                                  true);
}

}  // namespace

void ReportUnsetServices() {
    const QStringList unset = ZelUnsetServiceEntries();
    GlobalApplicationHintText(
        QStringLiteral("Services: %1 of %2 entries are not connected").arg(unset.size()).arg(ZelServiceEntryCount()),
        true);
    writeServicesReport("MIREVO_UNSET_SERVICES_FILE", unset, QStringLiteral("the list of entries not connected"));
    writeServicesReport("MIREVO_SERVICES_FILLS_FILE", ZelServiceStructFills(),
                        QStringLiteral("the list of the structs' fills"));
}
