/*
 * Feeds raw video frames and audio blocks from memory into a GStreamer pipeline, which encodes and
 * muxes them and writes them to one file. Create sets up the muxer and the file sink,
 * AddVideoStream and AddAudioStream assemble a chain of elements that AddStream links in front of
 * them, BeginWriting starts the pipeline, WriteSample pushes buffers, and Finalize drains the
 * pipeline and drops it. The calls need that order: the Started flag refuses new streams once the
 * pipeline runs and samples before it does. The pipeline owns its elements, so the element
 * pointers kept in TImpl are valid until Release. Failing calls leave their text in Error.
 */
#include "platform/media/PlatformMedia_SinkWriter.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace DShow {

namespace {

// Gives null when the factory is not installed. The new element belongs to the caller until a bin
// takes it over, so a path that stops before that has to unref it.
GstElement* sinkWriterElement(const QString& Factory) {
    return gst_element_factory_make(Factory.toUtf8().constData(), nullptr);
}

// A message "write failed" with the debug text "disk" becomes "write failed (disk)"; without an
// error object the text starts with "unknown error".
QString sinkWriterGstText(const GError* Error, const gchar* Debug) {
    QString text = Error ? QString::fromUtf8(Error->message) : QStringLiteral("unknown error");
    if (Debug && *Debug) text += QStringLiteral(" (") + QString::fromUtf8(Debug) + QLatin1Char(')');
    return text;
}

}  // namespace

// Float wins over BitsPerSample and gives F32LE. Integer samples of 8 bits are declared as U8,
// because 8-bit PCM is unsigned, and the S8 built first is dropped. 24 bits give S24LE, three
// packed bytes per sample; a width not listed here, such as 20, falls back to S16LE.
QString SinkWriterAudioCaps(const TSinkWriterAudioStream& Stream) {
    const QString format = Stream.Float ? QStringLiteral("F32LE")
                                        : QStringLiteral("S%1LE").arg(Stream.BitsPerSample == 24   ? 24
                                                                      : Stream.BitsPerSample == 32 ? 32
                                                                      : Stream.BitsPerSample == 8  ? 8
                                                                                                   : 16);
    // The default stream gives
    // "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2". The bytes passed to
    // WriteSample must match this text, since the converter trusts the caps and cannot detect
    // another layout.
    return QStringLiteral("audio/x-raw,format=%1,layout=interleaved,rate=%2,channels=%3")
        .arg(Stream.BitsPerSample == 8 && !Stream.Float ? QStringLiteral("U8") : format)
        .arg(Stream.SampleRate)
        .arg(Stream.Channels);
}

// State behind the writer. Pipeline holds the owning reference; Muxer, Sink and the elements in
// Streams are borrowed from it. Muxer stays null when the stream goes straight into the file.
struct TSinkWriter::TImpl {
    GstElement* Pipeline = nullptr;
    GstElement* Muxer = nullptr;
    GstElement* Sink = nullptr;
    struct TStream {
        // The appsrc that WriteSample pushes into and Finalize ends.
        GstElement* Source = nullptr;
        GstElement* Last = nullptr;  // the stream's last element before the muxer
        QString Caps;
        bool Video = false;
    };
    // The position in this vector is the index handed to the caller, so entries must not be
    // reordered or removed while the pipeline exists.
    std::vector<TStream> Streams;
    QString Error;
    // The container reads the buffers' own times (the ASF muxer).
    bool RebaseTimes = false;
    // True from a successful BeginWriting until Release; it guards AddStream, WriteSample and
    // Finalize against calls out of order.
    bool Started = false;
    bool Finalized = false;

    // Any error message of the bus so far; true when one came.
    bool PollError() {
        if (!Pipeline) return false;
        GstBus* bus = gst_element_get_bus(Pipeline);
        bool failed = false;
        // The filtered pop also throws away the messages of other types in front of an error. That
        // loses nothing here, because the end-of-stream message is not awaited before Finalize.
        // With several errors waiting, the text of the last one remains.
        while (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError* e = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(m, &e, &debug);
            Error = sinkWriterGstText(e, debug);
            g_clear_error(&e);
            g_free(debug);
            gst_message_unref(m);
            failed = true;
        }
        gst_object_unref(bus);
        return failed;
    }

