#pragma once
// The list of audio stream readers of one wave mixer, keyed by command GUID,
// and the thread that frees readers no longer wanted (freeing waits for a
// reader's thread, so it never runs in a block fill).
//
// The wave commands' update pass (on the mixer's thread) calls
// AddOrForceUpdateStream for every command that may sound near the play
// position, then CheckUpdateStreamTimeAndRemoveNonNeededStreams with the
// same stamp; the block fill reads the list under LockStreams.

#include "audio/AudioEvent.h"
#include "audio/AudioStreamReader.h"
#include "audio/WaveMixer_Streams.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ReusableThreads.h"

#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class TWaveMixer;

class TQMX_AudioStreamReaderManager : public IWaveMixerStreamReaderManager {
public:
    explicit TQMX_AudioStreamReaderManager(TWaveMixer* OwningWaveMixer);
    ~TQMX_AudioStreamReaderManager() override;

    // The list, for reading (the block fill) or writing; false on time-out.
    // Entry points for TWaveMixerStreamsLock, which a scope takes.
    bool LockStreams(int64_t TimeOutMS) override {
        return LockStreams(uint32_t(std::max<int64_t>(0, TimeOutMS)), false);
    }
    bool LockStreams(uint32_t WaitTime, bool LockForWriting);
    void UnlockStreams() override { UnlockStreams(false); }
    void UnlockStreams(bool LockForWriting);
    int StreamCount() const override;
    IWaveMixerStreamReader* GetStream(int Index) override { return GetReader(Index); }
    TQMX_AudioStreamReader* GetReader(int Index);
    TQMX_AudioStreamReader* FindReader(int CommandGUID);

    // The reader of a command, made or brought up to date; none when the
    // command has nothing to play (LoadIt false, no audio, shutting down).
    // A listed reader of other media data than Media (the GUID now names
    // another command) is replaced by a new one.
    TQMX_AudioStreamReader* AddOrForceUpdateStream(bool LoadIt, TQMX_AudioStreamTrackType TrackType, int Address,
                                                   int CommandGUID, TQMX_StreamingMediaDataObject* Media,
                                                   const TAudioVolumePointsFunc& VolumePoints, int64_t FadeInTime,
                                                   int64_t FadeOutTime, int64_t CurrentUpdateStreamTime);
    // Drops every reader the pass stamped Value did not confirm (all when
    // CheckPosFrom equals CheckPosTo; else only those outside the span).
    void CheckUpdateStreamTimeAndRemoveNonNeededStreams(int64_t Value, int CheckPosFrom, int CheckPosTo) override;
    void CheckUpdateStreamTimeAndRemoveNonNeededStreams64(int64_t Value, int64_t CheckPosFrom, int64_t CheckPosTo);
    // A command was deleted: its reader leaves the list now.
    void DeleteStream(int CommandGUID);
    // Media data of a command that goes: no reader reads it any more when this
    // returns (a reader being freed is waited for). Its readers stay and
    // play from their own copy until the next update pass drops them.
    void ForgetMediaData(const TQMX_StreamingMediaDataObject* Media);
    // Queues every reader; frees them here unless AddToUnloadListONLY.
    void UnloadAllStreams(bool AddToUnloadListONLY) override;
    // Readers waiting to be freed.
    int StreamsToFreeCount() const;

    TWaveMixer* OwningWaveMixer() const { return FOwningWaveMixer; }
    int64_t ReadersMade() const override { return FReadersMade.load(); }
    int64_t ReadersLoaded() const override { return FReadersLoaded.load(); }
    // A reader of the list has its media loaded (its thread tells).
    void ReaderLoaded() { FReadersLoaded.fetch_add(1); }

private:
    bool StreamsToFree_Add(TQMX_AudioStreamReader* Item);
    int StreamsToFree_FreeAll();
    void Execute();
    void Log(const QString& Text) const;

    TWaveMixer* FOwningWaveMixer;
    std::atomic<int64_t> FReadersMade{0};
    std::atomic<int64_t> FReadersLoaded{0};
    mutable TQMXMultiReadSingleWriteAccessSection FStreamsLock;
    std::map<QString, TQMX_AudioStreamReader*> FStreamList;  // key: GUID in decimal (sorted as text)
    // Guards FStreamsToFreeList.
    mutable std::mutex FStreamsToFreeLock;
    std::vector<TQMX_AudioStreamReader*> FStreamsToFreeList;
    // Held while readers taken from FStreamsToFreeList are freed.
    std::mutex FFreeingLock;
    // Guards FStreamsToFreeSignal; FWake waits on it.
    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FStreamsToFreeSignal = false;
    std::atomic<bool> FTerminated{false};
    TAudioEvent FExecuteFinishedEvent{false};
    TReusableJob FThread;
};

// The manager of the main wave mixer (none until one is made).
extern std::atomic<TQMX_AudioStreamReaderManager*> GlobalAudioStreamReaderManager;
