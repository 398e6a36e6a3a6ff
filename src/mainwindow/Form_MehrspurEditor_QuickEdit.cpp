// The main window's quick edit (the hold of a mouse edit with its numeric
// panel and the popup that switches the held edit), the edit-parameters
// mode and the renderer's raster-status offset.
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"

#include "foundation/Global_Formatting.h"
#include "mainwindow/MainWindow_Log.h"
#include "project/CommandList_Manager.h"
#include "project/ProjectServices.h"
#include "services/RendererServices.h"
#include "services/VisualTrackServices.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/QuickEdit_Hold.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QToolButton>

namespace {

// Parent owns the new action. An empty Key leaves it without a shortcut, and nothing here puts the
// action on a widget, which Qt needs before a shortcut can fire.
QAction* makeQuickEditAction(QObject* Parent, const char* Name, const QString& Caption, const QKeySequence& Key = {}) {
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(QString::fromLatin1(Name));
    if (!Key.isEmpty()) action->setShortcut(Key);
    return action;
}

// What a change-mode sub-action switches the hold to.
struct TQuickEditTarget {
    // Left at msmIdle with Scale false, a target means no switch; each branch of the change-mode
    // handler fills in what it needs.
    TMehrSpurmodus Mode = msmIdle;
    // Only for a load-object command (its fade areas).
    bool LoadObjectOnly = false;
    // Scale modes: the scaler and its range.
    bool Scale = false;
    // The scaler fields from here down are read when Scale is true; for the plain moves their
    // defaults have no effect.
    TScalerMode ScalerMode = smMoveOutside;
    bool MoveAreaStart = false;
    // An edge is named here and turned into a position later, because the fade edges are not known
    // until the visual-track service has been asked about the selected command.
    enum TEdge { CommandStart, CommandEnd, FadeInEnd, FadeOutStart };
    TEdge From = CommandStart;
    TEdge To = CommandEnd;
};

}  // namespace

