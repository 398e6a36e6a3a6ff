// The header of an object track of a project open in the main window: what
// the object at the play position holds (thumbnail, icons, data lines and
// hint), the "I: No image " line of a command without an image, nothing but
// the base without a command; the track-controls frame's values from the
// main pass; and the film-strip placeholder's geometry.
#include "mainwindow/MainWindowTestFixture.h"
#include "services/SearchPathServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include "audio/WavePeakData.h"
#include "audio/forms/AudioSamplePeakDataViewer.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_Types.h"
#include "scene/QMX_Bitmap_Class.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/VideoServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"
#include "visual/Mirevo_ParameterCommands.h"
#include "visual/Mirevo_ShaderCommands.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using mainwindowtest::MainWindowFixture;

// A visual output manager whose devices evaluate the open project's lists,
// as the program's do.
std::unique_ptr<TMirevoManager> makeManagerOnTheOpenProject() {
    TTransportServices transport = TransportServices();
    transport.CurrentCommandListManager = []() -> TCustomCommandListmanager* {
        return GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr;
    };
    SetTransportServices(transport);
    return std::make_unique<TMirevoManager>(0);
}

class MirevoTrackHeader : public MainWindowFixture {
protected:
    void SetUp() override {
        RegisterMirevoCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        RegisterMirevoGlobalTrack();
        MainWindowFixture::SetUp();
        TSearchPathServices P = SearchPathServices();
        P.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(P);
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

    // A project of one object track (address 0), after the global track
    // when WithGlobalTrack.
    TMirevoObjectSpurControl* OpenProject(bool WithGlobalTrack = false) {
        const QString FileName = DataRoot.filePath(QStringLiteral("header.ZEL_Project_mirevo_zuzezuvo"));
        TSectionItemDatei File;
        File.SetDateiName(FileName);
        EXPECT_TRUE(File.PrepareWriting());
        File.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        File.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"),
                         WithGlobalTrack ? QStringLiteral("2") : QStringLiteral("1"));
        const int Index = WithGlobalTrack ? 1 : 0;
        if (WithGlobalTrack)
            File.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                             QStringLiteral("TMirevoGlobalSpurControl"));
        const QString Section = QStringLiteral("TrackInfos_%1").arg(Index);
        File.WriteString(Section, QStringLiteral("Type"), QStringLiteral("TMirevoObjectSpurControl"));
        File.WriteString(Section, QStringLiteral("Address"), QStringLiteral("0"));
        File.WriteString(Section, QStringLiteral("Height"), QStringLiteral("220"));
        EXPECT_TRUE(File.ResetMode());
        if (!Window->Sheet_Open(FileName, true)) return nullptr;
        Control = Window->ActiveMehrSpurControl();
        if (!Control) return nullptr;
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Window->resize(1200, 800);
        Window->show();
        auto* T = dynamic_cast<TMirevoObjectSpurControl*>(Control->GetTrackCtrl(Index));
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

