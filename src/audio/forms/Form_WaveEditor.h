#pragma once
// The wave editor window: one sheet per open WAV file, each with a wave
// edit control under its scroll/zoom bar. The documents of the sheets join
// the wave documents' list, so a wave file asked for by name is found on its
// sheet.
//
// Main thread only.

#include "foundation/forms/Form_Editor.h"

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class TDataFileList;
class TScrollZoomBereichBar;
class TWaveDatei;
class TWaveEditControl;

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

    // Asks for a WAV file to open (unset: a file dialog).
    std::function<QString()> OnAskFileName;

protected:
    void Verbinde() override;

private:
    void OpenClick();
    void UpdateActions();
    TDataFileList* FList = nullptr;
};
