#pragma once
// The fade and normalize dialogs of the wave editor. Each keeps user presets
// in "FadeSettings.INI" in the configuration folder: a left click on a preset
// button loads it, a right-button press stores the current values in it. The
// file is written when the dialog's form goes, also after a cancel.
//
// Main thread only.

#include <QDialog>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TQMXIniFile;

class TForm_FadeSettingsDialog : public QDialog {
public:
    explicit TForm_FadeSettingsDialog(QWidget* AOwner = nullptr);
    ~TForm_FadeSettingsDialog() override;

    QSpinBox* SpinEdit_FromPromille = nullptr;
    QSpinBox* SpinEdit_ToPromille = nullptr;
    QPushButton* Button_FadeUp = nullptr;
    QPushButton* Button_FadeUpFrom500 = nullptr;
    QPushButton* Button_FadeDown = nullptr;
    QPushButton* ButtonFadeDown500 = nullptr;
    QPushButton* Button_Swap = nullptr;
    QPushButton* SpeedButton_User[6] = {};
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_CANCEL = nullptr;

    QString SettingsFile;
    std::unique_ptr<TQMXIniFile> IniFile;

    // Preset n (1..6): load it into the spin edits, or save them into it.
    void LoadUserSetting(int n);
    void SaveUserSetting(int n);
    void UpdateUserCaptions();
};

class TForm_NormalizeSettingsDialog : public QDialog {
public:
    explicit TForm_NormalizeSettingsDialog(QWidget* AOwner = nullptr);
    ~TForm_NormalizeSettingsDialog() override;

    QRadioButton* RadioButton_Permille = nullptr;
    QSpinBox* SpinEdit_Permille = nullptr;
    QRadioButton* RadioButton_MaxValue = nullptr;
    QSpinBox* SpinEdit_MaxValue = nullptr;
    QPushButton* SpeedButton_User[5] = {};
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_CANCEL = nullptr;

    QString SettingsFile;
    std::unique_ptr<TQMXIniFile> IniFile;

    // Preset n (1..5).
    void LoadUserSetting(int n);
    void SaveUserSetting(int n);
    void UpdateUserCaptions();
};

class TFadeSettingsDialog {
public:
    // True for OK, with the new values in the fields.
    bool Execute();
    int FromPromille = 1000;
    int ToPromille = 1000;
    std::function<void(TForm_FadeSettingsDialog* Form)> OnShowForm;
};

class TNormalizeSettingsDialog {
public:
    bool Execute();
    bool MaxValueSelected = false;
    int Promille = 1000;
    int MaxValue = 32767;
    // MaxValue when MaxValueSelected, else Promille.
    int SelectedValue = 1000;
    std::function<void(TForm_NormalizeSettingsDialog* Form)> OnShowForm;
};

// The one instance of each, living for the whole run.
TFadeSettingsDialog& FadeSettingsDialog();
TNormalizeSettingsDialog& NormalizeSettingsDialog();

inline constexpr const char* cFadeSettingsFileName = "FadeSettings.INI";
