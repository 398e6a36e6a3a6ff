/*
 * Builds the list of fullscreen modes from the adapters, screens and screen modes of the machine
 * and keeps track of the selected one. DXGI_Enumerate takes a snapshot of the system, rebuilds the
 * adapter tree only when it has to, and then rebuilds the mode list from it. List entries refer to
 * adapters, outputs and modes by index, so the lookups check bounds and answer a bad index with
 * null, zero or an empty value. The index of the used swap-chain format decides which of the mode
 * lists of an output is read. A new selection while the renderer runs in fullscreen asks for a
 * re-initialisation, through the callback of this object or else through the renderer services.
 */
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"

#include "foundation/ZEL_Services.h"
#include "platform/PlatformDisplayModes.h"
#include "services/RendererServices.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>

namespace {

// A zero denominator gives "0Hz" instead of a division by zero. Fifteen significant digits keep
// close rates apart: 60000/1001 becomes "59.9400599400599Hz" and 60/1 becomes "60Hz".
QString enumerationRateText(const DXGI_RATIONAL& Rate) {
    const double hz = Rate.Denominator == 0 ? 0.0 : double(Rate.Numerator) / double(Rate.Denominator);
    return QString::number(hz, 'g', 15) + QStringLiteral("Hz");
}

// Stands in for the description of an index that has no entry, so index 7 shows as "Invalid
// fullscreen mode index[7]" and not as an empty text.
QString invalidFullscreenModeText(int Index) {
    return QStringLiteral("Invalid fullscreen mode index[") + QString::number(Index) + QLatin1Char(']');
}

QString enumerationSizeText(const QRect& R) {
    return QString::number(R.width()) + QLatin1Char('x') + QString::number(R.height());
}

// The adapters, screens and modes an enumeration saw, as one text.
QString enumerationSystemSignature(const TQMX_DXGI_SystemView& System) {
    // Used only for comparison by DXGI_FactoryIsCurrent. One adapter and one screen give, for
    // example, "Card|1:2;DP-1@0,0,1920x1080/1920x1080@60000:1000/1;". Work areas, adapter memory
    // and the monitor of the render window are not part of it, so a change in these alone does not
    // rebuild the adapter tree.
    QString signature;
    for (const zelgpu::TGpuAdapterDesc& a : System.Adapters)
        signature += QString::fromStdString(a.Description) + QLatin1Char('|') + QString::number(a.VendorId) +
                     QLatin1Char(':') + QString::number(a.DeviceId) + QLatin1Char(';');
    for (const TQMX_DXGI_SystemView::TMonitor& m : System.Monitors) {
        signature += m.Info.DeviceName + QLatin1Char('@') + QString::number(m.Info.Bounds.x()) + QLatin1Char(',') +
                     QString::number(m.Info.Bounds.y()) + QLatin1Char(',') + enumerationSizeText(m.Info.Bounds);
        for (const DXGI_MODE_DESC1& mode : m.Modes)
            signature += QLatin1Char('/') + QString::number(mode.Width) + QLatin1Char('x') +
                         QString::number(mode.Height) + QLatin1Char('@') + QString::number(mode.RefreshRate.Numerator) +
                         QLatin1Char(':') + QString::number(mode.RefreshRate.Denominator) + QLatin1Char('/') +
                         QString::number(mode.ScanlineOrdering);
        signature += QLatin1Char(';');
    }
    return signature;
}

}  // namespace

// -1 means that nothing is selected; the lookups by index find no entry for it.
TQMX_D3D_Renderer_Enumeration::TQMX_D3D_Renderer_Enumeration() {
    FFullscreenMode_Index = -1;
    FDXGI_AdapterIndex_Output = -1;
    FDXGI_AdapterOutputUsed_Index = -1;
    FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index = -1;
    FDXGI_AdapterOutputFullscreenScalingModeUsed_Index = -1;
    FDXGI_AdapterOutputFullscreenScanlineOrderingModeUsed_Index = -1;
}

