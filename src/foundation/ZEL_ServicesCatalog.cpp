#include "foundation/ZEL_ServicesCatalog.h"

#include "foundation/Global_Log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

struct TCatalogEntry {
    const void* Address;
    const char* Struct;
    const char* Entry;
    zel_services_detail::TIsSet IsSet;
};

struct TServicesCatalog {
    std::vector<TCatalogEntry> Entries;  // sorted by address once complete
    // One flag per entry: logged as called while unset.
    std::unique_ptr<std::atomic<bool>[]> Logged;
    std::atomic<bool> Complete{false};
    // The registered structs by address, and who filled each.
    std::map<const void*, const char*> Structs;
    // Guards FillingSubsystem and Fills: a struct may be set from any thread.
    std::mutex FillsMutex;
    QString FillingSubsystem;
    std::set<QString> Fills;
};

TServicesCatalog& servicesCatalog() {
    static TServicesCatalog catalog;
    return catalog;
}

// The addresses last looked up, one per slot: an unset entry called on a
// periodic path (the main pass) finds itself here and costs one load, not a
// search of the catalogue.
constexpr size_t cLookedUpSlots = 64;
std::array<std::atomic<const void*>, cLookedUpSlots> g_LookedUp{};

std::atomic<const void*>& lookedUpSlot(const void* Address) {
    return g_LookedUp[(reinterpret_cast<uintptr_t>(Address) >> 3) % cLookedUpSlots];
}

}  // namespace

void zel_services_detail::Register(const char* Struct, const char* Entry, const void* Address, TIsSet IsSet) {
    TServicesCatalog& c = servicesCatalog();
    if (c.Complete.load(std::memory_order_acquire)) return;
    c.Entries.push_back({Address, Struct, Entry, IsSet});
}

void ZelRegisterServiceStruct(const char* Struct, const void* Address) {
    TServicesCatalog& c = servicesCatalog();
    if (c.Complete.load(std::memory_order_acquire)) return;
    c.Structs[Address] = Struct;
}

void ZelSetFillingSubsystem(const QString& Name) {
    TServicesCatalog& c = servicesCatalog();
    const std::lock_guard lock(c.FillsMutex);
    c.FillingSubsystem = Name;
}

void ZelServiceStructFilled(const void* Address) {
    TServicesCatalog& c = servicesCatalog();
    // Before the catalogue is complete (and in tests, which register none)
    // no struct is known.
    if (!c.Complete.load(std::memory_order_acquire)) return;
    const auto it = c.Structs.find(Address);
    if (it == c.Structs.end()) return;
    const std::lock_guard lock(c.FillsMutex);
    c.Fills.insert(QString::fromLatin1(it->second) + u'\t' + c.FillingSubsystem);
}

QStringList ZelServiceStructFills() {
    TServicesCatalog& c = servicesCatalog();
    const std::lock_guard lock(c.FillsMutex);
    return QStringList(c.Fills.begin(), c.Fills.end());
}

void ZelServicesCatalogComplete() {
    TServicesCatalog& c = servicesCatalog();
    if (c.Complete.load(std::memory_order_acquire)) return;
    std::sort(c.Entries.begin(), c.Entries.end(),
              [](const TCatalogEntry& a, const TCatalogEntry& b) { return a.Address < b.Address; });
    c.Logged = std::make_unique<std::atomic<bool>[]>(c.Entries.size());
    c.Complete.store(true, std::memory_order_release);
}

QStringList ZelUnsetServiceEntries() {
    QStringList unset;
    for (const TCatalogEntry& e : servicesCatalog().Entries)
        if (!e.IsSet(e.Address)) unset << QString::fromLatin1(e.Struct) + u'.' + QString::fromLatin1(e.Entry);
    unset.sort();
    return unset;
}

int ZelServiceEntryCount() { return int(servicesCatalog().Entries.size()); }

void ZelServiceEntryCalledUnset(const void* Address) {
    TServicesCatalog& c = servicesCatalog();
    // Before the catalogue is complete (and in tests, which register none)
    // nothing is known about the address.
    if (!c.Complete.load(std::memory_order_acquire)) return;
    std::atomic<const void*>& slot = lookedUpSlot(Address);
    if (slot.load(std::memory_order_relaxed) == Address) return;
    const auto it = std::lower_bound(c.Entries.begin(), c.Entries.end(), Address,
                                     [](const TCatalogEntry& e, const void* a) { return e.Address < a; });
    // Whether logged now or not in the catalogue, later calls have nothing
    // to say.
    slot.store(Address, std::memory_order_relaxed);
    if (it == c.Entries.end() || it->Address != Address) return;
    // Read first: an unset entry on a hot path (the mixer, the render thread)
    // then only reads its flag after the first call.
    std::atomic<bool>& logged = c.Logged[size_t(it - c.Entries.begin())];
    if (logged.load(std::memory_order_relaxed) || logged.exchange(true, std::memory_order_relaxed)) return;
    GlobalApplicationHintText(
        QStringLiteral("Not connected: %1.%2").arg(QString::fromLatin1(it->Struct), QString::fromLatin1(it->Entry)),
        true, QStringLiteral("Services"));
}
