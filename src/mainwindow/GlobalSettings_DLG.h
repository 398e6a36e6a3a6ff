#pragma once
// The global settings dialog: one non-modal, stay-on-top tool window in which
// the operator edits the program-wide settings of many subsystems. It keeps
// no settings of its own beyond its size and page: every value is read from
// its owner when the dialog opens and written back by SetData, which its idle
// pass, "Set" and OK run; closing only hides it, and a value applied stays
// applied.
//
// Pages: "Associations", "Search-path", "Caching", "Editor / Tools",
// "Screen", "Sound" (devices and the channel matrices A..D), "D-LOK"
// (hidden), "Filters and codecs", "System", "Theme / Appearance" and
// "Presenter". The pages of other parts of the program are filled by them
// (GlobalSettingsPage finds a page by its object name).
//
// Main thread only.

#include "foundation/forms/Form_ZELDialog.h"
#include "mainwindow/GlobalSettings_Pages.h"
#include "services/SoundDevicesServices.h"
#include "timeline/GlobalMedia_Types.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TFrame_ZEL_ColorBox;
class TGlobalSettingsDLG;
class TGlobalSettingsScreenPage;

class TForm_GlobalSettingsDLG : public TForm_ZuzezuvoDLG {
public:
    explicit TForm_GlobalSettingsDLG(QWidget* AOwner = nullptr);
    ~TForm_GlobalSettingsDLG() override;

    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    bool MoveDialogToCursor() const override { return false; }

    TGlobalSettingsDLG* Assigned_GlobalSettingsDLG = nullptr;
    bool UpdateAudioDevicesList_Rekursion = false;
    bool FNeedsUpdate_UpdateAudioDevicesList = false;
    bool FShowing_LastTime = false;

    // ---- frame --------------------------------------------------------------
    QScrollArea* ScrollBox_Content = nullptr;
    QTabWidget* PageControl_GlobalSettings = nullptr;
    QPushButton* Button_Set = nullptr;
    TFrame_TransparencyControl* Frame_TransparencyControl = nullptr;

    QWidget* TabSheet_FileAssociations = nullptr;
    QWidget* TabSheet_SearchPath = nullptr;
    QWidget* TabSheet_FileCaching = nullptr;
    QWidget* TabSheet_EditorSettings_UndoBackup = nullptr;
    QWidget* TabSheet_MirevoSettings = nullptr;
    QWidget* TabSheet_Sound = nullptr;
    QWidget* TabSheet_DLOKSettings = nullptr;
    QWidget* TabSheet_DirectShow_Settings = nullptr;
    QWidget* TabSheet_System = nullptr;
    QWidget* TabSheet_EditorSettings_Appearance = nullptr;
    QWidget* TabSheet_EditorSettings_Presenter = nullptr;
    // "Associations", "Caching" and "Filters and codecs" (their own files).
    TGlobalSettingsPages Pages;
    // Set while OK applies the values on its way out.
    bool LeavingWithOK = false;
    // The "Screen" page's content.
    TGlobalSettingsScreenPage* ScreenPage = nullptr;

    // ---- "Search-path" --------------------------------------------------------
    QPlainTextEdit* Memo_SearchPath = nullptr;
    QPushButton* Button_AddSearchPath = nullptr;

    // ---- "Editor / Tools" ------------------------------------------------------
    QSpinBox* SpinEdit_UndoSteps = nullptr;
    QSpinBox* SpinEdit_BackupVersions = nullptr;
    QCheckBox* CheckBox_Tools_LockedAtStartup = nullptr;
    QGroupBox* RadioGroup_Timeformat = nullptr;
    QButtonGroup* RadioGroup_TimeformatButtons = nullptr;
    int TimeformatItemIndex() const;
    void SetTimeformatItemIndex(int Index);

    // ---- "System" ----------------------------------------------------------------
    QSpinBox* SpinEdit_UpdatePlayback_FreqeqncyMS = nullptr;
    QSpinBox* SpinEdit_QueueIdleAction_FreqeqncyMS = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_PCClockSpeedRate = nullptr;

