#pragma once
// The main window's selection commands: commands on the timeline (through
// the project's command list manager), tracks, predefined track heights and
// the info texts the tracks and their headers show. All work on the
// multitrack control of the active tab and do nothing without one.
//
// Main thread only.

#include "timeline/forms/MehrSpur_Component.h"

#include <QObject>

class QAction;
class QMenu;
class TFormMehrspurEditor;

class TMainWindowSelection : public QObject {
public:
    explicit TMainWindowSelection(TFormMehrspurEditor* Window);

    void Select_None();
    void Select_All();
    void Select_RectangleWithMouse();
    void Select_RightOfLocator();
    void Select_CommandsInArea();
    void Select_AutoSelectedCommands();
    void TracksSelect_All();
    void Tracks_Select_None();
    // Gives the selected tracks (all tracks when none is selected) the
    // predefined height Kind and keeps the track nearest the middle of the
    // view in view; false when it did not run.
    bool ChangeSelectedOrAllTracksHeight(TPredefinedTrackHeight Kind);

    // Header-panel commands on the clicked track.
    void TrackToPredefinedHeight(TCustomSpurControl* Track, TPredefinedTrackHeight Kind);
    void TracksToFitPanelsWindow(TCustomSpurControl* Track);
    void SelectTrack(TCustomSpurControl* Track);
    void SelectAllTracks(TCustomSpurControl* Track);
    void SelectAllTracksOfSelfClass(TCustomSpurControl* Track);

    // The info-text modes: header panels 0 off, 1 data, 2 comments; tracks
    // 0 off, 1 data.
    int InformationsMode_Headerpanel() const;
    int InformationsMode_Track() const;
    void SetInformationsMode_Headerpanel(int Mode);
    void SetInformationsMode_Track(int Mode);

    void FillEditMenu(QMenu* Menu);
    void FillTracksMenu(QMenu* Menu);

    QAction* Action_Commands_Select_None = nullptr;
    QAction* Action_Commands_Select_All = nullptr;
    QAction* Action_Commands_Select_WithinMouseRectangle = nullptr;
    QAction* Action_Commands_Select_RightOfLocator = nullptr;
    QAction* Action_Commands_Select_AllWithinMarkedArea = nullptr;
    QAction* Action_Edit_Select_All_AutoSelectedCommands = nullptr;
    QAction* Action_Tracks_Select_All = nullptr;
    QAction* Action_Tracks_Select_None = nullptr;
    QAction* Action_Tracks_Size_Small = nullptr;
    QAction* Action_Tracks_Size_Normal = nullptr;
    QAction* Action_Tracks_Size_Big = nullptr;
    QAction* Action_InformationsMode_Headerpanel_Main = nullptr;
    QAction* Action_InformationsMode_Track_Main = nullptr;
    QAction* Action_InformationsMode_Headerpanel_OFF = nullptr;
    QAction* Action_InformationsMode_Headerpanel_Data = nullptr;
    QAction* Action_InformationsMode_Headerpanel_Comments = nullptr;
    QAction* Action_InformationsMode_Track_OFF = nullptr;
    QAction* Action_InformationsMode_Track_Data = nullptr;
    QAction* Action_InformationsMode_Headerpanel_Toggler = nullptr;
    QAction* Action_InformationsMode_Tracks_Toggler = nullptr;
    QAction* Action_Edit_Commands_Select_DoLastSelect = nullptr;
    QAction* Action_Tracks_Select_DoLastSelect = nullptr;
    QAction* Action_Tracks_Size_DoLastSize = nullptr;

private:
    TMehrSpurControl* Control();
    TCommandListmanager* Manager();
    bool Loading() const;
    bool Locked();

    TFormMehrspurEditor* FWindow;
};
