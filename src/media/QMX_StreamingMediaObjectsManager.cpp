// The process-wide streaming-media manager: the list of live data objects,
// capture devices, the graph tear-down operations, and the player thread base.

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

using namespace DShow;

// ---------------------------------------------------------------------------
// Live data objects
// ---------------------------------------------------------------------------

void TGlobal_streamingMEDIAObjectsManager::AddExistingStreamingMediaObject(TQMX_StreamingMediaDataObject* O) {
    // The key is the object's address as a number, so later lookups can compare it without
    // touching the object.
    if (!O) return;
    std::lock_guard L(FExistingStreamingMediaObjects_CS);
    FExistingStreamingMediaObjects.emplace(reinterpret_cast<uintptr_t>(O), O);
}

// Erasing an address that is not listed does nothing, so an object already taken out by
// FreeReleasedStreamingMediaObjects can still call this from its destructor.
void TGlobal_streamingMEDIAObjectsManager::RemoveExistingStreamingMediaObject(TQMX_StreamingMediaDataObject* O) {
    std::lock_guard L(FExistingStreamingMediaObjects_CS);
    FExistingStreamingMediaObjects.erase(reinterpret_cast<uintptr_t>(O));
}

// Looks up the address only and never dereferences O, so it can be asked about a pointer whose
// object is gone. Null is never listed and therefore counts as freed.
bool TGlobal_streamingMEDIAObjectsManager::IsAlreadyFreedStreamingMediaObject(TQMX_StreamingMediaDataObject* O) const {
    std::lock_guard L(FExistingStreamingMediaObjects_CS);
    return FExistingStreamingMediaObjects.find(reinterpret_cast<uintptr_t>(O)) == FExistingStreamingMediaObjects.end();
}

int TGlobal_streamingMEDIAObjectsManager::ExistingStreamingMediaObjectsCount() const {
    std::lock_guard L(FExistingStreamingMediaObjects_CS);
    return int(FExistingStreamingMediaObjects.size());
}

// Only FreeAll does any work. The lock is held through all deletions, and the Within flag turns
// away a nested call made by a destructor on the same thread, which would otherwise delete from
// the same list inside this loop.
void TGlobal_streamingMEDIAObjectsManager::FreeReleasedStreamingMediaObjects(bool FreeAll) {
    if (!FreeAll) return;
    std::lock_guard L(FExistingStreamingMediaObjects_CS);
    if (FExistingStreamingMediaObjects_Within) return;
    FExistingStreamingMediaObjects_Within = true;
    // Each destructor takes itself out of the list.
    while (!FExistingStreamingMediaObjects.empty()) {
        auto* O = FExistingStreamingMediaObjects.begin()->second;
        // The entry goes before the object is deleted, so each round shortens the list even if the
        // destructor does not take itself out, and the loop must end.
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
// Filter lookups, default filters, filter lists
// ---------------------------------------------------------------------------

namespace {
// Enumerator index of the first entry named exactly Name, -1 when none.
int ExactNameIndex(const QStringList& Names, const std::vector<int>& Index, const QString& Name) {
    // Names and Index run in parallel: the position in the sorted names gives the filter's index
    // in the enumerator. Index must be at least as long as Names. The comparison is
    // case-sensitive.
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i] == Name) return Index[size_t(i)];
    return -1;
}

// Callers hold FDSAccessCS. All outputs are reset first, but DevEnumIndex can keep a found index
// although the filter could not be had, so success must be read from the return value and not from
// the index.
bool FindByExactName(const TDSFilterEnumerator& E, const QStringList& Names, const std::vector<int>& Index,
                     const QString& FilterName, TDSFilterRef& Filter, QUuid& CLSID, int& DevEnumIndex) {
    Filter.reset();
    CLSID = QUuid();
    DevEnumIndex = -1;
    if (FilterName.isEmpty()) return false;
    DevEnumIndex = ExactNameIndex(Names, Index, FilterName);
    // The index comes from the stored name lists, not from the enumerator itself, so it is checked
    // against the enumerator's present count before use.
    if (DevEnumIndex < 0 || DevEnumIndex >= E.CountFilters()) return false;
    Filter = E.GetBaseFilter(DevEnumIndex);
    if (!Filter) return false;
    CLSID = E.FilterCLSID(DevEnumIndex);
    return true;
}
}  // namespace

bool TGlobal_streamingMEDIAObjectsManager::FindFilterGUIDAndIndexByName_DSFilters(const QString& FilterName,
                                                                                  TDSFilterRef& Filter, QUuid& CLSID,
                                                                                  int& DevEnumIndex) {
    // One lock spans the name lookup and the fetch from the enumerator, so the index found still
    // belongs to the same entry when it is used.
    std::lock_guard Lock(FDSAccessCS);
    return FindByExactName(FDevEnum_DirectShowFilters, FSortedFilterNAMEs, FSortedFilterIndex, FilterName, Filter,
                           CLSID, DevEnumIndex);
}

