// The modifier load-object command: the stored numbers of target and source
// in both forms, a full round trip, the image binding, the reload that waits
// for the renderer's rendering lock and the missed reload with command
// updates off, the modifier device taking the command in force, and its
// server keeping the bitmaps it was handed while the command rebinds.
#include "VisualTestSupport.h"

#include "foundation/Global_FileTypes.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_D3D_ImageServer_ModifierImage.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

using namespace visualtest;

namespace {

using TModifierCommand = TMirevoModifierLoadObjectCommand;

class ModifierLoadObjectCommandTest : public VisualManagerTest {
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
        if (Manager && Manager->D3DRenderer()) Manager->D3DRenderer()->SetRendererInitialized(false);
        VisualManagerTest::TearDown();
        FreeGlobalImageFileManager();
        FreeGlobalTextureCache();
        ImageFileTypes = FImageTypesBefore;
    }
    // A manager whose renderer counts as initialised, so that a modifier
    // device's server loads what it is handed.
    void StartServingManager() {
        MakeManagerWithRenderer();
        Manager->Finished_Initialization();
        Manager->SetEnabled(true);
        Manager->D3DRenderer()->SetRendererInitialized(true);
        Manager->D3DRenderer()->SetNeedsToInitialize(false);
    }
    QString Picture(const QString& Name) {
        QImage image(16, 8, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        const QString path = Root.filePath(Name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    TModifierCommand* Add(int Address, double StartSec = 0, double DauerSec = 10) {
        return MakeCommand<TModifierCommand>(Commands, Address, int64_t(StartSec * Sec), int64_t(DauerSec * Sec));
    }
    QByteArray BinaryOf(TModifierCommand& C) {
        const QString path = Root.filePath(QStringLiteral("record.bin"));
        {
            TQMXFileStream s(path, fmCreate);
            C.BinaryWriteData(s);
        }
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    void ReadBinary(TModifierCommand& C) {
        TQMXFileStream s(Root.filePath(QStringLiteral("record.bin")), fmOpenRead);
        C.BinaryReadData(s);
        EXPECT_FALSE(s.ReadError());
        EXPECT_EQ(s.Position(), s.Size());
    }
    QString WriteKeys(TModifierCommand& C) {
        const QString file = Root.filePath(QStringLiteral("keys.ini"));
        TSectionItemDatei w;
        w.SetDateiName(file);
        EXPECT_TRUE(w.PrepareWriting());
        C.WriteData(w, QStringLiteral("Command_0"));
        EXPECT_TRUE(w.ResetMode());
        return file;
    }
    void ReadKeys(TModifierCommand& C, const QString& File) {
        TSectionItemDatei r;
        r.SetDateiName(File);
        ASSERT_TRUE(r.PrepareReading());
        r.Version_Merker = 6.0;
        C.LoadData(r, QStringLiteral("Command_0"));
    }
    QString KeysOf(const QStringList& Lines) {
        const QString file = Root.filePath(QStringLiteral("lines.ini"));
        TSectionItemDatei w;
        w.SetDateiName(file);
        EXPECT_TRUE(w.PrepareWriting());
        for (const QString& line : Lines)
            w.WriteItemLine(QStringLiteral("Command_0"), line.section(u'=', 0, 0), line.section(u'=', 1));
        EXPECT_TRUE(w.ResetMode());
        return file;
    }
    QString KeyValue(const QString& File, const QString& Key) {
        TSectionItemDatei r;
        r.SetDateiName(File);
        EXPECT_TRUE(r.PrepareReading());
        return r.ReadString(QStringLiteral("Command_0"), Key, QStringLiteral("<none>"));
    }
};

// Stored numbers: sources go through their own table, targets are their
// ordinal; numbers outside the tables leave the field alone; an old file
// without a target takes position Z while a new command starts at X.
TEST_F(ModifierLoadObjectCommandTest, StoredNumbersMapBothWays) {
    struct Case {
        QStringList Lines;
        TModifierImageTarget Target;
        TModifierImageSource Source;
    };
    const Case cases[] = {
        {{"ModifierTarget=0", "FModifierSource=18"}, mitPosX, misXYZImageXYZ},
        {{"ModifierTarget=9", "FModifierSource=3"}, mitTex0UV, misXZBallXZ},
        {{"ModifierTarget=15", "FModifierSource=23"}, mitTex2UV, misXYZExplodeQuaders},
        {{"FModifierSource=13"}, mitPosZ, misXYZQuaderXYZ},
        // Out of the tables: the field keeps its value (here the new command's).
        {{"ModifierTarget=16", "FModifierSource=24"}, mitPosX, misVertexPos},
        {{"ModifierTarget=-1", "FModifierSource=-5"}, mitPosX, misVertexPos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines.join(u' ').toStdString());
        auto* command = Add(1);
        EXPECT_EQ(command->ModifierTarget(), mitPosX);
        ReadKeys(*command, KeysOf(c.Lines));
        EXPECT_EQ(command->ModifierTarget(), c.Target);
        EXPECT_EQ(command->ModifierSource(), c.Source);
    }
    // Written back: 18 in the keys, the ordinal 3 in the binary record.
    auto* command = Add(2);
    command->SetModifierSource(misXYZImageXYZ);
    const QString keys = WriteKeys(*command);
    EXPECT_EQ(KeyValue(keys, QStringLiteral("FModifierSource")), QStringLiteral("18"));
    EXPECT_EQ(KeyValue(keys, QStringLiteral("ModifierTarget")), QStringLiteral("0"));
    const QByteArray record = BinaryOf(*command);
    ASSERT_GE(record.size(), 20);
    // The last five int32: target, source, three addressing values.
    int32_t tail[5];
    std::memcpy(tail, record.constData() + record.size() - 20, 20);
    EXPECT_EQ(tail[0], 0);
    EXPECT_EQ(tail[1], 3);
    // Every stored number maps back to its own value.
    for (int s = 0; s < ModifierImageSourceCount; ++s)
        EXPECT_EQ(TModifierCommand::SourceFromID(TModifierCommand::SourceID(TModifierImageSource(s))), s);
    EXPECT_EQ(command->GetImageAddressing(3), iaWrap);
    EXPECT_EQ(command->GetImageAddressing(-1), iaWrap);
    command->SetImageAddressing(3, iaMirror);
    EXPECT_EQ(command->GetImageAddressing(2), iaClamp);
}

// A command away from every default comes back the same through both forms.
TEST_F(ModifierLoadObjectCommandTest, AFullCommandRoundTripsThroughBothForms) {
    const QString png = Picture(QStringLiteral("mod.png"));
    auto* original = Add(3, 20, 30);
    original->SetModifierImageFile(png);
    original->SetModifierTarget(mitTex1V);
    original->SetModifierSource(misXZQuadPipeZ);
    original->SetImageAddressing(0, iaMirror);
    original->SetImageAddressing(1, iaWrap);
    original->SetImageAddressing(2, iaMirror);
    ASSERT_NE(original->ModifierImage(), nullptr);
    const QByteArray expected = BinaryOf(*original);

    auto* fromBinary = Add(4);
    ReadBinary(*fromBinary);
    EXPECT_EQ(BinaryOf(*fromBinary), expected);
    EXPECT_EQ(fromBinary->ModifierImage(), original->ModifierImage());

    const QString keys = WriteKeys(*original);
    EXPECT_EQ(KeyValue(keys, QStringLiteral("ModifierImageAddressing0")), QStringLiteral("2"));
    auto* fromKeys = Add(5);
    ReadKeys(*fromKeys, keys);
    EXPECT_EQ(BinaryOf(*fromKeys), expected);

    auto* copy = Add(6);
    copy->LoadReferenceDataFromCommand(original, true);
    EXPECT_EQ(copy->ModifierSource(), misXZQuadPipeZ);
    EXPECT_EQ(copy->GetImageAddressing(2), iaMirror);
    EXPECT_EQ(copy->ModifierImage()->ReferenceCount(), 4);
}

// The same name in other letter case keeps the image; a missing file keeps
// its name without an image; the files lists and the mode text name it.
TEST_F(ModifierLoadObjectCommandTest, TheImageFileBindsOneDocument) {
    const QString png = Picture(QStringLiteral("Case.png"));
    auto* command = Add(1);
    command->SetModifierImageFile(png);
    TImageDatei* image = command->ModifierImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ReferenceCount(), 1);
    command->SetModifierImageFile(png.toUpper());
    EXPECT_EQ(command->ModifierImage(), image);
    EXPECT_EQ(command->ModifierImageFile(), png);
    EXPECT_EQ(image->ReferenceCount(), 1);
    QString other = png.toLower();
    EXPECT_TRUE(command->IsFileUsed(other));
    QStringList files;
    EXPECT_TRUE(command->UsedFileNamesToStringList(files));
    EXPECT_TRUE(files.contains(png));
    const QString text = command->GetModeDescription(msmMoveCommand, ModeDescriptionLevel(gmdlMiddle));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nImage: Case.png"))) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\n - Target: Position X\r\n - Source: Modification: Vertex-positions"
                                     "\r\n - Addressing-X: CLAMP\r\n - Addressing-Y: CLAMP")))
        << text.toStdString();

