// The per-object matrix constant buffer and the free camera's speed
// controllers.
#include "RendererCoreFixture.h"

#include "renderer_core/QMX_D3D_Renderer_ObjectMatrixes.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

using rendertest::RendererTest;

namespace {

TD3DXMATRIX matrixProduct(const TD3DXMATRIX& A, const TD3DXMATRIX& B) {
    TD3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += A.m[i][k] * B.m[k][j];
    return r;
}

void expectMatrixNear(const TD3DXMATRIX& A, const TD3DXMATRIX& B, const char* What) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(A.m[i][j], B.m[i][j], 1e-4f) << What << " [" << i << "][" << j << "]";
}

// transpose(IT) x M = identity when IT is M's inverse transposed.
void expectInverseTransposed(const TD3DXMATRIX& M, const TD3DXMATRIX& IT, const char* What) {
    TD3DXMATRIX inverse;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) inverse.m[i][j] = IT.m[j][i];
    expectMatrixNear(matrixProduct(M, inverse), D3D_MatrixIdentity(), What);
}

}  // namespace

TEST(ObjectMatrixes, TheBufferHoldsTheProductsAndTheirInversesTransposed) {
    EXPECT_EQ(sizeof(TQMX_Renderer_ConstantBuffer_Object_Matrixes), 784u);
    EXPECT_EQ(offsetof(TQMX_Renderer_ConstantBuffer_Object_Matrixes, iGeometryCount), 768u);
    // World: scale then move; view: move the other way; projection: perspective.
    const TD3DXMATRIX W = matrixProduct(D3D_MatrixScaling(2, 3, 4), D3D_MatrixTranslation(1, 2, 3));
    const TD3DXMATRIX V = D3D_MatrixTranslation(-5, 0, 10);
    const TD3DXMATRIX P = D3D_MatrixPerspectiveFovLH(0.1f, 100.0f, 1.0f, 16.0f / 9.0f);
    TQMX_Renderer_ConstantBuffer_Object_Matrixes cb;
    cb.iGeometryCount = 7;
    ASSERT_TRUE(QMX_FillConstantBuffer_Matrixes(cb, W, V, P));
    expectMatrixNear(cb.mWorld, W, "World");
    expectMatrixNear(cb.mViewProj, matrixProduct(V, P), "ViewProj");
    expectMatrixNear(cb.mWorldView, matrixProduct(W, V), "WorldView");
    expectMatrixNear(cb.mWorldViewProj, matrixProduct(matrixProduct(W, V), P), "WorldViewProj");
    // A point at the origin lands at the world's translation plus the view's.
    EXPECT_FLOAT_EQ(cb.mWorldView.m[3][0], -4.0f);
    EXPECT_FLOAT_EQ(cb.mWorldView.m[3][2], 13.0f);
    const std::pair<const TD3DXMATRIX*, const TD3DXMATRIX*> pairs[] = {
        {&cb.mWorld, &cb.mWorldIT},           {&cb.mView, &cb.mViewIT},
        {&cb.mProjection, &cb.mProjectionIT}, {&cb.mViewProj, &cb.mViewProjIT},
        {&cb.mWorldView, &cb.mWorldViewIT},   {&cb.mWorldViewProj, &cb.mWorldViewProjIT}};
    for (const auto& [m, it] : pairs) expectInverseTransposed(*m, *it, "IT");
    EXPECT_EQ(cb.iGeometryCount, 7u) << "the counters are not written";
}

TEST_F(RendererTest, ASingularWorldMatrixGivesTheIdentityAsItsInverseTransposedLoggedOnce) {
    MakeRenderer(false);
    zeltest::LogCapture log;
    TQMX_Renderer_ConstantBuffer_Object_Matrixes cb;
    // Whatever the buffer held before must not survive.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (TD3DXMATRIX* m : {&cb.mWorldIT, &cb.mWorldViewIT, &cb.mWorldViewProjIT})
        for (auto& row : m->m)
            for (float& v : row) v = nan;
    const TD3DXMATRIX flat = D3D_MatrixScaling(1, 0, 1);  // an object squashed to a plane
    for (int i = 0; i < 2; ++i)
        Renderer->UpdateConstantBuffer_Matrixes(cb, flat, D3D_MatrixIdentity(), D3D_MatrixIdentity());
    for (const TD3DXMATRIX* m : {&cb.mWorldIT, &cb.mWorldViewIT, &cb.mWorldViewProjIT})
        expectMatrixNear(*m, D3D_MatrixIdentity(), "fallback");
    expectMatrixNear(cb.mViewIT, D3D_MatrixIdentity(), "view");
    EXPECT_EQ(log.CountContaining(QStringLiteral("UpdateConstantBuffer_Matrixes: singular matrix")), 1);

    // Without a status nothing is written.
    cb.mWorld.m[0][0] = 42;
    Renderer->UpdateConstantBuffer_Matrixes(cb, nullptr);
    EXPECT_EQ(cb.mWorld.m[0][0], 42.0f);
}

