// Warp files (".ZEL_Warp", ".ZEL_Softedge_warp") and soft-edge mask files
// (".ZEL_Softedge_mask"): INI text in the warp and mask preset folders.

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "services/WindowLayerServices.h"

#include "foundation/Global_Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

namespace {

// Load takes the presence of this section as the sign that a file is of its kind, so a renamed
// section makes existing files unreadable.
const QString cWarpGlobalSection = QStringLiteral("ZEL_WARP_Global");
const QString cMaskGlobalSection = QStringLiteral("ZEL_MaskDescription_Global");
// The versions that apply while no manager is assigned. The two loaders use them differently: a
// warp file must match exactly, a mask file may be older.
constexpr float cDefaultWarpFileVersion = 1.02f;
constexpr float cDefaultMaskFileVersion = 1.01f;
// Set in mask files whose channels keep their own additional points.
const QString cInnerPointsPerChannelKey = QStringLiteral("InnerPointsPerChannel");

// Reads (Writing false) or writes the keys of one section.
class TConfigKeys {
public:
    // The INI object is held by reference and must outlive this one. The direction is fixed for
    // the object's life, so one list of key calls can serve both loading and saving.
    TConfigKeys(TQMXIniFile& Ini, QString Section, bool Writing)
        : FIni(Ini), FSection(std::move(Section)), FWriting(Writing) {}
    // In reading, the current value is the default: a missing key leaves the field as it was. Bool
    // and Int follow the same rule.
    void Float(const QString& Key, float& Value) {
        if (FWriting)
            FIni.WriteFloat(FSection, Key, double(Value));
        else
            Value = float(FIni.ReadFloat(FSection, Key, double(Value)));
    }
    void Bool(const QString& Key, bool& Value) {
        if (FWriting)
            FIni.WriteBool(FSection, Key, Value);
        else
            Value = FIni.ReadInteger(FSection, Key, Value ? 1 : 0) != 0;
    }
    void Int(const QString& Key, int32_t& Value) {
        if (FWriting)
            FIni.WriteInteger(FSection, Key, Value);
        else
            Value = FIni.ReadInteger(FSection, Key, Value);
    }
    // The value is clamped before it is cast back, so a damaged file cannot produce an enum value
    // outside the bounds. With bounds 0 and 2, a stored 9 becomes 2 and a stored -4 becomes 0.
    // Writing stores the value as it is.
    template <class E>
    void Ordinal(const QString& Key, E& Value, E Low, E High) {
        int32_t V = int32_t(Value);
        Int(Key, V);
        if (!FWriting) Value = E(std::clamp(V, int32_t(Low), int32_t(High)));
    }
    // The axis letter is appended to the prefix, as in CVPrevX. Without WithZ the Z key is neither
    // read nor written and V.z keeps its value.
    void Vector(const QString& Prefix, TD3DXVECTOR3& V, bool WithZ = true) {
        Float(Prefix + QLatin1Char('X'), V.x);
        Float(Prefix + QLatin1Char('Y'), V.y);
        if (WithZ) Float(Prefix + QLatin1Char('Z'), V.z);
    }

private:
    TQMXIniFile& FIni;
    QString FSection;
    bool FWriting;
};

// The keys of a point on a line (warp border, mask outline).
template <class TPoint>
void LinePointKeys(TConfigKeys& K, TPoint& P) {
    // Load and Save both come through here, for warp and mask points alike, so a key name changed
    // here changes in both file kinds and both directions. The point type and the links are not
    // included; the callers handle them.
    K.Float(QStringLiteral("SourceFactor"), P.SourceFactor);
    K.Vector(QStringLiteral("SourcePosition"), P.SourcePosition);
    K.Vector(QStringLiteral("Position"), P.DestPosition);
    K.Vector(QStringLiteral("CVPrev"), P.ControlVectorPrev);
    K.Vector(QStringLiteral("CVNext"), P.ControlVectorNext);
    K.Bool(QStringLiteral("CVsRelative"), P.ControlVectorsRelative);
    K.Bool(QStringLiteral("CVsSameLength"), P.ControlVectorsSameLength);
    K.Bool(QStringLiteral("CVPrevLengthFixed"), P.ControlVectorPrevLengthFixed);
    K.Bool(QStringLiteral("CVNextLengthFixed"), P.ControlVectorNextLengthFixed);
    K.Bool(QStringLiteral("CVPrevLengthLinear"), P.ControlVectorPrevLengthLinear);
    K.Bool(QStringLiteral("CVNextLengthLinear"), P.ControlVectorNextLengthLinear);
    K.Float(QStringLiteral("CVPrevLength"), P.ControlVectorPrevLength);
    K.Float(QStringLiteral("CVNextLength"), P.ControlVectorNextLength);
}

// The keys of an additional point, "Type" aside.
template <class TPoint, class TCalc>
void InnerPointKeys(TConfigKeys& K, TPoint& P, TCalc Low, TCalc High) {
    // The bounds of CalcType come from the caller because warp and mask points have different
    // enums for it. These points store anchors in place of the control vectors of a line point.
    K.Vector(QStringLiteral("SourcePosition"), P.SourcePosition);
    K.Vector(QStringLiteral("Position"), P.DestPosition);
    K.Ordinal(QStringLiteral("CalcType"), P.CalcType, Low, High);
    K.Float(QStringLiteral("TopAncor"), P.TopAncor);
    K.Float(QStringLiteral("BottomAncor"), P.BottomAncor);
    K.Float(QStringLiteral("LeftAncor"), P.LeftAncor);
    K.Float(QStringLiteral("RightAncor"), P.RightAncor);
}

// A new zero-filled point of Type put into the ring directly after After.
template <class TPoint, class TType>
TPoint* InsertRingPointAfter(TPoint* After, TType Type) {
    // The point is allocated with new and then belongs to the ring; nothing in this function frees
    // it. Inserting P after A in A, B gives A, P, B.
    auto* P = new TPoint{};
    P->PointType = Type;
    P->PrevPoint = After;
    P->NextPoint = After->NextPoint;
    // The old successor is linked back to P while After still points to it; the next line
    // overwrites that pointer. A null successor is accepted and leaves P at the end.
    if (After->NextPoint) After->NextPoint->PrevPoint = P;
    After->NextPoint = P;
    return P;
}

// A new additional point at the end of the list.
template <class TPoint, class TType>
TPoint* AppendAdditionalPoint(TPoint*& First, TType Type) {
    // Unlike the border points, these form an open list: the first has no predecessor and the last
    // no successor. The search below ends at that null, so the list must not be closed to a ring.
    // Appending keeps the order of the file.
    auto* P = new TPoint{};
    P->PointType = Type;
    if (!First) {
        First = P;
        return P;
    }
    TPoint* Last = First;
    while (Last->NextPoint) Last = Last->NextPoint;
    Last->NextPoint = P;
    P->PrevPoint = Last;
    return P;
}

// Name with Extension in place of the extension it has.
QString ConfigFileWithExtension(const QString& Name, const QString& Extension) {
    const QString Ext = GetFileExtension(Name);
    // The comparison ignores case, so a name that has the extension in other letters is returned
    // unchanged. Otherwise the old extension is cut off by its length: "wall" with ".ZEL_Warp"
    // becomes "wall.ZEL_Warp".
    if (SameTextNoCase(Ext, Extension)) return Name;
    return (Ext.isEmpty() ? Name : Name.left(Name.size() - Ext.size())) + Extension;
}

// Writes a new file through Fill and puts it in place of FileName only once
// it is complete: a failed write leaves the old file as it was.
bool WriteConfigurationFile(const QString& FileName, const std::function<void(TQMXIniFile&)>& Fill) {
    // The temporary file lies in the same folder as the target, hence normally on the same file
    // system, which a rename needs.
    const QString Temp = FileName + QStringLiteral(".new");
    // A leftover from an interrupted run would otherwise be opened by the INI object and its old
    // keys mixed into the new file.
    QFile::remove(Temp);
    bool Written = false;
    {
        // The inner scope ends the INI object before the file is renamed, so it no longer has a
        // hold on the temporary name.
        TQMXIniFile Ini(Temp);
        Fill(Ini);
        Written = Ini.UpdateFile();
    }
    // The rename is reached after a successful write alone. If either step fails, the temporary
    // file is removed and the caller gets false.
    if (Written && std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(FileName).constData()) == 0)
        return true;
    QFile::remove(Temp);
    return false;
}

