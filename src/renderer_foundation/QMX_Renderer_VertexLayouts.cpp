/*
 * Writes mesh vertices into raw memory through an accessor that points at one vertex, and
 * describes vertex memory to the GPU in input element tables. A caller gets an accessor from one
 * of the two factories, sets its data pointer, then fills the current vertex from single values or
 * a run of vertices from an assimp mesh. The copying code in the base class reaches fields through
 * virtual accessors, so it serves both layouts. The mesh tables must keep the field order and
 * sizes of the vertex structs, since no byte offsets are written out.
 */
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"

#include <assimp/mesh.h>

#include <cstring>
#include <iterator>

using namespace zelgpu;

void TQMX_VertexDataClass_3DMesh_Vertex_N::IncDataPointer(int32_t Incrementor) {
    FDataPointer_QMX_3DMesh_Vertex_N += int64_t(Incrementor) * int64_t(sizeof(TQMX_3DMesh_Vertex_N));
}

// Fills the current vertex without moving on. A null source leaves its field as it was, and the
// material index is not touched. The two unnamed parameters are the tangent and bitangent, for
// which this layout has no room.
void TQMX_VertexDataClass_3DMesh_Vertex_N::ReadFromVertexSet(const TQMX_Float3* _Pos, const TQMX_Float3* _Normal,
                                                             const TQMX_Float3*, const TQMX_Float3*,
                                                             const TQMX_Float2* _Tex0, const TQMX_Float2* _Tex1,
                                                             const TQMX_Float2* _Tex2) {
    if (_Pos) std::memcpy(Pos(), _Pos, 12);
    if (_Normal) std::memcpy(Normal(), _Normal, 12);
    if (_Tex0) std::memcpy(Tex(0), _Tex0, 8);
    if (_Tex1) std::memcpy(Tex(1), _Tex1, 8);
    if (_Tex2) std::memcpy(Tex(2), _Tex2, 8);
}

void TQMX_VertexDataClass_3DMesh_Vertex_N::ReadFromAssimpMesh(const aiMesh* Mesh, int32_t Index_Start, int32_t Number) {
    // The sum is formed in 64 bits, so a large Index_Start plus Number cannot wrap around and
    // pass. A range that does not fit is refused whole: 20 vertices from index 90 of a mesh with
    // 100 copy nothing, not the 10 that exist.
    if (!Mesh || Number <= 0 || Index_Start < 0 || int64_t(Mesh->mNumVertices) < int64_t(Index_Start) + Number) return;
    void* const start = GetDataPointer();
    // Puts the pointer back on leaving the function, since the passes below leave it Number
    // vertices further on.
    struct TRestore {
        TQMX_VertexDataClass_3DMesh_Vertex_N* Self;
        void* Start;
        ~TRestore() { Self->SetDataPointer(Start); }
    } restore{this, start};
    // Runs one pass over the target vertices per field, from the start each time. The step is the
    // virtual IncDataPointer, so it is 52 bytes here and 76 in the derived class.
    auto eachVertex = [&](auto Write) {
        SetDataPointer(start);
        for (int32_t k = 0; k < Number; ++k) {
            Write(uint32_t(Index_Start + k));
            IncDataPointer(1);
        }
    };
    // Calling through a pointer to a virtual member still picks the override. Tangent therefore
    // yields null in the plain layout, which skips the field, and offset 24 in the derived one. A
    // field the mesh lacks keeps its old content.
    auto vector3 = [&](float* (TQMX_VertexDataClass_3DMesh_Vertex_N::*Field)() const, const aiVector3D* Source) {
        if (!(this->*Field)() || !Source) return;
        eachVertex([&](uint32_t i) {
            float* f = (this->*Field)();
            f[0] = Source[i].x;
            f[1] = Source[i].y;
            f[2] = Source[i].z;
        });
    };
    if (Mesh->mVertices) vector3(&TQMX_VertexDataClass_3DMesh_Vertex_N::Pos, Mesh->mVertices);
    // An assimp mesh has a single material, so each vertex gets the same index.
    eachVertex([&](uint32_t) { *MaterialIndex() = int32_t(Mesh->mMaterialIndex); });
    vector3(&TQMX_VertexDataClass_3DMesh_Vertex_N::Normal, Mesh->mNormals);
    vector3(&TQMX_VertexDataClass_3DMesh_Vertex_N::Tangent, Mesh->mTangents);
    vector3(&TQMX_VertexDataClass_3DMesh_Vertex_N::BiTangent, Mesh->mBitangents);
    // Both layouts hold three texture coordinate sets, so further sets of the mesh are ignored, as
    // is the third component of a coordinate.
    for (int32_t set = 0; set < 3; ++set) {
        const aiVector3D* source = Mesh->mTextureCoords[set];
        if (!source) continue;
        eachVertex([&](uint32_t i) {
            float* f = Tex(set);
            f[0] = source[i].x;
            f[1] = source[i].y;
        });
    }
}

