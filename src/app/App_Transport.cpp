/*
 * Gathers the transport's service entries from four fills into one copy and sets them together,
 * then gives the media engines their factory for the live clock's stream manager.
 */
#include "app/App_Transport.h"

#include "app/App_EditLockServices.h"
#include "app/App_MainWindow.h"
#include "app/App_NetworkServices.h"
#include "services/TransportServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/LiveClock_Streams.h"

void InstallTransportServices() {
    TTransportServices transport = TransportServices();
    FillTransportEntries(transport);
    FillEditLockServicesEntries(transport);
    FillMainWindowEntries(transport);
    FillNetworkServicesEntries(transport);
    SetTransportServices(transport);
    TGlobalMediaEngineServices engines = GlobalMediaEngineServices();
    // The caller owns the manager it gets; the manager keeps to the Parent passed in.
    engines.LiveClockStreamManager = [](TGlobalMediaManager& Parent) -> std::unique_ptr<ILiveClockStreamManager> {
        return std::make_unique<TLiveClockStreamManager>(&Parent);
    };
    SetGlobalMediaEngineServices(engines);
}

void RegisterTransport() { InstallTransportServices(); }
