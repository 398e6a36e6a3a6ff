// Building the graph that plays an informator's source: the frame of a
// build, the connection steps every road shares, and the road for files and
// URLs.

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "platform/PlatformRegistry.h"

#include <QScopeGuard>

using namespace DShow;

namespace {
// The name under which a build puts its source filter into the graph. SourceStep and CaptureRoad
// look up a source left from an earlier build by this name and remove it before they add the new
// one, so adding and searching must use the same text.
const QString cSourceName = QStringLiteral("ZEL-Sourcefilter");
const QString cVideoRendererName = QStringLiteral("ZEL QMX_VideoRenderer");
const QString cAudioRendererName = QStringLiteral("ZEL AudioRenderer");
// The result of a build that was asked for video alone or audio alone and ended without that path
// connected, although no step had failed. The high bit makes it a negative HRESULT, so callers see
// a failure.
constexpr HRESULT cOnlyPathNotConnected = static_cast<HRESULT>(0x80040401u);
}  // namespace

// --- capture devices ----------------------------------------------------

namespace {
// A stored device name without the list number in front ("2. Cam" -> "Cam").
QString captureNameWithoutNumber(const QString& Name) {
    int i = 0;
    while (i < Name.size() && (Name[i] == ' ' || Name[i] == '.' || Name[i].isDigit())) ++i;
    return Name.mid(i);
}
}  // namespace

// Finds the list index of the device a configuration means when several devices share one CLSID.
// The stored name decides between them: "2. Cam (Dup 1)" becomes "Cam (Dup 1)", then N = 1 and the
// name "Cam"; the search stops at the first "Cam" and goes on to the next one with the same CLSID,
// so the second "Cam" is returned with DupCount 1. Returns -1 when the CLSID is unknown, the names
// do not fit or there are fewer duplicates than asked for.
int FindCaptureDeviceByCLSID(const TDSFilterEnumerator& Devices, const QUuid& CLSID, const QString& ConfiguredName,
                             int& DupCount) {
    DupCount = 0;
    int Idx = Devices.IndexOfCLSID(CLSID);
    if (Idx < 0) return -1;
    const QString DevName = Devices.FilterName(Idx);
    QString CfgName = captureNameWithoutNumber(ConfiguredName);
    // The stored name must begin with the device's own name, in the same case. A CLSID that now
    // belongs to a differently named device is thereby turned down, and CaptureRoad goes on to
    // search by name alone.
    if (!CfgName.startsWith(DevName, Qt::CaseSensitive)) return -1;
    if (CfgName.compare(DevName, Qt::CaseInsensitive) == 0) return Idx;
    const int Len = CfgName.size();
    // Without a digit and a closing bracket at the end there is no duplicate number to follow, so
    // the first device of this CLSID is taken even if the stored name has more text after the
    // device name.
    if (!(Len >= 2 && CfgName.endsWith(')') && CfgName[Len - 2].isDigit())) return Idx;
    int N = CfgName[Len - 2].digitValue();
    const int Dup = CfgName.indexOf(" (Dup ");
    // The suffix " (Dup 1)" has 8 characters; QString::remove stops at the end of the string, so a
    // count of 10 cuts it whole. A bracket without "Dup", as in "Cam (2)", belongs to the device
    // name: N becomes 0 and the full name is searched.
    if (Dup >= 0)
        CfgName.remove(Dup, 10);
    else
        N = 0;
    const int Count = Devices.CountFilters();
    while (Idx < Count && Devices.FilterName(Idx).compare(CfgName, Qt::CaseInsensitive) != 0) ++Idx;
    // Steps from one duplicate to the next and stops at the last list entry. N stays above 0 when
    // the list ends too early, which the return line turns into -1.
    while (N > 0 && Idx < Count - 1) {
        ++Idx;
        if (Devices.FilterCLSID(Idx) == CLSID && Devices.FilterName(Idx).compare(CfgName, Qt::CaseInsensitive) == 0) {
            --N;
            ++DupCount;
        }
    }
    return Idx < Count && N == 0 ? Idx : -1;
}

