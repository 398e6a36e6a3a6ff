#pragma once
// The program's INI files and its global settings.
//
// TQMXIniFile holds a whole INI file in memory and writes it back in one
// piece. The global settings file is one such file, opened on first use and
// written when the program releases its globals; every component reaches it
// through the locked GlobalIni_ accessors.

#include "foundation/Global_Formatting.h"
#include "foundation/QMX_ValueFormatting.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <functional>
#include <mutex>

// ---------------------------------------------------------------------------
// In-memory INI file
// ---------------------------------------------------------------------------

// Sections and keys are found without regard to case and keep their order.
// Values are stored as text: booleans "1"/"0", floats in the stored float
// form (FloatToStoredText), dates and times in the formats of
// IniFormatSettings. Reads answer the default when the key is missing or its
// text does not read as the type asked for.
//
// A file that is no INI text (binary bytes, no section at all) or is far
// larger than any settings file is not read: it is renamed to
// "<name>.damaged-<time>", the rename is logged and the object starts empty,
// so every read answers its default. When it cannot be renamed it is never
// overwritten either.
class TQMXIniFile {
public:
    // Larger files are taken for damaged ones.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    // Loads the file when it exists. Throws std::runtime_error when an
    // existing file cannot be read (a folder of that name, no permission).
    explicit TQMXIniFile(const QString& FileName);
    // Only reads the file and never touches it: nothing is written back when
    // the object goes, and a damaged file stays where it is (the object then
    // starts empty as above). Throws as above.
    struct TReadOnly {};
    TQMXIniFile(const QString& FileName, TReadOnly);
    // Writes the file (UpdateFile) before it goes when its content changed
    // since it was loaded or last written, or when there was no file to load
    // (missing, or a damaged one put aside); never when it only reads.
    virtual ~TQMXIniFile();
    TQMXIniFile(const TQMXIniFile&) = delete;
    TQMXIniFile& operator=(const TQMXIniFile&) = delete;

    const QString& FileName() const { return FFileName; }
    // Where a damaged file was put aside at loading; empty when none was.
    const QString& DamagedFileKeptAs() const { return FDamagedFileKeptAs; }

    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& Section) const;  // the key names
    void EraseSection(const QString& Section);
    void DeleteKey(const QString& Section, const QString& Ident);

    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // A name the file cannot hold (empty key, "=" or a line break in it, "]"
    // or a line break in the section) is logged and not written. A value
    // keeps its line breaks in memory; the file holds its first line.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    // Decimal, or hexadecimal with "$" or "0x".
    int32_t ReadInteger(const QString& Section, const QString& Ident, int32_t Default) const;
    void WriteInteger(const QString& Section, const QString& Ident, int32_t Value);
    // Any integer other than 0 is true.
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
    void WriteBool(const QString& Section, const QString& Ident, bool Value);
    // "." text only (StoredTextToFloat without comma).
    double ReadFloat(const QString& Section, const QString& Ident, double Default) const;
    void WriteFloat(const QString& Section, const QString& Ident, double Value);
    QDate ReadDate(const QString& Section, const QString& Ident, const QDate& Default) const;
    void WriteDate(const QString& Section, const QString& Ident, const QDate& Value);
    QDateTime ReadDateTime(const QString& Section, const QString& Ident, const QDateTime& Default) const;
    void WriteDateTime(const QString& Section, const QString& Ident, const QDateTime& Value);
    QTime ReadTime(const QString& Section, const QString& Ident, const QTime& Default) const;
    void WriteTime(const QString& Section, const QString& Ident, const QTime& Value);

    // Writes the whole content (UTF-8) to a temporary file beside the file,
    // which then replaces it; a failed write leaves the file as it was. False
    // when it failed (logged), or when the object only reads.
    bool UpdateFile();
    // A value, key or section differs from the file's text as read or last
    // written (a file that did not exist counts as changed).
    bool Changed() const { return FChanged; }

private:
    struct TEntry {
        QString Ident;
        QString Value;
    };
    // Entries keep the file's order; Index finds them by case-folded name.
    struct TSection {
        QString Name;
        QList<TEntry> Entries;
        QHash<QString, qsizetype> Index;
    };

    const TSection* findSection(const QString& Section) const;
    TSection* findSection(const QString& Section);
    TSection& sectionForWrite(const QString& Section);
    static const TEntry* findEntry(const TSection& Section, const QString& Ident);
    const TEntry* findEntry(const QString& Section, const QString& Ident) const;
    void reindexSections();
    static void reindexEntries(TSection& Section);
    // Why Section and Ident cannot be written, or an empty text.
    static QString nameError(const QString& Section, const QString& Ident);
    void store(const QString& Section, const QString& Ident, const QString& Value);
    void load();
    // Parses the text; false when it is no INI text at all.
    bool parse(const QString& Text);
    void keepDamagedFileAside(const QString& Reason);
    QByteArray content() const;

    QString FFileName;
    QString FDamagedFileKeptAs;
    // A damaged file that could not be put aside is never overwritten.
    bool FMayWrite = true;
    bool FReadOnly = false;
    // What the file holds is not what the object holds.
    bool FChanged = false;
    QList<TSection> FSections;
    QHash<QString, qsizetype> FSectionIndex;
};

// ---------------------------------------------------------------------------
// File stream with 64-bit positions
// ---------------------------------------------------------------------------

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Mode is the usual mode word: 0xFF00 creates (or empties) the file for
// reading and writing; otherwise the low two bits open an existing file for
// reading (0), writing (1) or both (2). Share bits are accepted and have no
// effect here.
class TFileStream64bit : public QFile {
public:
    // Throws std::runtime_error when the file cannot be opened or created.
    TFileStream64bit(const QString& FileName, uint16_t Mode);
    // Rights are accepted for callers that pass them; the file gets the
    // usual permissions.
    TFileStream64bit(const QString& FileName, uint16_t Mode, uint32_t Rights);

