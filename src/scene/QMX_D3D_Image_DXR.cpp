/*
 * Lets objects be ray traced, alone or as parts of another object's scene. Each object keeps a
 * record with its geometry and the GPU addresses its shaders need: dxrPrepareFrame refreshes it
 * once a frame and enters the object with the scene it belongs to, and drawRaytracedPass gathers
 * the records, has the top-level structure built and traces. Objects find each other by address
 * through one shared drawer lookup. Other objects are only tried, not waited for, so two that
 * refer to each other can't block one another; what was entered or locked has to be released by
 * whoever took it.
 */
#include "scene/QMX_D3D_Image_DXR.h"

#include "renderer_core/QMX_D3D_Renderer.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_Text.h"
#include "scene/QMX_D3D_Object.h"
#include "scene/QMX_Object_Drawer.h"
#include "scene/QMX_SurfaceFont.h"

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

using namespace zelgpu;

// Here the status holds the scene's address itself, unlike the offset that
// QMX_DXR_JoinedSceneAddress reads. It counts only with a texture level of -2; an address out of
// range or the object's own gives -1.
int32_t QMX_DXR_ConnectedSceneAddress(const TQMX_SetParametersStatus& Status, int32_t OwnAddress) {
    const int32_t scene = Status.ConnectedToScene_Nr;
    if (Status.Rendertarget_TextureLevel != -2 || scene < 0 || scene >= cQMX_ObjectAddressCount || scene == OwnAddress)
        return -1;
    return scene;
}

// ConnectedToScene is an offset from the object's own address, with 0 for no scene. The object at
// 5 with offset -2 belongs to scene 3; the object at 1 with the same offset would reach -1 and
// gets none. The sum is made in 64 bits so that an extreme offset can't wrap into the valid range.
int32_t QMX_DXR_JoinedSceneAddress(const TQMX_SetParametersStatus& Status, int32_t OwnAddress) {
    if (Status.ConnectedToScene == 0 || OwnAddress < 0 || OwnAddress >= cQMX_ObjectAddressCount) return -1;
    const int64_t scene = int64_t(OwnAddress) + Status.ConnectedToScene;
    return scene >= 0 && scene < cQMX_ObjectAddressCount && scene != OwnAddress ? int32_t(scene) : -1;
}

// True when the object needs no draw of its own because its scene shows it. Each missing link,
// such as no lookup, no drawer, or a scene object that isn't loaded, gives false, so the object
// then draws itself instead of vanishing.
bool QMX_DXR_DrawnOnlyThroughScene(const TQMX_D3D_Renderer* Renderer, const TQMX_SetParametersStatus& Status,
                                   int32_t OwnAddress) {
    const int32_t scene = QMX_DXR_JoinedSceneAddress(Status, OwnAddress);
    if (scene < 0 || !QMX_DXR_PassesRun(Renderer) || !QMX_DXR_HasDrawerLookup()) return false;
    TQMX_Object_Drawer* drawer = QMX_DXR_DrawerAt(scene);
    TQMX_D3D_Image* image = drawer ? drawer->ScreenImage() : nullptr;
    // A scene that also has rasterized passes doesn't count: its technique must be ray traced
    // exclusively.
    return image && image->FObjectLoaded.load() && image->ShaderUsesRayTracing() && image->ShaderIsRayTracedExclusive();
}

// Hands out places in the global table in steps of three. The first draw of a frame gets 0, 1, 2
// and the second 3, 4, 5. A missing depth or motion-vector view gets index -1, but its place stays
// reserved, so the next draw still starts three further on.
TQMX_DXR_UAVIndexes QMX_DXR_NextUAVIndexes(const TQMX_DXR_UAVIndexes& Last, bool FirstDrawInFrame, bool DepthUAV,
                                           bool MotionVectorUAV, bool TechniqueHasMotionVectorPass) {
    TQMX_DXR_UAVIndexes next;
    next.Output = FirstDrawInFrame || Last.Output < 0 ? 0 : Last.Output + 3;
    next.Depth = DepthUAV && !TechniqueHasMotionVectorPass ? next.Output + 1 : -1;
    next.MV = MotionVectorUAV && !TechniqueHasMotionVectorPass ? next.Output + 2 : -1;
    return next;
}

bool QMX_DXR_PassesRun(const TQMX_D3D_Renderer* Renderer) { return Renderer && Renderer->DXR_Supported(); }

// Collects the GPU addresses that the object's shader records point at. It starts from an empty
// set, so whatever is absent keeps the default and no address of an earlier frame survives. The
// buffer addresses are those of the current elements, so it has to run again after a buffer was
// updated.
void QMX_DXR_FillSBTData(TQMX_D3D_Image& Image, TQMX_D3D12_DXR_SBT_Data& Data) {
    Data = TQMX_D3D12_DXR_SBT_Data{};
    if (!Image.D3D12_Ready()) return;
    if (auto* heap = Image.DescriptorHeap(TQMX_D3D_Image::dhsGPU_CBV_SRV_UAV); heap && !heap->IsNil())
        Data.DXR_GPUAddress_DescriptorHeap_Object_GPU_CBV_SRV_UAV = heap->DescriptorHandleGPU(0).ptr;
    if (auto* heap = Image.DescriptorHeap(TQMX_D3D_Image::dhsGPU_SAMPLER); heap && !heap->IsNil())
        Data.DXR_GPUAddress_DescriptorHeap_Object_GPU_SAMPLER = heap->DescriptorHandleGPU(0).ptr;
    const auto address = [](TQMX_Renderer_ConstantBuffer_GPU& B) -> uint64_t {
        // Index below 0 means the buffer has no current element yet, so there is no address to
        // give.
        return B.IsNotNil() && B.Index >= 0 ? B.BufferLocation_GPU() : 0;
    };
    Data.DXR_GPUAddress_CB_inRootSig = address(Image.FD3D12Obj_ConstantBuffer_inRootSig_GPU);
    Data.DXR_GPUAddress_CB_Matrixes = address(Image.FD3D12Obj_Buffer_Matrixes_GPU);
    Data.DXR_GPUAddress_CB_Enhanced = address(Image.FD3D12Obj_ConstantBuffer_Enhanced_GPU);
    Data.DXR_GPUAddress_CB_Lights = address(Image.FD3D12Obj_ConstantBuffer_Lights_GPU);
}

