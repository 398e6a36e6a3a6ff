#pragma once
// The section/item text file through which projects, macros, the clipboard,
// the cache list and every track and command store their data.
//
// The file looks like an INI file: "[Section]" lines, each followed by
// "Item=Value" lines. It is written strictly in sequence and read as a
// forward stream with a cache of the section headers a search passed over, so
// a file of any size is saved and loaded in one pass: reading keeps only the
// current section's items in memory.
//
// On disk: UTF-16LE without byte-order mark, every line ending in CR LF,
// beginning with the section "ZEL-FileSettings" and its item
// "Is-WideStringFile=1". Older files in the 8-bit ANSI code page are read,
// never written.
//
// Writing goes to the temporary file "<name>_Backup_Actual" beside the target.
// Resetting (or destroying) a writer that finished syncs it to the disk and
// renames it over the target, so the target is always either the old or the
// complete new file. A writer whose stream failed leaves the target untouched
// and reports false with the reason (LastError). A writer unwound by an
// exception removes its temporary file and commits nothing.
//
// No value ever puts a raw CR or LF into the file: line breaks inside values
// are stored with the text encoding of WriteText (see there).

#include "project/Datei_Stream.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"

#include <QHash>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

enum TSectionItemDateiMode { pdmIdle, pdmReading, pdmWriting };

// Raised by ReadTRect for a field that is no integer.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The font facts a section stores (the window layer maps them to its fonts).
struct TSectionItemFont {
    QString Name;
    int64_t CharSet = 1;
    int64_t Color = 0;
    int64_t Height = 0;
    int64_t Pitch = 0;
    int64_t Size = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
};

// The program-wide progress window as the file uses it.
class TSectionItemProgressWindow {
public:
    virtual ~TSectionItemProgressWindow() = default;
    virtual void Show() = 0;
    virtual void Hide(bool HideInAnyCase) = 0;
    virtual void SetTitel(const QString& Value) = 0;
    virtual void SetText1(const QString& Value) = 0;
    virtual void SetText2(const QString& Value) = 0;
    virtual void SetMaxProgress(int64_t Value) = 0;
    virtual void SetProgress(int64_t Value) = 0;
    // Whether the window shows, with its progress in percent.
    virtual bool Showing(double& Percent) const {
        Percent = -1;
        return false;
    }
};

// File operations in progress, program-wide; changed only by atomic add.
extern std::atomic<int32_t> GlobalFileAccessCounter;

// Counts a file operation in progress for a scope.
class TFileAccessCount {
public:
    TFileAccessCount() { GlobalFileAccessCounter.fetch_add(1); }
    ~TFileAccessCount() { GlobalFileAccessCounter.fetch_sub(1); }
    TFileAccessCount(const TFileAccessCount&) = delete;
    TFileAccessCount& operator=(const TFileAccessCount&) = delete;
};

// Unsigned limit meaning "no limit" (-1).
constexpr uint32_t SectionItemNoLimit = UINT32_MAX;

// Units units (1 to 16) at A and B are equal, compared in place with
// overlapping words.
[[gnu::always_inline]] inline bool SameShortName(const void* A, const void* B, size_t Units) {
    const char* a = static_cast<const char*>(A);
    const char* b = static_cast<const char*>(B);
    const size_t Bytes = Units * 2;
    if (Bytes < 8) {
        if (Bytes == 2) return a[0] == b[0] && a[1] == b[1];
        const auto half = [](const char* At) {
            uint32_t W;
            std::memcpy(&W, At, 4);
            return W;
        };
        return ((half(a) ^ half(b)) | (half(a + Bytes - 4) ^ half(b + Bytes - 4))) == 0;
    }
    const auto word = [](const char* At) {
        uint64_t W;
        std::memcpy(&W, At, 8);
        return W;
    };
    uint64_t differs = (word(a) ^ word(b)) | (word(a + Bytes - 8) ^ word(b + Bytes - 8));
    if (Bytes > 16) differs |= (word(a + 8) ^ word(b + 8)) | (word(a + Bytes - 16) ^ word(b + Bytes - 16));
    return differs == 0;
}

