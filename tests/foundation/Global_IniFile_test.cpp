/*
 * Tests INI storage from the bottom up: TQMXIniFile on temporary files, then TFileStream64bit,
 * then the GlobalIni functions with the settings and password hashes kept through them. A
 * TQMXIniFile reads its file when constructed, answers from memory and writes back in UpdateFile
 * or on destruction, so tests close an inner block before they look at the bytes. The IniFile
 * fixture supplies a fresh folder per test. GlobalSettings supplies a fresh data root, and its
 * restart() carries the stored file from one program run to the next. Log captures show whether a
 * failure was reported, and how often.
 */
#include "foundation/Global_IniFile.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "platform/DataRoot.h"
#include "platform/ZELPath.h"
#include "services/WindowLayerServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPasswordDigestor>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty one. Where the difference
// matters, a test has to check for the file separately.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is opened without the Text flag, so line ends, NUL bytes and encodings reach the disk
// as the test spells them.
void writeIniFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The date formats of the INI files come from the program-wide initialisation.
class IniFile : public ::testing::Test {
protected:
    // Runs once before the first test of the fixture. The formats are program-wide: dates are day
    // first as in 24.12.2023, while the decimal separator is set to a point so that 0.1 is written
    // as "0.1".
    static void SetUpTestSuite() {
        IniFormatSettings = GermanFormats();
        IniFormatSettings.DecimalSeparator = '.';
    }
    QString path(const QString& name = "test.ini") const { return dir.filePath(name); }
    // A new fixture object is built for every test, so no test finds files of another; the folder
    // is deleted with the object.
    QTemporaryDir dir;
};

}  // namespace

// ---------------------------------------------------------------------------
// TQMXIniFile
// ---------------------------------------------------------------------------

TEST_F(IniFile, EveryTypeSurvivesTheFile) {
    const QDate date(2023, 12, 24);
    const QTime time(13, 5, 9);
    const QDateTime dateTime(date, time);
    {
        // The object is destroyed at the end of this block, and that writes the file read below.
        TQMXIniFile ini(path());
        // The value holds characters that have a meaning in INI syntax. It survives because a line
        // is split at its first "=" and the rest is taken as it stands.
        ini.WriteString("Text", "Plain", "a = b; [c]");
        ini.WriteString("Text", "Unicode", QString::fromUtf8("Größe – 測試"));
        ini.WriteString("Text", "Empty", "");
        // The smallest 32-bit integer is spelled as a difference because 2147483648 does not fit
        // an int literal.
        ini.WriteInteger("Numbers", "Negative", -2147483647 - 1);
        ini.WriteBool("Numbers", "Yes", true);
        ini.WriteBool("Numbers", "No", false);
        ini.WriteFloat("Numbers", "Tenth", 0.1);
        ini.WriteFloat("Numbers", "Huge", -1.5e20);
        ini.WriteFloat("Numbers", "Tiny", 2.5e-7);
        ini.WriteDate("Times", "Date", date);
        ini.WriteTime("Times", "Time", time);
        ini.WriteDateTime("Times", "DateTime", dateTime);
    }
    // The bytes are checked as well as the values read back, since a mistake shared by writer and
    // reader would cancel out in a round trip.
    const QByteArray text = readFile(path());
    for (const char* line : {"Yes=1\r\n", "No=0\r\n", "Tenth=0.1\r\n", "Huge=-1.5E20\r\n", "Tiny=2.5E-7\r\n",
                             "Date=24.12.2023\r\n", "Time=13:05:09\r\n", "DateTime=24.12.2023 13:05:09\r\n"})
        EXPECT_TRUE(text.contains(line)) << line;

    TQMXIniFile ini(path());
    // Sections and keys are found regardless of case; the listings further down show them as they
    // were first written.
    EXPECT_EQ(ini.ReadString("TEXT", "plain", "?"), "a = b; [c]");
    EXPECT_EQ(ini.ReadString("Text", "Unicode", "?"), QString::fromUtf8("Größe – 測試"));
    // A key that is present with an empty value gives the empty text, not the default.
    EXPECT_EQ(ini.ReadString("Text", "Empty", "?"), "");
    EXPECT_EQ(ini.ReadInteger("Numbers", "Negative", 0), -2147483647 - 1);
    EXPECT_TRUE(ini.ReadBool("Numbers", "Yes", false));
    EXPECT_FALSE(ini.ReadBool("Numbers", "No", true));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Numbers", "Tenth", 0), 0.1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Numbers", "Huge", 0), -1.5e20);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Numbers", "Tiny", 0), 2.5e-7);
    EXPECT_EQ(ini.ReadDate("Times", "Date", {}), date);
    EXPECT_EQ(ini.ReadTime("Times", "Time", {}), time);
    EXPECT_EQ(ini.ReadDateTime("Times", "DateTime", {}), dateTime);
    EXPECT_EQ(ini.ReadSections(), QStringList({"Text", "Numbers", "Times"}));
    EXPECT_EQ(ini.ReadSection("numbers"), QStringList({"Negative", "Yes", "No", "Tenth", "Huge", "Tiny"}));
}