// The second choice of CaptureRoad, for when the search by CLSID gave no device. The name is
// compared as a whole and without regard to case, with a list number in front not removed; the
// first match wins, and -1 means none.
int FindCaptureDeviceByName(const TDSFilterEnumerator& Devices, const QString& Name) {
    for (int i = 0; i < Devices.CountFilters(); ++i)
        if (Devices.FilterName(i).compare(Name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Connects one input of a crossbar to one output. The configuration numbers the pins of both
// directions in one row, while Route counts each direction from 0. A failure is written to LogText
// and to the hint log and returned; CaptureRoad does not look at the result and goes on.
HRESULT RouteCaptureCrossbar(TQMX_CaptureCrossbar& Crossbar, const TQMX_DShowFilterConfiguration& C, QString& LogText) {
    int OutCount = 0, InCount = 0;
    HRESULT hr = Crossbar.GetPinCounts(OutCount, InCount);
    if (hr == S_OK) {
        // The direction with the smaller preferred index is taken to stand first in the common
        // row, and its pin count is subtracted from the index of the other direction. With 4
        // inputs and 2 outputs, input 1 and output 5 give Route(5 - 4, 1 - 0), that is Route(1,
        // 1). With output 0 and input 3 the outputs come first, which gives Route(0, 3 - 2).
        if (C.FPinIndex_PreferredVideoIn < C.FPinIndex_PreferredVideoOut)
            OutCount = 0;
        else
            InCount = 0;
        const int Out = C.FPinIndex_PreferredVideoOut - InCount;
        const int In = C.FPinIndex_PreferredVideoIn - OutCount;
        hr = Crossbar.Route(Out, In);
        if (Failed(hr)) {
            const QString Text =
                QString("Crossbar[%1].Route(%2, %3): ").arg(C.FFilterName).arg(Out).arg(In) + HResultToText(hr);
            LogText += " " + Text + ";";
            StreamingMediaHintText("BuildRendergraph.CaptureDevice " + Text);
        }
    } else {
        const QString Text = QString("Crossbar[%1].get_PinCounts: ").arg(C.FFilterName) + HResultToText(hr);
        LogText += " " + Text + ";";
        StreamingMediaHintText("BuildRendergraph.CaptureDevice " + Text);
    }
    return hr;
}

// The working state of one call of BuildRenderGraph. PrepareGraph sets up the graph and its
// renderers, then FileRoad or CaptureRoad adds the source and connects the paths, and
// FreeBuildObjects lets everything go. The steps pass pins, filters and flags to each other
// through the fields, so their order matters. It holds references into the informator, which must
// outlive it.
class TBuildRenderGraph {
public:
    TBuildRenderGraph(TQMX_MediaInformator& I, TQMX_streamingMEDIA_Player_BaseClass* P, bool A, bool V)
        : Inf(I), Player(P), RenderAudio(A), RenderVideo(V) {}

    TQMX_MediaInformator& Inf;
    TQMX_streamingMEDIA_Player_BaseClass* Player;
    bool RenderAudio, RenderVideo;
    // The running result of the build is the informator's own FLastResult, not a copy. Each step
    // that assigns R() replaces what the step before it left there, so a failure that has to last
    // must be tested before the next assignment.
    HRESULT& R() { return Inf.FLastResult; }

    std::shared_ptr<TDSGraph> Graph;
    // VideoSink is the filter at which the video path ends: the video renderer or, when one is
    // configured, the additional video filter in front of it. The filter references stay null
    // while a pass has not found or made the filter.
    TDSFilterRef Source, VideoRenderer, AudioRenderer, AdditionalVideoFilter, VideoSink;
    TDSFilterRef Splitter, SplitterPrev1, SplitterPrev2, LastVideoDecoder, LastAudioDecoder;
    TDSPinRef VideoOutPin, AudioOutPin, AnyOutPin;
    // True when this build made the video renderer itself. Without a player, UpdateStreamInfos
    // then asks this renderer for the picture's orientation.
    bool OwnVideoRenderer = false;
    // Within a pass these flags only go from false to true (UpdatePinStates); PrepareGraph clears
    // them for the next pass.
    bool VideoConnected = false, AudioConnected = false;
    // FirstPass allows the filters remembered from an earlier build to be tried.
    // UsedFiltersOutdated records that they no longer fit, which makes BuildRenderGraph read the
    // stream infos and filter lists anew at its end unless the caller forbids that.
    bool FirstPass = true, UsedFiltersOutdated = false;
    QString LogPrefix, LogText;

    void Log(const QString& Text) { LogText += " " + Text; }
    void Flush() { GlobalApplicationHintText(RemoveLineBreaks(LogText, true), true, LogPrefix, false); }

    // More than a query: a partial render is changed to S_OK in R(), and a player that was
    // disabled during the build puts E_ABORT there. It must therefore be asked before the steps
    // that rely on R(), not after them.
    bool BuildMayContinue() {
        if (R() == VFW_S_PARTIAL_RENDER) R() = S_OK;
        if (Failed(R())) return false;
        if (Player && !Player->GetEnabled()) {
            R() = E_ABORT;
            return false;
        }
        return true;
    }

    // Connects an output pin to the first input of Filter that accepts it. If the pin is in use,
    // ReplaceDownstream decides: false moves on to the end of the existing chain and connects
    // there, true removes the chain first. A null pin or filter gives E_FAIL. S_OK can also mean
    // that an existing connection was left alone, so a caller that needs certainty asks the pin
    // itself, as CaptureConnect does.
    HRESULT ConnectPin(const TDSPinRef& OutPinIn, const TDSFilterRef& Filter, bool ConnectDirectFirst,
                       bool ReplaceDownstream) {
        if (!OutPinIn || !Filter) return E_FAIL;
        TDSPinRef OutPin = OutPinIn;
        HRESULT Result = S_OK;
        bool StillConnected = false;
        if (const auto Peer = OutPin->ConnectedTo()) {
            StillConnected = true;
            TDSFilterRef F = Peer->Filter();
            if (!ReplaceDownstream) {
                // Walks down the existing chain. OutPin moves along with it, so for source ->
                // decoder the new connection starts at the decoder's output instead of the
                // occupied pin of the source. With several outputs the last one counts. Meeting
                // Filter on the way means that it is already part of the chain, and there is
                // nothing left to do.
                while (F && StillConnected) {
                    TDSFilterRef Next;
                    StillConnected = false;
                    for (const auto& P : F->PinsOf(TPinDirection::Output)) {
                        Log("ConnectPinToFilter: Adjust OutPin;");
                        OutPin = P;
                        if (const auto PP = P->ConnectedTo()) {
                            Next = PP->Filter();
                            StillConnected = true;
                        } else {
                            StillConnected = false;
                        }
                    }
                    if (F == Filter) return Result;
                    F = Next;
                }
            } else if (F && F != Filter && F != Source && F != Splitter && F != SplitterPrev1 && F != SplitterPrev2 &&
                       !(RenderVideo && F == VideoRenderer) && !(RenderAudio && F == AudioRenderer)) {
                // The chain behind the pin is taken out only when its first filter is none of
                // those the build still needs: the source, the splitter, the filters before it or
                // a renderer in use. Behind one of these the connection stays as it is and the
                // method returns S_OK.
                Log("ConnectPinToFilter: DisconnectRemoveAndNilAllFiltersToSplitterOrSource(PinInfo.pFilter, true, "
                    "false);");
                Log(HResultToText(RemoveChain(F, true, false, false)));
                Graph->Disconnect(OutPin);
                StillConnected = false;
            } else if (F == Filter) {
                return Result;
            }
        }
        if (StillConnected) return Result;
        // S_FALSE stands for "no input tried yet". It remains the result when Filter has no input
        // pins, and it is not a failure code.
        if (Succeeded(Result)) Result = S_FALSE;
        for (const auto& I : Filter->PinsOf(TPinDirection::Input)) {
            if (Result == S_OK) break;
            // An input that is already in use is freed first, so the new connection takes the
            // place of the old one.
            if (I->IsConnected()) Graph->Disconnect(I);
            // Only what connected is told here: a failed attempt is no
            // error of the graph, the stage's result line tells one.
            if (ConnectDirectFirst) {
                Result = Graph->ConnectDirect(OutPin, I);
                if (Succeeded(Result))
                    Log("BuildRenderGraph.ConnectPinToFilter.ConnectDirect(OutPin, InPin, nil); " +
                        HResultToText(Result));
            }
            // Second try with Connect, either because the caller did not want a direct connection
            // first or because that one failed. A partial render is then counted as S_OK, which
            // also ends the loop over the inputs.
            if (!ConnectDirectFirst || Failed(Result)) {
                Result = Graph->Connect(OutPin, I);
                if (Succeeded(Result))
                    Log("BuildRenderGraph.ConnectPinToFilter.Connect(OutPin, InPin): " + HResultToText(Result));
            }
            if (Result == VFW_S_PARTIAL_RENDER) Result = S_OK;
        }
        return Result;
    }

    // The test for null comes first because a renderer the build does not have is null too, and a
    // null filter would otherwise be taken for it.
    bool IsRenderer(const TDSFilterRef& F) const { return F && (F == VideoRenderer || F == AudioRenderer); }

    // Removes F together with the filters connected to it in the wanted directions, the far end
    // first, and then F itself. It never removes Source, and the walk stops in front of a
    // renderer. One call follows a single branch, so clearing a whole graph takes repeated calls,
    // as in PrepareGraph. Null is S_OK; a missing graph is E_UNEXPECTED.
    HRESULT RemoveChain(TDSFilterRef F, bool Downstream, bool Upstream, bool RemoveRenderers) {
        if (!F) return S_OK;
        if (!Graph) return E_UNEXPECTED;
        HRESULT Result = S_OK;
        bool Down = Downstream, Up = Upstream;
        for (const auto& P : F->Pins()) {
            const bool IsOut = P->Direction() == TPinDirection::Output;
            if (!((IsOut && Down) || (!IsOut && Up)) || !P->IsConnected()) continue;
            const auto G = P->ConnectedTo()->Filter();
            if (!G) continue;
            // Reaching the source ends the upstream walk, and reaching a renderer ends the
            // downstream walk. The neighbour is then not entered, so it stays in the graph and
            // only loses its connection to F below.
            if (G == Source) Up = false;
            if (IsRenderer(G)) Down = false;
            if ((IsOut && Down) || (!IsOut && Up)) {
                // The recursion keeps to the direction it started in. A filter reached through an
                // output is asked for its outputs only, so the walk does not turn back to F.
                Result = RemoveChain(G, Down && IsOut, Up && !IsOut, RemoveRenderers);
                break;
            }
            if (!Down && !Up) break;
        }
        if (F != Source) {
            // F is disconnected before it is removed. A renderer passed in as F itself is
            // disconnected in any case, but leaves the graph only with RemoveRenderers.
            for (const auto& P : F->Pins())
                if (P->IsConnected() && Failed(Graph->Disconnect(P))) break;
            if (RemoveRenderers || !IsRenderer(F)) Result = Graph->RemoveFilter(F);
        }
        return Result;
    }

    // Determines the filter whose outputs carry the separate streams. A source with several pins,
    // or with one pin that already delivers video or audio, is its own splitter. Behind a single
    // pin of another or unknown type, such as a byte stream, it is the filter connected there.
    // While nothing is connected the source stands in, so Splitter is null only without a source
    // or when the connected pin names no filter.
    void FindSplitter() {
        Splitter = Source;
        SplitterPrev1 = SplitterPrev2 = nullptr;
        if (!Source) return;
        const auto Pins = Source->Pins();
        if (Pins.size() != 1) return;
        const auto Types = Pins[0]->MediaTypes();
        const QUuid M = Types.empty() ? QUuid() : Types.front().majortype;
        if (M == MEDIATYPE_Video || M == MEDIATYPE_AnalogVideo || M == MEDIATYPE_Audio || M == MEDIATYPE_AnalogAudio)
            return;
        if (const auto Peer = Pins[0]->ConnectedTo()) {
            SplitterPrev2 = SplitterPrev1;
            SplitterPrev1 = Splitter;
            Splitter = Peer->Filter();
        }
    }

    // Follows the first output of each filter until a pin is free. If the chain ends in a filter
    // without outputs, the result is the connected pin in front of it: for splitter -> decoder ->
    // renderer this is the decoder's output, which lets Reaches recognise the renderer.
    TDSPinRef FollowToFreeEnd(TDSPinRef Pin) {
        while (Pin && Pin->IsConnected()) {
            const auto F = Pin->ConnectedTo()->Filter();
            const auto Outs = F ? F->PinsOf(TPinDirection::Output) : std::vector<TDSPinRef>{};
            if (Outs.empty()) break;
            Pin = Outs.front();
        }
        return Pin;
    }

    // Looks on the splitter for the stream with the preferred number and falls back to the first
    // one of that type. Preferred 2 on a file with one audio stream finds nothing at 2 and then
    // takes 0; -1 asks for 0 at once. Without a splitter Pin keeps its old value. FollowToEnd
    // returns the end of the chain built so far instead of the splitter's pin.
    void FindOutPin(TDSPinRef& Pin, const QUuid& Major, int Preferred, bool FollowToEnd) {
        if (!Splitter) return;
        Pin = TDSGraph::FindPin(Splitter, TPinDirection::Output, Major, false, std::max(0, Preferred));
        if (!Pin && Preferred >= 0) Pin = TDSGraph::FindPin(Splitter, TPinDirection::Output, Major, false, 0);
        if (FollowToEnd && Pin) Pin = FollowToFreeEnd(Pin);
    }
    void FindVideoOutPin(TDSPinRef& Pin, bool FollowToEnd) {
        FindOutPin(Pin, MEDIATYPE_Video, Inf.FPreferred_VideoStreamIndex, FollowToEnd);
    }
    void FindAudioOutPin(TDSPinRef& Pin, bool FollowToEnd) {
        FindOutPin(Pin, MEDIATYPE_Audio, Inf.FPreferred_AudioStreamIndex, FollowToEnd);
    }

    // A renderer with a single input counts as reached as soon as that input is connected, by
    // whichever filter. Otherwise the pin itself has to lead to the renderer.
    bool Reaches(const TDSPinRef& Pin, const TDSFilterRef& Renderer) {
        if (!Renderer) return false;
        const auto Ins = Renderer->PinsOf(TPinDirection::Input);
        if (Ins.size() == 1 && Ins[0]->IsConnected()) return true;
        return Pin && Pin->IsConnected() && Pin->ConnectedTo()->Filter() == Renderer;
    }

    // Finds the splitter and the ends of the paths again; needed after every change to the chains,
    // since the stored pins otherwise still point to places in the middle. The flags are only
    // raised, never lowered. With (false, false) just the splitter is determined. With an
    // additional video filter VideoConnected stays false until BuildRenderGraph has joined that
    // filter to the renderer.
    void UpdatePinStates(bool Video, bool Audio) {
        if (Video) VideoOutPin = nullptr;
        if (Audio) AudioOutPin = nullptr;
        FindSplitter();
        if (Audio) FindAudioOutPin(AudioOutPin, true);
        if (Video) FindVideoOutPin(VideoOutPin, true);
        if (Video && !VideoConnected && VideoOutPin) VideoConnected = Reaches(VideoOutPin, VideoRenderer);
        if (Audio && !AudioConnected && AudioOutPin) AudioConnected = Reaches(AudioOutPin, AudioRenderer);
    }

    HRESULT AddRenderer(const TDSFilterRef& F, const QString& Name) {
        return Global_streamingMEDIAObjectsManager
                   ? Global_streamingMEDIAObjectsManager->CheckAddFilterToGraph(Graph.get(), F, Name)
                   : (F->Graph() == Graph.get() ? S_OK : Graph->AddFilter(F, Name));
    }

    // Puts the player's audio renderer into the graph or, if there is none and sound is wanted,
    // takes one found in the graph or creates one. It runs last in PrepareGraph, so an error it
    // leaves in R() keeps the road from starting.
    void InsertAudioRenderer(bool Render) {
        if (AudioRenderer) {
            // The player's renderer: an other audio renderer in the graph makes way.
            const auto D = TQMX_MediaInformator::FindFilterInGraph(Graph.get(), CLSID_DSoundRender);
            if (!D || D == AudioRenderer) {
                AddRenderer(AudioRenderer, cAudioRendererName);
            } else {
                TDSFilterRef Other = D;
                // The other renderer goes with the chain that feeds it. RemoveRenderers has to be
                // true here, or RemoveChain could leave it in the graph.
                RemoveChain(Other, true, true, true);
                R() = AddRenderer(AudioRenderer, cAudioRendererName);
            }
            return;
        }
        if (!Render) return;
        AudioRenderer = TQMX_MediaInformator::FindFilterInGraph(Graph.get(), CLSID_DSoundRender);
        // A new renderer is made only while R() is S_OK, so an earlier error is not covered by the
        // audio step. If none can be created, the whole pass fails with VFW_E_NO_AUDIO_HARDWARE.
        if (!AudioRenderer && R() == S_OK) {
            AudioRenderer = TDSFilter::CreateAudioRenderer();
            if (!AudioRenderer) R() = VFW_E_NO_AUDIO_HARDWARE;
        }
        if (AudioRenderer && Global_streamingMEDIAObjectsManager)
            R() = Global_streamingMEDIAObjectsManager->CheckAddFilterToGraph(Graph.get(), AudioRenderer,
                                                                             cAudioRendererName);
        else if (AudioRenderer)
            R() = Graph->AddFilter(AudioRenderer, cAudioRendererName);
    }

    void FillStreamInfo(TQMX_MediaStreamInfos* Info, const TDSMediaType& T, const QString& Name) {
        Info->FMediaType = T;
        int64_t D = 0;
        // The duration counts in units of 100 ns, 10000 to the millisecond: 25000000 gives 2500 ms
        // and 2.5 s. A graph that cannot tell its duration, as a live stream may not, gives 0.
        if (Graph->GetDuration(D) != S_OK) D = 0;
        Info->FDuration = D;
        Info->FDurationMS = uint32_t(D / 10000);
        Info->FDurationS = Info->FDurationMS / 1000.0;
        Info->FStreamDescription = Name;
        Info->CheckStreamInfos();
    }

    // Replaces the informator's stream infos with those of the splitter's outputs. After a failed
    // build, or with a disabled player, it returns before FreeStreams, so the earlier infos stay.
    void UpdateStreamInfos() {
        if (!BuildMayContinue() || !Splitter) return;
        Inf.FFlipVideoVertically = false;
        Inf.FASFReaderUsed = false;
        if (RenderVideo) {
            if (Player)
                Inf.FFlipVideoVertically = Player->GetVideoBottomUp();
            else if (OwnVideoRenderer && VideoRenderer)
                Inf.FFlipVideoVertically = VideoRenderer->VideoBottomUp();
        }
        // The demultiplexers of this platform offer no stream selection: one
        // stream info per output pin of the splitter.
        Inf.FreeStreams();
        // The number follows the order of the pins. A pin that offers no type yet still gets an
        // info, so the numbers after it do not shift.
        int k = 0;
        for (const auto& P : Splitter->PinsOf(TPinDirection::Output)) {
            auto* Info = new TQMX_MediaStreamInfos(k++);
            const auto Types = P->MediaTypes();
            if (!Types.empty()) FillStreamInfo(Info, Types.front(), QString());
            Inf.AppendStream(Info);
        }
    }

    // Lets go of everything the build holds. In a player's graph the filters stay in place unless
    // RemoveAllFilters is set, because the player goes on to use them; a graph without a player is
    // emptied each time. The graph reference is cleared last, since emptying the graph needs it.
    // Afterwards Source is null, which the next pass relies on.
    void FreeBuildObjects(bool RemoveAllFilters) {
        VideoOutPin = AudioOutPin = AnyOutPin = nullptr;
        Splitter = SplitterPrev1 = SplitterPrev2 = LastVideoDecoder = LastAudioDecoder = nullptr;
        AdditionalVideoFilter = VideoSink = nullptr;
        if (RemoveAllFilters && Player && Graph) {
            Graph->SetDefaultSyncSource();
        }
        if ((!Player || RemoveAllFilters) && Graph && Global_streamingMEDIAObjectsManager)
            Global_streamingMEDIAObjectsManager->DisconnectAndRemoveAllFiltersFromGraph(Graph.get(), Player);
        else if ((!Player || RemoveAllFilters) && Graph)
            for (const auto& F : Graph->EnumFilters()) Graph->RemoveFilter(F);
        AudioRenderer = VideoRenderer = nullptr;
        OwnVideoRenderer = false;
        Source = nullptr;
        Graph = nullptr;
    }

    // Two answers in one: the return value tells whether a choice is configured, F which filter it
    // is. True with a null F is a choice as well, which PathStep logs as "[None]"; callers that
    // need a filter must test both.
    bool GetConfigured(TQMX_DShowFilterConfiguration& C, TDSFilterRef& F) { return C.GetBaseFilterFromFilterName(F); }

    // Starts a pass: it takes graph and renderers from the player or makes them, sets the clock,
    // clears out old filters and adds the renderers. The roads expect the renderers in the graph
    // and VideoSink set.
    void PrepareGraph() {
        VideoOutPin = AudioOutPin = AnyOutPin = nullptr;
        Splitter = SplitterPrev1 = SplitterPrev2 = LastVideoDecoder = LastAudioDecoder = nullptr;
        VideoConnected = AudioConnected = false;
        if (Player) {
            Player->GetGraph(Graph);
            Player->GetVideoRenderfilter(VideoRenderer);
            TDSPinRef Unused;
            Player->GetVideoRenderfilterPin(Unused);
            // The player's audio renderer is used for files, URLs and video capture devices. For
            // any other source AudioRenderer stays null here, and InsertAudioRenderer looks for
            // one if sound is wanted.
            if (Inf.FSourceType == smstFileNameURL ||
                Inf.FPreferred_Source.FCategoryCLSID == CLSID_VideoInputDeviceCategory)
                Player->GetAudioRenderfilter(AudioRenderer);
            R() = S_OK;
        }
        if (!Graph) {
            Graph = std::make_shared<TDSGraph>();
            R() = S_OK;
        }
        const QString& Name = Inf.FSourceName;
        if (Player && Player->IsVideoPlayer()) {
            if (Name.startsWith("ndi://"))
                Player->Check_ReferenceClock(false);
            else
                Player->Check_ReferenceClock(!Inf.FUseRefClock || Inf.FSourceType == smstFileNameURL);
        } else {
            R() = Graph->SetDefaultSyncSource();
        }
        // Clear the graph except the renderers and the source.
        for (bool Again = true; Again;) {
            Again = false;
            for (const auto& F : Graph->EnumFilters()) {
                if (F == Source || F == AudioRenderer || F == VideoRenderer) continue;
                R() = RemoveChain(F, true, true, false);
                Again = Succeeded(R());
                break;
            }
        }
        if (RenderVideo && !VideoRenderer) {
            VideoRenderer = TDSFilter::CreateVideoRenderer();
            OwnVideoRenderer = VideoRenderer != nullptr;
            if (!VideoRenderer) R() = E_OUTOFMEMORY;
        }
        if (VideoRenderer) {
            VideoSink = VideoRenderer;
            R() = Global_streamingMEDIAObjectsManager ? Global_streamingMEDIAObjectsManager->CheckAddFilterToGraph(
                                                            Graph.get(), VideoRenderer, cVideoRendererName)
                                                      : Graph->AddFilter(VideoRenderer, cVideoRendererName);
        }
        // With an additional filter the video path ends at that filter. Its connection to the
        // video renderer is made in BuildRenderGraph after the road is done, because the filter
        // may have no input before that.
        TDSFilterRef Extra;
        if (GetConfigured(Inf.FPreferred_Additional_VideoFilter, Extra) && Extra) {
            R() = Graph->AddFilter(Extra, QString());
            if (Succeeded(R()))
                AdditionalVideoFilter = VideoSink = Extra;
            else
                Inf.FPreferred_Additional_VideoFilter.Reset();
        }
        InsertAudioRenderer(RenderAudio);
    }

    // --- the capture-device road -------------------------------------------

    // One log entry per device step, failures and successes alike.
    void LogCaptureStep(const QString& Operation) {
        // Writes its entry to the log at once, whereas Log collects text for the one entry that
        // Flush writes at the end of the build.
        GlobalApplicationHintText(Operation + ": " + HResultToText(R()), true, QStringLiteral("BuildRendergraph"),
                                  false);
    }

    // Builds the graph for a capture device: it removes the old source, finds the device, adds it
    // under the source name and leaves the connection to CaptureConnect. Digital TV branches off
    // to its own road. When no device is found Source stays null, which BuildRenderGraph turns
    // into a failure if R() does not show one already.
    void CaptureRoad() {
        auto* M = Global_streamingMEDIAObjectsManager;
        auto& Cfg = Inf.FPreferred_Source;
        std::shared_ptr<TQMX_CaptureCrossbar> Crossbar;
        try {
            while (const TDSFilterRef Old = Graph->FindFilterByName(cSourceName)) {
                RemoveChain(Old, true, true, true);
                // If RemoveChain has left the filter in the graph it is removed directly, and a
                // failure there ends the loop. Without this exit the same filter would be found
                // again without end.
                if (Graph->FindFilterByName(cSourceName) == Old && Failed(Graph->RemoveFilter(Old))) break;
            }
            R() = Graph->SetDefaultSyncSource();
            if (Cfg.FCategoryCLSID == KSCATEGORY_BDA_NETWORK_PROVIDER) {
                DigitalTVRoad();
                return;
            }
            while (const TDSFilterRef Old = Graph->FindFilterByName(cSourceName))
                if (Failed(R() = Graph->RemoveFilter(Old))) break;
            const TDSFilterEnumerator* Devices = M ? &M->FDevEnum_CaptureDevices : nullptr;
            // The first search needs both CLSID and name, since equal devices share a CLSID. The
            // second, by name, runs only if the first gave no filter; a device that was found but
            // could not be added is not searched again.
            if (!Source && Devices && !Cfg.FFilterName.isEmpty() && !Cfg.FFilterCLSID.isNull()) {
                int DupCount = 0;
                const int Idx = FindCaptureDeviceByCLSID(*Devices, Cfg.FFilterCLSID, Cfg.FFilterName, DupCount);
                if (Idx >= 0) Source = Devices->GetBaseFilter(Idx);
                R() = Source ? Graph->AddFilter(Source, cSourceName) : E_NOINTERFACE;
                LogCaptureStep("BuildRendergraph.CaptureDevice.Add-Source[" + Cfg.FFilterNameDescr + "][" +
                               QString::number(DupCount) + "] by-CLSID" + StoredGuidText(Cfg.FFilterCLSID));
            }
            if (!Source && Devices && !Cfg.FFilterName.isEmpty()) {
                const int Idx = FindCaptureDeviceByName(*Devices, Cfg.FFilterName);
                if (Idx >= 0) Source = Devices->GetBaseFilter(Idx);
                R() = Source ? Graph->AddFilter(Source, cSourceName) : E_NOINTERFACE;
                LogCaptureStep("BuildRendergraph.CaptureDevice[" + Cfg.FFilterName + "].Add-Source-by-Name");
            }
            // The source has to carry exactly cSourceName, or the next build would not find it.
            // VFW_S_DUPLICATE_NAME means that the filter was added under a changed name, so the
            // other holders of the name are removed, then the source itself, and it is added once
            // more.
            if ((R() == VFW_E_DUPLICATE_NAME || R() == VFW_S_DUPLICATE_NAME) && Source) {
                for (TDSFilterRef Old; (Old = Graph->FindFilterByName(cSourceName)) && Old != Source;)
                    if (Failed(Graph->RemoveFilter(Old))) break;
                if (Source->Graph() == Graph.get()) Graph->RemoveFilter(Source);
                R() = Graph->AddFilter(Source, cSourceName);
            }
            if (Failed(R())) Source = nullptr;
            if (!Source) return;
            if (!Player) {
                R() = Graph->SetDefaultSyncSource();
            } else {
                Player->SetSource(Source);
                Player->Check_ReferenceClock(!Inf.FUseRefClock);
            }
            const auto& X = Inf.FPreferred_Splitter;
            if (R() == S_OK && X.FFilterIndex >= 0 && X.FPinIndex_PreferredVideoIn >= 0 &&
                X.FPinIndex_PreferredVideoOut >= 0 && !X.FCategoryName.isEmpty() && !X.FFilterName.isEmpty()) {
                // No capture device of this platform has a crossbar upstream,
                // and the crossbar list is empty: Crossbar stays nil here.
                try {
                    if (BuildMayContinue() && Crossbar) {
                        RouteCaptureCrossbar(*Crossbar, X, LogText);
                        if (!AudioOutPin && Crossbar->Filter())
                            AudioOutPin = TDSGraph::FindPin(Crossbar->Filter(), TPinDirection::Output, MEDIATYPE_Audio,
                                                            false, std::max(0, Inf.FPreferred_AudioStreamIndex));
                    }
                } catch (const std::exception& E) {
                    StreamingMediaHintText(QString("BuildRendergraph.CaptureDevice crossbar exception: ") + E.what());
                }
                // The crossbar is optional: whatever happened to it, the device is connected next
                // with R() back at S_OK.
                R() = S_OK;
            }
            try {
                CaptureConnect();
            } catch (const std::exception& E) {
                StreamingMediaHintText(QString("BuildRendergraph.CaptureDevice exception: ") + E.what());
                R() = E_FAIL;
            }
        } catch (const std::exception& E) {
            StreamingMediaHintText(QString("BuildRendergraph.B exception: ") + E.what());
            R() = E_UNEXPECTED;
        }
    }

    // The first output pin of the video kinds a capture device may deliver.
    TDSPinRef CaptureVideoPin(int Number) const {
        // The order of the types is a ranking: a plain video pin wins over analog, interleaved and
        // stream pins. Number counts within one type, so 1 asks for the second pin of a type, not
        // for the second pin of the device.
        for (const QUuid* T : {&MEDIATYPE_Video, &MEDIATYPE_AnalogVideo, &MEDIATYPE_Interleaved, &MEDIATYPE_Stream})
            if (auto P = TDSGraph::FindPin(Splitter, TPinDirection::Output, *T, false, Number)) return P;
        return nullptr;
    }

    // Chooses the output pins of the device, sets the stored video format and connects the video
    // pin to VideoSink. With a player, a negative stream index switches off the choice of that
    // pin; without one, a pin is looked for in any case.
    void CaptureConnect() {
        auto& Cfg = Inf.FPreferred_Source;
        FindSplitter();
        if (!Splitter) return;
        if (Inf.FPreferred_VideoStreamIndex >= 0 || !Player) {
            const int P = Cfg.FPinIndex_PreferredVideoOut;
            if (P < 0) {
                VideoOutPin = CaptureVideoPin(0);
            } else {
                // The configured number is first read as a position among all outputs. A device
                // with two outputs and P = 1 gives Outs[1]. With a single pin the test 1 > 1
                // fails, and CaptureVideoPin(1) looks for the second pin of a video type instead.
                if (int(Splitter->Pins().size()) > P) {
                    const auto Outs = Splitter->PinsOf(TPinDirection::Output);
                    if (P < int(Outs.size())) VideoOutPin = Outs[size_t(P)];
                }
                if (!VideoOutPin) VideoOutPin = CaptureVideoPin(P);
            }
        }
        // A pin already taken from the crossbar has priority over the device's own audio output.
        if (!AudioOutPin) {
            if (Inf.FPreferred_AudioStreamIndex >= 0)
                AudioOutPin = TDSGraph::FindPin(Splitter, TPinDirection::Output, MEDIATYPE_Audio, false,
                                                Inf.FPreferred_AudioStreamIndex);
            else if (!Player)
                AudioOutPin = TDSGraph::FindPin(Splitter, TPinDirection::Output, MEDIATYPE_Audio, false, 0);
        }
        auto* M = Global_streamingMEDIAObjectsManager;
        if (VideoOutPin && M && Cfg.FCategoryIndex >= 0 && Cfg.FFilterIndex >= 0 &&
            Cfg.FMediaFormatIndex_PreferredVideoOut >= 0) {
            TVideoStreamConfigCaps Caps;
            TDSMediaType Type;
            // The stored format is set before the pin is connected, so that the connection is made
            // with it. Caps first adjusts the configuration, which is then written into Type; the
            // other order would apply values not yet adjusted.
            if (GetPreferredVideoOutCaps(&M->FDevEnum_CaptureDevices, &Cfg, Caps, Type)) {
                if (!VideoOutPin->HasStreamConfig()) {
                    Log("CaptureDevice.StreamConfig: " + HResultToText(E_NOINTERFACE) + ";");
                } else {
                    AdjustConfigurationToVideoCaps(&Cfg, Caps);
                    if (ApplyConfigurationToVideoMediaType(&Cfg, &Type)) {
                        const HRESULT hr = VideoOutPin->SetFormat(Type);
                        if (Failed(hr)) {
                            const QString Text = "CaptureDevice[" + Cfg.FFilterName + "].SetFormat(" +
                                                 MediaTypeToString(Type) + "): " + HResultToText(hr);
                            Log(Text + ";");
                            StreamingMediaHintText("BuildRendergraph." + Text);
                        }
                    }
                }
            } else {
                const QString Text = "CaptureDevice[" + Cfg.FFilterName + "]: format " +
                                     QString::number(Cfg.FMediaFormatIndex_PreferredVideoOut) + " not found";
                Log(Text + ";");
                StreamingMediaHintText("BuildRendergraph." + Text);
            }
            // A format that is missing or refused is logged but does not end the build; the
            // connection below is tried all the same.
            R() = S_OK;
        }
        if (VideoOutPin) {
            R() = VideoOutPin->IsConnected() ? S_OK : VFW_E_NOT_CONNECTED;
            if (!VideoOutPin->IsConnected()) R() = ConnectPin(VideoOutPin, VideoSink, false, true);
            // ConnectPin can return a success code without having made a connection (S_FALSE for a
            // sink without inputs), so the state of the pin decides the result.
            if (Succeeded(R())) R() = VideoOutPin->IsConnected() ? S_OK : VFW_E_NOT_CONNECTED;
            Log("CaptureDevice.Connect: " + HResultToText(R()) + ";");
        }
        if (Player) Player->Check_ReferenceClock(!Inf.FUseRefClock);
    }

    // --- the digital-TV road ------------------------------------------------
    //
    // The network provider is a DVB adapter's source element, which also
    // tunes and receives; the demultiplexer follows it directly.

    void DigitalTVRoad() {
        // Builds the graph for a DVB adapter: add the adapter, connect the demultiplexer, tune,
        // then connect video and audio to the renderers. It returns at the first step that leaves
        // nothing to go on with. Without an adapter Source stays null, and BuildRenderGraph
        // reports the failure.
        auto* M = Global_streamingMEDIAObjectsManager;
        const auto& Cfg = Inf.FPreferred_Source;
        if (!M || M->FDevEnum_BDANetworkProvider.CountFilters() == 0) {
            Log("No DVB adapter on this machine;");
            return;
        }
        const auto& Providers = M->FDevEnum_BDANetworkProvider;
        // Index and name must both fit. If the list of adapters has changed since the
        // configuration was stored, no adapter is used rather than a different one.
        if (Cfg.FFilterIndex >= 0 && Cfg.FFilterIndex < Providers.CountFilters() &&
            Providers.FilterName(Cfg.FFilterIndex).compare(Cfg.FFilterName, Qt::CaseInsensitive) == 0) {
            Source = Providers.GetBaseFilter(Cfg.FFilterIndex);
            if (Source) {
                R() = Graph->AddFilter(Source, Cfg.FFilterName);
                Log("Add BDA Network provider [" + Cfg.FFilterName + "]: " + HResultToText(R()) + ";");
                if (Failed(R())) Source = nullptr;
            }
        }
        if (!Source) Log("No DVB adapter [" + Cfg.FFilterName + "];");
        // This assignment replaces the result of adding the adapter; a failure there lives on in
        // Source being null, which the next line tests.
        R() = Graph->SetDefaultSyncSource();
        if (!Source || Failed(R())) return;
        if (Player) Player->SetSource(Source);
        const QString DemuxName = QStringLiteral("MPEG-2 Demultiplexer");
        int Idx = -1;
        // The demultiplexer is recognised by its GStreamer element name, tsdemux, and not by its
        // display name. The condition Idx < 0 ends the loop at the first hit.
        for (int i = 0; i < M->FDevEnum_DirectShowFilters.CountFilters() && Idx < 0; ++i)
            if (M->FDevEnum_DirectShowFilters.FactoryName(i) == QLatin1String("tsdemux")) Idx = i;
        Log(DemuxName + " filter index: " + QString::number(Idx) + ";");
        if (Idx < 0) return;
        const TDSFilterRef Demux = M->FDevEnum_DirectShowFilters.GetBaseFilter(Idx);
        if (!Demux) return;
        Splitter = Demux;
        R() = Graph->AddFilter(Demux, Demux->FriendlyName());
        Log("Add demux filter [" + DemuxName + "]: " + HResultToText(R()) + ";");
        if (Failed(R())) return;
        R() = ConnectFilterToFilter(Graph.get(), Source, Demux, true, true, true);
        Log("Connect BDA Network provider to demux filter: " + HResultToText(R()) + ";");
        if (Failed(R())) return;
        if (Player) {
            // The graph runs on the clock of its live source.
            R() = Player->Check_ReferenceClock(false);
            Log("Demux reference clock: " + HResultToText(R()) + ";");
        }
        Log("BDA MPEG2 Transport Information Filter filter index: -1;");
        if (Player && Succeeded(R())) {
            try {
                TuneDVBT();
            } catch (const std::exception& E) {
                Log(QString("Tuning exception: ") + E.what() + ";");
            }
            // Tuning problems are only logged; the connection of the streams is tried in any case.
            R() = S_OK;
        }
        if (Succeeded(R()) && VideoRenderer) {
            // The pins of the demultiplexer are looked up after tuning. If there is no video pin
            // ConnectPin returns E_FAIL, and the audio step below is then left out as well.
            VideoOutPin = nullptr;
            FindVideoOutPin(VideoOutPin, true);
            R() = ConnectPin(VideoOutPin, VideoRenderer, false, false);
            Log("Connect Videocodec filter to videorenderer: " + HResultToText(R()) + ";");
        }
        if (Succeeded(R()) && AudioRenderer) {
            AudioOutPin = nullptr;
            FindAudioOutPin(AudioOutPin, true);
            R() = ConnectPin(AudioOutPin, AudioRenderer, false, false);
            Log("Connect Audiocodec filter to audiorenderer: " + HResultToText(R()) + ";");
        }
    }

    // Tunes the adapter with the fixed DVB-T values when the machine's
    // tuning spaces hold a DVB-T space with "QMX" in its name.
    void TuneDVBT() {
        // The tuning spaces serve as a switch only: none of their values reaches the adapter.
        // Without a matching entry the adapter keeps its present settings. Source must not be
        // null, which DigitalTVRoad has checked before.
        TPlatformRegistry Spaces(TRegistryRootKey::HKEY_LOCAL_MACHINE);
        const QString Key = QStringLiteral("\\Software\\ZEL Team Drommel\\TuningSpaces");
        const bool Opened = Spaces.OpenKeyReadOnly(Key);
        Log(QString("System tuning spaces: ") + (Opened ? "OK" : "none") + ";");
        if (!Opened) return;
        bool Found = false;
        for (const QString& Name : Spaces.GetKeyNames()) {
            TPlatformRegistry Space(TRegistryRootKey::HKEY_LOCAL_MACHINE);
            if (!Space.OpenKeyReadOnly(Key + "\\" + Name)) continue;
            QString Friendly, Type;
            if (!Space.ReadString("FriendlyName", Friendly)) Friendly = Name;
            Space.ReadString("NetworkType", Type);
            Log("aITuningSpace.get_FriendlyName=" + Friendly + " NetworkType=" + Type + ";");
            // The network type is compared without regard to case and outer spaces, "QMX" exactly
            // as written. A space without a FriendlyName is judged by its key name.
            if (Type.trimmed().compare("DVB-T", Qt::CaseInsensitive) == 0 && Friendly.contains("QMX")) {
                Log("Found correct network provider;");
                Found = true;
                break;
            }
        }
        if (!Found) return;
        // -1 leaves a value to the adapter.
        Log("DVBT-Locator get_Bandwidth=" + Source->PropertyText("bandwidth-hz") + ";");
        Log("DVBT-Locator put_Bandwidth=-1: not set;");
        HRESULT hr = Source->SetProperty("delsys", "dvb-t");
        Log("DVBT delivery system dvb-t: " + HResultToText(hr) + ";");
        const qint64 CarrierKHz = 498167;
        // The property takes Hz and the constant is in kHz: 498167 * 1000 = 498167000. The log
        // line below keeps the kHz value.
        hr = Source->SetProperty("frequency", QString::number(CarrierKHz * 1000));
        Log("DVBT-Locator put_CarrierFrequency=" + QString::number(CarrierKHz) + ": " + HResultToText(hr) + ";");
        Log("DVBT-Locator put_Modulation=-1, put_InnerFEC=-1, put_InnerFECRate=-1, put_OuterFEC=-1, "
            "put_OuterFECRate=-1, put_Mode=-1, put_SymbolRate=-1: not set;");
        Log("aIDVBTuneRequest ONID(-1) TSID(17408) SID(3): the demultiplexer plays the stream's first service;");
    }

    // --- the file and URL road ---------------------------------------------

    void SourceStep(bool UseGlobalDefaults) {
        // Finds a filter for the location in a fixed order: the one remembered from the last
        // build, the configured one, the global default and, if none of these opens locations, the
        // one the graph picks itself. It ends by looking for the output pins; AnyOutPin is set
        // only if neither a video nor an audio pin was found, which is the signal for
        // SplitterStep.
        const QString& Name = Inf.FSourceName;
        Log("1. Adding Sourcefilter:");
        bool SourceAddedByGraph = false;
        if (!Source) {
            TDSFilterRef Old = Graph->FindFilterByName(cSourceName);
            if (!Old) Old = Graph->FindFilterByName(Name);
            if (Old) Graph->RemoveFilter(Old);
        }
        if (FirstPass && !UsedFiltersOutdated) {
            if (!Inf.FUsedFilters_Source.empty() && !Inf.FUsedFilters_Source[0].Name.isEmpty() &&
                Global_streamingMEDIAObjectsManager)
                Source = Global_streamingMEDIAObjectsManager->GetFilterFromQMX_DSFilterID(&Inf.FUsedFilters_Source[0]);
            // Remembered filters exist, but the source among them cannot be had: the whole list no
            // longer fits. Windows Media stream addresses are exempt, so their list stays in use.
            if (!Source) UsedFiltersOutdated = !Inf.FUsedFilters_Source.empty() && !IsWindowsMediaStreamURL(Name);
        }
        if (!Source) GetConfigured(Inf.FPreferred_Source, Source);
        if (UseGlobalDefaults && !Source && Global_streamingMEDIAObjectsManager &&
            !Global_streamingMEDIAObjectsManager->GetDefault_SourceCodecName().isEmpty()) {
            Log("Using global \"default\" source filter: " +
                Global_streamingMEDIAObjectsManager->GetDefault_SourceCodecName());
            GetConfigured(Global_streamingMEDIAObjectsManager->FDefault_SourceCodec, Source);
        }
        if (Source && !Source->IsFileSource()) Source = nullptr;  // only filters that open a location
        if (!Source) {
            // The other remembered filters were found behind a different source, so they are
            // forgotten before the graph chooses a new one.
            if (UsedFiltersOutdated) Inf.Reset_UsedFilters(true, true, true);
            if (Name.startsWith("ndi://"))
                StreamingMediaHintText("No NDI source is available on this machine: " + Name);
            R() = Graph->AddSourceFilter(Name, cSourceName, Source);
            if (Succeeded(R())) {
                SourceAddedByGraph = true;
            } else {
                QString Reason;
                if (!IsAllowedMediaLocation(Name, &Reason) && !Name.startsWith("ndi://"))
                    StreamingMediaHintText("Graph.AddSourceFilter(" + Name + ") refused: " + Reason);
                StreamingMediaHintText("Graph.AddSourceFilter(" + Name + ") failed: " + HResultToText(R()));
                Source = nullptr;
            }
        } else {
            R() = S_OK;
        }
        // A filter chosen above still has to be put into the graph and given the location; one the
        // graph added itself has both behind it and must not be loaded twice.
        if (Source && !SourceAddedByGraph) {
            if (R() == S_OK && !Source->Graph()) {
                R() = Graph->AddFilter(Source, cSourceName);
                // The name is taken. If the source itself holds it, all is well; otherwise the
                // holder is removed and the source is added again. R() still carries the failure
                // code in that case, which is what triggers the second AddFilter.
                if (R() == VFW_E_DUPLICATE_NAME) {
                    const auto Other = Graph->FindFilterByName(cSourceName);
                    if (Other == Source)
                        R() = S_OK;
                    else if (Other)
                        Graph->RemoveFilter(Other);
                    if (Failed(R())) R() = Graph->AddFilter(Source, cSourceName);
                }
            }
            if (Succeeded(R())) {
                R() = Source->Load(Name);
                // A filter that cannot open the location is taken out again and Source becomes
                // null. The graph's own choice is not tried in this pass; for that
                // BuildRenderGraph has to start the second one.
                if (Failed(R())) Graph->RemoveFilter(Source);
            }
            if (Failed(R())) Source = nullptr;
        }
        Log(HResultToText(R()));
        if (BuildMayContinue() && Source) {
            if (Player) Player->SetSource(Source);
            if (RenderVideo)
                VideoOutPin = TDSGraph::FindPin(Source, TPinDirection::Output, MEDIATYPE_Video, false,
                                                std::max(0, Inf.FPreferred_VideoStreamIndex));
            if (RenderAudio)
                AudioOutPin = TDSGraph::FindPin(Source, TPinDirection::Output, MEDIATYPE_Audio, false,
                                                std::max(0, Inf.FPreferred_AudioStreamIndex));
            if (!VideoOutPin && !AudioOutPin) {
                AnyOutPin = TDSGraph::FindPin(Source, TPinDirection::Output, QUuid(), false, 0);
                R() = AnyOutPin ? S_OK : VFW_E_NOT_FOUND;
            }
        }
    }

    void SplitterStep() {
        // Runs only for a source that offers neither a video nor an audio pin of its own. S_FALSE
        // is the normal outcome without a remembered splitter and no error: PathStep can still
        // have the graph render the stream.
        if (!AnyOutPin) return;
        Log("1.1. Adding Splitter:");
        R() = S_FALSE;
        TDSFilterRef F;
        // Entry 1 of the source list is the splitter, because BuildRenderGraph stores the source
        // first and the splitter after it. The order there and the index here belong together.
        if (FirstPass && Inf.FUsedFilters_Source.size() >= 2 && !Inf.FUsedFilters_Source[1].Name.isEmpty()) {
            R() = E_NOINTERFACE;
            if (Global_streamingMEDIAObjectsManager)
                F = Global_streamingMEDIAObjectsManager->GetFilterFromQMX_DSFilterID(&Inf.FUsedFilters_Source[1]);
            if (F) {
                R() = Graph->AddFilter(F, QString());
                if (Succeeded(R())) R() = ConnectPin(AnyOutPin, F, true, false);
                if (Failed(R())) Graph->RemoveFilter(F);
            }
        }
        if (R() != S_OK) {
            // E_NOINTERFACE means that the remembered splitter was not available, and does not by
            // itself mark the list as outdated. Having no remembered splitter, or one that could
            // not be added or connected, does.
            UsedFiltersOutdated = UsedFiltersOutdated || R() != E_NOINTERFACE;
            R() = S_FALSE;
            TDSFilterRef P;
            if (GetConfigured(Inf.FPreferred_Splitter, P) && P) {
                // The outcome for the configured splitter stays in a local variable, so R()
                // remains S_FALSE either way. A splitter that does not fit is removed and its
                // configuration reset.
                HRESULT hr = Graph->AddFilter(P, QString());
                if (Succeeded(hr)) hr = ConnectPin(AnyOutPin, P, true, false);
                if (Failed(hr)) {
                    Graph->RemoveFilter(P);
                    Inf.FPreferred_Splitter.Reset();
                }
            }
        }
        Log(HResultToText(R()));
    }

    // One path (video or audio) from the splitter to its sink.
    void PathStep(bool Video, bool UseGlobalDefaults) {
        // Builds one path in up to three stages: the filters remembered from the last build, else
        // a configured or default decoder, and last the connection to the sink. OutPin is moved to
        // the end of the chain after each success, so the next stage continues there. Audio and
        // video differ in how much failure they tolerate; the references below let both share the
        // code.
        const QString K = Video ? "V" : "A";
        const QString Kind = Video ? "video" : "audio";
        const QUuid Major = Video ? MEDIATYPE_Video : MEDIATYPE_Audio;
        auto& OutPin = Video ? VideoOutPin : AudioOutPin;
        auto& Connected = Video ? VideoConnected : AudioConnected;
        auto& LastDecoder = Video ? LastVideoDecoder : LastAudioDecoder;
        const TDSFilterRef Sink = Video ? VideoSink : AudioRenderer;
        auto& Used = Video ? Inf.FUsedFilters_Video : Inf.FUsedFilters_Audio;
        auto& Preferred = Video ? Inf.FPreferred_Codec_Video : Inf.FPreferred_Codec_Audio;
        auto FindOut = [&]() {
            if (Video)
                FindVideoOutPin(OutPin, true);
            else
                FindAudioOutPin(OutPin, true);
        };
        FindOut();
        // The stream the path starts from (its type names a path not found).
        const TDSFilterRef From = Splitter ? Splitter : Source;
        const TDSPinRef StreamPin = OutPin ? OutPin : TDSGraph::FindPin(From, TPinDirection::Output, Major, false, 0);
        // What the source found in its location (nothing known: a stream may
        // still come).
        const QStringList SourceStreams = Source ? Source->StreamCaps(Kind) : QStringList();
        const bool SourceKnowsStreams =
            Source && (!Source->StreamCaps("video").isEmpty() || !Source->StreamCaps("audio").isEmpty());
        // True only if the source knows its streams and none is of this kind. A source that knows
        // nothing yet, such as a network stream, is not judged, and the path is tried.
        const bool NoStream = !StreamPin && SourceKnowsStreams && SourceStreams.isEmpty();
        const auto NoPath = [&](const QString& Stage) {
            auto Types = StreamPin ? StreamPin->MediaTypes() : std::vector<TDSMediaType>();
            if (Types.empty() && !SourceStreams.isEmpty())
                Types.push_back(MediaTypeFromCaps(SourceStreams.front(), false));
            const QString Type = !Types.empty() ? MediaTypeToString(Types.front()) : Kind;
            Log(Stage + HResultToText(R()) + " (no path for " + Type + " to " +
                (Sink ? Sink->FriendlyName() : QStringLiteral("the renderer")) + ")");
        };
        Log(K + "1. Building " + Kind + "-graph:");
        // The start values steer the fallback below. Video needs a failure to reach it, so E_FAIL
        // stands for "nothing built yet"; for audio S_FALSE is enough, since any value other than
        // S_OK lets it fall back.
        R() = Video ? E_FAIL : S_FALSE;
        bool HeldUsed = false;
        if (FirstPass) {
            for (size_t i = 0; i < Used.size() && !Connected; ++i) {
                const auto& E = Used[i];
                // A single entry without a real name records that the last build led the stream
                // straight to the sink without a decoder. The same direct connection is then tried
                // again.
                const bool Placeholder = i == 0 && Used.size() == 1 && Sink &&
                                         (E.Name.isEmpty() || E.Name == "[None]") && E.DevEnumIndex == 0 &&
                                         E.Majortype == Major;
                if (Placeholder) {
                    R() = OutPin ? ConnectPin(OutPin, Sink, true, false)
                                 : Graph->RenderStream(Major, Splitter, nullptr, Sink);
                    if (Succeeded(R())) {
                        HeldUsed = true;
                        FindOut();
                        UpdatePinStates(true, true);
                    }
                    continue;
                }
                // The additional video filter was put in by the build itself.
                if (Video && i == 1 && AdditionalVideoFilter) continue;
                if (E.Name.isEmpty() || !Global_streamingMEDIAObjectsManager) continue;
                TDSFilterRef F = Global_streamingMEDIAObjectsManager->GetFilterFromQMX_DSFilterID(&E);
                if (!F) continue;
                R() = Graph->AddFilter(F, QString());
                if (R() == S_OK || R() == VFW_S_DUPLICATE_NAME) {
                    // Once one remembered filter has failed, the direct connection of the
                    // following ones is skipped, and only the second try with Connect is made.
                    // Without an output pin the graph renders from the splitter through the last
                    // decoder to F.
                    R() = OutPin ? (UsedFiltersOutdated ? E_FAIL : ConnectPin(OutPin, F, true, false))
                                 : Graph->RenderStream(Major, Splitter, LastDecoder, F);
                    if (Failed(R()) && OutPin) R() = ConnectPin(OutPin, F, false, false);
                }
                if (Succeeded(R())) {
                    HeldUsed = true;
                    LastDecoder = F;
                    FindOut();
                } else {
                    UsedFiltersOutdated = true;
                    Graph->RemoveFilter(F);
                }
            }
            if (HeldUsed) UpdatePinStates(true, true);
        }
        // Video falls back only when no used filters exist at all; audio also
        // when the used ones did not connect.
        const bool FallBack =
            Video ? Failed(R()) && !Connected && Used.empty() : !Connected && (R() != S_OK || !HeldUsed);
        if (FallBack) {
            Log("No \"used\" " + Kind + "-codec(s)");
            UsedFiltersOutdated = UsedFiltersOutdated || !Used.empty();
            // From here on "no decoder chosen" counts as success: F may stay null, and the
            // rendering stage then connects the stream to the sink without one.
            R() = S_OK;
            OutPin = nullptr;
            FindOut();
            TDSFilterRef F;
            if (!GetConfigured(Preferred, F)) {
                Log(Video ? QString("No \"preferred\" video-codec(s)")
                          : QString("A1.1. No \"preferred\" audio-codec(s)"));
                const auto* M = Global_streamingMEDIAObjectsManager;
                const QString Default =
                    M ? (Video ? M->GetDefault_VideoCodecName() : M->GetDefault_AudioCodecName()) : QString();
                // The global default applies only if nothing was remembered and no name is
                // configured. A configured filter that could not be had is therefore not replaced
                // by the default without notice.
                if (UseGlobalDefaults && Used.empty() && Preferred.FFilterName.isEmpty() && !Default.isEmpty()) {
                    Log(Video ? QString("V1.1. Using global \"default\" Video-codec")
                              : QString("A1.1. Using global \"default\" audio-codec"));
                    GetConfigured(Video ? Global_streamingMEDIAObjectsManager->FDefault_VideoCodec
                                        : Global_streamingMEDIAObjectsManager->FDefault_AudioCodec,
                                  F);
                    if (F) R() = Graph->AddFilter(F, QString());
                }
            } else if (!F) {
                Log(K + "1.1. Using \"preferred\" " + Kind + "-codec: [None]");
            } else {
                Log(K + "1.1. Using \"preferred\" " + Kind + "-codec(s)");
                R() = Graph->AddFilter(F, QString());
            }
            if (Succeeded(R()) && F) {
                const TDSFilterRef Target = F;
                R() = OutPin ? ConnectPin(OutPin, Target, false, false)
                             : Graph->RenderStream(Major, Splitter, nullptr, Target);
                // A decoder that cannot be connected is removed and its configuration reset. R()
                // keeps the failure: for video this skips the rendering stage, while audio still
                // tries without the decoder.
                if (Failed(R())) {
                    Graph->RemoveFilter(F);
                    Preferred.Reset();
                    UsedFiltersOutdated = true;
                } else {
                    LastDecoder = F;
                    FindOut();
                }
                Log(K + "1.1. " + HResultToText(R()));
            }
        }
        UpdatePinStates(true, true);
        if (Video) {
            if (Failed(R()))
                NoPath("V1. ");
            else
                Log("V1. " + HResultToText(R()));
        }
        // Video renders only after a successful decoder step; audio always tries.
        if (!Connected && Sink && NoStream) {
            // Nothing of this kind to render (a sound has no video): no error.
            // Nothing failed: a missing video fails its path, a missing audio
            // stream is settled below.
            Log(K + "2. No " + Kind + " stream");
            // Audio needs no code here: AudioConnected is false, and the last block of the method
            // decides whether that matters.
            if (Video) R() = VFW_E_NOT_FOUND;
        } else if (!Connected && Sink && (!Video || Succeeded(R()))) {
            Log(K + "2. Rendering:");
            // The free end of the chain is the best starting point. AnyOutPin is reserved for
            // video, and without a pin the graph searches a way from the splitter itself.
            if (OutPin)
                R() = ConnectPin(OutPin, Sink, true, false);
            else if (AnyOutPin && Video)
                R() = ConnectPin(AnyOutPin, Sink, true, false);
            else
                R() = Graph->RenderStream(Major, Splitter ? Splitter : Source, LastDecoder, Sink);
            // A source that delivers one byte stream: render it with no type given.
            if (!Video && Failed(R()) && !OutPin && (!Splitter || Splitter == Source) && !VideoConnected &&
                Source->Pins().size() < 2)
                R() = Graph->RenderStream(QUuid(), Source, LastDecoder, Sink);
            if (Failed(R()))
                NoPath(K + "2. ");
            else
                Log(K + "2. " + HResultToText(R()));
            if (Succeeded(R())) UpdatePinStates(true, true);
        }
        if (Video) {
            if (Failed(R())) {
                Preferred.Reset();
                // In the second pass a missing picture is no longer an error if sound is wanted.
                // Note that FileRoad runs the audio path after a failed video path too, and that
                // path sets R() anew.
                if (RenderAudio && !FirstPass) {
                    R() = S_FALSE;
                    Log("No videostream -> continue");
                }
            }
        } else if (Failed(R()) || !AudioConnected) {
            Preferred.Reset();
            // Missing sound is accepted when a picture is connected or when the build serves no
            // player. For a player that has no picture either it is a failure, even if each single
            // step had succeeded.
            if (!Player || (VideoConnected && RenderVideo)) {
                R() = S_OK;
                Log("No audiostream -> continue");
            } else if (Succeeded(R())) {
                R() = E_FAIL;
            }
        }
        if (!Video) Log("A1. " + HResultToText(R()));
    }

    void FileRoad() {
        const QString& Name = Inf.FSourceName;
        const bool UseGlobalDefaults = !Name.startsWith("ndi://") && !Name.right(5).contains(".wmv");
        try {
            SourceStep(UseGlobalDefaults);
            if (BuildMayContinue() && Source) SplitterStep();
            if (BuildMayContinue()) {
                // With (false, false) only the splitter is determined, which may have been
                // connected just now; PathStep looks for the pins itself.
                UpdatePinStates(false, false);
                if (Succeeded(R()) && Splitter) {
                    if (RenderVideo && !VideoConnected) PathStep(true, UseGlobalDefaults);
                    if (RenderAudio && !AudioConnected) PathStep(false, UseGlobalDefaults);
                }
            }
        } catch (const std::exception& E) {
            StreamingMediaHintText(QString("BuildRendergraph.A exception: ") + E.what());
            R() = E_UNEXPECTED;
        }
    }
};

TDSFilterRef TQMX_MediaInformator::FindFilterInGraph(TDSGraph* Graph, const QUuid& FilterClassID) {
    return Graph ? Graph->FindFilterByClassID(FilterClassID) : nullptr;
}

// Builds the graph in one or two passes and then updates the remembered filters and stream infos.
// With a player the finished graph stays with it; without one the graph is emptied, and what
// remains is the information gained. The result is also kept in FLastResult; if the write access
// is refused, E_FAIL is returned and FLastResult is left as it was.
HRESULT TQMX_MediaInformator::BuildRenderGraph(TQMX_streamingMEDIA_Player_BaseClass* Player, bool RenderAudio,
                                               bool RenderVideo, bool NoStreamInfoUpdate, bool ForceStreamInfoUpdate) {
    HRESULT Result = E_FAIL;
    auto* M = Global_streamingMEDIAObjectsManager;
    // Made before the locks, so its build objects go after both are given back.
    TBuildRenderGraph B(*this, Player, RenderAudio, RenderVideo);
    if (M) M->EnterSerialBuildRenderGraph_CS();
    // The serializer is handed on whether its wait ran out or not.
    const auto serial = qScopeGuard([M] {
        if (M) M->LeaveSerialBuildRenderGraph_CS();
    });
    const TQMXWriteAccessGuard write(FAccessCS);
    if (!write) return E_FAIL;
    try {
        B.LogPrefix = QString("BuildRenderGraph(") + (RenderAudio ? "A" : "") + (RenderVideo ? "V" : "") + ")";
        if (Player) B.LogPrefix += " " + Player->PlayerName();
        B.LogText = FSourceName;
        // A player asking for sound alone from a capture device gets no build; the method then
        // returns the FLastResult of the earlier one. The same holds for a disabled player or one
        // without a graph.
        bool Skip = Player && RenderAudio && !RenderVideo && FSourceType == smstCaptureDevice;
        // Only local files are checked for existence. Network paths and addresses with "://" are
        // left to the source filter, which reports what it cannot open.
        if (!Skip && FSourceType == smstFileNameURL && !IsNetworkPath(FSourceName) && !FSourceName.contains("://") &&
            !GlobalFileExists(FSourceName)) {
            B.Log("File not found!");
            FLastResult = VFW_E_NOT_FOUND;
            Skip = true;
        }
        if (!Skip && Player) {
            std::shared_ptr<TDSGraph> G;
            Player->GetGraph(G);
            Skip = !Player->GetEnabled() || !G;
        }
        if (!Skip) {
            FLastResult = E_FAIL;
            FNeedsUpdateData = false;
            for (;;) {
                B.PrepareGraph();
                if (B.BuildMayContinue() && B.Graph) {
                    if (FSourceType == smstFileNameURL && !FSourceName.isEmpty())
                        B.FileRoad();
                    else if (FSourceType == smstCaptureDevice)
                        B.CaptureRoad();
                }
                // Joins the additional video filter to the renderer once the road has led the
                // video up to it. Only now can UpdatePinStates see the video renderer as
                // connected.
                if (Succeeded(FLastResult) && B.VideoRenderer && B.AdditionalVideoFilter &&
                    B.VideoRenderer != B.AdditionalVideoFilter)
                    FLastResult = ConnectFilterToFilter(B.Graph.get(), B.AdditionalVideoFilter, B.VideoRenderer, false,
                                                        true, true);
                // A road can end without an error and without a source, for example when no device
                // was found; that must not pass as a finished graph.
                if (Succeeded(FLastResult) && !B.Source) FLastResult = E_FAIL;
                // The second pass exists for files and URLs only. Reset_PreferredFilters stands
                // last in the condition, so the preferences are touched only when a repeat is
                // otherwise due. The graph is emptied before the remembered filters are dropped,
                // and FirstPass = false ensures that there is no third pass.
                if (Failed(FLastResult) && B.FirstPass && FSourceType == smstFileNameURL &&
                    Reset_PreferredFilters(false, true, true)) {
                    B.FreeBuildObjects(true);
                    Reset_UsedFilters(true, true, true);
                    B.FirstPass = false;
                    B.UsedFiltersOutdated = true;
                    continue;
                }
                break;
            }
            if (!NoStreamInfoUpdate &&
                (B.UsedFiltersOutdated || ForceStreamInfoUpdate || (RenderAudio && RenderVideo) ||
                 (RenderVideo && FSourceType == smstCaptureDevice))) {
                B.UpdatePinStates(true, true);
                // The pins are fetched again without following the chains: the filter lists have
                // to start at the splitter's own outputs, while UpdatePinStates has left the far
                // ends here.
                B.AudioOutPin = B.VideoOutPin = nullptr;
                B.FindAudioOutPin(B.AudioOutPin, false);
                B.FindVideoOutPin(B.VideoOutPin, false);
                B.UpdateStreamInfos();
                // The lists are rebuilt from the graph just made. Source first, splitter second is
                // the order that SourceStep and SplitterStep read in the next build; after a
                // failure without a source the list stays empty.
                FUsedFilters_Source.clear();
                if (B.Source) {
                    AddUsedFilter_Source(B.Source, -1);
                    if (B.Splitter && B.Splitter != B.Source) AddUsedFilter_Source(B.Splitter, -1);
                }
                FUsedFilters_Audio.clear();
                if (RenderAudio && B.AudioOutPin) AddUsedFilters_Audio(B.AudioOutPin);
                FUsedFilters_Video.clear();
                if (RenderVideo && B.VideoOutPin) AddUsedFilters_Video(B.VideoOutPin);
                if (RenderAudio && FAudioStreamInfos.empty()) B.Log("Render-Audio: No audio stream found");
                if (RenderVideo && FVideoStreamInfos.empty()) B.Log("Render-Video: No Video stream found");
            } else {
                // Even without new lists the connection flags must be current, since the test
                // below relies on them.
                B.UpdatePinStates(true, true);
            }
            // If a single path was asked for, a build that left it unconnected is a failure
            // although every step reported success. With both paths wanted this test does not
            // apply.
            if (Succeeded(FLastResult) && ((RenderAudio && !RenderVideo && !B.AudioConnected) ||
                                           (RenderVideo && !RenderAudio && !B.VideoConnected)))
                FLastResult = cOnlyPathNotConnected;
            if (M && FSourceType == smstFileNameURL && B.Graph) M->KeepOpenDivX6Filter(B.Graph.get(), FSourceName);
            B.FreeBuildObjects(false);
        }
        Result = FLastResult;
        B.Log(HResultToText(FLastResult));
        B.Flush();
    } catch (const std::exception& E) {
        // After an exception Result normally still has its initial E_FAIL, whatever FLastResult
        // holds at that moment, and the collected log text is not written.
        StreamingMediaHintText(QString("BuildRendergraph.C exception: ") + E.what());
    }
    return Result;
}
