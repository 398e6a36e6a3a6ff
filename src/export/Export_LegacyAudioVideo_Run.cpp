// The legacy audio/video export's run ("GO..."): the marked area rendered
// frame by frame (the renderer in lock-step, read back through the export's
// frame source) and mixed block by block, one capture cycle after the other:
// audio leads while its position is not behind the video position, then
// video catches up. The blocks and frames go to the AVI 1.0 writer or into
// the export pipeline behind "ZEL mirevoStreamingSource". Every way out
// gives back the mixer, the sound system, the transport and the renderer.

#include "audio/WaveMixer.h"
#include "export/Export_AVI1Writer.h"
#include "export/Export_LegacyAudioVideo_AVI1Formats.h"
#include "export/Export_LegacyAudioVideo_DLG.h"
#include "export/Export_toAudioVideoFile_DLG.h"
#include "export/Export_toAudioVideoFile_Formats.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/SendInputHelper.h"
#include "platform/PlatformScreenSaver.h"
#include "platform/media/PlatformMedia_LegacyExportGraph.h"
#include "platform/media/PlatformMedia_StreamingSource.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const QString cLegacyRunSource = QStringLiteral("Audio/Video export dialog");
const QString cLegacyBreakQuestion = AVExportBreakQuestion();
// The longest wait for one frame, and below it for one audio block; a run that passes either limit
// ends as if the user had broken it off.
constexpr int64_t cLegacyFrameWaitMS = 60000;
constexpr int64_t cLegacyFillWaitMS = 10000;

int64_t legacyNowMS() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// May be null. RunExport ends a run with audio when there is no mixer; code that also runs for
// video alone has to test the pointer.
TWaveMixer* legacyRunMixer() { return TWaveMixer::GlobalWaveMixer.load(); }

QString legacyThousands(int64_t Value) { return QLocale(QLocale::English).toString(qlonglong(Value)); }

QString legacyPercent(double Value) { return QString::number(Value, 'f', 1); }

// The technique as the pipeline knows it.
DShow::TLegacyGraphTechnique legacyGraphTechnique(TLegacyTechnique T) {
    switch (T) {
        case ltDS_MPG:
            return DShow::TLegacyGraphTechnique::MPG;
        case ltDS_WMV:
            return DShow::TLegacyGraphTechnique::WMV;
        case ltDS_WMA:
            return DShow::TLegacyGraphTechnique::WMA;
        case ltDS_MP3:
            return DShow::TLegacyGraphTechnique::MP3;
        case ltDS_WAV:
            return DShow::TLegacyGraphTechnique::WAV;
        default:
            return DShow::TLegacyGraphTechnique::AVI2;
    }
}

// The layout of the frames handed on, by the source format (DXGI number).
QImage::Format legacyImageFormat(int Dxgi) {
    // All three formats take 4 bytes per pixel. OpenRunOutput counts on that for ImageSize and for
    // the writer's video stream.
    switch (Dxgi) {
        case 88:
            return QImage::Format_RGB32;
        case 24:
            return QImage::Format_A2RGB30_Premultiplied;
        default:
            return QImage::Format_ARGB32;
    }
}

}  // namespace

QString LegacyExportStatusText(int64_t ElapsedMS, double Fraction, int64_t CycleMS, int64_t VideoBytes,
                               int64_t AudioBytes, const QString& Extra) {
    // The remaining time is projected from the share done: 30000 ms for a Fraction of 0.25 make
    // 120000 ms in total, so 90000 ms remain. At 0 there is nothing to project from and the place
    // stays empty; past 1 the result is held at 0.
    QString text = QStringLiteral("Time needed: ") + MSToTimeStr(ElapsedMS) + QStringLiteral("\r\n...remaining: ");
    if (Fraction > 0)
        text += MSToTimeStr(std::max<int64_t>(0, int64_t(std::llround(double(ElapsedMS) / Fraction)) - ElapsedMS));
    // A cycle of 40 ms gives 25.0 FPS, and a cycle of 0 ms is counted as 1 to avoid dividing by
    // zero. ShowRunStatus splits the text at these line breaks.
    text += QStringLiteral("\r\n\r\nSpeed (FPS): ") +
            QString::number(1000.0 / double(std::max<int64_t>(1, CycleMS)), 'f', 1) +
            QStringLiteral("\r\nTotal Kbytes: ") + legacyThousands((VideoBytes + AudioBytes) / 1024) +
            QStringLiteral("\r\n\r\n") + Extra + QStringLiteral("\r\nPress ESC to break...");
    return text;
}

DShow::HRESULT LegacyExportDeliverFrame(const std::function<DShow::HRESULT()>& Deliver, QString& Line) {
    // An exception becomes a failing result, so WriteRunFrame can treat it like another refusal.
    // Line is filled in that case alone, which tells the caller that there was an exception.
    try {
        return Deliver();
    } catch (...) {
        Line = QStringLiteral("Deliver video data exception: ") + ExceptionText(std::current_exception());
        return DShow::E_UNEXPECTED;
    }
}

bool LegacyExportFillBlock(const std::function<bool()>& FillOnce, const std::function<int64_t()>& NowMS,
                           const std::function<bool()>& GiveUp) {
    const int64_t start = NowMS();
    return AVExportFillMixerBlock(FillOnce, [&] { return NowMS() - start >= cLegacyFillWaitMS || GiveUp(); });
}

