/*
 * Lists, switches, reads and restores the modes of a named output through RandR. Each call opens
 * its own connection to the X server and closes it before returning, so no server state is kept
 * between calls; what a switch must undo travels in the caller's restore record. Switching finds
 * the output, picks one of its modes, records the present state, enlarges the screen if needed and
 * then sets the controller; restoring goes the other way round. Without RandR support the queries
 * answer empty values and a switch fails with a text.
 */
#include "platform/PlatformDisplayModes.h"

#ifdef ZEL_HAVE_XCB_RANDR
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#endif

#ifdef ZEL_HAVE_XCB_RANDR
namespace {

// XCB hands out replies as malloc memory, which has to go back through free rather than delete.
struct TDisplayModesFree {
    void operator()(void* P) const { std::free(P); }
};
template <class T>
using TDisplayModesReply = std::unique_ptr<T, TDisplayModesFree>;

// The fraction of one RandR mode: interlaced modes show two fields per frame,
// double-scanned ones each line twice.
TPlatformDisplayMode displayModeOf(const xcb_randr_mode_info_t& Info) {
    TPlatformDisplayMode mode;
    mode.Width = Info.width;
    mode.Height = Info.height;
    // The rate is the dot clock over the pixels of a whole frame, blanking included. A clock of
    // 74250000 with totals of 2200 by 1125 gives 74250000/2475000, or 30 per second; interlaced,
    // the numerator doubles to 148500000 and the rate is 60 fields.
    uint64_t numerator = Info.dot_clock;
    uint64_t denominator = uint64_t(Info.htotal) * uint64_t(Info.vtotal);
    if (Info.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) numerator *= 2;
    if (Info.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) denominator *= 2;
    // Both sides are halved together to keep the ratio while fitting 32 bits. The clock and the
    // product of the totals each fit before doubling, so one pass is enough; an odd value loses
    // its last bit.
    while (numerator > 0xFFFFFFFFu || denominator > 0xFFFFFFFFu) {
        numerator /= 2;
        denominator /= 2;
    }
    mode.RefreshNumerator = uint32_t(numerator);
    mode.RefreshDenominator = uint32_t(denominator);
    mode.Interlaced = (Info.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0;
    return mode;
}

}  // namespace
#endif

std::vector<TPlatformDisplayMode> PlatformDisplayModes(const QString& OutputName) {
    std::vector<TPlatformDisplayMode> modes;
#ifdef ZEL_HAVE_XCB_RANDR
    if (OutputName.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) return modes;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!connection) return modes;
    // XCB returns a connection object even when connecting failed, and that object still has to be
    // disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return modes;
    }
    const QByteArray wanted = OutputName.toUtf8();
    // The search ends at the first screen whose output of this name yields modes. Screens or
    // outputs that give no reply are skipped, so a partial failure shows as a shorter search or an
    // empty list, not as an error.
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem && modes.empty();
         xcb_screen_next(&it)) {
        TDisplayModesReply<xcb_randr_get_screen_resources_current_reply_t> resources(
            xcb_randr_get_screen_resources_current_reply(
                connection, xcb_randr_get_screen_resources_current(connection, it.data->root), nullptr));
        if (!resources) continue;
        const xcb_randr_mode_info_t* infos = xcb_randr_get_screen_resources_current_modes(resources.get());
        const int infoCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
        const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
        const int outputCount = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
        for (int o = 0; o < outputCount && modes.empty(); ++o) {
            TDisplayModesReply<xcb_randr_get_output_info_reply_t> output(xcb_randr_get_output_info_reply(
                connection, xcb_randr_get_output_info(connection, outputs[o], resources->config_timestamp), nullptr));
            if (!output) continue;
            // The name in the reply carries a length and no terminating zero, so the length has to
            // be passed along.
            const QByteArray name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                                  xcb_randr_get_output_info_name_length(output.get()));
            if (name != wanted) continue;
            const xcb_randr_mode_t* ids = xcb_randr_get_output_info_modes(output.get());
            const int idCount = xcb_randr_get_output_info_modes_length(output.get());
            // An output lists only mode ids; their sizes and timings stand in the screen's shared
            // table. The result keeps the output's order, and an id missing from the table is
            // dropped.
            for (int m = 0; m < idCount; ++m)
                for (int i = 0; i < infoCount; ++i)
                    if (infos[i].id == ids[m]) {
                        modes.push_back(displayModeOf(infos[i]));
                        break;
                    }
        }
    }
    xcb_disconnect(connection);
