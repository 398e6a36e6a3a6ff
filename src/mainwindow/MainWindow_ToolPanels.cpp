/*
 * Builds the main window's upper tool area, a horizontally scrolling row of roll-up button panels,
 * plus a popup-widening combo box, a mouse helper for a time field and a volume slider. The two
 * Fill functions pass actions to AddActions, which makes the buttons. A panel that changes size
 * reports it by signal, and ToolPanels_Resize then lays out the row, sets the area's height and
 * stores the scroll range in FScrollRange. The event handlers put that range back after the scroll
 * area has measured for itself. IdleRefresh does the work that is put off: a second alignment,
 * stale panel sizes and followed captions.
 */
#include "mainwindow/MainWindow_ToolPanels.h"

#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/SchiebeRegler_Component.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/Form_MehrspurEditor_Selection.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/Form_MehrspurEditor_View.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/OutputToggleActions.h"
#include "services/AudioServices.h"

#include <QAction>
#include <QActionEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>

#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

TRollUpPanel::TRollUpPanel(const QString& Caption, QWidget* Parent) : QFrame(Parent) {
    setFrameShape(QFrame::StyledPanel);
    FCaption = new QToolButton(this);
    FCaption->setObjectName(QStringLiteral("RollUpCaption"));
    FCaption->setText(Caption);
    FCaption->setCheckable(true);
    FCaption->setAutoRaise(true);
    FCaption->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The panel is as wide as its buttons or its first caption: a longer
    // caption (the selection shown in the Edit panel) is cut short, so the
    // panels right of it keep their place under the pointer.
    FFullCaption = Caption;
    // The minimum is taken while the button still shows its first caption. With the Ignored policy
    // set next, this minimum is what keeps the caption readable when the panel has no wider
    // content.
    FCaption->setMinimumWidth(FCaption->sizeHint().width());
    FCaption->setSizePolicy(QSizePolicy::Ignored, FCaption->sizePolicy().verticalPolicy());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 2);
    layout->setSpacing(1);
    layout->addWidget(FCaption);
    connect(FCaption, &QToolButton::toggled, this, [this](bool On) { SetRollUpState(On); });
}

QString TRollUpPanel::Caption() const { return FFullCaption; }
void TRollUpPanel::SetCaption(const QString& Caption) {
    FFullCaption = Caption;
    FitCaption();
}

// Shortens the full caption to the button's present width. It starts from FFullCaption each time,
// so a button that grows again gets back the text it had lost.
void TRollUpPanel::FitCaption() {
    // The button's frame and margins: what its size hint asks beyond the text.
    const QFontMetrics metrics = FCaption->fontMetrics();
    // Hint and text width both belong to the text shown now, so the difference is the frame even
    // when that text is already cut. With a hint of 60 and a text of 40 the frame is 20, and a
    // button 100 wide has 80 left for the caption.
    const int frame = FCaption->sizeHint().width() - metrics.horizontalAdvance(FCaption->text());
    const QString shown = metrics.elidedText(FFullCaption, Qt::ElideRight, std::max(0, FCaption->width() - frame));
    // Setting the text makes the button ask for a new layout, so an unchanged text is not set
    // again. The tool tip carries the full caption only while it is cut short.
    if (FCaption->text() != shown) FCaption->setText(shown);
    FCaption->setToolTip(shown == FFullCaption ? QString() : FFullCaption);
}

// Reached both from a click on the caption and from code. A call with the present state does
// nothing, so RollUpStateChanged reports real changes only.
void TRollUpPanel::SetRollUpState(bool RolledUp) {
    if (FRollUpState == RolledUp) return;
    FRollUpState = RolledUp;
    {
        // A call from code must also move the button's checked state. The blocker keeps the button
        // from calling back into this method through its toggled signal.
        const QSignalBlocker block(FCaption);
        FCaption->setChecked(RolledUp);
    }
    // Everything but the caption is hidden or shown, whatever was added to the panel. Children
    // that are windows of their own keep their visibility.
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w != FCaption && w->isWindowType() == false)
            w->setVisible(!RolledUp);
    adjustSize();
    emit RollUpStateChanged(RolledUp);
}

void TRollUpPanel::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    // The layout must place the caption button first, because FitCaption reads that button's
    // width. Without this step the caption would be cut to the width from before the resize.
    if (layout()) layout()->activate();
    FitCaption();
    emit Resized();
}

// Sizes the tool panel's host widget and sets the scroll range by the rightmost child. With a
// client width of 800 and a last child ending at pixel 949, a is 950, the host becomes 1050 wide,
// and a viewport of 800 gives the range 0..150. Returns whether the range changed; without a
// scroll box the host is still resized, but the result is false.
bool ToolPanelsResize(QWidget* ToolPanels, QScrollArea* ScrollBox, int FormClientWidth) {
    if (!ToolPanels) return false;
    int a = FormClientWidth;
    for (QObject* child : ToolPanels->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) a = std::max(a, w->geometry().right() + 1);
    // The extra 100 pixels are a margin behind the last panel. They are left out of the range
    // below, so the user cannot scroll into them.
    ToolPanels->resize(a + 100, ToolPanels->height());
    if (!ScrollBox) return false;
    QScrollBar* bar = ScrollBox->horizontalScrollBar();
    const int range = std::max(0, a - ScrollBox->viewport()->width());
    // Compared after the resize above. In the tool area, KeepScrollRange has by then put the
    // stored range back, so the result tells a change since the last pass and not a difference
    // from the scroll area's own measure.
    const bool changed = bar->maximum() != range;
    bar->setRange(0, range);
    return changed;
}

