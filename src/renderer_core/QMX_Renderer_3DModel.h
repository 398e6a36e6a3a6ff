/*
 * Declares the CPU and GPU records of one imported model and the class that owns them. Load fills
 * the CPU arrays and PrepareD3DRenderData readies them for the GPU; per frame, Animate has to come
 * before UpdateD3DPosesData, and that before Render, for the draw to show the new poses. The
 * records refer to each other mostly by position (mesh, material, bone, node pose, texture file),
 * so an array that others index must not be reordered on its own. The import records also hold
 * plain pointers into the importer's scene, which ties their lifetime to it.
 */
#pragma once
// A 3D model file as the renderer draws it. The renderer-tools library's
// importer reads the file into a scene that the model keeps until it unloads;
// the model turns it into one block of 76-byte vertices, one 32-bit index
// list, per-vertex component arrays for the skinning or node-meshing compute
// pass, a bone table with four weights per vertex, a node tree with the
// animation channels of each node, and the materials with their texture
// files. Every frame it computes the poses of an animation time, uploads
// them and draws the whole model with one indexed draw call.
//
// Matrices are stored for row vectors (translation in the fourth row): the
// transpose of the importer's; the root node is mirrored in Z into the
// renderer's left-handed system.

#include "renderer_core/QMX_TexImage.h"
#include "renderer_foundation/QMX_Renderer_BufferRecords.h"
#include "renderer_foundation/QMX_Renderer_ImageRecords.h"
#include "renderer_foundation/QMX_Renderer_Math.h"
#include "renderer_foundation/QMX_Renderer_ShaderVarDescr.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Names alone are enough here, because the records below hold just pointers to these types. Code
// that follows such a pointer has to include the importer's own headers.
struct aiScene;
struct aiNode;
struct aiMesh;
struct aiBone;
struct aiAnimMesh;
struct aiAnimation;
struct aiNodeAnim;
struct aiMeshAnim;
struct aiMeshMorphAnim;
struct aiTexture;
struct aiMaterial;
struct aiMaterialProperty;

class TQMX_D3D_Renderer_Foundation;
class TQMX_Renderer_D3D12_DescriptorHeapMaster;
class TQMX_D3D12_Renderer_CommandManager;
class TQMX_Renderer_3DModel;

// ---------------------------------------------------------------------------
// Import records

struct TQMX_Render_3DModel_MeshBone {
    // Points into the scene and owns nothing, like the other ai pointers in these records: it
    // dangles as soon as the scene is released.
    const aiBone* aiBonePtr = nullptr;
    QString BoneName;
    // The importer's offset matrix takes a vertex from mesh space into the bone's own space in the
    // bind pose. With row vectors it therefore stands to the left of the bone's node matrix in a
    // product.
    TD3DXMATRIX OffsetMatrix;
};

struct TQMX_Render_3DModel_AnimMesh {
    const aiAnimMesh* aiAnimMeshPtr = nullptr;
    QString Name;
};

struct TQMX_Render_3DModel_MeshData {
    const aiMesh* aiMeshPtr = nullptr;
    QString MeshName;
    uint32_t MaterialIndex = 0;
    uint32_t IndexBuffer_NumIndexes = 0;
    uint32_t IndexBuffer_BaseIndex = 0;
    uint32_t NumBones = 0;
    std::vector<TQMX_Render_3DModel_MeshBone> Bones;
    uint32_t NumAnimMeshes = 0;
    std::vector<TQMX_Render_3DModel_AnimMesh> AnimMeshes;
};

struct TQMX_Render_3DModel_NodeAnim {
    const aiNodeAnim* aiNodeAnimPtr = nullptr;
    QString NodeName;
};

struct TQMX_Render_3DModel_MeshAnim {
    const aiMeshAnim* aiMeshAnimPtr = nullptr;
    QString MeshName;
};

struct TQMX_Render_3DModel_MeshMorphAnim {
    const aiMeshMorphAnim* aiMeshMorphAnimPtr = nullptr;
    QString MeshName;
};

