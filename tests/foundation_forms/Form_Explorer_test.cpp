/*
 * Drives a real explorer window over a temporary folder and checks its file listing, type filter,
 * favourites, desktop bookmarks and painted result. The fixture resets the global state around a
 * test and hands out explorers that have finished their start-up. Much of what a test asks for
 * arrives through idle passes, so a test changes a widget or calls OpenLocation and then runs
 * IdleAction, often in a polling loop, until the listing, selection or folder is the expected one.
 * The type table, the initialization flag and the ini settings outlive a single window, which lets
 * one test play a program restart inside one process.
 */
#include "foundation/forms/Form_Explorer.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include "support/SpawnedProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString cExplorerSection = QStringLiteral("Explorer_ToolWindow");

// Keeps process-wide state from leaking between tests: the type table and the initialization flag
// are globals, so TearDown puts them back. An explorer held by a local variable of a test body is
// destroyed before TearDown runs, so the table is not replaced under a live window.
struct FormExplorerTest : ::testing::Test {
    void SetUp() override {
        ClearInitGlobalsMark();
        InitGlobals();
        ExplorerNeedsInitialization = true;
        // The copy has to be taken before the ASSERT below. TearDown runs even after a fatal
        // failure in SetUp, and without the copy it would put an empty table in place of the
        // global one.
        SavedTypes = FileTypeTable;
        ASSERT_TRUE(Files.isValid());
    }
    void TearDown() override {
        FileTypeTable = SavedTypes;
        ExplorerNeedsInitialization = true;
    }

    // A shown and initialised explorer, as the program has it after its
    // first main pass.
    std::unique_ptr<TFormExplorer> MakeExplorer() {
        auto explorer = std::make_unique<TFormExplorer>();
        explorer->resize(960, 520);
        explorer->show();
        explorer->FinishInitialization();
        // EXPECT is needed here because an ASSERT returns without a value, which does not compile
        // in a function that returns a pointer. On failure the caller still receives the window
        // and the test goes on.
        EXPECT_TRUE(explorer->Initialized());
        return explorer;
    }
    static void Idle(TFormExplorer& Explorer) { Explorer.IdleAction(nullptr, GlobalGetTickCount()); }
    // The names the view lists in its folder.
    static QStringList Shown(TFormExplorer& Explorer) {
        QStringList names;
        QAbstractItemView* view = Explorer.ActiveView();
        // The view's root index is handed straight to the shell model. This holds only while the
        // view sits directly on that model; with a proxy model in between the index would have to
        // be mapped first.
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < Explorer.ShellModel()->rowCount(root); ++row)
            names << Explorer.ShellModel()->fileName(Explorer.ShellModel()->index(row, 0, root));
        // Sorting makes the result independent of the view's sort order, so it can be compared
        // with the sorted list in WaitForShown.
        names.sort();
        return names;
    }
    // The names in the order the view shows them.
    static QStringList InViewOrder(TFormExplorer& Explorer) {
        QStringList names;
        // The rows come from the shell model, so a change of order is seen here only when it
        // reorders the model itself. Unlike Shown, the names stay unsorted, because their order is
        // what the caller checks.
        const QModelIndex root = Explorer.ActiveView()->rootIndex();
        for (int row = 0; row < Explorer.ShellModel()->rowCount(root); ++row)
            names << Explorer.ShellModel()->fileName(Explorer.ShellModel()->index(row, 0, root));
        return names;
    }
    // Runs idle passes until the view lists exactly Names.
    static bool WaitForShown(TFormExplorer& Explorer, QStringList Names) {
        // Names is a by-value copy so that it can be sorted like the result of Shown. The lists
        // must be equal, so one name too many keeps the wait going just as a missing one does.
        Names.sort();
        return zeltest::WaitUntil([&] {
            Idle(Explorer);
            return Shown(Explorer) == Names;
        });
    }
    // Creates or truncates a one-byte file in the test folder and returns its full path. The file
    // is closed when the local QFile goes out of scope, so its content is on disk for the caller.
    QString Touch(const QString& Name) const {
        QFile file(Files.filePath(Name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return file.fileName();
    }
    // Lets sox synthesize a mono sine tone of 0.2 seconds, which at 48000 samples per second is
    // 9600 samples. The caller has to make sure that sox is installed, since a failed start is
    // reported as a test failure and not as a skip.
    QString SoxWav(const QString& Name) const {
        const QString path = Files.filePath(Name);
        zeltest::SpawnedProcess sox;
        sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                                          QStringLiteral("-c"), QStringLiteral("1"), path, QStringLiteral("synth"),
                                          QStringLiteral("0.2"), QStringLiteral("sine"), QStringLiteral("440")});
        EXPECT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0);
        return path;
    }
    // Finds the first row, at any depth, whose second column equals Ending, dot included, or
    // returns null. Several rows can carry the same extension, so a caller that cares about all of
    // them has to walk the tree itself.
    static QTreeWidgetItem* FilterRow(TFormExplorer& Explorer, const QString& Ending) {
        for (QTreeWidgetItemIterator it(Explorer.VirtualStringTree_Filter); *it; ++it)
            if ((*it)->text(1) == Ending) return *it;
        return nullptr;
    }

    // Constructed with the fixture and therefore before SetUp calls InitGlobals. Being the first
    // member it is also destroyed last, after the temporary folder.
    zeltest::ScopedDataRoot Root;
    QTemporaryDir Files;
    TFileTypeDescrArray SavedTypes;
};

