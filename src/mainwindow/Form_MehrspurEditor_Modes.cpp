/*
 * Builds the actions that set how the timeline is edited, connects them to their handlers and
 * places them in a menu. The edit mode itself is held by the track control, which is looked up
 * anew for each use; this class only remembers the last mode so that it can be resumed. Grid, ASC
 * and change-values settings exist only as the checked member of an exclusive action group, and
 * the query methods translate that check state into a number. The insert-value mode is kept in a
 * field and mirrored into the window, so changes to it must go through its setter.
 */
#include "mainwindow/Form_MehrspurEditor_Modes.h"

#include "foundation/Global_SyncThreadAccessManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_View.h"
#include "mainwindow/KeyDispatcher.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace {

// The parent owns the action. The object name matters beyond debugging, because actions are also
// fetched with findChild by that name, so renaming one breaks such lookups without a compile
// error. An empty key leaves the action without a short-cut.
QAction* MakeModeAction(QObject* Parent, const char* Name, const QString& Caption, const QKeySequence& Key = {},
                        bool Checkable = false) {
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(QString::fromLatin1(Name));
    if (!Key.isEmpty()) action->setShortcut(Key);
    action->setCheckable(Checkable);
    return action;
}

// Makes the actions checkable and mutually exclusive, so checking one unchecks the others. The
// cycling handlers rely on this: they check the next member and never clear the previous one. The
// group belongs to Parent, so callers may ignore the returned pointer.
QActionGroup* MakeGroup(QObject* Parent, std::initializer_list<QAction*> Actions) {
    auto* group = new QActionGroup(Parent);
    group->setExclusive(true);
    for (QAction* a : Actions) {
        a->setCheckable(true);
        group->addAction(a);
    }
    return group;
}

}  // namespace

