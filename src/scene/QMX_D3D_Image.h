#pragma once
// The drawable scene object of an object device: the values handed over by
// the device, the decision whether a load is due, the load's taking of the
// values and the unload's guarded steps. What a load builds on the GPU (the
// texture levels, the mesh, the technique and the per-object resources) is
// added by the loading sequence.

#include "platform/gpu/ZelGpu.h"
#include "renderer_core/QMX_D3D12_DXR_RASSBT_Manager.h"
#include "renderer_core/QMX_D3D_Renderer_ObjectMatrixes.h"
#include "renderer_core/QMX_Renderer_3DModel.h"
#include "renderer_foundation/QMX_D3D_Renderer_DescriptorHeapManager.h"
#include "renderer_foundation/QMX_D3D_Renderer_ResourceManager.h"
#include "renderer_foundation/QMX_Renderer_BufferRecords.h"
#include "renderer_foundation/QMX_Renderer_ImageRecords.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObjects.h"
#include "scene/QMX_D3D_ImageValues.h"
#include "scene/QMX_D3D_Image_Constants.h"
#include "scene/QMX_D3D_Image_Lights.h"
#include "scene/QMX_D3D_Image_Mesh.h"
#include "scene/QMX_D3D_Image_Modifiers.h"
#include "scene/QMX_D3D_Image_Passes.h"
#include "scene/QMX_D3D_Object.h"

#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TQMX_Object_Drawer;
class TQMX_PassBudget;
class TQMX_ImageObjectDrawKit;
class TQMX_SurfaceFont;
class TQMX_Text3D_Drawer;
class TQMX_VideoOnTexture_Player;
struct TQMX_ObjectDrawer_PerHeadDrawData;
struct TMirevo_CompleteObjectDeviceStatus;
struct TQMX_D3D12_DXR_RASSBT;
struct TQMX_TechniqueDraw;
enum class TQMX_ImageTileFootprint;

// The size of the texture a video of size Picture is drawn into for a
// screen (all heads) of size Screen: no larger than the screen shows of it.
QSize QMX_VideoTextureSizeForScreen(const QSize& Picture, const QSize& Screen);

class TQMX_D3D_Image : public TQMX_D3D_Object {
public:
    // The image object of a drawer (address -1 without one).
    static std::unique_ptr<TQMX_D3D_Image> CreateForObjectDrawer(TQMX_D3D_Renderer* AAssigned_D3D_Renderer,
                                                                 TQMX_Object_Drawer* aAssigned_ObjectDrawer);
    TQMX_D3D_Image(TQMX_D3D_Renderer* AAssigned_D3D_Renderer, TQMX_Object_Drawer* aAssigned_ObjectDrawer);
    // Unloads inside the exclusive access area; never lets an exception out.
    ~TQMX_D3D_Image() override;

    bool IsImage() const override { return true; }
    // The base request; when it is issued the master-clock time is kept.
    bool Force_UpdateObject(uint64_t aLoadTimeStamp, bool BruteForceUpdate, bool ForceObjectDeviceUpdate) override;
    bool LoadObject() override;
    void UnloadObject(bool ForcedUnload) override;
    bool NeedsToLoadObject() override;
    bool Can_UpdateObject(bool CheckWithinLoader) override;
    void Assign_Nil() override;
    // Per frame (render-prepare thread): whether the loaded object can be
    // drawn; the vertex data go to the GPU when modified.
    bool PrepareDrawing() override;
    // Records the object's draw into the bound target of Head on the
    // renderer's graphics list (render thread) with the world matrix, the
    // blend of the set-parameters record and the autoscroller of Status;
    // false when nothing was drawn.
    bool DrawInHead(TQMX_ImageObjectDrawKit& Kit, const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                    const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha);
    // What DrawInHead into a head of R with Head, Status and Alpha reads,
    // mixed into Key, and whether it would draw (WillDraw): true for an
    // image drawn through the built-in mesh pass or the default technique,
    // whose picture follows from its tiles, masks, mesh, status and camera
    // alone (a video's tile is its player's to write: the players count
    // those writes). False when the draw may come out otherwise by itself
    // (text, 3D models, other techniques, ray tracing, render targets of its
    // own or borrowed, the selection highlight, a default technique it has
    // not yet drawn through) or the object is busy. Without FrameWrites the
    // key leaves the players' writes out: it names what the draw covers,
    // not the pixels it shows.
    bool StillDrawKey(TQMX_D3D_Renderer& R, const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                      const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha, uint64_t& Key, bool& WillDraw,
                      bool FrameWrites = true);
    // Whether its draw with these inputs would cover the whole bound head
    // with a copy of its opaque texels, as its last draw with the same
    // inputs did (render thread, before the head's draws): what lies
    // beneath is not seen.
    bool CoversHeadAsBefore(TQMX_ImageObjectDrawKit& Kit, const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                            const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha);
    // Whether its draw with Status may test the head's depth: false only for
    // a picture whose last draw went through the default technique (not
    // left out now) with its depth test off or always passing; anything
    // else may (the built-in pass tests nearer or equal).
    bool DrawMayTestDepth(const TMirevo_CompleteObjectDeviceStatus& Status);
    // The technique of the last load is marked as ray-traced only.
    bool ShaderIsRayTracedExclusive();
    // The graphics technique the object draws with uses ray tracing (the
    // access area is tried without waiting; false when busy).
    bool ShaderUsesRayTracing();
    // The object's interactivity input starts anew for Command (the object
    // device's load-object command in force): true, and Command remembered,
    // after a load or when Command is not the one of the last reset.
    bool TakeInteractivityReset(const void* Command);
    // The objects level L samples instead of its own texture (the object
    // device's resolved "texture from another object": its image at
    // Source[L], that object's level SourceLevel[L]; null: the own texture).
    // Set by the frame's preparation before the draw.
    void SetBorrowedTextureSources(const std::array<TQMX_D3D_Image*, 3>& Source,
                                   const std::array<int32_t, 3>& SourceLevel);
    // The assigned values' relative addresses and levels of the textures
    // the levels take from other objects (0: none).
    void BorrowedTextures(std::array<int32_t, 3>& Offset, std::array<int32_t, 3>& Level);
    // Another object draws into level Level (0..2) of this one for the
    // renderer's current eye (render thread; the caller holds this object's
    // access area): Surface is the level's target (its multisampled twin
    // where it has one), cleared as this object's own draw would clear it
    // when it was not cleared in this frame yet, in the render-target state
    // and marked as drawn into in this frame; Depth the level's depth buffer
    // (null without one), cleared once a frame. Status is this object's.
    // False while the object is not loaded or the level has no target.
    bool BeginOtherObjectsDraw(TQMX_D3D_Renderer& R, int Level, const TMirevo_CompleteObjectDeviceStatus& Status,
                               TQMX_Renderer_Surface*& Surface, TQMX_Renderer_DepthStencilSurface*& Depth);
    // After that draw: a single-sampled target goes back to the
    // shader-resource state (a twin is resolved by this object's draw).
    void EndOtherObjectsDraw(TQMX_D3D_Renderer& R, TQMX_Renderer_Surface* Surface);
    // The size of level Level's target for eye 0 (empty without one; the
    // access area is tried without waiting).
    QSize LevelRendertargetSize(int Level);

