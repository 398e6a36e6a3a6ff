#pragma once
// The encoder, muxer and file-sink lists of the legacy audio/video export
// window: found among the media library's elements (the audio and video
// compressor categories, every element for muxers and file sinks), sorted
// into the lists of each technique by name rules and by what their source
// pads deliver, and the Windows Media formats (the library's WMV and WMA
// encoders). Every entry carries the category and index of its element.

#include "platform/media/PlatformMedia_ElementInfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// The object of a list entry: the category index of the enumerator that
// lists the element and the element's index there (Windows Media formats:
// codec and format index). A negative word: no element.
struct TASFCodecFormatIndex {
    int16_t CodecIndex = -1;
    int16_t FormatIndex = -1;
    bool HasFilter() const { return CodecIndex >= 0 && FormatIndex >= 0; }
};

struct TLegacyListEntry {
    QString Text;
    TASFCodecFormatIndex Object;
    QString Factory;  // the element's factory ("" for the "none" entries)
};

// A sorted list that ignores a second entry of the same text and compares
// without case.
class TLegacyFilterList {
public:
    void Clear() { FItems.clear(); }
    // False when an entry of that text is listed already.
    bool Add(const QString& Text, TASFCodecFormatIndex Object, const QString& Factory = QString());
    int IndexOf(const QString& Text) const;
    int IndexOfFactory(const QString& Factory) const;
    int Count() const { return int(FItems.size()); }
    const TLegacyListEntry& At(int Index) const { return FItems[size_t(Index)]; }
    QStringList Texts() const;

private:
    std::vector<TLegacyListEntry> FItems;
};

// The category indexes of the filter enumerator (its category order).
constexpr int16_t cLegacyCategoryDirectShowFilters = 0;
constexpr int16_t cLegacyCategoryVideoCompressors = 3;
constexpr int16_t cLegacyCategoryAudioCompressors = 4;

const QString& LegacyNoneUncompressed();  // " - none, uncompressed -"
const QString& LegacyNoneUnchanged();     // " - none, unchanged -"
const QString& LegacyNone();              // "- none -"

// Whether the program may use an element of that name (the media manager's
// black list, unused filters and filters unusable for export).
using TLegacyUsable = std::function<bool(const QString& Name)>;

// An element found by name rules: " multiplexer" or " mux" in the
// lower-case name (the blank is part of the test).
bool LegacyIsMuxerName(const QString& Name);

struct TLegacyExportLists {
    TLegacyFilterList FileSinks, Muxers;
    TLegacyFilterList DSAudio, DSAudioMPG, DSAudioWAV, DSAudioMP3;
    TLegacyFilterList DSVideo, DSVideoMPG;
    TLegacyFilterList WMAudio, WMVideo;
    bool SinksAndMuxersBuilt = false;
    bool VideoBuilt = false;

    // File sinks ("Sink/File" elements) and muxers ("Muxer" elements with a
    // muxer's name), each after "- none -".
    void BuildFileSinksAndMuxers(const std::vector<DShow::TDSElementFactoryInfo>& All, const TLegacyUsable& Usable);
    // The four audio lists: the audio compressors (no decoders) and the
    // other elements named like an audio encoder, classified for MPG, WAV
    // and MP3.
    void BuildAudioLists(const std::vector<DShow::TDSElementFactoryInfo>& All, const TLegacyUsable& Usable);
    // The two video lists: the video compressors and the other elements
    // named like a video encoder, classified for MPG.
    void BuildVideoLists(const std::vector<DShow::TDSElementFactoryInfo>& All, const TLegacyUsable& Usable);
    // The Windows Media formats (" " first); the audio formats at 44100 and
    // 48000 Hz with the used audio format's channel count.
    void BuildWMLists(int Channels);
};

// The output-stream configurations of an element: one text per caps
// structure of its source pads.
QStringList LegacyStreamConfigurations(const QString& Factory);
// The encoder properties behind the quality and key-frame edits (empty
// when the element has none).
QString LegacyQualityProperty(const QString& Factory);
QString LegacyKeyframeProperty(const QString& Factory);
// The quality property's value for a quality Fraction (0 to 1) within the
// property's range; "cq-level" and "quantizer" count downwards (lower is
// better). "" when the property has no range.
QString LegacyQualityPropertyValue(const QString& Factory, const QString& Property, double Fraction);
// The quality in percent that the property's default stands for (the "D"
// button); -1 without one.
double LegacyQualityPercentOfDefault(const QString& Factory, const QString& Property);

// A rate as the Windows Media texts show it: at least five digits with a
// "." every three ("48.000", "08.000").
QString LegacyDigitGroups(int64_t Value);
