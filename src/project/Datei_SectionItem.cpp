#include "project/Datei_SectionItem.h"
#include "project/Datei_Lines.h"
#include "project/Datei_SectionItem_Shared.h"
#include "services/FileNotFoundServices.h"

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
#include <bit>
#include <charconv>
#include <chrono>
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

const QString kFileSettingsSection = QStringLiteral("ZEL-FileSettings");
const QString kWideStringItem = QStringLiteral("Is-WideStringFile");

// Files written over one of at least this size have their space reserved
// ahead (smaller ones are written before a reservation would pay).
constexpr int64_t kPreallocateFrom = int64_t(1) << 20;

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
// Sections parsed ahead
// ---------------------------------------------------------------------------

namespace {

// A window's units, read into it before they are looked at (no zeroing).
class TWindowUnits {
public:
    // Room for Count units; what was held is not kept when it grows.
    void Reserve(std::size_t Count) {
        if (Count <= FCount) return;
        FUnits.reset();
        FCount = 0;
        FUnits = std::make_unique_for_overwrite<char16_t[]>(Count);
        FCount = Count;
    }
    char16_t* data() const { return FUnits.get(); }

private:
    std::unique_ptr<char16_t[]> FUnits;
    std::size_t FCount = 0;
};

}  // namespace

int64_t TSectionItemDatei::ParseAheadFileSize = int64_t(4) << 20;

// Reads a wide file from a section on to its end on reusable threads and
// parses each section's item lines as LoadActualItems takes them in place
// from the read buffer, keyed by the offset behind the section's header. The
// file is cut into windows of a fixed size, each parsed by whichever thread
// is free, from the first header in it on, with the sections whose header
// starts in it; the reader takes the windows' batches in file order, and a
// section from here only when its offset is held: anything else it reads
// itself (a section running on far behind its window, one holding a zero
// unit, the rest of a window whose read failed). One thread parses more
// slowly than the reader creates the commands of what it took, so the
// reader would pass it and read on itself. The threads keep at most a few
// windows ahead of the reader, in a fixed number of batches (the reader's
// own among them once it holds one), and the batches the reader is done
// with are filled again (no fresh memory for each window, none given back
// while the reader goes on).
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
        // Where the section's lines begin in the batch's text (its items'
        // names and values are found from there).
        uint32_t TextStart;
    };
    // The window's units as read are the text of its items.
    struct TBatch {
        std::vector<TSectionAhead> Sections;
        std::vector<TItem> Items;
        TWindowUnits Text;
    };

    TParseAhead(const QString& FileName, int Handle, int64_t From, int64_t Size)
        : FFileName(FileName),
          FShape(kOwnShape),
          FHandle(Handle),
          FFrom(From),
          FSize(Size),
          FWindows(WindowsOf(From, Size)) {
        StartThreads(0);
        // None started: the reader reads itself.
        if (FParsers.empty()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    // Ahead of any reader: FileName from its start on, as it is when the
    // job begun here looks at it (it starts the other jobs, so that the
    // caller hands over one). A reader of the file takes the parser when
    // BegunFor its stream.
    explicit TParseAhead(const QString& FileName) : FFileName(FileName), FShape(kBegunShape), FOwnFile(FileName) {
        FStarter = ReusableThreads().Start([this] {
            const bool begun = BeginAhead();
            {
                const std::lock_guard<std::mutex> lock(FMutex);
                FBeginning = false;
                FBegun = begun;
            }
            FChanged.notify_all();
            if (!begun) return;
            // A reader may take the parser now: the other threads start
            // while it does.
            StartThreads(1);
            Run();
        });
    }
    ~TParseAhead() {
        Stop();
        FStarter.Join();
        for (TReusableJob& parser : FParsers) parser.Join();
    }
    const QString& FileName() const { return FFileName; }
    // A parser begun ahead: its thread is still looking at the file.
    bool Looking() {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FBeginning;
    }
    // A parser begun ahead, done looking, parses the file the reader's
    // stream Handle reads, Size bytes long and unchanged since the parser
    // looked at it.
    bool BegunFor(int Handle, int64_t Size) {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            if (FBeginning || !FBegun) return false;
        }
        return FSize == Size && SameOpenFile(FOwnFile.handle(), Handle) && PlatformFileStamp(FFileName) == FStamp;
    }
    // The threads stop at their next step (the destructor waits for them).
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
            // Beyond the current batch: the next window's, once a thread has
            // it. The current one goes back to the threads to be filled again.
            // Taking it makes room for one more window: a thread waiting for
            // room is woken only then (the first take makes none, its batch
            // counting among those ahead from then on), and one thread is
            // enough for it; once every window is claimed, the waiting ones
            // all leave.
            bool wake = false;
            bool all = false;
            {
                const std::lock_guard<std::mutex> lock(FMutex);
                std::unique_ptr<TBatch>& slot = FDone[size_t(FTaken % FShape.BatchesAhead)];
                if (FTaken >= FWindows || !slot) return nullptr;
                if (FCurrent) FSpare.push_back(std::move(FCurrent));
                FCurrent = std::move(slot);
                ++FTaken;
                wake = FWaitingForRoom > 0 && RoomAhead();
                all = FNextWindow >= FWindows;
            }
            if (wake) {
                if (all)
                    FChanged.notify_all();
                else
                    FChanged.notify_one();
            }
            FNext = 0;
        }
    }
    const TBatch& Current() const { return *FCurrent; }

