/*
 * Builds the frame for one file cache and ties its widgets to a TCachedFileAccessManager that is
 * handed in from outside. AssignManager is the centre: it fills the list, the edits and the limits
 * from the manager, and the update, delete and move actions change the manager first and then call
 * it again to reload. Each list row carries an index into FEntries, through which a selected row
 * leads back to its cache entry even after sorting. The frame stays disabled until a manager is
 * assigned, and the handlers that use the manager do nothing without one.
 */
#include "mainwindow/Frame_CacheFile_Manager.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "project/OpenProjects.h"
#include "services/WindowLayerServices.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kCacheFrameHintSource = QStringLiteral("ZEL Cache-file manager");
// Item data in column 0 that holds the row's index in FEntries. Sorting moves rows but not this
// value, so it stays the link between a row and its entry.
constexpr int kCacheEntryRole = Qt::UserRole + 1;

// Logical column numbers, used for the row texts, the sort rule, the header labels and the hint
// and width tables, which therefore must keep this order. cacheColCount has to stay last, because
// it gives the number of columns and the size of those tables.
enum TCacheColumn {
    cacheColLastUsage,
    cacheColUpdated,
    cacheColNumAccess,
    cacheColSize,
    cacheColDescription,
    cacheColFile,
    cacheColSource,
    cacheColCount
};

void cacheFrameHint(const QString& Text) { GlobalApplicationHintText(Text, true, kCacheFrameHintSource); }

// "Less than" of two entries as the list sorts them: texts compared without
// case in reverse, times by date in reverse (newest first), counts and sizes
// by value.
bool cacheEntryLess(const TCachedFileInfos& A, const TCachedFileInfos& B, int Column) {
    // The greater text counts as "less", so in ascending order "b" comes before "A" and an empty
    // text comes last.
    const auto reversedText = [](const QString& X, const QString& Y) { return X.compare(Y, Qt::CaseInsensitive) > 0; };
    switch (Column) {
        case cacheColUpdated:
            return A.LastUpdate() > B.LastUpdate();
        case cacheColNumAccess:
            return A.NumAccess() < B.NumAccess();
        case cacheColSize:
            return A.File_Size() < B.File_Size();
        case cacheColDescription:
            return reversedText(A.Description(), B.Description());
        case cacheColFile:
            return reversedText(A.FileNameWithoutPath(), B.FileNameWithoutPath());
        case cacheColSource:
            return reversedText(A.SourceFileName(), B.SourceFileName());
        // Covers cacheColLastUsage and also any column number outside the enum.
        default:
            return A.LastAccess() > B.LastAccess();
    }
}

