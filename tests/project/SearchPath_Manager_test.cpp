/*
 * Runs the search path manager against real files in a temporary data root and checks both the
 * path it answers and the lines it logs. The log is the way to see whether an answer came from a
 * search or from memory, so many tests clear the capture and then count lines by their beginning.
 * Time comes from a clock the tests move by hand, which makes the five-minute limit on rebuilding
 * testable without waiting. SearchFile changes the name passed to it, while SearchFile2 returns
 * the path it found.
 */
#include "project/SearchPath_Manager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "services/MainWindowServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

namespace {

// Shared by the tests of one run and not reset between them, so a test should move it forward from
// where it stands and not rely on its value.
int64_t gClockMs = 1000;

// Compares the beginning of a line, so a prefix that stops early also counts lines that go on
// differently.
int countLines(const QString& Prefix) {
    int n = 0;
    for (const QString& line : zeltest::LogCapture::Texts()) n += line.startsWith(Prefix) ? 1 : 0;
    return n;
}

class SearchPathManagerTest : public ::testing::Test {
protected:
    // The capture is emptied before the callback is set, so a test starts without lines from the
    // one before it.
    void SetUp() override {
        InitGlobals();
        // A master clock that only moves when the test moves it.
        SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
            true, [] { return gClockMs; }, 1000));
        zeltest::LogCapture::Clear();
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
    }
    // Logging is disconnected first, so lines written while the settings are saved no longer reach
    // the capture.
    void TearDown() override {
        SetGlobalLogCallback(nullptr);
        SaveGlobalSettings(false);
    }

    // Creates a file (and its folders) below the data root; answers its path.
    QString makeFile(const QString& Relative) {
        const QString path = root.filePath(Relative);
        // Creates missing parent folders as well; without them the file couldn't be opened for
        // writing.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    QString folder(const QString& Relative) {
        const QString path = root.filePath(Relative);
        QDir().mkpath(path);
        return path;
    }

    // As a member it exists before SetUp and until after TearDown, so the globals are set up and
    // saved while the data root is in place.
    zeltest::ScopedDataRoot root;
};

}  // namespace

// Both files have the same name, so the folders in the request have to decide.
// "D:\media\show\clip.mp4" shares "show/clip.mp4" with the first file once separators and case are
// ignored. With the name alone in common, "old" wins because it sorts before "show".
TEST_F(SearchPathManagerTest, PrefersTheCandidateWhosePathResemblesTheRequestAndKeepsItsSpelling) {
    const QString inShow = makeFile("media/show/Clip.MP4");
    const QString inOld = makeFile("media/old/Clip.MP4");
    TSearchPathManager manager;
    manager.SetSearchPath(root.filePath("media"));

    struct Case {
        const char* requested;
        QString expected;
    };
    const Case cases[] = {
        {"D:\\media\\show\\clip.mp4", inShow},  // stored with "\" and another case
        {"E:/archive/OLD/CLIP.mp4", inOld},     // the tail "old/clip.mp4" decides
        {"X:\\elsewhere\\clip.mp4", inOld},     // only the name part: the first in sorted order
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, because the search overwrites it with the path found.
        QString name = QString::fromUtf8(c.requested);
        EXPECT_TRUE(manager.SearchFile(name, true, false, false, false)) << c.requested;
        EXPECT_EQ(name, c.expected) << c.requested;
    }

    // An existing file asked for with the wrong case comes back as spelled on disk.
    QString wrongCase = inShow.toLower();
    // Makes sure the lower-case path really differs, or the check below would prove nothing.
    ASSERT_NE(wrongCase, inShow);
    EXPECT_TRUE(manager.SearchFile(wrongCase, true, false, false, false));
    EXPECT_EQ(wrongCase, inShow);
}

TEST_F(SearchPathManagerTest, RemembersAnswersForTheSessionUntilTheSearchPathsChange) {
    const QString found = makeFile("media/a/take.wav");
    TSearchPathManager manager;
    manager.SetSearchPath(root.filePath("media"));

    const QString requested = QStringLiteral("D:\\gone\\take.wav");
    // The first request has to search, which leaves both a search line and one success line in the
    // log.
    EXPECT_EQ(manager.SearchFile2(requested, true, false, false, false), found);
    EXPECT_GT(countLines("Searching [take.wav] in ["), 0);
    EXPECT_EQ(countLines("Searching OK for [D:\\gone\\take.wav], found in [" + found + "]"), 1);

    zeltest::LogCapture::Clear();
    EXPECT_EQ(manager.SearchFile2(requested, true, false, false, false), found);
    EXPECT_EQ(countLines("Searching [take.wav] in ["), 0) << "answered from the session";
    EXPECT_EQ(countLines("Searching OK"), 0) << "logged once";

    // The user picks another file in the missing-file dialog.
    const QString picked = makeFile("picked/other.wav");
    // Replaces the remembered answer, so the next request gives the picked file although its name
    // differs from the one asked for.
    manager.ReplaceInSessionlist(requested, picked);
    EXPECT_EQ(manager.SearchFile2(requested, true, false, false, false), picked);

    // Setting the same path again is enough to forget the session's answers, including the user's
    // pick.
    manager.SetSearchPath(root.filePath("media"));
    zeltest::LogCapture::Clear();
    EXPECT_EQ(manager.SearchFile2(requested, true, false, false, false), found);
    EXPECT_GT(countLines("Searching [take.wav] in ["), 0) << "searched again after the change";
}

