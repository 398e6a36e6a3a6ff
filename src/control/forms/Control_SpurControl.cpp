/*
 * Draws and runs a timeline track with two command subtracks, control commands first and web
 * control states second. DisplayStatus works out which command is in force per channel at the
 * locator, turns that into header captions and matches the row counts to the channels in use; it
 * skips this work while a snapshot of its inputs is unchanged. PaintContents draws the commands as
 * bands, with texts picked by the header toggles. The toggles belong to one track and are stored
 * with it, while the enable button reflects the one global control manager.
 */
#include "control/forms/Control_SpurControl.h"

#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "project/CommandList.h"
#include "project/Datei_SectionItem.h"
#include "project/ProjectServices.h"
#include "timeline/EditModes.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

struct TControlToggle {
    const char* Caption;
    const char* Hint;
    bool DownAtStart;
};

// The index in this table is the meaning of a toggle: CommandTextLines asks TextShown by number,
// and WriteData puts the same number into the stored key. Moving an entry would change both the
// drawn texts and what existing projects restore.
const TControlToggle ControlToggles[TControlSpurControl::ToggleCount] = {
    {"ID", "Show/hide command [ID]", true},
    {"C", "Show/hide command [Comment]", true},
    {">", "Show/hide command [On passing vorwards]", false},
    {"<", "Show/hide command [On passing backwards]", false},
    {"-|", "Show/hide command [On goto/jump to here]", false},
    {"|>", "Show/hide command [On start from here]", false},
    {"|-", "Show/hide command [On goto/jump from here]", false},
    {"FS", "Show/hide command [Freeze screen]", false},
    {"W", "Show/hide command [ZEL Web]", false},
};

// Subtrack 0 holds control commands and any other number gives the web control-state class, so
// callers keep the number within SubTrackCount. Painting and captions cast the commands to a type
// by this same number; the mapping and those casts have to change together.
const TCustomCommandClass& ControlTrackSubTrackClass(int SubTrack) {
    return SubTrack == 0 ? TControlCommand::Class() : TZELWebControlStateCommand::Class();
}

// The glyph of the enable button: a filled square, green while the control
// manager acts, grey while it is switched off.
QIcon ControlEnableGlyph(bool Enabled) {
    // Set pixel by pixel as a painter draws the square (a frame from 1 to
    // 10, filled inside): a painter would first make a paint engine for the
    // pixmap, while an open creates the track.
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    // The loops below leave out rows and columns 0 and 11, so without this fill the one-pixel
    // margin would hold undefined pixels.
    image.fill(Qt::transparent);
    const QRgb frame = qRgb(40, 40, 40);
    const QRgb inside = Enabled ? qRgb(40, 200, 60) : qRgb(130, 130, 130);
    for (int y = 1; y <= 10; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 1; x <= 10; ++x) line[x] = (y == 1 || y == 10 || x == 1 || x == 10) ? frame : inside;
    }
    return QIcon(QPixmap::fromImage(image));
}

// Unpacks a stored colour with red in the lowest byte, unlike QRgb, which keeps blue there. The
// value 0xC8825A gives red 0x5A = 90, green 0x82 = 130 and blue 0xC8 = 200. ControlColorNone
// yields Default.
QColor ControlStoredColor(int32_t Value, const QColor& Default) {
    if (Value == ControlColorNone) return Default;
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

const QColor ControlCommandDefaultColor(90, 130, 200);
const QColor ControlStateDefaultColor(150, 150, 150);

}  // namespace

// --- class -------------------------------------------------------------------------

const TClassRef& TControlSpurControlClass::ClassRef() const { return TControlSpurControl_ClassRef; }

TCustomSpurControl* TControlSpurControlClass::Create(TSpurPanel* Owner) const { return new TControlSpurControl(Owner); }

const TControlSpurControlClass& ControlSpurControlClass() {
    static const TControlSpurControlClass Instance;
    return Instance;
}

// --- construction --------------------------------------------------------------------

