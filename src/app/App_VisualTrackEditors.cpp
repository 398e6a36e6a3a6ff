/*
 * Registers the visual track's command editors, each as an editor class paired with a text name,
 * under one shared extension name. They can be added directly, or the adding function can be
 * handed over together with that name.
 */
#include "app/App_VisualTrackEditors.h"

#include "app/App_Editors.h"
#include "editors/visual/InteractivityLimitsEditor_DLG.h"
#include "editors/visual/MirevoLightSetModeEditor_DLG.h"
#include "editors/visual/MirevoModifierLoadObjectEditor_DLG.h"
#include "editors/visual/MirevoObjectFadeMasksEditor_DLG.h"
#include "editors/visual/MirevoObjectFadeParametersEditor_DLG.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"
#include "editors/visual/MirevoObjectSetParametersEditor_DLG.h"
#include "editors/visual/MirevoSceneFadeParametersEditor_DLG.h"
#include "editors/visual/MirevoSetCaptureCommandsEditor_DLG.h"
#include "editors/visual/MirevoShaderFadeAllParametersEditor_DLG.h"
#include "editors/visual/MirevoShaderSetParametersEditor_DLG.h"
#include "editors/visual/ObjectColourSimulation.h"

namespace {
// Both functions below use this one constant, so the editors are added under the same name as the
// extension is registered with.
const QString cVisualTrackEditors = QStringLiteral("Visual track command editors");
}  // namespace

void AddVisualTrackCommandEditors() {
    const QString& extension = cVisualTrackEditors;
    InstallObjectColourSimulation();
    // The text is the class name without its leading T, so TMirevoLightSetModeCommandEditor goes
    // in as "MirevoLightSetModeCommandEditor". It is typed by hand and not derived from the
    // template argument, so renaming a class does not change it.
    AddCommandEditorOf<TMirevoObjectLoadObjectCommandEditor>(extension, "MirevoObjectLoadObjectCommandEditor");
    AddCommandEditorOf<TMirevoModifierLoadObjectCommandEditor>(extension, "MirevoModifierLoadObjectCommandEditor");
    AddCommandEditorOf<TMirevoLightSetModeCommandEditor>(extension, "MirevoLightSetModeCommandEditor");
    AddCommandEditorOf<TMirevoSceneFadeParametersCommandEditor>(extension, "MirevoSceneFadeParametersCommandEditor");
    AddCommandEditorOf<TMirevoObjectFadeMasksCommandEditor>(extension, "MirevoObjectFadeMasksCommandEditor");
    AddCommandEditorOf<TMirevoShaderFadeAllParametersCommandEditor>(extension,
                                                                    "MirevoShaderFadeAllParametersCommandEditor");
    AddCommandEditorOf<TMirevoShaderSetParametersCommandEditor>(extension, "MirevoShaderSetParametersCommandEditor");
    AddCommandEditorOf<TMirevoObjectSetParametersCommandEditor>(extension, "MirevoObjectSetParametersCommandEditor");
    AddCommandEditorOf<TMirevoObjectFadeParametersCommandEditor>(extension, "MirevoObjectFadeParametersCommandEditor");
    AddCommandEditorOf<TInteractivityLimitsCommandEditor>(extension, "InteractivityLimitsCommandEditor");
    AddCommandEditorOf<TMirevoSetCaptureCommandsCommandEditor>(extension, "MirevoSetCaptureCommandsCommandEditor");
}

void RegisterVisualTrackCommandEditors() {
    // Passes the function itself, not a result, so when it runs is up to the registration.
    RegisterCommandEditorExtension(cVisualTrackEditors, AddVisualTrackCommandEditors);
}
