// The legacy audio/video export window as the program opens it: a project
// in the main window, "Export > Export to audio-/video file [Legacy]..."
// opens "Audio / Video export..." with this machine's encoders, muxers and
// file sinks; the technique switch, the video size alignment, the
// frame-rate clamps and the settings in the INI section "AVI_Trackbouncing"
// are checked in tables; a picture of the window goes to the build folder.

#include "app/App_Export.h"
#include "app/App_Wave.h"
#include "audio/WaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "export/Export_LegacyAudioVideo_DLG.h"
#include "export/Export_LegacyAudioVideo_Lists.h"
#include "foundation/Global_IniFile.h"
#include "foundation/ZEL_MessageBox.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "media/forms/Form_ZuzezuvoDLG_DSFilterConfigurator.h"
#include "services/ExplorerServices.h"
#include "services/ExportServices.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline_forms/TimelineFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"
#include "audio_forms/WaveTrackProgramSetup.h"
#include "export/ExportMenuTestSupport.h"

namespace {

// No renderer runs here: the window's frame source does nothing.
class TLegacyStandInSource : public IAVExportFrameSource {
public:
    bool Available() override { return false; }
    void TakeOver() override {}
    void GiveBack() override {}
    bool ScreenReady() override { return true; }
    void BeginRun(bool) override {}
    void EndRun() override {}
    void SetPresentRenderedFrames(bool) override {}
    void SetPlayPosition(int64_t) override {}
    TWait WaitForFrame(int64_t, int, QImage&, int64_t&) override { return TWait::NotReady; }
    void ReleaseFrame() override {}
};

const QString cLegacyMenuText = QStringLiteral("Export to audio-/video file [Legacy]...");
const QString cLegacyIni = QStringLiteral("AVI_Trackbouncing");

class LegacyExport : public ::testing::Test {
protected:
    void SetUp() override {
        tltest::SetUpTimelineEnvironment();
        ASSERT_TRUE(wavemixertest::StartWaveTrackProgram<LegacyExport>(Rig));
        CreateWaveDateiManager();
        TWindowLayerServices boxes;
        boxes.MessageBox = [](const QString&, const QString&, int, int) { return int(mrOk); };
        SetWindowLayerServices(boxes);
        SetAVExportFrameSourceFactory([] { return std::make_unique<TLegacyStandInSource>(); });
        Window = std::make_unique<TFormMehrspurEditor>();
        Window->resize(1000, 700);
        InstallExportServices();
        const QString fileName = Rig.Dir.filePath(QStringLiteral("legacy.ZEL_Project_mirevo_zuzezuvo"));
        ASSERT_TRUE(wavemixertest::WriteWaveTrackProject(fileName));
        ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_TRUE(Control);
        Window->UpdateApplicationActionStates();
    }

    void TearDown() override {
        if (TForm_TrackbounceToAVI_DLG* f = OpenForm()) f->close();
        zeltest::RunEventsFor(10);
        Window.reset();
        SetAVExportFrameSourceFactory({});
        SetExportServices({});
        SetWindowLayerServices({});
        FreeWaveDateiManager();
        FreeGlobalMehrspurProjektDateiManager();
        Rig.Stop();
    }

    static TForm_TrackbounceToAVI_DLG* OpenForm() { return exporttest::OpenExportForm<TForm_TrackbounceToAVI_DLG>(); }

    TForm_TrackbounceToAVI_DLG* OpenFromMenu() {
        QAction* action = exporttest::ExportMenuAction(Window.get(), cLegacyMenuText);
        EXPECT_TRUE(action && action->isEnabled());
        if (!action) return nullptr;
        action->trigger();
        TForm_TrackbounceToAVI_DLG* form = nullptr;
        zeltest::WaitUntil([&] { return (form = OpenForm()) != nullptr; });
        return form;
    }

