/*
 * Builds a GStreamer pipeline that writes the streams of a source filter to a file, logging the
 * steps with their results. Build makes the muxer and file sink, adds the source, then links an
 * audio and a video branch; a failure in one of these ends it. Play starts the pipeline, Finish
 * sends end of stream on the linked streams and waits for the bus, and Release takes everything
 * down. The source element is only borrowed, and Release hands it back. FLastError keeps the first
 * error taken off the bus, and both LastError and Finish rely on it.
 */
#include "platform/media/PlatformMedia_LegacyExportGraph.h"

#include "platform/media/PlatformMedia_DestFilter.h"

#include <gst/gst.h>

#include <algorithm>

namespace DShow {

namespace {

// The cast checks nothing: P must be null or point to a GstElement.
GstElement* graphElement(void* P) { return static_cast<GstElement*>(P); }

QString graphUtf8(const gchar* Text) { return Text ? QString::fromUtf8(Text) : QString(); }

// Null for an empty or unknown name. A new element carries a floating reference, which the bin
// takes over in graphAdd.
GstElement* graphMake(const QString& Factory) {
    if (Factory.isEmpty()) return nullptr;
    return gst_element_factory_make(Factory.toUtf8().constData(), nullptr);
}

// Tells only whether the factory is registered, not whether an element can be made from it. The
// lookup returns a reference, which is dropped; f is then merely compared with null.
bool graphHasFactory(const QString& Factory) {
    GstElementFactory* f = gst_element_factory_find(Factory.toUtf8().constData());
    if (f) gst_object_unref(f);
    return f != nullptr;
}

// The element in the pipeline (false: not made or not taken).
bool graphAdd(GstBin* Bin, GstElement* E) { return E && gst_bin_add(Bin, E); }

// Values are given as text and parsed for the property's own type, so "4000" fits a number and
// "true" a switch. A name the element doesn't have is skipped without an error.
void graphSetProperties(GstElement* E, const std::vector<std::pair<QString, QString>>& Properties) {
    for (const auto& [name, value] : Properties) {
        const QByteArray n = name.toUtf8();
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(E), n.constData()))
            gst_util_set_object_arg(G_OBJECT(E), n.constData(), value.toUtf8().constData());
    }
}

// Null when the caps text can't be parsed or the element is missing. The filter takes its own
// reference to the caps, so the one from parsing is dropped either way.
GstElement* graphCapsFilter(const QString& Caps) {
    GstCaps* c = gst_caps_from_string(Caps.toUtf8().constData());
    if (!c) return nullptr;
    GstElement* f = gst_element_factory_make("capsfilter", nullptr);
    if (f) g_object_set(f, "caps", c, nullptr);
    gst_caps_unref(c);
    return f;
}

// Links Last's source pad to Sink: through a request pad of Template when
// given, else to any fitting pad.
bool graphLinkDirect(GstElement* Last, GstElement* Sink, const char* Template) {
    if (!Template) return gst_element_link(Last, Sink);
    GstPad* in = gst_element_request_pad_simple(Sink, Template);
    if (!in) return false;
    GstPad* out = gst_element_get_static_pad(Last, "src");
    const bool ok = out && gst_pad_link(out, in) == GST_PAD_LINK_OK;
    if (out) gst_object_unref(out);
    // A requested pad stays on the muxer until it is released, and would count there as a stream
    // that never gets data. The unref below only drops the reference the request returned.
    if (!ok) gst_element_release_request_pad(Sink, in);
    gst_object_unref(in);
    return ok;
}