#else
    (void)OutputName;
#endif
    return modes;
}

#ifdef ZEL_HAVE_XCB_RANDR
namespace {

// One connection to the server with the first screen's resources and the
// output of a name.
struct TDisplayModesOutput {
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = 0;
    // Points into the connection's setup data, so it is valid only while Connection is open. Its
    // sizes are those the server reported when this connection was made.
    xcb_screen_t* Screen = nullptr;
    TDisplayModesReply<xcb_randr_get_screen_resources_current_reply_t> Resources;
    TDisplayModesReply<xcb_randr_get_output_info_reply_t> Output;
    TDisplayModesReply<xcb_randr_get_crtc_info_reply_t> Crtc;
    xcb_randr_crtc_t CrtcId = 0;

    // Runs after a failed Open too, so callers can return early without closing anything. The
    // replies are separate memory and are freed after this body by their own members.
    ~TDisplayModesOutput() {
        if (Connection) xcb_disconnect(Connection);
    }

    // Has to succeed before the other methods or the reply members are used. On success Resources,
    // Output and Crtc all belong to the screen and output that were found; on failure they may
    // hold leftovers of the last one tried. Error is set on each failing path.
    bool Open(const QString& Name, QString& Error) {
        if (Name.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
            Error = QStringLiteral("no X display");
            return false;
        }
        Connection = xcb_connect(nullptr, nullptr);
        if (!Connection || xcb_connection_has_error(Connection)) {
            Error = QStringLiteral("the X server does not answer");
            return false;
        }
        const QByteArray wanted = Name.toUtf8();
        for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(Connection)); it.rem;
             xcb_screen_next(&it)) {
            Resources.reset(xcb_randr_get_screen_resources_current_reply(
                Connection, xcb_randr_get_screen_resources_current(Connection, it.data->root), nullptr));
            if (!Resources) continue;
            const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(Resources.get());
            const int count = xcb_randr_get_screen_resources_current_outputs_length(Resources.get());
            for (int o = 0; o < count; ++o) {
                Output.reset(xcb_randr_get_output_info_reply(
                    Connection, xcb_randr_get_output_info(Connection, outputs[o], Resources->config_timestamp),
                    nullptr));
                if (!Output) continue;
                const QByteArray name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(Output.get())),
                                      xcb_randr_get_output_info_name_length(Output.get()));
                if (name != wanted) continue;
                Root = it.data->root;
                Screen = it.data;
                CrtcId = Output->crtc;
                // An output without a controller shows no picture, so there is no present mode to
                // read or to come back to; the search ends here instead of trying further screens.
                if (!CrtcId) {
                    Error = QStringLiteral("the output ") + Name + QStringLiteral(" is off");
                    return false;
                }
                Crtc.reset(xcb_randr_get_crtc_info_reply(
                    Connection, xcb_randr_get_crtc_info(Connection, CrtcId, Resources->config_timestamp), nullptr));
                if (!Crtc) {
                    Error = QStringLiteral("the output's controller does not answer");
                    return false;
                }
                return true;
            }
        }
        Error = QStringLiteral("the X server has no output ") + Name + QStringLiteral(" (RandR)");
        return false;
    }

    // The answer points into Resources and lives no longer than that reply. Null means that the id
    // is not in the table, which includes the id 0 of a controller without a mode.
    const xcb_randr_mode_info_t* ModeInfo(xcb_randr_mode_t Id) const {
        const xcb_randr_mode_info_t* infos = xcb_randr_get_screen_resources_current_modes(Resources.get());
        const int count = xcb_randr_get_screen_resources_current_modes_length(Resources.get());
        for (int i = 0; i < count; ++i)
            if (infos[i].id == Id) return &infos[i];
        return nullptr;
    }

    // Waits for the server's answer. The configuration timestamp from Open goes along so that the
    // server can refuse a request based on an outdated configuration. A missing reply is reported
    // as status -1, apart from the server's own status values.
    bool SetCrtc(xcb_randr_mode_t Mode, int16_t X, int16_t Y, uint16_t Rotation,
                 const std::vector<xcb_randr_output_t>& Outputs, QString& Error) {
        TDisplayModesReply<xcb_randr_set_crtc_config_reply_t> reply(xcb_randr_set_crtc_config_reply(
            Connection,
            xcb_randr_set_crtc_config(Connection, CrtcId, XCB_CURRENT_TIME, Resources->config_timestamp, X, Y, Mode,
                                      Rotation, uint32_t(Outputs.size()), Outputs.data()),
            nullptr));
        if (!reply || reply->status != XCB_RANDR_SET_CONFIG_SUCCESS) {
            Error = QStringLiteral("the X server refused the mode (status ") +
                    QString::number(reply ? int(reply->status) : -1) + QLatin1Char(')');
            return false;
        }
        return true;
    }

    // This request has no reply, so the checked form is used and xcb_request_check waits until the
    // server has either accepted it or sent an error. That error is the caller's to free.
    bool SetScreenSize(uint16_t Width, uint16_t Height, uint32_t WidthMM, uint32_t HeightMM, QString& Error) {
        const xcb_void_cookie_t cookie =
            xcb_randr_set_screen_size_checked(Connection, Root, Width, Height, WidthMM, HeightMM);
        if (xcb_generic_error_t* error = xcb_request_check(Connection, cookie)) {
            Error = QStringLiteral("the X server refused the screen size %1x%2 (error %3)")
                        .arg(Width)
                        .arg(Height)
                        .arg(int(error->error_code));
            std::free(error);
            return false;
        }
        return true;
    }
};

}  // namespace
#endif

