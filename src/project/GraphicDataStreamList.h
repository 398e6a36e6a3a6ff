#pragma once
// What the waveform and thumbnail cache workers share: the list of their
// stream readers (keyed by file name + "[" + stream index + "]", compared
// without case), the queue of readers to build, and each reader's set of
// commands using it, all under the worker's one lock. A reader whose last
// user leaves is taken off both lists and freed by its own call, unless the
// worker is building it: then its build is told to stop and the worker frees
// it when the build returns. Beside the lists: the worker's thread, its
// work event (TEvent, a manual-reset event), its cache folder, and the
// status and progress it shows.

#include "foundation/Global_Log.h"
#include "project/CachedFile_Manager.h"

#include <QScopeGuard>
#include <QString>

#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>

class TCustomCommand;

template <class TManager, class TReader>
class TGraphicDataStreamReaderBase;

// Lists a cache file in Cache with its source and its size as it is now (a
// rebuilt file replaced the one listed), so that the cache's size limit
// counts it.
inline void RegisterGraphicDataCacheFile(TCachedFileAccessManager* Cache, const QString& CacheFile,
                                         const QString& Source) {
    if (!Cache) return;
    Cache->Enter_Access_CS();
    const auto leave = qScopeGuard([Cache] { Cache->Leave_Access_CS(); });
    if (const TCachedFileInfosRef entry = Cache->GetFileInfos(CacheFile, true)) entry->Update(false);
    Cache->RegisterFileAccess(CacheFile, Source, QStringLiteral("GraphicData"));
}

template <class TReader, class TEvent>
class TGraphicDataStreamList {
public:
    int StreamCount() const {
        std::lock_guard L(FAccessCS);
        return int(FStreamList.size());
    }
    // Work is queued.
    bool IsActive() const { return FWorkToDoEvent.IsSet(); }

    // Drops UsingCommand's hold on Reader (Reader is null afterwards).
    static void ReleaseStream(TReader*& Reader, TCustomCommand* UsingCommand) {
        TReader* r = Reader;
        Reader = nullptr;
        if (r) r->UsingCommand_Remove(UsingCommand);
    }

    // The worker paused by the user (PausedOrWaiting adds the transport),
    // its end with its manager, and the streams still queued.
    bool Pause() const { return FPause.load(); }
    void SetPause(bool Value) { FPause = Value; }
    bool IsDestroying() const { return FIsDestroying.load(); }
    int Info_FilesToDo() const { return FInfo_FilesToDo.load(); }

    // Takes Reader off both lists where it is the one listed under its key.
    void RemoveStream(TReader* Reader) {
        if (!Reader) return;
        std::lock_guard L(FAccessCS);
        const QString key = Reader->Identificator().toLower();
        if (auto a = FStreamList.find(key); a != FStreamList.end() && a->second == Reader) FStreamList.erase(a);
        if (auto b = FStreamsToDoList.find(key); b != FStreamsToDoList.end() && b->second == Reader)
            FStreamsToDoList.erase(b);
    }

    // The progress of the stream built.
    QString Info_ActualInfoStr() const {
        std::lock_guard L(FInfoLock);
        return FInfo_ActualInfoStr;
    }
    int64_t Info_ActualFileLength() const { return FInfo_ActualFileLength.load(); }
    int64_t Info_ActualFilePosition() const { return FInfo_ActualFilePosition.load(); }

protected:
    template <class, class>
    friend class TGraphicDataStreamReaderBase;

    TGraphicDataStreamList() = default;
    ~TGraphicDataStreamList() = default;
    TGraphicDataStreamList(const TGraphicDataStreamList&) = delete;
    TGraphicDataStreamList& operator=(const TGraphicDataStreamList&) = delete;

    // The cache folder Cache (Name, files named Prefix...): made and loaded
    // where none exists, then this worker owns it.
    void OpenCache(TCachedFileAccessManager*& Cache, const QString& Name, const QString& Prefix) {
        if (Cache) return;
        Cache = new TCachedFileAccessManager(Name, Prefix);
        Cache->Load();
        FOwnsCache = true;
    }
    // The owned cache folder is saved and freed.
    void CloseCache(TCachedFileAccessManager*& Cache) {
        if (!FOwnsCache || !Cache) return;
        Cache->Save();
        delete Cache;
        Cache = nullptr;
    }
    // The worker's start: Self becomes the program's worker Global where
    // none is, and its thread runs Execute.
    template <class TSelf>
    void StartWorker(std::atomic<TSelf*>& Global, TSelf* Self, void (TSelf::*Execute)()) {
        TSelf* none = nullptr;
        Global.compare_exchange_strong(none, Self);
        FThread = std::thread([Self, Execute] { (Self->*Execute)(); });
    }
    // The worker's end: its thread woken and joined, every reader freed
    // (LogFailure reports a failing destructor), and Global let go of Self.
    template <class TSelf, class TLog>
    void StopWorker(std::atomic<TSelf*>& Global, TSelf* Self, TLog&& LogFailure) {
        FIsDestroying = true;
        FTerminated = true;
        FWorkToDoEvent.Set();
        if (FThread.joinable()) FThread.join();
        FreeAllStreams(LogFailure);
        Global.compare_exchange_strong(Self, nullptr);
    }

