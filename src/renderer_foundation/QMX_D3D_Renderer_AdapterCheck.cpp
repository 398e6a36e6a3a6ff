/*
 * Builds the tree of adapters, outputs, formats and modes, and keeps the chosen indexes valid
 * within it. The tree must be enumerated first, because the index check refuses to run until
 * FDXGI_FactoryReady is set. The check corrects the index members in place from adapter down to
 * mode, as each choice selects the list the next one points into. The fullscreen readers use those
 * indexes but test the ranges again themselves. The Direct3D 11 functions stand apart and share
 * only their own mutex.
 */
#include "renderer_foundation/QMX_D3D_Renderer_AdapterCheck.h"

#include "foundation/ZEL_Services.h"
#include "services/RendererServices.h"
#include "services/WindowLayerServices.h"

#include <algorithm>
#include <chrono>
#include <cmath>

// The binary search needs Items to be in text order already, so entries should enter through this
// method only. An insert shifts the entries behind it, so an index kept from before may then name
// another entry.
template <class T>
void TQMX_SortedValueList<T>::Add(const QString& Text, const T& Value) {
    auto it = std::lower_bound(Items.begin(), Items.end(), Text,
                               [](const TEntry& E, const QString& S) { return E.Text < S; });
    // The first value wins: adding the same text with another value changes nothing.
    if (it != Items.end() && it->Text == Text) return;
    Items.insert(it, TEntry{Text, Value});
}
// The template's body is in this file, so other files can link Add only for the types instantiated
// here. A new value type needs its own line.
template struct TQMX_SortedValueList<DXGI_RATIONAL>;
template struct TQMX_SortedValueList<int32_t>;

namespace {

// An index outside [0, Count) becomes 0, or -1 when there are no entries.
void FirstOrNone(int32_t& Index, int Count) {
    if (Index < 0 || Index >= Count) Index = Count > 0 ? 0 : -1;
}
// An index outside [0, Count) becomes the last entry, or -1 when there are none.
void LastOrNone(int32_t& Index, int Count) {
    // Count - 1 covers both cases: index 7 of 3 entries becomes 2, and an empty list gives -1.
    if (Index < 0 || Index >= Count) Index = Count - 1;
}

}  // namespace

// Replaces the whole tree, so pointers into the old one become invalid. The chosen indexes are not
// touched here; DXGI_Check_UsedAdapterIndexes has to fit them to the new tree.
void TQMX_D3D_Renderer_Adapters::DXGI_EnumerateAdapters(const std::vector<zelgpu::TGpuAdapterDesc>& Adapters,
                                                        const std::vector<TQMX_ScreenInfo>& Screens) {
    FDXGI_AdapterInfos.clear();
    for (size_t index = 0; index < Adapters.size(); ++index) {
        TQMX_DXGIAdapterInfos info;
        // The adapter's position in the input list serves as its handle.
        info.FDXGI_Adapter = uint32_t(index);
        info.FDXGI_AdapterDescription = Adapters[index];
        for (const TQMX_ScreenInfo& s : Screens) {
            TQMX_DXGIAdapterOutputInfos out;
            // Every output is placed at 0, 0, so its rectangle carries the screen's size but not
            // its place on the desktop.
            out.FDXGI_Output = TQMX_DXGIOutputDesc{s.Name, QRect(0, 0, int(s.Width), int(s.Height))};
            TQMX_DXGIAdapterOutputModeListForFormat f;
            f.Format = 87;  // B8G8R8A8_UNORM
            DXGI_MODE_DESC1 mode;
            mode.Width = s.Width;
            mode.Height = s.Height;
            // The rate is kept in thousandths: 59.94 Hz becomes 59940/1000. Rounding keeps a
            // product just below the whole number from losing one.
            mode.RefreshRate = {uint32_t(std::lround(s.RefreshHz * 1000.0)), 1000};
            mode.Format = f.Format;
            mode.ScanlineOrdering = 1;  // progressive
            f.ModeList.push_back(mode);
            f.ModeCount = uint32_t(f.ModeList.size());
            // The push stores a copy, so the format must have its mode and count by now; the same
            // holds for the output and the adapter further down.
            out.FormatModeList.push_back(f);
            out.FormatModeCount = uint32_t(out.FormatModeList.size());
            info.FDXGI_AdapterOutputs.push_back(out);
        }
        FDXGI_AdapterInfos.push_back(info);
    }
    // Set even when no adapter was found. The check then runs, turns the adapter index into -1 and
    // returns false.
    FDXGI_FactoryReady = true;
}

// With an empty screen list the adapters are still listed, but without outputs, so a check that
// asks for an output fails.
void TQMX_D3D_Renderer_Adapters::DXGI_EnumerateAdapters() {
    DXGI_EnumerateAdapters(zelgpu::GpuEnumerateAdapters(),
                           CallOr(WindowLayerServices().Screens, std::vector<TQMX_ScreenInfo>{}));
}

