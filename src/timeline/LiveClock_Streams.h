#pragma once
// Free-running clocks beside the transport: live clock streams with their
// slaves, kept in step between program instances by the instance link.

#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Types.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TGlobalMediaManager;
class TLiveClockStream;
class TLiveClockStreamManager;

// What one consumer of a stream follows: its own status, rate and offset.
class TLiveClockStream_Slave {
public:
    TLiveClockStream_Slave(TLiveClockStream* Parent, const QString& ID);

    void RefCount_Inc() { ++FRefCount; }
    int RefCount_Dec() { return --FRefCount; }
    // Gives back a reference taken with Add or Get and clears it.
    static void ReleaseRef(TLiveClockStream_Slave*& StreamSlave);

    QString ID() const { return FID; }
    int64_t Position() const;
    double SpeedRate() const;
    void SetSpeedRate(double Value);
    TMediaStatus Status() const;
    void SetStatus(TMediaStatus Value);
    int64_t BasePosition() const;
    int64_t Offset() const;

    bool ZELNET_Sync_SendStatus();
    bool ZELNET_Sync_SendStatus_Periodically();
    // "status;rate;base;offset".
    QString ZELNET_Sync_SendStr() const;
    // Takes the four fields off the front of SendStr; a field that does not
    // convert keeps its value.
    bool ZELNET_Sync_ProcessStr(QString& SendStr);

private:
    friend class TLiveClockStream;
    std::atomic<int> FRefCount{0};
    TLiveClockStream* FParent;
    QString FID;
    TMediaStatus FStatus = msStopped;
    double FSpeedRate = 0.0;
    int64_t FPosition = 0;
    int64_t FBasePosition = 0;
    int64_t FOffset = 0;
    int64_t FLastTime_ZELNET_Sync_SendStatus_Periodically = 0;
};

class TLiveClockStream {
public:
    TLiveClockStream(TLiveClockStreamManager* Parent, int Address);
    ~TLiveClockStream();
    TLiveClockStream(const TLiveClockStream&) = delete;
    TLiveClockStream& operator=(const TLiveClockStream&) = delete;

    int Address() const { return FAddress; }
    int64_t Position() const;
    void SetPosition(int64_t Value);
    double SpeedRate() const;
    void SetSpeedRate(double Value);

    // Used by the instance-link client.
    int64_t ClientMode_ResynctoNormalSpeedTimeOut = 0;
    double ClientMode_ServerSpeedRate = 1.0;

    bool SlaveClockStream_Add(const QString& ID, TLiveClockStream_Slave*& StreamSlave);
    bool SlaveClockStream_Get(const QString& ID, TLiveClockStream_Slave*& StreamSlave);
    bool SlaveClockStream_Release(TLiveClockStream_Slave*& StreamSlave);
    int SlaveCount() const;
    // Takes the slave ID and its status fields off the front of SendStr.
    bool ZELNET_SyncLiveClockSlaves_Process(QString& SendStr);
    // Sending a slave's status is not done; answers false.
    bool ZELNET_SyncLiveClockSlaves_SendStatus(TLiveClockStream_Slave* StreamSlave);

private:
    friend class TLiveClockStream_Slave;
    int64_t TickCountMS() const;
    int64_t PositionLocked() const;

    TLiveClockStreamManager* FParentLiveClockStreamManager;
    int FAddress;
    // Guards the position, speed and status below. Kept recursive: the sync texts are processed
    // under it through the setters, and their nesting is not ruled out.
    mutable std::recursive_mutex FGetSet_CS;
    // Guards the slave streams.
    mutable std::mutex FSlaveAddRemove_CS;
    int64_t FPosition = 0;
    int64_t FTimeGetTimeDynamicBasePosition = 0;
    int64_t FTimeGetTimeOffset = 0;
    double FSpeedRate = 1.0;
    std::map<QString, std::unique_ptr<TLiveClockStream_Slave>> FSlaveClockStreamList;
};

class TLiveClockStreamManager : public ILiveClockStreamManager {
public:
    // Parent: the transport whose clock the streams run on (none: the master clock).
    explicit TLiveClockStreamManager(TGlobalMediaManager* Parent);
    ~TLiveClockStreamManager() override;

    int LiveClockStreamCount() const { return int(FLiveClockStreams.size()); }
    // None for an address out of range.
    TLiveClockStream* LiveClockStream(int Address) const;
    // Takes one "^SendLiveClockSlaveStatus°" message off the front of
    // SendStr and hands it to its slave; true when the message was recognised.
    bool ZELNET_SyncLiveClockSlaves_Process(QString& SendStr);

    int64_t TickCountMS() const;

private:
    TGlobalMediaManager* FParentGlobalMediaManager;
    std::vector<std::unique_ptr<TLiveClockStream>> FLiveClockStreams;
};

// The streams of the program's transport: an observer set by the first
// manager created and cleared when it is destroyed.
extern TLiveClockStreamManager* GlobalLiveClockStreamManager;
