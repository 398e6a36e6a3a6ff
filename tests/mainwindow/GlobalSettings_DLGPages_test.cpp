// The "Associations", "Caching" and "Filters and codecs" pages inside the
// global settings dialog opened from the main window's Project menu: filled
// when it opens, a cache sub-page chosen by name loads its list, an edited
// unused-filter list is stored by OK without refilling the page, and
// pictures of the three pages.

#include "mainwindow/MainWindowTestFixture.h"

#include "foundation/Global_DataFolders.h"
#include "mainwindow/Frame_CacheFile_Manager.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "mainwindow/GlobalSettings_PageAssociations.h"
#include "mainwindow/GlobalSettings_PageCaching.h"
#include "mainwindow/GlobalSettings_PageFilters.h"
#include "project/CachedFile_Manager.h"
#include "project/SearchPath_Manager.h"
#include "services/MainWindowServices.h"
#include "services/MediaSourcesServices.h"
#include "services/VideoServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>

using namespace mainwindowtest;

namespace {

class GlobalSettingsDialogPages : public MainWindowFixture {
protected:
    void BeforeCreate() override {
        TMainWindowServices main;
        main.ShowGlobalSettings = [](const QString& Page) {
            // SetUp creates the dialog object after the window and TearDown frees it before the
            // window, so a call outside that span finds a null pointer and does nothing.
            if (GlobalSettingsDLG) GlobalSettingsDLG->Execute(Page);
        };
        SetMainWindowServices(main);
        TMediaSourcesServices media;
        media.FilterLists = [this] {
            ++ListReads;
            TMediaFilterLists lists;
            lists.Filters = {"Alpha decoder", "Beta parser"};
            // Unused is source and target at once: the store service below writes it and the next
            // read hands it out again, which is how a stored list reappears at the next opening.
            lists.UnusedFilters = Unused;
            lists.AudioDecoders = {"[None]", "Alpha decoder"};
            lists.VideoDecoders = {"[None]"};
            return lists;
        };
        media.StoreUnusedFiltersAndRescan = [this](const QStringList& List) {
            Unused = List;
            ++Stores;
        };
        SetMediaSourcesServices(media);
        TVideoServices video;
        // The pointer is fetched at call time and stays owned by the fixture; the lambda may be
        // installed before the manager exists.
        video.VideoGraphicDataCache = [this] { return Thumbnails.get(); };
        SetVideoServices(video);
    }

    void SetUp() override {
        InitGlobals();
        Thumbnails = std::make_unique<TCachedFileAccessManager>("VideoGraphicDataFiles", "VGD_");
        Thumbnails->SetCacheLocation(CacheDir.filePath("vgd"));
        MainWindowFixture::SetUp();
        CreateGlobalSearchPathManager();
        CreateGlobalSettingsDLG();
        GlobalFinishedInitialization.store(true);
    }

    void TearDown() override {
        // The dialog goes first, while the search path manager and the window still exist. The
        // services are emptied last, so teardown code can still call them.
        FreeGlobalSettingsDLG();
        FreeGlobalSearchPathManager();
        MainWindowFixture::TearDown();
        SetMainWindowServices({});
        SetMediaSourcesServices({});
        SetVideoServices({});
    }

    // Returns null when the action is missing or no form was made. A function with a return value
    // cannot use ASSERT, so callers must check the result themselves.
    TForm_GlobalSettingsDLG* OpenFromProjectMenu() {
        auto* action = Window->findChild<QAction*>(QStringLiteral("Action_Project_GlobalSettings"));
        EXPECT_NE(action, nullptr);
        if (!action) return nullptr;
        action->trigger();
        TForm_GlobalSettingsDLG* form = GlobalSettingsDLG->Form();
        EXPECT_TRUE(zeltest::WaitUntil([form] { return form && form->isVisible(); }));
        return form;
    }

