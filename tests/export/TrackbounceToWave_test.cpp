// The WAV bounce as the program runs it: a project with a wave track that
// plays a sox-made tone, opened in the main window, bounced from the menu
// "Export > WAVE export..." into a file that sox and gst-discoverer-1.0 read
// back. The audio engine runs on SDL's disk driver.

#include "app/App_Export.h"
#include "app/App_Wave.h"
#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/forms/Wave_SpurControl.h"
#include "export/TrackbounceToWave_DLG.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/Progress_Dlg.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/OpenProjects.h"
#include "services/ExportServices.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline_forms/TimelineFixture.h"

#include "support/SpawnedProgram.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"
#include "audio_forms/WaveTrackProgramSetup.h"
#include "export/ExportMenuTestSupport.h"

namespace {

constexpr int cBounceRate = 48000;
constexpr int64_t cBounceSec = 10000000;
// The tone lies from 0.5 s to 2.5 s on address 0; the area is 0.25 s to
// 2.25 s, so every bounce starts with a quarter second of silence.
constexpr int64_t cToneStart = cBounceSec / 2;
constexpr int64_t cAreaStart = cBounceSec / 4;
constexpr int64_t cAreaStop = 9 * cBounceSec / 4;
constexpr int64_t cAreaFrames = (cAreaStop - cAreaStart) * cBounceRate / cBounceSec;
constexpr int64_t cLeadFrames = (cToneStart - cAreaStart) * cBounceRate / cBounceSec;
constexpr double cToneLevel = 0.5;

QString runTool(const QString& Program, const QStringList& Arguments) {
    zeltest::SpawnedProcess p;
    p.setProcessChannelMode(zeltest::SpawnedProcess::MergedChannels);
    p.start(Program, Arguments);
    if (!p.waitForFinished(60000)) return QString();
    return QString::fromLocal8Bit(p.readAll());
}

// A sine tone made by sox: 16-bit PCM at Rate.
bool soxTone(const QString& File, int Rate, int Channels, double Seconds, int Hz, double Level) {
    zeltest::SpawnedProcess p;
    p.start("sox", {"-n", "-r", QString::number(Rate), "-c", QString::number(Channels), "-b", "16", File, "synth",
                    QString::number(Seconds), "sine", QString::number(Hz), "vol", QString::number(Level)});
    return p.waitForFinished(60000) && p.exitStatus() == zeltest::SpawnedProcess::NormalExit && p.exitCode() == 0 &&
           QFileInfo::exists(File);
}

// What sox tells of a file: channels, rate, bits, frames.
struct TSoxInfo {
    int Channels = 0;
    int Rate = 0;
    int Bits = 0;
    int64_t Frames = 0;
};

TSoxInfo soxInfo(const QString& File) {
    TSoxInfo i;
    i.Channels = runTool("sox", {"--i", "-c", File}).trimmed().toInt();
    i.Rate = runTool("sox", {"--i", "-r", File}).trimmed().toInt();
    i.Bits = runTool("sox", {"--i", "-b", File}).trimmed().toInt();
    i.Frames = runTool("sox", {"--i", "-s", File}).trimmed().toLongLong();
    return i;
}

// The largest amplitude sox finds in Seconds from From (0..1).
double soxPeak(const QString& File, double From, double Seconds) {
    const QString out =
        runTool("sox", {File, "-n", "trim", QString::number(From, 'f', 4), QString::number(Seconds, 'f', 4), "stat"});
    const QRegularExpressionMatch m = QRegularExpression(R"(Maximum amplitude:\s+([0-9.]+))").match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
}

// What gst-discoverer-1.0 reads of a file.
struct TDiscovered {
    int Channels = 0;
    int Rate = 0;
    int Depth = 0;
    double Seconds = 0;
};

TDiscovered discover(const QString& File) {
    const QString out = runTool("gst-discoverer-1.0", {"-v", File});
    TDiscovered d;
    auto number = [&](const char* Pattern) {
        const QRegularExpressionMatch m = QRegularExpression(QLatin1String(Pattern)).match(out);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    d.Channels = number(R"(Channels:\s+(\d+))").toInt();
    d.Rate = number(R"(Sample rate:\s+(\d+))").toInt();
    d.Depth = number(R"(Depth:\s+(\d+))").toInt();
    const QRegularExpressionMatch dur = QRegularExpression(R"(Duration:\s+(\d+):(\d+):([0-9.]+))").match(out);
    if (dur.hasMatch())
        d.Seconds = dur.captured(1).toInt() * 3600 + dur.captured(2).toInt() * 60 + dur.captured(3).toDouble();
    return d;
}

class TrackbounceToWave : public ::testing::Test {
protected:
    void SetUp() override {
        tltest::SetUpTimelineEnvironment();
        ASSERT_TRUE(wavemixertest::StartWaveTrackProgram<TrackbounceToWave>(Rig));
        CreateWaveDateiManager();
        if (!GlobalProgressDialog) {
            Progress_Dlg_UnitInitialization();
            OwnProgress = true;
        }
        TWindowLayerServices boxes;
        boxes.MessageBox = [this](const QString& Text, const QString& Caption, int, int) {
            Boxes << Caption + ": " + Text;
            if (Caption == "The selected file already exists") return int(AnswerOverwrite);
            if (Caption == "ESC pressed") return int(mrYes);
            return int(mrOk);
        };
        SetWindowLayerServices(boxes);
        Window = std::make_unique<TFormMehrspurEditor>();
        InstallExportServices();
        OpenToneProject();
    }

    void TearDown() override {
        Window.reset();
        SetExportServices({});
        SetWindowLayerServices({});
        FreeWaveDateiManager();
        if (OwnProgress) Progress_Dlg_UnitFinalization();
        FreeGlobalMehrspurProjektDateiManager();
        Rig.Stop();
    }

    // A project of one wave track with the tone on address 0 and the area
    // marked, attached to the transport.
    void OpenToneProject() {
        ToneFile = Dir.filePath("tone.wav");
        ASSERT_TRUE(soxTone(ToneFile, cBounceRate, 2, 3, 440, cToneLevel));
        const QString fileName = Dir.filePath(QStringLiteral("bounce.ZEL_Project_mirevo_zuzezuvo"));
        ASSERT_TRUE(wavemixertest::WriteWaveTrackProject(fileName));
        ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_TRUE(Control && Mixer);
        ASSERT_EQ(Transport->MehrSpurControl(), static_cast<IMehrSpurControl*>(Control));
        Mixer->SetSampleRate(cBounceRate);
        for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetMutedForAddress(a, false);
        wavemixertest::SetOneToOneRouting(*Mixer);
        TCommandListmanager* lists = Control->MehrSpurProjektPtr()->CommandListManager();
        {
            wavemixertest::TExclusivePlaybackAccess access;
            wavemixertest::NewPlacedWaveReference(lists, 0, ToneFile, cToneStart, 2 * cBounceSec);
            lists->UpdateLists(true, true);
        }
        Control->SetAreaStart(cAreaStart);
        Control->SetAreaStop(cAreaStop);
        Window->UpdateApplicationActionStates();
    }

    QAction* ExportAction() { return exporttest::ExportMenuAction(Window.get(), QStringLiteral("WAVE export...")); }

    static TForm_TrackbounceToWave_Dialog* OpenForm() {
        return exporttest::OpenExportForm<TForm_TrackbounceToWave_Dialog>();
    }

    // Opens the dialog from the menu; Fill sets it up, then OK is pressed.
    // True when OK closed the dialog; a dialog that stayed open is
    // cancelled.
    bool BounceFromMenu(const std::function<void(TForm_TrackbounceToWave_Dialog&)>& Fill) {
        QAction* action = ExportAction();
        EXPECT_TRUE(action && action->isEnabled());
        if (!action) return false;
        bool seen = false;
        bool stayed = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TForm_TrackbounceToWave_Dialog* form = OpenForm();
            if (!form || seen) return;
            seen = true;
            poll.stop();
            form->activateWindow();
            Fill(*form);
            form->Button_OK->click();
            if (form->isVisible()) {
                stayed = true;
                form->Button_CANCEL->click();
            }
        });
        poll.start();
        action->trigger();
        poll.stop();
        return seen && !stayed;
    }

