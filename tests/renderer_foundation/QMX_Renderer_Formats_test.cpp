// Pixel-format names, sizes, conversions and the Vulkan counterparts; shader
// variable names and descriptions.
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

TEST(PixelFormats, EveryNamedFormatRoundTripsAndHasAVulkanAnswer) {
    int named = 0, withVulkan = 0;
    // Walks past the highest named format, so that the gaps in the numbering are checked as well:
    // a number without a name must have no Vulkan counterpart.
    for (DXGI_FORMAT f = 0; f < 256; ++f) {
        if (!DXGI_FormatIsNamed(f)) {
            EXPECT_EQ(zelgpu::GpuFormatVulkanName(f), "none") << f;
            continue;
        }
        ++named;
        const QString name = DXGI_FormatToString(f, false);
        ASSERT_TRUE(name.startsWith("DXGI_FORMAT_")) << f;
        // DXGI_FormatFromString also returns 0 for text it does not know, so a round trip of
        // format 0 would prove nothing. mid(12) cuts off the prefix DXGI_FORMAT_, which the parser
        // does not accept.
        if (f != 0) {
            EXPECT_EQ(DXGI_FormatFromString(name.mid(12)), f) << name.toStdString();
        }
        const std::string vk = zelgpu::GpuFormatVulkanName(f);
        EXPECT_TRUE(vk == "none" || vk.rfind("VK_FORMAT_", 0) == 0) << f;
        // The name and number lookups must agree: "none" goes with 0, the value of
        // VK_FORMAT_UNDEFINED, and with no other.
        EXPECT_EQ(vk == "none", zelgpu::GpuFormatToVulkan(f) == 0) << f;
        if (vk != "none") ++withVulkan;
    }
    // The exact count catches a name that is added or lost; the Vulkan side only has a lower
    // bound.
    EXPECT_EQ(named, 121);
    EXPECT_GT(withVulkan, 90);
    struct Case {
        DXGI_FORMAT Format;
        const char* Vulkan;
    };
    // Fixed pairs catch a table that is consistent but shifted, which the loop above would accept.
    // BC1 maps to the RGBA variant because its blocks can carry one-bit alpha.
    for (const Case& c : {Case{28, "VK_FORMAT_R8G8B8A8_UNORM"}, Case{87, "VK_FORMAT_B8G8R8A8_UNORM"},
                          Case{45, "VK_FORMAT_D24_UNORM_S8_UINT"}, Case{103, "VK_FORMAT_G8_B8R8_2PLANE_420_UNORM"},
                          Case{71, "VK_FORMAT_BC1_RGBA_UNORM_BLOCK"}, Case{0, "none"}, Case{66, "none"},
                          Case{89, "none"}, Case{113, "none"}})
        EXPECT_EQ(zelgpu::GpuFormatVulkanName(c.Format), c.Vulkan) << c.Format;
}

