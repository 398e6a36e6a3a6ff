// The renderer's global start-up and shutdown: tables, defaults and the
// renderer-tools library check.
#include "renderer_foundation/QMX_Renderer_GlobalStartup.h"
#include "services/RendererServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Installs the services for one scope. The destructor sets empty services, not the earlier ones,
// so guards of this kind do not nest.
struct StartupRendererGuard {
    explicit StartupRendererGuard(const TRendererServices& S) { SetRendererServices(S); }
    ~StartupRendererGuard() { SetRendererServices({}); }
};

// The same for the window layer; here too the end of the scope leaves empty services behind.
struct StartupWindowLayerGuard {
    explicit StartupWindowLayerGuard(const TWindowLayerServices& S) { SetWindowLayerServices(S); }
    ~StartupWindowLayerGuard() { SetWindowLayerServices({}); }
};

}  // namespace

TEST(RendererGlobalStartup, TablesAndDefaults) {
    Renderer_GlobalStartup();
    Renderer_GlobalStartup();  // a second run does not double the table

    // Four entries without DLSS come first, then four blocks of six DLSS presets, one block for
    // each multisampling level: 4 + 4 * 6 = 28. The place in a block gives the preset: 17 is the
    // second entry of the block starting at 16, so 4x with Ultra Performance.
    ASSERT_EQ(GlobalAntialiasingModes.size(), 28u);
    EXPECT_EQ(GlobalAntialiasingModes[0].Name, "AA:OFF");
    EXPECT_EQ(GlobalAntialiasingModes[9].Name, "DLSS:UQ");
    EXPECT_EQ(GlobalAntialiasingModes[13].Name, "MSAA:2x DLSS:B");
    EXPECT_EQ(GlobalAntialiasingModes[13].Description, "2x Multisampled Anti Aliasing + DLSS Balanced");
    EXPECT_EQ(GlobalAntialiasingModes[27].Name, "MSAA:8x DLSS:UQ");
    for (size_t i = 0; i < GlobalAntialiasingModes.size(); ++i) {
        const TQMX_Renderer_AntialiasingMode& m = GlobalAntialiasingModes[i];
        // A menu line follows "off" and the last entry of each group, except the final group,
        // which ends the list.
        EXPECT_EQ(m.PopuMenuPlaceLineBelow, i == 0 || i == 3 || i == 9 || i == 15 || i == 21) << i;
        EXPECT_TRUE(m.Available && m.Visible);
        EXPECT_EQ(m.DLSS_Settings.Sharpness, 2.0f);
        EXPECT_EQ(m.MSAA_SampleDesc.Quality, 0u);
    }
    EXPECT_EQ(GlobalAntialiasingModes[6].DLSS_Settings.PerfQualityValue, DLSSt_MaxPerf);
    EXPECT_EQ(GlobalAntialiasingModes[17].MSAA_SampleDesc.Count, 4u);
    EXPECT_EQ(GlobalAntialiasingModes[17].DLSS_Settings.PerfQualityValue, DLSSt_UltraPerformance);
    EXPECT_TRUE(GlobalAntialiasingModes[17].TypeIsMSAA() && GlobalAntialiasingModes[17].TypeIsDLSS());
    EXPECT_FALSE(GlobalAntialiasingModes[0].TypeIsMSAA() || GlobalAntialiasingModes[5].TypeIsMSAA());

    EXPECT_EQ(ModifierImageSourceFromID[18], misXYZImageXYZ);
    EXPECT_EQ(ModifierImageSourceFromID[3], misXZBallXZ);
    // The two tables must be inverse to each other, so looking up an ID and going back gives the
    // same ID. For the targets below, both tables are the identity.
    for (int i = 0; i < ModifierImageSourceCount; ++i)
        EXPECT_EQ(ModifierImageSourceID[ModifierImageSourceFromID[i]], i);
    for (int i = 0; i < ModifierImageTargetCount; ++i) {
        EXPECT_EQ(ModifierImageTargetID[i], i);
        EXPECT_EQ(ModifierImageTargetFromID[i], i);
    }

    EXPECT_NEAR(DefaultSceneDeviceStatus.S.Camera.Camera.Pos.z, -2.00539f, 1e-5);
    EXPECT_FLOAT_EQ(DefaultSceneDeviceStatus.S.FadeParametersStatus.NearPlane, 0.1f);
    EXPECT_FLOAT_EQ(DefaultSceneDeviceStatus.S.FadeParametersStatus.FarPlane, 100.0f);
    // The record holds a pointer to its own S part, which matters for the copy made further down.
    EXPECT_EQ(DefaultSceneDeviceStatus.SPtr, &DefaultSceneDeviceStatus.S);
    EXPECT_EQ(DefaultViewMatrix(3, 2), 2.0f);
    EXPECT_EQ(DefaultViewMatrix(0, 0), 1.0f);
    EXPECT_EQ(DefaultGlobalDeviceStatus.S.VideoDeviceToShow, -999999);
    EXPECT_EQ(DefaultLightDeviceStatus.LightType, ltDirectional);
    EXPECT_EQ(DefaultObjectDeviceStatus.SetParametersStatus.UsedMaskCoords[1], 0);
    EXPECT_EQ(DefaultObjectDeviceStatus.SetParametersStatus.UsedMaskCoords[2], -999999);
    EXPECT_EQ(DefaultObjectDeviceStatus.SetParametersStatus.UsedModifiers.Modifiers[9].Nr, -1);
    // Tracks start out assigned to the variable with their own number.
    EXPECT_EQ(DefaultObjectDeviceStatus.ShaderSetParameterStatus.ShaderTrackAssignedToShaderVar[19].DestVarID, 19);
    EXPECT_EQ(DefaultObjectDeviceStatus.FadeParametersStatus.MaskConfig[9].Scaling[1], 1.0f);
    EXPECT_EQ(DefaultModifierDeviceStatus.ImageAddressing[2], iaWrap);
    EXPECT_EQ(DefaultColormanagementShaderStatus.ContrastKnee_Master, 0.5f);
    EXPECT_EQ(FOURCC_DF24, MakeFourCC('D', 'F', '2', '4'));
    EXPECT_EQ(CubeFaceDirections[3].y, -1.0f);

    // Devices copy the defaults bytewise.
    const TMirevo_ObjectDeviceStatus copy = DefaultObjectDeviceStatus;
    EXPECT_EQ(std::memcmp(&copy, &DefaultObjectDeviceStatus, sizeof copy), 0);
    const TMirevo_CompleteSceneDeviceStatus scene = DefaultSceneDeviceStatus;
    // The copy's SPtr still points into DefaultSceneDeviceStatus. A copy that redirected it to its
    // own S would differ here, so code that changes a copy through SPtr must set it first.
    EXPECT_EQ(std::memcmp(&scene, &DefaultSceneDeviceStatus, sizeof scene), 0);

    Renderer_GlobalShutdown();
    EXPECT_TRUE(GlobalAntialiasingModes.empty());
}

