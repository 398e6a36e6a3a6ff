#pragma once
// Whole regions of pages for the program's own pools, asked of the system
// directly.

#include <cstddef>

// A readable and writable region of Bytes bytes (rounded up to whole pages)
// whose pages are made present at once: a call for each megabyte of the
// region instead of a fault for each page when it is first written. Where
// the system cannot make them present ahead, they come in on first use as
// with any other memory.
// nullptr when the system has no room.
void* PlatformMapPresentRegion(std::size_t Bytes);

// Gives back a region of PlatformMapPresentRegion (the same Bytes).
void PlatformReleaseRegion(void* Region, std::size_t Bytes);
