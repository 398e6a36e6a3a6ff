#pragma once
// The frame that shows, for a media file or URL source, the filters the last
// graph build used and lets the user set preferred filters for the source,
// the splitter, the video decoder, an additional video filter and the audio
// decoder (held by the data object's media informator). The load-object and
// wave reference command editors host it.
//
// Main thread only.

#include "media/QMX_StreamingMEDIA_BaseClasses.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class TQMX_StreamingMediaDataObject;

class TFrame_QMX_DSFilterConfiguration_FileSource : public QWidget {
    Q_OBJECT

public:
    explicit TFrame_QMX_DSFilterConfiguration_FileSource(QWidget* AOwner = nullptr);
    ~TFrame_QMX_DSFilterConfiguration_FileSource() override;

    TQMX_StreamingMediaDataObject* Assigned_StreamingMediaData() const { return FAssigned_StreamingMediaData; }
    // Shows a data object (not owned) and refills the lists.
    void SetAssigned_StreamingMediaData(TQMX_StreamingMediaDataObject* Value);
    void UpdateAssignedData();

    QGroupBox* GroupBox_StreamingMediaFile_FilterSource = nullptr;
    QComboBox* ComboBox_StreamingMediaFile_FilterSource = nullptr;
    QComboBox* ComboBox_StreamingMediaFile_FilterSource_Second = nullptr;
    QWidget* Panel_VideoDecoders = nullptr;
    QComboBox* ComboBox_StreamingMediaFile_FilterVideo = nullptr;
    QComboBox* ComboBox_StreamingMediaFile_FilterVideo_Second = nullptr;
    QWidget* Panel_AudioDecoders = nullptr;
    QComboBox* ComboBox_StreamingMediaFile_FilterAudio = nullptr;
    QComboBox* ComboBox_StreamingMediaFile_FilterAudio_Second = nullptr;
    QPushButton* Button_CodecConfigDialog_Reader = nullptr;
    QPushButton* Button_CodecConfigDialog_Splitter = nullptr;
    QPushButton* Button_CodecConfigDialog_VideoDecoder0 = nullptr;
    QPushButton* Button_CodecConfigDialog_VideoDecoder1 = nullptr;
    QPushButton* Button_CodecConfigDialog_AudioDecoder0 = nullptr;
    QPushButton* Button_CodecConfigDialog_AudioDecoder1 = nullptr;
    QPushButton* Button_ResetFilterConfig = nullptr;
    QPushButton* Button_UpdateFilterConfig = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMediaFile_FiltersSource = nullptr;
    QCheckBox* CheckBox_Selected_ResetUpdate = nullptr;

    // The object of each entry of a box (enumerator index; -1 none, -2 reset).
    std::vector<int>& ObjectsOf(const QComboBox* Box);

    void ComboBox_StreamingMediaFile_FilterSourceSelect();
    void ComboBox_StreamingMediaFile_FilterSource_SecondSelect();
    void ComboBox_StreamingMediaFile_FilterVideoSelect();
    void ComboBox_StreamingMediaFile_FilterVideo_SecondSelect();
    void ComboBox_StreamingMediaFile_FilterAudioSelect();
    void ComboBox_StreamingMediaFile_FilterAudio_SecondSelect() {}
    void Button_ResetFilterConfigClick(QObject* Sender);
    void Button_CodecConfigDialog_VideoDecoder0Click();

private:
    // Stores the box's choice in the preferred configuration; true when it
    // changed.
    bool ApplyPreferredFilterSelection(TQMX_DShowFilterConfiguration* Configuration, QComboBox* ComboBox);
    void SelectHandler(TQMX_DShowFilterConfiguration* Configuration, QComboBox* ComboBox, bool S, bool A, bool V);

    TQMX_StreamingMediaDataObject* FAssigned_StreamingMediaData = nullptr;
    bool UpdatingData = false;
    std::vector<int> FObjects[6];
};
