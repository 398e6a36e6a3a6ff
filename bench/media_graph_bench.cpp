// Media graph benchmark: probing a WebM file (VP8 video, Vorbis audio) with
// a fresh informator, where every filter is found by the automatic search,
// against building again with the filters the last build recorded.
//
//   media_graph_bench [rounds]      (default: 20)
//
// The last line repeats the figures for scripts:
//   "result search_ms=<mean> used_ms=<mean> ratio=<search/used>".

#include "BenchPrograms.h"
#include "foundation/Global_DataFolders.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gst/gst.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace media_graph_bench {
namespace {

// Runs a small GStreamer pipeline to its end and answers true only if end-of-stream arrives; an
// error message or the time-out gives false.
bool MakeWebM(const QString& Path) {
    DShow::InitPlatformMedia();
    GstElement* Pipe = gst_pipeline_new(nullptr);
    // The bin takes over the new element's floating reference, so releasing Pipe at the end frees
    // the elements too.
    auto Make = [&](const char* Factory) {
        GstElement* E = gst_element_factory_make(Factory, nullptr);
        gst_bin_add(GST_BIN(Pipe), E);
        return E;
    };
    GstElement* V = Make("videotestsrc");
    // A finite buffer count makes the source send end-of-stream by itself; an endless one would
    // leave the wait below to run into its time-out. The audio source gets its own count for the
    // same reason, as the muxer finishes only when both inputs have ended.
    g_object_set(V, "num-buffers", 50, nullptr);
    GstElement* VEnc = Make("vp8enc");
    GstElement* A = Make("audiotestsrc");
    g_object_set(A, "num-buffers", 80, nullptr);
    GstElement* AConv = Make("audioconvert");
    GstElement* AEnc = Make("vorbisenc");
    GstElement* Mux = Make("webmmux");
    GstElement* Sink = Make("filesink");
    g_object_set(Sink, "location", Path.toUtf8().constData(), nullptr);
    gst_element_link_many(V, VEnc, Mux, nullptr);
    gst_element_link_many(A, AConv, AEnc, Mux, nullptr);
    gst_element_link(Mux, Sink);
    gst_element_set_state(Pipe, GST_STATE_PLAYING);
    GstBus* Bus = gst_element_get_bus(Pipe);
    // Blocks for up to 30 s; null means that neither message came in time.
    GstMessage* M =
        gst_bus_timed_pop_filtered(Bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool Ok = M && GST_MESSAGE_TYPE(M) == GST_MESSAGE_EOS;
    if (M) gst_message_unref(M);
    gst_object_unref(Bus);
    // GStreamer needs the elements back in the NULL state before the last reference goes.
    gst_element_set_state(Pipe, GST_STATE_NULL);
    gst_object_unref(Pipe);
    return Ok;
}

double Ms(std::chrono::steady_clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    // Text that is no number reads as 0 and becomes 1, so the divisions by Rounds are never by
    // zero.
    const int Rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir Dir;
    Path_Configuration = Dir.path() + "/";
    const QString File = Dir.filePath("clip.webm");
    if (!MakeWebM(File)) {
        std::fprintf(stderr, "could not make the test file\n");
        return 1;
    }
    TGlobal_streamingMEDIAObjectsManager Manager;
    Global_streamingMEDIAObjectsManager = &Manager;

    double Search = 0, Used = 0;
    // Lives through all rounds and so keeps its recorded filters, while Fresh is constructed anew
    // in each.
    TQMX_MediaInformator Recorded(nullptr, smstFileNameURL, File, -1);
    Recorded.BuildRenderGraph(nullptr, true, true, false, true);  // warm-up, records the filters
    for (int i = 0; i < Rounds; ++i) {
        TQMX_MediaInformator Fresh(nullptr, smstFileNameURL, File, -1);
        // Taken after the constructor; Fresh is destroyed at the end of the round, so neither
        // counts in the times.
        auto T = std::chrono::steady_clock::now();
        Fresh.BuildRenderGraph(nullptr, true, true, false, true);
        Search += Ms(std::chrono::steady_clock::now() - T);
        T = std::chrono::steady_clock::now();
        // Same arguments as for Fresh, and in the same round, so a slow change in machine load
        // touches both sums alike.
        Recorded.BuildRenderGraph(nullptr, true, true, false, true);
        Used += Ms(std::chrono::steady_clock::now() - T);
    }
    Search /= Rounds;
    Used /= Rounds;
    std::printf("automatic search: %.2f ms per build\n", Search);
    std::printf("recorded filters: %.2f ms per build\n", Used);
    // A ratio above 1 means the recorded filters build faster: 30 ms against 10 ms prints 3.00.
    std::printf("result search_ms=%.2f used_ms=%.2f ratio=%.2f\n", Search, Used, Used > 0 ? Search / Used : 0.0);
    // Manager is a local, so the global pointer is cleared before it goes away.
    Global_streamingMEDIAObjectsManager = nullptr;
    return 0;
}

}  // namespace media_graph_bench

ZEL_BENCH_PROGRAM(media_graph_bench);