    void CloseForm(TForm_TrackbounceToAVI_DLG* Form) {
        Form->close();
        ASSERT_TRUE(zeltest::WaitUntil([] { return OpenForm() == nullptr; }));
        zeltest::RunEventsFor(10);
    }

    static QStringList Factories(QComboBox* Box) {
        QStringList l;
        for (int i = 0; i < Box->count(); ++i) l << Box->itemData(i).toString();
        return l;
    }

    static void Technique(TForm_TrackbounceToAVI_DLG& Form, TLegacyTechnique T) {
        Form.Button_Teqnique[size_t(T)]->click();
        ASSERT_EQ(Form.Technique(), T);
    }

    wavemixertest::TDiskPlaybackRig Rig;
    std::unique_ptr<TFormMehrspurEditor> Window;
    TMehrSpurControl* Control = nullptr;
};

}  // namespace

// The window from the menu: this machine's elements in the lists, one window
// at a time, "GO..." disabled, and its picture.
TEST_F(LegacyExport, OpensFromTheMenuWithTheMachinesElements) {
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Audio / Video export..."));
    Technique(*form, ltDS_AVI);
    EXPECT_TRUE(Factories(form->ComboBox_DS_VideoCodec).contains("vp8enc"));
    EXPECT_EQ(form->ComboBox_DS_VideoCodec->itemText(0), LegacyNoneUncompressed());
    EXPECT_TRUE(Factories(form->ComboBox_MuxerList).contains("avimux"));
    EXPECT_FALSE(Factories(form->ComboBox_MuxerList).contains("avidemux"));
    EXPECT_TRUE(Factories(form->ComboBox_FileSinkFilterlist).contains("filesink"));
    EXPECT_EQ(form->ComboBox_MuxerList->itemText(0), LegacyNone());
    // An audio list holds no decoder and no video encoder.
    for (int i = 0; i < form->ComboBox_DS_AudioCodec->count(); ++i) {
        const QString text = form->ComboBox_DS_AudioCodec->itemText(i).toLower();
        EXPECT_FALSE(text.contains("decoder") || text.contains("video")) << text.toStdString();
    }
    // Choosing VP8 lists its output-stream configuration.
    const int vp8 = Factories(form->ComboBox_DS_VideoCodec).indexOf("vp8enc");
    form->ComboBox_DS_VideoCodec->setCurrentIndex(vp8);
    EXPECT_TRUE(form->Panel_DS_VideoStreamConfig->isVisibleTo(form));
    EXPECT_TRUE(form->ComboBox_DS_VideoStreamConfig->itemText(0).startsWith("video/x-vp8"));
    EXPECT_TRUE(form->ListBox_EscapeInfo->item(0)->text().startsWith("Connect video codec[On2 VP8 Encoder]:OK ("));
    // Its key-frame distance is an encoder property: "D" shows its default.
    EXPECT_TRUE(form->Panel_AMVideoCompression->isVisibleTo(form));
    form->Button_AMVideoCompression_Default_Keyframerate->click();
    EXPECT_EQ(form->MouseUpDownEdit_AMVideoCompression_KeyframeInterval->text(), QStringLiteral("128"));
    // Its quality is a level counting down (0 best of 0 to 63): "D" shows
    // the percentage its default stands for, and a percentage becomes a level.
    form->Button_AMVideoCompression_Default_Quality->click();
    EXPECT_EQ(form->MouseUpDownEdit_AMVideoCompression_Quality->text(), QStringLiteral("84.127"));
    for (const auto& [fraction, level] : {std::pair{1.0, "0"}, std::pair{0.0, "63"}, std::pair{0.5, "32"}})
        EXPECT_EQ(LegacyQualityPropertyValue("vp8enc", "cq-level", fraction), QLatin1String(level)) << fraction;
    // "GO..." runs the export.
    EXPECT_TRUE(form->Button_OK->isEnabled());

    // "C" opens the filter chooser on the encoder's category and entry.
    ASSERT_TRUE(form->Button_ConfigureVideoEncoder->isEnabled());
    QString chosen;
    QTimer::singleShot(0, form, [&] {
        zeltest::WaitUntil(
            [] { return Form_ZuzezuvoDLG_DSFilterConfigurator && Form_ZuzezuvoDLG_DSFilterConfigurator->isVisible(); });
        if (TForm_ZuzezuvoDLG_DSFilterConfigurator* d = Form_ZuzezuvoDLG_DSFilterConfigurator) {
            chosen = d->FilterConfigurator()->FCategoryName + QLatin1Char('|') + d->FilterConfigurator()->FFilterName;
            d->SetModalResult(mrCancel);
        }
    });
    form->Button_ConfigureVideoEncoder->click();
    EXPECT_EQ(chosen, QStringLiteral("Video Compressors|On2 VP8 Encoder"));

    // A second opening while the window is open makes no second window.
    exporttest::ExportMenuAction(Window.get(), cLegacyMenuText)->trigger();
    zeltest::RunEventsFor(20);
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<TForm_TrackbounceToAVI_DLG*>(w) && w->isVisible()) ++open;
    EXPECT_EQ(open, 1);

    form->resize(900, 700);
    zeltest::RunEventsFor(50);
    const QImage shot = form->grab().toImage();
    ASSERT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("LegacyAudioVideoExport"))));
    ASSERT_GE(shot.width(), 800);
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20);  // text, frames and fields, not one flat colour
    // The caption of "GO..." is drawn near the bottom right.
    const QPoint go = form->Button_OK->mapTo(form, form->Button_OK->rect().center());
    EXPECT_NE(shot.pixel(go), shot.pixel(2, shot.height() - 2));
}

