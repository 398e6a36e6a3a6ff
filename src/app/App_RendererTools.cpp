#include "app/App_RendererTools.h"

#include "renderer/foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "services/RendererServices.h"

void FillRendererToolsEntries(TRendererServices& S) {
    S.RendererToolsLoad = [](QString& Text) { return ZEL_Renderer_Tools_Dll_Load(Text); };
    S.RendererToolsIsLoaded = &ZEL_Renderer_Tools_Dll_IsLoaded;
    S.RendererToolsUnload = &ZEL_Renderer_Tools_Dll_Unload;
    S.RendererToolsFileName = &ZEL_Renderer_Tools_DllFileName;
}