TEST_F(IniFile, UnreadableValuesGiveTheDefault) {
    writeIniFile(path(),
                 "[S]\nword=abc\nhalf=12abc\nbig=4294967296\nhex=$FF\nhex0x=0x10\ncomma=1,5\nspaced= 7 \n"
                 "baddate=31.02.2023\nbadtime=25:61:00\n");
    TQMXIniFile ini(path());
    struct IntCase {
        const char* key;
        int32_t expected;
    };
    // The default is -9, a number that no line of the file holds. "12abc" is not read as 12, and
    // 4294967296 (2 to the power of 32) is refused rather than cut down to its low 32 bits, which
    // would be 0. Both hex spellings and surrounding blanks are accepted.
    for (const IntCase& c :
         {IntCase{"word", -9}, {"half", -9}, {"big", -9}, {"missing", -9}, {"hex", 255}, {"hex0x", 16}, {"spaced", 7}})
        EXPECT_EQ(ini.ReadInteger("S", c.key, -9), c.expected) << c.key;
    EXPECT_TRUE(ini.ReadBool("S", "word", true));
    EXPECT_FALSE(ini.ReadBool("S", "missing", false));
    // $FF reads as 255, and a number other than zero counts as true.
    EXPECT_TRUE(ini.ReadBool("S", "hex", false));
    // The plain INI file reads floats with "." only.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "comma", -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "word", -1), -1);
    // The text has the right form, but February has no 31st, so the default is returned and the
    // date is not moved into March.
    EXPECT_EQ(ini.ReadDate("S", "baddate", QDate(2000, 1, 1)), QDate(2000, 1, 1));
    EXPECT_EQ(ini.ReadTime("S", "badtime", QTime(1, 2, 3)), QTime(1, 2, 3));
    EXPECT_EQ(ini.ReadString("Other", "word", "dflt"), "dflt");
}

TEST_F(IniFile, ReadsFilesOfOtherEditorsAndEncodings) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QString value = QString::fromUtf8("Müller");
    // The length is given because these two bytes are the byte order mark of little-endian UTF-16.
    // The text appended below comes in the host's byte order, which has to match the mark.
    QByteArray utf16("\xFF\xFE", 2);
    const QString utf16Text = "[A]\r\nName=" + value + "\r\n";
    // size() counts UTF-16 units, and each takes two bytes.
    utf16.append(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2);
    // In the 8-bit case the byte 0xFC is not valid UTF-8, so the file has to be read in the
    // single-byte code page, where it is "ü". The noise case has a key before the first section, a
    // comment and a line without "=", all skipped. Its second section "[a]" joins "[A]", and the
    // first value of Name wins over "second".
    const Case cases[] = {
        {"utf8", "[A]\nName=" + value.toUtf8() + "\n"},
        {"utf8 bom crlf", "\xEF\xBB\xBF[A]\r\nName=" + value.toUtf8() + "\r\n"},
        {"8-bit", "[A]\nName=M\xFCller\n"},
        {"utf16 bom", utf16},
        {"noise", "orphan=1\n; comment\n  [ A ]  \n  Name  =" + value.toUtf8() + "\nno equals\n[a]\nname=second\n"},
    };
    for (const Case& c : cases) {
        writeIniFile(path(), c.bytes);
        TQMXIniFile ini(path());
        EXPECT_EQ(ini.ReadString("A", "Name", "?"), value) << c.name;
        EXPECT_EQ(ini.ReadSections(), QStringList({"A"})) << c.name;
        EXPECT_EQ(ini.ReadSection("A"), QStringList({"Name"})) << c.name;
    }
}

TEST_F(IniFile, NamesTheFileCannotHoldAreLoggedAndLineBreaksStayInMemory) {
    zeltest::LogCapture log;
    {
        TQMXIniFile ini(path());
        // A key "a=b" would come back from the file as key "a" with the value "b=1". Such names
        // are refused when written, so memory does not hold something the file would return
        // differently.
        ini.WriteString("S", "a=b", "1");
        ini.WriteString("S", "", "2");
        ini.WriteString("S]x", "k", "3");
        ini.WriteBool("S", "line\nbreak", true);
        // Memory keeps the whole value, but the file gets just its first line. Written in full,
        // the second line would be read as a section header next time.
        ini.WriteString("S", "Multi", "first\r\n[Injected]\r\nkey=value");
        EXPECT_EQ(ini.ReadString("S", "Multi", ""), "first\r\n[Injected]\r\nkey=value");
        EXPECT_EQ(ini.ReadSections(), QStringList({"S"}));
        // Erasing a section that does not exist is no error and adds no line to the log checked
        // below.
        ini.EraseSection("nothing");
        ini.WriteString("Gone", "k", "v");
        ini.EraseSection("GONE");
        ini.WriteString("S", "Temp", "v");
        ini.DeleteKey("S", "temp");
    }
    // Four refused writes give four lines, in the order of the calls. The bool line ends in "= ?"
    // where the text writes show their value.
    EXPECT_EQ(zeltest::LogCapture::SourceAndTexts(),
              QStringList({"Global|TQMXIniFile.WriteString exception: Invalid key name [S->a=b = 1]",
                           "Global|TQMXIniFile.WriteString exception: Invalid key name [S-> = 2]",
                           "Global|TQMXIniFile.WriteString exception: Invalid section name [S]x->k = 3]",
                           "Global|TQMXIniFile.WriteBool exception: Invalid key name [S->line\nbreak = ?]"}));
    EXPECT_EQ(readFile(path()), "[S]\r\nMulti=first\r\n\r\n");
}

