// The base shader techniques: the renderer's technique user objects bound to
// the base effect files, and the techniques of the fixed passes, which draw
// with the effect file's technique once it is usable and with the built-in
// stand-ins until then.

#include "renderer_core/QMX_D3D_Renderer_BaseShaders.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_foundation/QMX_Renderer_BuiltinTechniques.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_Technique.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObjects.h"
#include "services/FileNotFoundServices.h"
#include "services/MainWindowServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace zelgpu;

const QString QMX_BaseShaderTechnique_Graphics = QStringLiteral("Default_Image");

namespace {

void baseShadersLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

constexpr auto cBaseTechniqueRetry = std::chrono::milliseconds(100);

// Input layout allowed; no hull, domain and geometry shader access.
constexpr uint32_t cBaseRootFlagsNoHDG = 29;

// The renderer's 2D quad (52-byte vertices) as the stand-in quad shaders
// read it: the position and the first texture coordinates.
const TGpuInputElementDesc cStandInQuadElements[] = {
    {"SV_POSITION", 0, GPU_FORMAT_R32G32B32_FLOAT, 0, 0, TGpuInputClassification::PerVertex, 0},
    {"TEXCOORD", 0, GPU_FORMAT_R32G32_FLOAT, 0, 28, TGpuInputClassification::PerVertex, 0}};

// The video vertex: position and texture coordinates.
const TGpuInputElementDesc cVideoVertexElements[] = {
    {"SV_POSITION", 0, GPU_FORMAT_R32G32B32_FLOAT, 0, GPU_APPEND_ALIGNED_ELEMENT, TGpuInputClassification::PerVertex,
     0},
    {"TEXCOORD", 0, GPU_FORMAT_R32G32_FLOAT, 0, GPU_APPEND_ALIGNED_ELEMENT, TGpuInputClassification::PerVertex, 0}};

// Count is in 32-bit values, not bytes: 14 constants are 56 bytes. The constants sit at register
// 0, so a signature can take this parameter only once. In a root signature a constant costs one of
// the 64 available units and a table costs one, so the largest signature here uses 22 + 1 = 23.
TGpuRootParameter baseConstants(uint32_t Count) {
    TGpuRootParameter p;
    p.ParameterType = TGpuRootParameterType::Constants32Bit;
    p.ShaderRegister = 0;
    p.Num32BitValues = Count;
    return p;
}

// Only the number of ranges is set here. The range itself goes to D3D12_Create_RootSignature in
// the separate list before the parameters, so a signature with this table has to pass exactly one
// range there. The table is visible to the pixel shader alone.
TGpuRootParameter baseTable() {
    TGpuRootParameter p;
    p.ParameterType = TGpuRootParameterType::DescriptorTable;
    p.NumDescriptorRanges = 1;
    p.ShaderVisibility = TGpuShaderVisibility::Pixel;
    return p;
}

// Covers Count consecutive registers from Register on: (2) is t2 alone, (0, 3) is t0, t1 and t2.
TGpuDescriptorRange baseTextures(uint32_t Register, uint32_t Count = 1) {
    TGpuDescriptorRange r;
    r.RangeType = TGpuDescriptorRangeType::Srv;
    r.NumDescriptors = Count;
    r.BaseShaderRegister = Register;
    return r;
}

// Border addressing makes a sample outside 0..1 return the border colour instead of repeating the
// edge texels, and point filtering takes the nearest texel without blending its neighbours.
TGpuStaticSamplerDesc pointBorder() {
    TGpuStaticSamplerDesc s;
    s.Filter = TGpuFilter::MinMagMipPoint;
    s.AddressU = s.AddressV = s.AddressW = TGpuTextureAddressMode::Border;
    s.ShaderVisibility = TGpuShaderVisibility::Pixel;
    return s;
}

}  // namespace

// Tests only that the folder exists, not that it holds the effect files: an empty folder beside
// the program still wins over the per-user one. Files missing from the chosen folder are dealt
// with one by one in Init_BaseShaderTechniques.
QString QMX_BaseShaderFolder() {
    const QString beside = QMX_ProgramShaderFolder();
    if (QFileInfo(beside).isDir()) return beside;
    return Path_Shaders;
}

// Builds paths without touching the disk, so the files need not exist. The braces fill the struct
// by position; the order here has to follow the field order Graphics_Internal, Compute, Graphics.
TQMX_BaseShaderFileNames QMX_BaseShaderFileNames(const QString& Folder) {
    const QDir dir(Folder);
    return {dir.filePath(QStringLiteral("mirevo_BaseShaders.zelfx")),
            dir.filePath(QStringLiteral("mirevo_BaseComputeShaders.zelfx")),
            dir.filePath(QStringLiteral("mirevo__Default.v01.zelfx"))};
}

