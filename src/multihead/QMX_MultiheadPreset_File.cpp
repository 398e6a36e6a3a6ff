// The preset file: one INI file per preset (".ZEL_MultiHeadPreset"), read
// and written in place, so keys and sections this program does not write
// again stay in the file.

#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"
#include "services/WindowLayerServices.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

using TFilePreset = TQMX_MultiAdapterPresentationConfiguration_Preset;
using TFileHead = TQMX_SingleAdapterPresentationConfiguration;

// Loads and saves a preset through one list of keys per section, walked by TPresetKeys in either
// direction. Load sets a damaged file aside, reads the name, description and head count, then the
// heads and the remaining global keys, and finally updates the preset; after damage it calls Save
// to rebuild the file. Save writes in the same order, then passes the result on to the renderer's
// manager, which may lead to a second Save and to a Load of the rendered preset. The fields are
// changed under write access to FAccessCS, and Save gives up its read access while it waits for
// the user's answer. LoadHook and SaveHook, when set, replace the whole operation.
const QString cPresetGlobalSection = QStringLiteral("MAPCP_GlobalSettings");
// Save also appends this to the manager's prefix to recognise the manager's current file.
const QString cPresetFileExtension = QStringLiteral(".ZEL_MultiHeadPreset");

// The renderer's own hint output is preferred; without that hook the text goes to the
// application's log under "Renderer".
void LogPresetFile(const QString& Text) {
    if (RendererServices().RendererHintText)
        RendererServices().RendererHintText(Text);
    else
        GlobalApplicationHintText(Text, true, QStringLiteral("Renderer"), false);
}

// The fields of one section, in the order Save writes them; reading and
// writing walk the same list, so the two stay symmetric.
class TPresetKeys {
public:
    // The INI object is held by reference and has to outlive each use of the keys: once Load or
    // Save has released it, no key may be read or written through this object. The direction is
    // fixed for the object's lifetime.
    TPresetKeys(TQMXIniFile& Ini, QString Section, bool Writing)
        : FIni(Ini), FSection(std::move(Section)), FWriting(Writing) {}
    // Lets PresetHeadKeys choose a different starting value for reading than for writing.
    bool Writing() const { return FWriting; }

    // On reading, the field's present value serves as the default, so a key missing from the file
    // leaves the field as it was. Int, Float and Text work the same way.
    void Bool(const QString& Key, bool& Value) {
        if (FWriting)
            FIni.WriteBool(FSection, Key, Value);
        else
            Value = FIni.ReadBool(FSection, Key, Value);
    }
    // Limits apply to reading alone; a value is written as it stands. With limits of 0 and 4, for
    // example, a stored -3 is read as 0 and a stored 9 as 4.
    void Int(const QString& Key, int32_t& Value, int32_t Low = INT32_MIN, int32_t High = INT32_MAX) {
        if (FWriting)
            FIni.WriteInteger(FSection, Key, Value);
        else
            Value = std::clamp(FIni.ReadInteger(FSection, Key, Value), Low, High);
    }
    // An ordinal is read clamped into First .. Last.
    template <class E>
    void Ordinal(const QString& Key, E& Value, E First, E Last) {
        // Goes through an int32_t because Int needs a variable of that type to refer to. On
        // writing, V is not changed, so the field gets its own value back.
        int32_t V = int32_t(Value);
        Int(Key, V, int32_t(First), int32_t(Last));
        Value = E(V);
    }
    // The INI object works in double; widening a float to it loses nothing, and the value is
    // narrowed again on reading.
    void Float(const QString& Key, float& Value) {
        if (FWriting)
            FIni.WriteFloat(FSection, Key, double(Value));
        else
            Value = float(FIni.ReadFloat(FSection, Key, double(Value)));
    }
    // One point takes two keys: "AutoOffset_Zoom" becomes "AutoOffset_ZoomX" and
    // "AutoOffset_ZoomY". If one of them is missing, that coordinate alone keeps its value.
    void Point(const QString& Key, TPointF& Value) {
        Float(Key + QStringLiteral("X"), Value.x);
        Float(Key + QStringLiteral("Y"), Value.y);
    }
    void Vector(const QString& Key, TD3DXVECTOR3& Value) {
        Float(Key + QStringLiteral("X"), Value.x);
        Float(Key + QStringLiteral("Y"), Value.y);
        Float(Key + QStringLiteral("Z"), Value.z);
    }
    // An empty or missing value reads as Default.
    void Name(const QString& Key, QString& Value, const QString& Default) {
        // An empty name is written as it is and turns into Default when it is next read.
        if (FWriting) return FIni.WriteString(FSection, Key, Value);
        Value = FIni.ReadString(FSection, Key, Default);
        if (Value.isEmpty()) Value = Default;
    }
    // In contrast to Name, there is no second step here that replaces an empty text.
    void Text(const QString& Key, QString& Value) {
        if (FWriting)
            FIni.WriteString(FSection, Key, Value);
        else
            Value = FIni.ReadString(FSection, Key, Value);
    }

private:
    TQMXIniFile& FIni;
    QString FSection;
    bool FWriting;
};