// Links Last to Sink; where the muxer wants framed data, a parser of the
// encoder's output goes in between.
bool graphLinkToSink(GstBin* Bin, GstElement* Last, GstElement* Sink, const char* Template) {
    if (graphLinkDirect(Last, Sink, Template)) return true;
    GstPad* out = gst_element_get_static_pad(Last, "src");
    if (!out) return false;
    // What the last element can put out decides which parsers come into question.
    GstCaps* caps = gst_pad_query_caps(out, nullptr);
    gst_object_unref(out);
    if (!caps) return false;
    GList* all = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_PARSER, GST_RANK_NONE);
    // FALSE asks only that the caps overlap, not that the parser accepts all of them. The sort
    // then puts the parser with the highest rank first.
    GList* fit = gst_element_factory_list_filter(all, caps, GST_PAD_SINK, FALSE);
    fit = g_list_sort(fit, gst_plugin_feature_rank_compare_func);
    gst_caps_unref(caps);
    bool linked = false;
    // Stops at the first parser that links on both sides; that one stays in the bin.
    for (GList* l = fit; l && !linked; l = l->next) {
        GstElement* parser = gst_element_factory_create(GST_ELEMENT_FACTORY(l->data), nullptr);
        if (!graphAdd(Bin, parser)) {
            if (parser) gst_object_unref(parser);
            continue;
        }
        if (gst_element_link(Last, parser) && graphLinkDirect(parser, Sink, Template)) {
            linked = true;
        } else {
            // An element has to be in the NULL state before it is freed, and removal drops the
            // bin's reference. Removal also undoes its links, which leaves Last's pad free for the
            // next candidate.
            gst_element_set_state(parser, GST_STATE_NULL);
            gst_bin_remove(Bin, parser);
        }
    }
    gst_plugin_feature_list_free(fit);
    gst_plugin_feature_list_free(all);
    return linked;
}

// Last, the element to be linked to the muxer, is set only when Result is S_OK; after a failure it
// stays null.
struct TGraphBranch {
    GstElement* Last = nullptr;
    HRESULT Result = S_OK;
};

// queue -> converter(s) [-> rate] [-> encoder [-> its output format]] from the
// source's pad.
TGraphBranch graphBranch(GstBin* Bin, GstElement* Source, bool Video, const QString& Encoder, const QString& StreamCaps,
                         const std::vector<std::pair<QString, QString>>& Properties, int Rate) {
    // All elements are made before the first one is added, so a missing encoder leaves Bin as it
    // was. Source must already be in Bin, as elements can be linked only within the same bin.
    TGraphBranch b;
    std::vector<GstElement*> chain;
    // A limit of 0 means no limit, and all three are 0, so waiting data grows in memory. The queue
    // also runs the rest of the branch in a thread of its own.
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    if (queue)
        // The loop and the muxer take turns: the queue never makes the
        // source's pad wait.
        g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    // An element that couldn't be made is pushed as null as well; graphAdd refuses it below, and
    // the branch ends with E_FAIL.
    chain.push_back(queue);
    if (Video) {
        chain.push_back(gst_element_factory_make("videoconvert", nullptr));
    } else {
        chain.push_back(gst_element_factory_make("audioconvert", nullptr));
        chain.push_back(gst_element_factory_make("audioresample", nullptr));
        // Placed after audioresample, which then has to convert: a Rate of 44100 gives
        // "audio/x-raw,rate=44100". With 0 the neighbouring elements agree on the rate.
        if (Rate > 0) chain.push_back(graphCapsFilter(QStringLiteral("audio/x-raw,rate=%1").arg(Rate)));
    }
    if (!Encoder.isEmpty()) {
        GstElement* e = graphMake(Encoder);
        if (!e) {
            // These elements are in no bin yet and have only their floating reference. Sinking it
            // makes it an ordinary one, and the unref then frees the element.
            for (GstElement* c : chain)
                if (c) gst_object_unref(gst_object_ref_sink(c));
            b.Result = REGDB_E_CLASSNOTREG;
            return b;
        }
        graphSetProperties(e, Properties);
        chain.push_back(e);
        // The filter behind the encoder limits the formats the encoder can choose from. Caps that
        // give no filter are passed over, and the choice stays open.
        if (!StreamCaps.isEmpty())
            if (GstElement* f = graphCapsFilter(StreamCaps)) chain.push_back(f);
    }
    // Adding comes in a loop of its own because gst_element_link needs both elements in the bin.
    for (GstElement* c : chain) {
        if (!graphAdd(Bin, c)) {
            b.Result = E_FAIL;
            return b;
        }
    }
    GstElement* prev = nullptr;
    for (GstElement* c : chain) {
        // Only the first link names its pads: the source gives video on "Out0" and audio on
        // "Out1". Further down the chain, any fitting pads are taken.
        const bool ok =
            prev ? gst_element_link(prev, c) : gst_element_link_pads(Source, Video ? "Out0" : "Out1", c, "sink");
        if (!ok) {
            b.Result = VFW_E_CANNOT_CONNECT;
            return b;
        }
        prev = c;
    }
    b.Last = prev;
    return b;
}

}  // namespace

