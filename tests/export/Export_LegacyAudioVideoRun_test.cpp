// The legacy audio/video export's run as the program runs it: a project with
// a wave track playing a sox tone, opened in the main window; the window from
// "Export > Export to audio-/video file [Legacy]..." exports the marked area
// with "GO..." once per technique. The files are read back with
// gst-discoverer-1.0 and decoded (streams, length within a frame, a red
// frame inside the image's second, the tone's level); the AVI 1.0 headers
// are read in a table and the ASF stream order from the file's header. ESC,
// "BREAK" and closing the window stop a run with the user-break line and
// give everything back. The frames come from the stand-in renderer of the
// audio/video export tests (a red PNG over black during the first second).

#include "app/App_Export.h"
#include "app/App_Wave.h"
#include "audio/WaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "export/Export_LegacyAudioVideo_AVI1Formats.h"
#include "export/Export_LegacyAudioVideo_DLG.h"
#include "export/Export_LegacyAudioVideo_Lists.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "platform/media/PlatformMedia.h"
#include "platform/media/PlatformMedia_ElementInfo.h"
#include "project/CommandList_Manager.h"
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
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QUuid>
#include "foundation/Global_DataFolders.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"
#include "audio_forms/WaveTrackProgramSetup.h"
#include "export/AVExportFormChecks.h"
#include "export/AVExportTestSupport.h"
#include "export/ExportMenuTestSupport.h"

namespace {

constexpr double cLegacyFps = 10.0;
constexpr int64_t cLegacyAreaStop = 15000000;  // 1.5 s
// The wave addresses' players before a run (a run routes them all to A).
constexpr std::array<int, TWaveMixer::AddressCount> cRouting{0, 1, 2, 3, -1, 1, 2, 3};
const double cLegacyToneRms = cAVToneLevel / std::sqrt(2.0);

// A file decoded by the media library: RGB frames with their times and the
// audio as interleaved 16-bit samples.
struct TLegacyDecoded {
    std::vector<std::pair<int64_t, QImage>> Frames;  // time in ns
    std::vector<int16_t> Samples;
    int Channels = 0;
    int Rate = 0;
    QString Error;
};

TLegacyDecoded legacyDecode(const QString& File) {
    TLegacyDecoded d;
    std::mutex lock;
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
    g_object_set(decoder, "uri", QUrl::fromLocalFile(File).toString().toUtf8().constData(), nullptr);
    gst_bin_add(GST_BIN(pipeline), decoder);
    struct TContext {
        GstElement* Pipeline;
        TLegacyDecoded* Decoded;
        std::mutex* Lock;
    } context{pipeline, &d, &lock};
    const auto padAdded = +[](GstElement*, GstPad* Pad, gpointer Data) {
        auto* c = static_cast<TContext*>(Data);
        GstCaps* caps = gst_pad_get_current_caps(Pad);
        if (!caps) caps = gst_pad_query_caps(Pad, nullptr);
        const QString name = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
        gst_caps_unref(caps);
        const bool video = name.startsWith("video/");
        if (!video && !name.startsWith("audio/")) return;
        GstElement* convert = gst_element_factory_make(video ? "videoconvert" : "audioconvert", nullptr);
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        GstCaps* want =
            gst_caps_from_string(video ? "video/x-raw,format=RGB" : "audio/x-raw,format=S16LE,layout=interleaved");
        g_object_set(filter, "caps", want, nullptr);
        gst_caps_unref(want);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "signal-handoffs", TRUE, "sync", FALSE, nullptr);
        const auto handoff = +[](GstElement*, GstBuffer* B, GstPad* P, gpointer Data) {
            auto* c = static_cast<TContext*>(Data);
            GstCaps* caps = gst_pad_get_current_caps(P);
            if (!caps) return;
            const GstStructure* s = gst_caps_get_structure(caps, 0);
            int w = 0, h = 0, rate = 0, channels = 0;
            const bool video = gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h);
            gst_structure_get_int(s, "rate", &rate);
            gst_structure_get_int(s, "channels", &channels);
            gst_caps_unref(caps);
            GstMapInfo m;
            if (!gst_buffer_map(B, &m, GST_MAP_READ)) return;
            std::lock_guard l(*c->Lock);
            if (video) {
                const int stride = (w * 3 + 3) / 4 * 4;
                QImage image(m.data, w, h, stride, QImage::Format_RGB888);
                c->Decoded->Frames.emplace_back(int64_t(GST_BUFFER_PTS(B)), image.copy());
            } else {
                c->Decoded->Rate = rate;
                c->Decoded->Channels = channels;
                const auto* p = reinterpret_cast<const int16_t*>(m.data);
                c->Decoded->Samples.insert(c->Decoded->Samples.end(), p, p + m.size / 2);
            }
            gst_buffer_unmap(B, &m);
        };
        g_signal_connect(sink, "handoff", G_CALLBACK(handoff), c);
        gst_bin_add_many(GST_BIN(c->Pipeline), convert, filter, sink, nullptr);
        gst_element_link_many(convert, filter, sink, nullptr);
        for (GstElement* e : {convert, filter, sink}) gst_element_sync_state_with_parent(e);
        GstPad* in = gst_element_get_static_pad(convert, "sink");
        gst_pad_link(Pad, in);
        gst_object_unref(in);
    };
    g_signal_connect(decoder, "pad-added", G_CALLBACK(padAdded), &context);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m =
        gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (!m) {
        d.Error = "time-out";
    } else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
        GError* e = nullptr;
        gst_message_parse_error(m, &e, nullptr);
        d.Error = e ? QString::fromUtf8(e->message) : QString("error");
        if (e) g_error_free(e);
    }
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return d;
}

double legacyRms(const TLegacyDecoded& D, double From, double Seconds) {
    if (D.Rate <= 0 || D.Channels <= 0) return -1;
    const size_t first = size_t(From * D.Rate) * size_t(D.Channels);
    const size_t last = std::min(D.Samples.size(), first + size_t(Seconds * D.Rate) * size_t(D.Channels));
    if (last <= first) return -1;
    double sum = 0;
    for (size_t i = first; i < last; ++i) sum += double(D.Samples[i]) * D.Samples[i];
    return std::sqrt(sum / double(last - first)) / 32768.0;
}