TEST_F(IniFile, FailedWriteLeavesTheOldFile) {
    {
        TQMXIniFile ini(path());
        ini.WriteString("S", "K", "old");
    }
    const QByteArray before = readFile(path());
    ASSERT_FALSE(before.isEmpty());

    zeltest::LogCapture log;
    TQMXIniFile ini(path());
    // 256 KiB is far above the 4096 bytes allowed below, so the write must break off part way.
    ini.WriteString("S", "K", QString(256 * 1024, 'x'));
    // The file system refuses to take more than a few bytes.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error that UpdateFile can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The result is kept and checked later, so that limit and handler are restored before a
    // failing expectation has to print anything.
    const bool written = ini.UpdateFile();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(path()), before);
    // Hidden files are listed too, so a temporary file left over from the failed write would show
    // up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"test.ini"}));
    ASSERT_EQ(zeltest::LogCapture::SourceAndTexts().size(), 1);
    EXPECT_TRUE(zeltest::LogCapture::SourceAndTexts()[0].startsWith("Global|TQMXIniFile.UpdateFile exception: "));
    // The failure leaves the object usable. It still holds an unsaved change, which goes to disk
    // when the object is destroyed, now with the limit lifted.
    ini.WriteString("S", "K", "new");
}

TEST_F(IniFile, AnExistingFileThatCannotBeReadIsNotTakenAsEmpty) {
    // A folder in place of the file exists but cannot be read as one, even by root. It must not
    // pass for a missing file, which would simply count as empty.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    EXPECT_THROW(TQMXIniFile ini(path("folder.ini")), std::runtime_error);
}

TEST_F(IniFile, DamagedFilesAreKeptAsideAndDefaultsUsed) {
    QByteArray binary;
    // Since 37 is odd, the low byte takes every value from 0 to 255 once in 256 steps. The data
    // therefore holds NUL and control bytes, and is the same on every run.
    for (int i = 0; i < 4096; ++i) binary.append(char((i * 37 + 11) & 0xFF));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The explicit length 10 keeps the bytes behind the embedded NUL, where a plain literal would
    // end. The last case exceeds MaxFileSize by the seven bytes around its value.
    const Case cases[] = {
        {"binary", binary},
        {"nul in a value", QByteArray("[S]\nK=a\0b\n", 10)},
        {"text without any section", "just some words\nand more\n"},
        {"far too large", "[S]\nK=" + QByteArray(TQMXIniFile::MaxFileSize, 'x') + "\n"},
    };
    for (const Case& c : cases) {
        // Each case has its own folder, so the files kept aside cannot get in each other's way.
        QTemporaryDir folder;
        const QString name = folder.filePath("damaged.ini");
        writeIniFile(name, c.bytes);
        zeltest::LogCapture log;
        {
            TQMXIniFile ini(name);
            EXPECT_EQ(ini.ReadString("S", "K", "default"), "default") << c.name;
            EXPECT_TRUE(ini.ReadSections().isEmpty()) << c.name;
            ASSERT_FALSE(ini.DamagedFileKeptAs().isEmpty()) << c.name;
            // The file kept aside must hold the damaged bytes in full, since it is all that
            // remains of the user's settings.
            EXPECT_EQ(readFile(ini.DamagedFileKeptAs()), c.bytes) << c.name;
            ASSERT_EQ(zeltest::LogCapture::SourceAndTexts().size(), 1) << c.name;
            EXPECT_TRUE(zeltest::LogCapture::SourceAndTexts()[0].contains(ini.DamagedFileKeptAs())) << c.name;
            ini.WriteString("S", "K", "new");
        }
        // The new file holds just what was written after the damage; nothing of the old content is
        // mixed in.
        EXPECT_EQ(readFile(name), "[S]\r\nK=new\r\n\r\n") << c.name;
    }

    // A file of comments only, encoded line breaks and tabs are no damage.
    writeIniFile(path(), "; nothing yet\n");
    EXPECT_TRUE(TQMXIniFile(path()).DamagedFileKeptAs().isEmpty());
    // The bytes 0x0C and 0x0B are the ones EncodeLineBreaks puts in place of CR and LF, so a valid
    // settings file may contain them.
    writeIniFile(path(), "[S]\nK=a\x0c\x0b\tb\n");
    TQMXIniFile ini(path());
    EXPECT_TRUE(ini.DamagedFileKeptAs().isEmpty());
    EXPECT_EQ(ini.ReadString("S", "K", ""), "a\x0c\x0b\tb");
}

TEST_F(IniFile, ADamagedFileThatCannotBeMovedAsideIsNeverOverwritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "root can rename in a read-only folder";
    QTemporaryDir folder;
    const QString name = folder.filePath("damaged.ini");
    writeIniFile(name, QByteArray("\0\1\2\3", 4));
    // Renaming a file needs write permission on its folder, not on the file itself. Taking that
    // away stops the move while the file stays readable.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    {
        zeltest::LogCapture log;
        TQMXIniFile ini(name);
        EXPECT_TRUE(ini.DamagedFileKeptAs().isEmpty());
        ini.WriteString("S", "K", "v");
        // With the old content neither moved nor saved, the object refuses to write for the rest
        // of its life. The end of the block is covered too, as the bytes are compared after it.
        EXPECT_FALSE(ini.UpdateFile());
    }
    // The folder must be writable again, or QTemporaryDir could not delete it with its content.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readFile(name), QByteArray("\0\1\2\3", 4));
}

