/*
 * Makes the wave track available: it registers the control class, then a main window extension
 * that offers the track type by that class's name, with an empty icon while IconTrackWave is null.
 */
#include "audio/forms/Wave_Extension.h"

#include "audio/forms/Wave_SpurControl.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "timeline/forms/MehrSpur_PaintResources.h"

void RegisterWaveTrackExtension() {
    RegisterSpurControlClass(&WaveSpurControlClass());
    RegisterMainWindowExtension(QStringLiteral("Wave track"), [](TMainWindowExtension& Extension) {
        Extension.TrackClasses.push_back({QStringLiteral("Wave track"), WaveSpurControlClass().ClassName(),
                                          [] { return IconTrackWave ? *IconTrackWave : QIcon(); },
                                          QStringLiteral("Wave")});
    });
}
