// The audio/video export as the program runs it: a project with a wave track
// that plays a sox-made tone, opened in the main window, exported from the
// menu "Export > Export to audio-/video file..." into WebM and MP4 files
// that gst-discoverer-1.0 and a GStreamer pipeline read back. The frames
// come from a stand-in of the renderer that draws a red PNG over the clear
// colour (black) during the image's first second; the audio engine runs on
// SDL's disk driver. Also: the format rules, the presets and the mixer
// block rule.

#include "app/App_Export.h"
#include "app/App_Transport.h"
#include "app/App_Wave.h"
#include "audio/WaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "export/Export_toAudioVideoFile_DLG.h"
#include "export/Export_toAudioVideoFile_Formats.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/Progress_Dlg.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "project/CommandList_Manager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "services/ExplorerServices.h"
#include "services/ExportServices.h"
#include "services/MainWindowServices.h"
#include "services/ProjectLifecycleServices.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"
#include "support/RenderWindowStandIn.h"
#include "support/RendererTestPeer.h"
#include "support/ServicesFill.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline_forms/TimelineFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"
#include "audio_forms/WaveTrackProgramSetup.h"
#include "export/AVExportFormChecks.h"
#include "export/AVExportTestSupport.h"
#include "export/ExportMenuTestSupport.h"
#include "export/InhibitStandIns.h"
#include "platform_gpu/XcbTestWindow.h"