    // The header painted anew (its picture). A paint that first splits the
    // shader subtrack into its channels ends early; the next one draws.
    QImage PaintHeader(TMirevoObjectSpurControl* T) {
        T->NeedsRebuildHeaderPanelBackground = true;
        T->HeaderPanel->grab();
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
    // The caption is the long description over two lines, the hint the short.
    EXPECT_TRUE(S.Lines.contains(QStringLiteral("I: ") + File)) << S.Lines.join('|').toStdString();
    EXPECT_TRUE(S.Lines.contains(QStringLiteral(" (32x32)"))) << S.Lines.join('|').toStdString();
    EXPECT_TRUE(T->HeaderPanelHintText.contains(QStringLiteral("\nImage: red.png (32x32)")));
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
    // Comments: the command's comment alone, also in the hint.
    C->SetComment(QStringLiteral("Cue 12"));
    FMode = 2;
    PaintHeader(T);
    EXPECT_EQ(T->LastHeaderPaint().Lines, QStringList{QStringLiteral("Cue 12")});
    EXPECT_TRUE(T->HeaderPanelHintText.contains(QStringLiteral("\nCue 12")));
    FMode = 0;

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

// The lines, hint items and icons of each kind of image level beside the
// image at level 0: render targets (the image's size, a size step with
// anti-aliasing and formats, the screen's size, the settings' default
// size), audio alone with its film strip, video from a capture device on
// two levels (the capture icon only once a film strip was drawn) and video
// with audio on the live clock. The load-object subtrack's hint names the
// images the object shows.
TEST_F(MirevoTrackHeader, InfoLinesOfEachKindOfLevel) {
    TMirevoObjectSpurControl* T = OpenProject();
    ASSERT_NE(T, nullptr);
    auto Manager = makeManagerOnTheOpenProject();
    ASSERT_NE(Manager->GlobalDeviceSettings(), nullptr);
    QImage Red(32, 32, QImage::Format_RGB32);
    Red.fill(Qt::red);
    const QString File = DataRoot.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(Red.save(File));
    const QString Clip = DataRoot.filePath(QStringLiteral("clip.webm"));
    const QString Words = DataRoot.filePath(QStringLiteral("words.txt"));
    // A file the header never reads (it does not exist).
    const QString Direct = DataRoot.filePath(QStringLiteral("direct.png"));
    using TLevel = TMirevoObjectLoadObject_ImageLevelData;
    const auto NoImage = [](TMirevoObjectLoadObjectCommand& C) {
        C.SetImageFile(0, QString());
        C.Reload(true, false, false, false);
    };
    struct TCase {
        const char* Name;
        std::function<void(TMirevoObjectLoadObjectCommand&)> Setup;
        QString Line;  // a line that starts so
        QString Hint;  // an item of the hint
        std::vector<int> Icons;
        int FilmStrips = 0;
        int Thumbnails = 1;
    };
    const TCase Cases[] = {
        {"mask render target of the image's size",
         [](TMirevoObjectLoadObjectCommand& C) {
             C.Level(1)->RenderTarget = true;
             C.SetMaskRenderTargetHasImageTexSize(1, true);
         },
         QStringLiteral("M[1]: RT Imagesize"),
         QStringLiteral("\nM[1]: RT Imagesize"),
         {385, 386, 390}},
        {"mask render target of a size step, anti-aliased, with formats",
         [](TMirevoObjectLoadObjectCommand& C) {
             TLevel* L = C.Level(2);
             L->RenderTarget = true;
             L->ImageTextureSizeX = 0;
             L->ImageTextureSize_Index = 8;
             L->RenderTarget_AntialiasingType = amt_MSAA;
             L->RenderTarget_TextureFormat = 28;
             L->RenderTarget_DepthBufferFormat = 40;
         },
         QStringLiteral("M[2]: RT[MSAA] 256x256 @DXGI_FORMAT_R8G8B8A8_UNORM +DB@DXGI_FORMAT_D32_FLOAT"),
         QStringLiteral("\nM[2]: RT[MSAA] 256x256"),
         {385, 387, 390}},
        {"render target of the screen's size",
         [&](TMirevoObjectLoadObjectCommand& C) {
             NoImage(C);
             C.Level(0)->RenderTarget = true;
             C.Level(0)->RenderTarget_BackbufferSize = true;
         },
         QStringLiteral("I: RT  Screensize["),
         QStringLiteral("\nI: RT  Screensize["),
         {385, 390},
         0,
         0},
        {"render target of the settings' default size",
         [&](TMirevoObjectLoadObjectCommand& C) {
             NoImage(C);
             C.Level(0)->RenderTarget = true;
             Manager->GlobalDeviceSettings()->SetDEF_RendertargetSize_OfBackbuffer(false);
         },
         QStringLiteral("I: RT  Def.GSSize[1920x1080]"),
         QStringLiteral("\nI: RT  Def.GSSize[1920x1080]"),
         {385, 390},
         0,
         0},
        {"audio alone",
         [&](TMirevoObjectLoadObjectCommand& C) {
             C.StreamingMediaDataObject()->SetSourceName(Clip);
             C.SetStreamAudio(true);
         },
         QStringLiteral("A: clip.webm"),
         QStringLiteral("\nAudio: ") + Clip,
         {395, 385},
         1},
        {"video from a capture device on two levels",
         [](TMirevoObjectLoadObjectCommand& C) {
             C.StreamingMediaDataObject()->SetSourceType(smstCaptureDevice);
             C.SetVideoPlayback(1, true);
             C.SetVideoPlayback(2, true);
             C.SetStreamVideo(true);
         },
         QStringLiteral("M[1]: C.V "),
         QStringLiteral("\nMask[2]: C.V "),
         {385, 386, 396, 387, 402, 396},
         1},
        {"video with audio on the live clock",
         [&](TMirevoObjectLoadObjectCommand& C) {
             C.StreamingMediaDataObject()->SetSourceName(Clip);
             C.StreamingMediaDataObject()->FUseLiveClock = true;
             C.SetVideoPlayback(1, true);
             C.SetStreamVideo(true);
             C.SetStreamAudio(true);
         },
         QStringLiteral("M[1]: L.AV clip.webm"),
         QStringLiteral("\nMask[1]: L.AV ") + Clip,
         {385, 386, 403, 397},
         1},
        {"a 3D model",
         [&](TMirevoObjectLoadObjectCommand& C) {
             C.FLayoutType = mrvlt3DModel;
             C.SetThreeDeeModelFile(DataRoot.filePath(QStringLiteral("model.obj")));
         },
         QStringLiteral("3D-Model: model.obj"),
         QStringLiteral("\n3D-Model: model.obj"),
         {399, 385}},
        {"a flat text from a file",
         [&](TMirevoObjectLoadObjectCommand& C) {
             C.FLayoutType = mrvltText;
             C.FSurfaceFontType = sft2DTexture;
             C.FSurfaceFont_TextSourceFileNameURL = Words;
         },
         QStringLiteral("2D-Text: URL=") + Words,
         QStringLiteral("\n2D-Text: URL=") + Words,
         {401, 385}},
        {"a text of its own as a mesh",
         [&](TMirevoObjectLoadObjectCommand& C) {
             C.FLayoutType = mrvltText;
             C.FSurfaceFontType = sft3DMesh;
             C.FSurfaceFont_TextSourceFileNameURL.clear();
             C.FSurfaceFont_Text = QStringLiteral("Hello wonderful world");
         },
         QStringLiteral("3D-Text: Hello wond.."),
         QStringLiteral("\n3D-Text: Hello wond.."),
         {401, 385}},
        {"a level with only the thumbnail the command made of its file",
         [&](TMirevoObjectLoadObjectCommand& C) {
             QImage Green(64, 64, QImage::Format_ARGB32);
             Green.fill(Qt::green);
             C.Level(1)->ImageInfos.RGBFileName = Direct;
             C.Level(1)->ImageDirect_CachedThumbnail = Green;
         },
         QStringLiteral("M[1]: direct.png"),
         QStringLiteral("\nMask[1]: ") + Direct,
         {385, 386},
         0,
         2},
    };
    TUndo_Manager* Undo = Control->MehrSpurProjektPtr()->UndoManager();
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TMirevoObjectLoadObjectCommand* C = Drop(T, File, 100);
        ASSERT_NE(C, nullptr);
        GlobalMediaManager->SetPlayPosition(C->StartZeit() + (C->EndZeit() - C->StartZeit()) / 2);
        Case.Setup(*C);
        PaintHeader(T);
        const TMirevoObjectSpurControl::THeaderPaintStats& S = T->LastHeaderPaint();
        const QString Lines = S.Lines.join(QLatin1Char('|'));
        EXPECT_TRUE(
            std::any_of(S.Lines.begin(), S.Lines.end(), [&](const QString& L) { return L.startsWith(Case.Line); }))
            << Case.Line.toStdString() << " in " << Lines.toStdString();
        EXPECT_TRUE(T->HeaderPanelHintText.contains(Case.Hint))
            << Case.Hint.toStdString() << " in " << T->HeaderPanelHintText.toStdString();
        EXPECT_EQ(S.Icons, Case.Icons);
        EXPECT_EQ(S.FilmStrips, Case.FilmStrips);
        EXPECT_EQ(S.Thumbnails, Case.Thumbnails);
        Manager->GlobalDeviceSettings()->SetDEF_RendertargetSize_OfBackbuffer(true);
        ASSERT_TRUE(Undo->Undo(1));
        ASSERT_EQ(T->LoadObjectCommandAtLocator(), nullptr);
    }

    // Over the load-object subtrack: the files and the images of the
    // command in force.
    TMirevoObjectLoadObjectCommand* C = Drop(T, File, 100);
    ASSERT_NE(C, nullptr);
    const int64_t Middle = C->StartZeit() + (C->EndZeit() - C->StartZeit()) / 2;
    GlobalMediaManager->SetPlayPosition(Middle);
    Manager->CalculateUsedDevicesList(true);
    Manager->PrepareFrame(Middle);
    QString Hint;
    T->HeaderPanel_SubtrackArea_GetHint(Hint, &TMirevoObjectLoadObjectCommand::Class(), 0, 1, 200, 10, {});
    EXPECT_TRUE(Hint.contains(QStringLiteral("\r\n - Stage[0] Image: ") + File)) << Hint.toStdString();
    EXPECT_TRUE(Hint.contains(QStringLiteral("\r\n - Image: red.png (32x32)"))) << Hint.toStdString();
    Manager.reset();
}

// Images at all three levels in a header too low for three full boxes:
// the boxes shrink to the content's height divided by three and follow one
// another, red, green and blue.
TEST_F(MirevoTrackHeader, ThumbnailsShrinkToFitTheHeader) {
    TMirevoObjectSpurControl* T = OpenProject();
    ASSERT_NE(T, nullptr);
    QStringList Files;
    for (const auto& [Name, Color] : {std::pair{"red.png", QColor(Qt::red)}, std::pair{"green.png", QColor(Qt::green)},
                                      std::pair{"blue.png", QColor(Qt::blue)}}) {
        QImage I(32, 32, QImage::Format_RGB32);
        I.fill(Color);
        Files << DataRoot.filePath(QString::fromLatin1(Name));
        ASSERT_TRUE(I.save(Files.back()));
    }
    T->SetSpurHeight(220);
    Control->UpdateTracks();
    ASSERT_TRUE(zeltest::WaitUntil([T] { return T->HeaderPanel->height() < 300; }));
    TMirevoObjectLoadObjectCommand* C = Drop(T, Files[0], 100);
    ASSERT_NE(C, nullptr);
    C->SetImageFile(1, Files[1]);
    C->SetImageFile(2, Files[2]);
    C->Reload(true, false, false, false);
    ASSERT_NE(C->GetImage(2), nullptr);
    GlobalMediaManager->SetPlayPosition(C->StartZeit() + (C->EndZeit() - C->StartZeit()) / 2);
    const QImage Header = PaintHeader(T);
    ASSERT_EQ(T->LastHeaderPaint().Thumbnails, 3);
    EXPECT_EQ(T->LastHeaderPaint().Icons, (std::vector<int>{385, 386, 387}));
    const int Content = T->HeaderPanel->height() - 22;
    const int Full = T->SubTrackInfoSectionXPos - 4;
    ASSERT_LT(Content, 3 * Full) << "the header is high enough for full boxes";
    const int W = Content / 3;
    const QColor Expected[] = {Qt::red, Qt::green, Qt::blue};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // Box k: x 3, y 22 + 16 - 1 + k * W, W - 2 pixels square.
        const int Top = 37 + k * W;
        const QColor Inside = Header.pixelColor(3 + (W - 2) / 2, Top + (W - 2) / 2);
        EXPECT_GT(Inside.red() * (k == 0) + Inside.green() * (k == 1) + Inside.blue() * (k == 2), 200)
            << Inside.name().toStdString();
        EXPECT_LT(Inside.red() * (k != 0) + Inside.green() * (k != 1) + Inside.blue() * (k != 2), 120)
            << Inside.name().toStdString();
        // The box ends W - 2 pixels below its top: the next one's colour
        // (or the background) begins.
        if (k < 2) EXPECT_NE(Header.pixelColor(3 + (W - 2) / 2, Top + W - 1), Expected[k]);
    }
}

