#pragma once
// The renderer of the program: made by a start-up step right after the
// transport (with its warp and multi-head preset managers), freed before the
// transport, initialised from the main pass's idle work, and what it answers
// to the layers below it.

class TQMX_D3D_Renderer;

#include <memory>

// Makes the renderer; the transport's creation runs it right after the
// transport.
void CreateProgramRenderer();
// Fills the renderer's entries of TRendererServices, with the renderer-tools
// library's and the result texts, sets the struct (the
// only place that does) and adds its idle pass; each entry looks the renderer
// up when it is called.
void InstallRendererServices();
struct TVisualOutputServices;
// The screen menu's renderer switches of the visual output's struct, filled
// by InstallVisualOutputServices; each looks the renderer (or the visual
// output manager) up when it is called.
void FillRendererEntries(TVisualOutputServices& S);
// The ordered stop: frees the renderer (its teardown lines go to the log)
// while the transport still exists.
void FreeRenderer();
TQMX_D3D_Renderer* ProgramRenderer();
// The visual output manager takes the renderer over once it is made.
std::unique_ptr<TQMX_D3D_Renderer> TakeProgramRenderer();

// The renderer: the renderer-tools library, the global settings' "Screen"
// page, the shader manager and the renderer core.
void RegisterRenderer();
