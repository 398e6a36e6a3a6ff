#include "app/App_Transport.h"

#include "app/App_EditLockServices.h"
#include "app/App_MainWindow.h"
#include "app/App_NetworkServices.h"
#include "services/TransportServices.h"

void InstallTransportServices() {
    TTransportServices transport = TransportServices();
    FillTransportEntries(transport);
    FillEditLockServicesEntries(transport);
    FillMainWindowEntries(transport);
    FillNetworkServicesEntries(transport);
    SetTransportServices(transport);
}

void RegisterTransport() { InstallTransportServices(); }
