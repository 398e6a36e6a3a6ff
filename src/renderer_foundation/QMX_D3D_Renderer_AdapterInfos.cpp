/*
 * Describes the adapter tree in text, empties it, and gives fullscreen mode items their texts and
 * screen rectangles. An adapter's text is put together from those of its outputs, and lookups go
 * through Output, which answers null for a bad index. A fullscreen item holds its adapter and
 * output as indexes, resolved only when asked against the list the caller passes, so that list
 * must be the one the indexes were made for.
 */
#include "renderer_foundation/QMX_D3D_Renderer_AdapterInfos.h"

namespace {

// Fifteen significant digits without trailing zeros: 60000/1000 shows as 60 and 60000/1001 as
// 59.9400599400599.
QString adapterInfoFloatText(double Value) { return QString::number(Value, 'g', 15); }

}  // namespace

// An index outside the list gives just the prefix, such as "7: ". A 1920 by 1080 mode at
// 60000/1000, progressive and with scaling 0, gives "0: 1920x1080 60Hz".
QString TQMX_DXGIAdapterOutputModeListForFormat::ModeDescription(int Index) const {
    QString text = QString::number(Index) + QStringLiteral(": ");
    if (Index < 0 || Index >= int(ModeList.size())) return text;
    const DXGI_MODE_DESC1& m = ModeList[size_t(Index)];
    // A zero denominator is shown as 0Hz instead of being divided by.
    const double rate =
        m.RefreshRate.Denominator == 0 ? 0.0 : double(m.RefreshRate.Numerator) / double(m.RefreshRate.Denominator);
    text += QString::number(m.Width) + QLatin1Char('x') + QString::number(m.Height) + QLatin1Char(' ') +
            adapterInfoFloatText(rate) + QStringLiteral("Hz");
    if (m.Scaling == 1) text += QStringLiteral("  Centered");
    if (m.Scaling == 2) text += QStringLiteral("  Stretched");
    switch (m.ScanlineOrdering) {
        case 0:
            text += QStringLiteral("  ScanlineOrder[unspecified]");
            break;
        case 2:
            text += QStringLiteral("  ScanlineOrder[↓]");
            break;
        case 3:
            text += QStringLiteral("  ScanlineOrder[↑]");
            break;
        // Progressive order (1), which the enumeration stores, adds no text.
        default:
            break;
    }
    if (m.Stereo) text += QStringLiteral("  3D");
    return text;
}

// The count is kept apart from the list, so both must be cleared together.
void TQMX_DXGIAdapterOutputModeListForFormat::Reset() {
    ModeList.clear();
    ModeCount = 0;
}

// The cut at 32 matches the size of DXGI's fixed device name field.
QString TQMX_DXGIAdapterOutputInfos::OutputName() const {
    if (!FDXGI_Output) return QStringLiteral("no output");
    return FDXGI_Output->DeviceName.left(32);
}

QString TQMX_DXGIAdapterOutputInfos::Description() const {
    if (!FDXGI_Output) return QStringLiteral("no output");
    const QRect& r = FDXGI_Output->DesktopCoordinates;
    return OutputName() + QStringLiteral(" Size: ") + QString::number(r.width()) + QLatin1Char('x') +
           QString::number(r.height()) + QStringLiteral(" Pos: ") + QString::number(r.left()) + QStringLiteral(", ") +
           QString::number(r.top());
}

// Once the output is dropped, OutputName and Description answer "no output".
void TQMX_DXGIAdapterOutputInfos::Reset() {
    FDXGI_Output.reset();
    for (TQMX_DXGIAdapterOutputModeListForFormat& list : FormatModeList) list.Reset();
    FormatModeList.clear();
}

TQMX_DXGIAdapterInfos::~TQMX_DXGIAdapterInfos() { Clear(); }

// The adapter description is kept, so Description still names the adapter afterwards. Pointers
// obtained from Output become invalid.
void TQMX_DXGIAdapterInfos::Clear() {
    FDXGI_Adapter.reset();
    for (TQMX_DXGIAdapterOutputInfos& output : FDXGI_AdapterOutputs) output.Reset();
    FDXGI_AdapterOutputs.clear();
}

QString TQMX_DXGIAdapterInfos::Description() const {
    QString text = QString::fromStdString(FDXGI_AdapterDescription.Description);
    // The text ends at the first null character, so padding from a fixed-size buffer does not
    // reach the display.
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0) text.truncate(zero);
    return text.left(128);
}

QString TQMX_DXGIAdapterInfos::OutputsDescription() const {
    QString text = QStringLiteral("Outputs: ") + QString::number(OutputCount());
    for (const TQMX_DXGIAdapterOutputInfos& output : FDXGI_AdapterOutputs)
        text += QStringLiteral(" [") + output.Description() + QLatin1Char(']');
    return text;
}

