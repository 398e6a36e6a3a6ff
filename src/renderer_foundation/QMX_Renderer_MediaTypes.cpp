/*
 * Turns DirectShow-style media type records into readable text and into typed pointers to their
 * format blocks. GUIDs are either spelled out in full or built from a family base plus one varying
 * byte or number, and names are then found by comparing whole GUIDs. MediaTypeToString joins the
 * major type, the subtype name from MediaSubTypeToString and a summary of the format block.
 * MediaTypeToMediaInfoTypePointers checks the block's size against its format GUID and hands out
 * views into that same memory, which GetVideoFPS then reads. The name table is built on first use
 * and not changed afterwards.
 */
#include "renderer_foundation/QMX_Renderer_MediaTypes.h"

#include <cstring>
#include <initializer_list>

namespace {

// The last eight bytes shared by GUIDs made from a four-character code or a small number.
// FourCCGuid writes them and IsFourCCBase tests for them, so both must use this one array. Being
// constexpr, it is ready before the GUID constants further down are initialised.
constexpr uint8_t FourCCTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Packs four characters with the first in the lowest byte: "vids" becomes 0x73646976. The
// parameter type takes just four characters plus the terminator, so a literal of another length
// does not compile; shorter codes need trailing spaces.
constexpr uint32_t FC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Builds a GUID from its written parts. The list must hold no more than eight bytes, since the
// loop stores one per value without checking the index; with fewer, the remaining bytes keep their
// default.
TQMX_GUID G(uint32_t d1, uint16_t d2, uint16_t d3, std::initializer_list<uint8_t> d4) {
    TQMX_GUID g;
    g.Data1 = d1;
    g.Data2 = d2;
    g.Data3 = d3;
    int i = 0;
    for (uint8_t b : d4) g.Data4[i++] = b;
    return g;
}

// The GUID families of the name table.
TQMX_GUID FamilyE436(uint8_t xx) {
    // The base ends in a zero byte, so OR simply fills it in: 0x83 gives 0xE436EB83. The two
    // families below work the same way.
    return G(0xE436EB00u | xx, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70});
}
TQMX_GUID Family0482(uint8_t xx) {
    return G(0x0482DD00u | xx, 0x7817, 0x11CF, {0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65});
}
TQMX_GUID FamilyE06D(uint8_t xx) {
    return G(0xE06D8000u | xx, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA});
}

// One row of the subtype table. Short equals Long unless the row was added with a separate short
// name.
struct TNamedGuid {
    TQMX_GUID Guid;
    QString Long;
    QString Short;
};

