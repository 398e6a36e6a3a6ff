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
const QString cLegacyBreakQuestion = QStringLiteral("Do you want to cancel the trackbouncing?");
constexpr int64_t cLegacyFrameWaitMS = 60000;
constexpr int64_t cLegacyFillWaitMS = 10000;

int64_t legacyNowMS() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TWaveMixer* legacyRunMixer() { return TWaveMixer::GlobalWaveMixer.load(); }

int legacyAsk(const QString& Text, const QString& Caption, int Flags, int NoBoxAnswer) {
    return CallOr(WindowLayerServices().MessageBox, NoBoxAnswer, Text, Caption, Flags, MessageBoxTimeOutMS);
}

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
    QString text = QStringLiteral("Time needed: ") + MSToTimeStr(ElapsedMS) + QStringLiteral("\r\n...remaining: ");
    if (Fraction > 0)
        text += MSToTimeStr(std::max<int64_t>(0, int64_t(std::llround(double(ElapsedMS) / Fraction)) - ElapsedMS));
    text += QStringLiteral("\r\n\r\nSpeed (FPS): ") +
            QString::number(1000.0 / double(std::max<int64_t>(1, CycleMS)), 'f', 1) +
            QStringLiteral("\r\nTotal Kbytes: ") + legacyThousands((VideoBytes + AudioBytes) / 1024) +
            QStringLiteral("\r\n\r\n") + Extra + QStringLiteral("\r\nPress ESC to break...");
    return text;
}

