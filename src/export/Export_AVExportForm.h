#pragma once
// What the two "Audio / Video export..." windows (the export through the
// sink writer and the legacy export with its techniques) share: the controls
// both have under the same names, the parts of the form built the same way
// (video and audio switches, the down-mix panel, the area, the progress bars
// and the button row), the area and information list, the stereo down-mix
// choice, the settings both store under the same keys, the closing and the
// owner object that keeps one window open at a time. Each window builds its
// own form around these parts and keeps its own texts, lists and settings
// section.
//
// Main thread only.

#include "export/Export_Area.h"
#include "export/Export_toAudioVideoFile_Source.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QWidget;
class TGlobalMediaManager;
class TMehrSpurControl;

// How a window lays out its down-mix panel: the four row captions, the hints
// of the three boxes (empty: none), the rate edit's first text and whether
// the rate edit stands before its presets.
struct TAVExportDownmixLayout {
    const char* Captions[4];
    const char* Hints[3];
    const char* RateText;
    bool RateEditFirst;
};

class TAVExportForm : public QDialog {
public:
    // Counts as a modal dialog for its whole life. InfoSource names the
    // information list's lines in the log.
    TAVExportForm(TMehrSpurControl* Control, std::unique_ptr<IAVExportFrameSource> Source, QWidget* AOwner,
                  const char* ObjectName, const QString& InfoSource);
    ~TAVExportForm() override;

    // The info list: see ExportAddToInformations; Informations adds a new
    // first line.
    void AddToInformations(const QString& Text, bool Clear);
    void Informations(const QString& Text) { AddToInformations(QStringLiteral("\r\n") + Text, false); }
    // "GO..." (the export run) and "EXIT" (closes the window, or asks
    // whether the run shall stop).
    virtual void Button_OKClick() = 0;
    virtual void Button_CANCELClick() = 0;
    // The window's settings into its settings section (at the close).
    virtual void WriteSettings() = 0;
    // The settings' controls on or off (off during a run).
    virtual void EnableSettingControls(bool Enable) = 0;
    // The timeline's area into the area edits and the export's positions.
    void UpdateAreaFromTimeline();

    // A run goes; the operator asked it to stop.
    bool IsProcessing() const { return FIsProcessing; }
    bool UserBreak() const { return FUserBreak; }
    QRect VideoRect() const { return FVideoRect; }
    double VideoFPS() const { return FVideoFPS; }
    int64_t PositionStart() const { return FPosition_Start; }
    int64_t PositionStop() const { return FPosition_Stop; }
    // The file the last run wrote and what it wrote.
    QString LastFileName() const { return FLastFileName; }
    int FramesWritten() const { return FFrames; }
    int BlocksWritten() const { return FBlocks; }

    // Controls both windows have (named as their settings refer to them).
    QGroupBox* GroupBox_VideoSettings = nullptr;
    QCheckBox* CheckBox_IncludeVideo = nullptr;
    QCheckBox* CheckBox_Preview = nullptr;
    QCheckBox* CheckBox_StretchToExtents = nullptr;
    QCheckBox* CheckBox_PreferBackbuffer = nullptr;
    QCheckBox* CheckBox_ContentOnly = nullptr;
    QWidget* Panel_VideoSettings = nullptr;
    QComboBox* ComboBox_VideoSize = nullptr;
    QCheckBox* CheckBox_AlignVideoSize = nullptr;
    QComboBox* ComboBox_SizeAlignValue = nullptr;
    QPushButton* Button_ActivateSize = nullptr;
    QLineEdit* MouseUpDownEdit_Framerate = nullptr;
    QComboBox* ComboBox_Video_FPS_Presets = nullptr;
    QComboBox* ComboBox_SourceFormat = nullptr;
    QLabel* Label_Video_Infos = nullptr;
    QGroupBox* GroupBox_AudioSettings = nullptr;
    QCheckBox* CheckBox_IncludeAudio = nullptr;
    QCheckBox* CheckBox_AdjustAudioSettings = nullptr;
    QPushButton* SpeedButton_Audio_ProjectSettings_Infos = nullptr;
    QPushButton* SpeedButton_Audio_SetStereoDownmixing = nullptr;
    QLineEdit* MouseUpDownEdit_AudioBufferSize = nullptr;
    QComboBox* ComboBox_AudioBufferSize_Presets = nullptr;
    QWidget* Panel_AudioSettings = nullptr;
    QWidget* Panel_Audio_DownmixSettings = nullptr;
    QComboBox* ComboBox_Audio_ChannelMixingMode = nullptr;
    QComboBox* ComboBox_Audio_ChannelDownMixingMode = nullptr;
    QComboBox* ComboBox_Audio_SampleFormat = nullptr;
    QComboBox* ComboBox_Audio_Samplerate_Presets = nullptr;
    QLineEdit* MouseUpDownEdit_Audio_Samplerate = nullptr;
    QLabel* Label_Audio_Infos = nullptr;
    QGroupBox* GroupBox_Area = nullptr;
    QLineEdit* MouseUpDownEdit_Area_From = nullptr;
    QLineEdit* MouseUpDownEdit_Area_To = nullptr;
    QLineEdit* MouseUpDownEdit_Area_Length = nullptr;
    QCheckBox* CheckBox_RestoreAreaAfterwards = nullptr;
    QListWidget* ListBox_EscapeInfo = nullptr;
    QLabel* Label_CurrentAction = nullptr;
    QProgressBar* ProgressBar_Audio = nullptr;
    QProgressBar* ProgressBar_Video = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_CANCEL = nullptr;

protected:
    // ESC belongs to the run's break question, not to the window.
    void keyPressEvent(QKeyEvent* Event) override;
    // A close while a run goes stops the run and keeps the window. Else the
    // settings are written, the project's settings stop being the active
    // ones, the window's own Closing runs and the window goes.
    void closeEvent(QCloseEvent* Event) override;
    // What the transport (null without one) and the owner hear of the close.
    virtual void Closing(TGlobalMediaManager* Manager) = 0;

