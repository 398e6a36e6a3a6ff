/*
 * Measures technique passes on the GPU and turns the times into a decision per technique user. Two
 * timestamp queries bracket a pass while the frame's list is recorded; a later FrameBegin reads
 * the finished pairs, converts ticks to milliseconds and hands them to the pass's budget, whose
 * Allowed then answers whether the technique may be drawn. LeaveOutUnfinished is the other way in,
 * for passes whose times have not been read. The timer and each budget have their own mutex, and
 * the timer calls into a budget only after releasing its own.
 */
#include "renderer_core/QMX_D3D_Renderer_PassTiming.h"

#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <utility>

using namespace zelgpu;

// The larger of the two wins: an interval of 16.7 ms gives 100 ms, one of 200 ms gives 200 ms.
double QMX_PassFrameBudgetMS(double FrameIntervalMS) { return std::max(cPassBudgetFloorMS, FrameIntervalMS); }

// ---------------------------------------------------------------------------
// One technique user's budget

namespace {

// The keys of the techniques a pass of which never finished, for the
// program's run.
std::mutex g_neverFinishedLock;
QSet<QString> g_neverFinished;

}  // namespace

// An empty key opts out of the shared set, so such a budget starts fresh. With a known key the
// object starts left out and already counted as logged, so it adds no second line for the same
// effect.
TQMX_PassBudget::TQMX_PassBudget(QString Subject, QString Key) : FSubject(std::move(Subject)), FKey(std::move(Key)) {
    if (FKey.isEmpty()) return;
    std::lock_guard<std::mutex> guard(g_neverFinishedLock);
    if (!g_neverFinished.contains(FKey)) return;
    FNeverFinished = FLeftOut = FLogged = true;
    // The largest time stands for "no retry": Allowed compares the clock with it and does not
    // reach it.
    FRetryAtMS = std::numeric_limits<int64_t>::max();
}

// Asking is what ends a pause: no timer does it, so a left-out technique stays so until the first
// call at or after FRetryAtMS.
bool TQMX_PassBudget::Allowed(int64_t NowMS) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FLeftOut && NowMS >= FRetryAtMS) {
        FLeftOut = false;
        FOnTrial = true;
        FRetryAtMS = 0;
        FOverFrames = 0;
        // UINT64_MAX means no frame sampled yet. Without this reset the first sample of the trial
        // would be judged against the frame that caused the pause.
        FFrame = UINT64_MAX;
        FFrameOver = false;
    }
    return !FLeftOut;
}

// Samples of one frame are gathered under its number, and that frame is judged good only when a
// sample of another frame arrives. With a budget of 100 ms, frames 7, 8 and 9 at 120 ms each raise
// the count to 3 and the third leaves the technique out; a good frame 8 would have set it back to
// 0.
QString TQMX_PassBudget::Measured(int32_t Pass, uint64_t FrameNr, double GpuMS, double BudgetMS, int64_t NowMS) {
    std::lock_guard<std::mutex> guard(FLock);
    // Frames drawn before it was left out still report.
    if (FLeftOut) return {};
    if (FrameNr != FFrame) {
        // The frame before ended within the budget: the streak (and a
        // trial) is over.
        if (FFrame != UINT64_MAX && !FFrameOver) {
            FOverFrames = 0;
            FOnTrial = false;
        }
        FFrame = FrameNr;
        FFrameOver = false;
    }
    if (GpuMS <= BudgetMS) return {};
    // Counts frames, not passes: a second slow pass or head in the same frame does not lengthen
    // the streak.
    if (!FFrameOver) {
        FFrameOver = true;
        ++FOverFrames;
    }
    if (FOverFrames < cPassOverBudgetFrames && GpuMS <= cPassHoldsTheGpuMS && !FOnTrial) return {};
    // The current pause is kept for the log line before the next one is doubled: 15 s, 30 s, 60 s
    // and so on up to 960 s. A passed trial does not shorten it again.
    const int64_t pause = FPauseMS;
    FLeftOut = true;
    FOnTrial = false;
    FRetryAtMS = NowMS + pause;
    FPauseMS = std::min(FPauseMS * 2, cPassRetryLongestMS);
    if (FLogged) return {};
    FLogged = true;
    return FSubject + QStringLiteral(
                          ": pass %1 took %2 ms of GPU time (frame budget %3 ms): left out, drawn with the "
                          "built-in mesh pass, tried again in %4 s and after ever longer pauses")
                          .arg(Pass)
                          .arg(GpuMS, 0, 'f', 1)
                          .arg(BudgetMS, 0, 'f', 1)
                          .arg(pause / 1000);
}