    // Lets a caller record the text and return the result in one statement; E_FAIL is the default
    // where no finer code fits.
    HRESULT Fail(const QString& Text, HRESULT Result = E_FAIL) {
        Error = Text;
        return Result;
    }

    // Adds Elements to the pipeline and links them in order.
    bool AddChain(const std::vector<GstElement*>& Elements) {
        // Checks the whole list before the first element is added, so that a missing element does
        // not leave half a chain in the pipeline. Elements that already have a parent belong to a
        // bin and must not be unreferenced here.
        for (GstElement* e : Elements)
            if (!e) {
                for (GstElement* f : Elements)
                    if (f && !GST_OBJECT_PARENT(f)) gst_object_unref(f);
                return false;
            }
        // Elements have to share a bin before they can be linked, so adding comes first. From here
        // on the pipeline owns them, also when a link fails.
        for (GstElement* e : Elements) gst_bin_add(GST_BIN(Pipeline), e);
        for (size_t i = 1; i < Elements.size(); ++i)
            if (!gst_element_link(Elements[i - 1], Elements[i])) return false;
        return true;
    }

    // Puts an appsrc in front of Chain and links the end of the chain to the muxer, or to the file
    // sink if there is none. Index is -1 unless the stream was completely connected.
    HRESULT AddStream(const QString& Caps, const std::vector<GstElement*>& Chain, bool Video, int& Index) {
        Index = -1;
        if (!Pipeline) return Fail(QStringLiteral("no file"), E_UNEXPECTED);
        if (Started) return Fail(QStringLiteral("the writer already runs"), E_UNEXPECTED);
        // A file sink has a single input, so without a muxer a second stream has nowhere to go.
        if (!Muxer && !Streams.empty()) return Fail(QStringLiteral("the file takes one stream only"), E_INVALIDARG);
        GstElement* source = gst_element_factory_make("appsrc", nullptr);
        if (!source) {
            for (GstElement* e : Chain)
                if (e) gst_object_unref(e);
            return Fail(QStringLiteral("no element appsrc"), REGDB_E_CLASSNOTREG);
        }
        GstCaps* caps = gst_caps_from_string(Caps.toUtf8().constData());
        // TIME format makes the appsrc take the buffer times set in WriteSample. With "block" a
        // push waits while 64 MiB (64 << 20 = 67108864 bytes) are queued, which bounds memory when
        // encoding is slower than the caller. As one thread feeds both streams, it should keep
        // them roughly interleaved: a muxer may wait for the stream that lags behind.
        g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", TRUE, "max-bytes",
                     guint64(64) << 20, nullptr);
        gst_caps_unref(caps);
        std::vector<GstElement*> all{source};
        all.insert(all.end(), Chain.begin(), Chain.end());
        // The callers put the results of the element factories into Chain unchecked, so a missing
        // converter, parser or queue shows up here as null. Nothing is in the pipeline yet, so the
        // appsrc and the rest of the chain are released by hand.
        for (GstElement* e : Chain)
            if (!e) {
                for (GstElement* f : all)
                    if (f) gst_object_unref(f);
                return Fail(QStringLiteral("an element of the stream is not installed"), REGDB_E_CLASSNOTREG);
            }
        if (!AddChain(all)) return Fail(QStringLiteral("the stream's elements do not connect"), VFW_E_CANNOT_CONNECT);
        GstElement* last = all.back();
        // Done before the link to the muxer, and only for a container that Create marked with
        // RebaseTimes.
        if (Muxer && RebaseTimes) RebaseToRunningTime(last);
        if (!gst_element_link(last, Muxer ? Muxer : Sink))
            return Fail(QStringLiteral("the container does not take this stream"), VFW_E_CANNOT_CONNECT);
        Streams.push_back({source, last, Caps, Video});
        Index = int(Streams.size()) - 1;
        return S_OK;
    }

    // Can be called repeatedly and without a pipeline. Error is left alone, so LastError still
    // answers after Finalize has released everything.
    void Release() {
        if (Pipeline) {
            // GStreamer requires elements to be in the NULL state before they are destroyed; the
            // change also stops the streaming threads and closes the file.
            gst_element_set_state(Pipeline, GST_STATE_NULL);
            gst_object_unref(Pipeline);
        }
        Pipeline = Muxer = Sink = nullptr;
        RebaseTimes = false;
        Streams.clear();
        Started = false;
    }
};

