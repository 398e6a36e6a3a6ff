/*
 * Turns a snapshot of program states into the enabled state, visibility, check mark, icon and hint
 * of the main window's actions, menus and widgets, which it finds by object name. Apply walks the
 * object tree again when its generation changes, then decides whether the rules have to run at
 * all. The per-entry rules run first, because the rules spanning several actions read the enabled
 * states and check marks just set. A shared flag, raised by signals and an event filter, tells the
 * next run that an object changed. Marker properties on the actions remember which state their
 * icon and hint already show, and a counter tells when the provider markers must be read again.
 */
#include "mainwindow/MainWindow_ActionStates.h"

#include "foundation/forms/MainWindow_Extensions.h"
#include "mainwindow/MainWindow_TreeWatch.h"

#include <QAction>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QVariant>
#include <QWidget>

#include <unordered_set>

namespace {

using R = TActionRule;

// QHash::insert replaces the value of a key that is already there, so a name listed under two
// rules ends up with the one added last. Keep each name in a single list.
void AddRule(QHash<QString, TActionRule>& Table, TActionRule Rule, std::initializer_list<const char*> Names) {
    for (const char* name : Names) Table.insert(QString::fromLatin1(name), Rule);
}

// The table is built on the first call and stays for the life of the program. A name that is not
// in it has no enabled rule, and the general loop then leaves its enabled state alone; the undo,
// group, fine-step and lock actions are such names, because their own functions below set them.
const QHash<QString, TActionRule>& EnabledRules() {
    static const QHash<QString, TActionRule> table = [] {
        QHash<QString, TActionRule> t;
        // These hold in every state, yet a missing provider still disables them, since Apply
        // combines the rule with the provider marker. Action_mirevo_EnableDisable belongs here
        // rather than in the next list: its check mark shows V, and it has to stay enabled while V
        // is false.
        AddRule(t, R::Always,
                {"Action_Main_mirevo",
                 "Action_mirevo_EnableDisable",
                 "Action_ScreenOnly",
                 "Action_mirevo_FullscreenResolution",
                 "Action_Screen_FullscreenRefreshrate",
                 "Action_Screen_AnitAliasing",
                 "Action_mirevo_Settings",
                 "MI_Main_Project",
                 "Action_Main_Project",
                 "Action_Project_GlobalSettings",
                 "Action_ID_Add_0",
                 "Action_ID_Add_1",
                 "Action_ID_Add_2",
                 "Action_ID_Add_3",
                 "Action_ID_Add_4",
                 "Action_ID_Add_5",
                 "Action_ID_Add_6",
                 "Action_ID_Add_7",
                 "Action_ID_Add_8",
                 "Action_ID_Add_9",
                 "Action_ID_Add_Point",
                 "Action_ID_Add_DoublePoint",
                 "Action_Main_Windows",
                 "Action_WindowManagerZuzezuvo",
                 "Action_WindowManager_Savewindows",
                 "Action_WindowManager_ToolbarMenu",
                 "Action_Main_ApplicationStyle",
                 "Action_Main_ApplicationTheme",
                 "Action_Main_Help",
                 "Action_Call_Help",
                 "Action_AboutTarvix2"});
        // The names starting with MI_mirevo_ in this list are also made visible on each run of
        // their rule (see ShowAlways in Gather), so hiding one of them elsewhere does not last.
        AddRule(t, R::V,
                {"Action_mirevo_Informations",
                 "Action_mirevo_Reload",
                 "Action_mirevo_ReInitialize",
                 "Action_mirevo_Screenshot",
                 "Action_mirevo_FreeCameraMode_Toggle",
                 "Action_mirevo_Toggle_BlackScreen",
                 "Action_mirevo_Toggle_FreezeScreen",
                 "Action_mirevo_ActualCamera",
                 "Action_mirevo_ActualCamera_EnabledSyncronizedToProject",
                 "Action_mirevo_ActualCamera_FreeCameraMode",
                 "Action_mirevo_ActualCamera_ToInitialPosition",
                 "Action_mirevo_AllCamerasDefault",
                 "Action_mirevo_BrightnessFullscreen",
                 "Action_mirevo_BrightnessFullscreen_Default",
                 "Action_mirevo_BrightnessFullscreen_Increase",
                 "Action_mirevo_BrightnessFullscreen_Decrease",
                 "Action_mirevo_Fullscreen",
                 "Action_Screen_FreezeScreenBegin",
                 "MI_mirevo_ToggleBlackScreen",
                 "MI_mirevo_ReloadObjects",
                 "MI_mirevo_Maximized",
                 "MI_mirevo_NoBordersWhenMaximized",
                 "MI_mirevo_NoBordersWhenWindowed",
                 "MI_mirevo_Keep_Aspectratio",
                 "MI_mirevo_StretchToScreen"});
        // For these the pass sets only the visibility and never the enabled state. That is why
        // SetActionAvailable sets the enabled state of a Hidden action itself.
        AddRule(t, R::Hidden,
                {"Action_mirevo_D3DMultihead", "Action_Multihead_HeadsToShow", "Action_mirevo_MultiheadPreset",
                 "Action_mirevo_Managepresets", "MI_mirevo_Softedge", "N_mirevo_GlobalWarp",
                 "MI_mirevo_GlobalWarp_Enabled", "MI_mirevo_GlobalWarp_Warpselect", "MI_mirevo_GlobalWarp_Editwarp"});
        // This window names its open, save and close actions shorter; both
        // spellings follow the same rules.
        AddRule(t, R::StartedNotModal, {"Action_Project_Openproject", "Action_Project_Open"});
        // Needs everything the open actions need and a history that is not empty, so with an empty
        // history opening stays enabled while this one is disabled.
        AddRule(t, R::OpenAndHistory, {"Action_Project_ProjectHistory"});
        // Start, Pause and Stop are listed here, but their copies without icon are not:
        // ApplyActionRules copies the result to them afterwards, so a changed rule here reaches
        // the copies as well.
        AddRule(t, R::N,
                {"Action_Project_Saveproject",
                 "Action_Project_Save",
                 "Action_Project_SaveprojectUndoReset",
                 "Action_Project_SaveWithUndoReset",
                 "Action_Project_Export",
                 "Action_Project_Export_ProjectAsAVIfile",
                 "Action_Project_Export_AudioVideoFile",
                 "Action_Project_Export_WavetracksAsWaveFile",
                 "Action_Project_Export_CopyProject",
                 "Action_Project_ProjectSettings",
                 "Action_Project_ShowProjectInExplorer",
                 "Action_Main_Playback",
                 "Action_MainMenu_Playback",
                 "Action_Playback_Start",
                 "Action_Playback_Pause",
                 "Action_Playback_Stop",
                 "Action_Playback_StartPause",
                 "Action_Playback_StopPause",
                 "Action_Playback_Continue_Toggle",
                 "Action_Speed_ResetToOne",
                 "Action_Speed_Faster",
                 "Action_Speed_Slower",
                 "Action_Playback_Playmode",
                 "Action_Playback_Playmode_Normal",
                 "Action_Playback_Playmode_Looparea",
                 "Action_Playback_Playmode_Excludearea",
                 "Action_Playback_Scrollmode",
                 "Action_Playback_ScrollMode_Noscrolling",
                 "Action_Playback_ScrollMode_Pagescrolling",
                 "Action_Playback_ScrollMode_Softscrolling",
                 "Action_ShortCut_GlobalPosition_Next",
                 "Action_ShortCut_GlobalPosition_Prev",
                 "Action_Goto_0",
                 "Action_Goto_NextControlCommand",
                 "Action_Goto_PrevControlCommand",
                 "Action_Goto_ID",
                 "Action_EditMode_Function_CheckFiltergraphs",
                 "Action_Main_Modes",
                 "Action_Modes_ActualEditMode",
                 "Action_Main_Tracks",
                 "Action_Tracks_Zoom",
                 "Action_Tracks_Zoom_DoLastZoom",
                 "Action_View_Zoom_01s",
                 "Action_View_Zoom_10min",
                 "Action_View_Zoom_10s",
                 "Action_View_Zoom_1min",
                 "Action_View_Zoom_1s",
                 "Action_View_Zoom_1to3",
                 "Action_View_Zoom_All",
                 "Action_View_Zoom_In",
                 "Action_View_Zoom_Out",
                 "Action_Tracks_Scroll",
                 "Action_Tracks_Scroll_DoLastScroll",
                 "Action_View_Scroll_Locator",
                 "Action_View_Scroll_ScrollTo0",
                 "Action_View_Scroll_ScrollToEndOfProject",
                 "Action_Tracks_Size",
                 "Action_Tracks_Size_DoLastSize",
                 "Action_Tracks_Size_Small",
                 "Action_Tracks_Size_Normal",
                 "Action_Tracks_Size_Big",
                 "scButton_Playmode",
                 "scButton_Scrollmode"});
        // Same as the list above, but also disabled while M holds. A save action that has to stay
        // enabled while M holds belongs in the N list.
        AddRule(t, R::NNotModal,
                {"Action_Project_SaveProjectAs", "Action_Project_SaveAs", "Action_CloseProject", "Action_Project_Close",
                 "Action_Project_CloseAllProjects", "Action_Project_CloseAll"});
        AddRule(t, R::A,
                {"Action_Goto_AreaStart", "Action_Goto_AreaEnd", "Action_View_Zoom_Area",
                 "Action_View_Scroll_ScrollToAreaStart", "Action_View_Scroll_ScrolltoAreaEnd", "Action_Area_Remove"});
        // The two fine-mode switches are in this list, while their increment, decrement and reset
        // actions are not: those need E and the switch's check mark together, which
        // ApplyActionRules works out.
        AddRule(t, R::E,
                {"Action_Main_Edit",
                 "Action_ToggleToNextInsertCommandsMode",
                 "Action_Edit_Commands_Insert",
                 "Action_Edit_Commands_Insert_DoLastInsert",
                 "Action_Commands_Controltrack",
                 "Action_EditMode_InsertControlCommands",
                 "Action_Commands_WaveTrack",
                 "Action_EditMode_Wave_InsertSample",
                 "Action_EditMode_Wave_InsertVolumePoints",
                 "Action_Commands_mirevotrack",
                 "Action_EditMode_mirevo_InsertSingleCommand",
                 "Action_EditMode_mirevo_InsertGroupOfCommands",
                 "Action_EditMode_mirevo_InsertCompleteStatusOfCommands",
                 "Action_Edit_Commands_Select",
                 "Action_Edit_Commands_Select_DoLastSelect",
                 "Action_Commands_Select_None",
                 "Action_Commands_Select_All",
                 "Action_Commands_Select_WithinMouseRectangle",
                 "Action_Commands_Select_RightOfLocator",
                 "Action_Commands_Select_AllWithinMarkedArea",
                 "Action_Edit_Toolfunctions",
                 "Action_LoadOnHeads_Toggler",
                 "Action_Edit_LoadObject_Toggle_LoadOnHead_0",
                 "Action_Edit_LoadObject_Toggle_LoadOnHead_1",
                 "Action_Edit_LoadObject_Toggle_LoadOnHead_2",
                 "Action_Edit_LoadObject_Toggle_LoadOnHead_3",
                 "Action_Edit_LoadObject_Toggle_LoadOnHead_4",
                 "Action_Edit_LoadObject_Toggle_LoadOnHead_5",
                 "Action_Edit_LoadObject_Toggle_LoadOnHead_6",
                 "Action_Edit_LoadObject_Toggle_LoadOnHead_7",
                 "Action_Edit_LoadObject_Toggle_LoadOnHead_8",
                 "Action_Edit_LoadObject_Toggle_LoadOnHead_9",
                 "Action_Modes_EditparametersMode",
                 "scButton_Modes_CommandEditParameterModes",
                 "MI_Modes_EditparametersMode",
                 "Action_EditParametersMode_XRed",
                 "Action_EditParametersMode_YGreen",
                 "Action_EditParametersMode_ZBlue",
                 "Action_EditParametersMode_WAlpha",
                 "Action_EditParametersMode_XYZRedGreenBlue",
                 "Action_Modes_ASC",
                 "Action_Modes_ASC_Off",
                 "Action_Modes_ASC_Single",
                 "Action_Modes_ASC_On",
                 "Action_Modes_ChangeValues",
                 "Action_Modes_ChangeValues_ADD",
                 "Action_Modes_ChangeValues_MUL",
                 "Action_Modes_MehrSpurModusOnHold",
                 "Action_Modes_Grid",
                 "Action_Modes_Grid_Off",
                 "Action_Modes_Grid_ShowOnly",
                 "Action_Modes_Grid_ON",
                 "Action_Modes_InsertValuesMode",
                 "scButton_Modes_InsertValuesMode",
                 "MI_Modes_InsertValuesMode",
                 "Action_Modes_InsertValuesMode_Default",
                 "Action_Modes_InsertValuesMode_Actual",
                 "Action_Modes_InsertValuesMode_PrevCommand",
                 "Action_Modes_AbsoluteConnection",
                 "Action_Modes_InsertValuesInterpolationMode",
                 "Action_Modes_InsertValuesInterpolationMode_PrevCommand",
                 "Action_Modes_InsertValuesInterpolationMode_Linear",
                 "Action_Modes_InsertValuesInterpolationMode_Hermite_PrevNext",
                 "Action_Modes_InsertValuesInterpolationMode_Hermite_Prev",
                 "Action_Modes_InsertValuesInterpolationMode_Hermite_Next",
                 "Action_Modes_InsertValuesInterpolationMode_Hermite_Manual",
                 "Action_Modes_SingleMode",
                 "Action_Modes_SwapSnapMode",
                 "Action_Modes_SwapXFineMode",
                 "Action_Modes_SwapYFineMode",
                 "Action_Modes_smPlayfromPosition_StayStationary",
                 "Action_Tracks_Select",
                 "Action_Tracks_Select_DoLastSelect",
                 "Action_Tracks_Select_All",
                 "Action_Tracks_Select_None",
                 "Action_Tracks_Configure",
                 "Action_Tracks_Channels_Cleanup",
                 "Action_Tracks_Area",
                 "Action_Tracks_Area_DoLastArea",
                 "Action_Area_CreateWithTheMouse",
                 "Action_Area_OverSelectedCommands",
                 "Action_Area_EntireProject",
                 "Action_Area_StartTo0",
                 "Action_Area_EndToEndOfProject",
                 "Action_Area_StartToLocator",
                 "Action_Area_EndToLocator"});
        AddRule(t, R::S,
                {"Action_Edit_SaveAsMacro", "Action_EditMode_Function_StretchSelectedCommands",
                 "Action_View_Zoom_Selected"});
        AddRule(t, R::C,
                {"Action_Edit_Cut", "Action_Edit_Copy", "Action_Edit_Copy_Alt", "Action_Edit_Copy_AltCtrl",
                 "Action_Edit_Delete"});
        AddRule(t, R::P, {"Action_Edit_Paste"});
        // This follows its own state, ClipboardFileExists, and not P, so it can be enabled while
        // pasting is not, and the other way round.
        AddRule(t, R::ClipboardFile, {"Action_Project_Clearclipboard"});
        return t;
    }();
    return table;
}

// Applies Set to the object as an action (a menu through its own action)
// or as a widget.
template <typename TSet>
void ApplyToActionOrWidget(QObject* Object, TSet Set) {
    // The order of the casts matters. A QMenu is a QWidget too, so it has to be caught before the
    // widget case: setVisible(true) on the menu itself would open it on the screen, whereas on its
    // menuAction() it shows the entry in the parent menu. An object of none of the three kinds is
    // left alone.
    if (auto* action = qobject_cast<QAction*>(Object))
        Set(action);
    else if (auto* menu = qobject_cast<QMenu*>(Object))
        Set(menu->menuAction());
    else if (auto* widget = qobject_cast<QWidget*>(Object))
        Set(widget);
}

// The lambda is generic because QAction and QWidget both have setEnabled but share no base class
// that declares it.
void SetEnabled(QObject* Object, bool Enabled) {
    ApplyToActionOrWidget(Object, [Enabled](auto* Target) { Target->setEnabled(Enabled); });
}

// Set by SetActionAvailable while the action's provider is not connected.
constexpr char cProviderMissingProperty[] = "ProviderMissing";

// An action that was never marked has no such property; the invalid QVariant then reads as false,
// so the provider counts as present.
bool ProviderMissing(const QObject* Object) { return Object->property(cProviderMissingProperty).toBool(); }

// Counts the changes of that marker, so the pass reads the markers again only
// after one changed (a property look-up walks the class's property names).
uint64_t actionStatesProviderGeneration = 1;
// The actions SetActionAvailable has marked, so that it needs no property
// look-up to know (an action leaves the set when it is deleted).
std::unordered_set<const QObject*>& actionsMarkedProviderMissing() {
    // The addresses serve as keys only and are never dereferenced, so an entry whose object is
    // just being destroyed can still be looked up and erased.
    static std::unordered_set<const QObject*> marked;
    return marked;
}

void SetVisible(QObject* Object, bool Visible) {
    ApplyToActionOrWidget(Object, [Visible](auto* Target) { Target->setVisible(Visible); });
}

// A QAction that is not checkable reports isChecked() as false whatever was set, so it is made
// checkable first. Setting only a differing value avoids needless changed signals, and setChecked
// emits toggled but not triggered, so a command connected to triggered does not run from here.
void SetChecked(QAction* Action, bool Checked) {
    if (!Action) return;
    if (!Action->isCheckable()) Action->setCheckable(true);
    if (Action->isChecked() != Checked) Action->setChecked(Checked);
}

// A missing property and one that is no number both give 0, which makes them look the same as a
// stored 0. Where that difference matters, callers ask isValid() as well, as TagDiffers does.
int TagOf(const QObject* Object, const char* Name = "Tag") {
    bool ok = false;
    const int value = Object->property(Name).toInt(&ok);
    return ok ? value : 0;
}

// The check mark rule of the action Name; none for actions whose check mark
// is not the pass's.
TMainWindowCheckedRule CheckedRuleOf(const QString& Name) {
    using TRule = TMainWindowCheckedRule;
    // The parent actions Playmode and Scrollmode are checked for anything but the default 0, while
    // their sub-actions each test one number. With Playmode 2, for example,
    // Action_Playback_Playmode and the Excludearea action are checked and the Normal and Looparea
    // ones are not. InsertValuesMode treats each number other than 1 and 2 as the default: 5
    // checks the Default action and leaves the parent unchecked.
    static const QHash<QString, TRule> rules = {
        {"Action_Playback_Stop", [](const TMainWindowStates& St) { return St.Status == msStopped; }},
        {"Action_Playback_Pause", [](const TMainWindowStates& St) { return St.Status == msPaused; }},
        {"Action_Playback_Start", [](const TMainWindowStates& St) { return St.Status == msPlaying; }},
        {"Action_Playback_Playmode", [](const TMainWindowStates& St) { return St.Playmode != 0; }},
        {"Action_Playback_Playmode_Normal", [](const TMainWindowStates& St) { return St.Playmode == 0; }},
        {"Action_Playback_Playmode_Looparea", [](const TMainWindowStates& St) { return St.Playmode == 1; }},
        {"Action_Playback_Playmode_Excludearea", [](const TMainWindowStates& St) { return St.Playmode == 2; }},
        {"Action_Playback_Scrollmode", [](const TMainWindowStates& St) { return St.ScrollMode != 0; }},
        {"Action_Playback_ScrollMode_Noscrolling", [](const TMainWindowStates& St) { return St.ScrollMode == 0; }},
        {"Action_Playback_ScrollMode_Pagescrolling", [](const TMainWindowStates& St) { return St.ScrollMode == 1; }},
        {"Action_Playback_ScrollMode_Softscrolling", [](const TMainWindowStates& St) { return St.ScrollMode == 2; }},
        {"Action_EditMode_Wave_InsertSample",
         [](const TMainWindowStates& St) { return St.N && St.Mode == SBM_InsertWaveSample; }},
        {"Action_EditMode_Wave_InsertVolumePoints",
         [](const TMainWindowStates& St) { return St.N && St.Mode == SBM_InsertWaveVolumePoints; }},
        {"Action_EditMode_mirevo_InsertSingleCommand",
         [](const TMainWindowStates& St) { return St.N && St.Mode == SBM_InsertSubTrackCommands_Single; }},
        {"Action_EditMode_InsertControlCommands",
         [](const TMainWindowStates& St) { return St.N && St.Mode == SBM_InsertSubTrackCommands_Single; }},
        {"Action_Modes_ActualEditMode", [](const TMainWindowStates& St) { return St.N && St.Mode != SBM_Normal; }},
        {"Action_Modes_MehrSpurModusOnHold", [](const TMainWindowStates& St) { return St.N && St.ModeOnHold; }},
        {"Action_Mode_Presenter", [](const TMainWindowStates& St) { return St.PresenterMode; }},
        {"Action_Mode_PresenterModeAlwaysToggleESCF5",
         [](const TMainWindowStates& St) { return St.PresenterModeAlwaysToggleESCF5; }},
        {"Action_Global_Tools_Lock", [](const TMainWindowStates& St) { return St.K; }},
        {"Action_Global_Tools_UnLock", [](const TMainWindowStates& St) { return !St.K; }},
        {"Action_mirevo_EnableDisable", [](const TMainWindowStates& St) { return St.V; }},
        {"Action_Modes_InsertValuesMode",
         [](const TMainWindowStates& St) { return St.InsertValuesMode == 1 || St.InsertValuesMode == 2; }},
        {"Action_Modes_InsertValuesMode_Default",
         [](const TMainWindowStates& St) { return St.InsertValuesMode != 1 && St.InsertValuesMode != 2; }},
        {"Action_Modes_InsertValuesMode_Actual", [](const TMainWindowStates& St) { return St.InsertValuesMode == 1; }},
        {"Action_Modes_InsertValuesMode_PrevCommand",
         [](const TMainWindowStates& St) { return St.InsertValuesMode == 2; }},
    };
    // An empty rule means that this table does not decide the check mark. Gather tests for it, and
    // Apply then leaves the mark to the other functions or to the user.
    return rules.value(Name, nullptr);
}

// NativeText gives the key names as the platform writes them; an action without a shortcut gives
// an empty text.
QString ShortcutText(const QAction* Action) { return Action->shortcut().toString(QKeySequence::NativeText); }

// Action stands for Source: Source's icon, and a hint of Action's own
// caption and shortcut over Source's hint.
void TakeOver(QAction* Action, const QAction* Source) {
    // With either action missing nothing changes, so callers can pass the result of a name look-up
    // without checking it.
    if (!Action || !Source) return;
    Action->setIcon(Source->icon());
    Action->setToolTip(Action->text() + QStringLiteral("   ") + ShortcutText(Action) + QStringLiteral("\r\n") +
                       Source->toolTip());
}

// Icon and hint of Source, the hint followed by Action's shortcut.
void LendIconAndHint(QAction* Action, const QAction* Source) {
    if (!Action || !Source) return;
    Action->setIcon(Source->icon());
    Action->setToolTip(Source->toolTip() + QStringLiteral("  [") + ShortcutText(Action) + QStringLiteral("]"));
}

// The "Tag" marker of Action differs from Value (or was never set).
bool TagDiffers(const QAction* Action, int Value) {
    // The isValid() test is what makes the first run work: an action without a marker differs even
    // from 0, where a plain number comparison would take the missing marker for 0 and skip the
    // first setting of icon and hint.
    const QVariant tag = Action->property("Tag");
    return !tag.isValid() || tag.toInt() != Value;
}

// An action missing from the map counts as unchecked.
bool IsChecked(const QHash<QString, QAction*>& Actions, const char* Name) {
    const QAction* action = Actions.value(QString::fromLatin1(Name));
    return action && action->isChecked();
}

// The mode actions that show which of their variants is in force.
void ApplyModeVariants(const QHash<QString, QAction*>& Actions, const TMainWindowStates& S) {
    // A name that is not in the map gives a null pointer, so each use below tests it or hands it
    // to a function that accepts null.
    const auto get = [&](const char* Name) { return Actions.value(QString::fromLatin1(Name)); };

    // The marker 0 means "already shown". The first run finds no Tag, enters and writes 0; later
    // runs skip the block until some other code stores a different Tag. Whoever switches the
    // variant therefore has to change the Tag as well, or the icon, hint and check mark here stay
    // as they were.
    if (QAction* asc = get("Action_Modes_ASC"); asc && TagDiffers(asc, 0)) {
        asc->setProperty("Tag", 0);
        // The parent is checked unless Off is checked. If there is no Off action, IsChecked gives
        // false and the parent becomes checked.
        SetChecked(asc, !IsChecked(Actions, "Action_Modes_ASC_Off"));
        // The variants are tried in the order Off, Single, On. On is the fallback: if neither of
        // the others is checked, it gets the check mark here, so one variant is in force
        // afterwards, provided the On action exists.
        if (IsChecked(Actions, "Action_Modes_ASC_Off")) {
            LendIconAndHint(asc, get("Action_Modes_ASC_Off"));
        } else if (IsChecked(Actions, "Action_Modes_ASC_Single")) {
            LendIconAndHint(asc, get("Action_Modes_ASC_Single"));
        } else if (QAction* on = get("Action_Modes_ASC_On")) {
            SetChecked(on, true);
            LendIconAndHint(asc, on);
        }
    }

    // Works as the block above, except that the value meaning "already shown" is 1 here. A reset
    // of this action has to store something other than 1; storing 0 has the effect here that it
    // does not have on Action_Modes_ASC.
    if (QAction* values = get("Action_Modes_ChangeValues"); values && TagDiffers(values, 1)) {
        values->setProperty("Tag", 1);
        QAction* add = get("Action_Modes_ChangeValues_ADD");
        QAction* mul = get("Action_Modes_ChangeValues_MUL");
        SetChecked(values, !(add && add->isChecked()));
        // ADD goes before MUL: with both checked, MUL loses its mark. With neither checked, the
        // parent becomes checked and keeps the icon and hint it had.
        if (add && add->isChecked()) {
            if (mul) SetChecked(mul, false);
            LendIconAndHint(values, add);
        } else if (mul && mul->isChecked()) {
            if (add) SetChecked(add, false);
            LendIconAndHint(values, mul);
        }
    }

    if (QAction* insert = get("Action_Modes_InsertValuesMode")) {
        // Here the Tag holds the mode shown, so a changed mode is noticed without outside help.
        // Going from 1 to 2 stores 2 and takes the icon and hint of the PrevCommand action; each
        // number other than 1 and 2 takes those of the Default action. The check mark is not set
        // here, it comes from CheckedRuleOf.
        if (TagDiffers(insert, S.InsertValuesMode)) {
            insert->setProperty("Tag", S.InsertValuesMode);
            TakeOver(insert, get(S.InsertValuesMode == 1   ? "Action_Modes_InsertValuesMode_Actual"
                                 : S.InsertValuesMode == 2 ? "Action_Modes_InsertValuesMode_PrevCommand"
                                                           : "Action_Modes_InsertValuesMode_Default"));
        }
    }

    if (QAction* interpolation = get("Action_Modes_InsertValuesInterpolationMode")) {
        // The position in this array is the mode number, so the order must match the values of
        // InsertValuesInterpolationMode: 0 is PrevCommand, 1 Linear, 3 Hermite_Prev.
        static const char* const variants[] = {"Action_Modes_InsertValuesInterpolationMode_PrevCommand",
                                               "Action_Modes_InsertValuesInterpolationMode_Linear",
                                               "Action_Modes_InsertValuesInterpolationMode_Hermite_PrevNext",
                                               "Action_Modes_InsertValuesInterpolationMode_Hermite_Prev",
                                               "Action_Modes_InsertValuesInterpolationMode_Hermite_Next",
                                               "Action_Modes_InsertValuesInterpolationMode_Hermite_Manual"};
        const int mode = S.InsertValuesInterpolationMode;
        // A mode outside 0 to 5 would index past the array. It is skipped, which leaves the icon,
        // the hint and the variants' check marks of the last valid mode in place.
        if (mode >= 0 && mode < 6 && TagDiffers(interpolation, mode)) {
            interpolation->setProperty("Tag", mode);
            TakeOver(interpolation, get(variants[mode]));
            for (int i = 0; i < 6; ++i)
                if (QAction* variant = get(variants[i])) SetChecked(variant, i == mode);
        }
        // Stands outside the Tag test, so the mark is put right on each run of the rules. Mode 1,
        // Linear, is the one that leaves the parent unchecked; a mode out of range leaves it
        // checked.
        SetChecked(interpolation, mode != 1);
    }

    if (QAction* parameters = get("Action_Modes_EditparametersMode")) {
        // The order again gives the numbers of the mode: 0 is XYZRedGreenBlue, 1 XRed and 4
        // WAlpha. A new mode needs its name at the matching place and the bound 5 raised in the
        // range test and in the loop.
        static const char* const variants[] = {"Action_EditParametersMode_XYZRedGreenBlue",
                                               "Action_EditParametersMode_XRed", "Action_EditParametersMode_YGreen",
                                               "Action_EditParametersMode_ZBlue", "Action_EditParametersMode_WAlpha"};
        const int mode = int(S.EditParametersMode);
        if (mode >= 0 && mode < 5 && TagDiffers(parameters, mode)) {
            parameters->setProperty("Tag", mode);
            for (int i = 0; i < 5; ++i)
                if (QAction* variant = get(variants[i])) SetChecked(variant, i == mode);
            // A missing variant action leaves the parent's old icon and hint, although the Tag
            // already holds the new mode; the next attempt comes only when the mode changes again.
            if (QAction* variant = get(variants[mode])) {
                parameters->setIcon(variant->icon());
                // The first line of the hint is borrowed from the shortcut action that toggles the
                // modes. Without that action the first line is empty and the variant's hint still
                // follows on the second.
                const QAction* toggle = get("Action_ShortCut_Modes_Toggle_EditparametersMode");
                parameters->setToolTip((toggle ? toggle->toolTip() : QString()) + QStringLiteral("\r\n") +
                                       variant->toolTip());
            }
        }
    }

    // The continue toggle shows the state in force: the icon and hint of
    // the ON or the OFF action.
    if (QAction* toggle = get("Action_Playback_Continue_Toggle")) {
        // The comparison with the state is not enough by itself: a toggle that starts unchecked
        // while ContinueIgnoreNext is false already agrees and would never receive the OFF icon. A
        // missing Tag therefore forces the first run, and other code can force a later one by
        // storing a negative Tag. The block writes 0 afterwards, so the next run skips it until
        // the state changes.
        if (toggle->isChecked() != S.ContinueIgnoreNext || !toggle->property("Tag").isValid() || TagOf(toggle) < 0 ||
            !toggle->isCheckable()) {
            SetChecked(toggle, S.ContinueIgnoreNext);
            toggle->setProperty("Tag", 0);
            if (const QAction* source =
                    get(S.ContinueIgnoreNext ? "Action_Playback_Continue_ON" : "Action_Playback_Continue_OFF")) {
                toggle->setToolTip(source->toolTip());
                toggle->setIcon(source->icon());
            }
        }
    }
}

// The Windows menu: an entry whose "Tag" holds a tool window is checked
// while that window shows; its sub-entries by their command.
// Watch is handed every object whose change the checks would follow: the
// menus, their entries and the windows.
template <typename TWatch>
void ApplyWindowMenuChecks(const QHash<QString, QMenu*>& Menus, TWatch Watch) {
    QMenu* windows = Menus.value(QStringLiteral("MI_Main_Windows"));
    if (!windows) return;
    Watch(windows);
    // Answers the window an entry stands for, or null. A Tag of another kind, such as the numbers
    // the mode rules store, gives no QObject and so null, and a widget that is no window of its
    // own is turned down as well.
    const auto windowOf = [](const QAction* Item) -> QWidget* {
        // Most entries carry no "Tag": their own property names are asked
        // first, a look-up by name walks the class's properties as well.
        if (!Item->dynamicPropertyNames().contains(QByteArrayLiteral("Tag"))) return nullptr;
        auto* widget = qobject_cast<QWidget*>(Item->property("Tag").value<QObject*>());
        return widget && widget->isWindow() ? widget : nullptr;
    };
    // Qt counts a minimised window as visible, so isVisible() alone would leave the entry checked
    // after minimising.
    const auto shows = [](const QWidget* W) { return W->isVisible() && !W->isMinimized(); };
    // Each entry is watched before it is tested. An entry that is hidden or has no window yet is
    // skipped now, but showing it or giving it a Tag later raises the flag and brings the rules
    // back here.
    for (QAction* item : windows->actions()) {
        Watch(item);
        if (item->isSeparator() || !item->isVisible()) continue;
        QWidget* window = windowOf(item);
        if (!window) continue;
        Watch(window);
        SetChecked(item, shows(window));
        QMenu* sub = item->menu();
        if (!sub) continue;
        Watch(sub);
        for (QAction* entry : sub->actions()) {
            Watch(entry);
            // A sub-entry takes part only if its own Tag holds the same window as the parent
            // entry; other commands in the sub-menu keep their check marks.
            if (entry->isSeparator() || windowOf(entry) != window) continue;
            // The command is recognised by the beginning of its caption, including the trailing
            // blank, so rewording or translating these captions ends their check marks. "Un-Dock "
            // and "Dock " cannot be mixed up, as the text has to begin with the word. Docked means
            // here that the window has a parent widget.
            const QString text = entry->text();
            if (text.startsWith(QLatin1String("Un-Dock ")))
                SetChecked(entry, window->parentWidget() == nullptr);
            else if (text.startsWith(QLatin1String("Dock ")))
                SetChecked(entry, window->parentWidget() != nullptr);
            else if (text.startsWith(QLatin1String("Activate / Show ")))
                SetChecked(entry, shows(window));
            else if (text.startsWith(QLatin1String("Hide ")))
                SetChecked(entry, !shows(window));
        }
    }
}

// Combines G and U for three actions. With either one true, all three are enabled. The group
// action is checked only with U true and G false; with both true it is enabled but unchecked, with
// both false disabled and unchecked.
void ApplyGroupRule(const QHash<QString, QAction*>& Actions, const TMainWindowStates& S) {
    QAction* group = Actions.value(QStringLiteral("Action_Edit_Group"));
    const bool enabled = S.G || S.U;
    for (const char* name : {"Action_Edit_GroupCommands", "Action_Edit_TotalUngroup"})
        if (QAction* action = Actions.value(QString::fromLatin1(name))) action->setEnabled(enabled);
    if (group) {
        group->setEnabled(enabled);
        SetChecked(group, !S.G && S.U);
    }
}

// Undo and redo: the enabled state follows the pass's change tag (kept in
// "Tag"), the hints the step counts (kept in "CountTag", a marker of its
// own, so a count that happens to equal the change tag cannot hide a change
// of the other).
void ApplyUndoRule(const QHash<QString, QAction*>& Actions, const TMainWindowStates& S) {
    // The change tag is kept on the undo action alone and covers redo too: when it differs, both
    // enabled states are written together. Storing a Tag on the redo action has no effect here,
    // and without an undo action the enabled state of redo is not touched.
    QAction* undo = Actions.value(QStringLiteral("Action_Edit_Undo"));
    QAction* redo = Actions.value(QStringLiteral("Action_Edit_Redo"));
    if (undo && TagOf(undo) != S.UndoManagerChangedTag) {
        undo->setProperty("Tag", S.UndoManagerChangedTag);
        undo->setEnabled(S.CanUndo);
        if (redo) redo->setEnabled(S.CanRedo);
    }
    // The enabled states above are set even without a transport project; only the step counts stop
    // here, so the hints keep the last text they had.
    if (!S.HasTransportProject) return;
    const auto hint = [](QAction* Action, int Count, const QString& Head) {
        // A hint is written when no count was stored yet or when the count changed. The isValid()
        // test lets a first count of 0 through, which TagOf alone could not tell from a missing
        // one. A count of 3 gives "Undo the last editing", a line break and "3 steps stored".
        if (!Action || (Action->property("CountTag").isValid() && TagOf(Action, "CountTag") == Count)) return;
        Action->setProperty("CountTag", Count);
        Action->setToolTip(Head + QString::number(Count) + QStringLiteral(" steps stored"));
    };
    hint(undo, S.UndoCount, QStringLiteral("Undo the last editing\r\n"));
    hint(redo, S.RedoCount, QStringLiteral("Redo the last editing\r\n"));
}

}  // namespace

