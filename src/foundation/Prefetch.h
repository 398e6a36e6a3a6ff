#pragma once
// Asks the processor ahead for the cache lines of [At, At + Bytes): a walk
// over objects that are mostly not in the cache fetches those a few places
// ahead while it works on the current one. A hint only: nothing is read,
// and a null At asks for nothing.

#include <cstddef>

inline void PrefetchBytes(const void* At, std::size_t Bytes) {
    if (!At) return;
    const char* Line = static_cast<const char*>(At);
    for (std::size_t Offset = 0; Offset < Bytes; Offset += 64) __builtin_prefetch(Line + Offset);
}
