/*
 * Pools media samples for the video renderer and controls who may use them. Samples move in a
 * cycle: GetBuffer takes the head of the free list and gives it one reference, and the final
 * Release clears the sample and calls ReleaseSample, which appends it again and wakes waiters.
 * Commit opens this cycle and Decommit closes it; if samples are still in use at that point, the
 * last one to return triggers Free. Locks nest in the order allocator, list, sample. A counting
 * semaphore made of FSemCount and FSem parks requests while the list is empty.
 */
#include "video/QMX_DSBaseRenderer.h"

#include "foundation/Global_Helpers.h"

#include <algorithm>
#include <chrono>
#include <cstring>

const TQMX_GUID IID_IMediaSample3D = {0xE92D790E, 0xBF54, 0x43C4, {0xB3, 0x94, 0x8C, 0xA0, 0xA4, 0x1B, 0xF9, 0xEC}};

// ---------------------------------------------------------------------------
// Media sample

TBCMediaSample::TBCMediaSample(const QString& Name, TBCBaseAllocator* Allocator, HRESULT& hr, uint8_t* Buffer,
                               int32_t Length)
    : m_pBuffer(Buffer), m_lActual(Length), m_cbBuffer(Length), m_pAllocator(Allocator), FName(Name) {
    hr = E_FAIL;
    GlobalAssert(Allocator != nullptr, "TBCMediaSample.Create(" + Name + "): (Allocator <> nil)");
    // A new sample starts outside the pool, so AddRef and Release count at once; it becomes
    // available to GetBuffer when it is added to the free list.
    FInFreeList = false;
    hr = S_OK;
}

TBCMediaSample::~TBCMediaSample() {
    // Leaving the list here keeps it from holding a dangling pointer.
    if (m_pAllocator) m_pAllocator->m_lFree.Remove(this);
    m_pAllocator = nullptr;
}

int32_t TBCMediaSample::AddRef() {
    std::lock_guard Guard(FLock);
    if (FInFreeList) return 0;
    return ++FRefCount;
}

int32_t TBCMediaSample::Release() {
    int32_t Count = 0;
    {
        // The guard ends with this block because ReleaseSample leads to TBCSampleList::Add, which
        // locks the same non-recursive FLock.
        std::lock_guard Guard(FLock);
        if (FInFreeList || FRefCount < 1) return 0;
        Count = --FRefCount;
        GlobalAssert(Count >= 0, "TBCMediaSample.Release: (count >= 0)");
        // The mark is set under the same lock as the count, so a late AddRef cannot revive the
        // sample while it is being cleared.
        if (Count == 0) FInFreeList = true;
    }
    if (Count == 0) {
        // An attached media type lasts for one use of the sample; the next user starts without it.
        if (m_dwFlags & AM_SAMPLE_TYPECHANGED) SetMediaType(nullptr);
        GlobalAssert(!m_pMediaType, "TBCMediaSample.Release: (media type empty)");
        // Clearing the flags also invalidates both time ranges, so leftover end values cannot be
        // read through GetTime or GetMediaTime.
        m_dwFlags = 0;
        m_dwTypeSpecificFlags = 0;
        m_dwStreamId = 0;
        m_Start = 0;
        m_MediaStart = 0;
        // Must come last: the sample can be handed out again, or freed by a pending decommit, as
        // soon as this runs. Count is a local for that reason.
        if (m_pAllocator) m_pAllocator->ReleaseSample(this);
    }
    return Count;
}

HRESULT TBCMediaSample::SetPointer(uint8_t* Buffer, int32_t Length) {
    if (Length < 0) return E_INVALIDARG;
    // A null buffer with length 0 is accepted and detaches the current buffer.
    if (!Buffer && Length > 0) return E_POINTER;
    m_pBuffer = Buffer;
    m_cbBuffer = Length;
    m_lActual = Length;
    return S_OK;
}

HRESULT TBCMediaSample::GetPointer(uint8_t** Buffer) {
    if (!Buffer) return E_POINTER;
    *Buffer = m_pBuffer;
    return m_pBuffer ? S_OK : VFW_E_BUFFER_NOTSET;
}

int32_t TBCMediaSample::GetSize() { return m_cbBuffer; }

