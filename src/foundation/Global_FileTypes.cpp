/*
 * Decides what kind of file a name stands for by matching its extension against tables of type
 * descriptions. The fixed types and raw ending lists are compiled in; BuildFileTypeTables turns
 * them, together with the endings reported by the image decoders, into one list per kind and joins
 * the basic lists into FileTypeTable. The predicates reduce a name to its lower-case extension,
 * then search either one kind's list or FileTypeTable, where the attributes of the row decide.
 * Table-based answers are false until the tables are built, so building must come first. Icon
 * names are turned into indexes separately, through a list read on first use and guarded by a
 * lock.
 */
#include "foundation/Global_FileTypes.h"
#include "foundation/ZEL_Services.h"

#include "foundation/Global_Helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Leaves Treelevel and InExplorerFilterlist at the defaults of TFileTypeDescr; a row that needs
// other values must set them afterwards, as MakeBackupFileTypes does.
TFileTypeDescr fixedRow(const char* Ending, const char* Descr, const char* IconName, TFileTypeAttributes Attributes,
                        bool Linked) {
    TFileTypeDescr d;
    d.Ending = QString::fromUtf8(Ending);
    d.Descr = QString::fromUtf8(Descr);
    d.Icon_Name = QString::fromUtf8(IconName);
    d.Attributes = Attributes;
    d.LinkedToApplication = Linked;
    return d;
}

// Preset rows carry no attribute for their kind and are not put into FileTypeTable, so attribute
// searches do not find them. Use FileHasType or a name test such as IsWarpFile instead.
TFileTypeDescr presetRow(const char* Ending, const char* Descr) {
    return fixedRow(Ending, Descr, "ICON_CURVE", {ftaIsLinkable}, false);
}

// Heading of a list: the container attribute marks it, and the member rows that belong to it are
// appended behind it.
TFileTypeDescr groupRow(const char* Descr, const char* IconName) {
    return fixedRow("", Descr, IconName, {ftaIsContainer}, false);
}

// Tree level 1 places the row below the heading that precedes it, so the heading has to be in the
// list before its members.
TFileTypeDescr memberRow(const QString& Ending, const QString& Descr, const char* IconName,
                         TFileTypeAttributes Attributes) {
    TFileTypeDescr d;
    d.Ending = Ending;
    d.Descr = Descr;
    d.Icon_Name = QString::fromUtf8(IconName);
    d.Treelevel = 1;
    d.Attributes = Attributes;
    return d;
}

// Plain pointers to literals keep the member lists constant data; the conversion to QString waits
// until the tables are built.
struct TEndingAndDescr {
    const char* Ending;
    const char* Descr;
};

