#pragma once
// The dialog that asks for the channel count and sample rate of a new wave
// file. A new form is made for every Execute.
//
// Main thread only.

#include <QDialog>

#include <functional>

class QRadioButton;
class QPushButton;

class TForm_SetNewWaveSettingsDialog : public QDialog {
public:
    explicit TForm_SetNewWaveSettingsDialog(QWidget* AOwner = nullptr);

    // "Mono", "Stereo".
    QRadioButton* RadioButton_Tracks[2] = {};
    // "48000", "44100", "32000", "22050", "11025".
    QRadioButton* RadioButton_Samplerate[5] = {};
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Cancel = nullptr;
    // Written by OK.
    int* pSpuren = nullptr;
    int* pSampleRate = nullptr;

private:
    void OKClick();
};

class TSetNewWaveSettingsDialog {
public:
    // True for OK, with the choice in Spuren and SampleRate.
    bool Execute();
    int Spuren = 0;
    int SampleRate = 0;
    // Called with the form before it is shown (tests answer it).
    std::function<void(TForm_SetNewWaveSettingsDialog* Form)> OnShowForm;
};

// The rates the dialog offers, in its order.
inline constexpr int cNewWaveSampleRates[5] = {48000, 44100, 32000, 22050, 11025};
