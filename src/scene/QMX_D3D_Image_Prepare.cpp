// The lights, modifiers and 3D-model steps of an image object's frame preparation.
#include "scene/QMX_D3D_Image.h"

#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "scene/QMX_Object_Drawer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

// Brings an image object's modifiers, normals, model pose and lights up to date for one frame.
// PrepareFrameModifiersAndLights drives the work: it runs the modifiers over the image mesh,
// recalculates normals where something that shapes them changed, uploads the vertices, lets a 3D
// model take its pose and prepares the lights last. The two helpers read their input from the
// drawer's Used_Object_Status and do nothing while that is null. Copies of what was last used, the
// lights bytes and the normals key, let an unchanged frame skip the repeated work.
int32_t TQMX_D3D_Image::PrepareLights(bool ResetOnly) {
    TMirevo_CompleteObjectDeviceStatus* status =
        FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Used_Object_Status : nullptr;
    if (!status) return 0;
    FObjectLights.PrepareLights(status->S.SetParametersStatus.UsedLights, FAssigned_ObjectDrawer->Address(), ResetOnly,
                                FLightDevices);
    // The lights are prepared above even when the device or buffer is not ready; just the upload
    // is skipped, and the returned count still holds.
    if (FD3D12_Ready.load() && FD3D12Obj_ConstantBuffer_Lights_GPU.IsNotNil()) {
        TQMX_LightsBufferData buffer{};
        const int32_t count = FObjectLights.FillLightsBuffer(buffer);
        // The same bytes as last written: the entry written then holds them
        // and stays bound (no entry is written that the GPU may still read).
        // Only the lit entries are filled, the others stay zero: with as
        // many lit, their bytes are all that may differ.
        if (FLightsBufferWritten && FLightsBufferWrittenCount == count &&
            std::memcmp(FLightsBufferWritten->data(), buffer.data(), size_t(count) * cQMX_LightsBufferEntrySize) == 0)
            return FObjectLights.FLights_Count;
        const HRESULT hr =
            FD3D12Obj_ConstantBuffer_Lights_GPU.UpdateData(buffer.data(), int64_t(buffer.size()), true, true);
        if (hr < 0) {
            // After a failed write the old copy no longer vouches for the bound entry. Dropping it
            // makes the next call write again even if the lights stay the same.
            FLightsBufferWritten.reset();
            RendererLogOrHintText(
                FBasicObjectName + QStringLiteral(".PrepareLights: the lights buffer was not written"), true, false);
        } else {
            if (!FLightsBufferWritten) FLightsBufferWritten = std::make_unique<TQMX_LightsBufferData>();
            *FLightsBufferWritten = buffer;
            // Kept beside the bytes because the comparison covers just the lit entries: going from
            // 3 lights to 1 with the same first entry would otherwise pass as unchanged.
            FLightsBufferWrittenCount = count;
        }
    }
    return FObjectLights.FLights_Count;
}

bool TQMX_D3D_Image::PrepareModifierData(TQMX_ModifierMesh& Mesh, bool ForceAll) {
    TMirevo_CompleteObjectDeviceStatus* status =
        FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Used_Object_Status : nullptr;
    if (!status) return false;
    const TQMX_ModifiersArray& used = status->S.SetParametersStatus.UsedModifiers;
    const std::array<bool, 3> levelTextures = {FImage_TexturesCount > 0, MaskTexture(1) != nullptr,
                                               MaskTexture(2) != nullptr};
    // The result is BeginFrame's answer alone. Other vertex changes show in FVertexData_Modified,
    // which the caller reads as well.
    const bool positions = FObjectModifiers.BeginFrame(used, ForceAll, FModifierDevices, status, levelTextures);
    FObjectModifiers.PrepareModifierData(used, FAssigned_ObjectDrawer->Address(),
                                         FAssigned_Values.LayoutType == mrvltImage, Mesh, FModifierDevices, status);
    return positions;
}

