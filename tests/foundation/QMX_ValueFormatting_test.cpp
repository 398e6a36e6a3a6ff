/*
 * Checks the functions that turn numbers, times, positions, volumes and colours into text or into
 * other units, mostly through tables of a computed value and its expected result. The tables
 * concentrate on the edges: rounding, signs, padding, the ends of the integer range, and input
 * that is refused. Colours and window rectangles also depend on process-wide services, so those
 * tests install a hook, compare, and reset the services for the tests that follow. The last test
 * changes the global time format on one thread while another formats with it.
 */
#include "foundation/QMX_ValueFormatting.h"

#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>

namespace {

// Actual is computed while the table is being built, so all calls of a table have run before its
// first comparison.
struct TextCase {
    QString Actual;
    const char* Expected;
};

// Comparing as std::string makes a failure print readable text. EXPECT goes on after a mismatch,
// so one run shows all wrong rows with their index.
void ExpectTexts(const std::vector<TextCase>& Cases) {
    for (size_t i = 0; i < Cases.size(); ++i)
        EXPECT_EQ(Cases[i].Actual.toStdString(), Cases[i].Expected) << "case " << i;
}

// The second argument limits the significant digits and the third sets the decimals: 1.23456 with
// 3 and 5 is cut to 1.23 and filled up to "1.23000". A value that rounds to zero loses its minus
// sign, and 1.5e20, too long for 12 digits, changes to exponent form.
TEST(ValueFormatting, FixedPointTexts) {
    ExpectTexts({
        // rounding half away from zero on the exact value, precision limits digits
        {FloatToFixedText(2.5, 15, 0), "3"},
        {FloatToFixedText(-2.5, 15, 0), "-3"},
        {FloatToFixedText(0.125, 15, 2), "0.13"},
        {FloatToFixedText(0.004, 15, 2), "0.00"},
        {FloatToFixedText(-0.004, 15, 2), "0.00"},
        {FloatToFixedText(0.006, 15, 2), "0.01"},
        {FloatToFixedText(99.996, 15, 2), "100.00"},
        {FloatToFixedText(1.23456, 3, 5), "1.23000"},
        {FloatToFixedText(double(2.1f), 12, 2), "2.10"},
        {FloatToFixedText(1.5e20, 12, 2), "1.5E20"},
        {FloatToFixedText(std::numeric_limits<double>::infinity(), 12, 2), "INF"},
    });
}

TEST(ValueFormatting, FloatTexts) {
    ExpectTexts({
        {FloatToStrTrim(2.5f, true, 1, false), "2.5"},
        {FloatToStrTrim(2.0f, true, 1, false), "2.0"},
        {FloatToStrTrim(1.5f, true, 2, false), "01.50"},
        {FloatToStrTrim(2.25f, true, 2, false), "02.25"},
        {FloatToStrTrim(1.5f, true, 3, false), "001.500"},
        {FloatToStrTrim(12.5f, true, 4, false), "12.5000"},
        {FloatToStrTrim(-1.5f, true, 2, false), "-1.50"},
        {FloatToStrTrim(7.0f, true, 0, false), "7"},
        // edit form
        {FloatToStrTrim(1.5f, false, 2, false), "001.50"},
        {FloatToStrTrim(-1.5f, false, 2, false), "-001.50"},
        // short form
        {FloatToStrShort(3.0f, 3), "3.0"},
        {FloatToStrShort(3.25f, 3), "3.25"},
        {FloatToStrShort(0.0005f, 5), "0.0005"},
        {FloatToStrShort(10.0f, 2), "10.0"},
        // leading zeros
        {FloatToStrLeadingZeros(1.5f, 3, 2), "001.50"},
        {FloatToStrLeadingZeros(-1.5f, 3, 2), "-001.50"},
        {FloatToStrLeadingZeros(1234.5f, 2, 1), "1234.5"},
        {FloatToStrLeadingZeros(5.0f, 3, 0), "005"},
    });
}

// Eight digits are a minimum: a ninth widens the text instead of being cut. The smallest int64_t
// has no positive counterpart in its own type, so its sign cannot be removed by plain negation.
TEST(ValueFormatting, IntegerTexts) {
    ExpectTexts({
        {IntToStr8DigitsDots(1234), "00.001.234"},
        {IntToStr8DigitsDots(-5), "-00.000.005"},
        {IntToStr8DigitsDots(0), "00.000.000"},
        {IntToStr8DigitsDots(123456789), "123.456.789"},
        {IntToStrGrouped(0), "0"},
        {IntToStrGrouped(999), "999"},
        {IntToStrGrouped(1234567), "1.234.567"},
        {IntToStrGrouped(-1234), "-1.234"},
        {IntToStrGrouped(std::numeric_limits<int64_t>::min()), "-9.223.372.036.854.775.808"},
    });
}

// Shorter formats cut and do not round: 456 ms become "45" and -999 ms become "-0.99". Formats
// without hours or minutes leave those parts out instead of adding them to the next field. Hours
// have no upper bound.
TEST(ValueFormatting, TimeTexts) {
    const int64_t ms = 3723456;  // 1:02:03.456
    ExpectTexts({
        {MSToTimeStrFormat(ms, 0), "1:02:03.456"},
        {MSToTimeStrFormat(ms, 1), "1:02:03.45"},
        {MSToTimeStrFormat(ms, 2), "1:02:03"},
        {MSToTimeStrFormat(ms, 3), "02:03"},
        {MSToTimeStrFormat(ms, 4), "02:03.456"},
        {MSToTimeStrFormat(ms, 5), "02:03.45"},
        {MSToTimeStrFormat(ms, 6), "3.45"},
        {MSToTimeStrFormat(-999, 6), "-0.99"},
        {MSToTimeStrFormat(ms, 7), "unknown format"},
        {MSToTimeStr(62345), "0:01:02.345"},
        {MSToTimeStr(100LL * 3600000), "100:00:00.000"},
        {MSToTimeStr(std::numeric_limits<int64_t>::min()), "-2562047788015:12:55.808"},
    });
}

TEST(ValueFormatting, PositionTexts) {
    // The largest int64_t divided by 1000. A position beyond it would overflow when multiplied by
    // 1000 to get milliseconds, so the text names the bound with "> " or "< -" instead, in the
    // sample format too.
    constexpr int64_t limit = 9223372036854775;
    ExpectTexts({
        {PositionToStr(48000, 48000, ZeitFormatMS, false), "00.001.000ms"},
        {PositionToStr(48000, 48000, ZeitFormatSamples, false), "00.048.000"},
        {PositionToStr(252000, 48000, ZeitFormatHMSHS, false), "0:00:05.250"},
        {PositionToStr(252000, 48000, ZeitFormatHMSHS, true), "5.250"},
        {PositionToStr(-252000, 48000, ZeitFormatHMSHS, true), "-5.250"},
        {PositionToStr(-48000, 48000, ZeitFormatMS, false), "-00.001.000ms"},
        {PositionToStr(0, 48000, ZeitFormatHMSHS, true), "000"},
        {PositionToStr(limit + 1, 1000, ZeitFormatSamples, false), "> 9.223.372.036.854.775"},
        {PositionToStr(std::numeric_limits<int64_t>::min(), 1000, ZeitFormatSamples, false),
         "< -9.223.372.036.854.775"},
        {PositionToStr(limit + 1, 1000, ZeitFormatSamples, true), "> 9.223.372.036.854.775"},
        // a missing sample rate counts as one sample a second instead of dividing by zero
        {PositionToStr(5, 0, ZeitFormatHMSHS, false), "0:00:05.000"},
    });
}

TEST(ValueFormatting, VolumeScale) {
    struct Case {
        int Actual;
        int Expected;
    };
    // 1024 is full volume, 100 % and 0 dB. 15 is 1.46 % and gives 1; 1 % is 10.24 and gives 10; -6
    // dB is 1024 * 0.5012 = 513.2 and gives 513. 1000 dB is far beyond int and stops at its
    // maximum. A factor of 0 has no logarithm and shares the floor of -10000 with 0.001.
    const Case cases[] = {
        {VolumeToPercent(1024), 100},
        {VolumeToPercent(512), 50},
        {VolumeToPercent(0), 0},
        {VolumeToPercent(5), 0},
        {VolumeToPercent(15), 1},
        {PercentToVolume(100), 1024},
        {PercentToVolume(50), 512},
        {PercentToVolume(1), 10},
        {DBToVolume(0), 1024},
        {DBToVolume(-6), 513},
        {DBToVolume(-12), 257},
        {DBToVolume(1000), std::numeric_limits<int>::max()},
        {FactorToLogLevel(0.001), -10000},
        {FactorToLogLevel(0), -10000},
        {FactorToLogLevel(1.0), 0},
        {FactorToLogLevel(2.718281828459045), 1447},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].Actual, cases[i].Expected) << "case " << i;