// Takes the budget's lock first and the key set's lock inside it; the constructor takes the key
// set's lock alone, so the two cannot block each other. Other budgets that already exist with this
// key are not changed, only those built later.
QString TQMX_PassBudget::NeverFinished(int32_t Pass, int64_t WaitedMS) {
    std::lock_guard<std::mutex> guard(FLock);
    const bool first = !FNeverFinished;
    FNeverFinished = true;
    if (!FKey.isEmpty()) {
        std::lock_guard<std::mutex> keys(g_neverFinishedLock);
        g_neverFinished.insert(FKey);
    }
    FLeftOut = true;
    FOnTrial = false;
    FRetryAtMS = std::numeric_limits<int64_t>::max();
    if (!first) return {};
    FLogged = true;
    return FSubject + QStringLiteral(
                          ": pass %1 did not finish within %2 s (a loop without end?): the GPU is reset "
                          "and the technique left out, drawn with the built-in mesh pass")
                          .arg(Pass)
                          .arg(double(WaitedMS) / 1000.0, 0, 'f', 1);
}

bool TQMX_PassBudget::LeftOut() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FLeftOut;
}

int64_t TQMX_PassBudget::RetryAtMS() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FLeftOut ? FRetryAtMS : 0;
}

// ---------------------------------------------------------------------------
// The renderer's timestamps

void TQMX_PassTimer::FrameBegin(TGpuDevice* Device, TGpuCommandQueue* Queue, TGpuGraphicsCommandList* List,
                                uint64_t FrameNr, double BudgetMS, int64_t NowMS) {
    // What the GPU measured, handed to the budgets outside the timer's lock.
    struct TMeasured {
        std::shared_ptr<TQMX_PassBudget> Budget;
        int32_t Pass;
        uint64_t FrameNr;
        double MS;
    };
    // Filled under the timer's lock and worked off after it, so neither a budget's lock nor the
    // logging is entered while the timer is locked.
    std::vector<TMeasured> measured;
    {
        std::lock_guard<std::mutex> guard(FLock);
        // Closed before any early return: if this frame gets no slot, PassBegin and PassEnd find
        // none open and leave its passes untimed.
        FOpenSlot = -1;
        FOpenList = nullptr;
        if (!Device || !Queue || !List) return;
        if (Device != FDevice) {
            FHeap.reset();
            for (TSlot& s : FSlots) s = TSlot{};
            // Remembered before the heap is made, so a device that fails here is not asked again
            // each frame; Release or another device brings a new attempt.
            FDevice = Device;
            uint64_t frequency = 0;
            const HRESULT hr =
                Succeeded(Queue->GetTimestampFrequency(&frequency))
                    ? Device->CreateQueryHeap(TGpuQueryHeapDesc{TGpuQueryHeapType::Timestamp, cSlots * cQueriesPerSlot},
                                              FHeap)
                    : GPU_ERROR_UNSUPPORTED;
            if (Failed(hr) || !FHeap) {
                FHeap.reset();
                if (!FUnsupportedLogged)
                    RendererLogOrHintText(QStringLiteral("Pass timing: the device writes no timestamps (") +
                                              DXResultToString(hr) +
                                              QStringLiteral("); a slow technique is not left out"),
                                          true, false);
                FUnsupportedLogged = true;
            } else {
                FHeap->SetName("PassTimestamps");
                FFrequency = frequency;
            }
        }
        if (!FHeap) return;
        // Every pass the GPU has finished, whichever frame it was drawn in
        // (the frame's end waits for the GPU: usually the frame before).
        for (uint32_t k = 0; k < cSlots; ++k) {
            TSlot& s = FSlots[k];
            if (s.Entries.empty()) continue;
            const uint32_t first = k * cQueriesPerSlot;
            // Zeroed arrays as long as the slot's used range. The flags are a plain bool array
            // because std::vector<bool> has no bool pointer to hand out.
            std::vector<uint64_t> values(s.Used, 0);
            std::unique_ptr<bool[]> available(new bool[s.Used]());
            if (Failed(FHeap->ReadTimestamps(first, s.Used, values.data(), available.get()))) continue;
            std::vector<TEntry> waiting;
            for (TEntry& e : s.Entries) {
                // Begin counts from the heap's start, the values from the slot's: in slot 2 (first
                // 1024) a Begin of 1030 is read at 6 and its end at 7.
                const uint32_t b = e.Begin - first;
                if (b + 1 >= s.Used) continue;
                if (!available[b] || !available[b + 1]) {
                    waiting.push_back(std::move(e));
                    continue;
                }
                // The entry holds its budget weakly; if the technique's user is gone, the time is
                // dropped.
                std::shared_ptr<TQMX_PassBudget> budget = e.Budget.lock();
                if (!budget) continue;
                const double ms = double(FHeap->TicksBetween(values[b], values[b + 1])) * 1000.0 / double(FFrequency);
                measured.push_back({std::move(budget), e.Pass, e.FrameNr, ms});
            }
            s.Entries = std::move(waiting);
        }
        // The oldest slot is this frame's: what it still waits for is given
        // up (the GPU is that far behind, or the list never ran).
        const uint32_t slot = FNextSlot;
        FNextSlot = (FNextSlot + 1) % cSlots;
        TSlot& s = FSlots[slot];
        // A query must be reset before it is written again. Only the part used last time needs it,
        // so this has to come before Used is set to 0.
        if (s.Used > 0) List->ResetQueries(FHeap.get(), slot * cQueriesPerSlot, s.Used);
        s.Entries.clear();
        s.Used = 0;
        FOpenSlot = int32_t(slot);
        FOpenList = List;
        FOpenFrame = FrameNr;
    }
    for (const TMeasured& m : measured) {
        const QString line = m.Budget->Measured(m.Pass, m.FrameNr, m.MS, BudgetMS, NowMS);
        if (!line.isEmpty()) RendererLogOrHintText(line, true, false);
    }
}

