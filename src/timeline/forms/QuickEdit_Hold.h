#pragma once
// The Quick-Edit hold: a drag on a command's edge or body is paused, the
// edited position is shown as a time text, and a typed time moves the
// selected commands so that the edited position lands exactly on it.

#include "project/CustomCommand.h"

#include <QString>

#include <cstdint>

class TMehrSpurControl;
class TCommandListmanager;

// No edited position could be found.
constexpr int64_t QuickEditUnset = -2147483647;

class TQuickEditHold {
public:
    explicit TQuickEditHold(TMehrSpurControl* Control) : FControl(Control) {}

    bool Active() const { return FActive; }
    // Entering works only when the current command has an edited position
    // for the control's mouse-edit mode; leaving takes no undo step.
    void SetActive(bool Value);
    // Works out the edited position and fills the panel texts.
    void PrepareOrUpdateEditing(bool Initial);
    // Applies a typed time. A text that is no time changes nothing and says
    // so in the hint line; false then, and when nothing moved.
    bool ProcessEditing(const QString& AbsoluteText);
    // Ends the hold; an applied edit becomes one undo step.
    void ExitOK();

    int64_t BasePosition() const { return FBasePosition; }
    int64_t InitialPosition() const { return FInitialPosition; }
    const QString& Description() const { return FDescription; }
    const QString& Caption() const { return FCaption; }
    QString AbsoluteText() const;
    QString RelativeText() const;
    bool WasEdited() const { return FWasEdited; }

private:
    TCommandListmanager* Manager() const;
    TCustomCommand* Command() const;
    // The edited position of the command for the mode (QuickEditUnset: none).
    int64_t EditedPosition(TCustomCommand* Command, TMehrSpurmodus Mode) const;
    void ShowPanel();
    bool ApplyDelta(TCustomCommand* Command, TMehrSpurmodus Mode, int64_t Delta);

    TMehrSpurControl* FControl;
    bool FActive = false;
    bool FProcessing = false;
    bool FWasEdited = false;
    int64_t FBasePosition = QuickEditUnset;
    int64_t FInitialPosition = QuickEditUnset;
    QString FDescription;
    QString FCaption;
};

// The hold of a multitrack control (made on first use, freed with the control).
TQuickEditHold& QuickEditHold(TMehrSpurControl* Control);
