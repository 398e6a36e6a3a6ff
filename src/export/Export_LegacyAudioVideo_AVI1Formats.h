#pragma once
// The choices of the legacy export's "AVI (1.0)" technique, made at the
// start of each run: the video compressor (this system writes full,
// uncompressed frames only) and the PCM format the audio is written in,
// chosen among the formats the mixer's format converts to (rates, channel
// counts, sample sizes). The converter turns the mixer's blocks into the
// chosen format block by block, carrying its resampling state from one
// block to the next.
//
// Main thread only (the export run).

#include "export/Export_AVI1Writer.h"

#include <FAudio.h>

#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

class QComboBox;
class QListWidget;

// The code an audio chooser left with Cancel reports ("acmFormatChoose
// failed 516 (0x204)").
constexpr int64_t cLegacyAVI1ChooseCanceled = 516;

struct TLegacyAVI1VideoCompressor {
    uint32_t FccHandler = 0;
    QString Name;
};

// The compressors offered: "Full Frames (Uncompressed)" ('DIB ').
std::vector<TLegacyAVI1VideoCompressor> LegacyAVI1VideoCompressors();

// "22.050 kHz, 8 Bit, Mono" and the like.
QString LegacyAVI1PcmFormatName(const TAVI1PcmFormat& Format);
// The PCM formats Source converts to, highest rate first: the usual rates
// and Source's own, mono and stereo (a source of more channels keeps its
// count), 8 and 16 bits (24 for a source of 24 bits or more).
std::vector<TAVI1PcmFormat> LegacyAVI1PcmFormats(const FAudioWaveFormatExtensible& Source);
// The entry the chooser opens on: the one named Preset, else Source's rate
// and channels at 16 bits (its own size when that is 8 or 24), else the first.
int LegacyAVI1InitialPcmFormat(const std::vector<TAVI1PcmFormat>& Formats, const FAudioWaveFormatExtensible& Source,
                               const QString& Preset);

// Modal: "Choose a video-codec...".
class TLegacyAVI1VideoChooser : public QDialog {
public:
    TLegacyAVI1VideoChooser(uint32_t FccHandler, QWidget* Parent);
    uint32_t FccHandler() const;
    QComboBox* ComboBox_Compressor = nullptr;

private:
    std::vector<TLegacyAVI1VideoCompressor> FCompressors;
};

// Modal: "Choose an audio-codec...".
class TLegacyAVI1AudioChooser : public QDialog {
public:
    TLegacyAVI1AudioChooser(const FAudioWaveFormatExtensible& Source, const QString& Preset, QWidget* Parent);
    const std::vector<TAVI1PcmFormat>& Formats() const { return FFormats; }
    // The chosen entry (index into Formats), -1 none.
    int Chosen() const;
    bool Choose(const TAVI1PcmFormat& Format);
    QListWidget* ListBox_Formats = nullptr;

private:
    std::vector<TAVI1PcmFormat> FFormats;
};

class TLegacyPcmConverter {
public:
    // Raises EAVIError ("acmStreamOpen failed") for a source it cannot read.
    TLegacyPcmConverter(const FAudioWaveFormatExtensible& Source, const TAVI1PcmFormat& Target);
    // The most bytes one block of SourceBytes can give.
    int64_t OutputSize(int64_t SourceBytes) const;
    // Converts the whole frames of a block into Dest (replacing it); answers
    // the source bytes used.
    int64_t Convert(const uint8_t* Data, int64_t Bytes, std::vector<uint8_t>& Dest);

private:
    float ReadSample(const uint8_t* Frame, int Channel) const;
    void ReadFrame(const uint8_t* Frame, float* Out) const;

    FAudioWaveFormatExtensible FSource{};
    TAVI1PcmFormat FTarget;
    bool FFloat = false;
    int FSourceBytes = 2;  // bytes per source sample
    int FSourceAlign = 4;  // bytes per source frame
    double FStep = 1.0;    // source frames per target frame
    double FTime = 0.0;    // next target frame, in source frames of the coming block
    bool FHavePrevious = false;
    std::vector<float> FPrevious;  // the last frame of the previous block, target channels
};