// A list row of one entry; sorts by the entry, not by its texts.
class TCacheEntryItem : public QTreeWidgetItem {
public:
    // Passing Tree to the base constructor appends the row to the tree at once, and the tree then
    // owns it; that is why AssignManager never stores the pointer that new returns.
    TCacheEntryItem(QTreeWidget* Tree, const TCachedFileInfosRef& Entry, int Index)
        : QTreeWidgetItem(Tree), FEntry(Entry) {
        setData(0, kCacheEntryRole, Index);
        const TCachedFileInfos& e = *Entry;
        setText(cacheColLastUsage, CacheFileDateTimeText(e.LastAccess()));
        setText(cacheColUpdated, CacheFileDateTimeText(e.LastUpdate()));
        setText(cacheColNumAccess, QString::number(e.NumAccess()));
        // The text is in KB while sorting compares File_Size() itself, so rows that show the same
        // text can still have a fixed order between them.
        setText(cacheColSize, QString::number(e.File_Size() / 1024) + QStringLiteral(" KB"));
        // The substitute text is for display only; in a sort by description such an entry still
        // counts as empty.
        setText(cacheColDescription, e.Description().isEmpty() ? QStringLiteral("File infos") : e.Description());
        // An entry that is not a cached file has no cache file name to show: it gets "-" here and
        // its own FileName() in the source column.
        setText(cacheColFile, e.File_IsCachedFile() ? e.FileNameWithoutPath() : QStringLiteral("-"));
        setText(cacheColSource, e.File_IsCachedFile() ? e.SourceFileName() : e.FileName());
        setTextAlignment(cacheColNumAccess, Qt::AlignRight | Qt::AlignVCenter);
        setTextAlignment(cacheColSize, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Called by the tree's sortItems, which gets descending order by swapping the two operands, so
    // only ascending order is defined here. An item of another class falls back to Qt's comparison
    // of texts. Without a sort column, or for an item outside a tree, the last usage decides.
    bool operator<(const QTreeWidgetItem& Other) const override {
        const auto* other = dynamic_cast<const TCacheEntryItem*>(&Other);
        if (!other) return QTreeWidgetItem::operator<(Other);
        const int column = treeWidget() ? treeWidget()->sortColumn() : -1;
        return cacheEntryLess(*FEntry, *other->FEntry, column < 0 ? cacheColLastUsage : column);
    }

private:
    TCachedFileInfosRef FEntry;
};

// The folder part of a chosen file name: up to and including its last
// separator.
QString cacheLocationFolderPart(const QString& Text) {
    // lastIndexOf gives -1 for a missing separator, so the larger value is the last separator of
    // either kind. "D:/cache/name" gives "D:/cache/"; a text without a separator gives an empty
    // string.
    const qsizetype slash = std::max(Text.lastIndexOf(QLatin1Char('/')), Text.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? QString() : Text.left(slash + 1);
}

// A typed location is a folder, with or without its final separator.
QString cacheLocationTypedFolder(const QString& Text) {
    // An empty text must stay empty: with a separator added it would become "/", the root folder,
    // and Edit_CacheLocationExit could no longer reject it. "D:/cache" becomes "D:/cache/".
    if (Text.isEmpty() || Text.endsWith(QLatin1Char('/')) || Text.endsWith(QLatin1Char('\\'))) return Text;
    return Text + QLatin1Char('/');
}

}  // namespace

// Converts days to milliseconds and adds them to the base date. The cast to qint64 cuts towards
// zero, so half a millisecond is added with the sign of Days to round to the nearest one. For
// example 1.5 gives 129600000 ms, which is noon on 1899-12-31, and -0.25 gives 18:00 on
// 1899-12-29.
QString CacheFileDateTimeText(double Days) {
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    return QLocale().toString(base.addMSecs(qint64(Days * 86400000.0 + (Days < 0 ? -0.5 : 0.5))), QLocale::ShortFormat);
}

// Creates the widgets, lays them out and connects their signals; it reads no cache data. Every
// widget has a Qt parent that deletes it, so the member pointers are plain references that live as
// long as the frame.
TFrame_CacheFileManager::TFrame_CacheFileManager(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Frame_CacheFileManager"));
    GroupBox_Caching_ExplorerViewer = new QGroupBox(QStringLiteral("Cache location"), this);
    Edit_CacheLocation = new QLineEdit(GroupBox_Caching_ExplorerViewer);
    Edit_CacheLocation->setObjectName(QStringLiteral("Edit_CacheLocation"));
    Edit_CacheLocation->setToolTip(QStringLiteral("Enter the new location for files to cache"));
    Button_CacheLocation_Browse = new QPushButton(QStringLiteral("..."), GroupBox_Caching_ExplorerViewer);
    Button_CacheLocation_Browse->setObjectName(QStringLiteral("Button_CacheLocation_Browse"));
    Button_CacheLocation_Browse->setToolTip(QStringLiteral("Browse to the new location"));
    auto* locationRow = new QHBoxLayout(GroupBox_Caching_ExplorerViewer);
    locationRow->addWidget(Edit_CacheLocation, 1);
    locationRow->addWidget(Button_CacheLocation_Browse);

    auto* settings = new QGroupBox(this);
    SpinEdit_MaxCacheSizeMB = new QSpinBox(settings);
    SpinEdit_MaxCacheSizeMB->setObjectName(QStringLiteral("SpinEdit_MaxCacheSizeMB"));
    // The upper limits of both spin boxes are repeated in AssignManager, which cuts the manager's
    // values to them before the cast to int. Change them in both places, and keep them within the
    // range of int.
    SpinEdit_MaxCacheSizeMB->setRange(0, 1000000000);
    SpinEdit_MaxCacheSizeMB->setSingleStep(100);
    SpinEdit_MaxCacheSizeMB->setToolTip(QStringLiteral("Set the maximum cache-size"));
    SpinEdit_KeepFreeOnLocation = new QSpinBox(settings);
    SpinEdit_KeepFreeOnLocation->setObjectName(QStringLiteral("SpinEdit_KeepFreeOnLocation"));
    SpinEdit_KeepFreeOnLocation->setRange(0, 1000000);
    SpinEdit_KeepFreeOnLocation->setSingleStep(100);
    SpinEdit_KeepFreeOnLocation->setToolTip(QStringLiteral("Set the size of free space to keep on location"));
    Button_UpdateCache = new QPushButton(QStringLiteral("Update"), settings);
    Button_UpdateCache->setObjectName(QStringLiteral("Button_UpdateCache"));
    Button_UpdateCache->setToolTip(QStringLiteral("Update all cache-entrys"));
    LabeledEdit_CacheUsed = new QLineEdit(settings);
    LabeledEdit_CacheUsed->setObjectName(QStringLiteral("LabeledEdit_CacheUsed"));
    LabeledEdit_CacheUsed->setReadOnly(true);
    LabeledEdit_FreeOnLocation = new QLineEdit(settings);
    LabeledEdit_FreeOnLocation->setObjectName(QStringLiteral("LabeledEdit_FreeOnLocation"));
    LabeledEdit_FreeOnLocation->setReadOnly(true);
    auto* settingsGrid = new QGridLayout(settings);
    auto* maxLabel = new QLabel(QStringLiteral("Maximum (MB)"), settings);
    maxLabel->setToolTip(QStringLiteral("Set the maximum size of this cache"));
    auto* keepLabel = new QLabel(QStringLiteral("Keep free (MB)"), settings);
    keepLabel->setToolTip(QStringLiteral("Set the maximum size of this cache"));
    settingsGrid->addWidget(maxLabel, 0, 0);
    settingsGrid->addWidget(SpinEdit_MaxCacheSizeMB, 0, 1);
    settingsGrid->addWidget(keepLabel, 0, 2);
    settingsGrid->addWidget(SpinEdit_KeepFreeOnLocation, 0, 3);
    settingsGrid->addWidget(Button_UpdateCache, 0, 4);
    settingsGrid->addWidget(new QLabel(QStringLiteral("Used cache:"), settings), 1, 0);
    settingsGrid->addWidget(LabeledEdit_CacheUsed, 1, 1);
    settingsGrid->addWidget(new QLabel(QStringLiteral("Free space:"), settings), 1, 2);
    settingsGrid->addWidget(LabeledEdit_FreeOnLocation, 1, 3, 1, 2);

    GroupBox_CachedFiles = new QGroupBox(QStringLiteral("Cached files"), this);
    VirtualStringTree_CachedFiles = new QTreeWidget(GroupBox_CachedFiles);
    VirtualStringTree_CachedFiles->setObjectName(QStringLiteral("VirtualStringTree_CachedFiles"));
    VirtualStringTree_CachedFiles->setRootIsDecorated(false);
    VirtualStringTree_CachedFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VirtualStringTree_CachedFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    VirtualStringTree_CachedFiles->setAllColumnsShowFocus(true);
    VirtualStringTree_CachedFiles->setColumnCount(cacheColCount);
    VirtualStringTree_CachedFiles->setHeaderLabels(
        {QStringLiteral("Last usage"), QStringLiteral("Updated"), QStringLiteral("Num access"), QStringLiteral("Size"),
         QStringLiteral("Description"), QStringLiteral("File"), QStringLiteral("Source")});
    QTreeWidgetItem* header = VirtualStringTree_CachedFiles->headerItem();
    // This table and the widths below are indexed by TCacheColumn. A new column needs an entry at
    // the same position in both; a missing one at the end would compile and silently give an empty
    // hint or a width of 0.
    const QString hints[cacheColCount] = {
        QStringLiteral("When was this file accessed the last time (Oldest entries are deleted first if cache "
                       "becomes too big)"),
        QStringLiteral("When was the cache-file created/updated the last time"),
        QStringLiteral("How often this file was accessed"),
        QStringLiteral("Size of the cache-file (Not the source-file)"),
        QStringLiteral("Name of the cache-file"),
        QString(),
        QStringLiteral("The source file, which is cached")};
    const int widths[cacheColCount] = {120, 120, 40, 70, 120, 300, 300};
    for (int c = 0; c < cacheColCount; ++c) {
        header->setToolTip(c, hints[c]);
        VirtualStringTree_CachedFiles->setColumnWidth(c, widths[c]);
    }
    header->setTextAlignment(cacheColNumAccess, Qt::AlignRight | Qt::AlignVCenter);
    header->setTextAlignment(cacheColSize, Qt::AlignRight | Qt::AlignVCenter);
    QHeaderView* headerView = VirtualStringTree_CachedFiles->header();
    // Moving a section changes only its visual position. Qt keeps the logical index, so the column
    // constants and the sort column stay valid.
    headerView->setSectionsMovable(true);
    headerView->setSortIndicatorShown(true);
    // -1 means no sort column yet: the rows stay in the manager's order until a header is
    // double-clicked, and AssignManager skips its sort.
    headerView->setSortIndicator(-1, Qt::AscendingOrder);
    (new QVBoxLayout(GroupBox_CachedFiles))->addWidget(VirtualStringTree_CachedFiles);

    PopupMenu_FileList = new QMenu(this);
    MI_DeleteselectedItems = PopupMenu_FileList->addAction(QStringLiteral("Delete"));
    MI_DeleteselectedItems->setObjectName(QStringLiteral("MI_DeleteselectedItems"));
    MI_DeleteselectedItems->setToolTip(QStringLiteral("Delete selected files"));
    // With this policy the tree only emits customContextMenuRequested, which leaves time to set
    // the state of "Delete" before the menu appears.
    VirtualStringTree_CachedFiles->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GroupBox_Caching_ExplorerViewer);
    layout->addWidget(settings);
    layout->addWidget(GroupBox_CachedFiles, 1);

    // Return emits returnPressed and also editingFinished, while losing the focus emits only the
    // latter. After Return the edit still has the focus, so the focus test below drops the second
    // signal and the location is applied once.
    connect(Edit_CacheLocation, &QLineEdit::returnPressed, this, [this] { Edit_CacheLocationExit(); });
    connect(Edit_CacheLocation, &QLineEdit::editingFinished, this, [this] {
        if (!Edit_CacheLocation->hasFocus()) Edit_CacheLocationExit();
    });
    connect(Button_CacheLocation_Browse, &QPushButton::clicked, this, [this] { Button_CacheLocation_BrowseClick(); });
    // editingFinished comes with Return or the loss of focus, not with setValue, so filling the
    // spin boxes in AssignManager does not write the limits back to the manager.
    connect(SpinEdit_MaxCacheSizeMB, &QSpinBox::editingFinished, this, [this] { SpinEdit_MaxCacheSizeMBExit(); });
    connect(SpinEdit_KeepFreeOnLocation, &QSpinBox::editingFinished, this,
            [this] { SpinEdit_KeepFreeOnLocationExit(); });
    connect(Button_UpdateCache, &QPushButton::clicked, this, [this] { Button_UpdateCacheClick(); });
    connect(headerView, &QHeaderView::sectionDoubleClicked, this,
            [this](int Column) { VirtualStringTree_CachedFilesHeaderDblClick(Column); });
    connect(MI_DeleteselectedItems, &QAction::triggered, this, [this] { DeleteSelectedItems(); });
    // For a scroll area such as this tree, Pos is relative to the viewport, not to the whole
    // widget; mapping it from the tree would shift the menu by the height of the header.
    connect(VirtualStringTree_CachedFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        PopupMenu_FileListPopup();
        PopupMenu_FileList->popup(VirtualStringTree_CachedFiles->viewport()->mapToGlobal(Pos));
    });
    setEnabled(false);
}

