#include "project/Datei_SectionItem.h"
#include "project/Datei_SectionItem_Shared.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "services/WindowLayerServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace {

QByteArray Utf16(const QString& s) { return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2); }

QByteArray Contents(const QString& file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void Store(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// A file as this program writes it: UTF-16LE lines with CR LF behind the
// "ZEL-FileSettings" header.
QByteArray WideFile(const QString& lines) {
    return Utf16(QStringLiteral("[ZEL-FileSettings]\r\nIs-WideStringFile=1\r\n") + lines);
}

QStringList g_boxes;
void CaptureBox(const QString& Text, const QString& Caption, int) { g_boxes.append(Caption + "|" + Text); }

class SectionItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_boxes.clear();
        zeltest::LogCapture::Clear();
        SetWindowLayerServices({.MessageBoxOK = &CaptureBox});
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
    }
    void TearDown() override {
        SetWindowLayerServices({});
        SetGlobalLogCallback(nullptr);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

}  // namespace

// One item in one section gives exactly four CR LF lines of UTF-16LE without
// byte-order mark; the temporary file was renamed into place.
TEST_F(SectionItemTest, WriterProducesTheExactFileInPlaceOfItsTemporaryFile) {
    const QString file = path(QStringLiteral("show.prj"));
    TSectionItemDatei d;
    d.SetDateiName(file);
    EXPECT_EQ(d.SavingDateiName, file + QStringLiteral("_Backup_Actual"));
    ASSERT_TRUE(d.PrepareWriting());
    d.SetDateiName(path(QStringLiteral("other.prj")));  // ignored while writing
    d.WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 1);
    EXPECT_TRUE(d.ResetMode());
    EXPECT_EQ(d.Mode(), pdmIdle);
    const QByteArray expected = WideFile(QStringLiteral("[A]\r\nx=1\r\n"));
    EXPECT_EQ(Contents(file), expected);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("_Backup_Actual")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("other.prj"))));
    EXPECT_EQ(d.DateiName(), file);
}

// Parts written in memory and appended in their order give the file of
// writing everything into the file itself: a part larger than a block, an
// empty part, a writer that goes on in the section a part ended in, for a
// file written behind and for one written at once.
TEST_F(SectionItemTest, PartsWrittenInMemoryGiveTheFileOfWritingInOrder) {
    const QString longText(300000, QLatin1Char('x'));
    using TWrite = std::function<void(TSectionItemDatei&)>;
    const std::vector<std::vector<TWrite>> Pieces = {
        {[](TSectionItemDatei& f) { f.WriteInteger(QStringLiteral("Head"), QStringLiteral("Count"), 3); }},
        {[](TSectionItemDatei& f) {
             f.WriteString(QStringLiteral("Part_0"), QStringLiteral("a"), QStringLiteral("1"));
         },
         [&](TSectionItemDatei& f) { f.WriteText(QStringLiteral("Part_0"), QStringLiteral("long"), longText); },
         [](TSectionItemDatei& f) { f.WriteFloat(QStringLiteral("Part_1"), QStringLiteral("f"), 0.25); }},
        {},
        {[](TSectionItemDatei& f) {
            f.WriteText(QStringLiteral("Part_2"), QStringLiteral("t"), QStringLiteral("a\r\nb"));
        }},
        {[](TSectionItemDatei& f) { f.WriteBoolean(QStringLiteral("Part_2"), QStringLiteral("still"), true); },
         [](TSectionItemDatei& f) { f.WriteInteger(QStringLiteral("Tail"), QStringLiteral("x"), -7); }},
    };
    for (const bool buffered : {true, false}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        const QString whole = path(QStringLiteral("whole.prj"));
        const QString parted = path(QStringLiteral("parted.prj"));
        {
            TSectionItemDatei d;
            d.SetDateiName(whole);
            d.SetBuffered(buffered);
            ASSERT_TRUE(d.PrepareWriting());
            for (const auto& piece : Pieces)
                for (const TWrite& w : piece) w(d);
            ASSERT_TRUE(d.ResetMode());
        }
        TSectionItemDatei d;
        d.SetDateiName(parted);
        d.SetBuffered(buffered);
        ASSERT_TRUE(d.PrepareWriting());
        TSectionItemDatei part;
        part.PrepareWritingInMemory();
        for (size_t i = 0; i < Pieces.size(); ++i) {
            // The first and the last piece go into the file itself, those
            // between into the part, which is appended after each.
            const bool own = i == 0 || i + 1 == Pieces.size();
            for (const TWrite& w : Pieces[i]) w(own ? d : part);
            if (!own) {
                EXPECT_EQ(part.BytesInMemory() > 0, !Pieces[i].empty());
                EXPECT_TRUE(d.AppendWritten(part));
                EXPECT_EQ(part.BytesInMemory(), 0);
            }
        }
        ASSERT_TRUE(d.ResetMode());
        EXPECT_EQ(Contents(parted), Contents(whole));
        EXPECT_GT(Contents(whole).size(), 600000);
        EXPECT_FALSE(QFileInfo::exists(parted + QStringLiteral("_Backup_Actual")));
    }
}

// Many small parts, appended one after the other, give the file of writing
// them into the file itself: parts of a few bytes, and parts of a few KB of
// which a block of the file holds more than one write takes.
TEST_F(SectionItemTest, ManySmallPartsGiveTheFileOfWritingInOrder) {
    for (const int units : {8, 1500}) {
        SCOPED_TRACE(units);
        const QString text(units, QLatin1Char('v'));
        const auto write = [&](TSectionItemDatei& f, int i) {
            f.WriteString(QStringLiteral("Part_%1").arg(i), QStringLiteral("t"), text + QString::number(i));
        };
        const QString whole = path(QStringLiteral("whole.prj"));
        const QString parted = path(QStringLiteral("parted.prj"));
        {
            TSectionItemDatei d;
            d.SetDateiName(whole);
            ASSERT_TRUE(d.PrepareWriting());
            for (int i = 0; i < 600; ++i) write(d, i);
            ASSERT_TRUE(d.ResetMode());
        }
        TSectionItemDatei d;
        d.SetDateiName(parted);
        ASSERT_TRUE(d.PrepareWriting());
        TSectionItemDatei part;
        part.PrepareWritingInMemory();
        for (int i = 0; i < 600; ++i) {
            write(part, i);
            ASSERT_TRUE(d.AppendWritten(part));
        }
        ASSERT_TRUE(d.ResetMode());
        EXPECT_EQ(Contents(parted), Contents(whole));
    }
}

TEST_F(SectionItemTest, DestroyingAWriterCommitsAndReplacesTheOldFile) {
    const QString file = path(QStringLiteral("show.prj"));
    Store(file, "old contents");
    {
        TSectionItemDatei d;
        d.SetDateiName(file);
        ASSERT_TRUE(d.SetMode(pdmWriting));
        d.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    }
    EXPECT_EQ(Contents(file), WideFile(QStringLiteral("[S]\r\nk=v\r\n")));
}

