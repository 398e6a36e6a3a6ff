#include "app/App_ScreenSettings.h"

#include "app/App_FatalFailure.h"
#include "app/App_Media.h"
#include "audio/AudioLibraries.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "platform/PlatformGraphics.h"
#include "platform/PlatformVulkanDriverPreload.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_core/QMX_D3D_Renderer_Unit.h"
#include "renderer_foundation/GetDXVerUnit.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "services/ScreenSettingsServices.h"
#include "video/QMX_GlobalVideoObjectsManager.h"
#include "visual/Mirevo_Manager.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace {

const QString cScreenSettingsFullscreenKey = QStringLiteral("FullscreenMode_Index");

// The enumeration the page reads while the renderer has none of its own.
// Asking the machine creates a Vulkan instance, so the answers of one filling
// of the page share one look; a later one sees changed adapters or screens.
TQMX_D3D_Renderer_Enumeration& screenSettingsEnumeration() {
    static std::unique_ptr<TQMX_D3D_Renderer_Enumeration> enumeration;
    static QElapsedTimer lastLook;
    // The renderer's own lists once it has them; a renderer without lists
    // yet enumerates (without a device) before the page shows them.
    if (TQMX_D3D_Renderer* renderer = GlobalRenderer.load(); renderer && renderer->Enumeration()) {
        static QElapsedTimer lastRendererLook;
        if (renderer->Enumeration()->GetFullscreenModesCount() == 0 &&
            (!lastRendererLook.isValid() || lastRendererLook.elapsed() > 1000)) {
            renderer->Renderer_EnumerateD3DAdapter(renderer->Fullscreen());
            lastRendererLook.start();
        }
        if (renderer->Enumeration()->GetFullscreenModesCount() > 0) return *renderer->Enumeration();
    }
    if (!enumeration) enumeration = std::make_unique<TQMX_D3D_Renderer_Enumeration>();
    if (!lastLook.isValid() || lastLook.elapsed() > 1000) {
        enumeration->DXGI_Enumerate();
        lastLook.start();
    }
    return *enumeration;
}

std::vector<TScreenSettingsAdapter> screenSettingsAdapters() {
    std::vector<TScreenSettingsAdapter> adapters;
    const TQMX_D3D_Renderer_Enumeration& enumeration = screenSettingsEnumeration();
    for (const TQMX_DXGIAdapterInfos& adapter : enumeration.FDXGI_AdapterInfos) {
        TScreenSettingsAdapter entry{adapter.Description(), {}};
        for (int o = 0; o < adapter.OutputCount(); ++o) entry.Outputs << adapter.OutputDescription(o);
        adapters.push_back(entry);
    }
    return adapters;
}

const QString cScreenSettingsAntialiasingKey = QStringLiteral("AntialiasingMode_Wanted");
const QString cScreenSettingsSwapChainKey = QStringLiteral("SwapChainFormat_Index");
const QString cScreenSettingsDepthKey = QStringLiteral("D3D12_TextureFormat_DepthBuffer");
const QString cScreenSettingsBackbufferTextureKey = QStringLiteral("D3D12_TextureFormat_BackbufferTexture");

// A format by its name without prefix ("R8G8B8A8_UNORM").
QString screenSettingsFormatName(DXGI_FORMAT Format) {
    const QString name = DXGI_FormatToString(Format, false);
    return name.startsWith(QLatin1String("DXGI_FORMAT_")) ? name.mid(12) : name;
}

// The formats a format list offers: the renderer's swap-chain candidates,
// the depth-buffer and back-buffer texture formats its device offers.
std::vector<DXGI_FORMAT> screenSettingsFormats(const QString& Key) {
    if (Key == cScreenSettingsSwapChainKey) return screenSettingsEnumeration().FDXGI_SwapchainFormatList;
    if (Key == cScreenSettingsDepthKey) return TQMX_D3D_Renderer::OfferedTargetFormats(GlobalRenderer.load(), true);
    if (Key == cScreenSettingsBackbufferTextureKey)
        return TQMX_D3D_Renderer::OfferedTargetFormats(GlobalRenderer.load(), false);
    return {};
}

// The antialiasing modes the running renderer's device offers (the visible
// ones of its table, in its order): the page's list shows them, so its item
// indexes are translated to the table's.
std::vector<int> screenSettingsAntialiasingModes() {
    std::vector<int> modes;
    TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
    if (!renderer) return modes;
    for (int n = 0; n < renderer->GetAntialiasingModes_Count(); ++n)
        if (const TQMX_Renderer_AntialiasingMode* mode = renderer->GetAntialiasingModePtr(n); mode && mode->Visible)
            modes.push_back(n);
    return modes;
}

