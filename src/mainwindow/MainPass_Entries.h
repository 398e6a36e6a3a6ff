#pragma once
// The main processing pass as one ordered list of named steps.
//
// Every piece of periodic work of the main thread is one step of the list,
// in the order of its slot. The pass's own steps (below: the built-in work
// and the entries of the main window's own parts) have their slots here; a
// higher subsystem adds its own step with AddMainPassStep when it is
// registered, naming its row (name, group, condition and slot) itself, so
// this layer names none of them. An entry left empty is skipped. The groups
// run at their own rates: every pass, once a refresh of the screen, more
// than 5 ms and at least 200 ms apart; the level meters run inside the
// timeline updates, at most every 20 ms while the main window shows, under
// the audio engine's read lock.
//
// What must follow the clock (the playback rules with the control commands
// due, the transport's timed work) runs on every pass; what only shows the
// program's state (the views, the locator, the windows' displays) runs on
// the first pass of each refresh of the screen, so a playing show's passes,
// one every 5 ms, update the displays once a picture, not three times.
// docs/architecture.md ("The main pass") shows the program's list;
// tests/mainwindow checks the order, and the program's rows against it.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QObject;

// EveryRefresh steps run among those of every pass, in their slots' order,
// on the first pass within each refresh of the screen.
enum class TMainPassGroup { EveryPass, EveryRefresh, LevelMeters, Every5ms, Every200ms };

// When a step runs within its group.
enum class TMainPassWhen {
    Always,
    // A tab has a multitrack control.
    WithTimeline,
    // The transport exists.
    WithTransport,
    // No exclusive command-list edit runs and no project opens into a tab.
    NoEdit,
};

// The pass's own steps, in the order of their slots.
enum class TMainPassStep {
    // Every pass, and once a refresh.
    PassStatistics,
    PlaybackRules,
    TimelineUpdates,
    MultitrackControl,
    MediaManager,
    MainWindow,
    LogWindow,
    OutputWindow,
    HintWindow,
    ExplorerWindow,
    StatusBarHint,
    // More than 5 ms apart.
    ToolsContainer,
    Dialogs,
    // At least 200 ms apart.
    SystemMixerState,
    ActivationFollowUp,
    ImageReload,
    WindowLayout,
    SystemInformation,
    Count
};

constexpr std::size_t kMainPassStepCount = std::size_t(TMainPassStep::Count);

// A step of the list: the pass's own steps are 0 .. kMainPassStepCount - 1
// (their TMainPassStep), the added ones follow; -1 is no step.
using TMainPassStepId = int;
constexpr TMainPassStepId MainPassStepId(TMainPassStep Step) { return TMainPassStepId(Step); }

// A step's row: its name (as the list shows it; unique), group, condition
// and slot. The slots order the whole list; the pass's own steps hold the
// hundreds (100 the pass statistics ... 2900 the system information), so an
// added step takes a slot between the two it runs between.
struct TMainPassRow {
    const char* Name = "";
    TMainPassGroup Group = TMainPassGroup::EveryPass;
    TMainPassWhen When = TMainPassWhen::Always;
    int Slot = 0;
};

struct TMainPassStepInfo {
    TMainPassStepId Id = -1;
    const char* Name = "";
    TMainPassGroup Group = TMainPassGroup::EveryPass;
    TMainPassWhen When = TMainPassWhen::Always;
    // The pass's own work, which takes no entry.
    bool BuiltIn = false;
    int Slot = 0;
};

// The list in running order (slot order): the pass's own steps and the
// steps added so far.
const std::vector<TMainPassStepInfo>& MainPassOrder();
// One step's row; null for an unknown id.
const TMainPassStepInfo* MainPassStepInfo(TMainPassStepId Id);
// The step of that name, or -1.
TMainPassStepId MainPassStepIdByName(const QString& Name);

// What a step is called with: the sender of the pass, the pass time (master
// clock, ms) and the play position the pass works with.
struct TMainPassArgs {
    QObject* Sender = nullptr;
    int64_t Time = 0;
    int64_t PlayPosition = 0;
};
using TMainPassWork = std::function<void(const TMainPassArgs& Args)>;

// What a step needs of the passes, asked before it runs. While the transport
// moves and no step needs the full rate, the passes between the points the
// playback rules act on come a standing transport's period apart instead of
// once a refresh of the screen.
enum class TMainPassNeed {
    // Every pass at the full rate (once a refresh of the screen).
    FullRate,
    // It runs, and passes a standing transport's period apart serve it.
    MayWait,
    // Nothing to do now (what it shows is not seen): skipped.
    Nothing,
};
using TMainPassNeedQuery = std::function<TMainPassNeed(const TMainPassArgs& Args)>;

// Fills the entry of one of the pass's own steps; adding it again replaces
// its work. A built-in step takes no entry: that is logged and refused
// (false).
bool AddMainPassEntry(TMainPassStep Step, TMainPassWork Work);
// Adds a subsystem's step with its work and answers its id. Adding a row of
// the same name again replaces its work (the row stays); a row whose name is
// empty or whose slot another step holds is logged and refused (-1).
TMainPassStepId AddMainPassStep(const TMainPassRow& Row, TMainPassWork Work);

// Sets how a step (one of the pass's own too) answers what it needs; a step
// that gives no answer needs the full rate, unless it is one of the pass's
// own steps that answers for itself. False for an unknown id.
bool SetMainPassNeed(TMainPassStepId Id, TMainPassNeedQuery Query);
// The step's answer; nullopt when it gives none.
std::optional<TMainPassNeed> AskMainPassNeed(TMainPassStepId Id, const TMainPassArgs& Args);

// The added steps and the filled entries (main thread; the program fills
// them at start-up; tests put them back).
struct TMainPassEntries {
    std::vector<TMainPassStepInfo> Added;
    std::vector<TMainPassWork> Works;
    std::vector<TMainPassNeedQuery> Needs;
};
const TMainPassEntries& MainPassEntries();
void SetMainPassEntries(const TMainPassEntries& Entries);
// Whether a step has an entry, and runs it if it has (tests and the pass).
bool MainPassEntryFilled(TMainPassStepId Id);
void RunMainPassEntry(TMainPassStepId Id, const TMainPassArgs& Args);
inline void RunMainPassEntry(TMainPassStep Step, const TMainPassArgs& Args) {
    RunMainPassEntry(MainPassStepId(Step), Args);
}
