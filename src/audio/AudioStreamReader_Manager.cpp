/*
 * Keeps a map of audio stream readers and hands the ones no longer wanted to a thread that frees
 * them. The update pass makes, refreshes or marks a reader, and a later sweep takes stale ones out
 * of the map under the write lock. A reader leaving the map goes to a second list once that lock
 * is released, and a signal then wakes the thread, which takes over the whole list at once.
 * FFreeingLock is taken before the list locks, so forgetting media data and freeing readers cannot
 * overlap.
 */
#include "audio/AudioStreamReader_Manager.h"

#include "audio/WaveMixer.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "media/QMX_StreamingMediaDataObject.h"

#include <algorithm>

std::atomic<TQMX_AudioStreamReaderManager*> GlobalAudioStreamReaderManager{nullptr};

TQMX_AudioStreamReaderManager::TQMX_AudioStreamReaderManager(TWaveMixer* OwningWaveMixer)
    : FOwningWaveMixer(OwningWaveMixer) {
    TQMX_AudioStreamReaderManager* none = nullptr;
    // The exchange succeeds while the global pointer is still null, so the first manager made with
    // a mixer keeps the place and later ones leave it alone. A manager without a mixer never
    // registers.
    if (OwningWaveMixer) GlobalAudioStreamReaderManager.compare_exchange_strong(none, this);
    // A thread of the program's set: at the start-up one waits ready for it.
    FThread = ReusableThreads().Start([this] { Execute(); });
}

// Ends the thread first, then frees on the calling thread whatever is still listed or queued. The
// wake-up is repeated at 100 ms steps until Execute reports its end; without the signal its wait
// could last up to 10 s.
TQMX_AudioStreamReaderManager::~TQMX_AudioStreamReaderManager() {
    FTerminated = true;
    while (!FExecuteFinishedEvent.IsSet()) {
        {
            std::lock_guard L(FWakeLock);
            FStreamsToFreeSignal = true;
        }
        FWake.notify_all();
        FExecuteFinishedEvent.Wait(100);
    }
    if (FThread.Joinable()) FThread.Join();
    UnloadAllStreams(false);
    TQMX_AudioStreamReaderManager* self = this;
    // Clears the global pointer only if it names this manager; another registered manager stays in
    // place.
    GlobalAudioStreamReaderManager.compare_exchange_strong(self, nullptr);
}

void TQMX_AudioStreamReaderManager::Log(const QString& Text) const {
    GlobalApplicationHintText(Text, true, QStringLiteral("ZEL Audiostream-Manager"));
}

bool TQMX_AudioStreamReaderManager::LockStreams(uint32_t WaitTime, bool LockForWriting) {
    // UnlockStreams must be called with the same LockForWriting value, because reading and writing
    // are left by different calls.
    return LockForWriting ? FStreamsLock.EnterForWriting(WaitTime) : FStreamsLock.Enter(WaitTime);
}

void TQMX_AudioStreamReaderManager::UnlockStreams(bool LockForWriting) {
    if (LockForWriting)
        FStreamsLock.LeaveFromWriting();
    else
        FStreamsLock.Leave();
}

int TQMX_AudioStreamReaderManager::StreamCount() const {
    const TQMXReadAccessGuard read(FStreamsLock);
    return int(FStreamList.size());
}

TQMX_AudioStreamReader* TQMX_AudioStreamReaderManager::GetReader(int Index) {
    const TQMXReadAccessGuard read(FStreamsLock);
    if (Index < 0 || Index >= int(FStreamList.size())) return nullptr;
    // The index follows the text order of the keys, so GUID 10 comes before GUID 9, and it shifts
    // when a reader enters or leaves the map.
    return std::next(FStreamList.begin(), Index)->second;
}

TQMX_AudioStreamReader* TQMX_AudioStreamReaderManager::FindReader(int CommandGUID) {
    const QString key = QString::number(CommandGUID);
    const TQMXReadAccessGuard read(FStreamsLock);
    const auto it = FStreamList.find(key);
    return it == FStreamList.end() ? nullptr : it->second;
}