// Holds the GUIDs with names of their own; codes and wave tags that need no special name are left
// to the fallbacks in MediaSubTypeToString. The search there stops at the first match, so if a
// GUID were entered twice, the earlier row would win.
const std::vector<TNamedGuid>& SubtypeTable() {
    // A function-local static is filled on the first call, and the language guarantees that this
    // happens once even when several threads arrive together. Later calls just return the
    // reference.
    static const std::vector<TNamedGuid> table = [] {
        std::vector<TNamedGuid> t;
        // Copies both names into QStrings, so the caller's character data need only live for the
        // duration of the call. Without a short name the long one is used for both forms.
        auto add = [&](const TQMX_GUID& g, const char* name, const char* shortName = nullptr) {
            t.push_back({g, QString::fromLatin1(name), QString::fromLatin1(shortName ? shortName : name)});
        };
        // Does at run time what FC does for literals, because codes taken from an array arrive as
        // plain pointers with no known length. It reads four bytes regardless, so a code must have
        // at least four characters: "31  " with its two spaces gives 0x20203133.
        auto fc = [](const char* code) {
            return FourCCGuid(uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
                              uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24);
        };
        // These codes serve as their own names. Case matters, because the bytes go into the GUID
        // as they are: "DVSD" gives 0x44535644, while "dvsd", a row of its own below, gives
        // 0x64737664.
        for (const char* c : {"CLPL", "YUYV", "IYUV", "YVU9", "Y411", "Y41P", "YUY2", "YVYU", "UYVY",
                              "Y211", "YV12", "CLJR", "IF09", "CPLA", "MJPG", "TVMJ", "WAKE", "CFCC",
                              "IJPG", "Plum", "DVCS", "DVSD", "MDVF", "AYUV", "dvhd", "dvsl", "DIVX"})
            add(fc(c), c);
        // Codes whose displayed name differs from their four characters. Removing a row would not
        // make the subtype unknown; the lookup would then fall back to showing the raw code.
        const struct {
            const char* Name;
            const char* Code;
        } named[] = {{"RGB32_D3D_DX9_RT", "9R32"},
                     {"RGB16_D3D_DX9_RT", "9R16"},
                     {"ARGB32_D3D_DX9_RT", "9A88"},
                     {"ARGB4444_D3D_DX9_RT", "9A44"},
                     {"ARGB1555_D3D_DX9_RT", "9A15"},
                     {"QTRpza", "rpza"},
                     {"QTSmc", "smc "},
                     {"QTRle", "rle "},
                     {"QTJpeg", "jpeg"},
                     {"dvsd_", "dvsd"},
                     {"MS-MPEG4", "MP42"},
                     {"(WM)I420", "I420"},
                     {"(WM)MP43", "MP43"},
                     {"(WM)MP4S", "MP4S"},
                     {"(MF)DV25", "dv25"},
                     {"(MF)DV50", "dv50"},
                     {"(MF)DVH1", "dvh1"},
                     {"(MF)DVC", "dvc "},
                     {"(MF)HEVC_ES", "HEVS"},
                     {"(MF)A2R10G10B10", "31  "},
                     {"(MF)A16B16G16R16F", "113 "},
                     {"(MF)AV1", "AV01"}};
        for (const auto& n : named) add(fc(n.Code), n.Name);
        // The name is the code with "(MF)" in front. qPrintable points into a temporary that lives
        // until the end of the full statement, which is long enough because add copies the text.
        for (const char* c :
             {"AI44", "NV11", "NV12", "NV21", "Y210", "Y216", "Y410", "Y416", "Y41T", "Y42T", "P210", "P216",
              "P010", "P016", "v210", "v216", "v410", "M4S2", "MP4V", "WMV1", "WMV2", "WMV3", "WVC1", "MSS1",
              "MSS2", "MPG1", "H264", "H265", "420O", "HEVC", "VP80", "VP90", "ORAW", "H263", "VP10"})
            add(fc(c), qPrintable(QStringLiteral("(MF)") + QLatin1String(c)));
        // Plain numbers in place of character codes, with the same GUID tail. Wave format tags are
        // turned into subtypes in the same way, so picture formats and audio tags share one range
        // of numbers. None of the numbers used here has a row in WaveTags, so the two tables do
        // not compete for a name.
        add(FourCCGuid(20), "(MF)RGB24");
        add(FourCCGuid(21), "(MF)ARGB32");
        add(FourCCGuid(22), "(MF)RGB32");
        add(FourCCGuid(23), "(MF)RGB565");
        add(FourCCGuid(24), "(MF)RGB555");
        add(FourCCGuid(41), "(MF)RGB8");
        add(FourCCGuid(0x0000), "(WM)Base");
        add(FourCCGuid(0x0001), "PCM");
        add(FourCCGuid(0x0003), "IEEE_FLOAT");
        add(FourCCGuid(0x0009), "DRM_Audio");
        add(FourCCGuid(0x000A), "Windows Media Speech (WMSP1)", "WM Speech (WMSP1)");
        add(FourCCGuid(0x0050), "MPEG1AudioPayload");
        add(FourCCGuid(0x0075), "VOXWARE_MetaSound");
        add(FourCCGuid(0x0092), "DOLBY_AC3_SPDIF");
        add(FourCCGuid(0x0130), "(WM)ACELPnet");
        add(FourCCGuid(0x0161), "WM Audio 8");
        add(FourCCGuid(0x0162), "WM Audio 9");
        add(FourCCGuid(0x0163), "WM Audio Lossless");
        add(FourCCGuid(0x0240), "RAW_SPORT");
        add(FourCCGuid(0x0241), "SPDIF_TAG_241h");
        add(fc("WMVP"), "Windows Media Image 9 (WMVP)", "WM Image 9 (WMVP)");
        add(fc("WVP2"), "Windows Media Image 9v2 (WVP2)", "WM Image 9v2 (WVP2)");
        add(fc("WMVA"), "WM Video Advanced (WMVA)", "WM Video Adv. (WMVA)");
        // The position in this array sets the GUID's low byte, counted from 0x78: RGB1 is 0x78,
        // MPEG1System at index 12 is 0x84 and AIFF at index 21 is 0x8D. The two null entries hold
        // the places of 0x82 and 0x83, the latter being the major type MEDIATYPE_Stream. Dropping
        // them, or inserting a name in the middle, would shift the GUIDs of the names after it.
        const char* e436[] = {"RGB1",
                              "RGB4",
                              "RGB8",
                              "RGB565",
                              "RGB555",
                              "RGB24",
                              "RGB32",
                              "Overlay",
                              "MPEG1Packet",
                              "MPEG1Payload",
                              nullptr,
                              nullptr,
                              "MPEG1System",
                              "MPEG1VideoCD",
                              "MPEG1Video",
                              "MPEG1Audio",
                              "Avi",
                              "QTMovie",
                              "PCMAudio_Obsolete",
                              "WAVE",
                              "AU",
                              "AIFF"};
        for (int i = 0; i < int(std::size(e436)); ++i)
            if (e436[i]) add(FamilyE436(uint8_t(0x78 + i)), e436[i]);
        // Both arrays share one unnamed row type. The low byte is written out in each row because
        // the values have gaps, so unlike the array above, rows can be added or moved freely.
        const struct {
            uint8_t xx;
            const char* Name;
        } f0482[] = {{0xE2, "AnalogVideo_NTSC_M"},  {0xE5, "AnalogVideo_PAL_B"},   {0xE6, "AnalogVideo_PAL_D"},
                     {0xE7, "AnalogVideo_PAL_G"},   {0xE8, "AnalogVideo_PAL_H"},   {0xE9, "AnalogVideo_PAL_I"},
                     {0xEA, "AnalogVideo_PAL_M"},   {0xEB, "AnalogVideo_PAL_N"},   {0xEC, "AnalogVideo_PAL_N_COMBO"},
                     {0xF0, "AnalogVideo_SECAM_B"}, {0xF1, "AnalogVideo_SECAM_D"}, {0xF2, "AnalogVideo_SECAM_G"},
                     {0xF3, "AnalogVideo_SECAM_H"}, {0xF4, "AnalogVideo_SECAM_K"}, {0xF5, "AnalogVideo_SECAM_K1"},
                     {0xF6, "AnalogVideo_SECAM_L"}},
          fe06d[] = {{0x22, "MPEG2_PROGRAM"}, {0x23, "MPEG2_TRANSPORT"}, {0x26, "MPEG2_VIDEO"}, {0x2B, "MPEG2_AUDIO"},
                     {0x2C, "DOLBY_AC3"},     {0x2D, "DVD_SUBPICTURE"},  {0x2F, "PCI"},         {0x30, "DSI"},
                     {0x31, "PROVIDER"},      {0x32, "DVD_LPCM_AUDIO"},  {0x33, "DTS"},         {0x34, "SDDS"}};
        for (const auto& f : f0482) add(Family0482(f.xx), f.Name);
        for (const auto& f : fe06d) add(FamilyE06D(f.xx), f.Name);
        // From here on the GUIDs belong to none of the family helpers, or are written out in full
        // although neighbours differ only in the first field, as with the three Line21 rows.
        add(G(0x773C9AC0, 0x3274, 0x11D0, {0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01}), "ARGB32");
        add(G(0x297C55AF, 0xE209, 0x4CB3, {0xB7, 0x57, 0xC7, 0x6D, 0x6B, 0x9C, 0x88, 0xA8}), "ARGB155");
        add(G(0x6E6415E6, 0x5C24, 0x425F, {0x93, 0xCD, 0x80, 0x10, 0x2B, 0x3D, 0x1C, 0xCA}), "ARGB4444");
        add(G(0x2F8BB76D, 0xB644, 0x4550, {0xAC, 0xF3, 0xD3, 0x0C, 0xAA, 0x65, 0xD5, 0xC5}), "A2R10G10B10");
        add(G(0x576F7893, 0xBDF6, 0x48C4, {0x87, 0x5F, 0xAE, 0x7B, 0x81, 0x83, 0x45, 0x67}), "A2B10G10R10");
        add(G(0x3DB80F90, 0x9412, 0x11D1, {0xAD, 0xED, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}), "Asf");
        add(G(0x6E8D4A22, 0x310C, 0x11D0, {0xB7, 0x9A, 0x00, 0xAA, 0x00, 0x37, 0x67, 0xA7}), "Line21_BytePair");
        add(G(0x6E8D4A23, 0x310C, 0x11D0, {0xB7, 0x9A, 0x00, 0xAA, 0x00, 0x37, 0x67, 0xA7}), "Line21_GOPPacket");
        add(G(0x6E8D4A24, 0x310C, 0x11D0, {0xB7, 0x9A, 0x00, 0xAA, 0x00, 0x37, 0x67, 0xA7}), "Line21_VBIRawData");
        add(G(0xA0AF4F81, 0xE163, 0x11D0, {0xBA, 0xD9, 0x00, 0x60, 0x97, 0x44, 0x11, 0x1A}), "DssVideo");
        add(G(0xA0AF4F82, 0xE163, 0x11D0, {0xBA, 0xD9, 0x00, 0x60, 0x97, 0x44, 0x11, 0x1A}), "DssAudio");
        add(G(0x5A9B6A40, 0x1A22, 0x11D1, {0xBA, 0xD9, 0x00, 0x60, 0x97, 0x44, 0x11, 0x1A}), "VPVideo");
        add(G(0x5A9B6A41, 0x1A22, 0x11D1, {0xBA, 0xD9, 0x00, 0x60, 0x97, 0x44, 0x11, 0x1A}), "VPVBI");
        add(G(0x3F40F4F0, 0x5622, 0x4FF8, {0xB6, 0xD8, 0xA1, 0x7A, 0x58, 0x4B, 0xEE, 0x5E}), "(MF)H264_ES");
        add(G(0xEAC3B9D5, 0xBD14, 0x4237, {0x8F, 0x1F, 0xBA, 0xB4, 0x28, 0xE4, 0x93, 0x12}), "WMF)Base_HDCP");
        add(G(0x3CFE0FE6, 0x05C4, 0x47DC, {0x9D, 0x70, 0x4B, 0xDB, 0x29, 0x59, 0x72, 0x0F}), "WMF)HEVC_HDCP");
        add(G(0x5D0CE9DD, 0x9817, 0x49DA, {0xBD, 0xFD, 0xF5, 0xF5, 0xB9, 0x8F, 0x18, 0xA6}), "WMF)H264_HDCP");
        return t;
    }();
    return table;
}