// The decoded frame nearest to Seconds.
QImage legacyFrameAt(const TLegacyDecoded& D, double Seconds) {
    QImage best;
    double distance = 1e9;
    for (const auto& [t, image] : D.Frames) {
        const double d = std::abs(double(t) / 1e9 - Seconds);
        if (d < distance) {
            distance = d;
            best = image;
        }
    }
    return best;
}

bool legacyHasElement(const char* Factory) {
    GstElementFactory* f = gst_element_factory_find(Factory);
    if (f) gst_object_unref(f);
    return f != nullptr;
}

// The streams of an ASF file's header in their order: (number, "audio" or
// "video"), and the play duration less the preroll in seconds.
struct TLegacyAsf {
    std::vector<std::pair<int, QString>> Streams;
    double Seconds = 0;
    uint64_t PrerollMS = 0;
};

QByteArray legacyGuid(const char* Text) {
    const QByteArray b = QUuid(QString::fromLatin1(Text)).toRfc4122();
    QByteArray r = b;
    // The first three fields are stored little-endian.
    r[0] = b[3], r[1] = b[2], r[2] = b[1], r[3] = b[0], r[4] = b[5], r[5] = b[4], r[6] = b[7], r[7] = b[6];
    return r;
}

template <class T>
T legacyLe(const QByteArray& B, qsizetype At) {
    T v{};
    if (At >= 0 && At + qsizetype(sizeof(T)) <= B.size()) std::memcpy(&v, B.constData() + At, sizeof(T));
    return v;
}

TLegacyAsf legacyReadAsf(const QString& File) {
    TLegacyAsf a;
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly)) return a;
    const QByteArray b = f.read(1 << 20);
    if (b.left(16) != legacyGuid("{75B22630-668E-11CF-A6D9-00AA0062CE6C}")) return a;
    const QByteArray streamProps = legacyGuid("{B7DC0791-A9B7-11CF-8EE6-00C00C205365}");
    const QByteArray fileProps = legacyGuid("{8CABDCA1-A947-11CF-8EE4-00C00C205365}");
    const QByteArray audio = legacyGuid("{F8699E40-5B4D-11CF-A8FD-00805F5C442B}");
    const QByteArray video = legacyGuid("{BC19EFC0-5B4D-11CF-A8FD-00805F5C442B}");
    for (qsizetype at = 30; at + 24 <= b.size();) {
        const QByteArray id = b.mid(at, 16);
        const auto size = qsizetype(legacyLe<uint64_t>(b, at + 16));
        if (size < 24) break;
        if (id == streamProps) {
            const QByteArray type = b.mid(at + 24, 16);
            const int number = legacyLe<uint16_t>(b, at + 24 + 16 + 16 + 8 + 4 + 4) & 0x7F;
            a.Streams.emplace_back(number, type == audio ? "audio" : type == video ? "video" : "other");
        } else if (id == fileProps) {
            const auto play = legacyLe<uint64_t>(b, at + 24 + 16 + 8 + 8 + 8);
            a.PrerollMS = legacyLe<uint64_t>(b, at + 24 + 16 + 8 + 8 + 8 + 8 + 8);
            a.Seconds = double(play) / 1e7 - double(a.PrerollMS) / 1000.0;
        }
        at += size;
    }
    return a;
}

