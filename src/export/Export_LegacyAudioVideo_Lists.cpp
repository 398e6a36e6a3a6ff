/*
 * Sorts the media library's elements into the selection lists of the legacy export and finds and
 * converts encoder quality and key-frame settings. The Build methods empty their lists, add the
 * entries that stand for no element and then add the elements found. For audio and video a first
 * pass takes the compressors of one kind and a second pass other encoders known by name; both hand
 * their finds to a classify function that fills the lists per technique. The second pass looks
 * into FileSinks, so BuildFileSinksAndMuxers has to run first.
 */
#include "export/Export_LegacyAudioVideo_Lists.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using DShow::TDSElementFactoryInfo;

bool TLegacyFilterList::Add(const QString& Text, TASFCodecFormatIndex Object, const QString& Factory) {
    if (IndexOf(Text) >= 0) return false;
    // FItems stays sorted by the same caseless comparison that this binary search uses; inserting
    // elsewhere would break the search for later entries. An insertion moves the entries behind
    // it, so an index from IndexOf holds until the next Add.
    const auto at = std::lower_bound(
        FItems.begin(), FItems.end(), Text,
        [](const TLegacyListEntry& E, const QString& T) { return E.Text.compare(T, Qt::CaseInsensitive) < 0; });
    FItems.insert(at, TLegacyListEntry{Text, Object, Factory});
    return true;
}

int TLegacyFilterList::IndexOf(const QString& Text) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Text.compare(Text, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int TLegacyFilterList::IndexOfFactory(const QString& Factory) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Factory == Factory) return int(i);
    return -1;
}

QStringList TLegacyFilterList::Texts() const {
    QStringList l;
    for (const TLegacyListEntry& e : FItems) l << e.Text;
    return l;
}

const QString& LegacyNoneUncompressed() {
    // The blank and the dash put this entry before compressors such as " x264", which have a
    // letter after their blank, and before the "DS: " entries.
    static const QString s = QStringLiteral(" - none, uncompressed -");
    return s;
}
const QString& LegacyNoneUnchanged() {
    static const QString s = QStringLiteral(" - none, unchanged -");
    return s;
}
const QString& LegacyNone() {
    static const QString s = QStringLiteral("- none -");
    return s;
}

bool LegacyIsMuxerName(const QString& Name) {
    const QString lower = Name.toLower();
    return lower.contains(QStringLiteral(" multiplexer")) || lower.contains(QStringLiteral(" mux"));
}

