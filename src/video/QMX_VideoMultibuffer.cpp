/*
 * Keeps decoded video frames in a list sorted by start time, so that a player can look up the
 * frame for a position while new frames are added. AddMediaSample hands a frame to Find, which
 * swaps its record into a pooled, new or recycled sample and gives the caller the sample's former
 * record to fill again. Lookups go through Find as well and leave a read history, which later
 * decides whether the list grows and which half ClearHalfBuffer thins out. FLock guards the lists
 * and positions; methods call each other while holding it, so it must be recursive.
 */
#include "video/QMX_VideoMultibuffer.h"

#include "foundation/Global_Log.h"
#include "video/QMX_VideoEngineLog.h"

#include <algorithm>
#include <climits>

void TQMX_VideoSampleData::Release() {
    for (TQMX_VideoUploadImage& I : FImages) {
        // The unmap has to come before the assignment below, which wipes both the buffer reference
        // and the Mapped mark that tells it is needed.
        if (I.Buffer && I.Mapped) I.Buffer->Unmap(0, nullptr);
        I = TQMX_VideoUploadImage();
    }
    FSerial = 0;
}

TQMX_DS_MultibufferSampleList::TQMX_DS_MultibufferSampleList(TQMX_MultibufferOwner Owner) : FOwner(std::move(Owner)) {
    // Also gives the position fields their empty values through ResetPositions.
    ClearMultiBuffer(true);
}

TQMX_DS_MultibufferSampleList::~TQMX_DS_MultibufferSampleList() {
    std::lock_guard Guard(FLock);
    ClearMultiBuffer(true);
}

// The list keeps ownership: the pointer outlives the lock taken here, yet a later add can recycle
// the sample and a clear can free it. An index out of range gives null.
TQMX_DS_MultibufferSample* TQMX_DS_MultibufferSampleList::GetBufferSample(int Index) {
    std::lock_guard Guard(FLock);
    if (Index < 0 || Index >= int(FBufferedSamples.size())) return nullptr;
    return FBufferedSamples[size_t(Index)].get();
}

// Only notes the wanted count; no frame is dropped here. With 10 samples in existence and a new
// value of 5, Find still works with a capacity of max(5, 10) = 10 and recycles within it.
// Resetting the log mark lets a budget cut be reported once more for the new length.
void TQMX_DS_MultibufferSampleList::SetNumSamplesTotalSoll(int Value) {
    std::lock_guard Guard(FLock);
    FNumSamplesTotalSoll = Value;
    FNumSamplesTotalIst = int(FBufferedSamples.size() + FUnusedSamples.size());
    FBudgetCutLogged = false;
}

// How many frames the memory budget holds, but at least 4, even when the frames are so large that
// fewer would fit. A frame size of 0 or 1 counts as not known yet and sets no limit.
int TQMX_DS_MultibufferSampleList::FrameLimit() const {
    std::lock_guard Guard(FLock);
    const int64_t One = FOwner.FrameBytes ? FOwner.FrameBytes() : 0;
    if (One <= 1) return INT_MAX;
    return int(std::clamp<int64_t>(cVideoMultibufferBudgetBytes / One, 4, INT_MAX));
}

void TQMX_DS_MultibufferSampleList::SetPlayerName(const QString& Name) {
    std::lock_guard Guard(FLock);
    FOwner.PlayerName = Name;
}