private:
    // The windows' size, the batches there are (the reader's among them,
    // once it holds one) and the threads parsing at most.
    struct TShape {
        int64_t WindowUnits;
        int64_t BatchesAhead;
        int64_t Threads;
    };
    static constexpr int64_t kMostBatchesAhead = 8;
    // A large file's reader starts its parser as it reads on: the windows
    // are large, so that the threads soon run far ahead of it.
    static constexpr TShape kOwnShape{int64_t(1) << 19, 7, 3};
    // A parser begun ahead of the reader has its first windows done long
    // before the reader asks for them, beside the threads finding the
    // file's headers (on which the open waits) and the main thread. Each
    // fresh page costs them all, so its batches are few and small, filled
    // again as the reader goes on.
    static constexpr TShape kBegunShape{int64_t(1) << 17, 4, 2};
    static_assert(kOwnShape.BatchesAhead >= 2 && kOwnShape.BatchesAhead <= kMostBatchesAhead);
    static_assert(kBegunShape.BatchesAhead >= 2 && kBegunShape.BatchesAhead <= kMostBatchesAhead);
    // Read behind a window for the end of its last section.
    static constexpr int64_t kTailUnits = int64_t(1) << 14;

    // Guarded by FMutex: a window is left to claim, and it may be parsed
    // now (once the reader holds a batch, it counts among those ahead: the
    // batches made for the first windows are all there are).
    bool RoomAhead() const {
        return FNextWindow >= FWindows || FNextWindow < FTaken + FShape.BatchesAhead - (FTaken > 0 ? 1 : 0);
    }

    int64_t WindowsOf(int64_t From, int64_t Size) const {
        return std::max<int64_t>(1, ((Size - From) / 2 + FShape.WindowUnits - 1) / FShape.WindowUnits);
    }

    // Starts the threads beyond the Running ones.
    void StartThreads(int64_t Running) noexcept {
        const int64_t threads = std::min(
            FWindows, std::clamp<int64_t>(int64_t(std::thread::hardware_concurrency()) - 1, 1, FShape.Threads));
        try {
            // Room first: a job handed over is always kept.
            FParsers.reserve(size_t(threads));
            for (int64_t t = Running; t < threads; ++t) FParsers.push_back(ReusableThreads().Start([this] { Run(); }));
        } catch (...) {
            // The threads started do the work.
        }
    }

    // The begun thread's look at the file: false when it is none to parse
    // ahead (then the reader parses itself).
    bool BeginAhead() noexcept {
        try {
            if constexpr (std::endian::native != std::endian::little) return false;
            if (!FOwnFile.open(QIODevice::ReadOnly)) return false;
            FStamp = PlatformFileStamp(FFileName);
            // A file the reader parses ahead itself has it begun early
            // enough: its headers take their finders longer than the open
            // takes up to its first section.
            if (!FStamp.IsFile || !FileStillNamed(FOwnFile.handle(), FFileName) || (FStamp.Size & 1) != 0 ||
                FStamp.Size < std::min(ParseAheadFileSize, FindHeadersAheadFileSize) ||
                FStamp.Size >= ParseAheadFileSize)
                return false;
            FHandle = FOwnFile.handle();
            FSize = FStamp.Size;
            FWindows = WindowsOf(0, FSize);
            return true;
        } catch (...) {
            return false;
        }
    }

    void Run() noexcept {
        QFile file(FFileName);
        // The reader's own file, not one put in its place since it was opened.
        if (!file.open(QIODevice::ReadOnly) || !SameOpenFile(file.handle(), FHandle)) return;
        for (;;) {
            int64_t index = 0;
            std::unique_ptr<TBatch> batch;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                if (!(FStop || RoomAhead())) {
                    ++FWaitingForRoom;
                    FChanged.wait(lock, [this] { return FStop || RoomAhead(); });
                    --FWaitingForRoom;
                }
                if (FStop || FNextWindow >= FWindows) return;
                index = FNextWindow++;
                if (!FSpare.empty()) {
                    batch = std::move(FSpare.back());
                    FSpare.pop_back();
                }
            }
            bool goOn = true;
            try {
                if (batch) {
                    batch->Sections.clear();
                    batch->Items.clear();
                } else {
                    batch = std::make_unique<TBatch>();
                }
                ParseWindowAt(file, index, *batch);
            } catch (...) {
                // What was parsed stays; the reader reads the rest itself.
                goOn = false;
            }
            {
                const std::lock_guard<std::mutex> lock(FMutex);
                // A window claimed is always handed over (empty, when it
                // failed), so that the reader goes on to the next ones.
                if (!batch) return;
                FDone[size_t(index % FShape.BatchesAhead)] = std::move(batch);
            }
            if (!goOn) return;
        }
    }

    // Window Index's sections: for the first window from the section at
    // FFrom on, for the others from behind the first header line whose "["
    // lies in it; the last the one whose header starts in it last.
    void ParseWindowAt(QFile& File, int64_t Index, TBatch& Batch) const {
        const int64_t first = FFrom + Index * FShape.WindowUnits * 2;
        const int64_t windowEnd = std::min(FSize, first + FShape.WindowUnits * 2);
        // Behind a later window the unit in front of it, which tells
        // whether a "[" at its first unit starts a line.
        const int64_t readFrom = Index == 0 ? first : first - 2;
        const int64_t want = std::min(FSize - readFrom, (FShape.WindowUnits + kTailUnits + 1) * 2);
        if (want <= 0) return;
        Batch.Text.Reserve(size_t(want / 2));
        char16_t* const U = Batch.Text.data();
        if (!File.seek(readFrom) || File.read(reinterpret_cast<char*>(U), want) != want) return;
        const int64_t units = want / 2;
        // Room for the window's items at once, not grown step by step (a
        // line is rarely shorter).
        constexpr int64_t kShortLineUnits = 12;
        Batch.Items.reserve(size_t(units / kShortLineUnits));
        Batch.Sections.reserve(size_t(units / (kShortLineUnits * 4)));
        const bool atEnd = readFrom + want >= FSize;
        const int64_t stop = (windowEnd - readFrom) / 2;
        int64_t start = 0;
        if (Index > 0) {
            int64_t i = 1;
            for (;; ++i) {
                i = datei_lines::UnitIndex(U, i, stop, u'[');
                if (i >= stop) return;
                if (U[i - 1] == kCR || U[i - 1] == kLF) break;
            }
            start = datei_lines::LineEndIndex(U, i, units);
            if ((start == units && !atEnd) || (start < units && U[start] == 0)) return;
        }
        ParseWindow(U, units, atEnd, readFrom, start, stop, Batch);
    }

    // Parses the sections that start at Start and behind it, up to the one
    // whose header begins at or behind Stop, as far as they end in the
    // window (or at the file's end), into Batch.
    static void ParseWindow(const char16_t* U, int64_t Units, bool AtEnd, int64_t Origin, int64_t Start, int64_t Stop,
                            TBatch& Batch) {
        int64_t start = Start;
        for (;;) {
            const size_t itemsBefore = Batch.Items.size();
            TSectionAhead section{};
            section.Start = Origin + start * 2;
            section.FirstItem = uint32_t(itemsBefore);
            section.TextStart = uint32_t(start);
            int64_t taken = start;
            bool whole = false;
            int64_t next = -1;
            int64_t nextHeader = -1;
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
                    return;
                }
                if (j == Units && !AtEnd) break;
                if (U[i] == u'[') {
                    section.EndsWithHeader = true;
                    section.End = Origin + j * 2;
                    section.LastLineEnd = Origin + taken * 2;
                    whole = true;
                    next = j;
                    nextHeader = i;
                    break;
                }
                AddItem(U + i, j - i, Batch, U + start);
                taken = j;
            }
            if (!whole) {
                // The section goes on behind the window.
                Batch.Items.resize(itemsBefore);
                return;
            }
            if (!section.EndsWithHeader) {
                section.End = Origin + Units * 2;
                section.LastLineEnd = Origin + taken * 2;
            }
            section.ItemCount = uint32_t(Batch.Items.size() - itemsBefore);
            section.Large = section.ItemCount > kIndexedSection;
            MarkRepeatedNames(Batch, section);
            Batch.Sections.push_back(section);
            // The next window parses the sections whose headers lie in it.
            if (next < 0 || nextHeader >= Stop) return;
            start = next;
        }
    }

    // Line lies in the window, in the section whose text begins at Text.
    static void AddItem(const char16_t* Line, int64_t Length, TBatch& Batch, const char16_t* Text) {
        const int64_t eqAt = datei_lines::UnitIndex(Line, 0, Length, u'=');
        const bool hasEq = eqAt < Length;
        // Within the window: far shorter than kMostSectionUnits.
        const int64_t start = Line - Text;
        TItem& item = Batch.Items.emplace_back();
        item.NameStart = uint32_t(start);
        item.NameLength = uint32_t(hasEq ? eqAt : Length);
        item.ValueStart = uint32_t(hasEq ? start + eqAt + 1 : start);
        item.ValueLength = uint32_t(hasEq ? Length - eqAt - 1 : Length);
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
    const TShape FShape;
    // Set before the threads start (by the begun thread for a parser begun
    // ahead): the handle the threads' files must be open on, where the first
    // window starts, the file's size and its windows.
    int FHandle = -1;
    int64_t FFrom = 0;
    int64_t FSize = 0;
    int64_t FWindows = 0;
    // A parser begun ahead: its own file, what it looked like when the
    // begun thread opened it, that thread and (guarded by FMutex) whether it
    // is still looking and whether it began parsing.
    QFile FOwnFile;
    TPlatformFileStamp FStamp;
    TReusableJob FStarter;
    bool FBeginning = true;
    bool FBegun = false;
    std::mutex FMutex;
    std::condition_variable FChanged;
    // Guarded by FMutex: the next window to parse, the window whose batch
    // the reader takes next, the batches of the windows from that one on
    // (by window number modulo their count; null while not done) and the
    // batches to fill again.
    int64_t FNextWindow = 0;
    int64_t FTaken = 0;
    std::unique_ptr<TBatch> FDone[kMostBatchesAhead];
    std::vector<std::unique_ptr<TBatch>> FSpare;
    bool FStop = false;
    // Guarded by FMutex: the threads waiting for room ahead.
    int FWaitingForRoom = 0;
    // The reader's batch and the index of the section it will likely ask for next.
    std::unique_ptr<TBatch> FCurrent;
    size_t FNext = 0;
    // The jobs parsing beside the begun one, on the program's reusable threads.
    std::vector<TReusableJob> FParsers;
};

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

