#pragma once
// UTF-16LE text lines of the section/item files put straight into a write
// buffer: "[Name]", "Item=Value" and "Item=<decimal digits>", each ending in
// CR LF. The callers make sure the room is there (the ...Bytes functions
// answer how much a line takes); each Put... answers the byte behind its line.
// Readers find a line's end with LineEndIndex and an item's "=" with
// UnitIndex.

#include <QStringView>
#include <QtEndian>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace datei_lines {

constexpr char16_t kLineCR = 13;
constexpr char16_t kLineLF = 10;

// The index of the first unit from From on that is CR, LF or 0, or Count.
[[gnu::always_inline]] inline int64_t LineEndIndex(const char16_t* Units, int64_t From, int64_t Count) {
    int64_t j = From;
#if defined(__SSE2__)
    // Eight units at a time while eight are left.
    const __m128i cr = _mm_set1_epi16(short(kLineCR));
    const __m128i lf = _mm_set1_epi16(short(kLineLF));
    const __m128i zero = _mm_setzero_si128();
    for (; j + 8 <= Count; j += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Units + j));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)), _mm_cmpeq_epi16(v, zero));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return j + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; j < Count; ++j) {
        const char16_t c = Units[j];
        if (c == kLineCR || c == kLineLF || c == 0) break;
    }
    return j;
}

// The index of the first unit from From on that is Unit, or Count.
[[gnu::always_inline]] inline int64_t UnitIndex(const char16_t* Units, int64_t From, int64_t Count, char16_t Unit) {
    int64_t j = From;
#if defined(__SSE2__)
    const __m128i unit = _mm_set1_epi16(short(Unit));
    for (; j + 8 <= Count; j += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Units + j));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, unit));
        if (mask != 0) return j + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    while (j < Count && Units[j] != Unit) ++j;
    return j;
}

// Copies Bytes bytes (Width <= Bytes <= 2 * Width) with two overlapping
// moves of Width bytes, the head and the tail.
template <size_t Width>
[[gnu::always_inline]] inline void MoveHeadAndTail(char* Out, const char* From, size_t Bytes) {
    struct TWord {
        char Bytes[Width];
    };
    TWord head;
    TWord tail;
    std::memcpy(&head, From, Width);
    std::memcpy(&tail, From + Bytes - Width, Width);
    std::memcpy(Out, &head, Width);
    std::memcpy(Out + Bytes - Width, &tail, Width);
}

// Copies Count UTF-16 units of Source to Out in little-endian order; answers
// the byte behind them. Item names and numbers are short: up to 16 units are
// copied in place, with two overlapping moves of the largest width that fits.
[[gnu::always_inline]] inline char* PutUnitsLE(char* Out, const char16_t* Source, qsizetype Count) {
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        const size_t bytes = size_t(Count) * 2;
        const char* from = reinterpret_cast<const char*>(Source);
        if (bytes > 32)
            std::memcpy(Out, from, bytes);
        else if (bytes >= 16)
            MoveHeadAndTail<16>(Out, from, bytes);
        else if (bytes >= 8)
            MoveHeadAndTail<8>(Out, from, bytes);
        else if (bytes >= 4)
            MoveHeadAndTail<4>(Out, from, bytes);
        else if (bytes == 2)
            std::memcpy(Out, from, 2);
    } else {
        qToLittleEndian<char16_t>(Source, Count, Out);
    }
    return Out + Count * 2;
}

[[gnu::always_inline]] inline char* PutUnitLE(char* Out, char16_t Unit) {
    Out[0] = char(Unit & 0xff);
    Out[1] = char(Unit >> 8);
    return Out + 2;
}

// The decimal digits of V (at least one).
[[gnu::always_inline]] inline int DecimalDigits(uint64_t V) {
    static constexpr uint64_t kPowers[20] = {1ull,
                                             10ull,
                                             100ull,
                                             1000ull,
                                             10000ull,
                                             100000ull,
                                             1000000ull,
                                             10000000ull,
                                             100000000ull,
                                             1000000000ull,
                                             10000000000ull,
                                             100000000000ull,
                                             1000000000000ull,
                                             10000000000000ull,
                                             100000000000000ull,
                                             1000000000000000ull,
                                             10000000000000000ull,
                                             100000000000000000ull,
                                             1000000000000000000ull,
                                             10000000000000000000ull};
    // bit_width * log10(2), one too many at most; zero counts as one.
    V |= 1;
    const int guess = (std::bit_width(V) * 1233) >> 12;
    return guess + 1 - (V < kPowers[guess] ? 1 : 0);
}

