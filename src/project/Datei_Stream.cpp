#include "project/Datei_Stream.h"
#include "project/Datei_Lines.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "services/WindowLayerServices.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace datei_lines;

// ---------------------------------------------------------------------------
// Services and shared helpers
// ---------------------------------------------------------------------------

namespace {

const QString kLogSource = QStringLiteral("QMXFileStream: ");

constexpr char16_t kStreamCR = 13;
constexpr char16_t kStreamLF = 10;

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

// Blocks of the streams that ended, kept for the next ones: a block new from
// the system costs a page fault for each of its pages as it is first filled,
// about as much as formatting the text that fills it. At most kMaxBlocks are
// kept (those of one file written behind and a few of files read); while
// streams in memory exist (a file formatted in parts), up to
// kMaxBlocksWithParts, the blocks that go round between the parts and the
// file's writer thread, and the surplus goes when the last of them ends.
class TBlockPool {
public:
    static constexpr size_t kMaxBlocks = 8;
    static constexpr size_t kMaxBlocksWithParts = 40;
    std::unique_ptr<char[]> Take(size_t Bytes) {
        {
            const std::lock_guard<std::mutex> lock(FM);
            if (!FFree.empty()) {
                std::unique_ptr<char[]> block = std::move(FFree.back());
                FFree.pop_back();
                return block;
            }
        }
        return std::make_unique_for_overwrite<char[]>(Bytes);
    }
    void GiveBack(std::unique_ptr<char[]> Block) {
        if (!Block) return;
        const std::lock_guard<std::mutex> lock(FM);
        if (FFree.size() < (FPartStreams > 0 ? kMaxBlocksWithParts : kMaxBlocks)) FFree.push_back(std::move(Block));
    }
    void AddPartStream() {
        const std::lock_guard<std::mutex> lock(FM);
        ++FPartStreams;
    }
    void RemovePartStream() {
        std::vector<std::unique_ptr<char[]>> surplus;
        {
            const std::lock_guard<std::mutex> lock(FM);
            if (--FPartStreams == 0 && FFree.size() > kMaxBlocks) {
                surplus.assign(std::make_move_iterator(FFree.begin() + kMaxBlocks),
                               std::make_move_iterator(FFree.end()));
                FFree.resize(kMaxBlocks);
            }
        }
    }

private:
    std::mutex FM;
    std::vector<std::unique_ptr<char[]>> FFree;
    int FPartStreams = 0;
};

// Never destroyed: streams may end while the program's statics go.
TBlockPool& Blocks() {
    static TBlockPool* const Pool = new TBlockPool;
    return *Pool;
}

}  // namespace

void StorageMessageBoxOK(const QString& Text, const QString& Caption, int TimeOutMs) {
    CallIfSet(WindowLayerServices().MessageBoxOK, Text, Caption, TimeOutMs);
}

// ---------------------------------------------------------------------------
// TQMXFileStream
// ---------------------------------------------------------------------------

TQMXFileStream::TQMXFileStream(const QString& AFileName, uint16_t AMode, bool ABuffered, bool AShowError)
    : FFileName(AFileName), FBuffered(ABuffered) {
    const uint16_t masked = AMode & 0xFF03;
    FMode = (masked == fmCreate || masked == fmOpenRead || masked == fmOpenWrite) ? masked : fmOpenReadWrite;
    Open(AShowError);
}

TQMXFileStream::TQMXFileStream(TInMemory) : FMode(fmCreate), FBuffered(true), FInMemory(true) {
    Blocks().AddPartStream();
}

// The writer thread of a stream that writes behind its caller: it takes the
// blocks in the order they were handed over and writes each at its offset,
// nothing else, so that it keeps ahead of the caller filling the next. Up to
// kBlocks of them wait for it, so that the caller waits only when the writer
// falls that far behind, not each time one write of the file system takes
// longer than filling a block. Once kSyncAheadBytes were written since the
// last start, a second thread starts the disk writes of what was written,
// one start after the other: the disk takes about as long again as the
// writing to make a large file durable, and begun early most of that passes
// while the caller still writes, so the owner's sync waits only for what came
// after the last start and for the file system's own record. The writer
// starts no disk writes itself while the second thread keeps up: a start may
// wait for the disk's queue or for the file system's journal, and a writer
// that waits there holds up the caller; a start that thread has not begun by
// the next one's turn is made by the writing thread. Each of the three waits on a condition of its own, so that a block
// handed over or written wakes only the thread it concerns.
struct TQMXFileStream::TWriteBehindThread {
    static constexpr int64_t kSyncAheadBytes = int64_t(1) << 20;
    static constexpr size_t kBlocks = 8;
    static constexpr size_t kSpareKept = 2;

    std::mutex M;
    // The writer waits for a block or Quit, the owner for a block written,
    // the syncer for a sync asked for or Quit.
    std::condition_variable BlockQueued;
    std::condition_variable BlockWritten;
    std::condition_variable SyncChanged;
    std::thread Worker;
    struct TBlock {
        std::unique_ptr<char[]> Data;
        int64_t Start = 0;
        int64_t Count = 0;
    };
    // The blocks handed over and not yet written, the first at Head (the
    // writer's while it writes it), and the buffers of those written, for
    // the owner to fill again.
    TBlock Queue[kBlocks];
    size_t Head = 0;
    size_t Queued = 0;
    std::vector<std::unique_ptr<char[]>> Spare;
    bool Quit = false;
    // The first write that failed since the owner last looked (Failed), how
    // much of it was written, and why; blocks after it are not written.
    bool Failed = false;
    // A write failed: the blocks still coming are dropped.
    bool Stopped = false;
    int64_t FailedWritten = 0;
    int64_t FailedCount = 0;
    int Errno = 0;
    // The starts ahead: the bytes written since the last one began, the end
    // of the furthest block written and where the last start ended, whether
    // the next one is asked for and whether one runs, and the first failure.
    std::thread Syncer;
    int64_t Unsynced = 0;
    int64_t WrittenTo = 0;
    int64_t StartedTo = 0;
    bool SyncAsked = false;
    bool Syncing = false;
    int SyncErrno = 0;
    // No thread could be had for them: the owner's sync does it all.
    bool NoSyncer = false;

