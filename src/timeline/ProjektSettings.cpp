/*
 * Moves a project's transport settings between a settings object, the project file, the global INI
 * and the running engines. Activate compares the object with the one in force and, when they
 * differ, passes its values to the engines through ApplyToEngines; a busy playback section rolls
 * the change back and asks for a retry. CopyFromGMM takes the opposite direction and can mark the
 * project dirty. LoadValues makes the object the one in force while it reads, so that the
 * manager's setters write into it. Global device settings are copied by value between objects,
 * because each object points at a device object of its own.
 */
#include "timeline/ProjektSettings.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "project/Datei_SectionItem.h"
#include "project/MehrSpurProjekt.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "timeline/NewCommandDefaultsIni.h"

#include <atomic>
#include <exception>
#include <optional>

namespace {

// Names a section of the project file. cIniSection has the same text but names a section of the
// global INI, so the two can change independently; changing either one cuts off the values already
// stored under it.
const QString cProjectSection = QStringLiteral("GlobalMediaManager");
// The automatic-volume-reduction and new-command defaults live in the global
// INI, so every project shares them.
const QString cIniSection = QStringLiteral("GlobalMediaManager");

// Added to the manager's tick count when an activation is postponed: one that fails at tick 5000
// is due again at 6000.
constexpr int64_t cActivationRetryDelayMS = 1000;

void Log(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("ZEL Global Media manager"), ApplicationIsShuttingDown.load());
}

// Compares the plain values first and the device objects last. The device pointers differ between
// two settings objects even when the contents agree, so they are compared through SameDataAs; when
// one is missing, the records match only if both are.
bool SameMirevoManagerSettings(const TMirevoManagerSettings& A, const TMirevoManagerSettings& B) {
    if (A.Enabled != B.Enabled || !(A.GlobalDeviceCustomSettings == B.GlobalDeviceCustomSettings)) return false;
    if (A.ObjectDeviceCustomSettings != B.ObjectDeviceCustomSettings) return false;
    if (A.ObjectDeviceSettings != B.ObjectDeviceSettings) return false;
    if (!A.GlobalDeviceSettings || !B.GlobalDeviceSettings) return A.GlobalDeviceSettings == B.GlobalDeviceSettings;
    return A.GlobalDeviceSettings->SameDataAs(*B.GlobalDeviceSettings);
}

// Writes the counterpart of ReadNewCommandDefaults. The key names and the section must stay the
// same on both sides, since a key that is not found silently leaves the old value in place on
// reading.
void SaveNewCommandDefaults(const TProjectSettings& s) {
    GlobalIni_WriteInteger(cIniSection, QStringLiteral("AutoFadeDown_VolumeLevel"), s.AFD_Volume);
    GlobalIni_WriteInteger(cIniSection, QStringLiteral("AutoFadeDown_FadeDownStart"), s.AFD_FDStart);
    GlobalIni_WriteInteger(cIniSection, QStringLiteral("AutoFadeDown_FadeDownEnd"), s.AFD_FDEnd);
    GlobalIni_WriteInteger(cIniSection, QStringLiteral("AutoFadeDown_FadeUpStart"), s.AFD_FUStart);
    GlobalIni_WriteInteger(cIniSection, QStringLiteral("AutoFadeDown_FadeUpEnd"), s.AFD_FUEnd);
    GlobalIni_WriteInteger(cIniSection, QStringLiteral("ACC_ImageFadeTime"), s.ACC_ImageFadeTime);
    GlobalIni_WriteInteger(cIniSection, QStringLiteral("ACC_ImageShowTime"), s.ACC_ImageShowTime);
    GlobalIni_WriteBool(cIniSection, QStringLiteral("ACC_FitCommandLengthToVideo"), s.ACC_FitCommandLengthToVideo);
    // The casts keep the low 32 bits, the same form the reader uses for its default. The standard
    // length 36000000 fits and is written unchanged.
    GlobalIni_WriteInteger(cIniSection, QStringLiteral("ACC_FitCommandLengthToVideo_MaxLength"),
                           static_cast<int32_t>(static_cast<uint32_t>(s.ACC_FitCommandLengthToVideo_MaxLength)));
}

// Missing keys keep the values s holds.
void LoadNewCommandDefaults(TProjectSettings& s) { ReadNewCommandDefaults(cIniSection, s); }

}  // namespace

