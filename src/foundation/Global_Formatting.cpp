/*
 * Parses and builds the program's number, time, colour and font texts, and paces the repainting
 * done during long operations. The parsers are layered: ExtractNumberString isolates a run of
 * characters, SplitAtLast peels parts off its right end, and digitsToInt64 converts the pieces.
 * GlobalTimeStrToPosition and its floating-point twin choose between the time and number parsers
 * and scale milliseconds to position units. Failure is reported by the return value. The redraw
 * state is two plain variables written only on the main thread, while the popup flag is atomic.
 */
#include "foundation/Global_Formatting.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "services/WindowLayerServices.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

std::atomic<bool> PopupMenuLoopActive{false};

namespace {

// Accepts ASCII digits only; QChar's own isDigit would also let digits of other scripts through.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Unsigned decimal digits only, no sign, no blanks.
std::optional<int64_t> digitsToInt64(const QString& Text) {
    if (Text.isEmpty()) return std::nullopt;
    for (QChar c : Text)
        if (!isDigit(c)) return std::nullopt;
    // Text of digits alone can still be too large: 9223372036854775808 clears ok and gives
    // nullopt.
    bool ok = false;
    const qlonglong n = Text.toLongLong(&ok);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

// The text of an integer with "." before every group of three digits.
QString groupDigits(const QString& Digits) {
    QString out;
    const qsizetype n = Digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // n - i is the number of digits still to come. For 1234567 a point goes in at i = 1 (six
        // left) and i = 4 (three left); i > 0 keeps 123456 from starting with one.
        if (i > 0 && (n - i) % 3 == 0) out += u'.';
        out += Digits.at(i);
    }
    return out;
}

QString dottedInteger(int64_t Value, int Digits) {
    // The magnitude as unsigned, so the smallest int64 has its digits too.
    const uint64_t magnitude = Value < 0 ? uint64_t(0) - uint64_t(Value) : uint64_t(Value);
    QString digits = QString::number(magnitude);
    // Padding comes before grouping, so the zeros are grouped too: 1234 with Digits 6 gives
    // 001.234. The sign is not counted in Digits.
    if (digits.size() < Digits) digits = QString(Digits - digits.size(), u'0') + digits;
    return (Value < 0 ? QStringLiteral("-") : QString()) + groupDigits(digits);
}

// Value * UnitsPerSecond / 1000 in integer arithmetic; nullopt when the
// result leaves the 64-bit range.
std::optional<int64_t> scaleMilliseconds(int64_t Value, int64_t UnitsPerSecond) {
    // The product is formed in 128 bits, so only the final result has to fit. The division
    // truncates toward zero: 1 ms at 44100 units per second gives 44, and -1 ms gives -44.
    const __int128 scaled = static_cast<__int128>(Value) * UnitsPerSecond / 1000;
    if (scaled > std::numeric_limits<int64_t>::max() || scaled < std::numeric_limits<int64_t>::min())
        return std::nullopt;
    return static_cast<int64_t>(scaled);
}

// True while the redraw callback runs, so that a repaint that leads back to GlobalRedrawWindows
// returns at once.
bool RedrawRunning = false;
// Tick count in milliseconds from which GlobalRedrawWindowsIfDue repaints again.
int64_t NextRedrawDue = 0;
// How often a long operation has the windows repainted.
constexpr int64_t kRedrawIntervalMs = 500;

}  // namespace

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

TColor InvertColorKeepAlpha(TColor Color) {
    const uint32_t c = uint32_t(Color);
    // Subtracting from all ones never borrows between bytes, so each channel is inverted on its
    // own: $00102030 becomes $00EFDFCF.
    return TColor((c & 0xFF000000u) | (0x00FFFFFFu - (c & 0x00FFFFFFu)));
}

// Must run before ColorFader_SetFactor, which reads only the Start and End bytes filled here.
void ColorFader_Init(TColor StartColor, TColor EndColor, TColorFader& Fader) {
    Fader.StartColor = uint32_t(ColorToRGBValue(StartColor));
    Fader.EndColor = uint32_t(ColorToRGBValue(EndColor));
    for (int i = 0; i < 4; ++i) {
        const int shift = 24 - 8 * i;  // top, blue, green, red
        Fader.Start[i] = uint8_t(Fader.StartColor >> shift);
        Fader.End[i] = uint8_t(Fader.EndColor >> shift);
        Fader.Current[i] = Fader.Start[i];
    }
    Fader.Factor = 0.0f;
    Fader.CurrentColor = Fader.StartColor;
}

