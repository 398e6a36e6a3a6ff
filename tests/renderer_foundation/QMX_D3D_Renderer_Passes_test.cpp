// The fixed passes on lavapipe: a textured quad read back pixel by pixel,
// RGB-to-YUV conversion of known colours and the mip chain of a checkerboard.
#include "renderer_foundation/RendererPassesFixture.h"
#include "support/TestSupport.h"

#include <QImage>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

using namespace zelgpu;
using zeltest::RendererPassesTest;

namespace {

// Pixels of Width x Height RGBA: each pixel's colour from a function.
template <class F>
std::vector<uint8_t> PassesImage(uint32_t Width, uint32_t Height, F Colour) {
    // The bytes go out row by row without padding, so an image has Width * Height * 4 of them.
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < Height; ++y)
        for (uint32_t x = 0; x < Width; ++x) {
            const uint32_t c = Colour(x, y);
            // Colours are written as 0xRRGGBBAA and leave with the highest byte first. 0xFF0000FF
            // becomes FF 00 00 FF, an opaque red, whatever the byte order of the machine.
            out.push_back(uint8_t(c >> 24));
            out.push_back(uint8_t(c >> 16));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c));
        }
    return out;
}

// Quadrants: red top left, green top right, blue bottom left, white bottom right.
uint32_t PassesQuadrant(uint32_t X, uint32_t Y, uint32_t Half) {
    // Half is the first column and row of the far half: with 2 in a 4 x 4 image, columns 0 and 1
    // are left and columns 2 and 3 right.
    if (Y < Half) return X < Half ? 0xFF0000FFu : 0x00FF00FFu;
    return X < Half ? 0x0000FFFFu : 0xFFFFFFFFu;
}

}  // namespace

// A 4 x 4 image is stretched over 64 x 64 pixels twice, first plain and then flipped at half
// weight onto the same target. The second pass thus also shows that a quad replaces what was
// there.
TEST_F(RendererPassesTest, TexturedQuadMatchesItsSource) {
    TQMX_Renderer_Texture& source =
        MakeTexture("Source", 4, 4, PassesImage(4, 4, [](uint32_t x, uint32_t y) { return PassesQuadrant(x, y, 2); }),
                    GPU_RESOURCE_FLAG_NONE);
    // The quad reads its source through the shader view, so a texture without one ends the test
    // before anything is recorded.
    ASSERT_TRUE(source.SRVData.IsSet);
    TQMX_Renderer_Texture& target = MakeTexture("Target", 64, 64, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    ASSERT_TRUE(target.IsNotNil());

    Record([&](TQMX_D3D12_Renderer_CommandList&) {
        EXPECT_EQ(
            R.D3D12_DrawTexturedQuadOnTexture(target, 1.0f, source, false, QStringLiteral("test"), 0, false, false),
            S_OK);
    });
    // One textured quad takes one slot of the shared descriptor heap, so the counter stands at 1
    // after the draw.
    EXPECT_EQ(R.D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index(), 1);
    std::vector<uint8_t> pixels = ReadBack(target);
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    // QImage only wraps the vector's memory here. The vector must outlive the image and keep its
    // contents, so the checks on this image come before pixels is filled again.
    QImage image(pixels.data(), 64, 64, 64 * 4, QImage::Format_RGBA8888);
    image.copy().save(zeltest::screenshotPath(QStringLiteral("renderer_textured_quad")));
    // The mask removes the alpha byte that QImage puts on top, which leaves 0xRRGGBB to compare.
    auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; };
    // Each source texel covers 16 target pixels, so 8 and 56 lie in the middle of the outer
    // texels. Their neighbours within the quadrant have the same colour, and filtering can't
    // change the result.
    EXPECT_EQ(at(8, 8), 0xFF0000u);
    EXPECT_EQ(at(56, 8), 0x00FF00u);
    EXPECT_EQ(at(8, 56), 0x0000FFu);
    EXPECT_EQ(at(56, 56), 0xFFFFFFu);

    // Flipped and at half weight.
    FoundationPeer::FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index(R) = 0;
    Record([&](TQMX_D3D12_Renderer_CommandList&) {
        EXPECT_EQ(R.D3D12_DrawTexturedQuadOnTexture(target, 0.5f, source, false, QString(), 0, true, false), S_OK);
    });
    // The flag is stored as -1 and not as 1, so code that reads it should test for non-zero.
    EXPECT_EQ(R.D3D12_ConstantBuffer_Basics().bFlipImage, -1);
    pixels = ReadBack(target);
    QImage flipped(pixels.data(), 64, 64, 64 * 4, QImage::Format_RGBA8888);
    // The flip is vertical: the blue of the bottom left now sits at the top left. Half weight
    // makes 255 * 0.5 = 127.5, which may round either way, so a difference of 1 is allowed.
    EXPECT_NEAR(qBlue(flipped.pixel(8, 8)), 128, 1);
    // This pixel was full red after the first draw. A value of 0 shows that nothing of the old
    // picture is mixed in.
    EXPECT_EQ(qRed(flipped.pixel(8, 8)), 0);
    EXPECT_NEAR(qRed(flipped.pixel(8, 56)), 128, 1);
}

