// The audio/video export's run ("GO..."): the streams added to the sink
// writer, then the marked area rendered frame by frame and mixed block by
// block into it; every way out gives back the mixer, the sound system, the
// transport and the renderer.

#include "export/Export_toAudioVideoFile_DLG.h"
#include "export/Export_toAudioVideoFile_Internal.h"

#include "export/Export_ControlMakers.h"
#include "foundation/forms/FileFieldExplorer.h"

#include "audio/WaveMixer.h"
#include "export/Export_Area.h"
#include "export/Export_toAudioVideoFile_Formats.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/SendInputHelper.h"
#include "platform/PlatformScreenSaver.h"
#include "platform/media/PlatformMedia_SinkWriter.h"
#include "project/Datei_SectionItem.h"
#include "project/MehrSpurProjekt.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Turns the dialog's settings into a media file. Button_OKClick turns away combinations the
// container refuses, then RunExport saves the mixer state, arms a scope guard that undoes the
// run's changes, opens a sink writer and lets AddAudioStream and AddVideoStream add their streams
// before writing begins. One loop then advances audioPos and videoPos in turn, so the stream that
// lags is served first. FUserBreak is the shared stop flag: set-up failures and failed writes
// raise it just as a cancel does. Positions and durations count 100 ns units, 10000000 to the
// second.
constexpr int64_t cAVExportSecond = 10000000;
// The longest wait for one frame before the run gives up.
constexpr int64_t cAVExportFrameWaitMS = 30000;

}  // namespace

// ---------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------

QString TForm_Export_toAudioVideoFile_DLG::VideoCodecName() const {
    // Falls back to a raw format name when nothing is selected, so the callers get a codec name to
    // look up instead of an empty text.
    return ComboBox_VideoCodec->currentIndex() < 0 ? QStringLiteral("YUY2")
                                                   : ComboBox_VideoCodec->currentData().toString();
}

// Same rule as for the video codec, with PCM as the name when the list has no selection.
QString TForm_Export_toAudioVideoFile_DLG::AudioCodecName() const {
    return ComboBox_AudioCodec->currentIndex() < 0 ? QStringLiteral("PCM")
                                                   : ComboBox_AudioCodec->currentData().toString();
}

// Works out the name the file will really get, without touching the edit field. The extension list
// decides how: an entry without a dot leaves the choice to the codec, an entry with a dot is
// itself the extension to use. CombinationRefusal and RunExport both go through here, so the check
// and the run judge the same extension.
QString TForm_Export_toAudioVideoFile_DLG::OutputFileName() const {
    QString fileName = Edit_Filename->text().trimmed();
    const QString extensionChoice = ComboBox_FileExtension->currentText().trimmed();
    if (!extensionChoice.contains(QLatin1Char('.'))) {
        // With video included, the video codec picks the extension; the audio codec does so only
        // for a file without video.
        fileName = AdjustFileExtensionForSubtype(
            fileName, CheckBox_IncludeVideo->isChecked() ? VideoCodecName() : AudioCodecName());
    } else {
        // suffix() is the part after the last dot, without that dot, hence the extra 1 taken off.
        // "clip.avi" with the choice ".mp4": 8 characters less 3 less 1 leaves "clip", and the
        // result is "clip.mp4". A name without a suffix simply gets the choice appended.
        const QFileInfo info(fileName);
        const QString suffix = info.suffix();
        fileName = (suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1)) + extensionChoice;
    }
    return fileName;
}

// Asks the format catalogue about the current selection; an empty text means that the container
// takes the streams. Both codec names are passed even when a stream is switched off, as the two
// flags tell which of them count.
QString TForm_Export_toAudioVideoFile_DLG::CombinationRefusal() const {
    return AVExportCombinationRefusal(QFileInfo(OutputFileName()).suffix(), CheckBox_IncludeVideo->isChecked(),
                                      VideoCodecName(), CheckBox_IncludeAudio->isChecked(), AudioCodecName());
}

// Keeps the warning label in step with the selection. It does nothing while the dialog is being
// initialized or a run is active, so the label keeps its last state then.
void TForm_Export_toAudioVideoFile_DLG::ShowCombinationCheck() {
    if (FIsInitializing || FIsProcessing) return;
    const QString refusal = CombinationRefusal();
    Label_Combination->setText(
        refusal.isEmpty() ? QString() : refusal + QStringLiteral(": choose other codecs or another file type"));
    // An empty refusal hides the label, so a valid combination leaves no blank line of text
    // behind.
    Label_Combination->setVisible(!refusal.isEmpty());
}

