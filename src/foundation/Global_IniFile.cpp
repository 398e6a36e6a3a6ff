/*
 * Keeps settings in INI files and gives the program one shared settings file, together with a file
 * stream class and password hashing. A TQMXIniFile reads its whole file into ordered sections and
 * entries when it is constructed, answers reads and writes from memory, and puts the text back on
 * disk in UpdateFile or in its destructor. The GlobalIni functions take one recursive lock, open
 * the shared file on first use through GlobalIni_Init, and fall back to the caller's default when
 * it could not be opened. LoadGlobalSettings copies the general settings into global variables and
 * SaveGlobalSettings(true) copies them back into memory. The later SaveGlobalSettings(false)
 * deletes the shared object, and that deletion writes pending changes to disk.
 */
#include "foundation/Global_IniFile.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_Services.h"
#include "platform/DataRoot.h"
#include "platform/ZELPath.h"
#include "services/WindowLayerServices.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringConverter>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString cGlobalSettings = QStringLiteral("Global Settings");

void logGlobal(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("Global")); }

bool hasLineBreak(const QString& S) { return S.contains(QLatin1Char('\n')) || S.contains(QLatin1Char('\r')); }

// Cuts at the first CR or LF; a text without either comes back whole and an empty one stays empty.
QString firstLine(const QString& S) {
    qsizetype end = 0;
    while (end < S.size() && S[end] != QLatin1Char('\n') && S[end] != QLatin1Char('\r')) ++end;
    return S.left(end);
}

// Takes 64 bits so that callers can add or subtract 1 at the edge of the 32-bit range before the
// result is limited, instead of overflowing.
int32_t clampToInt32(int64_t Value) { return int32_t(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX)); }

// Accepts a decimal number in the int32 range, or hexadecimal after "$" or "0x". Value is left
// alone on failure, and ReadInteger relies on that to keep its default. A decimal such as
// 3000000000 is refused, not wrapped.
bool tryStrToInt(const QString& Text, int32_t& Value) {
    const QString text = Text.trimmed();
    bool ok = false;
    const qlonglong decimal = text.toLongLong(&ok, 10);
    if (ok && decimal >= INT32_MIN && decimal <= INT32_MAX) {
        Value = int32_t(decimal);
        return true;
    }
    qsizetype digits = 0;
    if (text.startsWith(QLatin1Char('$')))
        digits = 1;
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = 2;
    if (digits == 0) return false;
    // Hexadecimal is read as 32 unsigned bits and then reinterpreted, so "$FF" gives 255 and
    // "$FFFFFFFF" gives -1. A bare "$" leaves no digits and fails.
    const uint hex = text.mid(digits).toUInt(&ok, 16);
    if (ok) Value = int32_t(hex);
    return ok;
}

// BOM-marked text in its encoding; otherwise UTF-8, or the 8-bit code page
// when the bytes are no UTF-8.
QString decodeText(const QByteArray& Bytes) {
    if (const auto encoding = QStringConverter::encodingForData(Bytes)) return QStringDecoder(*encoding).decode(Bytes);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(Bytes);
    return utf8.hasError() ? AnsiToString(Bytes) : text;
}

}  // namespace

// ---------------------------------------------------------------------------
// TQMXIniFile
// ---------------------------------------------------------------------------

TQMXIniFile::TQMXIniFile(const QString& FileName) : FFileName(FileName) { load(); }

// Read-only objects neither write the file nor move a damaged one aside: FReadOnly is tested in
// the destructor, in UpdateFile and in keepDamagedFileAside.
TQMXIniFile::TQMXIniFile(const QString& FileName, TReadOnly) : FFileName(FileName), FMayWrite(false), FReadOnly(true) {
    load();
}

TQMXIniFile::~TQMXIniFile() {
    // Writes only when something changed. A failed write is logged by UpdateFile and the changes
    // are then lost with the object.
    if (!FReadOnly && FChanged) UpdateFile();
}

namespace {

// Control characters that never stand in an INI text; 11 and 12 do (the
// encoded line breaks of EncodeLineBreaks).
bool isBinaryCharacter(QChar C) {
    // One such character is enough for load to reject the text. UTF-16 without a byte order mark
    // is caught this way, because its Latin letters carry zero bytes that decode to character 0.
    const char16_t u = C.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != 11 && u != 12) || u == 0x7F;
}

}  // namespace

// Ends in one of three ways: the text is parsed, the object starts empty because the file is
// missing or damaged, or an exception leaves the constructor because the file cannot be read.
void TQMXIniFile::load() {
    const QFileInfo info(FFileName);
    // A symbolic link whose target is gone does not count as a missing file; it goes on to the
    // open below, which fails and throws. For a file that is really absent, FChanged makes the
    // destructor create it even if nothing is stored.
    if (!info.exists() && !info.isSymLink()) {
        FChanged = true;
        return;
    }
    if (info.isFile() && info.size() > MaxFileSize)
        return keepDamagedFileAside(QStringLiteral("is far larger (%1 bytes) than a settings file").arg(info.size()));

    QFile file(FFileName);
    QByteArray bytes;
    // Asks for one byte more than allowed, so that a result above MaxFileSize proves the file too
    // large. This also covers files whose size was not checked above because they are no regular
    // files, or which grew in the meantime.
    if (file.open(QIODevice::ReadOnly)) bytes = file.read(MaxFileSize + 1);
    // An unreadable file may still hold good settings, so it is not treated as damaged. Throwing
    // from the constructor leaves no object behind that could later overwrite it with defaults.
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("Cannot read \"%1\": %2").arg(FFileName, file.errorString()).toStdString());
    if (bytes.size() > MaxFileSize) return keepDamagedFileAside(QStringLiteral("is far larger than a settings file"));

    const QString text = decodeText(bytes);
    if (std::any_of(text.begin(), text.end(), isBinaryCharacter) || !parse(text)) {
        // parse may have filled in part of the data before the text was rejected; list and index
        // are emptied together so that no index entry points at a missing section.
        FSections.clear();
        FSectionIndex.clear();
        keepDamagedFileAside(QStringLiteral("is no settings text"));
    }
}

