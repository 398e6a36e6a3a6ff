/*
 * Turns typed values into the text of item lines and back for TSectionItemDatei. A writer checks
 * for writing mode, lets WriteInSection deal with the section and then hands one line to
 * FileStream; a refused line sets FWriteFailed, which nothing here clears. A reader looks its item
 * up by section and name and parses the view it gets, falling back to a default or leaving the
 * caller's value alone when the item is missing. Texts with line breaks go through an escape
 * encoding so that each item stays on one line. Each pair of read and write methods has to agree
 * on item names and layout, since the stored text carries no type.
 */
#include "project/Datei_Lines.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_SectionItem_Shared.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/ZEL_Services.h"
#include "platform/FileAccess.h"
#include "platform/PlatformFileStamp.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Line breaks inside values: the escape character 12 followed by one of these.
constexpr char16_t kEsc = 12;
// None of these second units is 10 or 13, so an encoded text holds no line break and still fits on
// one item line.
constexpr char16_t kEscCRLF = 11;
constexpr char16_t kEscCR = 14;
constexpr char16_t kEscLF = 15;

bool HasLineBreak(QStringView Value) {
    for (const QChar c : Value)
        if (c.unicode() == kCR || c.unicode() == kLF) return true;
    return false;
}

// Most texts hold nothing to encode and are written as they are.
bool IsPlainText(QStringView Value) {
    // The escape character counts as well as the breaks: left single in front of a unit such as
    // 14, it would be decoded as a CR.
    return std::none_of(Value.cbegin(), Value.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == kCR || u == kLF || u == kEsc;
    });
}

// Replaces each break by two units and doubles the escape character, so that DecodeText can tell a
// stored escape from a coded break. "A", CR, LF, "B" becomes A, 12, 11, B, while a lone CR gives
// 12, 14 and a lone LF gives 12, 15.
QString EncodeText(QStringView Value) {
    QString out;
    out.reserve(Value.size() + 8);
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const char16_t c = Value[i].unicode();
        // The pair has to be tested before the single CR, otherwise CR LF would be stored as two
        // separate breaks of four units instead of two.
        if (c == kCR && i + 1 < Value.size() && Value[i + 1].unicode() == kLF) {
            out += QChar(kEsc), out += QChar(kEscCRLF), ++i;
        } else if (c == kCR) {
            out += QChar(kEsc), out += QChar(kEscCR);
        } else if (c == kLF) {
            out += QChar(kEsc), out += QChar(kEscLF);
        } else if (c == kEsc) {
            out += QChar(kEsc), out += QChar(kEsc);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

// Reverses EncodeText. An escape followed by none of the four known units, or standing last in the
// text, is kept as an ordinary character, so a value that was never encoded loses nothing through
// it.
QString DecodeText(QStringView Value, TSharedTextBlocks& Texts) {
    // Most texts hold no escape: they are taken as they are.
    if (!Value.isEmpty() && std::find(Value.begin(), Value.end(), QChar(kEsc)) == Value.end()) return Texts.Make(Value);
    QString out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const char16_t c = Value[i].unicode();
        // Zero stands for "no next unit" and matches none of the codes, so an escape at the very
        // end falls through to the plain copy.
        const char16_t next = (i + 1 < Value.size()) ? Value[i + 1].unicode() : 0;
        if (c == kEsc && next == kEscCRLF) {
            out += QChar(kCR), out += QChar(kLF), ++i;
        } else if (c == kEsc && next == kEscCR) {
            out += QChar(kCR), ++i;
        } else if (c == kEsc && next == kEscLF) {
            out += QChar(kLF), ++i;
        } else if (c == kEsc && next == kEsc) {
            // Both units are consumed together: 12, 12, 11 gives 12 followed by a plain 11, not an
            // escape and a CR LF.
            out += QChar(kEsc), ++i;
        } else {
            out += QChar(c);
        }
    }
    return out;
}

// Characters of a number, kept on the stack.
struct TNumberText {
    // Append stops without notice at 64 units, so a new use has to fit. The longest text built
    // here is the rectangle's: four 32-bit numbers of up to 11 characters, each with a semicolon,
    // make 48.
    std::array<char16_t, 64> Units;
    qsizetype Length = 0;
    QStringView View() const { return QStringView(Units.data(), Length); }
    void Append(const char* Begin, const char* End) {
        for (const char* c = Begin; c != End && Length < qsizetype(Units.size()); ++c) Units[size_t(Length++)] = *c;
    }
    void Append(int64_t Value) {
        // The longest 64-bit number takes 20 characters with its sign, so to_chars cannot run out
        // of room and its error code needs no check. It writes no terminator; res.ptr marks the
        // end.
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, Value);
        Append(buf, res.ptr);
    }
};

