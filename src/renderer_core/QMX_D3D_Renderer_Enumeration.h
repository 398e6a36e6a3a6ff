#pragma once
// The renderer's adapter enumeration and fullscreen mode list: the adapters
// of the GPU layer in high-performance order, each with the screens as its
// outputs and their display modes per candidate swap-chain format; the sorted
// lists of refresh rates, scaling modes and scan-line orders; the fullscreen
// choices (borderless on a screen, its work area or the whole desktop, and
// the exclusive modes of the used output); and their accessors. The renderer
// owns one and runs DXGI_Enumerate in its initialisation (and, in
// enumeration mode, without a device). Main thread only.

#include "renderer_foundation/QMX_D3D_Renderer_AdapterCheck.h"
#include "renderer_foundation/QMX_D3D_Renderer_AdapterInfos.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// What the machine offers to one enumeration: the adapters in the GPU
// layer's order, the monitors with their display modes (the format is set
// per swap-chain format) and the monitor that shows the render window.
struct TQMX_DXGI_SystemView {
    struct TMonitor {
        TQMX_MonitorInfo Info;
        std::vector<DXGI_MODE_DESC1> Modes;
    };
    std::vector<zelgpu::TGpuAdapterDesc> Adapters;
    std::vector<TMonitor> Monitors;
    int RenderWindowMonitor = 0;
};

// Width, height and refresh rate read from a mode description ("w h rate").
struct TQMX_FullscreenModeRequest {
    int Width = 0;
    int Height = 0;
    int RefreshRate = 0;  // 0 when the text has none
};

class TQMX_D3D_Renderer_Enumeration : public TQMX_D3D_Renderer_Adapters {
public:
    TQMX_D3D_Renderer_Enumeration();

    // --- renderer state the stage and the accessors read (set by the owner) ---
    bool FEnumerationMode = false;
    bool FD3D12_EnableDebugLayer = false;
    uint32_t FDXGI_FactoryFlags = 0;
    // The candidate swap-chain formats in the renderer's order.
    std::vector<DXGI_FORMAT> FDXGI_SwapchainFormatList{28, 87, 24, 10};
    float FCurrent_DisplayRefreshIntervall = 0;
    // The renderer is in fullscreen and initialised (unset: false), and its
    // re-initialisation with a reason (unset: the renderer's services entry).
    std::function<bool()> FullScreen;
    std::function<bool()> Initialized;
    std::function<void(const QString& Reason)> ForceReInitialize;

    // The monitors of the last enumeration and the one showing the render window.
    std::vector<TQMX_MonitorInfo> FMonitors;
    int FRenderWindowMonitor = 0;

    // --- the enumeration stage ---
    // Re-enumerates the adapters when in enumeration mode, without a factory,
    // when the machine's adapters or screens changed since, or without
    // adapters; then builds the fullscreen mode list again.
    void DXGI_Enumerate(const TQMX_DXGI_SystemView& System);
    void DXGI_Enumerate();
    // This machine: the GPU layer's adapters, the application's screens with
    // their modes (the X server's RandR modes, else the screen's current one).
    static TQMX_DXGI_SystemView DXGI_SystemOfThisMachine();
    // The factory's view is current: the machine offers the same adapters and
    // screens as at the last enumeration.
    bool DXGI_FactoryIsCurrent(const TQMX_DXGI_SystemView& System) const;

    // --- fullscreen modes ---
    using TQMX_D3D_Renderer_Adapters::GetFullscreenModes;
    int GetFullscreenModesCount() const { return int(FFullscreenModeList.size()); }
    bool GetFullscreenModes_Selected(const TQMX_D3D_Renderer_FullscreenModeListItem*& FM) const;
    // The display options do not change the text.
    QString GetFullscreenModesDescription(int Index, bool ShowIndex = true, bool ShowFormat = true, bool ShowHz = true,
                                          int HeadIndex = 0) const;
    QString GetFullscreenModesDescriptionShort(int Index) const;
    QString GetFullscreenModesHint(int Index) const;
    QString GetFullscreenModesDisplayDescription(int Index) const;
    QString GetFullscreenModesOutputName(int Index) const;
    QStringList FullscreenModeDescriptions() const;
    // The rectangle the mode of that index covers on the last enumerated monitors.
    QRect FullscreenModeRect(int Index) const;
    // Where the selected mode puts the output window on these monitors, the
    // window being on monitor WindowMonitor: a borderless item's
    // FBorderlessFullscreen_Rect is set (that monitor's bounds or work area,
    // the monitor of its number, the smallest rectangle around all); an
    // exclusive item keeps its mode's size. Null when no item is selected.
    const TQMX_D3D_Renderer_FullscreenModeListItem* PlaceSelectedFullscreenMode(
        const std::vector<TQMX_MonitorInfo>& Monitors, int WindowMonitor);
    // The monitors of this machine as the window system shows them now.
    static std::vector<TQMX_MonitorInfo> MonitorsOfThisMachine();
    bool GetFullScreen_Exclusive() const;
    bool GetFullScreen_BorderlessFullDesktop() const;
    bool GetFullScreen_BorderlessWorkArea() const;
    void SetFullscreenMode_Index(int Index);
    void Apply_FullscreenMode_FromIndex(int Index, const QString& InfoStr);
    // Reads "w h rate" (digit runs, anything between them); true when width
    // and height were found. Selects no mode.
    bool SetFullscreenModeFromDescription(const QString& Descr, TQMX_FullscreenModeRequest* Request = nullptr) const;
    // The list item a request names: an exclusive mode of that size and, with
    // a rate, that rate (rounded to whole Hz; without one the highest), else
    // the first item of that size; -1 when none has the size.
    int FindFullscreenMode(const TQMX_FullscreenModeRequest& Request) const;
    // Reads Descr and selects the item it names (re-initialising a renderer
    // in fullscreen); logs the outcome. False when Descr names no mode.
    bool SelectFullscreenModeFromDescription(const QString& Descr);

    // --- adapters, outputs, formats and modes ---
    int GetDXGI_AdapterCount() const { return int(FDXGI_AdapterInfos.size()); }
    const TQMX_DXGIAdapterInfos* GetDXGI_AdapterInfos(int Index) const;
    int GetDXGI_AdapterOutputCount(int Index) const;
    // The list entry of the GPU layer's adapter DeviceIndex (the list is in
    // high-performance order, the GPU layer's in the driver's); -1 when no
    // entry has it.
    int AdapterListIndexOfDevice(int32_t DeviceIndex) const;
    int GetDXGI_SwapchainFormatCount() const { return int(FDXGI_SwapchainFormatList.size()); }
    DXGI_FORMAT GetDXGI_SwapchainFormatList(int Index) const;
    DXGI_FORMAT GetDXGI_SwapchainFormatUsed() const;
    DXGI_MODE_DESC1 DXGI_AdapterOutputFullscreenModeDesc(int Adapter, int Output, int Mode) const;
    uint32_t GetDXGI_AdapterOutputFullscreenModesCount() const;
    void SetDXGI_AdapterOutputFullscreenRefreshRateUsed_Index(int Index);
    void SetDXGI_AdapterOutputFullscreenScalingModeUsed_Index(int Index);
    void SetDXGI_AdapterOutputFullscreenScanlineOrderingModeUsed_Index(int Index);
    float Actual_RefreshIntervall_Display() const { return FCurrent_DisplayRefreshIntervall; }

private:
    QString FSystemSignature;
    void EnumerateAdapters(const TQMX_DXGI_SystemView& System);
    void BuildFullscreenModeList();
};
