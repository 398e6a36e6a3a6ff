#include "project/Datei_Stream.h"

#include "foundation/Global_Log.h"
#include "services/WindowLayerServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList loggedTexts() { return zeltest::LogCapture::Texts(); }

QStringList g_streamBoxes;
void CaptureStreamBox(const QString& Text, const QString& Caption, int TimeOut) {
    g_streamBoxes.append(Caption + QStringLiteral("|") + Text + QStringLiteral("|") + QString::number(TimeOut));
}

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        zeltest::LogCapture::Clear();
        g_streamBoxes.clear();
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
        SetWindowLayerServices({.MessageBoxOK = &CaptureStreamBox});
    }
    void TearDown() override {
        SetGlobalLogCallback(nullptr);
        SetWindowLayerServices({});
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString fileWith(const QByteArray& bytes, const QString& name = QStringLiteral("data.bin")) const {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path(name);
    }
    static QByteArray contents(const QString& file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    bool logged(const QString& part) const {
        for (const QString& line : loggedTexts())
            if (line.contains(part)) return true;
        return false;
    }
    QTemporaryDir dir;
};

QByteArray StreamUtf16(const QString& s) { return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2); }

}  // namespace

// Every typed value lands in the file byte by byte as the format says and reads back.
TEST_F(FileStreamTest, TypedValuesRoundTripWithExactLayout) {
    const QString file = path(QStringLiteral("typed.bin"));
    const double pi = 3.141592653589793;
    {
        TQMXFileStream s(file, fmCreate);
        ASSERT_TRUE(s.IsOpen());
        s.WriteShortInt(-2);
        s.WriteByte(0xFE);
        s.WriteSmallInt(-300);
        s.WriteWord(0xBEEF);
        s.WriteInteger(0x01020304);
        s.WriteInt64(-2);
        s.WriteFloat(pi);
        s.WriteBoolean(true);
        s.WriteBoolean(false);
        s.WriteString(QStringLiteral("a\u00e4"));
        s.WriteString(QString());
        s.WriteByteArray(QByteArray("\x00\x7f", 2));
        s.WriteIndexString(QStringLiteral("Head"));
        EXPECT_TRUE(s.IsDirty());
    }
    QByteArray expected;
    expected += QByteArray::fromHex(
        "fe"
        "fe"
        "d4fe"
        "efbe"
        "04030201"
        "feffffffffffffff");
    const double piCopy = pi;
    expected += QByteArray(reinterpret_cast<const char*>(&piCopy), 8);
    expected += QByteArray::fromHex(
        "01"
        "00"
        "02000000"
        "6100e400"
        "00000000"
        "02000000"
        "007f");
    const int32_t indexPos = int32_t(expected.size() + 4);
    expected += QByteArray(reinterpret_cast<const char*>(&indexPos), 4);
    expected += QByteArray::fromHex("04000000") + StreamUtf16(QStringLiteral("Head"));
    EXPECT_EQ(contents(file).toHex(), expected.toHex());

    TQMXFileStream r(file, fmOpenRead);
    ASSERT_TRUE(r.IsOpen());
    EXPECT_TRUE(r.IsReadOnly());
    EXPECT_EQ(r.ReadShortInt(), -2);
    EXPECT_EQ(r.ReadByte(), 0xFE);
    EXPECT_EQ(r.ReadSmallInt(), -300);
    EXPECT_EQ(r.ReadWord(), 0xBEEF);
    EXPECT_EQ(r.ReadInteger(), 0x01020304);
    EXPECT_EQ(r.ReadInt64(), -2);
    EXPECT_EQ(r.ReadFloat(), pi);
    EXPECT_TRUE(r.ReadBoolean());
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_EQ(r.ReadString(), QStringLiteral("a\u00e4"));
    EXPECT_EQ(r.ReadString(), QString());
    QByteArray bytes("junk");
    r.ReadByteArray(bytes);
    EXPECT_EQ(bytes, QByteArray("\x00\x7f", 2));
    EXPECT_TRUE(r.ReadIndexString(QStringLiteral("hEAD")));
    EXPECT_EQ(r.Position(), r.Size());
    EXPECT_TRUE(loggedTexts().isEmpty()) << loggedTexts().join('\n').toStdString();
}

TEST_F(FileStreamTest, AnyNonZeroByteReadsAsTrue) {
    TQMXFileStream r(fileWith(QByteArray::fromHex("ff02")), fmOpenRead);
    EXPECT_TRUE(r.ReadBoolean());
    EXPECT_TRUE(r.ReadBoolean());
}

