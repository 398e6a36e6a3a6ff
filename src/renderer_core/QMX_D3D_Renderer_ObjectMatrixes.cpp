// Object matrices and the free camera's input controllers.
#include "renderer_core/QMX_D3D_Renderer_ObjectMatrixes.h"

#include "renderer_core/QMX_D3D_Renderer.h"

#include <cmath>

namespace {

// A x B (row vectors: first A, then B).
TD3DXMATRIX objectMatrixProduct(const TD3DXMATRIX& A, const TD3DXMATRIX& B) { return D3D_MatrixMultiply(B, A); }

// The result is built in a separate matrix, so no element of M is overwritten before it has been
// read. Element [0][3] of M ends up in [3][0], for example.
TD3DXMATRIX objectMatrixTransposed(const TD3DXMATRIX& M) {
    TD3DXMATRIX t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.m[r][c] = M.m[c][r];
    return t;
}

}  // namespace

// Result is written on both paths, so a caller may use it without looking at the return value.
bool QMX_MatrixInverseTransposed(const TD3DXMATRIX& M, TD3DXMATRIX& Result) {
    TD3DXMATRIX inverse;
    if (!D3D_MatrixInverse(M, inverse)) {
        Result = D3D_MatrixIdentity();
        return false;
    }
    Result = objectMatrixTransposed(inverse);
    return true;
}

bool QMX_FillConstantBuffer_Matrixes(TQMX_Renderer_ConstantBuffer_Object_Matrixes& cb, const TD3DXMATRIX& W,
                                     const TD3DXMATRIX& V, const TD3DXMATRIX& P) {
    cb.mWorld = W;
    cb.mView = V;
    cb.mProjection = P;
    // Row vectors pass through the left factor first, so V comes before P here and W before V
    // below. Swapping the arguments gives a different matrix.
    cb.mViewProj = objectMatrixProduct(V, P);
    cb.mWorldView = objectMatrixProduct(W, V);
    // Builds on the mWorldView computed just above, so that line has to stay before this one.
    cb.mWorldViewProj = objectMatrixProduct(cb.mWorldView, P);
    bool ok = QMX_MatrixInverseTransposed(cb.mWorld, cb.mWorldIT);
    // The call stands before "&& ok" on purpose: with ok first, one singular matrix would
    // short-circuit the remaining calls and leave their inverse transposed matrices unwritten.
    ok = QMX_MatrixInverseTransposed(cb.mView, cb.mViewIT) && ok;
    ok = QMX_MatrixInverseTransposed(cb.mProjection, cb.mProjectionIT) && ok;
    ok = QMX_MatrixInverseTransposed(cb.mViewProj, cb.mViewProjIT) && ok;
    ok = QMX_MatrixInverseTransposed(cb.mWorldView, cb.mWorldViewIT) && ok;
    ok = QMX_MatrixInverseTransposed(cb.mWorldViewProj, cb.mWorldViewProjIT) && ok;
    return ok;
}

void QMX_InitInputController(TQMXInputController& C, float aVDestination, float aVMax,
                             int32_t aAnpassungsDauerBeschleunigung, int32_t aAnpassungsDauerVerzoegerung,
                             int32_t aZeitBisZurDeAktivierung) {
    // Compared before the target is overwritten. Repeating the stored target lets the adaptation
    // under way continue, a different one counts from 0 again. V is not touched, so the change
    // starts from the present speed.
    if (aVDestination != C.VDestination) C.BisherigeDauer_Aktion = 0;
    C.VDestination = aVDestination;
    // The maximum is stored as a magnitude and before the clamp that uses it, so the range below
    // is never reversed. A target of 12 with a maximum of -10 gives VMax 10 and a target of 10.
    C.VMax = std::fabs(aVMax);
    C.VDestination = ClampSingle(C.VDestination, -C.VMax, C.VMax);
    C.AnpassungsDauerBeschleunigung = aAnpassungsDauerBeschleunigung > 0 ? aAnpassungsDauerBeschleunigung : 1;
    C.AnpassungsDauerVerzoegerung = aAnpassungsDauerVerzoegerung > 0 ? aAnpassungsDauerVerzoegerung : 1;
    // A value of 0 or less means no deactivation, since the update counts down only while this is
    // above 0.
    C.ZeitBisZurDeAktivierung = aZeitBisZurDeAktivierung;
}

// Keeps the stored maximum, both times and any deactivation countdown still running. While VMax is
// 0 the clamp holds the target at 0.
void QMX_InitInputController(TQMXInputController& C, float aVDestination) {
    if (aVDestination != C.VDestination) C.BisherigeDauer_Aktion = 0;
    C.VDestination = ClampSingle(aVDestination, -C.VMax, C.VMax);
}

