/*
 * Keeps one address summary per registered track class in a process-wide map and moves these
 * summaries between a command selection, a section of a project file and a range check. Writing
 * resets the records, folds in the selected commands one by one, stores the result and resets
 * again. Reading overwrites the records with the section's numbers, and the check then compares
 * them with the address range of each class. The records are shared state: the check judges
 * whatever the last read or add left in them, and a write in between clears them.
 */
#include "timeline/forms/MehrSpur_AddressInfos.h"

#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"

#include <algorithm>
#include <map>

namespace {

const char* const FixedOrder[] = {"TCustomSpurControl", "TControlSpurControl", "TWaveSpurControl",
                                  "TMirevoGlobalSpurControl", "TMirevoObjectSpurControl"};
constexpr int FixedOrderCount = int(std::size(FixedOrder));

// The rank is the position of the class name in FixedOrder. A class not listed there gets
// FixedOrderCount, one past the last index, and so sorts behind the listed ones.
int OrderRank(const TCustomSpurControlClass* C) {
    const QString Name = C->ClassName();
    for (int I = 0; I < FixedOrderCount; ++I)
        if (Name == QLatin1String(FixedOrder[I])) return I;
    return FixedOrderCount;
}

// A std::map keeps its elements in place when others are inserted, so references handed out by
// CollectedAddressesInfosPTR stay valid while more classes get their record.
std::map<const TCustomSpurControlClass*, TCollectedAddressesInfos>& Records() {
    static std::map<const TCustomSpurControlClass*, TCollectedAddressesInfos> R;
    return R;
}

}  // namespace

// The first address replaces both start values: adding 3 and then 7 to a reset record leaves
// NumCmds 2, AddressMin 3 and AddressMax 7.
void TCollectedAddressesInfos::AddTo(int Address) {
    ++NumCmds;
    AddressMin = std::min(AddressMin, Address);
    AddressMax = std::max(AddressMax, Address);
}

std::vector<const TCustomSpurControlClass*> SpurControlClassesInRegistryOrder() {
    std::vector<const TCustomSpurControlClass*> L = RegisteredSpurControlClasses();
    // Unlisted classes share one rank, so the sort has to be stable to keep them in registration
    // order.
    std::stable_sort(L.begin(), L.end(), [](auto* A, auto* B) { return OrderRank(A) < OrderRank(B); });
    return L;
}

TCollectedAddressesInfos& CollectedAddressesInfosPTR(const TCustomSpurControlClass& AClass) {
    return Records()[&AClass];
}

void CollectedAddressesInfosForAllTrackTypes_Reset() {
    for (const TCustomSpurControlClass* C : RegisteredSpurControlClasses()) CollectedAddressesInfosPTR(*C).Reset();
}

void CollectedAddressesInfosForTrackType_Add(const TClassRef& SpurClass, int Address) {
    // Compares the identity of the class references, so a command's address is not counted for a
    // base class of its track class.
    for (const TCustomSpurControlClass* C : RegisteredSpurControlClasses())
        if (&C->ClassRef() == &SpurClass) {
            CollectedAddressesInfosPTR(*C).AddTo(Address);
            return;
        }
}

void CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write(TCommandListmanager* Manager,
                                                                   TSectionItemDatei& ProjektDatei,
                                                                   const QString& Section) {
    CollectedAddressesInfosForAllTrackTypes_Reset();
    if (Manager) {
        const int Count = Manager->SelectedCommandsCount();
        for (int I = 0; I < Count; ++I)
            if (TCustomCommand* C = Manager->GetSelectedCommands(I))
                CollectedAddressesInfosForTrackType_Add(C->ClassType().SpurControlClass(), C->Address());
    }
    for (const TCustomSpurControlClass* C : SpurControlClassesInRegistryOrder()) {
        const QString Name = C->ClassName();
        // A class without selected commands is written too, with the reset values 0, 10000 and 0.
        const TCollectedAddressesInfos& R = CollectedAddressesInfosPTR(*C);
        ProjektDatei.WriteString(Section, Name + QStringLiteral("_Descr"), C->SpurTypeDescription());
        ProjektDatei.WriteInteger(Section, Name + QStringLiteral("_NumCmds"), R.NumCmds);
        ProjektDatei.WriteInteger(Section, Name + QStringLiteral("_AddressMin"), R.AddressMin);
        ProjektDatei.WriteInteger(Section, Name + QStringLiteral("_AddressMax"), R.AddressMax);
    }
    CollectedAddressesInfosForAllTrackTypes_Reset();
}

void CollectedAddressesInfosForAllTrackTypes_Read(TSectionItemDatei& ProjektDatei, const QString& Section) {
    for (const TCustomSpurControlClass* C : SpurControlClassesInRegistryOrder()) {
        const QString Name = C->ClassName();
        TCollectedAddressesInfos& R = CollectedAddressesInfosPTR(*C);
        R.Reset();
        R.NumCmds = int(ProjektDatei.ReadInteger(Section, Name + QStringLiteral("_NumCmds"), 0));
        R.AddressMin = int(ProjektDatei.ReadInteger(Section, Name + QStringLiteral("_AddressMin"), 0));
        R.AddressMax = int(ProjektDatei.ReadInteger(Section, Name + QStringLiteral("_AddressMax"), 0));
    }
}

bool CollectedAddressesInfosForAllTrackTypes_AreCompatible(QString* PInfoStr) {
    for (const TCustomSpurControlClass* C : SpurControlClassesInRegistryOrder()) {
        const TCollectedAddressesInfos& R = CollectedAddressesInfosPTR(*C);
        // A class with no recorded commands passes whatever its limits hold. With a range of 0 to
        // 15, recorded addresses 3 to 20 fail because 20 is above 15.
        if (R.NumCmds <= 0 || (R.AddressMax <= C->MaxAddress() && R.AddressMin >= C->MinAddress())) continue;
        if (PInfoStr) {
            if (C->MaxAddress() == 0)
                *PInfoStr += C->SpurTypeDescription() + QStringLiteral(" tracks not allowed!");
            else
                *PInfoStr += C->SpurTypeDescription() + QStringLiteral(" track addresses used: ") +
                             QString::number(R.AddressMax) + QStringLiteral(", Max allowed: ") +
                             QString::number(C->MaxAddress());
            *PInfoStr += QStringLiteral("\r\n");
        }
        return false;
    }
    return true;
}