// Every typed operation reads back what it wrote; the texts in the file are
// those of the format.
TEST_F(SectionItemTest, EveryValueTypeRoundTrips) {
    const QString file = path(QStringLiteral("types.prj"));
    const QString S = QStringLiteral("Types");
    const QByteArray bigArray = QByteArray(1500, '\x07');
    const QString multiLine = QStringLiteral("a\r\nb\rc\nd\x0c\x0b\x0e|");
    TSectionItemFont font;
    font.Name = QStringLiteral("Segoe UI");
    font.Color = 0x00FF8040;
    font.Height = -11;
    font.Size = 8;
    font.Bold = true;
    font.StrikeOut = true;
    {
        TSectionItemDatei w;
        w.SetDateiName(file);
        ASSERT_TRUE(w.PrepareWriting());
        w.WriteBoolean(S, QStringLiteral("bTrue"), true);
        w.WriteBoolean(S, QStringLiteral("bFalse"), false);
        w.WriteInteger(S, QStringLiteral("iMax"), std::numeric_limits<int64_t>::max());
        w.WriteInteger(S, QStringLiteral("iMin"), std::numeric_limits<int64_t>::min());
        for (const int64_t v : {int64_t(0), int64_t(7), int64_t(10), int64_t(99), int64_t(100), int64_t(-1),
                                int64_t(-10), int64_t(-100), int64_t(1000000007)})
            w.WriteInteger(S, QStringLiteral("i%1").arg(v), v);
        w.WriteFloat(S, QStringLiteral("fSmall"), 0.00001);
        w.WriteFloat(S, QStringLiteral("fBig"), 1e20);
        w.WriteFloat(S, QStringLiteral("fThird"), 1.0 / 3.0);
        w.WriteFloat(S, QStringLiteral("fNeg"), -2.5);
        w.WriteString(S, QStringLiteral("sEmpty"), QString());
        w.WriteString(S, QStringLiteral("sUni"), QStringLiteral("\u00e4\u4e00 = [x]"));
        w.WriteText(S, QStringLiteral("tLines"), multiLine);
        w.WriteTRect(S, QStringLiteral("rect"), QRect(10, 20, 100, 200));
        w.WriteTFileTime(S, QStringLiteral("ft"), int64_t(0x01D2C3B4A5968778));
        const uint8_t buf[2] = {7, 200};
        w.WriteBuffer(S, QStringLiteral("buf"), buf, 2);
        w.WriteByteArray(S, QStringLiteral("baEmpty"), QByteArray());
        w.WriteByteArray(S, QStringLiteral("baBig"), bigArray);
        w.WriteIntegerArray(S, QStringLiteral("ia"), {10, 20, 30});
        w.WriteFont(S, font);
        ASSERT_TRUE(w.ResetMode());
    }
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(Contents(file).constData()), Contents(file).size() / 2);
    for (const char* line : {"iMax=9223372036854775807\r\n",
                             "iMin=-9223372036854775808\r\n",
                             "i0=0\r\n",
                             "i7=7\r\n",
                             "i10=10\r\n",
                             "i99=99\r\n",
                             "i100=100\r\n",
                             "i-1=-1\r\n",
                             "i-10=-10\r\n",
                             "i-100=-100\r\n",
                             "i1000000007=1000000007\r\n",
                             "fSmall=1E-5\r\n",
                             "fBig=1E20\r\n",
                             "fThird=0.333333333333333\r\n",
                             "fNeg=-2.5\r\n",
                             "rect=10;20;110;220;\r\n",
                             "buf=002007200\r\n",
                             "baEmpty=-01\r\n",
                             "ia=2;10;20;30;\r\n",
                             "ftL=-1516861576\r\n",
                             "ftH=30589876\r\n",
                             "sEmpty=\r\n",
                             "FontStyleBold=1\r\n",
                             "FontStyleItalic=0\r\n"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    EXPECT_TRUE(
        text.contains(QStringLiteral("tLines=a\x0c\x0b"
                                     "b\x0c\x0e"
                                     "c\x0c\x0f"
                                     "d\x0c\x0c\x0b\x0e|\r\n")));

    TSectionItemDatei r;
    r.SetDateiName(file);
    ASSERT_TRUE(r.PrepareReading());
    EXPECT_TRUE(r.WideStringMode());
    EXPECT_TRUE(r.ReadBoolean(S, QStringLiteral("bTrue"), false));
    EXPECT_FALSE(r.ReadBoolean(S, QStringLiteral("bFalse"), true));
    EXPECT_EQ(r.ReadInteger(S, QStringLiteral("iMax"), 0), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(r.ReadInteger(S, QStringLiteral("iMin"), 0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(r.ReadFloat(S, QStringLiteral("fSmall"), 0), 0.00001);
    EXPECT_EQ(r.ReadFloat(S, QStringLiteral("fBig"), 0), 1e20);
    EXPECT_NEAR(r.ReadFloat(S, QStringLiteral("fThird"), 0), 1.0 / 3.0, 1e-15);
    EXPECT_EQ(r.ReadFloat(S, QStringLiteral("fNeg"), 0), -2.5);
    EXPECT_EQ(r.ReadString(S, QStringLiteral("sEmpty"), QStringLiteral("dflt")), QString());
    EXPECT_EQ(r.ReadString(S, QStringLiteral("sUni"), QString()), QStringLiteral("\u00e4\u4e00 = [x]"));
    EXPECT_EQ(r.ReadText(S, QStringLiteral("tLines"), QString()), multiLine);
    EXPECT_EQ(r.ReadTRect(S, QStringLiteral("rect"), QRect()), QRect(10, 20, 100, 200));
    EXPECT_EQ(r.ReadTFileTime(S, QStringLiteral("ft"), 0), int64_t(0x01D2C3B4A5968778));
    uint8_t buf[2] = {0, 0};
    r.ReadBuffer(S, QStringLiteral("buf"), buf, 2);
    EXPECT_EQ(buf[0], 7);
    EXPECT_EQ(buf[1], 200);
    QByteArray ba("keep");
    EXPECT_FALSE(r.ReadByteArray(S, QStringLiteral("baEmpty"), ba));
    EXPECT_EQ(ba, QByteArray("keep"));
    EXPECT_TRUE(r.ReadByteArray(S, QStringLiteral("baBig"), ba));
    EXPECT_EQ(ba, bigArray);
    std::vector<int32_t> ia;
    r.ReadIntegerArray(S, QStringLiteral("ia"), ia);
    EXPECT_EQ(ia, (std::vector<int32_t>{10, 20, 30}));
    TSectionItemFont readFont;
    readFont.Pitch = 2;  // not written differently: stays as read
    r.ReadFont(S, readFont);
    EXPECT_EQ(readFont.Name, font.Name);
    EXPECT_EQ(readFont.Color, font.Color);
    EXPECT_EQ(readFont.Height, font.Height);
    EXPECT_EQ(readFont.Size, font.Size);
    EXPECT_EQ(readFont.Pitch, 0);
    EXPECT_TRUE(readFont.Bold && readFont.StrikeOut && !readFont.Italic && !readFont.Underline);
}

TEST_F(SectionItemTest, ConditionalWritersOmitValuesEqualToTheirDefault) {
    const QString file = path(QStringLiteral("cond.prj"));
    TSectionItemDatei w;
    w.SetDateiName(file);
    ASSERT_TRUE(w.PrepareWriting());
    const QString S = QStringLiteral("C");
    w.WriteBoolean(S, QStringLiteral("b0"), true, true);
    w.WriteBoolean(S, QStringLiteral("b1"), true, false);
    w.WriteInteger(S, QStringLiteral("i0"), 5, 5);
    w.WriteInteger(S, QStringLiteral("i1"), 5, 6);
    w.WriteFloat(S, QStringLiteral("f0"), 1.5, 1.5);
    w.WriteFloat(S, QStringLiteral("f1"), NAN, NAN);
    w.WriteString(S, QStringLiteral("s0"), QStringLiteral("Abc"), QStringLiteral("aBC"));
    w.WriteString(S, QStringLiteral("s1"), QStringLiteral("\u00c4"), QStringLiteral("\u00e4"));
    ASSERT_TRUE(w.ResetMode());
    EXPECT_EQ(Contents(file), WideFile(QStringLiteral("[C]\r\nb1=1\r\ni1=5\r\nf1=NAN\r\ns1=\u00c4\r\n")));
}

namespace {
// One read against a prepared file, and what it must answer.
struct Read {
    QString section;
    QString item;
    // The type picks the read operation; Missing: every read gives its default.
    std::variant<QString, int64_t, double, bool, struct Missing*> expected;
};
struct FileCase {
    const char* name;
    QByteArray bytes;
    std::vector<Read> reads;
};
// Section A with the items i0 ... i<Count - 1>, each holding its number.
QString LargeSection(int Count) {
    QString text = QStringLiteral("[A]\r\n");
    for (int i = 0; i < Count; ++i) text += QStringLiteral("i%1=%1\r\n").arg(i);
    return text;
}

// Sections S0 ... S<Count - 1>, each with v=<number>, then S7 once more.
QString ManySections(int Count) {
    QString text;
    for (int i = 0; i < Count; ++i) text += QStringLiteral("[S%1]\r\nv=%1\r\n").arg(i);
    return text + QStringLiteral("[S7]\r\nv=repeated\r\n");
}

}  // namespace

// Reading handcrafted files, by the reader and parsed ahead: duplicate and
// cached sections, the first "=" splitting, lines without "=", defaults,
// number texts, legacy 8-bit files.
TEST_F(SectionItemTest, ReadingFollowsTheFileRules) {
    const QString dflt = QStringLiteral("<default>");
    const FileCase cases[] = {
        {"duplicate sections: the first one counts",
         WideFile(QStringLiteral("[A]\r\nx=first\r\n[B]\r\ny=1\r\n[A]\r\nx=second\r\n")),
         {{"A", "x", QStringLiteral("first")}}},
        {"a section left behind cannot be entered again",
         WideFile(QStringLiteral("[A]\r\nx=1\r\n[B]\r\ny=2\r\n")),
         {{"A", "x", QStringLiteral("1")}, {"B", "y", QStringLiteral("2")}, {"A", "x", dflt}}},
        {"a section passed over comes from the cache, once",
         WideFile(QStringLiteral("[A]\r\nx=1\r\n[B]\r\ny=2\r\n[C]\r\nz=3\r\n")),
         {{"C", "z", QStringLiteral("3")},
          {"A", "x", QStringLiteral("1")},
          {"B", "y", QStringLiteral("2")},
          {"A", "x", dflt}}},
        {"a search for a missing section caches all it passes over, the first of a name counting",
         WideFile(ManySections(300)),
         {{"Missing", "v", dflt},
          {"S7", "v", int64_t(7)},
          {"S8", "v", int64_t(8)},
          {"S299", "v", int64_t(299)},
          {"S0", "v", int64_t(0)},
          {"S150", "v", int64_t(150)},
          {"S7", "v", dflt}}},
        {"a scan over thousands of sections and a name longer than its store's blocks finds each section",
         WideFile(ManySections(3000) + QStringLiteral("[") + QString(9000, QChar('L')) +
                  QStringLiteral("]\r\nv=long\r\n[After]\r\nv=after\r\n")),
         {{"Missing", "v", dflt},
          {"S2999", "v", int64_t(2999)},
          {"S1024", "v", int64_t(1024)},
          {"S1023", "v", int64_t(1023)},
          {"S2048", "v", int64_t(2048)},
          {QString(9000, QChar('L')), "v", QStringLiteral("long")},
          {"After", "v", QStringLiteral("after")},
          {"S0", "v", int64_t(0)},
          {"S7", "v", int64_t(7)},
          {"S1500", "v", int64_t(1500)},
          {"S7", "v", dflt}}},
        {"section names match without ASCII case; the first = splits; no = gives name = value",
         WideFile(QStringLiteral("[Sec]\r\nx=a=b=c\r\norphan\r\n=empty name\r\n")),
         {{"sEC", "x", QStringLiteral("a=b=c")},
          {"sEC", "orphan", QStringLiteral("orphan")},
          {"sEC", "", QStringLiteral("empty name")},
          {"sEC", "X", dflt}}},
        {"long lines: the first = splits past eight units; without one the line is name and value",
         WideFile(QStringLiteral("[L]\r\nabcdefghijklmnopqrst=v=w\r\nnoequalsinthislonglinehere\r\n")),
         {{"L", "abcdefghijklmnopqrst", QStringLiteral("v=w")},
          {"L", "noequalsinthislonglinehere", QStringLiteral("noequalsinthislonglinehere")}}},
        {"the first of two equal items counts; blank lines are skipped",
         WideFile(QStringLiteral("[A]\r\n\r\n\r\nx=1\r\nx=2\r\n\r\n")),
         {{"A", "x", int64_t(1)}}},
        {"read out of order, a repeated name still gives its first value",
         WideFile(QStringLiteral("[A]\r\nx=1\r\ny=2\r\nx=3\r\n")),
         {{"A", "y", int64_t(2)}, {"A", "x", int64_t(1)}, {"A", "x", int64_t(1)}}},
        {"a large section, read out of order, with a repeated name",
         WideFile(LargeSection(40) + QStringLiteral("i5=repeated\r\n[B]\r\nz=9\r\n")),
         {{"A", "i39", int64_t(39)},
          {"A", "i5", int64_t(5)},
          {"A", "i0", int64_t(0)},
          {"A", "i6", int64_t(6)},
          {"A", "i40", int64_t(-7)},
          {"B", "z", int64_t(9)}}},
        {"booleans: empty is true, 0 false, missing the default",
         WideFile(QStringLiteral("[A]\r\nempty=\r\nzero=0\r\nword=false\r\n")),
         {{"A", "empty", true}, {"A", "zero", false}, {"A", "word", true}, {"A", "missing", nullptr}}},
        {"numbers: comma decimal, bad text and 64-bit overflow give the default",
         WideFile(QStringLiteral("[N]\r\ncomma=1,5\r\nbad=abc\r\nmixed=1.5,3\r\nbig=9223372036854775808\r\n")),
         {{"N", "comma", 1.5}, {"N", "bad", -1.0}, {"N", "mixed", -1.0}, {"N", "big", int64_t(-7)}}},
        {"legacy 8-bit file with CR line ends",
         QByteArray("[Alt]\rName=M\xfc"
                    "ller \x80\r\n[Zwei]\rWert=3\r"),
         {{"Zwei", "Wert", int64_t(3)}, {"Alt", "Name", QStringLiteral("M\u00fcller \u20ac")}}},
        {"names 64 units apart in length are told apart; absent names of a present length give the default",
         WideFile(QStringLiteral("[A]\r\n") + QString(65, QChar('n')) + QStringLiteral("=long\r\nb=short\r\n")),
         {{"A", QString(65, QChar('n')), QStringLiteral("long")},
          {"A", "n", dflt},
          {"A", "b", QStringLiteral("short")},
          {"A", "c", dflt},
          {"A", QString(64, QChar('n')), dflt}}},
        {"names alike in length, first and last unit are told apart; a repeat of one gives its first value",
         WideFile(QStringLiteral("[A]\r\nxay=1\r\nxby=2\r\nxay=3\r\n")),
         {{"A", "xby", int64_t(2)}, {"A", "xay", int64_t(1)}, {"A", "xcy", dflt}, {"A", "xay", int64_t(1)}}},
        {"thirty names, some sharing their masks' bits, read backwards, and absent names beside them",
         WideFile(QStringLiteral("[A]\r\n") +
                  [] {
                      QString lines;
                      for (int i = 0; i < 30; ++i) lines += QStringLiteral("k%1x=%1\r\n").arg(i);
                      return lines;
                  }() +
                  QStringLiteral("[B]\r\nz=9\r\n")),
         {{"A", "k29x", int64_t(29)},
          {"A", "k17x", int64_t(17)},
          {"A", "k3x", int64_t(3)},
          {"A", "k0x", int64_t(0)},
          {"A", "k30x", int64_t(-7)},
          {"A", "k3y", int64_t(-7)},
          {"A", "k1x", int64_t(1)},
          {"A", "k12x", int64_t(12)},
          {"B", "z", int64_t(9)}}},
        {"UTF-16 file without marker in its first lines is read as 8-bit",
         Utf16(QStringLiteral("[A]\r\nx=1\r\n")),
         {{"A", "x", dflt}}},
    };
    // Each file read by the reader itself, then with its sections parsed
    // ahead (their integers come parsed with them).
    const int64_t ownParseBelow = TSectionItemDatei::ParseAheadFileSize;
    for (const int64_t parseAheadFrom : {ownParseBelow, int64_t(0)}) {
        for (const FileCase& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(parseAheadFrom == 0 ? "parsed ahead" : "read by the reader");
            TSectionItemDatei::ParseAheadFileSize = parseAheadFrom;
            const auto restore = qScopeGuard([&] { TSectionItemDatei::ParseAheadFileSize = ownParseBelow; });
            const QString file = path(QStringLiteral("case.prj"));
            Store(file, c.bytes);
            TSectionItemDatei d;
            d.SetDateiName(file);
            ASSERT_TRUE(d.SetMode(pdmReading));
            // A reader passes the one string of its section for each item, as
            // the command and track readers do: their answers come without the
            // section's lookup.
            QString section;
            for (const Read& r : c.reads) {
                SCOPED_TRACE((r.section + "/" + r.item).toStdString());
                if (section != r.section) section = r.section;
                if (auto s = std::get_if<QString>(&r.expected)) {
                    EXPECT_EQ(d.ReadString(section, r.item, dflt), *s);
                } else if (auto i = std::get_if<int64_t>(&r.expected)) {
                    EXPECT_EQ(d.ReadInteger(section, r.item, -7), *i);
                } else if (auto f = std::get_if<double>(&r.expected)) {
                    EXPECT_EQ(d.ReadFloat(section, r.item, -1.0), *f);
                } else if (auto b = std::get_if<bool>(&r.expected)) {
                    EXPECT_EQ(d.ReadBoolean(section, r.item, !*b), *b);
                } else {
                    EXPECT_TRUE(d.ReadBoolean(section, r.item, true));
                    EXPECT_FALSE(d.ReadBoolean(section, r.item, false));
                    EXPECT_EQ(d.ReadString(section, r.item, dflt), dflt);
                }
            }
            d.ResetMode();
        }
    }
}

// No value puts a raw CR or LF into the file, so no value can start a line or
// a section of its own; text values read back unchanged.
TEST_F(SectionItemTest, LineBreaksInValuesCannotInjectLinesOrSections) {
    const QString file = path(QStringLiteral("inject.prj"));
    const QString attack = QStringLiteral("1\r\n[Evil]\r\nx=2\n[Evil2]\rx=3");
    {
        TSectionItemDatei w;
        w.SetDateiName(file);
        ASSERT_TRUE(w.PrepareWriting());
        w.WriteString(QStringLiteral("A"), QStringLiteral("s"), attack);
        w.WriteText(QStringLiteral("A"), QStringLiteral("t"), attack);
        w.WriteItemLine(QStringLiteral("A"), QStringLiteral("raw"), attack);
        w.WriteString(QStringLiteral("A"), QStringLiteral("end"), QStringLiteral("ok"));
        ASSERT_TRUE(w.ResetMode());
    }
    const QByteArray bytes = Contents(file);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    EXPECT_EQ(text.count(QLatin1Char('\r')), 7);
    EXPECT_EQ(text.count(QLatin1Char('\n')), 7);

    TSectionItemDatei r;
    r.SetDateiName(file);
    ASSERT_TRUE(r.PrepareReading());
    EXPECT_EQ(r.ReadText(QStringLiteral("A"), QStringLiteral("t"), QString()), attack);
    EXPECT_EQ(r.ReadText(QStringLiteral("A"), QStringLiteral("s"), QString()), attack);
    EXPECT_FALSE(r.ReadString(QStringLiteral("A"), QStringLiteral("s"), QString()).contains(QLatin1Char('\n')));
    EXPECT_EQ(r.ReadString(QStringLiteral("A"), QStringLiteral("end"), QString()), QStringLiteral("ok"));
    EXPECT_FALSE(r.FindSection(QStringLiteral("Evil")));
    EXPECT_FALSE(r.FindSection(QStringLiteral("Evil2")));
}

// A writer whose stream fails (here: the disk is full) keeps the real file,
// leaves its temporary file and answers false; destroying it does the same.
// The failure is logged once, with the reason, naming the file and never
// calling the partial temporary file the new data.
TEST_F(SectionItemTest, FailedWriterLeavesTheOldFile) {
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    const QString file = path(QStringLiteral("show.prj"));
    const QByteArray old = WideFile(QStringLiteral("[Old]\r\nx=1\r\n"));
    for (bool viaDestructor : {false, true}) {
        SCOPED_TRACE(viaDestructor ? "destroyed" : "reset");
        Store(file, old);
        g_boxes.clear();
        QFile::remove(file + QStringLiteral("_Backup_Actual"));
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), file + QStringLiteral("_Backup_Actual")));
        zeltest::LogCapture::Clear();
        auto w = std::make_unique<TSectionItemDatei>();
        w->SetDateiName(file);
        ASSERT_TRUE(w->PrepareWriting());
        for (int i = 0; i < 20000; ++i) w->WriteInteger(QStringLiteral("New"), QStringLiteral("x"), i);
        if (viaDestructor) {
            w.reset();
        } else {
            EXPECT_FALSE(w->SetMode(pdmIdle));
            EXPECT_EQ(w->LastError(), QStringLiteral("disk full"));
        }
        EXPECT_EQ(Contents(file), old);
        const QStringList log = zeltest::LogCapture::Texts();
        ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
        EXPECT_TRUE(log[0].contains(QStringLiteral("WriteBuffer(") + file + QStringLiteral("_Backup_Actual) ERROR")));
        EXPECT_TRUE(log[0].endsWith(QStringLiteral("(disk full)")));
        EXPECT_TRUE(log[1].contains(QStringLiteral("saving ") + file + QStringLiteral(" failed (disk full)")));
        EXPECT_TRUE(log[1].contains(QStringLiteral("incomplete")));
        EXPECT_FALSE(log[1].contains(QStringLiteral("new data")));
        EXPECT_TRUE(QFileInfo(file + QStringLiteral("_Backup_Actual")).isSymLink());
        EXPECT_EQ(g_boxes.size(), 1);
        EXPECT_TRUE(g_boxes.value(0).startsWith(QStringLiteral("Program error|Saving failed for: \r\n")));
    }
}

TEST_F(SectionItemTest, MissingFileFiresOnIsNewFileAndUnwritableTargetFails) {
    TSectionItemDatei d;
    d.SetDateiName(path(QStringLiteral("missing.prj")));
    int fired = 0;
    d.OnIsNewFile = [&](TSectionItemDatei* sender) { fired += (sender == &d); };
    EXPECT_FALSE(d.SetMode(pdmReading));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(d.Mode(), pdmIdle);
    EXPECT_FALSE(d.IsReadOnly());
    EXPECT_EQ(d.ReadInteger(QStringLiteral("A"), QStringLiteral("x"), 42), 42);
    EXPECT_FALSE(d.WriteItemLine(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1")));

    TSectionItemDatei w;
    w.SetDateiName(path(QStringLiteral("no/such/folder/x.prj")));
    EXPECT_FALSE(w.PrepareWriting());
    EXPECT_EQ(w.Mode(), pdmIdle);
}

// Byte counts that the three-digit header cannot hold: a 1000-byte buffer is
// never accepted again.
TEST_F(SectionItemTest, BufferAboveNineHundredNinetyNineBytesIsNeverAccepted) {
    const QString file = path(QStringLiteral("buf.prj"));
    std::vector<uint8_t> big(1000, 9);
    {
        TSectionItemDatei w;
        w.SetDateiName(file);
        ASSERT_TRUE(w.PrepareWriting());
        w.WriteBuffer(QStringLiteral("B"), QStringLiteral("big"), big.data(), int(big.size()));
        ASSERT_TRUE(w.ResetMode());
    }
    TSectionItemDatei r;
    r.SetDateiName(file);
    ASSERT_TRUE(r.PrepareReading());
    std::vector<uint8_t> target(1000, 0);
    r.ReadBuffer(QStringLiteral("B"), QStringLiteral("big"), target.data(), int(target.size()));
    EXPECT_EQ(target, std::vector<uint8_t>(1000, 0));
    QString raw;
    ASSERT_TRUE(r.FindItemValue(QStringLiteral("B"), QStringLiteral("big"), raw));
    EXPECT_TRUE(raw.startsWith(QStringLiteral("1000009009")));
}

// Damaged values and damaged files: neutral answers, no crash, no huge allocation.
TEST_F(SectionItemTest, TruncatedOrGarbledFilesAreReadWithoutCrashing) {
    const QString file = path(QStringLiteral("damaged.prj"));
    const QByteArray sound =
        WideFile(QStringLiteral("[A]\r\nrect=1;2;3;4;\r\nia=2;10;20;30;\r\nba=001007200\r\ntext=a\x0c\x0b"
                                "b\r\n[B]\r\ny=2\r\n"));
    auto readAll = [&](TSectionItemDatei& d) {
        try {
            d.ReadTRect(QStringLiteral("A"), QStringLiteral("rect"), QRect());
        } catch (const EConvertError&) {
        }
        std::vector<int32_t> ia;
        d.ReadIntegerArray(QStringLiteral("A"), QStringLiteral("ia"), ia);
        QByteArray ba;
        d.ReadByteArray(QStringLiteral("A"), QStringLiteral("ba"), ba);
        d.ReadText(QStringLiteral("A"), QStringLiteral("text"), QString());
        return d.ReadInteger(QStringLiteral("B"), QStringLiteral("y"), -1);
    };
    // Every prefix of a sound file, the odd lengths included.
    for (qsizetype n = 0; n <= sound.size(); ++n) {
        Store(file, sound.left(n));
        TSectionItemDatei d;
        d.SetDateiName(file);
        d.PrepareReading();
        const int64_t y = readAll(d);
        EXPECT_TRUE(y == -1 || y == 2) << n;
        if (n == sound.size()) {
            EXPECT_EQ(y, 2);
        }
    }
    // Random bytes, and random bytes behind a sound header.
    QRandomGenerator rng(20240229);
    for (int round = 0; round < 200; ++round) {
        QByteArray junk(int(rng.bounded(1, 600)), '\0');
        for (char& c : junk) c = char(rng.bounded(256));
        Store(file, round % 2 ? junk : WideFile(QStringLiteral("[A]\r\n")) + junk);
        TSectionItemDatei d;
        d.SetDateiName(file);
        d.PrepareReading();
        readAll(d);
    }
    // Damaged values of a sound file.
    Store(file, WideFile(QStringLiteral("[A]\r\nrect=1;x;3;4;\r\nia=2000000000;1;\r\nba=999001\r\n")));
    TSectionItemDatei d;
    d.SetDateiName(file);
    ASSERT_TRUE(d.PrepareReading());
    EXPECT_THROW(d.ReadTRect(QStringLiteral("A"), QStringLiteral("rect"), QRect()), EConvertError);
    std::vector<int32_t> ia{5};
    d.ReadIntegerArray(QStringLiteral("A"), QStringLiteral("ia"), ia);
    EXPECT_EQ(ia, std::vector<int32_t>{5});
    QByteArray ba;
    EXPECT_TRUE(d.ReadByteArray(QStringLiteral("A"), QStringLiteral("ba"), ba));
    EXPECT_EQ(ba.size(), 1000);
    EXPECT_EQ(ba.at(0), 1);
    EXPECT_EQ(ba.at(999), 0);
}

// A file an editor saved as UTF-16LE with a byte-order mark reads as the
// program's own; a rewrite of it has no mark.
TEST_F(SectionItemTest, AByteOrderMarkInFrontOfTheFirstLineIsRead) {
    const QString file = path(QStringLiteral("edited.prj"));
    Store(file, QByteArray("\xFF\xFE") + WideFile(QStringLiteral("[A]\r\nx=7\r\n")));
    {
        TSectionItemDatei d;
        d.SetDateiName(file);
        ASSERT_TRUE(d.PrepareReading());
        EXPECT_EQ(d.ReadInteger(QStringLiteral("A"), QStringLiteral("x"), -1), 7);
        d.ResetMode();
        ASSERT_TRUE(d.PrepareWriting());
        d.WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 8);
    }
    EXPECT_EQ(Contents(file), WideFile(QStringLiteral("[A]\r\nx=8\r\n")));
}

// A buffered reader takes a section's lines in place from its read buffer;
// an unbuffered one reads them one by one. Both give the same items, over
// block boundaries, long lines, odd line breaks, zero units and lines
// without "=".
TEST_F(SectionItemTest, ItemsReadInPlaceAreTheItemsReadLineByLine) {
    const QString breaks[] = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"),
                              QStringLiteral("\r\n\r\n")};
    QString lines;
    for (int i = 0; i < 3000; ++i) {
        const QString& br = breaks[i % 4];
        lines += QStringLiteral("[S%1]").arg(i) + br;
        lines += QStringLiteral("a=%1").arg(i) + br;
        if (i % 7 == 0) lines += QStringLiteral("noequals") + br;
        if (i % 11 == 0) lines += QStringLiteral("z=1") + QChar(0) + QStringLiteral("2") + br;
        if (i % 13 == 0) lines += QStringLiteral("b=") + QString(i * 37 % 9000, QChar(u'x')) + br;
        if (i == 1500) lines += QStringLiteral("b=") + QString(300 * 1024, QChar(u'y')) + br;
        lines += QStringLiteral("a=repeated") + br + QStringLiteral("c=%1").arg(i * 3);
        if (i != 2999) lines += br;
    }
    const QString file = path(QStringLiteral("inplace.prj"));
    Store(file, WideFile(lines));
    const QString items[] = {QStringLiteral("a"), QStringLiteral("noequals"), QStringLiteral("z"),
                             QStringLiteral("b"), QStringLiteral("c"),        QStringLiteral("missing")};
    const auto readAll = [&](bool buffered) {
        TSectionItemDatei d;
        d.SetDateiName(file);
        d.SetBuffered(buffered);
        EXPECT_TRUE(d.PrepareReading());
        QStringList values;
        for (int i = 0; i < 3000; ++i)
            for (const QString& item : items) values << d.ReadString(QStringLiteral("S%1").arg(i), item, "-");
        return values;
    };
    const QStringList inPlace = readAll(true);
    EXPECT_EQ(inPlace, readAll(false));
    EXPECT_EQ(inPlace.mid(6 * 1500, 6)[3].size(), 300 * 1024);
    EXPECT_EQ(inPlace.last(), QStringLiteral("-"));
    EXPECT_EQ(inPlace[inPlace.size() - 2], QStringLiteral("8997"));
}

namespace {
struct RecordingProgress : TSectionItemProgressWindow {
    QStringList calls;
    void Show() override { calls << "Show"; }
    void Hide(bool) override { calls << "Hide"; }
    void SetTitel(const QString& v) override { calls << "Titel:" + v; }
    void SetText1(const QString& v) override { calls << "Text1:" + v; }
    void SetText2(const QString&) override {}
    void SetMaxProgress(int64_t) override {}
    void SetProgress(int64_t) override {}
};

// Installs Progress as the progress window and Ticks as the clock (in
// milliseconds) for as long as it lives.
class ProgressAndClock {
public:
    ProgressAndClock(RecordingProgress& Progress, THighPerformanceTimer::TCounterSource Ticks) {
        TWindowLayerServices services;
        services.ProgressWindow = &Progress;
        SetWindowLayerServices(services);
        SetGlobalHighPerformanceTimer(new THighPerformanceTimer(true, std::move(Ticks), 1000));
    }
    ~ProgressAndClock() {
        SetWindowLayerServices({});
        SetGlobalHighPerformanceTimer(nullptr);
    }
    ProgressAndClock(const ProgressAndClock&) = delete;
    ProgressAndClock& operator=(const ProgressAndClock&) = delete;
};
}  // namespace

TEST_F(SectionItemTest, ProgressWindowShowsSectionsOnlyWhenAskedFor) {
    RecordingProgress progress;
    int64_t ticks = 1000;
    const ProgressAndClock installed(progress, [&ticks] { return ticks; });

    const QString file = path(QStringLiteral("p.prj"));
    TSectionItemDatei w;
    w.SetDateiName(file);
    ASSERT_TRUE(w.PrepareWriting());
    w.WriteInteger(QStringLiteral("Quiet"), QStringLiteral("x"), 1);
    w.ShowProgressBar_Mode = true;
    w.WriteInteger(QStringLiteral("One"), QStringLiteral("x"), 1);
    // Within a tenth of a second of the last one the window is not told.
    ticks += 99;
    w.WriteInteger(QStringLiteral("Skipped"), QStringLiteral("x"), 1);
    ticks += 1;
    w.WriteInteger(QStringLiteral("Two"), QStringLiteral("x"), 1);
    ApplicationIsShuttingDown = true;
    w.WriteInteger(QStringLiteral("Three"), QStringLiteral("x"), 1);
    ApplicationIsShuttingDown = false;
    ASSERT_TRUE(w.ResetMode());
    EXPECT_FALSE(w.ShowProgressBar_Mode);
    EXPECT_EQ(progress.calls, (QStringList{"Titel:Saving: p.prj", "Text1:Writing Section[One]", "Show",
                                           "Titel:Saving: p.prj", "Text1:Writing Section[Two]", "Hide"}));

    progress.calls.clear();
    TSectionItemDatei r;
    r.SetDateiName(file);
    ASSERT_TRUE(r.PrepareReading());
    r.ShowProgressBar_Mode = true;
    r.ReadInteger(QStringLiteral("Two"), QStringLiteral("x"), 0);
    ticks += 100;
    r.ReadInteger(QStringLiteral("One"), QStringLiteral("x"), 0);
    r.ResetMode();
    EXPECT_TRUE(progress.calls.contains("Text1:Searching section[Two]... (Adding[Quiet] to cache)"));
    EXPECT_FALSE(progress.calls.contains("Text1:Reading section[Two]..."));
    EXPECT_TRUE(progress.calls.contains("Text1:Reading cached section[One]..."));
    EXPECT_EQ(progress.calls.count("Show"), 1);
    EXPECT_EQ(progress.calls.last(), "Hide");
}

// A large file read section by section still shows its progress, but asks the
// clock for it about once per thousandth of the file, not once per section.
TEST_F(SectionItemTest, ReadingALargeFileAsksTheClockOncePerThousandth) {
    RecordingProgress progress;
    // Every reading of the clock finds a tenth of a second gone.
    int64_t ticks = 1000;
    int reads = 0;
    const ProgressAndClock installed(progress, [&] {
        ++reads;
        return ticks += 100;
    });
    constexpr int kSections = 5000;
    const QString file = path(QStringLiteral("large.prj"));
    Store(file, WideFile(ManySections(kSections)));

    TSectionItemDatei r;
    r.SetDateiName(file);
    ASSERT_TRUE(r.PrepareReading());
    r.ShowProgressBar_Mode = true;
    reads = 0;
    for (int i = 0; i < kSections; ++i)
        ASSERT_EQ(r.ReadInteger(QStringLiteral("S%1").arg(i), QStringLiteral("v"), -1), i);
    r.ResetMode();
    EXPECT_LE(reads, 2 * 1000 + 10);
    EXPECT_GE(progress.calls.count("Titel:Loading: large.prj"), 500);
}

// A writer left by an exception commits nothing: the target keeps its old
// contents and the incomplete temporary file is removed. A reset made in a
// handler, after the unwinding, commits as usual.
TEST_F(SectionItemTest, WriterUnwoundByAnExceptionDiscardsItsTemporaryFile) {
    const QString file = path(QStringLiteral("show.prj"));
    const QByteArray old = WideFile(QStringLiteral("[Old]\r\nx=1\r\n"));
    Store(file, old);
    try {
        TSectionItemDatei w;
        w.SetDateiName(file);
        ASSERT_TRUE(w.PrepareWriting());
        w.WriteInteger(QStringLiteral("New"), QStringLiteral("x"), 2);
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Contents(file), old);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("_Backup_Actual")));
    EXPECT_TRUE(g_boxes.isEmpty());
    const QStringList log = zeltest::LogCapture::Texts();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("saving ") + file + QStringLiteral(" was interrupted")));

    TSectionItemDatei w;
    w.SetDateiName(file);
    ASSERT_TRUE(w.PrepareWriting());
    try {
        w.WriteInteger(QStringLiteral("New"), QStringLiteral("x"), 3);
        throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
        EXPECT_TRUE(w.ResetMode());
    }
    EXPECT_EQ(Contents(file), WideFile(QStringLiteral("[New]\r\nx=3\r\n")));
}