// A double in the one stored float form, kept on the stack.
TNumberText FloatToText(double Value) {
    char buf[FloatStoredCharsMax];
    TNumberText t;
    t.Append(buf, buf + FloatToStoredChars(Value, buf));
    return t;
}

// A decimal 64-bit integer as QString::toLongLong reads it.
bool ParseInteger(QStringView Text, int64_t& Value) {
    // The quick form covers up to 18 digits, which cannot overflow. Everything else, such as 19
    // digits or a leading plus sign, goes to Qt's parser, which reports overflow through ok. Value
    // stays unchanged when both refuse the text.
    if (ParsePlainInteger(Text.utf16(), Text.size(), Value)) return true;
    bool ok = false;
    const qlonglong v = Text.toLongLong(&ok);
    if (ok) Value = v;
    return ok;
}

// Three digits are the least, not the most: 7 gives "007", 1000 gives "1000" and -1 gives "-01".
// ReadByteArray relies on the longer form for its long headers.
void AppendDigits3(QString& Out, int Value) { Out += QString::asprintf("%03d", Value); }

}  // namespace

// ---------------------------------------------------------------------------
// Writing item lines
// ---------------------------------------------------------------------------

bool TSectionItemDatei::WriteNumberView(const QString& Section, QStringView Item, QStringView Value) {
    // A call outside writing mode returns false but is not recorded as a failed write. The value
    // goes out without a look for line breaks, so this is only for text that cannot hold one, such
    // as digits.
    if (FMode != pdmWriting) return false;
    WriteInSection(Section);
    return WriteItemViewLine(Item, Value);
}

// Writes into whatever section is current; the caller has to have checked the mode and called
// WriteInSection before.
bool TSectionItemDatei::WriteItemViewLine(QStringView Item, QStringView Value) {
    if (!FileStream || !FileStream->WriteItemLineW(Item, Value)) {
        FWriteFailed = true;
        return false;
    }
    return true;
}

bool TSectionItemDatei::WriteItemView(const QString& Section, QStringView Item, QStringView Value) {
    if (FMode != pdmWriting) return false;
    WriteInSection(Section);
    if (HasLineBreak(Value)) {
        // The encoded text needs a name of its own, because the line writer gets only a view of
        // it.
        const QString encoded = EncodeText(Value);
        return WriteItemViewLine(Item, encoded);
    }
    return WriteItemViewLine(Item, Value);
}

bool TSectionItemDatei::WriteItemLine(const QString& Section, const QString& Item, const QString& Value) {
    return WriteItemView(Section, Item, Value);
}

// ---------------------------------------------------------------------------
// Typed values
// ---------------------------------------------------------------------------

bool TSectionItemDatei::ReadStoredBoolean(const QString& Section, const QString& Item, bool Default,
                                          uint32_t SearchRangeLinesLimit, uint32_t SearchRangeLineLengthLimit) {
    QStringView value;
    if (!FindItemView(Section, Item, value, SearchRangeLinesLimit, SearchRangeLineLengthLimit)) return Default;
    // Only the exact text "0" is false; any other stored value, an empty one included, reads as
    // true.
    return value != u"0";
}