TEST_F(RendererPassesTest, UntexturedQuadFillsWithTheBlendFactor) {
    TQMX_Renderer_Texture& target = MakeTexture("Grey", 16, 16, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TQMX_Renderer_Surface surface;
    target.GetSurfaceLevel(0, surface);
    Record([&](TQMX_D3D12_Renderer_CommandList& L) {
        EXPECT_EQ(R.D3D12_DrawQuadOnSurface(surface, 0.25f, false, false, QString()), S_OK);
        L.ResetActiveRendertargets();
    });
    const std::vector<uint8_t> pixels = ReadBack(target);
    // 0.25 * 255 = 63.75, stored as 64. The loop covers each byte, so alpha takes the factor like
    // the three colours.
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_NEAR(pixels[i], 64, 1) << i;

    // With another render API selected the call must fail with E_FAIL before it records anything:
    // no command list is open here.
    FoundationPeer::FRenderAPI(R) = rAPI_Direct3D9_Ex;
    EXPECT_EQ(R.D3D12_DrawQuadOnSurface(surface, 1.0f, false, false, QString()), E_FAIL);
}

// Draws of one pipeline in a row: each takes its own viewport, scissor and
// topology, also where only one of them changed since the draw before.
TEST_F(RendererPassesTest, DrawsInARowTakeEachViewportScissorAndTopology) {
    TQMX_Renderer_Texture& target = MakeTexture("Cells", 16, 16, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TQMX_Renderer_Surface surface;
    target.GetSurfaceLevel(0, surface);
    Record([&](TQMX_D3D12_Renderer_CommandList& L) {
        const D3DCOLORVALUE black{0, 0, 0, 1};
        // The target starts out black, so a red value of 0 later means that no draw reached that
        // pixel.
        R.ClearRendertargetAndDepthStencilBuffer(&surface, &Graphics, &black, nullptr, 1, nullptr);
        ASSERT_EQ(R.SetRendertargetAndDepthStencilBuffer(&surface, nullptr, QString(), &Graphics), S_OK);
        TQMX_D3D12_ShaderTechnique_UserObject* tech = R.D3D12_ShaderTechnique_Quad_UnTextured();
        ASSERT_TRUE(tech->BeginUsage_IfValid(&surface, nullptr, nullptr, 0, true));
        ASSERT_TRUE(tech->Activate_Pass(&Graphics, 0, 0));
        TQMX_Renderer_ConstantBuffer_Basics cb;
        for (float& c : cb.cColor) c = 1.0f;
        // The constants and the vertex buffer are set once and hold for the four draws, since the
        // pipeline stays the same between them.
        L.CommandList->SetGraphicsRoot32BitConstants(0, 14, &cb, 0);
        L.CommandList->IASetVertexBuffers(0, 1, &R.D3D12_VertexData_Quad().VertexBufferView12);
        // The helper sets viewport, scissor and topology on each draw, changed or not. Whether an
        // unchanged one is recorded again is left to the command list, and that choice is what the
        // test checks.
        const auto draw = [&](TGpuViewport Viewport, TGpuRect Scissor, TGpuPrimitiveTopology Topology,
                              uint32_t Vertices) {
            L.SetViewport12(Viewport);
            L.CommandList->RSSetScissorRects(1, &Scissor);
            L.CommandList->IASetPrimitiveTopology(Topology);
            L.CommandList->DrawInstanced(Vertices, 1, 0, 0);
        };
        const TGpuRect all{0, 0, 16, 16};
        // Top left, then top right (only the viewport changes).
        draw({0, 0, 8, 8, 0, 1}, all, TGpuPrimitiveTopology::TriangleStrip, 4);
        draw({8, 0, 8, 8, 0, 1}, all, TGpuPrimitiveTopology::TriangleStrip, 4);
        // The bottom half's viewport cut to its first four columns, then the
        // same viewport again with only the scissor back to the whole target
        // and the first triangle of the quad as a list (upper left half of
        // the bottom right quarter).
        draw({0, 8, 16, 8, 0, 1}, {0, 8, 4, 16}, TGpuPrimitiveTopology::TriangleStrip, 4);
        // Viewport, scissor and topology all differ from the draw before. As a list, three
        // vertices give only the first triangle of the strip, which leaves the lower right half of
        // this quarter black.
        draw({8, 8, 8, 8, 0, 1}, all, TGpuPrimitiveTopology::TriangleList, 3);
        tech->EndUsage();
        L.ResetActiveRendertargets();
    });
    const std::vector<uint8_t> pixels = ReadBack(target);
    // Four bytes a pixel with red first: the pixel at (13, 2) starts at byte (2 * 16 + 13) * 4 =
    // 180.
    const auto red = [&](int X, int Y) { return int(pixels[size_t(Y * 16 + X) * 4]); };
    // The points lie close to the borders under test. (6, 12) is inside the wide viewport but
    // right of the scissor's four columns. (9, 9) and (14, 14) are at (1, 1) and (6, 6) of the
    // last quarter, on either side of its diagonal.
    const struct {
        int X, Y, Red;
        const char* What;
    } cases[] = {
        {2, 2, 255, "top left"},
        {13, 2, 255, "top right"},
        {1, 12, 255, "bottom left, inside the scissor"},
        {6, 12, 0, "outside the scissor"},
        {9, 9, 255, "the triangle's corner"},
        {14, 14, 0, "beyond the triangle"},
    };
    for (const auto& c : cases) EXPECT_EQ(red(c.X, c.Y), c.Red) << c.What;
    surface.Release();
}

TEST_F(RendererPassesTest, RgbToYuvOfKnownColours) {
    // Two-pixel-wide blocks of red, white and black over two rows.
    const auto colour = [](uint32_t x, uint32_t) { return x < 2 ? 0xFF0000FFu : x < 4 ? 0xFFFFFFFFu : 0x000000FFu; };
    // The width of 6 is three blocks of two pixels. NV12 shares one chroma pair among 2 x 2 pixels
    // and YUY2 among two in a row, so no pair mixes two colours and exact values can be expected.
    TQMX_Renderer_Texture& source = MakeTexture("RGB", 6, 2, PassesImage(6, 2, colour), GPU_RESOURCE_FLAG_NONE);
    TQMX_Renderer_Texture& nv12 =
        MakeTexture("NV12", 6, 2, {}, GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, 1, GPU_FORMAT_NV12);
    TQMX_Renderer_Texture& yuy2 =
        MakeTexture("YUY2", 6, 2, {}, GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, 1, GPU_FORMAT_YUY2);
    ASSERT_TRUE(nv12.UAVData.IsSet);
    // NV12 keeps luma and chroma in two planes, and each plane is a subresource of its own.
    EXPECT_EQ(nv12.Texture12->GPUResource_NumSubresources, 2);

    Record([&](TQMX_D3D12_Renderer_CommandList&) {
        // The same call that draws a quad converts here, chosen by the target's format. These
        // targets allow only unordered access, so they can't be drawn to and are written through
        // storage views.
        EXPECT_EQ(R.D3D12_DrawTexturedQuadOnTexture(nv12, 1.0f, source, false, QString(), 0, false, false), S_OK);
        EXPECT_EQ(R.D3D12_DrawTexturedQuadOnTexture(yuy2, 1.0f, source, false, QString(), 0, false, false), S_OK);
    });
    EXPECT_EQ(YuvRange->NumDescriptorsInHeapBy_DescriptorHandle_Next, 8) << "two disjoint tables of four";
    // The conversion leaves the target in UNORDERED_ACCESS, and a later user has to start its
    // barrier from there.
    EXPECT_EQ(nv12.Texture12->GPUResource_State, GPU_RESOURCE_STATE_UNORDERED_ACCESS);

    // BT.709 studio range: red (63, 102, 240), white (235, 128, 128), black (16, 128, 128).
    const std::vector<uint8_t> expectNV12 = {63,  63, 235, 235, 16,  16,  63,  63,  235,
                                             235, 16, 16,  102, 240, 128, 128, 128, 128};
    // Two planes are read: twelve luma bytes for the two rows, then one row of chroma pairs for
    // half the height, 18 bytes in all. For red the luma is 16 + 219 * 0.2126 = 62.6, so 63, and
    // the pair is 102, 240.
    EXPECT_EQ(ReadBack(nv12, 0, 2), expectNV12);
    // YUY2 packs two pixels into four bytes as Y, U, Y, V, so the red block reads 63, 102, 63,
    // 240. Chroma isn't shared between rows, and both rows of 12 bytes are the same.
    const std::vector<uint8_t> expectYUY2 = {63, 102, 63, 240, 235, 128, 235, 128, 16, 128, 16, 128,
                                             63, 102, 63, 240, 235, 128, 235, 128, 16, 128, 16, 128};
    EXPECT_EQ(ReadBack(yuy2), expectYUY2);
}

TEST_F(RendererPassesTest, MipmapsOfACheckerboardAverageAtEveryLevel) {
    // Cells of 2 x 2 pixels: level 1 is the one-pixel checkerboard, every
    // level after it a flat mid grey.
    const auto board = [](uint32_t x, uint32_t y) { return ((x / 2 + y / 2) % 2) ? 0xFFFFFFFFu : 0x000000FFu; };
    // A level count of 0 asks for the whole chain: 16, 8, 4, 2, 1, thus five levels, each with a
    // storage view because the texture allows unordered access.
    TQMX_Renderer_Texture& t =
        MakeTexture("Board", 16, 16, PassesImage(16, 16, board), GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, 0);
    ASSERT_EQ(t.Texture12->GPUResource_Desc.MipLevels, 5);
    ASSERT_EQ(t.UAVData_Mip.Count(), 5);

    // Three textures that can't be processed, each for its own reason: one level leaves nothing to
    // generate (S_FALSE), three levels without storage views can't be written (E_ABORT), and an
    // empty texture has no resource (E_POINTER).
    TQMX_Renderer_Texture& single = MakeTexture("Single", 4, 4, PassesImage(4, 4, board), GPU_RESOURCE_FLAG_NONE);
    TQMX_Renderer_Texture& noViews = MakeTexture("NoViews", 4, 4, PassesImage(4, 4, board), GPU_RESOURCE_FLAG_NONE, 3);
    TQMX_Renderer_Texture empty;
    Record([&](TQMX_D3D12_Renderer_CommandList&) {
        EXPECT_EQ(R.D3D12_Mipmaps_Generate(empty, &Graphics, MipRange.get(), true, QString(), 0), E_POINTER);
        EXPECT_EQ(R.D3D12_Mipmaps_Generate(single, &Graphics, MipRange.get(), true, QString(), 0), S_FALSE);
        EXPECT_EQ(R.D3D12_Mipmaps_Generate(noViews, &Graphics, MipRange.get(), true, QString(), 0), E_ABORT)
            << "no UAV per level";
        EXPECT_EQ(R.D3D12_Mipmaps_Generate(t, &Graphics, MipRange.get(), true, QString(), 0xFFFFFFFFu), S_OK);
    });
    // Levels 1 to 4 are generated with two descriptors each, which makes 8. The three refused
    // calls before must not have taken any.
    EXPECT_EQ(MipRange->NumDescriptorsInHeapBy_DescriptorHandle_Next, 8) << "a texture and a storage view per level";

    const std::vector<uint8_t> level1 = ReadBack(t, 1);
    ASSERT_EQ(level1.size(), 8u * 8u * 4u);
    // Each 2 x 2 box of level 0 lies within one cell, so averaging keeps pure black and white:
    // level 1 is white where x + y is odd.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(level1[(y * 8 + x) * 4], ((x + y) % 2) ? 255 : 0) << x << "," << y;
    for (uint32_t level = 2; level < 5; ++level) {
        const std::vector<uint8_t> bytes = ReadBack(t, level);
        const uint32_t side = 16u >> level;
        ASSERT_EQ(bytes.size(), side * side * 4u);
        // From level 2 on a box holds two white and two black pixels, and 127.5 is stored as 127
        // or 128. Alpha, the fourth byte, is 255 in both colours and stays there.
        for (size_t i = 0; i < bytes.size(); ++i)
            ASSERT_NEAR(bytes[i], (i % 4 == 3) ? 255 : 128, 1) << "level " << level << " byte " << i;
    }
}

// The chain of each format the image levels' own targets use, under the
// validation layer: red and black cells of 2 x 2 texels give the one-texel
// board at level 1 and dark red after it; BGRA keeps red in its third byte.
TEST_F(RendererPassesTest, MipmapsOfEveryTargetFormatAverageTheirLevelBefore) {
    // Bytes is the size of one texel and selects the encoding below: 4 for bytes, 8 for half
    // floats, 16 for floats. Tolerance is in units of the decoded value, where 1 is full colour.
    struct TCase {
        TGpuFormat Format;
        uint32_t Bytes;
        float Tolerance;
    };
    // Decodes a half float by hand: five exponent bits with a bias of 15, then ten mantissa bits.
    // 0x3800 has the exponent 14 and gives 0.5. The sign is ignored and tiny values count as 0,
    // which is enough for colours from 0 to 1.
    const auto half = [](uint16_t h) {
        const int e = (h >> 10) & 31;
        return e == 0 ? 0.0f : std::ldexp(1.0f + float(h & 1023) / 1024.0f, e - 15);
    };
    // One texel in memory order, decoded to red, green, blue, alpha.
    const auto decode = [&](const TCase& c, const uint8_t* p) {
        std::array<float, 4> v{};
        for (int i = 0; i < 4; ++i) {
            if (c.Bytes == 4) v[size_t(i)] = float(p[i]) / 255.0f;
            // The low byte comes first in memory, as it does in the encoder below.
            if (c.Bytes == 8) v[size_t(i)] = half(uint16_t(p[2 * i] | p[2 * i + 1] << 8));
            if (c.Bytes == 16) std::memcpy(&v[size_t(i)], p + 4 * i, 4);
        }
        // After the swap index 0 is red for each format, so the checks need no case for BGRA.
        if (c.Format == GPU_FORMAT_B8G8R8A8_UNORM) std::swap(v[0], v[2]);
        return v;
    };
    const auto encode = [](const TCase& c, float Red, std::vector<uint8_t>& Out) {
        const float rgba[4] = {Red, 0.0f, 0.0f, 1.0f};
        for (int i = 0; i < 4; ++i) {
            // For BGRA the first and third channel trade places: byte 0 takes blue and byte 2
            // takes red, while green and alpha stay.
            const float f = rgba[c.Format == GPU_FORMAT_B8G8R8A8_UNORM && i != 1 && i != 3 ? 2 - i : i];
            if (c.Bytes == 4) Out.push_back(uint8_t(f * 255.0f));
            if (c.Bytes == 8) {
                // Only 0 and 1 are ever encoded, and 0x3C00 is 1.0 as a half float, so no general
                // conversion is needed.
                const uint16_t h = f == 0.0f ? 0 : 0x3C00;
                Out.push_back(uint8_t(h));
                Out.push_back(uint8_t(h >> 8));
            }
            if (c.Bytes == 16) {
                uint8_t b[4];
                std::memcpy(b, &f, 4);
                Out.insert(Out.end(), b, b + 4);
            }
        }
    };
    // One half can't be stored exactly in eight bits, so the byte formats may be off by 1.5 steps
    // of 255. The half floats get a small margin. With 32-bit floats the average of 0 and 1 is
    // exact, and no difference is allowed.
    for (const TCase& c :
         {TCase{GPU_FORMAT_R8G8B8A8_UNORM, 4, 1.5f / 255.0f}, TCase{GPU_FORMAT_B8G8R8A8_UNORM, 4, 1.5f / 255.0f},
          TCase{GPU_FORMAT_R16G16B16A16_FLOAT, 8, 0.001f}, TCase{GPU_FORMAT_R32G32B32A32_FLOAT, 16, 0.0f}}) {
        SCOPED_TRACE("format " + std::to_string(int(c.Format)));
        std::vector<uint8_t> pixels;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) encode(c, ((x / 2 + y / 2) % 2) ? 1.0f : 0.0f, pixels);
        TQMX_Renderer_Texture& t =
            MakeTexture("Board", 8, 8, pixels, GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, 0, c.Format);
        ASSERT_EQ(t.Texture12->GPUResource_Desc.MipLevels, 4);
        Record([&](TQMX_D3D12_Renderer_CommandList&) {
            EXPECT_EQ(R.D3D12_Mipmaps_Generate(t, &Graphics, MipRange.get(), true, QString(), 0xFFFFFFFFu), S_OK);
        });
        for (uint32_t level = 1; level < 4; ++level) {
            const std::vector<uint8_t> bytes = ReadBack(t, level);
            const uint32_t side = 8u >> level;
            // The size is checked with an ASSERT because the loop below reads through a raw
            // pointer and would run past a buffer that is too short.
            ASSERT_EQ(bytes.size(), size_t(side) * side * c.Bytes) << "level " << level;
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = 0; x < side; ++x) {
                    const std::array<float, 4> v = decode(c, bytes.data() + (size_t(y) * side + x) * c.Bytes);
                    // Level 1 still has pure cells, red where x + y is odd. Each later level
                    // averages two red and two black texels to 0.5, and averaging equal texels
                    // changes nothing more.
                    const float red = level == 1 ? ((x + y) % 2 ? 1.0f : 0.0f) : 0.5f;
                    EXPECT_NEAR(v[0], red, c.Tolerance) << "level " << level << " at " << x << "," << y;
                    EXPECT_NEAR(v[1], 0.0f, c.Tolerance);
                    EXPECT_NEAR(v[2], 0.0f, c.Tolerance);
                    EXPECT_NEAR(v[3], 1.0f, c.Tolerance);
                }
        }
    }
}