// An empty result says that the name has no rule, which is not the same as a rule that does not
// hold: the pass disables an object in the second case and leaves it alone in the first.
std::optional<TActionRule> MainWindowActionRule(const QString& Name) {
    const auto& table = EnabledRules();
    const auto it = table.constFind(Name);
    if (it == table.constEnd()) return std::nullopt;
    return *it;
}

// Answers from the states alone; the provider marker is added by the caller. Hidden gives false
// here, but Apply handles that rule before it asks, so a hidden action is not disabled through
// this answer.
bool MainWindowActionRuleHolds(TActionRule Rule, const TMainWindowStates& S) {
    switch (Rule) {
        case R::Always:
            return true;
        case R::V:
            return S.V;
        case R::Hidden:
            return false;
        case R::StartedNotModal:
            return S.I && !S.M;
        case R::OpenAndHistory:
            return S.I && !S.M && S.HistoryNotEmpty;
        case R::N:
            return S.N;
        case R::NNotModal:
            return S.N && !S.M;
        case R::A:
            return S.A;
        case R::E:
            return S.E;
        case R::S:
            return S.S;
        case R::C:
            return S.C;
        case R::P:
            return S.P;
        case R::ClipboardFile:
            return S.ClipboardFileExists;
    }
    // Reached only with a value outside the enumeration. The switch has no default, so a compiler
    // that checks enumerations can report a rule that was added without a case.
    return false;
}

