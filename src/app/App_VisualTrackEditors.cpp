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

#include <memory>

namespace {

template <class TEditor>
void addVisualEditor(const QString& Extension, const char* Name) {
    AddCommandEditor(Extension, QString::fromLatin1(Name), [] { return std::make_unique<TEditor>(); });
}

}  // namespace

namespace {
const QString& visualTrackEditorsExtension() {
    static const QString name = QStringLiteral("Visual track command editors");
    return name;
}
}  // namespace

void AddVisualTrackCommandEditors() {
    const QString& extension = visualTrackEditorsExtension();
    addVisualEditor<TMirevoObjectLoadObjectCommandEditor>(extension, "MirevoObjectLoadObjectCommandEditor");
    addVisualEditor<TMirevoModifierLoadObjectCommandEditor>(extension, "MirevoModifierLoadObjectCommandEditor");
    addVisualEditor<TMirevoLightSetModeCommandEditor>(extension, "MirevoLightSetModeCommandEditor");
    addVisualEditor<TMirevoSceneFadeParametersCommandEditor>(extension, "MirevoSceneFadeParametersCommandEditor");
    addVisualEditor<TMirevoObjectFadeMasksCommandEditor>(extension, "MirevoObjectFadeMasksCommandEditor");
    addVisualEditor<TMirevoShaderFadeAllParametersCommandEditor>(extension,
                                                                 "MirevoShaderFadeAllParametersCommandEditor");
    addVisualEditor<TMirevoShaderSetParametersCommandEditor>(extension, "MirevoShaderSetParametersCommandEditor");
    addVisualEditor<TMirevoObjectSetParametersCommandEditor>(extension, "MirevoObjectSetParametersCommandEditor");
    addVisualEditor<TMirevoObjectFadeParametersCommandEditor>(extension, "MirevoObjectFadeParametersCommandEditor");
    addVisualEditor<TInteractivityLimitsCommandEditor>(extension, "InteractivityLimitsCommandEditor");
    addVisualEditor<TMirevoSetCaptureCommandsCommandEditor>(extension, "MirevoSetCaptureCommandsCommandEditor");
}

void RegisterVisualTrackCommandEditors() {
    AddVisualTrackCommandEditors();
    RegisterCommandEditorExtension(visualTrackEditorsExtension());
}