// Creates the five signatures one after the other and returns at the first failure; those already
// made stay in their fields until Release or the next Create. The constant counts and registers
// are a contract with the shaders and with the passes that fill them, so a change here needs the
// same change there.
HRESULT TQMX_BaseRootSignatures::Create(TQMX_D3D_Renderer_Foundation& Renderer) {
    const uint32_t flags = GPU_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    HRESULT hr =
        Renderer.D3D12_Create_RootSignature(QStringLiteral("FD3D12_RootSignature_Quad"), Quad, {baseTextures(2)},
                                            {baseConstants(14), baseTable()}, {pointBorder()}, flags);
    if (Failed(hr)) return hr;
    hr = Renderer.D3D12_Create_RootSignature(QStringLiteral("FD3D12_RootSignature_Objects_Quad"), Objects_Quad,
                                             {baseTextures(2)}, {baseConstants(22), baseTable()}, {pointBorder()},
                                             flags);
    if (Failed(hr)) return hr;
    hr = Renderer.D3D12_Create_RootSignature(QStringLiteral("FD3D12_RootSignature_2D"), TwoD, {}, {baseConstants(14)},
                                             {}, flags);
    if (Failed(hr)) return hr;
    hr = Renderer.D3D12_Create_RootSignature(QStringLiteral("FD3D12_RootSignature_VideoSourceRenderer"),
                                             VideoSourceRenderer, {baseTextures(0)}, {baseConstants(16), baseTable()},
                                             {pointBorder()}, flags);
    if (Failed(hr)) return hr;
    // The composition reads three textures through one table, so its range covers t0 to t2 where
    // the other tables hold a single view.
    hr = Renderer.D3D12_Create_RootSignature(QStringLiteral("FD3D12_RootSignature_Backbuffer_RenderTarget_Rendering"),
                                             Backbuffer_RenderTarget_Rendering, {baseTextures(0, 3)},
                                             {baseConstants(14), baseTable()}, {pointBorder()}, cBaseRootFlagsNoHDG);
    DXCheckResult(hr, false, false,
                  QStringLiteral("D3D12_Create_RootSignature(FD3D12_RootSignature_Backbuffer_RenderTarget_Rendering)"));
    return hr;
}

// Empties the signatures but leaves the struct alive, so the addresses of its members stay the
// same and a later Create fills them again.
void TQMX_BaseRootSignatures::Release() {
    for (TQMX_Renderer_D3D12_RootSignature* r :
         {&Quad, &Objects_Quad, &TwoD, &VideoSourceRenderer, &Backbuffer_RenderTarget_Rendering})
        r->SetToNil(false);
}

// ---------------------------------------------------------------------------

TQMX_Renderer_BaseTechnique::TQMX_Renderer_BaseTechnique(TQMX_D3D12_ShaderTechnique_UserObject_Impl* Effect,
                                                         TQMX_D3D12_ShaderTechnique_UserObject* StandIn,
                                                         const QString& Name)
    : FEffect(Effect), FStandIn(StandIn), FName(Name) {}

bool TQMX_Renderer_BaseTechnique::effectWorthTrying() {
    if (!FEffect) return false;
    if (FEffectInUse.load()) return true;
    std::lock_guard<std::mutex> guard(FTryLock);
    return std::chrono::steady_clock::now() >= FNextTry;
}

// Records the outcome of a try. The exchange returns the previous state, so a log line appears
// only when the drawing technique changes and not on every frame. Example: a try fails at 0 ms, a
// begin at 40 ms skips the effect, and the first begin at or after 100 ms tries it again.
void TQMX_Renderer_BaseTechnique::effectTried(bool Begun) {
    if (Begun) {
        if (!FEffectInUse.exchange(true))
            baseShadersLog(QStringLiteral("Base shader technique ") + FName +
                           QStringLiteral(": drawing with the effect file's technique"));
        return;
    }
    // Not usable (any more): the stand-in draws, the effect is tried again later.
    if (FEffectInUse.exchange(false))
        baseShadersLog(QStringLiteral("Base shader technique ") + FName +
                       QStringLiteral(": the effect file's technique is not usable, drawing with the built-in one"));
    // Set after every failed try, also when the effect was drawing until now, so the pause starts
    // anew each time.
    std::lock_guard<std::mutex> guard(FTryLock);
    FNextTry = std::chrono::steady_clock::now() + cBaseTechniqueRetry;
}

