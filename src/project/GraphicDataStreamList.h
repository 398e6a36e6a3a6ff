#pragma once
// What the waveform and thumbnail cache workers share: the list of their
// stream readers (keyed by file name + "[" + stream index + "]", compared
// without case), the queue of readers to build, and each reader's set of
// commands using it, all under the worker's one lock. A reader whose last
// user leaves is taken off both lists and freed by its own call, unless the
// worker is building it: then its build is told to stop and the worker frees
// it when the build returns.

#include <QString>

#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <set>

class TCustomCommand;

template <class TManager, class TReader>
class TGraphicDataStreamReaderBase;

template <class TReader>
class TGraphicDataStreamList {
public:
    int StreamCount() const {
        std::lock_guard L(FAccessCS);
        return int(FStreamList.size());
    }

    // Drops UsingCommand's hold on Reader (Reader is null afterwards).
    static void ReleaseStream(TReader*& Reader, TCustomCommand* UsingCommand) {
        TReader* r = Reader;
        Reader = nullptr;
        if (r) r->UsingCommand_Remove(UsingCommand);
    }

    // Takes Reader off both lists where it is the one listed under its key.
    void RemoveStream(TReader* Reader) {
        if (!Reader) return;
        std::lock_guard L(FAccessCS);
        const QString key = Reader->Identificator().toLower();
        if (auto a = FStreamList.find(key); a != FStreamList.end() && a->second == Reader) FStreamList.erase(a);
        if (auto b = FStreamsToDoList.find(key); b != FStreamsToDoList.end() && b->second == Reader)
            FStreamsToDoList.erase(b);
    }

protected:
    template <class, class>
    friend class TGraphicDataStreamReaderBase;

    TGraphicDataStreamList() = default;
    ~TGraphicDataStreamList() = default;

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

protected:
    template <class>
    friend class TGraphicDataStreamList;

    TGraphicDataStreamReaderBase(TManager* Manager, const QString& FileName, const QString& Identificator,
                                 int UsedStreamIndex)
        : FParentManager(Manager),
          FFileName(FileName),
          FFileNameIdentificator(Identificator),
          FUsedStreamIndex(UsedStreamIndex) {}
    ~TGraphicDataStreamReaderBase() = default;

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
