/*
 * Builds, lays out and paints the small frames of a track header, and runs the pop-up subtrack
 * list. Each frame creates its child widgets in the constructor and positions them by hand in one
 * layout method, which runs again on each resize. New values come in through the update methods,
 * which compare them with the stored copy, store them and request a repaint; the strip's paint box
 * later calls back into the frame, which draws from the stored fields. The subtrack list is one
 * shared form, created at the first showing and kept between showings until it is freed
 * explicitly.
 */
#include "timeline/forms/Frame_TrackHeaderFrames.h"

#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

std::unique_ptr<TFormSubtrackSelector> g_subtrackSelector;

// Sizes are in pixels, not points, so the text keeps fitting the fixed rows of 14 and 20 pixels
// whatever the font resolution is.
QFont headerFramesFont(int PixelSize) {
    QFont F(QStringLiteral("Segoe UI"));
    F.setStyleHint(QFont::SansSerif);
    F.setPixelSize(PixelSize);
    return F;
}

// Opaque lines 2 pixels wide over the full height: the cursor at X, black
// neighbours at X + 2 and X - 2.
void drawHeaderFrameCursor(QPainter& Canvas, int X, int Height, const QColor& Color) {
    // The three bars do not overlap: for X = 10 they cover columns 8-9, 10-11 and 12-13. Near an
    // edge a bar may start outside the box, where the widget clips it.
    Canvas.fillRect(QRect(X, 0, 2, Height), Color);
    Canvas.fillRect(QRect(X + 2, 0, 2, Height), Qt::black);
    Canvas.fillRect(QRect(X - 2, 0, 2, Height), Qt::black);
}

}  // namespace

QColor TrackControlsColorToQColor(const TTrackControlsColor& C) {
    // Limiting comes before scaling, so an out-of-range component cannot give QColor an invalid
    // value. 0.5 becomes 127.5 and rounds to 128.
    const auto Byte = [](float V) { return int(std::lround(std::clamp(V, 0.0f, 1.0f) * 255.0f)); };
    return QColor(Byte(C.r), Byte(C.g), Byte(C.b), Byte(C.a));
}

void TFramePaintBox::paintEvent(QPaintEvent*) {
    // Counted before the handler is checked, so a paint without a handler counts too.
    ++FPaintCount;
    QPainter P(this);
    if (OnPaint) OnPaint(P);
}

// --- player controls -----------------------------------------------------------------

