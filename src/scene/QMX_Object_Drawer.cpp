/*
 * Keeps one object's screen image and supplies the matrices it is drawn with. PrepareWorldMatrix
 * writes the object's world matrices into the shared object status, while PrepareCameraAndView
 * fills one camera record per head, with finishHeadCamera adding the stereo and headset changes.
 * The draw and query methods run later: they check the same conditions, copy a head's record under
 * the lock and hand the copy to the image. A head therefore has to be prepared before it can be
 * drawn, and a draw for a head without a record is refused. The status structures are borrowed by
 * pointer, the image is owned.
 */
#include "scene/QMX_Object_Drawer.h"

#include "timeline/LiveClock_Streams.h"

#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"
#include "scene/QMX_D3D_Image_DrawKit.h"

#include <algorithm>

namespace {

// Pi / 180, so 90 degrees become about 1.5708 radians.
constexpr float cDrawerDegToRad = 0.017453292519943295f;

// A x B (A applied first), in the foundation's argument order.
TD3DXMATRIX drawerTimes(const TD3DXMATRIX& A, const TD3DXMATRIX& B) { return D3D_MatrixMultiply(B, A); }

// In PrepareCameraAndView these values make slot 0 use the plain scene camera, without the
// preset's per-head zoom, offsets and angles.
bool drawerIsDirect(TQMX_MultiheadVisibility V) {
    return V == mvDirectBothEyes || V == mvDirectLeftEye || V == mvDirectRightEye;
}

// The source is a flat array stored row after row: its element 7 lands in row 1, column 3. Nothing
// is transposed on the way.
TD3DXMATRIX drawerMatrix(const ZEL_OpenVR_Matrix& M) {
    TD3DXMATRIX r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r.m[row][col] = M.m[4 * row + col];
    return r;
}

}  // namespace

// The headset's eyes for this preparation: index 0 the left, 1 the right.
struct TQMX_ObjectDrawer_HeadsetEyes {
    // Filled only after EyeMatrixes has succeeded. Otherwise finishHeadCamera receives a null
    // pointer in place of this structure, so unfilled matrices are not read.
    TD3DXMATRIX Projection[2];
    TD3DXMATRIX View[2];
};

// Both results are set to zero first, so a null preset means no shift. With an eye separation of
// 6, a percentage of 50 and a convergence of 2, the results are 3 and 6: the percentage scales the
// convergence too.
void QMX_Stereo3DActiveValues(TQMX_MultiAdapterPresentationConfiguration_Preset* Preset, float& Separation,
                              float& Convergence) {
    Separation = Convergence = 0;
    if (!Preset) return;
    // No stereo driver handle exists here: the preset's own values.
    Separation = Preset->FStereo3D_EyeSeparation * Preset->FStereo3D_SeparationPercentage / 100.0f;
    Convergence = Separation * Preset->FStereo3D_Convergence;
}

// FObject_Local owns the image; FScreenImage and FObject only point at it. The two status pointers
// are stored without taking ownership, so the records must outlive their use here. Address 12
// gives the keeper the name "12i".
TQMX_Object_Drawer::TQMX_Object_Drawer(TQMX_D3D_Renderer* AAssigned_Renderer, int32_t AAddress,
                                       TMirevo_CompleteObjectDeviceStatus* aObjectStatus,
                                       TMirevo_CompleteSceneDeviceStatus* aSceneStatus)
    : TQMX_Object_Keeper(AAssigned_Renderer, QString::number(AAddress) + QStringLiteral("i")),
      Used_Object_Status(aObjectStatus),
      Used_Scene_Status(aSceneStatus),
      Used_Scene_Address(AAddress),
      FAddress(AAddress) {
    std::unique_ptr<TQMX_D3D_Image> image = TQMX_D3D_Image::CreateForObjectDrawer(AAssigned_Renderer, this);
    FScreenImage = image.get();
    FObject = FScreenImage;
    FObject_Local = std::move(image);
    // Only the final matrix starts as identity here. The basic one is reset by
    // PrepareWorldMatrix(true).
    if (Used_Object_Status) Used_Object_Status->Actual_WorldMatrix = D3D_MatrixIdentity();
    if (AAssigned_Renderer) {
        FAlphaOffset = float(AAssigned_Renderer->AlphaOffset());
        OneMinusAlphaOffset = 1.0f - FAlphaOffset;
    }
}