namespace {

class AVExport : public ::testing::Test {
protected:
    void SetUp() override {
        tltest::SetUpTimelineEnvironment();
        ASSERT_TRUE(wavemixertest::StartWaveTrackProgram<AVExport>(Rig));
        CreateWaveDateiManager();
        TWindowLayerServices boxes;
        boxes.MessageBox = [this](const QString& Text, const QString& Caption, int, int) {
            Boxes << Caption + ": " + Text;
            if (Caption == "ESC pressed") return int(AnswerEsc);
            if (Caption == "Warning...") return int(mrYes);
            return int(mrOk);
        };
        SetWindowLayerServices(boxes);
        RedPng = Dir.filePath("red.png");
        QImage red(64, 64, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        ASSERT_TRUE(red.save(RedPng));
        SetAVExportFrameSourceFactory(
            [png = RedPng] { return std::make_unique<TAVStandInRenderer>(QImage(png), cAVSec); });
        Window = std::make_unique<TFormMehrspurEditor>();
        Window->resize(900, 600);
        InstallExportServices();
        OpenToneProject();
    }

    void TearDown() override {
        if (TForm_Export_toAudioVideoFile_DLG* f = OpenForm()) f->close();
        zeltest::RunEventsFor(10);
        Window.reset();
        SetAVExportFrameSourceFactory({});
        SetExportServices({});
        SetWindowLayerServices({});
        FreeWaveDateiManager();
        FreeGlobalMehrspurProjektDateiManager();
        Rig.Stop();
    }

    void OpenToneProject() {
        const QString tone = Dir.filePath("tone.wav");
        ASSERT_TRUE(avSoxTone(tone, 40));
        const QString fileName = Dir.filePath(QStringLiteral("av.ZEL_Project_mirevo_zuzezuvo"));
        ASSERT_TRUE(wavemixertest::WriteWaveTrackProject(fileName));
        ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_TRUE(Control && Mixer);
        Mixer->SetSampleRate(cAVRate);
        for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetMutedForAddress(a, false);
        wavemixertest::SetOneToOneRouting(*Mixer);
        TCommandListmanager* lists = Control->MehrSpurProjektPtr()->CommandListManager();
        {
            wavemixertest::TExclusivePlaybackAccess access;
            wavemixertest::NewPlacedWaveReference(lists, 0, tone, 0, 40 * cAVSec);
            lists->UpdateLists(true, true);
        }
        Control->SetAreaStart(0);
        Control->SetAreaStop(2 * cAVSec);
        Window->UpdateApplicationActionStates();
    }

    static TForm_Export_toAudioVideoFile_DLG* OpenForm() {
        return exporttest::OpenExportForm<TForm_Export_toAudioVideoFile_DLG>();
    }

    // The window from the menu.
    TForm_Export_toAudioVideoFile_DLG* OpenFromMenu() {
        QAction* action = exporttest::ExportMenuAction(Window.get(), QStringLiteral("Export to audio-/video file..."));
        EXPECT_TRUE(action && action->isEnabled());
        if (!action) return nullptr;
        action->trigger();
        TForm_Export_toAudioVideoFile_DLG* form = nullptr;
        zeltest::WaitUntil([&] { return (form = OpenForm()) != nullptr; });
        return form;
    }

    static void Choose(QComboBox* Box, const QString& Text) {
        const int i = Box->findText(Text, Qt::MatchFixedString);
        ASSERT_GE(i, 0) << Text.toStdString();
        Box->setCurrentIndex(i);
    }

    // Sets the window up for a WebM or MP4 file of 320 x 240 at 25 fps.
    void SetUpForm(TForm_Export_toAudioVideoFile_DLG& Form, const QString& File, const QString& Video,
                   const QString& Audio) {
        Form.Edit_Filename->setText(File);
        Form.ComboBox_FileExtension->setCurrentIndex(0);
        Choose(Form.ComboBox_VideoCodec, Video);
        Choose(Form.ComboBox_AudioCodec, Audio);
        Form.ComboBox_VideoSize->setCurrentText("320 x 240");
        Form.CheckBox_AlignVideoSize->setChecked(true);
        Form.ComboBox_SizeAlignValue->setCurrentIndex(3);
        Form.MouseUpDownEdit_Framerate->setText("25");
        emit Form.MouseUpDownEdit_Framerate->editingFinished();
        Form.CheckBox_IncludeAudio->setChecked(true);
        Form.CheckBox_IncludeVideo->setChecked(true);
        Form.MouseUpDownEdit_Video_Bitrate->setText("2000000");
    }

    static QString FirstInfo(TForm_Export_toAudioVideoFile_DLG& Form) {
        return Form.ListBox_EscapeInfo->count() ? Form.ListBox_EscapeInfo->item(0)->text() : QString();
    }
    static QStringList Infos(TForm_Export_toAudioVideoFile_DLG& Form) {
        QStringList l;
        for (int i = 0; i < Form.ListBox_EscapeInfo->count(); ++i) l << Form.ListBox_EscapeInfo->item(i)->text();
        return l;
    }

    zeltest::ScopedDataRoot DataRoot;
    wavemixertest::TDiskPlaybackRig Rig;
    QTemporaryDir& Dir = Rig.Dir;
    TWaveMixer*& Mixer = Rig.Mixer;
    std::unique_ptr<TGlobalMediaManager>& Transport = Rig.Transport;
    std::unique_ptr<TFormMehrspurEditor> Window;
    TMehrSpurControl* Control = nullptr;
    QString RedPng;
    QStringList Boxes;
    TModalResult AnswerEsc = mrYes;
};

// The area 0 to 2 s to WebM (VP8, Vorbis) and, where the encoders exist, to
// MP4 (H264, AAC): one video and one audio stream of the area's length
// within a frame and the chosen size; a frame inside the image's second is
// red, one after it black; the tone keeps its level within 1 dB.
TEST_F(AVExport, ExportsTheAreaIntoFilesAPlayerOpens) {
    struct TCase {
        const char* Name;
        const char* File;
        const char* Video;
        const char* Audio;
        const char* Demuxer;
        QStringList Needs;
    };
    const TCase cases[] = {
        {"WebM", "out.webm", "VP8", "Vorbis", "matroskademux", {"vp8enc", "vorbisenc", "webmmux"}},
        {"MP4", "out.mp4", "H264", "AAC", "qtdemux", {"mp4mux"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        bool present = true;
        for (const QString& e : c.Needs) present &= DShow::TSinkWriter::ElementAvailable(e);
        bool encoder = true;
        AVExportEncoderOf(*AVExportVideoCodec(c.Video), &encoder);
        bool audioEncoder = true;
        AVExportEncoderOf(*AVExportAudioCodec(c.Audio), &audioEncoder);
        if (!present || !encoder || !audioEncoder) {
            std::cout << "skipped: no encoders for " << c.Name << "\n";
            continue;
        }
        Boxes.clear();
        TForm_Export_toAudioVideoFile_DLG* form = OpenFromMenu();
        ASSERT_TRUE(form);
        const QString file = Dir.filePath(c.File);
        SetUpForm(*form, file, c.Video, c.Audio);
        form->Button_OK->click();
        ASSERT_EQ(FirstInfo(*form), " FINISHED OK") << Infos(*form).join('\n').toStdString();
        EXPECT_EQ(form->LastFileName(), file);
        EXPECT_EQ(form->FramesWritten(), 51);
        EXPECT_EQ(form->Button_CANCEL->text(), "EXIT");
        EXPECT_TRUE(form->Button_OK->isEnabled());
        EXPECT_FALSE(TAVStandInRenderer::LockStep);

        const TAVDiscovered d = avDiscover(file);
        EXPECT_EQ(d.VideoStreams, 1);
        EXPECT_EQ(d.AudioStreams, 1);
        EXPECT_EQ(d.Width, 320);
        EXPECT_EQ(d.Height, 240);
        EXPECT_NEAR(d.Seconds, 2.0, 0.04 + 1e-3);

        const QString frames = Dir.filePath(QStringLiteral("frames_") + c.Name);
        ASSERT_TRUE(QDir().mkpath(frames));
        ASSERT_TRUE(avDecode(file, c.Demuxer, frames));
        const QImage inside(frames + "/f012.png");  // 0.48 s
        const QImage after(frames + "/f037.png");   // 1.48 s
        ASSERT_FALSE(inside.isNull());
        ASSERT_FALSE(after.isNull());
        const QColor r = inside.pixelColor(160, 120);
        EXPECT_GT(r.red(), 200);
        EXPECT_LT(r.green(), 50);
        EXPECT_LT(r.blue(), 50);
        const QColor b = after.pixelColor(160, 120);
        EXPECT_LT(b.red() + b.green() + b.blue(), 40);
        const double rms = avSoxRms(frames + "/a.wav", 0.3, 1.2);
        ASSERT_GT(rms, 0) << "no audio decoded";
        EXPECT_NEAR(20 * std::log10(rms / (cAVToneLevel / std::sqrt(2.0))), 0.0, 1.0);
        form->close();
        zeltest::RunEventsFor(10);
    }
    // The settings went to the global INI when the window closed.
    EXPECT_FALSE(GlobalIni_ReadString("Export_AudioVideoFile", "FileName", "").isEmpty());
    EXPECT_EQ(GlobalIni_ReadFloat("Export_AudioVideoFile", "FPS", 0), 25.0);
}

// The program's own renderer on the machine's Vulkan device in lock-step
// with the export, offscreen and presenting into an X window's swap chain:
// every frame is read back at its position, the file has the area's frames
// in the renderer's clear colour (red here), and lock-step mode ends with
// the run. While the export window is open the renderer draws at the
// video's size (320 x 240), not at the output's: offscreen at that size
// when the output (64 x 48) is smaller, in the top left part of the swap
// chain's buffer when the output window (400 x 300) is larger. The scene's
// left half, blue, meets the red half at a sharp edge in the frame the
// export takes; the output's size comes back when the window closes.
TEST_F(AVExport, TheRendererDeliversEveryFrameInLockStep) {
    SetAVExportFrameSourceFactory({});
    const QString savedShaders = Path_Shaders;
    Path_Shaders = zeltest::buildDir() + QStringLiteral("/src/ZEL Shaders");
    ApplicationFormClosed.store(false);
    const auto restore = qScopeGuard([&] {
        ApplicationFormClosed.store(true);
        Path_Shaders = savedShaders;
    });
    Control->SetAreaStop(cAVSec);
    zeltest::XcbTestWindow window(400, 300);
    // The renderer follows the transport of the program's rig and presents
    // into the test's window. The mixer's thread reads the transport's
    // entries while it updates its streams, under the command lists' lock:
    // they change while it is kept out.
    TCommandListmanager* lists = Control->MehrSpurProjektPtr()->CommandListManager();
    ASSERT_TRUE(lists->Enter_CS_CommandListManager(true, 60000));
    zeltest::ApplyFill(&FillTransportEntries, &TransportServices, &SetTransportServices);
    lists->Leave_CS_CommandListManager(true);
    zeltest::RenderWindowStandIn renderWindow;
    for (const bool inWindow : {false, true}) {
        SCOPED_TRACE(inWindow ? "swap chain" : "offscreen");
        if (inWindow && !window.Usable()) {
            std::cout << "skipped: no virtual X server\n";
            continue;
        }
        TMirevo_CompleteGlobalDeviceStatus status;
        std::memset(static_cast<void*>(&status), 0, sizeof status);
        status.S.Background_Color = TD3DCOLORVALUE{1.0f, 0.0f, 0.0f, 1.0f};
        TQMX_RendererEnvironment environment;
        environment.CreatePresetManagers = false;
        auto renderer = std::make_unique<TQMX_D3D_Renderer>(&status, environment);
        renderWindow.SetClientSize(inWindow ? QSize(400, 300) : QSize(64, 48));
        if (inWindow) renderWindow.SetXcb(window.Connection(), window.Window());
        // The scene: the head's left half blue.
        RendererPeer::EvRenderScene(*renderer) = [r = renderer.get()](void*) {
            TQMX_Renderer_Surface* head = r->ActualBackbuffer();
            TQMX_Renderer_SurfaceDesc desc;
            if (!head || head->IsNil() || head->GetDesc(desc) < 0) return;
            const zelgpu::TGpuRect left{0, 0, int32_t(desc.GetWidth() / 2), int32_t(desc.GetHeight())};
            r->D3D12_ClearRendertargetRect(head, D3DCOLORVALUE{0, 0, 1, 1}, &left, r->D3D12_CommandManager_Graphics(),
                                           true);
        };
        renderer->UseOwnDeviceBackend();
        if (!renderer->Renderer_Initialize()) {
            std::cout << "skipped: no Vulkan device for the renderer\n";
            continue;
        }
        if (inWindow && !renderer->PresentsIntoWindow()) {
            std::cout << "skipped: the Vulkan driver offers no window surfaces\n";
            continue;
        }
        ASSERT_TRUE(zeltest::WaitUntil([&] { return renderer->FrameNr() > 1; }));

        TForm_Export_toAudioVideoFile_DLG* form = OpenFromMenu();
        ASSERT_TRUE(form);
        const QString file = Dir.filePath(inWindow ? "window.webm" : "offscreen.webm");
        SetUpForm(*form, file, "VP8", "Vorbis");
        form->Button_OK->click();
        ASSERT_EQ(FirstInfo(*form), " FINISHED OK") << Infos(*form).join('\n').toStdString();
        EXPECT_EQ(form->FramesWritten(), 26);
        EXPECT_FALSE(renderer->WaitFor_UpdatedAndWaiting_Event());
        const TAVDiscovered d = avDiscover(file);
        EXPECT_EQ(d.VideoStreams, 1);
        EXPECT_EQ(d.Width, 320);
        EXPECT_NEAR(d.Seconds, 1.0, 0.04 + 1e-3);
        const QString frames = file + "_frames";
        ASSERT_TRUE(QDir().mkpath(frames));
        ASSERT_TRUE(avDecode(file, "matroskademux", frames));
        const QColor c = QImage(frames + "/f010.png").pixelColor(240, 100);
        EXPECT_GT(c.red(), 200);
        EXPECT_LT(c.green() + c.blue(), 60);
        // The last frame the export took, as the renderer read it back.
        const QImage last = renderer->PresentedPicture().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(last.size(), QSize(320, 240));
        EXPECT_TRUE(renderer->GetUseIndependantBackbufferSize());
        EXPECT_EQ(renderer->PresentsIntoWindow(), inWindow) << "a smaller video keeps the output window's frames";
        int edge = -1;
        for (int x = 0; x + 1 < last.width() && edge < 0; ++x)
            if (last.pixel(x, 120) == qRgb(0, 0, 255) && last.pixel(x + 1, 120) == qRgb(255, 0, 0)) edge = x;
        EXPECT_NEAR(edge, 159, 1) << "no sharp blue-red edge in the middle row";
        // Every row of the head (the frame keeps the screen's aspect: red
        // bands above and below) has the edge at the same column.
        int headRows = 0;
        for (int y = 0; y < last.height(); ++y) {
            if (last.pixel(0, y) != qRgb(0, 0, 255)) continue;
            ++headRows;
            EXPECT_EQ(last.pixel(edge, y), qRgb(0, 0, 255)) << y;
            EXPECT_EQ(last.pixel(edge + 1, y), qRgb(255, 0, 0)) << y;
        }
        EXPECT_GT(headRows, 120);
        last.save(zeltest::screenshotPath(inWindow ? QStringLiteral("av_export_frame_window")
                                                   : QStringLiteral("av_export_frame_offscreen")));
        form->close();
        zeltest::RunEventsFor(10);
        EXPECT_FALSE(renderer->GetUseIndependantBackbufferSize()) << "the window's size came back";
        renderer.reset();
    }
}

// ESC during a long export answered Yes: " break!", the bars at 0, the file
// closed, and the transport, mixer routing and renderer states back.
TEST_F(AVExport, EscWithYesEndsWithBreakAndRestores) {
    Control->SetAreaStop(30 * cAVSec);
    const std::array<int, TWaveMixer::AddressCount> routing{0, 1, 2, 3, -1, 1, 2, 3};
    for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetWavePlayerNrForAddress(a, routing[size_t(a)]);
    TForm_Export_toAudioVideoFile_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    const QString file = Dir.filePath("esc.webm");
    SetUpForm(*form, file, "VP8", "Vorbis");
    bool routedToA = false;
    QTimer esc;
    esc.setInterval(0);
    QObject::connect(&esc, &QTimer::timeout, [&] {
        if (form->FramesWritten() < 5) return;
        esc.stop();
        routedToA = true;
        for (int a = 0; a < TWaveMixer::AddressCount; ++a) routedToA &= Mixer->WavePlayerNrForAddress(a) == 0;
        QWidget* front = QApplication::activeWindow();
        QTest::keyClick(front ? front : form, Qt::Key_Escape);
    });
    esc.start();
    form->Button_OK->click();
    esc.stop();
    EXPECT_TRUE(Boxes.contains("ESC pressed: Do you want to cancel the trackbouncing?"))
        << Boxes.join('\n').toStdString();
    EXPECT_EQ(FirstInfo(*form), " break!") << Infos(*form).join('\n').toStdString();
    EXPECT_TRUE(routedToA);
    EXPECT_LT(form->FramesWritten(), 30 * 25);
    EXPECT_EQ(form->ProgressBar_Video->value(), 0);
    EXPECT_EQ(form->ProgressBar_Audio->value(), 0);
    EXPECT_EQ(form->Button_CANCEL->text(), "EXIT");
    EXPECT_TRUE(form->Button_OK->isEnabled());
    EXPECT_FALSE(form->IsProcessing());
    EXPECT_FALSE(TAVStandInRenderer::LockStep);
    for (int a = 0; a < TWaveMixer::AddressCount; ++a) EXPECT_EQ(Mixer->WavePlayerNrForAddress(a), routing[size_t(a)]);
    EXPECT_TRUE(Transport->IsOnline_SoundSystem());
    EXPECT_EQ(Transport->Status(), msStopped);
    EXPECT_EQ(Transport->PlayPosition(), 0);
    // What was written is a complete file.
    EXPECT_EQ(avDiscover(file).VideoStreams, 1);
    // The window, with its run's lines, for the build folder.
    const QImage shot = form->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(zeltest::screenshotPath("AudioVideoExport_Dialog")));
    // Pixels: the info list shows text (dark) on its light ground.
    const QRect list = form->ListBox_EscapeInfo->geometry();
    int dark = 0, light = 0;
    for (int y = list.top() + 2; y < list.top() + 30; ++y)
        for (int x = list.left() + 2; x < list.left() + 120; ++x) ++(qGray(shot.pixel(x, y)) < 100 ? dark : light);
    EXPECT_GT(dark, 5);
    EXPECT_GT(light, dark);
}

// A renderer whose frames cannot be read back ends the run at its first
// frame with the failure line and " break!", no waiting on.
TEST_F(AVExport, AFrameThatCannotBeReadBackEndsTheRun) {
    TAVStandInRenderer::NoPicture = true;
    const auto reset = qScopeGuard([] { TAVStandInRenderer::NoPicture = false; });
    TForm_Export_toAudioVideoFile_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    SetUpForm(*form, Dir.filePath("nopicture.webm"), "VP8", "Vorbis");
    form->Button_OK->click();
    EXPECT_EQ(FirstInfo(*form), " break!");
    EXPECT_TRUE(Infos(*form).join('\n').contains("GetCurrentRenderTargetData(): FAILED: no picture read back"))
        << Infos(*form).join('\n').toStdString();
    EXPECT_EQ(form->FramesWritten(), 0);
    EXPECT_FALSE(form->IsProcessing());
}

// "User matrix" chosen by the operator switches waveplayer A to it and opens
// the global settings on the sound page; set by a preset (no focus) it does
// not.
TEST_F(AVExport, UserMatrixByTheOperatorOpensTheSoundPage) {
    const TMainWindowServices saved = MainWindowServices();
    const auto restore = qScopeGuard([&] { SetMainWindowServices(saved); });
    QStringList pages;
    TMainWindowServices services = saved;
    services.ShowGlobalSettings = [&](const QString& Page) { pages << Page; };
    SetMainWindowServices(services);
    TForm_Export_toAudioVideoFile_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    form->CheckBox_AdjustAudioSettings->click();
    QComboBox* box = form->ComboBox_Audio_ChannelMixingMode;
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_TRUE(pages.isEmpty());
    form->activateWindow();
    box->setFocus();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return box->hasFocus(); }));
    emit box->activated(1);
    EXPECT_EQ(pages, QStringList{"PageControl_Sound"});
    EXPECT_EQ(Mixer->AudioChannelModeForWavePlayerNr(0), acmmUserMatrix);
    form->close();
    zeltest::RunEventsFor(10);
    // The window gave waveplayer A its mode back.
    EXPECT_EQ(Mixer->AudioChannelModeForWavePlayerNr(0), acmmOneToOne);
}

