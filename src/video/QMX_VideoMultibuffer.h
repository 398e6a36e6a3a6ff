#pragma once
// The frame multibuffer of a video player: decoded frames kept in upload
// memory, sorted by their start time, so that any position inside the
// buffered span is shown without decoding again (smooth play at any speed,
// backward play, frame blending, jumps inside the span).
//
// The list owns a pool of samples; each sample owns one frame record.
// Frames move between the decoder's media samples and the buffer by
// exchanging records, never by copying pixels. The list grows up to its
// target, then recycles the sample farthest from the direction of play.
//
// What the list needs of its owner (texture creation, the fill-span mode,
// the manager's memory-pressure call, the size of a frame) comes through
// TQMX_MultibufferOwner, so tests run it without a renderer.

#include "renderer_foundation/QMX_Renderer_Types.h"
#include "video/QMX_DSVideoRenderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One frame in upload memory: its stream time (100-ns units; -1 = no valid
// frame) and up to two images (index 1: the right eye of a stereo frame).
struct TQMX_VideoSampleData {
    int64_t FStartTime = -1;
    // Which frame the images hold (NewVideoFrameSerial; 0: none known).
    uint64_t FSerial = 0;
    TQMX_VideoUploadImage FImages[2];
    // The size of the frame in bytes (what freeing it gives back).
    int64_t FrameBytes() const { return int64_t(FImages[0].Size) + int64_t(FImages[1].Size); }
    // Releases both images (unmapping them).
    void Release();
};

struct TQMX_MultibufferOwner {
    // Gives a record its upload memory (a record handed back by an
    // exchange, or one made ahead by PreLoadBuffer). Unset: nothing to do.
    std::function<HRESULT(TQMX_VideoSampleData& Record)> InitializeVideoSampleData;
    // The player fills a fixed span (the list then grows past its target
    // while the new frame or the reader is at its end).
    std::function<bool()> IsFillingStartToEndPosition;
    // The video objects manager frees half of every player's multibuffer
    // and answers the bytes freed.
    std::function<int64_t()> ClearHalfOfAllMultibuffers;
    // The size of one frame of the current connection in bytes.
    std::function<int64_t()> FrameBytes;
    QString PlayerName;
};

class TQMX_DS_MultibufferSampleList;

// The most memory the frames of one multibuffer may hold: a long buffer
// length of a large video holds fewer frames rather than take the
// machine's memory (1 GiB: 100 ms of 4K frames fit, 1080p keeps about 128).
constexpr int64_t cVideoMultibufferBudgetBytes = int64_t(1) << 30;

// Frees half of every player's multibuffer (the video objects manager's
// answer to memory pressure); the bytes freed, 0 without a manager.
int64_t VideoMultibuffers_ClearHalfOfAll();

class TQMX_DS_MultibufferSample {
public:
    explicit TQMX_DS_MultibufferSample(TQMX_DS_MultibufferSampleList* List) : FList(List) {}
    ~TQMX_DS_MultibufferSample() {
        if (FData) FData->Release();
    }
    TQMX_DS_MultibufferSampleList* FList;
    std::unique_ptr<TQMX_VideoSampleData> FData = std::make_unique<TQMX_VideoSampleData>();
    int64_t StartTime() const { return FData ? FData->FStartTime : -1; }
};

class TQMX_DS_MultibufferSampleList {
public:
    explicit TQMX_DS_MultibufferSampleList(TQMX_MultibufferOwner Owner);
    ~TQMX_DS_MultibufferSampleList();
    TQMX_DS_MultibufferSampleList(const TQMX_DS_MultibufferSampleList&) = delete;
    TQMX_DS_MultibufferSampleList& operator=(const TQMX_DS_MultibufferSampleList&) = delete;

    void Lock() { FLock.lock(); }
    void UnLock() { FLock.unlock(); }
    void lock() { FLock.lock(); }
    void unlock() { FLock.unlock(); }
    bool try_lock() { return FLock.try_lock(); }

    // The buffered sample at Index; null outside 0..count-1.
    TQMX_DS_MultibufferSample* GetBufferSample(int Index);
    // Sets the target and recounts the samples in existence.
    void SetNumSamplesTotalSoll(int Value);
    // The most frames the memory budget holds at the current frame size
    // (never fewer than 4; no limit while the size is unknown).
    int FrameLimit() const;
    // The name the list's log lines begin with (its player's).
    void SetPlayerName(const QString& Name);

