#pragma once
// Hands the main window's insert modes to the subtrack tracks. Called once
// after InstallMainWindow.
void InstallSubTrackServices();