TQMX_AudioStreamReader* TQMX_AudioStreamReaderManager::AddOrForceUpdateStream(
    bool LoadIt, TQMX_AudioStreamTrackType TrackType, int Address, int CommandGUID,
    TQMX_StreamingMediaDataObject* Media, const TAudioVolumePointsFunc& VolumePoints, int64_t FadeInTime,
    int64_t FadeOutTime, int64_t CurrentUpdateStreamTime) {
    // Shutting down turns the call into a release request: LoadIt becomes false and the branch
    // below marks a listed reader.
    if (ApplicationIsShuttingDown.load() || FTerminated.load() || (FOwningWaveMixer && FOwningWaveMixer->Terminated()))
        LoadIt = false;
    const QString key = QString::number(CommandGUID);
    // Media is tested before it is used, so a null Media ends here as nothing to play.
    LoadIt = LoadIt && Media && !Media->SourceName().isEmpty() && Media->StreamAudio() &&
             Media->AudioSourceIndex() >= 0 && Media->MediaInformator() &&
             Media->MediaInformator()->AudioStreamCount() > 0;
    if (!LoadIt) {
        const TQMXReadAccessGuard read(FStreamsLock);
        const auto it = FStreamList.find(key);
        // The reader is only marked; the map does not change, so the read lock is enough. The next
        // sweep takes it out.
        if (it != FStreamList.end() && it->second) it->second->FToBeReleased = true;
        return nullptr;
    }
    TQMXReadAccessGuard read(FStreamsLock);
    const auto it = FStreamList.find(key);
    // A reader serves the media data of the command it was made for. GUIDs
    // are numbered per project: after a close and an open (or with another
    // project's tab) the GUID may name another command, whose data the old
    // reader never takes over (its own were forgotten with its command). It
    // is replaced below instead of playing the old command's sound.
    const bool otherCommand =
        it != FStreamList.end() && it->second && it->second->AssignedStreamingMediaDataObject() != Media;
    if (it != FStreamList.end() && it->second && !otherCommand) {
        TQMX_AudioStreamReader* r = it->second;
        r->SetVolumePoints(VolumePoints);
        r->FFadeInTime = FadeInTime;
        r->FFadeOutTime = FadeOutTime;
        r->FAssignedTrackType = TrackType;
        r->FAssignedAddress = Address;
        TQMX_StreamingMediaDataObject* own = r->OwnMediaData();
        // A reader whose load failed is woken too when its source changed
        // on disk: a fixed file plays again.
        if (own && (!own->SameDataAs(Media, false, false, true, true) ||
                    (r->LoadingFailed() && Media->CheckForChangedSourceIDString()) ||
                    (r->LoadingFailed() && own->CheckForChangedSourceIDString())))
            r->TriggerUpdateStreamingMediaDataObject();
        // This stamp carries the reader through the sweep that gets the same value, unless it is
        // marked for release or its own audio source index is negative.
        r->FAssignedUpdateStreamTime = CurrentUpdateStreamTime;
        return r;
    }
    // The read lock goes before the write lock is taken below. The new reader is constructed with
    // neither held, so a block fill does not wait for the constructor.
    read.Unlock();
    if (otherCommand)
        Log("AudioStreamReaderManager.AddOrForceUpdateStream(CmdGUID[" + key +
            "]): the listed reader plays another command's media, replaced");
    try {
        auto* r = new TQMX_AudioStreamReader(this, TrackType, Address, CommandGUID, Media, false, QString(), 0);
        r->SetVolumePoints(VolumePoints);
        r->FFadeInTime = FadeInTime;
        r->FFadeOutTime = FadeOutTime;
        r->FAssignedUpdateStreamTime = CurrentUpdateStreamTime;
        TQMX_AudioStreamReader* old = nullptr;
        {
            const TQMXWriteAccessGuard write(FStreamsLock);
            // For a new key the map creates a null slot, so old stays null. For a replaced reader
            // old is the previous one, and readers of the list see either the old or the new
            // entry, never a gap.
            TQMX_AudioStreamReader*& slot = FStreamList[key];
            old = slot;
            slot = r;
            FReadersMade.fetch_add(1);
        }
        if (old) StreamsToFree_Add(old);
        Log("AudioStreamReaderManager.AddOrForceUpdateStream(CmdGUID[" + key + "])");
        return r;
    } catch (const std::exception& E) {
        Log("AudioStreamReaderManager.AddOrForceUpdateStream(CmdGUID[" + key + "]) exception: " + E.what());
        return nullptr;
    }
}

