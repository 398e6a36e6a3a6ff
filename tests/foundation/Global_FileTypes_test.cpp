/*
 * Checks how file names are sorted into types and how the tables behind that are built. The
 * fixture plugs in a fixed set of image decoders and builds the tables once, before its first
 * test, so the image types don't depend on the machine. One large test runs a list of names
 * through a list of predicates and demands the right answer, yes or no, for each pair. The others
 * look at row order, backup rows, decoder patterns, name checks with file existence, and extension
 * matching.
 */
#include "foundation/Global_FileTypes.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each decoder has a name and its patterns in one string, separated by ";". TIFF is not among
// them, which is why "photo.tif" has no type in the cases below.
TImageDecoderList fakeDecoders() {
    return {{QStringLiteral("BMP"), QStringLiteral("*.BMP;*.DIB;*.RLE")},
            {QStringLiteral("JPEG"), QStringLiteral("*.JPG;*.JPEG;*.JPE;*.JFIF")},
            {QStringLiteral("PNG"), QStringLiteral("*.PNG")}};
}

class FileTypes : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The decoders have to be set before
    // BuildFileTypeTables, because the image rows are made from them; the services are copied
    // first so that the other entries stay as they were.
    static void SetUpTestSuite() {
        TWindowLayerServices services = WindowLayerServices();
        services.ImageDecoders = fakeDecoders;
        SetWindowLayerServices(services);
        BuildFileTypeTables();
    }
};

// Group rows have no ending and appear as "", so the lists compared below show where they stand.
QStringList endings(const TFileTypeDescrArray& rows) {
    QStringList result;
    for (const TFileTypeDescr& d : rows) result << d.Ending;
    return result;
}

using Predicate = std::function<bool(const QString&)>;

// The name links a predicate to the TrueFor lists, so the two spellings must agree.
struct NamedPredicate {
    const char* Name;
    Predicate Test;
};

const std::vector<NamedPredicate>& predicates() {
    // Built on the first call and then reused. Functions with a second parameter are wrapped in
    // lambdas, once per value of the flag, so that both answers are tested.
    static const std::vector<NamedPredicate> all = {
        {"known", [](const QString& f) { return IsKnownFileType(f, false); }},
        {"known+backups", [](const QString& f) { return IsKnownFileType(f, true); }},
        {"project", [](const QString& f) { return IsProjectFile(f, false); }},
        {"project+backups", [](const QString& f) { return IsProjectFile(f, true); }},
        {"projectbackup", IsProjectBackupFile},
        {"readonlyproject", IsReadOnlyProjectFile},
        {"image", IsImageFile},
        {"video", IsVideoFile},
        {"streaming", IsStreamingMediaFile},
        {"shader", IsShaderFile},
        {"effectshader", IsEffectShaderFile},
        {"text", IsTextFile},
        {"3d", Is3DModelFile},
        {"mp3", IsMP3File},
        {"wavext", IsWavExtension},
        {"windowsmedia", IsWindowsMediaFile},
        {"wave", IsWaveFile},
        {"curve", IsCurveFile},
        {"undo", IsUndoFile},
        {"warp", IsWarpFile},
        {"softedgemask", IsSoftedgeMaskFile},
    };
    return all;
}

// Each file name with the predicates that must answer true; every other
// predicate must answer false.
struct PredicateCase {
    const char* FileName;
    QStringList TrueFor;
};

}  // namespace

