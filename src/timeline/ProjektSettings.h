#pragma once
// The transport settings of one project: clock source, rate limits, grid and
// fine steps, defaults of new commands, and copies of the settings of the
// wave mixer, the control manager and the visual output. Every project tab
// owns one object; the media manager owns one more that holds the settings in
// force.

#include "project/MehrSpurProjekt.h"
#include "timeline/GlobalMedia_EngineSettings.h"
#include "timeline/GlobalMedia_Types.h"

#include <cstdint>
#include <memory>

class TSectionItemDatei;
class IMehrSpurControl;

struct TProjectSettings {
    // Read by the clock thread while a project's settings are copied in.
    TSharedSetting<TSyncMode> SyncMode{SyncTo_SoundCard};
    double Playbackrate_Min = 0.0;
    double Playbackrate_Max = 0.0;
    double Playbackrate_Backwards_Default = 0.0;
    double Playbackrate_Vorwards_Slowmotion_Default = 0.0;
    double Grid_Length = 0.0;
    int Grid_Offset = 0;
    double XFine_Length = 0.0;
    double YFine_Multiplikator = 0.0;
    TEditParametersMode EditParametersMode = epmValues_ALL;
    int AFD_Volume = 0;
    int AFD_FDStart = 0;
    int AFD_FDEnd = 0;
    int AFD_FUStart = 0;
    int AFD_FUEnd = 0;
    int ACC_ImageFadeTime = 0;
    int ACC_ImageShowTime = 0;
    bool ACC_FitCommandLengthToVideo = false;
    int64_t ACC_FitCommandLengthToVideo_MaxLength = 0;

    bool operator==(const TProjectSettings&) const = default;
};

// The defaults of a new settings object, with the given grid and fine lengths.
TProjectSettings DefaultProjectSettings(double Grid_Length, double XFine_Length);

// The settings object of a multitrack control; the project file reads and
// writes it as the control's settings object.
class TCustomProjektSettingsClass : public IProjektSettingsObject {
public:
    TCustomProjektSettingsClass() = default;
    ~TCustomProjektSettingsClass() override = default;
    TCustomProjektSettingsClass(const TCustomProjektSettingsClass&) = delete;
    TCustomProjektSettingsClass& operator=(const TCustomProjektSettingsClass&) = delete;

    virtual void CopyFromGMM(bool CompareAndSetDirty) = 0;

    IMehrSpurControl* MehrSpurControl() const { return FMehrSpurControl; }
    void SetMehrSpurControl(IMehrSpurControl* Control) { FMehrSpurControl = Control; }

    // The project length in positions.
    int64_t ProjectLength() const override { return FProjectLength; }
    void SetProjectLength(int64_t Value) override { FProjectLength = Value; }

protected:
    IMehrSpurControl* FMehrSpurControl = nullptr;
    int64_t FProjectLength = 0;
};

class TProjektSettingsClass : public TCustomProjektSettingsClass {
public:
    TProjektSettingsClass();
    ~TProjektSettingsClass() override;

    void CopyFromGMM(bool CompareAndSetDirty) override;
    bool Activate(bool Forced) override;
    void SaveValues(TSectionItemDatei& ProjektDatei) override;
    void LoadValues(TSectionItemDatei& ProjektDatei) override;

    void CopyDataFrom(const TProjektSettingsClass& Source);
    bool SameDataAs(const TProjektSettingsClass* Source) const;

    const TMirevoManagerSettings& MirevoManagerSettings() const { return FMirevoManagerSettings; }
    // Takes the values; the global device settings are copied into this
    // object's own settings object.
    void SetMirevoManagerSettings(const TMirevoManagerSettings& Value);

    TWaveMixerSettings WaveMixerSettings;
    TControlManagerSettings ControlManagerSettings;
    TProjectSettings ProjectSettings;

private:
    // Engines get the settings only under the exclusive playback section;
    // false when it could not be had in time. Without Engines only the
    // record in force and the project length are set.
    bool ApplyToEngines(int TimeOutMS, bool Engines);
    // The same as Source in all the engines hold: all but the project length.
    bool SameEngineDataAs(const TProjektSettingsClass& Source) const;

    TMirevoManagerSettings FMirevoManagerSettings;
    std::unique_ptr<TCustomMirevo_GlobalDeviceSettings> FGlobalDeviceSettings;
};
