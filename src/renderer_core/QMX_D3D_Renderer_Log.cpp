#include "renderer_core/QMX_D3D_Renderer_Log.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <cfenv>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

void RendererLogOrHintText(const QString& Text, bool ToLog, bool Redraw, const QString& Source) {
    const bool redraw = Redraw || ApplicationIsShuttingDown.load();
    if (ToLog) {
        RendererHintText(Text, redraw, Source);
        return;
    }
    GlobalApplicationHintText(Text, false, Source.isEmpty() ? RendererLogSource() : Source, redraw);
}

void D3D12DebugLayerMessageCallback(int32_t, int32_t, int32_t, const char* pDescription, void*) {
    if (!pDescription) return;
    RendererLogOrHintText(QString::fromLocal8Bit(pDescription), true, false, QStringLiteral("D3D12 Debuglayer"));
}

void MaskFPUExceptions() {
#if defined(__x86_64__) || defined(__i386__)
    // The SSE control word: invalid, denormal, divide by zero, overflow,
    // underflow and precision masked (0x1F80 is the mask bits of all six).
    _mm_setcsr(_mm_getcsr() | 0x1F80u);
#endif
#if defined(__GLIBC__)
    // The x87 unit and other processors: no floating-point traps either.
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}