// The window is both the QObject parent and the target of later calls. The handlers use FWindow
// without a null test, so Window must be a valid pointer.
TMainWindowModes::TMainWindowModes(TFormMehrspurEditor* Window) : QObject(Window), FWindow(Window) {
    setObjectName(QStringLiteral("MainWindowModes"));
    Action_Edit_Commands_Insert_DoLastInsert =
        MakeModeAction(this, "Action_Edit_Commands_Insert_DoLastInsert", QStringLiteral("Insert"));
    // Repeats an earlier insert action: the action to run is stored as an object pointer in this
    // action's own data. With no data, or an object that is not a QAction, the cast gives null and
    // the click does nothing.
    connect(Action_Edit_Commands_Insert_DoLastInsert, &QAction::triggered, this, [this] {
        if (auto* s = qobject_cast<QAction*>(Action_Edit_Commands_Insert_DoLastInsert->data().value<QObject*>()))
            s->trigger();
    });

    // Each edit-mode action, its mode and the drop-down it updates.
    const auto mode = [this](const char* Name, const QString& Caption, TSBMModus Mode, bool Insert,
                             const QKeySequence& Key = {}) {
        QAction* action = MakeModeAction(this, Name, Caption, Key);
        // Mode and Insert are captured by value because the handler runs long after this helper
        // and the table loop below have ended. A reference to either would dangle.
        connect(action, &QAction::triggered, this, [this, action, Mode, Insert] {
            TMehrSpurControl* c = Control();
            // SetEditMode makes the same tests, but it returns nothing. They are repeated here so
            // that a refused click does not record this action as the last used one.
            if (!c || ExclusiveCommandAccessCounter_IsActive() || c->SpurBearbeitungsModus() == SBM_Locked) return;
            SetEditMode(Mode);
            if (Insert) TMainWindowView::SetLastUsedAction(Action_Edit_Commands_Insert_DoLastInsert, action);
            // The area action is looked up by name at each click, so it does not have to exist yet
            // while this constructor runs.
            if (Mode == SBM_MarkArea)
                TMainWindowView::SetLastUsedAction(
                    FWindow->findChild<QAction*>(QStringLiteral("Action_Tracks_Area_DoLastArea")), action);
        });
        return action;
    };
    const QString dlok = QStringLiteral("D-LOK track: ");
    Action_Area_CreateWithTheMouse =
        mode("Action_Area_CreateWithTheMouse", QStringLiteral("Create with the mouse"), SBM_MarkArea, false);
    Action_EditMode_Function_StretchSelectedCommands =
        mode("Action_EditMode_Function_StretchSelectedCommands", QStringLiteral("Stretch selected commands..."),
             SBM_StretchSelectedCommands, false, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    Action_EditMode_Wave_InsertSample =
        mode("Action_EditMode_Wave_InsertSample", QStringLiteral("Insert sample..."), SBM_InsertWaveSample, true);
    Action_EditMode_Wave_InsertVolumePoints =
        mode("Action_EditMode_Wave_InsertVolumePoints", QStringLiteral("Insert volume-points"),
             SBM_InsertWaveVolumePoints, true);
    // One row per D-LOK insert mode. Target is the address of the member that receives the new
    // action, which lets a single loop fill all these members; a member left out of the table
    // would not be set by that loop.
    struct TDlok {
        QAction** Target;
        const char* Name;
        const char* Caption;
        TSBMModus Mode;
    };
    const TDlok dloks[] = {
        {&Action_EditMode_DLOK_InsertFadeCommands, "Action_EditMode_DLOK_InsertFadeCommands", "Insert fade commands",
         SBM_InsertDLOKFadeCommands},
        {&Action_EditMode_DLOK_InsertFadeCommandsWithTransport, "Action_EditMode_DLOK_InsertFadeCommandsWithTransport",
         "Insert fade commands with slide-transport", SBM_InsertDLOKFadeCommandsWithTransport},
        {&Action_EditMode_DLOK_InsertFlashCommands, "Action_EditMode_DLOK_InsertFlashCommands", "Insert flash commands",
         SBM_InsertDLOKFlashCommands},
        {&Action_EditMode_DLOK_InsertSlideTransportCommands, "Action_EditMode_DLOK_InsertSlideTransportCommands",
         "Insert slide-transport commands", SBM_InsertDLOKTransportCommands},
        {&Action_EditMode_DLOK_InsertShutterCommands, "Action_EditMode_DLOK_InsertShutterCommands",
         "Insert shutter commands", SBM_InsertDLOKShutterCommands},
        {&Action_EditMode_DLOK_InsertStandbyCommands, "Action_EditMode_DLOK_InsertStandbyCommands",
         "Insert standby commands", SBM_InsertDLOKStandbyCommands},
        {&Action_EditMode_DLOK_InsertRelaisCommands, "Action_EditMode_DLOK_InsertRelaisCommands",
         "Insert relais commands", SBM_InsertDLOKRelaisCommands},
        {&Action_EditMode_DLOK_InsertRS232commands, "Action_EditMode_DLOK_InsertRS232commands",
         "Insert RS232 / MIDI commands", SBM_InsertDLOKRS232Commands},
        {&Action_EditMode_DLOK_InsertIRcommands, "Action_EditMode_DLOK_InsertIRcommands", "Insert IR commands",
         SBM_InsertDLOKIRCommands},
    };
    // The tooltip carries the track prefix while the caption stays short. For the first row the
    // caption is "Insert fade commands" and the tooltip "D-LOK track: Insert fade commands".
    for (const TDlok& d : dloks) {
        *d.Target = mode(d.Name, QString::fromLatin1(d.Caption), d.Mode, true);
        (*d.Target)->setToolTip(dlok + QString::fromLatin1(d.Caption));
    }
    Action_EditMode_mirevo_InsertSingleCommand =
        mode("Action_EditMode_mirevo_InsertSingleCommand", QStringLiteral("Insert single commands"),
             SBM_InsertSubTrackCommands_Single, true);
    Action_EditMode_DMX_InsertFadeCommands =
        mode("Action_EditMode_DMX_InsertFadeCommands", QStringLiteral("Insert fade commands"),
             SBM_InsertDMXCommands_Single, true);
    // Control commands are inserted as the subtrack commands of every other
    // track: a click into a free place of the control track's row makes one.
    // The mode takes no part in the exclusive-edit check.
    Action_EditMode_InsertControlCommands = MakeModeAction(this, "Action_EditMode_InsertControlCommands",
                                                           QStringLiteral("Insert control commands"), {}, true);
    // The lock is tested before SetEditMode for the same reason as in the other insert actions: a
    // refused click must not become the last used insert. Only the exclusive-access test is left
    // out, here and, through the false argument, in SetEditMode.
    connect(Action_EditMode_InsertControlCommands, &QAction::triggered, this, [this] {
        TMehrSpurControl* c = Control();
        if (!c || c->SpurBearbeitungsModus() == SBM_Locked) return;
        // This is the same mode that the mirevo single-command action sets. Since SetEditMode
        // toggles, triggering either action while that mode is on returns the control to normal.
        SetEditMode(SBM_InsertSubTrackCommands_Single, false);
        TMainWindowView::SetLastUsedAction(Action_Edit_Commands_Insert_DoLastInsert,
                                           Action_EditMode_InsertControlCommands);
    });
    Action_EditMode_mirevo_InsertGroupOfCommands = MakeModeAction(this, "Action_EditMode_mirevo_InsertGroupOfCommands",
                                                                  QStringLiteral("Insert group of commands"));
    Action_EditMode_mirevo_InsertCompleteStatusOfCommands =
        MakeModeAction(this, "Action_EditMode_mirevo_InsertCompleteStatusOfCommands",
                       QStringLiteral("Insert complete status of commands"));
    Action_Modes_ActualEditMode = MakeModeAction(this, "Action_Modes_ActualEditMode", QStringLiteral("Welcome..."));
    connect(Action_Modes_ActualEditMode, &QAction::triggered, this, [this] { Activate_LastEditMode(); });
    Action_ToggleToNextInsertCommandsMode =
        MakeModeAction(this, "Action_ToggleToNextInsertCommandsMode", QStringLiteral("Insert commands mode..."),
                       QKeySequence(Qt::Key_Insert));
    Action_ToggleToNextInsertCommandsMode->setToolTip(QStringLiteral(
        "Insert new command(s): Multiple calls toggle through all available command-types of actual track..."));
    connect(Action_ToggleToNextInsertCommandsMode, &QAction::triggered, this,
            [this] { ToggleToNextInsertCommandsMode(); });

    // Insert values and their interpolation.
    Action_Modes_InsertValuesMode = MakeModeAction(this, "Action_Modes_InsertValuesMode", QStringLiteral("Value mode"));
    Action_Modes_InsertValuesMode->setToolTip(
        QStringLiteral("Insert new commands with default- /actual- / or previous command values [V]"));
    Action_ShortCut_Modes_Toggle_InsertValuesMode =
        MakeModeAction(this, "Action_ShortCut_Modes_Toggle_InsertValuesMode", QStringLiteral("Toggle InsertValuesMode"),
                       QKeySequence(Qt::Key_V));
    // Both actions run the same cycle: default, actual, previous command, then default again. The
    // three actions below choose a value directly instead.
    for (QAction* a : {Action_Modes_InsertValuesMode, Action_ShortCut_Modes_Toggle_InsertValuesMode})
        connect(a, &QAction::triggered, this, [this] {
            if (MenuOpen()) return;
            SetInsertValuesMode(FInsertValuesMode == ivDefault  ? ivActual
                                : FInsertValuesMode == ivActual ? ivPrevCommand
                                                                : ivDefault);
        });
    Action_Modes_InsertValuesMode_Default =
        MakeModeAction(this, "Action_Modes_InsertValuesMode_Default", QStringLiteral("Default values"));
    Action_Modes_InsertValuesMode_Actual =
        MakeModeAction(this, "Action_Modes_InsertValuesMode_Actual", QStringLiteral("Actual values"));
    Action_Modes_InsertValuesMode_PrevCommand =
        MakeModeAction(this, "Action_Modes_InsertValuesMode_PrevCommand", QStringLiteral("Prev command values"));
    connect(Action_Modes_InsertValuesMode_Default, &QAction::triggered, this,
            [this] { SetInsertValuesMode(ivDefault); });
    connect(Action_Modes_InsertValuesMode_Actual, &QAction::triggered, this, [this] { SetInsertValuesMode(ivActual); });
    connect(Action_Modes_InsertValuesMode_PrevCommand, &QAction::triggered, this,
            [this] { SetInsertValuesMode(ivPrevCommand); });
    Action_Modes_InsertValuesInterpolationMode =
        MakeModeAction(this, "Action_Modes_InsertValuesInterpolationMode", QStringLiteral("Value-Interpolation mode"),
                       QKeySequence(Qt::SHIFT | Qt::Key_V));
    Action_Modes_InsertValuesInterpolationMode->setToolTip(QStringLiteral("Interpolation method for new commands"));
    // Steps through the six interpolation values and wraps with the modulo: value 5 gives (5 + 1)
    // % 6 = 0. The 6 must stay equal to the number of enum values and to the length of the two
    // tables below.
    connect(Action_Modes_InsertValuesInterpolationMode, &QAction::triggered, this, [this] {
        if (MenuOpen()) return;
        SetInsertValuesInterpolationMode(TInsertValuesInterpolationMode((int(FInsertValuesInterpolationMode) + 1) % 6));
    });
    // The index in this table and in the caption table is cast straight to
    // TInsertValuesInterpolationMode. Both must therefore keep the order of the enum, otherwise an
    // action would set a different method from the one it names.
    const char* interpolationNames[] = {"Action_Modes_InsertValuesInterpolationMode_PrevCommand",
                                        "Action_Modes_InsertValuesInterpolationMode_Linear",
                                        "Action_Modes_InsertValuesInterpolationMode_Hermite_PrevNext",
                                        "Action_Modes_InsertValuesInterpolationMode_Hermite_Prev",
                                        "Action_Modes_InsertValuesInterpolationMode_Hermite_Next",
                                        "Action_Modes_InsertValuesInterpolationMode_Hermite_Manual"};
    const char* interpolationCaptions[] = {"Prev command",   "Linear",         "Hermite [prev next]",
                                           "Hermite [prev]", "Hermite [next]", "Hermite [manual]"};
    for (int i = 0; i < 6; ++i) {
        QAction* a = MakeModeAction(
            this, interpolationNames[i],
            QStringLiteral("Value-Interpolation mode: ") + QString::fromLatin1(interpolationCaptions[i]), {}, true);
        // These actions are checkable but not in a group, so clicking the checked one would
        // uncheck it. The setter runs after that and checks it again, which keeps one of them
        // marked.
        connect(a, &QAction::triggered, this,
                [this, i] { SetInsertValuesInterpolationMode(TInsertValuesInterpolationMode(i)); });
        InterpolationActions.push_back(a);
    }

    // Grid: the sub-actions check themselves, the main action cycles.
    Action_Modes_Grid = MakeModeAction(this, "Action_Modes_Grid", QStringLiteral("Grid mode"), QKeySequence(Qt::Key_D));
    Action_ShortCut_Modes_Grid_SwapGridMode =
        MakeModeAction(this, "Action_ShortCut_Modes_Grid_SwapGridMode", QStringLiteral("Toggle Grid Mode"),
                       QKeySequence(Qt::CTRL | Qt::Key_D));
    Action_Modes_Grid_Off = MakeModeAction(this, "Action_Modes_Grid_Off", QStringLiteral("OFF"));
    Action_Modes_Grid_ShowOnly = MakeModeAction(this, "Action_Modes_Grid_ShowOnly", QStringLiteral("Show GRID"));
    Action_Modes_Grid_ON = MakeModeAction(this, "Action_Modes_Grid_ON", QStringLiteral("Snap to GRID"));
    // The group holds the grid setting: GridMode() derives its result from which of the three is
    // checked. Off is checked at once so that one member is set from the start.
    MakeGroup(this, {Action_Modes_Grid_Off, Action_Modes_Grid_ShowOnly, Action_Modes_Grid_ON});
    Action_Modes_Grid_Off->setChecked(true);
    for (QAction* a : {Action_Modes_Grid_Off, Action_Modes_Grid_ShowOnly, Action_Modes_Grid_ON})
        connect(a, &QAction::triggered, this, [this] { Action_Modes_Grid->setData(-1); });
    for (QAction* a : {Action_Modes_Grid, Action_ShortCut_Modes_Grid_SwapGridMode})
        connect(a, &QAction::triggered, this, [this] {
            if (MenuOpen()) return;
            // Advances 0, 1, 2 and back to 0. With snapping on, GridMode() is 2 and (2 + 1) % 3 =
            // 0 selects Off.
            const int next = (GridMode() + 1) % 3;
            (next == 0   ? Action_Modes_Grid_Off
             : next == 1 ? Action_Modes_Grid_ShowOnly
                         : Action_Modes_Grid_ON)
                ->setChecked(true);
            // setChecked does not emit triggered, so the handlers connected to the three
            // sub-actions do not run here. The data therefore has to be written again in this
            // handler.
            Action_Modes_Grid->setData(-1);
        });

    // Plain toggles: the check state is the setting.
    Action_Modes_SwapSnapMode = MakeModeAction(this, "Action_Modes_SwapSnapMode", QStringLiteral("Magnetic mode"),
                                               QKeySequence(Qt::Key_A), true);
    Action_Modes_SwapXFineMode = MakeModeAction(this, "Action_Modes_SwapXFineMode", QStringLiteral("X-fine mode"),
                                                QKeySequence(Qt::Key_X), true);
    Action_Modes_SwapYFineMode = MakeModeAction(this, "Action_Modes_SwapYFineMode", QStringLiteral("Y-fine mode"),
                                                QKeySequence(Qt::Key_Y), true);
    // X-fine steps snap to multiples of 50 ms; Y-fine steps by factors of 10.
    const auto fine = [this](const char* Name, const QString& Caption, const QKeySequence& Key, auto Handler) {
        QAction* action = MakeModeAction(this, Name, Caption, Key);
        connect(action, &QAction::triggered, this, [Handler] {
            if (GlobalMediaManager) Handler(*GlobalMediaManager);
        });
        return action;
    };
    // Lengths count 10000 units per millisecond, so one step of 50 ms is 500000 units. The reset
    // to 100 ms below uses the same scale.
    constexpr double xStep = 50 * 10000.0;
    Action_Modes_XFine_Increment =
        fine("Action_Modes_XFine_Increment", QStringLiteral("Increase X-fine by 50ms"),
             QKeySequence(Qt::SHIFT | Qt::Key_X), [](TGlobalMediaManager& G) {
                 // Adds a step and then cuts down to a whole multiple of it. From 120 ms, (1200000
                 // + 500000) / 500000 = 3.4 is cut to 3, giving 150 ms; from 100 ms the result is
                 // also 150 ms.
                 G.SetXFine_Length(std::trunc(std::trunc((G.XFine_Length() + xStep) / xStep) * xStep));
             });
    Action_Modes_XFine_Decrement =
        fine("Action_Modes_XFine_Decrement", QStringLiteral("Decrease X-fine by 50ms"),
             QKeySequence(Qt::ALT | Qt::Key_X), [](TGlobalMediaManager& G) {
                 // Cuts after subtracting, so a length between two multiples drops by more than
                 // one step: 120 ms gives (1200000 - 500000) / 500000 = 1.4, cut to 1, which is 50
                 // ms.
                 G.SetXFine_Length(std::trunc(std::trunc((G.XFine_Length() - xStep) / xStep) * xStep));
             });
    Action_Modes_XFine_Reset = fine("Action_Modes_XFine_Reset", QStringLiteral("Reset X-fine to 100ms"),
                                    QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_X),
                                    [](TGlobalMediaManager& G) { G.SetXFine_Length(100 * 10000.0); });
    Action_Modes_YFine_Increment = fine("Action_Modes_YFine_Increment", QStringLiteral("Increase Y-fine factor by 10"),
                                        QKeySequence(Qt::SHIFT | Qt::Key_Y), [](TGlobalMediaManager& G) {
                                            // The factor moves by powers of ten, for example 0.1
                                            // to 1 to 10, and is kept from going below zero. A
                                            // factor of 0 stays 0 under both the increase and the
                                            // decrease; the reset brings it back to 0.1.
                                            G.SetYFine_Multiplikator(std::max(0.0, G.YFine_Multiplikator() * 10.0));
                                        });
    Action_Modes_YFine_Decrement = fine("Action_Modes_YFine_Decrement", QStringLiteral("Decrease Y-fine factor by 10"),
                                        QKeySequence(Qt::ALT | Qt::Key_Y), [](TGlobalMediaManager& G) {
                                            G.SetYFine_Multiplikator(std::max(0.0, G.YFine_Multiplikator() * 0.1));
                                        });
    Action_Modes_YFine_Reset = fine("Action_Modes_YFine_Reset", QStringLiteral("Reset Y-fine factor to 0.1"),
                                    QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Y),
                                    [](TGlobalMediaManager& G) { G.SetYFine_Multiplikator(0.1); });
    Action_Modes_SingleMode =
        MakeModeAction(this, "Action_Modes_SingleMode", QStringLiteral("Single mode"), QKeySequence(Qt::Key_S), true);
    Action_Modes_SingleMode->setToolTip(
        QStringLiteral("Edit only the actual command instead of all selected (Holding down [ALT] while editing always "
                       "enables single mode)"));
    // The check state is already switched when this runs. Only a repaint of the track control is
    // requested, and nothing happens when no control is assigned.
    connect(Action_Modes_SingleMode, &QAction::triggered, this, [this] {
        if (TMehrSpurControl* c = Control()) c->update();
    });
    Action_Modes_AbsoluteConnection =
        MakeModeAction(this, "Action_Modes_AbsoluteConnection", QStringLiteral("Absolute connections"), {}, true);
    Action_Modes_AbsoluteConnection->setToolTip(
        QStringLiteral("For pasting commands: Absolute=Keep connections to their original destinations."));

    // ASC: Off -> Single -> On -> Off.
    Action_Modes_ASC = MakeModeAction(this, "Action_Modes_ASC", QStringLiteral("ASC mode"), QKeySequence(Qt::Key_C));
    Action_Modes_ASC->setToolTip(QStringLiteral("Auto Select Commands"));
    Action_Modes_ASC_Off = MakeModeAction(this, "Action_Modes_ASC_Off", QStringLiteral("ASC: Off"));
    Action_Modes_ASC_On = MakeModeAction(this, "Action_Modes_ASC_On", QStringLiteral("ASC: On"));
    Action_Modes_ASC_Single = MakeModeAction(this, "Action_Modes_ASC_Single", QStringLiteral("ASC: Single"));
    MakeGroup(this, {Action_Modes_ASC_Off, Action_Modes_ASC_On, Action_Modes_ASC_Single});
    Action_Modes_ASC_Off->setChecked(true);
    for (QAction* a : {Action_Modes_ASC_Off, Action_Modes_ASC_On, Action_Modes_ASC_Single})
        connect(a, &QAction::triggered, this, [this] { Action_Modes_ASC->setData(-1); });
    // Checking one member unchecks the others, so each branch needs to set only its successor. The
    // final branch is reached with On checked and closes the cycle at Off.
    connect(Action_Modes_ASC, &QAction::triggered, this, [this] {
        if (MenuOpen()) return;
        if (Action_Modes_ASC_Off->isChecked())
            Action_Modes_ASC_Single->setChecked(true);
        else if (Action_Modes_ASC_Single->isChecked())
            Action_Modes_ASC_On->setChecked(true);
        else
            Action_Modes_ASC_Off->setChecked(true);
        Action_Modes_ASC->setData(-1);
    });

    // Change values: Add <-> Multiplicate.
    Action_Modes_ChangeValues = MakeModeAction(this, "Action_Modes_ChangeValues", QStringLiteral("Change values mode"),
                                               QKeySequence(Qt::SHIFT | Qt::Key_E));
    Action_Modes_ChangeValues_ADD =
        MakeModeAction(this, "Action_Modes_ChangeValues_ADD", QStringLiteral("Change Values: + Add"));
    Action_Modes_ChangeValues_MUL =
        MakeModeAction(this, "Action_Modes_ChangeValues_MUL", QStringLiteral("Change Values: * Multiplicate"));
    MakeGroup(this, {Action_Modes_ChangeValues_ADD, Action_Modes_ChangeValues_MUL});
    Action_Modes_ChangeValues_ADD->setChecked(true);
    for (QAction* a : {Action_Modes_ChangeValues_ADD, Action_Modes_ChangeValues_MUL})
        connect(a, &QAction::triggered, this, [this] { Action_Modes_ChangeValues->setData(-1); });
    // With two exclusive members, checking the one that is not set is enough to swap them. The
    // data is written here as well because setChecked does not run the handlers of the two
    // sub-actions.
    connect(Action_Modes_ChangeValues, &QAction::triggered, this, [this] {
        if (MenuOpen()) return;
        (Action_Modes_ChangeValues_ADD->isChecked() ? Action_Modes_ChangeValues_MUL : Action_Modes_ChangeValues_ADD)
            ->setChecked(true);
        Action_Modes_ChangeValues->setData(-1);
    });

    // Presenter mode lives with the key dispatcher that acts on it.
    Action_Mode_Presenter = MakeModeAction(this, "Action_Mode_Presenter", QStringLiteral("Presenter mode"),
                                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), true);
    Action_Mode_Presenter->setToolTip(
        QStringLiteral("Support for (logitech) presenter devices (uses F5/ESC for "
                       "Start/Stop...)"));
    Action_Mode_PresenterModeAlwaysToggleESCF5 = MakeModeAction(this, "Action_Mode_PresenterModeAlwaysToggleESCF5",
                                                                QStringLiteral("Always toggle pause/start"), {}, true);
    // Connected to toggled rather than triggered, so a change made by setChecked in code reaches
    // the dispatcher too. Without a dispatcher nothing is forwarded and only the action holds the
    // state.
    connect(Action_Mode_Presenter, &QAction::toggled, this, [this](bool On) {
        if (TKeyDispatcher* k = FWindow->KeyDispatcher()) k->FPresenterMode = On;
    });
    connect(Action_Mode_PresenterModeAlwaysToggleESCF5, &QAction::toggled, this, [this](bool On) {
        if (TKeyDispatcher* k = FWindow->KeyDispatcher()) k->FPresenterModeAlwaysToggleESCF5 = On;
    });
    CreateQuickEditActions();
}

