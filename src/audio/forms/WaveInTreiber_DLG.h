#pragma once
// The "WaveIN-Devices" dialog: picks the recording device (the default input
// or one SDL lists) and shows what is known of it. A new form is made for
// every Execute.
//
// Main thread only.

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TForm_WaveInTreiberDialog : public QDialog {
public:
    explicit TForm_WaveInTreiberDialog(QWidget* AOwner = nullptr);

    QComboBox* ComboBox_Devices = nullptr;
    QLabel* Label_Version = nullptr;
    QLabel* Label_Manufacturer = nullptr;
    QLabel* Label_Product = nullptr;
    // "Mono" and "Stereo" for "11025", "22050" and "44100".
    QCheckBox* CheckBox_Mono[3] = {};
    QCheckBox* CheckBox_Stereo[3] = {};
    QPushButton* Button_OK = nullptr;
    // The device chosen; read and written by the dialog.
    int* PDevID = nullptr;

    // Fills the list and selects *PDevID.
    void FillDevices();

private:
    void ShowDevice(int DevID);
};

class TWaveInTreiberDialog {
public:
    // True for OK (the only button).
    bool Execute();
    int FDevID = 0;
    // Called with the form before it is shown (tests answer it).
    std::function<void(TForm_WaveInTreiberDialog* Form)> OnShowForm;
};

// The one dialog of the program (made by the unit's start in the first
// instance).
TWaveInTreiberDialog& GlobalWaveInTreiberDialog();