// The order here becomes the order of the rows. Mixed case such as ".WebM" does no harm, because
// the searches compare endings without case.
const TEndingAndDescr kVideoMembers[] = {
    {".avi", "Audio Video Interleave (.AVI)"},
    {".divx", "DIVX Video (.DIVX)"},
    {".mpeg", "MPEG Video (.MPEG)"},
    {".mpg", "MPEG Video (.MPG)"},
    {".m1v", "MPEG-1 Video (.M1V)"},
    {".m2v", "MPEG-2 Video (.M2V)"},
    {".vob", "DVD-file Video (.VOB)"},
    {".ifo", "DVD-file Info (.IFO)"},
    {".dv", "Digital Video (.DV)"},
    {".asf", "Advanced Systems Format (.ASF)"},
    {".asx", "Advanced Stream Redirector (.ASX)"},
    {".wax", "Media Audio Redirector (.WAX)"},
    {".wm", "Media Video (.WM)"},
    {".wmv", "Media Video (.WMV)"},
    {".wmx", "Media Redirector (.WMX)"},
    {".wvx", "Media Video Redirector (.WVX)"},
    {".mov", "Movie Video (.MOV)"},
    {".qt", "Movie Video (.QT)"},
    {".rm", "RM Video (.RM)"},
    {".swf", "SWF Animation (.SWF)"},
    {".mp4", "MPEG-4 (H.264) Video (.MP4)"},
    {".mts", "MPEG Transport Stream Video (.MTS)"},
    {".m2p", "MPEG-2 Program Stream Video (.M2P)"},
    {".m2t", "MPEG-2 Transport Stream Video (.M2T)"},
    {".m2ts", "MPEG-2 Transport Stream Video (.M2TS)"},
    {".rv", "RV Video (.RV)"},
    {".ivf", "IVF Video (.IVF)"},
    {".fli", "FLI Animation (.FLI)"},
    {".flc", "FLC Animation (.FLC)"},
    {".3gp", "3GPP Video (.3GP)"},
    {".3g2", "3GPP2 Video (.3G2)"},
    {".sdv", "SDV Video (.SDV)"},
    {".dat", "Video-CD file Video (.DAT)"},
    {".sdp", "Session Description Stream (.SDP)"},
    {".rtsp", "Real Time Streaming Protocol Stream (.RTSP)"},
    {".hdmov", "HD Movie Video (.HDMOV)"},
    {".flv", "FLV Video (.FLV)"},
    {".bik", "BIK Video (.BIK)"},
    {".smk", "SMK Video (.SMK)"},
    {".ts", "MPEG Transport Stream Video (.TS)"},
    {".mkv", "Matroska Video (.MKV)"},
    {".rmvb", "RM Variable Bitrate Video (.RMVB)"},
    {".mxf", "Material Exchange Format Video (.MXF)"},
    {".bdmv", "BDMV Video (.BDMV)"},
    {".bdav", "BDAV Video (.BDAV)"},
    {".WebM", "WebM (.WEBM)"},
};

// Besides the audio list, these rows feed StreamingMediaFileTypes, MP3FileTypes and the ".wma" row
// of WindowsMediaFileTypes; removing an ending here removes it there too.
const TEndingAndDescr kAudioMembers[] = {
    {".wav", "Wave Audio (.WAV)"},          {".wma", "Media Audio (.WMA)"},
    {".mp3", "MPEG Layer-3 Audio (.MP3)"},  {".mpeg3", "MPEG Layer-3 Audio (.MPEG3)"},
    {".ogg", "Ogg Vorbis Audio (.OGG)"},    {".ac3", "AC-3 Audio (.AC3)"},
    {".ape", "Monkey Audio (.APE)"},        {".mod", "MOD / Tracker Audio (.MOD)"},
    {".mo3", "MOD / Tracker Audio (.MO3)"}, {".it", "MOD / Tracker Audio (.IT)"},
    {".xm", "MOD / Tracker Audio (.XM)"},   {".s3m", "MOD / Tracker Audio (.S3M)"},
    {".mtm", "MOD / Tracker Audio (.MTM)"}, {".umx", "MOD / Tracker Audio (.UMX)"},
    {".ape", "Monkey's Audio (.APE)"},      {".mka", "Matroska Audio (.MKA)"},
    {".m4a", "MPEG-4 Audio (.MKA)"},
};

// The spelling matters for ".3D", ".DAE", ".ZAE" and ".x": model3DDescr looks them up with case.
// File names are still matched without case.
const char* const kModel3DEndings[] = {
    ".3D",   ".3DS",      ".3MF", ".AC",   ".AC3D", ".ACC",  ".AMJ", ".ASE",  ".ASK",  ".B3D", ".BLEND",
    ".BVH",  ".CMS",      ".COB", ".DAE",  ".DXF",  ".ENFF", ".FBX", ".glTF", ".GLB",  ".HMB", ".IFC-STEP",
    ".IRR",  ".IRRMESH",  ".LWO", ".LWS",  ".LXO",  ".M3D",  ".MD2", ".MD3",  ".MD5",  ".MDC", ".MDL",
    ".MESH", ".MESH.XML", ".MOT", ".MS3D", ".NDO",  ".NFF",  ".OBJ", ".OFF",  ".OGEX", ".PLY", ".PMX",
    ".PRJ",  ".Q3O",      ".Q3S", ".RAW",  ".SCN",  ".SIB",  ".SMD", ".STP",  ".STL",  ".TER", ".UC",
    ".VTA",  ".x",        ".X3D", ".XGL",  ".ZAE",  ".ZGL",
};