    // Saves the form as a picture and checks that it is not one flat colour. Every third pixel in
    // both directions is compared with the top left one, and the first difference ends both loops.
    static void SavePicture(TForm_GlobalSettingsDLG* Form, const QString& Name) {
        const QImage picture = Form->grab().toImage();
        EXPECT_TRUE(picture.save(zeltest::screenshotPath(Name)));
        bool varied = false;
        for (int y = 0; y < picture.height() && !varied; y += 3)
            for (int x = 0; x < picture.width() && !varied; x += 3) varied = picture.pixel(x, y) != picture.pixel(0, 0);
        EXPECT_TRUE(varied) << Name.toStdString();
    }

    QTemporaryDir CacheDir;
    std::unique_ptr<TCachedFileAccessManager> Thumbnails;
    QStringList Unused{"Broken thing"};
    int ListReads = 0;
    int Stores = 0;
};

TEST_F(GlobalSettingsDialogPages, PagesAreFilledWhenTheDialogOpensAndOkStoresTheUnusedList) {
    TForm_GlobalSettingsDLG* form = OpenFromProjectMenu();
    ASSERT_NE(form, nullptr);
    const TGlobalSettingsPages& pages = form->Pages;
    ASSERT_NE(pages.Associations, nullptr);
    ASSERT_NE(pages.Caching, nullptr);
    ASSERT_NE(pages.Filters, nullptr);
    EXPECT_EQ(pages.Associations->parentWidget(), form->TabSheet_FileAssociations);
    EXPECT_EQ(pages.Caching->parentWidget(), form->TabSheet_FileCaching);
    EXPECT_EQ(pages.Filters->parentWidget(), form->TabSheet_DirectShow_Settings);
    EXPECT_GT(pages.Associations->VirtualStringTree_LinkedFileTypes->topLevelItemCount(), 0);
    EXPECT_EQ(pages.Filters->Memo_UnusedFilters->toPlainText(), "Broken thing");
    EXPECT_GT(pages.Caching->CheckListBox_AudioGraphicDataSources->count(), 0) << "the drives of the media manager";

    // A cache sub-page chosen by its caption loads its list.
    const QString entry = Thumbnails->CacheLocation() + "VGD_clip.mp4[1].vgd";
    // An empty file is enough for an entry. Opening it creates the file but not its folder, so the
    // cache folder must already exist by now.
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The manager has to know the entry before the sub-page is chosen, as the page is expected to
    // list exactly one.
    ASSERT_TRUE(Thumbnails->GetFileInfos(entry, true));
    GlobalSettingsDLG->Execute("Video graphicdata");
    ASSERT_EQ(form->PageControl_GlobalSettings->currentWidget(), form->TabSheet_FileCaching);
    TFrame_CacheFileManager* frame = pages.Caching->Frame_CacheFileManager_VideoGraphicDataFiles;
    EXPECT_TRUE(zeltest::WaitUntil([&] { return frame->VirtualStringTree_CachedFiles->topLevelItemCount() == 1; }));
    EXPECT_EQ(frame->GroupBox_CachedFiles->title(), "Cached files (1)");
    SavePicture(form, "GlobalSettings_DLG_Caching");
    GlobalSettingsDLG->Execute("Associations");
    SavePicture(form, "GlobalSettings_DLG_Associations");
    GlobalSettingsDLG->Execute("Filters and codecs");
    SavePicture(form, "GlobalSettings_DLG_Filters");

    // An edited unused list: OK stores it once and does not refill the page.
    pages.Filters->Memo_UnusedFilters->appendPlainText("Beta parser");
    // Counted only now, because opening the dialog and switching pages may have read the lists
    // already.
    const int readsBefore = ListReads;
    form->Button_OK->click();
    EXPECT_EQ(Stores, 1);
    EXPECT_EQ(Unused, QStringList({"Broken thing", "Beta parser"}));
    EXPECT_EQ(ListReads, readsBefore);
    EXPECT_FALSE(form->isVisible());
    // Opened again: the page shows the stored list.
    OpenFromProjectMenu();
    // The reference to the pages still points into the form of the first opening, so this relies
    // on OK hiding the form and not destroying it.
    EXPECT_EQ(pages.Filters->Memo_UnusedFilters->toPlainText(), "Broken thing\nBeta parser");
    // Text set while filling must not count as an edit.
    EXPECT_FALSE(pages.Filters->UnusedFiltersChanged);
}

}  // namespace
