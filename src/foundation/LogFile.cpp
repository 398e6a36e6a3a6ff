/*
 * Writes numbered, time-stamped log lines both to a UTF-16 file and to a text in memory that can
 * be limited to a number of lines. Open has to come first, on the main thread and before start-up
 * has finished. After that, AddNotification may be called from several threads: it formats its
 * line without FLock, then takes the lock to write the file and append to the memory text. When
 * the file reaches its size bound it is moved into a chain of numbered backups and a new one is
 * begun. A display can fetch the memory text when it has changed, and Close ends the file and
 * resets the state for another Open.
 */
#include "foundation/LogFile.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <exception>

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// The log keeps as many backups as the backup rotation allows.
constexpr int kLogMaxVersions = 99;

// Two bytes per UTF-16 code unit, low byte first on every platform, with no byte order mark: "AB"
// becomes 41 00 42 00. GetLog decodes the same layout, so both must change together.
QByteArray logFileBytes(const QString& Line) {
    QByteArray bytes(Line.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(Line.utf16(), Line.size(), bytes.data());
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbered backups
// ---------------------------------------------------------------------------

QString NumberedBackupFileName(const QString& FileName, int Number) {
    // The extension stays in place and gains the suffix, so the name just
    // gets longer.
    return FileName + QStringLiteral("_Backup_") + QString::number(Number);
}

// Number 0 is the newest backup. With MaxVersions 2, _Backup_2 is deleted, 1 becomes 2, 0 becomes
// 1 and the file itself becomes 0, so up to three backups exist. Gaps in the chain do no harm,
// because failed renames there are ignored; only the last rename decides the result. On false the
// file may still be in place, and callers must not empty it.
bool SaveNumberedBackups(const QString& FileName, int MaxVersions) {
    if (!QFileInfo::exists(FileName)) return false;
    const int maxVersions = std::clamp(MaxVersions, 0, NumberedBackupsMaxVersions);
    QFile::remove(NumberedBackupFileName(FileName, maxVersions));
    // Runs from the highest number down so that each target name is already vacated: QFile::rename
    // does not overwrite an existing file.
    for (int n = maxVersions; n >= 1; --n)
        QFile::rename(NumberedBackupFileName(FileName, n - 1), NumberedBackupFileName(FileName, n));
    return QFile::rename(FileName, NumberedBackupFileName(FileName, 0));
}

// ---------------------------------------------------------------------------
// TInfosLog
// ---------------------------------------------------------------------------

TInfosLog::TInfosLog(THooks Hooks) : FHooks(std::move(Hooks)) {}

TInfosLog::~TInfosLog() { Close(); }

QDateTime TInfosLog::now() const { return FHooks.Now ? FHooks.Now() : QDateTime::currentDateTime(); }

QTime TInfosLog::nowTime() const {
    if (FHooks.Now) return FHooks.Now().time();
    // The zone's offset is looked up once per second of the clock: offsets
    // change only at whole seconds, so every line of a second shares it, and
    // a change of the system's zone shows from the next second on.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // Rounds down for times before 1970 too: -1 ms gives (-1 - 999) / 1000 = -1, where plain
    // division would give 0.
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    int64_t cached = FOffsetOfSecond.load(std::memory_order_relaxed);
    int offset;
    // Zero marks the cache as not yet filled.
    if (cached != 0 && (cached >> kOffsetBits) == second) {
        offset = int(cached & ((int64_t(1) << kOffsetBits) - 1)) - kOffsetBias;
    } else {
        offset = QDateTime::fromMSecsSinceEpoch(second * 1000).offsetFromUtc();
        // Second and offset share one atomic value, so a reader can't combine the second of one
        // store with the offset of another, and relaxed order is enough. The bias keeps offsets
        // west of UTC from being negative in the low bits.
        FOffsetOfSecond.store((second << kOffsetBits) | int64_t(offset + kOffsetBias), std::memory_order_relaxed);
    }
    // Shifts the instant by the offset and reads it as UTC, which gives local time without another
    // zone lookup: 10:00 UTC with offset 7200 reads 12:00.
    return QDateTime::fromMSecsSinceEpoch(ms + qint64(offset) * 1000, Qt::UTC).time();
}

// Without a hook start-up counts as unfinished, so opening the file stays allowed.
bool TInfosLog::startupFinished() const { return FHooks.StartupFinished && FHooks.StartupFinished(); }

// fetch_add returns the old value, so the first entry after Open is number 1. Atomic because
// AddNotification calls it without FLock.
QString TInfosLog::nextCounter() { return QString::number(FEntryCounter.fetch_add(1) + 1); }

QString TInfosLog::FileName() const { return FFileName; }

// True means the log accepts lines, not that the file exists: if creating it failed, the lines are
// kept in memory and writeToFile tries again while start-up lasts.
bool TInfosLog::Open(const QString& FileName) {
    if (FOpen.load() || FileName.isEmpty() || !IsMainThread() || startupFinished()) return false;
    std::lock_guard<std::mutex> guard(FLock);
    if (FOpen.load()) return false;
    FOpen.store(true);
    FFileName = FileName;
    FEntryCounter.store(0);

    const QString stamp = FormatSettings.DateTimeToStr(now());
    auto openingLine = [&](const QString& Text) {
        addToMemory(stamp + QStringLiteral(" #") + nextCounter() + Text + kLineEnd);
    };

    openingLine(QStringLiteral(": FIRST entry - starting application :-)"));
    FKeepPreviousContent = false;
    if (QFileInfo::exists(FFileName)) {
        // Must run before openStream, which truncates the file unless FKeepPreviousContent is set.
        const bool saved = SaveNumberedBackups(FFileName, kLogMaxVersions);
        FKeepPreviousContent = !saved && QFileInfo::exists(FFileName);
        openingLine(QStringLiteral(": Old Log-file already exists: ") + FFileName +
                    (saved ? QStringLiteral(" -> made backup(s) OK") : QStringLiteral(" -> made backup(s) FAILED")));
    }
    QString error;
    const bool created = openStream(error);
    openingLine(
        (created ? QStringLiteral(": Creating log-file OK: ") : QStringLiteral(": Creating log-file FAILED: ")) +
        FFileName);

    // The file begins with the opening lines.
    const QString opening = FMemoryText;
    // Passes a copy because writeToFile takes a reference and may itself append an error line to
    // FMemoryText.
    writeToFile(opening);
    return true;
}

void TInfosLog::Close() {
    std::lock_guard<std::mutex> guard(FLock);
    if (FStream) {
        const QString last = FormatSettings.DateTimeToStr(now()) + QStringLiteral(" #") + nextCounter() +
                             QStringLiteral(": Last entry - EXIT!!! ;-)") + kLineEnd + kLineEnd;
        writeToFile(last);
        FStream.reset();
    }
    FMemoryText.clear();
    FLineCount = 0;
    FChanged = false;
    FKeepPreviousContent = false;
    FFileFull = false;
    FFileName.clear();
    FOpen.store(false);
}

// Opened for reading as well because GetLog reads through the same handle. FFileSize starts at the
// existing length, so a continued log counts its old content towards the bound. On failure FStream
// stays empty.
bool TInfosLog::openStream(QString& Error) {
    auto stream = std::make_unique<QFile>(FFileName);
    // A previous log that could not be moved to a backup is continued, never
    // emptied.
    QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::Unbuffered;
    if (!FKeepPreviousContent) mode |= QIODevice::Truncate;
    if (!stream->open(mode)) {
        Error = stream->errorString();
        return false;
    }
    FFileSize = stream->size();
    stream->seek(FFileSize);
    FStream = std::move(stream);
    return true;
}

// The caller holds FLock. Without a stream, each line tries to open the file again until start-up
// has finished; after that, lines go to memory only.
void TInfosLog::writeToFile(const QString& Line) {
    if (!FStream && !startupFinished()) {
        QString error;
        if (!openStream(error))
            addToMemory(FormatSettings.TimeToStr(nowTime()) + QStringLiteral(" #") + nextCounter() +
                        QStringLiteral(": Exception opening log-file: ") + error + kLineEnd);
    }
    if (!FStream || FFileFull) return;
    writeBytes(Line);
    // The bound is checked against the bytes written, not the file's size:
    // the file is only ever appended to while it is open.
    const qint64 maxSize = FMaxFileSize.load();
    // Checked after the write, so a line is never split and the file may pass the bound by its
    // last line: at 990 of 1000 bytes, a 20-character line brings it to 1030 and then rotates it.
    // Zero or less means no bound.
    if (maxSize > 0 && FFileSize >= maxSize) rotateFile();
}

void TInfosLog::writeBytes(const QString& Line) {
    // A failed write returns -1 and must not reduce the count.
    const qint64 written = FStream->write(logFileBytes(Line));
    if (written > 0) FFileSize += written;
}

void TInfosLog::rotateFile() {
    // Closed before the rename, since Windows may refuse to move a file that is still open.
    FStream.reset();
    if (!SaveNumberedBackups(FFileName, kLogMaxVersions)) {
        // Kept as it is rather than emptied; the bound still holds.
        FFileFull = true;
        // Keeps a later openStream from truncating the log that could not be moved. The file is
        // reopened below only so that GetLog can still read it; FFileFull stops further writes.
        FKeepPreviousContent = true;
        FStream = std::make_unique<QFile>(FFileName);
        if (!FStream->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) FStream.reset();
        const QString line = FormatSettings.TimeToStr(nowTime()) + QStringLiteral(" #") + nextCounter() +
                             QStringLiteral(": Log-file is full and cannot be moved to a backup: ") + FFileName +
                             kLineEnd;
        addToMemory(line);
        return;
    }
    FKeepPreviousContent = false;
    QString error;
    const bool created = openStream(error);
    const QString line = FormatSettings.TimeToStr(nowTime()) + QStringLiteral(" #") + nextCounter() +
                         (created ? QStringLiteral(": Log-file continued; earlier lines in ")
                                  : QStringLiteral(": Creating log-file FAILED: ")) +
                         (created ? NumberedBackupFileName(FFileName, 0) : FFileName + QStringLiteral(" ") + error) +
                         kLineEnd;
    addToMemory(line);
    // Uses writeBytes, not writeToFile, so that a very small bound cannot send this line into
    // another rotation.
    if (FStream) writeBytes(line);
}

// The caller holds FLock. Lines are counted by their line feeds, so a text with several of them
// counts as several lines.
void TInfosLog::addToMemory(const QString& Line) {
    FLineCount += int32_t(Line.count(QLatin1Char('\n')));
    QString line = Line;
    line.replace(QChar(0), QLatin1Char(' '));
    FMemoryText += line;

    // The oldest whole lines go first.
    const int32_t maxEntries = FNumMaxEntries.load();
    if (maxEntries > 0 && FLineCount > maxEntries) {
        // Finds the last line feed to drop, then removes everything up to it in one go. With a
        // limit of 2 and three lines "a", "b", "c", the scan stops at the first line feed and "b"
        // and "c" remain. The loop bound leaves out the final character, so the newest line is
        // never cut.
        qsizetype cut = -1;
        for (qsizetype i = 0; i + 1 < FMemoryText.size() && FLineCount > maxEntries; ++i) {
            if (FMemoryText.at(i) != QLatin1Char('\n')) continue;
            cut = i;
            --FLineCount;
        }
        if (cut >= 0) FMemoryText.remove(0, cut + 1);
    }
    FChanged = true;
}

void TInfosLog::AddNotification(const QString& Text, const QString& Source) {
    if (Text.isEmpty() || !FOpen.load()) return;
    try {
        QString text = RemoveLineBreaks(Text, false);
        text.replace(QChar(0), QLatin1Char(' '));
        // Numbered and stamped outside the lock: lines of different threads
        // may stand out of number order.
        QString line =
            FormatSettings.TimeToStr(nowTime()) + QStringLiteral(" #") + nextCounter() + QStringLiteral(": ");
        if (!Source.isEmpty()) line += QLatin1Char('[') + Source + QStringLiteral("]: ");
        line += text + kLineEnd;

        std::lock_guard<std::mutex> guard(FLock);
        // Checked again because Close may have run while this thread was formatting or waiting for
        // the lock.
        if (!FOpen.load()) return;
        // File first, so that a notice about a failed open or a rotation stands in memory before
        // the line that caused it.
        writeToFile(line);
        addToMemory(line);
    } catch (const std::exception& e) {
        // The lock guard has been released by the time this runs, so the hint is shown without
        // holding FLock.
        GlobalApplicationHintText(
            QStringLiteral("InfosAddNotification() exception: ") + QString::fromLocal8Bit(e.what()), true,
            QStringLiteral("Global"));
    }
}

QString TInfosLog::GetLog() {
    std::lock_guard<std::mutex> guard(FLock);
    if (!FStream) return QString();
    const qint64 position = FStream->pos();
    FStream->seek(0);
    const QByteArray bytes = FStream->readAll();
    // Later writes continue at the current position, so it must be put back after reading.
    FStream->seek(position);
    // Half the byte count, rounded down: an odd last byte is left out.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData(), text.size(), text.data());
    return text;
}

int TInfosLog::LineCount() {
    std::lock_guard<std::mutex> guard(FLock);
    return FLineCount;
}

QString TInfosLog::MemoryText() {
    std::lock_guard<std::mutex> guard(FLock);
    return FMemoryText;
}

bool TInfosLog::HasChangedText() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FChanged;
}

// Copies the text and clears the flag under one lock, so a line added afterwards sets the flag
// again and is not missed. On false the outputs are left untouched.
bool TInfosLog::TakeChangedText(QString& Text, int& LineCount) {
    std::lock_guard<std::mutex> guard(FLock);
    if (!FChanged) return false;
    FChanged = false;
    Text = FMemoryText;
    LineCount = FLineCount;
    return true;
}

// Empties only the memory copy; the file and the entry numbers carry on.
void TInfosLog::ClearMessages() {
    std::lock_guard<std::mutex> guard(FLock);
    FMemoryText.clear();
    FLineCount = 0;
}

// ---------------------------------------------------------------------------
// The program's log
// ---------------------------------------------------------------------------

TInfosLog& GlobalInfosLog() {
    // Never destroyed: a thread that still logs while the process ends must
    // not meet a destroyed lock. InfosLog_Close ends the file in order.
    static TInfosLog* const log = new TInfosLog({{}, [] { return GlobalFinishedInitialization.load(); }});
    return *log;
}

QString InfosLogFileName() {
    // An empty name makes Open refuse, so the log stays closed until both parts are known and a
    // later message can open it.
    if (Path_Logs.isEmpty() || ExeNameNoExt.isEmpty()) return QString();
    return Path_Logs + QLatin1Char('/') + ExeNameNoExt + QStringLiteral("_log.txt");
}

// The first message from the main thread opens the log. Other threads cannot open it, and their
// messages are dropped until it is open. Once start-up has finished Open refuses, so a message
// after InfosLog_Close does not start a new file.
void InfosAddNotification(const QString& Text, const QString& Source) {
    if (Text.isEmpty()) return;
    if (IsMainThread()) InfosLog_Open();
    GlobalInfosLog().AddNotification(Text, Source);
}

void InfosLog_Open() { GlobalInfosLog().Open(InfosLogFileName()); }

void InfosLog_Close() { GlobalInfosLog().Close(); }
