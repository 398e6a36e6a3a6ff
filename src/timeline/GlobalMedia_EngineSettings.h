#pragma once
// Settings records of the engines the transport owns. A project keeps a copy
// of each (its transport settings object), and applies them when its tab
// becomes active.

#include <QString>

#include <array>
#include <cstdint>

// ---------------------------------------------------------------------------
// Wave mixer
// ---------------------------------------------------------------------------

enum TQMX_AudioBitsPerSampleFormat : int { abps32bitFloat = 0, abps32bitInt = 1, abps24bitInt = 2, abps16bitInt = 3 };

// One wave address (0..7).
struct TWaveTrackRec {
    QString TrackName;
    int WavePlayerNr = 0;
    int Volume = 1024;
    int Balance = 0;
    bool Muted = true;

    bool operator==(const TWaveTrackRec&) const = default;
};

constexpr int WaveMixerTrackCount = 8;
constexpr int WaveMixerWavePlayerCount = 4;

struct TWaveMixerSettings {
    int MainVolume = 1024;
    int SampleRate = 44100;
    int Channels = 2;
    TQMX_AudioBitsPerSampleFormat BitsPerSampleFormat = abps16bitInt;
    int BlockAnzahl = 3;
    int BlockSize = 0;
    int BlockSizeMS = 500;
    std::array<TWaveTrackRec, WaveMixerTrackCount> TrackData{};
    std::array<double, WaveMixerWavePlayerCount> VolumeFactorForWavePlayerNr{1.0, 0.0, 0.0, 0.0};
    bool EncodeToLastBitEnabled = false;

    bool operator==(const TWaveMixerSettings&) const = default;
};

// ---------------------------------------------------------------------------
// Control manager
// ---------------------------------------------------------------------------

struct TControlManagerSettings {
    bool Enabled = false;

    bool operator==(const TControlManagerSettings&) const = default;
};

// ---------------------------------------------------------------------------
// Visual output manager
// ---------------------------------------------------------------------------

constexpr int MirevoDeviceAddressCount = 300;

// Name, switch and selection of one render device (or of the devices of one address).
struct TDevice_CustomSettings {
    QString DevName;
    bool Enabled = false;
    bool FSelected = false;
    int FAddress = 0;

    bool operator==(const TDevice_CustomSettings&) const = default;
};

// Settings of one object device; the record carries nothing.
struct TMirevo_ObjectDeviceSettings {
    int32_t EmptyFeld = 0;

    bool operator==(const TMirevo_ObjectDeviceSettings&) const = default;
};

// The global device's settings object, as the transport settings see it. The
// visual output defines the object; the transport settings only copy and
// compare it.
class TCustomMirevo_GlobalDeviceSettings {
public:
    virtual ~TCustomMirevo_GlobalDeviceSettings() = default;
    virtual void CopyDataFrom(const TCustomMirevo_GlobalDeviceSettings& Source) = 0;
    virtual bool SameDataAs(const TCustomMirevo_GlobalDeviceSettings& Source) const = 0;
};

struct TMirevoManagerSettings {
    bool Enabled = false;
    TDevice_CustomSettings GlobalDeviceCustomSettings;
    // Not owned by the record: its holder owns the object (or there is none).
    TCustomMirevo_GlobalDeviceSettings* GlobalDeviceSettings = nullptr;
    std::array<TDevice_CustomSettings, MirevoDeviceAddressCount> ObjectDeviceCustomSettings{};
    std::array<TMirevo_ObjectDeviceSettings, MirevoDeviceAddressCount> ObjectDeviceSettings{};
};
