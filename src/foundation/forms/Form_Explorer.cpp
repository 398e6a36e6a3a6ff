/*
 * Builds and runs a file browser window: favourites, drive and filter lists on the left, a folder
 * view with preview on the right. Clicks, the path bar and the history just store a destination;
 * the next idle pass takes it, shows its folder and selects its file, now or once the folder model
 * has loaded it. Filter and slider changes likewise set flags that the idle pass works off. The
 * first idle pass also restores the stored settings, and closing writes them back under the same
 * keys. A hidden window remembers its folder and opens it when shown.
 */
#include "foundation/forms/Form_Explorer.h"

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ShellItems.h"
#include "platform/PlatformDrives.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <QScopeGuard>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

// Shared by the whole process, not kept per window: the first FinishInitialization run clears it,
// even when that run ended in an exception.
bool ExplorerNeedsInitialization = true;

namespace {

const QString kExplorerSection = QStringLiteral("Explorer_ToolWindow");
const QString kExplorerLogSource = QStringLiteral("ZEL Explorer");
constexpr int kExplorerMinPanelWidth = 425;
constexpr int kExplorerMinPanelHeight = 200;
constexpr int64_t kExplorerStatusIntervalMS = 250;
// Larger pictures are not decoded for the preview.
constexpr qint64 kExplorerPreviewMaxBytes = 32 * 1024 * 1024;
// A bookmarks file is a few lines; a larger one is not read.
constexpr qint64 kExplorerBookmarksMaxBytes = 1024 * 1024;
// Item data: the full name of a tree item; a location item's children read.
constexpr int kExplorerPathRole = Qt::UserRole;
// Set once the sub-folders of a location item were read, so that opening the item again does not
// add them twice.
constexpr int kExplorerFilledRole = Qt::UserRole + 1;
// The row's index in FileTypeTable. An index is checked against the table size before use, which a
// pointer would not allow.
constexpr int kExplorerTypeRole = Qt::UserRole + 2;

// The folder model of the view: items are dragged out as copies or links,
// nothing is dropped into it and nothing in it is renamed or deleted.
class TExplorerShellModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;
    // Move is left out, so a drop target is not offered an action that would take the file away
    // from its folder.
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::LinkAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::IgnoreAction; }
};

// File icons of the desktop's theme; where the theme has none for a kind of
// file, the style's plain file or folder icon.
class TExplorerIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType Type) const override { return QFileIconProvider::icon(Type); }
    QIcon icon(const QFileInfo& Info) const override {
        QIcon shown = QFileIconProvider::icon(Info);
        if (shown.isNull()) shown = QFileIconProvider::icon(Info.isDir() ? Folder : File);
        return shown;
    }
};

// Name becomes the object name, and FinishInitialization and FormWillBeClosed build the settings
// key from it, such as SpeedButton_ShowTabs_Down. Renaming a button therefore loses its stored
// state.
QToolButton* explorerSpeedButton(const char* Name, const QString& Caption, const QString& Hint, QWidget* Parent) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setText(Caption);
    button->setToolTip(Hint);
    button->setCheckable(true);
    button->setAutoRaise(true);
    return button;
}

QSlider* explorerTrackBar(const char* Name, int Min, int Max, int Step, int Value, const QString& Hint,
                          QWidget* Parent) {
    auto* bar = new QSlider(Qt::Horizontal, Parent);
    bar->setObjectName(QString::fromLatin1(Name));
    // The range comes before the value because QSlider clamps a value to its current range, which
    // is 0 to 99 at first.
    bar->setRange(Min, Max);
    bar->setSingleStep(Step);
    bar->setPageStep(Step);
    bar->setTickInterval(Step);
    bar->setValue(Value);
    bar->setToolTip(Hint);
    return bar;
}

// The trailing slash carries meaning here: IdleAction takes a destination ending in a slash as a
// folder to open and one without as a file to select. /data/a becomes /data/a/, and / stays as it
// is.
QString explorerWithSlash(const QString& Folder) {
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

// cleanPath drops trailing and doubled slashes and resolves dot parts, so /Data//Shows/ and
// /data/shows count as the same folder.
bool explorerSameFolder(const QString& A, const QString& B) {
    return QDir::cleanPath(A).compare(QDir::cleanPath(B), Qt::CaseInsensitive) == 0;
}

// Wildcards of a search text are taken as plain letters.
QString explorerSearchWord(const QString& Text) {
    // The wildcard characters and the slash are removed, not escaped: " kick*[1] " gives kick1.
    // UpdateFilterlist can then put the word between its own wildcards without changing their
    // meaning.
    QString word = Text.trimmed();
    for (QChar c : {QLatin1Char('*'), QLatin1Char('?'), QLatin1Char('['), QLatin1Char(']'), QLatin1Char('/')})
        word.remove(c);
    return word;
}

}  // namespace

// ---------------------------------------------------------------------------
// Desktop bookmarks
// ---------------------------------------------------------------------------

QList<TExplorerBookmark> ParseDesktopBookmarks(const QByteArray& Text) {
    QList<TExplorerBookmark> marks;
    for (const QByteArray& rawLine : Text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty()) continue;
        // Spaces inside the URL are written as %20, so the first real space ends it and the rest
        // is the label: a URL path /data/My%20Songs followed by a space and Songs gives the folder
        // /data/My Songs, labelled Songs. Blank, malformed, remote and missing entries are passed
        // over.
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QUrl url(space < 0 ? line : line.left(space), QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile()) continue;
        const QString folder = QDir::cleanPath(url.toLocalFile());
        if (!QFileInfo(folder).isDir()) continue;
        // The label falls back to the last part of the path, and for the root folder, which has no
        // such part, to the path itself.
        QString label = space < 0 ? QString() : line.mid(space + 1).trimmed();
        if (label.isEmpty()) label = QFileInfo(folder).fileName();
        if (label.isEmpty()) label = folder;
        const bool known = std::any_of(marks.begin(), marks.end(),
                                       [&folder](const TExplorerBookmark& M) { return M.Folder == folder; });
        if (!known) marks.append({label, folder});
    }
    return marks;
}

// The user's own bookmarks come first, then the standard folders that are not among them yet, so a
// label chosen in the bookmarks file wins over the standard name.
QList<TExplorerBookmark> DesktopBookmarks() {
    QList<TExplorerBookmark> marks;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QFile file(config + QStringLiteral("/gtk-3.0/bookmarks"));
    if (file.exists()) {
        // The size is checked before the file is opened; the limit is passed to read again, so a
        // file that grows in between still yields at most that many bytes.
        if (file.size() > kExplorerBookmarksMaxBytes)
            GlobalApplicationHintText(QStringLiteral("Desktop bookmarks not read, file too large: ") + file.fileName(),
                                      true, kExplorerLogSource);
        else if (file.open(QIODevice::ReadOnly))
            marks = ParseDesktopBookmarks(file.read(kExplorerBookmarksMaxBytes));
    }
    const QString home = QDir::cleanPath(QDir::homePath());
    for (QStandardPaths::StandardLocation location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
          QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation}) {
        const QString folder = QDir::cleanPath(QStandardPaths::writableLocation(location));
        // A standard folder that is not set up can resolve to the home folder itself; it is
        // skipped, as are empty and missing ones.
        if (folder.isEmpty() || folder == home || !QFileInfo(folder).isDir()) continue;
        const bool known = std::any_of(marks.begin(), marks.end(),
                                       [&folder](const TExplorerBookmark& M) { return M.Folder == folder; });
        if (!known) marks.append({QStandardPaths::displayName(location), folder});
    }
    return marks;
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

TFormExplorer::TFormExplorer(QWidget* AOwner) : TFormZELToolsWindow(AOwner) {
    setObjectName(QStringLiteral("FormExplorer"));
    setWindowTitle(QStringLiteral("ZEL-Explorer"));
    BuildControls();
    ensurePolished();
}

TFormExplorer::~TFormExplorer() {
    // The model goes first: its file-information thread asks the icon provider.
    delete FModel;
    FModel = nullptr;
}