namespace {
// The key of a section or value name in the lookup tables: the name case
// folded. Names are nearly always ASCII, whose folding lowers A to Z only; a
// name already folded is shared instead of copied.
QString foldedKey(const QString& Name) {
    bool upper = false;
    for (const QChar c : Name) {
        // The first character outside ASCII hands the whole name to Qt's folding; the ASCII loop
        // below is then not used at all.
        if (c.unicode() >= 0x80) return Name.toCaseFolded();
        upper = upper || (c.unicode() >= u'A' && c.unicode() <= u'Z');
    }
    // "timeformat" returns here as a shared string, while "TimeFormat" goes on and is lowered
    // letter by letter.
    if (!upper) return Name;
    QString key = Name;
    for (QChar& c : key)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') c = QChar(char16_t(c.unicode() + (u'a' - u'A')));
    return key;
}
}  // namespace

// Fills FSections and their indexes from the text. Returns false only for a text that has content
// but no section header, which load takes as a sign that it is no INI file; an empty text or one
// of comments alone is accepted.
bool TQMXIniFile::parse(const QString& Text) {
    // Comments and text before the first section are not kept; a section
    // that appears twice is merged into the first, and of a key that appears
    // twice in a section the first one counts.
    TSection* section = nullptr;
    bool meaningful = false;
    for (QStringView line : QStringView(Text).split(QLatin1Char('\n'))) {
        // Splitting at LF leaves the CR of a Windows line end in place; without this it would
        // become the last character of the value.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) continue;
        meaningful = true;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // The pointer is taken anew at each header because adding a section to FSections may
            // move the ones already there.
            section = &sectionForWrite(trimmed.mid(1, trimmed.size() - 2).trimmed().toString());
            continue;
        }
        // The first "=" separates name and value, so "Key=a=b" gives the name "Key" and the value
        // "a=b". Lines without one, or ahead of the first header, are skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!section || equals < 0) continue;
        const QString ident = line.left(equals).trimmed().toString();
        if (ident.isEmpty()) continue;
        const QString key = foldedKey(ident);
        if (section->Index.contains(key)) continue;
        // The size before the append is the position the new entry will take, so the insert has to
        // come first. The same pattern is used in store and sectionForWrite.
        section->Index.insert(key, section->Entries.size());
        // The name was trimmed but the value is not: "Key = x" yields the value " x" with its
        // leading space.
        section->Entries.append(TEntry{ident, line.mid(equals + 1).toString()});
    }
    return !meaningful || !FSections.isEmpty();
}

// Renames a damaged file to a name with a time stamp, so its content is not lost when defaults are
// written under the old name. Reason is the middle part of the log sentence.
void TQMXIniFile::keepDamagedFileAside(const QString& Reason) {
    if (FReadOnly) return;
    const QString aside = FFileName + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    if (QFile::rename(FFileName, aside)) {
        FDamagedFileKeptAs = aside;
        // The original name is free now, so the destructor is told to write a new file there.
        FChanged = true;
        logGlobal(QStringLiteral("Settings file \"") + FFileName + QStringLiteral("\" ") + Reason +
                  QStringLiteral(": kept as \"") + aside + QStringLiteral("\", defaults are used"));
        return;
    }
    // The damaged file still sits under its own name; from here on UpdateFile refuses to replace
    // it, and changes live in memory only.
    FMayWrite = false;
    logGlobal(QStringLiteral("Settings file \"") + FFileName + QStringLiteral("\" ") + Reason +
              QStringLiteral(" and could not be moved aside: defaults are used and the file is left as it is"));
}

// Builds the complete text in the stored order of sections and entries. It is UTF-8 without a byte
// order mark, so a file that was read in another encoding changes to UTF-8 with its first write.
QByteArray TQMXIniFile::content() const {
    QString text;
    for (const TSection& section : FSections) {
        text += QLatin1Char('[') + section.Name + QLatin1String("]\r\n");
        // Only the first line of a value is written, because the rest would be read back as
        // separate lines: a value of "a", a line break and "b=c" would otherwise add a key "b". In
        // memory the value keeps all its lines until the file is loaded again.
        for (const TEntry& entry : section.Entries)
            text += entry.Ident + QLatin1Char('=') + firstLine(entry.Value) + QLatin1String("\r\n");
        text += QLatin1String("\r\n");
    }
    return text.toUtf8();
}

// Returns true only if the complete text reached the disk. After a failure FChanged stays set, so
// the destructor tries once more.
bool TQMXIniFile::UpdateFile() {
    if (FReadOnly) return false;
    if (!FMayWrite) {
        logGlobal(QStringLiteral("TQMXIniFile.UpdateFile: the damaged file is not overwritten [") + FFileName +
                  QStringLiteral("]"));
        return false;
    }
    const QByteArray bytes = content();
    // QSaveFile writes to a temporary file and replaces the real one in commit, so an interrupted
    // or failed write leaves the previous settings intact.
    QSaveFile file(FFileName);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
        FChanged = false;
        return true;
    }
    logGlobal(QStringLiteral("TQMXIniFile.UpdateFile exception: ") + file.errorString() + QStringLiteral(" [") +
              FFileName + QStringLiteral("]"));
    return false;
}