// Enters the object with a scene. The caller must hold the lock of OwnRecord, because its
// addresses are rewritten here while other scenes may want to read them. The scene gets just
// address and object ID; it looks the record up itself when it builds its structure.
bool QMX_DXR_JoinScene(TQMX_D3D_Image& Image, TQMX_D3D12_DXR_RASSBT& OwnRecord,
                       TQMX_D3D12_DXR_RASSBT_Manager& SceneManager, uint64_t Frame) {
    QMX_DXR_FillSBTData(Image, OwnRecord.SBT_Data);
    // The record counts as ready for this frame's shader table only when its geometry is of this
    // frame too; otherwise the old stamp stays.
    if (OwnRecord.RenderFrameNr_RAS == Frame) OwnRecord.RenderFrameNr_SBT = Frame;
    return SceneManager.AddressToUse_Add(Image.FAddress, Image.FActualObjectID.load());
}

// Builds the function a scene's manager calls to turn a joined address into that object's record.
// The three parts are passed in so that the caller decides how objects are found, locked and
// released. Null means that the object is left out.
TQMX_DXR_RASSBT_Lookup QMX_DXR_SceneObjectsLookup(std::function<TQMX_D3D_Image*(int32_t Address)> ObjectAt,
                                                  std::function<PQMX_D3D12_DXR_RASSBT(TQMX_D3D_Image&)> OwnRecord,
                                                  std::function<void(TQMX_D3D_Image&)> KeepEntered) {
    return [ObjectAt = std::move(ObjectAt), OwnRecord = std::move(OwnRecord), KeepEntered = std::move(KeepEntered)](
               int32_t Address, int32_t ActualObjectID) -> PQMX_D3D12_DXR_RASSBT {
        if (Address < 0 || Address >= cQMX_ObjectAddressCount || !ObjectAt || !OwnRecord) return nullptr;
        TQMX_D3D_Image* image = ObjectAt(Address);
        // Entered here; a found record keeps it entered (KeepEntered takes
        // the leave over), else it is left at once.
        if (!image || !image->Enter_ObjectAccessArea(0)) return nullptr;
        PQMX_D3D12_DXR_RASSBT record = nullptr;
        // Tested only after entering. The ID comparison rejects an address that has been given to
        // another object since it joined, and an object not yet prepared has no finished geometry
        // to show.
        if (image->FObjectLoaded.load() && image->FPreparedForDrawing.load() &&
            image->FActualObjectID.load() == ActualObjectID)
            record = OwnRecord(*image);
        // The record belongs to the object, so its access area has to stay entered for as long as
        // the record is read. Whoever supplies KeepEntered takes on that duty.
        if (record && KeepEntered)
            KeepEntered(*image);
        else
            image->Leave_ObjectAccessArea();
        return record;
    };
}

// Releases whichever of the two locks dxrTryRecord took and clears both pointers, so a second call
// on the same value does nothing. A lock value can be copied, though, and two copies don't know of
// each other: exactly one of them may be unlocked.
void TQMX_D3D_Image::TDXR_RecordLock::Unlock() {
    if (Manager) Manager->Leave();
    if (Record) Record->unlock();
    Manager = nullptr;
    Record = nullptr;
}

// Gives access to the object's record without waiting. Null means that it is busy or that the
// technique can't trace, and then nothing is locked. With a record returned, the caller has to
// call Lock.Unlock when done, whichever of the two kinds it is.
PQMX_D3D12_DXR_RASSBT TQMX_D3D_Image::dxrTryRecord(TDXR_RecordLock& Lock) {
    Lock = TDXR_RecordLock{};
    // Its technique user's record (the user and its manager only tried),
    // else its own for an object drawn by its built-in passes.
    if (TQMX_D3D12_ShaderTechnique_UserObject_Impl* user = FD3D12Obj_ShaderTechnique_Graphics.get()) {
        auto* part = dynamic_cast<TQMX_D3D12_DXR_UserObjectPart*>(user->TryGetDXR_RASSBT_Manager());
        if (!part || !part->Manager().TryEnter()) return nullptr;
        Lock.Manager = &part->Manager();
        return part->Manager().OwnRASSBTptr();
    }
    // The same mutex dxrReleaseGeometry takes, so the record can't be emptied while a scene reads
    // it.
    if (!FDXR_OwnRecord_CS.try_lock()) return nullptr;
    Lock.Record = &FDXR_OwnRecord_CS;
    return &FDXR_OwnRecord;
}

namespace {

// The loaded ray-tracing object whose scene the object at OwnAddress
// belongs to (its access area entered without waiting: the caller leaves
// it), null for none.
TQMX_D3D_Image* dxrEnteredSceneObject(const TQMX_D3D_Renderer* R, const TQMX_SetParametersStatus& Status,
                                      int32_t OwnAddress, const TQMX_D3D_Image* Self) {
    const int32_t scene = QMX_DXR_JoinedSceneAddress(Status, OwnAddress);
    if (scene < 0 || !QMX_DXR_PassesRun(R) || !QMX_DXR_HasDrawerLookup()) return nullptr;
    TQMX_Object_Drawer* drawer = QMX_DXR_DrawerAt(scene);
    TQMX_D3D_Image* image = drawer ? drawer->ScreenImage() : nullptr;
    // The object itself is refused before entering, as it can't be a member of its own scene.
    if (!image || image == Self || !image->Enter_ObjectAccessArea(0)) return nullptr;
    // Tested while entered, so callers can use the technique without testing it again. Differing
    // IDs mean that the object is being changed to another one, and its present scene is no longer
    // the right one to join.
    if (image->FObjectLoaded.load() && image->FActualObjectID.load() == image->FForcedObjectID.load() &&
        image->FD3D12Obj_ShaderTechnique_Graphics && image->FD3D12Obj_ShaderTechnique_Graphics->GetUsesDXR())
        return image;
    image->Leave_ObjectAccessArea();
    return nullptr;
}

}  // namespace

