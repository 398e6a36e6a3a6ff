/*
 * Runs the wave track of the timeline: its header with mute button, volume slider and level
 * meters, and the editing of wave references and volume points by mouse, insert modes and file
 * drops. Mute, volume, selection and name belong to the global mixer and are kept there per
 * address, so several tracks of one address show the same state. CalcMehrSpurModus decides what
 * the pointer does and starts the insertions. An edit builds its command, updates the lists,
 * repaints and leaves a before and an after step for undo. The functions at the end drive the
 * meters and let idle updates be skipped.
 */
#include "audio/forms/Wave_SpurControl.h"

#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/XAudio2_WavePlayer.h"
#include "audio/forms/AudioSamplePeakDataViewer.h"
#include "audio/forms/WaveViewControl.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/SchiebeRegler_Component.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Undo_Manager.h"
#include "services/AudioServices.h"
#include "services/CommandEditorServices.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/ProjektSettings.h"
#include "timeline/forms/SelectTrackName_DLG.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>

#include <algorithm>

namespace {

// Bits of MausKeys, so they combine: the left button with Ctrl reads 1 + 8 = 9 and is tested with
// a mask, not with equality.
constexpr int WaveTrackKeyLeft = 1;
constexpr int WaveTrackKeyRight = 2;
constexpr int WaveTrackKeyCtrl = 8;
// How long a click waits for the command lists (ms).
constexpr uint32_t WaveTrackInsertAccessMS = 1000;
// A drop lands on a wave reference within this many pixels.
constexpr int WaveTrackDropTolerance = 10;
// Height of the level meters in the header.
constexpr int WaveTrackMeterHeight = 20;
// Height of the strip above the references.
constexpr int WaveTrackStripHeight = 16;

// May answer null. Callers read the pointer once into a local, test that and keep using it, so
// that the test and the use see the same mixer.
TWaveMixer* WaveTrackMixer() { return TWaveMixer::GlobalWaveMixer.load(); }

// Exclusive command access tried for a while; nothing is inserted without it.
class TWaveTrackInsertAccess {
public:
    // A null manager counts as not granted, because the && stops before the call. Callers
    // therefore need to test only Granted(), not the manager as well.
    explicit TWaveTrackInsertAccess(TCommandListmanager* M)
        : FManager(M), FGranted(M && M->Enter_CS_CommandListManager(true, WaveTrackInsertAccessMS)) {}
    // Leaves just what was entered: after a timeout nothing is held, and leaving then would
    // unbalance the manager's lock.
    ~TWaveTrackInsertAccess() {
        if (FGranted) FManager->Leave_CS_CommandListManager(true);
    }
    // A copy would leave the same access a second time in its destructor.
    TWaveTrackInsertAccess(const TWaveTrackInsertAccess&) = delete;
    TWaveTrackInsertAccess& operator=(const TWaveTrackInsertAccess&) = delete;
    bool Granted() const { return FGranted; }

private:
    TCommandListmanager* FManager;
    bool FGranted;
};

// Undo steps around an insertion or drop of the track.
void WaveTrackUndo(TMehrSpurControl* Control, const QString& Text, bool Before, bool AsDeleted) {
    TMehrSpurProjekt* P = Control ? Control->MehrSpurProjektPtr() : nullptr;
    // Insertions record both steps once the new command exists, the before step with AsDeleted
    // set. A drop that replaces a file has an existing command, so its before step is taken ahead
    // of the change and without AsDeleted.
    if (TUndo_Manager* U = P ? P->UndoManager() : nullptr) U->Merken(Text, Before, true, AsDeleted);
}

// The wave reference of the list whose span, widened by Tolerance pixels on
// each side, holds X; the later one where two do.
TWaveReferenceCommand* WaveReferenceNear(TCustomSpurControl* Track, TCommandList* List, int X, int Tolerance) {
    if (!List) return nullptr;
    // Runs from the end of the list so that the later of two overlapping references is met first.
    for (int i = List->CommandCount() - 1; i >= 0; --i) {
        // The cast is unchecked, so List must be a list of wave references, as UsedCommandList(0,
        // ...) supplies.
        auto* W = static_cast<TWaveReferenceCommand*>(List->GetCommand(i));
        // Both ends are inclusive: a reference drawn from pixel 100 to 200 is hit with a tolerance
        // of 10 from X = 90 to X = 210.
        if (W && Track->PositionToPixel(W->StartZeit(), true) - Tolerance <= X &&
            X <= Track->PositionToPixel(W->EndZeit(), true) + Tolerance)
            return W;
    }
    return nullptr;
}

// The first streaming-media file of a drop; empty when there is none.
QString WaveTrackDroppedFile(const QStringList& Files) {
    for (const QString& F : Files)
        if (IsStreamingMediaFile(F)) return F;
    return {};
}

// A wave-mixer sample count as a timeline span, cut to whole units.
int64_t WaveTrackSampleToPosition(int64_t Sample) {
    // The media manager's own conversion has priority. The fallback scales by the mixer's rate: at
    // 48000 samples per second, 24000 samples give half of PositionUnitsPerSecond. Without a mixer
    // or a positive rate the answer is 0, which also avoids a division by zero.
    if (GlobalMediaManager) return int64_t(GlobalMediaManager->WaveMixerSampleToPosition(Sample));
    TWaveMixer* M = WaveTrackMixer();
    const int Rate = M ? M->GetSettings().SampleRate : 0;
    return Rate > 0 ? int64_t(double(Sample) * double(PositionUnitsPerSecond) / double(Rate)) : 0;
}

// The mute glyph: a speaker, struck through while muted.
QIcon WaveMuteGlyph(bool Muted) {
    QPixmap P(14, 12);
    P.fill(Qt::transparent);
    QPainter G(&P);
    G.setRenderHint(QPainter::Antialiasing);
    G.setPen(Qt::NoPen);
    G.setBrush(Muted ? QColor(200, 50, 40) : QColor(40, 170, 60));
    const QPointF Speaker[] = {{1, 4}, {4, 4}, {8, 1}, {8, 11}, {4, 8}, {1, 8}};
    G.drawPolygon(Speaker, 6);
    if (Muted) {
        G.setPen(QPen(QColor(200, 50, 40), 1.5));
        G.drawLine(10, 3, 13, 9);
        G.drawLine(13, 3, 10, 9);
    } else {
        G.setPen(QPen(QColor(40, 170, 60), 1.2));
        // Qt takes arc angles in sixteenths of a degree, counted counter-clockwise from three
        // o'clock. Starting at -60 and spanning 120 degrees leaves the sound wave open towards the
        // speaker on its left.
        G.drawArc(QRectF(6, 3, 6, 6), -60 * 16, 120 * 16);
    }
    return QIcon(P);
}

}  // namespace

