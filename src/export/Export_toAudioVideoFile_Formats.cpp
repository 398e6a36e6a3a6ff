/*
 * Answers what an export file can hold and how its streams are described, from constant tables of
 * codecs, containers and source formats. A file extension leads to a muxer and a codec name to a
 * table row and its first installed encoder; AVExportCombinationRefusal joins both by adding the
 * streams to a trial sink writer, and AVExportDefaultCodecs asks it for one candidate after
 * another. The audio helpers reduce the mixer's format and derive stream settings and block sizes
 * from the result. The rest handles frame rates, sizes and preset file names. Nothing is
 * remembered between calls except the tables, so encoder answers follow what is installed at that
 * moment.
 */
#include "export/Export_toAudioVideoFile_Formats.h"

#include "platform/media/PlatformMedia_ElementInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Compared as a whole with SubFormat by AVExportIsFloatFormat, for formats whose tag only says
// that the real type is in the extension.
const FAudioGUID cAVExportFloatSubtype = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Builds one table row and derives the parser from the encoder list, so rows never name it
// themselves. A row with x265enc gets h265parse, one with openh264enc gets h264parse, and a row
// such as VP8 keeps an empty parser. A new H264 row listing x264enc alone would get none, because
// only openh264enc is looked for.
TAVExportCodec avCodec(const char* Name, const char* Description, QStringList Encoders, const char* RawFormat,
                       bool Raw) {
    TAVExportCodec c{
        QLatin1String(Name), QLatin1String(Description), std::move(Encoders), QLatin1String(RawFormat), Raw, QString()};
    if (c.Encoders.contains(QLatin1String("x265enc")))
        c.Parser = QStringLiteral("h265parse");
    else if (c.Encoders.contains(QLatin1String("openh264enc")))
        c.Parser = QStringLiteral("h264parse");
    return c;
}

}  // namespace

// The vector is built on the first call and never changes, so pointers to its rows stay valid. A
// row that is neither raw nor has encoders, such as WMV3, can still be found by name but is
// refused with a reason. Raw rows give the pixel format written as it is; the other rows give the
// one fed to the encoder.
const std::vector<TAVExportCodec>& AVExportVideoCodecs() {
    static const std::vector<TAVExportCodec> rows = {
        avCodec("NV12", "NV12", {}, "NV12", true),
        avCodec("YUY2", "YUY2", {}, "YUY2", true),
        avCodec("P016", "P016", {}, "P016_LE", true),
        avCodec("WMV1", "Windows Media Video1", {"avenc_wmv1"}, "I420", false),
        avCodec("WMV2", "Windows Media Video2", {"avenc_wmv2"}, "I420", false),
        avCodec("WMV3", "Windows Media Video3", {}, "", false),
        avCodec("H264", "H264", {"openh264enc", "x264enc"}, "I420", false),
        avCodec("H264_ES", "H264_ES", {"openh264enc", "x264enc"}, "I420", false),
        avCodec("H264_HDCP", "H264_HDCP", {}, "", false),
        avCodec("H265", "H265", {"x265enc"}, "I420", false),
        avCodec("HEVC", "HEVC", {"x265enc"}, "I420", false),
        avCodec("HEVC_ES", "HEVC_ES", {"x265enc"}, "I420", false),
        avCodec("RGB8", "RGB8", {}, "", false),
        avCodec("RGB24", "RGB24", {}, "BGR", true),
        avCodec("RGB32", "RGB32", {}, "BGRx", true),
        avCodec("ARGB32", "ARGB32", {}, "BGRA", true),
        // Open formats, so that a WebM file can always be written.
        avCodec("VP8", "VP8", {"vp8enc"}, "I420", false),
    };
    return rows;
}