// The caller supplies the two lengths because converting a time into positions needs the media
// manager. The default rates -0.5 and 0.25 lie inside the limits -1.0 to 2.0 set here; keep that
// when changing either side.
TProjectSettings DefaultProjectSettings(double Grid_Length, double XFine_Length) {
    TProjectSettings s;
    s.SyncMode = SyncTo_SoundCard;
    s.Playbackrate_Min = -1.0;
    s.Playbackrate_Max = 2.0;
    s.Playbackrate_Backwards_Default = -0.5;
    s.Playbackrate_Vorwards_Slowmotion_Default = 0.25;
    s.Grid_Length = Grid_Length;
    s.Grid_Offset = 0;
    s.XFine_Length = XFine_Length;
    s.YFine_Multiplikator = 0.1;
    s.EditParametersMode = epmValues_ALL;
    s.AFD_Volume = DBToVolume(-12.0);
    s.AFD_FDStart = -1000;
    s.AFD_FDEnd = 0;
    s.AFD_FUStart = 0;
    s.AFD_FUEnd = 1000;
    s.ACC_ImageFadeTime = 2000;
    s.ACC_ImageShowTime = 2000;
    s.ACC_FitCommandLengthToVideo = true;
    s.ACC_FitCommandLengthToVideo_MaxLength = 36000000;
    return s;
}

// ---------------------------------------------------------------------------
// TProjektSettingsClass
// ---------------------------------------------------------------------------

TProjektSettingsClass::TProjektSettingsClass() {
    // The service that creates the device object may not be set; the object then has no device
    // settings, and the other methods have to cope with a null pointer.
    FGlobalDeviceSettings = CallOr(GlobalMediaEngineServices().CreateGlobalDeviceSettings,
                                   std::unique_ptr<TCustomMirevo_GlobalDeviceSettings>());
    // The record holds a plain pointer to the device object owned by this settings object. It is
    // set here once and must not be overwritten with another record's pointer, which could outlive
    // its owner.
    FMirevoManagerSettings.GlobalDeviceSettings = FGlobalDeviceSettings.get();
    // Without a manager the time strings cannot be converted, so ProjectSettings keeps the zeros
    // of its declaration.
    if (GlobalMediaManager)
        ProjectSettings = DefaultProjectSettings(GlobalMediaManager->TimeStrToPosition(QStringLiteral("00:00:01.000")),
                                                 GlobalMediaManager->TimeStrToPosition(QStringLiteral("00:00:00.100")));
}

TProjektSettingsClass::~TProjektSettingsClass() = default;

// Copies member by member instead of assigning the whole record, which would replace the pointer
// to this object's own device with the one in Value.
void TProjektSettingsClass::SetMirevoManagerSettings(const TMirevoManagerSettings& Value) {
    FMirevoManagerSettings.Enabled = Value.Enabled;
    FMirevoManagerSettings.GlobalDeviceCustomSettings = Value.GlobalDeviceCustomSettings;
    // A null device in Value leaves the own device as it is. The address test skips copying the
    // device onto itself when Value is this object's own record.
    if (FGlobalDeviceSettings && Value.GlobalDeviceSettings &&
        Value.GlobalDeviceSettings != FGlobalDeviceSettings.get())
        FGlobalDeviceSettings->CopyDataFrom(*Value.GlobalDeviceSettings);
    FMirevoManagerSettings.ObjectDeviceCustomSettings = Value.ObjectDeviceCustomSettings;
    FMirevoManagerSettings.ObjectDeviceSettings = Value.ObjectDeviceSettings;
}

// Takes over everything SameDataAs compares. The multitrack control is not copied: the target
// stays tied to its own project, which is what lets Activate copy a tab's settings into the object
// in force.
void TProjektSettingsClass::CopyDataFrom(const TProjektSettingsClass& Source) {
    if (&Source == this) return;
    ProjectSettings = Source.ProjectSettings;
    FProjectLength = Source.FProjectLength;
    WaveMixerSettings = Source.WaveMixerSettings;
    ControlManagerSettings = Source.ControlManagerSettings;
    SetMirevoManagerSettings(Source.FMirevoManagerSettings);
}

bool TProjektSettingsClass::SameDataAs(const TProjektSettingsClass* Source) const {
    // The project length and the sample format count too: editing only one of
    // them must reach the project.
    return Source && FProjectLength == Source->FProjectLength && SameEngineDataAs(*Source);
}

bool TProjektSettingsClass::SameEngineDataAs(const TProjektSettingsClass& Source) const {
    return ProjectSettings == Source.ProjectSettings && WaveMixerSettings == Source.WaveMixerSettings &&
           ControlManagerSettings == Source.ControlManagerSettings &&
           SameMirevoManagerSettings(FMirevoManagerSettings, Source.FMirevoManagerSettings);
}