TEST_F(SearchPathManagerTest, FailedSearchesRebuildTheFolderListAtMostOncePerFiveMinutes) {
    folder("media/sub");
    TSearchPathManager manager;
    manager.SetSearchPath(root.filePath("media"));  // no trailing separator
    const QString missing = QStringLiteral("D:\\nowhere\\missing.png");
    const QString rebuild = QStringLiteral("Searching [missing.png] FAILED -> Rebuild searchpath list and retry...");

    // Passed to several searches in turn, which works because a failed search leaves the name as
    // it was.
    QString name = missing;
    EXPECT_FALSE(manager.SearchFile(name, true, false, false, false));
    EXPECT_EQ(name, missing);
    EXPECT_EQ(countLines(rebuild), 1);
    EXPECT_EQ(countLines("Searching FAILED for [" + missing + "]"), 1);
    EXPECT_EQ(manager.SearchPath(), root.filePath("media") + "/") << "the separator is added on rebuild";
    EXPECT_EQ(countLines("Updating searchpath [" + root.filePath("media/sub/") + "]"), 1);

    // One millisecond short of the 300000 that make five minutes, so the folder list isn't rebuilt
    // yet.
    gClockMs += 299999;
    EXPECT_FALSE(manager.SearchFile(name, true, false, false, false));
    EXPECT_EQ(countLines(rebuild), 1);
    EXPECT_EQ(countLines("Searching FAILED for"), 1) << "a failure is logged once a session";

    // Lifts the waiting time, so the next failure rebuilds at once although the clock hasn't
    // moved.
    manager.SetNext_AllowedUpdateTime(0);  // the dialog's search button
    EXPECT_FALSE(manager.SearchFile(name, true, false, false, false));
    EXPECT_EQ(countLines(rebuild), 2);

    // Without CanRekurse nothing is rebuilt even when the time has come.
    gClockMs += 300001;
    EXPECT_FALSE(manager.SearchFile(name, false, false, false, false));
    EXPECT_EQ(countLines(rebuild), 2);
}

TEST_F(SearchPathManagerTest, DisabledManagerAndOpenProjectsAnswerWithoutSearching) {
    TSearchPathManager manager;
    const QString missing = QStringLiteral("D:\\nowhere\\clip.mp4");

    // Disabling counts its calls. Two calls with true and one with false leave a level of one, so
    // the manager is still disabled and answers true with the name untouched, even though no such
    // file exists.
    manager.SetDisabled(true);
    manager.SetDisabled(true);
    manager.SetDisabled(false);
    QString name = missing;
    EXPECT_TRUE(manager.SearchFile(name, true, false, false, false));
    EXPECT_EQ(name, missing);
    // This call brings the level to zero and the next one is surplus. The manager then searches
    // again and reports the missing file.
    manager.SetDisabled(false);
    manager.SetDisabled(false);  // never below zero
    EXPECT_FALSE(manager.Disabled());
    EXPECT_FALSE(manager.SearchFile(name, true, false, false, false));

    const QString openProject = makeFile("open/Show" + ProjectFileType.Ending);
    TMainWindowServices services = MainWindowServices();
    // Compares the file name without its folder and without regard to case, so "E:\old\show" finds
    // the open "Show". The full path goes back through the parameter.
    services.GetFullProjectFileNameIfOpened = [&](QString& AFileName) {
        if (!SameTextNoCase(GetFileNameOnly(AFileName), "show" + ProjectFileType.Ending)) return false;
        AFileName = openProject;
        return true;
    };
    SetMainWindowServices(services);
    name = QStringLiteral("E:\\old\\show") + ProjectFileType.Ending;
    EXPECT_FALSE(manager.SearchFile(name, false, false, false, false)) << "only when asked to look at open projects";
    // The third argument is what lets the search ask for open projects; the file is the same as in
    // the call before.
    name = QStringLiteral("E:\\old\\show") + ProjectFileType.Ending;
    EXPECT_TRUE(manager.SearchFile(name, false, true, false, false));
    EXPECT_EQ(name, openProject);
}

