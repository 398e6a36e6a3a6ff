// The "Caching" page and its cache-list frames on real caches: lazy loading
// with the refresh flags, the frame's list, selection, sorting and deletion,
// the thumbnail settings as the manager keeps them, the streams of
// "Re-create selected" and the drives for audio graphic data.

#include "mainwindow/GlobalSettings_PageCaching.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/ZEL_MessageBox.h"
#include "mainwindow/Frame_CacheFile_Manager.h"
#include "mainwindow/GlobalSettings_Pages.h"
#include "project/CachedFile_Manager.h"
#include "services/AudioServices.h"
#include "services/SceneObjectsServices.h"
#include "services/VideoServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/GlobalMedia_Settings.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The number in the last pair of brackets, right before the extension, is the stream:
// "VGD_a[7]b.mp4[3].vgd" gives 3, not 7. One to four digits are taken, so 1234 counts while 12345
// gives 0. Empty brackets, letters and names without brackets give 0 as well, so 0 also stands for
// a name that carries no usable number.
TEST(CachingPageStreams, StreamIndexFromCacheFileName) {
    struct {
        const char* Name;
        int Stream;
    } cases[] = {
        {"VGD_movie.mp4[2].vgd", 2},     {"VGD_movie.mp4[1234].vgd", 1234}, {"VGD_movie.mp4[123456].vgd", 0},
        {"VGD_movie.mp4[12345].vgd", 0}, {"VGD_movie.mp4[].vgd", 0},        {"VGD_movie.mp4[x].vgd", 0},
        {"VGD_a[7]b.mp4[3].vgd", 3},     {"VGD_movie.mp4.vgd", 0},          {"VGD_[4].vgd.part[9].vgd", 9},
    };
    // The name is printed on failure, since the two numbers alone would not tell which row went
    // wrong.
    for (const auto& c : cases) EXPECT_EQ(VideoGraphicDataStreamIndex(c.Name), c.Stream) << c.Name;
}

// Two real cache managers work in a temporary folder, and the page reaches them only through the
// service functions set in SetUp. Those functions capture the fixture, and what the page asks of
// them lands in Thumbnails, Recreated and Questions, where the tests read it.
class CachingPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobals();
        Video = std::make_unique<TCachedFileAccessManager>("VideoGraphicDataFiles", "VGD_");
        Video->SetCacheLocation(Root.filePath("vgd"));
        Audio = std::make_unique<TCachedFileAccessManager>("AudioGraphicDataFiles", "AGD_");
        Audio->SetCacheLocation(Root.filePath("agd"));

        TVideoServices video;
        // Hands out a plain pointer; the fixture keeps ownership, so a page must not outlive the
        // test body.
        video.VideoGraphicDataCache = [this] { return Video.get(); };
        video.VideoThumbnailSettings = [this] { return std::optional(Thumbnails); };
        // Clamps as the thumbnail reader manager does.
        video.SetVideoThumbnailSettings = [this](const TVideoThumbnailSettings& S) {
            Thumbnails = {std::clamp(S.Height, 32, 256), std::clamp(S.Quality, 0, 100), S.Jpeg};
            return std::optional(Thumbnails);
        };
        // Only notes the request; no video file is opened, so the sources need not exist.
        video.RecreateVideoGraphicData = [this](const QString& Source, int Stream) {
            Recreated.push_back({Source, Stream});
        };
        SetVideoServices(video);
        TAudioServices audio;
        audio.AudioGraphicDataCache = [this] { return Audio.get(); };
        SetAudioServices(audio);
        TWindowLayerServices window;
        // Answers every question with yes at once. A real message box would wait for a user and
        // stop the test.
        window.MessageBox = [this](const QString& Text, const QString&, int, int) {
            Questions << Text;
            return int(mrYes);
        };
        SetWindowLayerServices(window);
    }
    void TearDown() override {
        // Empty services replace the functions that hold a pointer to this fixture. This has to
        // happen before the fixture and its caches are destroyed.
        SetVideoServices({});
        SetAudioServices({});
        SetWindowLayerServices({});
    }

    // A cache file of Size bytes for a source, registered Accesses times.
    QString AddEntry(TCachedFileAccessManager& Cache, const QString& Name, qint64 Size, int Accesses = 1) {
        // Folder and name are joined without a separator, so this relies on CacheLocation() ending
        // in one.
        const QString path = Cache.CacheLocation() + Name;
        QFile file(path);
        // EXPECT is used because an ASSERT cannot return from a function that yields a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Gives the file its length without writing any content; the list shows only the size.
        EXPECT_TRUE(file.resize(Size));
        file.close();
        // The file already exists in its full size when the manager looks at it, because the size
        // column is tested later.
        EXPECT_TRUE(Cache.GetFileInfos(path, true));
        // The source path is made from the cache name: "VGD_a.mp4[2].vgd" gets
        // "/media/VGD_a.mp4[2].vgd.mp4". The re-create test expects exactly these paths.
        for (int i = 0; i < Accesses; ++i)
            Cache.RegisterFileAccess(path, QStringLiteral("/media/") + Name + QStringLiteral(".mp4"), QString());
        return path;
    }
    // Reads from top to bottom, so the result also tells the sort order of the rows.
    static QStringList Column(const QTreeWidget* Tree, int Column) {
        QStringList texts;
        for (int i = 0; i < Tree->topLevelItemCount(); ++i) texts << Tree->topLevelItem(i)->text(Column);
        return texts;
    }

    // Declared before the managers, so it is destroyed after them and their cache folders last as
    // long as they do.
    zeltest::ScopedDataRoot Root;
    std::unique_ptr<TCachedFileAccessManager> Video;
    std::unique_ptr<TCachedFileAccessManager> Audio;
    TVideoThumbnailSettings Thumbnails{96, 80, true};
    std::vector<std::pair<QString, int>> Recreated;
    QStringList Questions;
};