// Raw rows leave the pixel format empty because it has no meaning for sound. The order inside an
// encoder list is the order of preference: for AAC, voaacenc is used only when avenc_aac is
// absent.
const std::vector<TAVExportCodec>& AVExportAudioCodecs() {
    static const std::vector<TAVExportCodec> rows = {
        avCodec("PCM", "PCM Pulse Code Modulated", {}, "", true),
        avCodec("PCM_HDCP", "PCM HDCP", {}, "", false),
        avCodec("LPCM", "LPCM", {}, "", true),
        avCodec("Float", "Float", {}, "", true),
        avCodec("Float_SpatialObjects", "Float SpatialObjects", {}, "", false),
        avCodec("MP3", "MP3", {"lamemp3enc"}, "", false),
        avCodec("MPEG", "MPEG", {"avenc_mp2"}, "", false),
        avCodec("AAC", "AAC", {"avenc_aac", "voaacenc", "fdkaacenc"}, "", false),
        avCodec("AAC_HDCP", "AAC HDCP", {}, "", false),
        avCodec("FLAC", "FLAC", {"flacenc"}, "", false),
        avCodec("Opus", "Opus", {"opusenc"}, "", false),
        avCodec("Dolby_AC3", "Dolby_AC3", {"avenc_ac3"}, "", false),
        avCodec("Dolby_AC3_SPDIF", "Dolby_AC3 SPDIF", {}, "", false),
        avCodec("Dolby_AC3_HDCP", "Dolby_AC3 HDCP", {}, "", false),
        avCodec("WMAudioV8", "Windows Media Audio 8", {"avenc_wmav2", "avenc_wmav1"}, "", false),
        avCodec("WMAudioV9", "Windows Media Audio 9", {}, "", false),
        avCodec("WMAudio_Lossless", "Windows Media Audio Lossless", {}, "", false),
        avCodec("Vorbis", "Vorbis", {"vorbisenc"}, "", false),
    };
    return rows;
}

// Exact, case-sensitive match: "h264" finds nothing. The result points into the static table, so
// callers must not delete it and must handle nullptr for an unknown or empty name.
static const TAVExportCodec* avExportFind(const std::vector<TAVExportCodec>& Rows, const QString& Name) {
    for (const TAVExportCodec& c : Rows)
        if (c.Name == Name) return &c;
    return nullptr;
}

const TAVExportCodec* AVExportVideoCodec(const QString& Name) { return avExportFind(AVExportVideoCodecs(), Name); }
const TAVExportCodec* AVExportAudioCodec(const QString& Name) { return avExportFind(AVExportAudioCodecs(), Name); }

// An empty result has two meanings, which Available tells apart: a raw codec needs no encoder and
// sets it to true, while a codec with none of its encoders installed sets it to false. Available
// may be null for callers that don't need the difference.
QString AVExportEncoderOf(const TAVExportCodec& Codec, bool* Available) {
    if (Available) *Available = Codec.Raw;
    if (Codec.Raw) return QString();
    for (const QString& e : Codec.Encoders)
        if (DShow::TSinkWriter::ElementAvailable(e)) {
            if (Available) *Available = true;
            return e;
        }
    return QString();
}

// Tries every source caps entry of the encoder with stereo before mono and 48000 before 44100, so
// when the first entry takes 48000 Hz stereo, that is entry 0. Raw codecs and codecs without an
// installed encoder give an empty list, as there is no encoder to ask.
std::vector<TAVExportAudioOutputType> AVExportAudioOutputTypes(const TAVExportCodec& Codec) {
    std::vector<TAVExportAudioOutputType> types;
    bool available = false;
    const QString encoder = AVExportEncoderOf(Codec, &available);
    if (encoder.isEmpty()) return types;
    const DShow::TDSElementFactoryInfo info = DShow::ElementFactoryInfo(encoder);
    // The encoders keep the rate and channel count of what they take in.
    const auto takes = [&](int Channels, int Rate) {
        for (const QString& caps : info.SinkCaps)
            if (DShow::CapsTakeAudio(caps, Channels, Rate)) return true;
        return false;
    };
    for (const QString& caps : info.SourceCaps)
        for (const int channels : {2, 1})
            for (const int rate : {48000, 44100}) {
                // Both sides must agree: the source caps say what the encoder can put out, the
                // sink caps what it can be fed. As rate and channels pass through unchanged, a
                // pair known to one side only could not be encoded.
                if (!DShow::CapsTakeAudio(caps, channels, rate) || !takes(channels, rate)) continue;
                // The library's WMA encoders crash on mono blocks of some
                // lengths: they are offered in stereo only.
                if (channels == 1 && encoder.startsWith(QLatin1String("avenc_wmav"))) continue;
                TAVExportAudioOutputType t;
                t.Caps = DShow::CapsWithAudioFormat(caps, channels, rate);
                if (t.Caps.isEmpty()) continue;
                t.Channels = channels;
                t.Rate = rate;
                // The number shown is the position the entry is about to take in the list. It is
                // read before push_back and after the skips, so the numbers run from 0 without
                // gaps.
                const QString n =
                    QString::number(int(types.size())) + QStringLiteral(": ") + DShow::CapsMediaTypeName(t.Caps);
                t.Name =
                    n + QStringLiteral(" [%1, %2, %3, %4]").arg(channels).arg(rate).arg(t.BytesPerSecond).arg(t.Bits);
                t.Description = n + QStringLiteral(" [%1 c,  %2 hz,  %3 b/s,  %4 bit]")
                                        .arg(channels)
                                        .arg(rate)
                                        .arg(t.BytesPerSecond)
                                        .arg(t.Bits);
                types.push_back(t);
            }
    return types;
}