// Bytes bytes at A and B are equal. Names up to 32 bytes (the item and
// section names of a file, compared for each item read) are compared in
// place, not by a call.
[[gnu::always_inline]] inline bool SameNameBytes(const void* A, const void* B, size_t Bytes) {
    // An empty name (a null string's view) is never handed to memcmp.
    if (Bytes == 0) return true;
    if (Bytes > 32 || (Bytes & 1) != 0) return std::memcmp(A, B, Bytes) == 0;
    return SameShortName(A, B, Bytes / 2);
}

// Sections a scan passed over: the offset behind each header by name, the
// first header of a name counting. Names and entries are kept in blocks that
// never move, so that a scan over a file of many sections costs no
// allocation for each and no copy of what it entered before.
class TSectionOffsets {
public:
    void Clear();
    // Keeps Offset (>= 0) for Name unless Name is held.
    void Add(QStringView Name, int64_t Offset);
    // Add for a Name whose text stays where it is for as long as the table
    // (in blocks handed over by KeepNames), Hash its HashOf.
    void AddKept(QStringView Name, uint64_t Hash, int64_t Offset);
    // Keeps the block holding the names of AddKept.
    void KeepNames(std::vector<char16_t>&& Names);
    // Takes Name out and answers its offset; -1 when it is not held.
    int64_t Take(QStringView Name);
    // Nothing was added since the last Clear.
    bool Empty() const { return FEntryCount == 0 && FPendingCount == 0; }
    // Room for about Count names before the table grows, for an empty
    // table (a hint: the answers stay the same).
    void Reserve(size_t Count);
    // The hash the table files a name by.
    static uint64_t HashOf(QStringView Name);
    // A name was added again after its first Add (or after its Take).
    bool AnyRepeated();

private:
    struct TEntry {
        const char16_t* Name;
        // -1 once taken; an entry taken stays in the table for a later Add.
        int64_t Offset;
        uint64_t Hash;
        uint32_t NameLength;
    };

public:
    // The memory of a table of about Count names, made ahead on any thread
    // (its pages present) while the table's owner does other work.
    struct TPrepared {
        std::vector<uint64_t> Slots;
        std::vector<std::unique_ptr<TEntry[]>> EntryBlocks;
    };
    static TPrepared Prepare(size_t Count);
    // Reserve, with the memory of Prepared where it is large enough (the
    // table grows beyond it as it would beyond its reserve).
    void Reserve(size_t Count, TPrepared&& Prepared);

private:
    // The slot holding Name, or the empty slot where it would go.
    size_t SlotOf(QStringView Name, uint64_t Hash) const;
    static bool Holds(const TEntry& E, QStringView Name) {
        return E.NameLength == size_t(Name.size()) &&
               SameNameBytes(Name.utf16(), E.Name, E.NameLength * sizeof(char16_t));
    }
    TEntry& Entry(size_t Index) { return FEntryBlocks[Index / kEntryBlock][Index % kEntryBlock]; }
    const TEntry& Entry(size_t Index) const { return FEntryBlocks[Index / kEntryBlock][Index % kEntryBlock]; }
    void Grow();
    // A copy of Name in the name blocks.
    const char16_t* KeepName(QStringView Name);
    // Enters the added names in the order they came, as Add would have one
    // by one.
    void EnterPending();

    // Names added but not yet entered (their text is already kept): the
    // table of a large file is far larger than the caches, so each add only
    // asks for its slot ahead, and a few are entered together once the slots
    // have arrived.
    static constexpr size_t kPendingMax = 16;
    TEntry FPending[kPendingMax];
    size_t FPendingCount = 0;

    // Small enough for the many small files read, large enough that a file
    // of many sections asks for few.
    static constexpr size_t kEntryBlock = 1024;
    static constexpr size_t kNameBlockUnits = 8192;
    std::vector<std::unique_ptr<TEntry[]>> FEntryBlocks;
    // Entry blocks made ahead (TPrepared), taken before new ones are made.
    std::vector<std::unique_ptr<TEntry[]>> FSpareEntryBlocks;
    size_t FEntryCount = 0;
    // Adds of a name held already.
    size_t FRepeats = 0;
    // Entry index + 1 in the low half of each slot (0: empty), the high half
    // of its hash in the high half; the size is a power of two.
    std::vector<uint64_t> FSlots;
    std::vector<std::unique_ptr<char16_t[]>> FNameBlocks;
    // The blocks of KeepNames.
    std::vector<std::vector<char16_t>> FKeptNames;
    // Room left in the last name block.
    char16_t* FNameFree = nullptr;
    size_t FNameRoom = 0;
    // The entry after the last one taken: sections are mostly read in order.
    size_t FNextTake = 0;
};