TEST(RendererGlobalStartup, ModifierTableCheck) {
    // The builder inverts the table: good[1] is 0, so from[0] is 1, and good[2] is 3, so from[3]
    // is 2.
    const int32_t good[4] = {2, 0, 3, 1};
    int32_t from[4] = {};
    EXPECT_TRUE(BuildModifierFromIDTable(good, from, 4));
    EXPECT_EQ(from[0], 1);
    EXPECT_EQ(from[3], 2);
    // An ID that is negative, or past the table's length like the 5 below, leaves another ID
    // without an entry, so the build reports false.
    const int32_t gap[4] = {0, 1, -1, 3};
    EXPECT_FALSE(BuildModifierFromIDTable(gap, from, 4));
    const int32_t missing[3] = {0, 1, 5};
    EXPECT_FALSE(BuildModifierFromIDTable(missing, from, 3));
}

TEST(RendererGlobalStartup, RendererToolsLibraryLoadsAndUnloads) {
    QString boxText, boxCaption;
    int boxTimeOut = 0, endCode = -1, unloads = 0;
    bool loaded = false, loadOk = false;
    // Starts from the installed services and replaces only the four that concern the tools
    // library.
    TRendererServices r = RendererServices();
    // The text is an output: what is written here on failure must reappear in the message box.
    r.RendererToolsLoad = [&](QString& Text) {
        Text = loadOk ? "OK" : "LoadLibrary(ZEL_Renderer_Tools.so) failed";
        loaded = loadOk;
        return loadOk;
    };
    r.RendererToolsIsLoaded = [&] { return loaded; };
    r.RendererToolsUnload = [&] {
        ++unloads;
        loaded = false;
    };
    r.RendererToolsFileName = [] { return QStringLiteral("ZEL_Renderer_Tools.so"); };
    TWindowLayerServices windows;
    windows.MessageBox = [&](const QString& Text, const QString& Caption, int, int TimeOut) {
        boxText = Text;
        boxCaption = Caption;
        boxTimeOut = TimeOut;
        return 0;
    };
    // Only notes the exit code. The process goes on, so Renderer_GlobalStartup has to return by
    // itself after a failed load.
    windows.EndProcess = [&](int Code) { endCode = Code; };
    // The service functions refer to the locals above. The guards are declared after them and so
    // are destroyed first, which removes the functions before those locals end.
    StartupRendererGuard rendererGuard(r);
    StartupWindowLayerGuard windowsGuard(windows);

    // Another test may have left the table filled, so it is emptied to give the check after the
    // failed start-up a meaning.
    GlobalAntialiasingModes.clear();
    Renderer_GlobalStartup();
    EXPECT_EQ(endCode, 1);
    EXPECT_EQ(boxCaption, "Error: Missing or wrong file: ZEL_Renderer_Tools.so");
    EXPECT_EQ(boxText,
              "Loading ZEL_Renderer_Tools.so FAILED: LoadLibrary(ZEL_Renderer_Tools.so) failed\r\nPlease reinstall "
              "mirevo");
    EXPECT_EQ(boxTimeOut, 20000);
    EXPECT_TRUE(GlobalAntialiasingModes.empty());  // nothing more of the start-up ran

    // The same process can start up again once the library loads; endCode is set back to show that
    // no exit is asked for this time.
    loadOk = true;
    endCode = -1;
    Renderer_GlobalStartup();
    EXPECT_EQ(endCode, -1);
    EXPECT_EQ(GlobalAntialiasingModes.size(), 28u);
    Renderer_GlobalShutdown();
    EXPECT_EQ(unloads, 1);
    // The first shutdown cleared the loaded state, so a second one finds no library and does not
    // unload again.
    Renderer_GlobalShutdown();
    EXPECT_EQ(unloads, 1);
}