TEST_F(FileTypes, PredicatesAnswerForTheirTypesOnly) {
    const std::vector<PredicateCase> cases = {
        {"Show.ZEL_Project_mirevo_zuzezuvo", {"known", "known+backups", "project", "project+backups"}},
        {"Show.zel_project_MIREVO_zuzezuvo_Backup_3",
         {"known+backups", "project+backups", "projectbackup", "readonlyproject"}},
        {"Show.ZEL_Project_mirevo_zuzezuvo_Backup_Actual",
         {"known+backups", "project+backups", "projectbackup", "readonlyproject"}},
        {"Intro.ZEL_Macro_Backup_0", {"known+backups"}},
        {"Intro.zel_macro", {"known", "known+backups"}},
        {"clip.MP4", {"known", "known+backups", "video", "streaming"}},
        {"/media/Show v1.2/clip.final.WebM", {"known", "known+backups", "video", "streaming"}},
        {"song.mpeg3", {"known", "known+backups", "streaming", "mp3"}},
        {"C:\\Shows\\Intro.WAV", {"known", "known+backups", "streaming", "wavext", "wave"}},
        {"speech.wma", {"known", "known+backups", "streaming", "windowsmedia"}},
        {"film.wmv", {"known", "known+backups", "video", "streaming", "windowsmedia"}},
        {"http://server/live/stream.mp4?token=1.2", {"known", "known+backups", "video", "streaming"}},
        {"notes.txt", {"known", "known+backups", "text"}},
        {"shaders/blur.hlsl", {"known", "known+backups", "shader", "text"}},
        {"Glow.ZELFX", {"known", "known+backups", "shader", "effectshader", "text"}},
        {"stage.fbx", {"known", "known+backups", "3d"}},
        {"stage.X", {"known", "known+backups", "3d"}},
        {"fade.in.slow.crv", {"known", "known+backups", "curve"}},
        {"photo.jpeg", {"known", "known+backups", "image"}},
        {"photo.tif", {}},
        {"Show.u01", {"undo"}},
        {"Show.u", {}},
        {"Hall.Main.zel_warp", {"warp"}},
        {"Hall.ZEL_Softedge_warp", {"warp"}},
        {"Left.ZEL_Softedge_mask", {"softedgemask"}},
        {"README", {}},
        {"/data/v1.2/README", {}},
        {"ndi://STUDIO-PC (Camera 1)", {}},
        {"ndi://studio.local/cam.mp4 (main)", {}},
        {"", {}},
    };
    for (const PredicateCase& c : cases) {
        // Every name meets every predicate, so a type that wrongly answers true for a foreign name
        // is found too.
        for (const NamedPredicate& p : predicates()) {
            const bool expected = c.TrueFor.contains(QLatin1String(p.Name));
            EXPECT_EQ(p.Test(QString::fromUtf8(c.FileName)), expected) << c.FileName << " / " << p.Name;
        }
    }
}

TEST_F(FileTypes, BackupRowsFollowTheirBaseType) {
    // Gives twelve rows: the group row, one for the "Actual" backup with the same ending, and ten
    // for the numbers 0 to 9.
    const TFileTypeDescrArray rows = MakeBackupFileTypes(MacroFileType);
    QStringList expected = {".ZEL_Macro_Backup_Actual", ".ZEL_Macro_Backup_Actual"};
    for (int i = 0; i <= 9; ++i) expected << QStringLiteral(".ZEL_Macro_Backup_%1").arg(i);
    EXPECT_EQ(endings(rows), expected);

    EXPECT_EQ(rows[0].Descr, "Backups of ZEL Macro");
    EXPECT_EQ(rows[1].Descr, "Backup copy of ZEL Macro");
    // Numbered backups start at row 2, so backup 9 is row 2 + 9 = 11.
    EXPECT_EQ(rows[11].Descr, "Backup 9 of ZEL Macro");
    for (size_t k = 0; k < rows.size(); ++k) {
        const TFileTypeDescr& r = rows[k];
        EXPECT_EQ(r.Icon_Name, "ZEL_MACRO_BACKUP");
        // Row 0 is the parent in the tree and the other rows hang one level below it.
        EXPECT_EQ(r.Treelevel, k == 0 ? 0 : 1);
        EXPECT_FALSE(r.InExplorerFilterlist);
        TFileTypeAttributes want = {ftaIsLinkable, ftaIsMacro, ftaIsBackup, ftaReadOnly};
        // Being a container is the one attribute that sets the group row apart from its members.
        if (k == 0) want.Include(ftaIsContainer);
        EXPECT_EQ(r.Attributes, want) << k;
    }
}

