// The program's binding of the renderer-tools library: the library built
// beside the program binds all fourteen exports, one lacking its last export
// does not, a folder without it reports the load failure; and the library's
// flag and bytes-per-pixel exports answer through the bound entry points.
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"

#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cfenv>
#include <cmath>

namespace {

QString ProgramFolder() { return zeltest::buildDir() + QStringLiteral("/src"); }
QString LackingFolder() { return zeltest::buildDir() + QStringLiteral("/tests/renderer_tools_lacking"); }

// Unloads whatever a test bound, so that the next load starts afresh.
struct UnloadRendererTools {
    // The binding is state of the whole process, so this runs at scope end even when an ASSERT
    // leaves the test early. A test may also unload by hand first, since another unload does
    // nothing.
    ~UnloadRendererTools() { ZEL_Renderer_Tools_Dll_Unload(); }
};

TEST(RendererToolsBinding, BindsTheLibraryBesideTheProgramOnceAndUnloadsIt) {
    zeltest::LogCapture log;
    UnloadRendererTools unload;
    // Callable with nothing bound: it answers 0, where format 28 gives 4 once the library is
    // loaded. ZEL_Renderer_Tools_Init, by contrast, is a bare pointer that is null until then.
    EXPECT_EQ(DXGIFormatToBytesPerPixel(28), 0u) << "nothing bound yet";
    QString text;
    // ASSERT, not EXPECT: the calls below go through the bound pointers, which a failed load may
    // leave null.
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(ProgramFolder(), text)) << text.toStdString();
    EXPECT_EQ(text, "LoadLibrary(libZEL_Renderer_Tools.so) succeeded");
    EXPECT_TRUE(log.Contains(text));
    EXPECT_TRUE(ZEL_Renderer_Tools_Dll_IsLoaded());
    // The casts bring entry points of different signatures into one list. The last of them is also
    // the last name to be bound, so the load got through to the end.
    for (const void* entry : {(void*)ZEL_Renderer_Tools_Init, (void*)ZEL_Renderer_Tools_3DModel_Release,
                              (void*)ZEL_Renderer_Tools_DXCompile, (void*)ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate})
        EXPECT_NE(entry, nullptr);

    // A second load loads nothing and says "OK".
    zeltest::LogCapture::Clear();
    // The folder does not exist, so success shows that it is not looked at while a library is
    // loaded.
    EXPECT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(QStringLiteral("/nonexistent"), text));
    EXPECT_EQ(text, "OK");
    EXPECT_TRUE(zeltest::LogCapture::Texts().isEmpty());

    // The initialised flag: 0, then 1; after the library's unload 0 again.
    EXPECT_EQ(ZEL_Renderer_Tools_Init(), 0);
    // Init returns the flag as it was before the call: the first call finds 0 and sets it, the
    // second finds 1.
    EXPECT_EQ(ZEL_Renderer_Tools_Init(), 1);
    // This is the library's own export and resets just its flag. The binding stays, so Init can
    // still be called on the next line.
    EXPECT_EQ(ZEL_Renderer_Tools_Unload(), 0);
    EXPECT_EQ(ZEL_Renderer_Tools_Init(), 0);

    // Bytes per pixel by format number.
    const struct {
        // 0 is an ordinary answer, given for number 0, for some formats inside the range such as
        // 71, and for 0xFFFFFFFF alike. A caller must be ready for it before dividing by the
        // result.
        uint32_t Format;
        uint64_t Bytes;
    } formats[] = {{0, 0},   {1, 16},  {2, 16},  {6, 12},  {10, 8},  {28, 4},         {87, 4},
                   {104, 3}, {85, 2},  {103, 1}, {61, 1},  {71, 0},  {80, 0},         {66, 0},
                   {98, 1},  {189, 4}, {190, 1}, {121, 0}, {191, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& f : formats) EXPECT_EQ(DXGIFormatToBytesPerPixel(f.Format), f.Bytes) << f.Format;

    ZEL_Renderer_Tools_Dll_Unload();
    EXPECT_FALSE(ZEL_Renderer_Tools_Dll_IsLoaded());
    EXPECT_EQ(ZEL_Renderer_Tools_Init, nullptr);
    EXPECT_EQ(DXGIFormatToBytesPerPixel(28), 0u);
    ZEL_Renderer_Tools_Dll_Unload();  // twice does nothing
}

TEST(RendererToolsBinding, ALibraryLackingANameBindsUpToItAndNamesIt) {
    zeltest::LogCapture log;
    UnloadRendererTools unload;
    QString text;
    // Names are bound in a fixed order and the load stops at the first one missing, which the text
    // names.
    EXPECT_FALSE(ZEL_Renderer_Tools_Dll_LoadFrom(LackingFolder(), text));
    EXPECT_EQ(text,
              "LoadLibrary(libZEL_Renderer_Tools.so).GetProcAddress[ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate] "
              "failed");
    EXPECT_TRUE(log.Contains(text));
    // Thirteen pointers are set although the load failed, so a non-null entry point does not prove
    // a usable library; this call does.
    EXPECT_FALSE(ZEL_Renderer_Tools_Dll_IsLoaded());
    EXPECT_NE(ZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature, nullptr) << "the thirteen before it are bound";
    EXPECT_EQ(ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate, nullptr);
    EXPECT_EQ(DXGIFormatToBytesPerPixel(28), 0u);
}