    void SetInfo(const QString& Text, int64_t Position, int64_t Length) {
        std::lock_guard L(FInfoLock);
        FInfo_ActualInfoStr = Text;
        FInfo_ActualFilePosition = Position;
        FInfo_ActualFileLength = Length;
    }

    // Polls every 5 ms, at most TimeOutMS, until nothing is queued, no build
    // runs and StillToDo (under FAccessCS) answers false.
    template <class TStillToDo>
    bool WaitUntilIdle(int TimeOutMS, TStillToDo&& StillToDo) {
        const int64_t end = GlobalGetTickCount() + TimeOutMS;
        while (GlobalGetTickCount() < end) {
            {
                std::lock_guard L(FAccessCS);
                if (FStreamsToDoList.empty() && !FBusy.load() && !StillToDo()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Under FAccessCS: the reader listed or queued under Key, made by Make
    // where none is (and listed); a different reader Reader held is released
    // for UsingCommand first. The found reader is queued, Adopt(reader, made)
    // runs on it, and Reader holds it. The caller wakes the worker.
    template <class TMake, class TAdopt>
    void ListAndQueueStream(TReader*& Reader, const QString& Key, TCustomCommand* UsingCommand, TMake&& Make,
                            TAdopt&& Adopt) {
        std::lock_guard L(FAccessCS);
        TReader* found = FindStream(Key);
        if (Reader && Reader != found) {
            TReader* old = Reader;
            Reader = nullptr;
            old->UsingCommand_Remove(UsingCommand);
        }
        const bool made = !found;
        if (made) {
            found = Make();
            FStreamList[Key] = found;
        }
        FStreamsToDoList[Key] = found;
        Adopt(found, made);
        Reader = found;
    }

    // The worker's pass, under FAccessCS: BeforeTake runs, then the first
    // queued reader is taken off the queue (kept listed), marked as built and
    // answered; with none queued (or the worker ending) the work event is
    // reset, the info text cleared, and null answered. CountsTaken: the
    // count of streams to do includes the one taken.
    template <class TBefore>
    TReader* TakeNextStream(bool CountsTaken, TBefore&& BeforeTake) {
        std::lock_guard L(FAccessCS);
        BeforeTake();
        FInfo_FilesToDo = int(FStreamsToDoList.size());
        if (FStreamsToDoList.empty() || FTerminated.load()) {
            FWorkToDoEvent.Reset();
            std::lock_guard I(FInfoLock);
            FInfo_ActualInfoStr.clear();
            return nullptr;
        }
        auto it = FStreamsToDoList.begin();
        TReader* r = it->second;
        FStreamList[it->first] = r;
        FStreamsToDoList.erase(it);
        if (!CountsTaken) FInfo_FilesToDo = int(FStreamsToDoList.size());
        FBusy = true;
        BeginWorkOn(r);
        return r;
    }
    // Builds the taken reader through Build (an exception is logged through
    // LogFailure), then frees it if its last user left meanwhile.
    template <class TBuild, class TLog>
    void BuildStream(TReader* Reader, TBuild&& Build, TLog&& LogFailure) {
        try {
            Build();
        } catch (const std::exception& E) {
            LogFailure(E);
        }
        EndWorkOn(Reader);
        FBusy = false;
    }

    // Frees every reader still listed or queued (their destructors unlist
    // them); a reader's failing destructor is reported through LogFailure
    // and the reader dropped from the list.
    template <class TLog>
    void FreeAllStreams(TLog&& LogFailure) {
        for (;;) {
            TReader* r = nullptr;
            {
                std::lock_guard L(FAccessCS);
                // Readers queued without a user (rebuilds from the settings)
                // are listed too.
                for (const auto& [key, reader] : FStreamsToDoList) FStreamList.emplace(key, reader);
                FStreamsToDoList.clear();
                if (FStreamList.empty()) break;
                r = FStreamList.begin()->second;
                if (!r || r->FIsDestroying) {
                    FStreamList.erase(FStreamList.begin());
                    continue;
                }
            }
            try {
                delete r;
            } catch (const std::exception& E) {
                LogFailure(E);
                std::lock_guard L(FAccessCS);
                if (!FStreamList.empty() && FStreamList.begin()->second == r) FStreamList.erase(FStreamList.begin());
            }
        }
    }

    // The reader listed or queued under Key; the caller holds FAccessCS.
    TReader* FindStream(const QString& Key) const {
        if (auto it = FStreamList.find(Key); it != FStreamList.end() && it->second) return it->second;
        if (auto todo = FStreamsToDoList.find(Key); todo != FStreamsToDoList.end()) return todo->second;
        return nullptr;
    }

    // The worker marks the reader it takes off the queue; the caller holds
    // FAccessCS, so a user leaving at the same time sees the mark.
    void BeginWorkOn(TReader* Reader) { FWorkingReader = Reader; }
    // The build of Reader returned: a reader whose last user left meanwhile
    // is freed now.
    void EndWorkOn(TReader* Reader) {
        bool orphaned = false;
        {
            std::lock_guard L(FAccessCS);
            FWorkingReader = nullptr;
            orphaned = Reader->FFreeAfterWork;
        }
        if (orphaned) delete Reader;
    }

    // Queues Reader for the worker's next pass (the caller wakes the worker).
    void QueueStream(TReader* Reader) {
        std::lock_guard L(FAccessCS);
        FStreamsToDoList[Reader->Identificator().toLower()] = Reader;
    }

    // Guards the stream list and the to-do list.
    // Kept recursive: readers are freed and unlisted while it is held by FreeAllStreams' callers,
    // and a reader's destructor taking it (RemoveStream) inside that is not ruled out.
    mutable std::recursive_mutex FAccessCS;
    std::map<QString, TReader*> FStreamList;
    std::map<QString, TReader*> FStreamsToDoList;
    TReader* FWorkingReader = nullptr;

    // The worker's thread; FWorkToDoEvent is set by new work and by the
    // worker's end, FBusy while a build runs.
    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    mutable TEvent FWorkToDoEvent{false};
    std::atomic<bool> FBusy{false};
    bool FOwnsCache = false;
    std::atomic<bool> FIsDestroying{false};
    std::atomic<bool> FPause{false};
    // Guards FInfo_ActualInfoStr.
    mutable std::mutex FInfoLock;
    QString FInfo_ActualInfoStr;
    std::atomic<int> FInfo_FilesToDo{0};
    std::atomic<int64_t> FInfo_ActualFileLength{0};
    std::atomic<int64_t> FInfo_ActualFilePosition{0};
};

// What a worker's stream reader (TReader, listed by TManager) shares: its
// source, its key, its state flags and the commands using it.
template <class TManager, class TReader>
class TGraphicDataStreamReaderBase {
public:
    const QString& FileName() const { return FFileName; }
    int StreamIndex() const { return FUsedStreamIndex; }
    const QString& Identificator() const { return FFileNameIdentificator; }
    bool DataAvailable() const { return FGraphicDataAvailable.load(); }
    bool DataReady() const { return FGraphicDataReady.load(); }
    QString GraphicDataFileName() const {
        std::lock_guard L(FAccessCS);
        return FGraphicDataFileName;
    }

    int UsingCommandsCount() const {
        if (!FParentManager) return int(FUsingCommands.size());
        std::lock_guard L(FParentManager->FAccessCS);
        return int(FUsingCommands.size());
    }
    void UsingCommand_Add(TCustomCommand* UsingCommand) {
        if (!FParentManager) return;
        std::lock_guard L(FParentManager->FAccessCS);
        FUsingCommands.insert(UsingCommand);
    }
    // Removing the last user frees the reader.
    void UsingCommand_Remove(TCustomCommand* UsingCommand) {
        if (!FParentManager) return;
        TReader* self = static_cast<TReader*>(this);
        bool last = false;
        {
            std::lock_guard L(FParentManager->FAccessCS);
            FUsingCommands.erase(UsingCommand);
            last = FUsingCommands.empty();
            if (last) {
                FParentManager->RemoveStream(self);
                if (FParentManager->FWorkingReader == self) {
                    // Freeing it now would pull it from under the build.
                    FIsDestroying = true;
                    FFreeAfterWork = true;
                    last = false;
                }
            }
        }
        if (last) delete self;
    }

    // Builds at the worker's next pass; with Refresh the file is built anew.
    void ForceCreate(bool Refresh) {
        FForcedCreationNextTime = true;
        if (Refresh) FForcedRefreshNextTime = true;
        if (!FParentManager) return;
        FParentManager->QueueStream(static_cast<TReader*>(this));
        FParentManager->FWorkToDoEvent.Set();
    }

protected:
    template <class, class>
    friend class TGraphicDataStreamList;

    TGraphicDataStreamReaderBase(TManager* Manager, const QString& FileName, const QString& Identificator,
                                 int UsedStreamIndex)
        : FParentManager(Manager),
          FFileName(FileName),
          FFileNameIdentificator(Identificator),
          FUsedStreamIndex(UsedStreamIndex) {}
    ~TGraphicDataStreamReaderBase() = default;
    TGraphicDataStreamReaderBase(const TGraphicDataStreamReaderBase&) = delete;
    TGraphicDataStreamReaderBase& operator=(const TGraphicDataStreamReaderBase&) = delete;

    TManager* FParentManager;
    QString FFileName;
    QString FFileNameIdentificator;
    int FUsedStreamIndex;
    // Guards the reader's file and stream index while it reads.
    // Kept recursive: a read under it calls the stream's own helpers, whose nesting is not ruled out.
    mutable std::recursive_mutex FAccessCS;
    std::atomic<bool> FIsDestroying{false};
    bool FFreeAfterWork = false;  // under the manager's FAccessCS
    std::atomic<bool> FGraphicDataAvailable{false};
    std::atomic<bool> FGraphicDataReady{false};
    QString FGraphicDataFileName;
    std::set<TCustomCommand*> FUsingCommands;
    std::atomic<bool> FForcedCreationNextTime{false};
    std::atomic<bool> FForcedRefreshNextTime{false};
};