// The compute form of the begin. On true the calling thread keeps FUseLock and owes one EndUsage;
// on false the lock is already released and EndUsage must not be called. TimeToWaitFor does not
// limit the wait for the lock itself, which lasts until another thread's use has ended.
bool TQMX_Renderer_BaseTechnique::BeginUsage_IfValid(TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Compute,
                                                     uint32_t TimeToWaitFor, bool Fail_if_NO_Renderstates) {
    FUseLock.lock();
    if (effectWorthTrying()) {
        const bool begun = FEffect->BeginUsage_IfValid(Used_RootSignature_Compute, 0, true);
        effectTried(begun);
        if (begun) {
            // Written under the lock; Activate_Pass and EndUsage go to this object, so a use ends
            // on the same technique it began with, even if the effect becomes usable meanwhile.
            FActive = FEffect;
            return true;
        }
    }
    if (FStandIn && FStandIn->BeginUsage_IfValid(Used_RootSignature_Compute, TimeToWaitFor, Fail_if_NO_Renderstates)) {
        FActive = FStandIn;
        return true;
    }
    FUseLock.unlock();
    return false;
}

// The graphics form, with the same lock contract as the compute one: true leaves FUseLock held
// until EndUsage, false leaves it free. The target and the depth surface are passed on, so the
// answer holds for this target. The two forms share FActive and the retry state, and FActive has
// room for one use only: end a use before beginning the next on the same thread.
bool TQMX_Renderer_BaseTechnique::BeginUsage_IfValid(TQMX_Renderer_Surface* FinalRenderTarget,
                                                     TQMX_Renderer_DepthStencilSurface* FinalDepthStencilSurface,
                                                     TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Graphics,
                                                     uint32_t TimeToWaitFor, bool Fail_if_NO_Renderstates) {
    FUseLock.lock();
    if (effectWorthTrying()) {
        const bool begun = FEffect->BeginUsage_IfValid(FinalRenderTarget, FinalDepthStencilSurface,
                                                       Used_RootSignature_Graphics, 0, true);
        effectTried(begun);
        if (begun) {
            FActive = FEffect;
            return true;
        }
    }
    if (FStandIn && FStandIn->BeginUsage_IfValid(FinalRenderTarget, FinalDepthStencilSurface,
                                                 Used_RootSignature_Graphics, TimeToWaitFor, Fail_if_NO_Renderstates)) {
        FActive = FStandIn;
        return true;
    }
    FUseLock.unlock();
    return false;
}

// Within a begun use the thread already owns the recursive lock, so this only raises its count
// from 1 to 2 and back. Without a use FActive is null and the result is false; during another
// thread's use the call blocks until that use ends.
bool TQMX_Renderer_BaseTechnique::Activate_Pass(TQMX_D3D12_Renderer_CommandManager* CommandManager, int32_t PassNr,
                                                int32_t CallNr) {
    std::lock_guard<std::recursive_mutex> guard(FUseLock);
    return FActive && FActive->Activate_Pass(CommandManager, PassNr, CallNr);
}

// Ends the use that a successful begin started. It must run on the thread that began it, exactly
// once, because only the owner may unlock the mutex. FActive is cleared and the technique ended
// before the unlock; unlocking first would let another thread begin and set FActive while this use
// is still being ended.
void TQMX_Renderer_BaseTechnique::EndUsage() {
    TQMX_D3D12_ShaderTechnique_UserObject* active = FActive;
    FActive = nullptr;
    if (active) active->EndUsage();
    FUseLock.unlock();
}

// ---------------------------------------------------------------------------
// The renderer's base techniques

bool TQMX_D3D_Renderer::IsDefaultShaderRendering_Graphics(const QString& ShaderFile,
                                                          const QString& ShaderTechniqueToUse) {
    // Both strings are compared exactly, including case and path separators. A relative path to
    // the same file does not match, and after the user has located a missing file, the chosen path
    // is the one that counts.
    return ShaderFile == FD3D12_BaseShaderTechniques_FileName_Graphics &&
           ShaderTechniqueToUse == FD3D12_BaseShaderTechniques_TecName_Graphics;
}