// --- class -------------------------------------------------------------------------

const TClassRef& TWaveSpurControlClass::ClassRef() const { return TWaveSpurControl_ClassRef; }
// The highest address itself is valid; MuteButtonClick counts up to and including it.
int TWaveSpurControlClass::MaxAddress() const { return WaveCommand_MAXAddress; }
TCustomSpurControl* TWaveSpurControlClass::Create(TSpurPanel* Owner) const { return new TWaveSpurControl(Owner); }

const TWaveSpurControlClass& WaveSpurControlClass() {
    // One instance for the whole run: the registration keeps working with its address, so it must
    // not be a temporary. It is built on the first call, whichever caller comes first.
    static const TWaveSpurControlClass Instance;
    return Instance;
}

// --- construction ----------------------------------------------------------------

TWaveSpurControl::TWaveSpurControl(TSpurPanel* Owner) : TCustomSubTracksSpurControl(Owner) {
    PopupMenuKind = pmkWaveSpur;
    HeaderPopupMenuKind = pmkHeaderPanel_WaveSpur;
    AddressField->show();
    AddressField->setToolTip(QStringLiteral("Number of displayed wavemixer-channel"));
    if (EnabledButton) EnabledButton->hide();

    // A fixed strip on top, the references three shares high, the volume
    // points one share per output channel.
    TSubTrackSettings* S = SubTrackSettings();
    // The settings are changed as one bundle between BeginUpdate and EndUpdate. The indexes 0, 1
    // and 2 must match the order SubTrackOrderList answers.
    S->BeginUpdate();
    S->SetSubTrackPermanentlyVisible(0, true);
    S->SetSubTrackFixedHeight(0, true);
    S->SetSubTrackHeight(0, WaveTrackStripHeight);
    S->SetSubTrackPermanentlyVisible(1, true);
    S->SetSubTrackHeightFactor(1, 3.0f);
    TWaveMixer* Mixer = WaveTrackMixer();
    // Without a mixer two channels are assumed, which gives references and volume points heights
    // of 3 to 2. The lower bound of 1 keeps the volume sub-track from getting a factor of zero.
    S->SetSubTrackHeightFactor(2, float(std::max(1, Mixer ? Mixer->Channels() : 2)));
    S->Initialize_Groups();
    S->EndUpdate(false);
    SubtrackArrangement_Zuzezuvo(false);

    MuteButton = new QToolButton(HeaderPanel);
    MuteButton->setAutoRaise(true);
    MuteButton->setGeometry(AddressField->x() + AddressField->width() + 1, 0, 20, 16);
    MuteButton->setToolTip(QStringLiteral("Mute this track"));
    MuteButton->setIcon(WaveMuteGlyph(false));
    // The click time is passed in as an argument, so that MuteButtonClick tells a double click by
    // comparing times and reads no clock itself. The connection ends with this track, its context
    // object.
    QObject::connect(MuteButton, &QToolButton::clicked, this, [this] { MuteButtonClick(GlobalGetTickCount()); });
    MuteButton->show();

    VolumeRegler = new TVolumeRegler(HeaderPanel);
    VolumeRegler->SetMinValue(0);
    VolumeRegler->SetMaxValue(200);
    VolumeRegler->SetZuzezuvoValue(100);
    VolumeRegler->UpdateValue(100);
    VolumeRegler->setGeometry(1, 17, std::max(10, HeaderPanel->width() - 4), 8);
    // Assigned after the starting value is set: building a track must not write 100 percent over
    // the volume the mixer already holds for the address. DisplaySettings below then fetches the
    // real value.
    VolumeRegler->OnValueChanged = [this](QObject*, bool) { VolumeReglerValueChanged(); };
    VolumeRegler->show();
    CreateTrackNameField();

    FMultiAudioSamplePeakDataViewer = new TFrame_MultiAudioSamplePeakDataViewer(HeaderPanel);
    FMultiAudioSamplePeakDataViewer->setAutoFillBackground(true);
    FMultiAudioSamplePeakDataViewer->setGeometry(1, VolumeRegler->y() + VolumeRegler->height() + 1,
                                                 std::max(1, HeaderPanel->width() - 2), WaveTrackMeterHeight);
    FMultiAudioSamplePeakDataViewer->hide();
    // HeaderPanelResized arranges nothing until the mute button and the slider exist, so the
    // layout is run once by hand now. DisplaySettings needs both of them too and therefore comes
    // last.
    HeaderPanelResized();
    DisplaySettings();
}

std::vector<const TCustomCommandClass*> TWaveSpurControl::SubTrackOrderList() {
    // The strip on top has no command class, hence the null entry. Sub-track 1 holds the
    // references and sub-track 2 the volume points, whereas UsedCommandList counts the lists
    // without the strip, as 0 and 1.
    return {nullptr, &TWaveReferenceCommand::Class(), &TWaveVolumeCommand::Class()};
}

// --- the mixer's state of the address --------------------------------------------------

void TWaveSpurControl::SetTrackSelected(bool Value) {
    // The mixer gets the value first, so that a GetTrackSelected called from the base's handling
    // finds both in agreement and does not set the old value again.
    if (TWaveMixer* M = WaveTrackMixer()) M->SetSelected(Address(), Value);
    TCustomSubTracksSpurControl::SetTrackSelected(Value);
}

bool TWaveSpurControl::GetTrackSelected() {
    if (TWaveMixer* M = WaveTrackMixer()) {
        // The mixer leads: another track of the same address may have changed the selection there,
        // and this track's own flag is brought in line when asked. Without a mixer the flag alone
        // answers.
        const bool Mixer = M->Selected(Address());
        if (Mixer != FTrackSelected) SetTrackSelected(Mixer);
    }
    return FTrackSelected;
}

void TWaveSpurControl::Enable_Track(bool Value) {
    // Enabled is the opposite of muted and is not stored in the track. It therefore holds for
    // every track of the address, and without a mixer the call has no effect.
    if (TWaveMixer* M = WaveTrackMixer()) M->SetMutedForAddress(Address(), !Value);
}

