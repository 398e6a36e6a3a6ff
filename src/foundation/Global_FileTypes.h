#pragma once
// The kinds of file the program works with: one table of file types with
// extension, description, icon, tree level and attributes, the group lists
// built from it, and the predicates every subsystem uses to decide what a
// file name is.

#include <QString>
#include <QStringList>

#include "services/WindowLayerServices.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

// ---------------------------------------------------------------------------
// Attributes
// ---------------------------------------------------------------------------

enum TFileTypeAttribute : uint8_t {
    ftaIsLinkable = 0,   // may be associated with the program
    ftaIsContainer = 1,  // a group row, or the first backup row
    ftaIsBackup = 2,     // a backup copy of another type
    ftaReadOnly = 3,     // opened but never saved under this type
    ftaIsProject = 4,
    ftaIsMacro = 5,
    ftaIsCurve = 6,
    ftaIsImage = 7,
    ftaIsStreamingMedia = 8,  // played by the media engine
    ftaIsSound = 9,
    ftaIsVideo = 10,
    ftaIsShader = 11,
    ftaIs3DModel = 12,
    ftaIsText = 13,
};

// A set of attributes, stored as a 16-bit word (bit n = member n).
class TFileTypeAttributes {
public:
    constexpr TFileTypeAttributes() = default;
    constexpr TFileTypeAttributes(std::initializer_list<TFileTypeAttribute> Members) {
        for (TFileTypeAttribute m : Members) Include(m);
    }

    static constexpr TFileTypeAttributes FromWord(uint16_t Word) {
        TFileTypeAttributes a;
        a.FWord = Word;
        return a;
    }
    constexpr uint16_t ToWord() const { return FWord; }

    constexpr bool Contains(TFileTypeAttribute Member) const { return (FWord >> Member) & 1u; }
    constexpr TFileTypeAttributes& Include(TFileTypeAttribute Member) {
        FWord = uint16_t(FWord | (1u << Member));
        return *this;
    }
    constexpr TFileTypeAttributes& Exclude(TFileTypeAttribute Member) {
        FWord = uint16_t(FWord & ~(1u << Member));
        return *this;
    }
    constexpr TFileTypeAttributes operator+(TFileTypeAttributes Other) const {
        return FromWord(uint16_t(FWord | Other.FWord));
    }
    constexpr bool operator==(const TFileTypeAttributes&) const = default;

private:
    uint16_t FWord = 0;
};

// ---------------------------------------------------------------------------
// File-type descriptor
// ---------------------------------------------------------------------------

struct TFileTypeDescr {
    QString Ending;  // the extension with its dot; empty for a group row
    QString Descr;
    QString Icon_Name;  // name of an icon resource of the program
    int32_t Icon_ResourceIndex = 0;
    int32_t Treelevel = 0;  // 0 for group rows and single types, 1 for group members
    TFileTypeAttributes Attributes;
    bool LinkedToApplication = false;  // the user wants the type associated with the program
    bool InExplorerFilterlist = true;  // offered in the explorer's filter list

    bool operator==(const TFileTypeDescr&) const = default;
};

using TFileTypeDescrArray = std::vector<TFileTypeDescr>;

// ---------------------------------------------------------------------------
// Fixed types (constants of the program)
// ---------------------------------------------------------------------------

extern const TFileTypeDescr MacroFileType;                  // ".ZEL_Macro"
extern const TFileTypeDescr CurveFileType;                  // ".crv"
extern const TFileTypeDescr ReservedResourcesFileType;      // ".ZEL_ReservedResourcesList"
extern const TFileTypeDescr MultiHeadPresetFileType;        // ".ZEL_MultiHeadPreset"
extern const TFileTypeDescr LANAdapterInputPresetFileType;  // ".ZEL_LANAdapterInputPreset"
extern const TFileTypeDescr CommandInputPresetFileType;     // ".ZEL_CommandInputPreset"
extern const TFileTypeDescr WarpFileType;                   // ".ZEL_Warp"
extern const TFileTypeDescr SoftedgeWarpFileType;           // ".ZEL_Softedge_warp"
extern const TFileTypeDescr SoftedgeMaskFileType;           // ".ZEL_Softedge_mask"
extern const TFileTypeDescr AVExportPresetFileType;         // ".ZEL_AVExport_Preset"
extern const TFileTypeDescr WaveFileType;                   // ".wav"

