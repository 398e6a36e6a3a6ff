/*
 * Lists what the media library offers under DirectShow-style categories and creates filters from
 * the entries. Selecting a category fills the enumerator's entries from one of three sources: the
 * registry's factories, the DVB adapter folders or the device monitor. The registry listing is
 * shared between enumerators and replaced when the registry's cookie changes, while video capture
 * devices may be probed ahead once and handed to the first enumeration that asks. Both caches have
 * their own mutex, so preparation can run on another thread. Name, class and merit queries then
 * work by index on the selected entries, and a wrong index gives an empty answer.
 */
#include "platform/media/PlatformMedia.h"

#include "platform/PlatformLeakCheck.h"

#include <gst/gst.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace DShow {

namespace {
// Takes a null text, which metadata may be, and never frees S: callers that received an allocated
// string release it themselves.
QString EnumeratorText(const gchar* S) { return S ? QString::fromUtf8(S) : QString(); }

// One element factory of the registry as the enumerators list it.
struct TFactoryListing {
    QString Factory;
    QString Friendly;
    QString Klass;
    // Derived from the factory name, as the registry has no class ids of its own.
    QUuid CLSID;
    // Its class names an encoder of video, of audio (the compressor
    // categories).
    bool VideoEncoder = false;
    bool AudioEncoder = false;
};

// The registry's element factories by factory name, and the registry's
// cookie when they were read.
struct TRegistryListing {
    guint32 Cookie = 0;
    // Sorted by factory name before the two orders below are built. They hold positions in this
    // vector, so it must not be reordered or changed afterwards.
    std::vector<TFactoryListing> Factories;
    // The factories' positions by long name ignoring case, and by class
    // (see TDSFilterEnumerator::NameOrder and ClassOrder).
    std::vector<int> NameOrder;
    std::vector<int> ClassOrder;
};

// Positions 0..Count-1, stably sorted.
template <typename TLess>
std::vector<int> StableOrder(size_t Count, TLess Less) {
    // For the names "b", "A", "c" compared without case the result is 1, 0, 2. Less receives
    // positions, not elements, and equal elements keep their position order.
    std::vector<int> Order(Count);
    for (size_t i = 0; i < Count; ++i) Order[i] = int(i);
    std::stable_sort(Order.begin(), Order.end(), Less);
    return Order;
}

// The order of the classes' stored texts (braced capital hex, the fields in
// turn): the fields compared as numbers.
bool ClassLess(const QUuid& A, const QUuid& B) {
    // Comparing numbers gives the text order because the hex fields have a fixed width and the
    // digits sort before the capital letters.
    if (A.data1 != B.data1) return A.data1 < B.data1;
    if (A.data2 != B.data2) return A.data2 < B.data2;
    if (A.data3 != B.data3) return A.data3 < B.data3;
    return std::lexicographical_compare(std::begin(A.data4), std::end(A.data4), std::begin(B.data4), std::end(B.data4));
}

std::mutex g_registryListingLock;
// Guarded by the lock above. A holder of the old listing keeps it alive when a new one takes its
// place here.
std::shared_ptr<const TRegistryListing> g_registryListing;

// The factories of the registry, read again only when its cookie changed.
// The cookie is taken before the list: a change while it is read makes the
// next call read it again. The reading holds the lock: a second caller (the
// streaming-media manager's creation while the media library's thread reads
// ahead) waits for that reading instead of making one of its own beside it.
std::shared_ptr<const TRegistryListing> RegistryListing() {
    // The library must be initialised by now; both callers check InitPlatformMedia first.
    GstRegistry* Registry = gst_registry_get();
    std::lock_guard Lock(g_registryListingLock);
    const guint32 Cookie = gst_registry_get_feature_list_cookie(Registry);
    if (g_registryListing && g_registryListing->Cookie == Cookie) return g_registryListing;
    auto Listing = std::make_shared<TRegistryListing>();
    Listing->Cookie = Cookie;
    GList* List = gst_registry_get_feature_list(Registry, GST_TYPE_ELEMENT_FACTORY);
    for (GList* L = List; L; L = L->next) {
        auto* F = GST_ELEMENT_FACTORY(L->data);
        TFactoryListing E;
        E.Factory = EnumeratorText(GST_OBJECT_NAME(F));
        E.Friendly = EnumeratorText(gst_element_factory_get_metadata(F, GST_ELEMENT_METADATA_LONGNAME));
        E.Klass = EnumeratorText(gst_element_factory_get_metadata(F, GST_ELEMENT_METADATA_KLASS));
        E.CLSID = GuidFromName("filter:" + E.Factory);
        // A case-sensitive substring test on the class text. A class that names both Video and
        // Audio sets both flags and shows up in both compressor categories.
        const bool encoder = E.Klass.contains(QLatin1String("Encoder"));
        E.VideoEncoder = encoder && E.Klass.contains(QLatin1String("Video"));
        E.AudioEncoder = encoder && E.Klass.contains(QLatin1String("Audio"));
        Listing->Factories.push_back(std::move(E));
    }
    gst_plugin_feature_list_free(List);
    // This sort has to come before the two orders, which store positions in the sorted vector. It
    // also decides ties: factories with the same long name stay in factory order in NameOrder.
    std::sort(Listing->Factories.begin(), Listing->Factories.end(),
              [](const TFactoryListing& A, const TFactoryListing& B) { return A.Factory < B.Factory; });
    const std::vector<TFactoryListing>& F = Listing->Factories;
    Listing->NameOrder = StableOrder(F.size(), [&F](int A, int B) {
        return F[size_t(A)].Friendly.compare(F[size_t(B)].Friendly, Qt::CaseInsensitive) < 0;
    });
    Listing->ClassOrder =
        StableOrder(F.size(), [&F](int A, int B) { return ClassLess(F[size_t(A)].CLSID, F[size_t(B)].CLSID); });
    // Published as pointer to const: from here on nobody changes the listing, so callers read it
    // without the lock.
    g_registryListing = Listing;
    return Listing;
}
}  // namespace