// Endings without a name of their own are shown in brackets in upper case: ".glTF" gives
// "(.GLTF)", while ".DAE" gives "COLLADA (.DAE)". The map is built once, on the first call.
QString model3DDescr(const QString& Ending) {
    static const QMap<QString, QString> named = {
        {QStringLiteral(".3D"), QStringLiteral("Unreal (.3D)")},
        {QStringLiteral(".DAE"), QStringLiteral("COLLADA (.DAE)")},
        {QStringLiteral(".ZAE"), QStringLiteral("COLLADA (.ZAE)")},
        {QStringLiteral(".x"), QStringLiteral("DirectX  3D Model(.X)")},
    };
    // QMap compares keys with case, so ".X" would miss the ".x" entry and fall back to "(.X)".
    return named.value(Ending, QStringLiteral("(") + Ending.toUpper() + QStringLiteral(")"));
}

const TEndingAndDescr kShaderMembers[] = {
    {".zelfx", "ZEL Shader Techniques file (.ZELFX)"},
    {".hlsl", "High Level Shader Language (.HLSL)"},
    {".hlsli", "High Level Shader Language Include (.HLSLI)"},
};

const TEndingAndDescr kTextMembers[] = {
    {".txt", "Text file (.TXT)"},          {".log", "Log file (.LOG)"}, {".ini", "Configuration file (.CFG)"},
    {".ini", "Configuration file (.INI)"}, {".xml", "XML file (.XML)"},
};

// N is deduced from the array itself, so a list can grow without a count to keep in step. Passing
// a pointer instead of the array would not compile.
template <size_t N>
void appendMembers(TFileTypeDescrArray& List, const TEndingAndDescr (&Members)[N], const char* IconName,
                   TFileTypeAttributes Attributes) {
    for (const TEndingAndDescr& m : Members)
        List.push_back(memberRow(QString::fromUtf8(m.Ending), QString::fromUtf8(m.Descr), IconName, Attributes));
}

// The rows of Source whose endings are listed, in the order of the list.
TFileTypeDescrArray pickRows(const TFileTypeDescrArray& Source, std::initializer_list<const char*> Endings) {
    // An ending that Source lacks is skipped silently, so the result can be shorter than the list
    // asked for.
    TFileTypeDescrArray result;
    for (const char* e : Endings) {
        for (const TFileTypeDescr& d : Source) {
            if (d.Ending.compare(QLatin1String(e), Qt::CaseInsensitive) == 0) {
                result.push_back(d);
                // One row per requested ending: where Source holds an ending twice, the earlier
                // row wins.
                break;
            }
        }
    }
    return result;
}

// Target and Rows must be different arrays, since a vector may not insert a range of its own
// elements into itself.
void append(TFileTypeDescrArray& Target, const TFileTypeDescrArray& Rows) {
    Target.insert(Target.end(), Rows.begin(), Rows.end());
}

// The text goes to a hook supplied by the window layer, so this code needs no knowledge of the
// splash window.
void startupHint(const char* Text) { CallIfSet(WindowLayerServices().SplashHint, QString::fromUtf8(Text)); }

// The extension every predicate works with: with its dot, lower case.
QString predicateExtension(const QString& FileName) { return GetFileExtension(FileName).toLower(); }

