#include "audio/forms/Wave_SpurControl.h"

#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/SchiebeRegler_Component.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

TWaveMixer* WaveTrackMixer() { return TWaveMixer::GlobalWaveMixer.load(); }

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
        G.drawArc(QRectF(6, 3, 6, 6), -60 * 16, 120 * 16);
    }
    return QIcon(P);
}

}  // namespace

// --- class -------------------------------------------------------------------------

const TClassRef& TWaveSpurControlClass::ClassRef() const { return TWaveSpurControl_ClassRef; }
int TWaveSpurControlClass::MaxAddress() const { return WaveCommand_MAXAddress; }
TCustomSpurControl* TWaveSpurControlClass::Create(TSpurPanel* Owner) const { return new TWaveSpurControl(Owner); }

const TWaveSpurControlClass& WaveSpurControlClass() {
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

    MuteButton = new QToolButton(HeaderPanel);
    MuteButton->setAutoRaise(true);
    MuteButton->setGeometry(AddressField->x() + AddressField->width() + 1, 0, 20, 16);
    MuteButton->setToolTip(QStringLiteral("Mute this track"));
    MuteButton->setIcon(WaveMuteGlyph(false));
    QObject::connect(MuteButton, &QToolButton::clicked, this, [this] { MuteButtonClick(GlobalGetTickCount()); });
    MuteButton->show();

    VolumeRegler = new TVolumeRegler(HeaderPanel);
    VolumeRegler->SetMinValue(0);
    VolumeRegler->SetMaxValue(200);
    VolumeRegler->SetZuzezuvoValue(100);
    VolumeRegler->UpdateValue(100);
    VolumeRegler->setGeometry(1, 17, std::max(10, HeaderPanel->width() - 4), 8);
    VolumeRegler->OnValueChanged = [this](QObject*, bool) { VolumeReglerValueChanged(); };
    VolumeRegler->show();
    DisplaySettings();
}

std::vector<const TCustomCommandClass*> TWaveSpurControl::SubTrackOrderList() {
    return {nullptr, &TWaveReferenceCommand::Class(), &TWaveVolumeCommand::Class()};
}

// --- the mixer's state of the address --------------------------------------------------

void TWaveSpurControl::SetTrackSelected(bool Value) {
    if (TWaveMixer* M = WaveTrackMixer()) M->SetSelected(Address(), Value);
    TCustomSubTracksSpurControl::SetTrackSelected(Value);
}

bool TWaveSpurControl::GetTrackSelected() {
    if (TWaveMixer* M = WaveTrackMixer()) {
        const bool Mixer = M->Selected(Address());
        if (Mixer != FTrackSelected) SetTrackSelected(Mixer);
    }
    return FTrackSelected;
}

void TWaveSpurControl::Enable_Track(bool Value) {
    if (TWaveMixer* M = WaveTrackMixer()) M->SetMutedForAddress(Address(), !Value);
}

bool TWaveSpurControl::GetTrackEnabled() {
    TWaveMixer* M = WaveTrackMixer();
    return !M || !M->MutedForAddress(Address());
}

void TWaveSpurControl::DisplaySettings() {
    TCustomSubTracksSpurControl::DisplaySettings();
    TWaveMixer* M = WaveTrackMixer();
    if (!M) return;
    const QString Name = M->NameForAddress(Address());
    if (TrackNameField && TrackNameField->text().compare(Name, Qt::CaseInsensitive) != 0) {
        TrackNameField->setText(Name);
        HeaderPanel->setToolTip(Name + QLatin1Char(' ') + QString::number(Address()));
    }
    const bool Muted = M->MutedForAddress(Address());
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
    if (!MuteButton || !VolumeRegler) return;
    const int W = HeaderPanel->width();
    if (TrackNameField) {
        const int Left = MuteButton->x() + MuteButton->width() + 1;
        TrackNameField->setGeometry(Left, TrackNameField->y(), std::max(0, W - Left - 2), TrackNameField->height());
    }
    VolumeRegler->setGeometry(VolumeRegler->x(), VolumeRegler->y(), std::max(0, W - VolumeRegler->x()), 8);
}