// ---------------------------------------------------------------------------
// The upper tool area
// ---------------------------------------------------------------------------

namespace {

// The tool area's horizontal bar. At each layout request of the box and
// each resize of its panel, the scroll area measures the whole panel (the
// margin included) before the box puts back the range that ends at the
// last tool panel: while the box holds its range, the bar keeps it and does
// not repaint for a range it never shows.
class TToolAreaScrollBar : public QScrollBar {
public:
    TToolAreaScrollBar() : QScrollBar(Qt::Horizontal), FShownMinimum(minimum()), FShownMaximum(maximum()) {}
    // Maximum >= 0: the range stays 0..Maximum until held with -1.
    void Hold(int Maximum) { FHeld = Maximum; }

protected:
    void sliderChange(SliderChange Change) override {
        if (Change == SliderRangeChange) {
            // A range set from outside during a hold is replaced at once. The inner setRange
            // enters this method again with the held values, fails this test and goes on to the
            // comparison below, so the recursion ends after one step.
            if (FHeld >= 0 && (minimum() != 0 || maximum() != FHeld)) {
                setRange(0, FHeld);  // comes back here with the held range
                return;
            }
            // Compares with the range last passed on to the base class, not with the previous
            // call. A range that changed and came back within a hold therefore causes no repaint.
            if (minimum() == FShownMinimum && maximum() == FShownMaximum) return;
            FShownMinimum = minimum();
            FShownMaximum = maximum();
        }
        QScrollBar::sliderChange(Change);
    }

private:
    int FHeld = -1;
    int FShownMinimum;
    int FShownMaximum;
};

// Holds the box's range on its bar while the scroll area measures.
class TScrollRangeHold {
public:
    // Does nothing when Active is false, when Range is negative (no range stored yet) or when the
    // bar is of another class. FBar is null in these cases, and the destructor tests for that.
    TScrollRangeHold(QScrollBar* Bar, int Range, bool Active)
        : FBar(Active && Range >= 0 ? dynamic_cast<TToolAreaScrollBar*>(Bar) : nullptr) {
        if (FBar) FBar->Hold(Range);
    }
    // The bar keeps one held value and no count. A hold that ends inside another one therefore
    // releases both, which is one reason why the callers still run KeepScrollRange afterwards.
    ~TScrollRangeHold() {
        if (FBar) FBar->Hold(-1);
    }
    // A copy would release the bar when it is destroyed, while the first object still counts on
    // its hold.
    TScrollRangeHold(const TScrollRangeHold&) = delete;
    TScrollRangeHold& operator=(const TScrollRangeHold&) = delete;

private:
    TToolAreaScrollBar* FBar;
};

}  // namespace

TToolAreaScrollBox::TToolAreaScrollBox(QWidget* Form, QWidget* Parent) : QScrollArea(Parent), FForm(Form) {
    setObjectName(QStringLiteral("ScrollBox_Oben"));
    setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the bar. TScrollRangeHold finds it by its class, so with
    // a plain QScrollBar here the holds would have no effect.
    setHorizontalScrollBar(new TToolAreaScrollBar);
    // The scroll area must not size the panel itself, as ToolPanels_Resize gives it a width beyond
    // the viewport.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Panel_ToolPanels_Oben = new QWidget;
    Panel_ToolPanels_Oben->setObjectName(QStringLiteral("Panel_ToolPanels_Oben"));
    auto* row = new QHBoxLayout(Panel_ToolPanels_Oben);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The row is packed to the left and sized by hand (ToolPanels_Resize).
    row->setSizeConstraint(QLayout::SetNoConstraint);
    // The order of these calls is the order of the panels from left to right.
    scExPanel_Edit = AddPanel("scExPanel_Edit", QStringLiteral("Edit"));
    scExPanel_Modes_DLOK = AddPanel("scExPanel_Modes_DLOK", QStringLiteral("DLOK"));
    scExPanel_Playback = AddPanel("scExPanel_Playback", QStringLiteral("Playback"));
    scExPanel_Project = AddPanel("scExPanel_Project", QStringLiteral("Project"));
    scExPanel_Screen = AddPanel("scExPanel_Screen", QStringLiteral("Screen"));
    scExPanel_SysInfos = AddPanel("scExPanel_SysInfos", QStringLiteral("Infos"));
    scExPanel_View = AddPanel("scExPanel_View", QStringLiteral("View"));
    scExPanel_MehrSpurModusOnHold = AddPanel("scExPanel_MehrSpurModusOnHold", QStringLiteral("Quick-Edit"));
    row->addStretch(1);
    setWidget(Panel_ToolPanels_Oben);
    // A panel whose content grew asks the row for room.
    Panel_ToolPanels_Oben->installEventFilter(this);
    // FitHeight dereferences all the panels listed by Panels(), so it can run only after the last
    // AddPanel call.
    FitHeight();
}

