#include "app/App_Media.h"

#include "app/App_MainWindowStatus.h"
#include "app/App_MultiheadPreview.h"
#include "app/App_NETClient.h"
#include "app/App_NETServer.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ReusableThreads.h"
#include "foundation/ZEL_Services.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "platform/ZELPath.h"
#include "platform/media/PlatformMedia.h"
#include "platform/media/PlatformMedia_VideoSink.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "services/MediaSourcesServices.h"
#include "services/MultiheadServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "video/QMX_DSURLStreamingSource.h"
#include "video/QMX_VideoEngineLog.h"

#include <QElapsedTimer>
#include <QUuid>

#include <future>
#include <memory>
#include <system_error>
#include <vector>

namespace {

const QString kMediaSourcesUnit = QStringLiteral("QMX_StreamingMEDIA_BaseClasses");

std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> g_streamingMediaManager;
bool g_mediaSourcesUnitStarted = false;

// The threads of the program's set made ahead beside the start-up: the
// filter scan's (the manager's creation hands it over), the transport's wave
// mixer's (its four players', its own and its stream readers'), and one for
// the main window's first pass (the system information's).
constexpr std::size_t cStartupThreadsMadeAhead = 8;

void createStreamingMediaManager() {
    if (g_mediaSourcesUnitStarted) return;
    g_mediaSourcesUnitStarted = true;
    if (!StartupManager_Startup(kMediaSourcesUnit)) return;
    QElapsedTimer timer;
    timer.start();
    StreamingMediaHintText(QStringLiteral("Initializing streamingMEDIA manager..."));
    if (!DShow::InitPlatformMedia())
        StreamingMediaHintText(QStringLiteral("The media library could not be initialised: no media sources play"));
    // The own video renderer: every video graph ends in it.
    else if (DShow::TDSVideoRendererSink::IsRegistered())
        VideoEngineHintText(QStringLiteral("Video renderer \"%1\" registered (own buffer pool, 256-byte rows)")
                                .arg(QString::fromLatin1(DShow::TDSVideoRendererSink::cLongName)));
    else
        VideoEngineHintText(QStringLiteral("Video renderer \"%1\" could not be registered: no video plays")
                                .arg(QString::fromLatin1(DShow::TDSVideoRendererSink::cLongName)));
    // The own network source: http, https and tcp locations read through it.
    if (URLStreamingSource::Register())
        VideoEngineHintText(QStringLiteral("Source \"%1\" registered (http, https, tcp; %2-ms buffer)")
                                .arg(QString::fromLatin1(URLStreamingSource::cLongName))
                                .arg(cURLStreamingSourceBufferMS));
    g_streamingMediaManager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
    Global_streamingMEDIAObjectsManager = g_streamingMediaManager.get();
    // The filter scan runs on its own thread: a full scan (the first start,
    // or when the installed filters changed) creates every filter once.
    g_streamingMediaManager->FinishCreate(true);
    StreamingMediaHintText(
        QStringLiteral("Initializing streamingMEDIA manager OK (%1 filters, %2 capture devices, %3 ms)")
            .arg(g_streamingMediaManager->FDevEnum_DirectShowFilters.CountFilters())
            .arg(g_streamingMediaManager->FDevEnum_CaptureDevices.CountFilters())
            .arg(timer.elapsed()));
}

std::future<void>& mediaLibraryInitialisation() {
    static std::future<void> initialisation;
    return initialisation;
}

// Ready once the media library's thread has opened its libraries.
std::shared_future<void>& mediaLibraryPluginsOpened() {
    static std::shared_future<void> opened;
    return opened;
}

// Tells the waiters once, at the latest when the thread's work ends (also
// when the library fails or a step throws).
class TPluginsOpenedSignal {
public:
    explicit TPluginsOpenedSignal(std::shared_ptr<std::promise<void>> Promise) : FPromise(std::move(Promise)) {}
    ~TPluginsOpenedSignal() { Signal(); }
    TPluginsOpenedSignal(const TPluginsOpenedSignal&) = delete;
    TPluginsOpenedSignal& operator=(const TPluginsOpenedSignal&) = delete;
    void Signal() {
        if (FPromise) FPromise->set_value();
        FPromise.reset();
    }

private:
    std::shared_ptr<std::promise<void>> FPromise;
};

}  // namespace