    // Object device: hands a new record over; a record that differs from the
    // one of the latest request draws a new ID and requests a load.
    void SetNext_Values(const TQMX_D3D_ImageValues& Value);
    void SetAssigned_Values(const TQMX_D3D_ImageValues& Value);
    // Read by code that holds the access area.
    const TQMX_D3D_ImageValues* GetUsed_Values() const { return &FAssigned_Values; }
    // Copies under the values lock (tests, the object device).
    TQMX_D3D_ImageValues Next_Values();
    TQMX_D3D_ImageValues Assigned_Values();
    // Render targets sized after the back buffer need re-creating: the
    // renderer's screen size is not the one of the last load
    // (QMX_D3D_Image_LevelTargets.cpp).
    bool Check_NeedsToReCreateRTsOfBackbufferSize();
    QSize FUsedRendertargetSize_OfBackbuffer;
    // The screen a video texture was made smaller for (empty: the video's
    // own size); a larger screen loads the object again.
    QSize FVideoTextureFittedToScreen;
    // The video's own size when its texture was made smaller.
    QSize FVideoPictureSize;
    // Any prepared bitmap of aValues was reloaded; with the reset every mark
    // is cleared.
    bool AnyImageReloaded(const TQMX_D3D_ImageValues& aValues, bool ResetReloadedState);
    bool ForceNeedsToCalcTextureCoords(int TexLevel);
    QString GetSurfaceFont_TextData();
    void SetSurfaceFont_TextData(const QString& Value);
    // On a link client, the first draw after a load asks the server for the
    // text of a text object whose file only the server reads.
    void RequestSurfaceFontTextAsNETClient();
    // Clears the statistics pointers of the assigned and the next values.
    void ResetStatisticPointers();
    // Text objects: the text of the assigned values becomes the text data
    // (object-loader thread, inside the exclusive access area).
    void PrepareSurfaceFontText();
    // Text objects: makes the object's 3D font for the assigned values, then
    // takes the text (PrepareSurfaceFontText), builds the letters of the text
    // (and the standard letters unless SurfaceFontCharactersOnly) and sets
    // the text; appends to the loading report. Object-loader thread, inside
    // the exclusive access area. False when no letter could be built.
    bool PrepareSurfaceFont(QString& Report);
    // The text object's font (null before a text load and after the unload).
    TQMX_SurfaceFont* SurfaceFont() const { return FQMXFont.get(); }
    // 3D-model objects: loads the values' model file into F3DModel_Object
    // with its GPU data, binds its buffers into the compute range and
    // prepares the animation technique; appends to the loading text.
    // Object-loader thread, inside the exclusive access area.
    HRESULT Internal_Load3DModel(QString& LoadingInfo);
    // Unloads the model (the unload's step).
    void Release3DModel();
    // The model's textures (owned by the model) and the shader-visible range
    // holding their views, made by the load.
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave> FModelTextureRange;
    std::vector<TQMX_Renderer_Texture*> FModelTextures;
    std::unique_ptr<TQMX_Renderer_3DModel> F3DModel_Object;
    // The model's animation technique (made on first use, kept for later loads).
    std::unique_ptr<TQMX_D3D12_ShaderTechnique_UserObject_Impl> FD3D12Obj_ShaderTechnique_Compute;
    // One colour per material of the model (the draw's t8), whether its
    // first texture is drawn, and the built-in deforming pass (skinning or
    // node meshing) made on first use for the device.
    TQMX_Renderer_VertexBuffer FModelMaterialColours;
    uint32_t FModelMaterialCount = 0;
    bool FModelTextured = false;
    zelgpu::TGpuDevice* FModelComputeDevice = nullptr;
    zelgpu::TGpuRootSignaturePtr FModelComputeRootSignature;
    zelgpu::TGpuPipelineStatePtr FModelComputePipeline;
    // Deforming passes still to run (2 after a pose change: both vertex
    // buffers of the pair), the pass pending for this frame's first head,
    // and the first frame since the load (poses forced).
    int32_t F3DModel_Object_AnimationChanged = 0;
    bool FModelDeformPending = false;
    bool FModelFirstFrameSinceLoad = true;
    // The model's frame step (render thread, inside the access area): swaps
    // the vertex-buffer pair, poses the model at the renderer's live-clock
    // time and uploads changed poses; the deforming pass is recorded with
    // the first head's draw. Answers whether the poses changed.
    bool Prepare3DModelFrame();
    // Records the deforming pass on the frame's graphics list.
    bool record3DModelDeformPass(zelgpu::TGpuGraphicsCommandList& List);
    // Lights and modifiers of a prepared frame (render thread or a
    // render-prepare worker, inside the access area). What they read of the
    // visual output's light and modifier devices they ask the owner that
    // whoever makes the drawer sets (null: none).
    IQMX_LightDevices* FLightDevices = nullptr;
    IQMX_ModifierDevices* FModifierDevices = nullptr;
    // What the mesh's normals were last computed with (QMX_ImageNormalsKey).
    int32_t FNormalsKey = 0;
    // The technique's shader-variable base values as last read.
    float FShaderVarBaseValues[QMX_ShaderVarCount][4]{};
    TQMX_ObjectLights FObjectLights;
    // The shadow maps this object holds for the light at its address (read
    // by other objects' lights inside the access area).
    TQMX_ShaderLightShadowMaps FShaderLightShadowMaps;
    TQMX_ImageModifiers FObjectModifiers;
    // The drawer's light list into the light slots and, where the GPU set
    // exists, into the lights constant buffer; answers the light count.
    int32_t PrepareLights(bool ResetOnly);
    // The graphics technique the object draws with (null before its first
    // technique draw and after the unload); read inside the access area.
    const TQMX_D3D12_ShaderTechnique_UserObject* GraphicsTechnique() const {
        return FD3D12Obj_ShaderTechnique_Graphics.get();
    }
    // The drawer's modifiers over the mesh (image objects compute, others
    // only settle their change flags); answers whether a position target
    // was recomputed.
    bool PrepareModifierData(TQMX_ModifierMesh& Mesh, bool ForceAll);
    // The frame preparation's modifier and light steps (render-prepare
    // thread, after the drawer's camera): the modifiers over the image's
    // mesh, whose changed vertices (normals recomputed where positions
    // moved) go to the vertex buffer, then the lights. Skipped while the
    // loader holds the object. Answers whether the vertices changed.
    bool PrepareFrameModifiersAndLights();

    // The per-object GPU set for the assigned values (each load): command
    // managers, descriptor ranges, constant buffers; raises nothing, the
    // failure is logged and returned. Inside the exclusive access area.
    HRESULT D3D12_Initialize();
    // Empties the ranges and buffers (unload); D3D12_ReleaseObjects frees
    // them with the command managers (destructor).
    void D3D12_DeInitialize();
    void D3D12_ReleaseObjects();

