#pragma once
// The boundaries of the edit that auto-selects the commands around a dragged
// load-object command (one edit at a time, main thread): commands up to
// MoveStartZeit follow a moved start, commands from MoveDauer a moved end.
// They start as the edited command's fade-area ends; a visible user marker
// inside the command replaces the one its drag moves (MarkerPosition, -1
// when none).

#include <cstdint>
#include <utility>

class TMirevoObjectLoadObjectCommand;

struct TMirevoASCBoundaries {
    int64_t MoveStartZeit = 0;
    int64_t MoveDauer = 0;
    int64_t MarkerPosition = -1;
};

TMirevoASCBoundaries& MirevoASCBoundaries();

// Start and end boundary of C: its fade-area ends, each replaced by the
// edit's boundary when that lies strictly inside C; with MarkerOnly only
// while the edit's marker lies strictly inside C.
std::pair<int64_t, int64_t> MirevoASCBoundariesOf(const TMirevoObjectLoadObjectCommand& C, bool MarkerOnly);

// The next mouse-edit pass of a load-object command builds the commands
// that follow its edit again.
void MirevoSetCommandsInProgressListNeedsUpdate();
// Forgets what the last build saw, so that the next one is built afresh.
void MirevoResetCommandsInProgressState();