// A wave format tag and its name. The name points to a string literal, so it stays valid for the
// whole run.
struct TTag {
    uint16_t Tag;
    const char* Name;
};
// Searched from the front by WaveTagName, so the order serves only the reader. Tags such as 1, 3,
// 20 to 24, 80, 102 and 117 are missing on purpose of the lookup order: FormatWaveTagName answers
// them itself, and most of them have a row in the subtype table.
const TTag WaveTags[] = {{2, "ADPCM"},
                         {4, "VSELP"},
                         {5, "IBM_CVSD"},
                         {6, "ALAW"},
                         {7, "MULAW"},
                         {8, "DTS"},
                         {16, "OKI_ADPCM"},
                         {17, "DVI_ADPCM"},
                         {18, "MEDIASPACE_ADPCM"},
                         {19, "SIERRA_ADPCM"},
                         {25, "CU_CODEC"},
                         {32, "YAMAHA_ADPCM"},
                         {33, "SONARC"},
                         {34, "DSPGROUP_TRUESPEECH"},
                         {35, "ECHOSC1"},
                         {36, "AUDIOFILE_AF36"},
                         {37, "APTX"},
                         {38, "AUDIOFILE_AF10"},
                         {39, "PROSODY_1612"},
                         {40, "LRC"},
                         {48, "DOLBY_AC2"},
                         {49, "GSM610"},
                         {50, "MSNAUDIO"},
                         {51, "ANTEX_ADPCME"},
                         {52, "CONTROL_RES_VQLPC"},
                         {53, "DIGIREAL"},
                         {54, "DIGIADPCM"},
                         {55, "CONTROL_RES_CR10"},
                         {56, "NMS_VBXADPCM"},
                         {57, "CS_IMAADPCM"},
                         {58, "ECHOSC3"},
                         {59, "ROCKWELL_ADPCM"},
                         {60, "ROCKWELL_DIGITALK"},
                         {61, "XEBEC"},
                         {64, "G721_ADPCM"},
                         {65, "G728_CELP"},
                         {66, "MSG723"},
                         {82, "RT24"},
                         {83, "PAC"},
                         {85, "MPEGLAYER3"},
                         {89, "LUCENT_G723"},
                         {96, "CIRRUS"},
                         {97, "ESPCM"},
                         {98, "VOXWARE"},
                         {99, "CANOPUS_ATRAC"},
                         {100, "G726_ADPCM"},
                         {101, "G722_ADPCM"},
                         {103, "DSAT_DISPLAY"},
                         {105, "VOXWARE_BYTE_ALIGNED"},
                         {112, "VOXWARE_AC8"},
                         {113, "VOXWARE_AC10"},
                         {114, "VOXWARE_AC16"},
                         {115, "VOXWARE_AC20"},
                         {116, "VOXWARE_RT24"},
                         {118, "VOXWARE_RT29HW"},
                         {119, "VOXWARE_VR12"},
                         {120, "VOXWARE_VR18"},
                         {121, "VOXWARE_TQ40"},
                         {128, "SOFTSOUND"},
                         {129, "VOXWARE_TQ60"},
                         {130, "MSRT24"},
                         {131, "MVI_MVI2"},
                         {132, "MVI_MVI2"},
                         {133, "DF_G726"},
                         {134, "DF_GSM610"},
                         {136, "ISIAUDIO"},
                         {137, "ONLIVE"},
                         {145, "SBC24"},
                         {147, "MEDIASONIC_G723"},
                         {148, "PROSODY_8KBPS"},
                         {151, "ZYXEL_ADPCM"},
                         {152, "PHILIPS_LPCBB"},
                         {153, "PACKED"},
                         {160, "MALDEN_PHONYTALK"},
                         {256, "RHETOREX_ADPCM"},
                         {257, "IRAT"},
                         {273, "VIVO_G723"},
                         {274, "VIVO_SIREN"},
                         {291, "DIGITAL_G723"},
                         {293, "SANYO_LD_ADPCM"},
                         {305, "SIPROLAB_ACELP4800"},
                         {306, "SIPROLAB_ACELP8V3"},
                         {307, "SIPROLAB_G729"},
                         {308, "SIPROLAB_G729A"},
                         {309, "SIPROLAB_KELVIN"},
                         {320, "G726ADPCM"},
                         {336, "QUALCOMM_PUREVOICE"},
                         {341, "TUBGSM"},
                         {352, "MSAUDIO1"},
                         {512, "CREATIVE_ADPCM"},
                         {514, "CREATIVE_FASTSPEECH8"},
                         {515, "CREATIVE_FASTSPEECH10"},
                         {528, "UHER_ADPCM"},
                         {544, "QUARTERDECK"},
                         {560, "ILINK_VC"},
                         {592, "IPI_HSX"},
                         {593, "IPI_RPELP"},
                         {608, "CS2"},
                         {624, "SONY_SCX"},
                         {768, "FM_TOWNS_SND"},
                         {1024, "BTV_DIGITAL"},
                         {1104, "QDESIGN_MUSIC"},
                         {1664, "VME_VMPCM"},
                         {1665, "TPC"},
                         {4096, "OLIGSM"},
                         {4097, "OLIADPCM"},
                         {4098, "OLICELP"},
                         {4099, "OLISBC"},
                         {4100, "OLIOPR"},
                         {4352, "LH_CODEC"},
                         {5120, "NORRIS"},
                         {5376, "SOUNDSPACE_MUSICOMPRESS"},
                         {8192, "DVM"},
                         {65534, "EXTENSIBLE"}};