// Brings the record up to date once per frame and joins the scene. It gives up quietly when
// something is busy: the object's own traced draw makes up for missing geometry, and
// dxrJoinConnectedScene can still join it later in the frame.
void TQMX_D3D_Image::dxrPrepareFrame() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    const TMirevo_CompleteObjectDeviceStatus* status =
        FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Used_Object_Status : nullptr;
    if (!R || !status || !QMX_DXR_PassesRun(R) || !FObjectLoaded.load() || !D3D12_Ready()) return;
    // Only an object that traces rays itself or belongs to the scene of one.
    const bool traces = FShaderHasRaytracedPass && FD3D12Obj_ShaderTechnique_Graphics;
    TQMX_D3D_Image* scene = dxrEnteredSceneObject(R, status->S.SetParametersStatus, FAddress, this);
    // Declared before the record's lock, so on return the record is unlocked first and the scene's
    // access area is left last.
    const auto leaveScene = qScopeGuard([scene] {
        if (scene) scene->Leave_ObjectAccessArea();
    });
    if (!traces && !scene) return;
    TDXR_RecordLock lock;
    PQMX_D3D12_DXR_RASSBT record = dxrTryRecord(lock);
    if (!record) return;
    const auto unlock = qScopeGuard([&] { lock.Unlock(); });
    const uint64_t frame = R->FrameNr();
    if (record->RenderFrameNr_RAS != frame || record->RAS_Generator_TLAS.IsEmpty()) {
        // Without geometry the draw says why.
        QString why;
        // A second call in the same frame doesn't get here, because dxrUpdateGeometry stamps the
        // record with the frame number when it succeeds.
        dxrUpdateGeometry(*R, *record, status->Actual_WorldMatrix, status, frame, why);
    }
    // Joined before any draw of the frame: the scene's first structure
    // finds the object even when the scene object draws first.
    if (!scene || record->RenderFrameNr_RAS != frame) return;
    if (auto* part = dynamic_cast<TQMX_D3D12_DXR_UserObjectPart*>(
            scene->FD3D12Obj_ShaderTechnique_Graphics->TryGetDXR_RASSBT_Manager()))
        QMX_DXR_JoinScene(*this, *record, part->Manager(), frame);
}

// Joins from the object's own draw, in case the preparation could not. It builds no geometry:
// QMX_DXR_JoinScene refreshes the addresses, and the record is stamped ready only if its structure
// is already of this frame.
void TQMX_D3D_Image::dxrJoinConnectedScene(const TMirevo_CompleteObjectDeviceStatus& Status) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    if (!R || !FObjectLoaded.load()) return;
    TQMX_D3D_Image* scene = dxrEnteredSceneObject(R, Status.S.SetParametersStatus, FAddress, this);
    if (!scene) return;
    const auto leaveScene = qScopeGuard([scene] { scene->Leave_ObjectAccessArea(); });
    auto* part = dynamic_cast<TQMX_D3D12_DXR_UserObjectPart*>(
        scene->FD3D12Obj_ShaderTechnique_Graphics->TryGetDXR_RASSBT_Manager());
    if (!part) return;
    // Under its record's lock (the scene's draw only tries the record).
    TDXR_RecordLock lock;
    PQMX_D3D12_DXR_RASSBT record = dxrTryRecord(lock);
    if (!record) return;
    const auto unlock = qScopeGuard([&] { lock.Unlock(); });
    QMX_DXR_JoinScene(*this, *record, part->Manager(), R->FrameNr());
}

namespace {

// The global ray-tracing table holds 30 unordered-access views: ten draws
// of three views each in one frame.
constexpr int32_t cDXR_UAVsInTable = 30;

// Whether the draw is the last head of the frame (the frame's structure
// closes after it).
bool dxrLastHead(TQMX_D3D_Renderer& R) {
    if (!R.ActuallyUsingMultiheadMode()) return true;
    // With 2 viewports head 0 gives 1 >= 2, not the last, and head 1 gives 2 >= 2. The lower bound
    // of 1 makes a count of 0 behave like a single head.
    return R.CurrentHead_Index() + 1 >= std::max(1, R.Used_Viewports());
}

}  // namespace

namespace {

// A texture the rays can write: its resource when it allows unordered
// access (single-sampled).
TQMX_Renderer_D3D12_Resource* dxrWritable(TQMX_Renderer_Texture* T) {
    TQMX_Renderer_D3D12_Resource* r = T ? T->Texture12.get() : nullptr;
    if (!r || !r->GPUResource || !(r->GPUResource_Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS))
        return nullptr;
    return r->GPUResource_Desc.SampleDesc.Count > 1 ? nullptr : r;
}

}  // namespace

