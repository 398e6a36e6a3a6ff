// Device creation and capability probing (steps 19 to 24 of the renderer's
// initialisation): the GPU layer's device with its probed capabilities, the
// sample-count choice, the fixed texture formats and the eight command
// managers; then the frame's render target and its read-back, so every
// frame's picture can be shown offscreen (PresentedPicture).

#include "renderer_core/QMX_D3D_Renderer_Device.h"
#include "renderer_core/QMX_D3D_Renderer_DLSS.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "platform/PlatformVulkanDriversWithoutDevice.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"

#include <algorithm>
#include <cstring>

using namespace zelgpu;

namespace {

void deviceLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

// PCI vendor IDs, compared with the VendorId of an adapter description. AMD has two entries,
// 0x1002 and 0x1022, and both count as ATI below.
constexpr uint32_t cVendorNVidia = 0x10DE;
constexpr uint32_t cVendorAMD = 0x1002;
constexpr uint32_t cVendorAMDHost = 0x1022;
constexpr uint32_t cVendorMatrox = 0x102B;

}  // namespace

// Compares exact IDs, so at most one flag ends up true. Another vendor, such as 0x8086, gets false
// for all three. D3D12_CreateDeviceAndProbe calls it for the listed adapter and again for the
// opened device when the two differ.
TQMX_AdapterVendorFlags QMX_AdapterVendorFlags(uint32_t VendorId) {
    TQMX_AdapterVendorFlags flags;
    flags.IsMatrox = VendorId == cVendorMatrox;
    flags.IsNVidia = VendorId == cVendorNVidia;
    flags.IsATI = VendorId == cVendorAMD || VendorId == cVendorAMDHost;
    return flags;
}

// The level is coded in hex digits, major version first and minor version next: 0xb100 reads as 11
// and 1, so "11_1". A value without a case gives an empty string, and the caller then writes no
// log line for it.
QString QMX_FeatureLevelName(int32_t Level) {
    switch (Level) {
        case 0x1000:
            return QStringLiteral("1_0_CORE");
        case 0x9100:
            return QStringLiteral("9_1");
        case 0x9200:
            return QStringLiteral("9_2");
        case 0x9300:
            return QStringLiteral("9_3");
        case 0xa000:
            return QStringLiteral("10_0");
        case 0xa100:
            return QStringLiteral("10_1");
        case 0xb000:
            return QStringLiteral("11_0");
        case 0xb100:
            return QStringLiteral("11_1");
        case 0xc000:
            return QStringLiteral("12_0");
        case 0xc100:
            return QStringLiteral("12_1");
        default:
            return QString();
    }
}

// The high hex digit is the major version and the low one the minor: 0x65 - 0x60 = 5 gives "6_5".
// Models outside 0x51 and 0x60 to 0x66 give an empty string, which the caller takes as nothing to
// log.
QString QMX_ShaderModelName(int32_t Model) {
    if (Model == 0x51) return QStringLiteral("5_1");
    if (Model >= 0x60 && Model <= 0x66) return QStringLiteral("6_") + QString::number(Model - 0x60);
    return QString();
}

// Tiers count in tenths, so 11 is tier 1.1. Tier 0 has a name of its own and is therefore logged,
// while an unknown tier gives an empty string and no log line.
QString QMX_RaytracingTierName(int32_t Tier) {
    switch (Tier) {
        case 0:
            return QStringLiteral("NOT_SUPPORTED");
        case 10:
            return QStringLiteral("1_0");
        case 11:
            return QStringLiteral("1_1");
        default:
            return QString();
    }
}

