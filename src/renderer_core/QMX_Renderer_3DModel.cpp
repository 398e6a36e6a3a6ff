/*
 * Loads a 3D model through the importer library, flattens its meshes into one vertex list and one
 * index list, poses its node tree and draws the result with Direct3D 12. Load fills the CPU arrays
 * in a fixed order, because later stages look up what earlier ones stored; PrepareD3DRenderData
 * then uploads them, and Render refuses to draw until that has succeeded. For animation, Animate
 * rewrites the pose arrays, UpdateD3DPosesData hands them to the GPU and PrepareForNextFrame
 * exchanges the current and previous vertex buffers. Whether some bone carries weights selects one
 * of two paths: bone poses, or one pose per node with meshes. Nodes, meshes, bones and animations
 * keep raw pointers into the imported scene, which lives until Unload.
 */
#include "renderer_core/QMX_Renderer_3DModel.h"

#include "foundation/Global_Log.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_foundation/QMX_D3D_Renderer_DescriptorHeapManager.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <assimp/anim.h>
#include <assimp/scene.h>

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <exception>
#include <functional>

// Running totals shared by all models; Render adds to them after recording a draw.
std::atomic<uint64_t> TQMX_Renderer_3DModel::TotalTrianglesCount{0};
std::atomic<uint64_t> TQMX_Renderer_3DModel::TotalTextureCount{0};

namespace {

// Importer names are UTF-8, read up to the first zero byte or 1024 bytes.
QString modelText(const aiString& S) {
    const uint32_t n = std::min<uint32_t>(S.length, 1024);
    return QString::fromUtf8(S.data, qsizetype(::strnlen(S.data, n)));
}

TD3DXMATRIX modelIdentity() {
    // Just the diagonal is written, so the result relies on TD3DXMATRIX starting out with zeros
    // elsewhere.
    TD3DXMATRIX m;
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// The importer's matrix (column vectors) as a row-vector matrix.
TD3DXMATRIX modelTransposed(const aiMatrix4x4& A) {
    TD3DXMATRIX m;
    // Reads the importer's matrix as 16 consecutive floats, a1 to a4 first. The translation sits
    // at a4, b4 and c4, so src[3] goes to m[3][0] and the translation ends up in the bottom row,
    // where row vectors expect it.
    const float* src = &A.a1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[c][r] = src[r * 4 + c];
    return m;
}

// A x B (row vectors: a point goes through A first).
TD3DXMATRIX modelMul(const TD3DXMATRIX& A, const TD3DXMATRIX& B) {
    TD3DXMATRIX m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += A.m[r][k] * B.m[k][c];
            m.m[r][c] = s;
        }
    return m;
}

QString exceptionText(const std::exception& E) { return QString::fromUtf8(E.what()); }

// Linear search that expects the keys in ascending time order. With keys at 0, 10 and 20, T = 15
// gives 1, T = -1 gives -1 and T = 20 gives 3, which is N. Callers treat -1 as "before the first
// key" and N as "at or after the last".
template <class Key>
int32_t modelKeyIndex(const Key* Keys, uint32_t N, double T) {
    // The position before the first key later than T; N when there is none.
    for (uint32_t k = 0; k < N; ++k)
        if (Keys[k].mTime > T) return int32_t(k) - 1;
    return int32_t(N);
}

// Linear interpolation between the two keys around T, held at the first or last value outside the
// key range. Default is used when the channel has no keys of this kind, so the caller chooses the
// neutral value: 1 for scaling, 0 for position.
aiVector3D modelVectorAt(const aiVectorKey* Keys, uint32_t N, double T, const aiVector3D& Default) {
    if (N == 0 || !Keys) return Default;
    if (N == 1) return Keys[0].mValue;
    const int32_t i = modelKeyIndex(Keys, N, T);
    if (i < 0) return Keys[0].mValue;
    if (i >= int32_t(N)) return Keys[N - 1].mValue;
    // Here i lies between 0 and N - 2, because both ends have returned already, so Keys[i + 1]
    // exists. For keys at 10 and 20 and T = 14 the factor is 0.4. The span test gives 0 when a key
    // time is not a number.
    const double span = Keys[i + 1].mTime - Keys[i].mTime;
    const float f = span > 0 ? float((T - Keys[i].mTime) / span) : 0.0f;
    return Keys[i].mValue + f * (Keys[i + 1].mValue - Keys[i].mValue);
}

// Same key selection as modelVectorAt, but with spherical interpolation, since blending the four
// components linearly would not turn at an even rate. No keys gives the identity rotation. Values
// held at either end of a longer track are returned as imported, without normalizing.
aiQuaternion modelRotationAt(const aiQuatKey* Keys, uint32_t N, double T) {
    if (N == 0 || !Keys) return aiQuaternion();
    // Normalize changes the object it is called on, so it works on a copy and leaves the
    // importer's key untouched.
    if (N == 1) return aiQuaternion(Keys[0].mValue).Normalize();
    const int32_t i = modelKeyIndex(Keys, N, T);
    if (i < 0) return Keys[0].mValue;
    if (i >= int32_t(N)) return Keys[N - 1].mValue;
    const double span = Keys[i + 1].mTime - Keys[i].mTime;
    const float f = span > 0 ? float((T - Keys[i].mTime) / span) : 0.0f;
    aiQuaternion q;
    aiQuaternion::Interpolate(q, Keys[i].mValue, Keys[i + 1].mValue, f);
    return q.Normalize();
}

}  // namespace

// Brings a node back to the empty state; clearing Children destroys the whole subtree below it.
// The index -1 means that the node has no slot in the pose array or bone array, and PosePass skips
// the write for it.
void TQMX_Renderer_3DModel_Node::Reset() {
    aiNodePtr = nullptr;
    NodeName.clear();
    Parent = nullptr;
    NumChildren = 0;
    Children.clear();
    NumMeshDataIndexes = 0;
    MeshDataIndexes.clear();
    NodePoseArrayIndex = -1;
    BonesArrayIndex = -1;
    NodeAnimations.clear();
    Transformation_TPose = modelIdentity();
    Transformation_Current = modelIdentity();
}

// ---------------------------------------------------------------------------

TQMX_Renderer_3DModel::TQMX_Renderer_3DModel(const QString& DebugName, TQMX_D3D_Renderer_Foundation* Renderer,
                                             TQMX_Renderer_D3D12_DescriptorHeapMaster* CpuViewHeap)
    : FRenderer(Renderer), FDebugName(DebugName), FHintOutName(DebugName + QStringLiteral(".3DModel(unassigned)")) {
    // Both descriptor ranges draw on the same CPU heap. They get no descriptors here:
    // PrepareD3DRenderData reserves the one for vertex data on first use.
    F3DModel_DescriptorHeap_CPU_SRV_UAV_VertexData = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(
        QStringLiteral("F3DModel_DescriptorHeap_CPU_SRV_UAV_VertexData"), CpuViewHeap);
    F3DModel_D3DTexturesArrayDescriptorHeap_CPU_SRV_UAV = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(
        QStringLiteral("F3DModel_D3DTexturesArrayDescriptorHeap_CPU_SRV_UAV"), CpuViewHeap);
    // Sets the starting values, among them the buffer pointers that Render follows.
    Clear();
}

TQMX_Renderer_3DModel::TQMX_Renderer_3DModel(const QString& DebugName, const QString& FileName, uint32_t Flags,
                                             TQMX_D3D_Renderer_Foundation* Renderer,
                                             TQMX_Renderer_D3D12_DescriptorHeapMaster* CpuViewHeap)
    : TQMX_Renderer_3DModel(DebugName, Renderer, CpuViewHeap) {
    // The name and flags are just stored. Nothing is read from disk until Load is called, and Load
    // takes its own file name and overwrites this one.
    FFileName = FileName;
    FFlags = Flags;
}