// Short texts read from a file, one after the other in blocks shared by
// the strings made of them: each block is a string's data holding a
// reference for each text in it, so a text costs no allocation of its own
// and a block is released with the last text in it. A text changed while
// another shares its block is copied first, as any shared string is; the
// last one left changes in place. Blocks grow from small ones, so that the
// few texts of a small file keep little memory.
class TSharedTextBlocks {
public:
    TSharedTextBlocks() = default;
    ~TSharedTextBlocks() { Release(); }
    TSharedTextBlocks(const TSharedTextBlocks&) = delete;
    TSharedTextBlocks& operator=(const TSharedTextBlocks&) = delete;
    // A string of Text (a null string for a null view).
    QString Make(QStringView Text);
    // Lets go of the block being filled; the strings made keep theirs.
    void Release();

    // Texts longer than this get data of their own.
    static constexpr qsizetype LongestSharedText = 256;

private:
    static constexpr qsizetype kFirstBlockUnits = 256;
    static constexpr qsizetype kLargestBlockUnits = 16384;
    // The references the strings to come take, added to the block in one
    // step for a run of them (each string's own would be a locked add).
    static constexpr int kReferencesAhead = 256;
    // Gives the references taken ahead and not handed out back to the block.
    void ReturnReferencesAhead();
    // The block being filled, holding one reference of its own and
    // FReferencesAhead for the strings to come.
    QString::DataPointer FBlock;
    int FReferencesAhead = 0;
    char16_t* FFree = nullptr;
    qsizetype FRoom = 0;
    qsizetype FNextBlockUnits = kFirstBlockUnits;
};

class TSectionItemDatei {
public:
    // Files of at least this many bytes have their sections' items parsed
    // ahead on a thread of their own while they are read, and a long scan
    // has the headers of at least this many bytes found by threads (changed
    // by tests).
    static int64_t ParseAheadFileSize;
    // Files of at least this many bytes (or ParseAheadFileSize, when that is
    // smaller) have their section headers found ahead by BeginFindingHeaders:
    // the finders' start is paid back from about a megabyte on.
    static constexpr int64_t FindHeadersAheadFileSize = int64_t(1) << 20;

    // Has the section headers of FileName found ahead of its reader, on
    // threads of their own, from now until EndFindingHeaders: a project's
    // open has them found while the screen freezes and its tab is made. The
    // next reader of the file whose first scan passes over every header
    // behind the sections it read takes them in place of that scan. Smaller
    // files (FindHeadersAheadFileSize) are left to the scan. Then runs once
    // the finders are done (at once for a file left to the scan), on their
    // thread, while a reader taking the headers goes on. The sections' items
    // of a file smaller than ParseAheadFileSize are parsed ahead meanwhile,
    // for the first reader of the file (its own parse ahead would come too
    // late to pay).
    static void BeginFindingHeaders(const QString& FileName, const std::function<void()>& Then = {});
    // Lets go of headers no reader took, once Then has run.
    static void EndFindingHeaders();
    // Has the memory of the first large file's section table (room for
    // kHeadersMadeAhead headers) made on a thread of its own, its pages
    // present, for the headers found ahead of that file's reader: called
    // once the program is up.
    static void MakeHeaderTableAhead();
    static constexpr size_t kHeadersMadeAhead = 10240;

    TSectionItemDatei();
    // Resets the mode, so that an open writer is committed.
    ~TSectionItemDatei();

    TSectionItemDatei(const TSectionItemDatei&) = delete;
    TSectionItemDatei& operator=(const TSectionItemDatei&) = delete;

    // The temporary file a writer writes: DateiName + "_Backup_Actual".
    QString SavingDateiName;
    // Format version of the file being read; 6.00 for writers and new objects.
    // Project and macro readers set it from the file header; command and track
    // readers compare it to convert older data.
    double Version_Merker = 6.00;
    // Set by the owner before a long read or write to show section changes in
    // the progress window; cleared by ResetMode.
    bool ShowProgressBar_Mode = false;

    const QString& DateiName() const { return FDateiName; }
    // Ignored while not idle, and for the current name in other letter case.
    void SetDateiName(const QString& Value);