bool AskConfigFileOverwrite(const QString& FileName) {
    // Without a message box service the answer is mrNo. The second button, No, is the preset one,
    // and a result other than mrYes counts as a refusal, so a file is not replaced without
    // consent.
    return CallOr(WindowLayerServices().MessageBox, int(mrNo),
                  QStringLiteral("Overwrite ") + FileName + QLatin1Char('?'), QStringLiteral("File already exists"),
                  MB_YESNO | MB_DEFBUTTON2, MessageBoxTimeOutMS) == mrYes;
}

// The section infix of a mask channel: none for A.
QString MaskChannelInfix(TQMX_SoftedgeMaskEditorMode Channel) {
    // Channel A and the combined RGBA mode share the empty infix, so both use Point_0, while red
    // uses Point_R0. A mask saved in RGBA mode thus has the same section names as channel A of a
    // mask with separate channels.
    switch (Channel) {
        case smemR:
            return QStringLiteral("R");
        case smemG:
            return QStringLiteral("G");
        case smemB:
            return QStringLiteral("B");
        default:
            return QString();
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Warp

float TQMX_WarpConfiguration::FileVersion() const {
    return FAssigned_Manager ? FAssigned_Manager->Version() : cDefaultWarpFileVersion;
}

// Replaces the configuration with the content of a file. Until ClearPoints is reached, each failed
// check returns with the points and settings as they were. With ContentOnly the configuration
// keeps its own file name, as for taking over another file's shape.
bool TQMX_WarpConfiguration::Load(const QString& SourceFileName, bool ContentOnly) {
    if (SourceFileName.isEmpty()) return false;
    void* R = Renderer();
    if (!MultiheadEnterRendering(R)) return false;
    // Gives the rendering lock back on each way out from here, the early returns and the exception
    // path included.
    const auto Leave = qScopeGuard([R] { MultiheadLeaveRendering(R); });
    try {
        if (!GlobalFileExists(SourceFileName)) {
            MultiheadRendererHint(
                QStringLiteral("TQMX_WarpConfiguration.Load error: File does not exist -> Saving initial file: ") +
                SourceFileName);
            // The current state becomes the initial file. The result is still false because
            // nothing was read. Save enters rendering a second time inside this entry, so entering
            // has to nest.
            Save(SourceFileName, true);
            return false;
        }
        TQMXIniFile Ini(SourceFileName);
        if (!Ini.SectionExists(cWarpGlobalSection)) {
            MultiheadRendererHint(QStringLiteral("TQMX_WarpConfiguration.Load error: not a warp file (damaged?): ") +
                                  SourceFileName);
            return false;
        }
        // Narrowed to float before the comparison: 1.02 as a double differs from 1.02f, which is
        // about 1.01999998, but float(1.02) equals it. A missing key gives 0.
        const float Version = float(Ini.ReadFloat(cWarpGlobalSection, QStringLiteral("Version"), 0));
        if (Version != FileVersion()) {
            MultiheadRendererHint(QStringLiteral("TQMX_WarpConfiguration.Load error: File version mismatch: ") +
                                  SourceFileName);
            return false;
        }
        // From here the old content is given up. The old points must go first, since the loops
        // below insert into the ring and append to the list that they find.
        ClearPoints();
        // The name is rebuilt in the preset folder whatever folder the source came from, so a
        // later save under this name goes there.
        if (!ContentOnly)
            FFileName =
                Path_Presets_Warp + ConfigFileWithExtension(QFileInfo(SourceFileName).fileName(), FEnding->Ending);
        TConfigKeys G(Ini, cWarpGlobalSection, false);
        G.Int(QStringLiteral("GridResolutionX"), FGridResolutionX);
        G.Int(QStringLiteral("GridResolutionY"), FGridResolutionY);
        // The resolution comes from a text file that can be edited by hand; the clamp keeps it
        // between 1 and the maximum, so zero and negative values become 1.
        FGridResolutionX = std::clamp(FGridResolutionX, 1, cMaxWarpGridResolution);
        FGridResolutionY = std::clamp(FGridResolutionY, 1, cMaxWarpGridResolution);
        G.Ordinal(QStringLiteral("Meshtype"), FWarpCalcType, mctConstantWeighted, mctProgressiveWeighted);
        G.Bool(QStringLiteral("UseDepthBuffer"), FUseDepthBuffer);
        G.Float(QStringLiteral("Warp_Zoom"), FWarpView_Zoom);
        G.Float(QStringLiteral("Warp_Stretch"), FWarpView_Stretch);
        G.Float(QStringLiteral("Warp_PanX"), FWarpView_PanX);
        G.Float(QStringLiteral("Warp_PanY"), FWarpView_PanY);
        G.Float(QStringLiteral("Warp_KeyStoneX"), FWarpView_KeyStoneX);
        G.Float(QStringLiteral("Warp_KeyStoneY"), FWarpView_KeyStoneY);
        G.Float(QStringLiteral("Warp_KeyStoneZ"), FWarpView_KeyStoneZ);

        TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
        // Indexed by the Type stored in the file, so the order here has to follow the values of
        // the corner types.
        TQMX_WarpBezierPoint* Corners[] = {&S.TopLine, &S.RightLine, &S.BottomLine, &S.LeftLine};
        bool Present[4] = {};
        TQMX_WarpBezierPoint* Previous = nullptr;
        // Sections are numbered without gaps from 0. The first one with no Type, or a negative
        // one, ends the loop, so points behind a gap are not read.
        for (int n = 0;; ++n) {
            const QString Section = QStringLiteral("Point_%1").arg(n);
            const int Type = Ini.ReadInteger(Section, QStringLiteral("Type"), -1);
            if (Type < 0) break;
            TQMX_WarpBezierPoint* P = nullptr;
            // Corners are members of the screen and are filled in place; other points are
            // allocated and linked in. Since Previous moves along, an in-line point after corner 0
            // goes directly behind it and the next one behind that, which turns file order into
            // ring order.
            if (Type <= wptBottomLeft) {
                P = Corners[Type];
                Present[Type] = true;
            } else if (Previous) {
                // Types above the last known value are lowered to it before the cast.
                P = InsertRingPointAfter(Previous, TQMX_WarpPointType(std::min(Type, int(wptAdditionalPoint))));
            } else {
                continue;  // an in-line point before any corner has no place
            }
            TConfigKeys K(Ini, Section, false);
            LinePointKeys(K, *P);
            Previous = P;
        }
        // A border needs all four corners. If one is missing, the screen's points are cleared
        // again, and loading goes on with the texture corners and additional points.
        if (!(Present[0] && Present[1] && Present[2] && Present[3])) S.ClearPoints();
        // The position in this array is the number in the section name; Save uses the same order.
        // Texture corners are flat, so their vectors carry no Z key.
        TQMX_WarpBezierTexPoint* Tex[] = {&S.TexTopLeft, &S.TexTopRight, &S.TexBottomRight, &S.TexBottomLeft};
        for (int n = 0; n < 4; ++n) {
            TConfigKeys K(Ini, QStringLiteral("TexPoint_%1").arg(n), false);
            TQMX_WarpBezierTexPoint& T = *Tex[n];
            K.Vector(QStringLiteral("SourcePosition"), T.SourcePosition, false);
            K.Vector(QStringLiteral("Position"), T.DestPosition, false);
            K.Vector(QStringLiteral("CVPrev"), T.ControlVectorPrev, false);
            K.Vector(QStringLiteral("CVNext"), T.ControlVectorNext, false);
            K.Bool(QStringLiteral("CVPrevLengthFixed"), T.ControlVectorPrevLengthFixed);
            K.Bool(QStringLiteral("CVNextLengthFixed"), T.ControlVectorNextLengthFixed);
            K.Bool(QStringLiteral("CVPrevLengthLinear"), T.ControlVectorPrevLengthLinear);
            K.Bool(QStringLiteral("CVNextLengthLinear"), T.ControlVectorNextLengthLinear);
            K.Float(QStringLiteral("CVPrevLength"), T.ControlVectorPrevLength);
            K.Float(QStringLiteral("CVNextLength"), T.ControlVectorNextLength);
        }
        for (int n = 0;; ++n) {
            const QString Section = QStringLiteral("InnerPoint_%1").arg(n);
            // Stricter than the border loop: a Type other than wptAdditionalPoint ends the list,
            // just as a missing section does.
            if (Ini.ReadInteger(Section, QStringLiteral("Type"), -1) != wptAdditionalPoint) break;
            TQMX_WarpBezierPoint* P = AppendAdditionalPoint(S.AdditionalPoints, wptAdditionalPoint);
            TConfigKeys K(Ini, Section, false);
            InnerPointKeys(K, *P, wapctLinear, wapctSmooth);
        }
        // The fields were set directly, so what is derived from them must be computed anew. The
        // dirty flag is cleared after that, as the state now comes from the file.
        ForceRecalcAll(true);
        FIsDirty = false;
        return true;
    } catch (...) {
        // Exceptions end here: they are logged and reported as false, and the scope guard has
        // already left rendering by the time the handler runs.
        MultiheadRendererHint(QStringLiteral("TQMX_WarpConfiguration.Load exception: ") +
                              ExceptionText(std::current_exception()));
        return false;
    }
}

// Writes the whole configuration under DestFileName, with the extension corrected. False covers a
// missing folder, a refused overwrite and a failed write alike. The folder is checked before
// rendering is entered, so its message box does not hold rendering up.
bool TQMX_WarpConfiguration::Save(const QString& DestFileName, bool NoOverwriteWarning) {
    if (DestFileName.isEmpty()) return false;
    const QString File = ConfigFileWithExtension(DestFileName, FEnding->Ending);
    const QString Folder = QFileInfo(File).absolutePath();
    if (!QDir(Folder).exists() && !GlobalForceDirectories(Folder)) {
        CallIfSet(WindowLayerServices().MessageBox, QStringLiteral("Saving [") + File + QStringLiteral("] failed"),
                  QStringLiteral("Directory not exists"), MB_OK, MessageBoxTimeOutMS);
        return false;
    }
    void* R = Renderer();
    if (!MultiheadEnterRendering(R)) return false;
    const auto Leave = qScopeGuard([R] { MultiheadLeaveRendering(R); });
    try {
        if (GlobalFileExists(File) && !NoOverwriteWarning && !AskConfigFileOverwrite(File)) return false;
        // The lambda runs inside the call, so capturing this is enough. It fills a temporary file,
        // and the old file is untouched until everything is written.
        const bool Written = WriteConfigurationFile(File, [this](TQMXIniFile& Ini) {
            TConfigKeys G(Ini, cWarpGlobalSection, true);
            // A local copy, because the key helpers take a reference that they would change in
            // reading. The enum values below are copied to int32_t for the same reason.
            float Version = FileVersion();
            G.Float(QStringLiteral("Version"), Version);
            int32_t Type = FWarpType;
            G.Int(QStringLiteral("Warptype"), Type);
            G.Int(QStringLiteral("GridResolutionX"), FGridResolutionX);
            G.Int(QStringLiteral("GridResolutionY"), FGridResolutionY);
            G.Ordinal(QStringLiteral("Meshtype"), FWarpCalcType, mctConstantWeighted, mctProgressiveWeighted);
            G.Bool(QStringLiteral("UseDepthBuffer"), FUseDepthBuffer);
            G.Float(QStringLiteral("Warp_Zoom"), FWarpView_Zoom);
            G.Float(QStringLiteral("Warp_Stretch"), FWarpView_Stretch);
            G.Float(QStringLiteral("Warp_PanX"), FWarpView_PanX);
            G.Float(QStringLiteral("Warp_PanY"), FWarpView_PanY);
            G.Float(QStringLiteral("Warp_KeyStoneX"), FWarpView_KeyStoneX);
            G.Float(QStringLiteral("Warp_KeyStoneY"), FWarpView_KeyStoneY);
            G.Float(QStringLiteral("Warp_KeyStoneZ"), FWarpView_KeyStoneZ);
            TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
            int n = 0;
            // Starting at the top corner makes Point_0 a corner, so Load has a predecessor for
            // each in-line point that follows.
            TQMX_WarpBezierPoint* P = &S.TopLine;
            do {
                // The counter moves on with each point, which gives the unbroken numbering that
                // Load's loop depends on.
                TConfigKeys K(Ini, QStringLiteral("Point_%1").arg(n++), true);
                int32_t PointType = P->PointType;
                K.Int(QStringLiteral("Type"), PointType);
                LinePointKeys(K, *P);
                P = P->NextPoint;
            } while (P && P != &S.TopLine);
            TQMX_WarpBezierTexPoint* Tex[] = {&S.TexTopLeft, &S.TexTopRight, &S.TexBottomRight, &S.TexBottomLeft};
            for (int t = 0; t < 4; ++t) {
                TConfigKeys K(Ini, QStringLiteral("TexPoint_%1").arg(t), true);
                TQMX_WarpBezierTexPoint& T = *Tex[t];
                K.Vector(QStringLiteral("SourcePosition"), T.SourcePosition, false);
                K.Vector(QStringLiteral("Position"), T.DestPosition, false);
                K.Vector(QStringLiteral("CVPrev"), T.ControlVectorPrev, false);
                K.Vector(QStringLiteral("CVNext"), T.ControlVectorNext, false);
                K.Bool(QStringLiteral("CVPrevLengthFixed"), T.ControlVectorPrevLengthFixed);
                K.Bool(QStringLiteral("CVNextLengthFixed"), T.ControlVectorNextLengthFixed);
                K.Bool(QStringLiteral("CVPrevLengthLinear"), T.ControlVectorPrevLengthLinear);
                K.Bool(QStringLiteral("CVNextLengthLinear"), T.ControlVectorNextLengthLinear);
                K.Float(QStringLiteral("CVPrevLength"), T.ControlVectorPrevLength);
                K.Float(QStringLiteral("CVNextLength"), T.ControlVectorNextLength);
            }
            n = 0;
            for (TQMX_WarpBezierPoint* A = S.AdditionalPoints; A; A = A->NextPoint) {
                TConfigKeys K(Ini, QStringLiteral("InnerPoint_%1").arg(n++), true);
                // The constant is written rather than the point's own field, because Load stops at
                // the first inner point with another Type.
                int32_t PointType = wptAdditionalPoint;
                K.Int(QStringLiteral("Type"), PointType);
                InnerPointKeys(K, *A, wapctLinear, wapctSmooth);
            }
        });
        // After a failed write the configuration stays dirty, so the unsaved changes are still
        // known.
        if (Written) FIsDirty = false;
        return Written;
    } catch (...) {
        MultiheadRendererHint(QStringLiteral("TQMX_WarpConfiguration.Save exception: ") +
                              ExceptionText(std::current_exception()));
        return false;
    }
}

// ---------------------------------------------------------------------------
// Soft-edge mask

namespace {

// The mask file's name: a folder that does not exist is replaced by the mask
// preset folder (created when missing); the mask extension. Empty when the
// folder cannot be had.
QString MaskFilePath(const QString& Name) {
    QString File = Name;
    // QFileInfo gives "." as the path of a bare name, and that folder exists. Without the test for
    // a slash, a name such as "wall" would end up in the working directory instead of the preset
    // folder.
    const QString Folder = File.contains(QLatin1Char('/')) ? QFileInfo(File).path() : QString();
    if (Folder.isEmpty() || !QDir(Folder).exists()) {
        if (!QDir(Path_Presets_SoftedgeMask).exists() && !GlobalForceDirectories(Path_Presets_SoftedgeMask))
            return QString();
        // The name is joined without a separator, so the preset path has to end with one.
        File = Path_Presets_SoftedgeMask + QFileInfo(File).fileName();
    }
    return ConfigFileWithExtension(File, SoftedgeMaskFileType.Ending);
}

}  // namespace

bool TQMX_SoftedgeMaskConfiguration::Load(const QString& SourceFileName, bool ContentOnly) {
    return LoadFile(SourceFileName, ContentOnly);
}

// Reads a mask into the screens of its channels. Checks come first and leave the mask unchanged;
// after ClearPoints the old content is gone. An RGBA mask fills one screen, a mask with separate
// channels fills four.
bool TQMX_SoftedgeMaskConfiguration::LoadFile(const QString& SourceFileName, bool ContentOnly) {
    void* R = Renderer();
    if (!MultiheadEnterRendering(R)) return false;
    const auto Leave = qScopeGuard([R] { MultiheadLeaveRendering(R); });
    try {
        // Resolving the name can create the preset folder, even when the file itself turns out not
        // to exist.
        const QString File = MaskFilePath(SourceFileName);
        if (File.isEmpty()) return false;
        if (!GlobalFileExists(File)) {
            MultiheadRendererHint(
                QStringLiteral("TQMX_SoftedgeMaskConfiguration.Load: File does not exist -> Saving initial file: ") +
                File);
            // File is already resolved and its folder exists, so Save arrives at the same path
            // again.
            Save(File, true);
            return false;
        }
        TQMXIniFile Ini(File);
        if (!Ini.SectionExists(cMaskGlobalSection)) {
            MultiheadRendererHint(
                QStringLiteral("TQMX_SoftedgeMaskConfiguration.Load error: not a mask file (damaged?): ") + File);
            return false;
        }
        const float ManagerVersion = FAssigned_Manager ? FAssigned_Manager->Version() : cDefaultMaskFileVersion;
        const float Version = float(Ini.ReadFloat(cMaskGlobalSection, QStringLiteral("Version"), 0));
        // Older files are accepted and newer ones refused: with a manager at 1.01, a file of 1.0
        // loads and one of 1.02 does not. A missing Version reads as 0 and counts as old. This
        // refusal writes no hint.
        if (!(ManagerVersion > 0 && ManagerVersion >= Version)) return false;
        ClearPoints(true);
        if (!ContentOnly) FFileName = Path_Presets_SoftedgeMask + QFileInfo(File).fileName();
        TConfigKeys G(Ini, cMaskGlobalSection, false);
        G.Ordinal(QStringLiteral("Meshtype"), FSoftedgeMaskType, mctConstantWeighted, mctProgressiveWeighted);
        // The mode is kept in a local until all points are read; it picks the channels below. If
        // the file has no mode key, the current mode applies.
        TQMX_SoftedgeMaskEditorMode Mode = FSoftedgeMaskEditorMode;
        // For files up to this version the mode key is not consulted; they are read as a single
        // RGBA mask.
        if (Version <= 1.001f)
            Mode = smemRGBA;
        else
            G.Ordinal(QStringLiteral("SoftedgeMask_EditorMode"), Mode, smemRGBA, smemB);
        // Outside RGBA mode all four channels are read, whichever of them was being edited when
        // the file was saved.
        const auto Channels = Mode == smemRGBA ? std::vector<TQMX_SoftedgeMaskEditorMode>{smemA}
                                               : std::vector<TQMX_SoftedgeMaskEditorMode>{smemA, smemR, smemG, smemB};
        // Files written before each channel kept its own additional points
        // hold one set, which every channel receives.
        bool ChannelInnerPoints = false;
        G.Bool(cInnerPointsPerChannelKey, ChannelInnerPoints);
        bool Complete = true;
        for (TQMX_SoftedgeMaskEditorMode Channel : Channels) {
            TQMX_SoftedgeMaskBezierScreen& S = *ChannelScreen(Channel);
            const QString Infix = MaskChannelInfix(Channel);
            bool HasStart = false, HasEnd = false;
            TQMX_SoftedgeMaskBezierPoint* Previous = nullptr;
            for (int n = 0;; ++n) {
                const QString Section = QStringLiteral("Point_") + Infix + QString::number(n);
                const int Type = Ini.ReadInteger(Section, QStringLiteral("Type"), -1);
                if (Type < 0) break;
                TQMX_SoftedgeMaskBezierPoint* P = nullptr;
                // Start and end are members of the screen and are filled in place, in contrast to
                // in-line points, which are allocated. Both must occur for the outline to count as
                // complete.
                if (Type == mptStart) {
                    P = &S.StartPoint;
                    HasStart = true;
                } else if (Type == mptEnd) {
                    P = &S.EndPoint;
                    HasEnd = true;
                } else if (Previous) {
                    P = InsertRingPointAfter(Previous, mptPointInLine);
                } else {
                    // An in-line point before any start or end has no neighbour to be linked to
                    // and is passed over; the numbering goes on.
                    continue;
                }
                TConfigKeys K(Ini, Section, false);
                LinePointKeys(K, *P);
                // Types beyond mptPointInLine are lowered to it, so an additional point cannot
                // enter the outline as such.
                P->PointType = TQMX_SoftedgeMaskPointType(std::min(Type, int(mptPointInLine)));
                Previous = P;
            }
            // One incomplete channel ends the reading of all, and the points of every channel are
            // cleared below. The load still counts as done, with the mode and mesh type of the
            // file.
            if (!HasStart || !HasEnd) {
                Complete = false;
                break;
            }
            // With one shared set, each channel reads InnerPoint_0 onward and gets its own copies.
            // With separate sets, red reads InnerPoint_R0 onward.
            const QString InnerInfix = ChannelInnerPoints ? Infix : QString();
            for (int n = 0;; ++n) {
                const QString Section = QStringLiteral("InnerPoint_") + InnerInfix + QString::number(n);
                if (Ini.ReadInteger(Section, QStringLiteral("Type"), -1) != mptAdditionalPoint) break;
                TQMX_SoftedgeMaskBezierPoint* P = AppendAdditionalPoint(S.AdditionalPoints, mptAdditionalPoint);
                TConfigKeys K(Ini, Section, false);
                InnerPointKeys(K, *P, mapctLinear, mapctSmooth);
            }
        }
        if (!Complete) ClearPoints(true);
        // The mode is stored before the screen is selected and everything is recalculated, so both
        // steps work with the mode of the file.
        FSoftedgeMaskEditorMode = Mode;
        SelectChannelScreen();
        ForceRecalcAll(true);
        FIsDirty = false;
        return true;
    } catch (...) {
        MultiheadRendererHint(QStringLiteral("TQMX_SoftedgeMaskConfiguration.Load exception: ") +
                              ExceptionText(std::current_exception()));
        return false;
    }
}

// Counterpart of LoadFile, with the same choice of channels and the same section names. A change
// to either has to be made in both, or saved points are not found again.
bool TQMX_SoftedgeMaskConfiguration::Save(const QString& DestFileName, bool NoOverwriteWarning) {
    if (DestFileName.isEmpty()) return false;
    // A target folder that does not exist leads to the preset folder instead of a failure, unlike
    // saving a warp.
    const QString File = MaskFilePath(DestFileName);
    if (File.isEmpty()) return false;
    void* R = Renderer();
    if (!MultiheadEnterRendering(R)) return false;
    const auto Leave = qScopeGuard([R] { MultiheadLeaveRendering(R); });
    try {
        if (GlobalFileExists(File) && !NoOverwriteWarning && !AskConfigFileOverwrite(File)) return false;
        const bool Written = WriteConfigurationFile(File, [this](TQMXIniFile& Ini) {
            TConfigKeys G(Ini, cMaskGlobalSection, true);
            float Version = FAssigned_Manager ? FAssigned_Manager->Version() : cDefaultMaskFileVersion;
            G.Float(QStringLiteral("Version"), Version);
            G.Ordinal(QStringLiteral("Meshtype"), FSoftedgeMaskType, mctConstantWeighted, mctProgressiveWeighted);
            TQMX_SoftedgeMaskEditorMode Mode = FSoftedgeMaskEditorMode;
            G.Ordinal(QStringLiteral("SoftedgeMask_EditorMode"), Mode, smemRGBA, smemB);
            // R, G and B write their additional points under their infix.
            bool ChannelInnerPoints = Mode != smemRGBA;
            // The key is left out for an RGBA mask. Load then takes false, which makes no
            // difference there, because channel A has an empty infix.
            if (ChannelInnerPoints) G.Bool(cInnerPointsPerChannelKey, ChannelInnerPoints);
            const auto Channels = Mode == smemRGBA
                                      ? std::vector<TQMX_SoftedgeMaskEditorMode>{smemA}
                                      : std::vector<TQMX_SoftedgeMaskEditorMode>{smemA, smemR, smemG, smemB};
            for (TQMX_SoftedgeMaskEditorMode Channel : Channels) {
                TQMX_SoftedgeMaskBezierScreen& S = *ChannelScreen(Channel);
                const QString Infix = MaskChannelInfix(Channel);
                int n = 0;
                // Beginning with the start point gives Load its first predecessor. The walk ends
                // back at the start or at a null link.
                TQMX_SoftedgeMaskBezierPoint* P = &S.StartPoint;
                do {
                    TConfigKeys K(Ini, QStringLiteral("Point_") + Infix + QString::number(n++), true);
                    int32_t Type = P->PointType;
                    K.Int(QStringLiteral("Type"), Type);
                    LinePointKeys(K, *P);
                    P = P->NextPoint;
                } while (P && P != &S.StartPoint);
                n = 0;
                // The additional points are an open list, so the walk ends at null. Numbering
                // starts again at 0 for each channel, and the infix keeps the sections apart.
                for (TQMX_SoftedgeMaskBezierPoint* A = S.AdditionalPoints; A; A = A->NextPoint) {
                    TConfigKeys K(Ini, QStringLiteral("InnerPoint_") + Infix + QString::number(n++), true);
                    int32_t Type = mptAdditionalPoint;
                    K.Int(QStringLiteral("Type"), Type);
                    InnerPointKeys(K, *A, mapctLinear, mapctSmooth);
                }
            }
        });
        if (Written) FIsDirty = false;
        return Written;
    } catch (...) {
        MultiheadRendererHint(QStringLiteral("TQMX_SoftedgeMaskConfiguration.Save exception: ") +
                              ExceptionText(std::current_exception()));
        return false;
    }
}