// The result points into FSections and is valid only until a section is added or removed; null
// means there is no such section. The lookup ignores case.
const TQMXIniFile::TSection* TQMXIniFile::findSection(const QString& Section) const {
    const auto it = FSectionIndex.constFind(foldedKey(Section));
    return it == FSectionIndex.cend() ? nullptr : &FSections[*it];
}

TQMXIniFile::TSection* TQMXIniFile::findSection(const QString& Section) {
    // Casting const away is permitted here because the object itself is not const; the lookup
    // stays in one place.
    return const_cast<TSection*>(std::as_const(*this).findSection(Section));
}

// Finds the section or appends an empty one. It does not set FChanged, since parse uses it too;
// store sets the flag when it adds an entry.
TQMXIniFile::TSection& TQMXIniFile::sectionForWrite(const QString& Section) {
    if (TSection* section = findSection(Section)) return *section;
    FSectionIndex.insert(foldedKey(Section), FSections.size());
    return FSections.emplace_back(TSection{Section, {}, {}});
}

const TQMXIniFile::TEntry* TQMXIniFile::findEntry(const TSection& Section, const QString& Ident) {
    const auto it = Section.Index.constFind(foldedKey(Ident));
    return it == Section.Index.cend() ? nullptr : &Section.Entries[*it];
}

const TQMXIniFile::TEntry* TQMXIniFile::findEntry(const QString& Section, const QString& Ident) const {
    const TSection* section = findSection(Section);
    return section ? findEntry(*section, Ident) : nullptr;
}

// Needed after a removal, because the index holds positions and all sections behind the removed
// one have moved forward.
void TQMXIniFile::reindexSections() {
    FSectionIndex.clear();
    for (qsizetype i = 0; i < FSections.size(); ++i) FSectionIndex.insert(foldedKey(FSections[i].Name), i);
}

// The counterpart of reindexSections for one section, used by DeleteKey; the other sections'
// indexes are not affected.
void TQMXIniFile::reindexEntries(TSection& Section) {
    Section.Index.clear();
    for (qsizetype i = 0; i < Section.Entries.size(); ++i) Section.Index.insert(foldedKey(Section.Entries[i].Ident), i);
}

bool TQMXIniFile::SectionExists(const QString& Section) const { return findSection(Section) != nullptr; }

bool TQMXIniFile::ValueExists(const QString& Section, const QString& Ident) const {
    return findEntry(Section, Ident) != nullptr;
}

QStringList TQMXIniFile::ReadSections() const {
    QStringList names;
    for (const TSection& section : FSections) names << section.Name;
    return names;
}

QStringList TQMXIniFile::ReadSection(const QString& Section) const {
    QStringList idents;
    if (const TSection* section = findSection(Section))
        for (const TEntry& entry : section->Entries) idents << entry.Ident;
    return idents;
}

// Erasing a section that does not exist changes nothing and leaves FChanged as it was.
void TQMXIniFile::EraseSection(const QString& Section) {
    if (FSections.removeIf([&](const TSection& s) { return s.Name.compare(Section, Qt::CaseInsensitive) == 0; }) > 0) {
        reindexSections();
        FChanged = true;
    }
}

// The section remains even when its last key is gone, so SectionExists still answers true for it.
void TQMXIniFile::DeleteKey(const QString& Section, const QString& Ident) {
    TSection* section = findSection(Section);
    if (section && section->Entries.removeIf(
                       [&](const TEntry& e) { return e.Ident.compare(Ident, Qt::CaseInsensitive) == 0; }) > 0) {
        reindexEntries(*section);
        FChanged = true;
    }
}

// Returns an empty string when both names can be used, otherwise the text for the log. The key
// rules follow from parse: "=" would end the name early, a leading ";" would make the line a
// comment, and a leading "[" could make it a header.
QString TQMXIniFile::nameError(const QString& Section, const QString& Ident) {
    const QString ident = Ident.trimmed();
    if (ident.isEmpty() || ident.contains(QLatin1Char('=')) || hasLineBreak(ident) ||
        ident.startsWith(QLatin1Char(';')) || ident.startsWith(QLatin1Char('[')))
        return QStringLiteral("Invalid key name");
    if (Section.contains(QLatin1Char(']')) || hasLineBreak(Section)) return QStringLiteral("Invalid section name");
    return QString();
}

// Expects names already checked by nameError. An existing entry keeps its position and the
// spelling of its name; only the value is replaced.
void TQMXIniFile::store(const QString& Section, const QString& Ident, const QString& Value) {
    TSection& section = sectionForWrite(Section);
    const QString key = foldedKey(Ident);
    if (const auto it = section.Index.constFind(key); it != section.Index.cend()) {
        QString& value = section.Entries[*it].Value;
        // Storing the same value again does not count as a change, so a run that alters nothing
        // does not rewrite the file.
        if (value != Value) {
            value = Value;
            FChanged = true;
        }
        return;
    }
    section.Index.insert(key, section.Entries.size());
    section.Entries.append(TEntry{Ident, Value});
    FChanged = true;
}

// Default is used only for a missing key; a key stored as "Key=" returns an empty string.
QString TQMXIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const {
    const TEntry* entry = findEntry(Section, Ident);
    return entry ? entry->Value : Default;
}

void TQMXIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
    const QString error = nameError(Section, Ident);
    if (error.isEmpty()) return store(Section, Ident, Value);
    logGlobal(QStringLiteral("TQMXIniFile.WriteString exception: ") + error + QStringLiteral(" [") + Section +
              QStringLiteral("->") + Ident + QStringLiteral(" = ") + Value + QStringLiteral("]"));
}

