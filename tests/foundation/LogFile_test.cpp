/*
 * Runs an info log against a file in a scoped data root and compares three views of it: the raw
 * bytes on disk, GetLog, which follows the file, and MemoryText, which follows the lines held in
 * memory. The expected text is built by hand from a fixed clock, with a running entry number that
 * starts at #1 when the log opens. Most tests go through the same steps: prepare old files, open,
 * add entries, compare. The rotation of numbered backups is tested both on its own and through the
 * log that triggers it, and the last test uses the program-wide log with its global paths.
 */
#include "foundation/LogFile.h"

#include "foundation/Global_DataFolders.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace {

// Day 5, month 3 and second 9 need a leading zero and day and month differ, so lost padding or a
// swapped order shows up against kStamp.
const QDateTime kNow(QDate(2024, 3, 5), QTime(13, 5, 9));
const QString kStamp = QStringLiteral("05.03.2024 13:05:09");
const QString kTime = QStringLiteral("13:05:09");

// Two bytes for each UTF-16 unit, low byte first: "a" becomes 61 00. The buffer may start
// uninitialized because the conversion overwrites all of it.
QByteArray utf16le(const QString& Text) {
    QByteArray bytes(Text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(Text.utf16(), Text.size(), bytes.data());
    return bytes;
}

// A missing file and an empty one both give an empty array, so tests that must tell them apart ask
// QFile::exists.
QByteArray readBytes(const QString& FileName) {
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT ends only this helper, which has to return void for that. The file is closed on
// return, so its bytes are on disk before a log opens it.
void writeLogFixtureFile(const QString& FileName, const QByteArray& Bytes) {
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
}

struct LogFileTest : ::testing::Test {
    void SetUp() override {
        FormatSettings = GermanFormats();
        // Has to match what InfosLogFileName makes of Root and the program name "mirevo_zuzezuvo"
        // in the last test.
        FileName = Root.filePath(QStringLiteral("mirevo_zuzezuvo_log.txt"));
    }
    // The second hook reads StartupFinished through this at the time of the call, so a test can
    // change the flag after the log has been built.
    TInfosLog::THooks hooks() {
        return {[] { return kNow; }, [this] { return StartupFinished; }};
    }
    // Middle is one complete line numbered #2, with its line end, or nothing. It pushes the
    // creation line from #2 to #3. The number is filled in before FileName is appended, so a
    // percent sign in the path is left alone.
    QString opening(const QString& Middle = QString()) {
        return kStamp + QStringLiteral(" #1: FIRST entry - starting application :-)\r\n") + Middle + kStamp +
               QStringLiteral(" #%1: Creating log-file OK: ").arg(Middle.isEmpty() ? 2 : 3) + FileName +
               QStringLiteral("\r\n");
    }

    zeltest::ScopedDataRoot Root;
    QString FileName;
    bool StartupFinished = false;
};

TEST_F(LogFileTest, ARunWritesItsOpeningLinesEntriesAndLastLineAsUtf16) {
    TInfosLog log(hooks());
    ASSERT_TRUE(log.Open(FileName));
    EXPECT_FALSE(log.Open(FileName)) << "opened once per run";

    struct TEntryCase {
        QString Text;
        QString Source;
        QString Line;  // after "<time> #<n>: "
    };
    // An entry has to stay on one line: CR, LF and NUL each turn into one space, so "two\r\nlines"
    // ends up with two spaces.
    const TEntryCase cases[] = {
        {QStringLiteral("plain"), QString(), QStringLiteral("plain")},
        {QStringLiteral("with source"), QStringLiteral("AboutDialog"), QStringLiteral("[AboutDialog]: with source")},
        {QStringLiteral("two\r\nlines"), QString(), QStringLiteral("two  lines")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"), QString(), QStringLiteral("nul inside")},
        {QStringLiteral("Grüße ♪"), QString(), QStringLiteral("Grüße ♪")},
        {QString(), QStringLiteral("Global"), QString()},  // empty texts are dropped
    };
    QString expected = opening();
    // The opening lines used #1 and #2. The five texts that are written get #3 to #7, the dropped
    // one takes no number, and the closing line is #8.
    int counter = 2;
    for (const TEntryCase& c : cases) {
        log.AddNotification(c.Text, c.Source);
        if (!c.Line.isEmpty())
            expected += kTime + QStringLiteral(" #%1: ").arg(++counter) + c.Line + QStringLiteral("\r\n");
    }
    EXPECT_EQ(log.GetLog(), expected);
    // Read through a second handle while the log is still open, so the entries must have reached
    // the file before Close.
    EXPECT_EQ(readBytes(FileName), utf16le(expected)) << "UTF-16LE without byte-order mark";
    EXPECT_EQ(log.MemoryText(), expected);

    log.Close();
    expected += kStamp + QStringLiteral(" #%1: Last entry - EXIT!!! ;-)\r\n\r\n").arg(++counter);
    EXPECT_EQ(readBytes(FileName), utf16le(expected));
    EXPECT_TRUE(log.MemoryText().isEmpty());
    // An entry after Close must neither reopen the file nor add to it.
    log.AddNotification(QStringLiteral("after close"), QString());
    EXPECT_EQ(readBytes(FileName), utf16le(expected));
}

TEST_F(LogFileTest, LinesOnTheSystemClockCarryTheLocalTimeOfTheirZone) {
    // Half-hour zones on both sides of UTC catch a wrong sign or unit of the
    // zone's offset; each log looks the offset up for itself.
    const QByteArray previous = qgetenv("TZ");
    // An unset TZ and an empty one are different settings, so its presence is remembered apart
    // from its value.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // POSIX zone strings count westwards: "-5:30" lies east of UTC and is 5.5 * 3600 = 19800
    // seconds ahead, "3:30" is 12600 seconds behind.
    for (const auto& [zone, offsetSeconds] : {std::pair{"<+0530>-5:30", 19800}, std::pair{"<-0330>3:30", -12600}}) {
        qputenv("TZ", zone);
        // Without this the second pass would find the first pass's log and make a backup of it.
        QFile::remove(FileName);
        TInfosLog log({{}, [] { return false; }});
        ASSERT_TRUE(log.Open(FileName));
        // UTC plus the known offset gives the expected wall-clock time without relying on Qt's own
        // view of the changed zone.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(offsetSeconds);
        log.AddNotification(QStringLiteral("stamped"), QString());
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(offsetSeconds);
        const QString text = log.MemoryText();
        const qsizetype at = text.lastIndexOf(QStringLiteral(": stamped"));
        ASSERT_GT(at, 8);
        // The search runs backwards from the entry to the previous line end; the eight characters
        // after it are the time.
        const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
        const QTime stamp = QTime::fromString(text.mid(lineStart, 8), QStringLiteral("HH:mm:ss"));
        ASSERT_TRUE(stamp.isValid()) << text.mid(lineStart, 20).toStdString();
        // The stamp has whole seconds only, so both bounds lose their milliseconds. If the clock
        // goes from 09.900 to 10.020 during the call, either 09 or 10 is right.
        const bool inRange = stamp == before.time().addMSecs(-before.time().msec()) ||
                             stamp == after.time().addMSecs(-after.time().msec());
        EXPECT_TRUE(inRange) << zone << ": " << stamp.toString().toStdString() << " not "
                             << before.time().toString().toStdString();
        log.Close();
    }
    if (hadZone)
        qputenv("TZ", previous);
    else
        qunsetenv("TZ");
}

TEST_F(LogFileTest, ThePreviousLogBecomesTheNewestBackup) {
    writeLogFixtureFile(FileName, utf16le(QStringLiteral("previous run\r\n")));
    writeLogFixtureFile(NumberedBackupFileName(FileName, 0), "older");
    {
        TInfosLog log(hooks());
        ASSERT_TRUE(log.Open(FileName));
        const QString expected = opening(kStamp + QStringLiteral(" #2: Old Log-file already exists: ") + FileName +
                                         QStringLiteral(" -> made backup(s) OK\r\n"));
        EXPECT_EQ(log.GetLog(), expected);
    }
    // The names are spelled out here instead of using NumberedBackupFileName, which pins the
    // naming scheme itself.
    EXPECT_EQ(readBytes(FileName + QStringLiteral("_Backup_0")), utf16le(QStringLiteral("previous run\r\n")));
    EXPECT_EQ(readBytes(FileName + QStringLiteral("_Backup_1")), "older");
}

TEST_F(LogFileTest, AFailedBackupKeepsThePreviousLogAndAppendsToIt) {
    const QByteArray previous = utf16le(QStringLiteral("previous run\r\n"));
    writeLogFixtureFile(FileName, previous);
    // Every backup place is taken and the oldest cannot be deleted: nothing
    // can move.
    for (int n = 0; n < NumberedBackupsMaxVersions; ++n)
        writeLogFixtureFile(NumberedBackupFileName(FileName, n), "old");
    // Places run from 0 up to and including the maximum. The last one is a folder with content,
    // which cannot be deleted like a file.
    const QString oldest = NumberedBackupFileName(FileName, NumberedBackupsMaxVersions);
    ASSERT_TRUE(QDir().mkpath(oldest + QStringLiteral("/content")));

    TInfosLog log(hooks());
    ASSERT_TRUE(log.Open(FileName));
    const QString thisRun = opening(kStamp + QStringLiteral(" #2: Old Log-file already exists: ") + FileName +
                                    QStringLiteral(" -> made backup(s) FAILED\r\n"));
    // The file holds both runs, while memory holds just the lines of this one.
    EXPECT_EQ(readBytes(FileName), previous + utf16le(thisRun));
    EXPECT_EQ(log.MemoryText(), thisRun);
}

TEST(NumberedBackups, RotationShiftsTheBackupsAndDropsTheOldest) {
    struct TCase {
        int MaxVersions;
        int ExistingBackups;
        int BackupsAfter;
    };
    // With a maximum of 2 the places are 0 to 2: "new" goes to 0, "0" to 1, "1" to 2, and "2" is
    // dropped. A maximum of 99 is cut down: ten backups stay ten, while four still grow to five.
    const TCase cases[] = {{2, 3, 3}, {0, 1, 1}, {99, 10, 10}, {99, 4, 5}};
    for (const TCase& c : cases) {
        zeltest::ScopedDataRoot root;
        const QString file = root.filePath(QStringLiteral("Show.ext"));
        writeLogFixtureFile(file, "new");
        for (int n = 0; n < c.ExistingBackups; ++n)
            writeLogFixtureFile(NumberedBackupFileName(file, n), QByteArray::number(n));
        EXPECT_TRUE(SaveNumberedBackups(file, c.MaxVersions));
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(readBytes(root.filePath(QStringLiteral("Show.ext_Backup_0"))), "new");
        for (int n = 1; n < c.BackupsAfter; ++n)
            EXPECT_EQ(readBytes(NumberedBackupFileName(file, n)), QByteArray::number(n - 1)) << "max " << c.MaxVersions;
        EXPECT_FALSE(QFile::exists(NumberedBackupFileName(file, c.BackupsAfter))) << "max " << c.MaxVersions;
    }
    zeltest::ScopedDataRoot root;
    EXPECT_FALSE(SaveNumberedBackups(root.filePath(QStringLiteral("missing.ext")), 2));
}

TEST_F(LogFileTest, AFullFileBecomesTheNewestBackupAndTheLogGoesOn) {
    TInfosLog log(hooks());
    log.SetMaxFileSize(2000);
    ASSERT_TRUE(log.Open(FileName));
    // Each line takes at least 70 bytes, so 100 entries exceed 7000 bytes and fill the file
    // several times over.
    for (int i = 0; i < 100; ++i) log.AddNotification(QStringLiteral("entry %1 of the flood").arg(i), QString());
    // The reverse of utf16le. A backup that does not exist gives an empty text, so the loop below
    // can walk through every place.
    const auto text = [](const QString& Name) {
        const QByteArray bytes = readBytes(Name);
        QString t(bytes.size() / 2, Qt::Uninitialized);
        qFromLittleEndian<char16_t>(bytes.constData(), t.size(), t.data());
        return t;
    };
    const QString backup0 = NumberedBackupFileName(FileName, 0);
    // The slack of 200 bytes leaves room for lines that cross the limit of 2000.
    EXPECT_LT(QFileInfo(FileName).size(), 2200);
    EXPECT_LT(QFileInfo(backup0).size(), 2200);
    EXPECT_TRUE(text(FileName).contains(QStringLiteral(": Log-file continued; earlier lines in ") + backup0));
    EXPECT_TRUE(text(FileName).contains(QStringLiteral("entry 99 of")));
    // Nothing is lost while the backups last.
    QString all;
    for (int n = NumberedBackupsMaxVersions; n >= 0; --n) all += text(NumberedBackupFileName(FileName, n));
    all += text(FileName);
    // The trailing " of" keeps "entry 1" from matching "entry 10". A count of one shows that a
    // change of file neither loses nor repeats a line.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(all.count(QStringLiteral("entry %1 of").arg(i)), 1) << i;
    log.Close();
}

TEST_F(LogFileTest, MemoryKeepsTheNewestLinesUpToTheMaximum) {
    TInfosLog log(hooks());
    ASSERT_TRUE(log.Open(FileName));
    log.SetNumMaxEntries(100);
    for (int i = 1; i <= 150; ++i) log.AddNotification(QStringLiteral("entry %1").arg(i), QString());
    QString text;
    int lines = 0;
    EXPECT_TRUE(log.HasChangedText());
    EXPECT_TRUE(log.HasChangedText()) << "looking keeps the mark";
    ASSERT_TRUE(log.TakeChangedText(text, lines));
    EXPECT_FALSE(log.HasChangedText());
    EXPECT_EQ(lines, 100);
    EXPECT_EQ(text.count(QLatin1Char('\n')), 100);
    // Entry i has number i + 2 because of the two opening lines. Of 152 lines the newest 100 stay,
    // from #53, which is entry 51, to #152.
    EXPECT_TRUE(text.startsWith(kTime + QStringLiteral(" #53: entry 51\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" #152: entry 150\r\n")));
    EXPECT_FALSE(log.TakeChangedText(text, lines)) << "nothing new since";
    EXPECT_EQ(log.GetLog().count(QLatin1Char('\n')), 152) << "the file keeps everything";

    log.ClearMessages();
    EXPECT_EQ(log.LineCount(), 0);
    EXPECT_TRUE(log.MemoryText().isEmpty());
}

TEST_F(LogFileTest, OpeningNeedsTheMainThreadAndAnUnfinishedStartup) {
    TInfosLog log(hooks());
    // Starts as true, so only a refusal by Open can make it false. The join before the check makes
    // reading it safe from a race.
    bool openedOnWorker = true;
    std::thread([&] {
        openedOnWorker = log.Open(FileName);
        log.AddNotification(QStringLiteral("too early"), QString());
    }).join();
    EXPECT_FALSE(openedOnWorker);
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(QFile::exists(FileName));

    StartupFinished = true;
    EXPECT_FALSE(log.Open(FileName));
    StartupFinished = false;
    ASSERT_TRUE(log.Open(FileName));
    std::thread([&] { log.AddNotification(QStringLiteral("from a worker"), QStringLiteral("Player 1")); }).join();
    // Number #3 follows directly on the opening lines: the refused calls and the early entry left
    // no number behind.
    EXPECT_TRUE(log.GetLog().endsWith(QStringLiteral(" #3: [Player 1]: from a worker\r\n")));
}

TEST_F(LogFileTest, AFileThatCannotBeCreatedLeavesTheLinesInMemory) {
    TInfosLog log(hooks());
    const QString unreachable = Root.filePath(QStringLiteral("missing folder/mirevo_zuzezuvo_log.txt"));
    // Open succeeds even though the file cannot be created; the failure is told by the lines in
    // memory.
    ASSERT_TRUE(log.Open(unreachable));
    log.AddNotification(QStringLiteral("still shown"), QString());
    const QString memory = log.MemoryText();
    EXPECT_TRUE(
        memory.contains(QStringLiteral(" #2: Creating log-file FAILED: ") + unreachable + QStringLiteral("\r\n")));
    EXPECT_TRUE(memory.contains(kTime + QStringLiteral(" #3: Exception opening log-file: ")));
    EXPECT_TRUE(memory.endsWith(QStringLiteral(": still shown\r\n")));
    EXPECT_TRUE(log.GetLog().isEmpty());

    // The folder appears: the next entry opens the file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(unreachable).absolutePath()));
    log.AddNotification(QStringLiteral("now written"), QString());
    EXPECT_TRUE(log.GetLog().endsWith(QStringLiteral(": now written\r\n")));
    // Lines from the time without a file stay in memory and are not written later.
    EXPECT_FALSE(log.GetLog().contains(QStringLiteral("still shown")));
}

TEST_F(LogFileTest, TheProgramsLogLivesInTheLogsFolder) {
    // Both are globals shared with other tests, so they are put back at the end.
    const QString oldLogs = Path_Logs, oldName = ExeNameNoExt;
    Path_Logs.clear();
    EXPECT_TRUE(InfosLogFileName().isEmpty());
    InfosAddNotification(QStringLiteral("before the folders are known"));
    EXPECT_FALSE(GlobalInfosLog().IsOpen());

    Path_Logs = Root.path();
    ExeNameNoExt = QStringLiteral("mirevo_zuzezuvo");
    EXPECT_EQ(InfosLogFileName(), FileName);
    // No explicit Open: once the folder is known, the first entry opens the log. It does not use
    // the fixture's clock, so only line ends are compared.
    InfosAddNotification(QStringLiteral("first"), QStringLiteral("Global"));
    EXPECT_TRUE(GlobalInfosLog().IsOpen());
    EXPECT_TRUE(GlobalInfosLog().GetLog().endsWith(QStringLiteral(": [Global]: first\r\n")));
    InfosLog_Close();
    EXPECT_TRUE(readBytes(FileName).endsWith(utf16le(QStringLiteral(": Last entry - EXIT!!! ;-)\r\n\r\n"))));
    Path_Logs = oldLogs;
    ExeNameNoExt = oldName;
}

}  // namespace