// Picks the largest supported count that is not above the wanted one. The search runs from the
// back, so Supported must be in ascending order. With Wanted 8 and counts 1, 2, 4 it stops at 4:
// Used becomes 4 and Wanted stays 8.
TQMX_MSAASelection QMX_SelectMSAASampleDesc(int32_t Wanted, const std::vector<TGpuSampleDesc>& Supported) {
    TQMX_MSAASelection s;
    s.Wanted = Wanted;
    s.Used = Wanted;
    const TGpuSampleDesc* found = nullptr;
    for (auto it = Supported.rbegin(); it != Supported.rend(); ++it) {
        if (int32_t(it->Count) <= s.Used) {
            found = &*it;
            break;
        }
    }
    // With no usable count, or a request below 1, the wanted value is overwritten too. Wanted 4
    // with an empty list comes back as Wanted 1 and Used 1 with the default description, so the
    // caller no longer knows about the 4.
    if (!found || Wanted < 1) {
        s.Wanted = 1;
        s.Used = 1;
        s.SampleDesc = TGpuSampleDesc{};
        return s;
    }
    s.Used = int32_t(found->Count);
    s.SampleDesc = *found;
    return s;
}

// ---------------------------------------------------------------------------
// The renderer's device section

void TQMX_D3D_Renderer::UseOwnDeviceBackend() {
    // Fills only the callbacks that are still empty, so one set before this call keeps its place
    // and the two kinds can be mixed. The lambdas hold a plain this pointer and must not be called
    // after the renderer is gone.
    TQMX_RenderFrameBackend& f = FEnvironment.Frame;
    if (!f.CreateDevice) f.CreateDevice = [this] { return D3D12_DeviceSection(); };
    if (!f.FrameBegin) f.FrameBegin = [this] { return DeviceFrameBegin(); };
    if (!f.FrameEnd) f.FrameEnd = [this] { DeviceFrameEnd(); };
    if (!f.RenderScene) f.RenderScene = [this] { return RenderScene_AllHeads(); };
    if (!f.Present) f.Present = [this] { return DeviceFramePresent(); };
}

