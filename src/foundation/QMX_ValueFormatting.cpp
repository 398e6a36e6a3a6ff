/*
 * Converts numbers, times, volumes and colours to texts or to other scales, and reads numbers and
 * decibel texts back. Texts with fixed decimals pass through one digit buffer, rounded in decimal
 * by RoundDigits and laid out by FloatToFixedText; stored texts use the standard character
 * conversions instead, so the C locale does not affect them. Time and position texts are built
 * from integers. The volume scales share RoundToInt, which saturates. The functions keep no state
 * between calls, apart from the globals below, of which the highlight colour stays 0 until
 * UpdateHighlightColor has run.
 */
#include "foundation/QMX_ValueFormatting.h"

#include "foundation/ZEL_Services.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

// Atomic, so one thread may change it while another reads it. PositionToStr does not look at it:
// the caller passes the format.
std::atomic<TZeitFormat> GlobalZeitFormat{ZeitFormatHMSHS};
int VKMouseLeft = 1;
int VKMouseRight = 2;
TColor GlobalHighlightColor = 0;

// Rect goes in twice: first as the fallback answer, then as the argument of the service.
QRect ApplyWindowRectHook(const QRect& Rect) { return CallOr(VisualOutputServices().WindowRect, Rect, Rect); }

// ---------------------------------------------------------------------------
// Texts of numbers
// ---------------------------------------------------------------------------

namespace {

constexpr int MaxFormatDigits = 18;
// Enough digits that rounding the printed digits equals rounding the exact
// binary value.
constexpr int ExactDigits = 60;

// |Value| as significant digits d1 d2 d3 ... with the value 0.d1d2d3... * 10^Exponent.
struct TDecimalDigits {
    QByteArray Digits;
    // Counts the digits before the decimal point; zero or less means the number starts with zeros
    // behind it. 15 is "15" with 2, 0.05 is "5" with -1.
    int Exponent = 0;
};

// Prints in scientific form and collects the digits up to the "e". Skipping whatever is not a
// digit also drops the decimal separator, whichever character the C locale uses for it.
TDecimalDigits DecimalDigitsOf(double Value) {
    char buffer[ExactDigits + 16];
    std::snprintf(buffer, sizeof buffer, "%.*e", ExactDigits - 1, std::fabs(Value));
    TDecimalDigits result;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') result.Digits.append(*p);
    // The printed form has one digit before the point, the stored form has none, hence the 1
    // added: 1.5e+01 becomes 0.15 * 10^2.
    result.Exponent = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    return result;
}

// Keeps the first Count digits, rounding half away from zero on the next one.
void RoundDigits(TDecimalDigits& D, int Count) {
    if (Count >= D.Digits.size()) return;
    // A Count of 0 can still round up, as for 0.7 without decimals; a negative Count means the
    // value lies too far below the last place and leaves no digits.
    const bool up = Count >= 0 && D.Digits[Count] >= '5';
    D.Digits.truncate(std::max(Count, 0));
    if (!up) return;
    int i = D.Digits.size() - 1;
    while (i >= 0 && D.Digits[i] == '9') D.Digits[i--] = '0';
    if (i >= 0) {
        D.Digits[i] = char(D.Digits[i] + 1);
    } else {
        // All kept digits were 9: "996" cut to two digits turns from "99" into "00", then "10",
        // and the exponent grows by one. With Count 0 nothing is left after the chop, so the carry
        // itself becomes the only digit.
        D.Digits.prepend('1');
        D.Digits.chop(1);
        if (D.Digits.isEmpty()) D.Digits = "1";
        ++D.Exponent;
    }
}

bool AllZero(const QByteArray& Digits) {
    return std::all_of(Digits.begin(), Digits.end(), [](char c) { return c == '0'; });
}

// General form of a value too large for the fixed form: mantissa without
// trailing zeros, "E", exponent ("1.5E20").
QString ExponentText(bool Negative, TDecimalDigits D, int Precision) {
    // Precision must be at least 1, otherwise no digit might be left for the mantissa. D is a
    // copy, so the caller's digits stay as they were.
    RoundDigits(D, Precision);
    QByteArray digits = D.Digits;
    while (digits.size() > 1 && digits.endsWith('0')) digits.chop(1);
    QString text = Negative ? QStringLiteral("-") : QString();
    text += QChar(digits[0]);
    if (digits.size() > 1) text += QLatin1Char('.') + QString::fromLatin1(digits.mid(1));
    return text + QLatin1Char('E') + QString::number(D.Exponent - 1);
}

}  // namespace