TEST_F(CachingPageTest, ThumbnailSettingsShowWhatTheManagerKept) {
    TGlobalSettingsPage_Caching page;
    // The sub-page is chosen before the page is shown, so it is the one in front when the page
    // first appears.
    page.PageControl_Caching->setCurrentWidget(page.TabSheet_Caching_VideoGraphicData);
    page.show();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return page.isVisible(); }));
    QLineEdit* height = page.MouseUpDownEdit_VGD_Thumbnail_Height;
    QLineEdit* quality = page.MouseUpDownEdit_VGD_Thumbnail_Quality;
    EXPECT_EQ(height->text(), "96");
    EXPECT_EQ(quality->text(), "80");
    EXPECT_TRUE(page.scButton_VGD_Thumbnail_Type_JPG->isChecked());
    // The rows build on each other and must keep their order: "abc" is no number and brings back
    // the 256 that the row before it left. The other rows show the limits 32 to 256 for the height
    // and 0 to 100 for the quality.
    struct {
        QLineEdit* Edit;
        const char* Typed;
        const char* Shown;
    } cases[] = {{height, "20", "32"},    {height, "300", "256"}, {height, "abc", "256"}, {height, "100", "100"},
                 {quality, "150", "100"}, {quality, "-5", "0"},   {quality, "", "0"},     {quality, "55", "55"}};
    for (const auto& c : cases) {
        c.Edit->setText(c.Typed);
        // setText does not count as leaving the edit, so the exit handler is called by hand with
        // the edit it is meant for.
        page.MouseUpDownEdit_VGD_Thumbnail_Settings_Exit(c.Edit);
        EXPECT_EQ(c.Edit->text(), c.Shown) << c.Typed;
    }
    // The last row of each edit, 100 and 55, is what the manager must hold in the end, besides
    // what the edits show.
    EXPECT_EQ(Thumbnails.Height, 100);
    EXPECT_EQ(Thumbnails.Quality, 55);

    // PNG: the quality edit is off and the manager makes PNG thumbnails.
    page.scButton_VGD_Thumbnail_Type_JPG->click();
    EXPECT_FALSE(Thumbnails.Jpeg);
    EXPECT_FALSE(quality->isEnabled());
    page.scButton_VGD_Thumbnail_Type_JPG->click();
    EXPECT_TRUE(Thumbnails.Jpeg);
    EXPECT_TRUE(quality->isEnabled());
}

