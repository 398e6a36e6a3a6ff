// The renderer object's creation and command-list helpers on lavapipe.
#include "foundation/Global_StartupManager.h"
#include "renderer_foundation/RendererPassesFixture.h"
#include "support/TestLog.h"

using namespace zelgpu;
using zeltest::RendererPassesTest;

// One vertex buffer object goes through refusal, creation, reuse and replacement, and each step
// starts from what the step before left in it, so the calls can't be reordered. S_OK stands for a
// new buffer and S_FALSE for one that was kept. The index buffer below repeats only the refusal
// and the creation.
TEST_F(RendererPassesTest, VertexAndIndexBuffersAreKeptWhileTheyFit) {
    zeltest::LogCapture log;
    TQMX_Renderer_VertexBuffer vb;
    std::vector<float> data(30, 1.0f);
    // A size of 0 is refused although the buffer object and the data pointer are both valid. The
    // log line has to name both numbers, so the stride of 12 is given too.
    EXPECT_EQ(R.D3D12_CreateOrUpdate_VertexBuffer_WaitFor(QStringLiteral("Grid"), &vb, 0, 12, data.data(), 0, &Copy,
                                                          false, nullptr, true, 0, true),
              E_INVALIDARG);
    EXPECT_GE(log.CountContaining(QStringLiteral("Invalid VertexDataSize or -Stride (Size: 0 + Stride: 12)")), 1);
    EXPECT_EQ(R.D3D12_CreateOrUpdate_VertexBuffer_WaitFor(QStringLiteral("Grid"), nullptr, 4, 4, nullptr, 0, &Copy,
                                                          false, nullptr, true, 0, true),
              E_INVALIDARG);

    // The 100 bytes stay inside the vector's 30 floats (120 bytes). The 4096 argument sets the
    // room that is made: the GPU resource and its upload heap both get 4096 bytes, not 100, which
    // leaves space for the next call.
    EXPECT_EQ(R.D3D12_CreateOrUpdate_VertexBuffer_WaitFor(QStringLiteral("Grid"), &vb, 100, 4, data.data(),
                                                          GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, &Copy, false,
                                                          CpuRange.get(), false, 4096, true),
              S_OK);
    EXPECT_EQ(vb.DebugName, QStringLiteral("VB[ALL].Grid"));
    EXPECT_EQ(vb.VertexBuffer12->DebugName_GPU, QStringLiteral("VB[GPU].Grid"));
    EXPECT_EQ(vb.VertexBuffer12->GPUResource->SizeInBytes(), 4096u);
    EXPECT_EQ(vb.VertexBuffer12->UploadHeap->SizeInBytes(), 4096u);
    EXPECT_EQ(vb.SRVData.SRViewDesc12.Format, TGpuFormat(39)) << "a raw view";
    // A raw view counts in words of four bytes, so 100 bytes give 25 elements.
    EXPECT_EQ(vb.SRVData.SRViewDesc12.NumElements, 25u);
    // The address serves only for comparison: equal after a reuse, different after a replacement.
    // It isn't dereferenced, as the object behind it may be gone by the last check.
    TGpuResource* kept = vb.VertexBuffer12->GPUResource.get();
    // 96 bytes fit into the 4096 already there and the flags are the same, so the resource stays
    // and only its description changes. The new stride gives 96 / 12 = 8 elements, where the first
    // call's stride was 4.
    EXPECT_EQ(R.D3D12_CreateOrUpdate_VertexBuffer_WaitFor(QStringLiteral("Grid"), &vb, 96, 12, data.data(),
                                                          GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, &Copy, false,
                                                          nullptr, true, 0, true),
              S_FALSE);
    EXPECT_EQ(vb.VertexBuffer12->GPUResource.get(), kept);
    EXPECT_EQ(vb.nElements, 8);
    EXPECT_EQ(vb.VertexBufferView12.StrideInBytes, 12u);
    // The copy into a kept buffer must end in the state asked for, or the next draw would find the
    // buffer in the wrong one.
    EXPECT_EQ(vb.VertexBuffer12->GPUResource_State, GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
    // Other resource flags: a new buffer.
    EXPECT_EQ(R.D3D12_CreateOrUpdate_VertexBuffer_WaitFor(QStringLiteral("Grid"), &vb, 96, 12, data.data(), 0, &Copy,
                                                          true, nullptr, true, 0, true),
              S_OK);
    EXPECT_NE(vb.VertexBuffer12->GPUResource.get(), kept);

    TQMX_Renderer_IndexBuffer ib;
    const std::vector<uint32_t> indexes(25, 7);
    EXPECT_EQ(R.D3D12_CreateOrUpdate_IndexBuffer(QStringLiteral("Idx"), &ib, 0, nullptr, 0, &Copy, nullptr, true),
              E_INVALIDARG);
    // 25 indexes of 32 bits make the 100 bytes passed here. The element count and the R32_UINT
    // format below follow from four bytes an index.
    EXPECT_EQ(R.D3D12_CreateOrUpdate_IndexBuffer(QStringLiteral("Idx"), &ib, 100, indexes.data(),
                                                 GPU_RESOURCE_STATE_INDEX_BUFFER, &Copy, CpuRange.get(), true),
              S_OK);
    EXPECT_EQ(ib.nElements, 25);
    EXPECT_EQ(ib.IndexBufferView12.Format, GPU_FORMAT_R32_UINT);
    // The shader view is a structured one with one index an element, unlike the raw view of the
    // vertex buffer, which has a format and no stride.
    EXPECT_EQ(ib.SRVData.SRViewDesc12.StructureByteStride, 4u);
    EXPECT_TRUE(ib.SRVData.IsSet);
    vb.Release();
    ib.Release();
}

TEST_F(RendererPassesTest, BarriersSkipStatesAlreadyReached) {
    // Both textures come from the fixture in PIXEL_SHADER_RESOURCE, which the first barrier below
    // relies on: it asks for that very state and gets S_FALSE.
    TQMX_Renderer_Texture& a = MakeTexture("A", 4, 4, {}, GPU_RESOURCE_FLAG_NONE);
    TQMX_Renderer_Texture& b = MakeTexture("B", 4, 4, {}, GPU_RESOURCE_FLAG_NONE);
    Record([&](TQMX_D3D12_Renderer_CommandList& L) {
        TQMX_Renderer_D3D12_Resource* ra = a.Texture12.get();
        TQMX_Renderer_D3D12_Resource* rb = b.Texture12.get();
        EXPECT_EQ(R.D3D12_ResourceBarrier(&L, ra, 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE), S_FALSE);
        // The last argument forces the barrier, so the same request that was just skipped now
        // reports S_OK.
        EXPECT_EQ(R.D3D12_ResourceBarrier(&L, ra, 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, true), S_OK);
        EXPECT_EQ(R.D3D12_ResourceBarrier(&L, nullptr, 0, 0), E_NOINTERFACE);
        // Moving the second texture alone leaves the two in different states. The list call below
        // then meets one resource that still has to move, a null entry and one that is already in
        // COPY_SOURCE.
        R.D3D12_ResourceBarrier(&L, rb, 0, GPU_RESOURCE_STATE_COPY_SOURCE);
        TQMX_Renderer_D3D12_Resource* list[] = {ra, nullptr, rb};
        // The count says 5: never read past the three entries.
        EXPECT_EQ(R.D3D12_ResourceBarrier(&L, 5, list, 3, 0, GPU_RESOURCE_STATE_COPY_SOURCE), S_OK);
        EXPECT_EQ(ra->GPUResource_State, GPU_RESOURCE_STATE_COPY_SOURCE);
        // A resource remembers the command list that recorded its last transition as well as the
        // state, so the recorded state can be told apart by list.
        EXPECT_EQ(ra->GPUResource_State_Commandlist, &L);
        // The null entry in the middle is tolerated here as well. An empty list isn't: a count of
        // 0 gives E_NOINTERFACE although the array itself is valid.
        EXPECT_EQ(R.D3D12_UAVBarrier(&L, list, 3, -1), S_OK);
        EXPECT_EQ(R.D3D12_UAVBarrier(&L, list, 0, -1), E_NOINTERFACE);
    });
}

TEST_F(RendererPassesTest, ClearsAreSkippedUntilTheTargetIsDrawnAgain) {
    TQMX_Renderer_Texture& t = MakeTexture("Clear", 8, 8, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TQMX_Renderer_Surface s;
    t.GetSurfaceLevel(0, s);
    const D3DCOLORVALUE red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    // The frame number is pinned to 5 in two places, the renderer's own field and the state
    // callback below. All four clears thus fall into one frame, and a skipped clear can't be
    // blamed on a frame change.
    FoundationPeer::RenderFrameNr(R) = 5;
    // The present services are copied and only one callback is replaced, so the others keep
    // working when the set is handed back.
    TRendererServices services = RendererServices();
    services.RendererState = [] {
        TRendererLogState st;
        st.RenderFrameNr = 5;
        return st;
    };
    SetRendererServices(services);
    Record([&](TQMX_D3D12_Renderer_CommandList&) {
        // Four clears in one frame: the first is recorded, the second is skipped because colour
        // and frame are the same, the third is forced by its last argument, and the fourth is
        // recorded because the colour differs. Each result depends on the clear before it.
        EXPECT_TRUE(R.D3D12_ClearRendertargetRect(&s, red, nullptr, nullptr, false));
        EXPECT_FALSE(R.D3D12_ClearRendertargetRect(&s, red, nullptr, nullptr, false));
        EXPECT_TRUE(R.D3D12_ClearRendertargetRect(&s, red, nullptr, nullptr, true));
        EXPECT_TRUE(R.D3D12_ClearRendertargetRect(&s, blue, nullptr, nullptr, false));
    });
    // The first pixel tells which clear came last: its red byte is 0 and its blue byte 255, so the
    // blue clear really reached the texture.
    const std::vector<uint8_t> pixels = ReadBack(t);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[2], 255);
    s.Release();
}

TEST_F(RendererPassesTest, TextureCreationFixesMipLevelsAndRefusesBadSizes) {
    zeltest::LogCapture log;
    TQMX_Renderer_Texture t;
    struct Case {
        uint64_t W;
        uint32_t H;
        uint16_t Asked, Made;
    };
    // A request of 0 means the full chain, and a larger request is cut to it. For 1920 x 1080 the
    // widths run 1920, 960, 480, 240, 120, 60, 30, 15, 7, 3, 1, which makes 11 levels. A smaller
    // request stands: 64 x 16 could have 7 levels but keeps the 3 asked for.
    for (Case c : {Case{1920, 1080, 0, 11}, Case{1920, 1080, 20, 11}, Case{1, 1, 0, 1}, Case{64, 16, 3, 3}}) {
        TGpuResourceDesc d = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, c.W, c.H, 1, c.Asked);
        // Each case must start from an empty texture. The first two end with the same size and 11
        // levels, so a texture left over from the first could be reused for the second and return
        // S_FALSE instead of S_OK.
        t.SetToNil(true);
        t.Prepare();
        EXPECT_EQ(R.D3D12_CreateOrUpdate_Texture_WaitFor(QStringLiteral("Mips"), &t, d, {}, TGpuHeapType::Default,
                                                         nullptr, nullptr, 0, &Copy, nullptr, 0, 0),
                  S_OK);
        // The descriptor is passed by reference and the corrected level count is written back into
        // it, so a caller must read it again after the call.
        EXPECT_EQ(d.MipLevels, c.Made) << c.W << "x" << c.H;
    }
    // This equals the last case of the loop, whose texture is still held by t, so the call keeps
    // it and returns S_FALSE. It has to stay directly behind the loop.
    TGpuResourceDesc same = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 64, 16, 1, 3);
    EXPECT_EQ(R.D3D12_CreateOrUpdate_Texture_WaitFor(QStringLiteral("Mips"), &t, same, {}, TGpuHeapType::Default,
                                                     nullptr, nullptr, 0, &Copy, nullptr, 0, 0),
              S_FALSE);
    // A width of 0 fails before anything is created, and the message names the condition that
    // failed. Exactly one such line is expected, so none of the calls before may log it.
    TGpuResourceDesc bad = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 0, 16);
    EXPECT_EQ(R.D3D12_CreateOrUpdate_Texture_WaitFor(QStringLiteral("Bad"), &t, bad, {}, TGpuHeapType::Default, nullptr,
                                                     nullptr, 0, &Copy, nullptr, 0, 0),
              E_INVALIDARG);
    EXPECT_EQ(log.CountContaining(QStringLiteral(") FAILED: (Width <= 0)")), 1);
    t.Release();
}

