#pragma once
// TFormExplorer is the dockable tool window "ZEL-Explorer", the program's own
// file browser: a folder view (thumbnails, icons, list or details) with a
// preview pane, a favourites tree, a tree of the mounted volumes, a file-type
// filter built from the file-type table, a search box, a path bar and a
// history of the folders shown in this run. Other windows ask it to show a
// file or folder (OpenLocation).
//
// The window only looks at files: it never runs, opens, hands on, renames,
// moves or deletes one. Files are dragged out of it as copies (a URI list).
// The only things it writes are the links of its favourites folder, each a
// symbolic link created with TNamespace::AddLinkTo inside that folder under
// the target's bare name, and its settings (section "Explorer_ToolWindow").
// The user's desktop bookmarks are read, never written.
//
// Its work runs in the idle pass, only while it is visible and initialised;
// a hidden explorer watches no folder. Main thread only. Log lines use the
// source "ZEL Explorer".

#include "foundation/forms/Form_ZEL_ToolsWindow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QAbstractItemView;
class QButtonGroup;
class QFileIconProvider;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QComboBox;
class QListView;
class QModelIndex;
class QScrollArea;
class QSlider;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

// One of the user's desktop bookmarks: a local folder and its label.
struct TExplorerBookmark {
    QString Label;
    QString Folder;
    bool operator==(const TExplorerBookmark&) const = default;
};

// The local folders of a bookmarks file's text (one "URI [label]" a line;
// only existing local folders given as file: URIs count, each once).
QList<TExplorerBookmark> ParseDesktopBookmarks(const QByteArray& Text);
// The user's desktop bookmarks: the bookmarks file of the desktop's
// settings folder (gtk-3.0/bookmarks below the XDG settings folder), then the
// XDG user folders (desktop, documents, downloads, music, pictures, videos)
// that exist and are not the home folder. Files are only read.
QList<TExplorerBookmark> DesktopBookmarks();

// Set until the first explorer has finished its initialisation in this run.
extern bool ExplorerNeedsInitialization;

class TFormExplorer : public TFormZELToolsWindow {
    Q_OBJECT

public:
    explicit TFormExplorer(QWidget* AOwner = nullptr);
    ~TFormExplorer() override;

    // Shows aLocation with the next idle pass: a folder given with a trailing
    // separator is opened, anything else is selected in its folder.
    void OpenLocation(const QString& aLocation);
    // The second stage of creation (restores the view, fills the trees and
    // the favourites folder); runs once per program run.
    void FinishInitialization();
    bool Initialized() const { return FInitialized; }

    // Hooks of the main window around project changes; nothing to do here.
    void BeginUpdate() {}
    void EndUpdate() {}
    void WindowsColorsChanged() {}

    void FormWillBeClosed() override;
    void IdleAction(QObject* Sender, int64_t IdleTime) override;

    // The folder the view shows (empty before the first one) and the full
    // names of the selected items.
    QString CurrentFolder() const;
    QStringList SelectedFiles() const;
    // The view in use (thumbnails, icons and list share one; details the other).
    QAbstractItemView* ActiveView() const;
    QFileSystemModel* ShellModel() const { return FModel; }
    // Lower-case extensions that pass the filter, and the filter text.
    const QStringList& ActiveFilterStringList() const { return FActiveFilterStringList; }
    const QString& ActiveFilterList() const { return FActiveFilterList; }
    float FolderTreeDirectoryHeightFactor() const { return FolderTree_Directory_HeightFactor; }

    QString PathForFavorites;
    QString PathForFavorites_ZELShows;
    QString PathForFavorites_UserShows;
    QString PathForFavorites_ZELMacros;
    QString PathForFavorites_UserMacros;
    QString PathForFavorites_UserImages;
    QString PathForFavorites_UserSounds;
    QString PathForFavorites_UserTools;