// Traces one pass into Output. It makes sure of the object's own geometry, collects the joined
// objects, has the top level built, places the views in the table, switches the resources to
// writable, traces and switches them back. On failure Why gets a phrase without a subject, ready
// to follow the object's name. RootConstants is changed on the way: it gets the view indexes and a
// viewport of the output's size.
HRESULT TQMX_D3D_Image::drawRaytracedPass(TQMX_D3D_Renderer& R, TGpuGraphicsCommandList& List, int32_t Pass,
                                          TQMX_Renderer_Texture* Output, TQMX_Renderer_DepthStencilSurface* Depth,
                                          TQMX_Renderer_Surface* MotionVectors, const TD3DXMATRIX& World,
                                          const TMirevo_CompleteObjectDeviceStatus* Status,
                                          TQMX_Renderer_ConstantBuffer_Object_RootSig& RootConstants, QString& Why) {
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* user = FD3D12Obj_ShaderTechnique_Graphics.get();
    auto* part = user ? dynamic_cast<TQMX_D3D12_DXR_UserObjectPart*>(user->GetDXR_RASSBT_Manager()) : nullptr;
    TQMX_D3D12_Renderer_CommandManager* graphics = R.D3D12_CommandManager_Graphics();
    TQMX_Renderer_D3D12_DescriptorHeapSlave* table = DescriptorHeap(dhsGPU_CBV_SRV_UAV_DXR_Global);
    TQMX_Renderer_D3D12_DescriptorHeapSlave* cpu = DescriptorHeap(dhsCPU_CBV_SRV_UAV);
    TQMX_Renderer_D3D12_DescriptorHeapSlave* samplers = DescriptorHeap(dhsGPU_SAMPLER);
    if (!part || !graphics || !R.D3D12_Device()) {
        Why = QStringLiteral("has no ray-tracing manager");
        return E_NOINTERFACE;
    }
    if (!table || table->IsNil() || !cpu || cpu->IsNil()) {
        Why = QStringLiteral("has no ray-tracing descriptor table");
        return E_FAIL;
    }
    TQMX_Renderer_D3D12_Resource* out = dxrWritable(Output);
    if (!out) {
        Why = QStringLiteral("has no output with an unordered-access view");
        return E_FAIL;
    }
    TQMX_D3D12_DXR_RASSBT_Manager& m = part->Manager();
    part->SetRenderer(&R);
    TQMX_D3D_Renderer* renderer = &R;
    // Set once and kept by the manager beyond this call, hence the capture of a plain pointer by
    // value and not of anything local to the draw.
    if (!m.CurrentFrameNr) m.CurrentFrameNr = [renderer] { return renderer->FrameNr(); };
    const uint64_t frame = R.FrameNr();

    // Waits, unlike the access to other objects' records, because this is the object's own
    // manager. The guard below is declared before the one for the other objects, so it runs after
    // theirs and the manager stays entered until their records are unlocked.
    m.Enter();
    const auto leave = qScopeGuard([&] { m.Leave(); });
    // The object's own geometry, as its preparation of this frame left it.
    // (A technique reset since then dropped it: prepared again here.)
    TQMX_D3D12_DXR_RASSBT& own = *m.OwnRASSBTptr();
    if ((own.RenderFrameNr_RAS != frame || own.RAS_Generator_TLAS.IsEmpty()) &&
        !dxrUpdateGeometry(R, own, World, Status, frame, Why))
        return E_FAIL;
    // Without this stamp the object's own record would not count as ready for the frame's shader
    // table.
    own.RenderFrameNr_SBT = frame;
    // The objects that joined the scene (by their address), each entered
    // without waiting and with its record locked until the rays are traced;
    // a busy one is left out of this draw.
    if (FDXR_SceneMembersFrame != frame) {
        FDXR_SceneMembersFrame = frame;
        FDXR_SceneMembers.clear();
    }
    // Members join once a frame, but the structure may be built for several draws of it, since
    // Generate_Done closes it below. Those that were found earlier in the frame are therefore
    // entered again for this draw.
    for (const auto& [address, id] : FDXR_SceneMembers) m.AddressToUse_Add(address, id);
    std::vector<TQMX_D3D_Image*> entered;
    std::vector<TDXR_RecordLock> records;
    // Runs on each way out, after the rays have been recorded. Records are unlocked before their
    // objects are left, because an object that has been left may be unloaded together with its
    // record.
    const auto leaveOthers = qScopeGuard([&] {
        for (TDXR_RecordLock& record : records) record.Unlock();
        for (TQMX_D3D_Image* other : entered) other->Leave_ObjectAccessArea();
    });
    m.FindObjectRASSBT = QMX_DXR_SceneObjectsLookup(
        [this](int32_t Address) -> TQMX_D3D_Image* {
            // The object's own address gives null: its geometry is already in through its own
            // record, and trying its lock again here would be of no use.
            TQMX_Object_Drawer* drawer = Address == FAddress ? nullptr : QMX_DXR_DrawerAt(Address);
            TQMX_D3D_Image* other = drawer ? drawer->ScreenImage() : nullptr;
            return other == this ? nullptr : other;
        },
        [this, &records](TQMX_D3D_Image& Other) -> PQMX_D3D12_DXR_RASSBT {
            TDXR_RecordLock lock;
            PQMX_D3D12_DXR_RASSBT record = Other.dxrTryRecord(lock);
            // With null the lookup leaves the object at once, so nothing has to be undone here.
            if (!record) return nullptr;
            // The vector's copy is the one that is unlocked later; the local one is simply
            // dropped.
            records.push_back(lock);
            const std::pair<int32_t, int32_t> member{Other.FAddress, Other.FActualObjectID.load()};
            // Each member is kept once per frame, however many draws find it.
            if (std::find(FDXR_SceneMembers.begin(), FDXR_SceneMembers.end(), member) == FDXR_SceneMembers.end())
                FDXR_SceneMembers.push_back(member);
            return record;
        },
        [&entered](TQMX_D3D_Image& Other) { entered.push_back(&Other); });
    const bool built = m.Generate_RAS(graphics, cpu, R.D3D12_Device().get());
    // The function refers to the local vectors entered and records, so it must not outlive this
    // call in the manager.
    m.FindObjectRASSBT = nullptr;
    if (!built) {
        // Closes the structure that was begun, so the next draw starts from a fresh one.
        m.Generate_Done();
        Why = QStringLiteral("could not build the frame's top-level structure");
        return E_FAIL;
    }
    // The draw's three views: output, depth (the pass's depth buffer, when
    // the technique has no motion-vector pass) and motion vectors (the
    // draw's buffer), each where it can be written so; a null view and
    // index -1 for the others.
    const bool hasMotionVectorPass = FD3D12Obj_ShaderTechniqueSettings.ShaderHasMotionVectorPass;
    TQMX_Renderer_Texture* depthTexture = Depth ? Depth->DepthTexture : nullptr;
    TQMX_Renderer_Texture* motionTexture = MotionVectors ? MotionVectors->SourceTexturePtr : nullptr;
    // (Only of the output's size: the rays write one texel per launch.)
    const auto sameSize = [out](TQMX_Renderer_D3D12_Resource* T) {
        return T && T->GPUResource_Desc.Width == out->GPUResource_Desc.Width &&
                       T->GPUResource_Desc.Height == out->GPUResource_Desc.Height
                   ? T
                   : nullptr;
    };
    TQMX_Renderer_D3D12_Resource* depth = hasMotionVectorPass ? nullptr : sameSize(dxrWritable(depthTexture));
    TQMX_Renderer_D3D12_Resource* motion = hasMotionVectorPass ? nullptr : sameSize(dxrWritable(motionTexture));
    // One resource in two roles would be switched twice and get two recorded states to go back to.
    // Output wins over depth, and depth over motion vectors.
    if (depth == out) depth = nullptr;
    if (motion == out || motion == depth) motion = nullptr;
    const bool firstInFrame = FDXR_UAVFrame != frame;
    TQMX_DXR_UAVIndexes last;
    last.Output = FDXR_UAVOutput;
    const TQMX_DXR_UAVIndexes views =
        QMX_DXR_NextUAVIndexes(last, firstInFrame, depth != nullptr, motion != nullptr, hasMotionVectorPass);
    HRESULT result = S_OK;
    // The tenth draw of a frame gets Output 27, and 27 + 3 = 30 still fits; the eleventh gets 30
    // and fails. There is no return here, so the end of the method can still close the frame's
    // structure.
    if (views.Output + 3 > cDXR_UAVsInTable) {
        Why = QStringLiteral("has more ray-traced draws in one frame than its table holds");
        result = E_FAIL;
    }
    const int32_t uavBase = int32_t(R.D3D12_RootSignature_Objects_DXR_Global_Base_Offset_UAVs());
    const int32_t srvBase = int32_t(R.D3D12_RootSignature_Objects_DXR_Global_Base_Offset_SRVs());
    TQMX_D3D12_Renderer_CommandList* rendererList = graphics->Renderer_CommandList();
    if (Succeeded(result)) {
        // Stored only for a draw that got places, so a refused one doesn't move the count on.
        FDXR_UAVFrame = frame;
        FDXR_UAVOutput = views.Output;
        RootConstants.iDXR_UAVIndex_Output = views.Output;
        RootConstants.iDXR_UAVIndex_Depth = views.Depth;
        RootConstants.iDXR_UAVIndex_MV = views.MV;
        const TGpuResourceDesc& d = out->GPUResource_Desc;
        RootConstants.sViewport[0] = RootConstants.sViewport[1] = 0;
        RootConstants.sViewport[2] = float(d.Width);
        RootConstants.sViewport[3] = float(d.Height);
        RootConstants.sViewport[4] = 0;
        RootConstants.sViewport[5] = 1;
        // Each written view in the unordered-access state while the rays
        // run; the depth and motion-vector buffers go back to their states.
        struct TWritten {
            TQMX_Renderer_D3D12_Resource* Resource;
            int32_t Index;
            TGpuResourceStates Before;
        };
        // The states to go back to are noted before the first barrier changes them. The output is
        // the exception: it goes to the pixel shader state whatever it was in, because the passes
        // that follow sample it.
        std::vector<TWritten> written{{out, views.Output, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE}};
        if (depth) written.push_back({depth, views.Depth, depth->GPUResource_State});
        if (motion) written.push_back({motion, views.MV, motion->GPUResource_State});
        // Depth and motion vectors get null views first, and the loop below overwrites those that
        // exist. Otherwise a view from an earlier frame could remain in a place this draw doesn't
        // use.
        for (int32_t k = 1; k < 3; ++k)
            R.D3D12_Device()->CreateUnorderedAccessView(nullptr, nullptr,
                                                        table->DescriptorHandle(uavBase + views.Output + k));
        for (const TWritten& w : written) {
            // D3D12 rejects a transition whose two states are equal, so a resource that is already
            // writable is left alone.
            if (w.Resource->GPUResource_State != GPU_RESOURCE_STATE_UNORDERED_ACCESS)
                R.D3D12_ResourceBarrier(rendererList, w.Resource, w.Resource->GPUResource_State,
                                        GPU_RESOURCE_STATE_UNORDERED_ACCESS);
            R.D3D12_Device()->CreateUnorderedAccessView(w.Resource->GPUResource.get(), nullptr,
                                                        table->DescriptorHandle(uavBase + w.Index));
        }
        // The top level was built above, so this copies the view of this draw's structure to the
        // place where the global table expects it.
        if (const TGpuCpuDescriptorHandle* tlas = user->GetDXR_TLAS_SRV_DescriptorHandle())
            table->CopyDescriptorHandle(uint32_t(srvBase), tlas, true);
        Output->SetRenderFrameNr_SetAsRT();
        if (depth) depthTexture->SetRenderFrameNr_SetAsRT();
        if (motion) motionTexture->SetRenderFrameNr_SetAsRT();
        // The root constants as the rays read them (through the records).
        FD3D12Obj_ConstantBuffer_inRootSig_GPU.UpdateData(&RootConstants, sizeof(RootConstants), true, true);
        // Has to follow the update above, which may move the buffer on to its next element: the
        // address taken here is that of the current one.
        QMX_DXR_FillSBTData(*this, own.SBT_Data);
        const int32_t head = std::max(0, R.CurrentHead_Index());
        // Each step needs the one before it: the pipeline, then the shader table made for it, then
        // the description that points into that table. A failing step only sets the result, so the
        // barriers below still bring the resources back to their states.
        if (!user->Activate_Pass(graphics, Pass, head)) {
            Why = QStringLiteral("could not activate its pipeline");
            result = E_FAIL;
        } else if (const HRESULT sbt = user->SBT_CheckUpdate(Pass, head, graphics); Failed(sbt)) {
            Why = QStringLiteral("has no shader binding table (") + DXResultToString(sbt) + u')';
            result = sbt;
        } else if (const TGpuDispatchRaysDesc* desc = user->DXR_Active_DispatchDesc(); !desc) {
            Why = QStringLiteral("has no dispatch description");
            result = E_FAIL;
        } else {
            // D3D12 takes at most one view heap and one sampler heap at a time, and the table has
            // to be set after its heap. Without samplers only the first entry is passed.
            TGpuDescriptorHeap* heaps[2] = {table->Heap().get(),
                                            samplers && !samplers->IsNil() ? samplers->Heap().get() : nullptr};
            List.SetDescriptorHeaps(heaps[1] ? 2 : 1, heaps);
            List.SetComputeRootDescriptorTable(0, table->DescriptorHandleGPU(0));
            // A copy, because the technique's description serves other draws too. One ray launch
            // per texel: an output of 1920 by 1080 starts 1920 * 1080 * 1 launches.
            TGpuDispatchRaysDesc rays = *desc;
            rays.Width = uint32_t(d.Width);
            rays.Height = d.Height;
            rays.Depth = 1;
            result = List.DispatchRays(rays);
            if (Failed(result)) Why = QStringLiteral("could not trace (") + DXResultToString(result) + u')';
        }
        // What the rays wrote is read by the passes that follow; a storage
        // view is valid only while its resource is in the unordered-access
        // state.
        std::vector<TQMX_Renderer_D3D12_Resource*> resources;
        for (const TWritten& w : written) resources.push_back(w.Resource);
        // The writes have to be finished before the transitions below let other passes read them.
        R.D3D12_UAVBarrier(rendererList, resources.data(), resources.size(), int32_t(resources.size()));
        for (const TWritten& w : written) {
            R.D3D12_Device()->CreateUnorderedAccessView(nullptr, nullptr, table->DescriptorHandle(uavBase + w.Index));
            R.D3D12_ResourceBarrier(rendererList, w.Resource, w.Resource->GPUResource_State, w.Before);
        }
    }
    // Other objects' records are read only while they are entered: the
    // frame's structure is built again by the next draw.
    if (dxrLastHead(R) || m.RASSBTs_Count() > 1) m.Generate_Done();
    return result;
}

