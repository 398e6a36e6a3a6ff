#pragma once
// The WAV bounce: renders the marked area of the active project offline
// through the wave mixer into a 16-bit stereo PCM WAV file at the mixer's
// sample rate. TTrackbounceToWaveDialog carries the settings between runs
// (global INI section "Wave_Trackbouncing") and shows the form; the form's
// OK runs the bounce on the main thread while the dialog stays shown.
//
// Main thread only.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include <FAudio.h>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TForm_WaveEditor;
class TMehrSpurControl;
class TQMXOpenDialog;

// What the bounce writes: the mixer's frames as 16-bit stereo. Float and
// 16/24/32-bit integer frames of any channel count are taken; one channel is
// given to both sides, more than two give their first two. Answers the
// frames converted into Out (resized); 0 for a format it cannot read.
int64_t TrackbounceFramesTo16BitStereo(const FAudioWaveFormatExtensible& Format, const void* Frames, int64_t Count,
                                       std::vector<int16_t>& Out);

class TForm_TrackbounceToWave_Dialog : public QDialog {
public:
    // Control: the project whose marked area is bounced.
    TForm_TrackbounceToWave_Dialog(TMehrSpurControl* Control, QWidget* AOwner = nullptr);
    ~TForm_TrackbounceToWave_Dialog() override;

    // Checks a candidate destination: its extension, whether it exists and,
    // when it does, its format against the mixer; enables OK, append and
    // overwrite accordingly and shows the name.
    void SetWaveFileName(const QString& FileName);
    // Checks exactly that radio button of the method group.
    void SetMethod(QRadioButton* Button);
    // A checked but disabled append falls back to overwrite, a checked but
    // disabled overwrite to create new.
    void ApplyMethodFallback();
    // The bounce.
    void Button_OKClick();
    // The name the bounce writes to.
    QString WaveFileName() const;
    // True while the bounce runs.
    bool Bouncing() const { return FBouncing; }

    QPushButton* Button_CANCEL = nullptr;
    QPushButton* Button_OK = nullptr;
    QCheckBox* CheckBox_CloseFileAfterwards = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* Edit_WaveFile = nullptr;
    QPushButton* Button_BrowseWaveFile = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* RadioButton_CreateNewFile = nullptr;
    QRadioButton* RadioButton_OverwriteWaveData = nullptr;
    QRadioButton* RadioButton_AppendToWaveFile = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label_FromPos = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QLabel* Label_ToPos = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QLabel* Label_Length = nullptr;
    QGroupBox* GroupBox6 = nullptr;
    QCheckBox* CheckBox_EnableLastBitEncoding = nullptr;
    TQMXOpenDialog* WaveFileDialog = nullptr;

    // The wave editor window, when it exists (unset: none: no sheet is
    // closed and no view reset).
    std::function<TForm_WaveEditor*()> WaveEditor;

    void reject() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void RadioButton_ChangeMethodClick(QRadioButton* Sender);
    void Edit_WaveFileExit();
    void Button_BrowseWaveFileClick();
    void ShowAreaTexts();
    bool RunBounce(const QString& FileName);
    void ErrorBox(const QString& Text);

    TMehrSpurControl* FControl = nullptr;
    bool FBouncing = false;
};

class TTrackbounceToWaveDialog {
public:
    // Reads the settings from the global INI.
    TTrackbounceToWaveDialog();
    // Writes them back.
    ~TTrackbounceToWaveDialog();
    TTrackbounceToWaveDialog(const TTrackbounceToWaveDialog&) = delete;
    TTrackbounceToWaveDialog& operator=(const TTrackbounceToWaveDialog&) = delete;

    // Shows the dialog for Control, which must be the transport's stopped
    // control; true when it closed with OK (after a bounce that ran to its
    // end or was cancelled with ESC).
    bool Execute(TMehrSpurControl* Control);

    QString TrackbounceFile;
    // 0 create new / rewrite, 1 append, 2 overwrite from the area start.
    int MergeDataMethod = 0;
    bool EnableLastBitEncoding = false;
    bool CloseWaveFileAfterwards = false;

    // Handed to the form (see there).
    std::function<TForm_WaveEditor*()> WaveEditor;
};
