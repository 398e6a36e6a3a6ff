/*
 * Checks the text, number, time, path and colour helpers, mostly with tables of inputs and
 * expected results, and then the timing of window redraws. Parsers are given an output variable
 * with a known value, so the tests also fix what a failed call leaves in it. The redraw tests
 * replace the global timer with one that reads a variable and count calls through a replaced
 * window service. They take both away again at the end, because these are shared by the whole test
 * program.
 */
#include "foundation/Global_Formatting.h"

#include "foundation/Global_Log.h"
#include "services/WindowLayerServices.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace {

using zeltest::LogCapture;

QStringList logged() { return LogCapture::Texts(); }

}  // namespace

TEST(GlobalFormatting, GlobalTimeStrToMS) {
    // The sign covers the whole time: "-1:30" is -(60 + 30) s = -90000 ms. Digits after the
    // separator are a decimal fraction, so "1,25" is 1250 ms, not 1025. With the flag set, the
    // last colon starts the fraction: "00:01:02:500" is 62 s + 500 ms. Empty parts, a fourth part,
    // a sign inside and numbers too large for 64 bits are refused.
    const struct {
        const char* s;
        bool lastColonIsFraction;
        bool ok;
        int64_t ms;
    } cases[] = {
        {"1:02.5", false, true, 62500},
        {"12.345", false, true, 12345},
        {"1,25", false, true, 1250},
        {"-0:30", false, true, -30000},
        {"-1:30", false, true, -90000},
        {"-1.5", false, true, -1500},
        {"1:00:00", false, true, 3600000},
        {"Pos: 0:01:02.345 s", false, true, 62345},
        {"00:01:02:500", true, true, 62500},
        {"7", false, true, 7000},
        {":30", false, true, 30000},  // the scan starts at the first digit
        // No time: false, nothing raised.
        {"", false, false, 0},
        {"abc", false, false, 0},
        {"-", false, false, 0},
        {"12.", false, false, 0},
        {"1:2:3:4", false, false, 0},
        {"1:-30", false, false, 0},
        {"99999999999999999999", false, false, 0},
        {"9999999999999999:00:00", false, false, 0},
    };
    for (const auto& c : cases) {
        // An unlikely start value shows that a failed call leaves the output untouched.
        int64_t ms = 4711;
        EXPECT_EQ(GlobalTimeStrToMS(ms, c.s, c.lastColonIsFraction), c.ok) << c.s;
        EXPECT_EQ(ms, c.ok ? c.ms : 4711) << c.s;
    }
}

TEST(GlobalFormatting, GlobalTimeStrToPosition) {
    // Position units per second. "250ms" is therefore 0.25 * 10000000 = 2500000.
    const int64_t rate = 10000000;
    // The form decides the reading. A colon means a time and "ms" means milliseconds. A plain
    // number is a position already, with dots as thousands marks, so "1.000" is 1000; forceTime
    // turns "5" into 5 s. In "1.500ms" the dot also marks thousands, giving 1500 ms.
    const struct {
        const char* s;
        bool forceTime;
        bool ok;
        int64_t position;
    } cases[] = {
        {"250ms", false, true, 2500000}, {"1.000", false, true, 1000},       {"0:01", false, true, 10000000},
        {"5", true, true, 50000000},     {"-1:30", false, true, -900000000}, {"1.500ms", false, true, 15000000},
        {"abc", false, false, 0},        {"x:y", false, false, 0},
    };
    for (const auto& c : cases) {
        int64_t position = -7;
        EXPECT_EQ(GlobalTimeStrToPosition(position, rate, c.s, false, c.forceTime), c.ok) << c.s;
        EXPECT_EQ(position, c.ok ? c.position : -7) << c.s;
    }

    double d = -1;
    EXPECT_TRUE(GlobalTimeStrToPositionD(d, rate, "0:01.5"));
    EXPECT_DOUBLE_EQ(d, 15000000.0);
    // Another rate scales the same text differently: 0.25 s * 48000 = 12000.
    EXPECT_TRUE(GlobalTimeStrToPositionD(d, 48000, "250ms"));
    EXPECT_DOUBLE_EQ(d, 12000.0);
    EXPECT_TRUE(GlobalTimeStrToPositionD(d, rate, "1.234"));
    EXPECT_DOUBLE_EQ(d, 1234.0);
    EXPECT_FALSE(GlobalTimeStrToPositionD(d, rate, "none"));
    // Unlike the integer version, this one writes on failure: the 1234 from the call before is
    // replaced by 0.
    EXPECT_DOUBLE_EQ(d, 0.0);
}