// Creates one panel at the right end of the row and connects its signals. The row layout must
// already exist as a QHBoxLayout, because the cast below is not checked. The fixed size policy
// makes the row give a panel its size hint instead of stretching it.
TRollUpPanel* TToolAreaScrollBox::AddPanel(const char* Name, const QString& Caption) {
    auto* panel = new TRollUpPanel(Caption, Panel_ToolPanels_Oben);
    panel->setObjectName(QString::fromLatin1(Name));
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    static_cast<QHBoxLayout*>(Panel_ToolPanels_Oben->layout())->addWidget(panel, 0, Qt::AlignTop);
    connect(panel, &TRollUpPanel::Resized, this, [this, panel] { ToolPanels_Resize(panel); });
    // A rolled panel re-sizes the area with no sender (its own size change
    // follows).
    connect(panel, &TRollUpPanel::RollUpStateChanged, this, [this] { ToolPanels_Resize(nullptr); });
    return panel;
}

QList<TRollUpPanel*> TToolAreaScrollBox::Panels() const {
    return {scExPanel_Edit,   scExPanel_Modes_DLOK, scExPanel_Playback, scExPanel_Project,
            scExPanel_Screen, scExPanel_SysInfos,   scExPanel_View,     scExPanel_MehrSpurModusOnHold};
}

namespace {

// A tool-panel button: runs its action and follows its state, but keeps its
// own short caption (the action's text is the long menu text).
class TToolPanelButton : public QToolButton {
public:
    TToolPanelButton(QAction* Action, const QString& Caption, QWidget* Parent)
        : QToolButton(Parent), FCaption(Caption) {
        // Taking over the action also sets the button's text from it, so the short caption has to
        // be written after this call.
        setDefaultAction(Action);
        setAutoRaise(true);
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (!FCaption.isEmpty()) setText(FCaption);
    }

protected:
    // When the action changes, the base class copies its text to the button again. The short
    // caption is then put back; an empty caption means that the button follows the action's own
    // text.
    void actionEvent(QActionEvent* Event) override {
        QToolButton::actionEvent(Event);
        if (!FCaption.isEmpty() && text() != FCaption) setText(FCaption);
    }

private:
    QString FCaption;
};

}  // namespace

// Adds one row of buttons below whatever the panel already holds. A second call for the same panel
// stacks another row and replaces nothing. The row is made even for an empty list, and entries
// without an action are skipped.
void TToolAreaScrollBox::AddActions(TRollUpPanel* Panel, const QList<TButton>& Buttons) {
    if (!Panel) return;
    auto* buttons = new QWidget(Panel);
    // FillMainWindowToolPanels looks up the row of the Infos panel by this name, so the suffix
    // must stay the same in both places.
    buttons->setObjectName(Panel->objectName() + QStringLiteral("_Buttons"));
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (const TButton& entry : Buttons) {
        if (!entry.Action) continue;
        auto* button = new TToolPanelButton(entry.Action, entry.Caption, buttons);
        button->setObjectName(QStringLiteral("ToolButton_") + entry.Action->objectName());
        row->addWidget(button);
    }
    Panel->layout()->addWidget(buttons);
    // A row made while the panel is not shown shows with it; showing it now
    // would lay the panel out at once.
    if (buttons->isHidden() == !Panel->RollUpState()) buttons->setVisible(!Panel->RollUpState());
    Panel->adjustSize();
}

// Makes the area as high as its tallest panel. The bar's height is added whether or not the bar is
// shown, so the area does not jump when it appears: a tallest panel of 52 and a bar of 16 with no
// frame give 68.
void TToolAreaScrollBox::FitHeight() {
    int height = 0;
    for (TRollUpPanel* panel : Panels()) height = std::max(height, panel->sizeHint().height());
    Panel_ToolPanels_Oben->resize(Panel_ToolPanels_Oben->width(), height);
    const int bar = horizontalScrollBar()->sizeHint().height();
    // This can bring a resize event and with it a nested ToolPanels_Resize. The nested pass finds
    // the same height, which changes nothing, and so the chain ends.
    setFixedHeight(height + bar + 2 * frameWidth());
}

