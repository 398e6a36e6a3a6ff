/*
 * Adds one window to the main window's extensions and finds or frees it later by name.
 * Registration, lookup and freeing all take that name from webServerWindowName(), so they must
 * keep sharing it to mean the same window.
 */
#include "webserver/forms/WebServer_Extension.h"

#include "foundation/CachedWindowLookup.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "webserver/ZEL_HTTP_Server.h"
#include "webserver/forms/Form_ZEL_HTTP_Server.h"

namespace {
const QString& webServerWindowName() {
    static const QString name = QStringLiteral("FormZEL_HTTP_Server");
    return name;
}
}  // namespace

void RegisterWebServerExtension() {
    RegisterMainWindowExtension(QStringLiteral("Web server"), [](TMainWindowExtension& Extension) {
        TMainWindowExtensionWindow window;
        window.Name = webServerWindowName();
        window.Caption = QStringLiteral("ZEL-Web Server");
        window.ActionName = QStringLiteral("Action_Windows_ZELWebServer");
        // Without a server there is nothing to show.
        window.Create = []() -> QWidget* {
            // The global server pointer is read when the window is made, not at registration, so a
            // server created in between is still found.
            return FormZEL_HTTP_Server ? new TFormZEL_HTTP_Server(FormZEL_HTTP_Server) : nullptr;
        };
        Extension.Windows.push_back(window);
    });
}

TFormZEL_HTTP_Server* WebServerWindow() {
    // Static, so the lookup object lasts across calls.
    static TCachedWindowLookup<TFormZEL_HTTP_Server> lookup(
        webServerWindowName(), [](const QString& Name) -> QObject* { return MainWindowExtensionWindow(Name); },
        &MainWindowExtensionWindowsGeneration);
    return lookup();
}

void FreeWebServerWindow() { FreeMainWindowExtensionWindow(webServerWindowName()); }