class LegacyExportRun : public ::testing::Test {
protected:
    void SetUp() override {
        tltest::SetUpTimelineEnvironment();
        ASSERT_TRUE(wavemixertest::StartWaveTrackProgram<LegacyExportRun>(Rig));
        CreateWaveDateiManager();
        TWindowLayerServices boxes;
        boxes.MessageBox = [this](const QString& Text, const QString& Caption, int, int) {
            Boxes << Caption + ": " + Text;
            if (Caption == "ESC pressed" || Caption == "You pressed the Cancel button") return int(AnswerBreak);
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
        const QString tone = Dir.filePath("tone.wav");
        ASSERT_TRUE(avSoxTone(tone, 40));
        const QString fileName = Dir.filePath(QStringLiteral("legacyrun.ZEL_Project_mirevo_zuzezuvo"));
        ASSERT_TRUE(wavemixertest::WriteWaveTrackProject(fileName));
        ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_TRUE(Control && Mixer);
        Mixer->SetSampleRate(cAVRate);
        for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetMutedForAddress(a, false);
        wavemixertest::SetOneToOneRouting(*Mixer);
        for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetWavePlayerNrForAddress(a, cRouting[size_t(a)]);
        TCommandListmanager* lists = Control->MehrSpurProjektPtr()->CommandListManager();
        {
            wavemixertest::TExclusivePlaybackAccess access;
            wavemixertest::NewPlacedWaveReference(lists, 0, tone, 0, 40 * cAVSec);
            lists->UpdateLists(true, true);
        }
        Control->SetAreaStart(0);
        Control->SetAreaStop(cLegacyAreaStop);
        Window->UpdateApplicationActionStates();
        // The AVI (1.0) choosers of a run: answered as Choosers says (OK on
        // what they open with unless told otherwise).
        ChooserTimer.setInterval(5);
        QObject::connect(&ChooserTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* v = dynamic_cast<TLegacyAVI1VideoChooser*>(modal)) {
                Choosers << v->windowTitle();
                v->done(VideoChooserAnswer);
            } else if (auto* a = dynamic_cast<TLegacyAVI1AudioChooser*>(modal)) {
                Choosers << a->windowTitle() + ": " + a->ListBox_Formats->currentItem()->text();
                if (ChosenPcm) EXPECT_TRUE(a->Choose(*ChosenPcm));
                if (AudioChooserShot.isNull()) AudioChooserShot = a->grab().toImage();
                a->done(AudioChooserAnswer);
            }
        });
        ChooserTimer.start();
    }

    void TearDown() override {
        ChooserTimer.stop();
        // A run still going stops at the close.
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
        QAction* action = exporttest::ExportMenuAction(Window.get(), "Export to audio-/video file [Legacy]...");
        EXPECT_TRUE(action && action->isEnabled());
        if (!action) return nullptr;
        action->trigger();
        TForm_TrackbounceToAVI_DLG* form = nullptr;
        zeltest::WaitUntil([&] { return (form = OpenForm()) != nullptr; });
        return form;
    }

    // Chooses the entry whose element is Factory; false when the list has
    // none.
    static bool ChooseFactory(QComboBox* Box, const QString& Factory) {
        for (int i = 0; i < Box->count(); ++i)
            if (Box->itemData(i).toString() == Factory) {
                Box->setCurrentIndex(i);
                return true;
            }
        return false;
    }

    // A small, short run: 128 x 96 at 10 fps (MPEG-2 knows 25, not 10).
    void SetUpForm(TForm_TrackbounceToAVI_DLG& Form, TLegacyTechnique Technique, const QString& File,
                   const char* Fps = "10") {
        Form.Button_Teqnique[size_t(Technique)]->click();
        ASSERT_EQ(Form.Technique(), Technique);
        Form.Edit_AVI_Filename->setText(File);
        Form.CheckBox_AlignVideoSize->setChecked(false);
        Form.ComboBox_VideoSize->setCurrentText("128x96");
        Form.AssignVideoSize();
        Form.MouseUpDownEdit_Framerate->setText(Fps);
        emit Form.MouseUpDownEdit_Framerate->editingFinished();
        Form.MouseUpDownEdit_AudioBufferSize->setText("100");
        Form.CheckBox_IncludeAudio->setChecked(true);
        Form.CheckBox_IncludeVideo->setChecked(Form.CheckBox_IncludeVideo->isEnabled());
        Form.CheckBox_IncludeExcludeVideoAudioClick();
    }

    static QString FirstInfo(TForm_TrackbounceToAVI_DLG& Form) {
        return Form.ListBox_EscapeInfo->count() ? Form.ListBox_EscapeInfo->item(0)->text() : QString();
    }
    static QString Infos(TForm_TrackbounceToAVI_DLG& Form) {
        QStringList l;
        for (int i = 0; i < Form.ListBox_EscapeInfo->count(); ++i) l << Form.ListBox_EscapeInfo->item(i)->text();
        return l.join('\n');
    }

    // Everything the run took is given back.
    void ExpectRestored(TForm_TrackbounceToAVI_DLG& Form) {
        EXPECT_FALSE(Form.IsProcessing());
        EXPECT_EQ(Form.Button_CANCEL->text(), "EXIT");
        EXPECT_TRUE(Form.Button_OK->isEnabled());
        EXPECT_TRUE(Form.GroupBox_Technique->isEnabled());
        EXPECT_FALSE(TAVStandInRenderer::LockStep);
        for (int a = 0; a < TWaveMixer::AddressCount; ++a)
            EXPECT_EQ(Mixer->WavePlayerNrForAddress(a), cRouting[size_t(a)]) << a;
        EXPECT_EQ(Mixer->SampleRate(), cAVRate);
        EXPECT_TRUE(Mixer->EnablePeakData());
        EXPECT_TRUE(Transport->IsOnline_SoundSystem());
        EXPECT_EQ(Transport->Status(), msStopped);
        EXPECT_EQ(Transport->PlayPosition(), 0);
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
    TModalResult AnswerBreak = mrYes;
    QTimer ChooserTimer;
    QStringList Choosers;
    std::optional<TAVI1PcmFormat> ChosenPcm;
    int VideoChooserAnswer = QDialog::Accepted;
    int AudioChooserAnswer = QDialog::Accepted;
    QImage AudioChooserShot;
};

}  // namespace

