#pragma once
// What the PJLink projector clients answer to the layers below them.

#include <QString>

#include <functional>

#include "foundation/ZEL_Services.h"

// Provider: 16 PJLink projector clients
// Filled by: PJLink client
struct TPJLinkServices {
    // ---- Asked by the remote-command interpreter ---------------------------
    // The PJLink client window sends a command line, or a power, input or
    // mute command, to the listed or all connected clients (unset: nothing,
    // and the command logs that the PJLink client is not available).
    std::function<void(const QString& Text)> PJLink_SendData;
};

inline void SetPJLinkServices(const TPJLinkServices& Services) { TServiceSlot<TPJLinkServices>::Set(Services); }
inline const TPJLinkServices& PJLinkServices() { return TServiceSlot<TPJLinkServices>::Get(); }