// Counts read from a damaged file are checked against what is left before
// anything is allocated; the answer is empty and the position stays behind the count.
TEST_F(FileStreamTest, DamagedCountsGiveEmptyResultsWithoutAllocating) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool isString;
        bool expectLog;
    };
    const Case cases[] = {
        {"string count 5 with 9 bytes left", QByteArray::fromHex("05000000") + QByteArray(9, 'x'), true, true},
        {"string count negative", QByteArray::fromHex("feffffff") + QByteArray(8, 'x'), true, true},
        {"string count huge", QByteArray::fromHex("ffffff7f") + QByteArray(8, 'x'), true, true},
        {"byte array count negative", QByteArray::fromHex("ffffffff") + QByteArray(8, 'x'), false, true},
        {"byte array count huge", QByteArray::fromHex("ffffff7f") + QByteArray(8, 'x'), false, true},
        {"byte array count one past the end", QByteArray::fromHex("09000000") + QByteArray(8, 'x'), false, true},
        {"count itself cut short", QByteArray::fromHex("0500"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zeltest::LogCapture::Clear();
        TQMXFileStream r(fileWith(c.bytes), fmOpenRead);
        if (c.isString) {
            EXPECT_EQ(r.ReadString(), QString());
        } else {
            QByteArray value("old");
            r.ReadByteArray(value);
            EXPECT_TRUE(value.isEmpty());
        }
        EXPECT_EQ(r.Position(), std::min<int64_t>(4, c.bytes.size()));
        EXPECT_EQ(!loggedTexts().isEmpty(), c.expectLog);
    }
}

TEST_F(FileStreamTest, ShortFixedReadsAreLoggedAndAnswerZero) {
    TQMXFileStream r(fileWith(QByteArray::fromHex("0102")), fmOpenRead);
    EXPECT_EQ(r.ReadInt64(), 0);
    EXPECT_TRUE(logged(QStringLiteral("ERROR: Returned 2 of 8 bytes (Actual Position: 2  Size: 2)")));
    EXPECT_EQ(r.ReadInteger(), 0);
    EXPECT_EQ(r.ReadFloat(), 0.0);
    EXPECT_FALSE(r.ReadBoolean());
}

TEST_F(FileStreamTest, IndexStringChecksItsPosition) {
    const QString file = path(QStringLiteral("index.bin"));
    {
        TQMXFileStream s(file, fmCreate);
        s.WriteIndexString(QStringLiteral("ZEL Commands"));
    }
    EXPECT_EQ(contents(file).left(4), QByteArray::fromHex("04000000"));

    TQMXFileStream other(fileWith(QByteArray(10, '\0') + contents(file), QStringLiteral("shifted.bin")), fmOpenRead);
    other.SetPosition(10);
    EXPECT_FALSE(other.ReadIndexString(QStringLiteral("ZEL Commands")));
    EXPECT_EQ(g_streamBoxes, QStringList{QStringLiteral("TQMXFileStream error|ReadIndexString failed|20000")});

    TQMXFileStream same(file, fmOpenRead);
    EXPECT_FALSE(same.ReadIndexString(QStringLiteral("Other text")));
    EXPECT_EQ(g_streamBoxes.size(), 1);
}

TEST_F(FileStreamTest, MissingFileStaysClosedAndClosedStreamRaises) {
    TQMXFileStream s(path(QStringLiteral("missing.bin")), fmOpenRead | fmShareDenyWrite);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.Mode(), fmOpenRead);
    EXPECT_TRUE(
        logged(QStringLiteral("Create(") + path(QStringLiteral("missing.bin")) + QStringLiteral(") exception: ")));
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.ReadInt64(), 0);
    EXPECT_EQ(s.ReadString(), QString());
    EXPECT_THROW(s.WriteInteger(1), EQMXFileStreamError);
    EXPECT_THROW(s.ReadByte(), EQMXFileStreamError);
    EXPECT_THROW(s.Size(), EQMXFileStreamError);

    // A directory is no file.
    TQMXFileStream d(dir.path(), fmOpenRead);
    EXPECT_FALSE(d.IsOpen());
}