// Takes the full 32 bits, so a larger number cannot be cut down to a tag that happens to match.
// Returns null for a tag without a row, which both callers turn into an empty string.
const char* WaveTagName(uint32_t Tag) {
    for (const TTag& t : WaveTags)
        if (t.Tag == Tag) return t.Name;
    return nullptr;
}

// The tag names used in a wave format description.
QString FormatWaveTagName(uint32_t t) {
    // These tags have no row in WaveTags and must be answered here. Some read differently as a
    // subtype: tag 80 is "MPEG" here but "MPEG1AudioPayload" in the subtype table, and tag 20 is
    // "G723_ADPCM" here but "(MF)RGB24" there.
    switch (t) {
        case 1:
            return QStringLiteral("PCM");
        case 3:
            return QStringLiteral("IEEE_FLOAT");
        case 20:
            return QStringLiteral("G723_ADPCM");
        case 21:
            return QStringLiteral("DIGISTD");
        case 22:
            return QStringLiteral("DIGIFIX");
        case 23:
            return QStringLiteral("DIALOGIC_OKI_ADPCM");
        case 24:
            return QStringLiteral("MEDIAVISION_ADPCM");
        case 80:
            return QStringLiteral("MPEG");
        case 102:
            return QStringLiteral("DSAT");
        case 117:
            return QStringLiteral("VOXWARE");
        default:
            break;
    }
    // Only part of WaveTags is used for format descriptions. A tag outside these ranges yields an
    // empty string even if the table knows it: 8 gives nothing here, while MediaSubTypeToString
    // gives "DTS" for the same number.
    const bool listed = t == 2 || (t >= 5 && t <= 7) || (t >= 16 && t <= 19) || (t >= 32 && t <= 38) ||
                        (t >= 48 && t <= 61) || t == 64 || t == 65 || t == 85 || (t >= 96 && t <= 101) || t == 103 ||
                        t == 128 || t == 256 || t == 512 || t == 514 || t == 515 || t == 544 || t == 768 || t == 1024 ||
                        (t >= 4096 && t <= 4100) || t == 4352 || t == 5120;
    // Each tag admitted above has a row in WaveTags, so name is null exactly when the tag was not
    // admitted.
    const char* name = listed ? WaveTagName(t) : nullptr;
    return name ? QString::fromLatin1(name) : QString();
}

