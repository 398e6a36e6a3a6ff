#pragma once
// The keeper of an object device's image object: the object's world matrix
// from position, centre point, rotation order, rotation and scale, and per
// head of the rendered multi-head preset the camera's projection and view
// (multi-head offsets, stereo adjustment, and the headset's eye projection
// and view while OpenVR runs for the active scene). The temporal
// anti-aliasing jitter is not active here (no upscaler), so the projection
// keeps its original.

#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_ImageRecords.h"
#include "renderer_foundation/QMX_Renderer_Math.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Object.h"

#include <deque>
#include <mutex>

class TQMX_MultiAdapterPresentationConfiguration_Preset;
class TLiveClockStream_Slave;
struct TQMX_ObjectDrawer_HeadsetEyes;

struct TQMX_ObjectDrawer_PerHeadDrawData {
    bool DrawObject = false;
    TQMX_Renderer_Viewport Actual_RenderTargetViewport{};
    // Slot 0: the camera that draws into the heads; slot 1: into a render
    // target.
    TD3DXMATRIX Actual_Camera_View_Matrix[2];
    TD3DXMATRIX Actual_Camera_Projection_Matrix[2];
    TD3DXMATRIX Actual_Camera_Projection_Matrix_Original[2];
    float Actual_Camera_ViewingAngle = 0;
    float Actual_Camera_ViewingAngle_SperarationFactor = 0;
    int64_t MotionVectors_CalcedFor_RenderFrameNr = -1;
    TD3DXMATRIX MotionVectors_mWorldViewProj;
    TD3DXMATRIX MotionVectors_mWorldViewProjPrev;
};

// The stereo values of a preset in use: separation = eye separation x
// separation percentage / 100, convergence = that x the preset's convergence.
void QMX_Stereo3DActiveValues(TQMX_MultiAdapterPresentationConfiguration_Preset* Preset, float& Separation,
                              float& Convergence);

class TQMX_Object_Drawer : public TQMX_Object_Keeper {
public:
    TQMX_Object_Drawer(TQMX_D3D_Renderer* AAssigned_Renderer, int32_t AAddress,
                       TMirevo_CompleteObjectDeviceStatus* aObjectStatus,
                       TMirevo_CompleteSceneDeviceStatus* aSceneStatus);
    ~TQMX_Object_Drawer() override;

    int32_t Address() const { return FAddress; }
    TQMX_D3D_Image* ScreenImage() const { return FScreenImage; }

    // Object device update: position, rotation, scale or centre point changed.
    void PrepareWorldMatrix(bool Reset);
    // Preparation: the camera of every head (both slots) into the per-head
    // records. The scene status may be shared by the objects of a scene that
    // are prepared on several threads, so it is only read: the camera
    // vectors of the last head go into the drawer's own Actual_Camera.
    void PrepareCameraAndView(TQMX_MultiheadVisibility MultiheadVisibility,
                              const TMirevo_CompleteSceneDeviceStatus* Scene_Status,
                              bool RenderingToRendertargettexture, float ZoomFactorX, float ZoomFactorY);
    // The camera as the last preparation left it (the drawer's own copy).
    TCameraCompleteStatus Actual_Camera{};
    bool PrepareDrawing();
    // The autoscroller's clock of a text object: the slave "AS" + address of
    // live clock stream 0, made while the object is loaded and its
    // autoscroller has a speed or repeats, running at its speed; given back
    // when the object unloads or the drawer goes. Called by PrepareDrawing.
    void UpdateAutoscrollerClock();
    bool HasAutoscrollerClock() const { return FAutoscrollerClock != nullptr; }
    void PreparePerFrameData();
    bool Draw();
    // Draws the image into the head the scene pass has bound (render thread):
    // the per-head camera of head HeadIndex, the object status's world
    // matrix and Alpha.
    bool DrawInHead(TQMX_ImageObjectDrawKit& Kit, int HeadIndex, float Alpha);
    // What DrawInHead(HeadIndex, Alpha) would read, mixed into Key, and
    // whether it would draw the object (WillDraw); false when its draw may
    // come out otherwise by itself (TQMX_D3D_Image::StillDrawKey).
    bool StillDrawKey(int HeadIndex, float Alpha, uint64_t& Key, bool& WillDraw);
    // Whether its draw may test the head's depth, so that what earlier
    // draws wrote there counts (TQMX_D3D_Image::DrawMayTestDepth).
    bool DrawMayTestDepth();
    // Whether DrawInHead(Kit, HeadIndex, Alpha) would cover the whole head
    // with the object's opaque texels, as its last draw with the same inputs
    // did (TQMX_D3D_Image::CoversHeadAsBefore).
    bool CoversHeadAsBefore(TQMX_ImageObjectDrawKit& Kit, int HeadIndex, float Alpha);
    // The record of head Index (a negative Index is head 0), grown on demand.
    TQMX_ObjectDrawer_PerHeadDrawData* GetPerHeadData(int Index);
    int PerHeadDataCount();
    void Reset_Actuals();
    void AddToCommandListArray() {}

    std::atomic<bool> FDrawnSomethingThisCall{false};
    std::atomic<bool> DrawObject{false};
    std::atomic<int64_t> ObjectFirstDrawAtRenderFrameNr{-1};
    std::atomic<int64_t> ObjectDrawnAtRenderFrameNr{-1};
    TMirevo_CompleteObjectDeviceStatus* Used_Object_Status;
    TD3DCOLORVALUE ObjectColor_Old{};
    TMirevo_CompleteSceneDeviceStatus* Used_Scene_Status;
    int32_t Used_Scene_Address;
    // The scene the object uses is the active scene (set by the object
    // device before each preparation): only then do its heads take the
    // headset's eyes.
    std::atomic<bool> Used_Scene_IsActive{false};
    float FAlphaOffset = 0;
    float OneMinusAlphaOffset = 1;
    // Aspect ratio of the viewport the object renders its content into
    // (slot 1's camera).
    float mIsRenderingContentViewportRatio = 1;

private:
    // The gates of a draw into head HeadIndex and a copy of its record
    // (false: the object does not draw there now).
    bool headToDrawIn(int HeadIndex, TQMX_ObjectDrawer_PerHeadDrawData& Head);
    TLiveClockStream_Slave* FAutoscrollerClock = nullptr;
    void releaseAutoscrollerClock();
    void finishHeadCamera(TQMX_ObjectDrawer_PerHeadDrawData& Head, int HeadIndex, int Slot,
                          TQMX_MultiAdapterPresentationConfiguration_Preset* Preset, bool MultiheadMode,
                          const TQMX_ObjectDrawer_HeadsetEyes* Headset);

    TQMX_D3D_Image* FScreenImage = nullptr;
    int32_t FAddress;
    // A deque keeps the records in place while it grows at its end.
    std::deque<TQMX_ObjectDrawer_PerHeadDrawData> FPerHeadDrawData;
    // Guards FPerHeadDrawData's growth.
    std::mutex FPerHeadData_CS;
};
