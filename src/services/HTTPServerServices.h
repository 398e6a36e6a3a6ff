#pragma once
// What the web server answers to the layers below it.

#include <QString>

#include <functional>

#include "foundation/ZEL_Services.h"

// Provider: 17 web server
// Filled by: web server
struct THTTPServerServices {
    // Hands a line received from network I/O adapter Address (line ends
    // already turned into blanks) to its live channel "ZELNETAdapter" +
    // Address (unset: the line reaches no browser).
    std::function<void(int Address, const QString& Data)> AddDataToChannel_ZEL_NET_Adapter;
    // Sets the web-command text and comment of the object ID (an object
    // device's "D[address]") that web clients are offered (unset: no client
    // sees them).
    std::function<void(const QString& ID, const QString& Commands, const QString& Comment)>
        AddOrUpdateWebCommandsForObject;
    // Republishes what web clients are shown: every channel completely and
    // every object's web commands (an editor changed a command in force;
    // unset: clients see it only when the command in force changes).
    std::function<void()> ForceUpdate;
};

inline void SetHTTPServerServices(const THTTPServerServices& Services) {
    TServiceSlot<THTTPServerServices>::Set(Services);
}
inline const THTTPServerServices& HTTPServerServices() { return TServiceSlot<THTTPServerServices>::Get(); }