DShow::HRESULT LegacyExportDeliverFrame(const std::function<DShow::HRESULT()>& Deliver, QString& Line) {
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
    static const QRegularExpression fixed(QStringLiteral("block_align=\\(int\\)(\\d+)"));
    const QRegularExpressionMatch m = fixed.match(Caps);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

int64_t LegacyExportEncoderBlockBytes(int64_t Bytes, int EncoderAlign, int FrameAlign) {
    if (EncoderAlign <= 1) return Bytes;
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
    for (QWidget* w : {static_cast<QWidget*>(GroupBox_Filename), static_cast<QWidget*>(GroupBox_Technique),
                       static_cast<QWidget*>(GroupBox_MPG_FileSinkFilter), static_cast<QWidget*>(GroupBox_Area),
                       static_cast<QWidget*>(CheckBox_IncludeAudio), static_cast<QWidget*>(Panel_AudioSettings),
                       static_cast<QWidget*>(SpeedButton_Audio_ProjectSettings_Infos),
                       static_cast<QWidget*>(CheckBox_AdjustAudioSettings),
                       static_cast<QWidget*>(SpeedButton_Audio_SetStereoDownmixing),
                       static_cast<QWidget*>(MouseUpDownEdit_AudioBufferSize),
                       static_cast<QWidget*>(ComboBox_AudioBufferSize_Presets)})
        w->setEnabled(Enable);
    CheckBox_IncludeVideo->setEnabled(Enable && CheckBox_IncludeVideo->property("Tag").toInt() != 0);
    CheckBox_Preview->setEnabled(true);
    const bool video = CheckBox_IncludeVideo->isEnabled();
    for (QWidget* w : {static_cast<QWidget*>(CheckBox_StretchToExtents), static_cast<QWidget*>(CheckBox_ContentOnly),
                       static_cast<QWidget*>(CheckBox_PreferBackbuffer), Panel_VideoSettings})
        w->setEnabled(video);
}

void TForm_TrackbounceToAVI_DLG::AddToGraphLog(const QString& Text) {
    AddToInformations(Text, false);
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

void TForm_TrackbounceToAVI_DLG::keyPressEvent(QKeyEvent* Event) {
    // ESC belongs to the run's break question, not to the window.
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TForm_TrackbounceToAVI_DLG::CheckUserBreak() {
    if (UserBreak) return;
    if (ApplicationIsShuttingDown.load()) {
        UserBreak = true;
        return;
    }
    if (ComponentGetAsyncKeyState(VK_ESCAPE) != 0 &&
        legacyAsk(cLegacyBreakQuestion, QStringLiteral("ESC pressed"), MB_YESNO | MB_ICONQUESTION, int(mrNo)) == mrYes)
        UserBreak = true;
}

void TForm_TrackbounceToAVI_DLG::DoProcessMessages(bool Pump) {
    AVExportProcessMessages(Pump, QStringLiteral("TrackbounceToAVI_DLG"));
}

bool TForm_TrackbounceToAVI_DLG::AskOverwrite(const QString& FileName) {
    if (!QFileInfo::exists(FileName)) return true;
    if (legacyAsk(QStringLiteral("File:\r\n") + FileName + QStringLiteral("\r\nalready exists, overwrite?"),
                  QStringLiteral("Warning..."), MB_YESNO | MB_ICONQUESTION, int(mrNo)) != mrYes)
        return false;
    if (!QFile::remove(FileName)) {
        legacyAsk(FileName + QStringLiteral(" could not be deleted - select another filename or manually delete..."),
                  QStringLiteral("Error..."), MB_OK | MB_ICONHAND, int(mrOk));
        return false;
    }
    return true;
}

std::vector<std::pair<QString, QString>> TForm_TrackbounceToAVI_DLG::EncoderProperties(bool Video) const {
    std::vector<std::pair<QString, QString>> properties;
    const TLegacyTechnique t = Technique();
    if (t == ltDS_WMV || t == ltDS_WMA) {
        if (Video) {
            bool ok = false;
            int kbit = MouseUpDownEdit_ASF_Video_Bitrate->text().trimmed().toInt(&ok);
            if (!ok) kbit = 1000;
            properties.emplace_back(QStringLiteral("bitrate"), QString::number(int64_t(kbit) * 1000));
            // A key frame every 5 s.
            properties.emplace_back(QStringLiteral("gop-size"),
                                    QString::number(std::max(1L, std::lround(5 * VideoFPS_))));
        }
        return properties;
    }
    if (!Video) return properties;
    const QString factory = SelectedFactory(ComboBox_DS_VideoCodec);
    if (factory.isEmpty()) return properties;
    bool ok = false;
    const double quality = MouseUpDownEdit_AMVideoCompression_Quality->text().trimmed().toDouble(&ok);
    const QString qualityProperty = LegacyQualityProperty(factory);
    if (ok && quality >= 0 && !qualityProperty.isEmpty()) {
        const QString value = LegacyQualityPropertyValue(factory, qualityProperty, quality / 100.0);
        if (!value.isEmpty()) properties.emplace_back(qualityProperty, value);
    }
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
        source.SetAvgTimePerFrame(std::llround(10000000.0 / VideoFPS_));
    }
    if (Audio || t == ltDS_WMV) {
        bool ok = false;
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
        s.AudioEncoderRate = formatIndex == 1 ? 48000 : 44100;
        bool ok = false;
        const int ms = MouseUpDownEdit_AudioBufferSize->text().trimmed().toInt(&ok);
        s.AsfPrerollMS = uint64_t(!ok || ms < 0 || ms > 1000 ? 1000 : ms);
        s.ProfileName = QStringLiteral("ZEL export WM profile");
        s.ProfileDescription = QStringLiteral("ZEL export WM profile description - lol");
    } else {
        s.VideoEncoder = t == ltDS_AVI || t == ltDS_MPG ? chosen(ComboBox_DS_VideoCodec) : QString();
        s.AudioEncoder = chosen(ComboBox_DS_AudioCodec);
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
    if (IsProcessing || AssignVideoSize_Rekursion || ExclusiveCommandAccessCounter_IsActive() || !manager ||
        !manager->MehrSpurControl() || !FControl || (!CheckBox_IncludeAudio->isChecked() && !VideoIncluded()))
        return;
    try {
        RunExport();
    } catch (...) {
        // The cleanup ran on the way out.
        Informations(ExceptionText(std::current_exception()));
    }
}

void TForm_TrackbounceToAVI_DLG::RunExport() {
    TGlobalMediaManager* manager = GlobalMediaManager;
    TWaveMixer* mixer = legacyRunMixer();
    const TLegacyTechnique technique = Technique();
    const bool isAVI1 = technique == ltVfW;
    IsProcessing = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    ExclusiveCommandAccessCounter_Change(true);
    EnableSettingControls(false);
    Button_OK->setEnabled(false);
    ComponentGetAsyncKeyState(VK_ESCAPE);
    Informations(QString());
    FFrameIndex = 0;
    FBlockIndex = 0;
    FGraphLog.clear();

    TAVExportMixerState mixerState;
    mixerState.Save(mixer);
    TAVI1Writer writer;
    // The screensaver stays off for the run (given back with the object).
    TScreenSaverInhibitor screenSaver;
    bool lockStep = false;
    bool soundOffline = false;
    const auto cleanup = qScopeGuard([&] {
        if (FGraph) {
            if (const QString error = FGraph->LastError(); !error.isEmpty() && !FGraphLog.contains(error))
                FGraphLog << QStringLiteral("Pipeline error: ") + error;
            FGraph->Release();
        }
        if (!FGraphLog.isEmpty()) {
            // The whole run's log at once: a reader never finds half of it.
            FGraphLog << (UserBreak ? QStringLiteral("User-break") : QStringLiteral("Run ended"));
            QString error;
            if (!LegacyExportWriteGraphLog(LegacyExportGraphLogFile(), FGraphLog, error))
                GlobalApplicationHintText(QStringLiteral("Graph log not written: ") + error, true, cLegacyRunSource);
        }
        FGraph.reset();
        FRunSource.reset();
        HighlightInfoLabel(0);
        writer.Abandon();
        // Lock-step off and the renderer let go, however far the run came.
        if (FSource) FSource->EndRun();
        mixerState.Restore(false);
        if (!ApplicationIsShuttingDown.load()) QApplication::restoreOverrideCursor();
        IsProcessing = false;
        ExclusiveCommandAccessCounter_Change(false);
        if (ApplicationIsShuttingDown.load()) return;
        if (soundOffline && manager) manager->SetIsOnline_SoundSystem(true);
        Label_CurrentAction->clear();
        Button_CANCEL->setText(QStringLiteral("EXIT"));
        EnableSettingControls(true);
        CheckBox_IncludeExcludeVideoAudioClick();
        if (mixer) {
            mixer->SetAudioChannelModeForWavePlayerNr(0, TQMX_AudioChannelMixingMode(Merker_AudioChannelMixingMode));
            mixerState.Restore(true);
        }
        if (manager) {
            manager->SetStatus(msStopped);
            manager->SetPlayPosition(Position_Start);
        }
    });

    AssignVideoSize();
    Label_CurrentAction->setText(QStringLiteral("Initializing export..."));
    screenSaver.Hold(QStringLiteral("Audio/video export"));
    UserBreak = false;
    AdjustFileExtension();
    const QString fileName = Edit_AVI_Filename->text().trimmed();
    FLastFileName = fileName;
    if (fileName.isEmpty() || !AskOverwrite(fileName)) return;
    UpdateAreaFromTimeline();
    if (Position_Duration <= 0) return;

    const bool videoRuns = VideoIncluded();
    const bool audioChecked = CheckBox_IncludeAudio->isChecked();
    // A WMV always holds an audio stream: silence without audio.
    const bool audioRuns = audioChecked || technique == ltDS_WMV;
    if (audioRuns && !mixer) {
        Informations(QStringLiteral("No wave mixer"));
        return;
    }

    // Audio preparation.
    int64_t bufferBytes = 0, mixBytes = 0;
    std::vector<uint8_t> waveDataSource, waveDataWavemixing, waveDataDest;
    if (audioRuns) {
        PrepareAudioFormat(true);
        if (CheckBox_AdjustAudioSettings->isChecked() && ComboBox_Audio_ChannelMixingMode->currentIndex() >= 0)
            mixer->SetAudioChannelModeForWavePlayerNr(
                0, TQMX_AudioChannelMixingMode(ComboBox_Audio_ChannelMixingMode->currentIndex()));
        bool ok = false;
        int ms = MouseUpDownEdit_AudioBufferSize->text().trimmed().toInt(&ok);
        if (!ok || ms <= 0) ms = 96;
        bufferBytes = AVExportBlockBytes(ms, WaveFormatEx_Used);
        mixBytes = AVExportBlockBytes(ms, mixer->WaveFormatEx());
        if (mixBytes == bufferBytes) mixBytes = 0;
        waveDataSource.assign(size_t(bufferBytes), 0);
        if (mixBytes > 0) waveDataWavemixing.assign(size_t(mixBytes), 0);
    }
    const int usedAlign = std::max<int>(1, WaveFormatEx_Used.Format.nBlockAlign);
    const int mixAlign = mixer ? std::max<int>(1, mixer->WaveFormatEx().Format.nBlockAlign) : 1;
    const int sampleRate = mixer ? std::max(1, mixer->SampleRate()) : 48000;

    // Back end.
    const QImage::Format frameFormat = legacyImageFormat(FSourceSurfaceFormat);
    const int width = FVideoRect.width(), height = FVideoRect.height();
    const int64_t imageSize = int64_t(width) * 4 * height;
    std::unique_ptr<TLegacyPcmConverter> converter;
    if (isAVI1) {
        try {
            writer.Open(fileName);
            if (videoRuns) {
                // Full frames are all this writer stores; the chooser keeps
                // the choice the user made last.
                Label_Video_Infos->setText(QStringLiteral("Choose a video-codec..."));
                TLegacyAVI1VideoChooser chooser(uint32_t(VideoCompressOptions[0]), this);
                if (chooser.exec() != QDialog::Accepted || UserBreak) return;
                VideoCompressOptions[0] = int(chooser.FccHandler());
                writer.AddVideoStream(width, height, 4, VideoFPS_);
            }
            if (audioRuns) {
                Label_Audio_Infos->setText(QStringLiteral("Choose an audio-codec..."));
                TLegacyAVI1AudioChooser chooser(WaveFormatEx_Used, AVIAudioCompressorPreset, this);
                if (chooser.exec() != QDialog::Accepted || UserBreak || chooser.Chosen() < 0)
                    CheckAVIError(cLegacyAVI1ChooseCanceled, QStringLiteral("acmFormatChoose failed"));
                const TAVI1PcmFormat target = chooser.Formats()[size_t(chooser.Chosen())];
                AVIAudioCompressorPreset = LegacyAVI1PcmFormatName(target);
                writer.AddAudioStream(target, uint32_t(bufferBytes));
                converter = std::make_unique<TLegacyPcmConverter>(WaveFormatEx_Used, target);
                waveDataDest.reserve(size_t(converter->OutputSize(bufferBytes)));
            }
        } catch (const EAVIError& e) {
            Informations(e.Message());
            return;
        }
    } else if (!BuildGraph(videoRuns, audioRuns)) {
        return;
    } else if (audioRuns && technique != ltDS_WMV && technique != ltDS_WMA && !Panel_DS_AudioStreamConfig->isHidden() &&
               ComboBox_DS_AudioStreamConfig->currentIndex() >= 0) {
        // The blocks hold whole blocks of the encoder's chosen output format.
        const int encoderAlign = LegacyExportEncoderBlockAlign(ComboBox_DS_AudioStreamConfig->currentText());
        if (encoderAlign > 1) {
            bufferBytes = LegacyExportEncoderBlockBytes(bufferBytes, encoderAlign, usedAlign);
            waveDataSource.assign(size_t(bufferBytes), 0);
            if (mixBytes > 0) {
                mixBytes = LegacyExportEncoderBlockBytes(mixBytes, encoderAlign, mixAlign);
                waveDataWavemixing.assign(size_t(mixBytes), 0);
            }
        }
    }
    if (videoRuns && !(FSource && FSource->Available())) {
        Informations(QStringLiteral("GetCurrentRenderTargetData() FAILED: no renderer"));
        return;
    }

    // Loop start.
    mixerState.Prepare(Position_Start);
    if (manager) {
        manager->SetIsOnline_SoundSystem(false);
        soundOffline = true;
    }
    ProgressBar_Audio->setValue(0);
    ProgressBar_Video->setValue(0);
    Label_Audio_Infos->clear();
    Label_Video_Infos->clear();
    Informations(QStringLiteral(" Press ESC to break..."));
    Button_CANCEL->setText(QStringLiteral("BREAK"));
    if (FGraph) {
        Label_CurrentAction->setText(QStringLiteral("Starting DirectShow graph..."));
        const DShow::HRESULT hr = FGraph->Play();
        if (DShow::Failed(hr)) {
            AddToGraphLog(QStringLiteral("\r\nStarting DirectShow graph FAILED"));
            return;
        }
        FGraphLog << QStringLiteral("Starting DirectShow graph: ") + DShow::LegacyResultText(hr);
        Label_CurrentAction->setText(QStringLiteral("Starting DirectShow graph...OK"));
    }
    if (videoRuns) {
        FSource->BeginRun(CheckBox_Preview->isChecked());
        lockStep = true;
        FSource->SetPlayPosition(Position_Start);
    }

    const int64_t startTick = legacyNowMS();
    int64_t lastTick = startTick;
    int64_t audioPos = Position_Start;
    double audioAccumulator = double(Position_Start);
    int64_t videoPos = videoRuns ? Position_Start : Position_Stop;
    int64_t videoBytes = 0, audioBytes = 0, audioBytesMixed = 0;
    bool firstBlock = true;
    bool reseatMixer = false;
    const double duration = double(std::max<int64_t>(1, Position_Duration));
    const auto infoText = [&](double Fraction, int Count, int64_t Position, int64_t Bytes) {
        return QStringLiteral("  ") + legacyPercent(Fraction * 100) + QStringLiteral("%       Frame: ") +
               QString::number(Count) + QStringLiteral("\r\n  Position: ") + TimeText(Position - Position_Start) +
               QStringLiteral("\r\n\r\n  Bytes per frame: ") + legacyThousands(Bytes);
    };

    for (bool done = false; !done && !UserBreak;) {
        done = true;
        bool worked = false;
        QString extra;
        int64_t cycleMS = 1;
        try {
            // Audio step.
            if (audioRuns && !UserBreak && audioPos < Position_Stop && (!videoRuns || audioPos <= videoPos)) {
                int64_t samples = mixer->PositionToSample(Position_Stop - audioPos, 0);
                if (samples > 0) {
                    worked = true;
                    HighlightInfoLabel(1);
                    const bool downMix = mixBytes > 0;
                    std::vector<uint8_t>& target = downMix ? waveDataWavemixing : waveDataSource;
                    const int align = downMix ? mixAlign : usedAlign;
                    const int64_t bytes =
                        std::clamp<int64_t>(samples * align, align, int64_t(target.size()) / align * align);
                    int64_t bytesOut = 0;
                    bool filled = true;
                    if (!audioChecked) {
                        std::fill(waveDataSource.begin(), waveDataSource.end(), uint8_t(0));
                        bytesOut = std::min<int64_t>(
                            std::clamp<int64_t>(samples * usedAlign, usedAlign, bufferBytes / usedAlign * usedAlign),
                            bufferBytes);
                        samples = bytesOut / usedAlign;
                    } else {
                        Label_CurrentAction->setText(QStringLiteral("Getting audio data..."));
                        int newSamples = 0, newBytes = 0;
                        bool loopEnd = false;
                        filled = LegacyExportFillBlock(
                            [&] {
                                // A fill moves the mixer on even when it fails:
                                // the next try mixes the same span again.
                                if (reseatMixer) mixer->SetPlayPosition(audioPos);
                                mixer->ResetFillWaveDataSuccessfull(0);
                                mixer->FillWaveDataBlock(nullptr, target.data(), int(bytes), 0.0f, 0.0f, newSamples,
                                                         newBytes, loopEnd, firstBlock || reseatMixer, true, false);
                                reseatMixer = true;
                                return mixer->FillWaveDataSuccessfull(0) && newSamples > 0;
                            },
                            legacyNowMS, [&] { return UserBreak; });
                        reseatMixer = false;
                        samples = newSamples;
                        if (!filled) {
                            // A block the mixer did not fill is never written
                            // as if it were complete: the run stops here.
                            Informations(QStringLiteral(" Audio block at ") + TimeText(audioPos - Position_Start) +
                                         QStringLiteral(" could not be mixed"));
                            UserBreak = true;
                        } else {
                            bytesOut = std::min<int64_t>(samples * usedAlign, bufferBytes);
                            if (downMix)
                                bytesOut =
                                    std::min<int64_t>(mixer->ChannelDownMix(2, int(samples), waveDataWavemixing.data(),
                                                                            waveDataSource.data()),
                                                      bufferBytes);
                        }
                    }
                    if (filled) {
                        firstBlock = false;
                        const double fraction = double(audioPos - Position_Start) / duration;
                        Label_CurrentAction->setText(QStringLiteral("Delivering audio data..."));
                        int64_t consumed = 0, written = 0, encoded = 0;
                        if (isAVI1) {
                            try {
                                consumed =
                                    converter->Convert(waveDataSource.data(), bytesOut, waveDataDest) / usedAlign;
                                encoded = int64_t(waveDataDest.size());
                            } catch (...) {
                                // Nothing taken: the next try mixes the span again.
                                reseatMixer = true;
                                waveDataDest.clear();
                                extra +=
                                    QStringLiteral("  acmStreamConvert: ") + ExceptionText(std::current_exception());
                            }
                            try {
                                written = writer.WriteAudioBlock(waveDataDest.data(), encoded);
                            } catch (const EAVIError& e) {
                                extra += QStringLiteral("  Audio-AVIStreamWrite: ") + e.Message();
                            }
                        } else {
                            const int64_t timeStart = audioPos - Position_Start;
                            const int64_t timeEnd =
                                int64_t(std::trunc(double(timeStart) + double(samples) * 1e7 / sampleRate));
                            const DShow::HRESULT hr = FRunSource->DeliverNewData(
                                waveDataSource.data(), bytesOut, int(bytesOut), false, timeStart, timeEnd);
                            if (DShow::Succeeded(hr)) {
                                consumed = samples;
                                written = samples * usedAlign;
                            } else {
                                // The next try mixes the same span again.
                                reseatMixer = true;
                                const QString error = FGraph->LastError();
                                Informations(QStringLiteral("Deliver audio data to filter: ") +
                                             DShow::LegacyResultText(hr) +
                                             (error.isEmpty() ? QString() : QStringLiteral(" ") + error));
                                if (!UserBreak &&
                                    (!error.isEmpty() ||
                                     legacyAsk(QStringLiteral("Deliver audio data failed: ") +
                                                   DShow::LegacyResultText(hr) + QStringLiteral(" (Pin: ") +
                                                   DShow::LegacyResultText(hr) + QLatin1Char(')'),
                                               cLegacyBreakQuestion, MB_YESNO | MB_ICONQUESTION, int(mrNo)) == mrYes))
                                    UserBreak = true;
                            }
                        }
                        ++FBlockIndex;
                        audioBytes += written;
                        audioBytesMixed += bytesOut;
                        audioAccumulator += double(consumed) * 1e7 / sampleRate;
                        audioPos = int64_t(std::trunc(audioAccumulator));
                        if (audioChecked) {
                            if (!videoRuns) {
                                const int64_t now = legacyNowMS();
                                cycleMS = std::max<int64_t>(1, now - lastTick);
                                lastTick = now;
                            }
                            ProgressBar_Audio->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
                            QString info =
                                infoText(double(audioPos - Position_Start) / duration, FBlockIndex, audioPos, bytesOut);
                            if (isAVI1)
                                info += QStringLiteral("\r\n  Encoded to: ") + legacyThousands(encoded) +
                                        QStringLiteral("       (") +
                                        legacyPercent(double(encoded) / double(std::max<int64_t>(1, bytesOut)) * 100) +
                                        QStringLiteral("%)\r\n  = Bytes total: ") + legacyThousands(audioBytes) +
                                        QStringLiteral("       (") +
                                        legacyPercent(double(audioBytes) /
                                                      double(std::max<int64_t>(1, audioBytesMixed)) * 100) +
                                        QStringLiteral("%)");
                            Label_Audio_Infos->setText(info);
                        }
                    }
                    done = false;
                }
            }

            // Video step.
            if (videoRuns && !UserBreak && videoPos <= Position_Stop && (!audioRuns || videoPos <= audioPos)) {
                HighlightInfoLabel(2);
                Label_CurrentAction->setText(QStringLiteral("Getting video data..."));
                const int64_t deadline = legacyNowMS() + cLegacyFrameWaitMS;
                QImage frame;
                int64_t actual = 0;
                const IAVExportFrameSource::TWait wait =
                    AVExportWaitForFrame(*FSource, videoPos, 1000, frame, actual, [&](IAVExportFrameSource::TWait W) {
                        // A picture that cannot be read back ends the run.
                        if (W == IAVExportFrameSource::TWait::NoPicture) {
                            Informations(QStringLiteral("aLockableRendererContentSurface.GetDesc() FAILED: ") +
                                         QStringLiteral("no picture read back from the renderer"));
                            UserBreak = true;
                        }
                        DoProcessMessages(true);
                        CheckUserBreak();
                        if (legacyNowMS() >= deadline) UserBreak = true;
                        return !UserBreak;
                    });
                const bool ready = wait == IAVExportFrameSource::TWait::Ready && !UserBreak;
                if (ready) {
                    worked = true;
                    ++FFrameIndex;
                    videoPos = std::llround(double(Position_Start) + double(FFrameIndex) / VideoFPS_ * 1e7);
                    // The next frame renders while this one is delivered.
                    FSource->SetPlayPosition(videoPos);
                    FSource->ReleaseFrame();
                    Label_CurrentAction->setText(QStringLiteral("Delivering video data..."));
                    // The source stores RGB rows bottom-up: it gets them
                    // upside down, so the file shows them the right way up.
                    const QImage image = AVExportFrameImage(frame, FVideoRect.size(), frameFormat, !isAVI1);
                    bool delivered = true;
                    int64_t written = 0;
                    if (isAVI1) {
                        try {
                            written = writer.WriteVideoFrame(image.constBits(), image.bytesPerLine());
                        } catch (const EAVIError& e) {
                            extra += QStringLiteral("  Video-AVIStreamWrite: ") + e.Message();
                            UserBreak = true;
                        }
                    } else {
                        QString line;
                        const DShow::HRESULT hr = LegacyExportDeliverFrame(
                            [&] {
                                return FRunSource->DeliverNewData(image.constBits(), image.sizeInBytes(),
                                                                  int(image.bytesPerLine()), true,
                                                                  actual - Position_Start, videoPos - Position_Start);
                            },
                            line);
                        if (!line.isEmpty()) Informations(line);
                        delivered = DShow::Succeeded(hr);
                        if (!delivered) {
                            const QString error = FGraph->LastError();
                            if (!error.isEmpty() || hr == DShow::TQMX_mirevoStreamingSourceFilter::E_PENDING) {
                                Informations(QStringLiteral("Deliver video data: ") + DShow::LegacyResultText(hr) +
                                             (error.isEmpty() ? QString() : QStringLiteral(" ") + error));
                                UserBreak = true;
                            } else if (!UserBreak &&
                                       legacyAsk(
                                           QStringLiteral("Deliver video-data failed: ") + DShow::LegacyResultText(hr),
                                           cLegacyBreakQuestion, MB_YESNO | MB_ICONQUESTION, int(mrNo)) == mrYes) {
                                UserBreak = true;
                            }
                        }
                    }
                    if (delivered) {
                        if (manager) manager->SetPlayPosition(videoPos);
                        videoBytes += written;
                    }
                    if (isAVI1)
                        Label_Video_Infos->setText(
                            infoText(double(videoPos - Position_Start) / duration, FFrameIndex, videoPos, imageSize) +
                            QStringLiteral("\r\n  Encoded to: ") + legacyThousands(written) +
                            QStringLiteral("       (") +
                            legacyPercent(double(written) * 100 / double(std::max<int64_t>(1, imageSize))) +
                            QStringLiteral("%)\r\n  = Bytes total: ") + legacyThousands(videoBytes) +
                            QStringLiteral("       (") +
                            legacyPercent(double(videoBytes) * 100 /
                                          double(std::max<int64_t>(1, int64_t(FFrameIndex) * imageSize))) +
                            QStringLiteral("%)"));
                    else
                        Label_Video_Infos->setText(
                            infoText(double(videoPos - Position_Start) / duration, FFrameIndex, videoPos, imageSize));
                } else {
                    UserBreak = true;
                }
                FSource->SetPresentRenderedFrames(CheckBox_Preview->isChecked());
                const int64_t now = legacyNowMS();
                cycleMS = std::max<int64_t>(1, now - lastTick);
                lastTick = now;
                ProgressBar_Video->setValue(
                    int(std::lround(std::clamp(double(videoPos - Position_Start) / duration, 0.0, 1.0) * 1000)));
                done = false;
            }
        } catch (...) {
            AddToInformations(QStringLiteral("\r\n Exception: ") + ExceptionText(std::current_exception()), false);
            done = false;
        }

        DoProcessMessages(true);
        CheckUserBreak();
        if (worked) {
            const int64_t elapsed = std::max<int64_t>(1, legacyNowMS() - startTick);
            const double fraction =
                videoRuns ? double(videoPos - Position_Start) / duration : double(audioPos - Position_Start) / duration;
            const QString status = LegacyExportStatusText(elapsed, fraction, cycleMS, videoBytes, audioBytes, extra);
            ListBox_EscapeInfo->clear();
            ListBox_EscapeInfo->addItems(status.split(QStringLiteral("\r\n")));
            FLastInfoText.clear();
            const TMainWindowServices& mainWindow = MainWindowServices();
            if (mainWindow.SetTempHint) mainWindow.SetTempHint(status);
        } else if (!extra.isEmpty()) {
            Informations(extra);
        }
    }

    // End of the loop: the file keeps what was written, also after a break.
    Label_CurrentAction->setText(QStringLiteral("Finalizing..."));
    if (FGraph) {
        const DShow::HRESULT hr = FGraph->Finish(60000);
        FGraphLog << QStringLiteral("Finishing the file: ") + DShow::LegacyResultText(hr);
        if (DShow::Failed(hr)) {
            Informations(QStringLiteral("Finishing the file: ") + DShow::LegacyResultText(hr) + QLatin1Char(' ') +
                         FGraph->LastError());
            UserBreak = true;
        }
    } else if (isAVI1) {
        try {
            writer.Close();
        } catch (const EAVIError& e) {
            Informations(e.Message());
            UserBreak = true;
        }
    }
    if (lockStep) {
        FSource->EndRun();
        lockStep = false;
    }
    if (manager) {
        manager->SetIsOnline_SoundSystem(true);
        soundOffline = false;
    }
    Label_Audio_Infos->clear();
    Label_Video_Infos->clear();
    if (!UserBreak) {
        ProgressBar_Audio->setValue(1000);
        ProgressBar_Video->setValue(1000);
        AddToInformations(QStringLiteral("\r\n FINISHED OK"), false);
    } else {
        ProgressBar_Audio->setValue(0);
        ProgressBar_Video->setValue(0);
        AddToInformations(QStringLiteral("\r\n User-break!"), false);
    }
}
