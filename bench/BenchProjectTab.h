// A project tab for benchmarks that run the transport: it gives the transport
// a project with its command lists and project settings.
#pragma once

#include "project/MehrSpurProjekt.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/ProjektSettings.h"

#include <memory>

class TBenchProjectTab : public IMehrSpurControl {
public:
    TMehrSpurProjekt* MehrSpurProjekt() override { return Project.get(); }
    TCustomProjektSettingsClass* ProjektSettings() override { return Settings.get(); }
    void ReapplySpurBearbeitungsModus() override {}
    void SetMerker_Actually_Selected_ObjectDevice(IRenderDevice*) override {}
    std::unique_ptr<TMehrSpurProjekt> Project = std::make_unique<TMehrSpurProjekt>(nullptr);
    std::unique_ptr<TProjektSettingsClass> Settings = std::make_unique<TProjektSettingsClass>();
};
