#pragma once
// The wave editor window: one sheet per open WAV file, each with a wave
// edit control under its scroll/zoom bar. The documents of the sheets join
// the wave documents' list, so a wave file asked for by name is found on its
// sheet.
//
// Main thread only.

#include "foundation/forms/Form_Editor.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class TDataFileList;
class TScrollZoomBereichBar;
class TWaveDatei;
class TWaveEditControl;
class TWaveplayer;
class TWaveRecorder;

class TForm_WaveEditor : public TForm_Editor {
    Q_OBJECT

public:
    // The sheets' documents join List (null: no list).
    explicit TForm_WaveEditor(TDataFileList* List, QWidget* AOwner = nullptr);
    ~TForm_WaveEditor() override;

    // Opens the file on a sheet (or selects its sheet); null when the file
    // could not be opened as a 16-bit WAV.
    TWaveEditControl* OpenWaveFile(const QString& FileName);
    TDateiSheet* Sheet_Open(const QString& DName) override;

    // The wave edit control of the active sheet, or of Sheet.
    TWaveEditControl* AssignedWaveEditControl() const;
    static TWaveEditControl* WaveEditControlOf(QWidget* Sheet);
    static TScrollZoomBereichBar* ScrollBarOf(QWidget* Sheet);

    // The edit commands on the active sheet's marked area; false without a
    // sheet, without an area or when the document refused.
    bool DeleteArea();
    bool SilenceArea();
    bool FadeArea();
    bool NormalizeArea();

    // Plays the active sheet's marked area, or its whole file without one, on
    // the default output; false without a sheet or when the output refused.
    bool PlayWave();
    // Records from the "WaveIN-Devices" choice into a new file (its channels
    // and rate asked as for any new wave file) until Stop; the file then
    // opens on a sheet. False when there is no file or the input refused.
    bool RecordWave();
    // Ends playing and recording.
    void StopWave();
    bool Playing() const;
    bool Recording() const;
    TWaveplayer* Player() const { return FPlayer.get(); }
    TWaveRecorder* Recorder() const { return FRecorder.get(); }
    int64_t RecordedFrames() const { return FRecordedFrames.load(); }

    QMenuBar* MenuBar = nullptr;
    QMenu* PopupMenu_Wave = nullptr;
    QAction* Action_Open = nullptr;
    QAction* Action_Close = nullptr;
    QAction* Action_Delete = nullptr;
    QAction* Action_Silence = nullptr;
    QAction* Action_Fade = nullptr;
    QAction* Action_Normalize = nullptr;
    QAction* Action_SwitchDisplay = nullptr;
    QAction* Action_ShowAll = nullptr;
    QAction* Action_Play = nullptr;
    QAction* Action_Record = nullptr;
    QAction* Action_Stop = nullptr;
    QAction* Action_WaveInDevices = nullptr;

    // Asks for a WAV file to open (unset: a file dialog).
    std::function<QString()> OnAskFileName;
    // Asks for the name of a new file to record into (unset: a file dialog).
    std::function<QString()> OnAskRecordFileName;

protected:
    void Verbinde() override;

private:
    void OpenClick();
    void UpdateActions();
    TDataFileList* FList = nullptr;
    std::unique_ptr<TWaveplayer> FPlayer;
    std::unique_ptr<TWaveRecorder> FRecorder;
    // What plays: the document and the frames still to come (player's data
    // thread and main thread).
    std::atomic<TWaveDatei*> FPlayDatei{nullptr};
    std::atomic<int64_t> FPlayPos{0};
    std::atomic<int64_t> FPlayEnd{0};
    // What records: its document, written by the recorder's data thread
    // through FRecordTarget.
    std::unique_ptr<TWaveDatei> FRecordDatei;
    std::atomic<TWaveDatei*> FRecordTarget{nullptr};
    std::atomic<int64_t> FRecordedFrames{0};
    std::atomic<bool> FRecordWriteFailed{false};
};
