/*
 * Mirrors the DirectShow media type and its format blocks as plain structs, so that a block's
 * bytes can be read in place through a typed pointer. A TQMX_MediaType carries three GUIDs and the
 * raw block; MediaTypeToMediaInfoTypePointers takes it and fills a TQMX_MediaInfoTypePointers,
 * whose GetVideoFPS then works from the video headers. The views own nothing and hold only as long
 * as the block does. Field order, packing and sizes are therefore a binary contract, which the
 * static asserts pin.
 */
#pragma once
// Names of media types, subtypes and wave formats for log lines and stream
// lists, and typed views into a media type's format block that are set only
// when the block is large enough.

#include <QString>

#include <cstdint>

struct TQMX_GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
    bool operator==(const TQMX_GUID& O) const;
};
// The four-character-code GUID {XXXXXXXX-0000-0010-8000-00AA00389B71}.
TQMX_GUID FourCCGuid(uint32_t Code);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case.
QString GuidToString(const TQMX_GUID& G);

// cbFormat is the length in bytes of the block at pbFormat. There is no destructor and a copy
// duplicates just the pointer, so whoever supplied the block must keep it alive and free it.
struct TQMX_MediaType {
    TQMX_GUID majortype;
    TQMX_GUID subtype;
    TQMX_GUID formattype;
    uint32_t cbFormat = 0;
    uint8_t* pbFormat = nullptr;
};

#pragma pack(push, 2)
// The 2-byte packing keeps this at 18 bytes. Default alignment would round it to 20, and the
// extensible form below would grow from 40 to 44 with its channel mask and SubFormat at the wrong
// offsets.
struct TQMX_WaveFormatEx {  // 18 bytes
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
// Adds 22 bytes to the plain header (2 + 4 + 16), the amount the standard format announces in
// Format.cbSize.
struct TQMX_WaveFormatExtensible {  // 40 bytes
    TQMX_WaveFormatEx Format;
    uint16_t wValidBitsPerSample;
    uint32_t dwChannelMask;
    TQMX_GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(TQMX_WaveFormatEx) == 18 && sizeof(TQMX_WaveFormatExtensible) == 40);

struct TQMX_BitmapInfoHeader {  // 40 bytes
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
struct TQMX_Rect {
    int32_t left, top, right, bottom;
};
struct TQMX_VideoInfoHeader {  // 88 bytes
    TQMX_Rect rcSource, rcTarget;
    uint32_t dwBitRate, dwBitErrorRate;
    // A value of 400000 is 40 ms, which is 25 frames per second.
    int64_t AvgTimePerFrame;  // 100-ns units
    TQMX_BitmapInfoHeader bmiHeader;
};
// The extra six fields move bmiHeader to offset 72, against 48 in TQMX_VideoInfoHeader, so neither
// header can be read through the other's type.
struct TQMX_VideoInfoHeader2 {  // 112 bytes
    TQMX_Rect rcSource, rcTarget;
    uint32_t dwBitRate, dwBitErrorRate;
    int64_t AvgTimePerFrame;
    uint32_t dwInterlaceFlags, dwCopyProtectFlags, dwPictAspectRatioX, dwPictAspectRatioY, dwControlFlags, dwReserved2;
    TQMX_BitmapInfoHeader bmiHeader;
};
// bSequenceHeader stands for a tail of variable length and starts at offset 96; the 8-byte
// alignment of AvgTimePerFrame pads the struct from 97 to 104.
struct TQMX_MPEG1VideoInfo {  // 104 bytes
    TQMX_VideoInfoHeader hdr;
    uint32_t dwStartTimeCode, cbSequenceHeader;
    uint8_t bSequenceHeader[1];
};
struct TQMX_MPEG2VideoInfo {  // 136 bytes
    TQMX_VideoInfoHeader2 hdr;
    uint32_t dwStartTimeCode, cbSequenceHeader, dwProfile, dwLevel, dwFlags;
    uint32_t dwSequenceHeader[1];
};
static_assert(sizeof(TQMX_VideoInfoHeader) == 88 && sizeof(TQMX_VideoInfoHeader2) == 112);
static_assert(sizeof(TQMX_MPEG1VideoInfo) == 104 && sizeof(TQMX_MPEG2VideoInfo) == 136);

// Null marks a view that the block does not offer, so test each pointer before using it.
struct TQMX_MediaInfoTypePointers {
    TQMX_VideoInfoHeader* FVideoInfoHeader = nullptr;
    TQMX_VideoInfoHeader2* FVideoInfoHeader2 = nullptr;
    TQMX_MPEG1VideoInfo* FMPEG1VideoInfo = nullptr;
    TQMX_MPEG2VideoInfo* FMPEG2VideoInfo = nullptr;
    TQMX_BitmapInfoHeader* FbmiHeader = nullptr;
    TQMX_WaveFormatExtensible* FWaveFormatExtensible = nullptr;
    TQMX_WaveFormatEx* FWaveFormatEx = nullptr;
    // Frames per second from the first video header with a positive frame
    // time; 0 when neither has one.
    float GetVideoFPS() const;
};

extern const TQMX_GUID MEDIATYPE_Video, MEDIATYPE_Audio, MEDIATYPE_Stream, FORMAT_VideoInfo, FORMAT_VideoInfo2,
    FORMAT_WaveFormatEx, FORMAT_MPEGVideo, FORMAT_MPEG2Video;

QString MediaSubTypeToString(const TQMX_GUID& Subtype, bool Short);
QString MediaTypeToString(const TQMX_MediaType& MediaType, bool Short);
bool MediaTypeToMediaInfoTypePointers(const TQMX_MediaType& MediaType, TQMX_MediaInfoTypePointers& Pointers);