void TSectionItemDatei::WriteBoolean(const QString& Section, const QString& Item, bool Value) {
    WriteNumberView(Section, Item, Value ? u"1" : u"0");
}

void TSectionItemDatei::WriteBoolean(const QString& Section, const QString& Item, bool Value, bool CompValue) {
    // An item equal to CompValue is left out of the file, so it has to be read with that same
    // value as its default. The other writers with a CompValue follow the same rule.
    if (Value != CompValue) WriteBoolean(Section, Item, Value);
}

int64_t TSectionItemDatei::ReadStoredInteger(const QString& Section, const QString& Item, int64_t Default) {
    const TItem* item = FindItem(Section, Item, SectionItemNoLimit, SectionItemNoLimit);
    if (!item) return Default;
    // The number was already parsed when the item was taken in; only items without that mark are
    // parsed from their text here.
    if (item->IntegerRead) return item->Integer;
    int64_t result = 0;
    if (!ParseInteger(QStringView(FItemText + item->ValueStart, item->ValueLength), result)) return Default;
    return result;
}

TSectionItemDatei::TItemNames::TItemNames(std::initializer_list<QStringView> Names) {
    // Checked before the first name is stored, since the loop fills arrays of fixed size without a
    // check of its own.
    if (Names.size() > MaxCount) throw std::length_error("TItemNames: too many names");
    for (const QStringView Name : Names) {
        FNames[FCount] = Name;
        // Worked out once per list, so that a list used for many sections does not pay for it at
        // every lookup.
        FBits[FCount] = uint8_t(ItemNameBitIndex(Name.utf16(), Name.size()));
        ++FCount;
    }
}

// The lookup of FindItem past the first item of the name's bit.
const TSectionItemDatei::TItem* TSectionItemDatei::FindSharedItem(QStringView Item, unsigned BitIndex) {
    // A clear bit means that no further item of the section shares this bit, so the name cannot be
    // there and no search is needed. BitIndex has to be below 64.
    if (!(FItemBitsShared & (uint64_t(1) << BitIndex))) return nullptr;
    size_t found = FItemCount;
    if (FNextItem < FItemCount && ItemNamed(FItems[FNextItem], Item)) {
        // Items are mostly read in the order they were written.
        found = FNextItem;
    } else if (FItemCount > kIndexedSection) {
        // The index answers FItemCount for an unknown name, the same "not found" value that found
        // starts with.
        found = size_t(FItemIndex.value(Item, qsizetype(FItemCount)));
    } else {
        for (size_t i = 0; i < FItemCount; ++i)
            if (ItemNamed(FItems[i], Item)) {
                found = i;
                break;
            }
    }
    if (found >= FItemCount) return nullptr;
    // Moves the guess on to the item behind the hit. A miss leaves it where it was, so asking for
    // an absent item does not disturb reading in order.
    FNextItem = found + 1;
    return &FItems[found];
}

// The item of each name, as FindItem finds it: the section asked for by the
// very string it was set from (as the readers of single items mostly are)
// needs no look for it.
template <typename TTake>
[[gnu::always_inline]] inline void TSectionItemDatei::ForEachItem(const QString& Section, const TItemNames& Names,
                                                                  TTake&& Take) {
    // Equal address and length mean the very same characters, so the text need not be compared. An
    // equal name held in another buffer merely takes the slower branch, with FindItem settling the
    // section.
    if (FMode == pdmReading && Section.constData() == ActualSection.constData() &&
        Section.size() == ActualSection.size()) {
        // Take is also called for a name that has no item, with a null pointer, and has to check
        // for it.
        for (size_t i = 0; i < Names.FCount; ++i) Take(i, FindCurrentItem(Names.FNames[i], Names.FBits[i]));
    } else {
        for (size_t i = 0; i < Names.FCount; ++i)
            Take(i, FindItem(Section, Names.FNames[i], SectionItemNoLimit, SectionItemNoLimit));
    }
}