// Rebuilds the whole display from the manager. Callers that changed the manager already shown must
// pass true for DoRefresh, otherwise the first line returns and the old list stays.
void TFrame_CacheFileManager::AssignManager(TCachedFileAccessManager* aCachedFileAccessManager, bool DoRefresh) {
    if (aCachedFileAccessManager == FCachedFileAccessManager && !DoRefresh) return;
    CallIfSet(WindowLayerServices().BusyCursor, true);
    ExclusiveCommandAccessCounter_Change(true);
    QTreeWidget* tree = VirtualStringTree_CachedFiles;
    tree->setUpdatesEnabled(false);
    {
        // Undoes the three steps above in reverse order when the block ends, on the early return
        // for a null manager as well. Without it that path would leave the tree frozen and the
        // access counter raised.
        const auto restore = qScopeGuard([&] {
            tree->setUpdatesEnabled(true);
            ExclusiveCommandAccessCounter_Change(false);
            CallIfSet(WindowLayerServices().BusyCursor, false);
        });
        Edit_CacheLocation->clear();
        tree->clear();
        FEntries.clear();
        // Entries taken earlier by CalcSelectedFIs are dropped with the list they came from; they
        // have to be taken again after every reload.
        FSelectedNodesArray.clear();
        FCachedFileAccessManager = aCachedFileAccessManager;
        if (!FCachedFileAccessManager) {
            setEnabled(false);
            return;
        }
        setEnabled(true);
        TCachedFileAccessManager& manager = *FCachedFileAccessManager;
        Edit_CacheLocation->setText(manager.CacheLocation());
        const int count = manager.FileInfosCount();
        for (int i = 0; i < count; ++i) {
            const TCachedFileInfosRef entry = manager.GetFileInfos_ByIndex(i);
            if (!entry) continue;
            FEntries.push_back(entry);
            // The index is the position in FEntries, not i, because null entries are skipped. If
            // the second of three entries is null, the third gets index 1.
            new TCacheEntryItem(tree, entry, int(FEntries.size()) - 1);
            const int number = i + 1;
            // Reports only some entries to keep the hints few: with 25 entries these are numbers
            // 1, 11, 21 and 25.
            if (number % 10 == 1 || number == count)
                cacheFrameHint(QStringLiteral("Reading cache-list: %1 (%2 of %3 entries)")
                                   .arg(manager.CacheFilePrefix())
                                   .arg(number)
                                   .arg(count));
            GlobalRedrawWindowsIfDue();
        }
        cacheFrameHint(QStringLiteral("Reading cache-list OK"));
        // New rows were appended in the manager's order and the tree does not sort by itself, so
        // the user's last choice, kept in the header's sort indicator, is applied again here.
        const int sortColumn = tree->header()->sortIndicatorSection();
        if (sortColumn >= 0 && sortColumn < cacheColCount)
            tree->sortItems(sortColumn, tree->header()->sortIndicatorOrder());
    }
    // The manager cannot be null from here on, since that case returned inside the block.
    TCachedFileAccessManager& manager = *FCachedFileAccessManager;
    GroupBox_CachedFiles->setTitle(QStringLiteral("Cached files (%1)").arg(FEntries.size()));
    LabeledEdit_FreeOnLocation->setText(manager.FreeSpace_LocationInfo());
    LabeledEdit_FreeOnLocation->setToolTip(manager.FreeSpace_AllDrivesInfo());
    LabeledEdit_CacheUsed->setText(TCachedFileAccessManager::BytesToInfoStr(manager.CachedBytes_Total()));
    // The limit is cut while still 64 bits wide, as a large value would not fit an int: 5000000000
    // is shown as 1000000000.
    SpinEdit_MaxCacheSizeMB->setValue(int(std::min<uint64_t>(manager.MaxMBytesToStore(), 1000000000)));
    SpinEdit_KeepFreeOnLocation->setValue(int(std::min<uint64_t>(manager.MinMBytesToKeepFree(), 1000000)));
}