HRESULT TBCMediaSample::GetTime(int64_t* Start, int64_t* End) {
    if (!(m_dwFlags & AM_SAMPLE_TIMEVALID)) return HRESULT(0x80040249u);  // VFW_E_SAMPLE_TIME_NOT_SET
    if (Start) *Start = m_Start;
    if (!(m_dwFlags & AM_SAMPLE_STOPVALID)) {
        // Without a stop time the end is a placeholder one unit after the start, for example 5000
        // gives 5001, and the result is still a success code.
        if (End) *End = m_Start + 1;
        return HRESULT(0x00040270);  // VFW_S_NO_STOP_TIME
    }
    if (End) *End = m_End;
    return S_OK;
}

HRESULT TBCMediaSample::SetTime(const int64_t* Start, const int64_t* End) {
    if (!Start) {
        GlobalAssert(!End, "TBCMediaSample.SetTime: (end without start)");
        m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
        return S_OK;
    }
    m_Start = *Start;
    if (!End) {
        m_End = *Start;
        m_dwFlags = (m_dwFlags | AM_SAMPLE_TIMEVALID) & ~AM_SAMPLE_STOPVALID;
        return S_OK;
    }
    // An end before the start is stored as the start and both flags are cleared: with 500 and 300
    // the call returns S_OK, but GetTime then reports no time.
    m_End = std::max(*Start, *End);
    if (*End >= *Start)
        m_dwFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    else
        m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    return S_OK;
}

HRESULT TBCMediaSample::GetMediaTime(int64_t* Start, int64_t* End) {
    if (!(m_dwFlags & AM_SAMPLE_MEDIATIMEVALID)) return HRESULT(0x80040251u);  // VFW_E_MEDIA_TIME_NOT_SET
    if (Start) *Start = m_MediaStart;
    if (End) *End = m_MediaStart + m_MediaEnd;
    return S_OK;
}

HRESULT TBCMediaSample::SetMediaTime(const int64_t* Start, const int64_t* End) {
    if (!Start || !End) {
        m_dwFlags &= ~AM_SAMPLE_MEDIATIMEVALID;
        return S_OK;
    }
    m_MediaStart = *Start;
    // m_MediaEnd holds a length, not a position: 100 to 130 is stored as 100 and 30, and
    // GetMediaTime adds them back to 130.
    m_MediaEnd = std::max<int64_t>(0, *End - *Start);
    if (*End >= *Start)
        m_dwFlags |= AM_SAMPLE_MEDIATIMEVALID;
    else
        m_dwFlags &= ~AM_SAMPLE_MEDIATIMEVALID;
    return S_OK;
}

void TBCMediaSample::SetSyncPoint(bool Value) {
    if (Value)
        m_dwFlags |= AM_SAMPLE_SPLICEPOINT;
    else
        m_dwFlags &= ~AM_SAMPLE_SPLICEPOINT;
}

void TBCMediaSample::SetDiscontinuity(bool Value) {
    if (Value)
        m_dwFlags |= AM_SAMPLE_DATADISCONTINUITY;
    else
        m_dwFlags &= ~AM_SAMPLE_DATADISCONTINUITY;
}

HRESULT TBCMediaSample::SetActualDataLength(int32_t Length) {
    if (Length > m_cbBuffer || Length < 0) {
        GlobalAssert(false, "TBCMediaSample.SetActualDataLength: (length <= size)");
        return VFW_E_BUFFER_OVERFLOW;
    }
    m_lActual = Length;
    return S_OK;
}