// Must run before BuildQuickEditPanel(), which hands the popup menu created here to its
// description button. The actions belong to this object, the menu to the window.
void TMainWindowModes::CreateQuickEditActions() {
    Action_Modes_MehrSpurModusOnHold = makeQuickEditAction(this, "Action_Modes_MehrSpurModusOnHold",
                                                           QStringLiteral("Quick edit mode"), QKeySequence(Qt::Key_Q));
    Action_Modes_MehrSpurModusOnHold->setCheckable(true);
    // Qt flips a checkable action's mark before it emits triggered, so inverting it once more
    // restores the mark from before the click. setChecked() does not emit triggered, so the
    // handler does not call itself.
    connect(Action_Modes_MehrSpurModusOnHold, &QAction::triggered, this, [this] {
        // The check mark is the hold's (the status pass sets it).
        Action_Modes_MehrSpurModusOnHold->setChecked(!Action_Modes_MehrSpurModusOnHold->isChecked());
        Action_Modes_MehrSpurModusOnHoldExecute();
    });

    // Target is the address of the member pointer, so one loop can create each action and store it
    // in its member.
    struct TSub {
        QAction** Target;
        const char* Name;
        const char* Caption;
    };
    // The order of this table is the order in the menu: five edits for any command, then six for
    // the fade areas of a load-object command.
    const TSub subs[] = {
        {&Action_MehrSpurModusOnHold_Mode_Move_Command, "Action_MehrSpurModusOnHold_Mode_Move_Command", "Move command"},
        {&Action_MehrSpurModusOnHold_Mode_Move_StartPosition, "Action_MehrSpurModusOnHold_Mode_Move_StartPosition",
         "Move startposition"},
        {&Action_MehrSpurModusOnHold_Mode_Move_EndPosition, "Action_MehrSpurModusOnHold_Mode_Move_EndPosition",
         "Move endposition"},
        {&Action_MehrSpurModusOnHold_Mode_Scale_StartPosition, "Action_MehrSpurModusOnHold_Mode_Scale_StartPosition",
         "Scale startposition"},
        {&Action_MehrSpurModusOnHold_Mode_Scale_EndPosition, "Action_MehrSpurModusOnHold_Mode_Scale_EndPosition",
         "Scale endposition"},
        {&Action_MehrSpurModusOnHold_Mode_mrvLO_Move_FadeIn, "Action_MehrSpurModusOnHold_Mode_mrvLO_Move_FadeIn",
         "Move Fade In"},
        {&Action_MehrSpurModusOnHold_Mode_mrvLO_Move_FadeOut, "Action_MehrSpurModusOnHold_Mode_mrvLO_Move_FadeOut",
         "Move Fade Out"},
        {&Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_Start,
         "Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_Start", "Scale Fade In (Start)"},
        {&Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_End,
         "Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_End", "Scale Fade In (End)"},
        {&Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeOut_Start,
         "Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeOut_Start", "Scale Fade Out (Start)"},
        {&Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeOut_End,
         "Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeOut_End", "Scale Fade Out (End)"},
    };
    PopupMenu_MehrSpurModusOnHold_Modes = new QMenu(FWindow);
    PopupMenu_MehrSpurModusOnHold_Modes->setObjectName(QStringLiteral("PopupMenu_MehrSpurModusOnHold_Modes"));
    for (const TSub& sub : subs) {
        QAction* action = makeQuickEditAction(this, sub.Name, QString::fromLatin1(sub.Caption));
        *sub.Target = action;
        // The action is captured by pointer value, and the handler finds out which edit was chosen
        // by comparing that pointer with the members.
        connect(action, &QAction::triggered, this,
                [this, action] { Action_MehrSpurModusOnHold_ChangeMode_Execute(action); });
        // The member was filled through sub.Target just above, so this comparison is true for the
        // first fade entry alone and puts one separator between the two groups.
        if (action == Action_MehrSpurModusOnHold_Mode_mrvLO_Move_FadeIn)
            PopupMenu_MehrSpurModusOnHold_Modes->addSeparator();
        PopupMenu_MehrSpurModusOnHold_Modes->addAction(action);
    }
    // The fade edits are offered for a load-object command only.
    connect(PopupMenu_MehrSpurModusOnHold_Modes, &QMenu::aboutToShow, this, [this] {
        // Any missing link (control, project, manager, selection) leaves selected null, and then
        // all six fade entries are disabled.
        TMehrSpurControl* c = Control();
        TCommandListmanager* m = c && c->MehrSpurProjektPtr() ? c->MehrSpurProjektPtr()->CommandListManager() : nullptr;
        TCustomCommand* selected = m ? m->SelectedCommand() : nullptr;
        // The two edges are asked for because the service call takes them; only its yes or no is
        // used here.
        int64_t in = 0, out = 0;
        const bool loadObject = selected && CallOr(VisualTrackServices().LoadObjectFadeEdges, false, selected, in, out);
        for (QAction* a :
             {Action_MehrSpurModusOnHold_Mode_mrvLO_Move_FadeIn, Action_MehrSpurModusOnHold_Mode_mrvLO_Move_FadeOut,
              Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_Start,
              Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_End,
              Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeOut_Start,
              Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeOut_End})
            a->setEnabled(loadObject);
    });

    // Edit-parameters mode.
    Action_Modes_EditparametersMode =
        makeQuickEditAction(this, "Action_Modes_EditparametersMode", QStringLiteral("Edit-parameters mode"));
    // The shortcut action and the plain mode action lead to the same step to the next mode; the
    // five actions after it each choose one mode directly.
    Action_ShortCut_Modes_Toggle_EditparametersMode =
        makeQuickEditAction(this, "Action_ShortCut_Modes_Toggle_EditparametersMode",
                            QStringLiteral("Toggle Commandparameters EditMode"), QKeySequence(Qt::Key_E));
    Action_EditParametersMode_XYZRedGreenBlue =
        makeQuickEditAction(this, "Action_EditParametersMode_XYZRedGreenBlue",
                            QStringLiteral("ALL (XYZ / Red Green Blue (Alpha)) together"));
    Action_EditParametersMode_XRed =
        makeQuickEditAction(this, "Action_EditParametersMode_XRed", QStringLiteral("First (X / Red) only"));
    Action_EditParametersMode_YGreen =
        makeQuickEditAction(this, "Action_EditParametersMode_YGreen", QStringLiteral("Second (Y / Green) only"));
    Action_EditParametersMode_ZBlue =
        makeQuickEditAction(this, "Action_EditParametersMode_ZBlue", QStringLiteral("Third (Z / Blue) only"));
    Action_EditParametersMode_WAlpha =
        makeQuickEditAction(this, "Action_EditParametersMode_WAlpha", QStringLiteral("Fourth (W / Alpha) only"));
    // The running number stored with each action is later cast to TEditParametersMode, so this
    // list must keep the order of that type and of the variants array in
    // Toggle_CommandParametersEditMode(). The third action, for instance, gets 2.
    int mode = 0;
    for (QAction* a :
         {Action_EditParametersMode_XYZRedGreenBlue, Action_EditParametersMode_XRed, Action_EditParametersMode_YGreen,
          Action_EditParametersMode_ZBlue, Action_EditParametersMode_WAlpha}) {
        a->setCheckable(true);
        a->setData(mode++);
    }
    // All seven actions share one handler, which tells the two stepping actions from the five
    // direct ones by their pointers.
    for (QAction* a :
         {Action_Modes_EditparametersMode, Action_ShortCut_Modes_Toggle_EditparametersMode,
          Action_EditParametersMode_XYZRedGreenBlue, Action_EditParametersMode_XRed, Action_EditParametersMode_YGreen,
          Action_EditParametersMode_ZBlue, Action_EditParametersMode_WAlpha})
        connect(a, &QAction::triggered, this, [this, a] { Toggle_CommandParametersEditMode(a); });

    // The raster-status offset (no menu item).
    Action_INC_RasterEventAtRelativePositionFactor =
        makeQuickEditAction(this, "Action_INC_RasterEventAtRelativePositionFactor", QString());
    Action_DEC_RasterEventAtRelativePositionFactor =
        makeQuickEditAction(this, "Action_DEC_RasterEventAtRelativePositionFactor", QString());
    // Each trigger moves the offset by one: plus 1 here, minus 1 for the second action.
    connect(Action_INC_RasterEventAtRelativePositionFactor, &QAction::triggered, this,
            [this] { RasterEventOffsetStep(1); });
    connect(Action_DEC_RasterEventAtRelativePositionFactor, &QAction::triggered, this,
            [this] { RasterEventOffsetStep(-1); });
}

