#pragma once
// The renderer-tools library in the running program: the renderer's
// start-up step loads and binds it from the program's folder (and ends the
// program with its message when that fails), its shutdown step unloads it.

struct TRendererServices;
// The library's entries of the renderer's struct, filled by
// InstallRendererServices before the first step.
void FillRendererToolsEntries(TRendererServices& S);

// Maps the library on a thread of its own while the splash fades in (the main
// thread sleeps through the fade), so that the renderer's step, which waits
// for it, only binds it; the splash step calls it.
void StartPreloadingRendererTools();
// Waits until that mapping has ended (the renderer's step; main, before the
// program exits, as a library still loading could hang the exit).
void WaitForRendererToolsPreload();