// Separates a codec that no encoder is listed for from one whose encoders are merely not
// installed; the second text names them, so the operator can see what to install.
QString AVExportNoEncoderReason(const TAVExportCodec& Codec, bool Video) {
    const QString head = QStringLiteral("No encoder for ") + Codec.Description +
                         (Video ? QStringLiteral(" video") : QStringLiteral(" audio"));
    if (Codec.Encoders.isEmpty()) return head + QStringLiteral(": the media library has no encoder for this format");
    return head + QStringLiteral(": none of ") + Codec.Encoders.join(QStringLiteral(", ")) +
           QStringLiteral(" is installed");
}

// Endings are separated by spaces, and the first is the one AdjustFileExtensionForSubtype puts in
// when the current one doesn't fit, so their order matters. A codec without a row, such as AAC,
// gives an empty string, which means no opinion rather than no container.
QString AVExportCompatibleFileEndings(const QString& CodecName) {
    static const std::vector<std::pair<QString, QString>> rows = {
        {"YUY2", ".avi .mp4 .wmv"},
        {"H264", ".mp4"},
        {"H265", ".mp4"},
        {"HEVC", ".avi"},
        {"MPEG2", ".avi .mp4 .wmv"},
        {"WMV1", ".wmv"},
        {"WMV2", ".wmv"},
        {"WMV3", ".wmv"},
        {"WVC1", ".wmv"},
        {"PCM", ".wav"},
        {"MP3", ".mp3"},
        {"MPEG", ".mp3 .wav .wmv"},
        {"WMAudioV8", ".wma"},
        {"WMAudioV9", ".wma"},
        {"WMAudio_Lossless", ".wma"},
        {"WMASPDIF", ".wma"},
        {"VP8", ".webm .mkv"},
        {"Vorbis", ".webm .ogg .mkv"},
    };
    for (const auto& [name, endings] : rows)
        if (name == CodecName) return endings;
    return QString();
}

// Replaces the extension only when the codec has listed endings and the current one is not among
// them. "take.wmv" with H264 loses its last 4 characters and becomes "take.mp4"; "take.MP4" stays,
// since case is ignored. A name without an extension is returned as it is.
QString AdjustFileExtensionForSubtype(const QString& FileName, const QString& CodecName) {
    const QFileInfo info(FileName);
    const QString suffix = info.suffix();
    if (suffix.isEmpty()) return FileName;
    const QString endings = AVExportCompatibleFileEndings(CodecName);
    if (endings.isEmpty()) return FileName;
    const QString current = QLatin1Char('.') + suffix;
    const QStringList list = endings.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (list.contains(current, Qt::CaseInsensitive)) return FileName;
    return FileName.left(FileName.size() - current.size()) + list.first();
}

// Takes the extension with or without its dot and in either case. An empty result alone is
// ambiguous: for mp3 and flac it means that the encoded stream is the file, for an unlisted
// extension that nothing writes it. Callers must look at Known to tell them apart.
QString AVExportMuxerForExtension(const QString& Extension, bool* Known) {
    const QString e = Extension.toLower().remove(QLatin1Char('.'));
    static const std::vector<std::pair<QString, QString>> rows = {
        {"webm", "webmmux"}, {"mkv", "matroskamux"}, {"mka", "matroskamux"}, {"mp4", "mp4mux"},
        {"m4v", "mp4mux"},   {"m4a", "mp4mux"},      {"mov", "qtmux"},       {"avi", "avimux"},
        {"ogg", "oggmux"},   {"oga", "oggmux"},      {"wav", "wavenc"},      {"mp3", ""},
        {"flac", ""},        {"wmv", "asfmux"},      {"wma", "asfmux"},      {"asf", "asfmux"},
    };
    for (const auto& [ext, muxer] : rows)
        if (ext == e) {
            if (Known) *Known = true;
            return muxer;
        }
    if (Known) *Known = false;
    return QString();
}