// Each technique shows its panels and lists; audio-only techniques switch
// video off; the file gets the technique's extension.
TEST_F(LegacyExport, TechniqueSwitch) {
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    form->Edit_AVI_Filename->setText(QStringLiteral("/tmp/out/show.avi"));
    struct TCase {
        TLegacyTechnique T;
        bool Mpg, DSAudio, DSVideo, AsfVideo, AsfAudio, Video;
        const char* Extension;
        const char* FirstAudio;  // the audio codec box's first entry ("" when hidden)
    };
    const TCase cases[] = {
        {ltVfW, false, false, false, false, false, true, ".avi", ""},
        {ltDS_AVI, false, true, true, false, false, true, ".avi", " - none, uncompressed -"},
        {ltDS_WMV, false, false, false, true, true, true, ".wmv", ""},
        {ltDS_WMA, false, false, false, false, true, false, ".wma", ""},
        {ltDS_MPG, true, true, true, false, false, true, ".mpg", " - none, unchanged -"},
        {ltDS_MP3, false, true, false, false, false, false, ".mp3", nullptr},
        {ltDS_WAV, false, true, false, false, false, false, ".wav", " - none, unchanged -"},
        {ltDS_AVI, false, true, true, false, false, true, ".avi", " - none, uncompressed -"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.T));
        Technique(*form, c.T);
        EXPECT_EQ(form->GroupBox_MPG_FileSinkFilter->isVisibleTo(form), c.Mpg);
        EXPECT_EQ(form->Panel_DS_Audio_Codec->isVisibleTo(form), c.DSAudio);
        EXPECT_EQ(form->Panel_DS_Video_Codec->isVisibleTo(form), c.DSVideo);
        EXPECT_EQ(form->Panel_ASF_Video_Settings->isVisibleTo(form), c.AsfVideo);
        EXPECT_EQ(form->Panel_ASF_Audio_Settings->isVisibleTo(form), c.AsfAudio);
        EXPECT_EQ(form->CheckBox_IncludeVideo->isEnabled(), c.Video);
        EXPECT_EQ(form->Panel_VideoSettings->isVisibleTo(form), c.Video);
        EXPECT_TRUE(form->Edit_AVI_Filename->text().endsWith(QLatin1String(c.Extension)));
        if (c.FirstAudio && *c.FirstAudio)
            EXPECT_EQ(form->ComboBox_DS_AudioCodec->itemText(0), QLatin1String(c.FirstAudio));
        if (c.T == ltDS_MP3) {
            // No "none" entry; the MP3 encoder of the machine is offered.
            EXPECT_FALSE(form->ComboBox_DS_AudioCodec->itemText(0).contains("none"));
            EXPECT_TRUE(Factories(form->ComboBox_DS_AudioCodec).contains("lamemp3enc"));
        }
        if (c.AsfAudio) {
            EXPECT_TRUE(form->ComboBox_ASF_Audio_Codec->findText(QStringLiteral("WMA2 @ 48.000Hz (2), 16bit")) >= 0);
        }
    }
    // Both "ON" unchecked: nothing would be exported; "GO..." stays off.
    form->CheckBox_IncludeAudio->setChecked(false);
    form->CheckBox_IncludeVideo->setChecked(false);
    form->CheckBox_IncludeExcludeVideoAudioClick();
    EXPECT_FALSE(form->Panel_AudioSettings->isVisibleTo(form));
    EXPECT_FALSE(form->Panel_VideoSettings->isVisibleTo(form));
    EXPECT_FALSE(form->Button_OK->isEnabled());
}