// One node of the tree. A parent holds its children by value, so the whole tree hangs on the root
// record and is freed with it.
struct TQMX_Renderer_3DModel_Node {
    const aiNode* aiNodePtr = nullptr;
    QString NodeName;
    // Address of the record that holds this node in its Children, null by default. Copying a node
    // does not adjust it: the children of the copy would still point to the old parent.
    TQMX_Renderer_3DModel_Node* Parent = nullptr;
    uint32_t NumChildren = 0;
    // Has to reach its final size before grandchildren are built. If it grew later, its elements
    // would move to new memory and the Parent pointers of their children would dangle.
    std::vector<TQMX_Renderer_3DModel_Node> Children;
    uint32_t NumMeshDataIndexes = 0;
    // Positions in the model's mesh list rather than pointers, so one mesh can be named by several
    // nodes.
    std::vector<uint32_t> MeshDataIndexes;
    // This and BonesArrayIndex start at -1, meaning no entry. Test for that before indexing, since
    // 0 is a real position in both pose arrays.
    int32_t NodePoseArrayIndex = -1;
    int32_t BonesArrayIndex = -1;
    // Per animation of the model: this node's channel in it, or null.
    std::vector<const TQMX_Render_3DModel_NodeAnim*> NodeAnimations;
    TD3DXMATRIX Transformation_TPose;
    TD3DXMATRIX Transformation_Current;

    void Reset();
};

struct TQMX_Render_3DModel_BoneInfo {
    const aiBone* aiBonePtr = nullptr;
    QString Name;
    uint32_t BonesArrayIndex = 0;
    TD3DXMATRIX BoneOffsetMatrix;
};

struct TQMX_Render_3DModel_Animation {
    const aiAnimation* aiAnimationPtr = nullptr;
    QString AnimationName;
    // In the importer's animations this counts ticks, not seconds, and TicksPerSecond gives the
    // rate: 50 ticks at 25 per second last 2 seconds. A rate of 0 there means that the file named
    // none, so it must not be used as a divisor unchecked.
    double Duration = 0;
    double TicksPerSecond = 0;
    uint32_t NumChannels = 0;
    std::vector<TQMX_Render_3DModel_NodeAnim> Channels;
    uint32_t NumMeshChannels = 0;
    std::vector<TQMX_Render_3DModel_MeshAnim> MeshChannels;
    uint32_t NumMorphMeshChannels = 0;
    std::vector<TQMX_Render_3DModel_MeshMorphAnim> MorphMeshChannels;
};

// An embedded texture in one of two forms, told apart by Height. Width 4096 with Height 0 is a
// file of 4096 bytes; Width 64 with Height 32 is 2048 raw texels. Multiplying Width by Height
// without that test gives 0 for the compressed form.
struct TQMX_Render_3DModel_TextureData {
    const aiTexture* aiTexturePTR = nullptr;
    uint32_t Width = 0;
    uint32_t Height = 0;  // 0: pcData is a compressed image file of Width bytes
    QString achFormatHint;
    // Borrowed memory: the record does not free it and can't be used after its owner has released
    // it.
    const void* pcData = nullptr;
    QString Filename;
};

// ---------------------------------------------------------------------------
// GPU-visible per-vertex and per-pose records (uploaded unchanged)

struct TQMX_Render_3DModel_VertexComponent {
    float x = 0, y = 0, z = 0, w = 0;
};
// The record is copied to the GPU byte for byte, so its size is also the element stride there. x,
// y and z fill 12 bytes and w brings them to 16; an added field would shift each element after the
// first.
static_assert(sizeof(TQMX_Render_3DModel_VertexComponent) == 16);

struct TQMX_Render_3DModel_VertexWeights {
    // Slot k belongs with slot k of the vertex's bone indexes. An unused slot keeps weight 0, and
    // that weight is what switches it off, because its default index 0 is a real bone.
    float Weight[4] = {0, 0, 0, 0};
};
static_assert(sizeof(TQMX_Render_3DModel_VertexWeights) == 16);

// Four bone indexes; in the node-pose arrays the first is the NodePoseIndex.
struct TQMX_Render_3DModel_VertexBonesIndexes {
    int32_t BonesArrayIndex[4] = {0, 0, 0, 0};
    // Returns a reference, so assigning to it writes slot 0 of the array; the const overload
    // returns a copy. The other three slots stay 0 in the node-pose arrays and keep the element at
    // 16 bytes.
    int32_t& NodePoseIndex() { return BonesArrayIndex[0]; }
    int32_t NodePoseIndex() const { return BonesArrayIndex[0]; }
};
static_assert(sizeof(TQMX_Render_3DModel_VertexBonesIndexes) == 16);

struct TQMX_Render_3DModel_VertexMaterialIndexes {
    int32_t Index_Material = 0;
    // Padding: the one index takes 4 bytes, and these three raise the record to the 16-byte stride
    // of the other per-vertex records.
    int32_t Dummy0 = 0, Dummy1 = 0, Dummy2 = 0;
};
static_assert(sizeof(TQMX_Render_3DModel_VertexMaterialIndexes) == 16);

