// The load-object command: its setters' ranges, both stored forms of a
// command whose every field differs from the defaults, the conversions of
// older project files, and the preload against a neighbour.
#include "VisualTestSupport.h"

#include "foundation/Global_FileTypes.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "project/SearchPath_Manager.h"
#include "services/InstanceLinkServices.h"
#include "support/TestSupport.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include "support/TestLog.h"

#include <gtest/gtest.h>

using namespace visualtest;

namespace {

// Fixture for the load-object command. Copies are read into Target so that they stay apart from
// the originals in Source. The stored forms go to files below Root. Two commands are compared by
// the bytes of their binary records, so a field that a reader loses shows up as long as the binary
// record holds it.
class LoadObjectCommandTest : public CommandModelTest {
protected:
    TTestCommandListmanager Source;
    TTestCommandListmanager Target;
    zeltest::ScopedDataRoot Root;
    TFileTypeDescrArray FImageTypesBefore;

    // The list of picture types is a global, so it is saved here and narrowed to PNG. The test of
    // unreadable picture types depends on this: with a wider list its names would no longer count
    // as unreadable.
    void SetUp() override {
        CommandModelTest::SetUp();
        FImageTypesBefore = ImageFileTypes;
        ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
    }
    // Puts the global list back before the base fixture goes down, so that later tests see the
    // types they started with.
    void TearDown() override {
        ImageFileTypes = FImageTypesBefore;
        CommandModelTest::TearDown();
    }

