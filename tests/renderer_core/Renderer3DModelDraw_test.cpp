// A 3D model on the machine's Vulkan device (validation layer on, any message
// fails): the textured cube's GPU buffers and texture are made by the model,
// drawn with its one indexed draw call through the model shader, and read
// back: the silhouette and the four texture colours of the front face.
#include "RendererGpuFixture.h"

#include "renderer_core/QMX_Renderer_3DModel.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"
#include "support/ToolsShaderCompile.h"

#include <QImage>

#include <cmath>
#include <cstring>

using namespace zelgpu;

namespace {

using rendertest::RendererGpuTest;

// Compiles one entry point of the model's HLSL file, found relative to the test data directory,
// for the given profile. The result is in 32-bit words, so callers multiply its size by 4 where
// the pipeline wants bytes. An empty result counts as failure, and Errors then holds the text to
// print.
std::vector<uint32_t> compileModelShader(const char* Entry, const char* Profile, std::string& Errors) {
    const QString file = QDir::cleanPath(zeltest::testDataDir() +
                                         QStringLiteral("/../../src/renderer_shaders/QMX_Renderer_3DModel.hlsl"));
    return zeltest::CompileWithTools(std::string(), file, Entry, Profile, Errors);
}

// Holds the model and the descriptor range as members rather than locals of a test, so that
// TearDown can release them in a fixed order even when an ASSERT leaves the test body early.
class Renderer3DModelDrawTest : public RendererGpuTest {
protected:
    // The tools library is loaded before any test compiles a shader. A fatal failure here skips
    // the test body, but TearDown still runs.
    void SetUp() override {
        RendererGpuTest::SetUp();
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    // Waits for the device first, because submitted commands may still use the model's buffers.
    // The model and the range go before the base class's teardown since both were made from the
    // renderer, and the tools library is unloaded last. Renderer is null when a test ended before
    // making it, hence the check.
    void TearDown() override {
        if (Renderer && Renderer->D3D12_Device()) Renderer->D3D12_Device()->WaitIdle();
        FModel.reset();
        FGpuRange.reset();
        RendererGpuTest::TearDown();
        ZEL_Renderer_Tools_Dll_Unload();
    }
    std::unique_ptr<TQMX_Renderer_3DModel> FModel;
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave> FGpuRange;
};

TEST_F(Renderer3DModelDrawTest, TheTexturedCubeIsDrawnWithItsSilhouetteAndTextureColours) {
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    const QString file = zeltest::testDataDir() + QStringLiteral("/3dmodels/textured_cube.obj");
    FModel = R.Create3DModel(QStringLiteral("Cube"), file, 0);
    TQMX_Renderer_3DModel& model = *FModel;
    EXPECT_FALSE(model.Loaded()) << "made, not loaded";
    // The file name given at creation is only kept by the model; the loading happens here.
    // Preparing the GPU buffers is a separate step after it.
    ASSERT_EQ(model.Load(model.FileName()), S_OK);
    ASSERT_NE(model.D3DTexture(0), nullptr);
    EXPECT_TRUE(model.D3DTexture(0)->IsNotNil()) << "the texture file became a GPU texture";
    ASSERT_EQ(model.PrepareD3DRenderData(), S_OK);
    EXPECT_TRUE(model.LoadedAndPrepared());
    // Six faces of two triangles with three corners each make 36 indexes of 4 bytes, 144 bytes in
    // all.
    EXPECT_EQ(model.IndexBuffer()->IndexBufferView12.SizeInBytes, 36u * 4);
    EXPECT_EQ(model.VertexBuffer()->VertexBufferView12.StrideInBytes, 76u);
    EXPECT_TRUE(model.VB_NodePosesPtr()->IsNotNil());
    EXPECT_TRUE(model.VB_BonePosesPtr()->IsNil()) << "no bones";
    ASSERT_TRUE(model.Animate(0, 0, false));
    // Animate has to come first, since this call uploads the poses it computed. Any non-negative
    // result counts as success, not only S_OK.
    EXPECT_GE(model.UpdateD3DPosesData(R.D3D12_CommandManager_Copy()), 0) << "the pose buffer updated in place";

    // The texture's view goes into a shader-visible range of the test's.
    FGpuRange = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(
        QStringLiteral("ModelTextures"), R.D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master());
    ASSERT_EQ(FGpuRange->Init(16, 0), S_OK);
    // The array starts with three null entries and must come back with exactly one, so the model
    // has to set its size to the textures it found and not merely fill the front.
    std::vector<TQMX_Renderer_Texture*> textures(3, nullptr);
    uint32_t textureCount = 0;
    ASSERT_EQ(model.PrepareD3DTextureArray(textures, FGpuRange.get(), &textureCount), S_OK);
    ASSERT_EQ(textureCount, 1u);
    ASSERT_EQ(textures.size(), 1u);
    TQMX_Renderer_ConstantBuffer_MaterialArray materials(1);
    int32_t materialCount = 0;
    ASSERT_EQ(model.PrepareD3DMaterialsConstantbufferData(materialCount, materials), S_OK);
    // The material names its texture by an index, which must be the one the texture received when
    // its view was put into the range. A kind of texture the material lacks has -1, as the
    // specular one does below.
    EXPECT_EQ(materials[0].iMaterial_TexIndex[mdsDiffuse], textures[0]->SRVData.SRVTexIndexCB);
    EXPECT_GE(materials[0].iMaterial_TexIndex[mdsDiffuse], 0);
    EXPECT_EQ(materials[0].iMaterial_TexIndex[mdsSpecular], -1);

    // Pipeline: root constants (transformation and colour), the texture table
    // at t7, the model's material records at t8 (the cube's diffuse colour is
    // white) and a point sampler.
    std::string errors;
    const std::vector<uint32_t> vs = compileModelShader("VS_Draw", "vs_6_0", errors);
    ASSERT_FALSE(vs.empty()) << errors;
    const std::vector<uint32_t> ps = compileModelShader("PS_Draw", "ps_6_0", errors);
    ASSERT_FALSE(ps.empty()) << errors;
    // The two compute entry points are only compiled here, not run; CS_Skinning is dispatched in
    // the next test.
    for (const char* cs : {"CS_Skinning", "CS_NodeMeshing"})
        EXPECT_FALSE(compileModelShader(cs, "cs_6_0", errors).empty()) << cs << ": " << errors;
    TGpuDescriptorRange range;
    range.RangeType = TGpuDescriptorRangeType::Srv;
    range.NumDescriptors = 1;
    range.BaseShaderRegister = 7;
    TGpuRootParameter params[3];
    params[0].ParameterType = TGpuRootParameterType::Constants32Bit;
    // 24 values of 32 bits: 16 for the matrix, 4 for the colour and 4 for the counts and flags.
    // The constants struct below must keep this size and order.
    params[0].Num32BitValues = 24;
    params[1].NumDescriptorRanges = 1;
    params[1].pDescriptorRanges = &range;
    params[2].ParameterType = TGpuRootParameterType::Srv;
    params[2].ShaderRegister = 8;
    TQMX_Renderer_VertexBuffer colours;
    // The upload below reads one record straight from materials.data(), so the array must still
    // hold exactly one after the model has filled it.
    ASSERT_EQ(materials.size(), 1u);
    ASSERT_EQ(R.D3D12_CreateOrUpdate_VertexBuffer_WaitFor(QStringLiteral("Materials"), &colours, 552, 552,
                                                          materials.data(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                                                          nullptr, false, nullptr, true, 0, true),
              S_OK);
    TGpuStaticSamplerDesc sampler;
    sampler.Filter = TGpuFilter::MinMagMipPoint;
    TGpuRootSignatureDesc rootDesc;
    rootDesc.NumParameters = 3;
    rootDesc.pParameters = params;
    rootDesc.NumStaticSamplers = 1;
    rootDesc.pStaticSamplers = &sampler;
    // The pipeline takes its vertices through an input layout, which the root signature has to
    // allow explicitly.
    rootDesc.Flags = GPU_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    TGpuRootSignaturePtr root;
    ASSERT_EQ(R.D3D12_Device()->CreateRootSignature(rootDesc, root, &errors), S_OK) << errors;
    TGpuGraphicsPipelineStateDesc desc;
    desc.pRootSignature = root.get();
    desc.VS = {vs.data(), vs.size() * 4};
    desc.PS = {ps.data(), ps.size() * 4};
    desc.InputLayout = InputLayout_3DMesh_Vertex_NTB.Desc();
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = GPU_FORMAT_R8G8B8A8_UNORM;
    // With depth test and write on, the nearest face wins whatever the order of the triangles; the
    // colour checks at the end depend on seeing the face at z = -1.
    desc.DepthEnable = desc.DepthWrite = true;
    desc.DSVFormat = GPU_FORMAT_D32_FLOAT;
    TGpuPipelineStatePtr pipeline;
    ASSERT_EQ(R.D3D12_Device()->CreateGraphicsPipelineState(desc, pipeline), S_OK);

    constexpr uint32_t W = 64, H = 64;
    TQMX_Renderer_Texture& target = MakeTexture("ModelTarget", W, H, {}, true);
    TQMX_Renderer_DepthStencilSurface& depth = MakeDepth("ModelDepth", W, H);
    // Seen straight along z: x and y halved (the cube covers the middle
    // half of the picture), z from [-1, 1] into [0.25, 0.75]: the face at
    // z = -1 is in front.
    struct {
        // The offset stands in the last four floats, so z becomes 0.25 * z + 0.5: -1 gives 0.25
        // and 1 gives 0.75.
        float M[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0.5f, 1};
        float Color[4] = {1, 1, 1, 1};
        // NumVertices is value 20 of the 24, after matrix and colour; the skinning test sets it by
        // that index. Spare fills the block up to 24 values.
        uint32_t NumVertices = 0, Textured = 1, NumMaterials = 1, Spare = 0;
    } constants;
    // The counter is static and shared by all models, so only its growth over this draw can be
    // checked, not its value.
    const uint32_t trianglesBefore = uint32_t(TQMX_Renderer_3DModel::TotalTrianglesCount.load());
    RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
        // Both surfaces must be in their writable states before the clears and the draw.
        R.D3D12_ResourceBarrier(&L, target.Texture12.get(), 0, GPU_RESOURCE_STATE_RENDER_TARGET);
        R.D3D12_ResourceBarrier(&L, depth.DepthSurface.Surface12.get(), 0, GPU_RESOURCE_STATE_DEPTH_WRITE);
        const float black[4] = {0, 0, 0, 1};
        L.CommandList->ClearRenderTargetView(target.RTVDescriptorHandle12, black, 0, nullptr);
        L.CommandList->ClearDepthStencilView(depth.DSVDescriptorHandle12, GPU_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
        L.CommandList->OMSetRenderTargets(1, &target.RTVDescriptorHandle12, false, &depth.DSVDescriptorHandle12);
        const TGpuViewport viewport{0, 0, float(W), float(H), 0, 1};
        const TGpuRect scissor{0, 0, int32_t(W), int32_t(H)};
        L.CommandList->RSSetViewports(1, &viewport);
        L.CommandList->RSSetScissorRects(1, &scissor);
        TGpuDescriptorHeap* heaps[] = {FGpuRange->Heap().get()};
        // The heap is set before the descriptor table, whose handle points into it.
        L.CommandList->SetDescriptorHeaps(1, heaps);
        L.CommandList->SetPipelineState(pipeline.get());
        // The root signature comes before the constants, the table and the material buffer,
        // because setting a different one drops root arguments bound earlier.
        L.CommandList->SetGraphicsRootSignature(root.get());
        L.CommandList->SetGraphicsRoot32BitConstants(0, 24, &constants, 0);
        L.CommandList->SetGraphicsRootDescriptorTable(
            1, FGpuRange->DescriptorHandleGPU(textures[0]->SRVData.SRVDescriptorHeapIndex));
        L.CommandList->SetGraphicsRootConstantBufferView(2, colours.VertexBufferView12.BufferLocation);
        L.CommandList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
        // Nothing in this list has bound a vertex or index buffer: Render does that itself and
        // then draws. It is given the command manager instead of the list, so it has to be called
        // while this recording is open.
        EXPECT_EQ(model.Render(R.D3D12_CommandManager_Graphics()), S_OK);
        R.D3D12_ResourceBarrier(&L, target.Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    });
    // 36 indexes make 12 triangles, and the model must count them once for its one draw.
    EXPECT_EQ(uint32_t(TQMX_Renderer_3DModel::TotalTrianglesCount.load()) - trianglesBefore, 12u);

    const std::vector<uint8_t> pixels = ReadBack(target);
    ASSERT_EQ(pixels.size(), size_t(W) * H * 4);
    // The image only wraps the pixel vector, which must outlive it; copy() gives the save its own
    // data.
    QImage picture(pixels.data(), int(W), int(H), int(W) * 4, QImage::Format_RGBA8888);
    picture.copy().save(zeltest::screenshotPath(QStringLiteral("renderer_3dmodel_cube")));
    // Silhouette: the middle half is the cube, the rest the black clear colour.
    const uint32_t black = 0xFF000000u;
    for (uint32_t y = 0; y < H; y += 3)
        for (uint32_t x = 0; x < W; x += 3) {
            // The cube's edges x = -1 and x = 1 land on columns 16 and 48 of 64, and the rows
            // likewise. Pixels within about one of an edge belong to neither test, so rounding in
            // the rasterizer cannot fail it.
            const bool inside = x > 16 && x < 47 && y > 16 && y < 47;
            const bool outside = x < 15 || x > 48 || y < 15 || y > 48;
            if (inside) EXPECT_NE(PixelAt(pixels, W, x, y), black) << x << "," << y;
            if (outside) EXPECT_EQ(PixelAt(pixels, W, x, y), black) << x << "," << y;
        }
    // The front face (z = -1) shows the four texels of the 2x2 texture, one in
    // each quarter: its corner (-1, 1) has the texture coordinates (1, 0),
    // flipped to (1, 1) by the import: the white texel; and so on.
    const struct {
        // Rgba has red in the lowest byte and alpha in the highest, so 0xFFFF0000 is blue and
        // 0xFF0000FF is red.
        uint32_t X, Y, Rgba;
        const char* Texel;
    } quarters[] = {{24, 24, 0xFFFFFFFFu, "white"},
                    {40, 24, 0xFF00FF00u, "green"},
                    {24, 40, 0xFFFF0000u, "blue"},
                    {40, 40, 0xFF0000FFu, "red"}};
    // Each point is the middle of its quarter, e.g. 24 between 16 and 32. The point sampler does
    // not blend neighbouring texels, so the colours can be compared exactly.
    for (const auto& q : quarters) EXPECT_EQ(PixelAt(pixels, W, q.X, q.Y), q.Rgba) << q.Texel;
}

TEST_F(Renderer3DModelDrawTest, TheSkinningPassMovesTheStripWithItsBones) {
    // The strip posed at 1 s (Bone0 lifted by 1, Bone1 turned by 45 degrees):
    // the compute pass writes every vertex as its weighted bone poses place
    // it, e.g. the far end (2, 0, 0) at (1 + cos 45, 1 + sin 45, 0).
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    FModel = R.Create3DModel(QStringLiteral("Strip"), QString(), 0);
    TQMX_Renderer_3DModel& model = *FModel;
    ASSERT_EQ(model.Load(zeltest::testDataDir() + QStringLiteral("/3dmodels/skinned_strip.gltf")), S_OK);
    ASSERT_EQ(model.PrepareD3DRenderData(), S_OK);
    EXPECT_TRUE(model.VB_VertexNodePoseIndexesPtr()->IsNil()) << "skinned: no node poses";
    // The pose must be computed before the upload on the next line, or the shader would read bone
    // poses of another time.
    ASSERT_TRUE(model.Animate(1.0, 0, false));
    ASSERT_GE(model.UpdateD3DPosesData(R.D3D12_CommandManager_Copy()), 0);

    // t0..t6 the component, index, weight and pose buffers, u0 the vertices:
    // root views (the GPU layer's tables hold images only).
    TQMX_Renderer_VertexBuffer* const inputs[] = {
        model.VB_PositionsPtr(),      model.VB_NormalsPtr(), model.VB_TangentsPtr(), model.VB_BiTangentsPtr(),
        model.VB_WeightsIndexesPtr(), model.VB_WeightsPtr(), model.VB_BonePosesPtr()};
    // The position in this array decides the register: entry 0 is bound as t0, entry 6 as t6. A
    // missing buffer would leave its root view without an address.
    for (TQMX_Renderer_VertexBuffer* b : inputs) ASSERT_TRUE(b->IsNotNil());
    TQMX_Renderer_VertexBuffer& vertices = *model.VertexBuffer();
    std::string errors;
    const std::vector<uint32_t> cs = compileModelShader("CS_Skinning", "cs_6_0", errors);
    ASSERT_FALSE(cs.empty()) << errors;
    TGpuRootParameter params[9];
    params[0].ParameterType = TGpuRootParameterType::Constants32Bit;
    params[0].Num32BitValues = 24;
    for (uint32_t k = 1; k < 9; ++k) {
        // Parameters 1 to 7 are the inputs t0 to t6, so parameter 3 is t2; parameter 8 is the
        // output u0.
        params[k].ParameterType = k < 8 ? TGpuRootParameterType::Srv : TGpuRootParameterType::Uav;
        params[k].ShaderRegister = k < 8 ? k - 1 : 0;
    }
    TGpuRootSignatureDesc rootDesc;
    rootDesc.NumParameters = 9;
    rootDesc.pParameters = params;
    TGpuRootSignaturePtr root;
    ASSERT_EQ(R.D3D12_Device()->CreateRootSignature(rootDesc, root, &errors), S_OK) << errors;
    TGpuComputePipelineStateDesc desc;
    desc.pRootSignature = root.get();
    desc.CS = {cs.data(), cs.size() * 4};
    TGpuPipelineStatePtr pipeline;
    ASSERT_EQ(R.D3D12_Device()->CreateComputePipelineState(desc, pipeline), S_OK);

    const uint32_t count = model.VertexDataCount_Used();
    // 76 bytes is the vertex stride the cube test checks on the vertex buffer.
    const uint64_t size = uint64_t(count) * 76;
    TGpuResourcePtr readback;
    TGpuHeapProperties heap;
    heap.Type = TGpuHeapType::Readback;
    // A readback buffer is created as a copy destination and stays in that state, so the list
    // below has no barrier for it.
    ASSERT_EQ(R.D3D12_Device()->CreateCommittedResource(heap, 0, TGpuResourceDesc::Buffer(size),
                                                        GPU_RESOURCE_STATE_COPY_DEST, nullptr, readback),
              S_OK);
    uint32_t constants[24] = {};
    // Value 20 is NumVertices in the constants layout of the cube test; the matrix and colour stay
    // zero for this pass.
    constants[20] = count;
    RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
        // The vertex buffer is the shader's output, then the copy's source, then a vertex buffer
        // again. The middle barrier also makes the copy wait for the shader's writes.
        R.D3D12_ResourceBarrier(&L, vertices.VertexBuffer12.get(), 0, GPU_RESOURCE_STATE_UNORDERED_ACCESS);
        L.CommandList->SetPipelineState(pipeline.get());
        L.CommandList->SetComputeRootSignature(root.get());
        L.CommandList->SetComputeRoot32BitConstants(0, 24, constants, 0);
        for (uint32_t k = 0; k < 7; ++k)
            L.CommandList->SetComputeRootUnorderedAccessView(k + 1, inputs[k]->VertexBufferView12.BufferLocation);
        L.CommandList->SetComputeRootUnorderedAccessView(8, vertices.VertexBufferView12.BufferLocation);
        // Rounds up to whole groups of 64 vertices, so a partly filled last group still runs: 64
        // vertices need one group, 65 need two.
        L.CommandList->Dispatch((count + 63) / 64, 1, 1);
        R.D3D12_ResourceBarrier(&L, vertices.VertexBuffer12.get(), 0, GPU_RESOURCE_STATE_COPY_SOURCE);
        L.CommandList->CopyBufferRegion(readback.get(), 0, vertices.VertexBuffer12->GPUResource.get(), 0, size);
        R.D3D12_ResourceBarrier(&L, vertices.VertexBuffer12.get(), 0, GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
    });
    void* mapped = nullptr;
    ASSERT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
    // The bytes are copied out while the buffer is mapped, as the pointer is not valid after
    // Unmap.
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(mapped), static_cast<const uint8_t*>(mapped) + size);
    readback->Unmap(0, nullptr);

