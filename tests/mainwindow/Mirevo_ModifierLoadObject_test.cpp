// A project holding a modifier load-object command, opened in the main
// window: the command comes back with its image, target, source (stored as
// its number 18) and addressing, names its image among the used files, and
// paints its thumbnail on the track.
#include "mainwindow/MainWindowTestFixture.h"
#include "services/SearchPathServices.h"
#include "support/TestSupport.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "scene/QMX_Bitmap_Class.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using mainwindowtest::MainWindowFixture;

// A track of equal rows, 20 pixels each, as the command's painting sees it.
class TModifierPaintTrack final : public TBaseCustomSubTracksSpurControl {
public:
    TMouseEditSpurControl* SubTracksMouseTrack() override { return nullptr; }
    // Forty rows of 20 pixels end at y 800, so whichever row the command gets, its painting fits
    // the 1000 pixel high canvas used below.
    int SubTrackCount() override { return 40; }
    bool SubTrackVisible(int) override { return true; }
    bool SubTrackFixedHeight(int) override { return false; }
    // Rows touch without a gap: row 3 runs from y 60 to its bottom 80, which is also the top of
    // row 4.
    int SubTrackY(int SubTrack) override { return SubTrack * 20; }
    int SubTrackHeight(int) override { return 20; }
    int SubTrackBottom(int SubTrack) override { return SubTrack * 20 + 20; }
    int SubTrackChannelCount(int) override { return 0; }
    void SetSubTrackChannelCount(int, int) override {}
    int CalcChannelNrForSubtrackNrAtY(int, int, int Default) override { return Default; }
    TSubTrackRowGeometry CalcCommandYPosVars(int, int) override { return {}; }
    TCustomCommand* FindAnyCommandAtPos(const QPoint&) override { return nullptr; }
    void ShowSubTrackGroupOfSubTrack(int) override {}
    void BeginSubTrackUpdate() override {}
    void EndSubTrackUpdate(bool) override {}
    void InvalidateTrackAndHeader() override {}
    int ClientWidth() override { return 600; }
    void SetTrackHint(const QString&) override {}
    QColor CommandColor(TSubTrackCommandColor) override { return Qt::black; }
};

// Swaps process-wide state (image file types, the closed flag, the two global image holders)
// around each test, so what is changed in SetUp needs its counterpart in TearDown.
class MirevoModifierLoadObject : public MainWindowFixture {
protected:
    void SetUp() override {
        // The command and track classes are registered before the base fixture's set-up, so they
        // are already known when it runs.
        RegisterMirevoCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        MainWindowFixture::SetUp();
        // The current services are copied and one entry replaced, which keeps the others; this has
        // to follow the base set-up so that its services are the ones copied.
        TSearchPathServices P = SearchPathServices();
        P.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(P);
        // Kept for TearDown, because the list is global and is narrowed here to PNG, the only
        // image type this test writes.
        FImageTypesBefore = ImageFileTypes;
        ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
        ApplicationFormClosed.store(false);
        // The program makes the image list at start-up.
        FOwnTextureCache = !GlobalTextureCache.load();
        // Created only when none exists yet; the flag makes TearDown free just what this fixture
        // made.
        if (FOwnTextureCache) CreateGlobalTextureCache();
        FOwnImageList = !GlobalImageDateiManager.load();
        if (FOwnImageList) CreateGlobalImageFileManager();
    }
    void TearDown() override {
        // Set before the base tear-down, so code that runs while the fixture goes down already
        // sees the application as closed.
        ApplicationFormClosed.store(true);
        MainWindowFixture::TearDown();
        // Freed in the reverse order of creation, image list before texture cache, and only after
        // the base tear-down.
        if (FOwnImageList) FreeGlobalImageFileManager();
        if (FOwnTextureCache) FreeGlobalTextureCache();
        ImageFileTypes = FImageTypesBefore;
    }

    TFileTypeDescrArray FImageTypesBefore;
    bool FOwnImageList = false;
    bool FOwnTextureCache = false;
};

