/*
 * Tells whether watched X11 windows can be seen, from the events of an X connection of its own.
 * Watch asks the server for a window's events and works out a first state from the stacking order;
 * after that the socket notifier calls ReadEvents, which updates the stored states and passes each
 * flip to OnChange. Seen only looks up the stored state and answers true for a window it does not
 * know, so a failed connection or a refused Watch never makes a window count as hidden. Without
 * ZEL_HAVE_XCB_RANDR the same methods exist, but nothing can be watched and everything counts as
 * seen.
 */
#include "platform/PlatformWindowVisibility.h"

#ifdef ZEL_HAVE_XCB_RANDR
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <unordered_map>
#include <vector>
#endif

#ifdef ZEL_HAVE_XCB_RANDR
namespace {

// The two flags change independently: unmapping leaves Covered as it was, so a covered window that
// is then unmapped was unseen before and after, and no change is reported.
struct TWindowState {
    bool Mapped = true;
    bool Covered = false;
    bool Seen() const { return Mapped && !Covered; }
};

// Whether a viewable window above Window's top-level one (the child of the
// root it is in: a window manager's frame, or itself) covers all of it. The
// server tells a visibility only when it changes, so a window watched while
// it lay under another already would count as seen until something moved.
// Only a plain case counts (one window over the whole rectangle); anything
// else is left to the server's news.
bool CoveredWholeByAWindowAbove(xcb_connection_t* C, xcb_window_t Window) {
    xcb_window_t top = Window, root = XCB_NONE;
    // Each level costs a round trip to the server, hence the bound. Should 32 levels not reach the
    // root, top is not among the root's children and the result is false.
    for (int depth = 0; depth < 32; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(C, xcb_query_tree(C, top), nullptr);
        if (!tree) return false;
        root = tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root || parent == XCB_NONE) break;
        top = parent;
    }
    struct TRect {
        int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    };
    const auto rectOf = [](const xcb_get_geometry_reply_t* G) {
        // X gives the position of the border's outer corner but a width without the border, so
        // both sides are added: x 10, width 100, border 2 spans 10 to 114.
        const int b = 2 * G->border_width;
        return TRect{G->x, G->y, G->x + G->width + b, G->y + G->height + b};
    };
    xcb_get_geometry_reply_t* own = xcb_get_geometry_reply(C, xcb_get_geometry(C, top), nullptr);
    if (!own) return false;
    const TRect mine = rectOf(own);
    std::free(own);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(C, xcb_query_tree(C, root), nullptr);
    if (!tree) return false;
    // The root's children from the bottom up: those above the top-level one,
    // asked all at once.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    int at = 0;
    while (at < count && children[at] != top) ++at;
    std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> above;
    // When top is not found, at equals count and nothing is asked, which leaves the window
    // uncovered.
    for (int i = at + 1; i < count; ++i)
        above.emplace_back(xcb_get_window_attributes(C, children[i]), xcb_get_geometry(C, children[i]));
    std::free(tree);
    bool covered = false;
    // Runs through all the replies even once covered is true, because each one must be fetched and
    // freed. A window destroyed in the meantime gives a null reply and is passed over.
    for (const auto& [attributesCookie, geometryCookie] : above) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(C, attributesCookie, nullptr);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(C, geometryCookie, nullptr);
        if (attributes && geometry && !covered && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            const TRect r = rectOf(geometry);
            // Shared edges count as covering: 10 to 110 is covered by 10 to 110, but not by 11 to
            // 200. Both rectangles are in the root's coordinates, since both windows are its
            // children.
            covered = r.X0 <= mine.X0 && r.Y0 <= mine.Y0 && r.X1 >= mine.X1 && r.Y1 >= mine.Y1;
        }
        std::free(attributes);
        std::free(geometry);
    }
    return covered;
}

}  // namespace

struct TPlatformWindowVisibility::TState {
    xcb_connection_t* Connection = nullptr;
    std::unique_ptr<QSocketNotifier> Notifier;
    std::unordered_map<uint32_t, TWindowState> Windows;

    ~TState() {
        // The notifier watches the connection's descriptor, so it has to go before the disconnect
        // closes it.
        Notifier.reset();
        if (Connection) xcb_disconnect(Connection);
    }
    // xcb_connect returns an object even when it fails, so the pointer alone proves nothing; the
    // error state also turns true when the server goes away later.
    bool Usable() const { return Connection && !xcb_connection_has_error(Connection); }
};

TPlatformWindowVisibility::TPlatformWindowVisibility(const QByteArray& Display) : FState(std::make_unique<TState>()) {
    if (Display.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) return;
    FState->Connection = xcb_connect(Display.isEmpty() ? nullptr : Display.constData(), nullptr);
    if (!FState->Usable()) return;
    FState->Notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(FState->Connection), QSocketNotifier::Read);
    QObject::connect(FState->Notifier.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
}