// "GO..." once per technique on the area 0 to 1.5 s: each file has the
// technique's streams and the area's length within one frame; where video
// is written, a frame inside the image's second is red and one after it
// black; the tone keeps its level within 1 dB. Every run gives the mixer,
// the transport and the renderer back.
TEST_F(LegacyExportRun, EachTechniqueWritesTheAreaIntoAFilePlayersRead) {
    struct TCase {
        TLegacyTechnique Technique;
        const char* File;
        bool Video;
        // Encoders, muxer and file sink the run is given (factories).
        std::function<bool(TForm_TrackbounceToAVI_DLG&)> Choose;
    };
    const bool asf = legacyHasElement("asfdemux");
    const TCase cases[] = {
        {ltVfW, "avi1.avi", true, nullptr},
        {ltDS_AVI, "avi2.avi", true, nullptr},
        // Frames read back as 10-bit RGB.
        {ltDS_AVI, "avi2_10bit.avi", true,
         [](TForm_TrackbounceToAVI_DLG& F) {
             F.ComboBox_SourceFormat->setCurrentIndex(1);
             emit F.ComboBox_SourceFormat->activated(1);
             return F.ComboBox_SourceFormat->currentText() == "A2R10G10B10";
         }},
        {ltDS_MPG, "mpg.mpg", true,
         [](TForm_TrackbounceToAVI_DLG& F) {
             return ChooseFactory(F.ComboBox_MuxerList, "mpegpsmux") &&
                    ChooseFactory(F.ComboBox_DS_VideoCodec, "mpeg2enc") &&
                    ChooseFactory(F.ComboBox_DS_AudioCodec, "avenc_mp2");
         }},
        {ltDS_WMV, "wmv.wmv", true, nullptr},
        {ltDS_WMA, "wma.wma", false, nullptr},
        {ltDS_MP3, "mp3.mp3", false,
         [](TForm_TrackbounceToAVI_DLG& F) { return ChooseFactory(F.ComboBox_DS_AudioCodec, "lamemp3enc"); }},
        {ltDS_WAV, "wav.wav", false, nullptr},
    };
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const QString file = Dir.filePath(c.File);
        SetUpForm(*form, c.Technique, file, c.Technique == ltDS_MPG ? "25" : "10");
        form->ComboBox_SourceFormat->setCurrentIndex(0);
        emit form->ComboBox_SourceFormat->activated(0);
        if (c.Choose) ASSERT_TRUE(c.Choose(*form)) << Infos(*form).toStdString();
        form->Button_OK->click();
        EXPECT_EQ(FirstInfo(*form), " FINISHED OK") << Infos(*form).toStdString();
        EXPECT_EQ(form->LastFileName(), file);
        EXPECT_EQ(form->ProgressBar_Video->value(), 1000);
        ExpectRestored(*form);
        ASSERT_TRUE(QFileInfo::exists(file)) << Infos(*form).toStdString();
        if ((c.Technique == ltDS_WMV || c.Technique == ltDS_WMA)) {
            // Audio is stream 1, video stream 2.
            const TLegacyAsf a = legacyReadAsf(file);
            std::vector<std::pair<int, QString>> streams{{1, "audio"}};
            if (c.Video) streams.emplace_back(2, "video");
            EXPECT_EQ(a.Streams, streams);
            EXPECT_NEAR(a.Seconds, 1.5, 0.1 + 1e-6);
            EXPECT_EQ(a.PrerollMS, 100u);
            if (!asf) continue;  // no ASF demuxer on this machine
        }
        const TAVDiscovered d = avDiscover(file);
        // The Windows Media profile's name is the file's title.
        if (c.Technique == ltDS_WMV || c.Technique == ltDS_WMA)
            EXPECT_TRUE(d.Text.contains("title: ZEL export WM profile")) << d.Text.toStdString();
        EXPECT_EQ(d.VideoStreams, c.Video ? 1 : 0) << d.Text.toStdString();
        EXPECT_EQ(d.AudioStreams, 1) << d.Text.toStdString();
        // An MP3 file has no length in a header: gst-discoverer-1.0 estimates
        // it from the frames it parsed before it answers, which on a busy
        // machine may be none (0 s). The decoded samples below judge it.
        if (c.Technique != ltDS_MPG && c.Technique != ltDS_MP3)
            EXPECT_NEAR(d.Seconds, 1.5, 0.1 + 1e-6) << d.Text.toStdString();
        if (c.Video) {
            EXPECT_EQ(d.Width, 128);
            EXPECT_EQ(d.Height, 96);
        }
        const TLegacyDecoded decoded = legacyDecode(file);
        ASSERT_TRUE(decoded.Error.isEmpty()) << decoded.Error.toStdString();
        if (c.Video) {
            ASSERT_FALSE(decoded.Frames.empty());
            // The last frame starts within a frame of the area's end.
            const double frame = c.Technique == ltDS_MPG ? 0.04 : 0.1;
            EXPECT_NEAR(double(decoded.Frames.back().first) / 1e9, 1.5, frame + 1e-6);
            const QColor r = legacyFrameAt(decoded, 0.5).pixelColor(64, 48);
            EXPECT_GT(r.red(), 200);
            EXPECT_LT(r.green() + r.blue(), 80);
            const QColor b = legacyFrameAt(decoded, 1.3).pixelColor(64, 48);
            EXPECT_LT(b.red() + b.green() + b.blue(), 60);
        }
        const double rms = legacyRms(decoded, 0.2, 1.0);
        EXPECT_NEAR(20 * std::log10(std::max(1e-9, rms) / cLegacyToneRms), 0.0, 1.0) << rms;
        if (c.Technique != ltDS_MPG)
            EXPECT_NEAR(double(decoded.Samples.size()) / std::max(1, decoded.Channels) / std::max(1, decoded.Rate), 1.5,
                        0.1);
    }
    // The window after a finished run, for the build folder; its bars are
    // full and its list shows text.
    const QImage shot = form->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(zeltest::screenshotPath("LegacyExport_Finished")));
    const QRect bar = form->ProgressBar_Video->geometry();
    const QColor full = shot.pixelColor(bar.right() - 6, bar.center().y());
    const QColor ground = shot.pixelColor(form->width() / 2, form->height() - 3);
    EXPECT_NE(full, ground);
    const QRect list = form->ListBox_EscapeInfo->geometry();
    int dark = 0;
    for (int y = list.top() + 2; y < list.top() + 20; ++y)
        for (int x = list.left() + 2; x < list.left() + 120; ++x) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 5);
}

// The AVI 1.0 file's headers as the run fills them: the video stream at
// the frame rate times 100 over 100 with the frame's size, 32-bit rows
// stored bottom-up, the audio stream of the mixer's PCM format.
TEST_F(LegacyExportRun, AviOneHeadersFollowTheRun) {
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    const QString file = Dir.filePath("headers.avi");
    SetUpForm(*form, ltVfW, file);
    form->Button_OK->click();
    ASSERT_EQ(FirstInfo(*form), " FINISHED OK") << Infos(*form).toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    const qsizetype vids = b.indexOf("strh") + 8;
    const qsizetype auds = b.indexOf("strh", vids) + 8;
    const qsizetype bih = b.indexOf("strf", vids) + 8;
    const qsizetype wfx = b.indexOf("strf", auds) + 8;
    ASSERT_GT(vids, 8);
    ASSERT_GT(auds, vids);
    const int64_t image = 128 * 96 * 4;
    struct TRow {
        const char* Field;
        qsizetype At;
        int64_t Value;
        int Bytes;
    };
    const TRow rows[] = {
        {"vids fccType", vids, 0x73646976, 4},
        {"vids dwScale", vids + 20, 100, 4},
        {"vids dwRate", vids + 24, 1000, 4},
        {"vids dwLength", vids + 32, 16, 4},
        {"vids dwSuggestedBufferSize", vids + 36, image, 4},
        {"vids rcFrame right", vids + 52, 128, 2},
        {"vids rcFrame bottom", vids + 54, 96, 2},
        {"biWidth", bih + 4, 128, 4},
        {"biHeight (bottom-up)", bih + 8, 96, 4},
        {"biBitCount", bih + 14, 32, 2},
        {"biSizeImage", bih + 20, image, 4},
        {"auds fccType", auds, 0x73647561, 4},
        {"auds dwScale", auds + 20, 4, 4},
        {"auds dwRate", auds + 24, 192000, 4},
        {"auds dwQuality", auds + 40, -1, 4},
        {"auds dwSampleSize", auds + 44, 4, 4},
        {"wFormatTag", wfx, 1, 2},
        {"nChannels", wfx + 2, 2, 2},
        {"nSamplesPerSec", wfx + 4, 48000, 4},
        {"wBitsPerSample", wfx + 14, 16, 2},
    };
    for (const TRow& r : rows) {
        const int64_t v = r.Bytes == 2 ? int64_t(legacyLe<int16_t>(b, r.At)) : int64_t(legacyLe<int32_t>(b, r.At));
        EXPECT_EQ(v, r.Value) << r.Field;
    }
}