TQMX_Renderer_3DModel::~TQMX_Renderer_3DModel() {
    // Unload has to run while the two descriptor ranges still exist, because it gives their
    // descriptors back through them.
    Unload();
    F3DModel_DescriptorHeap_CPU_SRV_UAV_VertexData.reset();
    F3DModel_D3DTexturesArrayDescriptorHeap_CPU_SRV_UAV.reset();
}

void TQMX_Renderer_3DModel::Log(const QString& Text) const { RendererHintText(Text); }

// Resets the CPU-side state and frees the arrays' contents. It does not release GPU buffers,
// textures, materials or the imported scene; Unload does that first and calls this at the end.
void TQMX_Renderer_3DModel::Clear() {
    FLoaded = FLoadedAndPrepared = F3DModel_HasBones = F3DModel_HasBonesAndWeights = false;
    F3DModel_VertexDataCount = F3DModel_VertexDataCount_Used = F3DModel_VertexDataStride = 0;
    F3DModel_VertexDataSize = F3DModel_VertexDataSize_Used = 0;
    F3DModel_IndexDataCount_Total = F3DModel_IndexDataCount_Used = F3DModel_IndexDataStride = 0;
    F3DModel_IndexDataSize = F3DModel_IndexDataSize_Used = 0;
    F3DModel_VertexDataPtr_Initial.clear();
    F3DModel_IndexDataPtr_Initial.clear();
    F3DModel_VertexPositionsArray.clear();
    F3DModel_VertexNormalsArray.clear();
    F3DModel_VertexTangentsArray.clear();
    F3DModel_VertexBiTangentsArray.clear();
    F3DModel_MaterialIndexesArray.clear();
    F3DModel_VertexWeightsArray.clear();
    F3DModel_VertexBonesIndexesArray.clear();
    F3DModel_BonePosesArray.clear();
    F3DModel_NodePosesArray.clear();
    F3DModel_VertexNodePoseIndexesArray.clear();
    F3DModel_BonesCount = 0;
    F3DModel_BoneInfosArray_NumUsed = 0;
    F3DModel_BoneInfosArray.clear();
    F3DModel_BoneInfosList.clear();
    F3DModel_BonePosesStride = F3DModel_BonePosesSize = 0;
    F3DModel_NumberOfChildren_Total = F3DModel_NumberOfChildren_WithMeshes = 0;
    F3DModel_AnimationsCount = 0;
    F3DModel_AnimationsArray.clear();
    F3DModel_MeshesArray.clear();
    F3DModel_RootNode.Reset();
    F3DModel_GlobalInverseTransformMatrix = modelIdentity();
    F3DModel_AnimatedCounter = 0;
    // NaN compares unequal to every number, itself included, so the next Animate call computes a
    // pose whatever time it is given.
    F3DModel_AnimationTime_Set = std::nan("");
    // Current and previous buffer start out the same. PrepareForNextFrame recognises this equality
    // as "not separated yet".
    F3DModel_VertexBuffer_Actual = F3DModel_VertexBuffer_Prev = &F3DModel_RenderData.VertexBuffer;
}

// ---------------------------------------------------------------------------
// Load

