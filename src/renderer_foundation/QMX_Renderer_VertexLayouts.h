#pragma once
// The two vertex layouts of meshes (with and without tangent frame), the
// accessor classes that fill them through one interface, and the input
// layouts of the renderer's vertex formats.

#include "platform/gpu/ZelGpu.h"

#include <cstdint>
#include <memory>

struct aiMesh;

struct TQMX_Float3 {
    float x = 0, y = 0, z = 0;
};
struct TQMX_Float2 {
    float u = 0, v = 0;
};

#pragma pack(push, 1)
struct TQMX_3DMesh_Vertex_N {
    float x, y, z;
    float nx, ny, nz;
    float tu, tv;
    float tu1, tv1;
    float tu2, tv2;
    int32_t MaterialIndex;
};
struct TQMX_3DMesh_Vertex_NTB {
    float x, y, z;
    float nx, ny, nz;
    float tx, ty, tz;
    float bix, biy, biz;
    float tu, tv;
    float tu1, tv1;
    float tu2, tv2;
    int32_t MaterialIndex;
};
#pragma pack(pop)
static_assert(sizeof(TQMX_3DMesh_Vertex_N) == 52);
static_assert(sizeof(TQMX_3DMesh_Vertex_NTB) == 76);

// Accessor of the plain layout; points at one vertex and steps through an
// array of them. Field addresses are nil where the layout has no such field.
class TQMX_VertexDataClass_3DMesh_Vertex_N {
public:
    TQMX_VertexDataClass_3DMesh_Vertex_N() = default;
    virtual ~TQMX_VertexDataClass_3DMesh_Vertex_N() = default;

    virtual void* GetDataPointer() const { return FDataPointer_QMX_3DMesh_Vertex_N; }
    virtual void SetDataPointer(void* Value) { FDataPointer_QMX_3DMesh_Vertex_N = static_cast<uint8_t*>(Value); }
    virtual void IncDataPointer(int32_t Incrementor);
    virtual void ReadFromVertexSet(const TQMX_Float3* _Pos, const TQMX_Float3* _Normal, const TQMX_Float3* _Tangent,
                                   const TQMX_Float3* _BiTangent, const TQMX_Float2* _Tex0, const TQMX_Float2* _Tex1,
                                   const TQMX_Float2* _Tex2);
    // Copies vertices Index_Start .. Index_Start + Number - 1 of the mesh to
    // Number vertices from the current one; the accessor ends where it began.
    virtual void ReadFromAssimpMesh(const aiMesh* Mesh, int32_t Index_Start, int32_t Number);
    virtual float* Pos() const { return reinterpret_cast<float*>(FDataPointer_QMX_3DMesh_Vertex_N); }
    virtual int32_t* MaterialIndex() const { return reinterpret_cast<int32_t*>(FDataPointer_QMX_3DMesh_Vertex_N + 48); }
    virtual float* Normal() const { return reinterpret_cast<float*>(FDataPointer_QMX_3DMesh_Vertex_N + 12); }
    virtual float* Tangent() const { return nullptr; }
    virtual float* BiTangent() const { return nullptr; }
    virtual float* Tex(int32_t Index) const {
        return reinterpret_cast<float*>(FDataPointer_QMX_3DMesh_Vertex_N + 24 + 8 * Index);
    }
    virtual uint32_t VertexSize() const { return sizeof(TQMX_3DMesh_Vertex_N); }

    void* DataPointer() const { return GetDataPointer(); }
    TQMX_3DMesh_Vertex_N* D3D_Vertex_N() const {
        return reinterpret_cast<TQMX_3DMesh_Vertex_N*>(FDataPointer_QMX_3DMesh_Vertex_N);
    }

protected:
    uint8_t* FDataPointer_QMX_3DMesh_Vertex_N = nullptr;
};

// Accessor of the layout with tangent frame.
class TQMX_VertexDataClass_D3D_3DMeshVertex_NTB : public TQMX_VertexDataClass_3DMesh_Vertex_N {
public:
    void SetDataPointer(void* Value) override;
    void IncDataPointer(int32_t Incrementor) override;
    void ReadFromVertexSet(const TQMX_Float3* _Pos, const TQMX_Float3* _Normal, const TQMX_Float3* _Tangent,
                           const TQMX_Float3* _BiTangent, const TQMX_Float2* _Tex0, const TQMX_Float2* _Tex1,
                           const TQMX_Float2* _Tex2) override;
    int32_t* MaterialIndex() const override {
        return reinterpret_cast<int32_t*>(FDataPointer_QMX_3DMesh_Vertex_N + 72);
    }
    float* Tangent() const override { return reinterpret_cast<float*>(FDataPointer_QMX_3DMesh_Vertex_N + 24); }
    float* BiTangent() const override { return reinterpret_cast<float*>(FDataPointer_QMX_3DMesh_Vertex_N + 36); }
    float* Tex(int32_t Index) const override {
        return reinterpret_cast<float*>(FDataPointer_QMX_3DMesh_Vertex_N + 48 + 8 * Index);
    }
    uint32_t VertexSize() const override { return sizeof(TQMX_3DMesh_Vertex_NTB); }

    TQMX_3DMesh_Vertex_NTB* D3D_Vertex_NTB() const {
        return reinterpret_cast<TQMX_3DMesh_Vertex_NTB*>(FDataPointer_QMX_3DMesh_Vertex_NTB);
    }

private:
    uint8_t* FDataPointer_QMX_3DMesh_Vertex_NTB = nullptr;
};

// The class reference a mesh owner keeps: creates accessors of its layout.
using TQMX_VertexDataClassType = std::unique_ptr<TQMX_VertexDataClass_3DMesh_Vertex_N> (*)();
std::unique_ptr<TQMX_VertexDataClass_3DMesh_Vertex_N> CreateVertexDataClass_3DMesh_Vertex_N();
std::unique_ptr<TQMX_VertexDataClass_3DMesh_Vertex_N> CreateVertexDataClass_D3D_3DMeshVertex_NTB();

// Input layouts of the renderer's vertex formats.
struct TQMX_InputLayout {
    const zelgpu::TGpuInputElementDesc* Elements;
    uint32_t NumElements;
    zelgpu::TGpuInputLayoutDesc Desc() const { return {Elements, NumElements}; }
};
extern const TQMX_InputLayout InputLayout_WarpVertex;
extern const TQMX_InputLayout InputLayout_PosColorTex3;
extern const TQMX_InputLayout InputLayout_3DMesh_Vertex_N;
extern const TQMX_InputLayout InputLayout_3DMesh_Vertex_NTB;
extern const TQMX_InputLayout InputLayout_3DMesh_Vertex_NTB_Prev;
extern const TQMX_InputLayout InputLayout_Font2DVertex;
extern const TQMX_InputLayout InputLayout_ScreenQuad;