TEST_F(FormExplorerTest, AnUncheckedTypeHidesItsFilesAndStaysHiddenAfterARestart) {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) GTEST_SKIP() << "needs sox";
    SoxWav(QStringLiteral("tone.wav"));
    Touch(QStringLiteral("notes.txt"));
    Touch(QStringLiteral("data.unknownkind"));
    QDir(Files.path()).mkdir(QStringLiteral("sub"));
    {
        auto explorer = MakeExplorer();
        explorer->OpenLocation(Files.path() + QLatin1Char('/'));
        ASSERT_TRUE(WaitForShown(*explorer, {"notes.txt", "sub", "tone.wav"}))
            << Shown(*explorer).join(' ').toStdString();

        // "All" shows every file; "Folders" up hides the folders.
        explorer->SpeedButton_ShowAllFiles->setChecked(true);
        EXPECT_TRUE(WaitForShown(*explorer, {"data.unknownkind", "notes.txt", "sub", "tone.wav"}));
        explorer->SpeedButton_ShowAllFiles->setChecked(false);
        explorer->SpeedButton_ShowFolders->setChecked(false);
        EXPECT_TRUE(WaitForShown(*explorer, {"notes.txt", "tone.wav"}));
        explorer->SpeedButton_ShowFolders->setChecked(true);
        // The search box narrows the names; wildcards in it are plain letters.
        explorer->SearchEdit->setText(QStringLiteral("ote*"));
        // The folder stays listed although its name does not contain the search text: the search
        // narrows the files and leaves folders to their own button.
        EXPECT_TRUE(WaitForShown(*explorer, {"notes.txt", "sub"}));
        explorer->SearchEdit->clear();

        // Unchecking WAV unchecks every row of that extension.
        QTreeWidgetItem* wav = FilterRow(*explorer, QStringLiteral(".wav"));
        ASSERT_NE(wav, nullptr);
        wav->setCheckState(0, Qt::Unchecked);
        EXPECT_TRUE(WaitForShown(*explorer, {"notes.txt", "sub"})) << Shown(*explorer).join(' ').toStdString();
        EXPECT_FALSE(explorer->ActiveFilterStringList().contains(QStringLiteral(".wav")));
        EXPECT_FALSE(explorer->ActiveFilterList().contains(QStringLiteral("*.wav;")));
        for (QTreeWidgetItemIterator it(explorer->VirtualStringTree_Filter); *it; ++it)
            if ((*it)->text(1) == QLatin1String(".wav")) EXPECT_EQ((*it)->checkState(0), Qt::Unchecked);
        // Its group shows that only some members are checked.
        if (wav->parent() && wav->parent()->childCount() > 1)
            EXPECT_EQ(wav->parent()->checkState(0), Qt::PartiallyChecked);
        // The window is told to close before the settings are read below, and the end of the scope
        // then destroys it, so the two explorers of this test do not exist side by side.
        explorer->FormWillBeClosed();
    }
    // The defaults are the opposite of the expected values. A missing entry would read as true for
    // .wav and false for .txt and fail both checks, so passing shows that both switches were
    // really stored.
    EXPECT_FALSE(GlobalIni_ReadBool(cExplorerSection, QStringLiteral(".wav"), true));
    EXPECT_TRUE(GlobalIni_ReadBool(cExplorerSection, QStringLiteral(".txt"), false));

    // A new run starts from the table's defaults and reads the stored switch.
    FileTypeTable = SavedTypes;
    // Resetting the flag gives the second explorer the same starting state as the first one. With
    // the table also back at its saved content, the unchecked .wav row can only come from the
    // stored settings, not from memory left by the first window.
    ExplorerNeedsInitialization = true;
    auto explorer = MakeExplorer();
    explorer->OpenLocation(Files.path() + QLatin1Char('/'));
    EXPECT_TRUE(WaitForShown(*explorer, {"notes.txt", "sub"})) << Shown(*explorer).join(' ').toStdString();
    QTreeWidgetItem* wav = FilterRow(*explorer, QStringLiteral(".wav"));
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->checkState(0), Qt::Unchecked);
    wav->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(WaitForShown(*explorer, {"notes.txt", "sub", "tone.wav"}));
}

