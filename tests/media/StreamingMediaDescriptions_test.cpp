// The data object's description texts and stream-list lines for video,
// audio and capture sources.

#include "foundation/Global_DataFolders.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/Datei_SectionItem.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Play positions are passed in units of 10,000,000 to the second: 2 * cDescrSec is 20,000,000 and
// reads back as 0:00:02.000.
constexpr int64_t cDescrSec = 10000000;

// One record for GiveStreams to write. Video false means audio; there is no third kind. Size,
// frame rate and channel count have no fields here because GiveStreams derives them from Caps.
struct TDescrStream {
    bool Video;
    double Seconds;
    QString Caps;
    QString Description;
};

class Descriptions : public ::testing::Test {
protected:
    // Declared before Manager, so it is destroyed after it and the folder outlasts the object that
    // works in it.
    zeltest::ScopedDataRoot Root;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
    void SetUp() override {
        // Path and folder must be ready before the manager is built, since its constructor already
        // moves a list of unused filters into the configuration folder.
        Path_Configuration = Root.filePath("Configuration/");
        QDir().mkpath(Path_Configuration);
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        Global_streamingMEDIAObjectsManager = Manager.get();
    }
    void TearDown() override {
        // Cleared before the object is destroyed, so the global never points at a dead manager.
        Global_streamingMEDIAObjectsManager = nullptr;
        Manager.reset();
    }

    // Stream records as a probe stores them; the first video and audio
    // stream are chosen when Choose is set.
    void GiveStreams(TQMX_StreamingMediaDataObject& D, const std::vector<TDescrStream>& Streams, bool ChooseVideo,
                     bool ChooseAudio) {
        const QString F = Root.filePath("streams.prj");
        {
            // W lives only in this block, so the writer is destroyed before R opens the same file.
            TSectionItemDatei W;
            W.SetDateiName(F);
            // A failed ASSERT leaves only GiveStreams, not the calling test, which then goes on
            // without loaded streams.
            ASSERT_TRUE(W.PrepareWriting());
            int N = 0;
            for (const auto& S : Streams) {
                // The record number is part of each key: the second stream is stored under
                // StreamInfos1_StreamID, StreamInfos1_IsVideo and so on.
                const QString B = "StreamInfos" + QString::number(N);
                W.WriteInteger("S", B + "_StreamID", N);
                W.WriteBoolean("S", B + "_IsVideo", S.Video);
                W.WriteBoolean("S", B + "_IsAudio", !S.Video);
                W.WriteFloat("S", B + "_DurationS", S.Seconds);
                W.WriteString("S", B + "_MediaType", S.Caps);
                W.WriteString("S", B + "_Description", S.Description);
                // Video and audio fields are both written for every record, whatever its kind,
                // from the parsed caps.
                const auto T = DShow::MediaTypeFromCaps(S.Caps, false);
                W.WriteInteger("S", B + "_VideoRight", T.Width);
                W.WriteInteger("S", B + "_VideoBottom", T.Height);
                W.WriteFloat("S", B + "_FrameRate", T.FrameRate);
                W.WriteInteger("S", B + "_AudioChannels", T.Channels);
                ++N;
            }
            // N is now one past the last record number: two streams use the prefixes 0 and 1 and
            // store a count of 2.
            W.WriteInteger("S", "StreamInfosCount", N);
            // The index counts within one kind, not over all records: audio index 0 finds the
            // first audio stream even when that is record 1. -1 chooses none.
            W.WriteInteger("S", "Preferred_VideoStreamIndex", ChooseVideo ? 0 : -1);
            W.WriteInteger("S", "Preferred_AudioStreamIndex", ChooseAudio ? 0 : -1);
        }
        TSectionItemDatei R;
        R.SetDateiName(F);
        ASSERT_TRUE(R.PrepareReading());
        D.MediaInformator()->LoadData(R, "S");
    }
};

const QString cVideoCaps =
    "video/x-raw, format=(string)I420, width=(int)1920, height=(int)1080, "
    "framerate=(fraction)25/1";
const QString cStereoCaps = "audio/x-raw, format=(string)S16LE, rate=(int)48000, channels=(int)2";