// Values of the page that other owners than the visual output manager keep
// and store: the video loader's two pauses (the video objects manager) and
// whether the remote commands' ID input shows on screen (its manager; the
// page's key is the stored one, the box shows its inverse).
const QString cScreenSettingsSleepPerFrameKey = QStringLiteral("SleepTime_forVideoThread_PerFrame_InPreloadArea");
const QString cScreenSettingsSleepSerializerKey = QStringLiteral("SleepTime_VideoLoaderSerializer");
const QString cScreenSettingsHideIDStringKey = QStringLiteral("HideIDString");

bool screenSettingsOtherOwner(const QString& Key) {
    if (Key == cScreenSettingsSleepPerFrameKey || Key == cScreenSettingsSleepSerializerKey)
        return GlobalVideoObjectsManager != nullptr;
    if (Key == cScreenSettingsHideIDStringKey) return ZEL_RemoteCommands_Manager != nullptr;
    return false;
}

QVariant screenSettingsOtherOwnerValue(const QString& Key) {
    if (Key == cScreenSettingsSleepPerFrameKey)
        return GlobalVideoObjectsManager->SleepTime_forVideoThread_PerFrame_InPreloadArea();
    if (Key == cScreenSettingsSleepSerializerKey) return GlobalVideoObjectsManager->SleepTime_VideoLoaderSerializer();
    return ZEL_RemoteCommands_Manager->HideIDString();
}

void screenSettingsSetOtherOwnerValue(const QString& Key, const QVariant& Value) {
    if (Key == cScreenSettingsSleepPerFrameKey)
        GlobalVideoObjectsManager->SetSleepTime_forVideoThread_PerFrame_InPreloadArea(Value.toInt());
    else if (Key == cScreenSettingsSleepSerializerKey)
        GlobalVideoObjectsManager->SetSleepTime_VideoLoaderSerializer(Value.toInt());
    else
        ZEL_RemoteCommands_Manager->SetHideIDString(Value.toBool());
}

}  // namespace

void InstallScreenSettingsServices() {
    TScreenSettingsServices settings = ScreenSettingsServices();
    settings.GraphicsAdapters = &screenSettingsAdapters;
    // The fullscreen mode belongs to the renderer's enumeration; the other
    // values the program takes while it runs, to the visual output manager.
    settings.ScreenSettingAvailable = [](const QString& Key) {
        return Key == cScreenSettingsFullscreenKey || screenSettingsOtherOwner(Key) ||
               (GlobalMirevoManager.load() && TMirevoManager::ScreenSettingTakesEffect(Key));
    };
    settings.ScreenSetting = [](const QString& Key) -> QVariant {
        if (Key == cScreenSettingsFullscreenKey) return screenSettingsEnumeration().FFullscreenMode_Index;
        if (screenSettingsOtherOwner(Key)) return screenSettingsOtherOwnerValue(Key);
        TMirevoManager* manager = GlobalMirevoManager.load();
        if (Key == cScreenSettingsAntialiasingKey) {
            const std::vector<int> modes = screenSettingsAntialiasingModes();
            const QVariant wanted = manager ? manager->ScreenSetting(Key) : QVariant();
            const auto at = std::find(modes.begin(), modes.end(), wanted.isValid() ? wanted.toInt() : -1);
            return at == modes.end() ? 0 : int(at - modes.begin());
        }
        return manager ? manager->ScreenSetting(Key) : QVariant();
    };
    settings.SetScreenSetting = [](const QString& Key, const QVariant& Value) {
        if (Key == cScreenSettingsFullscreenKey) {
            screenSettingsEnumeration().SetFullscreenMode_Index(Value.toInt());
            return;
        }
        if (screenSettingsOtherOwner(Key)) {
            screenSettingsSetOtherOwnerValue(Key, Value);
            return;
        }
        if (Key == cScreenSettingsAntialiasingKey) {
            const std::vector<int> modes = screenSettingsAntialiasingModes();
            const int item = Value.toInt();
            if (item < 0 || item >= int(modes.size())) return;
            if (TMirevoManager* manager = GlobalMirevoManager.load())
                manager->SetScreenSetting(Key, modes[size_t(item)]);
            return;
        }
        if (TMirevoManager* manager = GlobalMirevoManager.load()) manager->SetScreenSetting(Key, Value);
    };
    settings.ScreenSettingChoices = [](const QString& Key) {
        if (Key == cScreenSettingsAntialiasingKey) {
            QStringList names;
            TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
            for (int n : screenSettingsAntialiasingModes()) names << renderer->GetAntialiasingModePtr(n)->Description;
            return names;
        }
        if (Key == cScreenSettingsFullscreenKey) return screenSettingsEnumeration().FullscreenModeDescriptions();
        QStringList names;
        for (const DXGI_FORMAT f : screenSettingsFormats(Key)) names << screenSettingsFormatName(f);
        return names;
    };
    // The depth and back-buffer texture lists carry their formats; the
    // swap-chain list is indexed.
    settings.ScreenSettingChoiceValues = [](const QString& Key) {
        QVariantList values;
        if (Key == cScreenSettingsSwapChainKey) return values;
        for (const DXGI_FORMAT f : screenSettingsFormats(Key)) values << QVariant(int(f));
        return values;
    };
    SetScreenSettingsServices(settings);
}

