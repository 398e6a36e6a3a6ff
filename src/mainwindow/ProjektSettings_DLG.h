#pragma once
// The project settings dialog: shows and edits the transport settings object
// of the project in the active tab, lists the files and command lists the
// project uses and copies the used files into another folder.
//
// Modeless and stay-on-top. Changes reach the settings object only through
// "Set", "OK" or Enter in the waveplayer grid; an apply is all or nothing.

#include "foundation/forms/Form_ZELDialog.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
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

struct TMirevo_GlobalDeviceSettingsValues;

// What the dialog asks of the renderer (its screen options, which act at
// once as a live preview and are stored only by an apply, its sizes and
// presets) is in TRendererServices, the visual output's texture size in
// TVisualOutputServices.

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
    // Screen: aspect ratio, video, enhanced
    QWidget* TabSheet_mirevoSettings = nullptr;
    QTabWidget* PageControl_mirevo_Settings = nullptr;
    QWidget* Panel_AspectRatio_Screen = nullptr;  // the fixed value and its presets
    QLineEdit* MouseUpDownEdit_AspectRatio_Screen = nullptr;
    QComboBox* ComboBox_SetAspectRatio_Screen = nullptr;
    QCheckBox* CheckBox_AspectRatioAutoCalc = nullptr;
    QCheckBox* CheckBox_Screen_TouchFromInside = nullptr;
    QCheckBox* CheckBox_Screen_TouchFromOutside = nullptr;
    QLineEdit* MouseUpDownEdit_AspectRatio_Project = nullptr;
    QComboBox* ComboBox_SetAspectRatio_Project = nullptr;
    QCheckBox* CheckBox_mirevo_ScaleNewObjects_BIG = nullptr;
    QCheckBox* CheckBox_mirevo_ScaleNewObjects_SMALL = nullptr;
    QPushButton* Button_Def_ScaleNewObjects = nullptr;
    QCheckBox* CheckBox_VideoFPSLimiter_Enabled = nullptr;
    QLabel* Label_VideoFPSLimiter_Enabled = nullptr;
    QSpinBox* SpinEdit_Mirevo_RenderFPS_Video = nullptr;
    QCheckBox* CheckBox_WaitForNextFrame_Videos = nullptr;
    QSpinBox* SpinEdit_Mirevo_NumVideos_AutoSyncToVideo = nullptr;
    QSpinBox* SpinEdit_Mirevo_RenderTime_AutoSyncToVideo = nullptr;
    QSpinBox* SpinEdit_mirevo_CPUUsagePercent_AutoSyncToVideo = nullptr;
    QPushButton* Button_Def_DirectMode = nullptr;
    QCheckBox* CheckBox_UseMultibufferEngineByDefault = nullptr;
    QSpinBox* SpinEdit_VideoMultibufferEngine_BufferTotalLength = nullptr;
    QSpinBox* SpinEdit_Multibuffer_Minimum_RAM = nullptr;
    QComboBox* ComboBox_VideoMultibufferEngine_Technique = nullptr;
    QComboBox* ComboBox_VideoMultibufferEngine_Presets = nullptr;
    QPushButton* Button_Def_Multibuffer = nullptr;
    QCheckBox* CheckBox_mirevo_CurvilinearProjection = nullptr;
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
    QPushButton* Button_Def_Times = nullptr;
    QPushButton* Button_Def_VideoLength = nullptr;
    QPushButton* Button_Def_AutoFade = nullptr;
    QSpinBox* SpinEdit_Mirevo_MAX_ImageX = nullptr;
    QSpinBox* SpinEdit_Mirevo_MAX_ImageY = nullptr;
    QComboBox* ComboBox_MaxImagesizePresets = nullptr;
    QComboBox* ComboBox_mirevo_TextureFieldSize = nullptr;
    QCheckBox* CheckBox_mirevo_UseCompressedTextures = nullptr;
    QPushButton* Button_Def_MaxImageSize = nullptr;
    QCheckBox* CheckBox_mirevo_RendertargetSize_SameAsBackbuffer = nullptr;
    QSpinBox* SpinEdit_mirevo_RendertargetSize_Width = nullptr;
    QSpinBox* SpinEdit_mirevo_RendertargetSize_Height = nullptr;
    QPushButton* Button_Def_RendertargetSize = nullptr;
    // ZEL-NET
    QWidget* TabSheet_ZELNET = nullptr;
    QCheckBox* CheckBox_ZELNET_Download_LoadOnHead_Only = nullptr;
    QPushButton* Button_Def_ZELNET = nullptr;
    // Information
    QPlainTextEdit* Memo_UsedFiles = nullptr;
    QTableWidget* StringGrid_UsedCommands = nullptr;
    QAction* Action_CopyProject = nullptr;

protected:
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void CreateControls();
    QWidget* CreateScreenPage();
    QWidget* CreateScreenDefaults();
    QWidget* CreateZELNETPage();
    void FillScreenPages(const TMirevo_GlobalDeviceSettingsValues* Device);
    // Refuses (message, nothing written) an aspect ratio that is no usable
    // number; true when both are fine.
    bool CheckScreenValues();
    void ApplyScreenValues(TMirevo_GlobalDeviceSettingsValues& Device);
    void FillMaxImageSizePresets();
    void MaxImageSizePresetChosen(int Index);
    void AspectRatioPresetChosen(QComboBox* Box, QLineEdit* Edit, int Index);
    void PreviewAspectRatio(QLineEdit* Edit, bool Screen);
    void AutoCalcAspectRatioChanged();
    void RendertargetSameAsScreenChanged();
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
