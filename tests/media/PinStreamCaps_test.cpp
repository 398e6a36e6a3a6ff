// Stream formats of pins: listing them for combo boxes, reading one, fixing
// a pin to one so that the graph negotiates it. Test sources of the media
// library stand in for capture devices.

#include "foundation/Global_Formatting.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace DShow;

namespace {

// Lists, reads and fixes the stream formats of two test sources, then lets a graph negotiate a
// fixed one. The list calls append to Strings and Objects in step, so the number in Objects
// belongs to the line at the same place in Strings. That number is the format index which
// GetPinStreamConfigCaps takes. The fixture makes new filters and empty lists for each test, so a
// test that fixes a format does not disturb the next.
class PinStreamCaps : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running. The bodies therefore use
    // Video and Audio without a null check of their own.
    void SetUp() override {
        if (!InitPlatformMedia()) GTEST_SKIP() << "no media library";
        Video = TDSFilter::CreateByFactory("videotestsrc");
        Audio = TDSFilter::CreateByFactory("audiotestsrc");
        if (!Video || !Audio) GTEST_SKIP() << "no test sources";
    }
    TDSFilterRef Video, Audio;
    QStringList Strings;
    std::vector<int> Objects;
};

// The first line stands for "no format" and carries -1, the formats count from 0: three formats
// give -1, 0, 1, 2. This fits a list filled by one call only. The ASSERT leaves just this helper,
// not the calling test.
void ExpectObjectsAreIndexes(const std::vector<int>& Objects) {
    ASSERT_FALSE(Objects.empty());
    EXPECT_EQ(Objects[0], -1);
    for (size_t i = 1; i < Objects.size(); ++i) EXPECT_EQ(Objects[i], int(i - 1));
}

}  // namespace

TEST_F(PinStreamCaps, VideoFormatsListedWithFrameTimeRange) {
    ASSERT_TRUE(AddPinStreamCapsToStrings(Video, Strings, Objects, TPinDirection::Output, false));
    // At least one format must follow "[None]"; otherwise the loop below would check nothing and
    // still pass.
    ASSERT_GE(Strings.size(), 2);
    EXPECT_EQ(Strings[0], "[None]");
    ExpectObjectsAreIndexes(Objects);
    EXPECT_EQ(Strings.size(), int(Objects.size()));
    for (int i = 1; i < Strings.size(); ++i) {
        EXPECT_TRUE(Strings[i].contains(" 640x480, I: ")) << Strings[i].toStdString();
        EXPECT_TRUE(Strings[i].endsWith("ms")) << Strings[i].toStdString();
    }
    // A list that has lines gets no second "[None]".
    const int Before = Strings.size();
    // The same lists go in again and only the formats are appended: 5 lines with 4 formats become
    // 9, which is 2 * 5 - 1.
    ASSERT_TRUE(AddPinStreamCapsToStrings(Video, Strings, Objects, TPinDirection::Output, false));
    EXPECT_EQ(Strings.size(), 2 * Before - 1);
    EXPECT_EQ(Strings.count("[None]"), 1);
}

TEST_F(PinStreamCaps, MissingFilterOrPinAddsNothingUseful) {
    // A null filter fails before the first line is written, while an existing filter without a
    // matching pin has already got its "[None]". The empty check must therefore stand before the
    // third call.
    EXPECT_FALSE(AddPinStreamCapsToStrings(nullptr, Strings, Objects, TPinDirection::Output, false));
    EXPECT_FALSE(AddPinStreamCapsWithBitrateToStrings(nullptr, Strings, Objects, TPinDirection::Output));
    EXPECT_TRUE(Strings.isEmpty());
    // No input pin: only the first line.
    EXPECT_FALSE(AddPinStreamCapsToStrings(Video, Strings, Objects, TPinDirection::Input, false));
    EXPECT_EQ(Strings, QStringList{"[None]"});
}