// The pointer leads into the vector, so it must not be kept across a change of the outputs.
const TQMX_DXGIAdapterOutputInfos* TQMX_DXGIAdapterInfos::Output(int Index) const {
    if (Index < 0 || Index >= OutputCount()) return nullptr;
    return &FDXGI_AdapterOutputs[size_t(Index)];
}

TQMX_DXGIAdapterOutputInfos* TQMX_DXGIAdapterInfos::Output(int Index) {
    if (Index < 0 || Index >= OutputCount()) return nullptr;
    return &FDXGI_AdapterOutputs[size_t(Index)];
}

// An empty text means a bad index, while "no output" means that the entry exists but holds no
// output.
QString TQMX_DXGIAdapterInfos::OutputName(int Index) const {
    const TQMX_DXGIAdapterOutputInfos* output = Output(Index);
    return output ? output->OutputName() : QString();
}

QString TQMX_DXGIAdapterInfos::OutputDescription(int Index) const {
    const TQMX_DXGIAdapterOutputInfos* output = Output(Index);
    return output ? output->Description() : QString();
}

// The caller's counter numbers the items: at 3 it gives this item index 3 and the prefix "3: ",
// then moves to 4. Items built in list order with one counter therefore match their positions, if
// it starts at 0.
TQMX_D3D_Renderer_FullscreenModeListItem::TQMX_D3D_Renderer_FullscreenModeListItem(
    int32_t& aIndexFullscreenList, TQMX_D3D_Renderer_FullscreenTec aFullscreenTec, const QString& aDescription,
    const QString& aShortDescription, const QString& aHint)
    : FIndex_FullscrenList(aIndexFullscreenList), FFullscreenTec(aFullscreenTec) {
    const QString prefix = QString::number(aIndexFullscreenList) + QStringLiteral(": ");
    FDescription = prefix + aDescription;
    // An empty short text or hint falls back to the full description, with the same prefix.
    FShortDescription = prefix + (aShortDescription.isEmpty() ? aDescription : aShortDescription);
    FHint = prefix + (aHint.isEmpty() ? aDescription : aHint);
    ++aIndexFullscreenList;
}

// An empty rectangle means that no monitor fits, so callers should test for it before placing a
// window.
QRect TQMX_D3D_Renderer_FullscreenModeListItem::Rect(const std::vector<TQMX_MonitorInfo>& Monitors,
                                                     int OutputWindowMonitor,
                                                     const DXGI_MODE_DESC1& ExclusiveMode) const {
    const int count = int(Monitors.size());
    const bool windowMonitorValid = OutputWindowMonitor >= 0 && OutputWindowMonitor < count;
    switch (FFullscreenTec) {
        case ftBorderlessCurrentDisplay:
            return windowMonitorValid ? Monitors[size_t(OutputWindowMonitor)].Bounds : QRect();
        case ftBorderlessCurrentDisplayWorkArea:
            return windowMonitorValid ? Monitors[size_t(OutputWindowMonitor)].WorkArea : QRect();
        case ftBorderlessDisplayNr:
            // A monitor number that does not exist, such as one since unplugged, falls back to the
            // window's own monitor.
            if (FBorderlessFullscreen_MonitorNr >= 0 && FBorderlessFullscreen_MonitorNr < count)
                return Monitors[size_t(FBorderlessFullscreen_MonitorNr)].Bounds;
            return windowMonitorValid ? Monitors[size_t(OutputWindowMonitor)].Bounds : QRect();
        case ftBorderlessFullDesktop: {
            QRect all;
            // Uniting with the empty start rectangle yields the first monitor's bounds. Monitors
            // of 1920x1080 at 0, 0 and 1280x1024 at 1920, 0 give 3200x1080.
            for (const TQMX_MonitorInfo& m : Monitors) all = all.united(m.Bounds);
            return all;
        }
        case ftExclusiveDXGI:
            // Only the size comes from the mode; the position is 0, 0 and the monitors are not
            // consulted.
            return QRect(0, 0, int(ExclusiveMode.Width), int(ExclusiveMode.Height));
    }
    return QRect();
}

QString TQMX_D3D_Renderer_FullscreenModeListItem::OuputDescription(
    const std::vector<TQMX_DXGIAdapterInfos>& Adapters) const {
    if (FFullscreenTec != ftExclusiveDXGI) return QStringLiteral("todo");
    const int a = FDXGIFullscreen_Index_Adapter;
    if (a < 0 || a >= int(Adapters.size())) return QStringLiteral("Wrong index for DXGI-ouput");
    // The adapter index is tested above because it subscripts the vector directly; the output
    // index is tested inside Output, whose null leads to the same text.
    const TQMX_DXGIAdapterOutputInfos* output = Adapters[size_t(a)].Output(FDXGIFullscreen_Index_AdapterOutput);
    if (!output) return QStringLiteral("Wrong index for DXGI-ouput");
    return output->Description();
}