TEST_F(FileStreamTest, ModeWordIsMaskedAndMapped) {
    const QString file = fileWith("x");
    const struct {
        uint16_t given;
        uint16_t stored;
    } cases[] = {
        {fmOpenRead, 0}, {fmOpenWrite | fmShareExclusive, 1},    {fmOpenReadWrite | fmShareDenyNone, 2}, {3, 2},
        {0xFF01, 2},     {fmCreate | fmShareExclusive, fmCreate}};
    for (const auto& c : cases) {
        TQMXFileStream s(file, c.given);
        EXPECT_EQ(s.Mode(), c.stored) << c.given;
        EXPECT_EQ(s.IsReadOnly(), c.stored == 0);
    }
}

// The file is held exclusively: a second stream cannot open it (a read/write
// open falls back to read only and still fails), and a create never empties it.
TEST_F(FileStreamTest, FileIsHeldWithoutSharing) {
    const QString file = fileWith("keep");
    auto holder = std::make_unique<TQMXFileStream>(file, fmOpenRead);
    ASSERT_TRUE(holder->IsOpen());

    TQMXFileStream second(file, fmOpenReadWrite);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.Mode(), fmOpenRead);
    EXPECT_TRUE(second.IsReadOnly());
    EXPECT_TRUE(logged(QStringLiteral("Open [") + file + QStringLiteral("] failed -> Retry with ReadOnly-rights...")));

    TQMXFileStream create(file, fmCreate);
    EXPECT_FALSE(create.IsOpen());
    EXPECT_EQ(contents(file), QByteArray("keep"));

    holder.reset();
    second.Open();
    EXPECT_TRUE(second.IsOpen());
}

TEST_F(FileStreamTest, ReadOnlyFileFallsBackToReadMode) {
    if (::geteuid() == 0) GTEST_SKIP() << "root can write read-only files";
    const QString file = fileWith("ro");
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    TQMXFileStream s(file, fmOpenReadWrite);
    EXPECT_TRUE(s.IsOpen());
    EXPECT_TRUE(s.IsReadOnly());
    EXPECT_EQ(s.Mode(), fmOpenRead);
    EXPECT_TRUE(logged(QStringLiteral("failed -> Retry with ReadOnly-rights...")));
}

TEST_F(FileStreamTest, SizeIsCachedUntilTheNextWrite) {
    const QString file = fileWith("12345");
    TQMXFileStream s(file, fmOpenReadWrite);
    EXPECT_EQ(s.Size(), 5);
    {
        QFile f(file);  // a change behind the stream's back
        f.open(QIODevice::Append);
        f.write("678");
    }
    EXPECT_EQ(s.Size(), 5);
    s.SetPosition(8);
    s.WriteByte(9);
    EXPECT_EQ(s.Size(), 9);
    s.SetSize(2);
    EXPECT_EQ(s.Size(), 2);
    s.SetSize(-1);
    EXPECT_EQ(s.Size(), 2);
    s.SetPosition(-5);
    EXPECT_EQ(s.Position(), 9);
    EXPECT_TRUE(logged(QStringLiteral("ERROR: Wanted position: -5  Actual position: 9")));
}

TEST_F(FileStreamTest, AnsiLinesSkipBlankLinesAndUseTheCodePage) {
    TQMXStringFileStream r(fileWith(QByteArray("A\r\n\r\n\r\nBCD\r\n\x80\xe4\r\nE")), fmOpenRead);
    EXPECT_EQ(r.ReadLine(), QStringLiteral("A"));
    EXPECT_EQ(r.ReadLine(), QStringLiteral("BCD"));
    EXPECT_EQ(r.ReadLine(), QStringLiteral("\u20ac\u00e4"));
    EXPECT_EQ(r.ReadLine(), QStringLiteral("E"));
    EXPECT_EQ(r.ReadLine(), QString());

    const QString out = path(QStringLiteral("out.txt"));
    {
        TQMXStringFileStream w(out, fmCreate);
        EXPECT_TRUE(w.WriteLine(QStringLiteral("\u20ac\u00e4\u4e00")));
        EXPECT_TRUE(w.WriteLine(QString()));
        EXPECT_TRUE(w.WriteLineW(QString()));
        EXPECT_TRUE(w.WriteLineW(QStringLiteral("\u4e00")));
    }
    EXPECT_EQ(contents(out).toHex(), QByteArray("80e43f0d0a0d0a004e0d000a00"));
}