struct TQMX_Render_3DModel_Pose {
    TD3DXMATRIX PoseMatrix;
};
// Sixteen floats of 4 bytes. The matrix type may therefore carry no further data, or the poses
// would no longer line up in the uploaded array.
static_assert(sizeof(TQMX_Render_3DModel_Pose) == 64);

// ---------------------------------------------------------------------------
// Materials

enum TQMX_Render_3DModel_MaterialDATATYPE { mdtUnknown, mdtText, mdtInt, mdtFloat, mdtColor, mdtMatrix };

// A property value of one of several types. DataType tells which member is valid; Text stands
// outside the union because a QString has to be constructed and destroyed.
struct TQMX_Render_3DModel_MaterialDATA {
    TQMX_Render_3DModel_MaterialDATATYPE DataType = mdtUnknown;
    QString Text;
    // Three views of the same bytes, so writing one overwrites the others. The members must stay
    // trivially copyable and destructible, otherwise the compiler deletes this struct's copy
    // operations or destructor, and the property vectors need them.
    union {
        TQMX_Value4 Value;
        TD3DCOLORVALUE Color;
        TD3DXMATRIX Matrix;
    };
    // Starts with Matrix as the active member. It is the member to read until another one is
    // written.
    TQMX_Render_3DModel_MaterialDATA() : Matrix() {}
};

struct TQMX_Render_3DModel_MaterialPROPERTY {
    const aiMaterialProperty* aiMaterialPropertysPtr = nullptr;
    QString Key;
    // In the importer's materials a property is identified by key, semantic and texture index
    // together. The same key can occur once per texture kind, so a search by Key alone may find
    // the wrong entry.
    uint32_t Semantic = 0;
    uint32_t TexIndex = 0;
    uint32_t PropertyType = 0;
    uint32_t DataLength = 0;
    TQMX_Render_3DModel_MaterialDATA Data;
};

struct TQMX_Render_3DModel_MaterialTexture {
    // Position in the model's texture file list; -1 means no texture and must be ruled out before
    // indexing.
    int32_t TextureListIndex = -1;
    QString TextureFilename;
};

struct TQMX_Render_3DModel_MaterialDatSet {
    QString DataSetName;
    TQMX_Render_3DModel_MaterialTexture Texture;
    TD3DCOLORVALUE Color;
    float Factor = 0;
};

// The seventeen data sets of a material, in this order.
enum TQMX_Render_3DModel_MaterialDataSetIndex {
    mdsAmbient,
    mdsDiffuse,
    mdsSpecular,
    mdsEmissive,
    mdsShininess,
    mdsOpacity,
    mdsDisplacement,
    mdsLightmap,
    mdsReflection,
    mdsHeight,
    mdsNormals,
    mdsPBR_BaseColor,
    mdsPBR_NormalCamera,
    mdsPBR_EmissionColor,
    mdsPBR_Metalness,
    mdsPBR_DiffuseRoughness,
    mdsPBR_AmbientOcclusion,
    // Has to stay last: enumerators count from 0, so its value, 17, is the number of sets before
    // it and the length of MaterialData.
    mdsCount
};

struct TQMX_Render_3DModel_Material {
    const aiMaterial* aiMaterialPTR = nullptr;
    QString MaterialName;
    uint32_t NumMaterialProperties = 0;
    std::vector<TQMX_Render_3DModel_MaterialPROPERTY> MaterialPropertys;
    // MaterialData_Ambient ... MaterialData_PBR_AmbientOcclusion
    TQMX_Render_3DModel_MaterialDatSet MaterialData[mdsCount];

