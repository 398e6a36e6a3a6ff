/*
 * Lays out, paints and edits a track that is divided into rows, one row for each command class.
 * TSubTrackSettings holds the rows; most methods reach it through SubTrackSettings(), which first
 * fits the rows to the track's current height, while Settings() skips that step and serves the
 * layout pass itself. Painting, header hints and hit tests read row tops, heights and channel
 * counts from it. A mouse press in insert mode runs from CalcMehrSpurModus through
 * CreateSubtrackCommand, which handles access, nesting and undo, to CreateOneSubtrackCommand,
 * which builds and fills the command.
 */
#include "timeline/forms/CustomSubTracks_SpurControl.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/forms/Global_Styles.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "timeline/EditModes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace {

// Bits tested against MausKeys, so they can be combined: left and right together give 3, which the
// insert mode does not accept as a plain left press.
constexpr int SubTrackKeyLeft = 1;
constexpr int SubTrackKeyRight = 2;
constexpr int SubTrackKeyCtrl = 8;
// The cursors of a created command: move it, or drag its duration.
constexpr int SubTrackCursorMoveCommand = 120;
constexpr int SubTrackCursorMoveDauer = 124;

// Nesting depth of CreateSubtrackCommand, shared by all tracks. Creating one command may create
// others, and only the call that raises this from 0 to 1 handles the busy cursor, the list update
// and the undo steps.
int g_createdSubtrackCommandLevel = 0;

void SubTrackLog(const QString& Text) { GlobalApplicationHintText(Text, true, SubTrackLogSource); }

// Guards the static_casts to TCustomSubTrackCommandClass further down. A null class gives false,
// so callers need no check of their own.
bool IsSubTrackCommandClass(const TCustomCommandClass* Class) {
    return Class && Class->InheritsFrom(TCustomSubTrackCommand::Class());
}

}  // namespace

// 0 while no command is being created, 1 inside an outermost creation, and higher inside nested
// ones.
int CreatedSubtrackCommandLevel() { return g_createdSubtrackCommandLevel; }

const TCustomSubTracksSpurControlClass& CustomSubTracksSpurControlClass() {
    static const TCustomSubTracksSpurControlClass Instance;
    return Instance;
}

// --- construction ---------------------------------------------------------------------

TCustomSubTracksSpurControl::TCustomSubTracksSpurControl(TSpurPanel* Owner) : TCustomSpurControl(Owner) {
    // The base constructor has already built AddressField and HeaderPanel; the button is placed
    // one pixel right of the address field, so the field's geometry must be settled before this.
    AddressField->show();
    AddressField->setToolTip(QStringLiteral("Address of displayed mirevo device"));
    EnabledButton = new QToolButton(HeaderPanel);
    EnabledButton->setObjectName(QStringLiteral("EnabledButton"));
    EnabledButton->setAutoRaise(true);
    EnabledButton->setGeometry(AddressField->x() + AddressField->width() + 1, 0, 20, 16);
    EnabledButton->setToolTip(QStringLiteral("Enable or disable this track"));
    QObject::connect(EnabledButton, &QToolButton::clicked, this, [this] { Swap_EnableAssignedDevice(); });
    EnabledButton->show();
    // Without mouse tracking Qt reports moves only while a button is held, and the hover highlight
    // and the row hints would not follow the mouse.
    HeaderPanel->setMouseTracking(true);
    HeaderPanel->installEventFilter(this);
    HeaderPanel->OnPaintHeaderPanel = [this](THeaderPanel*, QPainter& G) { PaintHeaderPanel(G); };
}

// The paint callback captures this object and the filter points to it. Both are detached here so
// that a header panel that is still alive does not call into a destroyed track.
TCustomSubTracksSpurControl::~TCustomSubTracksSpurControl() {
    if (HeaderPanel) {
        HeaderPanel->removeEventFilter(this);
        HeaderPanel->OnPaintHeaderPanel = nullptr;
    }
}

// Creates the settings on first use and sets the header's tooltip along with them. It does no
// layout, so Calculate_SubTrackSettings can call it without starting another pass.
TSubTrackSettings* TCustomSubTracksSpurControl::Settings() {
    if (!FSubTrackSettings) {
        FSubTrackSettings = std::make_unique<TSubTrackSettings>(this);
        HeaderPanel->setToolTip(SpurTypeDescription() + QStringLiteral("-track"));
        HeaderPanelHintText = HeaderPanel->toolTip();
    }
    return FSubTrackSettings.get();
}

// The usual way to the rows: brings them up to date with the track height first. The layout is
// skipped inside a running layout pass, which would otherwise call itself again, and between
// BeginUpdate and EndUpdate, while the rows are still changing.
TSubTrackSettings* TCustomSubTracksSpurControl::SubTrackSettings() {
    TSubTrackSettings* S = Settings();
    // A hidden track gets no resize events: the rows follow its height here.
    if (!FInLayoutPass && !S->InUpdate()) Calculate_SubTrackSettings(false, true);
    return S;
}

// Drops null entries from the order list, so a position in the result can be lower than the
// position in SubTrackOrderList. With a null at position 1, the class at position 2 moves to 1.
std::vector<const TCustomCommandClass*> TCustomSubTracksSpurControl::CommandClassList() {
    std::vector<const TCustomCommandClass*> Classes;
    for (const TCustomCommandClass* C : SubTrackOrderList())
        if (C) Classes.push_back(C);
    return Classes;
}

// --- visibility ---------------------------------------------------------------------------

bool TCustomSubTracksSpurControl::GetSubTrackVisible(int Index) { return SubTrackSettings()->SubTrackVisible(Index); }

void TCustomSubTracksSpurControl::SetSubTrackVisible(int Index, bool Value) {
    SubTrackSettings()->SetSubTrackVisible(Index, Value);
}

bool TCustomSubTracksSpurControl::GetSubTrackGroupVisible(int Index) {
    return SubTrackSettings()->SubTrackGroupVisibleI(Index);
}