    // The new position, or -1 when it cannot be reached.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin);
    int32_t Seek(int32_t Offset, uint16_t Origin);
    // Neither extends nor truncates the file.
    void SetSize(int64_t NewSize);
};

// ---------------------------------------------------------------------------
// Global settings file
// ---------------------------------------------------------------------------

// The version of this program; "Software-Version" holds it after a run.
constexpr int32_t SoftwareVersion = 600;
// "Software-Version" as found at start (0 when none): settings of older
// versions are converted by comparing with it.
extern int32_t IniSoftwareVersion;
// The settings file did not exist at start (first start of this user).
extern bool IniWasMissing;
// Set by the first attempt to open the settings file.
extern bool GlobalIniInitialised;
// The settings file: <Configuration folder><program name>.INI. Use the
// accessors below; they hold GlobalIniLock.
extern TQMXIniFile* GlobalIniFile;
// Held by every accessor for its whole operation; re-entrant.
std::recursive_mutex& GlobalIniLock();

// Opens the settings file on first use (not while the program shuts down),
// reads "Software-Version", writes SoftwareVersion and applies the stored
// master-clock rate. Answers whether the settings file is open. A file that
// cannot be opened is logged "Inifile creation failed: <reason>" and recorded
// (GlobalIni_InitError); the accessors then answer their defaults and write
// nothing, and the program ends itself after the message box
// GlobalIniInitFailedText / GlobalIniInitFailedCaption.
bool GlobalIni_Init(bool CreateFile);
// Why the settings file could not be opened; empty while nothing failed.
QString GlobalIni_InitError();
inline const char* const GlobalIniInitFailedText = "Inifile creation failed";
inline const char* const GlobalIniInitFailedCaption = "Init-error";
constexpr uint32_t GlobalIniInitFailedTimeOutMS = 20000;

// Each takes GlobalIniLock and opens the file first. Reads answer the
// default when there is no file (during shutdown).
bool GlobalIni_ReadBool(const QString& Section, const QString& Key, bool Default);
void GlobalIni_WriteBool(const QString& Section, const QString& Key, bool Value);
int32_t GlobalIni_ReadInteger(const QString& Section, const QString& Key, int32_t Default);
void GlobalIni_WriteInteger(const QString& Section, const QString& Key, int32_t Value);
QString GlobalIni_ReadString(const QString& Section, const QString& Key, const QString& Default);
void GlobalIni_WriteString(const QString& Section, const QString& Key, const QString& Value);
// Reads "." text, then "," text.
double GlobalIni_ReadFloat(const QString& Section, const QString& Key, double Default);
void GlobalIni_WriteFloat(const QString& Section, const QString& Key, double Value);

// A rectangle as KeyPrefix + "_Left", "_Top", "_Right", "_Bottom", with
// right and bottom just outside it (Right = Left + Width). Rect holds the
// defaults when read.
void GlobalIni_ReadRect(const QString& Section, const QString& KeyPrefix, QRect& Rect);
void GlobalIni_WriteRect(const QString& Section, const QString& KeyPrefix, const QRect& Rect);

// A font as the settings keep it; the windows turn it into their fonts.
enum TFontPitch : int32_t { fpDefault = 0, fpVariable = 1, fpFixed = 2 };
struct TIniFont {
    QString Name;
    uint8_t Charset = 1;
    TColor Color = 0;
    int32_t Height = 0;
    TFontPitch Pitch = fpDefault;
    int32_t Size = 0;
    TFontStyles Style = 0;
};
// Keys KeyPrefix + "FontName", "FontCharSet", "FontColor", "FontHeight",
// "FontPitch", "FontSize", "FontStyleBold", "FontStyleItalic",
// "FontStyleUnderline", "FontStyleStrikeOut". Font holds the defaults when
// read; a style key sets or clears just its own bit.
void GlobalIni_ReadFont(const QString& Section, const QString& KeyPrefix, TIniFont& Font);
void GlobalIni_WriteFont(const QString& Section, const QString& KeyPrefix, const TIniFont& Font);

// ---------------------------------------------------------------------------
// Settings of section "Global Settings"
// ---------------------------------------------------------------------------

extern bool Lock_ToolsWindows_AtStartup;
extern bool Lock_ToolsWindows;
// Salted hash of the tools password; empty for none.
extern QString Lock_ToolsWindows_Password;

// The program's one password hash (salted PBKDF2 with SHA-256, slow on
// purpose) as text; the tools lock and the project edit lock both use it.
QString HashPassword(const QString& Password);
// Stored is a hash of HashPassword, or of the older edit-lock form
// ("$zelpw1$<salt hex>$<key hex>"), which still verifies.
bool IsPasswordHash(const QString& Stored);
// Entered is the password whose hash is Stored; false when Stored is no hash.
bool VerifyPassword(const QString& Stored, const QString& Entered);

// Reads the settings above, "TimeFormat" and the file-type links.
void LoadGlobalSettings();
// Store: writes them (end of the run). Without Store: releases the
// program-wide globals, last of all the settings file, which is written.
// Does nothing before InitGlobals has run.
void SaveGlobalSettings(bool Store);

// The folder for projects received from a server: Path with a final "/"
// (stored "\" paths read), created when missing; the default
// "ZEL-NET Projects/" in the product folder when Path is empty or cannot be
// created. Kept in
// Path_ClientProjects and "Global Settings"/"Path_ClientProjects".
QString GetClientProjectsPath(const QString& Path);