// Marks an action as lacking its provider, or takes the mark away, and sets the enabled state
// where no rule run would do it. The marker property is what the pass reads; the set answers the
// same question here without a property look-up, so both have to change together.
void SetActionAvailable(QAction* Action, bool Available) {
    if (!Action) return;
    auto& marked = actionsMarkedProviderMissing();
    const bool wasMissing = marked.count(Action) != 0;
    // Enabling an enabled action changes nothing; the rule need not be asked.
    if (Available && !wasMissing && Action->isEnabled()) return;
    // True only when the mark really changes. Repeated calls with the same value therefore do not
    // raise the generation, which would make the next pass read the markers of all entries again.
    if (wasMissing != !Available) {
        Action->setProperty(cProviderMissingProperty, !Available);
        if (Available) {
            marked.erase(Action);
        } else {
            marked.insert(Action);
            // The address must leave the set when the action dies: a new action created at the
            // same address would otherwise count as marked. The signal comes from the QObject
            // destructor, when the QAction part is already gone, so the handler uses the pointer
            // only as a key.
            QObject::connect(Action, &QObject::destroyed,
                             [](QObject* Gone) { actionsMarkedProviderMissing().erase(Gone); });
        }
        // Apply compares this number with the one it saw last; without the step it would go on
        // using the ProviderMissing values it has cached in its entries.
        ++actionStatesProviderGeneration;
    }
    // A provider that comes enables its action at once; the rule's next run
    // may narrow that once, and no more flips follow.
    const auto rule = MainWindowActionRule(Action->objectName());
    // Leaves out one case: an available action that was not marked and has a rule other than
    // Hidden. If such an action is disabled, its rule did that, and it must stay so.
    // Action_Edit_Copy disabled because C is false stays disabled when this is called with true;
    // had its provider been missing before, it would be enabled now and disabled again by the next
    // run of the rules.
    if (!Available || wasMissing || !rule || *rule == TActionRule::Hidden) Action->setEnabled(Available);
}