bool TWaveSpurControl::GetTrackEnabled() {
    TWaveMixer* M = WaveTrackMixer();
    // Without a mixer nothing can be muted, so the track counts as enabled.
    return !M || !M->MutedForAddress(Address());
}

void TWaveSpurControl::DisplaySettings() {
    TCustomSubTracksSpurControl::DisplaySettings();
    TWaveMixer* M = WaveTrackMixer();
    if (!M) return;
    const QString Name = M->NameForAddress(Address());
    // The field is written only when the name differs, since DisplayStatus comes through this
    // method as well and would otherwise reset the text each time.
    if (TrackNameField && TrackNameField->text().compare(Name, Qt::CaseInsensitive) != 0) {
        TrackNameField->setText(Name);
        HeaderPanel->setToolTip(Name + QLatin1Char(' ') + QString::number(Address()));
    }
    const bool Muted = M->MutedForAddress(Address());
    // FGlyphSet forces the first pass through; after that the icon is drawn anew only when the
    // mute state has changed.
    if (!FGlyphSet || Muted != FMutedGlyph) {
        FGlyphSet = true;
        FMutedGlyph = Muted;
        MuteButton->setIcon(WaveMuteGlyph(Muted));
    }
    VolumeRegler->UpdateValue(VolumeToPercent(M->VolumeForAddress(Address())));
}

void TWaveSpurControl::DisplayStatus() {
    TCustomSubTracksSpurControl::DisplayStatus();
    DisplaySettings();
}

void TWaveSpurControl::HeaderPanelResized() {
    TCustomSubTracksSpurControl::HeaderPanelResized();
    // The base may resize the header before the constructor has made these controls.
    if (!MuteButton || !VolumeRegler) return;
    const int W = HeaderPanel->width();
    if (TrackNameField) {
        // The name takes what is left beside the mute button. With the button at x = 60 and 20
        // wide, Left is 81, and a header of 150 leaves 150 - 81 - 2 = 67 pixels. A header too
        // narrow gives width 0, not a negative one.
        const int Left = MuteButton->x() + MuteButton->width() + 1;
        TrackNameField->setGeometry(Left, TrackNameField->y(), std::max(0, W - Left - 2), TrackNameField->height());
    }
    VolumeRegler->setGeometry(VolumeRegler->x(), VolumeRegler->y(), std::max(0, W - VolumeRegler->x()), 8);
    // The meters hang below the slider: at y = 17 and a height of 8 they start at 26. Moving the
    // slider moves them along.
    if (FMultiAudioSamplePeakDataViewer)
        FMultiAudioSamplePeakDataViewer->setGeometry(FMultiAudioSamplePeakDataViewer->x(),
                                                     VolumeRegler->y() + VolumeRegler->height() + 1, std::max(0, W - 2),
                                                     WaveTrackMeterHeight);
}

// --- command lists ---------------------------------------------------------------------

TCommandList* TWaveSpurControl::UsedCommandList(int Index, int AAddress) {
    // Index counts the lists, not the sub-tracks: 0 is the references, 1 the volume points.
    // Another index, or no manager yet, answers null, so callers must test the result.
    TCustomCommandListmanager* M = CommandListManager();
    if (!M) return nullptr;
    if (Index == 0) return M->GetCommandList(TWaveReferenceCommand::Class(), AAddress, true);
    if (Index == 1) return M->GetCommandList(TWaveVolumeCommand::Class(), AAddress, true);
    return nullptr;
}

bool TWaveSpurControl::GetCommandInForceAtPlayPosition(TCustomCommand*& Command, const TCustomCommandClass* Class) {
    Command = nullptr;
    // Of the track's two command classes only the volume points have a command in force;
    // references are refused, and so is the question while there is no media manager.
    if (Class != &TWaveVolumeCommand::Class() || !GlobalMediaManager) return false;
    TCommandList* L = UsedCommandList(1, Address());
    if (!L) return false;
    // A negative index means that no volume point applies at the play position; Command then stays
    // null and the answer is false.
    const int I = L->IndexOfLastCommandInPosition(GlobalMediaManager->PlayPosition(), -1);
    Command = I >= 0 ? L->GetCommand(I) : nullptr;
    return Command != nullptr;
}

bool TWaveSpurControl::Used_Num_Values_For_SubTrackCommandClass(int& Count, const TCustomCommandClass* Class) {
    TWaveMixer* M = WaveTrackMixer();
    // A volume point carries one value per mixer channel. For other classes, or without a mixer,
    // Count is set to 0 and the answer is false.
    Count = (Class == &TWaveVolumeCommand::Class() && M) ? M->Channels() : 0;
    return Count > 0;
}

QString TWaveSpurControl::Used_Value_Name_For_SubTrackCommandClass(int Index, const TCustomCommandClass* Class) {
    TWaveMixer* M = WaveTrackMixer();
    // The valid indexes are those Used_Num_Values_For_SubTrackCommandClass counts, 0 to Channels()
    // - 1; outside them the name is empty.
    if (Class != &TWaveVolumeCommand::Class() || !M || Index < 0 || Index >= M->Channels()) return {};
    return M->ChannelDescription(Index, true);
}

// --- header handlers ------------------------------------------------------------------------

std::vector<TWaveSpurControl*> TWaveSpurControl::AllWaveTracks() {
    std::vector<TWaveSpurControl*> R;
    // A track without a multi-track control has no neighbours and stands for itself, so header
    // actions still work on it.
    if (!FMSControl) return {this};
    for (int i = 0; i < FMSControl->TrackCount(); ++i)
        if (auto* T = dynamic_cast<TWaveSpurControl*>(FMSControl->GetTrackCtrl(i))) R.push_back(T);
    return R;
}

std::vector<TWaveSpurControl*> TWaveSpurControl::AffectedTracks() {
    // Header actions spread over the selection only when they start on a selected track. With
    // addresses 3 and 5 selected, a click on 3 affects both, while a click on the unselected 7
    // affects 7 alone. Other tracks of the clicked address are included either way, since they
    // show the same mixer state.
    const bool Selected = GetTrackSelected();
    std::vector<TWaveSpurControl*> R;
    for (TWaveSpurControl* T : AllWaveTracks())
        if (T->Address() == Address() || (Selected && T->GetTrackSelected())) R.push_back(T);
    return R;
}

