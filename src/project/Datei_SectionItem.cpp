#include "project/Datei_SectionItem.h"
#include "project/Datei_Lines.h"
#include "services/FileNotFoundServices.h"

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

std::atomic<int32_t> GlobalFileAccessCounter{0};

namespace {

const QString kGlobalSource = QStringLiteral("Global");
const QString kFileSettingsSection = QStringLiteral("ZEL-FileSettings");
const QString kWideStringItem = QStringLiteral("Is-WideStringFile");

// Items of a section this large are found through an index.
constexpr size_t kIndexedSection = 32;

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;
// Line breaks inside values: the escape character 12 followed by one of these.
constexpr char16_t kEsc = 12;
constexpr char16_t kEscCRLF = 11;
constexpr char16_t kEscCR = 14;
constexpr char16_t kEscLF = 15;

// Equal ignoring ASCII letter case, as section names are compared.
bool SameAsciiNoCase(QStringView A, QStringView B) {
    if (A.size() != B.size()) return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a == b) continue;
        if (a >= u'a' && a <= u'z') a -= 32;
        if (b >= u'a' && b <= u'z') b -= 32;
        if (a != b) return false;
    }
    return true;
}

bool HasLineBreak(QStringView Value) {
    for (const QChar c : Value)
        if (c.unicode() == kCR || c.unicode() == kLF) return true;
    return false;
}

// Most texts hold nothing to encode and are written as they are.
bool IsPlainText(QStringView Value) {
    return std::none_of(Value.cbegin(), Value.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == kCR || u == kLF || u == kEsc;
    });
}

QString EncodeText(QStringView Value) {
    QString out;
    out.reserve(Value.size() + 8);
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const char16_t c = Value[i].unicode();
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

QString DecodeText(QStringView Value, TSharedTextBlocks& Texts) {
    // Most texts hold no escape: they are taken as they are.
    if (!Value.isEmpty() && std::find(Value.begin(), Value.end(), QChar(kEsc)) == Value.end()) return Texts.Make(Value);
    QString out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const char16_t c = Value[i].unicode();
        const char16_t next = (i + 1 < Value.size()) ? Value[i + 1].unicode() : 0;
        if (c == kEsc && next == kEscCRLF) {
            out += QChar(kCR), out += QChar(kLF), ++i;
        } else if (c == kEsc && next == kEscCR) {
            out += QChar(kCR), ++i;
        } else if (c == kEsc && next == kEscLF) {
            out += QChar(kLF), ++i;
        } else if (c == kEsc && next == kEsc) {
            out += QChar(kEsc), ++i;
        } else {
            out += QChar(c);
        }
    }
    return out;
}

