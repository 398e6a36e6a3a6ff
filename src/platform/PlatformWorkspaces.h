#pragma once
// The window manager's workspaces on an X server (the extended window
// manager hints): which workspace shows now, on which one a window lies, and
// moving a window to another one. Elsewhere (another window system, no
// display, a window manager without workspaces, a build without the XCB
// headers) nothing is known: every answer is empty and a move fails.

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class TPlatformWorkspaces {
public:
    // A window shown on every workspace answers this workspace.
    static constexpr uint32_t kAllWorkspaces = 0xFFFFFFFFu;

    // Connects to the X server Display (empty: the one DISPLAY names).
    explicit TPlatformWorkspaces(const QByteArray& Display = {});
    ~TPlatformWorkspaces();
    TPlatformWorkspaces(const TPlatformWorkspaces&) = delete;
    TPlatformWorkspaces& operator=(const TPlatformWorkspaces&) = delete;

    bool Connected() const;
    // The number of workspaces the window manager keeps; 0 when it keeps none.
    uint32_t WorkspaceCount();
    // The workspace shown now; none without a window manager that says so.
    std::optional<uint32_t> CurrentWorkspace();
    // The workspace of the X window Window (kAllWorkspaces when it shows on
    // all of them); none while the window manager has not placed it.
    std::optional<uint32_t> WindowWorkspace(uint32_t Window);
    // Asks the window manager to put Window on Workspace (a window not yet
    // shown gets the hint it will be placed by). False when there is no such
    // workspace or no server; the move itself happens when the window manager
    // handles the request.
    bool MoveWindowToWorkspace(uint32_t Window, uint32_t Workspace);

private:
    struct TState;
    // Guards the X connection's state.
    std::mutex FLock;
    std::unique_ptr<TState> FState;
};

// The workspaces of the program's own X server, connected on first use.
TPlatformWorkspaces& PlatformWorkspaces();