namespace {
// What the loading thread asked: the graphics version the renderer unit
// checks. Its instance loads the driver; whether an instance can be made at
// all (the media manager's system check) is remembered by
// PlatformVulkanInstanceAvailable.
struct TVulkanDriverProbe {
    HRESULT VersionResult = E_FAIL;
    uint32_t VersionNumber = 0;
    QString VersionText;
};

// The driver's answer, and the end of its thread: after the answer the
// thread opens the audio engine's libraries.
struct TVulkanDriverLoading {
    std::future<TVulkanDriverProbe> Answer;
    // Ready with the answer (or its failure), for the other threads.
    std::shared_future<void> Answered;
    std::future<void> Thread;
};

TVulkanDriverLoading& vulkanDriverLoading() {
    static TVulkanDriverLoading loading;
    return loading;
}

// The start-up steps that asked for the driver's answer before it came, in
// the order they asked (main thread only).
std::vector<std::function<void()>>& stepsWaitingForTheDriver() {
    static std::vector<std::function<void()>> steps;
    return steps;
}

bool driverAnswerPending() {
    const std::future<TVulkanDriverProbe>& answer = vulkanDriverLoading().Answer;
    return answer.valid() && answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void rendererUnitCheck() {
    TQMX_RendererUnitStartupFailure failure;
    bool passed = false;
    if (vulkanDriverLoading().Answer.valid()) {
        const TVulkanDriverProbe probe = vulkanDriverLoading().Answer.get();
        passed = QMX_D3D_Renderer_UnitStartup(probe.VersionResult, probe.VersionNumber, probe.VersionText, failure);
    } else {
        passed = QMX_D3D_Renderer_UnitStartup(failure);
    }
    if (!passed) EndProgramWithFailure(failure.Text, failure.Caption);
}
}  // namespace

void StartLoadingVulkanDriver() {
    auto answer = std::make_shared<std::promise<TVulkanDriverProbe>>();
    std::future<TVulkanDriverProbe> answered = answer->get_future();
    auto told = std::make_shared<std::promise<void>>();
    vulkanDriverLoading().Answered = told->get_future().share();
    try {
        vulkanDriverLoading().Thread = std::async(std::launch::async, [answer, told] {
            try {
                TVulkanDriverProbe probe;
                // The drivers bind their own symbols inside themselves; the
                // instance below finds them loaded.
                const TPlatformVulkanDriverPreload drivers;
                probe.VersionResult = DirectXVersion_Get(probe.VersionNumber, probe.VersionText);
                // A version read from a device came through an instance;
                // without one the check makes its own and answers for itself.
                if (probe.VersionNumber != 0)
                    PlatformRememberVulkanInstanceMade();
                else
                    PlatformVulkanInstanceAvailable();
                answer->set_value(probe);
                told->set_value();
            } catch (...) {
                answer->set_exception(std::current_exception());
                told->set_value();
                return;
            }
            // Opening a library holds the dynamic loader's lock for
            // milliseconds: until the answer it would hold up the driver's
            // loading, which needs that lock again and again. From here the
            // main thread's steps rarely need it; the media library's thread
            // opens its plugins first (the streaming-media manager waits for
            // that thread), and the audio libraries are open by the time the
            // transport's creation makes the audio engine (which would wait
            // for them).
            WaitForMediaLibraryPlugins();
            PreloadAudioLibraries();
        });
        vulkanDriverLoading().Answer = std::move(answered);
    } catch (const std::system_error&) {
        // No thread to spare: the renderer unit's check asks on the main thread.
        vulkanDriverLoading().Answered = {};
    }
}

void WaitForVulkanDriverAnswer() {
    if (vulkanDriverLoading().Answered.valid()) vulkanDriverLoading().Answered.wait();
}

void WaitForVulkanDriverLoading() {
    if (vulkanDriverLoading().Thread.valid()) vulkanDriverLoading().Thread.wait();
}

void RunWhenVulkanDriverAnswered(std::function<void()> Step) {
    if (!Step) return;
    if (stepsWaitingForTheDriver().empty() && !driverAnswerPending()) {
        Step();
        return;
    }
    stepsWaitingForTheDriver().push_back(std::move(Step));
}

void RunStepsWaitingForVulkanDriver() {
    // Out of the list first: a step that ends the program ends the others'
    // turn too, as when they ran in their places.
    const std::vector<std::function<void()>> steps = std::exchange(stepsWaitingForTheDriver(), {});
    for (const std::function<void()>& step : steps) step();
}

void RendererUnitStartupOrEnd() { RunWhenVulkanDriverAnswered(&rendererUnitCheck); }

void RendererUnitShutdown() { QMX_D3D_Renderer_UnitShutdown(); }