TEST(PixelFormats, Names) {
    struct Case {
        DXGI_FORMAT Format;
        const char* Long;
        const char* Short;
    };
    // Short names join neighbouring channels of equal width: R8G8B8A8 gives RGBA8 and R11G11B10
    // gives RG11B10. In B5G6R5 no neighbours match, so every channel keeps its number. UNORM
    // shrinks to UN, FLOAT to F and TYPELESS to TL.
    const Case cases[] = {
        {28, "DXGI_FORMAT_R8G8B8A8_UNORM", "RGBA8UN"},
        {200, "DXGI_FORMAT_unidentified(200)", "ui(200)"},
        {0, "DXGI_FORMAT_UNKNOWN", "UKNOWN"},
        {2, "DXGI_FORMAT_R32G32B32A32_FLOAT", "RGBA32F"},
        {45, "DXGI_FORMAT_D24_UNORM_S8_UINT", "D24UNS8UI"},
        {87, "DXGI_FORMAT_B8G8R8A8_UNORM", "BGRA8UN"},
        {103, "DXGI_FORMAT_NV12", "NV12"},
        {106, "DXGI_FORMAT_420_OPAQUE", "420O"},
        {24, "DXGI_FORMAT_R10G10B10A2_UNORM", "RGB10A2UN"},
        {26, "DXGI_FORMAT_R11G11B10_FLOAT", "RG11B10F"},
        {85, "DXGI_FORMAT_B5G6R5_UNORM", "B5G6R5UN"},
        {86, "DXGI_FORMAT_B5G5R5A1_UNORM", "BGR5A1UN"},
        {19, "DXGI_FORMAT_R32G8X24_TYPELESS", "R32G8X24TL"},
        {67, "DXGI_FORMAT_R9G9B9E5_SHAREDEXP", "RGB9E5SEXP"},
        {72, "DXGI_FORMAT_BC1_UNORM_SRGB", "BC1UNSRGB"},
        {92, "DXGI_FORMAT_B8G8R8X8_TYPELESS", "BGRX8UNTL"},
        {190, "DXGI_FORMAT_SAMPLER_FEEDBACK_MIP_REGION_USED_OPAQUE", "SFMRUO"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DXGI_FormatToString(c.Format, false), c.Long);
        EXPECT_EQ(DXGI_FormatToString(c.Format, true), c.Short);
    }
    // The parser ignores case but takes only the long name without its prefix. The prefixed and
    // the short form both give 0, the same answer as for UNKNOWN.
    EXPECT_EQ(DXGI_FormatFromString("r8g8b8a8_unorm"), 28);
    EXPECT_EQ(DXGI_FormatFromString("DXGI_FORMAT_R8G8B8A8_UNORM"), 0);
    EXPECT_EQ(DXGI_FormatFromString("UNKNOWN"), 0);
    EXPECT_EQ(DXGI_FormatFromString("RGBA8UN"), 0);
}

// Pitches and row counts of block-compressed formats count 4 x 4 blocks
// (BC1 and BC4: 8 bytes a block, the others 16); other formats count pixels.
TEST(PixelFormats, BlockCompressedPitchesCountBlocks) {
    // Partial blocks count as whole ones: for format 80, 6 pixels need 2 blocks of 8 bytes, a
    // pitch of 16, and 5 lines need 2 rows. The alignment is applied last: format 87 needs 100 * 4
    // = 400 bytes, which 256 raises to 512, while an alignment of 1 leaves the pitch as it is.
    const struct {
        DXGI_FORMAT Format;
        uint64_t Width;
        uint32_t Height, Alignment;
        uint64_t Pitch;
        uint32_t Rows;
    } cases[] = {
        {71, 100, 10, 256, 256, 3},  // 25 blocks of 8 bytes
        {77, 100, 10, 256, 512, 3},  // 25 blocks of 16 bytes
        {77, 100, 10, 1, 400, 3},   {98, 1, 1, 1, 16, 1},        {80, 6, 5, 1, 16, 2}, {83, 4, 4, 1, 16, 1},
        {95, 13, 8, 1, 64, 2},      {87, 100, 10, 256, 512, 10}, {28, 3, 7, 1, 12, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DXGI_FormatRowPitch(c.Format, c.Width, c.Alignment), c.Pitch) << c.Format << " " << c.Width;
        EXPECT_EQ(DXGI_FormatRowCount(c.Format, c.Height), c.Rows) << c.Format;
        EXPECT_EQ(DXGI_FormatIsBlockCompressed(c.Format), c.Format != 87 && c.Format != 28) << c.Format;
    }
}