// Writes up to 15 significant digits and returns their number. No terminating zero is written, so
// callers must use the returned length.
int FloatToStoredChars(double Value, char (&Buffer)[FloatStoredCharsMax]) {
    auto put = [&Buffer](const char* Text) {
        const size_t n = std::strlen(Text);
        std::memcpy(Buffer, Text, n);
        return int(n);
    };
    if (std::isnan(Value)) return put("NAN");
    if (std::isinf(Value)) return put(Value > 0 ? "INF" : "-INF");
    char digits[FloatStoredCharsMax];
    const char* end = std::to_chars(digits, digits + sizeof digits, Value, std::chars_format::general, 15).ptr;
    const char* e = std::find(static_cast<const char*>(digits), end, 'e');
    char* out = std::copy(static_cast<const char*>(digits), e, static_cast<char*>(Buffer));
    if (e != end) {
        // "1e+20" -> "1E20", "2.5e-07" -> "2.5E-7"
        int exponent = 0;
        // from_chars refuses a leading "+", so it is stepped over; a "-" is read as part of the
        // number. Going through an integer also drops the leading zeros of the exponent.
        std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
        *out++ = 'E';
        out = std::to_chars(out, Buffer + FloatStoredCharsMax, exponent).ptr;
    }
    return int(out - Buffer);
}

QString FloatToStoredText(double Value) {
    char buffer[FloatStoredCharsMax];
    return QString::fromLatin1(buffer, FloatToStoredChars(Value, buffer));
}

namespace {

// Succeeds only when the whole text is one number in range, and leaves Value untouched otherwise.
bool parseFloat(const std::string& Text, double& Value) {
    if (Text.empty()) return false;
    const char* end = Text.data() + Text.size();
    double v = 0;
    const auto result = std::from_chars(Text.data(), end, v);
    if (result.ec != std::errc() || result.ptr != end) return false;
    Value = v;
    return true;
}

}  // namespace

// Accepts surrounding blanks and a leading "+", which from_chars would refuse. On failure Value
// keeps what it held. "INF" and "NAN" are read too, so a caller that needs a finite number must
// check for it.
bool StoredTextToFloat(QStringView Text, double& Value, bool AlsoComma) {
    Text = Text.trimmed();
    if (Text.startsWith(QLatin1Char('+'))) Text = Text.mid(1);
    std::string latin(size_t(Text.size()), '\0');
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        // Refused before the narrowing to char, which could otherwise turn a foreign character
        // into a digit.
        if (c > 0x7F) return false;
        latin[size_t(i)] = char(c);
    }
    if (parseFloat(latin, Value)) return true;
    // A comma counts as the decimal point only when the text has no ".": "1,5" gives 1.5, while
    // "1.234,5" is refused. Two commas fail in the second parse, which stops at the second point.
    if (!AlsoComma || latin.find('.') != std::string::npos || latin.find(',') == std::string::npos) return false;
    std::replace(latin.begin(), latin.end(), ',', '.');
    return parseFloat(latin, Value);
}