// Marks the kept states stale on every change of an object the rules read
// apart from the states: a marker property ("Tag" and the like), a menu's
// entries, a window shown, hidden, minimised, docked or undocked.
class TMainWindowActionStates::TWatch : public QObject {
public:
    // The flag is shared with the signal handlers connected in Gather. As each holds its own
    // share, none of them can be left with a dangling flag, whichever goes first.
    explicit TWatch(std::shared_ptr<bool> Changed) : FChanged(std::move(Changed)) {}
    // Only observes: the base class answers false, so the event goes on to its object unchanged.
    // Other event types do not raise the flag, as that would make the rules run again for nothing.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        switch (Event->type()) {
            case QEvent::DynamicPropertyChange:
            case QEvent::ActionAdded:
            case QEvent::ActionRemoved:
            case QEvent::ActionChanged:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::WindowStateChange:
            case QEvent::ParentChange:
                *FChanged = true;
                break;
            default:
                break;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::shared_ptr<bool> FChanged;
};

// The filter is built from FActionsChanged, so that member has to be declared before FWatch in the
// class; members are initialised in the order of their declaration, not in the order written here.
TMainWindowActionStates::TMainWindowActionStates() : FWatch(std::make_unique<TWatch>(FActionsChanged)) {}

// The connections made in Gather have no receiver object whose end would cut them. Without this
// call the handlers would stay attached as long as the actions live.
TMainWindowActionStates::~TMainWindowActionStates() { Disconnect(); }

