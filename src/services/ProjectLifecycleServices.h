#pragma once
// What the main window's project dialogs answer to the project model: the
// new-project and project settings dialogs, the track icons, a pasted
// macro's current track.

#include <QString>

#include <functional>

#include "foundation/ZEL_Services.h"

class QPixmap;
class TBaseCustomSpurControl;
class IProjektSettingsObject;
struct TNewProjectTracks;
enum class TNewMPTrackKind;

// Provider: 4 main window: project lifecycle
// Filled by: main window
struct TProjectLifecycleServices {
    // --- asked by macro files ---
    // Makes a track its multitrack control's current track (unset: nothing).
    std::function<void(TBaseCustomSpurControl* Track)> SetActualSpurControl;

    // The program's icon of a track kind in the new-project dialog (unset:
    // no icon).
    std::function<QPixmap(TNewMPTrackKind Kind)> TrackIcon;

    // The new-project dialog (unset: cancelled) and the project settings
    // dialog on a page (unset: cancelled).
    std::function<bool(TNewProjectTracks& Tracks)> NewProjectDialog;
    std::function<bool(IProjektSettingsObject* Settings, const QString& Page)> ProjectSettingsDialog;
};

inline void SetProjectLifecycleServices(const TProjectLifecycleServices& Services) {
    TServiceSlot<TProjectLifecycleServices>::Set(Services);
}
inline const TProjectLifecycleServices& ProjectLifecycleServices() {
    return TServiceSlot<TProjectLifecycleServices>::Get();
}