TEST_F(IniFile, AReadingObjectNeverTouchesItsFile) {
    // A settings text, a damaged file and no file at all: each is read as a
    // writing object reads it, and stays byte for byte (and missing) after.
    const QByteArray text("; kept\n[S]\nk=v\n[T]\nx=1\n");
    const QByteArray damaged("\0\1[S]\nK=v\n", 10);
    // A null pointer for the bytes means that no file is made for the case.
    struct Case {
        const char* name;
        const QByteArray* bytes;
        // The first text spells its key "k" and is read as "K". The damaged text holds a readable
        // looking "K=v", yet it must give the default.
        const char* value;
    } cases[] = {{"settings text", &text, "v"}, {"damaged", &damaged, "default"}, {"missing", nullptr, "default"}};
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const QString name = folder.filePath("read.ini");
        if (c.bytes) writeIniFile(name, *c.bytes);
        zeltest::LogCapture log;
        {
            TQMXIniFile ini(name, TQMXIniFile::TReadOnly{});
            EXPECT_EQ(ini.ReadString("S", "K", "default"), c.value) << c.name;
            EXPECT_TRUE(ini.DamagedFileKeptAs().isEmpty()) << c.name;
            // A change is visible in memory at once but has no way to the disk: UpdateFile returns
            // false and destruction writes nothing.
            ini.WriteString("S", "K", "new");
            EXPECT_EQ(ini.ReadString("S", "K", ""), "new") << c.name;
            EXPECT_FALSE(ini.UpdateFile()) << c.name;
        }
        // A reading object does not even log the damage, while a writing object logs one line for
        // it.
        EXPECT_TRUE(zeltest::LogCapture::SourceAndTexts().isEmpty()) << c.name;
        // The listing would show a file created for the missing case as well as a copy kept aside
        // for the damaged one.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  c.bytes ? QStringList{QStringLiteral("read.ini")} : QStringList())
            << c.name;
        if (c.bytes) EXPECT_EQ(readFile(name), *c.bytes) << c.name;
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    EXPECT_THROW(TQMXIniFile(path("folder.ini"), TQMXIniFile::TReadOnly{}), std::runtime_error);
}

TEST_F(IniFile, AWritingObjectWritesItsFileOnlyWhenSomethingChanged) {
    // The file as another editor left it (a comment, LF line ends): an object
    // that changes nothing leaves it byte for byte; a change writes it whole.
    const QByteArray text("; kept\n[S]\nk=v\n[T]\nx=1\n");
    // Each case gets an open object on the same starting file; "written" tells whether the file
    // may differ after the object is gone.
    struct Case {
        const char* name;
        std::function<void(TQMXIniFile&)> use;
        bool written;
    } cases[] = {
        {"only reads", [](TQMXIniFile& ini) { EXPECT_EQ(ini.ReadString("S", "K", ""), "v"); }, false},
        {"writes the values it holds",
         [](TQMXIniFile& ini) {
             // The section and key are spelled in another case, but the value equals the stored
             // one, so this is no change and the comment in the file survives.
             ini.WriteString("s", "K", "v");
             ini.WriteInteger("T", "x", 1);
         },
         false},
        {"deletes what is not there",
         [](TQMXIniFile& ini) {
             ini.DeleteKey("S", "missing");
             ini.EraseSection("missing");
         },
         false},
        {"writes another value", [](TQMXIniFile& ini) { ini.WriteString("S", "k", "w"); }, true},
        {"adds a key", [](TQMXIniFile& ini) { ini.WriteBool("U", "b", true); }, true},
        {"deletes a key", [](TQMXIniFile& ini) { ini.DeleteKey("S", "K"); }, true},
        {"erases a section", [](TQMXIniFile& ini) { ini.EraseSection("t"); }, true},
    };
    for (const Case& c : cases) {
        writeIniFile(path(), text);
        {
            TQMXIniFile ini(path());
            c.use(ini);
        }
        if (c.written)
            EXPECT_NE(readFile(path()), text) << c.name;
        else
            EXPECT_EQ(readFile(path()), text) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"test.ini"})) << c.name;
    }

    // What UpdateFile wrote is not written again when the object goes, so a
    // later writer of the file is not overwritten by an unchanged object.
    {
        TQMXIniFile ini(path());
        ini.WriteString("S", "k", "x");
        ASSERT_TRUE(ini.UpdateFile());
        // This plays the part of another program writing the file after UpdateFile and before the
        // object is destroyed at the end of the block.
        writeIniFile(path(), text);
    }
    EXPECT_EQ(readFile(path()), text);

    // A missing file is still made by an object that goes unchanged.
    const QString missing = path("missing.ini");
    { TQMXIniFile ini(missing); }
    // Existence is checked by itself because readFile gives an empty result for a missing file
    // too.
    EXPECT_TRUE(QFile::exists(missing));
    EXPECT_EQ(readFile(missing), QByteArray());
}

