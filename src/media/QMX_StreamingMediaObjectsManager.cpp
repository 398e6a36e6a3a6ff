// The process-wide streaming-media manager: the list of live data objects,
// capture devices, the graph tear-down operations, and the player thread base.

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"

#include <QRegularExpression>

#include <chrono>

using namespace DShow;

// ---------------------------------------------------------------------------
// Live data objects
// ---------------------------------------------------------------------------

void TGlobal_streamingMEDIAObjectsManager::AddExistingStreamingMediaObject(TQMX_StreamingMediaDataObject* O) {
    if (!O) return;
    std::lock_guard L(FExistingStreamingMediaObjects_CS);
    FExistingStreamingMediaObjects.emplace(reinterpret_cast<uintptr_t>(O), O);
}

void TGlobal_streamingMEDIAObjectsManager::RemoveExistingStreamingMediaObject(TQMX_StreamingMediaDataObject* O) {
    std::lock_guard L(FExistingStreamingMediaObjects_CS);
    FExistingStreamingMediaObjects.erase(reinterpret_cast<uintptr_t>(O));
}

bool TGlobal_streamingMEDIAObjectsManager::IsAlreadyFreedStreamingMediaObject(TQMX_StreamingMediaDataObject* O) const {
    std::lock_guard L(FExistingStreamingMediaObjects_CS);
    return FExistingStreamingMediaObjects.find(reinterpret_cast<uintptr_t>(O)) == FExistingStreamingMediaObjects.end();
}

int TGlobal_streamingMEDIAObjectsManager::ExistingStreamingMediaObjectsCount() const {
    std::lock_guard L(FExistingStreamingMediaObjects_CS);
    return int(FExistingStreamingMediaObjects.size());
}

void TGlobal_streamingMEDIAObjectsManager::FreeReleasedStreamingMediaObjects(bool FreeAll) {
    if (!FreeAll) return;
    std::lock_guard L(FExistingStreamingMediaObjects_CS);
    if (FExistingStreamingMediaObjects_Within) return;
    FExistingStreamingMediaObjects_Within = true;
    // Each destructor takes itself out of the list.
    while (!FExistingStreamingMediaObjects.empty()) {
        auto* O = FExistingStreamingMediaObjects.begin()->second;
        FExistingStreamingMediaObjects.erase(FExistingStreamingMediaObjects.begin());
        try {
            delete O;
        } catch (const std::exception& E) {
            StreamingMediaHintText(QString("FreeReleasedStreamingMediaObjects exception: ") + E.what());
        }
    }
    FExistingStreamingMediaObjects_Within = false;
}

// ---------------------------------------------------------------------------
// Capture devices
// ---------------------------------------------------------------------------

std::vector<TCaptureDeviceInfo> TGlobal_streamingMEDIAObjectsManager::CaptureDevices(bool Video) {
    try {
        return CaptureDeviceSource ? CaptureDeviceSource(Video) : EnumerateCaptureDevices(Video);
    } catch (const std::exception& E) {
        StreamingMediaHintText(QString("Capture device enumeration exception: ") + E.what());
        return {};
    }
}

bool TGlobal_streamingMEDIAObjectsManager::Update_DevEnum_CaptureDevices() {
    const int N = int(CaptureDevices(true).size());
    const bool Changed = N != FCaptureDevicesCount;
    FCaptureDevicesCount = N;
    return Changed;
}

HRESULT TGlobal_streamingMEDIAObjectsManager::MediaFoundation_UpdateLiveCaptureDevices() {
    if (!FLiveCaptureDevices_NeedsUpdate && !FLiveCaptureDevices.empty()) return S_FALSE;
    FLiveCaptureDevices_NeedsUpdate = false;
    FLiveCaptureDevices_Tag.fetch_add(1);
    MediaFoundation_ClearLiveCaptureDevices();
    const auto Devices = CaptureDevices(true);
    for (size_t i = 0; i < Devices.size(); ++i) {
        TLiveCaptureDeviceProperties P;
        if (!Devices[i].FriendlyName.isEmpty()) {
            P.count = uint32_t(Devices.size());
            P.uiDeviceIndex = int32_t(i);
            P.sFriendlyName = Devices[i].FriendlyName;
        }
        P.sSymbolicLink = Devices[i].SymbolicLink;
        P.Formats = Devices[i].Formats;
        FLiveCaptureDevices.push_back(std::move(P));
    }
    if (FLiveCaptureDevices.empty()) StreamingMediaHintText("No video capture devices found");
    return S_OK;
}

