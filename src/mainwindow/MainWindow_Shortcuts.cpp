/*
 * Binds a fixed table of keys to the window's actions by object name. AssignMainWindowShortcuts
 * builds the table, lets FindNamedActions look up all its names in one walk, and then sets each
 * found action's keys. On the way it collects the actions that have a key the dispatcher must
 * deliver. Last, it writes the tooltips of the two continue actions from the keys just set, so
 * that step has to follow the assignment.
 */
#include "mainwindow/MainWindow_Shortcuts.h"

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QWidget>

namespace {

constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;
constexpr auto Keypad = Qt::KeypadModifier;

// One row of the table: the object name an action must have, letter for letter, and its keys. The
// first key is the one QAction::shortcut() later returns, so it is the key that hint texts show.
struct TShortcut {
    const char* Action;
    QList<QKeySequence> Keys;
};

QKeySequence Key(Qt::KeyboardModifiers Modifiers, Qt::Key K) { return QKeySequence(QKeyCombination(Modifiers, K)); }
QKeySequence Key(Qt::Key K) { return QKeySequence(K); }

// The key left of "1": "`" on most layouts, "^" on the German one (its
// shifted signs are "~" and the degree sign); both are bound, so the keys
// work whatever layout the desktop has.
QList<QKeySequence> LeftOfOne(Qt::KeyboardModifiers Modifiers) {
    QList<QKeySequence> keys{Key(Modifiers, Qt::Key_QuoteLeft), Key(Modifiers, Qt::Key_AsciiCircum)};
    // With Shift held the layout may report the shifted sign instead of the base key, so these are
    // bound too: LeftOfOne(Shift) gives four keys, LeftOfOne(Ctrl) two.
    if (Modifiers & Shift) keys << Key(Modifiers, Qt::Key_AsciiTilde) << Key(Modifiers, Qt::Key_degree);
    return keys;
}

// Builds the table anew at each call. Each key sequence here is a single key press with its
// modifiers, which the check of key[0] in AssignMainWindowShortcuts relies on. A row that includes
// Keypad in one of its keys puts its action on the dispatched list.
QList<TShortcut> ShortcutTable() {
    QList<TShortcut> table = {
        {"Action_Modes_ActualEditMode", LeftOfOne(Shift)},
        {"Action_ToggleToNextInsertCommandsMode", QList<QKeySequence>{Key(Qt::Key_Insert)} + LeftOfOne({})},
        {"Action_WindowManagerZuzezuvo", LeftOfOne(Ctrl)},
        {"Action_Playback_Continue_ON", {Key(Qt::Key_Backspace)}},
        {"Action_Playback_Continue_OFF", {Key(Shift, Qt::Key_Backspace)}},
        {"Action_Playback_StartPause", {Key(Qt::Key_Space)}},
        {"Action_Playback_Start", {Key(Ctrl, Qt::Key_Space)}},
        {"Action_Playback_Pause", {Key(Shift, Qt::Key_Space)}},
        {"Action_Playback_Stop", {Key(Shift | Ctrl, Qt::Key_Space)}},
        {"Action_Playback_Speed_Toggle", {Key(Ctrl | Alt, Qt::Key_Tab)}},
        {"Action_Playback_Speed_Default_Vorwards", {Key(Alt, Qt::Key_Tab)}},
        {"Action_Playback_Speed_Default_Backwards", {Key(Ctrl, Qt::Key_Tab)}},
        {"Action_Playback_Speed_Default_Slowmotion_Vorwards",
         {Key(Shift | Alt, Qt::Key_Tab), Key(Shift | Alt, Qt::Key_Backtab)}},
        {"Action_ShortCut_GlobalPosition_Prev",
         {Key(Qt::Key_Left), Key(Ctrl, Qt::Key_Left), Key(Shift | Ctrl, Qt::Key_Left), Key(Shift, Qt::Key_Left)}},
        {"Action_ShortCut_GlobalPosition_Next",
         {Key(Qt::Key_Right), Key(Ctrl, Qt::Key_Right), Key(Shift | Ctrl, Qt::Key_Right), Key(Shift, Qt::Key_Right)}},
        {"Action_Goto_0", {Key(Alt, Qt::Key_Backspace)}},
        {"Action_Goto_NextControlCommand", {Key(Qt::Key_PageDown)}},
        {"Action_Goto_PrevControlCommand", {Key(Qt::Key_PageUp)}},
        {"Action_Goto_ID", {Key(Qt::Key_Return), Key(Keypad, Qt::Key_Enter)}},
        {"Action_ID_Add_Point",
         {Key(Keypad, Qt::Key_Comma), Key(Keypad, Qt::Key_Period), Key(Qt::Key_Period), Key(Qt::Key_Comma)}},
        {"Action_ID_Add_DoublePoint",
         {Key(Shift, Qt::Key_Period), Key(Shift, Qt::Key_Comma), Key(Qt::Key_Colon), Key(Shift, Qt::Key_Colon)}},
        {"Action_Speed_ResetToOne", {Key(Shift, Qt::Key_Up), Key(Shift, Qt::Key_Down)}},
        {"Action_Speed_Faster", {Key(Qt::Key_Up), Key(Ctrl, Qt::Key_Up)}},
        {"Action_Speed_Slower", {Key(Qt::Key_Down), Key(Ctrl, Qt::Key_Down)}},
        {"Action_SpeedINC_AV_LoopePlayer", {Key(Alt, Qt::Key_Up)}},
        {"Action_SpeedDEC_AV_LoopePlayer", {Key(Alt, Qt::Key_Down)}},
        {"Action_Edit_Delete", {Key(Qt::Key_Delete)}},
        {"Action_View_Scroll_Locator", {Key(Qt::Key_Tab)}},
        // The "<" key beside the left Shift; shifted it gives ">".
        {"Action_View_Zoom_In", {Key(Qt::Key_Less)}},
        {"Action_View_Zoom_Out", {Key(Shift, Qt::Key_Less), Key(Shift, Qt::Key_Greater)}},
        {"Action_View_Zoom_1min", {Key(Shift | Ctrl, Qt::Key_Less), Key(Shift | Ctrl, Qt::Key_Greater)}},
        {"Action_View_Zoom_10s", {Key(Shift | Alt, Qt::Key_Less), Key(Shift | Alt, Qt::Key_Greater)}},
        {"Action_View_Zoom_All", {Key(Ctrl | Alt, Qt::Key_Less)}},
        {"Action_mirevo_BrightnessFullscreen_Default", {Key(Ctrl, Qt::Key_Return), Key(Ctrl | Keypad, Qt::Key_Enter)}},
        {"Action_mirevo_BrightnessFullscreen_Increase", {Key(Ctrl | Keypad, Qt::Key_Plus)}},
        {"Action_mirevo_BrightnessFullscreen_Decrease", {Key(Ctrl | Keypad, Qt::Key_Minus)}},
        {"Action_mirevo_FreeCameraMode_Toggle", {Key(Qt::Key_Home)}},
        {"Action_mirevo_ActualCamera_ToInitialPosition", {Key(Shift, Qt::Key_Home)}},
        {"Action_mirevo_ActualCamera_EnabledSyncronizedToProject", {Key(Qt::Key_End)}},
        {"Action_mirevo_AllCamerasDefault", {Key(Shift, Qt::Key_End)}},
        {"Action_INC_RasterEventAtRelativePositionFactor", {Key(Shift | Ctrl | Alt, Qt::Key_Up)}},
        {"Action_DEC_RasterEventAtRelativePositionFactor", {Key(Shift | Ctrl | Alt, Qt::Key_Down)}},
        {"Action_ApplicationVolumeUp", {Key(Alt | Keypad, Qt::Key_Plus)}},
        {"Action_ApplicationVolumeDown", {Key(Alt | Keypad, Qt::Key_Minus)}},
        {"Action_PlaybackVolumeUP", {Key(Keypad, Qt::Key_Plus)}},
        {"Action_PlaybackVolumeDOWN", {Key(Keypad, Qt::Key_Minus)}},
    };
    static const char* const digits[10] = {"Action_ID_Add_0", "Action_ID_Add_1", "Action_ID_Add_2", "Action_ID_Add_3",
                                           "Action_ID_Add_4", "Action_ID_Add_5", "Action_ID_Add_6", "Action_ID_Add_7",
                                           "Action_ID_Add_8", "Action_ID_Add_9"};
    for (int i = 0; i < 10; ++i) {
        // Qt numbers the digit keys consecutively, so i = 7 gives Qt::Key_7, bound to
        // Action_ID_Add_7 on both the keypad and the main row.
        const auto k = Qt::Key(Qt::Key_0 + i);
        table.append({digits[i], {Key(Keypad, k), Key(k)}});
    }
    return table;
}

// The actions below Root by the names in Found, each the one findChild
// gives for that name, in one walk of the tree: an object's own children
// come before their children, and a child's tree before the next child's.
void FindNamedActions(const QObject* Root, QHash<QString, QAction*>& Found) {
    // All direct children are checked before the walk goes deeper; merging the two loops would let
    // a nested action win over a direct child of the same name.
    const QObjectList& children = Root->children();
    for (QObject* child : children)
        if (auto* action = qobject_cast<QAction*>(child)) {
            const auto it = Found.find(action->objectName());
            // Found must come in with the wanted names as keys and null values. Other names are
            // passed over, and a name already filled keeps its first action, so later duplicates
            // are ignored.
            if (it != Found.end() && !*it) *it = action;
        }
    // Goes through children of every type, since actions may belong to panels and other objects
    // below the window.
    for (QObject* child : children) FindNamedActions(child, Found);
}

}  // namespace

