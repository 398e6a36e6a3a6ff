// A load-object command's reload: remembered while command updates are off
// and done once when they resume, the object device marked only for the
// command in force or one the play position lies in, missing model and
// shader files searched with the caller's dialog flag, and the streaming
// media's thumbnail readers taken and given back with the source.
#include "VisualTestSupport.h"

#include "foundation/Global_FileTypes.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CachedFile_Manager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_shaders/QMX_D3D12_Shader_File.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_Object_Drawer.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/VideoServices.h"
#include "services/VisualTrackServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

using namespace visualtest;

namespace {

class LoadObjectReloadTest : public VisualManagerTest {
protected:
    zeltest::ScopedDataRoot Root;
    TFileTypeDescrArray ImageTypesBefore;
    TVideoServices VideoBefore;

    void SetUp() override {
        VisualManagerTest::SetUp();
        CreateGlobalTextureCache();
        CreateGlobalImageFileManager();
        ImageTypesBefore = ImageFileTypes;
        ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
        VideoBefore = VideoServices();
    }
    void TearDown() override {
        VisualManagerTest::TearDown();
        SetVideoServices(VideoBefore);
        FreeGlobalImageFileManager();
        FreeGlobalTextureCache();
        ImageFileTypes = ImageTypesBefore;
    }
    QString Picture(const QString& Name) {
        QImage image(16, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString path = Root.filePath(Name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    TMirevoObjectLoadObjectCommand* Load(int Address, double StartSec, double DauerSec, const QString& File) {
        auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, Address, int64_t(StartSec * Sec),
                                                              int64_t(DauerSec * Sec));
        c->SetImageFile(0, File);
        return c;
    }
    void StartManager() {
        MakeManager(0);
        Manager->Finished_Initialization();
        Manager->SetEnabled(true);
    }
};

TEST_F(LoadObjectReloadTest, AReloadWhileUpdatesAreOffWaitsForThemAndRunsOnce) {
    // The resume of command updates reloads what was missed (as the program
    // has it).
    const TVisualTrackServices tracksBefore = VisualTrackServices();
    TVisualTrackServices tracks = tracksBefore;
    tracks.CheckForReload_MissedInUpdateCommands_Mode_OFF = [](TCustomCommand*) { return false; };
    SetVisualTrackServices(tracks);
    const auto restore = qScopeGuard([&] { SetVisualTrackServices(tracksBefore); });
    TMirevoObjectLoadObjectCommand* c = Load(3, 0, 10, Picture(QStringLiteral("later.png")));
    StartManager();
    Manager->ObjectDevice(3)->NeedsUpdate_Object.store(false);
    Commands.UpdatesOn = false;
    c->Reload(false, true, true);
    c->Reload(false, false, true);
    EXPECT_EQ(c->GetImage(0), nullptr);
    EXPECT_FALSE(Manager->ObjectDevice(3)->NeedsUpdate_Object.load());

    Commands.UpdatesOn = true;
    EXPECT_TRUE(c->CheckForReload_MissedInUpdateCommands_Mode_OFF());
    EXPECT_NE(c->GetImage(0), nullptr);
    EXPECT_TRUE(Manager->ObjectDevice(3)->NeedsUpdate_Object.load());
    // Any number of missed requests leave one reload.
    EXPECT_FALSE(c->CheckForReload_MissedInUpdateCommands_Mode_OFF());
}

// The device hears of a command only while it is in force there or the play
// position lies within it, its preload included.
TEST_F(LoadObjectReloadTest, OnlyACommandConcerningThePlayPositionMarksItsDevice) {
    const QString file = Picture(QStringLiteral("marks.png"));
    TMirevoObjectLoadObjectCommand* now = Load(2, 0, 10, file);
    TMirevoObjectLoadObjectCommand* later = Load(2, 30, 10, file);
    Commands.ResolveLists();
    for (TCustomCommand* C : Commands.Chain()) C->CheckRecalcCalulatedPositions(true, true);
    StartManager();
    Frame(5);
    TMirevo_ObjectDevice& device = *Manager->ObjectDevice(2);
    ASSERT_EQ(device.Actual_LoadObjectCommand(), now);

    const struct {
        TMirevoObjectLoadObjectCommand* Command;
        double PlaySec;
        bool Marks;
    } cases[] = {
        {now, 5, true},     // in force
        {later, 5, false},  // after the play position
        {later, 29, true},  // within its preload
        {later, 35, true},  // the play position inside it
    };
    for (const auto& k : cases) {
        Manager->SetPlayPosition(int64_t(k.PlaySec * Sec));
        device.NeedsUpdate_Object.store(false);
        k.Command->ForceUpdateToDevice(true, -1);
        EXPECT_EQ(device.NeedsUpdate_Object.load(), k.Marks) << k.PlaySec;
        EXPECT_EQ(device.TakeForceReloadObject(), k.Marks) << k.PlaySec;
    }
}

TEST_F(LoadObjectReloadTest, MissingModelAndShaderFilesAreSearchedWithTheCallersDialogFlag) {
    const QString found = Picture(QStringLiteral("found.png"));
    struct TAsked {
        QString Name;
        bool ShowDialog;
    };
    std::vector<TAsked> asked;
    GlobalImageDateiManager.load()->OnFileNotFound = [&](QString& Name, bool ShowDialog, bool) {
        asked.push_back({Name, ShowDialog});
        Name = found;
        return true;
    };
    auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 4, 0, 10 * Sec);
    c->FLayoutType = mrvlt3DModel;
    const QString model = Root.filePath(QStringLiteral("gone/model.obj"));
    c->SetThreeDeeModelFile(model);
    c->SetShaderFile(Root.filePath(QStringLiteral("gone/effect.zelfx")));
    c->Reload(false, false, false);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].Name, model);
    EXPECT_FALSE(asked[0].ShowDialog);
    EXPECT_EQ(c->ThreeDeeModelFile(), found);
    EXPECT_EQ(c->ShaderFile(), found);

