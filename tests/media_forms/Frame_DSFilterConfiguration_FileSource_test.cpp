// The file-source filter frame in a test host over a real clip: the used
// and available filters it lists, what a choice stores in the data object's
// preferred filters, the reset entry, and the sources it does not edit.

#include "foundation/Global_DataFolders.h"
#include "media/MediaTestPipeline.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "media/forms/Frame_QMX_DSFilterConfiguration_FileSource.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Makes a short clip with video and audio, assigns data objects to the filter frame and checks
// what it lists and stores. A choice in one of the frame's boxes lands in the preferred filters of
// the data object's media informator, which the test reads directly. After a choice the box is
// filled anew, so entry positions hold only until the next one. The fixture installs a new manager
// in the global pointer before each test and removes it afterwards.
bool makeFileSourceClip(const QString& Path) {
    DShow::InitPlatformMedia();
    // The muxer is named m so that the video and the audio branch can both end in it. The quotes
    // keep a path with spaces in one piece, and 25 frames at 25 fps give one second of video.
    const QString Launch = QStringLiteral(
                               "webmmux name=m ! filesink location=\"%1\" "
                               "videotestsrc num-buffers=25 ! video/x-raw,width=320,height=240,framerate=25/1 ! "
                               "vp8enc ! m. audiotestsrc num-buffers=40 ! audioconvert ! vorbisenc ! m.")
                               .arg(Path);
    GstElement* Pipe = gst_parse_launch(Launch.toUtf8().constData(), nullptr);
    // A launch line that yields no pipeline gives false without being run.
    return Pipe && mediatest::RunPipelineToEnd(Pipe, 20);
}

void chooseFileSourceEntry(QComboBox* Box, int Index) {
    Box->setCurrentIndex(Index);
    // Setting the index does not emit activated, the signal Qt reserves for a user's pick.
    emit Box->activated(Index);
}

class FileSourceFilterFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is a global, so it is saved here and put back in TearDown.
        Before = Path_Configuration;
        Path_Configuration = Dir.path() + QLatin1Char('/');
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        Global_streamingMEDIAObjectsManager = Manager.get();
        Frame.resize(420, 300);
    }
    void TearDown() override {
        Frame.SetAssigned_StreamingMediaData(nullptr);
        // Cleared before the manager is destroyed, so the global does not dangle.
        Global_streamingMEDIAObjectsManager = nullptr;
        Manager.reset();
        Path_Configuration = Before;
    }
    QTemporaryDir Dir;
    QString Before;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
    TFrame_QMX_DSFilterConfiguration_FileSource Frame;
};

TEST_F(FileSourceFilterFrame, OnlyAFileSourceIsEdited) {
    TQMX_StreamingMediaDataObject Capture;
    Capture.SetSourceType(smstCaptureDevice);
    Capture.SetSourceName(QStringLiteral("Test Camera"));
    TQMX_StreamingMediaDataObject NoName;
    // Covers a source of another kind, an object without a source name and no object at all. The
    // cast gives the braced list one common element type.
    for (TQMX_StreamingMediaDataObject* D : {&Capture, &NoName, static_cast<TQMX_StreamingMediaDataObject*>(nullptr)}) {
        Frame.SetAssigned_StreamingMediaData(D);
        EXPECT_FALSE(Frame.isEnabled());
        EXPECT_EQ(Frame.ComboBox_StreamingMediaFile_FilterSource->count(), 0);
    }
}