// Asks the window at every call instead of keeping a pointer, so a change of the assigned control
// is picked up. Returns null when none is assigned; callers must test for that.
TMehrSpurControl* TMainWindowModes::Control() {
    TMehrSpurControl* control = nullptr;
    return FWindow->AssignedMehrSpurControl(control) ? control : nullptr;
}

// True while any popup of the application is open, not only a menu of this class. The cycling
// handlers test it so that a short-cut key pressed then does not change a mode.
bool TMainWindowModes::MenuOpen() { return QApplication::activePopupWidget() != nullptr; }

// Switches to Mode, or back to normal when Mode is already on. It does nothing without a control,
// while the control is locked or, if CheckExclusive is set, during exclusive command access. The
// caller gets no sign of a refusal and has to test the same conditions itself if it matters.
void TMainWindowModes::SetEditMode(TSBMModus Mode, bool CheckExclusive) {
    if (CheckExclusive && ExclusiveCommandAccessCounter_IsActive()) return;
    TMehrSpurControl* c = Control();
    if (!c || c->SpurBearbeitungsModus() == SBM_Locked) return;
    c->SetSpurBearbeitungsModus(c->SpurBearbeitungsModus() == Mode ? SBM_Normal : Mode);
    // The mode is read back from the control, so what is remembered is what the control really
    // took. Normal and locked are not stored: switching area marking off leaves it remembered, and
    // Activate_LastEditMode can turn it on again.
    if (c->SpurBearbeitungsModus() != SBM_Normal && c->SpurBearbeitungsModus() != SBM_Locked)
        Last_SpurBearbeitungsModus = c->SpurBearbeitungsModus();
}

