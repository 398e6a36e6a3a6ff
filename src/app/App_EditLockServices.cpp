#include "app/App_EditLockServices.h"

#include "project/MacroFile.h"
#include "project/OpenProjects.h"
#include "services/TransportServices.h"
#include "timeline/EditModes.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_AddressInfos.h"

void RegisterEditModeAndMacroServices() {
    TTransportServices macros = TransportServices();
    macros.CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write = [](TSectionItemDatei& file,
                                                                              const QString& section) {
        CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write(
            GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr, file, section);
    };
    macros.CollectedAddressesInfosForAllTrackTypes_Read = [](TSectionItemDatei& file, const QString& section) {
        CollectedAddressesInfosForAllTrackTypes_Read(file, section);
    };
    macros.CollectedAddressesInfosForAllTrackTypes_AreCompatible = [](QString& info) {
        return CollectedAddressesInfosForAllTrackTypes_AreCompatible(&info);
    };
    macros.ResetCollectedAddressInfosOfAllTrackClasses = [] { CollectedAddressesInfosForAllTrackTypes_Reset(); };
    SetTransportServices(macros);
}
