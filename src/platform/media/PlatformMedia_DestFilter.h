#pragma once
// The program's own element "ZEL Destination filter" (factory
// `zeldestinationfilter`): it turns the audio stream of an export into the
// byte stream of a file for the `filesink` behind it. In WAV mode it
// reserves room for the RIFF header at the start of the file, passes every
// buffer on with its byte offset in the file, and at the end of the stream
// writes the header at offset 0 through a byte segment (the file sink seeks
// there). In MP3 mode it passes the compressed buffers through unchanged.
//
// A WAV file holds at most 4 GB: data beyond that is refused with an error
// on the bus (the header then describes what was written before); an
// odd-sized data chunk gets its pad byte.

#include <QByteArray>

#include <cstdint>

namespace DShow {

enum TQMX_DS_DestFilterMode { fmWAV = 0, fmMP3 = 1 };

class TQMX_DS_DestFilter {
public:
    static constexpr const char* FactoryName = "zeldestinationfilter";
    // Registers the element with the media library (once; true when it is
    // registered).
    static bool Register();
    // The element's mode ("mode" property, fmWAV after creation); Element
    // is a GstElement made from the factory.
    static void SetMode(void* Element, TQMX_DS_DestFilterMode Mode);
    // Data bytes passed through since the stream started.
    static uint64_t DataBytes(void* Element);

    // The RIFF WAVE header for a format block (a WAVEFORMATEX or
    // WAVEFORMATEXTENSIBLE, byte for byte) and DataBytes of data (the pad
    // byte of an odd size counted in the RIFF size); false when the sizes do
    // not fit the header's 32-bit fields.
    static bool BuildWaveHeader(const QByteArray& FormatBlock, uint64_t DataBytes, QByteArray& Header);
    // The format block of a raw-audio caps text (S16LE, F32LE, ...): a plain
    // 18-byte WAVEFORMATEX for integer or float samples of at most 2
    // channels and 16 bits (float: 32 bits), else the 40-byte extensible
    // form; empty for caps it does not take.
    static QByteArray FormatBlockFromCaps(const QString& CapsText);
};

}  // namespace DShow