// Tests everything except Data1, which carries the code or number. A true result therefore says
// only that Data1 may be read as one, not that its value is known.
bool IsFourCCBase(const TQMX_GUID& g) {
    return g.Data2 == 0 && g.Data3 == 0x0010 && std::memcmp(g.Data4, FourCCTail, 8) == 0;
}

// Values 0 to 3 have fixed names; other values are read as four characters, lowest byte first, so
// 0x32315659 becomes "YV12". The bytes are not checked for being printable: a small number such as
// 4 yields four control characters, not digits.
QString CompressionText(uint32_t c) {
    switch (c) {
        case 0:
            return QStringLiteral("RGB");
        case 1:
            return QStringLiteral("RLE8");
        case 2:
            return QStringLiteral("RLE4");
        case 3:
            return QStringLiteral("BITFIELDS");
        default: {
            QString s;
            for (int i = 0; i < 4; ++i) s += QChar::fromLatin1(char((c >> (8 * i)) & 0xFF));
            return s;
        }
    }
}

}  // namespace

// Compares field by field and the final eight bytes as a block, so padding could never influence
// the result.
bool TQMX_GUID::operator==(const TQMX_GUID& O) const {
    return Data1 == O.Data1 && Data2 == O.Data2 && Data3 == O.Data3 && std::memcmp(Data4, O.Data4, 8) == 0;
}

// The inverse of the test in IsFourCCBase. Data2 is not set here and keeps its default value,
// which has to be zero for that test to accept the result.
TQMX_GUID FourCCGuid(uint32_t Code) {
    TQMX_GUID g;
    g.Data1 = Code;
    g.Data3 = 0x0010;
    std::memcpy(g.Data4, FourCCTail, 8);
    return g;
}