TEST_F(PinStreamCaps, AudioFormatsWithRateRangeAndDataRate) {
    ASSERT_TRUE(AddPinStreamCapsToStrings(Audio, Strings, Objects, TPinDirection::Output, true));
    ASSERT_GE(Strings.size(), 2);
    EXPECT_EQ(Strings[0], "[None]");
    EXPECT_TRUE(Strings[1].contains(" 2ch 48000Hz, I: ")) << Strings[1].toStdString();
    EXPECT_TRUE(Strings[1].endsWith("Hz")) << Strings[1].toStdString();

    // Fresh lists are needed, because a list that already has lines gets no "[None]" of its own.
    QStringList Rates;
    std::vector<int> RateObjects;
    ASSERT_TRUE(AddPinStreamCapsWithBitrateToStrings(Audio, Rates, RateObjects, TPinDirection::Output));
    ASSERT_GE(Rates.size(), 2);
    EXPECT_EQ(Rates[0], "[None]");
    ExpectObjectsAreIndexes(RateObjects);
    std::unique_ptr<TDSMediaType> Type;
    std::unique_ptr<TDSStreamCaps> Caps;
    ASSERT_EQ(GetPinStreamConfigCaps(Audio, TPinDirection::Output, 0, Type, Caps), S_OK);
    ASSERT_GT(Caps->AvgBytesPerSec, 0);
    // 48000 frames of 2 channels are 96000 samples a second, so the data rate must be a whole
    // multiple of that; 2-byte samples give 192000.
    EXPECT_EQ(Caps->AvgBytesPerSec % (48000 * 2), 0);
    EXPECT_EQ(Rates[1], MediaTypeToString(*Type) + " @" + IntToStrDots(Caps->AvgBytesPerSec) + "bps");
}

TEST_F(PinStreamCaps, ReadingOneFormatChecksTheIndex) {
    // Both pointers start filled so that the first failing call can be seen to empty them.
    std::unique_ptr<TDSMediaType> Type = std::make_unique<TDSMediaType>();
    std::unique_ptr<TDSStreamCaps> Caps = std::make_unique<TDSStreamCaps>();
    const int Count = int(Video->PinsOf(TPinDirection::Output).front()->StreamCaps().size());
    ASSERT_GT(Count, 0);
    // Count is one past the last index, and -1 is the number that the "[None]" line carries.
    for (int Bad : {Count, -1}) {
        EXPECT_EQ(GetPinStreamConfigCaps(Video, TPinDirection::Output, Bad, Type, Caps), E_INVALIDARG);
        EXPECT_FALSE(Type);
        EXPECT_FALSE(Caps);
    }
    EXPECT_EQ(GetPinStreamConfigCaps(nullptr, TPinDirection::Output, 0, Type, Caps), E_INVALIDARG);
    ASSERT_EQ(GetPinStreamConfigCaps(Video, TPinDirection::Output, Count - 1, Type, Caps), S_OK);
    EXPECT_EQ(Type->majortype, MEDIATYPE_Video);
    EXPECT_EQ(Type->Width, 640);
    EXPECT_LE(Caps->MinWidth, 640);
    EXPECT_GE(Caps->MaxWidth, 640);
    EXPECT_LT(Caps->MinFrameInterval, Caps->MaxFrameInterval);
}

