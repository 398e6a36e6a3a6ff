/*
 * Caps the C library's heap arenas through mallopt, refusing zero or negative limits untried.
 */
#include "app/App_MallocArenas.h"

#include <malloc.h>

bool LimitMallocArenas(int Arenas) { return Arenas > 0 && mallopt(M_ARENA_MAX, Arenas) == 1; }