namespace SectionItemFile {

TReaderRelease& ReaderRelease() {
    static TReaderRelease release;
    return release;
}

}  // namespace SectionItemFile

TSectionItemDatei::TSectionItemDatei() = default;

QString TSharedTextBlocks::Make(QStringView Text) {
    const qsizetype Length = Text.size();
    if (Length == 0 || Length > LongestSharedText) return Text.toString();
    // Each text is followed by its terminating zero, as a string's own data.
    if (FRoom < Length + 1) {
        ReturnReferencesAhead();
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
    if (FReferencesAhead == 0) {
        FBlock.d_ptr()->ref_.fetchAndAddRelaxed(kReferencesAhead);
        FReferencesAhead = kReferencesAhead;
    }
    --FReferencesAhead;
    return QString(QString::DataPointer(FBlock.d_ptr(), At, Length));
}

// The block's own reference is still held: the count stays above zero.
void TSharedTextBlocks::ReturnReferencesAhead() {
    if (FReferencesAhead == 0) return;
    FBlock.d_ptr()->ref_.fetchAndSubOrdered(std::exchange(FReferencesAhead, 0));
}

void TSharedTextBlocks::Release() {
    ReturnReferencesAhead();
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
        // The check reads the file's first section itself: parsing ahead
        // begins with the section read next (a parser begun by the project's
        // open is mostly ready by then, and is not waited for here).
        FParseAheadTried = true;
        const bool wide = ReadBoolean(kFileSettingsSection, kWideStringItem, false, 10, 330);
        FParseAheadTried = false;
        if (!wide) {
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
    // A large file is written again much as it was: its space is reserved
    // ahead.
    if (const int64_t Before = QFileInfo(FDateiName).size(); Before >= kPreallocateFrom)
        FileStream->Preallocate(Before);
    FMode = pdmWriting;
    FUncaughtAtWriting = std::uncaught_exceptions();
    FWideStringMode = true;
    WriteBoolean(kFileSettingsSection, kWideStringItem, true);
    return true;
}

void TSectionItemDatei::PrepareWritingInMemory() {
    if (FMode != pdmIdle) ResetMode();
    Version_Merker = 6.00;
    FWriteFailed = false;
    FLastError.clear();
    FileStream = std::make_unique<TQMXStringFileStream>(TQMXFileStream::InMemory);
    FMode = pdmWriting;
    FUncaughtAtWriting = std::uncaught_exceptions();
    FWideStringMode = true;
}

bool TSectionItemDatei::AppendWritten(TSectionItemDatei& Part) {
    if (FMode != pdmWriting || !FileStream || Part.FMode != pdmWriting || !Part.FileStream) {
        FWriteFailed = true;
        return false;
    }
    std::vector<TStreamBlock> Blocks = Part.FileStream->TakeBlocks();
    if (Part.FWriteFailed || !FileStream->AppendBlocks(Blocks)) FWriteFailed = true;
    Part.FWriteFailed = false;
    if (!Part.ActualSection.isEmpty()) {
        ActualSection = Part.ActualSection;
        Part.ActualSection.clear();
        if (ProgressWanted()) ShowProgress(QStringLiteral("Writing Section[") + ActualSection + QStringLiteral("]"));
    }
    return !FWriteFailed;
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
    FItemsLeftOut = false;
}

bool TSectionItemDatei::ResetMode() {
    if (FileStream && FileStream->IsInMemory()) {
        // A part in memory: nothing to commit, nothing shown.
        FileStream.reset();
        FMode = pdmIdle;
        ActualSection.clear();
        return true;
    }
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
// Items of the current section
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
    // While reading, the clock is asked again only once the stream has moved
    // a thousandth of the file away from where it was last asked: the bar
    // shows no finer step, and asking the clock for each section of a large
    // file costs more than reading the section. That look comes first: it
    // answers most sections of a read.
    const bool Reading = ProgressDialog_Showing && FMode == pdmReading && FileStream;
    int64_t at = 0;
    if (Reading) {
        at = FileStream->Position();
        if (std::abs(at - FProgressCheckedAt) < FileStream->Size() / 1000) return false;
    }
    if (!ShowProgressBar_Mode || !WindowLayerServices().ProgressWindow || ApplicationIsShuttingDown.load())
        return false;
    if (!ProgressDialog_Showing) return true;
    if (Reading) FProgressCheckedAt = at;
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
    const size_t start = FSectionText.size();
    if (Line.size() > qsizetype(kMostSectionUnits - start)) [[unlikely]] {
        LeaveOutItem();
        return;
    }
    FSectionText.append(Line.utf16(), size_t(Line.size()));
    // Filled in place: a copy of an item built on the stack would read its
    // one-byte flag back as part of a wider word just after storing it, and
    // wait for that store.
    TItem& item = ActualItems.emplace_back();
    item.NameStart = uint32_t(start);
    item.NameLength = uint32_t(eq < 0 ? Line.size() : eq);
    item.ValueStart = uint32_t(eq < 0 ? start : start + size_t(eq) + 1);
    item.ValueLength = uint32_t(eq < 0 ? Line.size() : Line.size() - eq - 1);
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

void TSectionItemDatei::LeaveOutItem() {
    if (FItemsLeftOut) return;
    FItemsLeftOut = true;
    GlobalApplicationHintText(QStringLiteral("TSectionItemDatei: section [") + ActualSection + QStringLiteral("] of ") +
                                  FDateiName + QStringLiteral(" is too large: its items behind the first ") +
                                  QString::number(ActualItems.size()) + QStringLiteral(" were not read"),
                              true, kGlobalSource);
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

// The parser begun ahead, until a reader of its file takes it or it is let
// go of; it stops at once when let go of, and its threads are waited for on
// the release thread.
struct TSectionItemDatei::TParserBegunAhead {
    std::mutex Lock;
    std::unique_ptr<TParseAhead> Parser;

    static TParserBegunAhead& Slot() {
        static TParserBegunAhead slot;
        return slot;
    }
    // The parser held, when it is for FileName and its thread has looked
    // at the file; Looking tells that one for FileName is still looking.
    std::unique_ptr<TParseAhead> Take(const QString& FileName, bool& Looking) {
        const std::lock_guard<std::mutex> lock(Lock);
        Looking = false;
        if (!Parser || Parser->FileName() != FileName) return nullptr;
        Looking = Parser->Looking();
        if (Looking) return nullptr;
        return std::move(Parser);
    }
    std::unique_ptr<TParseAhead> Exchange(std::unique_ptr<TParseAhead> Next) {
        const std::lock_guard<std::mutex> lock(Lock);
        return std::exchange(Parser, std::move(Next));
    }
    static void LetGo(std::unique_ptr<TParseAhead> Parser) {
        if (!Parser) return;
        Parser->Stop();
        ReaderRelease().Start([parser = std::move(Parser)]() mutable { parser.reset(); });
    }
};

void TSectionItemDatei::BeginParsingAhead(const QString& FileName) noexcept {
    try {
        TParserBegunAhead::LetGo(TParserBegunAhead::Slot().Exchange(std::make_unique<TParseAhead>(FileName)));
    } catch (const std::exception&) {
        // No thread: the reader parses itself.
    }
}

void TSectionItemDatei::EndParsingAhead() noexcept {
    try {
        TParserBegunAhead::LetGo(TParserBegunAhead::Slot().Exchange(nullptr));
    } catch (const std::exception&) {
        // Left to the program's end.
    }
}

bool TSectionItemDatei::TakeParserBegunAhead(int64_t Size, bool& NotYet) {
    std::unique_ptr<TParseAhead> begun = TParserBegunAhead::Slot().Take(FDateiName, NotYet);
    if (!begun) return false;
    if (!begun->BegunFor(FileStream->Handle(), Size)) {
        TParserBegunAhead::LetGo(std::move(begun));
        return false;
    }
    FParseAhead = std::move(begun);
    return true;
}

void TSectionItemDatei::StartParsingAhead() noexcept {
    FParseAheadTried = true;
    // The parser reads the units in place.
    if constexpr (std::endian::native != std::endian::little) return;
    const int64_t size = FileStream->Size();
    // A stray odd byte at the end is left to the line reader.
    if (!FWideStringMode || (size & 1) != 0 || (ActualSectionFilePosition & 1) != 0) return;
    try {
        // The one begun ahead for this file (a project being opened). One
        // whose thread a busy machine has kept from looking at the file yet
        // is not waited for: this section is read here, and the next one
        // loaded asks again.
        bool notYet = false;
        if (TakeParserBegunAhead(size, notYet)) return;
        if (notYet) {
            FParseAheadTried = false;
            return;
        }
    } catch (const std::exception&) {
        // Parsed by a parser of its own, as any other file.
    }
    if (size < ParseAheadFileSize) return;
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
