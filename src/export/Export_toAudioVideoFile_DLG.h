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

#include "export/Export_AVExportForm.h"
#include "export/Export_toAudioVideoFile_Formats.h"
#include "export/Export_toAudioVideoFile_Source.h"

#include <QDialog>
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

class TForm_Export_toAudioVideoFile_DLG : public TAVExportForm {
public:
    TForm_Export_toAudioVideoFile_DLG(TMehrSpurControl* Control, std::unique_ptr<IAVExportFrameSource> Source,
                                      QWidget* AOwner = nullptr);
    ~TForm_Export_toAudioVideoFile_DLG() override;

    // The export run ("GO...").
    void Button_OKClick() override;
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
    void Button_CANCELClick() override;
    // The settings' controls on or off (Preview stays on).
    void EnableSettingControls(bool Enable) override;
    // Presets by base name (saved into the preset folder) or by the file
    // found in the list.
    void Preset_Save(const QString& BaseName);
    void Preset_LoadFile(const QString& FileName, const QString& BaseName);
    void Presets_Load();
    void ComboBox_PresetsSelect(int Index);
    // Area, video size and, with Wait, a ready screen.
    void AssignVideoSize(bool Wait);
    // The global INI section.
    void ReadSettings();
    void WriteSettings() override;

    // The audio caps the last run declared to the writer.
    QString LastAudioCaps() const { return FLastAudioCaps; }

    // Controls of this window (named as the operator's settings keys refer
    // to them).
    QLabel* Label_Combination = nullptr;
    QGroupBox* GroupBox_FileName = nullptr;
    QLineEdit* Edit_Filename = nullptr;
    QPushButton* Button_Browse_Filename = nullptr;
    QComboBox* ComboBox_FileExtension = nullptr;
    QCheckBox* scCheckBox_Video_Flip = nullptr;
    QComboBox* ComboBox_VideoCodec = nullptr;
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
    QCheckBox* CheckBox_EnableLastBitEncoding = nullptr;
    QComboBox* ComboBox_AudioCodec = nullptr;
    QWidget* Panel_Audio_Codec_Configuration = nullptr;
    QLineEdit* MouseUpDownEdit_Audio_Bitrate = nullptr;
    QComboBox* ComboBox_Audio_Bitrate_Presets = nullptr;
    QComboBox* ComboBox_AudioOutputMediatypes = nullptr;
    QCheckBox* scCheckBox_Audio_MF_MT_FIXED_SIZE_SAMPLES = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* Button_Presets_Save = nullptr;
    QComboBox* ComboBox_Presets = nullptr;
    TQMXOpenDialog* OpenDialog_Filename = nullptr;
    TQMXSaveDialog* SaveDialog_Presets = nullptr;

    TExport_toAudioVideoFile_Dialog* FDialog = nullptr;

protected:
    void Closing(TGlobalMediaManager* Manager) override;

private:
    void BuildControls();
    QWidget* BuildVideoGroup();
    QWidget* BuildAudioGroup();
    void ConnectControls();
    void FillLists();
    void IncludeExcludeClick();
    void SetInfoHighlight(int Which);
    bool CheckForUserBreak();
    void DoProcessMessages(bool Pump);
    void On_Audio_FormatChange();
    void SpeedButton_Audio_SetStereoDownmixingClick();
    void FramerateChange();
    void Button_Browse_FilenameClick();
    void Button_Presets_SaveClick();
    void ApplyFps(double Fps);
    void SelectByText(QComboBox* Box, const QString& Text, int Default);
    bool hrCheck(bool Ok, const QString& Step, const QString& Error);
    bool AddAudioStream(TWaveMixer* mixer, DShow::TSinkWriter& writer, const QString& audioCodecName, int& streamA,
                        FAudioWaveFormatExtensible& used, std::vector<uint8_t>& waveData,
                        std::vector<uint8_t>& mixingData);
    bool AddVideoStream(DShow::TSinkWriter& writer, const QString& videoCodecName, int& streamV);
    void RunExport();

    int FVideoSourceSurfaceFormat = 87;
    QString FLastAudioCaps;
    std::vector<TAVExportAudioOutputType> FAudioMediaTypesArray;
    int64_t FNextProcessMessages = 0;
};

class TExport_toAudioVideoFile_Dialog : public TAVExportFormOwner<TForm_Export_toAudioVideoFile_DLG> {
public:
    // Opens the window for Control, modeless; false while one is open (or
    // without a project).
    bool Execute(TMehrSpurControl* Control, QWidget* Owner);

    // Makes the frame source of each window (unset: the program's renderer).
    std::function<std::unique_ptr<IAVExportFrameSource>()> MakeSource;
};
