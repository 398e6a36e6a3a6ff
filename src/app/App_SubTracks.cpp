#include "app/App_SubTracks.h"

#include "app/App_MainWindow.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "timeline/forms/CustomSubTracks_SpurControl.h"

void InstallSubTrackServices() {
    TSubTracksSpurControlServices subtracks = SubTracksSpurControlServices();
    // The stored mode counts ivDefault, ivActual, ivPrevCommand, ivEditor;
    // anything else keeps the class's defaults.
    subtracks.InsertValuesMode = [] {
        const TFormMehrspurEditor* window = MainWindow();
        const int mode = window ? window->InsertValuesMode : 0;
        return mode >= ivDefault && mode <= ivPrevCommand ? TInsertValuesMode(mode) : ivDefault;
    };
    SetSubTracksSpurControlServices(subtracks);
}