    static void ChooseFile(TForm_TrackbounceToWave_Dialog& Form, const QString& File, QRadioButton* Method) {
        Form.Edit_WaveFile->setText(File);
        emit Form.Edit_WaveFile->editingFinished();
        Method->click();
    }

    zeltest::ScopedDataRoot DataRoot;
    wavemixertest::TDiskPlaybackRig Rig;
    QTemporaryDir& Dir = Rig.Dir;
    TWaveMixer*& Mixer = Rig.Mixer;
    std::unique_ptr<TGlobalMediaManager>& Transport = Rig.Transport;
    std::unique_ptr<TFormMehrspurEditor> Window;
    TMehrSpurControl* Control = nullptr;
    QString ToneFile;
    QStringList Boxes;
    TModalResult AnswerOverwrite = mrYes;
    bool OwnProgress = false;
};

// Each method, from the menu, with the mixer giving 32-bit float and 16-bit
// frames: the file is 16-bit stereo at the mixer's rate, as long as the
// area (plus what was there), silent before the tone and at its level after.
TEST_F(TrackbounceToWave, EachMethodWritesTheAreaAs16BitStereo) {
    zeltest::LogCapture log;
    // The status line says when a bounce is done.
    QStringList hints;
    const TMainWindowServices before = MainWindowServices();
    const auto restore = qScopeGuard([before] { SetMainWindowServices(before); });
    TMainWindowServices status = before;
    status.SetTempHint = [&hints](const QString& Text) { hints << Text; };
    SetMainWindowServices(status);
    const QString out = Dir.filePath("bounce.wav");
    struct TStep {
        const char* Name;
        TQMX_AudioBitsPerSampleFormat Format;
        int Bits;
        int Method;  // 0 create, 1 append, 2 overwrite
        int64_t Frames;
        int64_t ToneAt;  // first frame of the tone in this bounce's part
    };
    const TStep steps[] = {
        {"create new, float mixer", abps32bitFloat, 32, 0, cAreaFrames, cLeadFrames},
        {"append, 16-bit mixer", abps16bitInt, 16, 1, 2 * cAreaFrames, cAreaFrames + cLeadFrames},
        {"create new again, 24-bit mixer", abps24bitInt, 24, 0, cAreaFrames, cLeadFrames},
        {"overwrite from the area start", abps32bitFloat, 32, 2, cAreaStart * cBounceRate / cBounceSec + cAreaFrames,
         cAreaStart * cBounceRate / cBounceSec + cLeadFrames},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        Boxes.clear();
        // The players take a new format while stopped; a bounce leaves the
        // transport paused.
        Transport->SetStatus(msStopped);
        Mixer->SetBitsPerSampleFormat(step.Format);
        ASSERT_EQ(Mixer->WaveFormatEx().Format.wBitsPerSample, step.Bits);
        const bool closed = BounceFromMenu([&](TForm_TrackbounceToWave_Dialog& Form) {
            QRadioButton* method = step.Method == 1   ? Form.RadioButton_AppendToWaveFile
                                   : step.Method == 2 ? Form.RadioButton_OverwriteWaveData
                                                      : Form.RadioButton_CreateNewFile;
            ChooseFile(Form, out, method);
            EXPECT_TRUE(method->isChecked());
            // The last bounce closes the file's editor sheet.
            Form.CheckBox_CloseFileAfterwards->setChecked(step.Method == 2);
        });
        ASSERT_TRUE(closed) << Boxes.join('\n').toStdString() << "\n" << log.Texts().join('\n').toStdString();
        EXPECT_EQ(hints.value(hints.size() - 1), QStringLiteral("WAVE export finished: ") + out);
        hints.clear();
        // The file was there from the second bounce on: asked once.
        EXPECT_EQ(Boxes.size(), &step == &steps[0] ? 0 : 1) << Boxes.join('\n').toStdString();

        const TSoxInfo sox = soxInfo(out);
        EXPECT_EQ(sox.Channels, 2);
        EXPECT_EQ(sox.Bits, 16);
        EXPECT_EQ(sox.Rate, Mixer->SampleRate());
        EXPECT_EQ(sox.Frames, step.Frames);
        const TDiscovered gst = discover(out);
        EXPECT_EQ(gst.Channels, 2);
        EXPECT_EQ(gst.Depth, 16);
        EXPECT_EQ(gst.Rate, cBounceRate);
        EXPECT_NEAR(gst.Seconds, double(step.Frames) / cBounceRate, 0.001);

        const double toneAt = double(step.ToneAt) / cBounceRate;
        EXPECT_LT(soxPeak(out, toneAt - 0.2, 0.19), 0.01) << "sound before the tone";
        EXPECT_NEAR(soxPeak(out, toneAt + 0.05, 1.0), cToneLevel, 0.03) << "the tone's level";
        QString open = out;
        EXPECT_EQ(GlobalWaveDateiManager->Get_WaveDatei(open, -1, cBounceRate, true) != nullptr, step.Method != 2);
    }
    // Nothing of the document's peaks lies beside the exported file.
    EXPECT_EQ(QDir(Dir.path()).entryList({"bounce.WI*"}, QDir::Files), QStringList{});
    // The settings went back to the global INI.
    EXPECT_EQ(GlobalIni_ReadString("Wave_Trackbouncing", "FileName", ""), out);
    EXPECT_EQ(GlobalIni_ReadInteger("Wave_Trackbouncing", "MergeDataMethod", -1), 2);
}