// Precision bounds the significant digits, Decimals sets the digits behind the point. With
// Precision 12, 1e12 has 13 digits before the point and takes the exponent form.
QString FloatToFixedText(double Value, int Precision, int Decimals) {
    if (std::isnan(Value)) return QStringLiteral("NAN");
    if (std::isinf(Value)) return Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    Precision = std::clamp(Precision, 1, MaxFormatDigits);
    Decimals = std::clamp(Decimals, 0, MaxFormatDigits);

    TDecimalDigits d = DecimalDigitsOf(Value);
    const bool negative = std::signbit(Value);
    if (Value != 0 && d.Exponent > Precision) return ExponentText(negative, d, Precision);
    if (Value == 0) {
        d.Digits = "0";
        d.Exponent = 1;
    } else {
        // Exponent + Decimals is the number of digits down to the last printed place: 123.456 with
        // 2 decimals keeps 3 + 2 digits, "12346", and prints "123.46". For 0.004 the count is 0,
        // the 4 rounds down and no digits remain.
        RoundDigits(d, std::min(Precision, d.Exponent + Decimals));
        if (d.Digits.isEmpty()) {
            d.Digits = "0";
            d.Exponent = 1;
        }
    }
    // Positions outside the kept digits read as 0, which supplies both the zeros right behind the
    // point of 0.05 and those after the last kept digit.
    auto digitAt = [&d](int i) { return i >= 0 && i < d.Digits.size() ? d.Digits[i] : '0'; };

    QByteArray text;
    if (d.Exponent <= 0) {
        text = "0";
    } else {
        for (int i = 0; i < d.Exponent; ++i) text.append(digitAt(i));
    }
    if (Decimals > 0) {
        text.append('.');
        for (int i = 0; i < Decimals; ++i) text.append(digitAt(d.Exponent + i));
    }
    // A negative value that rounds to zero loses its sign: -0.001 with 2 decimals gives "0.00".
    if (negative && !AllZero(d.Digits)) text.prepend('-');
    return QString::fromLatin1(text);
}

// Precision here is the least number of digits before the point: 5.25 with Precision 3 and 2
// decimals gives "005.25". The sign is added after the padding and is not counted.
QString FloatToStrLeadingZeros(float Value, int Precision, int Decimals) {
    QString text = FloatToFixedText(std::fabs(double(Value)), 12, Decimals);
    int dot = text.indexOf(QLatin1Char('.')) + 1;
    // A text without decimals is padded as if its "." followed the digits.
    if (dot == 0) dot = text.size() + 1;
    while (dot <= Precision) {
        text.prepend(QLatin1Char('0'));
        ++dot;
    }
    if (Value < 0) text.prepend(QLatin1Char('-'));
    return text;
}

QString FloatToStrTrim(float Value, bool Trim, int Decimals, bool Short) {
    QString text = FloatToFixedText(Value, 12, Decimals);
    // Two zeros are put before the digits but behind the sign: "-1.50" becomes "-001.50".
    if (!Trim) {
        if (text.startsWith(QLatin1Char('-'))) return QStringLiteral("-0") + QLatin1Char('0') + text.mid(1);
        return QStringLiteral("00") + text;
    }
    if (!text.contains(QLatin1Char('.')) || text.contains(QLatin1Char('E'))) return text;
    // One decimal stays even when it is 0: "2.00" is shortened to "2.0", and "1.50" to "1.5".
    if (Short) Decimals = 1;
    const int dot = text.indexOf(QLatin1Char('.')) + 1;
    while ((text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))) && text.size() - dot > Decimals)
        text.chop(1);
    // Decimals also serves as the padding width here: zeros go in until the 1-based position of
    // the point, a sign included, exceeds it. "1.500" with 3 decimals becomes "001.500".
    if (!Short && Decimals < 4) {
        const int signLength = text.startsWith(QLatin1Char('-')) ? 1 : 0;
        for (int pos = dot; pos <= Decimals; ++pos) text.insert(signLength, QLatin1Char('0'));
    }
    return text;
}

QString FloatToStrShort(float Value, int Decimals) { return FloatToStrTrim(Value, true, Decimals, true); }

namespace {

// Inserts "." before every third digit from the right of the digits that
// follow an optional leading "-".
QString GroupDigits(QString Text) {
    const int first = Text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Working from the right keeps the remaining positions valid after an insertion. Stopping at
    // the sign prevents "-.123.456".
    for (int pos = Text.size() - 3; pos > first; pos -= 3) Text.insert(pos, QLatin1Char('.'));
    return Text;
}

// Decimal digits of |Value|, also for the smallest 64-bit value.
QString MagnitudeText(int64_t Value) {
    // Negated as unsigned, because the smallest 64-bit value has no positive counterpart and
    // negating it directly would overflow.
    const uint64_t magnitude = Value < 0 ? uint64_t(0) - uint64_t(Value) : uint64_t(Value);
    return QString::number(magnitude);
}

}  // namespace