TEST_F(FileSourceFilterFrame, ListsUsedFiltersAndStoresPreferredOnes) {
    const QString Clip = Dir.filePath(QStringLiteral("clip.webm"));
    ASSERT_TRUE(makeFileSourceClip(Clip));
    TQMX_StreamingMediaDataObject D;
    // No source type is set: a new object counts as a file source, as the enabled frame below
    // shows.
    D.SetSourceName(Clip);
    D.SetStreamVideo(true);
    D.SetStreamAudio(true);
    Frame.SetAssigned_StreamingMediaData(&D);
    ASSERT_TRUE(Frame.isEnabled());
    TQMX_MediaInformator* Inf = D.MediaInformator();
    // The used filters are known right after the assignment, without any playback started by the
    // test.
    ASSERT_GT(Inf->UsedFiltersCount_Source(), 0);

    // Every filled box shows its used entry.
    QComboBox* Source = Frame.ComboBox_StreamingMediaFile_FilterSource;
    QComboBox* Splitter = Frame.ComboBox_StreamingMediaFile_FilterSource_Second;
    QComboBox* Video = Frame.ComboBox_StreamingMediaFile_FilterVideo;
    EXPECT_TRUE(Source->currentText().startsWith(QStringLiteral("- Used: "))) << Source->currentText().toStdString();
    EXPECT_TRUE(Splitter->currentText().startsWith(QStringLiteral("- Used"))) << Splitter->currentText().toStdString();
    EXPECT_EQ(Splitter->itemText(Splitter->count() - 1), QStringLiteral("[None]"));
    // isHidden works before the frame is shown, when isVisible would still be false for both
    // panels.
    EXPECT_FALSE(Frame.Panel_VideoDecoders->isHidden());
    EXPECT_FALSE(Frame.Panel_AudioDecoders->isHidden());
    EXPECT_TRUE(Video->currentText().startsWith(QStringLiteral("- Used: "))) << Video->currentText().toStdString();
    // No filter has property pages here.
    EXPECT_FALSE(Frame.Button_CodecConfigDialog_VideoDecoder0->isEnabled());

    Frame.show();
    // The picture is taken only after the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
    const QImage Shot = Frame.grab().toImage();
    Shot.save(zeltest::screenshotPath(QStringLiteral("Media_FileSourceFilterFrame")));
    const QPoint Box = Video->mapTo(&Frame, Video->rect().center());
    EXPECT_NE(Shot.pixelColor(1, 1), Shot.pixelColor(Box));

    // A decoder chosen by name becomes the preferred video decoder.
    ASSERT_GT(Video->count(), 1) << "no compatible video decoder listed";
    // Read before the choice, because afterwards entry 1 is the reset entry.
    const QString Decoder = Video->itemText(1);
    chooseFileSourceEntry(Video, 1);
    EXPECT_EQ(Inf->Preferred_Codec_Video()->FFilterName, Decoder);
    EXPECT_EQ(Inf->Preferred_Codec_Video()->FCategoryIndex, Manager->FCategoryIndex_DevEnum_DirectShowFilters);
    EXPECT_EQ(Video->itemText(0), QStringLiteral("- Preferred: ") + Decoder);
    EXPECT_EQ(Video->itemText(1), QStringLiteral("    (Reset Preferred filter)"));

    // "[None]" in the splitter box keeps the graph builder from using one.
    chooseFileSourceEntry(Splitter, Splitter->count() - 1);
    // "[None]" is stored as a name of its own, so it differs from the empty name, which means that
    // nothing is preferred.
    EXPECT_EQ(Inf->Preferred_Splitter()->FFilterName, QStringLiteral("[None]"));
    EXPECT_EQ(Splitter->itemText(0), QStringLiteral("- Preferred: [None]"));

    // The reset entry empties the preference and drops the used sources.
    ASSERT_EQ(Splitter->itemText(1), QStringLiteral("    (Reset Preferred filter)"));
    // The reset entry exists only while a preference is set, and the check above confirms its
    // position before it is picked.
    chooseFileSourceEntry(Splitter, 1);
    EXPECT_TRUE(Inf->Preferred_Splitter()->FFilterName.isEmpty());
    // The count was above 0 after the assignment, so it was the reset that emptied it.
    EXPECT_EQ(Inf->UsedFiltersCount_Source(), 0);

    // "Reset" clears every preference and asks for a new graph build.
    Frame.Button_ResetFilterConfig->click();
    EXPECT_TRUE(Inf->Preferred_Codec_Video()->FFilterName.isEmpty());
    EXPECT_TRUE(Inf->NeedsUpdateData());
}

}  // namespace