    // ---- "D-LOK" -------------------------------------------------------------------
    TMouseUpDownEdit* MouseUpDownEdit_DLOK_StandbyDelay = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_DLOK_ScanDelay = nullptr;

    // ---- "Presenter" ---------------------------------------------------------------
    QCheckBox* CheckBox_PresenterMode = nullptr;
    QCheckBox* CheckBox_PresenterModeAlwaysToggle = nullptr;
    QLineEdit* Edit_Presenter_VK_LEFT = nullptr;
    QLineEdit* Edit_Presenter_VK_RIGHT = nullptr;
    QLineEdit* Edit_Presenter_VK_DOT = nullptr;
    QLineEdit* Edit_Presenter_VK_PGDN = nullptr;
    QLineEdit* Edit_Presenter_VK_PGUP = nullptr;

    // ---- "Theme / Appearance" -----------------------------------------------------
    QCheckBox* CheckBox_WindowShadows = nullptr;
    QSlider* TrackBar_Global_Shadow_Alpha = nullptr;
    QSlider* TrackBar_Global_Shadow_Rounding = nullptr;
    QSlider* TrackBar_Global_Shadow_Width = nullptr;
    std::array<QLabel*, 3> Label_GlobalShadow{};
    // The hint window's own shadow (disabled while there is no hint window).
    QCheckBox* CheckBox_HintShadow = nullptr;
    QSlider* TrackBar_HintShadow_Alpha = nullptr;
    QSlider* TrackBar_HintShadow_Rounding = nullptr;
    QSlider* TrackBar_HintShadow_Width = nullptr;
    std::array<QLabel*, 3> Label_HintShadow{};
    std::array<TFrame_ZEL_ColorBox*, 14> ColorBox_Theme{};
    std::array<QLabel*, 14> Label_CmdColor{};
    QComboBox* scComboBox_ApplicationStyle = nullptr;
    QSlider* TrackBar_Transparency_Dialogs = nullptr;
    QSlider* TrackBar_Transparency_HintWindow = nullptr;
    QComboBox* ComboBox_Themes = nullptr;
    QPushButton* Button_Theme_Save = nullptr;

    // Shows every value of the page; keeps the theme manager's active name.
    void AppearanceToDialog();
    // Selects the theme manager's active theme in the theme list (left alone
    // without an active name or a matching item).
    void SelectActiveTheme();
    // A change made by hand: no theme selected, and none active.
    void ResetTheme();
    void CheckBox_WindowShadowsClick();
    void TrackBar_Global_ShadowChange(int Which);
    void TrackBar_Transparency_DialogsChange();
    void TrackBar_Transparency_HintWindowChange();
    void ColorPickerButton_DropChanged(QObject* Sender);
    void Label_CmdColor_DblClick(int Index);
    void Label_FormShadow_DblClick(int Which);
    void CheckBox_HintShadowClick();
    void TrackBar_HintShadowChange(int Which);
    void Label_FormShadowHintShadow_DblClick(int Which);
    void scComboBox_ApplicationStyleClick();
    void ComboBox_ThemesSelect();
    void Button_Theme_SaveClick();
    // Answers the file name the "Save..." dialog chose (empty: cancelled);
    // tests replace it.
    std::function<QString(const QString& Folder)> AskThemeFileName;

    // ---- "Sound" -----------------------------------------------------------------------
    QTabWidget* PageControl_Sound = nullptr;
    QPushButton* Button_RefreshAudioDevices = nullptr;
    int RefreshAudioDevicesTag = -1;
    std::array<QGroupBox*, 4> GroupBox_WavePlayer{};
    std::array<QComboBox*, 4> ComboBox_WaveDevices{};
    std::array<QLabel*, 4> Label_ModeInfo{};
    std::array<QComboBox*, 4> ComboBox_WaveDevices_Mode{};
    std::array<QWidget*, 4> TabSheet_Matrix{};
    QWidget* Panel_AudioChannelMixer = nullptr;
    QToolButton* SpeedButton_AudioChannelMixer_OneToOne = nullptr;
    QToolButton* SpeedButton_AudioChannelMixer_DownMix_Stereo = nullptr;
    QTableWidget* StringGrid_AudioChannelMixer = nullptr;

