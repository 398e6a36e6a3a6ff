/*
 * Owns the network adapter manager and connects it and its window to the start-up, the Windows
 * menu, the main pass and the remote commands. The install functions only register callbacks,
 * which look up the manager or window when they run, so neither has to exist yet.
 * CreateLanAdapterManager and FreeLanAdapterManager keep the owner g_lanAdapters and the plain
 * global pointer ZEL_LAN_Adapter_Manager in step.
 */
#include "app/App_LanAdapter.h"
#include "app/App_MainPassRows.h"
#include "app/App_PassNeeds.h"

#include "control/QMX_LAN_Adapter_Manager.h"
#include "foundation/CachedWindowLookup.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "network/forms/Form_QMX_LAN_Adapter.h"
#include "services/LanAdapterServices.h"

#include <memory>

namespace {
std::unique_ptr<TQMX_LAN_Adapter_Manager> g_lanAdapters;
}  // namespace

TFormZEL_LAN_Adapter_Manager* LanAdapterWindow() {
    // Static, so the lookup object is built once and keeps its state between calls; the main pass
    // steps below ask for the window repeatedly.
    static TCachedWindowLookup<TFormZEL_LAN_Adapter_Manager> lookup(
        QStringLiteral("TFormZEL_LAN_Adapter_Manager"), &StartupManager_Form, &StartupManager_FormsGeneration);
    return lookup();
}

void InstallLanAdapter() {
    TStartupServices steps = StartupServices();
    steps.TFormZEL_LAN_Adapter_Manager = []() -> QObject* { return new TFormZEL_LAN_Adapter_Manager; };
    SetStartupServices(steps);

    RegisterMainWindowExtension(QStringLiteral("Network I/O adapters"), [](TMainWindowExtension& Extension) {
        TMainWindowExtensionAction show;
        show.ObjectName = QStringLiteral("Action_Windows_ZELNETAdapter");
        show.Caption = QStringLiteral("ZEL-NET Adapter");
        show.Hint = QStringLiteral("Shows the ZEL-NET Adapter window");
        show.Menu = TMainWindowMenu::Windows;
        show.Triggered = [] {
            if (TFormZEL_LAN_Adapter_Manager* window = LanAdapterWindow()) {
                window->show();
                window->raise();
                window->activateWindow();
            }
        };
        // The entry is enabled only while the window exists; Triggered still tests for null
        // itself.
        show.Enabled = [] { return LanAdapterWindow() != nullptr; };
        Extension.Actions.push_back(show);
    });

    // The returned id ties the need set below to this step.
    const TMainPassStepId manager = AddMainPassStep(cMainPassNetworkAdapterManager, [](const TMainPassArgs& Pass) {
        if (ZEL_LAN_Adapter_Manager) ZEL_LAN_Adapter_Manager->IdleAction(Pass.Time);
    });
    // An active adapter polls and answers its device from every pass.
    SetMainPassNeed(manager, [](const TMainPassArgs&) {
        // One active adapter is enough: with three adapters and only the second active, the loop
        // returns FullRate at i = 1. No manager, no adapters, or only null and inactive ones end
        // in MayWait.
        if (ZEL_LAN_Adapter_Manager)
            for (int i = 0; i < ZEL_LAN_Adapter_Manager->AdaptersCount(); ++i)
                if (const TQMX_LAN_Adapter_Device* adapter = ZEL_LAN_Adapter_Manager->Adapter(i);
                    adapter && adapter->Active())
                    return TMainPassNeed::FullRate;
        return TMainPassNeed::MayWait;
    });
    const TMainPassStepId window = AddMainPassStep(cMainPassNetworkAdapterWindow, [](const TMainPassArgs& Pass) {
        if (TFormZEL_LAN_Adapter_Manager* window = LanAdapterWindow()) window->IdleAction(Pass.Sender, Pass.Time);
    });
    // Takes a function instead of a pointer because the window is not made yet when this
    // registration runs.
    SetWindowStepNeed(window, []() -> QWidget* { return LanAdapterWindow(); });
    TMainPassServices pass = MainPassServices();
    pass.IsActuallyTimecodeReading = [](int64_t Time) {
        TFormZEL_LAN_Adapter_Manager* window = LanAdapterWindow();
        return window && window->IsActuallyTimecodeReading(Time);
    };
    SetMainPassServices(pass);
}

void CreateLanAdapterManager() {
    // A second call keeps the existing manager and its adapters.
    if (g_lanAdapters) return;
    g_lanAdapters = std::make_unique<TQMX_LAN_Adapter_Manager>();
    ZEL_LAN_Adapter_Manager = g_lanAdapters.get();
}

void FreeLanAdapterManager() {
    // The release is also reachable through ReleaseNETAdapterManager; a repeated call ends here,
    // before the log line.
    if (!g_lanAdapters) return;
    GlobalApplicationHintText(QStringLiteral("Freeing ZEL-NET adapter manager..."), true);
    // The window is told while the manager still exists.
    if (TFormZEL_LAN_Adapter_Manager* window = LanAdapterWindow()) window->AdaptersFreed();
    // Cleared before the object is destroyed, so code that tests the global during the destruction
    // finds null, not a manager half taken down.
    ZEL_LAN_Adapter_Manager = nullptr;
    g_lanAdapters.reset();
}

void InstallLanAdapterServices() {
    TLanAdapterServices adapters = LanAdapterServices();
    adapters.ReleaseNETAdapterManager = &FreeLanAdapterManager;
    // The remote commands' lines to the adapters.
    adapters.LanAdapterCount = [] { return ZEL_LAN_Adapter_Manager ? ZEL_LAN_Adapter_Manager->AdaptersCount() : 0; };
    adapters.LanAdapterActive = [](int Index) {
        // A missing manager and a null adapter both read as inactive.
        TQMX_LAN_Adapter_Device* a = ZEL_LAN_Adapter_Manager ? ZEL_LAN_Adapter_Manager->Adapter(Index) : nullptr;
        return a && a->Active();
    };
    adapters.LanAdapterSendStr = [](int Index, const QByteArray& Line) {
        // Without a manager or adapter the line is dropped, and the caller gets no answer either
        // way. Active() is not asked here.
        if (TQMX_LAN_Adapter_Device* a = ZEL_LAN_Adapter_Manager ? ZEL_LAN_Adapter_Manager->Adapter(Index) : nullptr)
            a->SendStr(Line);
    };
    SetLanAdapterServices(adapters);
}

void RegisterLanAdapter() {
    InstallLanAdapter();
    InstallLanAdapterServices();
}