    void Run(TLockedFile& File) {
        std::unique_lock<std::mutex> lock(M);
        for (;;) {
            BlockQueued.wait(lock, [this] { return Queued > 0 || Quit; });
            if (Queued == 0) return;
            TBlock& B = Queue[Head];
            const bool write = !Stopped;
            lock.unlock();
            int64_t written = 0;
            int error = 0;
            if (write) {
                written = File.WriteAt(B.Data.get(), B.Count, B.Start);
                error = written == B.Count ? 0 : File.Error();
            }
            lock.lock();
            if (write && (error != 0 || written != B.Count)) {
                Failed = Stopped = true;
                FailedWritten = written;
                FailedCount = B.Count;
                Errno = error;
            }
            // A spare or two for the owner's next blocks; the others go
            // back to the pool.
            std::unique_ptr<char[]> Surplus;
            if (Spare.size() < kSpareKept)
                Spare.push_back(std::move(B.Data));
            else
                Surplus = std::move(B.Data);
            Head = (Head + 1) % kBlocks;
            --Queued;
            if (!Stopped) NoteWritten(File, B.Start, written, lock);
            BlockWritten.notify_one();
            if (Surplus) {
                lock.unlock();
                Blocks().GiveBack(std::move(Surplus));
                lock.lock();
            }
        }
    }

    // With M held: whether Count bytes at Start overlap none of the blocks
    // waiting to be written.
    bool ApartFromQueued(int64_t Start, int64_t Count) const {
        for (size_t i = 0; i < Queued; ++i) {
            const TBlock& B = Queue[(Head + i) % kBlocks];
            if (Start < B.Start + B.Count && B.Start < Start + Count) return false;
        }
        return true;
    }

    // With M held (Lock): Bytes were written at Start, for the starts ahead.
    void NoteWritten(TLockedFile& File, int64_t Start, int64_t Bytes, std::unique_lock<std::mutex>& Lock) {
        WrittenTo = std::max(WrittenTo, Start + Bytes);
        AskSyncAhead(File, Bytes, Lock);
    }

    // With M held (Lock). A start asked for that the syncer has not begun
    // by the time the next one is due (a busy machine has not given it a
    // processor since) is made here, by the thread that wrote: what was
    // written would otherwise wait for the owner's sync.
    void AskSyncAhead(TLockedFile& File, int64_t Bytes, std::unique_lock<std::mutex>& Lock) {
        Unsynced += Bytes;
        if (Unsynced < kSyncAheadBytes || NoSyncer || Quit) return;
        if (!Syncer.joinable()) {
            try {
                Syncer = std::thread([this, &File] { RunSyncs(File); });
            } catch (const std::system_error&) {
                NoSyncer = true;
                return;
            }
        }
        if (SyncAsked && !Syncing) {
            StartAhead(File, Lock);
            return;
        }
        SyncAsked = true;
        SyncChanged.notify_all();
    }

    // With M held (Lock, and held again on return): starts the disk writes
    // of what was written since the last start.
    void StartAhead(TLockedFile& File, std::unique_lock<std::mutex>& Lock) {
        SyncAsked = false;
        Unsynced = 0;
        Syncing = true;
        const int64_t From = StartedTo;
        const int64_t To = StartedTo = WrittenTo;
        Lock.unlock();
        const int error = File.StartWriteBack(From, To - From);
        Lock.lock();
        Syncing = false;
        if (SyncErrno == 0) SyncErrno = error;
        SyncChanged.notify_all();
    }

    // Starts the disk writes of what was written since the last start (a
    // block written again behind it is left to the owner's sync).
    void RunSyncs(TLockedFile& File) {
        std::unique_lock<std::mutex> lock(M);
        for (;;) {
            SyncChanged.wait(lock, [this] { return (SyncAsked && !Syncing) || Quit; });
            if (Quit) return;
            StartAhead(File, lock);
        }
    }

    // The first failure of a start ahead (0: none), once none runs; none
    // asked for is begun any more.
    int EndSyncsAhead() {
        std::unique_lock<std::mutex> lock(M);
        SyncAsked = false;
        SyncChanged.wait(lock, [this] { return !Syncing; });
        return std::exchange(SyncErrno, 0);
    }
};

TQMXFileStream::~TQMXFileStream() {
    Close();
    Blocks().GiveBack(std::move(FBuffer));
    for (TStreamBlock& Block : FMemoryBlocks) Blocks().GiveBack(std::move(Block.Data));
    if (FInMemory) Blocks().RemovePartStream();
}

void TQMXFileStream::Log(const QString& Text) { GlobalApplicationHintText(Text, true, kLogSource); }

void TQMXFileStream::ThrowNotOpen(const char* Operation) const {
    throw EQMXFileStreamError(std::string("TQMXFileStream.") + Operation + "(" + FFileName.toStdString() +
                              "): stream is not open");
}

bool TQMXFileStream::TryOpen() {
    TFileAccess access = TFileAccess::ReadWrite;
    if (FMode == fmCreate)
        access = TFileAccess::Create;
    else if (FMode == fmOpenRead)
        access = TFileAccess::Read;
    else if (FMode == fmOpenWrite)
        access = TFileAccess::Write;
    if (FFile.Open(FFileName, access)) return true;
    Log(QStringLiteral("Create(") + FFileName + QStringLiteral(") exception: ") + FFile.ErrorText());
    return false;
}

void TQMXFileStream::Open(bool /*AShowError*/) {
    FMerkerSize = -1;
    if (IsOpen()) return;
    for (;;) {
        FIsReadOnly = (FMode == fmOpenRead);
        if (TryOpen()) {
            FPosition = 0;
            FWriteError = 0;
            FReadError = false;
            FNextFillBytes = kFirstFillBytes;
            DropBuffer();
            return;
        }
        if (FMode != fmOpenReadWrite) return;
        FMode = fmOpenRead;
        Log(QStringLiteral("Open [") + FFileName + QStringLiteral("] failed -> Retry with ReadOnly-rights..."));
    }
}