    TSectionItemDateiMode Mode() const { return FMode; }
    // Runs PrepareReading, PrepareWriting or ResetMode and answers its result
    // (true when Value already is the mode).
    bool SetMode(TSectionItemDateiMode Value);

    // Fired when reading is asked for and the file does not exist.
    std::function<void(TSectionItemDatei* Sender)> OnIsNewFile;

    bool Buffered() const { return FBuffered; }
    void SetBuffered(bool Value) { FBuffered = Value; }
    bool WideStringMode() const { return FWideStringMode; }
    // The sections' items are parsed ahead on threads while the file is
    // read (a large file, or one whose project open began parsing it).
    bool ParsingAhead() const { return FParseAhead != nullptr; }
    void SetWideStringMode(bool Value) { FWideStringMode = Value; }

    // The open stream's read-only flag; otherwise that of a short open of an
    // existing file (true when that fails), false for a missing file.
    bool IsReadOnly();

    bool PrepareReading();
    bool PrepareWriting();
    // Writes into memory instead of a file, for a part of a file formatted
    // apart (on a thread of its own): no file settings are written, and the
    // part is written into its file by that file's AppendWritten. Resetting
    // drops what was not taken. Calls no service, and may run on any thread.
    void PrepareWritingInMemory();
    // A writer: writes what the writer in memory Part wrote since it was last
    // taken, as if it had been written here, and goes on in Part's last
    // section; Part goes on empty. False when either writer failed (the
    // writer here is marked failed then).
    bool AppendWritten(TSectionItemDatei& Part);
    // A writer in memory: the bytes it wrote since it was last taken.
    int64_t BytesInMemory() const { return FileStream && FileStream->IsInMemory() ? FileStream->Position() : 0; }
    // Ends reading or writing. A writer is committed: its temporary file is
    // synced and renamed over DateiName. Answers false when the writer's
    // stream failed or the rename failed; the target then stays as it was,
    // the temporary file stays beside it, the failure is logged once naming
    // DateiName and LastError tells why. A writer whose temporary file its
    // owner removed commits nothing and answers true; one unwound by an
    // exception removes its temporary file and answers false.
    bool ResetMode();
    // Why the last commit failed ("disk full", ...); empty after a success.
    const QString& LastError() const { return FLastError; }

    // Makes Section the current section: while reading, loads its items
    // (answers whether it was found); while writing, starts it with a header
    // line unless it is the section being written (the answer is false).
    bool FindSection(const QString& Section, uint32_t SearchRangeLinesLimit = SectionItemNoLimit,
                     uint32_t SearchRangeLineLengthLimit = SectionItemNoLimit);
    bool FindItemValue(const QString& Section, const QString& Item, QString& Value,
                       uint32_t SearchRangeLinesLimit = SectionItemNoLimit,
                       uint32_t SearchRangeLineLengthLimit = SectionItemNoLimit);
    // Appends "Item=Value" to Section; false unless writing or when the
    // writer's stream has failed (lines are buffered, so a failure may show
    // only when the writer is reset). Line breaks in Value are encoded as by
    // WriteText.
    bool WriteItemLine(const QString& Section, const QString& Item, const QString& Value);

    // Names of items most sections lack, read one after the other:
    // MayHoldAnyOf answers for all of them at once what the readers'
    // check of each name would. The names' bits are made once.
    class TItemNameGroup {
    public:
        TItemNameGroup(std::initializer_list<QStringView> Names) {
            for (const QStringView Name : Names)
                FBits |= ItemNameBit(reinterpret_cast<const char16_t*>(Name.utf16()), Name.size());
        }

    private:
        friend class TSectionItemDatei;
        uint64_t FBits = 0;
    };
    // False when Section is the section being read, asked for by the very
    // string it was set from, and holds no item of Group: each of them would
    // be read as its default.
    [[gnu::always_inline]] bool MayHoldAnyOf(const QString& Section, const TItemNameGroup& Group) const {
        return !(FMode == pdmReading && Section.constData() == ActualSection.constData() &&
                 Section.size() == ActualSection.size() && !(FItemNames & Group.FBits));
    }

