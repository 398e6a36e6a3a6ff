// The message thread of the older wave units.

#include "audio/WaveDataThread.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"

#include <utility>

TWaveBlockDataThread::TWaveBlockDataThread(QString Name) : FName(std::move(Name)) {
    FThread = std::thread([this] { Execute(); });
}

TWaveBlockDataThread::~TWaveBlockDataThread() {
    {
        std::lock_guard lock(FLock);
        FTerminated = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TWaveBlockDataThread::Post(const void* Owner, std::function<void()> Work) {
    {
        std::lock_guard lock(FLock);
        FMessages.push_back({Owner, std::move(Work)});
    }
    FWake.notify_one();
}

void TWaveBlockDataThread::Purge(const void* Owner) {
    std::unique_lock lock(FLock);
    std::erase_if(FMessages, [Owner](const TMessage& M) { return M.Owner == Owner; });
    FIdle.wait(lock, [&] { return FCurrent != Owner; });
}

void TWaveBlockDataThread::Execute() {
    RegisterCurrentThreadName(FName);
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FTerminated || !FMessages.empty(); });
        if (FTerminated) break;
        TMessage m = std::move(FMessages.front());
        FMessages.pop_front();
        FCurrent = m.Owner;
        lock.unlock();
        try {
            m.Work();
        } catch (...) {
            GlobalApplicationHintText(FName + QStringLiteral(" exception: ") + ExceptionText(std::current_exception()),
                                      true);
        }
        lock.lock();
        FCurrent = nullptr;
        FIdle.notify_all();
    }
}