// A block-compressed texture takes its data as rows of 4 x 4 blocks (a
// 10 x 6 BC3 image: 2 rows of 3 blocks of 16 bytes) and gives them back.
TEST_F(RendererPassesTest, BlockCompressedTexturesTakeRowsOfBlocks) {
    if (!Device->SupportsBlockCompression()) GTEST_SKIP() << "the device samples no block-compressed images";
    TQMX_Renderer_Texture t;
    t.Prepare();
    std::vector<uint8_t> blocks(2 * 48);
    // The step of 5 gives each of the 96 bytes a value of its own, also after the wrap at 256 (the
    // last one is 95 * 5 + 1 = 476, stored as 220). Swapped rows or shifted blocks would therefore
    // show in the comparison.
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = uint8_t(i * 5 + 1);
    TGpuResourceDesc d = TGpuResourceDesc::Tex2D(GPU_FORMAT_BC3_UNORM, 10, 6, 1, 1);
    // 96 bytes are passed with a pitch of 48, one row of three blocks. A failure ends the test
    // here, because the next line goes through the texture's resource.
    ASSERT_FALSE(Failed(R.D3D12_CreateOrUpdate_Texture_WaitFor(
        QStringLiteral("BC3"), &t, d, {}, TGpuHeapType::Default, nullptr, nullptr,
        GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, &Copy, blocks.data(), blocks.size(), 48)));
    // Direct3D 12 wants the rows of a texture copy aligned to 256 bytes, so the 48 bytes of a
    // block row are padded to 256. The read-back removes the padding again, which is why it can be
    // compared with the tight input.
    EXPECT_EQ(t.Texture12->GPUResource_Stride, 256);
    EXPECT_EQ(ReadBack(t), blocks);
    t.Release();
}

