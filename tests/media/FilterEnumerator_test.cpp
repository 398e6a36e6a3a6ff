// The filter enumerators' lists of the media library's element factories:
// read ahead at start-up, the same as a listing read on the spot, and read
// again once the registry has changed.

#include "platform/media/PlatformMedia.h"

#include <gst/gst.h>

#include <QString>

#include <gtest/gtest.h>

using namespace DShow;

namespace {

bool EnumeratorLists(const TDSFilterEnumerator& E, const QString& Factory) {
    for (int i = 0; i < E.CountFilters(); ++i)
        if (E.FactoryName(i) == Factory) return true;
    return false;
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

    // The compressor categories hold the encoders of their kind only.
    const TDSFilterEnumerator Video(CLSID_VideoCompressorCategory);
    const TDSFilterEnumerator Audio(CLSID_AudioCompressorCategory);
    EXPECT_LT(Video.CountFilters(), All.CountFilters());
    EXPECT_FALSE(EnumeratorLists(Video, "videotestsrc"));
    EXPECT_FALSE(EnumeratorLists(Audio, "videotestsrc"));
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
    const TDSFilterEnumerator After(CLSID_LegacyAmFilterCategory);
    EXPECT_EQ(After.CountFilters(), All.CountFilters() + 1);
    const int At = After.IndexOfCLSID(GuidFromName("filter:" + Added));
    ASSERT_GE(At, 0);
    EXPECT_EQ(After.FactoryName(At), Added);
}
