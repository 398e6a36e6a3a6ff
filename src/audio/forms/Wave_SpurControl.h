#pragma once
// The wave track of the multitrack timeline: one wave address (0..7) of the
// wave mixer with a fixed strip, the wave references and the volume points
// (one row per output channel). Name, mute flag, volume and selection of an
// address belong to the wave mixer, so every row of one address shows the
// same settings. The header holds a mute button (a double click plays the
// address alone) and a volume slider in percent.
//
// Main thread only.

#include "timeline/forms/CustomSubTracks_SpurControl.h"

#include <QToolButton>

#include <cstdint>

class TVolumeRegler;
class TWaveMixer;

class TWaveSpurControlClass : public TCustomSpurControlClass {
public:
    const TClassRef& ClassRef() const override;
    int MaxAddress() const override;
    QString SpurTypeDescription() const override { return QStringLiteral("Sound"); }
    TCustomSpurControl* Create(TSpurPanel* Owner) const override;
};
const TWaveSpurControlClass& WaveSpurControlClass();

class TWaveSpurControl : public TCustomSubTracksSpurControl {
public:
    // A second click within this time counts as a double click.
    static constexpr int64_t MuteDoubleClickMS = 250;

    explicit TWaveSpurControl(TSpurPanel* Owner);

    const TCustomSpurControlClass& SpurControlClass() const override { return WaveSpurControlClass(); }
    QString SpurTypeDescription() const override { return QStringLiteral("Sound"); }
    std::vector<const TCustomCommandClass*> SubTrackOrderList() override;

    void SetTrackSelected(bool Value) override;
    bool GetTrackSelected() override;
    void Enable_Track(bool Value) override;
    bool GetTrackEnabled() override;
    void DisplaySettings() override;
    void DisplayStatus() override;
    void HeaderPanelResized() override;
    int UsedCommandListCount() override { return 2; }
    TCommandList* UsedCommandList(int Index, int AAddress) override;
    using TCustomSubTracksSpurControl::UsedCommandList;
    bool GetCommandInForceAtPlayPosition(TCustomCommand*& Command, const TCustomCommandClass* Class) override;
    bool Used_Num_Values_For_SubTrackCommandClass(int& Count, const TCustomCommandClass* Class) override;
    QString Used_Value_Name_For_SubTrackCommandClass(int Index, const TCustomCommandClass* Class) override;

    // The header's handlers. Now: the master clock in ms (tests give it).
    void MuteButtonClick(int64_t Now);
    void VolumeReglerValueChanged();

    QToolButton* MuteButton = nullptr;
    TVolumeRegler* VolumeRegler = nullptr;
    // Up to this master-clock time a further click on the mute button is a
    // double click.
    int64_t MausClickTime = 0;

private:
    // The wave tracks of the timeline this header's change also applies to:
    // those of the same address and, when this track is selected, every
    // selected one.
    std::vector<TWaveSpurControl*> AffectedTracks();
    std::vector<TWaveSpurControl*> AllWaveTracks();
    bool FMutedGlyph = false;
    bool FGlyphSet = false;
};
