#pragma once
// "Audio / Video export...": the window in which the operator chooses the
// output file, video and audio formats and the export area, and the run
// ("GO...") that renders the area frame by frame and mixes it block by block
// on the main thread into one audio/video file through the sink writer.
// While the window is open the visual output is enabled; the timeline's
// marked area is the export area. Settings live in the global INI section
// "Export_AudioVideoFile" and in preset files.
//
// Main thread only.

#include "export/Export_toAudioVideoFile_Formats.h"
#include "export/Export_toAudioVideoFile_Source.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>

#include <FAudio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QWidget;
class TMehrSpurControl;
class TQMXSaveDialog;
class TQMXOpenDialog;
class TExport_toAudioVideoFile_Dialog;

// Fills one mixer block: FillOnce is asked again until it reports a full
// block or GiveUp answers true. True when the block filled; a block that
// did not is not written.
bool AVExportFillMixerBlock(const std::function<bool()>& FillOnce, const std::function<bool()>& GiveUp);

class TWaveMixer;
namespace DShow {
class TSinkWriter;
}

class TForm_Export_toAudioVideoFile_DLG : public QDialog {
public:
    TForm_Export_toAudioVideoFile_DLG(TMehrSpurControl* Control, std::unique_ptr<IAVExportFrameSource> Source,
                                      QWidget* AOwner = nullptr);
    ~TForm_Export_toAudioVideoFile_DLG() override;

    // The export run ("GO...").
    void Button_OKClick();
    // The codec names chosen (a default when none is), the file name the run
    // writes (the extension chosen or fitting the codec) and why its
    // container refuses the codecs (empty when it takes them).
    QString VideoCodecName() const;
    QString AudioCodecName() const;
    QString OutputFileName() const;
    QString CombinationRefusal() const;
    // Shows the refusal above the buttons, hides the line without one.
    void ShowCombinationCheck();
    // Rebuilds the encoder output types of the chosen audio codec in
    // ComboBox_AudioOutputMediatypes (the first selected).
    void GetConfigurationsAvailable_Audio();
    // The video's default size: the output window's client size.
    QSize OutputClientSize() const;
    void Button_CANCELClick();
    // The info list: see AddToInformations; Informations adds a new first
    // line.
    void AddToInformations(const QString& Text, bool Clear);
    void Informations(const QString& Text) { AddToInformations(QStringLiteral("\r\n") + Text, false); }
    // Presets by base name (saved into the preset folder) or by the file
    // found in the list.
    void Preset_Save(const QString& BaseName);
    void Preset_LoadFile(const QString& FileName, const QString& BaseName);
    void Presets_Load();
    void ComboBox_PresetsSelect(int Index);
    // Area, video size and, with Wait, a ready screen.
    void AssignVideoSize(bool Wait);
    void UpdateAreaFromTimeline();
    // The global INI section.
    void ReadSettings();
    void WriteSettings();

    bool IsProcessing() const { return FIsProcessing; }
    bool UserBreak() const { return FUserBreak; }
    QRect VideoRect() const { return FVideoRect; }
    double VideoFPS() const { return FVideoFPS; }
    int64_t PositionStart() const { return FPosition_Start; }
    int64_t PositionStop() const { return FPosition_Stop; }
    // The file the last run wrote (after the extension rule).
    QString LastFileName() const { return FLastFileName; }
    // The audio caps the last run declared to the writer.
    QString LastAudioCaps() const { return FLastAudioCaps; }
    int FramesWritten() const { return FFrames; }
    int BlocksWritten() const { return FBlocks; }

