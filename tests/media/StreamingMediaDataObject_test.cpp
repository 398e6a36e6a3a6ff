// The streaming-media data object: setters, position mapping, loop data,
// copy and compare, and its section, binary and undo round trips.

#include "foundation/Global_DataFolders.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "project/Undo_Manager.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Takes a streaming-media data object through its setters, its position and loop calculations,
// copying and comparing, and its section, binary and undo storage. Times are counted in units of
// 100 ns, and cSec is one second of them. The fixture installs a manager as the global one before
// a test creates its first object. Fill supplies an object full of unusual values, and GiveStreams
// supplies the stream lengths that the calculations start from. The round trips compare whole
// objects with SameDataAs and check separately what a stored form cuts or leaves out.
constexpr int64_t cSec = 10000000;

// Root is declared before Manager and so is destroyed after it. The objects on a test's own stack
// are gone before TearDown runs, which means that the manager outlives them.
class DataObject : public ::testing::Test {
protected:
    zeltest::ScopedDataRoot Root;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
    void SetUp() override {
        // The path is set and its folder made before the manager is constructed, so both are in
        // place for its constructor.
        Path_Configuration = Root.filePath("Configuration/");
        QDir().mkpath(Path_Configuration);
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        // The global is a plain pointer that owns nothing; Manager keeps the ownership.
        Global_streamingMEDIAObjectsManager = Manager.get();
    }
    void TearDown() override {
        // Cleared first, so that the global never points to a manager that is being destroyed.
        Global_streamingMEDIAObjectsManager = nullptr;
        Manager.reset();
    }
    QString Path(const char* Name) const { return Root.filePath(Name); }

    // Gives the object stream records as a probe would have stored them.
    void GiveStreams(TQMX_StreamingMediaDataObject& D, double VideoSeconds, double AudioSeconds) {
        // The records take the way through a section file, because LoadData of the informator
        // reads them from there. A negative length means that the object has no such stream.
        const QString F = Path("streams.prj");
        {
            // The inner scope ends the writer before the same file is opened for reading.
            TSectionItemDatei W;
            W.SetDateiName(F);
            ASSERT_TRUE(W.PrepareWriting());
            // N is the record number, the stream ID and in the end the stored count. An audio
            // stream given alone therefore becomes record 0.
            int N = 0;
            auto Stream = [&](bool Video, double Seconds) {
                const QString B = "StreamInfos" + QString::number(N);
                W.WriteInteger("S", B + "_StreamID", N);
                W.WriteBoolean("S", B + "_IsVideo", Video);
                W.WriteBoolean("S", B + "_IsAudio", !Video);
                W.WriteFloat("S", B + "_DurationS", Seconds);
                ++N;
            };
            if (VideoSeconds >= 0) Stream(true, VideoSeconds);
            if (AudioSeconds >= 0) Stream(false, AudioSeconds);
            W.WriteInteger("S", "StreamInfosCount", N);
            W.WriteInteger("S", "Preferred_VideoStreamIndex", VideoSeconds >= 0 ? 0 : -1);
            W.WriteInteger("S", "Preferred_AudioStreamIndex", AudioSeconds >= 0 ? 0 : -1);
        }
        TSectionItemDatei R;
        R.SetDateiName(F);
        // A failed ASSERT leaves only this helper; the test goes on with an object that has no
        // streams.
        ASSERT_TRUE(R.PrepareReading());
        D.MediaInformator()->LoadData(R, "S");
    }

