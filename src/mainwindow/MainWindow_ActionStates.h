#pragma once
// Enabled states, check marks and the undo/redo hints of the main window's
// actions, recomputed by the status pass (MainWindow_StatusPass) from the
// derived states of one run.
//
// The rules are tables keyed by object name (MainWindow_ActionStates.cpp):
// ApplyMainWindowActionStates looks at every QAction, QMenu and widget below
// the window and applies the rule of its name, so an action joins simply by
// carrying a listed object name (MakeEditorAction(this, "Action_Speed_Faster",
// ...)); nothing else needs wiring. A name without a rule is left alone. A new
// rule is one line in EnabledRules() (or a case in the check marks).
//
// Main thread only.

#include "timeline/EditModes.h"
#include "timeline/GlobalMedia_Types.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QAction;
class QMenu;
class QObject;

// The derived states of one status run. Without a project every project
// state is false and L is true.
struct TMainWindowStates {
    bool V = false;  // visual output enabled
    bool N = false;  // a project is attached
    bool L = true;   // locked edit mode (also without a project)
    bool E = false;  // project editable
    bool A = false;  // area marked
    bool S = false;  // selection
    bool G = false;  // selection can be grouped
    bool U = false;  // selection is one group
    bool C = false;  // can copy
    bool P = false;  // can paste
    bool M = false;  // a modal dialog shows
    bool I = false;  // start-up has finished
    bool K = false;  // tool windows locked
    bool HistoryNotEmpty = false;
    bool ClipboardFileExists = false;
    bool ClientEnabled = false;   // instance-link client enabled
    TSBMModus Mode = SBM_Locked;  // the control's edit mode (with N)
    bool ModeOnHold = false;
    TMediaStatus Status = msStopped;
    int Playmode = 0;
    int ScrollMode = 0;
    int InsertValuesMode = 0;
    int InsertValuesInterpolationMode = 0;  // 0..5 (0: the previous command's)
    TEditParametersMode EditParametersMode = epmValues_ALL;
    bool ContinueIgnoreNext = false;  // the control manager's ignore-next-action flag
    // The transport's grid: length + offset (the hint's change marker) and
    // both as time texts.
    double GridSum = 0;
    QString GridLengthText;
    QString GridOffsetText;
    bool PresenterMode = false;
    bool PresenterModeAlwaysToggleESCF5 = false;
    // Undo: the change tag and the availability computed by the pass, the
    // step counts of the transport's project (HasTransportProject).
    int UndoManagerChangedTag = 0;
    bool CanUndo = false;
    bool CanRedo = false;
    bool HasTransportProject = false;
    int UndoCount = 0;
    int RedoCount = 0;

    bool operator==(const TMainWindowStates&) const = default;
};

enum class TActionRule {
    Always,           // enabled on every run
    V,                // visual output enabled
    Hidden,           // made invisible
    StartedNotModal,  // I and not M
    OpenAndHistory,   // open-project enabled and a history exists
    N,
    NNotModal,
    A,
    E,
    S,
    C,
    P,
    ClipboardFile,
};

// The enabled rule of an object name; nullopt when the name has none.
std::optional<TActionRule> MainWindowActionRule(const QString& Name);
// Whether Rule enables its action in States.
bool MainWindowActionRuleHolds(TActionRule Rule, const TMainWindowStates& States);

// Enables Action as far as its provider is connected. A missing provider
// disables it at once, whatever its rule says; a provider that comes enables
// it once; otherwise an action that has a rule is left to the rule (the
// status pass) and one without a rule is enabled here. So the two never take
// turns with the action's state, which would repaint every button showing
// it on each pass.
void SetActionAvailable(QAction* Action, bool Available);

// Applies every rule to the actions, menus and widgets below Root (Root
// itself excluded). The action "Tag" property serves as the change marker
// of the undo and redo hints; a handler that wants them rewritten sets it
// to -1. The mode actions that stand for one of their variants take the
// variant's icon and hint; the Windows menu's entries carrying a window in
// "Tag" are checked by that window's state. Last, the actions of the
// main-window extensions take their own Enabled and Checked rules.
void ApplyMainWindowActionStates(QObject* Root, const TMainWindowStates& States);

using TMainWindowCheckedRule = bool (*)(const TMainWindowStates&);

// ApplyMainWindowActionStates for a root the states are applied to again and
// again: the objects that carry a rule are looked up once and looked up
// again only after objects were added below the root or removed from it
// (ObjectTreeGeneration), not on every run. The rules run again only when
// the states differ from the last run's, the tree or a provider marker
// changed, or an object the rules read changed since: an action (its
// changed() signal: someone else set its enabled state or check mark, or a
// marker property such as "Tag"), the Windows menu and its entries, or a
// window they stand for (shown, hidden, minimised, docked). The extensions'
// own rules are asked on every run.
class TMainWindowActionStates {
public:
    TMainWindowActionStates();
    TMainWindowActionStates(const TMainWindowActionStates&) = delete;
    TMainWindowActionStates& operator=(const TMainWindowActionStates&) = delete;
    ~TMainWindowActionStates();

    void Apply(QObject* Root, const TMainWindowStates& States);
    // How often the tree below the root was walked.
    int Walks() const { return FWalks; }
    // How often the action rules ran.
    int RulePasses() const { return FRulePasses; }

private:
    struct TEntry {
        QPointer<QObject> Object;
        QAction* Action = nullptr;  // the object as an action (none for menus and widgets)
        std::optional<TActionRule> Rule;
        bool ShowAlways = false;  // made visible with its enabled rule
        TMainWindowCheckedRule Checked = nullptr;
        bool ProviderMissing = false;  // SetActionAvailable's marker as last read
    };
    class TWatch;
    void Gather(QObject* Root);
    void Disconnect();
    // Marks the states stale when Object changes in a way the rules read.
    void Watch(QObject* Object);
    // The rules that read only the states and the actions' own states.
    void ApplyActionRules(const QHash<QString, QAction*>& Actions, const TMainWindowStates& States);

    QPointer<QObject> FRoot;
    uint64_t FGeneration = 0;
    uint64_t FProviderGeneration = 0;  // the provider markers' change count last read
    int FWalks = 0;
    int FRulePasses = 0;
    // The states of the last rule run; an action's changed() sets the flag.
    std::optional<TMainWindowStates> FLastStates;
    std::shared_ptr<bool> FActionsChanged = std::make_shared<bool>(true);
    std::vector<QMetaObject::Connection> FConnections;
    std::unique_ptr<TWatch> FWatch;
    // Keyed by address; an entry whose object died is watched anew.
    std::unordered_map<QObject*, QPointer<QObject>> FWatched;
    size_t FWatchedAfterSweep = 0;
    std::vector<TEntry> FEntries;
    std::vector<size_t> FOtherEntries;  // the entries that are no actions
    QHash<QString, QAction*> FActions;
    QHash<QString, QMenu*> FMenus;
};
