/*
 * Lends tests writable references to members of a renderer foundation object and can fill in
 * enough of them for it to count as initialized on a device the test supplies. The accessors hold
 * no state of their own: what a test writes through one lands directly in the object passed in,
 * with no check and no side effect. StandUp assigns ten of those members in one go, and the
 * accessors then serve to read them back, replace single ones or set those it leaves alone.
 * References stay usable only as long as the foundation object lives.
 */
#pragma once
// The tests' access to the renderer foundation's device and frame state they
// set up (the foundation names this struct its friend; the program reads the
// accessors).

#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"

#include <thread>

// The foundation's friend declaration names exactly this struct, so renaming it or moving
// accessors into another type loses the access. The return type auto& takes over each member's own
// type; a caller must bind the result with auto& as well, since plain auto would copy the value
// and later writes would miss the object.
struct TQMX_D3D_Renderer_FoundationTestPeer {
    static auto& FD3D12_Device(TQMX_D3D_Renderer_Foundation& R) { return R.FD3D12_Device; }
    static auto& FRenderAPI(TQMX_D3D_Renderer_Foundation& R) { return R.FRenderAPI; }
    static auto& FRenderer_Initialized(TQMX_D3D_Renderer_Foundation& R) { return R.FRenderer_Initialized; }
    // StandUp sets FRenderer_Initialized but leaves this one as it was, so a test that depends on
    // its value sets it here.
    static auto& FNeedsTo_Initialize(TQMX_D3D_Renderer_Foundation& R) { return R.FNeedsTo_Initialize; }
    // Writing here changes only what the foundation has stored; the device itself is not touched.
    static auto& FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR(TQMX_D3D_Renderer_Foundation& R) {
        return R.FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR;
    }
    static auto& RenderFrameNr(TQMX_D3D_Renderer_Foundation& R) { return R.RenderFrameNr; }
    static auto& RenderThreadId(TQMX_D3D_Renderer_Foundation& R) { return R.RenderThreadId; }
    static auto& FD3D12_CommandManager_Graphics(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_CommandManager_Graphics;
    }
    static auto& FD3D12_CommandManager_Copy(TQMX_D3D_Renderer_Foundation& R) { return R.FD3D12_CommandManager_Copy; }
    // Not assigned by StandUp, unlike the graphics, copy and loader copy managers.
    static auto& FD3D12_CommandManager_Video(TQMX_D3D_Renderer_Foundation& R) { return R.FD3D12_CommandManager_Video; }
    // After StandUp this equals FD3D12_CommandManager_Copy; assigning one of the two later leaves
    // the other unchanged.
    static auto& FD3D12_CommandManager_LoaderThread_Copy(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_CommandManager_LoaderThread_Copy;
    }
    static auto& FD3D12_DescriptorHeap_CPU_RTV_RTs(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_DescriptorHeap_CPU_RTV_RTs;
    }
    static auto& FD3D12_DescriptorHeap_CPU_DSV(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_DescriptorHeap_CPU_DSV;
    }
    static auto& FD3D12_DescriptorHeap_CPU_RTV_Backbuffers(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_DescriptorHeap_CPU_RTV_Backbuffers;
    }
    static auto& FDXGI_SwapChain(TQMX_D3D_Renderer_Foundation& R) { return R.FDXGI_SwapChain; }
    static auto& FDXGI_BackbufferCount(TQMX_D3D_Renderer_Foundation& R) { return R.FDXGI_BackbufferCount; }
    // No range is checked against FDXGI_BackbufferCount: with a count of 2, writing 2 is stored as
    // it is, although the last buffer has index 1.
    static auto& FDXGI_BackbufferIndex(TQMX_D3D_Renderer_Foundation& R) { return R.FDXGI_BackbufferIndex; }
    static auto& FDXGI_SwapChainDESC1_Actual(TQMX_D3D_Renderer_Foundation& R) { return R.FDXGI_SwapChainDESC1_Actual; }
    static auto& FD3D12_SwapChainRenderTargets(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_SwapChainRenderTargets;
    }
    static auto& Actual_Backbuffer(TQMX_D3D_Renderer_Foundation& R) { return R.Actual_Backbuffer; }
    static auto& FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV;
    }
    // StandUp replaces the heap range but not this index, which keeps its earlier value.
    static auto& FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index;
    }
    static auto& FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_RGB_to_YUV(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_RGB_to_YUV;
    }
    static auto& FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MipmapGenerator(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MipmapGenerator;
    }
    static auto& FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MSAADepthResolve(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MSAADepthResolve;
    }
    static auto& FD3D12_NULL_UAVDescriptorHandle12_Tex2D(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_NULL_UAVDescriptorHandle12_Tex2D;
    }
    static auto& FD3D12_RootSignature_Compute_MSAADepthResolve(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_RootSignature_Compute_MSAADepthResolve;
    }
    static auto& FD3D12_RootSignature_Compute_RGB_to_YUV(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_RootSignature_Compute_RGB_to_YUV;
    }
    static auto& FD3D12_RootSignature_Compute_MipmapGenerator(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_RootSignature_Compute_MipmapGenerator;
    }
    static auto& FD3D12_ShaderTechnique_Quad_UnTextured(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_ShaderTechnique_Quad_UnTextured;
    }
    static auto& FD3D12_ShaderTechnique_Quad_Blur(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_ShaderTechnique_Quad_Blur;
    }
    static auto& FD3D12_ShaderTechnique_Compute_MSAAResolve(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_ShaderTechnique_Compute_MSAAResolve;
    }
    static auto& FD3D12_ShaderTechnique_Compute_RGB_to_YUV(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_ShaderTechnique_Compute_RGB_to_YUV;
    }
    static auto& FD3D12_ShaderTechnique_Compute_MipmapGenerator(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_ShaderTechnique_Compute_MipmapGenerator;
    }
    static auto& FD3D12_VertexData_Quad(TQMX_D3D_Renderer_Foundation& R) { return R.FD3D12_VertexData_Quad; }
    static auto& FD3D12_ScissorRect(TQMX_D3D_Renderer_Foundation& R) { return R.FD3D12_ScissorRect; }
    static auto& FD3D12_ConstantBuffer_Basics(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_ConstantBuffer_Basics;
    }
    // Returns the lock without taking it, and FD3D12_ConstantBuffer_Basics does not take it
    // either; the reference makes the caller lock the same object the foundation holds.
    static auto& FD3D12_ConstantBuffer_Basics_Lock(TQMX_D3D_Renderer_Foundation& R) {
        return R.FD3D12_ConstantBuffer_Basics_Lock;
    }

    // Stands R up on a device of the caller's own: its command managers (Copy
    // also the loader's), the ranges of its render-target views, its quads'
    // and its RGB-to-YUV views, its null UAV, and the calling thread as its
    // render thread.
    static void StandUp(TQMX_D3D_Renderer_Foundation& R, const zelgpu::TGpuDevicePtr& Device,
                        TQMX_D3D12_Renderer_CommandManager* Graphics, TQMX_D3D12_Renderer_CommandManager* Copy,
                        TQMX_Renderer_D3D12_DescriptorHeapSlave* RenderTargets,
                        TQMX_Renderer_D3D12_DescriptorHeapSlave* Quads,
                        TQMX_Renderer_D3D12_DescriptorHeapSlave* RGB_to_YUV, zelgpu::TGpuCpuDescriptorHandle NullUAV) {
        // Everything below is plain assignment: nothing is created or checked, a null argument is
        // stored as null, and a second call overwrites the same members.
        R.FD3D12_NULL_UAVDescriptorHandle12_Tex2D = NullUAV;
        R.FD3D12_Device = Device;
        R.FRenderer_Initialized = true;
        // The id is that of whichever thread runs StandUp. If a test calls it on thread A and
        // renders on thread B, the member still names A until B's id is stored through
        // RenderThreadId.
        R.RenderThreadId = std::this_thread::get_id();
        R.FD3D12_CommandManager_Graphics = Graphics;
        R.FD3D12_CommandManager_Copy = Copy;
        // One manager serves both roles, so work recorded through either member goes to the same
        // object.
        R.FD3D12_CommandManager_LoaderThread_Copy = Copy;
        R.FD3D12_DescriptorHeap_CPU_RTV_RTs = RenderTargets;
        R.FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV = Quads;
        R.FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_RGB_to_YUV = RGB_to_YUV;
    }
};

using FoundationPeer = TQMX_D3D_Renderer_FoundationTestPeer;