int32_t TQMX_PassTimer::PassBegin(TGpuGraphicsCommandList* List, uint64_t FrameNr) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FOpenSlot < 0 || !FHeap || List != FOpenList || FrameNr != FOpenFrame) return -1;
    TSlot& s = FSlots[size_t(FOpenSlot)];
    // A pass takes two neighbouring queries, so a slot holds 256 passes; later ones in that frame
    // are drawn untimed. Both are reserved at once, which keeps the end query free even if another
    // pass begins in between.
    if (s.Used + 2 > cQueriesPerSlot) return -1;
    const uint32_t begin = uint32_t(FOpenSlot) * cQueriesPerSlot + s.Used;
    s.Used += 2;
    List->EndQuery(FHeap.get(), TGpuQueryType::Timestamp, begin);
    return int32_t(begin);
}

void TQMX_PassTimer::PassEnd(TGpuGraphicsCommandList* List, int32_t Begin,
                             const std::shared_ptr<TQMX_PassBudget>& Budget, int32_t Pass) {
    if (Begin < 0) return;
    std::lock_guard<std::mutex> guard(FLock);
    if (FOpenSlot < 0 || !FHeap || List != FOpenList) return;
    List->EndQuery(FHeap.get(), TGpuQueryType::Timestamp, uint32_t(Begin) + 1);
    // The entry is made only here, so a pass without its PassEnd uses up two queries but is not
    // read or suspected.
    FSlots[size_t(FOpenSlot)].Entries.push_back(TEntry{Budget, Pass, uint32_t(Begin), FOpenFrame});
    ++FTimedPasses;
}

// The suspects are held by shared pointers, so each budget outlives the walk without the timer's
// lock. A budget with several waiting passes appears several times, but only its first call
// answers a line and is counted.
int32_t TQMX_PassTimer::LeaveOutUnfinished(int64_t WaitedMS) {
    // The device's queries cannot be read now (the driver answers once the
    // work is done): every pass whose times were not read yet is suspect.
    std::vector<std::pair<std::shared_ptr<TQMX_PassBudget>, int32_t>> suspects;
    {
        std::lock_guard<std::mutex> guard(FLock);
        for (const TSlot& s : FSlots)
            for (const TEntry& e : s.Entries)
                if (std::shared_ptr<TQMX_PassBudget> budget = e.Budget.lock())
                    suspects.emplace_back(std::move(budget), e.Pass);
    }
    int32_t leftOut = 0;
    for (const auto& [budget, pass] : suspects) {
        const QString line = budget->NeverFinished(pass, WaitedMS);
        if (line.isEmpty()) continue;
        ++leftOut;
        RendererLogOrHintText(line, true, false);
    }
    return leftOut;
}

void TQMX_PassTimer::Release() {
    std::lock_guard<std::mutex> guard(FLock);
    FHeap.reset();
    FDevice = nullptr;
    for (TSlot& s : FSlots) s = TSlot{};
    FOpenSlot = -1;
    FOpenList = nullptr;
}

uint64_t TQMX_PassTimer::TimedPasses() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FTimedPasses;
}