// Ignores an index out of range and groups that are permanently visible. If this track is
// selected, the other selected tracks of its control class follow.
void TCustomSubTracksSpurControl::SetSubTrackGroupVisible(int Index, bool Value) {
    TSubTrackSettings* S = SubTrackSettings();
    if (Index < 0 || Index >= S->SubTrackGroupCount() || S->SubTrackGroupPermanentlyVisibleI(Index)) return;
    S->SetSubTrackGroupVisibleI(Index, Value);
    if (!TrackSelected() || !FMSControl) return;
    for (int i = 0; i < FMSControl->TrackCount(); ++i) {
        auto* Other = dynamic_cast<TCustomSubTracksSpurControl*>(FMSControl->GetTrackCtrl(i));
        // The change goes straight to the other track's settings and not through its
        // SetSubTrackGroupVisible, because that track is selected too and would pass the change
        // round again.
        if (Other && Other != this && Other->TrackSelected() && Other->SpurControlClass().Is(SpurControlClass()))
            Other->SubTrackSettings()->SetSubTrackGroupVisibleI(Index, Value);
    }
}

void TCustomSubTracksSpurControl::SubtrackArrangement_All(bool FitHeight) {
    SubTrackSettings()->ShowAllSubTracks(FitHeight);
}

// --- layout ---------------------------------------------------------------------------------

void TCustomSubTracksSpurControl::Calculate_SubTrackSettings(bool UpdateAnyway, bool FitSubtracksToTrackHeight) {
    TSubTrackSettings* S = Settings();
    // An unchanged height counts as a finished layout, which keeps the frequent calls from
    // SubTrackSettings() cheap. After a change to the rows themselves the height may be the same,
    // so such callers must pass UpdateAnyway.
    if (!UpdateAnyway && height() == Merker_SubtrackSettings_Height_Total) return;
    // Recorded before the layout runs, so a repeated call at this height returns early.
    Merker_SubtrackSettings_Height_Total = height();
    FInLayoutPass = true;
    // The flag is cleared on every way out, exceptions included. If it stayed set,
    // SubTrackSettings() would no longer follow the track height.
    const auto Done = qScopeGuard([this] { FInLayoutPass = false; });
    if (S->SubTracks_Total() > 0 && S->SubTracks_Visible() > 0 && !S->InUpdate()) {
        if (FitSubtracksToTrackHeight)
            S->SetHeight_Total(height());
        else
            S->AdjustSpurHeightToTotalHeight();
    }
    // Only a forced pass repaints here, and not while exclusive command access is active.
    if (UpdateAnyway && !ExclusiveCommandAccessCounter_IsActive()) Invalidate();
}

void TCustomSubTracksSpurControl::RecalcLayout() { Calculate_SubTrackSettings(false, true); }

void TCustomSubTracksSpurControl::resizeEvent(QResizeEvent* Event) {
    TCustomSpurControl::resizeEvent(Event);
    RecalcLayout();
}

void TCustomSubTracksSpurControl::HeaderPanelResized() {
    TCustomSpurControl::HeaderPanelResized();
    CalcSubTrackInfoSectionXPos();
}

// The captions start at two thirds of the header width, at most at 256, but never left of the
// enable button's right edge. A width of 300 gives 200, a width of 600 gives 256 instead of 400.
void TCustomSubTracksSpurControl::CalcSubTrackInfoSectionXPos() {
    const int W = HeaderPanel->width();
    SubTrackInfoSectionXPos =
        std::max(std::min(W - W / 3, 256), EnabledButton ? EnabledButton->x() + EnabledButton->width() : 0);
}

// With fewer than two visible rows the fixed track height is used; otherwise the settings work out
// the track height from the share for a row. For pth_Big that means 64 for a single row, or
// CalcNewTrackHeight(40) for several.
int TCustomSubTracksSpurControl::PredefinedTrackHeight(TPredefinedTrackHeight Value) const {
    int TrackHeight = 16;
    float ShareHeight = 13;
    switch (Value) {
        case pth_Minimum:
            break;
        case pth_Zuzezuvo:
            TrackHeight = 32;
            ShareHeight = 25;
            break;
        case pth_Big:
            TrackHeight = 64;
            ShareHeight = 40;
            break;
        default:
            return 16;
    }
    // The cast is needed because SubTrackSettings() may create the settings and lay out the rows,
    // although this method only asks for a number.
    auto* Self = const_cast<TCustomSubTracksSpurControl*>(this);
    TSubTrackSettings* S = Self->SubTrackSettings();
    if (S->SubTracks_Visible() < 2) return TrackHeight;
    return S->CalcNewTrackHeight(ShareHeight);
}

// --- project file ------------------------------------------------------------------------------

void TCustomSubTracksSpurControl::WriteData(TSectionItemDatei& File, const QString& Section) {
    TCustomSpurControl::WriteData(File, Section);
    TSubTrackSettings* S = SubTrackSettings();
    // The keys carry the row number, as in Visible0 and ChannelCount0, and LoadData reads them
    // back by the same number. Changing the order of the rows would therefore give stored values
    // to different rows.
    for (int i = 0; i < S->SubTracks_Total(); ++i) {
        File.WriteBoolean(Section, QStringLiteral("Visible") + QString::number(i), S->SubTrackVisible(i));
        File.WriteInteger(Section, QStringLiteral("ChannelCount") + QString::number(i), S->SubTrackChannelCount(i));
    }
}

void TCustomSubTracksSpurControl::LoadData(TSectionItemDatei& File, const QString& Section) {
    TCustomSpurControl::LoadData(File, Section);
    TSubTrackSettings* S = SubTrackSettings();
    // Holds back the layout while the rows change one by one; EndUpdate closes the bracket after
    // the loop.
    S->BeginUpdate();
    // A permanently visible row stays visible whatever the file says.
    for (int i = 0; i < S->SubTracks_Total(); ++i) {
        S->SetSubTrackVisible(
            i, File.ReadBoolean(Section, QStringLiteral("Visible") + QString::number(i), S->SubTrackVisible(i)));
        // The present count is handed in as the default for a missing key.
        const int Read =
            File.ReadInteger(Section, QStringLiteral("ChannelCount") + QString::number(i), S->SubTrackChannelCount(i));
        const TCustomCommandClass* C = S->SubTrackCommandClass(i);
        // A class without a highest channel has no limit.
        const int Max = C && C->Num_Channels_MAX() > 0 ? C->Num_Channels_MAX() : Read;
        // A stored count of 20 becomes 16 for a class with a highest count of 16, stays 20 for a
        // class without a limit, and becomes 0 for a class that does not use channels or for a row
        // without a class.
        S->SetSubTrackChannelCount(i, C && C->UsesChannels() ? std::min(Max, Read) : 0);
    }
    S->EndUpdate(true);
    // Forced, because the height can be the same as before loading while the visible rows and
    // channel counts differ.
    Calculate_SubTrackSettings(true, true);
}

