#pragma once
// The main processing pass as one ordered list of named steps.
//
// Every piece of periodic work of the main thread is one step of the list
// below, in the order the pass runs it. A step is either the pass's own work
// (built in) or an entry that a subsystem fills with AddMainPassEntry when it
// is registered; an entry left empty is skipped. The groups run at their own
// rates: every pass, more than 5 ms and at least 200 ms apart; the level
// meters run inside the playback rules, at most every 20 ms while the main
// window shows, under the audio engine's read lock. docs/architecture.md ("The main pass") shows the
// same list; tests/mainwindow checks both against the running pass.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

class QObject;

enum class TMainPassGroup { EveryPass, LevelMeters, Every5ms, Every200ms };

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

// The steps in running order.
enum class TMainPassStep {
    // Every pass.
    PassStatistics,
    PlaybackRules,
    // Level meters, run by the playback rules.
    WaveTrackMeters,
    ObjectTrackHeaders,
    MultitrackControl,
    MediaManager,
    MainWindow,
    LogWindow,
    OutputWindow,
    HintWindow,
    ExplorerWindow,
    Renderer,
    StatusBarHint,
    // More than 5 ms apart.
    RemoteCommandManager,
    NetworkAdapterManager,
    NetworkAdapterWindow,
    ToolsContainer,
    Commander,
    PJLinkClient,
    InstanceLinkServer,
    TCPIPWindows,
    InstanceLinkClient,
    WebServer,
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

struct TMainPassStepInfo {
    TMainPassStep Step;
    const char* Name;
    TMainPassGroup Group;
    TMainPassWhen When;
    bool BuiltIn;
};

// The list, one row per step in TMainPassStep's order.
const std::array<TMainPassStepInfo, kMainPassStepCount>& MainPassOrder();
const TMainPassStepInfo& MainPassStepInfo(TMainPassStep Step);

// What a step is called with: the sender of the pass, the pass time (master
// clock, ms) and the play position the pass works with.
struct TMainPassArgs {
    QObject* Sender = nullptr;
    int64_t Time = 0;
    int64_t PlayPosition = 0;
};
using TMainPassWork = std::function<void(const TMainPassArgs& Args)>;
using TMainPassEntries = std::array<TMainPassWork, kMainPassStepCount>;

// Fills a subsystem's entry; adding it again replaces its work. A built-in
// step takes no entry: that is logged and refused (false).
bool AddMainPassEntry(TMainPassStep Step, TMainPassWork Work);
// The filled entries (main thread; the program fills them at start-up).
const TMainPassEntries& MainPassEntries();
void SetMainPassEntries(const TMainPassEntries& Entries);
// Runs one entry if it is filled (tests and the pass).
void RunMainPassEntry(TMainPassStep Step, const TMainPassArgs& Args);
