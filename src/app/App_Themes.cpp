#include "app/App_Themes.h"

#include "foundation/Global_IniFile.h"
#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/ZEL_ThemeManager.h"

#include <memory>

namespace {

std::unique_ptr<TZEL_ThemeManager>& ownedThemeManager() {
    static std::unique_ptr<TZEL_ThemeManager> manager;
    return manager;
}

}  // namespace

void InstallThemeServices() {
    TGlobalSettingsServices settings = GlobalSettingsServices();
    settings.CreateThemeManager = [] {
        if (ownedThemeManager()) return;
        ownedThemeManager() = std::make_unique<TZEL_ThemeManager>();
        GlobalThemeManager = ownedThemeManager().get();
    };
    settings.FreeThemeManager = [] {
        GlobalThemeManager = nullptr;
        ownedThemeManager().reset();
    };
    SetGlobalSettingsServices(settings);

    TGlobalStylesServices styles = GlobalStylesServices();
    styles.ResetActiveThemeName = [] {
        if (GlobalThemeManager) GlobalThemeManager->ActiveThemeNameReset();
    };
    SetGlobalStylesServices(styles);
}