HRESULT TBCMediaSample::SetMediaType(const TQMX_MediaType* MediaType) {
    m_pMediaType.reset();
    FMediaTypeFormat.clear();
    if (!MediaType) {
        m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
        return S_OK;
    }
    m_pMediaType = std::make_unique<TQMX_MediaType>(*MediaType);
    if (MediaType->pbFormat && MediaType->cbFormat) {
        // The format bytes are copied and pbFormat is redirected to them, so the caller may
        // release its own block afterwards.
        FMediaTypeFormat.assign(MediaType->pbFormat, MediaType->pbFormat + MediaType->cbFormat);
        m_pMediaType->pbFormat = FMediaTypeFormat.data();
    } else {
        m_pMediaType->pbFormat = nullptr;
        m_pMediaType->cbFormat = 0;
    }
    m_dwFlags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

HRESULT TBCMediaSample::QueryInterface(const TQMX_GUID&, void** Object) {
    if (Object) *Object = nullptr;
    return E_NOINTERFACE;
}

// ---------------------------------------------------------------------------
// Free list

void TBCSampleList::Add(TBCMediaSample* Sample) {
    GlobalAssert(Sample != nullptr, "TBCSampleList.Add: (Sample <> nil)");
    if (!Sample) return;
    std::lock_guard Guard(FLock);
    {
        std::lock_guard SampleGuard(Sample->FLock);
        // Release has already set this mark, but a sample returned through ReleaseBuffer gets it
        // here.
        Sample->FInFreeList = true;
    }
    // A duplicate would distort the comparison of the free count with m_lAllocated that decides
    // when Free may run.
    if (std::find(FSampleList.begin(), FSampleList.end(), Sample) == FSampleList.end()) FSampleList.push_back(Sample);
}

void TBCSampleList::Remove(TBCMediaSample* Sample) {
    if (!Sample) return;
    std::lock_guard Guard(FLock);
    const auto It = std::find(FSampleList.begin(), FSampleList.end(), Sample);
    if (It != FSampleList.end()) FSampleList.erase(It);
    std::lock_guard SampleGuard(Sample->FLock);
    Sample->FInFreeList = false;
}

TBCMediaSample* TBCSampleList::RemoveHead() {
    std::lock_guard Guard(FLock);
    if (FSampleList.empty()) return nullptr;
    TBCMediaSample* S = FSampleList.front();
    FSampleList.pop_front();
    std::lock_guard SampleGuard(S->FLock);
    // ReleaseBuffer can return a sample whose count is still above 0; the reset gives GetBuffer
    // the zero it asserts. The free-list mark stays set until GetBuffer clears it.
    S->FRefCount = 0;
    return S;
}

int32_t TBCSampleList::GetCount() {
    std::lock_guard Guard(FLock);
    return int32_t(FSampleList.size());
}

bool TBCSampleList::Contains(TBCMediaSample* Sample) {
    std::lock_guard Guard(FLock);
    return std::find(FSampleList.begin(), FSampleList.end(), Sample) != FSampleList.end();
}

// ---------------------------------------------------------------------------
// Base allocator

TBCBaseAllocator::TBCBaseAllocator(const QString& Name, HRESULT& hr, bool Event) : FName(Name) {
    FHasSemaphore = Event;
    hr = S_OK;
}

// Free is pure virtual and the subclass part is already destroyed here, so the decommit has to
// happen earlier.
TBCBaseAllocator::~TBCBaseAllocator() { GlobalAssert(!m_bCommitted, "TBCBaseAllocator.Destroy: (not committed)"); }

HRESULT TBCBaseAllocator::Alloc() {
    if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0) return VFW_E_SIZENOTSET;
    // S_FALSE is a success code, so Commit goes on with the existing samples. This base version
    // creates none and leaves m_bChanged as it is; making samples is up to the subclass.
    if (!m_bChanged) return S_FALSE;
    return S_OK;
}

HRESULT TBCBaseAllocator::SetProperties(const TAllocatorProperties& Request, TAllocatorProperties& Actual) {
    // Cleared first, so a refused call leaves zeros; Request must therefore be a separate object.
    Actual = TAllocatorProperties();
    std::lock_guard Guard(FAllocatorLock);
    if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
    if (m_lAllocated != m_lFree.GetCount()) return VFW_E_BUFFERS_OUTSTANDING;
    Actual = Request;
    // Prefixes are not supported: a request for 16 prefix bytes is accepted but answered with 0.
    Actual.cbPrefix = 0;
    m_lSize = Request.cbBuffer;
    m_lCount = Request.cBuffers;
    m_lAlignment = Request.cbAlign;
    m_lPrefix = 0;
    m_bChanged = true;
    return S_OK;
}

HRESULT TBCBaseAllocator::GetProperties(TAllocatorProperties& Actual) {
    std::lock_guard Guard(FAllocatorLock);
    Actual.cBuffers = m_lCount;
    Actual.cbBuffer = m_lSize;
    Actual.cbAlign = m_lAlignment;
    Actual.cbPrefix = m_lPrefix;
    return S_OK;
}

HRESULT TBCBaseAllocator::Commit() {
    std::lock_guard Guard(FAllocatorLock);
    if (m_bCommitted) return S_OK;
    FFlushing = false;
    // Committing again cancels the pending decommit: with 3 samples allocated and 1 still out, its
    // return no longer triggers Free.
    if (m_bDecommitInProgress) {
        // The samples of the last commit are still there.
        m_bDecommitInProgress = false;
        m_bCommitted = true;
        return S_OK;
    }
    const HRESULT hr = Alloc();
    if (Failed(hr)) return hr;
    m_bCommitted = true;
    return S_OK;
}

