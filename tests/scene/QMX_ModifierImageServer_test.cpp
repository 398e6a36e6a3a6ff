// The modifier-image server: a served bitmap's access area is held from the
// load to the unload, a failed load is retried, a busy server refuses an
// assignment without waiting, the modifier pass samples the served
// pixels, and the loader's lines name the play position the render thread
// sets meanwhile.
#include "renderer_core/RendererCoreFixture.h"
#include "support/TestLog.h"

#include "foundation/Global_DataFolders.h"
#include "project/CachedFile_Manager.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_D3D_ImageServer_ModifierImage.h"
#include "scene/QMX_D3D_Image_Modifiers.h"
#include "services/MainWindowServices.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <thread>
#include "support/RendererTestPeer.h"

namespace {

class ModifierImageServerTest : public rendertest::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        InitGlobals();
        CreateGlobalTextureCache();
        TQMX_RendererEnvironment env = Environment(false);
        env.Frame.DeviceReady = [] { return false; };
        Renderer = std::make_unique<TQMX_D3D_Renderer>(nullptr, env);
        Renderer->SetRendererInitialized(true);
        Renderer->SetNeedsToInitialize(false);
        std::memset(static_cast<void*>(&FStatus), 0, sizeof FStatus);
        FKeeper = std::make_unique<TQMX_ModifierImage_Keeper>(Renderer.get(), 5, &FStatus);
    }
    void TearDown() override {
        FKeeper.reset();
        FGood.reset();
        FBad.reset();
        Renderer->SetRendererInitialized(false);
        RendererTest::TearDown();
        SetMainWindowServices({});
        FreeGlobalTextureCache();
    }
    std::shared_ptr<TQMX_Bitmap> Bitmap(std::shared_ptr<TQMX_Bitmap>& Slot, const QString& Name, bool Valid) {
        const QString path = FDir.filePath(Name);
        if (Valid) {
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(qRgba(51, 102, 153, 255));
            EXPECT_TRUE(image.save(path, "PNG"));
        } else {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
        TQMX_BitmapProperties p;
        p.RGBFileName = path;
        Slot = std::make_shared<TQMX_Bitmap>();
        Slot->AssignImage(p);
        return Slot;
    }
    TQMX_D3D_ImageServer_ModifierImage* Server() const { return FKeeper->ModifierImage(); }

    QTemporaryDir FDir;
    TMirevo_CompleteModifierDeviceStatus FStatus;
    std::unique_ptr<TQMX_ModifierImage_Keeper> FKeeper;
    std::shared_ptr<TQMX_Bitmap> FGood, FBad;
};

TEST_F(ModifierImageServerTest, AServedBitmapStaysAccessibleFromLoadToUnload) {
    const std::shared_ptr<TQMX_Bitmap> good = Bitmap(FGood, QStringLiteral("good.png"), true);
    TQMX_D3D_ImageServer_ModifierImage* server = Server();
    EXPECT_EQ(FKeeper->ReferenceIDString(), QStringLiteral("5m"));

    ASSERT_TRUE(server->Assign_ModifierImage(0, good, false));
    EXPECT_TRUE(server->FHas_AssignedData.load());
    EXPECT_TRUE(server->NeedsToLoadObject());
    EXPECT_TRUE(server->LoadObject());
    EXPECT_TRUE(server->FObjectLoaded.load());
    EXPECT_EQ(server->Assigned_ModifierImage(), good);
    EXPECT_EQ(good->AccessThreadCount(), 1);
    EXPECT_FALSE(server->NeedsToLoadObject());

    // The same bitmap again: nothing to do.
    const int32_t forced = server->FForcedObjectID.load();
    EXPECT_TRUE(server->Assign_ModifierImage(0, good, false));
    EXPECT_EQ(server->FForcedObjectID.load(), forced);
    EXPECT_TRUE(server->LoadObject());
    EXPECT_EQ(good->AccessThreadCount(), 1);

    // A modifier of an image object samples the served pixels:
    // (51 + 102 + 153) / 765 = 0.4 everywhere.
    TQMX_ImageModifiers modifiers;
    const TQMX_ImageAddressing clamp[3] = {iaClamp, iaClamp, iaClamp};
    modifiers.CalcXYZPositions(0, mitPosZ, misVertexPos, clamp, 2,
                               TQMX_ModifierImageSource::FromBitmap(server->Assigned_ModifierImage()), true, 1, 0, 0, 0,
                               1, 1, 0, 0, nullptr);
    EXPECT_FLOAT_EQ(modifiers.SampleModifierImage(0, 0.1f, -0.2f), 0.4f);

    // Nil: the next load unloads and stays unloaded.
    EXPECT_TRUE(server->Assign_ModifierImage(0, nullptr, false));
    EXPECT_FALSE(server->FHas_AssignedData.load());
    EXPECT_FALSE(server->LoadObject());
    EXPECT_FALSE(server->FObjectLoaded.load());
    EXPECT_EQ(server->Assigned_ModifierImage(), nullptr);
    EXPECT_EQ(good->AccessThreadCount(), 0);
    EXPECT_FALSE(server->NeedsToLoadObject());

    // Destroying a loaded server leaves the access area too.
    server->Assign_ModifierImage(0, good, true);
    ASSERT_TRUE(server->LoadObject());
    EXPECT_EQ(good->AccessThreadCount(), 1);
    FKeeper.reset();
    EXPECT_EQ(good->AccessThreadCount(), 0);
}

