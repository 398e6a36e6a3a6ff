// What a preset derives from its heads: the warps and soft-edge masks they
// use, the binding of a head's mask textures, copying and comparing heads,
// and the renderer's re-initialisation check.

#include "foundation/Global_Helpers.h"
#include "foundation/ZEL_Services.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"

#include <cstring>

namespace {

// Binds each head of a preset to the warps and soft-edge masks it names, and refreshes, copies,
// compares or renames those bindings. A head stores names; the getters turn a name into an object
// on first use, through the managers that the service hooks supply, and keep the pointer in the
// head. Code that changes such a mask or mask-warp name resets its pointer to null, which makes
// the next getter call look it up again. FAccessCS guards the head list, and FHeadCacheCS, taken
// after it, guards the pointers, since the getters fill them under mere read access.
// SetSoftedgeTextures instead asks the mask manager by head and area and binds the textures for
// drawing.
TQMX_WarpConfiguration_Manager* DerivedWarpManager() {
    return CallOr(MultiheadServices().RendererWarpManager, static_cast<TQMX_WarpConfiguration_Manager*>(nullptr));
}

// The fallback given to CallOr is nullptr, so callers have to test the result before using it.
TQMX_SoftedgeMaskConfiguration_Manager* DerivedMaskManager() {
    return CallOr(MultiheadServices().RendererSoftedgeMaskManager,
                  static_cast<TQMX_SoftedgeMaskConfiguration_Manager*>(nullptr));
}

// The centre is left out because masks and mask warps are kept for the four borders. The order
// matters: SetSoftedgeTextures fills its output array in this sequence, whatever the numeric
// values of the areas are.
constexpr TQMX_ViewportSoftedgeArea cDerivedBorderAreas[] = {vsaLeft, vsaRight, vsaTop, vsaBottom};

// Compares with plain ==, without a tolerance, so the smallest change of one factor makes two
// heads differ. A NaN in either side also makes them differ, because NaN equals nothing.
bool SameColorManagement(const TQMX_ColormanagementShaderStatus& A, const TQMX_ColormanagementShaderStatus& B) {
    return A.CalculationMode == B.CalculationMode && A.Brightness_Master == B.Brightness_Master &&
           A.Brightness_R == B.Brightness_R && A.Brightness_G == B.Brightness_G && A.Brightness_B == B.Brightness_B &&
           A.Contrast_Master == B.Contrast_Master && A.Contrast_R == B.Contrast_R && A.Contrast_G == B.Contrast_G &&
           A.Contrast_B == B.Contrast_B && A.ContrastKnee_Master == B.ContrastKnee_Master &&
           A.ContrastKnee_R == B.ContrastKnee_R && A.ContrastKnee_G == B.ContrastKnee_G &&
           A.ContrastKnee_B == B.ContrastKnee_B && A.Inversion_Master == B.Inversion_Master &&
           A.Inversion_R == B.Inversion_R && A.Inversion_G == B.Inversion_G && A.Inversion_B == B.Inversion_B &&
           A.GammaCorrectionFactor_Master == B.GammaCorrectionFactor_Master &&
           A.GammaCorrectionFactor_R == B.GammaCorrectionFactor_R &&
           A.GammaCorrectionFactor_G == B.GammaCorrectionFactor_G &&
           A.GammaCorrectionFactor_B == B.GammaCorrectionFactor_B &&
           A.SoftEdgeColorCorrection_EffectFactor[0] == B.SoftEdgeColorCorrection_EffectFactor[0] &&
           A.SoftEdgeColorCorrection_EffectFactor[1] == B.SoftEdgeColorCorrection_EffectFactor[1] &&
           A.SoftEdgeColorCorrection_EffectFactor[2] == B.SoftEdgeColorCorrection_EffectFactor[2];
}

// Compares the stored settings of two heads. The resolved mask and warp pointers take no part, so
// a head that has already been drawn still equals one whose names have not been looked up yet.
bool SamePresetHead(const TQMX_SingleAdapterPresentationConfiguration& A,
                    const TQMX_SingleAdapterPresentationConfiguration& B) {
    if (A.HeadID != B.HeadID || !SameTextNoCase(A.HeadDescription, B.HeadDescription) || A.HeadColor != B.HeadColor ||
        A.ViewportAdjustment != B.ViewportAdjustment || A.EyeType != B.EyeType || A.BlackHead != B.BlackHead)
        return false;
    // Offsets are compared exactly as well; an edit followed by its approximate reversal may still
    // count as a change.
    if (A.Offset_ViewPlanePosition != B.Offset_ViewPlanePosition || A.Offset_ViewZoom != B.Offset_ViewZoom ||
        A.Offset_CamDirection.x != B.Offset_CamDirection.x || A.Offset_CamDirection.y != B.Offset_CamDirection.y ||
        A.Offset_CamDirection.z != B.Offset_CamDirection.z || A.Offset_CamPosition.x != B.Offset_CamPosition.x ||
        A.Offset_CamPosition.y != B.Offset_CamPosition.y || A.Offset_CamPosition.z != B.Offset_CamPosition.z ||
        A.Offset_CamViewingAngle != B.Offset_CamViewingAngle)
        return false;
    // Runs over all five areas by their enum value, the centre included, whereas the mask names
    // further down exist for the borders.
    for (size_t a = 0; a < 5; ++a)
        if (A.Resulting_SoftedgeArea[a] != B.Resulting_SoftedgeArea[a] ||
            A.SoftedgeCorrection[a] != B.SoftedgeCorrection[a] ||
            A.SoftedgeManualOffset[a] != B.SoftedgeManualOffset[a])
            return false;
    // The name counts even while the warp is switched off on both heads, so two heads with unused
    // but different warp names are not the same.
    if (A.WarpEnabled != B.WarpEnabled || !SameTextNoCase(A.WarpName, B.WarpName)) return false;
    for (TQMX_ViewportSoftedgeArea Area : cDerivedBorderAreas) {
        const size_t a = size_t(Area);
        // Mask and mask-warp names are compared without regard to case, and the warp name again
        // counts whether or not the mask warp is enabled.
        if (!SameTextNoCase(A.SoftedgeMaskName[a], B.SoftedgeMaskName[a]) ||
            A.SoftedgeMaskWarpEnabled[a] != B.SoftedgeMaskWarpEnabled[a] ||
            !SameTextNoCase(A.SoftedgeMaskWarpName[a], B.SoftedgeMaskWarpName[a]))
            return false;
    }
    return SameColorManagement(A.ColorManagement, B.ColorManagement);
}

}  // namespace