// Bit i of the result tells whether Values[i] was set; entries of missing items or of texts that
// are no number keep what the caller put there. With three names of which the second is missing,
// the result is binary 101, that is 5.
uint32_t TSectionItemDatei::ReadIntegers(const QString& Section, const TItemNames& Names, int64_t* Values) {
    uint32_t read = 0;
    ForEachItem(Section, Names, [&](size_t i, const TItem* item) {
        if (!item) return;
        int64_t result = item->Integer;
        if (!item->IntegerRead && !ParseInteger(QStringView(FItemText + item->ValueStart, item->ValueLength), result))
            return;
        Values[i] = result;
        // The shift is defined only for i below 32, so TItemNames::MaxCount must not grow past 32
        // without a wider result.
        read |= uint32_t(1) << i;
    });
    return read;
}

void TSectionItemDatei::ReadTexts(const QString& Section, const TItemNames& Names, QString* Values) {
    ForEachItem(Section, Names, [&](size_t i, const TItem* item) {
        // A missing item leaves its entry alone, so the caller can fill Values with defaults
        // beforehand.
        if (item) Values[i] = DecodeText(QStringView(FItemText + item->ValueStart, item->ValueLength), FTexts);
    });
}

void TSectionItemDatei::WriteInteger(const QString& Section, const QString& Item, int64_t Value) {
    if (FMode != pdmWriting) return;
    WriteInSection(Section);
    if (!FileStream || !FileStream->WriteItemIntegerLineW(Item, Value)) FWriteFailed = true;
}

void TSectionItemDatei::WriteInteger(const QString& Section, const QString& Item, int64_t Value, int64_t CompValue) {
    if (Value != CompValue) WriteInteger(Section, Item, Value);
}

double TSectionItemDatei::ReadStoredFloat(const QString& Section, const QString& Item, double Default) {
    QStringView value;
    if (!FindItemView(Section, Item, value)) return Default;
    double result = 0;
    if (StoredTextToFloat(value, result, true)) return result;
    return Default;
}

void TSectionItemDatei::WriteFloat(const QString& Section, const QString& Item, double Value) {
    WriteNumberView(Section, Item, FloatToText(Value).View());
}

void TSectionItemDatei::WriteFloat(const QString& Section, const QString& Item, double Value, double CompValue) {
    // A NaN on either side is always written, even when both are NaN. Zero and minus zero compare
    // equal, so one is not written against the other.
    if (std::isnan(Value) || std::isnan(CompValue) || Value != CompValue) WriteFloat(Section, Item, Value);
}

QString TSectionItemDatei::ReadStoredString(const QString& Section, const QString& Item, const QString& Default) {
    QStringView value;
    return FindItemView(Section, Item, value) ? FTexts.Make(value) : Default;
}

void TSectionItemDatei::WriteString(const QString& Section, const QString& Item, const QString& Value) {
    WriteItemLine(Section, Item, Value);
}

void TSectionItemDatei::WriteString(const QString& Section, const QString& Item, const QString& Value,
                                    const QString& CompValue) {
    if (!SameTextNoCase(Value, CompValue)) WriteString(Section, Item, Value);
}

// Counterpart of WriteText: escapes are turned back into breaks here, whereas ReadStoredString
// hands out the stored characters as they are.
QString TSectionItemDatei::ReadStoredText(const QString& Section, const QString& Item, const QString& Default) {
    QStringView value;
    return FindItemView(Section, Item, value) ? DecodeText(value, FTexts) : Default;
}

void TSectionItemDatei::WriteText(const QString& Section, const QString& Item, const QString& Value) {
    if (IsPlainText(Value)) {
        // Nothing to encode (WriteItemView's line-break check would find none).
        if (FMode != pdmWriting) return;
        WriteInSection(Section);
        WriteItemViewLine(Item, Value);
    } else {
        // The encoded text has no CR or LF left, so WriteItemView finds nothing to encode and the
        // escapes are not doubled a second time.
        WriteItemLine(Section, Item, EncodeText(Value));
    }
}