// Builds the shared listing ahead of its first use. The returned pointer can be dropped because
// the global one keeps the listing.
void PrepareFilterListing() {
    if (InitPlatformMedia()) RegistryListing();
}

// ---------------------------------------------------------------------------
// Capture devices
// ---------------------------------------------------------------------------

namespace {
// The video capture devices probed ahead: filled once by
// PrepareCaptureDeviceListing unless an enumeration came first; the first
// enumeration of the category closes it (and waits for a probe under way).
struct TPreparedCaptureDevices {
    std::mutex Lock;
    std::condition_variable ProbeDone;
    // True while a probe runs outside the lock; others wait on ProbeDone until it is false.
    bool Probing = false;
    // Set by the first enumeration. From then on preparing does nothing until
    // ForgetCaptureDeviceListing clears it.
    bool Closed = false;
    // The optional tells "probed, no device found" (an empty vector) from "nothing prepared" (no
    // value); only the latter leads to a probe in the enumeration.
    std::optional<std::vector<TDSFilterEnumerator::TEntry>> Entries;
};

// Built at the first call, which the language makes safe for threads that arrive together.
TPreparedCaptureDevices& PreparedCaptureDevices() {
    static TPreparedCaptureDevices Prepared;
    return Prepared;
}
}  // namespace

namespace {
// Calls Each for every device of the class Classes the device monitor lists,
// in its order; without a device provider on the machine it lists nothing.
template <typename TEach>
void ForEachMonitoredDevice(const char* Classes, TEach&& Each) {
    GstDeviceMonitor* Monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(Monitor, Classes, nullptr);
    // When the monitor does not start, Each is not called and only the monitor itself is released.
    if (gst_device_monitor_start(Monitor)) {
        GList* Devices = nullptr;
        {
            // The providers that could not start are probed here; the sound
            // server's provider keeps its connection when no server answers.
            const TLeakCheckPause ForeignProbe;
            Devices = gst_device_monitor_get_devices(Monitor);
        }
        // The devices are lent to Each for the call. To keep one, Each must take its own
        // reference, since the list and its references are released right after the loop.
        for (GList* L = Devices; L; L = L->next) Each(GST_DEVICE(L->data));
        g_list_free_full(Devices, gst_object_unref);
        gst_device_monitor_stop(Monitor);
    }
    gst_object_unref(Monitor);
}

QString DeviceDisplayName(GstDevice* D) {
    gchar* Name = gst_device_get_display_name(D);
    const QString Text = EnumeratorText(Name);
    g_free(Name);
    return Text;
}
}  // namespace

