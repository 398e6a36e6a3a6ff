// The per-frame vertex-buffer ring and the two mesh vertex layouts.
#include "renderer_foundation/QMX_Renderer_VertexBufferArrayArray.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"

#include <assimp/mesh.h>
#include <gtest/gtest.h>

#include <vector>

// Steps a ring of vertex buffers through frames and draw calls, then reads and fills mesh vertices
// through layout accessors. Next_Frame picks the frame slot and restarts the call count, Next_Call
// moves to a buffer within that slot, and VB returns it without moving on. Call slots are added
// when a frame needs more than before. The accessors hold a pointer to the caller's vertices and
// address whichever layout they were made for, so the arrays must outlive their use.
TEST(VertexBufferRing, FramesAndCallsRunRoundTheSlots) {
    TQMX_Renderer_VertexBufferArrayArray ring(3, QStringLiteral("Warp"));
    EXPECT_EQ(ring.VB(), nullptr);
    ring.Next_Frame();
    ring.Next_Call();
    EXPECT_EQ(ring.Index_Frame(), 0u);
    EXPECT_EQ(ring.Index_CallNrInFrame(), 0u);
    EXPECT_EQ(ring.DebugName_VB(), QStringLiteral("Warp.0.0"));

    // Frames with 2, 2, 5 and again 2 calls: slots 0, 1, 2, 0.
    std::vector<uint32_t> frames;
    // The frame above already took slot 0, so these four land in 1, 2, 0 and 1, and the one with
    // five calls falls on slot 0.
    for (int calls : {2, 2, 5, 2}) {
        ring.Next_Frame();
        for (int c = 0; c < calls; ++c) {
            ring.Next_Call();
            EXPECT_EQ(ring.Index_CallNrInFrame(), uint32_t(c));
            EXPECT_EQ(ring.VB(), ring.VB());
        }
        frames.push_back(ring.Index_Frame());
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{1, 2, 0, 1}));
    EXPECT_EQ(ring.NumCallSlots(0), 5u) << "slot 0 grew to five calls";
    EXPECT_EQ(ring.NumCallSlots(2), 2u);

    // The ring stands at slot 1 when its length shrinks to 1, so the next step has to wrap to 0
    // and stay there.
    ring.SetMax_Frames(1);
    ring.Next_Frame();
    EXPECT_EQ(ring.Index_Frame(), 0u);
    ring.Next_Frame();
    ring.Next_Call();
    EXPECT_EQ(ring.Index_Frame(), 0u);
    EXPECT_EQ(ring.Index_CallNrInFrame(), 0u);
}

TEST(VertexBufferRing, CallBeforeAnyFrameUsesCallOne) {
    TQMX_Renderer_VertexBufferArrayArray ring(3, QStringLiteral("Soft"));
    ring.Next_Call();
    EXPECT_EQ(ring.Index_Frame(), 0u);
    // Next_Frame is what makes a count start at 0. Without it the first call moves from 0 to 1,
    // which leaves slot 0 with two call slots.
    EXPECT_EQ(ring.Index_CallNrInFrame(), 1u);
    ASSERT_NE(ring.VB(), nullptr);
    ring.VB()->Prepare();
    // Empties the buffers but keeps the slots, so VB still returns a record.
    ring.SetToNil();
    EXPECT_EQ(ring.NumCallSlots(0), 2u);
    EXPECT_TRUE(ring.VB()->IsNil());
}