    const QString gone = Root.filePath(QStringLiteral("gone.png"));
    command->SetModifierImageFile(gone);
    EXPECT_EQ(command->ModifierImage(), nullptr);
    EXPECT_EQ(command->ModifierImageFile(), gone);
    EXPECT_EQ(GlobalImageDateiManager.load()->ImageDateiCount(), 0);
    EXPECT_TRUE(command->GetModeDescription(msmMoveCommand, ModeDescriptionLevel(gmdlMiddle))
                    .contains(QStringLiteral("\r\nImage: ") + gone + QStringLiteral("  \r\n")));
    EXPECT_TRUE(command->GetModeDescription(msmIdle, 7).isEmpty());
}

// The modifier device takes the command in force; a rebuild waits for the
// renderer's rendering lock, reloads with the device disabled and marks the
// device and the object device; with command updates off the reload is
// only marked and runs at the next pass.
TEST_F(ModifierLoadObjectCommandTest, TheReloadWaitsForTheRenderingLock) {
    const QString png = Picture(QStringLiteral("lock.png"));
    auto* command = Add(7, 0, 10);
    command->SetModifierImageFile(png);
    // Prepared once, as the output does before drawing.
    ASSERT_FALSE(command->ModifierImage()->Pixels().isNull());
    MakeManagerWithRenderer();
    Manager->Finished_Initialization();
    Manager->SetEnabled(true);
    Frame(5);
    TMirevo_ModifierDevice* modifier = Manager->ModifierDevice(7);
    ASSERT_NE(modifier, nullptr);
    EXPECT_EQ(modifier->ActualLoadCommand(), command);
    TQMX_D3D_Renderer* renderer = Manager->D3DRenderer();
    ASSERT_NE(renderer, nullptr);
    const bool enabledBefore = modifier->Enabled();

    std::atomic<bool> held{false}, release{false}, released{false};
    std::thread holder([&] {
        TQMX_RenderingLock rendering(renderer);
        held = true;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        released = true;
        rendering.Unlock();
    });
    ASSERT_TRUE(zeltest::WaitUntil([&] { return held.load(); }));
    modifier->NeedsUpdate_Object.store(false);
    std::atomic<bool> reloaded{false};
    std::thread reloader([&] {
        command->Reload(true);
        reloaded = true;
    });
    // While the lock is held the reload waits.
    zeltest::RunEventsFor(100);
    EXPECT_FALSE(reloaded.load());
    release = true;
    ASSERT_TRUE(zeltest::WaitUntil([&] { return reloaded.load(); }));
    reloader.join();
    holder.join();
    EXPECT_TRUE(released.load());
    EXPECT_TRUE(command->ModifierImage()->Image()->Reloaded());
    EXPECT_TRUE(modifier->NeedsUpdate_Object.load());
    EXPECT_EQ(modifier->Enabled(), enabledBefore);
    EXPECT_TRUE(Manager->ObjectDevice(7)->NeedsUpdate_CompleteStatus.load());

    // Command updates off: only the mark; the next pass reloads the file
    // that changed meanwhile.
    Commands.UpdatesOn = false;
    command->ModifierImage()->Image()->ResetReloaded();
    Picture(QStringLiteral("lock.png"));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    file.close();
    command->Reload(false);
    EXPECT_FALSE(command->ModifierImage()->Image()->Reloaded());
    Commands.UpdatesOn = true;
    EXPECT_TRUE(command->CheckForReload_MissedInUpdateCommands_Mode_OFF());
    EXPECT_TRUE(command->ModifierImage()->Image()->Reloaded());
    EXPECT_FALSE(command->CheckForReload_MissedInUpdateCommands_Mode_OFF());
}