namespace {

bool legacyContainsAny(const QString& Lower, std::initializer_list<const char*> Words) {
    for (const char* w : Words)
        if (Lower.contains(QLatin1String(w))) return true;
    return false;
}

bool legacyIsEncoderOf(const TDSElementFactoryInfo& I, const char* Kind) {
    return I.Klass.contains(QLatin1String("Encoder")) && I.Klass.contains(QLatin1String(Kind));
}

// What a source pad delivers, by caps name and fields.
bool legacyDelivers(const TDSElementFactoryInfo& I, const QRegularExpression& Caps) {
    for (const QString& c : I.SourceCaps)
        if (Caps.match(c).hasMatch()) return true;
    return false;
}

void legacyClassifyAudio(TLegacyExportLists& L, const TDSElementFactoryInfo& I, const QString& Text,
                         TASFCodecFormatIndex Object) {
    const QString lower = I.LongName.toLower();
    // This encoder goes into the three technique lists by its name alone, whatever its caps say,
    // and skips the rules below.
    if (lower.contains(QStringLiteral("lame audio encoder"))) {
        L.DSAudioMPG.Add(Text, Object, I.Factory);
        L.DSAudioWAV.Add(Text, Object, I.Factory);
        L.DSAudioMP3.Add(Text, Object, I.Factory);
        return;
    }
    static const QRegularExpression mpegAudio(QStringLiteral("^audio/mpeg"));
    if (legacyContainsAny(lower, {"mpeg", "h.264", "h264", "aac"}) || legacyDelivers(I, mpegAudio))
        L.DSAudioMPG.Add(Text, Object, I.Factory);
    static const QRegularExpression pcm(QStringLiteral("^audio/x-raw"));
    if (legacyDelivers(I, pcm)) L.DSAudioWAV.Add(Text, Object, I.Factory);
    // Needs MPEG version 1 and layer 3, alone or within a set: "layer=(int)3" and "layer=(int){ 2,
    // 3 }" match, AAC caps with mpegversion=(int)4 do not. The version has to stand before the
    // layer in the text.
    static const QRegularExpression mp3(
        QStringLiteral("^audio/mpeg.*mpegversion=\\(int\\)1.*layer=\\(int\\)(3|\\{[^}]*3)"));
    if (legacyDelivers(I, mp3)) {
        L.DSAudioMP3.Add(Text, Object, I.Factory);
        L.DSAudioWAV.Add(Text, Object, I.Factory);
    }
}

void legacyClassifyVideo(TLegacyExportLists& L, const TDSElementFactoryInfo& I, const QString& Text,
                         TASFCodecFormatIndex Object) {
    const QString lower = I.LongName.toLower();
    static const QRegularExpression mpegVideo(QStringLiteral("^(video/mpeg|video/mpegts|video/x-mpeg|video/mpeg2)"));
    if (legacyContainsAny(lower, {"mpeg", "h.264", "h264"}) || legacyDelivers(I, mpegVideo))
        L.DSVideoMPG.Add(Text, Object, I.Factory);
}

// The index of an element within the compressor category of Kind (the
// enumerator's order: by factory name).
std::vector<const TDSElementFactoryInfo*> legacyCategory(const std::vector<TDSElementFactoryInfo>& All,
                                                         const char* Kind) {
    // The pointers lead into All, so the result is valid as long as that vector exists unchanged.
    // The order is that of All; nothing is sorted here.
    std::vector<const TDSElementFactoryInfo*> r;
    for (const TDSElementFactoryInfo& i : All)
        if (legacyIsEncoderOf(i, Kind)) r.push_back(&i);
    return r;
}

using TLegacyClassify = void (*)(TLegacyExportLists&, const TDSElementFactoryInfo&, const QString&,
                                 TASFCodecFormatIndex);

// The compressors of Kind (in the category's order) but those whose name has
// one of Excluded: " " + name into List and to Classify.
void legacyAddCompressors(TLegacyExportLists& L, TLegacyFilterList& List, const std::vector<TDSElementFactoryInfo>& All,
                          const TLegacyUsable& Usable, const char* Kind, int16_t Category,
                          std::initializer_list<const char*> Excluded, TLegacyClassify Classify) {
    const auto compressors = legacyCategory(All, Kind);
    for (size_t i = 0; i < compressors.size(); ++i) {
        const TDSElementFactoryInfo& e = *compressors[i];
        // Skipped elements still count in i, because the index must stay the element's place in
        // the category: if the second of three encoders is not usable, the third still gets
        // FormatIndex 2. Excluded words have to be lower case, like the name they are compared
        // with.
        if (!Usable(e.LongName) || legacyContainsAny(e.LongName.toLower(), Excluded)) continue;
        const QString text = QStringLiteral(" ") + e.LongName;
        const TASFCodecFormatIndex object{Category, int16_t(i)};
        List.Add(text, object, e.Factory);
        Classify(L, e, text, object);
    }
}

// The library's other encoders: those of none of the classes OtherKinds, not
// in List as compressors nor file sinks, whose name says encoder, codec or
// compressor and has none of Excluded: "DS: " + name into List and to
// Classify. Decoders, parsers and the like are no encoders whatever their
// name says.
void legacyAddNamedEncoders(TLegacyExportLists& L, TLegacyFilterList& List,
                            const std::vector<TDSElementFactoryInfo>& All, const TLegacyUsable& Usable,
                            std::initializer_list<const char*> OtherKinds, std::initializer_list<const char*> Excluded,
                            TLegacyClassify Classify) {
    for (size_t i = 0; i < All.size(); ++i) {
        const TDSElementFactoryInfo& e = All[i];
        const QString lower = e.LongName.toLower();
        // The class is tested with its own case, so OtherKinds are written as "Video" or "Audio"
        // and not in lower case.
        if (legacyContainsAny(e.Klass, OtherKinds) || !e.Klass.contains(QLatin1String("Encoder"))) continue;
        // An element already offered as a compressor would otherwise appear twice under different
        // texts. The file-sink test finds something only after BuildFileSinksAndMuxers has filled
        // that list.
        if (List.IndexOf(QStringLiteral(" ") + e.LongName) >= 0 || L.FileSinks.IndexOf(e.LongName) >= 0) continue;
        // The blanks belong to the words: "Foo encoder" counts, while a name starting with
        // "Encoder" needs another of these words.
        if (!Usable(e.LongName) || !legacyContainsAny(lower, {" encoder", " codec", " compress"})) continue;
        if (legacyContainsAny(lower, Excluded)) continue;
        const QString text = QStringLiteral("DS: ") + e.LongName;
        const TASFCodecFormatIndex object{cLegacyCategoryDirectShowFilters, int16_t(i)};
        List.Add(text, object, e.Factory);
        Classify(L, e, text, object);
    }
}

}  // namespace