// A save killed halfway never touches the target, and the next save works.
TEST_F(SectionItemTest, KilledSaveLeavesTheOldFile) {
    const QString file = path(QStringLiteral("show.prj"));
    const QByteArray old = WideFile(QStringLiteral("[Old]\r\nx=1\r\n"));
    Store(file, old);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TSectionItemDatei w;
        w.SetDateiName(file);
        if (!w.PrepareWriting()) ::_exit(1);
        for (int i = 0;; ++i) {
            w.WriteInteger(QStringLiteral("S%1").arg(i / 100), QStringLiteral("x"), i);
            if (i == 100000) {
                const char c = 1;
                [[maybe_unused]] const ssize_t n = ::write(ready[1], &c, 1);
            }
        }
    }
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(Contents(file), old);
    EXPECT_GT(QFileInfo(file + QStringLiteral("_Backup_Actual")).size(), 0);

    TSectionItemDatei w;
    w.SetDateiName(file);
    ASSERT_TRUE(w.PrepareWriting());
    w.WriteInteger(QStringLiteral("New"), QStringLiteral("x"), 2);
    EXPECT_TRUE(w.ResetMode());
    EXPECT_EQ(Contents(file), WideFile(QStringLiteral("[New]\r\nx=2\r\n")));
}

// The saved file keeps the permissions of the one it replaces, and a target
// that is a symbolic link is written through, the link staying a link.
TEST_F(SectionItemTest, SavingKeepsPermissionsAndWritesThroughLinks) {
    const QString file = path(QStringLiteral("real.prj"));
    const QString link = path(QStringLiteral("link.prj"));
    Store(file, "old");
    const QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                 QFileDevice::ReadGroup;
    QFile::setPermissions(file, permissions);
    ASSERT_TRUE(QFile::link(file, link));
    for (const QString& name : {file, link}) {
        SCOPED_TRACE(name.toStdString());
        TSectionItemDatei w;
        w.SetDateiName(name);
        ASSERT_TRUE(w.PrepareWriting());
        w.WriteString(QStringLiteral("S"), QStringLiteral("via"), QFileInfo(name).fileName());
        EXPECT_TRUE(w.ResetMode());
        EXPECT_EQ(Contents(file), WideFile(QStringLiteral("[S]\r\nvia=") + QFileInfo(name).fileName() + "\r\n"));
        EXPECT_EQ(QFileInfo(file).permissions(), permissions);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

// A disk that fills up during the save (a small file system of its own; needs
// the right to mount one) leaves the target as it was and says so.
TEST_F(SectionItemTest, FullFileSystemKeepsTheTarget) {
    const QString mountPoint = path(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH); });
    const QString file = mountPoint + QStringLiteral("/show.prj");
    const QByteArray old = WideFile(QStringLiteral("[Old]\r\nx=1\r\n"));
    Store(file, old);
    TSectionItemDatei w;
    w.SetDateiName(file);
    ASSERT_TRUE(w.PrepareWriting());
    for (int i = 0; i < 20000; ++i) w.WriteInteger(QStringLiteral("S%1").arg(i / 100), QStringLiteral("x"), i);
    EXPECT_FALSE(w.ResetMode());
    EXPECT_EQ(w.LastError(), QStringLiteral("disk full"));
    EXPECT_EQ(Contents(file), old);
    EXPECT_EQ(g_boxes.size(), 1);
    const QStringList log = zeltest::LogCapture::Texts();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(QStringLiteral("saving ") + file + QStringLiteral(" failed (disk full)")));
}