    // The ten descriptor ranges, in this order.
    enum TDescriptorHeapSlave {
        dhsCPU_RTV_RTs,
        dhsCPU_DSV,
        dhsCPU_CBV_SRV_UAV,
        dhsCPU_SRV_UAV_VertexIndex,
        dhsCPU_SAMPLER,
        dhsGPU_CBV_SRV_UAV,
        dhsGPU_CBV_SRV_UAV_DXR_Global,
        dhsGPU_CBV_SRV_UAV_Compute,
        dhsGPU_CBV_SRV_UAV_MipmapGenerator,
        dhsGPU_SAMPLER,
        dhsCount
    };
    // The sampler kinds answer the renderer's ranges all objects share
    // (while the object's GPU set exists).
    TQMX_Renderer_D3D12_DescriptorHeapSlave* DescriptorHeap(TDescriptorHeapSlave Which) const;
    // The ranges taken at their first use (nil on failure): the render
    // targets' and depth buffers' views of the levels (16 each) and the
    // mip-map generator's 512.
    TQMX_Renderer_D3D12_DescriptorHeapSlave* D3D12_RangeAtFirstUse(TDescriptorHeapSlave Which);
    TQMX_D3D12_Renderer_CommandManager* CommandManager_Graphics() const {
        return FD3D12Obj_CommandManager_Graphics.get();
    }
    TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy() const { return FD3D12Obj_CommandManager_Copy.get(); }
    int32_t ObjectDescriptorCount_CBV_SRV_UAV_Base() const { return FObjectDescriptorCount_CBV_SRV_UAV_Base; }
    int32_t ObjectDescriptorCount_CPU_CBV_SRV_UAV() const { return FObjectDescriptorCount_CPU_CBV_SRV_UAV; }
    TQMX_Renderer_ConstantBuffer_GPU FD3D12Obj_ConstantBuffer_inRootSig_GPU;
    TQMX_Renderer_ConstantBuffer_GPU FD3D12Obj_Buffer_Matrixes_GPU;
    TQMX_Renderer_ConstantBuffer_GPU FD3D12Obj_ConstantBuffer_Enhanced_GPU;
    // The enhanced constants of the last draw (QMX_D3D_Image_Constants.cpp):
    // filled from the object device's status, then written into the next
    // entry of the buffer ring.
    TQMX_Renderer_ConstantBuffer_Object_Enhanced FD3D12Obj_ConstantBuffer_Enhanced{};
    void FillEnhancedConstantBuffer(const TMirevo_CompleteObjectDeviceStatus& Status);
    HRESULT UploadEnhancedConstantBuffer();
    TQMX_Renderer_ConstantBuffer_GPU FD3D12Obj_ConstantBuffer_Lights_GPU;
    // The bytes last written into the lights ring's current entry (none:
    // nothing written since the ring was made): a frame whose lights give
    // the same bytes writes nothing and keeps that entry bound.
    std::unique_ptr<TQMX_LightsBufferData> FLightsBufferWritten;
    int32_t FLightsBufferWrittenCount = 0;
    zelgpu::TGpuRect FD3D12Obj_ScissorRect{};
    // The shader-visible heaps bound for drawing (CBV/SRV/UAV, sampler).
    zelgpu::TGpuDescriptorHeapPtr FD3D12Obj_DescriptorHeaps_GPU[2];

    // The GPU set of the loaded values exists.
    bool D3D12_Ready() const { return FD3D12_Ready.load(); }

    TQMX_Object_Drawer* Assigned_ObjectDrawer() const { return FAssigned_ObjectDrawer; }
    bool FNeedsToCalcTextureCoords[3] = {false, false, false};
    std::atomic<bool> FPreparedForDrawing{false};
    // Test hook: called by the unload step of that number (1..21) before
    // its work, so a test can make a step fail.
    std::function<void(int Step)> FUnloadStepHook;
    // Test hook: called before the load's content step of that name
    // ("Content", "TextureSizes", "Buffers", "TileUpload", before each tile)
    // so a test can make it fail by throwing.
    std::function<void(const char* Step)> FLoadStepHook;

    // --- what the last load built (read inside the access area) -------------------------
    int32_t Image_Width() const { return FImage_Width; }
    int32_t Image_Height() const { return FImage_Height; }
    int32_t Image_TextureSizeX() const { return FImage_TextureSizeX; }
    int32_t Image_TextureSizeY() const { return FImage_TextureSizeY; }
    int32_t Image_TextureUsedSizeX() const { return FImage_TextureUsedSizeX; }
    int32_t Image_NumTexturesX() const { return FImage_NumTexturesX; }
    int32_t Image_NumTexturesY() const { return FImage_NumTexturesY; }
    int32_t Image_TexturesCount() const { return FImage_TexturesCount; }
    int32_t Image_TriangleListCount() const { return FImage_TriangleListCount; }
    int32_t ObjectTextureCountTotal_Created() const { return FObjectTextureCountTotal_Created; }
    float Used_AspectRatio(int Level) const { return Level >= 0 && Level < 3 ? FUsed_AspectRatio[Level] : 0; }
    // Eye 0's texture of mask level 1 or 2 (null without one).
    TQMX_Renderer_Texture* MaskTexture(int Level) const {
        return Level == 1 || Level == 2 ? FMaskTexture[size_t(Level - 1)].get() : nullptr;
    }
    // The shader masks' textures of the last load (an entry stays null when
    // its source gave none) and the number of textures the object's shaders
    // see.
    const std::vector<std::unique_ptr<TQMX_Renderer_Texture>>& ShaderMaskTextures() const {
        return FShaderMask_Texture;
    }
    int32_t NumTextures() const { return FNumTextures; }
    const TQMX_ImageMesh& Mesh() const { return FMesh; }
    TQMX_Renderer_VertexIndexRenderData& TriangleListBuffers() { return FObjectTriangleListVertexBuffer; }
    // The report of the last load (also the renderer's loading info text).
    QString LastLoadReport() const;
    // The video player drawing into level 0 (null without a video).
    TQMX_VideoOnTexture_Player* VideoOnTexture_Player() const { return FVideoOnTexture_Player; }
    // The loaded picture's pixels are all opaque (its draws may leave the blend out).
    bool TilesKnownOpaque() const { return FTilesOpaque; }
    int64_t FTimeLoadingFinishedEnd = 0;
    int64_t FLoadingTimeTotal = 0;

    // The technique the values name (effect file and technique), looked up
    // by the load; its passes' targets are chosen for every head drawn
    // (QMX_D3D_Image_TechniquePasses.cpp). Each distinct complaint is logged
    // once per load.
    void loadShaderTechnique(const TQMX_D3D_ImageValues& V);
    HRESULT calcShaderPassesRendertargets(TQMX_D3D_Renderer& R);
    // Guards the shader technique and its passes' render targets.
    std::mutex FShaderPasses_CS;
    bool FHasShaderTechnique = false;
    TQMX_D3D12_Shader_Technique_Settings FD3D12Obj_ShaderTechniqueSettings;
    // The draw goes into another object's render target (set for the draw).
    std::atomic<const void*> FMerker_InteractivityValue_Reset_Actual_LoadObjectCommand{nullptr};
    // The borrowed textures' sources (SetBorrowedTextureSources) and, for the
    // draw, the views of them placed over the own ones: Apply places them
    // (the borrowed texture in the shader-resource state) and answers which
    // levels borrow, !Apply puts the own views back.
    std::mutex FBorrowed_CS;
    std::array<TQMX_D3D_Image*, 3> FBorrowedSource{};
    std::array<int32_t, 3> FBorrowedSourceLevel{};
    std::array<bool, 3> borrowedTexturesViews(TQMX_D3D_Renderer& R, bool Apply);
    std::array<bool, 3> FBorrowedThisDraw{};
    TQMX_Renderer_Surface* FDrawIntoTarget = nullptr;
    TQMX_Renderer_DepthStencilSurface* FDrawIntoTargetDepth = nullptr;
    TQMX_D3D_ShaderPasses_RTs_DB_Array FShaderPasses_RTs;
    TQMX_PassTargetState FShaderPassState;
    QStringList FShaderPassesLogged;