// The AVI (1.0) run asks for the compressor (full frames) and the PCM
// format: 22050 Hz mono 8-bit is what the file holds (its header fields, what
// gst-discoverer reads, the decoded tone's level and length); the next run's
// chooser opens on that choice. A cancelled audio chooser ends the run with
// the chooser's error, a cancelled video chooser quietly; neither leaves a
// file.
TEST_F(LegacyExportRun, AviOneWritesThePcmFormatChosen) {
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    const QString file = Dir.filePath("pcm8.avi");
    SetUpForm(*form, ltVfW, file);
    ChosenPcm = TAVI1PcmFormat{1, 22050, 8};
    form->Button_OK->click();
    ASSERT_EQ(FirstInfo(*form), " FINISHED OK") << Infos(*form).toStdString();
    ExpectRestored(*form);
    ASSERT_EQ(Choosers.size(), 2) << Choosers.join('\n').toStdString();
    EXPECT_EQ(Choosers[0], "Choose a video-codec...");
    EXPECT_TRUE(Choosers[1].startsWith("Choose an audio-codec...: 48.000 kHz, 16 Bit, Stereo"))
        << Choosers[1].toStdString();
    // The audio chooser as it stood with the choice made: its list shows
    // text and the chosen row is highlighted.
    ASSERT_FALSE(AudioChooserShot.isNull());
    EXPECT_TRUE(AudioChooserShot.save(zeltest::screenshotPath("LegacyExport_AVI1AudioChooser")));
    {
        std::map<QRgb, int> colours;
        for (int y = 0; y < AudioChooserShot.height(); y += 2)
            for (int x = 0; x < AudioChooserShot.width(); x += 2) ++colours[AudioChooserShot.pixel(x, y)];
        int dark = 0;
        for (const auto& [rgb, n] : colours) dark += qGray(rgb) < 100 ? n : 0;
        EXPECT_GT(colours.size(), 4u);
        EXPECT_GT(dark, 50);
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    const qsizetype auds = b.indexOf("strh", b.indexOf("strh") + 8) + 8;
    const qsizetype wfx = b.indexOf("strf", auds) + 8;
    ASSERT_GT(auds, 8);
    struct TRow {
        const char* Field;
        qsizetype At;
        int64_t Value;
        int Bytes;
    };
    const TRow rows[] = {
        {"auds fccType", auds, 0x73647561, 4},
        {"auds dwScale", auds + 20, 1, 4},
        {"auds dwRate", auds + 24, 22050, 4},
        {"auds dwSampleSize", auds + 44, 1, 4},
        {"wFormatTag", wfx, 1, 2},
        {"nChannels", wfx + 2, 1, 2},
        {"nSamplesPerSec", wfx + 4, 22050, 4},
        {"nAvgBytesPerSec", wfx + 8, 22050, 4},
        {"nBlockAlign", wfx + 12, 1, 2},
        {"wBitsPerSample", wfx + 14, 8, 2},
    };
    for (const TRow& r : rows) {
        const int64_t v = r.Bytes == 2 ? int64_t(legacyLe<int16_t>(b, r.At)) : int64_t(legacyLe<int32_t>(b, r.At));
        EXPECT_EQ(v, r.Value) << r.Field;
    }
    const TAVDiscovered d = avDiscover(file);
    EXPECT_EQ(d.AudioStreams, 1) << d.Text.toStdString();
    EXPECT_EQ(d.VideoStreams, 1) << d.Text.toStdString();
    EXPECT_NEAR(d.Seconds, 1.5, 0.1 + 1e-6) << d.Text.toStdString();
    EXPECT_TRUE(d.Text.contains(QRegularExpression("Sample rate: 22050"))) << d.Text.toStdString();
    EXPECT_TRUE(d.Text.contains(QRegularExpression("Channels: 1\\b"))) << d.Text.toStdString();
    EXPECT_TRUE(d.Text.contains(QRegularExpression("Depth: 8\\b"))) << d.Text.toStdString();
    const TLegacyDecoded decoded = legacyDecode(file);
    ASSERT_TRUE(decoded.Error.isEmpty()) << decoded.Error.toStdString();
    EXPECT_EQ(decoded.Rate, 22050);
    EXPECT_EQ(decoded.Channels, 1);
    EXPECT_NEAR(double(decoded.Samples.size()) / 22050.0, 1.5, 0.05);
    const double rms = legacyRms(decoded, 0.2, 1.0);
    EXPECT_NEAR(20 * std::log10(std::max(1e-9, rms) / cLegacyToneRms), 0.0, 1.0) << rms;

    // The next run opens on the format chosen; Cancel there, then Cancel
    // on the compressor.
    struct TCase {
        const char* Name;
        int Video, Audio;
        const char* First;  // the information list's first line after the run
        int Choosers;
    };
    const TCase cases[] = {
        {"audio cancelled", QDialog::Accepted, QDialog::Rejected, "acmFormatChoose failed 516 (0x204)", 2},
        // Quietly: the run's opening line stays the first.
        {"video cancelled", QDialog::Rejected, QDialog::Accepted, "", 1},
    };
    ChosenPcm.reset();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Choosers.clear();
        VideoChooserAnswer = c.Video;
        AudioChooserAnswer = c.Audio;
        const QString none = Dir.filePath(QString(c.Name).replace(' ', '_') + ".avi");
        SetUpForm(*form, ltVfW, none);
        form->Button_OK->click();
        EXPECT_EQ(Choosers.size(), c.Choosers) << Choosers.join('\n').toStdString();
        if (c.Choosers == 2)
            EXPECT_TRUE(Choosers[1].startsWith("Choose an audio-codec...: 22.050 kHz, 8 Bit, Mono"))
                << Choosers[1].toStdString();
        EXPECT_EQ(FirstInfo(*form), c.First) << Infos(*form).toStdString();
        EXPECT_FALSE(QFileInfo::exists(none));
        EXPECT_FALSE(QFileInfo::exists(none + ".part"));
        ExpectRestored(*form);
    }
}

// Takes the desktop's requests to open a file.
class TLegacyLogOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void open(const QUrl& Url) { Opened << Url; }
};