    // The command's own record in the binary form (the base record first).
    QByteArray BinaryOf(TMirevoObjectLoadObjectCommand& C) {
        // The file name is fixed, so each call overwrites the record of the call before. Some
        // tests read the file that the last call left behind and must do so before they call this
        // helper again.
        const QString path = Root.filePath(QStringLiteral("record.bin"));
        {
            // The stream lives in its own block so that it is gone before the same file is opened
            // for reading below.
            TQMXFileStream s(path, fmCreate);
            C.BinaryWriteData(s);
        }
        QFile f(path);
        // An ASSERT cannot stand here because it returns without a value, which a function with a
        // result does not allow.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Stores the command in the keyed form under the section Command_0, the one ReadKeys looks
    // for. A failed ASSERT leaves just this helper, and the calling test runs on.
    void WriteKeys(TMirevoObjectLoadObjectCommand& C, const QString& File) {
        TSectionItemDatei w;
        w.SetDateiName(File);
        ASSERT_TRUE(w.PrepareWriting());
        C.WriteData(w, QStringLiteral("Command_0"));
        ASSERT_TRUE(w.ResetMode());
    }
    void ReadKeys(TMirevoObjectLoadObjectCommand& C, const QString& File, double Version = 6.0) {
        TSectionItemDatei r;
        r.SetDateiName(File);
        ASSERT_TRUE(r.PrepareReading());
        // The version must be set before LoadData, which converts values by it: the same
        // PreloadTime=96000 gives 2 s as version 4.53 and 1 s as version 4.54.
        r.Version_Merker = Version;
        C.LoadData(r, QStringLiteral("Command_0"));
    }
    // A section of the given lines, read into a new command of Target.
    std::unique_ptr<TMirevoObjectLoadObjectCommand> FromLines(const QStringList& Lines, double Version) {
        const QString file = Root.filePath(QStringLiteral("lines.ini"));
        {
            TSectionItemDatei w;
            w.SetDateiName(file);
            EXPECT_TRUE(w.PrepareWriting());
            // The key is the part before the first equals sign and the value is everything after
            // it, so "ThreeDeeModelFile_Blend_0=a.obj" splits into that key and "a.obj", and a
            // value may itself hold equals signs.
            for (const QString& line : Lines)
                w.WriteItemLine(QStringLiteral("Command_0"), line.section(QLatin1Char('='), 0, 0),
                                line.section(QLatin1Char('='), 1));
            EXPECT_TRUE(w.ResetMode());
        }
        // The caller owns the new command. It is made with Target, a member of the fixture, which
        // outlives a command held inside a test body.
        auto c = std::make_unique<TMirevoObjectLoadObjectCommand>(&Target);
        ReadKeys(*c, file, Version);
        return c;
    }
    // Every field away from its default.
    void FillEveryField(TMirevoObjectLoadObjectCommand& C) {
        C.SetStartZeit(20 * Sec);
        C.SetDauer(30 * Sec);
        // Times count 10000 units to the millisecond, so this is 4.5 s. It lies above the 1 s
        // minimum and differs from the 3 s a new command starts with, so the setter stores it
        // unchanged.
        C.SetPreloadTime(4500 * 10000);
        C.SetCommentColor(0x12345678);
        C.SetASCTime_MoveStartZeit(1234 * 10000);
        C.SetASCTime_MoveDauer(2345 * 10000);
        C.SetAudio_FadeInTime(2 * Sec);
        C.SetAudio_FadeOutTime(3 * Sec);
        C.SetShaderFile(QStringLiteral("/shaders/other.zelfx"));
        C.FShaderTechniqueToUse = QStringLiteral("Other_Technique");
        C.FShaderRendertargetData = {rttstOfImage, 640, 480, 0.5f, 28};
        C.FShaderLightShadowMap_Load2DMap = true;
        // The fourth value is the Scale, which the round trip test reads back once more by itself
        // as 0.25. The values differ from those of the render target data above, so mixing up the
        // two records would show.
        C.FShaderLightShadowMap_Data = {rttstOfMask0, 1024, 512, 0.25f, 41};
        // Index 1 needs a count of at least 2. Mask 0 is left as it was made, so a reader that
        // swaps the two masks gives a different record.
        C.SetShaderMaskCount(2);
        auto* m = C.GetShaderMasksPTR(1);
        m->Description = QStringLiteral("mask one");
        m->ImageInfos.RGBFileName = QStringLiteral("/img/m1.png");
        m->ImageTextureSizeX = 300;
        m->ImageAspectRatio = 1.25f;
        m->Cubemap = true;
        m->ImageDirect = false;
        C.FCurvilinearProjection = 2;
        C.SetImageForm(7);
        // 70000 does not fit into 16 bits, so a stored field that is too narrow would show. It is
        // still below the 100000 at which the setter clamps.
        C.SetNumSubQuadratsPerTextureX(70000);
        C.SetNumSubQuadratsPerTextureY(3);
        C.Level(0)->ImageBordered = true;
        C.Level(0)->ImageInfos.MirrorBordersRGB = true;
        C.FMaxImageWidth = 2048;
        C.FMaxImageHeight = 1024;
        C.SetImageWorldAspectRatio(2.35f);
        // Most values grow with the level number, for example widths 100, 101 and 102, so a level
        // stored in the place of another is noticed. The indexed settings stay inside their
        // clamps: the alpha methods are 4 to 6 of at most 10, the size indexes 8 to 10 of at most
        // 14.
        for (int i = 0; i < 3; ++i) {
            auto* l = C.Level(i);
            l->ImageAspectRatioType = i + 1;
            l->ImageAspectRatio = 1.5f + float(i);
            C.SetImageAlphaCalcMethod(i, 4 + i);
            l->ImageInfos.ModulateAlphaImageWithRGB = false;
            l->ImageInfos.ImageAlphaZeroIfNeighborPixelZero = true;
            C.SetImageTextureSize_Index(i, 8 + i);
            l->ImageTextureSizeX = 100 + i;
            l->ImageTextureSizeY = 200 + i;
            l->ImageMipmapCount = 3 + i;
            C.SetTex_Description(i, QStringLiteral("level %1").arg(i));
            C.SetImageFile(i, QStringLiteral("/img/level%1.png").arg(i));
            C.SetImageAlphaFile(i, QStringLiteral("/img/alpha%1.png").arg(i));
            l->ImageDirect = false;
            l->UseTextureCompression = true;
            l->RenderTarget_AntialiasingType = 1;
            l->RenderTarget_TextureFormat = 10 + i;
            l->RenderTarget_MotionBlurTextureFormat = 20 + i;
            l->RenderTarget_DepthBufferFormat = 40 + i;
            l->RenderTarget_DefaultSize = false;
            l->RenderTarget_BackbufferSize = true;
            l->TextureFromAnotherObject_Address = 5 + i;
            l->TextureFromAnotherObject_TextureLevel = i;
        }
        C.FImageTouchFromOutside = true;
        C.SetMaskRenderTargetHasImageTexSize(2, true);
        C.FMultiheadVisibility = mvDirectLeftEye;
        // The heads are given out of order on purpose. The setter sorts them, so both records are
        // written from the sorted list.
        C.SetLoadOnHeadsString(QStringLiteral("3,1,7"));
        C.SetZImageFile(QStringLiteral("/img/z.png"));
        C.FLayoutType = mrvltText;
        // The count comes before the name so that blend 1 exists when it is set. Two is within the
        // limit of three.
        C.SetThreeDeeModelFile_Blend_Count(2);
        C.SetThreeDeeModelFile_Blend(1, QStringLiteral("/models/b.obj"));
        C.SetThreeDeeModelFile(QStringLiteral("/models/m.obj"));
        C.FThreeDeeModelAutoScale = true;
        C.FThreeDeeModelLoadOwnTextures = false;
        C.FThreeDeeModelTexCalcOp = {1, 2, 3};
        C.FThreeDeeModelAutoCorrectTexCoords = {true, false, true};
        C.FMesh_PostProcessing_Enable_Tangents_BiTangents = false;
        C.FMesh_PostProcessing_Optimize = 9;
        C.FMesh_PostProcessing_Compute = 6;
        C.FMesh_PostProcessing_PartialEdgeThreshold = -0.5f;
        C.FMesh_PostProcessing_SingularPointThreshold = -0.25f;
        C.FMesh_PostProcessing_NormalEdgeThreshold = -0.75f;
        C.FMesh_PostProcessing_LengthFactor = 2.0f;
        C.FMesh_PostProcessing_AdjacencyEpsilon = 0.125f;
        C.FSurfaceFontStyle = 5;
        C.FSurfaceFontHeight = 40;
        C.FSurfaceFontPitch = 2;
        C.FSurfaceFontName = QStringLiteral("Mono");
        C.FSurfaceFontType = 0;
        C.FSurfaceFontScalingType = 3;
        C.FSurfaceFontTextAlignment_X = 2;
        C.FSurfaceFontTextAlignment_Y = 4;
        C.FSurfaceFont3DDepth = 0.5f;
        C.FSurfaceFontCharactersOnly = false;
        // The line break inside the text matters for the keyed form, which stores one value per
        // item: the text must come back with its carriage return and line feed.
        C.FSurfaceFont_Text = QStringLiteral("two\r\nlines");
        C.FSurfaceFontDeviation = 0.25f;
        C.FSurfaceFont_TextSourceFileNameURL = QStringLiteral("http://host/text");
        C.FSurfaceFont_ParserEnabled = true;
        C.FSurfaceFont_XMLParserEnabled = true;
        C.FSurfaceFont_XMLTagList = QStringLiteral("<b>\r\n<i>");
        C.FSurfaceFont_MaxLineWidth = 3.5f;
        C.FSurfaceFont_LineSpacing = 1.25f;
        C.FSurfaceFont_CharacterSpacing = 0.75f;
        C.FSurfaceFont_BlankSpacing = 1.5f;
        C.SetStereo3DSwappedEyes(0, true);
        C.SetStereo3DSwappedEyes(2, true);
        C.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[3] = {TQMX_ShaderVarID(17), svctMultiplicate};
    }
};

TEST_F(LoadObjectCommandTest, NewCommandsAndSettersKeepTheirRanges) {
    TMirevoObjectLoadObjectCommand c(&Source);
    const auto& l0 = c.ImageData()[0];
    EXPECT_TRUE(l0.ImageDirect);
    EXPECT_EQ(l0.ImageMipmapCount, 1);
    EXPECT_FLOAT_EQ(l0.ImageAspectRatio, 1.0f);
    EXPECT_TRUE(l0.RenderTarget_DefaultSize);
    EXPECT_TRUE(l0.ImageInfos.ModulateAlphaImageWithRGB);
    EXPECT_EQ(c.PreloadTime(), 3000 * 10000);
    EXPECT_EQ(c.ShaderFile(), QStringLiteral("mirevo__Default.v01.zelfx"));
    c.SetShaderMaskCount(1);
    // A new mask starts with the ratio 0, while an image level starts with 1.
    EXPECT_FLOAT_EQ(c.GetShaderMasksPTR(0)->ImageAspectRatio, 0.0f);

    struct Clamp {
        const char* What;
        // Sends a value through the setter and returns what the getter then reports. The lambdas
        // capture the one command by reference, so the rows share its state and run in the listed
        // order.
        std::function<int64_t(int64_t)> SetGet;
        int64_t In, Out;
    };
    const std::vector<Clamp> clamps = {
        {"ImageForm",
         [&](int64_t v) {
             c.SetImageForm(int32_t(v));
             return int64_t(c.ImageForm());
         },
         24, 23},
        {"ImageForm",
         [&](int64_t v) {
             // The command still holds 23 from the row before when -1 arrives, and it reads back
             // 23, not 0. The alpha method behaves alike with 10.
             c.SetImageForm(int32_t(v));
             return int64_t(c.ImageForm());
         },
         -1, 23},
        {"AlphaCalc",
         [&](int64_t v) {
             c.SetImageAlphaCalcMethod(0, int32_t(v));
             return int64_t(c.GetImageAlphaCalcMethod(0));
         },
         11, 10},
        {"AlphaCalc",
         [&](int64_t v) {
             c.SetImageAlphaCalcMethod(0, int32_t(v));
             return int64_t(c.GetImageAlphaCalcMethod(0));
         },
         -1, 10},
        {"SizeIndex",
         [&](int64_t v) {
             c.SetImageTextureSize_Index(0, int32_t(v));
             return int64_t(c.GetImageTextureSize_Index(0));
         },
         15, 14},
        {"SizeIndex",
         [&](int64_t v) {
             // Here a negative value does end at the lower bound: the index goes from 14 to 0.
             c.SetImageTextureSize_Index(0, int32_t(v));
             return int64_t(c.GetImageTextureSize_Index(0));
         },
         -3, 0},
        {"Preload",
         [&](int64_t v) {
             // 200 ms is raised to the shortest preload, 1000 ms.
             c.SetPreloadTime(v);
             return c.PreloadTime();
         },
         200 * 10000, 1000 * 10000},
        {"Blends",
         [&](int64_t v) {
             c.SetThreeDeeModelFile_Blend_Count(int(v));
             return int64_t(c.ThreeDeeModelFile_Blend_Count());
         },
         5, 3},
        {"Masks",
         [&](int64_t v) {
             // Twelve masks are cut to eight, so the valid mask numbers are 0 to 7.
             c.SetShaderMaskCount(int(v));
             return int64_t(c.ShaderMaskCount());
         },
         12, 8},
        {"SubQuads",
         [&](int64_t v) {
             c.SetNumSubQuadratsPerTextureX(int32_t(v));
             return int64_t(c.NumSubQuadratsPerTextureX());
         },
         200000, 100000},
    };
    for (const Clamp& k : clamps) EXPECT_EQ(k.SetGet(k.In), k.Out) << k.What << " " << k.In;

    // Image names: letter case alone changes nothing.
    c.SetImageFile(0, QStringLiteral("/x/Photo.png"));
    // The names are compared without regard to case, and the first spelling stays. An empty name
    // is a real change and clears the entry.
    c.SetImageFile(0, QStringLiteral("/X/PHOTO.PNG"));
    EXPECT_EQ(c.GetImageFile(0), QStringLiteral("/x/Photo.png"));
    c.SetImageFile(0, QString());
    EXPECT_TRUE(c.GetImageFile(0).isEmpty());
    // Texture levels beyond the masks answer the defaults; mask 7 takes no description.
    c.SetShaderMaskCount(1);
    // Texture levels 0 to 2 are the command's own, and level 3 + n is mask n. With one mask, level
    // 3 is mask 0 and level 4 has nothing behind it. By the same count level 10 below is mask 7,
    // which exists there but still keeps no description.
    EXPECT_EQ(c.GetImageDirect(3), c.GetShaderMasksPTR(0)->ImageDirect);
    EXPECT_FALSE(c.GetImageDirect(4));
    c.SetShaderMaskCount(8);
    c.SetTex_Description(10, QStringLiteral("seven"));
    EXPECT_TRUE(c.GetTex_Description(10).isEmpty());
    // Load-on-heads: sorted, no doubles.
    c.SetLoadOnHeadsString(QStringLiteral("4,2,4,x,0"));
    EXPECT_EQ(c.LoadOnHeadsString(), QStringLiteral("0,2,4"));
    // Starting from 0,2,4, head 3 is added at its sorted place, head 0 is taken out and the
    // negative head is ignored, which leaves 2,3,4.
    c.SetLoadOnHead(3, true);
    c.SetLoadOnHead(0, false);
    c.SetLoadOnHead(-1, true);
    EXPECT_EQ(c.LoadOnHeadsString(), QStringLiteral("2,3,4"));
}

// A command away from every default comes back the same through both forms:
// the binary records of the original and of each copy are equal byte for byte.
// The command's streaming media know it and its id, also after the id
// changes (the loop player finds its audio's command through them).
TEST_F(LoadObjectCommandTest, TheStreamingMediaKnowTheirCommand) {
    TMirevoObjectLoadObjectCommand c(&Source);
    TQMX_StreamingMediaDataObject* d = c.StreamingMediaDataObject();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->OwningCommand(), static_cast<TCustomCommand*>(&c));
    // The media object was fetched before the id changes, so the check below shows that the
    // existing object follows the new id and need not be fetched again.
    c.SetCommandGUID(c.CommandGUID() + 77, true);
    EXPECT_EQ(d->CurrentlyAssigned_CommandGUID(), c.CommandGUID());
}

// On an identified instance-link client the file names read with a command
// are looked up through the media search paths; elsewhere they stay.
TEST_F(LoadObjectCommandTest, ALinkClientLooksItsFilesUp) {
    // The trailing slash is needed because file names are appended directly to this string, here
    // and in the expected paths.
    const QString media = Root.filePath(QStringLiteral("media/"));
    ASSERT_TRUE(QDir().mkpath(media));
    // These files carry the same base names as the server's files, which is what lets the search
    // find a local replacement. Their content plays no part in the checks.
    for (const char* name : {"model.obj", "words.txt"}) {
        QFile f(media + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("v 0 0 0\n");
    }
    // The server's names, not found here.
    const QString serverModel = QStringLiteral("/nowhere/server/model.obj");
    const QString serverText = QStringLiteral("/nowhere/server/words.txt");
    auto& original = *MakeCommand<TMirevoObjectLoadObjectCommand>(Source, 1, 0, Sec);
    original.SetThreeDeeModelFile(serverModel);
    original.FSurfaceFont_TextSourceFileNameURL = serverText;
    // The returned bytes are not needed. The call is made for the record.bin it leaves, which both
    // passes of the loop read.
    BinaryOf(original);

    // The search path manager is global and may already exist. It is created, and later freed, by
    // this test only if there was none.
    const bool ownSearch = GlobalSearchPathManager == nullptr;
    if (ownSearch) CreateGlobalSearchPathManager();
    const QString searchBefore = GlobalSearchPathManager->SearchPath();
    GlobalSearchPathManager->SetSearchPath(media);
    const TInstanceLinkServices linkBefore = InstanceLinkServices();
    // The guard also runs when an ASSERT leaves the test early. The old search path must go back
    // before the manager is freed, as the manager is used to set it.
    const auto restore = qScopeGuard([&] {
        SetInstanceLinkServices(linkBefore);
        GlobalSearchPathManager->SetSearchPath(searchBefore);
        if (ownSearch) FreeGlobalSearchPathManager();
    });
    for (const bool identified : {false, true}) {
        SCOPED_TRACE(identified);
        TInstanceLinkServices link = linkBefore;
        // The flag is captured by value because the services stay installed after this pass of the
        // loop has ended. A reference to the loop variable would then dangle.
        link.NETClientIsIdentified = [identified] { return identified; };
        SetInstanceLinkServices(link);
        auto& copy = *MakeCommand<TMirevoObjectLoadObjectCommand>(Target, identified ? 3 : 2, 0, Sec);
        TQMXFileStream s(Root.filePath(QStringLiteral("record.bin")), fmOpenRead);
        copy.BinaryReadData(s);
        // The unidentified pass must keep the server's path although a file of that name lies in
        // the search path. The identified pass gets the path below media.
        EXPECT_EQ(copy.ThreeDeeModelFile(), identified ? media + QStringLiteral("model.obj") : serverModel);
        EXPECT_EQ(copy.FSurfaceFont_TextSourceFileNameURL,
                  identified ? media + QStringLiteral("words.txt") : serverText);
    }
}

// The renderer's built-in effect, named bare, is no file of the project's:
// a copy of the project does not miss it and a link client does not ask for it.
TEST_F(LoadObjectCommandTest, TheBuiltInEffectIsNoFileOfTheProjects) {
    auto& load = *MakeCommand<TMirevoObjectLoadObjectCommand>(Source, 1, 0, Sec);
    // Builds a new list on each call, so the second check sees the files of the command as it is
    // then.
    const auto listed = [&] {
        QStringList files;
        load.UsedFileNamesToStringList(files);
        return files;
    };
    // Without this check an empty default name would let the next line pass without proving
    // anything about the built-in effect.
    ASSERT_FALSE(load.ShaderFile().isEmpty());
    EXPECT_FALSE(listed().contains(load.ShaderFile())) << listed().join(QLatin1Char(' ')).toStdString();
    load.SetShaderFile(QStringLiteral("/shows/effects/own.zelfx"));
    EXPECT_TRUE(listed().contains(QStringLiteral("/shows/effects/own.zelfx")));
}

TEST_F(LoadObjectCommandTest, AFullCommandRoundTripsThroughBothForms) {
    auto& original = *MakeCommand<TMirevoObjectLoadObjectCommand>(Source, 1, 0, Sec);
    FillEveryField(original);
    // This call also leaves the original's record on disk. The binary copy must be read from it
    // before BinaryOf(fromBinary) overwrites the file.
    const QByteArray expected = BinaryOf(original);

    auto& fromBinary = *MakeCommand<TMirevoObjectLoadObjectCommand>(Target, 2, 0, Sec);
    {
        TQMXFileStream s(Root.filePath(QStringLiteral("record.bin")), fmOpenRead);
        fromBinary.BinaryReadData(s);
        EXPECT_FALSE(s.ReadError());
        // Reading must end exactly at the end of the file. This catches a reader that takes one
        // field too few or too many, even if the fields it did read look right.
        EXPECT_EQ(s.Position(), s.Size());
    }
    EXPECT_EQ(BinaryOf(fromBinary), expected);

    const QString keys = Root.filePath(QStringLiteral("keys.ini"));
    WriteKeys(original, keys);
    auto& fromKeys = *MakeCommand<TMirevoObjectLoadObjectCommand>(Target, 3, 0, Sec);
    ReadKeys(fromKeys, keys);
    // The command read from keys is written once more in binary, so one comparison covers the
    // fields of both forms. The checks below name single fields, which makes a failure easier to
    // place.
    EXPECT_EQ(BinaryOf(fromKeys), expected);
    // What the keyed form alone used to lose.
    EXPECT_FLOAT_EQ(fromKeys.FShaderLightShadowMap_Data.Scale, 0.25f);
    EXPECT_TRUE(fromKeys.GetStereo3DSwappedEyes(0));
    EXPECT_EQ(fromKeys.FSurfaceFont_Text, QStringLiteral("two\r\nlines"));
}

// Pictures of types this machine's readers lack (only PNG here) keep their
// names through the setters, a save and an open; each is logged as kept.
TEST_F(LoadObjectCommandTest, PictureNamesOfTypesThisMachineCannotReadAreKept) {
    auto& original = *MakeCommand<TMirevoObjectLoadObjectCommand>(Source, 1, 0, Sec);
    zeltest::LogCapture log;
    original.SetImageFile(0, QStringLiteral("/img/photo.dds"));
    original.SetImageAlphaFile(0, QStringLiteral("/img/alpha.tif"));
    original.SetImageFile(1, QStringLiteral("/img/mask.webp"));
    original.SetZImageFile(QStringLiteral("/img/depth.tiff"));
    // One message is expected for each of the four setter calls above. The count is taken before
    // the file is read back, so messages from loading cannot enter into it.
    EXPECT_EQ(log.CountContaining(QStringLiteral("the name is kept")), 4) << log.Texts().join(u'\n').toStdString();
    const QString keys = Root.filePath(QStringLiteral("kept.ini"));
    WriteKeys(original, keys);
    auto& reopened = *MakeCommand<TMirevoObjectLoadObjectCommand>(Target, 2, 0, Sec);
    ReadKeys(reopened, keys);
    EXPECT_EQ(reopened.GetImageFile(0), QStringLiteral("/img/photo.dds"));
    EXPECT_EQ(reopened.GetImageAlphaFile(0), QStringLiteral("/img/alpha.tif"));
    EXPECT_EQ(reopened.GetImageFile(1), QStringLiteral("/img/mask.webp"));
    EXPECT_EQ(reopened.ZImageFile(), QStringLiteral("/img/depth.tiff"));
}

// A neighbour cuts the effective preload; the wanted one survives a save.
TEST_F(LoadObjectCommandTest, TheWantedPreloadSurvivesANeighboursCut) {
    auto* first = MakeCommand<TMirevoObjectLoadObjectCommand>(Source, 1, 10 * Sec, 10 * Sec);
    // The second command starts 0.7 s after the first one's planned end at 20 s. Its shortest
    // preload of 1 s would begin at 19.7 s, inside the first command, and the wanted 4 s earlier
    // still, so both have to give way.
    auto* second = MakeCommand<TMirevoObjectLoadObjectCommand>(Source, 1, 20 * Sec + 7000000, 10 * Sec);
    second->SetPreloadTime(4000 * 10000);
    // Both commands are recalculated before the checks because each one's limits depend on the
    // other: the first is shortened, and the second's preload is cut.
    first->CheckRecalcCalulatedPositions(true, true);
    second->CheckRecalcCalulatedPositions(true, true);
    EXPECT_EQ(second->WantedPreloadTime(), 4000 * 10000);
    // The first command ends before the second's shortest preload, which the
    // second's effective preload then is.
    EXPECT_EQ(first->EndZeit(), second->GetMinPositionMaxPossible() - 1);
    EXPECT_EQ(second->PreloadTime(), TMirevoObjectLoadObjectCommand::MinPreloadTime);
    EXPECT_EQ(second->GetMinPosition(), second->StartZeit() - second->PreloadTime());
    EXPECT_LE(first->EndZeitPlusPreload(), second->StartZeitMinusPreload());

    const QString keys = Root.filePath(QStringLiteral("keys.ini"));
    WriteKeys(*second, keys);
    TMirevoObjectLoadObjectCommand loaded(&Target);
    ReadKeys(loaded, keys);
    // The second command's effective preload was 1 s when it was saved, so the 4 s can come only
    // from a value stored for the wanted time.
    EXPECT_EQ(loaded.WantedPreloadTime(), 4000 * 10000);
    // A file without the wanted key takes the effective one (at least 1 s).
    auto old = FromLines({QStringLiteral("PreloadTime=7000000")}, 6.0);
    // 7000000 units are 0.7 s, which is raised to the minimum of 1 s.
    EXPECT_EQ(old->WantedPreloadTime(), 1000 * 10000);
}

// Older project files: sample-counted times, pixel mask sizes, the mapped
// visibility numbers, masks and blend files without keys.
TEST_F(LoadObjectCommandTest, OlderFilesAreConverted) {
    struct Case {
        double Version;
        QStringList Lines;
        std::function<void(TMirevoObjectLoadObjectCommand&)> Check;
    };
    // 96000 counts samples up to version 4.53: at 48000 a second that is 2 s. From 4.54 on it
    // counts time units, 9.6 ms, and is raised to 1 s. MaskSize=512 in version 2.0 is a size in
    // pixels and becomes 9, since 2 to the 9th is 512, while in 2.06 the 9 is already the index.
    // Visibility 4 likewise means another mode in 4.5 than in 5.0.
    const std::vector<Case> cases = {
        {4.53, {"PreloadTime=96000"}, [](auto& c) { EXPECT_EQ(c.PreloadTime(), 2000 * 10000); }},
        {4.54, {"PreloadTime=96000"}, [](auto& c) { EXPECT_EQ(c.PreloadTime(), 1000 * 10000); }},
        {2.0, {"MaskSize=512"}, [](auto& c) { EXPECT_EQ(c.ImageData()[1].ImageTextureSize_Index, 9); }},
        {2.06, {"MaskSize=9"}, [](auto& c) { EXPECT_EQ(c.ImageData()[1].ImageTextureSize_Index, 9); }},
        {4.5, {"MultiheadVisibility=7"}, [](auto& c) { EXPECT_EQ(c.FMultiheadVisibility, mvDirectBothEyes); }},
        {4.5, {"MultiheadVisibility=4"}, [](auto& c) { EXPECT_EQ(c.FMultiheadVisibility, mvBothEyes); }},
        {4.9, {"MultiheadVisibility=9"}, [](auto& c) { EXPECT_EQ(c.FMultiheadVisibility, mvDirectLeftEye); }},
        {5.0, {"MultiheadVisibility=4"}, [](auto& c) { EXPECT_EQ(c.FMultiheadVisibility, mvDirectLeftEye); }},
        {6.0,
         {"ShaderMaskCount=1"},
         [](auto& c) {
             const auto* m = c.GetShaderMasksPTR(0);
             ASSERT_NE(m, nullptr);
             // With nothing but the count in the file, the mask takes these values as the reader's
             // defaults for missing keys.
             EXPECT_EQ(m->ImageTextureSizeX, 1920);
             EXPECT_EQ(m->ImageTextureSizeY, 1080);
             EXPECT_EQ(m->ImageMipmapCount, 0);
             EXPECT_FALSE(m->ImageDirect);
         }},
        {6.0,
         {"ThreeDeeModelFile_Blend_Count=5", "ThreeDeeModelFile_Blend_0=a.obj", "ThreeDeeModelFile_Blend_2=c.obj"},
         [](auto& c) {
             // The stored count of 5 is cut to 3. Blend 1 has no key, yet c.obj stays at index 2
             // and does not move up.
             EXPECT_EQ(c.ThreeDeeModelFile_Blend_Count(), 3);
             EXPECT_EQ(c.GetThreeDeeModelFile_Blend(2), QStringLiteral("c.obj"));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Lines.join(' ').toStdString() + " @" + std::to_string(k.Version));
        // Each case gets a fresh command, so no value from an earlier version can hide a missing
        // conversion.
        auto c = FromLines(k.Lines, k.Version);
        k.Check(*c);
    }
}

}  // namespace

// A command's render-target levels reach the scene object's values with
// their format (0: B8G8R8A8), sizes, anti-aliasing type and formats.
TEST_F(LoadObjectCommandTest, RenderTargetLevelsReachTheImageValues) {
    TMirevoObjectLoadObjectCommand c(&Source);
    TMirevoObjectLoadObject_ImageLevelData* l0 = c.Level(0);
    l0->RenderTarget = true;
    l0->ImageTextureSizeX = 320;
    l0->ImageTextureSizeY = 200;
    // A new level has a mipmap count of 1, so the 0 found in the values below must have come from
    // here.
    l0->ImageMipmapCount = 0;
    l0->RenderTarget_DefaultSize = false;
    l0->RenderTarget_BackbufferSize = true;
    l0->RenderTarget_AntialiasingType = 1;
    l0->RenderTarget_MotionBlurTextureFormat = 28;
    l0->RenderTarget_DepthBufferFormat = 40;
    TMirevoObjectLoadObject_ImageLevelData* l2 = c.Level(2);
    l2->RenderTarget = true;
    l2->RenderTarget_TextureFormat = 28;
    c.SetMaskRenderTargetHasImageTexSize(2, true);
    TQMX_D3D_ImageValues v;
    MirevoImageValuesOfCommand(&c, v);
    EXPECT_TRUE(v.RenderTarget[0]);
    // Level 0 names no format, so its 0 is translated to 87. The 28 of level 2 is handed on
    // unchanged.
    EXPECT_EQ(v.TextureFormat[0], 87);
    EXPECT_EQ(v.ImageRendertargetNonSquare_Width, 320);
    EXPECT_EQ(v.ImageRendertargetNonSquare_Height, 200);
    EXPECT_FALSE(v.ImageRenderTarget_DefaultSize);
    EXPECT_TRUE(v.ImageRenderTarget_BackbufferSize);
    EXPECT_EQ(v.ImageMipmapCount[0], 0);
    EXPECT_EQ(v.RenderTarget_AntiAliasingType[0], 1);
    EXPECT_EQ(v.RenderTarget_MotionBlurTextureFormat[0], 28);
    EXPECT_EQ(v.RenderTarget_DepthBufferFormat[0], 40);
    EXPECT_FALSE(v.RenderTarget[1]);
    EXPECT_TRUE(v.RenderTarget[2]);
    EXPECT_EQ(v.TextureFormat[2], 28);
    // The values count from the first mask and the command from level 0, so level 2 of the command
    // arrives at index 1 here.
    EXPECT_FALSE(v.MaskRenderTargetHasImageTexSize[0]);
    EXPECT_TRUE(v.MaskRenderTargetHasImageTexSize[1]);
}

// The levels' aspect ratios by their types, against hand-computed ones:
// level 0 original (render targets after the back buffer or the default
// render-target size, else the largest image size), of the world base,
// quadratic, user defined; the masks also of the image; 0 handed on as 1.
TEST_F(LoadObjectCommandTest, AspectRatioTypesDecideTheLevelRatios) {
    // The screen: the renderer's back buffer and the global device settings.
    struct TScreen {
        // A ratio of 0 means that there is no back buffer yet, which is the state noScreen keeps.
        double BackbufferAspectRatio = 0.0;
        TMirevo_GlobalDeviceSettingsValues Settings;
    };
    TScreen screen;
    screen.BackbufferAspectRatio = 1.6;
    TScreen fixedSize = screen;
    // With the flag off, a render target of the default size follows the settings: 1000 by 500
    // gives 2.0. One that asks for the back buffer's size still gets 1.6.
    fixedSize.Settings.FDEF_RendertargetSize_OfBackbuffer = false;
    fixedSize.Settings.FDEF_RendertargetSize_Width = 1000;
    fixedSize.Settings.FDEF_RendertargetSize_Height = 500;
    TScreen noScreen;
    struct TCase {
        const char* Name;
        int32_t Type0;
        bool RenderTarget, DefaultSize, BackbufferSize;
        TScreen Screen;
        float Level0;
    } cases[] = {
        {"quadratic", 2, false, false, false, screen, 1.0f},
        {"user defined", 3, false, false, false, screen, 2.5f},
        {"of the world base", 1, false, false, false, screen, 1.25f},
        {"original, no source: the user's", 0, false, false, false, screen, 2.5f},
        {"render target of the default size: the back buffer", 0, true, true, false, screen, 1.6f},
        {"render target of the default size: the settings' size", 0, true, true, false, fixedSize, 2.0f},
        {"render target of the back buffer's size", 0, true, false, true, fixedSize, 1.6f},
        {"render target before any back buffer: the largest image size", 0, true, true, false, noScreen, 2.0f},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        TMirevoObjectLoadObjectCommand c(&Source);
        c.SetImageWorldAspectRatio(1.25f);
        // 800 by 400 gives the ratio 2.0, which decides the case without a back buffer. It differs
        // from the world base of 1.25 and the user's 2.5, so the result tells which source was
        // used.
        c.FMaxImageWidth = 800;
        c.FMaxImageHeight = 400;
        TMirevoObjectLoadObject_ImageLevelData* l0 = c.Level(0);
        l0->ImageAspectRatioType = k.Type0;
        l0->ImageAspectRatio = 2.5f;
        l0->RenderTarget = k.RenderTarget;
        l0->RenderTarget_DefaultSize = k.DefaultSize;
        l0->RenderTarget_BackbufferSize = k.BackbufferSize;
        // Level 1 of the image, level 2 quadratic.
        c.Level(1)->ImageAspectRatioType = 1;
        // The type numbers depend on the kind of level. Quadratic is 2 for level 0 but 3 here, and
        // type 1 is the world base for level 0 but the image's own ratio for level 1. For the
        // masks below, 2 is the world base and 4 is user defined.
        c.Level(2)->ImageAspectRatioType = 3;
        c.SetShaderMaskCount(3);
        c.GetShaderMasksPTR(0)->ImageAspectRatioType = 4;
        c.GetShaderMasksPTR(0)->ImageAspectRatio = 3.0f;
        c.GetShaderMasksPTR(1)->ImageAspectRatioType = 2;
        float levels[3];
        std::vector<float> masks;
        MirevoLevelAspectRatios(c, k.Screen.BackbufferAspectRatio, &k.Screen.Settings, levels, masks);
        EXPECT_NEAR(levels[0], k.Level0, 1e-6);
        // Level 1 must follow whatever level 0 came to, so it is checked against the same number
        // in every case.
        EXPECT_NEAR(levels[1], k.Level0, 1e-6);
        EXPECT_EQ(levels[2], 1.0f);
        ASSERT_EQ(masks.size(), 3u);
        EXPECT_EQ(masks[0], 3.0f);
        EXPECT_EQ(masks[1], 1.25f);
        EXPECT_EQ(masks[2], 1.0f);  // original without an image
    }
    // A user-defined ratio of 0 is handed on as 1.
    TMirevoObjectLoadObjectCommand c(&Source);
    c.Level(0)->ImageAspectRatioType = 3;
    c.Level(0)->ImageAspectRatio = 0.0f;
    TQMX_D3D_ImageValues v;
    // The replacement of 0 by 1 is checked on the finished image values, which is where the ratio
    // is handed on.
    MirevoImageValuesOfCommand(&c, v, screen.BackbufferAspectRatio, &screen.Settings);
    EXPECT_EQ(v.ImageAspectRatio[0], 1.0f);
}

// The command's shader masks reach the values: their sizes, mip levels and
// kind (a video mask is no render target).
TEST_F(LoadObjectCommandTest, ShaderMasksReachTheImageValues) {
    TMirevoObjectLoadObjectCommand c(&Source);
    c.SetShaderMaskCount(2);
    TMirevoObjectLoadObject_ShaderMask_ImageData* target = c.GetShaderMasksPTR(0);
    ASSERT_NE(target, nullptr);
    target->RenderTarget = true;
    target->ImageTextureSizeX = 64;
    target->ImageTextureSizeY = 32;
    target->ImageMipmapCount = 3;
    TMirevoObjectLoadObject_ShaderMask_ImageData* video = c.GetShaderMasksPTR(1);
    ASSERT_NE(video, nullptr);
    video->VideoPlayback = true;
    // Both flags are set on purpose: the video flag wins, and the values below must not show the
    // mask as a render target.
    video->RenderTarget = true;
    TQMX_D3D_ImageValues v;
    MirevoImageValuesOfCommand(&c, v);
    ASSERT_EQ(v.ShaderMasks.size(), 2u);
    EXPECT_TRUE(v.ShaderMasks[0].RenderTarget);
    EXPECT_FALSE(v.ShaderMasks[0].VideoPlayback);
    EXPECT_EQ(v.ShaderMasks[0].ImageTextureSizeX, 64);
    EXPECT_EQ(v.ShaderMasks[0].ImageTextureSizeY, 32);
    EXPECT_EQ(v.ShaderMasks[0].ImageMipmapCount, 3);
    EXPECT_TRUE(v.ShaderMasks[1].VideoPlayback);
    EXPECT_FALSE(v.ShaderMasks[1].RenderTarget);
    // Without a streamed video there is no media object to play.
    EXPECT_EQ(v.StreamingMediaDataObject_PTR, nullptr);
}
