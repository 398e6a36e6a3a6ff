/*
 * Stands in for the window side of a project, so that saving, opening and pasting run without any
 * user interface. The project asks the control for tracks and for the settings object, and has
 * each of them write or read its own values in the project file. Calls that would redraw or scroll
 * are counted, stored or ignored, and tests read the public fields to see what arrived.
 */
#pragma once
// A multitrack control held in memory, with its tracks and its per-project
// settings object, for tests and benchmarks of the project file.

#include "QuietMehrSpurControl.h"
#include "project/MehrSpurProjekt.h"

#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

namespace projtest {

// The track classes a project file may name.
inline const QStringList& KnownSpurClasses() {
    // CreateAndAddTrack checks against this list, so a project file naming another class gets no
    // track.
    static const QStringList Names{"TCustomSpurControl", "TControlSpurControl", "TWaveSpurControl",
                                   "TMirevoGlobalSpurControl", "TMirevoObjectSpurControl"};
    return Names;
}

class TMemorySpurControl : public IProjektSpurControl {
public:
    TMemorySpurControl(const QString& ClassName, int AAddress) : FClassName(ClassName), Address(AAddress) {}

    QString SpurClassName() const override { return FClassName; }
    void WriteData(TSectionItemDatei& File, const QString& Section) override {
        File.WriteInteger(Section, "Address", Address);
        File.WriteInteger(Section, "Height", Height);
        // Captions may contain line breaks, so they go through WriteText and must be read back
        // with ReadText.
        File.WriteText(Section, "Caption", Caption);
    }
    void LoadData(TSectionItemDatei& File, const QString& Section) override {
        Address = int(File.ReadInteger(Section, "Address", 0));
        // A section without a height gives 0, not the 40 that a new track starts with.
        Height = int(File.ReadInteger(Section, "Height", 0));
        Caption = File.ReadText(Section, "Caption", QString());
    }
    void SpurBearbeitungsModusChanged() override { ++ModeChanges; }

    // ModeChanges is left out: it counts calls and is not stored, so a reloaded track can equal
    // the saved one.
    bool operator==(const TMemorySpurControl& O) const {
        return FClassName == O.FClassName && Address == O.Address && Height == O.Height && Caption == O.Caption;
    }

    QString FClassName;
    int Address;
    int Height = 40;
    QString Caption;
    int ModeChanges = 0;
};

inline void PrintTo(const TMemorySpurControl& T, std::ostream* Os) {
    *Os << T.FClassName.toStdString() << "@" << T.Address << " height " << T.Height << " \"" << T.Caption.toStdString()
        << "\"";
}

class TMemoryProjektSettings : public IProjektSettingsObject {
public:
    // Length is not written here; it reaches this object through SetProjectLength.
    void SaveValues(TSectionItemDatei& File) override { File.WriteFloat("Test_Settings", "Grid_Length", Grid_Length); }
    void LoadValues(TSectionItemDatei& File) override {
        Grid_Length = File.ReadFloat("Test_Settings", "Grid_Length", 1.0);
    }
    bool Activate(bool) override {
        ++Activations;
        return true;
    }
    int64_t ProjectLength() const override { return Length; }
    void SetProjectLength(int64_t Value) override { Length = Value; }

    double Grid_Length = 1.0;
    int64_t Length = 0;
    int Activations = 0;
};

class TMemoryMehrSpurControl : public TQuietMehrSpurControlOf<IProjektMehrSpurControl> {
public:
    // --- as the project uses it ---
    IProjektSettingsObject* ProjektSettingsObject() override { return &Settings; }
    int GetTrackCount() override { return int(Tracks.size()); }
    // An index out of range gives null here, whereas Track() below throws std::out_of_range.
    IProjektSpurControl* GetTrack(int Index) override {
        return Index >= 0 && Index < GetTrackCount() ? Tracks[size_t(Index)].get() : nullptr;
    }
    IProjektSpurControl* CreateAndAddTrack(const QString& SpurClassName) override {
        if (!KnownSpurClasses().contains(SpurClassName)) return nullptr;
        // The address stays 0 until LoadData sets the stored one. The returned pointer remains
        // valid while Tracks grows, because the vector moves the owning pointers and not the
        // tracks.
        Tracks.push_back(std::make_unique<TMemorySpurControl>(SpurClassName, 0));
        return Tracks.back().get();
    }
    // Unlike CreateAndAddTrack, this takes any class name unchecked.
    void AddTrack(const QString& SpurClassName, int Address) override {
        Tracks.push_back(std::make_unique<TMemorySpurControl>(SpurClassName, Address));
    }
    TMemorySpurControl& Track(int Index) { return *Tracks.at(size_t(Index)); }

    int HeaderPanelWidth() override { return HeaderWidth; }
    void SetHeaderPanelWidth(int Value) override { HeaderWidth = Value; }
    int64_t AreaStart() override { return FAreaStart; }
    int64_t AreaStop() override { return FAreaStop; }
    // Stored as given, without limits: tests also set a negative start.
    void SetAreaStart(int64_t Value) override { FAreaStart = Value; }
    void SetAreaStop(int64_t Value) override { FAreaStop = Value; }
    void SetVisible(bool Value) override { Visible = Value; }
    void RelayoutTracks() override {}
    void ResetScrollRange(int64_t Length) override { ScrollRange = Length; }
    void AdjustScrollBar() override { ++ScrollBarAdjustments; }
    void CalcSamplesPerPixel() override {}
    void CopyFromGMM() override {}
    void RecalcSubTrackSettings() override {}
    // No method here unlocks again; a test that needs an editable control relies on the initial
    // value or sets Locked itself.
    void SetSpurBearbeitungsModus_Locked() override { Locked = true; }
    bool SpurBearbeitungsModus_Locked() override { return Locked; }

    // Held by value and handed out by address, so the control has to outlive the project connected
    // to it.
    TMemoryProjektSettings Settings;
    std::vector<std::unique_ptr<TMemorySpurControl>> Tracks;
    int HeaderWidth = 180;
    int64_t FAreaStart = 0;
    int64_t FAreaStop = 0;
    int64_t ScrollRange = 0;
    int ScrollBarAdjustments = 0;
    bool Visible = true;
    bool Locked = false;
};

}  // namespace projtest
