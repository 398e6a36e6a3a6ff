#pragma once
// The log of one program run: every line marked for the log is numbered,
// stamped with the time, appended to one UTF-16 file ("<program>_log.txt" in
// the Logs folder) and kept, up to a number of lines, in memory for the log
// window. The file of the previous run becomes the newest numbered backup,
// and so does a file that reaches the size bound during the run.

#include <QDateTime>
#include <QFile>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// ---------------------------------------------------------------------------
// Numbered backups
// ---------------------------------------------------------------------------

// Most backups a file keeps beyond backup 0.
constexpr int NumberedBackupsMaxVersions = 9;

// Backup Number of FileName: its extension E becomes E + "_Backup_" + Number
// ("Show.ext" -> "Show.ext_Backup_0").
QString NumberedBackupFileName(const QString& FileName, int Number);

// Moves FileName to backup 0 after shifting the older backups up by one;
// backup MaxVersions (clamped to 0..9) is deleted first. Failing deletes and
// shifts are ignored; true when the file itself became backup 0. False when
// the file does not exist.
bool SaveNumberedBackups(const QString& FileName, int MaxVersions);

// ---------------------------------------------------------------------------
// The log
// ---------------------------------------------------------------------------

class TInfosLog {
public:
    struct THooks {
        // The current local date and time (the system clock when empty).
        std::function<QDateTime()> Now;
        // Start-up has finished (GlobalFinishedInitialization): the log can
        // no longer be opened and a missing file is no longer retried. Never
        // finished when empty.
        std::function<bool()> StartupFinished;
    };

    explicit TInfosLog(THooks Hooks = {});
    // Closes the log when it is still open.
    ~TInfosLog();
    TInfosLog(const TInfosLog&) = delete;
    TInfosLog& operator=(const TInfosLog&) = delete;

    // Opens the log on FileName: only on the main thread, once, before
    // start-up has finished and with a file name. Writes the opening lines,
    // after moving an existing file to its backups. False when it did not
    // open the log now.
    bool Open(const QString& FileName);
    // Writes the last line and an empty line to the file, closes it and
    // empties the memory text.
    void Close();
    bool IsOpen() const { return FOpen.load(); }
    QString FileName() const;

    // Adds one entry (any thread). Nothing for an empty text or while the log
    // is not open; Source may be empty.
    void AddNotification(const QString& Text, const QString& Source);

    // Everything written to the file so far, decoded as UTF-16.
    QString GetLog();

    // The size the file may reach: it then becomes the newest numbered
    // backup and the log goes on in a new file; 0 sets no bound.
    static constexpr qint64 cDefaultMaxFileSize = 64 * 1024 * 1024;
    void SetMaxFileSize(qint64 Bytes) { FMaxFileSize.store(Bytes); }
    qint64 MaxFileSize() const { return FMaxFileSize.load(); }

    // Most lines kept in memory; 0 keeps all.
    void SetNumMaxEntries(int Value) { FNumMaxEntries.store(Value); }
    int NumMaxEntries() const { return FNumMaxEntries.load(); }
    int LineCount();
    QString MemoryText();
    // When new text arrived since the last call: clears the mark, copies the
    // memory text and its line count and answers true.
    bool TakeChangedText(QString& Text, int& LineCount);
    // Whether new text arrived since the last take (the mark stays).
    bool HasChangedText() const;
    // Empties the memory text.
    void ClearMessages();

private:
    QDateTime now() const;
    // The local time of now, for the stamp of a line.
    QTime nowTime() const;
    bool startupFinished() const;
    QString nextCounter();
    // The two sinks of a line ending in CR LF; the caller holds FLock.
    void addToMemory(const QString& Line);
    // Opens the file first when needed (until start-up has finished).
    void writeToFile(const QString& Line);
    bool openStream(QString& Error);
    // Appends to the open file and counts the bytes; the caller holds FLock.
    void writeBytes(const QString& Line);
    // Moves a full file to the backups and opens a new one; the caller holds FLock.
    void rotateFile();

    THooks FHooks;
    // Guards the open file and its rotation.
    mutable std::mutex FLock;
    std::atomic<bool> FOpen{false};
    std::atomic<int32_t> FEntryCounter{0};
    std::atomic<int32_t> FNumMaxEntries{0};
    std::atomic<qint64> FMaxFileSize{cDefaultMaxFileSize};
    // A full file that could not be moved: nothing more is written to it.
    bool FFileFull = false;
    QString FFileName;
    std::unique_ptr<QFile> FStream;
    // Bytes in the open file.
    qint64 FFileSize = 0;
    // The second of the clock (since the epoch) and the zone's offset then,
    // as (second << kOffsetBits) | (offset + kOffsetBias); 0 before the first.
    static constexpr int kOffsetBits = 20;
    static constexpr int kOffsetBias = 1 << 19;
    mutable std::atomic<int64_t> FOffsetOfSecond{0};
    // The previous run's file could not be moved to a backup: this run's
    // lines follow it instead of replacing it.
    bool FKeepPreviousContent = false;
    QString FMemoryText;
    int32_t FLineCount = 0;
    bool FChanged = false;
};

// ---------------------------------------------------------------------------
// The program's log
// ---------------------------------------------------------------------------

// The one log of the run; exists before the first window and lives until the
// end of the process.
TInfosLog& GlobalInfosLog();

// Path_Logs + "/" + ExeNameNoExt + "_log.txt"; empty before the data folders
// are known.
QString InfosLogFileName();

// Adds one entry to the program's log; an entry from the main thread opens
// the log first. Exceptions are logged through the global log entry.
void InfosAddNotification(const QString& Text, const QString& Source = QString());
// Opens the program's log on InfosLogFileName().
void InfosLog_Open();
// Closes the program's log (end of the process).
void InfosLog_Close();