TEST_F(CachingPageTest, ListsLoadLazilyAndReCreateUsesTheStreamOfTheName) {
    // The sizes make a sort by number differ from one by text: 1, 4 and 20 KB in order of size,
    // but "1 KB", "20 KB", "4 KB" in order of letters.
    AddEntry(*Video, "VGD_a.mp4[2].vgd", 4096, 3);
    AddEntry(*Video, "VGD_b.mp4[123456].vgd", 20480, 1);
    AddEntry(*Video, "VGD_c.mp4.vgd", 1024, 2);

    QTabWidget tabs;
    auto* sheet = new QWidget;
    tabs.addTab(sheet, "Caching");
    const TGlobalSettingsPages pages = AddGlobalSettingsPages(nullptr, sheet, nullptr);
    ASSERT_NE(pages.Caching, nullptr);
    TGlobalSettingsPage_Caching& page = *pages.Caching;
    page.PageControl_Caching->setCurrentWidget(page.TabSheet_Caching_VideoGraphicData);
    tabs.resize(900, 600);
    page.DialogOpened();
    tabs.show();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return page.isVisible(); }));
    TFrame_CacheFileManager* frame = page.Frame_CacheFileManager_VideoGraphicDataFiles;
    QTreeWidget* tree = frame->VirtualStringTree_CachedFiles;
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_EQ(frame->GroupBox_CachedFiles->title(), "Cached files (3)");
    EXPECT_EQ(frame->Edit_CacheLocation->text(), Video->CacheLocation());
    // By now the list has been loaded, which clears the flag. While it stays cleared, going to
    // another sub-page and back does not load again.
    EXPECT_FALSE(page.Refresh_VideoGraphiData);

    // "Size" double-clicked twice: by size, then reversed.
    frame->VirtualStringTree_CachedFilesHeaderDblClick(3);
    EXPECT_EQ(Column(tree, 3), QStringList({"1 KB", "4 KB", "20 KB"}));
    frame->VirtualStringTree_CachedFilesHeaderDblClick(3);
    EXPECT_EQ(Column(tree, 3), QStringList({"20 KB", "4 KB", "1 KB"}));

    // A new entry shows only once the dialog was opened again.
    AddEntry(*Video, "VGD_d.mp4[1].vgd", 2048);
    page.PageControl_Caching->setCurrentWidget(page.TabSheet_GraphicDataSources);
    page.PageControl_Caching->setCurrentWidget(page.TabSheet_Caching_VideoGraphicData);
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    page.DialogOpened();
    EXPECT_EQ(tree->topLevelItemCount(), 4);

    tree->selectAll();
    // Collects the selected entries into a list that GetSelectedFI reads by index. With four
    // entries the valid indexes are 0 to 3, so 4 and -1 both give null.
    ASSERT_TRUE(frame->CalcSelectedFIs());
    EXPECT_EQ(frame->GetSelectedFIsCount(), 4);
    EXPECT_EQ(frame->GetSelectedFI(4), nullptr);
    EXPECT_EQ(frame->GetSelectedFI(-1), nullptr);
    // The list collected above is released before the button runs, so the count of 0 further down
    // speaks for the button's own selection.
    frame->ReleaseSelectedFIs();
    page.scButton_VGD_Thumbnai_Selected_ReCreate->click();
    // The requests come in the order of the rows, which the sorting above has changed, so they are
    // sorted before the comparison.
    std::sort(Recreated.begin(), Recreated.end());
    // The stream comes from the cache file name: [2] gives 2 and [1] gives 1, while the six digits
    // of [123456] and the name without brackets both give 0.
    const std::vector<std::pair<QString, int>> expected = {{"/media/VGD_a.mp4[2].vgd.mp4", 2},
                                                           {"/media/VGD_b.mp4[123456].vgd.mp4", 0},
                                                           {"/media/VGD_c.mp4.vgd.mp4", 0},
                                                           {"/media/VGD_d.mp4[1].vgd.mp4", 1}};
    EXPECT_EQ(Recreated, expected);
    EXPECT_EQ(frame->GetSelectedFIsCount(), 0) << "the selection is released";
    EXPECT_EQ(tree->topLevelItemCount(), 4) << "the list is reloaded";

    const QImage picture = tabs.grab().toImage();
    EXPECT_TRUE(picture.save(zeltest::screenshotPath("GlobalSettings_PageCaching")));
    // A picture of one flat colour would mean that nothing was painted, so a single sampled pixel
    // unlike the top left one is enough.
    bool varied = false;
    for (int y = 0; y < picture.height() && !varied; y += 3)
        for (int x = 0; x < picture.width() && !varied; x += 3) varied = picture.pixel(x, y) != picture.pixel(0, 0);
    EXPECT_TRUE(varied);
}