// Creates the widgets top to bottom, then the connections at the end. The initial values are set
// before a handler is connected, so building triggers no filter update and no view change. Stored
// settings are applied later, in FinishInitialization.
void TFormExplorer::BuildControls() {
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    Panel_Main = new QWidget;
    Panel_Main->setObjectName(QStringLiteral("Panel_Main"));
    Panel_Main->setMinimumSize(kExplorerMinPanelWidth, kExplorerMinPanelHeight);
    ScrollBox->setWidget(Panel_Main);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ScrollBox);

    // Top bar: path bar, history, the history tool bar.
    auto* top = new QWidget(Panel_Main);
    PathBar = new QLineEdit(top);
    PathBar->setObjectName(QStringLiteral("PathBar"));
    PathBar->setToolTip(QStringLiteral("Location"));
    HistoryPane = new QComboBox(top);
    HistoryPane->setObjectName(QStringLiteral("HistoryPane"));
    HistoryPane->setMinimumContentsLength(12);
    HistoryPane->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ToolBar_History = new QToolBar(top);
    Action_HistoryBack = ToolBar_History->addAction(QStringLiteral("<--"));
    Action_HistoryBack->setToolTip(QStringLiteral("Hirtory list: Goto previous location"));
    Action_HistoryBack->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    Action_HistoryForward = ToolBar_History->addAction(QStringLiteral("-->"));
    Action_HistoryForward->setToolTip(QStringLiteral("Hirtory list: Goto next location"));
    Action_HistoryForward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    ToolBar_History->hide();
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(2, 2, 2, 2);
    topLayout->addWidget(PathBar, 3);
    topLayout->addWidget(HistoryPane, 1);
    topLayout->addWidget(ToolBar_History);

    // Left: favourites and locations, filter, view style.
    Splitter_Left = new QSplitter(Qt::Horizontal, Panel_Main);
    Splitter_Left->setObjectName(QStringLiteral("Splitter_Left"));
    Panel_Left = new QWidget(Splitter_Left);
    Panel_Left->setObjectName(QStringLiteral("Panel_Left"));
    PageControl_Left = new QTabWidget(Panel_Left);
    PageControl_Left->setObjectName(QStringLiteral("PageControl_Left"));
    auto* leftLayout = new QVBoxLayout(Panel_Left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(PageControl_Left);

    Splitter_Favorites = new QSplitter(Qt::Vertical);
    Splitter_Favorites->setObjectName(QStringLiteral("Splitter_Favorites"));
    ShellTree_Favorites = new QTreeWidget(Splitter_Favorites);
    ShellTree_Favorites->setObjectName(QStringLiteral("ShellTree_Favorites"));
    ShellTree_Favorites->setHeaderHidden(true);
    auto* locationPanel = new QWidget(Splitter_Favorites);
    Label_Location = new QLabel(QStringLiteral("Location:"), locationPanel);
    Label_Location->setIndent(8);
    ShellTree_Location = new QTreeWidget(locationPanel);
    ShellTree_Location->setObjectName(QStringLiteral("ShellTree_Location"));
    ShellTree_Location->setHeaderHidden(true);
    auto* locationLayout = new QVBoxLayout(locationPanel);
    locationLayout->setContentsMargins(0, 0, 0, 0);
    locationLayout->setSpacing(0);
    locationLayout->addWidget(Label_Location);
    locationLayout->addWidget(ShellTree_Location, 1);
    PageControl_Left->addTab(Splitter_Favorites, QStringLiteral("Favorites"));

    VirtualStringTree_Filter = new QTreeWidget;
    VirtualStringTree_Filter->setObjectName(QStringLiteral("VirtualStringTree_Filter"));
    VirtualStringTree_Filter->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Ending"),
                                               QStringLiteral("Linked to"), QStringLiteral("Content")});
    PageControl_Left->addTab(VirtualStringTree_Filter, QStringLiteral("Filter"));

    auto* styleSheet = new QWidget;
    TrackBar_ThumbSpacingX = explorerTrackBar("TrackBar_ThumbSpacingX", 0, 100, 10, 20, QString(), styleSheet);
    TrackBar_ThumbSpacingY = explorerTrackBar("TrackBar_ThumbSpacingY", 0, 100, 10, 20, QString(), styleSheet);
    TrackBar_ThumbInfoHeight = explorerTrackBar("TrackBar_ThumbInfoHeight", 1, 3, 1, 3, QString(), styleSheet);
    auto* infoHeightLabel = new QLabel(QStringLiteral("Height of info-area"), styleSheet);
    auto* styleLayout = new QVBoxLayout(styleSheet);
    styleLayout->addWidget(new QLabel(QStringLiteral("Thumbnail spacing X"), styleSheet));
    styleLayout->addWidget(TrackBar_ThumbSpacingX);
    styleLayout->addWidget(new QLabel(QStringLiteral("Thumbnail spacing Y"), styleSheet));
    styleLayout->addWidget(TrackBar_ThumbSpacingY);
    styleLayout->addWidget(infoHeightLabel);
    styleLayout->addWidget(TrackBar_ThumbInfoHeight);
    styleLayout->addStretch(1);
    // The slider is hidden but not without effect: its value still enters the tile height in
    // AdjustIconSizeSettings and is stored with the other settings.
    infoHeightLabel->hide();
    TrackBar_ThumbInfoHeight->hide();
    PageControl_Left->addTab(styleSheet, QStringLiteral("Viewstyle"));

    // Right: view settings, view and preview, status bar.
    auto* right = new QWidget(Splitter_Left);
    auto* settings = new QWidget(right);
    TrackBar_ThumbSize =
        explorerTrackBar("TrackBar_ThumbSize", 16, 256, 16, 64, QStringLiteral("Adjust thumbnail-size"), settings);
    TrackBar_ThumbSize->setMaximumWidth(120);
    SpeedButton_ShowFolders = explorerSpeedButton("SpeedButton_ShowFolders", QStringLiteral("Folders"),
                                                  QStringLiteral("If pressed, folders are displayed"), settings);
    SpeedButton_ShowFolders->setChecked(true);
    SpeedButton_ShowAllFiles = explorerSpeedButton(
        "SpeedButton_ShowAllFiles", QStringLiteral("All"),
        QStringLiteral(
            "If pressed, all files in current location are shown, not only those checked in the filter list"),
        settings);
    SpeedButton_ShowTabs = explorerSpeedButton(
        "SpeedButton_ShowTabs", QStringLiteral("<--"),
        QStringLiteral("Show or Hide tabs containing Location, History and Filter sheets"), settings);
    SpeedButton_Viewstyle_Thumbnails = explorerSpeedButton("SpeedButton_Viewstyle_Thumbnails", QStringLiteral("T"),
                                                           QStringLiteral("Thumbnails"), settings);
    SpeedButton_Viewstyle_Report = explorerSpeedButton("SpeedButton_Viewstyle_Report", QStringLiteral("R"),
                                                       QStringLiteral("All file-infos"), settings);
    SpeedButton_Viewstyle_List =
        explorerSpeedButton("SpeedButton_Viewstyle_List", QStringLiteral("L"), QStringLiteral("List"), settings);
    SpeedButton_Viewstyle_Icons =
        explorerSpeedButton("SpeedButton_Viewstyle_Icons", QStringLiteral("I"), QStringLiteral("Icons"), settings);
    SpeedButton_Viewstyle_Preview = explorerSpeedButton("SpeedButton_Viewstyle_Preview", QStringLiteral("P"),
                                                        QStringLiteral("Show Preview area"), settings);
    SpeedButton_Viewstyle_Preview->setChecked(true);
    // Thumbnails, Report, List and Icons exclude each other. The preview button stays out of the
    // group, as the preview can go with each of them.
    FViewStyleGroup = new QButtonGroup(this);
    FViewStyleGroup->setExclusive(true);
    for (QToolButton* b : {SpeedButton_Viewstyle_Thumbnails, SpeedButton_Viewstyle_Report, SpeedButton_Viewstyle_List,
                           SpeedButton_Viewstyle_Icons})
        FViewStyleGroup->addButton(b);
    SpeedButton_Viewstyle_Thumbnails->setChecked(true);
    SearchEdit = new QLineEdit(settings);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setPlaceholderText(QStringLiteral("Search"));
    SearchEdit->setClearButtonEnabled(true);
    auto* settingsLayout = new QHBoxLayout(settings);
    settingsLayout->setContentsMargins(2, 0, 2, 0);
    settingsLayout->setSpacing(2);
    settingsLayout->addWidget(TrackBar_ThumbSize);
    for (QToolButton* b : {SpeedButton_ShowFolders, SpeedButton_ShowAllFiles, SpeedButton_ShowTabs,
                           SpeedButton_Viewstyle_Thumbnails, SpeedButton_Viewstyle_Report, SpeedButton_Viewstyle_List,
                           SpeedButton_Viewstyle_Icons, SpeedButton_Viewstyle_Preview})
        settingsLayout->addWidget(b);
    settingsLayout->addWidget(SearchEdit, 1);

    FModel = new TExplorerShellModel(this);
    // setIconProvider takes no ownership, so the form holds the provider itself. Members are
    // destroyed before the base class deletes child objects, which is why the destructor deletes
    // the model by hand first.
    FIconProvider = std::make_unique<TExplorerIconProvider>();
    FModel->setIconProvider(FIconProvider.get());
    FModel->setReadOnly(true);
    // Files that do not match the filter disappear from the view; with true they would stay,
    // greyed out.
    FModel->setNameFilterDisables(false);
    FModel->setOption(QFileSystemModel::DontResolveSymlinks, false);
    Splitter_Preview = new QSplitter(Qt::Horizontal, right);
    ShellViews = new QStackedWidget(Splitter_Preview);
    ShellListView = new QListView(ShellViews);
    ShellListView->setObjectName(QStringLiteral("ShellListView"));
    ShellReportView = new QTreeView(ShellViews);
    ShellReportView->setObjectName(QStringLiteral("ShellReportView"));
    // Together these two lines make the tree view a flat table: no expanders, and folders open
    // through ViewActivated as the new root.
    ShellReportView->setRootIsDecorated(false);
    ShellReportView->setItemsExpandable(false);
    // The model keeps its folders sorted by name on its own; the report view
    // turns its sorting on when the first folder is shown (EnableSorting), as
    // a sort before that makes the model resolve and stat its default folder.
    ShellListView->setModel(FModel);
    ShellReportView->setModel(FModel);
    // Both views share one selection, so switching the view keeps it, and SelectedFiles and the
    // preview need to look at one selection model. This needs both views on the same model and
    // must follow the two setModel calls, since setModel gives a view a fresh selection model.
    ShellReportView->setSelectionModel(ShellListView->selectionModel());
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(ShellListView), static_cast<QAbstractItemView*>(ShellReportView)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setDragEnabled(true);
        view->setDragDropMode(QAbstractItemView::DragOnly);
        view->setDefaultDropAction(Qt::CopyAction);
        connect(view, &QAbstractItemView::activated, this, &TFormExplorer::ViewActivated);
        ShellViews->addWidget(view);
    }
    ShellListView->setUniformItemSizes(true);
    ShellListView->setResizeMode(QListView::Adjust);
    ShellListView->setWordWrap(true);
    PreviewPane = new QLabel(Splitter_Preview);
    PreviewPane->setObjectName(QStringLiteral("PreviewPane"));
    PreviewPane->setAlignment(Qt::AlignCenter);
    PreviewPane->setWordWrap(true);
    PreviewPane->setMinimumWidth(80);
    Splitter_Preview->setStretchFactor(0, 3);
    Splitter_Preview->setStretchFactor(1, 1);

    auto* status = new QWidget(right);
    StatusBar_Count = new QLabel(status);
    StatusBar_Count->setObjectName(QStringLiteral("StatusBar_Count"));
    StatusBar_Count->setFrameShape(QFrame::StyledPanel);
    StatusBar_Name = new QLabel(QStringLiteral("nothing selected..."), status);
    StatusBar_Name->setObjectName(QStringLiteral("StatusBar_Name"));
    StatusBar_Name->setFrameShape(QFrame::StyledPanel);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(1);
    statusLayout->addWidget(StatusBar_Count);
    statusLayout->addWidget(StatusBar_Name, 1);

    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(1);
    rightLayout->addWidget(settings);
    rightLayout->addWidget(Splitter_Preview, 1);
    rightLayout->addWidget(status);
    Splitter_Left->setStretchFactor(0, 0);
    Splitter_Left->setStretchFactor(1, 1);

    auto* mainLayout = new QVBoxLayout(Panel_Main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(1);
    mainLayout->addWidget(top);
    mainLayout->addWidget(Splitter_Left, 1);

    // Handlers.
    connect(PathBar, &QLineEdit::returnPressed, this, [this] {
        // A folder is passed on with a slash, a file without, which makes IdleAction open the
        // file's folder and select it. An unknown path is logged and the view stays where it is.
        const QString path = PathBar->text().trimmed();
        const QFileInfo info(path);
        if (info.isDir())
            OpenLocation(explorerWithSlash(info.absoluteFilePath()));
        else if (info.exists())
            OpenLocation(info.absoluteFilePath());
        else
            Log(QStringLiteral("Location not found: ") + path);
    });
    // activated is sent for a choice by the user, not for setCurrentIndex, so ShowFolder can
    // update this box without starting another change of folder.
    connect(HistoryPane, &QComboBox::activated, this,
            [this](int Index) { OpenLocation(explorerWithSlash(HistoryPane->itemText(Index))); });
    connect(ShellTree_Favorites, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* Item) { FavoritesClicked(Item); });
    connect(ShellTree_Location, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* Item) { LocationChanged(Item); });
    // Sub-folders are read when an item is first opened, which spares reading whole drives at the
    // start.
    connect(ShellTree_Location, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* Item) { FillLocationChildren(Item); });
    connect(VirtualStringTree_Filter, &QTreeWidget::itemChanged, this, &TFormExplorer::FilterItemChanged);
    // These handlers set a flag and leave the work to IdleAction, so fast typing or a dragged
    // slider leads to one update per idle pass.
    for (QToolButton* b : {SpeedButton_ShowFolders, SpeedButton_ShowAllFiles})
        connect(b, &QToolButton::toggled, this, [this] { NeedsUpdateFilterList = true; });
    connect(SearchEdit, &QLineEdit::textChanged, this, [this] { NeedsUpdateFilterList = true; });
    for (QSlider* bar : {TrackBar_ThumbSize, TrackBar_ThumbSpacingX, TrackBar_ThumbSpacingY, TrackBar_ThumbInfoHeight})
        connect(bar, &QSlider::valueChanged, this, [this] { NeedsAdjustIconSizeSettings = true; });
    // Switching styles toggles two buttons, the old one off and the new one on; acting on the one
    // going down applies the style once.
    connect(FViewStyleGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool Down) {
        if (Down) ApplyViewStyle();
    });
    connect(SpeedButton_Viewstyle_Preview, &QToolButton::toggled, this, [this] { ApplyViewStyle(); });
    connect(ShellListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdatePreview(); });
    // The model reads folders in a background thread, so a file wanted by NextFile may not be
    // known when the folder is first shown. This signal is the moment to try again; folders other
    // than the shown one are ignored.
    connect(FModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& Path) {
        if (explorerSameFolder(Path, FViewFolder)) SelectNextFile();
    });
}

