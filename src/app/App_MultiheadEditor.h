#pragma once
// The multi-head editor on the global settings dialog's "Screen" page: a
// "Multihead" sub-page with the editor frame, which edits the renderer's
// preset manager while the dialog is open (its idle pass pushes the edits),
// and which has the current preset saved when OK leaves the dialog after
// edits. Closing the dialog otherwise writes no file.

class TGlobalSettingsDLG;

// Hooks the page into the dialog object (its fill, idle and OK).
void AddMultiheadEditorPage(TGlobalSettingsDLG* Dialog);
