#pragma once
// Ray-traced passes of scene objects: an object that belongs to the scene of
// a ray-tracing object joins that object's acceleration structure each
// frame; the ray-tracing object's own pass takes three UAV slots per draw.
// Devices without ray tracing (tier 0) skip the passes.

#include "renderer_core/QMX_D3D12_DXR_RASSBT_Manager.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"

#include <cstdint>
#include <functional>

class TQMX_D3D_Image;
class TQMX_D3D_Renderer;
class TQMX_Object_Drawer;

// The address of the ray-tracing scene object a drawing object belongs to
// (its render-target level -2 marks the connection), -1 for none.
int32_t QMX_DXR_ConnectedSceneAddress(const TQMX_SetParametersStatus& Status, int32_t OwnAddress);

// The address of the scene an object belongs to by its set-parameters
// connection (an offset from its own address), -1 for none.
int32_t QMX_DXR_JoinedSceneAddress(const TQMX_SetParametersStatus& Status, int32_t OwnAddress);

// An object that belongs to the scene of a loaded ray-tracing object whose
// technique is ray-traced only is seen only through that object's rays: it
// runs no pass of its own (while the device can trace).
bool QMX_DXR_DrawnOnlyThroughScene(const TQMX_D3D_Renderer* Renderer, const TQMX_SetParametersStatus& Status,
                                   int32_t OwnAddress);

// The UAV slots of a DXR draw: output, depth, motion vectors.
struct TQMX_DXR_UAVIndexes {
    int32_t Output = -1, Depth = -1, MV = -1;
};
// The first draw of a frame starts at 0, every further draw takes the next
// triple; depth and motion vectors are -1 where there is no such UAV, and
// both when the technique has a motion-vector pass.
TQMX_DXR_UAVIndexes QMX_DXR_NextUAVIndexes(const TQMX_DXR_UAVIndexes& Last, bool FirstDrawInFrame, bool DepthUAV,
                                           bool MotionVectorUAV, bool TechniqueHasMotionVectorPass);

// Ray-traced passes run only on a device with ray tracing.
bool QMX_DXR_PassesRun(const TQMX_D3D_Renderer* Renderer);

// The object's root arguments for binding-table records: its shader-visible
// heaps and its four constant buffers (zeros without its GPU set).
void QMX_DXR_FillSBTData(TQMX_D3D_Image& Image, TQMX_D3D12_DXR_SBT_Data& Data);

// A drawing object joins the scene of SceneManager for this frame: its own
// record gets its root arguments (and the frame of its structure, when that
// was built this frame) and its address and object ID are added. The one
// way an object reaches another object's ray-traced scene: its draw calls
// it for each head (TQMX_D3D_Image::dxrJoinConnectedScene), and so does its
// preparation, so that the frame's first structure finds it whatever the
// draw order.
bool QMX_DXR_JoinScene(TQMX_D3D_Image& Image, TQMX_D3D12_DXR_RASSBT& OwnRecord,
                       TQMX_D3D12_DXR_RASSBT_Manager& SceneManager, uint64_t Frame);

// The lookup a ray-tracing object's manager uses for the objects that
// joined its scene: a record only for an object that can be entered
// without waiting, is loaded, prepared for drawing and shows the object ID
// asked for. With KeepEntered, an object whose record was given stays
// entered (KeepEntered is told of it; the caller leaves it once the
// structure and the rays no longer read the record).
TQMX_DXR_RASSBT_Lookup QMX_DXR_SceneObjectsLookup(std::function<TQMX_D3D_Image*(int32_t Address)> ObjectAt,
                                                  std::function<PQMX_D3D12_DXR_RASSBT(TQMX_D3D_Image&)> OwnRecord,
                                                  std::function<void(TQMX_D3D_Image&)> KeepEntered = {});

// The drawer of an object address, for the ray-traced passes: the objects
// connected to a ray-tracing object's scene find that object, and its
// structure finds their records (the visual output manager sets it while
// it lives; unset, a ray-traced pass traces its own object only). Clearing takes effect only
// for the owner that set it, after the calls in progress.
using TQMX_DXR_DrawerAt = std::function<TQMX_Object_Drawer*(int32_t Address)>;
void QMX_DXR_SetDrawerAt(TQMX_DXR_DrawerAt DrawerAt, const void* Owner);
void QMX_DXR_ClearDrawerAt(const void* Owner);
bool QMX_DXR_HasDrawerLookup();
TQMX_Object_Drawer* QMX_DXR_DrawerAt(int32_t Address);