void TWaveSpurControl::MuteButtonClick(int64_t Now) {
    TWaveMixer* M = WaveTrackMixer();
    if (!M) return;
    // MausClickTime is a deadline, not the time of the last click: a click before it is the second
    // of a double click.
    if (Now < MausClickTime) {
        // Double click: this address alone keeps what the first click gave
        // it; every other address gets the opposite.
        const bool Muted = M->MutedForAddress(Address());
        // If address 3 was muted, the first click opens it and the second mutes all others, so 3
        // plays alone. If it was open, the first click mutes it and the second opens all others.
        // The loop covers 3 too, so its own state is put back afterwards.
        for (int A = 0; A <= WaveCommand_MAXAddress; ++A) M->SetMutedForAddress(A, !Muted);
        M->SetMutedForAddress(Address(), Muted);
    } else {
        // Read once before the loop, so that a mixed group ends up uniform, as the opposite of the
        // clicked track, instead of each track flipping for itself.
        const bool Muted = M->MutedForAddress(Address());
        for (TWaveSpurControl* T : AffectedTracks()) M->SetMutedForAddress(T->Address(), !Muted);
    }
    // Set after a double click as well: a quick third click takes the double-click branch again,
    // finds the address unchanged and gives the same result.
    MausClickTime = Now + MuteDoubleClickMS;
    // All tracks are refreshed, not just the affected ones, because the double click changes every
    // address.
    for (TWaveSpurControl* T : AllWaveTracks()) {
        T->DisplaySettings();
        T->Invalidate();
    }
}

void TWaveSpurControl::VolumeReglerValueChanged() {
    TWaveMixer* M = WaveTrackMixer();
    if (!M) return;
    const int Percent = VolumeRegler->Value();
    // The slider position goes to the mixer for each affected address. The other tracks' sliders
    // are moved to match; this one already shows the value and is left alone while it is being
    // dragged.
    for (TWaveSpurControl* T : AffectedTracks()) {
        M->SetVolumeForAddress(T->Address(), PercentToVolume(Percent));
        if (T != this) T->VolumeRegler->UpdateValue(Percent);
    }
}

// --- editing --------------------------------------------------------------------------------------

void TWaveSpurControl::InvalidateWaveTracks() {
    // Other tracks may show the same address and thus the same commands, so they are repainted
    // too.
    if (FMSControl)
        FMSControl->Invalidate_TracksOfClassAndAddress(TWaveSpurControl_ClassRef, Address());
    else
        Invalidate();
}

TMehrSpurmodus TWaveSpurControl::CalcMehrSpurModus() {
    TCommandListmanager* M = CommandListManager();
    TMehrSpurmodus Result = msmIdle;
    // During a drag and drop, while the mode is on hold or while a command editor is open, none of
    // the wave edits apply and the base class alone answers.
    if (FMSControl && M && !M->DragDropProcessing() && !GetMehrSpurModusOnHold() &&
        !CallOr(CommandEditorServices().IsCommandEditorOpen, false)) {
        const int64_t ViewStart = FMSControl->Position();
        const int64_t ViewEnd = ViewStart + FMSControl->Bereich();
        // The commands of a list in the visible range, from right to left:
        // the first one that offers an edit of the kind Mode under the
        // pointer (it becomes the current command and sets the cursor). With
        // a button down the edit then starts on it as the current command,
        // the way every command edit of a track starts, so that the state
        // before the edit is kept for undo and the release keeps the state
        // after it. The commands are asked as a hover asks them (buttons
        // held back), so that none starts an edit before the order has
        // chosen it.
        auto ScanVisible = [&](TCommandList* L, TScanCommandMode Mode) {
            if (!L) return msmIdle;
            const int Keys = MausKeys;
            TCustomCommand* Found = nullptr;
            TMehrSpurmodus Offered = msmIdle;
            {
                // The buttons come back when this block ends, by an exception too. The code below
                // the block relies on that, as it tests for a pressed button.
                const auto RestoreKeys = qScopeGuard([this, Keys] { MausKeys = Keys; });
                MausKeys &= ~(WaveTrackKeyLeft | WaveTrackKeyRight);
                // Both ends are clamped to the list. With no command in view, Last lies below
                // First (-1 against 0 in an empty list) and the loop does not run.
                const int Last = std::min(L->IndexOfLastCommandInPosition(ViewEnd, -1), L->CommandCount() - 1);
                const int First = std::max(L->IndexOfFirstCommandBehindPosition(ViewStart, 0, -1), 0);
                for (int i = Last; i >= First && !Found; --i)
                    if (TCustomCommand* C = L->GetCommand(i)) {
                        Offered = C->CalcCommandMehrSpurModus(this, Mode);
                        if (Offered != msmIdle) Found = C;
                    }
            }
            // While hovering, the offered mode is the whole answer and the current command is not
            // switched here. With a button down the found command becomes current and is asked
            // again, now with the button visible to it.
            if (!Found || !(MausKeys & (WaveTrackKeyLeft | WaveTrackKeyRight))) return Offered;
            M->SetActualCommand(Found);
            return CalcActualCommandMehrSpurModus();
        };
        // Volume points are asked before the references, the current command first among all, so
        // that a point drawn over a reference can still be grabbed. In the insert modes too,
        // pressing on an existing point edits it instead of adding another.
        TSBMModus Edit = FMSControl->SpurBearbeitungsModus();
        if (Edit == SBM_Normal || Edit == SBM_InsertWaveSample || Edit == SBM_InsertWaveVolumePoints) {
            Result = CalcActualCommandMehrSpurModus();
            if (Result == msmIdle) Result = ScanVisible(UsedCommandList(1, Address()), ScanAllModi);
            if (Result != msmIdle) return Result;
        }
        const bool Left = (MausKeys & WaveTrackKeyLeft) != 0;
        if (FMSControl->SpurBearbeitungsModus() == SBM_InsertWaveVolumePoints) {
            // Without the button nothing happens here, the base included.
            if (!Left) return msmIdle;
            // The edit mode is left as it is, so each further click sets another point.
            InsertVolumePointAtMouse();
        }
        if (FMSControl->SpurBearbeitungsModus() == SBM_InsertWaveSample && Left) InsertWaveSampleAtMouse();
        // On failure, for example with no command selected, the mode stays on and the press goes
        // on to the base class.
        if (FMSControl->SpurBearbeitungsModus() == SBM_AutoFadeDown && Left && AutoFadeDown(M->SelectedCommand())) {
            FMSControl->SetSpurBearbeitungsModus(SBM_Normal);
            return msmIdle;
        }
        // The mode is asked again instead of using Edit: InsertWaveSampleAtMouse may just have
        // returned it to normal, and the same press then picks up the new reference in the scan
        // below.
        if (FMSControl->SpurBearbeitungsModus() == SBM_Normal) {
            TCommandList* References = UsedCommandList(0, Address());
            // Two passes over all visible references: an extended edit offered by any of them wins
            // over a base edit, even if the base edit belongs to a reference further right.
            Result = ScanVisible(References, ScanExtendedmodi);
            if (Result == msmIdle) Result = ScanVisible(References, ScanBaseModi);
        }
    }
    if (Result == msmIdle) Result = TCustomSubTracksSpurControl::CalcMehrSpurModus();
    return Result;
}