TEST_F(IniFile, ManyKeysKeepTheirOrderAndCaseInsensitiveLookup) {
    QByteArray text = "[Big]\n";
    for (int i = 0; i < 20000; ++i) text += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    text += "KEY5=duplicate\n[big]\nExtra=1\n";
    writeIniFile(path(), text);
    TQMXIniFile ini(path());
    const QStringList keys = ini.ReadSection("BIG");
    // Key0 to Key19999 are 20000 keys. "KEY5" is a duplicate and is dropped, while "[big]" joins
    // the first section and adds Extra, which makes 20001.
    ASSERT_EQ(keys.size(), 20001);
    EXPECT_EQ(keys.first(), "Key0");
    EXPECT_EQ(keys.last(), "Extra");
    EXPECT_EQ(ini.ReadInteger("big", "kEy5", -1), 5);
    EXPECT_EQ(ini.ReadInteger("Big", "key19999", -1), 19999);

    // Removing a key moves the later ones up by one place, and lookups must follow. Key11 is
    // therefore expected at index 10 below, still in its first spelling although it is written as
    // "key11".
    ini.DeleteKey("Big", "KEY10");
    ini.WriteString("Big", "key11", "changed");
    ini.WriteString("Big", "New", "n");
    EXPECT_FALSE(ini.ValueExists("Big", "Key10"));
    EXPECT_EQ(ini.ReadString("BIG", "Key11", ""), "changed");
    EXPECT_EQ(ini.ReadSection("Big").mid(10, 1), QStringList({"Key11"}));
    EXPECT_EQ(ini.ReadSection("Big").last(), "New");
    ini.WriteString("Second", "A", "1");
    // After a section is erased, the one behind it moves to the front and must still be found by
    // name.
    ini.EraseSection("BIG");
    EXPECT_EQ(ini.ReadSections(), QStringList({"Second"}));
    EXPECT_EQ(ini.ReadString("second", "a", ""), "1");
    // Names beyond ASCII are looked up by their case folding too.
    ini.WriteString(QStringLiteral("Ümlaut"), QStringLiteral("Größe"), "g");
    EXPECT_EQ(ini.ReadString(QStringLiteral("üMLAUT"), QStringLiteral("GRÖßE"), ""), "g");
    // Folding case does not strip accents: "Umlaut" and "Ümlaut" are different sections.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Umlaut"), QStringLiteral("Größe")));
}

// ---------------------------------------------------------------------------
// TFileStream64bit
// ---------------------------------------------------------------------------

TEST_F(IniFile, FileStreamSeeksBeyond4GBAndOpensAsAsked) {
    // The low bits choose the access, and the sharing value is or-ed onto them without changing
    // that choice.
    constexpr uint16_t fmCreate = 0xFF00, fmOpenRead = 0, fmOpenWrite = 1, fmShareDenyNone = 0x40;
    const QString name = path("big.bin");
    // Neither opening for reading nor for writing creates a missing file; both throw.
    EXPECT_THROW(TFileStream64bit(name, fmOpenRead), std::runtime_error);
    EXPECT_THROW(TFileStream64bit(name, fmOpenWrite), std::runtime_error);
    {
        TFileStream64bit stream(name, fmCreate);
        // The shift is done in 64 bits because 5 << 30 does not fit an int. Writing one byte
        // behind the gap makes the file 5 GiB + 1 long without writing the gap itself.
        const int64_t fiveGB = int64_t(5) << 30;
        EXPECT_EQ(stream.Seek(fiveGB, TSeekOrigin::soBeginning), fiveGB);
        ASSERT_EQ(stream.write("z", 1), 1);
        EXPECT_EQ(stream.Seek(0, TSeekOrigin::soEnd), fiveGB + 1);
        EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soCurrent), fiveGB);
        // The argument types select the overload with a 32-bit result. The end lies beyond that
        // range, so it returns -1 instead of a cut-off position.
        EXPECT_EQ(stream.Seek(int32_t(0), uint16_t(2)), -1);  // the 32-bit form cannot show it
        EXPECT_EQ(stream.Seek(int32_t(10), uint16_t(0)), 10);
        // The position is 10 here, so 20 back would lie before the start of the file, and the seek
        // fails.
        EXPECT_EQ(stream.Seek(-20, TSeekOrigin::soCurrent), -1);
        // SetSize does not change the length of the file.
        stream.SetSize(3);
        EXPECT_EQ(stream.size(), fiveGB + 1);
    }
    {
        // Opening for writing keeps the content: the two bytes replace the start of the file, and
        // its size is still 5 GiB + 1 below.
        TFileStream64bit stream(name, fmOpenWrite | fmShareDenyNone);
        ASSERT_EQ(stream.write("ab", 2), 2);
    }
    TFileStream64bit stream(name, fmOpenRead);
    EXPECT_EQ(stream.size(), (int64_t(5) << 30) + 1);
    EXPECT_EQ(stream.read(2), "ab");
}

// ---------------------------------------------------------------------------
// Global settings
// ---------------------------------------------------------------------------

namespace {

// A fresh data root per test; the globals are released (and the settings
// file written) at the end of each.
class GlobalSettings : public ::testing::Test {
protected:
    // An earlier test may have left the shutdown flag set. Drive C: leads into this test's data
    // root, so stored paths such as "C:\Received" end up there and not on the real disk.
    void SetUp() override {
        ApplicationIsShuttingDown = false;
        ZELPath::SetDrives({ZELPath::TDrive{"C:", root.filePath("drive_c/"), "", ZELPath::TDriveType::dtFixed}});
        InitGlobals();
    }
    void TearDown() override {
        ApplicationIsShuttingDown = false;
        // The settings file is written here, while the data root still exists: root is a member
        // and is destroyed after TearDown.
        SaveGlobalSettings(false);
        ZELPath::ResetDrives();
    }
    static QString iniPath() { return Path_Configuration + ExeNameNoExt + ".INI"; }
    // Ends this run of the program and starts the next one on the same data.
    void restart() {
        // The order matters: the call with false releases the settings file and so writes it, and
        // anything stored after that would miss this run's file.
        SaveGlobalSettings(true);
        SaveGlobalSettings(false);
        InitGlobals();
    }

    zeltest::ScopedDataRoot root;
};

}  // namespace