// --- command lists ---------------------------------------------------------------------------------

int TCustomSubTracksSpurControl::UsedCommandListCount() { return int(CommandClassList().size()); }

// Index counts the entries of CommandClassList, not the rows. An index out of range gives null,
// and callers must also expect null from GetCommandList, as SubTrackInfoHint does.
TCommandList* TCustomSubTracksSpurControl::UsedCommandList(int Index, int AAddress) {
    const std::vector<const TCustomCommandClass*> Classes = CommandClassList();
    if (Index < 0 || Index >= int(Classes.size()) || !Classes[Index]) return nullptr;
    return GetCommandList(*Classes[Index], AAddress, false);
}

// Asks the lists in class order and stops at the first hit, so where commands of two classes
// overlap the earlier class wins. Null means no hit, but also that access to the commands was not
// granted.
TCustomCommand* TCustomSubTracksSpurControl::FindAnyCommandAtPos(const QPoint& Point) {
    TCommandListmanager* M = CommandListManager();
    if (!M) return nullptr;
    const TCommandAccess Access(M, false, 0);
    if (!Access.Granted()) return nullptr;
    TCustomCommand* Found = nullptr;
    const int N = UsedCommandListCount();
    for (int i = 0; i < N && !Found; ++i) Found = FindCommandAtPos(UsedCommandList(i, Address()), Point, 10);
    return Found;
}

// --- geometry ----------------------------------------------------------------------------------------

TSubTrackRowGeometry TCustomSubTracksSpurControl::CalcCommandYPosVars(int SubTrack, int Channel) {
    TSubTrackSettings* S = SubTrackSettings();
    TSubTrackRowGeometry R;
    R.Top = S->SubTrackY(SubTrack) + 1;
    R.Bottom = S->SubTrackYBottom(SubTrack);
    R.Height = R.Bottom - R.Top;
    const int N = S->SubTrackChannelCount(SubTrack);
    if (Channel >= 0 && Channel < N) {
        // Bottom must be computed before Top, since both start from the row's own Top and Height.
        // With Top 1, Height 40 and 4 channels, channel 1 gets Bottom 1 + 20 - 1 = 20 and Top 1 +
        // 10 = 11, so Height becomes 9.
        R.Bottom = R.Top + int(double(Channel + 1) / N * R.Height) - 1;
        R.Top = R.Top + int(double(Channel) / N * R.Height);
        R.Height = R.Bottom - R.Top;
    }
    // A ninth of the height, but at least one pixel on each side: a height of 9 insets by 1, a
    // height of 40 by 4.
    const int Inset = std::max(R.Height / 9, 1);
    R.InnerTop = R.Top + Inset;
    R.InnerBottom = R.Bottom - Inset;
    return R;
}

int TCustomSubTracksSpurControl::SubTrackCount() { return SubTrackSettings()->SubTracks_Total(); }
bool TCustomSubTracksSpurControl::SubTrackVisible(int SubTrack) {
    return SubTrackSettings()->SubTrackVisible(SubTrack);
}
bool TCustomSubTracksSpurControl::SubTrackFixedHeight(int SubTrack) {
    return SubTrackSettings()->SubTrackFixedHeight(SubTrack);
}
int TCustomSubTracksSpurControl::SubTrackY(int SubTrack) { return SubTrackSettings()->SubTrackY(SubTrack); }
int TCustomSubTracksSpurControl::SubTrackHeight(int SubTrack) { return SubTrackSettings()->SubTrackHeight(SubTrack); }
int TCustomSubTracksSpurControl::SubTrackBottom(int SubTrack) { return SubTrackSettings()->SubTrackYBottom(SubTrack); }
int TCustomSubTracksSpurControl::SubTrackChannelCount(int SubTrack) {
    return SubTrackSettings()->SubTrackChannelCount(SubTrack);
}

// The update bracket makes the settings apply the new count as one change.
// CreateOneSubtrackCommand uses this to add a channel row while inserting.
void TCustomSubTracksSpurControl::SetSubTrackChannelCount(int SubTrack, int Count) {
    TSubTrackSettings* S = SubTrackSettings();
    S->BeginUpdate();
    S->SetSubTrackChannelCount(SubTrack, Count);
    S->EndUpdate(true);
}

int TCustomSubTracksSpurControl::CalcChannelNrForSubtrackNrAtY(int Y, int SubTrack, int Default) {
    return SubTrackSettings()->CalcChannelNrForSubtrackNrAtY(Y, SubTrack, Default);
}

// Makes a row visible together with its theme group, if it has one. An unknown row is ignored.
void TCustomSubTracksSpurControl::ShowSubTrackGroupOfSubTrack(int SubTrack) {
    TSubTrackSettings* S = SubTrackSettings();
    const TSubTrackData* D = S->SubtrackData(SubTrack);
    if (!D) return;
    // Group IDs start at 1 and group indexes at 0, so ID 3 is index 2. An ID of 0 means the row
    // belongs to no group and is shown alone.
    if (D->SubTrackThemeGroupID > 0) {
        S->SetSubTrackGroupVisibleI(D->SubTrackThemeGroupID - 1, true);
    } else {
        S->BeginUpdate();
        S->SetSubTrackVisible(SubTrack, true);
        S->EndUpdate(true);
    }
}

void TCustomSubTracksSpurControl::BeginSubTrackUpdate() { SubTrackSettings()->BeginUpdate(); }
void TCustomSubTracksSpurControl::EndSubTrackUpdate(bool FitTrackHeight) {
    SubTrackSettings()->EndUpdate(FitTrackHeight);
}

void TCustomSubTracksSpurControl::InvalidateTrackAndHeader() {
    Invalidate();
    HeaderPanel->update();
}

void TCustomSubTracksSpurControl::InvalidateSubTrackTrack() {
    // The background bands follow the rows.
    SubTrackBackgroundChanged();
    InvalidateTrackAndHeader();
}

// Only marks the cached backgrounds of track and header as outdated. Nothing is repainted until
// the caller invalidates, as InvalidateSubTrackTrack does.
void TCustomSubTracksSpurControl::SubTrackBackgroundChanged() {
    NeedsRebuildTrackBackground = true;
    NeedsRebuildHeaderPanelBackground = true;
}

void TCustomSubTracksSpurControl::SetTrackHint(const QString& Hint) {
    TheHint = Hint;
    setToolTip(Hint);
}

