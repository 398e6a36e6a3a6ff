// The renderer unit's free routines: field readers, the colour-management
// text form, head names, texture-field snapping, moving a rectangle off the
// rendered monitors, colour conversions and the graphics-version check.

#include "project/Datei_SectionItem.h"
#include "renderer_core/QMX_D3D_Renderer_Unit.h"

#include <gtest/gtest.h>

namespace {

// Both readers return one field and shorten the passed string by it and its semicolon. The number
// form drops leading characters that cannot start a number, so "ab12;3" gives "12" and leaves "3",
// while a sign and a decimal point belong to the number, as in "-1.5". A number with no semicolon
// after it is not taken: "12" gives an empty field and stays in the text.
TEST(RendererUnit, ExtractNextFields) {
    struct TCase {
        const char* Text;
        bool Number;
        const char* Field;
        const char* Rest;
    } cases[] = {
        {"ab12;3", true, "12", "3"},
        {"x;", true, "", ""},
        {"12", true, "", "12"},
        {";5;", true, "", "5;"},
        {"  -1.5;x", true, "-1.5", "x"},
        {"ab12;3", false, "ab12", "3"},
        {"", true, "", ""},
        {"abc", true, "", ""},
    };
    for (const TCase& c : cases) {
        QString text = QString::fromUtf8(c.Text);
        // The reader changes text, so the rest can be compared only after this call.
        const QString field = c.Number ? ExtractNextNumberStr(text) : ExtractNextStr(text);
        EXPECT_EQ(field, QString::fromUtf8(c.Field)) << c.Text;
        EXPECT_EQ(text, QString::fromUtf8(c.Rest)) << c.Text;
    }
}

// The text form is the mode as a number followed by 23 values, each closed by a semicolon, the
// last one included. Reading depends on the position of a field alone, so a changed order breaks
// texts that are already stored.
TEST(RendererUnit, ColormanagementTextFormRoundTripsAndRejectsNonNumbers) {
    TQMX_ColormanagementShaderStatus zero{};
    zero.CalculationMode = cmssMixed;
    QString expected = QStringLiteral("3;");
    for (int i = 0; i < 23; ++i) expected += QStringLiteral("0;");
    EXPECT_EQ(ColormanagementShaderStatusToString(zero), expected);

    TQMX_ColormanagementShaderStatus status{};
    status.CalculationMode = cmssLocalOnly;
    status.Brightness_Master = 1.25f;
    status.Contrast_G = -0.5f;
    status.GammaCorrectionFactor_B = 2.2f;
    // 0.1f and 2.2f have no exact binary value. The exact comparisons below therefore hold only if
    // the text carries enough digits to give back the same float.
    status.SoftEdgeColorCorrection_EffectFactor[2] = 0.1f;
    const QString text = ColormanagementShaderStatusToString(status);
    EXPECT_TRUE(text.endsWith(QLatin1Char(';')));
    EXPECT_TRUE(text.startsWith(QStringLiteral("2;1.25;")));
    const TQMX_ColormanagementShaderStatus back = StringToColormanagementShaderStatus(text);
    EXPECT_EQ(back.CalculationMode, cmssLocalOnly);
    EXPECT_EQ(back.Brightness_Master, 1.25f);
    EXPECT_EQ(back.Contrast_G, -0.5f);
    EXPECT_EQ(back.GammaCorrectionFactor_B, 2.2f);
    EXPECT_EQ(back.SoftEdgeColorCorrection_EffectFactor[2], 0.1f);

    // A field that is no number raises; the fields before it are kept.
    TQMX_ColormanagementShaderStatus partly{};
    // This overload fills the caller's object field by field, so mode 1 and brightness 0.5 are
    // already stored when "x" raises.
    EXPECT_THROW(StringToColormanagementShaderStatus(QStringLiteral("1;0.5;x;"), partly), EConvertError);
    EXPECT_EQ(partly.CalculationMode, cmssGlobalOnly);
    EXPECT_EQ(partly.Brightness_Master, 0.5f);
    EXPECT_THROW(StringToColormanagementShaderStatus(QStringLiteral("1;2;")), EConvertError);  // too few fields
}

TEST(RendererUnit, HeadNamesAndDefaults) {
    EXPECT_EQ(WarpNameForHead(0), QStringLiteral("Warp H0"));
    EXPECT_EQ(SoftedgeMaskNameForHead(1, vsaCenter), QStringLiteral("Mask H1_Center"));
    EXPECT_EQ(SoftedgeMaskNameForHead(2, vsaLeft), QStringLiteral("Mask H2_Left"));
    EXPECT_EQ(RenderSleepTime_Always_Default(), -1);
    // Entry 0 stands for the source size and carries 1. The other entries checked hold two to the
    // power of their index: entry 1 is 2, entry 14 is 16384. The leading space is part of the
    // text.
    EXPECT_EQ(TextureSizeTable()[0].Size, 1);
    EXPECT_EQ(TextureSizeTable()[0].Text, QStringLiteral(" Source"));
    EXPECT_EQ(TextureSizeTable()[1].Text, QStringLiteral(" 2 x 2"));
    EXPECT_EQ(TextureSizeTable()[14].Size, 16384);
    EXPECT_EQ(TextureSizeTable()[14].Text, QStringLiteral(" 16384 x 16384"));
}

// The usable step is the field size less its border: index 9 gives 512 - 2 = 510. Snapping goes to
// the next multiple strictly below or above the size, so 1000 becomes 510 or 1020, and 510 itself
// steps down to 0, which is raised to 1. A step up that passes the limit yields 65535. That is
// also the ceiling when the limit is higher: 65534 would step to 5 * 16382 = 81910.
TEST(RendererUnit, SnapImageSizeToTextureFieldSize) {
    struct TCase {
        int Index;
        DXGI_FORMAT Format;
        bool StepUp;
        int Limit;
        int Size;
        int Expected;
    } cases[] = {
        {9, 28, false, 4096, 1000, 510},                                              // field 512 - 2
        {9, 28, false, 4096, 510, 1},                                                 // 0 becomes 1
        {9, 28, true, 4096, 1000, 1020},                                              //
        {9, 28, true, 1000, 1000, 65535},                                             // past the limit
        {9, 71, false, 4096, 1000, 504},                                              // BC1: border 8
        {9, 28, false, 700, 1000, 510},                                               // the limit first
        {0, 28, true, 100000, 10, 12},                                                // source entry: field at least 4
        {14, 28, true, 100000, 65534, 65535}, {99, 28, false, 100000, 40000, 32764},  // index clamped to the last entry
    };
    for (const TCase& c : cases) {
        // The size is passed by reference and overwritten, hence the copy of the table's value.
        int size = c.Size;
        SnapImageSizeToTextureFieldSize(c.Index, c.Format, c.StepUp, c.Limit, size);
        EXPECT_EQ(size, c.Expected) << c.Index << " " << c.Size << (c.StepUp ? " up" : " down");
    }
}

TEST(RendererUnit, MoveRectOffRenderedMonitor) {
    // Two monitors side by side; the second one has a taskbar of 40 pixels.
    const std::vector<TQMX_MonitorInfo> monitors{
        {QStringLiteral("A"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)},
        {QStringLiteral("B"), QRect(1920, 0, 960, 540), QRect(1920, 0, 960, 500)}};
    // The predicate receives an index into the monitor list, so 0 is A.
    auto renderedA = [](int m) { return m == 0; };
    // On A: scaled into B's work area.
    EXPECT_EQ(MoveRectOffRenderedMonitor(QRect(100, 100, 400, 300), monitors, renderedA),
              QRect(1920 + 50, 46, 200, 140));
    // Not on a rendered monitor: unchanged.
    EXPECT_EQ(MoveRectOffRenderedMonitor(QRect(2000, 10, 100, 100), monitors, renderedA), QRect(2000, 10, 100, 100));
    // Every monitor rendered, or none: unchanged.
    EXPECT_EQ(MoveRectOffRenderedMonitor(QRect(100, 100, 400, 300), monitors, [](int) { return true; }),
              QRect(100, 100, 400, 300));
    // Here the predicate itself is empty, which has to count as no monitor being rendered.
    EXPECT_EQ(MoveRectOffRenderedMonitor(QRect(100, 100, 400, 300), monitors, {}), QRect(100, 100, 400, 300));
    // Hanging over the right edge of A: moved back inside B's work area.
    const QRect moved = MoveRectOffRenderedMonitor(QRect(1800, 900, 400, 300), monitors, renderedA);
    // Scaling by 960 / 1920 puts the left edge at 1920 + 900 = 2820 with a width of 200, which
    // would end at 3020. The rectangle is shifted left to end at 2880 and keeps its width. The sum
    // is used because QRect::right() is one less than left plus width.
    EXPECT_EQ(moved.left() + moved.width(), 1920 + 960);
    // 300 * 500 / 1080 is about 138.9. The height is 139 here but 140 for the same size at top
    // 100, so rounding depends on the position too.
    EXPECT_EQ(moved.size(), QSize(200, 139));
}

// CeilLog2 gives the smallest exponent whose power of two reaches n, and 0 for anything up to 1:
// 1024 gives 10, 1025 gives 11.
TEST(RendererUnit, CeilLog2AndColours) {
    const std::pair<int64_t, int> logs[] = {{-5, 0}, {0, 0},     {1, 0},     {2, 1},
                                            {3, 2},  {1000, 10}, {1024, 10}, {1025, 11}};
    for (const auto& [n, expected] : logs) EXPECT_EQ(CeilLog2(n), expected) << n;

    // Channels are clamped to 0..1 before scaling, so 1.5 becomes FF and -0.2 becomes 00. 0.5 *
    // 255 = 127.5 rounds up to 80 hex.
    EXPECT_EQ(D3DColorValueToARGB(MakeD3DColorValue(1.5f, -0.2f, 0.5f, 1.0f)), 0xFFFF0080u);
    const TD3DCOLORVALUE c = ARGBToD3DColorValue(0x80FF4000u);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
    EXPECT_EQ(D3DColorValueToARGB(c), 0x80FF4000u);
}

// The number packs major and minor version in one byte each above a zero low byte, so 0x010300 is
// 1.3 and 0x0B0100 is 11.1. The text serves the message only.
TEST(RendererUnit, GraphicsVersionCheck) {
    struct TCase {
        HRESULT Result;
        uint32_t Number;
        const char* Text;
        bool Ok;
    } cases[] = {
        {S_OK, 0x010300, "1.3", true},  {S_OK, 0x010400, "1.4", true},  {S_OK, 0x020000, "2.0", true},
        {S_OK, 0x010200, "1.2", false}, {S_OK, 0x0B0100, "11.1", true},  // any later version
        {E_FAIL, 0, "", false},
    };
    for (const TCase& c : cases) {
        TQMX_RendererUnitStartupFailure failure;
        EXPECT_EQ(QMX_D3D_Renderer_CheckGraphicsVersion(c.Result, c.Number, QString::fromLatin1(c.Text), failure), c.Ok)
            << c.Text;
        // The failure texts are compared only for rejected versions.
        if (c.Ok) continue;
        EXPECT_EQ(failure.Text,
                  QStringLiteral("Please install Vulkan 1.3 (or newer...)\r\n(Detected Vulkan Version: ") +
                      QString::fromLatin1(c.Text) + QLatin1Char(')'));
        EXPECT_EQ(failure.Caption, QStringLiteral("Error: Missing or wrong Vulkan-version!"));
    }
    // This machine runs the program's tests, so it offers the version; the
    // check runs once until the unit stops.
    TQMX_RendererUnitStartupFailure failure;
    EXPECT_TRUE(QMX_D3D_Renderer_UnitStartup(failure)) << failure.Text.toStdString();
    EXPECT_TRUE(QMX_D3D_Renderer_UnitStartup(failure));
    // Stopping the unit forgets that the check ran. Without it the next start would return true
    // without judging its arguments.
    QMX_D3D_Renderer_UnitShutdown();

    // With the answer of a query asked before (on the driver's loading
    // thread) the check judges that answer, also once until the unit stops.
    TQMX_RendererUnitStartupFailure old;
    EXPECT_FALSE(QMX_D3D_Renderer_UnitStartup(S_OK, 0x010200, QStringLiteral("1.2"), old));
    EXPECT_EQ(old.Caption, QStringLiteral("Error: Missing or wrong Vulkan-version!"));
    EXPECT_TRUE(old.Text.endsWith(QStringLiteral("(Detected Vulkan Version: 1.2)"))) << old.Text.toStdString();
    TQMX_RendererUnitStartupFailure again;
    // The same 1.2 that was just rejected now passes with true, because the check has already run.
    // Only the first start after a stop reports the failure, so a caller must act on that result.
    EXPECT_TRUE(QMX_D3D_Renderer_UnitStartup(S_OK, 0x010200, QStringLiteral("1.2"), again));
    QMX_D3D_Renderer_UnitShutdown();
    TQMX_RendererUnitStartupFailure failed;
    EXPECT_FALSE(QMX_D3D_Renderer_UnitStartup(E_FAIL, 0, QString(), failed));
    EXPECT_TRUE(failed.Text.endsWith(QStringLiteral("(Detected Vulkan Version: )"))) << failed.Text.toStdString();
    QMX_D3D_Renderer_UnitShutdown();
    TQMX_RendererUnitStartupFailure current;
    EXPECT_TRUE(QMX_D3D_Renderer_UnitStartup(S_OK, 0x010300, QStringLiteral("1.3"), current));
    EXPECT_TRUE(current.Text.isEmpty());
    // Leaves the unit stopped, so a later test in the same process begins with a fresh check.
    QMX_D3D_Renderer_UnitShutdown();
}

}  // namespace
