#pragma once
// What the project model's media search paths answer to the layers below
// them.

#include <QString>

#include <functional>

#include "foundation/ZEL_Services.h"

class TCustomCommandClass;

// Provider: 2 project model and storage
// Filled by: main window
struct TSearchPathServices {
    // Looks a missing file up through the media search paths (the
    // instance-link download folder and the server included) and on success
    // replaces FileName by the found path; true when found (unset: false,
    // not found).
    std::function<bool(QString& FileName)> SearchFile;

    // --- asked by the undo manager (filled by App_ProjectLifecycle) ---
    // Finds a replay step file, also in the instance-link download folder or
    // on the server; true with FileName set to the local file (unset: the
    // file itself when it exists).
    std::function<bool(QString& FileName)> FindReplayFile;
    // The cache manager registers a step file just written (unset: nothing).
    std::function<void(const QString& FileName)> RegisterFileInCache;

    // --- the transport's drive list ---
    // Drives (letter "A".."Z"): the operating system's drive type (unset: 0,
    // unknown) and the description "X:\\ [type]  volume" (unset: empty).
    std::function<int(const QString& DriveLetter)> GetDriveType;
    std::function<QString(const QString& DriveLetter, bool WithVolumeName)> GetDriveDescription;
    // ---- The command-class registry (filled by App_ProjectLifecycle) -------
    // The class stored under a class type ID, or Default (unset: Default).
    std::function<const TCustomCommandClass*(int ID, const TCustomCommandClass* Default)> CommandClassFromID;
};

inline void SetSearchPathServices(const TSearchPathServices& Services) {
    TServiceSlot<TSearchPathServices>::Set(Services);
}
inline const TSearchPathServices& SearchPathServices() { return TServiceSlot<TSearchPathServices>::Get(); }
