// The wave track's commands: volume points and their stored forms, the search
// for the wave reference a volume point belongs to, and the wave reference's
// setters, stored forms and the name resolution on a link client.

#include "audio/Wave_Commands.h"
#include "audio/WaveReference_Command.h"
#include "foundation/QMX_ValueFormatting.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "project/MehrSpurProjekt.h"
#include "project/SearchPath_Manager.h"
#include "services/AudioServices.h"
#include "services/TransportServices.h"
#include "support/TestLog.h"
#include "timeline/TransportTestDoubles.h"

#include <QDir>
#include <QFile>

#include "audio/AudioStreamReaderTestSupport.h"

namespace {

using transporttest::TransportFixture;
// Positions and durations count 100 ns units, so 10,000,000 make a second and 10,000 a
// millisecond.
constexpr int64_t cSec = 10000000;
constexpr int64_t cMs = 10000;

// Every test works on the command lists of the fixture's project. A test places its commands with
// Add, then calls UpdateLists itself where lookups between commands depend on the lists.
class WaveCommandsTest : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        BuildFileTypeTables();
        // Only borrowed: the project hands out the manager, and the tests never delete it.
        Lists = Tab.Project->CommandListManager();
        ASSERT_NE(Lists, nullptr);
    }
    // Address, start and duration are set before GetParentCommandList, which is called for its
    // effect alone, as its result is dropped. The recalculation comes last so that it sees the
    // final values. The tests use the returned pointer but do not delete it.
    template <typename T>
    T* Add(int Address, int64_t Start, int64_t Length) {
        auto* C = new T(Lists);
        C->SetAddress(Address);
        C->SetStartZeit(Start);
        C->SetDauer(Length);
        C->GetParentCommandList();
        C->CheckRecalcCalulatedPositions(true, false);
        return C;
    }
    // Writes a text file through Fill, then loads it into Target as if a program of the given
    // version had saved it. Fill must write to section "C", the one LoadData is given. A failed
    // ASSERT leaves only this helper, so the calling test still goes on to its own checks.
    void LoadFrom(TCustomCommand& Target, double Version, const std::function<void(TSectionItemDatei&)>& Fill) {
        const QString path = DataRoot.filePath(QStringLiteral("items.txt"));
        {
            // The writer lives in its own scope, so it is closed and gone before the same path is
            // opened for reading.
            TSectionItemDatei file;
            file.SetDateiName(path);
            ASSERT_TRUE(file.SetMode(pdmWriting));
            Fill(file);
            ASSERT_TRUE(file.ResetMode());
        }
        TSectionItemDatei file;
        file.SetDateiName(path);
        ASSERT_TRUE(file.SetMode(pdmReading));
        // Set after the file is opened and before LoadData, so the version the test asks for is
        // the one in place while the keys are read.
        file.Version_Merker = Version;
        Target.LoadData(file, QStringLiteral("C"));
        file.ResetMode();
    }
    // Checks with EXPECT because the function returns a value; ASSERT can be used only in
    // functions returning void.
    QString Wav(const QString& Name, double Seconds) {
        const QString path = DataRoot.filePath(Name);
        EXPECT_TRUE(readertest::WriteStepWav(path, 48000, Seconds, 0.0, {0.5, 0.5}));
        return path;
    }
    TCommandListmanager* Lists = nullptr;
};

TEST_F(WaveCommandsTest, ClassAnswers) {
    EXPECT_EQ(TWaveCommand::Class().CommandClass_GUID(), 1);
    EXPECT_EQ(TWaveReferenceCommand::Class().CommandClass_GUID(), 2);
    EXPECT_EQ(TWaveVolumeCommand::Class().CommandClass_GUID(), 3);
    EXPECT_EQ(TWaveReferenceCommand::Class().CommandName(), QStringLiteral("Wave-reference"));
    EXPECT_EQ(TWaveVolumeCommand::Class().CommandName(), QStringLiteral("Volume-point"));
    EXPECT_EQ(TWaveVolumeCommand::Class().MAXAddress(), 7);
    EXPECT_EQ(TWaveReferenceCommand::Class().SubTrackNr(), 1);
    EXPECT_EQ(TWaveVolumeCommand::Class().SubTrackNr(), 2);
    EXPECT_TRUE(TWaveReferenceCommand::Class().CanCrossfade());
    EXPECT_FALSE(TWaveVolumeCommand::Class().CanCrossfade());
    // Compares addresses, not contents: Class() has to hand out the same object on every call for
    // this to hold.
    EXPECT_EQ(&TWaveVolumeCommand::Class().MoveDauerAndStartZeitCommandClass(), &TWaveCommand::Class());
    EXPECT_EQ(TWaveVolumeCommand::Class().CommandSpurTypInfo(), QStringLiteral("Wave-track"));
}