// The header's background: the selected one for a selected track and for
// the object selected in the output, whose track row is the actual track's
// and whose header says "[Actual track]". The global track's header hint and
// its subtrack hints: disabled output, disabled global device, the values.
TEST_F(MirevoTrackHeader, BackgroundTypesAndTheGlobalTrack) {
    TMirevoObjectSpurControl* T = OpenProject(true);
    ASSERT_NE(T, nullptr);
    auto* G = dynamic_cast<TMirevoGlobalSpurControl*>(Control->GetTrackCtrl(0));
    ASSERT_NE(G, nullptr);
    auto Manager = makeManagerOnTheOpenProject();
    TMirevo_ObjectDevice* Dev = Manager->ObjectDevice(0);
    ASSERT_NE(Dev, nullptr);
    ASSERT_EQ(T->TrackDevice(), Dev);

    // The left part of the header (below the frames, left of the subtracks).
    const QPoint Left(T->SubTrackInfoSectionXPos / 2, T->HeaderPanel->height() - 4);
    T->SetTrackSelected(false);
    EXPECT_EQ(T->CalcHeaderPanelBackgroundType(), bktNormal);
    const QColor Normal = PaintHeader(T).pixelColor(Left);
    // Selected, while the output's selection is elsewhere.
    T->SetTrackSelected(true);
    Manager->SetActually_Selected_ObjectDevice(nullptr);
    EXPECT_EQ(T->CalcHeaderPanelBackgroundType(), bktSelected);
    const QColor Selected = PaintHeader(T).pixelColor(Left);
    EXPECT_NE(Normal, Selected);
    EXPECT_FALSE(T->LastHeaderPaint().Lines.contains(QStringLiteral("[Actual track]")));
    T->SetTrackSelected(false);
    Manager->SetActually_Selected_ObjectDevice(Dev);
    EXPECT_EQ(T->CalcHeaderPanelBackgroundType(), bktActualTrack);
    EXPECT_EQ(PaintHeader(T).pixelColor(Left), Selected);
    EXPECT_TRUE(T->LastHeaderPaint().Lines.contains(QStringLiteral("[Actual track]")))
        << T->LastHeaderPaint().Lines.join('|').toStdString();
    EXPECT_TRUE(T->HeaderPanelHintText.contains(QStringLiteral("\n[Actual track]")));
    Manager->SetActually_Selected_ObjectDevice(nullptr);

    // The camera's status lines.
    TMirevo_SceneDevice* Scene = Manager->SceneDevice(0);
    ASSERT_NE(Scene, nullptr);
    const auto StatusLines = [&] {
        PaintHeader(T);
        QStringList Status;
        for (const QString& L : T->LastHeaderPaint().Lines)
            if (L.startsWith(QLatin1Char('['))) Status << L;
        return Status;
    };
    Manager->SetMirevo_ActiveSceneDevice(Manager->SceneDevice(1));
    EXPECT_TRUE(StatusLines().isEmpty());
    Manager->SetMirevo_ActiveSceneDevice(Scene);
    EXPECT_EQ(StatusLines(), QStringList{QStringLiteral("[Actual camera]")});
    Scene->SetFreeCameraMode(true);
    EXPECT_EQ(StatusLines(), (QStringList{QStringLiteral("[Actual camera]"), QStringLiteral("[Free camera]")}));
    Manager->SetUserCameraControlActive(true);
    EXPECT_EQ(StatusLines(), QStringList{QStringLiteral("[User-Controlled-Camera]")});
    Manager->SetUserCameraControlActive(false);
    Scene->SetFreeCameraMode(false);

    G->HeaderPanel->grab();
    EXPECT_EQ(G->HeaderPanelHintText, QStringLiteral("mirevo Global-track"));
    const TCustomCommandClass* Classes[] = {&TMirevoGlobalFadeBackgroundColorCommand::Class(),
                                            &TMirevoGlobalFadeBackgroundAlphaCommand::Class()};
    const auto HintOf = [&](const TCustomCommandClass* C) {
        QString Hint = QStringLiteral("base");
        G->HeaderPanel_SubtrackArea_GetHint(Hint, C, 0, 1, 200, 10, {});
        return Hint;
    };
    Manager->Finished_Initialization();
    Manager->SetEnabled(false);
    ASSERT_FALSE(Manager->GetSettings().Enabled);
    for (const TCustomCommandClass* C : Classes) EXPECT_EQ(HintOf(C), QStringLiteral("base\r\nScreen is disabled"));
    Manager->SetEnabled(true);
    ASSERT_TRUE(Manager->GetSettings().Enabled);
    TMirevo_GlobalDevice* Global = Manager->GetMirevo_GlobalDevice(0);
    ASSERT_NE(Global, nullptr);
    Global->SetEnabled(false);
    for (const TCustomCommandClass* C : Classes)
        EXPECT_EQ(HintOf(C), QStringLiteral("base\r\nGlobal-device is disabled"));
    Global->SetEnabled(true);
    EXPECT_EQ(HintOf(Classes[0]), QStringLiteral("base\r\n - R: 0.0\r\n - G: 0.0\r\n - B: 0.0"));
    EXPECT_EQ(HintOf(Classes[1]), QStringLiteral("base\r\n - A: 0.0"));
    Manager.reset();
}