namespace {

// A file of many sections with what the item reader must take as it is:
// repeated item and section names, items without "=" or without a name,
// lone CR or LF and empty lines, sections without items, sections of more
// items than are looked up in place, long values, values that are integers
// or only look like them. RepeatAName: one section name comes again every
// 997 sections.
QString ManySectionsText(int Sections, bool RepeatAName = true) {
    const QString numbers[] = {QStringLiteral("0"),
                               QStringLiteral("-0"),
                               QStringLiteral("-42"),
                               QStringLiteral("007"),
                               QStringLiteral("999999999999999999"),
                               QStringLiteral("-999999999999999999"),
                               QStringLiteral("1234567890123456789"),
                               QStringLiteral("9223372036854775807"),
                               QStringLiteral("9223372036854775808"),
                               QStringLiteral("-9223372036854775808"),
                               QStringLiteral("+5"),
                               QStringLiteral(" 7"),
                               QStringLiteral("7 "),
                               QStringLiteral("12a"),
                               QStringLiteral("-"),
                               QString(),
                               QStringLiteral("1e3")};
    QRandomGenerator random(20261231);
    const QString breaks[] = {QStringLiteral("\r\n"), QStringLiteral("\r\n"), QStringLiteral("\r\n"),
                              QStringLiteral("\n"),   QStringLiteral("\r"),   QStringLiteral("\r\n\r\n")};
    QString text;
    for (int k = 0; k < Sections; ++k) {
        const auto lineBreak = [&] { return breaks[random.bounded(6)]; };
        text += QStringLiteral("[S%1]").arg(RepeatAName && k % 997 == 5 ? 5 : k) + lineBreak();
        const int shape = random.bounded(20);
        if (shape == 0) continue;  // no items
        if (shape == 1) {
            for (int i = 0; i < 40; ++i) text += QStringLiteral("x%1=%2").arg(i).arg(k * 100 + i) + lineBreak();
            continue;
        }
        text += QStringLiteral("a=%1").arg(k) + lineBreak();
        if (shape == 5) {
            text += QStringLiteral("n=") + numbers[k % std::size(numbers)] + lineBreak();
            text += QStringLiteral("m=%1").arg(-k) + lineBreak() + QStringLiteral("m=%1").arg(k + 1) + lineBreak();
        }
        if (shape < 6) text += QStringLiteral("dup=first%1").arg(k) + lineBreak();
        text += QStringLiteral("b=") + QString(shape == 2 ? 3000 + random.bounded(9000) : random.bounded(40), u'v') +
                lineBreak();
        if (shape < 6) text += QStringLiteral("dup=second") + lineBreak();
        if (shape == 3) text += QStringLiteral("plain") + lineBreak() + QStringLiteral("=nameless") + lineBreak();
        if (shape == 4) text += QStringLiteral("c=with=two") + lineBreak();
    }
    return text;
}

// What a reader answers for every section and item looked up, in the order
// a project's load asks: in file order, then a section that is not there,
// backwards, and in order again; then a fresh reader asking for the missing
// section first. ParsedAhead tells whether the first reader had the items
// parsed ahead.
QStringList ReadManySections(const QString& File, int Sections, const std::function<void()>& AfterOpen = {},
                             bool* ParsedAhead = nullptr) {
    const QString names[] = {
        QStringLiteral("a"),      QStringLiteral("b"),   QStringLiteral("c"),     QStringLiteral("dup"),
        QStringLiteral("x0"),     QStringLiteral("x35"), QStringLiteral("plain"), QString(),
        QStringLiteral("absent"), QStringLiteral("n"),   QStringLiteral("m")};
    QStringList out;
    const auto readSection = [&](TSectionItemDatei& Reader, int K) {
        const QString section = QStringLiteral("S%1").arg(K);
        QString line = section + QLatin1Char(':') + (Reader.FindSection(section) ? u'+' : u'-');
        for (const QString& name : names)
            line += QLatin1Char('|') + Reader.ReadString(section, name, QStringLiteral("~")) + QLatin1Char('#') +
                    QString::number(Reader.ReadInteger(section, name, -7));
        out += line;
    };
    {
        TSectionItemDatei reader;
        reader.SetDateiName(File);
        if (!reader.PrepareReading()) return {QStringLiteral("not read")};
        if (AfterOpen) AfterOpen();
        for (int k = 0; k < Sections; ++k) readSection(reader, k);
        // Parsing ahead begins with the first section loaded after the open.
        if (ParsedAhead) *ParsedAhead = reader.ParsingAhead();
        out += reader.FindSection(QStringLiteral("Missing")) ? QStringLiteral("missing found") : QString();
        for (int k = Sections - 1; k >= 0; --k) readSection(reader, k);
        for (int k = 0; k < Sections; ++k) readSection(reader, k);
    }
    TSectionItemDatei reader;
    reader.SetDateiName(File);
    if (!reader.PrepareReading()) return out;
    out += reader.FindSection(QStringLiteral("Missing")) ? QStringLiteral("missing found") : QString();
    for (int k = 0; k < Sections; ++k) readSection(reader, k);
    return out;
}

}  // namespace