// Opens and probes a device only when there is none. The sample counts, target formats, texture
// formats and command managers below are set on each call, so a renderer that kept its device
// still picks up changed settings.
HRESULT TQMX_D3D_Renderer::D3D12_CreateDeviceAndProbe() {
    // Step 1: the vendor by the adapter's ID.
    const TQMX_DXGIAdapterInfos* adapter =
        FEnumeration ? FEnumeration->GetDXGI_AdapterInfos(FEnumeration->FDXGI_AdapterIndex_Device) : nullptr;
    // Without a list entry the flags keep their old values here. They are then read from the
    // device itself once it is open.
    if (adapter) {
        const TQMX_AdapterVendorFlags vendor = QMX_AdapterVendorFlags(adapter->FDXGI_AdapterDescription.VendorId);
        FIsMatrox = vendor.IsMatrox;
        FIsNVidia = vendor.IsNVidia;
        FIsATI = vendor.IsATI;
    }
    // Must be set before D3D12_CommandManagers_Init at the end of this method, which gives the
    // graphics manager one allocator per back buffer.
    FDXGI_BackbufferCount = FTriplebuffering ? 3 : 2;
    if (!FD3D12_Device) {
        // Done before any driver code runs for the new device, since an unmasked floating-point
        // exception could be raised inside it.
        MaskFPUExceptions();
        TGpuDeviceOptions options;
        options.EnableValidation = FD3D12_EnableValidation || (FEnumeration && FEnumeration->FD3D12_EnableDebugLayer);
        // The hook is copied into the lambda, so assigning FD3D12_DebugMessageHook later does not
        // affect a device that is already open. A message about a driver left out returns early
        // and reaches neither the log callback nor the hook.
        options.DebugMessage = [hook = FD3D12_DebugMessageHook](int Severity, const std::string& Text) {
            // The start-up logged once which drivers it left out.
            if (PlatformVulkanLoaderNoteOnDriverLeftOut(Text)) return;
            D3D12DebugLayerMessageCallback(0, Severity, 0, Text.c_str(), nullptr);
            if (hook) hook(Severity, Text);
        };
        // The list is in high-performance order; the device is opened by the
        // entry's own place in the GPU layer's list.
        const int32_t chosen = FEnumeration ? FEnumeration->FDXGI_AdapterIndex_Device : -1;
        // Two numberings meet here: chosen is a place in the enumeration's sorted list, while this
        // index is the adapter's place in the GPU layer's own list. Entry 0 of the sorted list may
        // well be adapter 1 there. Without an entry, or without an adapter in it, the index is -1.
        options.AdapterIndex = adapter && adapter->FDXGI_Adapter ? int32_t(*adapter->FDXGI_Adapter) : -1;
        options.Raytracing = FD3D12_AllowRaytracing;
        TGpuDevicePtr device;
        const HRESULT created = TGpuDevice::Create(options, device);
        const QString name =
            adapter ? QString::fromStdString(adapter->FDXGI_AdapterDescription.Description) : QString();
        DXCheckResult(created, false, true,
                      QStringLiteral("Renderer_Initialize: D3D12CreateDevice(#") +
                          QString::number(FEnumeration ? FEnumeration->FDXGI_AdapterIndex_Device : 0) +
                          QStringLiteral(": ") + name + u')',
                      true);
        // A success code with an empty pointer is reported as a failure as well, because
        // everything from here on dereferences the device.
        if (!device) DXCheckResult(E_FAIL, false, true, QStringLiteral("Renderer_Initialize: D3D12CreateDevice()"));
        FD3D12_Device = device;
        // The opened device's entry in the list (-1: none lists it).
        const int32_t opened = FEnumeration ? FEnumeration->AdapterListIndexOfDevice(device->GetAdapterIndex()) : -1;
        if (!adapter || opened != chosen) {
            // The chosen adapter is missing or cannot run the renderer.
            deviceLog(QStringLiteral("Renderer_Initialize: adapter #") + QString::number(chosen) +
                      QStringLiteral(" not usable, opened #") + QString::number(opened) + QStringLiteral(": ") +
                      QString::fromStdString(device->GetAdapterDesc().Description));
            // Dropping the entry makes the next block take the vendor from the device that was
            // really opened. Otherwise, if an NVidia entry was chosen and an AMD device opened,
            // FIsNVidia would stay set.
            adapter = nullptr;
        } else {
            deviceLog(QStringLiteral("Renderer_Initialize: opened adapter #") + QString::number(opened) +
                      QStringLiteral(": ") + QString::fromStdString(device->GetAdapterDesc().Description));
        }
        if (!adapter) {
            const TQMX_AdapterVendorFlags vendor = QMX_AdapterVendorFlags(device->GetAdapterDesc().VendorId);
            FIsMatrox = vendor.IsMatrox;
            FIsNVidia = vendor.IsNVidia;
            FIsATI = vendor.IsATI;
        }
        // The feature data.
        DXCheckResult(QMX_D3D12_FeatureDataSet_Fill(FD3D12_Device.get(), FD3D12_FeatureDataSet), false, true,
                      QStringLiteral("Renderer_Initialize: D3D12.CheckFeatureSupport(FeatureLevels)"));
        const TQMX_D3D12_FeatureDataSet& f = FD3D12_FeatureDataSet;
        const QString level = QMX_FeatureLevelName(f.FeatureLevels.MaxSupportedFeatureLevel);
        if (!level.isEmpty())
            deviceLog(QStringLiteral("Renderer_Initialize: D3D12-Device highest Feature Level: D3D_FEATURE_LEVEL_") +
                      level);
        const QString model = QMX_ShaderModelName(f.ShaderModel.HighestShaderModel);
        if (!model.isEmpty())
            deviceLog(QStringLiteral("Renderer_Initialize: D3D12-Device highest Shader Model: D3D_SHADER_MODEL_") +
                      model);
        deviceLog(QStringLiteral("Renderer_Initialize: D3D12-Device D3D12_RESOURCE_BINDING_TIER_") +
                  QString::number(f.Options.ResourceBindingTier));
        const QString rt = QMX_RaytracingTierName(f.Options5.RaytracingTier);
        if (!rt.isEmpty())
            deviceLog(QStringLiteral("Renderer_Initialize: D3D12-Device raytracing tier: D3D12_RAYTRACING_TIER_") + rt);
        // Descriptor limits.
        FD3D12_UnboundDescriptorsNumber = 4294967295u;
        // These are the values for every binding tier except 1. The branch below lowers them for
        // tier 1, to 8 UAVs and 100 descriptors, and leaves the range flags as they are.
        FD3D12_MaxUAVs = 36;
        FD3D12_DescriptorRangeFlagsFullVolatile = 3;
        if (f.Options.ResourceBindingTier == 1) {
            FD3D12_MaxUAVs = 8;
            FD3D12_UnboundDescriptorsNumber = 100;
        }
        deviceLog(QStringLiteral("Renderer_Initialize: D3D12-Device Max.UAVs:") + QString::number(FD3D12_MaxUAVs) +
                  QStringLiteral(", Max.SRVs:") + QString::number(FD3D12_UnboundDescriptorsNumber));
        // The design's Direct3D 11-on-12 and 10 companions have no
        // counterpart here; the Parts that use them test for them.
    }
    // Sample counts the device renders the swap chain's format with.
    FDXGI_SampleDesc_NoMSAA = TGpuSampleDesc{1, 0};
    // The counts are asked for one fixed format, before the back buffer format is chosen. If the
    // list comes back empty, the selection below settles on one sample.
    GetSupportedMultisamplingSampleDescs(GPU_FORMAT_B8G8R8A8_UNORM, FDXGI_SampleDescS_MSAA_Supported);
    const TQMX_MSAASelection msaa =
        QMX_SelectMSAASampleDesc(FD3D12_MSAA_SampleCount_Wanted, FDXGI_SampleDescS_MSAA_Supported);
    // The wanted count is written back but normally not reduced: a request for 8 on a device that
    // stops at 4 stays 8, with 4 used, so a later device can still get 8. Only the fallback to one
    // sample replaces it.
    FD3D12_MSAA_SampleCount_Wanted = msaa.Wanted;
    FD3D12_MSAA_SampleCount_Used = msaa.Used;
    FDXGI_SampleDesc_MSAA = msaa.SampleDesc;
    // Has to follow the sample description above, because it passes FDXGI_SampleDesc_MSAA on to
    // the shader manager.
    ChooseTargetFormats();
    // Fixed texture formats; compressed ARGB keeps its alpha (BC3).
    FBackbuffer_RenderTargetTexture_Enabled = true;
    // Unlike the render target and depth formats, these are set without asking the device.
    FTextureFormat_RGB = 88;
    FTextureFormat_ARGB = 87;
    FTextureFormat_RGB_Compressed = 71;
    FTextureFormat_ARGB_Compressed = 77;
    FFormat_VideoConverter = QStringLiteral("YUY2");
    return D3D12_CommandManagers_Init();
}