    // Controls (named as the operator's settings keys refer to them).
    QLabel* Label_CurrentAction = nullptr;
    QLabel* Label_Combination = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_CANCEL = nullptr;
    QGroupBox* GroupBox_FileName = nullptr;
    QLineEdit* Edit_Filename = nullptr;
    QPushButton* Button_Browse_Filename = nullptr;
    QComboBox* ComboBox_FileExtension = nullptr;
    QGroupBox* GroupBox_VideoSettings = nullptr;
    QCheckBox* CheckBox_IncludeVideo = nullptr;
    QCheckBox* CheckBox_Preview = nullptr;
    QCheckBox* CheckBox_StretchToExtents = nullptr;
    QCheckBox* CheckBox_PreferBackbuffer = nullptr;
    QCheckBox* CheckBox_ContentOnly = nullptr;
    QCheckBox* scCheckBox_Video_Flip = nullptr;
    QWidget* Panel_VideoSettings = nullptr;
    QComboBox* ComboBox_VideoCodec = nullptr;
    QComboBox* ComboBox_VideoSize = nullptr;
    QCheckBox* CheckBox_AlignVideoSize = nullptr;
    QComboBox* ComboBox_SizeAlignValue = nullptr;
    QPushButton* Button_ActivateSize = nullptr;
    QComboBox* ComboBox_Video_FPS_Presets = nullptr;
    QLineEdit* MouseUpDownEdit_Framerate = nullptr;
    QComboBox* ComboBox_SourceFormat = nullptr;
    QWidget* Panel_Video_Codec_Configuration = nullptr;
    QLineEdit* MouseUpDownEdit_Video_Bitrate = nullptr;
    QComboBox* ComboBox_Video_Bitrate_Presets = nullptr;
    QCheckBox* scCheckBox_Video_MF_MT_ALL_SAMPLES_INDEPENDENT = nullptr;
    QCheckBox* scCheckBox_Video_MF_MT_FIXED_SIZE_SAMPLES = nullptr;
    QCheckBox* scCheckBox_Video_Processing = nullptr;
    QCheckBox* scCheckBox_Video_EnhancedProcessing = nullptr;
    QCheckBox* scCheckBox_Video_HardwareTransforms = nullptr;
    QCheckBox* scCheckBox_Video_DXVA_disable = nullptr;
    QCheckBox* scCheckBox_MF_LowLatency = nullptr;
    QCheckBox* scCheckBox_Video_D3D_Manager = nullptr;
    QCheckBox* scCheckBox_Video_D3D_optional = nullptr;
    QCheckBox* scCheckBox_Video_VRAM_Transfer = nullptr;
    QLabel* Label_Video_Infos = nullptr;
    QGroupBox* GroupBox_AudioSettings = nullptr;
    QCheckBox* CheckBox_IncludeAudio = nullptr;
    QCheckBox* CheckBox_AdjustAudioSettings = nullptr;
    QPushButton* SpeedButton_Audio_ProjectSettings_Infos = nullptr;
    QPushButton* SpeedButton_Audio_SetStereoDownmixing = nullptr;
    QLineEdit* MouseUpDownEdit_AudioBufferSize = nullptr;
    QComboBox* ComboBox_AudioBufferSize_Presets = nullptr;
    QCheckBox* CheckBox_EnableLastBitEncoding = nullptr;
    QWidget* Panel_AudioSettings = nullptr;
    QComboBox* ComboBox_AudioCodec = nullptr;
    QLabel* Label_Audio_Infos = nullptr;
    QWidget* Panel_Audio_DownmixSettings = nullptr;
    QComboBox* ComboBox_Audio_ChannelMixingMode = nullptr;
    QComboBox* ComboBox_Audio_ChannelDownMixingMode = nullptr;
    QComboBox* ComboBox_Audio_SampleFormat = nullptr;
    QComboBox* ComboBox_Audio_Samplerate_Presets = nullptr;
    QLineEdit* MouseUpDownEdit_Audio_Samplerate = nullptr;
    QWidget* Panel_Audio_Codec_Configuration = nullptr;
    QLineEdit* MouseUpDownEdit_Audio_Bitrate = nullptr;
    QComboBox* ComboBox_Audio_Bitrate_Presets = nullptr;
    QComboBox* ComboBox_AudioOutputMediatypes = nullptr;
    QCheckBox* scCheckBox_Audio_MF_MT_FIXED_SIZE_SAMPLES = nullptr;
    QGroupBox* GroupBox_Area = nullptr;
    QLineEdit* MouseUpDownEdit_Area_From = nullptr;
    QLineEdit* MouseUpDownEdit_Area_To = nullptr;
    QLineEdit* MouseUpDownEdit_Area_Length = nullptr;
    QCheckBox* CheckBox_RestoreAreaAfterwards = nullptr;
    QListWidget* ListBox_EscapeInfo = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* Button_Presets_Save = nullptr;
    QComboBox* ComboBox_Presets = nullptr;
    QProgressBar* ProgressBar_Audio = nullptr;
    QProgressBar* ProgressBar_Video = nullptr;
    TQMXOpenDialog* OpenDialog_Filename = nullptr;
    TQMXSaveDialog* SaveDialog_Presets = nullptr;