// Without CreateIfNotFound this is a lookup that also records the read position. With it, the
// record in Exchange is placed in the list by swapping, and Exchange comes back with the sample's
// former record. Result can carry a failure although the frame was stored, because the memory for
// the returned record is requested afterwards.
bool TQMX_DS_MultibufferSampleList::Find(int64_t StartTime, bool CreateIfNotFound, int& FoundIndex,
                                         TQMX_DS_MultibufferSample*& FoundSample, bool& FoundExact,
                                         TQMX_VideoSampleData* Exchange, HRESULT* Result) {
    if (Result) *Result = S_OK;
    bool Exchanged = false;
    bool Found = false;
    {
        std::lock_guard Guard(FLock);
        FoundSample = nullptr;
        FoundExact = false;
        const int n = int(FBufferedSamples.size());
        int Index = 0;
        if (n > 0) {
            int lo = 0, hi = n - 1;
            Index = lo + (hi - lo) / 2;
            // Finds the first frame at or after StartTime, or the last frame when all are earlier.
            // With frames at 0, 40 and 80, a search for 50 gives index 2 (80), and so does a
            // search for 100. A list with any frames therefore always yields an index that exists.
            while (hi > lo) {
                if (StartTime > FBufferedSamples[size_t(Index)]->StartTime())
                    lo = Index + 1;
                else
                    hi = Index;
                Index = lo + (hi - lo) / 2;
            }
            Found = Index < n;
            FoundExact = Found && FBufferedSamples[size_t(Index)]->StartTime() == StartTime;
        }
        FoundIndex = Index;
        if (!CreateIfNotFound) {
            // The older values must be saved before the newer ones are overwritten. An empty list
            // still records the position asked for, but leaves the last frame time as it was.
            FPrevPrevReadIndexInBuffer = FPrevReadIndexInBuffer;
            FPrevReadIndexInBuffer = Index;
            FPrevPrevReadPosInBuffer = FPrevReadPosInBuffer;
            FPrevReadPosInBuffer = StartTime;
            FPrevPrevReadFrameTime = FPrevReadFrameTime;
            if (Found) {
                FoundSample = FBufferedSamples[size_t(Index)].get();
                FPrevReadFrameTime = FoundSample->StartTime();
            }
            return Found;
        }
        // A frame with this start time is already held: the stored one stays, Exchange is not
        // touched and the call counts as a success.
        if (FoundExact) {
            FoundSample = FBufferedSamples[size_t(Index)].get();
            FMultibufferChangedTag.fetch_add(1);
            return true;
        }
        // The search hit was only a neighbour. From here on, success means that a sample was
        // placed.
        Found = false;
        // The frames of a long buffer that the memory budget does not hold
        // are not kept: the list recycles instead.
        const int Limit = FrameLimit();
        if (FNumSamplesTotalSoll > Limit && !FBudgetCutLogged) {
            FBudgetCutLogged = true;
            VideoEngineHintText(
                FOwner.PlayerName +
                QStringLiteral(".Multibuffer: %1 frames of %2 bytes exceed the memory budget of %3 MB -> buffer "
                               "length cut to %4 frames")
                    .arg(FNumSamplesTotalSoll)
                    .arg(FOwner.FrameBytes())
                    .arg(cVideoMultibufferBudgetBytes / (1024 * 1024))
                    .arg(Limit));
        }
        // Samples that already exist may all be used, even above the wanted count, but never
        // beyond the budget. Wanted 10, existing 14 and limit 12 give 12.
        const int Capacity = std::min(std::max(FNumSamplesTotalSoll, FNumSamplesTotalIst), Limit);
        const bool Filling = FOwner.IsFillingStartToEndPosition && FOwner.IsFillingStartToEndPosition();
        bool Grow = n < Capacity;
        // While a start-to-end range is being filled, the list may pass its capacity up to the
        // budget limit, once the new frame or the last read has reached the end of that capacity.
        if (!Grow && Filling && n < Limit) Grow = Index >= Capacity - 1 || FPrevReadIndexInBuffer >= Capacity - 1;
        // Swaps whole records instead of copying pixels. The start time AddMediaSample put in the
        // record travels along, so the sample sorts by its new time right after the swap.
        auto ExchangeWith = [&](TQMX_DS_MultibufferSample* S) {
            if (Exchange && S->FData && Exchange != S->FData.get()) {
                std::swap(*Exchange, *S->FData);
                Exchanged = true;
            }
        };
        if (Grow) {
            std::unique_ptr<TQMX_DS_MultibufferSample> S;
            // Pooled samples are used up before a new one is made; FNumSamplesAddedinTotal counts
            // only the new ones.
            if (!FUnusedSamples.empty()) {
                S = std::move(FUnusedSamples.front());
                FUnusedSamples.erase(FUnusedSamples.begin());
            } else {
                S = std::make_unique<TQMX_DS_MultibufferSample>(this);
                ++FNumSamplesAddedinTotal;
            }
            ExchangeWith(S.get());
            if (Exchanged) {
                // The search stops at the last entry, so a frame later than all others needs one
                // more step. Adding 120 to 0, 40, 80 starts at index 2 and moves to 3, the end.
                while (Index < int(FBufferedSamples.size()) && FBufferedSamples[size_t(Index)]->StartTime() < StartTime)
                    ++Index;
                FoundSample = S.get();
                FBufferedSamples.insert(FBufferedSamples.begin() + Index, std::move(S));
                FNumSamplesUsed = int(FBufferedSamples.size());
            } else {
                // No frame was handed: the sample goes back to the pool, so
                // the list keeps owning it.
                FUnusedSamples.push_back(std::move(S));
            }
        } else {
            // A frame landing at the end pushes out the first one; a frame landing further forward
            // pushes out the last. With 0, 40, 80 in a full list, adding 120 drops 0, while adding
            // 20 drops 80.
            const int Victim = (Index >= n - 1 || StartTime > FMaxPosInBuffer) ? 0 : n - 1;
            TQMX_DS_MultibufferSample* S = FBufferedSamples[size_t(Victim)].get();
            FoundSample = S;
            ExchangeWith(S);
            // Removing the first entry moves the others down by one, so the insert index follows.
            // Adding 60 to 0, 40, 80 finds index 2, drops 0 and inserts at 1, giving 40, 60, 80.
            if (Index > Victim && FBufferedSamples[size_t(Index)]->StartTime() > StartTime) --Index;
            auto Moved = std::move(FBufferedSamples[size_t(Victim)]);
            FBufferedSamples.erase(FBufferedSamples.begin() + Victim);
            // Place it among the others by its new start time.
            Index = std::clamp(Index, 0, int(FBufferedSamples.size()));
            while (Index < int(FBufferedSamples.size()) && FBufferedSamples[size_t(Index)]->StartTime() < StartTime)
                ++Index;
            while (Index > 0 && FBufferedSamples[size_t(Index - 1)]->StartTime() > StartTime) --Index;
            FBufferedSamples.insert(FBufferedSamples.begin() + Index, std::move(Moved));
            Found = true;
        }
        // The borders are read from the ends of the list, which is valid only because each insert
        // keeps it sorted.
        if (Exchanged) {
            FNumSamplesTotalIst = int(FBufferedSamples.size() + FUnusedSamples.size());
            FLastAddIndexInBuffer = Index;
            FLastAddPosInBuffer = StartTime;
            FMinPosInBuffer = FBufferedSamples.front()->StartTime();
            FMaxPosInBuffer = FBufferedSamples.back()->StartTime();
            Found = true;
        }
        FoundIndex = Index;
        if (FoundSample) FMultibufferChangedTag.fetch_add(1);
        // Nothing was swapped, so Exchange still has its own memory and the renewal below is
        // skipped.
        if (!Exchanged) {
            if (Result) *Result = S_FALSE;
            return Found && FoundSample;
        }
    }
    // The record handed back needs its upload memory again (outside the
    // lock: it may wait for the GPU).
    if (Exchange && FOwner.InitializeVideoSampleData) {
        const HRESULT hr = FOwner.InitializeVideoSampleData(*Exchange);
        if (Failed(hr)) {
            // Memory pressure: give up frames of every player, and stop the
            // capacity rising above the samples that exist.
            std::lock_guard Guard(FLock);
            const int n = int(FBufferedSamples.size());
            // A short list, or one holding under half of the counted samples, asks for memory from
            // all players: 5 frames of 12 do, 8 of 12 only recount. If less than one frame was
            // freed, the count is corrected as well.
            if (n < 4 || n < FNumSamplesTotalIst / 2) {
                const int64_t Freed = FOwner.ClearHalfOfAllMultibuffers ? FOwner.ClearHalfOfAllMultibuffers() : 0;
                const int64_t One = std::max<int64_t>(1, FOwner.FrameBytes ? FOwner.FrameBytes() : 1);
                if (Freed < One) FNumSamplesTotalIst = int(FBufferedSamples.size() + FUnusedSamples.size());
            } else {
                FNumSamplesTotalIst = int(FBufferedSamples.size() + FUnusedSamples.size());
            }
            if (Result) *Result = hr;
        }
    }
    return Found;
}

