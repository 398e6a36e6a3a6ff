/*
 * Turns the transport status and the instance-link sync mode into text for logs and display.
 * Neither function fails on a number it does not know.
 */
#include "timeline/GlobalMedia_Types.h"

QString MediaStatusName(TMediaStatus Status) {
    switch (Status) {
        case msClosed:
            return QStringLiteral("Closed");
        case msStopped:
            return QStringLiteral("Stopped");
        case msPaused:
            return QStringLiteral("Paused");
        case msPlaying:
            return QStringLiteral("Playing");
        case msRecording:
            return QStringLiteral("Recording");
    }
    // Reached by a number cast into the enum without a name there; 7 gives "7".
    return QString::number(int(Status));
}

QString SyncMode_NETClientToStr(int SyncMode) {
    switch (SyncMode) {
        case 0:
            return QStringLiteral("FullSync(def)");
        case 1:
            return QStringLiteral("No Sync");
        case 2:
            return QStringLiteral("State only");
        case 3:
            return QStringLiteral("State changes only");
        // The number goes into the text, so 9 shows up as 9.
        default:
            return QStringLiteral("Error: SyncMode_NETClient value out of bounds(") + QString::number(SyncMode) +
                   QStringLiteral(")!!!");
    }
}