// An item with an empty value hands a null string's view (no data pointer)
// to the wide line writer, buffered or not; the sanitizer build stops on a
// copy from a null pointer.
TEST_F(FileStreamTest, WideLinesTakeEmptyPartsWithoutData) {
    const QString empty;
    ASSERT_EQ(QStringView(empty).utf16(), nullptr);
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        const QString out = path(buffered ? QStringLiteral("b.txt") : QStringLiteral("u.txt"));
        {
            TQMXStringFileStream w(out, fmCreate, buffered);
            EXPECT_TRUE(w.WriteLineW({u"K", u"=", QStringView(empty)}));
            EXPECT_TRUE(w.WriteLineW({QStringView(empty), u"x"}));
            EXPECT_TRUE(w.WriteLineW({QStringView(empty)}));
        }
        EXPECT_EQ(contents(out), StreamUtf16(QStringLiteral("K=\r\nx\r\n")));
    }
}

TEST_F(FileStreamTest, LongLinesAreCutAtTheLimitAndContinue) {
    TQMXStringFileStream ansi(fileWith(QByteArray(1000, 'a') + "\r\nb"), fmOpenRead);
    EXPECT_EQ(ansi.ReadLine(300).size(), 510);
    EXPECT_EQ(ansi.ReadLine().size(), 490);
    EXPECT_EQ(ansi.ReadLine(), QStringLiteral("b"));

    TQMXStringFileStream oneChunk(fileWith(QByteArray(1000, 'a'), QStringLiteral("one.txt")), fmOpenRead);
    EXPECT_EQ(oneChunk.ReadLine(0).size(), 255);

    const QString line65(65, QLatin1Char('w'));
    TQMXStringFileStream wide(fileWith(StreamUtf16(line65 + QStringLiteral("\r\nx")), QStringLiteral("w.txt")),
                              fmOpenRead);
    EXPECT_EQ(wide.ReadLineW(), line65);
    EXPECT_EQ(wide.ReadLineW(), QStringLiteral("x"));
    EXPECT_EQ(wide.ReadLineW(), QString());

    const QString line300(300, QLatin1Char('v'));
    TQMXStringFileStream limited(fileWith(StreamUtf16(line300 + QStringLiteral("\r\n")), QStringLiteral("l.txt")),
                                 fmOpenRead);
    EXPECT_EQ(limited.ReadLineW(100).size(), 130);
    EXPECT_EQ(limited.ReadLineW().size(), 170);
}

// Zero code units and a stray odd byte end a UTF-16 read without stalling it.
TEST_F(FileStreamTest, WideLinesSurviveZeroUnitsAndOddBytes) {
    QByteArray bytes =
        StreamUtf16(QStringLiteral("ab")) + QByteArray(2, '\0') + StreamUtf16(QStringLiteral("cd\r\nnext"));
    bytes += 'z';
    TQMXStringFileStream r(fileWith(bytes), fmOpenRead);
    EXPECT_EQ(r.ReadLineW(), QStringLiteral("ab"));
    EXPECT_EQ(r.ReadLineW(), QStringLiteral("next"));
    EXPECT_EQ(r.ReadLineW(), QString());
}

// The buffered stream answers exactly what the unbuffered one answers, line
// by line and position by position, also for lines longer than its buffer,
// zero units, lone CR or LF, cut lines and a stray odd byte at the end.
TEST_F(FileStreamTest, BufferedLineReadsMatchUnbufferedOnes) {
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("Item%1=%2\r\n").arg(i).arg(QString(i % 97, QChar(u'a' + i % 26)));
    text += QString(300000, QLatin1Char('L')) + QStringLiteral("\r\n\r\n\n\rshort\rlone\nab");
    text += QChar(0);
    text += QStringLiteral("cd\r\n") + QString(200, QLatin1Char('m')) + QStringLiteral("\r\n\u4e00end");
    const QByteArray bytes = StreamUtf16(text) + QByteArray(1, 'z');
    for (const uint32_t limit : {UINT32_MAX, 0u, 100u, 330u}) {
        SCOPED_TRACE(limit);
        TQMXStringFileStream plain(fileWith(bytes, QStringLiteral("plain.txt")), fmOpenRead);
        TQMXStringFileStream buffered(fileWith(bytes, QStringLiteral("buffered.txt")), fmOpenRead, true);
        int lines = 0;
        for (;;) {
            const QString expected = plain.ReadLineW(limit);
            const QString got = (lines % 2 == 0 && limit == UINT32_MAX) ? buffered.ReadLineWView().toString()
                                                                        : buffered.ReadLineW(limit);
            ASSERT_EQ(got, expected) << "line " << lines;
            ASSERT_EQ(buffered.Position(), plain.Position()) << "line " << lines;
            if (expected.isEmpty()) break;
            ++lines;
        }
        EXPECT_GT(lines, 3000);
        EXPECT_EQ(buffered.Position(), bytes.size() - 1);
    }
}

