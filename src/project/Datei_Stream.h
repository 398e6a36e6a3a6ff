#pragma once
// The program's binary file stream and its text-line subclass.
//
// TQMXFileStream wraps one open file with typed little-endian reads and
// writes (no padding, booleans one byte, doubles IEEE, strings a signed 32-bit
// count of UTF-16 code units followed by the units). It never raises for a
// short read or write: the failure is logged and the byte count the file
// system delivered is returned. Operations on a closed stream raise
// EQMXFileStreamError, except ReadInteger/ReadInt64 (answer 0) and
// ReadString/ReadByteArray (answer empty, logged).
//
// Every count or length read from a file is checked against what is left in
// the file before anything is allocated, so a damaged file gives an empty
// answer and a log line, never a huge allocation. Any read that came up short
// or met such a count sets ReadError, so a reader can refuse the record.
//
// A buffered stream reads and writes the file in large blocks; an unbuffered
// one makes one file-system call per operation. Either way a failed write is
// logged once, with the system's reason, and the stream writes nothing more
// until it is opened again (WriteError).
//
// TQMXStringFileStream adds text lines in the 8-bit ANSI code page
// (Windows-1252) and in UTF-16LE.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "platform/FileAccess.h"
#include "project/Datei_Lines.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

// Access modes of the stream (the values of the mode word; the sharing bits
// are accepted and dropped: the file is always held exclusively).
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// Raised by operations on a closed stream.
class EQMXFileStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shows the window layer's time-out box with an OK button when it has one
// (WindowLayerServices().MessageBoxOK).
void StorageMessageBoxOK(const QString& Text, const QString& Caption, int TimeOutMs);

// A block of bytes a stream in memory wrote: Count bytes at Data.
struct TStreamBlock {
    std::unique_ptr<char[]> Data;
    int64_t Count = 0;
};

class TQMXFileStream {
public:
    // A stream in memory (InMemory): written only, into blocks that a file
    // stream then writes with AppendBlocks, so that parts of a file can be
    // formatted apart, on several threads, and written in their order.
    struct TInMemory {};
    static constexpr TInMemory InMemory{};
    explicit TQMXFileStream(TInMemory);

    // Keeps only the access bits of AMode (mask FF03) and opens the file. A
    // file that cannot be opened leaves a valid object whose IsOpen is false.
    // AShowError is accepted for callers; open failures are only logged.
    TQMXFileStream(const QString& AFileName, uint16_t AMode, bool ABuffered = false, bool AShowError = true);
    virtual ~TQMXFileStream();

    TQMXFileStream(const TQMXFileStream&) = delete;
    TQMXFileStream& operator=(const TQMXFileStream&) = delete;

    // Opens the file when it is not open; a read/write open that fails is
    // retried once read only. Callers test IsOpen afterwards.
    void Open(bool AShowError = true);
    // Closes the file; the stream can be opened again.
    void Close();

    // Taken only by owners that share one open stream between threads.
    void EnterCriticalArea();
    void LeaveCriticalArea();

    // Block operations at the current position; they answer the byte count
    // the file system delivered (a buffered write: the count taken into the
    // buffer) and log a shortfall. After a failed write WriteBuffer answers 0
    // without logging again.
    int64_t WriteBuffer(const void* Buffer, int64_t Count);
    int64_t ReadBuffer(void* Buffer, int64_t Count);