void TQMXFileStream::Close() {
    if (IsOpen()) FlushBuffer();
    StopWriteBehind();
    TrimReserved();
    for (TStreamBlock& Block : FGathered) Blocks().GiveBack(std::move(Block.Data));
    FGathered.clear();
    FGatheredBytes = 0;
    FGatheredSkip = 0;
    DropBuffer();
    FFile.Close();
}

bool TQMXFileStream::WriteBehind(int64_t Start, int64_t Count) {
    const bool Handed = HandBehind(Start, Count);
    if (Handed && !FBuffer) FBuffer = Blocks().Take(size_t(kBufferSize));
    return Handed;
}

bool TQMXFileStream::HandBehind(int64_t Start, int64_t Count) {
    if (!FWriteBehind) FWriteBehind = std::make_unique<TWriteBehindThread>();
    TWriteBehindThread& W = *FWriteBehind;
    if (!W.Worker.joinable()) {
        try {
            W.Worker = std::thread([&W, &File = FFile] { W.Run(File); });
        } catch (const std::system_error&) {
            // No thread to be had: the caller writes the block itself.
            return false;
        }
    }
    std::unique_ptr<char[]>& Data = FBuffer;
    bool failed = false;
    bool here = false;
    int64_t written = 0;
    int64_t count = 0;
    int error = 0;
    {
        std::unique_lock<std::mutex> lock(W.M);
        // A writer behind by all its blocks (its write waits, or the system
        // gave its processor to others) is not waited for: the caller writes
        // this block itself, unless it overlaps one still waiting, which has
        // to reach the file first.
        here = W.Queued == TWriteBehindThread::kBlocks && W.ApartFromQueued(Start, Count);
        if (!here) W.BlockWritten.wait(lock, [&W] { return W.Queued < TWriteBehindThread::kBlocks; });
        failed = std::exchange(W.Failed, false);
        written = W.FailedWritten;
        count = W.FailedCount;
        error = W.Errno;
        if (!failed && FWriteError == 0 && !here) {
            TWriteBehindThread::TBlock& B = W.Queue[(W.Head + W.Queued) % TWriteBehindThread::kBlocks];
            B.Data = std::move(Data);
            B.Start = Start;
            B.Count = Count;
            ++W.Queued;
            if (!W.Spare.empty()) {
                Data = std::move(W.Spare.back());
                W.Spare.pop_back();
            }
            W.BlockQueued.notify_one();
        }
    }
    if (failed) NoteWriteFailure(written, count, error);
    if (here && FWriteError == 0) {
        const int64_t done = FFile.WriteAt(Data.get(), Count, Start);
        if (done != Count)
            NoteWriteFailure(done, Count, FFile.Error());
        else
            NoteWrittenHere(Start, done);
    }
    return true;
}

void TQMXFileStream::NoteWrittenHere(int64_t Start, int64_t Count) {
    if (!FStartsWriteBack) return;
    if (!FWriteBehind) FWriteBehind = std::make_unique<TWriteBehindThread>();
    std::unique_lock<std::mutex> lock(FWriteBehind->M);
    FWriteBehind->NoteWritten(FFile, Start, Count, lock);
}

bool TQMXFileStream::WriteGathered(bool All) {
    while (FWriteError == 0 && FGatheredBytes > 0) {
        // Up to the last boundary the gathered bytes reach (all of them at
        // the end), at most kGatherWrite a call.
        const int64_t end = FGatheredStart + FGatheredBytes;
        int64_t to = std::min(end, FGatheredStart + kGatherWrite);
        if (!All || to < end) to -= to % kBufferSize;
        if (to <= FGatheredStart) break;
        // Small blocks (of small parts) may need more pieces than a call
        // takes: the stretch then ends with the last piece taken, at a
        // boundary where it reaches one.
        constexpr int kPieces = 64;
        TLockedFile::TPiece pieces[kPieces];
        int n = 0;
        int64_t want = to - FGatheredStart;
        int64_t skip = FGatheredSkip;
        for (size_t i = 0; want > 0 && i < FGathered.size() && n < kPieces; ++i) {
            const int64_t piece = std::min(FGathered[i].Count - skip, want);
            pieces[n++] = {FGathered[i].Data.get() + skip, piece};
            want -= piece;
            skip = 0;
        }
        if (want > 0) {
            to -= want;
            int64_t excess = All ? 0 : to % kBufferSize;
            if (to - excess <= FGatheredStart) excess = 0;
            to -= excess;
            for (; excess > 0; --n) {
                if (pieces[n - 1].Count > excess) {
                    pieces[n - 1].Count -= excess;
                    break;
                }
                excess -= pieces[n - 1].Count;
            }
        }
        const int64_t count = to - FGatheredStart;
        const int64_t done = FFile.WriteAt(pieces, n, FGatheredStart);
        if (done != count) {
            NoteWriteFailure(done, count, FFile.Error());
            break;
        }
        NoteWrittenHere(FGatheredStart, done);
        FGatheredStart = to;
        FGatheredBytes -= done;
        // The blocks written whole go back to the pool.
        int64_t used = FGatheredSkip + done;
        size_t whole = 0;
        while (whole < FGathered.size() && used >= FGathered[whole].Count) used -= FGathered[whole++].Count;
        for (size_t i = 0; i < whole; ++i) Blocks().GiveBack(std::move(FGathered[i].Data));
        FGathered.erase(FGathered.begin(), FGathered.begin() + std::ptrdiff_t(whole));
        FGatheredSkip = used;
    }
    if (FWriteError != 0 || FGatheredBytes == 0) {
        // A failed stream writes nothing more.
        for (TStreamBlock& Block : FGathered) Blocks().GiveBack(std::move(Block.Data));
        FGathered.clear();
        FGatheredBytes = 0;
        FGatheredSkip = 0;
    }
    return FWriteError == 0;
}

void TQMXFileStream::WaitForWriteBehind() {
    if (FGatheredBytes > 0) WriteGathered(true);
    WaitForBlocksBehind();
}