    QScrollArea* ScrollBox = nullptr;
    QWidget* Panel_Main = nullptr;
    QLineEdit* PathBar = nullptr;
    QComboBox* HistoryPane = nullptr;
    QToolBar* ToolBar_History = nullptr;
    QAction* Action_HistoryBack = nullptr;
    QAction* Action_HistoryForward = nullptr;
    QSplitter* Splitter_Left = nullptr;
    QWidget* Panel_Left = nullptr;
    QTabWidget* PageControl_Left = nullptr;
    QSplitter* Splitter_Favorites = nullptr;
    QTreeWidget* ShellTree_Favorites = nullptr;
    QLabel* Label_Location = nullptr;
    QTreeWidget* ShellTree_Location = nullptr;
    QTreeWidget* VirtualStringTree_Filter = nullptr;
    QSlider* TrackBar_ThumbSpacingX = nullptr;
    QSlider* TrackBar_ThumbSpacingY = nullptr;
    QSlider* TrackBar_ThumbInfoHeight = nullptr;
    QSlider* TrackBar_ThumbSize = nullptr;
    QToolButton* SpeedButton_ShowFolders = nullptr;
    QToolButton* SpeedButton_ShowAllFiles = nullptr;
    QToolButton* SpeedButton_ShowTabs = nullptr;
    QToolButton* SpeedButton_Viewstyle_Thumbnails = nullptr;
    QToolButton* SpeedButton_Viewstyle_Report = nullptr;
    QToolButton* SpeedButton_Viewstyle_List = nullptr;
    QToolButton* SpeedButton_Viewstyle_Icons = nullptr;
    QToolButton* SpeedButton_Viewstyle_Preview = nullptr;
    QLineEdit* SearchEdit = nullptr;
    QSplitter* Splitter_Preview = nullptr;
    QStackedWidget* ShellViews = nullptr;
    QListView* ShellListView = nullptr;
    QTreeView* ShellReportView = nullptr;
    QLabel* PreviewPane = nullptr;
    QLabel* StatusBar_Count = nullptr;
    QLabel* StatusBar_Name = nullptr;

protected:
    void FormCreate(QObject* Sender) override;
    void showEvent(QShowEvent* Event) override;

private:
    void BuildControls();
    void CheckForInstalledShows();
    bool AddToFavorites(const QString& Item, const QString& DestinationFolder = QString());
    void BuildFilterTree();
    void SetFilterChecks(const QString& Ending, bool Checked);
    void UpdateFilterlist();
    void FillFavoritesTree();
    void FillLocationTree();
    void FillLocationChildren(QTreeWidgetItem* Item);
    void ShowFolder(const QString& Folder);
    void EnableSorting();  // the report view sorts by name once a folder is shown
    void SelectNextFile();
    void ApplyViewStyle();
    void AdjustIconSizeSettings();
    void UpdatePreview();
    void UpdateStatus();
    void KeepLeftPanelInLine();
    void ViewActivated(const QModelIndex& Index);
    void FavoritesClicked(QTreeWidgetItem* Item);
    void LocationChanged(QTreeWidgetItem* Item);
    void FilterItemChanged(QTreeWidgetItem* Item, int Column);
    void Log(const QString& Text) const;

    QFileSystemModel* FModel = nullptr;
    std::unique_ptr<QFileIconProvider> FIconProvider;
    QButtonGroup* FViewStyleGroup = nullptr;
    bool FInitialized = false;
    bool FInIdleAction = false;
    bool FFilterTreeChanging = false;
    int64_t NextIdleAction = 0;
    bool NeedsAdjustIconSizeSettings = false;
    bool NeedsUpdateFilterList = false;
    bool NeedsUpdateHistoryHints = true;
    QStringList FActiveFilterStringList;
    QString FActiveFilterList;
    float FolderTree_Directory_HeightFactor = 0.5f;
    QString NextDestination;
    QString NextFile;
    // The folder the view is to show; set on the model once the window is seen.
    QString FViewFolder;
};