bool TGlobal_streamingMEDIAObjectsManager::FindFilterGUIDAndIndexByName_CaptureFilters(const QString& FilterName,
                                                                                       TDSFilterRef& Filter,
                                                                                       QUuid& CLSID,
                                                                                       int& DevEnumIndex) {
    std::lock_guard Lock(FDSAccessCS);
    // Same lookup over the capture enumerator and its own pair of sorted lists; an index from here
    // means nothing to the DirectShow filter enumerator.
    return FindByExactName(FDevEnum_CaptureDevices, FSortedFilterNAMEs_CaptureFilters, FSortedFilterNAMEs_CaptureIndex,
                           FilterName, Filter, CLSID, DevEnumIndex);
}

// Fills C from the filter named exactly CodecName. C is reset before anything else, so an empty or
// unknown name clears the former default and returns false.
bool TGlobal_streamingMEDIAObjectsManager::SetDefaultCodec(TQMX_DShowFilterConfiguration& C, const QString& CodecName,
                                                           const QString& Description) {
    C.Reset();
    if (CodecName.isEmpty()) return false;
    TDSFilterRef Filter;
    QUuid CLSID;
    int Index = -1;
    const bool Found = FindFilterGUIDAndIndexByName_DSFilters(CodecName, Filter, CLSID, Index);
    // The lookup hands out a filter reference, but the configuration needs only the CLSID and the
    // index, so the reference is dropped here.
    Filter.reset();
    if (!Found) {
        C.Reset();
        return false;
    }
    C.SetFilterCLSID(CLSID);
    C.SetFilterIndex(Index);
    C.SetFilterName(CodecName);
    // This is the category the enumerator has selected, not one looked up for the filter. Outside
    // the known range only the index is stored, and name, CLSID and description are skipped.
    const int Category = FDevEnum_DirectShowFilters.GetCategoryINDEX();
    C.SetCategoryIndex(Category);
    if (Category >= 0 && Category < TDSFilterEnumerator::CountCategories()) {
        C.SetCategoryName(TDSFilterEnumerator::CategoryName(Category));
        C.SetCategoryCLSID(TDSFilterEnumerator::CategoryCLSID(Category));
        // Description is a fallback: a text already present after the setters above is kept.
        if (C.FFilterNameDescr.isEmpty()) C.SetFilterNameDescr(Description);
    }
    return true;
}

// The three SetDefault methods differ only in the configuration they fill and in the fallback
// description.
bool TGlobal_streamingMEDIAObjectsManager::SetDefault_SourceCodec(const QString& CodecName) {
    return SetDefaultCodec(FDefault_SourceCodec, CodecName, "ZEL Global default source filter");
}
bool TGlobal_streamingMEDIAObjectsManager::SetDefault_AudioCodec(const QString& CodecName) {
    return SetDefaultCodec(FDefault_AudioCodec, CodecName, "ZEL Global default audio decoder");
}
bool TGlobal_streamingMEDIAObjectsManager::SetDefault_VideoCodec(const QString& CodecName) {
    return SetDefaultCodec(FDefault_VideoCodec, CodecName, "ZEL Global default video decoder");
}