// Produces the usual registry form, for example {05589F80-C356-11CE-BF01-00AA0055595A} for
// FORMAT_VideoInfo. Each field is padded with zeros to its full width, so the text has the same
// length for every GUID.
QString GuidToString(const TQMX_GUID& G) {
    QString s = QStringLiteral("{%1-%2-%3-")
                    .arg(G.Data1, 8, 16, QLatin1Char('0'))
                    .arg(G.Data2, 4, 16, QLatin1Char('0'))
                    .arg(G.Data3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        // The last eight bytes are written as a group of two and a group of six, hence one dash
        // before the third byte.
        if (i == 2) s += QLatin1Char('-');
        s += QStringLiteral("%1").arg(G.Data4[i], 2, 16, QLatin1Char('0'));
    }
    return s.toUpper() + QLatin1Char('}');
}

// These constants are filled by function calls during start-up. The language sets no order between
// source files for that, so static initialisers elsewhere cannot rely on finding them filled.
const TQMX_GUID MEDIATYPE_Video = FourCCGuid(FC("vids"));
const TQMX_GUID MEDIATYPE_Audio = FourCCGuid(FC("auds"));
const TQMX_GUID MEDIATYPE_Stream = FamilyE436(0x83);
const TQMX_GUID FORMAT_VideoInfo = G(0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A});
const TQMX_GUID FORMAT_VideoInfo2 = G(0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA});
const TQMX_GUID FORMAT_WaveFormatEx = G(0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A});
const TQMX_GUID FORMAT_MPEGVideo = G(0x05589F82, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A});
const TQMX_GUID FORMAT_MPEG2Video = FamilyE06D(0xE3);

// Tries the named table first, then the shared GUID tail, and only then interprets Data1. The
// table must come first because its names are to win over the raw code: "NV12" is shown as
// "(MF)NV12", while "h264", which is listed only in capitals, falls through and is shown as it
// stands.
QString MediaSubTypeToString(const TQMX_GUID& Subtype, bool Short) {
    for (const TNamedGuid& n : SubtypeTable())
        if (n.Guid == Subtype) return Short ? n.Short : n.Long;
    // Without the common tail Data1 has no meaning as a code, so the whole GUID is printed.
    if (!IsFourCCBase(Subtype)) return QStringLiteral("UnKnown ") + GuidToString(Subtype);
    // 0xFFFE is the highest tag in WaveTags (EXTENSIBLE). Anything above it is read as four
    // characters, low byte first; anything up to it is looked up as a wave tag, so 85 gives
    // "MPEGLAYER3". A tag without a name gives an empty string.
    if (Subtype.Data1 > 0xFFFE) {
        QString s;
        for (int i = 0; i < 4; ++i) s += QChar::fromLatin1(char((Subtype.Data1 >> (8 * i)) & 0xFF));
        return s;
    }
    const char* name = WaveTagName(Subtype.Data1);
    return name ? QString::fromLatin1(name) : QString();
}