TEST_F(Descriptions, PlaybackConfigAndSourceNames) {
    TQMX_StreamingMediaDataObject D;
    D.SetSourceName("/media/show/intro.mp4");
    // Neither audio nor video nor live clock.
    EXPECT_EQ(D.PlaybackConfig_Description(false), "[]: ");
    EXPECT_EQ(D.PlaybackConfig_Description(true), " ");
    // The video stream is present but not chosen, and the text names chosen streams only.
    GiveStreams(D, {{true, 12, cVideoCaps, "Video"}, {false, 12, cStereoCaps, "Audio"}}, false, true);
    EXPECT_EQ(D.PlaybackConfig_Description(false), "[Audio]: ");
    EXPECT_EQ(D.PlaybackConfig_Description(true), "A ");
    // Chooses the video stream that was loaded above without being chosen.
    D.SetVideoSourceIndex(0);
    D.FUseLiveClock = true;
    EXPECT_EQ(D.PlaybackConfig_Description(false), "[Live/Loop, Audio, Video]: ");
    EXPECT_EQ(D.PlaybackConfig_Description(true), "LAV ");

    const struct {
        TQMX_StreamingMediaSourceType Type;
        QString Name;
        bool Short, Config;
        QString Expected;
    } Cases[] = {
        {smstFileNameURL, "/media/show/intro.mp4", true, false, "intro.mp4"},
        {smstFileNameURL, "/media/show/intro.mp4", false, false, "/media/show/intro.mp4"},
        {smstFileNameURL, "/media/show/intro.mp4", true, true, "LAV intro.mp4"},
        {smstFileNameURL, "http://host.test/live/stream.m3u8", true, false, "http://host.test/live/stream.m3u8"},
        {smstCaptureDevice, "/dev/video0", true, false, "Stage camera"},
    };
    // D keeps its chosen streams and live clock from above, which is why the case with Config set
    // starts with "LAV ".
    for (const auto& C : Cases) {
        D.SetSourceType(C.Type);
        D.SetSourceName(C.Name);
        if (C.Type == smstCaptureDevice) D.CaptureDeviceConfig()->SetFilterNameDescr("Stage camera");
        EXPECT_EQ(D.SourceName_Description(C.Short, C.Config), C.Expected) << C.Name.toStdString();
    }
}

TEST_F(Descriptions, SourceDataInShortAndLongForm) {
    TQMX_StreamingMediaDataObject D;
    D.SetSourceName("/media/show/intro.mp4");
    EXPECT_EQ(D.SourceData_Description(true), "");
    EXPECT_EQ(D.SourceData_Description(false), "");
    GiveStreams(D, {{true, 12, cVideoCaps, "Video"}, {false, 12, cStereoCaps, "Audio"}}, true, true);
    D.SetPlayFromPos(2 * cDescrSec);
    const QString T12 = "0:00:12.000", T2 = "0:00:02.000";
    // Audio comes before video although video is record 0, and the short form puts no separator
    // between the two parts.
    EXPECT_EQ(D.SourceData_Description(true).toStdString(),
              ("A[0]:  D:" + T12 + " C:2 SR:48.00kHzV[0]:  D:" + T12 + " 1920x1080@25fps from:" + T2).toStdString());
    EXPECT_EQ(D.SourceData_Description(false).toStdString(),
              ("Audio[0]: \r\n Duration: " + T12 +
               "\r\n Channels: 2\r\n Samplerat: 48.00kHz\r\nVideo[0]: \r\n Duration: " + T12 +
               "\r\n Size: 1920x1080@25fps\r\nPlay-from:" + T2)
                  .toStdString());
}

TEST_F(Descriptions, StreamListLines) {
    TQMX_StreamingMediaDataObject D;
    GiveStreams(D,
                {{true, 12, cVideoCaps + "", "Main"},
                 {false, 12, cStereoCaps, "Stereo"},
                 {false, 1.5, "audio/x-raw, format=(string)F32LE, rate=(int)44100, channels=(int)5", "Five"},
                 {false, 1.5, "audio/x-raw, format=(string)S24LE, rate=(int)96000, channels=(int)6", "Surround"},
                 {false, 1.5, "audio/mpeg, mpegversion=(int)1, rate=(int)44100, channels=(int)1", "Mp3"}},
                true, true);
    // The entry already in the list shows that lines are appended and the list is not cleared: 1 +
    // 4 audio streams give 5.
    QStringList Audio{"kept"};
    D.PopulateStringsWithAudioStreamInfos(Audio);
    ASSERT_EQ(Audio.size(), 5);
    EXPECT_EQ(Audio[0], "kept");
    EXPECT_EQ(Audio[1].toStdString(),
              "1. Stereo 0:00:12.000  audio/x-raw  48.00kHz  2channels[Stereo]  int16  @192000bytes/s");
    // Five channels have no layout name; float samples say so.
    EXPECT_EQ(Audio[2].toStdString(), "2. Five 0:00:01.500  audio/x-raw  44.10kHz  5channels  float  @882000bytes/s");
    // The byte rate is rate x channels x bytes per sample: 96000 x 6 x 3 = 1728000 for 24 bits.
    // Likewise 48000 x 2 x 2 = 192000 and, with 4-byte floats, 44100 x 5 x 4 = 882000.
    EXPECT_EQ(Audio[3].toStdString(),
              "3. Surround 0:00:01.500  audio/x-raw  96.00kHz  6channels[5.1 Surround]  int24  @1728000bytes/s");
    // A compressed stream has no sample width and no byte rate.
    EXPECT_EQ(Audio[4].toStdString(), "4. Mp3 0:00:01.500  audio/mpeg  44.10kHz  1channels[Mono]");
    QStringList Video;
    D.PopulateStringsWithVideoStreamInfos(Video);
    ASSERT_EQ(Video.size(), 1);
    // Line numbers start at 1 for each kind, so record 0 (video) and record 1 (audio) both get
    // "1.".
    EXPECT_EQ(Video[0].toStdString(), "1. Main 0:00:12.000  25.00fps  (1920x1080)  video/x-raw");
}

}  // namespace