// Volumes are whole numbers with 1024 as unity, and the first two values hold them as factors:
// left in value 0, right in value 1.
TEST_F(WaveCommandsTest, VolumePointVolumesAreClampedIntoTheirValues) {
    TWaveVolumeCommand* v = Add<TWaveVolumeCommand>(0, 0, cSec);
    EXPECT_EQ(v->VolumeL(), 1024);
    EXPECT_FLOAT_EQ(v->Value(0), 1.0f);
    struct Case {
        int In, Stored;
        float Value;
    };
    // One case above the range, one below and one inside it: 2000 is cut to 1024 and gives 1.0, -5
    // becomes 0, and 512 / 1024 gives 0.5.
    for (const Case& c : {Case{2000, 1024, 1.0f}, Case{-5, 0, 0.0f}, Case{512, 512, 0.5f}}) {
        v->SetVolumeL(c.In);
        v->SetVolumeR(c.In);
        EXPECT_EQ(v->VolumeL(), c.Stored) << c.In;
        EXPECT_EQ(v->VolumeR(), c.Stored) << c.In;
        EXPECT_FLOAT_EQ(v->Value(0), c.Value) << c.In;
        EXPECT_FLOAT_EQ(v->Value(1), c.Value) << c.In;
    }
    // Every value keeps to 0..100.
    v->SetValue(3, 250.0f);
    // Values set directly have a wider range than the volume setters, which end at a factor of
    // 1.0.
    EXPECT_FLOAT_EQ(v->Value(3), 100.0f);
    EXPECT_EQ(v->GetModeDescription(msmMoveCommand, ModeDescriptionLevel(gmdlMiddle)), QString());
}

TEST_F(WaveCommandsTest, VolumePointReadsOldVolumeKeysOnlyFromOldFiles) {
    TWaveVolumeCommand* old = Add<TWaveVolumeCommand>(0, 0, cSec);
    // At version 5.50 the whole-number volumes still count: 512 / 1024 becomes 0.5 and 1024
    // becomes 1.0.
    LoadFrom(*old, 5.50, [](TSectionItemDatei& F) {
        F.WriteInteger(QStringLiteral("C"), QStringLiteral("VolumeL"), 512);
        F.WriteInteger(QStringLiteral("C"), QStringLiteral("VolumeR"), 1024);
    });
    EXPECT_FLOAT_EQ(old->Value(0), 0.5f);
    EXPECT_FLOAT_EQ(old->Value(1), 1.0f);

    TWaveVolumeCommand* current = Add<TWaveVolumeCommand>(0, 2 * cSec, cSec);
    // At version 6.00 the VolumeL key is passed over, otherwise value 0 would be 0.5 and not 0.75.
    // Value_1 is absent from the file, so the right side stays at its initial 1.0.
    LoadFrom(*current, 6.00, [](TSectionItemDatei& F) {
        F.WriteInteger(QStringLiteral("C"), QStringLiteral("VolumeL"), 512);
        F.WriteFloat(QStringLiteral("C"), QStringLiteral("Value_0"), 0.75);
    });
    EXPECT_FLOAT_EQ(current->Value(0), 0.75f);
    EXPECT_FLOAT_EQ(current->Value(1), 1.0f);

    // All 20 values are written, and the volumes after them.
    const QString path = DataRoot.filePath(QStringLiteral("saved.txt"));
    {
        TSectionItemDatei file;
        file.SetDateiName(path);
        ASSERT_TRUE(file.SetMode(pdmWriting));
        current->WriteData(file, QStringLiteral("C"));
        ASSERT_TRUE(file.ResetMode());
    }
    TSectionItemDatei file;
    file.SetDateiName(path);
    ASSERT_TRUE(file.SetMode(pdmReading));
    // The default of -1 tells a missing key from a stored one. The values are numbered from 0, so
    // Value_19 is the last of the 20.
    EXPECT_DOUBLE_EQ(file.ReadFloat(QStringLiteral("C"), QStringLiteral("Value_19"), -1), 1.0);
    // The volume written is not worked out from value 0, which would give 0.75 * 1024 = 768; nor
    // did the 512 in the loaded file reach it.
    EXPECT_EQ(file.ReadInteger(QStringLiteral("C"), QStringLiteral("VolumeL"), -1), 1024);
}