// For an NV12 picture of 1920x1080 with a VideoInfo block, the long form reads "Major Type: Video
// - Sub Type: (MF)NV12, Format: VideoInfo NV12 1920x1080, 12 bits" and the short form "(MF)NV12
// VI: 1920x1080, 12 bits".
QString MediaTypeToString(const TQMX_MediaType& MediaType, bool Short) {
    QString r = Short ? QString() : QStringLiteral("Major Type: ");
    const TQMX_GUID& m = MediaType.majortype;
    // A lambda so that the first match can return at once. In the short form audio and video give
    // an empty string, since the subtype already tells them apart; the other major types keep
    // their name in both forms.
    const QString major = [&]() -> QString {
        if (m == G(0x0482DEE1, 0x7817, 0x11CF, {0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65}))
            return QStringLiteral("AnalogAudio");
        if (m == Family0482(0xE1)) return QStringLiteral("Analogvideo");
        if (m == MEDIATYPE_Audio) return Short ? QString() : QStringLiteral("Audio");
        if (m == MEDIATYPE_Video) return Short ? QString() : QStringLiteral("Video");
        if (m == G(0x670AEA80, 0x3A82, 0x11D0, {0xB7, 0x9B, 0x00, 0xAA, 0x00, 0x37, 0x67, 0xA7}))
            return QStringLiteral("AUXLine21Data");
        if (m == FourCCGuid(FC("file"))) return QStringLiteral("File");
        if (m == FourCCGuid(FC("iavs"))) return QStringLiteral("Interleaved");
        if (m == FourCCGuid(FC("mlrt"))) return QStringLiteral("LMRT");
        if (m == FourCCGuid(FC("mids"))) return QStringLiteral("Midi");
        if (m == FamilyE06D(0x20)) return QStringLiteral("MPEG2_PES");
        if (m == FourCCGuid(FC("dmcs"))) return QStringLiteral("ScriptCommand");
        if (m == MEDIATYPE_Stream) return QStringLiteral("Stream");
        if (m == FourCCGuid(FC("txts"))) return QStringLiteral("Text");
        if (m == G(0x0482DEE3, 0x7817, 0x11CF, {0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65}))
            return QStringLiteral("Timecode");
        if (m == FourCCGuid(FC("urls"))) return QStringLiteral("URL_STREAM");
        return QStringLiteral("UnKnown ");
    }();
    r += major;
    // In the short form the "@" separates a major type from the subtype, as in "Stream@Avi". With
    // audio or video r is still empty at this point, and no separator is written.
    if (!Short)
        r += QStringLiteral(" - Sub Type: ");
    else if (!r.isEmpty())
        r += QLatin1Char('@');
    r += MediaSubTypeToString(MediaType.subtype, Short);
    r += Short ? QStringLiteral(" ") : QStringLiteral(", Format: ");

    const TQMX_GUID& f = MediaType.formattype;
    // Both the size and the pointer must be set before the block may be read. The name of the
    // format is appended even when the block is absent or too short; only the figures are then
    // left out.
    const bool present = MediaType.cbFormat != 0 && MediaType.pbFormat != nullptr;
    // The views below read only as much of the block as its size holds.
    auto bmiText = [&](const TQMX_BitmapInfoHeader& b, bool withCompression) {
        // Shared by the four video formats, whose headers each contain a bitmap header. VideoInfo
        // and VideoInfo2 ask for the compression only in the long form, the two MPEG formats in
        // both.
        QString t;
        if (withCompression) t = CompressionText(b.biCompression) + QLatin1Char(' ');
        return t + QStringLiteral("%1x%2, %3 bits").arg(b.biWidth).arg(b.biHeight).arg(b.biBitCount);
    };
    if (f == FORMAT_VideoInfo) {
        r += Short ? QStringLiteral("VI: ") : QStringLiteral("VideoInfo ");
        if (present && MediaType.cbFormat >= sizeof(TQMX_VideoInfoHeader))
            r += bmiText(reinterpret_cast<const TQMX_VideoInfoHeader*>(MediaType.pbFormat)->bmiHeader, !Short);
    } else if (f == FORMAT_VideoInfo2) {
        r += Short ? QStringLiteral("VI2: ") : QStringLiteral("VideoInfo2 ");
        if (present && MediaType.cbFormat >= sizeof(TQMX_VideoInfoHeader2))
            r += bmiText(reinterpret_cast<const TQMX_VideoInfoHeader2*>(MediaType.pbFormat)->bmiHeader, !Short);
    } else if (f == FORMAT_WaveFormatEx) {
        // The record is copied into a local variable, so the block may start at any address. Two
        // channels of 16-bit PCM at 48000 Hz give "(48000Hz, 16bit, 2c)" in the short form.
        if (present && MediaType.cbFormat >= sizeof(TQMX_WaveFormatEx)) {
            TQMX_WaveFormatEx w;
            std::memcpy(&w, MediaType.pbFormat, sizeof w);
            if (!Short) r += QStringLiteral(" WaveFormatTag: ") + FormatWaveTagName(w.wFormatTag);
            r += (Short ? QStringLiteral("(%1Hz, %2bit, %3c)") : QStringLiteral("(%1 Hertz, %2 Bits, %3 Channels)"))
                     .arg(w.nSamplesPerSec)
                     .arg(w.wBitsPerSample)
                     .arg(w.nChannels);
        }
    } else if (f == FORMAT_MPEGVideo) {
        // The MPEG-1 record begins with an ordinary VideoInfo header, so reading the picture size
        // needs only that header's length, not the full record. MPEG-2 below does the same with
        // the VideoInfo2 header.
        r += QStringLiteral("MPEGVideo ");
        if (present && MediaType.cbFormat >= sizeof(TQMX_VideoInfoHeader))
            r += bmiText(reinterpret_cast<const TQMX_VideoInfoHeader*>(MediaType.pbFormat)->bmiHeader, true);
    } else if (f == FORMAT_MPEG2Video) {
        r += QStringLiteral("MPEGStreams ");
        if (present && MediaType.cbFormat >= sizeof(TQMX_VideoInfoHeader2))
            r += bmiText(reinterpret_cast<const TQMX_VideoInfoHeader2*>(MediaType.pbFormat)->bmiHeader, true);
    } else if (f == G(0x05589F84, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A})) {
        // From here down a format is only named; its block is not read.
        r += QStringLiteral("DvInfo");
    } else if (f == G(0x05589F83, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A})) {
        r += QStringLiteral("MPEGStreams");
    } else if (f == FamilyE06D(0xE4)) {
        r += QStringLiteral("DolbyAC3");
    } else if (f == FamilyE06D(0xE5)) {
        r += QStringLiteral("MPEG2Audio");
    } else if (f == FamilyE06D(0xE6)) {
        r += QStringLiteral("DVD_LPCMAudio");
    } else if (f == G(0x5C8510F2, 0xDEBE, 0x4CA7, {0xBB, 0xA5, 0xF0, 0x7A, 0x10, 0x4F, 0x8D, 0xFF})) {
        r += QStringLiteral("WM_Script");
    } else if (f == G(0xDA1E6B13, 0x8359, 0x4050, {0xB3, 0x98, 0x38, 0x8E, 0x96, 0x5B, 0xF0, 0x0C})) {
        r += QStringLiteral("WM_WebStream");
    } else if (!(f == TQMX_GUID())) {
        // Reached only by a format GUID that matches none of the above and is not the
        // default-constructed one. The latter means that no format was given, and the text ends
        // after the separator.
        r += QStringLiteral("Unknown format");
    }
    return r;
}