    // Drawing through the technique's passes (QMX_D3D_Image_TechniquePasses.cpp,
    // render thread, inside the access area): every pass with its targets,
    // the 22 root constants, the matrices, enhanced and lights buffers and
    // the object's texture table. False when nothing was drawn this way (no
    // technique, not compiled yet, a pass that cannot be bound): the
    // built-in mesh pass draws then; the reason is logged once per load.
    // RaytracedOnly (texts and models) runs the ray-traced passes and the
    // screen passes after a traced one, which show its target.
    bool drawThroughTechnique(TQMX_ImageObjectDrawKit& Kit, const TD3DXMATRIX& World, const TD3DXMATRIX& View,
                              const TD3DXMATRIX& Projection, const TMirevo_CompleteObjectDeviceStatus& Status,
                              float Alpha, bool RaytracedOnly = false);
    // The steps of that draw (QMX_D3D_Image_TechniquePasses.cpp, under the
    // passes' lock): the pipeline description with the per-pass table; the
    // draw's textures, matrices, root constants, target sources and
    // viewport; the resolve of what the preceding pass drew multisampled; a
    // ray-traced pass (left out with its reason when it cannot trace); a
    // screen or 3D pass (false when the technique cannot activate it, which
    // ends the draw), its targets bound (their number) and its viewport.
    void describeTechniquePipeline(TQMX_ImageObjectDrawKit& Kit, const TMirevo_CompleteObjectDeviceStatus& Status);
    void beginTechniqueDraw(TQMX_TechniqueDraw& D, const TD3DXMATRIX& View, const TD3DXMATRIX& Projection, float Alpha);
    // How the draw's tiles meet the head's pixels, for stage 0's filter;
    // texel for pixel, also the copies that would write the same (D.copies).
    TQMX_ImageTileFootprint techniqueTileFootprint(TQMX_TechniqueDraw& D, const TD3DXMATRIX& View,
                                                   const TD3DXMATRIX& Projection) const;
    void resolveTechniquePrecedingPasses(TQMX_TechniqueDraw& D, int32_t p);
    void drawTechniqueRaytracedPass(TQMX_TechniqueDraw& D, int32_t p);
    bool drawTechniqueRasterPass(TQMX_TechniqueDraw& D, int32_t p,
                                 const TQMX_D3D12_Shader_Technique_Pass_Settings& pass);
    // What the draws of pass p may leave out (an unread head depth, the
    // blend of an opaque picture).
    zelgpu::TGpuDrawHints techniqueDrawHints(const TQMX_TechniqueDraw& D, int32_t p) const;
    // Whether a 3D pass with these hints writes the tiles' texels as they
    // are, so that copying them (D.copies) gives the head the same pixels;
    // the copies recorded, the head left for drawing on.
    bool techniquePassIsCopy(const TQMX_TechniqueDraw& D, const zelgpu::TGpuDrawHints& Hints) const;
    void recordTechniqueCopies(TQMX_TechniqueDraw& D);
    int32_t bindTechniquePassTargets(TQMX_TechniqueDraw& D, zelgpu::TGpuCpuDescriptorHandle* views,
                                     zelgpu::TGpuCpuDescriptorHandle& depth);
    void setTechniquePassViewport(TQMX_TechniqueDraw& D, int32_t p);
    // A text's or a model's draw runs its technique's ray-traced passes
    // after its own letters or mesh (while the device can trace); true
    // when one traced.
    bool drawRaytracedPassesOfLayout(TQMX_ImageObjectDrawKit& Kit, const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                                     const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha);
    // A ray-traced pass of the technique (QMX_D3D_Image_DXR.cpp, inside
    // drawThroughTechnique): the object's geometry in its bottom-level
    // structure, the frame's top level, the head's binding table and the
    // rays into Output (its unordered-access view in the global ray-tracing
    // table), with the pass's depth buffer and the draw's motion-vector
    // buffer where they can be written so. 0 traced, negative failure with Why.
    HRESULT drawRaytracedPass(TQMX_D3D_Renderer& R, zelgpu::TGpuGraphicsCommandList& List, int32_t Pass,
                              TQMX_Renderer_Texture* Output, TQMX_Renderer_DepthStencilSurface* Depth,
                              TQMX_Renderer_Surface* MotionVectors, const TD3DXMATRIX& World,
                              const TMirevo_CompleteObjectDeviceStatus* Status,
                              TQMX_Renderer_ConstantBuffer_Object_RootSig& RootConstants, QString& Why);
    // The object's geometry in Record's bottom level (an image its mesh, a
    // model its posed vertices with their indexes, a text one geometry per
    // placed letter), its instance at World, the record stamped with Frame
    // and given the object's root arguments; false (Why) without geometry
    // or when the build cannot be recorded. Status gives a text its
    // autoscroller (none without).
    bool dxrUpdateGeometry(TQMX_D3D_Renderer& R, TQMX_D3D12_DXR_RASSBT& Record, const TD3DXMATRIX& World,
                           const TMirevo_CompleteObjectDeviceStatus* Status, uint64_t Frame, QString& Why);
    // The frame's ray-tracing step of the object's preparation (an object
    // whose technique traces rays, or that belongs to a ray-tracing
    // object's scene): its bottom level built when its geometry changed
    // (recorded, executed and waited for on its own command manager), else
    // only its instance moved to its place; its record stamped with the
    // frame. Once a frame; a busy record is left for a later call.
    void dxrPrepareFrame();
    // An object of a ray-tracing object's scene joins that object's
    // structure for this draw (its record's root arguments, its address
    // and object ID); the scene object is entered without waiting.
    void dxrJoinConnectedScene(const TMirevo_CompleteObjectDeviceStatus& Status);
    // The record the object takes part in ray tracing with (its technique
    // user's, else its own), locked without waiting: null when busy.
    struct TDXR_RecordLock {
        TQMX_D3D12_DXR_RASSBT_Manager* Manager = nullptr;
        std::mutex* Record = nullptr;
        void Unlock();
    };
    PQMX_D3D12_DXR_RASSBT dxrTryRecord(TDXR_RecordLock& Lock);
    // The bottom levels built for the object so far.
    std::atomic<uint32_t> FDXR_BottomLevelBuilds{0};
    // The objects (address, object ID) that took part in the frame's
    // structure of this ray-tracing object: they stay in it for the frame's
    // later heads, whatever the order those draw in.
    std::vector<std::pair<int32_t, int32_t>> FDXR_SceneMembers;
    uint64_t FDXR_SceneMembersFrame = uint64_t(-1);
    // What a bottom level was built from: buffers, counts and the writes
    // into them; the structure is built again when it changes.
    struct TDXR_GeometryKey {
        const void* Vertices = nullptr;
        const void* Indexes = nullptr;
        uint64_t Count = 0, Writes = 0, Layout = 0;
        bool operator==(const TDXR_GeometryKey&) const = default;
    };
    // The geometries of the layout added to Bottom (false, Why, when there
    // is nothing to trace); Key says what they were made from.
    bool dxrLayoutGeometry(TQMX_D3D_Renderer& R, const TMirevo_CompleteObjectDeviceStatus* Status,
                           TQMX_Renderer_DXR_BLAS_Generator* Bottom, TDXR_GeometryKey& Key, QString& Why);
    // A text's letters for its bottom level: the font's merged letter mesh
    // and indexes, and one 3 x 4 transform per placed letter (uploaded
    // when they change).
    bool dxrTextBuffers(TQMX_D3D_Renderer& R, const TMirevo_CompleteObjectDeviceStatus* Status, QString& Why);
    void dxrReleaseGeometry();
    TDXR_GeometryKey FDXR_GeometryKey;
    std::atomic<uint32_t> FDXR_MeshWrites{0};
    TQMX_Renderer_VertexBuffer FDXR_TextVertices, FDXR_TextIndexes, FDXR_TextTransforms;
    const void* FDXR_TextMeshOf = nullptr;
    std::vector<float> FDXR_TextTransformData;
    std::vector<uint32_t> FDXR_TextLetterRanges;
    // The ray-tracing record of an object without a technique user of its
    // own (drawn by its built-in passes) for the scene it belongs to;
    // tried, never waited for.
    TQMX_D3D12_DXR_RASSBT FDXR_OwnRecord;
    // Guards FDXR_OwnRecord between the object's preparation and the
    // scene object's draw.
    std::mutex FDXR_OwnRecord_CS;
    // The object's technique has a ray-traced pass (a text or model object
    // runs only those passes of it: their letters and meshes draw
    // with their own passes).
    bool FShaderHasRaytracedPass = false;
    // The frame and the output view index of the last traced draw.
    uint64_t FDXR_UAVFrame = uint64_t(-1);
    int32_t FDXR_UAVOutput = -1;
    // The object's shader render targets for its technique (the end of a
    // load, object-loader thread): one texture per render target the
    // technique declares, the slot table, and every texture's view in the
    // object's texture table. Kept while their description stays.
    void CreateShaderRendertargets();
    void releaseShaderRendertargets();
    void releaseShaderDepthbuffer(std::unique_ptr<TQMX_Renderer_DepthStencilSurface>& Depthbuffer);
    void releaseShaderMultisampled(std::unique_ptr<TQMX_Renderer_Surface>& Surface);
    // The twin of render target I (made, kept or released as Wanted says).
    void createShaderMultisampled(int32_t I, bool Wanted);
    void createShaderDepthbuffers(const TQMX_D3D12_Shader_Technique_Settings& Technique);
    // The shadow maps the values ask for (a 2D map, a cube map of six
    // faces) with their depth surface, of the size and format of the
    // values' shadow-map data; kept while their description stays.
    void createShaderLightShadowMaps(const TQMX_ShaderRendertargetSizes& Sizes);
    void releaseShaderLightShadowMaps();
    // The object's texture table (indexes from the start of the textures'
    // range of its shader-visible heap): 0 the first tile, 1 and 2 the mask
    // levels, 3..9 the shader masks, then the other tiles, then the shader
    // render targets; -1 where nothing is placed.
    int32_t TextureTableIndexOfTile(int32_t Tile) const;
    std::vector<int32_t> FTextureTable_Tiles;
    int32_t FTextureTable_Mask[2] = {-1, -1};
    std::vector<int32_t> FTextureTable_ShaderMasks;
    // Slot 0..35 to shader render target (-1: none), and the render targets.
    std::array<int32_t, SRT_SlotCount_All> FShaderRendertarget_Index = [] {
        std::array<int32_t, SRT_SlotCount_All> a;
        a.fill(-1);
        return a;
    }();
    std::vector<std::unique_ptr<TQMX_Renderer_Texture>> FShaderRendertarget_Texture;
    std::vector<std::unique_ptr<TQMX_Renderer_Surface>> FShaderRendertarget_Surface;
    // The multisampled twins of the render targets while the technique asks
    // for MSAA and the renderer's multisampling is in use (3D passes draw
    // into them; the next pass reads them resolved into their partners).
    std::vector<std::unique_ptr<TQMX_Renderer_Surface>> FShaderRendertarget_SurfaceMultisampled;
    // The depth buffers the technique's passes draw into (common size, the
    // renderer's depth format), and the buffer of each kept depth slot.
    std::vector<std::unique_ptr<TQMX_Renderer_DepthStencilSurface>> FShaderRendertarget_Depthbuffer;
    // By depth buffer: the buffer its shader-readable copy is made through
    // (QMX_MakeShaderDepthTexture).
    std::vector<std::shared_ptr<TQMX_Renderer_D3D12_Resource>> FShaderRendertarget_DepthCopy;
    std::array<int32_t, 2> FShaderRendertarget_SourceIndexSlot_DB{-1, -1};
    int32_t FShaderRendertarget_Width = 0, FShaderRendertarget_Height = 0;
    DXGI_FORMAT FShaderRendertarget_Format = 0;
    float FShaderRendertarget_AspectRatio = 1.0f;
    // The root signature the technique's passes are built on (made with the
    // object's GPU set) and the object's user of the technique (bound by
    // the load).
    TQMX_Renderer_D3D12_RootSignature FD3D12Obj_RootSignature_Technique;
    zelgpu::TGpuDevice* FD3D12Obj_RootSignature_TechniqueDevice = nullptr;
    std::unique_ptr<TQMX_D3D12_ShaderTechnique_UserObject_Impl> FD3D12Obj_ShaderTechnique_Graphics;
    QString FShaderTechniqueName;
    // The technique is the renderer's own default image technique: stage 0's
    // sampler reads the tiles (and the mask levels) at the mesh's texture
    // coordinates, so its filter may follow the tiles' footprint.
    bool FTechniqueIsDefaultImage = false;
    // The last draw into a head went through the technique (not the
    // built-in mesh pass it falls back to).
    std::atomic<bool> FLastDrawThroughTechnique{false};
    std::atomic<bool> FTechniqueDrawLogged{false};
    // The technique's passes that were recorded as copies of the tiles.
    std::atomic<uint32_t> FTechniquePassesCopied{0};
    // The passes (the technique's or the built-in one) drawn with an opaque
    // source, without blending.
    std::atomic<uint32_t> FPassesDrawnOpaque{0};
    std::atomic<bool> FTechniqueFallbackLogged{false};
    // The GPU time of the technique's passes (the renderer's pass timer
    // reports it): a pass that holds the GPU past the frame's budget leaves
    // the technique out for a while. Made anew with every technique the
    // load binds.
    std::shared_ptr<TQMX_PassBudget> FPassBudget;
    // A texture stage scaled by 0 was reported (once per load).
    std::atomic<bool> FTexMatrixFailureLogged{false};
    // The matrices of the last draw (the buffer at root parameter 1).
    TQMX_Renderer_ConstantBuffer_Object_Matrixes FD3D12Obj_Matrixes{};