// The stereo down-mix button, ESC, the area edits and "Restore" as in the
// legacy window.
TEST_F(AVExport, StereoDownmixEscAndTheRestoredArea) {
    avformtest::ExpectSharedFormParts(
        *Control, [this] { return OpenFromMenu(); }, cAVSec / 5);
}

// "Stretch" shows the renderer's option and sets it; the project settings
// button opens the project settings on their "Sound" page.
TEST_F(AVExport, StretchFollowsTheRendererAndTheProjectButtonOpensSound) {
    const TProjectLifecycleServices saved = ProjectLifecycleServices();
    const auto restore = qScopeGuard([&] {
        SetProjectLifecycleServices(saved);
        TAVStandInRenderer::Stretch = false;
    });
    QStringList pages;
    TProjectLifecycleServices services = saved;
    services.ProjectSettingsDialog = [&](IProjektSettingsObject* Settings, const QString& Page) {
        if (Settings) pages << Page;
        return false;
    };
    SetProjectLifecycleServices(services);
    TAVStandInRenderer::Stretch = true;
    TForm_Export_toAudioVideoFile_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->CheckBox_StretchToExtents->isChecked());
    form->CheckBox_StretchToExtents->click();
    EXPECT_FALSE(TAVStandInRenderer::Stretch);
    form->CheckBox_StretchToExtents->click();
    EXPECT_TRUE(TAVStandInRenderer::Stretch);
    form->SpeedButton_Audio_ProjectSettings_Infos->click();
    EXPECT_EQ(pages, QStringList{"Sound"});
    form->close();
    zeltest::RunEventsFor(10);
}