// Returns an empty string when the combination works, otherwise the reason as text for the
// operator. The cheap table checks come first, then the encoder lookup, and only then the trial
// writer, so the most specific reason wins. For mp3 with video, the answer is that the file holds
// audio only, whatever codec is named.
QString AVExportCombinationRefusal(const QString& Extension, bool WithVideo, const QString& VideoCodec, bool WithAudio,
                                   const QString& AudioCodec) {
    const QString ext = Extension.toLower().remove(QLatin1Char('.'));
    bool known = false;
    const QString muxer = AVExportMuxerForExtension(ext, &known);
    if (!known) return QStringLiteral("No container writes files ending in .") + ext;
    // The bare streams and the Windows Media audio file hold no video.
    if (WithVideo && (muxer.isEmpty() || ext == QLatin1String("wma")))
        return QStringLiteral("A .") + ext + QStringLiteral(" file holds audio only");
    const TAVExportCodec* video = WithVideo ? AVExportVideoCodec(VideoCodec) : nullptr;
    const TAVExportCodec* audio = WithAudio ? AVExportAudioCodec(AudioCodec) : nullptr;
    if (WithVideo && !video) return QStringLiteral("No video codec chosen");
    if (WithAudio && !audio) return QStringLiteral("No audio codec chosen");
    // A bare stream is the file: only the codecs of that format.
    if (audio && muxer.isEmpty()) {
        // Without a muxer nothing else would reject a foreign codec here, so the list is spelled
        // out: mp3 takes MP3 or MPEG, and the only other bare extension, flac, takes FLAC.
        const QStringList bare = ext == QLatin1String("mp3")
                                     ? QStringList{QStringLiteral("MP3"), QStringLiteral("MPEG")}
                                     : QStringList{QStringLiteral("FLAC")};
        if (!bare.contains(audio->Name))
            return QStringLiteral("A .") + ext + QStringLiteral(" file holds ") + bare.join(QStringLiteral(" or ")) +
                   QStringLiteral(" audio only");
    }
    bool available = false;
    // The available flag is shared by both lookups, so each result must be tested before the next
    // call overwrites it.
    const QString videoEncoder = video ? AVExportEncoderOf(*video, &available) : QString();
    if (video && !available) return AVExportNoEncoderReason(*video, true);
    const QString audioEncoder = audio ? AVExportEncoderOf(*audio, &available) : QString();
    if (audio && !available) return AVExportNoEncoderReason(*audio, false);
    const QString name = QStringLiteral("The .") + ext + QStringLiteral(" container does not take ");
    // The tables don't say which codecs a muxer accepts; the writer is asked by really adding the
    // streams. It is local and goes away on return, so each check starts with an empty container.
    DShow::TSinkWriter writer;
    // The location is never opened: the writer does not start.
    if (writer.Create(QStringLiteral("/nonexistent/check.") + ext, muxer) != DShow::S_OK)
        return QStringLiteral("No container for .") + ext + QStringLiteral(": ") + writer.LastError();
    int index = -1;
    // Audio goes in before video, so a failure of the video step can name the audio it was
    // combined with.
    if (audio) {
        DShow::TSinkWriterAudioStream stream;
        stream.Encoder = audioEncoder;
        if (writer.AddAudioStream(stream, index) != DShow::S_OK)
            return name + audio->Description + QStringLiteral(" audio (") + writer.LastError() + QLatin1Char(')');
    }
    if (video) {
        DShow::TSinkWriterVideoStream stream;
        stream.Encoder = videoEncoder;
        stream.Parser = video->Parser;
        stream.EncodedRawFormat = video->RawFormat;
        // Only a size for the trial; the export's own size plays no part in the answer.
        stream.Width = 64;
        stream.Height = 64;
        if (writer.AddVideoStream(stream, index) != DShow::S_OK)
            return name + video->Description + QStringLiteral(" video") +
                   (audio ? QStringLiteral(" with ") + audio->Description + QStringLiteral(" audio") : QString()) +
                   QStringLiteral(" (") + writer.LastError() + QLatin1Char(')');
    }
    return QString();
}