namespace {

// Keeps the candidates Supported accepts (the list stays as it was when it
// accepts none).
void keepSupportedFormats(std::vector<DXGI_FORMAT>& List, const std::vector<DXGI_FORMAT>& Candidates,
                          const std::function<bool(DXGI_FORMAT)>& Supported) {
    // Keeps the order of Candidates. That order is a ranking, since the first entry left is the
    // one ChooseTargetFormats falls back to.
    std::vector<DXGI_FORMAT> kept;
    for (const DXGI_FORMAT f : Candidates)
        if (Supported(f)) kept.push_back(f);
    // An empty result is not stored, because the caller reads front() of the list, which needs at
    // least one entry.
    if (!kept.empty()) List = std::move(kept);
}

}  // namespace

// With a renderer the answer is its current lists, narrowed to what the device accepts once
// ChooseTargetFormats has run. Without one it is a fixed list, so formats can be offered before a
// renderer exists.
std::vector<DXGI_FORMAT> TQMX_D3D_Renderer::OfferedTargetFormats(const TQMX_D3D_Renderer* Renderer, bool Depth) {
    if (Renderer)
        return Depth ? Renderer->FD3D12_DXGI_Formats_Supported_DepthBuffers
                     : Renderer->FD3D12_DXGI_Formats_Supported_RenderTargets;
    return Depth ? std::vector<DXGI_FORMAT>{40, 45} : std::vector<DXGI_FORMAT>{28, 87, 24, 11, 10, 2};
}