// A buffered stream's first blocks are short and grow: reads of any size
// from any position give the file's bytes, and the position behind them,
// as an unbuffered stream's.
TEST_F(FileStreamTest, BufferedBlockReadsGiveTheFilesBytes) {
    QByteArray bytes(1600 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131 + i / 4099) & 0xff);
    const QString file = fileWith(bytes);
    // Sizes that end inside, at and beyond the blocks read so far, a seek
    // back into the block held, one far ahead and one past the end.
    const struct {
        int64_t Seek;
        int64_t Count;
    } reads[] = {{-1, 10}, {-1, 16 * 1024 - 10},    {-1, 1},          {-1, 40 * 1024}, {-1, 300 * 1024}, {5000, 70000},
                 {-1, 3},  {900 * 1024, 64 * 1024}, {-1, 256 * 1024}, {-1, 1 << 20}};
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered);
        TQMXFileStream r(file, fmOpenRead, buffered);
        for (const auto& read : reads) {
            if (read.Seek >= 0) r.SetPosition(read.Seek);
            const int64_t from = r.Position();
            const int64_t expected = std::min<int64_t>(read.Count, bytes.size() - from);
            QByteArray got(read.Count, '\0');
            ASSERT_EQ(r.ReadBuffer(got.data(), read.Count), expected) << from;
            ASSERT_EQ(got.left(expected), bytes.mid(from, expected)) << from;
            ASSERT_EQ(r.Position(), from + expected);
        }
    }
}

// Skipping to the next line that starts with "[" finds the header lines
// reading every line finds, at the same positions: also where the line break
// and the "[" lie on both sides of a buffer block, behind lone CR or LF, and
// never a "[" inside a line or behind a zero unit.
TEST_F(FileStreamTest, SkippingToHeaderLinesFindsWhatReadingEveryLineFinds) {
    const QString pieces[] = {QStringLiteral("[S1]"), QStringLiteral("x=12"), QStringLiteral("v=[3]"),
                              QStringLiteral("\r\n"), QStringLiteral("\n"),   QStringLiteral("\r"),
                              QString(QChar(0)),      QStringLiteral("["),    QStringLiteral("abc[d]")};
    QString text;
    uint32_t seed = 7;
    while (text.size() < 400000) {
        seed = seed * 1103515245u + 12345u;
        text += pieces[(seed >> 16) % std::size(pieces)];
    }
    // A break as the last unit of the first buffer block, the "[" first in
    // the next one (a stream's first block holds 16 KiB).
    const qsizetype boundary = 16 * 1024 / 2;
    text.replace(boundary - 3, 8, QStringLiteral("a\r\n[B]\r\n"));
    const QByteArray bytes = StreamUtf16(text);
    const QString file = fileWith(bytes);

    using THeaders = std::vector<std::pair<QString, int64_t>>;
    THeaders everyLine;
    {
        TQMXStringFileStream r(file, fmOpenRead, true);
        while (r.Position() < r.Size()) {
            const int64_t before = r.Position();
            const QString line = r.ReadLineWView().toString();
            if (r.Position() == before) break;
            if (line.startsWith(QLatin1Char('['))) everyLine.emplace_back(line, r.Position());
        }
    }
    THeaders skipping;
    {
        TQMXStringFileStream r(file, fmOpenRead, true);
        bool first = true;
        while (r.Position() < r.Size()) {
            if (!first) {
                const auto result = r.SkipToLineStartingWithW(u'[');
                if (result == TQMXStringFileStream::TSkipResult::End) break;
                EXPECT_EQ(result, TQMXStringFileStream::TSkipResult::Found);
            }
            first = false;
            const int64_t before = r.Position();
            const QString line = r.ReadLineWView().toString();
            if (r.Position() == before) break;
            if (line.startsWith(QLatin1Char('['))) skipping.emplace_back(line, r.Position());
        }
    }
    ASSERT_GT(everyLine.size(), 1000u);
    EXPECT_TRUE(std::any_of(everyLine.begin(), everyLine.end(),
                            [&](const auto& h) { return h.second - int64_t(h.first.size()) * 2 == boundary * 2; }));
    EXPECT_EQ(skipping.size(), everyLine.size());
    for (size_t i = 0; i < std::min(skipping.size(), everyLine.size()); ++i) {
        ASSERT_EQ(skipping[i].first.toStdString(), everyLine[i].first.toStdString()) << "header " << i;
        ASSERT_EQ(skipping[i].second, everyLine[i].second) << "header " << i;
    }
    // An unbuffered stream cannot be searched in place: it stays put.
    TQMXStringFileStream plain(file, fmOpenRead);
    plain.ReadLineW();
    const int64_t at = plain.Position();
    EXPECT_EQ(plain.SkipToLineStartingWithW(u'['), TQMXStringFileStream::TSkipResult::Unsupported);
    EXPECT_EQ(plain.Position(), at);
}