// The device monitor's video sources, in its order.
std::vector<TDSFilterEnumerator::TEntry> TDSFilterEnumerator::ProbeCaptureDevices() {
    std::vector<TEntry> Entries;
    ForEachMonitoredDevice("Video/Source", [&](GstDevice* D) {
        TEntry E;
        E.Friendly = DeviceDisplayName(D);
        E.CLSID = GuidFromName("device:" + E.Friendly);
        // Takes a reference that outlives the monitor's list. Copies of the entry share it, and
        // the deleter drops it with the last copy, so GetBaseFilter can still create an element
        // later.
        E.Device = std::shared_ptr<void>(gst_object_ref(D), [](void* P) { gst_object_unref(P); });
        Entries.push_back(std::move(E));
    });
    return Entries;
}

// Gives out the prepared list at most once. Later enumerations probe again and so see devices
// plugged in or removed since.
std::vector<TDSFilterEnumerator::TEntry> TDSFilterEnumerator::TakePreparedCaptureDevices() {
    TPreparedCaptureDevices& Prepared = PreparedCaptureDevices();
    {
        std::unique_lock Lock(Prepared.Lock);
        // Waiting for a running probe is cheaper than starting a second one beside it; the lock is
        // free during the wait, so the probing thread can store its result.
        Prepared.ProbeDone.wait(Lock, [&] { return !Prepared.Probing; });
        Prepared.Closed = true;
        if (Prepared.Entries) {
            // Moving out of the optional leaves it holding a moved-from vector, so it must be
            // reset; otherwise the next call would take that for a prepared list.
            std::vector<TEntry> Entries = std::move(*Prepared.Entries);
            Prepared.Entries.reset();
            return Entries;
        }
    }
    // Reached without the lock, because probing can take long and touches none of the shared
    // state.
    return ProbeCaptureDevices();
}

// Works in three steps: claim the probe under the lock, probe without it, store the result under
// it again. Claiming through Probing keeps two threads from preparing at once.
void TDSFilterEnumerator::PrepareCaptureDevices() {
    if (!InitPlatformMedia()) return;
    TPreparedCaptureDevices& Prepared = PreparedCaptureDevices();
    {
        std::lock_guard Lock(Prepared.Lock);
        // After an enumeration has closed the cache, a new list would lie here until some later
        // enumeration and be out of date by then. A list already waiting is kept too.
        if (Prepared.Closed || Prepared.Probing || Prepared.Entries) return;
        Prepared.Probing = true;
    }
    std::vector<TEntry> Entries = ProbeCaptureDevices();
    {
        // Probing and Entries change under one lock, so a waiter that sees the probe ended also
        // sees its result.
        std::lock_guard Lock(Prepared.Lock);
        Prepared.Probing = false;
        Prepared.Entries = std::move(Entries);
    }
    Prepared.ProbeDone.notify_all();
}

void PrepareCaptureDeviceListing() { TDSFilterEnumerator::PrepareCaptureDevices(); }

// Lets the next prepare call probe again. It waits for a probe under way first; without that, the
// probe would store its old result after the reset.
void ForgetCaptureDeviceListing() {
    TPreparedCaptureDevices& Prepared = PreparedCaptureDevices();
    std::unique_lock Lock(Prepared.Lock);
    Prepared.ProbeDone.wait(Lock, [&] { return !Prepared.Probing; });
    Prepared.Closed = false;
    Prepared.Entries.reset();
}

// ---------------------------------------------------------------------------
// Enumerator
// ---------------------------------------------------------------------------