    // A data object with every stored field away from its default.
    static void Fill(TQMX_StreamingMediaDataObject& D) {
        // A field that is left at its default here would pass a round trip even if it were never
        // stored. A new stored field therefore needs a line in this method.
        D.SetSourceType(smstCaptureDevice);
        D.SetSourceName("Test Camera");
        D.SetSourceIndex(2);
        // This is 1234.5678 ms, deliberately not a whole number of milliseconds: the section form
        // cuts it to 12340000, the binary form keeps it.
        D.SetStartPos(12345678);
        D.SetStartOffsetTime(2 * cSec);
        D.SetPlayToPos(30 * cSec);
        D.SetPlayFromPos(5 * cSec);
        D.SetPlaybackRate(-1.5);
        D.SetVideoAspectRatio(1.7777);
        D.SetAudioMasterVolumeFactor(0.5);
        D.SetAudioMasterVolumeForWavePlayerNr(2, 0.25);
        // The mixer starts with 1 on the diagonal and 0 elsewhere, so one factor off the diagonal
        // and one on it are moved away from their defaults.
        D.SetAudioChannelMixer_Factor(0, 1, 0.75f);
        D.SetAudioChannelMixer_Factor(10, 10, 0.0f);
        D.FVideoMultibufferEngine_UseProjectSettings = false;
        D.FVideoMultibufferEnginge_ON = false;
        D.FVideoMultibufferEnginge_BufferLengthTotal = 3 * cSec;
        D.FVideo_FrameBlendingTechnique = fbtSinusBlend;
        D.FVideo_3DStereoTechnique = s3DTopBottom;
        D.FUseLiveClock = true;
        D.FLoop_NumLoops = 4;
        D.FLoop_DurationOffset = -7;
        D.FLoop_CrossfadeTime = 9;
        D.FStart_TriggeredByCommand = true;
        D.FLiveStreamFadeInTime = 11;
        D.FLiveStreamFadeOutTime = 12;
        D.FLiveStreamDelayTime = 13;
        D.FLiveStreamShowInZELNET = true;
        D.FVideoUseMediaFoundationEngine = true;
        // The settings belong to D and are changed in place through the pointer.
        auto* C = D.MediaFoundation_VideoCaptureSettings();
        C->uiDeviceIndex = 1;
        C->sSymbolicLink = "/dev/video1";
        C->StreamConfig = {3, 0, 2, "#3 Stream[1/1] MT[2/4]: YUY2  640x480  30fps"};
        // The new configuration is the first in the list and gets index 0; the one added at the
        // end gets index 1. SectionFormRoundTrip relies on this order in its key names.
        auto* F = D.AddFilterConfiguration(nullptr);
        F->SetCategoryIndex(0);
        F->SetFilterName("Video balance");
        F->SetMediaFormatIndex_PreferredVideoOut(1);
        F->SetMediaFormatPreferredVideoOut(1, 2, 3, 4, 5);
        D.AddFilterConfiguration(nullptr);  // one without category
    }
};

