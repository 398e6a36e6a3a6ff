// Position, time and sample conversions and the grid.

#include "TransportTestDoubles.h"

#include "foundation/QMX_ValueFormatting.h"

using namespace transporttest;

namespace {

// Checks the conversions between play positions, seconds, milliseconds, samples and time texts,
// and the snapping to the grid. A second is ten million positions, so one position is 100 ns and a
// millisecond is 10000. The plain number conversions are static and need no manager; the others
// read the mixer's sample rate, the global time format or the manager's grid, which each test sets
// first.
constexpr int64_t cConversionSecond = 10000000;

class Conversions : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        // The time texts depend on this global format, so it is fixed for the test and put back
        // before the base fixture is torn down.
        FSavedFormat = GlobalZeitFormat;
        GlobalZeitFormat = ZeitFormatHMSHS;
    }
    void TearDown() override {
        GlobalZeitFormat = FSavedFormat;
        TransportFixture::TearDown();
    }
    TZeitFormat FSavedFormat = ZeitFormatHMSHS;
};

}  // namespace

TEST(PositionUnits, NumericConversions) {
    using M = TGlobalMediaManager;
    struct TCase {
        const char* Name;
        int64_t Got;
        int64_t Expected;
    };
    // Truncation goes toward zero: -15000000 is -1.5 s and gives -1, where rounding down would
    // give -2. The currency rows round halves to the even number: 0.5 ms gives 0 and 1.5 ms gives
    // 2. In the long show, 1e13 positions times 192000 is 1.92e18, which still fits int64_t but is
    // past the range where a double holds every integer.
    const TCase cases[] = {
        {"seconds to position", M::SToPosition(3), 30000000},
        {"position to seconds truncates", M::PositionToS(-15000000), -1},
        {"seconds (float) rounded", M::SToPositionFloat(1.00000005), 10000000},
        {"ms to position", M::MSToPosition(int64_t(250)), 2500000},
        {"position to ms truncates", M::PositionToMS(-15000), -1},
        {"ms currency keeps four decimals", M::PositionToMSCurrency(250000000), 25000},
        {"ms currency half to even (down)", M::PositionToMSCurrency(5000), 0},
        {"ms currency half to even (up)", M::PositionToMSCurrency(15000), 2},
        {"position to samples", M::PositionToSample(cConversionSecond, 48000), 48000},
        {"position to samples, long show", M::PositionToSample(1000000 * cConversionSecond, 192000), 192000000000LL},
        {"samples to position", M::SampleToPosition(44100, 44100), cConversionSecond},
        {"samples at no rate", M::SampleToPosition(44100, 0), 0},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.Got, c.Expected) << c.Name;
    // These results are floating point and would lose their fraction in the table's integer
    // columns.
    EXPECT_EQ(M::PositionToSFloat(15000000), 1.5);
    EXPECT_EQ(M::MSToPosition(0.5), 5000.0);
}

TEST_F(Conversions, WaveMixerSamples) {
    Mixer->Settings.SampleRate = 48000;
    EXPECT_EQ(Manager->PositionToWaveMixerSample(cConversionSecond), 48000);
    EXPECT_EQ(Manager->WaveMixerSampleToPosition(24000), 5000000.0);
    // Without a sample rate the answer is 0 instead of a division by zero.
    Mixer->Settings.SampleRate = 0;
    EXPECT_EQ(Manager->WaveMixerSampleToPosition(24000), 0.0);
}

TEST_F(Conversions, TimeTexts) {
    EXPECT_EQ(Manager->PositionToTimeStr(-15000000, false), "-0:00:01.500");
    EXPECT_EQ(Manager->PositionToTimeStr(15000000, false), "0:00:01.500");
    // The fraction is rounded before the text is made; cut off, 14999999 would fall just short of
    // 1.500 s.
    EXPECT_EQ(Manager->PositionToTimeStr(14999999.6), "0:00:01.500");
    EXPECT_EQ(Manager->PositionToTimeStrInFormat(-25000000, ZeitFormatMS),
              "-" + PositionToStr(25000000, cConversionSecond, ZeitFormatMS, false));
    EXPECT_EQ(Manager->MSToTimeStr(250, false, true), "+0:00:00.250");
    EXPECT_EQ(Manager->MSToTimeStr(-250, false, true), "-0:00:00.250");
    EXPECT_EQ(Manager->PositionToTimeStr(15000000, true),
              PositionToStr(15000000, cConversionSecond, ZeitFormatHMSHS, true));

    EXPECT_EQ(Manager->TimeStrToPosition("0:01"), cConversionSecond);
    EXPECT_EQ(Manager->TimeStrToPosition("250ms"), 2500000);
    // Text that can't be read gives 0, the same as a real time of zero, so a caller can't tell
    // them apart by the result.
    EXPECT_EQ(Manager->TimeStrToPosition("no time"), 0);
    EXPECT_EQ(Manager->TimeStrToMS("1:02.5"), 62500);
    EXPECT_EQ(Manager->TimeStrToPositionD("0:00:00.100"), 1000000.0);
}

TEST_F(Conversions, GridSnapping) {
    struct TCase {
        double Length;
        int Offset;
        int64_t Position;
        int64_t Expected;
    };
    // The expected values follow from taking the distance to the offset in grid lengths, adding a
    // half and dropping the fraction. For 17500000 that is 1.5 + 0.5 = 2 lines, so 22500000. For
    // -20000000 it is -2.25 + 0.5 = -1.75, cut to -1, so -7500000.
    const TCase cases[] = {
        {1e7, 0, 14999999, 10000000},
        {1e7, 0, 15000000, 20000000},  // half-way goes to the later line
        {1e7, 0, 0, 0},
        {1e7, 2500000, 0, 2500000},  // below the origin: integer part toward zero
        {1e7, 2500000, -20000000, -7500000},
        {1e7, 2500000, 17500000, 22500000},
        {3.0, 0, 4, 3},
    };
    for (const TCase& c : cases) {
        Manager->SetGrid_Length(c.Length);
        Manager->SetGrid_Offset(c.Offset);
        EXPECT_EQ(Manager->GridPosition(c.Position), c.Expected) << c.Length << " " << c.Offset << " " << c.Position;
    }
}