// Border areas in file order, and the order of the per-area keys.
constexpr TQMX_ViewportSoftedgeArea cPresetFileBorderAreas[] = {vsaLeft, vsaRight, vsaTop, vsaBottom};
// The centre has a soft-edge flag, a correction and a manual offset of its own, but no mask and no
// mask warp, hence the two lists.
constexpr TQMX_ViewportSoftedgeArea cPresetFileAllAreas[] = {vsaLeft, vsaRight, vsaTop, vsaBottom, vsaCenter};

// Walks the keys of one head in either direction; n serves just to build the default names of the
// mask warps. It changes H even when writing, since it clears the resolved pointers, so a caller
// that saves has to pass a copy.
void PresetHeadKeys(TPresetKeys& K, TFileHead& H, int n) {
    K.Text(QStringLiteral("HeadDescription"), H.HeadDescription);
    K.Int(QStringLiteral("HeadColor"), H.HeadColor);
    // The two ends have to be the first and last enumerators in use: a stored number beyond them
    // is moved to the nearer end.
    K.Ordinal(QStringLiteral("ViewportAdjustment"), H.ViewportAdjustment, vaCentered, vaRightBottom);
    K.Ordinal(QStringLiteral("EyeType"), H.EyeType, etMonoEye, etStereo3DRightEye);
    K.Bool(QStringLiteral("BlackHead"), H.BlackHead);
    K.Point(QStringLiteral("Offset_ViewPlanePosition"), H.Offset_ViewPlanePosition);
    K.Point(QStringLiteral("Offset_ViewZoom"), H.Offset_ViewZoom);
    K.Vector(QStringLiteral("Offset_CamDirection"), H.Offset_CamDirection);
    K.Vector(QStringLiteral("Offset_CamPosition"), H.Offset_CamPosition);
    K.Float(QStringLiteral("Offset_CamViewingAngle"), H.Offset_CamViewingAngle);
    // Three separate loops keep the keys grouped by kind, first the flags of all five areas, then
    // the corrections, then the manual offsets.
    for (auto A : cPresetFileAllAreas)
        K.Bool("Resulting_SoftedgeArea_" + SoftedgeAreaName(A), H.Resulting_SoftedgeArea[size_t(A)]);
    for (auto A : cPresetFileAllAreas)
        K.Float("SoftedgeCorrection_" + SoftedgeAreaName(A), H.SoftedgeCorrection[size_t(A)]);
    for (auto A : cPresetFileAllAreas)
        K.Float("SoftedgeManualOffset_" + SoftedgeAreaName(A), H.SoftedgeManualOffset[size_t(A)]);
    K.Bool(QStringLiteral("WARP_Enabled"), H.WarpEnabled);
    K.Text(QStringLiteral("WARP_Name"), H.WarpName);
    for (auto A : cPresetFileBorderAreas) {
        const QString Area = SoftedgeAreaName(A);
        const size_t a = size_t(A);
        // Missing and empty names both become "Default", the name GetSoftedgeMaskConfiguration
        // would fill in as well.
        K.Name("SoftedgeMask_Name_" + Area, H.SoftedgeMaskName[a], QStringLiteral("Default"));
        // Resolved again on their next use.
        H.SoftedgeMaskActuallyAssignedConfiguration[a] = nullptr;
        // During Load the write access keeps the getters away from these pointers, since they need
        // read access before they reach them.
        H.SoftedgeMaskWarpActuallyAssignedConfiguration[a] = nullptr;
        // Read with false as its default, not the head's value.
        bool WarpEnabled = K.Writing() && H.SoftedgeMaskWarpEnabled[a];
        K.Bool("SoftedgeMaskWarp_Enabled_" + Area, WarpEnabled);
        H.SoftedgeMaskWarpEnabled[a] = WarpEnabled;
        // For head 2 the default is "Mask H2_" followed by the area's name.
        // GetSoftedgeMaskWarpConfiguration builds the same one, so the name does not depend on
        // which of the two runs first.
        K.Name("SoftedgeMaskWarp_Name_" + Area, H.SoftedgeMaskWarpName[a],
               QStringLiteral("Mask H%1_%2").arg(n).arg(Area));
    }
    // Has to be a reference: the table below stores addresses of its fields, and reading writes
    // through them into H.
    auto& C = H.ColorManagement;
    K.Ordinal(QStringLiteral("ColormanagementShaderStatus_CalculationMode"), C.CalculationMode,
              TQMX_ColormanagementCalculationMode(0), cmssMixed);
    // The left column is the spelling in the file, which is not always that of the field, as with
    // "Invertion_" for Inversion. Changing a spelling here would make existing files lose that
    // value on reading. The three soft-edge factors GB, GR and RB go to the indices 0, 1 and 2 in
    // that order.
    const std::pair<const char*, float*> Floats[] = {
        {"Brightness_Master", &C.Brightness_Master},
        {"Brightness_R", &C.Brightness_R},
        {"Brightness_G", &C.Brightness_G},
        {"Brightness_B", &C.Brightness_B},
        {"Contrast_Master", &C.Contrast_Master},
        {"Contrast_R", &C.Contrast_R},
        {"Contrast_G", &C.Contrast_G},
        {"Contrast_B", &C.Contrast_B},
        {"ContrastKnee_Master", &C.ContrastKnee_Master},
        {"ContrastKnee_R", &C.ContrastKnee_R},
        {"ContrastKnee_G", &C.ContrastKnee_G},
        {"ContrastKnee_B", &C.ContrastKnee_B},
        {"Invertion_Master", &C.Inversion_Master},
        {"Invertion_R", &C.Inversion_R},
        {"Invertion_G", &C.Inversion_G},
        {"Invertion_B", &C.Inversion_B},
        {"GammaCorrectionFactor_Master", &C.GammaCorrectionFactor_Master},
        {"GammaCorrectionFactor_R", &C.GammaCorrectionFactor_R},
        {"GammaCorrectionFactor_G", &C.GammaCorrectionFactor_G},
        {"GammaCorrectionFactor_B", &C.GammaCorrectionFactor_B},
        {"SoftedgeColorCorrection_GB_EffectFactor", &C.SoftEdgeColorCorrection_EffectFactor[0]},
        {"SoftedgeColorCorrection_GR_EffectFactor", &C.SoftEdgeColorCorrection_EffectFactor[1]},
        {"SoftedgeColorCorrection_RB_EffectFactor", &C.SoftEdgeColorCorrection_EffectFactor[2]},
    };
    // The common prefix is added here, so "Contrast_R" is stored as
    // "ColormanagementShaderStatus_Contrast_R".
    for (const auto& [Name, Field] : Floats)
        K.Float(QStringLiteral("ColormanagementShaderStatus_") + QLatin1String(Name), *Field);
}