void TQMX_D3D_Renderer::ChooseTargetFormats() {
    // Without a device nothing can be tested, so the lists and the chosen formats stay as they
    // are.
    if (!FD3D12_Device) return;
    const TGpuDevice& device = *FD3D12_Device;
    keepSupportedFormats(FD3D12_DXGI_Formats_Supported_RenderTargets, {28, 87, 24, 11, 10, 2},
                         [&](DXGI_FORMAT F) { return device.SupportsRenderTarget(TGpuFormat(F)); });
    keepSupportedFormats(FD3D12_DXGI_Formats_Supported_DepthBuffers, {40, 20, 45, 55},
                         [&](DXGI_FORMAT F) { return device.SupportsDepthStencil(TGpuFormat(F)); });
    // The wanted format when the device offers it, else its first; a wanted
    // one it does not offer is said in the log (and stays wanted: another
    // device may offer it).
    const auto choose = [](DXGI_FORMAT& Wanted, const std::vector<DXGI_FORMAT>& Offered, const char* What) {
        // Wanted is a reference to the stored setting. With 28 and 87 offered, a wanted 87 is
        // returned as it is; a wanted 24 is logged, stays 24 and gives 28; a wanted 0 means no
        // choice yet, so it becomes 28 without a log line.
        if (std::find(Offered.begin(), Offered.end(), Wanted) != Offered.end()) return Wanted;
        if (Wanted != 0)
            deviceLog(QStringLiteral("Renderer_Initialize: ") + QString::fromLatin1(What) + QStringLiteral(" format ") +
                      DXGI_FormatToString(Wanted, true) + QStringLiteral(" not offered by the device, ") +
                      DXGI_FormatToString(Offered.front(), true) + QStringLiteral(" used"));
        else
            Wanted = Offered.front();
        return Offered.front();
    };
    FD3D12_TextureFormat_BackbufferTexture = choose(FD3D12_TextureFormat_BackbufferTexture_Wanted,
                                                    FD3D12_DXGI_Formats_Supported_RenderTargets, "BackbufferTexture");
    FD3D12_TextureFormat_DepthBuffer =
        choose(FD3D12_TextureFormat_DepthBuffer_Wanted, FD3D12_DXGI_Formats_Supported_DepthBuffers, "DepthBuffer");
    // Runs after both choices because it passes on the depth format just chosen. Pipelines have to
    // match the sample count and depth format of the targets they draw to, so the shader manager
    // must learn of each change.
    if (FShaderManager)
        FShaderManager->SetRendererFormats(FDXGI_SampleDesc_MSAA, FDXGI_SampleDesc_NoMSAA,
                                           FD3D12_TextureFormat_DepthBuffer);
}