const QUuid CLSID_LegacyAmFilterCategory("{083863F1-70DE-11D0-BD40-00A0C911CE86}");
const QUuid CLSID_VideoInputDeviceCategory("{860BB310-5D01-11D0-BD3B-00A0C911CE86}");
const QUuid AM_KSCATEGORY_CROSSBAR("{A799A801-A46D-11D0-A18C-00A02401DCD4}");
const QUuid CLSID_VideoCompressorCategory("{33D9A760-90C8-11D0-BD43-00A0C911CE86}");
const QUuid CLSID_AudioCompressorCategory("{33D9A761-90C8-11D0-BD43-00A0C911CE86}");
const QUuid KSCATEGORY_BDA_NETWORK_PROVIDER("{71985F4B-1CA1-11D3-9CC8-00C04F7971E0}");
const QUuid KSCATEGORY_BDA_NETWORK_TUNER("{71985F48-1CA1-11D3-9CC8-00C04F7971E0}");
const QUuid KSCATEGORY_BDA_RECEIVER_COMPONENT("{FD0A5AF4-B41D-11D2-9C95-00C04F7971E0}");
const QUuid KSCATEGORY_BDA_TRANSPORT_INFORMATION("{A2E3074F-6C3D-11D3-B653-00C04F79498E}");

namespace {
struct TCategoryEntry {
    // A pointer and not a copy, so the table needs no id to be constructed before it; comparisons
    // read through it.
    const QUuid* CLSID;
    const char* Name;
};
// The position in this table is the category index that CategoryName, CategoryCLSID and
// SelectIndexCategory use, so reordering the rows changes what a caller's index means.
const TCategoryEntry cCategories[] = {
    {&CLSID_LegacyAmFilterCategory, "DirectShow Filters"},
    {&CLSID_VideoInputDeviceCategory, "Video Capture Sources"},
    {&AM_KSCATEGORY_CROSSBAR, "WDM Streaming Crossbar Devices"},
    {&CLSID_VideoCompressorCategory, "Video Compressors"},
    {&CLSID_AudioCompressorCategory, "Audio Compressors"},
    {&KSCATEGORY_BDA_NETWORK_PROVIDER, "BDA Network Providers"},
    {&KSCATEGORY_BDA_NETWORK_TUNER, "BDA Source Filters"},
    {&KSCATEGORY_BDA_RECEIVER_COMPONENT, "BDA Receiver Components"},
    {&KSCATEGORY_BDA_TRANSPORT_INFORMATION, "BDA Transport Information Renderers"},
};
constexpr int cCategoryCount = int(sizeof(cCategories) / sizeof(cCategories[0]));
}  // namespace

TDSFilterEnumerator::TDSFilterEnumerator(const QUuid& Category) { SelectGUIDCategory(Category); }

int TDSFilterEnumerator::CountCategories() { return cCategoryCount; }
QString TDSFilterEnumerator::CategoryName(int Index) {
    return Index >= 0 && Index < cCategoryCount ? QString::fromLatin1(cCategories[Index].Name) : QString();
}
QUuid TDSFilterEnumerator::CategoryCLSID(int Index) {
    return Index >= 0 && Index < cCategoryCount ? *cCategories[Index].CLSID : QUuid();
}

// An id that is not in the table selects -1, which empties the enumerator and does not leave the
// former category standing.
void TDSFilterEnumerator::SelectGUIDCategory(const QUuid& Category) {
    for (int i = 0; i < cCategoryCount; ++i)
        if (*cCategories[i].CLSID == Category) return SelectIndexCategory(i);
    SelectIndexCategory(-1);
}