// The elapsed time grows while V already holds the last result, so the approach is a curve, not a
// straight line. From 0 to 10 over 100 ms in steps of 25 ms, V becomes 2.5, 6.25, 9.0625 and then
// exactly 10.
float QMX_UpdateInputController(TQMXInputController& C, int32_t TimeStep) {
    if (TimeStep == 0) return 0;
    C.BisherigeDauer_Aktion += TimeStep;
    // Magnitudes decide, not signs: going from 5 to -8 uses the acceleration time, from 5 to -5
    // the deceleration time. The choice is made anew on every step.
    int32_t d =
        std::fabs(C.V) < std::fabs(C.VDestination) ? C.AnpassungsDauerBeschleunigung : C.AnpassungsDauerVerzoegerung;
    // A controller never initialised has times of 0: it takes the target at once.
    if (d < 1) d = 1;
    if (C.BisherigeDauer_Aktion < d)
        C.V = C.V + (C.VDestination - C.V) * float(C.BisherigeDauer_Aktion) / float(d);
    else
        C.V = C.VDestination;
    // Runs after V was updated, so the step in which the time expires still moves with the old
    // target; later steps slow down over the deceleration time. With 30 ms left and steps of 20 ms
    // the rest is 10, then -10, and the second step sets the target to 0.
    if (C.ZeitBisZurDeAktivierung > 0) {
        C.ZeitBisZurDeAktivierung -= TimeStep;
        if (C.ZeitBisZurDeAktivierung <= 0) {
            C.VDestination = 0;
            C.BisherigeDauer_Aktion = 0;
        }
    }
    return float(TimeStep) / 1000.0f * C.V;
}

// ---------------------------------------------------------------------------
// The renderer's services

void TQMX_D3D_Renderer::UpdateConstantBuffer_Matrixes(TQMX_Renderer_ConstantBuffer_Object_Matrixes& cbMatrixes,
                                                      const TD3DXMATRIX& WorldMatrix, const TD3DXMATRIX& ViewMatrix,
                                                      const TD3DXMATRIX& ProjMatrix) {
    // The fill comes first, so the buffer is written on every call. The flag is exchanged only
    // after a failure, and exchange returns the earlier value, so just the first failure reaches
    // the hint text.
    if (!QMX_FillConstantBuffer_Matrixes(cbMatrixes, WorldMatrix, ViewMatrix, ProjMatrix) &&
        !FSingularMatrixLogged.exchange(true))
        RendererHintText(
            QStringLiteral("UpdateConstantBuffer_Matrixes: singular matrix, its inverse transposed is "
                           "the identity (logged once)"));
}

// Without a status the buffer keeps its previous contents.
void TQMX_D3D_Renderer::UpdateConstantBuffer_Matrixes(TQMX_Renderer_ConstantBuffer_Object_Matrixes& cbMatrixes,
                                                      const TMirevo_CompleteObjectDeviceStatus* Used_Status) {
    if (!Used_Status) return;
    UpdateConstantBuffer_Matrixes(cbMatrixes, Used_Status->Actual_WorldMatrix, Used_Status->Actual_ViewMatrix,
                                  Used_Status->Actual_ProjectionMatrix);
}

// Returns a pointer into the renderer itself, so the callers hold FInputControllers_CS for as long
// as they use it. 0 to 2 are the position axes X, Y, Z and 3 to 5 the rotation axes; other numbers
// give null.
TQMXInputController* TQMX_D3D_Renderer::InputControllerPtr(int32_t Controller) {
    switch (Controller) {
        case 0:
            return &PositionX_Input;
        case 1:
            return &PositionY_Input;
        case 2:
            return &PositionZ_Input;
        case 3:
            return &RotationX_Input;
        case 4:
            return &RotationY_Input;
        case 5:
            return &RotationZ_Input;
        default:
            return nullptr;
    }
}

void TQMX_D3D_Renderer::Init_InputController(int32_t Controller, float aVDestination, float aVMax,
                                             int32_t aAnpassungsDauerBeschleunigung,
                                             int32_t aAnpassungsDauerVerzoegerung, int32_t aZeitBisZurDeAktivierung) {
    // Held from the lookup to the end of the change, so an update on another thread cannot see a
    // new target with old times.
    std::lock_guard<std::mutex> guard(FInputControllers_CS);
    if (TQMXInputController* c = InputControllerPtr(Controller))
        QMX_InitInputController(*c, aVDestination, aVMax, aAnpassungsDauerBeschleunigung, aAnpassungsDauerVerzoegerung,
                                aZeitBisZurDeAktivierung);
}

void TQMX_D3D_Renderer::Init_InputController(int32_t Controller, float aVDestination) {
    std::lock_guard<std::mutex> guard(FInputControllers_CS);
    if (TQMXInputController* c = InputControllerPtr(Controller)) QMX_InitInputController(*c, aVDestination);
}

void TQMX_D3D_Renderer::Reset_AllInputControllers() {
    std::lock_guard<std::mutex> guard(FInputControllers_CS);
    // The pointer is used unchecked because 0 to 5 each have a case in InputControllerPtr; the
    // bound and that switch must change together. The speed is cleared as well, so movement ends
    // at once instead of fading out.
    for (int32_t i = 0; i < 6; ++i) *InputControllerPtr(i) = TQMXInputController{};
}

float TQMX_D3D_Renderer::Update_InputController(int32_t Controller, int32_t TimeStep) {
    std::lock_guard<std::mutex> guard(FInputControllers_CS);
    TQMXInputController* c = InputControllerPtr(Controller);
    return c ? QMX_UpdateInputController(*c, TimeStep) : 0.0f;
}

// Hands out a copy made under the lock, so the caller can read it freely and changes to it do not
// reach the renderer. An unknown number gives a controller of zeros.
TQMXInputController TQMX_D3D_Renderer::InputController(int32_t Controller) {
    std::lock_guard<std::mutex> guard(FInputControllers_CS);
    const TQMXInputController* c = InputControllerPtr(Controller);
    return c ? *c : TQMXInputController{};
}