TFrame_AVPlayerControls::TFrame_AVPlayerControls(QWidget* Owner) : QFrame(Owner) {
    setObjectName(QStringLiteral("FAVPlayerControls"));
    // The widget is still hidden, so Qt holds the resize event back until it is shown. LayoutRow
    // therefore cannot run before the children below exist, and the constructor calls it itself at
    // the end.
    resize(FrameWidth, FrameHeight);
    scPanel_mirevo_PlayerControls = new QFrame(this);
    scPanel_mirevo_PlayerControls->setObjectName(QStringLiteral("scPanel_mirevo_PlayerControls"));
    Panel_Positions = new QFrame(scPanel_mirevo_PlayerControls);
    Panel_Positions->setObjectName(QStringLiteral("Panel_Positions"));
    Panel_Positions->setFrameShape(QFrame::Panel);
    Panel_Positions->setFrameShadow(QFrame::Sunken);
    PaintBox_Positions = new TFramePaintBox(Panel_Positions);
    PaintBox_Positions->setObjectName(QStringLiteral("PaintBox_Positions"));
    PaintBox_Positions->OnPaint = [this](QPainter& P) { PaintBox_PositionsPaint(P); };
    scGPPanel_AVPlayer_Controls = new QFrame(scPanel_mirevo_PlayerControls);
    scGPPanel_AVPlayer_Controls->setObjectName(QStringLiteral("scGPPanel_AVPlayer_Controls"));
    scGPPanel_AVPlayer_Controls->setAutoFillBackground(true);
    // Automatic background filling uses the Window role, so the button colour is copied there with
    // alpha 150 of 255 and what lies behind the panel shows through.
    QPalette Pal = scGPPanel_AVPlayer_Controls->palette();
    QColor Face = Pal.color(QPalette::Button);
    Face.setAlpha(150);
    Pal.setColor(QPalette::Window, Face);
    scGPPanel_AVPlayer_Controls->setPalette(Pal);
    scGPPanel_AVPlayer_Controls->setFont(headerFramesFont(11));

    scLabel_LAV = new QLabel(QStringLiteral("LAV"), scGPPanel_AVPlayer_Controls);
    scLabel_LAV->setObjectName(QStringLiteral("scLabel_LAV"));
    scGPThemedGlyphButton_Play = new QToolButton(scGPPanel_AVPlayer_Controls);
    scGPThemedGlyphButton_Play->setObjectName(QStringLiteral("scGPThemedGlyphButton_Play"));
    scGPThemedGlyphButton_Play->setToolTip(QStringLiteral("Start / Stop"));
    scGPThemedGlyphButton_Play->setCheckable(true);
    // A click on the button leaves the keyboard focus where it was.
    scGPThemedGlyphButton_Play->setFocusPolicy(Qt::NoFocus);
    scGPThemedGlyphButton_Play->setAutoRaise(true);
    scGPThemedGlyphButton_Play->setText(QStringLiteral("\u25B6"));
    MouseUpDownEdit_PlayPosition = new TMouseUpDownEdit(scGPPanel_AVPlayer_Controls);
    MouseUpDownEdit_PlayPosition->setObjectName(QStringLiteral("MouseUpDownEdit_PlayPosition"));
    MouseUpDownEdit_PlayPosition->setToolTip(QStringLiteral("Playposition"));
    MouseUpDownEdit_PlayPosition->setText(QStringLiteral("00:00:00.000"));
    MouseUpDownEdit_PlayPosition->SetStepsPixel(8);
    MouseUpDownEdit_PlayPosition->SetAutoSize(true);
    MouseUpDownEdit_Playbackrate = new TMouseUpDownEdit(scGPPanel_AVPlayer_Controls);
    MouseUpDownEdit_Playbackrate->setObjectName(QStringLiteral("MouseUpDownEdit_Playbackrate"));
    MouseUpDownEdit_Playbackrate->setToolTip(QStringLiteral("Playbackrate"));
    MouseUpDownEdit_Playbackrate->setText(QStringLiteral("1.0"));
    MouseUpDownEdit_Playbackrate->SetStepsPixel(8);
    MouseUpDownEdit_Playbackrate->SetAutoSize(true);
    scLabel_LoopInfos = new QLabel(QStringLiteral("0/0"), scGPPanel_AVPlayer_Controls);
    scLabel_LoopInfos->setObjectName(QStringLiteral("scLabel_LoopInfos"));
    scLabel_LoopInfos->setToolTip(QStringLiteral("Loop / Loop-Count (-1 = inf,  0 = Play once,  1 = Loop once,  ..."));
    scPanel_Infos = new QFrame(scGPPanel_AVPlayer_Controls);
    scPanel_Infos->setObjectName(QStringLiteral("scPanel_Infos"));
    scColorButton_SynchronisationState = new QLabel(scPanel_Infos);
    scColorButton_SynchronisationState->setObjectName(QStringLiteral("scColorButton_SynchronisationState"));
    scColorButton_SynchronisationState->setAutoFillBackground(true);
    scLabel_Infos = new QLabel(QStringLiteral("Lag-Infos..."), scPanel_Infos);
    scLabel_Infos->setObjectName(QStringLiteral("scLabel_Infos"));
    // The order matters: LayoutRow places the info panel and makes it at least 74 wide, then
    // CheckSize fits its width to the text without moving it. In reverse, LayoutRow would widen a
    // narrow panel again.
    LayoutRow();
    CheckSize();
}

