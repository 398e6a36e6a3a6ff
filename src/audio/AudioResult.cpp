/*
 * Turns a result code into log text, by the renderer services' converter if set, otherwise as 0x
 * and eight upper-case hex digits.
 */
#include "audio/AudioResult.h"

#include "services/RendererServices.h"
#include "timeline/GlobalMedia_Engines.h"

namespace AudioResult {
QString Text(uint32_t Result) {
    const auto& toText = RendererServices().ResultToString;
    if (toText) return toText(static_cast<int32_t>(Result));
    return QStringLiteral("0x%1")
        .arg(Result, 8, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("0X"), QLatin1String("0x"));
}
}  // namespace AudioResult
