/*
 * Offers the formats for the "AVI (1.0)" export and converts the audio into the chosen one. The
 * format list is built from the mixer's format, named for display, and searched for a starting
 * entry; the two dialogs show these lists and answer the choice by row. The converter then reads
 * source samples as floats, matches the channels, interpolates linearly to the target rate and
 * packs the result as integers. Its blocks must come in stream order, because the read position
 * and the last frame carry over.
 */
#include "export/Export_LegacyAudioVideo_AVI1Formats.h"

#include "export/Export_toAudioVideoFile_Formats.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Stored lowest byte first, 0x44 0x49 0x42 0x20 spell 'D', 'I', 'B' and a space.
constexpr uint32_t cFccDIB = 0x20424944;  // 'DIB '
constexpr uint32_t cPcmRates[] = {48000, 44100, 32000, 22050, 16000, 11025, 8000};

}  // namespace

std::vector<TLegacyAVI1VideoCompressor> LegacyAVI1VideoCompressors() {
    return {{cFccDIB, QStringLiteral("Full Frames (Uncompressed)")}};
}

// The remainder is padded to three digits, so 22050 gives "22.050 kHz" and not "22.50".
// LegacyAVI1InitialPcmFormat compares a preset with this exact text, so changing the wording makes
// stored presets miss.
QString LegacyAVI1PcmFormatName(const TAVI1PcmFormat& Format) {
    const QString channels = Format.Channels == 1   ? QStringLiteral("Mono")
                             : Format.Channels == 2 ? QStringLiteral("Stereo")
                                                    : QString::number(Format.Channels) + QStringLiteral(" channels");
    return QString::number(Format.SamplesPerSec / 1000) + QLatin1Char('.') +
           QStringLiteral("%1").arg(Format.SamplesPerSec % 1000, 3, 10, QLatin1Char('0')) + QStringLiteral(" kHz, ") +
           QString::number(Format.BitsPerSample) + QStringLiteral(" Bit, ") + channels;
}

// The order is rate, then sample size, then channels, each from high to low. A 48000 Hz stereo
// float source gives 7 rates x 3 sizes x 2 channel counts = 42 entries, beginning with 48000 Hz,
// 24 bit, stereo. A source rate outside the table, such as 96000, is added before sorting.
std::vector<TAVI1PcmFormat> LegacyAVI1PcmFormats(const FAudioWaveFormatExtensible& Source) {
    std::vector<uint32_t> rates(std::begin(cPcmRates), std::end(cPcmRates));
    if (Source.Format.nSamplesPerSec > 0 &&
        std::find(rates.begin(), rates.end(), Source.Format.nSamplesPerSec) == rates.end())
        rates.push_back(Source.Format.nSamplesPerSec);
    std::sort(rates.begin(), rates.end(), std::greater<>());
    std::vector<uint16_t> channels;
    if (Source.Format.nChannels > 2)
        channels = {Source.Format.nChannels};
    else
        channels = {2, 1};
    std::vector<uint16_t> bits = {16, 8};
    if (AVExportIsFloatFormat(Source) || Source.Format.wBitsPerSample >= 24) bits.insert(bits.begin(), 24);
    std::vector<TAVI1PcmFormat> formats;
    for (uint32_t r : rates)
        for (uint16_t b : bits)
            for (uint16_t c : channels) formats.push_back({c, r, b});
    return formats;
}

// The preset wins only on an exact name match. Otherwise a 32 bit float source at 48000 Hz stereo
// opens on the 48000 Hz, 16 bit, stereo entry. An empty list answers -1, which selects no row.
int LegacyAVI1InitialPcmFormat(const std::vector<TAVI1PcmFormat>& Formats, const FAudioWaveFormatExtensible& Source,
                               const QString& Preset) {
    for (size_t i = 0; i < Formats.size(); ++i)
        if (!Preset.isEmpty() && LegacyAVI1PcmFormatName(Formats[i]) == Preset) return int(i);
    const uint16_t bits =
        AVExportIsFloatFormat(Source) || (Source.Format.wBitsPerSample != 8 && Source.Format.wBitsPerSample != 24)
            ? 16
            : Source.Format.wBitsPerSample;
    for (size_t i = 0; i < Formats.size(); ++i)
        if (Formats[i].SamplesPerSec == Source.Format.nSamplesPerSec &&
            Formats[i].Channels == Source.Format.nChannels && Formats[i].BitsPerSample == bits)
            return int(i);
    return Formats.empty() ? -1 : 0;
}

// ---------------------------------------------------------------------------
// The choosers
// ---------------------------------------------------------------------------