// Takes a snapshot that the rest of the class works on, which lets DXGI_Enumerate run on any other
// view of a system as well. It reads Qt's screens, so the QGuiApplication must exist.
TQMX_DXGI_SystemView TQMX_D3D_Renderer_Enumeration::DXGI_SystemOfThisMachine() {
    TQMX_DXGI_SystemView system;
    system.Adapters = zelgpu::GpuEnumerateAdapters();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        TQMX_DXGI_SystemView::TMonitor monitor;
        monitor.Info = {screen->name(), screen->geometry(), screen->availableGeometry()};
        for (const TPlatformDisplayMode& m : PlatformDisplayModes(screen->name())) {
            DXGI_MODE_DESC1 mode;
            mode.Width = m.Width;
            mode.Height = m.Height;
            mode.RefreshRate = {m.RefreshNumerator, m.RefreshDenominator};
            // A virtual server's modes have no pixel clock: the screen's rate stands in.
            if (m.RefreshNumerator == 0 || m.RefreshDenominator == 0)
                mode.RefreshRate = {uint32_t(std::lround(screen->refreshRate() * 1000.0)), 1000};
            // In DXGI's numbering 2 is an interlaced order and 1 is progressive. EnumerateAdapters
            // drops the former, and BuildFullscreenModeList offers nothing but the latter.
            mode.ScanlineOrdering = m.Interlaced ? 2 : 1;
            monitor.Modes.push_back(mode);
        }
        // No monitor leaves here with an empty mode list. The rate is stored in thousandths, so
        // 59.94 Hz becomes 59940/1000.
        if (monitor.Modes.empty()) {
            // Without the server's list the screen's current mode is the one it offers.
            const QSize pixels = screen->size() * screen->devicePixelRatio();
            DXGI_MODE_DESC1 mode;
            mode.Width = uint32_t(pixels.width());
            mode.Height = uint32_t(pixels.height());
            mode.RefreshRate = {uint32_t(std::lround(screen->refreshRate() * 1000.0)), 1000};
            mode.ScanlineOrdering = 1;
            monitor.Modes.push_back(mode);
        }
        system.Monitors.push_back(std::move(monitor));
    }
    // indexOf gives -1 when the primary screen is not in the list, and max turns that into 0. With
    // no screens at all 0 is still out of range, which BuildFullscreenModeList checks.
    system.RenderWindowMonitor = std::max(0, int(screens.indexOf(QGuiApplication::primaryScreen())));
    return system;
}

// False before the first enumeration and as soon as the text of the given system differs from the
// one stored by EnumerateAdapters.
bool TQMX_D3D_Renderer_Enumeration::DXGI_FactoryIsCurrent(const TQMX_DXGI_SystemView& System) const {
    return FDXGI_FactoryReady && enumerationSystemSignature(System) == FSystemSignature;
}

void TQMX_D3D_Renderer_Enumeration::DXGI_Enumerate() { DXGI_Enumerate(DXGI_SystemOfThisMachine()); }

// An exception does not reach the caller; it becomes a request for re-initialisation with the
// message as its reason. The callback of this object has priority over the renderer services.
void TQMX_D3D_Renderer_Enumeration::DXGI_Enumerate(const TQMX_DXGI_SystemView& System) {
    try {
        // The monitors are replaced on each call, even when the adapter tree is kept, so the
        // borderless entries follow changes of the work area and of the window's monitor.
        FMonitors.clear();
        for (const TQMX_DXGI_SystemView::TMonitor& m : System.Monitors) FMonitors.push_back(m.Info);
        FRenderWindowMonitor = System.RenderWindowMonitor;
        // The adapter tree is kept only if a previous enumeration is ready, found adapters and saw
        // the same system, and FEnumerationMode does not force a new one.
        if (FEnumerationMode || !FDXGI_FactoryReady || !DXGI_FactoryIsCurrent(System) || FDXGI_AdapterInfos.empty())
            EnumerateAdapters(System);
        BuildFullscreenModeList();
    } catch (const std::exception& e) {
        const QString reason =
            QStringLiteral("Renderer_Initialize: Exception setting up DXGI: ") + QString::fromLocal8Bit(e.what());
        if (ForceReInitialize)
            ForceReInitialize(reason);
        else
            CallIfSet(RendererServices().ForceReInitialize, reason);
    }
}