void TFrame_AVPlayerControls::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    LayoutRow();
}

void TFrame_AVPlayerControls::LayoutRow() {
    scPanel_mirevo_PlayerControls->setGeometry(rect());
    Panel_Positions->setGeometry(0, 1, width(), 4);
    // Read after the panel has its new geometry, because contentsRect is that geometry less the
    // sunken border.
    PaintBox_Positions->setGeometry(Panel_Positions->contentsRect());
    scGPPanel_AVPlayer_Controls->setGeometry(0, 5, width(), 20);
    int X = 0;
    // Puts widgets side by side by advancing X. The first four take 22 + 21 + 71 + 24 = 138
    // pixels, so the loop label starts at 138; with its minimum of 16 the info panel starts at
    // 154.
    const auto Place = [&X](QWidget* W, int Width) {
        W->setGeometry(X, 0, Width, 20);
        X += Width;
    };
    Place(scLabel_LAV, 22);
    Place(scGPThemedGlyphButton_Play, 21);
    Place(MouseUpDownEdit_PlayPosition, 71);
    Place(MouseUpDownEdit_Playbackrate, 24);
    Place(scLabel_LoopInfos, std::max(16, scLabel_LoopInfos->sizeHint().width()));
    // Keeps a width that CheckSize made larger than 74, so a resize of the frame does not cut off
    // a long info text.
    Place(scPanel_Infos, std::max(scPanel_Infos->width(), 74));
}

void TFrame_AVPlayerControls::CheckSize() {
    // isVisibleTo tells whether the label itself was hidden, even while the frame is not on
    // screen. isVisible would be false during the constructor, and the text would then start at 0.
    if (scColorButton_SynchronisationState->isVisibleTo(scPanel_Infos))
        scColorButton_SynchronisationState->setGeometry(0, 0, 8, 20);
    // 8 pixels for the state colour and 1 pixel of gap, or no offset when the colour is hidden.
    const int InfosLeft = scColorButton_SynchronisationState->isVisibleTo(scPanel_Infos) ? 9 : 0;
    scLabel_Infos->setGeometry(InfosLeft, 0, scLabel_Infos->sizeHint().width(), 20);
    // QRect::right is the last column inside, hence the + 1. A text 60 wide at 9 ends in column 68
    // and gives a panel width of 69.
    const int W = scLabel_Infos->geometry().right() + 1;
    if (scPanel_Infos->width() != W) scPanel_Infos->resize(W, 20);
}

void TFrame_AVPlayerControls::UpdateIsPlaying(bool IsPlaying) {
    if (IsPlaying == FPositions_IsPlaying) return;
    FPositions_IsPlaying = IsPlaying;
    // Playing shows the play glyph, paused the pause glyph.
    scGPThemedGlyphButton_Play->setText(IsPlaying ? QStringLiteral("\u25B6") : QStringLiteral("\u2016"));
    // The gradient's colour depends on the state, so the strip has to be painted again even if the
    // positions stand still.
    PaintBox_Positions->update();
}

void TFrame_AVPlayerControls::UpdatePositions(int64_t Duration, int64_t P0, int64_t P1, float BF0, float BF1) {
    // Exact float comparison is enough here: it only has to recognise the same values handed in
    // again, and a tiny difference costs no more than a repaint.
    if (Duration == FPositions_Duration && P0 == FPositions_Position[0] && P1 == FPositions_Position[1] &&
        BF0 == FPositions_BlendFactor[0] && BF1 == FPositions_BlendFactor[1])
        return;
    FPositions_Duration = Duration;
    FPositions_Position = {P0, P1};
    FPositions_BlendFactor = {BF0, BF1};
    // Only schedules the paint; Qt merges several requests into one paint event.
    PaintBox_Positions->update();
}

