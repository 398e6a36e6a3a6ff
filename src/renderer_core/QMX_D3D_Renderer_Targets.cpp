// Render-target binding: one target, or up to eight plus a depth buffer, on
// a graphics command list. What a list has bound is remembered on it, so a
// repeated request records nothing; the bookkeeping changes only once a
// binding has been recorded, so a request that failed (a depth buffer or a
// target that does not fit) is tried again in full next time, never skipped
// as already bound.

#include "renderer_core/QMX_D3D_Renderer_Targets.h"

#include "foundation/Global_Log.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

using namespace zelgpu;

namespace {

// Messages go to the renderer's log helper; the binding methods use it on the paths where they
// also return an error code, so the text explains a code that by itself says little.
void targetsLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

bool sameSamples(const TGpuResourceDesc& A, const TGpuResourceDesc& B) {
    return A.SampleDesc.Count == B.SampleDesc.Count && A.SampleDesc.Quality == B.SampleDesc.Quality;
}

// The depth surface has a resource and a depth-stencil view.
bool depthUsable(TQMX_Renderer_DepthStencilSurface* Depth) {
    // A surface that fails this test is treated as no depth buffer at all: both binding methods
    // then bind their targets without depth instead of returning an error.
    return Depth && Depth->IsNotNil() && Depth->DSVDescriptorHandle12.ptr != 0;
}

// True as well for a missing or unusable depth buffer, because nothing is bound for it and there
// is no state to restore. Without that case a repeated request without depth would never count as
// already bound.
bool depthInWriteState(TQMX_Renderer_DepthStencilSurface* Depth) {
    return !depthUsable(Depth) || Depth->DepthSurface.Surface12->GPUResource_State == GPU_RESOURCE_STATE_DEPTH_WRITE;
}

}  // namespace

// The depth buffer may be larger than the target but not smaller: for a 1920 x 1080 target, 2048 x
// 1080 fits and 2048 x 1024 does not. Samples, dimension and array size must be equal, whatever
// the sizes are.
bool QMX_DepthBufferFitsTarget(const TGpuResourceDesc& Target, const TGpuResourceDesc& Depth) {
    return sameSamples(Target, Depth) && Depth.Width >= Target.Width && Depth.Dimension == Target.Dimension &&
           Depth.Height >= Target.Height && Depth.DepthOrArraySize == Target.DepthOrArraySize;
}

// Sizes must be equal here, unlike for a depth buffer: beside a 1920 x 1080 first target, one of
// 1920 x 1088 is refused. The first target compared with itself passes, so the caller's loop can
// start at slot 0.
bool QMX_RenderTargetMatchesFirst(const TGpuResourceDesc& First, const TGpuResourceDesc& Other) {
    return Other.Dimension == First.Dimension && Other.Width == First.Width && Other.Height == First.Height &&
           Other.DepthOrArraySize == First.DepthOrArraySize && sameSamples(First, Other);
}

// The target's render-target view, placed in the renderer's range and made
// for its resource; false when it has no resource or no view can be had.
bool TQMX_D3D_Renderer::TargetView_Check(TQMX_Renderer_Surface* Target) {
    // A null target is an ordinary false here, not an error. For the one-target binding, and for
    // slot 0 of the other, the caller answers it by unbinding everything.
    if (!Target || !Target->IsNotNil(true, false) || !FD3D12_DescriptorHeap_CPU_RTV_RTs || !FD3D12_Device) return false;
    if (!Target->CheckSetDescriptorHandle_RTV(FD3D12_DescriptorHeap_CPU_RTV_RTs, true)) return false;
    // The view is written again on every call, even when the surface already had its descriptor,
    // so it describes the resource the surface holds now. The callers avoid the repeated work
    // through their check for an unchanged binding.
    TGpuRenderTargetViewDesc rtv = Target->RTViewDesc12;
    FD3D12_Device->CreateRenderTargetView(Target->Surface12->GPUResource.get(), &rtv, Target->RTVDescriptorHandle12);
    return true;
}

// Notes the binding in the frame's info texts. Calls from other threads than the render thread are
// dropped, so these strings are extended by one thread alone. Texts starting with 'V' go to the
// list of set targets but are kept out of the draw order.
void TQMX_D3D_Renderer::TargetInfo_Add(const QString& InfoString) {
    if (InfoString.isEmpty() || std::this_thread::get_id() != GetRenderThreadID()) return;
    AddTextToInfoString(STR_Rendertargets_Set, InfoString + QChar(0x00B0));
    if (!InfoString.startsWith(u'V')) AddTextToInfoString(STR_DrawOrderList, InfoString);
}

