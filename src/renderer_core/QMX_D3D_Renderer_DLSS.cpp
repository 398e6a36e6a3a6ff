// The DLSS manager and its instances. NGX is reached only through the
// renderer-tools library's entry points, always under the manager's lock.

#include "renderer_core/QMX_D3D_Renderer_DLSS.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"

#include <cmath>
#include <vector>

namespace {

// Keeps the NGX session of one device and a registry of DLSS instances, each holding its own NGX
// parameter block and feature. The calls build on each other: DLSS_Init must succeed first, then
// DLSS_QueryOptimalSettings fills the table of render sizes for an output size, DLSS_CreateFeature
// picks an input size from that table, and DLSS_EvaluateFeature runs the feature on a command
// list. The instance methods take the manager's lock while they work, and messages from both types
// end in the manager's Hint. An NGX entry point is tested for null before it is called.
constexpr int32_t cDLSS_NGX_Success = 1;

// The lock is left on every way out.
struct TDLSSManagerLock {
    // The pointer is used unchecked here and in the destructor, so callers test
    // FAssigned_DLSS_Manager first. The manager has to outlive the scope. Scopes nest on one
    // thread (DLSS_QueryOptimalSettings calls Reset), so the lock must allow re-entry.
    explicit TDLSSManagerLock(TZEL_Renderer_DLSS_Manager* M) : Manager(M) { Manager->Enter(); }
    ~TDLSSManagerLock() { Manager->Leave(); }
    TZEL_Renderer_DLSS_Manager* Manager;
};

}  // namespace

// Indexed by the quality mode's number and used for log text. The loops and the "% 5" elsewhere
// rely on exactly five entries, in the order of the mode values.
const char* const cNVSDK_NGX_PerfQuality_Names[5] = {"Max Performance", "Balanced", "Max Quality", "Ultra Performance",
                                                     "Ultra Quality"};

// ---------------------------------------------------------------------------
// Manager

TZEL_Renderer_DLSS_Manager::~TZEL_Renderer_DLSS_Manager() {
    // The manager owns its instances. The map is swapped out first, so the loop walks a private
    // copy while each instance's destructor comes back to this manager through Reset.
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    std::map<QString, TZEL_Renderer_DLSS_Instance*> instances;
    instances.swap(FInstances);
    for (auto& [id, instance] : instances) delete instance;
}

void TZEL_Renderer_DLSS_Manager::Hint(const QString& Text) {
    // Holds just the newest message; each call replaces the one before.
    FLastHintStr = Text;
    RendererLogOrHintText(Text, true, false, QStringLiteral("ZEL DLSS Manager"));
}

bool TZEL_Renderer_DLSS_Manager::DLSS_Init(void* InDevice, const QString& InApplicationDataPath) {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    try {
        // A repeated call for the same device costs nothing and keeps the session. Another device
        // falls through, so that the old session is released before a new one starts.
        if (FnvSDK_NGX_Available && InDevice == FnvSDK_NGX_mDevice) return true;
        if (!ZEL_Renderer_Tools_nvSDK_NGX_Init) {
            FnvSDK_NGX_Available = false;
            Hint(QStringLiteral("Init: FAILED: Function nvSDK_NGX_DLSS_Init() not assigned"));
            return false;
        }
        DLSS_Release();
        // A named local, because the pointer from c_str() must stay valid during the NGX call.
        const std::u16string path = InApplicationDataPath.toStdU16String();
        const int32_t result = ZEL_Renderer_Tools_nvSDK_NGX_Init(InDevice, path.c_str());
        if (result == cDLSS_NGX_Success) {
            // Both fields are set before the Hint below, since NVSDK_NGX_ErrorMessage gives the
            // real message text only while DLSS counts as available. After a failed init the same
            // Hint reads "DLSS not available" with the result number.
            FnvSDK_NGX_mDevice = InDevice;
            FnvSDK_NGX_Available = true;
        }
        Hint(QStringLiteral("Init: ") + NVSDK_NGX_ErrorMessage(uint32_t(result)));
    } catch (...) {
        FnvSDK_NGX_Available = false;
        Hint(QStringLiteral("Init exception: ") + ExceptionText(std::current_exception()));
    }
    return FnvSDK_NGX_Available;
}

