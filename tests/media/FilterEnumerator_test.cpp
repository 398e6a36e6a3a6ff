// The filter enumerators' lists of the media library's element factories:
// read ahead at start-up, the same as a listing read on the spot, and read
// again once the registry has changed, with the name and class orders sorted
// along; the capture devices probed ahead.

#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "platform/media/PlatformMedia.h"

#include <gst/gst.h>

#include <QScopeGuard>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace DShow;

namespace {

bool EnumeratorLists(const TDSFilterEnumerator& E, const QString& Factory) {
    for (int i = 0; i < E.CountFilters(); ++i)
        if (E.FactoryName(i) == Factory) return true;
    return false;
}

// The listing's orders against stable sorts on the spot: by name ignoring
// case, and by the classes' stored texts.
void ExpectOrdersSortedOnTheSpot(const TDSFilterEnumerator& E) {
    ASSERT_NE(E.NameOrder(), nullptr);
    ASSERT_NE(E.ClassOrder(), nullptr);
    std::vector<int> Names(size_t(E.CountFilters())), Classes(size_t(E.CountFilters()));
    for (int i = 0; i < E.CountFilters(); ++i) Names[size_t(i)] = Classes[size_t(i)] = i;
    std::stable_sort(Names.begin(), Names.end(),
                     [&E](int A, int B) { return E.FilterName(A).compare(E.FilterName(B), Qt::CaseInsensitive) < 0; });
    std::stable_sort(Classes.begin(), Classes.end(), [&E](int A, int B) {
        return StoredGuidText(E.FilterCLSID(A)) < StoredGuidText(E.FilterCLSID(B));
    });
    EXPECT_EQ(*E.NameOrder(), Names);
    EXPECT_EQ(*E.ClassOrder(), Classes);
}

// A device provider of one video source whose name counts the probes.
std::atomic<int> g_cameraProbes{0};

struct TTestCamera {
    GstDevice Parent;
};
struct TTestCameraClass {
    GstDeviceClass Parent;
};
G_DEFINE_TYPE(TTestCamera, zel_test_camera, GST_TYPE_DEVICE)
void zel_test_camera_class_init(TTestCameraClass*) {}
void zel_test_camera_init(TTestCamera*) {}

struct TTestCameraProvider {
    GstDeviceProvider Parent;
};
struct TTestCameraProviderClass {
    GstDeviceProviderClass Parent;
};
G_DEFINE_TYPE(TTestCameraProvider, zel_test_camera_provider, GST_TYPE_DEVICE_PROVIDER)

GList* ProbeTestCamera(GstDeviceProvider*) {
    const QByteArray Name = QStringLiteral("ZEL test camera %1").arg(++g_cameraProbes).toUtf8();
    GstCaps* Caps = gst_caps_new_empty_simple("video/x-raw");
    gpointer Device = g_object_new(zel_test_camera_get_type(), "display-name", Name.constData(), "device-class",
                                   "Video/Source", "caps", Caps, nullptr);
    gst_caps_unref(Caps);
    return g_list_append(nullptr, Device);
}

void zel_test_camera_provider_class_init(TTestCameraProviderClass* Class) {
    GstDeviceProviderClass* Provider = GST_DEVICE_PROVIDER_CLASS(Class);
    Provider->probe = ProbeTestCamera;
    gst_device_provider_class_set_static_metadata(Provider, "ZEL test cameras", "Video/Source", "One test camera",
                                                  "ZEL");
}
void zel_test_camera_provider_init(TTestCameraProvider*) {}

// Takes a factory a test registered out of the registry again, so that the
// tests after it (and a repeat of it) meet the registry without it.
void RemoveFromRegistry(const char* Name) {
    if (GstPluginFeature* F = gst_registry_lookup_feature(gst_registry_get(), Name)) {
        gst_registry_remove_feature(gst_registry_get(), F);
        gst_object_unref(F);
    }
}

QStringList TestCameras(const TDSFilterEnumerator& E) {
    QStringList Names;
    for (int i = 0; i < E.CountFilters(); ++i)
        if (E.FilterName(i).startsWith(QLatin1String("ZEL test camera"))) Names << E.FilterName(i);
    return Names;
}

}  // namespace