// The cast makes a negative HRESULT print as its 32-bit pattern: 0 reads "OK (0)", and 0x80004005
// reads "ERROR (80004005" followed by its description.
QString LegacyResultText(HRESULT hr) {
    const QString code = QString::number(uint32_t(hr), 16).toUpper();
    if (Succeeded(hr)) return QStringLiteral("OK (") + code + QLatin1Char(')');
    const QString text = ErrorText(hr);
    return QStringLiteral("ERROR (") + code +
           (text.isEmpty() ? QStringLiteral(" unknown/no description") : QLatin1Char(' ') + text) + QLatin1Char(')');
}

TLegacyExportGraph::~TLegacyExportGraph() { Release(); }

// May be called again, since it first releases the previous graph. After a failure the pipeline
// stays as far as it got, until the next Build, Release or the destructor takes it down.
HRESULT TLegacyExportGraph::Build(TQMX_mirevoStreamingSourceFilter& Source, const TLegacyGraphSettings& S,
                                  const TLog& Log) {
    Release();
    const auto log = [&](const QString& Text) {
        if (Log) Log(Text);
    };
    // Hands the result back, so a step can be logged and assigned or returned in one expression.
    const auto step = [&](const QString& Text, HRESULT hr) {
        log(Text + LegacyResultText(hr));
        return hr;
    };
    if (!InitPlatformMedia() || !Source.IsValid()) return step(QStringLiteral("\r\nAdd ZEL sourcefilter: "), E_FAIL);
    GstElement* pipeline = gst_pipeline_new("ZEL export graph");
    // Stored at once, so that Release finds the pipeline after any early return below.
    FPipeline = pipeline;
    GstBin* bin = GST_BIN(pipeline);
    const TLegacyGraphTechnique t = S.Technique;
    const QByteArray fileName = S.FileName.toUtf8();
    HRESULT hr = S_OK;

    // 1. Muxer and file sink.
    GstElement* muxer = nullptr;  // where the streams go
    const char* videoTemplate = nullptr;
    const char* audioTemplate = nullptr;
    // Logs adding the sink and setting its file name as two steps. It sets the hr of Build, which
    // the callers test, and returns null if either step fails. A sink without a "location"
    // property counts as E_NOINTERFACE, as it couldn't be given the file name.
    const auto fileSink = [&](const QString& Factory, const QString& Text) -> GstElement* {
        GstElement* sink = graphMake(Factory);
        hr = sink ? S_OK : REGDB_E_CLASSNOTREG;
        if (sink && !graphAdd(bin, sink)) hr = E_FAIL;
        step(Text, hr);
        if (Succeeded(hr)) {
            hr = g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "location") ? S_OK : E_NOINTERFACE;
            if (Succeeded(hr)) g_object_set(sink, "location", fileName.constData(), nullptr);
            step(QStringLiteral("\r\nSet output filename: "), hr);
        }
        return Succeeded(hr) ? sink : nullptr;
    };
    switch (t) {
        // One log entry covers muxer, sink and link: hr carries the first failure past the
        // remaining steps.
        case TLegacyGraphTechnique::AVI2: {
            muxer = gst_element_factory_make("avimux", nullptr);
            hr = graphAdd(bin, muxer) ? S_OK : REGDB_E_CLASSNOTREG;
            GstElement* sink = Succeeded(hr) ? gst_element_factory_make("filesink", nullptr) : nullptr;
            if (Succeeded(hr)) hr = graphAdd(bin, sink) ? S_OK : REGDB_E_CLASSNOTREG;
            if (Succeeded(hr)) {
                g_object_set(sink, "location", fileName.constData(), nullptr);
                hr = gst_element_link(muxer, sink) ? S_OK : VFW_E_CANNOT_CONNECT;
            }
            step(QStringLiteral("\r\nSetting output filename: "), hr);
            break;
        }
        // Allows three layouts: a muxer linked to a file sink, a muxer that writes the file
        // itself, and a file sink alone. After this case, muxer is in each of them the element the
        // streams are linked to.
        case TLegacyGraphTechnique::MPG: {
            GstElement* sink = nullptr;
            if (!S.Muxer.isEmpty()) {
                muxer = graphMake(S.Muxer);
                hr = muxer ? (graphAdd(bin, muxer) ? S_OK : E_FAIL) : REGDB_E_CLASSNOTREG;
                step(QStringLiteral("\r\nAdd multiplexer: "), hr);
                // A muxer that writes a file itself needs no file sink.
                if (Succeeded(hr) && g_object_class_find_property(G_OBJECT_GET_CLASS(muxer), "location")) {
                    g_object_set(muxer, "location", fileName.constData(), nullptr);
                    step(QStringLiteral("\r\nMuxer has file sink: "), S_OK);
                    sink = muxer;
                }
            }
            if (Succeeded(hr) && !sink) {
                // Without a chosen one the file goes to the plain file sink.
                sink = fileSink(S.FileSink.isEmpty() ? QStringLiteral("filesink") : S.FileSink,
                                QStringLiteral("\r\nAdd file sink: "));
            }
            // Muxer and sink are the same element when the muxer writes the file itself, and there
            // is nothing to link then.
            if (Succeeded(hr) && muxer && sink && muxer != sink)
                hr = step(QStringLiteral("\r\nConnect muxer to file sink: "),
                          gst_element_link(muxer, sink) ? S_OK : VFW_E_CANNOT_CONNECT);
            // Only a file sink: it takes the muxer's place.
            if (Succeeded(hr) && !muxer) muxer = sink;
            break;
        }
        case TLegacyGraphTechnique::WMV:
        case TLegacyGraphTechnique::WMA: {
            muxer = gst_element_factory_make("asfmux", nullptr);
            hr = graphAdd(bin, muxer) ? S_OK : REGDB_E_CLASSNOTREG;
            GstElement* sink = Succeeded(hr) ? gst_element_factory_make("filesink", nullptr) : nullptr;
            if (Succeeded(hr)) hr = graphAdd(bin, sink) ? S_OK : REGDB_E_CLASSNOTREG;
            if (Succeeded(hr)) {
                // g_object_set takes variable arguments and reads a value as wide as the
                // property's type, hence the cast to 64 bits.
                g_object_set(muxer, "preroll", guint64(S.AsfPrerollMS), nullptr);
                g_object_set(sink, "location", fileName.constData(), nullptr);
                hr = gst_element_link(muxer, sink) ? S_OK : VFW_E_CANNOT_CONNECT;
            }
            step(QStringLiteral("\r\nSetting output filename: "), hr);
            // With these names graphLinkDirect requests a pad of the right kind from the muxer.
            // The other techniques leave them null and let GStreamer pick a fitting pad.
            videoTemplate = "video_%u";
            audioTemplate = "audio_%u";
            break;
        }
        case TLegacyGraphTechnique::MP3:
        case TLegacyGraphTechnique::WAV: {
            GstElement* sink = fileSink(QStringLiteral("filesink"), QStringLiteral("\r\nAdd filewriter: "));
            if (Succeeded(hr)) {
                // The factory must be registered before an element can be made by its name. The
                // destination filter takes the muxer's place here, between the encoder and the
                // file sink.
                TQMX_DS_DestFilter::Register();
                muxer = gst_element_factory_make(TQMX_DS_DestFilter::FactoryName, nullptr);
                hr = graphAdd(bin, muxer) ? S_OK : REGDB_E_CLASSNOTREG;
                if (Succeeded(hr)) {
                    TQMX_DS_DestFilter::SetMode(muxer, t == TLegacyGraphTechnique::WAV ? fmWAV : fmMP3);
                    hr = gst_element_link(muxer, sink) ? S_OK : VFW_E_CANNOT_CONNECT;
                }
                step(QStringLiteral("\r\nAdd [ZEL Destination filter]: "), hr);
            }
            break;
        }
    }
    if (Failed(hr)) return hr;

    // 2. The source.
    GstElement* source = graphElement(Source.NativeElement());
    Source.ResetLastResult();
    hr = gst_bin_add(bin, source) ? S_OK : E_FAIL;
    // Remembered only once the pipeline has taken the element, so Release never removes one that
    // isn't in it. The filter object must stay alive while the graph is in use, because Finish
    // calls it.
    if (Succeeded(hr)) {
        FSource = source;
        FSourceFilter = &Source;
    }
    step(QStringLiteral("\r\nAdd ZEL sourcefilter: "), hr);
    if (Failed(hr)) return hr;

    // "WMV"/"WMA": what the Windows Media profile sets, as far as the ASF
    // muxer and the encoders take it: the profile's name and description
    // become the file's title and description; the buffer window is the
    // muxer's preroll, bit rate and key-frame spacing are encoder
    // properties (VideoEncoderProperties). The encoders never drop a
    // frame, which is what quality 0 (frame rate favoured) asks.
    if (t == TLegacyGraphTechnique::WMV || t == TLegacyGraphTechnique::WMA) {
        // Kept apart from hr: a muxer that takes no tags is logged as an error, but the build goes
        // on.
        HRESULT tags = GST_IS_TAG_SETTER(muxer) ? S_OK : E_NOINTERFACE;
        if (Succeeded(tags)) {
            GstTagSetter* setter = GST_TAG_SETTER(muxer);
            if (!S.ProfileName.isEmpty())
                gst_tag_setter_add_tags(setter, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE,
                                        S.ProfileName.toUtf8().constData(), nullptr);
            if (!S.ProfileDescription.isEmpty())
                gst_tag_setter_add_tags(setter, GST_TAG_MERGE_REPLACE, GST_TAG_DESCRIPTION,
                                        S.ProfileDescription.toUtf8().constData(), nullptr);
        }
        step(QStringLiteral("\r\nSet profile name [") + S.ProfileName + QStringLiteral("] as title: "), tags);
        // The preroll was set when the muxer was made; this step only logs it.
        step(QStringLiteral("\r\nSet ASF buffer window [%1 ms]: ").arg(S.AsfPrerollMS), S_OK);
        if (S.Video && t == TLegacyGraphTechnique::WMV)
            step(QStringLiteral("\r\nSet video quality [0, frame rate favoured]: "), S_OK);
        // The ASF muxer writes no stream or connection names.
        log(QStringLiteral("\r\nStream names (Audio-stream, Video-stream), connection names: not available"));
    }

    // 3./4./6./7. The streams: ASF wants its audio stream first (stream 1).
    const auto stream = [&](bool Video) {
        const QString& encoder = Video ? S.VideoEncoder : S.AudioEncoder;
        const QString name = encoder.isEmpty() ? QString() : QLatin1Char('[') + encoder + QLatin1Char(']');
        // Without an encoder the branch would deliver raw audio, so MP3 is refused before anything
        // is built.
        if (!Video && t == TLegacyGraphTechnique::MP3 && encoder.isEmpty()) {
            hr = step(QStringLiteral("\r\nRender audio stream: "), E_NOINTERFACE);
            return;
        }
        // Only logs whether the encoder is registered. The build fails on a missing one in
        // graphBranch, whose result is then logged as the render step.
        if (!encoder.isEmpty())
            step((Video ? QStringLiteral("\r\nAdd Video codec") : QStringLiteral("\r\nAdd audio codec")) + name +
                     QStringLiteral(": "),
                 graphHasFactory(encoder) ? S_OK : REGDB_E_CLASSNOTREG);
        const TGraphBranch b =
            graphBranch(bin, source, Video, encoder, Video ? S.VideoStreamCaps : S.AudioStreamCaps,
                        Video ? S.VideoEncoderProperties : S.AudioEncoderProperties, Video ? 0 : S.AudioEncoderRate);
        hr = b.Result;
        // A failed branch has no last element, so hr is tested before b.Last is used.
        if (Succeeded(hr) && (t == TLegacyGraphTechnique::WMV || t == TLegacyGraphTechnique::WMA))
            RebaseToRunningTime(b.Last);
        if (Succeeded(hr))
            hr = graphLinkToSink(bin, b.Last, muxer, Video ? videoTemplate : audioTemplate) ? S_OK
                                                                                            : VFW_E_CANNOT_CONNECT;
        step((Video ? QStringLiteral("\r\nRender video stream") : QStringLiteral("\r\nRender audio stream")) + name +
                 QStringLiteral(": "),
             hr);
        // Finish sends end of stream only to the streams marked here.
        if (Succeeded(hr)) (Video ? FVideoLinked : FAudioLinked) = true;
    };
    // WMV gets an audio stream even when S.Audio is false. WMA, MP3 and WAV never get video, so
    // with S.Audio false they have no stream at all and fail at the check below.
    const bool audio = S.Audio || t == TLegacyGraphTechnique::WMV;
    const bool video = S.Video && t != TLegacyGraphTechnique::WMA && t != TLegacyGraphTechnique::MP3 &&
                       t != TLegacyGraphTechnique::WAV;
    if (audio) stream(false);
    if (Succeeded(hr) && video) stream(true);
    if (Failed(hr)) return hr;
    if (!FVideoLinked && !FAudioLinked) return step(QStringLiteral("\r\nRender stream: "), VFW_E_NOT_CONNECTED);

    // 8./9. The streams end where the loop ends them; no clock.
    step(QStringLiteral("\r\nSetting stream times: "), S_OK);
    // Without a clock the sinks don't wait for a buffer's time, so the file is written as fast as
    // the data comes.
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), nullptr);
    step(QStringLiteral("\r\nSet clock: "), S_OK);
    return S_OK;
}

