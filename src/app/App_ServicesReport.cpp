#include "app/App_ServicesReport.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_ServicesCatalog.h"

#include <QSaveFile>

void ReportUnsetServices() {
    const QStringList unset = ZelUnsetServiceEntries();
    GlobalApplicationHintText(
        QStringLiteral("Services: %1 of %2 entries are not connected").arg(unset.size()).arg(ZelServiceEntryCount()),
        true);
    const QString fileName = qEnvironmentVariable("MIREVO_UNSET_SERVICES_FILE");
    if (fileName.isEmpty()) return;
    QSaveFile file(fileName);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        for (const QString& entry : unset) file.write(entry.toLatin1() + '\n');
        written = file.commit();
    }
    if (!written)
        GlobalApplicationHintText(
            QStringLiteral("Services: the list of entries not connected could not be written to ") + fileName +
                QStringLiteral(": ") + file.errorString(),
            true);
}
