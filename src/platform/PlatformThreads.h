#pragma once
// The scheduler's view of the program's own threads.

// Gives the calling thread a lower priority (the nice value Nice, 1 to 19)
// so that it gives way to the program's other threads whenever they want the
// processor; false when the system refused.
bool PlatformLowerCurrentThreadPriority(int Nice);
