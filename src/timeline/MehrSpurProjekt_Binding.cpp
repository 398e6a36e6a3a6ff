/*
 * Connects the project code to the transport by filling entries of its service table with small
 * functions that forward to GlobalMediaManager. They look the manager up at each call instead of
 * keeping a pointer, so binding can happen before it exists. Without a manager, setters do nothing
 * and queries give a fixed answer.
 */
#include "timeline/MehrSpurProjekt_Binding.h"

#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/ProjektSettings.h"

void BindMehrSpurProjektToTimeline() {
    // Works on a copy of the table; nothing takes effect until it is handed back at the end.
    TMehrSpurProjektServices S = MehrSpurProjektServices();
    // The project's entries of the playback section: its callers pair them
    // (the pair spans the service boundary by design).
    S.EnterCriticalSection_Playback = [](bool ExclusiveAccess, int TimeOutMS) {
        // Static functions of the manager class, so no instance is needed.
        return TGlobalMediaManager::EnterCriticalSection_Playback(ExclusiveAccess, TimeOutMS);
    };
    S.LeaveCriticalSection_Playback = [](bool ExclusiveAccess) {
        TGlobalMediaManager::LeaveCriticalSection_Playback(ExclusiveAccess);
    };
    S.SetIsProjectSaving = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->IsProjectSaving = Value;
    };
    S.SetIsProjectLoading = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->SetIsProjectLoading(Value);
    };
    S.IsModifiedWhileLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsModifiedWhileLoading.load(); };
    S.ClearIgnoreAspectRatioNextIdleAction = [] {
        if (GlobalMediaManager) GlobalMediaManager->IgnoreAspectRatioNextIdleAction = 0;
    };
    S.SetUpdateDevices = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->SetUpdateDevices(Value);
    };
    S.SetNoErrorMessageBoxes = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->NoErrorMessageBoxes = Value;
    };
    S.IsCurrentProject = [](const TMehrSpurProjekt* Projekt) {
        // A null project is never current, not even when the manager has no project either.
        return Projekt && GlobalMediaManager && GlobalMediaManager->MehrSpurProjekt() == Projekt;
    };
    S.IsCurrentControl = [](const IProjektMehrSpurControl* Control) {
        // The current control is the one the current project is attached to.
        const TMehrSpurProjekt* Current = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
        return Control && Current && Current->AttachedControl() == Control;
    };
    // Without a manager the count is 2.
    S.MaxVersions = [] { return GlobalMediaManager ? GlobalMediaManager->GlobalSettings.MaxVersions : 2; };
    SetMehrSpurProjektServices(S);
}