void TZEL_Renderer_DLSS_Manager::DLSS_Release() {
    if (!FnvSDK_NGX_Available) return;
    // Clears the state when the function is left, even by an exception. It must not happen
    // earlier: the Hint at the end still needs FnvSDK_NGX_Available to be true to translate the
    // release result.
    struct TClear {
        TZEL_Renderer_DLSS_Manager* M;
        ~TClear() {
            M->FnvSDK_NGX_Available = false;
            M->FnvSDK_NGX_mDevice = nullptr;
        }
    } clear{this};
    const int32_t result = ZEL_Renderer_Tools_nvSDK_NGX_Release ? ZEL_Renderer_Tools_nvSDK_NGX_Release() : 0;
    Hint(QStringLiteral("Release: ") + NVSDK_NGX_ErrorMessage(uint32_t(result)));
}

QString TZEL_Renderer_DLSS_Manager::NVSDK_NGX_ErrorMessage(uint32_t NVSDK_NGX_Result) {
    if (!FnvSDK_NGX_Available)
        return QStringLiteral("DLSS not available (ngxResult: ") + QString::number(NVSDK_NGX_Result) + u')';
    QString text;
    try {
        // Room for 500 UTF-16 units (1000 bytes / 2), all zero at the start. The text is read from
        // this buffer, not from p, so it counts only if the entry point writes in place.
        std::vector<char16_t> buffer(1000 / sizeof(char16_t), u'\0');
        char16_t* p = buffer.data();
        if (ZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage &&
            ZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage(int32_t(NVSDK_NGX_Result), &p) == cDLSS_NGX_Success) {
            // Forces a terminator, because fromUtf16 without a length reads up to the first zero.
            buffer.back() = u'\0';
            text = QString::fromUtf16(buffer.data());
        }
    } catch (...) {
        Hint(QStringLiteral("NVSDK_NGX_ErrorMessage exception: ") + ExceptionText(std::current_exception()));
    }
    // Empty when the entry point is not bound, reports failure or throws; callers then log their
    // prefix alone.
    return text;
}

bool TZEL_Renderer_DLSS_Manager::Instance_Create(TZEL_Renderer_DLSS_Instance*& DLSS_Instance,
                                                 const QString& InstanceName) {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    // A pointer that is already set counts as success and is left alone, so callers can call this
    // repeatedly without making a second instance. They must pass a null pointer to get a new one.
    if (DLSS_Instance) return true;
    auto* instance = new TZEL_Renderer_DLSS_Instance(this);
    instance->FInstanceID = QString::number(FActualInstanceID);
    instance->FInstanceName =
        QStringLiteral("DLSS_Instance[ID:") + instance->FInstanceID + QStringLiteral(" Name:") + InstanceName + u']';
    FInstances.emplace(instance->FInstanceID, instance);
    // The counter only goes up here, so freeing an instance does not make its ID available to a
    // later one.
    ++FActualInstanceID;
    FDLSS_Active = true;
    DLSS_Instance = instance;
    return true;
}

bool TZEL_Renderer_DLSS_Manager::Instance_FreeAndNil(TZEL_Renderer_DLSS_Instance*& DLSS_Instance) {
    if (!DLSS_Instance) return false;
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    bool result = false;
    const auto it = FInstances.find(DLSS_Instance->FInstanceID);
    // The address is compared as well as the ID, so an entry belonging to another object is not
    // erased. The result says whether the instance was registered; the object is deleted and the
    // caller's pointer cleared either way.
    if (it != FInstances.end() && it->second == DLSS_Instance) {
        FInstances.erase(it);
        result = true;
    }
    delete DLSS_Instance;
    DLSS_Instance = nullptr;
    // Active means that at least one instance is registered, so freeing the last one turns it off.
    FDLSS_Active = !FInstances.empty();
    return result;
}

bool TZEL_Renderer_DLSS_Manager::GetInstanceByID(TZEL_Renderer_DLSS_Instance*& DLSS_Instance,
                                                 const QString& InstanceID) {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    const auto it = FInstances.find(InstanceID);
    // When the ID is unknown the caller's pointer keeps its old value, so the return value has to
    // be checked. A pointer handed out here still belongs to the manager.
    if (it == FInstances.end()) return false;
    DLSS_Instance = it->second;
    return true;
}

bool TZEL_Renderer_DLSS_Manager::GetInstanceByIndx(TZEL_Renderer_DLSS_Instance*& DLSS_Instance, int32_t Index) {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    if (Index < 0 || Index >= int32_t(FInstances.size())) return false;
    // The index follows the map's order, which sorts IDs as text and not as numbers: with IDs 1, 2
    // and 10, index 1 gives 10. Creating or freeing an instance can shift the positions.
    auto it = FInstances.begin();
    std::advance(it, Index);
    DLSS_Instance = it->second;
    return true;
}

