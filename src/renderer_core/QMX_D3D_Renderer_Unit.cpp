/*
 * Turns renderer settings into text and back, snaps image sizes, moves windows between monitors,
 * converts colours and gates the start on the graphics version. The routines are free functions
 * working on their arguments; what lasts between calls is a table built on first use and an atomic
 * start flag. Reading a colour-management text consumes a working copy field by field, and writer
 * and reader share one ordered list of members, so they cannot drift apart. A failed version check
 * is handed back as message texts for the caller to show.
 */
#include "renderer_core/QMX_D3D_Renderer_Unit.h"

#include "project/Datei_SectionItem.h"
#include "renderer_foundation/GetDXVerUnit.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// The colour-management values in their text order.
std::array<float*, 23> colormanagementFields(TQMX_ColormanagementShaderStatus& S) {
    // The order is the stored format itself: fields carry no names, so swapping or inserting an
    // entry would load existing texts into the wrong members. The pointers refer into S and are
    // valid no longer than it is.
    return {&S.Brightness_Master,
            &S.Brightness_R,
            &S.Brightness_G,
            &S.Brightness_B,
            &S.Contrast_Master,
            &S.Contrast_R,
            &S.Contrast_G,
            &S.Contrast_B,
            &S.ContrastKnee_Master,
            &S.ContrastKnee_R,
            &S.ContrastKnee_G,
            &S.ContrastKnee_B,
            &S.Inversion_Master,
            &S.Inversion_R,
            &S.Inversion_G,
            &S.Inversion_B,
            &S.GammaCorrectionFactor_Master,
            &S.GammaCorrectionFactor_R,
            &S.GammaCorrectionFactor_G,
            &S.GammaCorrectionFactor_B,
            &S.SoftEdgeColorCorrection_EffectFactor[0],
            &S.SoftEdgeColorCorrection_EffectFactor[1],
            &S.SoftEdgeColorCorrection_EffectFactor[2]};
}

bool unitIsBlockCompressedFormat(DXGI_FORMAT Format) {
    return Format == 71 || Format == 74 || Format == 77 || Format == 80 || Format == 83;
}

// Shared by both start-up overloads, so whichever runs first makes the other return at once.
std::atomic<bool> g_rendererUnitStarted{false};

}  // namespace

// Takes "a" from "a;b" and leaves "b". An empty answer has two meanings: for ";b" the field was
// empty and its semicolon is consumed, while without a semicolon Str is unchanged.
QString ExtractNextStr(QString& Str) {
    const qsizetype semicolon = Str.indexOf(QLatin1Char(';'));
    if (semicolon < 0) return QString();
    const QString field = Str.left(semicolon);
    Str.remove(0, semicolon + 1);
    return field;
}

QString ExtractNextNumberStr(QString& Str) {
    qsizetype first = 0;
    while (first < Str.size()) {
        // The semicolon stops the scan too, so a field without a number stays a field of its own:
        // "abc;5;" gives an empty text and leaves "5;", where otherwise the 5 would be taken in
        // its place.
        const QChar c = Str[first];
        if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char(',') || c == QLatin1Char('-') ||
            c == QLatin1Char('.') || c == QLatin1Char(';'))
            break;
        ++first;
    }
    Str.remove(0, first);
    return ExtractNextStr(Str);
}

QString ColormanagementShaderStatusToString(const TQMX_ColormanagementShaderStatus& Status) {
    // The field list hands out writable pointers, so a const status has to be copied first.
    TQMX_ColormanagementShaderStatus copy = Status;
    QString text = QString::number(int(copy.CalculationMode)) + QLatin1Char(';');
    for (float* value : colormanagementFields(copy))
        text += QString::number(double(*value), 'g', 15) + QLatin1Char(';');
    return text;
}

void StringToColormanagementShaderStatus(const QString& Text, TQMX_ColormanagementShaderStatus& Status) {
    QString rest = Text;
    bool ok = false;
    const QString modeText = ExtractNextNumberStr(rest);
    // An empty text fails the conversion, so input that ends early throws here or in the loop
    // below. The last value needs its semicolon as well, while text after it is ignored.
    const int mode = modeText.toInt(&ok);
    if (!ok) throw EConvertError("'" + modeText.toStdString() + "' is not a valid integer value");
    Status.CalculationMode = TQMX_ColormanagementCalculationMode(mode);
    for (float* value : colormanagementFields(Status)) {
        const QString field = ExtractNextNumberStr(rest);
        const double number = field.toDouble(&ok);
        if (!ok) throw EConvertError("'" + field.toStdString() + "' is not a valid floating point value");
        *value = float(number);
    }
}

