#pragma once
// What the network I/O adapters answer to the layers below them.

#include <functional>

#include "foundation/ZEL_Services.h"

// Provider: 17 network I/O adapters
struct TLanAdapterServices {
    // The adapter manager: freed in the main window's ordered shutdown
    // (unset: the step is logged and skipped).
    std::function<void()> ReleaseNETAdapterManager;
};

inline void SetLanAdapterServices(const TLanAdapterServices& Services) {
    TServiceSlot<TLanAdapterServices>::Set(Services);
}
inline const TLanAdapterServices& LanAdapterServices() { return TServiceSlot<TLanAdapterServices>::Get(); }