void TFrame_AVPlayerControls::PaintBox_PositionsPaint(QPainter& Canvas) {
    // Without a duration there is no scale, and the division below would be by zero.
    if (FPositions_Duration <= 0) return;
    const int W = PaintBox_Positions->width();
    const int H = PaintBox_Positions->height();
    for (int p = 0; p < 2; ++p) {
        const int64_t P = FPositions_Position[size_t(p)];
        // A negative position marks a slot without a player; both slots start at -1.
        if (P < 0) continue;
        // The division is done in double, since an integer one would give 0 until the end is
        // reached. Position 2500 of 10000 in a box 200 wide gives column 50.
        int X = int(std::trunc(double(P) / double(FPositions_Duration) * W));
        // The trail uses the column before it is limited below. At column 0 there is nothing to
        // fill and only the cursor is drawn.
        if (X > 0) {
            QColor To = QColor::fromRgba(FPositions_IsPlaying ? PlayingColor : PausedColor);
            // The blend factor becomes the opacity at the cursor end of the trail: 0.5 gives 127.
            // Factors outside 0..1 are limited, because setAlpha accepts 0 to 255.
            To.setAlpha(std::clamp(int(std::trunc(FPositions_BlendFactor[size_t(p)] * 255.0f)), 0, 255));
            QColor From = palette().color(QPalette::Button);
            From.setAlpha(0);
            QLinearGradient G(0, 0, X, 0);
            G.setColorAt(0, From);
            G.setColorAt(1, To);
            Canvas.fillRect(QRect(0, 0, X, H), G);
        }
        // Keeps the cursor's first column between 1 and W - 1, so it stays visible at the start,
        // at the end and for positions past the end.
        if (X <= 0) X = 1;
        if (X >= W) X = W - 1;
        // The cursor keeps the playing colour in both states; a pause shows in the trail. The
        // second player is drawn over the first.
        drawHeaderFrameCursor(Canvas, X, H, QColor::fromRgb(PlayingColor));
    }
}

// --- track controls ---------------------------------------------------------------------

TFrame_mirevo_TrackControls::TFrame_mirevo_TrackControls(QWidget* Owner) : QFrame(Owner) {
    setObjectName(QStringLiteral("FTrack_Controls"));
    resize(FrameWidth, FrameHeight);
    Panel_Main = new QFrame(this);
    Panel_Main->setObjectName(QStringLiteral("Panel_Main"));
    scButton_DrawOrder = new QPushButton(QStringLiteral("000"), Panel_Main);
    scButton_DrawOrder->setObjectName(QStringLiteral("scButton_DrawOrder"));
    scButton_DrawOrder->setToolTip(QStringLiteral("Draw order"));
    scButton_DrawOrder->setFlat(true);
    scButton_DrawOrder->setFont(headerFramesFont(10));
    scGPThemedGlyphButton_Subtracks = new QToolButton(Panel_Main);
    scGPThemedGlyphButton_Subtracks->setObjectName(QStringLiteral("scGPThemedGlyphButton_Subtracks"));
    scGPThemedGlyphButton_Subtracks->setArrowType(Qt::DownArrow);
    scGPThemedGlyphButton_Subtracks->setAutoRaise(true);
    Panel_ObjectStateInfos = new QFrame(this);
    Panel_ObjectStateInfos->setObjectName(QStringLiteral("Panel_ObjectStateInfos"));
    Panel_ObjectStateInfos->setFrameShape(QFrame::Panel);
    Panel_ObjectStateInfos->setFrameShadow(QFrame::Sunken);
    PaintBox_ObjectStateInfos = new TFramePaintBox(Panel_ObjectStateInfos);
    PaintBox_ObjectStateInfos->setObjectName(QStringLiteral("PaintBox_ObjectStateInfos"));
    PaintBox_ObjectStateInfos->OnPaint = [this](QPainter& P) { PaintBox_ObjectStateInfosPaint(P); };
    LayoutMain();
}

