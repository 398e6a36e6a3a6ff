#include "app/App_WebServer.h"

#include "foundation/forms/Form_Info.h"
#include "mainwindow/MainPass_Services.h"
#include "services/HTTPServerServices.h"
#include "visual/Mirevo_Manager.h"
#include "webserver/WebServer_Services.h"
#include "webserver/ZEL_HTTP_Server.h"
#include "webserver/forms/Form_ZEL_HTTP_Server.h"
#include "webserver/forms/WebServer_Extension.h"

#include <memory>

namespace {
std::unique_ptr<TZEL_HTTP_Server> g_webServer;
}  // namespace

void InstallWebServerExtension() { RegisterWebServerExtension(); }

void InstallHTTPServerServices() {
    THTTPServerServices services;
    services.AddDataToChannel_ZEL_NET_Adapter = [](int Address, const QString& Data) {
        if (FormZEL_HTTP_Server) FormZEL_HTTP_Server->AddDataToChannel_ZEL_NET_Adapter(Address, Data);
    };
    services.AddOrUpdateWebCommandsForObject = [](const QString& ID, const QString& Commands, const QString& Comment) {
        if (FormZEL_HTTP_Server)
            FormZEL_HTTP_Server->WebCommandsManager().AddOrUpdateCommandsForObjectByID(ID, Commands, Comment);
    };
    services.ForceUpdate = [] {
        if (FormZEL_HTTP_Server) FormZEL_HTTP_Server->ForceUpdate();
        if (TMirevoManager* manager = GlobalMirevoManager.load()) manager->RepublishInteractivityLimits();
    };
    SetHTTPServerServices(services);
}

void CreateWebServer() {
    if (g_webServer) return;
    TWebServerServices services = WebServerServices();
    services.GetLog = [] { return TFormInfos::Get_Log(); };
    SetWebServerServices(services);

    g_webServer = std::make_unique<TZEL_HTTP_Server>();
    FormZEL_HTTP_Server = g_webServer.get();

    // The server's idle pass runs after the work already in this group.
    TMainPassServices pass = MainPassServices();
    pass.NetworkAndToolsIdleAction = [before = pass.NetworkAndToolsIdleAction](QObject* Sender, int64_t IdleTime) {
        if (before) before(Sender, IdleTime);
        if (FormZEL_HTTP_Server) FormZEL_HTTP_Server->IdleAction(Sender, IdleTime);
        if (TFormZEL_HTTP_Server* window = WebServerWindow(); window && window->isVisible())
            window->IdleAction(Sender, IdleTime);
    };
    SetMainPassServices(pass);
}

void FreeWebServer() {
    if (!g_webServer) return;
    FreeWebServerWindow();
    g_webServer->FormWillBeClosed();
    FormZEL_HTTP_Server = nullptr;
    g_webServer.reset();
}