QColor TCustomSubTracksSpurControl::CommandColor(TSubTrackCommandColor Which) {
    switch (Which) {
        case stcSelected_Normal:
            return ToQColor(ThemeColor_CmdColor_Selected_Normal);
        case stcSelected_DurationZero:
            return ToQColor(ThemeColor_CmdColor_Selected_DurationZero);
        default:
            return ToQColor(ThemeColor_CmdColor_UnSelected);
    }
}

// Falls back to 9 by 9 pixels while the handle bitmap is not loaded or is empty, so callers get a
// usable size in either case.
QSize TCustomSubTracksSpurControl::AnfasserSize() {
    return BitmapAnfasserNormal && !BitmapAnfasserNormal->isNull() ? BitmapAnfasserNormal->size() : QSize(9, 9);
}

void TCustomSubTracksSpurControl::DrawAnfasser(QPainter& Graphics, const QRect& Rect, bool PerValue) {
    ::DrawAnfasser(Graphics, Rect, PerValue ? BitmapAnfasserVolumePoint.get() : nullptr, nullptr);
}

// --- painting ---------------------------------------------------------------------------------------------

void TCustomSubTracksSpurControl::NeuZeichnen(int64_t X1, int64_t X2, int Y1, int Y2) {
    TCustomSpurControl::NeuZeichnen(X1, X2, Y1, Y2);
}

// Limits the repaint to the row of the given class. A null class, a class that is no sub-track
// class or one without a valid row repaints the full height, as does a class that paints on the
// full track height.
void TCustomSubTracksSpurControl::NeuZeichnen(int64_t X1, int64_t X2, const TCustomCommandClass* CommandClass) {
    TSubTrackSettings* S = SubTrackSettings();
    int Top = 0;
    int Bottom = height();
    const int Nr = CommandClass ? CommandClass->SubTrackNr() : -1;
    if (IsSubTrackCommandClass(CommandClass) && Nr >= 0 && Nr < S->SubTracks_Total()) {
        const auto* Sub = static_cast<const TCustomSubTrackCommandClass*>(CommandClass);
        // For a hidden row the strip of row 0 is repainted instead.
        if (!S->SubTrackVisible(Nr)) {
            Top = S->SubTrackY(0);
            Bottom = S->SubTrackYBottom(0);
        } else if (!Sub->PaintsOnFullTrackHeight()) {
            // One pixel more on each side takes in the lines at the row's edges: a row from 20 to
            // 40 repaints 19 to 41.
            Top = S->SubTrackY(Nr) - 1;
            Bottom = S->SubTrackYBottom(Nr) + 1;
        }
    }
    TCustomSpurControl::NeuZeichnen(X1, X2, std::max(Top, 0), std::max(Bottom, 1));
}

void TCustomSubTracksSpurControl::PaintContents(QPainter& Graphics) {
    try {
        // The visible range is widened by one pixel on each side, so that commands touching the
        // edge of the clip are painted too.
        ClipLeftPos = PixelToPosition(SpurClipRect.left() - 1, true);
        ClipRightPos = PixelToPosition(SpurClipRect.right() + 1, true);
        const int N = UsedCommandListCount();
        for (int i = 0; i < N; ++i)
            PaintCommandList(UsedCommandList(i, Address()), ClipLeftPos, ClipRightPos, Graphics, false);
        // Drawn after the commands, so the row lines lie on top of them.
        PaintSubTrackLines(Graphics, SpurClipRect.left(), SpurClipRect.right() + 1);
    } catch (const std::exception& E) {
        // A failing command paint is logged and ends this paint; the exception does not travel on
        // into the caller's paint code.
        SubTrackLog(QStringLiteral("TCustomSubTracksSpurControl.PaintContents exception: ") +
                    QString::fromUtf8(E.what()));
    }
}

// Draws the lines between rows and between the channels of a row. The track and the header panel
// share it with different X ranges, so the lines meet across both.
void TCustomSubTracksSpurControl::PaintSubTrackLines(QPainter& Graphics, int FromX, int ToX) {
    TSubTrackSettings* S = SubTrackSettings();
    if (!(S->Height_SubTrack() > 4)) return;
    EnsureTrackImages();
    Graphics.save();
    if (SubtrackLinePen) Graphics.setPen(*SubtrackLinePen);
    // Starts as true so that the first visible row gets no line at its top edge. A row below one
    // of fixed height gets none either.
    bool PreviousFixed = true;
    for (int i = 0; i < S->SubTracks_Total(); ++i) {
        if (!S->SubTrackVisible(i)) continue;
        const int Top = S->SubTrackY(i);
        if (!PreviousFixed) DrawRowLine(Graphics, FromX, ToX, Top);
        const int N = S->SubTrackChannelCount(i);
        const int H = S->SubTrackHeight(i);
        for (int c = 1; c < N; ++c) {
            // Multiplying before dividing spreads the rounding over the row. A height of 50 with 4
            // channels puts the lines at Top + 11, Top + 24 and Top + 36.
            const int Y = Top + int(double(H) * c / N) - 1;
            DrawRowLine(Graphics, FromX, ToX, Y);
        }
        PreviousFixed = S->SubTrackFixedHeight(i);
    }
    Graphics.restore();
}

// Paints the background as bands, where a band gathers consecutive rows down to the end of a theme
// group or to a row of fixed height.
void TCustomSubTracksSpurControl::PaintTrackBackground(QPainter& Graphics, int X1, int X2, TBackgroundType Type,
                                                       int Mode) {
    TSubTrackSettings* S = SubTrackSettings();
    EnsureTrackImages();
    const int ClientBottom = height();
    int BandTop = 0;
    bool First = true;
    for (int i = 0; i < S->SubTracks_Total(); ++i) {
        const TSubTrackData* D = S->SubtrackData(i);
        // A row that ends no band paints nothing itself; its area is covered when the band's last
        // row is reached, because BandTop stays where it is.
        if (!D->SubTrackThemeGroupEnd && !D->FixedHeight) continue;
        int Bottom = S->SubTrackYBottom(i);
        // Skips rows that add no height below the last band.
        if (Bottom <= BandTop) continue;
        const QImage* TopImage =
            First ? (Mode == 2 || Mode == 3 ? TrackTopStripSelectedImage.get() : TrackTopStripImage.get())
                  : TrackShadeDownImage.get();
        const QImage* BottomImage = nullptr;
        if (!D->FixedHeight) {
            // A band that ends within two pixels of the track's bottom is stretched to it and gets
            // the closing strip. In a track of height 100, a band ending at 98 is drawn to 100,
            // while one ending at 97 gets the shade that leads to the next band.
            if (Bottom < ClientBottom - 2) {
                BottomImage = TrackShadeUpImage.get();
            } else {
                BottomImage = TrackBottomStripImage.get();
                Bottom = std::max(ClientBottom, Bottom);
            }
        }
        const QImage* Body = TrackBackgroundImages[Mode == 2 ? bktSelected : Type].get();
        DrawGPImageIntoRect(Graphics, Body, X1, BandTop, X2, Bottom);
        // The two-pixel strips go over the body, so the body must be drawn first.
        DrawGPImageIntoRect(Graphics, TopImage, X1, BandTop, X2, BandTop + 2);
        if (BottomImage) DrawGPImageIntoRect(Graphics, BottomImage, X1, Bottom - 2, X2, Bottom);
        BandTop = Bottom;
        First = false;
    }
    // No band was drawn, for instance because there are no rows, so the plain track background is
    // used.
    if (First) TCustomSpurControl::PaintTrackBackground(Graphics, X1, X2, Type, Mode);
}