// ESC during the bounce, answered Yes: the dialog closes as OK, the blocks
// written so far stay, and transport, last-bit flag and routing are back.
TEST_F(TrackbounceToWave, EscWithYesKeepsWhatWasWrittenAndRestores) {
    const QString out = Dir.filePath("esc.wav");
    // Long enough that ESC always comes before the end.
    const int64_t areaStop = 30 * cBounceSec;
    Control->SetAreaStop(areaStop);
    Transport->SetPlayPosition(cBounceSec / 10);
    Mixer->SetEncodeToLastBitEnabled(true);
    const std::array<int, TWaveMixer::AddressCount> routing{0, 1, 2, 3, -1, 1, 2, 3};
    for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetWavePlayerNrForAddress(a, routing[size_t(a)]);
    bool lastBitDuring = true;
    bool routedToA = false;
    QTimer esc;
    esc.setInterval(0);
    QObject::connect(&esc, &QTimer::timeout, [&] {
        // The key goes to the window in front, as a typed one does.
        QWidget* front = QApplication::activeWindow();
        if (!front || !GlobalProgressDialog || GlobalProgressDialog->Progress() <= 0) return;
        esc.stop();
        lastBitDuring = Mixer->EncodeToLastBitEnabled();
        routedToA = true;
        for (int a = 0; a < TWaveMixer::AddressCount; ++a) routedToA &= Mixer->WavePlayerNrForAddress(a) == 0;
        // The main window's key dispatcher takes Escape as well.
        QTest::keyClick(front, Qt::Key_Escape);
    });
    const bool closed = BounceFromMenu([&](TForm_TrackbounceToWave_Dialog& Form) {
        ChooseFile(Form, out, Form.RadioButton_CreateNewFile);
        Form.CheckBox_EnableLastBitEncoding->setChecked(false);
        esc.start();
    });
    esc.stop();
    ASSERT_TRUE(closed) << Boxes.join('\n').toStdString();
    ASSERT_TRUE(Boxes.contains("ESC pressed: Do you want to cancel the trackbouncing?"))
        << Boxes.join('\n').toStdString();
    EXPECT_FALSE(lastBitDuring);
    EXPECT_TRUE(routedToA);
    const TSoxInfo sox = soxInfo(out);
    EXPECT_EQ(sox.Channels, 2);
    EXPECT_GT(sox.Frames, 0);
    EXPECT_LT(sox.Frames, (areaStop - cAreaStart) * cBounceRate / cBounceSec);
    EXPECT_EQ(sox.Frames % 25000, 0);

    EXPECT_EQ(Transport->Status(), msPaused);
    EXPECT_EQ(Transport->PlayPosition(), cBounceSec / 10);
    EXPECT_TRUE(Transport->IsOnline_SoundSystem());
    EXPECT_TRUE(Mixer->EncodeToLastBitEnabled());
    for (int a = 0; a < TWaveMixer::AddressCount; ++a)
        EXPECT_EQ(Mixer->WavePlayerNrForAddress(a), routing[size_t(a)]) << a;
}

