// What mouse editing asks of a multitrack control, answered from the
// control's own members: its mouse-edit mode and Quick-Edit hold, the undo
// memo of the edited command, its current track, and tracks of a class and
// address for commands moved to addresses without one.

#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/QuickEdit_Hold.h"

namespace {

const TCustomSpurControlClass* RegisteredClassOfRef(const TClassRef& SpurClass) {
    for (const TCustomSpurControlClass* C : RegisteredSpurControlClasses())
        if (C && &C->ClassRef() == &SpurClass) return C;
    return nullptr;
}

}  // namespace

TMehrSpurmodus TMehrSpurControlInProgressOf::MehrSpurModus() { return FControl.FMehrSpurModus; }

bool TMehrSpurControlInProgressOf::MehrSpurModusOnHold() { return QuickEditHold(&FControl).Active(); }

void TMehrSpurControlInProgressOf::SetMerkeUndoVersion(bool Value, bool IfMerkeThenSetSelectedCommandWasEdited) {
    FControl.SetMerkeUndoVersion(Value, IfMerkeThenSetSelectedCommandWasEdited);
}

bool TMehrSpurControlInProgressOf::SelectedCommandWasEdited() { return FControl.UndoMerkerSelectedCommand_WasEdited(); }

void TMehrSpurControlInProgressOf::ResetSelectedCommandWasEdited() { FControl.ResetUndoMerkerSelectedCommand(false); }

TBaseCustomSpurControl* TMehrSpurControlInProgressOf::ActualSpurControl() { return FControl.ActualSpurControl; }

TBaseCustomSpurControl* TMehrSpurControlInProgressOf::TrackOfClassAndAddress(const TClassRef& SpurClass, int Address,
                                                                             bool CreateIfNotExist) {
    const TCustomSpurControlClass* Class = RegisteredClassOfRef(SpurClass);
    return Class ? FControl.TrackOfClassAndAddress(Class, Address, CreateIfNotExist) : nullptr;
}

int TMehrSpurControlInProgressOf::AddTrack(int Nr, const TClassRef& SpurControlClass, bool ScrollIn, bool EnableTrack) {
    const TCustomSpurControlClass* Class = RegisteredClassOfRef(SpurControlClass);
    TCustomSpurControl* Track = Class ? FControl.AddTrack(Nr, Class, ScrollIn, EnableTrack) : nullptr;
    return Track ? Track->Address() : -1;
}

// Hiding the control itself would end a mouse drag that adds tracks on the
// way (the pointer's grab goes with the widget): the tracks are only kept
// from repainting while they are added.
bool TMehrSpurControlInProgressOf::Visible() { return FControl.updatesEnabled(); }

void TMehrSpurControlInProgressOf::SetVisible(bool Value) { FControl.setUpdatesEnabled(Value); }

void TMehrSpurControlInProgressOf::RelayoutTracks() { FControl.RelayoutTracks(); }
