/*
 * Fills three entries of the services struct with lambdas that keep no renderer of their own: they
 * read GlobalRenderer at call time and narrow the caller's doubles to float.
 */
#include "app/App_RendererInputControllers.h"

#include "renderer_core/QMX_D3D_Renderer.h"
#include "services/RendererServices.h"

void FillRendererInputControllerEntries(TRendererServices& Services) {
    Services.InitInputController = [](int Controller, double Target, double Maximum, int AccelerationMS,
                                      int DecelerationMS, int DeactivationMS) {
        // One load into r serves both the test and the call, so both see the same pointer.
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load())
            r->Init_InputController(Controller, float(Target), float(Maximum), AccelerationMS, DecelerationMS,
                                    DeactivationMS);
    };
    Services.SetInputControllerTarget = [](int Controller, double Target) {
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load()) r->Init_InputController(Controller, float(Target));
    };
    Services.ResetAllInputControllers = [] {
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load()) r->Reset_AllInputControllers();
    };
}
