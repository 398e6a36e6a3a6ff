// Leaks one object of its own through GLib or GStreamer, or only runs what
// those libraries keep for the process, so that the leak suppressions can be
// checked: each leak must be reported, the library's own keeping must not.
#include "platform/media/PlatformMedia.h"

#include <gst/gst.h>

#include <cstring>

namespace {

// Where the libraries keep what they make once: the registry, type classes,
// interned strings, a pipeline's plug-ins; and where the plug-ins keep what
// our device probe made them allocate (the sound server's provider, when no
// server answers).
void RunWhatLibrariesKeep() {
    (void)DShow::EnumerateCaptureDevices(false);
    GstElement* Pipeline = gst_parse_launch("audiotestsrc num-buffers=3 ! audioconvert ! fakesink", nullptr);
    if (!Pipeline) return;
    gst_element_set_state(Pipeline, GST_STATE_PLAYING);
    GstBus* Bus = gst_element_get_bus(Pipeline);
    GstMessage* Message =
        gst_bus_timed_pop_filtered(Bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (Message) gst_message_unref(Message);
    gst_object_unref(Bus);
    gst_element_set_state(Pipeline, GST_STATE_NULL);
    gst_object_unref(Pipeline);
}

[[gnu::noinline]] void LeakOwnString() { (void)g_strdup("a string of ours"); }
[[gnu::noinline]] void LeakOwnBuffer() { (void)gst_buffer_new_allocate(nullptr, 100, nullptr); }
[[gnu::noinline]] void LeakOwnElement() { (void)gst_object_ref_sink(gst_element_factory_make("identity", nullptr)); }

}  // namespace

int main(int argc, char** argv) {
    gst_init(nullptr, nullptr);
    RunWhatLibrariesKeep();
    const char* What = argc > 1 ? argv[1] : "";
    if (!std::strcmp(What, "string")) LeakOwnString();
    if (!std::strcmp(What, "buffer")) LeakOwnBuffer();
    if (!std::strcmp(What, "element")) LeakOwnElement();
    return 0;
}