// The UTF-16LE bytes of "00" ... "99", four bytes a pair.
struct TDigitPairs {
    char Bytes[400];
    constexpr TDigitPairs() : Bytes() {
        for (int i = 0; i < 100; ++i) {
            Bytes[i * 4] = char('0' + i / 10);
            Bytes[i * 4 + 1] = 0;
            Bytes[i * 4 + 2] = char('0' + i % 10);
            Bytes[i * 4 + 3] = 0;
        }
    }
};
inline constexpr TDigitPairs kDigitPairs;

// Writes the Digits decimal digits of V as UTF-16LE ending just before End,
// from the back: two at a time, four once the rest fits into 32 bits (one
// division by 10000 and the two pairs of its remainder, which need no
// dependent division of their own).
[[gnu::always_inline]] inline void PutDigitsLE(char* End, uint64_t V, int Digits) {
    // Narrower arithmetic once the rest fits into 32 bits.
    for (; V > UINT32_MAX; Digits -= 2, V /= 100) {
        End -= 4;
        std::memcpy(End, kDigitPairs.Bytes + (V % 100) * 4, 4);
    }
    uint32_t v = uint32_t(V);
    for (; Digits >= 4; Digits -= 4, v /= 10000) {
        const uint32_t rest = v % 10000;
        End -= 8;
        std::memcpy(End, kDigitPairs.Bytes + (rest / 100) * 4, 4);
        std::memcpy(End + 4, kDigitPairs.Bytes + (rest % 100) * 4, 4);
    }
    if (Digits >= 2) {
        End -= 4;
        std::memcpy(End, kDigitPairs.Bytes + (v % 100) * 4, 4);
        v /= 100;
        Digits -= 2;
    }
    if (Digits == 1) PutUnitLE(End - 2, char16_t(u'0' + v));
}

// The magnitude of Value and its units (digits and sign).
[[gnu::always_inline]] inline uint64_t Magnitude(int64_t Value) {
    return Value < 0 ? 0 - uint64_t(Value) : uint64_t(Value);
}
[[gnu::always_inline]] inline int IntegerUnits(int64_t Value) {
    return DecimalDigits(Magnitude(Value)) + (Value < 0 ? 1 : 0);
}

[[gnu::always_inline]] inline int64_t SectionLineBytes(QStringView Name) { return (int64_t(Name.size()) + 4) * 2; }
[[gnu::always_inline]] inline int64_t ItemLineBytes(QStringView Item, QStringView Value) {
    return (int64_t(Item.size()) + 1 + int64_t(Value.size()) + 2) * 2;
}
[[gnu::always_inline]] inline int64_t ItemIntegerLineBytes(QStringView Item, int64_t Value) {
    return (int64_t(Item.size()) + 1 + IntegerUnits(Value) + 2) * 2;
}
// The most any integer line of Item takes.
[[gnu::always_inline]] inline int64_t MaxItemIntegerLineBytes(QStringView Item) {
    return (int64_t(Item.size()) + 1 + 20 + 2) * 2;
}

[[gnu::always_inline]] inline char* PutLineEnd(char* Out) {
    Out = PutUnitLE(Out, kLineCR);
    return PutUnitLE(Out, kLineLF);
}

[[gnu::always_inline]] inline char* PutSectionLine(char* Out, QStringView Name) {
    Out = PutUnitLE(Out, u'[');
    Out = PutUnitsLE(Out, Name.utf16(), Name.size());
    Out = PutUnitLE(Out, u']');
    return PutLineEnd(Out);
}

[[gnu::always_inline]] inline char* PutItemLine(char* Out, QStringView Item, QStringView Value) {
    Out = PutUnitsLE(Out, Item.utf16(), Item.size());
    Out = PutUnitLE(Out, u'=');
    Out = PutUnitsLE(Out, Value.utf16(), Value.size());
    return PutLineEnd(Out);
}

// Value's decimal digits as std::to_chars writes them (a minus sign before
// them when negative).
[[gnu::always_inline]] inline char* PutItemIntegerLine(char* Out, QStringView Item, int64_t Value) {
    const uint64_t magnitude = Magnitude(Value);
    const int digits = DecimalDigits(magnitude);
    Out = PutUnitsLE(Out, Item.utf16(), Item.size());
    Out = PutUnitLE(Out, u'=');
    if (Value < 0) Out = PutUnitLE(Out, u'-');
    Out += digits * 2;
    PutDigitsLE(Out, magnitude, digits);
    return PutLineEnd(Out);
}

}  // namespace datei_lines
