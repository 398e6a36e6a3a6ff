// The image documents of load-object commands: shared by commands of the
// same settings, prepared again when their file changes (through the object
// device in force), freed by the idle scan once unused, and a missing file
// asked for with the caller's search flags.
#include "VisualTestSupport.h"

#include "foundation/Global_FileTypes.h"
#include "scene/QMX_Bitmap_Class.h"
#include "support/TestSupport.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <QDateTime>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace visualtest;

namespace {

class ImageFilesTest : public VisualManagerTest {
protected:
    zeltest::ScopedDataRoot Root;
    TFileTypeDescrArray FImageTypesBefore;

    void SetUp() override {
        VisualManagerTest::SetUp();
        CreateGlobalTextureCache();
        CreateGlobalImageFileManager();
        FImageTypesBefore = ImageFileTypes;
        ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
    }
    void TearDown() override {
        VisualManagerTest::TearDown();
        FreeGlobalImageFileManager();
        FreeGlobalTextureCache();
        ImageFileTypes = FImageTypesBefore;
    }
    QString Picture(const QString& Name, QColor Colour, int W = 16, int H = 8) {
        QImage image(W, H, QImage::Format_ARGB32);
        image.fill(Colour);
        const QString path = Root.filePath(Name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    TMirevoObjectLoadObjectCommand* Load(int Address, double StartSec, const QString& File) {
        auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, Address, int64_t(StartSec * Sec), 10 * Sec);
        c->SetImageFile(0, File);
        c->Reload(false, false, false);
        return c;
    }
    static TGlobalImageDateiManager& List() { return *GlobalImageDateiManager.load(); }
};

TEST_F(ImageFilesTest, CommandsOfTheSameSettingsShareOneDocument) {
    const QString red = Picture(QStringLiteral("red.png"), Qt::red);
    TMirevoObjectLoadObjectCommand* a = Load(1, 0, red);
    TMirevoObjectLoadObjectCommand* b = Load(2, 0, red);
    ASSERT_EQ(a->GetImageFile(0), red);
    ASSERT_NE(a->GetImage(0), nullptr) << List().ImageDateiCount();
    EXPECT_EQ(a->GetImage(0), b->GetImage(0));
    EXPECT_EQ(List().ImageDateiCount(), 1);
    EXPECT_EQ(a->GetImage(0)->ReferenceCount(), 2);
    // Other preparation settings: a document of their own.
    TMirevoObjectLoadObjectCommand* c = Load(3, 0, red);
    c->SetImageAlphaCalcMethod(0, 2);
    c->Reload(false, false, false);
    EXPECT_NE(c->GetImage(0), a->GetImage(0));
    EXPECT_EQ(List().ImageDateiCount(), 2);
    // The picture is the file's (border included, B G R A).
    const QImage pixels = a->GetImage(0)->Pixels();
    ASSERT_FALSE(pixels.isNull());
    EXPECT_EQ(QColor::fromRgba(pixels.pixel(pixels.width() / 2, pixels.height() / 2)).red(), 255);

    // Deleting a command gives its reference back; the idle scan frees a
    // document nobody holds, a slice at a time.
    c->DeleteCommand();
    EXPECT_EQ(List().ImageDateiCount(), 1);
    a->DeleteCommand();
    List().ForceFreeUnused_Images();
    while (List().ScanPending()) List().IdleAction(nullptr, 0);
    EXPECT_EQ(List().ImageDateiCount(), 1);
    b->DeleteCommand();
    EXPECT_EQ(List().ImageDateiCount(), 0);
}

TEST_F(ImageFilesTest, AChangedFileIsPreparedAgainThroughTheObjectDevice) {
    const QString file = Picture(QStringLiteral("changing.png"), Qt::red);
    Load(4, 0, file);
    MakeManager(0);
    Manager->Finished_Initialization();
    Manager->SetEnabled(true);
    Frame(5);
    TImageDatei* image =
        dynamic_cast<TMirevoObjectLoadObjectCommand*>(Manager->ObjectDevice(4)->Actual_LoadObjectCommand())
            ->GetImage(0);
    ASSERT_NE(image, nullptr);
    const uint32_t generation = image->Generation();
    EXPECT_FALSE(Manager->UpdateChangedAndFreeUnusedImages());
    // New content and a later time stamp.
    Picture(QStringLiteral("changing.png"), Qt::blue, 16, 8);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_TRUE(Manager->UpdateChangedAndFreeUnusedImages());
    EXPECT_GT(image->Generation(), generation);
    const QImage pixels = image->Pixels();
    EXPECT_EQ(QColor::fromRgba(pixels.pixel(8, 4)).blue(), 255);
    EXPECT_TRUE(Manager->ObjectDevice(4)->NeedsUpdate_Object.load());
}

// The media manager tells the command in force of a changed file it uses
// (any letter case of A to Z): the command prepares it again, also when the
// document is shared.
TEST_F(ImageFilesTest, ACommandToldOfAChangedFileItUsesPreparesItAgain) {
    const QString file = Picture(QStringLiteral("told.png"), Qt::red);
    TMirevoObjectLoadObjectCommand* command = Load(4, 0, file);
    // Another command shares the document, which so outlives the rebinding.
    TMirevoObjectLoadObjectCommand* other = Load(5, 0, file);
    ASSERT_EQ(other->GetImage(0), command->GetImage(0));
    ASSERT_NE(command->GetImage(0), nullptr);
    EXPECT_EQ(QColor::fromRgba(command->GetImage(0)->Pixels().pixel(8, 4)).red(), 255);
    Picture(QStringLiteral("told.png"), Qt::blue, 16, 8);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    QString told = file.toUpper();
    ASSERT_TRUE(command->IsFileUsed(told));
    command->UsedFilesWereUpdated();
    TImageDatei* image = command->GetImage(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(QColor::fromRgba(image->Pixels().pixel(8, 4)).blue(), 255);
}

// What the web server lists of an object: its command while it is drawn,
// read under the device's lock while the frames write it.
TEST_F(ImageFilesTest, TheWebDataFollowsTheCommandInForce) {
    TMirevoObjectLoadObjectCommand* c = Load(6, 10, Picture(QStringLiteral("web.png"), Qt::red));
    c->SetComment(QStringLiteral("Hello"));
    MakeManager(2);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) (void)Manager->ObjectDevice(6)->ZEL_WEB_Server_GetData();
    });
    for (double at : {5.0, 12.0, 25.0, 15.0}) Frame(at);
    stop = true;
    reader.join();
    TMirevo_ObjectDevice::TWebData d = Manager->ObjectDevice(6)->ZEL_WEB_Server_GetData();
    EXPECT_TRUE(d.CommandInList);
    EXPECT_EQ(d.Command_ID, QStringLiteral("D[6]"));
    EXPECT_EQ(d.Command_MediaType, QStringLiteral("[Image]"));
    EXPECT_EQ(d.Command_Comment, QStringLiteral("Hello"));
    Frame(5);
    EXPECT_FALSE(Manager->ObjectDevice(6)->ZEL_WEB_Server_GetData().CommandInList);
}