TEST_F(DataObject, DefaultsAndSetterRules) {
    TQMX_StreamingMediaDataObject D;
    EXPECT_EQ(D.PlaybackRate(), 1.0);
    EXPECT_EQ(D.AudioSourceIndex(), -1);
    EXPECT_EQ(D.SourceType(), smstFileNameURL);
    // Only player 0 is audible at first; player 1 starts at 0.
    EXPECT_EQ(D.GetAudioMasterVolumeForWavePlayerNr(0), 1.0);
    EXPECT_EQ(D.GetAudioMasterVolumeForWavePlayerNr(1), 0.0);
    EXPECT_EQ(D.GetAudioChannelMixer_Factor(3, 3), 1.0f);
    EXPECT_EQ(D.GetAudioChannelMixer_Factor(3, 4), 0.0f);
    EXPECT_EQ(D.FLiveStreamFadeInTime, -10000);
    EXPECT_EQ(D.FLoop_NumLoops, -1);
    EXPECT_EQ(D.MediaFoundation_VideoCaptureSettings()->uiDeviceIndex, -1);

    // The setter keeps the sign and limits the size to 0.001 up to 100. Zero counts as positive
    // and becomes 0.001, so a rate of 0 cannot be set.
    const struct {
        double In, Stored;
    } Rates[] = {{0, 0.001}, {-0.0001, -0.001}, {250, 100}, {-1000, -100}, {2.5, 2.5}};
    for (const auto& R : Rates) {
        D.SetPlaybackRate(R.In);
        EXPECT_DOUBLE_EQ(D.PlaybackRate(), R.Stored) << R.In;
    }
    D.SetPlayFromPos(-5);
    EXPECT_EQ(D.PlayFromPos(), 0);
    D.SetStartOffsetTimeMS(-1);
    EXPECT_EQ(D.StartOffsetTime(), 0);
    EXPECT_EQ(D.StartOffsetTimeMS(), 0);
    // 19999 units are 1.9999 ms, and the getter cuts this to 1 instead of rounding. The other
    // direction multiplies by 10000.
    D.SetStartPos(19999);
    EXPECT_EQ(D.StartPosMS(), 1);
    D.SetStartPosMS(1234);
    EXPECT_EQ(D.StartPos(), 12340000);

    // Player 4 is out of range: the write is dropped and the read gives 0. Player 3 is still
    // valid, and CopyAndCompare uses it.
    D.SetAudioMasterVolumeForWavePlayerNr(4, 0.7);
    EXPECT_EQ(D.GetAudioMasterVolumeForWavePlayerNr(4), 0.0);
    D.SetAudioMasterVolumeFactor(-2);
    EXPECT_EQ(D.AudioMasterVolumeFactor(), 0.0);

    // Switching audio on keeps a source index that is already chosen, while switching it off sets
    // the index to -1.
    D.SetAudioSourceIndex(3);
    D.SetStreamAudio(true);
    EXPECT_EQ(D.AudioSourceIndex(), 3);
    D.SetStreamAudio(false);
    EXPECT_EQ(D.AudioSourceIndex(), -1);
    D.SetStreamVideo(true);
    EXPECT_EQ(D.VideoSourceIndex(), 0);

    // A negative count is taken as 0. An index past the end gives a null pointer when reading and
    // changes nothing when deleting.
    D.SetFilterConfigurationCount(-3);
    EXPECT_EQ(D.FilterConfigurationCount(), 0);
    D.SetFilterConfigurationCount(2);
    EXPECT_EQ(D.GetFilterConfiguration(2), nullptr);
    D.DeleteFilterConfiguration(7);
    EXPECT_EQ(D.FilterConfigurationCount(), 2);

    // An unchanged value or source name changes nothing, not even the tag.
    D.SetSourceName(Path("missing.webm"));
    // The name was set just before and the start position already stands at 1234 ms, so both
    // repeated calls below bring no new value.
    const int64_t Tag = D.LastChangedTAG();
    D.SetSourceName(Path("missing.webm"));
    D.SetStartPosMS(1234);
    EXPECT_EQ(D.LastChangedTAG(), Tag);
    D.SetEndPos(99);
    EXPECT_GT(D.LastChangedTAG(), Tag);
}

TEST_F(DataObject, PositionMappingBothWays) {
    TQMX_StreamingMediaDataObject Video;
    // The 100 seconds serve as the end of the stream wherever PlayTo is 0.
    GiveStreams(Video, 100, -1);
    TQMX_StreamingMediaDataObject AudioOnly;
    GiveStreams(AudioOnly, -1, 100);
    // Forward, the stream position is (object - start - offset) * rate + play from: (15 - 10 - 1)
    // * 2 + 3 = 11 seconds. Backward, a video counts down from PlayTo, or from its end when PlayTo
    // is 0: 60 - 10 = 50 and 100 - 10 = 90. An object with audio alone runs forward even at a
    // negative rate, so 10 stays 10.
    const struct {
        TQMX_StreamingMediaDataObject* D;
        int64_t StartPos, Offset, PlayFrom, PlayTo;
        double Rate;
        int64_t Object, Stream;
    } Cases[] = {
        {&Video, 10 * cSec, 1 * cSec, 3 * cSec, 0, 2.0, 15 * cSec, 11 * cSec},
        {&Video, 0, 0, 0, 0, -1.0, 10 * cSec, 90 * cSec},
        {&Video, 0, 0, 0, 60 * cSec, -1.0, 10 * cSec, 50 * cSec},
        {&AudioOnly, 0, 0, 0, 0, -1.0, 10 * cSec, 10 * cSec},
    };
    for (const auto& C : Cases) {
        C.D->SetStartPos(C.StartPos);
        C.D->SetStartOffsetTime(C.Offset);
        C.D->SetPlayFromPos(C.PlayFrom);
        C.D->SetPlayToPos(C.PlayTo);
        C.D->SetPlaybackRate(C.Rate);
        EXPECT_EQ(C.D->ObjectPositionToStreamPosition(C.Object), C.Stream) << C.Rate << " " << C.PlayTo;
        // The way back must give exactly the object position that went in, so a change to one
        // mapping needs the matching change in the other.
        EXPECT_EQ(C.D->StreamPositionToObjectPosition(C.Stream), C.Object) << C.Rate << " " << C.PlayTo;
    }
}