bool endingIn(const QString& Ext, const TFileTypeDescrArray& List) {
    // A name without an extension ends here, before its text is compared with the ending of a row.
    if (!Ext.startsWith(QLatin1Char('.'))) return false;
    for (const TFileTypeDescr& d : List)
        if (d.Ending.compare(Ext, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A row of FileTypeTable with this ending whose attributes pass Accept.
template <typename Pred>
bool tableHas(const QString& FileName, Pred Accept) {
    // Worked out once before the loop, since the same extension is compared with each row.
    const QString ext = predicateExtension(FileName);
    if (!ext.startsWith(QLatin1Char('.'))) return false;
    // The search goes on after a row whose ending fits but whose attributes are refused, because
    // several rows can share an ending: ".wav" comes in from both the wave and the audio list.
    for (const TFileTypeDescr& d : FileTypeTable)
        if (d.Ending.compare(ext, Qt::CaseInsensitive) == 0 && Accept(d.Attributes)) return true;
    return false;
}

// The order gives the result: an empty name passes even with MustExist, then a missing file fails,
// and after that the extension decides.
bool checkName(const QString& FileName, bool MustExist, bool (*Predicate)(const QString&)) {
    if (FileName.isEmpty()) return true;
    if (MustExist && !GlobalFileExists(FileName)) return false;
    return Predicate(FileName);
}

// Held for the whole lookup as well as for the release, so the list cannot be freed while its
// names are being searched.
std::mutex gIconNameLock;
// Null means that the icon folder has not been read yet, or that the list was released.
std::unique_ptr<QStringList> gIconNameList;

}  // namespace

// ---------------------------------------------------------------------------
// Fixed types
// ---------------------------------------------------------------------------

const TFileTypeDescr MacroFileType =
    fixedRow(".ZEL_Macro", "ZEL Macro", "ZEL_MACRO", {ftaIsLinkable, ftaIsMacro}, true);
// The fixed types are built during static initialisation. Initialisers of globals in other source
// files must not read them, as the order between source files is not defined.
const TFileTypeDescr ProjectFileType = fixedRow(".ZEL_Project_mirevo_zuzezuvo", "ZEL mirevo standard Project",
                                                "ZEL_PROJECT_MIREVO_ZUZEZUVO", {ftaIsLinkable, ftaIsProject}, true);
const TFileTypeDescr CurveFileType =
    fixedRow(".crv", "ZEL Fadecurve (CRV)", "ICON_CURVE", {ftaIsLinkable, ftaIsCurve}, true);
// From here to AVExportPresetFileType the endings differ by type but the attributes are the same,
// so the ending alone tells these types apart.
const TFileTypeDescr ReservedResourcesFileType =
    presetRow(".ZEL_ReservedResourcesList", "ZEL Reserved resources preset (.ZEL_ReservedResourcesList)");
const TFileTypeDescr MultiHeadPresetFileType =
    presetRow(".ZEL_MultiHeadPreset", "ZEL Multihead configuration (.ZEL_MultiHeadPreset)");
const TFileTypeDescr LANAdapterInputPresetFileType =
    presetRow(".ZEL_LANAdapterInputPreset", "ZEL-NET Adapter input preset (.ZEL_LANAdapterInputPreset)");
const TFileTypeDescr CommandInputPresetFileType =
    presetRow(".ZEL_CommandInputPreset", "ZEL command input preset (.ZEL_CommandInputPreset)");
const TFileTypeDescr WarpFileType = presetRow(".ZEL_Warp", "ZEL Warp configuration (.ZEL_Warp)");
const TFileTypeDescr SoftedgeWarpFileType =
    presetRow(".ZEL_Softedge_warp", "ZEL Softedge warp configuration (.ZEL_Softedge_warp)");
const TFileTypeDescr SoftedgeMaskFileType =
    presetRow(".ZEL_Softedge_mask", "ZEL Softedge mask configuration (.ZEL_Softedge_mask)");
const TFileTypeDescr AVExportPresetFileType =
    presetRow(".ZEL_AVExport_Preset", "ZEL Audio Video Export Preset (.ZEL_AVExport_Preset)");
// BuildFileTypeTables makes this the sole row of WaveFileTypes; the audio list has its own ".wav"
// row with a different description and icon.
const TFileTypeDescr WaveFileType =
    fixedRow(".wav", "Sound file (.WAV)", "ICON_SOUND", {ftaIsLinkable, ftaIsStreamingMedia, ftaIsSound}, false);

// The old endings have a blank where the current ones have an underscore, so a comparison with the
// current type does not recognise them.
const QString OldLANAdapterInputPresetEnding = QStringLiteral(".ZEL LANAdapterInputPreset");
const QString OldMultiHeadPresetEnding = QStringLiteral(".ZEL MultiHeadPreset");
const QString OldWarpEnding = QStringLiteral(".ZEL Warp");
const QString OldSoftedgeMaskEnding = QStringLiteral(".ZEL Softedge mask");
// Has to stay in lower case: IsEffectShaderFile compares it with a lower-cased extension using a
// plain ==.
const QString EffectShaderFileEnding = QStringLiteral(".zelfx");

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

TFileTypeDescrArray FileTypeTable;
// Like the other tables, empty until BuildFileTypeTables has run. The tables are filled and read
// without a lock, so building must be finished before another thread asks a predicate.
TFileTypeDescrArray WaveFileTypes;
TFileTypeDescrArray ImageFileTypes;
TFileTypeDescrArray VideoFileTypes;
TFileTypeDescrArray AudioFileTypes;
TFileTypeDescrArray MP3FileTypes;
TFileTypeDescrArray WindowsMediaFileTypes;
TFileTypeDescrArray StreamingMediaFileTypes;
TFileTypeDescrArray ShaderFileTypes;
TFileTypeDescrArray Model3DFileTypes;
TFileTypeDescrArray TextFileTypes;
TFileTypeDescrArray CurveFileTypes;

// Derives twelve rows from one type: a heading, the current backup and the numbered backups 0 to
// 9. For ".ZEL_Macro" the endings run from ".ZEL_Macro_Backup_Actual" to ".ZEL_Macro_Backup_9".
// The suffix is part of the extension, so a backup does not match the ending of its base type.
TFileTypeDescrArray MakeBackupFileTypes(const TFileTypeDescr& Base) {
    struct TSuffix {
        QString Suffix;
        QString Prefix;
    };
    // The first two entries share a suffix on purpose of the tree: entry 0 becomes the heading
    // "Backups of ...", entry 1 the current backup listed below it.
    std::vector<TSuffix> suffixes = {
        {QStringLiteral("_Backup_Actual"), QStringLiteral("Backups of ")},
        {QStringLiteral("_Backup_Actual"), QStringLiteral("Backup copy of ")},
    };
    for (int i = 0; i <= 9; ++i)
        suffixes.push_back({QStringLiteral("_Backup_%1").arg(i), QStringLiteral("Backup %1 of ").arg(i)});

    TFileTypeDescrArray rows;
    for (size_t k = 0; k < suffixes.size(); ++k) {
        // Starting from a copy keeps the attributes of the base type, which is how a project
        // backup still counts as a project in IsProjectFile.
        TFileTypeDescr d = Base;
        d.Ending = Base.Ending + suffixes[k].Suffix;
        d.Descr = suffixes[k].Prefix + Base.Descr;
        d.Icon_Name = Base.Icon_Name + QStringLiteral("_BACKUP");
        // The backup attribute lets the predicates leave these rows out when WithBackups is false;
        // the read-only attribute is what IsReadOnlyProjectFile looks for.
        d.Attributes.Include(ftaIsBackup).Include(ftaReadOnly);
        if (k == 0) d.Attributes.Include(ftaIsContainer);
        // Must agree with the container attribute above: the heading stands at level 0, its eleven
        // entries at level 1.
        d.Treelevel = k == 0 ? 0 : 1;
        d.InExplorerFilterlist = false;
        rows.push_back(d);
    }
    return rows;
}

// Each decoder names its endings in one text separated by semicolons, and each ending becomes a
// row with that decoder's description. For "*.jpg;*.jpeg" the first dot is at 1 and the semicolon
// at 5, giving ".jpg"; the next dot is at 7 and the text ends at 12, giving ".jpeg". A text
// without a dot adds no row.
TFileTypeDescrArray MakeImageFileTypes(const TImageDecoderList& Decoders) {
    TFileTypeDescrArray rows{groupRow("Image-files", "")};
    for (const TImageDecoderInfo& decoder : Decoders) {
        const QString& list = decoder.FilenameExtension;
        // Starting at the dot drops the "*" of a pattern.
        qsizetype dot = list.indexOf(QLatin1Char('.'));
        while (dot >= 0) {
            qsizetype end = list.indexOf(QLatin1Char(';'), dot);
            // The last ending has no semicolon behind it and runs to the end of the text.
            if (end < 0) end = list.size();
            rows.push_back(memberRow(list.mid(dot, end - dot).trimmed(), decoder.FormatDescription, "", {ftaIsImage}));
            // Resuming at the semicolon rather than just behind the dot keeps an ending with a
            // second dot in one piece.
            dot = list.indexOf(QLatin1Char('.'), end);
        }
    }
    return rows;
}

// The order of the steps matters: the streaming list copies the video and audio lists, the MP3 and
// Windows Media lists are picked from those, and FileTypeTable is joined last. Each table is
// assigned afresh before rows are appended, so a repeated call rebuilds the tables instead of
// doubling them.
void BuildFileTypeTables() {
    WaveFileTypes = {WaveFileType};

    startupHint("initializing image library...");
    startupHint("initializing image library image decoders...");
    // If the decoder list is empty, the heading is the only row left and IsImageFile answers false
    // for every name.
    ImageFileTypes = MakeImageFileTypes(CallOr(WindowLayerServices().ImageDecoders, TImageDecoderList{}));
    startupHint("initializing image library OK");

    VideoFileTypes = {groupRow("Video-files", "ICON_VIDEO")};
    appendMembers(VideoFileTypes, kVideoMembers, "ICON_VIDEO", {ftaIsLinkable, ftaIsStreamingMedia, ftaIsVideo});

    AudioFileTypes = {groupRow("Audio-files", "ICON_AUDIO")};
    appendMembers(AudioFileTypes, kAudioMembers, "ICON_AUDIO", {ftaIsLinkable, ftaIsStreamingMedia, ftaIsSound});

    // The copied lists bring their own headings along, so this one heading is followed by a video
    // group and an audio group.
    StreamingMediaFileTypes = {groupRow("StreamingMEDIA-files", "")};
    append(StreamingMediaFileTypes, VideoFileTypes);
    append(StreamingMediaFileTypes, AudioFileTypes);

    MP3FileTypes = pickRows(AudioFileTypes, {".mp3", ".mpeg3"});
    // Picked from the streaming list because the endings lie in both groups: ".wmv" is a video
    // row, ".wma" an audio row.
    WindowsMediaFileTypes =
        pickRows(StreamingMediaFileTypes, {".asf", ".asx", ".wax", ".wm", ".wmv", ".wma", ".wmx", ".wvx"});

    ShaderFileTypes = {groupRow("Shader-files", "")};
    appendMembers(ShaderFileTypes, kShaderMembers, "ICON_SHADER", {ftaIsLinkable, ftaIsShader});

    Model3DFileTypes = {groupRow("3DModel-files", "")};
    for (const char* e : kModel3DEndings) {
        const QString ending = QString::fromUtf8(e);
        Model3DFileTypes.push_back(memberRow(ending, model3DDescr(ending), "ICON_3D", {ftaIsLinkable, ftaIs3DModel}));
    }

    TextFileTypes = {groupRow("Text-files", "")};
    appendMembers(TextFileTypes, kTextMembers, "ICON_TEXT", {ftaIsLinkable, ftaIsText});

    CurveFileTypes = {CurveFileType};

    // The streaming, MP3 and Windows Media lists are left out below, since their rows already
    // arrive with the video and audio lists.
    FileTypeTable = {ProjectFileType};
    append(FileTypeTable, MakeBackupFileTypes(ProjectFileType));
    FileTypeTable.push_back(MacroFileType);
    append(FileTypeTable, MakeBackupFileTypes(MacroFileType));
    FileTypeTable.push_back(CurveFileType);
    // A new kind of file has to be added to this list as well; otherwise its own predicate would
    // work while IsKnownFileType would not recognise it.
    for (const TFileTypeDescrArray* list : {&WaveFileTypes, &ImageFileTypes, &VideoFileTypes, &AudioFileTypes,
                                            &ShaderFileTypes, &Model3DFileTypes, &TextFileTypes})
        append(FileTypeTable, *list);
}

// ---------------------------------------------------------------------------
// Predicates
// ---------------------------------------------------------------------------

bool IsKnownFileType(const QString& FileName, bool WithBackups) {
    // With WithBackups false, a name ending in ".ZEL_Macro_Backup_3" is unknown although its row
    // exists.
    return tableHas(FileName, [&](TFileTypeAttributes a) { return WithBackups || !a.Contains(ftaIsBackup); });
}

// A name ending in ".ZEL_Project_mirevo_zuzezuvo_Backup_3" is accepted only with WithBackups; the
// plain project ending is accepted either way.
bool IsProjectFile(const QString& FileName, bool WithBackups) {
    return tableHas(FileName, [&](TFileTypeAttributes a) {
        return a.Contains(ftaIsProject) && (WithBackups || !a.Contains(ftaIsBackup));
    });
}

bool IsProjectBackupFile(const QString& FileName) {
    return tableHas(FileName,
                    [](TFileTypeAttributes a) { return a.Contains(ftaIsProject) && a.Contains(ftaIsBackup); });
}

// MakeBackupFileTypes is the one place here that sets the read-only attribute, so with these
// tables the answer equals that of IsProjectBackupFile.
bool IsReadOnlyProjectFile(const QString& FileName) {
    return tableHas(FileName,
                    [](TFileTypeAttributes a) { return a.Contains(ftaIsProject) && a.Contains(ftaReadOnly); });
}

bool IsImageFile(const QString& FileName) { return endingIn(predicateExtension(FileName), ImageFileTypes); }
bool IsVideoFile(const QString& FileName) { return endingIn(predicateExtension(FileName), VideoFileTypes); }
bool IsStreamingMediaFile(const QString& FileName) {
    return endingIn(predicateExtension(FileName), StreamingMediaFileTypes);
}
bool IsShaderFile(const QString& FileName) { return endingIn(predicateExtension(FileName), ShaderFileTypes); }
// Compares with the fixed ending instead of a table, so it also works before the tables are built.
bool IsEffectShaderFile(const QString& FileName) { return predicateExtension(FileName) == EffectShaderFileEnding; }
// Shader sources count as text too, so a caller that treats the two differently has to ask
// IsShaderFile first.
bool IsTextFile(const QString& FileName) {
    return endingIn(predicateExtension(FileName), TextFileTypes) || IsShaderFile(FileName);
}
bool Is3DModelFile(const QString& FileName) { return endingIn(predicateExtension(FileName), Model3DFileTypes); }
bool IsMP3File(const QString& FileName) { return endingIn(predicateExtension(FileName), MP3FileTypes); }
// Needs no table, unlike IsWaveFile, which answers false until WaveFileTypes is filled.
bool IsWavExtension(const QString& FileName) { return predicateExtension(FileName) == QLatin1String(".wav"); }
bool IsWindowsMediaFile(const QString& FileName) {
    return endingIn(predicateExtension(FileName), WindowsMediaFileTypes);
}
bool IsWaveFile(const QString& FileName) { return endingIn(predicateExtension(FileName), WaveFileTypes); }
bool IsCurveFile(const QString& FileName) { return endingIn(predicateExtension(FileName), CurveFileTypes); }

// Undo step files end in ".U" and a step number of at least two digits;
// other extensions beginning with ".u" (".umx" audio) are no undo files.
bool IsUndoFile(const QString& FileName) {
    const QString ext = predicateExtension(FileName);
    // Four characters are the dot, the "u" and two digits: ".u01" passes, ".u1" is too short.
    if (ext.size() < 4 || !ext.startsWith(QLatin1String(".u"))) return false;
    // Starts behind ".u" and accepts ASCII digits alone, which turns away ".umx" at its "m".
    for (qsizetype i = 2; i < ext.size(); ++i)
        if (ext.at(i) < u'0' || ext.at(i) > u'9') return false;
    return true;
}

// Compares with the given row directly, so it also serves the preset types, which are in no table.
bool FileHasType(const QString& FileName, const TFileTypeDescr& Descr) {
    const QString ext = predicateExtension(FileName);
    return ext.startsWith(QLatin1Char('.')) && ext.compare(Descr.Ending, Qt::CaseInsensitive) == 0;
}

// Entries must include their dot. Without Exact an entry need only be the beginning of the
// extension: ".ZEL_Macro" then also accepts ".ZEL_Macro_Backup_3".
bool FileExtIsOneOf(const QString& FileName, const QStringList& Extensions, bool Exact) {
    const QString ext = predicateExtension(FileName);
    if (!ext.startsWith(QLatin1Char('.'))) return false;
    for (const QString& e : Extensions) {
        // An empty entry is the beginning of any text and would accept every extension when Exact
        // is false.
        if (e.isEmpty()) continue;
        if (Exact ? ext.compare(e, Qt::CaseInsensitive) == 0 : ext.startsWith(e, Qt::CaseInsensitive)) return true;
    }
    return false;
}

// Searches the whole text, not just the extension, so "a.ZEL_Warp.bak" is accepted as well. The
// second test is needed because ".zel_softedge_warp" does not contain ".zel_warp".
bool IsWarpFile(const QString& FileName) {
    const QString name = FileName.toLower();
    return name.contains(WarpFileType.Ending.toLower()) || name.contains(SoftedgeWarpFileType.Ending.toLower());
}

bool IsSoftedgeMaskFile(const QString& FileName) {
    return FileName.toLower().contains(SoftedgeMaskFileType.Ending.toLower());
}

// The Check functions share the rules of checkName, so an empty name is accepted and a caller that
// needs a file must test for that itself.
bool CheckImageFileName(const QString& FileName, bool MustExist) { return checkName(FileName, MustExist, IsImageFile); }
bool Check3DModelFileName(const QString& FileName, bool MustExist) {
    return checkName(FileName, MustExist, Is3DModelFile);
}
bool CheckShaderFileName(const QString& FileName, bool MustExist) {
    return checkName(FileName, MustExist, IsShaderFile);
}
bool CheckStreamingMediaFileName(const QString& FileName, bool MustExist) {
    return checkName(FileName, MustExist, IsStreamingMediaFile);
}
bool CheckCurveFileName(const QString& FileName, bool MustExist) { return checkName(FileName, MustExist, IsCurveFile); }

// Accepts an empty name for the same reason as checkName, but leaves the kind of file unchecked.
bool FileExistsOrEmpty(const QString& FileName) { return FileName.isEmpty() || GlobalFileExists(FileName); }

// ---------------------------------------------------------------------------
// Icon resources
// ---------------------------------------------------------------------------

int GetIconResourceIndex(const QString& IconName) {
    // Taken before the null test, so two threads asking at once cannot both fill the list.
    std::lock_guard<std::mutex> lock(gIconNameLock);
    if (!gIconNameList) {
        gIconNameList = std::make_unique<QStringList>();
        // ":/icons" is a folder of Qt resources built into the program. The index is a position in
        // the list sorted by name, so adding or renaming an icon can shift the others; do not
        // store it.
        const QStringList files = QDir(QStringLiteral(":/icons")).entryList(QDir::Files, QDir::Name);
        // Only the last extension is cut off, and upper case makes the lookup below independent of
        // case.
        for (const QString& f : files) gIconNameList->append(QFileInfo(f).completeBaseName().toUpper());
    }
    const qsizetype i = gIconNameList->indexOf(IconName.toUpper());
    // An unknown name gives 0, which is also the index of the first icon; callers cannot tell the
    // two apart.
    return i < 0 ? 0 : int(i);
}

// Gives the memory back but does not end the use of the list: the next GetIconResourceIndex reads
// the folder again.
void FreeIconNameList() {
    std::lock_guard<std::mutex> lock(gIconNameLock);
    gIconNameList.reset();
}