TEST_F(ImageFilesTest, AMissingFileIsAskedForWithTheCallersFlags) {
    const QString found = Picture(QStringLiteral("found.png"), Qt::green);
    struct Asked {
        bool Search, Net;
    };
    std::vector<Asked> asked;
    List().OnFileNotFound = [&](QString& Name, bool Search, bool Net) {
        asked.push_back({Search, Net});
        if (!Search) return false;
        Name = found;
        return true;
    };
    for (const Asked flags : {Asked{false, true}, Asked{true, false}}) {
        TQMX_BitmapProperties infos = EmptyLoadObjectBitmapProperties();
        infos.RGBFileName = Root.filePath(QStringLiteral("gone.png"));
        TImageDatei* d = List().Get_ImageDatei(infos, flags.Search, flags.Net);
        EXPECT_EQ(d != nullptr, flags.Search);
        if (d) EXPECT_EQ(infos.RGBFileName, found);
    }
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].Net);
    EXPECT_FALSE(asked[0].Search);
    EXPECT_FALSE(asked[1].Net);
    EXPECT_TRUE(asked[1].Search);
    // No name: no document and no question.
    TQMX_BitmapProperties none;
    EXPECT_EQ(List().Get_ImageDatei(none, true, true), nullptr);
    EXPECT_EQ(asked.size(), 2u);
}

// The connection texts by layout, against the hand-written forms; a target
// outside the device addresses is marked, none and the own device have
// words of their own.
TEST(DeviceConnectionText, LayoutsNoneSelfAndTheRangeMark) {
    struct {
        int Address;
        int32_t Offset;
        int Layout;
        const char* Text;
    } cases[] = {
        {10, 5, 0, "device[15] (relative: 5)"},
        {10, 5, 1, "[15] (relative: 5)"},
        {10, -3, 2, "-3= device[7]"},
        {298, 5, 3, "= device[303] !"},
        {10, 5, 4, "[15]"},
        {2, -5, 4, "[-3] !"},
        {10, 5, 7, ""},
        {10, -999999, 0, "No connection"},
        {10, -999999, 4, "No connection"},
        {10, 0, 0, "Self"},
        {299, 0, 3, "Self"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceConnectionToString(c.Address, c.Offset, c.Layout), QString::fromLatin1(c.Text))
            << c.Address << " " << c.Offset << " " << c.Layout;
}

}  // namespace