void TQMXFileStream::WaitForBlocksBehind() {
    if (!FWriteBehind) return;
    TWriteBehindThread& W = *FWriteBehind;
    bool failed = false;
    int64_t written = 0;
    int64_t count = 0;
    int error = 0;
    {
        std::unique_lock<std::mutex> lock(W.M);
        W.BlockWritten.wait(lock, [&W] { return W.Queued == 0; });
        failed = std::exchange(W.Failed, false);
        written = W.FailedWritten;
        count = W.FailedCount;
        error = W.Errno;
    }
    if (failed) NoteWriteFailure(written, count, error);
}

void TQMXFileStream::RetireWriteBehind() {
    if (!FWriteBehind) return;
    WaitForWriteBehind();
    {
        const std::lock_guard<std::mutex> lock(FWriteBehind->M);
        FWriteBehind->Quit = true;
    }
    FWriteBehind->BlockQueued.notify_all();
    FWriteBehind->SyncChanged.notify_all();
}

void TQMXFileStream::StopWriteBehind() {
    if (!FWriteBehind) return;
    RetireWriteBehind();
    if (FWriteBehind->Worker.joinable()) FWriteBehind->Worker.join();
    // Started under M by the worker, which has ended, or by the caller.
    if (FWriteBehind->Syncer.joinable()) FWriteBehind->Syncer.join();
    for (std::unique_ptr<char[]>& Block : FWriteBehind->Spare) Blocks().GiveBack(std::move(Block));
    FWriteBehind.reset();
}

void TQMXFileStream::EnterCriticalArea() { AccessCS.lock(); }
void TQMXFileStream::LeaveCriticalArea() { AccessCS.unlock(); }

void TQMXFileStream::DropBuffer() {
    FBufferStart = 0;
    FBufferLength = 0;
    FBufferDirty = false;
}

void TQMXFileStream::NoteWriteFailure(int64_t Written, int64_t Count, int Errno) {
    if (FWriteError != 0) return;
    FWriteError = Errno != 0 ? Errno : EIO;
    Log(QStringLiteral("TQMXFileStream.WriteBuffer(") + FFileName + QStringLiteral(") ERROR: Returned ") +
        QString::number(Written) + QStringLiteral(" of ") + QString::number(Count) + QStringLiteral(" bytes (") +
        FileErrorText(FWriteError) + QStringLiteral(")"));
}

bool TQMXFileStream::FlushBuffer() {
    if (FGatheredBytes > 0) WriteGathered(true);
    if (!FBufferDirty) return FWriteError == 0;
    const int64_t count = FBufferLength;
    const int64_t start = FBufferStart;
    DropBuffer();
    if (FInMemory) {
        if (count > 0) {
            // The next block is taken when it is written to.
            FMemoryBlocks.push_back({std::move(FBuffer), count});
        }
        return true;
    }
    if (count > 0 && FWriteError == 0 && !(FStartsWriteBack && WriteBehind(start, count))) {
        const int64_t written = FFile.WriteAt(FBuffer.get(), count, start);
        if (written != count)
            NoteWriteFailure(written, count, FFile.Error());
        else if (FStartsWriteBack)
            FFile.StartWriteBack(start, count);
    }
    return FWriteError == 0;
}

bool TQMXFileStream::Flush() {
    RequireOpen("Flush");
    FlushBuffer();
    WaitForWriteBehind();
    return FWriteError == 0;
}

bool TQMXFileStream::Sync() {
    if (!Flush()) return false;
    TrimReserved();
    // A failure a start ahead met may be told to no later sync of the file.
    const int aheadError = FWriteBehind ? FWriteBehind->EndSyncsAhead() : 0;
    // The threads end while the disk works: joined after the sync, they
    // have mostly ended (on a busy machine a thread's end waits for a
    // processor, and the close would wait for it).
    RetireWriteBehind();
    const bool synced = aheadError == 0 && FFile.Sync();
    StopWriteBehind();
    if (synced) return true;
    FWriteError = aheadError != 0 ? aheadError : FFile.Error() != 0 ? FFile.Error() : EIO;
    Log(QStringLiteral("TQMXFileStream.Sync(") + FFileName + QStringLiteral(") ERROR: ") + WriteErrorText());
    return false;
}

void TQMXFileStream::Preallocate(int64_t Bytes) {
    if (FInMemory || !FFile.IsOpen() || Bytes <= 0) return;
    if (FFile.Preallocate(Bytes)) FReservedTo = std::max(FReservedTo, Bytes);
}

void TQMXFileStream::TrimReserved() {
    if (FReservedTo == 0 || !FFile.IsOpen()) return;
    const int64_t size = FFile.Size();
    if (size >= 0 && size < FReservedTo) FFile.Truncate(size);
    FReservedTo = 0;
}

QString TQMXFileStream::WriteErrorText() const { return FileErrorText(FWriteError); }

std::vector<TStreamBlock> TQMXFileStream::TakeBlocks() {
    if (!FInMemory) return {};
    FlushBuffer();
    FPosition = 0;
    return std::exchange(FMemoryBlocks, {});
}

bool TQMXFileStream::AppendBlocks(std::vector<TStreamBlock>& Parts) {
    RequireOpen("AppendBlocks");
    FIsDirty = true;
    FMerkerSize = -1;
    // The parts are written here, by the thread that appends them: they
    // were formatted on threads of their own, so a writer thread between
    // would only hand each block on, and wait to be woken for each on a
    // busy machine. They are gathered and written in stretches that end at
    // the file's block boundaries: the system then keeps the file's pages in
    // large pieces, and a file written in pieces of any length takes it a
    // quarter longer. What the buffer holds goes first, after the blocks in
    // flight.
    WaitForBlocksBehind();
    // The buffer joins the blocks gathered when they and the parts follow
    // it without a gap.
    if (FBufferDirty && (FPosition != FBufferStart + FBufferLength ||
                         (FGatheredBytes > 0 && FBufferStart != FGatheredStart + FGatheredBytes)))
        FlushBuffer();
    if (FBufferDirty) {
        if (FGatheredBytes == 0) FGatheredStart = FBufferStart;
        if (FBufferLength > 0 && FWriteError == 0) {
            FGathered.push_back({std::move(FBuffer), FBufferLength});
            FGatheredBytes += FBufferLength;
        }
        DropBuffer();
    }
    if (FGatheredBytes > 0 && FPosition != FGatheredStart + FGatheredBytes) WriteGathered(true);
    if (FGatheredBytes == 0) FGatheredStart = FPosition;
    for (TStreamBlock& Part : Parts) {
        if (Part.Count <= 0 || FWriteError != 0) continue;
        FPosition += Part.Count;
        FGatheredBytes += Part.Count;
        FGathered.push_back(std::move(Part));
    }
    for (TStreamBlock& Part : Parts) Blocks().GiveBack(std::move(Part.Data));
    Parts.clear();
    return WriteGathered(false);
}