// The preset-wide keys after the head count, in file order.
void PresetGlobalKeys(TPresetKeys& K, TFilePreset& P) {
    // Zero is accepted as a value, and the upper limit is the one Load also sets for the head
    // count.
    K.Int(QStringLiteral("NumHeads_Y"), P.FNumHeads_Y, 0, cMaxPresetHeads);
    K.Ordinal(QStringLiteral("Mode"), P.FMode, pmDirect, pmRightToLeft);
    K.Bool(QStringLiteral("Aspectratio_Preset_From_Project"), P.FAspectratio_Preset_From_Project);
    K.Bool(QStringLiteral("Aspectratio_Head_From_Project"), P.FAspectratio_Head_From_Project);
    K.Bool(QStringLiteral("Automatic_SoftedgeMaskCalculation"), P.FAutomatic_SoftedgeMaskCalculation);
    K.Bool(QStringLiteral("DrawSoftedgeMasks"), P.FDrawSoftedgeMasks);
    K.Bool(QStringLiteral("FitAspectRatioCF"), P.FFitAspectRatioCF);
    K.Bool(QStringLiteral("Fit_ZoomToVPlanePositions"), P.FFit_ZoomToVPlanePositions);
    K.Bool(QStringLiteral("Fit_Automatic_ViewPlanePosition"), P.FAutomatic_ViewPlanePosition);
    K.Bool(QStringLiteral("Automatic_Zoom"), P.FAutomatic_Zoom);
    K.Bool(QStringLiteral("Automatic_CamDirection"), P.FAutomatic_CamDirection);
    K.Bool(QStringLiteral("Automatic_CamPosition"), P.FAutomatic_CamPosition);
    K.Float(QStringLiteral("Aspectratio_CorrectionFactor"), P.FAspectratio_CorrectionFactor);
    // Some keys differ from their fields: "Aspectratio_Screen" holds FAspectratio_Preset,
    // "Fit_Automatic_ViewPlanePosition" holds FAutomatic_ViewPlanePosition and
    // "SoftedgeOverlapping" holds FResulting_SoftedgeOverlapping. Search by both names before
    // changing one.
    K.Float(QStringLiteral("Aspectratio_Screen"), P.FAspectratio_Preset);
    K.Float(QStringLiteral("Aspectratio_Head"), P.FAspectratio_Head);
    K.Point(QStringLiteral("AutoOffset_ViewPlanePosition"), P.FAutoOffset_ViewPlanePosition);
    K.Point(QStringLiteral("AutoOffset_Zoom"), P.FAutoOffset_Zoom);
    K.Vector(QStringLiteral("AutoOffset_CamDirection"), P.FAutoOffset_CamDirection);
    K.Vector(QStringLiteral("AutoOffset_CamPosition"), P.FAutoOffset_CamPosition);
    K.Point(QStringLiteral("SoftedgeOverlapping"), P.FResulting_SoftedgeOverlapping);
    K.Float(QStringLiteral("SoftedgeCorrectionOffset"), P.FSoftedgeCorrectionOffset);
    K.Float(QStringLiteral("SoftedgeCorrectionOffsetY"), P.FSoftedgeCorrectionOffsetY);
    K.Int(QStringLiteral("SoftedgeCorrectionOffsetCenterBrightness"), P.FSoftedgeCorrectionOffsetCenterBrightness);
    K.Bool(QStringLiteral("ExpandView"), P.FExpandView);
    K.Bool(QStringLiteral("ExpandView_From_Project"), P.FExpandView_From_Project);
    K.Bool(QStringLiteral("Enable_UserPerHeadZoomFactor"), P.FEnable_UserPerHeadZoomFactor);
    K.Point(QStringLiteral("UserPerHeadZoomFactor"), P.FUserPerHeadZoomFactor);
    K.Bool(QStringLiteral("Enable_UserViewportZoomFactor"), P.FEnable_UserViewportZoomFactor);
    K.Point(QStringLiteral("UserViewportZoomFactor"), P.FUserViewportZoomFactor);
    K.Bool(QStringLiteral("Enable_UserViewportPositionOffset"), P.FEnable_UserViewportPositionOffset);
    K.Point(QStringLiteral("UserViewportPositionOffset"), P.FUserViewportPositionOffset);
    K.Bool(QStringLiteral("Enable_UserCameraViewingAngle"), P.FEnable_UserCameraViewingAngle);
    K.Float(QStringLiteral("UserCameraViewingAngle"), P.FUserCameraViewingAngle);
    K.Bool(QStringLiteral("Enable_UserWorldScaling"), P.FEnable_UserWorldScaling);
    K.Float(QStringLiteral("UserWorldScaling"), P.FUserWorldScaling);
    K.Bool(QStringLiteral("Stereo3D_Enable"), P.FStereo3D_Enable);
    K.Bool(QStringLiteral("Stereo3D_Mode_NVidia3DVisionDirectMode"), P.FStereo3D_Mode_NVidia3DVisionDirectMode);
    // The NvAPI values have keys of their own and are independent of the three general stereo
    // values further down.
    K.Float(QStringLiteral("Stereo3D_Convergence_NvAPI"), P.FStereo3D_Convergence_NvAPI);
    K.Float(QStringLiteral("Stereo3D_SeparationPercentage_NvAPI"), P.FStereo3D_SeparationPercentage_NvAPI);
    // The key has always been spelt without the final "I".
    K.Float(QStringLiteral("Stereo3D_EyeSeparation_NvAP"), P.FStereo3D_EyeSeparation_NvAPI);
    K.Bool(QStringLiteral("Stereo3D_Use_NVidia3DVision_EyeSettings"), P.FStereo3D_Use_NVidia3DVision_EyeSettings);
    K.Float(QStringLiteral("Stereo3D_Convergence"), P.FStereo3D_Convergence);
    K.Float(QStringLiteral("Stereo3D_SeparationPercentage"), P.FStereo3D_SeparationPercentage);
    K.Float(QStringLiteral("Stereo3D_EyeSeparation"), P.FStereo3D_EyeSeparation);
    K.Bool(QStringLiteral("VR_Enabled"), P.FVR_Enabled);
    K.Bool(QStringLiteral("VR_UseEyeProjectionFromHMD"), P.FVR_UseEyeProjectionFromHMD);
    // First and last are the same here, so whatever number the file holds, vrtOpenVR is read.
    K.Ordinal(QStringLiteral("VR_Type"), P.FVR_Type, vrtOpenVR, vrtOpenVR);
    K.Bool(QStringLiteral("ZELLANClientMode"), P.FZELLANClientMode);
}