// Hovering over a subtrack: the current values of the object's device (the
// colour with its alpha), "???" for a class that is no device value.
TEST_F(MirevoTrackHeader, SubtrackHintShowsTheDeviceValues) {
    TMirevoObjectSpurControl* T = OpenProject();
    ASSERT_NE(T, nullptr);
    auto Manager = makeManagerOnTheOpenProject();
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

// What the object's form adds to the header: the visibility, the image
// form (with its icon), a technique of its own (with the shader icon) and
// the set-parameters command's connections, as lines and in the hint; the
// icons' pixels are checked and the header goes to
// screenshots/track_header_lines.png.
TEST_F(MirevoTrackHeader, FormTechniqueAndConnectionLines) {
    TMirevoObjectSpurControl* T = OpenProject();
    ASSERT_NE(T, nullptr);
    QImage Red(32, 32, QImage::Format_RGB32);
    Red.fill(Qt::red);
    const QString File = DataRoot.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(Red.save(File));
    TMirevoObjectLoadObjectCommand* C = Drop(T, File, 100);
    ASSERT_NE(C, nullptr);
    GlobalMediaManager->SetPlayPosition(C->StartZeit() + (C->EndZeit() - C->StartZeit()) / 2);
    // The default form and effect add nothing.
    PaintHeader(T);
    EXPECT_EQ(T->LastHeaderPaint().Icons, (std::vector<int>{385}));

    C->FMultiheadVisibility = mvLeftEye;
    C->SetImageForm(misXZBallXZ);
    C->SetShaderFile(QStringLiteral("other.zelfx"));
    C->FShaderTechniqueToUse = QStringLiteral("Glow");
    auto* P = dynamic_cast<TMirevoObjectSetParametersCommand*>(T->CreateSubtrackCommand(
        &TMirevoObjectSetParametersCommand::Class(), 0, C->StartZeit(), 0, false, false, false, ivDefault, false));
    ASSERT_NE(P, nullptr);
    P->SetParametersStatus.ConnectedToObject = 1;
    P->SetParametersStatus.ConnectedToScene = 2;
    ASSERT_EQ(T->SetParametersCommandAtLocator(), P);

    const QImage Header = PaintHeader(T);
    const TMirevoObjectSpurControl::THeaderPaintStats& S = T->LastHeaderPaint();
    const QString Lines = S.Lines.join(QLatin1Char('|'));
    for (const char* Line :
         {"Visibility: Left eye", "Transformation: XZ-Ball", "S: Glow", "Connected [1]", "Scene [2]"})
        EXPECT_TRUE(S.Lines.contains(QString::fromLatin1(Line))) << Line << " in " << Lines.toStdString();
    EXPECT_TRUE(T->HeaderPanelHintText.contains(QStringLiteral("\nShader technique: Glow  (other.zelfx)")));
    EXPECT_EQ(S.Icons, (std::vector<int>{385, 400, 391}));
    // The icon row at y 22 - 3: image level, image form, shader tiles.
    const int Y = 22 - 3 + 8;
    EXPECT_EQ(Header.pixelColor(3 + 16 + 2, Y), QColor(30, 140, 140));
    EXPECT_EQ(Header.pixelColor(3 + 32 + 2, Y), QColor(200, 60, 60));
    EXPECT_TRUE(Header.save(zeltest::screenshotPath(QStringLiteral("track_header_lines"))));

    // Shader masks without a picture: a render target and a video.
    C->SetShaderMaskCount(2);
    C->GetShaderMasksPTR(0)->RenderTarget = true;
    C->GetShaderMasksPTR(0)->ImageTextureSizeX = 256;
    C->GetShaderMasksPTR(0)->ImageTextureSizeY = 128;
    C->GetShaderMasksPTR(1)->VideoPlayback = true;
    PaintHeader(T);
    EXPECT_TRUE(T->LastHeaderPaint().Lines.contains(QStringLiteral("M[3]: RT 256x128")))
        << T->LastHeaderPaint().Lines.join('|').toStdString();
    EXPECT_TRUE(T->HeaderPanelHintText.contains(QStringLiteral("\nMask[4]: V ")));
    EXPECT_EQ(T->LastHeaderPaint().Icons, (std::vector<int>{385, 400, 391, 404, 405}));

    // Off: the lines go, the hint keeps the connections.
    FMode = 0;
    PaintHeader(T);
    EXPECT_FALSE(T->LastHeaderPaint().Lines.contains(QStringLiteral("S: Glow")));
    EXPECT_TRUE(T->HeaderPanelHintText.contains(QStringLiteral("\nConnected [1]")));
}

// The level meters appear below the track controls while the object's audio
// has peak data, and the header's contents move below them.
TEST_F(MirevoTrackHeader, LevelMetersStackBelowTheTrackControls) {
    TMirevoObjectSpurControl* T = OpenProject();
    ASSERT_NE(T, nullptr);
    ASSERT_NE(T->FMultiAudioSamplePeakDataViewer, nullptr);
    EXPECT_FALSE(T->FMultiAudioSamplePeakDataViewer->isVisibleTo(T->HeaderPanel));
    TWavePeakDataSet Set;
    FAudioWaveFormatExtensible Format{};
    Format.Format.nChannels = 2;
    Format.Format.nSamplesPerSec = 48000;
    Set.PeakDataUpdateConfiguration(2, 4800, Format, true, 100);
    ASSERT_TRUE(Set.IsInUse());
    const TVisualOutputServices Before = VisualOutputServices();
    const auto Restore = qScopeGuard([&] { SetVisualOutputServices(Before); });
    TVisualOutputServices V = Before;
    bool InUse = true;
    V.ObjectPeakDataSet = [&](int Address, int Player) {
        return Address == 0 && Player == 0 && InUse ? &Set : nullptr;
    };
    SetVisualOutputServices(V);

    UpdateMirevoTrackHeaderFrames(Control, 0);
    TFrame_MultiAudioSamplePeakDataViewer* Meters = T->FMultiAudioSamplePeakDataViewer;
    ASSERT_TRUE(Meters->isVisibleTo(T->HeaderPanel));
    EXPECT_EQ(Meters->geometry().top(), T->FTrack_Controls->geometry().bottom() + 1);
    EXPECT_EQ(Meters->height(), 20);
    PaintHeader(T);
    EXPECT_EQ(T->HeaderPanel_TextY, Meters->geometry().bottom() + 6 + 16);

    InUse = false;
    UpdateMirevoTrackHeaderFrames(Control, 0);
    EXPECT_FALSE(Meters->isVisibleTo(T->HeaderPanel));
    PaintHeader(T);
    EXPECT_EQ(T->HeaderPanel_TextY, 22 + 16);
}

// The player controls while the scene object has a loop player: shown below
// the track controls (the header's contents move below them), the rate
// and position edits and the space key act on the player, a double click
// sets the rate back to 1; without the player they go again.
TEST_F(MirevoTrackHeader, PlayerControlsActOnTheObjectsPlayer) {
    TMirevoObjectSpurControl* T = OpenProject();
    ASSERT_NE(T, nullptr);
    const TVideoServices Before = VideoServices();
    const auto Restore = qScopeGuard([&] { SetVideoServices(Before); });
    std::optional<TAVPlayerStatus> Status = TAVPlayerStatus{};
    Status->PlaybackRate = 1.5;
    QStringList Calls;
    TVideoServices V = Before;
    V.AVPlayerStatus = [&](int Address) { return Address == 0 ? Status : std::nullopt; };
    V.SetAVPlayerWantedPlaying = [&](int A, bool Playing) {
        Calls << QStringLiteral("wanted %1 %2").arg(A).arg(Playing);
    };
    V.SetAVPlayerRate = [&](int A, double Rate) { Calls << QStringLiteral("rate %1 %2").arg(A).arg(Rate); };
    V.SetAVPlayerPosition = [&](int A, int64_t P) { Calls << QStringLiteral("position %1 %2").arg(A).arg(P); };
    V.TriggerPauseForPlayerAtAddress = [&](int A, int64_t, int, bool) { Calls << QStringLiteral("pause %1").arg(A); };
    SetVideoServices(V);

    UpdateMirevoTrackHeaderFrames(Control, 0);
    TFrame_AVPlayerControls* P = T->FAVPlayerControls;
    ASSERT_TRUE(P->isVisibleTo(T->HeaderPanel));
    EXPECT_EQ(P->geometry().top(), T->FTrack_Controls->geometry().bottom() + 1);
    EXPECT_EQ(P->MouseUpDownEdit_Playbackrate->text(), QStringLiteral("1.5"));
    PaintHeader(T);
    EXPECT_EQ(T->HeaderPanel_TextY, P->geometry().bottom() + 6 + 16);

    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    TMouseUpDownEdit* Rate = P->MouseUpDownEdit_Playbackrate;
    Rate->setFocus();
    ASSERT_TRUE(zeltest::WaitUntil([Rate] { return Rate->hasFocus(); }));
    Rate->setText(QStringLiteral("2.5"));
    T->PlaybackRateChanged();
    Rate->setText(QStringLiteral("fast"));
    T->PlaybackRateChanged();
    QTest::mouseDClick(Rate, Qt::LeftButton);
    EXPECT_EQ(Rate->text(), QStringLiteral("1.0"));
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("rate 0 2.5"), QStringLiteral("rate 0 1")}));

    Calls.clear();
    TMouseUpDownEdit* Pos = P->MouseUpDownEdit_PlayPosition;
    // Entering the position edit pauses a playing player.
    Status->WantedPlaying = true;
    Pos->setFocus();
    ASSERT_TRUE(zeltest::WaitUntil([Pos] { return Pos->hasFocus(); }));
    // The space key toggles; a typed time goes to the paused player.
    QTest::keyClick(Pos, Qt::Key_Space);
    Status->WantedPlaying = false;
    Pos->setText(QStringLiteral("00:00:02.000"));
    T->PlayPositionChanged();
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("pause 0"), QStringLiteral("wanted 0 0"),
                                  QStringLiteral("position 0 %1")
                                      .arg(GlobalMediaManager->TimeStrToPosition(QStringLiteral("00:00:02.000")))}));

    // The start/stop button: down plays, up pauses, only a change is sent.
    Calls.clear();
    QToolButton* Play = P->scGPThemedGlyphButton_Play;
    ASSERT_TRUE(Play->isCheckable());
    QCursor::setPos(Play->mapToGlobal(Play->rect().center()));
    Play->setChecked(false);
    QTest::mouseClick(Play, Qt::LeftButton);
    Status->WantedPlaying = true;
    QTest::mouseClick(Play, Qt::LeftButton);
    Status->WantedPlaying = true;
    Play->setChecked(false);
    QTest::mouseClick(Play, Qt::LeftButton);
    // A click while the pointer is elsewhere (the keyboard's) does nothing.
    QCursor::setPos(Play->mapToGlobal(QPoint(-30, -30)));
    Play->click();
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("wanted 0 1"), QStringLiteral("wanted 0 0")}));

    Status.reset();
    UpdateMirevoTrackHeaderFrames(Control, 0);
    EXPECT_FALSE(P->isVisibleTo(T->HeaderPanel));
    PaintHeader(T);
    EXPECT_EQ(T->HeaderPanel_TextY, 22 + 16);
}