QString IntToStrGrouped(int64_t Value) {
    return GroupDigits((Value < 0 ? QStringLiteral("-") : QString()) + MagnitudeText(Value));
}

// The sign does not count towards the eight digits: -1234 gives "-00.001.234".
QString IntToStr8DigitsDots(int64_t Value) {
    const QString digits = MagnitudeText(Value).rightJustified(8, QLatin1Char('0'));
    return GroupDigits((Value < 0 ? QStringLiteral("-") : QString()) + digits);
}

// ---------------------------------------------------------------------------
// Times and positions
// ---------------------------------------------------------------------------

namespace {

// Writes Value's decimal digits, at least MinDigits of them (zeros in front),
// at Out; returns the end of what it wrote.
char* PutDigits(char* Out, uint64_t Value, int MinDigits) {
    // 20 digits hold the largest 64-bit value; MinDigits must not exceed that either.
    char digits[20];
    int count = 0;
    do {
        digits[count++] = char('0' + Value % 10);
        Value /= 10;
    } while (Value != 0);
    while (count < MinDigits) digits[count++] = '0';
    while (count > 0) *Out++ = digits[--count];
    return Out;
}

}  // namespace

// The play position's text is made on every pass of a playing show: the
// digits are written here rather than through a printf-style formatter.
QString MSToTimeStrFormat(int64_t MS, int Format) {
    // Formats 0 to 2 show hours, 3 to 5 start at the minutes and 6 shows seconds only. Larger
    // units are dropped, not carried over: 61230 ms in format 6 reads "1.23".
    const uint64_t ms = MS < 0 ? uint64_t(0) - uint64_t(MS) : uint64_t(MS);
    const uint64_t h = ms / 3600000;
    const unsigned m = unsigned((ms % 3600000) / 60000);
    const unsigned s = unsigned((ms % 60000) / 1000);
    const unsigned z = unsigned(ms % 1000);
    char text[48];
    char* out = text;
    if (MS < 0) *out++ = '-';
    switch (Format) {
        case 0:
        case 1:
        case 2:
            out = PutDigits(out, h, 1);
            *out++ = ':';
            out = PutDigits(out, m, 2);
            *out++ = ':';
            out = PutDigits(out, s, 2);
            break;
        case 3:
        case 4:
        case 5:
            out = PutDigits(out, m, 2);
            *out++ = ':';
            out = PutDigits(out, s, 2);
            break;
        case 6:
            out = PutDigits(out, s, 1);
            break;
        default:
            return QStringLiteral("unknown format");
    }
    switch (Format) {
        case 0:
        case 4:
            *out++ = '.';
            out = PutDigits(out, z, 3);
            break;
        case 1:
        case 5:
        case 6:
            *out++ = '.';
            // Hundredths are cut, not rounded, so 999 ms shows as 99 and the seconds need no
            // carry.
            out = PutDigits(out, z / 10, 2);
            break;
        default:
            break;
    }
    return QString::fromLatin1(text, qsizetype(out - text));
}

QString MSToTimeStr(int64_t MS) { return MSToTimeStrFormat(MS, 0); }