HRESULT TQMX_Renderer_3DModel::Load(const QString& FileName) {
    // Runs counting, allocation, mesh, animation, texture, material and node stages in that order.
    // The starting value makes an empty file name end as a failure. Exceptions do not leave the
    // method: they are logged and turned into a failing result.
    HRESULT hr = E_FAIL;
    FFileName = FileName;
    // A reference, not a copy: FHintOutName is assigned two lines below, and the messages that
    // follow must carry the new prefix.
    const QString& P = FHintOutName;
    if (!FileName.isEmpty()) {
        FHintOutName = FDebugName + QStringLiteral(".3DModel(") + LogName(FileName) + QStringLiteral(") -> ");
        Log(P + QStringLiteral(".Loading"));
        FFilePath = QFileInfo(FileName).absolutePath() + u'/';
        try {
            const QByteArray path = QFile::encodeName(FileName);
            // The library functions are pointers that are null when the renderer-tools library
            // could not be bound, so they are tested before the call.
            if (!ZEL_Renderer_Tools_3DModel_LoadFromFile) {
                hr = E_POINTER;
                Log(P + QStringLiteral(".Load error: the renderer-tools library is not loaded"));
            } else {
                hr = ZEL_Renderer_Tools_3DModel_LoadFromFile(path.constData(), &F3DModel_aiSceneData);
                const char* reason =
                    ZEL_Renderer_Tools_3DModel_LastError ? ZEL_Renderer_Tools_3DModel_LastError() : nullptr;
                // A failure with a text from the library is logged with that text; success, or a
                // failure without text, goes through DXCheckResult instead.
                if (hr < 0 && reason && *reason)
                    Log(P + QStringLiteral(".Load error: ") + QString::fromUtf8(reason));
                else
                    hr = DXCheckResult(hr, false, false,
                                       P + QStringLiteral(".Load.ZEL_Renderer_Tools_3DModel_LoadFromFile()"));
            }
            const aiScene* scene = F3DModel_aiSceneData;
            // From here on the scene pointer decides, not the result code: if there is a scene,
            // loading goes on and hr starts again at S_OK.
            if (scene) {
                hr = S_OK;
                // 4. import state
                const aiNode* root = scene->mRootNode;
                F3DModel_GlobalInverseTransformMatrix = modelIdentity();
                if (root) {
                    const aiMatrix4x4& rt = root->mTransformation;
                    if (std::abs(rt.Determinant()) > 0.0f) {
                        // This inverts the importer's own root matrix, without the Z mirroring
                        // that BuildNode adds to the root. PosePass multiplies bone poses by it,
                        // which takes the imported root transformation out again. The matrix is
                        // copied first because Inverse works in place.
                        F3DModel_GlobalInverseTransformMatrix = modelTransposed(aiMatrix4x4(rt).Inverse());
                    } else {
                        // A singular root leaves the poses with the identity
                        // rather than with numbers that are not numbers.
                        Log(P + QStringLiteral(".Load warning: root transformation not invertible -> identity"));
                    }
                }
                F3DModel_VertexBuffer_Actual = F3DModel_VertexBuffer_Prev = &F3DModel_RenderData.VertexBuffer;
                F3DModel_AnimatedCounter = 0;
                F3DModel_AnimationTime_Set = std::nan("");
                FRenderWithSingleDrawCall = true;
                F3DModel_VertexFormat_NTB = true;
                F3DModel_VertexDataTypeClass = CreateVertexDataClass_D3D_3DMeshVertex_NTB();
                // The record size in bytes. It has to agree with what the vertex class writes and
                // with the literal 76 used for sizes and offsets in Load and PrepareD3DRenderData;
                // change them together.
                F3DModel_VertexDataStride = 76;
                F3DModel_IndexDataStride = 4;
                F3DModel_BonePosesStride = 64;
                // RegisterBone and BuildNode count upwards from these values, so a remainder from
                // an earlier load would shift bone indexes and give wrong array sizes.
                F3DModel_NumberOfChildren_Total = F3DModel_NumberOfChildren_WithMeshes = 0;
                F3DModel_VertexDataCount = F3DModel_VertexDataCount_Used = 0;
                F3DModel_IndexDataCount_Total = F3DModel_IndexDataCount_Used = 0;
                F3DModel_VertexDataSize_Used = F3DModel_IndexDataSize_Used = 0;
                F3DModel_BonesCount = 0;
                F3DModel_BoneInfosArray_NumUsed = 0;
                F3DModel_BoneInfosList.clear();
                F3DModel_HasBones = F3DModel_HasBonesAndWeights = false;

                // 5. counting pass
                uint64_t vertexCount = 0, indexCount = 0, boneCount = 0;
                // Counting comes first because the arrays are allocated once from the totals.
                // Bones are counted per mesh, so a bone shared by meshes counts more than once:
                // two meshes with the same 20 bones reserve 40 slots and use 20. The total is thus
                // an upper limit for RegisterBone.
                for (uint32_t m = 0; m < scene->mNumMeshes; ++m) {
                    const aiMesh* mesh = scene->mMeshes[m];
                    if (!mesh) continue;
                    vertexCount += mesh->mNumVertices;
                    for (uint32_t f = 0; f < mesh->mNumFaces; ++f) indexCount += mesh->mFaces[f].mNumIndices;
                    if (mesh->mNumBones > 0) {
                        F3DModel_HasBones = true;
                        boneCount += mesh->mNumBones;
                        // Bones alone do not make a model skinned. One bone with at least one
                        // weight entry is enough to select the bone path; without that the model
                        // is posed through its nodes.
                        for (uint32_t b = 0; b < mesh->mNumBones && !F3DModel_HasBonesAndWeights; ++b)
                            if (mesh->mBones[b] && mesh->mBones[b]->mNumWeights > 0) F3DModel_HasBonesAndWeights = true;
                    }
                }
                // Sizes are later passed on as int32_t, so each buffer must stay below 2^31 bytes:
                // 28,256,363 vertices of 76 bytes still fit, one more does not. The counters are
                // 64 bits wide so that the products cannot wrap before the test. The exception
                // ends in the handler below and makes Load fail.
                if (vertexCount * 76 > 0x7FFFFFFFull || indexCount * 4 > 0x7FFFFFFFull)
                    throw std::runtime_error("model too large");
                F3DModel_VertexDataCount = uint32_t(vertexCount);
                F3DModel_IndexDataCount_Total = uint32_t(indexCount);
                F3DModel_BonesCount = uint32_t(boneCount);

                // 6. allocation
                F3DModel_VertexDataSize = F3DModel_VertexDataCount * 76;
                F3DModel_IndexDataSize = F3DModel_IndexDataCount_Total * 4;
                // This array holds bytes and is sized in bytes, while the index array in the next
                // line holds whole indexes and is sized by count.
                F3DModel_VertexDataPtr_Initial.assign(F3DModel_VertexDataSize, 0);
                F3DModel_IndexDataPtr_Initial.assign(F3DModel_IndexDataCount_Total, 0);
                F3DModel_MeshesArray.assign(scene->mNumMeshes, {});
                F3DModel_VertexPositionsArray.assign(vertexCount, {});
                F3DModel_VertexNormalsArray.assign(vertexCount, {});
                F3DModel_VertexTangentsArray.assign(vertexCount, {});
                F3DModel_VertexBiTangentsArray.assign(vertexCount, {});
                F3DModel_MaterialIndexesArray.assign(vertexCount, {});
                F3DModel_BoneInfosArray.assign(boneCount, {});
                F3DModel_BonePosesArray.assign(boneCount, {});
                F3DModel_BonePosesSize = F3DModel_BonesCount * 64;
                // Weight arrays exist whenever there are bones, even if none has weights. The mesh
                // pass writes to them only under F3DModel_HasBonesAndWeights, which implies
                // F3DModel_HasBones.
                if (F3DModel_HasBones) {
                    F3DModel_VertexWeightsArray.assign(vertexCount, {});
                    F3DModel_VertexBonesIndexesArray.assign(vertexCount, {});
                } else {
                    F3DModel_VertexWeightsArray.clear();
                    F3DModel_VertexBonesIndexesArray.clear();
                }
                F3DModel_NodePosesArray.clear();
                F3DModel_VertexNodePoseIndexesArray.clear();

                // 7. mesh pass
                uint32_t B = 0, L = 0, K = 0;
                // B is the model-wide number of the current mesh's first vertex, L the next free
                // position in the component arrays and K the next free position in the index
                // array. They run on across meshes, which is what joins the meshes into one list.
                const uint32_t vcount = F3DModel_VertexDataCount, icount = F3DModel_IndexDataCount_Total;
                for (uint32_t m = 0; m < scene->mNumMeshes; ++m) {
                    const aiMesh* M = scene->mMeshes[m];
                    TQMX_Render_3DModel_MeshData& md = F3DModel_MeshesArray[m];
                    // The default entry stays in place for a null mesh, so positions in
                    // F3DModel_MeshesArray still match the mesh numbers stored in the nodes. The
                    // counting pass skipped it as well, so B needs no change.
                    if (!M) continue;
                    const QString meshNr = QString::number(m);
                    md.aiMeshPtr = M;
                    md.MeshName = modelText(M->mName);
                    md.MaterialIndex = M->mMaterialIndex;
                    // The sum is formed in 64 bits so that it cannot wrap. The vertex class then
                    // writes the mesh straight into the shared byte array: a mesh that starts at
                    // vertex 100 begins at byte 7600.
                    if (M->mNumVertices > 0 && uint64_t(B) + M->mNumVertices <= vcount) {
                        F3DModel_VertexDataTypeClass->SetDataPointer(F3DModel_VertexDataPtr_Initial.data() +
                                                                     size_t(B) * 76);
                        F3DModel_VertexDataTypeClass->ReadFromAssimpMesh(M, 0, int32_t(M->mNumVertices));
                    }
                    if (M->mVertices) {
                        if (!M->mNormals) Log(P + QStringLiteral(".Load.LoadMesh[") + meshNr + "] warning: NO Normals");
                        if (!M->mTangents)
                            Log(P + QStringLiteral(".Load.LoadMesh[") + meshNr + "] warning: NO Tangents");
                        if (!M->mBitangents)
                            Log(P + QStringLiteral(".Load.LoadMesh[") + meshNr + "] warning: NO BiTangents");
                        for (uint32_t v = 0; v < M->mNumVertices; ++v) {
                            if (L >= vcount) {
                                Log(P + QStringLiteral(".Load error: VertexbufferIndex[") + QString::number(L) +
                                    "] > IndexbufferSize(" + QString::number(vcount) + ")");
                                break;
                            }
                            // Copies one vector to position L. A component the mesh lacks is left
                            // at its initial value, yet its slot is still used up, so the same
                            // index addresses the same vertex in all component arrays.
                            auto put = [&](std::vector<TQMX_Render_3DModel_VertexComponent>& A, const aiVector3D* S) {
                                if (!S) return;
                                A[L].x = S[v].x;
                                A[L].y = S[v].y;
                                A[L].z = S[v].z;
                            };
                            put(F3DModel_VertexPositionsArray, M->mVertices);
                            put(F3DModel_VertexNormalsArray, M->mNormals);
                            put(F3DModel_VertexTangentsArray, M->mTangents);
                            put(F3DModel_VertexBiTangentsArray, M->mBitangents);
                            F3DModel_MaterialIndexesArray[L].Index_Material = int32_t(M->mMaterialIndex);
                            ++L;
                        }
                    } else {
                        Log(P + QStringLiteral(".Load.LoadMesh[") + meshNr + "] error: Vertices NOT assigned");
                    }
                    // Noted before the faces are added; the count further down is the growth of K
                    // since then. A mesh that is ignored gets a count of 0 and therefore no range
                    // to walk in Build_NodePosesIndexArray.
                    md.IndexBuffer_BaseIndex = K;
                    // The importer marks triangles made from polygons with a flag of its own
                    // (not a primitive type); it is left out of the comparison.
                    if ((M->mPrimitiveTypes & 0xFu) == aiPrimitiveType_TRIANGLE) {
                        for (uint32_t f = 0; f < M->mNumFaces; ++f) {
                            const aiFace& face = M->mFaces[f];
                            // Cuts the face down to a multiple of three: 3 stays 3, 5 becomes 3
                            // and 2 becomes 0. An incomplete triangle would shift all the
                            // following ones in the single index list.
                            const uint32_t N = face.mNumIndices - face.mNumIndices % 3;
                            if (N != face.mNumIndices)
                                Log(P + QStringLiteral(".Load.FillIndexbuffer(Mesh: ") + meshNr +
                                    ", Face:" + QString::number(f) + ", IndexbufferIndex: " + QString::number(K) +
                                    ") warning: Number of Indexes (" + QString::number(face.mNumIndices) +
                                    ") for this mesh is not usable for triangle drawing -> Reducing to: " +
                                    QString::number(N) + "...");
                            for (uint32_t k = 0; k < N; ++k) {
                                if (K >= icount) {
                                    Log(P + QStringLiteral(".Load.FillIndexbuffer(Mesh: ") + meshNr +
                                        ", Face:" + QString::number(f) + ",  Face: " + QString::number(k) +
                                        ") error: IndexbufferIndex[" + QString::number(K) + "] > IndexbufferSize(" +
                                        QString::number(icount) + ")");
                                    break;
                                }
                                // Face indexes count from the mesh's own first vertex and are
                                // moved to the shared list here. If the first mesh has 100
                                // vertices, index 7 of the second is stored as 107. That lets
                                // Render draw the whole model with a base vertex of 0.
                                F3DModel_IndexDataPtr_Initial[K] = B + face.mIndices[k];
                                ++K;
                            }
                        }
                    } else {
                        QString names;
                        if (M->mPrimitiveTypes & aiPrimitiveType_POINT) names += QStringLiteral(" POINT");
                        if (M->mPrimitiveTypes & aiPrimitiveType_LINE) names += QStringLiteral(" LINE");
                        if (M->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) names += QStringLiteral(" TRIANGLE");
                        if (M->mPrimitiveTypes & aiPrimitiveType_POLYGON) names += QStringLiteral(" POLYGON");
                        Log(P + QStringLiteral(".Load.FillIndexbuffer(Mesh: ") + meshNr + ") Primitivetype(s):" +
                            names + " -> Mesh with " + QString::number(M->mNumVertices) + " vertices ignored");
                    }
                    md.IndexBuffer_NumIndexes = K - md.IndexBuffer_BaseIndex;

                    // bones
                    md.NumBones = M->mNumBones;
                    md.Bones.assign(M->mNumBones, {});
                    for (uint32_t b = 0; b < M->mNumBones; ++b) {
                        const aiBone* bone = M->mBones[b];
                        // The default entry stays, which keeps md.Bones in the importer's order.
                        if (!bone) continue;
                        md.Bones[b].aiBonePtr = bone;
                        md.Bones[b].BoneName = modelText(bone->mName);
                        const int32_t I = RegisterBone(bone);
                        if (I < 0) continue;
                        // A starting value until Animate runs. When several meshes share the bone,
                        // the last one's offset matrix stays here, whereas RegisterBone keeps the
                        // first one's for PosePass.
                        F3DModel_BonePosesArray[size_t(I)].PoseMatrix = modelTransposed(bone->mOffsetMatrix);
                        if (!F3DModel_HasBonesAndWeights) continue;
                        for (uint32_t w = 0; w < bone->mNumWeights; ++w) {
                            const aiVertexWeight& vw = bone->mWeights[w];
                            // Written as a negated comparison so that NaN is dropped together with
                            // zero and negative weights. A stored zero would also make its slot
                            // look free to the search below.
                            if (!(vw.mWeight > 0)) continue;
                            // Vertex numbers in a bone count from the start of the mesh, so B is
                            // added, just as for the indexes.
                            const uint64_t V = uint64_t(B) + vw.mVertexId;
                            if (V >= vcount) {
                                Log(P + QStringLiteral(".Load error: WeightsBuffer-Index: ") + QString::number(V) +
                                    " > WeightsBufferCount(" + QString::number(vcount) + ")");
                                continue;
                            }
                            TQMX_Render_3DModel_VertexWeights& ws = F3DModel_VertexWeightsArray[V];
                            // A vertex takes at most four influences, and a weight of 0 marks a
                            // free slot. Weights 0.5 and 0.3 from two bones land in slots 0 and 1.
                            // A fifth is logged and dropped in order of arrival, not by size, and
                            // the remaining four are not rescaled.
                            int slot = 0;
                            while (slot < 4 && ws.Weight[slot] != 0.0f) ++slot;
                            if (slot == 4) {
                                Log(P + QStringLiteral(".Load warning: WeightsBuffer[") + QString::number(V) +
                                    "] Buffer already FULL for mesh[" + meshNr + "].Bone[" + QString::number(b) +
                                    "].Weight[" + QString::number(w) + "]");
                                continue;
                            }
                            ws.Weight[slot] = vw.mWeight;
                            // The bone number must go into the same slot as its weight, since the
                            // two arrays are paired by position.
                            F3DModel_VertexBonesIndexesArray[V].BonesArrayIndex[slot] = I;
                        }
                    }
                    // anim meshes
                    md.NumAnimMeshes = M->mNumAnimMeshes;
                    // The entries carry the name of the mesh they belong to, not a name of their
                    // own.
                    md.AnimMeshes.assign(M->mNumAnimMeshes, {});
                    for (uint32_t a = 0; a < M->mNumAnimMeshes; ++a)
                        md.AnimMeshes[a] = {M->mAnimMeshes[a], md.MeshName};
                    // Has to come last in the pass: the faces and bone weights of this mesh still
                    // needed its own starting vertex.
                    B += M->mNumVertices;
                }

                // 8. used counts
                F3DModel_VertexDataCount_Used = L;
                // PrepareD3DRenderData uploads and Render draws by these used counts, so index
                // space left over from ignored meshes never reaches the GPU.
                F3DModel_IndexDataCount_Used = K;
                F3DModel_VertexDataSize_Used = L * 76;
                F3DModel_IndexDataSize_Used = K * 4;
                Log(P + QStringLiteral(": Total vertice-indexes: ") + QString::number(icount));
                // The difference covers indexes cut from faces in the step to multiples of three
                // as well as those of ignored meshes.
                if (K < icount)
                    Log(P + QStringLiteral(": Ignored ") + QString::number(icount - K) +
                        " Vertice-Indexes with wrong PrimitiveType(s)");

                // 9. animations
                F3DModel_AnimationsCount = scene->mNumAnimations;
                // Must be complete before the node tree is built. BuildNode stores pointers to
                // elements of the Channels vectors, and resizing those vectors or this array
                // afterwards would leave the pointers dangling.
                F3DModel_AnimationsArray.assign(F3DModel_AnimationsCount, {});
                for (uint32_t i = 0; i < F3DModel_AnimationsCount; ++i) Read_aiAnimation(i);

                // 10. embedded textures
                F3DModel_D3DTexturesArrayImagesList.clear();
                F3DModel_EmbeddedTexturesDataCount = scene->mNumTextures;
                F3DModel_EmbeddedTexturesDataArray.assign(F3DModel_EmbeddedTexturesDataCount, {});
                for (uint32_t i = 0; i < F3DModel_EmbeddedTexturesDataCount; ++i) Read_aiTexture(i);

                // 11. materials and textures
                F3DModel_MaterialsCount = scene->mNumMaterials;
                F3DModel_MaterialsArray.assign(F3DModel_MaterialsCount, {});
                for (uint32_t m = 0; m < F3DModel_MaterialsCount; ++m) Read_Material(m);
                LoadMaterialTextures();

                // 12. node tree
                BuildNode(F3DModel_RootNode, nullptr, root, true);

                // 13. node poses
                if (!F3DModel_HasBonesAndWeights) {
                    F3DModel_NodePosesArray.assign(F3DModel_NumberOfChildren_WithMeshes, {});
                    F3DModel_VertexNodePoseIndexesArray.assign(vcount, {});
                    Build_NodePosesIndexArray();
                }

                // 14. material statistics
                LogMaterialStatistics();
                hr = S_OK;
            }
        } catch (const std::exception& E) {
            // An exception after a successful step would otherwise leave a success code and mark
            // the model as loaded. The scene and the arrays filled so far are kept until Unload.
            if (hr >= 0) hr = E_UNEXPECTED;
            Log(P + QStringLiteral(".Load exception:") + exceptionText(E));
        }
    }
    FLoaded = hr >= 0;
    Log(P + (FLoaded ? QStringLiteral(".Loading done: OK") : QStringLiteral(".Loading done: FAILED")));
    return hr;
}

