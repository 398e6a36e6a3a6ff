/*
 * Draws the overlays of an editor preview into a mesh's command list: outlines, handle bitmaps and
 * geometry passed from memory. BeginFrame resets the shared root constants and moves the vertex
 * ring on, LoadHandles fills the handle textures and their GPU slots, and passes are then opened
 * around the draws. Constants changed by the caller live in the mesh and reach the command list
 * through the pass's UploadConstants, so that call belongs between the change and the draw. A draw
 * that lacks its buffer, slot or heap is left out silently.
 */
#include "multihead/QMX_EditorPreviewRender.h"

#include "foundation/ZEL_Services.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "services/MultiheadServices.h"

#include <QImage>

TQMX_EditorPreviewVertex EditorPreviewVertex(float X, float Y, float U, float V) {
    TQMX_EditorPreviewVertex v;
    v.x = X;
    v.y = Y;
    v.r = v.g = v.b = v.a = 1;
    v.u = U;
    v.v = V;
    return v;
}

TQMX_EditorPreviewVertex EditorPreviewVertex(const TD3DXVECTOR3& P) {
    TQMX_EditorPreviewVertex v = EditorPreviewVertex(P.x, P.y);
    v.z = P.z;
    return v;
}

void EditorPreviewVertexColor(TQMX_EditorPreviewVertex& V, float R, float G, float B, float A) {
    V.r = R;
    V.g = G;
    V.b = B;
    V.a = A;
}

void EditorPreviewVertexColor(TQMX_EditorPreviewVertex& V, uint32_t ARGB) {
    // The bytes from the top are A, R, G, B, each scaled so that 255 becomes 1: 0x80FF0000 gives R
    // 1, G 0, B 0 and A 128 / 255, about 0.5.
    EditorPreviewVertexColor(V, float((ARGB >> 16) & 0xFF) / 255.0f, float((ARGB >> 8) & 0xFF) / 255.0f,
                             float(ARGB & 0xFF) / 255.0f, float((ARGB >> 24) & 0xFF) / 255.0f);
}

void EditorPreviewSetColor(TQMX_Renderer_ConstantBuffer_SoftedgeWarp& C, float R, float G, float B, float A) {
    C.cColor[0] = R;
    C.cColor[1] = G;
    C.cColor[2] = B;
    C.cColor[3] = A;
}

// ---- pass -------------------------------------------------------------------

TQMX_EditorPreviewPass::TQMX_EditorPreviewPass(void* Renderer, TQMX_D3D12_Renderer_CommandManager* CmdManager,
                                               TQMX_MeshDataForCommandManager& Mesh, const TQMX_SoftedgeWarpPass& Pass,
                                               bool& NotReady)
    : FRenderer(Renderer), FCmdManager(CmdManager), FMesh(Mesh), FPass(Pass) {
    FState = MultiheadServices().BeginSoftedgeWarpPass(Renderer, CmdManager, Pass);
    // The caller's flag is raised here but not cleared, so one flag can collect the result of
    // several passes in a frame.
    if (FState == swpNotReady) NotReady = true;
    // Without a begun pass nothing is bound, and the destructor gives nothing back. Callers test
    // Begun() before they draw.
    if (FState != swpBegun) return;
    TQMX_D3D12_Renderer_CommandList* list = CmdManager->Renderer_CommandList();
    list->SetViewport12(Mesh.ViewPort);
    if (Mesh.DescriptorHeap_GPU_SRV) {
        zelgpu::TGpuDescriptorHeap* heap = Mesh.DescriptorHeap_GPU_SRV->Heap().get();
        // Direct3D 12 wants the heap set on the list before a table that points into it. Root
        // parameter 1 is the texture table; it starts at slot 0 until DrawHandle moves it.
        list->CommandList->SetDescriptorHeaps(1, &heap);
        list->CommandList->SetGraphicsRootDescriptorTable(1, Mesh.DescriptorHeap_GPU_SRV->DescriptorHandleGPU(0));
    }
}

TQMX_EditorPreviewPass::~TQMX_EditorPreviewPass() {
    // The test on the state keeps begin and end paired. FPass is the pass's own copy, so the
    // description may be a temporary in the constructor call.
    if (FState == swpBegun && MultiheadServices().EndSoftedgeWarpPass)
        MultiheadServices().EndSoftedgeWarpPass(FRenderer, FPass);
}

void TQMX_EditorPreviewPass::UploadConstants() {
    // The viewport is copied at each upload, so the shader constants follow a viewport changed
    // since the last one.
    FMesh.ConstantbufferRootSig.sViewport = FMesh.ViewPort;
    SetSoftedgeWarpRootConstants(*FCmdManager->CommandList(), FMesh.ConstantbufferRootSig);
}

// ---- drawing ----------------------------------------------------------------