// The subtracks button opens the selector with one entry per subtrack
// group of the track, checked where the group shows; checking an entry
// shows its group.
TEST_F(MirevoTrackHeader, SubtracksButtonSelectsTheGroups) {
    TMirevoObjectSpurControl* T = OpenProject();
    ASSERT_NE(T, nullptr);
    TSubTrackSettings* S = T->SubTrackSettings();
    ASSERT_GE(S->SubTrackGroupCount(), 2);
    int Hidden = -1;
    QStringList Expected;
    for (int i = 0; i < S->SubTrackGroupCount(); ++i) {
        const bool Visible = T->GetSubTrackGroupVisible(i);
        if (!Visible && Hidden < 0) Hidden = i;
        Expected << S->SubtrackGroup(i)->GroupName + (Visible ? QStringLiteral("+") : QStringLiteral("-"));
    }
    ASSERT_GE(Hidden, 0);
    QStringList Entries;
    QTimer::singleShot(0, [&] {
        TFormSubtrackSelector* F = SubtrackSelector();
        ASSERT_NE(F, nullptr);
        QListWidget* List = F->scCheckListBox_Subtracks;
        for (int i = 0; i < List->count(); ++i) {
            QListWidgetItem* It = List->item(i);
            Entries << It->text() + (It->checkState() == Qt::Checked ? QStringLiteral("+") : QStringLiteral("-"));
            if (It->data(Qt::UserRole).toInt() == Hidden) {
                It->setCheckState(Qt::Checked);
                It->setSelected(true);
            }
        }
        F->FListItemClickEvent(List);
        F->close();
    });
    T->FTrack_Controls->scGPThemedGlyphButton_Subtracks->click();
    EXPECT_EQ(Entries, Expected);
    EXPECT_TRUE(T->GetSubTrackGroupVisible(Hidden));
    FreeSubtrackSelector();
}

