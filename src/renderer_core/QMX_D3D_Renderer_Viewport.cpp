// Multi-head viewport scaling, the world-view-projection matrix and the test
// whether a monitor is the one the fullscreen renderer occupies.

#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Display.h"

#include <QScreen>

// Derives the zoom of a multi-head view from aspect ratios, multiplies the world, view and
// projection matrices, and answers which monitor and mode the renderer uses. The preset method
// gathers the preset's values and the renderer's current aspect ratios, then hands them to the
// free function, which uses nothing but its inputs. The preset and world aspects serve as divisors
// and must not be zero.
float CalcViewportScalingFactor(const TQMX_ViewportScalingInputs& In) {
    // Products and quotients in double precision, the factor held as a
    // single; every comparison is strict.
    const double H = In.AspectHead;
    const double P = In.AspectPreset;
    const double Z = In.ZoomCorrection;
    const double W = In.AspectWorld;
    const double S = In.AspectScreen;
    // True when the preset's aspect is strictly above or strictly below both others, for example
    // 1.5 against 1.6 and 1.78. Equality with either gives false.
    const bool oppositeAspects = (P > S && P > H) || (S > P && H > P);
    float f;
    if (In.ExpandView) {
        if (In.NumHeads_Y > 1) {
            f = float(Z);
            if (W > P) f = float(Z * (P / W));
            return f;
        }
        // With H 1.6, P 3.2 and W 4 this gives 0.5, then 0.5 * 0.8 = 0.4.
        f = float(H / P);
        if (W > P) f = float(double(f) * (P / W));
        if (In.ZoomCorrection == 1.0f || oppositeAspects) return f;
        return float(double(f) * Z);
    }
    if (In.NumHeads_Y > 1) {
        f = float(Z);
        if (P > W) f = float(Z * (P / W));
        return f;
    }
    f = float(H / P);
    if (P > W) f = float(double(f) * (P / W));
    // The reverse of the expanded case: here the zoom correction applies only to opposite aspects.
    if (In.ZoomCorrection == 1.0f || !oppositeAspects) return f;
    return float(double(f) * Z);
}

// The order matters: world first, then view, then projection, as row vectors need it.
TD3DXMATRIX CalcWorldViewProj_Matrix(const TD3DXMATRIX& WorldMatrix, const TD3DXMATRIX& ViewMatrix,
                                     const TD3DXMATRIX& ProjMatrix) {
    const auto product = [](const TD3DXMATRIX& A, const TD3DXMATRIX& B) {
        TD3DXMATRIX r;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) {
                float sum = 0;
                for (int k = 0; k < 4; ++k) sum += A.m[row][k] * B.m[k][col];
                r.m[row][col] = sum;
            }
        return r;
    };
    return product(product(WorldMatrix, ViewMatrix), ProjMatrix);
}

// Without a preset the factor is neutral, 1.0.
float TQMX_D3D_Renderer::CalcViewportScalingFactorForMultiheadPreset(
    const TQMX_MultiAdapterPresentationConfiguration_Preset* MultiheadPreset) const {
    if (!MultiheadPreset) return 1.0f;
    TQMX_ViewportScalingInputs in;
    in.ExpandView = MultiheadPreset->FExpandView;
    in.NumHeads_Y = MultiheadPreset->FNumHeads_Y;
    in.AspectHead = MultiheadPreset->FAspectratio_Head;
    in.AspectPreset = MultiheadPreset->FAspectratio_Preset;
    in.ZoomCorrection = MultiheadPreset->FViewportZoomCorrectionFactor;
    in.AspectWorld = FAspectRatio_World.load();
    in.AspectScreen = FAspectRatio_Screen.load();
    return CalcViewportScalingFactor(in);
}

bool TQMX_D3D_Renderer::MonitorIsRendered(const QScreen* Monitor) {
    if (!Monitor || !FFullscreen || !RendererInitialized()) return false;
    // Screens are compared by pointer, so no rendered screen means false.
    const QScreen* rendered = RenderWindowScreen();
    return rendered && rendered == Monitor;
}

bool TQMX_D3D_Renderer::ActuallyUsingMultiheadMode() const {
    return FUseMultiheadMode.load() && (FFullscreen || FWindowedMultihead.load());
}
