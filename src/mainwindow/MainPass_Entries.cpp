/*
 * Keeps the ordered list of steps the main pass runs, together with the work and the need query
 * attached to each step. A fixed table supplies the program's own steps, and others join at run
 * time through AddMainPassStep. Both are merged by slot into one order, while works and queries
 * sit in vectors indexed by step id. All functions share one list, which has no lock of its own.
 * Any change to the added steps must be followed by a rebuild, since that sizes the vectors the
 * ids index.
 */
#include "mainwindow/MainPass_Entries.h"

#include "foundation/Global_Log.h"

#include <algorithm>

namespace {

using enum TMainPassStep;
using enum TMainPassGroup;
using enum TMainPassWhen;

// One row of the fixed table. BuiltIn marks a step the pass carries out itself, so
// AddMainPassEntry refuses work for it.
struct TOwnMainPassStep {
    TMainPassStep Step;
    const char* Name;
    TMainPassGroup Group;
    TMainPassWhen When;
    bool BuiltIn;
    int Slot;
};

// Slots leave gaps so that an added step can run between two own ones: slot 1200 would come after
// the explorer window (1100) and before the status bar hint (1300).
constexpr std::array<TOwnMainPassStep, kMainPassStepCount> kOwnMainPassSteps{{
    {PassStatistics, "pass statistics", EveryPass, Always, true, 100},
    {PlaybackRules, "playback rules", EveryPass, WithTimeline, true, 200},
    {TimelineUpdates, "timeline updates", EveryRefresh, WithTimeline, true, 250},
    {MultitrackControl, "multitrack control", EveryRefresh, WithTimeline, false, 500},
    {MediaManager, "media manager", EveryPass, WithTransport, true, 600},
    {MainWindow, "main window", EveryRefresh, WithTransport, false, 700},
    {LogWindow, "log window", EveryRefresh, Always, false, 800},
    {OutputWindow, "output window", EveryRefresh, Always, false, 900},
    {HintWindow, "hint window", EveryRefresh, Always, false, 1000},
    {ExplorerWindow, "explorer window", EveryRefresh, Always, false, 1100},
    {StatusBarHint, "status bar hint", EveryRefresh, Always, true, 1300},
    {ToolsContainer, "tools window", Every5ms, NoEdit, false, 1700},
    {Dialogs, "open dialogs", Every5ms, Always, true, 2400},
    {SystemMixerState, "system mixer state", Every200ms, Always, true, 2500},
    {ActivationFollowUp, "activation follow-up", Every200ms, Always, true, 2600},
    {ImageReload, "image reload", Every200ms, Always, true, 2700},
    {WindowLayout, "window layout", Every200ms, Always, true, 2800},
    {SystemInformation, "system information", Every200ms, Always, true, 2900},
}};

// Row i must describe the step with value i, because AddMainPassEntry indexes the table by step.
// Slots must rise strictly, so no two own steps share one.
constexpr bool OwnStepsInOrder() {
    for (std::size_t i = 0; i < kOwnMainPassSteps.size(); ++i) {
        if (std::size_t(kOwnMainPassSteps[i].Step) != i) return false;
        if (i > 0 && kOwnMainPassSteps[i - 1].Slot >= kOwnMainPassSteps[i].Slot) return false;
    }
    return true;
}
static_assert(OwnStepsInOrder(), "the own steps follow TMainPassStep, in rising slots");

struct TMainPassList {
    TMainPassEntries Entries;
    // Rebuilt after every change of Entries.Added.
    std::vector<TMainPassStepInfo> Order;
};

// Own steps take ids 0 to 17 and added ones follow. Resizing keeps existing works and queries and
// gives new steps empty ones.
void rebuildMainPassOrder(TMainPassList& List) {
    List.Order.clear();
    for (const TOwnMainPassStep& own : kOwnMainPassSteps)
        List.Order.push_back({MainPassStepId(own.Step), own.Name, own.Group, own.When, own.BuiltIn, own.Slot});
    List.Order.insert(List.Order.end(), List.Entries.Added.begin(), List.Entries.Added.end());
    // Added steps sit behind the own ones before the sort, so with equal slots, possible through
    // SetMainPassEntries, the own step runs first.
    std::stable_sort(List.Order.begin(), List.Order.end(),
                     [](const TMainPassStepInfo& A, const TMainPassStepInfo& B) { return A.Slot < B.Slot; });
    List.Entries.Works.resize(kMainPassStepCount + List.Entries.Added.size());
    List.Entries.Needs.resize(List.Entries.Works.size());
}

TMainPassList& mainPassList() {
    // Built on the first call, so even a registration during static initialisation finds the own
    // steps in place.
    static TMainPassList list = [] {
        TMainPassList made;
        rebuildMainPassOrder(made);
        return made;
    }();
    return list;
}

void logRefusedMainPassEntry(const QString& Text) {
    GlobalApplicationHintText(QStringLiteral("Main pass: ") + Text, true);
}

}  // namespace

