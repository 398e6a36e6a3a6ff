#pragma once
// Media sample, free list and base allocator of the own video renderer.
// They follow the usual media-sample and allocator design, with these
// differences: every sample has its own lock and knows whether it sits in
// the free list (reference operations on a pooled sample do nothing), the
// free list refuses duplicates, and a buffer request that asks not to wait
// is honoured only while the allocator allows it.

#include "renderer_foundation/QMX_Renderer_MediaTypes.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

constexpr HRESULT VFW_E_INVALIDMEDIATYPE = HRESULT(0x80040200u);
constexpr HRESULT VFW_E_BUFFER_NOTSET = HRESULT(0x8004020Cu);
constexpr HRESULT VFW_E_BUFFER_OVERFLOW = HRESULT(0x8004020Du);
constexpr HRESULT VFW_E_BADALIGN = HRESULT(0x8004020Eu);
constexpr HRESULT VFW_E_ALREADY_COMMITTED = HRESULT(0x8004020Fu);
constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = HRESULT(0x80040210u);
constexpr HRESULT VFW_E_NOT_COMMITTED = HRESULT(0x80040211u);
constexpr HRESULT VFW_E_SIZENOTSET = HRESULT(0x80040212u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED_VR = HRESULT(0x8004022Au);
constexpr HRESULT VFW_E_TIMEOUT_VR = HRESULT(0x8004022Eu);
constexpr HRESULT VFW_S_NO_MORE_ITEMS = HRESULT(0x00040103);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = HRESULT(0x00040237);
constexpr HRESULT VFW_S_PARTIAL_RENDER_VR = HRESULT(0x00040242);
constexpr uint32_t AM_GBF_NOWAIT = 4;

// Sample flags.
constexpr uint32_t AM_SAMPLE_SPLICEPOINT = 0x1;
constexpr uint32_t AM_SAMPLE_PREROLL = 0x2;
constexpr uint32_t AM_SAMPLE_DATADISCONTINUITY = 0x4;
constexpr uint32_t AM_SAMPLE_TYPECHANGED = 0x8;
constexpr uint32_t AM_SAMPLE_TIMEVALID = 0x10;
constexpr uint32_t AM_SAMPLE_MEDIATIMEVALID = 0x20;
constexpr uint32_t AM_SAMPLE_STOPVALID = 0x100;

// The interface identifier of the stereo sample interface.
extern const TQMX_GUID IID_IMediaSample3D;

struct TAllocatorProperties {
    int32_t cBuffers = 0;
    int32_t cbBuffer = 0;
    int32_t cbAlign = 0;
    int32_t cbPrefix = 0;
};

class TBCBaseAllocator;

class TBCMediaSample {
public:
    TBCMediaSample(const QString& Name, TBCBaseAllocator* Allocator, HRESULT& hr, uint8_t* Buffer = nullptr,
                   int32_t Length = 0);
    virtual ~TBCMediaSample();
    TBCMediaSample(const TBCMediaSample&) = delete;
    TBCMediaSample& operator=(const TBCMediaSample&) = delete;

    // Reference counting; both do nothing while the sample is pooled.
    virtual int32_t AddRef();
    virtual int32_t Release();
    int32_t RefCount() const { return FRefCount; }

    // Pointer and length of the sample's buffer; a negative length or a
    // missing buffer for a positive length is refused.
    virtual HRESULT SetPointer(uint8_t* Buffer, int32_t Length);
    // VFW_E_BUFFER_NOTSET (pointer nil) while the sample has no buffer.
    virtual HRESULT GetPointer(uint8_t** Buffer);
    virtual int32_t GetSize();
    HRESULT GetTime(int64_t* Start, int64_t* End);
    HRESULT SetTime(const int64_t* Start, const int64_t* End);
    HRESULT GetMediaTime(int64_t* Start, int64_t* End);
    HRESULT SetMediaTime(const int64_t* Start, const int64_t* End);
    bool IsSyncPoint() const { return m_dwFlags & AM_SAMPLE_SPLICEPOINT; }
    void SetSyncPoint(bool Value);
    bool IsDiscontinuity() const { return m_dwFlags & AM_SAMPLE_DATADISCONTINUITY; }
    void SetDiscontinuity(bool Value);
    int32_t GetActualDataLength() const { return m_lActual; }
    HRESULT SetActualDataLength(int32_t Length);
    // A copy of the attached media type (null when none).
    const TQMX_MediaType* GetMediaType() const { return m_pMediaType.get(); }
    HRESULT SetMediaType(const TQMX_MediaType* MediaType);
    // The interfaces the sample offers; the stereo interface in the
    // renderer's samples.
    virtual HRESULT QueryInterface(const TQMX_GUID& IID, void** Object);

    bool InFreeList() const { return FInFreeList; }
    TBCBaseAllocator* Allocator() const { return m_pAllocator; }
    const QString& Name() const { return FName; }

    uint32_t m_dwFlags = 0;
    uint32_t m_dwTypeSpecificFlags = 0;
    uint8_t* m_pBuffer = nullptr;
    int32_t m_lActual = 0;
    int32_t m_cbBuffer = 0;
    TBCBaseAllocator* m_pAllocator = nullptr;
    int64_t m_Start = 0, m_End = 0, m_MediaStart = 0, m_MediaEnd = 0;
    uint32_t m_dwStreamId = 0;

private:
    friend class TBCSampleList;
    friend class TBCBaseAllocator;
    QString FName;
    // Guards the reference count and the free-list mark.
    std::mutex FLock;
    int32_t FRefCount = 0;
    bool FInFreeList = true;
    std::unique_ptr<TQMX_MediaType> m_pMediaType;
    std::vector<uint8_t> FMediaTypeFormat;
};

// The allocator's free samples; a sample is in it at most once.
class TBCSampleList {
public:
    void Add(TBCMediaSample* Sample);
    void Remove(TBCMediaSample* Sample);
    TBCMediaSample* RemoveHead();
    int32_t GetCount();
    bool Contains(TBCMediaSample* Sample);

private:
    // Guards the sample list.
    std::mutex FLock;
    std::deque<TBCMediaSample*> FSampleList;
};

class TBCBaseAllocator {
public:
    TBCBaseAllocator(const QString& Name, HRESULT& hr, bool Event = true);
    virtual ~TBCBaseAllocator();
    TBCBaseAllocator(const TBCBaseAllocator&) = delete;
    TBCBaseAllocator& operator=(const TBCBaseAllocator&) = delete;

    // Frees every sample (the subclass owns them).
    virtual void Free() = 0;
    // VFW_E_SIZENOTSET without count, size or alignment; S_FALSE when
    // nothing changed since the last allocation.
    virtual HRESULT Alloc();
    virtual HRESULT SetProperties(const TAllocatorProperties& Request, TAllocatorProperties& Actual);
    HRESULT GetProperties(TAllocatorProperties& Actual);
    virtual HRESULT Commit();
    virtual HRESULT Decommit();
    // A free sample with one reference. Without AM_GBF_NOWAIT, or while the
    // no-wait rule is not allowed, it waits (in slices of 1000 ms) for one.
    virtual HRESULT GetBuffer(TBCMediaSample** Sample, const int64_t* Start, const int64_t* End, uint32_t Flags);
    virtual HRESULT ReleaseBuffer(TBCMediaSample* Sample);
    // Takes a sample back into the free list (its count reached 0).
    virtual void ReleaseSample(TBCMediaSample* Sample);
    int32_t GetFreeCount();
    // Wakes and refuses waiting buffer requests while set.
    void SetFlushing(bool Flushing);

    void Lock() { FAllocatorLock.lock(); }
    void UnLock() { FAllocatorLock.unlock(); }

    bool Committed() const { return m_bCommitted; }
    bool DecommitInProgress() const { return m_bDecommitInProgress; }
    int32_t Allocated() const { return m_lAllocated; }
    int32_t Waiting() const { return m_lWaiting; }
    bool Allow_GetBuffer_NOWAIT() const { return FAllow_GetBuffer_NOWAIT; }
    void SetAllow_GetBuffer_NOWAIT(bool Value) { FAllow_GetBuffer_NOWAIT = Value; }
    const QString& Name() const { return FName; }

protected:
    friend class TBCMediaSample;
    void NotifySample();
    void SetWaiting() { ++m_lWaiting; }

    QString FName;
    // Guards the allocator's free list and its state.
    // Kept recursive: releasing a sample under it wakes a waiting GetBuffer on the same
    // allocator, and a release inside GetBuffer is not ruled out.
    std::recursive_mutex FAllocatorLock;
    TBCSampleList m_lFree;
    bool FHasSemaphore = false;
    // With FSem: the count of the sample semaphore.
    std::mutex FSemLock;
    std::condition_variable FSem;
    int64_t FSemCount = 0;
    std::atomic<int32_t> m_lWaiting{0};
    int32_t m_lCount = 0;
    std::atomic<int32_t> m_lAllocated{0};
    int32_t m_lSize = 0;
    int32_t m_lAlignment = 0;
    int32_t m_lPrefix = 0;
    bool m_bChanged = false;
    std::atomic<bool> m_bCommitted{false};
    std::atomic<bool> m_bDecommitInProgress{false};
    std::atomic<bool> FFlushing{false};
    std::atomic<bool> FAllow_GetBuffer_NOWAIT{false};
};