HRESULT TBCBaseAllocator::Decommit() {
    bool FreeNow = false;
    {
        std::lock_guard Guard(FAllocatorLock);
        if (!m_bCommitted) return S_OK;
        m_bCommitted = false;
        // With 3 allocated and 2 free the decommit stays pending, and ReleaseSample completes it
        // when the third comes back.
        if (m_lFree.GetCount() < m_lAllocated)
            m_bDecommitInProgress = true;
        else
            FreeNow = true;
        if (FreeNow) Free();
    }
    // Waiters see the allocator decommitted.
    NotifySample();
    return S_OK;
}

void TBCBaseAllocator::NotifySample() {
    if (!FHasSemaphore) return;
    {
        std::lock_guard Guard(FSemLock);
        // One token per waiter, so three waiters get 3 and all recheck the state. At least one is
        // added even with nobody waiting; a surplus token costs just one extra pass in GetBuffer.
        FSemCount += std::max<int32_t>(1, m_lWaiting.load());
    }
    FSem.notify_all();
}

void TBCBaseAllocator::SetFlushing(bool Flushing) {
    // Set before the wake-up so that woken requests see it and give up.
    FFlushing = Flushing;
    if (Flushing) NotifySample();
}

HRESULT TBCBaseAllocator::GetBuffer(TBCMediaSample** Sample, const int64_t*, const int64_t*, uint32_t Flags) {
    if (!Sample) return E_POINTER;
    *Sample = nullptr;
    TBCMediaSample* S = nullptr;
    for (;;) {
        {
            std::lock_guard Guard(FAllocatorLock);
            // Tested on every pass, so this is also where a waiter woken by Decommit or
            // SetFlushing leaves.
            if (!m_bCommitted || FFlushing) return VFW_E_NOT_COMMITTED;
            S = m_lFree.RemoveHead();
            if (S) {
                std::lock_guard SampleGuard(S->FLock);
                S->FInFreeList = false;
            } else {
                // Counted under the allocator lock, before waiting starts. A sample released in
                // between therefore sees the waiter and leaves a token, and the wake-up is not
                // lost.
                SetWaiting();
            }
        }
        if (S) break;
        GlobalAssert(FHasSemaphore, "TBCBaseAllocator.GetBuffer: (semaphore exists)");
        if (!FHasSemaphore) return E_UNEXPECTED;
        std::unique_lock SemGuard(FSemLock);
        if ((Flags & AM_GBF_NOWAIT) && FAllow_GetBuffer_NOWAIT) {
            // A token left by an earlier release allows another try; without one the request ends
            // at once.
            if (FSemCount <= 0) return VFW_E_TIMEOUT_VR;  // the waiter stays counted
            --FSemCount;
            --m_lWaiting;
            continue;
        }
        while (FSemCount <= 0) FSem.wait_for(SemGuard, std::chrono::milliseconds(1000));
        // A token means "look again", not "a sample is yours": another thread may have taken it,
        // and the loop then registers as a waiter again.
        --FSemCount;
        --m_lWaiting;
    }
    {
        std::lock_guard SampleGuard(S->FLock);
        GlobalAssert(S->FRefCount == 0, "TBCBaseAllocator.GetBuffer: (sample count = 0)");
        S->FRefCount = 1;
    }
    *Sample = S;
    return S_OK;
}

HRESULT TBCBaseAllocator::ReleaseBuffer(TBCMediaSample* Sample) {
    if (!Sample) return E_POINTER;
    // Goes straight to the pool whatever the reference count is, without the clearing that Release
    // does.
    ReleaseSample(Sample);
    return S_OK;
}

void TBCBaseAllocator::ReleaseSample(TBCMediaSample* Sample) {
    std::lock_guard Guard(FAllocatorLock);
    m_lFree.Add(Sample);
    if (m_lWaiting > 0) NotifySample();
    // Checked after the add so that the returning sample is counted. Free runs under the allocator
    // lock, and Sample must not be used after it.
    if (m_bDecommitInProgress && m_lFree.GetCount() == m_lAllocated) {
        Free();
        m_bDecommitInProgress = false;
    }
}

int32_t TBCBaseAllocator::GetFreeCount() { return m_lFree.GetCount(); }