// Rebuilds the list of encoder output types for the selected audio codec. FAudioMediaTypesArray
// and the combo box are filled in the same order, and AddAudioStream uses the combo box row as the
// index into the array, so the two must be cleared and filled together.
void TForm_Export_toAudioVideoFile_DLG::GetConfigurationsAvailable_Audio() {
    ComboBox_AudioOutputMediatypes->clear();
    FAudioMediaTypesArray.clear();
    if (ComboBox_AudioCodec->currentIndex() < 0) return;
    const TAVExportCodec* codec = AVExportAudioCodec(ComboBox_AudioCodec->currentData().toString());
    // Raw rows have no encoder and therefore no output types. The list stays empty, which
    // AddAudioStream takes as "no particular output type wanted".
    if (!codec || codec->Raw) return;
    bool available = false;
    AVExportEncoderOf(*codec, &available);
    // A codec without an encoder here lists nothing; the set-up names it.
    if (!available) {
        // While the dialog initializes, a missing encoder is passed over without a message;
        // afterwards it is reported with its reason.
        if (!FIsInitializing)
            hrCheck(false, QStringLiteral("GetConfigurationsAvailable_Audio.MFTranscodeGetAudioOutputAvailableTypes()"),
                    AVExportNoEncoderReason(*codec, false));
        return;
    }
    FAudioMediaTypesArray = AVExportAudioOutputTypes(*codec);
    for (size_t n = 0; n < FAudioMediaTypesArray.size(); ++n)
        ComboBox_AudioOutputMediatypes->addItem(FAudioMediaTypesArray[n].Description, int(n));
    // Makes sure that a filled list has a selection, since AddAudioStream refuses a filled list
    // without one.
    if (ComboBox_AudioOutputMediatypes->count() > 0 && ComboBox_AudioOutputMediatypes->currentIndex() < 0)
        ComboBox_AudioOutputMediatypes->setCurrentIndex(0);
}

// Size of the renderer's output, or 1280 x 720 when there is no frame source or its size is
// invalid or empty, so callers can count on a usable size.
QSize TForm_Export_toAudioVideoFile_DLG::OutputClientSize() const {
    const QSize output = FSource ? FSource->OutputSize() : QSize();
    return output.isValid() && !output.isEmpty() ? output : QSize(1280, 720);
}

// Starts the run only from an idle state: no run active, no video size being assigned, no
// exclusive command, and at least one stream ticked. RunExport uses the global manager without
// testing it again at every place, so the null test here is a precondition of the run.
void TForm_Export_toAudioVideoFile_DLG::Button_OKClick() {
    TGlobalMediaManager* manager = GlobalMediaManager;
    if (FIsProcessing || FAssignVideoSize_Rekursion || ExclusiveCommandAccessCounter_IsActive() || !manager ||
        !manager->MehrSpurControl() || !FControl ||
        (!CheckBox_IncludeAudio->isChecked() && !CheckBox_IncludeVideo->isChecked()))
        return;
    // A combination the container refuses is named, and nothing starts.
    if (const QString refusal = CombinationRefusal(); !refusal.isEmpty()) {
        // The refusal appears twice on purpose: in the label beside the settings and as a message.
        ShowCombinationCheck();
        Informations(refusal + QStringLiteral(": choose other codecs or another file type"));
        return;
    }
    try {
        RunExport();
    } catch (...) {
        // The restore ran on the way out; the run ends without a message.
        GlobalApplicationHintText(
            QStringLiteral("Audio/video export ended: ") + ExceptionText(std::current_exception()), true,
            cAVExportSource);
    }
}