// Clears the entries and both orders before any check, so each early return leaves an empty,
// consistent list. The orders hold positions in the old entries and must go with them.
void TDSFilterEnumerator::SelectIndexCategory(int Index) {
    FEntries.clear();
    FNameOrder.reset();
    FClassOrder.reset();
    FCategoryIndex = Index >= 0 && Index < cCategoryCount ? Index : -1;
    if (FCategoryIndex < 0 || !InitPlatformMedia()) return;
    const QUuid& Category = *cCategories[FCategoryIndex].CLSID;
    if (Category == KSCATEGORY_BDA_NETWORK_PROVIDER) {
        const QString Factory = DVBAdapterFactory();
        GstElementFactory* Dvb = gst_element_factory_find(Factory.toUtf8().constData());
        if (!Dvb) return;
        // Only the factory's presence matters here, so the reference is dropped at once;
        // GetBaseFilter creates the element by name.
        gst_object_unref(Dvb);
        const QDir Folder(DVBAdapterFolder());
        std::vector<int> Numbers;
        for (const QString& Name : Folder.entryList({"adapter*"}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
            bool Ok = false;
            // Skips the seven letters of "adapter": "adapter12" gives 12, while "adapterX" fails
            // to convert and "adapter17" is above the accepted range of 0 to 16.
            const int N = Name.mid(7).toInt(&Ok);
            if (Ok && N >= 0 && N <= 16) Numbers.push_back(N);
        }
        // Sorted as numbers, since by name "adapter10" would come before "adapter2".
        std::sort(Numbers.begin(), Numbers.end());
        for (int N : Numbers) {
            TEntry E;
            E.Factory = Factory;
            E.Friendly = QString("DVB adapter %1").arg(N);
            E.CLSID = GuidFromName("filter:" + Factory);
            // A number of 0 or more marks the entry as a DVB adapter for GetBaseFilter. The class
            // id above comes from the factory name alone, so this number is what tells the
            // adapters apart.
            E.Adapter = N;
            FEntries.push_back(E);
        }
        return;
    }
    if (Category == CLSID_VideoInputDeviceCategory) {
        FEntries = TakePreparedCaptureDevices();
        return;
    }
    const bool All = Category == CLSID_LegacyAmFilterCategory;
    const bool Video = Category == CLSID_VideoCompressorCategory;
    const bool Audio = Category == CLSID_AudioCompressorCategory;
    // The crossbar, tuner, receiver component and transport information categories end here with
    // an empty list.
    if (!All && !Video && !Audio) return;
    // The listing is in factory order already.
    const std::shared_ptr<const TRegistryListing> Listing = RegistryListing();
    for (const TFactoryListing& F : Listing->Factories) {
        if (!All && !(Video ? F.VideoEncoder : F.AudioEncoder)) continue;
        TEntry E;
        E.Factory = F.Factory;
        E.Friendly = F.Friendly;
        E.CLSID = F.CLSID;
        FEntries.push_back(std::move(E));
    }
    if (All) {
        // These pointers aim at the order vectors but share ownership of the whole listing, so
        // they stay valid after a registry change replaces the global one. They are set for the
        // full category alone, where entry positions equal listing positions; in a filtered list
        // they would point at the wrong entries.
        FNameOrder = std::shared_ptr<const std::vector<int>>(Listing, &Listing->NameOrder);
        FClassOrder = std::shared_ptr<const std::vector<int>>(Listing, &Listing->ClassOrder);
    }
}

QString TDSFilterEnumerator::FilterName(int Index) const {
    return Index >= 0 && Index < CountFilters() ? FEntries[size_t(Index)].Friendly : QString();
}
QUuid TDSFilterEnumerator::FilterCLSID(int Index) const {
    return Index >= 0 && Index < CountFilters() ? FEntries[size_t(Index)].CLSID : QUuid();
}
QString TDSFilterEnumerator::FactoryName(int Index) const {
    return Index >= 0 && Index < CountFilters() ? FEntries[size_t(Index)].Factory : QString();
}
// Has three ways to a filter: a DVB adapter by factory plus its number, a plain registry entry by
// factory, and a capture device through the device object itself. Failure on any of them gives
// null.
TDSFilterRef TDSFilterEnumerator::GetBaseFilter(int Index) const {
    if (Index < 0 || Index >= CountFilters()) return nullptr;
    const TEntry& E = FEntries[size_t(Index)];
    if (E.Adapter >= 0) {
        auto F = TDSFilter::CreateByFactory(E.Factory);
        if (!F) return nullptr;
        // A filter that refuses the adapter number is not returned, as it would not be bound to
        // the adapter the entry names.
        if (Failed(F->SetProperty("adapter", QString::number(E.Adapter)))) return nullptr;
        F->FFriendlyName = E.Friendly;
        // The two streams are declared as fixed formats, MPEG-2 video and MPEG-1 layer 2 audio,
        // without asking the device.
        F->FStreams = {{"video", "video/mpeg, mpegversion=(int)2, systemstream=(boolean)false"},
                       {"audio", "audio/mpeg, mpegversion=(int)1, layer=(int)2"}};
        // It delivers a byte stream for the demultiplexer.
        for (auto& P : F->FPins) {
            if (P->FDirection != TPinDirection::Output) continue;
            // The type is derived from the pin's template caps, then its major type is
            // overwritten, and the result replaces all types the output pin had.
            TDSMediaType T = MediaTypeFromCaps(P->FTemplateCaps, true);
            T.majortype = MEDIATYPE_Stream;
            P->FMediaTypes = {T};
        }
        return F;
    }
    if (!E.Device) return TDSFilter::CreateByFactory(E.Factory);
    // The device creates its own element, so the filter is tied to this device without a path
    // having to be set.
    GstElement* Created = gst_device_create_element(GST_DEVICE(E.Device.get()), nullptr);
    if (!Created) return nullptr;
    auto F = TDSFilter::FromElement(Created);
    F->FFriendlyName = E.Friendly;
    return F;
}
// Returns the first match, so entries that share a class id, as DVB adapters do, are found by the
// lowest index.
int TDSFilterEnumerator::IndexOfCLSID(const QUuid& ClassID) const {
    for (int i = 0; i < CountFilters(); ++i)
        if (FEntries[size_t(i)].CLSID == ClassID) return i;
    return -1;
}

namespace {
// An empty name is what FactoryName gives for a wrong index and for capture devices, whose entries
// carry no factory. The queries below then answer empty, false or 0. A feature that is found comes
// with a reference the caller must release.
GstPluginFeature* FindElementFeature(const QString& Factory) {
    if (Factory.isEmpty()) return nullptr;
    return gst_registry_find_feature(gst_registry_get(), Factory.toUtf8().constData(), GST_TYPE_ELEMENT_FACTORY);
}
}  // namespace

// Reads the templates from the registry, with no element created. Request pads are included, and a
// template of ANY caps adds nothing.
std::vector<TDSMediaType> TDSFilterEnumerator::PinTemplateTypes(int Index, TPinDirection Direction,
                                                                bool ContainerIsStream) const {
    std::vector<TDSMediaType> Result;
    GstPluginFeature* F = FindElementFeature(FactoryName(Index));
    if (!F) return Result;
    for (const GList* L = gst_element_factory_get_static_pad_templates(GST_ELEMENT_FACTORY(F)); L; L = L->next) {
        auto* T = static_cast<GstStaticPadTemplate*>(L->data);
        if ((T->direction == GST_PAD_SRC) != (Direction == TPinDirection::Output)) continue;
        GstCaps* Caps = gst_static_pad_template_get_caps(T);
        if (!gst_caps_is_any(Caps))
            for (guint i = 0; i < gst_caps_get_size(Caps); ++i) {
                // Each structure is split off as caps of its own, which keeps its caps features in
                // the text. "audio/x-raw; audio/mpeg" becomes two media types.
                GstCaps* One = gst_caps_copy_nth(Caps, i);
                gchar* Text = gst_caps_to_string(One);
                Result.push_back(MediaTypeFromCaps(EnumeratorText(Text), ContainerIsStream));
                g_free(Text);
                gst_caps_unref(One);
            }
        gst_caps_unref(Caps);
    }
    gst_object_unref(F);
    return Result;
}

// The registry records the URI direction, so no element is needed: filesrc counts as a source,
// filesink does not.
bool TDSFilterEnumerator::IsLocationSource(int Index) const {
    GstPluginFeature* F = FindElementFeature(FactoryName(Index));
    if (!F) return false;
    const bool Result = gst_element_factory_get_uri_type(GST_ELEMENT_FACTORY(F)) == GST_URI_SRC;
    gst_object_unref(F);
    return Result;
}

bool TDSFilterEnumerator::IsDecoder(int Index) const {
    GstPluginFeature* F = FindElementFeature(FactoryName(Index));
    if (!F) return false;
    const QString Klass =
        EnumeratorText(gst_element_factory_get_metadata(GST_ELEMENT_FACTORY(F), GST_ELEMENT_METADATA_KLASS));
    // The class text belongs to the factory, so it is copied before this release.
    gst_object_unref(F);
    // Compares whole parts of the class, so "Codec/Decoder/Video" matches and a longer word that
    // merely contains "Decoder" does not.
    return Klass.split('/').contains("Decoder");
}

bool TDSFilterEnumerator::IsFromPluginFile(int Index) const {
    GstPluginFeature* F = FindElementFeature(FactoryName(Index));
    if (!F) return false;
    GstPlugin* Plugin = gst_plugin_feature_get_plugin(F);
    // A plugin registered by a program in its own code has no file name, and a feature registered
    // without a plugin has no plugin at all; both give false.
    const bool Result = Plugin && gst_plugin_get_filename(Plugin);
    if (Plugin) gst_object_unref(Plugin);
    gst_object_unref(F);
    return Result;
}

// The merit is the GStreamer rank. A result of 0 can mean rank none as well as an entry without a
// factory.
uint32_t TDSFilterEnumerator::Merit(int Index) const {
    GstPluginFeature* F = FindElementFeature(FactoryName(Index));
    if (!F) return 0;
    const uint32_t Rank = gst_plugin_feature_get_rank(F);
    gst_object_unref(F);
    return Rank;
}

// Changes the rank on the registry's shared feature, so it affects automatic element selection in
// the whole process and not just this enumerator. The shared listing stores no rank and needs no
// refresh.
bool TDSFilterEnumerator::SetMerit(int Index, uint32_t Merit) {
    GstPluginFeature* F = FindElementFeature(FactoryName(Index));
    if (!F) return false;
    gst_plugin_feature_set_rank(F, Merit);
    gst_object_unref(F);
    return true;
}

}  // namespace DShow