// Pulls the current values out of the manager and those engines that exist; settings of an absent
// engine keep their last copy. The project length is refreshed only when CompareAndSetDirty is set
// and the control has a project.
void TProjektSettingsClass::CopyFromGMM(bool CompareAndSetDirty) {
    TGlobalMediaManager* manager = GlobalMediaManager;
    if (!manager) return;
    std::unique_ptr<TProjektSettingsClass> before;
    // The snapshot has to be taken before the first value is overwritten, as it is the only record
    // of the old state for the comparison at the end.
    if (CompareAndSetDirty) {
        before = std::make_unique<TProjektSettingsClass>();
        before->CopyDataFrom(*this);
    }
    // When this object is the one in force, the manager's setters have already written into it and
    // there is nothing to fetch.
    if (manager->ProjectSettings != this) ProjectSettings = manager->ProjectSettings->ProjectSettings;
    if (IWaveMixer* mixer = manager->GlobalWaveMixer()) WaveMixerSettings = mixer->GetSettings();
    if (IControlManager* control = manager->ControlManager()) ControlManagerSettings = control->GetSettings();
    if (IMirevoManager* mirevo = manager->MirevoManager()) SetMirevoManagerSettings(mirevo->GetSettings());

    TMehrSpurProjekt* project =
        (CompareAndSetDirty && FMehrSpurControl) ? FMehrSpurControl->MehrSpurProjekt() : nullptr;
    if (!project) return;
    // Read before the comparison, so that a changed length alone also makes the project dirty.
    FProjectLength = project->ProjektLength();
    // The flag is only ever raised here: a project that was dirty for another reason stays dirty
    // even if the settings are equal.
    project->SetFileDirty(project->FileDirty() || !SameDataAs(before.get()));
}

// Makes this object's settings the ones in force. Returns false without a manager, when nothing
// differs, and when the playback section was busy and the activation is postponed.
bool TProjektSettingsClass::Activate(bool Forced) {
    TMehrSpurProjekt* project = FMehrSpurControl ? FMehrSpurControl->MehrSpurProjekt() : nullptr;
    const QString text = FMehrSpurControl
                             ? QStringLiteral("Activating settings of project [") +
                                   (project ? project->ProjektDateiName() : QString()) + QStringLiteral("]...")
                             : QStringLiteral("Activating settings of project [no project]");
    TGlobalMediaManager* manager = GlobalMediaManager;
    if (!manager) return false;

    const bool otherControl = FMehrSpurControl && FMehrSpurControl != manager->MehrSpurControl();
    bool result = Forced || otherControl || !manager->ProjectSettings->SameDataAs(this);
    // Only the project length differs from the settings in force (as after
    // an open, whose project took its length once its settings were
    // applied): the engines hold nothing of it, so they are neither stopped
    // nor set again.
    const bool lengthOnly = result && !Forced && !otherControl && manager->ProjectSettings->SameEngineDataAs(*this);
    try {
        if (!result) {
            Log(text + QStringLiteral(" unchanged: nothing done ;)"));
            return false;
        }
        // The manager must serve this object's control before the settings of its project are put
        // in force.
        if (otherControl) {
            Log(text + QStringLiteral("...Assigning MSC..."));
            manager->AssignMehrSpurControl(FMehrSpurControl);
        }
        Log(text);
        // A copy for the way back. It has a device object of its own, so the overwriting of the
        // settings in force below does not reach it.
        TProjektSettingsClass inForce;
        inForce.CopyDataFrom(*manager->ProjectSettings);
        manager->ProjectSettings->CopyDataFrom(*this);

        // Keeps playback stopped and device updates off while the engines change. The destructor
        // undoes both in reverse order, devices first, so that playback resumes with updating
        // devices; it also runs on the early return and during an exception.
        struct TResume {
            TGlobalMediaManager* Manager;
            TMediaStatus Status;
            TResume(TGlobalMediaManager* AManager, TMediaStatus AStatus) : Manager(AManager), Status(AStatus) {
                Manager->SetStatus(msStopped);
                Manager->SetUpdateDevices(false);
            }
            ~TResume() {
                Manager->SetUpdateDevices(true);
                Manager->SetStatus(Status);
            }
        };
        std::optional<TResume> resume;
        // Status() is evaluated before the constructor stops the manager, so the status to return
        // to is the one from before the stop. For a change of length only, resume stays empty and
        // playback runs on.
        if (!lengthOnly) resume.emplace(manager, manager->Status());

        if (!ApplyToEngines(TGlobalMediaManager::PlaybackSectionTimeOutMS.load(), !lengthOnly)) {
            // The engines kept their settings: so does the object in force,
            // and the idle pass applies these again.
            manager->ProjectSettings->CopyDataFrom(inForce);
            // Rolling back first matters for the retry: with the new values left in force, the
            // next Activate would find no difference and skip the engines.
            manager->FSettingsActivationPending = true;
            manager->FSettingsActivationRetryTime = manager->Clock().TickCountMS() + cActivationRetryDelayMS;
            result = false;
            Log(text + QStringLiteral(" postponed: playback section busy"));
            return result;
        }
        Log(text + QStringLiteral(" OK"));
    } catch (const std::exception& e) {
        Log(text + QStringLiteral(" exception: ") + QString::fromUtf8(e.what()));
    }
    return result;
}