// Two pointers hold the same address: the field accessors use the inherited one, D3D_Vertex_NTB
// the other. Whatever moves one has to move both.
void TQMX_VertexDataClass_D3D_3DMeshVertex_NTB::SetDataPointer(void* Value) {
    TQMX_VertexDataClass_3DMesh_Vertex_N::SetDataPointer(Value);
    FDataPointer_QMX_3DMesh_Vertex_NTB = static_cast<uint8_t*>(Value);
}

// Does not call the base method, which would step by the 52 bytes of the smaller vertex and land
// inside the current one.
void TQMX_VertexDataClass_D3D_3DMeshVertex_NTB::IncDataPointer(int32_t Incrementor) {
    FDataPointer_QMX_3DMesh_Vertex_N += int64_t(Incrementor) * int64_t(sizeof(TQMX_3DMesh_Vertex_NTB));
    FDataPointer_QMX_3DMesh_Vertex_NTB = FDataPointer_QMX_3DMesh_Vertex_N;
}

void TQMX_VertexDataClass_D3D_3DMeshVertex_NTB::ReadFromVertexSet(const TQMX_Float3* _Pos, const TQMX_Float3* _Normal,
                                                                  const TQMX_Float3* _Tangent,
                                                                  const TQMX_Float3* _BiTangent,
                                                                  const TQMX_Float2* _Tex0, const TQMX_Float2* _Tex1,
                                                                  const TQMX_Float2* _Tex2) {
    // The base call writes to the right places because Tex is virtual: Tex(1) is offset 56 here,
    // against 32 in the plain layout.
    TQMX_VertexDataClass_3DMesh_Vertex_N::ReadFromVertexSet(_Pos, _Normal, _Tangent, _BiTangent, _Tex0, _Tex1, _Tex2);
    if (_Tangent) std::memcpy(Tangent(), _Tangent, 12);
    if (_BiTangent) std::memcpy(BiTangent(), _BiTangent, 12);
}

std::unique_ptr<TQMX_VertexDataClass_3DMesh_Vertex_N> CreateVertexDataClass_3DMesh_Vertex_N() {
    return std::make_unique<TQMX_VertexDataClass_3DMesh_Vertex_N>();
}

std::unique_ptr<TQMX_VertexDataClass_3DMesh_Vertex_N> CreateVertexDataClass_D3D_3DMeshVertex_NTB() {
    return std::make_unique<TQMX_VertexDataClass_D3D_3DMeshVertex_NTB>();
}

// ---------------------------------------------------------------------------
// Input layouts

