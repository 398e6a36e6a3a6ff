#pragma once

// Where the passes of an object's shader technique write: the source codes of
// a pass's render-target list turned into the object's surfaces and textures,
// with the pass's depth buffer, and the per-pass table the pipeline states take
// their formats from.

#include "renderer_foundation/QMX_Renderer_ImageRecords.h"
#include "renderer_foundation/QMX_Renderer_ShaderVarDescr.h"
#include "renderer_shaders/QMX_D3D12_Shader_Types.h"

#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <vector>

// What one draw offers the passes. Surfaces and depth buffers that do not
// exist are null.
struct TQMX_PassTargetSources {
    QString ObjectName;
    // The object's shader render targets by array index.
    std::vector<TQMX_Renderer_Texture*> SRT_Texture;
    std::vector<TQMX_Renderer_Surface*> SRT_Surface;
    std::vector<TQMX_Renderer_Surface*> SRT_SurfaceMultisampled;
    std::vector<TQMX_Renderer_DepthStencilSurface*> SRT_Depthbuffer;
    // Slot 0..35 to array index; negative when the slot is not in use.
    std::array<int32_t, SRT_SlotCount_All> SRT_Index;
    // Depth-buffer indexes of depth slots 0 and 1.
    std::array<int32_t, 2> SRT_SourceIndexSlot_DB{0, 0};
    // The object's own render target and its depth buffer of texture levels
    // 0..2, for the eye chosen for each level.
    std::array<TQMX_Renderer_Surface*, 3> LevelRTSurface{};
    std::array<TQMX_Renderer_DepthStencilSurface*, 3> LevelRTDepthbuffer{};
    // The used textures of levels 1 and 2 (a pass reads them as its predecessor's).
    std::array<TQMX_Renderer_Texture*, 2> UsedLevelTexture{};
    TQMX_Renderer_Surface* FinalRendertarget = nullptr;
    TQMX_Renderer_DepthStencilSurface* FinalDepthbuffer = nullptr;
    TQMX_Renderer_Surface* MotionVectorBuffer = nullptr;
    // The motion-vector surface of the head's back-buffer data (UAVs of
    // draws without a motion-vector buffer).
    TQMX_Renderer_Surface* BackbufferMotionVectors = nullptr;
    // Whether a surface's resource is multisampled (UAVs take its partner).
    std::function<bool(const TQMX_Renderer_Surface*)> IsMultisampled;
    // Render targets of the active technique user's graphics pipeline.
    int32_t PipelineNumRenderTargets = QMX_Shader_MaxRTs;
    // Second camera set while the current eye has already drawn.
    bool SecondCameraSetAfterFirstDraw = false;
    int32_t CurrentViewportNr = 0;
    // The format of a surface's resource (0 when it has none).
    std::function<DXGI_FORMAT(const TQMX_Renderer_Surface*)> FormatOf;
    std::function<void(const QString&)> Log;

    TQMX_PassTargetSources() { SRT_Index.fill(-1); }
};

// The choice of the current pass and what carries over to the next pass of
// the same draw (from the dry runs into the pass loop too).
struct TQMX_PassTargetState {
    std::array<TQMX_Renderer_Texture*, QMX_Shader_MaxRTs> RT_Texture{};
    std::array<TQMX_Renderer_Surface*, QMX_Shader_MaxRTs> RT_Surface{};
    TQMX_Renderer_DepthStencilSurface* Depthbuffer = nullptr;
    int32_t NumRTs = 0;
    int32_t DepthIndex = -1;
    int32_t PrevDepthIndex = -1;
    std::array<int32_t, QMX_Shader_MaxRTs> RTIndex;
    std::array<int32_t, QMX_Shader_MaxRTs> PrevRTIndex;
    bool UsesMotionVectors = false;

    TQMX_PassTargetState() {
        RTIndex.fill(-1);
        PrevRTIndex.fill(-1);
    }
};

// Chooses the render targets and the depth buffer of one pass without binding
// anything. 0: chosen; 1: nothing to do for this pass; negative: error (logged).
// Table, when given, receives the pass's render-target count when the
// motion-vector buffer was appended.
HRESULT QMX_ChoosePassTargets(const TQMX_D3D12_Shader_Technique_Settings& Technique, int32_t Pass,
                              const TQMX_PassTargetSources& Sources, TQMX_PassTargetState& State,
                              TQMX_D3D_ShaderPasses_RTs_DB_Array* Table);

// Runs the choice for every pass and fills the per-pass table. 0 when no pass
// failed, else the failure of the last pass that failed.
HRESULT QMX_CalcShaderPassesRendertargets(const TQMX_D3D12_Shader_Technique_Settings& Technique,
                                          const TQMX_PassTargetSources& Sources, TQMX_PassTargetState& State,
                                          TQMX_D3D_ShaderPasses_RTs_DB_Array& Table);