    // Hands buffered data to the file system; false when any write of this
    // stream failed. Close flushes too.
    bool Flush();
    // Flushes and waits until the data is on the disk; false when a write
    // or the sync failed.
    bool Sync();
    // For a buffered file that will be synced: each full block is handed to
    // the file system by a writer thread of the stream while the caller fills
    // the next block, and a second thread starts what was written on its way
    // to the disk every megabyte, beside the writing, so that Sync waits only
    // for the last stretch. A failure of such a write shows at the next
    // block, Flush, Sync or Close (reads, sizes and the position wait for the
    // blocks in flight); that of a start on the way at Sync.
    void SetStartsWriteBack(bool Value) { FStartsWriteBack = Value; }
    // For a new file about to be written: reserves its disk space for Bytes
    // (TLockedFile::Preallocate), what it will be expected to take, so that
    // neither its writes nor its disk writes wait for space to be found. The
    // part not written is given back at Sync or Close.
    void Preallocate(int64_t Bytes);
    // The system error number of the first failed write since the stream
    // was opened (0: none), and its text ("disk full" for a full disk).
    int WriteError() const { return FWriteError; }
    QString WriteErrorText() const;
    // A read since the stream was opened (or the last ClearReadError) came
    // up short, met a count that does not fit into the file, found an index
    // string at the wrong place or was made on a closed stream.
    bool ReadError() const { return FReadError; }
    void ClearReadError() { FReadError = false; }
    // The open file's descriptor (-1 while closed), for the safe save.
    int Handle() const { return FFile.Handle(); }

    const QString& FileName() const { return FFileName; }
    uint16_t Mode() const { return FMode; }
    bool Buffered() const { return FBuffered; }
    bool IsReadOnly() const { return FIsReadOnly; }
    bool IsDirty() const { return FIsDirty; }
    bool IsOpen() const { return FInMemory || FFile.IsOpen(); }
    bool IsInMemory() const { return FInMemory; }

    // A stream in memory: the blocks written since the last take, in their
    // order, the last one (partly filled) included; it goes on empty.
    std::vector<TStreamBlock> TakeBlocks();
    // A file stream: writes Parts at the current position, behind what it
    // holds, and moves on behind them, on the calling thread (no copy; the
    // disk writes are started ahead as for blocks written behind). False
    // when a write of this stream failed. Parts is left empty.
    bool AppendBlocks(std::vector<TStreamBlock>& Parts);

    // File size, cached from the first read until the next write, Open or
    // size change. SetSize ignores negative values.
    int64_t Size();
    void SetSize(int64_t Value);
    int64_t Position() const {
        RequireOpen("GetPosition");
        return FPosition;
    }
    void SetPosition(int64_t Value);

    void WriteShortInt(int8_t Value);
    int8_t ReadShortInt();
    void WriteByte(uint8_t Value);
    uint8_t ReadByte();
    void WriteSmallInt(int16_t Value);
    int16_t ReadSmallInt();
    void WriteWord(uint16_t Value);
    uint16_t ReadWord();
    void WriteInteger(int32_t Value);
    int32_t ReadInteger();
    void WriteInt64(int64_t Value);
    int64_t ReadInt64();
    void WriteFloat(double Value);
    double ReadFloat();
    void WriteBoolean(bool Value);
    bool ReadBoolean();

    // Count of UTF-16 code units, then the units. A count that does not fit
    // into the rest of the file gives the empty string; the position then
    // stays just after the count.
    void WriteString(const QString& Value);
    QString ReadString();

    // Count, then the bytes. A negative count or one that does not fit into
    // the rest of the file leaves Value empty (logged); the position then
    // stays just after the count.
    void WriteByteArray(const QByteArray& Value);
    void ReadByteArray(QByteArray& Value);

    // The 32-bit position of the string's count, then the string. Reading
    // answers true when the recorded position matches and the string equals
    // Value ignoring ASCII letter case; a position mismatch shows
    // "ReadIndexString failed" and answers false.
    void WriteIndexString(const QString& Value);
    bool ReadIndexString(const QString& Value);

protected:
    // Logs Text through the global log entry with the stream's source.
    static void Log(const QString& Text);
    // Throws EQMXFileStreamError when the stream is closed (the check inline:
    // every read and write asks it).
    void RequireOpen(const char* Operation) const {
        if (!IsOpen()) [[unlikely]]
            ThrowNotOpen(Operation);
    }
    [[noreturn]] void ThrowNotOpen(const char* Operation) const;
    // Answers how many bytes are left behind the current position.
    int64_t Remaining();