// The audio stream: the mixer set up for the run, the block buffers and the
// encoder's stream added to the writer; false (logged) when it cannot be.
bool TForm_Export_toAudioVideoFile_DLG::AddAudioStream(TWaveMixer* mixer, DShow::TSinkWriter& writer,
                                                       const QString& audioCodecName, int& streamA,
                                                       FAudioWaveFormatExtensible& used, std::vector<uint8_t>& waveData,
                                                       std::vector<uint8_t>& mixingData) {
    if (!mixer)
        return hrCheck(false, QStringLiteral("sinkWriter.AddStream(mediaTypeOut_A, streamIndex_A)"),
                       QStringLiteral("no wave mixer"));
    bool ok = true;
    // The mixer is stopped before its block size, sample format and rate are changed.
    mixer->SetStatus(msStopped);
    mixer->SetBlockSizeMS(int(avExportNumber(MouseUpDownEdit_AudioBufferSize->text(), 96)));
    // The field is set to the size the mixer reports, which need not be the number typed in. Text
    // that is no number counts as 96 ms.
    MouseUpDownEdit_AudioBufferSize->setText(QString::number(mixer->BlockSizeMS()));
    const bool adjust = CheckBox_AdjustAudioSettings->isChecked();
    if (adjust && ComboBox_Audio_SampleFormat->currentIndex() == 1) mixer->SetBitsPerSampleFormat(abps16bitInt);
    if (adjust) {
        // Text that is no number falls back to the mixer's current rate, and zero or negative
        // rates are ignored, so in these cases the rate stays as it is.
        const int rate = int(avExportNumber(MouseUpDownEdit_Audio_Samplerate->text(), mixer->SampleRate()));
        if (rate > 0 && rate != mixer->SampleRate()) mixer->SetSampleRate(rate);
    }
    MouseUpDownEdit_Audio_Samplerate->setText(QString::number(mixer->SampleRate()));
    mixer->SetStatus(msStopped);
    // Taken after the changes above, because the writer's format is derived from the mixer's
    // current one. Read earlier, it would describe the old rate or sample size.
    used = AVExportUsedWaveFormat(mixer->WaveFormatEx(),
                                  adjust && ComboBox_Audio_ChannelDownMixingMode->currentIndex() == 1);
    // The list index is cast straight to the enumeration, so the entries must keep the
    // enumeration's order. The scope guard in RunExport sets the mode of player 0 back from
    // FMerker_AudioChannelMixingMode.
    if (adjust && ComboBox_Audio_ChannelMixingMode->currentIndex() >= 0)
        mixer->SetAudioChannelModeForWavePlayerNr(
            0, TQMX_AudioChannelMixingMode(ComboBox_Audio_ChannelMixingMode->currentIndex()));
    const int blockMS = mixer->BlockSizeMS();
    // Holds one block in the writer's format. Example: 96 ms of 16 bit stereo at 48000 Hz is
    // 192000 x 96 / 1000 = 18432 bytes, or 4608 frames of 4 bytes.
    waveData.assign(size_t(AVExportBlockBytes(blockMS, used)), 0);
    const int64_t mixBytes = AVExportBlockBytes(blockMS, mixer->WaveFormatEx());
    // Filled only when the channel counts differ. RunExport reads a non-empty mixingData as the
    // sign that blocks must be mixed here first and then reduced into waveData, so it must stay
    // empty otherwise.
    if (used.Format.nChannels != mixer->WaveFormatEx().Format.nChannels) mixingData.assign(size_t(mixBytes), 0);
    const TAVExportCodec* codec = AVExportAudioCodec(audioCodecName);
    bool available = false;
    const QString encoder = codec ? AVExportEncoderOf(*codec, &available) : QString();
    // The encoder name alone cannot tell success, as it is also empty for a raw row that needs
    // none; the available flag decides.
    ok = hrCheck(codec && available, QStringLiteral("sinkWriter.AddStream(mediaTypeOut_A, streamIndex_A)"),
                 QStringLiteral("no encoder for ") + audioCodecName + QStringLiteral(" on this machine"));
    // The encoder output type chosen in the configuration list.
    QString outputCaps;
    // An empty list passes with empty caps, which is the normal case for raw codecs. A filled list
    // must have a valid row with caps, otherwise the set-up fails instead of quietly taking
    // another type.
    if (ok && ComboBox_AudioOutputMediatypes->count() > 0) {
        const int row = ComboBox_AudioOutputMediatypes->currentIndex();
        if (row < 0)
            ok = hrCheck(false, QStringLiteral("No audio mediatype selected"), DShow::ErrorText(DShow::E_NOINTERFACE));
        else if (row >= int(FAudioMediaTypesArray.size()) || FAudioMediaTypesArray[size_t(row)].Caps.isEmpty())
            ok = hrCheck(false,
                         QStringLiteral("(aPMFMediaTypesArrayElement = nil) or "
                                        "(aPMFMediaTypesArrayElement.MFMediatype = nil)"),
                         DShow::ErrorText(DShow::E_NOINTERFACE));
        else
            outputCaps = FAudioMediaTypesArray[size_t(row)].Caps;
    }
    if (ok) {
        DShow::TSinkWriterAudioStream stream =
            AVExportAudioStreamOf(used, encoder, int64_t(avExportNumber(MouseUpDownEdit_Audio_Bitrate->text(), 0)));
        stream.OutputCaps = outputCaps;
        // Recorded before the stream is added, so the caps are known even when the writer refuses
        // them.
        FLastAudioCaps = DShow::SinkWriterAudioCaps(stream);
        ok = hrCheck(writer.AddAudioStream(stream, streamA) == DShow::S_OK,
                     QStringLiteral("sinkWriter.AddStream(mediaTypeOut_A, streamIndex_A)"), writer.LastError());
    }
    return ok;
}

