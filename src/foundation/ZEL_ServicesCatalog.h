#pragma once
// Which services entries exist and which are left unset.
//
// The program registers every entry of every services struct once at
// start-up (RegisterServicesCatalog, generated from the headers), before any
// thread that calls an entry starts. From then on the catalogue is read only:
// an unset entry that is called is logged once with its struct and name, and
// the start-up can report every entry nobody filled.

#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>

namespace zel_services_detail {
using TIsSet = bool (*)(const void* Entry);
void Register(const char* Struct, const char* Entry, const void* Address, TIsSet IsSet);

template <class T>
bool EntryIsSet(const void* Entry) {
    return static_cast<bool>(*static_cast<const T*>(Entry));
}
}  // namespace zel_services_detail

// Registers one entry: the member Entry of the registered struct Struct (the
// object its accessor answers, whose address never changes).
template <class T>
void ZelRegisterServiceEntry(const char* Struct, const char* Entry, const T& Member) {
    static_assert(std::is_constructible_v<bool, const T&>, "a services entry is a std::function or a pointer");
    zel_services_detail::Register(Struct, Entry, &Member, &zel_services_detail::EntryIsSet<T>);
}

// Registers a struct itself (the object its accessor answers), so that its
// fills are recorded.
void ZelRegisterServiceStruct(const char* Struct, const void* Address);

// Ends the registration; the catalogue is read only afterwards.
void ZelServicesCatalogComplete();

// Every registered entry that is unset now, as "Struct.Entry", sorted.
QStringList ZelUnsetServiceEntries();
// The number of registered entries.
int ZelServiceEntryCount();

// The subsystem whose registration runs now (empty: none); every fill of a
// registered struct is recorded with it. Main thread, at start-up.
void ZelSetFillingSubsystem(const QString& Name);
// Each registered struct filled since the catalogue was complete, with the
// subsystems that filled it ("" for a fill outside every registration), as
// "Struct<TAB>subsystem" lines, sorted, one per struct and subsystem.
QStringList ZelServiceStructFills();

// Called by CallOr / CallIfSet when the entry at Address is unset: logs
// "Not connected: Struct.Entry" the first time for a registered entry.
void ZelServiceEntryCalledUnset(const void* Address);