// The stored index may be out of range too, hence the second test: with 3 items, Index 9 and a
// stored 5 the answer is item 0. The pointer leads into the vector and is valid only until the
// list changes.
const TQMX_D3D_Renderer_FullscreenModeListItem* TQMX_D3D_Renderer_Adapters::GetFullscreenModes(int32_t Index) const {
    const int n = int(FFullscreenModeList.size());
    if (n == 0) return nullptr;
    if (Index < 0 || Index >= n) Index = FFullscreenMode_Index;
    if (Index < 0 || Index >= n) Index = 0;
    return &FFullscreenModeList[size_t(Index)];
}

// Corrects the index members as well as judging them, and the corrections stay even when the
// answer is false.
bool TQMX_D3D_Renderer_Adapters::DXGI_Check_UsedAdapterIndexes(bool CheckForOutputAvailable,
                                                               bool CheckForIFullscreenResolutions) {
    if (!FDXGI_FactoryReady) return false;
    // A render thread that never lets go must not hang the caller: the wait is bounded.
    const TRendererServices& services = RendererServices();
    // From here to LeaveRendering the rendering lock is held. There is no return in between, and a
    // new one would have to leave the lock first. On a timeout no index has been changed.
    if (!CallOr(services.EnterRendering, true, DXGI_CheckRenderingLockTimeOutMS)) {
        RendererHintText(QStringLiteral("DXGI_Check_UsedAdapterIndexes: rendering lock not obtained within ") +
                         QString::number(DXGI_CheckRenderingLockTimeOutMS) + QStringLiteral(" ms"));
        return false;
    }
    const TQMX_D3D_Renderer_FullscreenModeListItem* item = nullptr;
    if (CheckForIFullscreenResolutions) {
        // GetFullscreenModes does not store the index it falls back to, so the member is corrected
        // here. With an empty list it becomes 0 and item stays null.
        if (FFullscreenMode_Index < 0 || FFullscreenMode_Index >= int(FFullscreenModeList.size()))
            FFullscreenMode_Index = 0;
        item = GetFullscreenModes(FFullscreenMode_Index);
        if (item && item->FFullscreenTec == ftExclusiveDXGI) {
            // Copied before the corrections below, so an output or mode index that no longer fits
            // the tree is caught there.
            FDXGI_AdapterOutputUsed_Index = item->FDXGIFullscreen_Index_AdapterOutput;
            FDXGI_AdapterOutputFullscreenModeUsed_Index = item->FDXGIFullscreen_Index_AdapterOutputMode;
        }
    }
    LastOrNone(FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index,
               FDXGI_AdapterOutputFullscreenRefreshRateList.Count());
    LastOrNone(FDXGI_AdapterOutputFullscreenScalingModeUsed_Index,
               FDXGI_AdapterOutputFullscreenScalingModeList.Count());
    LastOrNone(FDXGI_AdapterOutputFullscreenScanlineOrderingModeUsed_Index,
               FDXGI_AdapterOutputFullscreenScanlineOrderingModeList.Count());
    FirstOrNone(FDXGI_AdapterIndex_Device, int(FDXGI_AdapterInfos.size()));
    // The output adapter follows the device adapter; a value set separately is overwritten.
    FDXGI_AdapterIndex_Output = FDXGI_AdapterIndex_Device;
    if (FDXGI_AdapterIndex_Output < 0 || FDXGI_AdapterIndex_Output >= int(FDXGI_AdapterInfos.size())) {
        FDXGI_AdapterOutputUsed_Index = -1;
        FDXGI_AdapterOutputFullscreenModeUsed_Index = -1;
    } else {
        const auto& outputs = FDXGI_AdapterInfos[size_t(FDXGI_AdapterIndex_Output)].FDXGI_AdapterOutputs;
        FirstOrNone(FDXGI_AdapterOutputUsed_Index, int(outputs.size()));
        if (FDXGI_AdapterOutputUsed_Index < 0) {
            // Without an output there is no mode list to point into, so the mode index must not
            // keep its old value.
            FDXGI_AdapterOutputFullscreenModeUsed_Index = -1;
        } else {
            const auto& formats = outputs[size_t(FDXGI_AdapterOutputUsed_Index)].FormatModeList;
            FirstOrNone(FDXGI_SwapchainFormatUsed_Index, int(formats.size()));
            if (FDXGI_SwapchainFormatUsed_Index < 0)
                FDXGI_AdapterOutputFullscreenModeUsed_Index = -1;
            else
                LastOrNone(FDXGI_AdapterOutputFullscreenModeUsed_Index,
                           int(formats[size_t(FDXGI_SwapchainFormatUsed_Index)].ModeList.size()));
        }
    }
    // With both flags off, one adapter is enough.
    bool ok = FDXGI_AdapterIndex_Device >= 0;
    if (CheckForOutputAvailable) ok = ok && FDXGI_AdapterIndex_Output >= 0 && FDXGI_AdapterOutputUsed_Index >= 0;
    // A mode index of 0 or more already implies a valid output, since the branches above set it to
    // -1 without one. A borderless item fails here by its technique.
    if (CheckForIFullscreenResolutions)
        ok = ok && item && item->FFullscreenTec == ftExclusiveDXGI && FFullscreenMode_Index >= 0 &&
             FDXGI_SwapchainFormatUsed_Index >= 0 && FDXGI_AdapterOutputFullscreenModeUsed_Index >= 0 &&
             FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index >= 0 &&
             FDXGI_AdapterOutputFullscreenScalingModeUsed_Index >= 0 &&
             FDXGI_AdapterOutputFullscreenScanlineOrderingModeUsed_Index >= 0;
    CallIfSet(services.LeaveRendering);
    return ok;
}