    // Buffered streams only: room for Count bytes at the current position
    // inside the write buffer, or null (unbuffered, too large, or the stream
    // failed); CommitSpace then moves the position behind them.
    // The usual case, appending to a write buffer with room, is answered
    // inline.
    [[gnu::always_inline]] char* WriteSpace(int64_t Count) {
        if (FBufferDirty && FBuffered && FWriteError == 0 && IsOpen() && FPosition == FBufferStart + FBufferLength &&
            Count <= kBufferSize - FBufferLength)
            return FBuffer.get() + FBufferLength;
        return WriteSpaceSlow(Count);
    }
    void CommitSpace(int64_t Count) {
        FIsDirty = true;
        FMerkerSize = -1;
        FBufferLength += Count;
        FPosition += Count;
    }
    // Buffered streams only: the bytes from the current position on as far
    // as the read buffer holds them (Available), or null. MinBytes asks for
    // at least that many unless the file ends sooner. The usual case, enough
    // of them in a read buffer of a file of known size, is answered inline.
    const char* ReadWindow(int64_t& Available, int64_t MinBytes = 1) {
        if (!FBufferDirty && FBuffered && IsOpen() && FMerkerSize >= 0 && FPosition >= FBufferStart &&
            FPosition < FBufferStart + FBufferLength) {
            const int64_t left = FMerkerSize - FPosition;
            const int64_t held = FBufferStart + FBufferLength - FPosition;
            if (left > 0 && held >= std::min({MinBytes, left, kBufferSize})) {
                Available = std::min(held, left);
                return FBuffer.get() + (FPosition - FBufferStart);
            }
        }
        return ReadWindowSlow(Available, MinBytes);
    }

    // The bytes of a buffered stream's block.
    static constexpr int64_t kBufferSize = 256 * 1024;

    int64_t FPosition = 0;

private:
    // Reads exactly Count bytes into Buffer; false (and Buffer zeroed) on a
    // short read.
    bool ReadFixed(void* Buffer, int64_t Count);
    template <typename T>
    void WriteFixedLE(T Value);
    template <typename T>
    T ReadFixedLE();
    bool TryOpen();
    // Writes pending buffer data; logs a failure once.
    bool FlushBuffer();
    // Gives back the space Preallocate reserved behind the file's end.
    void TrimReserved();
    void DropBuffer();
    void NoteWriteFailure(int64_t Written, int64_t Count, int Errno);
    // Reads the block at Offset, at least MinBytes of it (at most
    // kBufferSize); a stream's first reads are shorter (FNextFillBytes).
    bool FillBuffer(int64_t Offset, int64_t MinBytes = 1);
    char* WriteSpaceSlow(int64_t Count);
    const char* ReadWindowSlow(int64_t& Available, int64_t MinBytes);
    // Hands the buffer's block to the writer thread and takes its other
    // buffer (FStartsWriteBack); false when no thread could be started, and
    // the block is still the caller's to write.
    bool WriteBehind(int64_t Start, int64_t Count);
    // Writes the blocks gathered and waits until the block handed to the
    // writer thread is written, and notes its failure; at once when none is
    // in flight.
    void WaitForWriteBehind();
    // Asks the writer thread (and the one starting disk writes) to end after
    // the last block, without waiting for them.
    void RetireWriteBehind();
    // Ends the writer thread after its last block.
    void StopWriteBehind();
    // WriteBehind of the buffer's Count bytes at Start: the buffer goes to
    // the writer thread and comes back with a spare block (or null); false
    // when no thread could be had. Written here instead (the buffer kept)
    // when the writer is behind by all its blocks.
    bool HandBehind(int64_t Start, int64_t Count);
    // For a stream that starts its disk writes ahead: Count bytes at Start
    // were written on the calling thread, for the next start.
    void NoteWrittenHere(int64_t Start, int64_t Count);
    // Writes the blocks AppendBlocks gathered: up to the last boundary of
    // kBufferSize they reach, or (All) every one; false when a write of this
    // stream failed (the blocks are dropped then).
    bool WriteGathered(bool All);
    // WaitForWriteBehind without the gathered blocks.
    void WaitForBlocksBehind();

