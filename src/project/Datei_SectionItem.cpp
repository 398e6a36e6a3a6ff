#include "project/Datei_SectionItem.h"
#include "project/Datei_Lines.h"
#include "project/Datei_SectionItem_Shared.h"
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
