#pragma once
// "Export to audio-/video file [Legacy]...": the window "Audio / Video
// export..." of the legacy export. The operator chooses one of seven
// techniques (AVI 1.0, AVI 2.0, WMV, WMA, MPG, MP3, WAV), the target file,
// the area, the video settings (size, alignment, frame rate, source format,
// encoder and its output-stream configuration, quality and key-frame
// interval) and the audio settings (encoder and stream configuration,
// buffer, format). The encoder, muxer and file-sink lists come from the
// media library's elements and live in the dialog object, so that they are
// found once per program run. Every choice is kept in the global INI
// section "AVI_Trackbouncing", read when the window opens and written when
// it closes. "GO..." runs the export: the marked area rendered frame by
// frame and mixed block by block on the main thread into the file of the
// chosen technique (Export_LegacyAudioVideo_Run.cpp).
//
// Main thread only.

#include "export/Export_AVExportForm.h"
#include "export/Export_LegacyAudioVideo_Lists.h"
#include "export/Export_toAudioVideoFile_Source.h"
#include "platform/media/PlatformMedia.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <FAudio.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QImage;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class TMehrSpurControl;
class TQMXOpenDialog;
class TTrackbounceToAVIDialog;

namespace DShow {
struct TDSExportWaveFormat;
class TQMX_mirevoStreamingSourceFilter;
class TLegacyExportGraph;
}  // namespace DShow
class TAVI1Writer;

// The techniques, numbered as the INI key "Teqnique" stores them.
enum TLegacyTechnique { ltVfW = 0, ltDS_AVI = 1, ltDS_WMV = 2, ltDS_WMA = 3, ltDS_MPG = 4, ltDS_MP3 = 5, ltDS_WAV = 6 };

// The Direct3D 9 layout of a source format (DXGI number) for the streaming
// source, and the exported audio format as the source takes it.
int LegacyD3D9OfDxgi(int Dxgi);
DShow::TDSExportWaveFormat LegacyExportWaveFormat(const FAudioWaveFormatExtensible& Format);
// The browse dialog's filter: the technique's files, then the media files.
QString LegacyBrowseFilter(TLegacyTechnique Technique);
// The frame rate of a typed text ("." as decimal separator): clamped to 0.01
// to 100; Current for a text that does not read.
double LegacyExportFrameRate(const QString& Text, double Current);
// The status lines of a capture cycle: time needed and remaining (Fraction
// of the leading stream done), the cycle's speed, the bytes written in Kbytes
// (64-bit totals) and the cycle's error notes.
QString LegacyExportStatusText(int64_t ElapsedMS, double Fraction, int64_t CycleMS, int64_t VideoBytes,
                               int64_t AudioBytes, const QString& Extra);
// Hands a frame to the export pipeline through Deliver: an exception counts
// as a failed delivery (E_UNEXPECTED) and its text goes to Line.
DShow::HRESULT LegacyExportDeliverFrame(const std::function<DShow::HRESULT()>& Deliver, QString& Line);
// Fills one mixer block: FillOnce is asked again until the block filled or
// 10 s passed since the first try (NowMS) or GiveUp answers true. False: the
// block did not fill and must not be written.
bool LegacyExportFillBlock(const std::function<bool()>& FillOnce, const std::function<int64_t()>& NowMS,
                           const std::function<bool()>& GiveUp);

// The block align of an encoder's chosen output format: a caps text's fixed
// "block_align" (0 none).
int LegacyExportEncoderBlockAlign(const QString& Caps);
// Bytes rounded down to whole encoder blocks of EncoderAlign frames of
// FrameAlign bytes, at least one block; Bytes as they are for an
// EncoderAlign up to 1.
int64_t LegacyExportEncoderBlockBytes(int64_t Bytes, int EncoderAlign, int FrameAlign);
// The export pipeline's log: the log folder + "/" + the program name +
// "_AVExport_DSFiltergraph_log.txt" ("" before the data folders exist).
QString LegacyExportGraphLogFile();
// Writes Lines into File as a whole (a failed write leaves the old file);
// false with Error.
bool LegacyExportWriteGraphLog(const QString& File, const QStringList& Lines, QString& Error);

// The video size of a size text (the first two numbers; Fallback without
// them), rounded up to the alignment 2^(Index + 1) when Align is set (Index
// below 0: 1).
QSize LegacyExportVideoSize(const QString& Text, bool Align, int AlignIndex, QSize Fallback);

class TForm_TrackbounceToAVI_DLG : public TAVExportForm {
public:
    TForm_TrackbounceToAVI_DLG(TMehrSpurControl* Control, std::unique_ptr<IAVExportFrameSource> Source,
                               QWidget* AOwner = nullptr);
    ~TForm_TrackbounceToAVI_DLG() override;

