/*
 * Places dialogs near the cursor, runs them modally, keeps them inside the work area and looks
 * after their taskbar entry. Both ways of showing, setVisible and ShowModal, pass through
 * EnsurePlaced and RestoreFormSizeAndPos; a modal show then waits in RunModalLoop until
 * SetModalResult supplies an answer that the close handlers accept. From then on event() corrects
 * moves and resizes, while the periodic IdleAction handles outside clicks, rendered monitors and
 * the taskbar state. LastModalDialogRect links successive dialogs, so that one can open where the
 * previous one stood. Free helpers fit a window to its screen at its first expose, and a plain
 * OK/CANCEL dialog and a transparency slider build on the same parts.
 */
#include "foundation/forms/Form_ZELDialog.h"

#include "foundation/ZEL_Services.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/QMX_ControlUtils.h"
#include "platform/TaskbarProgress.h"
#include "services/RendererServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <stdexcept>

// Bounds of the dialog placed or modally closed last, shared by all dialogs. Null until the first
// one, and a null rectangle contains no cursor position, so the first dialog is not aligned to it.
QRect LastModalDialogRect;

namespace {

const QString kDialogGlobalSettings = QStringLiteral("Global Settings");
const QString kWindowManagerSource = QStringLiteral("ZEL window manager");

// Besides detecting clicks, this stands for a drag in progress: GetAllowedRect lifts the work-area
// limit while the button is down.
bool LeftMouseButtonDown() { return QGuiApplication::mouseButtons() & Qt::LeftButton; }

bool ApplicationActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

// Depth first through the controls below Parent: a page control activates
// its first page with a visible tab of that caption or name, or the page
// holding a match further down.
bool ActivateTabSheet(QWidget* Parent, const QString& Text) {
    for (QObject* child : Parent->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control) continue;
        auto* pages = qobject_cast<QTabWidget*>(control);
        if (!pages) {
            // The first match ends the whole search, so of two pages with the same caption the one
            // met first in child order wins.
            if (ActivateTabSheet(control, Text)) return true;
            continue;
        }
        // The page control's own tabs are tried before anything nested in them, so an outer
        // caption wins over an equal one further down.
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->isTabVisible(i) && (pages->tabText(i).compare(Text, Qt::CaseInsensitive) == 0 ||
                                           pages->widget(i)->objectName().compare(Text, Qt::CaseInsensitive) == 0)) {
                pages->setCurrentIndex(i);
                return true;
            }
        }
        for (int i = 0; i < pages->count(); ++i) {
            if (ActivateTabSheet(pages->widget(i), Text)) {
                // The inner page control has switched already; the outer one must follow, or the
                // page found would stay hidden behind another tab.
                pages->setCurrentIndex(i);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Value is meaningful when the answer is true; callers preset 255 and leave the form's opacity
// alone on false. The hint window's value comes from the same service call and is dropped here.
bool DialogTransparencySetting(int& Value) {
    int hintWindow = 0;
    return CallOr(TransportServices().ThemeTransparency, false, Value, hintWindow);
}

void StoreDialogTransparencySetting(int Value) {
    int dialogs = 0, hintWindow = 0;
    // The service stores both values together, so the hint window's present value is read first
    // and written back unchanged. If the read fails nothing is stored, since the zero in
    // hintWindow would overwrite the real setting.
    if (CallOr(TransportServices().ThemeTransparency, false, dialogs, hintWindow))
        CallIfSet(TransportServices().SetThemeTransparency, Value, hintWindow);
}

// Moves without resizing. Left and top are corrected last, so a rectangle larger than the area
// keeps its top left corner visible: with an area of x 0 to 99 and a rectangle at x 50, 200 wide,
// the right edge first goes to 99 (left -100), then the left edge to 0, and the excess hangs out
// on the right.
QRect MoveRectIntoArea(const QRect& Rect, const QRect& Area) {
    QRect result = Rect;
    if (result.right() > Area.right()) result.moveRight(Area.right());
    if (result.left() < Area.left()) result.moveLeft(Area.left());
    if (result.bottom() > Area.bottom()) result.moveBottom(Area.bottom());
    if (result.top() < Area.top()) result.moveTop(Area.top());
    return result;
}

namespace {

// One-shot event filter that runs an action when the window first appears on screen. It is a child
// of the form, so it dies with it and the action may hold a plain pointer to the form; its object
// name lets RunAtFirstExpose find a pending one.
class TFirstExposeAction : public QObject {
public:
    TFirstExposeAction(QWidget* Form, QWindow* Window, const char* Name, std::function<void()> Action)
        : QObject(Form), FWindow(Window), FAction(std::move(Action)) {
        setObjectName(QLatin1String(Name));
        Window->installEventFilter(this);
    }
    ~TFirstExposeAction() override {
        if (FWindow) FWindow->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // An expose event also arrives when a window stops being exposed, hence the extra
        // isExposed test. The answer is false on all paths so that the window still gets its
        // event.
        if (Watched != FWindow.data() || Event->type() != QEvent::Expose || !FWindow->isExposed()) return false;
        // Removed before the action runs, because an action that moves or resizes the window can
        // cause further expose events and would otherwise run again.
        FWindow->removeEventFilter(this);
        FAction();
        // The object is still inside its own event filter here, so it is deleted from the event
        // loop and not directly.
        deleteLater();
        return false;
    }

private:
    QPointer<QWindow> FWindow;
    std::function<void()> FAction;
};

}  // namespace

void RunAtFirstExpose(QWidget* Form, const char* Name, std::function<void()> Action) {
    if (!Form || !Form->isWindow()) return;
    // Forces the native window into being; without it windowHandle() would be null for a form that
    // has not been shown yet.
    Form->winId();
    QWindow* window = Form->windowHandle();
    // A later request under the same name replaces the pending one, so an action does not run
    // twice. Requests under different names can wait side by side on one form.
    delete Form->findChild<QObject*>(QLatin1String(Name), Qt::FindDirectChildrenOnly);
    if (!window || (Form->isVisible() && window->isExposed())) {
        Action();
        return;
    }
    new TFirstExposeAction(Form, window, Name, std::move(Action));
}

void KeepFrameInWorkAreaAtFirstShow(QWidget* Form) {
    // Waiting for the expose matters because the frame margins added by the window manager are not
    // known before the window is mapped; an earlier frameGeometry() could equal the bare client
    // area.
    RunAtFirstExpose(Form, "frameInWorkArea", [Form] {
        if (Form->windowState() != Qt::WindowNoState) return;
        const QRect frame = Form->frameGeometry();
        if (const QScreen* screen = NearestScreen(frame.center())) {
            const QRect fitted = MoveRectIntoArea(frame, screen->availableGeometry());
            if (fitted != frame) Form->move(fitted.topLeft());
        }
    });
}

namespace {

// Grows the form to its contents and does not shrink it, except where the screen or the form's
// maximum size sets a limit. Maximised, minimised and full-screen forms are left alone.
void growToShowContentsNow(QWidget* Form) {
    if (Form->windowState() != Qt::WindowNoState) return;
    // Brings pending layout changes into effect first, so that the size hints below are current.
    if (Form->layout()) Form->layout()->activate();
    QSize wanted = Form->size().expandedTo(Form->sizeHint()).expandedTo(Form->minimumSizeHint());
    // A tab widget's size hint leaves its tabs to scroll buttons: the window
    // widens until every tab shows.
    for (const QTabWidget* tabs : Form->findChildren<QTabWidget*>()) {
        // Tab positions count North, South, West, East, so this skips tab bars at the sides, whose
        // length does not depend on the width.
        if (!tabs->isVisible() || tabs->tabPosition() > QTabWidget::South) continue;
        const int left = tabs->mapTo(Form, QPoint(0, 0)).x();
        // Keeps the present gap to the right of the tab widget, but at least 8 pixels. Form 400
        // wide, tabs at x 10 and 380 wide: the gap is 10, and a tab bar wanting 450 gives 10 + 450
        // + 10 = 470.
        const int rightMargin = std::max(8, Form->width() - (left + tabs->width()));
        wanted.setWidth(std::max(wanted.width(), left + tabs->tabBar()->sizeHint().width() + rightMargin));
    }
    const QScreen* screen = NearestScreen(Form->frameGeometry().center());
    if (screen) wanted = wanted.boundedTo(screen->availableGeometry().size());
    wanted = wanted.boundedTo(Form->maximumSize());
    if (wanted == Form->size()) return;
    Form->resize(wanted);
    // The larger window stays inside the work area.
    if (screen && Form->isVisible()) {
        const QRect frame = Form->frameGeometry();
        const QRect fitted = MoveRectIntoArea(frame, screen->availableGeometry());
        if (fitted != frame) Form->move(fitted.topLeft());
    }
}

}  // namespace

void GrowToShowContents(QWidget* Form) {
    if (!Form) return;
    // The sizes of the children are known once the window has been shown.
    if (Form->isVisible())
        growToShowContentsNow(Form);
    else
        RunAtFirstExpose(Form, "growToShowContents", [Form] { growToShowContentsNow(Form); });
}

// Takes the first monitor without rendered output and keeps the dialog's offset within its
// monitor: from (2020,100) on a monitor at (1920,0) it goes to (100,100) on one at (0,0). It is
// then pulled back from the right and bottom edges. When no monitor is free, Rect stays equal to
// Bounds and no index is assigned.
TDialogMonitorMove MoveDialogOffRenderedMonitor(const QRect& Bounds, const QRect& CurrentMonitor,
                                                const QList<QRect>& Monitors, const QList<bool>& Rendered) {
    TDialogMonitorMove move;
    move.Rect = Bounds;
    for (int i = 0; i < Monitors.size() && i < Rendered.size(); ++i) {
        if (Rendered[i]) continue;
        const QRect& target = Monitors[i];
        QRect rect = Bounds.translated(target.topLeft() - CurrentMonitor.topLeft());
        if (rect.right() > target.right()) rect.moveRight(target.right());
        if (rect.bottom() > target.bottom()) rect.moveBottom(target.bottom());
        move.Index = i;
        move.Rect = rect;
        break;
    }
    return move;
}

// ---------------------------------------------------------------------------
// TFormZELDialog
// ---------------------------------------------------------------------------

TFormZELDialog::TFormZELDialog(QWidget* AOwner) : TFormZELBaseClass(AOwner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    FStringGridEditor = new TMouseUpDownEdit(this);
    FStringGridEditor->setObjectName(QStringLiteral("StringGridEditor_MouseUpDownEdit"));
    FStringGridEditor->SetStepsPixel(8);
    FStringGridEditor->hide();
    // Change and exit share one handler, which tells them apart by whether the editor still has
    // the focus.
    FStringGridEditor->OnChange = [this](QObject*) { StringGridEditor_MouseUpDownEditExit(); };
    FStringGridEditor->OnExit = [this](QObject*) { StringGridEditor_MouseUpDownEditExit(); };

    // Lets the first show place the dialog at the cursor; RestoreFormSizeAndPos clears the flag,
    // so later unforced shows keep the position.
    FNeedsRestoreFormSizeAndPos = true;
    if (!GlobalDialogList) GlobalDialogList = std::make_unique<TFormList>();
    GlobalDialogList->append(this);
}

TFormZELDialog::~TFormZELDialog() {
    // WindowBaseUnitStop frees the list, and a dialog may outlive it.
    if (GlobalDialogList) GlobalDialogList->removeAll(this);
}

void TFormZELDialog::SavePages() {
    for (QTabWidget* pages : PageControls())
        GlobalIni_WriteInteger(kDialogGlobalSettings, PageKey(pages), pages->currentIndex());
}

void TFormZELDialog::RestorePages() {
    for (QTabWidget* pages : PageControls()) {
        // Without pages the clamp below would get the range 0 to -1, which std::clamp does not
        // allow.
        if (pages->count() == 0) continue;
        const int index = GlobalIni_ReadInteger(kDialogGlobalSettings, PageKey(pages), pages->currentIndex());
        // The number of pages may have changed since the index was stored: a stored 5 with three
        // pages selects page 2, a negative one page 0.
        pages->setCurrentIndex(std::clamp(index, 0, pages->count() - 1));
    }
}

QList<QTabWidget*> TFormZELDialog::PageControls() const { return findChildren<QTabWidget*>(); }

QString TFormZELDialog::PageKey(const QTabWidget* PageControl) const {
    // Dialog "Setup" with page control "Pages" gives "Setup_Pages_PageNr". Page controls of one
    // dialog need different object names, or they share one entry.
    return objectName() + QLatin1Char('_') + PageControl->objectName() + QStringLiteral("_PageNr");
}

bool TFormZELDialog::CloseOnMouseClickOutOfBoundsRect() const { return false; }
bool TFormZELDialog::MoveDialogToCursor() const { return true; }
bool TFormZELDialog::UseDialogTransparency() const { return true; }

bool TFormZELDialog::BringTabSheetToFront(const QString& TabSheetCaption) {
    if (TabSheetCaption.isEmpty()) return false;
    return ActivateTabSheet(this, TabSheetCaption);
}

// Calls nest by counting, so each true has to be paired with one false.
void TFormZELDialog::SetDisableStayOnTopUpdate(bool Value) {
    if (Value)
        FDisableStayOnTopUpdate.fetch_add(1);
    else
        FDisableStayOnTopUpdate.fetch_sub(1);
}

// ---- placement ------------------------------------------------------------

void TFormZELDialog::GetAllowedRect(QRect& Rect, const QPoint* Point) const {
    // The limit is the work area at the given point, or at the form's centre. For a minimised,
    // full-screen or docked form, and while the left button is down, it is the whole virtual
    // desktop, so a dialog being dragged can cross to another screen without being snapped back.
    const bool normalOrMaximised = !(windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen));
    if (isWindow() && normalOrMaximised && !LeftMouseButtonDown()) {
        const QPoint at = Point ? *Point : geometry().center();
        if (GetWorkAreaRectAtPoint(at, Rect)) return;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    Rect = primary ? primary->virtualGeometry() : geometry();
}

// Runs once in the dialog's life, before its first show: stored bounds first, then the position,
// then the limits of the work area around the chosen centre.
void TFormZELDialog::EnsurePlaced() {
    if (FPlaced) return;
    FPlaced = true;
    GSReadBoundsRect();
    QRect rect = geometry();
    QPoint centre = rect.center();
    if (MoveDialogToCursor()) {
        centre = QCursor::pos();
        // Puts the cursor in the middle of the width and 10 pixels above the lower edge: cursor
        // (500,400) and size 300x200 give the top left corner (350,210), so the dialog ends at y
        // 410.
        rect.moveTopLeft(QPoint(centre.x() - rect.width() / 2, centre.y() - rect.height() + 10));
    } else if (GlobalMainEditorForm && GlobalMainEditorForm != this) {
        rect.moveCenter(GlobalMainEditorForm->geometry().center());
        centre = rect.center();
    }
    QRect area;
    if (GetWorkAreaRectAtPoint(centre, area)) rect = MoveRectIntoArea(rect, area);
    setGeometry(rect);
}

// Forced is the modal show, which places the dialog anew each time; an ordinary show does so while
// the flag is still set.
void TFormZELDialog::RestoreFormSizeAndPos(bool Forced) {
    if (NoSizeRestoring() || (!Forced && !FNeedsRestoreFormSizeAndPos)) return;
    FNeedsRestoreFormSizeAndPos = false;
    if (!MoveDialogToCursor()) return;

    GSReadBoundsRect();
    const QPoint cursor = QCursor::pos();
    QRect rect = geometry();
    if (LastModalDialogRect.contains(cursor)) {
        // With the cursor still over the previous dialog, the new one takes over its bottom right
        // corner, so dialogs opened in succession line up there whatever their sizes.
        rect.moveBottomRight(LastModalDialogRect.bottomRight());
    } else if (!rect.contains(cursor)) {
        rect.moveCenter(cursor);
        if (rect.top() < 0) rect.moveTop(0);
    }
    QRect allowed;
    const QPoint topLeft = rect.topLeft();
    // The rectangle is not applied yet, so its corner is passed along; without it GetAllowedRect
    // would pick the screen by the old geometry.
    GetAllowedRect(allowed, &topLeft);
    rect = MoveRectIntoArea(rect, allowed);
    if (rect != geometry()) setGeometry(rect);
    LastModalDialogRect = geometry();
}

void TFormZELDialog::setVisible(bool Visible) {
    // Placing and storing belong to a real change of visibility; a repeated show or hide passes
    // straight to the base. Bounds are stored under the object name, so a dialog without one
    // neither restores nor writes them here.
    if (Visible != isVisible()) {
        if (Visible) {
            EnsurePlaced();
            if (!objectName().isEmpty()) RestoreFormSizeAndPos(false);
        } else if (!objectName().isEmpty() && !NoSizeRestoring()) {
            GSWriteBoundsRect();
        }
    }
    TFormZELBaseClass::setVisible(Visible);
}

void TFormZELDialog::KeepInsideAllowedRect() {
    if (ApplicationFormClosed || FWndProcRekursion || !ApplicationActive()) return;
    // setGeometry below sends move and resize events that lead back here through event(); the flag
    // stops that recursion.
    FWndProcRekursion = true;
    const auto release = qScopeGuard([this] { FWndProcRekursion = false; });
    const QRect bounds = geometry();
    QRect allowed;
    GetAllowedRect(allowed, nullptr);
    // Moving comes first, then cutting: a dialog 1200 high in a work area 1000 high moves to its
    // top and is shortened to 1000.
    QRect rect = MoveRectIntoArea(bounds, allowed).intersected(allowed);
    if (rect.isEmpty()) return;
    // The hook runs after the limits, so the rectangle it answers is applied as it is.
    rect = ApplyWindowRectHook(rect);
    if (rect != bounds) setGeometry(rect);
}

bool TFormZELDialog::event(QEvent* Event) {
    // The base handles the event first, so the reactions below see its results. Moves before the
    // show are ignored, which leaves the placing steps undisturbed.
    const bool result = TFormZELBaseClass::event(Event);
    switch (Event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (isVisible()) KeepInsideAllowedRect();
            break;
        case QEvent::Show:
            FormShow(this);
            break;
        default:
            break;
    }
    return result;
}

// ---- modal show -------------------------------------------------------------

int TFormZELDialog::ShowModal() {
    // Checked before any state changes, so a refused call leaves the modal counter untouched.
    if (isVisible() || !isEnabled() || FIsModal) throw std::logic_error("Cannot make a visible window modal");
    ModalDialogCounter.fetch_add(1);
    // Declared before endModal and therefore run after it: the count drops once the dialog is
    // hidden and the focus is back, also when a handler throws.
    const auto countDown = qScopeGuard([] { ModalDialogCounter.fetch_sub(1); });

    EnsurePlaced();
    RestoreFormSizeAndPos(true);
    if (NeedsAutoSetTabOrder()) {
        SetNeedsAutoSetTabOrder(false);
        SetTabOrderByPosition(this);
    }

    // Guarded pointer, because the widget may be destroyed while the dialog is open.
    const QPointer<QWidget> focusBefore = QApplication::focusWidget();
    FModalResult = mrNone;
    FIsModal = true;
    // Qt applies a change of modality at the next show, so it has to be set while the dialog is
    // still hidden.
    setWindowModality(Qt::ApplicationModal);
    const auto endModal = qScopeGuard([this, focusBefore] {
        FIsModal = false;
        hide();
        setWindowModality(Qt::NonModal);
        if (focusBefore) {
            focusBefore->activateWindow();
            focusBefore->setFocus();
        }
    });
    show();
    raise();
    activateWindow();
    RunModalLoop();

    // Both guards run after this, so the geometry is still that of the visible dialog.
    LastModalDialogRect = geometry();
    GSWriteBoundsRect();
    return FModalResult;
}

void TFormZELDialog::RunModalLoop() {
    for (;;) {
        // The loop is skipped if an answer was already given, for instance by a handler during the
        // show.
        if (FModalResult == mrNone && !ApplicationIsShuttingDown) {
            QEventLoop loop;
            FModalLoop = &loop;
            loop.exec(QEventLoop::DialogExec);
            FModalLoop = nullptr;
            if (FModalResult == mrNone && !ApplicationIsShuttingDown) {
                // The application was told to quit: the dialog closes as
                // cancelled, whatever its close handlers answer.
                FModalResult = mrCancel;
                CloseModal();
                return;
            }
        }
        // While the program shuts down the quit of the application no longer
        // ends the wait: only an answer does.
        while (FModalResult == mrNone) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (CloseModal()) return;
        // The close handlers refused: the answer is dropped and the dialog waits for a new one.
        FModalResult = mrNone;
    }
}

// FormClose runs only when the query agreed. This class sets caHide there, so it takes a derived
// override answering caNone to keep the dialog open at that stage.
bool TFormZELDialog::CloseModal() {
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (!canClose) return false;
    TCloseAction action = caHide;
    FormClose(this, action);
    return action != caNone;
}

void TFormZELDialog::SetModalResult(int Value) {
    FModalResult = Value;
    // mrNone stores the value without ending the wait. During shutdown there may be no loop to
    // exit; RunModalLoop then sees the new result after the event that set it.
    if (Value != mrNone && FModalLoop) FModalLoop->exit();
}

void TFormZELDialog::closeEvent(QCloseEvent* Event) {
    if (FIsModal) {
        // A modal dialog ends as cancelled; its close handlers run when the
        // modal show ends.
        Event->ignore();
        SetModalResult(mrCancel);
        return;
    }
    TFormZELBaseClass::closeEvent(Event);
}

// ---- handlers ---------------------------------------------------------------

void TFormZELDialog::FormActivate(QObject* Sender) {
    TFormZELBaseClass::FormActivate(Sender);
    repaint();
}

void TFormZELDialog::FormClose(QObject* Sender, TCloseAction& Action) {
    TFormZELBaseClass::FormClose(Sender, Action);
    // Set after the base call, so whatever the base chose, closing hides the dialog and keeps the
    // object for another show.
    Action = caHide;
}

void TFormZELDialog::FormShow(QObject*) {
    // Read at each show, so a changed setting reaches a dialog the next time it opens.
    if (UseDialogTransparency()) ApplyDialogTransparency();
}

void TFormZELDialog::ApplyDialogTransparency() {
    int value = 255;
    if (DialogTransparencySetting(value)) SetFormAlphaBlendValue(this, value, nullptr);
}

// ---- idle pass --------------------------------------------------------------

void TFormZELDialog::IdleAction(QObject* Sender, int64_t IdleTime) {
    TFormZELBaseClass::IdleAction(Sender, IdleTime);
    try {
        const bool leftDown = LeftMouseButtonDown();
        // A mouse grabber means that some widget is in the middle of tracking the mouse, so a
        // press outside the frame is not taken as a click away. For a modal dialog close() ends in
        // closeEvent as a cancel.
        if (CloseOnMouseClickOutOfBoundsRect() && isVisible() && QApplication::activeWindow() == this &&
            !QWidget::mouseGrabber() && leftDown && !frameGeometry().contains(QCursor::pos()))
            close();

        if (!ApplicationFormClosed && ApplicationActive() && FModalResult == mrNone) {
            mBoundsRect = geometry();
            // An open modal widget, this dialog included, suspends the monitor check, as does a
            // held mouse button.
            if (!leftDown && !DisableStayOnTopUpdate() && !QApplication::activeModalWidget() && isVisible() &&
                HandleAllocated())
                CheckMonitor();
        }

        UpdateTaskbarButton();

        if (isVisible()) {
            const bool focused = QApplication::activeWindow() == this;
            // Reacts to the change of focus and not to the state, so OnDialogRefocused runs once
            // per return of the focus and not on each pass.
            if (focused != Merker_DialogFocused) {
                Merker_DialogFocused = focused;
                if (focused && OnDialogRefocused) OnDialogRefocused(this);
            }
        }
    } catch (...) {
        // An exception is reported here and goes no further, so one dialog's failure does not
        // break the pass for the other windows.
        GlobalApplicationHintText(
            QStringLiteral("TFormZELDialog.IdleAction exception: ") + ExceptionText(std::current_exception()), true,
            kWindowManagerSource);
    }
}

// Acts only while the visual output is in full screen and covers the dialog's own monitor. Monitor
// numbers are positions in QGuiApplication::screens(), for the query as well as for both lists.
// When all monitors are rendered the dialog is minimised.
void TFormZELDialog::CheckMonitor() {
    const auto& isRendered = RendererServices().MonitorIsRendered;
    if (!isRendered || !VisualOutputInFullScreen()) return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* current = screen();
    const int currentIndex = current ? int(screens.indexOf(current)) : -1;
    if (currentIndex < 0 || !isRendered(currentIndex)) return;

    QList<QRect> monitors;
    QList<bool> rendered;
    for (int i = 0; i < screens.size(); ++i) {
        monitors.append(screens[i]->availableGeometry());
        rendered.append(isRendered(i));
    }
    const TDialogMonitorMove target =
        MoveDialogOffRenderedMonitor(geometry(), current->availableGeometry(), monitors, rendered);
    if (target.Index >= 0) {
        GlobalApplicationHintText(
            QStringLiteral("Moving dialog [%1] to monitor[%2]").arg(windowTitle()).arg(target.Index), true,
            kWindowManagerSource);
        setGeometry(target.Rect);
    } else {
        GlobalApplicationHintText(
            QStringLiteral("Closing dialog [%1] because there actually is no usable monitor...").arg(windowTitle()),
            true, kWindowManagerSource);
        showMinimized();
    }
}

// ---- taskbar button ---------------------------------------------------------

namespace {

TLauncherEntryState LauncherState(TTaskBarState State, double Progress) {
    TLauncherEntryState entry;
    entry.Progress = Progress;
    // Indeterminate and no progress both hide the bar; the fraction is still passed along.
    entry.ProgressVisible = State == tbsNormal || State == tbsError || State == tbsPaused;
    entry.Urgent = State == tbsError;
    return entry;
}

}  // namespace

QString ProgramDesktopFileId() {
    const QString name = QGuiApplication::desktopFileName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

bool TFormZELDialog::ApplyTaskbarState(TTaskBarState State) {
    // FTaskBarState_Ist is the state sent last, FTaskBarState_Soll the lasting one that
    // UpdateTaskbarButton returns to.
    FTaskBarState_Ist = State;
    return LauncherEntryUpdate(ProgramDesktopFileId(), LauncherState(State, FTaskBarProgress));
}

// With a wanted state of tbsNormal, a show sends tbsIndeterminate and then, in the same pass,
// tbsNormal because the two states differ. Hiding sends tbsNoProgress once; resetting the sent
// state afterwards matches what the next show begins with.
void TFormZELDialog::UpdateTaskbarButton() {
    const bool visible = isVisible();
    if (visible != FTaskBarList_mVisible) {
        FTaskBarList_mVisible = visible;
        ApplyTaskbarState(visible ? tbsIndeterminate : tbsNoProgress);
    }
    if (!visible)
        FTaskBarState_Ist = tbsIndeterminate;
    else if (FTaskBarState_Soll != FTaskBarState_Ist)
        ApplyTaskbarState(FTaskBarState_Soll);
}

bool TFormZELDialog::TaskbarProgress(int64_t Progress, int64_t MaxProgress) {
    // 30 of 120 gives 0.25 and 150 of 120 gives 1.0; a maximum of zero or less gives 0.0 instead
    // of a division by zero. The state stays as it is, so the bar appears only in a state that
    // shows one.
    FTaskBarProgress = MaxProgress > 0 ? std::clamp(double(Progress) / double(MaxProgress), 0.0, 1.0) : 0.0;
    return LauncherEntryUpdate(ProgramDesktopFileId(), LauncherState(FTaskBarState_Ist, FTaskBarProgress));
}

bool TFormZELDialog::TaskbarState_Normal() {
    FTaskBarState_Soll = tbsNormal;
    return ApplyTaskbarState(tbsNormal);
}

bool TFormZELDialog::TaskbarState_Error() {
    FTaskBarState_Soll = tbsError;
    return ApplyTaskbarState(tbsError);
}

bool TFormZELDialog::TaskbarState_NoProgress() {
    FTaskBarState_Soll = tbsNoProgress;
    return ApplyTaskbarState(tbsNoProgress);
}

bool TFormZELDialog::TaskbarState_Paused() {
    // Records the wish without sending it; the next idle pass of the visible dialog does that, so
    // true says nothing about the launcher.
    FTaskBarState_Soll = tbsPaused;
    return true;
}

bool TFormZELDialog::TaskbarState_Indetermediate(bool JustTemporary) {
    // A temporary call leaves the wanted state alone, so the next idle pass of a visible dialog
    // switches back to it.
    if (!JustTemporary) FTaskBarState_Soll = tbsIndeterminate;
    return ApplyTaskbarState(tbsIndeterminate);
}

// ---- cell editor ------------------------------------------------------------

void TFormZELDialog::ShowStringGridEditor(QTableWidget* Grid, TSetEditTextEvent OnSetEditText) {
    // A null grid ends the editing: the focus returns to the grid edited last, and the grid and
    // its callback are forgotten.
    if (!Grid) {
        FStringGridEditor->hide();
        if (StringGridEditor_SG) StringGridEditor_SG->setFocus();
        StringGridEditor_SG = nullptr;
        FStringGridEditor_OnSetEditText = nullptr;
        return;
    }
    StringGridEditor_SG = Grid;
    FStringGridEditor_OnSetEditText = std::move(OnSetEditText);
    const QRect cell = Grid->visualRect(Grid->currentIndex());
    // The cell rectangle is in viewport coordinates, but the editor is a child of the dialog, so
    // the corner is converted by way of the screen.
    const QPoint topLeft = mapFromGlobal(Grid->viewport()->mapToGlobal(cell.topLeft()));
    FStringGridEditor->setGeometry(QRect(topLeft, cell.size()));
    const QTableWidgetItem* item = Grid->currentItem();
    FStringGridEditor->setText(item ? item->text() : QString());
    FStringGridEditor->show();
    FStringGridEditor->raise();
    FStringGridEditor->setFocus();
}

void TFormZELDialog::StringGridEditor_MouseUpDownEditExit() {
    QTableWidget* grid = StringGridEditor_SG;
    if (!FStringGridEditor->isVisible() || !grid || !FStringGridEditor_OnSetEditText) return;
    // With the focus still in the editor this is a change: the text goes to the cell at once and
    // the callback is told. Without it the user has left, and since the changes are already
    // stored, the editor just closes.
    if (FStringGridEditor->hasFocus()) {
        const int row = grid->currentRow();
        const int column = grid->currentColumn();
        // Nothing is written while the grid has no current cell.
        if (row < 0 || column < 0) return;
        const QString text = FStringGridEditor->text();
        if (QTableWidgetItem* item = grid->item(row, column))
            item->setText(text);
        else
            grid->setItem(row, column, new QTableWidgetItem(text));
        // The callback takes the column before the row, the reverse of the grid's own calls.
        FStringGridEditor_OnSetEditText(grid, column, row, text);
    } else {
        FStringGridEditor->hide();
        grid->setFocus();
        StringGridEditor_SG = nullptr;
        FStringGridEditor_OnSetEditText = nullptr;
    }
}

// ---------------------------------------------------------------------------
// TForm_ZuzezuvoDLG
// ---------------------------------------------------------------------------

TForm_ZuzezuvoDLG::TForm_ZuzezuvoDLG(QWidget* AOwner) : TFormZELDialog(AOwner) {
    setWindowTitle(QStringLiteral("Form_Zuzezuvo Dialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel_All_Settings = new QWidget(this);
    Panel_All_Settings->setObjectName(QStringLiteral("Panel_All_Settings"));
    layout->addWidget(Panel_All_Settings, 1);

    Panel_BottomButtons = new QWidget(this);
    Panel_BottomButtons->setObjectName(QStringLiteral("Panel_BottomButtons"));
    // 29 is the button height of 25 plus the margins of 2 above and below; the three values change
    // together.
    Panel_BottomButtons->setFixedHeight(29);
    auto* buttons = new QHBoxLayout(Panel_BottomButtons);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->addStretch(1);
    Button_OK = new QPushButton(QStringLiteral("OK"), Panel_BottomButtons);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    Button_CANCEL = new QPushButton(QStringLiteral("CANCEL"), Panel_BottomButtons);
    Button_CANCEL->setObjectName(QStringLiteral("Button_CANCEL"));
    for (QPushButton* button : {Button_OK, Button_CANCEL}) {
        button->setFixedSize(75, 25);
        buttons->addWidget(button);
    }
    layout->addWidget(Panel_BottomButtons);

    // In a modal show this ends the wait; otherwise the result is merely stored and the dialog
    // stays open.
    connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(Button_CANCEL, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// ---------------------------------------------------------------------------
// TFrame_TransparencyControl
// ---------------------------------------------------------------------------

TFrame_TransparencyControl::TFrame_TransparencyControl(QWidget* Parent) : QWidget(Parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TrackBar_Transparency = new QSlider(Qt::Horizontal, this);
    TrackBar_Transparency->setObjectName(QStringLiteral("TrackBar_Transparency"));
    TrackBar_Transparency->setRange(0, 255);
    TrackBar_Transparency->setValue(255);
    TrackBar_Transparency->setToolTip(QStringLiteral("Adjust transparency of dialog"));
    layout->addWidget(TrackBar_Transparency);
    connect(TrackBar_Transparency, &QSlider::valueChanged, this, [this] { TrackBar_TransparencyChange(); });
}

void TFrame_TransparencyControl::SetAssigned_Form(QWidget* Value) {
    FAssigned_Form = Value;
    int value = 255;
    // Any slider change this causes is not written back to the settings, because the change
    // handler ignores a slider without the focus.
    if (DialogTransparencySetting(value)) SetFormAlphaBlendValue(FAssigned_Form, value, TrackBar_Transparency);
}

void TFrame_TransparencyControl::TrackBar_TransparencyChange() {
    // Only the user's own adjustment counts: values set by code arrive without the focus and would
    // otherwise be stored as a new setting.
    if (!TrackBar_Transparency->hasFocus()) return;
    const int value = TrackBar_Transparency->value();
    StoreDialogTransparencySetting(value);
    // Affects the assigned form at once; other dialogs take the stored value at their next show.
    SetFormAlphaBlendValue(FAssigned_Form, value, nullptr);
}

#include "moc_Form_ZELDialog.cpp"
