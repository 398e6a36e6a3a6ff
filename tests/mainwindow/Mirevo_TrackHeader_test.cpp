// The header of an object track of a project open in the main window: what
// the object at the play position holds (thumbnail, icons, data lines and
// hint), the "I: No image " line of a command without an image, nothing but
// the base without a command; the track-controls frame's values from the
// main pass; and the film-strip placeholder's geometry.
#include "mainwindow/MainWindowTestFixture.h"
#include "support/TestEvents.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/ProjectServices.h"
#include "scene/QMX_Bitmap_Class.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using mainwindowtest::MainWindowFixture;

class MirevoTrackHeader : public MainWindowFixture {
protected:
    void SetUp() override {
        static bool Registered = false;
        if (!Registered) {
            Registered = true;
            RegisterMirevoCommandClasses();
            RegisterCommandClasses();
            RegisterMirevoObjectTrack();
        }
        MainWindowFixture::SetUp();
        TProjectServices P = ProjectServices();
        P.CommandClassFromID = &CommandClassFromID;
        SetProjectServices(P);
        FOwnImageList = GlobalImageDateiManager.load() == nullptr;
        FOwnTextureCache = GlobalTextureCache.load() == nullptr;
        if (FOwnTextureCache) CreateGlobalTextureCache();
        if (FOwnImageList) CreateGlobalImageFileManager();
        FMainWindowServicesBefore = MainWindowServices();
        TMainWindowServices M = MainWindowServices();
        M.InformationsMode_Headerpanel = [this] { return FMode; };
        SetMainWindowServices(M);
        FImageTypesBefore = ImageFileTypes;
        ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
        FPathTempBefore = Path_Temp;
        Path_Temp = DataRoot.filePath(QStringLiteral("undo/"));
        QDir().mkpath(Path_Temp);
        GlobalMediaManager->GlobalSettings.ACC_ImageFadeTime = 1000;
        GlobalMediaManager->GlobalSettings.ACC_ImageShowTime = 3000;
    }

    void TearDown() override {
        if (Control) Window->Project_Close();
        SetMainWindowServices(FMainWindowServicesBefore);
        MainWindowFixture::TearDown();
        if (FOwnImageList) FreeGlobalImageFileManager();
        if (FOwnTextureCache) FreeGlobalTextureCache();
        ImageFileTypes = FImageTypesBefore;
        Path_Temp = FPathTempBefore;
    }

    TMirevoObjectSpurControl* OpenProject() {
        const QString FileName = DataRoot.filePath(QStringLiteral("header.ZEL_Project_mirevo_zuzezuvo"));
        TSectionItemDatei File;
        File.SetDateiName(FileName);
        EXPECT_TRUE(File.PrepareWriting());
        File.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        File.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
        File.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                         QStringLiteral("TMirevoObjectSpurControl"));
        File.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Address"), QStringLiteral("0"));
        File.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Height"), QStringLiteral("220"));
        EXPECT_TRUE(File.ResetMode());
        if (!Window->Sheet_Open(FileName, true)) return nullptr;
        Control = Window->ActiveMehrSpurControl();
        if (!Control) return nullptr;
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Window->resize(1200, 800);
        Window->show();
        auto* T = dynamic_cast<TMirevoObjectSpurControl*>(Control->GetTrackCtrl(0));
        EXPECT_TRUE(zeltest::WaitUntil([T] { return T && T->width() > 400; }));
        Control->SetPositionBereich(0, 600000000);
        return T;
    }

    // A load-object command made by dropping File onto the track at X.
    TMirevoObjectLoadObjectCommand* Drop(TMirevoObjectSpurControl* T, const QString& File, int X) {
        const QPoint At(X, T->height() / 2);
        T->FDropFiles = {File};
        EXPECT_TRUE(T->GuardedDragOver(At, TCustomSpurControl::tdsDragEnter));
        T->GuardedDragDrop(At);
        TCommandList* L = T->UsedCommandList(0, T->Address());
        return L && L->CommandCount() > 0 ? dynamic_cast<TMirevoObjectLoadObjectCommand*>(L->GetCommand(0)) : nullptr;
    }

    // The header painted anew (its picture).
    QImage PaintHeader(TMirevoObjectSpurControl* T) {
        T->NeedsRebuildHeaderPanelBackground = true;
        return T->HeaderPanel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    TMehrSpurControl* Control = nullptr;
    int FMode = 1;
    bool FOwnImageList = false;
    bool FOwnTextureCache = false;
    TMainWindowServices FMainWindowServicesBefore;
    TFileTypeDescrArray FImageTypesBefore;
    QString FPathTempBefore;
};