int32_t TQMXIniFile::ReadInteger(const QString& Section, const QString& Ident, int32_t Default) const {
    int32_t value = Default;
    // The empty text stands in for a missing key: it is no number, so value keeps Default, just as
    // it does for text that cannot be converted.
    tryStrToInt(ReadString(Section, Ident, QString()), value);
    return value;
}

void TQMXIniFile::WriteInteger(const QString& Section, const QString& Ident, int32_t Value) {
    WriteString(Section, Ident, QString::number(Value));
}

bool TQMXIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const {
    int32_t value = 0;
    // Any number other than 0 counts as true. Words are not understood: "true" or "yes" yields
    // Default.
    return tryStrToInt(ReadString(Section, Ident, QString()), value) ? value != 0 : Default;
}

void TQMXIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value) {
    const QString error = nameError(Section, Ident);
    if (error.isEmpty()) return store(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
    logGlobal(QStringLiteral("TQMXIniFile.WriteBool exception: ") + error + QStringLiteral(" [") + Section +
              QStringLiteral("->") + Ident + QStringLiteral(" = ?]"));
}

double TQMXIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default) const {
    double value = Default;
    StoredTextToFloat(ReadString(Section, Ident, QString()), value, false);
    return value;
}

// Must use the counterpart of StoredTextToFloat, otherwise ReadFloat could not read back what was
// stored here.
void TQMXIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value) {
    WriteString(Section, Ident, FloatToStoredText(Value));
}

// Date, time and combined values are read and written through the same IniFormatSettings; changing
// the format on one side only would make stored values unreadable.
QDate TQMXIniFile::ReadDate(const QString& Section, const QString& Ident, const QDate& Default) const {
    QDate value = Default;
    IniFormatSettings.TryStrToDate(ReadString(Section, Ident, QString()), value);
    return value;
}

void TQMXIniFile::WriteDate(const QString& Section, const QString& Ident, const QDate& Value) {
    WriteString(Section, Ident, IniFormatSettings.DateToStr(Value));
}

QDateTime TQMXIniFile::ReadDateTime(const QString& Section, const QString& Ident, const QDateTime& Default) const {
    QDateTime value = Default;
    IniFormatSettings.TryStrToDateTime(ReadString(Section, Ident, QString()), value);
    return value;
}

void TQMXIniFile::WriteDateTime(const QString& Section, const QString& Ident, const QDateTime& Value) {
    WriteString(Section, Ident, IniFormatSettings.DateTimeToStr(Value));
}

QTime TQMXIniFile::ReadTime(const QString& Section, const QString& Ident, const QTime& Default) const {
    QTime value = Default;
    IniFormatSettings.TryStrToTime(ReadString(Section, Ident, QString()), value);
    return value;
}

void TQMXIniFile::WriteTime(const QString& Section, const QString& Ident, const QTime& Value) {
    WriteString(Section, Ident, IniFormatSettings.TimeToStr(Value));
}

// ---------------------------------------------------------------------------
// TFileStream64bit
// ---------------------------------------------------------------------------

TFileStream64bit::TFileStream64bit(const QString& FileName, uint16_t Mode) : TFileStream64bit(FileName, Mode, 0) {}

TFileStream64bit::TFileStream64bit(const QString& FileName, uint16_t Mode, uint32_t /*Rights*/) : QFile(FileName) {
    // Opened through the system so that writing neither creates nor empties
    // an existing file unless fmCreate asks for it.
    constexpr uint16_t create = 0xFF00, openWrite = 1, openReadWrite = 2;
    int flags = O_CLOEXEC;
    QIODevice::OpenMode openMode = QIODevice::Unbuffered;
    // The create test comes first because a mode with the whole high byte set may also carry low
    // bits: 0xFF02 creates and empties the file, while 0x0002 opens an existing one for reading
    // and writing.
    if ((Mode & create) == create) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        openMode |= QIODevice::ReadWrite;
    } else if ((Mode & 3) == openWrite) {
        flags |= O_WRONLY;
        openMode |= QIODevice::WriteOnly;
    } else if ((Mode & 3) == openReadWrite) {
        flags |= O_RDWR;
        openMode |= QIODevice::ReadWrite;
    } else {
        // Low bits 0 and 3 both end here; flags then holds only O_CLOEXEC, which opens for reading
        // since O_RDONLY is 0 on Linux and macOS.
        openMode |= QIODevice::ReadOnly;
    }
    // The permissions matter only when O_CREAT makes a new file, and the umask of the process
    // reduces them.
    const int fd = ::open(QFile::encodeName(FileName).constData(), flags, 0666);
    // AutoCloseHandle passes the descriptor to QFile, which closes it along with the file. If
    // QFile does not open, the descriptor is closed by hand below.
    if (fd < 0 || !open(fd, openMode, QFileDevice::AutoCloseHandle)) {
        // The reason is read before close is called, because close may set errno itself.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0 && !isOpen()) ::close(fd);
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, reason).toStdString());
    }
}

// Returns the new position, or -1 if it would lie before the start or the seek fails. With a size
// of 100, an Offset of -10 from soEnd gives 90.
int64_t TFileStream64bit::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t base = 0;
    if (Origin == TSeekOrigin::soCurrent)
        base = pos();
    else if (Origin == TSeekOrigin::soEnd)
        base = size();
    const int64_t target = base + Offset;
    if (target < 0 || !seek(target)) return -1;
    return target;
}

int32_t TFileStream64bit::Seek(int32_t Offset, uint16_t Origin) {
    if (Origin > uint16_t(TSeekOrigin::soEnd)) return -1;
    // The casts select the 64-bit overload, which is why Origin is checked first. Its -1 for
    // failure passes through unchanged.
    const int64_t position = Seek(int64_t(Offset), TSeekOrigin(Origin));
    // A position the 32-bit form cannot show is reported as failure.
    return position > INT32_MAX ? -1 : int32_t(position);
}