void CreateStreamingMediaManager() { createStreamingMediaManager(); }

void StartInitialisingMediaLibrary() {
    auto pluginsOpened = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = pluginsOpened->get_future().share();
    try {
        mediaLibraryInitialisation() = std::async(std::launch::async, [pluginsOpened] {
            TPluginsOpenedSignal signal(pluginsOpened);
            if (!DShow::InitPlatformMedia()) return;
            // The capture-device providers' plugins and the devices' probe
            // (which opens the libraries of the devices' own interfaces) on a
            // thread of their own, beside the filter listing: the
            // streaming-media manager's creation waits for both. Loading
            // those plugins leaves the registry's feature list as it is.
            std::future<void> captureDevices;
            auto probeCaptureDevices = [&signal] {
                DShow::LoadDeviceProviders("Video/Source");
                DShow::PrepareCaptureDeviceListing();
                signal.Signal();
            };
            try {
                captureDevices = std::async(std::launch::async, probeCaptureDevices);
            } catch (const std::system_error&) {
                probeCaptureDevices();
            }
            // The program's network source is registered before the listing
            // is read, so the manager's filter lists are built from it.
            URLStreamingSource::Register();
            DShow::PrepareFilterListing();
            // The drive table (the mounted volumes, read once) beside the
            // library: the transport's drive list is its first reader.
            ZELPath::Drives();
            // Threads for the jobs the start-up hands over wait ready from
            // here on: a thread's start waits for the dynamic loader's lock
            // while a library loads, and the main thread hands over the
            // filter scan and the wave mixer's threads just while the audio
            // libraries load beside it (after the driver's answer). This
            // thread is off the start-up's path.
            ReusableThreads().MakeAhead(cStartupThreadsMadeAhead);
            if (captureDevices.valid()) captureDevices.wait();
        });
        mediaLibraryPluginsOpened() = std::move(opened);
    } catch (const std::system_error&) {
        // No thread to spare: the manager's creation initialises the library.
    }
}

void WaitForMediaLibraryInitialisation() {
    if (mediaLibraryInitialisation().valid()) mediaLibraryInitialisation().wait();
}

void WaitForMediaLibraryPlugins() {
    if (mediaLibraryPluginsOpened().valid()) mediaLibraryPluginsOpened().wait();
}

// The renderer owns both (App_Renderer).
TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* MultiheadPresetManager() {
    TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
    return renderer ? renderer->AdapterConfigurator() : nullptr;
}
TQMX_WarpConfiguration_Manager* WarpConfigurationManager() {
    TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
    return renderer ? renderer->WarpManager() : nullptr;
}

