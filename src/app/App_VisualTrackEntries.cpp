/*
 * Supplies the visual track services with what they need to know and change about commands: media
 * edits at the locator, context menu facts and the conversions of older projects. For a media
 * command, mediaLocatorCommand returns a snapshot of its values together with closures that carry
 * out the edits, and the caller decides which to call. The closures hold plain pointers to the
 * control, list manager, command and media, so they may be used only while those exist. Moves of a
 * start or an end go through the manager's commands-in-progress list, so that attached commands
 * follow.
 */
#include "app/App_VisualTrackEntries.h"

#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/Form_MehrspurEditor_Split.h"
#include "mainwindow/MainWindow_Log.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandList_Manager.h"
#include "services/VisualTrackServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/CustomSubTracks_SpurControl.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectASC.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"
#include "visual/Mirevo_ParameterCommands.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include <algorithm>
#include <memory>

namespace {

// A null Command gives null, as does one of another class, so callers need a single test.
TMirevoObjectLoadObjectCommand* asMediaLoadObject(TCustomCommand* Command) {
    return dynamic_cast<TMirevoObjectLoadObjectCommand*>(Command);
}

TCommandListmanager* listManagerOf(TCustomCommand* Command) {
    return Command ? dynamic_cast<TCommandListmanager*>(Command->ParentCommandListManager()) : nullptr;
}

// The media's video stream duration (0: none or unknown).
int64_t videoDurationOf(TQMX_StreamingMediaDataObject& Media) {
    const TQMX_MediaStreamInfos* video = Media.StreamVideo() ? Media.VideoSourceStreamInfos() : nullptr;
    return video ? video->FDuration : 0;
}

// The colour fade at the command's address that is in force at Position.
TCustomCommand* colourFadeAt(TCommandListmanager& Manager, int Address, int64_t Position) {
    return Manager.LastCommandOfClassAndAddressAtPosition(TMirevoObjectFadeColorRGBCommand::Class(), Address, Position);
}

// The blend's overlap: the colour fade at the command's end, else the
// image fade time of the settings.
int64_t blendLength(TCommandListmanager& Manager, TMirevoObjectLoadObjectCommand& C) {
    if (TCustomCommand* fade = colourFadeAt(Manager, C.Address(), C.EndZeit())) return fade->PossibleDauer();
    // The cast comes before the multiplication, so the product is formed in 64 bits: 500 gives
    // 5,000,000, and 300,000 gives 3,000,000,000, which would not fit a 32-bit int.
    return GlobalMediaManager ? int64_t(GlobalMediaManager->GlobalSettings.ACC_ImageFadeTime) * 10000 : 0;
}

// Moves the start (msmMoveStartZeit) or the end (msmMoveDauer) of C by Delta,
// with the commands that move together with it.
void moveWithItsCommands(TCommandListmanager& Manager, TMirevoObjectLoadObjectCommand& C, TMehrSpurmodus Mode,
                         int64_t Delta) {
    // The list is emptied before it is collected for C, so that commands left from an earlier edit
    // do not move along.
    Manager.ClearCommandsInProgress(&C, true);
    C.UpdateCommandsInProgressList(&C, Mode, true, true);
    int64_t dx = Delta, total = 0;
    int dy = 0;
    if (!Manager.ProcessCommandsInProgress(&C, Mode, dx, dy, total)) {
        // Nothing in progress (the edit set was refused): the command alone.
        if (Mode == msmMoveStartZeit) {
            C.SetStartZeit(C.StartZeit() + Delta);
            // Taking Delta off the duration keeps the end in place: start 100, duration 50 and
            // Delta 20 give start 120, duration 30 and again the end 150. A Delta beyond the
            // duration stops at 0.
            C.SetDauer(std::max<int64_t>(C.Dauer() - Delta, 0));
        } else {
            // Here the start stays and the end moves; a Delta of -60 on a duration of 50 gives 0,
            // not -10.
            C.SetDauer(std::max<int64_t>(C.Dauer() + Delta, 0));
        }
    }
}

// The visual object track a split continues on: the nearest other selected
// one, else the nearest other one.
TCustomSubTracksSpurControl* splitTargetTrack(TMehrSpurControl& Control) {
    TCustomSpurControl* base = Control.ActualSpurControl ? Control.ActualSpurControl : Control.PopupSpur.data();
    if (!base) return nullptr;
    TCustomSubTracksSpurControl* target = nullptr;
    for (const bool onlySelected : {true, false}) {
        TFindTrackData data;
        if (Control.FindFirstTrack(base, &MirevoObjectSpurControlClass(), data, false, onlySelected, true, false))
            target = dynamic_cast<TCustomSubTracksSpurControl*>(data.ActualTrack);
        // Every search is closed, successful or not, before the loop ends or opens the next one.
        Control.FindTrackClose(data);
        if (target) break;
    }
    return target;
}

std::optional<TMediaLocatorCommand> mediaLocatorCommand(TMehrSpurControl* Control, TCustomCommand* Command) {
    TMirevoObjectLoadObjectCommand* c = asMediaLoadObject(Command);
    TCommandListmanager* manager = listManagerOf(c);
    TQMX_StreamingMediaDataObject* media = c ? c->StreamingMediaDataObject() : nullptr;
    // If the command is null or of another class, c is null and so are manager and media; this one
    // test covers those cases too.
    if (!Control || !manager || !media) return std::nullopt;
    if (!c->StreamAudio() && !c->StreamVideo()) {
        MainWindowHintText(QStringLiteral(": No streams found -> nothing done..."));
        return std::nullopt;
    }
    // The moving-commands calculation starts afresh for this operation.
    MirevoResetCommandsInProgressState();
    TMediaLocatorCommand result;
    // The braces fill the fields by position, so this order has to match the declaration of
    // Values.
    result.Values = {c->PossibleStartZeit(), c->PossibleDauer(),    media->PlayFromPos(),
                     media->PlayToPos(),     media->PlaybackRate(), videoDurationOf(*media)};
    result.FadeOut = c->Audio_FadeOutTime();
    result.FadeLength = blendLength(*manager, *c);
    TMediaLocatorActions& a = result.Actions;
    a.Log = [](const QString& Text) { MainWindowHintText(Text); };
    // The step before the new command of a split is stored so that undoing
    // it removes the new command again.
    auto creatingNew = std::make_shared<bool>(false);
    a.UndoStep = [manager, creatingNew](const QString& Text, bool Before) {
        // The flag is shared with CreateNew, which raises it. The next step with Before true then
        // passes true as the last argument, and the step with Before false lowers the flag, so
        // later steps are stored as ordinary edits.
        CallIfSet(manager->OnUndoMerken, Text, Before, true, *creatingNew && Before);
        if (!Before) *creatingNew = false;
    };
    a.UnSelectAll = [manager] { manager->UnSelectAll(nullptr); };
    a.SetPlayFromPos = [c, media](int64_t Position) {
        media->SetPlayFromPos(Position);
        c->Refresh();
    };
    a.MoveStart = [manager, c](int64_t Delta) { moveWithItsCommands(*manager, *c, msmMoveStartZeit, Delta); };
    a.MoveEnd = [manager, c](int64_t Delta) { moveWithItsCommands(*manager, *c, msmMoveDauer, Delta); };
    a.SetFadeOut = [c](int64_t FadeOut) { c->SetAudio_FadeOutTime(FadeOut); };
    // The new command continues the media on the target track from Start
    // (the locator less the overlap) to where the old command ended.
    a.CreateNew = [Control, manager, c, creatingNew](int64_t Start, int64_t End, int64_t PlayFromPos, int64_t FadeIn,
                                                     int64_t FadeOut) {
        // The track is looked up when the split happens, not when the actions are made, so the
        // selection of that moment counts. Without a track the function returns before anything
        // has been changed.
        TCustomSubTracksSpurControl* track = splitTargetTrack(*Control);
        if (!track) {
            // A split without overlap is the hard cut, else the blend.
            MainWindowHintText(MediaLocatorModeText(FadeIn > 0 ? 3 : 2) +
                               QStringLiteral(": No track for new command found -> nothing done..."));
            return false;
        }
        const int64_t overlap = std::max<int64_t>(FadeIn, 0);
        auto* n =
            asMediaLoadObject(track->CreateSubtrackCommand(&TMirevoObjectLoadObjectCommand::Class(), track->Address(),
                                                           Start, overlap, false, false, true, ivEditor, true));
        if (!n) return false;
        manager->ClearCommandsInProgress(n, true);
        // The distance is measured from the end the created command really has. If it was created
        // from 900 to 1000 and End is 2000, its end moves by 1000.
        moveWithItsCommands(*manager, *n, msmMoveDauer, End - n->EndZeit());
        // The old command's data is loaded first and the new command's own values are set after
        // it, so that loading cannot overwrite them.
        n->LoadReferenceDataFromCommand(c, false);
        // This media is the new command's own object and hides the captured one of the old
        // command.
        if (TQMX_StreamingMediaDataObject* media = n->StreamingMediaDataObject()) media->SetPlayFromPos(PlayFromPos);
        n->SetASCTime_MoveStartZeit(c->ASCTime_MoveDauer());
        n->SetASCTime_MoveDauer(c->ASCTime_MoveStartZeit());
        n->SetAudio_FadeInTime(FadeIn);
        n->SetAudio_FadeOutTime(FadeOut);
        // The colour fades at the seam and at the end span the overlap.
        if (TCustomCommand* fadeIn = colourFadeAt(*manager, n->Address(), Start + overlap)) {
            // Only the length changes; this fade's start stays where it is, whereas the fade at
            // the end is moved as well.
            fadeIn->SetDauer(overlap);
            // Widens the start side if the fade reaches further. Positions are absolute and the
            // time is relative to the command's start: a fade ending at 1000 in a command starting
            // at 900 gives 100.
            if (fadeIn->GetMaxPosition() > n->ASC_Position_MoveStartZeit())
                n->SetASCTime_MoveStartZeit(fadeIn->GetMaxPosition() - n->PossibleStartZeit());
        }
        if (TCustomCommand* fadeOut = colourFadeAt(*manager, n->Address(), End)) {
            // With End 2000 and an overlap of 100 the fade runs from 1900 to 2000, ending with the
            // command.
            fadeOut->SetStartZeit(End - overlap);
            fadeOut->SetDauer(overlap);
            // The mirror of the start side: this time counts back from the command's end, so a
            // fade starting at 1900 before an end at 2000 gives 100.
            if (fadeOut->PossibleStartZeit() < n->ASC_Position_MoveDauer())
                n->SetASCTime_MoveDauer(n->GetMaxPosition() - fadeOut->PossibleStartZeit());
        }
        n->Refresh();
        // The new command is the one the next undo step stores.
        manager->UnSelectAll(nullptr);
        manager->Select(n);
        *creatingNew = true;
        return true;
    };
    return result;
}

std::optional<TLoadObjectCommandInfo> loadObjectCommandInfo(TMehrSpurControl*, TCustomCommand* Command) {
    // Modifier commands return early with the stream flags left at their defaults; only
    // load-object commands fill those in.
    if (auto* modifier = dynamic_cast<TMirevoModifierLoadObjectCommand*>(Command)) {
        TLoadObjectCommandInfo info;
        info.ModifierImage = true;
        info.MinPosition = modifier->GetMinPosition();
        info.MaxPosition = modifier->GetMaxPosition();
        return info;
    }
    TMirevoObjectLoadObjectCommand* c = asMediaLoadObject(Command);
    if (!c) return std::nullopt;
    TLoadObjectCommandInfo info;
    info.MinPosition = c->GetMinPosition();
    info.MaxPosition = c->GetMaxPosition();
    info.HasAudioStream = c->StreamAudio();
    info.HasVideoStream = c->StreamVideo();
    return info;
}

}  // namespace