TQMX_ColormanagementShaderStatus StringToColormanagementShaderStatus(const QString& Text) {
    // Starts from zeroed values; if the parsing throws, the caller gets no half-filled status,
    // unlike with the overload that writes into an existing one.
    TQMX_ColormanagementShaderStatus status{};
    StringToColormanagementShaderStatus(Text, status);
    return status;
}

QString WarpNameForHead(int Head) { return QStringLiteral("Warp H") + QString::number(Head); }

QString SoftedgeMaskNameForHead(int Head, TQMX_ViewportSoftedgeArea Area) {
    return QStringLiteral("Mask H") + QString::number(Head) + QLatin1Char('_') + SoftedgeAreaName(Area);
}

int RenderSleepTime_Always_Default() { return -1; }

const std::array<TQMX_TextureSizeTableEntry, cTextureSizeTableCount>& TextureSizeTable() {
    // Built once, on the first call, and then kept for the life of the program, so the returned
    // reference stays valid. Entry 10, for example, is 1024 with the text " 1024 x 1024".
    static const std::array<TQMX_TextureSizeTableEntry, cTextureSizeTableCount> table = [] {
        std::array<TQMX_TextureSizeTableEntry, cTextureSizeTableCount> t;
        t[0] = {1, QStringLiteral(" Source")};
        for (int n = 1; n < cTextureSizeTableCount; ++n) {
            const QString s = QString::number(1 << n);
            t[size_t(n)] = {1 << n, QLatin1Char(' ') + s + QStringLiteral(" x ") + s};
        }
        return t;
    }();
    return table;
}

// Example with entry 10 and border 2: the field is 1022, and a size of 3000 has the base 2044, so
// it steps down to 2044 or up to 3066. A size of exactly 2044 steps down to 1022, because the step
// always leaves the current multiple.
void SnapImageSizeToTextureFieldSize(int Index, DXGI_FORMAT TextureFormat, bool StepUp, int Limit, int& Size) {
    if (!StepUp && Size > Limit) Size = Limit;
    const int border = unitIsBlockCompressedFormat(TextureFormat) ? 8 : 2;
    const int entry = Index < 0 ? 0 : (Index >= cTextureSizeTableCount ? cTextureSizeTableCount - 1 : Index);
    // The minimum of 4 also keeps the divisor below positive: entry 0 has size 1, and 1 - 2 would
    // give -1.
    const int64_t field = std::max(TextureSizeTable()[size_t(entry)].Size - border, 4);
    // 64-bit arithmetic keeps base + field and base - field from overflowing for sizes near the
    // limits of int.
    const int64_t size = Size;
    // The floor towards minus infinity, so a negative size snaps too.
    const int64_t base = size - (((size % field) + field) % field);
    int64_t result;
    if (StepUp) {
        if (base + field > Limit) {
            Size = 65535;
            return;
        }
        result = base + field;
    } else {
        result = base < size ? base : base - field;
    }
    // Stepping down from the first multiple or below ends at 0 or less, which becomes 1.
    if (result <= 0) result = 1;
    if (result > 65535) result = 65535;
    Size = int(result);
}