// "Create new" onto a name whose document is open under another spelling
// (another file here): nothing of that file is deleted, the dialog stays.
TEST_F(TrackbounceToWave, CreateNewNeverEmptiesAnotherDocument) {
    const QString other = Dir.filePath("Keep.wav");
    ASSERT_TRUE(soxTone(other, cBounceRate, 2, 1, 220, 0.3));
    QString name = other;
    TWaveDatei* doc = GlobalWaveDateiManager->Get_WaveDatei(name, 2, cBounceRate, true);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->WaveDateiSamples(), cBounceRate);
    const QString requested = Dir.filePath("keep.wav");
    const bool closed = BounceFromMenu(
        [&](TForm_TrackbounceToWave_Dialog& Form) { ChooseFile(Form, requested, Form.RadioButton_CreateNewFile); });
    EXPECT_FALSE(closed);
    EXPECT_TRUE(Boxes.contains("Trackbouncing Error: Could not open destination wave-file"))
        << Boxes.join('\n').toStdString();
    EXPECT_EQ(doc->WaveDateiSamples(), cBounceRate);
    EXPECT_EQ(soxInfo(other).Frames, cBounceRate);
    EXPECT_EQ(Transport->PlayPosition(), 0);
}

// The checks of a destination: extension, missing file, other format, and
// No to the overwrite question changes nothing.
TEST_F(TrackbounceToWave, DestinationChecksAndNoToTheQuestion) {
    const QString mono = Dir.filePath("mono.wav");
    ASSERT_TRUE(soxTone(mono, cBounceRate, 1, 1, 220, 0.3));
    const QString stereo = Dir.filePath("stereo.wav");
    ASSERT_TRUE(soxTone(stereo, cBounceRate, 2, 0.1, 220, 0.3));
    struct TCase {
        QString File;
        bool Ok, Append, Overwrite;
        const char* Box;
    };
    const TCase cases[] = {
        {Dir.filePath("bounce.mp3"), false, false, false, nullptr},
        {Dir.filePath("new.wav"), true, false, false, nullptr},
        {mono, true, false, false, "Wrong fileformat"},
        // 0.1 s is less than the area start: no overwrite from there.
        {stereo, true, true, false, nullptr},
        {ToneFile, true, true, true, nullptr},
    };
    AnswerOverwrite = mrNo;
    BounceFromMenu([&](TForm_TrackbounceToWave_Dialog& Form) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.File.toStdString());
            Boxes.clear();
            Form.RadioButton_AppendToWaveFile->setEnabled(true);
            Form.SetMethod(Form.RadioButton_AppendToWaveFile);
            Form.SetWaveFileName(c.File);
            EXPECT_EQ(Form.Button_OK->isEnabled(), c.Ok);
            EXPECT_EQ(Form.RadioButton_AppendToWaveFile->isEnabled(), c.Append);
            EXPECT_EQ(Form.RadioButton_OverwriteWaveData->isEnabled(), c.Overwrite);
            // A disabled append fell back to overwrite, then to create new.
            EXPECT_EQ(Form.RadioButton_AppendToWaveFile->isChecked(), c.Append);
            EXPECT_EQ(Form.RadioButton_CreateNewFile->isChecked(), !c.Append && !c.Overwrite);
            EXPECT_EQ(Boxes.size(), c.Box ? 1 : 0);
            if (c.Box) EXPECT_TRUE(Boxes.value(0).startsWith(c.Box));
        }
        // OK on the tone file with No to the question: nothing happens.
        Boxes.clear();
    });
    EXPECT_EQ(Boxes, QStringList{"The selected file already exists: Do you really want to trackbounce to this file?"});
    EXPECT_EQ(soxInfo(ToneFile).Frames, 3 * cBounceRate);
    EXPECT_EQ(Transport->Status(), msStopped);
}

