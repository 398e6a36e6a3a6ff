#include "app/App_EditModes.h"

#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/MainWindow_ToolPanels.h"
#include "project/CommandList_Manager.h"
#include "services/EditModeServices.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "timeline/EditModes.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/Scaler_Tool.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>

#include <utility>

namespace {

std::function<TFormMehrspurEditor*()>& editModesWindowSource() {
    static std::function<TFormMehrspurEditor*()> Source;
    return Source;
}

// The main window the entries act on; null before it exists and after it is
// gone.
TFormMehrspurEditor* editModesWindow() {
    const auto& source = editModesWindowSource();
    return source ? source() : nullptr;
}

TMainWindowModes* editModesOfWindow() {
    TFormMehrspurEditor* window = editModesWindow();
    return window ? window->Modes() : nullptr;
}

// The check state of one mode action; false without a main window.
bool editModeChecked(QAction* TMainWindowModes::*Action) {
    TMainWindowModes* modes = editModesOfWindow();
    return modes && modes->*Action && (modes->*Action)->isChecked();
}

// The modifier keys held now (not those of the last event handled).
bool editModeKeyHeld(Qt::KeyboardModifier Key) { return QGuiApplication::queryKeyboardModifiers() & Key; }

void fillCommandListEntries(TEditModeServices& commands) {
    // Holding Alt switches single mode on for the edit (see the modes group).
    commands.SingleModeActive = [] {
        TMainWindowModes* modes = editModesOfWindow();
        return modes && modes->Action_Modes_SingleMode_Active(editModeKeyHeld(Qt::AltModifier));
    };
    commands.SetSingleModeActive = [](bool Value) {
        if (TMainWindowModes* modes = editModesOfWindow()) modes->Action_Modes_SingleMode->setChecked(Value);
    };
    commands.XFineModeActive = [] { return editModeChecked(&TMainWindowModes::Action_Modes_SwapXFineMode); };
    commands.SnapModeActive = [] { return editModeChecked(&TMainWindowModes::Action_Modes_SwapSnapMode); };
    commands.CtrlPressed = [] { return editModeKeyHeld(Qt::ControlModifier); };
    commands.AltPressed = [] { return editModeKeyHeld(Qt::AltModifier); };
    commands.SetCursorPos = [](const QPoint& Pos) { QCursor::setPos(Pos); };
    // The group action shows what the selection would do; the image index
    // travels with it for the action's image.
    commands.SetGroupActionTexts = [](const QString& Caption, const QString& Hint, int ImageIndex) {
        TFormMehrspurEditor* window = editModesWindow();
        TMainWindowEditActions* edit = window ? window->EditActions() : nullptr;
        QAction* group = edit ? edit->Action_Edit_Group : nullptr;
        if (!group) return;
        group->setText(Caption);
        group->setToolTip(Hint);
        group->setProperty("ImageIndex", ImageIndex);
    };
}

void fillTrackEntries(TEditModeServices& tracks) {
    tracks.GridActive = [] { return editModeChecked(&TMainWindowModes::Action_Modes_Grid_ON); };
    tracks.GridLinesOff = [] { return editModeChecked(&TMainWindowModes::Action_Modes_Grid_Off); };
    // The Quick-Edit panel unrolls while a hold is active and carries the
    // held command's description as its caption.
    tracks.ShowQuickEditPanel = [](bool Visible, const QString& Caption, const QString& Description,
                                   const QString& Absolute, const QString& Relative) {
        TFormMehrspurEditor* window = editModesWindow();
        TToolAreaScrollBox* area = window ? window->ToolPanels() : nullptr;
        TRollUpPanel* panel = area ? area->scExPanel_MehrSpurModusOnHold : nullptr;
        if (!panel) return;
        panel->SetCaption(Caption);
        if (TMainWindowModes* modes = window->Modes())
            modes->ShowQuickEditPanel(Visible, Description, Absolute, Relative);
        panel->SetRollUpState(!Visible);
    };
}

void fillValueCommandEntries(TEditModeServices& values) {
    values.SwapYFineModeChecked = [] { return editModeChecked(&TMainWindowModes::Action_Modes_SwapYFineMode); };
    values.ChangeValuesMulChecked = [] { return editModeChecked(&TMainWindowModes::Action_Modes_ChangeValues_MUL); };
}

// The scaler tool opens on the active tab's selection; closing it takes that
// tab back to the normal edit mode.
void fillScalerEntries(TEditModeServices& modes) {
    modes.StretcherInitialize = [] {
        TFormMehrspurEditor* window = editModesWindow();
        return window && GlobalStretcher().Initialize(window->ActiveMehrSpurControl(), window);
    };
    modes.StretcherFinished = [] { GlobalStretcher().Finished(); };
}

void installScalerExit() {
    GlobalStretcher().OnExitStretchMode = [](TMehrSpurControl* Control) {
        if (Control && Control->SpurBearbeitungsModus() == SBM_StretchSelectedCommands)
            Control->SetSpurBearbeitungsModus(SBM_Normal);
    };
}

}  // namespace

void InstallEditModeServices(std::function<TFormMehrspurEditor*()> Window) {
    editModesWindowSource() = std::move(Window);
    installScalerExit();
    TEditModeServices S;
    fillCommandListEntries(S);
    fillTrackEntries(S);
    fillValueCommandEntries(S);
    fillScalerEntries(S);
    SetEditModeServices(S);
}