TEST_F(GlobalSettings, FirstStartWritesTheSoftwareVersion) {
    EXPECT_FALSE(QFile::exists(iniPath()));
    // InitGlobals does not open the settings file; the first read does, and it sets the two flags
    // checked next.
    EXPECT_EQ(GlobalIni_ReadInteger("Global Settings", "Anything", 5), 5);
    EXPECT_TRUE(IniWasMissing);
    EXPECT_EQ(IniSoftwareVersion, 0);

    restart();
    EXPECT_TRUE(readFile(iniPath()).contains("Software-Version=600"));
    // The globals were released by restart(), so this opens the file again and finds the version
    // stored by the first run.
    GlobalIni_Init(true);
    EXPECT_FALSE(IniWasMissing);
    EXPECT_EQ(IniSoftwareVersion, 600);
}

TEST_F(GlobalSettings, FloatsReadWithPointOrComma) {
    writeIniFile(iniPath(), "[Global Settings]\nPoint=2.25\nComma=2,25\nWord=abc\nBoth=1.234,5\n");
    struct Case {
        const char* key;
        double expected;
    };
    // "1.234,5" has a thousands point as well as a decimal comma and fits neither form, so it
    // gives the default rather than a wrong number.
    for (const Case& c : {Case{"Point", 2.25}, {"Comma", 2.25}, {"Word", -3}, {"Both", -3}, {"Missing", -3}})
        EXPECT_DOUBLE_EQ(GlobalIni_ReadFloat("Global Settings", c.key, -3), c.expected) << c.key;

    GlobalIni_WriteFloat("Global Settings", "Written", 0.5);
    EXPECT_EQ(GlobalIni_ReadString("Global Settings", "Written", ""), "0.5");
}

TEST_F(GlobalSettings, RectanglesAndFonts) {
    const QRect bounds(10, 20, 300, 200);
    GlobalIni_WriteRect("Global Settings", "FormX", bounds);
    // The stored right edge is left plus width, 10 + 300 = 310. QRect::right() would give 309, so
    // it cannot be stored as it is.
    EXPECT_EQ(GlobalIni_ReadInteger("Global Settings", "FormX_Right", 0), 310);
    EXPECT_EQ(GlobalIni_ReadInteger("Global Settings", "FormX_Bottom", 0), 220);
    QRect read(1, 1, 1, 1);
    GlobalIni_ReadRect("Global Settings", "FormX", read);
    EXPECT_EQ(read, bounds);
    // Without stored keys the rectangle keeps the caller's values, which therefore serve as
    // defaults.
    QRect untouched(5, 6, 7, 8);
    GlobalIni_ReadRect("Global Settings", "Nothing", untouched);
    EXPECT_EQ(untouched, QRect(5, 6, 7, 8));

    const TIniFont original{"Sans", 0, 0x123456, -13, fpFixed, 10, fsBold | fsUnderline};
    TIniFont font = original;
    // Nothing is stored for this font yet, so it must come back as it went in.
    GlobalIni_ReadFont("Log", "List", font);
    EXPECT_EQ(font.Name, original.Name);
    EXPECT_EQ(font.Style, original.Style);
    EXPECT_EQ(font.Pitch, original.Pitch);

    // Each style has its own key: adding italic leaves bold and underline as the caller set them.
    // The pitch 7 is not a known value and is ignored.
    GlobalIni_WriteInteger("Log", "ListFontStyleItalic", 1);
    GlobalIni_WriteInteger("Log", "ListFontPitch", 7);
    GlobalIni_ReadFont("Log", "List", font);
    EXPECT_EQ(font.Style, TFontStyles(fsBold | fsUnderline | fsItalic));
    EXPECT_EQ(font.Pitch, fpFixed);

    GlobalIni_WriteFont("Log", "Edit", original);
    // Starts from a default font, so the original values can come just from the file.
    TIniFont back;
    GlobalIni_ReadFont("Log", "Edit", back);
    EXPECT_EQ(back.Name, "Sans");
    EXPECT_EQ(back.Charset, 0);
    EXPECT_EQ(back.Color, 0x123456);
    EXPECT_EQ(back.Height, -13);
    EXPECT_EQ(back.Pitch, fpFixed);
    EXPECT_EQ(back.Size, 10);
    EXPECT_EQ(back.Style, TFontStyles(fsBold | fsUnderline));
}