// Can be run again: a row whose user object needs no init is left alone unless the target formats
// changed. With a shader manager present, FBaseRootSignatures must already exist, since the rows
// take addresses from it. A technique that cannot be bound is logged and does not change the S_OK
// result.
HRESULT TQMX_D3D_Renderer::Init_BaseShaderTechniques() {
    // Step 1: the three files.
    const QString folder = QMX_BaseShaderFolder();
    const TQMX_BaseShaderFileNames names = QMX_BaseShaderFileNames(folder);
    FD3D12_BaseShaderTechniques_FileName_Graphics_Internal = names.Graphics_Internal;
    FD3D12_BaseShaderTechniques_FileName_Compute = names.Compute;
    FD3D12_BaseShaderTechniques_FileName_Graphics = names.Graphics;
    FD3D12_BaseShaderTechniques_TecName_Graphics = QMX_BaseShaderTechnique_Graphics;
    baseShadersLog(QStringLiteral("Init_BaseShaderTechniques: loading the base effect files from ") + folder);
    // A missing file may be located by the user, whose choice replaces it.
    for (QString* file :
         {&FD3D12_BaseShaderTechniques_FileName_Graphics_Internal, &FD3D12_BaseShaderTechniques_FileName_Compute,
          &FD3D12_BaseShaderTechniques_FileName_Graphics}) {
        // A file that is there is kept without asking the user.
        if (QFileInfo::exists(*file)) continue;
        baseShadersLog(QStringLiteral("Init_BaseShaderTechniques: base effect file missing: ") + *file);
        // The service works on a copy, so a declined or useless choice leaves the expected path in
        // the field. Techniques bound to that path later then report their own failure.
        QString chosen = *file;
        if (CallOr(FileNotFoundServices().LocateMissingFile, false, chosen) && QFileInfo::exists(chosen))
            *file = chosen;
    }
    // Taken after the search, so the rows below bind to the files the user picked and not to the
    // missing originals.
    const TQMX_BaseShaderFileNames located = {FD3D12_BaseShaderTechniques_FileName_Graphics_Internal,
                                              FD3D12_BaseShaderTechniques_FileName_Compute,
                                              FD3D12_BaseShaderTechniques_FileName_Graphics};
    // Without a shader manager the names are still set, which is enough for
    // IsDefaultShaderRendering_Graphics. No user object is made, and the wrappers are then built
    // with a null effect.
    if (!FShaderManager) return S_OK;

    // Step 2: each technique, when its user object needs initialising.
    enum TFile { fInternal, fCompute, fGraphics };
    // Besides choosing the vertex layout, lCompute switches a row to the compute description and
    // the compute root signature. l2D has no test of its own below: it is the fall-through case,
    // so a new value without a branch would get the 2D layout.
    enum TLayout { l2D, lWarp, lVideo, lObject, lMotion, lCompute };
    // One technique to describe and bind. User points at the renderer's own field, so the object
    // made for a row outlives this local table. For a compute row, Topology, Screen, MSAA, Blend
    // and Depth are filled in but not read. RootSignature is null for the two object rows.
    struct TRow {
        std::unique_ptr<TQMX_D3D12_ShaderTechnique_UserObject_Impl>* User;
        const char* FieldName;
        TFile File;
        const char* Technique;
        TQMX_Renderer_D3D12_RootSignature* RootSignature;
        TLayout Layout;
        TGpuPrimitiveTopologyType Topology;
        bool Screen;  // screen format, else content format
        bool MSAA;
        int Blend;  // 0 off, 1 source alpha, 2 all ONE, 3 object, 4 blend factor
        bool Depth;
    };
    // The user objects receive addresses of these members, so the struct has to stay in place as
    // long as they are bound.
    TQMX_BaseRootSignatures& rs = *FBaseRootSignatures;
    const TGpuPrimitiveTopologyType tri = TGpuPrimitiveTopologyType::Triangle;
    const TGpuPrimitiveTopologyType line = TGpuPrimitiveTopologyType::Line;
    const TRow rows[] = {
        {&FD3D12_ShaderTechnique_Quad_UnTextured_Effect, "FD3D12_ShaderTechnique_Quad_UnTextured", fInternal,
         "Basic_2D_Quad", &rs.Quad, l2D, tri, false, true, 0, false},
        {&FD3D12_ShaderTechnique_Quad_Blur_Effect, "FD3D12_ShaderTechnique_Quad_Blur", fInternal, "Basic_2D_Quad_Blur",
         &rs.Quad, l2D, tri, false, true, 4, false},
        {&FD3D12_ShaderTechnique_Object_Quad_Blur, "FD3D12_ShaderTechnique_Object_Quad_Blur", fInternal,
         "Basic_Object_2D_Quad_Blur", &rs.Objects_Quad, l2D, tri, false, true, 0, false},
        {&FD3D12_ShaderTechnique_Compute_MSAAResolve_Effect, "FD3D12_ShaderTechnique_Compute_MSAAResolve", fCompute,
         "Basic_MSAA_Depth_Resolve", FD3D12_RootSignature_Compute_MSAADepthResolve, lCompute, tri, false, false, 0,
         false},
        {&FD3D12_ShaderTechnique_Compute_RGB_to_YUV_Effect, "FD3D12_ShaderTechnique_Compute_RGB_to_YUV", fCompute,
         "Basic_RGB_to_YUV", FD3D12_RootSignature_Compute_RGB_to_YUV, lCompute, tri, false, false, 0, false},
        {&FD3D12_ShaderTechnique_Compute_MipmapGenerator_Effect, "FD3D12_ShaderTechnique_Compute_MipmapGenerator",
         fCompute, "Basic_MipmapGenerator", FD3D12_RootSignature_Compute_MipmapGenerator, lCompute, tri, false, false,
         0, false},
        {&FD3D12_ShaderTechnique_2D, "FD3D12_ShaderTechnique_2D", fInternal, "Basic_2D_ViewportRect", &rs.TwoD, l2D,
         line, true, true, 0, false},
        {&FD3D12_ShaderTechnique_SoftedgeWarp_WarpVertex, "FD3D12_ShaderTechnique_SoftedgeWarp_WarpVertex", fInternal,
         "Basic_SoftedgeWarp_WarpVertex", &FD3D12_RootSignature_SoftedgeWarp, lWarp, line, true, false, 1, false},
        {&FD3D12_ShaderTechnique_SoftedgeWarp_SimpleVertex, "FD3D12_ShaderTechnique_SoftedgeWarp_SimpleVertex",
         fInternal, "Basic_SoftedgeWarp_SimpleVertex", &FD3D12_RootSignature_SoftedgeWarp, l2D, line, true, false, 0,
         false},
        {&FD3D12_ShaderTechnique_BTColorManagement, "FD3D12_ShaderTechnique_BTColorManagement", fInternal,
         "Basic_Colormanagement", &rs.TwoD, l2D, tri, true, true, 0, false},
        {&FD3D12_ShaderTechnique_VideoSourceRenderer, "FD3D12_ShaderTechnique_VideoSourceRenderer", fInternal,
         "Basic_VideoSourceRenderer", &rs.VideoSourceRenderer, lVideo, tri, true, false, 2, false},
        {&FD3D12_ShaderTechnique_ObjectDraw_Default, "FD3D12_ShaderTechnique_ObjectDraw_Default", fGraphics,
         "Basic_Object", nullptr, lObject, tri, false, true, 3, true},
        {&FD3D12_ShaderTechnique_ObjectDraw_MotionVectors, "FD3D12_ShaderTechnique_ObjectDraw_MotionVectors", fInternal,
         "Basic_Object_MotionVectors", nullptr, lMotion, tri, false, false, 0, true},
        // The composition into the frame's target.
        {&FD3D12_ShaderTechnique_BackbufferRendertarget_Effect, "FD3D12_ShaderTechnique_BackbufferRendertarget",
         fInternal, "Basic_BackbufferTexture", &rs.Backbuffer_RenderTarget_Rendering, l2D, tri, true, true, 0, false},
    };
    // The heads' textures (QMX_HeadTextureFormat, as their targets are made)
    // and the frame's target.
    const TGpuFormat frame = FDXGI_SwapChain && FDXGI_SwapChainDESC1_Actual.Format != GPU_FORMAT_UNKNOWN
                                 ? FDXGI_SwapChainDESC1_Actual.Format
                                 : GPU_FORMAT_R8G8B8A8_UNORM;
    // Rows with Screen false draw into the heads' textures and get this format; the others draw
    // into the frame's target and get its format. The two can differ, and a pipeline state has to
    // name the format of the target it draws to.
    const TGpuFormat content = QMX_HeadTextureFormat(uint32_t(FD3D12_TextureFormat_BackbufferTexture), frame);
    const TGpuFormat screen = frame;
    // Techniques described for other target formats or samples (the
    // settings changed them) are described again.
    const std::array<uint32_t, 4> formats = {uint32_t(content), uint32_t(screen), uint32_t(DepthBufferFormatInUse()),
                                             FDXGI_SampleDesc_MSAA.Count};
    // Compared before the new values are stored, and once for the whole table. If the sample count
    // goes from 1 to 4, say, every row is described again, the compute rows and those without MSAA
    // included.
    const bool formatsChanged = formats != FBaseShaderTechniques_Formats;
    FBaseShaderTechniques_Formats = formats;
    for (const TRow& row : rows) {
        std::unique_ptr<TQMX_D3D12_ShaderTechnique_UserObject_Impl>& user = *row.User;
        if (!user)
            user = std::make_unique<TQMX_D3D12_ShaderTechnique_UserObject_Impl>(FShaderManager.get(),
                                                                                QString::fromLatin1(row.FieldName));
        // Either way the object is held from here on: a true answer has entered it already, and
        // the Acquire below does so for an object that is initialised but described for old
        // formats. The EndUsage after Init pairs with both.
        if (!user->CheckNeedsInitThenEnter()) {
            if (!formatsChanged) continue;
            user->Acquire();
        }
        // The old binding goes before the description is overwritten, so that nothing still bound
        // sees half-changed data.
        user->DeInit(false);
        TQMX_D3D12_ShaderTechnique_UserObject_BaseData& base = user->BaseData();
        // Starts from the defaults. The branches below set only what a row needs, so without this
        // a blend factor or depth setting from an earlier description would remain.
        base = TQMX_D3D12_ShaderTechnique_UserObject_BaseData();
        if (row.Layout == lCompute) {
            base.StateDesc.Desc_Type = ShaderTypeSet(st_Compute);
        } else {
            TGpuGraphicsPipelineStateDesc& g = base.StateDesc.Graphics;
            // No culling: the renderer's quads wind counter-clockwise on the
            // target, and the objects draw both faces.
            g.CullMode = TGpuCullMode::None;
            // Depth test and depth write go together here, and a row without depth names no depth
            // format. Only the two object rows use it.
            g.DepthEnable = row.Depth;
            g.DepthWrite = row.Depth;
            g.DSVFormat = row.Depth ? TGpuFormat(DepthBufferFormatInUse()) : GPU_FORMAT_UNKNOWN;
            // The video layout appends its elements: the position takes bytes 0 to 11 and the
            // texture coordinates start at 12, which makes 20 bytes a vertex.
            g.InputLayout = row.Layout == lWarp     ? InputLayout_WarpVertex.Desc()
                            : row.Layout == lVideo  ? TGpuInputLayoutDesc{cVideoVertexElements, 2}
                            : row.Layout == lObject ? InputLayout_3DMesh_Vertex_N.Desc()
                            : row.Layout == lMotion ? InputLayout_3DMesh_Vertex_NTB_Prev.Desc()
                                                    : InputLayout_PosColorTex3.Desc();
            g.PrimitiveTopologyType = row.Topology;
            g.NumRenderTargets = 1;
            g.RTVFormats[0] = row.Screen ? screen : content;
            // Must match the samples of the target the pass draws to. The composition row, for
            // one, follows the MSAA setting, while the warp rows stay at the single description
            // without MSAA.
            g.SampleDesc = row.MSAA ? FDXGI_SampleDesc_MSAA : FDXGI_SampleDesc_NoMSAA;
            TGpuRenderTargetBlendDesc& b = g.BlendState[0];
            b.BlendEnable = row.Blend != 0;
            // Ordinary transparency: a source alpha of 0.25 weighs the source by 0.25 and the
            // target by 0.75. The alpha channel uses the same factors.
            if (row.Blend == 1) {
                b.SrcBlend = b.SrcBlendAlpha = TGpuBlend::SrcAlpha;
                b.DestBlend = b.DestBlendAlpha = TGpuBlend::InvSrcAlpha;
            } else if (row.Blend == 2) {
                // Source and target both enter at full weight; the alpha value scales neither.
                b.SrcBlend = b.SrcBlendAlpha = b.DestBlend = b.DestBlendAlpha = TGpuBlend::One;
            } else if (row.Blend == 3) {
                // The source colour enters unscaled and only the target is dimmed, so the shader's
                // colour has to carry its alpha already. At alpha 0.25 the target keeps 0.75 of
                // its colour. The alpha channel takes both sides at full weight.
                b.SrcBlend = TGpuBlend::One;
                b.DestBlend = TGpuBlend::InvSrcAlpha;
                b.SrcBlendAlpha = b.DestBlendAlpha = TGpuBlend::One;
            } else if (row.Blend == 4) {
                // Replaces the whole blend description, including the BlendEnable set above, so a
                // setting meant for this mode has to come after this line.
                b = QMX_Renderer_BlendFactorBlend();
            }
        }
        if (row.Layout == lCompute)
            user->SetBaseRootSignature_Compute(row.RootSignature);
        else
            user->SetBaseRootSignature_Graphics(row.RootSignature);
        // fInternal is the fall-through case, as l2D is for the layouts.
        const QString file = row.File == fCompute    ? located.Compute
                             : row.File == fGraphics ? located.Graphics
                                                     : located.Graphics_Internal;
        // Comes last, after the description and the root signature are in place. The wait is
        // unlimited, so this call may block the caller, unlike the begins in the passes, which try
        // the effect with a wait of 0.
        const bool bound = user->Init(file, QString::fromLatin1(row.Technique), nullptr, cInfiniteWaitingTime);
        // Runs for a failed bind too, ahead of the continue below; otherwise the object would stay
        // held.
        user->EndUsage();
        if (!bound) {
            baseShadersLog(QStringLiteral("Init_BaseShaderTechniques: ") + QString::fromLatin1(row.FieldName) +
                           QStringLiteral(" has no technique \"") + QString::fromLatin1(row.Technique) +
                           QStringLiteral("\" in ") + file);
            continue;
        }
        // Compiled ahead of its first use, so the passes switch over soon.
        if (const IQMX_D3D12_Shader_Technique technique = user->ShaderTechnique())
            FShaderManager->ItemsToProcess_Add(technique);
    }
    return S_OK;
}