// Copies in two stages: the source head goes into a local under the source's read access, which
// ends before this preset's write access begins. The locks of two presets are therefore not held
// together, so two presets copying from one another cannot block each other, and a copy within one
// preset does not ask for write access on top of its own read access. Returns false on a null
// source, a bad index or a refused lock, leaving the target as it was.
bool TQMX_MultiAdapterPresentationConfiguration_Preset::CopyHeadFrom(
    TQMX_MultiAdapterPresentationConfiguration_Preset* Source, int SourceNr, int DestNr) {
    if (!Source || DestNr < 0 || DestNr >= GetAdaptersCount() || SourceNr < 0 || SourceNr >= Source->GetAdaptersCount())
        return false;
    TQMX_SingleAdapterPresentationConfiguration Copy;
    {
        TQMXReadAccessGuard R(Source->FAccessCS);
        // The count is tested again because the list may have shrunk between the check above and
        // the moment this guard was obtained.
        if (!R.OwnsLock() || SourceNr >= int(Source->FAdapterConfigs.size())) return false;
        Copy = Source->FAdapterConfigs[size_t(SourceNr)];
    }
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || DestNr >= int(FAdapterConfigs.size())) return false;
    TQMX_SingleAdapterPresentationConfiguration& Dest = FAdapterConfigs[size_t(DestNr)];
    // The assigned configuration belongs to the target's place in the preset, so the target keeps
    // its own instead of taking the source's.
    Copy.AssignedConfiguration = Dest.AssignedConfiguration;
    // Cleared pointers make the getters resolve the copied names afresh for this head, rather than
    // carry over what the source had resolved.
    Copy.SoftedgeMaskActuallyAssignedConfiguration.fill(nullptr);
    Copy.SoftedgeMaskWarpActuallyAssignedConfiguration.fill(nullptr);
    // The assignment below overwrites the cached pointers too, hence the cache mutex, taken after
    // FAccessCS as in the getters.
    std::lock_guard Cache(FHeadCacheCS);
    Dest = Copy;
    return true;
}