// Constructor and destructor stand here because the unique_ptr needs the complete TImpl.
TSinkWriter::TSinkWriter() : F(std::make_unique<TImpl>()) {}

// Without a preceding Finalize no end of stream is sent, so the muxer does not get to write its
// closing data.
TSinkWriter::~TSinkWriter() { F->Release(); }

// Looks the factory up in the registry without creating an element. The library has to be
// initialised before the lookup.
bool TSinkWriter::ElementAvailable(const QString& Factory) {
    if (!InitPlatformMedia() || Factory.isEmpty()) return false;
    GstElementFactory* f = gst_element_factory_find(Factory.toUtf8().constData());
    if (!f) return false;
    gst_object_unref(f);
    return true;
}

HRESULT TSinkWriter::Create(const QString& FileName, const QString& Muxer) {
    if (!InitPlatformMedia()) return F->Fail(QStringLiteral("GStreamer is not available"));
    // Drops an earlier pipeline first, so one writer can produce several files in turn.
    F->Release();
    F->Finalized = false;
    F->Pipeline = gst_pipeline_new("ZEL SinkWriter");
    F->Sink = gst_element_factory_make("filesink", nullptr);
    if (!F->Sink) return F->Fail(QStringLiteral("no element filesink"), REGDB_E_CLASSNOTREG);
    // Without "async" off, the sink would hold back its state change until a first buffer arrives,
    // and none exists before WriteSample.
    g_object_set(F->Sink, "location", FileName.toUtf8().constData(), "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(F->Pipeline), F->Sink);
    if (!Muxer.isEmpty()) {
        F->Muxer = sinkWriterElement(Muxer);
        if (!F->Muxer) return F->Fail(QStringLiteral("no container element ") + Muxer, REGDB_E_CLASSNOTREG);
        gst_bin_add(GST_BIN(F->Pipeline), F->Muxer);
        // Decided here, before streams exist, because AddStream reads the flag while linking.
        F->RebaseTimes = Muxer == QLatin1String("asfmux");
        if (!gst_element_link(F->Muxer, F->Sink))
            return F->Fail(QStringLiteral("the container does not connect to the file"), VFW_E_CANNOT_CONNECT);
    }
    return S_OK;
}

HRESULT TSinkWriter::AddVideoStream(const TSinkWriterVideoStream& S, int& Index) {
    if (S.Width <= 0 || S.Height <= 0 || S.FpsNumerator <= 0 || S.FpsDenominator <= 0)
        return F->Fail(QStringLiteral("invalid video size or rate"), E_INVALIDARG);
    // 1920 x 1080 BGRA at 25/1 gives
    // "video/x-raw,format=BGRA,width=1920,height=1080,framerate=25/1,pixel-aspect-ratio=1/1".
    // Keeping the rate as a fraction holds rates such as 30000/1001 exactly.
    const QString caps =
        QStringLiteral("video/x-raw,format=%1,width=%2,height=%3,framerate=%4/%5,pixel-aspect-ratio=1/1")
            .arg(S.InputFormat)
            .arg(S.Width)
            .arg(S.Height)
            .arg(S.FpsNumerator)
            .arg(S.FpsDenominator);
    std::vector<GstElement*> chain{gst_element_factory_make("videoconvert", nullptr)};
    // The caps filter forces videoconvert to this format; otherwise the two neighbours would
    // settle on one by themselves. A filter that could not be made is pushed as null and reported
    // by AddStream.
    if (!S.EncodedRawFormat.isEmpty()) {
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        if (filter) {
            GstCaps* c =
                gst_caps_from_string((QStringLiteral("video/x-raw,format=") + S.EncodedRawFormat).toUtf8().constData());
            g_object_set(filter, "caps", c, nullptr);
            gst_caps_unref(c);
        }
        chain.push_back(filter);
    }
    if (!S.Encoder.isEmpty()) {
        GstElement* encoder = sinkWriterElement(S.Encoder);
        if (!encoder) {
            // The chain has not reached AddStream yet, so its elements still belong to this
            // method.
            for (GstElement* e : chain)
                if (e) gst_object_unref(e);
            return F->Fail(QStringLiteral("no video encoder ") + S.Encoder, REGDB_E_CLASSNOTREG);
        }
        if (S.BitRate > 0) {
            // The encoders differ in the property's name and unit.
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(encoder), "target-bitrate"))
                g_object_set(encoder, "target-bitrate", gint(S.BitRate), nullptr);
            else if (GParamSpec* p = g_object_class_find_property(G_OBJECT_GET_CLASS(encoder), "bitrate")) {
                // x264enc counts in kbit/s: 8000000 bit/s is set as 8000.
                const bool kbit = S.Encoder == QLatin1String("x264enc");
                const gint64 value = kbit ? S.BitRate / 1000 : S.BitRate;
                // g_object_set reads its value by the property's declared type, so the argument
                // must be cast to exactly that type. A property of another type is left at its
                // default.
                if (G_PARAM_SPEC_VALUE_TYPE(p) == G_TYPE_UINT)
                    g_object_set(encoder, "bitrate", guint(value), nullptr);
                else if (G_PARAM_SPEC_VALUE_TYPE(p) == G_TYPE_INT)
                    g_object_set(encoder, "bitrate", gint(value), nullptr);
            }
        }
        // Offline export: the encoder may take all the time it needs.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(encoder), "deadline"))
            g_object_set(encoder, "deadline", gint64(1), nullptr);
        chain.push_back(encoder);
        if (!S.Parser.isEmpty()) chain.push_back(sinkWriterElement(S.Parser));
    }
    // The queue gives the muxer's side a thread of its own, so encoding can go on while the muxer
    // waits for the other stream.
    if (F->Muxer) chain.push_back(gst_element_factory_make("queue", nullptr));
    return F->AddStream(caps, chain, true, Index);
}