// The central measuring pass, and the order of its steps matters: widen the row, place the panels,
// fit the height, then take the range from the placed panels. Sender is the panel whose size
// changed; null means that no second pass is to be noted for IdleRefresh.
void TToolAreaScrollBox::ToolPanels_Resize(TRollUpPanel* Sender) {
    if (StyleChangeInProgress && StyleChangeInProgress()) return;
    // The row follows the panels' new sizes before it is measured; it gets
    // the room every panel asks for, so that none is squeezed.
    QLayout* row = Panel_ToolPanels_Oben->layout();
    const int wanted = row->sizeHint().width();
    // The row is only widened here. A row that is too wide does no harm to the measure, since the
    // panels are packed to the left, and ToolPanelsResize then sets the final width from the last
    // panel's edge.
    if (Panel_ToolPanels_Oben->width() < wanted) Panel_ToolPanels_Oben->resize(wanted, Panel_ToolPanels_Oben->height());
    row->activate();
    FitHeight();
    const int formWidth = FForm ? FForm->contentsRect().width() : viewport()->width();
    const bool changed = ToolPanelsResize(Panel_ToolPanels_Oben, this, formWidth);
    // Stored for the event handlers, which put it back when the scroll area has set its own range.
    FScrollRange = horizontalScrollBar()->maximum();
    // A changed range may have been measured from panels still on the move, so a further pass is
    // noted for ApplyReAlign. Nothing is noted once the application form has closed.
    if (changed && Sender && !ApplicationFormClosed.load()) FExPanel_to_ReAlign = Sender;
}

// Runs the noted second pass and returns whether there was one. The panel pointer serves only as a
// flag here and is not dereferenced.
bool TToolAreaScrollBox::ApplyReAlign() {
    if (!FExPanel_to_ReAlign) return false;
    // Cleared before the pass, because panels that change size during it may note a new request,
    // which must survive until the next idle call.
    FExPanel_to_ReAlign = nullptr;
    Panel_ToolPanels_Oben->layout()->invalidate();
    ToolPanels_Resize(nullptr);
    return true;
}

// The label is read again at each IdleRefresh, without a null test there, so it has to exist for
// as long as the area is refreshed.
void TToolAreaScrollBox::FollowCaption(TRollUpPanel* Panel, QLabel* Source) {
    if (Panel && Source) FFollowedCaptions.append({Panel, Source});
}

void TToolAreaScrollBox::RefitPanels() {
    bool stale = false;
    // A cheap test for the usual case: when each panel already has the size it asks for, no layout
    // is touched.
    for (TRollUpPanel* panel : Panels()) stale = stale || panel->size() != panel->sizeHint();
    if (!stale) return;
    // A button whose text or menu changed asks for another width only from
    // its own layout: every layout of the panels measures again.
    for (TRollUpPanel* panel : Panels()) {
        for (QWidget* child : panel->findChildren<QWidget*>())
            if (child->layout()) child->layout()->invalidate();
        // Layouts cache their size hints, so they are invalidated from the inside out: rows within
        // the panel, the panel, then the row of panels. One left out would go on answering with
        // its old width.
        panel->layout()->invalidate();
        panel->updateGeometry();
    }
    Panel_ToolPanels_Oben->layout()->invalidate();
    ToolPanels_Resize(nullptr);
}

// Meant to be called repeatedly: each step first checks whether there is anything to do. An empty
// label leaves the panel's last caption in place. Caption() returns the full text, so a caption
// that is merely cut short does not count as different.
void TToolAreaScrollBox::IdleRefresh() {
    ApplyReAlign();
    RefitPanels();
    for (const auto& [panel, source] : FFollowedCaptions)
        if (!source->text().isEmpty() && panel->Caption() != source->text()) panel->SetCaption(source->text());
}

void TToolAreaScrollBox::showEvent(QShowEvent* Event) {
    QScrollArea::showEvent(Event);
    // Delayed until control is back in the event loop, when the show has been worked through and
    // the size hints are those of the shown widgets. The timer is bound to this object and does
    // not fire once it is gone.
    QTimer::singleShot(0, this, [this] { RefitPanels(); });
}

void TToolAreaScrollBox::KeepScrollRange() {
    // The scroll box measures the whole panel, margin included; the range
    // ends at the last tool panel.
    if (FScrollRange >= 0 && horizontalScrollBar()->maximum() != FScrollRange)
        horizontalScrollBar()->setRange(0, FScrollRange);
}

bool TToolAreaScrollBox::event(QEvent* Event) {
    bool handled;
    {
        // The inner block ends the hold before KeepScrollRange runs. That call then sets the range
        // if the bar still ended up with another one.
        const TScrollRangeHold hold(horizontalScrollBar(), FScrollRange, Event->type() == QEvent::LayoutRequest);
        handled = QScrollArea::event(Event);
    }
    if (Event->type() == QEvent::LayoutRequest) KeepScrollRange();
    return handled;
}

bool TToolAreaScrollBox::eventFilter(QObject* Watched, QEvent* Event) {
    bool handled;
    {
        const TScrollRangeHold hold(horizontalScrollBar(), FScrollRange,
                                    Watched == Panel_ToolPanels_Oben && Event->type() == QEvent::Resize);
        handled = QScrollArea::eventFilter(Watched, Event);
    }
    if (Watched == Panel_ToolPanels_Oben && Event->type() == QEvent::Resize) KeepScrollRange();
    // ToolPanels_Resize changes the very widget whose layout request is handled here and can cause
    // another request. The flag stops that one from starting the pass again.
    if (Watched == Panel_ToolPanels_Oben && Event->type() == QEvent::LayoutRequest && !FInLayoutRequest) {
        FInLayoutRequest = true;
        ToolPanels_Resize(nullptr);
        FInLayoutRequest = false;
    }
    return handled;
}

