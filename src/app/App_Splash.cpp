/*
 * Hooks the About dialog into the start-up as the splash, feeds it hint lines and frees it at the
 * end.
 */
#include "app/App_Splash.h"

#include "app/App_RendererTools.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/About_Dialog.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainWindow_Log.h"
#include "project/CachedFile_Manager.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Engines.h"

namespace {

void showSplashText(const QString& Text) {
    // Before the dialog is made and after it is gone, the text is simply dropped.
    if (GlobalAboutDialog) GlobalAboutDialog->UpdateHintText(Text);
}

}  // namespace

void InstallSplashServices() {
    TStartupServices steps = StartupServices();
    // Skipped with the silent-start switch, and so is the library's mapping
    // beside the fade-in.
    steps.ShowStartupSplash = [] {
        // Started before the dialog, so that the preloading can overlap with the splash's
        // appearance.
        StartPreloadingRendererTools();
        AboutDialog_Startup();
    };
    SetStartupServices(steps);
}

void FreeSplash() { AboutDialog_Finalize(); }

void FillSplashEntries(TWindowLayerServices& S) { S.SplashHint = &showSplashText; }