// Keeps the record's structure in step with the object. dxrLayoutGeometry runs once without a
// generator, just for the key, and a second time to fill the generator when the key has changed.
// An object that merely moves keeps its bottom level and gets a new transform. The caller must
// hold the record's lock. False leaves the record without this frame's stamp, with the reason in
// Why.
bool TQMX_D3D_Image::dxrUpdateGeometry(TQMX_D3D_Renderer& R, TQMX_D3D12_DXR_RASSBT& Record, const TD3DXMATRIX& World,
                                       const TMirevo_CompleteObjectDeviceStatus* Status, uint64_t Frame, QString& Why) {
    TQMX_Renderer_D3D12_DescriptorHeapSlave* cpu = DescriptorHeap(dhsCPU_CBV_SRV_UAV);
    if (!cpu || cpu->IsNil()) {
        Why = QStringLiteral("has no geometry to trace");
        return false;
    }
    // The geometry in one bottom-level structure (built again when what it
    // is made from changed), one instance of it at the object's place.
    TQMX_Renderer_DXR_TLAS_Generator& instances = Record.RAS_Generator_TLAS;
    TDXR_GeometryKey key;
    if (!dxrLayoutGeometry(R, Status, nullptr, key, Why)) return false;
    // An empty list covers the first build, a released geometry and an earlier failure alike, as
    // the failing ways out below leave it empty.
    if (instances.IsEmpty() || !(FDXR_GeometryKey == key)) {
        instances.Reset(true, false);
        // Cleared before the work starts, so a build that stops half way can't be taken for a
        // finished one later.
        FDXR_GeometryKey = TDXR_GeometryKey{};
        TQMX_Renderer_DXR_BLAS_Generator* bottom = instances.GetBLAS_Generator_Actual();
        if (!bottom) {
            Why = QStringLiteral("has no bottom-level generator");
            return false;
        }
        if (!dxrLayoutGeometry(R, Status, bottom, key, Why)) {
            instances.Reset(true, false);
            return false;
        }
        // Built on the object's own command manager and waited for: the
        // frame's top level reads it. The buffers of the structure before
        // go through the deferred release (a frame still on the GPU may
        // trace it).
        for (TQMX_Renderer_RASBuffer* b : {&bottom->FRAYTRACING_BLAS_Scratch, &bottom->FRAYTRACING_BLAS_Result})
            if (b->RASBuffer12) {
                R.ReleaseAndNil_Interface(b->RASBuffer12);
                b->SetToNil();
            }
        // The object's own manager, not the renderer's, whose list is being recorded for the frame
        // and can't be submitted and waited for in between.
        TQMX_D3D12_Renderer_CommandManager* build = FD3D12Obj_CommandManager_Graphics.get();
        if (!build ||
            !bottom->ComputeAndGenerate(R, FBasicObjectName, R.D3D12_Device().get(), cpu, false, build, true, false,
                                        nullptr) ||
            !instances.AddInstanceFrom(bottom, &World, 0, 0, 0)) {
            instances.Reset(true, false);
            Why = QStringLiteral("could not build the bottom-level structure of its geometry");
            return false;
        }
        // Stored last, when the structure really holds what the key describes.
        FDXR_GeometryKey = key;
        FDXR_BottomLevelBuilds.fetch_add(1);
    } else {
        // The bottom level holds the geometry in the object's own space, so a new place needs no
        // rebuild; the top level picks the matrix up when it is next generated.
        for (int32_t i = 0; i < instances.InstancesCount(); ++i)
            if (TQMX_DXR_TLAS_Instance* inst = instances.GetInstance(i)) inst->transform = World;
    }
    // Both stamps are set on success only. Callers compare them with the frame number to tell a
    // usable record from an old one.
    Record.RenderFrameNr_RAS = Record.RenderFrameNr_SBT = Frame;
    QMX_DXR_FillSBTData(*this, Record.SBT_Data);
    return true;
}

