// Conversions between play positions (100-ns units), seconds, milliseconds,
// audio samples and time texts, and the snapping to the project grid.

#include "timeline/GlobalMedia_Manager.h"

#include "foundation/Global_Formatting.h"
#include "foundation/QMX_ValueFormatting.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace {

// Serialises the position texts.
std::mutex& TimeTextLock() {
    // Created on the first call, which C++ makes thread-safe, and shared by all callers. It is not
    // recursive, so a function holding it must not call another one that takes it.
    static std::mutex lock;
    return lock;
}

// |Pos| without overflow for the most negative value.
int64_t Magnitude(int64_t Pos) {
    // The most negative value has no positive counterpart in 64 bits; the largest value stands in
    // for it, one unit short.
    return Pos == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : std::llabs(Pos);
}

// A / B for B > 0, truncated toward zero, without overflowing the product.
int64_t MulDiv(int64_t Value, int64_t Multiplier, int64_t Divisor) {
    // The product is formed in 128 bits, but the quotient must fit 64 bits again and the divisor
    // must not be zero. A position of 10,000,000 at 48,000 samples per second gives sample 48,000.
    return static_cast<int64_t>((static_cast<__int128>(Value) * Multiplier) / Divisor);
}

}  // namespace

int64_t TGlobalMediaManager::SToPosition(int64_t Seconds) { return Seconds * PositionUnitsPerSecond; }

// Integer division drops the fraction toward zero: both 1.5 s and -1.5 s lose their half, giving 1
// and -1.
int64_t TGlobalMediaManager::PositionToS(int64_t Pos) { return Pos / PositionUnitsPerSecond; }

int64_t TGlobalMediaManager::SToPositionFloat(double Seconds) {
    // Rounding instead of truncating keeps a product that lands just below a whole unit from
    // losing that unit.
    return static_cast<int64_t>(std::nearbyint(Seconds * double(PositionUnitsPerSecond)));
}

double TGlobalMediaManager::PositionToSFloat(int64_t Pos) { return double(Pos) / double(PositionUnitsPerSecond); }

int64_t TGlobalMediaManager::MSToPosition(int64_t MS) { return MS * PositionUnitsPerMS; }

double TGlobalMediaManager::MSToPosition(double MS) { return MS * double(PositionUnitsPerMS); }

int64_t TGlobalMediaManager::PositionToMS(int64_t Pos) { return Pos / PositionUnitsPerMS; }

int64_t TGlobalMediaManager::PositionToMSCurrency(int64_t PosCurrency) {
    // Value / 10,000 kept to four decimals, halves to the even neighbour.
    const int64_t quotient = PosCurrency / PositionUnitsPerMS;
    const int64_t remainder = PosCurrency % PositionUnitsPerMS;
    // The remainder has the sign of the input, hence the absolute value. 15000 leaves exactly half
    // with the odd quotient 1 and goes to 2; 25000 has the even quotient 2 and stays.
    const int64_t twice = 2 * std::llabs(remainder);
    // The direction comes from the input because the quotient may be 0 and carry no sign: -7000
    // has quotient 0 and becomes -1.
    const int64_t step = PosCurrency < 0 ? -1 : 1;
    if (twice > PositionUnitsPerMS || (twice == PositionUnitsPerMS && (quotient % 2) != 0)) return quotient + step;
    return quotient;
}

int64_t TGlobalMediaManager::PositionToSample(int64_t Pos, int Samplerate) {
    return MulDiv(Pos, Samplerate, PositionUnitsPerSecond);
}

int64_t TGlobalMediaManager::SampleToPosition(int64_t Sample, int Samplerate) {
    // The rate is the divisor here, unlike in PositionToSample, so a rate of zero or less must be
    // caught first.
    if (Samplerate <= 0) return 0;
    return MulDiv(Sample, PositionUnitsPerSecond, Samplerate);
}