// Ends each line with CR LF, the last one too: the lines "a" and "b" give "a\r\nb\r\n", and an
// empty list gives an empty text.
QString PresetDescriptionText(const QStringList& Lines) {
    QString Text;
    for (const QString& Line : Lines) Text += Line + QStringLiteral("\r\n");
    return Text;
}

// Reverses PresetDescriptionText and also accepts lone CR or LF as line ends. CR LF has to be
// replaced first, or each pair would turn into two line breaks.
QStringList PresetDescriptionLines(QString Text) {
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList Lines = Text.split(QLatin1Char('\n'));
    // "a\r\nb\r\n" splits into "a", "b" and an empty rest, which is dropped here; an empty text
    // becomes an empty list the same way. Just one entry goes, so an intended blank line at the
    // end survives the round trip.
    if (!Lines.isEmpty() && Lines.last().isEmpty()) Lines.removeLast();
    return Lines;
}

// Turns an exception from opening the file into a log line and a null result. Operation is the
// start of that line and brings its own colon and space.
std::unique_ptr<TQMXIniFile> OpenPresetFile(const QString& File, const QString& Operation) {
    try {
        return std::make_unique<TQMXIniFile>(File);
    } catch (const std::exception& E) {
        LogPresetFile(Operation + File + QStringLiteral(" FAILED: ") + QString::fromUtf8(E.what()));
        return nullptr;
    }
}