TEST_F(MirevoTrackHeader, ObjectAtThePlayPositionIsShown) {
    TMirevoObjectSpurControl* T = OpenProject();
    ASSERT_NE(T, nullptr);
    // Nothing at the play position: the base only.
    PaintHeader(T);
    EXPECT_EQ(T->LastHeaderPaint().Thumbnails, 0);
    EXPECT_TRUE(T->LastHeaderPaint().Lines.isEmpty());
    EXPECT_TRUE(T->LastHeaderPaint().Icons.empty());
    EXPECT_EQ(T->HeaderPanelHintText, QStringLiteral("mirevo Object-track 0"));

    QImage Red(32, 32, QImage::Format_RGB32);
    Red.fill(Qt::red);
    const QString File = DataRoot.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(Red.save(File));
    TMirevoObjectLoadObjectCommand* C = Drop(T, File, 100);
    ASSERT_NE(C, nullptr);
    ASSERT_NE(C->GetImage(0), nullptr);
    GlobalMediaManager->SetPlayPosition(C->StartZeit() + (C->EndZeit() - C->StartZeit()) / 2);

    const QImage Header = PaintHeader(T);
    const TMirevoObjectSpurControl::THeaderPaintStats& S = T->LastHeaderPaint();
    EXPECT_EQ(S.Thumbnails, 1);
    ASSERT_FALSE(S.Icons.empty());
    EXPECT_EQ(S.Icons.front(), 385);
    EXPECT_TRUE(S.Lines.contains(QStringLiteral("I: red.png"))) << S.Lines.join('|').toStdString();
    EXPECT_TRUE(T->HeaderPanelHintText.contains(QStringLiteral("\nImage: red.png")));
    // The thumbnail box below the icon row: x 3, y 22 + 16 - 1.
    const int W = T->SubTrackInfoSectionXPos - 4;
    const QRgb Middle = Header.pixel(3 + (W - 2) / 2, 37 + (W - 2) / 2);
    EXPECT_GT(qRed(Middle), 200);
    EXPECT_LT(qGreen(Middle), 60);
    // The track symbol sits in the track-controls frame.
    ASSERT_NE(T->TrackSymbol, nullptr);
    EXPECT_EQ(T->TrackSymbol->parentWidget(), T->FTrack_Controls->Panel_Main);
    EXPECT_FALSE(T->TrackSymbol->pixmap().isNull());

    // Off: the lines go, the hint keeps them.
    FMode = 0;
    PaintHeader(T);
    EXPECT_TRUE(T->LastHeaderPaint().Lines.isEmpty());
    EXPECT_TRUE(T->HeaderPanelHintText.contains(QStringLiteral("\nImage: red.png")));

    // The main pass: the locator's place inside the command.
    UpdateMirevoTrackHeaderFrames(Control, GlobalMediaManager->PlayPosition());
    EXPECT_TRUE(zeltest::WaitUntil([T] { return T->FTrack_Controls->PaintBox_ObjectStateInfos->PaintCount() > 0; }));
    EXPECT_FALSE(T->FAVPlayerControls->isVisible());

    // A video at level 1 besides the image: a film strip after the
    // thumbnail, icons image level 0 and 1, then the video icon.
    C->SetStreamVideo(true);
    C->SetVideoPlayback(1, true);
    ASSERT_TRUE(C->StreamVideo());
    FMode = 1;
    PaintHeader(T);
    EXPECT_EQ(T->LastHeaderPaint().Thumbnails, 1);
    EXPECT_EQ(T->LastHeaderPaint().FilmStrips, 1);
    EXPECT_EQ(T->LastHeaderPaint().Icons, (std::vector<int>{385, 386, 396}));
    EXPECT_TRUE(T->LastHeaderPaint().Lines.contains(QStringLiteral("M[1]: V ")))
        << T->LastHeaderPaint().Lines.join('|').toStdString();
    C->SetVideoPlayback(1, false);
    C->SetStreamVideo(false);

    // Without an image at level 0: the "I: No image " line.
    FMode = 1;
    C->SetImageFile(0, QString());
    C->Reload(true, false, false, false);
    PaintHeader(T);
    EXPECT_TRUE(T->LastHeaderPaint().Lines.contains(QStringLiteral("I: No image ")))
        << T->LastHeaderPaint().Lines.join('|').toStdString();
    EXPECT_EQ(T->LastHeaderPaint().Thumbnails, 0);
}