// A new viewport width changes how far the panels reach beyond it, so the range is measured again.
void TToolAreaScrollBox::resizeEvent(QResizeEvent* Event) {
    QScrollArea::resizeEvent(Event);
    ToolPanels_Resize(nullptr);
}

// Moves the bars for one wheel event and returns whether the box's own share moved one; the
// window's share does not count. With the horizontal bar at 500, no vertical bar and a delta of
// 120, the window's share goes to 380 and the box's to 340, giving true. From 100 the first share
// already reaches 0, nothing is left for the second, and the result is false.
bool TToolAreaScrollBox::MouseWheel(int Delta, Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons,
                                    bool HorizontalWheel) {
    Delta = std::clamp(Delta, -1000, 1000);
    QScrollBar* horizontal = horizontalScrollBar();
    QScrollBar* vertical = verticalScrollBar();
    // The window's share: the whole delta, the event stays unhandled.
    horizontal->setValue(horizontal->value() - Delta);

    // The box's own share. Wheel up (a positive delta) scrolls up and to the
    // left.
    const Qt::KeyboardModifiers keys = Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool otherButtons = Buttons & ~Qt::MouseButtons(Qt::LeftButton);
    // Integer division drops the remainder: 120 gives 40, and a delta between -2 and 2 gives no
    // step at all.
    const int step = Delta / 3;
    // A visible vertical bar comes first for a plain wheel turn. The function returns here even
    // when that bar is at its end, so the box's share does not pass over to the horizontal bar.
    if (vertical->isVisible() && keys == Qt::NoModifier && !otherButtons && !HorizontalWheel) {
        const int before = vertical->value();
        vertical->setValue(before - step);
        return vertical->value() != before;
    }
    // Shift, or no key at all, lets a vertical wheel scroll sideways, unless a button other than
    // the left one is held. A true horizontal wheel needs neither condition.
    const bool horizontalShift = !otherButtons && (keys == Qt::NoModifier || keys == Qt::ShiftModifier);
    if (horizontal->isVisible() && (horizontalShift || HorizontalWheel)) {
        const int before = horizontal->value();
        horizontal->setValue(before - step);
        return horizontal->value() != before;
    }
    return false;
}

void TToolAreaScrollBox::wheelEvent(QWheelEvent* Event) {
    const QPoint angle = Event->angleDelta();
    // An event that carries both axes counts as vertical, and its horizontal part is dropped.
    const bool horizontalWheel = angle.y() == 0 && angle.x() != 0;
    const int delta = horizontalWheel ? angle.x() : angle.y();
    // An ignored event goes on to the parent widget, which then gets its turn at the wheel.
    if (MouseWheel(delta, Event->modifiers(), Event->buttons(), horizontalWheel))
        Event->accept();
    else
        Event->ignore();
}

// Gives the installed extensions their buttons. Actions are looked up by object name below Window,
// so they must have been created there before this call. An entry without a matching action or
// panel is logged and left out, and the others still appear.
void FillExtensionToolPanels(TToolAreaScrollBox* Area, QWidget* Window) {
    if (!Area || !Window) return;
    const auto panelOf = [Area](TMainWindowToolPanel Panel) -> TRollUpPanel* {
        switch (Panel) {
            case TMainWindowToolPanel::Edit:
                return Area->scExPanel_Edit;
            case TMainWindowToolPanel::Modes:
                // Modes buttons go to the Quick-Edit panel, not to the DLOK panel.
                return Area->scExPanel_MehrSpurModusOnHold;
            case TMainWindowToolPanel::Playback:
                return Area->scExPanel_Playback;
            case TMainWindowToolPanel::Project:
                return Area->scExPanel_Project;
            case TMainWindowToolPanel::Screen:
                return Area->scExPanel_Screen;
            case TMainWindowToolPanel::SysInfos:
                return Area->scExPanel_SysInfos;
            case TMainWindowToolPanel::View:
                return Area->scExPanel_View;
        }
        return nullptr;
    };
    // One row of buttons per panel, in the order of the entries.
    QList<QPair<TRollUpPanel*, QList<TToolAreaScrollBox::TButton>>> rows;
    for (const TMainWindowExtension& extension : InstalledMainWindowExtensions())
        for (const TMainWindowExtensionToolPanelEntry& entry : extension.ToolPanelEntries) {
            QAction* action = Window->findChild<QAction*>(entry.ActionName);
            TRollUpPanel* panel = panelOf(entry.Panel);
            if (!action || !panel) {
                MainWindowHintText(QStringLiteral("Tool panel button of ") + extension.Name +
                                   QStringLiteral(" left out, no action \"") + entry.ActionName + QStringLiteral("\""));
                continue;
            }
            // Entries of several extensions for one panel are gathered first, so AddActions runs
            // once per panel and they share one row. A linear search is enough for these few
            // panels, and the list keeps the order in which they were first named.
            auto row = std::find_if(rows.begin(), rows.end(), [panel](const auto& R) { return R.first == panel; });
            if (row == rows.end()) row = rows.insert(rows.end(), {panel, {}});
            row->second.append(TToolAreaScrollBox::TButton{action, entry.Caption});
        }
    for (const auto& [panel, buttons] : rows) TToolAreaScrollBox::AddActions(panel, buttons);
}