// Describes the geometry for the layout type: a model, text or an image mesh. With Bottom null it
// yields just Key, which changes when the buffers, the counts or the contents do; with Bottom set
// it also adds the geometry. Both calls must see the same buffers, or the stored key would not
// match what was built.
bool TQMX_D3D_Image::dxrLayoutGeometry(TQMX_D3D_Renderer& R, const TMirevo_CompleteObjectDeviceStatus* Status,
                                       TQMX_Renderer_DXR_BLAS_Generator* Bottom, TDXR_GeometryKey& Key, QString& Why) {
    const auto resourceOf = [](const IQMX_Renderer_D3D12_Resource& B) -> TGpuResource* {
        return B && B->GPUResource ? B->GPUResource.get() : nullptr;
    };
    Key = TDXR_GeometryKey{};
    Key.Layout = uint64_t(FLayoutType);
    if (FLayoutType == mrvlt3DModel) {
        // The model's posed vertices (positions first) with its indexes.
        TQMX_Renderer_3DModel* model = F3DModel_Object.get();
        TQMX_Renderer_VertexBuffer* vb = model && model->LoadedAndPrepared() ? model->VertexBuffer() : nullptr;
        TQMX_Renderer_IndexBuffer* ib = model ? model->IndexBuffer() : nullptr;
        TGpuResource* vertices = vb ? resourceOf(vb->VertexBuffer12) : nullptr;
        TGpuResource* indexes = ib ? resourceOf(ib->IndexBuffer12) : nullptr;
        const uint32_t stride = model ? model->VertexDataStride() : 0;
        // A vertex starts with its position, three floats of 4 bytes, so a stride below 12 can't
        // hold one. Fewer than 3 vertices or indexes make no triangle.
        if (!vertices || !indexes || stride < 12 || model->VertexDataCount_Used() < 3 ||
            model->IndexDataCount_Used() < 3) {
            Why = QStringLiteral("has no model geometry to trace");
            return false;
        }
        Key.Vertices = vertices;
        Key.Indexes = indexes;
        // Both counts in one number: 1000 vertices and 3000 indexes give 1000 in the upper 32 bits
        // and 3000 in the lower, so a change of either one changes the key.
        Key.Count = (uint64_t(model->VertexDataCount_Used()) << 32) | model->IndexDataCount_Used();
        // Catches new contents written into the same buffer, which neither the pointers nor the
        // counts would show.
        Key.Writes = FDXR_MeshWrites.load();
        if (Bottom)
            Bottom->AddVertexBuffer(vertices, 0, model->VertexDataCount_Used(), stride, indexes, 0,
                                    model->IndexDataCount_Used() / 3 * 3, nullptr, 0, false);
        return true;
    }
    if (FLayoutType == mrvltText) {
        // One geometry per placed letter: the font's letter mesh through the
        // letter's transform.
        if (!Bottom && !dxrTextBuffers(R, Status, Why)) return false;
        // The buffers were made or checked by the call without a generator. The call that fills
        // the generator takes them as they are, so the key and the structure describe the same
        // letters.
        TGpuResource* vertices = resourceOf(FDXR_TextVertices.VertexBuffer12);
        TGpuResource* indexes = resourceOf(FDXR_TextIndexes.VertexBuffer12);
        TGpuResource* transforms = resourceOf(FDXR_TextTransforms.VertexBuffer12);
        // Two entries per letter, the first index and the index count.
        const size_t letters = FDXR_TextLetterRanges.size() / 2;
        if (!vertices || !indexes || !transforms || letters == 0) {
            Why = QStringLiteral("has no letters to trace");
            return false;
        }
        Key.Vertices = vertices;
        // The transforms stand in for the index buffer here because they are uploaded anew
        // whenever the letters are laid out differently.
        Key.Indexes = transforms;
        Key.Count = letters;
        Key.Writes = FDXR_MeshWrites.load();
        if (Bottom) {
            const uint32_t count = uint32_t(FDXR_TextVertices.nElements);
            const uint32_t stride = FDXR_TextVertices.VertexBufferView12.StrideInBytes;
            // All letters share one vertex buffer. Letter 2 takes its range from entries 4 and 5
            // and its transform from byte 2 * 48 = 96; the first index is multiplied by 4 because
            // an index has 4 bytes.
            for (size_t k = 0; k < letters; ++k)
                Bottom->AddVertexBuffer(vertices, 0, count, stride, indexes, uint64_t(FDXR_TextLetterRanges[2 * k]) * 4,
                                        FDXR_TextLetterRanges[2 * k + 1], transforms, uint64_t(k) * 48, false);
        }
        return true;
    }
    // An image: its mesh (not indexed).
    TQMX_Renderer_VertexBuffer& vb = FObjectTriangleListVertexBuffer.VertexBuffer;
    TGpuResource* vertices = resourceOf(vb.VertexBuffer12);
    const uint32_t stride = vb.VertexBufferView12.StrideInBytes;
    // The mesh is a plain triangle list, so it needs 3 vertices at least, and the stride must hold
    // a position as it does for a model.
    if (!vertices || FImage_VertexListCount < 3 || stride < 12) {
        Why = QStringLiteral("has no geometry to trace");
        return false;
    }
    Key.Vertices = vertices;
    Key.Count = uint64_t(FImage_VertexListCount);
    Key.Writes = FDXR_MeshWrites.load();
    if (Bottom)
        Bottom->AddVertexBuffer(vertices, 0, uint32_t(FImage_VertexListCount), stride, nullptr, 0, 0, nullptr, 0,
                                false);
    return true;
}

