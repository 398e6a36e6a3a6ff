/*
 * Turns result codes into readable lines and sends them to the global log under a renderer source
 * name. DXCheckResult is the centre: it formats through DXResultToString, logs through
 * RendererHintText, and may then show a message box or throw. RendererHintText asks
 * RendererLogSource for a name when the caller gives none. The AlignToMultiple overloads stand
 * apart and round sizes up.
 */
#include "renderer_foundation/QMX_Renderer_Types.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "renderer_foundation/QMX_DXErrors.h"

QString RendererLogSource() {
    // The fallback state has Exists false and so leads to the plain name without time and frame
    // number.
    const TRendererLogState state = CallOr(RendererServices().RendererState, TRendererLogState{});
    if (state.Exists && state.Initialized && !state.Initializing)
        return QStringLiteral("ZEL-Renderer[") + MSToTimeStr(state.PlayPositionMS) + QStringLiteral("  #") +
               QString::number(state.RenderFrameNr) + u']';
    return QStringLiteral("ZEL-Renderer");
}

void RendererHintText(const QString& Text, bool Redraw, const QString& Source) {
    // Once the application is shutting down, a redraw is requested whatever the caller passed.
    GlobalApplicationHintText(Text, true, Source.isEmpty() ? RendererLogSource() : Source,
                              Redraw || ApplicationIsShuttingDown.load());
}

QString DXResultToString(HRESULT Result) {
    // Only 0 reads as OK here; S_FALSE would be formatted as an error, which is why DXCheckResult
    // words that case itself.
    if (Result == 0) return QStringLiteral("OK");
    // The unsigned cast prints a negative code as its bit pattern, so E_FAIL becomes 80004005.
    // toUpper applies to the digits alone and leaves the "0x" as it is.
    QString text =
        QStringLiteral("ERROR [0x") + QStringLiteral("%1").arg(uint32_t(Result), 8, 16, QLatin1Char('0')).toUpper();
    const QString line = DXErrorText(Result);
    // There is no system message table on this platform: a code the table
    // does not know is "unknown".
    text += line.isEmpty() ? QStringLiteral(": unknown") : QStringLiteral(": ") + line;
    return text + u']';
}

HRESULT DXCheckResult(HRESULT Result, bool ShowMessageBox, bool RaiseException, const QString& Operation,
                      bool LogSuccess, const QString& Source, QString* ResultText) {
    // The order matters: ResultText and the log line are written before the throw, so both are
    // there for whoever catches it. On success ResultText stays untouched unless LogSuccess is set
    // and Operation is not empty.
    if (Result < 0) {
        const QString line = Operation.isEmpty() ? DXResultToString(Result)
                                                 : Operation + QStringLiteral(": FAILED: ") + DXResultToString(Result);
        if (ResultText) *ResultText = line;
        RendererHintText(line, false, Source);
        if (ShowMessageBox && IsMainThread())
            CallOr(WindowLayerServices().MessageBox, 0, line, QStringLiteral("DX-Error: "), MB_OK, 20000);
        if (RaiseException) throw EDirectX(line);
        return Result;
    }
    if (LogSuccess && !Operation.isEmpty()) {
        const QString line = Operation + (Result == 1 ? QStringLiteral(": OK(S_FALSE)") : QStringLiteral(": OK"));
        if (ResultText) *ResultText = line;
        RendererHintText(line, false, Source);
    }
    return Result;
}

int32_t AlignToMultiple(int32_t Value, uint32_t Alignment) {
    // Goes through the 64-bit overload so that adding Alignment - 1 cannot overflow 32 bits.
    return int32_t(AlignToMultiple(int64_t(Value), Alignment));
}
int64_t AlignToMultiple(int64_t Value, uint32_t Alignment) {
    const int64_t a = int64_t(Alignment);
    return ((Value + a - 1) / a) * a;
}
uint32_t AlignToMultiple(uint32_t Value, uint32_t Alignment) {
    // Alignment must not be 0 but need not be a power of two: with 12, a value of 12 stays 12, and
    // 13 gives (13 + 11) / 12 = 2, so 24.
    return ((Value + Alignment - 1) / Alignment) * Alignment;
}
uint64_t AlignToMultiple(uint64_t Value, uint32_t Alignment) {
    return ((Value + Alignment - 1) / Alignment) * Alignment;
}
