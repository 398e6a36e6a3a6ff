#pragma once
// The renderer's picture of the graphics hardware: each adapter with its
// outputs (the screens of the window system) and their display modes per
// swap-chain format, the texts the settings show for them, and the items of
// the fullscreen mode list. The renderer core's enumeration fills them; the
// adapter check of this layer reads them.

#include "platform/gpu/ZelGpu.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct DXGI_MODE_DESC1 {
    uint32_t Width = 0;
    uint32_t Height = 0;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format = 0;
    int32_t ScanlineOrdering = 0;  // 0 unspecified, 1 progressive, 2 upper field first, 3 lower field first
    int32_t Scaling = 0;           // 0 unspecified, 1 centered, 2 stretched
    bool Stereo = false;
};

struct DXGI_SWAP_CHAIN_FULLSCREEN_DESC {
    DXGI_RATIONAL RefreshRate;
    int32_t ScanlineOrdering = 0;
    int32_t Scaling = 0;
    bool Windowed = true;
};

// A monitor as the window system reports it.
struct TQMX_MonitorInfo {
    QString DeviceName;
    QRect Bounds;
    QRect WorkArea;
};

struct TQMX_DXGIAdapterOutputModeListForFormat {
    DXGI_FORMAT Format = 0;
    uint32_t ModeCount = 0;
    std::vector<DXGI_MODE_DESC1> ModeList;

    // Index + ": ", then (inside the list) "w x h rate Hz" and the scaling,
    // scan-line and stereo suffixes.
    QString ModeDescription(int Index) const;
    void Reset();
};

// What an output reports of itself: its device name and its place on the desktop.
struct TQMX_DXGIOutputDesc {
    QString DeviceName;
    QRect DesktopCoordinates;
};

// One output of an adapter; without an output (FDXGI_Output empty) its texts
// say "no output".
struct TQMX_DXGIAdapterOutputInfos {
    std::optional<TQMX_DXGIOutputDesc> FDXGI_Output;
    uint32_t FormatModeCount = 0;
    std::vector<TQMX_DXGIAdapterOutputModeListForFormat> FormatModeList;

    QString Description() const;
    QString OutputName() const;
    void Reset();
};

class TQMX_DXGIAdapterInfos {
public:
    // The GPU layer's adapter (its index in GpuEnumerateAdapters); empty: none.
    std::optional<uint32_t> FDXGI_Adapter;
    zelgpu::TGpuAdapterDesc FDXGI_AdapterDescription;
    std::vector<TQMX_DXGIAdapterOutputInfos> FDXGI_AdapterOutputs;

    TQMX_DXGIAdapterInfos() = default;
    ~TQMX_DXGIAdapterInfos();
    TQMX_DXGIAdapterInfos(const TQMX_DXGIAdapterInfos&) = default;
    TQMX_DXGIAdapterInfos& operator=(const TQMX_DXGIAdapterInfos&) = default;
    TQMX_DXGIAdapterInfos(TQMX_DXGIAdapterInfos&&) = default;
    TQMX_DXGIAdapterInfos& operator=(TQMX_DXGIAdapterInfos&&) = default;

    // The adapter's description (at most 128 characters, up to the first zero).
    QString Description() const;
    // "Outputs: " + count, then " [" + description + "]" per output.
    QString OutputsDescription() const;
    int OutputCount() const { return int(FDXGI_AdapterOutputs.size()); }
    // Null, or an empty text, outside 0..OutputCount()-1.
    const TQMX_DXGIAdapterOutputInfos* Output(int Index) const;
    TQMX_DXGIAdapterOutputInfos* Output(int Index);
    QString OutputName(int Index) const;
    QString OutputDescription(int Index) const;
    // Releases the adapter and resets every output.
    void Clear();
};

enum TQMX_D3D_Renderer_FullscreenTec : int32_t {
    ftBorderlessCurrentDisplay,
    ftBorderlessCurrentDisplayWorkArea,
    ftBorderlessDisplayNr,
    ftBorderlessFullDesktop,
    ftExclusiveDXGI
};

class TQMX_D3D_Renderer_FullscreenModeListItem {
public:
    int32_t FIndex_FullscrenList = 0;
    QString FDescription;
    QString FShortDescription;
    QString FHint;
    TQMX_D3D_Renderer_FullscreenTec FFullscreenTec = ftBorderlessCurrentDisplay;
    int32_t FBorderlessFullscreen_MonitorNr = 0;
    QRect FBorderlessFullscreen_Rect;
    int32_t FDXGIFullscreen_Index_Adapter = -1;
    int32_t FDXGIFullscreen_Index_AdapterOutput = -1;
    int32_t FDXGIFullscreen_Index_AdapterOutputMode = -1;

    TQMX_D3D_Renderer_FullscreenModeListItem() = default;
    // Takes the list index (and increases it), prefixes the texts with it and
    // ": "; an empty short description or hint becomes the description.
    TQMX_D3D_Renderer_FullscreenModeListItem(int32_t& aIndexFullscreenList,
                                             TQMX_D3D_Renderer_FullscreenTec aFullscreenTec,
                                             const QString& aDescription, const QString& aShortDescription = QString(),
                                             const QString& aHint = QString());

    int32_t Index_FullscrenList() const { return FIndex_FullscrenList; }
    const QString& Description() const { return FDescription; }
    const QString& ShortDescription() const { return FShortDescription; }
    const QString& Hint() const { return FHint; }
    TQMX_D3D_Renderer_FullscreenTec FullscreenTec() const { return FFullscreenTec; }
    bool IsExclusiveFullscreen() const { return FFullscreenTec == ftExclusiveDXGI; }
    // The rectangle the mode covers: the monitors' bounds and work areas, the
    // output window's monitor, and the exclusive mode its indexes select.
    QRect Rect(const std::vector<TQMX_MonitorInfo>& Monitors, int OutputWindowMonitor,
               const DXGI_MODE_DESC1& ExclusiveMode) const;
    // "todo" for borderless modes; the selected output's description, or
    // "Wrong index for DXGI-ouput".
    QString OuputDescription(const std::vector<TQMX_DXGIAdapterInfos>& Adapters) const;
};