// Binds one target with an optional depth buffer. A null or empty target is a valid request that
// unbinds everything and returns S_OK. Forced skips the comparison with the remembered binding,
// for a caller that needs the commands recorded regardless.
HRESULT TQMX_D3D_Renderer::SetRendertargetAndDepthStencilBuffer(
    TQMX_Renderer_Surface* NewRendertarget, TQMX_Renderer_DepthStencilSurface* NewDepthStencilBuffer,
    const QString& InfoString, TQMX_D3D12_Renderer_CommandManager* Manager, bool Forced) {
    if (!Manager) Manager = FD3D12_CommandManager_Graphics;
    if (FRenderAPI != rAPI_Direct3D12 || !Manager || !Manager->CommandList()) return E_NOINTERFACE;
    TQMX_D3D12_Renderer_CommandList* list = Manager->Renderer_CommandList();
    // The comparison below needs more than equal pointers: another use may have moved a resource
    // to a different state since it was bound, and then the barriers must be recorded again. An
    // empty target has no state to compare, so equal pointers are enough for it.
    try {
        // Step 1: the same binding, its resources in their states already.
        if (!Forced && list->RendertargetsBound == 1 && list->ActiveRenderTargets[0] == NewRendertarget &&
            list->ActiveDepthStencilSurface == NewDepthStencilBuffer &&
            (!NewRendertarget || !NewRendertarget->IsNotNil(true, false) ||
             NewRendertarget->Surface12->GPUResource_State == GPU_RESOURCE_STATE_RENDER_TARGET) &&
            depthInWriteState(NewDepthStencilBuffer))
            return S_OK;
        if (TargetView_Check(NewRendertarget)) {
            TQMX_Renderer_D3D12_Resource& r = *NewRendertarget->Surface12;
            NewRendertarget->SetRenderFrameNr_SetAsRT();
            // The barrier starts from the state the resource itself remembers, so the target may
            // arrive in any state that is tracked there.
            D3D12_ResourceBarrier(list, &r, r.GPUResource_State, GPU_RESOURCE_STATE_RENDER_TARGET);
            if (depthUsable(NewDepthStencilBuffer)) {
                TQMX_Renderer_D3D12_Resource& d = *NewDepthStencilBuffer->DepthSurface.Surface12;
                // Checked before the depth buffer is stamped or moved to another state, so a
                // refused one is left as it was. The target's own transition is already requested
                // by now, but the list's remembered binding is still the old one.
                if (!QMX_DepthBufferFitsTarget(r.GPUResource_GetDesc(), d.GPUResource_GetDesc())) {
                    targetsLog(QStringLiteral("SetRendertargetAndDepthStencilBuffer(") + NewRendertarget->DebugName +
                               QStringLiteral(") error: RT-DB SampleCount/Dimension/Size mismatch"));
                    return E_NOINTERFACE;
                }
                // The frame number is set just after the fit is known, because the multi-target
                // binding compares it with the number of the last clear to decide whether depth
                // must be cleared.
                NewDepthStencilBuffer->DepthSurface.SetRenderFrameNr_SetAsRT();
                D3D12_ResourceBarrier(list, &d, d.GPUResource_State, GPU_RESOURCE_STATE_DEPTH_WRITE);
                list->CommandList->OMSetRenderTargets(1, &NewRendertarget->RTVDescriptorHandle12, false,
                                                      &NewDepthStencilBuffer->DSVDescriptorHandle12);
                // More than one sample per pixel means the depth contents must be resolved before
                // they can be read as a single-sample image; binding for writing marks any earlier
                // resolve as outdated.
                if (d.GPUResource_GetDesc().SampleDesc.Count > 1) NewDepthStencilBuffer->NeedsMSAAResolve = true;
            } else {
                list->CommandList->OMSetRenderTargets(1, &NewRendertarget->RTVDescriptorHandle12, false, nullptr);
            }
        } else {
            // With no usable target the depth buffer is not bound either, even when one was
            // passed.
            list->CommandList->OMSetRenderTargets(0, nullptr, false, nullptr);
        }
        TargetInfo_Add(InfoString);
        // The old slots are emptied first, since the previous binding may have filled up to eight
        // of them and this one writes slot 0 alone.
        list->ResetActiveRendertargets();
        // The count is 1 even when the target was null and nothing got bound. It records the
        // request, so repeating the same null request is recognised too.
        list->RendertargetsBound = 1;
        list->ActiveRenderTargets[0] = NewRendertarget;
        list->ActiveDepthStencilSurface = NewDepthStencilBuffer;
        return S_OK;
    } catch (...) {
        // An exception anywhere above leaves the method before or during the bookkeeping and
        // becomes an error code; it does not reach the caller.
        targetsLog(QStringLiteral("SetRendertargetAndDepthStencilBuffer() Exception: ") +
                   ExceptionText(std::current_exception()));
        return E_NOINTERFACE;
    }
}