// MPG: the "C" buttons beside the muxer and the file sink open the filter
// chooser on the chosen element's category and entry; they show with the
// MPG group only.
TEST_F(LegacyExport, MpgMuxerAndFileSinkConfigureThroughTheirButtons) {
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    Technique(*form, ltDS_AVI);
    EXPECT_FALSE(form->Button_Config_Muxer->isVisibleTo(form));
    Technique(*form, ltDS_MPG);
    ASSERT_TRUE(form->Button_Config_Muxer->isVisibleTo(form));
    ASSERT_TRUE(form->Button_Config_FileSink->isVisibleTo(form));
    EXPECT_EQ(form->Button_Config_Muxer->text(), "C");
    EXPECT_EQ(form->Button_Config_FileSink->text(), "C");
    struct TCase {
        QComboBox* Box;
        QPushButton* Button;
        const char* Factory;
    };
    for (const TCase& c : {TCase{form->ComboBox_MuxerList, form->Button_Config_Muxer, "mpegpsmux"},
                           TCase{form->ComboBox_FileSinkFilterlist, form->Button_Config_FileSink, "filesink"}}) {
        SCOPED_TRACE(c.Factory);
        const int i = Factories(c.Box).indexOf(QLatin1String(c.Factory));
        if (i < 0) {
            std::cout << "skipped: no " << c.Factory << "\n";
            continue;
        }
        c.Box->setCurrentIndex(i);
        QString chosen;
        QTimer::singleShot(0, form, [&] {
            zeltest::WaitUntil([] {
                return Form_ZuzezuvoDLG_DSFilterConfigurator && Form_ZuzezuvoDLG_DSFilterConfigurator->isVisible();
            });
            if (TForm_ZuzezuvoDLG_DSFilterConfigurator* d = Form_ZuzezuvoDLG_DSFilterConfigurator) {
                chosen = d->FilterConfigurator()->FFilterName;
                d->SetModalResult(mrCancel);
            }
        });
        c.Button->click();
        EXPECT_FALSE(chosen.isEmpty());
        EXPECT_TRUE(c.Box->currentText().contains(chosen))
            << c.Box->currentText().toStdString() << " / " << chosen.toStdString();
    }
    // "- none -" has no element to configure: nothing opens.
    form->ComboBox_MuxerList->setCurrentIndex(0);
    form->Button_Config_Muxer->click();
    zeltest::RunEventsFor(20);
    EXPECT_FALSE(Form_ZuzezuvoDLG_DSFilterConfigurator && Form_ZuzezuvoDLG_DSFilterConfigurator->isVisible());

    form->show();
    zeltest::RunEventsFor(20);
    const QImage shot = form->grab().toImage();
    ASSERT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("LegacyExport_MpgButtons"))));
    const QRect button(form->Button_Config_FileSink->mapTo(form, QPoint(0, 0)), form->Button_Config_FileSink->size());
    int dark = 0;
    for (int y = button.top() + 2; y < button.bottom() - 2; ++y)
        for (int x = button.left() + 2; x < button.right() - 2; ++x) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 3) << "the button's caption is not drawn";
}