TEST(PixelFormats, SizesAndSurfaces) {
    EXPECT_EQ(DXGI_FormatBitsPerPixel(2), 128);
    EXPECT_EQ(DXGI_FormatBitsPerPixel(28), 32);
    // NV12 has 8 bits of luma per pixel and a chroma pair shared by four pixels, which adds 4 bits
    // on average.
    EXPECT_EQ(DXGI_FormatBitsPerPixel(103), 12);
    EXPECT_EQ(DXGI_FormatBitsPerPixel(66), 1);
    // 120 lies in a gap of the numbering, and a format without a name has size 0.
    EXPECT_EQ(DXGI_FormatBitsPerPixel(120), 0);
    EXPECT_EQ(DXGI_FormatBytesPerPixel(10), 8);

    struct Case {
        int W, H;
        DXGI_FORMAT Format;
        uint64_t Row, Rows, Bytes;
    };
    // BC1 at 100 x 50 has 25 blocks of 8 bytes in 13 rows, so 2600 bytes. NV12 adds half the lines
    // for chroma: 50 + 25 = 75. At 3 x 3 its row is rounded to 4 and its rows are 3 + 2, but the
    // bytes are 12 + 6 = 18, so Bytes is not always Row times Rows. Format 107 stores pixel pairs
    // in 4 bytes: 5 pixels take 3 pairs, 12 bytes.
    for (const Case& c : {Case{100, 50, 71, 200, 13, 2600}, Case{100, 50, 103, 100, 75, 7500},
                          Case{3, 3, 103, 4, 5, 18}, Case{0, 0, 71, 0, 0, 0}, Case{5, 2, 107, 12, 2, 24}}) {
        // Non-zero start values show that the empty 0 x 0 surface really writes its zeros.
        uint64_t bytes = 1, row = 1, rows = 1;
        EXPECT_EQ(DXGI_GetSurfaceInfo(c.W, c.H, c.Format, &bytes, &row, &rows), S_OK);
        EXPECT_EQ(row, c.Row) << c.Format;
        EXPECT_EQ(rows, c.Rows) << c.Format;
        EXPECT_EQ(bytes, c.Bytes) << c.Format;
    }
    uint64_t bytes = 7, row = 7, rows = 7;
    // Format 28 is refused by this function, and a failing call leaves all three outputs alone: 7
    // + 7 + 7 = 21.
    EXPECT_EQ(DXGI_GetSurfaceInfo(100, 50, 28, &bytes, &row, &rows), E_FAIL);
    EXPECT_EQ(bytes + row + rows, 21u);
    // Each output is optional; a null pointer is skipped.
    EXPECT_EQ(DXGI_GetSurfaceInfo(100, 50, 71, nullptr, &row, nullptr), S_OK);
}

