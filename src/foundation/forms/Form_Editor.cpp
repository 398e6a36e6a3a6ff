/*
 * Keeps one tab page per open document and handles opening, finding, renaming, sorting, titling
 * and closing these pages. Opening first looks for a page with the same document name, then adds
 * the new page, moves it to its sorted place, makes it current and sets its title. Closing asks
 * the page's handler, removes and deletes the page and makes the last visible one current. Page
 * changes made by this code raise a shared counter that silences the change signal, so a method
 * that needs the change handler calls it itself.
 */
#include "foundation/forms/Form_Editor.h"

#include "foundation/ZEL_Services.h"

#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "platform/ZELPath.h"
#include "services/MainWindowServices.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

QVBoxLayout* FillingLayout(QWidget* Parent) {
    auto* layout = new QVBoxLayout(Parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

// ---------------------------------------------------------------------------
// TFileTabWidget
// ---------------------------------------------------------------------------

void PaintInBands(QPainter& Painter, const QRect& Area, const std::function<void(QPainter&)>& Paint) {
    // QRect::bottom() is the last row inside the area, hence the + 1 in the height. An area of 200
    // rows starting at 0 gives bands of 95, 95 and 10 rows, starting at 0, 95 and 190; an empty
    // area gives none.
    for (int top = Area.top(); top <= Area.bottom(); top += cPaintBandHeight) {
        // save and restore undo the clip after each band; without them IntersectClip would cut the
        // second band with the first and leave nothing to paint.
        Painter.save();
        Painter.setClipRect(QRect(Area.left(), top, Area.width(), std::min(cPaintBandHeight, Area.bottom() + 1 - top)),
                            Qt::IntersectClip);
        Paint(Painter);
        Painter.restore();
    }
}

std::vector<QRect> JoinedColumns(const QRegion& Region) {
    std::vector<QRect> Columns;
    for (const QRect& R : Region) {
        // The rectangles come row band by row band, left to right: one that
        // continues a column just above it (same left and width) extends it.
        const auto Above = std::find_if(Columns.begin(), Columns.end(), [&](const QRect& C) {
            // bottom() is inclusive, so a rectangle ending at row 9 is continued by one starting
            // at row 10.
            return C.left() == R.left() && C.width() == R.width() && C.bottom() + 1 == R.top();
        });
        if (Above != Columns.end())
            Above->setBottom(R.bottom());
        else
            Columns.push_back(R);
    }
    return Columns;
}

void TFileTabWidget::paintEvent(QPaintEvent* Event) {
    if (documentMode()) {
        QTabWidget::paintEvent(Event);
        return;
    }
    // The same frame QTabWidget draws, in low bands: drawn whole, its long
    // semi-transparent edges go through the raster engine's worker threads,
    // and waking them costs far more than the lines themselves.
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    option.rect = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
    QStylePainter painter(this);
    // Band by band over each rectangle of the painted region: a band cut by
    // the region's edges (the tab's opaque tracks) is a clip of many spans,
    // and through such a clip the frame's fill wakes the worker threads all
    // the same. The region's rectangles are cut at every row where a widget
    // begins or ends; the strips beside the tracks are joined again into
    // columns, each painted with as few bands as its height needs.
    for (const QRect& Part : JoinedColumns(Event->region().intersected(option.rect)))
        PaintInBands(painter, Part,
                     [&](QPainter& P) { style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &P, this); });
}

// ---------------------------------------------------------------------------
// TDateiSheet
// ---------------------------------------------------------------------------

TDateiSheet::TDateiSheet(QWidget* AOwner) : QWidget(AOwner) {
    // The editor's handler and menu are taken once, here: a change made on the editor afterwards
    // reaches sheets created later, not this one. With no owner, or another kind of owner, the
    // cast gives null and both stay empty.
    if (auto* editor = qobject_cast<TForm_Editor*>(AOwner)) {
        OnMouseDown = editor->OnMouseDown;
        PopupMenu = editor->PopupMenu();
    }
}

void TDateiSheet::mousePressEvent(QMouseEvent* Event) {
    if (OnMouseDown) OnMouseDown(this, Event->button(), Event->position().toPoint());
    QWidget::mousePressEvent(Event);
}

void TDateiSheet::contextMenuEvent(QContextMenuEvent* Event) {
    if (!PopupMenu) {
        QWidget::contextMenuEvent(Event);
        return;
    }
    PopupMenu->exec(Event->globalPos());
}

// ---------------------------------------------------------------------------
// TForm_Editor
// ---------------------------------------------------------------------------

TForm_Editor::TForm_Editor(QWidget* AOwner) : TFormZEL(AOwner) {
    FUsesWindowManager = true;
    setObjectName(QStringLiteral("Editor"));

    Panel_BaseContent = new QWidget(this);
    Panel_BaseContent->setObjectName(QStringLiteral("Panel_BaseContent"));
    Panel_BaseContent->setEnabled(false);  // descendants enable it
    FillingLayout(this)->addWidget(Panel_BaseContent);

    Panel_EditorBase = new QWidget(Panel_BaseContent);
    Panel_EditorBase->setObjectName(QStringLiteral("Panel_EditorBase"));
    FillingLayout(Panel_BaseContent)->addWidget(Panel_EditorBase);

    PageControl_Dateien = new TFileTabWidget(Panel_EditorBase);
    PageControl_Dateien->setObjectName(QStringLiteral("PageControl_Dateien"));
    FillingLayout(Panel_EditorBase)->addWidget(PageControl_Dateien);

    // Mouse releases go to the child widget under the cursor, so the form watches these three to
    // open its menu over them; its own releases come through mouseReleaseEvent.
    for (QObject* watched : {static_cast<QObject*>(Panel_EditorBase), static_cast<QObject*>(PageControl_Dateien),
                             static_cast<QObject*>(PageControl_Dateien->tabBar())})
        watched->installEventFilter(this);
    // currentChanged also fires when the form itself adds or removes a page, and the counter keeps
    // those changes from reaching the handler.
    connect(PageControl_Dateien, &QTabWidget::currentChanged, this, [this] {
        if (FOwnPageChange == 0) PageControl_DateienChange();
    });
}

TForm_Editor::~TForm_Editor() {
    FDestroying = true;
    // A sheet that refuses is removed anyway.
    while (PageControl_Dateien->count() > 0) {
        // Inside a destructor the call reaches this class's Close_ActiveSheet, not an override.
        // The count check makes sure that a round takes away a page, so the loop ends.
        const int before = PageControl_Dateien->count();
        Close_ActiveSheet();
        if (PageControl_Dateien->count() >= before) RemovePage(PageControl_Dateien->currentWidget());
    }
}

void TForm_Editor::FormCreate(QObject* Sender) {
    TFormZEL::FormCreate(Sender);
    FTitelVorspann = windowTitle();
}

void TForm_Editor::FormCloseQuery(QObject* Sender, bool& CanClose) {
    TFormZEL::FormCloseQuery(Sender, CanClose);
    // This just asks; nothing is closed yet. The first refusal ends the loop, and the sheets that
    // agreed are asked again by CloseSheet when the form really closes.
    for (int i = 0; CanClose && i < PageControl_Dateien->count(); ++i) {
        auto* sheet = qobject_cast<TDateiSheet*>(PageControl_Dateien->widget(i));
        if (sheet && sheet->OnCloseQuery) sheet->OnCloseQuery(sheet, CanClose);
    }
}

void TForm_Editor::FormClose(QObject* Sender, TCloseAction& Action) {
    TFormZEL::FormClose(Sender, Action);
    Close_AllSheets();
}

void TForm_Editor::FormWillBeClosed() {
    TFormZEL::FormWillBeClosed();
    Close_AllSheets();
}

// ---- sheets ----------------------------------------------------------------

TDateiSheet* TForm_Editor::FindSheet(const QString& DName) const {
    for (int i = PageControl_Dateien->count() - 1; i >= 0; --i) {
        auto* sheet = qobject_cast<TDateiSheet*>(PageControl_Dateien->widget(i));
        if (sheet && sheet->DateiName().compare(DName, Qt::CaseInsensitive) == 0) return sheet;
    }
    return nullptr;
}

void TForm_Editor::SetActivePage(QWidget* Page) {
    // A counter instead of a flag lets these sections nest, and the guard lowers it on every way
    // out, exceptions included.
    ++FOwnPageChange;
    const auto done = qScopeGuard([this] { --FOwnPageChange; });
    PageControl_Dateien->setCurrentWidget(Page);
}

void TForm_Editor::SortIn(TDateiSheet* Sheet) {
    // The sheet goes before the first other tab whose caption does not
    // compare smaller than its own.
    const int from = PageControl_Dateien->indexOf(Sheet);
    // Worked case: tabs A, C, D and the new B at index 3. A is smaller, so others becomes 1; C is
    // not, so to is 1 and B moves from 3 to 1. others skips the sheet itself, which makes it the
    // index after the sheet has left its old place. If no tab is greater or equal, the sheet goes
    // to the end.
    const QString caption = PageControl_Dateien->tabText(from);
    int to = PageControl_Dateien->count() - 1;
    for (int i = 0, others = 0; i < PageControl_Dateien->count(); ++i) {
        if (i == from) continue;
        if (PageControl_Dateien->tabText(i).compare(caption, Qt::CaseInsensitive) >= 0) {
            to = others;
            break;
        }
        ++others;
    }
    if (to == from) return;
    ++FOwnPageChange;
    const auto done = qScopeGuard([this] { --FOwnPageChange; });
    PageControl_Dateien->tabBar()->moveTab(from, to);
}

void TForm_Editor::ActivateLastVisiblePage() {
    for (int i = PageControl_Dateien->count() - 1; i >= 0; --i) {
        if (!PageControl_Dateien->isTabVisible(i)) continue;
        SetActivePage(PageControl_Dateien->widget(i));
        return;
    }
}

void TForm_Editor::RemovePage(QWidget* Page) {
    {
        ++FOwnPageChange;
        const auto done = qScopeGuard([this] { --FOwnPageChange; });
        // removeTab takes the page out but does not delete it, so the delete below is still
        // needed.
        PageControl_Dateien->removeTab(PageControl_Dateien->indexOf(Page));
    }
    delete Page;
}

TDateiSheet* TForm_Editor::Sheet_Open(const QString& DName) {
    if (SelectDatei(DName)) return nullptr;
    TDateiSheet* sheet = nullptr;
    try {
        // The editor is the parent at first, which lets the sheet pick up handler and menu; addTab
        // then makes the sheet a child of the tab widget.
        sheet = new TDateiSheet(this);
        sheet->SetDateiName(DName);
        {
            ++FOwnPageChange;
            const auto done = qScopeGuard([this] { --FOwnPageChange; });
            PageControl_Dateien->addTab(sheet, ZELPath::FileNameOf(DName));
        }
        SortIn(sheet);
        // The change signal is silenced here, so Verbinde is not called for a new sheet; just the
        // title is refreshed.
        SetActivePage(sheet);
        DisplayTitel(this);
        return sheet;
    } catch (const std::exception&) {
        // An exception may come before or after addTab: a sheet that already has a tab must lose
        // it before it is deleted.
        if (sheet && PageControl_Dateien->indexOf(sheet) >= 0)
            RemovePage(sheet);
        else
            delete sheet;
        return nullptr;
    }
}

bool TForm_Editor::SelectDatei(const QString& DName) {
    TDateiSheet* sheet = FindSheet(DName);
    if (!sheet) return false;
    if (PageControl_Dateien->currentWidget() != sheet) {
        SetActivePage(sheet);
        // SetActivePage silences the signal, so the handler is called by hand; a sheet that is
        // already current causes no call.
        PageControl_DateienChange();
    }
    return true;
}

bool TForm_Editor::IsSheet_Open(const QString& DName) { return FindSheet(DName) != nullptr; }

bool TForm_Editor::CloseSheet(TDateiSheet* Sheet) {
    bool canClose = true;
    if (Sheet->OnCloseQuery) Sheet->OnCloseQuery(Sheet, canClose);
    if (!canClose) return false;
    RemovePage(Sheet);
    ActivateLastVisiblePage();
    if (!ApplicationFormClosed.load()) DisplayTitel(this);
    return true;
}

bool TForm_Editor::Sheet_Close(const QString& DName) {
    TDateiSheet* sheet = FindSheet(DName);
    return sheet && CloseSheet(sheet);
}

bool TForm_Editor::Close_ActiveSheet() {
    // With pages present but none current, the first one is taken, so that Close_AllSheets has a
    // page to work on.
    if (!PageControl_Dateien->currentWidget() && PageControl_Dateien->count() > 0)
        SetActivePage(PageControl_Dateien->widget(0));
    QWidget* page = PageControl_Dateien->currentWidget();
    if (!page) return false;
    bool result = false;
    if (auto* sheet = qobject_cast<TDateiSheet*>(page)) result = CloseSheet(sheet);
    // A refusal holds as long as the program runs normally. During shutdown or destruction the
    // page is removed regardless, and so is a page that is no TDateiSheet; the result stays false
    // even then.
    if (!result && (ApplicationFormClosed.load() || FDestroying)) {
        RemovePage(page);
        ActivateLastVisiblePage();
    }
    return result;
}

bool TForm_Editor::Close_AllSheets() {
    bool result = true;
    while (result && PageControl_Dateien->count() > 0) result = Close_ActiveSheet();
    return result;
}

bool TForm_Editor::Rename_Sheet(const QString& DName, const QString& NewName) {
    // The new name is checked first, so no two sheets end up with the same document name. The
    // caption changes before SortIn, which sorts by it.
    if (IsSheet_Open(NewName)) return false;
    TDateiSheet* sheet = FindSheet(DName);
    if (!sheet) return false;
    sheet->SetDateiName(NewName);
    PageControl_Dateien->setTabText(PageControl_Dateien->indexOf(sheet), ZELPath::FileNameOf(NewName));
    SortIn(sheet);
    return true;
}

void TForm_Editor::Verbinde() {}

void TForm_Editor::DisplayTitel(QObject* /*Sender*/) {
    QString suffix;
    if (OnModifyTitel) OnModifyTitel(this, suffix);
    auto* sheet = qobject_cast<TDateiSheet*>(PageControl_Dateien->currentWidget());
    // The texts are set only when they change: a tab's caption set again
    // lays the tab row out anew (and the page control with it).
    const auto setHint = [this](const QString& Hint) {
        if (PageControl_Dateien->toolTip() != Hint) PageControl_Dateien->setToolTip(Hint);
    };
    // A sheet without the Tag property yields 0 from toInt and is titled normally.
    if (!sheet || sheet->property("Tag").toInt() == -1) {
        setHint(QString());
        return;
    }
    setHint(QStringLiteral("Active: [") + sheet->DateiName() + QStringLiteral("] ") + suffix);
    QString caption = ZELPath::FileNameOf(sheet->DateiName());
    // The caption is cut at the first dot: Intro.v2.dat with the suffix * becomes "Intro *". A
    // name without a dot stays whole.
    const qsizetype dot = caption.indexOf(QLatin1Char('.'));
    if (dot >= 0) caption.truncate(dot);
    caption += QLatin1Char(' ') + suffix;
    const int index = PageControl_Dateien->indexOf(sheet);
    if (PageControl_Dateien->tabText(index) != caption) PageControl_Dateien->setTabText(index, caption);
}

void TForm_Editor::PageControl_DateienChange() {
    Verbinde();
    DisplayTitel(this);
}

// ---- queries ---------------------------------------------------------------

QWidget* TForm_Editor::GetPageControl(QWidget* Page, const QMetaObject& ControlType) {
    if (!Page) return nullptr;
    const QList<QWidget*> children = Page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if ((*it)->metaObject()->inherits(&ControlType)) return *it;
    return nullptr;
}

QWidget* TForm_Editor::GetActiveControl(const QMetaObject& ControlType) {
    return GetPageControl(PageControl_Dateien->currentWidget(), ControlType);
}

TDateiSheet* TForm_Editor::GetDateSheet(int Index) {
    // widget() gives null for an index out of range, and the cast passes that on.
    return qobject_cast<TDateiSheet*>(PageControl_Dateien->widget(Index));
}

int TForm_Editor::DateiSheetCount() const { return PageControl_Dateien->count(); }

// ---- popup menu ------------------------------------------------------------

void TForm_Editor::SetPopupMenu(QMenu* Menu, bool AutoPopup) {
    FPopupMenu = Menu;
    FPopupMenuAutoPopup = AutoPopup;
}

bool TForm_Editor::FormMouseUp(QObject* /*Sender*/, Qt::MouseButton Button) {
    if (!CallOr(MainWindowServices().PopupMenusAllowed, false)) return false;
    if (!Panel_BaseContent->isEnabled() || Button != Qt::RightButton || !FPopupMenu || FPopupMenuAutoPopup)
        return false;
    // The main processing pass postpones network and remote work while the
    // menu is open.
    ExclusiveCommandAccessCounter_Change(true);
    // exec blocks until the menu is closed. The guard then lowers the counter, also when an
    // exception leaves this method; a missed decrement would go on holding the postponed work
    // back.
    const auto done = qScopeGuard([] { ExclusiveCommandAccessCounter_Change(false); });
    FPopupMenu->exec(QCursor::pos());
    return true;
}

bool TForm_Editor::eventFilter(QObject* Watched, QEvent* Event) {
    // A release that opened the menu goes no further up.
    if (Event->type() == QEvent::MouseButtonRelease && FormMouseUp(Watched, static_cast<QMouseEvent*>(Event)->button()))
        return true;
    return TFormZEL::eventFilter(Watched, Event);
}

void TForm_Editor::mouseReleaseEvent(QMouseEvent* Event) {
    FormMouseUp(this, Event->button());
    TFormZEL::mouseReleaseEvent(Event);
}

#include "moc_Form_Editor.cpp"