char* TQMXFileStream::WriteSpaceSlow(int64_t Count) {
    if (!FBuffered || FWriteError != 0 || Count > kBufferSize || !IsOpen()) return nullptr;
    const bool appends = FBufferDirty && FPosition == FBufferStart + FBufferLength;
    if (!appends || FBufferLength + Count > kBufferSize) {
        if (!FlushBuffer()) return nullptr;
        FBufferStart = FPosition;
        FBufferLength = 0;
        FBufferDirty = true;
    }
    if (!FBuffer) FBuffer = Blocks().Take(size_t(kBufferSize));
    return FBuffer.get() + FBufferLength;
}

int64_t TQMXFileStream::WriteBuffer(const void* Buffer, int64_t Count) {
    RequireOpen("WriteBuffer");
    FIsDirty = true;
    FMerkerSize = -1;
    if (Count <= 0 || FWriteError != 0) return 0;
    if (char* space = WriteSpace(Count)) {
        std::memcpy(space, Buffer, size_t(Count));
        CommitSpace(Count);
        return Count;
    }
    if (FInMemory) {
        // Larger than a block: in blocks.
        const char* From = static_cast<const char*>(Buffer);
        for (int64_t Left = Count; Left > 0;) {
            const int64_t Piece = std::min(Left, kBufferSize);
            char* To = WriteSpace(Piece);
            std::memcpy(To, From, size_t(Piece));
            CommitSpace(Piece);
            From += Piece;
            Left -= Piece;
        }
        return Count;
    }
    // Unbuffered, or a block larger than the buffer: straight to the file.
    if (!FlushBuffer()) return 0;
    DropBuffer();
    WaitForWriteBehind();
    if (FWriteError != 0) return 0;
    const int64_t done = FFile.WriteAt(Buffer, Count, FPosition);
    FPosition += done;
    if (done != Count) NoteWriteFailure(done, Count, FFile.Error());
    return done;
}

bool TQMXFileStream::FillBuffer(int64_t Offset, int64_t MinBytes) {
    if (!FBuffer) FBuffer = Blocks().Take(size_t(kBufferSize));
    DropBuffer();
    WaitForWriteBehind();
    FBufferStart = Offset;
    const int64_t bytes = std::clamp(std::max(FNextFillBytes, MinBytes), int64_t(1), kBufferSize);
    FNextFillBytes = std::min(kBufferSize, FNextFillBytes * 2);
    FBufferLength = std::max<int64_t>(0, FFile.ReadAt(FBuffer.get(), bytes, Offset));
    return FBufferLength > 0;
}

const char* TQMXFileStream::ReadWindowSlow(int64_t& Available, int64_t MinBytes) {
    Available = 0;
    if (!FBuffered || !IsOpen()) return nullptr;
    if (FBufferDirty && !FlushBuffer()) return nullptr;
    const int64_t left = Remaining();
    if (left <= 0) return nullptr;
    MinBytes = std::min({MinBytes, left, kBufferSize});
    const bool inside = FBufferLength > 0 && FPosition >= FBufferStart && FPosition < FBufferStart + FBufferLength;
    if (!inside || FBufferStart + FBufferLength - FPosition < MinBytes)
        if (!FillBuffer(FPosition, MinBytes)) return nullptr;
    Available = std::min(FBufferStart + FBufferLength - FPosition, left);
    return FBuffer.get() + (FPosition - FBufferStart);
}

int64_t TQMXFileStream::ReadBuffer(void* Buffer, int64_t Count) {
    RequireOpen("ReadBuffer");
    int64_t done = 0;
    char* data = static_cast<char*>(Buffer);
    if (FBufferDirty) FlushBuffer();
    if (FBuffered) {
        while (done < Count) {
            const bool inside =
                FBufferLength > 0 && FPosition >= FBufferStart && FPosition < FBufferStart + FBufferLength;
            if (inside) {
                const int64_t n = std::min(Count - done, FBufferStart + FBufferLength - FPosition);
                std::memcpy(data + done, FBuffer.get() + (FPosition - FBufferStart), size_t(n));
                done += n;
                FPosition += n;
                continue;
            }
            // Large blocks go straight into the caller's memory.
            if (Count - done >= kBufferSize) break;
            if (!FillBuffer(FPosition, Count - done)) break;
        }
    }
    if (done < Count) {
        WaitForWriteBehind();
        const int64_t n = std::max<int64_t>(0, FFile.ReadAt(data + done, Count - done, FPosition));
        done += n;
        FPosition += n;
    }
    if (done != Count && Count > 0) {
        FReadError = true;
        Log(QStringLiteral("TQMXFileStream.ReadBuffer(") + FFileName + QStringLiteral(") ERROR: Returned ") +
            QString::number(done) + QStringLiteral(" of ") + QString::number(Count) +
            QStringLiteral(" bytes (Actual Position: ") + QString::number(FPosition) + QStringLiteral("  Size: ") +
            QString::number(Size()) + QStringLiteral(")"));
    }
    return done;
}

int64_t TQMXFileStream::Size() {
    RequireOpen("GetSize");
    if (FMerkerSize < 0) {
        WaitForWriteBehind();
        const int64_t onDisk = FFile.Size();
        FMerkerSize = std::max<int64_t>(0, onDisk);
        // Data still in the write buffer belongs to the file already.
        if (FBufferDirty) FMerkerSize = std::max(FMerkerSize, FBufferStart + FBufferLength);
    }
    return FMerkerSize;
}