// Tells whether two presets hold the same settings, first the preset-wide fields and then the
// heads by position. False does not prove a difference: it is also the answer for a null P or when
// either lock cannot be had. Comparing a preset with itself returns true before any lock is taken.
bool TQMX_MultiAdapterPresentationConfiguration_Preset::SameDataAs(
    TQMX_MultiAdapterPresentationConfiguration_Preset* P) {
    if (!P) return false;
    if (P == this) return true;
    TQMXReadAccessGuard R(FAccessCS);
    TQMXReadAccessGuard RP(P->FAccessCS);
    if (!R.OwnsLock() || !RP.OwnsLock()) return false;
    // Points are equal as far as TPointF's own != says so, while vectors are compared component by
    // component.
    const auto SamePoint = [](const TPointF& A, const TPointF& B) { return !(A != B); };
    const auto SameVector = [](const TD3DXVECTOR3& A, const TD3DXVECTOR3& B) {
        return A.x == B.x && A.y == B.y && A.z == B.z;
    };
    // The description is joined with line feeds and compared as one text, ignoring case.
    // Bookkeeping such as FReadOnly or FNameChangedSinceLastSaving is not part of the comparison.
    // The test of the two list sizes has to stay in here, because the loop over the heads relies
    // on it.
    const bool Same =
        SameTextNoCase(FName, P->FName) &&
        SameTextNoCase(FDescription.join(QLatin1Char('\n')), P->FDescription.join(QLatin1Char('\n'))) &&
        FAdapterConfigs.size() == P->FAdapterConfigs.size() && FNumHeads_Y == P->FNumHeads_Y && FMode == P->FMode &&
        FAspectratio_Preset_From_Project == P->FAspectratio_Preset_From_Project &&
        FAspectratio_Head_From_Project == P->FAspectratio_Head_From_Project &&
        FDrawSoftedgeMasks == P->FDrawSoftedgeMasks &&
        FAutomatic_SoftedgeMaskCalculation == P->FAutomatic_SoftedgeMaskCalculation &&
        FFitAspectRatioCF == P->FFitAspectRatioCF && FFit_ZoomToVPlanePositions == P->FFit_ZoomToVPlanePositions &&
        FAutomatic_ViewPlanePosition == P->FAutomatic_ViewPlanePosition && FAutomatic_Zoom == P->FAutomatic_Zoom &&
        FAutomatic_CamDirection == P->FAutomatic_CamDirection && FAutomatic_CamPosition == P->FAutomatic_CamPosition &&
        FAspectratio_CorrectionFactor == P->FAspectratio_CorrectionFactor &&
        FAspectratio_Preset == P->FAspectratio_Preset && FAspectratio_Head == P->FAspectratio_Head &&
        SamePoint(FAutoOffset_ViewPlanePosition, P->FAutoOffset_ViewPlanePosition) &&
        SamePoint(FAutoOffset_Zoom, P->FAutoOffset_Zoom) &&
        SameVector(FAutoOffset_CamDirection, P->FAutoOffset_CamDirection) &&
        SameVector(FAutoOffset_CamPosition, P->FAutoOffset_CamPosition) &&
        SamePoint(FResulting_SoftedgeOverlapping, P->FResulting_SoftedgeOverlapping) &&
        FSoftedgeCorrectionOffset == P->FSoftedgeCorrectionOffset &&
        FSoftedgeCorrectionOffsetY == P->FSoftedgeCorrectionOffsetY &&
        FSoftedgeCorrectionOffsetCenterBrightness == P->FSoftedgeCorrectionOffsetCenterBrightness &&
        FExpandView == P->FExpandView && FExpandView_From_Project == P->FExpandView_From_Project &&
        SamePoint(FUserViewportZoomFactor, P->FUserViewportZoomFactor) &&
        FEnable_UserViewportZoomFactor == P->FEnable_UserViewportZoomFactor &&
        SamePoint(FUserViewportPositionOffset, P->FUserViewportPositionOffset) &&
        FEnable_UserViewportPositionOffset == P->FEnable_UserViewportPositionOffset &&
        SamePoint(FUserPerHeadZoomFactor, P->FUserPerHeadZoomFactor) &&
        FEnable_UserPerHeadZoomFactor == P->FEnable_UserPerHeadZoomFactor &&
        FUserCameraViewingAngle == P->FUserCameraViewingAngle &&
        FEnable_UserCameraViewingAngle == P->FEnable_UserCameraViewingAngle &&
        FUserWorldScaling == P->FUserWorldScaling && FEnable_UserWorldScaling == P->FEnable_UserWorldScaling &&
        FStereo3D_Enable == P->FStereo3D_Enable &&
        FStereo3D_Mode_NVidia3DVisionDirectMode == P->FStereo3D_Mode_NVidia3DVisionDirectMode &&
        FStereo3D_Use_NVidia3DVision_EyeSettings == P->FStereo3D_Use_NVidia3DVision_EyeSettings &&
        FStereo3D_Convergence == P->FStereo3D_Convergence &&
        FStereo3D_SeparationPercentage == P->FStereo3D_SeparationPercentage &&
        FStereo3D_EyeSeparation == P->FStereo3D_EyeSeparation &&
        FStereo3D_Convergence_NvAPI == P->FStereo3D_Convergence_NvAPI &&
        FStereo3D_SeparationPercentage_NvAPI == P->FStereo3D_SeparationPercentage_NvAPI &&
        FStereo3D_EyeSeparation_NvAPI == P->FStereo3D_EyeSeparation_NvAPI && FVR_Enabled == P->FVR_Enabled &&
        FVR_UseEyeProjectionFromHMD == P->FVR_UseEyeProjectionFromHMD && FVR_Type == P->FVR_Type;
    if (!Same) return false;
    // Both lists have the same length by now, so one index serves both. Heads are matched by
    // position: the same heads in another order make the presets differ.
    for (size_t i = 0; i < FAdapterConfigs.size(); ++i)
        if (!SamePresetHead(FAdapterConfigs[i], P->FAdapterConfigs[i])) return false;
    return true;
}

