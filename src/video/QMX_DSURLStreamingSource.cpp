/*
 * Implements a GStreamer bin that reads http, https and tcp streams, and registers it as an
 * element. Setting a location checks it, then builds a network source linked to a queue2, whose
 * src pad becomes the target of the bin's ghost pad. Buffering messages pass through the bin's
 * message handler, which records the fill in the state object and then hands the message to the
 * parent class; a read-only property turns that record into text. The URI handler, the message
 * handler and the properties share the state under its lock. A location is taken only at READY or
 * below, because setting one replaces the children.
 */
#include "video/QMX_DSURLStreamingSource.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "platform/media/PlatformMedia.h"

#include <gst/gst.h>

#include <QUrl>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

namespace URLStreamingSource {

namespace {

void urlSourceLog(const QString& Text) { GlobalApplicationHintText(Text, true, QString::fromLatin1(cLongName)); }

enum : guint { cUrlPropOpenLimit = 1, cUrlPropActualInfos };

// Source and Queue are borrowed pointers: the bin owns both children, so they have to be reset
// whenever the children are removed. Out belongs to the element in the same way and is set once,
// when the instance is made.
struct TZelUrlSourceState {
    std::mutex Lock;
    QString Uri;
    GstElement* Source = nullptr;  // children of the bin
    GstElement* Queue = nullptr;
    GstPad* Out = nullptr;  // the ghost pad "Out0"
    guint OpenLimitMS = cURLStreamingSourceOpenLimitMS;
    bool Started = false;
    bool Buffering = false;
    int Percent = 0;
    int64_t RemainingMS = 0;
    // Quarter of the fill that was logged last, 0 to 4. With -1 the first buffering message after
    // a new location is logged whatever its fill.
    int LoggedStep = -1;
};

// GObject allocates this struct as raw memory and runs no C++ constructor for it. Parent has to
// stay the first member for the casts to GstBin to hold, and State is constructed by hand in the
// instance init.
struct ZelUrlSource {
    GstBin Parent;
    // Set when the element is made, read by the streaming threads that the
    // media library starts later (its hand-over is not visible to the
    // thread checker): published with release, read with acquire.
    std::atomic<TZelUrlSourceState*> State;
};
struct ZelUrlSourceClass {
    GstBinClass Parent;
};

// Set in the class init; the message handler and the finalizer need it to chain up to GstBin.
GstBinClass* zelUrlSourceParentClass = nullptr;
std::atomic<bool> zelUrlSourceRegistered{false};

TZelUrlSourceState* urlSourceState(gpointer Object) {
    return static_cast<ZelUrlSource*>(Object)->State.load(std::memory_order_acquire);
}

// Builds the network source and the buffer for Uri (under the lock); false
// when the media library has no element for it.
bool urlSourceBuild(ZelUrlSource* Self, TZelUrlSourceState* S, const QUrl& Url) {
    GstBin* bin = GST_BIN(Self);
    // Children of an earlier location go first, so that a second location does not leave two
    // sources in the bin. The pointers and the pad's target are cleared before anything below can
    // fail, so a failed build leaves no dangling child.
    if (S->Source) gst_bin_remove(bin, S->Source);
    if (S->Queue) gst_bin_remove(bin, S->Queue);
    S->Source = S->Queue = nullptr;
    gst_ghost_pad_set_target(GST_GHOST_PAD(S->Out), nullptr);
    // Both network sources take their timeout in whole seconds, and 0 would switch it off. 20000
    // ms gives 20, 1500 ms gives 2, and the lower bound is 1.
    const guint limitS = std::max<guint>(1, (S->OpenLimitMS + 999) / 1000);
    GstElement* source = nullptr;
    if (Url.scheme().compare("tcp", Qt::CaseInsensitive) == 0) {
        source = gst_element_factory_make("tcpclientsrc", nullptr);
        if (source)
            g_object_set(source, "host", Url.host().toUtf8().constData(), "port", Url.port(0), "timeout", limitS,
                         nullptr);
    } else {
        // With 0 retries a failed request is reported at once instead of being repeated, which
        // would stretch the open limit.
        source = gst_element_factory_make("souphttpsrc", nullptr);
        if (source)
            g_object_set(source, "location", Url.toString(QUrl::FullyEncoded).toUtf8().constData(), "timeout", limitS,
                         "retries", 0, nullptr);
    }
    GstElement* queue = gst_element_factory_make("queue2", nullptr);
    if (!source || !queue) {
        // A new element carries a floating reference. Sinking it first turns it into an ordinary
        // one that can be dropped, which frees the element whose partner could not be made.
        if (source) gst_object_unref(gst_object_ref_sink(source));
        if (queue) gst_object_unref(gst_object_ref_sink(queue));
        return false;
    }
    // The network buffer: 5000 ms of the stream (bytes bound it until the
    // rate is known).
    g_object_set(queue, "use-buffering", TRUE, "max-size-time", guint64(cURLStreamingSourceBufferMS) * GST_MSECOND,
                 "max-size-bytes", guint(16 * 1024 * 1024), "max-size-buffers", guint(0), nullptr);
    // The bin takes over the floating references here, and linking needs both elements in the same
    // bin.
    gst_bin_add_many(bin, source, queue, nullptr);
    gst_element_link(source, queue);
    // The call returns a reference of its own. The ghost pad keeps what it needs, so this one is
    // given back after the target is set.
    GstPad* out = gst_element_get_static_pad(queue, "src");
    gst_ghost_pad_set_target(GST_GHOST_PAD(S->Out), out);
    gst_object_unref(out);
    S->Source = source;
    S->Queue = queue;
    return true;
}

// --- URI handler ------------------------------------------------------------------------

GstURIType urlSourceUriType(GType) { return GST_URI_SRC; }

const gchar* const* urlSourceProtocols(GType) {
    static const gchar* const protocols[] = {"http", "https", "tcp", nullptr};
    return protocols;
}

// Returns a copy that the caller frees with g_free, or null while no location is set.
gchar* urlSourceGetUri(GstURIHandler* Handler) {
    TZelUrlSourceState* S = urlSourceState(Handler);
    std::lock_guard L(S->Lock);
    return S->Uri.isEmpty() ? nullptr : g_strdup(S->Uri.toUtf8().constData());
}

// Everything that can refuse the location runs before the first child is touched, so a refusal for
// its form or for the element's state leaves the present source in place.
gboolean urlSourceSetUri(GstURIHandler* Handler, const gchar* Uri, GError** Error) {
    auto* self = static_cast<ZelUrlSource*>(static_cast<void*>(Handler));
    TZelUrlSourceState* S = urlSourceState(self);
    const QString location = QString::fromUtf8(Uri ? Uri : "");
    QString reason;
    if (!AcceptsLocation(location, &reason)) {
        urlSourceLog(QString::fromLatin1(cLongName) + ".Load(" + location + ") refused: " + reason);
        g_set_error(Error, GST_URI_ERROR, GST_URI_ERROR_UNSUPPORTED_PROTOCOL, "%s", reason.toUtf8().constData());
        return FALSE;
    }
    // Above READY the streaming threads may be running inside the children that urlSourceBuild
    // would remove.
    if (GST_STATE(self) > GST_STATE_READY) {
        g_set_error(Error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE, "the location is set while stopped");
        return FALSE;
    }
    std::lock_guard L(S->Lock);
    if (!urlSourceBuild(self, S, QUrl(location))) {
        g_set_error(Error, GST_URI_ERROR, GST_URI_ERROR_UNSUPPORTED_PROTOCOL, "no network source available");
        return FALSE;
    }
    S->Uri = location;
    // The buffering record starts anew with the location: until the first buffering message
    // arrives, the text is again the one for a source that has not started.
    S->Started = false;
    S->Buffering = false;
    S->Percent = 0;
    S->RemainingMS = 0;
    S->LoggedStep = -1;
    return TRUE;
}

void urlSourceUriInit(gpointer Interface, gpointer) {
    auto* I = static_cast<GstURIHandlerInterface*>(Interface);
    I->get_type = urlSourceUriType;
    I->get_protocols = urlSourceProtocols;
    I->get_uri = urlSourceGetUri;
    I->set_uri = urlSourceSetUri;
}

// --- the bin -------------------------------------------------------------------------------

// Follows the buffer's fill as its buffering messages pass; the log gets the
// start, every quarter and the end of a buffering.
void urlSourceHandleMessage(GstBin* Bin, GstMessage* Message) {
    if (GST_MESSAGE_TYPE(Message) == GST_MESSAGE_BUFFERING) {
        TZelUrlSourceState* S = urlSourceState(Bin);
        gint percent = 0;
        gst_message_parse_buffering(Message, &percent);
        gint64 left = 0;
        // A negative estimate becomes 0 below, and ActualInfosText then leaves the seconds out.
        gst_message_parse_buffering_stats(Message, nullptr, nullptr, nullptr, &left);
        QString text;
        {
            // The text is made under the lock, but it is logged after the lock is released.
            std::lock_guard L(S->Lock);
            S->Started = true;
            S->Percent = std::clamp(percent, 0, 100);
            S->Buffering = S->Percent < 100;
            S->RemainingMS = std::max<gint64>(0, left);
            // Fills 0 to 24 give step 0, 25 to 49 step 1, 50 to 74 step 2, 75 to 99 step 3, and
            // 100 step 4. Going from 30 to 40 logs nothing, while falling back from 80 to 60 logs
            // again.
            const int step = S->Percent / 25;
            if (step != S->LoggedStep) {
                S->LoggedStep = step;
                text = S->Uri + ":" + ActualInfosText(S->Started, S->Buffering, S->Percent, S->RemainingMS);
            }
        }
        if (!text.isEmpty()) urlSourceLog(text);
    }
    // Other message types, errors among them, come through here as well; without this call they
    // would not get past the bin.
    GST_BIN_CLASS(zelUrlSourceParentClass)->handle_message(Bin, Message);
}

void urlSourceSetProperty(GObject* Object, guint Id, const GValue* Value, GParamSpec* Spec) {
    if (Id != cUrlPropOpenLimit) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
        return;
    }
    TZelUrlSourceState* S = urlSourceState(Object);
    std::lock_guard L(S->Lock);
    S->OpenLimitMS = std::max<guint>(1, g_value_get_uint(Value));
    const guint limitS = std::max<guint>(1, (S->OpenLimitMS + 999) / 1000);
    // The value is kept for the next build and also reaches a source that already exists.
    if (S->Source) g_object_set(S->Source, "timeout", limitS, nullptr);
}

void urlSourceGetProperty(GObject* Object, guint Id, GValue* Value, GParamSpec* Spec) {
    TZelUrlSourceState* S = urlSourceState(Object);
    std::lock_guard L(S->Lock);
    if (Id == cUrlPropOpenLimit)
        g_value_set_uint(Value, S->OpenLimitMS);
    else if (Id == cUrlPropActualInfos)
        g_value_set_string(Value,
                           ActualInfosText(S->Started, S->Buffering, S->Percent, S->RemainingMS).toUtf8().constData());
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
}

// The state goes before the parent's finalizer, after which the instance must not be touched.
void urlSourceFinalize(GObject* Object) {
    delete urlSourceState(Object);
    G_OBJECT_CLASS(zelUrlSourceParentClass)->finalize(Object);
}

GType zelUrlSourceType() {
    // The initialiser of a local static runs once even when several threads arrive together, so
    // the type name is registered a single time.
    static GType Type = [] {
        GType T = g_type_register_static_simple(
            GST_TYPE_BIN, "ZelURLStreamingSource", sizeof(ZelUrlSourceClass),
            [](gpointer Class, gpointer) {
                zelUrlSourceParentClass = GST_BIN_CLASS(g_type_class_peek_parent(Class));
                auto* E = GST_ELEMENT_CLASS(Class);
                gst_element_class_set_static_metadata(E, cLongName, "Source/Network",
                                                      "Reads a network stream through a 5000-ms buffer", "mirevo");
                GstCaps* any = gst_caps_new_any();
                gst_element_class_add_pad_template(E, gst_pad_template_new("Out0", GST_PAD_SRC, GST_PAD_ALWAYS, any));
                gst_caps_unref(any);
                GST_BIN_CLASS(Class)->handle_message = urlSourceHandleMessage;
                GObjectClass* O = G_OBJECT_CLASS(Class);
                O->finalize = urlSourceFinalize;
                O->set_property = urlSourceSetProperty;
                O->get_property = urlSourceGetProperty;
                g_object_class_install_property(
                    O, cUrlPropOpenLimit,
                    g_param_spec_uint("open-limit", "Open limit", "Milliseconds an open or read may go unanswered", 1,
                                      G_MAXUINT, cURLStreamingSourceOpenLimitMS,
                                      GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
                g_object_class_install_property(
                    O, cUrlPropActualInfos,
                    g_param_spec_string("actual-infos", "Actual infos", "The buffering state as text", "",
                                        GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
            },
            sizeof(ZelUrlSource),
            [](GTypeInstance* Instance, gpointer Class) {
                auto* self = static_cast<ZelUrlSource*>(static_cast<void*>(Instance));
                auto* state = new TZelUrlSourceState;
                GstPadTemplate* templ = gst_element_class_get_pad_template(GST_ELEMENT_CLASS(Class), "Out0");
                state->Out = gst_ghost_pad_new_no_target_from_template("Out0", templ);
                // The atomic is constructed in place before its first store, because the memory
                // came from GObject and not from a constructor.
                new (&self->State) std::atomic<TZelUrlSourceState*>(nullptr);
                self->State.store(state, std::memory_order_release);
                // The element takes ownership of the pad. It has no target until a location builds
                // the children.
                gst_element_add_pad(GST_ELEMENT(self), state->Out);
                GST_OBJECT_FLAG_SET(self, GST_ELEMENT_FLAG_SOURCE);
            },
            GTypeFlags(0));
        static const GInterfaceInfo uriInfo = {urlSourceUriInit, nullptr, nullptr};
        g_type_add_interface_static(T, GST_TYPE_URI_HANDLER, &uriInfo);
        return T;
    }();
    return Type;
}

}  // namespace

bool AcceptsLocation(const QString& Location, QString* Reason) {
    auto refuse = [&](const QString& Text) {
        if (Reason) *Reason = Text;
        return false;
    };
    if (!DShow::IsAllowedMediaLocation(Location, Reason)) return false;
    const QUrl url(Location);
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https" && scheme != "tcp")
        return refuse("the location type \"" + scheme + "\" is not read by this source");
    if (!url.isValid() || url.host().isEmpty()) return refuse(QStringLiteral("no host in the location"));
    if (scheme == "tcp" && url.port(0) <= 0) return refuse(QStringLiteral("no port in the location"));
    if (IsWindowsMediaStreamURL(Location))
        return refuse(QStringLiteral("unsupported format (Windows Media network stream)"));
    return true;
}

QString ActualInfosText(bool Started, bool Buffering, int Percent, int64_t RemainingMS) {
    if (!Started) return QStringLiteral("ZEL URL-reader...");
    if (!Buffering) return " Buffer: " + QString::number(Percent) + "%";
    QString text = " Buffering: " + QString::number(Percent) + "%";
    // Whole seconds, truncated: 2500 ms shows 2, and anything below 1000 ms shows 0.
    if (RemainingMS > 0 && Percent < 100) text += "  (" + QString::number(RemainingMS / 1000) + "s remainig)";
    return text;
}

bool Register() {
    static std::once_flag once;
    // A failed start of the media library also uses up the once flag, so later calls return false
    // without trying again.
    std::call_once(once, [] {
        if (!DShow::InitPlatformMedia()) return;
        // Above the media library's own network sources.
        zelUrlSourceRegistered = gst_element_register(nullptr, cFactoryName, GST_RANK_PRIMARY + 10, zelUrlSourceType());
    });
    return zelUrlSourceRegistered.load();
}

bool IsRegistered() { return zelUrlSourceRegistered.load(); }

}  // namespace URLStreamingSource