    // Reading (CreateIfNotFound false): the first frame at or after
    // StartTime, or the last one. Adding (true): an exact frame, else a
    // grown or recycled slot whose record is exchanged with *Exchange (the
    // caller receives the slot's former record). Result: found / added.
    // Result (when given) receives a failure of the adding.
    bool Find(int64_t StartTime, bool CreateIfNotFound, int& FoundIndex, TQMX_DS_MultibufferSample*& FoundSample,
              bool& FoundExact, TQMX_VideoSampleData* Exchange, HRESULT* Result = nullptr);
    // Puts the frame a media sample carries into the buffer at StartTime;
    // the record the sample keeps afterwards carries no valid frame.
    // E_INVALIDARG without a record; a failure of the adding is reported.
    HRESULT AddMediaSample(TQMX_VideoSampleData* Frame, int64_t StartTime);

    // All samples back to the pool (false) or freed (true).
    void ClearMultiBuffer(bool ReallyFreeBuffers);
    // Frees pooled samples and, with more than ten frames buffered, every
    // second frame of the part away from the reader; answers the bytes freed.
    int64_t ClearHalfBuffer();
    // Makes NumSamples frames with upload memory ahead (S_OK when it made
    // any, S_FALSE otherwise).
    HRESULT PreLoadBuffer(int NumSamples);

    int NumSamplesTotalSoll() const;
    int NumSamplesTotal() const;
    int NumSamplesUsed() const;
    int NumSamplesUnused() const;
    int NumSamplesBuffered() const;
    int64_t MinPosInBuffer() const;
    int64_t MaxPosInBuffer() const;
    int64_t PrevReadPosInBuffer() const;
    int64_t PrevReadFrameTime() const;
    int PrevReadIndexInBuffer() const;
    // The read before the last one.
    int64_t PrevPrevReadPosInBuffer() const;
    int64_t PrevPrevReadFrameTime() const;
    int PrevPrevReadIndexInBuffer() const;
    int LastAddIndexInBuffer() const;
    int NumSamplesAddedInTotal() const;
    int MultibufferChangedTag() const { return FMultibufferChangedTag.load(); }
    bool ClearAtNextSeeking() const { return FClearAtNextSeeking.load(); }
    void SetClearAtNextSeeking(bool Value) { FClearAtNextSeeking = Value; }
    // The start times of the buffered frames, in order (checks).
    std::vector<int64_t> BufferedStartTimes() const;
    // Test hook: the position at which the index bookkeeping is set.
    void SetReadAndAddIndex(int ReadIndex, int AddIndex);

private:
    void ResetPositions();
    int64_t RemovalWalk(std::vector<std::unique_ptr<TQMX_DS_MultibufferSample>>& List, int From, int To);

    TQMX_MultibufferOwner FOwner;
    // Guards the buffer's samples and positions.
    // Recursive: PreLoadBuffer calls ClearMultiBuffer under it.
    mutable std::recursive_mutex FLock;
    std::atomic<int> FMultibufferChangedTag{0};
    std::atomic<bool> FClearAtNextSeeking{false};
    std::vector<std::unique_ptr<TQMX_DS_MultibufferSample>> FUnusedSamples;
    std::vector<std::unique_ptr<TQMX_DS_MultibufferSample>> FBufferedSamples;
    int64_t FMinPosInBuffer = 0, FMaxPosInBuffer = 0;
    int64_t FLastAddPosInBuffer = -1;
    int64_t FPrevReadPosInBuffer = -1, FPrevPrevReadPosInBuffer = -1;
    int64_t FPrevReadFrameTime = -1, FPrevPrevReadFrameTime = -1;
    int FNumSamplesAddedinTotal = 0;
    int FLastAddIndexInBuffer = -1;
    int FPrevReadIndexInBuffer = -1, FPrevPrevReadIndexInBuffer = -1;
    int FNumSamplesTotalSoll = 4;
    int FNumSamplesTotalIst = 4;
    int FNumSamplesUsed = 0;
    bool FWithinClearHalfBuffer = false;
    // The target was cut to the budget and that was logged (once a target).
    bool FBudgetCutLogged = false;
};