// The command lets go of its image (another file bound) while the modifier
// device's server still serves the bitmap it was handed, and nothing else
// holds the document: the server keeps the bitmap until its unload leaves it,
// and the next frame hands over the new document's bitmap.
TEST_F(ModifierLoadObjectCommandTest, TheServerKeepsTheBitmapItServesAfterTheCommandLetsItGo) {
    auto* command = Add(7, 0, 10);
    command->SetModifierImageFile(Picture(QStringLiteral("first.png")));
    ASSERT_NE(command->ModifierImage(), nullptr);
    const std::weak_ptr<TQMX_Bitmap> first = command->ModifierImage()->SharedImage();
    StartServingManager();
    Frame(5);
    TQMX_D3D_ImageServer_ModifierImage* server = Manager->ModifierDevice(7)->ScreenModifierImage();
    ASSERT_NE(server, nullptr);
    // What the object loader does with the request.
    ASSERT_TRUE(server->LoadObject());
    TQMX_Bitmap* served = std::to_address(server->Assigned_ModifierImage());
    ASSERT_EQ(served, first.lock().get());

    command->SetModifierImageFile(Picture(QStringLiteral("second.png")));
    ASSERT_NE(command->ModifierImage(), nullptr);
    EXPECT_EQ(GlobalImageDateiManager.load()->ImageDateiCount(), 1);
    EXPECT_EQ(served->AccessThreadCount(), 1);
    EXPECT_EQ(served->Properties().RGBFileName, Root.filePath(QStringLiteral("first.png")));

    Frame(5);
    EXPECT_EQ(std::to_address(server->Next_ModifierImage()), command->ModifierImage()->Image());
    ASSERT_TRUE(server->LoadObject());
    EXPECT_EQ(std::to_address(server->Assigned_ModifierImage()), command->ModifierImage()->Image());
    EXPECT_TRUE(first.expired());
}