TControlSpurControl::TControlSpurControl(TSpurPanel* Owner) : TCustomSubTracksSpurControl(Owner) {
    PopupMenuKind = pmkControlSpur;
    HeaderPopupMenuKind = pmkHeaderPanel_ControlSpur;
    AddressField->hide();
    HeaderPanel->setToolTip(QStringLiteral("Control"));

    // The header's own enable button is reused under a second name. It must be set before the
    // toggles are placed, which line up from its right edge, and before DisplaySettings, which
    // puts the icon on it.
    EnableButton = EnabledButton;
    EnableButton->setGeometry(AddressField->x() + 1, 0, 20, 16);

    CommentField = new QLabel(HeaderPanel);
    CommentField->setWordWrap(true);
    CommentField->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont F = CommentField->font();
    F.setPointSize(10);
    CommentField->setFont(F);
    CommentField->setGeometry(0, 16, 10, 10);
    CommentField->setToolTip(QStringLiteral("Comment at locator-position@Channel[0]"));
    CommentField->hide();

    int X = EnableButton->x() + EnableButton->width();
    for (int i = 0; i < ToggleCount; ++i) {
        auto* B = new QToolButton(HeaderPanel);
        B->setAutoRaise(true);
        B->setCheckable(true);
        // The start state is set before toggled is connected, so building the track does not ask
        // for repaints.
        B->setChecked(ControlToggles[i].DownAtStart);
        B->setText(QString::fromLatin1(ControlToggles[i].Caption));
        B->setToolTip(QString::fromLatin1(ControlToggles[i].Hint));
        B->setGeometry(X, 0, 10, EnableButton->height());
        X += 10;
        QObject::connect(B, &QToolButton::toggled, this, [this] { InvalidateTrack(); });
        B->show();
        SubtrackButton[i] = B;
    }
    DisplaySettings();
}

void TControlSpurControl::InvalidateTrack() { Invalidate(); }

bool TControlSpurControl::TextShown(int Index) const {
    return Index >= 0 && Index < ToggleCount && SubtrackButton[Index]->isChecked();
}

std::vector<const TCustomCommandClass*> TControlSpurControl::SubTrackOrderList() {
    return {&ControlTrackSubTrackClass(0), &ControlTrackSubTrackClass(1)};
}

// --- project form ---------------------------------------------------------------------

void TControlSpurControl::WriteData(TSectionItemDatei& File, const QString& Section) {
    TCustomSubTracksSpurControl::WriteData(File, Section);
    for (int i = 0; i < ToggleCount; ++i)
        File.WriteBoolean(Section, QStringLiteral("BrindleCmdText_") + QString::number(i), TextShown(i));
}

void TControlSpurControl::LoadData(TSectionItemDatei& File, const QString& Section) {
    TCustomSubTracksSpurControl::LoadData(File, Section);
    // The current state is the fallback, so a project without these keys leaves the toggles as
    // they are. setChecked emits toggled when a state really changes, which repaints the track.
    for (int i = 0; i < ToggleCount; ++i)
        SubtrackButton[i]->setChecked(
            File.ReadBoolean(Section, QStringLiteral("BrindleCmdText_") + QString::number(i), TextShown(i)));
}

// --- header -------------------------------------------------------------------------

void TControlSpurControl::HeaderPanelResized() {
    TCustomSubTracksSpurControl::HeaderPanelResized();
    const int E = EnableButton->x() + EnableButton->width();
    const int W = HeaderPanel->width();
    const int H = HeaderPanel->height();
    // The toggles share the space from the enable button to the middle of the header, 13 to 20
    // pixels each. With E = 21 and W = 400 that is (200 - 21) / 9 = 19. With W = 200 it is 79 / 9
    // = 8, raised to 13.
    const int B = std::clamp((W / 2 - E) / ToggleCount, 13, 20);
    for (int i = 0; i < ToggleCount; ++i) SubtrackButton[i]->setGeometry(E + i * B, 0, B, EnableButton->height());
    // The captions start at two thirds of the width, or right of the last toggle if that is
    // further. With E = 21, W = 400 gives max(21 + 171, 400 - 133) = 267, and W = 200 gives max(21
    // + 117, 200 - 66) = 138.
    FInfoSectionX = std::max(E + ToggleCount * B, W - W / 3);
    // The base class has a field with the name of this class's getter, which hides it; the
    // qualified name reaches the field. Both copies are set together so that they agree.
    TCustomSubTracksSpurControl::SubTrackInfoSectionXPos = FInfoSectionX;
    if (TrackNameField)
        TrackNameField->setGeometry(E + 1, TrackNameField->y(), std::max(0, FInfoSectionX - E - 1),
                                    TrackNameField->height());
    const int LabelHeight = std::min(H - 19, 1000);
    CommentField->setGeometry(3, 19, std::max(0, FInfoSectionX - 3), std::max(0, LabelHeight));
    CommentField->setVisible(LabelHeight > 5);
}

