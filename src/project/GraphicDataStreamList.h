#pragma once
// What the waveform and thumbnail cache workers share: the list of their
// stream readers (keyed by file name + "[" + stream index + "]", compared
// without case), the queue of readers to build, and each reader's set of
// commands using it, all under the worker's one lock. A reader whose last
// user leaves is taken off both lists and freed by its own call.

#include <QString>

#include <map>
#include <mutex>
#include <set>

class TCustomCommand;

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
    TGraphicDataStreamList() = default;
    ~TGraphicDataStreamList() = default;

    // The reader listed or queued under Key; the caller holds FAccessCS.
    TReader* FindStream(const QString& Key) const {
        if (auto it = FStreamList.find(Key); it != FStreamList.end() && it->second) return it->second;
        if (auto todo = FStreamsToDoList.find(Key); todo != FStreamsToDoList.end()) return todo->second;
        return nullptr;
    }

    // Queues Reader for the worker's next pass (the caller wakes the worker).
    void QueueStream(TReader* Reader) {
        std::lock_guard L(FAccessCS);
        FStreamsToDoList[Reader->Identificator().toLower()] = Reader;
    }

    // A reader's users, kept by the reader and guarded by FAccessCS.
    int UsersCount(const std::set<TCustomCommand*>& Users) const {
        std::lock_guard L(FAccessCS);
        return int(Users.size());
    }
    void AddUser(std::set<TCustomCommand*>& Users, TCustomCommand* UsingCommand) {
        std::lock_guard L(FAccessCS);
        Users.insert(UsingCommand);
    }
    // True when UsingCommand was Reader's last user: Reader is then off both
    // lists and the caller frees it.
    bool RemoveUser(TReader* Reader, std::set<TCustomCommand*>& Users, TCustomCommand* UsingCommand) {
        std::lock_guard L(FAccessCS);
        Users.erase(UsingCommand);
        if (!Users.empty()) return false;
        RemoveStream(Reader);
        return true;
    }

    mutable std::recursive_mutex FAccessCS;
    std::map<QString, TReader*> FStreamList;
    std::map<QString, TReader*> FStreamsToDoList;
};