// A codec that has no encoder here is named before GO, and GO starts
// nothing: no frame, no file.
TEST_F(AVExport, ACodecWithoutEncoderIsNamedBeforeGo) {
    TForm_Export_toAudioVideoFile_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    const QString file = Dir.filePath("wmv.wmv");
    const int runs = TAVStandInRenderer::Runs;
    SetUpForm(*form, file, "Windows Media Video3", "Vorbis");
    EXPECT_TRUE(form->Label_Combination->isVisibleTo(form));
    // The media library has no encoder for WMV3.
    const QString named = form->Label_Combination->text();
    EXPECT_TRUE(
        named.contains("No encoder for Windows Media Video3 video: the media library has no encoder for this "
                       "format"))
        << named.toStdString();
    form->Button_OK->click();
    EXPECT_TRUE(Infos(*form).join('\n').contains(named)) << Infos(*form).join('\n').toStdString();
    EXPECT_EQ(form->FramesWritten(), 0);
    EXPECT_EQ(TAVStandInRenderer::Runs, runs);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(form->Button_OK->isEnabled());
}

// A WMV (WMV2 video, WMA 8 audio in its second output type: stereo at
// 44100 Hz) and a WMA file from the window: the configuration list follows
// the audio codec and shows its types, the files play with the chosen
// streams, and the screensaver and idle sleep are held off while the run
// lasts (the desktop's screensaver service and a block lock of the login
// manager, stand-ins on a private bus here) and given back after it.
TEST_F(AVExport, WindowsMediaFilesTakeTheChosenConfigurationAndHoldTheScreenSaverOff) {
    for (const char* e : {"avenc_wmv2", "avenc_wmav2", "asfmux", "asfdemux"})
        if (!DShow::TSinkWriter::ElementAvailable(e)) GTEST_SKIP() << "no " << e;
    exporttest::TInhibitBus bus;
    if (!bus.Ready()) GTEST_SKIP() << "no dbus-daemon";
    TForm_Export_toAudioVideoFile_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    const QString wmv = Dir.filePath("show.wmv");
    SetUpForm(*form, wmv, "Windows Media Video2", "Windows Media Audio 8");
    EXPECT_TRUE(form->CombinationRefusal().isEmpty()) << form->CombinationRefusal().toStdString();
    ASSERT_EQ(form->ComboBox_AudioOutputMediatypes->count(), 2);
    EXPECT_EQ(form->ComboBox_AudioOutputMediatypes->currentIndex(), 0);
    EXPECT_EQ(form->ComboBox_AudioOutputMediatypes->itemText(1), "1: audio/x-wma [2 c,  44100 hz,  0 b/s,  0 bit]");
    form->ComboBox_AudioOutputMediatypes->setCurrentIndex(1);
    form->show();
    zeltest::RunEventsFor(10);
    const QImage shot = form->grab().toImage();
    shot.save(zeltest::screenshotPath("AVExport_AudioConfigurations"));
    const QRect box(form->ComboBox_AudioOutputMediatypes->mapTo(form, QPoint(0, 0)),
                    form->ComboBox_AudioOutputMediatypes->size());
    int dark = 0;
    for (int y = box.top() + 2; y < box.bottom() - 2; ++y)
        for (int x = box.left() + 2; x < box.right() - 20; ++x) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20) << "the chosen configuration's text is not drawn";

    // What the services hold, sampled while the run lasts.
    int samples = 0;
    bool held = true;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!form->IsProcessing()) return;
        ++samples;
        held = held && bus.Services->ScreenSaverHeld.load() && bus.Services->IdleLockHeld();
    });
    probe.start(5);
    form->Button_OK->click();
    probe.stop();
    ASSERT_EQ(FirstInfo(*form), " FINISHED OK") << Infos(*form).join('\n').toStdString();
    EXPECT_GT(samples, 0);
    EXPECT_TRUE(held);
    EXPECT_EQ(bus.Services->ScreenSaverInhibits.load(), 1);
    EXPECT_EQ(bus.Services->LastWhat, "idle:sleep");
    EXPECT_EQ(bus.Services->LastMode, "block");
    EXPECT_FALSE(bus.Services->ScreenSaverHeld.load());
    EXPECT_FALSE(bus.Services->IdleLockHeld());
    TAVDiscovered d = avDiscover(wmv);
    EXPECT_EQ(d.VideoStreams, 1) << d.Text.toStdString();
    EXPECT_EQ(d.AudioStreams, 1) << d.Text.toStdString();
    EXPECT_EQ(d.Width, 320);
    EXPECT_TRUE(d.Text.contains("Channels: 2") && d.Text.contains("Sample rate: 44100")) << d.Text.toStdString();
    EXPECT_NEAR(d.Seconds, 2.0, 0.15);

    // Audio only into a WMA file, the first type (48000 Hz).
    const QString wma = Dir.filePath("show.wma");
    form->CheckBox_IncludeVideo->setChecked(false);
    form->Edit_Filename->setText(wma);
    form->ComboBox_AudioOutputMediatypes->setCurrentIndex(0);
    form->Button_OK->click();
    ASSERT_EQ(FirstInfo(*form), " FINISHED OK") << Infos(*form).join('\n').toStdString();
    EXPECT_EQ(form->LastFileName(), wma);
    EXPECT_EQ(bus.Services->ScreenSaverInhibits.load(), 2);
    d = avDiscover(wma);
    EXPECT_EQ(d.VideoStreams, 0) << d.Text.toStdString();
    EXPECT_EQ(d.AudioStreams, 1) << d.Text.toStdString();
    EXPECT_TRUE(d.Text.contains("Sample rate: 48000")) << d.Text.toStdString();

    // A codec the writer takes raw lists no types; one without an encoder
    // here lists none and names why.
    Choose(form->ComboBox_AudioCodec, "PCM Pulse Code Modulated");
    EXPECT_EQ(form->ComboBox_AudioOutputMediatypes->count(), 0);
    Choose(form->ComboBox_AudioCodec, "Windows Media Audio 9");
    EXPECT_EQ(form->ComboBox_AudioOutputMediatypes->count(), 0);
    EXPECT_TRUE(FirstInfo(*form).contains(
        "GetConfigurationsAvailable_Audio.MFTranscodeGetAudioOutputAvailableTypes(): FAILED: No encoder for Windows "
        "Media Audio 9 audio"))
        << Infos(*form).join('\n').toStdString();
}