QRect MoveRectOffRenderedMonitor(const QRect& Rect, const std::vector<TQMX_MonitorInfo>& Monitors,
                                 const std::function<bool(int Monitor)>& MonitorIsRendered) {
    const int count = int(Monitors.size());
    auto rendered = [&](int m) { return MonitorIsRendered && MonitorIsRendered(m); };
    for (int source = 0; source < count; ++source) {
        if (!rendered(source) || !Monitors[size_t(source)].Bounds.intersects(Rect)) continue;
        int target = -1;
        // Searched from the end, so the highest index that is not rendered wins.
        for (int m = count - 1; m >= 0; --m)
            if (m != source && !rendered(m)) {
                target = m;
                break;
            }
        if (target < 0) continue;
        // Edges as left/top inclusive, right/bottom exclusive.
        const QRect& w1 = Monitors[size_t(source)].WorkArea;
        const QRect& w2 = Monitors[size_t(target)].WorkArea;
        // An empty work area would make the scale factors below divide by zero.
        if (w1.width() <= 0 || w1.height() <= 0) continue;
        // Computed from the width because QRect::right() is left + width - 1, one less than the
        // exclusive edge used here.
        const int w1r = w1.left() + w1.width(), w1b = w1.top() + w1.height();
        const int w2r = w2.left() + w2.width(), w2b = w2.top() + w2.height();
        const double sx = double(w2.width()) / double(w1.width());
        const double sy = double(w2.height()) / double(w1.height());
        // Left and top are scaled as distances from the work area's left and top, right and bottom
        // from its opposite edges, so a window filling one work area fills the other. From 1920 to
        // 2560 wide with both areas starting at 0, edges 100 and 400 become 133 and 534.
        int left = int(std::trunc((Rect.left() - w1.left()) * sx)) + w2.left();
        int top = int(std::trunc((Rect.top() - w1.top()) * sy)) + w2.top();
        int right = int(std::trunc((Rect.left() + Rect.width() - w1r) * sx)) + w2r;
        int bottom = int(std::trunc((Rect.top() + Rect.height() - w1b) * sy)) + w2b;
        int dx = 0, dy = 0;
        if (right > w2r)
            dx = w2r - right;
        else if (left < w2.left())
            dx = w2.left() - left;
        else if (bottom > w2b)
            dy = w2b - bottom;
        else if (top < w2.top())
            dy = w2.top() - top;
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return QRect(left, top, right - left, bottom - top);
    }
    return Rect;
}

// For n = 5 the value runs 1, 2, 4, 8, giving 3; an exact power such as 8 also gives 3.
int CeilLog2(int64_t n) {
    int doublings = 0;
    for (int64_t v = 1; v < n; v *= 2) ++doublings;
    return doublings;
}

TD3DCOLORVALUE MakeD3DColorValue(float r, float g, float b, float a) { return {r, g, b, a}; }

TD3DCOLORVALUE ARGBToD3DColorValue(uint32_t ARGB) {
    return {float((ARGB >> 16) & 0xFF) / 255.0f, float((ARGB >> 8) & 0xFF) / 255.0f, float(ARGB & 0xFF) / 255.0f,
            float((ARGB >> 24) & 0xFF) / 255.0f};
}

uint32_t D3DColorValueToARGB(const TD3DCOLORVALUE& Color) {
    auto channel = [](float c) -> uint32_t {
        if (c > 1.0f) return 255;
        // NaN fails both comparisons, so it needs its own test before the integer cast, which is
        // undefined for it. In range, 0.5 becomes 127.5 + 0.5 = 128.
        if (c < 0.0f || std::isnan(c)) return 0;
        return uint32_t(std::trunc(double(c) * 255.0 + 0.5));
    };
    return channel(Color.a) << 24 | channel(Color.r) << 16 | channel(Color.g) << 8 | channel(Color.b);
}

bool QMX_D3D_Renderer_CheckGraphicsVersion(HRESULT QueryResult, uint32_t Number, const QString& VersionText,
                                           TQMX_RendererUnitStartupFailure& Failure) {
    // A failed query is a negative HRESULT and is refused whatever number came with it. Failure is
    // written on refusal alone.
    if (QueryResult >= 0 && Number >= cQMX_RequiredGraphicsVersion) return true;
    Failure.Text = QStringLiteral("Please install Vulkan 1.3 (or newer...)\r\n(Detected Vulkan Version: ") +
                   VersionText + QLatin1Char(')');
    Failure.Caption = QStringLiteral("Error: Missing or wrong Vulkan-version!");
    return false;
}

bool QMX_D3D_Renderer_UnitStartup(TQMX_RendererUnitStartupFailure& Failure) {
    // The flag is set before the check, so a later call returns true even if the first one failed.
    // The first answer is the one to act on.
    if (g_rendererUnitStarted.exchange(true)) return true;
    uint32_t number = 0;
    QString text;
    const HRESULT result = DirectXVersion_Get(number, text);
    return QMX_D3D_Renderer_CheckGraphicsVersion(result, number, text, Failure);
}

bool QMX_D3D_Renderer_UnitStartup(HRESULT QueryResult, uint32_t Number, const QString& VersionText,
                                  TQMX_RendererUnitStartupFailure& Failure) {
    if (g_rendererUnitStarted.exchange(true)) return true;
    return QMX_D3D_Renderer_CheckGraphicsVersion(QueryResult, Number, VersionText, Failure);
}

// Clearing the flag makes the next start-up call check the version again.
void QMX_D3D_Renderer_UnitShutdown() { g_rendererUnitStarted = false; }