HRESULT TQMX_D3D_Renderer::D3D12_BaseShaderTechniques_Init() {
    if (!FD3D12_Device) return S_FALSE;
    // The stand-ins: the built-in passes with the renderer's quad.
    if (!FBaseShaderStandIns) {
        FBaseShaderStandIns = std::make_unique<TQMX_Renderer_BuiltinPasses>();
        const HRESULT hr =
            FBaseShaderStandIns->Init(*this, FD3D12_CommandManager_Copy, TGpuInputLayoutDesc{cStandInQuadElements, 2});
        if (Failed(hr)) return hr;
    }
    // Made once and kept even over a release, while Create refills its members on each call.
    if (!FBaseRootSignatures) FBaseRootSignatures = std::make_unique<TQMX_BaseRootSignatures>();
    HRESULT hr = FBaseRootSignatures->Create(*this);
    if (Failed(hr)) return hr;
    hr = Init_BaseShaderTechniques();
    // The fixed passes draw through the base techniques.
    TQMX_Renderer_BuiltinPasses& s = *FBaseShaderStandIns;
    // Base owns the wrapper, Field is the plain pointer the passes use. Effect and StandIn are not
    // owned by the wrapper either and have to outlive it.
    struct TPair {
        std::unique_ptr<TQMX_Renderer_BaseTechnique>* Base;
        TQMX_D3D12_ShaderTechnique_UserObject_Impl* Effect;
        TQMX_D3D12_ShaderTechnique_UserObject* StandIn;
        TQMX_D3D12_ShaderTechnique_UserObject** Field;
        const char* Name;
    };
    // The textured quad stands in for the blur quad, so until the effect draws, that pass shows
    // the built-in textured result.
    const TPair pairs[] = {
        {&FBaseTechnique_Quad_UnTextured, FD3D12_ShaderTechnique_Quad_UnTextured_Effect.get(), s.Quad_UnTextured.get(),
         &FD3D12_ShaderTechnique_Quad_UnTextured, "Basic_2D_Quad"},
        {&FBaseTechnique_Quad_Blur, FD3D12_ShaderTechnique_Quad_Blur_Effect.get(), s.Quad_Textured.get(),
         &FD3D12_ShaderTechnique_Quad_Blur, "Basic_2D_Quad_Blur"},
        {&FBaseTechnique_Compute_MSAAResolve, FD3D12_ShaderTechnique_Compute_MSAAResolve_Effect.get(),
         s.MSAADepthResolve.get(), &FD3D12_ShaderTechnique_Compute_MSAAResolve, "Basic_MSAA_Depth_Resolve"},
        {&FBaseTechnique_Compute_RGB_to_YUV, FD3D12_ShaderTechnique_Compute_RGB_to_YUV_Effect.get(), s.RGB_to_YUV.get(),
         &FD3D12_ShaderTechnique_Compute_RGB_to_YUV, "Basic_RGB_to_YUV"},
        {&FBaseTechnique_Compute_MipmapGenerator, FD3D12_ShaderTechnique_Compute_MipmapGenerator_Effect.get(),
         s.Mipmap.get(), &FD3D12_ShaderTechnique_Compute_MipmapGenerator, "Basic_MipmapGenerator"},
    };
    for (const TPair& p : pairs) {
        if (!*p.Base || (*p.Base)->Effect() != p.Effect)
            *p.Base = std::make_unique<TQMX_Renderer_BaseTechnique>(p.Effect, p.StandIn, QString::fromLatin1(p.Name));
        *p.Field = p.Base->get();
    }
    // The composition and the outline have no stand-in of their own: while
    // their techniques do not draw, the passes take the quad techniques.
    if (!FBaseTechnique_BackbufferRendertarget ||
        FBaseTechnique_BackbufferRendertarget->Effect() != FD3D12_ShaderTechnique_BackbufferRendertarget_Effect.get())
        FBaseTechnique_BackbufferRendertarget =
            std::make_unique<TQMX_Renderer_BaseTechnique>(FD3D12_ShaderTechnique_BackbufferRendertarget_Effect.get(),
                                                          nullptr, QStringLiteral("Basic_BackbufferTexture"));
    if (!FBaseTechnique_2D || FBaseTechnique_2D->Effect() != FD3D12_ShaderTechnique_2D.get())
        FBaseTechnique_2D = std::make_unique<TQMX_Renderer_BaseTechnique>(FD3D12_ShaderTechnique_2D.get(), nullptr,
                                                                          QStringLiteral("Basic_2D_ViewportRect"));
    // Technique and root signature are published as a pair, both set or both null, so a pass does
    // not meet one without the other.
    const bool composition = FBaseRootSignatures->Backbuffer_RenderTarget_Rendering.IsNotNil();
    FD3D12_ShaderTechnique_BackbufferRendertarget = composition ? FBaseTechnique_BackbufferRendertarget.get() : nullptr;
    FD3D12_RootSignature_Backbuffer_RenderTarget_Rendering =
        composition ? &FBaseRootSignatures->Backbuffer_RenderTarget_Rendering : nullptr;
    return hr;
}