// Empties all lists first, because the loops below only append. The mode list goes too, since its
// entries hold indexes into the tree that is being replaced.
void TQMX_D3D_Renderer_Enumeration::EnumerateAdapters(const TQMX_DXGI_SystemView& System) {
    // The validation of the GPU layer stands for the debug factory.
    FDXGI_FactoryFlags = FD3D12_EnableDebugLayer ? 1u : 0u;
    FDXGI_AdapterInfos.clear();
    FDXGI_AdapterOutputFullscreenRefreshRateList.Items.clear();
    FDXGI_AdapterOutputFullscreenScalingModeList.Items.clear();
    FDXGI_AdapterOutputFullscreenScanlineOrderingModeList.Items.clear();
    FFullscreenModeList.clear();

    // High-performance order: hardware before software adapters, more
    // dedicated memory first, the driver's order otherwise.
    std::vector<uint32_t> order(System.Adapters.size());
    // Sorts indexes and leaves System.Adapters alone. With integrated graphics of 2 GB at 0, a
    // software adapter at 1 and a card of 8 GB at 2 the order becomes 2, 0, 1. The stable sort is
    // what keeps the driver's order for equal adapters.
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const zelgpu::TGpuAdapterDesc& A = System.Adapters[a];
        const zelgpu::TGpuAdapterDesc& B = System.Adapters[b];
        if (A.IsSoftware != B.IsSoftware) return !A.IsSoftware;
        return A.DedicatedVideoMemory > B.DedicatedVideoMemory;
    });

    // The end of a list is no error: nothing is logged for it.
    for (size_t j = 0; j < order.size(); ++j) {
        TQMX_DXGIAdapterInfos info;
        // Holds the position in System.Adapters, not the one in the sorted list;
        // AdapterListIndexOfDevice translates back.
        info.FDXGI_Adapter = order[j];
        info.FDXGI_AdapterDescription = System.Adapters[order[j]];
        // The system view does not say which adapter drives which monitor, so each adapter gets
        // all of them: two adapters and three monitors give six outputs.
        for (size_t i = 0; i < System.Monitors.size(); ++i) {
            const TQMX_DXGI_SystemView::TMonitor& monitor = System.Monitors[i];
            TQMX_DXGIAdapterOutputInfos output;
            output.FDXGI_Output = TQMX_DXGIOutputDesc{monitor.Info.DeviceName, monitor.Info.Bounds};
            // One mode list per swap-chain format, in the order of FDXGI_SwapchainFormatList. The
            // same index k therefore selects the format and its modes, and the later lookups rely
            // on that.
            output.FormatModeList.resize(FDXGI_SwapchainFormatList.size());
            for (size_t k = 0; k < FDXGI_SwapchainFormatList.size(); ++k) {
                TQMX_DXGIAdapterOutputModeListForFormat& list = output.FormatModeList[k];
                list.Format = FDXGI_SwapchainFormatList[k];
                // Interlaced and stretched modes are not offered.
                for (DXGI_MODE_DESC1 mode : monitor.Modes) {
                    // Mode indexes used elsewhere count the kept modes only, so they must not be
                    // applied to the list of the monitor.
                    if (mode.ScanlineOrdering == 2 || mode.ScanlineOrdering == 3 || mode.Scaling == 2) continue;
                    // The mode is a copy taken by the loop, so each list gets its own format and
                    // the system view stays unchanged.
                    mode.Format = list.Format;
                    list.ModeList.push_back(mode);
                }
                list.ModeCount = uint32_t(list.ModeList.size());
                for (const DXGI_MODE_DESC1& mode : list.ModeList) {
                    FDXGI_AdapterOutputFullscreenRefreshRateList.Add(enumerationRateText(mode.RefreshRate),
                                                                     mode.RefreshRate);
                    FDXGI_AdapterOutputFullscreenScalingModeList.Add(DXGI_ScalingToString(mode.Scaling), mode.Scaling);
                    FDXGI_AdapterOutputFullscreenScanlineOrderingModeList.Add(
                        DXGI_ScanlineOrderToString(mode.ScanlineOrdering), mode.ScanlineOrdering);
                }
            }
            info.FDXGI_AdapterOutputs.push_back(std::move(output));
        }
        FDXGI_AdapterInfos.push_back(std::move(info));
    }
    // Both are set last. An exception on the way leaves the old flag and signature, so after a
    // first or a changed system the next call enumerates again.
    FDXGI_FactoryReady = true;
    FSystemSignature = enumerationSystemSignature(System);
}

