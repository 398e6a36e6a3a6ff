/*
 * Puts together one log line from an optional thread prefix, an optional bracketed source and the
 * text.
 */
#include "foundation/Global_LogLine.h"

#include "foundation/Global_Log.h"

QString FormatLogLine(const QString& Text, const QString& Source) {
    QString line;
    if (!IsMainThread())
        line = QStringLiteral("[Thread: ") + GetThreadNameByID(GetCurrentThreadID()) + QLatin1Char(']');
    if (!Source.isEmpty()) {
        // The blank is needed only between two brackets.
        if (!line.isEmpty()) line += QLatin1Char(' ');
        return line + QLatin1Char('[') + Source + QStringLiteral("]: ") + Text;
    }
    return line.isEmpty() ? Text : line + QLatin1Char(' ') + Text;
}
