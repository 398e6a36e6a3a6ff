// Deforming and drawing a 3D model (TQMX_Renderer_3DModel).
//
// Compute: one thread per vertex in groups of 64 writes the 76-byte vertices
// of the model's actual vertex buffer from its component buffers, either
// skinned by four weighted bone poses (CS_Skinning) or moved with the pose of
// the node whose mesh the vertex belongs to (CS_NodeMeshing). Matrices are
// row-vector matrices (a point is multiplied from the left), stored row by
// row; they are read as four rows (TModelMatrix), so that no packing rule of
// the compiler's matrix types decides their meaning.
//
// Graphics: VS_Draw / PS_Draw draw the 76-byte vertices, their
// transformation and colour in the root constants. Each vertex takes the
// diffuse colour of its material (t8, the model's 552-byte material records,
// opaque); a model with a texture (t7, flag in the constants) multiplies it
// with its texel.

struct TModelComponent {
    float4 Value;  // x, y, z; w unused
};
struct TModelMatrix {
    float4 Row[4];
};
struct TModelPose {
    TModelMatrix Pose;
};
// The 76-byte vertex: position at byte 0, normal 12, tangent 24, bitangent 36,
// texture coordinates 48, 56, 64, material index 72. Written as bytes: its
// three-float fields fit no layout rule of structured buffers.
static const uint cModelVertexStride = 76;

// Root constants of both kinds of pass (96 bytes).
struct TModelConstants {
    TModelMatrix WorldViewProjection;  // drawing
    float4 cColor;                           // drawing
    uint NumVertices;                        // deforming
    uint Textured;                           // drawing: t7 holds the texture
    uint NumMaterials;                       // drawing: entries of t8
    uint Spare;
};
[[vk::push_constant]] ConstantBuffer<TModelConstants> ModelConstants;

StructuredBuffer<TModelComponent> ModelPositions : register(t0);
StructuredBuffer<TModelComponent> ModelNormals : register(t1);
StructuredBuffer<TModelComponent> ModelTangents : register(t2);
StructuredBuffer<TModelComponent> ModelBiTangents : register(t3);
StructuredBuffer<int4> ModelIndexes : register(t4);        // bone indexes, or the node-pose index in x
StructuredBuffer<float4> ModelWeights : register(t5);      // skinning only
StructuredBuffer<TModelPose> ModelPoses : register(t6);    // bone poses, or node poses
RWByteAddressBuffer ModelVertices : register(u0);

// V x M for a row vector V.
float4 ModelMul(float4 V, TModelMatrix M) { return V.x * M.Row[0] + V.y * M.Row[1] + V.z * M.Row[2] + V.w * M.Row[3]; }
TModelMatrix ModelWeighted(TModelMatrix A, float W) {
    TModelMatrix r;
    for (int k = 0; k < 4; ++k) r.Row[k] = A.Row[k] * W;
    return r;
}
TModelMatrix ModelAdd(TModelMatrix A, TModelMatrix B) {
    TModelMatrix r;
    for (int k = 0; k < 4; ++k) r.Row[k] = A.Row[k] + B.Row[k];
    return r;
}

float3 ModelPoint(float3 P, TModelMatrix M) { return ModelMul(float4(P, 1.0), M).xyz; }
float3 ModelDirection(float3 D, TModelMatrix M) {
    const float3 r = ModelMul(float4(D, 0.0), M).xyz;
    const float l = length(r);
    return l > 0.0 ? r / l : r;
}

void ModelWrite(uint V, TModelMatrix M) {
    const uint at = V * cModelVertexStride;
    ModelVertices.Store3(at, asuint(ModelPoint(ModelPositions[V].Value.xyz, M)));
    ModelVertices.Store3(at + 12, asuint(ModelDirection(ModelNormals[V].Value.xyz, M)));
    ModelVertices.Store3(at + 24, asuint(ModelDirection(ModelTangents[V].Value.xyz, M)));
    ModelVertices.Store3(at + 36, asuint(ModelDirection(ModelBiTangents[V].Value.xyz, M)));
}

[numthreads(64, 1, 1)]
void CS_Skinning(uint3 Id : SV_DispatchThreadID) {
    const uint V = Id.x;
    if (V >= ModelConstants.NumVertices) return;
    const int4 b = ModelIndexes[V];
    const float4 w = ModelWeights[V];
    TModelMatrix M = ModelWeighted(ModelPoses[b.x].Pose, w.x);
    M = ModelAdd(M, ModelWeighted(ModelPoses[b.y].Pose, w.y));
    M = ModelAdd(M, ModelWeighted(ModelPoses[b.z].Pose, w.z));
    M = ModelAdd(M, ModelWeighted(ModelPoses[b.w].Pose, w.w));
    ModelWrite(V, M);
}

[numthreads(64, 1, 1)]
void CS_NodeMeshing(uint3 Id : SV_DispatchThreadID) {
    const uint V = Id.x;
    if (V >= ModelConstants.NumVertices) return;
    ModelWrite(V, ModelPoses[ModelIndexes[V].x].Pose);
}

// --- drawing

Texture2D ModelTexture : register(t7);
// The material records, read as bytes: 552 bytes each, which no
// structured-buffer layout rule of float4 members keeps.
ByteAddressBuffer ModelMaterials : register(t8);
static const uint cModelMaterialStride = 552;
static const uint cModelMaterialDiffuseOffset = 16;  // cMaterial_Color[Diffuse]
SamplerState ModelSampler : register(s0);

struct TModelVSIn {
    float3 Pos : POSITION;
    float3 Normal : NORMAL;
    float3 Tangent : TANGENT;
    float3 BiTangent : BINORMAL;
    float2 Tex0 : TEXCOORD0;
    float2 Tex1 : TEXCOORD1;
    float2 Tex2 : TEXCOORD2;
    int MaterialIndex : MATERIAL_INDEX;
};
struct TModelVSOut {
    float4 Pos : SV_Position;
    float2 Tex : TEXCOORD0;
    nointerpolation int Material : TEXCOORD1;
};

TModelVSOut VS_Draw(TModelVSIn In) {
    TModelVSOut o;
    o.Pos = ModelMul(float4(In.Pos, 1.0), ModelConstants.WorldViewProjection);
    o.Tex = In.Tex0;
    o.Material = In.MaterialIndex;
    // Every input is read, so that none is left out and the inputs keep
    // the locations of the vertex layout's elements.
    if (In.MaterialIndex < -1)
        o.Tex += In.Normal.xy + In.Tangent.xy + In.BiTangent.xy + In.Tex1 + In.Tex2;
    return o;
}

float4 PS_Draw(TModelVSOut In) : SV_Target {
    float4 c = float4(1.0, 1.0, 1.0, 1.0);
    if (ModelConstants.NumMaterials > 0)
        c = float4(asfloat(ModelMaterials.Load3(
                       uint(clamp(In.Material, 0, int(ModelConstants.NumMaterials) - 1)) * cModelMaterialStride +
                       cModelMaterialDiffuseOffset)),
                   1.0);
    if (ModelConstants.Textured != 0) c *= ModelTexture.Sample(ModelSampler, In.Tex);
    return c * ModelConstants.cColor;
}