// A large file's sections parsed ahead on the parser's thread, and the
// headers a long scan has found by threads, answer every lookup as the
// reader's own parse and scan do, across the threads' windows and parts, for
// a zero unit in a value or in a header, a stray odd byte at the end, a
// header longer than the finder takes, a last line without a line end and a
// section longer than a window.
TEST_F(SectionItemTest, SectionsParsedAheadAnswerAsTheReaderItself) {
    constexpr int kSections = 9000;
    const QString text = ManySectionsText(kSections);
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"plain", WideFile(text)},
        {"zero unit", WideFile(text.left(text.size() / 2) + QChar(0) + text.mid(text.size() / 2))},
        {"odd byte", WideFile(text) + QByteArray(1, 'x')},
        {"zero unit in a header", WideFile(text.left(text.size() / 2) + QStringLiteral("\r\n[Z") + QChar(0) +
                                           QStringLiteral("ero]\r\n") + text.mid(text.size() / 2))},
        {"long header", WideFile(text.left(text.size() / 2) + QStringLiteral("\r\n[") + QString(40000, u'H') +
                                 QStringLiteral("]\r\n") + text.mid(text.size() / 2))},
        {"no last line end", WideFile(text + QStringLiteral("[S%1]\r\na=last").arg(kSections))},
        {"long section", WideFile(text.left(text.size() / 3) + QStringLiteral("[Long]\r\nv=") + QString(600000, u'L') +
                                  QStringLiteral("\r\n") + text.mid(text.size() / 3))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = path(QStringLiteral("many.prj"));
        Store(file, c.Bytes);
        ASSERT_GT(c.Bytes.size(), 4 << 20);
        TSectionItemDatei::ParseAheadFileSize = std::numeric_limits<int64_t>::max();
        const QStringList own = ReadManySections(file, kSections + 1);
        TSectionItemDatei::ParseAheadFileSize = 0;
        const QStringList ahead = ReadManySections(file, kSections + 1);
        ASSERT_EQ(own.size(), ahead.size());
        for (qsizetype i = 0; i < own.size(); ++i) ASSERT_EQ(own[i], ahead[i]) << "line " << i;
    }
}

