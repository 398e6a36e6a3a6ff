// The audio engine's libraries (FAudio and SDL2 under it) are not linked:
// the program starts without mapping them and their dozen dependencies (the
// window system's and the sound servers' client libraries), and opens them at
// run time. Their functions the program calls are defined in
// AudioLibraries.cpp, each forwarding to the library's own; the first call
// opens the libraries, unless PreloadAudioLibraries did that already. The
// two format identifiers the program reads (DATAFORMAT_SUBTYPE_PCM and
// _IEEE_FLOAT) are defined there too, with FAudio's values.
//
// Without the libraries (or a function in them) every such function answers
// as the library does when no audio device can be used: FAudio's calls and
// SDL's initialisation fail, SDL's device count is 0, SDL_GetError names the
// missing library, the others do nothing.
#pragma once

#include <QString>

// Opens both libraries once (safe to call often and from any thread); true
// when every function the program calls was found.
bool PreloadAudioLibraries();

// Why the libraries are not usable; empty when they are.
QString AudioLibrariesError();