// Buffered writes give the same bytes as unbuffered ones, and what was
// written is visible to reads, Size and other readers of the file at once
// after Flush; so do those a writer thread writes behind the caller.
TEST_F(FileStreamTest, BufferedWritesLandAsUnbufferedOnes) {
    auto writeAll = [](TQMXStringFileStream& s) {
        for (int i = 0; i < 20000; ++i) {
            s.WriteInteger(i);
            s.WriteString(QStringLiteral("s%1").arg(i));
            s.WriteLineW(QStringLiteral("line"));
        }
        s.WriteByteArray(QByteArray(600 * 1024, 'b'));  // larger than a block
        s.WriteFloat(0.5);
    };
    const QString plainFile = path(QStringLiteral("plain.bin"));
    const QString bufferedFile = path(QStringLiteral("buffered.bin"));
    {
        TQMXStringFileStream plain(plainFile, fmCreate);
        writeAll(plain);
    }
    for (bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "written behind" : "buffered");
        zeltest::LogCapture::Clear();
        TQMXStringFileStream buffered(bufferedFile, fmCreate, true);
        buffered.SetStartsWriteBack(behind);
        writeAll(buffered);
        const int64_t end = buffered.Position();
        EXPECT_EQ(buffered.Size(), end);
        buffered.SetPosition(0);
        EXPECT_EQ(buffered.ReadInteger(), 0);
        EXPECT_EQ(buffered.ReadString(), QStringLiteral("s0"));
        buffered.SetPosition(4);
        buffered.WriteString(QStringLiteral("t0"));  // overwrite in place
        EXPECT_TRUE(buffered.Flush());
        QByteArray expected = contents(plainFile);
        expected[8] = 't';
        EXPECT_EQ(contents(bufferedFile), expected);
        EXPECT_EQ(buffered.Size(), end);
        EXPECT_TRUE(loggedTexts().isEmpty()) << loggedTexts().join('\n').toStdString();
    }
}

// A file written behind the caller is synced on the way once it is large: the
// syncs running beside the writing change no byte, the owner's sync answers
// true, writing goes on after it, and a stream closed without a sync ends its
// threads.
TEST_F(FileStreamTest, ALargeFileWrittenBehindIsSyncedOnTheWay) {
    const QString file = path(QStringLiteral("large.bin"));
    QByteArray expected;
    const auto writeMiB = [&expected](TQMXFileStream& s, int MiB, char Seed) {
        QByteArray block(64 * 1024, Seed);
        for (int i = 0; i < MiB * 16; ++i) {
            block[0] = char(i);
            ASSERT_EQ(s.WriteBuffer(block.constData(), block.size()), block.size());
            expected += block;
        }
    };
    for (bool synced : {true, false}) {
        SCOPED_TRACE(synced ? "synced" : "closed unsynced");
        expected.clear();
        zeltest::LogCapture::Clear();
        {
            TQMXStringFileStream s(file, fmCreate, true);
            s.SetStartsWriteBack(true);
            writeMiB(s, 6, 'a');
            if (synced) {
                EXPECT_TRUE(s.Sync());
                writeMiB(s, 3, 'b');
                EXPECT_TRUE(s.Sync());
            }
        }
        EXPECT_TRUE(contents(file) == expected);
        EXPECT_TRUE(loggedTexts().isEmpty()) << loggedTexts().join('\n').toStdString();
    }
}