void TQMXFileStream::SetSize(int64_t Value) {
    if (Value < 0) return;
    RequireOpen("SetSize");
    FlushBuffer();
    DropBuffer();
    WaitForWriteBehind();
    FMerkerSize = -1;
    if (!FFile.Truncate(Value))
        Log(QStringLiteral("TQMXFileStream.SetSize(") + FFileName + QStringLiteral(") ERROR: ") + FFile.ErrorText());
    Size();
}

void TQMXFileStream::SetPosition(int64_t Value) {
    RequireOpen("SetPosition");
    if (Value >= 0) FPosition = Value;
    if (FPosition != Value)
        Log(QStringLiteral("TQMXFileStream.SetPosition(") + FFileName + QStringLiteral(") ERROR: Wanted position: ") +
            QString::number(Value) + QStringLiteral("  Actual position: ") + QString::number(FPosition) +
            QStringLiteral("  (Size: ") + QString::number(Size()) + QStringLiteral(")"));
}

int64_t TQMXFileStream::Remaining() {
    const int64_t left = Size() - FPosition;
    return left > 0 ? left : 0;
}

bool TQMXFileStream::ReadFixed(void* Buffer, int64_t Count) {
    if (ReadBuffer(Buffer, Count) == Count) return true;
    std::memset(Buffer, 0, size_t(Count));
    return false;
}

template <typename T>
void TQMXFileStream::WriteFixedLE(T Value) {
    unsigned char buf[sizeof(T)];
    qToLittleEndian<T>(Value, buf);
    WriteBuffer(buf, sizeof(T));
}

template <typename T>
T TQMXFileStream::ReadFixedLE() {
    unsigned char buf[sizeof(T)];
    ReadFixed(buf, sizeof(T));
    return qFromLittleEndian<T>(buf);
}

void TQMXFileStream::WriteShortInt(int8_t Value) { WriteFixedLE(Value); }
int8_t TQMXFileStream::ReadShortInt() { return ReadFixedLE<int8_t>(); }
void TQMXFileStream::WriteByte(uint8_t Value) { WriteFixedLE(Value); }
uint8_t TQMXFileStream::ReadByte() { return ReadFixedLE<uint8_t>(); }
void TQMXFileStream::WriteSmallInt(int16_t Value) { WriteFixedLE(Value); }
int16_t TQMXFileStream::ReadSmallInt() { return ReadFixedLE<int16_t>(); }
void TQMXFileStream::WriteWord(uint16_t Value) { WriteFixedLE(Value); }
uint16_t TQMXFileStream::ReadWord() { return ReadFixedLE<uint16_t>(); }
void TQMXFileStream::WriteInteger(int32_t Value) { WriteFixedLE(Value); }
void TQMXFileStream::WriteInt64(int64_t Value) { WriteFixedLE(Value); }
int32_t TQMXFileStream::ReadInteger() {
    if (IsOpen()) return ReadFixedLE<int32_t>();
    FReadError = true;
    return 0;
}
int64_t TQMXFileStream::ReadInt64() {
    if (IsOpen()) return ReadFixedLE<int64_t>();
    FReadError = true;
    return 0;
}

void TQMXFileStream::WriteFloat(double Value) { WriteFixedLE(std::bit_cast<uint64_t>(Value)); }
double TQMXFileStream::ReadFloat() { return std::bit_cast<double>(ReadFixedLE<uint64_t>()); }

void TQMXFileStream::WriteBoolean(bool Value) { WriteByte(Value ? 1 : 0); }
bool TQMXFileStream::ReadBoolean() { return ReadByte() != 0; }

void TQMXFileStream::WriteString(const QString& Value) {
    const int32_t count = int32_t(Value.size());
    WriteInteger(count);
    if (count > 0) {
        QByteArray units(qsizetype(count) * 2, Qt::Uninitialized);
        qToLittleEndian<char16_t>(Value.utf16(), count, units.data());
        WriteBuffer(units.constData(), units.size());
    }
}

QString TQMXFileStream::ReadString() {
    if (!IsOpen()) {
        FReadError = true;
        Log(QStringLiteral("TQMXFileStream.ReadString(") + FFileName + QStringLiteral(") ERROR: stream is not open"));
        return QString();
    }
    const int32_t count = ReadInteger();
    if (count == 0) return QString();
    const int64_t left = Remaining();
    if (count < 0 || int64_t(count) * 2 > left) {
        FReadError = true;
        Log(QStringLiteral("TQMXFileStream.ReadString(") + FFileName + QStringLiteral(") ERROR: Count ") +
            QString::number(count) + QStringLiteral(" does not fit into the ") + QString::number(left) +
            QStringLiteral(" bytes left"));
        return QString();
    }
    QString result(count, Qt::Uninitialized);
    if (!ReadFixed(result.data(), qsizetype(count) * 2)) return QString();
    if constexpr (!kLittleEndianHost) qFromLittleEndian<char16_t>(result.constData(), count, result.data());
    return result;
}

void TQMXFileStream::WriteByteArray(const QByteArray& Value) {
    const int32_t count = int32_t(Value.size());
    WriteInteger(count);
    if (count > 0) WriteBuffer(Value.constData(), count);
}

void TQMXFileStream::ReadByteArray(QByteArray& Value) {
    Value.clear();
    if (!IsOpen()) {
        FReadError = true;
        Log(QStringLiteral("TQMXFileStream.ReadByteArray(") + FFileName +
            QStringLiteral(") ERROR: stream is not open"));
        return;
    }
    const int32_t count = ReadInteger();
    if (count == 0) return;
    const int64_t left = Remaining();
    if (count < 0 || count > left) {
        FReadError = true;
        Log(QStringLiteral("TQMXFileStream.ReadByteArray(") + FFileName + QStringLiteral(") ERROR: Count ") +
            QString::number(count) + QStringLiteral(" does not fit into the ") + QString::number(left) +
            QStringLiteral(" bytes left"));
        return;
    }
    Value.resize(count);
    if (!ReadFixed(Value.data(), count)) Value.fill('\0');
}

void TQMXFileStream::WriteIndexString(const QString& Value) {
    WriteInteger(static_cast<int32_t>(static_cast<uint32_t>(Position() + 4)));
    WriteString(Value);
}