// Switches between the remembered mode and its counterpart without changing the memory. With area
// marking remembered, calls alternate between area marking and normal; with normal remembered,
// they alternate between normal and locked. Unlike SetEditMode it does not stop at a locked
// control, so it can also lead out of the lock.
void TMainWindowModes::Activate_LastEditMode() {
    TMehrSpurControl* c = Control();
    if (!c) return;
    const TSBMModus m = c->SpurBearbeitungsModus();
    const TSBMModus l = Last_SpurBearbeitungsModus;
    if (m == l) {
        if (m == SBM_Normal)
            c->SetSpurBearbeitungsModus(SBM_Locked);
        else
            c->SetSpurBearbeitungsModus(SBM_Normal);
    } else {
        c->SetSpurBearbeitungsModus(l);
    }
    Action_Modes_ActualEditMode->setData(-1);
}

// Each call moves to the next insert mode that suits the track under the mouse, and reaching
// normal ends the round. A first call from normal may instead resume the remembered mode. A locked
// control is left alone.
void TMainWindowModes::ToggleToNextInsertCommandsMode() {
    TMehrSpurControl* c = Control();
    if (!c || c->SpurBearbeitungsModus() == SBM_Locked) return;
    // The callback is optional. Without it the kind is 0, which below means that modes of every
    // track kind fit.
    const int kind = TrackKindAtMouse ? TrackKindAtMouse() : 0;
    const TSBMModus start = c->SpurBearbeitungsModus();
    const int lastKind = SBMDescription(Last_SpurBearbeitungsModus).SpurTyp;
    // Resumes the last insert mode in one step instead of walking to it again. This needs a
    // remembered mode that belongs to a track kind, and that kind must match the track at the
    // mouse unless the latter is unknown.
    if (start == SBM_Normal && lastKind > 0 && (lastKind == kind || kind == 0)) {
        c->SetSpurBearbeitungsModus(Last_SpurBearbeitungsModus);
        return;
    }
    // Walks on from the given mode to the next fitting insert mode; normal
    // ends the walk.
    const auto next = [&](int From) {
        // Starts one after From and wraps at the end of the mode range, so From = SBMModusCount -
        // 1 continues with 0. The step limit visits each mode at most once and guarantees an end
        // even if nothing fits.
        for (int step = 1; step <= SBMModusCount; ++step) {
            const int m = (From + step) % SBMModusCount;
            if (m == SBM_Normal) return m;
            const int k = SBMDescription(m).SpurTyp;
            // Modes with kind 0 belong to no track kind and are passed over, so the walk does not
            // stop at them.
            if (k == 0) continue;
            if (kind == 0 || k == kind || m == int(start)) return m;
        }
        return int(SBM_Normal);
    };
    int m = next(int(start));
    c->SetSpurBearbeitungsModus(TSBMModus(m));
    // If the control still reports the starting mode, it has not moved to the chosen one, and the
    // walk goes on from there. This is tried once only, so a control that keeps its mode cannot
    // cause an endless loop.
    if (m != SBM_Normal && c->SpurBearbeitungsModus() == start) {
        m = next(m);
        c->SetSpurBearbeitungsModus(TSBMModus(m));
    }
    // Ending at normal also clears the memory. Otherwise the next call would resume the mode this
    // round has just left, and a new round would not begin at the first fitting mode. In the other
    // case the mode is again taken from the control, not from m.
    if (m == SBM_Normal)
        Last_SpurBearbeitungsModus = SBM_Normal;
    else if (c->SpurBearbeitungsModus() != SBM_Normal)
        Last_SpurBearbeitungsModus = c->SpurBearbeitungsModus();
}

