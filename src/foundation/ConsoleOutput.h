#pragma once
// The program's console (standard error), written by a thread of its own: a
// console that stops taking lines (a pipe nobody reads, a suspended
// terminal) holds only that thread, never the caller. While more than
// ConsoleQueueLimitBytes wait, further lines are dropped and counted; the
// count is written as a line of its own once the console takes lines again.
// Any thread.

#include <QByteArray>

#include <cstddef>

inline constexpr size_t ConsoleQueueLimitBytes = 4 * 1024 * 1024;

// Queues Line (without its line end) for the console.
void ConsoleWriteLine(const QByteArray& Line);
// Waits until the queued lines are written, at most TimeOutMS; answers
// whether the queue is empty. Also runs at the process's normal exit, with a
// limit of 2 s, so the last lines of a stop reach the console.
bool ConsoleFlush(int TimeOutMS);
// Lines dropped so far because the console did not take them.
size_t ConsoleDroppedLines();
