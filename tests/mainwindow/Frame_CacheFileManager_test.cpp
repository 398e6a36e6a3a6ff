// The cache-list frame on the file-information and thumbnail cache, driven
// through its controls: the entries it lists, sorting by the date of the last
// usage, a typed folder without its final separator, and deletion that
// removes the cache's thumbnail files only.

#include "mainwindow/Frame_CacheFile_Manager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/ZEL_MessageBox.h"
#include "project/CachedFileInfos_Manager.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the cache-list frame through real mouse and key events against a cache that is written to
// disk first. The fixture points data, media and thumbnail folders into one scoped root and
// replaces the message box with a recorder that answers yes. WriteStoredCache has to run before
// the manager loads, since the manager reads the list from the folder. The single test then
// carries one state forward: sorting, drawing, deletion and the folder change each build on the
// step before, so their order matters.
class CacheFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobals();
        // A German default locale gives day-first date texts, the case in which sorting by text
        // and sorting by date differ. It is process-wide, so TearDown sets it back.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QDir().mkpath(Media());
        QDir().mkpath(CacheFolder());
        TWindowLayerServices window;
        // No dialog blocks the run: the text is kept in Questions and the answer is yes. The
        // lambda captures this fixture, so TearDown must replace the services before the fixture
        // is destroyed.
        window.MessageBox = [this](const QString& Text, const QString&, int, int) {
            Questions << Text;
            return int(mrYes);
        };
        SetWindowLayerServices(window);
    }
    void TearDown() override {
        SetWindowLayerServices({});
        QLocale::setDefault(QLocale::c());
        // Runs while Root still exists, because members are destroyed only after TearDown.
        SaveGlobalSettings(false);
    }

    QString Media() const { return Root.filePath("media") + u'/'; }
    QString CacheFolder() const { return Root.filePath("thumbs") + u'/'; }
    // Gives a date as days since 30 December 1899, with 0.5 added for noon. Days(2025, 9, 20) is
    // 45920.5 and Days(2025, 10, 5) is 45935.5.
    static double Days(int Year, int Month, int Day) {
        return double(QDate(1899, 12, 30).daysTo(QDate(Year, Month, Day))) + 0.5;
    }

    // A failed ASSERT leaves only this function, not its caller: the failure is recorded and the
    // test goes on. The file is closed when the local QFile ends, so its bytes can be read once
    // Write returns.
    static void Write(const QString& Path, const QByteArray& Bytes) {
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << Path.toStdString();
        file.write(Bytes);
    }

    // A stored list of three images, each with its thumbnail file, used last
    // on dates whose day-first texts sort otherwise than the dates.
    void WriteStoredCache() {
        // By date the ascending order is b, a, c. As day-first text it would be a (05.10.), c
        // (12.11.), b (20.09.), so the two kinds of sorting can't be confused.
        struct {
            const char* Name;
            double LastAccess;
        } entries[] = {{"a.png", Days(2025, 10, 5)}, {"b.png", Days(2025, 9, 20)}, {"c.png", Days(2025, 11, 12)}};
        QString list = QStringLiteral("[Global]\r\nVersion=137\r\nNumberOfEntrys=3\r\n");
        int n = 0;
        for (const auto& e : entries) {
            const QString media = Media() + e.Name;
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::red);
            ASSERT_TRUE(image.save(media, "PNG"));
            // For a.png this gives ZEL_CT_a.png.jpg. The prefix must equal the one the test passes
            // to the manager, and the deletion checks spell out the same names.
            const QString thumb = QStringLiteral("ZEL_CT_") + e.Name + QStringLiteral(".jpg");
            Write(CacheFolder() + thumb, "jpeg");
            // %4 fills both LastAccess and LastUpdate. Without an L in the marker the number is
            // written with a period whatever the default locale is, so a.png gets 45935.500000 and
            // no German comma. NumAccess becomes 1, 2, 3 for a, b, c.
            list += QStringLiteral(
                        "[F%1]\r\nFile=%2\r\nNumAccess=%3\r\nLastAccess=%4\r\nLastUpdate=%4\r\n"
                        "Descr=40x30\r\nCachedFilename=%5\r\nWidth=40\r\nHeight=30\r\nType=1\r\n")
                        .arg(n)
                        .arg(media)
                        .arg(n + 1)
                        .arg(e.LastAccess, 0, 'f', 6)
                        .arg(thumb);
            ++n;
        }
        Write(CacheFolder() + "CachedFilesWithThumbs.ini", list.toUtf8());
    }

    // Reads the top-level rows from top to bottom, so the result also shows the current sort
    // order.
    static QStringList Column(const QTreeWidget* Tree, int Column) {
        QStringList texts;
        for (int i = 0; i < Tree->topLevelItemCount(); ++i) texts << Tree->topLevelItem(i)->text(Column);
        return texts;
    }
    static QStringList Names(const QStringList& Paths) {
        QStringList names;
        for (const QString& p : Paths) names << QFileInfo(p).fileName();
        return names;
    }
    // The header takes its mouse input on its viewport, so the click point is worked out in
    // viewport coordinates: the middle of the section.
    static void DoubleClickHeader(QTreeWidget* Tree, int Column) {
        QHeaderView* header = Tree->header();
        const QPoint at(header->sectionViewportPosition(Column) + header->sectionSize(Column) / 2,
                        header->height() / 2);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    zeltest::ScopedDataRoot Root;
    QStringList Questions;
};