TEST_F(GlobalSettings, SettingsOfThisProgramAreLoadedAndStored) {
    ASSERT_FALSE(FileTypeTable.empty());
    TFileTypeDescr* linkable = nullptr;
    // Picks a row that is not linked yet, so that the 1 in the file makes a visible change. The
    // row is taken by reference because the pointer has to lead into the table itself.
    for (TFileTypeDescr& row : FileTypeTable)
        if (!row.Ending.isEmpty() && !row.LinkedToApplication) linkable = &row;
    ASSERT_NE(linkable, nullptr);
    const QString ending = linkable->Ending;
    writeIniFile(iniPath(),
                 "[Global Settings]\nLock_ToolsWindows_AtStartup=1\nLock_ToolsWindows=0\nTimeFormat=2\n"
                 "LinkToApplication" +
                     ending.toUtf8() + "=1\n");
    int themeManagers = 0;
    // A lambda can use a static variable without capturing it.
    static int* themes = nullptr;
    themes = &themeManagers;
    TWindowLayerServices services = WindowLayerServices();
    services.CreateThemeManager = [] { ++*themes; };
    SetWindowLayerServices(services);

    LoadGlobalSettings();
    EXPECT_TRUE(Lock_ToolsWindows_AtStartup);
    // The file says Lock_ToolsWindows=0, but the startup setting is on and locks the windows
    // anyway.
    EXPECT_TRUE(Lock_ToolsWindows);
    EXPECT_EQ(GlobalZeitFormat, ZeitFormatMS);
    EXPECT_TRUE(linkable->LinkedToApplication);
    EXPECT_EQ(themeManagers, 1);

    // Both settings now differ from the file, so the lines found after the restart must come from
    // saving. Lock_ToolsWindows is stored as 1 by itself, although the startup setting goes back
    // to 0.
    GlobalZeitFormat = ZeitFormatSamples;
    Lock_ToolsWindows_AtStartup = false;
    restart();
    const QByteArray text = readFile(iniPath());
    for (const QByteArray& line :
         {QByteArray("TimeFormat=0"), QByteArray("Lock_ToolsWindows_AtStartup=0"), QByteArray("Lock_ToolsWindows=1"),
          "TempPath=" + Path_Temp.toUtf8(), "LinkToApplication" + ending.toUtf8() + "=1"})
        EXPECT_TRUE(text.contains(line)) << line.constData();

    // A time format the program does not know falls back to the standard one.
    GlobalIni_WriteInteger("Global Settings", "TimeFormat", 9);
    zeltest::LogCapture log;
    LoadGlobalSettings();
    EXPECT_EQ(GlobalZeitFormat, ZeitFormatHMSHS);
    EXPECT_TRUE(zeltest::LogCapture::SourceAndTexts().contains("Global|Ignoring invalid TimeFormat 9"));
    GlobalZeitFormat = ZeitFormatHMSHS;
}

TEST_F(GlobalSettings, PlainToolsPasswordIsReplacedByItsSaltedHash) {
    writeIniFile(iniPath(), "[Global Settings]\nLock_ToolsWindows_Password=secret\n");
    LoadGlobalSettings();
    EXPECT_TRUE(IsPasswordHash(Lock_ToolsWindows_Password));
    EXPECT_TRUE(VerifyPassword(Lock_ToolsWindows_Password, "secret"));
    EXPECT_FALSE(VerifyPassword(Lock_ToolsWindows_Password, "Secret"));
    // The hash is remembered because the next run must take it over as it is. Hashing it once more
    // would leave a value that "secret" no longer matches.
    const QString hash = Lock_ToolsWindows_Password;

    restart();
    // Once the settings are saved, the plain word is gone from the disk as well.
    EXPECT_FALSE(readFile(iniPath()).contains("secret"));
    LoadGlobalSettings();
    EXPECT_EQ(Lock_ToolsWindows_Password, hash);
    EXPECT_TRUE(VerifyPassword(Lock_ToolsWindows_Password, "secret"));

    // Each hash has its own salt; texts that only look like one are plain.
    EXPECT_NE(HashPassword("secret"), hash);
    for (const QString& plain : {QString(""), QString("$pbkdf2-sha256$1$AAAA$AAAA"), QString("$pbkdf2-sha256$x$$")})
        EXPECT_FALSE(IsPasswordHash(plain)) << plain.toStdString();
}

TEST(Passwords, KnownVectorAndTheOlderEditLockFormVerify) {
    // PBKDF2-HMAC-SHA256 test vector (4096 iterations), in the stored form.
    const QByteArray salt = "saltSALTsaltSALTsaltSALTsaltSALTsalt";
    const QByteArray key = QByteArray::fromHex("348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1");
    // The stored form carries the iteration count, the salt and the key, the last two in Base64.
    // The count is taken from the text, so hashes made with another count can still be verified.
    const QString stored = "$pbkdf2-sha256$4096$" + salt.toBase64() + "$" + key.toBase64();
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(stored, "passwordPASSWORDpassword"));
    EXPECT_FALSE(VerifyPassword(stored, "passwordPASSWORDpassworD"));

    // Edit locks of older project files.
    const QByteArray oldSalt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // The older form writes salt and key in hex and names no iteration count; 20000 rounds and a
    // 32-byte key are fixed for it.
    const QString older =
        "$zelpw1$" + oldSalt.toHex() + "$" +
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "lock", oldSalt, 20000, 32).toHex();
    EXPECT_TRUE(IsPasswordHash(older));
    EXPECT_TRUE(VerifyPassword(older, "lock"));
    EXPECT_FALSE(VerifyPassword(older, "Lock"));

    // The same text is passed as stored value and as password. A fallback to plain comparison
    // would accept it, so this shows that text which is no hash matches nothing.
    for (const QString& notAHash : {QString(), QString("lock"), QString("$zelpw1$" + oldSalt.toHex() + "$00")})
        EXPECT_FALSE(VerifyPassword(notAHash, notAHash)) << notAHash.toStdString();
    EXPECT_TRUE(VerifyPassword(HashPassword(""), ""));
}