// Marks the warps and masks in use for recalculation, head by head, and does nothing while no
// manager is assigned. The read access stays held over the whole walk, and the two getters called
// inside take it again, so the lock has to allow nested reading by one thread.
void TQMX_MultiAdapterPresentationConfiguration_Preset::ForceRecalAll_SoftedgeMasks_and_Warps() {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock() || !FAssigned_Manager) return;
    TQMX_WarpConfiguration_Manager* Warps = DerivedWarpManager();
    const int Heads = int(FAdapterConfigs.size());
    for (int h = 0; h < Heads; ++h) {
        const TQMX_SingleAdapterPresentationConfiguration& Head = FAdapterConfigs[size_t(h)];
        // An enabled warp that cannot be found by its name is passed over; the base warp does not
        // step in for it.
        if (Head.WarpEnabled) {
            if (TQMX_WarpConfiguration* Warp = Warps ? Warps->GetWarpByName(Head.WarpName) : nullptr)
                Warp->ForceRecalcAll(true);
        } else if (Head.ActuallyUsingSoftedge() && Warps) {
            // A head that uses soft edges without a warp of its own has the manager's base warp
            // recalculated instead.
            Warps->GetBaseWarp()->ForceRecalcAll(true);
        }
        // Borders without a resulting soft edge are skipped, so their masks are neither looked up
        // nor recalculated.
        for (TQMX_ViewportSoftedgeArea Area : cDerivedBorderAreas) {
            if (!Head.Resulting_SoftedgeArea[size_t(Area)]) continue;
            if (TQMX_SoftedgeMaskConfiguration* Mask = GetSoftedgeMaskConfiguration(h, Area))
                Mask->ForceRecalcAll(true);
            // The getter gives null for a mask warp that was never enabled, and then the mask
            // alone is recalculated.
            if (TQMX_WarpConfiguration* Warp = GetSoftedgeMaskWarpConfiguration(h, Area)) Warp->ForceRecalcAll(true);
        }
    }
}