// Writes the row, channel or value captions into the header, right of SubTrackInfoSectionXPos. The
// caption whose band holds the mouse is drawn in the large font and the highlight colour.
void TCustomSubTracksSpurControl::PaintHeaderPanel(QPainter& Graphics) {
    try {
        TSubTrackSettings* S = SubTrackSettings();
        if (!(S->Height_SubTrack() > 4)) return;
        PaintSubTrackLines(Graphics, SubTrackInfoSectionXPos, HeaderPanel->width());
        // The fonts are made on demand. If they are still missing afterwards, the captions are
        // left out and only the lines appear.
        if (!HeaderFontSmall || !HeaderFontLarge) UpdateDGIPFonts();
        if (!HeaderFontSmall || !HeaderFontLarge) return;
        const int FontHeight = QFontMetrics(*HeaderFontSmall).height();
        const int X = SubTrackInfoSectionXPos + 2;
        const bool MouseHere = FHeaderMouseInside;
        const int MY = FHeaderMouse.y();
        // The captions' text layouts are kept: a paint only places them. A
        // caption's baseline lies the font's whole-pixel ascent below its top.
        const int Ascent[2] = {QFontMetrics(*HeaderFontSmall).ascent(), QFontMetrics(*HeaderFontLarge).ascent()};
        const qreal LayoutAscent[2] = {QFontMetricsF(*HeaderFontSmall).ascent(),
                                       QFontMetricsF(*HeaderFontLarge).ascent()};
        // A caption drawn outside the panel shows nothing: the lines below the
        // panel's bottom (a track far lower than its sub-tracks) are not laid out.
        const int LabelHeight = QFontMetrics(*HeaderFontLarge).height();
        const int PanelHeight = HeaderPanel->height();
        // Leaves a margin around the panel, so a caption that is partly visible still counts. With
        // a label height of 12 and a panel height of 64, Y from -23 to 75 is shown.
        const auto Shown = [&](int Y) { return Y + 2 * LabelHeight > 0 && Y - LabelHeight < PanelHeight; };
        auto Label = [&](int Y, const QString& Text, int BandTop, int BandBottom) {
            if (Text.isEmpty() || !Shown(Y)) return;
            const bool Hot = MouseHere && BandTop < MY && MY < BandBottom;
            // With the theme colour set to none, captions appear only under the mouse.
            if (!Hot && ThemeColor_clFont_InHeaderPanelSubtrack == clNone) return;
            const int Size = Hot ? 1 : 0;
            const QFont& Font = Hot ? *HeaderFontLarge : *HeaderFontSmall;
            Graphics.setFont(Font);
            Graphics.setPen((Hot ? HeaderSubtrackHighlightBrush : HeaderSubtrackBrush)
                                ? (Hot ? HeaderSubtrackHighlightBrush : HeaderSubtrackBrush)->color()
                                : QColor(Qt::black));
            // drawStaticText takes the top of the layout, not the baseline. With a whole-pixel
            // ascent of 10 and a layout ascent of 9.6 the text moves down by 0.4, which puts its
            // baseline on a whole pixel.
            Graphics.drawStaticText(QPointF(X, Y + Ascent[Size] - LayoutAscent[Size]), HeaderCaption(Size, Font, Text));
        };
        for (int i = 0; i < S->SubTracks_Total(); ++i) {
            const int H = S->SubTrackHeight(i);
            if (!S->SubTrackVisible(i) || H <= 0) continue;
            const int Top = S->SubTrackY(i);
            const TCustomCommandClass* C = S->SubTrackCommandClass(i);
            const int Channels = S->SubTrackChannelCount(i);
            const auto* Sub = IsSubTrackCommandClass(C) ? static_cast<const TCustomSubTrackCommandClass*>(C) : nullptr;
            int Values = 0;
            // The order of the conditions matters: Used_Num_Values_For_SubTrackCommandClass fills
            // Values, which is tested only afterwards. A count of 0 must not get through, since
            // the band height is divided by it.
            if (Sub && Sub->UseAnfasserPerValue() && Used_Num_Values_For_SubTrackCommandClass(Values, C) &&
                Values > 0) {
                const int Rows = std::max(Channels, 1);
                for (int c = 0; c < Rows; ++c)
                    for (int v = 0; v < Values; ++v) {
                        // Each value gets its share of its channel's share of the row. With Top 0,
                        // H 60, two rows, three values and a font height of 10, the last value of
                        // the second row has Y = 5 + 30 + 20 - 10 = 45 and the band from 50 to 60.
                        const int Y =
                            int(Top + FontHeight / 2.0 + double(H) * c / Rows + double(H / Rows) * v / Values) -
                            FontHeight;
                        const int BandTop = Top + int(double(H) * c / Rows + double(H / Rows) * v / Values);
                        // Label tests this again, but checking here saves looking up the value's
                        // name for captions that would not be drawn.
                        if (Shown(Y))
                            Label(Y, Used_Value_Name_For_SubTrackCommandClass(v, C), BandTop,
                                  BandTop + H / Rows / Values);
                    }
            } else if (Channels <= 0) {
                Label(Top + H / 2 - FontHeight / 2, S->SubTrackCaption(i), Top, Top + H);
            } else {
                for (int c = 0; c < Channels; ++c) {
                    const int BandTop = Top + int(double(H) * c / Channels);
                    Label(BandTop + (H / Channels) / 2 - FontHeight / 2, S->SubTrackChannelCaption(i, c), BandTop,
                          BandTop + H / Channels);
                }
            }
        }
    } catch (const std::exception& E) {
        SubTrackLog(QStringLiteral(".PaintHeaderPanel exception: ") + QString::fromUtf8(E.what()));
    }
}