void TControlSpurControl::SpurBearbeitungsModusChanged() {
    if (FMSControl && FMSControl->SpurBearbeitungsModus() == SBM_InsertSubTrackCommands_Single)
        SetDefaultCursor(SBMDescription(SBM_InsertSubTrackCommands_Single).Cursor);
    else
        TCustomSubTracksSpurControl::SpurBearbeitungsModusChanged();
}

// --- enable state ---------------------------------------------------------------------

bool TControlSpurControl::GetTrackEnabled() {
    TControlManager* M = GlobalControlManager();
    return M && M->Enabled();
}

// Switches the global manager, so the effect reaches beyond this track. SetEnabled is called on a
// real change only; the icon is refreshed either way. Without a manager the call does nothing and
// GetTrackEnabled reports false.
void TControlSpurControl::Enable_Track(bool Value) {
    TControlManager* M = GlobalControlManager();
    if (!M) return;
    if (Value != M->Enabled()) M->SetEnabled(Value);
    DisplaySettings();
}

void TControlSpurControl::DisplaySettings() {
    TCustomSubTracksSpurControl::DisplaySettings();
    const bool On = GetTrackEnabled();
    // Status passes come through here again and again, so the icon is rebuilt only when the state
    // differs from the one last drawn. FGlyphSet covers the first call, when FGlyphEnabled does
    // not yet describe an icon.
    if (FGlyphSet && On == FGlyphEnabled) return;
    FGlyphSet = true;
    FGlyphEnabled = On;
    EnableButton->setIcon(ControlEnableGlyph(On));
}

// --- status ---------------------------------------------------------------------------

int TControlSpurControl::ChannelCount(int SubTrack) {
    // Channels count from 0: with channel 2 as the highest in use the result is 3. No list gives
    // 1, and a highest number of -1 would give 0, which the clamp lifts to 1. The upper bound
    // treats Num_Channels_MAX as the highest channel number, hence its + 1.
    TCommandList* L = UsedCommandList(SubTrack, Address());
    const int Used = L ? L->MaxUsedChannelNrWithCommands() + 1 : 1;
    return std::clamp(Used, 1, ControlTrackSubTrackClass(SubTrack).Num_Channels_MAX() + 1);
}

void TControlSpurControl::SyncChannelCounts() {
    TSubTrackSettings* S = SubTrackSettings();
    bool Differs = false;
    for (int i = 0; i < SubTrackCount; ++i) Differs = Differs || S->SubTrackChannelCount(i) != ChannelCount(i);
    if (!Differs) return;
    // The rows share the track's height; the track keeps its height.
    S->BeginUpdate();
    for (int i = 0; i < SubTrackCount; ++i) S->SetSubTrackChannelCount(i, ChannelCount(i));
    S->EndUpdate(false);
}

QString TControlSpurControl::ChannelCaption(int SubTrack, int Channel) const {
    if (SubTrack < 0 || SubTrack >= SubTrackCount) return {};
    return FChannelCaptions[SubTrack].value(Channel);
}