bool TQMX_D3D_Image::PrepareFrameModifiersAndLights() {
    const TQMX_ObjectReadAccess access(*this, 0);
    if (!access) return false;
    bool changed = false;
    try {
        TMirevo_CompleteObjectDeviceStatus* status =
            FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Used_Object_Status : nullptr;
        if (status && FObjectLoaded.load() && FD3D12_Ready.load()) {
            // Taken and cleared in one step, so a request set after this point stays for the next
            // frame. Inside the readiness check, a request made before the object is loaded is not
            // used up.
            const bool fullPrepare = FNeedsFullPrepare.exchange(false);
            // One TriangleCount describes both arrays, so they must be equally long, and front()
            // below needs them non-empty.
            const bool imageMesh =
                FLayoutType == mrvltImage && !FMesh.Triangles.empty() && FMesh.Infos.size() == FMesh.Triangles.size();
            if (imageMesh) {
                TQMX_ModifierMesh mesh;
                mesh.Vertices = FMesh.Triangles.front().data();
                mesh.TriangleCount = int32_t(FMesh.Triangles.size());
                const auto* first = &FMesh.Infos.front();
                mesh.SideRecords = reinterpret_cast<const uint8_t*>(first);
                mesh.SideRecordStride = sizeof(TQMX_Image_VertexTriangle_AdditionalInfos);
                // Byte offsets inside one record: the sources of triangle 2 lie at SideRecords + 2
                // * SideRecordStride + SourcesOffset.
                mesh.SourcesOffset = size_t(reinterpret_cast<const uint8_t*>(&first->Data.Sources[0]) -
                                            reinterpret_cast<const uint8_t*>(first));
                mesh.RefDataOffset = size_t(reinterpret_cast<const uint8_t*>(&first->RefData.Sources[0]) -
                                            reinterpret_cast<const uint8_t*>(first));
                // Copied before the modifiers run, since they update these flags; afterwards, a
                // flag that went from true to false marks a restored component.
                bool manipulatedBefore[cQMX_ModifierTargetIndexes];
                std::copy(std::begin(FObjectModifiers.FIsActuallyManipulatedTarget),
                          std::end(FObjectModifiers.FIsActuallyManipulatedTarget), manipulatedBefore);
                const bool positions = PrepareModifierData(mesh, fullPrepare);
                // A component no modifier writes any longer was put back.
                bool restored = false;
                for (int t = 0; t < cQMX_ModifierTargetIndexes; ++t)
                    if (manipulatedBefore[t] && !FObjectModifiers.FIsActuallyManipulatedTarget[t]) restored = true;
                // The lights' invert-normals and flat options and the sign of
                // the object's z scale shape the normals.
                const TQMX_LightsArray& lights = status->S.SetParametersStatus.UsedLights;
                const float zScale = status->S.Scale.z;
                const int32_t normalsKey = QMX_ImageNormalsKey(lights.InvertNormalVectors, lights.FlatLights, zScale);
                // A restored component may be a position, so it counts as a reason for new normals
                // too.
                const bool normals = positions || restored || normalsKey != FNormalsKey;
                changed = FObjectModifiers.FVertexData_Modified || restored || normals;
                if (changed) {
                    if (normals) {
                        FNormalsKey = normalsKey;
                        TQMX_ImageMesh::TRunner runner;
                        if (IQMX_ModifierDevices* devices = FModifierDevices)
                            runner = [devices](const std::function<void()>& Work, int32_t Items) {
                                devices->RunModifierPass(Work, Items);
                            };
                        // Must come before loadVertexBuffer, so that the new normals go out with
                        // the same upload.
                        FMesh.CalcNormalVectors(lights.InvertNormalVectors, lights.FlatLights, zScale, runner);
                    }
                    if (!loadVertexBuffer())
                        RendererLogOrHintText(
                            FBasicObjectName +
                                QStringLiteral(".PrepareDrawing: the modified vertices were not written"),
                            true, false);
                }
            }
            // A model's pose follows the live clock; its vertices are then the model's.
            if (FLayoutType == mrvlt3DModel && Prepare3DModelFrame()) changed = true;
            PrepareLights(false);
            // Reached after the lights were prepared; an exception before this leaves the flag
            // set.
            status->Actual_LightStatusChanged = false;
        }
    } catch (const std::exception& e) {
        RendererHintText(FBasicObjectName + QStringLiteral(".PrepareDrawing exception: ") +
                         QString::fromUtf8(e.what()));
    }
    // After an exception this keeps what was set so far: true if the upload threw, false if the
    // modifiers did.
    return changed;
}