// A pipeline run writes its steps with their result texts into the graph
// log in the log folder, the whole file anew for each run; the hidden
// "Log..." button opens that file.
TEST_F(LegacyExportRun, GraphLogHoldsTheRunsStepsAndOpensFromLogButton) {
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    const QString log = LegacyExportGraphLogFile();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.startsWith(Path_Logs + "/"));
    EXPECT_TRUE(log.endsWith("_AVExport_DSFiltergraph_log.txt"));
    QFile::remove(log);
    const auto read = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    SetUpForm(*form, ltDS_WAV, Dir.filePath("log.wav"));
    // The cycle's status text also goes to the main window's temporary hint.
    const TMainWindowServices before = MainWindowServices();
    QStringList hints;
    TMainWindowServices withHint = before;
    withHint.SetTempHint = [&hints](const QString& Text) { hints << Text; };
    SetMainWindowServices(withHint);
    form->Button_OK->click();
    SetMainWindowServices(before);
    ASSERT_EQ(FirstInfo(*form), " FINISHED OK") << Infos(*form).toStdString();
    ASSERT_FALSE(hints.isEmpty());
    EXPECT_TRUE(hints.last().startsWith("Time needed: ")) << hints.last().toStdString();
    EXPECT_TRUE(hints.last().endsWith("\r\nPress ESC to break...")) << hints.last().toStdString();
    const QString first = read();
    const QStringList lines = first.split("\r\n");
    EXPECT_TRUE(lines.value(0).contains("log.wav")) << first.toStdString();
    for (const char* step : {"^Building DirectShow graph\\.\\.\\.$", "^Add \\[ZEL Destination filter\\]: OK \\(0\\)$",
                             "^Add ZEL sourcefilter: OK \\(0\\)$", "^Starting DirectShow graph: OK \\(0\\)$",
                             "^Finishing the file: OK \\(0\\)$", "^Run ended$"})
        EXPECT_FALSE(lines.filter(QRegularExpression(step)).isEmpty()) << step << "\n" << first.toStdString();

    // A run that cannot build: the file holds that run only, with its error.
    SetUpForm(*form, ltDS_MP3, Dir.filePath("log.mp3"));
    form->ComboBox_DS_AudioCodec->setCurrentIndex(-1);
    form->Button_OK->click();
    const QString second = read();
    EXPECT_FALSE(second.contains("log.wav")) << second.toStdString();
    EXPECT_TRUE(second.contains("log.mp3")) << second.toStdString();
    EXPECT_TRUE(second.contains(QRegularExpression("ERROR \\(80004002 [^)]*\\)"))) << second.toStdString();
    EXPECT_TRUE(second.contains("-> break, please retry with different settings...")) << second.toStdString();

    TLegacyLogOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    EXPECT_TRUE(form->SpeedButton_OpenLog_Graph->isHidden());
    EXPECT_EQ(form->SpeedButton_OpenLog_Graph->text(), "Log...");
    form->SpeedButton_OpenLog_Graph->click();
    EXPECT_EQ(opener.Opened, QList<QUrl>{QUrl::fromLocalFile(log)});
}

// A WMV without audio still carries the audio stream first, and it is
// silent.
TEST_F(LegacyExportRun, WmvWithoutAudioHasASilentFirstStream) {
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    const QString file = Dir.filePath("silent.wmv");
    SetUpForm(*form, ltDS_WMV, file);
    form->CheckBox_IncludeAudio->setChecked(false);
    form->CheckBox_IncludeExcludeVideoAudioClick();
    form->Button_OK->click();
    ASSERT_EQ(FirstInfo(*form), " FINISHED OK") << Infos(*form).toStdString();
    ExpectRestored(*form);
    const TLegacyAsf a = legacyReadAsf(file);
    EXPECT_EQ(a.Streams, (std::vector<std::pair<int, QString>>{{1, "audio"}, {2, "video"}}));
    // What the Windows Media profile sets: applied where the elements take
    // it, the rest named as not available (the run's graph log).
    QFile logFile(LegacyExportGraphLogFile());
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString infos = QString::fromUtf8(logFile.readAll());
    for (const char* line : {"Set profile name [ZEL export WM profile] as title: OK (0)", "Set ASF buffer window [",
                             "Set video quality [0, frame rate favoured]: OK (0)",
                             "Stream names (Audio-stream, Video-stream), connection names: not available"})
        EXPECT_TRUE(infos.contains(QLatin1String(line))) << line << "\n" << infos.toStdString();
    if (!legacyHasElement("asfdemux")) GTEST_SKIP() << "no ASF demuxer on this machine";
    const TLegacyDecoded decoded = legacyDecode(file);
    ASSERT_TRUE(decoded.Error.isEmpty()) << decoded.Error.toStdString();
    ASSERT_FALSE(decoded.Samples.empty());
    EXPECT_LT(legacyRms(decoded, 0.0, 1.4), 0.001);
    EXPECT_GT(legacyFrameAt(decoded, 0.5).pixelColor(64, 48).red(), 200);
}

// The stereo down-mix button, ESC, the area edits and "Restore" as in the
// audio/video export window.
TEST_F(LegacyExportRun, StereoDownmixEscAndTheRestoredArea) {
    avformtest::ExpectSharedFormParts(
        *Control, [this] { return OpenFromMenu(); }, cLegacyAreaStop / 10);
}