namespace {

// Indexed like TQMX_EditorPreviewHandle: LoadHandles fills slot n from name n, and DrawHandle
// looks the slot up by the enum value. ephKreuz1 is 5 and must meet BM_ANFASSER_KREUZ1 at index 5,
// so both lists change together.
constexpr const char* cEditorPreviewHandleNames[cEditorAnfasserTextures] = {
    "BM_ANFASSER_RUND",         "BM_ANFASSER_TOPLEFT",    "BM_ANFASSER_TOPRIGHT",   "BM_ANFASSER_BOTTOMRIGHT",
    "BM_ANFASSER_BOTTOMLEFT",   "BM_ANFASSER_KREUZ1",     "BM_ANFASSER_KREUZ2",     "BM_ANFASSER_ANCOR_TOP",
    "BM_ANFASSER_ANCOR_BOTTOM", "BM_ANFASSER_ANCOR_LEFT", "BM_ANFASSER_ANCOR_RIGHT"};

}  // namespace

TQMX_EditorPreviewDrawing::TQMX_EditorPreviewDrawing(void* Renderer, TQMX_D3D_Renderer_Foundation& Foundation,
                                                     TQMX_D3D12_Renderer_CommandManager* CmdManager,
                                                     TQMX_MeshDataForCommandManager& Mesh, const QString& Name)
    : FRenderer(Renderer), F(Foundation), FCmdManager(CmdManager), FMesh(Mesh), FName(Name) {}

void TQMX_EditorPreviewDrawing::BeginFrame() {
    TQMX_Renderer_ConstantBuffer_SoftedgeWarp& C = FMesh.ConstantbufferRootSig;
    // A level of -1 stands for no texture. These writes touch the mesh's copy alone; the list sees
    // them at the next UploadConstants.
    C.iTexLevel_BaseTexture = C.iTexLevel_Infos = C.iTexLevel_FreezeScreen = -1;
    C.iTexLevel_SE_Left = C.iTexLevel_SE_Right = C.iTexLevel_SE_Top = C.iTexLevel_SE_Bottom = -1;
    C.fFreezeScreenFactor = C.fBlackScreenFactor = 0;
    if (FMesh.VertexBuffer_Array) FMesh.VertexBuffer_Array->Next_Frame();
}

HRESULT TQMX_EditorPreviewDrawing::LoadHandles() {
    HRESULT Result = E_FAIL;
    for (int Index = 0; Index < cEditorAnfasserTextures; ++Index) {
        TQMX_Renderer_Texture& T = FMesh.Editor_Anfasser[size_t(Index)];
        int32_t& Slot = FMesh.Editor_Anfasser_Slot[size_t(Index)];
        // A texture that already has its view is skipped, which makes the call cheap enough to
        // repeat each frame.
        if (T.SRVData.IsSet) {
            Result = S_FALSE;
            continue;
        }
        if (!FMesh.DescriptorHeap_CPU_SRV || !FMesh.DescriptorHeap_GPU_SRV) {
            Result = E_FAIL;
            continue;
        }
        const QString Resource = QString::fromLatin1(cEditorPreviewHandleNames[Index]);
        // RGBA8888 has the byte order of the R8G8B8A8 format used below. A bitmap that failed to
        // load stays null through the conversion and is caught by isNull.
        const QImage Bitmap = QImage(QStringLiteral(":/multihead/handles/") + Resource + QStringLiteral(".png"))
                                  .convertToFormat(QImage::Format_RGBA8888);
        Result = E_FAIL;
        if (Bitmap.isNull()) {
            MultiheadRendererHint(FName + QStringLiteral(": the handle bitmap ") + Resource +
                                  QStringLiteral(" cannot be loaded"));
        } else {
            zelgpu::TGpuResourceDesc Desc = zelgpu::TGpuResourceDesc::Tex2D(
                zelgpu::GPU_FORMAT_R8G8B8A8_UNORM, uint64_t(Bitmap.width()), uint32_t(Bitmap.height()));
            Result = F.D3D12_CreateOrUpdate_Texture_WaitFor(
                FName + QLatin1Char('.') + Resource, &T, Desc, zelgpu::TGpuShaderResourceViewDesc{},
                zelgpu::TGpuHeapType::Default, FMesh.DescriptorHeap_CPU_SRV.get(), nullptr,
                zelgpu::GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, F.D3D12_CommandManager_Copy(), Bitmap.constBits(),
                uint64_t(Bitmap.sizeInBytes()), uint64_t(Bitmap.bytesPerLine()));
        }
        // The slot is kept when the load failed, so retries take no further
        // slot of the 32.
        if (Slot < 0 && FMesh.DescriptorHeap_GPU_SRV_Index < 32) Slot = FMesh.DescriptorHeap_GPU_SRV_Index++;
        // The view is created in the CPU heap and copied to the slot in the GPU heap, where the
        // shader's table can reach it.
        if (Slot >= 0 && T.SRVData.IsSet)
            FMesh.DescriptorHeap_GPU_SRV->CopyDescriptorHandle(uint32_t(Slot), &T.SRVData.SRVDescriptorHandle12, false);
    }
    return Result;
}