    // The "Filename" group with its edit (a double click shows the file in
    // the explorer) first in the row returned.
    QHBoxLayout* BuildFileGroup(QGroupBox*& Group, const char* GroupName, QLineEdit*& Edit, const char* EditName);
    // The video group's "ON" and output switches, and the audio group's "ON"
    // and "Set", made into their group boxes.
    void BuildVideoSwitches();
    void BuildAudioSwitches();
    // Panel_Audio_DownmixSettings with its boxes, laid out in Parent as
    // Layout says; FillDownmixLists gives the boxes their entries.
    void BuildDownmixPanel(QWidget* Parent, const TAVExportDownmixLayout& Layout);
    void FillDownmixLists();
    // The area group (from, to, length, "Restore" with RestoreHint).
    QGroupBox* BuildAreaGroup(const QString& RestoreHint);
    // The two progress bars beside their captions.
    QGridLayout* BuildProgressBars(QLabel* AudioCaption, QLabel* VideoCaption);
    // The current action (ActionText first) and, after Extra (may be null),
    // "GO..." and "EXIT", wired to Button_OKClick and Button_CANCELClick.
    QHBoxLayout* BuildButtonRow(const QString& ActionText, QWidget* Extra);
    // A preset box puts its text into Edit unless the window is being set
    // up (an empty text too unless SkipEmpty).
    void ConnectPreset(QComboBox* Box, QLineEdit* Edit, bool SkipEmpty);

    // The stereo down-mix: whether it is chosen (own format, int16, stereo
    // channels, stereo down-mix output), and choosing it without the format
    // change running for each box.
    bool StereoDownmixChosen() const;
    void ChooseStereoDownmix();
    // The rate a rate preset stands for (the project's for the first).
    QString SampleRatePresetText(int Index) const;
    // "User matrix": waveplayer A takes it at once and the matrix is edited
    // on the global settings' sound page.
    static void ChooseUserMatrix();

    // Writes the area edit's time into the timeline's area.
    void AreaEdited(QLineEdit* Edit);
    QString TimeText(int64_t Position) const;
    bool AskOverwrite(const QString& FileName);

    // The settings both windows have on or off: the area and the audio
    // group's switches, edits and panel with Enable, the video output
    // switches and panel with Video; Preview stays on.
    void EnableSharedSettings(bool Enable, bool Video);
    // A run starts: the window is busy, commands wait, the settings are off,
    // ESC is read anew and the info list and counts start empty.
    void BeginRunState();
    // The run's loop starts: empty progress and infos, "BREAK".
    void ShowRunStarting();
    // The run is over: the cursor (unless the program ends), the commands
    // and the window are free again.
    void EndRunState();

    // The keys both windows store alike: the audio format choices, and the
    // video size with its alignment and the frame rate.
    void WriteAudioFormatSettings(const QString& Section) const;
    void WriteVideoSizeSettings(const QString& Section) const;
    void ReadAlignSettings(const QString& Section);

    // What the window changed at its opening comes back: the area (when
    // "Restore" is checked) and waveplayer A's output mode.
    void RestoreArea();
    void RestoreChannelMixingMode();

    // The tab may close (or the main window go) before the window.
    QPointer<TMehrSpurControl> FControl;
    std::unique_ptr<IAVExportFrameSource> FSource;
    bool FIsProcessing = false;
    bool FUserBreak = false;
    bool FIsInitializing = false;
    bool FAssignVideoSize_Rekursion = false;
    bool FAudioFormatRekursion = false;
    int64_t FMerker_AreaStart = 0, FMerker_AreaStop = 0;
    int FMerker_AudioChannelMixingMode = 0;
    int64_t FPosition_Start = 0, FPosition_Stop = 0, FPosition_Duration = 0;
    double FVideoFPS = 25.0;
    QRect FVideoRect;
    QString FLastInfoText;
    QString FLastFileName;
    int FFrames = 0;
    int FBlocks = 0;

private:
    TExportAreaEdits AreaEdits() const;

    QString FInfoSource;
};

// The long-lived owner of one export window at a time: the window tells it
// when it goes (FormGone); a window still open goes with the owner.
template <class TForm>
class TAVExportFormOwner {
public:
    TAVExportFormOwner() = default;
    ~TAVExportFormOwner() {
        if (FForm) {
            FForm->FDialog = nullptr;
            delete FForm;
        }
    }
    TAVExportFormOwner(const TAVExportFormOwner&) = delete;
    TAVExportFormOwner& operator=(const TAVExportFormOwner&) = delete;

    // The open window, or null.
    TForm* Form() const { return FForm; }
    void FormGone() { FForm = nullptr; }

protected:
    TForm* FForm = nullptr;
};