// Picks the first candidate of each list that is not refused, and leaves a name empty when none
// passes. For "mp3" every video is refused, VideoCodec stays empty, and MP3 is the only audio
// candidate that can fit.
void AVExportDefaultCodecs(const QString& Extension, QString& VideoCodec, QString& AudioCodec) {
    VideoCodec.clear();
    AudioCodec.clear();
    static const char* const videos[] = {"H264", "VP8", "H265", "WMV2", "NV12", "YUY2", "RGB32"};
    static const char* const audios[] = {"AAC", "Vorbis", "Opus", "WMAudioV8", "MP3", "FLAC", "PCM", "Float"};
    for (const char* v : videos)
        if (AVExportCombinationRefusal(Extension, true, QLatin1String(v), false, QString()).isEmpty()) {
            VideoCodec = QLatin1String(v);
            break;
        }
    // Audio is tested together with the video just chosen, because the container must take the
    // pair. The video choice has to be finished first and is not revised if no audio fits.
    for (const char* a : audios)
        if (AVExportCombinationRefusal(Extension, !VideoCodec.isEmpty(), VideoCodec, true, QLatin1String(a))
                .isEmpty()) {
            AudioCodec = QLatin1String(a);
            break;
        }
}

// Each number offered here has a case in AVExportSourceFormatToRaw; a new row needs one there too,
// or choosing it makes that function return false.
const std::vector<TAVExportSourceFormat>& AVExportSourceFormats() {
    static const std::vector<TAVExportSourceFormat> rows = {
        {87, "BGRA8_UN"}, {88, "BGRX8_UN"}, {24, "RGB10A2_UN"}, {103, "NV12"}, {107, "YUY2"}, {105, "P016"},
    };
    return rows;
}

// InputFormat is what the frames are delivered as, ConvertTo the format to make from them, empty
// when no conversion is needed. Format 103 gives BGRA in and NV12 out of the conversion. On false
// both have still been overwritten, so only the return value tells that the format is unknown.
bool AVExportSourceFormatToRaw(int Dxgi, QString& InputFormat, QString& ConvertTo) {
    // Frames are read back as 8-bit colour; other source formats are made
    // from them inside the pipeline.
    InputFormat = QStringLiteral("BGRA");
    ConvertTo.clear();
    switch (Dxgi) {
        case 87:
        case 28:
            return true;
        case 88:
            InputFormat = QStringLiteral("BGRx");
            return true;
        case 24:
            ConvertTo = QStringLiteral("RGB10A2_LE");
            return true;
        case 103:
            ConvertTo = QStringLiteral("NV12");
            return true;
        case 107:
            ConvertTo = QStringLiteral("YUY2");
            return true;
        case 105:
            ConvertTo = QStringLiteral("P016_LE");
            return true;
        default:
            return false;
    }
}

void AVExportFrameRateRatio(double Fps, int& Numerator, int& Denominator) {
    Numerator = int(std::trunc(std::clamp(Fps, 0.01, 1000.0) * 100.0 + 1e-7));
    Denominator = 100;
    if (Numerator <= 0) Numerator = 1;
}

bool AVExportIsFloatFormat(const FAudioWaveFormatExtensible& Format) {
    if (Format.Format.wFormatTag == 3) return true;
    return Format.Format.wFormatTag == 0xFFFE &&
           std::memcmp(&Format.SubFormat, &cAVExportFloatSubtype, sizeof(FAudioGUID)) == 0;
}

// Works on a copy, so the mixer's own format is unchanged. The downmix only reduces: mono and
// stereo keep their channel count.
FAudioWaveFormatExtensible AVExportUsedWaveFormat(const FAudioWaveFormatExtensible& MixerFormat, bool StereoDownmix) {
    FAudioWaveFormatExtensible used = MixerFormat;
    if (StereoDownmix && used.Format.nChannels > 2) {
        used.Format.nChannels = 2;
        // These sizes depend on the channel count and must change with it, as AVExportBlockBytes
        // relies on them. Six channels of 32 bits at 48000 Hz go from 24 to 8 bytes a frame,
        // giving 384000 bytes a second.
        used.Format.nBlockAlign = uint16_t(2 * used.Format.wBitsPerSample / 8);
        used.Format.nAvgBytesPerSec = used.Format.nSamplesPerSec * used.Format.nBlockAlign;
        used.dwChannelMask = 3;
    }
    // Tested after the downmix, on the reduced channel count: 16-bit six-channel sound at 48000
    // Hz, once downmixed, qualifies for the plain PCM tag. Float, more than 16 bits, more than two
    // channels or a higher rate keeps the mixer's tag and extension.
    if (used.Format.nChannels <= 2 && used.Format.wBitsPerSample <= 16 && used.Format.nSamplesPerSec <= 48000 &&
        !AVExportIsFloatFormat(used)) {
        used.Format.wFormatTag = 1;
        used.Format.cbSize = 0;
    }
    return used;
}

