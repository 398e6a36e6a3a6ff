// The DLSS manager and its instances against a recording stand-in of the
// renderer-tools library's NGX entry points: which exports are called, in
// which order and with what; the instance list; the render sizes; and the
// anti-aliasing modes offered from what NGX reports.

#include "RendererCoreFixture.h"
#include "support/TestLog.h"

#include "renderer_core/QMX_D3D_Renderer_DLSS.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"

#include <QStringList>

#include <cstring>
#include "support/RendererTestPeer.h"

namespace {

using rendertest::RendererTest;

// What the stand-in library was asked, one line per call.
QStringList& NgxCalls() {
    // The recording lambdas capture nothing, so they reach this one process-wide list through the
    // function. It is returned by reference because the tests clear it and compare it in place.
    static QStringList calls;
    return calls;
}
// Source of the feature handles. It is not reset between tests, so expectations name handles
// relative to its current value instead of as fixed numbers.
int gFeatureCounter = 0;
// Only the address is used, as a parameter block that is not null; the value is never read.
int gParams = 0;

void InstallRecordingNgx() {
    NgxCalls().clear();
    // The device is written as a decimal number and never dereferenced, so tests can pass made-up
    // pointers: 0xA0 is recorded as "Init 160".
    ZEL_Renderer_Tools_nvSDK_NGX_Init = [](void* Device, const char16_t*) {
        NgxCalls().append(QStringLiteral("Init ") + QString::number(quintptr(Device)));
        return int32_t(1);
    };
    ZEL_Renderer_Tools_nvSDK_NGX_Release = [] {
        NgxCalls().append(QStringLiteral("Release"));
        return int32_t(1);
    };
    // Writes into the buffer the caller supplies. It leaves no line in the record, so looking up a
    // message does not disturb the expected call lists.
    ZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage = [](int32_t Result, char16_t** Text) {
        const std::u16string m = u"NGX[" + QString::number(Result).toStdU16String() + u"]";
        std::memcpy(*Text, m.data(), m.size() * sizeof(char16_t));
        return int32_t(1);
    };
    // Clears the caller's pointer, so a later query through it would be given a block again.
    ZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter = [](void** Parameters) {
        NgxCalls().append(QStringLiteral("Release_Paramter"));
        *Parameters = nullptr;
        return int32_t(1);
    };
    // Records the handle's number, which lets a test match a release with the creation that handed
    // the handle out.
    ZEL_Renderer_Tools_nvSDK_NGX_Release_Feature = [](void** Feature) {
        NgxCalls().append(QStringLiteral("Release_Feature ") + QString::number(quintptr(*Feature)));
        return int32_t(1);
    };
    // Performance, balanced and quality are offered; the ultra modes not.
    ZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings =
        [](void** Parameters, uint32_t W, uint32_t H, int32_t Quality, uint32_t* OptW, uint32_t* OptH, uint32_t* MaxW,
           uint32_t* MaxH, uint32_t* MinW, uint32_t* MinH, float* Sharpness) {
            // The block is handed out on the first query and kept by later ones that pass the same
            // pointer. This comes before the quality check, so even a refused mode leaves the
            // caller with a block to release.
            if (!*Parameters) *Parameters = &gParams;
            NgxCalls().append(QStringLiteral("QueryOptimalSettings %1x%2 q%3").arg(W).arg(H).arg(Quality));
            // Qualities 0 to 2 go on to report sizes; 3 and 4 return here with the output sizes
            // and sharpness untouched.
            if (Quality > 2) return int32_t(0xBAD0000Cu);
            *OptW = 1280, *OptH = 720, *MinW = 640, *MinH = 360, *MaxW = 1920, *MaxH = 1080;
            *Sharpness = 0.25f;
            return int32_t(1);
        };
    // Handles count up from 1, so a created feature never has a null handle and two creations can
    // be told apart in the record.
    ZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature = [](void*, void** Feature, void**, uint32_t RW,
                                                                 uint32_t RH, uint32_t OW, uint32_t OH, int32_t,
                                                                 uint8_t, float, uint8_t, uint8_t, int32_t Quality) {
        NgxCalls().append(
            QStringLiteral("InitializeDLSSFeature %1x%2 -> %3x%4 q%5").arg(RW).arg(RH).arg(OW).arg(OH).arg(Quality));
        *Feature = reinterpret_cast<void*>(quintptr(++gFeatureCounter));
        return int32_t(1);
    };
    ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate = [](void*, void** Feature, void**, void* Color, void* Output, void*,
                                                    void*, void*, uint32_t W, uint32_t H, uint8_t Reset,
                                                    float Sharpness, float, float, float MVX, float MVY) {
        // Colour, output and feature are recorded as numbers, so swapped arguments show up in the
        // text, as in "color5 out7".
        NgxCalls().append(QStringLiteral("Evaluate f%1 color%2 out%3 %4x%5 r%6 s%7 mv%8,%9")
                              .arg(quintptr(*Feature))
                              .arg(quintptr(Color))
                              .arg(quintptr(Output))
                              .arg(W)
                              .arg(H)
                              .arg(Reset)
                              .arg(double(Sharpness))
                              .arg(double(MVX))
                              .arg(double(MVY)));
        return int32_t(1);
    };
}

// A null entry is how the binding looks when the library offers no such export.
void RemoveRecordingNgx() {
    ZEL_Renderer_Tools_nvSDK_NGX_Init = nullptr;
    ZEL_Renderer_Tools_nvSDK_NGX_Release = nullptr;
    ZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage = nullptr;
    ZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter = nullptr;
    ZEL_Renderer_Tools_nvSDK_NGX_Release_Feature = nullptr;
    ZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings = nullptr;
    ZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature = nullptr;
    ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate = nullptr;
}

class RendererDLSS : public ::testing::Test {
protected:
    void SetUp() override { InstallRecordingNgx(); }
    void TearDown() override { RemoveRecordingNgx(); }
};

TEST_F(RendererDLSS, WithoutNGXEveryInstanceOperationAnswersNoInterface) {
    // Undoes what SetUp installed, so the manager meets unassigned exports from its construction
    // on.
    RemoveRecordingNgx();
    zeltest::LogCapture log;
    TZEL_Renderer_DLSS_Manager manager;
    EXPECT_FALSE(manager.DLSS_Init(reinterpret_cast<void*>(1), QStringLiteral("/tmp")));
    EXPECT_TRUE(
        zeltest::LogCapture::Contains(QStringLiteral("Init: FAILED: Function nvSDK_NGX_DLSS_Init() not assigned")));
    // Without the message export the manager builds the text itself and prints the code as an
    // unsigned decimal: 0xBAD00007 is 3134193671, where a signed print would be negative.
    EXPECT_EQ(manager.NVSDK_NGX_ErrorMessage(0xBAD00007u),
              QStringLiteral("DLSS not available (ngxResult: 3134193671)"));
    // Creating an instance needs no NGX; only the operations on it do.
    TZEL_Renderer_DLSS_Instance* instance = nullptr;
    ASSERT_TRUE(manager.Instance_Create(instance, QStringLiteral("probe")));
    EXPECT_EQ(instance->DLSS_QueryOptimalSettings(1920, 1080), E_NOINTERFACE);
    // No output size has been queried here either, yet the answer is E_NOINTERFACE and not the
    // E_INVALIDARG given when the exports exist: the missing export is reported first.
    EXPECT_EQ(instance->DLSS_CreateFeature(nullptr, NVSDK_NGX_PerfQuality_Value_MaxPerf, 1, 0, false, 1, false, false),
              E_NOINTERFACE);
    EXPECT_TRUE(manager.Instance_FreeAndNil(instance));
    // Freeing again through the same variable is answered with false.
    EXPECT_FALSE(manager.Instance_FreeAndNil(instance));
}

TEST_F(RendererDLSS, TheManagerCallsTheExportsByNameInTheirOrder) {
    zeltest::LogCapture log;
    // Held by pointer so the test can destroy the manager midway and then read what its
    // destruction recorded.
    auto manager = std::make_unique<TZEL_Renderer_DLSS_Manager>();
    void* deviceA = reinterpret_cast<void*>(0xA0);
    void* deviceB = reinterpret_cast<void*>(0xB0);
    ASSERT_TRUE(manager->DLSS_Init(deviceA, QStringLiteral("/tmp")));
    // The same device again succeeds without calling NGX, while the other device below first
    // releases and then initialises anew. Three calls therefore leave three lines: Init 160
    // (0xA0), Release, Init 176 (0xB0).
    EXPECT_TRUE(manager->DLSS_Init(deviceA, QStringLiteral("/tmp")));
    EXPECT_TRUE(manager->DLSS_Init(deviceB, QStringLiteral("/tmp")));
    EXPECT_EQ(NgxCalls(),
              (QStringList{QStringLiteral("Init 160"), QStringLiteral("Release"), QStringLiteral("Init 176")}));
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Release: NGX[1]")));
    // The list compared at the end starts from here.
    NgxCalls().clear();

    // IDs count up and are never reused.
    TZEL_Renderer_DLSS_Instance *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    manager->Instance_Create(a, QStringLiteral("a"));
    manager->Instance_Create(b, QStringLiteral("b"));
    manager->Instance_Create(c, QStringLiteral("c"));
    // The IDs are strings, so this joins "0", "1" and "2" instead of adding them.
    EXPECT_EQ(a->InstanceID() + b->InstanceID() + c->InstanceID(), QStringLiteral("012"));
    // A variable that already holds an instance is left as it is, and no ID is used up: the next
    // new instance gets 3.
    TZEL_Renderer_DLSS_Instance* same = a;
    EXPECT_TRUE(manager->Instance_Create(same, QStringLiteral("again")));
    EXPECT_EQ(same, a);
    EXPECT_TRUE(manager->Instance_FreeAndNil(b));
    manager->Instance_Create(d, QStringLiteral("d"));
    EXPECT_EQ(d->InstanceID(), QStringLiteral("3"));
    TZEL_Renderer_DLSS_Instance* found = nullptr;
    // Index and ID differ once b is gone: the list is a, c, d, so index 2 is d with ID 3, while ID
    // "2" is c.
    EXPECT_TRUE(manager->GetInstanceByIndx(found, 2));
    EXPECT_EQ(found, d);
    EXPECT_FALSE(manager->GetInstanceByIndx(found, 3));
    EXPECT_TRUE(manager->GetInstanceByID(found, QStringLiteral("2")));
    EXPECT_EQ(found, c);
    EXPECT_EQ(d->InstanceName(), QStringLiteral("DLSS_Instance[ID:3 Name:d]"));

    // A feature asked for before any query is refused.
    EXPECT_EQ(d->DLSS_CreateFeature(nullptr, NVSDK_NGX_PerfQuality_Value_MaxPerf, 1, 0, false, 1, false, false),
              E_INVALIDARG);
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("No output size set")), 1);

    // One call asks for all five modes in order, q0 to q4, and still returns S_OK although the
    // last two are refused.
    ASSERT_EQ(d->DLSS_QueryOptimalSettings(1920, 1080), S_OK);
    EXPECT_TRUE(d->GetPerfQualitySettings(NVSDK_NGX_PerfQuality_Value_Balanced)->Allowed);
    EXPECT_TRUE(d->GetPerfQualitySettings(NVSDK_NGX_PerfQuality_Value_Balanced)->Allowed_Dynamic);
    EXPECT_FALSE(d->GetPerfQualitySettings(NVSDK_NGX_PerfQuality_Value_UltraQuality)->Allowed);
    EXPECT_EQ(zeltest::LogCapture::CountContaining(
                  QStringLiteral("DLSS_Instance[ID:3 Name:d].DLSS_QueryOptimalSettings(1920x1080 @Max Quality): OK -> "
                                 "Optimum[1280x720] Min[640x360] Max[1920x1080] Sharpness[0.25]")),
              1);
    // The input size follows the scaling within the mode's limits.
    ASSERT_EQ(d->DLSS_CreateFeature(nullptr, NVSDK_NGX_PerfQuality_Value_MaxQuality, 2.0f, 0, false, 1, true, false),
              S_OK);
    // The optimal width 1280 times 2.0 would be 2560, which is cut to the maximum of 1920. The
    // scaling reported is the one reached, 1920 / 1280 = 1.5, not the one asked for.
    EXPECT_EQ(d->InputWidth(), 1920u);
    EXPECT_FLOAT_EQ(d->InputScaling(), 1.5f);
    // A second creation releases the live feature first.
    ASSERT_EQ(d->DLSS_CreateFeature(nullptr, NVSDK_NGX_PerfQuality_Value_MaxQuality, 0.25f, 0, false, 1, true, false),
              S_OK);
    // 1280 times 0.25 is 320, which is raised to the minimum of 640, so the scaling becomes 640 /
    // 1280 = 0.5.
    EXPECT_EQ(d->InputWidth(), 640u);
    EXPECT_FLOAT_EQ(d->InputScaling(), 0.5f);
    // Sharpness out of range takes the mode's, width 0 the feature's, motion
    // scales 0 become 1; the colour input goes before the output.
    EXPECT_EQ(d->DLSS_EvaluateFeature(nullptr, reinterpret_cast<void*>(7), reinterpret_cast<void*>(5), nullptr, nullptr,
                                      nullptr, 0, 0, true, 5.0f, 0, 0, 0, 0),
              S_OK);
    // Instances a, c and d are still alive, so their release has to be recorded before the
    // comparison below.
    manager.reset();
    // The refused creation left no line. The two features are the last two handles given out,
    // hence the counter minus one for the first and the counter itself for the second.
    const QStringList expected = {
        QStringLiteral("QueryOptimalSettings 1920x1080 q0"),
        QStringLiteral("QueryOptimalSettings 1920x1080 q1"),
        QStringLiteral("QueryOptimalSettings 1920x1080 q2"),
        QStringLiteral("QueryOptimalSettings 1920x1080 q3"),
        QStringLiteral("QueryOptimalSettings 1920x1080 q4"),
        QStringLiteral("InitializeDLSSFeature 1920x1080 -> 1920x1080 q2"),
        QStringLiteral("Release_Feature %1").arg(gFeatureCounter - 1),
        QStringLiteral("InitializeDLSSFeature 640x360 -> 1920x1080 q2"),
        QStringLiteral("Evaluate f%1 color5 out7 640x360 r1 s0.25 mv1,1").arg(gFeatureCounter),
        // Freeing the manager frees its instances with their feature and
        // parameter block (the others never had one).
        QStringLiteral("Release_Paramter"),
        QStringLiteral("Release_Feature %1").arg(gFeatureCounter),
    };
    EXPECT_EQ(NgxCalls(), expected);
}

