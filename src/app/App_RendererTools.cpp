#include "app/App_RendererTools.h"

#include "renderer/core/QMX_D3D_Renderer_ToolsBinding.h"
#include "services/RendererServices.h"

void InstallRendererToolsServices() {
    TRendererServices renderer = RendererServices();
    renderer.RendererToolsLoad = [](QString& Text) { return ZEL_Renderer_Tools_Dll_Load(Text); };
    renderer.RendererToolsIsLoaded = &ZEL_Renderer_Tools_Dll_IsLoaded;
    renderer.RendererToolsUnload = &ZEL_Renderer_Tools_Dll_Unload;
    renderer.RendererToolsFileName = &ZEL_Renderer_Tools_DllFileName;
    SetRendererServices(renderer);
}
