/*
 * Fills three entries of the main window's menu services; each tests GlobalThemeManager when it is
 * called, so without a manager the menu gets no names, an empty active name and an activation that
 * does nothing.
 */
#include "app/App_Themes.h"

#include "foundation/forms/ZEL_ThemeManager.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"

void InstallThemeServices() {
    TMainWindowMenusServices menus = MainWindowMenusServices();
    menus.ThemeNames = [] {
        QStringList names;
        if (GlobalThemeManager)
            for (int i = 0; i < GlobalThemeManager->ThemesCount(); ++i) names.append(GlobalThemeManager->GetTheme(i));
        return names;
    };
    menus.ActiveThemeName = [] { return GlobalThemeManager ? GlobalThemeManager->ActiveThemeName() : QString(); };
    menus.ActivateTheme = [](const QString& Name) {
        if (GlobalThemeManager) GlobalThemeManager->ActivateTheme(Name);
    };
    SetMainWindowMenusServices(menus);
}