    // Silence has no finite decibel value. The number uses -10000 for it and the text below "-inf.
    // dB".
    EXPECT_DOUBLE_EQ(VolumeToDB(0), -10000);
    EXPECT_NEAR(VolumeToDB(512), -6.0206, 1e-4);
    EXPECT_FLOAT_EQ(LogLevelToFactor(0), 1.0f);
    // On the way back 1447 units are one step of the natural logarithm, so 1447 gives e.
    EXPECT_FLOAT_EQ(LogLevelToFactor(1447), 2.7182817f);

    ExpectTexts({
        {VolumeToDBStr(0), "-inf. dB"},
        {VolumeToDBStr(1024), "0.00 dB"},
        {VolumeToDBStr(512), "-6.02 dB"},
        {VolumeToDBStr(2048), "6.02 dB"},
    });
}

TEST(ValueFormatting, DecibelTextsReadBack) {
    struct Case {
        const char* Text;
        int Volume;
    };
    // The unit and the spaces around the text are optional. The result is rounded: 6.02 dB comes
    // to 2047.86 and must give 2048, not 2047.
    const Case cases[] = {
        {"0.00 dB", 1024}, {"-6.02 dB", 512}, {"6.02dB", 2048}, {" -12 ", 257}, {"-inf. dB", 0},
    };
    for (const Case& c : cases) {
        int volume = -1;
        EXPECT_TRUE(DBStrToVolume(QString::fromLatin1(c.Text), volume));
        EXPECT_EQ(volume, c.Volume) << c.Text;
    }
    // a text that is no volume is refused and changes nothing
    for (const char* text : {"abc dB", "", "1,5 dB", " dB", "nan dB"}) {
        // A value no case would produce, so a write to the output on refusal is noticed.
        int volume = 777;
        EXPECT_FALSE(DBStrToVolume(QString::fromLatin1(text), volume)) << text;
        EXPECT_EQ(volume, 777) << text;
    }
    for (int v : {1, 100, 512, 1024, 2000}) {
        int back = -1;
        DBStrToVolume(VolumeToDBStr(v), back);
        // The text has only two decimals, so the volume comes back with a small error. The
        // tolerance grows with the value: 1 for a volume of 1, 11 for 2000.
        EXPECT_NEAR(back, v, v / 200 + 1) << v;
    }
}

