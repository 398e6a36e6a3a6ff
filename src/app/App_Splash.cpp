#include "app/App_Splash.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/About_Dialog.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainWindow_Log.h"
#include "project/CachedFile_Manager.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Engines.h"

namespace {

void showSplashText(const QString& Text) {
    if (GlobalAboutDialog) GlobalAboutDialog->UpdateHintText(Text);
}

}  // namespace

void InstallSplashServices() {
    TStartupServices steps = StartupServices();
    steps.ShowStartupSplash = &AboutDialog_Startup;
    SetStartupServices(steps);

    TMainWindowLogServices log = MainWindowLogServices();
    log.SplashHintText = &showSplashText;
    SetMainWindowLogServices(log);

    TWindowLayerServices fileTypes = WindowLayerServices();
    fileTypes.StartupHintText = &showSplashText;
    SetWindowLayerServices(fileTypes);

    TCachedFileManagerServices caches = CachedFileManagerServices();
    caches.SplashHint = &showSplashText;
    SetCachedFileManagerServices(caches);

    TKeyDispatchServices keys = KeyDispatchServices();
    keys.SplashShowing = [] { return TAboutTarvix2Dialog::Showing(); };
    SetKeyDispatchServices(keys);

    TGlobalMediaManagerServices media = GlobalMediaManagerServices();
    media.CloseAboutDialogIfShowing = [] {
        if (TAboutTarvix2Dialog::Showing()) GlobalAboutDialog->Close();
    };
    SetGlobalMediaManagerServices(media);
}

void FreeSplash() { AboutDialog_Finalize(); }