TEST(GlobalFormatting, StrThousandToInt) {
    // Dots and commas are both dropped, so "-12,5" is -125 and not a fraction. Text without number
    // characters fails silently; text that looks like a number but can't be converted, such as
    // "-." or one beyond 64 bits, also logs.
    const struct {
        const char* s;
        bool ok;
        int64_t value;
        bool logs;
    } cases[] = {
        {"1.234.567", true, 1234567, false},
        {"-12,5", true, -125, false},
        {"Volume 1.024 units", true, 1024, false},
        {"abc", false, 0, false},
        {"", false, 0, false},
        {"-.", false, 0, true},
        {"99.999.999.999.999.999.999", false, 0, true},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        int64_t value = 0;
        EXPECT_EQ(StrThousand_to_Int(value, c.s), c.ok) << c.s;
        // The value is compared after success only; on failure this test makes no promise about
        // it.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.s;
        }
        EXPECT_EQ(!logged().isEmpty(), c.logs) << c.s;
    }
    LogCapture capture;
    int64_t value = 0;
    StrThousand_to_Int(value, "-.");
    ASSERT_EQ(logged().size(), 1);
    // The message carries the whole input in brackets and then the text that failed to convert,
    // which is empty here.
    EXPECT_EQ(logged().first(), "Exception in StrThousand_to_Int(-.): '' is not a valid integer value");

    EXPECT_EQ(ExtractInt64("at 1234 ms"), 1234);
    EXPECT_EQ(ExtractInt64("-56"), -56);
    // The number found is "1:30", which is no integer, so there is no result rather than a 1.
    EXPECT_FALSE(ExtractInt64("1:30").has_value());
    EXPECT_FALSE(ExtractInt64("none").has_value());
}

TEST(GlobalFormatting, NumberTexts) {
    // The second number is a minimum count of digits, without sign and dots: 1234 with 7 becomes
    // 0001234 and then "0.001.234". Longer numbers are not cut. The smallest 64-bit value is
    // included because its positive counterpart doesn't fit the type.
    const struct {
        int64_t value;
        int digits;
        const char* text;
    } cases[] = {
        {123, 0, "123"},
        {-123, 0, "-123"},
        {1234567, 0, "1.234.567"},
        {-1234, 0, "-1.234"},
        {0, 0, "0"},
        {std::numeric_limits<int64_t>::min(), 0, "-9.223.372.036.854.775.808"},
        {1234, 7, "0.001.234"},
        {-5, 7, "-0.000.005"},
        {12345678, 7, "12.345.678"},
    };
    for (const auto& c : cases) EXPECT_EQ(IntToStrDotsDigits(c.value, c.digits), c.text) << c.value;
    EXPECT_EQ(IntToStrDots(-1234), "-1.234");

    // 3723456 ms is 3600 + 120 + 3 s and 456 ms. The rest below a second is dropped, and the hour
    // has no leading zero.
    EXPECT_EQ(MSToTimeStrHMS(3723456), "1:02:03");
    EXPECT_EQ(MSToTimeStrHMS(0), "0:00:00");
}