HRESULT TSinkWriter::AddAudioStream(const TSinkWriterAudioStream& S, int& Index) {
    if (S.Channels <= 0 || S.SampleRate <= 0) return F->Fail(QStringLiteral("invalid audio format"), E_INVALIDARG);
    // Both converters pass data through when the next element takes it as it is; otherwise they
    // adapt sample format, channels and rate to the encoder or container.
    std::vector<GstElement*> chain{gst_element_factory_make("audioconvert", nullptr),
                                   gst_element_factory_make("audioresample", nullptr)};
    if (!S.Encoder.isEmpty()) {
        GstElement* encoder = sinkWriterElement(S.Encoder);
        if (!encoder) {
            for (GstElement* e : chain)
                if (e) gst_object_unref(e);
            return F->Fail(QStringLiteral("no audio encoder ") + S.Encoder, REGDB_E_CLASSNOTREG);
        }
        if (S.BitRate > 0)
            if (GParamSpec* p = g_object_class_find_property(G_OBJECT_GET_CLASS(encoder), "bitrate")) {
                // lamemp3enc counts in kbit/s: 192000 bit/s is set as 192.
                const bool kbit = S.Encoder == QLatin1String("lamemp3enc");
                const gint64 value = kbit ? S.BitRate / 1000 : S.BitRate;
                if (G_PARAM_SPEC_VALUE_TYPE(p) == G_TYPE_INT)
                    g_object_set(encoder, "bitrate", gint(value), nullptr);
                else if (G_PARAM_SPEC_VALUE_TYPE(p) == G_TYPE_UINT)
                    g_object_set(encoder, "bitrate", guint(value), nullptr);
            }
        chain.push_back(encoder);
        if (!S.OutputCaps.isEmpty()) {
            GstCaps* c = gst_caps_from_string(S.OutputCaps.toUtf8().constData());
            // Text that does not parse gives null caps. The encoder is already part of chain here,
            // so the loop releases it along with the converters.
            if (!c) {
                for (GstElement* e : chain)
                    if (e) gst_object_unref(e);
                return F->Fail(QStringLiteral("invalid encoder output type ") + S.OutputCaps, E_INVALIDARG);
            }
            GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
            if (filter) g_object_set(filter, "caps", c, nullptr);
            gst_caps_unref(c);
            chain.push_back(filter);
        }
    }
    if (F->Muxer) chain.push_back(gst_element_factory_make("queue", nullptr));
    return F->AddStream(SinkWriterAudioCaps(S), chain, false, Index);
}