TEST_F(FormExplorerTest, OpenLocationSelectsTheFileAndFavouritesLeadToTheirTargets) {
    const QString notes = Touch(QStringLiteral("notes.txt"));
    const QString other = Touch(QStringLiteral("other.txt"));
    auto explorer = MakeExplorer();
    explorer->OpenLocation(notes);
    // The selection is polled because the file can be selected only once its folder has been
    // listed. SelectedFiles returns full paths, so it is compared with the path from Touch.
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        Idle(*explorer);
        return explorer->SelectedFiles() == QStringList{notes};
    }));
    EXPECT_EQ(explorer->CurrentFolder(), QDir::cleanPath(Files.path()));
    // A file of the folder shown is selected without leaving it.
    explorer->OpenLocation(other);
    // One pass is enough here, without polling, since the folder is already on display and its
    // listing is loaded.
    Idle(*explorer);
    EXPECT_EQ(explorer->SelectedFiles(), QStringList{other});
    // A missing folder is logged and changes nothing.
    explorer->OpenLocation(Files.filePath(QStringLiteral("gone/")));
    Idle(*explorer);
    EXPECT_EQ(explorer->CurrentFolder(), QDir::cleanPath(Files.path()));

    // The favourites folder holds links to the data folders, nothing else
    // and nowhere else.
    const QString favorites = explorer->PathForFavorites;
    EXPECT_EQ(favorites, Path_SettingsRoot + QStringLiteral("Favorites/"));
    // cleanPath removes a trailing slash, without which fileName would be empty: for "a/b/"
    // QFileInfo gives "", for "a/b" it gives "b". The link carries the name of the folder it leads
    // to.
    const QFileInfo projects(favorites + QStringLiteral("Projects/") +
                             QFileInfo(QDir::cleanPath(Path_Projects)).fileName());
    EXPECT_TRUE(projects.isSymLink());
    // Both sides are resolved, so the check still holds when the data root itself lies behind a
    // symbolic link.
    EXPECT_EQ(projects.canonicalFilePath(), QFileInfo(Path_Projects).canonicalFilePath());
    const QFileInfo logs(favorites + QFileInfo(QDir::cleanPath(Path_Logs)).fileName());
    ASSERT_TRUE(logs.isSymLink());
    for (const QString& folder : {"Projects", "Macros", "Images", "Sounds", "Tools"})
        EXPECT_TRUE(QFileInfo(favorites + folder).isDir()) << folder.toStdString();

    // A click on a link to a folder opens that folder.
    QTreeWidgetItem* logItem = nullptr;
    for (QTreeWidgetItemIterator it(explorer->ShellTree_Favorites); *it; ++it)
        if ((*it)->text(0) == logs.fileName() && !(*it)->parent()) logItem = *it;
    ASSERT_NE(logItem, nullptr);
    // The signal is emitted directly instead of sending a mouse click, so the item need not be
    // expanded or scrolled into view. The explorer must end up in the link's target, not at the
    // link's own path inside the favourites.
    emit explorer->ShellTree_Favorites->itemClicked(logItem, 0);
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        Idle(*explorer);
        return explorer->CurrentFolder() == logs.canonicalFilePath();
    })) << explorer->CurrentFolder().toStdString();
    // The location tree starts at the mounted volumes, the root first.
    ASSERT_GT(explorer->ShellTree_Location->topLevelItemCount(), 0);
    EXPECT_EQ(explorer->ShellTree_Location->topLevelItem(0)->data(0, Qt::UserRole).toString(), QStringLiteral("/"));
}