TEST_F(WaveCommandsTest, VolumePointFindsTheReferenceItLiesUnder) {
    TWaveReferenceCommand* a = Add<TWaveReferenceCommand>(3, 0, 10 * cSec);
    TWaveReferenceCommand* b = Add<TWaveReferenceCommand>(3, 20 * cSec, 10 * cSec);
    // Against a, which covers 0 to 10 s, the three points on address 3 start well inside, 5 ms
    // behind the end and 20 ms behind the end. The last two lie on either side of the 10 ms
    // allowance.
    TWaveVolumeCommand* inA = Add<TWaveVolumeCommand>(3, 2 * cSec, cSec);
    TWaveVolumeCommand* tail = Add<TWaveVolumeCommand>(3, 10 * cSec + 5 * cMs, cSec / 10);
    TWaveVolumeCommand* late = Add<TWaveVolumeCommand>(3, 10 * cSec + 20 * cMs, cSec / 10);
    // A volume point is in force up to the next one: this one alone on its
    // address spans both references there.
    Add<TWaveReferenceCommand>(4, 0, 10 * cSec);
    Add<TWaveReferenceCommand>(4, 20 * cSec, 10 * cSec);
    // Runs from 9 s to 21 s, so it overlaps the last second of the first reference and the first
    // second of the other.
    TWaveVolumeCommand* spans = Add<TWaveVolumeCommand>(4, 9 * cSec, 12 * cSec);
    // Address 1 has no reference of its own. In time the point lies within b, which covers 20 to
    // 30 s on address 3.
    TWaveVolumeCommand* elsewhere = Add<TWaveVolumeCommand>(1, 22 * cSec, cSec);
    Lists->UpdateLists(true, true);

    EXPECT_EQ(inA->ReferenceLoadObjectCommand(), a);
    EXPECT_EQ(tail->ReferenceLoadObjectCommand(), a);  // up to 10 ms behind its end
    EXPECT_EQ(late->ReferenceLoadObjectCommand(), nullptr);
    EXPECT_EQ(spans->ReferenceLoadObjectCommand(), nullptr);  // over two references
    EXPECT_EQ(elsewhere->ReferenceLoadObjectCommand(), nullptr);

    // Searching the neighbouring addresses finds b two addresses away.
    TWaveReferenceCommand* found = nullptr;
    // -1 names no particular address, and the true after it extends the search to the neighbours.
    // With false there, as further down, the point's own address is still searched.
    EXPECT_TRUE(elsewhere->FindWaveReference(found, -1, true, false, 0, 0, nullptr));
    EXPECT_EQ(found, b);
    // An explicit search address never finds the own address.
    auto* onOwn = Add<TWaveVolumeCommand>(3, 22 * cSec, cSec);
    Lists->UpdateLists(true, true);
    EXPECT_FALSE(onOwn->FindWaveReference(found, 3, false, false, 0, 0, nullptr));
    EXPECT_TRUE(onOwn->FindWaveReference(found, -1, false, false, 0, 0, nullptr));
    EXPECT_EQ(found, b);

    // The cache follows changes of the lists.
    EXPECT_EQ(inA->ReferenceLoadObjectCommand(), a);
    // Now a covers 4 to 14 s, so the point at 2 s starts before it and must lose the reference it
    // was just given. The tag is raised and the lists are updated before it is asked again.
    a->SetStartZeit(4 * cSec);
    a->CheckRecalcCalulatedPositions(true, false);
    Lists->IncLastChangedTag();
    Lists->UpdateLists(true, true);
    EXPECT_EQ(inA->ReferenceLoadObjectCommand(), nullptr);
}