TEST_F(RendererPassesTest, SharedHandlesOpenOnlyInThisProcess) {
    TQMX_Renderer_Texture shared, opened;
    TQMX_SharedHandle handle = 0;
    const TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(GPU_FORMAT_B8G8R8A8_UNORM, 16, 16);
    EXPECT_EQ(
        R.D3D12_CreateTexture_SharedHandle(QStringLiteral("Video"), shared, handle, desc, {}, CpuRange.get(), nullptr),
        S_OK);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(shared.DebugName, QStringLiteral("Tex[ALL,SHARED][Video]"));
    // Opening makes no copy: both textures end up with the same GPU resource, and the opened one
    // gets a shader view of its own.
    EXPECT_EQ(R.D3D12_CreateTexture2D_FromHandle(opened, handle, {}, CpuRange.get()), S_OK);
    EXPECT_EQ(opened.Texture12->GPUResource, shared.Texture12->GPUResource);
    EXPECT_TRUE(opened.SRVData.IsSet);
    // A handle this process never gave out opens nothing.
    TQMX_Renderer_Texture other;
    EXPECT_EQ(R.D3D12_CreateTexture2D_FromHandle(other, handle + 1000, {}, CpuRange.get()), E_INVALIDARG);
    // A refused handle leaves the target texture empty, so the same object can be used for the
    // last call of this test.
    EXPECT_TRUE(other.IsNil());
    // The handle dies only when the resource does. Both textures hold it, so both are released,
    // then the device goes idle and some frames pass to let deferred releases run. Without one of
    // these steps the last call could still find the texture.
    shared.Release();
    opened.Release();
    if (Device) Device->WaitIdle();
    EXPECT_TRUE(PassFrames());
    EXPECT_EQ(R.D3D12_CreateTexture2D_FromHandle(other, handle, {}, CpuRange.get()), E_INVALIDARG)
        << "the texture is gone: its handle opens nothing";
}

