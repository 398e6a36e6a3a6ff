#pragma once
// What the control track's manager answers to the layers below it.

#include <functional>

#include "foundation/ZEL_Services.h"

// Provider: 16 control track
struct TControlTrackServices {
    // The operator's "ignore the next area action" mark (unset: false).
    std::function<bool()> IgnoreActionNextRun;
};

inline void SetControlTrackServices(const TControlTrackServices& Services) {
    TServiceSlot<TControlTrackServices>::Set(Services);
}
inline const TControlTrackServices& ControlTrackServices() { return TServiceSlot<TControlTrackServices>::Get(); }