// Walks the rows from top to bottom, so the result follows the current sort order of the list. It
// is a snapshot: GetSelectedFI and GetSelectedFIsCount read it and do not notice later changes of
// the selection.
bool TFrame_CacheFileManager::CalcSelectedFIs() {
    FSelectedNodesArray.clear();
    QTreeWidget* tree = VirtualStringTree_CachedFiles;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = tree->topLevelItem(row);
        const int index = item->data(0, kCacheEntryRole).toInt();
        if (item->isSelected() && index >= 0 && size_t(index) < FEntries.size())
            FSelectedNodesArray.push_back(FEntries[size_t(index)]);
    }
    return !FSelectedNodesArray.empty();
}

TCachedFileInfosRef TFrame_CacheFileManager::GetSelectedFI(int Index) const {
    return Index >= 0 && size_t(Index) < FSelectedNodesArray.size() ? FSelectedNodesArray[size_t(Index)] : nullptr;
}

// Update_Rekursion is shared with DeleteSelectedItems, so neither action can start while the
// other, or a first call of itself, is still running. The scope guard clears it on every way out.
void TFrame_CacheFileManager::Button_UpdateCacheClick() {
    if (Update_Rekursion || !FCachedFileAccessManager) return;
    Update_Rekursion = true;
    const auto done = qScopeGuard([this] { Update_Rekursion = false; });
    FCachedFileAccessManager->Update(false);
    AssignManager(FCachedFileAccessManager, true);
}