    // "1" / "0"; reading: "0" is false, any other text true, missing: Default.
    // The readers answer an item the current section lacks without a call
    // (most items a command asks for are not stored).
    bool ReadBoolean(const QString& Section, const QString& Item, bool Default,
                     uint32_t SearchRangeLinesLimit = SectionItemNoLimit,
                     uint32_t SearchRangeLineLengthLimit = SectionItemNoLimit) {
        if (ItemKnownAbsent(Section, Item)) return Default;
        return ReadStoredBoolean(Section, Item, Default, SearchRangeLinesLimit, SearchRangeLineLengthLimit);
    }
    void WriteBoolean(const QString& Section, const QString& Item, bool Value);
    void WriteBoolean(const QString& Section, const QString& Item, bool Value, bool CompValue);

    // Signed 64-bit decimal; no valid integer or missing: Default.
    int64_t ReadInteger(const QString& Section, const QString& Item, int64_t Default) {
        if (ItemKnownAbsent(Section, Item)) return Default;
        return ReadStoredInteger(Section, Item, Default);
    }
    // Names of items a reader asks for together (most sections hold them
    // all), each name's bit made once. The names are kept as views:
    // literals, or texts that outlive the list.
    class TItemNames {
    public:
        static constexpr size_t MaxCount = 8;
        // Throws std::length_error for more than MaxCount names.
        TItemNames(std::initializer_list<QStringView> Names);

    private:
        friend class TSectionItemDatei;
        QStringView FNames[MaxCount];
        uint8_t FBits[MaxCount] = {};
        size_t FCount = 0;
    };
    // The items of Names read one after the other, as ReadInteger reads
    // each: Values (one for each name) hold the defaults and get what was
    // read. The answer has bit i set when item i was there and read.
    uint32_t ReadIntegers(const QString& Section, const TItemNames& Names, int64_t* Values);
    // The same for texts, as ReadText reads each.
    void ReadTexts(const QString& Section, const TItemNames& Names, QString* Values);
    void WriteInteger(const QString& Section, const QString& Item, int64_t Value);
    void WriteInteger(const QString& Section, const QString& Item, int64_t Value, int64_t CompValue);

    // General format, 15 significant digits, "." (read with "." then ",").
    double ReadFloat(const QString& Section, const QString& Item, double Default) {
        if (ItemKnownAbsent(Section, Item)) return Default;
        return ReadStoredFloat(Section, Item, Default);
    }
    void WriteFloat(const QString& Section, const QString& Item, double Value);
    // Written when Value differs from CompValue or either is not a number.
    void WriteFloat(const QString& Section, const QString& Item, double Value, double CompValue);

    // The text unchanged (a text holding line breaks is stored encoded as by
    // WriteText); a present empty value is the empty string.
    QString ReadString(const QString& Section, const QString& Item, const QString& Default) {
        if (ItemKnownAbsent(Section, Item)) return Default;
        return ReadStoredString(Section, Item, Default);
    }
    void WriteString(const QString& Section, const QString& Item, const QString& Value);
    // Written when Value differs from CompValue ignoring ASCII letter case.
    void WriteString(const QString& Section, const QString& Item, const QString& Value, const QString& CompValue);

    // Multi-line text kept on one line: CR LF is stored as the characters 12,
    // 11; a lone CR as 12, 14; a lone LF as 12, 15; a character 12 as 12, 12.
    // Reading turns every such pair back; any other character stays.
    QString ReadText(const QString& Section, const QString& Item, const QString& Default) {
        if (ItemKnownAbsent(Section, Item)) return Default;
        return ReadStoredText(Section, Item, Default);
    }
    void WriteText(const QString& Section, const QString& Item, const QString& Value);

    // "left;top;right;bottom;" with right = left + width, bottom = top + height.
    // Missing: Default; a field that is no integer raises EConvertError.
    QRect ReadTRect(const QString& Section, const QString& Item, const QRect& Default);
    void WriteTRect(const QString& Section, const QString& Item, const QRect& Value);

    // A 64-bit file time as two signed 32-bit items, Item + "L" and Item + "H".
    int64_t ReadTFileTime(const QString& Section, const QString& Item, int64_t Default);
    void WriteTFileTime(const QString& Section, const QString& Item, int64_t Value);

    // Three digits of size, then three digits a byte. Value is filled only
    // when the item exists and its size matches Size (sizes above 999 cannot
    // be stored).
    void ReadBuffer(const QString& Section, const QString& Item, void* Value, int Size);
    void WriteBuffer(const QString& Section, const QString& Item, const void* Value, int Size);

