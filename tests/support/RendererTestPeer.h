/*
 * Opens single members of a live renderer to the tests through static functions that take the
 * renderer as R. Apart from DeviceFrameEnd, which runs the renderer's own method, each function
 * returns a reference to the member of the same name, so a test reads and writes the renderer's
 * own state and not a copy. Nothing is stored here: the struct has no data, and the renderer
 * passed in must outlive the references taken from it. Tests usually need no object of the struct
 * and can write the shorter alias RendererPeer.
 */
#pragma once
// The tests' access to the renderer's data they set up and inspect (the
// renderer names this struct its friend; the program reads the accessors).

#include "renderer_core/QMX_D3D_Renderer.h"
#include "support/RendererFoundationTestPeer.h"

// Friendship is not inherited in C++: what the renderer grants the base does not reach this
// struct, nor the other way round. A non-public member can therefore be named here only because
// the renderer befriends this very struct, and a further struct derived from it would have to go
// through these functions. The inheritance just lets tests reach the base's accessible helpers
// under the same name.
struct TQMX_D3D_RendererTestPeer : TQMX_D3D_Renderer_FoundationTestPeer {
    // The pattern for the accessors below: auto& takes its type from the member, so a changed
    // member type needs no edit here, an array keeps its length and a const member stays
    // read-only. The caller must keep the reference too: "auto& b =
    // RendererPeer::Actual_MVBuffer(R)" works on the renderer's member, while "auto b = ..." makes
    // a copy, and changes to that copy never reach the renderer. A member turned into a bit-field
    // could no longer be returned this way, as a non-const reference cannot bind to one.
    static auto& Actual_MVBuffer(TQMX_D3D_Renderer& R) { return R.Actual_MVBuffer; }
    static auto& ClearSurfaceTransferQuaderSize(TQMX_D3D_Renderer& R) { return R.ClearSurfaceTransferQuaderSize; }
    // The accessors take no lock and wait for nothing. If a renderer thread may use the same
    // member at that moment, the test has to provide the synchronization itself.
    static auto& Complete_CS_Counter(TQMX_D3D_Renderer& R) { return R.Complete_CS_Counter; }
    static auto& CoordCrossVertexes(TQMX_D3D_Renderer& R) { return R.CoordCrossVertexes; }
    // These bodies are not templates, so each is compiled wherever the header is included, whether
    // a test calls it or not. Renaming or removing a renderer member therefore stops every test
    // that includes the header from building until its accessor follows.
    static auto& EnumerationMode(TQMX_D3D_Renderer& R) { return R.EnumerationMode; }
    static auto& EvObjectSelection(TQMX_D3D_Renderer& R) { return R.EvObjectSelection; }
    static auto& EvRenderScene(TQMX_D3D_Renderer& R) { return R.EvRenderScene; }
    static auto& EvSceneStillKey(TQMX_D3D_Renderer& R) { return R.EvSceneStillKey; }
    static auto& EvSceneMayTestDepth(TQMX_D3D_Renderer& R) { return R.EvSceneMayTestDepth; }
    static auto& FScene_FramesUnchanged(TQMX_D3D_Renderer& R) { return R.FScene_FramesUnchanged; }
    static auto& FFramesRecorded(TQMX_D3D_Renderer& R) { return R.FFramesRecorded; }
    static auto& FScene_PresentedPictureLost(TQMX_D3D_Renderer& R) { return R.FScene_PresentedPictureLost; }
    static auto& InfoStr_QMXFont(TQMX_D3D_Renderer& R) { return R.InfoStr_QMXFont; }
    static auto& InfoStr_TextOutPos(TQMX_D3D_Renderer& R) { return R.InfoStr_TextOutPos; }
    static auto& LoadingObjects_BytesTransferred(TQMX_D3D_Renderer& R) { return R.LoadingObjects_BytesTransferred; }
    static auto& LoadingObjects_NumTexturesUpdated(TQMX_D3D_Renderer& R) { return R.LoadingObjects_NumTexturesUpdated; }
    static auto& Logo_SourceRect(TQMX_D3D_Renderer& R) { return R.Logo_SourceRect; }
    static auto& Logo_Texture(TQMX_D3D_Renderer& R) { return R.Logo_Texture; }
    static auto& NextTimeAllowedToInitialize(TQMX_D3D_Renderer& R) { return R.NextTimeAllowedToInitialize; }
    static auto& NvAPI_InfoString(TQMX_D3D_Renderer& R) { return R.NvAPI_InfoString; }
    static auto& PositionX_Input(TQMX_D3D_Renderer& R) { return R.PositionX_Input; }
    static auto& RendererRenderedNextFrame_Event(TQMX_D3D_Renderer& R) { return R.RendererRenderedNextFrame_Event; }
    static auto& RendererTime_LastPass_IdleAction(TQMX_D3D_Renderer& R) { return R.RendererTime_LastPass_IdleAction; }
    static auto& RendereringBlocked_Event(TQMX_D3D_Renderer& R) { return R.RendereringBlocked_Event; }
    static auto& RotationZ_Input(TQMX_D3D_Renderer& R) { return R.RotationZ_Input; }
    static auto& STR_Rendertargets_Blurred(TQMX_D3D_Renderer& R) { return R.STR_Rendertargets_Blurred; }
    static auto& TexMemInfoDescr(TQMX_D3D_Renderer& R) { return R.TexMemInfoDescr; }
    static auto& TimeForSlowSpeedRendering(TQMX_D3D_Renderer& R) { return R.TimeForSlowSpeedRendering; }
    static auto& TimeNextCheckFor_MainthreadThings(TQMX_D3D_Renderer& R) { return R.TimeNextCheckFor_MainthreadThings; }
    static auto& FActualPlayPosition(TQMX_D3D_Renderer& R) { return R.FActualPlayPosition; }
    // Writing through an accessor stores the value and runs no renderer code beyond what the
    // member's own type does on assignment: no setter, no check and no update of fields derived
    // from it. A test that needs those effects has to call the renderer code that brings them
    // about.
    static auto& FAntialiasingMode_Wanted(TQMX_D3D_Renderer& R) { return R.FAntialiasingMode_Wanted; }
    static auto& FAspectRatio_Screen(TQMX_D3D_Renderer& R) { return R.FAspectRatio_Screen; }
    // A separate member from FAspectRatio_Screen: assigning one through its accessor leaves the
    // other as it was, so a test that needs the two to agree sets both.
    static auto& FAspectRatio_Screen_Corrected(TQMX_D3D_Renderer& R) { return R.FAspectRatio_Screen_Corrected; }
    static auto& FAspectRatio_World(TQMX_D3D_Renderer& R) { return R.FAspectRatio_World; }
    static auto& FAutoCalcAspectRatio(TQMX_D3D_Renderer& R) { return R.FAutoCalcAspectRatio; }
    static auto& FBackbuffer_RenderTargetTexture_Enabled(TQMX_D3D_Renderer& R) {
        return R.FBackbuffer_RenderTargetTexture_Enabled;
    }
    static auto& FBaseRootSignatures(TQMX_D3D_Renderer& R) { return R.FBaseRootSignatures; }
    static auto& FBlendOutAlpha(TQMX_D3D_Renderer& R) { return R.FBlendOutAlpha; }
    static auto& FCollectorMaxNumObjectsBusy(TQMX_D3D_Renderer& R) { return R.FCollectorMaxNumObjectsBusy; }
    static auto& FCollectorMaxNumObjectsOutOfSync(TQMX_D3D_Renderer& R) { return R.FCollectorMaxNumObjectsOutOfSync; }
    static auto& FD3D12_AllowRaytracing(TQMX_D3D_Renderer& R) { return R.FD3D12_AllowRaytracing; }
    static auto& FD3D12_DebugMessageHook(TQMX_D3D_Renderer& R) { return R.FD3D12_DebugMessageHook; }
    static auto& FD3D12_EnableValidation(TQMX_D3D_Renderer& R) { return R.FD3D12_EnableValidation; }
    // The _Used and _Wanted counts are two members, and a test can set them to differ: storing 4
    // in the wanted one does not by itself change this one.
    static auto& FD3D12_MSAA_SampleCount_Used(TQMX_D3D_Renderer& R) { return R.FD3D12_MSAA_SampleCount_Used; }
    static auto& FD3D12_MSAA_SampleCount_Wanted(TQMX_D3D_Renderer& R) { return R.FD3D12_MSAA_SampleCount_Wanted; }
    static auto& FD3D12_NULL_SRVDescriptorHandle12_TLAS(TQMX_D3D_Renderer& R) {
        return R.FD3D12_NULL_SRVDescriptorHandle12_TLAS;
    }
    static auto& FD3D12_RootSignature_Objects_DXR_Global_Base(TQMX_D3D_Renderer& R) {
        return R.FD3D12_RootSignature_Objects_DXR_Global_Base;
    }
    static auto& FD3D12_TextureFormat_DepthBuffer(TQMX_D3D_Renderer& R) { return R.FD3D12_TextureFormat_DepthBuffer; }
    // Easily confused with FDXGI_SampleDesc_MSAA below, which is another member; here the name has
    // an S after Desc and ends in _Supported.
    static auto& FDXGI_SampleDescS_MSAA_Supported(TQMX_D3D_Renderer& R) { return R.FDXGI_SampleDescS_MSAA_Supported; }
    static auto& FDXGI_SampleDesc_MSAA(TQMX_D3D_Renderer& R) { return R.FDXGI_SampleDesc_MSAA; }
    // Not the same member as FDrawBackBufferRect_UntilTime two lines down: the names differ only
    // by "Do", so a mix-up can go unnoticed by the compiler.
    static auto& FDoDrawBackBufferRect_UntilTime(TQMX_D3D_Renderer& R) { return R.FDoDrawBackBufferRect_UntilTime; }
    static auto& FDontLoadObjectsTime(TQMX_D3D_Renderer& R) { return R.FDontLoadObjectsTime; }
    static auto& FDrawBackBufferRect_UntilTime(TQMX_D3D_Renderer& R) { return R.FDrawBackBufferRect_UntilTime; }
    static auto& FDraw_RenderTargetTextureLayer2(TQMX_D3D_Renderer& R) { return R.FDraw_RenderTargetTextureLayer2; }
    static auto& FEndedFreezeScreenByEndFreezeCommand(TQMX_D3D_Renderer& R) {
        return R.FEndedFreezeScreenByEndFreezeCommand;
    }
    static auto& FExpandView(TQMX_D3D_Renderer& R) { return R.FExpandView; }
    static auto& FFreezeScreenFadeDurationMS(TQMX_D3D_Renderer& R) { return R.FFreezeScreenFadeDurationMS; }
    static auto& FFreezeScreenMode(TQMX_D3D_Renderer& R) { return R.FFreezeScreenMode; }
    // The one function here that runs renderer code instead of handing out a member, so calling it
    // can change state that a test has set up through the accessors. The call is made on R and so
    // finds the renderer's method, not this function again; a result, if there were one, would be
    // dropped.
    static void DeviceFrameEnd(TQMX_D3D_Renderer& R) { R.DeviceFrameEnd(); }
    static auto& FFreezeScreenTimeOutMS(TQMX_D3D_Renderer& R) { return R.FFreezeScreenTimeOutMS; }
    static auto& FFullscreen(TQMX_D3D_Renderer& R) { return R.FFullscreen; }
    static auto& FFullscreen_FallbackToWindowedMode(TQMX_D3D_Renderer& R) {
        return R.FFullscreen_FallbackToWindowedMode;
    }
    static auto& FLocalScreen_PreviewMode(TQMX_D3D_Renderer& R) { return R.FLocalScreen_PreviewMode; }
    static auto& FMainThreadPictureTag(TQMX_D3D_Renderer& R) { return R.FMainThreadPictureTag; }
    static auto& FMaxTextureSize(TQMX_D3D_Renderer& R) { return R.FMaxTextureSize; }
    static auto& FNeedsAdjustGlobalViewPort(TQMX_D3D_Renderer& R) { return R.FNeedsAdjustGlobalViewPort; }
    static auto& FNeedsTo_ReleaseDevice(TQMX_D3D_Renderer& R) { return R.FNeedsTo_ReleaseDevice; }
    static auto& FRenderWindowClientHeight(TQMX_D3D_Renderer& R) { return R.FRenderWindowClientHeight; }
    static auto& FRenderWindowClientWidth(TQMX_D3D_Renderer& R) { return R.FRenderWindowClientWidth; }
    static auto& FResultingScreen_Size(TQMX_D3D_Renderer& R) { return R.FResultingScreen_Size; }
    static auto& FStatistics(TQMX_D3D_Renderer& R) { return R.FStatistics; }
    static auto& FStereo3D_EyeBoolIndex(TQMX_D3D_Renderer& R) { return R.FStereo3D_EyeBoolIndex; }
    static auto& FTransferTexture_BlockSize(TQMX_D3D_Renderer& R) { return R.FTransferTexture_BlockSize; }
    static auto& FUseMultiheadMode(TQMX_D3D_Renderer& R) { return R.FUseMultiheadMode; }
    static auto& FVideo_AutoSyncToVideo_CPUUsagePercent(TQMX_D3D_Renderer& R) {
        return R.FVideo_AutoSyncToVideo_CPUUsagePercent;
    }
    static auto& FVideo_AutoSyncToVideo_NumVideos(TQMX_D3D_Renderer& R) { return R.FVideo_AutoSyncToVideo_NumVideos; }
    static auto& FVideo_AutoSyncToVideo_RenderTime(TQMX_D3D_Renderer& R) { return R.FVideo_AutoSyncToVideo_RenderTime; }
    static auto& FVideo_FPSLimiter_Enabled(TQMX_D3D_Renderer& R) { return R.FVideo_FPSLimiter_Enabled; }
    // Setting the rate here does not touch FVideo_FPSLimiter_Enabled, which is a member of its
    // own.
    static auto& FVideo_FPSLimiter_FPS(TQMX_D3D_Renderer& R) { return R.FVideo_FPSLimiter_FPS; }
    static auto& FViewPort(TQMX_D3D_Renderer& R) { return R.FViewPort; }
    static auto& FViewPortScalingFactor(TQMX_D3D_Renderer& R) { return R.FViewPortScalingFactor; }
    static auto& FWindowedMultihead(TQMX_D3D_Renderer& R) { return R.FWindowedMultihead; }
    static auto& FZEL_OpenVR_Manager(TQMX_D3D_Renderer& R) { return R.FZEL_OpenVR_Manager; }
};

using RendererPeer = TQMX_D3D_RendererTestPeer;