// Works as a switch: an active hold is ended, otherwise one is begun on the mouse edit in force.
// The hold itself decides whether it can begin, so its state is asked again afterwards.
void TMainWindowModes::Action_Modes_MehrSpurModusOnHoldExecute() {
    TMehrSpurControl* c = Control();
    if (!c) return;
    // With a mouse button down the key is ignored, so a drag under way is neither turned into a
    // hold nor cut off from one.
    if (QGuiApplication::mouseButtons() &
        (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton | Qt::XButton1 | Qt::XButton2))
        return;
    if (QuickEditHold(c).Active()) {
        c->SetMehrSpurModusOnHold(false);
        MainWindowHintText(QStringLiteral("Quick edit ended"));
        return;
    }
    // Without a mouse edit in force the command is moved.
    const bool moveChosen = c->FMehrSpurModus == msmIdle;
    // The mode is put in place before the hold is requested. moveChosen remembers that it was set
    // here, so a failed start takes back this choice but leaves an edit that was already in force.
    if (moveChosen) c->FMehrSpurModus = msmMoveCommand;
    c->SetMehrSpurModusOnHold(true);
    // Active() after the request tells whether the hold really began; the hint is shown in that
    // case only.
    const TQuickEditHold& hold = QuickEditHold(c);
    if (hold.Active()) {
        MainWindowHintText(QStringLiteral("Quick edit: ") + hold.Description() + QStringLiteral(" at ") +
                           hold.AbsoluteText());
    } else if (moveChosen) {
        // A hold that could not begin leaves no edit behind.
        c->FMehrSpurModus = msmIdle;
    }
}