// Keeps the field, which the cycling handler reads, and the window's integer copy equal. Setting
// just one of them would make the next key press continue from a different value than the window
// shows.
void TMainWindowModes::SetInsertValuesMode(TInsertValuesMode Value) {
    FInsertValuesMode = Value;
    FWindow->InsertValuesMode = int(Value);
}

// The interpolation actions have no exclusive group, so all checks are cleared by hand before the
// new one is set. The main action takes over the icon of the chosen one. A value outside the list
// is still stored, but then no action is checked and the icon stays.
void TMainWindowModes::SetInsertValuesInterpolationMode(TInsertValuesInterpolationMode Value) {
    FInsertValuesInterpolationMode = Value;
    for (QAction* a : InterpolationActions) a->setChecked(false);
    const int i = int(Value);
    if (i >= 0 && i < int(InterpolationActions.size())) {
        InterpolationActions[size_t(i)]->setChecked(true);
        Action_Modes_InsertValuesInterpolationMode->setIcon(InterpolationActions[size_t(i)]->icon());
    }
}

bool TMainWindowModes::PresenterMode() const { return Action_Mode_Presenter->isChecked(); }

// 0 is off, 1 shows the grid and 2 snaps to it. The cycling handler adds one to this number, so
// the values must keep the order of the cycle.
int TMainWindowModes::GridMode() const {
    return Action_Modes_Grid_ON->isChecked() ? 2 : Action_Modes_Grid_ShowOnly->isChecked() ? 1 : 0;
}

