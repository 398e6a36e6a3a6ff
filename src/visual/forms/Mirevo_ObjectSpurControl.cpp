/*
 * Puts one object address of the visual output on the timeline as a track and keeps its header in
 * step with the object device. The registered class object creates the track, whose constructor
 * lays out the subtracks and the header frames. Selecting and enabling go through TrackDevice to
 * the device, which is looked up again on each call. The status pass runs the other way:
 * DisplayStatus reads the device's display requests, compares a fresh HeaderContentNow with the
 * stored FHeaderShown, and calls DisplaySettings when a redraw is due.
 */
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Custom_Device.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"

#include <algorithm>

namespace {

// The project's audio channel count (the wave mixer's; 2 without one).
int mirevoAudioChannels() {
    IWaveMixer* Mixer = GlobalMediaManager ? GlobalMediaManager->GlobalWaveMixer() : nullptr;
    // The result is at least 1 because it is used as a height factor: a mixer reporting 0 channels
    // still leaves the audio volume row one share high.
    return std::max(1, Mixer ? Mixer->GetSettings().Channels : 2);
}

}  // namespace

// --- class -------------------------------------------------------------------------

const TClassRef& TMirevoObjectSpurControlClass::ClassRef() const { return TMirevoObjectSpurControl_ClassRef; }

int TMirevoObjectSpurControlClass::MaxAddress() const { return MirevoObject_MAXAddress; }

TCustomSpurControl* TMirevoObjectSpurControlClass::Create(TSpurPanel* Owner) const {
    return new TMirevoObjectSpurControl(Owner);
}

const TMirevoObjectSpurControlClass& MirevoObjectSpurControlClass() {
    static const TMirevoObjectSpurControlClass Instance;
    return Instance;
}

void RegisterMirevoObjectTrack() { RegisterSpurControlClass(&MirevoObjectSpurControlClass()); }

// --- construction --------------------------------------------------------------------

TMirevoObjectSpurControl::TMirevoObjectSpurControl(TSpurPanel* Owner) : TMirevoCustomSpurControl(Owner) {
    HeaderPanel->setToolTip(QStringLiteral("mirevo-Object"));
    AddressField->setToolTip(QStringLiteral("Address of displayed mirevo object-device"));
    // A fixed strip on top, the load-object commands three shares high, the
    // audio volume one share per audio channel, the video offset three.
    TSubTrackSettings* S = SubTrackSettings();
    S->BeginUpdate();
    S->SetSubTrackPermanentlyVisible(0, true);
    S->SetSubTrackFixedHeight(0, true);
    S->SetSubTrackHeight(0, StripHeight);
    S->SetSubTrackPermanentlyVisible(1, true);
    S->SetSubTrackHeightFactor(1, 3.0f);
    S->SetSubTrackHeightFactor(2, float(mirevoAudioChannels()));
    S->SetSubTrackHeightFactor(3, 3.0f);
    S->Initialize_Groups();
    S->EndUpdate(false);
    SubtrackArrangement_Zuzezuvo(false);
    // The header: symbol, the track-controls and player-controls frames,
    // background and subtrack hints (Mirevo_SpurHeader.cpp).
    CreateTrackSymbol(QStringLiteral("IC_TRACK_MIREVO_OBJECT"));
    CreateHeaderFrames();
    DisplaySettings();
}

std::vector<const TCustomCommandClass*> TMirevoObjectSpurControl::SubTrackOrderList() {
    // The leading null entry is the strip without a command class. It shifts the classes by one,
    // so the first class is subtrack 1 and the third is subtrack 3; the constructor's height
    // settings rely on this order.
    std::vector<const TCustomCommandClass*> Order{nullptr};
    const auto& Classes = MirevoObjectTrackCommandClasses();
    Order.insert(Order.end(), Classes.begin(), Classes.end());
    return Order;
}

void TMirevoObjectSpurControl::SubtrackArrangement_Zuzezuvo(bool FitHeight) {
    TSubTrackSettings* S = SubTrackSettings();
    S->BeginUpdate();
    S->HideAllSubTracks(false);
    S->SetSubTrackGroupVisible(QStringLiteral("Object"), true);
    S->EndUpdate(FitHeight);
}

// --- the object device -------------------------------------------------------------------

TCustom_Device* TMirevoObjectSpurControl::TrackDevice() const {
    TMirevoManager* M = GlobalMirevoManager.load();
    return M ? M->ObjectDevice(Address()) : nullptr;
}

