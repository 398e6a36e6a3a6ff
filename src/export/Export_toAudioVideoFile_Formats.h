#pragma once
// The format catalogue of the audio/video export: the video and audio codec
// rows the dialog lists (with the element that encodes each here; a row
// without one fails at set-up), the codec-to-extension table, the source
// surface formats, the container for a file extension, the preset file
// names and the audio format handed to the writer.

#include "platform/media/PlatformMedia_SinkWriter.h"

#include <QString>
#include <QStringList>

#include <FAudio.h>

#include <cstdint>
#include <vector>

// One codec row: the name, the description the list shows, the encoder
// factories tried in order (empty list and empty RawFormat: no counterpart
// here), the raw format into the encoder (or of a raw stream).
struct TAVExportCodec {
    QString Name;
    QString Description;
    QStringList Encoders;
    QString RawFormat;
    bool Raw = false;  // the stream is written unencoded
    QString Parser;    // after the encoder, for the containers' sake
};

const std::vector<TAVExportCodec>& AVExportVideoCodecs();
const std::vector<TAVExportCodec>& AVExportAudioCodecs();
// The row of that name, or null.
const TAVExportCodec* AVExportVideoCodec(const QString& Name);
const TAVExportCodec* AVExportAudioCodec(const QString& Name);
// The first encoder of the row that this machine has; empty when the row is
// raw or has none. Available: whether the row can be written here.
QString AVExportEncoderOf(const TAVExportCodec& Codec, bool* Available = nullptr);
// One output type of an audio encoder: its caps (format with channels and
// rate fixed) and the texts of the configuration list. The encoders state
// no byte rate or sample size of their output: both stay 0.
struct TAVExportAudioOutputType {
    QString Name;
    QString Description;
    QString Caps;
    int Channels = 0;
    int Rate = 0;
    int BytesPerSecond = 0;
    int Bits = 0;
};
// The output types of a codec row's encoder here: per format of its source
// pads, each of 2 and 1 channels and of 48000 and 44100 Hz that it takes, in
// that order. Empty for raw rows and rows without an encoder here.
std::vector<TAVExportAudioOutputType> AVExportAudioOutputTypes(const TAVExportCodec& Codec);

// Why a row cannot be written here: the media library has no encoder for
// its format, or none of its encoders is installed.
QString AVExportNoEncoderReason(const TAVExportCodec& Codec, bool Video);

// The file endings that suit a codec, blank-separated; empty when the codec
// has no row (the file name is then left alone).
QString AVExportCompatibleFileEndings(const QString& CodecName);
// The file name with an extension that suits the codec: unchanged without
// an extension or when the extension is among the codec's endings, else the
// first ending.
QString AdjustFileExtensionForSubtype(const QString& FileName, const QString& CodecName);
// The container element of a file extension ("" for a bare stream such as
// MP3 or FLAC); Known false when no container writes that extension here.
QString AVExportMuxerForExtension(const QString& Extension, bool* Known);

// Why a file with Extension cannot hold the video codec VideoCodec (with
// WithVideo) and the audio codec AudioCodec (with WithAudio), by codec
// name: no container for the extension, no encoder on this machine, or the
// container refusing a stream. The streams are tried on a sink writer that
// never starts, so no file is written. Empty when the container takes them.
QString AVExportCombinationRefusal(const QString& Extension, bool WithVideo, const QString& VideoCodec, bool WithAudio,
                                   const QString& AudioCodec);
// The codecs a new export starts with for Extension: the first of the
// usual ones the container takes on this machine (H264 and AAC for MP4,
// VP8 and Vorbis for WebM, WMV2 and WMA 8 for WMV); empty names when none
// fits.
void AVExportDefaultCodecs(const QString& Extension, QString& VideoCodec, QString& AudioCodec);

// The source surface formats the dialog offers: DXGI value and short name.
struct TAVExportSourceFormat {
    int Dxgi = 0;
    QString ShortName;
};
const std::vector<TAVExportSourceFormat>& AVExportSourceFormats();
// The raw format of the frames handed to the writer for a DXGI value and
// the format the pipeline converts them to before the encoder; false for a
// value the export does not take ("unsupported VideoIn_MFFormat").
bool AVExportSourceFormatToRaw(int Dxgi, QString& InputFormat, QString& ConvertTo);

// The frame rate as the writer's ratio: Trunc(fps x 100) / 100.
void AVExportFrameRateRatio(double Fps, int& Numerator, int& Denominator);

// The audio format handed to the writer from the mixer's format: reduced
// to two channels when asked, and a plain PCM format when it has at most 2
// channels, 16 bits and 48000 Hz and is no float format.
FAudioWaveFormatExtensible AVExportUsedWaveFormat(const FAudioWaveFormatExtensible& MixerFormat, bool StereoDownmix);
bool AVExportIsFloatFormat(const FAudioWaveFormatExtensible& Format);
// The writer's audio stream for the used format: float samples are declared
// as float.
DShow::TSinkWriterAudioStream AVExportAudioStreamOf(const FAudioWaveFormatExtensible& Used, const QString& Encoder,
                                                    int64_t BitRate);
// Bytes of one block of Ms milliseconds: Ms x byte rate / 1000 rounded down to
// whole frames (at least one frame).
int64_t AVExportBlockBytes(int Ms, const FAudioWaveFormatExtensible& Format);

// Preset files: ".ZEL_AVExport_Preset" below the preset folder.
QString AVExportPresetExtension();
// Base name to file name: the name's file part (folders dropped) with its
// extension replaced, in Folder.
QString Preset_CalcFileName(const QString& Folder, const QString& BaseName);
// File name to base name: the file part without folders and without its
// last extension.
QString Preset_CalcBaseName(const QString& FileName);
// Every preset file below Folder (subfolders too), sorted.
QStringList AVExportPresetFiles(const QString& Folder);

// The video size read from a size text ("1920 x 1080 (1080p)"): the first
// two numbers; false when one is missing.
bool AVExportParseVideoSize(const QString& Text, int& Width, int& Height);
// Rounded up to a multiple of Align (Align <= 1: unchanged).
int AVExportAlignUp(int Value, int Align);