// Gives each distinct bone name one slot in the order of first appearance and returns that slot
// for repeats. The first bone with the name supplies the offset matrix that PosePass uses. Returns
// -1 when the array is full, and the caller then skips the bone and its weights.
int32_t TQMX_Renderer_3DModel::RegisterBone(const aiBone* Bone) {
    const QString name = modelText(Bone->mName);
    const auto it = F3DModel_BoneInfosList.find(name);
    if (it != F3DModel_BoneInfosList.end()) return it->second;
    const int32_t index = F3DModel_BoneInfosArray_NumUsed++;
    // Load reserves a slot for every bone of every mesh, so this limit holds even if no name
    // repeats.
    if (index < int32_t(F3DModel_BonesCount)) {
        TQMX_Render_3DModel_BoneInfo& info = F3DModel_BoneInfosArray[size_t(index)];
        info.aiBonePtr = Bone;
        info.Name = name;
        info.BonesArrayIndex = uint32_t(index);
        info.BoneOffsetMatrix = modelTransposed(Bone->mOffsetMatrix);
        F3DModel_BoneInfosList.emplace(name, index);
        return index;
    }
    Log(FHintOutName + QStringLiteral(".Load error: BonesBuffer to small"));
    return -1;
}

// Copies an importer node and its subtree into R and links it to its bone and animation channels
// by name. It relies on bones and animations being registered already. A null node leaves R empty
// apart from its parent.
void TQMX_Renderer_3DModel::BuildNode(TQMX_Renderer_3DModel_Node& R, TQMX_Renderer_3DModel_Node* Q, const aiNode* A,
                                      bool IsRoot) {
    R.Reset();
    R.Parent = Q;
    if (!A) return;
    R.aiNodePtr = A;
    R.NodeName = modelText(A->mName);
    R.Transformation_TPose = modelTransposed(A->mTransformation);
    // Mirrors the model along Z for the handedness of the renderer's coordinates. With row vectors
    // the right-hand factor applies last, so a point that the root puts at (1, 2, 3) ends at (1,
    // 2, -3). Children inherit it through the root, so it must not be applied to them again.
    if (IsRoot) R.Transformation_TPose = modelMul(R.Transformation_TPose, D3D_MatrixScaling(1, 1, -1));
    R.Transformation_Current = R.Transformation_TPose;
    ++F3DModel_NumberOfChildren_Total;
    R.NumMeshDataIndexes = A->mNumMeshes;
    R.MeshDataIndexes.assign(A->mMeshes, A->mMeshes + A->mNumMeshes);
    if (A->mNumMeshes > 0) ++F3DModel_NumberOfChildren_WithMeshes;
    // The bone lookup needs an exact match of the name, while the channel search below ignores
    // upper and lower case.
    const auto bone = F3DModel_BoneInfosList.find(R.NodeName);
    R.BonesArrayIndex = bone == F3DModel_BoneInfosList.end() ? -1 : bone->second;
    // One entry per animation, at the same index as in F3DModel_AnimationsArray. A null entry
    // means that the animation does not move this node. If several channels carry the name, the
    // first is taken.
    R.NodeAnimations.assign(F3DModel_AnimationsArray.size(), nullptr);
    for (size_t a = 0; a < F3DModel_AnimationsArray.size(); ++a)
        for (const TQMX_Render_3DModel_NodeAnim& c : F3DModel_AnimationsArray[a].Channels)
            if (c.NodeName.compare(R.NodeName, Qt::CaseInsensitive) == 0) {
                R.NodeAnimations[a] = &c;
                break;
            }
    R.NumChildren = A->mNumChildren;
    // The vector gets its final size before the recursion, because children store the address of
    // their parent. Adding or removing children later could move the nodes and invalidate those
    // Parent pointers.
    R.Children.resize(A->mNumChildren);
    for (uint32_t c = 0; c < A->mNumChildren; ++c) BuildNode(R.Children[c], &R, A->mChildren[c], false);
}

