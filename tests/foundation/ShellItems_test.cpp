/*
 * Tests shell items made from file names and special folder ids, the conversion of date and time
 * to file time, and the list of computers on the network. The item tests work on real files,
 * folders and symbolic links in a temporary folder. The network tests replace the source of names
 * with a lambda or a fake DNS-SD daemon and follow what happens through the captured log. The log
 * callback is global, so captured lines are cleared before a test counts or compares them.
 */
#include "foundation/ShellItems.h"

#include "foundation/Global_Log.h"
#include "platform/PlatformDnsSd.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <stdexcept>

namespace {

// "Source: Text" of every line.
QStringList LogLines() {
    QStringList lines;
    for (const zeltest::LoggedLine& line : zeltest::LogCapture::Lines()) lines << line.Source + ": " + line.Text;
    return lines;
}

class ShellItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        zeltest::LogCapture::Clear();
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing gives the file its length without writing any data.
        ASSERT_TRUE(f.resize(5000000));
    }

    // The capitals in the extension are needed: FileType must answer in lower case, and the lookup
    // with a differently spelled name must find this spelling.
    QString file() const { return m_dir.filePath("Data.TXT"); }

    QTemporaryDir m_dir;
};

TEST_F(ShellItemsTest, FileFacts) {
    const auto item = TNamespace::CreateFromFileName(file());
    EXPECT_FALSE(item->OffLine());
    EXPECT_TRUE(item->Filesystem());
    EXPECT_FALSE(item->Folder());
    EXPECT_FALSE(item->Link());
    EXPECT_EQ(item->NameForParsing(), file());
    EXPECT_EQ(item->FileType(), ".txt");
    EXPECT_EQ(item->SizeOfFileInt64(), 5000000);
    // 5000000 / 1024 is 4882.8; the fraction is cut and the thousands are separated by a dot.
    EXPECT_EQ(item->SizeOfFileKB_Str(), "4.882 KB");
    EXPECT_EQ(item->LastWriteTimeRaw(), TNamespace::ConvertDateTimeToFileTime(item->LastWriteTime(), true));
    EXPECT_GT(item->LastWriteTimeRaw(), 0);

    // a folder is an item of its own kind, not a file
    const auto folder = TNamespace::CreateFromFileName(m_dir.path());
    EXPECT_FALSE(folder->OffLine());
    EXPECT_TRUE(folder->Folder());
    EXPECT_FALSE(folder->Filesystem());
}