// Moves the widgets into Panel_Main, which becomes their parent. The list holds plain pointers
// that LayoutMain uses on each resize, so entries must not be null and must live as long as they
// are listed.
void TFrame_mirevo_TrackControls::SetLeadingWidgets(const std::vector<QWidget*>& Widgets) {
    FLeading = Widgets;
    for (QWidget* W : FLeading) {
        W->setParent(Panel_Main);
        // setParent hides a widget, so it has to be shown again explicitly.
        W->show();
    }
    LayoutMain();
}

void TFrame_mirevo_TrackControls::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    LayoutMain();
}

void TFrame_mirevo_TrackControls::LayoutMain() {
    Panel_Main->setGeometry(0, 0, width(), 14);
    int X = 0;
    for (QWidget* W : FLeading) {
        // Leading widgets keep their own width; only position and height are set here. A changed
        // width moves the following widgets at the next layout.
        W->setGeometry(X, 0, W->width(), 14);
        X += W->width();
    }
    scButton_DrawOrder->setGeometry(X, 0, 40, 14);
    // Sits at the right edge, but never over the draw-order button. With leading widgets of 60
    // pixels and a frame of 281, that button covers 60-99 and this one starts at max(100, 257) =
    // 257.
    scGPThemedGlyphButton_Subtracks->setGeometry(std::max(X + 40, width() - 24), 0, 24, 14);
    // Anchored to the bottom: at the height of 18 it starts at 14, right below the main row.
    Panel_ObjectStateInfos->setGeometry(0, height() - 4, width(), 4);
    PaintBox_ObjectStateInfos->setGeometry(Panel_ObjectStateInfos->contentsRect());
}

// The locator's column in a strip W pixels wide, -1 when nothing is drawn
// (no loaded command).
static int objectStateColumn(int64_t Start, int64_t End, int64_t Locator, int W) {
    // An empty or reversed range returns here, which also keeps the division below from dividing
    // by zero.
    if (Start >= End) return -1;
    // For a range of 1000 to 3000, a locator at 1500 and W = 200 this gives 50. A locator outside
    // the range is held at column 1 or W - 1.
    int X = int(std::trunc(double(Locator - Start) / double(End - Start) * W));
    if (X <= 0) X = 1;
    if (X >= W) X = W - 1;
    return X;
}

void TFrame_mirevo_TrackControls::UpdatePositions(int64_t Start, int64_t End, int64_t Locator,
                                                  const TTrackControlsColor& Color) {
    if (Start == FPositions_Start && End == FPositions_End && Locator == FPositions_Locator &&
        Color == FPositions_Color)
        return;
    // The locator moves on every pass while playing, but the strip changes
    // only when its column does (or the colour of a drawn strip).
    const int W = PaintBox_ObjectStateInfos->width();
    // Must be computed before the fields are overwritten. With a range of 0 to 10000 and 200
    // columns, a move from 5000 to 5049 stays in column 100 and repaints nothing, while 5050
    // reaches column 101.
    const int Was = objectStateColumn(FPositions_Start, FPositions_End, FPositions_Locator, W);
    const int Now = objectStateColumn(Start, End, Locator, W);
    const bool Changed = Was != Now || (Now >= 0 && !(Color == FPositions_Color));
    FPositions_Start = Start;
    FPositions_End = End;
    FPositions_Locator = Locator;
    FPositions_Color = Color;
    if (Changed) PaintBox_ObjectStateInfos->update();
}