// Walks the tree depth first, numbers the nodes that have meshes 0, 1, 2 and so on, and writes the
// number into the vertices of their meshes. If the root has no mesh, its child A has one and A's
// child does too, A gets 0 and its child 1.
void TQMX_Renderer_3DModel::Build_NodePosesIndexArray() {
    const QString& P = FHintOutName;
    int32_t C = -1;
    int32_t visits = 0;
    const std::function<void(TQMX_Renderer_3DModel_Node&)> visit = [&](TQMX_Renderer_3DModel_Node& N) {
        try {
            // Tested before C is raised, so that the next slot surely exists. Returning here
            // leaves out this node together with its subtree.
            if (N.NumMeshDataIndexes > 0 && C + 1 >= int32_t(F3DModel_NodePosesArray.size())) {
                Log(P + QStringLiteral(".Load.Build_NodePosesIndexes(") + N.NodeName +
                    ", PoseIndex: " + QString::number(C) + QStringLiteral(")  ERR\u00D6R"));
                return;
            }
            ++visits;
            if (N.NumMeshDataIndexes > 0) {
                ++C;
                N.NodePoseArrayIndex = C;
                // Holds just the node's own matrix for now; PosePass later replaces it with the
                // product through all parents.
                F3DModel_NodePosesArray[size_t(C)].PoseMatrix = N.Transformation_TPose;
                for (uint32_t meshIndex : N.MeshDataIndexes) {
                    if (meshIndex >= F3DModel_MeshesArray.size()) continue;
                    const TQMX_Render_3DModel_MeshData& md = F3DModel_MeshesArray[meshIndex];
                    // Vertices are found through the mesh's index range, so a vertex that no
                    // triangle uses keeps its initial value.
                    for (uint32_t p = md.IndexBuffer_BaseIndex;
                         p < md.IndexBuffer_BaseIndex + md.IndexBuffer_NumIndexes; ++p) {
                        if (p >= F3DModel_IndexDataCount_Total) {
                            Log(P + QStringLiteral(".Load.Build_NodePosesIndexes(") + N.NodeName +
                                ", PoseIndex: " + QString::number(C) + ") error: Indexbuffer-Index too big");
                            return;
                        }
                        // These indexes already count across the whole model, so no mesh offset is
                        // added. A vertex has room for one node: if several nodes list the same
                        // mesh, the one visited last decides.
                        const uint32_t v = F3DModel_IndexDataPtr_Initial[p];
                        if (v < F3DModel_VertexNodePoseIndexesArray.size())
                            F3DModel_VertexNodePoseIndexesArray[v].NodePoseIndex() = C;
                    }
                }
            } else {
                N.NodePoseArrayIndex = -1;
            }
        } catch (const std::exception& E) {
            Log(P + QStringLiteral(".Load.Build_NodePosesIndexes(") + N.NodeName +
                ", PoseIndex: " + QString::number(C) + ")  exception: " + exceptionText(E));
            return;
        }
        for (TQMX_Renderer_3DModel_Node& child : N.Children) visit(child);
    };
    visit(F3DModel_RootNode);
    Log(P + QStringLiteral(".Build_NodePosesIndexArray: ") + QString::number(C + 1) + " nodes with meshes (" +
        QString::number(visits) + " nodes total)");
}