void TLegacyExportLists::BuildFileSinksAndMuxers(const std::vector<TDSElementFactoryInfo>& All,
                                                 const TLegacyUsable& Usable) {
    FileSinks.Clear();
    Muxers.Clear();
    // An empty object has -1 for both indexes, so HasFilter is false for this entry.
    FileSinks.Add(LegacyNone(), {});
    Muxers.Add(LegacyNone(), {});
    // Unusable elements are passed over but keep their number, so an object's FormatIndex still
    // points to the right place in All.
    for (size_t i = 0; i < All.size(); ++i) {
        const TDSElementFactoryInfo& e = All[i];
        if (!Usable(e.LongName)) continue;
        const TASFCodecFormatIndex object{cLegacyCategoryDirectShowFilters, int16_t(i)};
        if (e.Klass.contains(QLatin1String("Sink/File"))) FileSinks.Add(e.LongName, object, e.Factory);
        if (e.Klass.contains(QLatin1String("Muxer")) && LegacyIsMuxerName(e.LongName))
            Muxers.Add(e.LongName, object, e.Factory);
    }
    SinksAndMuxersBuilt = true;
}

void TLegacyExportLists::BuildAudioLists(const std::vector<TDSElementFactoryInfo>& All, const TLegacyUsable& Usable) {
    // The loop goes over pointers so that the members themselves are emptied. DSAudioMP3 gets no
    // "none" entry below and stays empty when no MP3 encoder is found.
    for (TLegacyFilterList* l : {&DSAudio, &DSAudioMPG, &DSAudioWAV, &DSAudioMP3}) l->Clear();
    DSAudio.Add(LegacyNoneUncompressed(), {});
    DSAudioMPG.Add(LegacyNoneUnchanged(), {});
    DSAudioWAV.Add(LegacyNoneUnchanged(), {});
    legacyAddCompressors(*this, DSAudio, All, Usable, "Audio", cLegacyCategoryAudioCompressors, {"decoder"},
                         legacyClassifyAudio);
    // Elements the library calls video or image encoders belong to the video
    // lists.
    legacyAddNamedEncoders(*this, DSAudio, All, Usable, {"Video", "Image"},
                           {"video", "renderer", "multiplexer", "muxer", "reader", "splitter", "source", "sink", "mpg",
                            "mpeg", "avc", "h.26", "vbi codec"},
                           legacyClassifyAudio);
}

void TLegacyExportLists::BuildVideoLists(const std::vector<TDSElementFactoryInfo>& All, const TLegacyUsable& Usable) {
    DSVideo.Clear();
    DSVideoMPG.Clear();
    DSVideo.Add(LegacyNoneUncompressed(), {});
    DSVideoMPG.Add(LegacyNoneUncompressed(), {});
    legacyAddCompressors(*this, DSVideo, All, Usable, "Video", cLegacyCategoryVideoCompressors,
                         {"decoder", "ffdshow video codec"}, legacyClassifyVideo);
    legacyAddNamedEncoders(*this, DSVideo, All, Usable, {"Audio"},
                           {"audio", "renderer", "decompress", "multiplexer", "muxer", "reader", "splitter", "source",
                            "sink", "ffdshow video codec", "aac", "ac3", "vbi codec"},
                           legacyClassifyVideo);
    VideoBuilt = true;
}

QString LegacyDigitGroups(int64_t Value) {
    QString digits = QString::number(std::max<int64_t>(0, Value)).rightJustified(5, QLatin1Char('0'));
    // Working from the right keeps the positions still to come valid: 1234567 gets a dot at 4 and
    // then at 1, giving "1.234.567".
    for (int at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char('.'));
    return digits;
}