// The dialog as it shows: its captions and the area's times, drawn.
TEST_F(TrackbounceToWave, DialogScreenshot) {
    QImage shot;
    QString from;
    QString length;
    BounceFromMenu([&](TForm_TrackbounceToWave_Dialog& Form) {
        ChooseFile(Form, Dir.filePath("shot.wav"), Form.RadioButton_CreateNewFile);
        EXPECT_EQ(Form.windowTitle(), "WAVE-export...");
        EXPECT_TRUE(Form.windowFlags() & Qt::WindowStaysOnTopHint);
        from = Form.Label_FromPos->text();
        length = Form.Label_Length->text();
        shot = Form.grab().toImage();
        // Left without a bounce.
        Form.Button_OK->setEnabled(false);
    });
    EXPECT_EQ(from, Transport->PositionToTimeStr(cAreaStart, false));
    EXPECT_EQ(length, Transport->PositionToTimeStr(cAreaStop - cAreaStart, false));
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(zeltest::screenshotPath("TrackbounceToWave_Dialog")));
    // Text and frames: more than a handful of colours, and the button row
    // differs from the window's background.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
    const QRgb background = shot.pixel(2, 2);
    int differing = 0;
    for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, shot.height() - 15) != background) ++differing;
    EXPECT_GT(differing, 20);
}