TEST(ValueFormatting, Colours) {
    // system colours resolve through the installed resolver, plain ones stay
    EXPECT_EQ(ColorToRGBValue(0x123456), 0x123456);
    // The low byte is the index of the system colour, here 27. No resolver is set yet, so the
    // standard colour comes back.
    EXPECT_EQ(ColorToRGBValue(TColor(0xFF00001B)), 0xEAD1B9);
    // Starts from a copy of the installed services, so only the colour resolver changes.
    TWindowLayerServices windows = WindowLayerServices();
    windows.SystemColor = [](int Index) -> std::optional<int32_t> {
        if (Index == 2) return std::nullopt;
        return Index == 27 ? 0x00FFFFFF : 0;
    };
    SetWindowLayerServices(windows);
    EXPECT_EQ(ColorToRGBValue(TColor(0xFF00001B)), 0xFFFFFF);
    // no colour of the style's: the standard one
    EXPECT_EQ(ColorToRGBValue(TColor(0xFF000002)), 0xD1B499);

    // TColor keeps red in the lowest byte, the result keeps it above green and blue: 0x123456
    // becomes 0x563412 below the alpha byte.
    EXPECT_EQ(ColorToAlphaColor(0x0000FF, 0xFF), 0xFFFF0000u);
    EXPECT_EQ(ColorToAlphaColor(0x123456, 0x80), 0x80563412u);

    // towards white, towards black, inside the range, component clamp; alpha stays
    EXPECT_EQ(ClampColorBrightness(0x7F000000u, 50, 80, 0, 255), 0x7F7F7F7Fu);
    EXPECT_EQ(ClampColorBrightness(0xFFFFFFFFu, 0.5, 0.8, 0, 255), 0xFFCDCDCDu);
    EXPECT_EQ(ClampColorBrightness(0x00808080u, 0.2, 0.9, 0, 255), 0x00808080u);
    EXPECT_EQ(ClampColorBrightness(0x00FF0010u, 0, 1, 0x20, 0xE0), 0x00E02020u);

    // a white caption is darkened to 80 % (255 - Trunc(255 * 0.1999...)), the standard
    // caption colour a little
    UpdateHighlightColor();
    EXPECT_EQ(GlobalHighlightColor, 0xCDCDCD);
    SetWindowLayerServices({});
    UpdateHighlightColor();
    // The standard colour 0xEAD1B9 is red 185, green 209, blue 234; each part ends up 3 or 4
    // lower.
    EXPECT_EQ(GlobalHighlightColor, TColor(182 | (205 << 8) | (230 << 16)));
}

TEST(ValueFormatting, WindowRectHook) {
    const QRect r(10, 20, 300, 200);
    EXPECT_EQ(ApplyWindowRectHook(r), r);
    TVisualOutputServices output;
    output.WindowRect = [](const QRect& R) { return R.translated(1920, 0); };
    SetVisualOutputServices(output);
    EXPECT_EQ(ApplyWindowRectHook(r), QRect(1930, 20, 300, 200));
    // The services are global, so a hook left in place would move the rectangles of later tests.
    SetVisualOutputServices({});
}

}  // namespace

// The settings dialog sets the time format on the main thread while other
// threads (the renderer's overlay, the link's windows) format positions with
// it: a race ThreadSanitizer reports unless the setting is atomic.
TEST(ValueFormatting, TheTimeFormatMayBeSetWhileAnotherThreadFormats) {
    const TZeitFormat saved = GlobalZeitFormat;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) EXPECT_FALSE(PositionToStr(12345678, 10000000, GlobalZeitFormat, false).isEmpty());
    });
    for (int i = 0; i < 2000; ++i) GlobalZeitFormat = i % 2 ? ZeitFormatMS : ZeitFormatHMSHS;
    done = true;
    // The reader has to end before the saved format returns and before done, which it reads by
    // reference, goes out of scope.
    reader.join();
    GlobalZeitFormat = saved;
}