// Size alignment and frame-rate clamps, through the window's controls.
TEST_F(LegacyExport, VideoSizeAlignmentAndFrameRateClamps) {
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    Technique(*form, ltDS_AVI);
    form->CheckBox_IncludeVideo->setChecked(true);
    struct TSize {
        const char* Text;
        bool Align;
        int Index;
        QSize Want;
    };
    const QSize owner = Window->size();
    const TSize sizes[] = {
        {"1920x1080 (1080p)", true, 3, {1920, 1088}},
        {"1920x1080 (1080p)", true, 1, {1920, 1080}},
        {"1920x1080 (1080p)", false, 3, {1920, 1080}},
        {"1001x333", true, 0, {1002, 334}},
        {"abc", false, 3, owner},
    };
    for (const TSize& s : sizes) {
        SCOPED_TRACE(s.Text);
        form->CheckBox_AlignVideoSize->setChecked(s.Align);
        form->ComboBox_SizeAlignValue->setCurrentIndex(s.Index);
        form->ComboBox_VideoSize->setCurrentText(QLatin1String(s.Text));
        form->Button_ActivateSize->click();
        EXPECT_EQ(form->VideoRect().size(), s.Want);
        EXPECT_EQ(form->ComboBox_VideoSize->currentText().toStdString(),
                  QStringLiteral("%1x%2").arg(s.Want.width()).arg(s.Want.height()).toStdString());
    }
    struct TFps {
        const char* Text;
        double Want;
        const char* Shown;
    };
    const TFps rates[] = {
        {"25", 25.0, "25.00"},     {"0.005", 0.01, "0.01"},   {"250", 100.0, "100.00"},
        {"29.97", 29.97, "29.97"}, {"25,00", 29.97, "29.97"},  // a comma does not read: unchanged
    };
    for (const TFps& r : rates) {
        SCOPED_TRACE(r.Text);
        form->MouseUpDownEdit_Framerate->setText(QLatin1String(r.Text));
        emit form->MouseUpDownEdit_Framerate->editingFinished();
        EXPECT_DOUBLE_EQ(form->VideoFPS(), r.Want);
        EXPECT_EQ(form->MouseUpDownEdit_Framerate->text(), QLatin1String(r.Shown));
    }
}