    // Highest index (-01 when empty), then three digits a byte. Missing or
    // empty: Value unchanged and false.
    bool ReadByteArray(const QString& Section, const QString& Item, QByteArray& Value);
    void WriteByteArray(const QString& Section, const QString& Item, const QByteArray& Value);

    // "highest index;" then "element;" for each. Missing or empty: unchanged.
    void ReadIntegerArray(const QString& Section, const QString& Item, std::vector<int32_t>& Value);
    void WriteIntegerArray(const QString& Section, const QString& Item, const std::vector<int32_t>& Value);

    // The items "FontName" ... "FontStyleStrikeOut" of Section; reading keeps
    // AFont's values for missing items.
    void ReadFont(const QString& Section, TSectionItemFont& AFont);
    void WriteFont(const QString& Section, const TSectionItemFont& Value);

    // Items of one section written one after the other in one pass through
    // the write buffer: the lines WriteInteger and WriteText give, as many
    // callers write them item by item (nothing while the file is not being
    // written). The file is written through nothing else while a run lasts.
    class TItemRun {
    public:
        TItemRun(TSectionItemDatei& File, const QString& Section);
        TItemRun(const TItemRun&) = delete;
        TItemRun& operator=(const TItemRun&) = delete;

        [[gnu::always_inline]] void Integer(QStringView Item, int64_t Value) {
            if (FLines ? !FLines->ItemIntegerLine(Item, Value) : FWriting) FFile.FWriteFailed = true;
        }
        void Text(QStringView Item, const QString& Value);

    private:
        TSectionItemDatei& FFile;
        bool FWriting = false;
        std::optional<TQMXStringFileStream::TLineRun> FLines;
    };

private:
    // One item of a section: name and value are stretches of the section's
    // text (a section's text is never longer than kMostSectionUnits). Kept
    // small: the parser ahead fills one for each line of the file.
    struct TItem {
        uint32_t NameStart;
        uint32_t NameLength;
        uint32_t ValueStart;
        uint32_t ValueLength;
        // The name's ItemNameBitIndex.
        uint8_t Bit;
        // No earlier item of the section has this name.
        bool First;
        // The value is plain digits (an optional minus sign, at most 18
        // digits), read into Integer when the section was parsed ahead;
        // otherwise the value is read when it is asked for.
        bool IntegerRead;
        int64_t Integer;
    };
    static_assert(sizeof(TItem) <= 32);
    // The longest text of a section whose items are read; lines behind it
    // are left out (and logged).
    static constexpr size_t kMostSectionUnits = UINT32_MAX;

    // The bit of an item name in a section's mask of names: the name's
    // length and its first and last units mixed, so that the names a reader
    // asks for and the section lacks are mostly known absent at once, and two
    // names of a section that share no bit differ.
    [[gnu::always_inline]] static unsigned ItemNameBitIndex(const char16_t* Name, qsizetype Length) {
        const uint64_t key =
            Length == 0 ? 0 : uint64_t(Length) | uint64_t(Name[0]) << 16 | uint64_t(Name[Length - 1]) << 32;
        return unsigned((key * 0x9E3779B97F4A7C15ull) >> 58);
    }
    [[gnu::always_inline]] static uint64_t ItemNameBit(const char16_t* Name, qsizetype Length) {
        return uint64_t(1) << ItemNameBitIndex(Name, Length);
    }
    // Item is not in the section being read, asked for by the very string
    // it was set from: what FindItemView would answer, known without it.
    [[gnu::always_inline]] bool ItemKnownAbsent(const QString& Section, const QString& Item) const {
        return FMode == pdmReading && Section.constData() == ActualSection.constData() &&
               Section.size() == ActualSection.size() &&
               !(FItemNames & ItemNameBit(reinterpret_cast<const char16_t*>(Item.constData()), Item.size()));
    }
    // The readers past that check.
    bool ReadStoredBoolean(const QString& Section, const QString& Item, bool Default, uint32_t SearchRangeLinesLimit,
                           uint32_t SearchRangeLineLengthLimit);
    int64_t ReadStoredInteger(const QString& Section, const QString& Item, int64_t Default);
    double ReadStoredFloat(const QString& Section, const QString& Item, double Default);
    QString ReadStoredString(const QString& Section, const QString& Item, const QString& Default);
    QString ReadStoredText(const QString& Section, const QString& Item, const QString& Default);