void TQMX_EditorPreviewDrawing::DrawFromMemory(zelgpu::TGpuPrimitiveTopology Topology, const void* Vertices,
                                               uint32_t Count, uint32_t Stride) {
    if (Count == 0 || !FMesh.VertexBuffer_Array) return;
    DXCheckResult(
        F.D3D12_DrawInstancedUP(FCmdManager, *FMesh.VertexBuffer_Array, Topology, Count, Stride, Vertices, FCmdManager,
                                nullptr, zelgpu::GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, false),
        false, false, QString());
}

HRESULT TQMX_EditorPreviewDrawing::DrawSourceRect() {
    HRESULT hr = E_FAIL;
    if (FMesh.Vertexbuffer_SourceRect.IsNil()) {
        // Five vertices close the four edges of the strip: left, bottom, right, top.
        // DrawSourceRectPart(1, 2) therefore draws the bottom edge alone.
        const TQMX_EditorPreviewVertex Outline[5] = {
            EditorPreviewVertex(-0.5f, 0.5f, 0, 0), EditorPreviewVertex(-0.5f, -0.5f, 0, 1),
            EditorPreviewVertex(0.5f, -0.5f, 1, 1), EditorPreviewVertex(0.5f, 0.5f, 1, 0),
            EditorPreviewVertex(-0.5f, 0.5f, 0, 0)};
        hr = F.D3D12_CreateOrUpdate_VertexBuffer_WaitFor(
            FName + QStringLiteral(".Vertexbuffer_SourceRect"), &FMesh.Vertexbuffer_SourceRect, int32_t(sizeof Outline),
            int32_t(sizeof(TQMX_EditorPreviewVertex)), Outline, zelgpu::GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER,
            nullptr, false, nullptr, false, 0, true);
    }
    DrawSourceRectPart(0, 5);
    return hr;
}

void TQMX_EditorPreviewDrawing::DrawSourceRectPart(uint32_t Start, uint32_t Count) {
    // Covers a creation that failed as well as a call before DrawSourceRect has made the buffer.
    if (FMesh.Vertexbuffer_SourceRect.IsNil()) return;
    zelgpu::TGpuGraphicsCommandList* list = FCmdManager->CommandList();
    list->IASetPrimitiveTopology(zelgpu::TGpuPrimitiveTopology::LineStrip);
    list->IASetVertexBuffers(0, 1, &FMesh.Vertexbuffer_SourceRect.VertexBufferView12);
    list->IASetIndexBuffer(nullptr);
    list->DrawInstanced(Count, 1, Start, 0);
}

bool TQMX_EditorPreviewDrawing::ProjectToPixel(const TD3DXMATRIX& W, const TD3DXVECTOR3& P, float& X, float& Y) const {
    TQMX_EditorViewMapping View;
    View.matWorld = W;
    // W already holds the view and projection, so identities here keep them from being applied
    // twice.
    View.matView = View.matProj = D3D_MatrixIdentity();
    View.Left = FMesh.ViewPort.TopLeftX;
    View.Top = FMesh.ViewPort.TopLeftY;
    View.Width = FMesh.ViewPort.Width;
    View.Height = FMesh.ViewPort.Height;
    return View.ToPixel(P, X, Y);
}

void TQMX_EditorPreviewDrawing::DrawHandle(const TD3DXMATRIX& W, const TD3DXVECTOR3& P, TQMX_EditorPreviewHandle Bitmap,
                                           uint32_t ARGB, float Scale) {
    const int32_t Slot = FMesh.Editor_Anfasser_Slot[size_t(Bitmap)];
    // A negative slot means the handle got no place in the GPU heap.
    if (Slot < 0 || !FMesh.DescriptorHeap_GPU_SRV) return;
    float x = 0, y = 0;
    if (!ProjectToPixel(W, P, x, y)) return;
    // Half the edge length: 8 pixels at scale 1, so a point at (100, 50) gives a quad from (92,
    // 42) to (108, 58).
    const float h = Scale * 16 / 2;
    // Strip order: top left, top right, bottom left, bottom right. Two triangles share the
    // diagonal.
    TQMX_EditorPreviewVertex Quad[4] = {
        EditorPreviewVertex(x - h, y - h, 0, 0), EditorPreviewVertex(x + h, y - h, 1, 0),
        EditorPreviewVertex(x - h, y + h, 0, 1), EditorPreviewVertex(x + h, y + h, 1, 1)};
    for (TQMX_EditorPreviewVertex& V : Quad) EditorPreviewVertexColor(V, ARGB);
    // The table stays on this handle's slot after the draw. A later draw in the same pass that
    // needs slot 0 has to bind it again.
    FCmdManager->Renderer_CommandList()->CommandList->SetGraphicsRootDescriptorTable(
        1, FMesh.DescriptorHeap_GPU_SRV->DescriptorHandleGPU(uint32_t(Slot)));
    DrawFromMemory(zelgpu::TGpuPrimitiveTopology::TriangleStrip, Quad, 4, uint32_t(sizeof(TQMX_EditorPreviewVertex)));
}