// Returns 0 for an index outside the list or a zero denominator. 59940/1000 gives 59.94.
float TQMX_D3D_Renderer_Adapters::DXGI_AdapterOutputFullscreen_RefreshRateHz() const {
    const int i = FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index;
    if (i < 0 || i >= FDXGI_AdapterOutputFullscreenRefreshRateList.Count()) return 0;
    const DXGI_RATIONAL r = FDXGI_AdapterOutputFullscreenRefreshRateList.Items[size_t(i)].Value;
    if (r.Denominator == 0) return 0;
    return float(double(r.Numerator) / double(r.Denominator));
}

bool TQMX_D3D_Renderer_Adapters::DXGI_AdapterOutputFullscreen_SWAP_CHAIN_FULLSCREEN_DESC(
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC& aDesc) const {
    const int r = FDXGI_AdapterOutputFullscreenRefreshRateUsed_Index;
    const int s = FDXGI_AdapterOutputFullscreenScalingModeUsed_Index;
    const int o = FDXGI_AdapterOutputFullscreenScanlineOrderingModeUsed_Index;
    // All three indexes are tested before the first write, so aDesc is unchanged when the answer
    // is false.
    if (r < 0 || r >= FDXGI_AdapterOutputFullscreenRefreshRateList.Count() || s < 0 ||
        s >= FDXGI_AdapterOutputFullscreenScalingModeList.Count() || o < 0 ||
        o >= FDXGI_AdapterOutputFullscreenScanlineOrderingModeList.Count())
        return false;
    aDesc.RefreshRate = FDXGI_AdapterOutputFullscreenRefreshRateList.Items[size_t(r)].Value;
    aDesc.Scaling = FDXGI_AdapterOutputFullscreenScalingModeList.Items[size_t(s)].Value;
    aDesc.ScanlineOrdering = FDXGI_AdapterOutputFullscreenScanlineOrderingModeList.Items[size_t(o)].Value;
    return true;
}

// A wait time of 0 tries once, 0xFFFFFFFF waits without limit, and other values are milliseconds.
// The mutex is not held after the return.
bool TQMX_D3D_Renderer_Adapters::D3D11_LockDeviceContext(const QString& InfoStr, void*& _D3D11_DeviceContext,
                                                         bool CallFlush, uint32_t WaitForQueryTime) {
    _D3D11_DeviceContext = nullptr;
    bool entered = false;
    if (WaitForQueryTime == 0)
        entered = FD3D11_DeviceContext_CS.try_lock();
    else if (WaitForQueryTime == 0xFFFFFFFFu) {
        FD3D11_DeviceContext_CS.lock();
        entered = true;
    } else
        entered = FD3D11_DeviceContext_CS.try_lock_for(std::chrono::milliseconds(WaitForQueryTime));
    if (!entered) return false;
    // No Direct3D 11 context on this platform.
    FD3D11_DeviceContext_CS.unlock();
    (void)InfoStr;
    (void)CallFlush;
    return false;
}

// Does not release the mutex, because D3D11_LockDeviceContext has already done so; it only clears
// the caller's pointer.
void TQMX_D3D_Renderer_Adapters::D3D11_UnLockDeviceContext(const QString& InfoStr, void*& _D3D11_DeviceContext,
                                                           bool CallQuery, uint32_t WaitForQueryTime) {
    // Never reached with a context here (the lock hands out none); kept for
    // the callers' pairing.
    (void)InfoStr;
    (void)CallQuery;
    (void)WaitForQueryTime;
    _D3D11_DeviceContext = nullptr;
}

HRESULT TQMX_D3D_Renderer_Adapters::D3D11_FlushAndWait(const QString& InfoStr) {
    // This wait has no time limit, so a thread holding the mutex blocks the caller.
    std::lock_guard<TZELRecursiveTimedMutex> guard(FD3D11_DeviceContext_CS);
    (void)InfoStr;
    if (!FD3D11_Query_Event_VALID) return S_FALSE;
    return E_FAIL;  // valid query but no context
}
