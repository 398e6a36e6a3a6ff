#pragma once
// The scheduler's view of the program's own threads.

// Gives the calling thread a lower priority (the nice value Nice, 1 to 19)
// so that it gives way to the program's other threads whenever they want the
// processor; false when the system refused.
bool PlatformLowerCurrentThreadPriority(int Nice);

// Sets the calling thread's nice value (-20 most favoured .. 19 least);
// false when the system refused.
bool PlatformSetCurrentThreadNice(int Nice);

// Whether the calling thread may take the nice value Nice from any less
// favourable one (the nice limit or the right to raise priorities); moving
// to a less favourable value is always allowed, coming back needs this.
bool PlatformCurrentThreadMayTakeNice(int Nice);

// The calling thread's nice value.
int PlatformCurrentThreadNice();