TEST_F(PinStreamCaps, SetFormatIsNegotiatedByTheGraph) {
    // The size differs from the 640x480 of the listing, so the graph can only arrive at it through
    // the fixed format.
    const TDSMediaType Wanted = MediaTypeFromCaps(
        "video/x-raw, format=(string)Y42B, width=(int)176, height=(int)144, framerate=(fraction)12/1", false);
    EXPECT_EQ(SetPinStreamConfigFormat(nullptr, TPinDirection::Output, &Wanted), E_INVALIDARG);
    EXPECT_EQ(SetPinStreamConfigFormat(Video, TPinDirection::Output, nullptr), E_INVALIDARG);
    EXPECT_EQ(SetPinStreamConfigFormat(Video, TPinDirection::Input, &Wanted), E_INVALIDARG);
    const TDSMediaType Foreign = MediaTypeFromCaps("audio/x-raw, rate=(int)8000", false);
    // A complete request for a format the pin cannot produce gets its own error code, apart from
    // the one for missing arguments.
    EXPECT_EQ(SetPinStreamConfigFormat(Video, TPinDirection::Output, &Foreign), VFW_E_TYPE_NOT_ACCEPTED);

    // The format is fixed before the filter is connected, since negotiation happens when the graph
    // starts up.
    ASSERT_EQ(SetPinStreamConfigFormat(Video, TPinDirection::Output, &Wanted), S_OK);
    // The list still shows every format the pin can produce.
    EXPECT_TRUE(AddPinStreamCapsToStrings(Video, Strings, Objects, TPinDirection::Output, false));
    EXPECT_TRUE(Strings.last().contains(" 640x480")) << Strings.last().toStdString();

    TDSGraph Graph;
    auto Renderer = TDSFilter::CreateVideoRenderer();
    ASSERT_TRUE(Renderer);
    ASSERT_EQ(Graph.AddFilter(Video, "Source"), S_OK);
    ASSERT_EQ(Graph.AddFilter(Renderer, "Renderer"), S_OK);
    ASSERT_EQ(ConnectFilterToFilter(&Graph, Video, Renderer, true, false, false), S_OK);
    ASSERT_TRUE(Succeeded(Graph.Pause(5000)));
    // The caps are read while the graph is paused, because a stopped GStreamer element no longer
    // holds negotiated caps on its pads.
    const QString Negotiated = Video->PinsOf(TPinDirection::Output).front()->CurrentCaps();
    Graph.Stop();
    EXPECT_TRUE(Negotiated.contains("width=(int)176")) << Negotiated.toStdString();
    EXPECT_TRUE(Negotiated.contains("height=(int)144")) << Negotiated.toStdString();
    EXPECT_TRUE(Negotiated.contains("framerate=(fraction)12/1")) << Negotiated.toStdString();
    EXPECT_TRUE(Negotiated.contains("Y42B")) << Negotiated.toStdString();
}

TEST_F(PinStreamCaps, PreferredOutputFormatsOfAConfiguredFilter) {
    TDSFilterEnumerator DevEnum;
    int Index = -1;
    // The second condition ends the search at the first match; without a match Index stays -1 and
    // the ASSERT stops the test.
    for (int i = 0; i < DevEnum.CountFilters() && Index < 0; ++i)
        if (DevEnum.FactoryName(i) == "videotestsrc") Index = i;
    ASSERT_GE(Index, 0);
    TQMX_DShowFilterConfiguration C;
    C.FFilterIndex = Index;
    C.FFilterName = DevEnum.FilterName(Index);
    C.FPinIndex_PreferredVideoOut = 0;
    AddPreferredVideoOutCapsToStrings(&DevEnum, &C, Strings, Objects);
    ASSERT_GE(Strings.size(), 2);
    EXPECT_EQ(Strings[0], "None (-1)");
    ExpectObjectsAreIndexes(Objects);
    EXPECT_TRUE(Strings[1].contains(", I: ")) << Strings[1].toStdString();

    TVideoStreamConfigCaps Caps;
    TDSMediaType Type;
    // With 5 lines there are 4 formats, valid from 0 to 3, and this sets 4.
    C.FMediaFormatIndex_PreferredVideoOut = int(Strings.size()) - 1;  // one past the last format
    EXPECT_FALSE(GetPreferredVideoOutCaps(&DevEnum, &C, Caps, Type));
    C.FMediaFormatIndex_PreferredVideoOut = 0;
    ASSERT_TRUE(GetPreferredVideoOutCaps(&DevEnum, &C, Caps, Type));
    EXPECT_EQ(Type.Width, 640);
    // A wanted size outside the pin's range is fitted into it.
    C.FMediaFormatPreferredVideoOut_SourceX = 0;
    // 400000 units of 100 ns are 40 ms, which lies inside the range and must stay. The width of 0
    // above does not, and it becomes the largest size, not the smallest.
    C.FMediaFormatPreferredVideoOut_Frametime = 400000;
    AdjustConfigurationToVideoCaps(&C, Caps);
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_SourceX, Caps.MaxCroppingSizeX);
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_Frametime, 400000);

    // A pin index past the filter's pins lists nothing but the first line.
    QStringList None;
    std::vector<int> NoneObjects;
    C.FPinIndex_PreferredVideoOut = 5;
    AddPreferredVideoOutCapsToStrings(&DevEnum, &C, None, NoneObjects);
    EXPECT_EQ(None, QStringList{"None (-1)"});
    // The format index is still the valid 0, so the failure comes from the pin index alone.
    EXPECT_FALSE(GetPreferredVideoOutCaps(&DevEnum, &C, Caps, Type));
}