QString PositionToStr(int64_t Position, int64_t SampleRate, TZeitFormat Format, bool Strip) {
    // Keeps Position * 1000 below from overflowing. A position beyond the limit is shown as the
    // limit behind "> " or "< ".
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 1000;
    QString text;
    if (Position > limit) {
        text = QStringLiteral("> ");
        Position = limit;
    } else if (Position < -limit) {
        text = QStringLiteral("< ");
        Position = -limit;
    }
    if (Position < 0) {
        text += QLatin1Char('-');
        Position = -Position;
    }
    // A rate of zero or less counts as 1, which avoids a division by zero.
    const int64_t rate = std::max<int64_t>(SampleRate, 1);
    switch (Format) {
        case ZeitFormatSamples:
            text += IntToStr8DigitsDots(Position);
            break;
        case ZeitFormatHMSHS:
            text += MSToTimeStr(Position * 1000 / rate);
            break;
        case ZeitFormatMS:
            text += IntToStr8DigitsDots(Position * 1000 / rate) + QStringLiteral("ms");
            break;
        default:
            text.clear();
            break;
    }
    // Takes leading zeros and separators away but leaves at least three characters: "0:00:05.250"
    // becomes "5.250", "0:00:00.000" becomes "000". The minus is stripped along with them and then
    // put back.
    if (Strip && text.size() > 3) {
        const bool negative = text.startsWith(QLatin1Char('-'));
        static const QString stripped = QStringLiteral("-.0:");
        while (text.size() > 3 && stripped.contains(text.front())) text.remove(0, 1);
        if (negative) text.prepend(QLatin1Char('-'));
    }
    return text;
}

// ---------------------------------------------------------------------------
// Volume and level scales
// ---------------------------------------------------------------------------