TEST(VertexLayouts, AccessorsAddressTheirLayout) {
    TQMX_3DMesh_Vertex_NTB v[3] = {};
    auto a = CreateVertexDataClass_D3D_3DMeshVertex_NTB();
    a->SetDataPointer(&v[0]);
    // Steps count whole vertices, not bytes, and may be negative.
    a->IncDataPointer(2);
    EXPECT_EQ(a->GetDataPointer(), &v[2]);
    EXPECT_EQ(static_cast<TQMX_VertexDataClass_D3D_3DMeshVertex_NTB*>(a.get())->D3D_Vertex_NTB(), &v[2]);
    a->IncDataPointer(-1);
    EXPECT_EQ(a->GetDataPointer(), &v[1]);
    EXPECT_EQ(a->Tex(1), &v[1].tu1);
    EXPECT_EQ(a->MaterialIndex(), &v[1].MaterialIndex);
    EXPECT_EQ(a->Tangent(), &v[1].tx);

    auto n = CreateVertexDataClass_3DMesh_Vertex_N();
    TQMX_3DMesh_Vertex_N w = {};
    n->SetDataPointer(&w);
    // This layout stores no tangents, so callers have to expect null here.
    EXPECT_EQ(n->Tangent(), nullptr);
    EXPECT_EQ(n->BiTangent(), nullptr);
    EXPECT_EQ(n->Tex(2), &w.tu2);
    const TQMX_Float3 p{1, 2, 3}, t{7, 8, 9};
    const TQMX_Float2 uv{0.5f, 0.25f};
    // A null source leaves its field alone, so nx stays 0. The tangents passed in have no place in
    // this layout and are ignored.
    n->ReadFromVertexSet(&p, nullptr, &t, &t, &uv, nullptr, nullptr);
    EXPECT_EQ(w.z, 3.0f);
    EXPECT_EQ(w.tv, 0.25f);
    EXPECT_EQ(w.nx, 0.0f);

    EXPECT_EQ(InputLayout_3DMesh_Vertex_NTB.NumElements, 8u);
    EXPECT_EQ(InputLayout_3DMesh_Vertex_NTB_Prev.NumElements, 16u);
    // The second set repeats the eight elements from a second buffer, so element 8 is the first
    // one read from slot 1.
    EXPECT_EQ(InputLayout_3DMesh_Vertex_NTB_Prev.Elements[8].InputSlot, 1u);
    EXPECT_EQ(InputLayout_WarpVertex.NumElements, 7u);
}

TEST(VertexLayouts, ReadFromAssimpMesh) {
    aiMesh mesh;
    mesh.mNumVertices = 10;
    // aiMesh frees these arrays with delete[] in its destructor, so they must come from new[].
    mesh.mVertices = new aiVector3D[10];
    mesh.mNormals = new aiVector3D[10];
    mesh.mTangents = new aiVector3D[10];
    for (unsigned i = 0; i < 10; ++i) {
        mesh.mVertices[i] = aiVector3D(float(i), 0, 0);
        mesh.mNormals[i] = aiVector3D(0, float(i), 0);
        mesh.mTangents[i] = aiVector3D(0, 0, float(i));
    }
    mesh.mMaterialIndex = 4;

    // The plain layout: no tangents, nothing written past three vertices.
    std::vector<TQMX_3DMesh_Vertex_N> plain(4);
    for (auto& v : plain) v.tu = -1;
    // The fourth vertex is a marker that shows a write beyond the three requested.
    plain[3].x = 99;
    auto n = CreateVertexDataClass_3DMesh_Vertex_N();
    n->SetDataPointer(plain.data());
    // 8 + 3 = 11 exceeds the 10 vertices, and the whole read is refused instead of being cut
    // short.
    n->ReadFromAssimpMesh(&mesh, 8, 3);
    EXPECT_EQ(plain[0].x, 0.0f) << "a mesh of 10 read from 8 for 3 writes nothing";
    // Vertices 5, 6 and 7 go to places 0, 1 and 2. The data pointer ends where it began, so the
    // accessor can be used again at once.
    n->ReadFromAssimpMesh(&mesh, 5, 3);
    EXPECT_EQ(n->GetDataPointer(), plain.data());
    EXPECT_EQ(plain[0].x, 5.0f);
    EXPECT_EQ(plain[2].ny, 7.0f);
    EXPECT_EQ(plain[1].MaterialIndex, 4);
    EXPECT_EQ(plain[1].tu, -1.0f) << "no texture coordinates: left alone";
    EXPECT_EQ(plain[3].x, 99.0f);

    std::vector<TQMX_3DMesh_Vertex_NTB> full(2);
    auto a = CreateVertexDataClass_D3D_3DMeshVertex_NTB();
    a->SetDataPointer(full.data());
    a->ReadFromAssimpMesh(&mesh, 0, 2);
    EXPECT_EQ(full[1].tz, 1.0f);
    EXPECT_EQ(full[1].x, 1.0f);
    EXPECT_EQ(a->GetDataPointer(), full.data());
}