// The order fixes the indexes by which modes are selected: two entries for the window's monitor,
// one per monitor, the full desktop, then the exclusive modes. With two monitors the full desktop
// is entry 4 and the exclusive modes start at 5.
void TQMX_D3D_Renderer_Enumeration::BuildFullscreenModeList() {
    FFullscreenModeList.clear();
    int32_t index = 0;
    const int monitorCount = int(FMonitors.size());
    // An invalid monitor index leaves null rectangles. The two entries are still added, so that
    // the positions of the others do not shift, and read "BL[0x0]" and "BL@WA[0x0]".
    const bool windowMonitorValid = FRenderWindowMonitor >= 0 && FRenderWindowMonitor < monitorCount;
    const QRect windowBounds = windowMonitorValid ? FMonitors[size_t(FRenderWindowMonitor)].Bounds : QRect();
    const QRect windowWorkArea = windowMonitorValid ? FMonitors[size_t(FRenderWindowMonitor)].WorkArea : QRect();

    auto add = [&](TQMX_D3D_Renderer_FullscreenModeListItem Item, const QRect& Rect) {
        Item.FBorderlessFullscreen_Rect = Rect;
        FFullscreenModeList.push_back(std::move(Item));
    };
    add({index, ftBorderlessCurrentDisplay, QStringLiteral("Borderless: Screen Display (default)"),
         QStringLiteral("BL[") + enumerationSizeText(windowBounds) + QLatin1Char(']')},
        windowBounds);
    add({index, ftBorderlessCurrentDisplayWorkArea, QStringLiteral("Borderless: Screen Workarea"),
         QStringLiteral("BL@WA[") + enumerationSizeText(windowWorkArea) + QLatin1Char(']')},
        windowWorkArea);
    QRect desktop;
    for (int m = 0; m < monitorCount; ++m) {
        const TQMX_MonitorInfo& monitor = FMonitors[size_t(m)];
        const QString name = monitor.DeviceName;
        // The last character of the name serves as the display number: "DP-2" with 1920x1080 gives
        // "BL@D2[1920x1080]". An empty name gives a question mark.
        const QString last = name.isEmpty() ? QStringLiteral("?") : name.right(1);
        TQMX_D3D_Renderer_FullscreenModeListItem item(
            index, ftBorderlessDisplayNr, QStringLiteral("Borderless: ") + name,
            QStringLiteral("BL@D") + last + QLatin1Char('[') + enumerationSizeText(monitor.Bounds) + QLatin1Char(']'));
        item.FBorderlessFullscreen_MonitorNr = m;
        add(std::move(item), monitor.Bounds);
        // The bounding rectangle of all monitors, gaps included. Two monitors of 1920x1080 side by
        // side make 3840x1080.
        desktop = desktop.united(monitor.Bounds);
    }
    add({index, ftBorderlessFullDesktop, QStringLiteral("Borderless: Full desktop"),
         QStringLiteral("BL@FD[") + enumerationSizeText(desktop) + QLatin1Char(']')},
        desktop);

    // The borderless entries are already in the list at this point, so they are offered even when
    // no usable adapter is found.
    if (!DXGI_Check_UsedAdapterIndexes(true, false)) return;
    const TQMX_DXGIAdapterInfos* adapter = GetDXGI_AdapterInfos(FDXGI_AdapterIndex_Output);
    if (!adapter) return;
    const DXGI_FORMAT used = GetDXGI_SwapchainFormatUsed();
    const QString crlf = QStringLiteral("\r\n");
    for (int o = 0; o < adapter->OutputCount(); ++o) {
        const TQMX_DXGIAdapterOutputInfos* output = adapter->Output(o);
        const int k = FDXGI_SwapchainFormatUsed_Index;
        if (k < 0 || k >= int(output->FormatModeList.size())) continue;
        const std::vector<DXGI_MODE_DESC1>& modes = output->FormatModeList[size_t(k)].ModeList;
        const QString name = output->OutputName();
        // "DP-1" is shortened to "D1"; a name of one character or none is used as it is.
        const QString shortName = name.size() > 1 ? QStringLiteral("D") + name.right(1) : name;
        for (int n = 0; n < int(modes.size()); ++n) {
            const DXGI_MODE_DESC1& mode = modes[size_t(n)];
            // Stricter than the filter of EnumerateAdapters: modes of unspecified order are passed
            // over too. The index n still counts them, because it is stored in the entry and must
            // address ModeList directly.
            if (mode.ScanlineOrdering != 1 || mode.Format != used) continue;
            const QString size = QString::number(mode.Width) + QLatin1Char('x') + QString::number(mode.Height);
            const QString rate = DXGI_RationalToString(mode.RefreshRate) + QStringLiteral("Hz");
            const QString tail = QLatin1Char(' ') + size + QLatin1Char(' ') + rate + QStringLiteral(" O") +
                                 QString::number(mode.ScanlineOrdering) + QStringLiteral(" S") +
                                 QString::number(mode.Scaling) + (mode.Stereo ? QStringLiteral(" 3D") : QString());
            QString hint = name + QStringLiteral(" [") + name + QLatin1Char(')') + crlf + size + QLatin1Char(' ') +
                           rate + crlf + QStringLiteral("ScanlineOrdering: ") +
                           DXGI_ScanlineOrderToString(mode.ScanlineOrdering) + crlf + QStringLiteral("Scaling: ") +
                           DXGI_ScalingToString(mode.Scaling);
            if (mode.Stereo) hint += crlf + QStringLiteral("3D-Stereo");
            TQMX_D3D_Renderer_FullscreenModeListItem item(index, ftExclusiveDXGI, name + tail, shortName + tail, hint);
            item.FDXGIFullscreen_Index_Adapter = FDXGI_AdapterIndex_Device;
            item.FDXGIFullscreen_Index_AdapterOutput = o;
            item.FDXGIFullscreen_Index_AdapterOutputMode = n;
            // An exclusive mode has a size but no place on the desktop, so its rectangle starts at
            // 0,0.
            add(std::move(item), QRect(0, 0, int(mode.Width), int(mode.Height)));
        }
    }
}

