#pragma once
// The per-object matrix constant buffer every object shader reads, and the
// speed controllers of the free camera: the target speed set from keys and
// mouse is approached over an adaptation time and dropped to 0 after a
// deactivation time.

#include "renderer_foundation/QMX_Renderer_Math.h"

#include <cstdint>
#include <type_traits>

// Twelve matrices (row vectors; "IT" = inverse transposed) and four counters,
// 784 bytes as the shaders declare them.
struct TQMX_Renderer_ConstantBuffer_Object_Matrixes {
    TD3DXMATRIX mWorld, mWorldIT, mView, mViewIT, mProjection, mProjectionIT, mViewProj, mViewProjIT, mWorldView,
        mWorldViewIT, mWorldViewProj, mWorldViewProjIT;
    uint32_t iGeometryCount = 0, iGeometryNr = 0, iDummy3 = 0, iDummy4 = 0;
};
static_assert(sizeof(TQMX_Renderer_ConstantBuffer_Object_Matrixes) == 784);
static_assert(std::is_standard_layout_v<TQMX_Renderer_ConstantBuffer_Object_Matrixes>);

// One speed controller (speeds in units per second, times in ms).
struct TQMXInputController {
    float VDestination = 0;
    float VMax = 0;
    float V = 0;
    int32_t AnpassungsDauerBeschleunigung = 0;
    int32_t AnpassungsDauerVerzoegerung = 0;
    int32_t BisherigeDauer_Aktion = 0;
    int32_t ZeitBisZurDeAktivierung = 0;
};

// The inverse transposed of M; false when M is singular, and then Result is
// the identity (normals pass unchanged rather than through a stale matrix).
bool QMX_MatrixInverseTransposed(const TD3DXMATRIX& M, TD3DXMATRIX& Result);

// Fills every matrix of the buffer (the counters stay); false when one of
// the matrices had no inverse (its inverse transposed is the identity).
bool QMX_FillConstantBuffer_Matrixes(TQMX_Renderer_ConstantBuffer_Object_Matrixes& cbMatrixes,
                                     const TD3DXMATRIX& WorldMatrix, const TD3DXMATRIX& ViewMatrix,
                                     const TD3DXMATRIX& ProjMatrix);

// A new target with its maximum and times (times of 0 or less become 1); the
// target alone (limited by the stored maximum). A changed target starts its
// adaptation time anew.
void QMX_InitInputController(TQMXInputController& C, float aVDestination, float aVMax,
                             int32_t aAnpassungsDauerBeschleunigung, int32_t aAnpassungsDauerVerzoegerung,
                             int32_t aZeitBisZurDeAktivierung);
void QMX_InitInputController(TQMXInputController& C, float aVDestination);
// Advances the controller by TimeStep ms and answers the movement of the
// step (TimeStep / 1000 x the new speed); a step of 0 moves nothing.
float QMX_UpdateInputController(TQMXInputController& C, int32_t TimeStep);