namespace {

// The last command of a channel that starts at or before Pos, or null.
TCustomCommand* ControlCommandInForce(TCommandList& List, int Channel, int64_t Pos) {
    // Relies on the channel's commands being sorted by start, so the first one after Pos ends the
    // search. With starts 100, 200 and 300 and Pos 250 the result is the one at 200. Of several
    // with the same start the last wins. Null entries are skipped.
    TCustomCommand* Found = nullptr;
    const int N = List.GetCommandsByChannelCountForChannel(Channel);
    for (int i = 0; i < N; ++i) {
        TCustomCommand* C = List.GetCommandsByChannel(Channel, i);
        if (C && C->StartZeit() <= Pos)
            Found = C;
        else if (C)
            break;
    }
    return Found;
}

}  // namespace

TControlSpurControl::TCaptionInputs TControlSpurControl::CurrentCaptionInputs() {
    // Called under TCommandAccess and after DisplayStatus has checked FMSControl and the list
    // manager, which are used here without a test. The tags stand in for the contents of the
    // lists. RowCounts is included so that row counts changed elsewhere also lead to a new pass
    // through SyncChannelCounts.
    TCaptionInputs In;
    TCommandListmanager* M = CommandListManager();
    In.Manager = M;
    In.ListsTag = M->LastChangedTag();
    In.ParametersTag = M->CommandParametersLastChangedTag();
    In.Address = Address();
    In.Locator = FMSControl->Locator();
    for (int S = 0; S < SubTrackCount; ++S) {
        // The subtracks' classes are fixed: no walk of the class list.
        TCommandList* L = GetCommandList(ControlTrackSubTrackClass(S), In.Address, false);
        In.Lists[S] = L;
        In.ListTags[S] = L ? L->LastChangedTag() : -1;
        In.RowCounts[S] = SubTrackSettings()->SubTrackChannelCount(S);
    }
    TControlManager* Control = GlobalControlManager();
    In.ControlManager = Control;
    In.ControlTag = Control ? Control->GetLastChangedTag() : -1;
    return In;
}

void TControlSpurControl::DisplayStatus() {
    if (!FMSControl || !CommandListManager() || !FMSControl->CommandListsAccessible()) return;
    bool Changed = false;
    {
        TCommandAccess Access(CommandListManager(), false);
        // The captions and the comment depend only on these; while none of
        // them moved the last ones still hold.
        const TCaptionInputs In = CurrentCaptionInputs();
        // The unchanged case still runs the base status and refreshes the enable button, since the
        // snapshot is only about captions, comment and row counts.
        if (FCaptionInputsValid && In == FCaptionInputs) {
            TCustomSubTracksSpurControl::DisplayStatus();
            DisplaySettings();
            return;
        }
        ++FCaptionPasses;
        const int64_t Pos = In.Locator;
        for (int S = 0; S < SubTrackCount; ++S) {
            TCommandList* L = In.Lists[S];
            const int Count = ChannelCount(S);
            QStringList& Captions = FChannelCaptions[S];
            while (Captions.size() < Count) Captions.append(QString());
            while (Captions.size() > Count) Captions.removeLast();
            for (int c = 0; c < Count; ++c) {
                QString Text;
                if (TCustomCommand* C = L ? ControlCommandInForce(*L, c, Pos) : nullptr) {
                    QString ID;
                    if (S == 0)
                        ID = static_cast<TControlCommand*>(C)->ID();
                    else
                        ID = static_cast<TZELWebControlStateCommand*>(C)->ControlStateID();
                    Text = ID.isEmpty() ? C->GetComment() : "ID[" + ID + "] " + C->GetComment();
                }
                // Channel 0 without text shows the command type instead, so that the subtrack is
                // named in the header. ID "7" with comment "Intro" on channel 0 gives " - [0]:
                // ID[7] Intro"; an empty channel 1 gives " - [1]: " with nothing after it.
                const QString Caption = (c != 0 || !Text.isEmpty()) ? " - [" + QString::number(c) + "]: " + Text
                                                                    : ControlTrackSubTrackClass(S).CommandName() +
                                                                          " [" + QString::number(c) + "]";
                if (Caption != Captions[c]) {
                    Captions[c] = Caption;
                    SubTrackSettings()->SetSubTrackChannelCaption(S, c, Caption);
                    Changed = true;
                }
            }
        }
        SyncChannelCounts();
        // Taken again: syncing the rows may have changed their counts.
        FCaptionInputs = CurrentCaptionInputs();
        FCaptionInputsValid = true;
    }
    if (Changed) HeaderPanel->update();
    if (TControlManager* M = GlobalControlManager()) CommentField->setText(M->GetCommentAtPos(FMSControl->Locator()));
    TCustomSubTracksSpurControl::DisplayStatus();
    DisplaySettings();
}

