#pragma once
// The project settings dialog: shows and edits the transport settings object
// of the project in the active tab, lists the files and command lists the
// project uses and copies the used files into another folder.
//
// Modeless and stay-on-top. Changes reach the settings object only through
// "Set", "OK" or Enter in the waveplayer grid; an apply is all or nothing.

#include "foundation/forms/Form_ZELDialog.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class TMehrSpurProjekt;
class TProjektSettingsClass;
class TProjektSettingsDialog;

class TForm_ProjektSettingsDialog : public TFormZELDialog {
public:
    explicit TForm_ProjektSettingsDialog(QWidget* AOwner);
    ~TForm_ProjektSettingsDialog() override;

    void IdleAction(QObject* Sender, int64_t IdleTime) override;

    // Fills the controls from Settings (of the media manager's current
    // project) and shows the page whose caption contains FrontPage.
    void Fill(TProjektSettingsClass* Settings, const QString& FrontPage);
    // Writes every control into the settings object and activates it; false
    // (nothing written) when a value is refused.
    bool ApplySettings();
    // Copies every file of the files list below the chosen folder.
    void CopyProject();
    void DialogRefocused();

    // The lowest and highest sample rate the wave mixer is given.
    static constexpr int MinSampleRate = 8000;
    static constexpr int MaxSampleRate = 384000;

    // Asks for the destination folder of "Copy project..."; empty: cancelled.
    std::function<QString()> ChooseDestinationFolder;
    // The dialog's message boxes (text, caption, flags, time-out; the answer).
    std::function<int(const QString&, const QString&, int, int)> MessageBox;

    TProjektSettingsDialog* AssignedProjektSettingsDialog = nullptr;
    bool Executing = false;

    QTabWidget* PageControl_ProjectSettings = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Set = nullptr;
    // Clock
    QRadioButton* RadioButton_SyncToSoundCard = nullptr;
    QRadioButton* RadioButton_SyncToPCClock = nullptr;
    QLineEdit* MouseUpDownEdit_TotalLength = nullptr;
    QLineEdit* MouseUpDownEdit_Clock_Speed_Minimum = nullptr;
    QLineEdit* MouseUpDownEdit_Clock_Speed_Maximum = nullptr;
    QComboBox* ComboBox_Clock_Speed_Presets = nullptr;
    QLineEdit* MouseUpDownEdit_Playbackrate_Backwards_Default = nullptr;
    QLineEdit* MouseUpDownEdit_Playbackrate_Vorwards_Slowmotion_Default = nullptr;
    // Sound
    QSpinBox* SpinEdit_NumOutputBuffers = nullptr;
    QSpinBox* SpinEdit_OutputBufferSize = nullptr;
    QSpinBox* SpinEdit_OutputBufferSizeMS = nullptr;
    QLineEdit* Edit_TotalBufferSize_WaveMixer = nullptr;
    QSpinBox* SpinEdit_Channels = nullptr;
    QButtonGroup* RadioGroup_Channels_Presets = nullptr;
    QLineEdit* MouseUpDownEdit_Samplerate = nullptr;
    QButtonGroup* RadioGroup_SampleRatePresets = nullptr;
    QButtonGroup* RadioGroup_BitsPerSample = nullptr;
    QTableWidget* scStringGrid_WaveplayerAssignment = nullptr;
    // Defaults
    QSpinBox* SpinEdit_mirevo_ACC_FadeTime = nullptr;
    QSpinBox* SpinEdit_mirevo_ACC_StandTime = nullptr;
    QLineEdit* Edit_mirevo_ACC_TimeTotal = nullptr;
    QCheckBox* CheckBox_mirevo_ACC_FitCommandLengthToVideo = nullptr;
    QSpinBox* SpinEdit_mirevo_ACC_FitCommandLengthToVideo_MaxLength = nullptr;
    QSlider* TrackBar_AutoFadeVolume = nullptr;
    QLineEdit* Edit_AutoVolumeLevelAnzeige = nullptr;
    QSpinBox* SpinEdit_AutoFadeDownStart = nullptr;
    QSpinBox* SpinEdit_AutoFadeDownEnd = nullptr;
    QSpinBox* SpinEdit_AutoFadeUpStart = nullptr;
    QSpinBox* SpinEdit_AutoFadeUpEnd = nullptr;
    // Information
    QPlainTextEdit* Memo_UsedFiles = nullptr;
    QTableWidget* StringGrid_UsedCommands = nullptr;
    QAction* Action_CopyProject = nullptr;

protected:
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void CreateControls();
    void FillWaveplayerGrid();
    void FillInformation();
    void AdjustAllTotalBufferDisplays();
    void UpdateTotalTime();
    void UpdateVolumeText();
    void ProjectLengthEdited();
    void SpeedPresetChosen(int Index);
    void WaveplayerCellEdited(int Row, int Column);

    TProjektSettingsClass* FAssignedProjektSettings = nullptr;
    std::unique_ptr<TProjektSettingsClass> FIProjectSettings;
    TMehrSpurProjekt* FIMehrSpurProject = nullptr;
    int64_t FNextCompareSettingsTime = 0;
    bool FFillingGrid = false;
};

class TProjektSettingsDialog {
public:
    TProjektSettingsDialog() = default;
    ~TProjektSettingsDialog();

    // Loads the settings into the form (created on first use) and shows it;
    // returns at once. True when the dialog is shown.
    bool Execute(TProjektSettingsClass* _ProjektSettings, const QString& FrontPage);

    TForm_ProjektSettingsDialog* Form_ProjektSettingsDialog = nullptr;
    // The owner of the form (the main window); none: the form owns itself.
    QWidget* FormOwner = nullptr;
    bool Page_WaveMixerVisible = true;
    bool Page_EditorVisible = true;
    bool Page_DLOKVisible = true;
};

extern TProjektSettingsDialog* ProjektSettingsDialog;
void CreateProjektSettingsDialog();
void FreeProjektSettingsDialog();
