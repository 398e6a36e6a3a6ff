#pragma once
// The life of a project in the program: its new-project questions (track
// counts, then the project settings), sample counts of older files read as
// timeline positions, and what the undo manager, the macro files and the
// command-list manager ask of the transport, the windows and the instance
// link.

struct TWindowLayerServices;

// Fills the entries of the project model's services that the transport, the
// wave mixer, the main window's dialogs and the instance-link client answer:
// the search paths' and TProjectLifecycleServices (the new-project and
// project settings dialogs, the track icons, a pasted macro's current
// track). Called by main once, after the timeline's binding of the project
// model.
void InstallProjectLifecycle();
void InstallProjectLifecycleServices();

// What the undo manager and the macro files ask of the windows: the cursor
// put back after a step, the mouse release and the progress window while a
// macro is written or read (InstallWindowLayerServices sets them).
void FillProjectLifecycleEntries(TWindowLayerServices& S);