TEST(InputControllers, TargetsAreLimitedAndTimesAtLeastOne) {
    TQMXInputController c;
    QMX_InitInputController(c, 5, -3, 0, -7, 0);
    EXPECT_EQ(c.VMax, 3.0f);
    EXPECT_EQ(c.VDestination, 3.0f);
    EXPECT_EQ(c.AnpassungsDauerBeschleunigung, 1);
    EXPECT_EQ(c.AnpassungsDauerVerzoegerung, 1);
    // Times of 1 ms: the next step reaches the target.
    EXPECT_FLOAT_EQ(QMX_UpdateInputController(c, 100), 0.3f);
    EXPECT_EQ(c.V, 3.0f);
    // The short form keeps the stored maximum and restarts the time on a change.
    QMX_InitInputController(c, -10);
    EXPECT_EQ(c.VDestination, -3.0f);
    EXPECT_EQ(c.BisherigeDauer_Aktion, 0);
    // A step of 0 moves nothing and changes nothing.
    EXPECT_EQ(QMX_UpdateInputController(c, 0), 0.0f);
    EXPECT_EQ(c.V, 3.0f);
}

TEST(InputControllers, SpeedsFollowTheAdaptationAndTheDeactivation) {
    struct Case {
        const char* Name;
        float Target;
        int32_t Acceleration, Deceleration, Deactivation;
        std::vector<float> Speeds;   // after each 100 ms step
        std::vector<float> Targets;  // the target after each step
    };
    const Case cases[] = {
        {"speeding up over 1000 ms",
         10,
         1000,
         1000,
         0,
         {1, 2.8f, 4.96f, 6.976f, 8.488f, 9.3952f, 9.81856f, 9.963712f, 9.996371f, 10, 10},
         {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
        {"deactivated after 250 ms", 10, 1, 1, 250, {10, 10, 10, 0}, {10, 10, 0, 0}},
    };
    for (const Case& k : cases) {
        TQMXInputController c;
        QMX_InitInputController(c, k.Target, 100, k.Acceleration, k.Deceleration, k.Deactivation);
        for (size_t i = 0; i < k.Speeds.size(); ++i) {
            const float moved = QMX_UpdateInputController(c, 100);
            EXPECT_NEAR(c.V, k.Speeds[i], 1e-4f) << k.Name << " step " << i + 1;
            EXPECT_NEAR(moved, k.Speeds[i] / 10, 1e-5f) << k.Name << " step " << i + 1;
            EXPECT_EQ(c.VDestination, k.Targets[i]) << k.Name << " step " << i + 1;
        }
    }
}

TEST_F(RendererTest, TheRendererKeepsSixControllersAndResetsThemAll) {
    MakeRenderer(false);
    for (int32_t i = 0; i < 6; ++i) Renderer->Init_InputController(i, float(i + 1), 100, 1, 1, 0);
    Renderer->Init_InputController(6, 1, 1, 1, 1, 0);  // no such controller: ignored
    EXPECT_EQ(RendererPeer::RotationZ_Input(*Renderer).VDestination, 6.0f);
    EXPECT_FLOAT_EQ(Renderer->Update_InputController(1, 1000), 2.0f);
    EXPECT_EQ(Renderer->Update_InputController(6, 1000), 0.0f);
    Renderer->Reset_AllInputControllers();
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Renderer->InputController(i).VDestination, 0.0f);
    // A controller at rest gets a target from a key alone (times still 0):
    // it moves at once, never by a division by zero.
    Renderer->Init_InputController(0, 0);
    RendererPeer::PositionX_Input(*Renderer).VMax = 10;
    Renderer->Init_InputController(0, 5);
    const float moved = Renderer->Update_InputController(0, 100);
    EXPECT_FLOAT_EQ(moved, 0.5f);
}