void TFileStream64bit::SetSize(int64_t /*NewSize*/) {}

// ---------------------------------------------------------------------------
// Passwords
// ---------------------------------------------------------------------------

namespace {

const QString cPasswordHashScheme = QStringLiteral("pbkdf2-sha256");
// Used for new hashes only. A stored hash carries its own count, so this can change without
// invalidating existing ones, as long as it stays within the limit of 10000000 in
// parsePasswordHash.
constexpr int cPasswordIterations = 100000;
// Has to be a multiple of 4, because HashPassword fills the salt with 32-bit numbers, and at least
// 8 for parsePasswordHash to accept it.
constexpr int cPasswordSaltBytes = 16;
// Equals the length of a SHA-256 result, so a single PBKDF2 block is enough; a longer key would
// need more blocks.
constexpr int cPasswordKeyBytes = 32;

// PBKDF2-HMAC-SHA256, one block (32 bytes).
QByteArray pbkdf2Sha256(const QByteArray& Password, const QByteArray& Salt, int Iterations) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, Password);
    mac.addData(Salt);
    // PBKDF2 appends the block number, as four bytes with the highest first, to the salt of the
    // first round.
    mac.addData(QByteArray::fromHex("00000001"));
    QByteArray u = mac.result();
    QByteArray key = u;
    // Starts at 1 because the first round was done above. Each round hashes the previous result,
    // and all results are combined by XOR; reset keeps the password as the key.
    for (int i = 1; i < Iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int j = 0; j < key.size(); ++j) key[j] = char(key[j] ^ u[j]);
    }
    return key;
}

QString passwordHashText(int Iterations, const QByteArray& Salt, const QByteArray& Key) {
    return QLatin1Char('$') + cPasswordHashScheme + QLatin1Char('$') + QString::number(Iterations) + QLatin1Char('$') +
           QString::fromLatin1(Salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(Key.toBase64());
}

// Both parsers return it only with at least one iteration and a key of 32 bytes, which
// VerifyPassword relies on when it indexes Key.
struct TPasswordHash {
    int Iterations = 0;
    QByteArray Salt;
    QByteArray Key;
};

// "$pbkdf2-sha256$<iterations>$<salt>$<key>" (base64).
std::optional<TPasswordHash> parsePasswordHash(const QString& Text) {
    const QStringList parts = Text.split(QLatin1Char('$'));
    // The leading "$" produces an empty first part, so a valid text has five: empty, scheme,
    // iterations, salt and key. Base64 does not use "$", so the split cannot cut into salt or key.
    if (parts.size() != 5 || !parts[0].isEmpty() || parts[1] != cPasswordHashScheme) return std::nullopt;
    TPasswordHash hash;
    bool ok = false;
    hash.Iterations = parts[2].toInt(&ok);
    const auto salt = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[4].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The upper limit keeps a damaged or edited count from blocking the program for a very long
    // time. Characters that are not Base64 make salt or key invalid instead of being skipped.
    if (!ok || hash.Iterations < 1 || hash.Iterations > 10000000 || !salt || salt.decoded.size() < 8 || !key ||
        key.decoded.size() != cPasswordKeyBytes)
        return std::nullopt;
    hash.Salt = salt.decoded;
    hash.Key = key.decoded;
    return hash;
}

// The older edit-lock form: "$zelpw1$" + 16 salt bytes + "$" + 32 key bytes,
// both as lower-case hex, 20000 iterations.
std::optional<TPasswordHash> parseOlderPasswordHash(const QString& Text) {
    static const QRegularExpression form(QStringLiteral("^\\$zelpw1\\$([0-9a-f]{32})\\$([0-9a-f]{64})$"));
    const QRegularExpressionMatch match = form.match(Text);
    if (!match.hasMatch()) return std::nullopt;
    // This form does not store its iteration count, so the number must stay as it is for these
    // hashes to match.
    return TPasswordHash{20000, QByteArray::fromHex(match.captured(1).toLatin1()),
                         QByteArray::fromHex(match.captured(2).toLatin1())};
}

std::optional<TPasswordHash> parseAnyPasswordHash(const QString& Text) {
    if (auto hash = parsePasswordHash(Text)) return hash;
    return parseOlderPasswordHash(Text);
}

// Empty, or the salted hash of a plain password (older files kept it plain).
QString protectedPassword(const QString& Stored) {
    // Can be applied repeatedly: an empty text or a finished hash comes back unchanged, so loading
    // and saving may both call it.
    return Stored.isEmpty() || IsPasswordHash(Stored) ? Stored : HashPassword(Stored);
}

}  // namespace

QString HashPassword(const QString& Password) {
    QByteArray salt(cPasswordSaltBytes, Qt::Uninitialized);
    // The salt comes from the random source of the operating system, 16 / 4 = 4 numbers. It is new
    // in each call, so the same password gives a different text each time; compare through
    // VerifyPassword, not by text.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), cPasswordSaltBytes / 4);
    return passwordHashText(cPasswordIterations, salt, pbkdf2Sha256(Password.toUtf8(), salt, cPasswordIterations));
}

bool IsPasswordHash(const QString& Stored) { return parseAnyPasswordHash(Stored).has_value(); }

// Repeats the derivation with the stored salt and iteration count. A Stored that is empty or still
// plain text gives false for whatever is entered.
bool VerifyPassword(const QString& Stored, const QString& Entered) {
    const auto hash = parseAnyPasswordHash(Stored);
    if (!hash) return false;
    const QByteArray key = pbkdf2Sha256(Entered.toUtf8(), hash->Salt, hash->Iterations);
    char difference = 0;
    // Collects the differences of all bytes instead of stopping at the first, so the duration does
    // not tell how much of the key matched.
    for (int i = 0; i < cPasswordKeyBytes; ++i) difference = char(difference | (key[i] ^ hash->Key[i]));
    return difference == 0;
}