// Hovering over a subtrack: the current values of the object's device (the
// colour with its alpha), "???" for a class that is no device value.
TEST_F(MirevoTrackHeader, SubtrackHintShowsTheDeviceValues) {
    TMirevoObjectSpurControl* T = OpenProject();
    ASSERT_NE(T, nullptr);
    TMirevoManagerEnvironment Environment;
    Environment.HelperThreads = 0;
    auto Manager = std::make_unique<TMirevoManager>(Environment);
    const auto MakeValues = [&](const TCustomCommandClass& Class, std::initializer_list<float> Values) {
        auto* C = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(
            T->CreateSubtrackCommand(&Class, 0, 0, 100000000, false, false, false, ivDefault, false));
        ASSERT_NE(C, nullptr) << Class.ClassName().toStdString();
        int i = 0;
        for (float V : Values) C->SetValue(i++, V);
    };
    MakeValues(TMirevoObjectFadeColorRGBCommand::Class(), {1.0f, 0.5f, 0.25f});
    MakeValues(TMirevoObjectFadeColorACommand::Class(), {0.75f});
    Manager->CalculateUsedDevicesList(true);
    // After the fades: the commands' values.
    Manager->PrepareFrame(120000000);

    QString Hint = QStringLiteral("base");
    T->HeaderPanel_SubtrackArea_GetHint(Hint, &TMirevoObjectFadeColorRGBCommand::Class(), 0, 1, 200, 10, {});
    EXPECT_EQ(Hint, QStringLiteral("base\r\n - (R/G/B/A): 1.0 / 0.5 / 0.25 / 0.75")) << Hint.toStdString();
    Hint.clear();
    T->HeaderPanel_SubtrackArea_GetHint(Hint, &TMirevoObjectAudioVolumeCommand::Class(), 0, 2, 200, 10, {});
    EXPECT_TRUE(Hint.endsWith(QStringLiteral("???"))) << Hint.toStdString();
    Manager.reset();
}

// The film strip: picture between two 4-pixel margins with grey sprocket
// holes; the rectangle left to the caller spans strip and margins.
TEST(MirevoFilmStrip, PlaceholderGeometry) {
    QImage Wide(40, 20, QImage::Format_RGB32);
    Wide.fill(Qt::blue);
    struct TCase {
        const QImage* Bitmap;
        QRect In;
        int Available;
        QRect Out;
    };
    const TCase Cases[] = {
        {nullptr, QRect(0, 0, 40, 40), 0, QRect(0, 0, 40, 20)},   // no picture: half height
        {&Wide, QRect(0, 0, 40, 60), 0, QRect(0, 0, 40, 16)},     // 2:1 picture, 32 wide
        {nullptr, QRect(0, 0, 30, 20), 50, QRect(0, 0, 38, 20)},  // margins grow into the space
        {nullptr, QRect(0, 0, 30, 20), 20, QRect(0, 0, 30, 20)},  // no space: no margins
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Available);
        QImage I(80, 80, QImage::Format_RGB32);
        I.fill(Qt::white);
        QPainter P(&I);
        QRect R = C.In;
        PaintFilmStripPlaceholder(P, C.Bitmap, R, C.Available);
        P.end();
        EXPECT_EQ(R, C.Out);
        EXPECT_EQ(I.pixel(R.left() + 1, R.top() + 1), qRgb(128, 128, 128));
        EXPECT_EQ(I.pixel(R.right() - 1, R.top() + 1), qRgb(128, 128, 128));
    }
}

}  // namespace