TEST_F(SearchPathManagerTest, ListFileKeepsEveryFolderNameAndReadsStoredForms) {
    {
        TSearchPathManager manager;
        EXPECT_TRUE(QFile::exists(TSearchPathManager::ListFileName())) << "created empty";
        // The empty line is dropped on reading back, while accents, Cyrillic letters and both
        // kinds of separator stay as they were.
        manager.SetSearchPath(QStringLiteral("D:\\Média\r\n/srv/Проекты/\r\n\r\n/data/clips"));
    }
    // Created after the first manager is gone, so what it knows can come from the list file alone.
    TSearchPathManager reread;
    EXPECT_EQ(reread.SearchPath(), QStringLiteral("D:\\Média\r\n/srv/Проекты/\r\n/data/clips"));

    // A list written by older versions: 8-bit ANSI, "\" folders.
    const QString media = folder("Müsik");
    QFile file(TSearchPathManager::ListFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString stored = media;
    stored.replace(u'/', u'\\');
    // Overwrites the list with 8-bit text, so the "ü" in the folder name is stored in the older
    // form.
    file.write(StringToAnsi(stored + "\r\n"));
    file.close();
    const QString song = makeFile("Müsik/song.wav");

    TSearchPathManager ansi;
    // The path is reported as stored, with "\", and yet the search below finds the file in that
    // folder.
    EXPECT_EQ(ansi.SearchPath(), stored);
    EXPECT_EQ(ansi.SearchFile2("D:\\gone\\song.wav", true, false, false, false), song);
}

// A tree too deep or too wide is walked up to its bounds only, and the one
// failure line names the file, where it looked and the bound that stopped the
// walk. A name too long for any file is not searched for at all.
TEST_F(SearchPathManagerTest, FolderWalksStopAtTheirBoundsAndTheFailureSaysWhere) {
    QString deep = QStringLiteral("deep");
    // Counts up to and including the bound, which puts the file one folder deeper than the bound
    // beneath "deep".
    for (int level = 0; level <= TSearchPathManager::cWalkDepthBound; ++level) deep += QStringLiteral("/d");
    makeFile(deep + "/clip.mp4");
    // Makes one folder more than the bound. "zz" sorts after all the "f" folders, so the walk
    // stops before it gets there.
    for (int i = 0; i <= TSearchPathManager::cWalkFolderBound; ++i) folder(QStringLiteral("wide/f%1").arg(i));
    makeFile("wide/zz/clip.png");  // the last folder of the walk's order

    struct Case {
        QString requested;
        QString bound;
    };
    const Case cases[] = {
        {root.filePath("deep/clip.mp4"),
         QStringLiteral("stopped at a depth of %1 folders").arg(TSearchPathManager::cWalkDepthBound)},
        {root.filePath("wide/clip.png"),
         QStringLiteral("stopped at %1 folders").arg(TSearchPathManager::cWalkFolderBound)},
    };
    for (const Case& c : cases) {
        // No search path is set, so the folder named in the request is what gets walked. It
        // exists, but the file lies further down.
        TSearchPathManager manager;
        zeltest::LogCapture::Clear();
        QString name = c.requested;
        // Until the walk ends, the search goes on looking with each request.
        for (int attempt = 0; attempt < 100 && !manager.SearchFile(name, true, false, false, false); ++attempt) {
            const QStringList failures = zeltest::LogCapture::Texts().filter(QStringLiteral("Searching FAILED for ["));
            // A failure that says the list is still being built isn't final. Any other failure
            // line ends the waiting.
            if (!failures.isEmpty() && !failures.last().contains(QStringLiteral("still being built"))) break;
            // A failure is logged once a session, so the memory is cleared to get a new line from
            // the next attempt. With 100 attempts and a pause of 100 ms, the pauses add up to
            // about ten seconds at most.
            manager.ClearSearchCache(false);
            QThread::msleep(100);
        }
        EXPECT_EQ(name, c.requested);
        const QStringList failures = zeltest::LogCapture::Texts().filter(QStringLiteral("Searching FAILED for ["));
        ASSERT_FALSE(failures.isEmpty()) << c.requested.toStdString();
        // The last line is the one from after the walk ended; earlier ones may still report an
        // unfinished list.
        const QString& line = failures.last();
        EXPECT_TRUE(
            line.startsWith(QStringLiteral("Searching FAILED for [") + c.requested + QStringLiteral("] (looked in ")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("below [") + QFileInfo(c.requested).path() + QStringLiteral("/]")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(c.bound)) << line.toStdString();
        EXPECT_LE(countLines("Updating searchpath ["), 200) << "the folders beyond the first are counted, not listed";
    }

    TSearchPathManager manager;
    zeltest::LogCapture::Clear();
    // Four million letters plus the ending, far longer than file systems allow for a name.
    const QString huge = root.filePath(QString(4000000, u'x') + QStringLiteral(".png"));
    QString name = huge;
    EXPECT_FALSE(manager.SearchFile(name, true, false, false, false));
    EXPECT_EQ(name, huge);
    const QStringList lines = zeltest::LogCapture::Texts();
    // A single line shows that no search was started, as that would have logged lines of its own.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("(the name is too long for a file; not searched)")));
    // The line stays short although the name doesn't, so the log can't hold the name in full.
    EXPECT_LT(lines.first().size(), 1000);
}