// Returns an empty list for a null window. Otherwise the result follows the order of the table and
// names an action at most once.
QList<QAction*> AssignMainWindowShortcuts(QWidget* Window) {
    QList<QAction*> dispatched;
    if (!Window) return dispatched;
    const QList<TShortcut> table = ShortcutTable();
    QHash<QString, QAction*> actions;
    // The null entries tell FindNamedActions which names to look for; without them it would find
    // nothing.
    for (const TShortcut& entry : table) actions.insert(QString::fromLatin1(entry.Action), nullptr);
    FindNamedActions(Window, actions);
    for (const TShortcut& entry : table) {
        QAction* action = actions.value(QString::fromLatin1(entry.Action));
        if (!action) continue;  // its part of the window is not built here
        // Replaces whatever shortcuts the action had, so a second call leaves the same keys and
        // not doubled ones.
        action->setShortcuts(entry.Keys);
        // One matching key is enough to list the whole action. Action_Goto_ID has plain Return and
        // keypad Enter, and the second puts it on the list. The keypad test also matches
        // combinations such as Ctrl with keypad Plus, while the comma and period tests want Shift
        // alone.
        for (const QKeySequence& key : entry.Keys)
            if ((key[0].keyboardModifiers() & Keypad) || key[0] == QKeyCombination(Shift, Qt::Key_Comma) ||
                key[0] == QKeyCombination(Shift, Qt::Key_Period)) {
                dispatched << action;
                // Action_ID_Add_Point has two keypad keys; stopping at the first match keeps it
                // from being listed twice.
                break;
            }
    }
    // Both continue hints name both keys.
    QAction* on = actions.value(QStringLiteral("Action_Playback_Continue_ON"));
    QAction* off = actions.value(QStringLiteral("Action_Playback_Continue_OFF"));
    // Each hint needs the other action's key, so with either one missing both tooltips stay as
    // they are.
    if (on && off) {
        const QString keys = QStringLiteral("\r\n[") + on->shortcut().toString(QKeySequence::NativeText) +
                             QStringLiteral(" = ON]\r\n[") + off->shortcut().toString(QKeySequence::NativeText) +
                             QStringLiteral(" = OFF]");
        // Built from the action's text and not from its old tooltip, so calling this again does
        // not append the keys twice.
        for (QAction* action : {on, off}) action->setToolTip(action->text() + keys);
    }
    return dispatched;
}