// Fills the panels with the window's own actions, group by group. A group whose component is null
// is left out. Nothing checks for buttons that are already there, so a second call would add them
// all again.
void FillMainWindowToolPanels(TToolAreaScrollBox* Area, TFormMehrspurEditor* Window) {
    if (!Area || !Window) return;
    using B = TToolAreaScrollBox::TButton;
    const auto add = [](TRollUpPanel* Panel, const QList<B>& Buttons) {
        TToolAreaScrollBox::AddActions(Panel, Buttons);
    };
    if (TMainWindowEditActions* e = Window->EditActions())
        add(Area->scExPanel_Edit, {B{e->Action_Edit_Cut, QStringLiteral("Cut")}, B{e->Action_Edit_Copy, "Copy"},
                                   B{e->Action_Edit_Paste, "Paste"}, B{e->Action_Edit_Delete, "Delete"},
                                   B{e->Action_Edit_Group, "Group"}, B{e->Action_Edit_TotalUngroup, "Ungroup"}});
    if (TMainWindowModes* m = Window->Modes()) {
        add(Area->scExPanel_Modes_DLOK, {B{m->Action_EditMode_DLOK_InsertFadeCommands, "Fade"},
                                         B{m->Action_EditMode_DLOK_InsertFadeCommandsWithTransport, "Fade+T"},
                                         B{m->Action_EditMode_DLOK_InsertFlashCommands, "Flash"},
                                         B{m->Action_EditMode_DLOK_InsertSlideTransportCommands, "Transport"},
                                         B{m->Action_EditMode_DLOK_InsertShutterCommands, "Shutter"},
                                         B{m->Action_EditMode_DLOK_InsertStandbyCommands, "Standby"}});
        add(Area->scExPanel_MehrSpurModusOnHold,
            {B{m->Action_Modes_ActualEditMode, "Mode"}, B{m->Action_Area_CreateWithTheMouse, "Area"},
             B{m->Action_Modes_Grid, "Grid"}, B{m->Action_Modes_SwapSnapMode, "Snap"},
             B{m->Action_Modes_SwapXFineMode, "X-fine"}, B{m->Action_Modes_SwapYFineMode, "Y-fine"},
             B{m->Action_Modes_SingleMode, "Single"}, B{m->Action_Modes_ASC, "ASC"}});
        // Called after the buttons were added, so their row is already in the panel when this
        // method adds to it.
        m->BuildQuickEditPanel(Area->scExPanel_MehrSpurModusOnHold);
    }
    if (TMainWindowTransport* t = Window->Transport())
        add(Area->scExPanel_Playback,
            {B{t->Action_Playback_Start, "Play"}, B{t->Action_Playback_Pause, "Pause"},
             B{t->Action_Playback_Stop, "Stop"}, B{t->Action_Goto_0, "|<"}, B{t->Action_Goto_AreaStart, "[<"},
             B{t->Action_Goto_AreaEnd, ">]"}, B{t->Action_Goto_PrevControlCommand, "<<"},
             B{t->Action_Goto_NextControlCommand, ">>"}, B{t->Action_Playback_Playmode, "Playmode"},
             B{t->Action_Playback_Scrollmode, "Scroll"}, B{t->Action_Playback_Continue_Toggle, "Continue"}});
    add(Area->scExPanel_Project,
        {B{Window->Action_Project_Open, "Open"}, B{Window->Action_Project_Save, "Save"},
         B{Window->Action_Project_SaveAs, "Save as"}, B{Window->Action_Project_Close, "Close"}});
    if (TMainWindowScreen* s = Window->Screen())
        add(Area->scExPanel_Screen,
            {B{s->Action_mirevo_EnableDisable, "On/Off"}, B{s->Action_mirevo_Fullscreen, "Fullscreen"},
             B{s->Action_mirevo_Toggle_BlackScreen, "Black"}, B{s->Action_Screen_Maximized, "Maximized"},
             B{s->Action_ScreenOnly, "Screen only"}, B{s->Action_mirevo_ReInitialize, "Re-init"}});
    QList<B> infos;
    if (TOutputToggleActions* toggles = Window->OutputToggleActions())
        infos << B{toggles->Action_mirevo_Informations, "Screen infos"};
    if (TMainWindowSelection* selection = Window->Selection())
        infos << B{selection->Action_InformationsMode_Headerpanel_Toggler, "Header infos"}
              << B{selection->Action_InformationsMode_Tracks_Toggler, "Track infos"};
    // Called even when infos is empty, because AddActions then still makes the row in which the
    // gauges below are placed.
    add(Area->scExPanel_SysInfos, infos);
    // The frame-rate and update-rate gauges that the main pass feeds, in the
    // row of the panel's buttons.
    if (auto* row = Area->scExPanel_SysInfos->findChild<QWidget*>(QStringLiteral("scExPanel_SysInfos_Buttons"))) {
        // Walks over the addresses of the main pass's own pointers, so that the new gauge can be
        // stored through them and its name chosen by comparing addresses. The row owns the
        // widgets, and a QPointer becomes null when its gauge is destroyed with it.
        for (QPointer<TQMXMultiValueInformator>* gauge : {&Window->MainPass().GaugeFPS, &Window->MainPass().GaugeUPS}) {
            auto* informator = new TQMXMultiValueInformator(row);
            informator->setObjectName(gauge == &Window->MainPass().GaugeFPS ? QStringLiteral("Gauge_FPS")
                                                                            : QStringLiteral("Gauge_UPS"));
            informator->setFixedSize(110, 18);
            row->layout()->addWidget(informator);
            *gauge = informator;
        }
        // AddActions sized the panel before the gauges were in the row, so it has to be sized once
        // more.
        Area->scExPanel_SysInfos->adjustSize();
    }
    if (TMainWindowView* v = Window->View())
        add(Area->scExPanel_View,
            {B{v->Action_Tracks_Zoom_DoLastZoom, "Zoom"}, B{v->Action_View_Zoom_In, "+"},
             B{v->Action_View_Zoom_Out, "-"}, B{v->Action_View_Zoom_All, "All"},
             B{v->Action_Tracks_Scroll_DoLastScroll, "Scroll"}, B{v->Action_View_Scroll_Locator, "Locator"},
             B{v->Action_Tracks_Area_DoLastArea, "Area"}});
    Area->ToolPanels_Resize(nullptr);
}