// Installs the filter once per living object and may be called again for the same one on each run,
// as ApplyWindowMenuChecks does.
void TMainWindowActionStates::Watch(QObject* Object) {
    if (!Object) return;
    // Entries whose object died go once the map has doubled (menu entries
    // made anew outside the root's tree would otherwise pile up).
    if (FWatched.size() > 2 * FWatchedAfterSweep + 64) {
        // With 100 entries left after a sweep, the next one comes when the map holds more than
        // 264. This keeps the cost low, since most calls do not walk the map. The sweep has to
        // come before the reference into the map is taken below, because erasing could invalidate
        // it.
        std::erase_if(FWatched, [](const auto& Entry) { return Entry.second.isNull(); });
        FWatchedAfterSweep = FWatched.size();
    }
    // A new address creates an empty QPointer here. The pointer also turns null when its object
    // dies, so a later object at the same address is not mistaken for the old one and gets a
    // filter of its own.
    QPointer<QObject>& watched = FWatched[Object];
    if (watched) return;
    watched = Object;
    Object->installEventFilter(FWatch.get());
}

void TMainWindowActionStates::Disconnect() {
    for (const QMetaObject::Connection& connection : FConnections) QObject::disconnect(connection);
    FConnections.clear();
    // Objects that died meanwhile have a null QPointer and are skipped; the address kept as the
    // key must not be used to reach them.
    for (const auto& [address, object] : FWatched)
        if (object) object->removeEventFilter(FWatch.get());
    FWatched.clear();
    FWatchedAfterSweep = 0;
}