// ---------------------------------------------------------------------------
// Global settings file
// ---------------------------------------------------------------------------

int32_t IniSoftwareVersion = 0;
// Set in GlobalIni_Init when the file did not exist before this run opened it.
bool IniWasMissing = false;
bool GlobalIniInitialised = false;
TQMXIniFile* GlobalIniFile = nullptr;

bool Lock_ToolsWindows_AtStartup = false;
bool Lock_ToolsWindows = false;
QString Lock_ToolsWindows_Password;

namespace {

// Text of the exception from the last failed opening, empty otherwise; read and written under
// GlobalIniLock.
QString gInitError;

template <class T, class F>
T readGlobal(const T& Default, F Read) {
    // The lock is held until Read has returned, so releaseGlobals on another thread cannot delete
    // the file in the meantime.
    std::lock_guard<std::recursive_mutex> lock(GlobalIniLock());
    GlobalIni_Init(true);
    return GlobalIniFile ? Read(*GlobalIniFile) : Default;
}

template <class F>
void withGlobalIni(F Write) {
    std::lock_guard<std::recursive_mutex> lock(GlobalIniLock());
    GlobalIni_Init(true);
    // Without a file the write is dropped silently. With one it changes memory only; the disk
    // follows in UpdateFile or the destructor.
    if (GlobalIniFile) Write(*GlobalIniFile);
}

void applyStoredMasterClockRate() {
    // The current rate serves as default, so a missing key sets the rate that already applies. The
    // finite test also rejects infinity and NaN.
    const double rate =
        GlobalIni_ReadFloat(cGlobalSettings, QStringLiteral("RealtimeClockSpeedRate"), GetMasterClockSpeedRate());
    // A rate of 0 or below would stop or reverse every clock of the program.
    if (std::isfinite(rate) && rate > 0)
        SetMasterClockSpeedRate(rate);
    else
        logGlobal(QStringLiteral("Ignoring invalid RealtimeClockSpeedRate ") + FloatToStoredText(rate));
}

void releaseGlobals() {
    ClearInitGlobalsMark();
    CallIfSet(WindowLayerServices().FreeThemeManager);
    FreeGlobalHighPerformanceTimer();
    std::lock_guard<std::recursive_mutex> lock(GlobalIniLock());
    TQMXIniFile* file = GlobalIniFile;
    // Pointer and flags are reset before the object is deleted, so code reached while the file is
    // being written cannot use an object under destruction. A later access opens the file again,
    // unless the application is shutting down.
    GlobalIniFile = nullptr;
    GlobalIniInitialised = false;
    gInitError.clear();
    delete file;  // writes the file
}

}  // namespace