    // --- render-target levels (QMX_D3D_Image_LevelTargets.cpp) -----------------------------
    // Per eye and level (index e * 3 + l): the level's
    // render-target surface over its texture (tile 0, the mask texture),
    // its multisampled twin (the upkeep resolves it when it was drawn into
    // in the frame), its motion-blur accumulation (with the copy of it the
    // blend reads and the blend's two views) and its depth buffer. Made by
    // the load, released with the level's texture.
    std::array<std::unique_ptr<TQMX_Renderer_Surface>, 6> FImageOrMaskTextureRTSurface;
    std::array<std::unique_ptr<TQMX_Renderer_Surface>, 6> FImageOrMaskTextureRTSurfaceMultiSampled;
    std::array<std::unique_ptr<TQMX_Renderer_Texture>, 6> FImageOrMaskTextureRTMotionBlurTexture;
    std::array<std::unique_ptr<TQMX_Renderer_Surface>, 6> FImageOrMaskTextureRTMotionBlurSurface;
    std::array<std::unique_ptr<TQMX_Renderer_Texture>, 6> FLevelBlurHistory;
    std::array<zelgpu::TGpuDescriptorHeapPtr, 6> FLevelBlurViews;
    std::array<zelgpu::TGpuPipelineStatePtr, 6> FLevelBlurPipeline;
    zelgpu::TGpuRootSignaturePtr FLevelBlurRootSignature;
    std::array<std::unique_ptr<TQMX_Renderer_DepthStencilSurface>, 6> FImageOrMaskTextureRTDepthBuffer;
    std::array<DXGI_FORMAT, 3> FImageOrMaskTextureRTMotionBlurFormat{};
    std::array<DXGI_FORMAT, 3> FImageOrMaskTextureRTDepthBufferFormat{};
    // The texture of level 0..2 (tile 0, the mask textures), and the one the
    // level is read from (its motion-blur accumulation while it has one).
    TQMX_Renderer_Texture* LevelTexture(int Level) const;
    TQMX_Renderer_Texture* UsedLevelTexture(int Level) const;
    // The render-target set of a level whose texture exists (load): surface,
    // twin, motion blur and depth buffer (its first clear is the upkeep's). False when the
    // surface could not be had (logged).
    bool createLevelRendertarget(const TQMX_D3D_ImageValues& V, int Level);
    // Releases what createLevelRendertarget made (all levels for -1).
    void releaseLevelRendertargets(int Level);
    // What the passes may draw into of the levels.
    void levelTargetSources(TQMX_PassTargetSources& S) const;
    // The upkeep of the level targets before the object's first draw of a
    // frame: clear colour, stale clears, resolves, anti-aliasing checks,
    // the motion-blur blend, then the mip chains of the targets changed in this
    // frame. False when the object asked for its reload (the draw ends).
    bool levelTargetsUpkeep(TQMX_D3D_Renderer& R, const TMirevo_CompleteObjectDeviceStatus& Status);
    // The upkeep in a head's draw: the kit binds its pipeline, target and
    // viewport again afterwards.
    bool levelTargetsBeforeDraw(TQMX_ImageObjectDrawKit& Kit, const TMirevo_CompleteObjectDeviceStatus& Status);
    // A pass's level targets: Before into the render-target state and
    // stamped as set in this frame, their place in the texture table
    // showing the null view; after the pass, read by the next ones (and
    // their mip chains built).
    void levelTargetsAroundPass(TQMX_D3D_Renderer& R, const TQMX_PassTargetState& State, bool Before);
    // A pass's level targets written as unordered-access views (the pass's
    // UAV choice; a level made without unordered access, or also a render
    // target of the pass, is skipped): in the unordered-access state with a
    // view of their first mip level at Base + LevelTargetUAVPlace of Range
    // (unless a shader render target holds that place), stamped as set in
    // this frame, their texture-table place showing the null view. Gives
    // the levels bound; the end puts views of nothing there again and hands
    // the levels to the next passes (their mip chains built).
    std::vector<int> levelTargetUAVsBegin(TQMX_D3D_Renderer& R, const std::vector<TQMX_PassUAV>& UAVs,
                                          const TQMX_PassTargetState& State, int32_t Base, uint32_t Room);
    void levelTargetUAVsEnd(TQMX_D3D_Renderer& R, const std::vector<int>& Bound, int32_t Base, uint32_t Room);
    // The place of level Level's unordered-access view among the Room
    // places of the objects' UAV range: the last three, levels 0, 1, 2.
    static int32_t LevelTargetUAVPlace(uint32_t Room, int Level) { return int32_t(Room) - 3 + Level; }
    // Blends Source into the accumulation: Source weighted by one minus
    // BlurFactor, what the accumulation held by BlurFactor. E_FAIL without
    // a source resource or device, E_ABORT when the blend cannot be drawn;
    // else the binding's failure or 0.
    HRESULT BlendIntoMotionBlurSurface(TQMX_D3D_Renderer& R, int Level, float BlurFactor, TQMX_Renderer_Texture& Source,
                                       bool ClearFirst, const QString& InfoText);
    // The weight of the new content in the blend.
    static float MotionBlurBlendFactor(float BlurFactor) { return 1.0f - BlurFactor; }
    // The accumulations' views in the object's texture table (after the
    // technique's table is filled).
    void placeLevelBlurViews();
    // The clear rule of a level target's resource.
    static bool LevelTargetNeedsClear(const TQMX_Renderer_D3D12_Resource& Resource, bool ClearEnabled,
                                      const D3DCOLORVALUE& Colour, uint64_t FrameNr);
    // The render target's texture size at level 0 from the values and the
    // back buffer (the default size: the device settings' back-buffer flag
    // and default width and height).
    static void RendertargetLevel0Size(const TQMX_D3D_ImageValues& V, int32_t BackbufferWidth, int32_t BackbufferHeight,
                                       bool DefaultOfBackbuffer, int32_t DefaultWidth, int32_t DefaultHeight,
                                       int32_t& Width, int32_t& Height);
    // Frame of the last upkeep.
    uint64_t FLevelTargetsUpkeepFrameNr = 0;
    // The mip chains of the levels' targets after the changes of the
    // frame (built once for each change: after the upkeep, after the
    // object's own passes); the stamps (set, cleared) they were built for.
    void levelTargetsMipmaps(TQMX_D3D_Renderer& R);
    std::array<std::pair<uint64_t, uint64_t>, 6> FLevelMipsBuilt{};
    // Levels whose twin the load tried and failed to make.
    std::array<bool, 6> FLevelTwinNotMade{};
    // While the renderer's stereo output is active, the render-target
    // levels have a texture and target set for the right eye too (eye 1:
    // level 0's texture, the masks'). The draw of a head takes the eye of
    // each level (the head's, swapped where the values ask; eye 0 where the
    // level has no second eye) and shows it in the texture table.
    std::array<std::unique_ptr<TQMX_Renderer_Texture>, 3> FLevelTextureEye1;
    std::array<int, 3> FDrawEye{};
    std::array<uint64_t, 6> FLevelUpkeepFrameNr{};
    std::array<int, 3> FShownEye{};
    size_t levelIndex(int Level) const { return size_t(FDrawEye[size_t(Level)]) * 3 + size_t(Level); }
    bool stereoOutputActive() const;
    // Before a head's draw: the eye of each level, and its textures in the
    // texture table when they change.
    void levelTargetsChooseEyes(TQMX_D3D_Renderer& R);
    // Makes the right eye's texture and target set of a render-target level
    // (after the left eye's) while the stereo output is active.
    void createLevelRendertargetEye1(const TQMX_D3D_ImageValues& V, int Level);
    void releaseLevelTargetSet(size_t Index);

private:
    void unloadStep(int Number, const QString& Text, const std::function<void()>& Work);
    // The load's content steps (QMX_D3D_Image_Load.cpp).
    bool loadSequence(int64_t StartTime, QString& Report);
    void loadTextureSizes(const TQMX_D3D_ImageValues& V);
    void loadMeshCounts(const TQMX_D3D_ImageValues& V);
    bool loadLevel0(TQMX_D3D_ImageValues& V, bool& Aborted);
    // Mask levels 1 and 2 (before level 0) and the shader masks (after it).
    // A bitmap that cannot be provided sets Aborted; nothing clears it.
    void loadMaskLevels(TQMX_D3D_ImageValues& V, bool& Aborted);
    void loadShaderMasks(TQMX_D3D_ImageValues& V, bool& Aborted);
    // One texture of a bitmap's image (its 1-pixel border left out) or of a
    // directly loaded file; null when it cannot be made (logged).
    // MipLevels is the bitmap's chain (0: the whole one); a directly loaded
    // file keeps one level.
    std::unique_ptr<TQMX_Renderer_Texture> loadMaskTexture(TQMX_Bitmap* Bitmap, const QString& Direct,
                                                           const QString& Name, int32_t MipLevels, bool& Aborted);
    // A texture for a bitmap's upload on the loader's copy list, with
    // MipLevels levels (0: the whole chain; a block-compressed format keeps
    // one); raises on failure.
    std::unique_ptr<TQMX_Renderer_Texture> makeBitmapTexture(const QString& Name, DXGI_FORMAT Format, int32_t Width,
                                                             int32_t Height, int32_t MipLevels,
                                                             TQMX_D3D12_Renderer_CommandManager* Copy);
    // Fills the levels below the first of a texture made so, once its first
    // level is uploaded; raises when they cannot be built.
    void buildBitmapMipmaps(TQMX_Renderer_Texture& Texture);
    // The shader views of tile n: the tile, then the two mask levels.
    void writeTileViews(int32_t N);
    void releaseMaskTextures();
    bool loadVertexBuffer();
    void loadReleaseContent();
    bool loadOutdated() const { return FActualObjectID.load() != FForcedObjectID.load(); }
    // A load that failed on a picture that cannot be decoded is not tried
    // again at once: after a pause of cImageLoadRetryFirstMS that doubles
    // with each failure up to cImageLoadRetryLongestMS (the picture's own
    // decoding is retried meanwhile); new values end the pause.
    static constexpr int64_t cImageLoadRetryFirstMS = 1000;
    static constexpr int64_t cImageLoadRetryLongestMS = 60000;
    int64_t loadClockMS() const;
    bool FLoadFailedOnPicture = false;
    // The picture of the last such failure; a retry that fails on it again
    // logs nothing (FLoadQuiet).
    QString FUndecodedPictureName;
    bool FLoadQuiet = false;
    std::atomic<int64_t> FLoadRetryAtMS{0};
    std::atomic<int64_t> FLoadRetryPauseMS{0};
    // Scale of the mesh per image pixel (after the aspect-ratio failsafe).
    void loadMeshScale(const TQMX_D3D_ImageValues& V, double& SX, double& SY);
    // Video at level 0 (QMX_D3D_Image_Video.cpp): one colour render target
    // of the stream's size that the object's player draws into.
    static bool loadIsVideo(const TQMX_D3D_ImageValues& V);
    void loadVideoTextureSizes(const TQMX_D3D_ImageValues& V);
    // The video texture is smaller than the screen now asks for.
    bool videoTextureOutgrown() const;
    // The tiles hold opaque pixels now: a loaded opaque picture, or a
    // video's texture as its player's last frame covered it.
    bool tilesOpaqueNow() const;
    // The inputs of a draw into the bound head that decide whether it is a
    // copy over the whole head (false: none such, the draw may come out
    // otherwise by itself).
    bool coverKey(TQMX_ImageObjectDrawKit& Kit, const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                  const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha, uint64_t& Key);
    // The last draw into a head copied the texels over all of it (render
    // thread), and the inputs it did so with (0: it did not).
    bool FCoveredHeadThisDraw = false;
    uint64_t FCoverKey = 0;
    bool loadVideoLevel0(TQMX_D3D_ImageValues& V, bool& Aborted);
    // A render target at level 0 (QMX_D3D_Image_LevelTargets.cpp): one
    // texture of the values' render-target size that passes draw into.
    static bool loadIsRendertarget(const TQMX_D3D_ImageValues& V);
    void loadRendertargetTextureSizes(const TQMX_D3D_ImageValues& V);
    bool loadRendertargetLevel0(TQMX_D3D_ImageValues& V, bool& Aborted);
    std::unique_ptr<TQMX_Renderer_Texture> makeLevelTexture(const TQMX_D3D_ImageValues& V, int Level, int32_t Width,
                                                            int32_t Height, const QString& Name);
    std::unique_ptr<TQMX_Renderer_Texture> makeTargetTexture(DXGI_FORMAT Format, int32_t MipLevels, int32_t Width,
                                                             int32_t Height, const QString& Name);
    std::unique_ptr<TQMX_Renderer_Texture> loadMaskRendertarget(const TQMX_D3D_ImageValues& V, int Level);
    // The size of a mask level's or shader mask's render-target or video
    // texture: a square of the square side (as its description corrected
    // it), level 0's size when asked for, the own width and height
    // (OwnSizeFirst: also over a square), else without a square size level
    // 0's texture size (a render target) or the stream's frame (a video).
    void maskTargetSize(const TQMX_D3D_ImageValues& V, int32_t Square, int32_t SizeX, int32_t SizeY,
                        bool HasImageTexSize, bool OwnSizeFirst, bool Video, int32_t& Width, int32_t& Height) const;
    // QMX_PrepareTextureSurfaceDesc with the assigned renderer's largest
    // texture side and sample description.
    bool PrepareTextureSurfaceDesc(TQMX_Renderer_SurfaceDesc& Desc, int32_t& Size, int32_t RequestedMipCount,
                                   int32_t UsedMipCount, DXGI_FORMAT Format, bool RenderTarget) const;
    // Mask level Level's (ShaderMask >= 0: that shader mask's) square side
    // as its description corrected it, written back into the assigned
    // values (and into the next values while they still hold the side
    // asked for, so that the written-back record does not count as new).
    void writeBackTextureSquare(int Level, int ShaderMask, int32_t Wanted, int32_t Side);
    // A target side above the device's largest texture side is capped at
    // it (logged) rather than the target refused.
    void capTargetSize(int32_t& Width, int32_t& Height, const QString& Name) const;
    // A colour render target that the object's player draws its video
    // frames into, waiting in the shader-resource state (null: not made,
    // logged).
    std::unique_ptr<TQMX_Renderer_Texture> makeVideoTexture(int32_t Width, int32_t Height, const QString& Name);
    // The right and bottom of the values' video stream's frame (false
    // without a stream).
    static bool videoStreamFrame(const TQMX_D3D_ImageValues& V, int32_t& Right, int32_t& Bottom);
    // The shader masks that are render targets get their first clear
    // (transparent black) before the object's first draw.
    void clearShaderMaskTargets(TQMX_D3D_Renderer& R);
    // The image's draw into the head's target through WorldViewProj would
    // leave every pixel as it is: its mesh lies beside the head, and the
    // draw is the plain one (the built-in mesh pass or the default image
    // technique: nothing drawn into render targets, no ray tracing).
    bool meshOutsideHead(const TQMX_ImageObjectDrawKit& Kit, const TD3DXMATRIX& WorldViewProj);
    // The built-in mesh pass of an image into the bound head (the kit's
    // pipeline is bound).
    bool drawMeshPassInHead(TQMX_ImageObjectDrawKit& Kit, const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                            const TD3DXMATRIX& World, const float (&Color)[4]);
    // The selection highlight over the drawn image: a frame around the
    // pixels the mesh covers, drawn with the renderer's untextured quad
    // technique while the object status display is on and the object's
    // device is selected or picked.
    void drawSelectionHighlight(TQMX_ImageObjectDrawKit& Kit, const TD3DXMATRIX& WorldViewProj);
    // A text object's letters into the bound head (QMX_D3D_Image_Text.cpp).
    bool drawTextInHead(TQMX_ImageObjectDrawKit& Kit, const TD3DXMATRIX& WorldViewProj, float Alpha,
                        const TMirevo_CompleteObjectDeviceStatus& Status);
    // A 3D-model object's model into the bound head (QMX_D3D_Image_3DModel.cpp).
    bool draw3DModelInHead(TQMX_ImageObjectDrawKit& Kit, const TD3DXMATRIX& WorldViewProj, const float (&Color)[4]);
    // Starts the player for the loaded video texture (the end of a load);
    // Key tells the player's destinations of one object apart (0: the
    // first, which starts the player; others join the running player).
    bool BindVideoPlayers(const TQMX_D3D_ImageValues& V, const zelgpu::TGpuResourcePtr& Texture, int Key = 0);
    // Stops the object's player (before its texture goes); never raises.
    void stopVideoPlayers();

