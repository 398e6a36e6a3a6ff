/*
 * Connects the shader manager's unit steps and its root-signature removal to the program's service
 * tables. InstallShaderSteps only changes the caller's table, which takes effect once the caller
 * sets it.
 */
#include "app/App_Shaders.h"

#include "foundation/Global_StartupManager.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_Types.h"
#include "services/ShaderServices.h"

void InstallShaderSteps(TStartupServices& Steps) {
    Steps.QMX_D3D_Renderer_ShaderManager_Initialization = [] { QMX_D3D_Renderer_ShaderManager_Initialization(); };
    Steps.QMX_D3D_Renderer_ShaderManager_Finalization = [] { QMX_D3D_Renderer_ShaderManager_Finalization(); };
}

void InstallShaderServices() {
    // Starts from the current table so that entries filled elsewhere survive when the whole struct
    // is set again.
    TShaderServices services = ShaderServices();
    // The renderer creates the manager; until then there is nothing to drop.
    services.ShaderManagerRootSignatureRemove = [](const void* RootSignatureRecord) {
        if (TQMX_D3D12_Shader_Manager* manager = GlobalShaderManager)
            manager->RootSignature_Remove(RootSignatureRecord);
    };
    SetShaderServices(services);
}