TSectionItemDatei::TItemRun::TItemRun(TSectionItemDatei& File, const QString& Section) : FFile(File) {
    if (File.FMode != pdmWriting) return;
    FWriting = true;
    // The line writer has to exist before the section is started, because StartWrittenSection is
    // given it for use. Without a stream FLines stays empty, and Text then records a failed write.
    if (File.FileStream) FLines.emplace(*File.FileStream);
    if (File.IsOtherSection(Section)) File.StartWrittenSection(Section, FLines ? &*FLines : nullptr);
}

void TSectionItemDatei::TItemRun::Text(QStringView Item, const QString& Value) {
    if (!FLines) {
        // Outside writing mode the call is simply ignored, as in the single-item writers; only a
        // run that should write and has no stream counts as failed.
        if (FWriting) FFile.FWriteFailed = true;
        return;
    }
    if (!(IsPlainText(Value) ? FLines->ItemLine(Item, Value) : FLines->ItemLine(Item, EncodeText(Value))))
        FFile.FWriteFailed = true;
}

QRect TSectionItemDatei::ReadTRect(const QString& Section, const QString& Item, const QRect& Default) {
    QString value;
    if (!FindItemValue(Section, Item, value)) return Default;
    const QStringList fields = value.split(QLatin1Char(';'));
    int32_t v[4];
    for (int i = 0; i < 4; ++i) {
        // A missing field becomes an empty text and so ends in the exception below, like any field
        // that is no number. Fields past the fourth, such as the empty one behind the last
        // semicolon, are ignored.
        const QString field = i < fields.size() ? fields.at(i) : QString();
        bool ok = false;
        v[i] = field.toInt(&ok);
        if (!ok) throw EConvertError(("'" + field + "' is not a valid integer value").toStdString());
    }
    // Right and bottom lie just outside the rectangle.
    return QRect(QPoint(v[0], v[1]), QPoint(int32_t(int64_t(v[2]) - 1), int32_t(int64_t(v[3]) - 1)));
}

void TSectionItemDatei::WriteTRect(const QString& Section, const QString& Item, const QRect& Value) {
    // QRect's right and bottom are the last points inside, the file holds the first ones outside.
    // Left 10, top 20, width 30 and height 40 have right 39 and bottom 59 and are stored as
    // "10;20;40;60;"; ReadTRect takes the 1 off again. The sum is done in 64 bits because the
    // largest int plus 1 would overflow.
    const int32_t fields[4] = {Value.left(), Value.top(), int32_t(int64_t(Value.right()) + 1),
                               int32_t(int64_t(Value.bottom()) + 1)};
    TNumberText text;
    const char semicolon[] = ";";
    for (int32_t field : fields) {
        text.Append(field);
        text.Append(semicolon, semicolon + 1);
    }
    WriteNumberView(Section, Item, text.View());
}

// Joins the two halves stored under the item's name with L and H added. Each half has its own
// default, so a missing one is filled from the matching half of Default.
int64_t TSectionItemDatei::ReadTFileTime(const QString& Section, const QString& Item, int64_t Default) {
    const uint64_t def = uint64_t(Default);
    const uint32_t low = uint32_t(ReadInteger(Section, Item + QLatin1Char('L'), int32_t(uint32_t(def))));
    const uint32_t high = uint32_t(ReadInteger(Section, Item + QLatin1Char('H'), int32_t(uint32_t(def >> 32))));
    return int64_t((uint64_t(high) << 32) | low);
}

// Each half is stored as a signed 32-bit number: 8589934591 (hex 1FFFFFFFF) gives -1 for L and 1
// for H. The reader's cast through uint32_t keeps the sign of L from spilling into the upper half.
void TSectionItemDatei::WriteTFileTime(const QString& Section, const QString& Item, int64_t Value) {
    const uint64_t v = uint64_t(Value);
    WriteInteger(Section, Item + QLatin1Char('L'), int32_t(uint32_t(v)));
    WriteInteger(Section, Item + QLatin1Char('H'), int32_t(uint32_t(v >> 32)));
}

