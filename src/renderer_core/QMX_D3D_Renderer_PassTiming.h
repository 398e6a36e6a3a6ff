#pragma once
// The GPU time of technique passes and the rule that keeps one pass from
// slowing the whole output: timestamps around each pass an object draws
// through its technique, read at the next frame's begin (never waiting), and
// per technique user a budget that leaves the technique out while a pass of
// it holds the GPU past the frame's budget, and tries it again after a
// pause that grows with every relapse.

#include "platform/gpu/ZelGpu.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// A pass may take the output's frame interval, but never less than this: a
// software driver or a busy machine must not lose a technique that merely
// draws slowly.
constexpr double cPassBudgetFloorMS = 100.0;
// Frames in a row over the budget that leave a technique out ...
constexpr int32_t cPassOverBudgetFrames = 3;
// ... or one frame of a pass that holds the GPU this long.
constexpr double cPassHoldsTheGpuMS = 1000.0;
// The pause before a left-out technique is tried again; it doubles with
// every relapse up to the longest.
constexpr int64_t cPassRetryFirstMS = 15000;
constexpr int64_t cPassRetryLongestMS = 960000;
// How long the renderer waits for a frame before it takes the GPU for hung,
// and how often that wait is logged.
constexpr uint32_t cFrameWaitTimeOutMS = 6000;
constexpr uint32_t cFrameWaitReportMS = 2000;

// The budget of one pass for an output of that frame interval.
double QMX_PassFrameBudgetMS(double FrameIntervalMS);

// What one technique user (an object's technique) knows of its passes'
// GPU times. Thread-safe.
class TQMX_PassBudget {
public:
    // Subject names object, technique and effect file in the log line; Key
    // names the technique and its effect file: one that never finished is
    // left out from the start, also for objects that load it later.
    explicit TQMX_PassBudget(QString Subject, QString Key = QString());
    // Whether the technique's passes may be drawn now: false while it is
    // left out; once its pause is over it is tried again (one frame over
    // the budget then leaves it out again).
    bool Allowed(int64_t NowMS);
    // A pass's GPU time in a frame (drawn in several heads: each draw
    // counts for the frame). Answers the line to log when this leaves the
    // technique out for the first time, else an empty text.
    QString Measured(int32_t Pass, uint64_t FrameNr, double GpuMS, double BudgetMS, int64_t NowMS);
    // A pass of it did not finish at all (a loop without end): left out for
    // good. Answers the line to log, once.
    QString NeverFinished(int32_t Pass, int64_t WaitedMS);
    bool LeftOut() const;
    // When a left-out technique is tried again (0 while it is drawn).
    int64_t RetryAtMS() const;

private:
    // Guards the subject and its measured times.
    mutable std::mutex FLock;
    QString FSubject;
    QString FKey;
    bool FLeftOut = false;
    bool FOnTrial = false;
    bool FLogged = false;
    bool FNeverFinished = false;
    // Frames in a row with a pass over the budget; the frame of the last
    // sample and whether a pass of it was over.
    int32_t FOverFrames = 0;
    uint64_t FFrame = UINT64_MAX;
    bool FFrameOver = false;
    int64_t FRetryAtMS = 0;
    int64_t FPauseMS = cPassRetryFirstMS;
};

// The renderer's timestamps of technique passes, in cSlots frames' slots.
// The frame's begin reads every pass the GPU has finished and resets the
// oldest slot's queries on the frame's first list for this frame; passes are
// timed only on that list within that frame.
class TQMX_PassTimer {
public:
    static constexpr uint32_t cSlots = 4;
    static constexpr uint32_t cQueriesPerSlot = 512;

    // List: the frame's first list, outside any rendering scope. A device
    // whose direct queue writes no timestamps times nothing (logged once).
    void FrameBegin(zelgpu::TGpuDevice* Device, zelgpu::TGpuCommandQueue* Queue, zelgpu::TGpuGraphicsCommandList* List,
                    uint64_t FrameNr, double BudgetMS, int64_t NowMS);
    // The query written before a pass's draws (-1: the pass is not timed),
    // and the one after them with whose pass it was.
    int32_t PassBegin(zelgpu::TGpuGraphicsCommandList* List, uint64_t FrameNr);
    void PassEnd(zelgpu::TGpuGraphicsCommandList* List, int32_t Begin, const std::shared_ptr<TQMX_PassBudget>& Budget,
                 int32_t Pass);
    // The GPU did not finish a frame within WaitedMS: the techniques of the
    // passes whose times were not read yet are left out for good, each
    // logged once with its effect file.
    // Answers how many were left out.
    int32_t LeaveOutUnfinished(int64_t WaitedMS);
    // With the device's objects.
    void Release();
    // Passes timed so far (statistics, tests).
    uint64_t TimedPasses() const;

private:
    struct TEntry {
        std::weak_ptr<TQMX_PassBudget> Budget;
        int32_t Pass = 0;
        uint32_t Begin = 0;  // the end is the query after it
        uint64_t FrameNr = 0;
    };
    struct TSlot {
        std::vector<TEntry> Entries;
        uint32_t Used = 0;
    };
    // Guards the device, the query heap and the passes of the frame.
    mutable std::mutex FLock;
    zelgpu::TGpuDevice* FDevice = nullptr;
    zelgpu::TGpuQueryHeapPtr FHeap;
    uint64_t FFrequency = 0;
    bool FUnsupportedLogged = false;
    std::array<TSlot, cSlots> FSlots;
    uint32_t FNextSlot = 0;
    // The slot of the frame being drawn, its list and frame number.
    int32_t FOpenSlot = -1;
    zelgpu::TGpuGraphicsCommandList* FOpenList = nullptr;
    uint64_t FOpenFrame = 0;
    uint64_t FTimedPasses = 0;
};
