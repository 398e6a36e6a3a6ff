/*
 * Hosts tools windows as the pages of one tabbed window. DockForm wraps a window in a page widget,
 * and from then on the event filter mirrors its caption and shown state on the tab and notices
 * when it is taken elsewhere. A tab pulled out of the row goes through TabDraggedOut to
 * UndockForm, which makes the window top-level again and drops its page. Sorting is only requested
 * through Needs_SortPages and done in the idle pass. The counter FInternalPageChange is raised
 * around page changes made by the code, so that only the remaining ones reach
 * PageControl_ToolsWindowChange.
 */
#include "mainwindow/Form_ZELToolsContainer.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/forms/Form_ZEL_ToolsWindow.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "mainwindow/MainWindow_Log.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <exception>
#include <numeric>
#include <vector>

namespace {

// The tab row of the container: a tab pulled out of the row is reported, at
// most once per press.
class TToolsContainerTabBar : public QTabBar {
public:
    explicit TToolsContainerTabBar(TFormZELToolsContainer* Container) : QTabBar(Container), FContainer(Container) {}

protected:
    void mousePressEvent(QMouseEvent* Event) override {
        // Only a left press on a tab arms a pull. Another button, or a press beside the tabs,
        // where tabAt gives -1, leaves it disarmed.
        FPressedIndex = Event->button() == Qt::LeftButton ? tabAt(Event->position().toPoint()) : -1;
        FDragDone = false;
        QTabBar::mousePressEvent(Event);
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        QTabBar::mouseMoveEvent(Event);
        if (FPressedIndex < 0 || FDragDone || !(Event->buttons() & Qt::LeftButton)) return;
        // The row is widened only upwards and downwards. With a drag distance of 10 and a row 24
        // pixels high, y from -10 to 33 still counts as inside and 34 pulls the tab out; leaving
        // at the left or right end counts at once.
        const QRect row = rect().adjusted(0, -QApplication::startDragDistance(), 0, QApplication::startDragDistance());
        if (row.contains(Event->position().toPoint())) return;
        // Refused or not, this press pulls no second time.
        FDragDone = true;
        FContainer->TabDraggedOut(FPressedIndex, Event->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        FPressedIndex = -1;
        QTabBar::mouseReleaseEvent(Event);
    }
    // The wheel goes to the active page's window, not to the tab row.
    void wheelEvent(QWheelEvent* Event) override { FContainer->ForwardWheelToActivePage(Event); }

private:
    TFormZELToolsContainer* FContainer;
    // Index of the tab the left button went down on, -1 while no pull can start.
    int FPressedIndex = -1;
    bool FDragDone = false;
};

// The page control of the container with its own tab row.
class TToolsContainerPageControl : public QTabWidget {
public:
    TToolsContainerPageControl(TFormZELToolsContainer* Container) : QTabWidget(Container) {
        auto* tabs = new TToolsContainerTabBar(Container);
        tabs->setObjectName(QStringLiteral("TabBar_ToolsWindow"));
        tabs->setExpanding(false);
        // QTabWidget takes its own tab row only before the first page is added, so this belongs in
        // the constructor.
        setTabBar(tabs);
    }
};

}  // namespace

TFormZELToolsContainer::TFormZELToolsContainer(QWidget* AOwner) : TFormZEL(AOwner) {
    setObjectName(QStringLiteral("FormZELToolsContainer"));
    setWindowTitle(QStringLiteral("Tools"));
    setProperty("Tag", 3);
    FUsesWindowManager = true;

    PageControl_ToolsWindow = new TToolsContainerPageControl(this);
    PageControl_ToolsWindow->setObjectName(QStringLiteral("PageControl_ToolsWindow"));
    PageControl_ToolsWindow->setDocumentMode(true);
    // The widest docked window does not widen the container: the container
    // keeps the width of its layout and a page cuts what does not fit.
    PageControl_ToolsWindow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Tabs that do not fit the container's width are reached by scroll buttons.
    PageControl_ToolsWindow->setUsesScrollButtons(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl_ToolsWindow);
    // A counter and not a flag guards this: UndockForm raises it and calls RemoveEmptyPages, which
    // raises it again, and the inner end must not let changes through early.
    connect(PageControl_ToolsWindow, &QTabWidget::currentChanged, this, [this] {
        if (FInternalPageChange == 0) PageControl_ToolsWindowChange();
    });
    resize(480, 360);
    // Applies the style now instead of at the first show.
    ensurePolished();
}

TFormZELToolsContainer::~TFormZELToolsContainer() {
    // The docked windows belong to others: they leave before the pages go.
    for (int i = PageControl_ToolsWindow->count() - 1; i >= 0; --i)
        if (QWidget* form = PageForm(i)) {
            // The filter goes first. Otherwise hiding and reparenting the window would run
            // eventFilter, which would remove pages in the middle of this loop.
            form->removeEventFilter(this);
            form->hide();
            // Without a parent the window is no longer deleted along with its page.
            form->setParent(nullptr, Qt::Window);
        }
}

void TFormZELToolsContainer::logTools(const QString& Text) {
    ApplicationHintText(Text, true, QStringLiteral("ZEL Tools"), false);
}

void TFormZELToolsContainer::FormCreate(QObject* Sender) {
    logTools(QStringLiteral("Creating Tools window"));
    TFormZEL::FormCreate(Sender);
    // Asks for a first sort, which the idle pass does once the program's initialisation has
    // finished.
    Needs_SortPages = true;
    FormCloseQueryRekursion = false;
    FUsesWindowManager = true;
    logTools(QStringLiteral("Creating Tools window OK"));
}

void TFormZELToolsContainer::FormCloseQuery(QObject* Sender, bool& CanClose) {
    // A query that arrives while one is running returns at once and leaves CanClose as its caller
    // set it.
    if (FormCloseQueryRekursion) return;
    FormCloseQueryRekursion = true;
    const auto done = qScopeGuard([this] { FormCloseQueryRekursion = false; });
    TFormZEL::FormCloseQuery(Sender, CanClose);
}

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

QWidget* TFormZELToolsContainer::PageForm(int Index) const {
    const QWidget* page = PageControl_ToolsWindow->widget(Index);
    if (!page) return nullptr;
    for (QObject* child : page->children())
        if (auto* form = qobject_cast<QWidget*>(child)) return form;
    return nullptr;
}

int TFormZELToolsContainer::PageIndexOf(const QWidget* Form) const {
    if (!Form) return -1;
    for (int i = 0; i < PageControl_ToolsWindow->count(); ++i)
        if (PageForm(i) == Form) return i;
    return -1;
}

int TFormZELToolsContainer::PageIndexOfPage(const QWidget* Page) const {
    return PageControl_ToolsWindow->indexOf(Page);
}

void TFormZELToolsContainer::DockForm(QWidget* Form) {
    // Docking the container into itself, or a window that contains it, would make a cycle of
    // parents.
    if (!Form || Form == this || Form->isAncestorOf(this)) return;
    // A child widget is not visible while its parent is hidden, so for one that is no window its
    // own hidden flag is asked instead.
    const bool shown = Form->isWindow() ? Form->isVisible() : !Form->isHidden();
    int index = PageIndexOf(Form);
    ++FInternalPageChange;
    const auto internal = qScopeGuard([this] { --FInternalPageChange; });
    // A window that is docked already keeps its page; it is only sorted again and, when shown,
    // made active.
    if (index < 0) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        Form->setParent(page, Qt::Widget);
        layout->addWidget(Form);
        // setParent hides the widget, so the state read before is given back here.
        Form->setVisible(shown);
        // Installed only after the reparenting: the page is not in the page control yet, so
        // eventFilter would take that ParentChange for a window leaving and remove itself.
        Form->installEventFilter(this);
        // A docked window that goes leaves an empty page behind.
        connect(Form, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, [this] { RemoveEmptyPages(); }); });
        index = PageControl_ToolsWindow->addTab(page, Form->windowTitle());
        // A hidden window keeps its page but shows no tab, until ShowToParent reaches eventFilter.
        PageControl_ToolsWindow->setTabVisible(index, shown);
    }
    // A drop onto the page control: the pages are sorted on the next idle
    // pass, and the new page is the active one.
    if (!ApplicationFormClosed.load()) Needs_SortPages = true;
    if (shown) PageControl_ToolsWindow->setCurrentIndex(index);
}