namespace DShow {

// Probes the monitor at each call and neither uses nor closes the list prepared for the
// enumerator, so it can take as long as a full probe.
std::vector<TCaptureDeviceInfo> EnumerateCaptureDevices(bool Video) {
    std::vector<TCaptureDeviceInfo> Result;
    if (!InitPlatformMedia()) return Result;
    ForEachMonitoredDevice(Video ? "Video/Source" : "Audio/Source", [&](GstDevice* D) {
        TCaptureDeviceInfo Info;
        Info.FriendlyName = DeviceDisplayName(D);
        gchar* Class = gst_device_get_device_class(D);
        Info.DeviceClass = EnumeratorText(Class);
        g_free(Class);
        if (GstStructure* P = gst_device_get_properties(D)) {
            // The first key present wins, from device paths down to mere names: with
            // "api.v4l2.path" at "/dev/video0" and a "node.name" as well, the link is
            // "/dev/video0". A key whose value is not a string is passed over.
            for (const char* Key : {"device.path", "api.v4l2.path", "object.path", "node.name", "device.name"})
                if (const gchar* V = gst_structure_get_string(P, Key)) {
                    Info.SymbolicLink = EnumeratorText(V);
                    break;
                }
            // V points into this structure, so the text had to be copied before it is freed.
            gst_structure_free(P);
        }
        // Without a usable key the display name stands in, so the link is empty only when the name
        // is too.
        if (Info.SymbolicLink.isEmpty()) Info.SymbolicLink = Info.FriendlyName;
        if (GstCaps* C = gst_device_get_caps(D)) {
            // Gives one entry per structure; a device that reports ANY or empty caps keeps an
            // empty format list.
            for (guint i = 0; i < gst_caps_get_size(C); ++i) {
                gchar* T = gst_structure_to_string(gst_caps_get_structure(C, i));
                Info.Formats << EnumeratorText(T);
                g_free(T);
            }
            gst_caps_unref(C);
        }
        Result.push_back(std::move(Info));
    });
    return Result;
}

}  // namespace DShow