// Nothing is copied: the pointers lead into pbFormat, so they are valid only as long as that block
// is, and writing through them changes the media type itself. The result is true when at least one
// pointer was set.
bool MediaTypeToMediaInfoTypePointers(const TQMX_MediaType& MediaType, TQMX_MediaInfoTypePointers& Pointers) {
    // Cleared before the first return, so a failed call cannot leave pointers to an earlier block
    // behind.
    Pointers = TQMX_MediaInfoTypePointers();
    uint8_t* block = MediaType.pbFormat;
    if (!block) return false;
    const uint32_t n = MediaType.cbFormat;
    const TQMX_GUID& f = MediaType.formattype;
    if (MediaType.majortype == MEDIATYPE_Video) {
        // The bitmap header starts at byte 48 and takes 40 bytes, hence the minimum of 88; for
        // VideoInfo2 it is 72 + 40 = 112. A shorter block matches no other branch either, so all
        // pointers stay null and the call returns false.
        if (f == FORMAT_VideoInfo && n >= 88) {
            Pointers.FVideoInfoHeader = reinterpret_cast<TQMX_VideoInfoHeader*>(block);
            Pointers.FbmiHeader = reinterpret_cast<TQMX_BitmapInfoHeader*>(block + 48);
        } else if (f == FORMAT_VideoInfo2 && n >= 112) {
            Pointers.FVideoInfoHeader2 = reinterpret_cast<TQMX_VideoInfoHeader2*>(block);
            Pointers.FbmiHeader = reinterpret_cast<TQMX_BitmapInfoHeader*>(block + 72);
        } else if (f == FORMAT_MPEGVideo && n >= 104) {
            // The same address is given out under two types, because the MPEG-1 record starts with
            // the VideoInfo header. Code that knows only the plain header, such as GetVideoFPS,
            // thus works for MPEG too. The minimum size is larger here since the view covers the
            // extra fields as well.
            Pointers.FMPEG1VideoInfo = reinterpret_cast<TQMX_MPEG1VideoInfo*>(block);
            Pointers.FVideoInfoHeader = reinterpret_cast<TQMX_VideoInfoHeader*>(block);
            Pointers.FbmiHeader = reinterpret_cast<TQMX_BitmapInfoHeader*>(block + 48);
        } else if (f == FORMAT_MPEG2Video && n >= 136) {
            // As for MPEG-1, but the record starts with the VideoInfo2 header, so the bitmap
            // header is found at byte 72.
            Pointers.FMPEG2VideoInfo = reinterpret_cast<TQMX_MPEG2VideoInfo*>(block);
            Pointers.FVideoInfoHeader2 = reinterpret_cast<TQMX_VideoInfoHeader2*>(block);
            Pointers.FbmiHeader = reinterpret_cast<TQMX_BitmapInfoHeader*>(block + 72);
        }
    } else if ((MediaType.majortype == MEDIATYPE_Audio || MediaType.majortype == MEDIATYPE_Stream) &&
               f == FORMAT_WaveFormatEx) {
        // Two separate tests, not alternatives: a block of 40 bytes or more sets both pointers,
        // one of 18 to 39 bytes only the basic one. The choice rests on the size alone; the format
        // tag is not looked at, so a non-null extensible pointer does not prove that the tag is
        // EXTENSIBLE.
        if (n >= 40) Pointers.FWaveFormatExtensible = reinterpret_cast<TQMX_WaveFormatExtensible*>(block);
        if (n >= 18) Pointers.FWaveFormatEx = reinterpret_cast<TQMX_WaveFormatEx*>(block);
    }
    return Pointers.FVideoInfoHeader || Pointers.FVideoInfoHeader2 || Pointers.FMPEG1VideoInfo ||
           Pointers.FMPEG2VideoInfo || Pointers.FbmiHeader || Pointers.FWaveFormatExtensible || Pointers.FWaveFormatEx;
}

// AvgTimePerFrame counts units of 100 nanoseconds, ten million to the second: 400000 gives 25
// frames per second, 333667 about 29.97. A missing header or a time of zero or less is passed
// over, which also avoids a division by zero; with no usable time the result is 0, meaning
// unknown.
float TQMX_MediaInfoTypePointers::GetVideoFPS() const {
    if (FVideoInfoHeader && FVideoInfoHeader->AvgTimePerFrame > 0)
        return float(10000000.0 / double(FVideoInfoHeader->AvgTimePerFrame));
    if (FVideoInfoHeader2 && FVideoInfoHeader2->AvgTimePerFrame > 0)
        return float(10000000.0 / double(FVideoInfoHeader2->AvgTimePerFrame));
    return 0;
}
