/*
 * Hands one shared class object to the timeline, then registers an extension whose callback adds
 * the track entry under that object's class name.
 */
#include "control/forms/Control_Extension.h"

#include "control/forms/Control_SpurControl.h"
#include "foundation/forms/MainWindow_Extensions.h"

void RegisterControlTrackExtension() {
    RegisterSpurControlClass(&ControlSpurControlClass());
    RegisterMainWindowExtension(QStringLiteral("Control track"), [](TMainWindowExtension& Extension) {
        Extension.TrackClasses.push_back(
            {QStringLiteral("Control track"), ControlSpurControlClass().ClassName(), {}, QStringLiteral("Control")});
    });
}