namespace {
// The byte of digit group Index (three digits each) behind a header of
// HeaderLength characters; a group that is missing or no number gives 0.
uint8_t DigitGroup(const QString& Text, qsizetype HeaderLength, qsizetype Index) {
    bool ok = false;
    const int v = Text.mid(HeaderLength + Index * 3, 3).toInt(&ok);
    return ok ? uint8_t(v) : 0;
}

QString DigitGroups(const char* Data, qsizetype Count) {
    QString out;
    out.reserve(Count * 3);
    for (qsizetype i = 0; i < Count; ++i) AppendDigits3(out, uint8_t(Data[i]));
    return out;
}
}  // namespace

void TSectionItemDatei::ReadBuffer(const QString& Section, const QString& Item, void* Value, int Size) {
    QString value;
    if (!FindItemValue(Section, Item, value)) return;
    bool ok = false;
    // The stored size has to equal Size, otherwise the caller's memory is left untouched. Once it
    // matches, all Size bytes are overwritten, with 0 for groups that are missing or unreadable.
    if (value.left(3).toInt(&ok) != Size || !ok) return;
    auto* out = static_cast<uint8_t*>(Value);
    for (int i = 0; i < Size; ++i) out[i] = DigitGroup(value, 3, i);
}

// The header is the number of bytes, unlike WriteByteArray's, which is the highest index: the
// bytes 1 and 255 become "002001255" here and "001001255" there.
void TSectionItemDatei::WriteBuffer(const QString& Section, const QString& Item, const void* Value, int Size) {
    QString text;
    AppendDigits3(text, Size);
    text += DigitGroups(static_cast<const char*>(Value), Size);
    WriteItemLine(Section, Item, text);
}

bool TSectionItemDatei::ReadByteArray(const QString& Section, const QString& Item, QByteArray& Value) {
    QString value;
    if (!FindItemValue(Section, Item, value)) return false;
    bool ok = false;
    int64_t index = value.left(3).toInt(&ok);
    // An empty array is stored with the header "-01", so it is answered with false and Value keeps
    // its content.
    if (!ok || index < 0) return false;
    // The highest index takes three digits, more for arrays of over 1000
    // bytes; a longer header counts only when the groups behind it fit exactly.
    qsizetype header = 3;
    // For 1001 bytes the header is "1000" and the text has 4 + 3003 = 3007 characters. Read with
    // three digits it would mean index 100 and 306 characters, which does not match; with h = 4
    // the length fits exactly. If no length fits, the three-digit header stands, which limits the
    // array to 1000 bytes.
    for (qsizetype h = 4; h <= 10 && value.size() != header + (index + 1) * 3; ++h) {
        const int64_t longIndex = value.left(h).toLongLong(&ok);
        if (ok && longIndex >= 1000 && value.size() == h + (longIndex + 1) * 3) header = h, index = longIndex;
    }
    Value.resize(qsizetype(index + 1));
    for (qsizetype i = 0; i <= index; ++i) Value[i] = char(DigitGroup(value, header, i));
    return true;
}

void TSectionItemDatei::WriteByteArray(const QString& Section, const QString& Item, const QByteArray& Value) {
    QString text;
    AppendDigits3(text, int(Value.size() - 1));
    text += DigitGroups(Value.constData(), Value.size());
    WriteItemLine(Section, Item, text);
}