DShow::TSinkWriterAudioStream AVExportAudioStreamOf(const FAudioWaveFormatExtensible& Used, const QString& Encoder,
                                                    int64_t BitRate) {
    DShow::TSinkWriterAudioStream s;
    s.Encoder = Encoder;
    s.Channels = Used.Format.nChannels;
    s.SampleRate = int(Used.Format.nSamplesPerSec);
    s.BitsPerSample = Used.Format.wBitsPerSample;
    s.Float = AVExportIsFloatFormat(Used);
    s.BitRate = BitRate;
    return s;
}

// Size in bytes of Ms milliseconds of sound, rounded down to whole frames so that no sample is
// split between blocks. 15 ms of 16-bit stereo at 44100 Hz is 176400 * 15 / 1000 = 2646, cut to
// 2644 with 4-byte frames. The result is at least one frame, and an Ms below 1 counts as 1.
int64_t AVExportBlockBytes(int Ms, const FAudioWaveFormatExtensible& Format) {
    const int64_t align = std::max<int64_t>(1, Format.Format.nBlockAlign);
    const int64_t bytes = int64_t(std::max(1, Ms)) * int64_t(Format.Format.nAvgBytesPerSec) / 1000 / align * align;
    return std::max(bytes, align);
}

QString AVExportPresetExtension() { return QStringLiteral(".ZEL_AVExport_Preset"); }

// Drops any folder part and the text after the last dot of BaseName, then adds the preset
// extension: "old/Show.ini" in "presets" gives "presets/Show.ZEL_AVExport_Preset". A leading dot
// is kept as part of the name. An empty BaseName returns just the folder with its slash.
QString Preset_CalcFileName(const QString& Folder, const QString& BaseName) {
    const QString folder = Folder.endsWith(QLatin1Char('/')) || Folder.isEmpty() ? Folder : Folder + QLatin1Char('/');
    if (BaseName.isEmpty()) return folder;
    QString name = QFileInfo(BaseName).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) name.truncate(dot);
    return folder + name + AVExportPresetExtension();
}

QString Preset_CalcBaseName(const QString& FileName) {
    QString name = QFileInfo(FileName).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    return name;
}

// Searches subfolders as well, so two entries may share a base name and only the full path
// identifies a preset. Sorting makes the order independent of how the file system lists them.
QStringList AVExportPresetFiles(const QString& Folder) {
    QStringList files;
    if (Folder.isEmpty()) return files;
    QDirIterator it(Folder, {QLatin1Char('*') + AVExportPresetExtension()}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

// Takes the first two runs of digits, whatever separates them: "1920 x 1080" gives 1920 and 1080.
// Text without two numbers returns false and leaves the outputs alone, but a zero or a number too
// large for int returns false after they were written.
bool AVExportParseVideoSize(const QString& Text, int& Width, int& Height) {
    const QRegularExpression numbers(QStringLiteral("(\\d+)\\D+(\\d+)"));
    const QRegularExpressionMatch m = numbers.match(Text);
    if (!m.hasMatch()) return false;
    bool okW = false, okH = false;
    Width = m.captured(1).toInt(&okW);
    Height = m.captured(2).toInt(&okH);
    return okW && okH && Width > 0 && Height > 0;
}

// Rounds up to the next multiple of Align, which need not be a power of two: 1080 with 16 gives
// 1095 / 16 = 68, times 16 = 1088, while 1920 stays. An Align of 1 or less returns Value unchanged
// and also avoids dividing by zero.
int AVExportAlignUp(int Value, int Align) {
    if (Align <= 1) return Value;
    return (Value + Align - 1) / Align * Align;
}
