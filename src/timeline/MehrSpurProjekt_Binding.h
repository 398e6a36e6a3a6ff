#pragma once
// The join between the project object and the transport.
//
// The media manager sees a project through IMehrSpurProjekt; the project sees
// the media manager and a control's per-project settings through the services
// and interfaces of MehrSpurProjekt.h. The adapters below stand between them,
// and BindMehrSpurProjektToTimeline fills the project's media-manager entries
// at start-up.

#include "project/MehrSpurProjekt.h"
#include "timeline/GlobalMedia_Engines.h"

class TCustomProjektSettingsClass;

// A project as the media manager uses it. The multitrack control of a tab
// owns one for its project and answers it as its MehrSpurProjekt().
class TMehrSpurProjektBinding : public IMehrSpurProjekt {
public:
    explicit TMehrSpurProjektBinding(TMehrSpurProjekt& Projekt) : FProjekt(Projekt) {}

    TMehrSpurProjekt& Projekt() const { return FProjekt; }

    QString GetProjektDateiName() const override { return FProjekt.ProjektDateiName(); }
    int64_t GetProjektLength() const override { return FProjekt.ProjektLength(); }
    void SetProjektLength(int64_t Length) override { FProjekt.SetProjektLength(Length); }
    bool GetFileDirty() const override { return FProjekt.FileDirty(); }
    void SetFileDirty(bool Dirty) override { FProjekt.SetFileDirty(Dirty); }
    bool IsLoadingCommands() const override { return FProjekt.IsLoadingCommands(); }
    bool WithinUndoRestore() const override { return FProjekt.WithinUndoRestore(); }
    // The command-list manager has no idle pass of its own yet.
    ICommandListManager* CommandListManager() override { return nullptr; }

private:
    TMehrSpurProjekt& FProjekt;
};

// A multitrack control's transport settings object as the project file uses it.
class TProjektSettingsBinding : public IProjektSettingsObject {
public:
    explicit TProjektSettingsBinding(TCustomProjektSettingsClass& Settings) : FSettings(Settings) {}

    void SaveValues(TSectionItemDatei& File) override;
    void LoadValues(TSectionItemDatei& File) override;
    bool Activate(bool Forced) override;
    int64_t ProjectLength() const override;
    void SetProjectLength(int64_t Value) override;

private:
    TCustomProjektSettingsClass& FSettings;
};

// Start-up: points the project's media-manager entries (playback section,
// loading and saving flags, device updates, current project and control,
// backup count, renderer wait, instance-link state) and the command model's
// media-manager entries (loading state, play position, time texts, device
// resets) at GlobalMediaManager. Entries of other subsystems stay as they are.
void BindMehrSpurProjektToTimeline();
