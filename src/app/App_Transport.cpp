#include "app/App_Transport.h"

#include "services/TransportServices.h"
#include "timeline/GlobalMedia_Manager.h"

void InstallTransportServices() {
    TTransportServices transport = TransportServices();
    transport.IsSaving = [] { return GlobalMediaManager && GlobalMediaManager->IsSaving(); };
    transport.IsMacroLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsMacroLoading.load(); };
    transport.SetIsModifiedWhileLoading = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->IsModifiedWhileLoading = Value;
    };
    SetTransportServices(transport);
}
