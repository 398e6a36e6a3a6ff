#include "project/Datei_Lines.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_SectionItem_Shared.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/ReusableThreads.h"
#include "foundation/ZEL_Services.h"
#include "platform/FileAccess.h"
#include "platform/PlatformFileStamp.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <atomic>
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

// The section headers of a long stretch of a wide file, found by jobs on
// the program's reusable threads, a part of the stretch each: what the
// reader's skip to the next line starting with "[" and its read of that
// line give, header by header.
// A part stops at a header line holding a zero unit, one longer than the
// finder takes or a failed read; the reader goes on from there itself.
class TSectionHeaderScan {
public:
    struct THeader {
        // Behind the header line's text; the name's TSectionOffsets::HashOf;
        // the line in its part's Lines.
        int64_t Behind;
        uint64_t Hash;
        uint32_t LineStart;
        uint32_t LineLength;
    };
    // A part's headers in blocks that stay where they are: a list grown by
    // copying would have the system provide fresh pages for each larger
    // copy (and take back the smaller one), most of a part's time.
    class THeaders {
    public:
        size_t size() const { return FCount; }
        const THeader& operator[](size_t Index) const { return FBlocks[Index / kBlock][Index % kBlock]; }
        void push_back(const THeader& Header) {
            if (FCount % kBlock == 0) FBlocks.push_back(std::make_unique_for_overwrite<THeader[]>(kBlock));
            FBlocks[FCount / kBlock][FCount % kBlock] = Header;
            ++FCount;
        }

    private:
        static constexpr size_t kBlock = 2048;
        std::vector<std::unique_ptr<THeader[]>> FBlocks;
        size_t FCount = 0;
    };
    struct TPart {
        THeaders Headers;
        // Made at once for the longest the part's lines can be: only the
        // pages written are provided, and the lines are never copied.
        std::vector<char16_t> Lines;
        // Every header of the part is held (else those up to the first the
        // finder does not take).
        bool Complete = false;
    };