// Swaps the caller's record into the list, so its contents afterwards are not the frame passed in.
// A duplicate start time returns S_OK too. A failure code can mean that the frame is stored but
// the returned record got no new memory.
HRESULT TQMX_DS_MultibufferSampleList::AddMediaSample(TQMX_VideoSampleData* Frame, int64_t StartTime) {
    if (!Frame) return E_INVALIDARG;
    Frame->FStartTime = StartTime;
    int Index = 0;
    {
        std::lock_guard Guard(FLock);
        Index = FLastAddIndexInBuffer;
    }
    TQMX_DS_MultibufferSample* Sample = nullptr;
    bool Exact = false;
    HRESULT hr = S_OK;
    const bool Added = Find(StartTime, true, Index, Sample, Exact, Frame, &hr);
    // What the media sample keeps is no valid frame: the buffer's former
    // record, or the frame that was not needed.
    Frame->FStartTime = -1;
    if (Failed(hr)) {
        VideoEngineHintText(FOwner.PlayerName + QStringLiteral(".Multibuffer.AddMediaSample failed: ") +
                            DXResultToString(hr));
        return hr;
    }
    return Added ? S_OK : E_UNEXPECTED;
}

// With true the samples are destroyed; with false they move to the pool and keep their memory for
// the next frames.
void TQMX_DS_MultibufferSampleList::ClearMultiBuffer(bool ReallyFreeBuffers) {
    std::lock_guard Guard(FLock);
    if (ReallyFreeBuffers) {
        FBufferedSamples.clear();
        FUnusedSamples.clear();
    } else {
        for (auto& S : FBufferedSamples) FUnusedSamples.push_back(std::move(S));
        // The moved entries are null pointers now and must go before anything reads the list.
        FBufferedSamples.clear();
    }
    FNumSamplesUsed = 0;
    ResetPositions();
}