    bool OpenStream(const QString& FileName, uint16_t AMode);
    // The next line; a view valid until the next read.
    QStringView ReadOneLine(uint32_t LineLengthLimit);
    bool WriteItemView(const QString& Section, QStringView Item, QStringView Value);
    // "Item=Value" as a line of the current section; false (and the writer
    // marked failed) when the stream did not take it.
    bool WriteItemViewLine(QStringView Item, QStringView Value);
    // FindSection while writing; the section being written, mostly asked for
    // again by the same name, is answered without the call.
    [[gnu::always_inline]] void WriteInSection(const QString& Section) {
        if (Section.size() != ActualSection.size() ||
            (Section.constData() != ActualSection.constData() &&
             !SameUnits(Section.constData(), ActualSection.constData(), size_t(Section.size()) * sizeof(QChar))))
            FindSection(Section);
    }
    // Bytes bytes at A and B are equal (SameNameBytes).
    [[gnu::always_inline]] static bool SameUnits(const QChar* A, const QChar* B, size_t Bytes) {
        return SameNameBytes(A, B, Bytes);
    }
    // While writing: Section is not the section being written (names compare
    // ignoring ASCII letter case).
    bool IsOtherSection(const QString& Section) const;
    // While writing: starts Section with its header line, put into Lines when
    // given, else written to the stream.
    void StartWrittenSection(const QString& Section, TQMXStringFileStream::TLineRun* Lines);
    // For values made of digits and signs only: no line break to encode.
    bool WriteNumberView(const QString& Section, QStringView Item, QStringView Value);
    bool FindItemView(const QString& Section, QStringView Item, QStringView& Value,
                      uint32_t SearchRangeLinesLimit = SectionItemNoLimit,
                      uint32_t SearchRangeLineLengthLimit = SectionItemNoLimit);
    // FindItem for an item of the current section, the bit of its name
    // known; FindSharedItem for one that is not the first of its bit.
    const TItem* FindCurrentItem(QStringView Item, unsigned BitIndex);
    const TItem* FindSharedItem(QStringView Item, unsigned BitIndex);
    // Item is the name of I (its first item of that name); names are compared
    // in place (most are 8 to 32 bytes), not by a call.
    [[gnu::always_inline]] bool ItemNamed(const TItem& I, QStringView Item) const {
        return I.First && I.NameLength == Item.size() &&
               SameUnits(reinterpret_cast<const QChar*>(Item.utf16()),
                         reinterpret_cast<const QChar*>(FItemText + I.NameStart), size_t(Item.size()) * sizeof(QChar));
    }
    // Take(i, the item of name i or null) for each of Names, in their order.
    template <typename TTake>
    void ForEachItem(const QString& Section, const TItemNames& Names, TTake&& Take);
    // The item FindItemView answers the value of, or null.
    const TItem* FindItem(const QString& Section, QStringView Item, uint32_t SearchRangeLinesLimit,
                          uint32_t SearchRangeLineLengthLimit);
    QStringView ItemName(const TItem& I) const { return QStringView(FSectionText).mid(I.NameStart, I.NameLength); }
    void LoadActualItems();
    // The current section's items from the sections parsed ahead, when they
    // hold it: false leaves the reading to LoadActualItems.
    bool TakeParsedAhead();
    // Starts parsing ahead from the current section on, for a large file,
    // or takes the parser begun ahead for the file.
    void StartParsingAhead() noexcept;
    // A parser of the whole file begun by BeginFindingHeaders for the next
    // reader of FileName (on the finder's thread); EndFindingHeaders lets
    // go of one not taken.
    struct TParserBegunAhead;
    static void BeginParsingAhead(const QString& FileName) noexcept;
    static void EndParsingAhead() noexcept;
    // Takes the parser begun ahead for this reader's file, Size bytes long:
    // false when there is none for it, or (NotYet) when its thread has not
    // yet looked at the file.
    bool TakeParserBegunAhead(int64_t Size, bool& NotYet);
    // ScanForSection's skip from header to header over the rest of the file,
    // the headers found by threads: Serial leaves the stream where the skip
    // goes on.
    // A header line met by the scan for Section, Behind the stream position
    // behind it: Section found and its items read (true), or filed in the
    // section table.
    bool TakeSectionHeader(QStringView Line, int64_t Behind, const QString& Section);
    enum class TScanInParts { Found, Ended, Serial };
    TScanInParts ScanHeadersInParts(const QString& Section);
    // Appends a line of the section being read to its items.
    void AddActualItem(QStringView Line);
    // A line that would make the section's text longer than
    // kMostSectionUnits: logged once for the section.
    [[gnu::noinline, gnu::cold]] void LeaveOutItem();
    // LoadActualItems' lines as far as the read buffer holds them whole:
    // true when the header ending the section was met (the stream then
    // stands behind it), false when the rest is for ReadOneLine.
    bool TakeItemLinesInPlace();
    void ClearItems();
    bool ScanForSection(const QString& Section, uint32_t LinesLimit, uint32_t LineLengthLimit);
    // The scan's first line, a header (Line, the stream Behind it): the
    // rest of the scan answered from the headers found ahead for this file,
    // true when taken (Section is none of them), false when the scan is left
    // to the skip.
    bool TakeHeadersFoundAhead(QStringView Line, int64_t Behind, const QString& Section);
    // Whether the progress window is to be told now; ShowProgress tells it
    // and is called only after a true answer.
    bool ProgressWanted();
    void ShowProgress(const QString& Text);
    bool CommitWriting();
    void DiscardWriting();