TEST_F(RendererTest, DLSSModesAreOfferedAsNGXReportsThemForTheOutputSize) {
    InstallRecordingNgx();
    // The mode list is shared by the whole program. It is rebuilt from empty here and put back at
    // the end, so other tests find it unchanged.
    const auto saved = GlobalAntialiasingModes;
    GlobalAntialiasingModes.clear();
    AntialiasingModes_Init();
    MakeRenderer(false);
    ASSERT_TRUE(Renderer->DLSS_Manager()->DLSS_Init(reinterpret_cast<void*>(1), QStringLiteral("/tmp")));
    // Sample counts 1 and 4 are set by hand as there is no device to ask. They give AA:OFF and
    // MSAA:4x, and only 4x is combined with the four DLSS modes, which makes ten names in all.
    RendererPeer::FDXGI_SampleDescS_MSAA_Supported(*Renderer) = {{1, 0}, {4, 0}};
    Renderer->CheckAvailableAntialiasingModes();
    // Names are gathered in list order, so the comparison checks the order of the modes as well as
    // their availability.
    QStringList offered;
    for (const TQMX_Renderer_AntialiasingMode& m : Renderer->AntialiasingModes())
        if (m.Available) offered << m.Name;
    // Auto needs performance, balanced and quality; the ultra modes are not
    // reported; multisampling counts as the device has it.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("AA:OFF"), QStringLiteral("MSAA:4x"), QStringLiteral("DLSS:A"),
                                    QStringLiteral("DLSS:P"), QStringLiteral("DLSS:B"), QStringLiteral("DLSS:Q"),
                                    QStringLiteral("MSAA:4x DLSS:A"), QStringLiteral("MSAA:4x DLSS:P"),
                                    QStringLiteral("MSAA:4x DLSS:B"), QStringLiteral("MSAA:4x DLSS:Q")}));
    // The probe instance is gone again.
    EXPECT_FALSE(Renderer->DLSS_Manager()->DLSS_Active());
    Renderer.reset();
    GlobalAntialiasingModes = saved;
    RemoveRecordingNgx();
}

}  // namespace