void TGlobal_streamingMEDIAObjectsManager::AddCompatibleFiltersForMediaMajortype_ToStrings(
    QStringList& Strings, std::vector<int>& Objects, const QUuid& Majortype, const QUuid& Subtype, bool ListSources) {
    // Without a major type there is nothing to match decoders against. The lists then stay
    // untouched and do not even get the "[None]" entry.
    if (!ListSources && Majortype.isNull()) return;
    try {
        // Sources: any rank, an output of the type (a byte stream when no
        // type is given); others: decoders of at least a marginal rank with
        // an input of the type (of any sub type when none is given). Sorted
        // by name, each name once.
        const QUuid Major = ListSources && Majortype.isNull() ? MEDIATYPE_Stream : Majortype;
        const QUuid Sub = ListSources && Majortype.isNull() ? QUuid() : Subtype;
        std::map<QString, int> Found;  // lower-case name -> (first spelling, index)
        std::vector<std::pair<QString, int>> Lines;
        const auto& E = FDevEnum_DirectShowFilters;
        for (int i = 0; i < E.CountFilters(); ++i) {
            if (!ListSources && (E.Merit(i) < 64 || !E.IsDecoder(i))) continue;
            // For a plain byte-stream request a location source matches at once, without a look at
            // its pin templates.
            bool Match = ListSources && Major == MEDIATYPE_Stream && Sub.isNull() && E.IsLocationSource(i);
            if (!Match)
                for (const auto& T :
                     E.PinTemplateTypes(i, ListSources ? TPinDirection::Output : TPinDirection::Input, ListSources)) {
                    if (T.majortype != Major) continue;
                    if (!Sub.isNull() && T.subtype != Sub) continue;
                    Match = true;
                    break;
                }
            const QString N = E.FilterName(i);
            // Names are compared in lower case and the first in enumerator order wins: with "Foo"
            // at 3 and "foo" at 9, only "Foo" with index 3 is listed.
            if (!Match || !IsNotForbiddenFilter(N, false) || Found.count(N.toLower())) continue;
            Found[N.toLower()] = i;
            Lines.push_back({N, i});
        }
        std::sort(Lines.begin(), Lines.end(),
                  [](const auto& A, const auto& B) { return A.first.compare(B.first, Qt::CaseInsensitive) < 0; });
        // Added after sorting so that it stays on top whatever the names are; -1 stands for no
        // filter.
        Lines.insert(Lines.begin(), {"[None]", -1});
        // The caller's lists are filled only after the scan is complete, so an exception during
        // the scan leaves them as they were. Both grow together: Objects holds the enumerator
        // index for the string at the same position.
        for (const auto& L : Lines) {
            Strings << L.first;
            Objects.push_back(L.second);
        }
    } catch (...) {
    }
}

void TGlobal_streamingMEDIAObjectsManager::AddSourceFiltersToStrings(QStringList& Strings, std::vector<int>& Objects) {
    // The wait comes before both locks, so neither is held by this method while it waits.
    // FScanListsCS is then taken before FDSAccessCS, as in AddSplitterFiltersToStrings; code
    // taking them in the opposite order could deadlock with these two.
    WaitForScanToHoldLists();
    std::lock_guard Lists(FScanListsCS);
    std::lock_guard Lock(FDSAccessCS);
    Strings << SourceFilters_DSFilters;
    Objects.insert(Objects.end(), SourceFilters_Index.begin(), SourceFilters_Index.end());
}

void TGlobal_streamingMEDIAObjectsManager::AddSplitterFiltersToStrings(QStringList& Strings,
                                                                       std::vector<int>& Objects) {
    WaitForScanToHoldLists();
    std::lock_guard Lists(FScanListsCS);
    std::lock_guard Lock(FDSAccessCS);
    Strings << SplitterFilters_DSFilters;
    Objects.insert(Objects.end(), SplitterFilters_Index.begin(), SplitterFilters_Index.end());
    // Here "[None]" closes the list, unlike in the compatible-filter list, where it comes first.
    // Its -1 keeps Objects in step with Strings.
    Strings << "[None]";
    Objects.push_back(-1);
}

void TGlobal_streamingMEDIAObjectsManager::AddUncompressedVideoInOutFiltersToStrings(const TDSFilterEnumerator* DevEnum,
                                                                                     QStringList& Strings,
                                                                                     std::vector<int>& Objects) {
    // A null enumerator adds nothing. The filters are picked by parts of their names, not by their
    // pins.
    if (!DevEnum) return;
    for (int i = 0; i < DevEnum->CountFilters(); ++i) {
        const QString N = DevEnum->FilterName(i);
        try {
            const QString L = N.toLower();
            if (!IsNotForbiddenFilter(N, false)) continue;
            if (!L.contains("deinterlace") && !L.contains("converter") && !L.contains("ffdshow raw")) continue;
            Strings << QString("%1.  ").arg(i) + N;
        } catch (const std::exception& E) {
            // A failing entry still gets a line, with the error text in front of its name, and its
            // index is pushed below, so strings and indexes stay paired. Entries skipped by
            // continue add neither.
            Strings << QString::fromUtf8(E.what()) + QString(" at %1.  ").arg(i) + N;
        }
        Objects.push_back(i);
    }
}