TEST(RendererToolsBinding, AFolderWithoutTheLibraryFailsWithTheReasonAndNeverSearches) {
    zeltest::LogCapture log;
    UnloadRendererTools unload;
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    QString text;
    EXPECT_FALSE(ZEL_Renderer_Tools_Dll_LoadFrom(empty.path(), text));
    // Just the start is compared, as the reason after the colon is left open. The code tells the
    // cases apart: 7E for no file, C1 below for a file that is no library.
    EXPECT_TRUE(text.startsWith("LoadLibrary(libZEL_Renderer_Tools.so) failed (0000007E): ")) << text.toStdString();
    EXPECT_TRUE(log.Contains(text));
    EXPECT_FALSE(ZEL_Renderer_Tools_Dll_IsLoaded());

    // A file of that name that is no library.
    QFile junk(empty.filePath(QStringLiteral("libZEL_Renderer_Tools.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    // Closing flushes QFile's buffer, so the loader finds the bytes on disk.
    junk.close();
    EXPECT_FALSE(ZEL_Renderer_Tools_Dll_LoadFrom(empty.path(), text));
    EXPECT_TRUE(text.startsWith("LoadLibrary(libZEL_Renderer_Tools.so) failed (000000C1): ")) << text.toStdString();
}

TEST(RendererToolsBinding, FloatingPointExceptionsStayMaskedWhateverTheOutcome) {
    UnloadRendererTools unload;
    // The first folder makes the load fail, the second lets it succeed.
    for (const QString& folder : {QStringLiteral("/nonexistent"), ProgramFolder()}) {
        // Unmasked again in each round, because the load before has masked it. Were it still
        // unmasked at the division, SIGFPE would end the whole test program instead of failing one
        // check.
        feenableexcept(FE_DIVBYZERO);
        QString text;
        ZEL_Renderer_Tools_Dll_LoadFrom(folder, text);
        // volatile keeps the compiler from working out the division itself, so it really runs
        // under the current exception mask.
        volatile double zero = 0.0;
        EXPECT_TRUE(std::isinf(1.0 / zero)) << folder.toStdString();
    }
}

}  // namespace

namespace {

// There is no NGX runtime here: the wrapper answers "feature not supported",
// makes no block and no feature, and tells every code by its NGX name.
TEST(RendererToolsBinding, TheDlssExportsAnswerFeatureNotSupported) {
    UnloadRendererTools unload;
    QString text;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(ProgramFolder(), text)) << text.toStdString();

    // This failure sets up the rest: later calls that need the runtime answer NotInitialized.
    EXPECT_EQ(ZEL_Renderer_Tools_nvSDK_NGX_Init(nullptr, u"/tmp"), ZEL_NGX_Result_FAIL_FeatureNotSupported);
    EXPECT_EQ(ZEL_Renderer_Tools_nvSDK_NGX_Release(), ZEL_NGX_Result_FAIL_NotInitialized);
    void* block = nullptr;
    void* feature = nullptr;
    // Releasing a null block or feature counts as success, so clean-up can run after a failed
    // start.
    EXPECT_EQ(ZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter(&block), ZEL_NGX_Result_Success);
    EXPECT_EQ(ZEL_Renderer_Tools_nvSDK_NGX_Release_Feature(&feature), ZEL_NGX_Result_Success);
    // Values the call would hardly write by itself, so a 7 found afterwards means the place was
    // left alone.
    uint32_t sizes[6] = {7, 7, 7, 7, 7, 7};
    float sharpness = 3;
    EXPECT_TRUE(ZEL_NGX_Failed(ZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings(
        &block, 1920, 1080, 1, &sizes[0], &sizes[1], &sizes[2], &sizes[3], &sizes[4], &sizes[5], &sharpness)));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(sizes[0], 7u) << "no parameter block: nothing written";
    EXPECT_EQ(ZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature(nullptr, &feature, &block, 960, 540, 1920, 1080,
                                                                      0, 0, 1.0f, 1, 0, 1),
              ZEL_NGX_Result_FAIL_NotInitialized);
    EXPECT_EQ(feature, nullptr);
    EXPECT_EQ(ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate(nullptr, &feature, &block, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, 960, 540, 0, 0, 0, 0, 0, 0),
              ZEL_NGX_Result_FAIL_NotInitialized);

    const struct {
        // Signed, so the bracketed number is negative for failures: 0xBAD00007 is 3134193671, less
        // 2^32 gives -1160773625. An unknown value such as 42 still gets a text and a success
        // result.
        int32_t Result;
        const char16_t* Message;
    } messages[] = {{1, u"NVSDK_NGX_Result_Success[1]"},
                    {int32_t(0xBAD00007u), u"NVSDK_NGX_Result_FAIL_NotInitialized[-1160773625]"},
                    {int32_t(0xBAD00001u), u"NVSDK_NGX_Result_FAIL_FeatureNotSupported[-1160773631]"},
                    {42, u"unknown NVSDK_NGX_Result value[42]"}};
    for (const auto& m : messages) {
        char16_t buffer[500] = {};
        // The call takes the address of a pointer to the caller's buffer. The check reads buffer
        // itself, so the text must have been written there and not merely pointed to.
        char16_t* place = buffer;
        EXPECT_EQ(ZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage(m.Result, &place), ZEL_NGX_Result_Success);
        EXPECT_EQ(QString::fromUtf16(buffer), QString::fromUtf16(m.Message));
    }
}

}  // namespace