// Resolves the mask on first use and returns the cached pointer afterwards. An index past the end
// falls back to the last head, so index 7 in a preset of three heads gives head 2; a negative
// index, an empty preset or an area out of range gives nullptr.
TQMX_SoftedgeMaskConfiguration* TQMX_MultiAdapterPresentationConfiguration_Preset::GetSoftedgeMaskConfiguration(
    int Index, TQMX_ViewportSoftedgeArea Area) {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock() || FAdapterConfigs.empty() || Index < 0 || Area < vsaCenter || Area > vsaBottom) return nullptr;
    Index = std::min(Index, int(FAdapterConfigs.size()) - 1);
    TQMX_SingleAdapterPresentationConfiguration& Head = FAdapterConfigs[size_t(Index)];
    const size_t a = size_t(Area);
    // The lines below write to the head although the caller has read access alone. Without this
    // mutex two readers could fill the same entry at once.
    std::lock_guard Cache(FHeadCacheCS);
    if (Head.SoftedgeMaskActuallyAssignedConfiguration[a])
        return static_cast<TQMX_SoftedgeMaskConfiguration*>(Head.SoftedgeMaskActuallyAssignedConfiguration[a]);
    // The default is stored in the head, not just used for this lookup, and is the same one the
    // preset file falls back to.
    if (Head.SoftedgeMaskName[a].isEmpty()) Head.SoftedgeMaskName[a] = QStringLiteral("Default");
    TQMX_SoftedgeMaskConfiguration_Manager* Masks = DerivedMaskManager();
    TQMX_SoftedgeMaskConfiguration* Mask = Masks ? Masks->GetSoftedgeMaskByName(Head.SoftedgeMaskName[a]) : nullptr;
    // A failed lookup stores null, which is also the mark for "not resolved yet", so the next call
    // tries again.
    Head.SoftedgeMaskActuallyAssignedConfiguration[a] = Mask;
    return Mask;
}

// Works like the mask getter but is stricter about the index: one past the last head gives nullptr
// instead of the last head.
TQMX_WarpConfiguration* TQMX_MultiAdapterPresentationConfiguration_Preset::GetSoftedgeMaskWarpConfiguration(
    int Index, TQMX_ViewportSoftedgeArea Area) {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock() || Index < 0 || Index >= int(FAdapterConfigs.size()) || Area < vsaCenter || Area > vsaBottom)
        return nullptr;
    TQMX_SingleAdapterPresentationConfiguration& Head = FAdapterConfigs[size_t(Index)];
    const size_t a = size_t(Area);
    std::lock_guard Cache(FHeadCacheCS);
    // The lookup runs just while the mask warp is enabled and nothing is cached, so a missing warp
    // is searched for again on the next call.
    if (Head.SoftedgeMaskWarpEnabled[a] && !Head.SoftedgeMaskWarpActuallyAssignedConfiguration[a]) {
        // An unnamed warp gets a name made of head number and area, for example "Mask H1_" plus
        // the area's name for head 1. Reading the preset file builds the same default, so both
        // have to keep to one pattern.
        if (Head.SoftedgeMaskWarpName[a].isEmpty())
            Head.SoftedgeMaskWarpName[a] = QStringLiteral("Mask H%1_%2").arg(Index).arg(SoftedgeAreaName(Area));
        TQMX_WarpConfiguration_Manager* Warps = DerivedWarpManager();
        Head.SoftedgeMaskWarpActuallyAssignedConfiguration[a] =
            Warps ? Warps->GetSoftedgeWarpByName(Head.SoftedgeMaskWarpName[a]) : nullptr;
    }
    return static_cast<TQMX_WarpConfiguration*>(Head.SoftedgeMaskWarpActuallyAssignedConfiguration[a]);
}