const std::vector<TMainPassStepInfo>& MainPassOrder() { return mainPassList().Order; }

// The pointer leads into the order list and is valid only until the next rebuild; null means an
// unknown id.
const TMainPassStepInfo* MainPassStepInfo(TMainPassStepId Id) {
    for (const TMainPassStepInfo& step : MainPassOrder())
        if (step.Id == Id) return &step;
    return nullptr;
}

// The -1 for an unknown name can be passed on: the functions taking an id treat it as having no
// entry.
TMainPassStepId MainPassStepIdByName(const QString& Name) {
    for (const TMainPassStepInfo& step : MainPassOrder())
        if (Name == QLatin1String(step.Name)) return step.Id;
    return -1;
}

// Replaces earlier work for the step; an empty Work clears the entry.
bool AddMainPassEntry(TMainPassStep Step, TMainPassWork Work) {
    if (Step >= TMainPassStep::Count) return false;
    const TOwnMainPassStep& own = kOwnMainPassSteps[std::size_t(Step)];
    if (own.BuiltIn) {
        logRefusedMainPassEntry(QStringLiteral("\"") + QString::fromLatin1(own.Name) +
                                QStringLiteral("\" is the pass's own step and takes no entry"));
        return false;
    }
    mainPassList().Entries.Works[std::size_t(Step)] = std::move(Work);
    return true;
}

// Adding the same name with the same row again replaces the work and keeps the id and its need
// query. An own step's name, a differing row or a taken slot gives -1 and changes nothing.
TMainPassStepId AddMainPassStep(const TMainPassRow& Row, TMainPassWork Work) {
    TMainPassList& list = mainPassList();
    const QString name = QString::fromUtf8(Row.Name ? Row.Name : "");
    if (name.isEmpty()) {
        logRefusedMainPassEntry(QStringLiteral("a step without a name is refused"));
        return -1;
    }
    for (const TMainPassStepInfo& step : list.Order) {
        if (name == QLatin1String(step.Name)) {
            if (step.Id < TMainPassStepId(kMainPassStepCount) || step.Slot != Row.Slot || step.Group != Row.Group ||
                step.When != Row.When) {
                logRefusedMainPassEntry(QStringLiteral("\"") + name +
                                        QStringLiteral("\" is a step already, with another row"));
                return -1;
            }
            list.Entries.Works[std::size_t(step.Id)] = std::move(Work);
            return step.Id;
        }
        if (step.Slot == Row.Slot) {
            logRefusedMainPassEntry(QStringLiteral("\"") + name + QStringLiteral("\" takes the slot of \"") +
                                    QString::fromLatin1(step.Name) + QStringLiteral("\""));
            return -1;
        }
    }
    // The id is the step's future index in Works, so it is taken before the row is appended: the
    // first added step gets 18, the next 19.
    const TMainPassStepId id = TMainPassStepId(kMainPassStepCount + list.Entries.Added.size());
    list.Entries.Added.push_back({id, Row.Name, Row.Group, Row.When, false, Row.Slot});
    rebuildMainPassOrder(list);
    // Must follow the rebuild, which creates the element this id refers to.
    list.Entries.Works[std::size_t(id)] = std::move(Work);
    return id;
}

const TMainPassEntries& MainPassEntries() { return mainPassList().Entries; }

// Replaces rows, works and queries together, without the name and slot checks of AddMainPassStep.
// Each added row's id must match its position, counted from 18.
void SetMainPassEntries(const TMainPassEntries& Entries) {
    TMainPassList& list = mainPassList();
    list.Entries = Entries;
    rebuildMainPassOrder(list);
}

bool MainPassEntryFilled(TMainPassStepId Id) {
    const std::vector<TMainPassWork>& works = mainPassList().Entries.Works;
    return Id >= 0 && std::size_t(Id) < works.size() && works[std::size_t(Id)];
}

// The work is called in place, not from a copy, so it must not add steps or replace its own entry
// while running.
void RunMainPassEntry(TMainPassStepId Id, const TMainPassArgs& Args) {
    if (MainPassEntryFilled(Id)) mainPassList().Entries.Works[std::size_t(Id)](Args);
}

// Unlike work, a query is accepted for built-in steps too.
bool SetMainPassNeed(TMainPassStepId Id, TMainPassNeedQuery Query) {
    std::vector<TMainPassNeedQuery>& needs = mainPassList().Entries.Needs;
    if (Id < 0 || std::size_t(Id) >= needs.size()) return false;
    needs[std::size_t(Id)] = std::move(Query);
    return true;
}

// An empty result means no query is set, leaving the choice of a default to the caller.
std::optional<TMainPassNeed> AskMainPassNeed(TMainPassStepId Id, const TMainPassArgs& Args) {
    const std::vector<TMainPassNeedQuery>& needs = mainPassList().Entries.Needs;
    if (Id < 0 || std::size_t(Id) >= needs.size() || !needs[std::size_t(Id)]) return std::nullopt;
    return needs[std::size_t(Id)](Args);
}