void TGlobal_streamingMEDIAObjectsManager::SetUnusedFilters(const QStringList& Value) {
    std::lock_guard Lock(FDSAccessCS);
    FUnusedFilters.clear();
    // Empty names are dropped, and of names that differ only in case the first one is kept. The
    // list is then sorted and saved while the lock is still held, so what is saved is the list set
    // by this call.
    for (const auto& N : Value)
        if (!N.isEmpty() && !FUnusedFilters.contains(N, Qt::CaseInsensitive)) FUnusedFilters << N;
    std::sort(FUnusedFilters.begin(), FUnusedFilters.end(),
              [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    SaveUnused();
}

// ---------------------------------------------------------------------------
// Merits and the kept-open decoder
// ---------------------------------------------------------------------------

HRESULT TGlobal_streamingMEDIAObjectsManager::ReadFilterMerit(const QString& FriendlyCLSID, uint32_t& Merit) const {
    const int Index = FDevEnum_DirectShowFilters.IndexOfCLSID(QUuid(FriendlyCLSID));
    // Merit is written only on success; on E_FAIL the caller's value is unchanged.
    if (FriendlyCLSID.isEmpty() || Index < 0) return E_FAIL;
    Merit = FDevEnum_DirectShowFilters.Merit(Index);
    return S_OK;
}

HRESULT TGlobal_streamingMEDIAObjectsManager::WriteFilterMerit(const QString& FriendlyCLSID, uint32_t Merit) {
    const int Index = FriendlyCLSID.isEmpty() ? -1 : FDevEnum_DirectShowFilters.IndexOfCLSID(QUuid(FriendlyCLSID));
    if (Index < 0) {
        StreamingMediaHintText("Warning: Couldn\u00b4t open reg-key for writing filter-merit [" + FriendlyCLSID + "]");
        return E_FAIL;
    }
    // E_FAIL also covers a merit that already has the wanted value, in which case nothing is
    // written. A refused write gives E_ACCESSDENIED instead.
    if (FDevEnum_DirectShowFilters.Merit(Index) == Merit) return E_FAIL;
    return FDevEnum_DirectShowFilters.SetMerit(Index, Merit) ? S_OK : E_ACCESSDENIED;
}

QString TGlobal_streamingMEDIAObjectsManager::OpenedDivXFileName() const {
    std::lock_guard Lock(FOpenedFilters_CS);
    return FOpenedDivXFileName;
}

// Holds one decoder instance open in a private graph, connected to Filename. Once a filter is
// held, later calls return at once. With a graph given, that graph must already contain the
// decoder; without one, the file must exist.
void TGlobal_streamingMEDIAObjectsManager::KeepOpenDivX6Filter(TDSGraph* Graph, const QString& Filename) {
    static const QString cDecoder = QStringLiteral("DivX Decoder Filter");
    std::lock_guard Lock(FOpenedFilters_CS);
    if (FOpenedDivXFilter) return;
    bool Keep = false;
    if (Graph) {
        for (const auto& F : Graph->EnumFilters())
            if (SameTextNoCase(F->NameInGraph(), cDecoder)) {
                Keep = true;
                break;
            }
    } else {
        Keep = !Filename.isEmpty() && QFile::exists(Filename);
    }
    if (!Keep) return;
    try {
        int Index = -1;
        {
            // FDSAccessCS is taken inside FOpenedFilters_CS and only for the name lookup; it is
            // released before the filter is created.
            std::lock_guard DSLock(FDSAccessCS);
            Index = ExactNameIndex(FSortedFilterNAMEs, FSortedFilterIndex, cDecoder);
        }
        if (Index < 0) return;
        // The member is set before the graph is built, so if a later step fails the filter is
        // still held and turns the next call away. The file name is stored only after a connection
        // succeeded.
        FOpenedDivXFilter = CreateFilter(Index);
        if (!FOpenedDivXFilter) return;
        if (!FOpenedDivXGraph) FOpenedDivXGraph = std::make_unique<TDSGraph>();
        if (Failed(FOpenedDivXGraph->AddFilter(FOpenedDivXFilter, cDecoder))) return;
        TDSFilterRef Source;
        if (Failed(FOpenedDivXGraph->AddSourceFilter(Filename, Filename, Source)) || !Source) return;
        const int Splitter = ExactNameIndex(FSortedFilterNAMEs, FSortedFilterIndex, "AVI Splitter");
        // The splitter is optional: if it is not listed or cannot be created, the connection is
        // tried without it.
        if (Splitter >= 0)
            if (auto S = CreateFilter(Splitter)) FOpenedDivXGraph->AddFilter(S, "AVI Splitter");
        // Every output of the source is tried against every input of the decoder, and the first
        // pair that connects ends the search.
        for (const auto& Out : Source->PinsOf(TPinDirection::Output))
            for (const auto& In : FOpenedDivXFilter->PinsOf(TPinDirection::Input))
                if (Succeeded(FOpenedDivXGraph->Connect(Out, In))) {
                    FOpenedDivXFileName = Filename;
                    return;
                }
    } catch (const std::exception& E) {
        StreamingMediaHintText(QString("KeepOpenDivX6Filter exception: ") + E.what());
    }
}

// ---------------------------------------------------------------------------
// Capture devices
// ---------------------------------------------------------------------------

std::vector<TCaptureDeviceInfo> TGlobal_streamingMEDIAObjectsManager::CaptureDevices(bool Video) {
    try {
        // CaptureDeviceSource, when set, replaces the real enumeration. A standard exception is
        // reported and gives an empty list, so callers see a failure as no devices.
        return CaptureDeviceSource ? CaptureDeviceSource(Video) : EnumerateCaptureDevices(Video);
    } catch (const std::exception& E) {
        StreamingMediaHintText(QString("Capture device enumeration exception: ") + E.what());
        return {};
    }
}

bool TGlobal_streamingMEDIAObjectsManager::Update_DevEnum_CaptureDevices() {
    const int N = int(CaptureDevices(true).size());
    // Only the number of devices is compared, so replacing one camera by another between two calls
    // returns false.
    const bool Changed = N != FCaptureDevicesCount;
    FCaptureDevicesCount = N;
    return Changed;
}

HRESULT TGlobal_streamingMEDIAObjectsManager::MediaFoundation_UpdateLiveCaptureDevices() {
    // S_FALSE means the cached list was kept. An empty list is never treated as cached, so without
    // a camera each call enumerates again.
    if (!FLiveCaptureDevices_NeedsUpdate && !FLiveCaptureDevices.empty()) return S_FALSE;
    FLiveCaptureDevices_NeedsUpdate = false;
    // The tag goes up with each refresh, which lets a holder of older data notice that the list
    // was rebuilt.
    FLiveCaptureDevices_Tag.fetch_add(1);
    MediaFoundation_ClearLiveCaptureDevices();
    const auto Devices = CaptureDevices(true);
    for (size_t i = 0; i < Devices.size(); ++i) {
        TLiveCaptureDeviceProperties P;
        // A device without a name keeps the default index and count but still takes its slot, so
        // list positions match the enumeration.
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
    // The pointer leads into the cached vector and is valid only until the next refresh or clear.
    // An index out of range gives nullptr.
    return Index >= 0 && Index < int(FLiveCaptureDevices.size()) ? &FLiveCaptureDevices[size_t(Index)] : nullptr;
}

HRESULT TGlobal_streamingMEDIAObjectsManager::MediaFoundation_AddAvailableVideoCaptureDevicesToStrings(
    QStringList& Strings, std::vector<int>& Objects) {
    // Refreshed first, since the names come from the cache; the refresh result is not passed on,
    // and S_OK is returned even for an empty list.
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
    // The symbolic link alone identifies a device; the name and the last argument are not used.
    // The search goes through the cached list without refreshing it, and an empty link matches
    // nothing.
    if (SymbolicLink.isEmpty()) return -1;
    for (size_t i = 0; i < FLiveCaptureDevices.size(); ++i)
        if (FLiveCaptureDevices[i].sSymbolicLink.compare(SymbolicLink, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

namespace {
// "video/x-raw, format=(string)YUY2, width=(int)640, ..." -> "YUY2  640x480  30fps".
QString FormatDescription(const QString& Caps) {
    // Returns the value of one caps field, or an empty string if the key is absent. The value
    // starts behind the type's closing bracket, or behind "=" when no bracket follows, and runs to
    // the next comma, semicolon or the end of the text.
    auto Field = [&](const QString& Key) {
        const int P = Caps.indexOf(Key + "=");
        if (P < 0) return QString();
        int S = Caps.indexOf(')', P);
        S = S < 0 ? P + Key.size() + 1 : S + 1;
        int E = Caps.indexOf(QRegularExpression("[,;]"), S);
        return Caps.mid(S, E < 0 ? -1 : E - S).trimmed();
    };
    QString Sub = Field("format");
    // Caps without a format field, such as "image/jpeg, width=(int)640", are shown by their
    // structure name.
    if (Sub.isEmpty()) Sub = Caps.section(',', 0, 0).trimmed();
    QString R = Sub;
    const QString W = Field("width"), H = Field("height");
    if (!W.isEmpty() && !H.isEmpty()) R += "  " + W + "x" + H;
    const QString Rate = Field("framerate");
    const int Slash = Rate.indexOf('/');
    if (Slash > 0) {
        const double D = Rate.mid(Slash + 1).toDouble();
        // A zero or unreadable denominator leaves the rate out instead of dividing by it.
        if (D > 0) {
            // Seven decimals are written and trailing zeros cut: 30000/1001 gives "29.9700300" and
            // then "29.97003", while 30/1 ends as "30." and loses its point too. As there is
            // always a decimal point, the zeros of a whole number such as 30 are not cut.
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
    // Slot 0 is a reset entry that stands for no particular format, so the device's formats start
    // at 1 and ArrayIndex equals the position in Configs. The slot is there even when S_FALSE is
    // returned.
    Configs.assign(1, {});
    Configs[0].Reset(true);
    const auto* D = GetMediaFoundation_LiveCaptureDevicesProperties(DeviceIndex);
    // A given link must belong to the device at DeviceIndex, because after a refresh the same
    // index can mean another device. An empty link skips this check.
    if (!D || (!SymbolicLink.isEmpty() && D->sSymbolicLink.compare(SymbolicLink, Qt::CaseInsensitive) != 0))
        return S_FALSE;
    // A device here has one stream; its media types are the formats it offers.
    const int Types = int(D->Formats.size());
    for (int k = 0; k < Types; ++k) {
        TMediaFoundationStreamConfigurationStored C;
        C.ArrayIndex = int(Configs.size());
        C.StreamIndex = 0;
        C.MediaTypeIndex = k;
        // The third of five formats has k = 2 and ArrayIndex 3, so its line starts with "#3
        // Stream[1/1] MT[3/5]: ".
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
    // The empty link makes DeviceIndex alone decide. Stored is written only if the index lies
    // within the list; past its end the result of the fetch is returned.
    const HRESULT hr = MediaFoundation_GetAvailableVideoCaptureDeviceConfigs(DeviceIndex, QString(), Configs);
    if (ConfigurationIndex >= int(Configs.size())) return hr;
    Stored = Configs[size_t(ConfigurationIndex)];
    return S_OK;
}

QStringList TGlobal_streamingMEDIAObjectsManager::AudioCaptureDeviceNames() {
    QStringList R;
    // Asks for the devices each time; unlike the video list, nothing is cached here.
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
    // A filter already in this graph is left alone, and Name is not applied to it.
    if (Filter->Graph() == Graph) return S_OK;
    // A filter sitting in another graph is first released there, together with the chain that
    // feeds it.
    if (Filter->Graph()) DisconnectAndRemoveAllFiltersFromFilterToSource(Filter, nullptr);
    // A source filter stays where it is; take it out of its old graph here.
    if (Filter->Graph()) Filter->Graph()->RemoveFilter(Filter);
    return Graph->AddFilter(Filter, Name);
}

namespace {
// Walks upstream from F, unlinking and removing filters. For source, decoder and renderer, started
// at the renderer, the decoder is removed first, then the renderer; the source stays in the graph
// with its output unlinked. The depth limit of 64 ends the recursion even if the connections form
// a loop.
void RemoveToSource(TDSGraph* Graph, const TDSFilterRef& F, int Depth) {
    if (!F || Depth > 64) return;
    if (F->PinsOf(TPinDirection::Input).empty()) return;  // a source filter stays
    // The pins are read anew on each pass until none is connected. The limit of 64 passes ends the
    // loop when a connection cannot be broken.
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
            // Only a peer with output direction lies upstream and is followed. Filters downstream
            // of F lose the connection but stay in the graph.
            if (Peer->Direction() == TPinDirection::Output) RemoveToSource(Graph, Peer->Filter(), Depth + 1);
        }
        if (!Any) break;
    }
    Graph->RemoveFilter(F);
}
}  // namespace

void TGlobal_streamingMEDIAObjectsManager::DisconnectAndRemoveAllFiltersFromFilterToSource(
    const TDSFilterRef& StartFilter, TQMX_streamingMEDIA_Player_BaseClass*) {
    // The graph is taken from the filter itself, so a filter that is in no graph needs no work.
    // The player argument is not used.
    if (!StartFilter || !StartFilter->Graph()) return;
    RemoveToSource(StartFilter->Graph(), StartFilter, 0);
}

void TGlobal_streamingMEDIAObjectsManager::DisconnectAndRemoveAllFiltersFromGraph(
    TDSGraph* Graph, TQMX_streamingMEDIA_Player_BaseClass* Player) {
    if (!Graph) return;
    try {
        TDSGraphState State = TDSGraphState::Stopped;
        Graph->GetState(0, State);
        // A running graph is paused first and given up to 10 s to get there; then anything not yet
        // stopped is stopped, before any pin is touched.
        if (State == TDSGraphState::Running) {
            Graph->Pause(10000);
            Graph->GetState(10000, State);
        }
        if (State != TDSGraphState::Stopped) Graph->Stop();
        // With a player, the chains behind its video and audio renderers go first. The check on
        // the renderer's graph keeps a renderer that already moved elsewhere out of this.
        if (Player) {
            TDSFilterRef R;
            Player->GetVideoRenderfilter(R);
            if (R && R->Graph() == Graph) DisconnectAndRemoveAllFiltersFromFilterToSource(R, Player);
            R.reset();
            Player->GetAudioRenderfilter(R);
            if (R && R->Graph() == Graph) DisconnectAndRemoveAllFiltersFromFilterToSource(R, Player);
        }
        // One clock covers both loops below, so time used for disconnecting is no longer available
        // for removing filters.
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
                        // Set for each connection found, whether or not the calls below succeed,
                        // so the loop ends only after a pass that met no connection, or at the
                        // time limit.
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
                    // A filter that fails to go is tried again on the next pass, since removing
                    // the others may free it. The time check inside the loop stops a long pass
                    // early.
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

// There is no such registration here: S_FALSE reports that nothing was done, and the id is left as
// passed in.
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
        // Destroying a std::thread that is still joinable ends the program, so the thread has to
        // be joined here. If it has not finished, the assertion reports it and Terminate is called
        // before the join, which then waits for as long as the thread runs.
        if (!FFinished.load()) GlobalAssert(false, "player thread still running at destruction: " + PlayerName());
        Terminate();
        FThread.join();
    }
}

void TQMX_streamingMEDIA_Player_BaseClass::Start() {
    // FStarted is never cleared here, so an object runs its thread once; a second Start does
    // nothing, even after the thread ended.
    if (FStarted) return;
    FStarted = true;
    FThread = std::thread([this] { ThreadProc(); });
}

void TQMX_streamingMEDIA_Player_BaseClass::ThreadProc() {
    // An exception leaving a thread function would end the whole process, so both kinds are caught
    // and reported here.
    try {
        Execute();
    } catch (const std::exception& E) {
        StreamingMediaHintText(PlayerName() + ".Execute exception: " + E.what());
    } catch (...) {
        StreamingMediaHintText(PlayerName() + ".Execute exception");
    }
    // Must stay the last step. Once it is set, ReleasePlayers or the reaper can delete this
    // object; the destructor's join covers the moment until the thread has really returned.
    FFinished.store(true);
}

void TQMX_streamingMEDIA_Player_BaseClass::WaitFor() {
    // A thread cannot join itself, so a call from the player's own thread returns at once without
    // waiting.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

namespace {

// The players left with their threads. Never freed: a thread that comes back
// after the program's statics went still finds it.
struct TPlayersLeftRunning {
    // Guards Players, NotFreed and Reaping, which the reaper thread and the releasing threads
    // share.
    std::mutex Lock;
    std::vector<std::unique_ptr<TQMX_streamingMEDIA_Player_BaseClass>> Players;
    int NotFreed = 0;  // Players and those the reaper frees right now
    bool Reaping = false;
    // Set when the first player is left running and not cleared afterwards, even when the reaper
    // has freed them all. Being atomic, it can be read without the lock.
    std::atomic<bool> Any{false};
};

TPlayersLeftRunning& playersLeftRunning() {
    // A static pointer to a heap object: its creation is thread-safe, and no destructor runs for
    // it at program exit.
    static auto* Instance = new TPlayersLeftRunning;
    return *Instance;
}

// Frees each player left running once its thread has ended; ends when none is left.
void reapPlayersLeftRunning() {
    TPlayersLeftRunning& L = playersLeftRunning();
    for (;;) {
        // Collects the ended players under the lock, but they are destroyed outside it, so their
        // destructors cannot hold up a thread that waits in ReleasePlayers or PlayersLeftRunning.
        std::vector<std::unique_ptr<TQMX_streamingMEDIA_Player_BaseClass>> Ended;
        {
            std::lock_guard Guard(L.Lock);
            for (auto It = L.Players.begin(); It != L.Players.end();)
                if ((*It)->Finished()) {
                    Ended.push_back(std::move(*It));
                    It = L.Players.erase(It);
                } else {
                    ++It;
                }
            // Reaping is cleared under the same lock under which ReleasePlayers adds players. A
            // new player is therefore either seen by this loop or finds Reaping false and gets a
            // new reaper.
            if (L.Players.empty() && Ended.empty()) {
                L.Reaping = false;
                return;
            }
        }
        const int Freed = int(Ended.size());
        Ended.clear();
        {
            std::lock_guard Guard(L.Lock);
            // Counted down only after the destructors ran. With three players left and one just
            // ended, Players holds two while NotFreed stays at 3 until that one is really gone.
            L.NotFreed -= Freed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

void TQMX_streamingMEDIA_Player_BaseClass::ReleasePlayers(
    std::vector<std::unique_ptr<TQMX_streamingMEDIA_Player_BaseClass>> Players, uint32_t LimitMS) {
    // Null entries go first, because all the loops below dereference without a check.
    std::erase(Players, nullptr);
    if (LimitMS == 0) LimitMS = PlayerStopLimitMS();
    // All players are asked to stop before any waiting, so they wind down side by side under one
    // deadline: four players with a limit of 1000 ms take about 1 s in all, not 4.
    for (const auto& P : Players) P->RequestStop();
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMS);
    for (int Pass = 1;; ++Pass) {
        const bool AllEnded = std::all_of(Players.begin(), Players.end(), [](const auto& P) {
            // A thread known to be stuck does not hold up the wait. It is still unfinished,
            // though, so it is sorted out below.
            return !P->Started() || P->Finished() || P->ThreadStuck();
        });
        if (AllEnded || std::chrono::steady_clock::now() >= Deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Wake the threads again now and then: a wake-up can come between
        // a thread's check and its wait.
        if (Pass % 50 == 0)
            for (const auto& P : Players) P->RequestStop();
    }
    std::vector<std::unique_ptr<TQMX_streamingMEDIA_Player_BaseClass>> Stuck;
    for (auto& P : Players) {
        // Checked anew, since a thread may have ended after the wait. Resetting runs the
        // destructor, which joins at once for an ended thread and has nothing to join for a player
        // never started.
        if (!P->Started() || P->Finished()) {
            P.reset();
            continue;
        }
        StreamingMediaHintText(P->PlayerName() + QStringLiteral(": the player thread did not stop within %1 s (held "
                                                                "in a media-library call); left running, not freed")
                                                     .arg(double(LimitMS) / 1000.0));
        // The player is told while it is still owned here; after the move the reaper may free it
        // as soon as its thread ends.
        P->LeftRunning();
        Stuck.push_back(std::move(P));
    }
    if (Stuck.empty()) return;
    TPlayersLeftRunning& L = playersLeftRunning();
    // Set before the players enter the list, so AnyPlayerLeftRunning is already true by the time
    // one is in it.
    L.Any = true;
    std::lock_guard Guard(L.Lock);
    L.NotFreed += int(Stuck.size());
    for (auto& P : Stuck) L.Players.push_back(std::move(P));
    // At most one reaper runs at a time. It is detached because nobody waits for it, and the
    // shared state it works on is never freed.
    if (!L.Reaping) {
        L.Reaping = true;
        std::thread(&reapPlayersLeftRunning).detach();
    }
}

void TQMX_streamingMEDIA_Player_BaseClass::ReleasePlayer(std::unique_ptr<TQMX_streamingMEDIA_Player_BaseClass> Player,
                                                         uint32_t LimitMS) {
    std::vector<std::unique_ptr<TQMX_streamingMEDIA_Player_BaseClass>> Players;
    // Wrapped into a list of one so that both ways share the same stop logic; a null player is
    // dropped there.
    Players.push_back(std::move(Player));
    ReleasePlayers(std::move(Players), LimitMS);
}

uint32_t TQMX_streamingMEDIA_Player_BaseClass::PlayerStopLimitMS() {
    // While the program is shutting down, or has been asked to end, players get only one second,
    // so that a held thread does not delay the exit for the normal limit.
    return ApplicationIsShuttingDown.load() || ApplicationTerminationRequested.load() ? 1000 : cPlayerStopLimitMS;
}

int TQMX_streamingMEDIA_Player_BaseClass::PlayersLeftRunning() {
    TPlayersLeftRunning& L = playersLeftRunning();
    std::lock_guard Guard(L.Lock);
    // Includes players the reaper is destroying at this moment, so 0 means that their destructors
    // have finished too.
    return L.NotFreed;
}

bool TQMX_streamingMEDIA_Player_BaseClass::AnyPlayerLeftRunning() { return playersLeftRunning().Any.load(); }

void TQMX_streamingMEDIA_Player_BaseClass::ForcePlayerDataUpdate(TQMX_StreamingMediaDataObject*) {}

void TQMX_streamingMEDIA_Player_BaseClass::ForgetAssignedDataObject() {
    // Tries the lock every 5 ms up to the limit rather than blocking on it, so a thread that never
    // gives it back cannot hold up the caller for good.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cForgetAssignedLimitMS);
    bool Locked = FAssigned_StreamingMediaDataObject_CS.try_lock();
    while (!Locked && std::chrono::steady_clock::now() < Deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Locked = FAssigned_StreamingMediaDataObject_CS.try_lock();
    }
    FAssigned_StreamingMediaDataObject = nullptr;
    // Unlocking is allowed only for a lock this thread really got, hence the flag.
    if (Locked) FAssigned_StreamingMediaDataObject_CS.unlock();
}

bool TQMX_streamingMEDIA_Player_BaseClass::AssignedStreamingMediaDataObject_Lock() {
    // Blocks until the lock is free, with no time limit, so the result is always true. Each call
    // needs one AssignedStreamingMediaDataObject_UnLock from the same thread; until then
    // ForgetAssignedDataObject on another thread has to wait out its limit.
    FAssigned_StreamingMediaDataObject_CS.lock();
    return true;
}

void TQMX_streamingMEDIA_Player_BaseClass::AssignedStreamingMediaDataObject_UnLock() {
    FAssigned_StreamingMediaDataObject_CS.unlock();
}
