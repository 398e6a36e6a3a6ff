#pragma once
// Shared ground of the renderer: result codes, the renderer log, the one
// result check and small utilities.

#include "foundation/ZEL_Services.h"
#include "platform/gpu/ZelGpu.h"
#include "services/RendererServices.h"
#include "services/WindowLayerServices.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

using HRESULT = zelgpu::HRESULT;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = zelgpu::GPU_E_NOTIMPL;
constexpr HRESULT E_NOINTERFACE = zelgpu::GPU_E_NOINTERFACE;
constexpr HRESULT E_POINTER = zelgpu::GPU_E_POINTER;
constexpr HRESULT E_FAIL = zelgpu::GPU_E_FAIL;
constexpr HRESULT E_UNEXPECTED = zelgpu::GPU_E_UNEXPECTED;
constexpr HRESULT E_ACCESSDENIED = zelgpu::GPU_E_ACCESSDENIED;
constexpr HRESULT E_OUTOFMEMORY = zelgpu::GPU_E_OUTOFMEMORY;
constexpr HRESULT E_INVALIDARG = zelgpu::GPU_E_INVALIDARG;
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = zelgpu::GPU_ERROR_DEVICE_REMOVED;
constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = zelgpu::GPU_ERROR_DEVICE_HUNG;
constexpr HRESULT DXGI_ERROR_DEVICE_RESET = zelgpu::GPU_ERROR_DEVICE_RESET;
constexpr HRESULT DXGI_ERROR_WAIT_TIMEOUT = zelgpu::GPU_ERROR_WAIT_TIMEOUT;

inline bool Failed(HRESULT R) { return R < 0; }
inline bool Succeeded(HRESULT R) { return R >= 0; }

// ---------------------------------------------------------------------------
// The renderer state the log source is made of.
struct TRendererLogState {
    bool Exists = false;        // GlobalRenderer is there
    bool Initialized = false;   // FRenderer_Initialized
    bool Initializing = false;  // Renderer_Initializing
    int64_t PlayPositionMS = 0;
    uint64_t RenderFrameNr = 0;
};

// Hands an object the GPU may still use to the deferred release and clears
// the variable; nothing when it holds none.
template <class T>
void ReleaseAndNil_Interface(std::shared_ptr<T>& Interface) {
    if (!Interface) return;
    std::shared_ptr<void> object = std::move(Interface);
    Interface.reset();
    CallIfSet(RendererServices().ReleaseInterface, std::move(object));
}

// ---------------------------------------------------------------------------
// Log and result check

// Raised only by DXCheckResult; the message is the failure line.
class EDirectX : public std::runtime_error {
public:
    explicit EDirectX(const QString& Message) : std::runtime_error(Message.toStdString()), FMessage(Message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// The source renderer lines carry when they bring none of their own.
QString RendererLogSource();
// One line to the global log (always added to the log file).
void RendererHintText(const QString& Text, bool Redraw = false, const QString& Source = QString());
// "OK", or "ERROR [0x<8 hex digits>: <table line or system text or unknown>]".
QString DXResultToString(HRESULT Result);
// Logs a failure (and on request a success), shows it on the main thread
// when asked, raises EDirectX when asked; returns Result.
HRESULT DXCheckResult(HRESULT Result, bool ShowMessageBox, bool RaiseException, const QString& Operation,
                      bool LogSuccess = false, const QString& Source = QString(), QString* ResultText = nullptr);

// ---------------------------------------------------------------------------
// Utilities

int32_t AlignToMultiple(int32_t Value, uint32_t Alignment);
int64_t AlignToMultiple(int64_t Value, uint32_t Alignment);
uint32_t AlignToMultiple(uint32_t Value, uint32_t Alignment);
uint64_t AlignToMultiple(uint64_t Value, uint32_t Alignment);

// Abstract base of the renderer's scene objects: what the renderer's
// reference list and its object-loader thread know of them. The scene
// objects (`scene/QMX_D3D_Object`) derive from it; each does its own locking
// in the load operations.
class TQMX_D3D_BaseObject {
public:
    virtual ~TQMX_D3D_BaseObject() = default;
    virtual bool Force_UpdateObject(uint64_t aLoadTimeStamp, bool BruteForceUpdate, bool ForceObjectDeviceUpdate) = 0;
    // The key of the renderer's reference list.
    virtual QString GetReferenceIDString() const = 0;
    // Loads now; true when loaded and the pass may end.
    virtual bool LoadObject() = 0;
    virtual void UnloadObject(bool ForcedUnload) = 0;
    // The object's load state must change.
    virtual bool NeedsToLoadObject() = 0;
    // An image object: reloaded when the renderer reloads its objects.
    virtual bool IsImage() const { return false; }

    std::atomic<bool> FObjectLoaded{false};
    std::atomic<bool> FHas_AssignedData{false};
    std::atomic<int32_t> FActualObjectID{0};
    int32_t FAddress = 0;
    // Master-clock ms of the latest update request, at full 64-bit width.
    std::atomic<int64_t> LoadTimeStamp{0};
};