namespace {

constexpr TGpuFormat cF3 = GPU_FORMAT_R32G32B32_FLOAT;
constexpr TGpuFormat cF4 = GPU_FORMAT_R32G32B32A32_FLOAT;
constexpr TGpuFormat cF2 = GPU_FORMAT_R32G32_FLOAT;
constexpr TGpuFormat cSInt = TGpuFormat(43);  // R32_SINT

// Each element is placed directly after the previous one of its slot, so the order of the entries
// in a table decides the offsets. The last 0 is the instance step rate, which has to be 0 for
// per-vertex data.
constexpr TGpuInputElementDesc El(const char* Name, uint32_t Index, TGpuFormat Format, uint32_t Slot = 0) {
    return {Name, Index, Format, Slot, GPU_APPEND_ALIGNED_ELEMENT, TGpuInputClassification::PerVertex, 0};
}

const TGpuInputElementDesc cWarpVertex[] = {El("POSITION", 0, cF3), El("TEXCOORD", 0, cF2), El("TEXCOORD", 1, cF2),
                                            El("TEXCOORD", 2, cF2), El("TEXCOORD", 3, cF2), El("TEXCOORD", 4, cF2),
                                            El("TEXCOORD", 5, cF2)};
const TGpuInputElementDesc cPosColorTex3[] = {El("POSITION", 0, cF3), El("COLOR", 0, cF4), El("TEXCOORD", 0, cF2),
                                              El("TEXCOORD", 1, cF2), El("TEXCOORD", 2, cF2)};
// Offsets come out as 0, 12, 24, 32, 40 and 48, matching TQMX_3DMesh_Vertex_N with its 52 bytes.
const TGpuInputElementDesc cVertexN[] = {El("POSITION", 0, cF3), El("NORMAL", 0, cF3),
                                         El("TEXCOORD", 0, cF2), El("TEXCOORD", 1, cF2),
                                         El("TEXCOORD", 2, cF2), El("MATERIAL_INDEX", 0, cSInt)};
// Offsets come out as 0, 12, 24, 36, 48, 56, 64 and 72, matching TQMX_3DMesh_Vertex_NTB with its
// 76 bytes.
const TGpuInputElementDesc cVertexNTB[] = {
    El("POSITION", 0, cF3), El("NORMAL", 0, cF3),   El("TANGENT", 0, cF3),  El("BINORMAL", 0, cF3),
    El("TEXCOORD", 0, cF2), El("TEXCOORD", 1, cF2), El("TEXCOORD", 2, cF2), El("MATERIAL_INDEX", 0, cSInt)};
// The PREV_ elements read from slot 1, where offsets start at 0 again, so a second buffer of the
// same 76-byte vertices has to be bound there.
const TGpuInputElementDesc cVertexNTBPrev[] = {El("POSITION", 0, cF3),         El("NORMAL", 0, cF3),
                                               El("TANGENT", 0, cF3),          El("BINORMAL", 0, cF3),
                                               El("TEXCOORD", 0, cF2),         El("TEXCOORD", 1, cF2),
                                               El("TEXCOORD", 2, cF2),         El("MATERIAL_INDEX", 0, cSInt),
                                               El("PREV_POSITION", 0, cF3, 1), El("PREV_NORMAL", 0, cF3, 1),
                                               El("PREV_TANGENT", 0, cF3, 1),  El("PREV_BINORMAL", 0, cF3, 1),
                                               El("PREV_TEXCOORD", 0, cF2, 1), El("PREV_TEXCOORD", 1, cF2, 1),
                                               El("PREV_TEXCOORD", 2, cF2, 1), El("PREV_MATERIAL_INDEX", 0, cSInt, 1)};
const TGpuInputElementDesc cFont2DVertex[] = {El("POSITION", 0, cF3), El("COLOR", 0, cF4), El("TEXCOORD", 0, cF2)};
const TGpuInputElementDesc cScreenQuad[] = {El("SV_POSITION", 0, cF3), El("TEXCOORD", 0, cF2)};

}  // namespace

// These records only point at the tables above, which live as long as the program. The count is
// taken from the table, so a new entry needs no change here.
const TQMX_InputLayout InputLayout_WarpVertex{cWarpVertex, uint32_t(std::size(cWarpVertex))};
const TQMX_InputLayout InputLayout_PosColorTex3{cPosColorTex3, uint32_t(std::size(cPosColorTex3))};
const TQMX_InputLayout InputLayout_3DMesh_Vertex_N{cVertexN, uint32_t(std::size(cVertexN))};
const TQMX_InputLayout InputLayout_3DMesh_Vertex_NTB{cVertexNTB, uint32_t(std::size(cVertexNTB))};
const TQMX_InputLayout InputLayout_3DMesh_Vertex_NTB_Prev{cVertexNTBPrev, uint32_t(std::size(cVertexNTBPrev))};
const TQMX_InputLayout InputLayout_Font2DVertex{cFont2DVertex, uint32_t(std::size(cFont2DVertex))};
const TQMX_InputLayout InputLayout_ScreenQuad{cScreenQuad, uint32_t(std::size(cScreenQuad))};
