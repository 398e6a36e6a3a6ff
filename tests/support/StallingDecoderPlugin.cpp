// A VP8 "decoder" plug-in for the media library, ranked above every other
// one: it hands on a black I420 frame for each coded frame, and in a graph
// that ends in the program's own video renderer it keeps the streaming
// thread of its third frame for good (no flush, no state change frees it),
// as a decoder that deadlocks does. The program tests load it through
// GST_PLUGIN_PATH to get a graph that never stops.

// The plug-in descriptor names its package by this macro.
#define PACKAGE "zeltest"

#include <gst/gst.h>

#include <cstring>

namespace {

// GObject views the same memory as a GstElement and as this struct, which is why the casts below
// hold. Parent therefore has to remain the first member.
struct ZelTestStallDec {
    GstElement Parent;
    GstPad* Sink;
    GstPad* Src;
    gint Width;
    gint Height;
    // Coded frames received so far, counting the one in hand; it is not reset after construction.
    gint Frames;
    // -1: not looked up yet; 0 or 1: the graph holds the program's renderer.
    gint InRendererGraph;
};

struct ZelTestStallDecClass {
    GstElementClass Parent;
};

GType zelTestStallDecType();

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-vp8"));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw, format=(string)I420"));

// Climbs to the topmost object above Element, then searches that bin and all nested bins for an
// element made by the factory "zelvideorenderer".
bool graphHoldsRenderer(GstElement* Element) {
    GstObject* Top = GST_OBJECT(gst_object_ref(Element));
    // gst_object_get_parent returns a new reference, so the child's is dropped at each step and
    // one on Top is left for the end.
    while (GstObject* Up = gst_object_get_parent(Top)) {
        gst_object_unref(Top);
        Top = Up;
    }
    bool Found = false;
    if (GST_IS_BIN(Top)) {
        GstIterator* It = gst_bin_iterate_recurse(GST_BIN(Top));
        GValue Item = G_VALUE_INIT;
        while (!Found && gst_iterator_next(It, &Item) == GST_ITERATOR_OK) {
            // The factory can be null for an element that no factory made.
            GstElementFactory* F = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&Item)));
            Found = F && std::strcmp(GST_OBJECT_NAME(F), "zelvideorenderer") == 0;
            g_value_reset(&Item);
        }
        g_value_unset(&Item);
        gst_iterator_free(It);
    }
    gst_object_unref(Top);
    return Found;
}

// Nothing signals Never, and the loop sends a spurious wake-up back to sleep. The wait gives up
// Lock, so several elements can be held here at once.
[[noreturn]] void holdForGood() {
    static GMutex Lock;
    static GCond Never;
    g_mutex_lock(&Lock);
    for (;;) g_cond_wait(&Never, &Lock);
}

// Caps events stop here: the coded caps must not travel downstream, where raw I420 caps replace
// them. Other events take the default path.
gboolean sinkEvent(GstPad* Pad, GstObject* Parent, GstEvent* Event) {
    auto* Self = reinterpret_cast<ZelTestStallDec*>(Parent);
    if (GST_EVENT_TYPE(Event) != GST_EVENT_CAPS) return gst_pad_event_default(Pad, Parent, Event);
    GstCaps* In = nullptr;
    // In and S still belong to Event, so everything needed is read before the event is released.
    gst_event_parse_caps(Event, &In);
    const GstStructure* S = gst_caps_get_structure(In, 0);
    gint FpsN = 25, FpsD = 1;
    // The size is taken as a pair: caps with width 320 but no height give 160x120. A missing frame
    // rate leaves 25/1.
    if (!gst_structure_get_int(S, "width", &Self->Width) || !gst_structure_get_int(S, "height", &Self->Height)) {
        Self->Width = 160;
        Self->Height = 120;
    }
    gst_structure_get_fraction(S, "framerate", &FpsN, &FpsD);
    gst_event_unref(Event);
    GstCaps* Out =
        gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, Self->Width, "height",
                            G_TYPE_INT, Self->Height, "framerate", GST_TYPE_FRACTION, FpsN, FpsD, nullptr);
    const gboolean Set = gst_pad_set_caps(Self->Src, Out);
    gst_caps_unref(Out);
    return Set;
}