TEST_F(CachingPageTest, DeletingSelectedEntriesRemovesTheirFiles) {
    const QString kept = AddEntry(*Audio, "AGD_keep.agd", 1024);
    const QString gone = AddEntry(*Audio, "AGD_gone.agd", 2048);
    TGlobalSettingsPage_Caching page;
    page.PageControl_Caching->setCurrentWidget(page.TabSheet_Caching_AudioGraphicData);
    page.show();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return page.isVisible(); }));
    TFrame_CacheFileManager* frame = page.Frame_CacheFileManager_AudioGraphicDataFiles;
    QTreeWidget* tree = frame->VirtualStringTree_CachedFiles;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // The row is picked by the file name in column 5, because the order of the rows is not part of
    // this test.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setSelected(tree->topLevelItem(i)->text(5) == "AGD_gone.agd");
    // Called by hand as if the menu were opening. The item must be enabled afterwards, since
    // trigger() does nothing on a disabled action.
    frame->PopupMenu_FileListPopup();
    EXPECT_TRUE(frame->MI_DeleteselectedItems->isEnabled());
    frame->MI_DeleteselectedItems->trigger();
    EXPECT_EQ(Questions, QStringList({"Really delete all selected cache-files from HD and cache-list?"}));
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(QFile::exists(kept));
    // A deletion has to reach the disk, the manager's list, the tree and the count in the title;
    // the entry that was not selected stays in all of them.
    EXPECT_EQ(Audio->FileInfosCount(), 1);
    EXPECT_EQ(Column(tree, 5), QStringList({"AGD_keep.agd"}));
    EXPECT_EQ(frame->GroupBox_CachedFiles->title(), "Cached files (1)");
}

TEST_F(CachingPageTest, UnsetCachesLeaveTheirFramesEmptyAndDrivesFollowTheMediaManager) {
    // Takes away the video functions that SetUp installed, so the page finds no video cache
    // although the fixture still owns one.
    SetVideoServices({});
    TGlobalMediaManager media(false);
    // The global points to a local object here, so it is set back to null at the end of the test,
    // before that object is destroyed.
    GlobalMediaManager = &media;
    media.DrivesList_Update();
    TGlobalSettingsPage_Caching page;
    page.PageControl_Caching->setCurrentWidget(page.TabSheet_Caching_VideoGraphicData);
    page.show();
    page.DialogOpened();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return page.isVisible(); }));
    EXPECT_FALSE(page.Frame_CacheFileManager_VideoGraphicDataFiles->isEnabled());
    EXPECT_FALSE(page.MouseUpDownEdit_VGD_Thumbnail_Height->isEnabled());
    page.PageControl_Caching->setCurrentWidget(page.TabSheet_Caching_CacheFiles_ExplorerViewer);
    // The fixture provides no cache for this frame at all, so it is disabled too. Its size column
    // has a title of its own, which is there even without a cache.
    EXPECT_FALSE(page.Frame_CacheFileManager_FileInformations->isEnabled());
    EXPECT_EQ(page.Frame_CacheFileManager_FileInformations->VirtualStringTree_CachedFiles->headerItem()->text(3),
              "Size (source)");

    // One check box per drive; a check goes to the manager at once.
    QListWidget* drives = page.CheckListBox_AudioGraphicDataSources;
    ASSERT_EQ(drives->count(), int(media.DrivesList().size()));
    // Row 3 is used next, so there must be at least four drives.
    ASSERT_GT(drives->count(), 3);
    // Row 3 is drive D:, with A: as row 0. The present state is read first and then turned round,
    // so the test works whichever way the drive starts.
    const bool wasAllowed = media.AudioGraphicData_AllowedDrive(QStringLiteral("D:\\"));
    drives->item(3)->setCheckState(wasAllowed ? Qt::Unchecked : Qt::Checked);
    EXPECT_NE(media.AudioGraphicData_AllowedDrive(QStringLiteral("D:\\")), wasAllowed);
    page.Button_AudioGraphicDataSources_DefaultClick();
    TDriveCheckList defaults;
    // The manager fills a plain list with its own defaults, and the check boxes must match it row
    // by row.
    media.AudioGraphicData_DrivesListToCheckListBox(&defaults);
    for (int i = 0; i < drives->count(); ++i)
        EXPECT_EQ(drives->item(i)->checkState() == Qt::Checked, defaults.Checked[i]) << i;
    GlobalMediaManager = nullptr;
}

}  // namespace