void TFormExplorer::FormCreate(QObject* Sender) {
    Log(QStringLiteral("Creating Explorer..."));
    TFormZELToolsWindow::FormCreate(Sender);
    FInitialized = false;
    NextIdleAction = 0;
    NeedsAdjustIconSizeSettings = false;
    NeedsUpdateFilterList = false;
    NeedsUpdateHistoryHints = true;
    FActiveFilterStringList.clear();
    // Stored switches replace the defaults in the table before BuildFilterTree reads it. The key
    // is the extension, so rows with the same extension share one stored value; groups and rows
    // without an extension have nothing stored.
    for (TFileTypeDescr& type : FileTypeTable)
        if (!type.Attributes.Contains(ftaIsContainer) && !type.Ending.isEmpty())
            type.InExplorerFilterlist = GlobalIni_ReadBool(kExplorerSection, type.Ending, type.InExplorerFilterlist);
    Log(QStringLiteral("Creating Explorer OK"));
}

// ---------------------------------------------------------------------------
// Initialisation
// ---------------------------------------------------------------------------

void TFormExplorer::FinishInitialization() {
    // Called on each idle pass that gets this far, so this early way out is the normal case after
    // the first run.
    if (!ExplorerNeedsInitialization) {
        FInitialized = true;
        return;
    }
    // Also runs after an exception: a failed setup is logged once and not tried again on each idle
    // pass.
    const auto done = [this] {
        ExplorerNeedsInitialization = false;
        FInitialized = true;
    };
    try {
        Log(QStringLiteral("Initializing Explorer..."));
        // Needed before BuildFilterTree, which fills two of its columns from this manager when it
        // exists.
        CreateGlobalRegistryManager();
        // The button's present state is the default, so a missing key leaves it as BuildControls
        // set it.
        const auto readDown = [](QToolButton* Button) {
            Button->setChecked(GlobalIni_ReadBool(kExplorerSection, Button->objectName() + QStringLiteral("_Down"),
                                                  Button->isChecked()));
        };
        readDown(SpeedButton_ShowAllFiles);
        readDown(SpeedButton_ShowFolders);
        BuildFilterTree();
        UpdateFilterlist();

        PageControl_Left->setTabText(0, QStringLiteral("Favorites"));
        // At least 10 pixels stay for the panel. With a stored 200 in a 900 pixel splitter the
        // sizes are 200 and 700; the max keeps the right side above zero when the stored width
        // exceeds the window.
        const int leftWidth = std::max(
            10, GlobalIni_ReadInteger(kExplorerSection, QStringLiteral("Panel_Left_Width"), Panel_Left->width()));
        Splitter_Left->setSizes({leftWidth, std::max(1, Splitter_Left->width() - leftWidth)});
        // There are three tabs, so a stored index is held between 0 and 2; a stored 7 opens the
        // last one.
        PageControl_Left->setCurrentIndex(
            std::clamp(GlobalIni_ReadInteger(kExplorerSection, QStringLiteral("PageControl_Left_ActivePageIndex"),
                                             PageControl_Left->currentIndex()),
                       0, PageControl_Left->count() - 1));
        readDown(SpeedButton_ShowTabs);
        const int half = std::max(1, height() / 2);
        Splitter_Favorites->setSizes({half, half});
        FolderTree_Directory_HeightFactor =
            float(std::clamp(GlobalIni_ReadFloat(kExplorerSection, QStringLiteral("FolderTree_Directory_HeightFactor"),
                                                 double(FolderTree_Directory_HeightFactor)),
                             0.0, 1.0));
        // Despite the key's name this is the height of the favourites tree above the locations:
        // FormWillBeClosed stores the first size of this vertical splitter under it.
        const int favoritesHeight = GlobalIni_ReadInteger(kExplorerSection, QStringLiteral("PreviewArea_Width"), half);
        Splitter_Favorites->setSizes({std::max(0, favoritesHeight), std::max(1, height() - favoritesHeight)});
        // In an exclusive group a pressed button ignores setChecked(false), so the stored style
        // takes over when its own button is set to true and releases the others. If none is stored
        // as pressed, the current one stays.
        for (QToolButton* b : {SpeedButton_Viewstyle_Report, SpeedButton_Viewstyle_Thumbnails,
                               SpeedButton_Viewstyle_Icons, SpeedButton_Viewstyle_List, SpeedButton_Viewstyle_Preview})
            readDown(b);
        // Stored values outside a slider's range are clamped by the slider, so the icon size stays
        // between 16 and 256.
        TrackBar_ThumbSize->setValue(
            GlobalIni_ReadInteger(kExplorerSection, QStringLiteral("Thumb_Size"), TrackBar_ThumbSize->value()));
        TrackBar_ThumbSpacingX->setValue(GlobalIni_ReadInteger(kExplorerSection, QStringLiteral("Thumb_Spacing_X"),
                                                               TrackBar_ThumbSpacingX->value()));
        TrackBar_ThumbSpacingY->setValue(GlobalIni_ReadInteger(kExplorerSection, QStringLiteral("Thumb_Spacing_Y"),
                                                               TrackBar_ThumbSpacingY->value()));
        TrackBar_ThumbInfoHeight->setValue(GlobalIni_ReadInteger(kExplorerSection, QStringLiteral("ThumbInfoHeight"),
                                                                 TrackBar_ThumbInfoHeight->value()));
        // Called directly because buttons and sliders send no signal when the stored values equal
        // the present ones.
        ApplyViewStyle();
        AdjustIconSizeSettings();

        PathForFavorites = Path_SettingsRoot.isEmpty() ? QString() : Path_SettingsRoot + QStringLiteral("Favorites/");
        // The ZEL and User variants name the same folder, both for projects and for macros.
        PathForFavorites_ZELShows = PathForFavorites + QStringLiteral("Projects/");
        PathForFavorites_UserShows = PathForFavorites + QStringLiteral("Projects/");
        PathForFavorites_ZELMacros = PathForFavorites + QStringLiteral("Macros/");
        PathForFavorites_UserMacros = PathForFavorites + QStringLiteral("Macros/");
        PathForFavorites_UserImages = PathForFavorites + QStringLiteral("Images/");
        PathForFavorites_UserSounds = PathForFavorites + QStringLiteral("Sounds/");
        PathForFavorites_UserTools = PathForFavorites + QStringLiteral("Tools/");
        // Without the settings folder there is no favourites folder: no
        // links are made anywhere else.
        if (PathForFavorites.isEmpty()) {
            Log(QStringLiteral("No settings folder, no favorites"));
        } else {
            Log(QStringLiteral("Scanning for installed projects..."));
            CheckForInstalledShows();
            Log(QStringLiteral("Settings Favorites base-path..."));
            FillFavoritesTree();
        }
        FillLocationTree();

        // Restoring has its own try blocks, so a failure with the favourite does not keep the
        // location or the history from being set up.
        try {
            const QString favorite =
                GlobalIni_ReadString(kExplorerSection, QStringLiteral("ActualFavorite"), PathForFavorites_UserShows);
            if (QFileInfo(favorite).isDir()) {
                Log(QStringLiteral("Restoring Favorites [") + favorite + QStringLiteral("]..."));
                // Marks the favourite without opening it: FavoritesClicked is tied to itemClicked,
                // which setCurrentItem does not send.
                for (QTreeWidgetItemIterator it(ShellTree_Favorites); *it; ++it)
                    if (explorerSameFolder((*it)->data(0, kExplorerPathRole).toString(), favorite)) {
                        ShellTree_Favorites->setCurrentItem(*it);
                        break;
                    }
            }
        } catch (const std::exception& e) {
            Log(QStringLiteral("Exception restoring Favorites: ") + QString::fromLocal8Bit(e.what()));
        }
        try {
            const QString location =
                GlobalIni_ReadString(kExplorerSection, QStringLiteral("ActualLocation"), PathForFavorites_UserShows);
            if (QFileInfo(location).isDir()) {
                Log(QStringLiteral("Restoring Location [") + location + QStringLiteral("]..."));
                // ShowFolder is called directly instead of through OpenLocation. In a hidden
                // window it just remembers the folder, and showEvent opens it later.
                ShowFolder(location);
            }
        } catch (const std::exception& e) {
            Log(QStringLiteral("Exception restoring location: ") + QString::fromLocal8Bit(e.what()));
        }
        // ShowFolder has just entered the restored folder, so clearing here starts the session
        // with an empty list.
        HistoryPane->clear();
        Log(QStringLiteral("Restoring history..."));
        NeedsUpdateHistoryHints = true;
        Log(QStringLiteral("Initializing Explorer OK"));
    } catch (const std::exception& e) {
        Log(QStringLiteral("Initializing Explorer exception: ") + QString::fromLocal8Bit(e.what()));
    }
    done();
}

