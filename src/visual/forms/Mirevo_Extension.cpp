/*
 * Makes the two mirevo track types known to the program: both track classes are registered first,
 * then a main window extension is registered whose callback adds an entry for each of them.
 */
#include "visual/forms/Mirevo_Extension.h"

#include "foundation/forms/MainWindow_Extensions.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"
#include "visual/forms/Mirevo_SpurControl.h"

void RegisterMirevoTrackExtension() {
    // The object track takes files dropped onto it; new projects with
    // object tracks get the global track first.
    RegisterMirevoObjectTrack();
    RegisterMirevoGlobalTrack();
    RegisterMainWindowExtension(QStringLiteral("mirevo tracks"), [](TMainWindowExtension& Extension) {
        // The class name is taken from the class object itself, so this entry and the registered
        // class cannot drift apart.
        Extension.TrackClasses.push_back({QStringLiteral("mirevo-Object track"),
                                          MirevoObjectSpurControlClass().ClassName(),
                                          {},
                                          QStringLiteral("mirevo_Object")});
        Extension.TrackClasses.push_back({QStringLiteral("mirevo-Global track"),
                                          MirevoGlobalSpurControlClass().ClassName(),
                                          {},
                                          QStringLiteral("mirevo_Global")});
    });
}