void TGlobal_streamingMEDIAObjectsManager::MediaFoundation_ClearLiveCaptureDevices() { FLiveCaptureDevices.clear(); }

const TLiveCaptureDeviceProperties*
TGlobal_streamingMEDIAObjectsManager::GetMediaFoundation_LiveCaptureDevicesProperties(int Index) const {
    return Index >= 0 && Index < int(FLiveCaptureDevices.size()) ? &FLiveCaptureDevices[size_t(Index)] : nullptr;
}

HRESULT TGlobal_streamingMEDIAObjectsManager::MediaFoundation_AddAvailableVideoCaptureDevicesToStrings(
    QStringList& Strings, std::vector<int>& Objects) {
    MediaFoundation_UpdateLiveCaptureDevices();
    Strings.clear();
    Objects.clear();
    for (const auto& P : FLiveCaptureDevices) {
        Strings << P.sFriendlyName;
        Objects.push_back(P.uiDeviceIndex);
    }
    return S_OK;
}

int TGlobal_streamingMEDIAObjectsManager::MediaFoundation_IndexOfVideoCaptureDevice(const QString&,
                                                                                    const QString& SymbolicLink,
                                                                                    int) const {
    if (SymbolicLink.isEmpty()) return -1;
    for (size_t i = 0; i < FLiveCaptureDevices.size(); ++i)
        if (FLiveCaptureDevices[i].sSymbolicLink.compare(SymbolicLink, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

namespace {
// "video/x-raw, format=(string)YUY2, width=(int)640, ..." -> "YUY2  640x480  30fps".
QString FormatDescription(const QString& Caps) {
    auto Field = [&](const QString& Key) {
        const int P = Caps.indexOf(Key + "=");
        if (P < 0) return QString();
        int S = Caps.indexOf(')', P);
        S = S < 0 ? P + Key.size() + 1 : S + 1;
        int E = Caps.indexOf(QRegularExpression("[,;]"), S);
        return Caps.mid(S, E < 0 ? -1 : E - S).trimmed();
    };
    QString Sub = Field("format");
    if (Sub.isEmpty()) Sub = Caps.section(',', 0, 0).trimmed();
    QString R = Sub;
    const QString W = Field("width"), H = Field("height");
    if (!W.isEmpty() && !H.isEmpty()) R += "  " + W + "x" + H;
    const QString Rate = Field("framerate");
    const int Slash = Rate.indexOf('/');
    if (Slash > 0) {
        const double D = Rate.mid(Slash + 1).toDouble();
        if (D > 0) {
            QString Fps = QString::number(Rate.left(Slash).toDouble() / D, 'f', 7);
            while (Fps.endsWith('0')) Fps.chop(1);
            if (Fps.endsWith('.')) Fps.chop(1);
            R += "  " + Fps + "fps";
        }
    }
    return R;
}
}  // namespace

HRESULT TGlobal_streamingMEDIAObjectsManager::MediaFoundation_GetAvailableVideoCaptureDeviceConfigs(
    int DeviceIndex, const QString& SymbolicLink, std::vector<TMediaFoundationStreamConfigurationStored>& Configs) {
    MediaFoundation_UpdateLiveCaptureDevices();
    Configs.assign(1, {});
    Configs[0].Reset(true);
    const auto* D = GetMediaFoundation_LiveCaptureDevicesProperties(DeviceIndex);
    if (!D || (!SymbolicLink.isEmpty() && D->sSymbolicLink.compare(SymbolicLink, Qt::CaseInsensitive) != 0))
        return S_FALSE;
    // A device here has one stream; its media types are the formats it offers.
    const int Types = int(D->Formats.size());
    for (int k = 0; k < Types; ++k) {
        TMediaFoundationStreamConfigurationStored C;
        C.ArrayIndex = int(Configs.size());
        C.StreamIndex = 0;
        C.MediaTypeIndex = k;
        C.Description = QString("#%1 Stream[1/1] MT[%2/%3]: ").arg(C.ArrayIndex).arg(k + 1).arg(Types) +
                        FormatDescription(D->Formats[k]);
        Configs.push_back(std::move(C));
    }
    return S_OK;
}

HRESULT TGlobal_streamingMEDIAObjectsManager::MediaFoundation_AddAvailableVideoCaptureDeviceConfigsToStrings(
    int DeviceIndex, const QString& SymbolicLink, QStringList& Strings) {
    Strings.clear();
    std::vector<TMediaFoundationStreamConfigurationStored> Configs;
    const HRESULT hr = MediaFoundation_GetAvailableVideoCaptureDeviceConfigs(DeviceIndex, SymbolicLink, Configs);
    for (const auto& C : Configs) Strings << C.Description;
    return hr;
}

HRESULT TGlobal_streamingMEDIAObjectsManager::MediaFoundation_GetAvailableVideoCaptureDeviceConfig(
    int DeviceIndex, int ConfigurationIndex, TMediaFoundationStreamConfigurationStored& Stored) {
    if (ConfigurationIndex < 0) return E_FAIL;
    std::vector<TMediaFoundationStreamConfigurationStored> Configs;
    const HRESULT hr = MediaFoundation_GetAvailableVideoCaptureDeviceConfigs(DeviceIndex, QString(), Configs);
    if (ConfigurationIndex >= int(Configs.size())) return hr;
    Stored = Configs[size_t(ConfigurationIndex)];
    return S_OK;
}

QStringList TGlobal_streamingMEDIAObjectsManager::AudioCaptureDeviceNames() {
    QStringList R;
    for (const auto& D : CaptureDevices(false)) R << D.FriendlyName;
    if (R.isEmpty()) StreamingMediaHintText("No audio capture devices found");
    return R;
}

// ---------------------------------------------------------------------------
// Graph operations
// ---------------------------------------------------------------------------

HRESULT TGlobal_streamingMEDIAObjectsManager::CheckAddFilterToGraph(TDSGraph* Graph, const TDSFilterRef& Filter,
                                                                    const QString& Name) {
    if (!Graph || !Filter) return E_NOINTERFACE;
    if (Filter->Graph() == Graph) return S_OK;
    if (Filter->Graph()) DisconnectAndRemoveAllFiltersFromFilterToSource(Filter, nullptr);
    // A source filter stays where it is; take it out of its old graph here.
    if (Filter->Graph()) Filter->Graph()->RemoveFilter(Filter);
    return Graph->AddFilter(Filter, Name);
}

namespace {
void RemoveToSource(TDSGraph* Graph, const TDSFilterRef& F, int Depth) {
    if (!F || Depth > 64) return;
    if (F->PinsOf(TPinDirection::Input).empty()) return;  // a source filter stays
    for (int Pass = 0; Pass < 64; ++Pass) {
        bool Any = false;
        for (const auto& Pin : F->Pins()) {
            const auto Peer = Pin->ConnectedTo();
            if (!Peer) continue;
            Any = true;
            if (Failed(Graph->Disconnect(Pin)))
                StreamingMediaHintText(
                    "Global_streamingMEDIAObjectsManager.DisconnectAndRemoveAllFiltersFromFilterToSource()"
                    ".Graph.Disconnect(aPin): FAILED");
            Graph->Disconnect(Peer);
            if (Peer->Direction() == TPinDirection::Output) RemoveToSource(Graph, Peer->Filter(), Depth + 1);
        }
        if (!Any) break;
    }
    Graph->RemoveFilter(F);
}
}  // namespace

void TGlobal_streamingMEDIAObjectsManager::DisconnectAndRemoveAllFiltersFromFilterToSource(
    const TDSFilterRef& StartFilter, TQMX_streamingMEDIA_Player_BaseClass*) {
    if (!StartFilter || !StartFilter->Graph()) return;
    RemoveToSource(StartFilter->Graph(), StartFilter, 0);
}

void TGlobal_streamingMEDIAObjectsManager::DisconnectAndRemoveAllFiltersFromGraph(
    TDSGraph* Graph, TQMX_streamingMEDIA_Player_BaseClass* Player) {
    if (!Graph) return;
    try {
        TDSGraphState State = TDSGraphState::Stopped;
        Graph->GetState(0, State);
        if (State == TDSGraphState::Running) {
            Graph->Pause(10000);
            Graph->GetState(10000, State);
        }
        if (State != TDSGraphState::Stopped) Graph->Stop();
        if (Player) {
            TDSFilterRef R;
            Player->GetVideoRenderfilter(R);
            if (R && R->Graph() == Graph) DisconnectAndRemoveAllFiltersFromFilterToSource(R, Player);
            R.reset();
            Player->GetAudioRenderfilter(R);
            if (R && R->Graph() == Graph) DisconnectAndRemoveAllFiltersFromFilterToSource(R, Player);
        }
        const auto Start = std::chrono::steady_clock::now();
        auto TimedOut = [&] {
            return std::chrono::steady_clock::now() - Start > std::chrono::milliseconds(RemovalLimitMS);
        };
        // Disconnect passes, bounded by the same limit as the removal.
        bool Again = true;
        while (Again && !TimedOut()) {
            Again = false;
            for (const auto& F : Graph->EnumFilters()) {
                try {
                    for (const auto& Pin : F->Pins()) {
                        const auto Peer = Pin->ConnectedTo();
                        if (!Peer) continue;
                        Again = true;
                        Graph->Disconnect(Peer);
                        Graph->Disconnect(Pin);
                    }
                } catch (const std::exception& E) {
                    StreamingMediaHintText(QString("Graph.Disconnect Exception: ") + E.what());
                }
            }
        }
        // Removal passes.
        bool Repeat = true;
        while (Repeat && !TimedOut()) {
            Repeat = false;
            for (const auto& F : Graph->EnumFilters()) {
                try {
                    if (Failed(Graph->RemoveFilter(F))) Repeat = true;
                } catch (const std::exception& E) {
                    StreamingMediaHintText(QString("Graph.RemoveFilter Exception: ") + E.what());
                    Repeat = true;
                }
                if (TimedOut()) break;
            }
        }
    } catch (const std::exception& E) {
        StreamingMediaHintText(
            QString("TGlobal_streamingMEDIAObjectsManager.DisconnectAndRemoveAllFiltersFromGraph exception: ") +
            E.what());
    }
}

HRESULT TGlobal_streamingMEDIAObjectsManager::AddToROT(TDSGraph*, int&, const QString&) { return S_FALSE; }

void TGlobal_streamingMEDIAObjectsManager::RemoveFromROT(int& ROT_RegistrationID) { ROT_RegistrationID = 0; }

// ---------------------------------------------------------------------------
// Player thread base
// ---------------------------------------------------------------------------

TQMX_streamingMEDIA_Player_BaseClass::TQMX_streamingMEDIA_Player_BaseClass() = default;

TQMX_streamingMEDIA_Player_BaseClass::~TQMX_streamingMEDIA_Player_BaseClass() {
    // The derived destructor has stopped the thread; this only joins a thread
    // that already ended.
    if (FThread.joinable()) {
        if (!FFinished.load()) GlobalAssert(false, "player thread still running at destruction: " + FPlayerName);
        Terminate();
        FThread.join();
    }
}

void TQMX_streamingMEDIA_Player_BaseClass::Start() {
    if (FStarted) return;
    FStarted = true;
    FThread = std::thread([this] { ThreadProc(); });
}

void TQMX_streamingMEDIA_Player_BaseClass::ThreadProc() {
    try {
        Execute();
    } catch (const std::exception& E) {
        StreamingMediaHintText(FPlayerName + ".Execute exception: " + E.what());
    } catch (...) {
        StreamingMediaHintText(FPlayerName + ".Execute exception");
    }
    FFinished.store(true);
}

void TQMX_streamingMEDIA_Player_BaseClass::WaitFor() {
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TQMX_streamingMEDIA_Player_BaseClass::ForcePlayerDataUpdate(TQMX_StreamingMediaDataObject*) {}

bool TQMX_streamingMEDIA_Player_BaseClass::AssignedStreamingMediaDataObject_Lock() {
    FAssigned_StreamingMediaDataObject_CS.lock();
    return true;
}

void TQMX_streamingMEDIA_Player_BaseClass::AssignedStreamingMediaDataObject_UnLock() {
    FAssigned_StreamingMediaDataObject_CS.unlock();
}