void TSectionItemDatei::ReadIntegerArray(const QString& Section, const QString& Item, std::vector<int32_t>& Value) {
    QString value;
    if (!FindItemValue(Section, Item, value)) return;
    const QStringList fields = value.split(QLatin1Char(';'));
    bool ok = false;
    const int index = fields.first().toInt(&ok);
    if (!ok || index < 0) return;
    // Every element is followed by ";", so a sound item has index + 1 fields
    // behind the first; a larger index comes from a damaged file.
    if (qsizetype(index) + 1 > fields.size() - 1) {
        GlobalApplicationHintText(QStringLiteral("TSectionItemDatei.ReadIntegerArray(") + Section +
                                      QStringLiteral(", ") + Item + QStringLiteral("): index ") +
                                      QString::number(index) + QStringLiteral(" exceeds the values stored"),
                                  true, kGlobalSource);
        return;
    }
    // Reached only when enough fields are there, so the index of a damaged item can neither cause
    // a huge allocation nor a read past the list. An element that is no number becomes 0.
    Value.assign(size_t(index) + 1, 0);
    for (int i = 0; i <= index; ++i) {
        bool fieldOk = false;
        const int32_t v = fields.at(i + 1).toInt(&fieldOk);
        Value[size_t(i)] = fieldOk ? v : 0;
    }
}

void TSectionItemDatei::WriteIntegerArray(const QString& Section, const QString& Item,
                                          const std::vector<int32_t>& Value) {
    // The elements 7 and -2 give "1;7;-2;". The size is made signed before the subtraction, so an
    // empty vector gives "-1;", which ReadIntegerArray skips, leaving its Value as it was.
    QString text = QString::number(qsizetype(Value.size()) - 1) + QLatin1Char(';');
    for (int32_t v : Value) text += QString::number(v) + QLatin1Char(';');
    WriteItemLine(Section, Item, text);
}

// Each present value of AFont serves as the default for its own item, so the caller sets the
// fallback font beforehand and missing items change nothing.
void TSectionItemDatei::ReadFont(const QString& Section, TSectionItemFont& AFont) {
    AFont.Name = ReadString(Section, QStringLiteral("FontName"), AFont.Name);
    AFont.CharSet = ReadInteger(Section, QStringLiteral("FontCharSet"), AFont.CharSet);
    AFont.Color = ReadInteger(Section, QStringLiteral("FontColor"), AFont.Color);
    AFont.Height = ReadInteger(Section, QStringLiteral("FontHeight"), AFont.Height);
    AFont.Pitch = ReadInteger(Section, QStringLiteral("FontPitch"), AFont.Pitch);
    AFont.Size = ReadInteger(Section, QStringLiteral("FontSize"), AFont.Size);
    AFont.Bold = ReadBoolean(Section, QStringLiteral("FontStyleBold"), AFont.Bold);
    AFont.Italic = ReadBoolean(Section, QStringLiteral("FontStyleItalic"), AFont.Italic);
    AFont.Underline = ReadBoolean(Section, QStringLiteral("FontStyleUnderline"), AFont.Underline);
    AFont.StrikeOut = ReadBoolean(Section, QStringLiteral("FontStyleStrikeOut"), AFont.StrikeOut);
}

// Writes every field without comparing it to a default. The item names have to stay the same as in
// ReadFont, which would otherwise quietly keep its defaults.
void TSectionItemDatei::WriteFont(const QString& Section, const TSectionItemFont& Value) {
    WriteString(Section, QStringLiteral("FontName"), Value.Name);
    WriteInteger(Section, QStringLiteral("FontCharSet"), Value.CharSet);
    WriteInteger(Section, QStringLiteral("FontColor"), Value.Color);
    WriteInteger(Section, QStringLiteral("FontHeight"), Value.Height);
    WriteInteger(Section, QStringLiteral("FontPitch"), Value.Pitch);
    WriteInteger(Section, QStringLiteral("FontSize"), Value.Size);
    WriteBoolean(Section, QStringLiteral("FontStyleBold"), Value.Bold);
    WriteBoolean(Section, QStringLiteral("FontStyleItalic"), Value.Italic);
    WriteBoolean(Section, QStringLiteral("FontStyleUnderline"), Value.Underline);
    WriteBoolean(Section, QStringLiteral("FontStyleStrikeOut"), Value.StrikeOut);
}
