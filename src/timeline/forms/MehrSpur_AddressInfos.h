#pragma once
// Which track kinds and address ranges a set of commands needs. A macro
// file records, per registered track class, how many selected commands it
// holds and their lowest and highest address; loading the macro checks that
// this program's track classes offer those addresses.
//
// The classes are visited in the fixed registry order TCustomSpurControl,
// TControlSpurControl, TWaveSpurControl, TMirevoGlobalSpurControl,
// TMirevoObjectSpurControl (classes registered beyond these follow in their
// registration order), whatever order the track kinds registered in.
//
// Main thread only.

#include "timeline/forms/MehrSpur_Component.h"

#include <QString>

#include <vector>

class TCommandListmanager;
class TSectionItemDatei;

// The collected addresses of one track class.
struct TCollectedAddressesInfos {
    int NumCmds = 0;
    int AddressMin = 10000;
    int AddressMax = 0;
    void Reset() { *this = TCollectedAddressesInfos(); }
    void AddTo(int Address);
};

// The registered track classes in registry order.
std::vector<const TCustomSpurControlClass*> SpurControlClassesInRegistryOrder();
// The record of a class (one per class, kept for the program's run).
TCollectedAddressesInfos& CollectedAddressesInfosPTR(const TCustomSpurControlClass& AClass);

void CollectedAddressesInfosForAllTrackTypes_Reset();
// Adds the address to the record of the registered class whose class
// reference is SpurClass (commands name their track class so); unknown
// classes are ignored.
void CollectedAddressesInfosForTrackType_Add(const TClassRef& SpurClass, int Address);
// The selected commands of Manager, per class in registry order: class name
// + "_Descr", "_NumCmds", "_AddressMin", "_AddressMax" into Section. The
// records are reset before and after.
void CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write(TCommandListmanager* Manager,
                                                                   TSectionItemDatei& ProjektDatei,
                                                                   const QString& Section);
// Reads the three numbers of every registered class (default 0).
void CollectedAddressesInfosForAllTrackTypes_Read(TSectionItemDatei& ProjektDatei, const QString& Section);
// True when every class's recorded addresses fit its address range; the
// first class that does not is described in one line (ending CR LF) that
// is appended to PInfoStr when given.
bool CollectedAddressesInfosForAllTrackTypes_AreCompatible(QString* PInfoStr);
