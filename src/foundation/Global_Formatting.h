#pragma once
// Program-wide formatting and colour helpers: colour arithmetic, font and
// size texts, string scanning, number and time parsing, the redraw entry of
// long operations, the popup-menu loop state and the build-date text.
//
// The string, number and time routines are pure and may run on any thread;
// the redraw routines act only on the main thread.

#include "foundation/QMX_ValueFormatting.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

// ---------------------------------------------------------------------------
// Colours (a TColor has red in the low byte; an ARGB value alpha in the top
// byte and red in bits 16 to 23)
// ---------------------------------------------------------------------------

// Keeps the top byte and replaces the low 24 bits by $FFFFFF minus them.
TColor InvertColorKeepAlpha(TColor Color);

// A fade between two colours. Bytes are indexed 0 = top, 1 = blue,
// 2 = green, 3 = red.
struct TColorFader {
    uint32_t StartColor = 0;  // RGB values after resolving system colours
    uint32_t EndColor = 0;
    uint8_t Start[4] = {};
    uint8_t End[4] = {};
    uint8_t Current[4] = {};
    float Factor = 0.0f;
    uint32_t CurrentColor = 0;
};

// Resolves both colours (ColorToRGBValue), splits them into bytes; the
// current colour is the start colour.
void ColorFader_Init(TColor StartColor, TColor EndColor, TColorFader& Fader);
// Each byte := start + Trunc((end - start) * Factor), kept within 0..255;
// the current colour is built from the bytes.
void ColorFader_SetFactor(TColorFader& Fader, float Factor);

// Red and blue bytes swapped and Alpha in the top byte (ARGB); system colours
// are not resolved.
uint32_t ColorToARGB(TColor Color, uint8_t Alpha);

// ---------------------------------------------------------------------------
// Texts and strings
// ---------------------------------------------------------------------------

void SwapIntegers(int& A, int& B);

// A font style set as bits.
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// "[" + the set members among "Bold", "Italic", "Underline", "Strikeout"
// joined by ", " + "]".
QString FontStylesToString(TFontStyles Styles);
// Name + " " + Size + " " + FontStylesToString(Styles).
QString FontToDescription(const QString& Name, int Size, TFontStyles Styles);
// The set as the integer of its four bits and back (higher bits dropped).
int FontStylesToInt(TFontStyles Styles);
TFontStyles IntToFontStyles(int Value);

// Width + "x" + height.
QString SizeToString(const QSize& Size);

// A when Flag, else B.
QString IfThenStr(bool Flag, const QString& A, const QString& B);

// S begins with Prefix (case-sensitive). With RequireSeparator and S longer
// than Prefix, the character of S under Prefix's last character must be one
// of  ( : ; = [ ^ ° and blank, or the character after it one of those or a
// digit (".Play" starts ".Play=3" and ".Play 3", not ".PlayAll").
bool StringStartsWith(const QString& Prefix, const QString& S, bool RequireSeparator);

// With Delete every LF and CR is removed; else each becomes a blank.
QString RemoveLineBreaks(const QString& S, bool Delete);

// Every "\" and LF removed, every CR becomes "<br>" and every double quote "'".
QString StringToHTMLLine(const QString& S);

// Position (from 1) of the last Sub in S; 0 when there is none.
int LastPos(const QString& Sub, const QString& S);

// When Separator occurs in S: Tail := the text after its last occurrence,
// S := the text before it; true. Otherwise false and nothing changes.
bool SplitAtLast(QString& S, QString& Tail, const QString& Separator);

// The first run of number characters: from the first digit, ",", "-" or "."
// over digits, ",", "-", "." and ":"; empty when there is none.
QString ExtractNumberString(const QString& S);

// Removes the first ".." element with the element before it:
// C:\a\b\..\c gives C:\a\c, C:\a\b\.. gives C:\a\. Later ones stay. Both
// "\" and "/" separate elements.
QString ResolveParentDirInPath(const QString& Path);

// ---------------------------------------------------------------------------
// Numbers and times
// ---------------------------------------------------------------------------

// Decimal text with "." before every group of three digits from the right
// (1234567 gives 1.234.567, -1234 gives -1.234).
QString IntToStrDots(int64_t Value);
// The same with the digits padded with "0" to at least Digits.
QString IntToStrDotsDigits(int64_t Value, int Digits);

// "h:mm:ss".
QString MSToTimeStrHMS(int64_t MS);

// The integer of ExtractNumberString(S); empty when that is no integer.
std::optional<int64_t> ExtractInt64(const QString& S);

// A number with thousands separators: the digits of the first number run,
// negative when S begins with "-" ("1.234.567" gives 1234567, "-12,5" gives
// -125). False for a text without a number; a number run without digits or
// out of range is logged "Exception in StrThousand_to_Int(...)" and false.
bool StrThousand_to_Int(int64_t& Out, const QString& S);

// A time of optional hours and minutes (each followed by ":"), seconds and an
// optional fraction after "." or "," (one digit tenths, two hundredths, more
// milliseconds) or, with LastColonIsFraction, milliseconds after a last ":".
// A leading "-" makes the whole time negative ("-1:30" gives -90000). False
// when the text is no time; Out stays unchanged then.
bool GlobalTimeStrToMS(int64_t& Out, const QString& S, bool LastColonIsFraction = false);

// A position at UnitsPerSecond: a time (with ForceTime or a ":" in S), a
// number of milliseconds ending in "ms", or a plain number of position units
// with thousands separators. Out stays unchanged on failure.
bool GlobalTimeStrToPosition(int64_t& Out, int64_t UnitsPerSecond, const QString& S, bool LastColonIsFraction = false,
                             bool ForceTime = false);
// The floating-point twin: a plain number that fails gives 0.
bool GlobalTimeStrToPositionD(double& Out, int64_t UnitsPerSecond, const QString& S);

// ---------------------------------------------------------------------------
// Redraw during long operations
// ---------------------------------------------------------------------------

// Repaints the windows at once (all windows of the program, or the main and
// the active window). Only on the main thread and not re-entrantly.
void GlobalRedrawWindows(bool AllWindows);
// GlobalRedrawWindows(false) at most every 500 ms of master clock; true when
// it ran.
bool GlobalRedrawWindowsIfDue();
// The windows are as the event loop just drew them (a long operation begins
// from it): the next GlobalRedrawWindowsIfDue is due 500 ms from now. Only
// on the main thread.
void GlobalRedrawWindowsDrawnNow();

// ---------------------------------------------------------------------------
// Other
// ---------------------------------------------------------------------------

// True while a popup menu's loop runs; work that would disturb an open menu
// is skipped then.
extern std::atomic<bool> PopupMenuLoopActive;

// The build time: two-digit day, month and year with points, two blanks,
// hours and minutes ("19.09.25  06:51").
QString GetCompilationDateText();
// The same text for the compiler's __DATE__ and __TIME__ strings.
QString CompilationDateText(const char* Date, const char* Time);
