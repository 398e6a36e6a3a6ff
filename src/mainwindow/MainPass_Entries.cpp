#include "mainwindow/MainPass_Entries.h"

#include "foundation/Global_Log.h"

namespace {

using enum TMainPassStep;
using enum TMainPassGroup;
using enum TMainPassWhen;

constexpr std::array<TMainPassStepInfo, kMainPassStepCount> kMainPassOrder{{
    {PassStatistics, "pass statistics", EveryPass, Always, true},
    {PlaybackRules, "playback rules", EveryPass, WithTimeline, true},
    {WaveTrackMeters, "wave track meters", LevelMeters, Always, false},
    {ObjectTrackHeaders, "object track headers", LevelMeters, Always, false},
    {MultitrackControl, "multitrack control", EveryPass, WithTimeline, false},
    {MediaManager, "media manager", EveryPass, WithTransport, true},
    {MainWindow, "main window", EveryPass, WithTransport, false},
    {LogWindow, "log window", EveryPass, Always, false},
    {OutputWindow, "output window", EveryPass, Always, false},
    {HintWindow, "hint window", EveryPass, Always, false},
    {ExplorerWindow, "explorer window", EveryPass, Always, false},
    {Renderer, "renderer", EveryPass, Always, false},
    {StatusBarHint, "status bar hint", EveryPass, Always, true},
    {RemoteCommandManager, "remote-command manager", Every5ms, NoEdit, false},
    {NetworkAdapterManager, "network adapter manager", Every5ms, NoEdit, false},
    {NetworkAdapterWindow, "network adapter window", Every5ms, NoEdit, false},
    {ToolsContainer, "tools window", Every5ms, NoEdit, false},
    {Commander, "commander window", Every5ms, NoEdit, false},
    {PJLinkClient, "PJLink window", Every5ms, NoEdit, false},
    {InstanceLinkServer, "instance-link server", Every5ms, NoEdit, false},
    {TCPIPWindows, "TCP/IP windows", Every5ms, NoEdit, false},
    {InstanceLinkClient, "instance-link client", Every5ms, NoEdit, false},
    {WebServer, "web server", Every5ms, NoEdit, false},
    {Dialogs, "open dialogs", Every5ms, Always, true},
    {SystemMixerState, "system mixer state", Every200ms, Always, true},
    {ActivationFollowUp, "activation follow-up", Every200ms, Always, true},
    {ImageReload, "image reload", Every200ms, Always, true},
    {WindowLayout, "window layout", Every200ms, Always, true},
    {SystemInformation, "system information", Every200ms, Always, true},
}};

constexpr bool RowsInStepOrder() {
    for (std::size_t i = 0; i < kMainPassOrder.size(); ++i)
        if (std::size_t(kMainPassOrder[i].Step) != i) return false;
    return true;
}
static_assert(RowsInStepOrder(), "the rows follow TMainPassStep");

TMainPassEntries& mainPassEntrySlots() {
    static TMainPassEntries entries;
    return entries;
}

}  // namespace

const std::array<TMainPassStepInfo, kMainPassStepCount>& MainPassOrder() { return kMainPassOrder; }

const TMainPassStepInfo& MainPassStepInfo(TMainPassStep Step) { return kMainPassOrder[std::size_t(Step)]; }

bool AddMainPassEntry(TMainPassStep Step, TMainPassWork Work) {
    if (Step >= TMainPassStep::Count) return false;
    const TMainPassStepInfo& info = MainPassStepInfo(Step);
    if (info.BuiltIn) {
        GlobalApplicationHintText(QStringLiteral("Main pass: \"") + QString::fromLatin1(info.Name) +
                                      QStringLiteral("\" is the pass's own step and takes no entry"),
                                  true);
        return false;
    }
    mainPassEntrySlots()[std::size_t(Step)] = std::move(Work);
    return true;
}

const TMainPassEntries& MainPassEntries() { return mainPassEntrySlots(); }

void SetMainPassEntries(const TMainPassEntries& Entries) { mainPassEntrySlots() = Entries; }

void RunMainPassEntry(TMainPassStep Step, const TMainPassArgs& Args) {
    if (Step >= TMainPassStep::Count) return;
    if (const TMainPassWork& work = mainPassEntrySlots()[std::size_t(Step)]) work(Args);
}