TEST_F(MirevoModifierLoadObject, AnOpenedProjectBringsTheCommandBack) {
    QImage picture(32, 32, QImage::Format_RGB32);
    // The thumbnail check further down looks for this green, so the colour and its limits there
    // belong together.
    picture.fill(QColor(0, 200, 0));
    const QString png = DataRoot.filePath(QStringLiteral("modifier.png"));
    ASSERT_TRUE(picture.save(png));
    const QString FileName = DataRoot.filePath(QStringLiteral("modifier.ZEL_Project_mirevo_zuzezuvo"));
    {
        // The inner scope ends the writer's life before the window opens the same file.
        TSectionItemDatei File;
        File.SetDateiName(FileName);
        ASSERT_TRUE(File.PrepareWriting());
        File.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        // The counts must match the numbered sections: one track means TrackInfos_0, one command
        // means Command_0.
        File.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
        File.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                         QStringLiteral("TMirevoObjectSpurControl"));
        File.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Address"), QStringLiteral("0"));
        File.WriteString(QStringLiteral("Project_Globals"), QStringLiteral("CommandCount"), QStringLiteral("1"));
        const QString S = QStringLiteral("Command_0");
        // Times count 10000 units per millisecond, so the command starts at 5 s and lasts 20 s.
        // The source's key carries a leading F, unlike its neighbours, and must be spelled that
        // way. Address 0 is the track's address and also the one the command list is looked up
        // with.
        for (const auto& [Key, Value] :
             std::initializer_list<std::pair<const char*, QString>>{{"Type", QStringLiteral("37")},
                                                                    {"CommandGUID", QStringLiteral("1")},
                                                                    {"Address", QStringLiteral("0")},
                                                                    {"StartTime", QStringLiteral("50000000")},
                                                                    {"Duration", QStringLiteral("200000000")},
                                                                    {"ModifierImage", png},
                                                                    {"ModifierTarget", QStringLiteral("4")},
                                                                    {"FModifierSource", QStringLiteral("18")},
                                                                    {"ModifierImageAddressing0", QStringLiteral("2")},
                                                                    {"ModifierImageAddressing1", QStringLiteral("1")}})
            File.WriteString(S, QLatin1String(Key), Value);
        ASSERT_TRUE(File.ResetMode());
    }
    ASSERT_TRUE(Window->Sheet_Open(FileName, true));
    TMehrSpurControl* Control = Window->ActiveMehrSpurControl();
    ASSERT_NE(Control, nullptr);
    TCommandListmanager* Lists = Control->MehrSpurProjektPtr()->CommandListManager();
    TCommandList* List = Lists->GetCommandList(TMirevoModifierLoadObjectCommand::Class(), 0, false);
    ASSERT_NE(List, nullptr);
    ASSERT_EQ(List->CommandCount(), 1);
    // The list hands out the base type; the cast gives null if Type 37 had produced a command of
    // another class.
    auto* C = dynamic_cast<TMirevoModifierLoadObjectCommand*>(List->GetCommand(0));
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->ModifierImageFile(), png);
    ASSERT_NE(C->ModifierImage(), nullptr);
    // The stored numbers come back as enum values: target 4 as mitPosXZ, source 18 as
    // misXYZImageXYZ, addressing 2 as iaMirror and 1 as iaWrap.
    EXPECT_EQ(C->ModifierTarget(), mitPosXZ);
    EXPECT_EQ(C->ModifierSource(), misXYZImageXYZ);
    EXPECT_EQ(C->GetImageAddressing(0), iaMirror);
    EXPECT_EQ(C->GetImageAddressing(1), iaWrap);
    QStringList Files;
    EXPECT_TRUE(C->UsedFileNamesToStringList(Files));
    EXPECT_TRUE(Files.contains(png));

    // Painted on the track: a command of 5 pixels or less shows nothing
    // inside, a long one a single thumbnail as high as the six modifier rows
    // at its left end, one without an image says so.
    MirevoObjectTrackCommandClasses();  // numbers the rows
    const int row = TMirevoModifierLoadObjectCommand::Class().SubTrackNr();
    ASSERT_GT(row, 0);
    TModifierPaintTrack track;
    const int top = track.SubTrackY(row) + 1;
    // For row r the top is 20r + 1 and the bottom of the sixth row 20r + 120, so the side is 119
    // whatever the row number.
    const int side = TMirevoModifierLoadObjectCommand::SubtrackBottomEnhanced(&track) - top;
    ASSERT_EQ(side, 6 * 20 - 1);
    ASSERT_FALSE(C->ModifierImage()->Pixels().isNull());
    // Each call paints on a fresh white canvas, so a pixel that is still white was not touched. A
    // length of 500 spans x 10 to 510. The painter is ended before the image it paints on is
    // returned.
    const auto paint = [&](int Length) {
        QImage canvas(800, 1000, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        track.DrawVars = {};
        track.DrawVars.StartPixel = 10;
        track.DrawVars.EndPixel = 10 + Length;
        track.DrawVars.LengthPixel = Length;
        track.DrawVars.YTopPixel = top - 1;
        track.DrawVars.YBottomPixel = top + 19;
        QPainter painter(&canvas);
        C->PaintInsideCommand(&track, 0, painter);
        painter.end();
        return canvas;
    };
    const auto white = [](const QImage& Canvas, int X, int Y) { return Canvas.pixel(X, Y) == QColor(Qt::white).rgb(); };
    QImage canvas = paint(5);
    // Checks x 10 to 15, the end pixel included, on one line just below the row's top.
    for (int x = 10; x < 16; ++x) EXPECT_TRUE(white(canvas, x, top + 2)) << x;
    canvas = paint(500);
    // With a side of 119 this samples x 69, the middle of the thumbnail; the loose limits leave
    // room for scaling and blending.
    const QColor inside = canvas.pixelColor(10 + side / 2, top + side / 2);
    EXPECT_TRUE(inside.green() > 150 && inside.red() < 60) << inside.name().toStdString();
    // x 188 is where the middle of a second thumbnail would lie, still well inside the 500 pixel
    // command.
    EXPECT_TRUE(white(canvas, 10 + side + side / 2, top + side / 2));  // one thumbnail, not a row
    EXPECT_TRUE(canvas.save(zeltest::screenshotPath(QStringLiteral("modifier_load_object_paint"))));
    // An empty file name takes the image away, so the next painting has to show the notice
    // instead.
    C->SetModifierImageFile(QString());
    canvas = paint(500);
    int dark = 0;
    // Counts non-white pixels in a 79 by 19 area that starts one pixel right of the command's left
    // edge; a low threshold keeps the check independent of the font.
    for (int y = top; y < top + 19; ++y)
        for (int x = 11; x < 90; ++x) dark += white(canvas, x, y) ? 0 : 1;
    EXPECT_GT(dark, 20);
}

}  // namespace