// Binds several targets in two phases: first every slot and the depth buffer are checked, then
// states, clears and the binding are recorded. A mismatch therefore returns before any barrier or
// clear of this request. Unlike the one-target method it also clears, and it reports a mismatch as
// E_INVALIDARG instead of E_NOINTERFACE.
HRESULT TQMX_D3D_Renderer::SetRendertargetAndDepthStencilBuffer(
    int32_t NumRendertargets, TQMX_Renderer_Surface* const* NewRendertargets, size_t ArrayLength,
    TQMX_Renderer_DepthStencilSurface* NewDepthStencilBuffer, const QString& InfoString,
    TQMX_D3D12_Renderer_CommandManager* Manager, bool Forced, int32_t ShaderPassIndex) {
    Q_UNUSED(ShaderPassIndex);
    if (NumRendertargets < 0 || NumRendertargets > 8) return E_UNEXPECTED;
    if (!Manager) Manager = FD3D12_CommandManager_Graphics;
    if (FRenderAPI != rAPI_Direct3D12 || !Manager || !Manager->CommandList()) return E_NOINTERFACE;
    // A null array counts as an empty one, so no later loop reads from it and the request ends in
    // unbinding.
    if (!NewRendertargets) ArrayLength = 0;
    // Nothing past the eight slots a list remembers is read.
    const int32_t length = int32_t(std::min<size_t>(ArrayLength, 8));
    TQMX_D3D12_Renderer_CommandList* list = Manager->Renderer_CommandList();
    try {
        // Step 1: the same slots and depth buffer, all in their states.
        if (!Forced && list->RendertargetsBound == length && list->ActiveDepthStencilSurface == NewDepthStencilBuffer &&
            depthInWriteState(NewDepthStencilBuffer)) {
            // One differing slot, or one target that has left the render-target state, is enough
            // to redo the whole binding. Empty slots match by pointer alone.
            bool same = true;
            for (int32_t i = 0; i < length && same; ++i) {
                TQMX_Renderer_Surface* t = NewRendertargets[i];
                same = list->ActiveRenderTargets[i] == t &&
                       (!t || !t->IsNotNil(true, false) ||
                        t->Surface12->GPUResource_State == GPU_RESOURCE_STATE_RENDER_TARGET);
            }
            if (same) return S_OK;
        }
        // The smaller of the two numbers is bound: asking for 4 with an array of 2 binds at most
        // 2.
        int32_t count = std::min(NumRendertargets, length);
        // Slot 0 decides for the whole request. If it is empty, the targets in later slots are not
        // bound either, because there is no first description to compare them with.
        if (count > 0 && TargetView_Check(NewRendertargets[0])) {
            // Step 2: every slot's view; the targets must match the first.
            const TGpuResourceDesc first = NewRendertargets[0]->Surface12->GPUResource_GetDesc();
            // Eight entries suffice because count cannot exceed length, which is capped at 8. Each
            // index below the final count is written in the loop, either with a real view or with
            // the null view.
            TGpuCpuDescriptorHandle views[8];
            // Holds the non-empty targets, so that stamping, clearing and barriers need no further
            // test for gaps.
            std::vector<TQMX_Renderer_Surface*> used;
            for (int32_t i = 0; i < count; ++i) {
                TQMX_Renderer_Surface* t = NewRendertargets[i];
                if (t && t->IsNotNil(true, false)) {
                    // The size comparison comes first, so no view is made for a target that is
                    // refused anyway.
                    if (!QMX_RenderTargetMatchesFirst(first, t->Surface12->GPUResource_GetDesc()) ||
                        !TargetView_Check(t)) {
                        targetsLog(QStringLiteral("SetRendertargetAndDepthStencilBuffer(RT[") + QString::number(i) +
                                   QStringLiteral("]") + t->Surface12->DebugName_GPU +
                                   QStringLiteral(") error: Multi-RT Size/Dimension/SampleCount mismatch"));
                        return E_INVALIDARG;
                    }
                    views[i] = t->RTVDescriptorHandle12;
                    used.push_back(t);
                } else if (i == count - 1) {
                    // Lowering count also ends the loop, so one empty slot at most is dropped.
                    // With A, null, B all three slots stay and the middle one gets the null view;
                    // with A, null just one target is bound.
                    --count;  // an empty last slot is left out
                } else {
                    views[i] = FD3D12_NULL_RTVDescriptorHandle12_Tex2D;
                }
            }
            // Step 3: the depth buffer fits the first target.
            const bool withDepth = depthUsable(NewDepthStencilBuffer);
            if (withDepth) {
                // The same conditions as in QMX_DepthBufferFitsTarget, written out against the
                // description of slot 0; the other targets have already been found equal to it.
                const TGpuResourceDesc d = NewDepthStencilBuffer->DepthSurface.Surface12->GPUResource_GetDesc();
                if (d.Dimension != first.Dimension || d.DepthOrArraySize != first.DepthOrArraySize ||
                    !sameSamples(first, d) || d.Width < first.Width || d.Height < first.Height) {
                    targetsLog(QStringLiteral("SetRendertargetAndDepthStencilBuffer(") +
                               NewDepthStencilBuffer->DepthSurface.DebugName +
                               QStringLiteral(") error: RT-DB Size/Dimension/SampleCount mismatch"));
                    return E_INVALIDARG;
                }
            }
            // Step 4: the depth buffer cleared once after it was last set,
            // the targets cleared once a frame, all in their states.
            if (withDepth) {
                TQMX_Renderer_Surface& ds = NewDepthStencilBuffer->DepthSurface;
                // Must be read before the stamp on the next statement, which changes one of the
                // two numbers compared. A set number of 0 means never bound, and such a buffer is
                // cleared even though 0 >= 0 holds.
                const bool cleared =
                    ds.RenderFrameNr_Cleared() >= ds.RenderFrameNr_SetAsRT() && ds.RenderFrameNr_SetAsRT() != 0;
                ds.SetRenderFrameNr_SetAsRT();
                D3D12_ResourceBarrier(list, ds.Surface12.get(), ds.Surface12->GPUResource_State,
                                      GPU_RESOURCE_STATE_DEPTH_WRITE);
                if (!cleared) {
                    // Depth is set to 1.0, the far end of the usual depth range. The flag names
                    // depth alone, so stencil contents are kept, and no rectangle means the whole
                    // surface.
                    list->CommandList->ClearDepthStencilView(NewDepthStencilBuffer->DSVDescriptorHandle12,
                                                             GPU_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
                    ds.SetRenderFrameNr_Cleared(nullptr);
                }
            }
            for (TQMX_Renderer_Surface* t : used) {
                t->SetRenderFrameNr_SetAsRT();
                if (!t->Surface12->ClearingDisabled)
                    D3D12_ClearRendertargetRect(t, t->Surface12->ColorValue_ToClearWith, nullptr, Manager, false);
                // The state is read after the clear call, so the barrier starts from whatever
                // state the resource is recorded in at that point.
                D3D12_ResourceBarrier(list, t->Surface12.get(), t->Surface12->GPUResource_State,
                                      GPU_RESOURCE_STATE_RENDER_TARGET);
            }
            // Step 5: the binding.
            list->CommandList->OMSetRenderTargets(uint32_t(count), views, false,
                                                  withDepth ? &NewDepthStencilBuffer->DSVDescriptorHandle12 : nullptr);
            if (withDepth && NewDepthStencilBuffer->DepthSurface.Surface12->GPUResource_GetDesc().SampleDesc.Count > 1)
                NewDepthStencilBuffer->NeedsMSAAResolve = true;
        } else {
            // Step 6: nothing to bind.
            count = 0;
            list->CommandList->OMSetRenderTargets(0, nullptr, false, nullptr);
        }
        // Step 7.
        TargetInfo_Add(InfoString);
        // Reached after a real binding and after an unbinding alike, but not after a mismatch,
        // which has returned earlier.
        list->ResetActiveRendertargets();
        for (int32_t i = 0; i < length; ++i) list->ActiveRenderTargets[i] = NewRendertargets[i];
        // The requested length is remembered, not the bound count, because the repeat check
        // compares against length. For A, B, null two targets are bound, yet 3 is stored and the
        // same request matches next time.
        list->RendertargetsBound = length;
        list->ActiveDepthStencilSurface = NewDepthStencilBuffer;
        return S_OK;
    } catch (...) {
        targetsLog(QStringLiteral("SetRendertargetAndDepthStencilBuffer() Exception: ") +
                   ExceptionText(std::current_exception()));
        return E_NOINTERFACE;
    }
}