// Makes the docked window a top-level one at GlobalPos with the size it had in its page. Does
// nothing for a window that is not docked here.
void TFormZELToolsContainer::UndockForm(QWidget* Form, const QPoint& GlobalPos) {
    const int index = PageIndexOf(Form);
    if (index < 0) return;
    const QSize size = Form->size();
    // This method removes the page itself, so the filter must not react to the ParentChange below.
    Form->removeEventFilter(this);
    ++FInternalPageChange;
    {
        const auto internal = qScopeGuard([this] { --FInternalPageChange; });
        Form->setParent(nullptr, Qt::Window);
        // The page has lost its window by now and is found as an empty one.
        RemoveEmptyPages();
    }
    Form->resize(size);
    Form->move(GlobalPos);
    // Needed even for a window that was shown, because setParent has hidden it.
    Form->show();
    Form->raise();
    if (CallOr(MainWindowServices().WindowManagerState, 0) == 0)
        CallIfSet(MainWindowServices().SetWindowManagerState, 1);
}

// Returns whether the window was pulled out. False means that the page has no window or that the
// drag was refused, and the page then stays.
bool TFormZELToolsContainer::TabDraggedOut(int Index, const QPoint& GlobalPos) {
    QWidget* form = PageForm(Index);
    if (!form) return false;
    // A drag right after a change of page (a click on a tab) is cancelled.
    if (!TFormZELToolsWindow::FormStartDock()) return false;
    UndockForm(form, GlobalPos);
    return true;
}