void FillVisualTrackCommandEntries(TVisualTrackServices& s) {
    s.SetCommandsInProgressListNeedsUpdate = [] { MirevoSetCommandsInProgressListNeedsUpdate(); };
    s.SetEditMarkerPosition = [](int64_t Position) { MirevoASCBoundaries().MarkerPosition = Position; };
    s.MediaLocatorCommand = &mediaLocatorCommand;
    s.LoadObjectCommand = &loadObjectCommandInfo;
    s.LoadObjectFadeEdges = [](TCustomCommand* Command, int64_t& FadeInEnd, int64_t& FadeOutStart) {
        auto* c = dynamic_cast<TMirevoObjectLoadObjectCommand*>(Command);
        // For other commands both output positions stay untouched, so the caller may read them
        // only after true.
        if (!c) return false;
        FadeInEnd = c->ASC_Position_MoveStartZeit();
        FadeOutStart = c->ASC_Position_MoveDauer();
        return true;
    };
    // The conversions of older projects.
    s.HasObject = [](const TCustomCommand& Command) {
        const auto* m = dynamic_cast<const TMirevoModifierLoadObjectCommand*>(&Command);
        return m && !m->ModifierImageFile().isEmpty();
    };
    s.HasDefaultParameters = [](const TCustomCommand& Command) {
        const auto* p = dynamic_cast<const TMirevoObjectSetParametersCommand*>(&Command);
        // Commands of other classes count as having default parameters, so true alone does not
        // prove that Command is a set-parameters command.
        return !p || p->AllParametersAreDefault();
    };
    s.SetDefaultParameters = [](TCustomCommand& Command) {
        auto* p = dynamic_cast<TMirevoObjectSetParametersCommand*>(&Command);
        if (!p) return;
        // The fields are written directly, so a single Refresh() follows once all three are set.
        p->SetParametersStatus = MirevoDefaultSetParametersStatus();
        p->LightCastsShadows.fill(false);
        p->LightReceivesShadows.fill(false);
        p->Refresh();
    };
}