    const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
    for (uint32_t v = 0; v < count; ++v) {
        float p[3];
        // The position is the first 12 bytes of each vertex.
        std::memcpy(p, bytes.data() + size_t(v) * 76, 12);
        // The model's own position array still holds the unposed vertex, from which the expected
        // place is computed independently of the shader.
        const TQMX_Render_3DModel_VertexComponent& in = model.VertexPositions()[v];
        // Bone0's share moves up by 1; Bone1's turns about (1, 0) by 45
        // degrees and moves up by 1.
        const double w1 = in.x / 2.0, w0 = 1.0 - w1;
        // At (1, 0) both weights are 0.5 and both bones give (1, 1), so the vertex lands there. At
        // x = 0 only Bone0 counts and the vertex just rises by 1.
        const double x1 = 1 + (in.x - 1) * c - in.y * s, y1 = (in.x - 1) * s + in.y * c + 1;
        EXPECT_NEAR(p[0], w0 * in.x + w1 * x1, 1e-4) << "vertex " << v;
        EXPECT_NEAR(p[1], w0 * (in.y + 1) + w1 * y1, 1e-4) << "vertex " << v;
        // The strip is flat and its bones move it only within the xy plane, so z stays 0.
        EXPECT_NEAR(p[2], 0, 1e-5) << "vertex " << v;
    }
}

// Loading such a file succeeds; it is the preparation that fails, and the model must then refuse
// to draw yet still unload normally.
TEST_F(Renderer3DModelDrawTest, AModelWithoutTrianglesIsNeverPrepared) {
    // Only lines: no indexes, and the renderer refuses an empty index buffer.
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("lines.obj")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n");
    // Closed before loading, so that the text is written out and the model reads the whole file.
    f.close();
    FModel = std::make_unique<TQMX_Renderer_3DModel>(QStringLiteral("Lines"), &R,
                                                     R.D3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master());
    ASSERT_EQ(FModel->Load(f.fileName()), S_OK);
    EXPECT_EQ(FModel->IndexDataCount_Used(), 0u);
    EXPECT_LT(FModel->PrepareD3DRenderData(), 0);
    EXPECT_FALSE(FModel->LoadedAndPrepared());
    // Called with no recording around it: the model has to return before it draws anything.
    EXPECT_EQ(FModel->Render(R.D3D12_CommandManager_Graphics()), E_FAIL);
    EXPECT_EQ(FModel->Unload(), S_OK);
}

}  // namespace
