#pragma once
// Fills the services of the timeline's edit modes and of the macro files'
// track-kind check at start-up.

void RegisterEditModeAndMacroServices();