// Writes four entries to iTexLevels_SE, in the order left, right, top, bottom, and returns the
// next free descriptor index. With BaseTexIndex 5 and usable masks on the left and at the top, the
// entries become 5, -1, 6, -1 and the result is 7. The array must have room for four. On the early
// exit it is left untouched and BaseTexIndex comes back unchanged, so the caller cannot rely on -1
// entries there.
int TQMX_MultiAdapterPresentationConfiguration_Preset::SetSoftedgeTextures(
    TQMX_D3D12_Renderer_CommandManager* CmdManager, TQMX_Renderer_D3D12_DescriptorHeapSlave* DescriptorHeap_GPU_SRV,
    int32_t* iTexLevels_SE, int BaseTexIndex, int HeadID) {
    if (!iTexLevels_SE || !FDrawSoftedgeMasks || HeadID < 0 || HeadID >= GetAdaptersCount()) return BaseTexIndex;
    TQMX_SoftedgeMaskConfiguration_Manager* Masks = DerivedMaskManager();
    const TMultiheadRendererObjects Objects = MultiheadRendererObjects(Masks ? Masks->Assigned_Renderer() : nullptr);
    int n = 0;
    for (TQMX_ViewportSoftedgeArea Area : cDerivedBorderAreas) {
        // -1 stands for a border without a mask texture.
        int Slot = -1;
        if (GetActuallyUsingSoftedgeArea(HeadID, Area) && Masks && CmdManager) {
            TQMX_SoftedgeMaskConfiguration* Mask = Masks->GetSoftedgeMaskByHead(HeadID, Area);
            TQMX_Renderer_Texture* Texture = Mask ? Mask->GetSoftedgeMaskTexture(CmdManager) : nullptr;
            // A texture has to exist and carry a shader resource view before it gets a slot. If
            // one of these conditions fails, no index is used up, which keeps the occupied slots
            // contiguous.
            if (Texture && Texture->IsNotNil() && Texture->SRVData.IsSet && DescriptorHeap_GPU_SRV) {
                // Direct3D 12 wants the texture in the pixel-shader-resource state before a shader
                // samples it, so it is moved there from the state recorded with it.
                if (Objects.Foundation)
                    Objects.Foundation->D3D12_ResourceBarrier(
                        CmdManager->Renderer_CommandList(), Texture->Texture12.get(),
                        Texture->Texture12->GPUResource_State, zelgpu::GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
                // The view is copied to the very index that is reported in Slot, and the index
                // advances after that; the two must stay in step.
                DescriptorHeap_GPU_SRV->CopyDescriptorHandle(uint32_t(BaseTexIndex),
                                                             &Texture->SRVData.SRVDescriptorHandle12, false);
                Slot = BaseTexIndex;
                ++BaseTexIndex;
            }
        }
        iTexLevels_SE[n++] = Slot;
    }
    return BaseTexIndex;
}

// Asks the renderer to re-initialise if VR is enabled but its Direct3D 12 device is missing, and
// returns true just when it asked. The condition no longer holds once the device exists, so the
// request then stops.
bool TQMX_MultiAdapterPresentationConfiguration_Preset::CheckFor_RendererReInit_BecauseMultiheadSettingsChanged() {
    auto* M = FAssigned_Manager;
    // A preset that is not the one being rendered must not restart the renderer.
    if (!M || M->CurrentPreset_Rendered() != this || !M->Assigned_Renderer()) return false;
    // Both fallbacks are false: without the service hooks the renderer counts as not running and
    // nothing is requested.
    if (!CallOr(RendererServices().RendererInitialized, false) ||
        !CallOr(RendererServices().ActuallyUsingMultiheadMode, false, M->Assigned_Renderer()))
        return false;
    bool VREnabled = false;
    {
        // The flag is copied out so that the guard has ended before ForceReInitialize is called.
        TQMXReadAccessGuard R(FAccessCS);
        VREnabled = FVR_Enabled;
    }
    // The NVIDIA 3D Vision direct mode is never available here, so a preset
    // asking for it cannot change the renderer's mode: re-initialising for it
    // would repeat at every idle pass.
    const TMultiheadRendererObjects Objects = MultiheadRendererObjects(M->Assigned_Renderer());
    if (VREnabled && Objects.Foundation && Objects.Foundation->RenderAPI() == rAPI_Direct3D12 &&
        !Objects.Foundation->D3D12_Device()) {
        CallIfSet(RendererServices().ForceReInitialize, QStringLiteral("VR enabled with missing Direct3D12 device"));
        return true;
    }
    return false;
}

// Points a border's mask to FileName if its present name already means the same file, and returns
// false otherwise. Area goes in as an array index unchecked, so the caller must pass a valid one.
bool TQMX_MultiAdapterPresentationConfiguration_Preset::ReplaceSoftedgeMaskNameIfSameFile(
    int Index, TQMX_ViewportSoftedgeArea Area, const QString& FileName) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || Index < 0 || Index >= int(FAdapterConfigs.size())) return false;
    TQMX_SingleAdapterPresentationConfiguration& Head = FAdapterConfigs[size_t(Index)];
    const size_t a = size_t(Area);
    if (!SameMultiheadFile(Head.SoftedgeMaskName[a], FileName)) return false;
    std::lock_guard Cache(FHeadCacheCS);
    Head.SoftedgeMaskName[a] = FileName;
    // Without this reset the getter would go on returning the mask resolved from the former name.
    Head.SoftedgeMaskActuallyAssignedConfiguration[a] = nullptr;
    return true;
}

