#pragma once
// The base shader techniques: the renderer's technique user objects bound to
// the three base effect files in "ZEL Shaders" beside the program (else the
// per-user Shaders folder), the root signatures their passes are built on,
// and the techniques the renderer's fixed passes draw with: the effect
// file's technique once it draws, the built-in stand-in until then (while it
// compiles, or when it does not compile).

#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>

class TQMX_D3D12_ShaderTechnique_UserObject_Impl;

// The three base effect files and the default graphics technique.
struct TQMX_BaseShaderFileNames {
    QString Graphics_Internal;  // mirevo_BaseShaders.zelfx
    QString Compute;            // mirevo_BaseComputeShaders.zelfx
    QString Graphics;           // mirevo__Default.v01.zelfx
};
// The shader folder: the program's folder + "ZEL Shaders" when it exists,
// else the per-user Shaders folder.
QString QMX_BaseShaderFolder();
TQMX_BaseShaderFileNames QMX_BaseShaderFileNames(const QString& Folder);
extern const QString QMX_BaseShaderTechnique_Graphics;  // "Default_Image"

// The root signatures of the base techniques that the GPU layer takes as
// designed (root constants, the first texture of the table at t2 or t0, a
// point sampler with a transparent border). The quads' tables hold one
// view: the passes copy the texture they draw into the first slot.
struct TQMX_BaseRootSignatures {
    TQMX_Renderer_D3D12_RootSignature Quad;                 // k(14, b0); SRV(t2); s0
    TQMX_Renderer_D3D12_RootSignature Objects_Quad;         // k(22, b0); SRV(t2); s0
    TQMX_Renderer_D3D12_RootSignature TwoD;                 // k(14, b0)
    TQMX_Renderer_D3D12_RootSignature VideoSourceRenderer;  // k(16, b0); SRV(t0); s0
    // The composition: k(14, b0); SRV(t0..t2: picture, text layer, freeze
    // frame); s0.
    TQMX_Renderer_D3D12_RootSignature Backbuffer_RenderTarget_Rendering;
    HRESULT Create(TQMX_D3D_Renderer_Foundation& Renderer);
    void Release();
};

// A technique of the renderer's fixed passes: the effect file's user object
// when it is usable for the target (tried without waiting; while it does not
// draw, at most every 100 ms, so a compiling technique costs its frames
// nothing), else the stand-in.
class TQMX_Renderer_BaseTechnique : public TQMX_D3D12_ShaderTechnique_UserObject {
public:
    TQMX_Renderer_BaseTechnique(TQMX_D3D12_ShaderTechnique_UserObject_Impl* Effect,
                                TQMX_D3D12_ShaderTechnique_UserObject* StandIn, const QString& Name);

    bool BeginUsage_IfValid(TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Compute, uint32_t TimeToWaitFor,
                            bool Fail_if_NO_Renderstates) override;
    bool BeginUsage_IfValid(TQMX_Renderer_Surface* FinalRenderTarget,
                            TQMX_Renderer_DepthStencilSurface* FinalDepthStencilSurface,
                            TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Graphics, uint32_t TimeToWaitFor,
                            bool Fail_if_NO_Renderstates) override;
    bool Activate_Pass(TQMX_D3D12_Renderer_CommandManager* CommandManager, int32_t PassNr, int32_t CallNr) override;
    void EndUsage() override;

    // The effect file's technique draws (each change is logged).
    bool EffectInUse() const { return FEffectInUse.load(); }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* Effect() const { return FEffect; }

private:
    bool effectWorthTrying();
    void effectTried(bool Begun);

    TQMX_D3D12_ShaderTechnique_UserObject_Impl* FEffect;
    TQMX_D3D12_ShaderTechnique_UserObject* FStandIn;
    QString FName;
    // Guards FNextTry.
    std::mutex FTryLock;
    std::chrono::steady_clock::time_point FNextTry{};
    std::atomic<bool> FEffectInUse{false};
    // Held from a successful begin to its end: the one in use then.
    // Recursive: a pass inside a begun use calls Activate_Pass, which takes it again.
    std::recursive_mutex FUseLock;
    TQMX_D3D12_ShaderTechnique_UserObject* FActive = nullptr;
};