// A file put in the place of the one being read (renamed over it) is not
// read by the threads: the reader's answers stay those of its own file.
TEST_F(SectionItemTest, ThreadsReadNoFilePutInThePlaceOfTheOneRead) {
    constexpr int kSections = 9000;
    const QString file = path(QStringLiteral("many.prj"));
    const QString other = path(QStringLiteral("other.prj"));
    const QString text = ManySectionsText(kSections);
    Store(file, WideFile(text));
    QString changed = text;
    changed.replace(QStringLiteral("[S"), QStringLiteral("[T"));
    TSectionItemDatei::ParseAheadFileSize = std::numeric_limits<int64_t>::max();
    const QStringList own = ReadManySections(file, kSections);
    TSectionItemDatei::ParseAheadFileSize = 0;
    const QStringList ahead = ReadManySections(file, kSections, [&] {
        Store(other, WideFile(changed));
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QFile::rename(other, file));
    });
    // The second reader of the sequence opens the file put in its place.
    ASSERT_EQ(own.size(), ahead.size());
    const qsizetype firstReader = 3 * kSections + 1;
    for (qsizetype i = 0; i < firstReader; ++i) ASSERT_EQ(own[i], ahead[i]) << "line " << i;
}

namespace {

// What a fresh reader showing its progress answers when it first reads the
// sections Before and then one the file lacks (a scan over every header
// behind them), then every section in order and backwards, and Before
// again; ClockReads counted, ReadsForMissing is what the missing one added.
QStringList ReadAfterAMissingSection(const QString& File, const QStringList& Before, int Sections,
                                     const int& ClockReads, int& ReadsForMissing) {
    QStringList out;
    TSectionItemDatei reader;
    reader.SetDateiName(File);
    if (!reader.PrepareReading()) return {QStringLiteral("not read")};
    reader.ShowProgressBar_Mode = true;
    const auto readSection = [&](const QString& Section) {
        out += Section + QLatin1Char(':') + (reader.FindSection(Section) ? u'+' : u'-') + QLatin1Char('|') +
               reader.ReadString(Section, QStringLiteral("a"), QStringLiteral("~")) + QLatin1Char('|') +
               reader.ReadString(Section, QStringLiteral("x35"), QStringLiteral("~"));
    };
    for (const QString& section : Before) readSection(section);
    const int readsBefore = ClockReads;
    readSection(QStringLiteral("Missing"));
    ReadsForMissing = ClockReads - readsBefore;
    for (int k = 0; k < Sections; ++k) readSection(QStringLiteral("S%1").arg(k));
    for (int k = Sections - 1; k >= 0; --k) readSection(QStringLiteral("S%1").arg(k));
    for (const QString& section : Before) readSection(section);
    return out;
}

}  // namespace