// The shader-value channels are captioned with their mode and the variable
// they drive; a channel assigned elsewhere names its variable.
TEST_F(MirevoTrackHeader, ShaderChannelCaptions) {
    TMirevoObjectSpurControl* T = OpenProject();
    ASSERT_NE(T, nullptr);
    QImage Red(32, 32, QImage::Format_RGB32);
    Red.fill(Qt::red);
    const QString File = DataRoot.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(Red.save(File));
    TMirevoObjectLoadObjectCommand* C = Drop(T, File, 100);
    ASSERT_NE(C, nullptr);
    GlobalMediaManager->SetPlayPosition(C->StartZeit() + (C->EndZeit() - C->StartZeit()) / 2);
    C->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[1] = {TQMX_ShaderVarID(5), svctMultiplicate};
    TSubTrackSettings* S = T->SubTrackSettings();
    int Sub = -1;
    for (int i = 0; i < S->SubTracks_Total(); ++i)
        if (S->SubTrackCommandClass(i) == &TMirevoShaderFadeValueCommand::Class()) Sub = i;
    ASSERT_GE(Sub, 0);
    PaintHeader(T);
    PaintHeader(T);
    EXPECT_GE(S->SubTrackChannelCount(Sub), 2);
    EXPECT_TRUE(S->SubTrackChannelCaption(Sub, 0).startsWith(QStringLiteral(" + [0]: ")))
        << S->SubTrackChannelCaption(Sub, 0).toStdString();
    EXPECT_TRUE(S->SubTrackChannelCaption(Sub, 1).startsWith(QStringLiteral(" * [1 > 5]: ")))
        << S->SubTrackChannelCaption(Sub, 1).toStdString();
    EXPECT_TRUE(S->SubTrackChannelCaption(Sub, 19).startsWith(QStringLiteral(" + [19]: ")));
    // Without a command at the play position: the plain channel numbers.
    GlobalMediaManager->SetPlayPosition(C->EndZeit() + 100000000);
    PaintHeader(T);
    EXPECT_TRUE(S->SubTrackChannelCaption(Sub, 1).startsWith(QStringLiteral(" + [1]: ")));
}