// The video stream: the encoder's stream added to the writer and the frame
// source checked; false (logged) when either fails.
bool TForm_Export_toAudioVideoFile_DLG::AddVideoStream(DShow::TSinkWriter& writer, const QString& videoCodecName,
                                                       int& streamV) {
    bool ok = true;
    const TAVExportCodec* codec = AVExportVideoCodec(videoCodecName);
    bool available = false;
    // Stays empty for a raw row as well as for an unknown codec; the check below tells them apart
    // by the available flag.
    const QString encoder = codec ? AVExportEncoderOf(*codec, &available) : QString();
    ok = hrCheck(codec && available, QStringLiteral("sinkWriter.AddStream(mediaTypeOut_V, streamIndex_V)"),
                 QStringLiteral("no encoder for ") + videoCodecName + QStringLiteral(" on this machine"));
    QString input, convertTo;
    if (ok)
        ok = hrCheck(AVExportSourceFormatToRaw(FVideoSourceSurfaceFormat, input, convertTo),
                     QStringLiteral("unsupported VideoIn_MFFormat"), DShow::ErrorText(DShow::E_INVALIDARG));
    if (ok) {
        DShow::TSinkWriterVideoStream stream;
        stream.Encoder = encoder;
        stream.Parser = codec->Parser;
        stream.InputFormat = input;
        // The codec row's own raw format has priority. The conversion format that belongs to the
        // source surface format applies only when the row names none.
        stream.EncodedRawFormat = codec->RawFormat.isEmpty() ? convertTo : codec->RawFormat;
        stream.Width = FVideoRect.width();
        stream.Height = FVideoRect.height();
        // The ratio keeps two decimals and cuts the rest: 23.976 fps goes to the writer as 23.97.
        AVExportFrameRateRatio(FVideoFPS, stream.FpsNumerator, stream.FpsDenominator);
        stream.BitRate = int64_t(avExportNumber(MouseUpDownEdit_Video_Bitrate->text(), 800000));
        ok = hrCheck(writer.AddVideoStream(stream, streamV) == DShow::S_OK,
                     QStringLiteral("sinkWriter.AddStream(mediaTypeOut_V, streamIndex_V)"), writer.LastError());
    }
    // RunExport dereferences FSource in its frame wait without a further test. This check, made
    // before the loop can start, is what permits that.
    if (ok)
        ok = hrCheck(FSource && FSource->Available(), QStringLiteral("GetCurrentRenderTargetData()"),
                     QStringLiteral("no renderer"));
    return ok;
}