void InstallMediaSourcesServices() {
    TMediaSourcesServices media = MediaSourcesServices();
    media.PrepareStreamingMediaManager = [] {
        if (Global_streamingMEDIAObjectsManager) Global_streamingMEDIAObjectsManager->BeforeShutDown();
    };
    media.MediaStreamURLCheck = [](const QString& Name) { return DShow::IsAllowedMediaLocation(Name); };
    media.FreeReleasedStreamingMediaObjects = [](bool FreeAll) {
        if (Global_streamingMEDIAObjectsManager)
            Global_streamingMEDIAObjectsManager->FreeReleasedStreamingMediaObjects(FreeAll);
    };
    media.FilterLists = [] {
        TMediaFilterLists lists;
        TGlobal_streamingMEDIAObjectsManager* manager = Global_streamingMEDIAObjectsManager;
        if (!manager) return lists;
        std::vector<int> objects;
        lists.Filters = manager->SortedFilterNames();
        lists.UnusedFilters = manager->UnusedFilters();
        manager->AddSourceFiltersToStrings(lists.SourceFilters, objects);
        manager->AddCompatibleFiltersForMediaMajortype_ToStrings(lists.AudioDecoders, objects, DShow::MEDIATYPE_Audio,
                                                                 QUuid(), false);
        manager->AddCompatibleFiltersForMediaMajortype_ToStrings(lists.VideoDecoders, objects, DShow::MEDIATYPE_Video,
                                                                 QUuid(), false);
        lists.DefaultSourceFilter = manager->GetDefault_SourceCodecName();
        lists.DefaultAudioDecoder = manager->GetDefault_AudioCodecName();
        lists.DefaultVideoDecoder = manager->GetDefault_VideoCodecName();
        return lists;
    };
    media.StoreUnusedFiltersAndRescan = [](const QStringList& UnusedFilters) {
        TGlobal_streamingMEDIAObjectsManager* manager = Global_streamingMEDIAObjectsManager;
        if (!manager) return;
        manager->SetUnusedFilters(UnusedFilters);
        // Creating every filter again takes a while: the scan runs on its own
        // thread, and the lists it fills are read once it has ended.
        manager->UpdateFromDirectShow(true, true);
    };
    media.SetDefaultFilter = [](TMediaDefaultFilter Which, const QString& FilterName) {
        TGlobal_streamingMEDIAObjectsManager* manager = Global_streamingMEDIAObjectsManager;
        if (!manager) return;
        switch (Which) {
            case TMediaDefaultFilter::Source:
                manager->SetDefault_SourceCodec(FilterName);
                break;
            case TMediaDefaultFilter::AudioDecoder:
                manager->SetDefault_AudioCodec(FilterName);
                break;
            case TMediaDefaultFilter::VideoDecoder:
                manager->SetDefault_VideoCodec(FilterName);
                break;
        }
    };
    media.FilterProperties = [](const QString& FilterName, QList<TMediaFilterProperty>& Properties) {
        TGlobal_streamingMEDIAObjectsManager* manager = Global_streamingMEDIAObjectsManager;
        if (!manager) return false;
        // An exact name of the filter list; the filter is made by its
        // factory's name, never from a description.
        DShow::TDSFilterRef filter;
        QUuid classID;
        int index = -1;
        if (!manager->FindFilterGUIDAndIndexByName_DSFilters(FilterName, filter, classID, index) || !filter)
            return false;
        for (const DShow::TDSFilterProperty& property : filter->Properties())
            Properties << TMediaFilterProperty{property.Name, property.TypeName, property.Value, property.Description,
                                               property.Writable};
        return true;
    };
    FillMainWindowStatusEntries(media);
    SetMediaSourcesServices(media);
}

