#pragma once
// The scaler tool: stretches or compresses the selected commands in time
// from a source area onto a destination area (or by a factor), with one undo
// step around each execution. While it is open the multitrack control's
// marked area shows, and edits, the source or the destination area.

#include "foundation/forms/Form_ZEL.h"
#include "project/CustomCommand.h"

#include <QPointer>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class TMehrSpurControl;
class TMouseUpDownEdit;
class TCommandListmanager;

class TForm_StretchmodeTools : public TFormZEL {
public:
    explicit TForm_StretchmodeTools(QWidget* AOwner, TMehrSpurControl* Control);
    ~TForm_StretchmodeTools() override;

    // Guarded: the control goes with its sheet or with the main window while
    // this window may still be open.
    QPointer<TMehrSpurControl> AMehrSpurControl;

    int64_t SourceLeft() const { return FSourceLeft; }
    int64_t SourceRight() const { return FSourceRight; }
    int64_t SourceLength() const { return FSourceLength; }
    int64_t DestLeft() const { return FDestLeft; }
    int64_t DestRight() const { return FDestRight; }
    int64_t DestLength() const { return FDestLength; }
    double Factor() const { return FFactor; }
    bool UpdateDestFields() const { return FUpdateDestFields; }
    // Left stays below right on each side.
    void SetSourceLeft(int64_t Value);
    void SetSourceRight(int64_t Value);
    void SetSourceLength(int64_t Value);
    void SetDestLeft(int64_t Value);
    void SetDestRight(int64_t Value);
    void SetDestLength(int64_t Value);
    void SetFactor(double Value);
    void SetUpdateDestFields(bool Value);

    // --- window events ---
    void EnterStretcher();
    void ExitStretcher();
    void ResetValues();
    void ScaleIt();
    void Copy_DestToSource();
    void Copy_SourceToDest();
    void Enter_SourceFields();
    void Enter_DestFields();
    void TempAreaStartChanged();
    void TempAreaStopChanged();
    // A typed value of one edit is taken over (the edits' OnExit).
    void EditExit(TMouseUpDownEdit* Edit);
    void FactorExit();
    void UpdateScaler();

    TMouseUpDownEdit *MouseUpDownEdit_SourceLeft, *MouseUpDownEdit_SourceRight, *MouseUpDownEdit_SourceLength;
    TMouseUpDownEdit *MouseUpDownEdit_DestLeft, *MouseUpDownEdit_DestRight, *MouseUpDownEdit_DestLength;
    TMouseUpDownEdit* MouseUpDownEdit_Factor;
    QCheckBox *CheckBox_SetSource, *CheckBox_SetDest, *CheckBox_StretchStartZeitOnly;
    QComboBox* ComboBox_ScalerMode;
    QPushButton *Button_Reset, *Button_ScaleIt, *Button_Exit;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    TCommandListmanager* Manager() const;
    void ShowTime(TMouseUpDownEdit* Edit, int64_t Value);
    bool FExited = false;
    int64_t FSourceLeft = 0, FSourceRight = 1, FSourceLength = 1;
    int64_t FDestLeft = 0, FDestRight = 1, FDestLength = 1;
    double FFactor = 1.0;
    bool FUpdateDestFields = true;
};

class TStretcher {
public:
    ~TStretcher();
    // Opens the tool for the control; false (nothing opened) without a
    // control or without selected commands.
    bool Initialize(TMehrSpurControl* Control, QWidget* MainForm = nullptr);
    // Closes an open tool window.
    void Finished();
    TForm_StretchmodeTools* Form() const { return Form_StretchmodeTools; }
    // The edit-mode code leaves the stretch mode of the control when the tool
    // is exited (unset: nothing).
    std::function<void(TMehrSpurControl* Control)> OnExitStretchMode;

private:
    friend class TForm_StretchmodeTools;
    QPointer<TForm_StretchmodeTools> Form_StretchmodeTools;
};

TStretcher& GlobalStretcher();
