#pragma once
// A frame that shows one file cache: its folder, its size limits, the used
// and free space and its entries in a sortable list with multiple selection.
// The user moves the folder, changes the limits, refreshes every entry and
// deletes selected entries; the hosting page uses the selection operations
// for its own buttons.
//
// Main thread only.

#include "project/CachedFile_Manager.h"

#include <QWidget>

#include <vector>

class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

class TFrame_CacheFileManager : public QWidget {
public:
    explicit TFrame_CacheFileManager(QWidget* Parent = nullptr);

    QGroupBox* GroupBox_Caching_ExplorerViewer = nullptr;  // "Cache location"
    QLineEdit* Edit_CacheLocation = nullptr;
    QPushButton* Button_CacheLocation_Browse = nullptr;
    QSpinBox* SpinEdit_MaxCacheSizeMB = nullptr;
    QSpinBox* SpinEdit_KeepFreeOnLocation = nullptr;
    QPushButton* Button_UpdateCache = nullptr;
    QLineEdit* LabeledEdit_CacheUsed = nullptr;
    QLineEdit* LabeledEdit_FreeOnLocation = nullptr;
    QGroupBox* GroupBox_CachedFiles = nullptr;
    QTreeWidget* VirtualStringTree_CachedFiles = nullptr;
    QMenu* PopupMenu_FileList = nullptr;
    QAction* MI_DeleteselectedItems = nullptr;

    // Shows the manager (null: the frame is cleared and disabled); nothing
    // happens when it is the one shown and DoRefresh is false.
    void AssignManager(TCachedFileAccessManager* aCachedFileAccessManager, bool DoRefresh);
    TCachedFileAccessManager* Manager() const { return FCachedFileAccessManager; }

    // Takes the selected entries in list order; true when there is one.
    bool CalcSelectedFIs();
    // The taken entry at Index; null outside the taken ones.
    TCachedFileInfosRef GetSelectedFI(int Index) const;
    int GetSelectedFIsCount() const { return int(FSelectedNodesArray.size()); }
    void ReleaseSelectedFIs() { FSelectedNodesArray.clear(); }

    void Button_UpdateCacheClick();
    // Asks, then deletes the selected entries (their files when they belong
    // to the cache) and reloads the list.
    void DeleteSelectedItems();
    // Moves the cache into the folder the edit names (a final separator
    // may be left out).
    void Edit_CacheLocationExit();
    void Button_CacheLocation_BrowseClick();
    void SpinEdit_MaxCacheSizeMBExit();
    void SpinEdit_KeepFreeOnLocationExit();
    // A double-click on a header: makes it the sort column, or on the sort
    // column reverses the order.
    void VirtualStringTree_CachedFilesHeaderDblClick(int Column);
    // "Delete" is offered with a selection while no project is open.
    void PopupMenu_FileListPopup();

private:
    TCachedFileAccessManager* FCachedFileAccessManager = nullptr;
    bool Update_Rekursion = false;
    std::vector<TCachedFileInfosRef> FEntries;  // the list's entries, by item
    std::vector<TCachedFileInfosRef> FSelectedNodesArray;
};

// The text of a cache entry's date-time (days since 1899-12-30) in the
// user's locale format.
QString CacheFileDateTimeText(double Days);