// --- painting ---------------------------------------------------------------------------

QStringList TControlSpurControl::CommandTextLines(const TCustomCommand& C) const {
    QStringList Lines;
    // Comparing the addresses of the class objects tells the two command types apart, which the
    // casts below rest on. Web control states ignore the toggles: each non-empty text gets a line.
    if (&C.ClassType() != &TControlCommand::Class()) {
        const auto& S = static_cast<const TZELWebControlStateCommand&>(C);
        if (!S.ControlStateID().isEmpty()) Lines << "ID[" + S.ControlStateID() + "]";
        if (!S.ControlStateCommand().isEmpty()) Lines << S.ControlStateCommand();
        if (!S.GetComment().isEmpty()) Lines << S.GetComment();
        return Lines;
    }
    const auto& K = static_cast<const TControlCommand&>(C);
    // The ID toggle brings the comment along. With ID "7" and comment "Intro", toggle 0 gives
    // "ID[7] Intro", toggle 1 alone gives "Intro", and with both up the line is left out. A
    // command without an ID falls through to the second branch, so toggle 0 still shows its
    // comment.
    if (TextShown(0) && !K.ID().isEmpty())
        Lines << "ID[" + K.ID() + "] " + K.GetComment();
    else if ((TextShown(0) || TextShown(1)) && !K.GetComment().isEmpty())
        Lines << K.GetComment();
    if (TextShown(2) && K.Action_Vorwards() != SSE_Idle) Lines << "> " + ControlEventName(K.Action_Vorwards());
    if (TextShown(3) && K.Action_Backwards() != SSE_Idle) Lines << "< " + ControlEventName(K.Action_Backwards());
    if (TextShown(4) && !K.OnJumpHereExecuteCommand().isEmpty()) Lines << "-| " + K.OnJumpHereExecuteCommand();
    if (TextShown(5) && K.OnContinue_SyncToVideoEnd()) Lines << QStringLiteral("|> sync");
    if (TextShown(6) && K.OnGotoFrom_SyncToVideoEnd()) Lines << QStringLiteral("|- sync");
    if (TextShown(7)) Lines << "FS " + FreezeScreenEnableModeShortText(K.FreezeScreenEnabledMode());
    if (TextShown(8) && !K.WebClientCommand().isEmpty()) Lines << "W " + K.WebClientCommand();
    return Lines;
}