// FM is overwritten in either case and is null when the result is false, so callers test the
// result before they use it.
bool TQMX_D3D_Renderer_Enumeration::GetFullscreenModes_Selected(
    const TQMX_D3D_Renderer_FullscreenModeListItem*& FM) const {
    FM = GetFullscreenModes(FFullscreenMode_Index);
    return FM != nullptr;
}

QString TQMX_D3D_Renderer_Enumeration::GetFullscreenModesDescription(int Index, bool ShowIndex, bool ShowFormat,
                                                                     bool ShowHz, int HeadIndex) const {
    (void)ShowIndex;
    (void)ShowFormat;
    (void)ShowHz;
    (void)HeadIndex;
    const TQMX_D3D_Renderer_FullscreenModeListItem* item = GetFullscreenModes(Index);
    return item ? item->FDescription : invalidFullscreenModeText(Index);
}

QString TQMX_D3D_Renderer_Enumeration::GetFullscreenModesDescriptionShort(int Index) const {
    const TQMX_D3D_Renderer_FullscreenModeListItem* item = GetFullscreenModes(Index);
    return item ? item->FShortDescription : invalidFullscreenModeText(Index);
}

QString TQMX_D3D_Renderer_Enumeration::GetFullscreenModesHint(int Index) const {
    const TQMX_D3D_Renderer_FullscreenModeListItem* item = GetFullscreenModes(Index);
    return item ? item->FHint : invalidFullscreenModeText(Index);
}

// Only exclusive entries are tied to an adapter output. Borderless entries and bad indexes give an
// empty text, unlike the descriptions above, which name the bad index.
QString TQMX_D3D_Renderer_Enumeration::GetFullscreenModesDisplayDescription(int Index) const {
    const TQMX_D3D_Renderer_FullscreenModeListItem* item = GetFullscreenModes(Index);
    if (!item || item->FFullscreenTec != ftExclusiveDXGI) return QString();
    const TQMX_DXGIAdapterInfos* adapter = GetDXGI_AdapterInfos(item->FDXGIFullscreen_Index_Adapter);
    return adapter ? adapter->OutputDescription(item->FDXGIFullscreen_Index_AdapterOutput) : QString();
}

QString TQMX_D3D_Renderer_Enumeration::GetFullscreenModesOutputName(int Index) const {
    const TQMX_D3D_Renderer_FullscreenModeListItem* item = GetFullscreenModes(Index);
    if (!item || item->FFullscreenTec != ftExclusiveDXGI) return QString();
    const TQMX_DXGIAdapterInfos* adapter = GetDXGI_AdapterInfos(item->FDXGIFullscreen_Index_Adapter);
    return adapter ? adapter->OutputName(item->FDXGIFullscreen_Index_AdapterOutput) : QString();
}

// The position in this list is the index that SetFullscreenMode_Index takes.
QStringList TQMX_D3D_Renderer_Enumeration::FullscreenModeDescriptions() const {
    QStringList list;
    for (const TQMX_D3D_Renderer_FullscreenModeListItem& item : FFullscreenModeList) list << item.FDescription;
    return list;
}

// Calculated anew from the monitors of the last enumeration, not read from the rectangle stored in
// the entry. For indexes that name no mode an empty mode description is passed on.
QRect TQMX_D3D_Renderer_Enumeration::FullscreenModeRect(int Index) const {
    const TQMX_D3D_Renderer_FullscreenModeListItem* item = GetFullscreenModes(Index);
    if (!item) return QRect();
    return item->Rect(FMonitors, FRenderWindowMonitor,
                      DXGI_AdapterOutputFullscreenModeDesc(item->FDXGIFullscreen_Index_Adapter,
                                                           item->FDXGIFullscreen_Index_AdapterOutput,
                                                           item->FDXGIFullscreen_Index_AdapterOutputMode));
}