// An empty marked area is the whole project before the dialog shows.
TEST_F(TrackbounceToWave, EmptyAreaBecomesTheWholeProject) {
    Control->SetAreaStart(cBounceSec);
    Control->SetAreaStop(cBounceSec);
    const int64_t length = Control->MehrSpurProjektPtr()->ProjektLength();
    ASSERT_GT(length, cBounceSec);
    QString to;
    BounceFromMenu([&](TForm_TrackbounceToWave_Dialog& Form) {
        to = Form.Label_ToPos->text();
        Form.Button_OK->setEnabled(false);
    });
    EXPECT_EQ(Control->AreaStart(), 0);
    EXPECT_EQ(Control->AreaStop(), length);
    EXPECT_EQ(to, Transport->PositionToTimeStr(length, false));
}

// Before a file was ever chosen the dialog proposes the project's folder
// and name, not a file in the configuration folder.
TEST_F(TrackbounceToWave, FirstBounceIsProposedBesideTheProject) {
    GlobalIniFile->EraseSection("Wave_Trackbouncing");
    QString proposed;
    BounceFromMenu([&](TForm_TrackbounceToWave_Dialog& Form) {
        proposed = Form.Edit_WaveFile->text();
        Form.Button_OK->setEnabled(false);
    });
    EXPECT_EQ(QDir::cleanPath(proposed), QDir::cleanPath(Dir.filePath("bounce.wav")));
}

// The mixer's frames as the file takes them.
TEST(TrackbounceFrames, EveryMixerFormatBecomes16BitStereo) {
    auto format = [](int Tag, int Channels, int Bits) {
        FAudioWaveFormatExtensible f{};
        f.Format.wFormatTag = uint16_t(Tag);
        f.Format.nChannels = uint16_t(Channels);
        f.Format.wBitsPerSample = uint16_t(Bits);
        f.Format.nBlockAlign = uint16_t(Channels * Bits / 8);
        return f;
    };
    std::vector<int16_t> out;
    {
        const float in[] = {0.5f, -0.25f, 2.0f, -2.0f};
        ASSERT_EQ(TrackbounceFramesTo16BitStereo(format(3, 2, 32), in, 2, out), 2);
        EXPECT_EQ(out, (std::vector<int16_t>{16384, -8192, 32767, -32767}));
    }
    {
        const int16_t in[] = {1000, -1000, 7};
        ASSERT_EQ(TrackbounceFramesTo16BitStereo(format(1, 1, 16), in, 3, out), 3);
        EXPECT_EQ(out, (std::vector<int16_t>{1000, 1000, -1000, -1000, 7, 7}));
    }
    {
        // 24-bit: the upper two bytes.
        const uint8_t in[] = {0x00, 0x34, 0x12, 0xFF, 0xFF, 0x80};
        ASSERT_EQ(TrackbounceFramesTo16BitStereo(format(1, 2, 24), in, 1, out), 1);
        EXPECT_EQ(out, (std::vector<int16_t>{0x1234, int16_t(0x80FF)}));
    }
    {
        // Six 32-bit channels: the first two.
        const int32_t in[] = {0x10000000, 0x20000000, 1, 2, 3, 4};
        ASSERT_EQ(TrackbounceFramesTo16BitStereo(format(1, 6, 32), in, 1, out), 1);
        EXPECT_EQ(out, (std::vector<int16_t>{0x1000, 0x2000}));
    }
    {
        const uint8_t in[8] = {};
        EXPECT_EQ(TrackbounceFramesTo16BitStereo(format(1, 2, 8), in, 1, out), 0);
        EXPECT_EQ(TrackbounceFramesTo16BitStereo(format(3, 2, 16), in, 1, out), 0);
    }
}

}  // namespace