    // None of these values carries a flag that says whether the file set it, so a 0 read here does
    // not by itself prove that the file contained a 0.
    float Material_TRANSPARENCYFACTOR = 0;
    float Material_DISPLAYCEMENTSCALING = 0;
    int32_t Material_UVWSRC = 0;
    TD3DCOLORVALUE Material_PBR_METALLICROUGHNESS_BASE_COLOR_FACTOR;
    float Material_PBR_METALLICROUGHNESS_METALLIC_FACTOR = 0;
    float Material_PBR_METALLICROUGHNESS_ROUGHNESS_FACTOR = 0;
    TQMX_Render_3DModel_MaterialTexture Material_PBR_METALLICROUGHNESS_BASE_COLOR_TEXTURE;
    TQMX_Render_3DModel_MaterialTexture Material_PBR_METALLICROUGHNESS_METALLICROUGHNESS_TEXTURE;
    int32_t Material_GLTF_ALPHAMODE = 0;
    float Material_GLTF_ALPHACUTOFF = 0;
    TD3DCOLORVALUE Material_GLTF_PBRSPECULARGLOSSINESS;
    float Material_GLTF_PBRSPECULARGLOSSINESS_GLOSSINESS_FACTOR = 0;
    int32_t Material_GLTF_UNLIT = 0;
    int32_t Material_TWOSIDED = 0;
    int32_t Material_ENABLE_WIREFRAME = 0;
    int32_t Material_SHADING_MODEL = 0;
    int32_t Material_BLEND_FUNC = 0;
    float Material_OPACITY = 0;
    float Material_BUMPSCALING = 0;
    float Material_SHININESS = 0;
    float Material_REFLECTIVITY = 0;
    float Material_SHININESS_STRENGTH = 0;
    float Material_REFRACTI = 0;
    int32_t Material_GLTF_TEXTURE_TEXCOORD_BASE = 0;
    int32_t Material_GLTF_MAPPINGNAME_BASE = 0;
    int32_t Material_GLTF_MAPPINGID_BASE = 0;
    int32_t Material_GLTF_MAPPINGFILTER_MAG_BASE = 0;
    int32_t Material_GLTF_MAPPINGFILTER_MIN_BASE = 0;
    float Material_GLTF_SCALE_BASE = 0;
    float Material_GLTF_STRENGTH_BASE = 0;

    void Reset();
};

// Ties the enum to the count used for the renderer's buffer records, so a set added on one side
// alone stops the build. It compares counts only: swapping two enumerators still compiles,
// although it changes which data each position means.
static_assert(mdsCount == QMX_MaterialDataSetCount);

// The picture of one texture file of a model: an external file beside the
// model, an embedded compressed file or embedded raw texels. Decoded by Load.
class TQMX_Render_3DModel_MaterialImage {
public:
    // Throws std::runtime_error for a malformed embedded reference ("*x").
    TQMX_Render_3DModel_MaterialImage(TQMX_Renderer_3DModel* Assigned3DModel, int32_t MaterialIndex,
                                      const QString& FileName);
    // Returns false when there is no image object, which is also the state after Unload. Unload
    // destroys that object rather than just its pixels, so calling Load again does not bring the
    // picture back; create a new record for that.
    bool Load() { return FImage && Succeeded(FImage->Load()); }
    void Unload() { FImage.reset(); }
    bool Loaded() const { return FImage && FImage->Loaded(); }
    // The decoded pixels (null when not loaded).
    QImage Image() const { return FImage ? FImage->Image() : QImage(); }
    // Lends the object without giving up ownership; the pointer is invalid after Unload or once
    // this record is destroyed.
    TQMX_TexImage* TexImage() const { return FImage.get(); }

    // Not owned. The model holds these records itself, so a record taken out of its list must not
    // outlive the model.
    TQMX_Renderer_3DModel* FAssigned3DModel;
    int32_t FMaterialIndex;  // position in the model's texture file list
    QString FFileName;

private:
    std::unique_ptr<TQMX_TexImage> FImage;
};

// ---------------------------------------------------------------------------

class TQMX_Renderer_3DModel {
public:
    // Renderer: the renderer whose buffers, textures and CPU view heap the
    // model uses (none: CPU data only; the GPU operations then fail).
    explicit TQMX_Renderer_3DModel(const QString& DebugName, TQMX_D3D_Renderer_Foundation* Renderer = nullptr,
                                   TQMX_Renderer_D3D12_DescriptorHeapMaster* CpuViewHeap = nullptr);
    // A constructor has no HRESULT to return, so ask Loaded() afterwards whether the model holds
    // data. Flags is taken here, as no public setter for it is declared.
    TQMX_Renderer_3DModel(const QString& DebugName, const QString& FileName, uint32_t Flags,
                          TQMX_D3D_Renderer_Foundation* Renderer = nullptr,
                          TQMX_Renderer_D3D12_DescriptorHeapMaster* CpuViewHeap = nullptr);
    ~TQMX_Renderer_3DModel();
    // A copy would share the scene pointer, and its vertex buffer pointers would still aim at
    // members of the source object. Declaring the copy deleted also rules out moving, so the model
    // keeps its address for life; hold it through a pointer if it must change hands.
    TQMX_Renderer_3DModel(const TQMX_Renderer_3DModel&) = delete;
    TQMX_Renderer_3DModel& operator=(const TQMX_Renderer_3DModel&) = delete;

    // --- import and release
    HRESULT Load(const QString& FileName);
    HRESULT Unload();