// Expects GlobalMediaManager to be set; Activate has checked it. The section is held until the
// method returns, so it is free again before TResume restores the playback status. On a timeout
// nothing has been changed yet.
bool TProjektSettingsClass::ApplyToEngines(int TimeOutMS, bool Engines) {
    TGlobalMediaManager* manager = GlobalMediaManager;
    const TPlaybackAccess access(true, TimeOutMS);
    if (!access) return false;

    manager->ProjectSettings->ProjectSettings = ProjectSettings;
    if (IWaveMixer* mixer = Engines ? manager->GlobalWaveMixer() : nullptr) mixer->SetSettings(WaveMixerSettings);
    if (IControlManager* control = Engines ? manager->ControlManager() : nullptr)
        control->SetSettings(ControlManagerSettings);
    if (IMirevoManager* mirevo = Engines ? manager->MirevoManager() : nullptr) {
        mirevo->SetSettings(FMirevoManagerSettings);
        // In a window the output is brought up to date with the new settings at once; in full
        // screen this step is left out.
        if (!mirevo->GetFullScreen()) {
            if (IMirevoRenderer* renderer = mirevo->Renderer()) renderer->UpdateCurrentMultiheadPreset();
            CallIfSet(MainWindowServices().OutputWindowIdleAction);
        }
    }
    // Lowers the counter by one but not below zero. If another thread changes it in between, the
    // exchange fails and loads the new value into ignore: a 2 that became 0 meanwhile ends the
    // loop without a write.
    int ignore = manager->IgnoreAspectRatioNextIdleAction.load();
    while (ignore > 0 && !manager->IgnoreAspectRatioNextIdleAction.compare_exchange_weak(ignore, ignore - 1)) {
    }
    // Done on the length-only path too, since it is the one value that path has to deliver.
    if (FMehrSpurControl)
        if (TMehrSpurProjekt* project = FMehrSpurControl->MehrSpurProjekt()) project->SetProjektLength(FProjectLength);
    return true;
}

// The engines write their own current values, not the copies held here. Everything after them
// comes from this object, partly into the project file and partly into the global INI.
void TProjektSettingsClass::SaveValues(TSectionItemDatei& ProjektDatei) {
    if (TGlobalMediaManager* manager = GlobalMediaManager) {
        if (IWaveMixer* mixer = manager->GlobalWaveMixer()) mixer->SaveValues(ProjektDatei);
        if (IControlManager* control = manager->ControlManager()) control->SaveValues(ProjektDatei);
        if (IMirevoManager* mirevo = manager->MirevoManager()) mirevo->SaveValues(ProjektDatei);
    }
    // Without a visual output its global device's settings are kept here.
    if (!(GlobalMediaManager && GlobalMediaManager->MirevoManager()))
        if (const TMirevo_GlobalDeviceSettings* device = GlobalDeviceSettingsOf(FMirevoManagerSettings))
            device->SaveValues(ProjektDatei);
    const TProjectSettings& s = ProjectSettings;
    ProjektDatei.WriteInteger(cProjectSection, QStringLiteral("Syncmode"), int(s.SyncMode));
    ProjektDatei.WriteFloat(cProjectSection, QStringLiteral("Playbackrate_Min"), s.Playbackrate_Min);
    ProjektDatei.WriteFloat(cProjectSection, QStringLiteral("Playbackrate_Max"), s.Playbackrate_Max);
    ProjektDatei.WriteFloat(cProjectSection, QStringLiteral("Playbackrate_Vorwards_Slowmotion_Default"),
                            s.Playbackrate_Vorwards_Slowmotion_Default);
    ProjektDatei.WriteFloat(cProjectSection, QStringLiteral("Playbackrate_Backwards_Default"),
                            s.Playbackrate_Backwards_Default);
    ProjektDatei.WriteFloat(cProjectSection, QStringLiteral("Grid_Length"), s.Grid_Length);
    ProjektDatei.WriteInteger(cProjectSection, QStringLiteral("Grid_Offset"), s.Grid_Offset);
    ProjektDatei.WriteFloat(cProjectSection, QStringLiteral("XFine_Length"), s.XFine_Length);
    ProjektDatei.WriteFloat(cProjectSection, QStringLiteral("YFine_Multiplikator"), s.YFine_Multiplikator);

    SaveNewCommandDefaults(s);
}