// At the first opening the dialog proposes a pair of codecs the container
// of its file takes (H264 and AAC for the MP4 file, where their encoders
// exist), a file named after the project and the output window's size; a pair the container refuses (raw
// NV12 and PCM in MP4) is named in red above GO as soon as it is chosen.
TEST_F(AVExport, DefaultsAreAPairTheContainerTakesAndARefusedPairIsNamed) {
    // Nothing chosen before: the first opening on this machine.
    GlobalIniFile->EraseSection("Export_AudioVideoFile");
    TForm_Export_toAudioVideoFile_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    // The saved project's name, in the export folder.
    EXPECT_EQ(form->Edit_Filename->text(), QDir(Path_Export).filePath("av.mp4"));
    EXPECT_TRUE(form->ComboBox_VideoSize->currentText().startsWith("640 x 360"))
        << form->ComboBox_VideoSize->currentText().toStdString();
    EXPECT_TRUE(form->CombinationRefusal().isEmpty()) << form->CombinationRefusal().toStdString();
    EXPECT_FALSE(form->Label_Combination->isVisibleTo(form));
    const bool h264 =
        DShow::TSinkWriter::ElementAvailable("openh264enc") || DShow::TSinkWriter::ElementAvailable("x264enc");
    const bool aac = DShow::TSinkWriter::ElementAvailable("avenc_aac") ||
                     DShow::TSinkWriter::ElementAvailable("voaacenc") ||
                     DShow::TSinkWriter::ElementAvailable("fdkaacenc");
    if (h264) EXPECT_EQ(form->ComboBox_VideoCodec->currentData().toString(), "H264");
    if (h264 && aac) EXPECT_EQ(form->ComboBox_AudioCodec->currentData().toString(), "AAC");

    const int runs = TAVStandInRenderer::Runs;
    Choose(form->ComboBox_VideoCodec, "NV12");
    Choose(form->ComboBox_AudioCodec, "PCM Pulse Code Modulated");
    ASSERT_TRUE(form->Label_Combination->isVisibleTo(form));
    EXPECT_TRUE(form->Label_Combination->text().contains("The .mp4 container does not take PCM"))
        << form->Label_Combination->text().toStdString();
    form->show();
    zeltest::RunEventsFor(10);
    const QImage shot = form->grab().toImage();
    shot.save(zeltest::screenshotPath("AVExport_RefusedPairNamed"));
    const QRect line(form->Label_Combination->mapTo(form, QPoint(0, 0)), form->Label_Combination->size());
    int red = 0;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 80 && c.blue() < 80) ++red;
        }
    EXPECT_GT(red, 20);
    form->Button_OK->click();
    EXPECT_EQ(form->FramesWritten(), 0);
    EXPECT_EQ(TAVStandInRenderer::Runs, runs);
}

