#pragma once
// What the main window's missing-file dialog answers to the layers below it:
// the questions for a missing file and what it remembers of them.

#include <QString>

#include <functional>

#include "foundation/ZEL_Services.h"

// Provider: 4 main window: missing-file dialog
// Filled by: main window
struct TFileNotFoundServices {
    // The missing-file dialog forgets its "cancel all" choice (unset:
    // nothing to forget).
    std::function<void()> ClearFileNotFoundCanceledAll;
    // The missing-file dialog asks the user for a file the program needs
    // (the renderer's base effect files); FileName may be replaced by the
    // file chosen. True when it names an existing file afterwards (unset:
    // false, the file stays missing).
    std::function<bool(QString& FileName)> LocateMissingFile;

    // The missing-file dialog's "Edit search path": the global settings
    // dialog opened on the search-path page; true when the user confirmed it
    // (unset: the button is disabled).
    std::function<bool()> EditSearchPath;

    // The missing-file dialog: forgets the files the user cancelled; asks for
    // a missing project file and answers true with FileName replaced when the
    // user confirmed a name (unset: cancelled).
    std::function<void()> ClearCanceledFilesList;
    std::function<bool(QString& FileName, bool CreateTheFile, bool SearchTheFile)> FileNotFoundDialog;
};

inline void SetFileNotFoundServices(const TFileNotFoundServices& Services) {
    TServiceSlot<TFileNotFoundServices>::Set(Services);
}
inline const TFileNotFoundServices& FileNotFoundServices() { return TServiceSlot<TFileNotFoundServices>::Get(); }