// Needs at least one stream. Started is set last, so after a failed start WriteSample and Finalize
// still refuse to work.
HRESULT TSinkWriter::BeginWriting() {
    if (!F->Pipeline || F->Streams.empty()) return F->Fail(QStringLiteral("no stream"), E_UNEXPECTED);
    if (gst_element_set_state(F->Pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE || F->PollError()) {
        if (F->Error.isEmpty()) F->Error = QStringLiteral("the pipeline does not start");
        return E_FAIL;
    }
    F->Started = true;
    return S_OK;
}

HRESULT TSinkWriter::WriteSample(int Index, const void* Data, size_t Size, int64_t Time, int64_t Duration) {
    if (!F->Started || Index < 0 || Index >= int(F->Streams.size()))
        return F->Fail(QStringLiteral("no such stream"), E_INVALIDARG);
    if (!Data || Size == 0) return F->Fail(QStringLiteral("empty sample"), E_INVALIDARG);
    // Errors arise on the pipeline's own threads, so one caused by an earlier sample is reported
    // here, by a later call.
    if (F->PollError()) return E_FAIL;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, Size, nullptr);
    if (!buffer) return F->Fail(QStringLiteral("no memory for the sample"), E_OUTOFMEMORY);
    gst_buffer_fill(buffer, 0, Data, Size);
    // From 100-ns units to nanoseconds: 400000 becomes 40000000 ns, or 40 ms, one frame at 25 fps.
    // Negative times become 0, and a duration of 0 or less is passed on as unknown.
    GST_BUFFER_PTS(buffer) = GstClockTime(std::max<int64_t>(0, Time)) * 100;
    GST_BUFFER_DURATION(buffer) = Duration > 0 ? GstClockTime(Duration) * 100 : GST_CLOCK_TIME_NONE;
    // The appsrc takes over the buffer whether or not it accepts it, so there is no unref on the
    // failing path.
    const GstFlowReturn flow = gst_app_src_push_buffer(GST_APP_SRC(F->Streams[size_t(Index)].Source), buffer);
    if (flow != GST_FLOW_OK) {
        // The pipeline's own message says more than the name of the flow result, which is used
        // when the bus holds no error.
        if (!F->PollError())
            F->Error = QStringLiteral("the stream refused the sample (") + QString::fromUtf8(gst_flow_get_name(flow)) +
                       QLatin1Char(')');
        return E_FAIL;
    }
    return S_OK;
}

// Whatever the outcome, the pipeline is released at the end, so a second call returns E_UNEXPECTED
// and another file needs a new Create.
HRESULT TSinkWriter::Finalize(int TimeOutMS) {
    if (!F->Started) return F->Fail(QStringLiteral("the writer does not run"), E_UNEXPECTED);
    // Every stream must be ended: a muxer closes the file only after the end of stream has arrived
    // on all its inputs.
    for (const TImpl::TStream& s : F->Streams) gst_app_src_end_of_stream(GST_APP_SRC(s.Source));
    GstBus* bus = gst_element_get_bus(F->Pipeline);
    // The sink posts the end-of-stream message once the data has passed through it. Waiting for
    // errors too ends the wait early when the pipeline breaks; a time-out of 0 or less waits 1 ms.
    GstMessage* m = gst_bus_timed_pop_filtered(bus, GstClockTime(std::max(1, TimeOutMS)) * GST_MSECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    HRESULT result = S_OK;
    if (!m) {
        result = F->Fail(QStringLiteral("the file was not completed in time"), VFW_E_TIMEOUT);
    } else {
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
            GError* e = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(m, &e, &debug);
            F->Error = sinkWriterGstText(e, debug);
            g_clear_error(&e);
            g_free(debug);
            result = E_FAIL;
        }
        gst_message_unref(m);
    }
    F->Release();
    F->Finalized = true;
    return result;
}

// Gives an empty text for an unknown index, and for every index after Finalize, because Release
// clears Streams.
QString TSinkWriter::InputCaps(int Index) const {
    return Index >= 0 && Index < int(F->Streams.size()) ? F->Streams[size_t(Index)].Caps : QString();
}

QString TSinkWriter::LastError() const { return F->Error; }

}  // namespace DShow