TEST_F(ShellItemsTest, NamesAreReadAsStored) {
    // a missing file still gives an item
    const auto missing = TNamespace::CreateFromFileName(m_dir.filePath("missing.txt"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->OffLine());
    EXPECT_FALSE(missing->Filesystem());

    // a stored path with "\", a drive letter and another case finds the file as spelled on disk
    const QString stored = "C:" + m_dir.filePath("data.txt").replace('/', '\\');
    EXPECT_EQ(TNamespace::CreateFromFileName(stored)->NameForParsing(), file());

    // a relative name of an existing file is made absolute
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    const auto relative = TNamespace::CreateFromFileName("Data.TXT");
    // The current folder belongs to the whole process and is set back at once. The checks after it
    // therefore show that the name was made absolute when the item was created.
    QDir::setCurrent(previous);
    EXPECT_EQ(relative->NameForParsing(), file());
    EXPECT_TRUE(relative->Filesystem());
}

TEST_F(ShellItemsTest, ShortcutsAreLinks) {
    const QString links = m_dir.filePath("links");
    ASSERT_TRUE(QDir().mkdir(links));
    const auto item = TNamespace::CreateFromFileName(file());
    ASSERT_TRUE(item->AddLinkTo(links));
    // The link bears the plain name of its target, with no extension added.
    const QString linkName = links + "/Data.TXT";

    const auto link = TNamespace::CreateFromFileName(linkName);
    EXPECT_TRUE(link->Link());
    EXPECT_EQ(link->LinkInfo().FullPathAndNameOfLinkFile, linkName);
    EXPECT_EQ(link->LinkInfo().FullPathAndNameOfFileToExecute, file());
    // The size is that of the target, not of the link itself.
    EXPECT_EQ(link->LinkInfo().FindData.FileSize, 5000000u);

    // adding the same shortcut again keeps it; a real file of that name is never replaced
    EXPECT_TRUE(item->AddLinkTo(links));
    EXPECT_TRUE(LogLines().isEmpty());
    const QString other = m_dir.filePath("other/Data.TXT");
    ASSERT_TRUE(QDir().mkdir(m_dir.filePath("other")));
    {
        // The inner block closes the file, so its four bytes are on disk before the size is
        // checked below.
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    EXPECT_FALSE(item->AddLinkTo(m_dir.filePath("other")));
    EXPECT_FALSE(QFileInfo(other).isSymLink());
    EXPECT_EQ(QFileInfo(other).size(), 4);
    EXPECT_FALSE(item->AddLinkTo(m_dir.filePath("nowhere")));
    // One line for the name that was taken and one for the folder that does not exist; the
    // successful calls before them logged nothing.
    ASSERT_EQ(LogLines().size(), 2);
    EXPECT_TRUE(LogLines()[0].startsWith("Global: TNamespace.AddLinkTo exception")) << LogLines()[0].toStdString();

    // a folder gets a shortcut too
    const auto folder = TNamespace::CreateFromFileName(m_dir.filePath("other/"));
    ASSERT_TRUE(folder->AddLinkTo(links));
    EXPECT_TRUE(QFileInfo(links + "/other").isSymLink());
    EXPECT_TRUE(TNamespace::CreateFromFileName(links + "/other")->Folder());
}

TEST_F(ShellItemsTest, SpecialFolders) {
    const auto home = TNamespace::CreateFromSpecialNameSpace(CSIDL_PROFILE);
    EXPECT_FALSE(home->OffLine());
    EXPECT_TRUE(home->Folder());
    EXPECT_EQ(home->NameForParsing(), QDir::homePath());

    // An id without a local folder and one that is not known both give an item that is offline,
    // never a null result.
    for (int none : {int(CSIDL_NETWORK), 0x7FFF}) {
        const auto item = TNamespace::CreateFromSpecialNameSpace(none);
        EXPECT_TRUE(item->OffLine());
        EXPECT_FALSE(item->Filesystem());
    }
}

TEST(ShellItems, DateTimeToFileTime) {
    struct Case {
        QDateTime Time;
        bool Local;
        int64_t Expected;
    };
    // File time counts steps of 100 ns from the start of 1601, so 1970 lies at 116444736000000000
    // and one millisecond is 10000. An invalid time or one before 1601 gives 0. With Local set,
    // the wall-clock time is read in the zone of the system, which is why that expected value is
    // computed and not written as a number.
    const QDate epoch(1970, 1, 1);
    const Case cases[] = {
        {QDateTime(epoch, QTime(0, 0), Qt::UTC), false, 116444736000000000LL},
        // the wall-clock time counts, not the time zone the value carries
        {QDateTime(epoch, QTime(0, 0), Qt::LocalTime), false, 116444736000000000LL},
        {QDateTime(QDate(1601, 1, 1), QTime(0, 0, 0, 1), Qt::UTC), false, 10000},
        {QDateTime(epoch, QTime(0, 0), Qt::UTC), true,
         QDateTime(epoch, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() * 10000 + 116444736000000000LL},
        {QDateTime(), true, 0},
        {QDateTime(QDate(1500, 6, 1), QTime(12, 0), Qt::UTC), false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNamespace::ConvertDateTimeToFileTime(c.Time, c.Local), c.Expected)
            << c.Time.toString().toStdString();
}

TEST(ShellItems, NetworkNeighborhood) {
    zeltest::LogCapture::Clear();
    SetGlobalLogCallback(&zeltest::LogCapture::Record);
    QStringList offered{"beta", "Alpha", "ALPHA", "", "gamma"};
    // The lambda holds offered by reference, so the change further down reaches the next Refresh.
    TNetworkNeighborhood neighborhood([&offered] { return offered; });
    EXPECT_TRUE(neighborhood.NeighborhoodAvailable());
    QStringList items{"kept"};
    neighborhood.ListComputers(items);
    // The list is appended to what the caller passed in, sorted without regard to case. "ALPHA"
    // counts as a repeat of "Alpha", and the empty name is dropped.
    EXPECT_EQ(items, QStringList({"kept", "Alpha", "beta", "gamma"}));
    EXPECT_EQ(LogLines().first(), "Global: NetworkNeighborhood.Refresh...");
    EXPECT_TRUE(LogLines().contains("Global: NetworkNeighborhood.Refresh.Examine: ALPHA"));
    // Every examined name is logged, but only the three that were kept have an Add line.
    EXPECT_EQ(LogLines().filter("Refresh.Add: ").size(), 3);
    EXPECT_EQ(LogLines().last(), "Global: NetworkNeighborhood.Refresh...OK");

    // a failing enumeration empties the list and is reported
    zeltest::LogCapture::Clear();
    // The exception must not leave the class: it ends as a log line, an empty list and an answer
    // of not available.
    TNetworkNeighborhood failing([]() -> QStringList { throw std::runtime_error("no name service"); });
    EXPECT_FALSE(failing.NeighborhoodAvailable());
    QStringList none;
    failing.ListComputers(none);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(LogLines().contains("Global: NetworkNeighborhood.Refresh exception: no name service"));

    offered = {"delta"};
    neighborhood.Refresh();
    items.clear();
    neighborhood.ListComputers(items);
    // A refresh replaces the earlier names instead of adding to them.
    EXPECT_EQ(items, QStringList({"delta"}));
}

// A DNS-SD daemon as the browser sees it: the hosts it announces, or none
// running.
struct FakeDnsSd : TPlatformDnsSd {
    QStringList hosts;
    // Set by the test while a browse runs on the browser's thread.
    std::atomic<bool> running{true};
    // Counted on the browser's thread and read by the test, hence atomic.
    std::atomic<int> browses{0};
    QStringList askedTypes;
    // Without a daemon the list is emptied and the reason goes into Error, which the log line
    // checked below repeats in brackets.
    bool BrowseHosts(const QStringList& Types, int, QStringList& Hosts, QString& Error) override {
        ++browses;
        askedTypes = Types;
        Hosts = running ? hosts : QStringList();
        if (!running) Error = QStringLiteral("Daemon not running");
        return running;
    }
};

TEST(ShellItems, LanComputersJoinTheHostDatabaseAndAMissingDaemonIsLoggedOnce) {
    zeltest::LogCapture capture;
    auto owned = std::make_unique<FakeDnsSd>();
    // Taken before ownership moves to the browser. Moving the pointer leaves the object where it
    // is, so the reference holds as long as the browser lives.
    FakeDnsSd& dnsSd = *owned;
    dnsSd.hosts = {"studio-pc.local", "nas.local"};
    TLanComputerBrowser browser(std::move(owned));
    // The host database depends on the machine, so results are compared relative to it.
    const QStringList hostDatabase = BrowseHostDatabase();

    // The first browse waits for the LAN's answer.
    EXPECT_EQ(browser.Browse(), hostDatabase + QStringList({"studio-pc.local", "nas.local"}));
    EXPECT_TRUE(dnsSd.askedTypes.contains("_workstation._tcp"));
    EXPECT_TRUE(dnsSd.askedTypes.contains("_smb._tcp"));
    TNetworkNeighborhood neighborhood([&browser] { return browser.Browse(); });
    QStringList items;
    neighborhood.ListComputers(items);
    EXPECT_TRUE(items.contains("studio-pc.local"));
    EXPECT_TRUE(items.contains("nas.local"));

    // The daemon goes away: later browses answer the host database and say
    // so once.
    dnsSd.running = false;
    // A browse may still answer with names found earlier, so the test asks again until only the
    // host database is left.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return browser.Browse() == hostDatabase; }));
    const int browses = dnsSd.browses;
    // Two more browses without a daemon give a repeated message the chance to appear; only then
    // does the count of one below mean anything.
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        neighborhood.Refresh();
        return dnsSd.browses >= browses + 2;
    }));
    // The host database still answers, so a missing daemon does not make the neighbourhood
    // unavailable.
    EXPECT_TRUE(neighborhood.NeighborhoodAvailable());
    EXPECT_EQ(zeltest::LogCapture::CountContaining("no DNS-SD service on this machine (Daemon not running)"), 1);
}

TEST(ShellItems, WithoutADaemonTheSystemBrowserFailsAtOnceWithItsReason) {
    const QByteArray old = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // No socket exists at this path, so connecting to the system bus fails even on a machine where
    // a daemon runs.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/mirevo-system-bus");
    // Filled beforehand to show that a failed browse empties the list.
    QStringList hosts{"stale"};
    QString error;
    EXPECT_FALSE(NewPlatformDnsSd()->BrowseHosts(TLanComputerBrowser::ComputerServiceTypes(), 60000, hosts, error));
    EXPECT_TRUE(hosts.isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // qgetenv gives a null array for an unset variable, which has to be removed again and not set
    // to an empty text.
    if (old.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", old);
}

}  // namespace