// Rebuilds the entries and name maps from the tree below Root. The old connections and filters go
// first, since the walk adds new ones and an action would otherwise report each change twice. The
// raised flag makes the rules run in the same Apply.
void TMainWindowActionStates::Gather(QObject* Root) {
    Disconnect();
    FEntries.clear();
    FOtherEntries.clear();
    FActions.clear();
    FMenus.clear();
    ++FWalks;
    *FActionsChanged = true;
    // Finds the descendants at every depth but not Root itself, so a rule for the name of Root
    // would have no effect.
    for (QObject* object : Root->findChildren<QObject*>()) {
        const QString name = object->objectName();
        if (name.isEmpty()) continue;
        auto* action = qobject_cast<QAction*>(object);
        if (action) {
            // If two actions carry the same name, the map keeps the one found last, and the rules
            // that look actions up by name see only that one. Each of the two still gets an entry
            // of its own below, so the table rules reach both.
            FActions.insert(name, action);
            FConnections.push_back(
                QObject::connect(action, &QAction::changed, [changed = FActionsChanged] { *changed = true; }));
            // Needed besides the changed signal: setting a dynamic property such as Tag sends an
            // event to the object but does not emit QAction::changed.
            Watch(action);
        }
        if (auto* menu = qobject_cast<QMenu*>(object)) FMenus.insert(name, menu);
        TEntry entry;
        entry.Object = object;
        entry.Action = action;
        entry.Rule = MainWindowActionRule(name);
        if (entry.Rule) {
            // An action under Always is normally left as visible or hidden as it is; this one name
            // is shown again on each run of its rule.
            entry.ShowAlways = *entry.Rule == R::Always && name == QLatin1String("Action_ScreenOnly");
            entry.ShowAlways |= *entry.Rule == R::V && name.startsWith(QLatin1String("MI_mirevo_"));
        }
        if (action) entry.Checked = CheckedRuleOf(name);
        // Objects with neither rule need no entry. An action among them stays in FActions all the
        // same, where the rules spanning several actions find it by name.
        if (!entry.Rule && !entry.Checked) continue;
        // The size before push_back is the index the entry is about to get: with 12 entries
        // stored, the new one becomes number 12. Indices stay right when the vector grows,
        // pointers into it would not.
        if (!action) FOtherEntries.push_back(FEntries.size());
        FEntries.push_back(entry);
    }
}

