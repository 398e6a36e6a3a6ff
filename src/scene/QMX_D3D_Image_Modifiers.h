#pragma once
// Modifiers of an image object's mesh: up to ten modifier images, each
// sampled at reference positions of the triangle corners, move vertex
// positions or texture coordinates (added, blended towards one of the mesh's
// shape coordinate sets, or pushed outwards). The set-up fills one data set
// per modifier slot each prepared frame; the pass runs a slot over the mesh,
// its work items claimed through an atomic counter so that several threads
// may run one slot together.

#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TQMX_Bitmap;
class TQMX_D3D_ImageServer_ModifierImage;

// Float indexes into a triangle's 75 coordinate values (`Sources`) and its
// five (u, v) reference pairs.
namespace QMXMeshSources {
constexpr int ReferencePos = 0, Tex0Coords = 9, Tex1Coords = 15, BallCoordsXZ = 21, PipeCoordsXZ = 27,
              BallCoordsXYZ = 33, HalfBallCoordsXYZ = 42, QuaderCoordsXYZ = 51, QuadPipeCoordsXZ = 60,
              ImageCoordsXYZ = 66, Count = 75;
// Reference pairs: 0..2 the corners, 3 the triangle's centre, 4 the sub-quad's centre.
constexpr int RefCoords = 0, TriangleReferencePosCenter = 3, QuaderReferencePosCenter = 4, RefPairs = 5;
}  // namespace QMXMeshSources

// A row of the modifier-source table.
struct TModifierImageSourceRow {
    int32_t RefDataIndex;
    int32_t AssignedXYZCoord[3];
    int32_t Q_Offset2[3];
    int32_t DataIndex2;
    int32_t DataIndexes2[4];
};
extern const TModifierImageSourceRow TModifierImageSourceData[ModifierImageSourceCount];

// The mesh a modifier works on: per triangle three vertices, and a side
// record holding the triangle's 75 coordinate values and its reference pairs.
struct TQMX_ModifierMesh {
    TQMX_3DMesh_Vertex_NTB* Vertices = nullptr;  // 3 per triangle
    int32_t TriangleCount = 0;                   // two per sub-quad
    const uint8_t* SideRecords = nullptr;
    size_t SideRecordStride = 0;
    size_t SourcesOffset = 0;  // 75 floats
    size_t RefDataOffset = 0;  // 5 (u, v) pairs
    const float* Sources(int Triangle) const {
        return reinterpret_cast<const float*>(SideRecords + size_t(Triangle) * SideRecordStride + SourcesOffset);
    }
    const float* RefData(int Triangle) const {
        return reinterpret_cast<const float*>(SideRecords + size_t(Triangle) * SideRecordStride + RefDataOffset);
    }
    float* Vertex(int Triangle, int Corner) {
        return reinterpret_cast<float*>(&Vertices[size_t(Triangle) * 3 + size_t(Corner)]);
    }
};

// The pixels a modifier samples: a prepared bitmap's, read inside the access
// area its modifier-image server holds from load to unload.
struct TQMX_ModifierImageSource {
    const void* Identity = nullptr;  // the bitmap; null: none
    int32_t TotalWidth = 0, TotalHeight = 0;
    // The B, G, R, A pixel at a position of the bordered image.
    std::function<uint32_t(int32_t X, int32_t Y)> PixelAt;
    // Keeps a share of the bitmap while the source exists.
    static TQMX_ModifierImageSource FromBitmap(std::shared_ptr<TQMX_Bitmap> Bitmap);
};

struct TQMX_DoCalcModifiers_DataSet {
    bool NeedsToCalculateThisTime = false;
    int32_t CoordCount = 0;
    bool bImageRotation = false;
    int32_t Q_Offset = 0;
    int32_t DataIndex = 0;
    int32_t TriangleListIndex = 0;
    int32_t TriangleListIndexes[3] = {};
    int32_t DataIndexes[3] = {};
    bool ManipulatedCoord[4] = {};
    int32_t UsedWidth = 2, UsedHeight = 2, UsedWidthP1 = 3, UsedHeightP1 = 3, UsedWidthM1 = 1, UsedHeightM1 = 1;
    float UsedWidthCenter = 1, UsedHeightCenter = 1, UsedWidthHeightFactor = 2;
    TModifierImageTarget ModifierTarget = mitPosX;
    TModifierImageSource ModifierSourcePos = misVertexPos;
    TQMX_ImageAddressing ModifierImageAddressing[3] = {iaClamp, iaClamp, iaClamp};
    int32_t ColorIndex = 0;
    bool ModifierObjectLoaded = false, ModifierObjectLoaded_Last = false;
    TQMX_ModifierImageSource SourceBitmap;
    const void* SourceBitmap_Last = nullptr;
    // The modifier device the slot was last computed for.
    int32_t ModifierAddress_Last = -1;
    float ImageEffectFactor = 0, ImageEffectOffset = 0;
    float ImageXPos = 0, ImageYPos = 0;
    float ImageXScale = 1, ImageYScale = 1;
    float ImageRotation = 0;
    float ImageRot_Cos = 1, ImageRot_Sin = 0;
};