    // From: behind a line's text (bytes, even); Size: the file's (even).
    // FirstHere: the first part is found by the thread that asks for it
    // (no job of its own to hand over and wait for).
    TSectionHeaderScan(const QString& FileName, int Handle, int64_t From, int64_t Size, bool FirstHere = false)
        : FFileName(FileName), FHandle(Handle), FFirstHere(FirstHere) {
        const int64_t first = From / 2 + 1;
        const int64_t end = Size / 2;
        const int64_t threads = kThreads;
        // The parts are taken in order, and a thread finds a part's headers
        // in about twice the time the reader takes them: the first part is
        // short, so the reader begins soon, and each later one half as long
        // again as the one before, so it is found while the reader takes
        // those in front of it.
        double weights = 0;
        for (double k = 0, g = 1; k < double(threads); ++k, g *= kPartGrowth) weights += g;
        const double units = double(end - first);
        double growth = 1;
        // A first part found here, with every part waited for, is at most
        // its share of a short stretch: the other parts' threads begin
        // later.
        for (int64_t b = first, k = 0; b < end; ++k, growth *= kPartGrowth) {
            const int64_t partUnits =
                k == threads - 1      ? end - b
                : k == 0 && FirstHere ? std::min(kPieceUnits, std::max<int64_t>(1, int64_t(units * kFirstHereShare)))
                                      : std::max<int64_t>(kPieceUnits, int64_t(units * growth / weights));
            FBounds.emplace_back(b, std::min(end, b + partUnits));
            b += partUnits;
        }
        FParts.resize(FBounds.size());
        FEndUnits = end;
        try {
            FFinders.resize(FBounds.size());
            for (size_t i = FirstHere ? 1 : 0; i < FBounds.size(); ++i)
                FFinders[i] = ReusableThreads().Start([this, i] { Find(i); });
        } catch (...) {
            FStop.store(true, std::memory_order_relaxed);
            for (TReusableJob& finder : FFinders) finder.Join();
            throw;
        }
    }
    ~TSectionHeaderScan() {
        FStop.store(true, std::memory_order_relaxed);
        for (TReusableJob& finder : FFinders) finder.Join();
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
    // Part Index, once its finder is done.
    TPart& Part(size_t Index) {
        if (Index == 0 && FFirstHere) {
            FFirstHere = false;
            Find(0);
        }
        FFinders[Index].Join();
        return FParts[Index];
    }

private:
    // The shortest part; the window a finder reads at a time, and the
    // stretch behind it read with it (where most lines met at its end end).
    static constexpr int64_t kPieceUnits = int64_t(1) << 20;
    static constexpr int64_t kWindowUnits = int64_t(1) << 15;
    static constexpr int64_t kWindowTailUnits = 512;
    static constexpr double kPartGrowth = 1.5;
    static constexpr double kFirstHereShare = 0.6;
    // The threads asked at start-up, not by the open (a look at the system's
    // files).
    static inline const int64_t kThreads = std::clamp<int64_t>(int64_t(std::thread::hardware_concurrency()) - 1, 1, 8);
    // Header lines are short; a longer one is left to the reader.
    static constexpr int64_t kLongestHeaderUnits = int64_t(1) << 16;

    void Find(size_t Index) {
        try {
            FindIn(FBounds[Index].first, FBounds[Index].second, FParts[Index]);
        } catch (...) {
            // The part stays incomplete: the reader goes on from its last header.
        }
    }

    // The headers whose "[" lies at a unit in [First, End), the unit in
    // front of it being CR or LF. The part is read a short window at a time
    // into one buffer used again for each, whose pages are in the caches
    // after the first window: a window of the whole part would have the
    // system provide (and clear) fresh pages for all of it, with the other
    // finders asking for theirs at the same time. A header line running
    // past the window is read again whole from its "[".
    void FindIn(int64_t First, int64_t End, TPart& Part) {
        QFile file(FFileName);
        // The reader's own file, not one put in its place since it was opened.
        if (!file.open(QIODevice::ReadOnly) || !SameOpenFile(file.handle(), FHandle)) return;
        const auto read = [&file](int64_t FromUnit, char16_t* Into, int64_t Units) {
            return file.seek(FromUnit * 2) && file.read(reinterpret_cast<char*>(Into), Units * 2) == Units * 2;
        };
        const auto window = std::make_unique_for_overwrite<char16_t[]>(size_t(kWindowUnits + kWindowTailUnits + 1));
        // Lines begin in [First, End) and do not overlap; the last one runs
        // on for at most the longest header.
        Part.Lines.reserve(size_t(End - First + kLongestHeaderUnits + 1));
        std::vector<char16_t> longLine;
        for (int64_t piece = First; piece < End; piece += kWindowUnits) {
            if (FStop.load(std::memory_order_relaxed)) return;
            const int64_t pieceEnd = std::min(End, piece + kWindowUnits);
            // From the unit in front of the piece to a little behind it.
            const int64_t readFrom = piece - 1;
            const int64_t readTo = std::min(FEndUnits, pieceEnd + kWindowTailUnits + 1);
            const int64_t units = readTo - readFrom;
            if (!read(readFrom, window.get(), units)) return;
            const char16_t* u = window.get();
            const int64_t stop = pieceEnd - readFrom;
            for (int64_t i = 1; i < stop; ++i) {
                i = datei_lines::UnitIndex(u, i, stop, u'[');
                if (i >= stop) break;
                if (u[i - 1] != kCR && u[i - 1] != kLF) continue;
                const int64_t lineStart = readFrom + i;
                const char16_t* line = u + i;
                int64_t lineUnits = datei_lines::LineEndIndex(u, i, units) - i;
                if (i + lineUnits == units && readTo < FEndUnits) {
                    // The line as far as a header's longest.
                    const int64_t longUnits = std::min(FEndUnits, lineStart + kLongestHeaderUnits + 1) - lineStart;
                    longLine.resize(size_t(longUnits));
                    if (!read(lineStart, longLine.data(), longUnits)) return;
                    line = longLine.data();
                    lineUnits = datei_lines::LineEndIndex(line, 0, longUnits);
                    if (lineUnits == longUnits && lineStart + longUnits < FEndUnits) return;
                    if (lineUnits < longUnits && line[lineUnits] == 0) return;
                } else if (i + lineUnits < units && u[i + lineUnits] == 0) {
                    return;
                }
                const QStringView name(line + 1, qsizetype(std::max<int64_t>(lineUnits - 2, 0)));
                Part.Headers.push_back({(lineStart + lineUnits) * 2, TSectionOffsets::HashOf(name),
                                        uint32_t(Part.Lines.size()), uint32_t(lineUnits)});
                Part.Lines.insert(Part.Lines.end(), line, line + lineUnits);
                // The rest of the line holds no header.
                i += lineUnits - 1;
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
    // The first part is still to be found by the thread asking for it.
    bool FFirstHere = false;
    // A part's finder, on a thread of the program's set.
    std::vector<TReusableJob> FFinders;
};

// The memory of the first large file's section table, made at start-up:
// its pages, made present while the open's finder files the headers, would
// hold up the filing the open's reader waits for.
// The first open waits for the rest of its making (long done, but for an
// open at once after start-up) rather than make its own.
std::mutex TableAheadLock;
std::optional<TSectionOffsets::TPrepared> TableAhead;
TReusableJob TableAheadJob;
bool TableAheadAsked = false;

TSectionOffsets::TPrepared TakeTableMadeAhead() {
    TReusableJob making;
    {
        const std::lock_guard<std::mutex> lock(TableAheadLock);
        making = std::move(TableAheadJob);
    }
    making.Join();
    const std::lock_guard<std::mutex> lock(TableAheadLock);
    TSectionOffsets::TPrepared taken;
    if (TableAhead) {
        taken = std::move(*TableAhead);
        TableAhead.reset();
    }
    return taken;
}

// The finders' Thens handed over and not run to their end yet: the open's
// EndFindingHeaders waits for them (the reader taking the headers does not).
std::atomic<int> ThensToRun{0};

// The section headers of a whole large wide file, found ahead of its reader
// while the program does other work (an open's freeze and new tab), and
// filed in a section table of their own as a scan from the file's start
// files them. The reader whose first scan passes over all of them takes the
// table in place of that scan. Then runs on the finder's thread once it is
// done (found or not), while the reader goes on.
class TSectionHeadersAhead {
public:
    // First runs on the finder's thread before it begins.
    TSectionHeadersAhead(const QString& FileName, std::function<void()> Then, const std::function<void()>& First)
        : FFileName(FileName), FFile(FileName), FThen(std::move(Then)) {
        if (FThen) ThensToRun.fetch_add(1);
        auto notHandedOver = qScopeGuard([this] {
            if (FThen) ThensToRun.fetch_sub(1);
        });
        FFinder = ReusableThreads().Start([this, First] {
            try {
                First();
            } catch (...) {
                // The finding goes on without it.
            }
            Run();
            FFound.store(true, std::memory_order_release);
            FFound.notify_all();
            RunThen();
        });
        notHandedOver.dismiss();
    }
    ~TSectionHeadersAhead() {
        FStop.store(true, std::memory_order_relaxed);
        FFinder.Join();
    }
    TSectionHeadersAhead(const TSectionHeadersAhead&) = delete;
    TSectionHeadersAhead& operator=(const TSectionHeadersAhead&) = delete;

    const QString& FileName() const { return FFileName; }
    // Waits for the finder (not for Then): whether it found and filed every
    // header of the file that Handle reads, Size bytes long and unchanged
    // since it began.
    bool FinishedFor(int Handle, int64_t Size) {
        FFound.wait(false, std::memory_order_acquire);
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
    size_t Count() const { return FCount; }
    THeaderAt At(size_t Index) const {
        size_t p = FFiled.size() - 1;
        while (FFiled[p].First > Index) --p;
        return {&(*FFiled[p].Headers)[Index - FFiled[p].First], FFiled[p].Lines};
    }
    // Whether Holds is true for a header from First on (in file order).
    template <typename F>
    bool AnyFrom(size_t First, F&& Holds) const {
        for (const TFiled& filed : FFiled) {
            const size_t count = filed.Headers->size();
            for (size_t i = First > filed.First ? First - filed.First : 0; i < count; ++i)
                if (Holds(THeaderAt{&(*filed.Headers)[i], filed.Lines})) return true;
        }
        return false;
    }
    // The header whose line's text ends at Behind; the count when none does.
    size_t EndingAt(int64_t Behind) const {
        size_t low = 0, high = FCount;
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (At(mid).Header->Behind < Behind)
                low = mid + 1;
            else
                high = mid;
        }
        return low < FCount && At(low).Header->Behind == Behind ? low : FCount;
    }
    TSectionOffsets& Table() { return FTable; }

private:
    void Run() noexcept {
        try {
            if constexpr (std::endian::native != std::endian::little) return;
            if (!FFile.open(QIODevice::ReadOnly)) return;
            FStamp = PlatformFileStamp(FFileName);
            if (!FStamp.IsFile || !FileStillNamed(FFile.handle(), FFileName)) return;
            if (FStamp.Size <
                    std::min(TSectionItemDatei::ParseAheadFileSize, TSectionItemDatei::FindHeadersAheadFileSize) ||
                (FStamp.Size & 1) != 0)
                return;
            // The table's memory made ahead at start-up, when it is still there.
            TSectionOffsets::TPrepared prepared = TakeTableMadeAhead();
            FScan.emplace(FFileName, FFile.handle(), 0, FStamp.Size, true);
            for (size_t p = 0; p < FScan->Parts(); ++p) {
                if (FStop.load(std::memory_order_relaxed)) return;
                TSectionHeaderScan::TPart& part = FScan->Part(p);
                // The table made large enough at once for as many headers
                // as the first part's share promises, not grown step by step.
                if (p == 0 && part.Complete) FTable.Reserve(FScan->Estimate(part.Headers.size()), std::move(prepared));
                // The headers stay in the part, its lines in the table.
                FFiled.push_back({&part.Headers, part.Lines.data(), FCount});
                FCount += part.Headers.size();
                for (size_t i = 0; i < part.Headers.size(); ++i) {
                    const TSectionHeaderScan::THeader& h = part.Headers[i];
                    // Filed as the reader's scan files a header it passes,
                    // the name left where the finder put it.
                    FTable.AddKept(THeaderAt{&h, part.Lines.data()}.Name(), h.Hash, h.Behind);
                }
                FTable.KeepNames(std::move(part.Lines));
                if (!part.Complete) return;
            }
            FComplete = true;
        } catch (...) {
            // Not complete: the reader scans itself.
        }
    }

    void RunThen() noexcept {
        if (!FThen) return;
        try {
            FThen();
        } catch (...) {
            // What it would have done is left to the reader.
        }
        ThensToRun.fetch_sub(1, std::memory_order_release);
        ThensToRun.notify_all();
    }

    const QString FFileName;
    QFile FFile;
    const std::function<void()> FThen;
    TPlatformFileStamp FStamp;
    std::optional<TSectionHeaderScan> FScan;
    // The parts filed, each with its lines and the number of its first
    // header; FCount headers in all.
    struct TFiled {
        const TSectionHeaderScan::THeaders* Headers;
        const char16_t* Lines;
        size_t First;
    };
    std::vector<TFiled> FFiled;
    size_t FCount = 0;
    TSectionOffsets FTable;
    bool FComplete = false;
    std::atomic<bool> FStop{false};
    // Set once the finder is done with everything above.
    std::atomic<bool> FFound{false};
    TReusableJob FFinder;
};

// The headers found ahead for the file an open is about to read (one open
// runs at a time).
std::mutex HeadersAheadLock;
std::unique_ptr<TSectionHeadersAhead> HeadersAhead;

std::unique_ptr<TSectionHeadersAhead> ExchangeHeadersAhead(std::unique_ptr<TSectionHeadersAhead> Next) {
    const std::lock_guard<std::mutex> lock(HeadersAheadLock);
    return std::exchange(HeadersAhead, std::move(Next));
}

}  // namespace

// ---------------------------------------------------------------------------
// Sections passed over
// ---------------------------------------------------------------------------

void TSectionOffsets::Clear() {
    FEntryBlocks.clear();
    FEntryBlocks.shrink_to_fit();
    FSpareEntryBlocks.clear();
    FSpareEntryBlocks.shrink_to_fit();
    FEntryCount = 0;
    FRepeats = 0;
    FSlots = {};
    FNameBlocks.clear();
    FNameBlocks.shrink_to_fit();
    FKeptNames.clear();
    FKeptNames.shrink_to_fit();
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

namespace {
// The slots of a table reserved for Count names.
size_t SlotsFor(size_t Count) {
    size_t slotCount = 64;
    while (slotCount < Count * 2) slotCount *= 2;
    return slotCount;
}
}  // namespace

void TSectionOffsets::Reserve(size_t Count) { Reserve(Count, TPrepared{}); }

TSectionOffsets::TPrepared TSectionOffsets::Prepare(size_t Count) {
    TPrepared prepared;
    if (Count > kSlotIndexMask / 4) return prepared;
    // Zeroed here, so that its pages are present when the table takes it.
    prepared.Slots.assign(SlotsFor(Count), 0);
    const size_t blocks = (Count + kEntryBlock - 1) / kEntryBlock;
    prepared.EntryBlocks.reserve(blocks);
    for (size_t i = 0; i < blocks; ++i) {
        auto block = std::make_unique_for_overwrite<TEntry[]>(kEntryBlock);
        // Each page written once, so that it is present when the table
        // enters its names.
        auto* bytes = reinterpret_cast<volatile char*>(block.get());
        for (size_t at = 0; at < kEntryBlock * sizeof(TEntry); at += 4096) bytes[at] = 0;
        prepared.EntryBlocks.push_back(std::move(block));
    }
    return prepared;
}

void TSectionOffsets::Reserve(size_t Count, TPrepared&& Prepared) {
    if (!Empty() || Count > kSlotIndexMask / 4) return;
    const size_t slotCount = SlotsFor(Count);
    if (Prepared.Slots.size() >= slotCount && Prepared.Slots.size() > FSlots.size())
        FSlots = std::move(Prepared.Slots);
    else if (slotCount > FSlots.size())
        FSlots.assign(slotCount, 0);
    if (!Prepared.EntryBlocks.empty()) FSpareEntryBlocks = std::move(Prepared.EntryBlocks);
}

bool TSectionOffsets::AnyRepeated() {
    if (FPendingCount > 0) EnterPending();
    return FRepeats != 0;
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
    AddKept(QStringView(KeepName(Name), Name.size()), HashOf(Name), Offset);
}

void TSectionOffsets::AddKept(QStringView Name, uint64_t Hash, int64_t Offset) {
    if (!FSlots.empty()) __builtin_prefetch(&FSlots[size_t(uint32_t(Hash)) & (FSlots.size() - 1)]);
    FPending[FPendingCount++] = {reinterpret_cast<const char16_t*>(Name.utf16()), Offset, Hash, uint32_t(Name.size())};
    if (FPendingCount == kPendingMax) EnterPending();
}

void TSectionOffsets::KeepNames(std::vector<char16_t>&& Names) {
    if (!Names.empty()) FKeptNames.push_back(std::move(Names));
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
            ++FRepeats;
            continue;
        }
        if (FEntryCount % kEntryBlock == 0) {
            if (!FSpareEntryBlocks.empty()) {
                FEntryBlocks.push_back(std::move(FSpareEntryBlocks.back()));
                FSpareEntryBlocks.pop_back();
            } else {
                FEntryBlocks.push_back(std::make_unique_for_overwrite<TEntry[]>(kEntryBlock));
            }
        }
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
    // The next name asked for is mostly the next entry's, whose text lies
    // where a thread put it long before: it is fetched while the caller
    // reads the section found.
    if (FNextTake < FEntryCount) __builtin_prefetch(Entry(FNextTake).Name);
    TEntry& e = Entry(index);
    const int64_t offset = e.Offset;
    e.Offset = -1;
    return offset;
}

// ---------------------------------------------------------------------------
// Finding sections
// ---------------------------------------------------------------------------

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

void TSectionItemDatei::BeginFindingHeaders(const QString& FileName, const std::function<void()>& Then) {
    // What the last large file's reader let go of is freed before the next
    // one is read.
    ReaderRelease().Wait();
    std::unique_ptr<TSectionHeadersAhead> ahead;
    try {
        // The sections' items are parsed ahead as well, while the open goes
        // on up to its first command: begun by the finder's job, so that the
        // open hands over one job.
        ahead = std::make_unique<TSectionHeadersAhead>(FileName, Then, [FileName] { BeginParsingAhead(FileName); });
    } catch (const std::exception&) {
        // No thread: the reader scans itself, and Then runs here.
        if (Then) Then();
    }
    // Headers left from an earlier open go (outside the lock: they may wait
    // for their threads).
    ExchangeHeadersAhead(std::move(ahead));
}

void TSectionItemDatei::MakeHeaderTableAhead() {
    {
        const std::lock_guard<std::mutex> lock(TableAheadLock);
        if (TableAheadAsked) return;
        TableAheadAsked = true;
    }
    try {
        TReusableJob making = ReusableThreads().Start([] {
            try {
                TSectionOffsets::TPrepared prepared = TSectionOffsets::Prepare(kHeadersMadeAhead);
                const std::lock_guard<std::mutex> lock(TableAheadLock);
                TableAhead = std::move(prepared);
            } catch (const std::bad_alloc&) {
                // The table makes its own.
            }
        });
        const std::lock_guard<std::mutex> lock(TableAheadLock);
        TableAheadJob = std::move(making);
    } catch (const std::system_error&) {
        // The table makes its own.
    }
}

void TSectionItemDatei::EndFindingHeaders() {
    ExchangeHeadersAhead(nullptr);
    // A reader that took the headers went on while Then ran.
    for (int left = ThensToRun.load(std::memory_order_acquire); left != 0;
         left = ThensToRun.load(std::memory_order_acquire))
        ThensToRun.wait(left);
    EndParsingAhead();
}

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
    const size_t count = ahead->Count();
    // The line the scan met is a header found (the whole line).
    const size_t first = ahead->EndingAt(Behind);
    if (first == count || ahead->At(first).Header->LineLength != size_t(Line.size())) return false;
    // A scan that meets its section stops there.
    if (ahead->AnyFrom(first + 1, [&Section](const TSectionHeadersAhead::THeaderAt& At) {
            return SameAsciiNoCase(At.Name(), Section);
        }))
        return false;
    // The headers in front are none of the scan's: they are taken out of the
    // table, unless a later header has the name (the table filed the first).
    constexpr size_t kMostHeadersInFront = 64;
    if (first > kMostHeadersInFront) return false;
    TSectionOffsets& table = ahead->Table();
    // A table that filed every name once holds no later header of theirs.
    for (size_t k = 0; k < first && table.AnyRepeated(); ++k) {
        const QStringView name = ahead->At(k).Name();
        if (ahead->AnyFrom(first, [name](const TSectionHeadersAhead::THeaderAt& At) { return At.Name() == name; }))
            return false;
    }
    for (size_t k = 0; k < first; ++k) table.Take(ahead->At(k).Name());
    // The progress window as the scan tells it, at its first header and its last.
    const auto tellProgress = [&](const TSectionHeadersAhead::THeaderAt& At) {
        FileStream->SetPosition(At.Header->Behind);
        if (ProgressWanted())
            ShowProgress(QStringLiteral("Searching section[") + Section + QStringLiteral("]... (Adding[") +
                         At.Name().toString() + QStringLiteral("] to cache)"));
    };
    tellProgress(ahead->At(first));
    if (count - first > 1) tellProgress(ahead->At(count - 1));
    SectionList = std::move(table);
    FSearchRangeLines = uint32_t(std::min<size_t>(count - first, SectionItemNoLimit));
    FileStream->SetPosition(size);
    MaxSectionFilePosition = size;
    // The finder's parts (megabytes for a large file) are freed on
    // the release thread: giving their pages back here would hold up the
    // open's first scan.
    ReaderRelease().Start([ahead = std::move(ahead)]() mutable { ahead.reset(); });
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
        for (size_t h = 0; h < part.Headers.size(); ++h) {
            const TSectionHeaderScan::THeader& header = part.Headers[h];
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
    return FindCurrentItem(Item, ItemNameBitIndex(Item.utf16(), Item.size()));
}
