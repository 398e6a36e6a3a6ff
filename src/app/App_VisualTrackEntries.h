#pragma once
// The visual track's entries about its commands: the commands that follow a
// load-object command's edit, the media commands' play-from and split at the
// locator, the load-object context menu's facts and the conversions of older
// projects.

struct TVisualTrackServices;

void FillVisualTrackCommandEntries(TVisualTrackServices& Services);