// Tears down in reverse order of dependence. No lock is taken, so every use must have ended
// before: destroying a wrapper whose FUseLock is still held is undefined behaviour. The pointers
// are tested or reset harmlessly when null, so it may also run without an init before it.
void TQMX_D3D_Renderer::D3D12_BaseShaderTechniques_Release() {
    for (TQMX_D3D12_ShaderTechnique_UserObject** f :
         {&FD3D12_ShaderTechnique_Quad_UnTextured, &FD3D12_ShaderTechnique_Quad_Blur,
          &FD3D12_ShaderTechnique_Compute_MSAAResolve, &FD3D12_ShaderTechnique_Compute_RGB_to_YUV,
          &FD3D12_ShaderTechnique_Compute_MipmapGenerator})
        *f = nullptr;
    // These two are cleared by hand as they point into the wrapper and the root signature struct,
    // which go further down.
    FD3D12_ShaderTechnique_BackbufferRendertarget = nullptr;
    FD3D12_RootSignature_Backbuffer_RenderTarget_Rendering = nullptr;
    for (auto* b : {&FBaseTechnique_Quad_UnTextured, &FBaseTechnique_Quad_Blur, &FBaseTechnique_Compute_MSAAResolve,
                    &FBaseTechnique_Compute_RGB_to_YUV, &FBaseTechnique_Compute_MipmapGenerator,
                    &FBaseTechnique_BackbufferRendertarget, &FBaseTechnique_2D})
        b->reset();
    // Covers all fourteen user objects of the table in Init_BaseShaderTechniques. A row added
    // there needs its field here as well, or its object would outlive the device.
    for (auto* u :
         {&FD3D12_ShaderTechnique_Quad_UnTextured_Effect, &FD3D12_ShaderTechnique_Quad_Blur_Effect,
          &FD3D12_ShaderTechnique_Object_Quad_Blur, &FD3D12_ShaderTechnique_Compute_MSAAResolve_Effect,
          &FD3D12_ShaderTechnique_Compute_RGB_to_YUV_Effect, &FD3D12_ShaderTechnique_Compute_MipmapGenerator_Effect,
          &FD3D12_ShaderTechnique_2D, &FD3D12_ShaderTechnique_SoftedgeWarp_WarpVertex,
          &FD3D12_ShaderTechnique_SoftedgeWarp_SimpleVertex, &FD3D12_ShaderTechnique_BTColorManagement,
          &FD3D12_ShaderTechnique_VideoSourceRenderer, &FD3D12_ShaderTechnique_ObjectDraw_Default,
          &FD3D12_ShaderTechnique_ObjectDraw_MotionVectors, &FD3D12_ShaderTechnique_BackbufferRendertarget_Effect})
        u->reset();
    // The device goes: what the shader manager built for it (on these root
    // signatures among others) goes first, as the reset would drop it next.
    if (FShaderManager && (FBaseShaderStandIns || FBaseRootSignatures)) FShaderManager->Shaders_Clear();
    if (FBaseShaderStandIns) FBaseShaderStandIns->Release();
    FBaseShaderStandIns.reset();
    // The signatures are emptied but the struct stays; the next init calls Create on the same
    // object.
    if (FBaseRootSignatures) FBaseRootSignatures->Release();
}