// The clock goes back first, then the records go under their lock. Both plain pointers are cleared
// before the image is destroyed, so neither still points at it while it unloads.
TQMX_Object_Drawer::~TQMX_Object_Drawer() {
    releaseAutoscrollerClock();
    {
        std::lock_guard<std::mutex> guard(FPerHeadData_CS);
        FPerHeadDrawData.clear();
    }
    // The image unloads inside the access area, which the keeper frees after
    // it.
    FObject = nullptr;
    FScreenImage = nullptr;
    FObject_Local.reset();
}

// Asking for index 3 of an empty list creates four records. The pointer stays usable after the
// lock is released, because growth at the end moves no record and the list is emptied only in the
// destructor.
TQMX_ObjectDrawer_PerHeadDrawData* TQMX_Object_Drawer::GetPerHeadData(int Index) {
    std::lock_guard<std::mutex> guard(FPerHeadData_CS);
    Index = std::max(Index, 0);
    if (size_t(Index) >= FPerHeadDrawData.size()) {
        FPerHeadDrawData.resize(size_t(Index) + 1);
        FPerHeadDrawData.back().DrawObject = false;
    }
    return &FPerHeadDrawData[size_t(Index)];
}

int TQMX_Object_Drawer::PerHeadDataCount() {
    std::lock_guard<std::mutex> guard(FPerHeadData_CS);
    return int(FPerHeadDrawData.size());
}

// Each new factor is put in front of W, so the object passes through them in reverse order of the
// code: scale, move by -C, rotate, move by P + C, then the matrix W held before. The centre point
// thus stays fixed under rotation: with P.x = 10, C.x = 1 and a half turn about Z, x = 1 goes to
// 0, stays 0 and ends at 11, while x = 2 ends at 10.
void TQMX_Object_Drawer::PrepareWorldMatrix(bool Reset) {
    if (!Used_Object_Status) return;
    TMirevo_CompleteObjectDeviceStatus& st = *Used_Object_Status;
    const TD3DXVECTOR3 P = st.S.Pos;
    const TD3DXVECTOR3 C = st.S.FadeParametersStatus.Centerpoint;
    const TD3DXVECTOR3 R = st.S.Rotation;
    // W is the status's basic world matrix itself: the result builds on
    // what it held (identity when Reset).
    TD3DXMATRIX& W = st.Actual_WorldMatrix_Basic;
    if (Reset) W = D3D_MatrixIdentity();
    // The status keeps the intermediate stages as well, each copied before the next factor joins.
    // Moving one of these assignments changes which factors its readers get.
    st.Actual_BaseWorldMatrix = W;
    W = drawerTimes(D3D_MatrixTranslation(P.x + C.x, P.y + C.y, P.z + C.z), TD3DXMATRIX(W));
    st.Actual_BaseCenterpointTranslationWorldMatrix = W;

    // The product Ra x Rb x Rc x W for the order named a, b, c; an axis
    // without angle adds no matrix.
    const auto rot = [&](char Axis, const TD3DXMATRIX& M) -> TD3DXMATRIX {
        // The X and Y angles are negated, the Z angle is not. Changing one sign reverses the
        // turning direction for stored rotations about that axis.
        switch (Axis) {
            case 'X':
                return R.x != 0 ? drawerTimes(D3D_MatrixRotationX(-R.x * cDrawerDegToRad), M) : M;
            case 'Y':
                return R.y != 0 ? drawerTimes(D3D_MatrixRotationY(-R.y * cDrawerDegToRad), M) : M;
            default:
                return R.z != 0 ? drawerTimes(D3D_MatrixRotationZ(R.z * cDrawerDegToRad), M) : M;
        }
    };
    // Stays null for a value outside the six orders; the angles are then ignored and W keeps only
    // its translation so far.
    const char* order = nullptr;
    switch (st.S.SetParametersStatus.RotationOrder) {
        case roZYX:
            order = "ZYX";
            break;
        case roZXY:
            order = "ZXY";
            break;
        case roYXZ:
            order = "YXZ";
            break;
        case roYZX:
            order = "YZX";
            break;
        case roXZY:
            order = "XZY";
            break;
        case roXYZ:
            order = "XYZ";
            break;
    }
    // Built from the right: the last named axis is nearest to W.
    if (order) {
        // For "ZYX" the innermost call gives X x W, the next Y x X x W, the last Z x Y x X x W, so
        // the rotation about Z acts on the object first.
        const TD3DXMATRIX rotated = rot(order[0], rot(order[1], rot(order[2], W)));
        W = rotated;
    }

    // Undoes the C part of the earlier translation ahead of the rotation. A zero centre point
    // would only add an identity matrix.
    if (C.x != 0 || C.y != 0 || C.z != 0) W = drawerTimes(D3D_MatrixTranslation(-C.x, -C.y, -C.z), TD3DXMATRIX(W));
    st.Actual_BaseTranslationRotationWorldMatrix = W;
    TD3DXVECTOR3& S = st.S.Scale;
    // At unit scale W is already complete, so it equals the translation and rotation stage stored
    // just above.
    if (S.x == 1 && S.y == 1 && S.z == 1) return;
    // S refers to the status itself, so the tiny value replaces the zero there too and later
    // readers see it. It keeps the scaling matrix invertible, which a zero on its diagonal would
    // prevent.
    if (S.x == 0) S.x = 1.0e-8f;
    if (S.y == 0) S.y = 1.0e-8f;
    if (S.z == 0) S.z = 1.0e-8f;
    W = drawerTimes(D3D_MatrixScaling(S.x, S.y, S.z), TD3DXMATRIX(W));
    // Actual_WorldMatrix is the preparation's.
}