    // Files that are there, and URLs, are not asked about.
    asked.clear();
    c->FLayoutType = mrvltText;
    c->FSurfaceFont_TextSourceFileNameURL = QStringLiteral("http://host/text.txt");
    c->Reload(false, false, true);
    EXPECT_TRUE(asked.empty());
}

// The files are searched and bound under the command lists' shared access;
// when the access is refused nothing is bound, but the object device is
// still marked.
TEST_F(LoadObjectReloadTest, FilesAreBoundUnderTheCommandListsSharedAccess) {
    int heldWhenAsked = -1;
    GlobalImageDateiManager.load()->OnFileNotFound = [&](QString&, bool, bool) {
        heldWhenAsked = Commands.SharedHeld.load();
        return false;
    };
    auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 4, 0, 10 * Sec);
    c->FLayoutType = mrvlt3DModel;
    c->SetThreeDeeModelFile(Root.filePath(QStringLiteral("gone/model.obj")));
    c->Reload(false, false, true);
    EXPECT_EQ(heldWhenAsked, 1);
    EXPECT_EQ(Commands.SharedHeld.load(), 0);

    TMirevoObjectLoadObjectCommand* p = Load(6, 0, 10, QString());
    Commands.ResolveLists();
    p->CheckRecalcCalulatedPositions(true, true);
    StartManager();
    Manager->SetPlayPosition(5 * Sec);
    TMirevo_ObjectDevice& device = *Manager->ObjectDevice(6);
    Commands.RefuseAccess.store(true);
    const auto allow = qScopeGuard([this] { Commands.RefuseAccess.store(false); });
    p->SetImageFile(0, Picture(QStringLiteral("refused.png")));
    device.NeedsUpdate_Object.store(false);
    heldWhenAsked = -1;
    c->Reload(false, false, true);
    p->Reload(false, false, true);
    EXPECT_EQ(heldWhenAsked, -1);
    EXPECT_EQ(p->GetImage(0), nullptr);
    EXPECT_TRUE(device.NeedsUpdate_Object.load());

    Commands.RefuseAccess.store(false);
    p->Reload(false, false, true);
    EXPECT_NE(p->GetImage(0), nullptr);
}