// Places the selected entry on the monitors given by the caller, so a moved or resized monitor is
// followed without a new enumeration. The pointer leads into FFullscreenModeList and is invalid
// after the next BuildFullscreenModeList.
const TQMX_D3D_Renderer_FullscreenModeListItem* TQMX_D3D_Renderer_Enumeration::PlaceSelectedFullscreenMode(
    const std::vector<TQMX_MonitorInfo>& Monitors, int WindowMonitor) {
    const int index = FFullscreenMode_Index;
    if (index < 0 || index >= int(FFullscreenModeList.size())) return nullptr;
    TQMX_D3D_Renderer_FullscreenModeListItem& item = FFullscreenModeList[size_t(index)];
    const QRect rect = item.Rect(Monitors, WindowMonitor,
                                 DXGI_AdapterOutputFullscreenModeDesc(item.FDXGIFullscreen_Index_Adapter,
                                                                      item.FDXGIFullscreen_Index_AdapterOutput,
                                                                      item.FDXGIFullscreen_Index_AdapterOutputMode));
    // Only borderless entries take over the new rectangle; an exclusive one keeps the size of its
    // mode at 0,0.
    if (item.FFullscreenTec != ftExclusiveDXGI) item.FBorderlessFullscreen_Rect = rect;
    return &item;
}

// Goes through the screens in the same order as DXGI_SystemOfThisMachine but does not query their
// modes, which makes it the lighter source for PlaceSelectedFullscreenMode.
std::vector<TQMX_MonitorInfo> TQMX_D3D_Renderer_Enumeration::MonitorsOfThisMachine() {
    std::vector<TQMX_MonitorInfo> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.push_back({screen->name(), screen->geometry(), screen->availableGeometry()});
    return monitors;
}

// FullScreen is a callback and counts as false while it is not set. The order of the conditions
// matters: item is null until GetFullscreenModes_Selected has succeeded. The two methods below
// work the same way for their kind of mode.
bool TQMX_D3D_Renderer_Enumeration::GetFullScreen_Exclusive() const {
    const TQMX_D3D_Renderer_FullscreenModeListItem* item = nullptr;
    return FullScreen && FullScreen() && GetFullscreenModes_Selected(item) && item->FFullscreenTec == ftExclusiveDXGI;
}

bool TQMX_D3D_Renderer_Enumeration::GetFullScreen_BorderlessFullDesktop() const {
    const TQMX_D3D_Renderer_FullscreenModeListItem* item = nullptr;
    return FullScreen && FullScreen() && GetFullscreenModes_Selected(item) &&
           item->FFullscreenTec == ftBorderlessFullDesktop;
}

bool TQMX_D3D_Renderer_Enumeration::GetFullScreen_BorderlessWorkArea() const {
    const TQMX_D3D_Renderer_FullscreenModeListItem* item = nullptr;
    return FullScreen && FullScreen() && GetFullscreenModes_Selected(item) &&
           item->FFullscreenTec == ftBorderlessCurrentDisplayWorkArea;
}

// The index is stored without a range check, and before the request, so that a re-initialisation
// already finds the new selection. In a window or before the initialisation nothing more happens;
// the mode counts from the next time fullscreen is used.
void TQMX_D3D_Renderer_Enumeration::SetFullscreenMode_Index(int Index) {
    if (Index == FFullscreenMode_Index) return;
    FFullscreenMode_Index = Index;
    if (Initialized && Initialized() && FullScreen && FullScreen()) {
        const QString reason =
            QStringLiteral("Changed fullscreen mode (Index[") + QString::number(Index) + QStringLiteral("])");
        if (ForceReInitialize)
            ForceReInitialize(reason);
        else
            CallIfSet(RendererServices().ForceReInitialize, reason);
    }
}

// Tests for a change itself because SetFullscreenMode_Index returns silently for the same index;
// without the test the hint would appear for a selection that did not change.
void TQMX_D3D_Renderer_Enumeration::Apply_FullscreenMode_FromIndex(int Index, const QString& InfoStr) {
    if (Index == FFullscreenMode_Index) return;
    SetFullscreenMode_Index(Index);
    if (!InfoStr.isEmpty()) RendererHintText(QStringLiteral("Apply_FullscreenMode_FromIndex: ") + InfoStr);
}

