#include "webserver/WebServer_Services.h"

void SetWebServerServices(const TWebServerServices& S) { TServiceSlot<TWebServerServices>::Set(S); }
const TWebServerServices& WebServerServices() { return TServiceSlot<TWebServerServices>::Get(); }
