#include "audio/forms/Wave_Extension.h"

#include "audio/forms/Wave_SpurControl.h"
#include "foundation/forms/MainWindow_Extensions.h"

void RegisterWaveTrackExtension() {
    RegisterSpurControlClass(&WaveSpurControlClass());
    RegisterMainWindowExtension(QStringLiteral("Wave track"), [](TMainWindowExtension& Extension) {
        Extension.TrackClasses.push_back({QStringLiteral("Wave track"), WaveSpurControlClass().ClassName(), {}});
    });
}
