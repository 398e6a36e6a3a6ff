#pragma once
// The types the instance link shares with the subsystems it asks through
// their provider structs: a live-stream player's base times (the video
// players') and the multi-head presets it sends and receives.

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