TEST_F(FormExplorerTest, DesktopBookmarksAreLocalFoldersReadAsTheyStand) {
    QDir(Files.path()).mkpath(QStringLiteral("My Shows"));
    QDir(Files.path()).mkpath(QStringLiteral("plain"));
    const QString shows = Files.filePath(QStringLiteral("My Shows"));
    const QString plain = Files.filePath(QStringLiteral("plain"));
    // Encoding turns the space in "My Shows" into %20. That leaves the first plain space of a
    // bookmark line as the border between the address and the label.
    const QByteArray showsUri = QUrl::fromLocalFile(shows).toEncoded();
    const QByteArray plainUri = QUrl::fromLocalFile(plain).toEncoded();
    // The table covers the rules of the parser: a label is used when given, otherwise the folder's
    // own name; remote addresses, missing folders, plain files and unreadable lines are dropped;
    // and of two bookmarks for the same folder the first one wins, so "A" stays and "B" goes.
    const struct {
        QByteArray Text;
        QList<TExplorerBookmark> Expected;
    } cases[] = {
        {showsUri + " Stage shows\n", {{"Stage shows", shows}}},
        {plainUri + "\n", {{"plain", plain}}},
        {"sftp://host/srv/shows Remote\nsmb://server/share\n" + plainUri + " Local", {{"Local", plain}}},
        {QUrl::fromLocalFile(Files.filePath(QStringLiteral("missing"))).toEncoded() + " Gone\n", {}},
        {QUrl::fromLocalFile(Files.filePath(QStringLiteral("x.txt"))).toEncoded(), {}},
        {plainUri + " A\n" + plainUri + " B\n", {{"A", plain}}},
        {"\n   \nnot a uri at all\n\x01\x02\xff\n", {}},
    };
    // The file must exist before the loop runs. Otherwise its case would be dropped for being
    // missing, like the one before it, and would not show that an existing file is refused as a
    // bookmark.
    Touch(QStringLiteral("x.txt"));
    for (const auto& c : cases) EXPECT_EQ(ParseDesktopBookmarks(c.Text), c.Expected) << c.Text.toStdString();

    // The desktop's bookmarks file appears in the favourites and is not
    // changed.
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("gtk-3.0")));
    const QString bookmarks = config.filePath(QStringLiteral("gtk-3.0/bookmarks"));
    {
        QFile file(bookmarks);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(showsUri + " Stage shows\n");
    }
    QFile::setPermissions(bookmarks, QFile::ReadOwner);
    // Taken after the writing QFile has been closed by its scope, so that no late flush can change
    // the time that is compared at the end.
    const QDateTime written = QFileInfo(bookmarks).lastModified();
    // The variable is redirected only while the explorer is built, so the bookmarks have to be
    // read by then. It is restored before the first ASSERT that could leave the test, and a null
    // value, meaning it was not set, is restored by unsetting it.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    auto explorer = MakeExplorer();
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    QTreeWidgetItem* mark = nullptr;
    for (QTreeWidgetItemIterator it(explorer->ShellTree_Favorites); *it; ++it)
        if ((*it)->text(0) == QLatin1String("Stage shows")) mark = *it;
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(mark->parent(), nullptr);
    EXPECT_EQ(mark->parent()->text(0), QStringLiteral("Desktop bookmarks"));
    emit explorer->ShellTree_Favorites->itemClicked(mark, 0);
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        Idle(*explorer);
        return explorer->CurrentFolder() == shows;
    }));
    QFile file(bookmarks);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), showsUri + " Stage shows\n");
    EXPECT_EQ(QFileInfo(bookmarks).lastModified(), written);
}

