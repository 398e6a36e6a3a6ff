/*
 * Reads and changes workspace state through properties that the window manager keeps on the X
 * server. The constructor opens a connection and interns three atoms; the queries then read one
 * CARDINAL from the root window or from the given window. A move first asks whether the window is
 * mapped, then either writes the property itself or sends a request to the root. Queries and moves
 * hold FLock for their whole round trip. Without XCB RandR, stubs give the empty answers.
 */
#include "platform/PlatformWorkspaces.h"

#ifdef ZEL_HAVE_XCB_RANDR
#include "platform/PlatformXcb.h"

#include <cstdlib>
#include <vector>
#endif

#ifdef ZEL_HAVE_XCB_RANDR
struct TPlatformWorkspaces::TState {
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = 0;
    xcb_atom_t CurrentDesktop = XCB_ATOM_NONE;
    xcb_atom_t NumberOfDesktops = XCB_ATOM_NONE;
    xcb_atom_t WmDesktop = XCB_ATOM_NONE;

    ~TState() {
        if (Connection) xcb_disconnect(Connection);
    }

    // xcb_connect returns an object even when it fails, so a non-null pointer proves nothing and
    // the error state must be asked too. The destructor therefore disconnects failed connections
    // as well.
    bool Usable() const { return Connection && !xcb_connection_has_error(Connection); }

    xcb_atom_t Atom(const char* Name) { return PlatformXcbAtom(Connection, Name); }

    // The first 32-bit value of a CARDINAL property.
    std::optional<uint32_t> Cardinal(xcb_window_t Window, xcb_atom_t Name) {
        if (!Usable()) return std::nullopt;
        const std::vector<uint32_t> values = PlatformXcbValues(Connection, Window, Name, XCB_ATOM_CARDINAL, 1);
        if (values.empty()) return std::nullopt;
        return values.front();
    }

    // An unviewable window (mapped inside an unmapped parent) counts as mapped; a window that
    // gives no reply counts as unmapped.
    bool Mapped(xcb_window_t Window) {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(Connection, xcb_get_window_attributes(Connection, Window), nullptr);
        const bool mapped = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(reply);
        return mapped;
    }
};

TPlatformWorkspaces::TPlatformWorkspaces(const QByteArray& Display) : FState(std::make_unique<TState>()) {
    // With no display named anywhere, Connection stays null and Usable answers false from then on.
    if (Display.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) return;
    FState->Connection = xcb_connect(Display.isEmpty() ? nullptr : Display.constData(), nullptr);
    if (!FState->Usable()) return;
    FState->Root = xcb_setup_roots_iterator(xcb_get_setup(FState->Connection)).data->root;
    // Interning creates an atom the server lacks, so a valid atom does not show that a window
    // manager supports the hint; only the property's presence does.
    FState->CurrentDesktop = FState->Atom("_NET_CURRENT_DESKTOP");
    FState->NumberOfDesktops = FState->Atom("_NET_NUMBER_OF_DESKTOPS");
    FState->WmDesktop = FState->Atom("_NET_WM_DESKTOP");
}

TPlatformWorkspaces::~TPlatformWorkspaces() = default;

bool TPlatformWorkspaces::Connected() const { return FState->Usable(); }

uint32_t TPlatformWorkspaces::WorkspaceCount() {
    std::lock_guard lock(FLock);
    return FState->Cardinal(FState->Root, FState->NumberOfDesktops).value_or(0);
}

std::optional<uint32_t> TPlatformWorkspaces::CurrentWorkspace() {
    std::lock_guard lock(FLock);
    return FState->Cardinal(FState->Root, FState->CurrentDesktop);
}

std::optional<uint32_t> TPlatformWorkspaces::WindowWorkspace(uint32_t Window) {
    std::lock_guard lock(FLock);
    if (Window == 0) return std::nullopt;
    return FState->Cardinal(Window, FState->WmDesktop);
}

bool TPlatformWorkspaces::MoveWindowToWorkspace(uint32_t Window, uint32_t Workspace) {
    std::lock_guard lock(FLock);
    if (!FState->Usable() || Window == 0 || FState->WmDesktop == XCB_ATOM_NONE) return false;
    const uint32_t count = FState->Cardinal(FState->Root, FState->NumberOfDesktops).value_or(0);
    // With 4 workspaces, 0 to 3 pass and 4 is refused. With a count of 0 only kAllWorkspaces gets
    // through.
    if (Workspace != kAllWorkspaces && Workspace >= count) return false;
    if (!FState->Mapped(Window)) {
        // A window not shown yet carries the workspace it is to be shown on.
        xcb_change_property(FState->Connection, XCB_PROP_MODE_REPLACE, Window, FState->WmDesktop, XCB_ATOM_CARDINAL, 32,
                            1, &Workspace);
    } else {
        // Once a window is mapped the window manager owns this property, so the change is
        // requested by a message to the root, where the substructure masks deliver it to the
        // manager.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = Window;
        event.type = FState->WmDesktop;
        event.data.data32[0] = Workspace;
        event.data.data32[1] = 2;  // the request comes from a pager-like tool: honour it
        xcb_send_event(FState->Connection, 0, FState->Root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    // XCB buffers requests; without the flush this one could wait there unsent.
    return xcb_flush(FState->Connection) > 0;
}
#else
struct TPlatformWorkspaces::TState {};
TPlatformWorkspaces::TPlatformWorkspaces(const QByteArray&) : FState(std::make_unique<TState>()) {}
TPlatformWorkspaces::~TPlatformWorkspaces() = default;
bool TPlatformWorkspaces::Connected() const { return false; }
uint32_t TPlatformWorkspaces::WorkspaceCount() { return 0; }
std::optional<uint32_t> TPlatformWorkspaces::CurrentWorkspace() { return std::nullopt; }
std::optional<uint32_t> TPlatformWorkspaces::WindowWorkspace(uint32_t) { return std::nullopt; }
bool TPlatformWorkspaces::MoveWindowToWorkspace(uint32_t, uint32_t) { return false; }
#endif

TPlatformWorkspaces& PlatformWorkspaces() {
    static TPlatformWorkspaces workspaces;
    return workspaces;
}