void TWaveSpurControl::InsertVolumePointAtMouse() {
    TCommandListmanager* M = CommandListManager();
    TWaveTrackInsertAccess Access(M);
    // No access within the waiting time, or no manager, means that the click inserts nothing.
    if (!Access.Granted()) return;
    M->UnSelectAll(nullptr);
    auto* V = new TWaveVolumeCommand(M);
    // Lists are kept per class and address, so the address and start must be set before the parent
    // list is asked for; only then are the positions calculated.
    V->SetAddress(Address());
    V->SetStartZeit(PixelToPosition(MausPos.x(), true));
    V->GetParentCommandList();
    V->CheckRecalcCalulatedPositions(true, false);
    V->SetSelected(true);
    M->UpdateLists(false, false);
    SetMehrSpurModus(msmIdle);
    M->SetActualCommand(V);
    InvalidateWaveTracks();
    MausMoved = true;
    // The undo text serves both steps. They follow the list update, so the point is in its place
    // when they are recorded.
    const QString Text = QStringLiteral("Wave-track: Create volume-point command");
    WaveTrackUndo(FMSControl, Text, true, true);
    WaveTrackUndo(FMSControl, Text, false, false);
}

void TWaveSpurControl::InsertWaveSampleAtMouse() {
    // A cancelled dialog inserts nothing and keeps the edit mode.
    const QString File = CallOr(AudioServices().OpenStreamingMediaFile, QString());
    // The release may have gone to the dialog: a button no longer down must
    // not start a move of the new reference.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) MausKeys &= ~WaveTrackKeyLeft;
    // Tested only after the button has been corrected, so a cancelled dialog does not leave a
    // stale pressed button behind. Command access is taken later still, so the lists are not held
    // while the user picks a file.
    if (File.isEmpty()) return;
    TCommandListmanager* M = CommandListManager();
    TWaveTrackInsertAccess Access(M);
    if (!Access.Granted()) return;
    M->UnSelectAll(nullptr);
    auto* W = new TWaveReferenceCommand(M);
    W->SetAddress(Address());
    W->SetStartZeit(PixelToPosition(MausPos.x(), true));
    W->GetParentCommandList();
    W->SetWaveDateiName(File);
    W->SetPlayFromPosition(0);
    // Asked after the file name is set, since the stream information depends on the file.
    const TQMX_MediaStreamInfos* Audio = W->StreamingMediaDataObject()->AudioSourceStreamInfos();
    // A file without an audio stream, or one with no known length, gets five seconds, so that the
    // new reference has a span that can be seen and grabbed.
    W->SetDauer(Audio && Audio->FDuration > 0 ? Audio->FDuration : MillisecondsToRefTime(5000));
    W->CheckRecalcCalulatedPositions(true, false);
    W->Refresh();
    M->UpdateLists(false, false);
    M->SetActualCommand(W);
    InvalidateWaveTracks();
    // The press starts on the new reference now: the time the dialog and
    // the file's probe took is no hold.
    TimeMouseButtonDown = GlobalGetTickCount();
    // Ctrl keeps the mode for the next file; without it the press goes on as
    // normal editing and picks the new reference up.
    if (!(MausKeys & WaveTrackKeyCtrl)) FMSControl->SetSpurBearbeitungsModus(SBM_Normal);
    const QString Text = QStringLiteral("Wave-track: Create wave-reference command");
    WaveTrackUndo(FMSControl, Text, true, true);
    WaveTrackUndo(FMSControl, Text, false, false);
}

TCustomCommand* TWaveSpurControl::CreateOneSubtrackCommand(const TCustomCommandClass*, int, int64_t, bool, bool, bool,
                                                           int64_t, TInsertValuesMode, bool) {
    TCommandListmanager* M = CommandListManager();
    // Needs the left button: the insertions it leads to are started by CalcMehrSpurModus only
    // while that button is down.
    if (!FMSControl || !M || !(MausKeys & WaveTrackKeyLeft)) return nullptr;
    const TSBMModus Edit = FMSControl->SpurBearbeitungsModus();
    if (Edit != SBM_Normal && Edit != SBM_InsertSubTrackCommands_Single) return nullptr;
    // The sub-track under the mouse decides what is inserted; the class handed in by the caller is
    // not used. Over the strip on top neither class matches and nothing happens.
    const TCustomCommandClass* Class = CommandClassAtMausPos();
    if (Class == &TWaveReferenceCommand::Class())
        FMSControl->SetSpurBearbeitungsModus(SBM_InsertWaveSample);
    else if (Class == &TWaveVolumeCommand::Class())
        FMSControl->SetSpurBearbeitungsModus(SBM_InsertWaveVolumePoints);
    else
        return nullptr;
    // The insertion of the new mode runs at once.
    const bool OldDragDrop = M->DragDropProcessing();
    const auto Restore = qScopeGuard([M, OldDragDrop] { M->SetDragDropProcessing(OldDragDrop); });
    // CalcMehrSpurModus leaves out its wave edits while drag and drop is being processed, so the
    // flag is lowered for this one call and the guard restores its former value afterwards.
    M->SetDragDropProcessing(false);
    CalcMehrSpurModus();
    // The command, if one was made, is already in its list with its undo steps, so the caller gets
    // null and has nothing left to insert.
    return nullptr;
}