bool TQMXFileStream::ReadIndexString(const QString& Value) {
    const int64_t recorded = ReadInteger();
    if (recorded != Position()) {
        FReadError = true;
        StorageMessageBoxOK(QStringLiteral("ReadIndexString failed"), QStringLiteral("TQMXFileStream error"), 20000);
        return false;
    }
    return SameTextNoCase(ReadString(), Value);
}

// ---------------------------------------------------------------------------
// TQMXStringFileStream
// ---------------------------------------------------------------------------

QString TQMXStringFileStream::ReadLine(uint32_t SearchRangeLineLengthLimit) {
    constexpr int64_t kChunk = 255;
    QString result;
    uint32_t running = 0;
    bool lineStart = true;
    for (;;) {
        const int64_t chunkStart = Position();
        const int64_t chunk = std::min(kChunk, Remaining());
        if (chunk <= 0) break;
        unsigned char buf[kChunk + 1] = {};
        const int64_t got = ReadBuffer(buf, chunk);
        if (got <= 0) break;
        int64_t i = 0;
        if (lineStart)
            while (i < got && (buf[i] == 13 || buf[i] == 10)) ++i;
        int64_t end = i;  // the text of the chunk ends at a zero byte
        while (end < got && buf[end] != 0) ++end;
        const auto cr = static_cast<const unsigned char*>(std::memchr(buf + i, 13, size_t(end - i)));
        if (cr) {
            result += AnsiToString(QByteArray(reinterpret_cast<const char*>(buf + i), cr - (buf + i)));
            SetPosition(chunkStart + (cr - buf) + 1);
            break;
        }
        if (end > i) lineStart = false;
        result += AnsiToString(QByteArray(reinterpret_cast<const char*>(buf + i), end - i));
        running += uint32_t(got);
        if (running >= SearchRangeLineLengthLimit) break;
    }
    return result;
}

QString TQMXStringFileStream::ReadLineW(uint32_t SearchRangeLineLengthLimit) {
    // 0 and -1 both mean no limit here.
    if (SearchRangeLineLengthLimit == 0 || SearchRangeLineLengthLimit == UINT32_MAX) {
        const QStringView line = ReadLineWView();
        return line.data() == FLine.constData() ? FLine : line.toString();
    }
    return ReadLineWChunked(SearchRangeLineLengthLimit);
}

QStringView TQMXStringFileStream::ReadLineWView() {
    RequireOpen("ReadLineW");
    if constexpr (kLittleEndianHost) {
        // The whole line in the buffer: skip CR and LF in front, end at the
        // next CR or LF (or the end of the file). A zero unit or a line that
        // does not fit takes the chunked path, which handles both.
        for (int attempt = 0; attempt < 2; ++attempt) {
            int64_t available = 0;
            const char* window = ReadWindow(available, attempt == 0 ? 1 : INT64_MAX);
            if (!window) break;
            if ((reinterpret_cast<uintptr_t>(window) & 1) != 0) {
                if (attempt == 0) continue;
                break;
            }
            const auto* u = reinterpret_cast<const char16_t*>(window);
            const int64_t units = available / 2;
            const bool reachesEnd = FPosition + available >= Size();
            int64_t i = 0;
            while (i < units && (u[i] == kStreamCR || u[i] == kStreamLF)) ++i;
            const int64_t j = LineEndIndex(u, i, units);
            if (j < units && u[j] == 0) break;
            if (j == units && !reachesEnd) continue;
            FPosition += j * 2;
            return QStringView(u + i, j - i);
        }
    }
    FLine = ReadLineWChunked(UINT32_MAX);
    return FLine;
}

const char16_t* TQMXStringFileStream::UnitsInPlaceW(int64_t& Units, bool& AtEnd) {
    Units = 0;
    AtEnd = false;
    if constexpr (!kLittleEndianHost) return nullptr;
    RequireOpen("UnitsInPlaceW");
    int64_t available = 0;
    const char* window = ReadWindow(available, 2);
    if (!window || (reinterpret_cast<uintptr_t>(window) & 1) != 0) return nullptr;
    Units = available / 2;
    AtEnd = FPosition + available >= Size();
    return reinterpret_cast<const char16_t*>(window);
}

TQMXStringFileStream::TSkipResult TQMXStringFileStream::SkipToLineStartingWithW(char16_t First) {
    RequireOpen("SkipToLineStartingWithW");
    if constexpr (!kLittleEndianHost) return TSkipResult::Unsupported;
    const auto isBreak = [](char16_t c) { return c == kStreamCR || c == kStreamLF; };
    // Where the line breaks in front of the window begin (-1: the unit in
    // front of it is none). The caller stands behind a line's text, so the
    // first unit never starts a line.
    int64_t breaksStart = -1;
    bool movedOn = false;
    for (;;) {
        if (Position() >= Size()) return TSkipResult::End;
        int64_t available = 0;
        const char* window = ReadWindow(available, 2);
        if (!window || available < 2 || (reinterpret_cast<uintptr_t>(window) & 1) != 0) {
            if (Remaining() < 2) return TSkipResult::End;
            if (!movedOn) return TSkipResult::Unsupported;
            // Moved on already: go back to the breaks in front of the window,
            // or on to the next break unit by unit, so that the line reader
            // never starts inside a line.
            if (breaksStart >= 0) {
                FPosition = breaksStart;
                return TSkipResult::Unsupported;
            }
            for (;;) {
                const int64_t at = Position();
                char16_t unit = 0;
                if (ReadBuffer(&unit, 2) != 2) return TSkipResult::End;
                if (isBreak(qFromLittleEndian(unit))) {
                    SetPosition(at);
                    return TSkipResult::Unsupported;
                }
            }
        }
        const auto* u = reinterpret_cast<const char16_t*>(window);
        const int64_t units = available / 2;
        int64_t found = -1;
        if (breaksStart >= 0 && u[0] == First) found = 0;
        int64_t i = 1;
#if defined(__SSE2__)
        // Eight units at a time: the unit is First and the one before it a
        // line break.
        const __m128i first = _mm_set1_epi16(short(First));
        const __m128i cr = _mm_set1_epi16(short(kStreamCR));
        const __m128i lf = _mm_set1_epi16(short(kStreamLF));
        for (; found < 0 && i + 8 <= units; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i - 1));
            const __m128i hit = _mm_and_si128(_mm_cmpeq_epi16(v, first),
                                              _mm_or_si128(_mm_cmpeq_epi16(before, cr), _mm_cmpeq_epi16(before, lf)));
            const int mask = _mm_movemask_epi8(hit);
            if (mask != 0) found = i + std::countr_zero(unsigned(mask)) / 2;
        }