int32_t TQMX_D3D_Renderer::GetSupportedMultisamplingSampleDescs(DXGI_FORMAT Format,
                                                                std::vector<TGpuSampleDesc>& SampleDescs) {
    // Cleared before the device test, so a call without a device returns 0 and an empty list, not
    // the counts of an earlier device.
    SampleDescs.clear();
    if (!FD3D12_Device) return 0;
    // Vulkan has no quality levels: one level (quality 0) per count.
    const QString head =
        QStringLiteral("D3D12.Check.MSAA[") + DXGI_FormatToString(Format, false) + QStringLiteral("]: SampleCount ");
    for (const uint32_t count : FD3D12_Device->SupportedSampleCounts(TGpuFormat(Format))) {
        // Ends the loop and does not just skip one count, which relies on the device listing its
        // counts in ascending order. QMX_SelectMSAASampleDesc needs the same order for its search
        // from the back.
        if (count > 32) break;
        SampleDescs.push_back(TGpuSampleDesc{count, 0});
        DXCheckResult(S_OK, false, false, head + QString::number(count) + QStringLiteral(" Quality level 1"), true);
    }
    return int32_t(SampleDescs.size());
}

HRESULT TQMX_D3D_Renderer::D3D12_CommandManagers_Init() {
    // One row describes one manager. It holds the address of the owning pointer, not the manager,
    // so the loop below can create the object in place.
    struct TManagerRow {
        std::unique_ptr<TQMX_D3D12_Renderer_CommandManager>* Manager;
        const char* Name;
        int32_t Allocators;
        TGpuCommandListType Type;
        int32_t Priority;
        const char* LogText;
    };
    const TManagerRow rows[] = {
        {&FD3D12_CommandManager_Graphics_Owned, "FD3D12_CommandManager_Graphics", int32_t(FDXGI_BackbufferCount),
         TGpuCommandListType::Direct, GPU_COMMAND_QUEUE_PRIORITY_GLOBAL_REALTIME,
         "Renderer_Initialize: D3D12_CommandManager_Graphics.Init(Direct, Realtime/High)"},
        {&FD3D12_CommandManager_Copy_Owned, "FD3D12_CommandManager_Copy", 1, TGpuCommandListType::Copy,
         GPU_COMMAND_QUEUE_PRIORITY_NORMAL, "Renderer_Initialize: D3D12_CommandManager_Copy.Init(Copy, Normal)"},
        {&FD3D12_CommandManager_Video_Owned, "FD3D12_CommandManager_Video", 1, TGpuCommandListType::Copy,
         GPU_COMMAND_QUEUE_PRIORITY_NORMAL, "Renderer_Initialize: D3D12_CommandManager_Video.Init(Copy, Normal)"},
        {&FD3D12_CommandManager_VideoGraphicsDataEngine, "FD3D12_CommandManager_VideoGraphicsDataEngine", 1,
         TGpuCommandListType::Direct, GPU_COMMAND_QUEUE_PRIORITY_NORMAL,
         "Renderer_Initialize: D3D12_CommandManager_VideoGraphicsDataEngine.Init(Copy, Normal)"},
        {&FD3D12_CommandManager_LoaderThread_Compute, "FD3D12_CommandManager_LoaderThread_Compute", 1,
         TGpuCommandListType::Compute, GPU_COMMAND_QUEUE_PRIORITY_NORMAL,
         "Renderer_Initialize: D3D12_CommandManager_LoaderThread_Compute.Init(Compute, Normal)"},
        {&FD3D12_CommandManager_LoaderThread_Copy_Owned, "FD3D12_CommandManager_LoaderThread_Copy", 1,
         TGpuCommandListType::Copy, GPU_COMMAND_QUEUE_PRIORITY_NORMAL,
         "Renderer_Initialize: D3D12_CommandManager_LoaderThread_Copy.Init(Copy, Normal)"},
        {&FD3D12_CommandManager_ShaderManager_Copy, "FD3D12_CommandManager_ShaderManager_Copy", 1,
         TGpuCommandListType::Copy, GPU_COMMAND_QUEUE_PRIORITY_NORMAL,
         "Renderer_Initialize: D3D12_CommandManager_ShaderManager_Copy.Init(Copy, Normal)"},
        {&FD3D12_CommandManager_Readback, "FD3D12_CommandManager_Readback", 1, TGpuCommandListType::Copy,
         GPU_COMMAND_QUEUE_PRIORITY_NORMAL, "Renderer_Initialize: D3D12_CommandManager_Readback.Init(Copy, Normal)"},
    };
    for (const TManagerRow& row : rows) {
        // An existing manager is initialised again and not replaced, so plain pointers to it stay
        // valid over a repeated call.
        if (!*row.Manager) *row.Manager = std::make_unique<TQMX_D3D12_Renderer_CommandManager>();
        const HRESULT hr = (*row.Manager)
                               ->Init(QString::fromLatin1(row.Name), FD3D12_Device.get(), row.Allocators, row.Type,
                                      nullptr, row.Priority, 0, 0);
        DXCheckResult(hr, false, true, QString::fromLatin1(row.LogText));
        // A frame the GPU has not finished within a few seconds never will
        // (a shader's loop without end): the device is lost as a hung one.
        if (row.Manager == &FD3D12_CommandManager_Graphics_Owned)
            (*row.Manager)->SetWaitTimes(cFrameWaitReportMS, cFrameWaitTimeOutMS, true);
        // A new graphics queue: the swap chain made for the old one goes.
        if (row.Manager == &FD3D12_CommandManager_Graphics_Owned && hr == S_OK) {
            // The render targets refer to the swap chain's buffers and so go before it.
            // D3D12_ReleaseDeviceObjects keeps the same order.
            D3D12_SwapChainRenderTargets_Release();
            FDXGI_SwapChain.reset();
        }
    }
    // Plain pointers that own nothing, set once the loop has created the managers.
    // D3D12_ReleaseDeviceObjects sets them to null before it destroys the objects behind them.
    FD3D12_CommandManager_Graphics = FD3D12_CommandManager_Graphics_Owned.get();
    FD3D12_CommandManager_Copy = FD3D12_CommandManager_Copy_Owned.get();
    FD3D12_CommandManager_Video = FD3D12_CommandManager_Video_Owned.get();
    FD3D12_CommandManager_LoaderThread_Copy = FD3D12_CommandManager_LoaderThread_Copy_Owned.get();
    return S_OK;
}