// Copies the names and times of an animation and keeps pointers to its channels, whose keys
// PosePass reads directly from the scene. Null channels leave a default entry, so positions match
// the importer's.
void TQMX_Renderer_3DModel::Read_aiAnimation(uint32_t i) {
    const aiAnimation* a = F3DModel_aiSceneData->mAnimations[i];
    TQMX_Render_3DModel_Animation& r = F3DModel_AnimationsArray[i];
    if (!a) return;
    r.aiAnimationPtr = a;
    r.AnimationName = modelText(a->mName);
    r.Duration = a->mDuration;
    r.TicksPerSecond = a->mTicksPerSecond;
    // The rate turns seconds into ticks in AnimationTimeAt; at 0 the animation would stand still.
    // With 30, a duration of 60 ticks plays in 2 seconds.
    if (r.TicksPerSecond == 0) {
        Log(FHintOutName + QStringLiteral(".Read_aiAnimation[") + QString::number(i) +
            "].TicksPerSecond not defined -> setting to 30");
        r.TicksPerSecond = 30;
    }
    r.NumChannels = a->mNumChannels;
    r.Channels.assign(a->mNumChannels, {});
    for (uint32_t c = 0; c < a->mNumChannels; ++c)
        if (a->mChannels[c]) r.Channels[c] = {a->mChannels[c], modelText(a->mChannels[c]->mNodeName)};
    r.NumMeshChannels = a->mNumMeshChannels;
    r.MeshChannels.assign(a->mNumMeshChannels, {});
    for (uint32_t c = 0; c < a->mNumMeshChannels; ++c)
        if (a->mMeshChannels[c]) r.MeshChannels[c] = {a->mMeshChannels[c], modelText(a->mMeshChannels[c]->mName)};
    r.NumMorphMeshChannels = a->mNumMorphMeshChannels;
    r.MorphMeshChannels.assign(a->mNumMorphMeshChannels, {});
    for (uint32_t c = 0; c < a->mNumMorphMeshChannels; ++c)
        if (a->mMorphMeshChannels[c])
            r.MorphMeshChannels[c] = {a->mMorphMeshChannels[c], modelText(a->mMorphMeshChannels[c]->mName)};
}

// Notes size, format and name of an embedded texture and keeps the pointer to its pixels. The
// pixels remain part of the scene, so this entry must be gone before the scene is released.
void TQMX_Renderer_3DModel::Read_aiTexture(uint32_t i) {
    TQMX_Render_3DModel_TextureData& r = F3DModel_EmbeddedTexturesDataArray[i];
    try {
        const aiTexture* t = F3DModel_aiSceneData->mTextures[i];
        if (!t) return;
        r.aiTexturePTR = t;
        r.Width = t->mWidth;
        r.Height = t->mHeight;
        // The hint is a fixed field of 9 characters; the limit stops the read at its end even if
        // no zero byte is found.
        r.achFormatHint = QString::fromLatin1(t->achFormatHint, qsizetype(::strnlen(t->achFormatHint, 9)));
        r.pcData = t->pcData;
        r.Filename = modelText(t->mFilename);
    } catch (const std::exception& E) {
        Log(FHintOutName + QStringLiteral(".Read_aiTexture.Texture[") + QString::number(i) + ", " + r.Filename +
            "] exception: " + exceptionText(E));
    }
}

// ---------------------------------------------------------------------------
// Unload

HRESULT TQMX_Renderer_3DModel::Unload() {
    // Releases GPU buffers first, then nodes, textures and descriptors, then the scene, and
    // finally resets the state. It can be called with nothing loaded and then returns S_OK. The
    // result reports just the release of the scene.
    HRESULT hr = S_OK;
    F3DModel_RenderData.Release();
    F3DModel_VertexBuffer_MotionVectors.Release();
    for (TQMX_Renderer_VertexBuffer* b :
         {&F3DModel_VB_Positions, &F3DModel_VB_Normals, &F3DModel_VB_Tangents, &F3DModel_VB_BiTangents,
          &F3DModel_VB_Weights, &F3DModel_VB_WeightsIndexes, &F3DModel_VB_BonePoses, &F3DModel_VB_VertexNodePoseIndexes,
          &F3DModel_VB_NodePoses})
        b->Release();
    // The nodes point both into the scene and into the animation channels, so they are dropped
    // before either of those goes.
    F3DModel_RootNode.Reset();
    F3DModel_VertexDataPtr_Initial.clear();
    F3DModel_IndexDataPtr_Initial.clear();
    F3DModel_VertexDataSize = F3DModel_IndexDataSize = 0;
    // Textures and the material images go before the scene whose memory the
    // embedded images read.
    F3DModel_D3DTexturesArray.clear();
    F3DModel_D3DTexturesArrayCount = 0;
    F3DModel_D3DTexturesArrayImagesList.clear();
    F3DModel_EmbeddedTexturesDataArray.clear();
    F3DModel_EmbeddedTexturesDataCount = 0;
    F3DModel_MaterialsArray.clear();
    F3DModel_MaterialsCount = 0;
    F3DModel_MaterialsSetList.clear();
    // Comes after the buffers, which were created with this range.
    if (F3DModel_DescriptorHeap_CPU_SRV_UAV_VertexData) F3DModel_DescriptorHeap_CPU_SRV_UAV_VertexData->SetToNil();
    if (F3DModel_D3DTexturesArrayDescriptorHeap_CPU_SRV_UAV)
        F3DModel_D3DTexturesArrayDescriptorHeap_CPU_SRV_UAV->SetToNil();
    if (F3DModel_aiSceneData) {
        try {
            if (ZEL_Renderer_Tools_3DModel_Release)
                hr = DXCheckResult(ZEL_Renderer_Tools_3DModel_Release(&F3DModel_aiSceneData), false, false,
                                   QStringLiteral("TQMX_Renderer_3DModel.SetToNil(") + FFileName +
                                       ").ZEL_Renderer_Tools_3DModel_Release()");
            else
                hr = E_POINTER;
        } catch (const std::exception&) {
            hr = E_UNEXPECTED;
        }
        // Set to null even if the release failed, so a second Unload, such as the one in the
        // destructor, does not hand the same scene to the library again.
        F3DModel_aiSceneData = nullptr;
    }
    Clear();
    return hr;
}

// ---------------------------------------------------------------------------
// Animation

double TQMX_Renderer_3DModel::AnimationTimeAt(double TimeInSeconds, int32_t AnimationIndex) const {
    // Converts seconds into ticks and wraps them into the length of the animation. An index
    // outside the array gives 0, the time used for the rest pose.
    if (AnimationIndex < 0 || AnimationIndex >= int32_t(F3DModel_AnimationsArray.size())) return 0;
    const TQMX_Render_3DModel_Animation& a = F3DModel_AnimationsArray[size_t(AnimationIndex)];
    // An animation of no duration (or none that is a number) stays at its
    // pose at time 0.
    if (!(a.Duration > 0) || !std::isfinite(TimeInSeconds)) return 0;
    const double ticks = TimeInSeconds * a.TicksPerSecond;
    // Removes whole passes: 2.5 s at 30 ticks per second are 75 ticks, and with a duration of 60
    // one pass is taken off and 15 remains. Because trunc rounds towards zero, a negative time
    // stays negative; with keys starting at 0 the first key is then held.
    return ticks - std::trunc(ticks / a.Duration) * a.Duration;
}