    void InitializeForm(TTrackbounceToAVIDialog* Dialog);
    // "GO...": one export run; returns when it finished, failed or stopped.
    void Button_OKClick() override;
    void Button_CANCELClick() override;
    void EnableSettingControls(bool Enable) override;
    void Button_Teqnique_Click();
    void CheckBox_IncludeExcludeVideoAudioClick();
    void AssignVideoSize();
    // The audio settings as WaveFormatEx_Used; with ApplyToMixer (a run) the
    // mixer takes the buffer, sample format and rate first.
    void PrepareAudioFormat(bool ApplyToMixer = false);
    void WriteSettings() override;

    TLegacyTechnique Technique() const;
    bool VideoIncluded() const;
    const FAudioWaveFormatExtensible& WaveFormatExUsed() const { return WaveFormatEx_Used; }

    // Controls of this window (named as the settings refer to them).
    QGroupBox* GroupBox_Filename = nullptr;
    QLineEdit* Edit_AVI_Filename = nullptr;
    QPushButton* Button_Browse_AVI_Filename = nullptr;
    QGroupBox* GroupBox_Technique = nullptr;
    QButtonGroup* TechniqueGroup = nullptr;
    std::array<QToolButton*, 7> Button_Teqnique{};
    QGroupBox* GroupBox_MPG_FileSinkFilter = nullptr;
    QComboBox* ComboBox_MuxerList = nullptr;
    QComboBox* ComboBox_FileSinkFilterlist = nullptr;
    QPushButton* Button_Config_Muxer = nullptr;
    QPushButton* Button_Config_FileSink = nullptr;
    QWidget* Panel_ASF_Video_Settings = nullptr;
    QComboBox* ComboBox_ASF_Video_Codec = nullptr;
    QLineEdit* MouseUpDownEdit_ASF_Video_Bitrate = nullptr;
    QComboBox* ComboBox_ASF_Video_Bitrate_Presets = nullptr;
    QLineEdit* MouseUpDownEdit_ASF_Video_Quality = nullptr;
    QComboBox* ComboBox_ASF_Video_Quality_Presets = nullptr;
    QWidget* Panel_Video_Common_Settings = nullptr;
    QWidget* Panel_DS_Video_Codec = nullptr;
    QComboBox* ComboBox_DS_VideoCodec = nullptr;
    QPushButton* Button_ConfigureVideoEncoder = nullptr;
    QWidget* Panel_DS_VideoStreamConfig = nullptr;
    QComboBox* ComboBox_DS_VideoStreamConfig = nullptr;
    QWidget* Panel_AMVideoCompression = nullptr;
    QLineEdit* MouseUpDownEdit_AMVideoCompression_Quality = nullptr;
    QComboBox* Combobox_AMVideoCompression_Quality_Presets = nullptr;
    QPushButton* Button_AMVideoCompression_Default_Quality = nullptr;
    QLineEdit* MouseUpDownEdit_AMVideoCompression_KeyframeInterval = nullptr;
    QComboBox* ComboBox_AMVideoCompression_KeyframeInterval_Presets = nullptr;
    QPushButton* Button_AMVideoCompression_Default_Keyframerate = nullptr;
    QLabel* Label_AudioBuffer = nullptr;
    QLabel* Label_AudioBufferMS = nullptr;
    QWidget* Panel_ASF_Audio_Settings = nullptr;
    QComboBox* ComboBox_ASF_Audio_Codec = nullptr;
    QWidget* Panel_DS_Audio_Codec = nullptr;
    QComboBox* ComboBox_DS_AudioCodec = nullptr;
    QPushButton* Button_ConfigureAudioEncoder = nullptr;
    QWidget* Panel_DS_AudioStreamConfig = nullptr;
    QComboBox* ComboBox_DS_AudioStreamConfig = nullptr;
    // "Log...": opens the export pipeline's log (hidden).
    QToolButton* SpeedButton_OpenLog_Graph = nullptr;
    TQMXOpenDialog* OpenDialog_AVI_Filename = nullptr;

