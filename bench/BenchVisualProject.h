// An in-memory project for the visual output benchmarks, made after the
// program's tables and services that its commands need: the file types,
// the thread access manager, the command classes taken as they are.
#pragma once

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList_Manager.h"
#include "services/SearchPathServices.h"

#include "../tests/project/MehrSpurProjektFixture.h"

class TBenchVisualProject {
public:
    TBenchVisualProject() { Projekt.ConnectToMehrSpurControl(&Control); }
    TCommandListmanager* Commands() { return Projekt.CommandListManager(); }

private:
    struct TProgramTables {
        TProgramTables() {
            BuildFileTypeTables();
            CreateGlobalSyncThreadAccessManager();
            ApplicationFormClosed = false;
            TSearchPathServices services = SearchPathServices();
            services.CommandClassFromID = [](int, const TCustomCommandClass* Default) { return Default; };
            SetSearchPathServices(services);
        }
    } FTables;
    projtest::TMemoryMehrSpurControl Control;
    TMehrSpurProjekt Projekt{nullptr};
};