// The format rules of the dialog and the set-up.
// A double click on the file name shows an existing file in the explorer.
TEST_F(AVExport, ADoubleClickOnTheFileNameShowsTheFileInTheExplorer) {
    TForm_Export_toAudioVideoFile_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    const TExplorerServices previous = ExplorerServices();
    QStringList shown;
    TExplorerServices services = previous;
    services.ShowFileInExplorer = [&shown](const QString& FileName) { shown << FileName; };
    SetExplorerServices(services);
    const QString existing = Dir.filePath(QStringLiteral("earlier.mp4"));
    QFile(existing).open(QIODevice::WriteOnly);
    form->Edit_Filename->setText(Dir.filePath(QStringLiteral("not yet.mp4")));
    QTest::mouseDClick(form->Edit_Filename, Qt::LeftButton);
    form->Edit_Filename->setText(existing);
    QTest::mouseDClick(form->Edit_Filename, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{existing});
    SetExplorerServices(previous);
}

TEST(AVExportFormats, ExtensionRateAndAudioFormatRules) {
    struct TExt {
        const char* File;
        const char* Codec;
        const char* Expected;
    };
    for (const TExt& c : {TExt{"/x/a.avi", "H264", "/x/a.mp4"}, TExt{"/x/a.avi", "YUY2", "/x/a.avi"},
                          TExt{"/x/a.mp4", "WMV3", "/x/a.wmv"}, TExt{"/x/a", "H264", "/x/a"},
                          TExt{"/x/a.mp4", "VP8", "/x/a.webm"}, TExt{"/x/a.mp4", "NV12", "/x/a.mp4"}})
        EXPECT_EQ(AdjustFileExtensionForSubtype(c.File, c.Codec), c.Expected) << c.File << " " << c.Codec;
    int n = 0, d = 0;
    AVExportFrameRateRatio(29.97, n, d);
    EXPECT_EQ(n, 2997);
    EXPECT_EQ(d, 100);
    AVExportFrameRateRatio(23.976, n, d);
    EXPECT_EQ(n, 2397);
    QString in, to;
    EXPECT_FALSE(AVExportSourceFormatToRaw(42, in, to));
    EXPECT_TRUE(AVExportSourceFormatToRaw(88, in, to));
    EXPECT_EQ(in, "BGRx");
    int w = 0, h = 0;
    EXPECT_TRUE(AVExportParseVideoSize("1920 x 1080 (1080p)", w, h));
    EXPECT_EQ(AVExportAlignUp(h, 16), 1088);
    EXPECT_TRUE(AVExportParseVideoSize("1280x720", w, h));
    EXPECT_EQ(w, 1280);
    EXPECT_FALSE(AVExportParseVideoSize("abc", w, h));

    // Float audio is declared as float; 16-bit stereo becomes plain PCM.
    FAudioWaveFormatExtensible f{};
    f.Format.wFormatTag = 0xFFFE;
    f.Format.nChannels = 2;
    f.Format.nSamplesPerSec = 48000;
    f.Format.wBitsPerSample = 32;
    f.Format.nBlockAlign = 8;
    f.Format.nAvgBytesPerSec = 48000 * 8;
    f.SubFormat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    const FAudioWaveFormatExtensible usedFloat = AVExportUsedWaveFormat(f, false);
    EXPECT_TRUE(AVExportIsFloatFormat(usedFloat));
    EXPECT_TRUE(DShow::SinkWriterAudioCaps(AVExportAudioStreamOf(usedFloat, "", 0)).contains("format=F32LE"));
    FAudioWaveFormatExtensible i16 = f;
    i16.Format.wBitsPerSample = 16;
    i16.Format.nBlockAlign = 4;
    i16.SubFormat = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    const FAudioWaveFormatExtensible used16 = AVExportUsedWaveFormat(i16, false);
    EXPECT_EQ(used16.Format.wFormatTag, 1);
    EXPECT_TRUE(DShow::SinkWriterAudioCaps(AVExportAudioStreamOf(used16, "", 0)).contains("format=S16LE"));
    FAudioWaveFormatExtensible six = i16;
    six.Format.nChannels = 6;
    six.Format.nBlockAlign = 12;
    EXPECT_EQ(AVExportUsedWaveFormat(six, true).Format.nChannels, 2);
    EXPECT_EQ(AVExportUsedWaveFormat(six, true).Format.nBlockAlign, 4);
}