// What the window holds is written at closing and read at the next opening;
// the lists of sinks, muxers and video encoders are found once per run.
TEST_F(LegacyExport, SettingsRoundTripThroughTheIni) {
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    TTrackbounceToAVIDialog* dialog = form->FDialog;
    ASSERT_TRUE(dialog);
    Technique(*form, ltDS_MPG);
    form->Edit_AVI_Filename->setText(QStringLiteral("/tmp/legacy/round.mpg"));
    form->ComboBox_MuxerList->setCurrentIndex(1);
    form->CheckBox_AlignVideoSize->setChecked(false);
    form->ComboBox_SizeAlignValue->setCurrentIndex(2);
    form->ComboBox_VideoSize->setCurrentText("640x480");
    form->Button_ActivateSize->click();
    form->MouseUpDownEdit_Framerate->setText("24");
    emit form->MouseUpDownEdit_Framerate->editingFinished();
    form->ComboBox_SourceFormat->setCurrentIndex(2);
    form->MouseUpDownEdit_AudioBufferSize->setText("500");
    if (!form->CheckBox_AdjustAudioSettings->isChecked()) form->CheckBox_AdjustAudioSettings->click();
    form->ComboBox_Audio_ChannelDownMixingMode->setCurrentIndex(1);
    form->MouseUpDownEdit_AMVideoCompression_Quality->setText("90");
    if (form->CheckBox_IncludeAudio->isChecked()) form->CheckBox_IncludeAudio->click();
    CloseForm(form);

    struct TKey {
        const char* Key;
        QString Want;
    };
    const TKey keys[] = {
        {"Teqnique", "4"},
        {"FileName", "/tmp/legacy/round.mpg"},
        {"MuxerIndex", "1"},
        {"VideoAlignSize", "0"},
        {"VideoAlignValue_Index", "2"},
        {"VideoSize", "640x480"},
        {"SourceSurfaceFormat", "2"},
        {"Audio_BuffersizeMS", "500"},
        {"Audio_AdjustSettings", "1"},
        {"Audio_ChannelDownMixingMode", "1"},
        {"AMVideoCompression_Quality", "90"},
        {"Audio_Included", "0"},
    };
    for (const TKey& k : keys)
        EXPECT_EQ(GlobalIni_ReadString(cLegacyIni, QLatin1String(k.Key), QStringLiteral("?")).toStdString(),
                  k.Want.toStdString())
            << k.Key;
    EXPECT_DOUBLE_EQ(GlobalIni_ReadFloat(cLegacyIni, QStringLiteral("FPS"), 0), 24.0);

    form = OpenFromMenu();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->FDialog, dialog);
    EXPECT_EQ(form->Technique(), ltDS_MPG);
    EXPECT_EQ(form->Edit_AVI_Filename->text(), QStringLiteral("/tmp/legacy/round.mpg"));
    EXPECT_EQ(form->ComboBox_MuxerList->currentIndex(), 1);
    EXPECT_FALSE(form->CheckBox_AlignVideoSize->isChecked());
    EXPECT_EQ(form->ComboBox_VideoSize->currentText(), QStringLiteral("640x480"));
    EXPECT_EQ(form->VideoRect().size(), QSize(640, 480));
    EXPECT_DOUBLE_EQ(form->VideoFPS(), 24.0);
    EXPECT_EQ(form->ComboBox_SourceFormat->currentText(), QStringLiteral("X8R8G8B8"));
    EXPECT_EQ(form->MouseUpDownEdit_AudioBufferSize->text(), QStringLiteral("500"));
    EXPECT_TRUE(form->CheckBox_AdjustAudioSettings->isChecked());
    EXPECT_EQ(form->WaveFormatExUsed().Format.nChannels, 2);
    EXPECT_FALSE(form->CheckBox_IncludeAudio->isChecked());
    EXPECT_EQ(form->MouseUpDownEdit_AMVideoCompression_Quality->text(), QStringLiteral("90"));
    // The second opening found no sinks, muxers or video encoders again.
    EXPECT_EQ(dialog->ScansOfSinksAndMuxers, 1);
    EXPECT_EQ(dialog->ScansOfVideoEncoders, 1);
    CloseForm(form);

    // A stored technique outside 0 to 5 opens with WAV; FPS 0 as 0.01.
    for (int stored : {7, -1}) {
        GlobalIni_WriteInteger(cLegacyIni, QStringLiteral("Teqnique"), stored);
        GlobalIni_WriteFloat(cLegacyIni, QStringLiteral("FPS"), 0.0);
        form = OpenFromMenu();
        ASSERT_TRUE(form);
        EXPECT_EQ(form->Technique(), ltDS_WAV) << stored;
        EXPECT_EQ(form->MouseUpDownEdit_Framerate->text(), QStringLiteral("0.01"));
        CloseForm(form);
    }
}