bool TWaveSpurControl::EditModeUsedUpByClick(TSBMModus Mode) {
    // These three modes end by their own rules: adding files returns to normal unless Ctrl is
    // held, the fade does so once it succeeds, and setting volume points goes on until another
    // mode is chosen.
    return Mode != SBM_InsertWaveSample && Mode != SBM_InsertWaveVolumePoints && Mode != SBM_AutoFadeDown;
}

void TWaveSpurControl::SpurBearbeitungsModusChanged() {
    if (!FMSControl) return;
    const TSBMModus Mode = FMSControl->SpurBearbeitungsModus();
    // The modes this track handles itself bring their own cursor; the rest is left to the base
    // class.
    if (Mode == SBM_InsertWaveSample || Mode == SBM_InsertWaveVolumePoints || Mode == SBM_AutoFadeDown ||
        Mode == SBM_InsertSubTrackCommands_Single)
        SetDefaultCursor(SBMDescription(Mode).Cursor);
    else
        TCustomSubTracksSpurControl::SpurBearbeitungsModusChanged();
}

bool TWaveSpurControl::AutoFadeDown(TCustomCommand* ACommand) {
    TCommandListmanager* M = CommandListManager();
    if (!ACommand || !M || !FMSControl) return false;
    // Defaults apply when the project has no settings of the expected type, so the fade works
    // without them.
    TProjectSettings Settings = DefaultProjectSettings(0.0, 0.0);
    if (auto* S = dynamic_cast<TProjektSettingsClass*>(FMSControl->ProjektSettings())) Settings = S->ProjectSettings;
    const QString Text = QStringLiteral("Volume auto-fade-down function (Create fade commands)");
    {
        TWaveTrackInsertAccess Access(M);
        if (!Access.Granted()) return false;
        // This also drops ACommand's selection, which is why it is selected again before the
        // grouping.
        M->UnSelectAll(nullptr);
        // Lets the two points be selected together instead of the second one replacing the first.
        M->MultiSelect = true;
        auto Point = [&](int64_t From, int64_t To, int Level) {
            auto* V = new TWaveVolumeCommand(M);
            V->SetAddress(Address());
            V->SetStartZeit(From);
            // From and To become start and length. With fade-down settings of -500 and 200 ms the
            // point begins 500 ms before ACommand and lasts 700 ms. A To before From gives length
            // 0 instead of a negative one.
            V->SetDauer(std::max<int64_t>(0, To - From));
            V->GetParentCommandList();
            V->SetVolumeL(Level);
            V->SetVolumeR(Level);
            V->CheckRecalcCalulatedPositions(true, false);
            V->SetSelected(true);
        };
        const int64_t Start = ACommand->StartZeit();
        const int64_t End = ACommand->EndZeit();
        // The first point lowers the volume around the start of ACommand, the second brings it
        // back to unity around its end. All four settings are offsets in milliseconds from those
        // two positions.
        Point(Start + TGlobalMediaManager::MSToPosition(int64_t(Settings.AFD_FDStart)),
              Start + TGlobalMediaManager::MSToPosition(int64_t(Settings.AFD_FDEnd)), Settings.AFD_Volume);
        Point(End + TGlobalMediaManager::MSToPosition(int64_t(Settings.AFD_FUStart)),
              End + TGlobalMediaManager::MSToPosition(int64_t(Settings.AFD_FUEnd)), WaveVolumeUnity);
        M->UpdateLists(false, false);
    }
    WaveTrackUndo(FMSControl, Text, true, true);
    WaveTrackUndo(FMSControl, Text, false, false);
    // Selected together with the two new points, so that the grouping binds the fade to the
    // command it was made for.
    ACommand->SetSelected(true);
    M->BuildGroup(true, QStringLiteral("Volume auto-fade-down function (Grouping)"));
    InvalidateWaveTracks();
    return true;
}

bool TWaveSpurControl::DoActionForDevice(int AAddress) {
    if (AAddress == Address()) return true;
    TWaveMixer* M = WaveTrackMixer();
    // An action spreads to another address only if the mixer has both selected. The range is
    // tested before the mixer is asked about the foreign address.
    return M && AAddress >= 0 && AAddress < TWaveMixer::AddressCount && M->Selected(Address()) && M->Selected(AAddress);
}

// --- drag and drop -----------------------------------------------------------------------------------

bool TWaveSpurControl::DragOverEvent(const QPoint& Pos, TTrackDragState State) {
    // A drag the base accepts keeps its answer and gets no wave hint, because File then stays
    // empty.
    bool Accept = TCustomSubTracksSpurControl::DragOverEvent(Pos, State);
    if (!FMSControl || State == tdsDragLeave || FMSControl->SpurBearbeitungsModus() == SBM_Locked) return Accept;
    QString File;
    if (!Accept && FDropFromWaveEdit && !FDropFiles.isEmpty()) {
        // A drag out of a wave edit control is taken by its source; its file does not have to pass
        // the media-type test applied to other drags.
        File = FDropFiles.first();
        Accept = true;
    }
    if (!Accept) {
        File = WaveTrackDroppedFile(FDropFiles);
        Accept = !File.isEmpty();
    }
    if (!Accept || File.isEmpty()) return Accept;
    QString Hint;
    // The same search and tolerance as in DragDropEvent, so that the hint announces what the drop
    // will do, replace or insert.
    TWaveReferenceCommand* Reference =
        WaveReferenceNear(this, UsedCommandList(0, Address()), Pos.x(), WaveTrackDropTolerance);
    if (Reference)
        Hint = QStringLiteral("Replace @") + Services_PositionToTimeStr(Reference->StartZeit(), false) +
               QStringLiteral(": ") + Reference->CommandDescription(true) + QLatin1Char(' ') +
               Reference->WaveDateiName() + QStringLiteral(" with ") + File;
    else
        Hint = QStringLiteral("Insert: @") + Services_PositionToTimeStr(PixelToPosition(Pos.x(), true), false) +
               QStringLiteral(": ") + File;
    SetTrackHint(Hint);
    GlobalApplicationHintText(Hint, false, QStringLiteral("Wave-track[%1]").arg(Address()));
    return Accept;
}