// Over the subtrack of each value class: the values of the device of the
// address that the class drives (scene, light, mask coordinates, modifier
// or the object), here the renderer's defaults.
TEST_F(MirevoTrackHeader, SubtrackHintsOfTheValueClasses) {
    TMirevoObjectSpurControl* T = OpenProject();
    ASSERT_NE(T, nullptr);
    auto Manager = makeManagerOnTheOpenProject();
    Manager->CalculateUsedDevicesList(true);
    Manager->PrepareFrame(0);
    struct TCase {
        const TCustomCommandClass* Class;
        const char* Items;
    };
    const TCase Cases[] = {
        {&TMirevoSceneCameraFadePositionCommand::Class(), "\r\n - Position (X/Y/Z): 0.0 / 0.0 / -2.0053904"},
        {&TMirevoSceneCameraFadeRotationCommand::Class(), "\r\n - Rotation (X/Y/Z): 0.0 / 0.0 / 0.0"},
        {&TMirevoSceneFadeParametersCommand::Class(),
         "\r\n - ViewingAngle: 28.0\r\n - NearPlane: 0.1\r\n - FarPlane: 100.0"},
        {&TMirevoLightFadeColorCommand::Class(), "\r\n - Diffuse-color (R/G/B/A): 0.0 / 0.0 / 0.0"},
        {&TMirevoLightFadePositionCommand::Class(), "\r\n - Position (X/Y/Z): 0.0 / 0.0 / 0.0"},
        {&TMirevoLightFadeRotationCommand::Class(), "\r\n - Direction (X/Y/Z): 0.0 / 0.0 / 0.0"},
        {&TMirevoMaskCoordsFadePositionCommand::Class(), "\r\n - Position (X/Y): 0.0 / 0.0"},
        {&TMirevoMaskCoordsFadeRotationCommand::Class(), "\r\n - Rotation: 0.0"},
        {&TMirevoMaskCoordsFadeScaleCommand::Class(), "\r\n - Scaling: (X/Y): 1.0 / 1.0"},
        {&TMirevoModifierFadeEffectFactorCommand::Class(), "\r\n - Factor: 0.0"},
        {&TMirevoModifierFadeEffectOffsetCommand::Class(), "\r\n - Offset: 0.0"},
        {&TMirevoModifierFadePositionCommand::Class(), "\r\n - (X/Y): 0.0 / 0.0"},
        {&TMirevoModifierFadeScaleCommand::Class(), "\r\n - (X/Y): 1.0 / 1.0"},
        {&TMirevoModifierFadeRotationCommand::Class(), "\r\n - Rotation: 0.0"},
        {&TMirevoObjectFadeColorACommand::Class(), "\r\n - Alpha: 0.0"},
        {&TMirevoObjectFadePositionCommand::Class(), "\r\n - (X/Y/Z): 0.0 / 0.0 / 0.0"},
        {&TMirevoObjectFadeScaleCommand::Class(), "\r\n - (X/Y/Z): 1.0 / 1.0 / 1.0"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Class->ClassName().toStdString());
        QString Hint;
        T->HeaderPanel_SubtrackArea_GetHint(Hint, C.Class, 0, 1, 200, 10, {});
        EXPECT_EQ(Hint, QString::fromLatin1(C.Items));
    }
    // No load-object command in force.
    QString Hint;
    T->HeaderPanel_SubtrackArea_GetHint(Hint, &TMirevoObjectLoadObjectCommand::Class(), 0, 1, 200, 10, {});
    EXPECT_EQ(Hint, QStringLiteral("\r\nNo active ") + TMirevoObjectLoadObjectCommand::Class().CommandName() +
                        QStringLiteral(" command at locator-position"));
    Manager.reset();
}