    // --- animation, GPU buffers and drawing
    HRESULT PrepareD3DRenderData();
    bool Animate(double TimeInSeconds, int32_t AnimationIndex, bool Forced);
    HRESULT UpdateD3DPosesData(TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy);
    bool PrepareForNextFrame();
    HRESULT Render(TQMX_D3D12_Renderer_CommandManager* CommandManager_Graphics,
                   const void* ConstantBuffer_Basics = nullptr, const void* ConstantBuffer_Enhanced = nullptr);

    // --- materials and textures
    // Reads material m of the imported scene into its record (Load calls it
    // for every material in order).
    bool Read_Material(uint32_t m);
    // The vector takes plain pointers, while the model keeps its textures in unique_ptr. The
    // caller must neither delete them nor use them after the model has released its textures.
    HRESULT PrepareD3DTextureArray(std::vector<TQMX_Renderer_Texture*>& Textures,
                                   TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_GPU_SRV,
                                   uint32_t* TexturesCountPtr);
    HRESULT PrepareD3DMaterialsConstantbufferData(int32_t& NumMaterials,
                                                  TQMX_Renderer_ConstantBuffer_MaterialArray& MaterialArray);

    // The animation time of animation AnimationIndex at TimeInSeconds (0
    // without such an animation, and for an animation of no duration).
    double AnimationTimeAt(double TimeInSeconds, int32_t AnimationIndex) const;

    // --- properties
    bool Loaded() const { return FLoaded; }
    bool LoadedAndPrepared() const { return FLoadedAndPrepared; }
    bool HasBones() const { return F3DModel_HasBones; }
    bool HasBonesAndWeights() const { return F3DModel_HasBonesAndWeights; }
    const aiScene* aiSceneData() const { return F3DModel_aiSceneData; }
    const QString& HintOutName() const { return FHintOutName; }
    const QString& FileName() const { return FFileName; }
    const QString& FilePath() const { return FFilePath; }
    uint32_t Flags() const { return FFlags; }
    uint32_t AnimationsCount() const { return F3DModel_AnimationsCount; }
    double AnimationTime_Set() const { return F3DModel_AnimationTime_Set; }
    uint32_t AnimatedCounter() const { return F3DModel_AnimatedCounter; }
    uint32_t NumberOfMaterials() const { return F3DModel_MaterialsCount; }
    uint32_t NumberOfD3DTextures() const { return F3DModel_D3DTexturesArrayCount; }
    uint32_t NumberOfChildNodes_Total() const { return F3DModel_NumberOfChildren_Total; }
    uint32_t NumberOfChildNodes_WithMeshes() const { return F3DModel_NumberOfChildren_WithMeshes; }
    uint32_t VertexDataCount() const { return F3DModel_VertexDataCount; }
    uint32_t VertexDataCount_Used() const { return F3DModel_VertexDataCount_Used; }
    uint32_t VertexDataStride() const { return F3DModel_VertexDataStride; }
    uint32_t VertexDataSize() const { return F3DModel_VertexDataSize; }
    // Points into a vector, so it is valid until that vector is refilled or cleared. With no
    // vertices it may be null, and it must not be dereferenced in either case; check
    // VertexDataSize first.
    const uint8_t* VertexDataPtr_Initial() const { return F3DModel_VertexDataPtr_Initial.data(); }
    uint32_t IndexDataCount_Used() const { return F3DModel_IndexDataCount_Used; }
    uint32_t IndexDataCount_Total() const { return F3DModel_IndexDataCount_Total; }
    uint32_t IndexDataStride() const { return F3DModel_IndexDataStride; }
    uint32_t IndexDataSize() const { return F3DModel_IndexDataSize; }
    const uint32_t* IndexDataPtr_Initial() const { return F3DModel_IndexDataPtr_Initial.data(); }
    bool VertexFormat_NTB() const { return F3DModel_VertexFormat_NTB; }
    uint32_t BonesCount() const { return F3DModel_BonesCount; }
    int32_t BonesUsed() const { return F3DModel_BoneInfosArray_NumUsed; }
    const TQMX_Renderer_3DModel_Node& RootNode() const { return F3DModel_RootNode; }
    const std::vector<TQMX_Render_3DModel_MeshData>& Meshes() const { return F3DModel_MeshesArray; }
    const std::vector<TQMX_Render_3DModel_BoneInfo>& BoneInfos() const { return F3DModel_BoneInfosArray; }
    const std::vector<TQMX_Render_3DModel_Pose>& BonePoses() const { return F3DModel_BonePosesArray; }
    const std::vector<TQMX_Render_3DModel_Pose>& NodePoses() const { return F3DModel_NodePosesArray; }
    const std::vector<TQMX_Render_3DModel_VertexWeights>& VertexWeights() const { return F3DModel_VertexWeightsArray; }
    const std::vector<TQMX_Render_3DModel_VertexBonesIndexes>& VertexBonesIndexes() const {
        return F3DModel_VertexBonesIndexesArray;
    }
    const std::vector<TQMX_Render_3DModel_VertexBonesIndexes>& VertexNodePoseIndexes() const {
        return F3DModel_VertexNodePoseIndexesArray;
    }
    const std::vector<TQMX_Render_3DModel_VertexComponent>& VertexPositions() const {
        return F3DModel_VertexPositionsArray;
    }
    const std::vector<TQMX_Render_3DModel_Animation>& Animations() const { return F3DModel_AnimationsArray; }
    const std::vector<TQMX_Render_3DModel_TextureData>& EmbeddedTextures() const {
        return F3DModel_EmbeddedTexturesDataArray;
    }
    const std::vector<TQMX_Render_3DModel_Material>& Materials() const { return F3DModel_MaterialsArray; }
    // Gives a definite null for a model without materials. data() of an empty vector may return a
    // non-null pointer, which a caller could take for a first element.
    const TQMX_Render_3DModel_Material* SB_MaterialsDataPtr() const {
        return F3DModel_MaterialsArray.empty() ? nullptr : F3DModel_MaterialsArray.data();
    }
    // The texture files the materials name, in list order.
    QStringList TextureFiles() const;
    const TQMX_Render_3DModel_MaterialImage* MaterialImage(int32_t Index) const;
    // Material statistics: entry text -> counter, sorted ignoring case.
    std::vector<std::pair<QString, int>> MaterialsSetList() const;
    const TQMX_Renderer_Texture* D3DTexture(int32_t Index) const;
    const TD3DXMATRIX& GlobalInverseTransformMatrix() const { return F3DModel_GlobalInverseTransformMatrix; }