// The headers of a large file found ahead of its reader (as a project's open
// has them found) answer every lookup as the reader's own scan does: after
// sections read first, one of whose names a later header repeats, with a
// zero unit in a value or in a header, a stray odd byte, a long header, a
// last line without a line end, a file that has the section asked for
// after all, names never repeated or one repeated a thousand headers on, and
// a file rewritten after the finder began. The reader that takes them asks the clock for its progress
// once or twice, not once per thousandth of the file.
TEST_F(SectionItemTest, HeadersFoundAheadAnswerAsTheReadersOwnScan) {
    constexpr int kSections = 9000;
    const QString text = ManySectionsText(kSections);
    const QString unique = ManySectionsText(kSections, false);
    const QString front = QStringLiteral("[Front]\r\na=first\r\n[Next]\r\na=next\r\n");
    const struct {
        const char* Name;
        QByteArray Bytes;
        QStringList Before;
        bool Taken;
    } cases[] = {
        {"plain", WideFile(text), {}, true},
        {"after sections read", WideFile(front + text), {QStringLiteral("Front"), QStringLiteral("Next")}, true},
        {"a read name repeated",
         WideFile(front + text + QStringLiteral("[Front]\r\na=second\r\n")),
         {QStringLiteral("Front"), QStringLiteral("Next")},
         false},
        {"section there after all", WideFile(text + QStringLiteral("[Missing]\r\na=found\r\n")), {}, false},
        {"zero unit", WideFile(text.left(text.size() / 2) + QChar(0) + text.mid(text.size() / 2)), {}, true},
        {"odd byte", WideFile(text) + QByteArray(1, 'x'), {}, false},
        {"zero unit in a header",
         WideFile(text.left(text.size() / 2) + QStringLiteral("\r\n[Z") + QChar(0) + QStringLiteral("ero]\r\n") +
                  text.mid(text.size() / 2)),
         {},
         false},
        {"long header",
         WideFile(text.left(text.size() / 2) + QStringLiteral("\r\n[") + QString(40000, u'H') +
                  QStringLiteral("]\r\n") + text.mid(text.size() / 2)),
         {},
         true},
        {"no last line end", WideFile(text + QStringLiteral("[S%1]\r\na=last").arg(kSections)), {}, true},
        {"no name repeated", WideFile(unique), {}, true},
        {"after sections read, no name repeated",
         WideFile(front + unique),
         {QStringLiteral("Front"), QStringLiteral("Next")},
         true},
        {"only a read name repeated",
         WideFile(front + unique + QStringLiteral("[Next]\r\na=again\r\n")),
         {QStringLiteral("Front"), QStringLiteral("Next")},
         false},
        {"a name repeated in the first part",
         WideFile(unique.left(unique.size() / 8) + QStringLiteral("\r\n[S3]\r\na=again\r\n") +
                  unique.mid(unique.size() / 8)),
         {},
         true},
    };
    RecordingProgress progress;
    int64_t ticks = 1000;
    int clockReads = 0;
    const ProgressAndClock installed(progress, [&] {
        ++clockReads;
        return ticks += 100;
    });
    const QString file = path(QStringLiteral("many.prj"));
    int readsForMissing = 0;
    const auto read = [&](const QStringList& Before) {
        return ReadAfterAMissingSection(file, Before, kSections + 1, clockReads, readsForMissing);
    };
    const auto compare = [&](const QStringList& Own, const QStringList& Ahead) {
        ASSERT_EQ(Own.size(), Ahead.size());
        for (qsizetype i = 0; i < Own.size(); ++i) ASSERT_EQ(Own[i], Ahead[i]) << "line " << i;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Store(file, c.Bytes);
        ASSERT_GT(c.Bytes.size(), 4 << 20);
        const QStringList own = read(c.Before);
        TSectionItemDatei::BeginFindingHeaders(file);
        const QStringList ahead = read(c.Before);
        TSectionItemDatei::EndFindingHeaders();
        compare(own, ahead);
        EXPECT_EQ(readsForMissing <= 4, c.Taken) << readsForMissing;
    }

    // Rewritten in place (same size, new names) after the finder began,
    // most likely after it ended.
    SCOPED_TRACE("rewritten");
    QString renamed = text;
    renamed.replace(QStringLiteral("[S1"), QStringLiteral("[T1"));
    Store(file, WideFile(text));
    TSectionItemDatei::BeginFindingHeaders(file);
    QThread::msleep(200);
    Store(file, WideFile(renamed));
    const QStringList ahead = read({});
    TSectionItemDatei::EndFindingHeaders();
    compare(read({}), ahead);
}

// A file of a few megabytes, below the size parsed ahead, has its headers
// found ahead as well: its reader takes them in place of its own scan, and
// they answer as that scan does (the name repeated in every part of the
// file included).
TEST_F(SectionItemTest, HeadersOfAFileOfAFewMegabytesAreFoundAhead) {
    constexpr int kSections = 4000;
    const QByteArray bytes = WideFile(ManySectionsText(kSections));
    ASSERT_GT(bytes.size(), TSectionItemDatei::FindHeadersAheadFileSize);
    ASSERT_LT(bytes.size(), TSectionItemDatei::ParseAheadFileSize);
    RecordingProgress progress;
    int64_t ticks = 1000;
    int clockReads = 0;
    const ProgressAndClock installed(progress, [&] {
        ++clockReads;
        return ticks += 100;
    });
    const QString file = path(QStringLiteral("few.prj"));
    Store(file, bytes);
    int readsForMissing = 0;
    const QStringList own = ReadAfterAMissingSection(file, {}, kSections, clockReads, readsForMissing);
    EXPECT_GT(readsForMissing, 4) << "the reader's own scan";
    TSectionItemDatei::BeginFindingHeaders(file);
    const QStringList ahead = ReadAfterAMissingSection(file, {}, kSections, clockReads, readsForMissing);
    TSectionItemDatei::EndFindingHeaders();
    EXPECT_LE(readsForMissing, 4) << "the headers found ahead";
    EXPECT_EQ(own, ahead);

    // Filed in the table made at start-up for the first large file (room
    // for more headers than this one holds), they answer the same.
    TSectionItemDatei::MakeHeaderTableAhead();
    TSectionItemDatei::BeginFindingHeaders(file);
    const QStringList madeAhead = ReadAfterAMissingSection(file, {}, kSections, clockReads, readsForMissing);
    TSectionItemDatei::EndFindingHeaders();
    EXPECT_LE(readsForMissing, 4) << "the headers found ahead, in the table made ahead";
    EXPECT_EQ(own, madeAhead);
}