TEST_F(RendererPassesTest, RootSignatureOffsetsAndRenderStateChecks) {
    zeltest::LogCapture log;
    // Builds a range from the three values that matter here; the other fields keep their defaults.
    auto range = [](TGpuDescriptorRangeType T, uint32_t N, uint32_t Reg) {
        TGpuDescriptorRange r;
        r.RangeType = T;
        r.NumDescriptors = N;
        r.BaseShaderRegister = Reg;
        return r;
    };
    // The ranges are passed as one flat list, and each table takes its share in order: the first
    // three belong to t1, the fourth to t2.
    TGpuRootParameter t1, t2;
    t1.NumDescriptorRanges = 3;
    t2.NumDescriptorRanges = 1;
    TQMX_Renderer_D3D12_RootSignature rs;
    rs.Prepare();
    ASSERT_EQ(R.D3D12_Create_RootSignature(
                  QStringLiteral("Tables"), rs,
                  {range(TGpuDescriptorRangeType::Srv, 4, 0), range(TGpuDescriptorRangeType::Srv, 0, 8),
                   range(TGpuDescriptorRangeType::Uav, 2, 0), range(TGpuDescriptorRangeType::Srv, 8, 10)},
                  {t1, t2}, {}, 0),
              S_OK);
    ASSERT_EQ(rs.Offsets.size(), 3u) << "the empty range has no entry";
    // An offset is the place of a range inside its own table. In t1 the four textures start at 0,
    // the empty range adds nothing and the storage views follow at 4. The next table counts from 0
    // again.
    EXPECT_EQ(rs.GetOffset(0), 0);
    EXPECT_EQ(rs.GetOffset(1), 4);
    EXPECT_EQ(rs.GetOffset(2), 0);
    EXPECT_EQ(rs.RootSignatureDesc.NumParameters, 2u);
    // A root signature that already exists is kept: the empty lists passed here neither fail nor
    // clear the three offsets.
    EXPECT_EQ(R.D3D12_Create_RootSignature(QStringLiteral("Tables"), rs, {}, {}, {}, 0), S_OK) << "kept";
    EXPECT_EQ(rs.Offsets.size(), 3u);

    TQMX_Renderer_D3D12_RootSignature shortRanges;
    EXPECT_EQ(R.D3D12_Create_RootSignature(QStringLiteral("Short"), shortRanges,
                                           {range(TGpuDescriptorRangeType::Srv, 1, 0)}, {t1}, {}, 0),
              E_INVALIDARG)
        << "fewer ranges than the tables declare";
    TGpuRootParameter big;
    big.ParameterType = TGpuRootParameterType::Constants32Bit;
    // 65 constants of four bytes make 260 bytes, one constant more than the 256 bytes a root
    // signature may hold.
    big.Num32BitValues = 65;
    TQMX_Renderer_D3D12_RootSignature tooBig;
    // Only the sign is checked, as a failing HRESULT is negative whichever code the serializer
    // picks. The exact cause is checked by the log line.
    EXPECT_LT(R.D3D12_Create_RootSignature(QStringLiteral("Big"), tooBig, {}, {big}, {}, 0), 0);
    EXPECT_EQ(log.CountContaining(QStringLiteral("D3D12SerializeVersionedRootSignature(Big) error: more than 256")), 1);

    TQMX_Renderer_D3D12_RenderState state;
    state.StateDesc.Desc_Type = ShaderTypeSet(st_Graphics);
    // The root signature is checked first: the missing target format is logged only once over this
    // call and the next, so this one returns before it looks at the formats.
    EXPECT_EQ(R.D3D12_CreateRenderState(state, nullptr, QStringLiteral("NoRoot")), E_NOINTERFACE);
    EXPECT_EQ(R.D3D12_CreateRenderState(state, &rs, QStringLiteral("NoTarget")), E_UNEXPECTED);
    EXPECT_EQ(log.CountContaining(QStringLiteral("StateDesc.Graphics.RTVFormats[0] = UNKNOWN")), 1);
    // A ray-tracing description is no job for this method. It gives the same code as a missing
    // root signature, so only the log line tells the two apart.
    state.StateDesc.Desc_Type = ShaderTypeSet(st_DXR);
    EXPECT_EQ(R.D3D12_CreateRenderState(state, &rs, QStringLiteral("Dxr")), E_NOINTERFACE);
    EXPECT_EQ(log.CountContaining(QStringLiteral("Desc_Type is wrong")), 1);
    rs.Release();
}

