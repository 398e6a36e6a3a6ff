#pragma once
// What the network I/O adapters answer to the layers below them.

#include <QByteArray>

#include <functional>

#include "foundation/ZEL_Services.h"

// Provider: 17 network I/O adapters
// Filled by: network adapters
struct TLanAdapterServices {
    // The adapter manager: freed in the main window's ordered shutdown
    // (unset: the step is logged and skipped).
    std::function<void()> ReleaseNETAdapterManager;

    // ---- Asked by the remote-command interpreter ---------------------------
    // The adapter manager's adapters: their count (unset: 0), whether one is
    // active (unset: false), and one line (8-bit text) sent through one
    // (unset: nothing; a command needs all three).
    std::function<int()> LanAdapterCount;
    std::function<bool(int Index)> LanAdapterActive;
    std::function<void(int Index, const QByteArray& Line)> LanAdapterSendStr;
};

inline void SetLanAdapterServices(const TLanAdapterServices& Services) {
    TServiceSlot<TLanAdapterServices>::Set(Services);
}
inline const TLanAdapterServices& LanAdapterServices() { return TServiceSlot<TLanAdapterServices>::Get(); }