TEST_F(GlobalSettings, MasterClockRateIsStoredAndAppliedAtStart) {
    writeIniFile(iniPath(), "[Global Settings]\nRealtimeClockSpeedRate=1,5\n");
    GlobalIni_Init(true);
    EXPECT_DOUBLE_EQ(GetMasterClockSpeedRate(), 1.5);

    SetMasterClockSpeedRate(0.75);
    // Setting the rate stores it at once, with a point, although the file had a comma before.
    EXPECT_EQ(GlobalIni_ReadString("Global Settings", "RealtimeClockSpeedRate", ""), "0.75");

    GlobalIni_WriteString("Global Settings", "RealtimeClockSpeedRate", "0");
    restart();
    zeltest::LogCapture log;
    GlobalIni_Init(true);
    // A stored rate of 0 is replaced by normal speed, and the log names the value that was
    // ignored.
    EXPECT_DOUBLE_EQ(GetMasterClockSpeedRate(), 1.0);
    EXPECT_TRUE(zeltest::LogCapture::SourceAndTexts().contains("Global|Ignoring invalid RealtimeClockSpeedRate 0"));
}

TEST_F(GlobalSettings, NoFileIsOpenedWhileTheProgramShutsDown) {
    // The flag is set before the file was ever opened. Reads then give the default, writes are
    // dropped, and no object or file comes into being.
    ApplicationIsShuttingDown = true;
    EXPECT_EQ(GlobalIni_ReadString("Global Settings", "Key", "default"), "default");
    GlobalIni_WriteString("Global Settings", "Key", "value");
    EXPECT_EQ(GlobalIniFile, nullptr);
    SaveGlobalSettings(false);
    EXPECT_FALSE(QFile::exists(iniPath()));

    // An open file stays in use until it is released.
    ApplicationIsShuttingDown = false;
    InitGlobals();
    GlobalIni_WriteString("Global Settings", "Key", "value");
    // This time the write has already opened the file, so reading goes on and the value is still
    // saved on release.
    ApplicationIsShuttingDown = true;
    EXPECT_EQ(GlobalIni_ReadString("Global Settings", "Key", "default"), "value");
    SaveGlobalSettings(false);
    EXPECT_TRUE(readFile(iniPath()).contains("Key=value"));
}

TEST_F(GlobalSettings, ClientProjectsFolder) {
    zeltest::LogCapture log;
    const QString defaultFolder = PlatformProductRoot() + "ZEL-NET Projects/";
    struct Case {
        QString path;
        QString expected;
        bool logsDefault;
    };
    const QString own = root.filePath("own");
    // An empty path and one that cannot be made, as it leads through a file, both fall back to the
    // default folder and log it. The stored form of the third case is turned into a real path
    // below drive_c, and results end in a slash.
    const Case cases[] = {
        {"", defaultFolder, true},
        {own, own + "/", false},
        {"C:\\Received\\Projects", root.filePath("drive_c/Received/Projects/"), false},
        {root.filePath("afile.txt/sub"), defaultFolder, true},
    };
    writeIniFile(root.filePath("afile.txt"), "x");
    for (const Case& c : cases) {
        // The capture lives as long as the test, so it is emptied to count the lines of one case
        // alone.
        zeltest::LogCapture::Clear();
        EXPECT_EQ(GetClientProjectsPath(c.path), c.expected) << c.path.toStdString();
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
        EXPECT_EQ(Path_ClientProjects, c.expected);
        // The folder actually used is stored, not the one asked for, so a fallback also replaces
        // the setting.
        EXPECT_EQ(GlobalIni_ReadString("Global Settings", "Path_ClientProjects", ""), c.expected);
        EXPECT_EQ(zeltest::LogCapture::SourceAndTexts().size(), c.logsDefault ? 1 : 0);
    }

    // Not even the default folder can be made: a file has its name.
    const QString impossible = defaultFolder;
    ASSERT_TRUE(QDir(impossible).removeRecursively());
    // Without its trailing slash the folder's path names a file, and that file now blocks every
    // attempt to make the folder.
    writeIniFile(impossible.chopped(1), "x");
    zeltest::LogCapture::Clear();
    EXPECT_EQ(GetClientProjectsPath(""), impossible);
    // The first line is for the empty path, the second for the default folder that failed in turn,
    // and the third gives up. The default path is returned even so.
    EXPECT_EQ(
        zeltest::LogCapture::SourceAndTexts(),
        QStringList({"Global|Could not create directory for client data -> setting to default [" + impossible + "]",
                     "Global|Could not create directory for client data -> setting to default [" + impossible + "]",
                     "Global|ERROR: Could not create directory for client data [" + impossible + "]"}));
}

TEST_F(GlobalSettings, UnopenableFileIsAReportedFailureNotAnExit) {
    // A folder with the name of the INI file makes opening fail for root as well.
    QDir().mkpath(iniPath());
    zeltest::LogCapture log;
    EXPECT_FALSE(GlobalIni_Init(true));
    EXPECT_FALSE(GlobalIni_InitError().isEmpty());
    ASSERT_EQ(zeltest::LogCapture::SourceAndTexts().size(), 1);
    EXPECT_TRUE(zeltest::LogCapture::SourceAndTexts()[0].startsWith("Global|Inifile creation failed: Cannot read"));

    // The program goes on with defaults until it ends itself.
    EXPECT_EQ(GlobalIni_ReadString("Global Settings", "Key", "default"), "default");
    GlobalIni_WriteString("Global Settings", "Key", "value");
    EXPECT_EQ(GlobalIniFile, nullptr);
    // Both forms of saving have to cope with there being no settings file, and must leave the
    // folder in its place.
    SaveGlobalSettings(true);
    SaveGlobalSettings(false);
    EXPECT_TRUE(QFileInfo(iniPath()).isDir());
    // Releasing the globals also clears the stored error, so the next start does not report an old
    // failure.
    EXPECT_TRUE(GlobalIni_InitError().isEmpty());
}
