// The filter configuration frame in a test host: the category's filter list,
// what a choice stores in the configuration (and its "DSFC_" keys), the
// missing device, the clear button, the refresh rule and the stream values.

#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "media/forms/Frame_QMX_DSFilterConfiguration.h"
#include "project/Datei_SectionItem.h"
#include "services/WindowLayerServices.h"
#include "support/TestSupport.h"

#include "media_forms/FilterConfigurationTestSupport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

int categoryOf(const QUuid& Clsid) {
    for (int i = 0; i < DShow::TDSFilterEnumerator::CountCategories(); ++i)
        if (DShow::TDSFilterEnumerator::CategoryCLSID(i) == Clsid) return i;
    return -1;
}

void chooseEntry(QComboBox* Box, int Index) {
    Box->setCurrentIndex(Index);
    emit Box->activated(Index);
}

// A configuration that names its category by name only, as a project stores it.
void nameCategory(TQMX_DShowFilterConfiguration& C, const QUuid& Clsid, const QString& FilterName = {}) {
    C.SetCategoryName(DShow::TDSFilterEnumerator::CategoryName(categoryOf(Clsid)));
    if (!FilterName.isEmpty()) C.SetFilterName(FilterName);
}

class DSFilterConfigurationFrame : public mediaformstest::MessageRecordingTest {
protected:
    void SetUp() override {
        MessageRecordingTest::SetUp();
        Frame.resize(420, 360);
    }
    TFrame_QMX_DSFilterConfiguration Frame;
};

TEST_F(DSFilterConfigurationFrame, ListsTheCategoryAndStoresTheChoice) {
    DShow::TDSFilterEnumerator Encoders(DShow::CLSID_VideoCompressorCategory);
    if (Encoders.CountFilters() < 2) GTEST_SKIP() << "fewer than two video encoders installed";
    TQMX_DShowFilterConfiguration C;
    nameCategory(C, DShow::CLSID_VideoCompressorCategory);
    Frame.SetAssigned_Configuration(&C);

    // The category is found by its name; index and class are stored.
    EXPECT_EQ(C.FCategoryIndex, categoryOf(DShow::CLSID_VideoCompressorCategory));
    EXPECT_EQ(C.FCategoryCLSID, DShow::CLSID_VideoCompressorCategory);
    ASSERT_EQ(Frame.ComboBox_Filter->count(), Encoders.CountFilters());
    EXPECT_EQ(Frame.ComboBox_Filter->currentIndex(), -1);
    EXPECT_EQ(Frame.ComboBox_Filter->placeholderText(), QStringLiteral("select filter..."));
    EXPECT_EQ(Frame.ComboBox_Filter->itemText(1), QStringLiteral("1.  ") + Encoders.FilterName(1));

    chooseEntry(Frame.ComboBox_Filter, 1);
    EXPECT_EQ(C.FFilterIndex, 1);
    EXPECT_EQ(C.FFilterName, Encoders.FilterName(1));
    EXPECT_EQ(C.FFilterCLSID, Encoders.FilterCLSID(1));
    EXPECT_EQ(C.FFilterNameDescr, Frame.ComboBox_Filter->itemText(1));
    EXPECT_EQ(Frame.ComboBox_Filter->currentIndex(), 1);
    // An encoder takes raw video: its input pin is offered after "None (-1)".
    ASSERT_GE(Frame.ComboBox_PreferredVideoInputPin->count(), 2);
    EXPECT_EQ(Frame.ComboBox_PreferredVideoInputPin->itemText(0), QStringLiteral("None (-1)"));
    EXPECT_FALSE(Frame.GroupBox_PreferredVideoInputPin->isHidden());
    chooseEntry(Frame.ComboBox_PreferredVideoInputPin, 1);
    EXPECT_EQ(C.FPinIndex_PreferredVideoIn, Frame.InputPinObjects[1]);

    Frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
    const QImage Shot = Frame.grab().toImage();
    Shot.save(zeltest::screenshotPath(QStringLiteral("Media_DSFilterConfigurationFrame")));
    const QPoint Box = Frame.ComboBox_Filter->mapTo(&Frame, Frame.ComboBox_Filter->rect().center());
    EXPECT_NE(Shot.pixelColor(1, 1), Shot.pixelColor(Box));

    // The choice survives the project file's "DSFC_" keys and shows again.
    TQMX_DShowFilterConfiguration Back;
    ASSERT_NO_FATAL_FAILURE(mediaformstest::RoundTripFilterConfiguration(C, QStringLiteral("Capture"), Back));
    EXPECT_TRUE(Back.SameDataAs(&C));
    EXPECT_EQ(Back.FPinIndex_PreferredVideoIn, C.FPinIndex_PreferredVideoIn);
    Frame.SetAssigned_Configuration(&Back);
    EXPECT_EQ(Frame.ComboBox_Filter->currentIndex(), 1);
    EXPECT_EQ(Frame.ComboBox_PreferredVideoInputPin->currentIndex(), 1);

    // The same configuration again rebuilds nothing; the forced refresh does.
    Frame.ComboBox_Filter->addItem(QStringLiteral("marker"));
    Frame.SetAssigned_Configuration(&Back);
    EXPECT_EQ(Frame.ComboBox_Filter->findText(QStringLiteral("marker")), Encoders.CountFilters());
    Frame.Update_Assigned_Configuration(&Back);
    EXPECT_EQ(Frame.ComboBox_Filter->findText(QStringLiteral("marker")), -1);

    // "C" clears the filter.
    Frame.Button_ClearFilter->click();
    EXPECT_EQ(Back.FFilterIndex, -1);
    EXPECT_TRUE(Back.FFilterName.isEmpty());
    EXPECT_TRUE(Back.FFilterNameDescr.isEmpty());
    EXPECT_EQ(Frame.ComboBox_Filter->currentIndex(), -1);
    EXPECT_EQ(Frame.ComboBox_Filter->placeholderText(), QStringLiteral("select filter..."));

    // Codec settings cannot be changed here: the "S" button says so.
    Frame.Button_CodecConfigDialog_Capture->click();
    EXPECT_EQ(Messages.size(), 1);
    // A hosting editor's handler takes the button's place: no second reaction.
    int hostClicks = 0;
    Frame.SetCodecConfigDialogHandler([&] { ++hostClicks; });
    Frame.Button_CodecConfigDialog_Capture->click();
    EXPECT_EQ(hostClicks, 1);
    EXPECT_EQ(Messages.size(), 1);
    Frame.SetCodecConfigDialogHandler(nullptr);
    Frame.Button_CodecConfigDialog_Capture->click();
    EXPECT_EQ(Messages.size(), 2);
}