// Vertex components by target index: position x, y, z; u, v of texture levels 0, 1, 2.
constexpr int cQMX_ModifierTargetIndexes = 9;
using TObjectTargetBoolArray = bool[cQMX_ModifierTargetIndexes];

// What an image's modifiers ask of the visual output's devices per
// modifier address. The object device that owns the image's drawer
// implements it (tests a stand-in); an image without one has no modifiers.
class IQMX_ModifierDevices {
public:
    virtual ~IQMX_ModifierDevices() = default;
    // The modifier device's complete status (null: none).
    virtual const TMirevo_CompleteModifierDeviceStatus* ModifierDeviceAt(int Address) = 0;
    // The device's modifier-image server (null: none).
    virtual TQMX_D3D_ImageServer_ModifierImage* ModifierImageServerAt(int Address) = 0;
    // The renderer's per-frame count of modified vertices of the
    // information block, added atomically (null: not counted).
    virtual std::atomic<int32_t>* FrameModificationsCount() { return nullptr; }
    // Runs a slot's pass Work over a mesh of Triangles triangles: on the
    // render-prepare helpers where there are some (each thread running Work
    // takes items until none is left), else on the calling thread.
    virtual void RunModifierPass(const std::function<void()>& Work, int32_t /*Triangles*/) { Work(); }
};

class TQMX_ImageModifiers {
public:
    // Maps a target to its flag entries: the result is Flag or any of them;
    // when it is true they are all set. Targets outside 0..15 touch nothing
    // and give true.
    static bool MarkTargetFlags(int32_t Target, TObjectTargetBoolArray& Flags, bool Flag);

    // The start of a prepared frame: clears the frame's target flags, marks
    // the targets the listed modifiers write and those to recompute
    // (ForceAll: every one; else a changed device status, a changed image or
    // its loaded state, or new mask coordinates of the texture level a
    // texture-coordinate target writes, when that level has a texture:
    // LevelTextures, level 0 the image's, 1 and 2 the masks). Answers whether
    // a position target is recomputed. Devices null: no modifier device.
    bool BeginFrame(const TQMX_ModifiersArray& UsedModifiers, bool ForceAll, IQMX_ModifierDevices* Devices,
                    const TMirevo_CompleteObjectDeviceStatus* ObjectStatus,
                    const std::array<bool, 3>& LevelTextures = {});
    // One prepared frame: the data sets of the modifiers the object lists
    // (image objects only), their passes over the mesh, and the restoring of
    // components no modifier writes any longer. ObjectStatus may be null.
    void PrepareModifierData(const TQMX_ModifiersArray& UsedModifiers, int32_t OwnAddress, bool IsImageLayout,
                             TQMX_ModifierMesh& Mesh, IQMX_ModifierDevices* Devices,
                             TMirevo_CompleteObjectDeviceStatus* ObjectStatus);
    // Fills the data set of a slot.
    void CalcXYZPositions(int Slot, TModifierImageTarget Target, TModifierImageSource Source,
                          const TQMX_ImageAddressing Addressing[3], int32_t ColorIndex,
                          const TQMX_ModifierImageSource& SourceBitmap, bool SourceLoaded, float EffectFactor,
                          float EffectOffset, float ImageXPos, float ImageYPos, float ImageXScale, float ImageYScale,
                          float ImageRotation, int32_t VertexCount, std::atomic<int32_t>* TotalModificationsCount);
    // The pass of one slot: claims items through Counter (reset to -1
    // before the run) until none is left.
    void DoCalcModifier(int Slot, TQMX_ModifierMesh& Mesh, std::atomic<int32_t>& Counter) const;
    // The modifier value of a slot at reference position (u, v).
    float SampleModifierImage(int Slot, float u, float v) const;
    // Puts component TargetIndex of every vertex back to its reference value.
    void RestoreTargetCoords(int TargetIndex, TQMX_ModifierMesh& Mesh, std::atomic<int32_t>* TotalModificationsCount);

    std::vector<TQMX_DoCalcModifiers_DataSet> FDoCalcModifiers_DataSet;
    TObjectTargetBoolArray FNeedsToUpdateTarget = {};
    TObjectTargetBoolArray FIsModificatedTarget = {};
    TObjectTargetBoolArray FUpdated_Target = {};
    TObjectTargetBoolArray FIsActuallyManipulatedTarget = {};
    bool FNeedsToCalcTextureCoords[3] = {};
    bool FVertexData_Modified = false;
};