// Serves as the CreateDevice callback set in UseOwnDeviceBackend. The order matters: the client
// size is settled before the frame targets are made, and the shader manager is bound last, when
// the device, root signatures and targets exist.
HRESULT TQMX_D3D_Renderer::D3D12_DeviceSection() {
    HRESULT result = D3D12_CreateDeviceAndProbe();
    // Step 20: the render window's client size. A back buffer of its own
    // size (an export's video size) that fits into it is the top left part
    // of the window's frames; a larger one is drawn offscreen at its size.
    QSize client = CallOr(OutputWindowServices().OutputWindowClientSize, QSize(640, 360));
    // Both values are loaded once, so the comparison and the size taken over below work with the
    // same numbers even if the settings change in between.
    const QSize own(FIndependantBackbufferWidth.load(), FIndependantBackbufferHeight.load());
    // One side that is too large is enough. In a 1280x720 window, 1920x1080 and also 1000x800 are
    // drawn offscreen at their own size, while 640x360 fits and the frame keeps 1280x720.
    FIndependantBackbufferOffscreen =
        FUseIndependantBackbufferSize.load() && (own.width() > client.width() || own.height() > client.height());
    if (FIndependantBackbufferOffscreen) client = own;
    // A window without a client area, such as a minimised one, can report 0x0. Textures need at
    // least one pixel each way, so the size becomes 1x1.
    FRenderWindowClientWidth = std::max(1, client.width());
    FRenderWindowClientHeight = std::max(1, client.height());
    // Step 22: descriptor heaps and null descriptors, then the root signatures.
    D3D12_DescriptorHeaps_Create();
    D3D12_RootSignatures_Create();
    // Steps 21 to 24: the frame's render target and its read-back.
    result = D3D12_FrameTargets_Create();
    // Leaves before the scissor rectangle, the quads and the shader manager's binding, so none of
    // them is set up for a frame without targets.
    if (Failed(result)) return result;
    // Covers the largest texture size and not the frame's, so the rectangle need not follow a
    // change of the render size.
    FD3D12_ScissorRect = TGpuRect{0, 0, FMaxTextureSize, FMaxTextureSize};
    D3D12_BaseQuads_Create();
    // Step 26's binding of the shader manager to the device.
    if (FShaderManager) FShaderManager->Shaders_Init(FD3D12_Device);
    return S_OK;
}