// Keeps one set of laid-out texts for each font size and empties it when that font changes. The
// returned reference is for immediate use only, since a later call may clear the set.
const QStaticText& TCustomSubTracksSpurControl::HeaderCaption(int Size, const QFont& Font, const QString& Text) {
    THeaderCaptions& Captions = FHeaderCaptions[Size];
    if (Captions.Font != Font) {
        Captions.Font = Font;
        Captions.Texts.clear();
    }
    auto It = Captions.Texts.find(Text);
    if (It == Captions.Texts.end()) {
        // Texts renamed many times over do not pile up.
        constexpr qsizetype cMaxKeptCaptions = 4096;
        if (Captions.Texts.size() >= cMaxKeptCaptions) Captions.Texts.clear();
        QStaticText Laid(Text);
        // Plain text keeps Qt from reading captions that contain markup characters as rich text.
        Laid.setTextFormat(Qt::PlainText);
        Laid.prepare(QTransform(), Font);
        It = Captions.Texts.insert(Text, Laid);
    }
    return *It;
}

// --- header events -----------------------------------------------------------------------------------------

bool TCustomSubTracksSpurControl::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == HeaderPanel) {
        switch (Event->type()) {
            case QEvent::MouseMove: {
                auto* E = static_cast<QMouseEvent*>(Event);
                const QPoint P = E->position().toPoint();
                // Repeated move events at the same spot cause no new hint and no repaint. The
                // first move after leaving the panel counts as a move even at the old position.
                const bool Moved = P != FHeaderMouse || !FHeaderMouseInside;
                FHeaderMouse = P;
                FHeaderMouseInside = true;
                if (Moved) {
                    SubTrackInfoHint(HeaderPanel, E->modifiers(), P.x(), P.y());
                    HeaderPanel->update();
                }
                break;
            }
            case QEvent::Leave:
                // Without this the last caption under the mouse would stay highlighted after the
                // pointer has left.
                FHeaderMouseInside = false;
                HeaderPanel->update();
                break;
            case QEvent::MouseButtonPress:
                HeaderPanel_MouseDown(static_cast<QMouseEvent*>(Event));
                break;
            case QEvent::MouseButtonRelease:
                HeaderPanel_MouseUp(static_cast<QMouseEvent*>(Event));
                break;
            default:
                break;
        }
    }
    return TCustomSpurControl::eventFilter(Watched, Event);
}

// Builds the header's tooltip. Right of the caption border it describes the row under the mouse,
// left of it the handler for the left area or else the stored default text supplies the hint.
void TCustomSubTracksSpurControl::SubTrackInfoHint(QObject*, Qt::KeyboardModifiers Shift, int X, int Y) {
    TSubTrackSettings* S = SubTrackSettings();
    QString Hint;
    if (X > SubTrackInfoSectionXPos) {
        // Searched from the last row upwards, so the first row whose top lies above Y is the
        // lowest such row. Rows without a command class are passed over.
        for (int i = S->SubTracks_Total() - 1; i >= 0; --i) {
            const TCustomCommandClass* C = S->SubTrackCommandClass(i);
            if (!C || !(S->SubTrackY(i) < Y)) continue;
            Hint = C->CommandName() + QStringLiteral("\n");
            TCommandList* L = GetCommandList(*C, Address(), false);
            Hint += L ? QStringLiteral(" (") + QString::number(L->CommandCount()) +
                            QStringLiteral(" commands into this subtrack)")
                      : QStringLiteral(" (No commands into this subtrack)");
            // The handler receives the finished text by name and may replace or extend it before
            // it is shown.
            if (OnHeaderPanel_SubtrackArea_GetHint)
                OnHeaderPanel_SubtrackArea_GetHint(Hint, C, Address(), i, X, Y, Shift);
            break;
        }
    } else if (OnHeaderPanel_LeftArea_GetHint) {
        OnHeaderPanel_LeftArea_GetHint(Hint, Address(), X, Y, Shift);
    } else {
        Hint = HeaderPanelHintText;
    }
    HeaderPanel->setToolTip(Hint);
}

// --- mouse ------------------------------------------------------------------------------------------------------

TMehrSpurmodus TCustomSubTracksSpurControl::CalcCommandListMehrSpurModus(TCommandList* List, int64_t FromPos,
                                                                         int64_t ToPos) {
    TCommandListmanager* M = CommandListManager();
    if (!List || (M && M->DragDropProcessing())) return msmIdle;
    const bool Channels = List->CommandClass().UsesChannels();
    // A class with channels is searched from channel 0 to the highest channel used: a highest
    // channel of 2 gives three runs. Without channels there is one run over the whole list.
    const int ChannelRuns = Channels ? std::max(List->MaxUsedChannelNrWithCommands() + 1, 0) : 1;
    for (int Ch = 0; Ch < ChannelRuns; ++Ch) {
        const int Channel = Channels ? Ch : -1;
        const int Last = List->IndexOfLastCommandInPosition(ToPos, Channel);
        const int First = std::max(List->IndexOfFirstCommandBehindPosition(FromPos, 0, Channel), 0);
        // Runs backwards, so of several commands that answer, the later one in the list wins.
        for (int i = Last; i >= First; --i) {
            // The indexes above were found within the channel, so the command must be fetched
            // through the channel as well.
            TCustomCommand* C = Channels ? List->GetCommandsByChannel(Channel, i) : List->GetCommand(i);
            if (!C) continue;
            const TMehrSpurmodus Mode = C->CalcCommandMehrSpurModus(this, ScanAllModi);
            if (Mode != msmIdle) return Mode;
        }
    }
    return msmIdle;
}

// Also sets the track's hint to what a click would insert, and at which time.
const TCustomCommandClass* TCustomSubTracksSpurControl::CommandClassAtMausPos() {
    TSubTrackSettings* S = SubTrackSettings();
    const int Nr = S->CalcSubtrackNrAtY(MausPos.y(), -1);
    const TCustomCommandClass* C = S->SubTrackCommandClass(Nr);
    if (C)
        SetTrackHint(QStringLiteral("Insert ") + C->CommandName() + QStringLiteral("\nat ") +
                     Services_PositionToTimeStr(PixelToPosition(MausPos.x(), true), false));
    else
        SetTrackHint(QStringLiteral("Insert nothing"));
    return C;
}