bool TQMX_MultiAdapterPresentationConfiguration_Preset::ReplaceSoftedgeMaskWarpNameIfSameFile(
    int Index, TQMX_ViewportSoftedgeArea Area, const QString& FileName) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || Index < 0 || Index >= int(FAdapterConfigs.size())) return false;
    TQMX_SingleAdapterPresentationConfiguration& Head = FAdapterConfigs[size_t(Index)];
    const size_t a = size_t(Area);
    // A mask warp that is switched off keeps its name, even if that name means the same file.
    if (!Head.SoftedgeMaskWarpEnabled[a] || !SameMultiheadFile(Head.SoftedgeMaskWarpName[a], FileName)) return false;
    std::lock_guard Cache(FHeadCacheCS);
    Head.SoftedgeMaskWarpName[a] = FileName;
    Head.SoftedgeMaskWarpActuallyAssignedConfiguration[a] = nullptr;
    return true;
}

// Replaces the head's warp name if the warp is enabled and the name means the same file. Unlike
// the two methods above it resets no pointer: ForceRecalAll_SoftedgeMasks_and_Warps looks WarpName
// up by name each time.
bool TQMX_MultiAdapterPresentationConfiguration_Preset::ReplaceWarpNameIfSameFile(int Index, const QString& FileName) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || Index < 0 || Index >= int(FAdapterConfigs.size())) return false;
    TQMX_SingleAdapterPresentationConfiguration& Head = FAdapterConfigs[size_t(Index)];
    if (!Head.WarpEnabled || !SameMultiheadFile(Head.WarpName, FileName)) return false;
    Head.WarpName = FileName;
    return true;
}