// Preset extensions of older versions; files with them are renamed at start.
extern const QString OldLANAdapterInputPresetEnding;  // ".ZEL LANAdapterInputPreset"
extern const QString OldMultiHeadPresetEnding;        // ".ZEL MultiHeadPreset"
extern const QString OldWarpEnding;                   // ".ZEL Warp"
extern const QString OldSoftedgeMaskEnding;           // ".ZEL Softedge mask"

// The program's own shader effect extension.
extern const QString EffectShaderFileEnding;  // ".zelfx"

// ---------------------------------------------------------------------------
// Global tables (built once by BuildFileTypeTables, called by InitGlobals)
// ---------------------------------------------------------------------------

// The program's own project type (".ZEL_Project_mirevo_zuzezuvo").
extern const TFileTypeDescr ProjectFileType;
extern TFileTypeDescrArray FileTypeTable;

extern TFileTypeDescrArray WaveFileTypes;
extern TFileTypeDescrArray ImageFileTypes;
extern TFileTypeDescrArray VideoFileTypes;
extern TFileTypeDescrArray AudioFileTypes;
extern TFileTypeDescrArray MP3FileTypes;
extern TFileTypeDescrArray WindowsMediaFileTypes;
extern TFileTypeDescrArray StreamingMediaFileTypes;
extern TFileTypeDescrArray ShaderFileTypes;
extern TFileTypeDescrArray Model3DFileTypes;
extern TFileTypeDescrArray TextFileTypes;
extern TFileTypeDescrArray CurveFileTypes;

// The 12 backup rows of a base type ("_Backup_Actual" twice, "_Backup_0".."_Backup_9").
TFileTypeDescrArray MakeBackupFileTypes(const TFileTypeDescr& Base);

// The image rows: the "Image-files" group row, then one row per extension of
// every image decoder. A decoder lists its extensions as patterns separated
// by ";" ("*.BMP;*.DIB").
// (TImageDecoderInfo: services/WindowLayerServices.h.)
TFileTypeDescrArray MakeImageFileTypes(const TImageDecoderList& Decoders);

// Builds every list above and FileTypeTable. Called by InitGlobals; calling it
// again rebuilds the same tables (the LinkedToApplication choices are reset).
void BuildFileTypeTables();

// ---------------------------------------------------------------------------
// Predicates (argument: a file name; extensions compared without case)
// ---------------------------------------------------------------------------

bool IsKnownFileType(const QString& FileName, bool WithBackups);
bool IsProjectFile(const QString& FileName, bool WithBackups);
bool IsProjectBackupFile(const QString& FileName);
bool IsReadOnlyProjectFile(const QString& FileName);
bool IsImageFile(const QString& FileName);
bool IsVideoFile(const QString& FileName);
bool IsStreamingMediaFile(const QString& FileName);
bool IsShaderFile(const QString& FileName);
bool IsEffectShaderFile(const QString& FileName);
bool IsTextFile(const QString& FileName);
bool Is3DModelFile(const QString& FileName);
bool IsMP3File(const QString& FileName);
bool IsWavExtension(const QString& FileName);
bool IsWindowsMediaFile(const QString& FileName);
bool IsWaveFile(const QString& FileName);
bool IsCurveFile(const QString& FileName);
bool IsUndoFile(const QString& FileName);
bool FileHasType(const QString& FileName, const TFileTypeDescr& Descr);
bool FileExtIsOneOf(const QString& FileName, const QStringList& Extensions, bool Exact);
bool IsWarpFile(const QString& FileName);
bool IsSoftedgeMaskFile(const QString& FileName);

// Name checks: an empty name is accepted; otherwise the file must exist when
// MustExist is set, and the name must pass the matching predicate.
bool CheckImageFileName(const QString& FileName, bool MustExist);
bool Check3DModelFileName(const QString& FileName, bool MustExist);
bool CheckShaderFileName(const QString& FileName, bool MustExist);
bool CheckStreamingMediaFileName(const QString& FileName, bool MustExist);
bool CheckCurveFileName(const QString& FileName, bool MustExist);
// True for an empty name or an existing file.
bool FileExistsOrEmpty(const QString& FileName);

// ---------------------------------------------------------------------------
// Icon resources
// ---------------------------------------------------------------------------

// The program's icons are the files of the resource folder ":/icons/" (named
// as the icon, e.g. "ZEL_MACRO.png"). GetIconResourceIndex gives the position
// of a name in that folder's sorted listing, or 0 when it is not there; the
// list is built on first use.
int GetIconResourceIndex(const QString& IconName);
// Frees the icon-name list (part of releasing the globals).
void FreeIconNameList();