TEST(GlobalFormatting, StringScanning) {
    // With the separator flag, a letter right after the prefix spoils the match, so ".PlayAll" is
    // not ".Play", while "=", a space, a digit, "°" or the end are fine. A prefix that itself ends
    // in "°" may be followed by a letter. Case counts, and an empty prefix matches nothing.
    const struct {
        const char* prefix;
        const char* s;
        bool separator;
        bool expected;
    } starts[] = {
        {".Play", ".Play=3", true, true}, {".Play", ".PlayAll", true, false},
        {".Play", ".Play 3", true, true}, {".Play", ".Play3", true, true},
        {".Play", ".Play", true, true},   {".Play", ".PlayAll", false, true},
        {".Play", ".play", false, false}, {"", "x", false, false},
        {".Play", ".Pla", false, false},  {"ZEL°", "ZEL°x", true, true},
        {".Stop", ".Stop°", true, true},
    };
    for (const auto& c : starts)
        EXPECT_EQ(StringStartsWith(QString::fromUtf8(c.prefix), QString::fromUtf8(c.s), c.separator), c.expected)
            << c.prefix << " / " << c.s;

    // Positions count from 1, so 0 is free to mean not found: the last "ab" in "abab" is at 3.
    EXPECT_EQ(LastPos("ab", "xxa"), 0);
    EXPECT_EQ(LastPos("ab", "abab"), 3);
    EXPECT_EQ(LastPos("", "abab"), 0);

    QString s = "dir/sub/file.txt", tail;
    // The separator ends up in neither part. If it isn't found, as in the second call, the text
    // stays whole.
    EXPECT_TRUE(SplitAtLast(s, tail, "/"));
    EXPECT_EQ(s, "dir/sub");
    EXPECT_EQ(tail, "file.txt");
    EXPECT_FALSE(SplitAtLast(s, tail, ":"));
    EXPECT_EQ(s, "dir/sub");

    // Takes the first run of digits and the signs ":", ".", "," and "-". A colon can't begin it,
    // so "x:5" gives "5", but a minus can, which is why "-." comes back without a digit.
    const struct {
        const char* s;
        const char* number;
    } numbers[] = {
        {"Pos 1:02.5 s", "1:02.5"}, {"abc 12,5-3x", "12,5-3"}, {"x:5", "5"}, {"none", ""}, {"-.", "-."},
    };
    for (const auto& c : numbers) EXPECT_EQ(ExtractNumberString(c.s), c.number) << c.s;

    EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc", true), "abc");
    // Each line break character becomes a space of its own, so "\r\n" leaves two.
    EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc", false), "a  b c");
    // Backslashes vanish, double quotes become single ones, and "\r\n" counts as one break.
    EXPECT_EQ(StringToHTMLLine("C:\\x \"y\"\r\nz"), "C:x 'y'<br>z");
}