int64_t TGlobalMediaManager::PositionToWaveMixerSample(int64_t Pos) const {
    if (!FGlobalWaveMixer) return 0;
    return PositionToSample(Pos, FGlobalWaveMixer->GetSettings().SampleRate);
}

double TGlobalMediaManager::WaveMixerSampleToPosition(int64_t Sample) const {
    const int rate = FGlobalWaveMixer ? FGlobalWaveMixer->GetSettings().SampleRate : 0;
    if (rate <= 0) return 0.0;
    // Computed in floating point to keep fractions of a position: one sample at 44,100 per second
    // is about 226.76 positions.
    return (double(Sample) * double(PositionUnitsPerSecond)) / double(rate);
}

QString TGlobalMediaManager::PositionToTimeStr(int64_t Pos, bool Shorten) const {
    // Covers the formatting of the magnitude. The sign is added from Pos itself, so a negative
    // value keeps its minus even if the shown digits are all zero.
    std::lock_guard<std::mutex> lock(TimeTextLock());
    const QString text = PositionToStr(Magnitude(Pos), PositionUnitsPerSecond, GlobalZeitFormat, Shorten);
    return Pos < 0 ? QStringLiteral("-") + text : text;
}

QString TGlobalMediaManager::PositionToTimeStr(double Pos) const {
    // Takes no lock of its own: the overload it calls locks the same non-recursive mutex.
    return PositionToTimeStr(static_cast<int64_t>(std::nearbyint(Pos)), false);
}

QString TGlobalMediaManager::PositionToTimeStrInFormat(int64_t Pos, int ZeitFormat) const {
    std::lock_guard<std::mutex> lock(TimeTextLock());
    const QString text =
        PositionToStr(Magnitude(Pos), PositionUnitsPerSecond, static_cast<TZeitFormat>(ZeitFormat), false);
    return Pos < 0 ? QStringLiteral("-") + text : text;
}

QString TGlobalMediaManager::MSToTimeStr(int64_t Pos, bool Shorten, bool ShowPlus) const {
    // Hands the signed value to the formatter with 1000 units per second. The plus then goes to
    // any text without a leading minus, zero included.
    const QString text = PositionToStr(Pos, 1000, GlobalZeitFormat, Shorten);
    if (ShowPlus && !text.startsWith(QLatin1Char('-'))) return QStringLiteral("+") + text;
    return text;
}

QString TGlobalMediaManager::WaveMixerSampleToTimeStr(int64_t Sample) const {
    return PositionToTimeStr(WaveMixerSampleToPosition(Sample));
}

int64_t TGlobalMediaManager::TimeStrToMS(const QString& TimeStr) const {
    // Preset so that a text for which the parser assigns nothing yields 0; the two position
    // variants below do the same.
    int64_t result = 0;
    GlobalTimeStrToPosition(result, 1000, TimeStr, false, false);
    return result;
}

int64_t TGlobalMediaManager::TimeStrToPosition(const QString& TimeStr, bool AllowDoublepointForThousands,
                                               bool IsReferenceTimeStr) const {
    int64_t result = 0;
    GlobalTimeStrToPosition(result, PositionUnitsPerSecond, TimeStr, AllowDoublepointForThousands, IsReferenceTimeStr);
    return result;
}

double TGlobalMediaManager::TimeStrToPositionD(const QString& TimeStr) const {
    double result = 0.0;
    GlobalTimeStrToPositionD(result, PositionUnitsPerSecond, TimeStr);
    return result;
}

int64_t TGlobalMediaManager::GridPosition(int64_t APos) const {
    const double length = Grid_Length();
    const double offset = double(Grid_Offset());
    // Adding half a grid length before truncating picks the nearest line for positions from the
    // offset on. With length 100 and offset 10, position 170 gives 2.1, so n = 2 and the result is
    // 210. The length must not be zero, as it is the divisor.
    const double n = std::trunc((double(APos) - offset + length / 2.0) / length);
    return static_cast<int64_t>(std::trunc(n * length + offset));
}