// The name rules of the lists, on elements of made-up names.
// A double click on the file name shows an existing file in the explorer.
TEST_F(LegacyExport, ADoubleClickOnTheFileNameShowsTheFileInTheExplorer) {
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    const TExplorerServices previous = ExplorerServices();
    QStringList shown;
    TExplorerServices services = previous;
    services.ShowFileInExplorer = [&shown](const QString& FileName) { shown << FileName; };
    SetExplorerServices(services);
    const QString existing = Rig.Dir.filePath(QStringLiteral("earlier.avi"));
    QFile(existing).open(QIODevice::WriteOnly);
    form->Edit_AVI_Filename->setText(existing);
    QTest::mouseDClick(form->Edit_AVI_Filename, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{existing});
    SetExplorerServices(previous);
}

TEST(LegacyExportLists, NameRules) {
    using DShow::TDSElementFactoryInfo;
    const auto info = [](const char* Factory, const char* Name, const char* Klass, QStringList Src = {}) {
        TDSElementFactoryInfo i;
        i.Factory = QLatin1String(Factory);
        i.LongName = QLatin1String(Name);
        i.Klass = QLatin1String(Klass);
        i.SourceCaps = Src;
        return i;
    };
    const std::vector<TDSElementFactoryInfo> all = {
        info("amux", "Some Multiplexer", "Codec/Muxer"),
        info("bmux", "Other Mux", "Codec/Muxer"),
        info("cdemux", "Thing Demux", "Codec/Muxer"),
        info("denc", "Fine Audio Encoder", "Codec/Encoder/Audio", {"audio/x-raw, format=(string)S16LE"}),
        info("edec", "Bad Audio DECODER", "Codec/Encoder/Audio"),
        info("fenc", "Plain Encoder", "Codec/Encoder"),
        info("genc", "Plain video Encoder", "Codec/Encoder"),
        info("kdec", "Some Audio Codec decoder", "Codec/Decoder/Audio"),
        info("henc", "Lame Audio Encoder x", "Codec/Encoder/Audio"),
        info("ienc", "Pic aac Encoder", "Codec/Encoder"),
        info("jsink", "Disk Sink", "Sink/File"),
    };
    TLegacyExportLists lists;
    lists.BuildFileSinksAndMuxers(all, [](const QString&) { return true; });
    lists.BuildAudioLists(all, [](const QString&) { return true; });
    lists.BuildVideoLists(all, [](const QString&) { return true; });
    EXPECT_GE(lists.Muxers.IndexOfFactory("amux"), 0);
    EXPECT_GE(lists.Muxers.IndexOfFactory("bmux"), 0);
    EXPECT_LT(lists.Muxers.IndexOfFactory("cdemux"), 0);
    EXPECT_GE(lists.FileSinks.IndexOfFactory("jsink"), 0);
    EXPECT_GE(lists.DSAudio.IndexOf(" Fine Audio Encoder"), 0);
    EXPECT_LT(lists.DSAudio.IndexOfFactory("edec"), 0);
    EXPECT_GE(lists.DSAudio.IndexOf("DS: Plain Encoder"), 0);
    EXPECT_LT(lists.DSAudio.IndexOfFactory("genc"), 0);  // "video" never enters the audio list
    EXPECT_LT(lists.DSAudio.IndexOfFactory("kdec"), 0);  // a decoder, whatever its name says
    EXPECT_LT(lists.DSVideo.IndexOfFactory("ienc"), 0);  // "aac" never enters the video list
    EXPECT_GE(lists.DSAudioWAV.IndexOfFactory("denc"), 0);
    for (const TLegacyFilterList* l : {&lists.DSAudioMPG, &lists.DSAudioWAV, &lists.DSAudioMP3})
        EXPECT_GE(l->IndexOfFactory("henc"), 0);  // "lame audio encoder" without a format test
    EXPECT_EQ(lists.DSAudioMP3.IndexOf(LegacyNoneUnchanged()), -1);
    EXPECT_EQ(LegacyDigitGroups(48000), QStringLiteral("48.000"));
    EXPECT_EQ(LegacyDigitGroups(8000), QStringLiteral("08.000"));
    EXPECT_EQ(LegacyDigitGroups(192000), QStringLiteral("192.000"));
}
