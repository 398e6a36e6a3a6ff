#pragma once
// Holds the screensaver, the display's power saving and idle sleep off while
// the show runs full screen: the desktop's screensaver service on the
// session bus (org.freedesktop.ScreenSaver Inhibit) and a "block" inhibitor
// lock for idle and sleep from the login manager on the system bus, beside
// the power watch's delay lock (PlatformPower). Where a bus or a service is
// missing that part is left out; nothing else happens.
//
// Main thread only.

#include <QString>

#include <cstdint>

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
