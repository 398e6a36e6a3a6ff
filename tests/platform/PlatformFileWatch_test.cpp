// Change reports for watched files: what changes the file or its path is
// reported, other entries of the same folders are not.
#include "platform/PlatformFileWatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <sys/stat.h>

namespace {

// WriteOnly alone also truncates, so an existing file is rewritten in place and keeps its inode,
// while a new name adds an entry to the folder.
void WriteFile(const QString& Path, const QByteArray& Data) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

TEST(PlatformFileWatch, ReportsWhatChangesTheFileOrItsPathAndNothingElse) {
    // Change receives the temporary root; Reported is the answer expected from both Changed() and
    // the generation count.
    struct TCase {
        const char* Name;
        std::function<void(const QString& Root)> Change;
        bool Reported;
    } cases[] = {
        {"nothing", [](const QString&) {}, false},
        {"written", [](const QString& R) { WriteFile(R + "/site/page.html", "new"); }, true},
        {"permissions", [](const QString& R) { ::chmod(QFile::encodeName(R + "/site/page.html"), 0600); }, true},
        {"replaced",
         [](const QString& R) {
             // This first write alone is not reported, as the case "another file in its folder"
             // shows; the report has to come from the rename over page.html.
             WriteFile(R + "/site/other.html", "new");
             ::rename(QFile::encodeName(R + "/site/other.html"), QFile::encodeName(R + "/site/page.html"));
         },
         true},
        {"removed", [](const QString& R) { QFile::remove(R + "/site/page.html"); }, true},
        {"its folder renamed", [](const QString& R) { QDir(R).rename("site", "old"); }, true},
        {"another file in its folder", [](const QString& R) { WriteFile(R + "/site/other.html", "x"); }, false},
        {"another folder beside its own", [](const QString& R) { QDir(R).mkdir("more"); }, false},
    };
    // A new folder and a new watch for each case keep one case's events out of the next.
    for (const TCase& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(QDir(root.path()).mkdir("site"));
        WriteFile(root.path() + "/site/page.html", "old");
        TPlatformFileWatch watch;
        ASSERT_TRUE(watch.Add(root.path() + "/site/page.html")) << c.Name;
        // Read after Add, so that a difference later can come only from the change under test.
        const uint64_t generation = watch.Generation();
        c.Change(root.path());
        EXPECT_EQ(watch.Changed(), c.Reported) << c.Name;
        EXPECT_EQ(watch.Generation() != generation, c.Reported) << c.Name;
        // Reported once: the watches end with the report.
        EXPECT_FALSE(watch.Changed()) << c.Name;
    }
}

TEST(PlatformFileWatch, RefusesWhatItCannotWatchWhole) {
    QTemporaryDir root;
    TPlatformFileWatch watch;
    EXPECT_FALSE(watch.Add(QStringLiteral("relative/page.html")));
    EXPECT_FALSE(watch.Add(root.path() + "/missing.html"));
    EXPECT_FALSE(watch.Add(root.path() + "/../x.html"));
    // A refused Add must leave nothing behind that reports, even if it failed partway along the
    // path.
    EXPECT_FALSE(watch.Changed());
}

}  // namespace