GstFlowReturn sinkChain(GstPad*, GstObject* Parent, GstBuffer* Coded) {
    auto* Self = reinterpret_cast<ZelTestStallDec*>(Parent);
    // Looked up at the first frame, when the element already sits in its graph, and kept for later
    // frames.
    if (Self->InRendererGraph < 0) Self->InRendererGraph = graphHoldsRenderer(GST_ELEMENT(Self)) ? 1 : 0;
    // Frames 1 and 2 pass; the third makes the count 3. The thread still holds the sink pad's
    // stream lock here, so a state change that deactivates the pad waits for it.
    if (++Self->Frames > 2 && Self->InRendererGraph) holdForGood();
    const gsize Luma = gsize(Self->Width) * gsize(Self->Height);
    // Each chroma plane has half the width and height: 160x120 gives 19200 luma bytes and 2 * 4800
    // chroma bytes, 28800 in all.
    const gsize Chroma = gsize((Self->Width + 1) / 2) * gsize((Self->Height + 1) / 2);
    GstBuffer* Frame = gst_buffer_new_allocate(nullptr, Luma + 2 * Chroma, nullptr);
    GstMapInfo Map;
    if (gst_buffer_map(Frame, &Map, GST_MAP_WRITE)) {
        // Luma 16 with chroma 128 is black in video range; zeros would show as green.
        std::memset(Map.data, 16, Luma);
        std::memset(Map.data + Luma, 128, 2 * Chroma);
        gst_buffer_unmap(Frame, &Map);
    }
    GST_BUFFER_PTS(Frame) = GST_BUFFER_PTS(Coded);
    GST_BUFFER_DTS(Frame) = GST_BUFFER_DTS(Coded);
    GST_BUFFER_DURATION(Frame) = GST_BUFFER_DURATION(Coded);
    gst_buffer_unref(Coded);
    // The push takes over Frame whatever it returns, and its result goes upstream so that errors
    // or end of stream reach the source.
    return gst_pad_push(Self->Src, Frame);
}

void classInit(gpointer Class, gpointer) {
    auto* E = GST_ELEMENT_CLASS(Class);
    gst_element_class_set_static_metadata(E, "Stalling VP8 decoder", "Codec/Decoder/Video",
                                          "Black frames; keeps its streaming thread in the program's graphs", "tests");
    gst_element_class_add_static_pad_template(E, &sinkTemplate);
    gst_element_class_add_static_pad_template(E, &srcTemplate);
}

void instanceInit(GTypeInstance* Instance, gpointer) {
    auto* Self = reinterpret_cast<ZelTestStallDec*>(Instance);
    Self->Sink = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_event_function(Self->Sink, sinkEvent);
    gst_pad_set_chain_function(Self->Sink, sinkChain);
    Self->Src = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_pad_use_fixed_caps(Self->Src);
    gst_element_add_pad(GST_ELEMENT(Self), Self->Sink);
    gst_element_add_pad(GST_ELEMENT(Self), Self->Src);
    Self->Width = 160;
    Self->Height = 120;
    Self->Frames = 0;
    Self->InRendererGraph = -1;
}

GType zelTestStallDecType() {
    // The static local registers the type once, on the first call.
    static GType Type = g_type_register_static_simple(GST_TYPE_ELEMENT, "ZelTestStallDec", sizeof(ZelTestStallDecClass),
                                                      classInit, sizeof(ZelTestStallDec), instanceInit, GTypeFlags(0));
    return Type;
}

gboolean pluginInit(GstPlugin* Plugin) {
    // Automatic plugging tries higher ranks first; this one is 256 + 1000 = 1256.
    return gst_element_register(Plugin, "zelteststalldec", GST_RANK_PRIMARY + 1000, zelTestStallDecType());
}

}  // namespace

// Outside the unnamed namespace, because the loader looks up an exported symbol built from the
// plug-in name, which has to agree with the library's file name.
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zeltest_stallingdecoder, "A decoder that stalls (tests)",
                  pluginInit, "1.0", "LGPL", "zeltest", "tests")
