#pragma once
// The project's view of the transport: BindMehrSpurProjektToTimeline points
// the project's media-manager entries (playback section, loading and saving
// flags, device updates, current project and control, backup count,
// instance-link state) and the command model's media-manager entries
// (loading state, play position, time texts, device resets) at
// GlobalMediaManager. Entries of other subsystems stay as they are. Called
// once by src/app at start-up.

void BindMehrSpurProjektToTimeline();