// The order of the steps matters: gather if the tree changed, refresh the provider markers, run
// the table rules, then the rules that read their results, and clear the flag last. With nothing
// changed, only the menus and widgets among the entries and the extensions' actions are worked on.
void TMainWindowActionStates::Apply(QObject* Root, const TMainWindowStates& S) {
    if (!Root) return;
    const uint64_t generation = ObjectTreeGeneration(Root);
    if (Root != FRoot || generation != FGeneration) {
        FRoot = Root;
        FGeneration = generation;
        Gather(Root);
        // The provider counter starts at 1 and only goes up, so 0 never matches it. That forces
        // the markers to be read for the new entries, which hold none yet.
        FProviderGeneration = 0;
    }
    const bool rereadProviders = FProviderGeneration != actionStatesProviderGeneration;
    FProviderGeneration = actionStatesProviderGeneration;
    // Nothing the rules read changed since their last run: the actions still
    // show what they would set.
    const bool rulesRun = rereadProviders || *FActionsChanged || !FLastStates || !(*FLastStates == S);
    if (rulesRun) ++FRulePasses;
    const auto apply = [&](TEntry& entry) {
        // An entry can outlive its object until the next Gather; the null pointer is caught here
        // before the entry's action is used.
        QObject* object = entry.Object.data();
        if (!object) return;
        if (rereadProviders && entry.Rule) entry.ProviderMissing = ProviderMissing(object);
        if (entry.Rule) {
            // Most entries are actions: set directly, without asking the
            // object's class again on every run.
            if (*entry.Rule == R::Hidden) {
                if (entry.Action)
                    entry.Action->setVisible(false);
                else
                    SetVisible(object, false);
            } else {
                // Both conditions have to hold: a rule that holds does not enable an action whose
                // provider is missing. For Action_Edit_Paste with P true and the marker set, the
                // result is disabled.
                const bool enabled = MainWindowActionRuleHolds(*entry.Rule, S) && !entry.ProviderMissing;
                if (entry.Action)
                    entry.Action->setEnabled(enabled);
                else
                    SetEnabled(object, enabled);
                if (entry.ShowAlways) SetVisible(object, true);
            }
        }
        // Gather fills Checked for actions only, so entry.Action is set whenever this runs.
        if (entry.Checked) SetChecked(entry.Action, entry.Checked(S));
    };
    if (rulesRun) {
        for (TEntry& entry : FEntries) apply(entry);
    } else {
        // Menus and widgets are not watched: their rules run every time.
        for (const size_t index : FOtherEntries) apply(FEntries[index]);
    }
    const QHash<QString, QAction*>& actions = FActions;
    const QHash<QString, QMenu*>& menus = FMenus;

    if (rulesRun) {
        // These calls must follow the loop above. They copy or test what it has just written, for
        // example the check mark of Action_Playback_Start or the enabled state of the grid action.
        ApplyActionRules(actions, S);
        ApplyUndoRule(actions, S);
        ApplyModeVariants(actions, S);
        ApplyWindowMenuChecks(menus, [this](QObject* Object) { Watch(Object); });
    }
    // What the rules set themselves is no change of their inputs.
    if (rulesRun) {
        // Only here, after the last rule, may the flag be cleared. The setters above emit changed
        // signals and property events that raise it again; cleared earlier, it would be up at the
        // end of a run that changed something, and the next run would repeat all rules without
        // need.
        FLastStates = S;
        *FActionsChanged = false;
    }
    // The actions the extensions added, by their own rules (they read the
    // program, not the states); what they set is read again on the next run.
    PollMainWindowExtensionActions(actions);
}