// Keeps three buffers for the text: the font's letter vertices, their indexes, and one transform
// per placed letter. It compares the present layout with the one uploaded last and uploads only
// what differs. The write counter goes up on a new upload, which makes dxrUpdateGeometry rebuild;
// an unchanged text returns early and costs no build.
bool TQMX_D3D_Image::dxrTextBuffers(TQMX_D3D_Renderer& R, const TMirevo_CompleteObjectDeviceStatus* Status,
                                    QString& Why) {
    TQMX_SurfaceFont* font = FQMXFont.get();
    if (!font || !FObjectLoaded.load()) {
        Why = QStringLiteral("has no font");
        return false;
    }
    // Without a status the letters are laid out with no autoscroller.
    const TQMX_Text3D_Autoscroller autoscroller =
        Status ? QMX_Text3D_AutoscrollerOf(Status->S.FadeParametersStatus,
                                           FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1)
               : TQMX_Text3D_Autoscroller{};
    std::vector<TQMX_Text3D_Placement> placements;
    if (font->Render3DText_Layout(placements, Status ? &autoscroller : nullptr) < 0 || placements.empty()) {
        Why = QStringLiteral("has no letters to trace");
        return false;
    }
    const std::vector<TQMX_3DMesh_Vertex_NTB>& mesh = font->Letters3DVertices();
    const std::vector<uint32_t>& meshIndexes = font->Letters3DIndices();
    // The upload takes its sizes as 32-bit signed numbers, so larger meshes are refused here
    // instead of being cut off by the cast.
    if (mesh.empty() || meshIndexes.empty() || mesh.size() * sizeof(TQMX_3DMesh_Vertex_NTB) > size_t(INT32_MAX) ||
        meshIndexes.size() * 4 > size_t(INT32_MAX)) {
        Why = QStringLiteral("has no letters to trace");
        return false;
    }
    // The letters' transforms (3 x 4, row by row) and index ranges.
    std::vector<float> transforms;
    std::vector<uint32_t> ranges;
    for (const TQMX_Text3D_Placement& p : placements) {
        // Skips letters without a triangle and those whose range would reach past the index
        // buffer. The sum is made in 64 bits so that it can't wrap round and pass the test.
        if (p.NumIndexes < 3 || uint64_t(p.BaseIndexLocation) + p.NumIndexes > meshIndexes.size()) continue;
        // Three rows of four with the move in the last column: (ScaleXY, 0, 0, X), (0, ScaleXY, 0,
        // Y), (0, 0, ScaleZ, 0). That is 12 floats, the 48 bytes per letter used as the stride
        // below.
        transforms.insert(transforms.end(), {p.ScaleXY, 0, 0, p.X, 0, p.ScaleXY, 0, p.Y, 0, 0, p.ScaleZ, 0});
        ranges.insert(ranges.end(), {p.BaseIndexLocation, p.NumIndexes / 3 * 3});
    }
    if (ranges.empty() || transforms.size() * 4 > size_t(INT32_MAX)) {
        Why = QStringLiteral("has no letters to trace");
        return false;
    }
    const void* meshOf = mesh.data();
    // The mesh is recognized by the address and length of the font's data, without comparing
    // vertices. When only the places of the letters change, the two mesh buffers stay as they are.
    const bool meshChanged = FDXR_TextMeshOf != meshOf || FDXR_TextVertices.IsNil() || FDXR_TextIndexes.IsNil() ||
                             FDXR_TextVertices.nElements != int64_t(mesh.size());
    if (!meshChanged && transforms == FDXR_TextTransformData && ranges == FDXR_TextLetterRanges &&
        FDXR_TextTransforms.IsNotNil())
        return true;
    // A new buffer each time: the one before goes to the deferred releaser,
    // so a build of an earlier frame never reads a buffer being refilled.
    const auto upload = [&](TQMX_Renderer_VertexBuffer& B, const char* Name, size_t Bytes, int32_t Stride,
                            const void* Data) {
        if (B.VertexBuffer12) R.ReleaseAndNil_Interface(B.VertexBuffer12);
        return Succeeded(R.D3D12_CreateOrUpdate_VertexBuffer_WaitFor(
            FBasicObjectName + QLatin1String(Name), &B, int32_t(Bytes), Stride, Data,
            GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, nullptr, false, nullptr, false, 0, true));
    };
    // Forgotten before the uploads, so that after a failure the next call can't match the old
    // layout and tries again.
    FDXR_TextMeshOf = nullptr;
    FDXR_TextTransformData.clear();
    FDXR_TextLetterRanges.clear();
    if (meshChanged &&
        (!upload(FDXR_TextVertices, "[DXR_LetterVertices]", mesh.size() * sizeof(TQMX_3DMesh_Vertex_NTB),
                 int32_t(sizeof(TQMX_3DMesh_Vertex_NTB)), mesh.data()) ||
         !upload(FDXR_TextIndexes, "[DXR_LetterIndexes]", meshIndexes.size() * 4, 4, meshIndexes.data()))) {
        Why = QStringLiteral("could not upload its letters");
        return false;
    }
    // The transforms are uploaded whenever this point is reached, even if just the index ranges
    // changed.
    if (!upload(FDXR_TextTransforms, "[DXR_LetterTransforms]", transforms.size() * 4, 48, transforms.data())) {
        Why = QStringLiteral("could not upload its letters' places");
        return false;
    }
    FDXR_TextMeshOf = meshOf;
    FDXR_TextTransformData = std::move(transforms);
    FDXR_TextLetterRanges = std::move(ranges);
    // Counted after the new data is in place; the higher number changes the geometry key, so the
    // structure is built from these buffers.
    FDXR_MeshWrites.fetch_add(1);
    return true;
}