// The command holds the thumbnail worker's reader of its video while it
// streams a file source, gives it back when the source goes, and its
// streaming thumbnail is the video's first frame once the worker has it.
TEST_F(LoadObjectReloadTest, TheVideoThumbnailReaderFollowsTheSource) {
    auto* fake = reinterpret_cast<TQMX_VideoGraphicDataStreamReader*>(0x10);
    QStringList used;
    int released = 0;
    QImage frame;
    TVideoServices video = VideoBefore;
    video.UseVideoGraphicData = [&](TQMX_VideoGraphicDataStreamReader*& Reader, const QString& Source, TCustomCommand*,
                                    int StreamIndex) {
        used << Source + QStringLiteral("#") + QString::number(StreamIndex);
        Reader = fake;
        return true;
    };
    video.ReleaseVideoGraphicData = [&](TQMX_VideoGraphicDataStreamReader*& Reader, TCustomCommand*) {
        EXPECT_EQ(Reader, fake);
        ++released;
        Reader = nullptr;
    };
    video.VideoThumbnail = [&](TCustomCommand*, int64_t) { return frame; };
    SetVideoServices(video);

    auto c = std::make_unique<TMirevoObjectLoadObjectCommand>(&Commands);
    TQMX_StreamingMediaDataObject* media = c->StreamingMediaDataObject();
    const QString clip = Root.filePath(QStringLiteral("clip.webm"));
    {
        QFile f(clip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not decoded here");
    }
    media->SetSourceType(smstFileNameURL);
    media->SetSourceName(clip);
    c->SetStreamVideo(true);
    c->GraphicData_Update();
    EXPECT_EQ(used, QStringList{clip + QStringLiteral("#0")});

    // No frame yet: none, and asked again on the next paint.
    EXPECT_EQ(c->GetStreamingMediaThumbnailBitmap(), nullptr);
    frame = QImage(160, 90, QImage::Format_RGB32);
    frame.fill(Qt::yellow);
    const QImage* thumb = c->GetStreamingMediaThumbnailBitmap();
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->size(), QSize(256, 256));
    EXPECT_EQ(QColor(thumb->pixel(128, 128)), QColor(Qt::yellow));
    EXPECT_EQ(qAlpha(thumb->pixel(128, 10)), 0);

    // Streaming on the live clock has no graphic data: the reader goes back.
    media->FUseLiveClock = true;
    c->GraphicData_Update();
    EXPECT_EQ(released, 1);
    media->FUseLiveClock = false;
    c->GraphicData_Update();
    // The command gives its reader back when it goes.
    c.reset();
    EXPECT_EQ(released, 2);
}

}  // namespace

// Fade-in and fade-out areas of 3 s each: an edit of the end or the start
// leaves 1 unit (100 ns) between them, unless the single mode is on.
TEST_F(LoadObjectReloadTest, EditsKeepTheFadeAreasApartOutsideSingleMode) {
    auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 1, 10 * Sec, 20 * Sec);
    c->SetASCTime_MoveStartZeit(3 * Sec);
    c->SetASCTime_MoveDauer(3 * Sec);
    ASSERT_EQ(c->ASCTime_MoveStartZeit(), 3 * Sec);
    ASSERT_EQ(c->ASCTime_MoveDauer(), 3 * Sec);
    int64_t shorten = -15 * Sec;
    c->CheckDeltaX_MoveDauer(shorten);
    EXPECT_EQ(20 * Sec + shorten, 6 * Sec + 1);
    int64_t later = 15 * Sec;
    c->CheckDeltaX_MoveStartZeit(later);
    EXPECT_EQ(later, 14 * Sec - 1);
    int64_t small = -Sec;
    c->CheckDeltaX_MoveDauer(small);
    EXPECT_EQ(small, -Sec);

    const TEditModeServices before = EditModeServices();
    TEditModeServices single = before;
    single.SingleModeActive = [] { return true; };
    SetEditModeServices(single);
    int64_t free = -15 * Sec;
    c->CheckDeltaX_MoveDauer(free);
    SetEditModeServices(before);
    EXPECT_EQ(free, -15 * Sec);
}