// Space reserved ahead of a new file is given back behind the file's end,
// at its sync or its close, whether the file ended sooner or went on past
// the reservation, and changes no byte of it.
TEST_F(FileStreamTest, SpaceReservedAheadIsGivenBackBehindTheFilesEnd) {
    constexpr int64_t kReserved = 4 << 20;
    const auto allocated = [](const QString& file) {
        struct stat st {};
        ::stat(QFile::encodeName(file).constData(), &st);
        return int64_t(st.st_blocks) * 512;
    };
    bool reserved = false;
    for (const bool synced : {true, false})
        for (const int64_t written : {int64_t(300000), kReserved + 100000}) {
            SCOPED_TRACE(QStringLiteral("%1, %2 bytes").arg(synced ? "synced" : "closed").arg(written).toStdString());
            const QString file = path(QStringLiteral("reserved.bin"));
            QByteArray expected;
            {
                TQMXFileStream s(file, fmCreate, true);
                s.SetStartsWriteBack(true);
                s.Preallocate(kReserved);
                reserved = reserved || allocated(file) >= kReserved;
                QByteArray block(100000, 'r');
                for (int64_t at = 0; at < written; at += block.size()) {
                    block[0] = char(at / block.size());
                    ASSERT_EQ(s.WriteBuffer(block.constData(), block.size()), block.size());
                    expected += block;
                }
                if (synced) {
                    EXPECT_TRUE(s.Sync());
                }
            }
            EXPECT_TRUE(contents(file) == expected);
            EXPECT_LT(allocated(file), written + 65536);
        }
    if (!reserved) GTEST_SKIP() << "the file system reserves no space ahead";
}

// Item lines with numbers carry every digit of every width as decimal text
// (as std::to_string writes it), buffered and unbuffered, with items of every
// short length.
TEST_F(FileStreamTest, IntegerItemLinesHoldTheDecimalDigits) {
    std::vector<int64_t> values = {0, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    for (int64_t p = 1; p <= std::numeric_limits<int64_t>::max() / 10; p *= 10)
        for (int64_t v : {p - 1, p, p + 1, 9 * p, 10 * p - 1}) values.insert(values.end(), {v, -v});
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        const QString file = path(QStringLiteral("numbers.txt"));
        QFile::remove(file);
        QString expected;
        {
            TQMXStringFileStream s(file, fmCreate, buffered);
            for (size_t i = 0; i < values.size(); ++i) {
                const QString item = QString(qsizetype(i % 20), QChar(u'a' + int(i % 26)));
                ASSERT_TRUE(s.WriteItemIntegerLineW(item, values[i]));
                expected += item + u'=' + QString::fromStdString(std::to_string(values[i])) + QStringLiteral("\r\n");
            }
        }
        const QByteArray bytes = contents(file);
        EXPECT_EQ(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2).toStdString(),
                  expected.toStdString());
    }
}

// Lines put through a line run give the bytes of the single-line writers:
// buffered, unbuffered and written behind, over several blocks, with a value
// longer than a block and single-line writes between two runs.
TEST_F(FileStreamTest, LineRunsWriteWhatSingleLinesWrite) {
    const QString huge(300 * 1024, QChar(u'h'));
    const auto writeAll = [&huge](TQMXStringFileStream& s, bool run) {
        std::optional<TQMXStringFileStream::TLineRun> lines;
        if (run) lines.emplace(s);
        for (int i = 0; i < 20000; ++i) {
            const QString name = QStringLiteral("Command_%1").arg(i);
            const QString item(i % 23, QChar(u'a' + i % 26));
            // Values of every width, negative ones among them.
            const int64_t value = int64_t(uint64_t(i) * 0x9E3779B97F4A7C15ull >> (i % 64));
            if (i == 7000) {
                // Single lines between two runs.
                lines.reset();
                ASSERT_TRUE(s.WriteItemLineW(u"between", huge));
                if (run) lines.emplace(s);
            }
            ASSERT_TRUE(lines ? lines->SectionLine(name) : s.WriteSectionLineW(name));
            ASSERT_TRUE(lines ? lines->ItemIntegerLine(item, value) : s.WriteItemIntegerLineW(item, value));
            const QStringView text = i == 12345 ? QStringView(huge) : QStringView(name).mid(i % 5);
            ASSERT_TRUE(lines ? lines->ItemLine(item, text) : s.WriteItemLineW(item, text));
        }
    };
    const QString expectedFile = path(QStringLiteral("single.txt"));
    {
        TQMXStringFileStream s(expectedFile, fmCreate, false);
        writeAll(s, false);
    }
    const QByteArray expected = contents(expectedFile);
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode == 0 ? "unbuffered" : mode == 1 ? "buffered" : "written behind");
        const QString file = path(QStringLiteral("run%1.txt").arg(mode));
        {
            TQMXStringFileStream s(file, fmCreate, mode > 0);
            s.SetStartsWriteBack(mode == 2);
            writeAll(s, true);
            EXPECT_TRUE(s.Flush());
        }
        EXPECT_TRUE(contents(file) == expected);
    }
}