TEST(PixelFormats, OlderFamily) {
    zeltest::LogCapture log;
    EXPECT_EQ(D3D9FormatToDXGI(22), 88);
    EXPECT_EQ(D3D9FormatToDXGI(21), 87);
    EXPECT_EQ(D3D9FormatToDXGI(84), 40);
    EXPECT_EQ(D3D9FormatToDXGI(MakeFourCC('N', 'V', '1', '2')), 103);
    EXPECT_EQ(DXGI_FormatToD3D9(87), 21u);
    EXPECT_TRUE(log.Texts().isEmpty());
    // Format 0 converts to 0 silently. Only a real format without a counterpart, such as 60 below,
    // writes to the log.
    EXPECT_EQ(D3D9FormatToDXGI(0), 0);
    EXPECT_TRUE(log.Texts().isEmpty());
    EXPECT_EQ(D3D9FormatToDXGI(60), 0);  // V8U8: no counterpart
    EXPECT_EQ(log.CountContaining("D3D9FormatToDXGI(60): DXGI_FORMAT_UNKNOWN error: FAILED: "), 1);
    EXPECT_EQ(DXGI_FormatToD3D9(66), 0u);
    EXPECT_EQ(log.CountContaining("DXGI_FormatToD3D9(66): D3DFMT_UNKNOWN error: FAILED: "), 1);

    EXPECT_EQ(D3DFormatToString(0), "unknown (off)");
    EXPECT_EQ(D3DFormatToString(21), "A8R8G8B8");
    EXPECT_EQ(D3DFormatToString(MakeFourCC('R', 'G', 'B', 'G')), "R8G8_B8G8");
    // 84 has a DXGI counterpart above but no name here, so a conversion does not imply a name.
    EXPECT_EQ(D3DFormatToString(84), "unknown");
    // This FourCC is a global set at run time, and its name is found only while it holds the code.
    // It goes back to 0 so that later tests do not see it.
    FOURCC_INTZ = MakeFourCC('I', 'N', 'T', 'Z');
    EXPECT_EQ(D3DFormatToString(FOURCC_INTZ), "FOURCC_INTZ");
    FOURCC_INTZ = 0;
    // Unlike the DXGI parser, this one accepts names with or without the prefix, in either case.
    // Four characters can also give their FourCC, and an empty text or a bare prefix gives 0.
    EXPECT_EQ(D3DFormatFromString("D3DFMT_A8R8G8B8"), 21u);
    EXPECT_EQ(D3DFormatFromString("a8r8g8b8"), 21u);
    EXPECT_EQ(D3DFormatFromString("GRGB"), MakeFourCC('G', 'R', 'G', 'B'));
    EXPECT_EQ(D3DFormatFromString(""), 0u);
    EXPECT_EQ(D3DFormatFromString("D3DFMT_"), 0u);
    EXPECT_EQ(D3DFormatBytesPerPixel(116), 16.0f);
    // The result is a float because planar formats need fractions: 12 bits are 1.5 bytes.
    EXPECT_EQ(D3DFormatBytesPerPixel(MakeFourCC('N', 'V', '1', '2')), 1.5f);
    EXPECT_EQ(D3DFormatBytesPerPixel(100), 0.0f);

    // A zero denominator gives a marker text instead of a division.
    EXPECT_EQ(DXGI_RationalToString({0, 0}), "!0!");
    // The digits are those of a single-precision quotient; 30000 / 1001 in double precision would
    // end in 300.
    EXPECT_EQ(DXGI_RationalToString({30000, 1001}), "29.9700298");
    EXPECT_EQ(DXGI_RationalToString({60, 1}), "60.0");
    EXPECT_EQ(DXGI_ScanlineOrderToString(2), "UPPER_FIELD_FIRST(2)");
    EXPECT_EQ(DXGI_ScalingToString(3), "!UNDEFINED!");
}

TEST(ShaderVariables, NamesAndIndexes) {
    EXPECT_EQ(ShaderVarName(7), "SV[7]");
    struct Case {
        const char* Name;
        bool Ok;
        int Index;
    };
    // The highest index is 49. Text after the closing bracket is ignored and a bare number is
    // accepted, but an empty, non-numeric or negative index is refused.
    for (const Case& c :
         {Case{"SV[7]", true, 7}, Case{"SV[7]c", true, 7}, Case{"7", true, 7}, Case{"SV[49]", true, 49},
          Case{"SV[50]", false, -1}, Case{"SV[]", false, -1}, Case{"SV[x]", false, -1}, Case{"SV[-1]", false, -1}}) {
        // Starts at a valid index to show that a failed parse overwrites it with -1 and does not
        // keep the old value.
        TQMX_ShaderVarID id = 3;
        EXPECT_EQ(ShaderVarIndexFromName(c.Name, id), c.Ok) << c.Name;
        EXPECT_EQ(id, c.Index) << c.Name;
        // The id is kept in one byte, where -1 appears as 255.
        EXPECT_EQ(uint8_t(id), c.Ok ? c.Index : 255) << c.Name;
    }
}

