#include "control/RemoteCommands_Services.h"

void SetRemoteCommandServices(const TRemoteCommandServices& Services) {
    TServiceSlot<TRemoteCommandServices>::Set(Services);
}
const TRemoteCommandServices& RemoteCommandServices() { return TServiceSlot<TRemoteCommandServices>::Get(); }