// Puts a link to Item into DestinationFolder, or into the favourites folder itself when that is
// empty. Failures end in false and, for a wrong folder or a standard exception, a log line, so
// callers can ignore the result.
bool TFormExplorer::AddToFavorites(const QString& Item, const QString& DestinationFolder) {
    try {
        if (PathForFavorites.isEmpty()) return false;
        const QString destination = DestinationFolder.isEmpty() ? PathForFavorites : DestinationFolder;
        // Links go into the favourites folder only.
        const QString root = explorerWithSlash(QDir::cleanPath(PathForFavorites));
        // Both sides end in a slash before the comparison: without it /set/Favorites2 would pass
        // as lying below /set/Favorites. cleanPath resolves .. parts first, so /set/Favorites/../x
        // is refused as well.
        if (!explorerWithSlash(QDir::cleanPath(destination)).startsWith(root)) {
            Log(QStringLiteral("TFormExplorer.AddToFavorites: not below the favourites folder: ") + destination);
            return false;
        }
        if (Item.isEmpty()) return false;
        const std::unique_ptr<TNamespace> item = TNamespace::CreateFromFileName(Item);
        return item && item->AddLinkTo(destination);
    } catch (const std::exception& e) {
        Log(QStringLiteral("TFormExplorer.AddToFavorites exception: ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void TFormExplorer::CheckForInstalledShows() {
    // The target folders must exist before links are put into them. mkpath also creates missing
    // parents, the favourites folder among them.
    for (const QString& folder : {PathForFavorites_UserShows, PathForFavorites_UserMacros, PathForFavorites_UserImages,
                                  PathForFavorites_UserSounds, PathForFavorites_UserTools, PathForFavorites_ZELShows})
        if (!QFileInfo(folder).isDir()) QDir().mkpath(folder);
    // Gives an empty path for a special folder that is missing or offline; AddToFavorites refuses
    // an empty item, so no link is made.
    const auto special = [](int Folder) {
        const std::unique_ptr<TNamespace> item = TNamespace::CreateFromSpecialNameSpace(Folder);
        return item && !item->OffLine() ? item->NameForParsing() : QString();
    };
    AddToFavorites(Path_Projects, PathForFavorites_UserShows);
    AddToFavorites(Path_Macros, PathForFavorites_UserMacros);
    AddToFavorites(Path_MacrosClipboard, PathForFavorites_UserMacros);
    AddToFavorites(Path_Images, PathForFavorites_UserImages);
    AddToFavorites(special(CSIDL_MYPICTURES), PathForFavorites_UserImages);
    for (const QString& item : {Path_Screenshots, Path_Logs, Path_Configuration, Path_Export})
        AddToFavorites(item, QString());
    AddToFavorites(special(CSIDL_PERSONAL), QString());
    for (const QString& folder : {PathForFavorites, PathForFavorites_ZELMacros})
        if (!QFileInfo(folder).isDir()) QDir().mkpath(folder);
}

// ---------------------------------------------------------------------------
// Filter
// ---------------------------------------------------------------------------

void TFormExplorer::BuildFilterTree() {
    // Filling sets check states, and each one would otherwise send itemChanged to
    // FilterItemChanged.
    const QSignalBlocker block(VirtualStringTree_Filter);
    VirtualStringTree_Filter->clear();
    QMimeDatabase mimes;
    QTreeWidgetItem* previous = nullptr;
    QTreeWidgetItem* parent = nullptr;
    int level = 0;
    for (size_t i = 0; i < FileTypeTable.size(); ++i) {
        const TFileTypeDescr& type = FileTypeTable[i];
        // The table is flat; Treelevel gives the nesting. Levels 0, 1, 1, 0 make row 1 a child of
        // row 0, since the level rose and previous is row 0; row 2 keeps that parent; row 3 climbs
        // back to the top. Levels must rise one at a time, because the way back climbs one parent
        // per level.
        if (type.Treelevel > level && previous) {
            parent = previous;
            level = type.Treelevel;
        }
        while (type.Treelevel < level && parent) {
            parent = parent->parent();
            --level;
        }
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(VirtualStringTree_Filter);
        item->setData(0, kExplorerTypeRole, qulonglong(i));
        item->setText(0, type.Descr);
        item->setText(1, type.Ending);
        if (GlobalRegistryManager && !type.Ending.isEmpty()) {
            // The two columns are read right after the call for this type, so the call and the
            // reads belong together.
            GlobalRegistryManager->IsLinkedToApplication(type);
            item->setText(2, GlobalRegistryManager->IsLinkedToApplication_ReadStringValue);
            item->setText(3, GlobalRegistryManager->IsLinkedToApplication_ReadStringValue_OutReaded);
        }
        if (!type.Ending.isEmpty()) {
            // The file does not exist and need not: MatchExtension looks at the name alone.
            const QMimeType mime =
                mimes.mimeTypeForFile(QStringLiteral("dummy") + type.Ending, QMimeDatabase::MatchExtension);
            item->setIcon(0, QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName())));
        }
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        // With this flag Qt derives a group's box from its children and passes a click on the
        // group down to them.
        if (type.Attributes.Contains(ftaIsContainer)) flags |= Qt::ItemIsAutoTristate;
        item->setFlags(flags);
        item->setCheckState(
            0, !type.Attributes.Contains(ftaIsContainer) && type.InExplorerFilterlist ? Qt::Checked : Qt::Unchecked);
        previous = item;
    }
    // A group's box follows its members (all, some or none checked).
    for (QTreeWidgetItemIterator it(VirtualStringTree_Filter); *it; ++it)
        if ((*it)->childCount() > 0) (*it)->setData(0, Qt::CheckStateRole, (*it)->data(0, Qt::CheckStateRole));
    VirtualStringTree_Filter->expandAll();
    for (int c = 0; c < VirtualStringTree_Filter->columnCount(); ++c)
        VirtualStringTree_Filter->resizeColumnToContents(c);
}

// Changes the table first and then the rows. FilterItemChanged calls this with FFilterTreeChanging
// set, so the itemChanged signals of these rows come back to a handler that returns at once.
void TFormExplorer::SetFilterChecks(const QString& Ending, bool Checked) {
    // Every row of the same extension: they share the stored switch and the
    // view filters by extension.
    for (TFileTypeDescr& type : FileTypeTable)
        if (!type.Attributes.Contains(ftaIsContainer) && type.Ending.compare(Ending, Qt::CaseInsensitive) == 0)
            type.InExplorerFilterlist = Checked;
    for (QTreeWidgetItemIterator it(VirtualStringTree_Filter); *it; ++it) {
        const size_t index = size_t((*it)->data(0, kExplorerTypeRole).toULongLong());
        if (index >= FileTypeTable.size() || FileTypeTable[index].Attributes.Contains(ftaIsContainer)) continue;
        if (FileTypeTable[index].Ending.compare(Ending, Qt::CaseInsensitive) == 0 &&
            ((*it)->checkState(0) == Qt::Checked) != Checked)
            (*it)->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TFormExplorer::FilterItemChanged(QTreeWidgetItem* Item, int Column) {
    // Column 0 holds the check box. Changes caused by SetFilterChecks and changes in a hidden
    // window are not taken as user input.
    if (Column != 0 || FFilterTreeChanging || !isVisible() || !Item) return;
    FFilterTreeChanging = true;
    const auto release = qScopeGuard([this] { FFilterTreeChanging = false; });
    const size_t index = size_t(Item->data(0, kExplorerTypeRole).toULongLong());
    if (index >= FileTypeTable.size()) return;
    const TFileTypeDescr& type = FileTypeTable[index];
    // A click on a group needs no work here: Qt changes the children, and a changed child reports
    // its own change to this handler.
    if (type.Attributes.Contains(ftaIsContainer) || type.Ending.isEmpty()) return;
    SetFilterChecks(type.Ending, Item->checkState(0) == Qt::Checked);
    NeedsUpdateFilterList = true;
}

void TFormExplorer::UpdateFilterlist() {
    FActiveFilterList.clear();
    FActiveFilterStringList.clear();
    for (const TFileTypeDescr& type : FileTypeTable) {
        if (!type.InExplorerFilterlist || type.Ending.isEmpty() || type.Attributes.Contains(ftaIsContainer)) continue;
        // Lower case and the sorted search make an extension appear once. Table rows .WAV, .mp3
        // and .wav, all switched on, leave .mp3 and .wav in the sorted list, while the joined text
        // keeps table order: *.wav;*.mp3;
        const QString ending = type.Ending.toLower();
        const auto pos = std::lower_bound(FActiveFilterStringList.begin(), FActiveFilterStringList.end(), ending);
        if (pos != FActiveFilterStringList.end() && *pos == ending) continue;
        FActiveFilterStringList.insert(pos, ending);
        FActiveFilterList += QLatin1Char('*') + ending + QLatin1Char(';');
    }
    const QString word = explorerSearchWord(SearchEdit->text());
    // With the search word kick and the extension .wav the pattern is *kick*.wav; without a word
    // it is *.wav. When all files are shown, *kick* or * stands alone.
    const QString prefix = word.isEmpty() ? QStringLiteral("*") : QLatin1Char('*') + word + QLatin1Char('*');
    QStringList patterns;
    if (SpeedButton_ShowAllFiles->isChecked()) {
        patterns << prefix;
    } else {
        for (const QString& ending : std::as_const(FActiveFilterStringList)) patterns << prefix + ending;
        // No file passes: a name no file can have.
        if (patterns.isEmpty()) patterns << QStringLiteral("/");
    }
    FModel->setNameFilters(patterns);
    // QDir::AllDirs exempts folders from the name patterns, so they stay reachable while files are
    // filtered. With the button up, folders and links are both left out.
    FModel->setFilter(SpeedButton_ShowFolders->isChecked() ? QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot
                                                           : QDir::Files | QDir::NoSymLinks);
}

// ---------------------------------------------------------------------------
// Trees
// ---------------------------------------------------------------------------

void TFormExplorer::FillFavoritesTree() {
    ShellTree_Favorites->clear();
    if (PathForFavorites.isEmpty()) return;
    QFileIconProvider icons;
    const auto addEntries = [&icons](const QString& Folder, const std::function<QTreeWidgetItem*()>& Make) {
        // QDir::System keeps dangling links in the list; FavoritesClicked reports them when
        // clicked.
        const QFileInfoList entries = QDir(Folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                                 QDir::Name | QDir::DirsFirst | QDir::IgnoreCase);
        QList<QTreeWidgetItem*> made;
        for (const QFileInfo& entry : entries) {
            QTreeWidgetItem* item = Make();
            item->setText(0, entry.fileName());
            item->setData(0, kExplorerPathRole, entry.absoluteFilePath());
            item->setIcon(0, icons.icon(entry));
            made << item;
        }
        return made;
    };
    const QList<QTreeWidgetItem*> top =
        addEntries(PathForFavorites, [this] { return new QTreeWidgetItem(ShellTree_Favorites); });
    for (QTreeWidgetItem* item : top) {
        const QFileInfo info(item->data(0, kExplorerPathRole).toString());
        // Sub-folders of the favourites folder show their links; links are
        // not followed.
        if (info.isDir() && !info.isSymLink())
            addEntries(info.absoluteFilePath(), [item] { return new QTreeWidgetItem(item); });
    }
    const QList<TExplorerBookmark> marks = DesktopBookmarks();
    if (!marks.isEmpty()) {
        // The group has no path, so FavoritesClicked ignores a click on it.
        auto* group = new QTreeWidgetItem(ShellTree_Favorites, {QStringLiteral("Desktop bookmarks")});
        group->setIcon(0, icons.icon(QFileIconProvider::Desktop));
        for (const TExplorerBookmark& mark : marks) {
            auto* item = new QTreeWidgetItem(group, {mark.Label});
            item->setData(0, kExplorerPathRole, mark.Folder);
            item->setToolTip(0, mark.Folder);
            item->setIcon(0, icons.icon(QFileIconProvider::Folder));
        }
    }
    ShellTree_Favorites->expandToDepth(0);
}

void TFormExplorer::FillLocationTree() {
    ShellTree_Location->clear();
    QFileIconProvider icons;
    for (const TPlatformVolume& volume : PlatformMountedVolumes()) {
        auto* item = new QTreeWidgetItem(ShellTree_Location);
        // A volume named USB mounted at /media/usb reads "USB (/media/usb)"; a name that equals
        // the root, or is just a slash, would add nothing and is left out.
        item->setText(0, volume.Name == volume.Root || volume.Name == QLatin1String("/")
                             ? volume.Root
                             : volume.Name + QStringLiteral(" (") + volume.Root + QLatin1Char(')'));
        item->setData(0, kExplorerPathRole, volume.Root);
        item->setIcon(0, icons.icon(QFileIconProvider::Drive));
        // The item has no children yet. The forced expander lets the user open it, which makes
        // FillLocationChildren read them.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

void TFormExplorer::FillLocationChildren(QTreeWidgetItem* Item) {
    // The flag is set before reading, so an item is read one time; folders created afterwards do
    // not appear under it.
    if (!Item || Item->data(0, kExplorerFilledRole).toBool()) return;
    Item->setData(0, kExplorerFilledRole, true);
    QFileIconProvider icons;
    const QFileInfoList folders = QDir(Item->data(0, kExplorerPathRole).toString())
                                      .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& folder : folders) {
        auto* child = new QTreeWidgetItem(Item, {folder.fileName()});
        child->setData(0, kExplorerPathRole, folder.absoluteFilePath());
        child->setIcon(0, icons.icon(QFileIconProvider::Folder));
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    if (folders.isEmpty()) Item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TFormExplorer::FavoritesClicked(QTreeWidgetItem* Item) {
    if (!Item) return;
    const QString path = Item->data(0, kExplorerPathRole).toString();
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    // A link leads to its target; a dangling one leads nowhere.
    const QString destination = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    if (destination.isEmpty()) {
        Log(QStringLiteral("Favorite not found: ") + path);
        return;
    }
    const QFileInfo target(destination);
    if (target.isDir())
        OpenLocation(explorerWithSlash(destination));
    else if (target.exists())
        OpenLocation(destination);
}

void TFormExplorer::LocationChanged(QTreeWidgetItem* Item) {
    if (!Item) return;
    // Leaves one tree with a marked item. With no current favourite, FormWillBeClosed also keeps
    // the stored one.
    ShellTree_Favorites->clearSelection();
    ShellTree_Favorites->setCurrentItem(nullptr);
    const QString path = Item->data(0, kExplorerPathRole).toString();
    if (QFileInfo(path).isDir()) OpenLocation(explorerWithSlash(path));
}

// ---------------------------------------------------------------------------
// View
// ---------------------------------------------------------------------------

void TFormExplorer::OpenLocation(const QString& aLocation) { NextDestination = aLocation; }

QString TFormExplorer::CurrentFolder() const { return FViewFolder; }

QAbstractItemView* TFormExplorer::ActiveView() const {
    return ShellViews->currentWidget() == ShellReportView ? static_cast<QAbstractItemView*>(ShellReportView)
                                                          : static_cast<QAbstractItemView*>(ShellListView);
}

QStringList TFormExplorer::SelectedFiles() const {
    QStringList files;
    for (const QModelIndex& index : ShellListView->selectionModel()->selectedRows()) files << FModel->filePath(index);
    return files;
}

void TFormExplorer::ShowFolder(const QString& Folder) {
    FViewFolder = QDir::cleanPath(Folder);
    PathBar->setText(FViewFolder);
    // A new folder goes to the top; one already listed keeps its place.
    if (HistoryPane->findText(FViewFolder) < 0) HistoryPane->insertItem(0, FViewFolder);
    HistoryPane->setCurrentIndex(HistoryPane->findText(FViewFolder));
    NeedsUpdateHistoryHints = true;
    // A hidden window watches no folder; it opens the folder when shown.
    if (!isVisible()) return;
    // setRootPath starts loading and watching the folder and returns the index that both views
    // take as their root.
    const QModelIndex root = FModel->setRootPath(FViewFolder);
    ShellListView->setRootIndex(root);
    ShellReportView->setRootIndex(root);
    EnableSorting();
    // Works at once if the model already holds the folder; otherwise directoryLoaded or a later
    // idle pass tries again.
    SelectNextFile();
}

void TFormExplorer::EnableSorting() {
    if (ShellReportView->isSortingEnabled()) return;
    // The column and order are set first, as setSortingEnabled sorts immediately by the header's
    // indicator.
    ShellReportView->header()->setSortIndicator(0, Qt::AscendingOrder);
    ShellReportView->setSortingEnabled(true);
}

void TFormExplorer::SelectNextFile() {
    // NextFile stays set until the file is found, so this is called again and again and must be
    // cheap when there is nothing to select.
    if (NextFile.isEmpty() || FModel->rootPath().isEmpty()) return;
    const QModelIndex root = ShellListView->rootIndex();
    QModelIndex found = FModel->index(NextFile);
    // The model keeps folders visited before, so a hit outside the shown folder is discarded.
    if (found.isValid() && found.parent() != root) found = QModelIndex();
    // Second attempt without regard to case: a wanted Song.WAV finds song.wav.
    for (int row = 0; !found.isValid() && row < FModel->rowCount(root); ++row) {
        const QModelIndex candidate = FModel->index(row, 0, root);
        if (FModel->filePath(candidate).compare(NextFile, Qt::CaseInsensitive) == 0) found = candidate;
    }
    if (!found.isValid()) return;
    // Rows selects all columns of the file. SelectedFiles asks for selectedRows, which counts a
    // row when all its columns are selected.
    ShellListView->selectionModel()->setCurrentIndex(found,
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ActiveView()->scrollTo(found);
    // Cleared after a hit, so the user's next selection is not taken back by the idle pass.
    NextFile.clear();
}

void TFormExplorer::ViewActivated(const QModelIndex& Index) {
    // Folders are opened; files are only shown, never run.
    if (FModel->isDir(Index)) OpenLocation(explorerWithSlash(FModel->filePath(Index)));
}

// Brings the views in line with the pressed buttons. Thumbnails and Icons both use IconMode and
// differ in the sizes set by AdjustIconSizeSettings.
void TFormExplorer::ApplyViewStyle() {
    if (SpeedButton_Viewstyle_Report->isChecked()) {
        ShellViews->setCurrentWidget(ShellReportView);
    } else {
        ShellViews->setCurrentWidget(ShellListView);
        if (SpeedButton_Viewstyle_List->isChecked()) {
            ShellListView->setViewMode(QListView::ListMode);
            ShellListView->setFlow(QListView::TopToBottom);
            ShellListView->setWrapping(true);
        } else {
            ShellListView->setViewMode(QListView::IconMode);
        }
    }
    PreviewPane->setVisible(SpeedButton_Viewstyle_Preview->isChecked());
    PreviewPane->setEnabled(SpeedButton_Viewstyle_Preview->isChecked());
    AdjustIconSizeSettings();
}

void TFormExplorer::AdjustIconSizeSettings() {
    NeedsAdjustIconSizeSettings = false;
    ShellListView->setSpacing(0);
    if (SpeedButton_Viewstyle_List->isChecked()) {
        ShellListView->setIconSize(QSize(16, 16));
        // An empty size switches the fixed grid off, so items are laid out by their own size.
        ShellListView->setGridSize(QSize());
    } else if (SpeedButton_Viewstyle_Icons->isChecked()) {
        ShellListView->setIconSize(QSize(32, 32));
        ShellListView->setGridSize(QSize(96, 32 + 3 * fontMetrics().height()));
    } else {
        // Also reached in report style, where the list view is hidden. With size 64, spacings 20,
        // info height 3, a font height of 15 and an average character width of 7, a tile is 64 +
        // max(20, 84) = 148 wide and 64 + 20 + 45 = 129 high. The 12 characters keep room for the
        // name, so a small spacing X has no effect.
        const int size = TrackBar_ThumbSize->value();
        ShellListView->setIconSize(QSize(size, size));
        ShellListView->setGridSize(
            QSize(size + std::max(TrackBar_ThumbSpacingX->value(), fontMetrics().averageCharWidth() * 12),
                  size + TrackBar_ThumbSpacingY->value() + TrackBar_ThumbInfoHeight->value() * fontMetrics().height()));
    }
}

void TFormExplorer::UpdatePreview() {
    if (!PreviewPane->isVisible()) return;
    const QStringList files = SelectedFiles();
    PreviewPane->clear();
    if (files.isEmpty()) return;
    const QFileInfo info(files.first());
    if (info.isFile() && info.size() <= kExplorerPreviewMaxBytes) {
        QImageReader reader(info.absoluteFilePath());
        // Leaves a margin of 8 pixels in total; in a pane smaller than that the size turns
        // negative and isValid fails, so the text below is shown.
        const QSize available = PreviewPane->size() - QSize(8, 8);
        if (reader.canRead() && available.isValid()) {
            const QSize size = reader.size();
            // Scaling inside the reader can avoid holding the full picture where the format
            // supports it. A 4000 x 3000 picture in 200 x 200 comes out as 200 x 150; smaller
            // pictures are enlarged. Without a known size the picture is read as it is.
            if (size.isValid()) reader.setScaledSize(size.scaled(available, Qt::KeepAspectRatio));
            const QImage picture = reader.read();
            if (!picture.isNull()) {
                PreviewPane->setPixmap(QPixmap::fromImage(picture));
                return;
            }
        }
    }
    PreviewPane->setText(info.fileName() + QLatin1Char('\n') +
                         (info.isDir() ? QString() : QLocale().formattedDataSize(info.size()) + QLatin1Char('\n')) +
                         QLocale().toString(info.lastModified(), QLocale::ShortFormat));
}

void TFormExplorer::UpdateStatus() {
    const QStringList files = SelectedFiles();
    StatusBar_Count->setText(QString::number(files.size()));
    StatusBar_Count->setFixedWidth(fontMetrics().horizontalAdvance(windowTitle()) + 10);
    StatusBar_Name->setText(files.isEmpty() ? QStringLiteral("nothing selected...")
                                            : QFileInfo(files.first()).fileName());
    // From here on the buttons follow what the view shows, not the reverse. IconMode does not tell
    // thumbnails from icons, so in that mode a pressed Icons button is kept and otherwise
    // Thumbnails is pressed.
    const QWidget* view = ShellViews->currentWidget();
    SpeedButton_Viewstyle_Report->setChecked(view == ShellReportView);
    if (view == ShellListView) {
        if (ShellListView->viewMode() == QListView::ListMode)
            SpeedButton_Viewstyle_List->setChecked(true);
        else if (!SpeedButton_Viewstyle_Icons->isChecked())
            SpeedButton_Viewstyle_Thumbnails->setChecked(true);
    }
    // isVisible is false for a child of a hidden window, so calling this then would release the
    // preview button and hide the pane. IdleAction returns before this point when the window is
    // hidden.
    SpeedButton_Viewstyle_Preview->setChecked(PreviewPane->isVisible());
}

void TFormExplorer::KeepLeftPanelInLine() {
    // The button works in reverse: pressed means hidden tabs.
    const bool shown = !SpeedButton_ShowTabs->isChecked();
    if (shown) {
        if (!Panel_Left->isVisible()) Panel_Left->show();
        SpeedButton_ShowTabs->setText(QStringLiteral("<--"));
        QList<int> sizes = Splitter_Left->sizes();
        if (sizes.size() == 2) {
            const int parentWidth = Splitter_Left->width();
            // The left panel keeps at least 30 pixels and leaves 20 for the right side: in a width
            // of 600, 595 becomes 580. The inner max keeps the upper bound from falling below 30,
            // as std::clamp requires.
            const int width = std::clamp(sizes[0], 30, std::max(30, parentWidth - 20));
            if (width != sizes[0]) Splitter_Left->setSizes({width, std::max(1, parentWidth - width)});
        }
    } else {
        if (Panel_Left->isVisible()) Panel_Left->hide();
        SpeedButton_ShowTabs->setText(QStringLiteral("-->"));
    }
}

void TFormExplorer::showEvent(QShowEvent* Event) {
    TFormZELToolsWindow::showEvent(Event);
    // Before initialization the favourites path is not set yet, and the first idle pass fills the
    // tree itself.
    if (!FInitialized) return;
    FillFavoritesTree();
    // Opens a folder that ShowFolder just remembered while the window was hidden.
    if (!FViewFolder.isEmpty() && !explorerSameFolder(FModel->rootPath(), FViewFolder)) ShowFolder(FViewFolder);
}

// ---------------------------------------------------------------------------
// Idle pass
// ---------------------------------------------------------------------------

void TFormExplorer::IdleAction(QObject* Sender, int64_t IdleTime) {
    // A pass can be entered again while it runs, for example through a nested event loop; the flag
    // stops that. No work is done either during shutdown, while exclusive command access is active
    // or after closing began, when the filter tree is empty.
    if (FInIdleAction || ApplicationIsShuttingDown.load() || ExclusiveCommandAccessCounter_IsActive() ||
        FormWillBeClosedCalled())
        return;
    FInIdleAction = true;
    const auto leave = qScopeGuard([this] { FInIdleAction = false; });
    try {
        TFormZELToolsWindow::IdleAction(Sender, IdleTime);
        Panel_Main->setMinimumSize(kExplorerMinPanelWidth, kExplorerMinPanelHeight);
        // Stands before the visibility check, so the settings are also loaded for a window that is
        // still hidden.
        FinishInitialization();
        if (!isVisible() || !FInitialized) return;

        if (!NextDestination.isEmpty()) {
            // Copied and cleared before use: a destination that fails is not tried again, and a
            // new request made meanwhile is kept.
            const QString destination = NextDestination;
            NextDestination.clear();
            try {
                const QFileInfo info(destination);
                // /data/demo/ gives the folder /data/demo and no file; /data/demo/a.wav gives the
                // same folder and NextFile /data/demo/a.wav.
                const bool folderGiven = destination.endsWith(QLatin1Char('/'));
                const QString folder = folderGiven ? QDir::cleanPath(info.absoluteFilePath()) : info.absolutePath();
                NextFile = folderGiven ? QString() : info.absoluteFilePath();
                ShellListView->selectionModel()->clearSelection();
                if (!QFileInfo(folder).isDir()) {
                    NextFile.clear();
                    // Caught a few lines below, where the destination is logged; the old folder
                    // stays in view.
                    throw std::runtime_error("folder not found");
                }
                if (explorerSameFolder(folder, FModel->rootPath()))
                    SelectNextFile();
                else
                    ShowFolder(folder);
            } catch (const std::exception& e) {
                Log(QStringLiteral("Error setting location[") + destination + QStringLiteral("]: ") +
                    QString::fromLocal8Bit(e.what()));
            }
        }
        SelectNextFile();
        KeepLeftPanelInLine();
        if (NeedsAdjustIconSizeSettings) AdjustIconSizeSettings();
        if (NeedsUpdateFilterList) {
            // Reset before the work, so a change that arrives during it is seen by the next pass.
            NeedsUpdateFilterList = false;
            UpdateFilterlist();
        }
        // At IdleTime 1000 a due status is refreshed and the next time set to 1250; passes before
        // that skip it.
        if (IdleTime - NextIdleAction >= 0) {
            NextIdleAction = IdleTime + kExplorerStatusIntervalMS;
            UpdateStatus();
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("TFormExplorer.IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Close
// ---------------------------------------------------------------------------

void TFormExplorer::FormWillBeClosed() {
    // A repeated call ends here and does not write the settings again.
    if (FormWillBeClosedCalled()) return;
    TFormZELToolsWindow::FormWillBeClosed();
    for (QToolButton* b : {SpeedButton_ShowTabs, SpeedButton_Viewstyle_Report, SpeedButton_Viewstyle_Thumbnails,
                           SpeedButton_Viewstyle_Icons, SpeedButton_Viewstyle_List, SpeedButton_Viewstyle_Preview,
                           SpeedButton_ShowAllFiles, SpeedButton_ShowFolders})
        GlobalIni_WriteBool(kExplorerSection, b->objectName() + QStringLiteral("_Down"), b->isChecked());
    const QList<int> left = Splitter_Left->sizes();
    // A hidden panel reports a width of 0, so the stored width is kept then.
    if (Panel_Left->isVisible() && !left.isEmpty())
        GlobalIni_WriteInteger(kExplorerSection, QStringLiteral("Panel_Left_Width"), left[0]);
    GlobalIni_WriteInteger(kExplorerSection, QStringLiteral("PageControl_Left_ActivePageIndex"),
                           PageControl_Left->currentIndex());
    GlobalIni_WriteFloat(kExplorerSection, QStringLiteral("FolderTree_Directory_HeightFactor"),
                         double(std::clamp(FolderTree_Directory_HeightFactor, 0.0f, 1.0f)));
    const QList<int> favorites = Splitter_Favorites->sizes();
    // A collapsed favourites tree has height 0 and would come back collapsed at the next start, so
    // that height is not stored.
    if (!favorites.isEmpty() && favorites[0] > 0)
        GlobalIni_WriteInteger(kExplorerSection, QStringLiteral("PreviewArea_Width"), favorites[0]);
    GlobalIni_WriteInteger(kExplorerSection, QStringLiteral("Thumb_Size"), TrackBar_ThumbSize->value());
    GlobalIni_WriteInteger(kExplorerSection, QStringLiteral("Thumb_Spacing_X"), TrackBar_ThumbSpacingX->value());
    GlobalIni_WriteInteger(kExplorerSection, QStringLiteral("Thumb_Spacing_Y"), TrackBar_ThumbSpacingY->value());
    GlobalIni_WriteInteger(kExplorerSection, QStringLiteral("ThumbInfoHeight"), TrackBar_ThumbInfoHeight->value());
    for (const TFileTypeDescr& type : FileTypeTable)
        if (!type.Attributes.Contains(ftaIsContainer) && !type.Ending.isEmpty())
            GlobalIni_WriteBool(kExplorerSection, type.Ending, type.InExplorerFilterlist);
    if (!FViewFolder.isEmpty()) GlobalIni_WriteString(kExplorerSection, QStringLiteral("ActualLocation"), FViewFolder);
    // There is no current item after a click in the location tree; the stored favourite then stays
    // as it was.
    if (QTreeWidgetItem* favorite = ShellTree_Favorites->currentItem()) {
        const QString path = favorite->data(0, kExplorerPathRole).toString();
        if (!path.isEmpty()) GlobalIni_WriteString(kExplorerSection, QStringLiteral("ActualFavorite"), path);
    }
    {
        const QSignalBlocker block(VirtualStringTree_Filter);
        VirtualStringTree_Filter->clear();
    }
    // From here until destruction these widgets accept no more input that could ask for another
    // folder.
    for (QWidget* w : {static_cast<QWidget*>(PathBar), static_cast<QWidget*>(HistoryPane),
                       static_cast<QWidget*>(PreviewPane), static_cast<QWidget*>(ShellTree_Favorites),
                       static_cast<QWidget*>(ShellTree_Location), static_cast<QWidget*>(ShellViews)}) {
        w->setEnabled(false);
        w->hide();
    }
}

void TFormExplorer::Log(const QString& Text) const { GlobalApplicationHintText(Text, true, kExplorerLogSource); }

#include "moc_Form_Explorer.cpp"