void ColorFader_SetFactor(TColorFader& Fader, float Factor) {
    Fader.Factor = Factor;
    uint32_t color = 0;
    for (int i = 0; i < 4; ++i) {
        // Computed from Start and not from Current, so rounding does not build up and factors may
        // come in any order. From 200 to 100 at 0.255 the step -25.5 is cut to -25, giving 175.
        const int value = Fader.Start[i] + int(std::trunc((Fader.End[i] - Fader.Start[i]) * Factor));
        // A factor outside 0..1 can overshoot: from 100 to 200 at 2.0 gives 300, held at 255 where
        // the cast alone would wrap to 44.
        Fader.Current[i] = uint8_t(std::clamp(value, 0, 255));
        color |= uint32_t(Fader.Current[i]) << (24 - 8 * i);
    }
    Fader.CurrentColor = color;
}

uint32_t ColorToARGB(TColor Color, uint8_t Alpha) {
    const uint32_t c = uint32_t(Color);
    // The top byte of Color is dropped. $00332211 with Alpha $FF gives $FF112233.
    return (uint32_t(Alpha) << 24) | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// ---------------------------------------------------------------------------
// Texts and strings
// ---------------------------------------------------------------------------

void SwapIntegers(int& A, int& B) { std::swap(A, B); }

QString FontStylesToString(TFontStyles Styles) {
    static const struct {
        TFontStyle Style;
        const char* Name;
    } names[] = {{fsBold, "Bold"}, {fsItalic, "Italic"}, {fsUnderline, "Underline"}, {fsStrikeOut, "Strikeout"}};
    QStringList members;
    // Names appear in table order: bits 5 give "[Bold, Underline]", and an empty set gives "[]".
    for (const auto& n : names)
        if (Styles & n.Style) members << QString::fromLatin1(n.Name);
    return u'[' + members.join(QStringLiteral(", ")) + u']';
}

QString FontToDescription(const QString& Name, int Size, TFontStyles Styles) {
    return Name + u' ' + QString::number(Size) + u' ' + FontStylesToString(Styles);
}

int FontStylesToInt(TFontStyles Styles) { return Styles & 0x0F; }

TFontStyles IntToFontStyles(int Value) { return TFontStyles(Value & 0x0F); }

QString SizeToString(const QSize& Size) {
    return QString::number(Size.width()) + u'x' + QString::number(Size.height());
}

QString IfThenStr(bool Flag, const QString& A, const QString& B) { return Flag ? A : B; }

bool StringStartsWith(const QString& Prefix, const QString& S, bool RequireSeparator) {
    const qsizetype n = Prefix.size();
    // An empty prefix matches nothing. The length test also keeps the character accesses below in
    // range.
    if (n == 0 || n > S.size()) return false;
    if (RequireSeparator && S.size() > n) {
        static const QString separators = QStringLiteral(" (:;=[^\u00B0");
        // Lets a prefix that carries its own separator, such as ".Play=", be followed by any
        // character. The loop below still has to confirm that S really holds the prefix.
        const QChar under = S.at(n - 1);
        const QChar after = S.at(n);
        if (!separators.contains(under) && !separators.contains(after) && !isDigit(after)) return false;
    }
    for (qsizetype i = n - 1; i >= 0; --i)
        if (S.at(i) != Prefix.at(i)) return false;
    return true;
}

QString RemoveLineBreaks(const QString& S, bool Delete) {
    QString out = S;
    if (Delete) {
        out.remove(u'\n');
        out.remove(u'\r');
    } else {
        // Each character is replaced singly, so a CR LF pair becomes two blanks.
        out.replace(u'\n', u' ');
        out.replace(u'\r', u' ');
    }
    return out;
}

QString StringToHTMLLine(const QString& S) {
    // LF goes before CR is converted, so a CR LF pair yields one "<br>"; an LF on its own vanishes
    // without a break.
    QString out = RemoveChar(u'\n', RemoveChar(u'\\', S));
    out = ReplaceCharByString(out, u'\r', QStringLiteral("<br>"));
    return ReplaceCharByString(out, u'"', QStringLiteral("'"));
}

int LastPos(const QString& Sub, const QString& S) {
    // lastIndexOf finds an empty text at a valid position, which would count as a hit; here it
    // means not found.
    if (Sub.isEmpty()) return 0;
    return int(S.lastIndexOf(Sub)) + 1;
}

bool SplitAtLast(QString& S, QString& Tail, const QString& Separator) {
    const int p = LastPos(Separator, S);
    if (p == 0) return false;
    // Tail has to be taken before S is shortened. "1:30:05" split at ":" has p = 5, so Tail is
    // "05" and S becomes "1:30".
    Tail = S.mid(p - 1 + Separator.size());
    S = S.left(p - 1);
    return true;
}

QString ExtractNumberString(const QString& S) {
    // A colon may continue a run but not begin one: "at :12:30 h" gives "12:30".
    auto starts = [](QChar c) { return isDigit(c) || c == u',' || c == u'-' || c == u'.'; };
    qsizetype begin = 0;
    while (begin < S.size() && !starts(S.at(begin))) ++begin;
    qsizetype end = begin;
    while (end < S.size() && (starts(S.at(end)) || S.at(end) == u':')) ++end;
    return S.mid(begin, end - begin);
}

QString ResolveParentDirInPath(const QString& Path) {
    auto isSep = [](QChar c) { return c == u'\\' || c == u'/'; };
    // The first ".." that is a whole element (followed by a separator or the end).
    for (qsizetype p = 0; p + 2 < Path.size(); ++p) {
        if (!isSep(Path.at(p)) || Path.at(p + 1) != u'.' || Path.at(p + 2) != u'.') continue;
        const qsizetype after = p + 3;
        // An element that merely begins with two dots, such as "..b", is an ordinary name and is
        // passed over.
        if (after < Path.size() && !isSep(Path.at(after))) continue;
        QString head = Path.left(p);
        qsizetype cut = head.size();
        while (cut > 0 && !isSep(head.at(cut - 1))) --cut;
        if (cut == 0 && head.endsWith(u':')) return Path;  // nothing above a drive
        head.truncate(cut);
        return head + Path.mid(std::min(after + 1, Path.size()));
    }
    return Path;
}

// ---------------------------------------------------------------------------
// Numbers and times
// ---------------------------------------------------------------------------

QString IntToStrDots(int64_t Value) { return dottedInteger(Value, 0); }

QString IntToStrDotsDigits(int64_t Value, int Digits) { return dottedInteger(Value, Digits); }

QString MSToTimeStrHMS(int64_t MS) { return MSToTimeStrFormat(MS, 2); }

std::optional<int64_t> ExtractInt64(const QString& S) {
    // Separators stay in the run and make the conversion fail: "1.234" gives nullopt here, whereas
    // StrThousand_to_Int reads it as 1234.
    const QString number = ExtractNumberString(S);
    bool ok = false;
    const qlonglong n = number.toLongLong(&ok);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

bool StrThousand_to_Int(int64_t& Out, const QString& S) {
    if (S.isEmpty()) return false;
    const bool negative = S.startsWith(u'-');
    const QString number = ExtractNumberString(S);
    if (number.isEmpty()) return false;
    QString digits;
    for (QChar c : number)
        if (isDigit(c)) digits += c;
    // A run such as "-" or "." leaves no digits, which digitsToInt64 refuses just like a number
    // out of range.
    const std::optional<int64_t> value = digitsToInt64(digits);
    if (!value) {
        GlobalApplicationHintText(QStringLiteral("Exception in StrThousand_to_Int(") + S + QStringLiteral("): '") +
                                      digits + QStringLiteral("' is not a valid integer value"),
                                  true);
        return false;
    }
    // The parsed value is never negative, so negating it cannot overflow.
    Out = negative ? -*value : *value;
    return true;
}

// Works from right to left: fraction, seconds, minutes, hours. "1:02:03.5" adds 500, 3000, 120000
// and 3600000 to give 3723500. Out is written only after every part has been accepted.
bool GlobalTimeStrToMS(int64_t& Out, const QString& S, bool LastColonIsFraction) {
    QString w = ExtractNumberString(S);
    // The sign belongs to the whole time, not only to its first part.
    const bool negative = w.startsWith(u'-');
    if (negative) w.remove(0, 1);
    if (w.isEmpty()) return false;

    int64_t total = 0;
    QString tail;
    // The first split that succeeds ends the chain, so at most one separator is taken as the
    // fraction mark.
    if ((LastColonIsFraction && SplitAtLast(w, tail, QStringLiteral(":"))) ||
        SplitAtLast(w, tail, QStringLiteral(".")) || SplitAtLast(w, tail, QStringLiteral(","))) {
        const std::optional<int64_t> fraction = digitsToInt64(tail);
        if (!fraction) return false;
        total = *fraction;
        // Brings the fraction to milliseconds: ".5" counts 500 and ".25" counts 250. After a last
        // colon the digits already are milliseconds, so "1:5" gives 1005.
        if (!LastColonIsFraction && tail.size() == 1)
            total *= 100;
        else if (!LastColonIsFraction && tail.size() == 2)
            total *= 10;
    }

    // Worth in milliseconds of the rightmost part still in w: seconds first, then minutes, then
    // hours. Two colons at most are split off; a further one stays in w and makes the lead part
    // fail.
    int64_t multiplier = 1000;
    for (int64_t next : {int64_t(60000), int64_t(3600000)}) {
        if (!SplitAtLast(w, tail, QStringLiteral(":"))) break;
        const std::optional<int64_t> part = digitsToInt64(tail);
        int64_t scaled = 0;
        if (!part || __builtin_mul_overflow(*part, multiplier, &scaled) ||
            __builtin_add_overflow(total, scaled, &total))
            return false;
        multiplier = next;
    }

    // The leftmost part is required, so ".5" alone is refused. It has no upper limit: "90:00" is
    // 90 minutes.
    const std::optional<int64_t> lead = digitsToInt64(w);
    int64_t scaled = 0;
    if (!lead || __builtin_mul_overflow(*lead, multiplier, &scaled) || __builtin_add_overflow(total, scaled, &total))
        return false;
    Out = negative ? -total : total;
    return true;
}

bool GlobalTimeStrToPosition(int64_t& Out, int64_t UnitsPerSecond, const QString& S, bool LastColonIsFraction,
                             bool ForceTime) {
    int64_t value = 0;
    if (ForceTime || S.contains(u':')) {
        if (!GlobalTimeStrToMS(value, S, LastColonIsFraction)) return false;
    } else if (const qsizetype ms = S.indexOf(QStringLiteral("ms")); ms >= 0) {
        if (!StrThousand_to_Int(value, S.left(ms))) return false;
    } else {
        if (!StrThousand_to_Int(value, S)) return false;
        // Already in position units, so it is not scaled. At 48000 units per second "48000",
        // "1000ms" and "0:01" all give 48000.
        Out = value;
        return true;
    }
    // Both branches that arrive here left milliseconds in value.
    const std::optional<int64_t> position = scaleMilliseconds(value, UnitsPerSecond);
    if (!position) return false;
    Out = *position;
    return true;
}

bool GlobalTimeStrToPositionD(double& Out, int64_t UnitsPerSecond, const QString& S) {
    int64_t value = 0;
    if (S.contains(u':')) {
        if (!GlobalTimeStrToMS(value, S)) return false;
    } else if (const qsizetype ms = S.indexOf(QStringLiteral("ms")); ms >= 0) {
        if (!StrThousand_to_Int(value, S.left(ms))) return false;
    } else {
        const bool ok = StrThousand_to_Int(value, S);
        // Out is overwritten even on failure here, unlike the time and "ms" branches, which leave
        // it alone.
        Out = ok ? double(value) : 0.0;
        return ok;
    }
    // Keeps the fraction that the integer version cuts off: 1 ms at 44100 gives 44.1.
    Out = double(UnitsPerSecond) * double(value) / 1000.0;
    return true;
}

// ---------------------------------------------------------------------------
// Redraw
// ---------------------------------------------------------------------------

void GlobalRedrawWindows(bool AllWindows) {
    const auto& redraw = WindowLayerServices().RedrawWindows;
    if (!redraw || RedrawRunning || !IsMainThread()) return;
    // The destructor clears the flag on every way out, including an exception from the callback; a
    // flag left set would block all later redraws.
    struct Running {
        Running() { RedrawRunning = true; }
        ~Running() { RedrawRunning = false; }
    } running;
    redraw(AllWindows);
}

bool GlobalRedrawWindowsIfDue() {
    if (!IsMainThread()) return false;
    const int64_t now = GlobalGetTickCount();
    if (now < NextRedrawDue) return false;
    // Set before painting, so the time spent painting counts toward the interval. A repaint at
    // tick 1000 makes the next one due at 1500.
    NextRedrawDue = now + kRedrawIntervalMs;
    GlobalRedrawWindows(false);
    return true;
}

void GlobalRedrawWindowsDrawnNow() {
    if (IsMainThread()) NextRedrawDue = GlobalGetTickCount() + kRedrawIntervalMs;
}

// ---------------------------------------------------------------------------
// Other
// ---------------------------------------------------------------------------

QString CompilationDateText(const char* Date, const char* Time) {
    // Date as "Sep 19 2025" (day padded with a blank), Time as "06:51:23".
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QString date = QString::fromLatin1(Date);
    const QString time = QString::fromLatin1(Time);
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (date.startsWith(QLatin1String(months[i]))) month = i + 1;
    // The day sits at a fixed column; a one-digit day such as " 9" is trimmed and later padded to
    // "09".
    const int day = date.mid(4, 2).trimmed().toInt();
    const int year = date.mid(7, 4).toInt() % 100;
    return QStringLiteral("%1.%2.%3  %4")
        .arg(day, 2, 10, QChar(u'0'))
        .arg(month, 2, 10, QChar(u'0'))
        .arg(year, 2, 10, QChar(u'0'))
        .arg(time.left(5));
}

// The macros expand when this source is compiled, so linking the program again without compiling
// it leaves the text unchanged.
QString GetCompilationDateText() { return CompilationDateText(__DATE__, __TIME__); }