void TQMX_AudioStreamReaderManager::CheckUpdateStreamTimeAndRemoveNonNeededStreams(int64_t Value, int CheckPosFrom,
                                                                                   int CheckPosTo) {
    CheckUpdateStreamTimeAndRemoveNonNeededStreams64(Value, CheckPosFrom, CheckPosTo);
}

void TQMX_AudioStreamReaderManager::CheckUpdateStreamTimeAndRemoveNonNeededStreams64(int64_t Value,
                                                                                     int64_t CheckPosFrom,
                                                                                     int64_t CheckPosTo) {
    // During shutdown the map is left as it is; the destructor empties it through
    // UnloadAllStreams.
    if (ApplicationIsShuttingDown.load()) return;
    std::vector<TQMX_AudioStreamReader*> dropped;
    TQMXWriteAccessGuard write(FStreamsLock);
    try {
        for (auto it = FStreamList.begin(); it != FStreamList.end();) {
            TQMX_AudioStreamReader* r = it->second;
            bool drop = !r || r->FToBeReleased.load();
            if (!drop && r->OwnMediaData() && r->OwnMediaData()->AudioSourceIndex() < 0) drop = true;
            if (!drop && r->FAssignedUpdateStreamTime.load() != Value) {
                TQMX_StreamingMediaDataObject* m = r->OwnMediaData();
                // A reader with another stamp survives if its media touches the span. With a span
                // of 100 to 200, media at 150 to 300 stays and media at 250 to 300 goes; media
                // ending exactly at 100 stays.
                drop = CheckPosFrom == CheckPosTo || !m || m->EndPos() < CheckPosFrom || m->StartPos() > CheckPosTo;
            }
            if (drop) {
                // The pointer is saved before the entry is erased. Because dropped lives outside
                // the try block, readers already taken out are still queued after an exception.
                if (r) dropped.push_back(r);
                it = FStreamList.erase(it);
            } else {
                ++it;
            }
        }
    } catch (const std::exception& E) {
        Log(QString("TQMX_AudioStreamReaderManager.CheckUpdateStreamTimeAndRemoveNonNeededStreams() exception: ") +
            E.what());
    }
    write.Unlock();
    for (auto* r : dropped) StreamsToFree_Add(r);
}

void TQMX_AudioStreamReaderManager::DeleteStream(int CommandGUID) {
    TQMX_AudioStreamReader* r = nullptr;
    {
        const TQMXWriteAccessGuard write(FStreamsLock);
        const auto it = FStreamList.find(QString::number(CommandGUID));
        if (it != FStreamList.end()) {
            r = it->second;
            FStreamList.erase(it);
        }
    }
    // With an unknown GUID r is still null, which StreamsToFree_Add ignores.
    StreamsToFree_Add(r);
}

void TQMX_AudioStreamReaderManager::UnloadAllStreams(bool AddToUnloadListONLY) {
    std::vector<TQMX_AudioStreamReader*> all;
    {
        const TQMXWriteAccessGuard write(FStreamsLock);
        for (auto it = FStreamList.rbegin(); it != FStreamList.rend(); ++it) all.push_back(it->second);
        FStreamList.clear();
    }
    for (auto* r : all) StreamsToFree_Add(r);
    if (!AddToUnloadListONLY) StreamsToFree_FreeAll();
}

int TQMX_AudioStreamReaderManager::StreamsToFreeCount() const {
    std::lock_guard L(FStreamsToFreeLock);
    return int(FStreamsToFreeList.size());
}

