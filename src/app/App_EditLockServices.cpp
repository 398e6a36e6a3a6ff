/*
 * Fills the transport's macro-address entries with lambdas that hold no state of their own and
 * forward to the functions that write, read, compare and reset the collected addresses.
 */
#include "app/App_EditLockServices.h"

#include "project/MacroFile.h"
#include "project/OpenProjects.h"
#include "services/TransportServices.h"
#include "timeline/EditModes.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_AddressInfos.h"

void FillEditLockServicesEntries(TTransportServices& S) {
    S.CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write = [](TSectionItemDatei& file,
                                                                         const QString& section) {
        // The manager is looked up at each call, so the entry can be filled before one exists;
        // without a manager a null command list goes on.
        CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write(
            GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr, file, section);
    };
    S.CollectedAddressesInfosForAllTrackTypes_Read = [](TSectionItemDatei& file, const QString& section) {
        CollectedAddressesInfosForAllTrackTypes_Read(file, section);
    };
    S.CollectedAddressesInfosForAllTrackTypes_AreCompatible = [](QString& info) {
        return CollectedAddressesInfosForAllTrackTypes_AreCompatible(&info);
    };
    S.ResetCollectedAddressInfosOfAllTrackClasses = [] { CollectedAddressesInfosForAllTrackTypes_Reset(); };
}