// ---------------------------------------------------------------------------
// Instance

TZEL_Renderer_DLSS_Instance::TZEL_Renderer_DLSS_Instance(TZEL_Renderer_DLSS_Manager* Manager)
    : FAssigned_DLSS_Manager(Manager) {
    // Clears sizes and the mode table without releasing anything in NGX.
    Reset(false, false);
}

TZEL_Renderer_DLSS_Instance::~TZEL_Renderer_DLSS_Instance() {
    // An exception leaving a destructor would end the program, so a failing release is swallowed
    // here.
    try {
        Reset(true, true);
    } catch (...) {
    }
    FAssigned_DLSS_Manager = nullptr;
}

void TZEL_Renderer_DLSS_Instance::Hint(const QString& Text) {
    if (FAssigned_DLSS_Manager) FAssigned_DLSS_Manager->Hint(Text);
}

// Leaves the bracket open on purpose of the callers' texts, which go on with ")" and the outcome.
// It names the stored mode and output size, so those must be set before it is called.
QString TZEL_Renderer_DLSS_Instance::Prefix(const char* Operation) const {
    return FInstanceName + u'.' + QLatin1String(Operation) + u'(' + QString::number(FOutputWidth) + u'x' +
           QString::number(FOutputHeight) + QStringLiteral(" @") +
           QLatin1String(cNVSDK_NGX_PerfQuality_Names[size_t(FPerfQualityValue) % 5]);
}

void TZEL_Renderer_DLSS_Instance::Reset(bool DoReleaseParams, bool DoReleaseFeature) {
    if (!FAssigned_DLSS_Manager) return;
    TDLSSManagerLock lock(FAssigned_DLSS_Manager);
    // With an output size of 0, DLSS_CreateFeature refuses to work until DLSS_QueryOptimalSettings
    // has run again.
    FOutputWidth = 0;
    FOutputHeight = 0;
    FPerfQualitySettings.fill(TZEL_Renderer_DLSS_PerfQualitySettings{});
    if (DoReleaseParams && FpNGX_Params) {
        // Sets the handle to null after the release call, even if that call throws, so a later
        // Reset cannot release it twice. The feature below is treated the same way.
        struct TNil {
            void*& P;
            ~TNil() { P = nullptr; }
        } nil{FpNGX_Params};
        if (ZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter) ZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter(&FpNGX_Params);
    }
    if (DoReleaseFeature && FpNGX_Feature) {
        struct TNil {
            void*& P;
            ~TNil() { P = nullptr; }
        } nil{FpNGX_Feature};
        if (ZEL_Renderer_Tools_nvSDK_NGX_Release_Feature) ZEL_Renderer_Tools_nvSDK_NGX_Release_Feature(&FpNGX_Feature);
    }
}