// An index or read position of -1 means none yet. Takes no lock itself, so the caller has to hold
// FLock.
void TQMX_DS_MultibufferSampleList::ResetPositions() {
    FMinPosInBuffer = FMaxPosInBuffer = 0;
    FPrevReadPosInBuffer = FPrevPrevReadPosInBuffer = -1;
    FPrevReadFrameTime = FPrevPrevReadFrameTime = -1;
    FLastAddPosInBuffer = -1;
    FPrevReadIndexInBuffer = FPrevPrevReadIndexInBuffer = -1;
    FLastAddIndexInBuffer = -1;
}

// Returns the bytes freed. Removed turns an original index into the current one: of six entries
// with the range 0..5, the originals 0, 2 and 4 go from places 0, 1 and 2, leaving 1, 3 and 5. The
// caller holds FLock and corrects its own indexes.
int64_t TQMX_DS_MultibufferSampleList::RemovalWalk(std::vector<std::unique_ptr<TQMX_DS_MultibufferSample>>& List,
                                                   int From, int To) {
    // Every second entry of From..To (as they stood before the walk), never
    // one beyond To: what lies outside the range is what the reader and the
    // writer still need. The last entry of a list stays.
    int64_t Freed = 0;
    const int Count = int(List.size());
    const int Last = std::min(To, Count - 2);
    int Removed = 0;
    for (int Original = std::max(0, From); Original <= Last; Original += 2) {
        const int At = Original - Removed;
        Freed += List[size_t(At)]->FData ? List[size_t(At)]->FData->FrameBytes() : 0;
        List.erase(List.begin() + At);
        ++Removed;
    }
    return Freed;
}

int64_t TQMX_DS_MultibufferSampleList::ClearHalfBuffer() {
    std::lock_guard Guard(FLock);
    // The recursive lock would let the same thread enter again in the middle of a walk, so the
    // flag turns such a call away with 0 bytes.
    if (FWithinClearHalfBuffer) return 0;
    FWithinClearHalfBuffer = true;
    int64_t Freed = 0;
    try {
        const int Total = int(FUnusedSamples.size() + FBufferedSamples.size());
        if (!FUnusedSamples.empty()) Freed += RemovalWalk(FUnusedSamples, 0, int(FUnusedSamples.size()) - 1);
        const int n = int(FBufferedSamples.size());
        if (n > 10 && Total > 10 && n > Total / 2) {
            int From = 0, To = 0;
            // If the writer is ahead of the reader, frames well before the reader are thinned,
            // otherwise frames well after it. With 20 frames, reader at 15 and writer at 19, the
            // range is 0..10 and six frames go. With reader at 5 and writer at 3 it is 10..19 and
            // five go.
            if (FLastAddIndexInBuffer > FPrevReadIndexInBuffer) {
                From = 0;
                To = std::min(FPrevReadIndexInBuffer - 2, n / 2);
            } else {
                From = std::max(FPrevReadIndexInBuffer + 2, n / 2);
                To = n - 1;
            }
            // The reader's neighbours and the frame added last stay.
            const int Before = n;
            Freed += RemovalWalk(FBufferedSamples, From, To);
            const int Gone = Before - int(FBufferedSamples.size());
            if (Gone > 0) {
                // Indexes behind the range move down by the number removed, so they still name the
                // same frames: in the first case above, reader 15 becomes 9 and writer 19 becomes
                // 13.
                if (FPrevReadIndexInBuffer > To) FPrevReadIndexInBuffer -= Gone;
                if (FLastAddIndexInBuffer > To) FLastAddIndexInBuffer -= Gone;
                FMinPosInBuffer = FBufferedSamples.empty() ? 0 : FBufferedSamples.front()->StartTime();
                FMaxPosInBuffer = FBufferedSamples.empty() ? 0 : FBufferedSamples.back()->StartTime();
            }
            FNumSamplesTotalIst = int(FBufferedSamples.size());
            FNumSamplesUsed = std::min(FNumSamplesUsed, int(FBufferedSamples.size()));
        }
    } catch (...) {
        // Without this reset after an exception, each later call would return 0 at once.
        FWithinClearHalfBuffer = false;
        throw;
    }
    FWithinClearHalfBuffer = false;
    return Freed;
}