// A reload with nothing changed keeps the command's only document (no new
// preparation) and does not make the renderer load the object anew; a level
// is prepared within the maximum image size.
// A closed project leaves its addresses unused: their objects let go of the
// pictures they were given (which the project frees), so the loader unloads
// them and has nothing to load again.
TEST_F(LoadObjectReloadTest, AnAddressLeftUnusedLetsGoOfItsPicture) {
    TMirevoObjectLoadObjectCommand* c = Load(6, 0, 10, Picture(QStringLiteral("gone.png")));
    bool closed = false;
    MakeManagerWithRenderer(
        [this, &closed] { return closed ? nullptr : static_cast<TCustomCommandListmanager*>(&Commands); });
    Manager->SetEnabled(true);
    c->Reload(false, false, true);
    ASSERT_NE(c->GetImage(0), nullptr);
    Frame(5);
    TMirevo_ObjectDevice& device = *Manager->ObjectDevice(6);
    TQMX_D3D_Image* image = device.ObjectDrawer() ? device.ObjectDrawer()->ScreenImage() : nullptr;
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->FHas_AssignedData.load());
    EXPECT_NE(image->Next_Values().Image[0], nullptr);
    closed = true;
    Frame(5);
    EXPECT_FALSE(image->FHas_AssignedData.load());
    EXPECT_EQ(image->Next_Values().Image[0], nullptr);
    EXPECT_EQ(device.Actual_LoadObjectCommand(), nullptr);
    EXPECT_FALSE(image->NeedsToLoadObject() && image->FHas_AssignedData.load());
}

TEST_F(LoadObjectReloadTest, AnUnchangedReloadKeepsItsDocumentAndTheObject) {
    TMirevoObjectLoadObjectCommand* c = Load(6, 0, 10, Picture(QStringLiteral("keep.png")));
    c->FMaxImageWidth = 8;
    c->FMaxImageHeight = 8;
    c->Level(0)->ImageBordered = true;
    StartManager();
    Frame(5);
    c->Reload(false, false, true);
    TImageDatei* image = c->GetImage(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Properties().MaxWidth, 8u);
    ASSERT_NE(image->Image(), nullptr);
    // 16 x 8 within 8 x 8: 8 x 4 and its border.
    EXPECT_EQ(image->Image()->TotalWidth(), 10);
    EXPECT_EQ(image->Image()->TotalHeight(), 6);
    const uint32_t generation = image->Generation();
    TMirevo_ObjectDevice& device = *Manager->ObjectDevice(6);
    (void)device.TakeForceReloadObject();

    c->Reload(false, false, true);
    EXPECT_EQ(c->GetImage(0), image);
    EXPECT_EQ(image->Generation(), generation);
    EXPECT_FALSE(device.TakeForceReloadObject());
    // Rebuilding prepares it anew and reloads the object.
    c->Reload(true, false, true);
    EXPECT_EQ(c->GetImage(0), image);
    EXPECT_GT(image->Generation(), generation);
    EXPECT_TRUE(device.TakeForceReloadObject());
}