// For each head slot 0 gets the head's own camera and slot 1 the plain scene camera with the
// content viewport's ratio. The two zoom parameters act on slot 1 only. Both slots then share the
// view calculation and finishHeadCamera.
void TQMX_Object_Drawer::PrepareCameraAndView(TQMX_MultiheadVisibility MultiheadVisibility,
                                              const TMirevo_CompleteSceneDeviceStatus* Scene_Status,
                                              bool /*RenderingToRendertargettexture*/, float ZoomFactorX,
                                              float ZoomFactorY) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    // Leaving here keeps the records and Actual_Camera of the last completed preparation.
    if (!R || !R->RendererInitialized() || !Scene_Status) return;
    const TMirevo_SceneFadeParameters& fade = Scene_Status->S.FadeParametersStatus;
    // OpenVR running for the active scene: the headset's eyes for this
    // scene's planes.
    TQMX_ObjectDrawer_HeadsetEyes eyes;
    bool headset = false;
    TZEL_OpenVR_Manager* vr = R->ZEL_OpenVR_Manager();
    if (vr && Used_Scene_IsActive.load() && vr->Active()) {
        // Has to come before EyeMatrixes, so that the projections read there use this scene's near
        // and far planes.
        vr->UpdateEyeProjectionMatrixes(fade.NearPlane, fade.FarPlane);
        ZEL_OpenVR_Matrix projection[2], view[2];
        headset = vr->EyeMatrixes(projection, view);
        for (int e = 0; headset && e < 2; ++e) {
            eyes.Projection[e] = drawerMatrix(projection[e]);
            eyes.View[e] = drawerMatrix(view[e]);
        }
    }
    const bool multihead = R->ActuallyUsingMultiheadMode();
    TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
        R->AdapterConfigurator() ? R->AdapterConfigurator()->CurrentPreset_Rendered() : nullptr;
    // Without multi-head mode or a preset one head is prepared, and a preset that reports no
    // adapters still gets one.
    const int heads = multihead && preset ? std::max(preset->GetAdaptersCount(), 1) : 1;
    // Worked on in the drawer's own copy: other objects of the scene read the
    // shared record at the same time.
    TCameraCompleteStatus cam = Scene_Status->S.Camera;

    for (int i = 0; i < heads; ++i) {
        TQMX_ObjectDrawer_PerHeadDrawData& head = *GetPerHeadData(i);
        for (int j = 0; j < 2; ++j) {
            TD3DXMATRIX projection;
            TD3DXMATRIX M;
            TD3DXVECTOR3 position;
            // Starts again from the scene's angle for each slot, so the head's angle changes in
            // slot 0 do not carry over into slot 1.
            float angle = fade.ViewingAngle;
            if (drawerIsDirect(MultiheadVisibility) || j == 1) {
                projection = j == 1 ? D3D_MatrixPerspectiveFovLH_Offset(
                                          fade.NearPlane, fade.FarPlane, angle * cDrawerDegToRad,
                                          mIsRenderingContentViewportRatio, ZoomFactorX, ZoomFactorY, 0, 0)
                                    : D3D_MatrixPerspectiveFovLH(fade.NearPlane, fade.FarPlane, angle * cDrawerDegToRad,
                                                                 R->AspectRatio_Screen_Corrected());
                M = cam.Camera_Matrix;
                position = cam.Camera.Pos;
            } else {
                TPointF zoom{1, 1};
                TPointF offset{0, 0};
                TD3DXVECTOR3 rotationOffset;
                position = cam.Camera.Pos;
                if (multihead && preset) {
                    zoom = preset->GetOffset_ViewZoom(i);
                    if (preset->FEnable_UserViewportZoomFactor) {
                        zoom.x *= preset->FUserViewportZoomFactor.x;
                        zoom.y *= preset->FUserViewportZoomFactor.y;
                    }
                    offset = preset->GetOffset_ViewPlanePosition(i);
                    // The user's offset is added before the per-head zoom scales the sum: 0.1 from
                    // the preset plus 0.2 from the user at a per-head zoom of 2 gives 0.6. The
                    // user's viewport zoom and the renderer's scaling factor change the zoom only.
                    if (preset->FEnable_UserViewportPositionOffset) {
                        offset.x += preset->FUserViewportPositionOffset.x;
                        offset.y += preset->FUserViewportPositionOffset.y;
                    }
                    if (preset->FEnable_UserPerHeadZoomFactor) {
                        zoom.x *= preset->FUserPerHeadZoomFactor.x;
                        zoom.y *= preset->FUserPerHeadZoomFactor.y;
                        offset.x *= preset->FUserPerHeadZoomFactor.x;
                        offset.y *= preset->FUserPerHeadZoomFactor.y;
                    }
                    // The head's offset is added before the user's factor applies: a scene angle
                    // of 40 with an offset of 5 and a factor of 1.2 gives 54 degrees.
                    angle = (fade.ViewingAngle + preset->GetOffset_CamViewingAngle(i)) *
                            (preset->FEnable_UserCameraViewingAngle ? preset->FUserCameraViewingAngle : 1.0f);
                    rotationOffset = D3D_Vec3Scale(preset->GetOffset_CamDirection(i), cDrawerDegToRad);
                    // The position offset is added as it is, without being turned by the camera's
                    // rotation.
                    position = D3D_Vec3Add(cam.Camera.Pos, preset->GetOffset_CamPosition(i));
                }
                // Applies without a preset as well, where the zoom is still 1.
                zoom.x *= R->ViewPortScalingFactor();
                zoom.y *= R->ViewPortScalingFactor();
                projection = D3D_MatrixPerspectiveFovLH_Offset(fade.NearPlane, fade.FarPlane, angle * cDrawerDegToRad,
                                                               R->AspectRatio_Screen_Corrected(), float(zoom.x),
                                                               float(zoom.y), float(offset.x), float(offset.y));
                cam.Camera_crX = rotationOffset.x;
                cam.Camera_crY = rotationOffset.y;
                cam.Camera_crZ = rotationOffset.z;
                // The product is X x Y x Z x camera matrix: the head's own turn acts first, within
                // the camera's frame, and the scene camera's orientation follows.
                M = drawerTimes(D3D_MatrixRotationX(cam.Camera_crX),
                                drawerTimes(D3D_MatrixRotationY(cam.Camera_crY),
                                            drawerTimes(D3D_MatrixRotationZ(cam.Camera_crZ), cam.Camera_Matrix)));
            }
            head.Actual_Camera_ViewingAngle = angle;
            head.Actual_Camera_Projection_Matrix[j] = projection;
            // Must be set before finishHeadCamera, which scales the stereo shift with it. An angle
            // of 28 gives 1 and 56 gives 0.5; angles below 1 count as 1, which limits the factor
            // to 28 and avoids a division by zero.
            head.Actual_Camera_ViewingAngle_SperarationFactor = 28.0f / std::max(angle, 1.0f);
            cam.Camera_PositionVector = position;
            // The direction of this head's camera first: the target looks
            // along it (never along the one an earlier object or head left).
            cam.Camera_DirectionVector = D3D_Vec3TransformAffine(D3D_Vector3(0, 0, 2), M);
            cam.Camera_TargetVector = D3D_Vec3Add(position, cam.Camera_DirectionVector);
            cam.Camera_UpVector = D3D_Vec3TransformAffine(D3D_Vector3(0, 1, 0), M);
            head.Actual_Camera_View_Matrix[j] =
                D3D_MatrixLookAtLH(position, cam.Camera_TargetVector, cam.Camera_UpVector, 0);
            // Comes last because it changes the stored projection and view in place.
            finishHeadCamera(head, i, j, preset, multihead, headset ? &eyes : nullptr);
        }
    }
    // Slot 1 of the last head wrote the vectors last, so they describe the camera without head
    // offsets. The three camera angles are those of the last slot 0, or the scene's own in a
    // direct mode.
    Actual_Camera = cam;
}