// Only reads numbers out of the text and selects nothing. Width must be the first number, height
// the second and the rate the third: "1920x1080 60Hz" gives 1920, 1080 and 60, while "1920x1080"
// leaves the rate at 0. Request may be null for a mere check and is untouched on failure.
bool TQMX_D3D_Renderer_Enumeration::SetFullscreenModeFromDescription(const QString& Descr,
                                                                     TQMX_FullscreenModeRequest* Request) const {
    if (Descr.isEmpty()) return false;
    qsizetype pos = 0;
    // The next run of decimal digits after pos; empty when there is none.
    auto nextDigits = [&]() {
        while (pos < Descr.size() && !(Descr[pos] >= QLatin1Char('0') && Descr[pos] <= QLatin1Char('9'))) ++pos;
        const qsizetype start = pos;
        while (pos < Descr.size() && Descr[pos] >= QLatin1Char('0') && Descr[pos] <= QLatin1Char('9')) ++pos;
        return Descr.mid(start, pos - start);
    };
    // The elements of a braced list are evaluated from left to right, so the three calls take the
    // numbers in the order of the text. As function arguments their order would not be fixed.
    const QString digits[3] = {nextDigits(), nextDigits(), nextDigits()};
    if (digits[0].isEmpty() || digits[1].isEmpty()) return false;
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (digits[i].isEmpty()) continue;
        bool ok = false;
        numbers[i] = digits[i].toInt(&ok);
        // The digits are known to be decimal, so this is reached by a number too large for an int,
        // such as 99999999999.
        if (!ok) {
            RendererHintText(QStringLiteral("SetFullscreenModeFromDescription exception: '") + digits[i] +
                             QStringLiteral("' is not a valid integer value"));
            return false;
        }
    }
    if (Request) *Request = {numbers[0], numbers[1], numbers[2]};
    return true;
}

// Exclusive entries of the wanted size come before borderless ones. With a rate the first
// exclusive mode that rounds to it is taken, so 59.94 Hz answers a request for 60; without one the
// highest rate wins, 144 over 60. If no exclusive mode fits, the first borderless entry of that
// size is the result, and -1 if there is none.
int TQMX_D3D_Renderer_Enumeration::FindFullscreenMode(const TQMX_FullscreenModeRequest& Request) const {
    const QSize size(Request.Width, Request.Height);
    int exclusive = -1, sized = -1;
    double exclusiveRate = -1;
    for (int i = 0; i < GetFullscreenModesCount(); ++i) {
        const TQMX_D3D_Renderer_FullscreenModeListItem& item = FFullscreenModeList[size_t(i)];
        if (FullscreenModeRect(i).size() != size) continue;
        if (!item.IsExclusiveFullscreen()) {
            if (sized < 0) sized = i;
            continue;
        }
        const DXGI_MODE_DESC1 mode = DXGI_AdapterOutputFullscreenModeDesc(item.FDXGIFullscreen_Index_Adapter,
                                                                          item.FDXGIFullscreen_Index_AdapterOutput,
                                                                          item.FDXGIFullscreen_Index_AdapterOutputMode);
        const double rate = mode.RefreshRate.Denominator
                                ? double(mode.RefreshRate.Numerator) / double(mode.RefreshRate.Denominator)
                                : 0.0;
        // The condition before the question mark is the wanted rate alone; the test for the first
        // hit belongs to the first branch. In the second branch exclusiveRate starts at -1, so a
        // mode with an unknown rate of 0 can still be chosen, and of equal rates the first stays.
        if (Request.RefreshRate > 0 ? std::lround(rate) == Request.RefreshRate && exclusive < 0
                                    : rate > exclusiveRate) {
            exclusive = i;
            exclusiveRate = rate;
        }
    }
    return exclusive >= 0 ? exclusive : sized;
}

// Parses, searches and applies in that order, and leaves the selection alone if one of the first
// two fails. The result is also true when the mode found was already selected.
bool TQMX_D3D_Renderer_Enumeration::SelectFullscreenModeFromDescription(const QString& Descr) {
    TQMX_FullscreenModeRequest request;
    if (!SetFullscreenModeFromDescription(Descr, &request)) {
        RendererHintText(QStringLiteral("SetFullscreenModeFromDescription: '") + Descr +
                         QStringLiteral("' names no width and height"));
        return false;
    }
    const int index = FindFullscreenMode(request);
    if (index < 0) {
        RendererHintText(QStringLiteral("SetFullscreenModeFromDescription: no fullscreen mode of ") +
                         QString::number(request.Width) + u'x' + QString::number(request.Height) +
                         (request.RefreshRate > 0
                              ? QStringLiteral(" ") + QString::number(request.RefreshRate) + QStringLiteral("Hz")
                              : QString()));
        return false;
    }
    RendererHintText(QStringLiteral("SetFullscreenModeFromDescription: '") + Descr + QStringLiteral("' -> ") +
                     GetFullscreenModesDescription(index));
    Apply_FullscreenMode_FromIndex(index, QStringLiteral("Description[") + Descr + u']');
    return true;
}

