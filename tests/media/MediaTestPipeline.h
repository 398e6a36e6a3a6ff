#pragma once
// Runs a pipeline that writes a test clip until its end: true when it ended
// without an error within the time. The pipeline is stopped and released.

#include <gst/gst.h>

namespace mediatest {

inline bool RunPipelineToEnd(GstElement* Pipe, int Seconds) {
    gst_element_set_state(Pipe, GST_STATE_PLAYING);
    GstBus* Bus = gst_element_get_bus(Pipe);
    GstMessage* M = gst_bus_timed_pop_filtered(Bus, GstClockTime(Seconds) * GST_SECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool Ok = M && GST_MESSAGE_TYPE(M) == GST_MESSAGE_EOS;
    if (M) gst_message_unref(M);
    gst_object_unref(Bus);
    gst_element_set_state(Pipe, GST_STATE_NULL);
    gst_object_unref(Pipe);
    return Ok;
}

}  // namespace mediatest