// Decides what a mouse action on the track does. In the insert mode a left press on an empty place
// creates a command there, on the selected tracks as well, and leaves it ready for dragging; other
// cases go to the base class.
TMehrSpurmodus TCustomSubTracksSpurControl::CalcMehrSpurModus() {
    TCommandListmanager* M = CommandListManager();
    if (!FMSControl || !M || M->DragDropProcessing() || GetMehrSpurModusOnHold())
        return TCustomSpurControl::CalcMehrSpurModus();
    const TSBMModus EditMode = FMSControl->SpurBearbeitungsModus();
    // Holding Ctrl switches inserting off for this press and gives the base class's behaviour.
    if (EditMode != SBM_InsertSubTrackCommands_Single || (MausKeys & SubTrackKeyCtrl))
        return TCustomSpurControl::CalcMehrSpurModus();

    // A command under the mouse is edited as on every track.
    if (CommandAtMausPos()) return TCustomSpurControl::CalcMehrSpurModus();

    // Called before the button test, so that merely moving the mouse over the rows already updates
    // the insert hint.
    const TCustomCommandClass* Class = CommandClassAtMausPos();
    if (!Class || (MausKeys & (SubTrackKeyLeft | SubTrackKeyRight)) != SubTrackKeyLeft) return msmIdle;

    const int64_t Pos = PixelToPosition(MausPos.x(), true);
    TCustomCommand* Created = nullptr;
    {
        // The block ends the access before the undo steps are recorded below.
        TCommandAccess Access(M, true);
        if (!Access.Granted()) return msmIdle;
        M->UnSelectAll(nullptr);
        M->MultiSelect = true;
        const bool OldDragDrop = M->DragDropProcessing();
        // While this is set, the mode calculations of the tracks treat a drag as running and start
        // no insertion of their own. The old value is put back after the loop.
        M->SetDragDropProcessing(true);
        // In single mode the search for other tracks is skipped and only this track gets a
        // command.
        const bool Single = CallOr(EditModeServices().SingleModeActive, false);
        TFindTrackData Data;
        TCustomSpurControl* Track = nullptr;
        bool Found = !Single && FMSControl->FindFirstTrack(this, &SpurControlClass(), Data, true, true, true, false);
        if (!Found) {
            Created = CreateSubtrackCommand(Class, Address(), Pos, -1, false, false, true, ivEditor, true);
        } else {
            bool SawThis = false;
            while (Found) {
                Track = Data.ActualTrack;
                if (auto* T = dynamic_cast<TCustomSubTracksSpurControl*>(Track)) {
                    // Undo is passed as false, because the new commands of all tracks are recorded
                    // together below as one grouped step. The Duration of -1 keeps the length the
                    // class gives its new commands.
                    TCustomCommand* C =
                        T->CreateSubtrackCommand(Class, T->Address(), Pos, -1, false, false, true, ivEditor, true);
                    if (T == this) {
                        // Only this track's command is kept for the drag that follows; those of
                        // the other tracks are created but not returned.
                        Created = C;
                        SawThis = true;
                    }
                    T->Invalidate();
                }
                Found = FMSControl->FindNextTrack(Data, false);
            }
            FMSControl->FindTrackClose(Data);
            // This track is not selected: it still gets its command.
            if (!SawThis)
                Created = CreateSubtrackCommand(Class, Address(), Pos, -1, false, false, true, ivEditor, true);
        }
        M->SetDragDropProcessing(OldDragDrop);
        if (Created) {
            M->SetActualCommand(Created);
            Created->SetSelected(true);
        }
    }
    // Creation can be refused, for example where a command already covers the position. Then no
    // undo step is recorded and no drag starts.
    if (!Created) return msmIdle;
    if (TMehrSpurProjekt* P = FMSControl->MehrSpurProjektPtr(); P && P->UndoManager()) {
        const QString Name = SpurTypeDescription() + QStringLiteral(": Created (Grouped) new commands");
        P->UndoManager()->Merken(Name, true, true, true);
        P->UndoManager()->Merken(Name, false, true, false);
        P->UndoManager()->Merken(Name + QStringLiteral(" [behind]"), true, true, false);
    }
    // Creating commands selects each of them, so the selection is reduced to the one under the
    // mouse before dragging.
    M->UnSelectAll(nullptr);
    Created->SetSelected(true);
    TMehrSpurmodus Result = msmMoveDauer;
    if (Created->ClassType().InheritsFrom(TCustomSubTrackCommand::Class())) {
        Result = msmMoveCommand;
        SetDefaultCursor(SubTrackCursorMoveCommand);
    } else {
        SetDefaultCursor(SubTrackCursorMoveDauer);
        M->UpdateLists(false, false);
        // The lists are updated first, then the mouse position is set to the command's end, so
        // that dragging the duration starts from there.
        SetMausPos(QPoint(PositionToPixel(Created->EndZeit(), true), MausPos.y()));
    }
    Created->IdleAction(0);
    SetMehrSpurModus(Result);
    return Result;
}

// --- creating commands -----------------------------------------------------------------------------------------

