#include "platform/PlatformDisplayModes.h"

#ifdef ZEL_HAVE_XCB_RANDR
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

#ifdef ZEL_HAVE_XCB_RANDR
namespace {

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
    uint64_t numerator = Info.dot_clock;
    uint64_t denominator = uint64_t(Info.htotal) * uint64_t(Info.vtotal);
    if (Info.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) numerator *= 2;
    if (Info.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) denominator *= 2;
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
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return modes;
    }
    const QByteArray wanted = OutputName.toUtf8();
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
            const QByteArray name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                                  xcb_randr_get_output_info_name_length(output.get()));
            if (name != wanted) continue;
            const xcb_randr_mode_t* ids = xcb_randr_get_output_info_modes(output.get());
            const int idCount = xcb_randr_get_output_info_modes_length(output.get());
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