TEST_F(DataObject, UsableLoopData) {
    TQMX_StreamingMediaDataObject D;
    GiveStreams(D, 10, -1);
    // The 10 second stream played from 2 leaves 8 seconds. A crossfade of 6 is cut to 3.5 seconds;
    // one of 9 is longer than the loop, gives the same 3.5 and returns false. Without loops the
    // usable time is 0. An offset of -20 seconds takes away more than there is, which leaves a
    // duration of 0 and returns false.
    const struct {
        int64_t PlayFrom, Offset;
        int Loops;
        int64_t Crossfade;
        int64_t Duration, Usable;
        bool Result;
    } Cases[] = {
        {2 * cSec, 0, 3, 6 * cSec, 8 * cSec, 35000000, true},
        {2 * cSec, 0, 3, 9 * cSec, 8 * cSec, 35000000, false},
        {2 * cSec, 0, 0, 6 * cSec, 8 * cSec, 0, true},
        {12 * cSec, 0, 3, 0, 1, 0, true},  // past the end: one unit is left
        {0, -20 * cSec, 3, 0, 0, 0, false},
    };
    for (const auto& C : Cases) {
        D.SetPlayFromPos(C.PlayFrom);
        D.FLoop_DurationOffset = C.Offset;
        D.FLoop_NumLoops = C.Loops;
        D.FLoop_CrossfadeTime = C.Crossfade;
        // The start value -1 occurs in no row, so the checks show that both results are written
        // even when the call returns false.
        int64_t Duration = -1, Usable = -1;
        EXPECT_EQ(D.CalcUsableLoopData(Duration, Usable), C.Result) << C.PlayFrom << " " << C.Crossfade;
        EXPECT_EQ(Duration, C.Duration);
        EXPECT_EQ(Usable, C.Usable);
    }
}

TEST_F(DataObject, CopyAndCompare) {
    TQMX_StreamingMediaDataObject A;
    Fill(A);
    EXPECT_TRUE(A.SameDataAs(&A, false, true, true, true));
    EXPECT_FALSE(A.SameDataAs(nullptr, false, true, true, true));

    // The constructor that takes a pointer makes a full copy, which the comparison with all
    // options switched on confirms.
    TQMX_StreamingMediaDataObject B(&A);
    EXPECT_TRUE(B.SameDataAs(&A, false, true, true, true));
    EXPECT_FALSE(B.LastCopyDataFromFAILED());
    // The multibuffer offset only counts for the multibuffer comparison.
    B.FVideoMultibufferEnginge_BufferOffset = 777;
    EXPECT_TRUE(B.SameDataAs(&A, false, true, true, true));
    EXPECT_TRUE(B.SameDataAs(&A, true, false, false, false));
    EXPECT_FALSE(B.SameMultibufferDataAs(&A));
    // Positions only count outside a reload comparison; audio only when asked.
    B.SetStartPos(1);
    B.SetAudioMasterVolumeForWavePlayerNr(3, 1.0);
    EXPECT_FALSE(B.SameDataAs(&A, false, false, false, false));
    // The first argument selects the reload comparison, so neither the moved start position nor
    // the changed volume counts here.
    EXPECT_TRUE(B.SameDataAs(&A, true, true, false, false));
    EXPECT_FALSE(B.SameDataAs(&A, false, false, true, false));

    // Copying from null is allowed and puts the object back to its defaults.
    B.CopyDataFrom(nullptr, true, true, false);
    EXPECT_TRUE(B.SourceName().isEmpty());
    EXPECT_EQ(B.SourceType(), smstFileNameURL);
    EXPECT_EQ(B.PlaybackRate(), 1.0);
    EXPECT_EQ(B.AudioSourceIndex(), -1);
    EXPECT_EQ(B.VideoSourceIndex(), -1);
    // All four positions were above zero before, so one that was left over would show in the sum.
    EXPECT_EQ(B.StartPos() + B.PlayFromPos() + B.PlayToPos() + B.StartOffsetTime(), 0);
}