    TLockedFile FFile;
    std::unique_ptr<char[]> FBuffer;
    struct TWriteBehindThread;
    std::unique_ptr<TWriteBehindThread> FWriteBehind;
    // File offset of FBuffer[0] and the bytes it holds: data read from the
    // file, or (FBufferDirty) data not yet written.
    int64_t FBufferStart = 0;
    int64_t FBufferLength = 0;
    bool FBufferDirty = false;
    // What the next read of the buffer asks for: a stream opened reads a
    // short block first and twice as much each time up to kBufferSize, so
    // that a reader of a few lines (a file's settings and header, the rest
    // parsed ahead by threads) neither copies nor pages in a whole block.
    static constexpr int64_t kFirstFillBytes = 16 * 1024;
    int64_t FNextFillBytes = kFirstFillBytes;
    int FWriteError = 0;
    bool FReadError = false;
    QString FFileName;
    uint16_t FMode = 0;
    bool FIsDirty = false;
    bool FBuffered = false;
    bool FStartsWriteBack = false;
    // The end of the space Preallocate reserved, while it may lie behind the
    // file's end.
    int64_t FReservedTo = 0;
    bool FIsReadOnly = false;
    bool FInMemory = false;
    // A stream in memory: its full blocks not yet taken.
    std::vector<TStreamBlock> FMemoryBlocks;
    // A file stream: the blocks AppendBlocks gathered and has not written
    // whole, the bytes of the first written already, and the file offset
    // and count of those not written. A write of them takes at most
    // kGatherWrite.
    static constexpr int64_t kGatherWrite = 4 * kBufferSize;
    std::vector<TStreamBlock> FGathered;
    int64_t FGatheredSkip = 0;
    int64_t FGatheredStart = 0;
    int64_t FGatheredBytes = 0;
    // Guards the buffer, position and size; callers hold it around a sequence of reads and writes (EnterCriticalArea).
    // Recursive: a caller holds it around a sequence (EnterCriticalArea) whose reads and writes
    // take it again.
    std::recursive_mutex AccessCS;
    int64_t FMerkerSize = -1;
};

// Text lines: 8-bit ANSI (Windows-1252) lines ending with CR LF, UTF-16LE lines
// ending with the code units CR LF. Both readers skip CR and LF in front of a
// line, so blank lines never come back; an empty answer means the end of the
// file. A line longer than SearchRangeLineLengthLimit (unsigned; -1 = no
// limit) is returned cut at a chunk boundary and the rest comes with the next
// read.
class TQMXStringFileStream : public TQMXFileStream {
public:
    using TQMXFileStream::TQMXFileStream;

    QString ReadLine(uint32_t SearchRangeLineLengthLimit = UINT32_MAX);
    QString ReadLineW(uint32_t SearchRangeLineLengthLimit = UINT32_MAX);
    // ReadLineW without a limit, answering a view that stays valid until the
    // next operation on the stream (no string is built for the line).
    QStringView ReadLineWView();
    // Standing behind a line (at its line break or the end of the file):
    // moves on to the line breaks in front of the next line whose first unit
    // is First, without making the lines passed over, so that ReadLineWView
    // then answers that line just as reading every line would. A line starts
    // behind a CR or LF unit. Unsupported: the stream cannot be searched in
    // place here (unbuffered, an odd position, a big-endian host, a failed
    // read); it stands where it stood or at the breaks in front of a later
    // line.
    enum class TSkipResult { Found, End, Unsupported };
    TSkipResult SkipToLineStartingWithW(char16_t First);
    // For a reader that takes several lines in one pass: the UTF-16 units
    // from the current position on as far as the read buffer holds them
    // (Units of them; AtEnd: they reach the end of the file), or null when
    // the stream cannot be read in place here (as for SkipToLineStartingWithW).
    // They stay valid until the next operation on the stream; the reader
    // moves on behind what it took with SkipUnits (at most Units).
    const char16_t* UnitsInPlaceW(int64_t& Units, bool& AtEnd);
    void SkipUnits(int64_t Units) { FPosition += Units * 2; }
    // Each answers true unless the stream failed to write: unbuffered, every
    // byte of the line reached the file; buffered, the line was taken (a
    // later failure shows in Flush and WriteError). WriteLine of an empty
    // text writes CR LF; WriteLineW of an empty text writes nothing.
    bool WriteLine(const QString& Value);
    bool WriteLineW(const QString& Value);
    // WriteLineW of the parts one after the other, without joining them.
    bool WriteLineW(std::initializer_list<QStringView> Parts);
    // WriteLineW of Item, "=" and Value: the same bytes, put into the buffer
    // in one pass.
    bool WriteItemLineW(QStringView Item, QStringView Value);
    // WriteLineW of "[", Name and "]": the same bytes, in one pass.
    bool WriteSectionLineW(QStringView Name);
    // WriteItemLineW with Value's decimal digits (a minus sign before them
    // when negative), as std::to_chars writes them.
    bool WriteItemIntegerLineW(QStringView Item, int64_t Value);

