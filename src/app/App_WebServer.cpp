/*
 * Owns the program's web server and links it to the services and the main pass. The owning pointer
 * stays in this unit; the service entries and the main-pass step go through the global
 * FormZEL_HTTP_Server and test it at each call, so they can be installed before the server exists
 * and outlive it.
 */
#include "app/App_WebServer.h"
#include "app/App_MainPassRows.h"
#include "app/App_PassNeeds.h"

#include "foundation/forms/Form_Info.h"
#include "mainwindow/MainPass_Entries.h"
#include "services/ControlTrackServices.h"
#include "services/HTTPServerServices.h"
#include "services/MainWindowServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"
#include "visual/Mirevo_Manager.h"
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
        // Runs without a web server too; the pointer is loaded once, so the test and the call use
        // the same manager.
        if (TMirevoManager* manager = GlobalMirevoManager.load()) manager->RepublishInteractivityLimits();
    };
    SetHTTPServerServices(services);
}

void CreateWebServer() {
    if (g_webServer) return;
    g_webServer = std::make_unique<TZEL_HTTP_Server>();
    FormZEL_HTTP_Server = g_webServer.get();

    const TMainPassStepId step = AddMainPassStep(cMainPassWebServer, [](const TMainPassArgs& Pass) {
        if (FormZEL_HTTP_Server) FormZEL_HTTP_Server->IdleAction(Pass.Sender, Pass.Time);
        if (TFormZEL_HTTP_Server* window = WebServerWindow(); window && window->isVisible())
            window->IdleAction(Pass.Sender, Pass.Time);
    });
    // A running server feeds its peers from every pass.
    SetMainPassNeed(step, [](const TMainPassArgs&) {
        // Unloaded settings ask for the full rate whatever Enabled says; once loaded, a server
        // that is enabled but not running leaves the rate to its window.
        if (FormZEL_HTTP_Server && (!FormZEL_HTTP_Server->SettingsLoaded() ||
                                    (FormZEL_HTTP_Server->Enabled && FormZEL_HTTP_Server->IsRunning())))
            return TMainPassNeed::FullRate;
        return WindowStepNeed(WebServerWindow());
    });
}

void FreeWebServer() {
    if (!g_webServer) return;
    FreeWebServerWindow();
    g_webServer->FormWillBeClosed();
    // Cleared after FormWillBeClosed but before the reset, so callbacks reached during destruction
    // find null instead of a half-destroyed server.
    FormZEL_HTTP_Server = nullptr;
    g_webServer.reset();
}