void TFrame_mirevo_TrackControls::PaintBox_ObjectStateInfosPaint(QPainter& Canvas) {
    const int W = PaintBox_ObjectStateInfos->width();
    const int H = PaintBox_ObjectStateInfos->height();
    const int X = objectStateColumn(FPositions_Start, FPositions_End, FPositions_Locator, W);
    if (X < 0) return;
    const QColor C = TrackControlsColorToQColor(FPositions_Color);
    // The two gradients meet at the locator: the colour rises from transparent at the left edge to
    // full at column X, then falls back to transparent at the right edge.
    QLinearGradient Up(0, 0, X + 1, 0);
    Up.setColorAt(0, QColor(0, 0, 0, 0));
    Up.setColorAt(1, C);
    Canvas.fillRect(QRect(0, 0, X + 1, H), Up);
    if (W - X > 0) {
        QLinearGradient Down(X, 0, W, 0);
        Down.setColorAt(0, C);
        Down.setColorAt(1, QColor(0, 0, 0, 0));
        Canvas.fillRect(QRect(X, 0, W - X, H), Down);
    }
    // Drawn last so that the gradients do not cover it.
    drawHeaderFrameCursor(Canvas, X, H, Qt::white);
}

// --- subtrack selector ---------------------------------------------------------------------

TFormSubtrackSelector::TFormSubtrackSelector(QWidget* AOwner) : TFormZELDialog(AOwner) {
    setObjectName(QStringLiteral("FormSubtrackSelector"));
    setWindowTitle(QStringLiteral("Select subtracks..."));
    setWindowFlag(Qt::Tool, true);
    setFont(headerFramesFont(12));
    resize(133, 185);
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    scCheckListBox_Subtracks = new QListWidget(this);
    scCheckListBox_Subtracks->setObjectName(QStringLiteral("scCheckListBox_Subtracks"));
    scCheckListBox_Subtracks->setMinimumSize(100, 100);
    // Several rows can be selected together, so that one click can set the check state of them all
    // in scCheckListBox_SubtracksMouseUp.
    scCheckListBox_Subtracks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Mouse events of a scrolling list arrive at its viewport, so a filter on the list itself
    // would not see them.
    scCheckListBox_Subtracks->viewport()->installEventFilter(this);
    L->addWidget(scCheckListBox_Subtracks);
    scButton_OK = new QPushButton(QStringLiteral("OK"), this);
    scButton_OK->setObjectName(QStringLiteral("scButton_OK"));
    scButton_OK->setFixedHeight(21);
    L->addWidget(scButton_OK);
    QObject::connect(scButton_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

void TFormSubtrackSelector::showEvent(QShowEvent* Event) {
    TFormZELDialog::showEvent(Event);
    // The window frame is known now: its bottom edge stays in the work area.
    QRect R;
    // ShowSubtrackSelector may have placed the form by a height without the title bar, so the
    // bottom is checked again. With a work area of 0 to 1039 and a framed height of 216, a form at
    // 850 moves up to 824. If it is taller than the area, the top edge wins.
    GetAllowedRect(R, nullptr);
    if (R.isValid() && frameGeometry().bottom() > R.bottom())
        move(x(), std::max(R.top(), R.bottom() + 1 - frameGeometry().height()));
    // The form survives between showings, so the handler can meet the rows left from the previous
    // one.
    if (OnShowHandler) OnShowHandler(this);
}

void TFormSubtrackSelector::hideEvent(QHideEvent* Event) {
    // Every way of ending the selector answers OK.
    if (IsModal() && ModalResult() == mrNone) SetModalResult(mrOk);
    TFormZELDialog::hideEvent(Event);
}

void TFormSubtrackSelector::closeEvent(QCloseEvent* Event) {
    if (IsModal()) {
        // While modal, the close event is refused so that Qt does not close the window itself; the
        // modal result ends the showing instead.
        Event->ignore();
        SetModalResult(mrOk);
        return;
    }
    TFormZELDialog::closeEvent(Event);
}

bool TFormSubtrackSelector::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == scCheckListBox_Subtracks->viewport()) {
        if (Event->type() == QEvent::MouseButtonPress) {
            auto* E = static_cast<QMouseEvent*>(Event);
            // The event position is relative to the viewport, which is what itemAt expects. A
            // press on the empty area below the rows finds no item and stores -1, so the release
            // then changes nothing.
            QListWidgetItem* It = scCheckListBox_Subtracks->itemAt(E->position().toPoint());
            FItemIndexAtMouseClick = It ? scCheckListBox_Subtracks->row(It) : -1;
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            // After the list has toggled the check box of the item.
            const QPoint G = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
            // The base filter is called here and its answer returned, so it sees the release once
            // and not again at the end of the method.
            const bool Handled = TFormZELDialog::eventFilter(Watched, Event);
            scCheckListBox_SubtracksMouseUp(G);
            return Handled;
        }
    }
    return TFormZELDialog::eventFilter(Watched, Event);
}