// Success may also mean that the change of state is still under way, so a later error shows only
// through LastError or Finish.
HRESULT TLegacyExportGraph::Play() {
    if (!FPipeline) return E_UNEXPECTED;
    const GstStateChangeReturn r = gst_element_set_state(graphElement(FPipeline), GST_STATE_PLAYING);
    if (r == GST_STATE_CHANGE_FAILURE) {
        // Called for its effect: it moves the error from the bus into FLastError, and the text it
        // returns isn't needed here.
        LastError();
        return E_FAIL;
    }
    return S_OK;
}

// Takes at most one error off the bus, without waiting, and keeps it; later calls return the same
// text until Release clears it.
QString TLegacyExportGraph::LastError() {
    if (!FPipeline || !FLastError.isEmpty()) return FLastError;
    GstBus* bus = gst_element_get_bus(graphElement(FPipeline));
    if (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* e = nullptr;
        gst_message_parse_error(m, &e, nullptr);
        FLastError = e ? graphUtf8(e->message) : QStringLiteral("error");
        if (e) g_error_free(e);
        gst_message_unref(m);
    }
    gst_object_unref(bus);
    return FLastError;
}

// The end of stream has to pass through the encoders and the muxer to the sink before the pipeline
// reports it, which is why this waits. After VFW_E_TIMEOUT the pipeline is still running, and
// Release is what stops it.
HRESULT TLegacyExportGraph::Finish(uint32_t TimeOutMS) {
    if (!FPipeline || !FSourceFilter) return E_UNEXPECTED;
    // An error that LastError has already taken is no longer on the bus, and the wait below could
    // run to its time-out without seeing it.
    if (!FLastError.isEmpty()) return E_FAIL;
    if (FVideoLinked) FSourceFilter->DeliverEndOfStream(true);
    if (FAudioLinked) FSourceFilter->DeliverEndOfStream(false);
    GstBus* bus = gst_element_get_bus(graphElement(FPipeline));
    // The bus counts in nanoseconds: 5000 ms becomes 5,000,000,000, too large for 32 bits.
    GstMessage* m = gst_bus_timed_pop_filtered(bus, GstClockTime(TimeOutMS) * GST_MSECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    if (!m) return VFW_E_TIMEOUT;
    HRESULT hr = S_OK;
    if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
        GError* e = nullptr;
        gst_message_parse_error(m, &e, nullptr);
        FLastError = e ? graphUtf8(e->message) : QStringLiteral("error");
        if (e) g_error_free(e);
        hr = E_FAIL;
    }
    gst_message_unref(m);
    return hr;
}

// Does nothing when there is no pipeline. The NULL state comes first, as it stops the streaming
// threads and closes the file; only then is the source taken out and the rest let go.
void TLegacyExportGraph::Release() {
    if (!FPipeline) return;
    GstElement* pipeline = graphElement(FPipeline);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    // The source stays its owner's: it leaves the pipeline in its base
    // state.
    if (FSource) gst_bin_remove(GST_BIN(pipeline), graphElement(FSource));
    gst_object_unref(pipeline);
    FPipeline = nullptr;
    FSource = nullptr;
    FSourceFilter = nullptr;
    FVideoLinked = FAudioLinked = false;
    // A text left here would make Finish fail for the next graph. Callers that want the error must
    // fetch it before Release or a new Build.
    FLastError.clear();
}

}  // namespace DShow
