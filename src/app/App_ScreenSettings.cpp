#include "app/App_ScreenSettings.h"

#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "platform/gpu/ZelGpu.h"
#include "services/ScreenSettingsServices.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// Every adapter shows on every screen: the window system, not the adapter,
// owns the outputs here.
std::vector<TScreenSettingsAdapter> screenSettingsAdapters() {
    QStringList outputs;
    for (const QScreen* screen : QGuiApplication::screens())
        outputs << screen->name() + QLatin1Char(' ') + QString::number(screen->size().width()) + QLatin1Char('x') +
                       QString::number(screen->size().height());
    std::vector<TScreenSettingsAdapter> adapters;
    for (const zelgpu::TGpuAdapterDesc& adapter : zelgpu::GpuEnumerateAdapters())
        adapters.push_back({QString::fromStdString(adapter.Description), outputs});
    return adapters;
}

}  // namespace

void InstallScreenSettingsServices() {
    TScreenSettingsServices settings = ScreenSettingsServices();
    settings.GraphicsAdapters = &screenSettingsAdapters;
    SetScreenSettingsServices(settings);

    TMainWindowScreenServices screen = MainWindowScreenServices();
    screen.OpenGlobalSettingsPage = [](const QString& Page) {
        if (GlobalSettingsDLG) GlobalSettingsDLG->Execute(Page);
    };
    SetMainWindowScreenServices(screen);
}
