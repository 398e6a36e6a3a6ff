#include "foundation/FindFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// root/  .hidden.ini  A.INI  b.txt  readonly.ini (read-only)  pipe (fifo)
//        loop -> root   .hiddendir/f.ini   sub1/c.ini   sub1/deeper/d.ini   sub2/e.ini
class FindFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* folder : {".hiddendir", "sub1/deeper", "sub2"}) ASSERT_TRUE(QDir(path()).mkpath(folder));
        write(".hidden.ini", 3);
        write("A.INI", 5);
        write("b.txt", 10);
        write("readonly.ini", 7);
        write(".hiddendir/f.ini", 1);
        write("sub1/c.ini", 1);
        write("sub1/deeper/d.ini", 1);
        write("sub2/e.ini", 1);
        QFile::setPermissions(path() + "/readonly.ini", QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path() + "/pipe").constData(), 0644), 0);
        ASSERT_TRUE(QFile::link(path(), path() + "/loop"));
    }

    QString path() const { return m_root.path(); }

    void write(const QString& Name, int Size) {
        QFile f(path() + '/' + Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(Size, 'x'));
    }

    // The found names relative to the root.
    QStringList relative(const TFindFile& Finder) const {
        QStringList names;
        for (const QString& name : Finder.Files()) names << name.mid(path().size() + 1);
        return names;
    }

    QTemporaryDir m_root;
};

TEST_F(FindFileTest, MaskAndAttributes) {
    struct Case {
        const char* Filter;
        TAttrOptions Attributes;
        bool Recurse;
        QStringList Expected;
    };
    const TAttrOptions defaults = ffReadOnly | ffHidden | ffSystem | ffArchive;
    const Case cases[] = {
        // read-only files are normal files; hidden ones need the hidden attribute
        {"*.ini", defaults, false, {".hidden.ini", "A.INI", "readonly.ini"}},
        {"*.ini", ffArchive, false, {"A.INI", "readonly.ini"}},
        {"?.txt", ffArchive, false, {"b.txt"}},
        // "*.*" matches every name; folders only with the folder attribute, the pipe only as system entry
        {"*.*", ffArchive, false, {"A.INI", "b.txt", "readonly.ini"}},
        {"*.*", ffArchive | ffSystem, false, {"A.INI", "b.txt", "pipe", "readonly.ini"}},
        {"*", ffDirectory, false, {"A.INI", "b.txt", "loop", "readonly.ini", "sub1", "sub2"}},
        // breadth first: the start folder, then each level; hidden folders are searched, the link
        // back to the start folder is not searched again
        {"*.ini",
         defaults,
         true,
         {".hidden.ini", "A.INI", "readonly.ini", ".hiddendir/f.ini", "sub1/c.ini", "sub2/e.ini", "sub1/deeper/d.ini"}},
    };
    for (const Case& c : cases) {
        TFindFile finder;
        finder.Directory = path();
        finder.Filter = c.Filter;
        finder.Attributes = c.Attributes;
        finder.Recurse = c.Recurse;
        finder.Execute();
        EXPECT_EQ(relative(finder), c.Expected) << c.Filter << " " << c.Attributes << " " << c.Recurse;
    }
}

TEST_F(FindFileTest, TotalsAndStoredPath) {
    TFindFile finder;
    // a stored path with "\" and a drive letter names the same folder
    finder.Directory = "C:" + QString(path()).replace('/', '\\');
    finder.Filter = "*";
    finder.Attributes = ffArchive | ffHidden | ffDirectory;
    finder.Execute();
    EXPECT_EQ(relative(finder),
              QStringList({".hidden.ini", ".hiddendir", "A.INI", "b.txt", "loop", "readonly.ini", "sub1", "sub2"}));
    // folders with more than the folder attribute (hidden) count as files
    EXPECT_EQ(finder.TotalDir(), 3);
    EXPECT_EQ(finder.TotalFile(), 5);
    EXPECT_EQ(finder.TotalSpace(), 3 + 5 + 10 + 7);
    EXPECT_TRUE(finder.Files().first().startsWith(path() + "/"));
}

TEST_F(FindFileTest, EventsAndAbort) {
    TFindFile finder;
    QStringList calls;
    finder.BeforeExecute = [&](TFindFile*) { calls << "before"; };
    finder.AfterExecute = [&](TFindFile*) { calls << "after"; };
    finder.OnNewPath = [&](TFindFile*, const QString& NewPath, bool& Abort) {
        calls << NewPath.mid(path().size());
        Abort = calls.size() == 3;
    };

    // nothing is searched without a folder, the events still come
    finder.Execute();
    EXPECT_EQ(calls, QStringList({"before", "after"}));

    calls.clear();
    finder.SetFiles({"stale"});
    finder.Directory = path();
    finder.Filter = "*.ini";
    finder.Recurse = true;
    finder.Execute();
    EXPECT_EQ(calls, QStringList({"before", "/", "/.hiddendir/", "after"}));
    EXPECT_EQ(relative(finder), QStringList({".hidden.ini", "A.INI", "readonly.ini"}));
}

}  // namespace