TEST(GlobalFormatting, ResolveParentDirInPath) {
    // One call removes one folder and the ".." after it, with either kind of slash. A path with
    // several needs repeated calls. A ".." at the end leaves the slash before the removed folder,
    // as in "C:\a\".
    const struct {
        const char* path;
        const char* resolved;
    } cases[] = {
        {"C:\\a\\b\\..\\c", "C:\\a\\c"},
        {"C:\\a\\b\\..", "C:\\a\\"},
        {"C:\\a\\b\\..\\c\\d\\..\\e", "C:\\a\\c\\d\\..\\e"},  // only the first
        {"/show/media/../clips/a.mp4", "/show/clips/a.mp4"},
        {"a\\..\\b", "b"},
        {"C:\\a\\..foo\\b", "C:\\a\\..foo\\b"},  // "..foo" is a name, not the parent
        {"C:\\..\\x", "C:\\..\\x"},              // nothing above the drive
        {"C:\\a\\b", "C:\\a\\b"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveParentDirInPath(c.path), c.resolved) << c.path;
}

TEST(GlobalFormatting, FontAndSizeTexts) {
    EXPECT_EQ(FontStylesToString(0), "[]");
    // Names come out in a fixed order, whatever the order of the flags.
    EXPECT_EQ(FontStylesToString(fsBold | fsStrikeOut), "[Bold, Strikeout]");
    EXPECT_EQ(FontStylesToString(fsBold | fsItalic | fsUnderline | fsStrikeOut),
              "[Bold, Italic, Underline, Strikeout]");
    EXPECT_EQ(FontToDescription("Segoe UI", 9, fsItalic), "Segoe UI 9 [Italic]");
    EXPECT_EQ(FontStylesToInt(fsItalic | fsUnderline), 6);
    // 0x1F has five bits set but there are four styles; the extra bit is dropped.
    EXPECT_EQ(IntToFontStyles(0x1F), fsBold | fsItalic | fsUnderline | fsStrikeOut);
    EXPECT_EQ(SizeToString(QSize(1920, 1080)), "1920x1080");
    EXPECT_EQ(CompilationDateText("Sep 19 2025", "06:51:23"), "19.09.25  06:51");
    // The compiler's date macro pads a one-digit day with a space, which has to become a zero.
    EXPECT_EQ(CompilationDateText("Jan  2 2026", "23:05:00"), "02.01.26  23:05");
    // The text changes with each build, so only its length is fixed: 8 for the date, 2 spaces and
    // 5 for the time.
    EXPECT_EQ(GetCompilationDateText().size(), 15);
}

TEST(GlobalFormatting, Colours) {
    // The top byte 0x12 stays and the other bytes are taken from 0xFF: 0x34 becomes 0xCB.
    EXPECT_EQ(InvertColorKeepAlpha(TColor(0x12345678)), TColor(0x12CBA987));
    // TColor keeps red in the lowest byte and ARGB keeps it above green and blue, so 0x332211
    // turns into 0x112233 below the alpha.
    EXPECT_EQ(ColorToARGB(TColor(0x00332211), 0x80), 0x80112233u);

    TColorFader fader;
    ColorFader_Init(TColor(0x000000FF), TColor(0x40FF0000), fader);  // red to blue with a top byte
    EXPECT_EQ(fader.CurrentColor, 0x000000FFu);
    ColorFader_SetFactor(fader, 0.5f);
    // The change is cut to a whole number before it is added: half of -255 becomes -127, which
    // leaves 128. Cutting the sum would give 127.
    EXPECT_EQ(fader.CurrentColor, 0x207F0080u);  // 255 - 127 = 128 red, 127 blue, 32 top
    ColorFader_SetFactor(fader, 1.0f);
    EXPECT_EQ(fader.CurrentColor, 0x40FF0000u);
    // Red would reach 255 - 510 = -255 and is held at 0, blue would reach 510 and is held at 255;
    // the top byte doubles from 0x40 to 0x80.
    ColorFader_SetFactor(fader, 2.0f);  // beyond the end: bytes stay within 0..255
    EXPECT_EQ(fader.CurrentColor, 0x80FF0000u);
}

TEST(GlobalFormatting, RedrawWindowsIfDueFollowsTheMasterClock) {
    // Static, so that the lambdas below can use them without a capture. They are set again at the
    // start because static values survive a repeated run of the test.
    static int64_t clock = 0;
    static int runs = 0;
    static bool nested = false;
    clock = 0;
    runs = 0;
    // With 1000 ticks a second, the clock variable counts milliseconds.
    SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
        true, [] { return clock; }, 1000));
    // Starts from a copy of the current services, so that just the redraw entry changes.
    TWindowLayerServices windows = WindowLayerServices();
    windows.RedrawWindows = [](bool AllWindows) {
        ++runs;
        EXPECT_FALSE(AllWindows);
        // If the nested call got through, it would raise the counter again and arrive with
        // AllWindows set, failing both checks.
        if (nested) GlobalRedrawWindows(true);  // not re-entered
    };
    SetWindowLayerServices(windows);

    EXPECT_TRUE(GlobalRedrawWindowsIfDue());
    EXPECT_EQ(runs, 1);
    // The interval is 500 ms from the last redraw at 0: 499 is too early and 500 is due.
    clock = 499;
    EXPECT_FALSE(GlobalRedrawWindowsIfDue());
    clock = 500;
    nested = true;
    EXPECT_TRUE(GlobalRedrawWindowsIfDue());
    EXPECT_EQ(runs, 2);
    nested = false;

    // Off the main thread nothing happens.
    clock = 5000;
    // At 5000 a redraw is long due, so the thread is the sole reason for refusing. The join comes
    // before the counter is read.
    std::thread([] {
        EXPECT_FALSE(GlobalRedrawWindowsIfDue());
        GlobalRedrawWindows(false);
    }).join();
    EXPECT_EQ(runs, 2);

    // The callback is taken out before the timer goes, so that later tests meet neither.
    windows.RedrawWindows = nullptr;
    SetWindowLayerServices(windows);
    SetGlobalHighPerformanceTimer(nullptr);
}

TEST(GlobalFormatting, WindowsDrawnNowPutOffTheNextRedraw) {
    static int64_t clock = 0;
    static int runs = 0;
    clock = 10000;
    runs = 0;
    SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
        true, [] { return clock; }, 1000));
    TWindowLayerServices windows = WindowLayerServices();
    windows.RedrawWindows = [](bool) { ++runs; };
    SetWindowLayerServices(windows);

    // Long due, but the windows were just drawn: due a whole interval later.
    GlobalRedrawWindowsDrawnNow();
    // The note at 10000 starts a new interval that ends at 10500, so 10499 is still too early.
    clock = 10499;
    EXPECT_FALSE(GlobalRedrawWindowsIfDue());
    clock = 10500;
    EXPECT_TRUE(GlobalRedrawWindowsIfDue());
    EXPECT_EQ(runs, 1);
    // Off the main thread it changes nothing.
    clock = 20000;
    std::thread([] { GlobalRedrawWindowsDrawnNow(); }).join();
    // The last redraw was at 10500, so one is due at 20000. Had the call from the other thread
    // counted, the next would be due at 20500 and this would be false.
    EXPECT_TRUE(GlobalRedrawWindowsIfDue());
    EXPECT_EQ(runs, 2);

    windows.RedrawWindows = nullptr;
    SetWindowLayerServices(windows);
    SetGlobalHighPerformanceTimer(nullptr);
}