// Works in two stages. With ReleaseDevice false only the frame's targets, read-backs, timer and
// overlay objects go, and the device stays open for the next D3D12_CreateDeviceAndProbe. With true
// the rest follows, down to the device.
void TQMX_D3D_Renderer::D3D12_ReleaseDeviceObjects(bool ReleaseDevice) {
    if (!FD3D12_Device) return;
    // Whatever the frame used is released when nothing runs on the GPU.
    FD3D12_Device->WaitIdle();
    // The complete lock parks the render thread between frames, so no frame
    // is being recorded here.
    ReleaseComposeObjects();                                      // freeze screen and black screen
    if (InfoStr_QMXFont) InfoStr_QMXFont->DeleteDeviceObjects();  // the information font
    Logo_Texture.Release();                                       // the logo
    FFrameCurrent.reset();
    FFrameTarget.reset();
    FFrameReadback.reset();
    FSwapChainReadback.reset();
    FPassTimer.Release();
    FFrameRTVHeap.reset();
    // The tracked state described the target released above, so it returns to its starting value
    // together with it.
    FFrameTargetState = GPU_RESOURCE_STATE_COMMON;
    if (!ReleaseDevice) return;
    // NGX was initialised for this device and must be shut down while the device still exists.
    // DLSS_Release does not take the manager's lock itself.
    if (FDLSS_Manager) FDLSS_Manager->DLSS_Release();  // DLSS
    // The base techniques' pipelines and root signatures go before the device.
    D3D12_BaseShaderTechniques_Release();
    D3D12_SwapChainRenderTargets_Release();
    // Goes before the command managers below, because the swap chain was made for the graphics
    // manager's queue.
    FDXGI_SwapChain.reset();
    D3D12_RootSignatures_Release();
    D3D12_DescriptorHeaps_Release();
    FD3D12_VertexData_Quad.SetToNil();
    FD3D12_VertexData_Quad_Object.SetToNil();
    // Cleared before the owners are reset, so these four never point to a destroyed manager.
    FD3D12_CommandManager_Graphics = nullptr;
    FD3D12_CommandManager_Copy = nullptr;
    FD3D12_CommandManager_Video = nullptr;
    FD3D12_CommandManager_LoaderThread_Copy = nullptr;
    // Lists the same eight managers as the table in D3D12_CommandManagers_Init. One added there
    // has to be added here too, or it would still hold objects of a device that is being let go.
    for (auto* m : {&FD3D12_CommandManager_Graphics_Owned, &FD3D12_CommandManager_Copy_Owned,
                    &FD3D12_CommandManager_Video_Owned, &FD3D12_CommandManager_VideoGraphicsDataEngine,
                    &FD3D12_CommandManager_LoaderThread_Compute, &FD3D12_CommandManager_LoaderThread_Copy_Owned,
                    &FD3D12_CommandManager_ShaderManager_Copy, &FD3D12_CommandManager_Readback})
        m->reset();
    // Waits a second time because the releases since the first wait may have given the GPU more
    // work.
    FD3D12_Device->WaitIdle();
    // The empty pointer is also a signal: the next D3D12_CreateDeviceAndProbe opens a new device,
    // and a repeated call of this method returns at once.
    FD3D12_Device.reset();
}