// Works on matrices already stored in the record: first the projection for stereo, then the view
// for the headset, and finally the copy of the finished projection.
void TQMX_Object_Drawer::finishHeadCamera(TQMX_ObjectDrawer_PerHeadDrawData& Head, int HeadIndex, int Slot,
                                          TQMX_MultiAdapterPresentationConfiguration_Preset* Preset, bool MultiheadMode,
                                          const TQMX_ObjectDrawer_HeadsetEyes* Headset) {
    TD3DXMATRIX& P = Head.Actual_Camera_Projection_Matrix[Slot];
    const TQMX_Renderer_HeadEyeType eye = Preset ? Preset->GetEyeType(HeadIndex) : etMonoEye;
    // The headset counts only with all of these at once; the view change below relies on this test
    // for its non-null Headset.
    const bool vrPreset = MultiheadMode && Preset && Preset->FVR_Enabled && Headset;
    // A head that is neither eye gets -1 and so takes neither a projection nor a view from the
    // headset.
    const int eyeIndex = eye == etStereo3DLeftEye ? 0 : eye == etStereo3DRightEye ? 1 : -1;
    // Stereo: a preset of two heads with stereo on. With the headset's eye
    // projection wanted, each eye head takes the headset's own; otherwise
    // each eye's picture is moved by the preset's separation and
    // convergence, scaled by the head's separation factor.
    if (MultiheadMode && Preset && Preset->FStereo3D_Enable && Preset->GetAdaptersCount() == 2) {
        if (vrPreset && Preset->FVR_UseEyeProjectionFromHMD) {
            if (eyeIndex >= 0) P = Headset->Projection[eyeIndex];
        } else {
            float separation = 0, convergence = 0;
            QMX_Stereo3DActiveValues(Preset, separation, convergence);
            const float factor = Head.Actual_Camera_ViewingAngle_SperarationFactor;
            if (eye == etStereo3DRightEye) {
                // With row vectors the entry in row 2 is multiplied by depth and divided by it
                // again, a shift equal at all depths; the one in row 3 fades with distance. For
                // separation 3, convergence 6 and factor 0.5 the right eye gets +1.5 and -3, the
                // left eye the opposite. Slot 1 takes the convergence part only.
                if (Slot == 0) P(2, 0) += separation * factor;
                P(3, 0) -= convergence * factor;
            } else if (eye == etStereo3DLeftEye) {
                if (Slot == 0) P(2, 0) -= separation * factor;
                P(3, 0) += convergence * factor;
            }
        }
    }
    // The headset's view follows the scene camera's: the head moves within
    // the scene.
    if (vrPreset && eyeIndex >= 0)
        Head.Actual_Camera_View_Matrix[Slot] =
            drawerTimes(Head.Actual_Camera_View_Matrix[Slot], Headset->View[eyeIndex]);
    // Taken after the stereo or headset change, so the copy includes it.
    Head.Actual_Camera_Projection_Matrix_Original[Slot] = P;
    // No upscaler instance exists, so no jitter is applied.
}