// A reference's volumes change on the main thread while the mixer's update
// pass copies the command's data into its reader's own copy and the reader
// mixes with that copy; the copy ends with the last values.
TEST_F(DataObject, VolumesChangeWhileAnotherThreadCopiesAndReadsThem) {
    TQMX_StreamingMediaDataObject Command;
    // Until the join only the mixer thread touches Reader, and the main thread changes only
    // Command. Command is the one object that both threads use at the same time.
    TQMX_StreamingMediaDataObject Reader(&Command);
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        while (!done.load()) {
            Reader.CopyDataFrom(&Command, true, false, false);
            EXPECT_GE(Reader.GetAudioChannelMixer_Factor(0, 0) + Reader.AudioMasterVolumeFactor() +
                          Reader.GetAudioMasterVolumeForWavePlayerNr(1),
                      0.0);
            (void)Reader.SameDataAs(&Command, false, false, true, false);
        }
    });
    // The second round makes the values jump from 1 back to 0 while the copies are running.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i <= 1000; ++i) {
            // The last step, i = 1000, gives exactly 1: factor (0, 0) ends at 1, factor (1, 1) at
            // 0, the master volume at 2 and player 1 at 1.
            const float v = float(i) / 1000.0f;
            Command.SetAudioChannelMixer_Factor(0, 0, v);
            Command.SetAudioChannelMixer_Factor(1, 1, 1.0f - v);
            Command.SetAudioMasterVolumeFactor(v * 2);
            Command.SetAudioMasterVolumeForWavePlayerNr(1, v);
        }
    // The flag must be set before the join, or the thread would loop on and the join would never
    // return.
    done.store(true);
    mixer.join();
    // The thread's last copy may be older than the last change, so one more copy is made once the
    // thread has ended.
    Reader.CopyDataFrom(&Command, true, false, false);
    EXPECT_FLOAT_EQ(Reader.GetAudioChannelMixer_Factor(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(Reader.GetAudioChannelMixer_Factor(1, 1), 0.0f);
    EXPECT_DOUBLE_EQ(Reader.AudioMasterVolumeFactor(), 2.0);
    EXPECT_DOUBLE_EQ(Reader.GetAudioMasterVolumeForWavePlayerNr(1), 1.0);
    EXPECT_TRUE(Reader.SameDataAs(&Command, false, false, true, false));
}

TEST_F(DataObject, SectionFormRoundTrip) {
    TQMX_StreamingMediaDataObject A;
    Fill(A);
    A.FVideoMultibufferEnginge_BufferOffset = 55;
    const QString F = Path("section.prj");
    {
        TSectionItemDatei W;
        W.SetDateiName(F);
        ASSERT_TRUE(W.PrepareWriting());
        A.WriteData(W, "Cmd");
        // An object without a source writes no source entry, which is why the read below returns
        // its fallback text.
        TQMX_StreamingMediaDataObject Empty;
        Empty.WriteData(W, "Empty");
    }
    TSectionItemDatei R;
    R.SetDateiName(F);
    ASSERT_TRUE(R.PrepareReading());
    EXPECT_TRUE(R.ReadString("Empty", "SMOD_SourceFile", "none") == "none");
    // Index 1 is the configuration without a category: it stores the -1 and no filter name. The 4
    // checked below is the fourth value that Fill passes for configuration 0.
    EXPECT_EQ(R.ReadString("Cmd", "DSFC_CategoryIndex_1", "none"), "-1");
    EXPECT_EQ(R.ReadString("Cmd", "DSFC_FilterName_1", "none"), "none");
    EXPECT_EQ(R.ReadString("Cmd", "DSFC_MediaFormatPreferredVideoOut_DestY_0", ""), "4");

    TQMX_StreamingMediaDataObject B;
    B.LoadData(R, "Cmd", false);
    // Positions keep whole milliseconds; the multibuffer offset is not stored.
    EXPECT_EQ(B.StartPos(), 12340000);
    EXPECT_EQ(B.FVideoMultibufferEnginge_BufferOffset, 0);
    // The two values that the section form cuts or omits are put back by hand, so that the full
    // comparison covers all the rest.
    B.SetStartPos(A.StartPos());
    B.FVideoMultibufferEnginge_BufferOffset = 55;
    EXPECT_TRUE(B.SameDataAs(&A, false, true, true, true));
    EXPECT_TRUE(B.MediaFoundation_VideoCaptureSettings()->IsEqualTo(*A.MediaFoundation_VideoCaptureSettings()));
    EXPECT_EQ(B.GetFilterConfiguration(0)->FFilterName, "Video balance");
    EXPECT_EQ(B.GetFilterConfiguration(1)->FCategoryIndex, -1);

    // A section with no source and a file type reads nothing further.
    TQMX_StreamingMediaDataObject C;
    // 3.0 differs from the default 1.0, so the check shows that the load leaves the rate alone.
    C.SetPlaybackRate(3.0);
    C.LoadData(R, "Cmd-missing", true);
    EXPECT_EQ(C.PlaybackRate(), 3.0);
}

TEST_F(DataObject, OlderSectionForms) {
    const QString F = Path("old.prj");
    {
        TSectionItemDatei W;
        W.SetDateiName(F);
        ASSERT_TRUE(W.PrepareWriting());
        // Unlike a file source, a capture source without a name is still read to the end, as the
        // checks on rate, offset and mixer show.
        W.WriteInteger("V510", "SMOD_SourceType", 1);  // capture source without name
        W.WriteFloat("V510", "SMOD_PlaybackRate", 0);
        W.WriteInteger("V510", "SMOD_StartOffsetTimeMS", -40);
        W.WriteInteger("V510", "SMOD_AudioChannelMixer_InputCount", 40);  // beyond the matrix
        W.WriteInteger("V510", "SMOD_AudioChannelMixer_OutputCount", 2);
        W.WriteFloat("V510", "SMOD_AudioChannelMixer_Factor_0_1", 0.5);
        W.WriteFloat("V510", "SMOD_AudioChannelMixer_Factor_1_0", 0.25);
        // The last four numbers are the factors (0, 0), (0, 1), (1, 0) and (1, 1). They replace
        // the 0.5 and 0.25 of the single entries above with 0 and 0.125.
        W.WriteString("V510", "SMOD_AudioChannelMixer_Factors", "1;1;1;0;0.125;1;");
        W.WriteInteger("V440", "SMOD_SourceType", 1);
        W.WriteString("V440", "SMOD_SourceFile", "Old Camera");
        W.WriteInteger("V440", "SMOD_CaptureDeviceDSFC_CategoryIndex_", 1);
        W.WriteString("V440", "SMOD_CaptureDeviceDSFC_FilterNameDescr_", "Old Camera (USB)");
    }
    TSectionItemDatei R;
    R.SetDateiName(F);
    ASSERT_TRUE(R.PrepareReading());
    // Set before LoadData, so that the section is read by the rules of that version; the same
    // reader gets another number for the second section.
    R.Version_Merker = 5.10;
    TQMX_StreamingMediaDataObject A;
    A.LoadData(R, "V510", true);
    EXPECT_EQ(A.SourceType(), smstCaptureDevice);
    EXPECT_DOUBLE_EQ(A.PlaybackRate(), 0.001);
    EXPECT_EQ(A.StartOffsetTime(), 0);
    EXPECT_EQ(A.GetAudioChannelMixer_Factor(0, 1), 0.0f);  // the matrix text wins
    EXPECT_EQ(A.GetAudioChannelMixer_Factor(1, 0), 0.125f);
    EXPECT_EQ(A.GetAudioChannelMixer_Factor(2, 2), 1.0f);  // outside the text: unchanged

    R.Version_Merker = 4.40;
    TQMX_StreamingMediaDataObject B;
    B.LoadData(R, "V440", true);
    // The entries of this form end in an underscore without a number: there is one capture device,
    // and it goes to CaptureDeviceConfig.
    EXPECT_EQ(B.CaptureDeviceConfig()->FCategoryIndex, 1);
    EXPECT_EQ(B.CaptureDeviceConfig()->FFilterNameDescr, "Old Camera (USB)");
    EXPECT_EQ(B.SourceName(), "Old Camera");
}

TEST_F(DataObject, BinaryFormRoundTrip) {
    TQMX_StreamingMediaDataObject A;
    Fill(A);
    A.FVideoMultibufferEnginge_BufferOffset = 55;
    A.SetLoadPos(123);
    const QString F = Path("obj.bin");
    {
        TQMXFileStream W(F, fmCreate);
        A.BinaryWriteData(W);
    }
    TQMX_StreamingMediaDataObject B;
    {
        TQMXFileStream R(F, fmOpenRead);
        B.BinaryReadData(R, false);
    }
    EXPECT_TRUE(B.SameDataAs(&A, false, true, true, true));
    // The buffer offset of 55 survives here, unlike in the section form.
    EXPECT_TRUE(B.SameMultibufferDataAs(&A));
    EXPECT_EQ(B.StartPos(), 12345678);  // exact in the binary form
    EXPECT_EQ(B.GetAudioChannelMixer_Factor(0, 1), 0.75f);

    // Only the low 32 bits of the buffer length survive the binary form.
    A.FVideoMultibufferEnginge_BufferLengthTotal = int64_t(1) << 31;
    {
        TQMXFileStream W(F, fmCreate);
        A.BinaryWriteData(W);
    }
    {
        TQMXFileStream R(F, fmOpenRead);
        B.BinaryReadData(R, false);
    }
    EXPECT_EQ(B.FVideoMultibufferEnginge_BufferLengthTotal, INT32_MIN);

    // A damaged filter-configuration count (behind the 661 bytes of the
    // fixed fields) makes no configurations and says so.
    QFile Damaged(F);
    ASSERT_TRUE(Damaged.open(QIODevice::ReadWrite));
    // The offset depends on the size of the fields written before the count. A field added to or
    // removed from them moves the count, and this number must follow.
    ASSERT_TRUE(Damaged.seek(661));
    // The bytes are in little-endian order: 0x7fffffff, or 2147483647, the number expected in the
    // log line.
    Damaged.write(QByteArray::fromHex("ffffff7f"));
    Damaged.close();
    // The capture has to start before the read that writes the message.
    zeltest::LogCapture Log;
    TQMX_StreamingMediaDataObject C;
    TQMXFileStream R(F, fmOpenRead);
    C.BinaryReadData(R, false);
    EXPECT_EQ(C.FilterConfigurationCount(), 0);
    EXPECT_EQ(Log.CountContaining("invalid filter configuration count 2147483647"), 1);
}

TEST_F(DataObject, UndoRestoresTheEditedObject) {
    Path_Temp = Root.filePath("Temp/");
    QDir().mkpath(Path_Temp);
    TQMX_StreamingMediaDataObject D;
    Fill(D);
    // A separate copy is kept, because the edits below change D itself.
    TQMX_StreamingMediaDataObject Before(&D);
    TUndo_Manager U;
    U.SetFileNameFirst(Path_Temp + "Show.ext");
    // The undo manager knows nothing of the object; it hands out streams, and these two functions
    // write and read D in its binary form. Both hold D by reference, so D has to outlive their
    // use.
    U.OnSaveIt = [&](TUndo_Manager*, TQMXFileStream& S, bool, bool, const QString&) { D.BinaryWriteData(S); };
    U.OnRestoreIt = [&](TUndo_Manager*, TQMXFileStream& S, const QString&) { D.BinaryReadData(S, false); };
    // The state is saved once before the edit, with true, and once after it, with false. Undo goes
    // back to the first, Redo forward to the second.
    U.Merken("edit", true, false, false);
    D.SetPlaybackRate(4.0);
    D.SetSourceName("Other Camera");
    // Undo must bring back both configurations that Fill made, and Redo must remove them again.
    D.SetFilterConfigurationCount(0);
    U.Merken("edit", false, false, false);
    ASSERT_TRUE(U.Undo(1));
    EXPECT_TRUE(D.SameDataAs(&Before, false, true, true, true));
    ASSERT_TRUE(U.Redo(1));
    EXPECT_EQ(D.PlaybackRate(), 4.0);
    EXPECT_EQ(D.FilterConfigurationCount(), 0);
}

TEST_F(DataObject, FilterConfigurationRules) {
    TQMX_DShowFilterConfiguration C;
    C.SetCategoryIndex(2);
    C.SetFilterName("Some Filter");
    C.SetFilterIndex(4);
    // A change of category clears the filter name and index that belonged to the old one, and a
    // value below -1 is stored as -1.
    C.SetCategoryIndex(-5);
    EXPECT_EQ(C.FCategoryIndex, -1);
    EXPECT_TRUE(C.FFilterName.isEmpty());
    EXPECT_EQ(C.FFilterIndex, -1);
    // The pin index is held between -1 and 100.
    C.SetPinIndex_PreferredVideoOut(250);
    EXPECT_EQ(C.FPinIndex_PreferredVideoOut, 100);
    C.SetPinIndex_PreferredVideoOut(-7);
    EXPECT_EQ(C.FPinIndex_PreferredVideoOut, -1);

    // Indexes depend on the machine: they do not make a difference.
    TQMX_DShowFilterConfiguration A, B;
    A.SetCategoryIndex(1);
    A.SetFilterName("X");
    B.SetCategoryIndex(3);
    B.SetFilterName("X");
    B.SetFilterIndex(9);
    EXPECT_TRUE(A.SameDataAs(&B));
    // The copy finds no difference by its own rules, returns false and leaves the index at -1
    // instead of taking over the 9.
    EXPECT_FALSE(A.CopyDataFrom(&B));
    EXPECT_EQ(A.FFilterIndex, -1);

    const QString F = Path("cfg.bin");
    {
        TQMXFileStream W(F, fmCreate);
        // Category -1 is written alone and nothing follows it, so the file has 4 bytes.
        C.BinaryWriteData(W);  // no category: one Int32
    }
    EXPECT_EQ(QFile(F).size(), 4);
    TQMX_DShowFilterConfiguration N;
    DShow::TDSFilterRef Filter;
    EXPECT_FALSE(N.GetBaseFilterFromFilterName(Filter));  // no name
    N.SetCategoryIndex(0);
    N.SetFilterName("[None]");
    // "[None]" is a valid choice of no filter: the call succeeds and the filter stays null. A
    // missing name is a failure instead.
    EXPECT_TRUE(N.GetBaseFilterFromFilterName(Filter));
    EXPECT_EQ(Filter, nullptr);
}

TEST_F(DataObject, ManagerKnowsTheLiveObjects) {
    // Made with new and never deleted here, because the manager is to free it below.
    auto* D = new TQMX_StreamingMediaDataObject;
    EXPECT_FALSE(Manager->IsAlreadyFreedStreamingMediaObject(D));
    const int Before = Manager->ExistingStreamingMediaObjectsCount();
    {
        // A copy registers itself as well, and its destructor takes it off the list at the end of
        // the scope.
        TQMX_StreamingMediaDataObject Copy(D);
        EXPECT_EQ(Manager->ExistingStreamingMediaObjectsCount(), Before + 1);
    }
    EXPECT_EQ(Manager->ExistingStreamingMediaObjectsCount(), Before);
    Manager->FreeReleasedStreamingMediaObjects(false);
    EXPECT_FALSE(Manager->IsAlreadyFreedStreamingMediaObject(D));
    // With true the manager deletes the objects that still exist. The copy on the stack must be
    // gone by now, as it must not be deleted this way.
    Manager->FreeReleasedStreamingMediaObjects(true);  // frees D
    // D no longer points to an object here; only its address is looked up.
    EXPECT_TRUE(Manager->IsAlreadyFreedStreamingMediaObject(D));
    EXPECT_EQ(Manager->ExistingStreamingMediaObjectsCount(), 0);
}

}  // namespace