TEST_F(WaveCommandsTest, ReferenceFadesStayWithinTheDuration) {
    TWaveReferenceCommand* w = Add<TWaveReferenceCommand>(0, 0, 10 * cSec);
    w->SetFadeIn(20 * cSec);
    // A single fade can be no longer than the command: 20 s is cut to the 10 s duration.
    EXPECT_EQ(w->FadeIn(), 10 * cSec);
    w->SetFadeIn(6 * cSec);
    w->SetFadeOut(6 * cSec);
    EXPECT_EQ(w->FadeIn(), 6 * cSec);
    // The fade set last gives way: 6 s of fade-in leave 10 - 6 = 4 s for the fade-out.
    EXPECT_EQ(w->FadeOut(), 4 * cSec);
    w->SetFadeIn(-1);
    EXPECT_EQ(w->FadeIn(), 0);
    // Shortening cuts the fade-in first; the fade-out keeps its length.
    w->SetFadeIn(5 * cSec);
    w->SetFadeOut(3 * cSec);
    // The fades of 5 s and 3 s no longer fit into 6 s. The missing 2 s are taken from the fade-in,
    // which drops to 3 s.
    w->SetDauer(6 * cSec);
    w->CheckRecalcCalulatedPositions(true, false);
    EXPECT_EQ(w->FadeOut(), 3 * cSec);
    EXPECT_EQ(w->FadeIn(), 3 * cSec);
    // The data object follows the command's position.
    EXPECT_EQ(w->StreamingMediaDataObject()->StartPos(), 0);
    EXPECT_EQ(w->StreamingMediaDataObject()->EndPos(), 6 * cSec);
}

TEST_F(WaveCommandsTest, ReferenceVolumesStayInRangeAndDriveTheChannelMixer) {
    TWaveReferenceCommand* w = Add<TWaveReferenceCommand>(0, 0, cSec);
    TQMX_StreamingMediaDataObject* m = w->StreamingMediaDataObject();
    w->SetVolumeL(2000);  // far beyond unity, but within 1024 percent
    EXPECT_EQ(w->VolumeL(), 1024);
    // The left volume drives the factor from channel 0 to channel 0 and the right one that from 1
    // to 1, again as volume / 1024, so 256 gives 0.25.
    EXPECT_FLOAT_EQ(m->GetAudioChannelMixer_Factor(0, 0), 1.0f);
    w->SetVolumeR(-5);
    EXPECT_EQ(w->VolumeR(), 0);
    EXPECT_FLOAT_EQ(m->GetAudioChannelMixer_Factor(1, 1), 0.0f);
    w->SetVolumeR(256);
    EXPECT_FLOAT_EQ(m->GetAudioChannelMixer_Factor(1, 1), 0.25f);
}

TEST_F(WaveCommandsTest, ReferencePlayFromPositionStaysInTheFile) {
    TWaveReferenceCommand* w = Add<TWaveReferenceCommand>(0, 0, cSec);
    w->SetWaveDateiName(Wav(QStringLiteral("two.wav"), 2.0));
    w->SetPlayFromPosition(5 * cSec);
    // 5 s lies beyond the 2 s file and is cut to its length. The comparison allows 1 ms, as the
    // length read from the file need not match to the unit.
    EXPECT_NEAR(double(w->PlayFromPosition()), double(2 * cSec), double(cMs));
    w->SetPlayFromPosition(-3);
    EXPECT_EQ(w->PlayFromPosition(), 0);
    // A missing file has no duration: nothing but 0, and the name is kept.
    w->SetWaveDateiName(DataRoot.filePath(QStringLiteral("missing.wav")));
    w->SetPlayFromPosition(cSec);
    EXPECT_EQ(w->PlayFromPosition(), 0);
    QStringList used;
    EXPECT_TRUE(w->UsedFileNamesToStringList(used));
    EXPECT_TRUE(used.contains(DataRoot.filePath(QStringLiteral("missing.wav"))));
}