// Does nothing when no clock is held, so the unload path and the destructor can both call it.
void TQMX_Object_Drawer::releaseAutoscrollerClock() {
    // Once the live clocks are gone (the end of the program) their slaves
    // went with them: only the reference is dropped.
    if (FAutoscrollerClock && GlobalLiveClockStreamManager) TLiveClockStream_Slave::ReleaseRef(FAutoscrollerClock);
    FAutoscrollerClock = nullptr;
}

// Once made, the clock is kept even if speed and repeats drop to zero; it then runs at rate 0
// until the object unloads or the drawer is destroyed.
void TQMX_Object_Drawer::UpdateAutoscrollerClock() {
    const bool loaded = FScreenImage && FScreenImage->FObjectLoaded.load();
    if (!loaded || !Used_Object_Status) {
        releaseAutoscrollerClock();
        return;
    }
    const TMirevo_FadeParametersStatus& F = Used_Object_Status->S.FadeParametersStatus;
    if (!FAutoscrollerClock) {
        // Either value is enough: speed 0 with 3 repeats still makes a clock, speed 0 with 0
        // repeats does not.
        if (F.Autoscroller_Speed == 0 && F.Autoscroller_Repeats <= 0) return;
        TLiveClockStreamManager* streams = GlobalLiveClockStreamManager;
        TLiveClockStream* stream0 = streams ? streams->LiveClockStream(0) : nullptr;
        TLiveClockStream_Slave* slave = nullptr;
        // Address 12 asks for a slave named "AS12". If stream 0 is absent or the slave is refused,
        // the member stays null and the next call tries again.
        if (!stream0 || !stream0->SlaveClockStream_Add(QStringLiteral("AS") + QString::number(FAddress), slave) ||
            !slave)
            return;
        FAutoscrollerClock = slave;
        FAutoscrollerClock->SetStatus(msPlaying);
    }
    // Passed on at each call, so a changed speed reaches an existing clock at the next
    // preparation.
    FAutoscrollerClock->SetSpeedRate(F.Autoscroller_Speed);
    FAutoscrollerClock->ZELNET_Sync_SendStatus_Periodically();
}