void TFormZELToolsContainer::RemoveEmptyPages() {
    ++FInternalPageChange;
    const auto internal = qScopeGuard([this] { --FInternalPageChange; });
    // Runs from the last page to the first, so that a removal does not shift the pages still to be
    // looked at.
    for (int i = PageControl_ToolsWindow->count() - 1; i >= 0; --i) {
        QWidget* page = PageControl_ToolsWindow->widget(i);
        if (PageForm(i)) continue;
        PageControl_ToolsWindow->removeTab(i);
        // removeTab leaves the page widget alive. It is deleted later because this may run inside
        // an event of the window that has just left it.
        page->deleteLater();
    }
}

bool TFormZELToolsContainer::eventFilter(QObject* Watched, QEvent* Event) {
    auto* form = qobject_cast<QWidget*>(Watched);
    // ParentChange arrives after the parent has changed, so a window no longer found in a page has
    // left. A move that keeps it in one of the pages goes on below.
    if (form && Event->type() == QEvent::ParentChange && PageIndexOf(form) < 0) {
        // Taken elsewhere (undocked from the menu or by a layout).
        form->removeEventFilter(this);
        RemoveEmptyPages();
        return TFormZEL::eventFilter(Watched, Event);
    }
    const int index = form ? PageIndexOf(form) : -1;
    if (index >= 0) {
        switch (Event->type()) {
            // HideToParent and ShowToParent come when the window itself is hidden or shown. A
            // change of page sends it only Hide and Show, which must not touch the tab.
            case QEvent::HideToParent:
                PageControl_ToolsWindow->setTabVisible(index, false);
                break;
            case QEvent::ShowToParent:
                PageControl_ToolsWindow->setTabVisible(index, true);
                break;
            case QEvent::WindowTitleChange:
                PageControl_ToolsWindow->setTabText(index, form->windowTitle());
                // The tab gets its new caption at once, but its place in the order may be wrong
                // until the next sort.
                Needs_SortPages = true;
                break;
            default:
                break;
        }
    }
    return TFormZEL::eventFilter(Watched, Event);
}