TEST_F(WaveCommandsTest, ReferenceModeDescriptions) {
    // The services are shared by the whole process, so they are copied here and put back at the
    // end. The checks in between are EXPECTs, which do not leave the test, so a failed one cannot
    // skip the restoring.
    const TTransportServices saved = TransportServices();
    TTransportServices p = saved;
    // Prints whole milliseconds, which makes the expected texts independent of the program's real
    // time format: half a second becomes t500.
    p.PositionToTimeStr = [](int64_t Position, bool) { return QStringLiteral("t%1").arg(Position / cMs); };
    SetTransportServices(p);
    TWaveReferenceCommand* w = Add<TWaveReferenceCommand>(0, 0, cSec);
    w->SetWaveDateiName(Wav(QStringLiteral("three.wav"), 3.0));
    w->SetPlayFromPosition(cSec / 2);
    w->SetFadeIn(cSec / 10);
    w->SetFadeOut(cSec / 5);
    w->SetVolumeR(0);
    w->StreamingMediaDataObject()->SetAudioMasterVolumeFactor(1.25);
    // Returns only what the wave reference adds. The qualified call bypasses the override to get
    // the inherited text, which must lead the full text and is then cut off.
    const auto First = [&](TMehrSpurmodus M) {
        const QString base = w->TWaveFadeValuesCustomCommand::GetModeDescription(M, ModeDescriptionLevel(gmdlFirst));
        const QString text = w->GetModeDescription(M, ModeDescriptionLevel(gmdlFirst));
        EXPECT_TRUE(text.startsWith(base)) << M;
        return text.mid(base.size());
    };
    // The end in the file is the play-from position plus the duration: 500 ms + 1000 ms = t1500.
    EXPECT_EQ(First(msmMoveDauer), QStringLiteral(" [Playing to: t1500]\r\n"));
    EXPECT_EQ(First(msmWRMovePlayFromPosition), QStringLiteral("Playing from: t500  to: t1500\r\n"));
    EXPECT_EQ(First(msmWRMoveFadeIn), QStringLiteral("Fade-in: t100\r\n"));
    EXPECT_EQ(First(msmWRMoveFadeOut), QStringLiteral("Fade-out: t200\r\n"));
    // This mode shows the media object's master volume factor, not the left and right volumes,
    // which only the middle level lists.
    EXPECT_EQ(First(msmMirevoObjectLoadObject_Move_StreamingMedia_Volume), QStringLiteral("Volume: 1.25\r\n"));
    EXPECT_EQ(First(msmMoveCommand), QString());
    const QString middle = w->GetModeDescription(msmMoveCommand, ModeDescriptionLevel(gmdlMiddle));
    EXPECT_TRUE(middle.endsWith(QStringLiteral("\r\nWavefile: ") + w->WaveDateiName() +
                                QStringLiteral("  \r\nPlaying from: t500  to: t1500  \r\nFade-in: t100  "
                                               "\r\nFade-out: t200  \r\nVolume: L: ") +
                                VolumeToDBStr(WaveVolumeUnity) + QStringLiteral("  R: -inf. dB  ")))
        << middle.toStdString();
    // The two levels are flags and can be combined; in idle mode even both together yield no text,
    // not even the inherited part.
    EXPECT_EQ(w->GetModeDescription(msmIdle, ModeDescriptionLevel(gmdlFirst) | ModeDescriptionLevel(gmdlMiddle)),
              QString());
    SetTransportServices(saved);
}

TEST_F(WaveCommandsTest, ReferenceReadsOldPositionsAsSamples) {
    const QString file = Wav(QStringLiteral("ten.wav"), 10.0);
    struct Case {
        double Version;
        int64_t PlayFrom, FadeIn;
        int64_t WantPlayFrom, WantFadeIn;
    };
    // The mixer runs at 44.1 kHz.
    const TAudioServices saved = AudioServices();
    TAudioServices at44k = saved;
    // Multiplies before dividing, so the whole-number result is exact here: 44100 samples give
    // 10,000,000 units, or 1 s, and 22050 give half a second.
    at44k.SampleToPosition = [](int64_t Samples, int) { return Samples * 10000000 / 44100; };
    SetAudioServices(at44k);
    // Versions 5.13 and 5.14 lie on either side of the change for the play-from position. The same
    // stored 44100 means 1 s in the older file, but stays 44100 units, about 4.4 ms, in the newer
    // one.
    for (const Case& c : {Case{5.13, 44100, 22050, cSec, cSec / 2}, Case{5.14, 44100, 22050, 44100, 22050},
                          Case{4.53, 44100, 22050, cSec, cSec / 2}}) {
        TWaveReferenceCommand* w = Add<TWaveReferenceCommand>(0, 0, 5 * cSec);
        LoadFrom(*w, c.Version, [&](TSectionItemDatei& F) {
            // With 5 s of duration and a 10 s file, neither the 1 s position nor the half-second
            // fade is cut by the limits, so the results show the conversion alone.
            F.WriteInteger(QStringLiteral("C"), QStringLiteral("Duration"), 5 * cSec);
            F.WriteText(QStringLiteral("C"), QStringLiteral("WaveFile"), file);
            F.WriteInteger(QStringLiteral("C"), QStringLiteral("PlayFromPosition"), c.PlayFrom);
            F.WriteInteger(QStringLiteral("C"), QStringLiteral("FadeIn"), c.FadeIn);
            F.WriteInteger(QStringLiteral("C"), QStringLiteral("VolumeL"), 5000);
        });
        EXPECT_EQ(w->WaveDateiName(), file);
        EXPECT_EQ(w->PlayFromPosition(), c.WantPlayFrom) << c.Version;
        // Up to 4.53 fades were samples too; 5.13 keeps the fade as stored.
        EXPECT_EQ(w->FadeIn(), c.Version <= 4.53 ? c.WantFadeIn : c.FadeIn) << c.Version;
        // Loading applies the same upper limit as the setter: the stored 5000 comes out as 1024.
        EXPECT_EQ(w->VolumeL(), 1024);
    }
    SetAudioServices(saved);
}