bool TQMX_Object_Drawer::PrepareDrawing() {
    UpdateAutoscrollerClock();
    // A negative number sets no start frame. With 100, frame 99 is not prepared and frame 100 is.
    const int64_t first = ObjectFirstDrawAtRenderFrameNr.load();
    if (FScreenImage && (first < 0 || (FAssigned_Renderer && int64_t(FAssigned_Renderer->FrameNr()) >= first))) {
        // The loader holds the object exclusively while it loads: then the
        // object is not ready for this frame (the draw skips it as well).
        if (const TQMX_ObjectReadAccess access(*FScreenImage, 0); access) return FScreenImage->PrepareDrawing();
    }
    // Reached on each path that did not enter the image's own preparation, so the flag from an
    // earlier frame cannot pass for this one.
    if (FScreenImage) FScreenImage->FPreparedForDrawing.store(false);
    return false;
}

// Raises the first-draw marks for the frame and both eyes again. Called after some of a frame's
// draws, it would make a later one count as the first.
void TQMX_Object_Drawer::PreparePerFrameData() {
    if (!FScreenImage) return;
    FScreenImage->FIsFirstTimeDrawingInThisFrame.store(true);
    FScreenImage->FIsFirstTimeDrawingInThisFrameForEye[0].store(true);
    FScreenImage->FIsFirstTimeDrawingInThisFrameForEye[1].store(true);
    FScreenImage->FShaderLightShadowMaps.ClearFrameFlags();
}

// True means that the image was asked to draw; the outcome of that call is not reported.
bool TQMX_Object_Drawer::Draw() {
    if (!DrawObject.load() || !FScreenImage) return false;
    FScreenImage->Draw();
    return true;
}

// The record is copied under the lock, so the draw itself runs without holding it. Unlike
// GetPerHeadData this does not grow the list: an index beyond the prepared heads returns false and
// leaves Head unchanged.
bool TQMX_Object_Drawer::headToDrawIn(int HeadIndex, TQMX_ObjectDrawer_PerHeadDrawData& Head) {
    if (!DrawObject.load() || !FScreenImage || !Used_Object_Status) return false;
    const int64_t first = ObjectFirstDrawAtRenderFrameNr.load();
    if (first >= 0 && FAssigned_Renderer && int64_t(FAssigned_Renderer->FrameNr()) < first) return false;
    std::lock_guard<std::mutex> guard(FPerHeadData_CS);
    const size_t index = size_t(std::max(HeadIndex, 0));
    if (index >= FPerHeadDrawData.size()) return false;
    Head = FPerHeadDrawData[index];
    return true;
}