TEST_F(FileTypes, TableHoldsTheTypesInOrder) {
    ASSERT_GE(FileTypeTable.size(), 28u);
    // The fixed positions guard the order. From 0 to 13 and from 13 to 26 there are twelve rows in
    // between, the size of one backup block, so adding a type near the top moves these numbers.
    EXPECT_EQ(FileTypeTable[0], ProjectFileType);
    EXPECT_EQ(FileTypeTable[13], MacroFileType);
    EXPECT_EQ(FileTypeTable[26], CurveFileType);
    EXPECT_EQ(FileTypeTable[27], WaveFileType);
    EXPECT_EQ(FileTypeTable[28].Descr, "Image-files");
    EXPECT_EQ(FileTypeTable.back().Ending, ".xml");

    // Group lists: group row first, members at level 1, not linked.
    for (const TFileTypeDescrArray* list : {&VideoFileTypes, &AudioFileTypes, &ShaderFileTypes, &Model3DFileTypes,
                                            &TextFileTypes, &StreamingMediaFileTypes, &ImageFileTypes}) {
        // Has to stop the test, since front() on an empty list is undefined.
        ASSERT_FALSE(list->empty());
        EXPECT_TRUE(list->front().Ending.isEmpty());
        EXPECT_EQ(list->front().Attributes, TFileTypeAttributes{ftaIsContainer});
        EXPECT_TRUE(list->front().InExplorerFilterlist);
        for (size_t i = 1; i < list->size(); ++i) {
            if ((*list)[i].Ending.isEmpty()) continue;  // nested group rows of the streaming list
            EXPECT_EQ((*list)[i].Treelevel, 1) << (*list)[i].Ending.toStdString();
            EXPECT_FALSE((*list)[i].LinkedToApplication);
        }
    }
    // These sizes include the group row, so 47 means one group and 46 rows below it.
    EXPECT_EQ(VideoFileTypes.size(), 47u);
    EXPECT_EQ(AudioFileTypes.size(), 18u);
    // The streaming list is its own group row followed by the whole video and audio lists with
    // their group rows: 1 + 47 + 18 = 66.
    EXPECT_EQ(StreamingMediaFileTypes.size(), 1 + 47 + 18u);
    EXPECT_EQ(AudioFileTypes.back().Descr, "MPEG-4 Audio (.MKA)");
    EXPECT_EQ(AudioFileTypes[8].Descr, "MOD / Tracker Audio (.MOD)");
    // The MP3 and Windows Media lists have no group row; their first entry is already an ending.
    EXPECT_EQ(endings(MP3FileTypes), QStringList({".mp3", ".mpeg3"}));
    EXPECT_EQ(endings(WindowsMediaFileTypes),
              QStringList({".asf", ".asx", ".wax", ".wm", ".wmv", ".wma", ".wmx", ".wvx"}));
    // The set is also used as a number, here 0x10 + 0x01, so a shift in the attribute bits shows
    // up in this line.
    EXPECT_EQ(TFileTypeAttributes({ftaIsLinkable, ftaIsProject}).ToWord(), 0x11);
}

// Calls the row builder directly with the decoders, so it needs neither the fixture nor the global
// tables.
TEST(FileTypeImages, DecoderPatternsBecomeRows) {
    const TFileTypeDescrArray rows = MakeImageFileTypes(fakeDecoders());
    // One group row and 3 + 4 + 1 patterns give nine rows; the "*" is cut off and the decoder
    // order is kept.
    EXPECT_EQ(endings(rows), QStringList({"", ".BMP", ".DIB", ".RLE", ".JPG", ".JPEG", ".JPE", ".JFIF", ".PNG"}));
    // Row 5 is the second JPEG pattern: 0 is the group, 1 to 3 belong to BMP and 4 is ".JPG". The
    // description is the decoder name, the same for its patterns.
    EXPECT_EQ(rows[5].Descr, "JPEG");
    EXPECT_EQ(rows[5].Attributes, TFileTypeAttributes{ftaIsImage});
    EXPECT_EQ(rows[5].Treelevel, 1);

    // Without decoders only the group row stays.
    EXPECT_EQ(endings(MakeImageFileTypes({})), QStringList({""}));
}

TEST_F(FileTypes, NameChecksAcceptEmptyNamesAndExistingFilesOfTheirType) {
    zeltest::ScopedDataRoot root;
    const QString image = root.filePath("still.png");
    const QString text = root.filePath("still.txt");
    // The files stay empty, so the checks can only go by name and existence, not by content.
    for (const QString& f : {image, text}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString missingImage = root.filePath("missing.jpg");

    struct Case {
        QString Name;
        bool MustExist;
        bool Expected;
    };
    // An empty name passes even when the file must exist, as it stands for no choice. A missing
    // image passes only without that demand, and an existing text file fails because of its type.
    const std::vector<Case> cases = {
        {"", true, true},    {missingImage, false, true}, {missingImage, true, false},
        {image, true, true}, {text, true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckImageFileName(c.Name, c.MustExist), c.Expected) << c.Name.toStdString();

    EXPECT_TRUE(CheckCurveFileName("", true));
    // The type is checked even when the file need not exist.
    EXPECT_FALSE(CheckStreamingMediaFileName(text, false));
    EXPECT_TRUE(FileExistsOrEmpty(""));
    EXPECT_TRUE(FileExistsOrEmpty(text));
    EXPECT_FALSE(FileExistsOrEmpty(missingImage));
}

TEST_F(FileTypes, ExtensionListsMatchExactlyOrByBeginning) {
    // ".mp" is no full extension: "a.mp4" fails the exact match but passes when the beginning is
    // enough. ".WAV" passes exactly, because case is ignored.
    const QStringList list = {".mp", ".wav"};
    EXPECT_FALSE(FileExtIsOneOf("a.mp4", list, true));
    EXPECT_TRUE(FileExtIsOneOf("a.MP4", list, false));
    EXPECT_TRUE(FileExtIsOneOf("a.WAV", list, true));
    // A name without a dot has no extension, even if it reads like one.
    EXPECT_FALSE(FileExtIsOneOf("mp4", list, false));
    EXPECT_TRUE(FileHasType("x.CRV", CurveFileType));
    EXPECT_FALSE(FileHasType("crv", CurveFileType));
}