// A preset file that holds something but no global settings (text that is
// no preset, a file cut short before them) is damaged: it is renamed to
// "<name>.damaged-<time>" and logged, and the preset keeps its standard
// values and writes them anew, instead of taking an empty preset and silently
// overwriting the file at exit. Read by an INI object that only reads: it
// writes nothing back and leaves a binary file where it is.
bool KeepDamagedPresetFileAside(const QString& File) {
    const QFileInfo info(File);
    // A missing or empty file is not damage: Load goes on with it, and the missing keys leave the
    // fields at their present values, apart from the head count, which becomes 0.
    if (!info.isFile() || info.size() == 0) return false;
    bool damaged = false;
    QString keptByIni;
    try {
        const TQMXIniFile ini(File, TQMXIniFile::TReadOnly{});
        // The head count serves as the mark of a real preset because Save writes it for a preset
        // of any size.
        damaged = !ini.ValueExists(cPresetGlobalSection, QStringLiteral("AdaptersCount"));
    } catch (const std::exception&) {
        // A file that cannot be read here is not judged damaged; Load then tries to open it
        // normally and reports the failure.
        return false;
    }
    if (!damaged) return false;
    // The time goes down to the second. A second damaged file within the same second would get the
    // same name, and QFile::rename then fails instead of replacing the first.
    const QString aside =
        File + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (QFile::rename(File, aside))
        LogPresetFile(QStringLiteral("Loading multihead preset: ") + File +
                      QStringLiteral(" is damaged (no global settings), kept as ") + aside +
                      QStringLiteral("; the preset is rebuilt from its standard values"));
    else
        LogPresetFile(QStringLiteral("Loading multihead preset: ") + File +
                      QStringLiteral(" is damaged (no global settings) and cannot be renamed"));
    return true;
}

}  // namespace