void InstallMultiheadServices() {
    TMultiheadServices multihead = MultiheadServices();
    multihead.RendererPresetManager = [] { return MultiheadPresetManager(); };
    // Multi-head: the preset manager's lock (its callers pair the two
    // entries across the service boundary) and heads to show, the warp
    // manager's global screen warp.
    multihead.LockPresets = [] {
        if (auto* presets = MultiheadPresetManager()) presets->Lock();
    };
    multihead.UnLockPresets = [] {
        if (auto* presets = MultiheadPresetManager()) presets->UnLock();
    };
    multihead.ExecuteHeadsToShowDialog = [] {
        if (auto* presets = MultiheadPresetManager()) presets->ExecuteHeadsToShowDialog();
    };
    multihead.GlobalWarpEnabled = [] {
        auto* warps = WarpConfigurationManager();
        return warps && warps->GlobalWarpEnabled();
    };
    multihead.SetGlobalWarpEnabled = [](bool Enabled) {
        if (auto* warps = WarpConfigurationManager()) warps->SetGlobalWarpEnabled(Enabled);
    };
    multihead.AvailableWarpNames = [] {
        QStringList names;
        if (auto* warps = WarpConfigurationManager()) {
            warps->UpdateAvailableWarpNames();
            for (int i = 0; i < warps->GetAvailableWarpCount(); ++i) names.append(warps->GetAvailableWarpName(i));
        }
        return names;
    };
    multihead.GlobalWarpName = [] {
        auto* warps = WarpConfigurationManager();
        return warps ? warps->GlobalWarpName() : QString();
    };
    multihead.SetGlobalWarpName = [](const QString& Name) {
        if (auto* warps = WarpConfigurationManager()) warps->SetGlobalWarpName(Name);
    };
    multihead.EditWarp = [](QString& Name) {
        auto* warps = WarpConfigurationManager();
        TQMX_WarpConfiguration* warp = warps ? warps->GetWarpByName(Name) : nullptr;
        return warp && warp->Edit(Name);
    };
    multihead.RendererWarpManager = [] { return WarpConfigurationManager(); };
    multihead.RendererSoftedgeMaskManager = []() -> TQMX_SoftedgeMaskConfiguration_Manager* {
        TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
        return renderer ? renderer->SoftedgeMaskManager() : nullptr;
    };
    // Meshes and mask textures are built with the renderer their manager
    // belongs to, and only with the program's renderer.
    multihead.RendererMeshObjects = [](void* Renderer, TMultiheadRendererObjects& Objects) {
        TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
        if (!renderer || Renderer != static_cast<void*>(renderer)) return;
        Objects.Foundation = renderer;
        Objects.CPU_CBV_SRV_UAV_Master = renderer->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master();
        Objects.GPU_CBV_SRV_UAV_Master = renderer->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master();
        Objects.TextureViews = renderer->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV();
        Objects.NullSRV_Tex2D = renderer->D3D12_NULL_SRVDescriptorHandle12_Tex2D();
    };
    // The warp and mask editors' previews: the renderer's soft-edge/warp
    // techniques per pass (the technique's use the begin starts, the end
    // ends: the editors pair them around a pass's draw).
    multihead.BeginSoftedgeWarpPass = [](void* Renderer, TQMX_D3D12_Renderer_CommandManager* CmdManager,
                                         const TQMX_SoftedgeWarpPass& Pass) {
        TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
        if (!renderer || Renderer != static_cast<void*>(renderer)) return int(swpNotReady);
        return renderer->SoftedgeWarpPass_Begin(CmdManager, Pass);
    };
    multihead.EndSoftedgeWarpPass = [](void* Renderer, const TQMX_SoftedgeWarpPass& Pass) {
        TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
        if (renderer && Renderer == static_cast<void*>(renderer)) renderer->SoftedgeWarpPass_End(Pass);
    };
    // The head's picture in the warp editor's preview.
    multihead.EditorHeadPicture = [](void* Renderer, int HeadID, TQMX_Renderer_Texture*& Picture,
                                     TQMX_Renderer_Texture*& Infos) {
        TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
        Picture = Infos = nullptr;
        if (!renderer || Renderer != static_cast<void*>(renderer)) return false;
        const bool warped = renderer->WarpManager() && renderer->WarpManager()->GlobalWarpEnabled();
        if (!warped && !renderer->ActuallyUsingMultiheadMode()) return false;
        if (HeadID < 0 || size_t(HeadID) >= renderer->Backbuffer_RenderTargetData().size()) return false;
        const auto& head = renderer->Backbuffer_RenderTargetData()[size_t(HeadID)];
        if (!head || head->RenderTargetTexture.IsNil()) return false;
        Picture = &head->RenderTargetTexture;
        if (renderer->Draw_RenderTargetTextureLayer2() && !renderer->Backbuffer_RenderTargetTextureLayer2().IsNil())
            Infos = &renderer->Backbuffer_RenderTargetTextureLayer2();
        return true;
    };
    // The warp and mask editors' previews are drawn by the renderer.
    multihead.PaintEditorPreview = PaintMultiheadEditorPreview;

    // The link client applies the server's head configuration again once
    // the local one changed.
    multihead.MultiheadConfiguratorChangeTag = [] {
        auto* presets = MultiheadPresetManager();
        return presets ? presets->LastChangeTAG() : 0;
    };
    // The link's entries: the client's presets and masks, the server's local
    // screen.
    FillNETClientEntries(multihead);
    FillNETServerEntries(multihead);
    SetMultiheadServices(multihead);
}

void FreeMediaSources() {
    if (g_streamingMediaManager) g_streamingMediaManager->BeforeShutDown();
    if (g_streamingMediaManager) {
        g_streamingMediaManager.reset();
        Global_streamingMEDIAObjectsManager = nullptr;
        StreamingMediaHintText(QStringLiteral("streamingMEDIA manager freed"));
    }
    if (g_mediaSourcesUnitStarted) {
        g_mediaSourcesUnitStarted = false;
        StartupManager_Shutdown(kMediaSourcesUnit);
    }
}

void RegisterMediaSources() { InstallMediaSourcesServices(); }

void RegisterMultihead() { InstallMultiheadServices(); }
