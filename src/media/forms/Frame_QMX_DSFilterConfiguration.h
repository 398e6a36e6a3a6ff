#pragma once
// The frame that edits one filter configuration of a media command: which
// filter of its category (a capture device, a crossbar, an additional video
// filter), its preferred video input and output pins, the output pin's
// format and the stream-configuration values (source size, output size,
// frame time). The load-object command editor hosts three of them; each
// change is reported to the hosting editor as an undo step.
//
// Main thread only.

#include "media/QMX_StreamingMEDIA_BaseClasses.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TCustomCommandEditor;
class TMouseUpDownEdit;

class TFrame_QMX_DSFilterConfiguration : public QWidget {
    Q_OBJECT

public:
    explicit TFrame_QMX_DSFilterConfiguration(QWidget* AOwner = nullptr);
    ~TFrame_QMX_DSFilterConfiguration() override;

    TQMX_DShowFilterConfiguration* Assigned_Configuration() const { return FAssigned_Configuration; }
    // Shows a configuration (not owned); nothing is rebuilt when it is the
    // one shown with the same category and filter.
    void SetAssigned_Configuration(TQMX_DShowFilterConfiguration* Value);
    // A full refresh, also for the configuration already shown.
    void Update_Assigned_Configuration(TQMX_DShowFilterConfiguration* aConfiguration);
    TCustomCommandEditor* Assigned_Editor() const { return FAssigned_Editor; }
    void SetAssigned_Editor(TCustomCommandEditor* Value) { FAssigned_Editor = Value; }
    // What "S" (Button_CodecConfigDialog_Capture) does: the hosting editor's
    // handler in place of the frame's own note that the filter has no
    // property pages (null: the note again).
    void SetCodecConfigDialogHandler(std::function<void()> Handler);

    QGroupBox* GroupBox_Filter = nullptr;
    QCheckBox* CheckBox_Selected_Configuration = nullptr;
    QPushButton* Button_ClearFilter = nullptr;
    QComboBox* ComboBox_Filter = nullptr;
    QPushButton* Button_CodecConfigDialog_Capture = nullptr;
    QGroupBox* GroupBox_PreferredVideoInputPin = nullptr;
    QComboBox* ComboBox_PreferredVideoInputPin = nullptr;
    QGroupBox* GroupBox_PreferredVideoOutputPin = nullptr;
    QComboBox* ComboBox_PreferredVideoOutputPin = nullptr;
    QGroupBox* GroupBox_PreferredVideoOutputPin_Mediaformat = nullptr;
    QComboBox* ComboBox_PreferredVideoOutPin_MediaFormatIndex = nullptr;
    QGroupBox* GroupBox_PreferredVideoOutputPin_StreamConfig = nullptr;
    QLabel* Label_VideoOutput_StreamConfig_InputSizeMin = nullptr;
    QLabel* Label_VideoOutput_StreamConfig_InputSizeMax = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY = nullptr;
    QLabel* Label_VideoOutput_StreamConfig_OutputSizeMin = nullptr;
    QLabel* Label_VideoOutput_StreamConfig_OutputSizeMax = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY = nullptr;
    QLabel* Label_VideoOutput_StreamConfig_FrameSpeedMin = nullptr;
    QLabel* Label_VideoOutput_StreamConfig_FrameSpeedMax = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed = nullptr;

    // The object (filter, pin or format index) of each box's entries.
    std::vector<int> FilterObjects, InputPinObjects, OutputPinObjects, FormatObjects;
    // The enumerator over the configuration's category (null until first used).
    const DShow::TDSFilterEnumerator* DevEnum() const { return FDevEnum.get(); }

    void ComboBox_FilterClick();
    void ComboBox_PreferredVideoInputPinClick();
    void ComboBox_PreferredVideoOutputPinClick();
    void ComboBox_PreferredVideoOutPin_MediaFormatIndexClick();
    void Button_ClearFilterClick();
    void MouseUpDownEdit_VideoOutput_StreamConfig_Exit(QObject* Sender);

private:
    void UpdateMediaFormatList();
    void UpdateStreamConfigControls();
    // Finds the configuration's category (by index and name, class or name)
    // and selects it in the enumerator; false when there is none.
    bool SelectConfigurationCategory();
    void AddConfigurationPinsToBoxes(const QUuid& MajorType);
    // Undo bracket around a change, reported to the hosting editor.
    void ReportChange(const QString& Text, bool Before);
    void ShowNoPropertyPages();

    TQMX_DShowFilterConfiguration* FAssigned_Configuration = nullptr;
    int FLastCategoryIndex = -2;
    int FLastFilterIntex = -2;
    bool FUpdateConfiguration = false;
    std::unique_ptr<DShow::TDSFilterEnumerator> FDevEnum;
    TVideoStreamConfigCaps VideoOutStreamConfigCaps;
    DShow::TDSMediaType VideoOutMediatype;
    TCustomCommandEditor* FAssigned_Editor = nullptr;
    std::function<void()> FCodecConfigDialogHandler;
};