// ESC answered Yes, "BREAK" answered Yes and closing the window each stop
// a long run with the user-break line; the file keeps what was written and
// everything comes back. ESC answered No goes on.
TEST_F(LegacyExportRun, EscBreakAndClosingStopTheRunAndRestore) {
    Control->SetAreaStop(30 * cAVSec);
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    struct TCase {
        const char* Name;
        std::function<void()> Stop;
        const char* Box;
    };
    const TCase cases[] = {
        {"esc",
         [&] {
             QWidget* front = QApplication::activeWindow();
             QTest::keyClick(front ? front : form, Qt::Key_Escape);
         },
         "ESC pressed: Do you want to cancel the trackbouncing?"},
        {"break", [&] { form->Button_CANCEL->click(); },
         "You pressed the Cancel button: Do you want to cancel the trackbouncing?"},
        {"close", [&] { form->close(); }, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes.clear();
        const QString file = Dir.filePath(QString(c.Name) + ".avi");
        SetUpForm(*form, ltDS_AVI, file);
        bool sawBreakButton = false;
        QTimer stop;
        stop.setInterval(0);
        QObject::connect(&stop, &QTimer::timeout, [&] {
            if (form->FramesWritten() < 5) return;
            stop.stop();
            sawBreakButton = form->Button_CANCEL->text() == "BREAK";
            c.Stop();
        });
        stop.start();
        form->Button_OK->click();
        stop.stop();
        EXPECT_TRUE(sawBreakButton);
        if (c.Box) EXPECT_TRUE(Boxes.contains(c.Box)) << Boxes.join('\n').toStdString();
        EXPECT_EQ(FirstInfo(*form), " User-break!") << Infos(*form).toStdString();
        EXPECT_LT(form->FramesWritten(), 300);
        EXPECT_EQ(form->ProgressBar_Video->value(), 0);
        ExpectRestored(*form);
        // The window stays open after the run that a close stopped.
        EXPECT_EQ(OpenForm(), form);
        EXPECT_EQ(avDiscover(file).VideoStreams, 1);
    }
    // ESC answered No: the run goes on to the end.
    Control->SetAreaStop(cLegacyAreaStop);
    AnswerBreak = mrNo;
    SetUpForm(*form, ltDS_WAV, Dir.filePath("no.wav"));
    QTimer esc;
    esc.setInterval(0);
    bool pressed = false;
    QObject::connect(&esc, &QTimer::timeout, [&] {
        if (form->BlocksWritten() < 2 || pressed) return;
        pressed = true;
        QWidget* front = QApplication::activeWindow();
        QTest::keyClick(front ? front : form, Qt::Key_Escape);
    });
    esc.start();
    form->Button_OK->click();
    esc.stop();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(FirstInfo(*form), " FINISHED OK") << Infos(*form).toStdString();
}

// A file that exists and is declined stays as it was, nothing is exported
// and everything comes back.
TEST_F(LegacyExportRun, DeclinedOverwriteWritesNothing) {
    TForm_TrackbounceToAVI_DLG* form = OpenFromMenu();
    ASSERT_TRUE(form);
    const QString kept = Dir.filePath("kept.wav");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    SetUpForm(*form, ltDS_WAV, kept);
    TWindowLayerServices boxes = WindowLayerServices();
    boxes.MessageBox = [this](const QString& Text, const QString& Caption, int, int) {
        Boxes << Caption + ": " + Text;
        return int(mrNo);
    };
    SetWindowLayerServices(boxes);
    form->Button_OK->click();
    EXPECT_TRUE(Boxes.contains("Warning...: File:\r\n" + kept + "\r\nalready exists, overwrite?"))
        << Boxes.join('\n').toStdString();
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
    EXPECT_EQ(form->BlocksWritten(), 0);
    ExpectRestored(*form);
}

// The three mends of the run: a mixer block that does not fill is never
// written as complete (also late in a run); an exception while delivering
// a frame is a failed delivery; the byte totals are 64-bit.
TEST(LegacyExportRules, FillDeliveryAndTotals) {
    int64_t now = 20000;  // 20 s into the run
    int tries = 0;
    EXPECT_FALSE(
        LegacyExportFillBlock([&] { return ++tries, now += 1000, false; }, [&] { return now; }, [] { return false; }));
    EXPECT_GE(tries, 10);
    tries = 0;
    EXPECT_TRUE(LegacyExportFillBlock([&] { return ++tries == 3; }, [&] { return now; }, [] { return false; }));
    EXPECT_EQ(tries, 3);

    QString line;
    EXPECT_TRUE(DShow::Failed(
        LegacyExportDeliverFrame([]() -> DShow::HRESULT { throw std::runtime_error("pad gone"); }, line)));
    EXPECT_EQ(line, "Deliver video data exception: pad gone");
    line.clear();
    EXPECT_EQ(LegacyExportDeliverFrame([] { return DShow::S_OK; }, line), DShow::S_OK);
    EXPECT_TRUE(line.isEmpty());

    const int64_t gb = int64_t(1) << 30;
    const QString text = LegacyExportStatusText(1000, 0.5, 40, 5 * gb, gb, "  note");
    EXPECT_TRUE(text.contains("Total Kbytes: 6,291,456")) << text.toStdString();
    EXPECT_TRUE(text.contains("Speed (FPS): 25.0")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("  note\r\nPress ESC to break...")) << text.toStdString();
}

// The PCM formats the chooser offers for a mixer format, their names, the
// entry it opens on, and the converter between blocks of any size: each
// target gets the tone's level and length at its rate, without a step at
// the block borders; 16-bit stereo at the source's rate is the sample
// values themselves; 8-bit silence is 128; a source it cannot read is
// refused with the opening's error.
TEST(LegacyExportRules, PcmFormatsAndConverter) {
    FAudioWaveFormatExtensible source{};
    source.Format = {3, 2, 48000, 48000 * 8, 8, 32, 22};
    const std::vector<TAVI1PcmFormat> formats = LegacyAVI1PcmFormats(source);
    ASSERT_EQ(formats.size(), 7u * 3u * 2u);
    EXPECT_EQ(LegacyAVI1PcmFormatName(formats.front()), "48.000 kHz, 24 Bit, Stereo");
    EXPECT_EQ(LegacyAVI1PcmFormatName(formats.back()), "8.000 kHz, 8 Bit, Mono");
    EXPECT_EQ(LegacyAVI1PcmFormatName(formats[size_t(LegacyAVI1InitialPcmFormat(formats, source, ""))]),
              "48.000 kHz, 16 Bit, Stereo");
    EXPECT_EQ(LegacyAVI1PcmFormatName(
                  formats[size_t(LegacyAVI1InitialPcmFormat(formats, source, "22.050 kHz, 8 Bit, Mono"))]),
              "22.050 kHz, 8 Bit, Mono");
    FAudioWaveFormatExtensible six = source;
    six.Format = {1, 6, 96000, 96000 * 12, 12, 16, 0};
    const std::vector<TAVI1PcmFormat> sixFormats = LegacyAVI1PcmFormats(six);
    EXPECT_EQ(LegacyAVI1PcmFormatName(sixFormats.front()), "96.000 kHz, 16 Bit, 6 channels");
    EXPECT_EQ(sixFormats.size(), 8u * 2u);

    // One second of a 1 kHz tone at 0.5, float stereo, in blocks of 1234
    // and 4800 frames.
    std::vector<float> tone(48000 * 2);
    for (size_t i = 0; i < 48000; ++i)
        tone[2 * i] = tone[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0));
    struct TCase {
        TAVI1PcmFormat Target;
        int64_t Block;
    };
    const TCase cases[] = {
        {{1, 22050, 8}, 1234}, {{2, 44100, 16}, 4800}, {{2, 48000, 16}, 1234},
        {{1, 8000, 24}, 4800}, {{2, 11025, 16}, 4800},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(LegacyAVI1PcmFormatName(c.Target).toStdString() + " block " + std::to_string(c.Block));
        TLegacyPcmConverter converter(source, c.Target);
        std::vector<double> out;
        std::vector<uint8_t> dest;
        const auto* bytes = reinterpret_cast<const uint8_t*>(tone.data());
        for (int64_t at = 0; at < 48000; at += c.Block) {
            const int64_t frames = std::min<int64_t>(c.Block, 48000 - at);
            EXPECT_EQ(converter.Convert(bytes + at * 8, frames * 8, dest), frames * 8);
            EXPECT_LE(int64_t(dest.size()), converter.OutputSize(frames * 8));
            const int size = c.Target.BitsPerSample / 8;
            for (size_t i = 0; i + size_t(size) <= dest.size(); i += size_t(size) * c.Target.Channels) {
                int32_t v = 0;
                if (size == 1)
                    v = (int32_t(dest[i]) - 128) << 8;
                else if (size == 2)
                    v = int16_t(dest[i] | dest[i + 1] << 8);
                else
                    v = int32_t(uint32_t(dest[i]) << 8 | uint32_t(dest[i + 1]) << 16 | uint32_t(dest[i + 2]) << 24) >>
                        16;
                out.push_back(double(v) / 32768.0);
            }
        }
        EXPECT_NEAR(double(out.size()), double(c.Target.SamplesPerSec), 2.0);
        double sum = 0, step = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            sum += out[i] * out[i];
            if (i > 0) step = std::max(step, std::abs(out[i] - out[i - 1]));
        }
        EXPECT_NEAR(20 * std::log10(std::sqrt(sum / double(out.size())) / (0.5 / std::sqrt(2.0))), 0.0, 0.5);
        // The largest step of the tone at this rate, and the 8-bit grain.
        EXPECT_LT(step, 0.5 * 2 * M_PI * 1000.0 / c.Target.SamplesPerSec + 0.02);
    }
    {
        TLegacyPcmConverter converter(source, {2, 48000, 16});
        std::vector<uint8_t> dest;
        converter.Convert(reinterpret_cast<const uint8_t*>(tone.data()), 8 * 100, dest);
        ASSERT_EQ(dest.size(), 400u);
        for (size_t i = 0; i < 200; ++i)
            EXPECT_EQ(int16_t(dest[2 * i] | dest[2 * i + 1] << 8), int16_t(std::lround(tone[i] * 32767.0f))) << i;
        const std::vector<float> silence(64, 0.0f);
        TLegacyPcmConverter eight(source, {1, 48000, 8});
        eight.Convert(reinterpret_cast<const uint8_t*>(silence.data()), 64 * 4, dest);
        EXPECT_EQ(dest, std::vector<uint8_t>(32, 128));
    }
    FAudioWaveFormatExtensible odd = source;
    odd.Format = {1, 2, 48000, 48000 * 3, 3, 12, 0};
    try {
        TLegacyPcmConverter converter(odd, {2, 48000, 16});
        ADD_FAILURE() << "a 12-bit source was taken";
    } catch (const EAVIError& e) {
        EXPECT_TRUE(e.Message().startsWith("acmStreamOpen failed ")) << e.Message().toStdString();
    }
}

