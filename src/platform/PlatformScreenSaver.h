#pragma once
// Holds the screensaver, the display's power saving and idle sleep off while
// the show runs full screen: the desktop's screensaver service on the
// session bus (org.freedesktop.ScreenSaver Inhibit) and a "block" inhibitor
// lock for idle and sleep from the login manager on the system bus, beside
// the power watch's delay lock (PlatformPower). Where a bus or a service is
// missing that part is left out; nothing else happens.
//
// One thread at a time (TScreenSaverHoldKeeper below carries the calls
// out on a thread of its own).

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class TScreenSaverInhibitor {
public:
    TScreenSaverInhibitor() = default;
    ~TScreenSaverInhibitor();
    TScreenSaverInhibitor(const TScreenSaverInhibitor&) = delete;
    TScreenSaverInhibitor& operator=(const TScreenSaverInhibitor&) = delete;

    // Asks both services; true when at least one holds now. Reason is shown
    // by the desktop.
    bool Hold(const QString& Reason);
    // Gives back what Hold took.
    void Release();
    bool Holding() const { return FHolding; }
    bool HoldsScreenSaverCookie() const { return FScreenSaverCookie != 0; }
    bool HoldsIdleLock() const { return FIdleLockFd >= 0; }

private:
    bool FHolding = false;
    uint32_t FScreenSaverCookie = 0;
    int FIdleLockFd = -1;
};

// The hold as a wish that a thread of its own carries out: the bus calls
// (each may block up to a second, the first one also starts the bus
// machinery) never hold up the caller. The worker follows the latest wish in
// order; Holding() tells what it holds now. The worker is started with the
// first wish and ends with the object, giving back what it holds.
class TScreenSaverHoldKeeper {
public:
    // NoService is called on the worker when a hold found no service.
    explicit TScreenSaverHoldKeeper(std::function<void()> NoService = {});
    ~TScreenSaverHoldKeeper();
    TScreenSaverHoldKeeper(const TScreenSaverHoldKeeper&) = delete;
    TScreenSaverHoldKeeper& operator=(const TScreenSaverHoldKeeper&) = delete;

    void Want(bool Hold, const QString& Reason);
    bool Holding() const { return FHolding.load(); }
    // The worker has carried out every wish so far (or MS passed).
    bool WaitSettled(int MS);

private:
    void Run();

    std::function<void()> FNoService;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FWanted = false;
    QString FReason;
    uint64_t FWishes = 0;
    uint64_t FDone = 0;
    bool FStop = false;
    std::atomic<bool> FHolding{false};
    std::thread FWorker;
};
