// Image value records: lifecycle, surfaces made from textures, view
// placement, surface descriptions, viewports and render-target tables.
#include "renderer_foundation/QMX_Renderer_ImageRecords.h"
#include "renderer_foundation/RendererGpuTest.h"
#include "support/TestLog.h"

using namespace zelgpu;
using zeltest::RendererGpuTest;

// Runs the image records through set, copy, query and release, first without a device and then on
// one. The tests without a device check what a record answers while it holds nothing, and how one
// setter keeps the Direct3D 9 and Direct3D 12 descriptions or viewports in step. The tests on
// ImageRecordsGpu use a real resource and a descriptor heap, whose slaves hand out places in
// order. Textures, copies and surfaces share one reference-counted wrapper, so several checks ask
// who still holds it after a release.
TEST(ImageRecords, TextureLifecycleAndCopy) {
    zeltest::LogCapture log;
    TQMX_Renderer_Texture t;
    EXPECT_TRUE(t.IsNil());
    t.Prepare();
    // Prepare creates the wrapper but puts no resource in it, so the record still counts as nil.
    EXPECT_TRUE(t.IsNil());
    EXPECT_FALSE(t.IsNotNil());
    ASSERT_TRUE(t.Texture12);
    t.DebugName = QStringLiteral("T");
    // The name is set before the second Prepare because the duplicate-call message quotes it. That
    // call must keep the wrapper, or holders of the first one would be cut off from this record.
    auto wrapper = t.Texture12;
    t.Prepare();
    EXPECT_EQ(t.Texture12, wrapper);
    EXPECT_TRUE(log.Contains(QStringLiteral("TQMX_Renderer_Texture(T).Prepare DUPLICATE call")));

    TQMX_Renderer_Texture copy;
    copy.DebugName = QStringLiteral("old");
    // Assignment shares the wrapper and clears the target's name: neither "old" nor "T" survives.
    copy = t;
    EXPECT_EQ(copy.Texture12, t.Texture12);
    EXPECT_TRUE(copy.DebugName.isEmpty());

    TQMX_Renderer_SurfaceDesc d;
    // Here a wrapper exists without a resource. The record named empty has no wrapper either, and
    // still answers with an error code instead of failing on the null pointer.
    EXPECT_EQ(t.GetDesc(d), E_NOINTERFACE);
    TQMX_Renderer_Texture empty;
    _D3DLOCKED_RECT locked;
    EXPECT_EQ(empty.LockRect(&locked, 0), E_NOINTERFACE);
    EXPECT_EQ(empty.UnlockRect(0), E_NOINTERFACE);
    EXPECT_EQ(empty.FromResource(nullptr), E_NOINTERFACE);
    EXPECT_EQ(empty.GetLevelCount(), 1u);

    t.SetToNil(true);
    EXPECT_FALSE(t.Texture12);
    EXPECT_TRUE(t.DebugName.isEmpty());
    EXPECT_TRUE(copy.Texture12) << "the copy keeps its share of the wrapper";
}