// --- command lists ---------------------------------------------------------------------

TCommandList* TWaveSpurControl::UsedCommandList(int Index, int AAddress) {
    TCustomCommandListmanager* M = CommandListManager();
    if (!M) return nullptr;
    if (Index == 0) return M->GetCommandList(TWaveReferenceCommand::Class(), AAddress, true);
    if (Index == 1) return M->GetCommandList(TWaveVolumeCommand::Class(), AAddress, true);
    return nullptr;
}

bool TWaveSpurControl::GetCommandInForceAtPlayPosition(TCustomCommand*& Command, const TCustomCommandClass* Class) {
    Command = nullptr;
    if (Class != &TWaveVolumeCommand::Class() || !GlobalMediaManager) return false;
    TCommandList* L = UsedCommandList(1, Address());
    if (!L) return false;
    const int I = L->IndexOfLastCommandInPosition(GlobalMediaManager->PlayPosition(), -1);
    Command = I >= 0 ? L->GetCommand(I) : nullptr;
    return Command != nullptr;
}

bool TWaveSpurControl::Used_Num_Values_For_SubTrackCommandClass(int& Count, const TCustomCommandClass* Class) {
    TWaveMixer* M = WaveTrackMixer();
    Count = (Class == &TWaveVolumeCommand::Class() && M) ? M->Channels() : 0;
    return Count > 0;
}

QString TWaveSpurControl::Used_Value_Name_For_SubTrackCommandClass(int Index, const TCustomCommandClass* Class) {
    TWaveMixer* M = WaveTrackMixer();
    if (Class != &TWaveVolumeCommand::Class() || !M || Index < 0 || Index >= M->Channels()) return {};
    return M->ChannelDescription(Index, true);
}

// --- header handlers ------------------------------------------------------------------------

std::vector<TWaveSpurControl*> TWaveSpurControl::AllWaveTracks() {
    std::vector<TWaveSpurControl*> R;
    if (!FMSControl) return {this};
    for (int i = 0; i < FMSControl->TrackCount(); ++i)
        if (auto* T = dynamic_cast<TWaveSpurControl*>(FMSControl->GetTrackCtrl(i))) R.push_back(T);
    return R;
}

std::vector<TWaveSpurControl*> TWaveSpurControl::AffectedTracks() {
    const bool Selected = GetTrackSelected();
    std::vector<TWaveSpurControl*> R;
    for (TWaveSpurControl* T : AllWaveTracks())
        if (T->Address() == Address() || (Selected && T->GetTrackSelected())) R.push_back(T);
    return R;
}

void TWaveSpurControl::MuteButtonClick(int64_t Now) {
    TWaveMixer* M = WaveTrackMixer();
    if (!M) return;
    if (Now < MausClickTime) {
        // Double click: this address alone keeps what the first click gave
        // it; every other address gets the opposite.
        const bool Muted = M->MutedForAddress(Address());
        for (int A = 0; A <= WaveCommand_MAXAddress; ++A) M->SetMutedForAddress(A, !Muted);
        M->SetMutedForAddress(Address(), Muted);
    } else {
        const bool Muted = M->MutedForAddress(Address());
        for (TWaveSpurControl* T : AffectedTracks()) M->SetMutedForAddress(T->Address(), !Muted);
    }
    MausClickTime = Now + MuteDoubleClickMS;
    for (TWaveSpurControl* T : AllWaveTracks()) {
        T->DisplaySettings();
        T->Invalidate();
    }
}

void TWaveSpurControl::VolumeReglerValueChanged() {
    TWaveMixer* M = WaveTrackMixer();
    if (!M) return;
    const int Percent = VolumeRegler->Value();
    for (TWaveSpurControl* T : AffectedTracks()) {
        M->SetVolumeForAddress(T->Address(), PercentToVolume(Percent));
        if (T != this) T->VolumeRegler->UpdateValue(Percent);
    }
}