TEST_F(CacheFrameTest, ListsSortsByLastUsageMovesToATypedFolderAndDeletesOnlyCacheFiles) {
    WriteStoredCache();
    const QString planted = CacheFolder() + "holiday.jpg";
    Write(planted, "user's own picture");
    // Declared before host, so it is destroyed after it: the frame, a child of host, is given a
    // pointer to this manager.
    TCachedFileInfosWithThumbsManager cache("CachedFilesWithThumbs", "ZEL_CT_");
    cache.SetCacheLocation(CacheFolder());
    cache.Load();
    ASSERT_EQ(cache.FileInfosCount(), 3);

    QWidget host;
    auto* frame = new TFrame_CacheFileManager(&host);
    (new QVBoxLayout(&host))->addWidget(frame);
    host.resize(900, 420);
    host.show();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return host.isVisible(); }));
    frame->AssignManager(&cache, true);
    QTreeWidget* tree = frame->VirtualStringTree_CachedFiles;
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_EQ(frame->GroupBox_CachedFiles->title(), "Cached files (3)");
    EXPECT_EQ(frame->Edit_CacheLocation->text(), CacheFolder());
    EXPECT_EQ(Column(tree, 4), QStringList({"40x30", "40x30", "40x30"}));
    EXPECT_EQ(Column(tree, 5), QStringList({"-", "-", "-"})) << "the media files are not the cache's";

    // "Last usage": by date, newest first, then reversed. Day-first texts
    // would put 20.09. between 12.11. and 05.10.
    DoubleClickHeader(tree, 0);
    EXPECT_EQ(tree->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(Names(Column(tree, 6)), QStringList({"c.png", "a.png", "b.png"}));
    DoubleClickHeader(tree, 0);
    EXPECT_EQ(Names(Column(tree, 6)), QStringList({"b.png", "a.png", "c.png"}));
    // "Num access" by value.
    DoubleClickHeader(tree, 2);
    EXPECT_EQ(Column(tree, 2), QStringList({"3", "2", "1"}));

    const QImage picture = host.grab().toImage();
    EXPECT_TRUE(picture.save(zeltest::screenshotPath("Frame_CacheFileManager")));
    // The header and the first row carry text: darker pixels than their
    // background.
    const auto hasInk = [&](const QRect& Area) {
        const QColor base = picture.pixelColor(Area.topLeft());
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            for (int x = Area.left(); x <= Area.right(); ++x)
                if (picture.pixelColor(x, y).lightness() + 60 < base.lightness()) return true;
        return false;
    };
    QHeaderView* header = tree->header();
    const QPoint headerAt = header->mapTo(&host, QPoint(header->sectionViewportPosition(0), 0));
    EXPECT_TRUE(hasInk(QRect(headerAt + QPoint(2, 2), QSize(header->sectionSize(0) - 4, header->height() - 4))));
    const QRect row = tree->visualItemRect(tree->topLevelItem(0));
    const QPoint rowAt = tree->viewport()->mapTo(&host, row.topLeft());
    EXPECT_TRUE(hasInk(QRect(rowAt + QPoint(1, 1), QSize(tree->columnWidth(0) - 2, row.height() - 2))));
    EXPECT_NE(picture.pixelColor(headerAt + QPoint(4, 1)), picture.pixelColor(rowAt + QPoint(4, row.height() / 2)))
        << "header and rows are drawn differently";

    // Delete the row of a.png: its thumbnail file goes, the picture and a
    // user's file in the cache folder stay.
    int rowOfA = -1;
    // The row is looked up because sorting has moved it: by access count the order is now c, b, a.
    // Without a match the index stays -1 and the next check ends the test.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(6).endsWith("a.png")) rowOfA = i;
    ASSERT_GE(rowOfA, 0);
    const QRect rectOfA = tree->visualItemRect(tree->topLevelItem(rowOfA));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rectOfA.center());
    // Called after the click, so that the menu item's state is checked with the row already
    // selected.
    frame->PopupMenu_FileListPopup();
    ASSERT_TRUE(frame->MI_DeleteselectedItems->isEnabled());
    frame->MI_DeleteselectedItems->trigger();
    // Comparing the whole list also proves that nothing earlier in the test asked a question.
    EXPECT_EQ(Questions, QStringList({"Really delete all selected cache-files from HD and cache-list?"}));
    EXPECT_FALSE(QFile::exists(CacheFolder() + "ZEL_CT_a.png.jpg"));
    EXPECT_TRUE(QFile::exists(CacheFolder() + "ZEL_CT_b.png.jpg"));
    EXPECT_TRUE(QFile::exists(Media() + "a.png"));
    EXPECT_TRUE(QFile::exists(planted));
    EXPECT_EQ(cache.FileInfosCount(), 2);
    EXPECT_EQ(frame->GroupBox_CachedFiles->title(), "Cached files (2)");

    // A folder typed without its final separator is that folder.
    const QString moved = Root.filePath("moved");
    QLineEdit* edit = frame->Edit_CacheLocation;
    edit->setFocus();
    // Selecting everything first makes the typed keys replace the old path instead of adding to
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, moved);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(cache.CacheLocation(), moved + u'/');
    EXPECT_EQ(edit->text(), moved + u'/');
    EXPECT_TRUE(QFile::exists(moved + "/CachedFilesWithThumbs.ini"));
    EXPECT_EQ(cache.FileInfosCount(), 2);
    EXPECT_TRUE(QFile::exists(planted)) << "a user's file stays where it was";
    EXPECT_TRUE(QFile::exists(Media() + "b.png"));
    // Typing the current folder changes nothing.
    edit->setText(moved);
    // setText moves no focus, so the exit handler is called directly. The text lacks the separator
    // that the stored location has, and the two must still count as the same folder.
    frame->Edit_CacheLocationExit();
    EXPECT_EQ(cache.CacheLocation(), moved + u'/');
    EXPECT_EQ(frame->GroupBox_CachedFiles->title(), "Cached files (2)");
}

}  // namespace