#endif
        for (; found < 0 && i < units; ++i)
            if (u[i] == First && isBreak(u[i - 1])) found = i;
        // The breaks in front of unit End begin here (-1: none).
        const auto breaksBefore = [&](int64_t End) {
            int64_t k = End;
            while (k > 0 && isBreak(u[k - 1])) --k;
            if (k < End) return k == 0 && breaksStart >= 0 ? breaksStart : FPosition + k * 2;
            return End == 0 ? breaksStart : int64_t(-1);
        };
        if (found >= 0) {
            // At the breaks in front of the line, where reading every line
            // would begin its read of it.
            FPosition = breaksBefore(found);
            return TSkipResult::Found;
        }
        breaksStart = breaksBefore(units);
        FPosition += units * 2;
        movedOn = true;
    }
}

// The line read chunk by chunk: the rule for lines cut by a length limit,
// for zero code units and for lines longer than the buffer.
QString TQMXStringFileStream::ReadLineWChunked(uint32_t SearchRangeLineLengthLimit) {
    constexpr int64_t kChunkUnits = 65;
    QString result;
    if (Position() >= Size()) return result;
    bool lineStart = true;
    uint32_t running = 0;
    for (;;) {
        const int64_t chunkStart = Position();
        const int64_t units = std::min(kChunkUnits, Remaining() / 2);
        if (units < 1) break;
        unsigned char raw[kChunkUnits * 2];
        const int64_t got = ReadBuffer(raw, units * 2) / 2;
        if (got < 1) break;
        char16_t u[kChunkUnits];
        qFromLittleEndian<char16_t>(raw, got, u);
        int64_t i = 0;
        if (lineStart)
            while (i < got && (u[i] == kStreamCR || u[i] == kStreamLF)) ++i;
        int64_t j = i;
        while (j < got && u[j] != kStreamCR && u[j] != kStreamLF) ++j;
        if (j > i) {
            lineStart = false;
            // A zero unit ends what the chunk adds to the line; the stream
            // still moves past it, so it can never stall a read.
            int64_t k = i;
            while (k < j && u[k] != 0) ++k;
            result.append(reinterpret_cast<const QChar*>(u + i), k - i);
        }
        SetPosition(chunkStart + j * 2);
        running += uint32_t(got);
        if (got < 2 || (j < got && !lineStart) || Position() >= Size()) break;
        if (SearchRangeLineLengthLimit != 0 && running >= SearchRangeLineLengthLimit) break;
    }
    return result;
}

bool TQMXStringFileStream::WriteLine(const QString& Value) {
    const QByteArray line = StringToAnsi(Value) + QByteArrayLiteral("\r\n");
    return WriteBuffer(line.constData(), line.size()) == line.size();
}

bool TQMXStringFileStream::WriteLineW(const QString& Value) { return WriteLineW({QStringView(Value)}); }

bool TQMXStringFileStream::WriteItemLineW(QStringView Item, QStringView Value) {
    const int64_t bytes = ItemLineBytes(Item, Value);
    char* out = WriteSpace(bytes);
    if (!out) return WriteLineW({Item, u"=", Value});
    PutItemLine(out, Item, Value);
    CommitSpace(bytes);
    return true;
}

bool TQMXStringFileStream::WriteSectionLineW(QStringView Name) {
    const int64_t bytes = SectionLineBytes(Name);
    char* out = WriteSpace(bytes);
    if (!out) return WriteLineW({u"[", Name, u"]"});
    PutSectionLine(out, Name);
    CommitSpace(bytes);
    return true;
}

bool TQMXStringFileStream::WriteItemIntegerLineW(QStringView Item, int64_t Value) {
    const int64_t bytes = ItemIntegerLineBytes(Item, Value);
    if (char* out = WriteSpace(bytes)) {
        PutItemIntegerLine(out, Item, Value);
        CommitSpace(bytes);
        return true;
    }
    return WriteItemIntegerLineSlow(Item, Value);
}

bool TQMXStringFileStream::WriteItemIntegerLineSlow(QStringView Item, int64_t Value) {
    const uint64_t magnitude = Value < 0 ? 0 - uint64_t(Value) : uint64_t(Value);
    // No room in a buffer: the digits as a text of their own.
    char16_t text[21];
    char16_t* p = text + 21;
    uint64_t v = magnitude;
    do {
        *--p = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (Value < 0) *--p = u'-';
    return WriteLineW({Item, u"=", QStringView(p, text + 21 - p)});
}

bool TQMXStringFileStream::WriteLineW(std::initializer_list<QStringView> Parts) {
    qsizetype units = 0;
    for (QStringView part : Parts) units += part.size();
    if (units == 0) return true;
    const int64_t bytes = (int64_t(units) + 2) * 2;
    const char16_t crlf[2] = {kStreamCR, kStreamLF};
    // An empty part may have no data at all (a null string's view): it is
    // skipped rather than copied from a null pointer.
    if (char* out = WriteSpace(bytes)) {
        for (QStringView part : Parts) {
            if (part.isEmpty()) continue;
            qToLittleEndian<char16_t>(part.utf16(), part.size(), out);
            out += part.size() * 2;
        }
        qToLittleEndian<char16_t>(crlf, 2, out);
        CommitSpace(bytes);
        return true;
    }
    RequireOpen("WriteBuffer");
    if (WriteError() != 0) return false;
    QByteArray line(bytes, Qt::Uninitialized);
    char* out = line.data();
    for (QStringView part : Parts) {
        if (part.isEmpty()) continue;
        qToLittleEndian<char16_t>(part.utf16(), part.size(), out);
        out += part.size() * 2;
    }
    qToLittleEndian<char16_t>(crlf, 2, out);
    return WriteBuffer(line.constData(), line.size()) == line.size();
}