int LegacyExportEncoderBlockAlign(const QString& Caps) {
    // A single number is wanted: "block_align=(int)1024" gives 1024, but a range such as
    // "block_align=(int)[ 1, 8192 ]" has no digit right after the type and gives 0, as does a text
    // without the field.
    static const QRegularExpression fixed(QStringLiteral("block_align=\\(int\\)(\\d+)"));
    const QRegularExpressionMatch m = fixed.match(Caps);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

int64_t LegacyExportEncoderBlockBytes(int64_t Bytes, int EncoderAlign, int FrameAlign) {
    if (EncoderAlign <= 1) return Bytes;
    // With 18432 bytes, an encoder alignment of 1024 and 4 bytes per frame the unit is 4096 and
    // the result 4 units, 16384 bytes. Less than one unit is raised to one, so the result can be
    // larger than Bytes and buffers have to be sized from it.
    const int64_t unit = int64_t(EncoderAlign) * std::max(1, FrameAlign);
    return std::max<int64_t>(1, Bytes / unit) * unit;
}

QString LegacyExportGraphLogFile() {
    if (Path_Logs.isEmpty()) return QString();
    return Path_Logs + QLatin1Char('/') + ExeNameNoExt + QStringLiteral("_AVExport_DSFiltergraph_log.txt");
}

bool LegacyExportWriteGraphLog(const QString& File, const QStringList& Lines, QString& Error) {
    if (File.isEmpty()) {
        Error = QStringLiteral("no log folder");
        return false;
    }
    QDir().mkpath(QFileInfo(File).absolutePath());
    // QSaveFile writes beside the target and replaces it on commit, so a failed write leaves the
    // previous log as it was.
    QSaveFile f(File);
    if (!f.open(QIODevice::WriteOnly)) {
        Error = f.errorString();
        return false;
    }
    const QByteArray text = Lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    if (f.write(text) != text.size() || !f.commit()) {
        Error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Helpers of the form
// ---------------------------------------------------------------------------

void TForm_TrackbounceToAVI_DLG::EnableSettingControls(bool Enable) {
    // The boxes are switched off as a whole, so the controls inside keep their own enabled state;
    // BuildGraph relies on that during the run.
    for (QWidget* w : {GroupBox_Filename, GroupBox_Technique, GroupBox_MPG_FileSinkFilter}) w->setEnabled(Enable);
    // Video stays off for the audio-only techniques.
    CheckBox_IncludeVideo->setEnabled(Enable && CheckBox_IncludeVideo->property("Tag").toInt() != 0);
    EnableSharedSettings(Enable, CheckBox_IncludeVideo->isEnabled());
}

void TForm_TrackbounceToAVI_DLG::AddToGraphLog(const QString& Text) {
    AddToInformations(Text, false);
    // A leading line break starts a new log line and is cut off, while other text continues the
    // last one: a text "Linking..." with a break before it and then "OK" become the line
    // "Linking...OK". The test for an empty log keeps last() from being called without a line.
    if (Text.startsWith(QStringLiteral("\r\n")) || FGraphLog.isEmpty())
        FGraphLog << Text.mid(Text.startsWith(QStringLiteral("\r\n")) ? 2 : 0);
    else
        FGraphLog.last() += Text;
}

void TForm_TrackbounceToAVI_DLG::SpeedButton_OpenLog_GraphClick() {
    // Only our own log file, never a name typed anywhere.
    const QString file = LegacyExportGraphLogFile();
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        Informations(QStringLiteral("Log-file not found: ") + file);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        Informations(QStringLiteral("Could not open log-file: ") + file);
}

void TForm_TrackbounceToAVI_DLG::HighlightInfoLabel(int Mode) {
    Label_Audio_Infos->setStyleSheet(Mode == 1 ? QStringLiteral("color: #c00000;") : QString());
    Label_Video_Infos->setStyleSheet(Mode == 2 ? QStringLiteral("color: #c00000;") : QString());
}

void TForm_TrackbounceToAVI_DLG::CheckUserBreak() {
    // Once the flag is set the question is not asked again. It stays set until the next RunExport
    // clears it. Failures set it too, so it means that the run shall stop, not that a user asked
    // for it.
    if (!FUserBreak && AVExportBreakAsked(int(mrNo))) FUserBreak = true;
}

void TForm_TrackbounceToAVI_DLG::DoProcessMessages(bool Pump) {
    AVExportProcessMessages(Pump, QStringLiteral("TrackbounceToAVI_DLG"));
}

std::vector<std::pair<QString, QString>> TForm_TrackbounceToAVI_DLG::EncoderProperties(bool Video) const {
    std::vector<std::pair<QString, QString>> properties;
    const TLegacyTechnique t = Technique();
    // The Windows Media encoders get settings for video alone; an audio call returns an empty
    // list. The bit rate is typed in kbit: 1500 becomes "1500000", and an unreadable text counts
    // as 1000. At 29.97 FPS the key-frame distance is 149.85, rounded to 150.
    if (t == ltDS_WMV || t == ltDS_WMA) {
        if (Video) {
            bool ok = false;
            int kbit = MouseUpDownEdit_ASF_Video_Bitrate->text().trimmed().toInt(&ok);
            if (!ok) kbit = 1000;
            properties.emplace_back(QStringLiteral("bitrate"), QString::number(int64_t(kbit) * 1000));
            // A key frame every 5 s.
            properties.emplace_back(QStringLiteral("gop-size"),
                                    QString::number(std::max(1L, std::lround(5 * FVideoFPS))));
        }
        return properties;
    }
    if (!Video) return properties;
    const QString factory = SelectedFactory(ComboBox_DS_VideoCodec);
    if (factory.isEmpty()) return properties;
    bool ok = false;
    const double quality = MouseUpDownEdit_AMVideoCompression_Quality->text().trimmed().toDouble(&ok);
    const QString qualityProperty = LegacyQualityProperty(factory);
    // An unreadable or negative quality sets no property, so the encoder keeps its own.
    // LegacyQualityPercentOfDefault returns -1 when it finds no default, which fits this rule.
    if (ok && quality >= 0 && !qualityProperty.isEmpty()) {
        const QString value = LegacyQualityPropertyValue(factory, qualityProperty, quality / 100.0);
        if (!value.isEmpty()) properties.emplace_back(qualityProperty, value);
    }
    // toInt sets ok anew, so a bad quality text does not keep a good key-frame interval from being
    // used. Zero is passed on as typed.
    const int keyframes = MouseUpDownEdit_AMVideoCompression_KeyframeInterval->text().trimmed().toInt(&ok);
    const QString keyProperty = LegacyKeyframeProperty(factory);
    if (ok && keyframes >= 0 && !keyProperty.isEmpty())
        properties.emplace_back(keyProperty, QString::number(keyframes));
    return properties;
}

bool TForm_TrackbounceToAVI_DLG::BuildGraph(bool Video, bool Audio) {
    const TLegacyTechnique t = Technique();
    FGraphLog = {QStringLiteral("Audio/Video export ") + QDateTime::currentDateTime().toString(Qt::ISODate) +
                 QStringLiteral(": ") + FLastFileName};
    AddToGraphLog(QStringLiteral("\r\nBuilding DirectShow graph..."));
    FGraph = std::make_unique<DShow::TLegacyExportGraph>();
    FRunSource = std::make_unique<DShow::TQMX_mirevoStreamingSourceFilter>();
    DShow::TQMX_mirevoStreamingSourceFilter& source = *FRunSource;
    if (Video) {
        source.SetVideoSourceFormat(LegacyD3D9OfDxgi(FSourceSurfaceFormat));
        source.SetVideoRect(FVideoRect);
        // The unit is 100 ns: 25 FPS give 400000 and 29.97 FPS give 333667. FVideoFPS has to be
        // above 0.
        source.SetAvgTimePerFrame(std::llround(10000000.0 / FVideoFPS));
    }
    if (Audio || t == ltDS_WMV) {
        bool ok = false;
        // 100 ms are added to the typed length and the sum is held at one second or more: 96 ms
        // give 0.196 and thus 1.0 s, 1900 ms give 2.0 s. An unreadable text counts as 0.
        const double ms = MouseUpDownEdit_AudioBufferSize->text().trimmed().toDouble(&ok);
        source.SetAudioBufferSizeInSeconds(float(std::max(1.0, ((ok ? ms : 0) + 100) / 1000)));
        source.SetAudioFormat(LegacyExportWaveFormat(WaveFormatEx_Used));
    }
    DShow::TLegacyGraphSettings s;
    s.Technique = legacyGraphTechnique(t);
    s.FileName = FLastFileName;
    s.Video = Video;
    s.Audio = Audio;
    // The controls are off during the run: a box counts by its own state.
    const auto chosen = [this](QComboBox* Box) {
        // WA_ForceDisabled is set when a box was disabled itself and not through its parent, and
        // isHidden likewise looks at the box's own state. isEnabled would also be false for a box
        // whose parent is off during the run.
        return !Box->testAttribute(Qt::WA_ForceDisabled) && !Box->isHidden() ? SelectedFactory(Box) : QString();
    };
    if (t == ltDS_WMV || t == ltDS_WMA) {
        // The first listed WMV and WMA encoders unless one is chosen.
        const auto wm = [](QComboBox* Box) {
            const QString f = Box->currentIndex() > 0 ? Box->currentData().toString() : QString();
            return !f.isEmpty() ? f : Box->count() > 1 ? Box->itemData(1).toString() : QString();
        };
        s.AudioEncoder = wm(ComboBox_ASF_Audio_Codec);
        s.VideoEncoder = wm(ComboBox_ASF_Video_Codec);
        const int formatIndex = ComboBox_ASF_Audio_Codec->currentIndex() > 0
                                    ? ComboBox_ASF_Audio_Codec->currentData(Qt::UserRole + 1).toPoint().y()
                                    : 0;
        // The index is the place in the rates of BuildWMLists, where 1 stands for 48000. No choice
        // means 44100, the rate of the first format listed.
        s.AudioEncoderRate = formatIndex == 1 ? 48000 : 44100;
        bool ok = false;
        const int ms = MouseUpDownEdit_AudioBufferSize->text().trimmed().toInt(&ok);
        // Values outside 0 to 1000 and unreadable texts are replaced by 1000, not by the nearest
        // limit: 1500 and -5 both give 1000.
        s.AsfPrerollMS = uint64_t(!ok || ms < 0 || ms > 1000 ? 1000 : ms);
        s.ProfileName = QStringLiteral("ZEL export WM profile");
        s.ProfileDescription = QStringLiteral("ZEL export WM profile description - lol");
    } else {
        s.VideoEncoder = t == ltDS_AVI || t == ltDS_MPG ? chosen(ComboBox_DS_VideoCodec) : QString();
        s.AudioEncoder = chosen(ComboBox_DS_AudioCodec);
        // Stream caps are passed on when their panel is not hidden and an entry is selected;
        // otherwise the setting keeps its default.
        if (!Panel_DS_VideoStreamConfig->isHidden() && ComboBox_DS_VideoStreamConfig->currentIndex() >= 0)
            s.VideoStreamCaps = ComboBox_DS_VideoStreamConfig->currentText();
        if (!Panel_DS_AudioStreamConfig->isHidden() && ComboBox_DS_AudioStreamConfig->currentIndex() >= 0)
            s.AudioStreamCaps = ComboBox_DS_AudioStreamConfig->currentText();
    }
    if (t == ltDS_MPG) {
        s.Muxer = SelectedFactory(ComboBox_MuxerList);
        s.FileSink = SelectedFactory(ComboBox_FileSinkFilterlist);
    }
    s.VideoEncoderProperties = EncoderProperties(true);
    s.AudioEncoderProperties = EncoderProperties(false);
    const DShow::HRESULT hr = FGraph->Build(source, s, [this](const QString& Text) { AddToGraphLog(Text); });
    if (DShow::Failed(hr)) {
        // The line break puts the error on a line of its own, and EndRun's search for exactly that
        // line then keeps it from being logged twice. FGraph is left in place for EndRun, which
        // releases it.
        if (const QString error = FGraph->LastError(); !error.isEmpty()) AddToGraphLog(QStringLiteral("\r\n") + error);
        AddToGraphLog(QStringLiteral("\r\n-> break, please retry with different settings..."));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------

void TForm_TrackbounceToAVI_DLG::Button_OKClick() {
    TGlobalMediaManager* manager = GlobalMediaManager;
    // The run handles window messages between its steps, so a further click can arrive while it is
    // going on; FIsProcessing turns that away. Nothing happens either when neither audio nor video
    // is switched on.
    if (FIsProcessing || FAssignVideoSize_Rekursion || ExclusiveCommandAccessCounter_IsActive() || !manager ||
        !manager->MehrSpurControl() || !FControl || (!CheckBox_IncludeAudio->isChecked() && !VideoIncluded()))
        return;
    // An exception must not leave the click handler, because Qt does not support exceptions that
    // pass through its event loop.
    try {
        RunExport();
    } catch (...) {
        // The cleanup ran on the way out.
        Informations(ExceptionText(std::current_exception()));
    }
}

// What one run holds from its start to its cleanup.
struct TForm_TrackbounceToAVI_DLG::TLegacyRun {
    TGlobalMediaManager* Manager = nullptr;
    TWaveMixer* Mixer = nullptr;
    TLegacyTechnique Technique = ltVfW;
    bool IsAVI1 = false;
    TAVExportMixerState MixerState;
    TAVI1Writer Writer;
    // The screensaver stays off for the run (given back with the object).
    TScreenSaverInhibitor ScreenSaver;
    bool LockStep = false;
    // Tells EndRun whether the sound system still has to be switched on again; FinishRun clears it
    // after doing so itself.
    bool SoundOffline = false;

    QString FileName;
    bool VideoRuns = false;
    // AudioRuns without AudioChecked is the WMV case: blocks of silence are delivered and no audio
    // progress is shown.
    bool AudioChecked = false;
    bool AudioRuns = false;

    // The audio blocks.
    int64_t BufferBytes = 0, MixBytes = 0;
    // The first buffer holds BufferBytes in the output format, the second MixBytes in the mixer's
    // format for down-mixing, and the third a block converted for the AVI 1.0 writer. MixBytes of
    // 0 means that the mixer fills the first one directly.
    std::vector<uint8_t> WaveDataSource, WaveDataWavemixing, WaveDataDest;
    int UsedAlign = 1, MixAlign = 1, SampleRate = 48000;
    std::unique_ptr<TLegacyPcmConverter> Converter;

    // The frames.
    QImage::Format FrameFormat = QImage::Format_ARGB32;
    int64_t ImageSize = 0;

    // Where the loop stands.
    int64_t StartTick = 0, LastTick = 0;
    // Positions count in 100 ns units on the timeline, not from the start of the area.
    // AudioAccumulator is the same position with its fraction.
    int64_t AudioPos = 0;
    double AudioAccumulator = 0;
    int64_t VideoPos = 0;
    int64_t VideoBytes = 0, AudioBytes = 0, AudioBytesMixed = 0;
    bool FirstBlock = true;
    // Set when a span has to be mixed again, so that the next fill first moves the mixer back to
    // AudioPos.
    bool ReseatMixer = false;
    double Duration = 1;
};

// What one capture cycle did.
struct TForm_TrackbounceToAVI_DLG::TLegacyRunCycle {
    // Starts as true and is cleared by a step that had something to do or by an exception, so the
    // loop ends after a cycle in which both steps returned at once.
    bool Done = true;
    bool Worked = false;
    QString Extra;
    int64_t CycleMS = 1;
};

namespace {

QString legacyInfoText(double Fraction, int Count, const QString& Position, int64_t Bytes) {
    return QStringLiteral("  ") + legacyPercent(Fraction * 100) + QStringLiteral("%       Frame: ") +
           QString::number(Count) + QStringLiteral("\r\n  Position: ") + Position +
           QStringLiteral("\r\n\r\n  Bytes per frame: ") + legacyThousands(Bytes);
}

}  // namespace

void TForm_TrackbounceToAVI_DLG::RunExport() {
    TLegacyRun run;
    run.Manager = GlobalMediaManager;
    run.Mixer = legacyRunMixer();
    run.Technique = Technique();
    run.IsAVI1 = run.Technique == ltVfW;
    BeginRunState();
    // An AVI 1.0 run adds nothing to this list, so without the clear EndRun would write an earlier
    // run's lines again.
    FGraphLog.clear();

    // The mixer state has to be saved before the guard exists, since EndRun restores it. From the
    // guard on, every return and every exception goes through EndRun.
    run.MixerState.Save(run.Mixer);
    const auto cleanup = qScopeGuard([&] { EndRun(run); });

    AssignVideoSize();
    Label_CurrentAction->setText(QStringLiteral("Initializing export..."));
    run.ScreenSaver.Hold(QStringLiteral("Audio/video export"));
    FUserBreak = false;
    AdjustFileExtension();
    run.FileName = Edit_AVI_Filename->text().trimmed();
    FLastFileName = run.FileName;
    if (run.FileName.isEmpty() || !AskOverwrite(run.FileName)) return;
    UpdateAreaFromTimeline();
    if (FPosition_Duration <= 0) return;

    run.VideoRuns = VideoIncluded();
    run.AudioChecked = CheckBox_IncludeAudio->isChecked();
    // A WMV always holds an audio stream: silence without audio.
    run.AudioRuns = run.AudioChecked || run.Technique == ltDS_WMV;
    if (run.AudioRuns && !run.Mixer) {
        Informations(QStringLiteral("No wave mixer"));
        return;
    }

    // The order matters: OpenRunOutput sets up the writer's stream and the converter with the
    // format and BufferBytes found here, and may still resize the blocks afterwards.
    PrepareRunAudio(run);
    if (!OpenRunOutput(run)) return;
    if (run.VideoRuns && !(FSource && FSource->Available())) {
        Informations(QStringLiteral("GetCurrentRenderTargetData() FAILED: no renderer"));
        return;
    }
    if (!StartRunLoop(run)) return;

    // With 96 ms blocks and 25 FPS, counted from the start: the first cycle mixes audio to 96 and
    // takes the frame at 0, then video goes on alone until it stands at 120. Audio at 96 is now
    // behind, so the next cycle mixes to 192 before it takes the frame at 120.
    for (bool done = false; !done && !FUserBreak;) {
        TLegacyRunCycle cycle;
        try {
            RunAudioStep(run, cycle);
            RunVideoStep(run, cycle);
        } catch (...) {
            AddToInformations(QStringLiteral("\r\n Exception: ") + ExceptionText(std::current_exception()), false);
            cycle.Done = false;
        }
        DoProcessMessages(true);
        CheckUserBreak();
        ShowRunStatus(run, cycle);
        done = cycle.Done;
    }

    FinishRun(run);
}

// Every way out of a run: the pipeline and its log, the writer, the renderer,
// the mixer, the sound system, the transport and the window given back.
void TForm_TrackbounceToAVI_DLG::EndRun(TLegacyRun& R) {
    if (FGraph) {
        if (const QString error = FGraph->LastError(); !error.isEmpty() && !FGraphLog.contains(error))
            FGraphLog << QStringLiteral("Pipeline error: ") + error;
        FGraph->Release();
    }
    if (!FGraphLog.isEmpty()) {
        // The whole run's log at once: a reader never finds half of it.
        FGraphLog << (FUserBreak ? QStringLiteral("User-break") : QStringLiteral("Run ended"));
        QString error;
        if (!LegacyExportWriteGraphLog(LegacyExportGraphLogFile(), FGraphLog, error))
            GlobalApplicationHintText(QStringLiteral("Graph log not written: ") + error, true, cLegacyRunSource);
    }
    // The pipeline was built on FRunSource, so it is dropped before its source.
    FGraph.reset();
    FRunSource.reset();
    HighlightInfoLabel(0);
    R.Writer.Abandon();
    // Lock-step off and the renderer let go, however far the run came.
    if (FSource) FSource->EndRun();
    // This part of the restore is also done while the program shuts down; the other part below
    // waits until the sound system is on again and the channel mode is set back.
    R.MixerState.Restore(false);
    EndRunState();
    if (ApplicationIsShuttingDown.load()) return;
    if (R.SoundOffline && R.Manager) R.Manager->SetIsOnline_SoundSystem(true);
    Label_CurrentAction->clear();
    Button_CANCEL->setText(QStringLiteral("EXIT"));
    EnableSettingControls(true);
    CheckBox_IncludeExcludeVideoAudioClick();
    if (R.Mixer) {
        // PrepareRunAudio may have set another channel mode for the run; the remembered one is set
        // whether it did or not.
        R.Mixer->SetAudioChannelModeForWavePlayerNr(0, TQMX_AudioChannelMixingMode(FMerker_AudioChannelMixingMode));
        R.MixerState.Restore(true);
    }
    if (R.Manager) {
        R.Manager->SetStatus(msStopped);
        R.Manager->SetPlayPosition(FPosition_Start);
    }
}

// The output format, the channel mode and the block buffers of the audio.
void TForm_TrackbounceToAVI_DLG::PrepareRunAudio(TLegacyRun& R) {
    TWaveMixer* mixer = R.Mixer;
    if (R.AudioRuns) {
        // Comes first because the block size below is computed from WaveFormatEx_Used.
        PrepareAudioFormat(true);
        if (CheckBox_AdjustAudioSettings->isChecked() && ComboBox_Audio_ChannelMixingMode->currentIndex() >= 0)
            mixer->SetAudioChannelModeForWavePlayerNr(
                0, TQMX_AudioChannelMixingMode(ComboBox_Audio_ChannelMixingMode->currentIndex()));
        bool ok = false;
        int ms = MouseUpDownEdit_AudioBufferSize->text().trimmed().toInt(&ok);
        // An unreadable or non-positive length gives blocks of 96 ms; at 48000 Hz and 4 bytes per
        // frame that is 4608 frames or 18432 bytes.
        if (!ok || ms <= 0) ms = 96;
        R.BufferBytes = AVExportBlockBytes(ms, WaveFormatEx_Used);
        R.MixBytes = AVExportBlockBytes(ms, mixer->WaveFormatEx());
        // Blocks of equal size in both formats need no down-mix buffer, and the 0 makes
        // MixRunAudioBlock mix straight into WaveDataSource.
        if (R.MixBytes == R.BufferBytes) R.MixBytes = 0;
        R.WaveDataSource.assign(size_t(R.BufferBytes), 0);
        if (R.MixBytes > 0) R.WaveDataWavemixing.assign(size_t(R.MixBytes), 0);
    }
    R.UsedAlign = std::max<int>(1, WaveFormatEx_Used.Format.nBlockAlign);
    R.MixAlign = mixer ? std::max<int>(1, mixer->WaveFormatEx().Format.nBlockAlign) : 1;
    R.SampleRate = mixer ? std::max(1, mixer->SampleRate()) : 48000;
}

// The back end: the AVI 1.0 writer with its streams (the codecs chosen), or
// the export pipeline with its blocks sized to the encoder's format; false
// when the run cannot go on.
bool TForm_TrackbounceToAVI_DLG::OpenRunOutput(TLegacyRun& R) {
    R.FrameFormat = legacyImageFormat(FSourceSurfaceFormat);
    const int width = FVideoRect.width(), height = FVideoRect.height();
    // The size of a raw frame, 8294400 bytes for 1920 x 1080. It is worked out in 64 bits and is
    // the base of the percentages shown for video.
    R.ImageSize = int64_t(width) * 4 * height;
    if (R.IsAVI1) {
        try {
            R.Writer.Open(R.FileName);
            if (R.VideoRuns) {
                // Full frames are all this writer stores; the chooser keeps
                // the choice the user made last.
                Label_Video_Infos->setText(QStringLiteral("Choose a video-codec..."));
                TLegacyAVI1VideoChooser chooser(uint32_t(VideoCompressOptions[0]), this);
                if (chooser.exec() != QDialog::Accepted || FUserBreak) return false;
                VideoCompressOptions[0] = int(chooser.FccHandler());
                R.Writer.AddVideoStream(width, height, 4, FVideoFPS);
            }
            if (R.AudioRuns) {
                Label_Audio_Infos->setText(QStringLiteral("Choose an audio-codec..."));
                TLegacyAVI1AudioChooser chooser(WaveFormatEx_Used, AVIAudioCompressorPreset, this);
                // CheckAVIError has to throw here: the next statement uses Chosen() as an index,
                // which may be negative after a cancel. The catch below then reports the error and
                // the run ends.
                if (chooser.exec() != QDialog::Accepted || FUserBreak || chooser.Chosen() < 0)
                    CheckAVIError(cLegacyAVI1ChooseCanceled, QStringLiteral("acmFormatChoose failed"));
                const TAVI1PcmFormat target = chooser.Formats()[size_t(chooser.Chosen())];
                AVIAudioCompressorPreset = LegacyAVI1PcmFormatName(target);
                R.Writer.AddAudioStream(target, uint32_t(R.BufferBytes));
                R.Converter = std::make_unique<TLegacyPcmConverter>(WaveFormatEx_Used, target);
                R.WaveDataDest.reserve(size_t(R.Converter->OutputSize(R.BufferBytes)));
            }
        } catch (const EAVIError& e) {
            Informations(e.Message());
            return false;
        }
    } else if (!BuildGraph(R.VideoRuns, R.AudioRuns)) {
        return false;
    } else if (R.AudioRuns && R.Technique != ltDS_WMV && R.Technique != ltDS_WMA &&
               !Panel_DS_AudioStreamConfig->isHidden() && ComboBox_DS_AudioStreamConfig->currentIndex() >= 0) {
        // The blocks hold whole blocks of the encoder's chosen output format.
        const int encoderAlign = LegacyExportEncoderBlockAlign(ComboBox_DS_AudioStreamConfig->currentText());
        // Both buffers are cut to the same number of frames: with an encoder alignment of 1024,
        // 18432 bytes of 4-byte frames become 16384 and 55296 bytes of 12-byte frames become
        // 49152, which is 4096 frames each. Rounding them differently would leave a down-mixed
        // block without its full room.
        if (encoderAlign > 1) {
            R.BufferBytes = LegacyExportEncoderBlockBytes(R.BufferBytes, encoderAlign, R.UsedAlign);
            R.WaveDataSource.assign(size_t(R.BufferBytes), 0);
            if (R.MixBytes > 0) {
                R.MixBytes = LegacyExportEncoderBlockBytes(R.MixBytes, encoderAlign, R.MixAlign);
                R.WaveDataWavemixing.assign(size_t(R.MixBytes), 0);
            }
        }
    }
    return true;
}

// The mixer at the start, the sound system off line, the pipeline playing
// and the renderer in lock-step; false when the pipeline does not start.
bool TForm_TrackbounceToAVI_DLG::StartRunLoop(TLegacyRun& R) {
    R.MixerState.Prepare(FPosition_Start);
    if (R.Manager) {
        R.Manager->SetIsOnline_SoundSystem(false);
        R.SoundOffline = true;
    }
    ShowRunStarting();
    if (FGraph) {
        Label_CurrentAction->setText(QStringLiteral("Starting DirectShow graph..."));
        const DShow::HRESULT hr = FGraph->Play();
        if (DShow::Failed(hr)) {
            AddToGraphLog(QStringLiteral("\r\nStarting DirectShow graph FAILED"));
            return false;
        }
        FGraphLog << QStringLiteral("Starting DirectShow graph: ") + DShow::LegacyResultText(hr);
        Label_CurrentAction->setText(QStringLiteral("Starting DirectShow graph...OK"));
    }
    if (R.VideoRuns) {
        FSource->BeginRun(CheckBox_Preview->isChecked());
        R.LockStep = true;
        FSource->SetPlayPosition(FPosition_Start);
    }

    // The clock starts after the pipeline does, so its start-up does not count in the time and
    // speed shown.
    R.StartTick = legacyNowMS();
    R.LastTick = R.StartTick;
    R.AudioPos = FPosition_Start;
    R.AudioAccumulator = double(FPosition_Start);
    R.VideoPos = R.VideoRuns ? FPosition_Start : FPosition_Stop;
    R.Duration = double(std::max<int64_t>(1, FPosition_Duration));
    return true;
}

// The audio of one cycle: while it is not behind the video, a block mixed
// (silence without audio) and written or delivered.
void TForm_TrackbounceToAVI_DLG::RunAudioStep(TLegacyRun& R, TLegacyRunCycle& C) {
    // Equal positions let audio go first, as at the start of the run. Without video there is
    // nothing to wait for, and block follows block.
    if (!R.AudioRuns || FUserBreak || R.AudioPos >= FPosition_Stop || (R.VideoRuns && R.AudioPos > R.VideoPos)) return;
    // What is left of the area caps the block, so the last one does not run past the end. When no
    // sample is left, the step returns with Done untouched, which lets the loop end.
    int64_t samples = R.Mixer->PositionToSample(FPosition_Stop - R.AudioPos, 0);
    if (samples <= 0) return;
    C.Worked = true;
    HighlightInfoLabel(1);
    int64_t bytesOut = 0;
    if (MixRunAudioBlock(R, samples, bytesOut)) WriteRunAudioBlock(R, C, samples, bytesOut);
    C.Done = false;
}

// One block from the mixer into the source buffer (down-mixed where the
// channels differ), or silence without audio; false when the mixer did not
// fill it, which ends the run.
bool TForm_TrackbounceToAVI_DLG::MixRunAudioBlock(TLegacyRun& R, int64_t& Samples, int64_t& BytesOut) {
    TWaveMixer* mixer = R.Mixer;
    const bool downMix = R.MixBytes > 0;
    std::vector<uint8_t>& target = downMix ? R.WaveDataWavemixing : R.WaveDataSource;
    const int align = downMix ? R.MixAlign : R.UsedAlign;
    const int usedAlign = R.UsedAlign;
    // Between one frame and the whole frames that fit in the buffer: with 4-byte frames and 18432
    // bytes, 1000 samples left ask for 4000 bytes and 100000 samples for 18432. The buffer must
    // hold at least one frame, or the bounds of the clamp would be reversed.
    const int64_t bytes = std::clamp<int64_t>(Samples * align, align, int64_t(target.size()) / align * align);
    // Without audio the mixer is not asked. The span is cut to the buffer in the output format,
    // and Samples is set to what was really filled, so that the position advances by just that.
    if (!R.AudioChecked) {
        std::fill(R.WaveDataSource.begin(), R.WaveDataSource.end(), uint8_t(0));
        BytesOut = std::min<int64_t>(
            std::clamp<int64_t>(Samples * usedAlign, usedAlign, R.BufferBytes / usedAlign * usedAlign), R.BufferBytes);
        Samples = BytesOut / usedAlign;
        return true;
    }
    Label_CurrentAction->setText(QStringLiteral("Getting audio data..."));
    int newSamples = 0;
    const bool filled = LegacyExportFillBlock(
        [&] {
            // A fill moves the mixer on even when it fails: the next try
            // mixes the same span again.
            if (R.ReseatMixer) mixer->SetPlayPosition(R.AudioPos);
            // The success mark is cleared first, so the test after the fill speaks of this try and
            // not of an earlier one.
            mixer->ResetFillWaveDataSuccessfull(0);
            newSamples = mixer
                             ->FillWaveDataBlock({.Data = target.data(),
                                                  .Size = int(bytes),
                                                  .EndFactor = 0.0f,
                                                  .ResetMixPosition = R.FirstBlock || R.ReseatMixer,
                                                  .LongTimeAvailable = true})
                             .Frames;
            // Set after every try for the sake of the next one; it is cleared when the whole fill
            // is over, whether it worked or not.
            R.ReseatMixer = true;
            return mixer->FillWaveDataSuccessfull(0) && newSamples > 0;
        },
        legacyNowMS, [&] { return FUserBreak; });
    R.ReseatMixer = false;
    Samples = newSamples;
    if (!filled) {
        // A block the mixer did not fill is never written as if it were
        // complete: the run stops here.
        Informations(QStringLiteral(" Audio block at ") + TimeText(R.AudioPos - FPosition_Start) +
                     QStringLiteral(" could not be mixed"));
        FUserBreak = true;
        return false;
    }
    // Without a down-mix the frames are already in the output format. With one, the byte count
    // returned by ChannelDownMix takes the place of this value; both are held to the buffer size.
    BytesOut = std::min<int64_t>(Samples * usedAlign, R.BufferBytes);
    if (downMix)
        BytesOut = std::min<int64_t>(
            mixer->ChannelDownMix(2, int(Samples), R.WaveDataWavemixing.data(), R.WaveDataSource.data()),
            R.BufferBytes);
    return true;
}

// A mixed block handed to the back end, the audio position moved on by what
// it took and the audio's progress shown.
void TForm_TrackbounceToAVI_DLG::WriteRunAudioBlock(TLegacyRun& R, TLegacyRunCycle& C, int64_t Samples,
                                                    int64_t BytesOut) {
    R.FirstBlock = false;
    // Taken before AudioPos moves, so the bar shows the start of this block, while the text below
    // shows its end.
    const double fraction = double(R.AudioPos - FPosition_Start) / R.Duration;
    Label_CurrentAction->setText(QStringLiteral("Delivering audio data..."));
    // consumed counts frames, written and encoded count bytes. A refused block leaves consumed at
    // 0, so AudioPos stays and the next cycle comes back to the same span.
    int64_t consumed = 0, written = 0, encoded = 0;
    if (R.IsAVI1)
        WriteRunAudioToAVI1(R, C, BytesOut, consumed, written, encoded);
    else
        DeliverRunAudio(R, Samples, BytesOut, consumed, written);
    ++FBlocks;
    R.AudioBytes += written;
    R.AudioBytesMixed += BytesOut;
    // Summing in floating point keeps the fraction: 1024 frames at 48000 Hz are 213333.33 units,
    // and cutting each block to whole units would let the audio position fall behind bit by bit.
    R.AudioAccumulator += double(consumed) * 1e7 / R.SampleRate;
    R.AudioPos = int64_t(std::trunc(R.AudioAccumulator));
    if (!R.AudioChecked) return;
    if (!R.VideoRuns) {
        const int64_t now = legacyNowMS();
        C.CycleMS = std::max<int64_t>(1, now - R.LastTick);
        R.LastTick = now;
    }
    ProgressBar_Audio->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
    QString info = legacyInfoText(double(R.AudioPos - FPosition_Start) / R.Duration, FBlocks,
                                  TimeText(R.AudioPos - FPosition_Start), BytesOut);
    if (R.IsAVI1)
        info += QStringLiteral("\r\n  Encoded to: ") + legacyThousands(encoded) + QStringLiteral("       (") +
                legacyPercent(double(encoded) / double(std::max<int64_t>(1, BytesOut)) * 100) +
                QStringLiteral("%)\r\n  = Bytes total: ") + legacyThousands(R.AudioBytes) + QStringLiteral("       (") +
                legacyPercent(double(R.AudioBytes) / double(std::max<int64_t>(1, R.AudioBytesMixed)) * 100) +
                QStringLiteral("%)");
    Label_Audio_Infos->setText(info);
}

// A block converted to the chosen AVI 1.0 format and written.
void TForm_TrackbounceToAVI_DLG::WriteRunAudioToAVI1(TLegacyRun& R, TLegacyRunCycle& C, int64_t BytesOut,
                                                     int64_t& Consumed, int64_t& Written, int64_t& Encoded) {
    try {
        // Convert returns the bytes it took from the source; divided by the frame size they are
        // the frames by which the position advances. Encoded is the size after conversion.
        Consumed = R.Converter->Convert(R.WaveDataSource.data(), BytesOut, R.WaveDataDest) / R.UsedAlign;
        Encoded = int64_t(R.WaveDataDest.size());
    } catch (...) {
        // Nothing taken: the next try mixes the span again.
        R.ReseatMixer = true;
        R.WaveDataDest.clear();
        C.Extra += QStringLiteral("  acmStreamConvert: ") + ExceptionText(std::current_exception());
    }
    try {
        Written = R.Writer.WriteAudioBlock(R.WaveDataDest.data(), Encoded);
    } catch (const EAVIError& e) {
        C.Extra += QStringLiteral("  Audio-AVIStreamWrite: ") + e.Message();
    }
}

// A block delivered to the pipeline with its time span; a refused block is
// mixed again next time, and the user may break.
void TForm_TrackbounceToAVI_DLG::DeliverRunAudio(TLegacyRun& R, int64_t Samples, int64_t BytesOut, int64_t& Consumed,
                                                 int64_t& Written) {
    // The pipeline counts time from the start of the area in 100 ns units: 4608 frames at 48000 Hz
    // from 0 give a span of 0 to 960000.
    const int64_t timeStart = R.AudioPos - FPosition_Start;
    const int64_t timeEnd = int64_t(std::trunc(double(timeStart) + double(Samples) * 1e7 / R.SampleRate));
    const DShow::HRESULT hr =
        FRunSource->DeliverNewData(R.WaveDataSource.data(), BytesOut, int(BytesOut), false, timeStart, timeEnd);
    if (DShow::Succeeded(hr)) {
        Consumed = Samples;
        Written = Samples * R.UsedAlign;
        return;
    }
    // The next try mixes the same span again.
    R.ReseatMixer = true;
    const QString error = FGraph->LastError();
    Informations(QStringLiteral("Deliver audio data to filter: ") + DShow::LegacyResultText(hr) +
                 (error.isEmpty() ? QString() : QStringLiteral(" ") + error));
    // A pipeline error ends the run without a question. Otherwise the user is asked, and with an
    // answer other than yes the block is tried again in the next cycle.
    if (!FUserBreak &&
        (!error.isEmpty() || AVExportAsk(QStringLiteral("Deliver audio data failed: ") + DShow::LegacyResultText(hr) +
                                             QStringLiteral(" (Pin: ") + DShow::LegacyResultText(hr) + QLatin1Char(')'),
                                         cLegacyBreakQuestion, MB_YESNO | MB_ICONQUESTION, int(mrNo)) == mrYes))
        FUserBreak = true;
}

// The video of one cycle: while it is not ahead of the audio, the frame at
// the video position read back, handed on, and the next one asked for.
void TForm_TrackbounceToAVI_DLG::RunVideoStep(TLegacyRun& R, TLegacyRunCycle& C) {
    // The mirror of the audio test: video goes while it is not ahead of audio. A frame exactly at
    // FPosition_Stop is still taken, whereas audio stops on reaching it.
    if (!R.VideoRuns || FUserBreak || R.VideoPos > FPosition_Stop || (R.AudioRuns && R.VideoPos > R.AudioPos)) return;
    HighlightInfoLabel(2);
    Label_CurrentAction->setText(QStringLiteral("Getting video data..."));
    QImage frame;
    int64_t actual = 0;
    if (WaitRunFrame(R, frame, actual))
        DeliverRunFrame(R, C, frame, actual);
    else
        FUserBreak = true;
    // Read again after every frame, so the preview can be switched during the run.
    FSource->SetPresentRenderedFrames(CheckBox_Preview->isChecked());
    const int64_t now = legacyNowMS();
    // Measured from the end of the previous video step, so it includes audio mixed in between, and
    // the FPS shown is that of the whole loop.
    C.CycleMS = std::max<int64_t>(1, now - R.LastTick);
    R.LastTick = now;
    ProgressBar_Video->setValue(
        int(std::lround(std::clamp(double(R.VideoPos - FPosition_Start) / R.Duration, 0.0, 1.0) * 1000)));
    C.Done = false;
}

// Waits for the renderer's frame at the video position, the window kept
// answering; false on a break, a missing picture or the frame deadline.
bool TForm_TrackbounceToAVI_DLG::WaitRunFrame(TLegacyRun& R, QImage& Frame, int64_t& Actual) {
    const int64_t deadline = legacyNowMS() + cLegacyFrameWaitMS;
    // The lambda is called during the wait and gives up by returning false. Setting FUserBreak
    // when the deadline passes makes the caller and the main loop stop by the same road as a real
    // break.
    const IAVExportFrameSource::TWait wait =
        AVExportWaitForFrame(*FSource, R.VideoPos, 1000, Frame, Actual, [&](IAVExportFrameSource::TWait W) {
            // A picture that cannot be read back ends the run.
            if (W == IAVExportFrameSource::TWait::NoPicture) {
                Informations(QStringLiteral("aLockableRendererContentSurface.GetDesc() FAILED: ") +
                             QStringLiteral("no picture read back from the renderer"));
                FUserBreak = true;
            }
            DoProcessMessages(true);
            CheckUserBreak();
            if (legacyNowMS() >= deadline) FUserBreak = true;
            return !FUserBreak;
        });
    return wait == IAVExportFrameSource::TWait::Ready && !FUserBreak;
}

// A frame read back: the next one asked for, this one written or delivered
// and the video's progress shown.
void TForm_TrackbounceToAVI_DLG::DeliverRunFrame(TLegacyRun& R, TLegacyRunCycle& C, const QImage& Frame,
                                                 int64_t Actual) {
    C.Worked = true;
    ++FFrames;
    // Computed from the start and the frame count, not by adding a rounded step: at 30 FPS frame 3
    // lies at 1000000, while three steps of 333333 would give 999999. FFrames must therefore start
    // at 0 in each run.
    R.VideoPos = std::llround(double(FPosition_Start) + double(FFrames) / FVideoFPS * 1e7);
    // The next frame renders while this one is delivered.
    FSource->SetPlayPosition(R.VideoPos);
    FSource->ReleaseFrame();
    Label_CurrentAction->setText(QStringLiteral("Delivering video data..."));
    // The source stores RGB rows bottom-up: it gets them upside down, so the
    // file shows them the right way up.
    const QImage image = AVExportFrameImage(Frame, FVideoRect.size(), R.FrameFormat, !R.IsAVI1);
    int64_t written = 0;
    // FFrames and VideoPos have moved on already, so a refused frame is left out and not tried
    // again, unlike a refused audio block. It does not count in the bytes and does not move the
    // transport.
    const bool delivered = WriteRunFrame(R, C, image, Actual, written);
    if (delivered) {
        if (R.Manager) R.Manager->SetPlayPosition(R.VideoPos);
        R.VideoBytes += written;
    }
    const QString info = legacyInfoText(double(R.VideoPos - FPosition_Start) / R.Duration, FFrames,
                                        TimeText(R.VideoPos - FPosition_Start), R.ImageSize);
    if (R.IsAVI1)
        Label_Video_Infos->setText(
            info + QStringLiteral("\r\n  Encoded to: ") + legacyThousands(written) + QStringLiteral("       (") +
            legacyPercent(double(written) * 100 / double(std::max<int64_t>(1, R.ImageSize))) +
            QStringLiteral("%)\r\n  = Bytes total: ") + legacyThousands(R.VideoBytes) + QStringLiteral("       (") +
            legacyPercent(double(R.VideoBytes) * 100 / double(std::max<int64_t>(1, int64_t(FFrames) * R.ImageSize))) +
            QStringLiteral("%)"));
    else
        Label_Video_Infos->setText(info);
}

// A frame written to the AVI 1.0 file or delivered to the pipeline; false
// when the pipeline refused it. A failed write or a pipeline error ends the
// run; another refusal asks whether to break.
bool TForm_TrackbounceToAVI_DLG::WriteRunFrame(TLegacyRun& R, TLegacyRunCycle& C, const QImage& Image, int64_t Actual,
                                               int64_t& Written) {
    // A failed write still returns true, because false is kept for a refusal by the pipeline;
    // Written stays 0 and FUserBreak ends the run. The text in Extra is shown with this cycle's
    // status.
    if (R.IsAVI1) {
        try {
            Written = R.Writer.WriteVideoFrame(Image.constBits(), Image.bytesPerLine());
        } catch (const EAVIError& e) {
            C.Extra += QStringLiteral("  Video-AVIStreamWrite: ") + e.Message();
            FUserBreak = true;
        }
        return true;
    }
    QString line;
    const DShow::HRESULT hr = LegacyExportDeliverFrame(
        [&] {
            // The span runs from the position reported for this frame to that of the next one,
            // which DeliverRunFrame has already put in VideoPos. At 25 FPS the first frame gets 0
            // to 400000 if it was rendered exactly at the start.
            return FRunSource->DeliverNewData(Image.constBits(), Image.sizeInBytes(), int(Image.bytesPerLine()), true,
                                              Actual - FPosition_Start, R.VideoPos - FPosition_Start);
        },
        line);
    if (!line.isEmpty()) Informations(line);
    if (DShow::Succeeded(hr)) return true;
    const QString error = FGraph->LastError();
    // These two cases end the run at once. Another refusal leaves the choice to the user, and a no
    // goes on with the next frame.
    if (!error.isEmpty() || hr == DShow::TQMX_mirevoStreamingSourceFilter::E_PENDING) {
        Informations(QStringLiteral("Deliver video data: ") + DShow::LegacyResultText(hr) +
                     (error.isEmpty() ? QString() : QStringLiteral(" ") + error));
        FUserBreak = true;
    } else if (!FUserBreak && AVExportAsk(QStringLiteral("Deliver video-data failed: ") + DShow::LegacyResultText(hr),
                                          cLegacyBreakQuestion, MB_YESNO | MB_ICONQUESTION, int(mrNo)) == mrYes) {
        FUserBreak = true;
    }
    return false;
}

// After a cycle that worked, the time, speed and size of the run in the
// escape list and the main window's hint; else what went wrong.
void TForm_TrackbounceToAVI_DLG::ShowRunStatus(const TLegacyRun& R, const TLegacyRunCycle& C) {
    if (C.Worked) {
        const int64_t elapsed = std::max<int64_t>(1, legacyNowMS() - R.StartTick);
        const double fraction = R.VideoRuns ? double(R.VideoPos - FPosition_Start) / R.Duration
                                            : double(R.AudioPos - FPosition_Start) / R.Duration;
        const QString status =
            LegacyExportStatusText(elapsed, fraction, C.CycleMS, R.VideoBytes, R.AudioBytes, C.Extra);
        ListBox_EscapeInfo->clear();
        ListBox_EscapeInfo->addItems(status.split(QStringLiteral("\r\n")));
        FLastInfoText.clear();
        const TMainWindowServices& mainWindow = MainWindowServices();
        if (mainWindow.SetTempHint) mainWindow.SetTempHint(status);
    } else if (!C.Extra.isEmpty()) {
        Informations(C.Extra);
    }
}

// The end of the loop: the file keeps what was written, also after a break.
void TForm_TrackbounceToAVI_DLG::FinishRun(TLegacyRun& R) {
    Label_CurrentAction->setText(QStringLiteral("Finalizing..."));
    if (FGraph) {
        const DShow::HRESULT hr = FGraph->Finish(60000);
        FGraphLog << QStringLiteral("Finishing the file: ") + DShow::LegacyResultText(hr);
        if (DShow::Failed(hr)) {
            Informations(QStringLiteral("Finishing the file: ") + DShow::LegacyResultText(hr) + QLatin1Char(' ') +
                         FGraph->LastError());
            // FUserBreak also stands for a failed finish, so the last line says user-break and the
            // bars go back to 0 instead of reporting success.
            FUserBreak = true;
        }
    } else if (R.IsAVI1) {
        try {
            R.Writer.Close();
        } catch (const EAVIError& e) {
            Informations(e.Message());
            FUserBreak = true;
        }
    }
    if (R.LockStep) {
        // The cleanup calls EndRun on the frame source once more after a normal end, so that
        // method has to bear being called twice.
        FSource->EndRun();
        R.LockStep = false;
    }
    if (R.Manager) {
        R.Manager->SetIsOnline_SoundSystem(true);
        R.SoundOffline = false;
    }
    Label_Audio_Infos->clear();
    Label_Video_Infos->clear();
    if (!FUserBreak) {
        ProgressBar_Audio->setValue(1000);
        ProgressBar_Video->setValue(1000);
        AddToInformations(QStringLiteral("\r\n FINISHED OK"), false);
    } else {
        ProgressBar_Audio->setValue(0);
        ProgressBar_Video->setValue(0);
        AddToInformations(QStringLiteral("\r\n User-break!"), false);
    }
}