// Reads the preset from FileName, or from GetFilename() if that is empty. With LoadOnlyNoUpdate
// the fields are filled, but neither Update_Preset nor the manager's change tag follows. A
// read-only preset is refused.
bool TFilePreset::Load(const QString& FileName, bool LoadOnlyNoUpdate) {
    if (LoadHook) return LoadHook(this, FileName, LoadOnlyNoUpdate);
    TQMXReadAccessGuard Access(FAccessCS);
    if (!Access.OwnsLock() || FReadOnly) return false;
    const QString File = FileName.isEmpty() ? GetFilename() : FileName;
    bool damaged = false;
    {
        // Held for writing while the fields change, so the render thread
        // never meets a preset that is half read.
        const TQMXWriteAccessGuard Write(FAccessCS);
        if (!Write.OwnsLock()) return false;
        // Has to come before the normal opening, because that INI object writes its content back
        // when released and would touch the damaged file.
        damaged = KeepDamagedPresetFileAside(File);
        if (!damaged) {
            auto Ini = OpenPresetFile(File, QStringLiteral("Loading multihead preset: "));
            // Nothing has been changed up to here, so a file that cannot be opened leaves the
            // preset as it was.
            if (!Ini) return false;
            FNameChangedSinceLastSaving = false;
            FName = Ini->ReadString(cPresetGlobalSection, QStringLiteral("Name"), FName);
            // The description sits on one line in the file with its breaks encoded. The default is
            // encoded as well, so that decoding returns the present description if the key is
            // missing.
            FDescription = PresetDescriptionLines(
                DecodeLineBreaks(Ini->ReadString(cPresetGlobalSection, QStringLiteral("Description"),
                                                 EncodeLineBreaks(PresetDescriptionText(FDescription)))));
            // A missing or negative count becomes 0, and one that is too large becomes
            // cMaxPresetHeads, so a wrong number in the file cannot blow up the head list.
            const int Count = std::clamp(Ini->ReadInteger(cPresetGlobalSection, QStringLiteral("AdaptersCount"), 0), 0,
                                         cMaxPresetHeads);
            SetAdaptersCount(Count);
            // Runs over the list as SetAdaptersCount left it, not over Count, so the index stays
            // in range in any case.
            for (int n = 0; n < int(FAdapterConfigs.size()); ++n) {
                TFileHead& H = FAdapterConfigs[size_t(n)];
                // The head's number is not stored in the file; it follows from its position.
                H.HeadID = n;
                TPresetKeys Keys(*Ini, QStringLiteral("AdapterSettings%1").arg(n), false);
                PresetHeadKeys(Keys, H, n);
            }
            TPresetKeys Keys(*Ini, cPresetGlobalSection, false);
            PresetGlobalKeys(Keys, *this);
            // Like every INI object, it writes what it holds back when released.
            Ini.reset();
        }
        // Still under write access, so that other threads do not see the new fields before the
        // values derived from them. It runs for a damaged file as well.
        if (!LoadOnlyNoUpdate) Update_Preset();
    }
    // Raised after the fields are complete and the write access has ended.
    if (!LoadOnlyNoUpdate && FAssigned_Manager) FAssigned_Manager->IncLastChangeTAG();
    // A damaged file is rebuilt from the values the preset keeps.
    if (damaged && !Save(File, true, false))
        LogPresetFile(QStringLiteral("Loading multihead preset: ") + File + QStringLiteral(" cannot be rebuilt"));
    // True also after a damaged file, even if rebuilding it failed; that failure shows up in the
    // log alone.
    return true;
}