// The main thread rebinds a level (its file changed to another) while a
// frame's thread reads the bindings: the pictures it hands the object, the
// web data's image check and the forced reload of changed documents; the
// shader-mask list grows and shrinks meanwhile. Under ThreadSanitizer an
// unguarded binding is reported here, under AddressSanitizer a list walked
// while it is resized.
TEST_F(LoadObjectReloadTest, ALevelIsReboundWhileAFrameReadsItsImages) {
    const QString files[] = {Picture(QStringLiteral("one.png")), Picture(QStringLiteral("two.png"))};
    TMirevoObjectLoadObjectCommand* c = Load(6, 0, 10, files[0]);
    c->Reload(false, false, true);
    ASSERT_NE(c->GetImage(0), nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread frame([&] {
        while (!stop.load()) {
            TQMX_D3D_ImageValues values;
            MirevoImageValuesOfCommand(c, values, 1.0, nullptr);
            (void)c->GetImage(0);
            c->ReloadChangedImages();
            reads.fetch_add(1);
        }
    });
    const auto join = qScopeGuard([&] {
        stop.store(true);
        frame.join();
    });
    // Rebound until the reader has read beside a good number of rebindings.
    int rebinds = 0;
    for (; rebinds < 2000 && (rebinds < 20 || reads.load() < 20); ++rebinds) {
        c->SetImageFile(0, files[(rebinds + 1) % 2]);
        // The editor sets the shader-mask count under shared access too.
        c->SetShaderMaskCount(rebinds % 2 ? 0 : TMirevoObjectLoadObjectCommand::MaxShaderMasks);
        c->Reload(false, false, true);
    }
    stop.store(true);
    ASSERT_NE(c->GetImage(0), nullptr);
    EXPECT_EQ(c->GetImage(0)->Properties().RGBFileName, c->GetImageFile(0));
    EXPECT_GT(reads.load(), 0);
}

// A level rebound to another file lets go of the document the object was
// handed, and nothing else references it; the record the object keeps (the
// one the loader takes, perhaps mid-load) keeps its bitmap usable until the
// next hand-over replaces it.
TEST_F(LoadObjectReloadTest, TheObjectsRecordKeepsItsBitmapAfterTheLevelIsRebound) {
    const QString first = Picture(QStringLiteral("first.png"));
    TMirevoObjectLoadObjectCommand* c = Load(6, 0, 10, first);
    MakeManagerWithRenderer();
    Manager->SetEnabled(true);
    c->Reload(false, false, true);
    Frame(5);
    TMirevo_ObjectDevice& device = *Manager->ObjectDevice(6);
    TQMX_D3D_Image* image = device.ObjectDrawer() ? device.ObjectDrawer()->ScreenImage() : nullptr;
    ASSERT_NE(image, nullptr);
    const TQMX_Bitmap* handed = image->Next_Values().Image[0];
    ASSERT_NE(handed, nullptr);

    c->SetImageFile(0, Picture(QStringLiteral("second.png")));
    c->Reload(false, false, true);
    ASSERT_NE(c->GetImage(0), nullptr);
    ASSERT_NE(c->GetImage(0)->Image(), handed);
    const TQMX_D3D_ImageValues kept = image->Next_Values();
    ASSERT_EQ(kept.Image[0], handed);
    EXPECT_EQ(kept.Image[0]->Properties().RGBFileName, first);
    EXPECT_FALSE(image->AnyImageReloaded(kept, false));
    // The next hand-over names the new document's bitmap.
    Frame(5);
    EXPECT_EQ(image->Next_Values().Image[0], c->GetImage(0)->Image());
}

// Holds the first preparation that logs "Preparing image" until released.
struct PreparationGate {
    static inline std::mutex Lock;
    static inline std::condition_variable Changed;
    static inline bool Reached = false, Released = false;
    static void Log(const QString& Text, bool, const QString&, bool) {
        if (!Text.startsWith(QStringLiteral("Preparing image"))) return;
        std::unique_lock lock(Lock);
        if (Reached) return;
        Reached = true;
        Changed.notify_all();
        Changed.wait(lock, [] { return Released; });
    }
    PreparationGate() : FPrevious(GetGlobalLogCallback()) {
        Reached = Released = false;
        SetGlobalLogCallback(&Log);
    }
    ~PreparationGate() {
        Release();
        SetGlobalLogCallback(FPrevious);
    }
    bool WaitReached() {
        std::unique_lock lock(Lock);
        return Changed.wait_for(lock, std::chrono::seconds(30), [] { return Reached; });
    }
    void Release() {
        std::lock_guard lock(Lock);
        Released = true;
        Changed.notify_all();
    }
    TGlobalLogCallback FPrevious;
};

// A document prepared again on one thread (its file changed) keeps only its
// preparation to itself: a forced reload of the command on a frame's thread
// takes its reference without waiting, and waits for the preparation
// outside the images' lock, so the bindings stay readable meanwhile.
TEST_F(LoadObjectReloadTest, APreparationUnderWayLeavesTheReferencesAndTheBindingsFree) {
    const QString file = Picture(QStringLiteral("changing.png"));
    TMirevoObjectLoadObjectCommand* c = Load(6, 0, 10, file);
    c->Reload(false, false, true);
    TImageDatei* d = c->GetImage(0);
    ASSERT_NE(d, nullptr);
    const uint32_t generation = d->Generation();
    const double aspect = d->Image()->AspectRatio();
    ASSERT_TRUE(QImage(24, 8, QImage::Format_ARGB32).save(file, "PNG"));

    PreparationGate gate;
    std::thread preparer([d] { d->ReloadIfChanged(); });
    std::thread frame;
    const auto join = qScopeGuard([&] {
        gate.Release();
        if (preparer.joinable()) preparer.join();
        if (frame.joinable()) frame.join();
    });
    ASSERT_TRUE(gate.WaitReached());
    frame = std::thread([c] { c->ReloadChangedImages(); });
    // Asked on a thread of its own: a call that waits for the preparation
    // shows as no answer in time.
    auto answer = std::async(std::launch::async, [c, d] {
        bool held = false;
        for (int i = 0; i < 3000 && !held; ++i) {
            held = d->ReferenceCount() == 2;
            if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return held && c->ImageBitmap(0) != nullptr && c->GetImage(0) == d;
    });
    const bool answered = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    gate.Release();
    EXPECT_TRUE(answered) << "a reference or the bindings waited for the preparation";
    EXPECT_TRUE(answer.get());
    preparer.join();
    frame.join();
    EXPECT_EQ(d->ReferenceCount(), 1);
    EXPECT_GT(d->Generation(), generation);
    EXPECT_NE(d->Image()->AspectRatio(), aspect);
}

// The media manager tells the command in force of a changed model file: the
// reload finds the change and the object is loaded anew; an unchanged file
// leaves the object.
TEST_F(LoadObjectReloadTest, AChangedModelFileReloadsTheObject) {
    TCachedFileAccessManager files(QStringLiteral("CachedFiles"), QStringLiteral("ZEL_CT_"));
    TCachedFileAccessManager* filesBefore = std::exchange(GlobalCachedFiles, &files);
    const auto restore = qScopeGuard([&] { GlobalCachedFiles = filesBefore; });
    const QString model = Root.filePath(QStringLiteral("model.obj"));
    const auto write = [&](const QByteArray& Text, int SecondsAhead) {
        QFile f(model);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
        f.setFileTime(QDateTime::currentDateTime().addSecs(SecondsAhead), QFileDevice::FileModificationTime);
    };
    write("v 0 0 0\n", 0);
    auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 5, 0, 10 * Sec);
    c->FLayoutType = mrvlt3DModel;
    c->SetThreeDeeModelFile(model);
    Commands.ResolveLists();
    for (TCustomCommand* C : Commands.Chain()) C->CheckRecalcCalulatedPositions(true, true);
    StartManager();
    Frame(5);
    ASSERT_EQ(Manager->ObjectDevice(5)->Actual_LoadObjectCommand(), c);
    c->Reload(false, false, true);
    TMirevo_ObjectDevice& device = *Manager->ObjectDevice(5);
    (void)device.TakeForceReloadObject();

    c->UsedFilesWereUpdated();
    EXPECT_FALSE(device.TakeForceReloadObject());
    write("v 0 0 0\nv 1 0 0\n", 5);
    c->UsedFilesWereUpdated();
    EXPECT_TRUE(device.TakeForceReloadObject());
}

// With a renderer: a change of the command's effect file that the shader
// manager noticed (an include that appeared) is compiled anew on the reload,
// and the object is loaded anew.
TEST_F(LoadObjectReloadTest, AChangedShaderIncludeReloadsTheObject) {
    MakeManagerWithRenderer();
    TQMX_D3D12_Shader_Manager* shaders = Manager->D3DRenderer()->ShaderManager();
    ASSERT_NE(shaders, nullptr);
    const auto write = [&](const QString& Name, const QByteArray& Text) {
        QFile f(Root.filePath(Name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
        return Root.filePath(Name);
    };
    const QString effect = write(QStringLiteral("E.zelfx"), "#include \"Later.hlsli\"\ntechnique T\npass P\n");
    ASSERT_TRUE(shaders->GetShaderFile(effect, false));
    auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 8, 0, 10 * Sec);
    c->SetShaderFile(effect);
    Commands.ResolveLists();
    for (TCustomCommand* C : Commands.Chain()) C->CheckRecalcCalulatedPositions(true, true);
    Manager->SetPlayPosition(5 * Sec);
    c->Reload(false, false, true);
    TMirevo_ObjectDevice& device = *Manager->ObjectDevice(8);
    (void)device.TakeForceReloadObject();
    c->Reload(false, false, true);
    ASSERT_FALSE(device.TakeForceReloadObject());

    // The include appears; the technique's check after compiling notices it.
    write(QStringLiteral("Later.hlsli"), "#define LATE 1\n");
    ASSERT_TRUE(shaders->GetShaderFile(effect, false)->CheckForFileChanged());
    c->Reload(false, false, true);
    EXPECT_TRUE(device.TakeForceReloadObject());
}

// A headset shows the active scene: only the objects whose scene is the
// active one are marked for its eyes, and the mark follows a change of the
// active scene.
TEST_F(LoadObjectReloadTest, OnlyTheObjectsOfTheActiveSceneAreMarkedForTheHeadset) {
    TMirevoObjectLoadObjectCommand* first = Load(0, 0, 10, Picture(QStringLiteral("zero.png")));
    TMirevoObjectLoadObjectCommand* second = Load(6, 0, 10, Picture(QStringLiteral("six.png")));
    MakeManagerWithRenderer();
    Manager->SetEnabled(true);
    first->Reload(false, false, true);
    second->Reload(false, false, true);
    Frame(5);
    TQMX_Object_Drawer* zero = Manager->ObjectDevice(0)->ObjectDrawer();
    TQMX_Object_Drawer* six = Manager->ObjectDevice(6)->ObjectDrawer();
    ASSERT_TRUE(zero && six);
    EXPECT_TRUE(zero->Used_Scene_IsActive.load());
    EXPECT_FALSE(six->Used_Scene_IsActive.load());
    Manager->SetMirevo_ActiveSceneDevice(Manager->SceneDevice(6));
    Frame(6);
    EXPECT_FALSE(zero->Used_Scene_IsActive.load());
    EXPECT_TRUE(six->Used_Scene_IsActive.load());
}

namespace {

// A linked text object: a client shows the server's text (read there from
// the command's text file) in place of the command's own; a server answers
// with what its text layout shows.
TEST_F(LoadObjectReloadTest, ALinkClientShowsTheServersTextAndTheServerWhatItsObjectShows) {
    auto* first = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 7, 0, int64_t(10 * Sec));
    first->FLayoutType = mrvltText;
    first->FSurfaceFont_Text = QStringLiteral("own text");
    first->FSurfaceFont_TextSourceFileNameURL = QStringLiteral("/only/on/the/server.txt");
    MakeManagerWithRenderer();
    Manager->SetEnabled(true);
    Frame(5);
    TMirevo_ObjectDevice& device = *Manager->ObjectDevice(7);
    TQMX_D3D_Image* image = device.ObjectDrawer() ? device.ObjectDrawer()->ScreenImage() : nullptr;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Next_Values().SurfaceFont_Text, QStringLiteral("own text"));

    device.SetSurfaceFontTextData(QStringLiteral("read on the server"));
    Frame(5);
    EXPECT_EQ(image->Next_Values().SurfaceFont_Text, QStringLiteral("read on the server"));

    // The server's side: the text the loaded object shows.
    EXPECT_EQ(device.SurfaceFontTextData(), QString());
    image->SetSurfaceFont_TextData(QStringLiteral("from the file"));
    Frame(6);
    EXPECT_EQ(device.SurfaceFontTextData(), QStringLiteral("from the file"));
}

}  // namespace
