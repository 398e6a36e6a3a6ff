#pragma once
// What the explorer tool window answers to the layers below it.

#include <QString>
#include <functional>
#include "foundation/ZEL_Services.h"

// Provider: 4 main window: explorer window
// Filled by: main window
struct TExplorerServices {
    // Brings the explorer tool window forward, showing the file FileName
    // (unset: nothing shown).
    std::function<void(const QString& FileName)> ShowFileInExplorer;

    // Stops (false) or resumes (true) updating during the
    // quiet bracket (unset: nothing); shows the location of FileName (unset:
    // showing files in the explorer is disabled).
    std::function<void(bool Updating)> ExplorerUpdating;
    std::function<void(const QString& FileName)> ExplorerOpenLocation;
};

inline void SetExplorerServices(const TExplorerServices& Services) { TServiceSlot<TExplorerServices>::Set(Services); }
inline const TExplorerServices& ExplorerServices() { return TServiceSlot<TExplorerServices>::Get(); }
