#include "project/Datei_Stream.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Message box hook and shared helpers
// ---------------------------------------------------------------------------

namespace {

std::atomic<TStorageMessageBoxOK> g_messageBoxOK{nullptr};

const QString kLogSource = QStringLiteral("QMXFileStream: ");

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;

}  // namespace

void SetStorageMessageBoxOK(TStorageMessageBoxOK Hook) { g_messageBoxOK.store(Hook); }

void StorageMessageBoxOK(const QString& Text, const QString& Caption, int TimeOutMs) {
    if (auto hook = g_messageBoxOK.load()) hook(Text, Caption, TimeOutMs);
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

TQMXFileStream::~TQMXFileStream() { Close(); }

void TQMXFileStream::Log(const QString& Text) { GlobalApplicationHintText(Text, true, kLogSource); }

void TQMXFileStream::RequireOpen(const char* Operation) const {
    if (!IsOpen())
        throw EQMXFileStreamError(std::string("TQMXFileStream.") + Operation + "(" + FFileName.toStdString() +
                                  "): stream is not open");
}

bool TQMXFileStream::TryOpen() {
    int flags = O_CLOEXEC;
    switch (FMode) {
        case fmCreate:
            flags |= O_RDWR | O_CREAT;
            break;
        case fmOpenRead:
            flags |= O_RDONLY;
            break;
        case fmOpenWrite:
            flags |= O_WRONLY;
            break;
        default:
            flags |= O_RDWR;
            break;
    }
    const QByteArray path = QFile::encodeName(FFileName);
    const int fd = ::open(path.constData(), flags, 0666);
    QString error;
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        struct stat st {};
        ::fstat(fd, &st);
        if (S_ISDIR(st.st_mode)) error = QString::fromLocal8Bit(std::strerror(EISDIR));
        // No sharing: one stream holds the file at a time. Truncation waits
        // until the lock is ours, so a held file is never emptied.
        else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            error = QStringLiteral("The file is in use by another stream");
        else if (FMode == fmCreate && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
            error = QString::fromLocal8Bit(std::strerror(errno));
        if (!error.isEmpty()) ::close(fd);
    }
    if (!error.isEmpty()) {
        Log(QStringLiteral("Create(") + FFileName + QStringLiteral(") exception: ") + error);
        return false;
    }
    FFileHandle = fd;
    return true;
}

void TQMXFileStream::Open(bool /*AShowError*/) {
    FMerkerSize = -1;
    if (IsOpen()) return;
    for (;;) {
        FIsReadOnly = (FMode == fmOpenRead);
        if (TryOpen()) {
            FPosition = 0;
            return;
        }
        if (FMode != fmOpenReadWrite) return;
        FMode = fmOpenRead;
        Log(QStringLiteral("Open [") + FFileName + QStringLiteral("] failed -> Retry with ReadOnly-rights..."));
    }
}

void TQMXFileStream::Close() {
    if (FFileHandle >= 0) ::close(FFileHandle);
    FFileHandle = -1;
}

void TQMXFileStream::EnterCriticalArea() { AccessCS.lock(); }
void TQMXFileStream::LeaveCriticalArea() { AccessCS.unlock(); }

int64_t TQMXFileStream::WriteBuffer(const void* Buffer, int64_t Count) {
    RequireOpen("WriteBuffer");
    FIsDirty = true;
    FMerkerSize = -1;
    int64_t done = 0;
    const char* data = static_cast<const char*>(Buffer);
    while (done < Count) {
        const ssize_t n = ::pwrite(FFileHandle, data + done, size_t(Count - done), FPosition + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    FPosition += done;
    if (done != Count && Count > 0)
        Log(QStringLiteral("TQMXFileStream.WriteBuffer(") + FFileName + QStringLiteral(") ERROR: Returned ") +
            QString::number(done) + QStringLiteral(" of ") + QString::number(Count) + QStringLiteral(" bytes"));
    return done;
}

int64_t TQMXFileStream::ReadBuffer(void* Buffer, int64_t Count) {
    RequireOpen("ReadBuffer");
    int64_t done = 0;
    char* data = static_cast<char*>(Buffer);
    while (done < Count) {
        const ssize_t n = ::pread(FFileHandle, data + done, size_t(Count - done), FPosition + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    FPosition += done;
    if (done != Count && Count > 0)
        Log(QStringLiteral("TQMXFileStream.ReadBuffer(") + FFileName + QStringLiteral(") ERROR: Returned ") +
            QString::number(done) + QStringLiteral(" of ") + QString::number(Count) +
            QStringLiteral(" bytes (Actual Position: ") + QString::number(FPosition) + QStringLiteral("  Size: ") +
            QString::number(Size()) + QStringLiteral(")"));
    return done;
}

int64_t TQMXFileStream::Size() {
    RequireOpen("GetSize");
    if (FMerkerSize < 0) {
        struct stat st {};
        FMerkerSize = (::fstat(FFileHandle, &st) == 0) ? int64_t(st.st_size) : 0;
    }
    return FMerkerSize;
}

void TQMXFileStream::SetSize(int64_t Value) {
    if (Value < 0) return;
    RequireOpen("SetSize");
    FMerkerSize = -1;
    if (::ftruncate(FFileHandle, Value) != 0)
        Log(QStringLiteral("TQMXFileStream.SetSize(") + FFileName + QStringLiteral(") ERROR: ") +
            QString::fromLocal8Bit(std::strerror(errno)));
    Size();
}

int64_t TQMXFileStream::Position() const {
    RequireOpen("GetPosition");
    return FPosition;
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
int32_t TQMXFileStream::ReadInteger() { return IsOpen() ? ReadFixedLE<int32_t>() : 0; }
int64_t TQMXFileStream::ReadInt64() { return IsOpen() ? ReadFixedLE<int64_t>() : 0; }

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
        Log(QStringLiteral("TQMXFileStream.ReadString(") + FFileName + QStringLiteral(") ERROR: stream is not open"));
        return QString();
    }
    const int32_t count = ReadInteger();
    if (count == 0) return QString();
    const int64_t left = Remaining();
    if (count < 0 || int64_t(count) * 2 > left) {
        Log(QStringLiteral("TQMXFileStream.ReadString(") + FFileName + QStringLiteral(") ERROR: Count ") +
            QString::number(count) + QStringLiteral(" does not fit into the ") + QString::number(left) +
            QStringLiteral(" bytes left"));
        return QString();
    }
    QByteArray units(qsizetype(count) * 2, Qt::Uninitialized);
    if (!ReadFixed(units.data(), units.size())) return QString();
    QString result(count, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(units.constData(), count, result.data());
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
        Log(QStringLiteral("TQMXFileStream.ReadByteArray(") + FFileName +
            QStringLiteral(") ERROR: stream is not open"));
        return;
    }
    const int32_t count = ReadInteger();
    if (count == 0) return;
    const int64_t left = Remaining();
    if (count < 0 || count > left) {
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
            while (i < got && (u[i] == kCR || u[i] == kLF)) ++i;
        int64_t j = i;
        while (j < got && u[j] != kCR && u[j] != kLF) ++j;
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

bool TQMXStringFileStream::WriteLineW(const QString& Value) {
    if (Value.isEmpty()) return true;
    const qsizetype units = Value.size() + 2;
    QByteArray line(units * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(Value.utf16(), Value.size(), line.data());
    const char16_t crlf[2] = {kCR, kLF};
    qToLittleEndian<char16_t>(crlf, 2, line.data() + Value.size() * 2);
    return WriteBuffer(line.constData(), line.size()) == line.size();
}