// Empties the playable list into the pool, then tops the pool up: asking for 8 with 5 pooled makes
// 3. S_FALSE means that the pool already held enough.
HRESULT TQMX_DS_MultibufferSampleList::PreLoadBuffer(int NumSamples) {
    int Unused = 0;
    {
        std::lock_guard Guard(FLock);
        ClearMultiBuffer(false);
        Unused = int(FUnusedSamples.size());
    }
    if (NumSamples <= Unused) return S_FALSE;
    for (int i = Unused; i < NumSamples; ++i) {
        auto S = std::make_unique<TQMX_DS_MultibufferSample>(this);
        // Runs before the lock is taken, since getting upload memory may wait for the GPU and
        // would hold up readers.
        if (FOwner.InitializeVideoSampleData) FOwner.InitializeVideoSampleData(*S->FData);
        std::lock_guard Guard(FLock);
        ++FNumSamplesAddedinTotal;
        FUnusedSamples.push_back(std::move(S));
    }
    return S_OK;
}

// These indexes steer the growth test in Find and the choice of half in ClearHalfBuffer. They are
// taken as given, without a range check.
void TQMX_DS_MultibufferSampleList::SetReadAndAddIndex(int ReadIndex, int AddIndex) {
    std::lock_guard Guard(FLock);
    FPrevReadIndexInBuffer = ReadIndex;
    FLastAddIndexInBuffer = AddIndex;
}

// A copy in ascending order, which stays usable while the list changes.
std::vector<int64_t> TQMX_DS_MultibufferSampleList::BufferedStartTimes() const {
    std::lock_guard Guard(FLock);
    std::vector<int64_t> T;
    for (const auto& S : FBufferedSamples) T.push_back(S->StartTime());
    return T;
}

// Expr is evaluated under the lock, so each value is consistent in itself; two getters called in a
// row may see different states of the list.
#define ZEL_MB_GETTER(Type, Name, Expr)                \
    Type TQMX_DS_MultibufferSampleList::Name() const { \
        std::lock_guard Guard(FLock);                  \
        return Expr;                                   \
    }
// NumSamplesTotalSoll is the count asked for and NumSamplesTotal the last recount, while the
// unused and buffered counts are read from the lists at the time of the call.
ZEL_MB_GETTER(int, NumSamplesTotalSoll, FNumSamplesTotalSoll)
ZEL_MB_GETTER(int, NumSamplesTotal, FNumSamplesTotalIst)
ZEL_MB_GETTER(int, NumSamplesUsed, FNumSamplesUsed)
ZEL_MB_GETTER(int, NumSamplesUnused, int(FUnusedSamples.size()))
ZEL_MB_GETTER(int, NumSamplesBuffered, int(FBufferedSamples.size()))
ZEL_MB_GETTER(int64_t, MinPosInBuffer, FMinPosInBuffer)
ZEL_MB_GETTER(int64_t, MaxPosInBuffer, FMaxPosInBuffer)
ZEL_MB_GETTER(int64_t, PrevReadPosInBuffer, FPrevReadPosInBuffer)
ZEL_MB_GETTER(int64_t, PrevReadFrameTime, FPrevReadFrameTime)
ZEL_MB_GETTER(int, PrevReadIndexInBuffer, FPrevReadIndexInBuffer)
ZEL_MB_GETTER(int64_t, PrevPrevReadPosInBuffer, FPrevPrevReadPosInBuffer)
ZEL_MB_GETTER(int64_t, PrevPrevReadFrameTime, FPrevPrevReadFrameTime)
ZEL_MB_GETTER(int, PrevPrevReadIndexInBuffer, FPrevPrevReadIndexInBuffer)
ZEL_MB_GETTER(int, LastAddIndexInBuffer, FLastAddIndexInBuffer)
ZEL_MB_GETTER(int, NumSamplesAddedInTotal, FNumSamplesAddedinTotal)
#undef ZEL_MB_GETTER
