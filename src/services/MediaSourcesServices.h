#pragma once
// What the media sources (the streaming-media manager) answer to the layers
// below them.

#include <functional>

#include "foundation/ZEL_Services.h"

// Provider: 13 media sources
struct TMediaSourcesServices {
    // Frees the streaming-media objects their commands released; FreeAll
    // frees every data object still listed, at shutdown (unset: nothing
    // freed).
    std::function<void(bool FreeAll)> FreeReleasedStreamingMediaObjects;
};

inline void SetMediaSourcesServices(const TMediaSourcesServices& Services) {
    TServiceSlot<TMediaSourcesServices>::Set(Services);
}
inline const TMediaSourcesServices& MediaSourcesServices() { return TServiceSlot<TMediaSourcesServices>::Get(); }