TEST_F(WaveCommandsTest, ReferenceBinaryFormAndNamesReceivedByALinkClient) {
    const QString local = DataRoot.filePath(QStringLiteral("media"));
    ASSERT_TRUE(QDir().mkpath(local));
    // Lies beside the media folder, not below it, so a search path set to media does not cover it.
    const QString outside = DataRoot.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(readertest::WriteStepWav(local + "/song.wav", 48000, 2.0, 0.0, {0.5, 0.5}));
    ASSERT_TRUE(readertest::WriteStepWav(outside + "/private.wav", 48000, 2.0, 0.0, {0.5, 0.5}));

    TWaveReferenceCommand* a = Add<TWaveReferenceCommand>(2, cSec, 4 * cSec);
    a->SetWaveDateiName(QStringLiteral("/server/share/song.wav"));
    a->SetFadeIn(cSec);
    a->SetFadeOut(cSec / 2);
    a->SetVolumeL(300);
    a->SetVolumeR(700);
    const QString path = DataRoot.filePath(QStringLiteral("record.bin"));
    {
        TQMXFileStream out(path, fmCreate);
        a->BinaryWriteData(out);
    }
    // Reads the record into a new command each time, so no result carries over from an earlier
    // read. The position must end at the file's size: the reader has to consume exactly the bytes
    // the writer produced.
    auto read = [&] {
        TWaveReferenceCommand* b = Add<TWaveReferenceCommand>(2, cSec, 4 * cSec);
        TQMXFileStream in(path, fmOpenRead);
        b->BinaryReadData(in);
        EXPECT_EQ(in.Position(), in.Size());
        return b;
    };
    TWaveReferenceCommand* plain = read();
    // Without an identified client the name is taken over as written, although no such file exists
    // here.
    EXPECT_EQ(plain->WaveDateiName(), QStringLiteral("/server/share/song.wav"));
    EXPECT_EQ(plain->FadeIn(), cSec);
    EXPECT_EQ(plain->FadeOut(), cSec / 2);
    EXPECT_EQ(plain->VolumeL(), 300);
    EXPECT_EQ(plain->VolumeR(), 700);

    // On an identified client the name is looked up in the search paths.
    CreateGlobalSearchPathManager();
    GlobalSearchPathManager->SetSearchPath(local);
    const TInstanceLinkServices saved = InstanceLinkServices();
    TInstanceLinkServices client = saved;
    // Only this answer is replaced; the other services stay as they were. From here on a read
    // treats the stored name as one received from elsewhere.
    client.NETClientIsIdentified = [] { return true; };
    SetInstanceLinkServices(client);
    TWaveReferenceCommand* resolved = read();
    // Only the file name survives from the stored path; its folder is replaced by the search path.
    // Canonical paths are compared so that links or separators make no difference. They are empty
    // for missing files, but song.wav was written above.
    EXPECT_EQ(QFileInfo(resolved->WaveDateiName()).canonicalFilePath(),
              QFileInfo(local + "/song.wav").canonicalFilePath());

    // A name that only exists outside the search paths is not taken from there.
    a->SetWaveDateiName(outside + "/private.wav");
    {
        TQMXFileStream out(path, fmCreate);
        a->BinaryWriteData(out);
    }
    // Created only now, so that the expected message comes from the read that follows and not from
    // the earlier ones.
    zeltest::LogCapture log;
    TWaveReferenceCommand* kept = read();
    // The file does exist at that path, yet the read reports it in the log and leaves the name
    // unchanged.
    EXPECT_EQ(kept->WaveDateiName(), outside + "/private.wav");
    EXPECT_TRUE(log.Texts().join('\n').contains(QStringLiteral("not in the search paths")));
    // Both the services and the search path manager are global, so they are restored and freed
    // here to keep them from reaching the tests that follow.
    SetInstanceLinkServices(saved);
    FreeGlobalSearchPathManager();
}

}  // namespace
