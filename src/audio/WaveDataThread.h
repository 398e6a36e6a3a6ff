#pragma once
// The message thread of the older wave units (waveOut player, recorder): one
// thread per unit hands the blocks their devices gave back to their owners.
// It sleeps until a block comes back.

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TWaveBlockDataThread {
public:
    // Name: the thread's name in the program's list.
    explicit TWaveBlockDataThread(QString Name);
    ~TWaveBlockDataThread();
    TWaveBlockDataThread(const TWaveBlockDataThread&) = delete;
    TWaveBlockDataThread& operator=(const TWaveBlockDataThread&) = delete;

    // Runs Work for Owner on the thread, in the order posted.
    void Post(const void* Owner, std::function<void()> Work);
    // Drops Owner's messages and waits for one of them in progress.
    void Purge(const void* Owner);

private:
    struct TMessage {
        const void* Owner;
        std::function<void()> Work;
    };
    void Execute();

    QString FName;
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<TMessage> FMessages;
    const void* FCurrent = nullptr;
    bool FTerminated = false;
    std::thread FThread;
};