// The main thread rebinds the image (the editor, a drop) while a frame's
// thread hands the binding to the server and the loader serves it: each
// bitmap handed on stays usable while the server has it, and the binding is
// read under the command's lock (ThreadSanitizer reports an unguarded one).
TEST_F(ModifierLoadObjectCommandTest, TheImageIsReboundWhileAFrameHandsItToTheServer) {
    const QString files[] = {Picture(QStringLiteral("one.png")), Picture(QStringLiteral("two.png"))};
    auto* command = Add(7, 0, 10);
    command->SetModifierImageFile(files[0]);
    StartServingManager();
    Frame(5);
    TMirevo_ModifierDevice* modifier = Manager->ModifierDevice(7);
    TQMX_D3D_ImageServer_ModifierImage* server = modifier->ScreenModifierImage();
    ASSERT_NE(server, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::thread frame([&] {
        while (!stop.load()) {
            modifier->NeedsUpdate_Object.store(true);
            modifier->Update_ModifierImageFile(5 * Sec, true);
            if (server->LoadObject()) loads.fetch_add(1);
        }
    });
    const auto join = qScopeGuard([&] {
        stop.store(true);
        frame.join();
    });
    for (int rebinds = 0; rebinds < 2000 && (rebinds < 20 || loads.load() < 20); ++rebinds)
        command->SetModifierImageFile(files[(rebinds + 1) % 2]);
    stop.store(true);
    EXPECT_GT(loads.load(), 0);
}

}  // namespace