void TControlSpurControl::PaintContents(QPainter& Graphics) {
    SyncChannelCounts();
    const int64_t From = PixelToPosition(SpurClipRect.left() - 1, true);
    const int64_t To = PixelToPosition(SpurClipRect.right() + 1, true);
    for (int S = 0; S < SubTrackCount; ++S) {
        TCommandList* L = UsedCommandList(S, Address());
        if (!L || !SubTrackVisible(S)) continue;
        const int Rows = ChannelCount(S);
        for (int c = 0; c < Rows; ++c) {
            const TSubTrackRowGeometry Row = CalcCommandYPosVars(S, c);
            // A row draws nothing above its top marker line (Row.Top - 1):
            // one below the painted area is left out, its texts included
            // (laying them out is what a paint of many commands costs).
            if (Row.Top - 1 > SpurClipRect.bottom()) continue;
            const int N = L->GetCommandsByChannelCountForChannel(c);
            // The channel's commands are in the order of their starts: the
            // ones drawn begin about the last that starts at or before From
            // (one before it is looked at too, as the loop below skips what
            // ends before From).
            int First = 0;
            // With starts 100, 200, 300, 400 and From 250: index 2 (300) is too late, Count
            // becomes 2; index 1 (200) fits, First becomes 2 and Count 0. First is now the number
            // of commands starting at or before From, so First - 1 is the last of them.
            for (int Count = N; Count > 0;) {
                const int Half = Count / 2;
                TCustomCommand* M = L->GetCommandsByChannel(c, First + Half);
                if (M && M->StartZeit() <= From) {
                    First += Half + 1;
                    Count -= Half + 1;
                } else {
                    Count = Half;
                }
            }
            // Markers of one colour side by side are drawn as one rectangle:
            // a zoomed-out row holds a command on nearly every pixel.
            QRect Markers;
            bool MarkersSelected = false;
            const auto DrawMarkers = [&] {
                if (!Markers.isEmpty()) Graphics.fillRect(Markers, MarkersSelected ? Qt::red : Qt::black);
                Markers = QRect();
            };
            // In the example above this begins at 0: the command at 100 ends at 200, before 250,
            // and is skipped; the one at 200 reaches into the painted range and is drawn.
            for (int i = std::max(First - 2, 0); i < N; ++i) {
                TCustomCommand* C = L->GetCommandsByChannel(c, i);
                if (!C) continue;
                // A command is in force until the next one of its channel.
                TCustomCommand* Next = i + 1 < N ? L->GetCommandsByChannel(c, i + 1) : nullptr;
                const int64_t Start = C->StartZeit();
                if (Start > To) break;
                const int64_t End = Next ? Next->StartZeit() : std::max(To, Start);
                if (End < From) continue;
                const int X1 = PositionToPixel(Start, true);
                const int XNext = PositionToPixel(End, true);
                // The next command starts on the same pixel: its band and
                // marker cover all of this one's.
                if (Next && XNext == X1) continue;
                const int X2 = std::min(XNext, width());
                const QRect Band(X1, Row.Top, std::max(2, X2 - X1), std::max(1, Row.Height - 1));
                const QRect Marker(X1, Row.Top - 1, 2, Row.Height + 1);
                // A band no wider than the marker lies under it (and shows no
                // text): only the marker is drawn, with its neighbours.
                if (Band.width() <= Marker.width() && Row.Height >= 1) {
                    // QRect::right() is the last pixel inside: a marker at 10 covers 10 and 11, so
                    // right() + 1 is 12 and a marker at 12 still joins the run. A change of
                    // selection ends the run, as one fill has one colour.
                    if (!Markers.isEmpty() && MarkersSelected == C->Selected() &&
                        Marker.left() <= Markers.right() + 1) {
                        Markers |= Marker;
                    } else {
                        DrawMarkers();
                        Markers = Marker;
                        MarkersSelected = C->Selected();
                    }
                    continue;
                }
                // The run collected so far belongs to earlier commands and is painted before this
                // band, so later commands stay on top.
                DrawMarkers();
                QColor Fill =
                    S == 0 ? ControlStoredColor(static_cast<TControlCommand*>(C)->IDColor(), ControlCommandDefaultColor)
                           : ControlStoredColor(static_cast<TZELWebControlStateCommand*>(C)->ControlStateColor(),
                                                ControlStateDefaultColor);
                Graphics.fillRect(Band, Fill);
                Graphics.fillRect(Marker, C->Selected() ? Qt::red : Qt::black);
                // The text is clipped to its rectangle: one with no width
                // shows nothing (laying the text out is what costs).
                const QRect TextRect = Band.adjusted(4, 0, 0, 0);
                if (TextRect.width() <= 0) continue;
                const QStringList Lines = CommandTextLines(*C);
                if (!Lines.isEmpty()) {
                    Graphics.setPen(Qt::black);
                    FCommandTexts.Draw(Graphics, C, TextRect, Lines.join('\n'));
                }
            }
            // The row may end, or break off, with a run still waiting; without this its markers
            // would be missing.
            DrawMarkers();
        }
    }
    PaintSubTrackLines(Graphics, SpurClipRect.left(), SpurClipRect.right() + 1);
}
