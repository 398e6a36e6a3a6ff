#pragma once
// The renderer-tools library in the running program: the renderer's
// start-up step loads and binds it from the program's folder (and ends the
// program with its message when that fails), its shutdown step unloads it.

struct TRendererServices;
// The library's entries of the renderer's struct, filled by
// InstallRendererServices before the first step.
void FillRendererToolsEntries(TRendererServices& S);