// Queues a reader once and wakes the thread. A second entry would lead to a second deletion, so a
// duplicate is refused with false, though the thread is signalled all the same. The two locks are
// taken one after the other, never nested.
bool TQMX_AudioStreamReaderManager::StreamsToFree_Add(TQMX_AudioStreamReader* Item) {
    if (!Item) return false;
    bool added = false;
    {
        std::lock_guard L(FStreamsToFreeLock);
        if (std::find(FStreamsToFreeList.begin(), FStreamsToFreeList.end(), Item) == FStreamsToFreeList.end()) {
            FStreamsToFreeList.push_back(Item);
            added = true;
        }
    }
    {
        std::lock_guard L(FWakeLock);
        FStreamsToFreeSignal = true;
    }
    FWake.notify_all();
    return added;
}

void TQMX_AudioStreamReaderManager::ForgetMediaData(const TQMX_StreamingMediaDataObject* Media) {
    if (!Media) return;
    std::lock_guard Freeing(FFreeingLock);
    std::vector<TQMX_AudioStreamReader*> readers;
    {
        const TQMXReadAccessGuard read(FStreamsLock);
        // The map is read before the queue, so a reader moved in between may be collected twice.
        // The second visit finds its media already cleared and skips it.
        for (const auto& [key, r] : FStreamList) readers.push_back(r);
    }
    {
        std::lock_guard L(FStreamsToFreeLock);
        readers.insert(readers.end(), FStreamsToFreeList.begin(), FStreamsToFreeList.end());
    }
    // None of them is freed while FFreeingLock is held; the reader's own lock
    // waits for a load that reads the media data now.
    for (TQMX_AudioStreamReader* r : readers) {
        if (!r || r->AssignedStreamingMediaDataObject() != Media) continue;
        r->AssignedStreamingMediaDataObject_Lock();
        // Tested again under the reader's lock, because the assignment may have changed while
        // waiting for it. The first test spares waiting on readers of other media.
        if (r->AssignedStreamingMediaDataObject() == Media) r->SetAssignedStreamingMediaDataObject(nullptr);
        r->AssignedStreamingMediaDataObject_UnLock();
    }
}

int TQMX_AudioStreamReaderManager::StreamsToFree_FreeAll() {
    std::lock_guard Freeing(FFreeingLock);
    std::vector<TQMX_AudioStreamReader*> mine;
    {
        std::lock_guard L(FStreamsToFreeLock);
        // The swap empties the queue under a short lock, so others can queue readers while these
        // are being freed.
        mine.swap(FStreamsToFreeList);
    }
    // A reader whose thread is held in the media library is left running.
    std::vector<std::unique_ptr<TQMX_streamingMEDIA_Player_BaseClass>> readers;
    // Ownership passes to the unique pointers here; afterwards mine serves only for its count.
    for (TQMX_AudioStreamReader* r : mine) readers.emplace_back(r);
    TQMX_streamingMEDIA_Player_BaseClass::ReleasePlayers(std::move(readers));
    return int(mine.size());
}

void TQMX_AudioStreamReaderManager::Execute() {
    RegisterThreadName(QStringLiteral("TQMX_AudioStreamReaderManager"), 0);
    while (!FTerminated.load()) {
        bool signalled;
        {
            std::unique_lock L(FWakeLock);
            // The predicate catches a signal given before the wait began. A plain time-out gives
            // false, frees nothing and leads back to the FTerminated test.
            signalled = FWake.wait_for(L, std::chrono::milliseconds(10000), [this] { return FStreamsToFreeSignal; });
            // Reset before freeing starts, so a reader queued meanwhile sets it again and gets
            // another round.
            FStreamsToFreeSignal = false;
        }
        try {
            if (signalled && !FTerminated.load()) StreamsToFree_FreeAll();
        } catch (const std::exception& E) {
            Log(QString("TQMX_AudioStreamReaderManager.Execute) exception: ") + E.what());
        }
    }
    // Ends the destructor's wait loop, so it must come after the last use of the queue by this
    // thread.
    FExecuteFinishedEvent.Set();
}