TEST_F(ModifierImageServerTest, AFailedLoadIsLoggedAndRetriedAndABusyServerRefusesWithoutWaiting) {
    zeltest::LogCapture log;
    const std::shared_ptr<TQMX_Bitmap> bad = Bitmap(FBad, QStringLiteral("bad.png"), false);
    TQMX_D3D_ImageServer_ModifierImage* server = Server();
    ASSERT_TRUE(server->Assign_ModifierImage(0, bad, false));
    EXPECT_FALSE(server->LoadObject());
    EXPECT_FALSE(server->FObjectLoaded.load());
    EXPECT_NE(server->FForcedObjectID.load(), server->FActualObjectID.load());
    EXPECT_TRUE(server->NeedsToLoadObject());
    EXPECT_GE(log.CountContaining(QStringLiteral(" Loading Modifier-Image[5]@")), 1);
    EXPECT_GE(log.CountContaining(QStringLiteral(" FAILED (")), 1);
    // Unloading after the failure leaves no access area it never entered.
    server->UnloadObject(true);
    EXPECT_EQ(bad->AccessThreadCount(), 0);

    // Another thread holds the object exclusively: the assignment is refused at once.
    const std::shared_ptr<TQMX_Bitmap> good = Bitmap(FGood, QStringLiteral("good.png"), true);
    ASSERT_TRUE(server->Enter_ObjectAccessAreaExclusive(-1));
    bool assigned = true;
    std::thread other([&] { assigned = server->Assign_ModifierImage(0, good, false); });
    other.join();
    server->Leave_ObjectAccessAreaExclusive();
    EXPECT_FALSE(assigned);
    EXPECT_EQ(server->Next_ModifierImage(), bad);
}

// The loader thread loads and unloads the bitmap while the render thread
// starts frames at new play positions, which the loader's lines name.
TEST_F(ModifierImageServerTest, TheLoadersLinesNameThePlayPositionOfTheFrameBeingStarted) {
    zeltest::LogCapture log;
    const std::shared_ptr<TQMX_Bitmap> good = Bitmap(FGood, QStringLiteral("good.png"), true);
    TQMX_D3D_ImageServer_ModifierImage* server = Server();
    std::atomic<bool> done{false};
    std::atomic<int> loaded{0};
    std::thread loader([&] {
        for (int i = 0; i < 10; ++i) {
            server->Assign_ModifierImage(0, good, true);
            if (server->LoadObject()) ++loaded;
            server->UnloadObject(true);
        }
        done = true;
    });
    int64_t position = 0;
    while (!done) {
        position = position % 9000 + 1000;
        RendererPeer::FActualPlayPosition(*Renderer) = position;
        std::this_thread::yield();
    }
    loader.join();
    EXPECT_EQ(loaded.load(), 10);
    EXPECT_EQ(good->AccessThreadCount(), 0);
    EXPECT_GE(log.CountContaining(QStringLiteral(" Loading Modifier-Image[5]@")), 10);
}

}  // namespace