    TExport_toAudioVideoFile_Dialog* FDialog = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void BuildControls();
    QWidget* BuildVideoGroup();
    QWidget* BuildAudioGroup();
    void ConnectControls();
    void FillLists();
    void IncludeExcludeClick();
    void EnableControls(bool Value);
    void SetInfoHighlight(int Which);
    bool CheckForUserBreak();
    void DoProcessMessages(bool Pump);
    void On_Audio_FormatChange();
    void SpeedButton_Audio_SetStereoDownmixingClick();
    void FramerateChange();
    void Button_Browse_FilenameClick();
    void Button_Presets_SaveClick();
    void AreaEdited(QLineEdit* Edit);
    void ApplyFps(double Fps);
    void SelectByText(QComboBox* Box, const QString& Text, int Default);
    bool hrCheck(bool Ok, const QString& Step, const QString& Error);
    bool AddAudioStream(TWaveMixer* mixer, DShow::TSinkWriter& writer, const QString& audioCodecName, int& streamA,
                        FAudioWaveFormatExtensible& used, std::vector<uint8_t>& waveData,
                        std::vector<uint8_t>& mixingData);
    bool AddVideoStream(DShow::TSinkWriter& writer, const QString& videoCodecName, int& streamV);
    bool AskOverwrite(const QString& FileName);
    void RunExport();
    QString TimeText(int64_t Position) const;

    // The tab may close (or the main window go) before the window.
    QPointer<TMehrSpurControl> FControl;
    std::unique_ptr<IAVExportFrameSource> FSource;
    bool FIsProcessing = false;
    bool FUserBreak = false;
    bool FAssignVideoSize_Rekursion = false;
    bool FIsInitializing = false;
    bool FOnAudioFormatChange_Rekursion = false;
    int64_t FPosition_Start = 0;
    int64_t FPosition_Stop = 0;
    int64_t FPosition_Duration = 0;
    int64_t FMerker_AreaStart = 0;
    int64_t FMerker_AreaStop = 0;
    int FMerker_AudioChannelMixingMode = 0;
    double FVideoFPS = 25.0;
    QRect FVideoRect;
    int FVideoSourceSurfaceFormat = 87;
    QString FLastInfoText;
    QString FLastFileName;
    QString FLastAudioCaps;
    std::vector<TAVExportAudioOutputType> FAudioMediaTypesArray;
    int FFrames = 0;
    int FBlocks = 0;
    int64_t FNextProcessMessages = 0;
};

class TExport_toAudioVideoFile_Dialog {
public:
    TExport_toAudioVideoFile_Dialog() = default;
    ~TExport_toAudioVideoFile_Dialog();
    TExport_toAudioVideoFile_Dialog(const TExport_toAudioVideoFile_Dialog&) = delete;
    TExport_toAudioVideoFile_Dialog& operator=(const TExport_toAudioVideoFile_Dialog&) = delete;

    // Opens the window for Control, modeless; false while one is open (or
    // without a project).
    bool Execute(TMehrSpurControl* Control, QWidget* Owner);
    // The open window, or null.
    TForm_Export_toAudioVideoFile_DLG* Form() const { return FForm; }
    void FormGone() { FForm = nullptr; }

    // Makes the frame source of each window (unset: the program's renderer).
    std::function<std::unique_ptr<IAVExportFrameSource>()> MakeSource;

private:
    TForm_Export_toAudioVideoFile_DLG* FForm = nullptr;
};