// Defined here, where TState is complete, as the unique_ptr needs to delete it.
TPlatformWindowVisibility::~TPlatformWindowVisibility() = default;

bool TPlatformWindowVisibility::Connected() const { return FState->Usable(); }

bool TPlatformWindowVisibility::Watch(uint32_t Window) {
    if (!FState->Usable() || Window == 0) return false;
    if (FState->Windows.count(Window)) return true;
    const uint32_t mask = XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Waits for the server's answer, so a window that no longer exists is refused here. The events
    // are selected before the stacking is looked at, so a change in between still arrives as an
    // event.
    xcb_generic_error_t* error = xcb_request_check(
        FState->Connection, xcb_change_window_attributes_checked(FState->Connection, Window, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        return false;
    }
    // Until the server reports a change the window counts as seen, unless
    // another window lies over all of it now; one that is not mapped yet is
    // told so when it is.
    TWindowState state;
    state.Covered = CoveredWholeByAWindowAbove(FState->Connection, Window);
    FState->Windows.emplace(Window, state);
    // The round trips above may already have taken events off the socket into xcb's queue, where
    // the notifier would not signal them. The window is stored first so that its own events find
    // it; OnChange can therefore run before Watch returns.
    ReadEvents();
    return true;
}

void TPlatformWindowVisibility::Unwatch(uint32_t Window) {
    if (!FState->Windows.erase(Window) || !FState->Usable()) return;
    const uint32_t none = 0;
    xcb_change_window_attributes(FState->Connection, Window, XCB_CW_EVENT_MASK, &none);
    // No reply is awaited here, so without the flush the request could stay in xcb's buffer.
    xcb_flush(FState->Connection);
}

bool TPlatformWindowVisibility::Seen(uint32_t Window) const {
    const auto found = FState->Windows.find(Window);
    return found == FState->Windows.end() || found->second.Seen();
}

void TPlatformWindowVisibility::ReadEvents() {
    if (!FState->Connection) return;
    std::vector<std::pair<uint32_t, bool>> changes;
    // Records a change only when Seen flips, with the new value !before. Late events of an
    // unwatched window find no entry and are dropped.
    const auto update = [&](uint32_t Window, auto&& Change) {
        const auto found = FState->Windows.find(Window);
        if (found == FState->Windows.end()) return;
        const bool before = found->second.Seen();
        Change(found->second);
        if (found->second.Seen() != before) changes.emplace_back(Window, !before);
    };
    while (xcb_generic_event_t* event = xcb_poll_for_event(FState->Connection)) {
        // The top bit marks events sent by another client through SendEvent; masking it handles
        // them like the server's own.
        switch (event->response_type & 0x7F) {
            case XCB_VISIBILITY_NOTIFY: {
                const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
                update(visibility->window, [&](TWindowState& S) {
                    // The server reports visibility only for viewable windows, so this also proves
                    // the window mapped. Partly obscured still counts as seen.
                    S.Mapped = true;
                    S.Covered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
                });
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (map->event == map->window) update(map->window, [](TWindowState& S) { S.Mapped = true; });
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
                if (unmap->event == unmap->window) update(unmap->window, [](TWindowState& S) { S.Mapped = false; });
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* destroy = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
                const auto found = FState->Windows.find(destroy->window);
                if (found != FState->Windows.end() && destroy->event == destroy->window) {
                    // A window destroyed while hidden is reported as seen, matching what Seen
                    // answers once its entry is gone.
                    if (!found->second.Seen()) changes.emplace_back(destroy->window, true);
                    FState->Windows.erase(found);
                }
                break;
            }
            default:
                break;
        }
        std::free(event);
    }
    if (!FState->Usable()) {
        // The server is gone: nothing more is heard, so everything counts as
        // seen again.
        FState->Notifier.reset();
        for (const auto& [window, state] : FState->Windows)
            if (!state.Seen()) changes.emplace_back(window, true);
        FState->Windows.clear();
    }
    // Called only after the states are settled, and over a local list, so a callback may call
    // Watch or Unwatch. Flips within one batch are each reported in order, so Seen may already be
    // ahead of the value passed.
    if (OnChange)
        for (const auto& [window, seen] : changes) OnChange(window, seen);
}

#else

struct TPlatformWindowVisibility::TState {};

TPlatformWindowVisibility::TPlatformWindowVisibility(const QByteArray&) : FState(std::make_unique<TState>()) {}
TPlatformWindowVisibility::~TPlatformWindowVisibility() = default;
bool TPlatformWindowVisibility::Connected() const { return false; }
bool TPlatformWindowVisibility::Watch(uint32_t) { return false; }
void TPlatformWindowVisibility::Unwatch(uint32_t) {}
// Agrees with the other build's answer for a window that is not watched.
bool TPlatformWindowVisibility::Seen(uint32_t) const { return true; }
void TPlatformWindowVisibility::ReadEvents() {}

#endif