    TQMX_Renderer_IndexBuffer* IndexBuffer() { return &F3DModel_RenderData.IndexBuffer; }
    // Follows a pointer that can be set to another buffer, whereas RenderDataVertexBuffer returns
    // one fixed member. Fetch it anew for each use instead of keeping the result across frames.
    TQMX_Renderer_VertexBuffer* VertexBuffer() { return F3DModel_VertexBuffer_Actual; }
    TQMX_Renderer_VertexBuffer* VertexBuffer_Prev() { return F3DModel_VertexBuffer_Prev; }
    TQMX_Renderer_VertexBuffer* VertexBuffer_MotionVectors() { return &F3DModel_VertexBuffer_MotionVectors; }
    TQMX_Renderer_VertexBuffer* RenderDataVertexBuffer() { return &F3DModel_RenderData.VertexBuffer; }
    TQMX_Renderer_VertexBuffer* VB_PositionsPtr() { return &F3DModel_VB_Positions; }
    TQMX_Renderer_VertexBuffer* VB_NormalsPtr() { return &F3DModel_VB_Normals; }
    TQMX_Renderer_VertexBuffer* VB_TangentsPtr() { return &F3DModel_VB_Tangents; }
    TQMX_Renderer_VertexBuffer* VB_BiTangentsPtr() { return &F3DModel_VB_BiTangents; }
    TQMX_Renderer_VertexBuffer* VB_VertexNodePoseIndexesPtr() { return &F3DModel_VB_VertexNodePoseIndexes; }
    TQMX_Renderer_VertexBuffer* VB_NodePosesPtr() { return &F3DModel_VB_NodePoses; }
    TQMX_Renderer_VertexBuffer* VB_WeightsIndexesPtr() { return &F3DModel_VB_WeightsIndexes; }
    TQMX_Renderer_VertexBuffer* VB_WeightsPtr() { return &F3DModel_VB_Weights; }
    TQMX_Renderer_VertexBuffer* VB_BonePosesPtr() { return &F3DModel_VB_BonePoses; }
    TQMX_Renderer_D3D12_DescriptorHeapSlave* VertexDataDescriptorRange() {
        return F3DModel_DescriptorHeap_CPU_SRV_UAV_VertexData.get();
    }

    // Triangles and textures drawn by Render since the last reset (the
    // renderer's per-frame statistics read and reset them).
    static std::atomic<uint64_t> TotalTrianglesCount;
    static std::atomic<uint64_t> TotalTextureCount;

private:
    friend class TQMX_Render_3DModel_MaterialImage;

