#pragma once
// The main window's edit modes (how the mouse edits the active project's
// timeline: mark area, select by rectangle, stretch, insert commands of a
// track kind) and the mode settings carried by action check states: grid,
// magnetic, X- and Y-fine, single mode, ASC, change values, insert values
// and their interpolation, absolute connections and presenter mode.
//
// Main thread only.

#include "timeline/EditModes.h"
#include "timeline/forms/CustomSubTracks_SpurControl.h"

#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QToolButton;
class TFormMehrspurEditor;
class TMehrSpurControl;

class TMainWindowModes : public QObject {
public:
    explicit TMainWindowModes(TFormMehrspurEditor* Window);

    // Switches the control to Mode, or back to normal when it is already in
    // it; nothing while locked or during an exclusive command-list edit
    // (unless CheckExclusive is false).
    void SetEditMode(TSBMModus Mode, bool CheckExclusive = true);
    // Back to the last edit mode other than normal, or to normal.
    void Activate_LastEditMode();
    // The next insert mode that fits the track under the mouse.
    void ToggleToNextInsertCommandsMode();

    TSBMModus Last_SpurBearbeitungsModus = SBM_Normal;
    // The kind of track under the mouse: 1 wave, 4 control or mirevo, 0
    // other (unset: 0).
    std::function<int()> TrackKindAtMouse;

    TInsertValuesMode InsertValuesMode() const { return FInsertValuesMode; }
    void SetInsertValuesMode(TInsertValuesMode Value);
    TInsertValuesInterpolationMode InsertValuesInterpolationMode() const { return FInsertValuesInterpolationMode; }
    void SetInsertValuesInterpolationMode(TInsertValuesInterpolationMode Value);
    bool PresenterMode() const;
    // Grid: 0 off, 1 shown, 2 snapping. ASC: 0 off, 1 on, 2 single.
    int GridMode() const;
    int ASCMode() const;
    // Holding Alt turns single mode on from the second query on; the first
    // query after Alt is released turns it off.
    bool Action_Modes_SingleMode_Active(bool AltHeld);

    void FillMenu(QMenu* Menu);

    // Quick edit (Form_MehrspurEditor_QuickEdit): Q starts the hold of the
    // active control (the mouse edit in force, else a move of the command)
    // or ends it without accepting; nothing while a mouse button is held.
    void Action_Modes_MehrSpurModusOnHoldExecute();
    // A sub-action of the hold's popup switches the held edit: the running
    // hold is accepted and a new one starts in the sub-action's mode.
    void Action_MehrSpurModusOnHold_ChangeMode_Execute(QAction* Sender);
    // The panel's time edits: a typed absolute time, or a time relative to
    // where the hold began, is applied to the held edit.
    void MehrSpurModusOnHold_EditChanged(bool Relative);
    // The panel's "OK": the hold is accepted.
    void scButton_MehrSpurModusOnHold_OKClick();
    // The panel shows the hold (its command, edit and times) or nothing.
    void ShowQuickEditPanel(bool Visible, const QString& Description, const QString& Absolute, const QString& Relative);
    // Builds the panel's controls into Panel (once).
    void BuildQuickEditPanel(QWidget* Panel);
    // Edit-parameters mode: a sub-action sets the mode it stands for (0
    // all, 1..4 the first to fourth value); the main action and its key step
    // through the values of the selected value command, else of three.
    void Toggle_CommandParametersEditMode(QAction* Sender);
    // The renderer's raster-status offset, one line up or down.
    void RasterEventOffsetStep(int Delta);

    QAction* Action_Modes_MehrSpurModusOnHold = nullptr;
    QAction* Action_MehrSpurModusOnHold_Mode_Move_Command = nullptr;
    QAction* Action_MehrSpurModusOnHold_Mode_Move_StartPosition = nullptr;
    QAction* Action_MehrSpurModusOnHold_Mode_Move_EndPosition = nullptr;
    QAction* Action_MehrSpurModusOnHold_Mode_Scale_StartPosition = nullptr;
    QAction* Action_MehrSpurModusOnHold_Mode_Scale_EndPosition = nullptr;
    QAction* Action_MehrSpurModusOnHold_Mode_mrvLO_Move_FadeIn = nullptr;
    QAction* Action_MehrSpurModusOnHold_Mode_mrvLO_Move_FadeOut = nullptr;
    QAction* Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_Start = nullptr;
    QAction* Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_End = nullptr;
    QAction* Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeOut_Start = nullptr;
    QAction* Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeOut_End = nullptr;
    QMenu* PopupMenu_MehrSpurModusOnHold_Modes = nullptr;
    QToolButton* scButton_MehrSpurModusOnHold_Descr = nullptr;
    QLineEdit* MouseUpDownEdit_MehrSpurModusOnHold_Absolute = nullptr;
    QLineEdit* MouseUpDownEdit_MehrSpurModusOnHold_Relative = nullptr;
    QToolButton* scButton_MehrSpurModusOnHold_OK = nullptr;
    QAction* Action_Modes_EditparametersMode = nullptr;
    QAction* Action_ShortCut_Modes_Toggle_EditparametersMode = nullptr;
    QAction* Action_EditParametersMode_XYZRedGreenBlue = nullptr;
    QAction* Action_EditParametersMode_XRed = nullptr;
    QAction* Action_EditParametersMode_YGreen = nullptr;
    QAction* Action_EditParametersMode_ZBlue = nullptr;
    QAction* Action_EditParametersMode_WAlpha = nullptr;
    QAction* Action_INC_RasterEventAtRelativePositionFactor = nullptr;
    QAction* Action_DEC_RasterEventAtRelativePositionFactor = nullptr;