void TMainWindowActionStates::ApplyActionRules(const QHash<QString, QAction*>& actions, const TMainWindowStates& S) {
    // Copies of the transport actions without icon. (The names are made
    // once, not on every run.)
    static const QString transportNames[][2] = {
        {QStringLiteral("Action_Playback_Start"), QStringLiteral("Action_Playback_Start_NoIcon")},
        {QStringLiteral("Action_Playback_Pause"), QStringLiteral("Action_Playback_Pause_NoIcon")},
        {QStringLiteral("Action_Playback_Stop"), QStringLiteral("Action_Playback_Stop_NoIcon")}};
    // The source already has its final state from the table rules. With Status equal to msPlaying,
    // Action_Playback_Start is checked, and its copy becomes checked in the same run. If either
    // one is missing, the pair is skipped.
    for (const auto& names : transportNames) {
        QAction* source = actions.value(names[0]);
        QAction* copy = actions.value(names[1]);
        if (!source || !copy) continue;
        copy->setEnabled(source->isEnabled());
        SetChecked(copy, source->isChecked());
    }
    // The fine-step actions follow their mode's check mark; the grid action
    // is checked unless the grid is off.
    static const QString fineNames[][4] = {
        {QStringLiteral("Action_Modes_SwapXFineMode"), QStringLiteral("Action_Modes_XFine_Increment"),
         QStringLiteral("Action_Modes_XFine_Decrement"), QStringLiteral("Action_Modes_XFine_Reset")},
        {QStringLiteral("Action_Modes_SwapYFineMode"), QStringLiteral("Action_Modes_YFine_Increment"),
         QStringLiteral("Action_Modes_YFine_Decrement"), QStringLiteral("Action_Modes_YFine_Reset")}};
    for (const auto& names : fineNames) {
        QAction* mode = actions.value(names[0]);
        // The check mark alone is not enough, because a disabled mode action can still be checked.
        // A missing mode action turns its three steps off.
        const bool on = S.E && mode && mode->isChecked();
        // Index 0 is the mode action itself, 1 to 3 are its increment, decrement and reset.
        for (int step = 1; step < 4; ++step)
            if (QAction* action = actions.value(names[step])) action->setEnabled(on);
    }
    if (QAction* grid = actions.value(QStringLiteral("Action_Modes_Grid"))) {
        const QVariant tag = grid->property("GridTag");
        // The hint is built again only when GridSum differs from the stored value. Exact
        // comparison of the doubles is right here, since the marker holds an unaltered copy. While
        // the grid action is disabled nothing is stored, so a change made in that time is picked
        // up by the first run that finds it enabled.
        if (grid->isEnabled() && (!tag.isValid() || tag.toDouble() != S.GridSum)) {
            grid->setProperty("GridTag", S.GridSum);
            grid->setToolTip(QStringLiteral("Grid  [") + grid->shortcut().toString(QKeySequence::NativeText) +
                             QStringLiteral("]\r\n = ") + S.GridLengthText + QStringLiteral(" (+ ") + S.GridOffsetText +
                             QStringLiteral(" offset)\r\nOFF: Hide grid\r\n") +
                             QStringLiteral("Show only: Grid is visible (if 'Zoom' is close enough)\r\n") +
                             QStringLiteral("ON: Grid is visible and magnetic (snap to it)\r\n") +
                             QStringLiteral("(Change GRID-values within the 2 windows at the bottom)"));
        }
        // Without the Off action the grid's check mark stays as it is.
        if (QAction* off = actions.value(QStringLiteral("Action_Modes_Grid_Off"))) SetChecked(grid, !off->isChecked());
    }
    ApplyGroupRule(actions, S);

    // Edit lock: unlock while the mode is not the unlocked one, lock while
    // not locked. "Lock: Playback only" carries the locked state; changing
    // the password is a command, never checked, so one lock item shows the
    // state. Tool-window lock actions only while not checked.
    if (QAction* unlock = actions.value(QStringLiteral("Action_EditMode_UnLock"))) {
        // The enabled state and the check mark follow different states: the action is enabled by N
        // and a mode other than SBM_Normal, while the mark shows E.
        unlock->setEnabled(S.N && S.Mode != SBM_Normal);
        SetChecked(unlock, S.E);
    }
    if (QAction* lock = actions.value(QStringLiteral("Action_EditMode_Lock"))) {
        lock->setEnabled(S.N && !S.L);
        // Without a project no lock item is ticked.
        SetChecked(lock, S.N && S.L);
    }
    if (QAction* password = actions.value(QStringLiteral("Action_EditMode_LockChangingPassword"))) {
        // Enabled under the same condition as the lock action. The mark is cleared while the
        // action is still checkable, and then it is made uncheckable, so that a click cannot tick
        // it.
        password->setEnabled(S.N && !S.L);
        password->setChecked(false);
        password->setCheckable(false);
    }
    // Relies on the check marks set from K by the table rules in the same run. With K true, Lock
    // is checked and so disabled, while UnLock is unchecked and enabled; with K false it is the
    // other way round.
    for (const char* name : {"Action_Global_Tools_Lock", "Action_Global_Tools_UnLock"})
        if (QAction* action = actions.value(QString::fromLatin1(name))) action->setEnabled(!action->isChecked());
}

// For a single run: the fresh object has no earlier states, so it walks the tree and runs all
// rules, and its destructor removes the filters and connections. The marker properties stay on the
// actions, so icons and hints already up to date are not set again. Repeated callers should keep a
// TMainWindowActionStates instead, which saves the walk.
void ApplyMainWindowActionStates(QObject* Root, const TMainWindowStates& S) {
    TMainWindowActionStates states;
    states.Apply(Root, S);
}