    // Lines put into the write buffer one after the other and handed on to the
    // stream together (at Commit and at the end of the run): the same bytes as
    // the single-line writers above, without their checks for each line. A
    // line that finds no room (an unbuffered or failed stream, a line longer
    // than a block) goes through its single-line writer. Nothing else may
    // write to the stream while the run holds lines not yet handed on.
    class TLineRun {
    public:
        explicit TLineRun(TQMXStringFileStream& Stream) : FStream(Stream) {}
        ~TLineRun() { Commit(); }
        TLineRun(const TLineRun&) = delete;
        TLineRun& operator=(const TLineRun&) = delete;

        [[gnu::always_inline]] bool SectionLine(QStringView Name) {
            if (!Room(datei_lines::SectionLineBytes(Name))) return FStream.WriteSectionLineW(Name);
            FOut = datei_lines::PutSectionLine(FOut, Name);
            return true;
        }
        [[gnu::always_inline]] bool ItemLine(QStringView Item, QStringView Value) {
            if (!Room(datei_lines::ItemLineBytes(Item, Value))) return FStream.WriteItemLineW(Item, Value);
            FOut = datei_lines::PutItemLine(FOut, Item, Value);
            return true;
        }
        [[gnu::always_inline]] bool ItemIntegerLine(QStringView Item, int64_t Value) {
            if (!Room(datei_lines::MaxItemIntegerLineBytes(Item))) return FStream.WriteItemIntegerLineW(Item, Value);
            FOut = datei_lines::PutItemIntegerLine(FOut, Item, Value);
            return true;
        }
        void Commit() {
            if (FOut == FStart) return;
            FStream.CommitSpace(FOut - FStart);
            FStart = FOut;
        }

    private:
        // The room a run asks the buffer for at a time.
        static constexpr int64_t kRunBytes = 4096;
        // Room for Bytes more behind the lines put so far; false (and those
        // lines handed on) when the stream has none to give.
        [[gnu::always_inline]] bool Room(int64_t Bytes) {
            if (FEnd - FOut >= Bytes) [[likely]]
                return true;
            return MoreRoom(Bytes);
        }
        [[gnu::noinline]] bool MoreRoom(int64_t Bytes) {
            Commit();
            const int64_t asked = std::max(Bytes, kRunBytes);
            FStart = FOut = FStream.WriteSpace(asked);
            FEnd = FOut ? FOut + asked : nullptr;
            return FOut != nullptr;
        }

        TQMXStringFileStream& FStream;
        char* FStart = nullptr;
        char* FOut = nullptr;
        char* FEnd = nullptr;
    };

private:
    QString ReadLineWChunked(uint32_t SearchRangeLineLengthLimit);
    // WriteItemIntegerLineW without room in a buffer.
    [[gnu::noinline]] bool WriteItemIntegerLineSlow(QStringView Item, int64_t Value);
    // The line ReadLineWView answers when it cannot point into the buffer.
    QString FLine;
};