// The detailed hints of the parameter classes over their subtracks.
TEST_F(MirevoTrackHeader, SubtrackHintsOfTheParameterClasses) {
    TMirevoObjectSpurControl* T = OpenProject();
    ASSERT_NE(T, nullptr);
    auto Manager = makeManagerOnTheOpenProject();
    auto* P = dynamic_cast<TMirevoObjectSetParametersCommand*>(T->CreateSubtrackCommand(
        &TMirevoObjectSetParametersCommand::Class(), 0, 0, 0, false, false, false, ivDefault, false));
    ASSERT_NE(P, nullptr);
    P->SetParametersStatus.DrawOrder = 3;
    P->SetParametersStatus.TexAddressU[0] = (MirevoDefaultSetParametersStatus().TexAddressU[0] + 1) % 3;
    P->SetParametersStatus.UsedLights.LightsCount = 2;
    P->SetParametersStatus.UsedLights.Lights[0] = 0;
    P->SetParametersStatus.UsedLights.Lights[1] = 4;
    GlobalMediaManager->SetPlayPosition(10000000);
    Manager->CalculateUsedDevicesList(true);
    Manager->PrepareFrame(10000000);
    struct TCase {
        const TCustomCommandClass* Class;
        std::vector<const char*> Contains;
    };
    const TCase Cases[] = {
        {&TMirevoObjectSetParametersCommand::Class(),
         {"\r\n - Draw order: 3", "\r\n - Object-texture status:\r\n   - Addressing U: ", "\r\n - Mask-texture status:",
          "\r\n - Mask 9 texture status:", "\r\n - Lights: Dev[0], Dev[4]"}},
        {&TMirevoObjectFadeParametersCommand::Class(),
         {"\r\n - Diffuse-color (R/G/B/A): 1.0 / 1.0 / 1.0 / 1.0",
          "\r\n - Specular-power: ", "\r\n - Centerpoint (X/Y/Z): "}},
        {&TMirevoShaderFadeValueCommand::Class(), {"\r\n + 0  ", "\r\n + 19  "}},
        {&TMirevoLightFadeParametersCommand::Class(), {"\r\n - Specular-color (R/G/B/A): ", "\r\n - Phi: "}},
        {&TMirevoLightSetParametersCommand::Class(), {"\r\n - Light-type: ", "\r\n - Connected to: "}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Class->ClassName().toStdString());
        QString Hint;
        T->HeaderPanel_SubtrackArea_GetHint(Hint, C.Class, 0, 1, 200, 10, {});
        for (const char* Text : C.Contains)
            EXPECT_TRUE(Hint.contains(QString::fromLatin1(Text))) << Text << "\n" << Hint.toStdString();
        EXPECT_FALSE(Hint.contains(QStringLiteral("???")));
    }
    // An item at its default is left out.
    QString Hint;
    T->HeaderPanel_SubtrackArea_GetHint(Hint, &TMirevoObjectSetParametersCommand::Class(), 0, 1, 200, 10, {});
    EXPECT_FALSE(Hint.contains(QStringLiteral("Draw method")));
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