TInformationsComboBox::TInformationsComboBox(QWidget* Form, QWidget* Parent) : QComboBox(Parent), FForm(Form) {}

// Stretches the combo to the left, up to the form's edge, before the list opens, so that the list
// gets the greater width. The right edge stays: a combo from 600 to 799 with the form's edge at 0
// becomes 800 wide. A combo that already starts at or left of that edge is not changed.
void TInformationsComboBox::showPopup() {
    // FWidened guards the saved geometry: a second call while the combo is wide would otherwise
    // store the wide geometry as the normal one.
    if (!FWidened && FForm && parentWidget()) {
        FNormalGeometry = geometry();
        // The form's left client edge in the coordinates of the combo's parent.
        const int left = parentWidget()->mapFromGlobal(FForm->mapToGlobal(QPoint(0, 0))).x();
        const int right = FNormalGeometry.right();
        if (left < FNormalGeometry.left()) {
            setGeometry(left, FNormalGeometry.top(), right - left + 1, FNormalGeometry.height());
            FWidened = true;
        }
    }
    QComboBox::showPopup();
}

void TInformationsComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (FWidened) {
        setGeometry(FNormalGeometry);
        FWidened = false;
    }
    // Sent after the normal geometry is back, and also when the list was closed without a new
    // choice. The index is -1 when nothing is selected.
    emit ClosedUp(currentIndex());
}

// The field is the parent, so this helper is destroyed together with it and needs no owner of its
// own.
TLocatorFieldMouse::TLocatorFieldMouse(QLineEdit* Field) : QObject(Field), FField(Field) {
    Field->setToolTip(QStringLiteral(
        "Locatorposition (Press left mouse-button over any digit and move the mouse up and down to change the "
        "position. Doubleclick changes the used time-format)"));
    Field->installEventFilter(this);
}

// Finds what one step of a digit is worth by letting the parser work it out: all digits become 0
// and the chosen one 1. For "01:23:45" and index 4 it parses "00:01:00". The separators stay, so
// this works for any format ParseTime accepts. Returns 0 for a position that is not a digit or a
// text that cannot be parsed, which means no dragging.
int64_t TLocatorFieldMouse::DigitUnit(const QString& Text, int Index) const {
    if (!ParseTime || Index < 0 || Index >= Text.size() || !Text.at(Index).isDigit()) return 0;
    QString unit = Text;
    for (QChar& c : unit)
        if (c.isDigit()) c = QLatin1Char('0');
    unit[Index] = QLatin1Char('1');
    int64_t position = 0;
    return ParseTime(unit, position) && position > 0 ? position : 0;
}