TEST(FilterEnumerator, ListingReadAheadMatchesTheRegistryAndFollowsItsChanges) {
    if (!InitPlatformMedia()) GTEST_SKIP() << "no media library";
    PrepareFilterListing();
    const TDSFilterEnumerator All(CLSID_LegacyAmFilterCategory);
    ASSERT_GT(All.CountFilters(), 0);
    // Every factory of the registry once, in the order of the factory names.
    GList* Features = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
    EXPECT_EQ(All.CountFilters(), int(g_list_length(Features)));
    gst_plugin_feature_list_free(Features);
    for (int i = 1; i < All.CountFilters(); ++i) EXPECT_LT(All.FactoryName(i - 1), All.FactoryName(i));
    const int Test = All.IndexOfCLSID(GuidFromName("filter:videotestsrc"));
    ASSERT_GE(Test, 0);
    EXPECT_EQ(All.FactoryName(Test), "videotestsrc");
    EXPECT_FALSE(All.FilterName(Test).isEmpty());
    ExpectOrdersSortedOnTheSpot(All);

    // The compressor categories hold the encoders of their kind only.
    const TDSFilterEnumerator Video(CLSID_VideoCompressorCategory);
    const TDSFilterEnumerator Audio(CLSID_AudioCompressorCategory);
    EXPECT_LT(Video.CountFilters(), All.CountFilters());
    EXPECT_FALSE(EnumeratorLists(Video, "videotestsrc"));
    EXPECT_FALSE(EnumeratorLists(Audio, "videotestsrc"));
    EXPECT_EQ(Video.NameOrder(), nullptr);
    EXPECT_EQ(Audio.ClassOrder(), nullptr);
    for (const TDSFilterEnumerator* E : {&Video, &Audio})
        for (int i = 0; i < E->CountFilters(); ++i) {
            GstElementFactory* F = gst_element_factory_find(E->FactoryName(i).toUtf8().constData());
            ASSERT_NE(F, nullptr);
            const QString Klass = QString::fromUtf8(gst_element_factory_get_metadata(F, GST_ELEMENT_METADATA_KLASS));
            gst_object_unref(F);
            EXPECT_TRUE(Klass.contains("Encoder")) << Klass.toStdString();
            EXPECT_TRUE(Klass.contains(E == &Video ? "Video" : "Audio")) << Klass.toStdString();
        }

    // A factory registered after the listing was read is in the next one.
    const QString Added = QStringLiteral("zelfilterlistingtestbin");
    EXPECT_FALSE(EnumeratorLists(All, Added));
    ASSERT_TRUE(gst_element_register(nullptr, Added.toUtf8().constData(), GST_RANK_NONE, GST_TYPE_BIN));
    const auto removeAdded = qScopeGuard([&Added] { RemoveFromRegistry(Added.toUtf8().constData()); });
    const TDSFilterEnumerator After(CLSID_LegacyAmFilterCategory);
    EXPECT_EQ(After.CountFilters(), All.CountFilters() + 1);
    const int At = After.IndexOfCLSID(GuidFromName("filter:" + Added));
    ASSERT_GE(At, 0);
    EXPECT_EQ(After.FactoryName(At), Added);
    ExpectOrdersSortedOnTheSpot(After);
}

// The capture devices probed ahead (on the media library's start-up thread)
// are taken by the first enumeration of their category instead of a probe of
// its own; every later enumeration probes again, and a probe ahead asked for
// after the first enumeration probes nothing, so no list probed ahead is
// taken late.
TEST(FilterEnumerator, CaptureDevicesProbedAheadServeTheFirstEnumerationOnly) {
    if (!InitPlatformMedia()) GTEST_SKIP() << "no media library";
    g_cameraProbes.store(0);
    ASSERT_TRUE(
        gst_device_provider_register(nullptr, "zeltestcameras", GST_RANK_PRIMARY, zel_test_camera_provider_get_type()));
    const auto removeCameras = qScopeGuard([] { RemoveFromRegistry("zeltestcameras"); });
    std::thread Ahead([] { PrepareCaptureDeviceListing(); });
    Ahead.join();
    ASSERT_EQ(g_cameraProbes.load(), 1);

    const TDSFilterEnumerator First(CLSID_VideoInputDeviceCategory);
    EXPECT_EQ(TestCameras(First), QStringList{"ZEL test camera 1"});
    EXPECT_EQ(g_cameraProbes.load(), 1);
    const TDSFilterEnumerator Second(CLSID_VideoInputDeviceCategory);
    EXPECT_EQ(TestCameras(Second), QStringList{"ZEL test camera 2"});

    PrepareCaptureDeviceListing();
    EXPECT_EQ(g_cameraProbes.load(), 2);
    TDSFilterEnumerator Third(CLSID_VideoInputDeviceCategory);
    EXPECT_EQ(TestCameras(Third), QStringList{"ZEL test camera 3"});
    Third.SelectGUIDCategory(CLSID_VideoInputDeviceCategory);
    EXPECT_EQ(TestCameras(Third), QStringList{"ZEL test camera 4"});
}