// A mixer block that did not fill is retried until the time is up and then
// reported as not filled, never as complete.
TEST(AVExportFormats, AMixerBlockThatDidNotFillIsNotComplete) {
    int fills = 0, checks = 0;
    EXPECT_FALSE(AVExportFillMixerBlock([&] { return ++fills, false; }, [&] { return ++checks >= 3; }));
    EXPECT_EQ(fills, 3);
    fills = checks = 0;
    EXPECT_TRUE(AVExportFillMixerBlock([&] { return ++fills == 2; }, [&] { return ++checks >= 10; }));
    EXPECT_EQ(fills, 2);
}

// Presets: names, a round trip of the settings in a table, values clamped,
// the video size left alone, and a preset found in a subfolder is loaded
// from there.
TEST_F(AVExport, PresetsRoundTripAndLoadFromSubfolders) {
    EXPECT_EQ(Preset_CalcFileName("/p/", "My Show.mp4 settings"), "/p/My Show.ZEL_AVExport_Preset");
    EXPECT_EQ(Preset_CalcBaseName("/q/My Show.mp4 settings"), "My Show");
    EXPECT_EQ(Preset_CalcBaseName(Preset_CalcFileName("/p/", "Concert")), "Concert");
    EXPECT_EQ(Preset_CalcFileName("/p/", "Concert"), "/p/Concert.ZEL_AVExport_Preset");

    TForm_Export_toAudioVideoFile_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    struct TValue {
        const char* Name;
        std::function<void()> Set;
        std::function<void()> Change;
        std::function<bool()> Back;
    };
    TForm_Export_toAudioVideoFile_DLG& f = *form;
    const std::vector<TValue> values = {
        {"video codec", [&] { Choose(f.ComboBox_VideoCodec, "VP8"); }, [&] { Choose(f.ComboBox_VideoCodec, "H264"); },
         [&] { return f.ComboBox_VideoCodec->currentText() == "VP8"; }},
        {"audio codec", [&] { Choose(f.ComboBox_AudioCodec, "Vorbis"); }, [&] { Choose(f.ComboBox_AudioCodec, "AAC"); },
         [&] { return f.ComboBox_AudioCodec->currentText() == "Vorbis"; }},
        {"fps",
         [&] { f.MouseUpDownEdit_Framerate->setText("29.97"), emit f.MouseUpDownEdit_Framerate->editingFinished(); },
         [&] { f.MouseUpDownEdit_Framerate->setText("10"), emit f.MouseUpDownEdit_Framerate->editingFinished(); },
         [&] { return std::abs(f.VideoFPS() - 29.97) < 1e-9 && f.MouseUpDownEdit_Framerate->text() == "29.97"; }},
        {"video bit rate", [&] { f.MouseUpDownEdit_Video_Bitrate->setText("5000000"); },
         [&] { f.MouseUpDownEdit_Video_Bitrate->setText("1"); },
         [&] { return f.MouseUpDownEdit_Video_Bitrate->text() == "5000000"; }},
        {"audio included", [&] { f.CheckBox_IncludeAudio->setChecked(false); },
         [&] { f.CheckBox_IncludeAudio->setChecked(true); }, [&] { return !f.CheckBox_IncludeAudio->isChecked(); }},
        {"flip grayed", [&] { f.scCheckBox_Video_Flip->setCheckState(Qt::PartiallyChecked); },
         [&] { f.scCheckBox_Video_Flip->setCheckState(Qt::Checked); },
         [&] { return f.scCheckBox_Video_Flip->checkState() == Qt::PartiallyChecked; }},
        {"source format", [&] { Choose(f.ComboBox_SourceFormat, "BGRX8_UN"); },
         [&] { Choose(f.ComboBox_SourceFormat, "NV12"); },
         [&] { return f.ComboBox_SourceFormat->currentText() == "BGRX8_UN"; }},
        {"extension", [&] { Choose(f.ComboBox_FileExtension, ".webm"); },
         [&] { f.ComboBox_FileExtension->setCurrentIndex(0); },
         [&] { return f.ComboBox_FileExtension->currentText().compare(".webm", Qt::CaseInsensitive) == 0; }},
        {"stereo downmix", [&] { f.SpeedButton_Audio_SetStereoDownmixing->click(); },
         [&] { f.CheckBox_AdjustAudioSettings->setChecked(false), f.ComboBox_Audio_SampleFormat->setCurrentIndex(0); },
         [&] {
             return f.CheckBox_AdjustAudioSettings->isChecked() && f.ComboBox_Audio_SampleFormat->currentIndex() == 1;
         }},
    };
    for (const TValue& v : values) v.Set();
    f.ComboBox_VideoSize->setCurrentText("1280 x 720 (720p)");
    f.Preset_Save("My Show.mp4 settings");
    const QString saved = Path_Presets_AudioVideoExport + "My Show.ZEL_AVExport_Preset";
    ASSERT_TRUE(QFileInfo::exists(saved));
    for (const TValue& v : values) v.Change();
    f.ComboBox_VideoSize->setCurrentText("1920 x 1080");
    // The same preset, moved into a subfolder, is listed and loaded from there.
    ASSERT_TRUE(QDir().mkpath(Path_Presets_AudioVideoExport + "Shows"));
    ASSERT_TRUE(QFile::rename(saved, Path_Presets_AudioVideoExport + "Shows/My Show.ZEL_AVExport_Preset"));
    f.Presets_Load();
    ASSERT_EQ(f.ComboBox_Presets->count(), 1);
    EXPECT_EQ(f.ComboBox_Presets->itemText(0), "My Show");
    f.ComboBox_PresetsSelect(0);
    EXPECT_EQ(f.ComboBox_Presets->currentIndex(), -1);
    for (const TValue& v : values) EXPECT_TRUE(v.Back()) << v.Name;
    EXPECT_EQ(f.ComboBox_VideoSize->currentText(), "1920 x 1080");
    EXPECT_FALSE(Infos(f).join('\n').contains("PrepareReading failed"));

    // FPS out of range is clamped.
    for (const auto& [stored, used] : {std::pair{5000.0, 1000.0}, std::pair{0.001, 0.01}}) {
        TSectionItemDatei ini;
        ini.SetDateiName(Path_Presets_AudioVideoExport + "fps.ZEL_AVExport_Preset");
        ASSERT_TRUE(ini.PrepareWriting());
        ini.WriteFloat("Export_AudioVideoFile", "FPS", stored);
        ASSERT_TRUE(ini.ResetMode());
        f.Preset_LoadFile(Path_Presets_AudioVideoExport + "fps.ZEL_AVExport_Preset", "fps");
        EXPECT_DOUBLE_EQ(f.VideoFPS(), used);
    }
    // A missing file reports the reading error and keeps the values.
    f.Preset_LoadFile(Path_Presets_AudioVideoExport + "gone.ZEL_AVExport_Preset", "gone");
    EXPECT_EQ(FirstInfo(f), "Loading Preset[gone] error: IniFile.PrepareReading failed...");
}

}  // namespace