void TMirevoObjectSpurControl::SetTrackSelected(bool Value) {
    TMirevoCustomSpurControl::SetTrackSelected(Value);
    FTrackSelected = Value;
    if (TCustom_Device* D = TrackDevice()) D->SetSelected(Value);
}

void TMirevoObjectSpurControl::Enable_Track(bool Value) {
    // The device's settings record is the manager's stored one for the address.
    if (TCustom_Device* D = TrackDevice()) D->SetEnabled(Value);
    DisplaySettings();
}

bool TMirevoObjectSpurControl::GetTrackEnabled() {
    TCustom_Device* D = TrackDevice();
    // A track without a device, as before the manager exists, counts as enabled.
    return !D || D->Enabled();
}

void TMirevoObjectSpurControl::DisplaySettings() {
    if (!GlobalMediaManager) return;
    TMirevoCustomSpurControl::DisplaySettings();
    HeaderPanelHintText = QStringLiteral("mirevo Object-track ") + QString::number(Address());
    ShowEnabledGlyph();
}

void TMirevoObjectSpurControl::DisplayStatus() {
    // Returning here leaves the device's display requests untaken, so a hidden track or a running
    // exclusive access postpones them to a later pass.
    if (!GlobalMediaManager || ExclusiveCommandAccessCounter_IsActive() || !IsTrackVisible()) return;
    TCustom_Device* D = TrackDevice();
    if (D && D->TakeNeedsDisplayDevSettings()) RedrawHeaderPanel = true;
    TSubTrackSettings* S = SubTrackSettings();
    const float Channels = float(mirevoAudioChannels());
    // The mixer's channel count can change while the track exists, so it is compared on each pass
    // and the row is resized only on a difference.
    if (S->SubTrackHeightFactor(2) != Channels) S->SetSubTrackHeightFactor(2, Channels);
    if (const THeaderContent Shown = HeaderContentNow(); !(Shown == FHeaderShown)) {
        FHeaderShown = Shown;
        RedrawHeaderPanel = true;
    }
    if (RedrawHeaderPanel) DisplaySettings();
    if (D && D->TakeNeedsDisplayTrack()) Invalidate();
    TMirevoCustomSpurControl::DisplayStatus();
}

TMirevoObjectSpurControl::THeaderContent TMirevoObjectSpurControl::HeaderContentNow() {
    THeaderContent C;
    TMirevoObjectLoadObjectCommand* L = LoadObjectCommandAtLocator();
    C.LoadObject = L;
    C.SetParameters = L ? SetParametersCommandAtLocator() : nullptr;
    if (L) {
        // One is added so that 0 stays reserved for "no image": an image at generation 0 is stored
        // as 1, and its arrival counts as a change.
        for (int k = 0; k < 3; ++k)
            if (const TImageDatei* Image = L->GetImage(k)) C.ImageGenerations[k] = Image->Generation() + 1;
        // Only a streamed video records the play position. For other objects it stays -1, so a
        // moving transport alone does not redraw their header. The media manager must exist here,
        // which DisplayStatus checks first.
        if (L->StreamVideo()) C.VideoPosition = GlobalMediaManager->PlayPosition();
    }
    C.Mode = CallOr(MainWindowServices().InformationsMode_Headerpanel, 0);
    if (TMirevoManager* M = GlobalMirevoManager.load()) {
        // The selected device is tested for null first; otherwise a track without a device would
        // match "nothing selected".
        C.ActualTrack = M->Actually_Selected_ObjectDevice() && M->Actually_Selected_ObjectDevice() == TrackDevice();
        TMirevo_SceneDevice* Scene = M->SceneDevice(Address());
        C.ActiveCamera = Scene && M->Mirevo_ActiveSceneDevice() == Scene;
        C.FreeCamera = Scene && Scene->FreeCameraMode();
        C.UserCamera = M->UserCameraControlActive();
    }
    return C;
}

bool TMirevoObjectSpurControl::GetCommandInForceAtPlayPosition(TCustomCommand*& Command,
                                                               const TCustomCommandClass* Class) {
    // Other classes are refused with Command left untouched. For the audio volume, Command is
    // always written, with null when there is no list or no command at the position.
    if (Class != &TMirevoObjectAudioVolumeCommand::Class()) return false;
    TCommandList* L = GetCommandList(*Class, Address(), false);
    const int64_t Pos = GlobalMediaManager ? GlobalMediaManager->PlayPosition() : 0;
    Command = L ? L->LastCommandInPosition(Pos) : nullptr;
    return Command != nullptr;
}