TEST_F(RendererPassesTest, BracketAndDeviceAccessGuardTheirInputs) {
    EXPECT_EQ(R.D3D12_CommandManager_EnterBeginRecording(nullptr, false), E_NOINTERFACE);
    EXPECT_EQ(R.D3D12_CommandManager_EndExecuteAndLeave(nullptr, true), E_NOINTERFACE);
    TGpuDevicePtr dev;
    EXPECT_TRUE(R.D3D12_DeviceIfReady(dev));
    // This is a global flag, so it is set back before the test goes on; left at true it would
    // reach the code that runs afterwards.
    ApplicationIsShuttingDown = true;
    EXPECT_FALSE(R.D3D12_DeviceIfReady(dev));
    // The variable held the device from the call before. A refusal clears it, so a caller can't go
    // on with an old pointer after ignoring the result.
    EXPECT_EQ(dev, nullptr);
    EXPECT_TRUE(R.D3D12_DeviceIfAny(dev));
    EXPECT_TRUE(R.D3D12_DeviceIfReady()) << "the plain readiness ignores the shutdown";
    ApplicationIsShuttingDown = false;

    // An acceleration-structure buffer asked for in UNORDERED_ACCESS: COMMON
    // without a manager, moved by a recorded barrier with one.
    TQMX_Renderer_RASBuffer ras;
    ras.Prepare();
    EXPECT_EQ(R.D3D12_Create_RASBuffer(QStringLiteral("AS"), &ras, 1024, nullptr, false,
                                       GPU_RESOURCE_STATE_UNORDERED_ACCESS, nullptr, false),
              S_OK);
    EXPECT_EQ(ras.RASBuffer12->GPUResource_State, GPU_RESOURCE_STATE_COMMON);
    EXPECT_EQ(ras.DebugName, QStringLiteral("RASB[ALL].AS"));
    // 512 bytes fit into the 1024 of the first call, so the buffer stays. With a manager the
    // transition can be recorded, and the state moves on to UNORDERED_ACCESS. The size then tells
    // what was asked for last, not what is allocated.
    EXPECT_EQ(R.D3D12_Create_RASBuffer(QStringLiteral("AS"), &ras, 512, nullptr, false,
                                       GPU_RESOURCE_STATE_UNORDERED_ACCESS, &Graphics, true),
              S_FALSE);
    EXPECT_EQ(ras.RASBuffer12->GPUResource_State, GPU_RESOURCE_STATE_UNORDERED_ACCESS);
    EXPECT_EQ(ras.SizeInBytes, 512u);
    ras.Release();
}