    // Edit modes.
    QAction* Action_Area_CreateWithTheMouse = nullptr;
    QAction* Action_EditMode_Function_StretchSelectedCommands = nullptr;
    QAction* Action_EditMode_Wave_InsertSample = nullptr;
    QAction* Action_EditMode_Wave_InsertVolumePoints = nullptr;
    QAction* Action_EditMode_DLOK_InsertFadeCommands = nullptr;
    QAction* Action_EditMode_DLOK_InsertFadeCommandsWithTransport = nullptr;
    QAction* Action_EditMode_DLOK_InsertFlashCommands = nullptr;
    QAction* Action_EditMode_DLOK_InsertSlideTransportCommands = nullptr;
    QAction* Action_EditMode_DLOK_InsertShutterCommands = nullptr;
    QAction* Action_EditMode_DLOK_InsertStandbyCommands = nullptr;
    QAction* Action_EditMode_DLOK_InsertRelaisCommands = nullptr;
    QAction* Action_EditMode_DLOK_InsertRS232commands = nullptr;
    QAction* Action_EditMode_DLOK_InsertIRcommands = nullptr;
    QAction* Action_EditMode_mirevo_InsertSingleCommand = nullptr;
    QAction* Action_EditMode_DMX_InsertFadeCommands = nullptr;
    QAction* Action_EditMode_InsertControlCommands = nullptr;
    QAction* Action_EditMode_mirevo_InsertGroupOfCommands = nullptr;
    QAction* Action_EditMode_mirevo_InsertCompleteStatusOfCommands = nullptr;
    QAction* Action_Modes_ActualEditMode = nullptr;
    QAction* Action_ToggleToNextInsertCommandsMode = nullptr;
    QAction* Action_Edit_Commands_Insert_DoLastInsert = nullptr;
    // Mode settings.
    QAction* Action_Modes_InsertValuesMode = nullptr;
    QAction* Action_ShortCut_Modes_Toggle_InsertValuesMode = nullptr;
    QAction* Action_Modes_InsertValuesMode_Default = nullptr;
    QAction* Action_Modes_InsertValuesMode_Actual = nullptr;
    QAction* Action_Modes_InsertValuesMode_PrevCommand = nullptr;
    QAction* Action_Modes_InsertValuesInterpolationMode = nullptr;
    std::vector<QAction*> InterpolationActions;  // in the order of the modes
    QAction* Action_Modes_Grid = nullptr;
    QAction* Action_ShortCut_Modes_Grid_SwapGridMode = nullptr;
    QAction* Action_Modes_Grid_Off = nullptr;
    QAction* Action_Modes_Grid_ShowOnly = nullptr;
    QAction* Action_Modes_Grid_ON = nullptr;
    QAction* Action_Modes_SwapSnapMode = nullptr;
    QAction* Action_Modes_SwapXFineMode = nullptr;
    QAction* Action_Modes_SwapYFineMode = nullptr;
    QAction* Action_Modes_XFine_Increment = nullptr;
    QAction* Action_Modes_XFine_Decrement = nullptr;
    QAction* Action_Modes_XFine_Reset = nullptr;
    QAction* Action_Modes_YFine_Increment = nullptr;
    QAction* Action_Modes_YFine_Decrement = nullptr;
    QAction* Action_Modes_YFine_Reset = nullptr;
    QAction* Action_Modes_SingleMode = nullptr;
    QAction* Action_Modes_AbsoluteConnection = nullptr;
    QAction* Action_Modes_ASC = nullptr;
    QAction* Action_Modes_ASC_Off = nullptr;
    QAction* Action_Modes_ASC_On = nullptr;
    QAction* Action_Modes_ASC_Single = nullptr;
    QAction* Action_Modes_ChangeValues = nullptr;
    QAction* Action_Modes_ChangeValues_ADD = nullptr;
    QAction* Action_Modes_ChangeValues_MUL = nullptr;
    QAction* Action_Mode_Presenter = nullptr;
    QAction* Action_Mode_PresenterModeAlwaysToggleESCF5 = nullptr;

private:
    // The quick-edit and edit-parameters actions (in the constructor).
    void CreateQuickEditActions();
    TMehrSpurControl* Control();
    // A key that also opened a menu must not switch twice.
    static bool MenuOpen();

    TFormMehrspurEditor* FWindow;
    TInsertValuesMode FInsertValuesMode = ivDefault;
    TInsertValuesInterpolationMode FInsertValuesInterpolationMode = iviPrevCommand;
    bool FShift_SingleMode_Active = false;
    // A typed time is being applied (the panel's edits change meanwhile).
    bool FApplyingQuickEdit = false;
};