// A full disk is logged once, with its reason, however many writes follow;
// the stream then writes nothing more and says why.
TEST_F(FileStreamTest, FailedWritesAreLoggedOnceWithTheReason) {
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    for (int mode : {0, 1, 2}) {
        const bool buffered = mode > 0;
        SCOPED_TRACE(mode == 0 ? "unbuffered" : mode == 1 ? "buffered" : "written behind");
        zeltest::LogCapture::Clear();
        TQMXStringFileStream s(QStringLiteral("/dev/full"), fmOpenWrite, buffered);
        s.SetStartsWriteBack(mode == 2);
        ASSERT_TRUE(s.IsOpen());
        for (int i = 0; i < 100000; ++i) s.WriteLineW(QStringLiteral("Item=%1").arg(i));
        EXPECT_FALSE(s.Flush());
        EXPECT_FALSE(s.Sync());
        EXPECT_FALSE(s.WriteLineW(QStringLiteral("more")));
        EXPECT_EQ(s.WriteBuffer("x", 1), 0);
        EXPECT_EQ(s.WriteError(), ENOSPC);
        EXPECT_EQ(s.WriteErrorText(), QStringLiteral("disk full"));
        s.Close();
        const QStringList log = loggedTexts();
        ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
        EXPECT_TRUE(log[0].startsWith(QStringLiteral("TQMXFileStream.WriteBuffer(/dev/full) ERROR: Returned 0 of ")));
        EXPECT_TRUE(log[0].endsWith(QStringLiteral(" bytes (disk full)")));
    }
}

// Every reading primitive that meets too few bytes, a count that does not
// fit or a closed stream leaves ReadError set, so a record can be refused;
// complete reads leave it clear.
TEST_F(FileStreamTest, EveryShortOrDamagedReadSetsReadError) {
    using TRead = std::function<void(TQMXFileStream&)>;
    const struct {
        const char* name;
        QByteArray bytes;
        TRead read;
        bool fails;
    } cases[] = {
        {"byte", "", [](TQMXFileStream& s) { s.ReadByte(); }, true},
        {"small int", "1", [](TQMXFileStream& s) { s.ReadSmallInt(); }, true},
        {"word", "12", [](TQMXFileStream& s) { s.ReadWord(); }, false},
        {"integer", "123", [](TQMXFileStream& s) { s.ReadInteger(); }, true},
        {"int64", "1234567", [](TQMXFileStream& s) { s.ReadInt64(); }, true},
        {"float", "12345678", [](TQMXFileStream& s) { s.ReadFloat(); }, false},
        {"boolean", "", [](TQMXFileStream& s) { s.ReadBoolean(); }, true},
        {"string too long", QByteArray::fromHex("03000000") + "abcd", [](TQMXFileStream& s) { s.ReadString(); }, true},
        {"string fits", QByteArray::fromHex("02000000") + "abcd", [](TQMXFileStream& s) { s.ReadString(); }, false},
        {"empty string", QByteArray::fromHex("00000000"), [](TQMXFileStream& s) { s.ReadString(); }, false},
        {"byte array negative", QByteArray::fromHex("ffffffff"),
         [](TQMXFileStream& s) {
             QByteArray v;
             s.ReadByteArray(v);
         },
         true},
        {"index string elsewhere", QByteArray::fromHex("09000000") + QByteArray(4, '\0'),
         [](TQMXFileStream& s) { s.ReadIndexString(QStringLiteral("x")); }, true},
        {"closed stream", "1234",
         [](TQMXFileStream& s) {
             s.Close();
             s.ReadInteger();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool buffered : {false, true}) {
            TQMXFileStream s(fileWith(c.bytes), fmOpenRead, buffered);
            c.read(s);
            EXPECT_EQ(s.ReadError(), c.fails);
            s.ClearReadError();
            EXPECT_FALSE(s.ReadError());
        }
    }
}