    void Log(const QString& Text) const;
    void Clear();
    // IsRoot sets the root apart because the Z mirror belongs there alone. Children inherit it
    // through the product with their parent; mirroring twice would undo it, as z = 5 becomes -5
    // and then 5 again.
    void BuildNode(TQMX_Renderer_3DModel_Node& R, TQMX_Renderer_3DModel_Node* Q, const aiNode* A, bool IsRoot);
    int32_t RegisterBone(const aiBone* Bone);
    void Build_NodePosesIndexArray();
    void Read_aiAnimation(uint32_t i);
    void Read_aiTexture(uint32_t i);
    // With row vectors a node's own matrix stands to the left of its parent's, and the parent has
    // to be finished first. Take a node that moves by 2 in x under a parent that scales by 3: the
    // point 0 goes to 2 and then 6. In the reverse order it would end at 2.
    void PosePass(TQMX_Renderer_3DModel_Node& N, const TD3DXMATRIX& G_P, int32_t AnimationIndex, double t);

    // materials
    enum TSetKind { skColor, skFactor, skInteger, skTextureFilename };
    bool SetMaterial(TQMX_Render_3DModel_Material& M, const TQMX_Render_3DModel_MaterialPROPERTY& P, TSetKind Kind,
                     const TQMX_Value4& Value, int32_t IntValue, const QString& Text, const QString& WarnPrefix);
    int32_t TextureListIndexOf(const QString& FileName, bool Append);
    bool MaterialRAMTexture_Load(int32_t i);
    void LoadMaterialTextures();
    void CountMaterialStatistic(const QString& Entry);
    void LogMaterialStatistics();

    // Borrowed and null for a model with CPU data only, so GPU work has to test it. The renderer
    // must outlive the model.
    TQMX_D3D_Renderer_Foundation* FRenderer;
    // Guards the model's load state, meshes and materials.
    std::mutex FAccessCS;
    QString FDebugName;
    QString FHintOutName;
    QString FFileName;
    QString FFilePath;
    uint32_t FFlags = 0;
    bool FLoaded = false;
    bool FLoadedAndPrepared = false;
    bool F3DModel_HasBones = false;
    bool F3DModel_HasBonesAndWeights = false;
    // The raw pointer behind the ai pointers in the node, mesh, bone, animation, texture and
    // material records. Clear those records together with it, or they are left pointing into freed
    // memory.
    aiScene* F3DModel_aiSceneData = nullptr;
    TQMX_Renderer_3DModel_Node F3DModel_RootNode;
    std::vector<TQMX_Render_3DModel_MeshData> F3DModel_MeshesArray;
    TD3DXMATRIX F3DModel_GlobalInverseTransformMatrix;
    uint32_t F3DModel_AnimationsCount = 0;
    std::vector<TQMX_Render_3DModel_Animation> F3DModel_AnimationsArray;
    // NaN equals no number, not even itself, so a comparison with the last time set can't mistake
    // a fresh model for one already posed. A start value of 0 would look like a pose computed for
    // time 0.
    double F3DModel_AnimationTime_Set = std::nan("");
    uint32_t F3DModel_EmbeddedTexturesDataCount = 0;
    std::vector<TQMX_Render_3DModel_TextureData> F3DModel_EmbeddedTexturesDataArray;

    uint32_t F3DModel_MaterialsCount = 0;
    std::vector<TQMX_Render_3DModel_Material> F3DModel_MaterialsArray;
    // The material statistics: lower-cased entry -> (entry, counter).
    std::map<QString, std::pair<QString, int>> F3DModel_MaterialsSetList;
    struct TTextureFile {
        QString FileName;
        std::unique_ptr<TQMX_Render_3DModel_MaterialImage> Image;
    };
    // Materials store positions in this list, and each image record stores its own position too.
    // Append new files at the end; removing or moving an entry would redirect the materials to
    // other pictures.
    std::vector<TTextureFile> F3DModel_D3DTexturesArrayImagesList;
    uint32_t F3DModel_D3DTexturesArrayCount = 0;
    // Each texture has its own allocation, so pointers handed out stay valid when the vector
    // grows, though not when it is cleared.
    std::vector<std::unique_ptr<TQMX_Renderer_Texture>> F3DModel_D3DTexturesArray;
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave> F3DModel_D3DTexturesArrayDescriptorHeap_CPU_SRV_UAV;

    uint32_t F3DModel_NumberOfChildren_Total = 0;
    uint32_t F3DModel_NumberOfChildren_WithMeshes = 0;

