#pragma once
// The free camera's input controllers of the renderer, as the output window
// reaches them through TRendererServices (keys and mouse set their target
// speeds, the left button's release brings them to rest).

struct TRendererServices;

// Fills InitInputController, SetInputControllerTarget and
// ResetAllInputControllers; each looks the renderer up when it is called
// (none: nothing happens).
void FillRendererInputControllerEntries(TRendererServices& Services);