// A project's open has the items of a file of a few megabytes, too small for
// its reader to parse ahead itself, parsed ahead from the start of the open:
// its reader takes them and answers as its own parse does, also for a zero
// unit in a value and a byte-order mark in front. A file put in the place of
// the one begun (renamed over it, or rewritten in place) is read by the
// reader itself.
TEST_F(SectionItemTest, AnOpenHasTheItemsOfAFileOfAFewMegabytesParsedAhead) {
    constexpr int kSections = 4000;
    const QString text = ManySectionsText(kSections);
    QString renamed = text;
    renamed.replace(QStringLiteral("[S1"), QStringLiteral("[T1"));
    const QString file = path(QStringLiteral("few.prj"));
    const QString other = path(QStringLiteral("other.prj"));
    const struct {
        const char* Name;
        QByteArray Bytes;
        // Put in the place of the file after the parser began.
        QByteArray Replacement;
        bool InPlace;
    } cases[] = {
        {"plain", WideFile(text), {}, false},
        {"zero unit", WideFile(text.left(text.size() / 2) + QChar(0) + text.mid(text.size() / 2)), {}, false},
        {"byte-order mark", WideFile(QChar(0xFEFF) + text), {}, false},
        // Longer than a window and its tail: the reader reads it, the
        // parser goes on behind it in its batches filled again.
        {"long section",
         WideFile(text.left(text.size() / 3) + QStringLiteral("\r\n[Long]\r\nv=") + QString(300000, u'L') +
                  QStringLiteral("\r\nw=1\r\n") + text.mid(text.size() / 3)),
         {},
         false},
        {"renamed over", WideFile(text), WideFile(renamed), false},
        {"rewritten in place", WideFile(text), WideFile(renamed), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Store(file, c.Replacement.isEmpty() ? c.Bytes : c.Replacement);
        ASSERT_GT(c.Bytes.size(), TSectionItemDatei::FindHeadersAheadFileSize);
        ASSERT_LT(c.Bytes.size(), TSectionItemDatei::ParseAheadFileSize);
        bool parsedAhead = true;
        const QStringList own = ReadManySections(file, kSections + 1, {}, &parsedAhead);
        EXPECT_FALSE(parsedAhead) << "a reader of its own";

        Store(file, c.Bytes);
        std::atomic<bool> found{false};
        TSectionItemDatei::BeginFindingHeaders(file, [&] { found.store(true); });
        for (int i = 0; i < 500 && !found.load(); ++i) QThread::msleep(10);
        if (!c.Replacement.isEmpty()) {
            if (c.InPlace) {
                QThread::msleep(20);
                Store(file, c.Replacement);
            } else {
                Store(other, c.Replacement);
                ASSERT_TRUE(QFile::remove(file));
                ASSERT_TRUE(QFile::rename(other, file));
            }
        }
        const QStringList ahead = ReadManySections(file, kSections + 1, {}, &parsedAhead);
        TSectionItemDatei::EndFindingHeaders();
        EXPECT_EQ(parsedAhead, c.Replacement.isEmpty());
        ASSERT_EQ(own.size(), ahead.size());
        for (qsizetype i = 0; i < own.size(); ++i) ASSERT_EQ(own[i], ahead[i]) << "line " << i;
    }
}

// A release handed over while an earlier one still runs is queued, not
// waited for: the reader closing a file goes on at once. Releases run in
// order, Wait waits for all of them, and what a release holds is freed on
// the release thread.
TEST(ReaderReleaseTest, HandingOverNeverWaitsForAnEarlierRelease) {
    SectionItemFile::TReaderRelease release;
    std::timed_mutex held;
    std::unique_lock hold(held);
    std::vector<int> order;
    std::atomic<bool> firstDone{false};
    struct TFreedOn {
        std::thread::id* Where;
        ~TFreedOn() {
            if (Where) *Where = std::this_thread::get_id();
        }
    };
    std::thread::id freedOn;
    release.Start([&] {
        const bool got = held.try_lock_for(std::chrono::seconds(2));
        order.push_back(1);
        firstDone.store(true);
        if (got) held.unlock();
    });
    release.Start([&, freed = std::unique_ptr<TFreedOn>(new TFreedOn{&freedOn})] { order.push_back(2); });
    EXPECT_FALSE(firstDone.load()) << "the second release waited for the first";
    hold.unlock();
    release.Wait();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_NE(freedOn, std::this_thread::get_id());
    EXPECT_NE(freedOn, std::thread::id());
}

// A release runs a while after it was handed over; one waited for, or one
// still pending when the release keeper ends, runs at once (with a delay of
// an hour, a wait that did not hurry it would outlast the test).
TEST(ReaderReleaseTest, AWaitOrTheEndRunsADelayedReleaseAtOnce) {
    std::atomic<int> ran{0};
    {
        SectionItemFile::TReaderRelease release(std::chrono::hours(1));
        release.Start([&] { ran.fetch_add(1); });
        release.Start([&] { ran.fetch_add(1); });
        release.Wait();
        EXPECT_EQ(ran.load(), 2);
        release.Start([&] { ran.fetch_add(1); });
    }
    EXPECT_EQ(ran.load(), 3) << "the pending release was dropped at the end";
}

// What the open asks to run once the headers are found runs once, after the
// finders are done, and at once for a file left to the reader's own scan.
// The reader that takes the headers does not wait for it (here it runs
// until that reader is done); the open's end does.
TEST_F(SectionItemTest, WorkAfterTheHeadersRunsOnceTheFindersAreDone) {
    const QString file = path(QStringLiteral("then.prj"));
    for (const int sections : {4000, 20}) {
        SCOPED_TRACE(sections);
        Store(file, WideFile(ManySectionsText(sections)));
        std::atomic<int> runs{0};
        std::atomic<bool> readerWaited{false};
        std::timed_mutex reading;
        std::unique_lock readingHeld(reading);
        TSectionItemDatei::BeginFindingHeaders(file, [&] {
            if (sections > 20) {
                if (reading.try_lock_for(std::chrono::seconds(5)))
                    reading.unlock();
                else
                    readerWaited.store(true);
            }
            runs.fetch_add(1);
        });
        TSectionItemDatei reader;
        reader.SetDateiName(file);
        ASSERT_TRUE(reader.PrepareReading());
        EXPECT_FALSE(reader.FindSection(QStringLiteral("Missing")));
        readingHeld.unlock();
        TSectionItemDatei::EndFindingHeaders();
        EXPECT_EQ(runs.load(), 1);
        EXPECT_FALSE(readerWaited.load()) << "the reader waited for the work";
    }
}

// Texts share the blocks they were read into, yet each behaves as a string of
// its own: terminated, unchanged by a change of its neighbours, changeable in
// place once it is the last of its block, and alive after the reader is gone.
TEST_F(SectionItemTest, TextsReadIntoSharedBlocksStayStringsOfTheirOwn) {
    {
        TSharedTextBlocks Blocks;
        std::vector<QString> Made;
        std::vector<QString> Expected;
        // Enough texts to fill several blocks of every size, with texts at
        // and beyond the longest shared one.
        for (int i = 0; i < 6000; ++i) {
            const QString Text = i % 997 == 0   ? QString(TSharedTextBlocks::LongestSharedText + i % 2, QChar('x'))
                                 : i % 500 == 0 ? QString(TSharedTextBlocks::LongestSharedText, QChar('y'))
                                                : QStringLiteral("C%1").arg(i);
            Made.push_back(Blocks.Make(Text));
            Expected.push_back(Text);
        }
        EXPECT_TRUE(Blocks.Make(QStringView()).isNull());
        EXPECT_FALSE(Blocks.Make(QStringView(u"")).isNull());
        Blocks.Release();
        for (size_t i = 0; i < Made.size(); ++i) {
            ASSERT_EQ(Made[i], Expected[i]) << i;
            ASSERT_EQ(Made[i].utf16()[Made[i].size()], 0) << i;
        }
        // A change copies a text that shares its block: the neighbours stay.
        Made[1].append(QStringLiteral("-changed"));
        Made[2][0] = QChar('D');
        Made[3].resize(1);
        EXPECT_EQ(Made[1], QStringLiteral("C1-changed"));
        EXPECT_EQ(Made[2], QStringLiteral("D2"));
        EXPECT_EQ(Made[3], QStringLiteral("C"));
        for (size_t i = 4; i < 20; ++i) EXPECT_EQ(Made[i], Expected[i]);
        // The last text of its block grows over the room its neighbours left.
        QString Last = Made[10];
        Made.clear();
        Last.append(QString(40, QChar('z')));
        EXPECT_EQ(Last, QStringLiteral("C10") + QString(40, QChar('z')));
        EXPECT_EQ(Last.utf16()[Last.size()], 0);
    }
    {
        // Blocks gone without a release leave their texts as the last ones
        // of their block, too: a text grows in place.
        QString Only;
        {
            TSharedTextBlocks Blocks;
            Only = Blocks.Make(QStringView(u"abc"));
        }
        const QChar* Before = Only.constData();
        Only.append(QChar('d'));
        EXPECT_EQ(Only, QStringLiteral("abcd"));
        EXPECT_EQ(Only.constData(), Before);
    }

    const QString file = path(QStringLiteral("texts.txt"));
    Store(file, WideFile(QStringLiteral("[A]\r\nt=first\r\ns=second\r\nu=\r\n[B]\r\nt=third\r\n")));
    QString First, Second, Empty, Third;
    {
        TSectionItemDatei Reader;
        Reader.SetDateiName(file);
        ASSERT_TRUE(Reader.SetMode(pdmReading));
        First = Reader.ReadText(QStringLiteral("A"), QStringLiteral("t"), QString());
        Second = Reader.ReadString(QStringLiteral("A"), QStringLiteral("s"), QString());
        Empty = Reader.ReadText(QStringLiteral("A"), QStringLiteral("u"), QStringLiteral("<default>"));
        Third = Reader.ReadText(QStringLiteral("B"), QStringLiteral("t"), QString());
    }
    EXPECT_EQ(First, QStringLiteral("first"));
    EXPECT_EQ(Second, QStringLiteral("second"));
    EXPECT_TRUE(Empty.isEmpty());
    EXPECT_FALSE(Empty.isNull());
    EXPECT_EQ(Third, QStringLiteral("third"));
}

// Items read together answer as each read alone: present, missing, repeated
// and non-numeric items, sections small and large (whose names share bits of
// the section's mask), asked for by the string the section was found by and
// by another one; a writer reads nothing.
TEST_F(SectionItemTest, ItemsReadTogetherAnswerAsEachReadAlone) {
    QString many;
    for (int i = 0; i < 40; ++i) many += QStringLiteral("item%1=%2\r\n").arg(i).arg(i * 3);
    const QString file = path(QStringLiteral("together.prj"));
    Store(file, WideFile(QStringLiteral("[Cmd]\r\nType=9\r\nCommandGUID=12\r\nAddress=x1\r\nID=C\x0c\x0b"
                                        "7\r\nStartTime=-5\r\nID=second\r\nDuration=99999999999999999999\r\n"
                                        "[Many]\r\n") +
                         many + QStringLiteral("Type=8\r\nitem3=repeated\r\n[Empty]\r\n")));
    const TSectionItemDatei::TItemNames names{u"Type",  u"CommandGUID", u"Address", u"ID",
                                              u"item3", u"item39",      u"Missing", u"Duration"};
    const QString list[] = {QStringLiteral("Type"),    QStringLiteral("CommandGUID"), QStringLiteral("Address"),
                            QStringLiteral("ID"),      QStringLiteral("item3"),       QStringLiteral("item39"),
                            QStringLiteral("Missing"), QStringLiteral("Duration")};
    TSectionItemDatei reader;
    reader.SetDateiName(file);
    ASSERT_TRUE(reader.PrepareReading());
    for (const QString& name : {QStringLiteral("Cmd"), QStringLiteral("Many"), QStringLiteral("Empty")}) {
        for (const bool current : {true, false}) {
            SCOPED_TRACE((name + (current ? " as found" : " by another string")).toStdString());
            const QString section = current ? name : QString(name.constData(), name.size());
            ASSERT_TRUE(reader.FindSection(name));
            int64_t together[8];
            std::fill(std::begin(together), std::end(together), -7);
            const uint32_t read = reader.ReadIntegers(section, names, together);
            QString texts[8];
            reader.ReadTexts(section, names, texts);
            for (size_t i = 0; i < 8; ++i) {
                SCOPED_TRACE(list[i].toStdString());
                const int64_t alone = reader.ReadInteger(section, list[i], -7);
                EXPECT_EQ(together[i], alone);
                // Read: stored as a valid number (the values differ from the default).
                const bool stored = alone != -7;
                EXPECT_EQ((read >> i) & 1, uint32_t(stored));
                EXPECT_EQ(texts[i], reader.ReadText(section, list[i], QString()));
            }
        }
    }
    EXPECT_THROW(TSectionItemDatei::TItemNames({u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i"}),
                 std::length_error);
    reader.ResetMode();

    TSectionItemDatei writer;
    writer.SetDateiName(path(QStringLiteral("written.prj")));
    ASSERT_TRUE(writer.PrepareWriting());
    int64_t values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(writer.ReadIntegers(QStringLiteral("Cmd"), names, values), 0u);
    EXPECT_EQ(values[7], 8);
    writer.ResetMode();
}
