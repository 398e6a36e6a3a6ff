#pragma once
// The editor of wave reference commands: the audio file and its stream,
// play-from and play-to positions, playback rate, fades, master volume, the
// waveplayer volumes, the channel mixer and the preferred filters. The form
// works on a full copy of the command's streaming-media data object; the
// transfer compares the copy with each target command field by field and
// writes only what differs, under the dialog's undo step.

#include "editors/CustomCommandEditor_DLG.h"

#include <QString>

#include <cstdint>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class TFrame_QMX_DSFilterConfiguration_FileSource;
class TForm_WaveReferenceCommandEditor;
class TMouseUpDownEdit;
class TQMX_StreamingMediaDataObject;
class TWaveReferenceCommand;

class TWaveReferenceCommand;
class TForm_WaveReferenceCommandEditor;

class TWaveReferenceCommandEditor
    : public TCommandEditorOf<TCustomCommandEditor, TWaveReferenceCommand, TForm_WaveReferenceCommandEditor> {
public:
    void UpdateFormFromCommand() override;
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;

private:
    TForm_WaveReferenceCommandEditor* WaveReferenceForm() const { return Form(); }
};

class TForm_WaveReferenceCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT

public:
    explicit TForm_WaveReferenceCommandEditor(QWidget* AOwner = nullptr);
    ~TForm_WaveReferenceCommandEditor() override;

    void Alles_Anzeigen(QObject* Sender) override;
    // The wave reference shown (null for another command).
    TWaveReferenceCommand* WaveReferenceCommand() const;
    // Replaces the working copy with a full copy of Data.
    void CopyStreamingMediaData(TQMX_StreamingMediaDataObject* Data);

    // ---- handlers (public for tests) -------------------------------------
    void Edit_WaveFileExit();
    void Button_BrowseWaveFileClick();
    void ListBox_AudioStreamIDClick();
    void Edit_FadeINExit();
    void Edit_FadeOutExit();
    void MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit();
    void MouseUpDownEdit_StreamingMedia_PlaybackRateExit();
    void MouseUpDownEdit_StreamingMedia_PlayfromPositionExit();
    void MouseUpDownEdit_StreamingMedia_PlayToPositionExit();

    // ---- value fields -------------------------------------------------------
    QString WaveDateiName;
    int64_t FadeIn = 0;
    int64_t FadeOut = 0;
    // The edited copy of the command's data object; null until the first copy.
    std::unique_ptr<TQMX_StreamingMediaDataObject> New_StreamingMediaData;
    // -1 asks the display pass to fill the source edit and the codec frame again.
    int SourcePageTag = -1;

    // ---- controls: Source -----------------------------------------------------
    QWidget* TabSheet_streaminMEDIA_Source = nullptr;
    QGroupBox* GroupBox_StreaminMediaSource_FileName = nullptr;
    QLineEdit* Edit_StreamingMediaSource_File = nullptr;
    QPushButton* Button_StreamingMediaSource_File_Browse = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_Source_File = nullptr;
    QGroupBox* GroupBox_StreamingMedia_Settings_Video = nullptr;
    QCheckBox* CheckBox_Selected_VideoStreamID = nullptr;
    QListWidget* ListBox_VideoStreamID = nullptr;
    QGroupBox* GroupBox_StreamingMedia_Settings_Audio = nullptr;
    QCheckBox* CheckBox_Selected_AudioStreamID = nullptr;
    QListWidget* ListBox_AudioStreamID = nullptr;

    // ---- controls: Output -------------------------------------------------------
    QWidget* TabSheet_streamingMediaFile_Audio = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_AudioMasterVolume = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_AudioMasterVolume = nullptr;
    QCheckBox* CheckBox_Selected_WaveplayerAssignment = nullptr;
    QTableWidget* StringGrid_WaveplayerAssignment = nullptr;
    QCheckBox* CheckBox_Selected_AudioChannelMixer = nullptr;
    QPushButton* SpeedButton_AudioChannelMixer_OneToOne = nullptr;
    QPushButton* SpeedButton_AudioChannelMixer_DownMix_Stereo_Default = nullptr;
    QTableWidget* StringGrid_AudioChannelMixer = nullptr;

    // ---- controls: Playback -----------------------------------------------------
    QWidget* TabSheet_streamingMEDIA_PLaybackSettings = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_PlayfromPosition = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlayfromPosition = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_PlayToPosition = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlayToPosition = nullptr;
    QLineEdit* Edit_FadeIN = nullptr;
    QCheckBox* CheckBox_Selected_FadeIn = nullptr;
    QLineEdit* Edit_FadeOut = nullptr;
    QCheckBox* CheckBox_Selected_FadeOut = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_PlaybackRate = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlaybackRate = nullptr;

    // ---- controls: Codecs -------------------------------------------------------
    QWidget* PageControl_StreamingMediaFile_FilterSettings = nullptr;
    TFrame_QMX_DSFilterConfiguration_FileSource* Frame_QMX_DSFilterConfiguration_FileSource = nullptr;

private:
    // The media manager listed the copy when it was made (and frees it at
    // its own end).
    bool FStreamingMediaCopyListed = false;
};