// Recomputes the poses in CPU memory and tells whether they changed; after true,
// UpdateD3DPosesData is needed to bring them to the GPU. The shortcut compares the wrapped time
// alone, so Forced is the way to pose again at an unchanged time, for example with another
// animation.
bool TQMX_Renderer_3DModel::Animate(double TimeInSeconds, int32_t AnimationIndex, bool Forced) {
    const double t = AnimationTimeAt(TimeInSeconds, AnimationIndex);
    if (!Forced && t == F3DModel_AnimationTime_Set) return false;
    F3DModel_AnimationTime_Set = t;
    PosePass(F3DModel_RootNode, modelIdentity(), AnimationIndex, t);
    // Counts computed poses, not calls. PrepareForNextFrame waits until there have been two, as
    // before that no earlier pose exists to compare with.
    ++F3DModel_AnimatedCounter;
    return true;
}

// Computes a node's matrix from its parent's and passes it on to the children, so parents are
// always finished first. Row vectors put the local matrix L on the left of G_P.
void TQMX_Renderer_3DModel::PosePass(TQMX_Renderer_3DModel_Node& N, const TD3DXMATRIX& G_P, int32_t AnimationIndex,
                                     double t) {
    // The rest matrix stays in force without a matching channel, which is also how an index of -1
    // shows the model unanimated. A channel replaces this matrix completely rather than adding to
    // it.
    TD3DXMATRIX L = N.Transformation_TPose;
    // The second pointer test covers channel entries that Read_aiAnimation left unfilled because
    // the importer had none there.
    if (AnimationIndex >= 0 && AnimationIndex < int32_t(N.NodeAnimations.size()) &&
        N.NodeAnimations[size_t(AnimationIndex)] && N.NodeAnimations[size_t(AnimationIndex)]->aiNodeAnimPtr) {
        const aiNodeAnim* C = N.NodeAnimations[size_t(AnimationIndex)]->aiNodeAnimPtr;
        const aiVector3D s = modelVectorAt(C->mScalingKeys, C->mNumScalingKeys, t, aiVector3D(1, 1, 1));
        const aiQuaternion q = modelRotationAt(C->mRotationKeys, C->mNumRotationKeys, t);
        const aiVector3D p = modelVectorAt(C->mPositionKeys, C->mNumPositionKeys, t, aiVector3D(0, 0, 0));
        // The importer's T x R x S for column vectors is S x R x T for rows.
        L = modelTransposed(aiMatrix4x4(s, q, p));
    }
    N.Transformation_Current = L;
    const TD3DXMATRIX G = modelMul(L, G_P);
    // Read from left to right, a vertex goes from mesh space into the bone's space, then through
    // the bone's current position in the tree, then through the inverse of the imported root.
    // Bones that no node is named after keep the offset matrix stored by Load.
    if (N.BonesArrayIndex >= 0 && size_t(N.BonesArrayIndex) < F3DModel_BonePosesArray.size() &&
        size_t(N.BonesArrayIndex) < F3DModel_BoneInfosArray.size())
        F3DModel_BonePosesArray[size_t(N.BonesArrayIndex)].PoseMatrix =
            modelMul(modelMul(F3DModel_BoneInfosArray[size_t(N.BonesArrayIndex)].BoneOffsetMatrix, G),
                     F3DModel_GlobalInverseTransformMatrix);
    // Node poses take G as it is, without the inverse root matrix, because their vertices are not
    // brought through a bone offset first.
    if (N.NodePoseArrayIndex >= 0 && size_t(N.NodePoseArrayIndex) < F3DModel_NodePosesArray.size())
        F3DModel_NodePosesArray[size_t(N.NodePoseArrayIndex)].PoseMatrix = G;
    for (TQMX_Renderer_3DModel_Node& child : N.Children) PosePass(child, G, AnimationIndex, t);
}

// Makes the current vertex buffer the previous one and frees the other for new vertices. Until two
// poses exist it returns false and both pointers stay on the same buffer, which amounts to no
// motion between frames.
bool TQMX_Renderer_3DModel::PrepareForNextFrame() {
    if (F3DModel_AnimatedCounter < 2) return false;
    // The first exchange separates the pointers: current becomes the motion-vector buffer,
    // previous the main one. The next call swaps them back, and so on in turn. Clear joins them
    // again.
    if (F3DModel_VertexBuffer_Actual == F3DModel_VertexBuffer_Prev) {
        F3DModel_VertexBuffer_Actual = &F3DModel_VertexBuffer_MotionVectors;
        F3DModel_VertexBuffer_Prev = &F3DModel_RenderData.VertexBuffer;
    } else {
        std::swap(F3DModel_VertexBuffer_Actual, F3DModel_VertexBuffer_Prev);
    }
    return true;
}

// ---------------------------------------------------------------------------
// GPU buffers and drawing