    uint32_t F3DModel_VertexDataCount_Used = 0;
    uint32_t F3DModel_VertexDataCount = 0;
    uint32_t F3DModel_VertexDataStride = 0;
    // A byte count in 32 bits. At 76 bytes a vertex it can express at most 56,512,727 vertices;
    // one more would wrap around.
    uint32_t F3DModel_VertexDataSize = 0;
    uint32_t F3DModel_VertexDataSize_Used = 0;
    // Plain bytes, so a vertex number has to be multiplied by the stride: at 76 bytes, vertex 10
    // starts at byte 760.
    std::vector<uint8_t> F3DModel_VertexDataPtr_Initial;
    std::unique_ptr<TQMX_VertexDataClass_3DMesh_Vertex_N> F3DModel_VertexDataTypeClass;
    bool F3DModel_VertexFormat_NTB = false;

    uint32_t F3DModel_IndexDataCount_Used = 0;
    uint32_t F3DModel_IndexDataCount_Total = 0;
    uint32_t F3DModel_IndexDataStride = 0;
    uint32_t F3DModel_IndexDataSize = 0;
    uint32_t F3DModel_IndexDataSize_Used = 0;
    std::vector<uint32_t> F3DModel_IndexDataPtr_Initial;

    // These component arrays, like the weight and index arrays below, run parallel to the vertex
    // block: element i describes vertex i. Adding or dropping a vertex means changing them all
    // alike.
    std::vector<TQMX_Render_3DModel_VertexComponent> F3DModel_VertexPositionsArray;
    std::vector<TQMX_Render_3DModel_VertexComponent> F3DModel_VertexNormalsArray;
    std::vector<TQMX_Render_3DModel_VertexComponent> F3DModel_VertexTangentsArray;
    std::vector<TQMX_Render_3DModel_VertexComponent> F3DModel_VertexBiTangentsArray;
    std::vector<TQMX_Render_3DModel_VertexMaterialIndexes> F3DModel_MaterialIndexesArray;
    bool FRenderWithSingleDrawCall = false;

    uint32_t F3DModel_BonesCount = 0;
    int32_t F3DModel_BoneInfosArray_NumUsed = 0;
    std::vector<TQMX_Render_3DModel_BoneInfo> F3DModel_BoneInfosArray;
    // Maps a bone name to its position in the bone table, one position per name, so meshes that
    // name the same bone can share an entry. The keys are case-sensitive, unlike those of the
    // material statistics.
    std::map<QString, int32_t> F3DModel_BoneInfosList;
    uint32_t F3DModel_BonePosesStride = 0;
    uint32_t F3DModel_BonePosesSize = 0;
    // Indexed by bone position, as stored in the per-vertex bone indexes; F3DModel_NodePosesArray
    // is indexed by node-pose position instead. The two numberings are separate, so an index for
    // one means nothing in the other.
    std::vector<TQMX_Render_3DModel_Pose> F3DModel_BonePosesArray;
    std::vector<TQMX_Render_3DModel_VertexWeights> F3DModel_VertexWeightsArray;
    std::vector<TQMX_Render_3DModel_VertexBonesIndexes> F3DModel_VertexBonesIndexesArray;
    std::vector<TQMX_Render_3DModel_Pose> F3DModel_NodePosesArray;
    std::vector<TQMX_Render_3DModel_VertexBonesIndexes> F3DModel_VertexNodePoseIndexesArray;

    // GPU records
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave> F3DModel_DescriptorHeap_CPU_SRV_UAV_VertexData;
    TQMX_Renderer_VertexIndexRenderData F3DModel_RenderData;
    TQMX_Renderer_VertexBuffer F3DModel_VertexBuffer_MotionVectors;
    // Both pointers start on the same member buffer, so until one is redirected the current and
    // previous vertices are identical and a comparison of them shows no motion. They point and do
    // not own, so never delete through them.
    TQMX_Renderer_VertexBuffer* F3DModel_VertexBuffer_Actual = &F3DModel_RenderData.VertexBuffer;
    TQMX_Renderer_VertexBuffer* F3DModel_VertexBuffer_Prev = &F3DModel_RenderData.VertexBuffer;
    uint32_t F3DModel_AnimatedCounter = 0;
    TQMX_Renderer_VertexBuffer F3DModel_VB_Positions;
    TQMX_Renderer_VertexBuffer F3DModel_VB_Normals;
    TQMX_Renderer_VertexBuffer F3DModel_VB_Tangents;
    TQMX_Renderer_VertexBuffer F3DModel_VB_BiTangents;
    TQMX_Renderer_VertexBuffer F3DModel_VB_Weights;
    TQMX_Renderer_VertexBuffer F3DModel_VB_WeightsIndexes;
    TQMX_Renderer_VertexBuffer F3DModel_VB_BonePoses;
    TQMX_Renderer_VertexBuffer F3DModel_VB_VertexNodePoseIndexes;
    TQMX_Renderer_VertexBuffer F3DModel_VB_NodePoses;
};