// 0 is off, 1 is on and 2 is single. These numbers do not follow the cycle, which goes off,
// single, on and so returns 0, 2, 1.
int TMainWindowModes::ASCMode() const {
    return Action_Modes_ASC_Single->isChecked() ? 2 : Action_Modes_ASC_On->isChecked() ? 1 : 0;
}

// Not a plain query: it may switch single mode and it stores AltHeld for the next call. Starting
// unchecked, the calls false, true, true, false return false, false, true, false: the first call
// with the key held only notes it, the second switches the mode on, and the release switches it
// off.
bool TMainWindowModes::Action_Modes_SingleMode_Active(bool AltHeld) {
    // Uses trigger rather than setChecked so that the triggered handler runs and the track control
    // is repainted. Without a held key in the previous call the check state is left as the user
    // set it.
    if (FShift_SingleMode_Active && AltHeld != Action_Modes_SingleMode->isChecked()) Action_Modes_SingleMode->trigger();
    FShift_SingleMode_Active = AltHeld;
    return Action_Modes_SingleMode->isChecked();
}

// Adds the existing actions, not copies, so check state, text and short-cut stay the same wherever
// an action is shown. The submenus are created anew at each call, so filling the same menu twice
// would duplicate them.
void TMainWindowModes::FillMenu(QMenu* Menu) {
    for (QAction* a : {Action_Modes_ActualEditMode, Action_ToggleToNextInsertCommandsMode,
                       Action_EditMode_Function_StretchSelectedCommands})
        Menu->addAction(a);
    QMenu* wave = Menu->addMenu(QStringLiteral("Wave track"));
    wave->addAction(Action_EditMode_Wave_InsertSample);
    wave->addAction(Action_EditMode_Wave_InsertVolumePoints);
    QMenu* dlok = Menu->addMenu(QStringLiteral("D-LOK track"));
    for (QAction* a : {Action_EditMode_DLOK_InsertFadeCommands, Action_EditMode_DLOK_InsertFadeCommandsWithTransport,
                       Action_EditMode_DLOK_InsertFlashCommands, Action_EditMode_DLOK_InsertSlideTransportCommands,
                       Action_EditMode_DLOK_InsertShutterCommands, Action_EditMode_DLOK_InsertStandbyCommands,
                       Action_EditMode_DLOK_InsertRelaisCommands, Action_EditMode_DLOK_InsertRS232commands,
                       Action_EditMode_DLOK_InsertIRcommands})
        dlok->addAction(a);
    QMenu* mirevo = Menu->addMenu(QStringLiteral("mirevo track"));
    for (QAction* a : {Action_EditMode_mirevo_InsertSingleCommand, Action_EditMode_mirevo_InsertGroupOfCommands,
                       Action_EditMode_mirevo_InsertCompleteStatusOfCommands})
        mirevo->addAction(a);
    Menu->addAction(Action_EditMode_DMX_InsertFadeCommands);
    Menu->addAction(Action_EditMode_InsertControlCommands);
    Menu->addSeparator();
    // The cycling action only lends its caption to the submenu and is not an entry itself. The
    // text is taken at this moment, so a later change of it does not reach the submenu title. The
    // interpolation, grid, ASC and change-values submenus work the same way.
    QMenu* values = Menu->addMenu(Action_Modes_InsertValuesMode->text());
    for (QAction* a : {Action_Modes_InsertValuesMode_Default, Action_Modes_InsertValuesMode_Actual,
                       Action_Modes_InsertValuesMode_PrevCommand})
        values->addAction(a);
    QMenu* interpolation = Menu->addMenu(Action_Modes_InsertValuesInterpolationMode->text());
    for (QAction* a : InterpolationActions) interpolation->addAction(a);
    QMenu* grid = Menu->addMenu(Action_Modes_Grid->text());
    for (QAction* a : {Action_Modes_Grid_Off, Action_Modes_Grid_ShowOnly, Action_Modes_Grid_ON}) grid->addAction(a);
    for (QAction* a : {Action_Modes_SwapSnapMode, Action_Modes_SwapXFineMode, Action_Modes_XFine_Increment,
                       Action_Modes_XFine_Decrement, Action_Modes_XFine_Reset, Action_Modes_SwapYFineMode,
                       Action_Modes_YFine_Increment, Action_Modes_YFine_Decrement, Action_Modes_YFine_Reset,
                       Action_Modes_SingleMode, Action_Modes_AbsoluteConnection})
        Menu->addAction(a);
    QMenu* asc = Menu->addMenu(Action_Modes_ASC->text());
    // Listed in the order of the cycle, off, single, on, which differs from the order used to
    // build the group.
    for (QAction* a : {Action_Modes_ASC_Off, Action_Modes_ASC_Single, Action_Modes_ASC_On}) asc->addAction(a);
    QMenu* change = Menu->addMenu(Action_Modes_ChangeValues->text());
    change->addAction(Action_Modes_ChangeValues_ADD);
    change->addAction(Action_Modes_ChangeValues_MUL);
    QMenu* parameters = Menu->addMenu(Action_Modes_EditparametersMode->text());
    // The submenu gets an object name so that it can be found by name; the other submenus made
    // here have none.
    parameters->setObjectName(QStringLiteral("MI_Modes_EditparametersMode"));
    for (QAction* a :
         {Action_EditParametersMode_XYZRedGreenBlue, Action_EditParametersMode_XRed, Action_EditParametersMode_YGreen,
          Action_EditParametersMode_ZBlue, Action_EditParametersMode_WAlpha})
        parameters->addAction(a);
    Menu->addAction(Action_Modes_MehrSpurModusOnHold);
    Menu->addSeparator();
    Menu->addAction(Action_Mode_Presenter);
    Menu->addAction(Action_Mode_PresenterModeAlwaysToggleESCF5);
}