TEST_F(RendererPassesTest, DrawFromMemoryUsesTheNextRingBuffer) {
    TQMX_Renderer_Texture& t = MakeTexture("Left", 16, 16, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TQMX_Renderer_Surface s;
    t.GetSurfaceLevel(0, s);
    TQMX_Renderer_VertexBufferArrayArray ring(3, QStringLiteral("Immediate"));
    // The ring has to enter a frame before the first draw. The checks at the end show that this is
    // frame slot 0, the first number in the buffer's name.
    ring.Next_Frame();
    // The left half of the target as a strip: position and texture coordinates.
    const float left[4][5] = {{-1, 1, 0, 0, 0}, {0, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {0, -1, 0, 1, 1}};
    Record([&](TQMX_D3D12_Renderer_CommandList& L) {
        const D3DCOLORVALUE black{0, 0, 0, 1};
        R.ClearRendertargetAndDepthStencilBuffer(&s, &Graphics, &black, nullptr, 1, nullptr);
        ASSERT_EQ(R.SetRendertargetAndDepthStencilBuffer(&s, nullptr, QString(), &Graphics), S_OK);
        TQMX_D3D12_ShaderTechnique_UserObject* tech = R.D3D12_ShaderTechnique_Quad_UnTextured();
        ASSERT_TRUE(tech->BeginUsage_IfValid(&s, nullptr, nullptr, 0, true));
        ASSERT_TRUE(tech->Activate_Pass(&Graphics, 0, 0));
        TQMX_Renderer_ConstantBuffer_Basics cb;
        for (float& c : cb.cColor) c = 1.0f;
        // The constants follow Activate_Pass because setting a different root signature in
        // Direct3D 12 drops the root arguments set before. 14 values of 32 bits are taken from the
        // start of the record.
        L.CommandList->SetGraphicsRoot32BitConstants(0, 14, &cb, 0);
        L.SetViewport12({0, 0, 16, 16, 0, 1});
        // The second draw must not write over the vertices of the first, which the GPU hasn't read
        // yet while the list is being recorded. It gets a second buffer of the same frame, so the
        // call index ends at 1, counted from 0, and the frame owns two slots.
        for (int call = 0; call < 2; ++call)
            EXPECT_EQ(R.D3D12_DrawInstancedUP(&Graphics, ring, TGpuPrimitiveTopology::TriangleStrip, 4, 20, left,
                                              &Graphics, nullptr, GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, false),
                      S_OK);
        tech->EndUsage();
        L.ResetActiveRendertargets();
    });
    EXPECT_EQ(ring.Index_CallNrInFrame(), 1u);
    EXPECT_EQ(ring.NumCallSlots(0), 2u);
    EXPECT_EQ(ring.VB()->DebugName, QStringLiteral("VB[ALL].Immediate.0.1"));
    const std::vector<uint8_t> pixels = ReadBack(t);
    // Row 8, column 2 and then column 13, four bytes a pixel. The strip ends at x = 0 in clip
    // space, which is column 8 of 16.
    EXPECT_EQ(pixels[(8 * 16 + 2) * 4], 255) << "left half drawn";
    EXPECT_EQ(pixels[(8 * 16 + 13) * 4], 0) << "right half untouched";
    ring.SetToNil();
    s.Release();
}

TEST_F(RendererPassesTest, MultisampledSurfacesResolveOncePerFrame) {
    zeltest::LogCapture log;
    TRendererServices services = RendererServices();
    // The callback reads the renderer's number on each call instead of returning a fixed one, so
    // both agree on frame 7 after it is set below.
    services.RendererState = [this] {
        TRendererLogState st;
        st.RenderFrameNr = R.RenderFrameNumber();
        return st;
    };
    SetRendererServices(services);
    FoundationPeer::RenderFrameNr(R) = 7;
    TQMX_Renderer_SurfaceDesc desc;
    desc.Desc12 = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 8, 8, 1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    // The description starts with one sample and is switched to four here. The resolve target
    // keeps one sample but has the same size and format.
    desc.SetMultiSampleType(4);
    TQMX_Renderer_Surface msaa;
    ASSERT_EQ(R.D3D12_CreateSurface(QStringLiteral("MSAA"), msaa, desc), S_OK);
    EXPECT_EQ(R.D3D12_CreateSurface(QStringLiteral("MSAA"), msaa, desc), S_FALSE);
    EXPECT_EQ(msaa.DebugName, QStringLiteral("Surface[MSAA]"));
    TQMX_Renderer_Texture& resolved = MakeTexture("Resolved", 8, 8, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TQMX_Renderer_Surface dest;
    resolved.GetSurfaceLevel(0, dest);
    Record([&](TQMX_D3D12_Renderer_CommandList& L) {
        const D3DCOLORVALUE green{0, 1, 0, 1};
        R.ClearRendertargetAndDepthStencilBuffer(&msaa, &Graphics, &green, nullptr, 1, nullptr);
        // The clear alone doesn't count as drawing. A resolve needs the surface to have been set
        // as a target in this frame, which the next line marks by hand, and not to have been
        // resolved since.
        EXPECT_EQ(R.D3D12_ResolveMSAASurface(&L, &dest, &msaa), S_FALSE) << "not drawn in this frame";
        msaa.SetRenderFrameNr_SetAsRT();
        EXPECT_EQ(R.D3D12_ResolveMSAASurface(&L, &dest, &msaa), S_OK);
        EXPECT_EQ(R.D3D12_ResolveMSAASurface(&L, &dest, &msaa), S_FALSE) << "resolved in this frame already";
    });
    const std::vector<uint8_t> pixels = ReadBack(resolved);
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[0], 0);

    // Different formats are not resolved.
    TQMX_Renderer_Texture& other =
        MakeTexture("Other", 8, 8, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET, 1, GPU_FORMAT_B8G8R8A8_UNORM);
    Record([&](TQMX_D3D12_Renderer_CommandList& L) {
        // The source is RGBA and the destination BGRA. The call reports S_FALSE, not an error
        // code, so the log line is what tells a mismatch from a resolve that wasn't needed.
        EXPECT_EQ(R.D3D12_ResolveMSAAResource(&L, other.Texture12.get(), msaa.Surface12.get()), S_FALSE);
    });
    EXPECT_EQ(log.CountContaining(QStringLiteral("error: DXGI_Format mismatch[")), 1);
    // The recorded work still refers to these surfaces, so the managers are flushed before the
    // surfaces are released.
    EXPECT_EQ(R.D3D12_CommandManagers_FlushAll(true, true), S_OK);
    dest.Release();
    msaa.Release();
}
