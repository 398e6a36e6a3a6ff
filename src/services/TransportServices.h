#pragma once
// What the transport (the global media manager) answers to the layers below
// it.

#include <QString>

#include <cstdint>
#include <functional>

#include "foundation/ZEL_Services.h"

class TCustomCommandListmanager;
enum TMediaStatus : int;

// Provider: 3 transport
struct TTransportServices {
    // A project or macro save runs (unset: false).
    std::function<bool()> IsSaving;
    // A macro loads (unset: false).
    std::function<bool()> IsMacroLoading;
    // Marks the project that is loading as changed by the load, or clears the
    // mark (unset: nothing).
    std::function<void(bool Value)> SetIsModifiedWhileLoading;
    // The dialog and hint-window transparency (0-255) of the media manager's
    // settings; false while there is no media manager (unset: false).
    std::function<bool(int& Dialogs, int& HintWindow)> ThemeTransparency;
    // Stores both values, clamped to 0-255 (unset: nothing).
    std::function<void(int Dialogs, int HintWindow)> SetThemeTransparency;
    // The command lists of the current project, which the visual output
    // manager's devices evaluate (unset or no project: none).
    std::function<TCustomCommandListmanager*()> CurrentCommandListManager;
    // The position of live clock stream 0 in 100-ns units (unset or no
    // stream: 0).
    std::function<int64_t()> LiveClockPosition;
    // The current play position in 100-ns units: the clock of the project
    // model's commands and of the video players (unset: 0; a player then
    // follows no clock).
    std::function<int64_t()> PlayPosition;
    // A project is loading (unset: false).
    std::function<bool()> ProjectIsLoading;

    // --- what the renderer's threads read of the transport (any thread:
    // each entry reads the media manager's pointer once, lock-free) ---
    // The media manager exists; the render thread draws only then (unset:
    // false).
    std::function<bool()> TransportExists;
    // The transport's status and its change (unset: stopped, nothing set).
    std::function<TMediaStatus()> TransportStatus;
    std::function<void(TMediaStatus Status)> SetTransportStatus;
    // The master clock's ms of the last status change (unset: 0).
    std::function<int64_t()> LastStatusChangedMS;
    // A project is current; the heads take the screen's aspect only then
    // (unset: false).
    std::function<bool()> HasCurrentProject;
    // Moves the play position on to this frame's and answers it in 100-ns
    // units (unset: the frame keeps the last one).
    std::function<int64_t()> UpdatePlayPosition;
    // The playback rate and a position's time text, for the overlay's texts
    // (unset: 1 and an empty text).
    std::function<double()> PlaybackRate;
    std::function<QString(int64_t Position)> PositionText;
    // The media manager re-initialises its audio engine: the renderer does
    // not initialise meanwhile (unset: false).
    std::function<bool()> AudioEngineReInitializing;

    // ---- Asked by the window layer's dialogs --------------------------------
    // The media manager's dialog transparency (0-255); false while there is
    // none (unset: none).
    std::function<bool(int& Value)> DialogTransparency;
    // Stores a new dialog transparency in the media manager's settings
    // (unset: the value is applied but not kept).
    std::function<void(int Value)> StoreDialogTransparency;
};

inline void SetTransportServices(const TTransportServices& Services) {
    TServiceSlot<TTransportServices>::Set(Services);
}
inline const TTransportServices& TransportServices() { return TServiceSlot<TTransportServices>::Get(); }