// Reads in the order engines, project keys, INI defaults. Engine values are copied back after each
// engine has loaded, so this object ends up with what the engine accepted, not with the raw file
// contents.
void TProjektSettingsClass::LoadValues(TSectionItemDatei& ProjektDatei) {
    TGlobalMediaManager* manager = GlobalMediaManager;
    if (!manager) return;
    // The manager's setters (with their limits) write into this object meanwhile.
    // The clock thread reads the pointer (the sync mode) meanwhile.
    TProjektSettingsClass* inForce = manager->ProjectSettings;
    // From here on the setters called below change this object instead of the one in force, which
    // stays untouched as the state to return to.
    std::atomic_ref<TProjektSettingsClass*>(manager->ProjectSettings).store(this);
    // Puts the former object back on every way out, also when reading throws; otherwise the
    // manager would go on using this object as the settings in force.
    struct TRestore {
        TGlobalMediaManager* Manager;
        TProjektSettingsClass* Settings;
        ~TRestore() { std::atomic_ref<TProjektSettingsClass*>(Manager->ProjectSettings).store(Settings); }
    } restore{manager, inForce};

    if (IWaveMixer* mixer = manager->GlobalWaveMixer()) {
        mixer->LoadValues(ProjektDatei);
        WaveMixerSettings = mixer->GetSettings();
    }
    if (IControlManager* control = manager->ControlManager()) {
        control->LoadValues(ProjektDatei);
        ControlManagerSettings = control->GetSettings();
    }
    if (IMirevoManager* mirevo = manager->MirevoManager()) {
        mirevo->LoadValues(ProjektDatei);
        SetMirevoManagerSettings(mirevo->GetSettings());
    } else if (TMirevo_GlobalDeviceSettings* device = GlobalDeviceSettingsOf(FMirevoManagerSettings)) {
        device->LoadValues(ProjektDatei);
    }

    // Refers to the same record the setters write into. Where s supplies the default, a missing
    // key keeps the present value; other keys fall back to fixed numbers, such as 0.0 for
    // Playbackrate_Min, which differs from the -1.0 of a new object.
    TProjectSettings& s = ProjectSettings;
    manager->SetSyncMode(
        static_cast<TSyncMode>(ProjektDatei.ReadInteger(cProjectSection, QStringLiteral("Syncmode"), 0)));
    manager->SetPlaybackrate_Min(ProjektDatei.ReadFloat(cProjectSection, QStringLiteral("Playbackrate_Min"), 0.0));
    manager->SetPlaybackrate_Max(ProjektDatei.ReadFloat(cProjectSection, QStringLiteral("Playbackrate_Max"), 2.0));
    manager->SetPlaybackrate_Vorwards_Slowmotion_Default(
        ProjektDatei.ReadFloat(cProjectSection, QStringLiteral("Playbackrate_Vorwards_Slowmotion_Default"),
                               s.Playbackrate_Vorwards_Slowmotion_Default));
    manager->SetPlaybackrate_Backwards_Default(ProjektDatei.ReadFloat(
        cProjectSection, QStringLiteral("Playbackrate_Backwards_Default"), s.Playbackrate_Backwards_Default));
    manager->SetGrid_Length(ProjektDatei.ReadFloat(cProjectSection, QStringLiteral("Grid_Length"), 10000000.0));
    // For project files older than 4.91 the stored grid length is not used. This has to follow the
    // normal read, which it overrides.
    if (ProjektDatei.Version_Merker < 4.91) manager->SetGrid_Length(10000000.0);
    manager->SetGrid_Offset(int(ProjektDatei.ReadInteger(cProjectSection, QStringLiteral("Grid_Offset"), 0)));
    manager->SetXFine_Length(ProjektDatei.ReadFloat(cProjectSection, QStringLiteral("XFine_Length"), s.XFine_Length));
    manager->SetYFine_Multiplikator(
        ProjektDatei.ReadFloat(cProjectSection, QStringLiteral("YFine_Multiplikator"), s.YFine_Multiplikator));

    // These values come from the global INI and not from ProjektDatei, so opening a project does
    // not bring its own set along.
    LoadNewCommandDefaults(s);
}
