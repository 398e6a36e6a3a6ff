// Libraries loaded with their own libraries first in line for their symbols
// (RTLD_DEEPBIND) bind their references to themselves at once instead of
// after a walk along the program's hundred-odd libraries.
#pragma once

// Whether this process can load libraries so: not under a sanitizer's run
// time (which refuses such loading) and not in a secure-execution process.
bool PlatformDeepBindPossible();