// Recursive because the same thread takes it again: GlobalIni_Init reads the clock rate through
// GlobalIni_ReadFloat while it already holds the lock.
std::recursive_mutex& GlobalIniLock() {
    // Never destroyed: accessors may still run while the process ends.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

QString GlobalIni_InitError() {
    std::lock_guard<std::recursive_mutex> lock(GlobalIniLock());
    return gInitError;
}

// Returns whether a settings file is available. The work is done once; further calls only report
// the state until releaseGlobals resets it.
bool GlobalIni_Init(bool CreateFile) {
    std::lock_guard<std::recursive_mutex> lock(GlobalIniLock());
    if (ApplicationIsShuttingDown.load() || GlobalIniInitialised) return GlobalIniFile != nullptr;
    // Set before the work starts, so that nested calls from the accessors return above instead of
    // starting over. It also stays set after a failed opening, so the file is not tried again on
    // each access.
    GlobalIniInitialised = true;

    if (!GlobalIniFile) {
        InitGlobals();
        const QString fileName = Path_Configuration + ExeNameNoExt + QStringLiteral(".INI");
        // Asked before the file is opened, because opening may rename a damaged file, which would
        // then look as if it had never existed.
        IniWasMissing = !QFileInfo::exists(fileName);
        if (CreateFile) {
            try {
                GlobalIniFile = new TQMXIniFile(fileName);
                gInitError.clear();
            } catch (const std::exception& e) {
                // The program decides to end; until it does, every accessor
                // answers its default and nothing is written.
                gInitError = QString::fromLocal8Bit(e.what());
                logGlobal(QLatin1String(GlobalIniInitFailedText) + QStringLiteral(": ") + gInitError);
                return false;
            }
        }
    }
    if (CreateFile && GlobalIniFile && !ApplicationIsShuttingDown.load()) {
        // The version left by the previous run has to be read before the next line replaces it; 0
        // means none was stored.
        IniSoftwareVersion = GlobalIniFile->ReadInteger(cGlobalSettings, QStringLiteral("Software-Version"), 0);
        GlobalIniFile->WriteInteger(cGlobalSettings, QStringLiteral("Software-Version"), SoftwareVersion);
        applyStoredMasterClockRate();
    }
    return GlobalIniFile != nullptr;
}

bool GlobalIni_ReadBool(const QString& Section, const QString& Key, bool Default) {
    return readGlobal(Default, [&](TQMXIniFile& ini) { return ini.ReadBool(Section, Key, Default); });
}

void GlobalIni_WriteBool(const QString& Section, const QString& Key, bool Value) {
    withGlobalIni([&](TQMXIniFile& ini) { ini.WriteBool(Section, Key, Value); });
}

int32_t GlobalIni_ReadInteger(const QString& Section, const QString& Key, int32_t Default) {
    return readGlobal(Default, [&](TQMXIniFile& ini) { return ini.ReadInteger(Section, Key, Default); });
}

void GlobalIni_WriteInteger(const QString& Section, const QString& Key, int32_t Value) {
    withGlobalIni([&](TQMXIniFile& ini) { ini.WriteInteger(Section, Key, Value); });
}

QString GlobalIni_ReadString(const QString& Section, const QString& Key, const QString& Default) {
    return readGlobal(Default, [&](TQMXIniFile& ini) { return ini.ReadString(Section, Key, Default); });
}

void GlobalIni_WriteString(const QString& Section, const QString& Key, const QString& Value) {
    withGlobalIni([&](TQMXIniFile& ini) { ini.WriteString(Section, Key, Value); });
}

double GlobalIni_ReadFloat(const QString& Section, const QString& Key, double Default) {
    // Converts the text itself instead of calling ReadFloat, because it passes true as the last
    // argument of StoredTextToFloat where ReadFloat passes false.
    return readGlobal(Default, [&](TQMXIniFile& ini) {
        double value = Default;
        StoredTextToFloat(ini.ReadString(Section, Key, QString()), value, true);
        return value;
    });
}

void GlobalIni_WriteFloat(const QString& Section, const QString& Key, double Value) {
    withGlobalIni([&](TQMXIniFile& ini) { ini.WriteFloat(Section, Key, Value); });
}

// Edges missing in the file keep their values from Rect, and without a file Rect is not touched.
// The file stores right and bottom as the first position outside, whereas QRect returns the last
// one inside, hence the 1 added to the defaults and subtracted from the result.
void GlobalIni_ReadRect(const QString& Section, const QString& KeyPrefix, QRect& Rect) {
    withGlobalIni([&](TQMXIniFile& ini) {
        const int64_t left = ini.ReadInteger(Section, KeyPrefix + QStringLiteral("_Left"), Rect.left());
        const int64_t top = ini.ReadInteger(Section, KeyPrefix + QStringLiteral("_Top"), Rect.top());
        const int64_t right =
            ini.ReadInteger(Section, KeyPrefix + QStringLiteral("_Right"), clampToInt32(int64_t(Rect.right()) + 1));
        const int64_t bottom =
            ini.ReadInteger(Section, KeyPrefix + QStringLiteral("_Bottom"), clampToInt32(int64_t(Rect.bottom()) + 1));
        Rect.setCoords(int(left), int(top), clampToInt32(right - 1), clampToInt32(bottom - 1));
    });
}

// A QRect at 10, 20 with width 100 and height 50 has right() 109 and bottom() 69; it is stored as
// 110 and 70, and GlobalIni_ReadRect turns these back into 109 and 69.
void GlobalIni_WriteRect(const QString& Section, const QString& KeyPrefix, const QRect& Rect) {
    withGlobalIni([&](TQMXIniFile& ini) {
        ini.WriteInteger(Section, KeyPrefix + QStringLiteral("_Left"), Rect.left());
        ini.WriteInteger(Section, KeyPrefix + QStringLiteral("_Top"), Rect.top());
        ini.WriteInteger(Section, KeyPrefix + QStringLiteral("_Right"), clampToInt32(int64_t(Rect.right()) + 1));
        ini.WriteInteger(Section, KeyPrefix + QStringLiteral("_Bottom"), clampToInt32(int64_t(Rect.bottom()) + 1));
    });
}

namespace {
struct TFontStyleKey {
    TFontStyle Style;
    const char* Key;
};
// Reading and writing both walk this table, so a style added here is handled in both directions.
// The keys are names in existing files; renaming one loses the stored setting.
const TFontStyleKey cFontStyleKeys[] = {
    {fsBold, "FontStyleBold"},
    {fsItalic, "FontStyleItalic"},
    {fsUnderline, "FontStyleUnderline"},
    {fsStrikeOut, "FontStyleStrikeOut"},
};
}  // namespace

// Font goes in with the defaults and comes out with the stored values; a field without a usable
// entry stays as it was.
void GlobalIni_ReadFont(const QString& Section, const QString& KeyPrefix, TIniFont& Font) {
    withGlobalIni([&](TQMXIniFile& ini) {
        const auto key = [&](const char* name) { return KeyPrefix + QLatin1String(name); };
        Font.Name = ini.ReadString(Section, key("FontName"), Font.Name);
        const int32_t charset = ini.ReadInteger(Section, key("FontCharSet"), Font.Charset);
        // The range is checked before the cast to 8 bits, which would otherwise turn 300 into 44.
        // An entry out of range leaves the charset unchanged; the pitch below is handled the same
        // way.
        if (charset >= 0 && charset <= 255) Font.Charset = uint8_t(charset);
        Font.Color = ini.ReadInteger(Section, key("FontColor"), Font.Color);
        Font.Height = ini.ReadInteger(Section, key("FontHeight"), Font.Height);
        const int32_t pitch = ini.ReadInteger(Section, key("FontPitch"), Font.Pitch);
        if (pitch >= fpDefault && pitch <= fpFixed) Font.Pitch = TFontPitch(pitch);
        Font.Size = ini.ReadInteger(Section, key("FontSize"), Font.Size);
        for (const TFontStyleKey& style : cFontStyleKeys) {
            // The present bit is the default, so a missing key changes nothing. Only the bit of
            // this row is set or cleared, the others in Font.Style remain.
            if (ini.ReadBool(Section, key(style.Key), (Font.Style & style.Style) != 0))
                Font.Style |= style.Style;
            else
                Font.Style &= TFontStyles(~style.Style);
        }
    });
}

void GlobalIni_WriteFont(const QString& Section, const QString& KeyPrefix, const TIniFont& Font) {
    withGlobalIni([&](TQMXIniFile& ini) {
        const auto key = [&](const char* name) { return KeyPrefix + QLatin1String(name); };
        ini.WriteString(Section, key("FontName"), Font.Name);
        ini.WriteInteger(Section, key("FontCharSet"), Font.Charset);
        ini.WriteInteger(Section, key("FontColor"), Font.Color);
        ini.WriteInteger(Section, key("FontHeight"), Font.Height);
        ini.WriteInteger(Section, key("FontPitch"), Font.Pitch);
        ini.WriteInteger(Section, key("FontSize"), Font.Size);
        for (const TFontStyleKey& style : cFontStyleKeys)
            ini.WriteBool(Section, key(style.Key), (Font.Style & style.Style) != 0);
    });
}

// ---------------------------------------------------------------------------
// Settings of section "Global Settings"
// ---------------------------------------------------------------------------

void LoadGlobalSettings() {
    Lock_ToolsWindows_AtStartup =
        GlobalIni_ReadBool(cGlobalSettings, QStringLiteral("Lock_ToolsWindows_AtStartup"), false);
    // The startup option forces the lock on, even if the last session was saved unlocked.
    Lock_ToolsWindows =
        GlobalIni_ReadBool(cGlobalSettings, QStringLiteral("Lock_ToolsWindows"), false) || Lock_ToolsWindows_AtStartup;
    // A password still stored in plain form is hashed here in memory; the file receives the hash
    // with the next SaveGlobalSettings(true).
    Lock_ToolsWindows_Password = protectedPassword(
        GlobalIni_ReadString(cGlobalSettings, QStringLiteral("Lock_ToolsWindows_Password"), QString()));

    const int32_t timeFormat = GlobalIni_ReadInteger(cGlobalSettings, QStringLiteral("TimeFormat"), ZeitFormatHMSHS);
    // The number is checked against the first and last format before the cast, so that
    // GlobalZeitFormat cannot hold a value outside that range.
    if (timeFormat >= ZeitFormatSamples && timeFormat <= ZeitFormatMS) {
        GlobalZeitFormat = TZeitFormat(timeFormat);
    } else {
        GlobalZeitFormat = ZeitFormatHMSHS;
        logGlobal(QStringLiteral("Ignoring invalid TimeFormat ") + QString::number(timeFormat));
    }

    for (TFileTypeDescr& row : FileTypeTable)
        row.LinkedToApplication = GlobalIni_ReadBool(cGlobalSettings, QStringLiteral("LinkToApplication") + row.Ending,
                                                     row.LinkedToApplication);

    CallIfSet(WindowLayerServices().CreateThemeManager);
}

// With Store the settings go into the shared file object in memory. Without it they are not
// collected: the globals are released, which writes whatever was changed before. To keep current
// settings, call it with true first and then with false.
void SaveGlobalSettings(bool Store) {
    if (!InitGlobalsDone()) return;
    if (!Store) return releaseGlobals();

    for (const TFileTypeDescr& row : FileTypeTable)
        GlobalIni_WriteBool(cGlobalSettings, QStringLiteral("LinkToApplication") + row.Ending, row.LinkedToApplication);
    GlobalIni_WriteString(cGlobalSettings, QStringLiteral("TempPath"), Path_Temp);
    GlobalIni_WriteInteger(cGlobalSettings, QStringLiteral("TimeFormat"), GlobalZeitFormat);
    GlobalIni_WriteString(cGlobalSettings, QStringLiteral("Path_ClientProjects"), Path_ClientProjects);
    GlobalIni_WriteBool(cGlobalSettings, QStringLiteral("Lock_ToolsWindows_AtStartup"), Lock_ToolsWindows_AtStartup);
    GlobalIni_WriteBool(cGlobalSettings, QStringLiteral("Lock_ToolsWindows"), Lock_ToolsWindows);
    // The global variable may have been given a plain password since loading; it is hashed before
    // it is stored, while an existing hash passes unchanged.
    GlobalIni_WriteString(cGlobalSettings, QStringLiteral("Lock_ToolsWindows_Password"),
                          protectedPassword(Lock_ToolsWindows_Password));
}

namespace {

// Tries Path (or the default folder); a second try starts from the default.
QString clientProjectsPath(const QString& Path, bool MayRetry) {
    QString result = ZELPath::ToNative(Path);
    if (!result.isEmpty() && !result.endsWith(QLatin1Char('/'))) result += QLatin1Char('/');
    // mkpath creates missing parents too and also succeeds for an existing folder, so this fails
    // only for an empty path or one that cannot be created.
    if (result.isEmpty() || !QDir().mkpath(result)) {
        // Received projects stay in the program's own data folder, never in a
        // folder at the top of the system drive.
        result = PlatformProductRoot() + QStringLiteral("ZEL-NET Projects/");
        logGlobal(QStringLiteral("Could not create directory for client data -> setting to default [") + result +
                  QStringLiteral("]"));
    }
    // Variable and setting change only once the folder exists, so a failed attempt does not
    // replace a path stored earlier.
    if (QDir().mkpath(result)) {
        Path_ClientProjects = result;
        GlobalIni_WriteString(cGlobalSettings, QStringLiteral("Path_ClientProjects"), result);
        return result;
    }
    // Passing false ends the recursion after one more attempt. If that fails too, the default path
    // is returned although its folder could not be created.
    if (MayRetry) return clientProjectsPath(QString(), false);
    logGlobal(QStringLiteral("ERROR: Could not create directory for client data [") + result + QStringLiteral("]"));
    return result;
}

}  // namespace

// Returns the folder with a trailing slash. This can be the default instead of Path, so callers
// should go on with the result and not with what they passed in.
QString GetClientProjectsPath(const QString& Path) { return clientProjectsPath(Path, true); }