    // Level 0 and its mesh.
    int32_t FImage_Width = 1, FImage_Height = 1;
    int32_t FImage_TextureSizeX = 0, FImage_TextureSizeY = 0;
    int32_t FImage_TextureUsedSizeX = 0, FImage_TextureUsedSizeY = 0;
    int32_t FImage_TileBorder = 0;
    float FUsed_AspectRatio[3] = {0, 0, 0};
    float FUsed_ImageWorldAspectRatio = 0;
    TMirevoObjectLayoutType FLayoutType = mrvltImage;
    int32_t FObjectTextureCountTotal_Created = 0;
    // The CPU views of the bitmap textures with mip chains of the last load
    // (one range each, for the mip generator's storage views); they go back
    // to the renderer's heap with the load's textures.
    std::vector<std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave>> FBitmapMipViews;
    std::vector<std::unique_ptr<TQMX_Renderer_Texture>> FImage_Textures;
    TQMX_ImageMesh FMesh;
    // The mesh's vertex buffer (76-byte vertices, three a triangle) and its
    // index buffer (0 .. VC - 1 in order).
    TQMX_Renderer_VertexIndexRenderData FObjectTriangleListVertexBuffer;
    int32_t FObjectTriangleListVertexBuffer_NumVertices = 0;
    // The box around the positions of that vertex buffer (written with it).
    float FMeshBoundsMin[3] = {0, 0, 0}, FMeshBoundsMax[3] = {0, 0, 0};
    bool FMeshBoundsKnown = false;
    zelgpu::TGpuDescriptorHeapPtr FTileViewHeap;
    // Eye 0's textures of mask levels 1 and 2.
    std::unique_ptr<TQMX_Renderer_Texture> FMaskTexture[2];
    std::vector<std::unique_ptr<TQMX_Renderer_Texture>> FShaderMask_Texture;
    // Per shader mask: false while a render-target mask waits for its
    // first clear.
    std::vector<bool> FShaderMask_Surface_Cleared;
    // The descriptions the object's textures are made from: level 0's
    // tiles, the mask levels' render-target and video textures (1, 2) and
    // the shader masks' ones; and the mip counts the levels were last made
    // with.
    TQMX_Renderer_SurfaceDesc FImage_SurfaceDesc;
    TQMX_Renderer_SurfaceDesc FMaskTextureDesc[3];
    std::vector<TQMX_Renderer_SurfaceDesc> FShaderMask_SurfaceDesc;
    int32_t FUsed_NumMipMaps[3] = {0, 0, 0};
    // The video textures of the load besides level 0's (mask levels,
    // shader masks): they join level 0's player, or the first starts it.
    std::vector<zelgpu::TGpuResourcePtr> FPendingVideoTextures;
    int32_t FNumTextures = 0;
    uint32_t FTileViewIncrement = 0;
    // The tiles wait in the copy state until their first draw.
    bool FTilesInShaderState = false;
    // Every pixel of the picture the tiles hold (their borders left out)
    // is opaque (read from the bitmap at the load).
    bool FTilesOpaque = false;
    // The player of a video at level 0 (the renderer's video objects
    // manager owns it).
    TQMX_VideoOnTexture_Player* FVideoOnTexture_Player = nullptr;
    // Guards FLoadReport.
    mutable std::mutex FLoadReport_CS;
    QString FLoadReport;