// The audio blocks of a run hold whole blocks of the encoder's chosen
// output format when that format names a fixed block align.
TEST(LegacyExportRules, EncoderBlockAlign) {
    EXPECT_EQ(LegacyExportEncoderBlockAlign("audio/x-wma, wmaversion=(int)2, block_align=(int)2230, rate=(int)48000"),
              2230);
    EXPECT_EQ(LegacyExportEncoderBlockAlign("audio/x-wma, block_align=(int)[ 0, 2147483647 ]"), 0);
    EXPECT_EQ(LegacyExportEncoderBlockAlign("audio/mpeg, mpegversion=(int)1"), 0);
    struct TCase {
        int64_t Bytes;
        int EncoderAlign, FrameAlign;
        int64_t Rounded;
    };
    const TCase cases[] = {
        {19200, 0, 4, 19200},  {19200, 1, 4, 19200}, {19200, 2230, 4, 17840},
        {1000, 2230, 4, 8920}, {19200, 3, 4, 19200}, {19201, 2, 0, 19200},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LegacyExportEncoderBlockBytes(c.Bytes, c.EncoderAlign, c.FrameAlign), c.Rounded)
            << c.Bytes << " " << c.EncoderAlign;
}

// The audio stream configurations offered are those that take the exported
// channels and rate; the browse dialog offers the technique's files first.
TEST(LegacyExportRules, StreamConfigurationsAndBrowseFilter) {
    struct TCase {
        const char* Caps;
        int Channels;
        int Rate;
        bool Takes;
    };
    const TCase cases[] = {
        {"audio/mpeg, mpegversion=(int)1, layer=(int)3, rate=(int){ 44100, 48000 }, channels=(int)[ 1, 2 ]", 2, 48000,
         true},
        {"audio/mpeg, mpegversion=(int)1, layer=(int)3, rate=(int){ 44100, 48000 }, channels=(int)[ 1, 2 ]", 6, 48000,
         false},
        {"audio/mpeg, mpegversion=(int)1, layer=(int)3, rate=(int){ 44100, 48000 }, channels=(int)[ 1, 2 ]", 2, 22050,
         false},
        {"audio/x-alaw, rate=(int)[ 8000, 192000 ], channels=(int)[ 1, 2 ]; audio/x-raw, channels=(int)6", 6, 48000,
         true},
        {"audio/x-vorbis", 8, 96000, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DShow::CapsTakeAudio(c.Caps, c.Channels, c.Rate), c.Takes) << c.Caps << " " << c.Channels;
    EXPECT_TRUE(LegacyBrowseFilter(ltDS_WMV).startsWith("WMV-files (*.WMV)|*.wmv|"));
    EXPECT_TRUE(LegacyBrowseFilter(ltVfW).startsWith("AVI-files (*.AVI)|*.avi|"));
    EXPECT_EQ(LegacyBrowseFilter(ltDS_MP3).split('|').size() % 2, 0);
}

#include "Export_LegacyAudioVideoRun_test.moc"
