#pragma once
// The program's side of the renderer-tools library: loads
// libZEL_Renderer_Tools.so once at start-up from the program's own folder
// (by its absolute path, never through the library search order), binds
// fourteen of its exports by name into the process-wide entry points below
// and frees it at shutdown. Load and unload run on the main thread before
// and after the renderer's threads; the entry points are read afterwards by
// any thread without a lock. The compiler entry point is called only from
// the shader manager's thread, the NGX ones only under the DLSS manager's lock.

#include "renderer_tools/ZEL_Renderer_Tools_API.h"

#include <QLibrary>
#include <QString>

#include <cstdint>

// The library's file name.
QString ZEL_Renderer_Tools_DllFileName();
// The hints every load of the library uses (those of the first load hold): it
// stays mapped until the program ends, and where the process allows it
// (PlatformDeepBindPossible) the model importer's libraries inside bind
// their references to themselves first.
QLibrary::LoadHints ZEL_Renderer_Tools_LoadHints();

// The bound exports, in binding order; null until bound.
extern TZEL_Renderer_Tools_Init ZEL_Renderer_Tools_Init;
extern TZEL_Renderer_Tools_Unload ZEL_Renderer_Tools_Unload;
extern TZEL_Renderer_Tools_DXGIFormatToBytesPerPixel ZEL_Renderer_Tools_DXGIFormatToBytesPerPixel;
extern TZEL_Renderer_Tools_3DModel_LoadFromFile ZEL_Renderer_Tools_3DModel_LoadFromFile;
// Optional (null when the library lacks it): why the last import failed.
extern TZEL_Renderer_Tools_3DModel_LastError ZEL_Renderer_Tools_3DModel_LastError;
// Optional (null when the library lacks it): stops the running model checks.
extern TZEL_Renderer_Tools_3DModel_CancelChecks ZEL_Renderer_Tools_3DModel_CancelChecks;
extern TZEL_Renderer_Tools_3DModel_Release ZEL_Renderer_Tools_3DModel_Release;
extern TZEL_Renderer_Tools_DXCompile ZEL_Renderer_Tools_DXCompile;
extern TZEL_Renderer_Tools_DXCompile_ReleaseTables ZEL_Renderer_Tools_DXCompile_ReleaseTables;
extern TZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage ZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage;
extern TZEL_Renderer_Tools_nvSDK_NGX_Init ZEL_Renderer_Tools_nvSDK_NGX_Init;
extern TZEL_Renderer_Tools_nvSDK_NGX_Release ZEL_Renderer_Tools_nvSDK_NGX_Release;
extern TZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter ZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter;
extern TZEL_Renderer_Tools_nvSDK_NGX_Release_Feature ZEL_Renderer_Tools_nvSDK_NGX_Release_Feature;
extern TZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings ZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings;
extern TZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature ZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature;
extern TZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate;

// Loads and binds the library from the program's folder once; true when it
// is bound. ResultText is "OK" on entry and then tells the outcome, which is
// also written to the renderer log. Leaves every floating-point exception of
// the calling thread masked.
bool ZEL_Renderer_Tools_Dll_Load(QString& ResultText);
// The same from another folder (the program passes its own).
bool ZEL_Renderer_Tools_Dll_LoadFrom(const QString& Folder, QString& ResultText);
// Bound: the loaded flag, the module and the first entry point are set.
bool ZEL_Renderer_Tools_Dll_IsLoaded();
// Calls the library's unload, clears the entry points and frees the library.
void ZEL_Renderer_Tools_Dll_Unload();
// Bytes per pixel of a DXGI format number from the library; 0 while it is
// not bound.
uint64_t DXGIFormatToBytesPerPixel(uint32_t Format);
