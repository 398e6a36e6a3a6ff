// The object set-parameters command's "Fit base aspect ratio to
// rendertarget": the load-object command of its own object takes the aspect
// ratio of the render target the object is drawn into.

#include "project/CommandList_Manager.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_ParameterCommands.h"

bool TMirevoObjectSetParametersCommand::TryAdjustLOCsImageWorldAspectRatioToReferencedRendertarget() {
    // The object's own load-object command.
    TCustomCommand* own = nullptr;
    int addressDiff = 0;
    int connectionDiff = 0;
    bool direct = false;
    // (An address below 0 names the own one.)
    if (!FindReferenceLoadObjectCommand(own, -1, false, false, addressDiff, connectionDiff, direct) || !own)
        return false;
    auto* reference = dynamic_cast<TMirevoObjectLoadObjectCommand*>(own);
    const int32_t offset = SetParametersStatus.Rendertarget_RelativeDevice;
    if (!reference || offset == 0) return false;
    // The object it is drawn into, as it stands when this command ends.
    auto* manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager());
    TCustomCommand* found = nullptr;
    if (!manager || !manager->GetLastCommandBeforeAreaFor(TMirevoObjectLoadObjectCommand::Class(), Address() + offset,
                                                          StartZeit() + Dauer(), found))
        return false;
    auto* target = dynamic_cast<TMirevoObjectLoadObjectCommand*>(found);
    const int level = SetParametersStatus.Rendertarget_TextureLevel;
    if (!target || level < 0 || level > 2 || !target->ImageData()[size_t(level)].RenderTarget) return false;
    if (level != 0) {
        reference->SetImageWorldAspectRatio(1.0f);
    } else {
        // A render target of no known size gives a ratio the setter
        // replaces by the project's.
        const auto& size = target->ImageData()[0].ImageInfos;
        reference->SetImageWorldAspectRatio(size.MaxHeight > 0 ? float(double(size.MaxWidth) / double(size.MaxHeight))
                                                               : 0.0f);
    }
    return true;
}