// Replaces the held edit by the one belonging to Sender. All checks come first, so a refused
// switch leaves the running hold as it was; after them the old hold is ended, the new mode
// prepared and a new hold begun.
void TMainWindowModes::Action_MehrSpurModusOnHold_ChangeMode_Execute(QAction* Sender) {
    TMehrSpurControl* c = Control();
    // The popup switches an existing hold and does not begin one, so without an active hold
    // nothing happens.
    if (!c || !Sender || !QuickEditHold(c).Active() || !c->MehrSpurProjektPtr()) return;
    TCommandListmanager* m = c->MehrSpurProjektPtr()->CommandListManager();
    TCustomCommand* command = m ? m->SelectedCommand() : nullptr;
    if (!command) return;

    using E = TQuickEditTarget;
    TQuickEditTarget t;
    // The three plain moves set the mode alone. LoadObjectOnly and Scale stay false, so they work
    // on any selected command and leave the scaler untouched.
    if (Sender == Action_MehrSpurModusOnHold_Mode_Move_Command) {
        t.Mode = msmMoveCommand;
    } else if (Sender == Action_MehrSpurModusOnHold_Mode_Move_StartPosition) {
        t.Mode = msmMoveStartZeit;
    } else if (Sender == Action_MehrSpurModusOnHold_Mode_Move_EndPosition) {
        t.Mode = msmMoveDauer;
    } else if (Sender == Action_MehrSpurModusOnHold_Mode_Scale_StartPosition ||
               Sender == Action_MehrSpurModusOnHold_Mode_Scale_EndPosition) {
        // The values go by position: Mode, LoadObjectOnly, Scale, ScalerMode, MoveAreaStart, From,
        // To. The field order of TQuickEditTarget and these lists have to change together.
        t = {msmScaleCommand,
             false,
             true,
             smMoveOutside,
             Sender == Action_MehrSpurModusOnHold_Mode_Scale_StartPosition,
             E::CommandStart,
             E::CommandEnd};
    } else if (Sender == Action_MehrSpurModusOnHold_Mode_mrvLO_Move_FadeIn) {
        // The two fade-area moves need a load-object command but no scaler, so the remaining
        // fields keep their defaults.
        t = {msmMirevoObjectLoadObject_Move_FadeInArea, true};
    } else if (Sender == Action_MehrSpurModusOnHold_Mode_mrvLO_Move_FadeOut) {
        t = {msmMirevoObjectLoadObject_Move_FadeOutArea, true};
    } else if (Sender == Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_Start) {
        // In the scale targets smMoveOutside goes with an edge that is the command's own start or
        // end, and smIgnoreOutside with an inner fade edge. Here the start of the range moves, and
        // that is the command start.
        t = {msmMirevoObjectLoadObject_Scale_FadeInArea_Start,
             true,
             true,
             smMoveOutside,
             true,
             E::CommandStart,
             E::FadeInEnd};
    } else if (Sender == Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_End) {
        // Same range as for the fade-in start, but its end moves, which is the inner edge of the
        // fade-in.
        t = {msmMirevoObjectLoadObject_Scale_FadeInArea_End,
             true,
             true,
             smIgnoreOutside,
             false,
             E::CommandStart,
             E::FadeInEnd};
    } else if (Sender == Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeOut_Start) {
        t = {msmMirevoObjectLoadObject_Scale_FadeoutArea_Start,
             true,
             true,
             smIgnoreOutside,
             true,
             E::FadeOutStart,
             E::CommandEnd};
    } else if (Sender == Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeOut_End) {
        t = {msmMirevoObjectLoadObject_Scale_FadeoutArea_End,
             true,
             true,
             smMoveOutside,
             false,
             E::FadeOutStart,
             E::CommandEnd};
    } else {
        // An unknown sender leaves before anything has been changed.
        return;
    }
    // Both stay 0 for a command that is no load object. The scaler does not get to read them then,
    // because each target that names a fade edge is also LoadObjectOnly and is turned away below.
    int64_t fadeInEnd = 0;
    int64_t fadeOutStart = 0;
    const bool loadObject = CallOr(VisualTrackServices().LoadObjectFadeEdges, false, command, fadeInEnd, fadeOutStart);
    // The popup disables these entries for other commands, but an action can also be triggered
    // without the popup having been shown.
    if (t.LoadObjectOnly && !loadObject) return;
    // Choosing the edit already held changes nothing. Scaling the start and scaling the end share
    // msmScaleCommand, so the moving edge is compared too: with the start held, choosing the end
    // goes on, choosing the start again returns.
    if (t.Mode == c->FMehrSpurModus && (!t.Scale || m->Scaler_MoveAreaStart() == t.MoveAreaStart)) return;

    // The order matters: the old hold is accepted while its own mode is still in force, then the
    // mode goes idle and the old edit's commands in progress are cleared before the new mode is
    // set.
    QuickEditHold(c).ExitOK();
    c->FMehrSpurModus = msmIdle;
    m->ClearCommandsInProgress(nullptr, false);
    c->FMehrSpurModus = t.Mode;
    // Runs after the new mode is in place and for each kind of edit on a load-object command, the
    // plain moves included.
    if (loadObject) CallIfSet(VisualTrackServices().LoadObjectUpdateCommandsInProgressList, command);
    if (t.Scale) {
        // Turns a named edge into a position. CommandEnd leaves the switch by break and is
        // answered by the last return, which also gives the lambda a value on every path.
        const auto edge = [&](E::TEdge Edge) {
            switch (Edge) {
                case E::CommandStart:
                    return command->PossibleStartZeit();
                case E::FadeInEnd:
                    return fadeInEnd;
                case E::FadeOutStart:
                    return fadeOutStart;
                case E::CommandEnd:
                    break;
            }
            return command->EndZeit();
        };
        // The scaler is initialised before it gets its range. For the fade-in end that range runs
        // from the command start to fadeInEnd, with MoveAreaStart false.
        m->Scaler_Init(t.ScalerMode, false, false);
        m->Scaler_SetData(edge(t.From), edge(t.To), t.MoveAreaStart, -1, -1);
    }
    // Comes last, so the new hold begins with mode, commands in progress and scaler already set
    // up.
    c->SetMehrSpurModusOnHold(true);
}

