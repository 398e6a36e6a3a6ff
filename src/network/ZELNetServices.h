#pragma once
// What the instance link asks of subsystems that are built above it or not
// yet: live clock streams, the multi-head presets, the control track's switch
// and wave mutes.
// src/app fills the entries of the subsystems that exist; an unset entry
// gives the neutral answer named with it (nothing pretends to have worked).

#include "foundation/ZEL_Services.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The base times of one live-stream player as another instance sends them.
struct TLiveStreamPlayerBaseTimes {
    int Address = -1;
    int64_t LiveClockPosition = 0;
    int64_t StreamBaseTime = 0;
    int64_t MasterPlayfromPosition = 0;
    int64_t MasterPlayPosition = 0;
    int64_t VideoPlayPosition_false = 0;
    int64_t VideoPlayPosition_true = 0;
    float VideoBlendfactor_false = -1;
    float VideoBlendfactor_true = -1;
    double Playbackrate = -1;
    int Loop_NumLoopsDone = -1;
    int ActivePlayerIndex = -1;
    int TriggeredPauseMode = -1;
    int PauseMode = -1;
    int IsPlaying = -1;
    int64_t Time_Start = -1;
    int64_t Time_Resume = -1;
    int64_t Time_Pause = -1;
    int64_t Time_Stop = -1;
    int TriggerReadyToTrigger = -1;
};

// File names one head of a multi-head preset refers to.
struct TMultiheadHeadFiles {
    bool WARP_Enabled = false;
    QString WARP_Name;
    bool SoftedgeMask_Used[5] = {};
    bool SoftedgeMaskWarp_Enabled[5] = {};
    QString SoftedgeMaskWarp_Name[5];
    QString SoftedgeMask_Name[5];
};

// One multi-head presentation preset, as the head configuration text reads
// and writes it.
class IMultiheadPreset {
public:
    virtual ~IMultiheadPreset() = default;
    virtual QString Name() const = 0;
    virtual void SetName(const QString& Name) = 0;
    virtual void AddDescription(const QString& Line) = 0;
    virtual void SetClientSideMark(bool Value) = 0;
    virtual void SetServerSideMark(bool Value) = 0;
    virtual int AdaptersCount() const = 0;
    virtual void SetAdaptersCount(int Count) = 0;
    // Read from the front of Text and remove what was read; false on failure.
    virtual bool StringToPresetMainConfig(QString& Text) = 0;
    virtual bool StringToAdapterConfig(int Index, QString& Text) = 0;
    virtual QString PresetMainConfigToString() const = 0;
    virtual QString AdapterConfigToString(int Index) const = 0;
    // The file names of head Index; false when there is no such head.
    virtual bool GetHeadFiles(int Index, TMultiheadHeadFiles& Files) const = 0;
    virtual void SetHeadFiles(int Index, const TMultiheadHeadFiles& Files) = 0;
};

struct TZELNetServices {
    // --- Live clock streams (transport) ---
    std::function<int()> LiveClockStreamCount;                    // unset: 0
    std::function<int64_t(int Address)> LiveClockStreamPosition;  // unset: 0
    std::function<void(int Address, int64_t Position)> SetLiveClockStreamPosition;
    std::function<double(int Address)> LiveClockStreamSpeedRate;  // unset: 1
    std::function<void(int Address, double Rate)> SetLiveClockStreamSpeedRate;
    std::function<void(int Address, double Rate)> SetLiveClockStreamClientMode_ServerSpeedRate;
    std::function<void(int Address, int64_t TimeOut)> SetLiveClockStreamClientMode_ResynctoNormalSpeedTimeOut;

    // --- Interactivity: one "^IA_InputData=" / "^IA_InputLiveCorrectionData="
    // message (whole, with its end mark) to apply. Unset: not applied.
    std::function<void(const QString& Message)> Eval_InteractivityInputDataString;
    std::function<void(const QString& Message)> Eval_InteractivityInputLiveCorrectionDataString;

    // --- Multi-head presets (what the renderer, the visual output manager
    // and the search paths answer the client is asked of them directly:
    // services/RendererServices.h, services/VisualOutputServices.h,
    // services/SearchPathServices.h) ---
    // Copies Preset into the current preset as a client-side preset, switches
    // multi-head (windowed) on and marks the viewport when asked.
    std::function<void(IMultiheadPreset& Preset, bool UpdateGlobalRendererARSettings)> ApplyClientMultiheadPreset;
    // While the client is disabled: a current preset installed by
    // ApplyClientMultiheadPreset is read again from its own file, loses its
    // client mark and is activated (unset: nothing).
    std::function<void()> LeaveClientMultiheadPreset;
    // A new empty preset. Unset: none (the head configuration is not applied).
    std::function<std::unique_ptr<IMultiheadPreset>()> CreateMultiheadPreset;
    // Server: the local screen's "Simulate" switch: while Taken (the local
    // multi-head is on) the output draws its heads windowed when Windowed;
    // once not taken, the output's own windowed setting is back (unset:
    // nothing).
    std::function<void(bool Taken, bool Windowed)> SetLocalScreenWindowedMultihead;
    // Server: the heads of the current preset the local screen draws, in
    // order (empty: all of them); what the clients get is not touched
    // (unset: nothing, every head is drawn).
    std::function<void(const std::vector<int>& Heads)> SetLocalScreenHeads;
    // A soft-edge mask file arrived: the renderer's mask manager takes it
    // for the heads that use a mask of that name; true when one did (unset:
    // false, no head takes it).
    std::function<bool(const QString& FileName)> UpdateSoftedgeMaskIfUsed;

    // --- Device switches (control track, wave mixer) ---
    std::function<bool()> ControlManagerEnabled;  // unset: false
    std::function<void(bool)> SetControlManagerEnabled;
    std::function<bool(int Address)> WaveAddressMuted;  // 0..7; unset: true
    std::function<void(int Address, bool)> SetWaveAddressMuted;

    // --- Network neighbourhood ---
    // Lists the computer names that can be browsed (the program: its host
    // database and the computers announced on the LAN); unset: the machine's
    // own host name service.
    std::function<QStringList()> BrowseNetworkNeighbourhood;
};

void SetZELNetServices(const TZELNetServices& Services);
const TZELNetServices& ZELNetServices();