// Characters of a number, kept on the stack.
struct TNumberText {
    std::array<char16_t, 64> Units;
    qsizetype Length = 0;
    QStringView View() const { return QStringView(Units.data(), Length); }
    void Append(const char* Begin, const char* End) {
        for (const char* c = Begin; c != End && Length < qsizetype(Units.size()); ++c) Units[size_t(Length++)] = *c;
    }
    void Append(int64_t Value) {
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

// Plain digits with an optional minus sign, the form this file writes, at
// most 18 of them: false for anything else (Value unchanged).
bool ParsePlainInteger(const char16_t* Text, qsizetype Length, int64_t& Value) {
    const qsizetype sign = (Length > 0 && Text[0] == u'-') ? 1 : 0;
    if (Length <= sign || Length - sign > 18) return false;
    int64_t v = 0;
    for (qsizetype i = sign; i < Length; ++i) {
        const char16_t c = Text[i];
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    Value = sign ? -v : v;
    return true;
}

// A decimal 64-bit integer as QString::toLongLong reads it.
bool ParseInteger(QStringView Text, int64_t& Value) {
    if (ParsePlainInteger(Text.utf16(), Text.size(), Value)) return true;
    bool ok = false;
    const qlonglong v = Text.toLongLong(&ok);
    if (ok) Value = v;
    return ok;
}

// SameTextNoCase (ASCII letters without case) for section names, from their
// ends: numbered sections mostly differ only in their last characters.
bool SameSectionName(const QString& A, const QString& B) {
    const qsizetype n = A.size();
    if (n != B.size()) return false;
    const char16_t* a = reinterpret_cast<const char16_t*>(A.constData());
    const char16_t* b = reinterpret_cast<const char16_t*>(B.constData());
    for (qsizetype i = n - 1; i >= 0; --i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x == y) continue;
        if (x >= u'a' && x <= u'z') x -= 32;
        if (y >= u'a' && y <= u'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

void AppendDigits3(QString& Out, int Value) { Out += QString::asprintf("%03d", Value); }

// The section headers of a long stretch of a wide file, found by threads of
// their own, a part of the stretch each: what the reader's skip to the next
// line starting with "[" and its read of that line give, header by header.
// A part stops at a header line holding a zero unit, one longer than the
// finder takes or a failed read; the reader goes on from there itself.
class TSectionHeaderScan {
public:
    struct THeader {
        // Behind the header line's text; the line in its part's Lines.
        int64_t Behind;
        uint32_t LineStart;
        uint32_t LineLength;
    };
    struct TPart {
        std::vector<THeader> Headers;
        std::u16string Lines;
        // Every header of the part is held (else those up to the first the
        // finder does not take).
        bool Complete = false;
    };

    // From: behind a line's text (bytes, even); Size: the file's (even).
    TSectionHeaderScan(const QString& FileName, int Handle, int64_t From, int64_t Size)
        : FFileName(FileName), FHandle(Handle) {
        const int64_t first = From / 2 + 1;
        const int64_t end = Size / 2;
        const int64_t threads = std::clamp<int64_t>(int64_t(std::thread::hardware_concurrency()) - 1, 1, 8);
        // The parts are taken in order, and a thread finds a part's headers
        // in about twice the time the reader takes them: the first part is
        // short, so the reader begins soon, and each later one half as long
        // again as the one before, so it is found while the reader takes
        // those in front of it.
        double weights = 0;
        for (int64_t k = 0; k < threads; ++k) weights += std::pow(kPartGrowth, double(k));
        const double units = double(end - first);
        for (int64_t b = first, k = 0; b < end; ++k) {
            const int64_t partUnits =
                k == threads - 1
                    ? end - b
                    : std::max<int64_t>(kPieceUnits, int64_t(units * std::pow(kPartGrowth, double(k)) / weights));
            FBounds.emplace_back(b, std::min(end, b + partUnits));
            b += partUnits;
        }
        FParts.resize(FBounds.size());
        FEndUnits = end;
        try {
            for (size_t i = 0; i < FBounds.size(); ++i) FThreads.emplace_back([this, i] { Find(i); });
        } catch (...) {
            FStop.store(true, std::memory_order_relaxed);
            for (std::thread& t : FThreads) t.join();
            throw;
        }
    }
    ~TSectionHeaderScan() {
        FStop.store(true, std::memory_order_relaxed);
        for (std::thread& t : FThreads)
            if (t.joinable()) t.join();
    }
    TSectionHeaderScan(const TSectionHeaderScan&) = delete;
    TSectionHeaderScan& operator=(const TSectionHeaderScan&) = delete;

    size_t Parts() const { return FParts.size(); }
    // The headers of the whole stretch, as many as FirstPartHeaders in the
    // first part promise (and a tenth more).
    size_t Estimate(size_t FirstPartHeaders) const {
        const double share = double(FEndUnits - FBounds.front().first) /
                             double(std::max<int64_t>(1, FBounds.front().second - FBounds.front().first));
        return size_t(std::min(double(FirstPartHeaders) * share * 1.1, 1e9));
    }
    // Part Index, once its thread is done.
    const TPart& Part(size_t Index) {
        if (FThreads[Index].joinable()) FThreads[Index].join();
        return FParts[Index];
    }

private:
    static constexpr int64_t kPieceUnits = int64_t(1) << 20;
    static constexpr double kPartGrowth = 1.5;
    // Header lines are short; a longer one is left to the reader.
    static constexpr int64_t kLongestHeaderUnits = 32768;

    void Find(size_t Index) {
        try {
            FindIn(FBounds[Index].first, FBounds[Index].second, FParts[Index]);
        } catch (...) {
            // The part stays incomplete: the reader goes on from its last header.
        }
    }

    // The headers whose "[" lies at a unit in [First, End), the unit in
    // front of it being CR or LF.
    void FindIn(int64_t First, int64_t End, TPart& Part) {
        QFile file(FFileName);
        // The reader's own file, not one put in its place since it was opened.
        if (!file.open(QIODevice::ReadOnly) || !SameOpenFile(file.handle(), FHandle)) return;
        std::vector<char16_t> window;
        for (int64_t piece = First; piece < End; piece += kPieceUnits) {
            if (FStop.load(std::memory_order_relaxed)) return;
            const int64_t pieceEnd = std::min(End, piece + kPieceUnits);
            // From the unit in front of the piece to a header line's end behind it.
            const int64_t readFrom = piece - 1;
            const int64_t readTo = std::min(FEndUnits, pieceEnd + kLongestHeaderUnits + 1);
            const int64_t units = readTo - readFrom;
            window.resize(size_t(units));
            if (!file.seek(readFrom * 2) || file.read(reinterpret_cast<char*>(window.data()), units * 2) != units * 2)
                return;
            const char16_t* u = window.data();
            const int64_t stop = pieceEnd - readFrom;
            for (int64_t i = 1; i < stop; ++i) {
                i = datei_lines::UnitIndex(u, i, stop, u'[');
                if (i >= stop) break;
                if (u[i - 1] != kCR && u[i - 1] != kLF) continue;
                const int64_t e = datei_lines::LineEndIndex(u, i, units);
                if ((e == units && readTo < FEndUnits) || (e < units && u[e] == 0)) return;
                Part.Headers.push_back({(readFrom + e) * 2, uint32_t(Part.Lines.size()), uint32_t(e - i)});
                Part.Lines.append(u + i, size_t(e - i));
            }
        }
        Part.Complete = true;
    }

    const QString FFileName;
    const int FHandle;
    std::vector<std::pair<int64_t, int64_t>> FBounds;
    int64_t FEndUnits = 0;
    std::vector<TPart> FParts;
    std::atomic<bool> FStop{false};
    std::vector<std::thread> FThreads;
};

// The section headers of a whole large wide file, found ahead of its reader
// while the program does other work (an open's freeze and new tab), and
// filed in a section table of their own as a scan from the file's start
// files them. The reader whose first scan passes over all of them takes the
// table in place of that scan.
class TSectionHeadersAhead {
public:
    explicit TSectionHeadersAhead(const QString& FileName) : FFileName(FileName), FFile(FileName) {
        FThread = std::thread([this] { Run(); });
    }
    ~TSectionHeadersAhead() {
        FStop.store(true, std::memory_order_relaxed);
        if (FThread.joinable()) FThread.join();
    }
    TSectionHeadersAhead(const TSectionHeadersAhead&) = delete;
    TSectionHeadersAhead& operator=(const TSectionHeadersAhead&) = delete;

    const QString& FileName() const { return FFileName; }
    // Waits for the finder: whether it found and filed every header of the
    // file that Handle reads, Size bytes long and unchanged since it began.
    bool FinishedFor(int Handle, int64_t Size) {
        if (FThread.joinable()) FThread.join();
        return FComplete && Size == FStamp.Size && SameOpenFile(FFile.handle(), Handle) &&
               PlatformFileStamp(FFileName) == FStamp;
    }

    // The headers in file order (after FinishedFor).
    struct THeaderAt {
        const TSectionHeaderScan::THeader* Header;
        const char16_t* Lines;
        QStringView Line() const { return QStringView(Lines + Header->LineStart, qsizetype(Header->LineLength)); }
        QStringView Name() const {
            const QStringView line = Line();
            return line.mid(1, line.size() - 2);
        }
    };
    const std::vector<THeaderAt>& Headers() const { return FHeaders; }
    // The header whose line's text ends at Behind; the count when none does.
    size_t EndingAt(int64_t Behind) const {
        const auto it = std::partition_point(FHeaders.begin(), FHeaders.end(),
                                             [Behind](const THeaderAt& H) { return H.Header->Behind < Behind; });
        return it != FHeaders.end() && it->Header->Behind == Behind ? size_t(it - FHeaders.begin()) : FHeaders.size();
    }
    TSectionOffsets& Table() { return FTable; }

private:
    void Run() noexcept {
        try {
            if constexpr (std::endian::native != std::endian::little) return;
            if (!FFile.open(QIODevice::ReadOnly)) return;
            FStamp = PlatformFileStamp(FFileName);
            if (!FStamp.IsFile || !FileStillNamed(FFile.handle(), FFileName)) return;
            if (FStamp.Size < TSectionItemDatei::ParseAheadFileSize || (FStamp.Size & 1) != 0) return;
            FScan.emplace(FFileName, FFile.handle(), 0, FStamp.Size);
            for (size_t p = 0; p < FScan->Parts(); ++p) {
                if (FStop.load(std::memory_order_relaxed)) return;
                const TSectionHeaderScan::TPart& part = FScan->Part(p);
                // The table made large enough at once for as many headers
                // as the first part's share promises, not grown step by step.
                if (p == 0 && part.Complete) FTable.Reserve(FScan->Estimate(part.Headers.size()));
                for (const TSectionHeaderScan::THeader& h : part.Headers) {
                    const THeaderAt& at = FHeaders.emplace_back(THeaderAt{&h, part.Lines.data()});
                    // Filed as the reader's scan files a header it passes.
                    FTable.Add(at.Name(), h.Behind);
                }
                if (!part.Complete) return;
            }
            FComplete = true;
        } catch (...) {
            // Not complete: the reader scans itself.
        }
    }

    const QString FFileName;
    QFile FFile;
    TPlatformFileStamp FStamp;
    std::optional<TSectionHeaderScan> FScan;
    std::vector<THeaderAt> FHeaders;
    TSectionOffsets FTable;
    bool FComplete = false;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// The headers found ahead for the file an open is about to read (one open
// runs at a time).
std::mutex HeadersAheadLock;
std::unique_ptr<TSectionHeadersAhead> HeadersAhead;

std::unique_ptr<TSectionHeadersAhead> ExchangeHeadersAhead(std::unique_ptr<TSectionHeadersAhead> Next) {
    const std::lock_guard<std::mutex> lock(HeadersAheadLock);
    return std::exchange(HeadersAhead, std::move(Next));
}

// Marks each item of a section that an earlier one names alike as not the
// first of its name (items with NameStart, NameLength into Text and First);
// BitOf(i) is item i's bit in the section's mask of names: a name whose bit
// no earlier item has is the first of its name without a compare.
template <class TItemRecord, class TBitOf>
void MarkRepeatedItemNames(TItemRecord* Items, size_t Count, const char16_t* Text, TBitOf BitOf) {
    uint64_t earlier = 0;
    for (size_t i = 0; i < Count; ++i) {
        const uint64_t bit = BitOf(i);
        const bool maybeRepeated = earlier & bit;
        earlier |= bit;
        if (!maybeRepeated) continue;
        for (size_t k = 0; k < i && Items[i].First; ++k)
            if (Items[k].NameLength == Items[i].NameLength &&
                std::equal(Text + Items[k].NameStart, Text + Items[k].NameStart + Items[k].NameLength,
                           Text + Items[i].NameStart))
                Items[i].First = false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Sections passed over
// ---------------------------------------------------------------------------

void TSectionOffsets::Clear() {
    FEntryBlocks.clear();
    FEntryBlocks.shrink_to_fit();
    FEntryCount = 0;
    FSlots = {};
    FNameBlocks.clear();
    FNameBlocks.shrink_to_fit();
    FNameFree = nullptr;
    FNameRoom = 0;
    FNextTake = 0;
    FPendingCount = 0;
}

uint64_t TSectionOffsets::HashOf(QStringView Name) {
    // FNV-1a over the UTF-16 units.
    uint64_t h = 14695981039346656037ull;
    for (const QChar c : Name) h = (h ^ c.unicode()) * 1099511628211ull;
    return h;
}

namespace {
constexpr uint64_t kSlotIndexMask = 0xffffffffull;
}  // namespace

size_t TSectionOffsets::SlotOf(QStringView Name, uint64_t Hash) const {
    const size_t mask = FSlots.size() - 1;
    const uint64_t tag = Hash & ~kSlotIndexMask;
    for (size_t slot = size_t(uint32_t(Hash)) & mask;; slot = (slot + 1) & mask) {
        const uint64_t held = FSlots[slot];
        if (held == 0) return slot;
        if ((held & ~kSlotIndexMask) == tag && Holds(Entry((held & kSlotIndexMask) - 1), Name)) return slot;
    }
}

void TSectionOffsets::Reserve(size_t Count) {
    if (!Empty() || Count > kSlotIndexMask / 4) return;
    size_t slotCount = 64;
    while (slotCount < Count * 2) slotCount *= 2;
    if (slotCount > FSlots.size()) FSlots.assign(slotCount, 0);
}

void TSectionOffsets::Grow() {
    FSlots.assign(std::max<size_t>(64, FSlots.size() * 2), 0);
    const size_t mask = FSlots.size() - 1;
    for (size_t i = 0; i < FEntryCount; ++i) {
        const uint64_t hash = Entry(i).Hash;
        size_t slot = size_t(uint32_t(hash)) & mask;
        while (FSlots[slot] != 0) slot = (slot + 1) & mask;
        FSlots[slot] = (hash & ~kSlotIndexMask) | (i + 1);
    }
}

const char16_t* TSectionOffsets::KeepName(QStringView Name) {
    const size_t length = size_t(Name.size());
    if (length > FNameRoom) {
        const size_t units = std::max(kNameBlockUnits, length);
        FNameBlocks.push_back(std::make_unique_for_overwrite<char16_t[]>(units));
        FNameFree = FNameBlocks.back().get();
        FNameRoom = units;
    }
    char16_t* kept = FNameFree;
    if (length > 0) std::memcpy(kept, Name.utf16(), length * sizeof(char16_t));
    FNameFree += length;
    FNameRoom -= length;
    return kept;
}

void TSectionOffsets::Add(QStringView Name, int64_t Offset) {
    const uint64_t hash = HashOf(Name);
    if (!FSlots.empty()) __builtin_prefetch(&FSlots[size_t(uint32_t(hash)) & (FSlots.size() - 1)]);
    FPending[FPendingCount++] = {KeepName(Name), Offset, hash, uint32_t(Name.size())};
    if (FPendingCount == kPendingMax) EnterPending();
}

void TSectionOffsets::EnterPending() {
    const size_t count = std::exchange(FPendingCount, 0);
    for (size_t i = 0; i < count; ++i) {
        const TEntry& p = FPending[i];
        // Entry numbers must fit the low half of a slot.
        if (FEntryCount >= kSlotIndexMask - 1) return;
        if ((FEntryCount + 1) * 2 > FSlots.size()) Grow();
        const QStringView name(p.Name, qsizetype(p.NameLength));
        const size_t slot = SlotOf(name, p.Hash);
        if (FSlots[slot] != 0) {
            // A name held already: its kept text stays unused.
            TEntry& e = Entry((FSlots[slot] & kSlotIndexMask) - 1);
            if (e.Offset < 0) e.Offset = p.Offset;
            continue;
        }
        if (FEntryCount % kEntryBlock == 0)
            FEntryBlocks.push_back(std::make_unique_for_overwrite<TEntry[]>(kEntryBlock));
        Entry(FEntryCount++) = p;
        FSlots[slot] = (p.Hash & ~kSlotIndexMask) | FEntryCount;
    }
}

int64_t TSectionOffsets::Take(QStringView Name) {
    if (FPendingCount > 0) EnterPending();
    // Every name has one entry, so the next one in order, when it has the
    // name, is the one the table would find.
    size_t index = FNextTake;
    if (index >= FEntryCount || !Holds(Entry(index), Name)) {
        if (FSlots.empty()) return -1;
        const uint64_t held = FSlots[SlotOf(Name, HashOf(Name))];
        if (held == 0) return -1;
        index = (held & kSlotIndexMask) - 1;
    }
    FNextTake = index + 1;
    TEntry& e = Entry(index);
    const int64_t offset = e.Offset;
    e.Offset = -1;
    return offset;
}

// ---------------------------------------------------------------------------
// Sections parsed ahead
// ---------------------------------------------------------------------------

int64_t TSectionItemDatei::ParseAheadFileSize = int64_t(4) << 20;

// Reads a wide file on a thread of its own from a section on to its end and
// parses each section's item lines as LoadActualItems takes them in place
// from the read buffer, keyed by the offset behind the section's header. The
// reader takes a section from here only when its offset is held: anything
// else it reads itself. The thread stops at a zero unit, a line longer than
// its window or a failed read, and keeps at most a few windows ahead of the
// reader.
class TSectionItemDatei::TParseAhead {
public:
    struct TSectionAhead {
        // Behind the section's header; where the stream stands after the
        // section (behind the next header's text, or the file's end); behind
        // the last item line's text (Start without items).
        int64_t Start;
        int64_t End;
        int64_t LastLineEnd;
        bool EndsWithHeader;
        // More items than the reader takes from here (it indexes them).
        bool Large;
        uint32_t FirstItem;
        uint32_t ItemCount;
        uint32_t TextStart;
        uint32_t TextLength;
    };
    struct TBatch {
        std::vector<TSectionAhead> Sections;
        std::vector<TItem> Items;
        std::u16string Text;
    };

    TParseAhead(const QString& FileName, int Handle, int64_t From, int64_t Size)
        : FFileName(FileName), FHandle(Handle), FFrom(From), FSize(Size) {
        FThread = std::thread([this] { Run(); });
    }
    ~TParseAhead() {
        Stop();
        FThread.join();
    }
    // The thread stops at its next step (the destructor waits for it).
    void Stop() {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FChanged.notify_all();
    }
    TParseAhead(const TParseAhead&) = delete;
    TParseAhead& operator=(const TParseAhead&) = delete;

    // The section behind Start, or null. Batches before the one holding it
    // are let go: the reader mostly goes on through the file.
    const TSectionAhead* Find(int64_t Start) {
        for (;;) {
            if (FCurrent && !FCurrent->Sections.empty()) {
                const auto& sections = FCurrent->Sections;
                if (Start < sections.front().Start) return nullptr;
                if (Start <= sections.back().Start) {
                    if (FNext < sections.size() && sections[FNext].Start == Start) return &sections[FNext++];
                    const auto at = std::lower_bound(sections.begin(), sections.end(), Start,
                                                     [](const TSectionAhead& S, int64_t V) { return S.Start < V; });
                    if (at == sections.end() || at->Start != Start) return nullptr;
                    FNext = size_t(at - sections.begin()) + 1;
                    return &*at;
                }
            }
            // Beyond the current batch: the next one, once the thread has it.
            std::unique_ptr<TBatch> next;
            {
                const std::lock_guard<std::mutex> lock(FMutex);
                if (FReady.empty()) return nullptr;
                next = std::move(FReady.front());
                FReady.pop_front();
            }
            FChanged.notify_all();
            FCurrent = std::move(next);
            FNext = 0;
        }
    }
    const TBatch& Current() const { return *FCurrent; }

private:
    static constexpr int64_t kWindowUnits = int64_t(1) << 19;
    static constexpr size_t kBatchesAhead = 4;

    void Run() {
        try {
            Parse();
        } catch (...) {
            // What was parsed stays; the reader reads the rest itself.
        }
    }

    void Parse() {
        QFile file(FFileName);
        // The reader's own file, not one put in its place since it was opened.
        if (!file.open(QIODevice::ReadOnly) || !SameOpenFile(file.handle(), FHandle)) return;
        std::vector<char16_t> window(static_cast<size_t>(kWindowUnits));
        int64_t at = FFrom;
        while (at < FSize) {
            const int64_t want = std::min<int64_t>(kWindowUnits * 2, FSize - at);
            if (!file.seek(at) || file.read(reinterpret_cast<char*>(window.data()), want) != want) return;
            const int64_t units = want / 2;
            const bool atEnd = at + want >= FSize;
            auto batch = std::make_unique<TBatch>();
            const int64_t taken = ParseWindow(window.data(), units, atEnd, at, *batch);
            if (taken < 0 || batch->Sections.empty()) {
                if (!batch->Sections.empty()) Publish(std::move(batch));
                return;
            }
            if (!Publish(std::move(batch))) return;
            at += taken * 2;
        }
    }

    // Hands Batch to the reader, waiting while it has enough ahead; false
    // once the reader is done.
    bool Publish(std::unique_ptr<TBatch> Batch) {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [this] { return FStop || FReady.size() < kBatchesAhead; });
        if (FStop) return false;
        FReady.push_back(std::move(Batch));
        return true;
    }

    // Parses the sections that start in the window and end in it (or at the
    // file's end) into Batch; answers the units behind the last of them, or
    // -1 when parsing cannot go on behind them.
    static int64_t ParseWindow(const char16_t* U, int64_t Units, bool AtEnd, int64_t Origin, TBatch& Batch) {
        int64_t start = 0;
        for (;;) {
            const size_t itemsBefore = Batch.Items.size();
            const size_t textBefore = Batch.Text.size();
            TSectionAhead section{};
            section.Start = Origin + start * 2;
            section.FirstItem = uint32_t(itemsBefore);
            section.TextStart = uint32_t(textBefore);
            int64_t taken = start;
            bool whole = false;
            int64_t next = -1;
            for (;;) {
                int64_t i = taken;
                while (i < Units && (U[i] == kCR || U[i] == kLF)) ++i;
                if (i == Units) {
                    whole = AtEnd;
                    break;
                }
                const int64_t j = datei_lines::LineEndIndex(U, i, Units);
                if (j < Units && U[j] == 0) {
                    // A zero unit: the reader's own lines take it.
                    Batch.Items.resize(itemsBefore);
                    Batch.Text.resize(textBefore);
                    return -1;
                }
                if (j == Units && !AtEnd) break;
                if (U[i] == u'[') {
                    section.EndsWithHeader = true;
                    section.End = Origin + j * 2;
                    section.LastLineEnd = Origin + taken * 2;
                    whole = true;
                    next = j;
                    break;
                }
                AddItem(U + i, j - i, Batch, textBefore);
                taken = j;
            }
            if (!whole) {
                // The section goes on behind the window.
                Batch.Items.resize(itemsBefore);
                Batch.Text.resize(textBefore);
                return start > 0 ? start : -1;
            }
            if (!section.EndsWithHeader) {
                section.End = Origin + Units * 2;
                section.LastLineEnd = Origin + taken * 2;
            }
            section.ItemCount = uint32_t(Batch.Items.size() - itemsBefore);
            section.TextLength = uint32_t(Batch.Text.size() - textBefore);
            section.Large = section.ItemCount > kIndexedSection;
            MarkRepeatedNames(Batch, section);
            Batch.Sections.push_back(section);
            if (next < 0) return Units;
            start = next;
        }
    }

    static void AddItem(const char16_t* Line, int64_t Length, TBatch& Batch, size_t TextBefore) {
        const int64_t eqAt = datei_lines::UnitIndex(Line, 0, Length, u'=');
        const bool hasEq = eqAt < Length;
        const qsizetype start = qsizetype(Batch.Text.size() - TextBefore);
        Batch.Text.append(Line, size_t(Length));
        TItem& item = Batch.Items.emplace_back();
        item.NameStart = start;
        item.NameLength = hasEq ? eqAt : Length;
        item.ValueStart = hasEq ? start + eqAt + 1 : start;
        item.ValueLength = hasEq ? Length - eqAt - 1 : Length;
        item.Bit = uint8_t(ItemNameBitIndex(Line, item.NameLength));
        item.First = true;
        // Most values are numbers: read here, the reader takes them as they are.
        if (hasEq) item.IntegerRead = ParsePlainInteger(Line + eqAt + 1, item.ValueLength, item.Integer);
    }

    // As LoadActualItems marks them for a section it does not index.
    static void MarkRepeatedNames(TBatch& Batch, const TSectionAhead& Section) {
        if (Section.Large) return;
        TItem* items = Batch.Items.data() + Section.FirstItem;
        MarkRepeatedItemNames(items, Section.ItemCount, Batch.Text.data() + Section.TextStart,
                              [items](size_t I) { return uint64_t(1) << items[I].Bit; });
    }

    const QString FFileName;
    const int FHandle;
    const int64_t FFrom;
    const int64_t FSize;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::unique_ptr<TBatch>> FReady;
    bool FStop = false;
    // The reader's batch and the index of the section it will likely ask for next.
    std::unique_ptr<TBatch> FCurrent;
    size_t FNext = 0;
    std::thread FThread;
};

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

namespace {

// What the reader of a large file lets go of at its end (the section table
// of its headers, the parser ahead and its batches: tens of megabytes in
// many blocks) is freed on a thread of its own instead of by the thread
// closing the file. One release runs at a time: the next one, the next
// project's open and the program's end wait for it.
class TReaderRelease {
public:
    ~TReaderRelease() { Wait(); }
    template <class TWork>
    void Start(TWork&& Work) {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FThread.joinable()) FThread.join();
        try {
            FThread = std::thread(std::forward<TWork>(Work));
        } catch (const std::system_error&) {
            // No thread: freed here.
            Work();
        }
    }
    void Wait() {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FThread.joinable()) FThread.join();
    }

private:
    std::mutex FLock;
    std::thread FThread;
};

TReaderRelease& ReaderRelease() {
    static TReaderRelease release;
    return release;
}

}  // namespace

TSectionItemDatei::TSectionItemDatei() = default;

QString TSharedTextBlocks::Make(QStringView Text) {
    const qsizetype Length = Text.size();
    if (Length == 0 || Length > LongestSharedText) return Text.toString();
    // Each text is followed by its terminating zero, as a string's own data.
    if (FRoom < Length + 1) {
        const qsizetype Units = std::max(FNextBlockUnits, Length + 1);
        auto [Header, Data] = QTypedArrayData<char16_t>::allocate(Units);
        Q_CHECK_PTR(Data);
        FBlock = QString::DataPointer(Header, Data, 0);
        FFree = Data;
        FRoom = Header->constAllocatedCapacity();
        FNextBlockUnits = std::min(FNextBlockUnits * 2, kLargestBlockUnits);
    }
    char16_t* At = FFree;
    std::memcpy(At, Text.utf16(), size_t(Length) * sizeof(char16_t));
    At[Length] = 0;
    FFree += Length + 1;
    FRoom -= Length + 1;
    FBlock.d_ptr()->ref();
    return QString(QString::DataPointer(FBlock.d_ptr(), At, Length));
}

void TSharedTextBlocks::Release() {
    FBlock = QString::DataPointer();
    FFree = nullptr;
    FRoom = 0;
    FNextBlockUnits = kFirstBlockUnits;
}

TSectionItemDatei::~TSectionItemDatei() { ResetMode(); }

void TSectionItemDatei::SetDateiName(const QString& Value) {
    if (FMode != pdmIdle) return;
    if (Value.compare(FDateiName, Qt::CaseInsensitive) == 0) return;
    FDateiName = Value;
    SavingDateiName = Value + QStringLiteral("_Backup_Actual");
}

bool TSectionItemDatei::SetMode(TSectionItemDateiMode Value) {
    if (Value == FMode) return true;
    CallIfSet(FileNotFoundServices().ClearFileNotFoundCanceledAll);
    switch (Value) {
        case pdmReading:
            return PrepareReading();
        case pdmWriting:
            return PrepareWriting();
        default:
            return ResetMode();
    }
}

bool TSectionItemDatei::OpenStream(const QString& FileName, uint16_t AMode) {
    FileStream = std::make_unique<TQMXStringFileStream>(FileName, AMode, FBuffered, true);
    if (FileStream->IsOpen()) return true;
    FileStream.reset();
    return false;
}

bool TSectionItemDatei::PrepareReading() {
    if (FMode == pdmReading) return true;
    if (!QFileInfo(FDateiName).isFile()) {
        FMode = pdmIdle;
        if (OnIsNewFile) OnIsNewFile(this);
        ResetMode();
        return false;
    }
    try {
        ResetMode();
        if (!OpenStream(FDateiName, fmOpenReadWrite)) {
            ResetMode();
            return false;
        }
        FMode = pdmReading;
        FWideStringMode = true;
        if (!ReadBoolean(kFileSettingsSection, kWideStringItem, false, 10, 330)) {
            FileStream.reset();
            ResetMode();
            if (!OpenStream(FDateiName, fmOpenReadWrite)) {
                ResetMode();
                return false;
            }
            FWideStringMode = false;
        }
        FMode = pdmReading;
        FileStream->SetPosition(0);
        return true;
    } catch (const std::exception& e) {
        FileStream.reset();
        GlobalApplicationHintText(
            QStringLiteral("TSectionItemDatei.PrepareReading exception: ") + QString::fromLocal8Bit(e.what()), true,
            kGlobalSource);
        ResetMode();
        return false;
    }
}

bool TSectionItemDatei::PrepareWriting() {
    if (FMode == pdmWriting) return true;
    ResetMode();
    Version_Merker = 6.00;
    FWriteFailed = false;
    FLastError.clear();
    if (!OpenStream(SavingDateiName, fmCreate)) {
        ResetMode();
        return false;
    }
    // The commit syncs the file: its disk writes run while the rest is written.
    FileStream->SetStartsWriteBack(true);
    FMode = pdmWriting;
    FUncaughtAtWriting = std::uncaught_exceptions();
    FWideStringMode = true;
    WriteBoolean(kFileSettingsSection, kWideStringItem, true);
    return true;
}

void TSectionItemDatei::ClearItems() {
    FItems = nullptr;
    FItemCount = 0;
    FItemText = nullptr;
    ActualItems.clear();
    FSectionText.clear();
    FItemIndex.clear();
    FNextItem = 0;
    FItemNames = 0;
    FItemBitsShared = 0;
}

bool TSectionItemDatei::ResetMode() {
    // The stream closes and the object is idle afterwards, whatever happens.
    const auto idle = qScopeGuard([this] {
        FileStream.reset();
        FMode = pdmIdle;
    });
    // The current section's items may be the parser's.
    ClearItems();
    if (FParseAhead) {
        // A large file's reader: the parser stops now, it and the section
        // table are freed on the release thread.
        FParseAhead->Stop();
        auto sections = std::make_unique<TSectionOffsets>(std::move(SectionList));
        SectionList.Clear();
        ReaderRelease().Start([parser = std::move(FParseAhead), sections = std::move(sections)]() mutable {
            parser.reset();
            sections.reset();
        });
    }
    FParseAheadTried = false;
    CallIfSet(FileNotFoundServices().ClearFileNotFoundCanceledAll);
    ShowProgressBar_Mode = false;
    if (ProgressDialog_Showing) {
        if (WindowLayerServices().ProgressWindow) WindowLayerServices().ProgressWindow->Hide(false);
        ProgressDialog_Showing = false;
    }
    MaxSectionFilePosition = 0;
    ActualSectionFilePosition = 0;
    ActualSection.clear();
    SectionList.Clear();
    ClearItems();
    FTexts.Release();
    if (FMode != pdmWriting) return true;
    if (std::uncaught_exceptions() > FUncaughtAtWriting) {
        DiscardWriting();
        return false;
    }
    return CommitWriting();
}

// A writer left by an exception: what it wrote is incomplete, so the
// temporary file goes and the target stays as it was.
void TSectionItemDatei::DiscardWriting() {
    if (FileStream && FileStillNamed(FileStream->Handle(), SavingDateiName)) QFile::remove(SavingDateiName);
    FLastError = QStringLiteral("interrupted by an error");
    GlobalApplicationHintText(QStringLiteral("TSectionItemDatei: saving ") + FDateiName +
                                  QStringLiteral(" was interrupted by an error; the file was kept and the incomplete "
                                                 "temporary file ") +
                                  SavingDateiName + QStringLiteral(" was removed"),
                              true, kGlobalSource);
}

// Puts the finished temporary file in the place of the target: synced to the
// disk, then renamed over it in one step, so the target is always the old or
// the complete new file. A target behind a symbolic link, or on another file
// system, is written through by a copy that is itself replaced in one step.
bool TSectionItemDatei::CommitWriting() {
    // The owner removed the temporary file: there is nothing to commit.
    if (!FileStillNamed(FileStream->Handle(), SavingDateiName)) return true;
    QString error;
    bool complete = false;
    if (FWriteFailed || !FileStream->Sync()) {
        error = FileStream->WriteError() != 0 ? FileStream->WriteErrorText()
                                              : QStringLiteral("writing the temporary file failed");
    } else {
        complete = true;
        const TReplaceResult replaced = ReplaceFileWith(SavingDateiName, FileStream->Handle(), FDateiName);
        if (replaced.OK) return true;
        if (!replaced.NeedsCopy) {
            error = replaced.ErrorText;
        } else {
            FileStream->Close();
            QFile source(SavingDateiName);
            QSaveFile target(FDateiName);
            if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) {
                error = source.isOpen() ? target.errorString() : source.errorString();
            } else {
                while (!source.atEnd() && error.isEmpty()) {
                    const QByteArray block = source.read(1 << 20);
                    if (block.isEmpty() && source.error() != QFileDevice::NoError)
                        error = source.errorString();
                    else if (target.write(block) != block.size())
                        error = target.errorString();
                }
                if (error.isEmpty() && !target.commit()) error = target.errorString();
            }
            if (error.isEmpty()) return true;
        }
    }
    FLastError = error;
    GlobalApplicationHintText(
        QStringLiteral("TSectionItemDatei: saving ") + FDateiName + QStringLiteral(" failed (") + error +
            QStringLiteral("); the file was kept, ") + SavingDateiName +
            (complete ? QStringLiteral(" holds the new data") : QStringLiteral(" holds an incomplete copy of it")),
        true, kGlobalSource);
    StorageMessageBoxOK(QStringLiteral("Saving failed for: \r\n") + SavingDateiName, QStringLiteral("Program error"),
                        20000);
    return false;
}

bool TSectionItemDatei::IsReadOnly() {
    if (FileStream) return FileStream->IsReadOnly();
    const TFileAccessCount counting;
    bool result = false;
    try {
        if (QFileInfo::exists(FDateiName)) {
            TQMXFileStream probe(FDateiName, fmOpenReadWrite, FBuffered, true);
            result = probe.IsReadOnly();
        }
    } catch (...) {
        result = true;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Lines, sections and items
// ---------------------------------------------------------------------------

QStringView TSectionItemDatei::ReadOneLine(uint32_t LineLengthLimit) {
    if (FWideStringMode && (LineLengthLimit == SectionItemNoLimit || LineLengthLimit == 0))
        return FileStream->ReadLineWView();
    FLine = FWideStringMode ? FileStream->ReadLineW(LineLengthLimit) : FileStream->ReadLine(LineLengthLimit);
    return FLine;
}

// The progress window is told at most this often: painting it for every
// section would cost more than reading the file.
constexpr int64_t kProgressIntervalMs = 100;

bool TSectionItemDatei::ProgressWanted() {
    if (!ShowProgressBar_Mode || !WindowLayerServices().ProgressWindow || ApplicationIsShuttingDown.load())
        return false;
    if (!ProgressDialog_Showing) return true;
    // While reading, the clock is asked again only once the stream has moved
    // a thousandth of the file away from where it was last asked: the bar
    // shows no finer step, and asking the clock for each section of a large
    // file costs more than reading the section.
    if (FMode == pdmReading && FileStream) {
        const int64_t at = FileStream->Position();
        if (std::abs(at - FProgressCheckedAt) < FileStream->Size() / 1000) return false;
        FProgressCheckedAt = at;
    }
    return GlobalGetTickCount() >= FNextProgressShow;
}

void TSectionItemDatei::ShowProgress(const QString& Text) {
    FNextProgressShow = GlobalGetTickCount() + kProgressIntervalMs;
    if (FMode == pdmReading) FProgressCheckedAt = FileStream->Position();
    TSectionItemProgressWindow* window = WindowLayerServices().ProgressWindow;
    const QString name = QFileInfo(FDateiName).fileName();
    if (FMode == pdmReading) {
        window->SetTitel(QStringLiteral("Loading: ") + name);
        window->SetMaxProgress(FileStream->Size());
        window->SetProgress(ActualSectionFilePosition);
    } else {
        window->SetTitel(QStringLiteral("Saving: ") + name);
    }
    window->SetText2(QStringLiteral("Press ESC to stop"));
    window->SetText1(Text);
    if (!ProgressDialog_Showing) {
        window->Show();
        ProgressDialog_Showing = true;
    }
}

void TSectionItemDatei::AddActualItem(QStringView Line) {
    const qsizetype eqAt = qsizetype(datei_lines::UnitIndex(Line.utf16(), 0, Line.size(), u'='));
    const qsizetype eq = eqAt == Line.size() ? -1 : eqAt;
    const qsizetype start = qsizetype(FSectionText.size());
    FSectionText.append(Line.utf16(), size_t(Line.size()));
    // Filled in place: a copy of an item built on the stack would read its
    // one-byte flag back as part of a wider word just after storing it, and
    // wait for that store.
    TItem& item = ActualItems.emplace_back();
    item.NameStart = start;
    item.NameLength = eq < 0 ? Line.size() : eq;
    item.ValueStart = eq < 0 ? start : start + eq + 1;
    item.ValueLength = eq < 0 ? Line.size() : Line.size() - eq - 1;
    item.First = true;
    const unsigned bitIndex = ItemNameBitIndex(Line.utf16(), item.NameLength);
    item.Bit = uint8_t(bitIndex);
    const uint64_t bit = uint64_t(1) << bitIndex;
    if (FItemNames & bit) {
        FItemBitsShared |= bit;
    } else {
        FItemNames |= bit;
        FItemOfBit[bitIndex] = uint32_t(ActualItems.size() - 1);
    }
}

bool TSectionItemDatei::TakeItemLinesInPlace() {
    int64_t units = 0;
    bool atEnd = false;
    const char16_t* u = FileStream->UnitsInPlaceW(units, atEnd);
    if (!u) return false;
    const int64_t origin = FileStream->Position();
    // Each line as ReadLineWView reads it: the breaks in front skipped, up to
    // the next break. A line that does not end inside the buffer, a zero unit
    // and breaks only are left to ReadOneLine.
    int64_t taken = 0;
    for (;;) {
        int64_t i = taken;
        while (i < units && (u[i] == kCR || u[i] == kLF)) ++i;
        if (i == units) break;
        const int64_t j = datei_lines::LineEndIndex(u, i, units);
        if ((j == units && !atEnd) || (j < units && u[j] == 0) || j == i) break;
        const QStringView line(u + i, j - i);
        if (line.front() == u'[') {
            // No header lies between here and the one that ends the section,
            // so the next scan may start at that one.
            const int64_t before = origin + taken * 2;
            if (before > MaxSectionFilePosition) MaxSectionFilePosition = before;
            FileStream->SkipUnits(j);
            return true;
        }
        AddActualItem(line);
        taken = j;
    }
    FileStream->SkipUnits(taken);
    return false;
}

bool TSectionItemDatei::TakeParsedAhead() {
    const TParseAhead::TSectionAhead* section = FParseAhead->Find(ActualSectionFilePosition);
    if (!section || section->Large) return false;
    // The items are read where the parser keeps them: its batch stays until
    // the next section is asked for (ClearItems comes first).
    const TParseAhead::TBatch& batch = FParseAhead->Current();
    FItemText = batch.Text.data() + section->TextStart;
    FItems = batch.Items.data() + section->FirstItem;
    FItemCount = section->ItemCount;
    for (uint32_t i = 0; i < section->ItemCount; ++i) {
        const TItem& from = FItems[i];
        const uint64_t bit = uint64_t(1) << from.Bit;
        if (FItemNames & bit) {
            FItemBitsShared |= bit;
        } else {
            FItemNames |= bit;
            FItemOfBit[from.Bit] = i;
        }
    }
    // The stream and the scan limit as reading the section would leave them.
    FileStream->SetPosition(section->End);
    if (section->EndsWithHeader && section->LastLineEnd > MaxSectionFilePosition)
        MaxSectionFilePosition = section->LastLineEnd;
    const int64_t size = FileStream->Size();
    if (section->End >= size && size > MaxSectionFilePosition) MaxSectionFilePosition = size;
    return true;
}

void TSectionItemDatei::StartParsingAhead() noexcept {
    FParseAheadTried = true;
    // The parser reads the units in place.
    if constexpr (std::endian::native != std::endian::little) return;
    const int64_t size = FileStream->Size();
    // A stray odd byte at the end is left to the line reader.
    if (!FWideStringMode || size < ParseAheadFileSize || (size & 1) != 0 || (ActualSectionFilePosition & 1) != 0)
        return;
    try {
        FParseAhead = std::make_unique<TParseAhead>(FDateiName, FileStream->Handle(), ActualSectionFilePosition, size);
    } catch (const std::exception&) {
        // No thread: the reader parses every section itself.
    }
}

void TSectionItemDatei::LoadActualItems() {
    ClearItems();
    if (FParseAhead && TakeParsedAhead()) return;
    if (!FParseAheadTried) StartParsingAhead();
    FileStream->SetPosition(ActualSectionFilePosition);
    const int64_t size = FileStream->Size();
    // Wide lines without a length limit are taken in place, in one pass over
    // the read buffer, as ReadOneLine would give them one by one.
    const bool inPlace = FWideStringMode;
    for (;;) {
        if (inPlace && TakeItemLinesInPlace()) break;
        const int64_t before = FileStream->Position();
        if (before >= size) break;
        const QStringView line = ReadOneLine(SectionItemNoLimit);
        if (FileStream->Position() == before) break;
        if (line.startsWith(QLatin1Char('['))) {
            // No header lies between here and the one that ends the section,
            // so the next scan may start at that one.
            if (before > MaxSectionFilePosition) MaxSectionFilePosition = before;
            break;
        }
        if (line.isEmpty()) continue;
        AddActualItem(line);
    }
    if (FileStream->Position() >= size && size > MaxSectionFilePosition) MaxSectionFilePosition = size;
    // For a repeated name the first item counts.
    if (ActualItems.size() > kIndexedSection) {
        FItemIndex.reserve(qsizetype(ActualItems.size()));
        for (size_t i = 0; i < ActualItems.size(); ++i) {
            const QStringView name = ItemName(ActualItems[i]);
            if (FItemIndex.contains(name))
                ActualItems[i].First = false;
            else
                FItemIndex.insert(name, qsizetype(i));
        }
    } else {
        MarkRepeatedItemNames(ActualItems.data(), ActualItems.size(), FSectionText.data(),
                              [this](size_t I) { return uint64_t(1) << ActualItems[I].Bit; });
    }
    FItems = ActualItems.data();
    FItemCount = ActualItems.size();
    FItemText = FSectionText.data();
}

// Headers a scan passes over itself before it has the threads find the rest:
// most sections are found by a scan within a few headers.
constexpr uint32_t kHeadersBeforeParts = 4096;

bool TSectionItemDatei::ScanForSection(const QString& Section, uint32_t LinesLimit, uint32_t LineLengthLimit) {
    FileStream->SetPosition(MaxSectionFilePosition);
    FSearchRangeLines = 0;
    const int64_t size = FileStream->Size();
    // Without limits only the header lines matter: after the first line the
    // stream skips straight to the next one.
    const bool skipToHeaders = FWideStringMode && LinesLimit == SectionItemNoLimit &&
                               (LineLengthLimit == SectionItemNoLimit || LineLengthLimit == 0);
    bool firstLine = true;
    bool partsTried = false;
    while (FileStream->Position() < size && FSearchRangeLines < LinesLimit) {
        if (skipToHeaders && !firstLine) {
            // A scan that passed over many headers and has a long stretch
            // left has the rest of its headers found by threads, part by part.
            if (!partsTried && FSearchRangeLines >= kHeadersBeforeParts &&
                size - FileStream->Position() >= ParseAheadFileSize) {
                partsTried = true;
                const TScanInParts result = ScanHeadersInParts(Section);
                if (result == TScanInParts::Found) return true;
                if (result == TScanInParts::Ended) break;
                continue;
            }
            if (FileStream->SkipToLineStartingWithW(u'[') == TQMXStringFileStream::TSkipResult::End) break;
        }
        firstLine = false;
        const int64_t before = FileStream->Position();
        QStringView line = ReadOneLine(LineLengthLimit);
        const int64_t behind = FileStream->Position();
        if (behind == before) break;  // only a stray odd byte is left
        // Editors often put a byte-order mark in front of the first line.
        if (before == 0 && FWideStringMode && line.startsWith(QChar(0xFEFF))) line = line.sliced(1);
        if (line.startsWith(QLatin1Char('['))) {
            if (skipToHeaders && FSearchRangeLines == 0 && TakeHeadersFoundAhead(line, behind, Section)) return false;
            if (TakeSectionHeader(line, behind, Section)) return true;
        }
        ++FSearchRangeLines;
    }
    MaxSectionFilePosition = size;
    return false;
}

void TSectionItemDatei::BeginFindingHeaders(const QString& FileName) {
    // What the last large file's reader let go of is freed before the next
    // one is read.
    ReaderRelease().Wait();
    std::unique_ptr<TSectionHeadersAhead> ahead;
    try {
        ahead = std::make_unique<TSectionHeadersAhead>(FileName);
    } catch (const std::exception&) {
        // No thread: the reader scans itself.
    }
    // Headers left from an earlier open go (outside the lock: they may wait
    // for their threads).
    ExchangeHeadersAhead(std::move(ahead));
}

void TSectionItemDatei::EndFindingHeaders() { ExchangeHeadersAhead(nullptr); }

bool TSectionItemDatei::TakeHeadersFoundAhead(QStringView Line, int64_t Behind, const QString& Section) {
    // The table of the headers found holds every one of them: only a scan
    // that files each one from this on, into a table still empty, leaves
    // the same.
    if (!SectionList.Empty() || SameAsciiNoCase(Line.mid(1, Line.size() - 2), Section)) return false;
    std::unique_ptr<TSectionHeadersAhead> ahead;
    {
        const std::lock_guard<std::mutex> lock(HeadersAheadLock);
        if (!HeadersAhead || HeadersAhead->FileName() != FDateiName) return false;
        ahead = std::move(HeadersAhead);
    }
    const int64_t size = FileStream->Size();
    if (!ahead->FinishedFor(FileStream->Handle(), size)) return false;
    const std::vector<TSectionHeadersAhead::THeaderAt>& headers = ahead->Headers();
    // The line the scan met is a header found (the whole line).
    const size_t first = ahead->EndingAt(Behind);
    if (first == headers.size() || headers[first].Header->LineLength != size_t(Line.size())) return false;
    // A scan that meets its section stops there.
    for (size_t i = first + 1; i < headers.size(); ++i)
        if (SameAsciiNoCase(headers[i].Name(), Section)) return false;
    // The headers in front are none of the scan's: they are taken out of the
    // table, unless a later header has the name (the table filed the first).
    constexpr size_t kMostHeadersInFront = 64;
    if (first > kMostHeadersInFront) return false;
    for (size_t k = 0; k < first; ++k) {
        const QStringView name = headers[k].Name();
        for (size_t i = first; i < headers.size(); ++i)
            if (headers[i].Name() == name) return false;
    }
    TSectionOffsets& table = ahead->Table();
    for (size_t k = 0; k < first; ++k) table.Take(headers[k].Name());
    // The progress window as the scan tells it, at its first header and its last.
    const auto tellProgress = [&](const TSectionHeadersAhead::THeaderAt& At) {
        FileStream->SetPosition(At.Header->Behind);
        if (ProgressWanted())
            ShowProgress(QStringLiteral("Searching section[") + Section + QStringLiteral("]... (Adding[") +
                         At.Name().toString() + QStringLiteral("] to cache)"));
    };
    tellProgress(headers[first]);
    if (headers.size() - first > 1) tellProgress(headers.back());
    SectionList = std::move(table);
    FSearchRangeLines = uint32_t(std::min<size_t>(headers.size() - first, SectionItemNoLimit));
    FileStream->SetPosition(size);
    MaxSectionFilePosition = size;
    return true;
}

bool TSectionItemDatei::TakeSectionHeader(QStringView Line, int64_t Behind, const QString& Section) {
    if (Behind > MaxSectionFilePosition) MaxSectionFilePosition = Behind;
    const QStringView name = Line.mid(1, Line.size() - 2);
    if (SameAsciiNoCase(name, Section)) {
        if (ProgressWanted()) ShowProgress(QStringLiteral("Reading section[") + Section + QStringLiteral("]..."));
        ActualSection = Section;
        ActualSectionFilePosition = Behind;
        LoadActualItems();
        return true;
    }
    if (ProgressWanted())
        ShowProgress(QStringLiteral("Searching section[") + Section + QStringLiteral("]... (Adding[") +
                     name.toString() + QStringLiteral("] to cache)"));
    SectionList.Add(name, Behind);
    return false;
}

TSectionItemDatei::TScanInParts TSectionItemDatei::ScanHeadersInParts(const QString& Section) {
    const int64_t from = FileStream->Position();
    const int64_t size = FileStream->Size();
    if constexpr (std::endian::native != std::endian::little) return TScanInParts::Serial;
    if (((from | size) & 1) != 0) return TScanInParts::Serial;
    std::optional<TSectionHeaderScan> scan;
    try {
        scan.emplace(FDateiName, FileStream->Handle(), from, size);
    } catch (const std::exception&) {
        return TScanInParts::Serial;
    }
    // Each header as the skip and the line read would give it.
    int64_t last = from;
    for (size_t p = 0; p < scan->Parts(); ++p) {
        const TSectionHeaderScan::TPart& part = scan->Part(p);
        for (const TSectionHeaderScan::THeader& header : part.Headers) {
            const int64_t behind = header.Behind;
            FileStream->SetPosition(behind);
            last = behind;
            const QStringView line(part.Lines.data() + header.LineStart, header.LineLength);
            if (TakeSectionHeader(line, behind, Section)) return TScanInParts::Found;
            ++FSearchRangeLines;
        }
        if (!part.Complete) {
            // The reader goes on behind the last header taken.
            FileStream->SetPosition(last);
            return TScanInParts::Serial;
        }
    }
    FileStream->SetPosition(size);
    return TScanInParts::Ended;
}

bool TSectionItemDatei::IsOtherSection(const QString& Section) const {
    if (Section.size() != ActualSection.size()) return true;
    if (Section.constData() == ActualSection.constData() ||
        SameUnits(Section.constData(), ActualSection.constData(), size_t(Section.size()) * sizeof(QChar)))
        return false;
    return !SameSectionName(Section, ActualSection);
}

void TSectionItemDatei::StartWrittenSection(const QString& Section, TQMXStringFileStream::TLineRun* Lines) {
    if (!(Lines ? Lines->SectionLine(Section) : FileStream && FileStream->WriteSectionLineW(Section)))
        FWriteFailed = true;
    // A copy of the characters, not a share of the caller's string: a
    // caller that builds each section name in one string of its own (the
    // numbered command sections) would otherwise reallocate it per name.
    if (ActualSection.size() != Section.size()) ActualSection.resize(Section.size());
    if (!Section.isEmpty())
        std::memcpy(ActualSection.data(), Section.constData(), size_t(Section.size()) * sizeof(QChar));
    if (ProgressWanted()) {
        if (Lines) Lines->Commit();
        ShowProgress(QStringLiteral("Writing Section[") + Section + QStringLiteral("]"));
    }
}

bool TSectionItemDatei::FindSection(const QString& Section, uint32_t SearchRangeLinesLimit,
                                    uint32_t SearchRangeLineLengthLimit) {
    if (FMode == pdmIdle) return false;
    // The current section is mostly asked for by the very string it was set from.
    if ((Section.constData() == ActualSection.constData() && Section.size() == ActualSection.size()) ||
        SameSectionName(Section, ActualSection))
        return true;
    if (FMode == pdmWriting) {
        StartWrittenSection(Section, nullptr);
        return false;
    }
    const int64_t cached = SectionList.Take(Section);
    if (cached >= 0) {
        if (ProgressWanted())
            ShowProgress(QStringLiteral("Reading cached section[") + Section + QStringLiteral("]..."));
        ActualSection = Section;
        ActualSectionFilePosition = cached;
        LoadActualItems();
        return true;
    }
    return ScanForSection(Section, SearchRangeLinesLimit, SearchRangeLineLengthLimit);
}

// Inlined into its two callers: the integer reader is the most frequent
// one, and a call of its own costs a good part of a lookup.
[[gnu::always_inline]] inline const TSectionItemDatei::TItem* TSectionItemDatei::FindItem(
    const QString& Section, QStringView Item, uint32_t SearchRangeLinesLimit, uint32_t SearchRangeLineLengthLimit) {
    if (FMode != pdmReading) return nullptr;
    // The current section is mostly asked for by the very string it was set
    // from: that needs no call.
    if ((Section.constData() != ActualSection.constData() || Section.size() != ActualSection.size()) &&
        !FindSection(Section, SearchRangeLinesLimit, SearchRangeLineLengthLimit))
        return nullptr;
    const unsigned bitIndex = ItemNameBitIndex(Item.utf16(), Item.size());
    const uint64_t bit = uint64_t(1) << bitIndex;
    if (!(FItemNames & bit)) return nullptr;
    size_t found = FItemCount;
    // Names are compared in place (most are 8 to 32 bytes), not by a call.
    const auto named = [this, Item](const TItem& I) {
        return I.First && I.NameLength == Item.size() &&
               SameUnits(reinterpret_cast<const QChar*>(Item.utf16()),
                         reinterpret_cast<const QChar*>(FItemText + I.NameStart), size_t(Item.size()) * sizeof(QChar));
    };
    // The first item of the name's bit, the earliest that may have the name;
    // when no other item has the bit, no other item has the name.
    const size_t first = FItemOfBit[bitIndex];
    if (named(FItems[first])) {
        found = first;
    } else if (!(FItemBitsShared & bit)) {
        return nullptr;
    } else if (FNextItem < FItemCount && named(FItems[FNextItem])) {
        // Items are mostly read in the order they were written.
        found = FNextItem;
    } else if (FItemCount > kIndexedSection) {
        found = size_t(FItemIndex.value(Item, qsizetype(FItemCount)));
    } else {
        for (size_t i = 0; i < FItemCount; ++i)
            if (named(FItems[i])) {
                found = i;
                break;
            }
    }
    if (found >= FItemCount) return nullptr;
    FNextItem = found + 1;
    return &FItems[found];
}

bool TSectionItemDatei::FindItemView(const QString& Section, QStringView Item, QStringView& Value,
                                     uint32_t SearchRangeLinesLimit, uint32_t SearchRangeLineLengthLimit) {
    const TItem* item = FindItem(Section, Item, SearchRangeLinesLimit, SearchRangeLineLengthLimit);
    if (!item) return false;
    Value = QStringView(FItemText + item->ValueStart, item->ValueLength);
    return true;
}

bool TSectionItemDatei::FindItemValue(const QString& Section, const QString& Item, QString& Value,
                                      uint32_t SearchRangeLinesLimit, uint32_t SearchRangeLineLengthLimit) {
    QStringView value;
    if (!FindItemView(Section, Item, value, SearchRangeLinesLimit, SearchRangeLineLengthLimit)) return false;
    Value = value.toString();
    return true;
}

bool TSectionItemDatei::WriteNumberView(const QString& Section, QStringView Item, QStringView Value) {
    if (FMode != pdmWriting) return false;
    WriteInSection(Section);
    return WriteItemViewLine(Item, Value);
}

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
    return value != u"0";
}

void TSectionItemDatei::WriteBoolean(const QString& Section, const QString& Item, bool Value) {
    WriteNumberView(Section, Item, Value ? u"1" : u"0");
}

void TSectionItemDatei::WriteBoolean(const QString& Section, const QString& Item, bool Value, bool CompValue) {
    if (Value != CompValue) WriteBoolean(Section, Item, Value);
}

int64_t TSectionItemDatei::ReadStoredInteger(const QString& Section, const QString& Item, int64_t Default) {
    const TItem* item = FindItem(Section, Item, SectionItemNoLimit, SectionItemNoLimit);
    if (!item) return Default;
    if (item->IntegerRead) return item->Integer;
    int64_t result = 0;
    if (!ParseInteger(QStringView(FItemText + item->ValueStart, item->ValueLength), result)) return Default;
    return result;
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
        WriteItemLine(Section, Item, EncodeText(Value));
    }
}

TSectionItemDatei::TItemRun::TItemRun(TSectionItemDatei& File, const QString& Section) : FFile(File) {
    if (File.FMode != pdmWriting) return;
    FWriting = true;
    if (File.FileStream) FLines.emplace(*File.FileStream);
    if (File.IsOtherSection(Section)) File.StartWrittenSection(Section, FLines ? &*FLines : nullptr);
}

void TSectionItemDatei::TItemRun::Text(QStringView Item, const QString& Value) {
    if (!FLines) {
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
        const QString field = i < fields.size() ? fields.at(i) : QString();
        bool ok = false;
        v[i] = field.toInt(&ok);
        if (!ok) throw EConvertError(("'" + field + "' is not a valid integer value").toStdString());
    }
    // Right and bottom lie just outside the rectangle.
    return QRect(QPoint(v[0], v[1]), QPoint(int32_t(int64_t(v[2]) - 1), int32_t(int64_t(v[3]) - 1)));
}

void TSectionItemDatei::WriteTRect(const QString& Section, const QString& Item, const QRect& Value) {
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

int64_t TSectionItemDatei::ReadTFileTime(const QString& Section, const QString& Item, int64_t Default) {
    const uint64_t def = uint64_t(Default);
    const uint32_t low = uint32_t(ReadInteger(Section, Item + QLatin1Char('L'), int32_t(uint32_t(def))));
    const uint32_t high = uint32_t(ReadInteger(Section, Item + QLatin1Char('H'), int32_t(uint32_t(def >> 32))));
    return int64_t((uint64_t(high) << 32) | low);
}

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
    if (value.left(3).toInt(&ok) != Size || !ok) return;
    auto* out = static_cast<uint8_t*>(Value);
    for (int i = 0; i < Size; ++i) out[i] = DigitGroup(value, 3, i);
}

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
    if (!ok || index < 0) return false;
    // The highest index takes three digits, more for arrays of over 1000
    // bytes; a longer header counts only when the groups behind it fit exactly.
    qsizetype header = 3;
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
    Value.assign(size_t(index) + 1, 0);
    for (int i = 0; i <= index; ++i) {
        bool fieldOk = false;
        const int32_t v = fields.at(i + 1).toInt(&fieldOk);
        Value[size_t(i)] = fieldOk ? v : 0;
    }
}

void TSectionItemDatei::WriteIntegerArray(const QString& Section, const QString& Item,
                                          const std::vector<int32_t>& Value) {
    QString text = QString::number(qsizetype(Value.size()) - 1) + QLatin1Char(';');
    for (int32_t v : Value) text += QString::number(v) + QLatin1Char(';');
    WriteItemLine(Section, Item, text);
}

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