// The flag is raised before the question is asked, so a second deletion or an update requested
// while the message box is open is refused.
void TFrame_CacheFileManager::DeleteSelectedItems() {
    if (Update_Rekursion) return;
    Update_Rekursion = true;
    const auto done = qScopeGuard([this] { Update_Rekursion = false; });
    if (!FCachedFileAccessManager) return;
    const int answer = CallOr(WindowLayerServices().MessageBox, int(mrNo),
                              QStringLiteral("Really delete all selected cache-files from HD and cache-list?"),
                              QStringLiteral("Confirm delete"), MB_YESNO, 0);
    // Every answer except mrYes, including the mrNo given to CallOr, leaves the cache as it is.
    if (answer != mrYes) return;
    // AssignManager raises and lowers the same counter within this span; the calls come in pairs,
    // so each raise here needs exactly one lowering, which the guard ensures.
    ExclusiveCommandAccessCounter_Change(true);
    const auto lower = qScopeGuard([] { ExclusiveCommandAccessCounter_Change(false); });
    // Taken only after the confirmation, so the selection at that moment is the one deleted.
    CalcSelectedFIs();
    // The rows and FEntries still refer to the deleted entries until the reload at the end, so
    // nothing in between should rely on the list.
    for (TCachedFileInfosRef entry : FSelectedNodesArray) {
        if (!entry) continue;
        cacheFrameHint(QStringLiteral("Deleting cache-entry: ") + entry->FileNameWithoutPath());
        FCachedFileAccessManager->DeleteFileInfos(entry, -1);
    }
    FSelectedNodesArray.clear();
    AssignManager(FCachedFileAccessManager, true);
}

