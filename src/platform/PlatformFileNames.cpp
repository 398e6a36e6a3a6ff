/*
 * Converts file names between bytes and QString by walking them once. Decoding asks
 * validSequenceLength at each position whether a UTF-8 character starts there and escapes a single
 * byte if not; encoding copies ordinary text in runs and turns escapes back into bytes. Both
 * directions must use the same cEscapeBase.
 */
#include "platform/PlatformFileNames.h"

namespace {

constexpr char16_t cEscapeBase = 0xF780;

// Length of the valid UTF-8 sequence starting at P (at most Left bytes), or 0.
int validSequenceLength(const unsigned char* P, qsizetype Left) {
    // Reads P[0] unchecked, so Left must be at least 1. The bytes E2 82 AC give 0x2, 0x82, then
    // 0x20AC, and a length of 3.
    const unsigned char c = P[0];
    int length;
    uint32_t code;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (Left < length) return 0;
    for (int i = 1; i < length; ++i) {
        if ((P[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (P[i] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not valid.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    return length;
}

}  // namespace

QString PlatformDecodeFileName(const QByteArray& Native) {
    QString result;
    result.reserve(Native.size());
    const auto* p = reinterpret_cast<const unsigned char*>(Native.constData());
    const qsizetype size = Native.size();
    for (qsizetype i = 0; i < size;) {
        const int length = validSequenceLength(p + i, size - i);
        if (length == 0) {
            // The byte is at least 0x80 here, because ASCII has length 1; 0xFF becomes U+F7FF.
            // Moving on by one byte lets a valid character right after it still be found.
            result += QChar(char16_t(cEscapeBase + (p[i] - 0x80)));
            ++i;
        } else {
            result += QString::fromUtf8(reinterpret_cast<const char*>(p + i), length);
            i += length;
        }
    }
    return result;
}

QByteArray PlatformEncodeFileName(const QString& Name) {
    QByteArray result;
    result.reserve(Name.size());
    qsizetype runStart = 0;
    // Converting whole runs keeps surrogate pairs together, which a conversion of single units
    // would break.
    const auto flush = [&](qsizetype End) {
        if (End > runStart) result += QStringView(Name).mid(runStart, End - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const char16_t c = Name.at(i).unicode();
        if (c >= cEscapeBase && c <= cEscapeBase + 0x7F) {
            flush(i);
            result += char(0x80 + (c - cEscapeBase));
            runStart = i + 1;
        }
    }
    flush(Name.size());
    return result;
}