TEST(ImageRecords, SurfaceDescSetters) {
    TQMX_Renderer_SurfaceDesc d;
    d.Reset();
    struct Case {
        uint32_t Type, Count;
    };
    // The cases run on one description, so the order counts. Type 17 must leave the 8 set here,
    // and type 0 comes after a 4 so that its result of 1 has to be written.
    d.Desc12.SampleDesc.Count = 8;
    for (Case c : {Case{17, 8}, Case{1, 1}, Case{4, 4}, Case{0, 1}, Case{16, 16}}) {
        d.SetMultiSampleType(c.Type);
        EXPECT_EQ(d.Desc12.SampleDesc.Count, c.Count) << c.Type;
    }
    d.SetUsage(3);
    EXPECT_EQ(d.Desc12.Flags, 3u);
    d.SetUsage(0);
    EXPECT_EQ(d.Desc12.Flags, 0u);
    d.SetType(1);
    EXPECT_EQ(d.Desc12.Dimension, TGpuResourceDimension::Texture2D);
    d.SetFormat12(GPU_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(d.GetFormat12(), GPU_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(d.Desc9.Format, DXGI_FormatToD3D9(GPU_FORMAT_R8G8B8A8_UNORM));
    // With the newer format unknown, GetFormat12 converts Desc9.Format back. This works because
    // SetFormat12 filled both descriptions.
    d.Desc12.Format = GPU_FORMAT_UNKNOWN;
    EXPECT_EQ(d.GetFormat12(), GPU_FORMAT_R8G8B8A8_UNORM) << "taken from the older description";
    d.SetWidth(640);
    d.SetHeight(480);
    EXPECT_EQ(d.GetRect(), (TQMX_ViewportRect{0, 0, 640, 480}));
    EXPECT_EQ(d.Desc9.Width, 640u);
}

TEST(ImageRecords, ViewportKeepsItsThreeFormsInStep) {
    TQMX_Renderer_Viewport v;
    v.Init(10.7f, 20.2f, 100.9f, 50.5f, 0.0f, 0.9f);
    // Position and size lose their fractions before they are added: right is 10 + 100 = 110,
    // whereas 10.7 + 100.9 = 111.6 would have given 111.
    EXPECT_EQ(*v.GetRect(), (TQMX_ViewportRect{10, 20, 110, 70}));
    EXPECT_EQ(v.Viewport9.X, 10u);
    EXPECT_EQ(v.Viewport9.Y, 20u);
    EXPECT_EQ(v.Viewport9.Width, 100u);
    EXPECT_EQ(v.Viewport9.Height, 50u);
    EXPECT_EQ(v.Viewport9.MaxZ, 0.0f);
    EXPECT_FLOAT_EQ(v.Viewport12.TopLeftX, 10.7f);
    EXPECT_FLOAT_EQ(v.Viewport12.Width, 100.9f);
    EXPECT_FLOAT_EQ(v.Viewport12.MaxDepth, 0.9f);
    // This form rounds to nearest instead of cutting, so 10.7 becomes 11 here but 10 in Viewport9.
    const D3D10_VIEWPORT v10 = v.GetViewport10();
    EXPECT_EQ(v10.TopLeftX, 11);
    EXPECT_EQ(v10.TopLeftY, 20);
    EXPECT_EQ(v10.Width, 101u);
    EXPECT_EQ(v10.Height, 50u) << "50.5 rounds to the even neighbour";

    // A list without an active viewport leaves the record as it was.
    TQMX_D3D12_Renderer_CommandList list;
    EXPECT_EQ(v.GetViewport12(list), E_FAIL);
    EXPECT_FLOAT_EQ(v.Viewport12.TopLeftX, 10.7f);
    list.LastSetViewport12 = {1, 2, 30, 40, 0, 1};
    // The query goes through this pointer, so filling LastSetViewport12 is not enough. The
    // rectangle then follows as 1 + 30 = 31 and 2 + 40 = 42.
    list.ActiveViewport12 = &list.LastSetViewport12;
    EXPECT_EQ(v.GetViewport12(list), S_OK);
    EXPECT_EQ(*v.GetRect(), (TQMX_ViewportRect{1, 2, 31, 42}));
}

TEST(ImageRecords, RenderTargetTablesCompareEveryPass) {
    TQMX_Renderer_Texture a, b;
    TQMX_D3D_ShaderPasses_RTs_DB_Array x;
    x.Passes.resize(3);
    x.NumPasses = 3;
    // The entry sits in the last pass, so a comparison that stops early would miss it. Textures a
    // and b are equally empty, which leaves their addresses to tell the tables apart.
    x.Passes[2].RendertargetTexture[0] = &a;
    TQMX_D3D_ShaderPasses_RTs_DB_Array y = x;
    EXPECT_TRUE(x == y);
    y.Passes[2].RendertargetTexture[0] = &b;
    EXPECT_TRUE(x != y);
    EXPECT_EQ(x.GetActualSize(), 3 * sizeof(TQMX_D3D_ShaderPass_RTs_DB) + 8);
    x.Reset();
    EXPECT_EQ(x.NumPasses, 0);
    EXPECT_TRUE(x.Passes.empty());
}

namespace {

class ImageRecordsGpu : public RendererGpuTest {
protected:
    // The base set-up comes first because the heap is created on its Device.
    void SetUp() override {
        RendererGpuTest::SetUp();
        ASSERT_EQ(Heap.Init(Device.get(), TGpuDescriptorHeapType::Rtv, 64, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0), S_OK);
    }
    // Taken down in reverse: the slaves hold the address of Heap, and Heap was made on the device.
    void TearDown() override {
        Slaves.clear();
        Heap.Reset();
        RendererGpuTest::TearDown();
    }
    // The fixture keeps ownership. The returned pointer stays valid when the vector grows, since
    // the elements are unique_ptrs and the slaves themselves do not move.
    TQMX_Renderer_D3D12_DescriptorHeapSlave* NewSlave(uint32_t Size) {
        Slaves.push_back(std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(QStringLiteral("S"), &Heap));
        EXPECT_EQ(Slaves.back()->Init(Size, 0), S_OK);
        return Slaves.back().get();
    }
    TQMX_Renderer_D3D12_DescriptorHeapMaster Heap{QStringLiteral("RTVHeap")};
    std::vector<std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave>> Slaves;
};

}  // namespace

TEST_F(ImageRecordsGpu, SurfaceFromTextureSharesTheResource) {
    TGpuResourcePtr res;
    ASSERT_EQ(Device->CreateCommittedResource(
                  {TGpuHeapType::Default}, 0,
                  TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 8, 8, 1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET),
                  GPU_RESOURCE_STATE_COMMON, nullptr, res),
              S_OK);
    TQMX_Renderer_Texture t;
    t.Prepare();
    ASSERT_EQ(t.FromResource(res), S_OK);
    t.DebugName = QStringLiteral("Tex");
    EXPECT_TRUE(t.IsNotNil());
    EXPECT_TRUE(t.IsRenderTarget());
    TQMX_Renderer_SurfaceDesc d;
    EXPECT_EQ(t.GetDesc(d), S_OK);
    EXPECT_EQ(d.GetWidth(), 8u);
    EXPECT_EQ(d.HeapType12, TGpuHeapType::Default);

    TQMX_Renderer_Surface s0, s5;
    EXPECT_EQ(t.GetSurfaceLevel(0, s0), S_OK);
    // Level 5 is accepted too and shares the wrapper of level 0.
    EXPECT_EQ(t.GetSurfaceLevel(5, s5), S_OK);
    EXPECT_EQ(s0.Surface12, t.Texture12);
    EXPECT_EQ(s5.Surface12, s0.Surface12);
    EXPECT_EQ(s0.SourceTexturePtr, &t);
    EXPECT_EQ(s0.RTViewDesc12.ViewDimension, TGpuViewDimension::Texture2D);
    EXPECT_EQ(s0.RTViewDesc12.Format, GPU_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(s0.DebugName, QStringLiteral("Tex.GetSurfaceLevel"));

    // Releasing the texture keeps the resource alive for the surface.
    t.Release();
    EXPECT_TRUE(s0.IsNotNil(true, false));
    // The surfaces and the local pointer give up their shares before the frames are passed.
    s0.Release();
    s5.Release();
    ReleaseAndNil_Interface(res);
    EXPECT_TRUE(PassFrames());
}

TEST_F(ImageRecordsGpu, RenderTargetViewPlacementFollowsTheHeap) {
    TQMX_Renderer_D3D12_DescriptorHeapSlave* slave = NewSlave(16);
    TQMX_Renderer_Texture t;
    t.Prepare();
    EXPECT_FALSE(t.CheckSetDescriptorHandle_RTV(nullptr, true));
    EXPECT_EQ(t.RTVDescriptorHeapIndex, -1);
    // Eight steps hand out places 0 to 7, so index 7 below is a place already taken in the current
    // pass. With the heap ID matching too, the check keeps it.
    for (int i = 0; i < 8; ++i) slave->DescriptorHandle_Next();
    t.RTVDescriptorHeapUniqueID = slave->GetHeapUniqueID();
    t.RTVDescriptorHeapIndex = 7;
    ASSERT_TRUE(t.CheckSetDescriptorHandle_RTV(slave, true));
    EXPECT_EQ(t.RTVDescriptorHeapIndex, 7);
    EXPECT_EQ(t.RTVDescriptorHandle12.ptr, slave->DescriptorHandle(7).ptr);

    // A new pass over the range gives the heap a new ID: a new place.
    slave->DescriptorHandle_First();
    // Three steps take places 0 to 2. The stored ID no longer matches, so the check draws the next
    // place, 3, and stores the new ID with it.
    for (int i = 0; i < 3; ++i) slave->DescriptorHandle_Next();
    ASSERT_TRUE(t.CheckSetDescriptorHandle_RTV(slave, true));
    EXPECT_EQ(t.RTVDescriptorHeapIndex, 3);
    EXPECT_EQ(t.RTVDescriptorHeapUniqueID, slave->GetHeapUniqueID());

    TQMX_Renderer_DepthStencilSurface ds;
    EXPECT_TRUE(ds.IsNil());
    EXPECT_FALSE(ds.CheckSetDescriptorHandle_SRV(nullptr, false));
    ds.DepthTexture = new TQMX_Renderer_Texture();
    // The depth surface reads this index through its DepthTexture and keeps none of its own.
    ds.DepthTexture->SRVData.SRVTexIndexCB = 12;
    EXPECT_EQ(ds.SRVTexIndexCB(), 12);
    ds.SetToNil();
    EXPECT_EQ(ds.DepthTexture, nullptr);
}