TEST_F(DSFilterConfigurationFrame, MissingCaptureDeviceKeepsItsStoredValues) {
    if (DShow::TDSFilterEnumerator(DShow::CLSID_VideoInputDeviceCategory).CountFilters() > 0)
        GTEST_SKIP() << "this machine has a video capture device";
    TQMX_DShowFilterConfiguration C;
    nameCategory(C, DShow::CLSID_VideoInputDeviceCategory, QStringLiteral("Studio Camera 2"));
    C.SetFilterIndex(0);
    C.SetPinIndex_PreferredVideoOut(0);
    C.SetMediaFormatIndex_PreferredVideoOut(0);
    C.SetMediaFormatPreferredVideoOut(1920, 1080, 1280, 720, 400000);
    Frame.SetAssigned_Configuration(&C);

    EXPECT_EQ(Frame.ComboBox_Filter->count(), 0);
    EXPECT_EQ(Frame.ComboBox_Filter->placeholderText(), QStringLiteral("DEVICE NOT FOUND: Studio Camera 2"));
    EXPECT_EQ(Frame.ComboBox_Filter->currentIndex(), -1);
    EXPECT_TRUE(Frame.GroupBox_PreferredVideoInputPin->isHidden());
    EXPECT_TRUE(Frame.GroupBox_PreferredVideoOutputPin->isHidden());
    EXPECT_TRUE(Frame.GroupBox_PreferredVideoOutputPin_StreamConfig->isHidden());
    // Showing the configuration loses nothing of what the project stored.
    EXPECT_EQ(C.FFilterName, QStringLiteral("Studio Camera 2"));
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_SourceX, 1920);
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_DestY, 720);
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_Frametime, 400000);
    EXPECT_EQ(Frame.MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed->text(), QStringLiteral("40"));
}

TEST_F(DSFilterConfigurationFrame, LeavingAnEditStoresAllFiveValuesClamped) {
    // A test source: its output pin lists formats with size and rate ranges.
    DShow::TDSFilterEnumerator All;
    int Source = -1;
    for (int i = 0; i < All.CountFilters() && Source < 0; ++i)
        if (All.FactoryName(i) == QLatin1String("videotestsrc")) Source = i;
    ASSERT_GE(Source, 0);
    TQMX_DShowFilterConfiguration C;
    nameCategory(C, DShow::CLSID_LegacyAmFilterCategory, All.FilterName(Source));
    C.SetFilterIndex(Source);
    C.SetFilterCLSID(All.FilterCLSID(Source));
    C.SetPinIndex_PreferredVideoOut(0);
    C.SetMediaFormatIndex_PreferredVideoOut(0);
    Frame.SetAssigned_Configuration(&C);
    TVideoStreamConfigCaps Caps;
    DShow::TDSMediaType Type;
    ASSERT_TRUE(GetPreferredVideoOutCaps(Frame.DevEnum(), &C, Caps, Type));
    EXPECT_FALSE(Frame.GroupBox_PreferredVideoOutputPin_StreamConfig->isHidden());
    EXPECT_GE(Frame.ComboBox_PreferredVideoOutPin_MediaFormatIndex->count(), 2);
    EXPECT_EQ(Frame.Label_VideoOutput_StreamConfig_OutputSizeMax->text(),
              QString::number(Caps.MaxOutputSizeX) + QLatin1Char('x') + QString::number(Caps.MaxOutputSizeY));

    // Only the output width is typed; the frame time is asked far too short.
    Frame.MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX->setText(QStringLiteral("640"));
    Frame.MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY->setText(QStringLiteral("480"));
    Frame.MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX->setText(QStringLiteral("321"));
    Frame.MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY->setText(QStringLiteral("240"));
    Frame.MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed->setText(QStringLiteral("0"));
    Frame.MouseUpDownEdit_VideoOutput_StreamConfig_Exit(Frame.MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX);

    TQMX_DShowFilterConfiguration Expected;
    Expected.SetMediaFormatPreferredVideoOut(640, 480, 321, 240, 0);
    AdjustConfigurationToVideoCaps(&Expected, Caps);
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_SourceX, Expected.FMediaFormatPreferredVideoOut_SourceX);
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_SourceY, Expected.FMediaFormatPreferredVideoOut_SourceY);
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_DestX, Expected.FMediaFormatPreferredVideoOut_DestX);
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_DestY, Expected.FMediaFormatPreferredVideoOut_DestY);
    EXPECT_EQ(C.FMediaFormatPreferredVideoOut_Frametime, Expected.FMediaFormatPreferredVideoOut_Frametime);
    EXPECT_GE(C.FMediaFormatPreferredVideoOut_Frametime, Caps.MinFrameInterval);
    EXPECT_EQ(Frame.MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX->text(),
              QString::number(C.FMediaFormatPreferredVideoOut_DestX));
}

}  // namespace