TLegacyAVI1VideoChooser::TLegacyAVI1VideoChooser(uint32_t FccHandler, QWidget* Parent)
    : QDialog(Parent), FCompressors(LegacyAVI1VideoCompressors()) {
    setObjectName(QStringLiteral("LegacyAVI1VideoChooser"));
    setWindowTitle(QStringLiteral("Choose a video-codec..."));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Compressor:"), this));
    ComboBox_Compressor = new QComboBox(this);
    for (const TLegacyAVI1VideoCompressor& c : FCompressors) ComboBox_Compressor->addItem(c.Name);
    // A handler that is not in the list leaves the box on its first entry.
    for (size_t i = 0; i < FCompressors.size(); ++i)
        if (FCompressors[i].FccHandler == FccHandler) ComboBox_Compressor->setCurrentIndex(int(i));
    layout->addWidget(ComboBox_Compressor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Answers 0 when no entry is selected.
uint32_t TLegacyAVI1VideoChooser::FccHandler() const {
    const int i = ComboBox_Compressor->currentIndex();
    return i >= 0 && i < int(FCompressors.size()) ? FCompressors[size_t(i)].FccHandler : 0;
}

TLegacyAVI1AudioChooser::TLegacyAVI1AudioChooser(const FAudioWaveFormatExtensible& Source, const QString& Preset,
                                                 QWidget* Parent)
    : QDialog(Parent), FFormats(LegacyAVI1PcmFormats(Source)) {
    setObjectName(QStringLiteral("LegacyAVI1AudioChooser"));
    setWindowTitle(QStringLiteral("Choose an audio-codec..."));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Format (PCM):"), this));
    ListBox_Formats = new QListWidget(this);
    for (const TAVI1PcmFormat& f : FFormats)
        ListBox_Formats->addItem(LegacyAVI1PcmFormatName(f) + QStringLiteral("    ") +
                                 QString::number(f.AvgBytesPerSec() / 1024) + QStringLiteral(" KB/s"));
    // The rows were added in the order of FFormats, so the row number is also the index into it.
    ListBox_Formats->setCurrentRow(LegacyAVI1InitialPcmFormat(FFormats, Source, Preset));
    layout->addWidget(ListBox_Formats);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK does nothing while no row is selected, so an accepted dialog has a format to read.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Chosen() >= 0) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ListBox_Formats, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(360, 320);
}

int TLegacyAVI1AudioChooser::Chosen() const {
    const int row = ListBox_Formats->currentRow();
    return row >= 0 && row < int(FFormats.size()) ? row : -1;
}

// Selects the row whose rate, channels and sample size all match. Without a match it answers false
// and leaves the selection as it was.
bool TLegacyAVI1AudioChooser::Choose(const TAVI1PcmFormat& Format) {
    for (size_t i = 0; i < FFormats.size(); ++i)
        if (FFormats[i].SamplesPerSec == Format.SamplesPerSec && FFormats[i].Channels == Format.Channels &&
            FFormats[i].BitsPerSample == Format.BitsPerSample) {
            ListBox_Formats->setCurrentRow(int(i));
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// The converter
// ---------------------------------------------------------------------------

TLegacyPcmConverter::TLegacyPcmConverter(const FAudioWaveFormatExtensible& Source, const TAVI1PcmFormat& Target)
    : FSource(Source), FTarget(Target), FFloat(AVExportIsFloatFormat(Source)) {
    const int bits = Source.Format.wBitsPerSample;
    // Float sources are read at 32 bits only, integer ones at 8, 16, 24 or 32. The channels may
    // stay as they are, go down to one, or go from one to two; six to two, for example, is
    // refused.
    const bool readable = FFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!readable || Source.Format.nChannels == 0 || Source.Format.nSamplesPerSec == 0 || Target.Channels == 0 ||
        Target.SamplesPerSec == 0 ||
        (Target.BitsPerSample != 8 && Target.BitsPerSample != 16 && Target.BitsPerSample != 24) ||
        (Target.Channels != Source.Format.nChannels && Target.Channels != 1 &&
         !(Target.Channels == 2 && Source.Format.nChannels == 1)))
        CheckAVIError(cLegacyAVI1ChooseCanceled + 1, QStringLiteral("acmStreamOpen failed"));
    FSourceBytes = bits / 8;
    // The larger value is taken so that a block alignment of 0, or one too small for the channels,
    // cannot make frames overlap or divide by zero.
    FSourceAlign = std::max<int>(Source.Format.nBlockAlign, FSourceBytes * Source.Format.nChannels);
    // Going from 48000 to 16000 Hz gives 3.0, so every third source frame is hit; 44100 to 48000
    // Hz gives 0.91875.
    FStep = double(Source.Format.nSamplesPerSec) / double(Target.SamplesPerSec);
    FPrevious.assign(Target.Channels, 0.0f);
}

// The two spare frames cover rounding and a read position that starts below zero. With a step of
// 3, 480 source frames give 160 + 2 = 162 target frames, times the target's block size.
int64_t TLegacyPcmConverter::OutputSize(int64_t SourceBytes) const {
    const int64_t frames = SourceBytes / FSourceAlign;
    return (int64_t(std::ceil(double(frames) / FStep)) + 2) * FTarget.BlockAlign();
}

// Scales a sample to about -1 to 1. The values are copied out with memcpy because a sample need
// not lie on an address aligned for its type.
float TLegacyPcmConverter::ReadSample(const uint8_t* Frame, int Channel) const {
    const uint8_t* p = Frame + Channel * FSourceBytes;
    if (FFloat) {
        float f = 0;
        std::memcpy(&f, p, 4);
        // A NaN or infinity would spread through the averaging and interpolation, so it is read as
        // silence.
        return std::isfinite(f) ? f : 0.0f;
    }
    switch (FSourceBytes) {
        case 1:
            // 8 bit samples are unsigned with silence at 128, so 0 reads as -1.0.
            return (float(p[0]) - 128.0f) / 128.0f;
        case 2: {
            int16_t v = 0;
            std::memcpy(&v, p, 2);
            return float(v) / 32768.0f;
        }
        case 3: {
            // The three bytes go into the upper part of the word, and the shift back down extends
            // the sign: FF FF FF becomes 0xFFFFFF00 and then -1.
            const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            return float(v) / 8388608.0f;
        }
        default: {
            int32_t v = 0;
            std::memcpy(&v, p, 4);
            return float(double(v) / 2147483648.0);
        }
    }
}

void TLegacyPcmConverter::ReadFrame(const uint8_t* Frame, float* Out) const {
    const int in = FSource.Format.nChannels;
    if (FTarget.Channels == in) {
        for (int c = 0; c < in; ++c) Out[c] = ReadSample(Frame, c);
    } else if (FTarget.Channels == 1) {
        float sum = 0;
        for (int c = 0; c < in; ++c) sum += ReadSample(Frame, c);
        // The mean, not the sum, keeps the mix within range: 0.5 and 0.1 give 0.3.
        Out[0] = sum / float(in);
    } else {  // mono to stereo
        Out[0] = Out[1] = ReadSample(Frame, 0);
    }
}

// Uses whole frames only: 1003 bytes with 4 byte frames convert 250 frames and answer 1000, and
// the remaining 3 bytes are the caller's to present again. Null or empty input answers 0, empties
// Dest and leaves the resampling state untouched.
int64_t TLegacyPcmConverter::Convert(const uint8_t* Data, int64_t Bytes, std::vector<uint8_t>& Dest) {
    Dest.clear();
    const int64_t frames = Data && Bytes > 0 ? Bytes / FSourceAlign : 0;
    if (frames <= 0) return 0;
    const int channels = FTarget.Channels;
    const int outBytes = FTarget.BitsPerSample / 8;
    Dest.reserve(size_t(OutputSize(Bytes)));
    std::vector<float> a(static_cast<size_t>(channels)), b(static_cast<size_t>(channels));
    if (!FHavePrevious) {
        // The first block starts on its first frame.
        ReadFrame(Data, FPrevious.data());
        FHavePrevious = true;
        FTime = 0.0;
    }
    // Frame -1 is the previous block's last frame.
    const auto frameAt = [&](int64_t I, float* Out) {
        if (I < 0)
            std::copy(FPrevious.begin(), FPrevious.end(), Out);
        else
            ReadFrame(Data + I * FSourceAlign, Out);
    };
    const auto put = [&](float V) {
        V = std::clamp(V, -1.0f, 1.0f);
        switch (outBytes) {
            case 1:
                // Silence becomes 128 and the ends become 1 and 255.
                Dest.push_back(uint8_t(std::clamp<long>(std::lround(V * 127.0f) + 128, 0, 255)));
                break;
            case 2: {
                // Both ends scale by 32767, so -1.0 becomes -32767. The bytes are written low byte
                // first, as PCM in a RIFF file expects.
                const auto v = int16_t(std::lround(V * 32767.0f));
                Dest.push_back(uint8_t(v & 0xFF));
                Dest.push_back(uint8_t((v >> 8) & 0xFF));
                break;
            }
            default: {
                const auto v = int32_t(std::lround(double(V) * 8388607.0));
                Dest.push_back(uint8_t(v & 0xFF));
                Dest.push_back(uint8_t((v >> 8) & 0xFF));
                Dest.push_back(uint8_t((v >> 16) & 0xFF));
                break;
            }
        }
    };
    // Emits target frames while their position lies within this block. The small tolerance keeps
    // rounding from the repeated additions from pushing a frame on the last position into the next
    // block.
    while (FTime <= double(frames - 1) + 1e-9) {
        const auto i = int64_t(std::floor(FTime));
        // At the block's last frame no later one is read.
        const float f = i + 1 < frames ? float(FTime - double(i)) : 0.0f;
        frameAt(i, a.data());
        if (f > 0) frameAt(i + 1, b.data());
        for (int c = 0; c < channels; ++c) put(f > 0 ? a[size_t(c)] + (b[size_t(c)] - a[size_t(c)]) * f : a[size_t(c)]);
        FTime += FStep;
    }
    // Rebases the position onto the coming block. With 4 frames and a step of 0.7 the loop stops
    // at 3.5, which becomes -0.5: the next block's first output lies halfway between the frame
    // saved here and its own first frame.
    FTime -= double(frames);
    ReadFrame(Data + (frames - 1) * FSourceAlign, FPrevious.data());
    return frames * FSourceAlign;
}