// The textures a pass reads of its predecessor's targets (texture indexes of
// the root constants; -1 for none), taken after the pass's choice.
struct TQMX_PassBeforeTexIndexes {
    int32_t RenderTarget = -1;
    int32_t RenderTargetDepth = -1;
};
TQMX_PassBeforeTexIndexes QMX_PassBeforeTexIndexes(const TQMX_D3D12_Shader_Technique_Settings& Technique, int32_t Pass,
                                                   const TQMX_PassTargetSources& Sources,
                                                   const TQMX_PassTargetState& State, int32_t TexIndexImage);

// Before pass Pass is chosen: the depth buffer the preceding pass wrote, kept
// for the shaders at the depth slot (0..3) the preceding pass asks for. False
// when nothing is to be kept; else Slot and TexIndex are set.
bool QMX_PrecedingPassDepthSlot(const TQMX_D3D12_Shader_Technique_Settings& Technique, int32_t Pass,
                                const TQMX_PassTargetSources& Sources, const TQMX_PassTargetState& State, int32_t& Slot,
                                int32_t& TexIndex);

// Before pass Pass is bound: the multisampled shader render targets the
// preceding pass drew, each with the surface it resolves into (once per slot;
// a slot is found through the slot-to-index table, also with gaps in it).
struct TQMX_PassResolve {
    TQMX_Renderer_Surface* Multisampled = nullptr;
    TQMX_Renderer_Surface* Resolved = nullptr;
};
std::vector<TQMX_PassResolve> QMX_PrecedingPassResolves(const TQMX_D3D12_Shader_Technique_Settings& Technique,
                                                        int32_t Pass, const TQMX_PassTargetSources& Sources);

// The unordered-access views of pass Pass from its UAV codes (at most 34; a
// first code of -6 or below is a marker and the codes follow it). A
// multisampled surface is replaced by its single-sample partner. 0, or
// E_ABORT with the error logged. State's depth buffer becomes the final one
// where a code asks for it.
struct TQMX_PassUAV {
    TQMX_Renderer_Surface* Surface = nullptr;
    TQMX_Renderer_Texture* Texture = nullptr;
};
HRESULT QMX_ChoosePassUAVs(const TQMX_D3D12_Shader_Technique_Settings& Technique, int32_t Pass,
                           const TQMX_PassTargetSources& Sources, TQMX_PassTargetState& State,
                           std::vector<TQMX_PassUAV>& UAVs);

// The shader render targets a technique asks of an object: the slot table
// (the used slots in order get the targets 0, 1, ...; -1 for the others),
// the common size and format, and each target's own from its slot's
// configuration. The common size follows the values' size rule (the back
// buffer's, the image's, a mask level's or a manual one; its scale except
// for manual sizes), then the technique's scale and size; sides of 1 or
// less take the back buffer's.
struct TQMX_ShaderRendertargetLayout {
    struct TTarget {
        int32_t Width = 1, Height = 1;
        DXGI_FORMAT Format = 28;
    };
    std::array<int32_t, SRT_SlotCount_All> Index;
    int32_t Width = 1, Height = 1;
    DXGI_FORMAT Format = 28;
    std::vector<TTarget> Targets;
};
struct TQMX_ShaderRendertargetSizes {
    int32_t BackbufferWidth = 0, BackbufferHeight = 0;
    int32_t ImageWidth = 0, ImageHeight = 0;
    // Mask levels 1 and 2 (0 without a texture).
    int32_t MaskWidth[2] = {0, 0}, MaskHeight[2] = {0, 0};
};
// The size of an object's shadow maps: the manual size, or the size of the
// back buffer, the image or a mask level, scaled (a scale of 0 is 1).
QSize QMX_ShadowMapSize(const TQMX_RendertargettextureData& Data, const TQMX_ShaderRendertargetSizes& Sizes);
TQMX_ShaderRendertargetLayout QMX_ShaderRendertargetLayout(const TQMX_D3D12_Shader_Technique_Settings& Technique,
                                                           const TQMX_RendertargettextureData& Data,
                                                           const TQMX_ShaderRendertargetSizes& Sizes);

// The depth buffers a technique's passes draw into (the last pass draws
// into the head's): one for each 3D pass with a depth buffer, then one for
// each depth slot (0 or 1) a pass keeps its depth buffer at, in the order
// the slots first appear. SourceIndexSlot gives each slot's buffer, -1 for
// a slot no pass keeps.
struct TQMX_ShaderDepthbufferSlots {
    int32_t NumBasic = 0;
    std::array<int32_t, 2> SourceIndexSlot{-1, -1};
    int32_t Count = 0;
};
TQMX_ShaderDepthbufferSlots QMX_ShaderDepthbufferSlots(const TQMX_D3D12_Shader_Technique_Settings& Technique);