// Writes the preset and returns true once the file itself is written. ForceSaving suppresses the
// question about overwriting, and AllowUpdateForeignManager permits passing the result on to the
// renderer's manager. A read-only preset, or one in FNoUpdateMode, is not saved.
bool TFilePreset::Save(const QString& FileName, bool ForceSaving, bool AllowUpdateForeignManager) {
    if (SaveHook) return SaveHook(this, FileName, ForceSaving, AllowUpdateForeignManager);
    TQMXReadAccessGuard Access(FAccessCS);
    if (!Access.OwnsLock() || FReadOnly || FNoUpdateMode) return false;
    auto* Manager = FAssigned_Manager;
    const QString Prefix = Manager ? Manager->CurrentPrefix() : QString();
    // Compares the bare file name, without its folder and ignoring case: with the prefix "Current"
    // it is "Current.ZEL_MultiHeadPreset". An empty FileName never matches.
    const bool ToCurrentFile = Manager && SameTextNoCase(QFileInfo(FileName).fileName(), Prefix + cPresetFileExtension);
    if (!ToCurrentFile && FName.startsWith(QStringLiteral("ZEL "))) {
        const TQMXWriteAccessGuard Write(FAccessCS);
        // Saved anywhere but in the current file, a preset loses the leading "ZEL ", so "ZEL Wide"
        // becomes "Wide". The name changes in memory too, not just in the file.
        if (Write.OwnsLock()) FName.remove(0, 4);
    } else if (FZELLANServerMode && Manager && Prefix.startsWith(QStringLiteral("Current"))) {
        // In this server mode a manager whose prefix starts with "Current" gets no file written.
        return false;
    }
    const QString File = FileName.isEmpty() ? GetFilename() : FileName;

    // Save gives its read access up while it asks, and takes it again after.
    Access.Unlock();
    bool MayWrite = true;
    // The question comes up just for a preset renamed since its last saving whose target already
    // exists. Saving again under an unchanged name overwrites without asking.
    if (!ForceSaving && !ToCurrentFile && FNameChangedSinceLastSaving && QFileInfo::exists(File)) {
        // No answer within the time-out keeps the existing file.
        const int Answer = CallOr(
            WindowLayerServices().MessageBox, int(mrNo), QStringLiteral("Overwrite\r\n") + File + "\r\n?",
            QStringLiteral("File already exists"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, MessageBoxTimeOutMS);
        MayWrite = Answer == mrYes;
    }
    std::unique_ptr<TQMXIniFile> Ini;
    if (MayWrite) Ini = OpenPresetFile(File, QStringLiteral("Saving multihead preset: "));
    // Covers a refused overwrite as well as a file that could not be opened.
    if (!Ini) return false;
    // The preset may have changed while no lock was held, so what is written below is its state
    // from here on, not from the start of the call.
    Access = TQMXReadAccessGuard(FAccessCS);
    if (!Access) return false;

    LogPresetFile(QStringLiteral("Saving multihead preset: ") + File + QStringLiteral(" ..."));
    {
        const TQMXWriteAccessGuard Write(FAccessCS);
        // If write access is refused, saving goes on and the flag stays set, so a later Save may
        // ask about overwriting again.
        if (Write.OwnsLock()) FNameChangedSinceLastSaving = false;
    }
    Ini->WriteString(cPresetGlobalSection, QStringLiteral("Name"), FName);
    Ini->WriteString(cPresetGlobalSection, QStringLiteral("Description"),
                     EncodeLineBreaks(PresetDescriptionText(FDescription)));
    // KeepDamagedPresetFileAside looks for this key, so a file without it would be set aside at
    // the next Load.
    Ini->WriteInteger(cPresetGlobalSection, QStringLiteral("AdaptersCount"), int32_t(FAdapterConfigs.size()));
    // Going from four heads to two leaves AdapterSettings2 and AdapterSettings3 in the file; Load
    // ignores them because it stops at the count.
    for (int n = 0; n < int(FAdapterConfigs.size()); ++n) {
        TPresetKeys Keys(*Ini, QStringLiteral("AdapterSettings%1").arg(n), true);
        // Works on a copy because PresetHeadKeys clears the resolved mask and warp pointers, which
        // the live head should keep.
        TFileHead H = FAdapterConfigs[size_t(n)];
        PresetHeadKeys(Keys, H, n);
    }
    TPresetKeys Keys(*Ini, cPresetGlobalSection, true);
    PresetGlobalKeys(Keys, *this);
    // Written here to know whether it worked; releasing the object writes
    // the same content once more.
    const bool Written = Ini->UpdateFile();
    // Released before the renderer's manager is handed the same file below, so that no late
    // write-back can follow its reading.
    Ini.reset();
    LogPresetFile(QStringLiteral("Saving multihead preset: ") + File +
                  (Written ? QStringLiteral(" OK") : QStringLiteral(" FAILED: the file could not be written")));
    // Given up before other managers and presets are called, which take locks of their own.
    Access.Unlock();
    if (!Written) return false;

    // A preset of another manager (an editor's) brings the renderer's
    // manager up to date, and the preset it renders when it is this one.
    if (AllowUpdateForeignManager && !ApplicationIsShuttingDown && !ToCurrentFile) {
        auto* Renderers = CallOr(MultiheadServices().RendererPresetManager,
                                 static_cast<TQMX_MultiAdapterPresentationConfiguration_Preset_Manager*>(nullptr));
        // If the renderer's manager is this preset's own, there is nothing to pass on.
        if (Renderers && Renderers != Manager) {
            Renderers->AddAndLoadPreset(File, false);
            auto* Rendered = Renderers->CurrentPreset_Rendered();
            // Matched by name, ignoring case, because the renderer's manager may hold a separate
            // object for the same preset.
            if (Rendered && SameTextNoCase(Rendered->GetName(), GetName())) {
                // The last argument is false, so this inner Save does not pass the preset on again
                // and the recursion ends after one step.
                Save(Renderers->CurrentFileName(), false, false);
                // The empty name makes the rendered preset read its own GetFilename(), and false
                // lets it run Update_Preset and raise the change tag.
                Rendered->Load(QString(), false);
            }
        }
    }
    // The results of the inner Save and Load are not looked at: true speaks for the file named in
    // this call.
    return true;
}