void TFormSubtrackSelector::scCheckListBox_SubtracksMouseDown() {
    // Takes the list's current row instead of a mouse position; it is -1 when there is none.
    FItemIndexAtMouseClick = scCheckListBox_Subtracks->currentRow();
}

void TFormSubtrackSelector::scCheckListBox_SubtracksMouseUp(const QPoint& GlobalPos) {
    // Qt sends the release to the widget that was pressed, even if the mouse has left the form, so
    // this can happen after a drag. The method still goes on and handles the pressed row.
    if (!frameGeometry().contains(GlobalPos)) SetModalResult(mrOk);
    QListWidget* List = scCheckListBox_Subtracks;
    // The stored row can be out of date: the list may have become shorter since the press.
    if (!FListItemClickEvent || FItemIndexAtMouseClick < 0 || FItemIndexAtMouseClick >= List->count() ||
        List->currentRow() < 0)
        return;
    // The pressed row's state is given to the whole selection. If rows 1, 2 and 3 are selected and
    // pressed row 2 is checked at this point, 1 and 3 become checked as well.
    const Qt::CheckState State = List->item(FItemIndexAtMouseClick)->checkState();
    for (QListWidgetItem* It : List->selectedItems()) It->setCheckState(State);
    // Called once, after the last row is set, so the handler reads the finished list.
    FListItemClickEvent(List);
}

// The caller does not own the form; the pointer is invalid after FreeSubtrackSelector.
TFormSubtrackSelector* SubtrackSelector() { return g_subtrackSelector.get(); }

// Has to run while QApplication still exists, since Qt widgets must not outlive it, and not during
// ShowSubtrackSelector, which is still using the form. A later showing creates a new one.
void FreeSubtrackSelector() { g_subtrackSelector.reset(); }

bool ShowSubtrackSelector(const QPoint& ScreenPoint, const std::function<void(QObject*)>& OnShow,
                          const std::function<void(QObject*)>& OnItemClick) {
    if (!g_subtrackSelector) g_subtrackSelector = std::make_unique<TFormSubtrackSelector>();
    TFormSubtrackSelector* F = g_subtrackSelector.get();
    // Events keep running during the modal showing, so this can be called again meanwhile. The
    // second call returns before it touches the handlers of the open form.
    if (F->isVisible()) return false;
    // Set before ShowModal, because showEvent calls OnShowHandler. Both stay stored after the
    // return until the next showing replaces them.
    F->OnShowHandler = OnShow;
    F->FListItemClickEvent = OnItemClick;
    int Left = ScreenPoint.x();
    int Top = ScreenPoint.y();
    F->move(Left, Top);
    QRect R;
    F->GetAllowedRect(R, nullptr);
    if (R.isValid()) {
        // Only the vertical position is limited; Left stays as requested. With a work area of 0 to
        // 1039 and a height of 185, a Top of 900 becomes 1040 - 185 = 855.
        if (Top < R.top())
            Top = R.top();
        else if (Top > R.bottom() + 1 - F->frameGeometry().height())
            Top = R.bottom() + 1 - F->frameGeometry().height();
    }
    F->move(Left, Top);
    // Returns only after the selector has ended, so the caller can read the final choice right
    // away.
    return F->ShowModal() == mrOk;
}
