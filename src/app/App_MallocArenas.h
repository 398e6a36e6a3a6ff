#pragma once
// The C library's heap arenas. The program runs about a hundred threads (the
// driver's, the decoders' and the media graph's, its own); with the library's
// default limit (eight arenas a core) nearly every one that allocates gets an
// arena of its own, and each arena keeps the pages its freed blocks leave
// between live ones. A few arenas shared by all hold the same blocks in fewer
// pages (megabytes less resident while a show plays); each thread's cache
// keeps most small allocations off the arenas' locks.

constexpr int cMallocArenas = 4;

// Sets the limit for the arenas made from now on: called at the start, before
// other threads run. False when the library refuses.
bool LimitMallocArenas(int Arenas = cMallocArenas);