    TTrackbounceToAVIDialog* FDialog = nullptr;

protected:
    void Closing(TGlobalMediaManager* Manager) override;
    // Becoming the active window shows the mixer's output format again.
    void changeEvent(QEvent* Event) override;

private:
    void BuildControls();
    QWidget* BuildAudioGroup();
    QWidget* BuildVideoGroup();
    void ConnectControls();
    // The run (Export_LegacyAudioVideo_Run.cpp), step by step.
    struct TLegacyRun;
    struct TLegacyRunCycle;
    void RunExport();
    void EndRun(TLegacyRun& R);
    void PrepareRunAudio(TLegacyRun& R);
    bool OpenRunOutput(TLegacyRun& R);
    bool StartRunLoop(TLegacyRun& R);
    void RunAudioStep(TLegacyRun& R, TLegacyRunCycle& C);
    bool MixRunAudioBlock(TLegacyRun& R, int64_t& Samples, int64_t& BytesOut);
    void WriteRunAudioBlock(TLegacyRun& R, TLegacyRunCycle& C, int64_t Samples, int64_t BytesOut);
    void WriteRunAudioToAVI1(TLegacyRun& R, TLegacyRunCycle& C, int64_t BytesOut, int64_t& Consumed, int64_t& Written,
                             int64_t& Encoded);
    void DeliverRunAudio(TLegacyRun& R, int64_t Samples, int64_t BytesOut, int64_t& Consumed, int64_t& Written);
    void RunVideoStep(TLegacyRun& R, TLegacyRunCycle& C);
    bool WaitRunFrame(TLegacyRun& R, QImage& Frame, int64_t& Actual);
    void DeliverRunFrame(TLegacyRun& R, TLegacyRunCycle& C, const QImage& Frame, int64_t Actual);
    bool WriteRunFrame(TLegacyRun& R, TLegacyRunCycle& C, const QImage& Image, int64_t Actual, int64_t& Written);
    void ShowRunStatus(const TLegacyRun& R, const TLegacyRunCycle& C);
    void FinishRun(TLegacyRun& R);
    void CheckUserBreak();
    void DoProcessMessages(bool Pump);
    void HighlightInfoLabel(int Mode);
    bool BuildGraph(bool Video, bool Audio);
    // A line of the pipeline's log (see TLegacyExportGraph::TLog).
    void AddToGraphLog(const QString& Text);
    void SpeedButton_OpenLog_GraphClick();
    std::vector<std::pair<QString, QString>> EncoderProperties(bool Video) const;
    void ApplyCodecLists();
    void ComboBox_DS_AudioCodecChange();
    void ComboBox_DS_VideoCodecChange();
    void ComboBox_DS_AudioStreamConfigChange();
    void ComboBox_DS_VideoStreamConfigChange();
    void ComboBox_MuxerListChange();
    void ComboBox_FileSinkFilterlistChange();
    void UpdateStreamConfigList(bool IsAudio);
    // "C": the filter chooser on the chosen encoder.
    void ShowPropertyPage_CategorizedFilter(QComboBox* Box);
    void UpdateVideoCompressionPanel();
    void UpdateWMCodecLists();
    void DefaultVideoCompression(bool Quality);
    void On_Audio_FormatChange();
    void SpeedButton_Audio_SetStereoDownmixingClick();
    void MouseUpDownEdit_FramerateChange();
    void Button_Browse_AVI_FilenameClick();
    void AdjustFileExtension();
    struct TRememberedIndexes;
    TRememberedIndexes RememberedIndexes();
    int* RememberedCodecIndex(bool IsAudio);
    int* RememberedFormatIndex(bool IsAudio);
    QString SelectedFactory(QComboBox* Box) const;

    std::unique_ptr<DShow::TQMX_mirevoStreamingSourceFilter> FStreamingSource;
    int FSourceSurfaceFormat = 0;
    FAudioWaveFormatExtensible WaveFormatEx_Used{};
    std::array<int, 6> VideoCompressOptions{};
    QString AVIAudioCompressorPreset;
    QString FHeldVideoEncoder, FHeldAudioEncoder;
    std::unique_ptr<DShow::TLegacyExportGraph> FGraph;
    std::unique_ptr<DShow::TQMX_mirevoStreamingSourceFilter> FRunSource;
    QStringList FGraphLog;
};

// The long-lived owner of the legacy export window and of its element
// lists (found once per program run).
class TTrackbounceToAVIDialog : public TAVExportFormOwner<TForm_TrackbounceToAVI_DLG> {
public:
    // Opens the window, modeless; false while one is open (or without a
    // project).
    bool Execute(TMehrSpurControl* Control, QWidget* Owner);
    // How often the element lists were searched (once per program run for
    // the file sinks, muxers and video encoders).
    int ScansOfSinksAndMuxers = 0;
    int ScansOfVideoEncoders = 0;

    TLegacyExportLists Lists;
    int ItemIndex_DSAudioFilters = 0, ItemIndex_DSVideoFilters = 0;
    int ItemIndex_DSVideoAVIFilters = 0, ItemIndex_DSVideoMPGFilters = 0;
    int ItemIndex_DSAudioAVIFilters = 0, ItemIndex_DSAudioMPGFilters = 0;
    int ItemIndex_DSAudioMP3Filters = 0, ItemIndex_DSAudioWAVFilters = 0;
    int FormatIndex_DSAudioAVIFilters = 0, FormatIndex_DSAudioMPGFilters = 0;
    int FormatIndex_DSAudioMP3Filters = 0, FormatIndex_DSAudioWAVFilters = 0;
    int FormatIndex_DSVideoAVIFilters = 0, FormatIndex_DSVideoMPGFilters = 0;
};