HRESULT TQMX_Renderer_3DModel::PrepareD3DRenderData() {
    using namespace zelgpu;
    // Creates the index buffer, two vertex buffers, the component buffers and the pose buffers
    // from the arrays that Load filled. It may be called again, since the buffer calls create or
    // update. FLoadedAndPrepared follows the final result and opens the way for Render.
    HRESULT hr = E_FAIL;
    try {
        if (!FRenderer || !F3DModel_DescriptorHeap_CPU_SRV_UAV_VertexData->FAssignedMaster) {
            Log(FHintOutName + QStringLiteral(".PrepareD3DRenderData error: no renderer"));
            FLoadedAndPrepared = false;
            return E_FAIL;
        }
        TQMX_Renderer_D3D12_DescriptorHeapSlave* range = F3DModel_DescriptorHeap_CPU_SRV_UAV_VertexData.get();
        // The range is reserved once and kept for repeated calls; Unload returns it to nil.
        if (range->IsNil())
            hr = range->Init(100, 0);
        else
            hr = S_OK;
        if (hr < 0) {
            FLoadedAndPrepared = false;
            return hr;
        }
        // Stores the result in hr and reports success. The steps below are chained with "ok &&",
        // so after a failure no further step runs and hr keeps the code of the one that failed.
        auto check = [&](HRESULT r, const char* What) {
            hr = DXCheckResult(r, false, false,
                               FHintOutName + QStringLiteral(".PrepareD3DRenderData.") + QString::fromLatin1(What));
            return hr >= 0;
        };
        auto buffer = [&](TQMX_Renderer_VertexBuffer& B, const char* Suffix, const void* Data, size_t Count,
                          int32_t Stride, bool AllowUAV, TGpuResourceStates State) {
            B.DebugName = FDebugName + QString::fromLatin1(Suffix);
            // The byte size is an int32_t product. For the 76-byte vertices the size limit in Load
            // keeps it from overflowing.
            return check(FRenderer->D3D12_CreateOrUpdate_VertexBuffer_WaitFor(B.DebugName, &B, int32_t(Count) * Stride,
                                                                              Stride, Data, State, nullptr, AllowUAV,
                                                                              range, true, 0, true),
                         Suffix);
        };
        TQMX_Renderer_IndexBuffer& ib = F3DModel_RenderData.IndexBuffer;
        ib.DebugName = FDebugName + QStringLiteral("[F3DModel_RenderData.IndexBuffer]");
        bool ok =
            check(FRenderer->D3D12_CreateOrUpdate_IndexBuffer(ib.DebugName, &ib, int32_t(F3DModel_IndexDataSize_Used),
                                                              F3DModel_IndexDataPtr_Initial.data(),
                                                              GPU_RESOURCE_STATE_INDEX_BUFFER, nullptr, range, true),
                  "[F3DModel_RenderData.IndexBuffer]");
        const TGpuResourceStates vbState = GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER;
        const TGpuResourceStates srState = GPU_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
        ok = ok && buffer(F3DModel_RenderData.VertexBuffer, "[F3DModel_RenderData.Vertexbuffer]",
                          F3DModel_VertexDataPtr_Initial.data(), F3DModel_VertexDataCount_Used, 76, true, vbState);
        // Starts with the same vertices as the main buffer, so whichever of the two is current has
        // valid content. These two permit unordered access; the component and pose buffers below
        // are created without it.
        ok = ok && buffer(F3DModel_VertexBuffer_MotionVectors, "[F3DModel_VertexBuffer_MotionVectors]",
                          F3DModel_VertexDataPtr_Initial.data(), F3DModel_VertexDataCount_Used, 76, true, vbState);
        ok = ok && buffer(F3DModel_VB_Positions, "[F3DModel_VB_Positions]", F3DModel_VertexPositionsArray.data(),
                          F3DModel_VertexPositionsArray.size(), 16, false, srState);
        ok = ok && buffer(F3DModel_VB_Normals, "[F3DModel_VB_Normals]", F3DModel_VertexNormalsArray.data(),
                          F3DModel_VertexNormalsArray.size(), 16, false, srState);
        ok = ok && buffer(F3DModel_VB_Tangents, "[F3DModel_VB_Tangents]", F3DModel_VertexTangentsArray.data(),
                          F3DModel_VertexTangentsArray.size(), 16, false, srState);
        ok = ok && buffer(F3DModel_VB_BiTangents, "[F3DModel_VB_BiTangents]", F3DModel_VertexBiTangentsArray.data(),
                          F3DModel_VertexBiTangentsArray.size(), 16, false, srState);
        // The same flag chose which arrays Load filled and picks the target in UpdateD3DPosesData.
        // The three places must agree, or a pose would be written to a buffer that was not created
        // here.
        if (F3DModel_HasBonesAndWeights) {
            ok = ok && buffer(F3DModel_VB_Weights, "[F3DModel_VB_Weights]", F3DModel_VertexWeightsArray.data(),
                              F3DModel_VertexWeightsArray.size(), 16, false, srState);
            ok = ok && buffer(F3DModel_VB_WeightsIndexes, "[F3DModel_VB_BonesIndexes]",
                              F3DModel_VertexBonesIndexesArray.data(), F3DModel_VertexBonesIndexesArray.size(), 16,
                              false, srState);
            ok = ok && buffer(F3DModel_VB_BonePoses, "[F3DModel_VB_BonePoses]", F3DModel_BonePosesArray.data(),
                              F3DModel_BonePosesArray.size(), 64, false, srState);
        } else {
            ok = ok && buffer(F3DModel_VB_VertexNodePoseIndexes, "[F3DModel_VB_VertexNodePoseIndexes]",
                              F3DModel_VertexNodePoseIndexesArray.data(), F3DModel_VertexNodePoseIndexesArray.size(),
                              16, false, srState);
            ok = ok && buffer(F3DModel_VB_NodePoses, "[F3DModel_VB_NodePoses]", F3DModel_NodePosesArray.data(),
                              F3DModel_NodePosesArray.size(), 64, false, srState);
        }
        (void)ok;
    } catch (const EDirectX& E) {
        Log(FHintOutName + QStringLiteral(".PrepareD3DRenderData exception: ") + E.Message());
        // hr may still hold the success of an earlier step when the exception arrives, and the
        // model must not count as prepared then.
        if (hr >= 0) hr = E_UNEXPECTED;
    } catch (const std::exception& E) {
        Log(FHintOutName + QStringLiteral(".PrepareD3DRenderData exception: ") + exceptionText(E));
        if (hr >= 0) hr = E_UNEXPECTED;
    }
    FLoadedAndPrepared = hr >= 0;
    return hr;
}

// Uploads the pose array that Animate changed, using the given copy command manager. It updates
// the buffer made by PrepareD3DRenderData under the same name, so that has to run first. The pose
// count is fixed by Load, so the size matches.
HRESULT TQMX_Renderer_3DModel::UpdateD3DPosesData(TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy) {
    HRESULT hr = E_FAIL;
    try {
        if (!FRenderer) return E_FAIL;
        TQMX_Renderer_VertexBuffer& target =
            F3DModel_HasBonesAndWeights ? F3DModel_VB_BonePoses : F3DModel_VB_NodePoses;
        const std::vector<TQMX_Render_3DModel_Pose>& poses =
            F3DModel_HasBonesAndWeights ? F3DModel_BonePosesArray : F3DModel_NodePosesArray;
        hr = DXCheckResult(FRenderer->D3D12_CreateOrUpdate_VertexBuffer_WaitFor(
                               target.DebugName, &target, int32_t(poses.size()) * 64, 64, poses.data(),
                               zelgpu::GPU_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, CommandManager_Copy, false,
                               nullptr, true, 0, true),
                           false, false, FHintOutName + QStringLiteral(".UpdateD3DPosesData"));
    } catch (const EDirectX& E) {
        Log(FHintOutName + QStringLiteral(".UpdateD3DPosesData exception: ") + E.Message());
        hr = E_FAIL;
    } catch (const std::exception& E) {
        Log(FHintOutName + QStringLiteral(".UpdateD3DPosesData exception: ") + exceptionText(E));
        hr = E_FAIL;
    }
    return hr;
}

// Records one draw for the whole model. Pipeline state, root signature and primitive topology are
// not set here, so the caller must have set them on the command list.
HRESULT TQMX_Renderer_3DModel::Render(TQMX_D3D12_Renderer_CommandManager* CommandManager_Graphics, const void*,
                                      const void*) {
    if (!FLoadedAndPrepared || !CommandManager_Graphics || !CommandManager_Graphics->CommandList()) return E_FAIL;
    zelgpu::TGpuGraphicsCommandList* list = CommandManager_Graphics->CommandList();
    // Follows the pointer that PrepareForNextFrame exchanges, so the buffer can differ from frame
    // to frame, while the index buffer stays the same.
    list->IASetVertexBuffers(0, 1, &F3DModel_VertexBuffer_Actual->VertexBufferView12);
    list->IASetIndexBuffer(&F3DModel_RenderData.IndexBuffer.IndexBufferView12);
    // Start index and base vertex can be 0 because the mesh pass already stored model-wide vertex
    // numbers.
    list->DrawIndexedInstanced(F3DModel_IndexDataCount_Used, 1, 0, 0, 0);
    // Three indexes make a triangle, so 3000 indexes add 1000. The mesh pass kept the count a
    // multiple of three per face.
    TotalTrianglesCount += F3DModel_IndexDataCount_Used / 3;
    TotalTextureCount += F3DModel_D3DTexturesArrayCount;
    return S_OK;
}

// ---------------------------------------------------------------------------

std::unique_ptr<TQMX_Renderer_3DModel> TQMX_D3D_Renderer::Create3DModel(const QString& DebugName,
                                                                        const QString& FileName, uint32_t Flags) {
    // The caller owns the model and still has to call Load and PrepareD3DRenderData. The model
    // keeps plain pointers to this renderer and its descriptor heap, so it must be destroyed
    // before the renderer.
    return std::make_unique<TQMX_Renderer_3DModel>(DebugName, FileName, Flags, this,
                                                   FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master.get());
}
