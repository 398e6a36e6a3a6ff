// Wave documents: the files they create, which headers they open or refuse,
// counts of files from sox, writes and their limits, and the document list.

#include "audio/WaveDateiTestSupport.h"

#include <unistd.h>

namespace {

using namespace wavetest;

// Adds nothing to the base. It gives the tests their suite name, while P, Open, NewFile, Manager,
// Boxes and Log come from the support header.
class WaveDateiTest : public WaveDateiFixture {};

// Compared as a whole list with Boxes, so a changed word, a missing box or a second box all fail a
// test.
const QString cFormatBox = QStringLiteral("Wrong WAVE-format|Only 16bit wave files in PCM format can be used.");

TEST_F(WaveDateiTest, NewFileHasTheHeaderFieldsAndSilenceOnDisk) {
    struct Case {
        int Channels;
        int Rate;
        int64_t Bytes;
    };
    // A new file holds a 46 byte header and 200 silent frames: 46 + 200 * 4 = 846 bytes in stereo,
    // 46 + 200 * 2 = 446 in mono.
    for (const Case c : {Case{2, 48000, 846}, Case{1, 44100, 446}}) {
        SCOPED_TRACE(c.Channels);
        const QString name = P(QStringLiteral("new%1.WAV").arg(c.Channels));
        TWaveDatei doc(Manager.get());
        ASSERT_TRUE(doc.CreateWaveDatei(name, c.Channels, c.Rate, false));
        EXPECT_EQ(doc.WaveDateiName(), name);
        EXPECT_EQ(doc.WaveDateiSamples(), 200);
        EXPECT_EQ(doc.WaveDateiBytes(), c.Bytes);
        EXPECT_EQ(doc.IsStereo(), c.Channels == 2);
        EXPECT_EQ(doc.SampleRate(), uint32_t(c.Rate));
        // The fields below are read from disk by name, so the document is closed first.
        doc.CloseFiles();
        EXPECT_EQ(SizeOf(name), c.Bytes);
        EXPECT_EQ(U32At(name, 4), uint32_t(c.Bytes - 8));
        // An 18 byte fmt chunk ends with a two byte extra size at offset 36. That moves the data
        // chunk's size to offset 42, where a 16 byte fmt chunk has it at 40.
        EXPECT_EQ(U32At(name, 16), 18u);
        EXPECT_EQ(U16At(name, 20), 1);
        EXPECT_EQ(U16At(name, 22), c.Channels);
        EXPECT_EQ(U32At(name, 24), uint32_t(c.Rate));
        // Bytes per second: 48000 * 2 * 2 = 192000 for the stereo case, 44100 * 1 * 2 = 88200 for
        // the mono one.
        EXPECT_EQ(U32At(name, 28), uint32_t(c.Rate * c.Channels * 2));
        EXPECT_EQ(U16At(name, 32), c.Channels * 2);
        EXPECT_EQ(U16At(name, 34), 16);
        EXPECT_EQ(U16At(name, 36), 0);
        EXPECT_EQ(U32At(name, 42), uint32_t(c.Bytes - 46));
        // An existing file is kept unless the caller allows replacing it.
        EXPECT_FALSE(doc.CreateWaveDatei(name, c.Channels, c.Rate, false));
        EXPECT_TRUE(doc.CreateWaveDatei(name, c.Channels, c.Rate, true));
    }
    TWaveDatei doc(Manager.get());
    // Replacing is allowed in these calls, so the refusals come from the channel count or the
    // extension and not from an existing file.
    EXPECT_FALSE(doc.CreateWaveDatei(P("x.WAV"), 3, 48000, true));
    EXPECT_FALSE(doc.CreateWaveDatei(P("x.WAV"), 0, 48000, true));  // no settings dialog here
    EXPECT_FALSE(doc.CreateWaveDatei(P("x.aif"), 2, 48000, true));
}

TEST_F(WaveDateiTest, SoxFilesOpenWithTheirCountsAndOtherFormatsAreRefused) {
    if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
    struct Case {
        QString Name;
        QStringList Options;
        int64_t Frames;  // -1: refused
        int Channels;
        int Rate;
    };
    const std::vector<Case> cases = {
        {"stereo48.wav", {"-r", "48000", "-c", "2", "-b", "16"}, 48000, 2, 48000},
        {"mono44.wav", {"-r", "44100", "-c", "1", "-b", "16"}, 44100, 1, 44100},
        {"mono8k.WAV", {"-r", "8000", "-c", "1", "-b", "16"}, 8000, 1, 8000},
        {"eight.wav", {"-r", "48000", "-c", "2", "-b", "8"}, -1, 0, 0},
        {"float.wav", {"-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32"}, -1, 0, 0},
        {"quad.wav", {"-r", "48000", "-c", "4", "-b", "16"}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const QString name = P(c.Name);
        // One second of tone makes the frame count equal the rate and the length 1000 ms at every
        // rate. Without an input file (-n), sox generates the tone itself.
        ASSERT_TRUE(RunSox(QStringList{"-n"} + c.Options + QStringList{name, "synth", "1", "sine", "440"}));
        Boxes.clear();
        TWaveDatei* doc = Open(name);
        if (c.Frames < 0) {
            EXPECT_TRUE(doc->WaveDateiName().isEmpty());
            EXPECT_EQ(Boxes, QStringList{cFormatBox});
            continue;
        }
        EXPECT_EQ(doc->WaveDateiName(), name);
        EXPECT_EQ(doc->WaveDateiSamples(), c.Frames);
        EXPECT_EQ(doc->Channels(), c.Channels);
        EXPECT_EQ(doc->SampleRate(), uint32_t(c.Rate));
        EXPECT_EQ(doc->WaveDateiMilliseconds(), 1000);
        EXPECT_TRUE(Boxes.isEmpty());
        // Frames read back equal what sox wrote after the header.
        QFile raw(name);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        // Frame 100 lies 400 bytes into stereo data and 200 into mono. The start comes from the
        // document, so the comparison does not depend on the header length sox chose.
        ASSERT_TRUE(raw.seek(doc->WaveDataOffset() + 100 * doc->Bytes_per_Sample()));
        const QByteArray expected = raw.read(10 * doc->Bytes_per_Sample());
        const std::vector<int16_t> got = ReadAll(*doc, 100, 10);
        // The vector counts 16 bit values, hence the factor two: ten stereo frames are 20 values
        // and 40 bytes.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(got.data()), qsizetype(got.size() * 2)), expected);
    }
}

TEST_F(WaveDateiTest, DamagedHeadersAreRefusedWithTheFormatMessage) {
    const std::vector<int16_t> s = Frames(100, 2, 1000, -1000);
    struct Case {
        const char* What;
        TWavLayout Layout;
        bool Message;  // refused with the box; else closed silently
    };
    std::vector<Case> cases;
    // Each case starts from a fresh default layout and changes only what its name says, so a
    // refusal can be traced to that field.
    auto add = [&](const char* What, auto Change, bool Message) {
        TWavLayout l;
        Change(l);
        cases.push_back({What, l, Message});
    };
    // The file really holds 100 stereo frames, which is 400 bytes of data.
    add(
        "data size past the end", [](TWavLayout& l) { l.DataSize = 100000; }, true);
    add(
        "RIFF size past the end", [](TWavLayout& l) { l.RiffSize = 100000; }, true);
    add(
        "fmt under 16 bytes", [](TWavLayout& l) { l.FmtSize = 14; }, true);
    add(
        "no channels",
        [](TWavLayout& l) {
            l.Channels = 0;
            // Set explicitly so that the header still states a usable frame size and the channel
            // count of zero is the odd value.
            l.BlockAlign = 4;
        },
        true);
    add(
        "three channels", [](TWavLayout& l) { l.Channels = 3; }, true);
    // Two channels of 16 bits take 4 bytes a frame, so a stated size of 2 contradicts the other
    // fields.
    add(
        "wrong frame size", [](TWavLayout& l) { l.BlockAlign = 2; }, true);
    add(
        "8 bits", [](TWavLayout& l) { l.Bits = 8; }, true);
    // In a WAVE header tag 1 is PCM and tag 3 is IEEE float. The bit depth stays at 16 here, so
    // the tag alone has to cause the refusal.
    add(
        "float tag", [](TWavLayout& l) { l.Tag = 3; }, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const QString name = P("damaged.wav");
        ASSERT_TRUE(WriteWav(name, c.Layout, s));
        Boxes.clear();
        TWaveDatei* doc = Open(name);
        EXPECT_TRUE(doc->WaveDateiName().isEmpty());
        EXPECT_EQ(doc->WaveDateiSamples(), 0);
        EXPECT_EQ(Boxes, c.Message ? QStringList{cFormatBox} : QStringList{});
        // All cases share one file name, so this document goes before the next round writes the
        // file again.
        delete doc;
    }
    // No RIFF at all, or no data chunk: closed without a message.
    ASSERT_TRUE(WriteFile(P("plain.wav"), QByteArray(200, 'x')));
    Boxes.clear();
    EXPECT_TRUE(Open(P("plain.wav"))->WaveDateiName().isEmpty());
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(WaveDateiTest, NothingIsReadPastTheDataChunk) {
    TWavLayout l;
    l.FmtSize = 16;  // the two extra bytes are not taken from the next chunk
    // A LIST chunk with 8 bytes of content, 16 bytes in all. If the length were taken from the
    // file size, they would count as four more stereo frames, 14 instead of 10. The size field
    // needs its explicit length because it contains zero bytes.
    l.After = QByteArray("LIST") + QByteArray("\x08\0\0\0", 4) + QByteArray("INFOabcd");
    ASSERT_TRUE(WriteWav(P("list.wav"), l, Frames(10, 2, 7, 8)));
    TWaveDatei* doc = Open(P("list.wav"));
    ASSERT_EQ(doc->WaveDateiName(), P("list.wav"));
    EXPECT_EQ(doc->WaveDateiSamples(), 10);
    std::vector<int16_t> buf(40, -1);
    // Only frames 5 to 9 are left of the 20 asked for. They fill buf[0] to buf[9], and the -1
    // behind them shows that nothing more was written.
    EXPECT_EQ(doc->ReadSamples(5, 20, buf.data(), 80), 5);
    EXPECT_EQ(buf[9], 8);
    EXPECT_EQ(buf[10], -1);
    // A read that starts right at the end gives zero frames.
    EXPECT_EQ(doc->ReadSamples(10, 5, buf.data(), 80), 0);
    // The peaks of the last column see the frames only.
    TWaveGraphicSampleArray gs(1);
    EXPECT_TRUE(doc->ReadGraphicSamples(gs, 0, 0, 0, 200 * 10000));
    // Read as a sample, the letters LI of the next chunk would be 0x494C, or 18764, and would
    // stand out against 7 and 8.
    EXPECT_EQ(gs[0], (TWaveGraphicSample{7, 0, 8, 0}));
}

// Every file has the same valid content, so only the name can make the difference. Upper and lower
// case do not matter.
TEST_F(WaveDateiTest, ExtensionDecidesWhatOpens) {
    for (const auto& [name, opens] : std::vector<std::pair<QString, bool>>{
             {"a.WAV", true}, {"b.wav", true}, {"c.Wav", true}, {"d.wave", false}, {"e.txt", false}}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(WriteWav(P(name), {}, Frames(10, 2, 1)));
        EXPECT_EQ(Open(P(name))->WaveDateiName().isEmpty(), !opens);
    }
}

TEST_F(WaveDateiTest, WritesGrowTheFileAndLeaveFittingSizesOnClose) {
    const QString name = P("grow.wav");
    TWaveDatei* doc = NewFile(name, 2, Frames(100, 2, 0));
    EXPECT_TRUE(doc->ReadOnly());
    const std::vector<int16_t> data = Frames(150, 2, 3000, -2000);
    // Frames 50 to 199 are written: the first 50 replace old ones and the other 100 extend the
    // file from 100 to 200 frames.
    EXPECT_EQ(doc->WriteSamples(50, 150, data.data(), int64_t(data.size()) * 2), 150);
    EXPECT_FALSE(doc->ReadOnly());
    EXPECT_TRUE(doc->FileDirty());
    EXPECT_EQ(doc->WaveDateiSamples(), 200);
    EXPECT_EQ(doc->WrittenSamplesMaxValueL(), 3000);
    // The hold keeps magnitudes, so the written -2000 reads as 2000.
    EXPECT_EQ(doc->WrittenSamplesMaxValueR(), 2000);
    EXPECT_EQ(doc->WrittenSamplesMaxValueL(), 0);  // reading resets the hold
    // DataSize limits the frames written.
    EXPECT_EQ(doc->WriteSamples(200, 150, data.data(), 40), 10);
    EXPECT_EQ(doc->WaveDateiSamples(), 210);
    doc->CloseFiles();
    // NewFile's header has 44 bytes, so 210 frames give 884 bytes, a RIFF size of 876 and a data
    // size of 840.
    EXPECT_EQ(SizeOf(name), 44 + 210 * 4);
    EXPECT_EQ(U32At(name, 4), uint32_t(SizeOf(name) - 8));
    EXPECT_EQ(U32At(name, 40), 210u * 4);
    doc->OpenFiles(name);
    // Frame 49 is the last one before the first write and must still be silent; frame 50 is the
    // first one written.
    EXPECT_EQ(ReadAll(*doc, 49, 2), (std::vector<int16_t>{0, 0, 3000, -2000}));
}

TEST_F(WaveDateiTest, AWritePastTheRiffLimitWritesNothing) {
    const QString name = P("limit.wav");
    TWaveDatei* doc = NewFile(name, 2, Frames(10, 2, 1));
    const std::vector<int16_t> data = Frames(4, 2, 5);
    // Frames that would end just past 4 GiB + 8 bytes, and ones that end at it.
    const int64_t lastFitting = (cWaveMaxFileBytes - 44) / 4 - 4;
    // Only the last of the four frames passes the limit, yet none is written: a write that does
    // not fit is refused whole, not shortened.
    EXPECT_EQ(doc->WriteSamples(lastFitting + 1, 4, data.data(), 16), 0);
    EXPECT_EQ(SizeOf(name), 44 + 40);
    EXPECT_EQ(doc->WaveDateiSamples(), 10);
    EXPECT_EQ(Log.CountContaining("4 GiB"), 1);
}

TEST_F(WaveDateiTest, FilesBetweenTwoAndFourGiBCountIn64Bits) {
    // A sparse 3 GiB data chunk.
    const QString name = P("big.wav");
    // The cast comes before the shift because 3 << 30 does not fit in a 32 bit int.
    const int64_t dataBytes = int64_t(3) << 30;
    TWavLayout l;
    l.DataSize = uint32_t(dataBytes);
    // The RIFF size leaves out its own first 8 bytes: 44 + data - 8 = data + 36.
    l.RiffSize = uint32_t(dataBytes + 36);
    {
        ASSERT_TRUE(WriteWav(name, l, {}));
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(44 + dataBytes));
        // A fitting side file of it is taken as it is, not built again
        // from 3 GiB of frames.
        QDir().mkpath(QFileInfo(WaveSideFileName(name)).path());
        QFile side(WaveSideFileName(name));
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
        // The side file takes 8 bytes for each 200 frames. 805306368 frames make 4026531 full
        // groups and 168 frames over, and the added 8 bytes cover that last partial group.
        ASSERT_TRUE(side.resize((dataBytes / 4 / 200) * 8 + 8));
    }
    TWaveDatei* doc = Open(name);
    ASSERT_EQ(doc->WaveDateiName(), name);
    EXPECT_EQ(doc->WaveDateiSamples(), dataBytes / 4);
    EXPECT_EQ(doc->WaveDateiBytes(), 44 + dataBytes);
    // 805306368 * 1000 / 48000 = 16777216 ms. The product already exceeds 32 bits before the
    // division.
    EXPECT_EQ(doc->WaveDateiMilliseconds(), dataBytes / 4 * 1000 / 48000);
    const int64_t at = dataBytes / 4 - 3;
    const std::vector<int16_t> marker = {1234, -4321};
    EXPECT_EQ(doc->WriteSamples(at, 1, marker.data(), 4), 1);
    EXPECT_EQ(ReadAll(*doc, at, 1), marker);
    // The check goes through a separate file handle. If the document cut the offset short both in
    // writing and in reading, its own ReadAll would still return the marker.
    QFile raw(name);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    ASSERT_TRUE(raw.seek(44 + at * 4));
    EXPECT_EQ(qFromLittleEndian<int16_t>(raw.read(2).constData()), 1234);
    doc->CloseFiles();
    EXPECT_EQ(U32At(name, 40), uint32_t(dataBytes));
}

TEST_F(WaveDateiTest, AWriteProtectedFileStaysReadOnly) {
    const QString name = P("ro.wav");
    TWaveDatei* doc = NewFile(name, 2, Frames(10, 2, 1));
    // The protection is set after the document has opened the file, so it is the later switch to
    // writing that must fail.
    QFile::setPermissions(name, QFileDevice::ReadOwner);
    // Root writes any file a mode protects; an immutable one it does not.
    std::unique_ptr<TImmutableFile> immutable;
    if (geteuid() == 0) {
        immutable = std::make_unique<TImmutableFile>(name);
        if (!immutable->Active) GTEST_SKIP() << "root, and no immutable files here";
    }
    const std::vector<int16_t> data = Frames(1, 2, 5);
    EXPECT_EQ(doc->WriteSamples(0, 1, data.data(), 4), 0);
    EXPECT_TRUE(doc->ReadOnly());
    // A refused write does not close the document: name and frame count stay as they were.
    EXPECT_EQ(doc->WaveDateiName(), name);
    EXPECT_EQ(doc->WaveDateiSamples(), 10);
}

TEST_F(WaveDateiTest, FormatComparisonAndDisplayMode) {
    TWaveDatei* a = NewFile(P("a.wav"), 2, Frames(10, 2, 1));
    NewFile(P("b.wav"), 2, Frames(20, 2, 1));
    NewFile(P("c.wav"), 1, Frames(20, 1, 1));
    // The two files differ in length, 10 and 20 frames, so only the format is compared.
    EXPECT_TRUE(a->HasSameWaveFormat(P("b.wav")));
    EXPECT_FALSE(a->HasSameWaveFormat(P("c.wav")));
    EXPECT_FALSE(a->HasSameWaveFormat(P("missing.wav")));
    EXPECT_EQ(a->WaveDarstellung(), TWaveDarstellung::Balken);
    a->SetWaveDarstellung(TWaveDarstellung::Linie);
    EXPECT_EQ(a->WaveDarstellung(), TWaveDarstellung::Linie);
    int l = -1, r = -1;
    const std::vector<int16_t> buf = {5, -9, -7, 3};
    // The buffer holds two interleaved frames in 8 bytes: left 5 and -7, right -9 and 3. The
    // largest magnitudes are 7 and 9.
    a->ScanMaxLR(l, r, buf.data(), 8);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(r, 9);
    EXPECT_GT(a->FreeSamplesOnDisk(), 0);
}

TEST_F(WaveDateiTest, GetWaveDateiLooksUpCreatesOrGivesNothing) {
    QString missing = P("missing.wav");
    // With -1 channels the call only looks up; a missing file gives null and is not created.
    EXPECT_EQ(Manager->Get_WaveDatei(missing, -1, 48000, true), nullptr);
    EXPECT_EQ(Manager->Get_WaveDatei(missing, 0, 48000, true), nullptr);  // no dialog: cancelled
    EXPECT_TRUE(Boxes.isEmpty());
    Log.Clear();
    QString name = P("bounce.WAV");
    TWaveDatei* doc = Manager->Get_WaveDatei(name, 2, 44100, true);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(Log.Contains(QStringLiteral("Wave-file [") + name + QStringLiteral("] not found.")));
    EXPECT_EQ(doc->WaveDateiSamples(), 200);
    EXPECT_TRUE(doc->IsStereo());
    EXPECT_EQ(doc->SampleRate(), 44100u);
    // The count of one also shows that the two refused requests above left no document in the
    // list.
    EXPECT_EQ(Manager->WaveDateiCount(), 1);
    QString again = P("BOUNCE.wav");
    EXPECT_EQ(Manager->Get_WaveDatei(again, -1, 0, true), nullptr);  // another file on this system
    // A known name returns the same document, and the rate of 0 passed here plays no part.
    EXPECT_EQ(Manager->Get_WaveDatei(name, -1, 0, true), doc);
    EXPECT_EQ(Manager->GetWaveDatei(0), doc);
    EXPECT_EQ(Manager->GetWaveDatei(1), nullptr);
    EXPECT_TRUE(Manager->IsDataFileType(QStringLiteral("x.Wav")));
    EXPECT_FALSE(Manager->IsDataFileType(QStringLiteral("x.mp3")));
}

}  // namespace