void TLegacyExportLists::BuildWMLists(int Channels) {
    WMAudio.Clear();
    WMVideo.Clear();
    // A blank sorts before the format names and so stays at index 0.
    WMAudio.Add(QStringLiteral(" "), {});
    WMVideo.Add(QStringLiteral(" "), {});
    // The library's ASF encoders: codec i, format j (the rates offered).
    struct TWM {
        const char* Factory;
        const char* Name;
    };
    const TWM audio[] = {{"avenc_wmav1", "WMA1"}, {"avenc_wmav2", "WMA2"}};
    const TWM video[] = {{"avenc_wmv1", "WMV1"}, {"avenc_wmv2", "WMV2"}};
    // The place in this array becomes the entry's FormatIndex, and BuildGraph takes index 1 as
    // 48000 Hz, so the order of the rates must not change.
    const int rates[] = {44100, 48000};
    for (int i = 0; i < 2; ++i) {
        if (DShow::ElementFactoryInfo(QLatin1String(audio[i].Factory)).Factory.isEmpty()) continue;
        for (int j = 0; j < 2; ++j) {
            const QString text = QStringLiteral("%1 @ %2Hz (%3), 16bit")
                                     .arg(QLatin1String(audio[i].Name), LegacyDigitGroups(rates[j]))
                                     .arg(Channels);
            WMAudio.Add(text, {int16_t(i), int16_t(j)}, QLatin1String(audio[i].Factory));
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (DShow::ElementFactoryInfo(QLatin1String(video[i].Factory)).Factory.isEmpty()) continue;
        WMVideo.Add(QLatin1String(video[i].Name), {int16_t(i), 0}, QLatin1String(video[i].Factory));
    }
}

QStringList LegacyStreamConfigurations(const QString& Factory) { return DShow::ElementFactoryInfo(Factory).SourceCaps; }

QString LegacyQualityProperty(const QString& Factory) {
    // The value read is not used; that a default can be read shows that the element has the
    // property. When it has several, the order of the names decides.
    double d = 0;
    for (const char* p : {"quality", "cq-level", "quantizer"})
        if (DShow::ElementPropertyDefault(Factory, QLatin1String(p), d)) return QLatin1String(p);
    return {};
}

QString LegacyKeyframeProperty(const QString& Factory) {
    double d = 0;
    for (const char* p : {"keyframe-max-dist", "key-int-max", "gop-size", "keyframe-interval"})
        if (DShow::ElementPropertyDefault(Factory, QLatin1String(p), d)) return QLatin1String(p);
    return {};
}

namespace {
// For these two a lower number means better quality, so both conversions between property value
// and quality turn the scale round.
bool legacyQualityCountsDown(const QString& Property) {
    return Property == QLatin1String("cq-level") || Property == QLatin1String("quantizer");
}
}  // namespace

QString LegacyQualityPropertyValue(const QString& Factory, const QString& Property, double Fraction) {
    double lo = 0, hi = 0;
    if (!DShow::ElementPropertyRange(Factory, Property, lo, hi) || hi <= lo) return {};
    // Open-ended ranges (a float's largest number) are no scale.
    if (hi - lo > 1e6) return {};
    const double f = std::clamp(Fraction, 0.0, 1.0);
    // With "cq-level" from 0 to 63 a Fraction of 0.75 gives 63 - 47.25 = 15.75, while a "quality"
    // from 0 to 1 gives 0.75.
    const double v = legacyQualityCountsDown(Property) ? hi - f * (hi - lo) : lo + f * (hi - lo);
    double d = 0;
    DShow::ElementPropertyDefault(Factory, Property, d);
    // A whole default and whole bounds are taken as the sign of an integer property, so 15.75
    // becomes "16"; with a default of 0.5 the value keeps its decimals.
    return std::floor(d) == d && std::floor(lo) == lo && std::floor(hi) == hi ? QString::number(std::llround(v))
                                                                              : QString::number(v, 'g', 6);
}

double LegacyQualityPercentOfDefault(const QString& Factory, const QString& Property) {
    double lo = 0, hi = 0, d = 0;
    if (!DShow::ElementPropertyRange(Factory, Property, lo, hi) || hi <= lo || hi - lo > 1e6 ||
        !DShow::ElementPropertyDefault(Factory, Property, d))
        return -1;
    // The inverse of LegacyQualityPropertyValue: a "quantizer" from 0 to 50 with default 20 gives
    // f = 0.4 and thus 60 percent.
    const double f = (d - lo) / (hi - lo);
    const double percent = (legacyQualityCountsDown(Property) ? 1.0 - f : f) * 100.0;
    // A default at the worst end gives 0 percent and is reported as -1, like a property without a
    // default.
    return percent > 0 ? percent : -1;
}