// Builds the row once: the description button doubles as the mark that it exists, so a second call
// does nothing. CreateQuickEditActions() has to come first for the button to have its menu.
void TMainWindowModes::BuildQuickEditPanel(QWidget* Panel) {
    if (!Panel || scButton_MehrSpurModusOnHold_Descr) return;
    auto* row = new QWidget(Panel);
    row->setObjectName(QStringLiteral("scExPanel_MehrSpurModusOnHold_Edits"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    scButton_MehrSpurModusOnHold_Descr = new QToolButton(row);
    scButton_MehrSpurModusOnHold_Descr->setObjectName(QStringLiteral("scButton_MehrSpurModusOnHold_Descr"));
    scButton_MehrSpurModusOnHold_Descr->setPopupMode(QToolButton::InstantPopup);
    scButton_MehrSpurModusOnHold_Descr->setMenu(PopupMenu_MehrSpurModusOnHold_Modes);
    // The minimum width is that of a full time text in the field's own font plus 12 pixels.
    const auto edit = [row](const char* Name, const QString& Hint) {
        auto* e = new QLineEdit(row);
        e->setObjectName(QString::fromLatin1(Name));
        e->setToolTip(Hint);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00.000")) + 12);
        return e;
    };
    MouseUpDownEdit_MehrSpurModusOnHold_Absolute =
        edit("MouseUpDownEdit_MehrSpurModusOnHold_Absolute", QStringLiteral("Position (absolute)"));
    MouseUpDownEdit_MehrSpurModusOnHold_Relative = edit("MouseUpDownEdit_MehrSpurModusOnHold_Relative",
                                                        QStringLiteral("Position (relative to the start of the hold)"));
    scButton_MehrSpurModusOnHold_OK = new QToolButton(row);
    scButton_MehrSpurModusOnHold_OK->setObjectName(QStringLiteral("scButton_MehrSpurModusOnHold_OK"));
    scButton_MehrSpurModusOnHold_OK->setText(QStringLiteral("OK"));
    layout->addWidget(scButton_MehrSpurModusOnHold_Descr);
    layout->addWidget(MouseUpDownEdit_MehrSpurModusOnHold_Absolute);
    layout->addWidget(MouseUpDownEdit_MehrSpurModusOnHold_Relative);
    layout->addWidget(scButton_MehrSpurModusOnHold_OK);
    // Without a layout on Panel the row is still its child but is not placed by one.
    if (Panel->layout()) Panel->layout()->addWidget(row);
    for (const bool relative : {false, true}) {
        QLineEdit* e =
            relative ? MouseUpDownEdit_MehrSpurModusOnHold_Relative : MouseUpDownEdit_MehrSpurModusOnHold_Absolute;
        // Both fields share one handler; the captured flag tells it which of them was edited.
        connect(e, &QLineEdit::editingFinished, this, [this, relative] { MehrSpurModusOnHold_EditChanged(relative); });
    }
    connect(scButton_MehrSpurModusOnHold_OK, &QToolButton::clicked, this,
            [this] { scButton_MehrSpurModusOnHold_OKClick(); });
}

// Writes the state of the hold into the panel. Visible false empties the texts and leaves the
// widgets themselves as they are.
void TMainWindowModes::ShowQuickEditPanel(bool Visible, const QString& Description, const QString& Absolute,
                                          const QString& Relative) {
    // This button is created together with the two edits, so testing it covers all three.
    if (!scButton_MehrSpurModusOnHold_Descr) return;
    // Keeps the writes below from sending out the fields' change signals as if someone had typed.
    const QSignalBlocker blockAbsolute(MouseUpDownEdit_MehrSpurModusOnHold_Absolute);
    const QSignalBlocker blockRelative(MouseUpDownEdit_MehrSpurModusOnHold_Relative);
    scButton_MehrSpurModusOnHold_Descr->setText(Visible ? Description : QString());
    MouseUpDownEdit_MehrSpurModusOnHold_Absolute->setText(Visible ? Absolute : QString());
    MouseUpDownEdit_MehrSpurModusOnHold_Relative->setText(Visible ? Relative : QString());
}

// Brings either field to one absolute time text and gives that to the hold, which does the parsing
// and the change.
void TMainWindowModes::MehrSpurModusOnHold_EditChanged(bool Relative) {
    TMehrSpurControl* c = Control();
    // The flag stops a second editingFinished that arrives while the hold is still working on the
    // first.
    if (!c || FApplyingQuickEdit) return;
    QLineEdit* edit =
        Relative ? MouseUpDownEdit_MehrSpurModusOnHold_Relative : MouseUpDownEdit_MehrSpurModusOnHold_Absolute;
    TQuickEditHold& hold = QuickEditHold(c);
    // A field without the focus when the signal arrives is not applied. A negative initial
    // position gives a relative entry nothing to count from.
    if (!edit || !edit->hasFocus() || !hold.Active() || hold.InitialPosition() < 0) return;
    FApplyingQuickEdit = true;
    // Clears the flag on whichever way the function is left.
    const auto done = qScopeGuard([this] { FApplyingQuickEdit = false; });
    QString absolute = MouseUpDownEdit_MehrSpurModusOnHold_Absolute->text();
    if (Relative) {
        int64_t offset = 0;
        QString text = edit->text().trimmed();
        // The sign is taken off before parsing and put back on the offset. With a hold begun at 10
        // s, an entry of minus 2 s gives 8 s.
        const bool negative = text.startsWith(QLatin1Char('-'));
        if (negative) text.remove(0, 1);
        if (!GlobalTimeStrToPosition(offset, PositionUnitsPerSecond, text)) {
            absolute = edit->text();  // no time: the hold says so
        } else {
            // The absolute field is rewritten as well, so both fields describe the same position
            // before the hold takes it.
            absolute = Services_PositionToTimeStr(hold.InitialPosition() + (negative ? -offset : offset), false);
            const QSignalBlocker block(MouseUpDownEdit_MehrSpurModusOnHold_Absolute);
            MouseUpDownEdit_MehrSpurModusOnHold_Absolute->setText(absolute);
        }
    }
    hold.ProcessEditing(absolute);
}

void TMainWindowModes::scButton_MehrSpurModusOnHold_OKClick() {
    TMehrSpurControl* c = Control();
    if (c && QuickEditHold(c).Active()) QuickEditHold(c).ExitOK();
}

// Each of the five direct actions sets its own mode; the other two step to the next mode, with the
// number of values deciding how far the round goes.
void TMainWindowModes::Toggle_CommandParametersEditMode(QAction* Sender) {
    if (!GlobalMediaManager || !Sender) return;
    const bool variant =
        Sender != Action_Modes_EditparametersMode && Sender != Action_ShortCut_Modes_Toggle_EditparametersMode;
    if (variant) {
        // The number was stored with the action in CreateQuickEditActions().
        GlobalMediaManager->SetEditParametersMode(TEditParametersMode(Sender->data().toInt()));
    } else {
        // The step is dropped while a menu is open, before the mode is touched.
        if (MenuOpen()) return;
        // The values of the selected value command, else three.
        int count = 3;
        TMehrSpurControl* c = Control();
        TCommandListmanager* m = c && c->MehrSpurProjektPtr() ? c->MehrSpurProjektPtr()->CommandListManager() : nullptr;
        // Any other kind of command gives null here, and the count stays at three.
        auto* values = m ? dynamic_cast<TCustomSubTrackFadeValuesCommand*>(m->ActualCommand()) : nullptr;
        if (values && values->Selected()) {
            // For such a command the mode stays as it is, and neither icon nor hint changes.
            if (values->ValuesClass().UseAnfasserPerValue()) return;
            count = values->Used_Num_Values();
        }
        GlobalMediaManager->SwitchToNext_EditParametersMode(count);
    }
    // The mode is read back from the manager, so icon and hint show what is in force and not what
    // was asked for.
    const int mode = int(GlobalMediaManager->EditParametersMode());
    const QAction* variants[] = {Action_EditParametersMode_XYZRedGreenBlue, Action_EditParametersMode_XRed,
                                 Action_EditParametersMode_YGreen, Action_EditParametersMode_ZBlue,
                                 Action_EditParametersMode_WAlpha};
    // A mode past the five named ones keeps the last icon and is shown by its number, for instance
    // "value 5".
    if (mode >= 0 && mode < 5) Action_Modes_EditparametersMode->setIcon(variants[mode]->icon());
    MainWindowHintText(QStringLiteral("Edit-parameters mode: ") +
                       (mode >= 0 && mode < 5 ? variants[mode]->text() : QStringLiteral("value %1").arg(mode)));
}

// Without the service there is no hint either. Otherwise the offset is read back after the step,
// so the hint shows the resulting value.
void TMainWindowModes::RasterEventOffsetStep(int Delta) {
    if (!CallIfSet(RendererServices().AddSyncToRasterStatusOffset, Delta)) return;
    MainWindowHintText(
        QStringLiteral("Raster-status offset: %1 lines").arg(CallOr(RendererServices().SyncToRasterStatusOffset, 0)));
}
