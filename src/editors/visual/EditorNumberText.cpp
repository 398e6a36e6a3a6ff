/*
 * Strict number parsing for the editors: surrounding blanks are ignored, anything else unparsable
 * throws, and the logger reports the error under its source's name.
 */
#include "editors/visual/EditorNumberText.h"

#include "foundation/Global_Log.h"

#include <cmath>

float EditorNumberTextToFloat(const QString& Text) {
    bool ok = false;
    const double value = Text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 3.4e38)
        throw EEditorNumberText(("'" + Text + "' is not a valid floating point value").toStdString());
    return float(value);
}

int EditorNumberTextToInt(const QString& Text) {
    bool ok = false;
    const int value = Text.trimmed().toInt(&ok);
    if (!ok) throw EEditorNumberText(("'" + Text + "' is not a valid integer value").toStdString());
    return value;
}

void EditorLogNumberTextError(const QString& Source, const EEditorNumberText& Error) {
    GlobalApplicationHintText(Source + QStringLiteral(": ") + QString::fromStdString(Error.what()), true, Source);
}