// The pointer leads into FDXGI_AdapterInfos and is valid only until EnumerateAdapters fills it
// again.
const TQMX_DXGIAdapterInfos* TQMX_D3D_Renderer_Enumeration::GetDXGI_AdapterInfos(int Index) const {
    if (Index < 0 || Index >= int(FDXGI_AdapterInfos.size())) return nullptr;
    return &FDXGI_AdapterInfos[size_t(Index)];
}

// Translates the driver's adapter number into the position in the sorted list, -1 if it is not
// there. The comparison is done in 64 bits so that a DeviceIndex of -1 cannot equal the unsigned
// number 4294967295.
int TQMX_D3D_Renderer_Enumeration::AdapterListIndexOfDevice(int32_t DeviceIndex) const {
    for (size_t j = 0; j < FDXGI_AdapterInfos.size(); ++j)
        if (FDXGI_AdapterInfos[j].FDXGI_Adapter && int64_t(*FDXGI_AdapterInfos[j].FDXGI_Adapter) == DeviceIndex)
            return int(j);
    return -1;
}

int TQMX_D3D_Renderer_Enumeration::GetDXGI_AdapterOutputCount(int Index) const {
    const TQMX_DXGIAdapterInfos* adapter = GetDXGI_AdapterInfos(Index);
    return adapter ? adapter->OutputCount() : 0;
}

// 0 for a bad index is DXGI's unknown format, so callers need no separate test for an unset
// format.
DXGI_FORMAT TQMX_D3D_Renderer_Enumeration::GetDXGI_SwapchainFormatList(int Index) const {
    if (Index < 0 || Index >= int(FDXGI_SwapchainFormatList.size())) return 0;
    return FDXGI_SwapchainFormatList[size_t(Index)];
}

DXGI_FORMAT TQMX_D3D_Renderer_Enumeration::GetDXGI_SwapchainFormatUsed() const {
    return GetDXGI_SwapchainFormatList(FDXGI_SwapchainFormatUsed_Index);
}

// Each of the four indexes involved, the used format included, is checked before it is applied; a
// bad one gives an empty mode description. Borderless entries can therefore pass through here as
// well.
DXGI_MODE_DESC1 TQMX_D3D_Renderer_Enumeration::DXGI_AdapterOutputFullscreenModeDesc(int Adapter, int Output,
                                                                                    int Mode) const {
    const TQMX_DXGIAdapterInfos* adapter = GetDXGI_AdapterInfos(Adapter);
    const TQMX_DXGIAdapterOutputInfos* output = adapter ? adapter->Output(Output) : nullptr;
    const int k = FDXGI_SwapchainFormatUsed_Index;
    if (!output || k < 0 || k >= int(output->FormatModeList.size())) return {};
    const std::vector<DXGI_MODE_DESC1>& modes = output->FormatModeList[size_t(k)].ModeList;
    if (Mode < 0 || Mode >= int(modes.size())) return {};
    return modes[size_t(Mode)];
}

// Counts what EnumerateAdapters kept for the used output and format. The list built for selection
// can hold fewer of them, as it takes progressive modes only.
uint32_t TQMX_D3D_Renderer_Enumeration::GetDXGI_AdapterOutputFullscreenModesCount() const {
    const TQMX_DXGIAdapterInfos* adapter = GetDXGI_AdapterInfos(FDXGI_AdapterIndex_Output);
    const TQMX_DXGIAdapterOutputInfos* output = adapter ? adapter->Output(FDXGI_AdapterOutputUsed_Index) : nullptr;
    const int k = FDXGI_SwapchainFormatUsed_Index;
    if (!output || k < 0 || k >= int(output->FormatModeList.size())) return 0;
    return output->FormatModeList[size_t(k)].ModeCount;
}

// This setter and the two below just store the index: no range check and, unlike
// SetFullscreenMode_Index, no request for a re-initialisation.
void TQMX_D3D_Renderer_Enumeration::SetDXGI_AdapterOutputFullscreenRefreshRateUsed_Index(int Index) {
    FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index = Index;
}

void TQMX_D3D_Renderer_Enumeration::SetDXGI_AdapterOutputFullscreenScalingModeUsed_Index(int Index) {
    FDXGI_AdapterOutputFullscreenScalingModeUsed_Index = Index;
}

void TQMX_D3D_Renderer_Enumeration::SetDXGI_AdapterOutputFullscreenScanlineOrderingModeUsed_Index(int Index) {
    FDXGI_AdapterOutputFullscreenScanlineOrderingModeUsed_Index = Index;
}