// Sorts the pages by caption, upper and lower case being different, with equal captions kept in
// their present order.
void TFormZELToolsContainer::SortPages() {
    // Every page takes its window's caption.
    QList<QWidget*> pages;
    QStringList captions;
    for (int i = 0; i < PageControl_ToolsWindow->count(); ++i) {
        const QWidget* form = PageForm(i);
        captions << (form ? form->windowTitle() : QString());
        pages << PageControl_ToolsWindow->widget(i);
    }
    std::vector<int> order(size_t(pages.size()));
    std::iota(order.begin(), order.end(), 0);
    // order[k] becomes the present index of the page that belongs at place k. The captions Mixer,
    // Cue, Layers give 1, 2, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&captions](int A, int B) { return QString::compare(captions[A], captions[B]) < 0; });
    bool captionsKept = true;
    for (int i = 0; i < int(captions.size()); ++i)
        captionsKept = captionsKept && PageControl_ToolsWindow->tabText(i) == captions[i];
    // Pages in order under their captions stay as they are drawn: a caption
    // set again lays the tab row out anew and redraws the whole container.
    if (captionsKept && std::is_sorted(order.begin(), order.end())) return;

    QWidget* active = PageControl_ToolsWindow->currentWidget();
    ++FInternalPageChange;
    PageControl_ToolsWindow->setUpdatesEnabled(false);
    // Runs on each way out. The active page is set again before the counter falls, so this does
    // not count as a change by the user.
    const auto restore = qScopeGuard([this, active] {
        if (active) PageControl_ToolsWindow->setCurrentWidget(active);
        PageControl_ToolsWindow->setUpdatesEnabled(true);
        --FInternalPageChange;
    });
    for (int i = 0; i < int(captions.size()); ++i)
        if (PageControl_ToolsWindow->tabText(i) != captions[i]) PageControl_ToolsWindow->setTabText(i, captions[i]);
    // Places before target are final, and pages are looked up by widget because each move shifts
    // indexes. Mixer, Cue, Layers: Cue moves from 1 to 0, giving Cue, Mixer, Layers; then Layers
    // moves from 2 to 1, and Mixer is in place. The page widgets follow the tabs moved in the tab
    // bar.
    for (int target = 0; target < int(order.size()); ++target) {
        const int from = PageIndexOfPage(pages[order[size_t(target)]]);
        if (from != target) PageControl_ToolsWindow->tabBar()->moveTab(from, target);
    }
}

// Tells the page control's own setting, which stays true while the container itself is hidden.
bool TFormZELToolsContainer::TabsVisible() const { return !PageControl_ToolsWindow->isHidden(); }

void TFormZELToolsContainer::SetTabsVisible(bool Value) { PageControl_ToolsWindow->setVisible(Value); }

int TFormZELToolsContainer::ActivePage() const { return PageControl_ToolsWindow->currentIndex(); }

// Ignores an index out of range, and does not count as a page change by the user.
void TFormZELToolsContainer::SetActivePage(int Index) {
    if (Index < 0 || Index >= PageControl_ToolsWindow->count()) return;
    ++FInternalPageChange;
    const auto internal = qScopeGuard([this] { --FInternalPageChange; });
    PageControl_ToolsWindow->setCurrentIndex(Index);
}

void TFormZELToolsContainer::PageControl_ToolsWindowChange() {
    if (CallOr(MainWindowServices().WindowManagerState, 0) == 0 && !ExclusiveCommandAccessCounter_IsActive())
        CallIfSet(MainWindowServices().SetWindowManagerState, 1);
    // A click on a tab drags no window out for a second.
    TFormZELToolsWindow::SetNextToolsWindowDockStartTime(GlobalGetTickCount() + 1000);
}

