// The lights and modifiers steps of an image object's frame preparation.
#include "scene/QMX_D3D_Image.h"

#include "renderer/core/QMX_D3D_Renderer_Log.h"
#include "scene/QMX_Object_Drawer.h"

int32_t TQMX_D3D_Image::PrepareLights(bool ResetOnly) {
    TMirevo_CompleteObjectDeviceStatus* status =
        FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Used_Object_Status : nullptr;
    if (!status) return 0;
    FObjectLights.PrepareLights(status->S.SetParametersStatus.UsedLights, FAssigned_ObjectDrawer->Address(), ResetOnly,
                                FLightsEnvironment);
    if (FD3D12_Ready.load() && FD3D12Obj_ConstantBuffer_Lights_GPU.IsNotNil()) {
        TQMX_LightsBufferData buffer{};
        FObjectLights.FillLightsBuffer(buffer);
        const HRESULT hr =
            FD3D12Obj_ConstantBuffer_Lights_GPU.UpdateData(buffer.data(), int64_t(buffer.size()), true, true);
        if (hr < 0)
            RendererLogOrHintText(
                FBasicObjectName + QStringLiteral(".PrepareLights: the lights buffer was not written"), true, false);
    }
    return FObjectLights.FLights_Count;
}

void TQMX_D3D_Image::PrepareModifierData(TQMX_ModifierMesh& Mesh, bool ForceAll) {
    TMirevo_CompleteObjectDeviceStatus* status =
        FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Used_Object_Status : nullptr;
    if (!status) return;
    const TQMX_ModifiersArray& used = status->S.SetParametersStatus.UsedModifiers;
    FObjectModifiers.BeginFrame(used, ForceAll, FModifiersEnvironment, status);
    FObjectModifiers.PrepareModifierData(used, FAssigned_ObjectDrawer->Address(),
                                         FAssigned_Values.LayoutType == mrvltImage, Mesh, FModifiersEnvironment,
                                         status);
}