TEST_F(FormExplorerTest, ScreenshotShowsTheTreesTheViewAndTheStatusBar) {
    for (const char* name : {"alpha.txt", "beta.txt", "gamma.txt"}) Touch(QString::fromLatin1(name));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(220, 30, 30));
    ASSERT_TRUE(picture.save(Files.filePath(QStringLiteral("red.png"))));
    const QString red = Files.filePath(QStringLiteral("red.png"));
    auto explorer = MakeExplorer();
    explorer->OpenLocation(red);
    // Waiting for the selection alone is not enough: the later checks need all four files listed,
    // and the selected one may be there before the others.
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        Idle(*explorer);
        return explorer->SelectedFiles() == QStringList{red} && Shown(*explorer).size() == 4;
    }));
    // Gives pending events time to be handled, and one more idle pass, before the picture is
    // taken, so that the preview and the views are grabbed in their settled state.
    zeltest::RunEventsFor(300);
    Idle(*explorer);
    const QImage shot = explorer->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("explorer"))));

    EXPECT_EQ(InViewOrder(*explorer), (QStringList{"alpha.txt", "beta.txt", "gamma.txt", "red.png"}));
    EXPECT_EQ(explorer->StatusBar_Count->text(), QStringLiteral("1"));
    EXPECT_EQ(explorer->StatusBar_Name->text(), QStringLiteral("red.png"));
    // The preview pane shows the selected picture in its colour.
    const QRect preview(explorer->PreviewPane->mapTo(explorer.get(), QPoint(0, 0)), explorer->PreviewPane->size());
    ASSERT_TRUE(explorer->PreviewPane->isVisible());
    // The fill colour (220, 30, 30) passes the limits with room for slight changes from scaling.
    // The source picture has 64 x 48 = 3072 pixels, so 500 red ones ask for a clearly visible part
    // of it and not for an exact size.
    int redPixels = 0;
    for (int y = preview.top(); y <= preview.bottom(); ++y)
        for (int x = preview.left(); x <= preview.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 80 && c.blue() < 80) ++redPixels;
        }
    EXPECT_GT(redPixels, 500);
    // The view draws its items: more than its background colour in it.
    const QWidget* view = explorer->ActiveView()->viewport();
    const QRect viewRect(view->mapTo(explorer.get(), QPoint(0, 0)), view->size());
    // The lower right corner of the viewport serves as the background sample. This relies on the
    // four entries not reaching that far in a window of this size.
    const QRgb background = shot.pixel(viewRect.right() - 2, viewRect.bottom() - 2);
    int ink = 0;
    for (int y = viewRect.top(); y <= viewRect.bottom(); ++y)
        for (int x = viewRect.left(); x <= viewRect.right(); ++x)
            if (shot.pixel(x, y) != background) ++ink;
    EXPECT_GT(ink, 200);
    // The left panel shows the favourites sheet with its trees.
    EXPECT_TRUE(explorer->Panel_Left->isVisible());
    EXPECT_EQ(explorer->PageControl_Left->tabText(0), QStringLiteral("Favorites"));
    EXPECT_GT(explorer->ShellTree_Favorites->topLevelItemCount(), 0);
    // The report view sorts by name; a click on the name column turns the order round.
    QHeaderView* header = explorer->ShellReportView->header();
    EXPECT_TRUE(explorer->ShellReportView->isSortingEnabled());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // With sorting enabled, moving the indicator makes the view sort at once, as a click on the
    // header would, so the new order is read without another idle pass.
    header->setSortIndicator(0, Qt::DescendingOrder);
    EXPECT_EQ(InViewOrder(*explorer), (QStringList{"red.png", "gamma.txt", "beta.txt", "alpha.txt"}));
}

}  // namespace
