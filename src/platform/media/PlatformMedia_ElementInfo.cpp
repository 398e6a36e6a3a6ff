/*
 * Answers questions about GStreamer element factories and caps texts with plain Qt values, so
 * callers handle no GStreamer objects. The factory list and the single lookup share one reader
 * that works on registry data alone. The two property queries go further and load the factory's
 * plugin, since properties exist only on the element's class. The functions that use the library
 * first call InitPlatformMedia and return a fallback when it fails: an empty result, false, or
 * true from CapsTakeAudio. No state is kept between calls.
 */
#include "platform/media/PlatformMedia_ElementInfo.h"

#include <QRegularExpression>

#include "platform/media/PlatformMedia.h"

#include <gst/gst.h>

#include <algorithm>

namespace DShow {

namespace {

// Reads metadata and static pad templates, which the registry holds without loading the plugin. F
// is borrowed: the caller keeps its reference, and the result holds copies of the texts.
TDSElementFactoryInfo elementInfoOf(GstElementFactory* F) {
    TDSElementFactoryInfo I;
    I.Factory = QString::fromUtf8(GST_OBJECT_NAME(F));
    I.LongName = QString::fromUtf8(gst_element_factory_get_metadata(F, GST_ELEMENT_METADATA_LONGNAME));
    I.Klass = QString::fromUtf8(gst_element_factory_get_metadata(F, GST_ELEMENT_METADATA_KLASS));
    for (const GList* L = gst_element_factory_get_static_pad_templates(F); L; L = L->next) {
        auto* T = static_cast<GstStaticPadTemplate*>(L->data);
        // Request source pads are left out altogether, but request sink pads go on to the caps
        // below. A muxer whose inputs are all request pads therefore fills SinkCaps while SinkPads
        // stays 0.
        if (T->presence == GST_PAD_REQUEST && T->direction == GST_PAD_SRC) continue;
        const bool Src = T->direction == GST_PAD_SRC;
        if (T->presence == GST_PAD_ALWAYS) (Src ? I.SourcePads : I.SinkPads) += 1;
        GstCaps* Caps = gst_static_caps_get(&T->static_caps);
        if (!Caps) continue;
        // A template that takes anything counts as a pad but adds no caps entry. An element with
        // one always sink of ANY caps ends with SinkPads 1 and an empty SinkCaps.
        if (!gst_caps_is_any(Caps))
            for (guint i = 0; i < gst_caps_get_size(Caps); ++i) {
                // The structure is written without its caps features, which the caps hold
                // separately: "video/x-raw(memory:DMABuf)" is listed as "video/x-raw".
                gchar* Text = gst_structure_to_string(gst_caps_get_structure(Caps, i));
                (Src ? I.SourceCaps : I.SinkCaps) << QString::fromUtf8(Text);
                g_free(Text);
            }
        gst_caps_unref(Caps);
    }
    return I;
}

}  // namespace

std::vector<TDSElementFactoryInfo> EnumerateElementFactories() {
    std::vector<TDSElementFactoryInfo> Result;
    if (!InitPlatformMedia()) return Result;
    GList* List = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
    for (GList* L = List; L; L = L->next) Result.push_back(elementInfoOf(GST_ELEMENT_FACTORY(L->data)));
    // Frees the list and drops its reference on each factory; Result has copies by now.
    gst_plugin_feature_list_free(List);
    std::sort(Result.begin(), Result.end(),
              [](const TDSElementFactoryInfo& A, const TDSElementFactoryInfo& B) { return A.Factory < B.Factory; });
    return Result;
}

// The find call hands over a reference, released once the fields are copied. An unknown name and a
// library that did not start both give the same empty result.
TDSElementFactoryInfo ElementFactoryInfo(const QString& Factory) {
    if (!InitPlatformMedia()) return {};
    GstElementFactory* F = gst_element_factory_find(Factory.toUtf8().constData());
    if (!F) return {};
    TDSElementFactoryInfo I = elementInfoOf(F);
    gst_object_unref(F);
    return I;
}

// Default is set to 0 before anything can fail, so a caller that ignores the return value reads 0
// and not an old value.
bool ElementPropertyDefault(const QString& Factory, const QString& Property, double& Default) {
    Default = 0;
    if (!InitPlatformMedia()) return false;
    GstElementFactory* F = gst_element_factory_find(Factory.toUtf8().constData());
    if (!F) return false;
    // Loading returns a reference of its own, possibly to another object than F, or null when the
    // plugin cannot be loaded. That is why F is released here and Loaded is used from now on.
    auto* Loaded = GST_ELEMENT_FACTORY(gst_plugin_feature_load(GST_PLUGIN_FEATURE(F)));
    gst_object_unref(F);
    if (!Loaded) return false;
    const GType Type = gst_element_factory_get_element_type(Loaded);
    bool Found = false;
    if (Type) {
        // The class reference creates the class if no element of the type exists yet. It also
        // keeps Spec and its default value alive, so it is released only after the value is read.
        auto* Class = static_cast<GObjectClass*>(g_type_class_ref(Type));
        GParamSpec* Spec = g_object_class_find_property(Class, Property.toUtf8().constData());
        if (Spec) {
            const GValue* V = g_param_spec_get_default_value(Spec);
            GValue D = G_VALUE_INIT;
            g_value_init(&D, G_TYPE_DOUBLE);
            // Types GLib can convert to double pass, so an int default of 5 comes back as 5.0. A
            // string property has no such conversion and leaves Found false.
            if (g_value_type_transformable(G_VALUE_TYPE(V), G_TYPE_DOUBLE) && g_value_transform(V, &D)) {
                Default = g_value_get_double(&D);
                Found = true;
            }
            g_value_unset(&D);
        }
        g_type_class_unref(Class);
    }
    gst_object_unref(Loaded);
    return Found;
}

// Follows the same load, class and release steps as ElementPropertyDefault, but reads the limits
// from the type-specific parameter spec. On false both limits are 0.
bool ElementPropertyRange(const QString& Factory, const QString& Property, double& Minimum, double& Maximum) {
    Minimum = Maximum = 0;
    if (!InitPlatformMedia()) return false;
    GstElementFactory* F = gst_element_factory_find(Factory.toUtf8().constData());
    if (!F) return false;
    auto* Loaded = GST_ELEMENT_FACTORY(gst_plugin_feature_load(GST_PLUGIN_FEATURE(F)));
    gst_object_unref(F);
    if (!Loaded) return false;
    const GType Type = gst_element_factory_get_element_type(Loaded);
    bool Found = false;
    if (Type) {
        auto* Class = static_cast<GObjectClass*>(g_type_class_ref(Type));
        GParamSpec* Spec = g_object_class_find_property(Class, Property.toUtf8().constData());
        // Set ahead of the type chain and taken back by its last branch, which catches a missing
        // property as well as a type not listed.
        Found = true;
        if (Spec && G_IS_PARAM_SPEC_INT(Spec)) {
            Minimum = G_PARAM_SPEC_INT(Spec)->minimum;
            Maximum = G_PARAM_SPEC_INT(Spec)->maximum;
        } else if (Spec && G_IS_PARAM_SPEC_UINT(Spec)) {
            Minimum = G_PARAM_SPEC_UINT(Spec)->minimum;
            Maximum = G_PARAM_SPEC_UINT(Spec)->maximum;
        } else if (Spec && G_IS_PARAM_SPEC_INT64(Spec)) {
            // A double holds integers exactly up to 2^53. The largest int64, 9223372036854775807,
            // becomes 9223372036854775808 here, so such a limit must not be cast straight back to
            // int64.
            Minimum = double(G_PARAM_SPEC_INT64(Spec)->minimum);
            Maximum = double(G_PARAM_SPEC_INT64(Spec)->maximum);
        } else if (Spec && G_IS_PARAM_SPEC_FLOAT(Spec)) {
            Minimum = G_PARAM_SPEC_FLOAT(Spec)->minimum;
            Maximum = G_PARAM_SPEC_FLOAT(Spec)->maximum;
        } else if (Spec && G_IS_PARAM_SPEC_DOUBLE(Spec)) {
            Minimum = G_PARAM_SPEC_DOUBLE(Spec)->minimum;
            Maximum = G_PARAM_SPEC_DOUBLE(Spec)->maximum;
        } else {
            Found = false;
        }
        g_type_class_unref(Class);
    }
    gst_object_unref(Loaded);
    return Found;
}

// Both fields must hold within one structure: "channels=1, rate=8000" and "channels=2, rate=48000"
// as two structures do not take 2 channels at 8000.
bool CapsTakeAudio(const QString& CapsText, int Channels, int Rate) {
    if (!InitPlatformMedia()) return true;
    GstCaps* caps = gst_caps_from_string(CapsText.toUtf8().constData());
    if (!caps) return false;
    bool takes = false;
    for (guint i = 0; i < gst_caps_get_size(caps) && !takes; ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        const auto holds = [&](const char* Field, int Value) {
            const GValue* v = gst_structure_get_value(s, Field);
            if (!v) return true;
            GValue want = G_VALUE_INIT;
            g_value_init(&want, G_TYPE_INT);
            g_value_set_int(&want, Value);
            // The field may be a single value, a range or a list, and intersecting covers them
            // all. With rate=[8000, 48000] a Value of 44100 passes, and with channels={1, 2} a
            // Value of 6 fails. The null destination asks only whether there is an overlap.
            const bool ok = gst_value_intersect(nullptr, v, &want);
            g_value_unset(&want);
            return ok;
        };
        takes = holds("channels", Channels) && holds("rate", Rate);
    }
    gst_caps_unref(caps);
    return takes;
}

// The values replace whatever the text had, with no check that they fit its ranges; CapsTakeAudio
// answers that. With 2 and 48000, "audio/mpeg, rate=[8000, 96000]" keeps its name and gets rate
// 48000 and channels 2.
QString CapsWithAudioFormat(const QString& CapsText, int Channels, int Rate) {
    if (!InitPlatformMedia()) return QString();
    GstCaps* caps = gst_caps_from_string(CapsText.toUtf8().constData());
    if (!caps || gst_caps_get_size(caps) == 0) {
        if (caps) gst_caps_unref(caps);
        return QString();
    }
    // The first structure only: one output type is one format.
    GstStructure* s = gst_structure_copy(gst_caps_get_structure(caps, 0));
    // The structure belongs to the caps, so the copy above has to be made before this release.
    gst_caps_unref(caps);
    gst_structure_set(s, "channels", G_TYPE_INT, Channels, "rate", G_TYPE_INT, Rate, nullptr);
    gchar* text = gst_structure_to_string(s);
    const QString result = QString::fromUtf8(text);
    g_free(text);
    gst_structure_free(s);
    return result;
}

// Works on the text alone and needs no library: "audio/mpeg, mpegversion=(int)1" gives
// "audio/mpeg", and a text without a separator comes back whole, trimmed.
QString CapsMediaTypeName(const QString& CapsText) {
    const qsizetype end = CapsText.indexOf(QRegularExpression(QStringLiteral("[,;]")));
    return (end < 0 ? CapsText : CapsText.left(end)).trimmed();
}

}  // namespace DShow