// ---------------------------------------------------------------------------
// Idle pass, keys and wheel
// ---------------------------------------------------------------------------

void TFormZELToolsContainer::IdleAction(QObject* Sender, int64_t IdleTime) {
    TFormZEL::IdleAction(Sender, IdleTime);
    // A sort asked for while the container is hidden stays pending until it is visible.
    if (!isVisible()) return;
    try {
        const bool started = GlobalFinishedInitialization.load();
        if (Needs_SortPages && started) {
            // Cleared before sorting, so a request made during the sort is kept for the next pass
            // and a failing sort is not repeated on every pass.
            Needs_SortPages = false;
            SortPages();
        }
        const int count = PageControl_ToolsWindow->count();
        const int active = PageControl_ToolsWindow->currentIndex();
        // When the active tab has been hidden or there is none, the first page whose window is
        // neither hidden nor minimised takes over. If no page qualifies, nothing changes.
        if (count > 0 && started && (active < 0 || !PageControl_ToolsWindow->isTabVisible(active))) {
            for (int i = 0; i < count; ++i) {
                auto* form = qobject_cast<TFormZEL*>(PageForm(i));
                if (!form || form->isHidden() || form->isMinimized()) continue;
                ++FInternalPageChange;
                const auto internal = qScopeGuard([this] { --FInternalPageChange; });
                PageControl_ToolsWindow->setTabVisible(i, true);
                PageControl_ToolsWindow->setCurrentIndex(i);
                break;
            }
        }
    } catch (const std::exception& e) {
        logTools(QStringLiteral("TFormZELToolsContainer.IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

// Offers the key to the active page's window: its main menu first, its popup menu only if the main
// menu did not take it. False when the page holds no tools window.
bool TFormZELToolsContainer::FormShortCut(const QKeyEvent* Event) {
    auto* tool = qobject_cast<TFormZELToolsWindow*>(PageForm(PageControl_ToolsWindow->currentIndex()));
    if (!tool) return false;
    const QKeySequence shortCut(Event->keyCombination());
    if (QWidget* menu = tool->MainMenu(); menu && ExecuteMenuShortCut(menu, shortCut)) return true;
    QMenu* popup = tool->PopupMenu();
    return popup && ExecuteMenuShortCut(popup, shortCut);
}

void TFormZELToolsContainer::keyPressEvent(QKeyEvent* Event) {
    if (FormShortCut(Event)) {
        Event->accept();
        return;
    }
    TFormZEL::keyPressEvent(Event);
}

void TFormZELToolsContainer::wheelEvent(QWheelEvent* Event) { ForwardWheelToActivePage(Event); }

void TFormZELToolsContainer::ForwardWheelToActivePage(QWheelEvent* Event) {
    // A focused list or tree under the mouse keeps its wheel.
    QWidget* form = PageForm(PageControl_ToolsWindow->currentIndex());
    if (FWheelForwarding || !form || IsMouseOverActiveScrollControl()) {
        Event->ignore();
        return;
    }
    // A wheel event the window does not accept travels up its parents and can come back to this
    // container. The flag makes that second call ignore it instead of forwarding it again without
    // end.
    FWheelForwarding = true;
    const auto done = qScopeGuard([this] { FWheelForwarding = false; });
    // The position is given in the window's own coordinates; everything else is passed on
    // unchanged.
    QWheelEvent forwarded(form->mapFromGlobal(Event->globalPosition()), Event->globalPosition(), Event->pixelDelta(),
                          Event->angleDelta(), Event->buttons(), Event->modifiers(), Event->phase(), Event->inverted());
    QCoreApplication::sendEvent(form, &forwarded);
    // The original event takes over the answer, so a wheel the window did not use stays available
    // to the container's parents.
    Event->setAccepted(forwarded.isAccepted());
}

#include "moc_Form_ZELToolsContainer.cpp"
