#pragma once
// Small helpers of the platform layer's XCB clients (only where the XCB
// headers are installed).

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// The atom of Name; XCB_ATOM_NONE when the server gives none.
inline xcb_atom_t PlatformXcbAtom(xcb_connection_t* Connection, const char* Name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(Connection, xcb_intern_atom(Connection, 0, uint16_t(std::strlen(Name)), Name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The 32-bit values of the property Name of type Type (at most MaxValues).
inline std::vector<uint32_t> PlatformXcbValues(xcb_connection_t* Connection, xcb_window_t Window, xcb_atom_t Name,
                                               xcb_atom_t Type, uint32_t MaxValues = 4096) {
    std::vector<uint32_t> values;
    if (Name == XCB_ATOM_NONE) return values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(Connection, xcb_get_property(Connection, 0, Window, Name, Type, 0, MaxValues), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}