// Checks the typed folder and either moves the cache there or puts the current location back into
// the edit. Browsing ends here too, so typed and chosen folders follow the same rules.
void TFrame_CacheFileManager::Edit_CacheLocationExit() {
    if (!FCachedFileAccessManager) return;
    const QString current = FCachedFileAccessManager->CacheLocation();
    const QString folder = cacheLocationTypedFolder(Edit_CacheLocation->text().trimmed());
    // cleanPath removes the final separator and case is ignored, so "D:/Cache/" and "d:/cache"
    // count as the same folder and cause no move.
    const bool same = QDir::cleanPath(folder).compare(QDir::cleanPath(current), Qt::CaseInsensitive) == 0;
    // One level may be created; a folder that cannot be made changes nothing.
    const bool usable = !folder.isEmpty() && (QFileInfo(folder).isDir() || QDir().mkdir(folder));
    // The folder test above has already run, so a current location that is missing on disk may
    // have been created again even though nothing else changes.
    if (same || !usable) {
        Edit_CacheLocation->setText(current);
        return;
    }
    FCachedFileAccessManager->SetCacheLocation(folder);
    AssignManager(FCachedFileAccessManager, true);
}

// Lets the user pick a folder through a save dialog. The made-up file name is there so that the
// dialog can be accepted in any folder; it is cut off again, so "E:/data/- not important -"
// becomes "E:/data/". A cancelled dialog returns an empty name and changes nothing.
void TFrame_CacheFileManager::Button_CacheLocation_BrowseClick() {
    if (!FCachedFileAccessManager) return;
    const QString start = cacheLocationTypedFolder(Edit_CacheLocation->text().trimmed());
    const QString chosen = QFileDialog::getSaveFileName(this, QString(), start + QStringLiteral("- not important -"),
                                                        QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return;
    Edit_CacheLocation->setText(cacheLocationFolderPart(chosen));
    // setText does not emit editingFinished, so the new location has to be applied by this call.
    Edit_CacheLocationExit();
}

// The cast to unsigned cannot wrap, because the spin box starts at 0; the same holds for the free
// space below.
void TFrame_CacheFileManager::SpinEdit_MaxCacheSizeMBExit() {
    if (FCachedFileAccessManager)
        FCachedFileAccessManager->SetMaxMBytesToStore(uint64_t(SpinEdit_MaxCacheSizeMB->value()));
}

void TFrame_CacheFileManager::SpinEdit_KeepFreeOnLocationExit() {
    if (FCachedFileAccessManager)
        FCachedFileAccessManager->SetMinMBytesToKeepFree(uint64_t(SpinEdit_KeepFreeOnLocation->value()));
}

// A new column takes over the current direction instead of starting ascending. With the size
// sorted descending, a double-click on "Updated" sorts that column descending, and a second one
// turns it to ascending, which shows the newest first.
void TFrame_CacheFileManager::VirtualStringTree_CachedFilesHeaderDblClick(int Column) {
    QHeaderView* header = VirtualStringTree_CachedFiles->header();
    Qt::SortOrder order = header->sortIndicatorOrder();
    if (Column == header->sortIndicatorSection())
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    // The indicator is also the memory of the choice: AssignManager reads column and order from it
    // after each reload.
    header->setSortIndicator(Column, order);
    VirtualStringTree_CachedFiles->sortItems(Column, order);
}

// Runs each time just before the menu is shown. A missing project manager counts as no open
// project, so the null test must come first.
void TFrame_CacheFileManager::PopupMenu_FileListPopup() {
    const bool noProject = !GlobalMehrspurProjektDateiManager || GlobalMehrspurProjektDateiManager->NoProjectOpen();
    MI_DeleteselectedItems->setEnabled(!VirtualStringTree_CachedFiles->selectedItems().isEmpty() && noProject);
}