HRESULT TZEL_Renderer_DLSS_Instance::DLSS_QueryOptimalSettings(uint32_t OutputWidth, uint32_t OutputHeight) {
    if (!FAssigned_DLSS_Manager || !FAssigned_DLSS_Manager->Nv_DLSS_Available()) return E_NOINTERFACE;
    TDLSSManagerLock lock(FAssigned_DLSS_Manager);
    // The old feature was made for the previous output size and is released; the parameter block
    // is kept for the queries below. Reset also zeroes the size, so the new one must be stored
    // after it.
    Reset(false, true);
    FOutputWidth = OutputWidth;
    FOutputHeight = OutputHeight;
    // Declared outside the try block so that the handler can name the mode that threw.
    QString prefix;
    try {
        for (int32_t q = 0; q < 5; ++q) {
            TZEL_Renderer_DLSS_PerfQualitySettings& r = FPerfQualitySettings[size_t(q)];
            prefix = FInstanceName + QStringLiteral(".DLSS_QueryOptimalSettings(") + QString::number(OutputWidth) +
                     u'x' + QString::number(OutputHeight) + QStringLiteral(" @") +
                     QLatin1String(cNVSDK_NGX_PerfQuality_Names[q]);
            // The sizes are written straight into the mode's table entry. An entry point that is
            // not bound yields a value other than cDLSS_NGX_Success, so the mode stays not
            // allowed, as Reset left it.
            const int32_t result =
                ZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings
                    ? ZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings(
                          &FpNGX_Params, OutputWidth, OutputHeight, q, &r.RenderOptimalWidth, &r.RenderOptimalHeight,
                          &r.RenderMaxWidth, &r.RenderMaxHeight, &r.RenderMinWidth, &r.RenderMinHeight, &r.Sharpness)
                    : int32_t(0xBAD00007u);
            if (result == cDLSS_NGX_Success) {
                r.Allowed = r.RenderOptimalWidth != 0 && r.RenderOptimalHeight != 0;
                // Dynamic resolution needs a range in at least one direction. Min 960x540 with max
                // 1920x1080 qualifies; min and max both 1280x720 do not.
                r.Allowed_Dynamic =
                    r.Allowed && !(r.RenderMaxWidth == r.RenderMinWidth && r.RenderMaxHeight == r.RenderMinHeight);
                if (r.Allowed)
                    Hint(prefix + QStringLiteral("): OK -> Optimum[") + QString::number(r.RenderOptimalWidth) + u'x' +
                         QString::number(r.RenderOptimalHeight) + QStringLiteral("] Min[") +
                         QString::number(r.RenderMinWidth) + u'x' + QString::number(r.RenderMinHeight) +
                         QStringLiteral("] Max[") + QString::number(r.RenderMaxWidth) + u'x' +
                         QString::number(r.RenderMaxHeight) + QStringLiteral("] Sharpness[") +
                         FloatToStrTrim(r.Sharpness, true, 3, true) + u']');
                else
                    Hint(prefix + QStringLiteral("): Not available"));
            } else {
                Hint(prefix + QStringLiteral("): ") + FAssigned_DLSS_Manager->NVSDK_NGX_ErrorMessage(uint32_t(result)));
            }
        }
    } catch (...) {
        Hint(prefix + QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return E_UNEXPECTED;
    }
    // Success means that the five queries ran, not that a mode is usable; Allowed tells that for
    // each mode.
    return 0;
}

HRESULT TZEL_Renderer_DLSS_Instance::DLSS_CreateFeature(void* CommandList,
                                                        TNVSDK_NGX_PerfQuality_Value PerfQualityValue,
                                                        float InputScaling, int32_t ContentIsHDR, bool DepthInverted,
                                                        float DepthScale, bool EnableSharpening,
                                                        bool EnableAutoExposure) {
    if (!FAssigned_DLSS_Manager || !FAssigned_DLSS_Manager->Nv_DLSS_Available()) return E_NOINTERFACE;
    TDLSSManagerLock lock(FAssigned_DLSS_Manager);
    // Wraps the mode into the table, for example 7 becomes 2. It is stored before Prefix is
    // called, so the log names the new mode.
    FPerfQualityValue = TNVSDK_NGX_PerfQuality_Value(int32_t(PerfQualityValue) % 5);
    const QString prefix = Prefix("DLSS_CreateFeature");
    try {
        if (FOutputWidth == 0 || FOutputHeight == 0) {
            Hint(prefix + QStringLiteral(") error: No output size set (DLSS_QueryOptimalSettings() not called)"));
            return E_INVALIDARG;
        }
        const TZEL_Renderer_DLSS_PerfQualitySettings& r = FPerfQualitySettings[size_t(FPerfQualityValue)];
        // A mode whose query failed still has zero sizes and is refused here. This also keeps the
        // division for FInputScaling away from zero.
        if (!r.RenderOptimalWidth || !r.RenderOptimalHeight || !r.RenderMinWidth || !r.RenderMinHeight ||
            !r.RenderMaxWidth || !r.RenderMaxHeight) {
            Hint(prefix + QStringLiteral(") error: Mode not available"));
            return E_INVALIDARG;
        }
        // Scales the optimal side, drops the fraction and clamps to the mode's range. With optimal
        // 1280, min 960 and max 1920, a scaling of 0.5 gives 640 and is raised to 960.
        const auto side = [InputScaling](uint32_t Optimal, uint32_t Min, uint32_t Max) {
            double v = std::trunc(double(Optimal) * double(InputScaling));
            if (v < double(Min)) v = Min;
            if (v > double(Max)) v = Max;
            return uint32_t(v);
        };
        FInputWidth = side(r.RenderOptimalWidth, r.RenderMinWidth, r.RenderMaxWidth);
        FInputHeight = side(r.RenderOptimalHeight, r.RenderMinHeight, r.RenderMaxHeight);
        // Stores the scaling really reached, taken from the width after clamping: 960 / 1280 is
        // 0.75 where 0.5 was asked for.
        FInputScaling = float(double(FInputWidth) / double(r.RenderOptimalWidth));
        FContentIsHDR = ContentIsHDR;
        FDepthInverted = DepthInverted;
        FDepthScale = DepthScale;
        FEnableSharpening = EnableSharpening;
        FEnableAutoExposure = EnableAutoExposure;
        // A feature still alive goes first: NGX would otherwise keep it and
        // its memory for the rest of the run.
        if (FpNGX_Feature) {
            struct TNil {
                void*& P;
                ~TNil() { P = nullptr; }
            } nil{FpNGX_Feature};
            if (ZEL_Renderer_Tools_nvSDK_NGX_Release_Feature)
                ZEL_Renderer_Tools_nvSDK_NGX_Release_Feature(&FpNGX_Feature);
        }
        // The feature and parameter handles go in by address, so NGX can fill them in;
        // DLSS_EvaluateFeature passes the same two on.
        const int32_t result =
            ZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature
                ? ZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature(
                      CommandList, &FpNGX_Feature, &FpNGX_Params, FInputWidth, FInputHeight, FOutputWidth,
                      FOutputHeight, ContentIsHDR, uint8_t(DepthInverted), DepthScale, uint8_t(EnableSharpening),
                      uint8_t(EnableAutoExposure), int32_t(FPerfQualityValue))
                : int32_t(0xBAD00007u);
        Hint(prefix + QStringLiteral("): ") + FAssigned_DLSS_Manager->NVSDK_NGX_ErrorMessage(uint32_t(result)));
        return result == cDLSS_NGX_Success ? 0 : E_FAIL;
    } catch (...) {
        Hint(prefix + QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return E_UNEXPECTED;
    }
}

HRESULT TZEL_Renderer_DLSS_Instance::DLSS_EvaluateFeature(void* CommandList, void* OutputColorResource,
                                                          void* InputColorResource, void* motionVectorsResource,
                                                          void* depthResource, void* exposureResource, uint32_t inWidth,
                                                          uint32_t inHeight, bool bResetAccumulation, float flSharpness,
                                                          float jitterOffset_X, float jitterOffset_Y, float mVScale_X,
                                                          float mVScale_Y) {
    if (!FAssigned_DLSS_Manager || !FAssigned_DLSS_Manager->Nv_DLSS_Available()) return E_NOINTERFACE;
    TDLSSManagerLock lock(FAssigned_DLSS_Manager);
    const QString prefix = Prefix("DLSS_EvaluateFeature");
    try {
        // Any value outside -1 to 1, such as 2, selects the mode's own sharpness from the table;
        // -1 and 1 themselves are passed on.
        if (flSharpness < -1.0f || flSharpness > 1.0f) flSharpness = PerfQualitySettingsCurrent()->Sharpness;
        // A zero side stands for the input size chosen in DLSS_CreateFeature. Each side is
        // replaced separately.
        if (inWidth == 0) inWidth = FInputWidth;
        if (inHeight == 0) inHeight = FInputHeight;
        // Only a pair of zeros means "not given" and becomes 1, 1. A single zero is kept, so 0 and
        // 2 reach NGX unchanged.
        if (mVScale_X == 0.0f && mVScale_Y == 0.0f) mVScale_X = mVScale_Y = 1.0f;
        const int32_t result =
            ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate
                ? ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate(
                      CommandList, &FpNGX_Feature, &FpNGX_Params, InputColorResource, OutputColorResource,
                      motionVectorsResource, depthResource, exposureResource, inWidth, inHeight,
                      uint8_t(bResetAccumulation), flSharpness, jitterOffset_X, jitterOffset_Y, mVScale_X, mVScale_Y)
                : int32_t(0xBAD00007u);
        if (result == cDLSS_NGX_Success) {
            // The output is written by unordered access: later passes wait.
            if (CommandList && OutputColorResource)
                static_cast<zelgpu::TGpuGraphicsCommandList*>(CommandList)
                    ->UAVBarrier(static_cast<zelgpu::TGpuResource*>(OutputColorResource));
            return 0;
        }
        // Only a failed evaluation is logged; a successful one has already returned without a
        // message.
        Hint(prefix + QStringLiteral("): ") + FAssigned_DLSS_Manager->NVSDK_NGX_ErrorMessage(uint32_t(result)));
        return E_FAIL;
    } catch (...) {
        Hint(prefix + QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return E_UNEXPECTED;
    }
}