void TWaveSpurControl::DragDropEvent(const QPoint& Pos) {
    TCustomSubTracksSpurControl::DragDropEvent(Pos);
    TCommandListmanager* M = CommandListManager();
    if (!FMSControl || !M || FMSControl->SpurBearbeitungsModus() == SBM_Locked) return;
    M->UnSelectAll(nullptr);
    QString File;
    int64_t PlayFrom = 0;
    int64_t Length = 0;
    if (FDropFromWaveEdit && !FDropFiles.isEmpty()) {
        File = FDropFiles.first();
        // Equal start and stop mean that nothing was marked. Both values then stay 0, and a
        // reference whose file is replaced keeps its own start and length.
        if (FDropAreaStart != FDropAreaStop) {
            PlayFrom = WaveTrackSampleToPosition(FDropAreaStart);
            Length = WaveTrackSampleToPosition(FDropAreaStop - FDropAreaStart);
        }
    } else {
        File = WaveTrackDroppedFile(FDropFiles);
    }
    if (File.isEmpty()) return;
    const QString Track = QStringLiteral("Wave-track[%1]: Dropping audio-file[").arg(Address()) + File;
    QString Text;
    TWaveReferenceCommand* Reference =
        WaveReferenceNear(this, UsedCommandList(0, Address()), Pos.x(), WaveTrackDropTolerance);
    if (Reference) {
        // The file of the reference under the pointer is replaced; its place
        // stays.
        Reference->SetSelected(true);
        Text = Track + QStringLiteral("] over ") + Reference->CommandDescription(true);
        // Recorded while the reference still has its old file; after SetWaveDateiName the undo
        // would have nothing to go back to.
        WaveTrackUndo(FMSControl, Text, true, false);
        Reference->SetWaveDateiName(File);
        Reference->StreamingMediaDataObject()->CheckForUpdate();
        if (PlayFrom != 0) Reference->SetPlayFromPosition(PlayFrom);
        if (Length > 0) Reference->SetDauer(Length);
    } else {
        auto* W = new TWaveReferenceCommand(M);
        W->SetAddress(Address());
        W->SetStartZeit(PixelToPosition(Pos.x(), true));
        W->GetParentCommandList();
        W->SetSelected(true);
        W->SetWaveDateiName(File);
        W->StreamingMediaDataObject()->CheckForUpdate();
        // The whole file: the length of its first audio stream (none: 0).
        TQMX_MediaInformator* Info = W->StreamingMediaDataObject()->MediaInformator();
        const TQMX_MediaStreamInfos* Audio = Info ? Info->GetAudioStreamInfos(0) : nullptr;
        // The informator may be null and the stream too. A negative length is raised to 0.
        W->SetDauer(Audio ? std::max<int64_t>(0, Audio->FDuration) : 0);
        W->CheckRecalcCalulatedPositions(true, false);
        M->UpdateLists(false, false);
        Text = Track + QStringLiteral("] at position") + Services_PositionToTimeStr(W->StartZeit(), false);
        WaveTrackUndo(FMSControl, Text, true, true);
    }
    // The closing step serves both branches and comes after the last change to the command.
    WaveTrackUndo(FMSControl, Text, false, false);
    // The new or altered reference may now reach past the former end of the project.
    if (TMehrSpurProjekt* P = FMSControl->MehrSpurProjektPtr()) P->CheckProjectLength(false);
    InvalidateWaveTracks();
}

void TWaveSpurControl::dragEnterEvent(QDragEnterEvent* Event) {
    // A wave edit control's drag names its marked area as "start stop".
    FDropFromWaveEdit = false;
    // Cleared on entering, so that a drag which left without a drop cannot pass its area on to the
    // next one.
    FDropAreaStart = FDropAreaStop = 0;
    if (const QMimeData* Data = Event->mimeData(); Data && Data->hasFormat(TWaveEditControl::WaveAreaMimeType)) {
        const QList<QByteArray> Parts = Data->data(TWaveEditControl::WaveAreaMimeType).trimmed().split(' ');
        bool StartOk = false;
        bool StopOk = false;
        const qlonglong Start = Parts.size() == 2 ? Parts[0].toLongLong(&StartOk) : 0;
        const qlonglong Stop = Parts.size() == 2 ? Parts[1].toLongLong(&StopOk) : 0;
        FDropFromWaveEdit = true;
        // "48000 96000" is taken as it stands. "96000 48000", a negative start or a missing number
        // fails, the area stays empty and the file is still accepted as a wave edit drag.
        if (StartOk && StopOk && 0 <= Start && Start <= Stop) {
            FDropAreaStart = Start;
            FDropAreaStop = Stop;
        } else {
            GlobalApplicationHintText(
                QStringLiteral("Wave-track[%1]: unreadable marked area in drag, whole file used").arg(Address()), true,
                QStringLiteral("Wave-track[%1]").arg(Address()));
        }
    }
    // The base handler comes last, so that whatever it triggers already finds this drag's source
    // and area set.
    TCustomSubTracksSpurControl::dragEnterEvent(Event);
}

void TWaveSpurControl::dropEvent(QDropEvent* Event) {
    // The base handler carries out the drop with the area fields, so they may be cleared only
    // after it returns.
    TCustomSubTracksSpurControl::dropEvent(Event);
    FDropFromWaveEdit = false;
    FDropAreaStart = FDropAreaStop = 0;
}

// --- header ----------------------------------------------------------------------------------------------

void TWaveSpurControl::InputNewTrackName() {
    SelectTrackNameDLG().Execute(this);
    // The dialog's result is not looked at: the text the field shows afterwards is stored in the
    // mixer, from where DisplaySettings reads it back for the tracks of this address.
    if (TWaveMixer* M = WaveTrackMixer(); M && TrackNameField) M->SetNameForAddress(Address(), TrackNameField->text());
}

void TWaveSpurControl::PaintHeaderPanel(QPainter& Graphics) {
    // Not while a project loads: the lists may be half built.
    if (!GlobalMediaManager || !GlobalMediaManager->CommandListManager() || GlobalMediaManager->IsLoading()) return;
    // Qt does not support exceptions passing through its event handling, so an error in painting
    // is reported as a hint and goes no further.
    try {
        TCustomSubTracksSpurControl::PaintHeaderPanel(Graphics);
    } catch (const std::exception& E) {
        GlobalApplicationHintText(
            QStringLiteral("TWaveSpurControl.PaintHeaderPanel exception: ") + QString::fromUtf8(E.what()), true,
            QStringLiteral("Global"));
    }
}

// --- level meters ----------------------------------------------------------------------------------------