TCustomCommand* TCustomSubTracksSpurControl::CreateSubtrackCommand(const TCustomCommandClass* Class, int AAddress,
                                                                   int64_t Start, int64_t Duration, bool Undo,
                                                                   bool FirstUndoStep, bool CreateAdditionalCommands,
                                                                   TInsertValuesMode InsertValuesMode,
                                                                   bool ChangeValues) {
    TCommandListmanager* M = CommandListManager();
    if (!M || !Class) return nullptr;
    TCommandAccess Access(M, true);
    if (!Access.Granted()) return nullptr;
    // Raised only after the early returns, so each increment is matched by the decrement at the
    // end.
    ++g_createdSubtrackCommandLevel;
    const bool Outermost = g_createdSubtrackCommandLevel == 1;
    if (Outermost) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        M->MultiSelect = true;
    }
    TCustomCommand* Result = nullptr;
    try {
        const bool Belongs =
            IsSubTrackCommandClass(Class) && Class->SpurControlClass().InheritsFrom(SpurControlClass().ClassRef());
        const TSBMModus EditMode = FMSControl ? FMSControl->SpurBearbeitungsModus() : SBM_Normal;
        // The edit mode restricts only the outermost call. Commands that are created along with
        // another are allowed in any mode.
        const bool ModeAllows = !Outermost || EditMode == SBM_Normal || EditMode == SBM_InsertSubTrackCommands_Single;
        if (Belongs && ModeAllows) {
            // ivEditor means the choice made in the main window; with no answer from there it
            // becomes ivDefault.
            if (InsertValuesMode == ivEditor)
                InsertValuesMode = CallOr(MainWindowServices().InsertValuesMode, ivDefault);
            Result = CreateOneSubtrackCommand(Class, AAddress, Start, Undo, FirstUndoStep, CreateAdditionalCommands,
                                              Duration, InsertValuesMode, ChangeValues);
            // Left to the outermost call, so a creation with several nested commands updates the
            // lists once at its end.
            if (Outermost && Result) M->UpdateLists(false, false);
        }
    } catch (const std::exception& E) {
        // Catching here lets the code below run, which restores the cursor and the nesting level.
        // The error is reported in the log, not to the caller.
        SubTrackLog(QStringLiteral("TCustomSubTracksSpurControl.CreateSubtrackCommand exception: ") +
                    QString::fromUtf8(E.what()));
    }
    if (Outermost) {
        // Nested calls record nothing of their own; the outermost call's undo step covers the
        // whole group.
        if (Undo && FMSControl && FMSControl->MehrSpurProjektPtr() && FMSControl->MehrSpurProjektPtr()->UndoManager()) {
            TUndo_Manager* U = FMSControl->MehrSpurProjektPtr()->UndoManager();
            U->Merken(QStringLiteral("mirevo-track: Create command(s)"), true, true, true);
            U->Merken(QStringLiteral("mirevo-track: Create command(s)"), false, true, false);
            U->Merken(QStringLiteral("mirevo-track: Create command(s) [behind]"), true, true, false);
        }
        QApplication::restoreOverrideCursor();
    }
    --g_createdSubtrackCommandLevel;
    return Result;
}

TCustomCommand* TCustomSubTracksSpurControl::CreateOneSubtrackCommand(
    const TCustomCommandClass* Class, int AAddress, int64_t Start, bool /*Undo*/, bool /*FirstUndoStep*/,
    bool /*CreateAdditionalCommands*/, int64_t Duration, TInsertValuesMode InsertValuesMode, bool ChangeValues) {
    TCommandListmanager* M = CommandListManager();
    if (!M) return nullptr;
    // No command over another of a class without channels.
    if (TCommandList* L = GetCommandList(*Class, AAddress, false); L && !Class->UsesChannels()) {
        // Both ends count as occupied: with a command from 1000 to 2000, a start at 2000 is
        // refused and one at 2001 is accepted.
        for (int i = 0; i < L->CommandCount(); ++i)
            if (TCustomCommand* C = L->GetCommand(i); C && C->StartZeit() <= Start && Start <= C->MaxPosition())
                return nullptr;
    }
    TCustomCommand* C = Class->Create(M);
    if (!C) return nullptr;
    C->SetAddress(AAddress);
    C->SetStartZeit(Start);
    // A negative Duration leaves the length that Create has set.
    if (Duration >= 0) C->SetDauer(Duration);
    C->SetSelected(true);
    // A class with channels puts the command into the channel row under the
    // mouse; the row grows when the channel is new.
    if (Class->UsesChannels()) {
        const int Nr = Class->SubTrackNr();
        const int Channel = std::max(CalcChannelNrForSubtrackNrAtY(MausPos.y(), Nr, 0), 0);
        C->SetChannelNr(Channel);
        // Channels count from 0, so channel 3 in a row with three channels raises the count to 4.
        if (Nr >= 0 && Channel >= SubTrackChannelCount(Nr)) SetSubTrackChannelCount(Nr, Channel + 1);
    }
    // The caller wants the command with its initial values, so neither the reference data nor the
    // interpolation is applied.
    if (!ChangeValues) return C;

    if (InsertValuesMode == ivEditor) InsertValuesMode = CallOr(MainWindowServices().InsertValuesMode, ivDefault);
    // In its list, the command knows its predecessor.
    C->GetParentCommandList();
    // Null for the first command. Then ivPrevCommand loads nothing and the command keeps the
    // values it was created with.
    TCustomCommand* Prev = C->CommandAtRelativePos(-1, false);
    if (InsertValuesMode == ivActual)
        C->LoadActualDataFromLocatorPos();
    else if (InsertValuesMode == ivPrevCommand && Prev)
        C->LoadReferenceDataFromCommand(Prev, false);

    // Chosen separately from the values: the interpolation follows its own setting in the main
    // window, even when no values were loaded above.
    if (C->ClassType().InheritsFrom(TCustomSubTrackFadeValuesCommand::Class())) {
        auto* Values = static_cast<TCustomSubTrackFadeValuesCommand*>(C);
        const TInsertValuesInterpolationMode Mode =
            CallOr(MainWindowServices().InsertValuesInterpolationMode, iviPrevCommand);
        switch (Mode) {
            case iviPrevCommand:
                // The predecessor may be of another type, and only a fade command has an
                // interpolation to take over. Otherwise the new command keeps its own.
                if (Prev && Prev->ClassType().InheritsFrom(TCustomSubTrackFadeValuesCommand::Class()))
                    Values->SetInterpolation(static_cast<TCustomSubTrackFadeValuesCommand*>(Prev)->Interpolation());
                break;
            case iviLinear:
                Values->SetInterpolation(fiLinear);
                break;
            case iviHermitePrevNext:
                Values->SetInterpolation(fiHermitePrevNext);
                break;
            case iviHermitePrev:
                Values->SetInterpolation(fiHermitePrev);
                break;
            case iviHermiteNext:
                Values->SetInterpolation(fiHermiteNext);
                break;
            case iviHermiteManual:
                Values->SetInterpolation(fiHermiteManual);
                break;
            default:
                break;
        }
    }
    return C;
}

// --- the multitrack control's share ---------------------------------------------------------------------

void TMehrSpurControl::RecalcSubTrackSettings() {
    for (int i = 0; i < TrackCount(); ++i)
        if (auto* Track = dynamic_cast<TCustomSubTracksSpurControl*>(GetTrackCtrl(i)))
            Track->Calculate_SubTrackSettings(true, true);
}