bool TQMX_Object_Drawer::DrawInHead(TQMX_ImageObjectDrawKit& Kit, int HeadIndex, float Alpha) {
    TQMX_ObjectDrawer_PerHeadDrawData head;
    if (!headToDrawIn(HeadIndex, head)) return false;
    // Into another object's render target: through the camera made for it.
    if (Kit.IntoRenderTarget()) {
        // Only the local copy changes; the stored record keeps both slots for the following draws
        // into heads.
        head.Actual_Camera_View_Matrix[0] = head.Actual_Camera_View_Matrix[1];
        head.Actual_Camera_Projection_Matrix[0] = head.Actual_Camera_Projection_Matrix[1];
        head.Actual_Camera_Projection_Matrix_Original[0] = head.Actual_Camera_Projection_Matrix_Original[1];
    }
    const bool drawn = FScreenImage->DrawInHead(Kit, head, *Used_Object_Status, Alpha);
    // The frame number and the flag change only after a successful draw, so a refused one leaves
    // the last drawn frame in place.
    if (drawn) {
        FDrawnSomethingThisCall.store(true);
        if (FAssigned_Renderer) ObjectDrawnAtRenderFrameNr.store(int64_t(FAssigned_Renderer->FrameNr()));
    }
    return drawn;
}

// Key continues the caller's value. Each condition is mixed in before it can end the method, so a
// condition that flips also changes the key. Returning true with WillDraw false means the key is
// complete and the object draws nothing.
bool TQMX_Object_Drawer::StillDrawKey(int HeadIndex, float Alpha, uint64_t& Key, bool& WillDraw) {
    // The gates of DrawInHead, each one in the key.
    WillDraw = false;
    Key = QMX_MixPictureKey(Key, uint64_t(reinterpret_cast<uintptr_t>(FScreenImage)));
    Key = QMX_MixPictureKey(Key, uint64_t(reinterpret_cast<uintptr_t>(Used_Object_Status)));
    const bool draws = DrawObject.load() && FScreenImage && Used_Object_Status;
    Key = QMX_MixPictureKey(Key, uint64_t(draws));
    if (!draws) return true;
    const int64_t first = ObjectFirstDrawAtRenderFrameNr.load();
    const bool later = first >= 0 && FAssigned_Renderer && int64_t(FAssigned_Renderer->FrameNr()) < first;
    Key = QMX_MixPictureKey(Key, uint64_t(later));
    if (later) return true;
    if (!FAssigned_Renderer) return false;
    TQMX_ObjectDrawer_PerHeadDrawData head;
    {
        // The lock covers the size check and the copy, and is released before the image is asked.
        std::lock_guard<std::mutex> guard(FPerHeadData_CS);
        const size_t index = size_t(std::max(HeadIndex, 0));
        Key = QMX_MixPictureKey(Key, uint64_t(index < FPerHeadDrawData.size()));
        if (index >= FPerHeadDrawData.size()) return true;
        head = FPerHeadDrawData[index];
    }
    return FScreenImage->StillDrawKey(*FAssigned_Renderer, head, *Used_Object_Status, Alpha, Key, WillDraw);
}

bool TQMX_Object_Drawer::CoversHeadAsBefore(TQMX_ImageObjectDrawKit& Kit, int HeadIndex, float Alpha) {
    TQMX_ObjectDrawer_PerHeadDrawData head;
    // Drawing into a render target is refused outright, so slot 0 needs no replacement as in
    // DrawInHead.
    if (Kit.IntoRenderTarget() || !headToDrawIn(HeadIndex, head)) return false;
    return FScreenImage->CoversHeadAsBefore(Kit, head, *Used_Object_Status, Alpha);
}

bool TQMX_Object_Drawer::DrawMayTestDepth() {
    // Not drawn at all tests nothing.
    if (!DrawObject.load() || !FScreenImage || !Used_Object_Status) return false;
    return FScreenImage->DrawMayTestDepth(*Used_Object_Status);
}

void TQMX_Object_Drawer::Reset_Actuals() {
    if (FScreenImage) FScreenImage->ResetStatisticPointers();
}