bool TWaveSpurControl::UpdateLevelMeters(int64_t ActualPlayPosition) {
    TWaveMixer* M = WaveTrackMixer();
    // Without a mixer or meters there is nothing left to move, so the answer is at rest.
    if (!M || !FMultiAudioSamplePeakDataViewer) return true;
    for (int p = 0; p < TFrame_MultiAudioSamplePeakDataViewer::ViewerCount; ++p) {
        // One meter per player p, fed from the peak set of this address. The set may be missing,
        // and its own format, not the mixer's output, gives the number of channels.
        TWavePeakDataSet* Set = M->PeakDataPTRForAddress(Address(), p);
        const bool InUse = Set && Set->IsInUse();
        if (InUse) {
            TSample64 Peak{};
            M->GetPeakValues(Peak, p, Set);
            FMultiAudioSamplePeakDataViewer->GetViewer(p)->Ausschlag(Peak, Set->Settings()->WaveFormat.Format.nChannels,
                                                                     ActualPlayPosition);
        } else if (TFrame_AudioSamplePeakDataViewer* Viewer = FMultiAudioSamplePeakDataViewer->MadeViewer(p)) {
            Viewer->Ausschlag_Null();
        }
        FMultiAudioSamplePeakDataViewer->UpdateViewerVisibility(p, InUse);
    }
    FMultiAudioSamplePeakDataViewer->UpdateVisibility();
    return FMultiAudioSamplePeakDataViewer->AtRest();
}

bool UpdateWaveTrackLevelMeters(TMehrSpurControl* Control, int64_t ActualPlayPosition) {
    if (!Control) return true;
    bool AtRest = true;
    // The meter call stands left of the && on purpose: the other way round, the first track still
    // moving would keep all later tracks from being updated. Tracks not visible are passed over
    // and do not hold up the rest.
    for (int i = 0; i < Control->TrackCount(); ++i)
        if (auto* T = dynamic_cast<TWaveSpurControl*>(Control->GetTrackCtrl(i)); T && T->IsTrackVisible())
            AtRest = T->UpdateLevelMeters(ActualPlayPosition) && AtRest;
    return AtRest;
}

bool UpdateMasterLevelMeters(TMehrSpurControl* Control, int64_t ActualPlayPosition) {
    // Null if the control has no such widget or one of another type; the master meters then count
    // as at rest.
    auto* Meters =
        Control ? dynamic_cast<TFrame_MultiAudioSamplePeakDataViewer*>(Control->MainWaveAussteuerung()) : nullptr;
    TWaveMixer* M = WaveTrackMixer();
    if (!Meters || !M) return true;
    const int Channels = M->WaveFormatEx().Format.nChannels;
    for (int p = 0; p < TFrame_MultiAudioSamplePeakDataViewer::ViewerCount; ++p) {
        // Player 0 keeps its meter even when unused; further players show one only while they are
        // in use.
        const bool Active = p == 0 || M->IsUsedWavePlayer(p, false, false);
        if (Active) {
            TFrame_AudioSamplePeakDataViewer* Viewer = Meters->GetViewer(p);
            // Stopped, the player answers zeros: the bars fall back.
            TSample64 Peak{};
            M->GetPeakValues(Peak, p, nullptr);
            Viewer->Ausschlag(Peak, Channels, ActualPlayPosition);
            TXAudio2WavePlayer* Player = M->WavePlayer(p);
            const QString Hint = Player ? Player->Actual_DevDescr() : QString();
            // The tool tip is written only on change, as this runs with every meter update.
            if (Viewer->toolTip() != Hint) Viewer->setToolTip(Hint);
        } else if (TFrame_AudioSamplePeakDataViewer* Viewer = Meters->MadeViewer(p)) {
            Viewer->Ausschlag_Null();
        }
        Meters->UpdateViewerVisibility(p, Active);
    }
    Meters->UpdateVisibility();
    return Meters->AtRest();
}

bool TLevelMetersIdleGate::Due(TMehrSpurControl* Control) {
    TWaveMixer* M = WaveTrackMixer();
    // The mixer answers peaks only while it is set to play and plays.
    if (M && (M->Status_Set() == msPlaying || M->Status_Wanted() == msPlaying)) {
        // Forgetting the stamp makes the first call after playback count as changed, so that the
        // bars get the chance to fall back.
        FStamped = false;
        return true;
    }
    // Everything the meters show while no audio runs.
    uint64_t Stamp = 1469598103934665603ull;
    // Each value is folded into the stamp so far, so the order counts as well as the values. The
    // unsigned multiplication wraps on overflow, which is well defined.
    const auto Mix = [&Stamp](uint64_t Value) { Stamp = (Stamp ^ Value) * 1099511628211ull; };
    Mix(uint64_t(reinterpret_cast<uintptr_t>(Control)));
    Mix(uint64_t(reinterpret_cast<uintptr_t>(M)));
    if (M)
        for (int p = 1; p < TFrame_MultiAudioSamplePeakDataViewer::ViewerCount; ++p)
            Mix(M->IsUsedWavePlayer(p, false, false) ? 1 : 0);
    if (Control) {
        // Track count, identity and visibility all enter, so adding, removing, swapping or hiding
        // a track makes the next update due.
        Mix(uint64_t(Control->TrackCount()));
        for (int i = 0; i < Control->TrackCount(); ++i) {
            TCustomSpurControl* T = Control->GetTrackCtrl(i);
            Mix(uint64_t(reinterpret_cast<uintptr_t>(T)));
            Mix(T && T->IsTrackVisible() ? 1 : 0);
        }
    }
    // After playback the first call stores the stamp and answers true. The next one finds it
    // unchanged, but skips only if FAtRest says the bars have come down; otherwise updates go on.
    const bool Unchanged = FStamped && Stamp == FStamp;
    FStamped = true;
    FStamp = Stamp;
    if (Unchanged && FAtRest) {
        ++FSkipped;
        return false;
    }
    return true;
}

QWidget* CreateBumperLevelMeter(QWidget* Bumper) {
    // The bumper is the Qt parent and deletes the meters with itself. They stay hidden until
    // UpdateMasterLevelMeters decides on their visibility.
    auto* Meters = new TFrame_MultiAudioSamplePeakDataViewer(Bumper);
    Meters->setObjectName(QStringLiteral("MainWaveAussteuerung"));
    Meters->hide();
    return Meters;
}
