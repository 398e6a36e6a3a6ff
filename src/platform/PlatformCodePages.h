#pragma once
// The program's start-up and each burst of shader and pipeline compiles run
// through far more code than a show does afterwards: the shader compilers
// (the renderer tools' and the driver's, tens of megabytes), the project's
// loading, the windows' building. Every page of it stays mapped, and so
// resident, for the rest of the run. Those pages are the files' own (read-only
// segments of the program and its libraries, never written): taken out of
// the process's page tables they stay in the system's page cache, and a
// page used again comes back on its first access without reading the disk.
// Writable segments (and the relocated read-only data inside them), shared
// mappings, heap and device memory are never touched.

#include <chrono>
#include <cstddef>

// Unmaps the pages of the read-only segments of every loaded object (the
// program, its libraries, those opened later); an object whose code was
// relocated in place (text relocations) is left out, as is the kernel's own
// shared object. Answers the bytes of the ranges given back (mapped or not).
std::size_t PlatformReleaseFileCodePages();

// Tells that code used now and then ran (a shader or pipeline compile): once
// such calls have stopped for the trimmer's quiet time, the pages are given
// back (PlatformReleaseFileCodePages). Cheap; any thread.
void PlatformNoteCodeBurst();

// Starts the thread that gives the pages back Quiet after the last burst
// (a first burst is noted at the start). It waits without waking otherwise.
// A second start while it runs changes nothing.
void PlatformStartCodePageTrimmer(std::chrono::milliseconds Quiet);

// Ends the thread (at once: a wait in progress is cut short).
void PlatformStopCodePageTrimmer();

// How often the trimmer gave the pages back since the process started.
int PlatformCodePageReleases();