bool PlatformSetDisplayMode(const QString& OutputName, const TPlatformDisplayMode& Mode,
                            TPlatformDisplayModeRestore& Restore, QString& Error) {
    // Emptied first, and again on the later failing paths, so a failed switch never leaves the
    // caller a state to restore.
    Restore = {};
#ifdef ZEL_HAVE_XCB_RANDR
    TDisplayModesOutput output;
    if (!output.Open(OutputName, Error)) return false;
    // The output's own mode of that size and rate.
    xcb_randr_mode_t chosen = 0;
    const xcb_randr_mode_t* ids = xcb_randr_get_output_info_modes(output.Output.get());
    const int idCount = xcb_randr_get_output_info_modes_length(output.Output.get());
    // Takes the first match in the output's own order.
    for (int m = 0; m < idCount && !chosen; ++m) {
        const xcb_randr_mode_info_t* info = output.ModeInfo(ids[m]);
        if (!info || info->width != Mode.Width || info->height != Mode.Height) continue;
        const TPlatformDisplayMode offered = displayModeOf(*info);
        // A zero on either side of the wanted rate means that the size alone decides.
        const bool anyRate = Mode.RefreshNumerator == 0 || Mode.RefreshDenominator == 0;
        if (anyRate ||
            (offered.RefreshDenominator != 0 && uint64_t(offered.RefreshNumerator) * Mode.RefreshDenominator ==
                                                    uint64_t(Mode.RefreshNumerator) * offered.RefreshDenominator) ||
            offered.RefreshDenominator == 0)
            chosen = ids[m];
    }
    if (!chosen) {
        Error = QStringLiteral("the output %1 offers no mode %2x%3").arg(OutputName).arg(Mode.Width).arg(Mode.Height);
        return false;
    }
    const xcb_randr_get_crtc_info_reply_t& crtc = *output.Crtc;
    // Recorded before anything is changed. The whole output list is kept because one controller
    // may drive several outputs, and setting it with fewer would drop the others.
    Restore.OutputName = OutputName;
    Restore.Crtc = output.CrtcId;
    Restore.Mode = crtc.mode;
    Restore.X = crtc.x;
    Restore.Y = crtc.y;
    Restore.Rotation = crtc.rotation;
    const xcb_randr_output_t* outputs = xcb_randr_get_crtc_info_outputs(output.Crtc.get());
    Restore.Outputs.assign(outputs, outputs + xcb_randr_get_crtc_info_outputs_length(output.Crtc.get()));
    Restore.ScreenWidth = output.Screen->width_in_pixels;
    Restore.ScreenHeight = output.Screen->height_in_pixels;
    Restore.ScreenWidthMM = output.Screen->width_in_millimeters;
    Restore.ScreenHeightMM = output.Screen->height_in_millimeters;
    // Nothing needs switching, but Restore stays filled in, so a later restore brings back this
    // mode if it has changed by then.
    if (chosen == crtc.mode) return true;
    // A larger mode needs a larger screen first.
    const uint16_t width = std::max<uint16_t>(Restore.ScreenWidth, uint16_t(crtc.x + Mode.Width));
    const uint16_t height = std::max<uint16_t>(Restore.ScreenHeight, uint16_t(crtc.y + Mode.Height));
    const bool grows = width != Restore.ScreenWidth || height != Restore.ScreenHeight;
    if (grows && !output.SetScreenSize(width, height, Restore.ScreenWidthMM, Restore.ScreenHeightMM, Error)) {
        Restore = {};
        return false;
    }
    const std::vector<xcb_randr_output_t> list(Restore.Outputs.begin(), Restore.Outputs.end());
    if (!output.SetCrtc(chosen, int16_t(crtc.x), int16_t(crtc.y), crtc.rotation, list, Error)) {
        // Takes back the enlargement made above. Its own error goes to a separate string so that
        // the caller sees why the mode was refused.
        QString ignored;
        if (grows)
            output.SetScreenSize(Restore.ScreenWidth, Restore.ScreenHeight, Restore.ScreenWidthMM,
                                 Restore.ScreenHeightMM, ignored);
        Restore = {};
        return false;
    }
    xcb_flush(output.Connection);
    return true;
#else
    (void)OutputName;
    (void)Mode;
    Error = QStringLiteral("no display-mode switching in this build");
    return false;
#endif
}