// Left press picks a digit and starts a drag, moves turn height into steps, and the release ends
// it. A right press while the left button is held toggles playback instead. Returning true keeps
// an event from the field.
bool TLocatorFieldMouse::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != FField) return false;
    const bool playing = IsPlaying && IsPlaying();
    switch (Event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(Event);
            if (m->button() == Qt::RightButton && (m->buttons() & Qt::LeftButton)) {
                // The drag ends here, so further moves with the left button still down do not
                // shift the position against the playback.
                FDragging = false;
                if (playing) {
                    if (PausePlaying) PausePlaying();
                } else if (StartPlaying) {
                    StartPlaying();
                }
                return true;
            }
            if (m->button() != Qt::LeftButton) return false;
            // Paused before Position() is read below, so that the drag starts from a position that
            // is not running on. The release does not start playback again.
            if (playing && PausePlaying) PausePlaying();
            const int index = FField->cursorPositionAt(m->position().toPoint());
            // The digit under the pointer: the character right of the caret
            // position, or left of it at the end of the text.
            const QString text = FField->text();
            const int digit = index < text.size() && text.at(index).isDigit() ? index : index - 1;
            // In "12:34" a caret position of 2 points at the colon, so digit 1 is used. At
            // position 0 before a character that is no digit the index is -1, which DigitUnit
            // answers with 0.
            FUnit = DigitUnit(text, digit);
            FDragging = FUnit > 0 && Position && SetPosition;
            if (FDragging) {
                FStartY = m->position().toPoint().y();
                FStartPosition = Position();
                FLastSet = FStartPosition;
            }
            return false;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(Event);
            if (!FDragging || !(m->buttons() & Qt::LeftButton)) return false;
            // Up is positive, as y grows downwards. Steps are counted from the press and not from
            // the last move, so rounding does not add up and moving back to the start restores the
            // first position.
            const int steps = (FStartY - m->position().toPoint().y()) / StepPixels;
            // The target stops at 0: from 5000 with a unit of 1000, six steps down would give
            // -1000 and yield 0.
            const int64_t target = std::max<int64_t>(0, FStartPosition + steps * FUnit);
            // Many moves fall within the same step, and SetPosition is called only when the target
            // differs from the last one.
            if (target != FLastSet) {
                FLastSet = target;
                SetPosition(target);
            }
            // No text selection while dragging.
            return steps != 0 || FLastSet != FStartPosition;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) FDragging = false;
            return false;
        default:
            return false;
    }
}

TSystemVolumeSlider::TSystemVolumeSlider(TMainWindowTransport* Transport, QWidget* Parent)
    : QWidget(Parent), FTransport(Transport) {
    setObjectName(QStringLiteral("Panel_MasterVolume"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    Label_MasterVolInfo = new QLabel(this);
    Label_MasterVolInfo->setObjectName(QStringLiteral("Label_MasterVolInfo"));
    SchiebeRegler_MasterVolume = new TSchiebeRegler(this);
    SchiebeRegler_MasterVolume->setObjectName(QStringLiteral("SchiebeRegler_MasterVolume"));
    SchiebeRegler_MasterVolume->SetMinValue(0);
    SchiebeRegler_MasterVolume->SetMaxValue(TMainWindowTransport::ApplicationVolumeMax);
    SchiebeRegler_MasterVolume->setMinimumWidth(80);
    row->addWidget(Label_MasterVolInfo);
    row->addWidget(SchiebeRegler_MasterVolume, 1);
    // Only changes made with the mouse go to the mixer. Values that Refresh writes to the slider
    // are not sent back, which would otherwise close a loop.
    SchiebeRegler_MasterVolume->OnValueChanged = [this](QObject*, bool ByMouse) {
        if (!ByMouse || !FTransport) return;
        // The transport adds to the mixer's volume: the difference lands the
        // mixer on the slider's value.
        const int current = CallOr(AudioServices().SystemVolume, int(TMainWindowTransport::ApplicationVolumeMax));
        // With the mixer at 40 and the slider at 55 the transport is asked to add 15. The mixer's
        // volume is read anew for each change, as it can also be altered outside the application.
        FTransport->ChangeApplicationVolume(SchiebeRegler_MasterVolume->Value() - current, false);
        Refresh();
    };
    Refresh();
}

// Brings slider, text and tool tips in line with the transport, and is cheap enough to be called
// often. Without a transport nothing is written.
void TSystemVolumeSlider::Refresh() {
    if (!FTransport) return;
    const int value = FTransport->ApplicationVolumeSliderValue();
    // While the user drags the slider it stays where the mouse puts it.
    const bool dragging = QGuiApplication::mouseButtons() & Qt::LeftButton;
    // The button state is that of the whole application, so a left button held anywhere delays the
    // slider. The next call after the release catches up.
    if (!dragging && SchiebeRegler_MasterVolume->Value() != value) SchiebeRegler_MasterVolume->UpdateValue(value);
    // The texts last written are kept: most passes find them unchanged and
    // write nothing (a tool tip set again sends its change event even when
    // it is the same).
    const QString info = FTransport->ApplicationVolumeInfoStr();
    // FInfoShown is empty until the first pass, so that pass always goes on to compare with the
    // label itself.
    if (!FInfoShown || *FInfoShown != info) {
        FInfoShown = info;
        if (Label_MasterVolInfo->text() != info) Label_MasterVolInfo->setText(info);
    }
    const QString hint = FTransport->Action_ApplicationVolumeMuteTOGGLE->toolTip();
    // This return leaves the whole method, so anything that must run on each pass belongs above
    // it.
    if (FHintShown && *FHintShown == hint) return;
    FHintShown = hint;
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(Label_MasterVolInfo),
                            static_cast<QWidget*>(SchiebeRegler_MasterVolume)})
        if (widget->toolTip() != hint) widget->setToolTip(hint);
}

#include "moc_MainWindow_ToolPanels.cpp"