    // Rebuilds the device lists (with ReInit, or while A's list is empty)
    // inside the audio engine's write section, re-initialising the engine
    // with ReInit, and shows what each waveplayer uses.
    void UpdateAudioDevicesList(bool ReInit);
    // The refresh button and the device boxes: assigns changed devices (the
    // engine re-initialised once) with the transport stopped meanwhile.
    void Button_RefreshAudioDevicesClick(QObject* Sender);
    void ComboBox_WaveDevices_Mode_Select();
    void PageControl_SoundChange();
    void ShowAudioChannelMatrix();
    void StringGrid_AudioChannelMixerClick();
    void StringGrid_AudioChannelMixerSetEditText(int ACol, int ARow, const QString& Value);
    void SpeedButton_AudioChannelMixer_OneToOneClick();
    void SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick();

    void ScrollBox_ContentResize();

protected:
    void FormShow(QObject* Sender) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildSearchPathPage();
    void BuildEditorPage();
    void BuildSystemPage();
    void BuildDLOKPage();
    void BuildPresenterPage();
    void BuildAppearancePage();
    void BuildSoundPage();
    void Button_AddSearchPathClick();

    bool FIdleRekursion = false;
    bool FFillingAppearance = false;
    bool FResizeRekursion = false;
};

class TGlobalSettingsDLG {
public:
    TGlobalSettingsDLG();
    ~TGlobalSettingsDLG();
    TGlobalSettingsDLG(const TGlobalSettingsDLG&) = delete;
    TGlobalSettingsDLG& operator=(const TGlobalSettingsDLG&) = delete;

    // Opens the dialog on the page whose caption or object name is
    // Name_TabSheetToShow (empty: the page last shown). Always false.
    bool Execute(const QString& Name_TabSheetToShow);
    // Selects the current style in the style list (nothing without a form).
    void ApplicationStyleChanged();
    void MarkNeedsSetData() { FNeedsSetData = true; }
    bool NeedsSetData() const { return FNeedsSetData; }
    // Applies the dialog's values to their owners; Force applies them even
    // when nothing is pending.
    void SetData(bool Force);

    TForm_GlobalSettingsDLG* Form() const { return Form_GlobalSettingsDLG; }

    int CurrentWaveplayerMatrixIndex = 0;
    bool FSelectName_Rekursion = false;
    TMediaStatus mGlobalMediaManagerStatus = msStopped;

    // Called after the form was made and before each filling: the pages of
    // other parts of the program hook in here. Filling runs every entry with
    // the form.
    QList<std::function<void(TForm_GlobalSettingsDLG* Form)>> OnFillPages;
    // SetData runs every entry with the form after its own steps.
    QList<std::function<void(TForm_GlobalSettingsDLG* Form)>> OnApplyPages;
    // The "Screen" page's "Multihead" sub-page (the multi-head editor frame,
    // added by its subsystem through OnFillPages): the form's idle pass runs
    // every entry with the form and the idle time while it is shown.
    QList<std::function<void(TForm_GlobalSettingsDLG* Form, int64_t IdleTime)>> OnIdlePages;

private:
    friend class TForm_GlobalSettingsDLG;
    QPointer<TForm_GlobalSettingsDLG> Form_GlobalSettingsDLG;
    bool FNeedsSetData = false;
    bool FExecuting = false;
    bool FSetDataRunning = false;
};

extern TGlobalSettingsDLG* GlobalSettingsDLG;
// Program start and end: makes the dialog object unless it exists; frees it
// and its form.
void CreateGlobalSettingsDLG();
void FreeGlobalSettingsDLG();

// Opens the dialog on its search-path page and waits until it is closed;
// true when the search path changed meanwhile (the missing-file dialog then
// searches again). False without the dialog object.
bool EditSearchPathInGlobalSettings();

// The names of the three channel modes.
QStringList AudioChannelModeNames();