TEST(ShaderVariables, Descriptions) {
    TQMX_ShaderVarDescr colour;
    colour.VarType = svtColor;
    EXPECT_EQ(colour.ValueBaseDescription(2, false, false), "B: ");
    EXPECT_EQ(colour.ValueBaseDescription(2, false, true), "B");
    EXPECT_EQ(colour.ValueBaseDescription(2, true, false), "");
    // Channels run from 0 to 3, so 4 gives an empty text.
    EXPECT_EQ(colour.ValueBaseDescription(4, false, false), "");

    const TQMX_Value4 v(0, 0.5f, 0, 0);
    // The first flag leaves only G here, the one channel that is not zero. The second shortens
    // 0.5000000 to 0.5, the third prints the values and the fourth adds the sign of the combine
    // mode, which can therefore stand alone as " (+)".
    EXPECT_EQ(ShaderVarValuesToString(v, colour, true, false, true, true, svctMultiplicate), "G: 0.5000000 (*)");
    EXPECT_EQ(ShaderVarValuesToString(v, colour, true, true, true, true, svctMultiplicate), "G: 0.5 (*)");
    EXPECT_EQ(ShaderVarValuesToString(v, colour, false, true, true, false, svctAdd),
              "R: 0.0,   G: 0.5,   B: 0.0,   A: 0.0");
    EXPECT_EQ(ShaderVarValuesToString(v, colour, false, true, false, true, svctAdd), " (+)");

    TQMX_ShaderVarDescr vec;
    vec.ValueDescription[1] = "Speed";
    vec.VarDescription = "Motion";
    // Only channels with a text of their own are listed; the third flag adds the others under
    // their base names X, Z and W.
    EXPECT_EQ(vec.Description(false, true, false, false, "(", ", ", ")"), "(Speed)");
    EXPECT_EQ(vec.Description(false, true, true, false, "(", ", ", ")"), "(X: , Speed, Z: , W: )");
    // The variable's own text gets square brackets only when channel texts follow it.
    EXPECT_EQ(vec.Description(true, true, false, false, "(", ", ", ")"), "[Motion]  (Speed)");
    EXPECT_EQ(vec.Description(true, false, false, false, "(", ", ", ")"), "Motion");
    // With nothing to list, the opening and closing texts are left out too.
    EXPECT_EQ(TQMX_ShaderVarDescr().Description(false, true, false, true, "(", ", ", ")"), "");

    vec.NameWithDefine = "#define SV[1]";
    // Reset clears the descriptions but keeps the define, which identifies the variable.
    vec.Reset();
    EXPECT_EQ(vec.NameWithDefine, "#define SV[1]");
    EXPECT_TRUE(vec.ValueDescription[1].isEmpty());

    TQMX_ShaderVarDescriptionsOfTechnique tec;
    EXPECT_EQ(tec.GetItemsErrors(), "");
    tec.ItemsErrors = "bad";
    EXPECT_EQ(tec.GetItemsErrors(), "\r\nShader variables parsing errors:\r\nbad\r\n");
}

TEST(RendererRecords, SmallRecords) {
    TQMX_Renderer_ConstantBuffer_Material m;
    // Filling the record with a pattern first makes a checked field that SetToDefault forgets show
    // up. Texture indexes default to -1, because 0 is a valid index.
    std::memset(static_cast<void*>(&m), 0x5A, sizeof m);
    m.SetToDefault();
    for (int32_t i : m.iMaterial_TexIndex) EXPECT_EQ(i, -1);
    EXPECT_EQ(m.iMaterial_PBR_METALLICROUGHNESS_BASE_COLOR_TEXTURE, -1);
    EXPECT_EQ(m.iMaterial_PBR_METALLICROUGHNESS_METALLICROUGHNESS_TEXTURE, -1);
    for (const auto& c : m.cMaterial_Color) EXPECT_EQ(c.r + c.g + c.b + c.a, 0.0f);
    for (float f : m.fMaterial_Offset) EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(m.fMaterial_REFRACTI, 0.0f);
    EXPECT_EQ(m.bMaterial_TWOSIDED, 0);

    TQMX_RendertargettextureData a, b;
    EXPECT_EQ(a.SizeType, rttstOfBackBuffer);
    EXPECT_EQ(a.Scale, 1.0f);
    EXPECT_TRUE(TQMX_RendertargettextureData::Compare(a, b));
    // A single differing field is enough to make the records unequal.
    b.SizeX = 1;
    EXPECT_FALSE(TQMX_RendertargettextureData::Compare(a, b));

    TQMX_Renderer_DXGI_Format_Config f;
    f.Init(28);
    // Setting Wanted changes nothing yet; WantedToUsed takes it over into Used and returns it.
    f.Wanted = 87;
    EXPECT_EQ(f.Used, 28);
    EXPECT_EQ(f.WantedToUsed(), 87);
    EXPECT_EQ(f.Used, 87);
}