    QString FDateiName;
    TSectionItemDateiMode FMode = pdmIdle;
    std::unique_ptr<TQMXStringFileStream> FileStream;
    int64_t MaxSectionFilePosition = 0;
    int64_t ActualSectionFilePosition = 0;
    QString ActualSection;
    // The items of a section read here in file order and their text.
    std::vector<TItem> ActualItems;
    std::u16string FSectionText;
    // The current section's items and their text: those above, or those the
    // parser ahead made, read where it keeps them (they stay until the next
    // section is asked for); then the index of a large section by name, and
    // where the next lookup looks first.
    const TItem* FItems = nullptr;
    size_t FItemCount = 0;
    const char16_t* FItemText = nullptr;
    QHash<QStringView, qsizetype> FItemIndex;
    size_t FNextItem = 0;
    // The bits of the section's item names (ItemNameBit): most items a reader
    // asks for and the section lacks are known absent at once.
    uint64_t FItemNames = 0;
    // The first item of each bit of FItemNames (entries of bits not in it are
    // left from earlier sections), and the bits more than one item has: an
    // item whose bit no other has is found by one compare.
    uint32_t FItemOfBit[64] = {};
    uint64_t FItemBitsShared = 0;
    // Lines of the section were left out (LeaveOutItem).
    bool FItemsLeftOut = false;
    // The line ReadOneLine answers when the stream gives no view.
    QString FLine;
    // The texts the readers answer.
    TSharedTextBlocks FTexts;
    // Sections a scan passed over, by name, with the offset behind the header.
    TSectionOffsets SectionList;
    // The parser ahead of a large file (none until its first section is read).
    class TParseAhead;
    std::unique_ptr<TParseAhead> FParseAhead;
    bool FParseAheadTried = false;
    bool ProgressDialog_Showing = false;
    int64_t FNextProgressShow = 0;
    // The stream position at which the reader last asked the clock.
    int64_t FProgressCheckedAt = 0;
    bool FBuffered = true;
    bool FWideStringMode = false;
    uint32_t FSearchRangeLines = 0;
    // A line of the writer did not reach the file.
    bool FWriteFailed = false;
    // Exceptions in flight when writing began: more at the reset means the
    // writer is being unwound.
    int FUncaughtAtWriting = 0;
    QString FLastError;
};

// The first item of the name's bit is the earliest that may have the name,
// and mostly the one; when no other item has the bit, no other item has the
// name.
[[gnu::always_inline]] inline const TSectionItemDatei::TItem* TSectionItemDatei::FindCurrentItem(QStringView Item,
                                                                                                 unsigned BitIndex) {
    if (!(FItemNames & (uint64_t(1) << BitIndex))) return nullptr;
    const size_t first = FItemOfBit[BitIndex];
    if (first >= FItemCount || !ItemNamed(FItems[first], Item)) return FindSharedItem(Item, BitIndex);
    FNextItem = first + 1;
    return &FItems[first];
}