// Carries out one export on the calling thread, pumping messages as it goes so that the dialog can
// repaint and take a cancel. Set-up steps are chained through ok: after the first failure the
// later ones are skipped, and the run ends as a break. Objects declared after the scope guard,
// such as the writer, are destroyed before the guard restores the dialog and the mixer.
void TForm_Export_toAudioVideoFile_DLG::RunExport() {
    TGlobalMediaManager* manager = GlobalMediaManager;
    TWaveMixer* mixer = avExportMixer();
    BeginRunState();

    // What the run changes comes back on every way out.
    TAVExportMixerState mixerState;
    // Must come before AddAudioStream, which changes block size, format and rate. The state object
    // is declared ahead of the guard because the guard still uses it on the way out.
    mixerState.Save(mixer);
    // The screensaver and idle sleep stay off for the run.
    TScreenSaverInhibitor screenSaver;
    // Runs on a normal end, on the early return and on an exception. It captures by reference, so
    // the variables it uses have to be declared above it.
    const auto restore = qScopeGuard([&] {
        screenSaver.Release();
        Panel_Audio_Codec_Configuration->show();
        Panel_Video_Codec_Configuration->show();
        EndRunState();
        mixerState.Restore(false);
        if (FSource) FSource->EndRun();
        // While the application shuts down, the sound system, the controls and the transport are
        // left alone; only the steps above run.
        if (!ApplicationIsShuttingDown.load()) {
            if (manager) manager->SetIsOnline_SoundSystem(true);
            Label_CurrentAction->setText(QString());
            Button_CANCEL->setText(QStringLiteral("EXIT"));
            EnableSettingControls(true);
            IncludeExcludeClick();
            if (mixer) {
                mixerState.Restore(true);
                mixer->SetAudioChannelModeForWavePlayerNr(0,
                                                          TQMX_AudioChannelMixingMode(FMerker_AudioChannelMixingMode));
            }
            if (manager) {
                // The transport ends stopped at the start of the exported area, not at the last
                // frame rendered.
                manager->SetStatus(msStopped);
                manager->SetPlayPosition(FPosition_Start);
            }
        }
    });

    AssignVideoSize(true);
    Label_CurrentAction->setText(QStringLiteral("Initializing export..."));
    screenSaver.Hold(QStringLiteral("Audio/video export"));
    Panel_Audio_Codec_Configuration->hide();
    Panel_Video_Codec_Configuration->hide();
    // Clears a break left by an earlier run; otherwise the loop would stop after its first pass.
    FUserBreak = false;
    const bool withAudio = CheckBox_IncludeAudio->isChecked();
    const bool withVideo = CheckBox_IncludeVideo->isChecked();

    // The output file.
    const QString videoCodecName = VideoCodecName();
    const QString audioCodecName = AudioCodecName();
    const QString fileName = OutputFileName();
    FLastFileName = fileName;
    // Leaving here is harmless to an existing file, as the writer has not been created yet; the
    // guard undoes the preparations made so far.
    if (fileName.isEmpty() || !AskOverwrite(fileName)) return;
    Edit_Filename->setText(fileName);

    // The area.
    UpdateAreaFromTimeline();
    // Without a marked area, 60 seconds from the start position are exported: 60 x 10000000 =
    // 600000000 units.
    if (FPosition_Duration < 1) {
        FPosition_Stop = FPosition_Start + 60 * cAVExportSecond;
        FPosition_Duration = FPosition_Stop - FPosition_Start;
    }
    manager->SetStatus(msStopped);
    // Both positions begin at the end of the area and move to its start only once their stream has
    // been added, so a stream that is not part of the run counts as finished.
    int64_t audioPos = FPosition_Stop;
    int64_t videoPos = FPosition_Stop;
    // Keeps the fraction that audioPos has to drop. At 44100 Hz a block of 4233 frames lasts
    // 959863.95 units; after two blocks the sum is cut to 1919727, while adding cut values would
    // give 1919726 and drift further with each block.
    double audioAccumulator = 0;

    // The writer and its streams.
    DShow::TSinkWriter writer;
    bool ok = true;
    bool known = false;
    // An empty container name is valid for bare streams, so known, not the text, tells whether the
    // extension can be written.
    const QString muxer = AVExportMuxerForExtension(QFileInfo(fileName).suffix(), &known);
    ok = hrCheck(known, QStringLiteral("MFCreateSinkWriterFromURL(aWSFileName, nil, attributes, sinkWriter)"),
                 QStringLiteral("no container writes the extension of ") + fileName);
    if (ok)
        ok = hrCheck(writer.Create(fileName, muxer) == DShow::S_OK,
                     QStringLiteral("MFCreateSinkWriterFromURL(aWSFileName, nil, attributes, sinkWriter)"),
                     writer.LastError());
    int streamA = -1, streamV = -1;
    FAudioWaveFormatExtensible used{};
    std::vector<uint8_t> waveData, mixingData;
    if (ok && withAudio) {
        ok = AddAudioStream(mixer, writer, audioCodecName, streamA, used, waveData, mixingData);
        if (ok) {
            audioPos = FPosition_Start;
            audioAccumulator = double(FPosition_Start);
        }
    }
    if (ok && withVideo) {
        ok = AddVideoStream(writer, videoCodecName, streamV);
        if (ok) videoPos = FPosition_Start;
    }
    // Comes after both streams, since the writer has to know its streams before samples are
    // written.
    if (ok)
        ok = hrCheck(writer.BeginWriting() == DShow::S_OK, QStringLiteral("sinkWriter.BeginWriting()"),
                     writer.LastError());
    // A failed set-up takes the same way out as a cancel: no loop, progress bars back to zero and
    // the break message.
    if (!ok) FUserBreak = true;

    bool anyStep = false;
    if (ok) {
        // Loop preparation.
        mixerState.Prepare(FPosition_Start);
        manager->SetIsOnline_SoundSystem(false);
        const int64_t startTick = avExportNowMS();
        int64_t lastTick = startTick;
        ShowRunStarting();
        Label_CurrentAction->setText(QStringLiteral("Starting..."));
        if (withVideo && FSource) {
            // The first frame position is requested before the loop; inside it, the next position
            // is requested as soon as a frame has arrived.
            FSource->BeginRun(CheckBox_Preview->isChecked());
            FSource->SetPlayPosition(FPosition_Start);
        }
        bool firstBlock = true;
        // Length stamped on a frame, cut to whole units: 333333 at 30 fps. Positions are not built
        // by adding it up, see the calculation from FFrames below.
        const int64_t frameDuration = int64_t(std::trunc(1.0 / FVideoFPS * 1e7));
        // At least 1, because percentages and progress are divided by it.
        const double duration = double(std::max<int64_t>(FPosition_Duration, 1));
        const auto infoText = [&](int64_t Position, int Count, const QString& Label) {
            const double percent = double(Position - FPosition_Start) / duration * 100.0;
            return QStringLiteral("  ") + QString::number(percent, 'f', 1) + QStringLiteral("%       ") + Label +
                   QString::number(Count) + QStringLiteral("\r\n  Position: ") + TimeText(Position - FPosition_Start);
        };
        std::vector<uint8_t> frameBytes;
        // One pass takes at most one audio block and one frame. Example with 96 ms blocks and 25
        // fps: audio goes to 96 ms, then frames at 0, 40 and 80 ms follow until video stands at
        // 120 ms, and the next audio block is due. A pass in which neither stream had work ends
        // the loop.
        for (;;) {
            bool stepped = false;
            try {
                // Audio
                const int64_t samplesLeft =
                    withAudio && mixer ? mixer->PositionToSample(FPosition_Stop - audioPos, 0) : 0;
                // Audio steps only while it is not ahead of the video. The sample count matters
                // besides the position: a rest shorter than one sample can no longer be mixed and
                // would otherwise keep the loop going.
                if (withAudio && !FUserBreak && audioPos < FPosition_Stop && (!withVideo || audioPos <= videoPos) &&
                    samplesLeft > 0) {
                    stepped = true;
                    SetInfoHighlight(1);
                    const FAudioWaveFormatExtensible& mixFormat = mixer->WaveFormatEx();
                    const bool downMix = !mixingData.empty();
                    const int64_t align =
                        std::max<int>(1, downMix ? mixFormat.Format.nBlockAlign : used.Format.nBlockAlign);
                    std::vector<uint8_t>& buffer = downMix ? mixingData : waveData;
                    // Asks for the samples left, but at least one frame and at most the whole
                    // frames the buffer holds. With 1000 samples left and 4-byte frames, 4000 of
                    // 18432 bytes are requested, so the last block does not run past the end of
                    // the area.
                    const int64_t bytes =
                        std::clamp<int64_t>(samplesLeft * align, align, int64_t(buffer.size()) / align * align);
                    Label_CurrentAction->setText(QStringLiteral("Getting audio data..."));
                    int newSamples = 0;
                    bool reseat = false;
                    const bool filled = AVExportFillMixerBlock(
                        [&] {
                            // A fill moves the mixer on even when it fails: the
                            // next attempt mixes the same span again.
                            if (reseat) mixer->SetPlayPosition(audioPos);
                            // Cleared before the fill, so that a success seen afterwards belongs
                            // to this attempt and not to an earlier block.
                            mixer->ResetFillWaveDataSuccessfull(0);
                            newSamples = mixer
                                             ->FillWaveDataBlock({.Data = buffer.data(),
                                                                  .Size = int(bytes),
                                                                  .EndFactor = 0.0f,
                                                                  .ResetMixPosition = firstBlock || reseat,
                                                                  .LongTimeAvailable = true})
                                             .Frames;
                            reseat = true;
                            DoProcessMessages(true);
                            return mixer->FillWaveDataSuccessfull(0) && newSamples > 0;
                        },
                        [&] {
                            return avExportNowMS() - startTick >= 10000 || ComponentGetAsyncKeyState(VK_ESCAPE) != 0;
                        });
                    if (!filled) {
                        // A block the mixer did not fill is not written as if
                        // it were complete: the run stops here.
                        Informations(QStringLiteral(" Audio block at ") + TimeText(audioPos - FPosition_Start) +
                                     QStringLiteral(" could not be mixed"));
                        FUserBreak = true;
                    } else {
                        // Counted in the writer's frame size, not the mixer's: 4608 frames from a
                        // six-channel mixer become 18432 bytes of 16 bit stereo.
                        int64_t outBytes = int64_t(newSamples) * used.Format.nBlockAlign;
                        if (downMix) {
                            // Without a downmix the mixer has already written straight into
                            // waveData, so only this case needs a second step.
                            mixer->ChannelDownMix(2, newSamples, mixingData.data(), waveData.data());
                        }
                        outBytes = std::min<int64_t>(outBytes, int64_t(waveData.size()));
                        firstBlock = false;
                        Label_CurrentAction->setText(QStringLiteral("Delivering audio data..."));
                        const int64_t blockDuration =
                            int64_t(double(newSamples) * 1e7 / double(std::max(1, mixer->SampleRate())));
                        // Time stamps are relative to the start of the area, so the file begins at
                        // zero wherever the area lies on the timeline.
                        if (!hrCheck(writer.WriteSample(streamA, waveData.data(), size_t(outBytes),
                                                        audioPos - FPosition_Start, blockDuration) == DShow::S_OK,
                                     QStringLiteral("sinkWriter.WriteSample(streamIndex_A, pSample)"),
                                     writer.LastError()))
                            FUserBreak = true;
                        else {
                            ++FBlocks;
                            audioAccumulator += double(newSamples) * 1e7 / double(std::max(1, mixer->SampleRate()));
                            audioPos = int64_t(std::trunc(audioAccumulator));
                            ProgressBar_Audio->setValue(int(std::lround(
                                std::clamp(double(audioPos - FPosition_Start) / duration, 0.0, 1.0) * 1000)));
                            Label_Audio_Infos->setText(infoText(audioPos, FBlocks, QStringLiteral("Frame: ")));
                        }
                    }
                }
                // Video
                if (withVideo && !FUserBreak && videoPos <= FPosition_Stop && (!withAudio || videoPos <= audioPos)) {
                    stepped = true;
                    SetInfoHighlight(2);
                    Label_CurrentAction->setText(QStringLiteral("Getting video data..."));
                    QImage frame;
                    int64_t actual = 0;
                    bool ready = false;
                    const int64_t waitStart = avExportNowMS();
                    // The callback runs while the frame is awaited and ends the wait by returning
                    // false. It also pumps messages, so a cancel gets through during a slow
                    // render.
                    ready = AVExportWaitForFrame(
                                *FSource, videoPos, 1000, frame, actual, [&](IAVExportFrameSource::TWait wait) {
                                    // A frame that cannot be read back ends a
                                    // run that has none yet; a renderer that
                                    // renders nothing at this position for a
                                    // long time ends it too.
                                    if (wait == IAVExportFrameSource::TWait::NoPicture && FFrames == 0) {
                                        hrCheck(false, QStringLiteral("GetCurrentRenderTargetData()"),
                                                QStringLiteral("no picture read back from the renderer"));
                                        FUserBreak = true;
                                    } else if (avExportNowMS() - waitStart > cAVExportFrameWaitMS) {
                                        hrCheck(false, QStringLiteral("WaitForRendererUpdated()"),
                                                QStringLiteral("no frame rendered at ") + TimeText(videoPos));
                                        FUserBreak = true;
                                    }
                                    CheckForUserBreak();
                                    DoProcessMessages(true);
                                    return !FUserBreak && ComponentGetAsyncKeyState(VK_ESCAPE) == 0;
                                }) == IAVExportFrameSource::TWait::Ready;
                    if (!ready) {
                        // Once frames have been written, a failed wait does not end the run by
                        // itself: videoPos has not moved, so the next pass asks for the same
                        // position again.
                        if (FFrames == 0) FUserBreak = true;
                    } else {
                        ++FFrames;
                        // Computed from the frame count, so rounding cannot add up. At 30 fps from
                        // position 0, three frames give 1000000, while three times the cut
                        // duration of 333333 would give 999999.
                        videoPos = int64_t(std::trunc(double(FPosition_Start) + double(FFrames) / FVideoFPS * 1e7));
                        // The next position goes to the renderer before this picture is converted
                        // and written.
                        FSource->SetPlayPosition(videoPos);
                        FSource->ReleaseFrame();
                        Label_CurrentAction->setText(QStringLiteral("Delivering video data..."));
                        const bool bgrx = FVideoSourceSurfaceFormat == 88;
                        // Brings the picture to the export size and to 4 bytes per pixel.
                        // Format_RGB32 ignores the alpha channel, Format_ARGB32 keeps it.
                        const QImage image = AVExportFrameImage(frame, FVideoRect.size(),
                                                                bgrx ? QImage::Format_RGB32 : QImage::Format_ARGB32,
                                                                scCheckBox_Video_Flip->checkState() == Qt::Checked);
                        const size_t row = size_t(image.width()) * 4;
                        frameBytes.resize(row * size_t(image.height()));
                        // Copied row by row because a QImage may pad its lines, whereas the buffer
                        // for the writer is packed. At 1920 x 1080 a row has 7680 bytes and the
                        // frame 8294400.
                        for (int y = 0; y < image.height(); ++y)
                            std::memcpy(frameBytes.data() + row * size_t(y), image.constScanLine(y), row);
                        // Stamped with actual, the position reported with the picture; videoPos
                        // already points to the next frame here.
                        if (!hrCheck(writer.WriteSample(streamV, frameBytes.data(), frameBytes.size(),
                                                        actual - FPosition_Start, frameDuration) == DShow::S_OK,
                                     QStringLiteral("sinkWriter.WriteSample(streamIndex_V, pSample)"),
                                     writer.LastError()))
                            FUserBreak = true;
                        else
                            manager->SetPlayPosition(videoPos);
                        ProgressBar_Video->setValue(int(
                            std::lround(std::clamp(double(videoPos - FPosition_Start) / duration, 0.0, 1.0) * 1000)));
                        Label_Video_Infos->setText(infoText(videoPos, FFrames, QStringLiteral("Frame: ")));
                        // Read again after each frame, so the preview can be switched on or off
                        // during the run.
                        if (FSource) FSource->SetPresentRenderedFrames(CheckBox_Preview->isChecked());
                    }
                }
                if (stepped && !FUserBreak) {
                    const int64_t now = avExportNowMS();
                    // At least 1 ms, like the pass time below, which is used as a divisor for the
                    // speed.
                    const int64_t elapsed = std::max<int64_t>(1, now - startTick);
                    const int64_t pass = std::max<int64_t>(1, now - lastTick);
                    lastTick = now;
                    const double progress = withVideo ? double(videoPos - FPosition_Start) / duration
                                                      : double(audioPos - FPosition_Start) / duration;
                    // Extrapolates from the share done: 30000 ms for a quarter of the area gives
                    // 120000 in total and 90000 remaining. With no progress yet it shows 0 instead
                    // of dividing by it.
                    const int64_t remaining =
                        progress > 0 ? std::max<int64_t>(0, int64_t(std::llround(double(elapsed) / progress)) - elapsed)
                                     : 0;
                    Label_CurrentAction->setText(QStringLiteral("Time needed: ") + MSToTimeStr(elapsed) +
                                                 QStringLiteral("   ...remaining: ") + MSToTimeStr(remaining) +
                                                 QStringLiteral("   Speed (FPS): ") +
                                                 QString::number(1000.0 / double(pass), 'f', 1));
                }
            } catch (...) {
                // An exception is reported but does not raise FUserBreak. As stepped lives outside
                // the try block, the loop goes on if a stream had already begun its step.
                Informations(QStringLiteral(" Exception: ") + ExceptionText(std::current_exception()));
            }
            anyStep = anyStep || stepped;
            DoProcessMessages(true);
            // Checked after the messages are pumped, so that a cancel among them takes effect
            // before the next block or frame.
            CheckForUserBreak();
            if (!stepped || FUserBreak) break;
        }
    }

    // Finalize.
    if (ok) {
        Label_CurrentAction->setText(QStringLiteral("Finalizing..."));
        // Also reached after a cancel or a failed write, so a file that was begun gets closed; a
        // failed set-up skips it. A failure here turns an otherwise complete run into a break.
        if (!hrCheck(writer.Finalize() == DShow::S_OK, QStringLiteral("sinkWriter.Finalize()"), writer.LastError()))
            FUserBreak = true;
    }
    Label_Audio_Infos->clear();
    Label_Video_Infos->clear();
    if (FUserBreak) {
        ProgressBar_Audio->setValue(0);
        ProgressBar_Video->setValue(0);
        Informations(QStringLiteral(" break!"));
    } else {
        ProgressBar_Audio->setValue(1000);
        ProgressBar_Video->setValue(1000);
        Informations(QStringLiteral(" FINISHED OK"));
    }
    SetInfoHighlight(0);
}