TEST_F(RendererPassesTest, MipmapGenerationKeepsTheQuadsConstants) {
    // Two marker values go into the renderer's shared constants, one of them the mip level that a
    // generating pass would be the first to overwrite. Both must still be there after the chain is
    // made.
    FoundationPeer::FD3D12_ConstantBuffer_Basics(R).iMipLevel = 77;
    FoundationPeer::FD3D12_ConstantBuffer_Basics(R).sViewport.Width = 640;
    const auto board = [](uint32_t x, uint32_t y) { return ((x + y) % 2) ? 0xFFFFFFFFu : 0x000000FFu; };
    TQMX_Renderer_Texture& t =
        MakeTexture("Board", 8, 8, PassesImage(8, 8, board), GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, 0);
    Record([&](TQMX_D3D12_Renderer_CommandList&) {
        EXPECT_EQ(R.D3D12_Mipmaps_Generate(t, &Graphics, MipRange.get(), true, QString(), 0), S_OK);
    });
    EXPECT_EQ(R.D3D12_ConstantBuffer_Basics().iMipLevel, 77) << "the loader's pass fills a record of its own";
    EXPECT_EQ(R.D3D12_ConstantBuffer_Basics().sViewport.Width, 640.0f);
}

// Quads of one list, each with its own texture, weight and cell, and a quad
// of another pass between them: every quad shows what was set for it, also
// when only one of texture, constants or viewport changed from the quad
// before (the list records only what changed).
TEST_F(RendererPassesTest, QuadsOfOneListKeepTheirOwnTexturesWeightsAndCells) {
    // With a single colour over the whole texture it doesn't matter where the quad samples it, so
    // a wrong cell can only come from wrong state.
    const auto solid = [](uint32_t Colour) {
        return PassesImage(2, 2, [Colour](uint32_t, uint32_t) { return Colour; });
    };
    TQMX_Renderer_Texture& red = MakeTexture("Red", 2, 2, solid(0xFF0000FFu), GPU_RESOURCE_FLAG_NONE);
    TQMX_Renderer_Texture& green = MakeTexture("Green", 2, 2, solid(0x00FF00FFu), GPU_RESOURCE_FLAG_NONE);
    TQMX_Renderer_Texture& target = MakeTexture("Cells", 96, 16, {}, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TQMX_Renderer_Surface surface;
    target.GetSurfaceLevel(0, surface);
    // The two texture views are copied into slots 0 and 1 of the quads' range. The Texture numbers
    // in the table below are these slots, so the order matters.
    QuadRange->CopyDescriptorHandle(0, &red.SRVData.SRVDescriptorHandle12, false);
    QuadRange->CopyDescriptorHandle(1, &green.SRVData.SRVDescriptorHandle12, false);
    // Texture (-1: the untextured pass in blue), weight; one 16-pixel cell each.
    struct TCell {
        int Texture;
        float Weight;
    };
    // The order picks out single changes. Cells 0 and 1 differ in texture, cell 2 changes the
    // pass, cell 3 returns to green with a new weight, cell 4 changes only the texture, and cell 5
    // repeats cell 4, so just the viewport moves. A value wrongly taken as unchanged gives a wrong
    // colour.
    const TCell cells[] = {{0, 1.0f}, {1, 1.0f}, {-1, 1.0f}, {1, 0.5f}, {0, 0.5f}, {0, 0.5f}};
    Record([&](TQMX_D3D12_Renderer_CommandList& L) {
        R.SetRendertargetAndDepthStencilBuffer(&surface, nullptr, QString(), &Graphics, true);
        for (size_t i = 0; i < std::size(cells); ++i) {
            TQMX_D3D12_ShaderTechnique_UserObject* t =
                cells[i].Texture < 0 ? R.D3D12_ShaderTechnique_Quad_UnTextured() : R.D3D12_ShaderTechnique_Quad_Blur();
            ASSERT_TRUE(t->BeginUsage_IfValid(&surface, nullptr, nullptr, 0, true));
            ASSERT_TRUE(t->Activate_Pass(&Graphics, 0, 0));
            // Direct3D 12 wants the heap bound before a table that points into it, so the heap
            // comes first for each quad, even when it is the same one.
            TGpuDescriptorHeap* heap = QuadRange->Heap().get();
            L.CommandList->SetDescriptorHeaps(1, &heap);
            // The untextured pass reads no texture, so no table is set for it. The quad after it
            // has to set its own again.
            if (cells[i].Texture >= 0)
                L.CommandList->SetGraphicsRootDescriptorTable(1, QuadRange->DescriptorHandleGPU(cells[i].Texture));
            TQMX_Renderer_ConstantBuffer_Basics cb;
            for (float& c : cb.cColor) c = cells[i].Weight;
            // For the untextured cell only the blue weight is left, which makes it blue. Alpha is
            // then put back to 1, so a weight of 0.5 darkens the colour without touching alpha.
            if (cells[i].Texture < 0) cb.cColor[0] = cb.cColor[1] = 0;
            cb.cColor[3] = 1;
            L.CommandList->SetGraphicsRoot32BitConstants(0, 14, &cb, 0);
            L.CommandList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
            L.CommandList->IASetVertexBuffers(0, 1, &R.D3D12_VertexData_Quad().VertexBufferView12);
            // The same quad fills the viewport each time, so moving the viewport by 16 pixels puts
            // cell 2 at columns 32 to 47.
            L.SetViewport12({float(i) * 16, 0, 16, 16, 0, 1});
            L.CommandList->DrawInstanced(4, 1, 0, 0);
            t->EndUsage();
        }
        L.ResetActiveRendertargets();
    });
    const std::vector<uint8_t> pixels = ReadBack(target);
    ASSERT_EQ(pixels.size(), 96u * 16u * 4u);
    QImage image(pixels.data(), 96, 16, 96 * 4, QImage::Format_RGBA8888);
    image.copy().save(zeltest::screenshotPath(QStringLiteral("renderer_quads_of_one_list")));
    // A weight of 0.5 gives 127.5, expected as 0x80 = 128 with a difference of 1 allowed. The last
    // two entries are equal because cell 5 repeats cell 4.
    const uint32_t expected[] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0x008000u, 0x800000u, 0x800000u};
    for (size_t i = 0; i < std::size(cells); ++i)
        for (int c = 0; c < 3; ++c) {
            // Channel 0 shifts by 16 for red, channel 1 by 8 for green and channel 2 by 0 for
            // blue. For 0x008000 that gives 0, 128 and 0.
            const int want = int((expected[i] >> (16 - 8 * c)) & 0xFF);
            // The middle of each cell is read, eight pixels away from its neighbours, so the edges
            // don't matter.
            const QRgb px = image.pixel(int(i) * 16 + 8, 8);
            const int got = c == 0 ? qRed(px) : c == 1 ? qGreen(px) : qBlue(px);
            EXPECT_NEAR(got, want, 1) << "cell " << i << " channel " << c;
        }
}
