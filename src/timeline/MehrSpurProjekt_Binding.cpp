#include "timeline/MehrSpurProjekt_Binding.h"

#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/ProjektSettings.h"

void TProjektSettingsBinding::SaveValues(TSectionItemDatei& File) { FSettings.SaveValues(File); }
void TProjektSettingsBinding::LoadValues(TSectionItemDatei& File) { FSettings.LoadValues(File); }
bool TProjektSettingsBinding::Activate(bool Forced) { return FSettings.Activate(Forced); }
int64_t TProjektSettingsBinding::ProjectLength() const { return FSettings.ProjectLength; }
void TProjektSettingsBinding::SetProjectLength(int64_t Value) { FSettings.ProjectLength = Value; }

void BindMehrSpurProjektToTimeline() {
    TMehrSpurProjektServices S = MehrSpurProjektServices();
    S.EnterCriticalSection_Playback = [](bool ExclusiveAccess, int TimeOutMS) {
        return TGlobalMediaManager::EnterCriticalSection_Playback(ExclusiveAccess, TimeOutMS);
    };
    S.LeaveCriticalSection_Playback = [](bool ExclusiveAccess) {
        TGlobalMediaManager::LeaveCriticalSection_Playback(ExclusiveAccess);
    };
    S.IsMacroLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsMacroLoading.load(); };
    S.IsSaving = [] { return GlobalMediaManager && GlobalMediaManager->IsSaving(); };
    S.SetIsProjectSaving = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->IsProjectSaving = Value;
    };
    S.SetIsProjectLoading = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->SetIsProjectLoading(Value);
    };
    S.IsModifiedWhileLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsModifiedWhileLoading.load(); };
    S.SetIsModifiedWhileLoading = [](bool Value) {
        if (GlobalMediaManager) GlobalMediaManager->IsModifiedWhileLoading = Value;
    };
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
        const auto* Current = GlobalMediaManager
                                  ? dynamic_cast<const TMehrSpurProjektBinding*>(GlobalMediaManager->MehrSpurProjekt())
                                  : nullptr;
        return Current && &Current->Projekt() == Projekt;
    };
    S.IsCurrentControl = [](const IProjektMehrSpurControl* Control) {
        return GlobalMediaManager &&
               dynamic_cast<const IProjektMehrSpurControl*>(GlobalMediaManager->MehrSpurControl()) == Control;
    };
    S.MaxVersions = [] { return GlobalMediaManager ? GlobalMediaManager->GlobalSettings.MaxVersions : 2; };
    S.NETClientIsEnabled = [] {
        const auto& Hook = GlobalMediaManagerHooks().NETClientIsEnabled;
        return Hook && Hook();
    };
    SetMehrSpurProjektServices(S);

    TProjectServices P = ProjectServices();
    P.GetIsLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsLoading(); };
    P.GetIsProjectLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsProjectLoading(); };
    P.PlayPosition = [] { return GlobalMediaManager ? GlobalMediaManager->PlayPosition() : 0; };
    P.PositionToTimeStr = [](int64_t Position, bool Shorten) {
        return GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Position, Shorten)
                                  : QString::number(Position);
    };
    SetProjectServices(P);

    TCommandListmanagerServices M = CommandListmanagerServices();
    M.Reset_Actuals = [](bool OnlyCommandrelated) {
        if (GlobalMediaManager) GlobalMediaManager->Reset_Actuals(OnlyCommandrelated);
    };
    SetCommandListmanagerServices(M);

    TUndoManagerServices U = UndoManagerServices();
    U.GetMaxUndo = [] { return GlobalMediaManager ? GlobalMediaManager->GlobalSettings.MaxUndo : cDefaultMaxUndo; };
    U.SetMaxUndo = [](int Value) {
        if (GlobalMediaManager) GlobalMediaManager->GlobalSettings.MaxUndo = Value;
    };
    U.NETClientIsEnabled = [] {
        const auto& Hook = GlobalMediaManagerHooks().NETClientIsEnabled;
        return Hook && Hook();
    };
    SetUndoManagerServices(U);
}
