#pragma once
// Process priority classes and thread priorities of the transport.
//
// The priority class is the program's own state: playback asks for the high
// class and a stopped transport for the idle class, but the process itself is
// never re-niced for it (an idle-class process would starve the renderer and
// the audio threads on a desktop scheduler).

#include <cstdint>

constexpr int NORMAL_PRIORITY_CLASS = 0x20;
constexpr int IDLE_PRIORITY_CLASS = 0x40;
constexpr int HIGH_PRIORITY_CLASS = 0x80;
constexpr int REALTIME_PRIORITY_CLASS = 0x100;

// The current class; NORMAL_PRIORITY_CLASS at program start.
int GetProcessPriorityClass();
// Stores one of the four classes above; false for any other value.
bool SetProcessPriorityClass(int PriorityClass);

enum TMediaThreadPriority { mtpNormal, mtpAboveNormal };

// Asks the scheduler for the calling thread's priority (nice 0 or -1). Raising
// needs a privilege the program usually lacks; the request is then left as it
// is, since playback works at normal priority too.
void SetCurrentThreadPriority(TMediaThreadPriority Priority);