// Drops the geometry on unload. It waits for the record's mutex, so a scene that is reading the
// record finishes first. With the key and the caches cleared, the next preparation uploads and
// builds from the start.
void TQMX_D3D_Image::dxrReleaseGeometry() {
    {
        std::lock_guard<std::mutex> guard(FDXR_OwnRecord_CS);
        FDXR_OwnRecord.Reset();
        FDXR_OwnRecord.RAS_Generator_TLAS.Reset(true, true);
    }
    FDXR_GeometryKey = TDXR_GeometryKey{};
    for (TQMX_Renderer_VertexBuffer* b : {&FDXR_TextVertices, &FDXR_TextIndexes, &FDXR_TextTransforms}) {
        // The renderer's release is deferred, so a frame still on the GPU can finish with the
        // buffer. SetToNil then clears what is left of the description.
        if (FAssigned_Renderer && b->VertexBuffer12) FAssigned_Renderer->ReleaseAndNil_Interface(b->VertexBuffer12);
        b->SetToNil();
    }
    FDXR_TextMeshOf = nullptr;
    FDXR_TextTransformData.clear();
    FDXR_TextLetterRanges.clear();
}

namespace {

// A static inside a function is made at its first use, so the lookup can be set from other static
// code without regard to the order in which files are initialized.
std::mutex& drawerLookupLock() {
    static std::mutex lock;
    return lock;
}
TQMX_DXR_DrawerAt& drawerLookup() {
    static TQMX_DXR_DrawerAt lookup;
    return lookup;
}
// Mirrors whether a lookup is set, so that the frequent test in QMX_DXR_HasDrawerLookup needs no
// lock. The answer can be outdated a moment later, which is why QMX_DXR_DrawerAt tests again under
// the lock.
std::atomic<bool> drawerLookupSet{false};
const void* drawerLookupOwner = nullptr;

}  // namespace

// Replaces whatever was set before. Owner serves as a mark for QMX_DXR_ClearDrawerAt and is
// compared but not dereferenced.
void QMX_DXR_SetDrawerAt(TQMX_DXR_DrawerAt DrawerAt, const void* Owner) {
    std::lock_guard<std::mutex> guard(drawerLookupLock());
    drawerLookupSet.store(bool(DrawerAt));
    drawerLookup() = std::move(DrawerAt);
    drawerLookupOwner = Owner;
}

void QMX_DXR_ClearDrawerAt(const void* Owner) {
    std::lock_guard<std::mutex> guard(drawerLookupLock());
    // When a new owner has set its lookup in the meantime, the late clearing by the old one must
    // not take it away.
    if (drawerLookupOwner != Owner) return;
    drawerLookupSet.store(false);
    drawerLookup() = nullptr;
    drawerLookupOwner = nullptr;
}

bool QMX_DXR_HasDrawerLookup() { return drawerLookupSet.load(); }

// The lookup runs under the lock, so once QMX_DXR_ClearDrawerAt has returned, no call into the
// cleared function is still running. The function itself must not call back into these setters or
// this getter, because the mutex isn't recursive. The lock doesn't cover the returned drawer, so
// keeping that alive is up to others.
TQMX_Object_Drawer* QMX_DXR_DrawerAt(int32_t Address) {
    std::lock_guard<std::mutex> guard(drawerLookupLock());
    return drawerLookup() ? drawerLookup()(Address) : nullptr;
}
