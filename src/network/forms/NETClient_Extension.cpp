/*
 * Adds the "ZEL-NET Client" window to the main window as an extension and gives later access to
 * it. Registration hands over a name, a caption, an action name and a factory. The lookup and the
 * freeing go by that same name, so the functions must share netClientWindowName().
 */
#include "network/forms/NETClient_Extension.h"

#include "foundation/CachedWindowLookup.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "network/Frame_ZELLANClient.h"
#include "network/forms/Form_ZEL_NETClient.h"

namespace {
const QString& netClientWindowName() {
    static const QString name = QStringLiteral("Form_ZEL_NETClient");
    return name;
}
}  // namespace

void RegisterNETClientExtension() {
    RegisterMainWindowExtension(QStringLiteral("Instance-link client"), [](TMainWindowExtension& Extension) {
        TMainWindowExtensionWindow window;
        window.Name = netClientWindowName();
        window.Caption = QStringLiteral("ZEL-NET Client");
        window.ActionName = QStringLiteral("Action_Windows_ZELNETClient");
        // Without a client there is nothing to show.
        window.Create = []() -> QWidget* {
            // Form_ZEL_NETClient is read when the factory runs, not at registration, so the client
            // may be created later.
            return Form_ZEL_NETClient ? new TForm_ZEL_NETClient(Form_ZEL_NETClient) : nullptr;
        };
        Extension.Windows.push_back(window);
    });
}

TForm_ZEL_NETClient* NETClientWindow() {
    static TCachedWindowLookup<TForm_ZEL_NETClient> lookup(
        netClientWindowName(), [](const QString& Name) -> QObject* { return MainWindowExtensionWindow(Name); },
        &MainWindowExtensionWindowsGeneration);
    return lookup();
}

void FreeNETClientWindow() { FreeMainWindowExtensionWindow(netClientWindowName()); }