bool PlatformRestoreDisplayMode(const TPlatformDisplayModeRestore& Restore, QString& Error) {
    // A record that holds nothing to restore counts as success, so callers may restore without
    // asking first whether a switch took place.
    if (!Restore.Valid()) return true;
#ifdef ZEL_HAVE_XCB_RANDR
    TDisplayModesOutput output;
    if (!output.Open(Restore.OutputName, Error)) return false;
    const std::vector<xcb_randr_output_t> list(Restore.Outputs.begin(), Restore.Outputs.end());
    // The mode goes back before the screen size: the server refuses a screen too small for an
    // active controller, so the larger mode has to be gone first. A controller already in the
    // recorded mode is left alone.
    if (output.Crtc->mode != Restore.Mode &&
        !output.SetCrtc(Restore.Mode, int16_t(Restore.X), int16_t(Restore.Y), Restore.Rotation, list, Error))
        return false;
    // Compared with the size read when this call connected, so a switch that never enlarged the
    // screen sends no request here.
    if ((output.Screen->width_in_pixels != Restore.ScreenWidth ||
         output.Screen->height_in_pixels != Restore.ScreenHeight) &&
        !output.SetScreenSize(Restore.ScreenWidth, Restore.ScreenHeight, Restore.ScreenWidthMM, Restore.ScreenHeightMM,
                              Error))
        return false;
    xcb_flush(output.Connection);
    return true;
#else
    Error = QStringLiteral("no display-mode switching in this build");
    return false;
#endif
}

TPlatformDisplayMode PlatformCurrentDisplayMode(const QString& OutputName) {
#ifdef ZEL_HAVE_XCB_RANDR
    TDisplayModesOutput output;
    QString error;
    // The reason is dropped; an unknown output, one that is off and a server that does not answer
    // all give the same default value.
    if (!output.Open(OutputName, error)) return {};
    const xcb_randr_mode_info_t* info = output.ModeInfo(output.Crtc->mode);
    return info ? displayModeOf(*info) : TPlatformDisplayMode{};
#else
    (void)OutputName;
    return {};
#endif
}
