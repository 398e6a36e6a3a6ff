#pragma once
// What the program's own controls and many dialogs share: the texts of
// numbers, play positions and times, the linear volume scale with its percent
// and decibel forms, a few colour routines and the program-wide display
// settings that go with them.
//
// The number and time formatters keep no state and may run on any thread;
// the colour, hook and mouse-button routines belong to the main thread.

#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

// How play positions are shown.
enum TZeitFormat : int { ZeitFormatSamples, ZeitFormatHMSHS, ZeitFormatMS };

// The look of a scroll/zoom bar's thumb.
enum TScrollZoomBarStatus : int { szbsDisabled, szbsNormal, szbsHot, szbsPressed };

// A colour as the program stores it: red in the low byte, blue in bits 16-23.
// A value with the top byte $FF names a system colour (its index in the low
// byte) and is resolved to RGB by ColorToRGBValue.
using TColor = int32_t;

// ---------------------------------------------------------------------------
// Program-wide settings
// ---------------------------------------------------------------------------

// How positions are shown everywhere ("TimeFormat" of the global settings).
// Atomic: the settings dialog sets it on the main thread while the renderer's
// overlay and the link's windows format positions on their own threads.
extern std::atomic<TZeitFormat> GlobalZeitFormat;

// Key codes of the logical left and right mouse button for key-state tests.
extern int VKMouseLeft;
extern int VKMouseRight;

// Highlight colour derived from the active-caption gradient colour; the
// default colour of the scroll/zoom and range bars.
extern TColor GlobalHighlightColor;

// The WindowRect service's rectangle, or Rect unchanged while it is unset.
QRect ApplyWindowRectHook(const QRect& Rect);

// ---------------------------------------------------------------------------
// Texts of numbers ("." as decimal separator, no thousands separator unless
// stated)
// ---------------------------------------------------------------------------

// Fixed-point text of a value with at most Precision significant digits and
// exactly Decimals decimals, rounded half away from zero; a value with more
// integer digits than Precision comes out in exponent form ("1.5E20").
QString FloatToFixedText(double Value, int Precision, int Decimals);

// Fixed-point text of |Value| whose integer part gets at least Precision
// digits (leading "0"s); "-" in front for a negative value.
QString FloatToStrLeadingZeros(float Value, int Precision, int Decimals);

// Without Trim the edit form with room for carries (1.5, 2 decimals: 001.50;
// -1.5: -001.50). With Trim the display form: the integer part padded to
// Decimals characters when Decimals is below 4 (1.5, 2 decimals: 01.50); with
// Short trailing zeros are removed down to one decimal.
QString FloatToStrTrim(float Value, bool Trim, int Decimals, bool Short);

// FloatToStrTrim(Value, true, Decimals, true).
QString FloatToStrShort(float Value, int Decimals);

// The one text form of floating-point values in the program's files: 15
// significant digits, "." as decimal separator, exponents as "E20" / "E-7",
// and "NAN", "INF", "-INF" for the special values.
QString FloatToStoredText(double Value);
// The same form written into Buffer without allocating; answers its length.
constexpr int FloatStoredCharsMax = 40;
int FloatToStoredChars(double Value, char (&Buffer)[FloatStoredCharsMax]);
// Reads that form (and a leading "+"; surrounding blanks are ignored). With
// AlsoComma a text without "." may have "," as decimal separator (files
// written with another locale). Thousands separators are no part of it.
// False (Value untouched) for text that is no number.
bool StoredTextToFloat(QStringView Text, double& Value, bool AlsoComma = true);

// Decimal text with "." as thousands separator; zero as "0".
QString IntToStrGrouped(int64_t Value);

// At least 8 digits with "." before every third digit from the right
// (1234 gives 00.001.234, -5 gives -00.000.005).
QString IntToStr8DigitsDots(int64_t Value);

// ---------------------------------------------------------------------------
// Times and positions
// ---------------------------------------------------------------------------

// Milliseconds as time text in one of the layouts 0 to 6 (0: h:mm:ss.zzz,
// 1: h:mm:ss.zz, 2: h:mm:ss, 3: mm:ss, 4: mm:ss.zzz, 5: mm:ss.zz, 6: s.zz);
// hours are not wrapped at 24. Any other layout gives "unknown format".
QString MSToTimeStrFormat(int64_t MS, int Format);

// MSToTimeStrFormat(MS, 0), for example 0:01:02.345.
QString MSToTimeStr(int64_t MS);

// A position counted in samples at SampleRate per second as text in the given
// format. Positions beyond +-9223372036854775 are clamped and marked "> " or
// "< ". With Strip leading "0", ":", "." and "-" are removed down to three
// characters and a minus sign is put back (0:00:05.250 gives 5.250). A
// sample rate below 1 counts as 1.
QString PositionToStr(int64_t Position, int64_t SampleRate, TZeitFormat Format, bool Strip);

// ---------------------------------------------------------------------------
// Volume and level scales: the linear volume scale runs from 0 (silence) to
// 1024 (unity gain). Rounding is to the nearest integer, halves to even.
// ---------------------------------------------------------------------------

int VolumeToPercent(int Volume);
int PercentToVolume(int Percent);
// 10^(dB / 20) * 1024, saturated to the integer range.
int DBToVolume(double DB);
// 20 * log10(Volume / 1024), or -10000 for silence.
double VolumeToDB(int Volume);
// e^(Level / 1447).
float LogLevelToFactor(int Level);
// ln(Factor) * 1447, or -10000 at or below a factor of 0.001.
int FactorToLogLevel(double Factor);
// "%2.2f dB" of VolumeToDB, or "-inf. dB" for silence.
QString VolumeToDBStr(int Volume);
// Reads the number before the first "dB" ("-inf." is silence, 0). A text
// that is no volume answers false and leaves Volume as it was.
bool DBStrToVolume(const QString& Text, int& Volume);

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

// The colour with system colours resolved to their current RGB.
TColor ColorToRGBValue(TColor Color);

// Red and blue swapped into ARGB order, Alpha in the top byte.
uint32_t ColorToAlphaColor(TColor Color, uint8_t Alpha);

// Moves the brightness (r + g + b) / 765 of an ARGB value into the given
// range (bounds above 1 are percentages) and clamps every component between
// LowestComponent and HighestComponent; alpha stays.
uint32_t ClampColorBrightness(uint32_t ARGB, double MinBrightness, double MaxBrightness, int LowestComponent,
                              int HighestComponent);

// GlobalHighlightColor := the active-caption gradient colour brought to 50
// to 80 percent brightness.
void UpdateHighlightColor();

// ---------------------------------------------------------------------------
// Mouse buttons
// ---------------------------------------------------------------------------

// Sets VKMouseLeft/VKMouseRight to 1/2, or 2/1 while the system swaps the
// buttons. The window system here already reports logical buttons, so the
// codes stay 1/2.
void UpdateMouseButtonsSwap();
