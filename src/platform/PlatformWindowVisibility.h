#pragma once
// Whether the X server shows any part of a window. A window covered whole by
// other windows (an output window over the whole screen) or not mapped
// (hidden, minimised) shows nothing, and what it would paint is lost work.
// The windows are watched over a connection of this object's own, so the
// event mask the toolkit keeps on them stays as it is; the server's news is
// read on the thread that made the object, from its event loop. Elsewhere
// (no X server, a build without the XCB headers) every window counts as
// seen, and so does a window not watched or not heard of yet: nothing is
// ever held back on a guess.

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>

class TPlatformWindowVisibility {
public:
    // Connects to the X server Display (empty: the one DISPLAY names).
    explicit TPlatformWindowVisibility(const QByteArray& Display = {});
    ~TPlatformWindowVisibility();
    TPlatformWindowVisibility(const TPlatformWindowVisibility&) = delete;
    TPlatformWindowVisibility& operator=(const TPlatformWindowVisibility&) = delete;

    bool Connected() const;
    // Starts watching the X window Window; false when it cannot be watched
    // (no server, no such window). A window watched again keeps its state.
    bool Watch(uint32_t Window);
    void Unwatch(uint32_t Window);
    // False while the server last said Window is covered whole or unmapped.
    bool Seen(uint32_t Window) const;
    // Reads what the server sent so far (the connection's socket notifier
    // calls it; tests call it to wait for a change).
    void ReadEvents();

    // Told when a watched window's Seen changes (a destroyed window is told
    // seen once and no longer watched).
    std::function<void(uint32_t Window, bool Seen)> OnChange;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