namespace {

// Nearest integer, halves to even, saturated to the integer range; NaN gives 0.
int RoundToInt(double Value) {
    if (std::isnan(Value)) return 0;
    const double rounded = std::nearbyint(Value);
    // Compared before the cast, since casting a double outside the integer range is undefined;
    // infinities end here as well.
    if (rounded >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(rounded);
}

// Volumes are linear factors scaled by 1024, so 1024 is 100 percent and 0 dB, and 512 is 50
// percent.
constexpr double UnityVolume = 1024.0;
// Stands in for the logarithm of silence, both in decibels and as a log level.
constexpr int SilenceLevel = -10000;

}  // namespace

int VolumeToPercent(int Volume) { return RoundToInt(Volume * 100.0 / UnityVolume); }

int PercentToVolume(int Percent) { return RoundToInt(Percent * UnityVolume / 100.0); }

int DBToVolume(double DB) { return RoundToInt(std::pow(10.0, DB / 20.0) * UnityVolume); }

double VolumeToDB(int Volume) {
    const double factor = Volume / UnityVolume;
    return factor > 0 ? 20.0 * std::log10(factor) : SilenceLevel;
}

float LogLevelToFactor(int Level) { return float(std::exp(Level / 1447.0)); }

// The bound keeps real levels apart from silence: just above 0.001 the result is about -9996,
// still over -10000. A factor of 0.5 gives -1003.
int FactorToLogLevel(double Factor) { return Factor > 0.001 ? RoundToInt(std::log(Factor) * 1447.0) : SilenceLevel; }

QString VolumeToDBStr(int Volume) {
    const double db = VolumeToDB(Volume);
    if (db <= SilenceLevel) return QStringLiteral("-inf. dB");
    return FloatToFixedText(db, MaxFormatDigits, 2).rightJustified(2, QLatin1Char(' ')) + QStringLiteral(" dB");
}

// Reads what VolumeToDBStr writes: 512 becomes "-6.02 dB" and returns as 512. The unit may be
// missing, a decimal comma is refused, and Volume is left alone on failure.
bool DBStrToVolume(const QString& Text, int& Volume) {
    const int unit = Text.indexOf(QStringLiteral("dB"));
    const QString number = (unit >= 0 ? Text.left(unit) : Text).trimmed();
    if (number == QStringLiteral("-inf.")) {
        Volume = 0;
        return true;
    }
    double db = 0;
    if (number.isEmpty() || !StoredTextToFloat(number, db, false) || !std::isfinite(db)) return false;
    Volume = DBToVolume(db);
    return true;
}

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

namespace {

constexpr TColor RGBColor(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

// The standard system colours, by system colour index.
constexpr TColor StandardSystemColors[] = {
    RGBColor(200, 200, 200), RGBColor(0, 0, 0),       RGBColor(153, 180, 209), RGBColor(191, 205, 219),
    RGBColor(240, 240, 240), RGBColor(255, 255, 255), RGBColor(100, 100, 100), RGBColor(0, 0, 0),
    RGBColor(0, 0, 0),       RGBColor(0, 0, 0),       RGBColor(180, 180, 180), RGBColor(244, 247, 252),
    RGBColor(171, 171, 171), RGBColor(0, 120, 215),   RGBColor(255, 255, 255), RGBColor(240, 240, 240),
    RGBColor(160, 160, 160), RGBColor(109, 109, 109), RGBColor(0, 0, 0),       RGBColor(0, 0, 0),
    RGBColor(255, 255, 255), RGBColor(105, 105, 105), RGBColor(227, 227, 227), RGBColor(0, 0, 0),
    RGBColor(255, 255, 225), RGBColor(0, 0, 0),       RGBColor(0, 102, 204),   RGBColor(185, 209, 234),
    RGBColor(215, 228, 242), RGBColor(51, 153, 255),  RGBColor(240, 240, 240),
};

TColor StandardSystemColor(int Index) {
    return Index >= 0 && Index < int(std::size(StandardSystemColors)) ? StandardSystemColors[Index] : 0;
}

constexpr uint32_t SystemColorFlag = 0xFF000000u;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;

}  // namespace

// A top byte of 0xFF marks a system colour whose index is in the low byte; other values pass
// unchanged. The service's answer comes first, then the table: index 13 gives (0, 120, 215) there.
TColor ColorToRGBValue(TColor Color) {
    if ((uint32_t(Color) & 0xFF000000u) != SystemColorFlag) return Color;
    const int index = Color & 0xFF;
    const std::optional<int32_t> styled = CallOr(WindowLayerServices().SystemColor, std::optional<int32_t>(), index);
    return styled ? TColor(*styled) : StandardSystemColor(index);
}

// Red sits in the low byte of a TColor but above green in the result, so red and blue trade
// places. System colours must be resolved by ColorToRGBValue first, or their index would be taken
// for red.
uint32_t ColorToAlphaColor(TColor Color, uint8_t Alpha) {
    const uint32_t c = uint32_t(Color);
    return (uint32_t(Alpha) << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Shifts a colour towards the brightness range without necessarily reaching it. Bounds above 1 are
// percentages, so 1 itself means full brightness. The alpha byte is kept.
uint32_t ClampColorBrightness(uint32_t ARGB, double MinBrightness, double MaxBrightness, int LowestComponent,
                              int HighestComponent) {
    if (MinBrightness > 1) MinBrightness /= 100.0;
    if (MaxBrightness > 1) MaxBrightness /= 100.0;
    int c[3] = {int((ARGB >> 16) & 0xFF), int((ARGB >> 8) & 0xFF), int(ARGB & 0xFF)};
    // Mean of the three components as 0 to 1, taken before the loop so that each component is
    // moved by the same share.
    const double l = (c[0] + c[1] + c[2]) / 765.0;
    for (int& v : c) {
        if (l < MinBrightness)
            v += int(std::trunc((255 - v) * (MinBrightness - l)));
        else if (l > MaxBrightness)
            v -= int(std::trunc(v * (l - MaxBrightness)));
        // std::clamp needs a lower bound that is not above the upper one; when the two cross,
        // HighestComponent wins. The second clamp keeps a component from spilling into its
        // neighbour's byte.
        v = std::clamp(v, std::min(LowestComponent, HighestComponent), HighestComponent);
        v = std::clamp(v, 0, 255);
    }
    return (ARGB & 0xFF000000u) | (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[2]);
}

// Recomputes the colour once per call; later changes of the system colour need another call. The
// table's (185, 209, 234) has brightness 0.821, just over 0.8, and becomes (182, 205, 230).
void UpdateHighlightColor() {
    const TColor caption = ColorToRGBValue(TColor(SystemColorFlag | COLOR_GRADIENTACTIVECAPTION));
    // The brightness and the clamp treat red and blue alike, so the colour
    // can pass in its own byte order.
    GlobalHighlightColor = TColor(ClampColorBrightness(uint32_t(caption), 50, 80, 0, 255));
}

void UpdateMouseButtonsSwap() {
    VKMouseLeft = 1;
    VKMouseRight = 2;
}