    TQMX_Object_Drawer* FAssigned_ObjectDrawer;
    TQMX_D3D_ImageValues FNext_Values;
    TQMX_D3D_ImageValues FNext_Values_Assigned;
    TQMX_D3D_ImageValues FAssigned_Values;
    int32_t FImage_TexturesCount = 0;
    int32_t FImage_NumTexturesX = 0, FImage_NumTexturesY = 0;
    int32_t FImage_NumTrianglesX = 0, FImage_NumTrianglesY = 0;
    int32_t FImage_TriangleListCount = 0, FImage_VertexListCount = 0, FImage_ModelVertexListSize = 0;
    std::unique_ptr<TQMX_D3D12_Renderer_CommandManager> FD3D12Obj_CommandManager_Graphics;
    std::unique_ptr<TQMX_D3D12_Renderer_CommandManager> FD3D12Obj_CommandManager_Copy;
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave> FD3D12Obj_DescriptorHeaps[dhsCount];
    std::atomic<bool> FD3D12_Ready{false};
    int32_t FObjectDescriptorCount_CBV_SRV_UAV_Base = 0;
    int32_t FObjectDescriptorCount_CPU_CBV_SRV_UAV = 0;
    // Guards the surface font's text data below.
    std::mutex FSurfaceFont_TextData_CS;
    QString FSurfaceFont_TextData;
    bool FSurfaceFont_TextData_RequestedAsNETClient = false;
    // The text object's font and the letters' draw (made by a text load,
    // freed by the unload).
    std::unique_ptr<TQMX_SurfaceFont> FQMXFont;
    std::unique_ptr<TQMX_Text3D_Drawer> FText3DDrawer;
    // A failed letters' draw is logged once per load.
    std::atomic<bool> FText3DDrawFailureLogged{false};
    std::atomic<bool> FEnhancedUploadFailureLogged{false};
};
