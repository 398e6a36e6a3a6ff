// Window layouts: the standard arrangement, saving and restoring the
// automatic and the user layouts, a save that fails, a missing or damaged
// layout file (the standard arrangement instead), and the activation toggle.

#include "timeline/TransportTestDoubles.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/forms/Form_ZEL_ToolsWindow.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/WindowManager.h"
#include "services/MainWindowServices.h"
#include "services/VisualOutputServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace transporttest;

namespace {

// Drives a real TWindowManager against three live forms and checks what it leaves on screen, in
// the layout ini files, in the global ini and in WindowLayoutState. A test usually arranges or
// saves, disturbs the windows or the file, then restores and compares frames. The fixture stands
// in for the user: its name callback answers from Accept and NextName and records each proposal in
// Offered. WindowLayoutState is shared with the manager, so tests set it back to 0 after a step
// that changes it and before the next save or restore.
class WindowLayouts : public TransportFixture {
protected:
    // The forms come first, because the form list and the manager are given raw pointers to them.
    // Object names matter too: they become the key prefixes in the layout file, such as
    // FormExplorerMonitor.
    void SetUp() override {
        TransportFixture::SetUp();
        InitGlobals();
        QDir().mkpath(Path_Configuration);
        Main = std::make_unique<TFormZEL>();
        Main->setObjectName(QStringLiteral("FormMehrspurEditor"));
        Output = std::make_unique<TFormMirevoOutput>();
        Explorer = std::make_unique<TFormZELToolsWindow>();
        Explorer->setObjectName(QStringLiteral("FormExplorer"));
        GlobalFormList = std::make_unique<TFormList>();
        *GlobalFormList << Output.get() << Main.get() << Explorer.get();
        Manager = std::make_unique<TWindowManager>(Main.get());
        // Replaces the name prompt. The proposed name is recorded before the answer, so a
        // cancelled request is counted as well; returning false means cancel, and an accepted name
        // goes back through the reference.
        Manager->OnAskLayoutName = [this](QString& Name) {
            Offered << Name;
            if (!Accept) return false;
            Name = NextName;
            return true;
        };
        WindowLayoutState.store(0);
    }
    // Runs in reverse of SetUp: the manager and the list go before the forms whose addresses they
    // were given. Both service tables are emptied so that callbacks set by one test don't reach
    // the next.
    void TearDown() override {
        Manager.reset();
        GlobalFormList.reset();
        Explorer.reset();
        Output.reset();
        Main.reset();
        SetMainWindowServices({});
        SetVisualOutputServices({});
        TransportFixture::TearDown();
    }

    // A file that can't be opened gives a null array, the same as no content, so callers that need
    // real bytes must check for emptiness first.
    static QByteArray FileBytes(const QString& Name) {
        QFile file(Name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<TFormZEL> Main;
    std::unique_ptr<TFormMirevoOutput> Output;
    std::unique_ptr<TFormZELToolsWindow> Explorer;
    std::unique_ptr<TWindowManager> Manager;
    QStringList Offered;
    bool Accept = true;
    QString NextName;
};

TEST_F(WindowLayouts, StandardArrangementRoundTripsThroughTheAutomaticLayout) {
    Manager->WindowManager_ArrangeWindows_Zuzezuvo();
    // Arranging leaves the state at 3, which is why it is set to 0 by hand before the save below.
    EXPECT_EQ(WindowLayoutState.load(), 3);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect mainRect = Main->frameGeometry(), outputRect = Output->frameGeometry();
    // On a work area of 1000 by 800 at the origin, the main window takes x 0 to 599 at full
    // height. The output window starts at x 600 and is 320 high; QRect::bottom() is the last row
    // inside, 319, hence the -1. The tool window starts at row 320.
    EXPECT_EQ(mainRect, QRect(work.left(), work.top(), work.width() * 6 / 10, work.height()));
    EXPECT_EQ(outputRect.left(), work.left() + work.width() * 6 / 10);
    EXPECT_EQ(outputRect.bottom(), work.top() + qRound(work.height() * 0.4) - 1);
    // Without a tools container the tool windows take its place.
    EXPECT_EQ(Explorer->frameGeometry().top(), work.top() + qRound(work.height() * 0.4));
    EXPECT_TRUE(Main->isVisible() && Output->isVisible() && Explorer->isVisible());

    WindowLayoutState.store(0);
    ASSERT_TRUE(Manager->WindowManager_SaveWindowSettings(-1));
    EXPECT_EQ(WindowLayoutState.load(), 0);
    const QString file = TWindowManager::LayoutFileName(-1);
    EXPECT_TRUE(file.endsWith(QStringLiteral("Configuration/WindowConfiguration-1.ini"))) << file.toStdString();
    {
        // The inner scope ends the reader before the restore below uses the same file. Each
        // default differs from the expected value, so a missing key fails the check.
        TQMXIniFile ini(file);
        EXPECT_TRUE(
            ini.ReadBool(QStringLiteral("WindowSettingsNr-1"), QStringLiteral("FormMehrspurEditorStored"), false));
        // Positions are stored as fractions of the work area. Exactly 0.6 needs a width divisible
        // by 5: 800 gives 480/800, while 1366 would be cut to 819 and give slightly less.
        EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("WindowSettingsNr-1"), QStringLiteral("FormMirevoOutputLeft"), 0),
                         0.6);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("WindowSettingsNr-1"), QStringLiteral("FormExplorerMonitor"), -1), 0);
    }

    // Everything moved, hidden or maximised comes back.
    Main->setGeometry(20, 30, 200, 150);
    Output->showMaximized();
    Explorer->hide();
    ASSERT_TRUE(Manager->WindowManager_RestoreWindowSettings(-1));
    EXPECT_EQ(Main->frameGeometry(), mainRect);
    EXPECT_FALSE(Output->isMaximized());
    EXPECT_EQ(Output->frameGeometry(), outputRect);
    EXPECT_TRUE(Explorer->isVisible());
    EXPECT_EQ(WindowLayoutState.load(), 0);

    // Busy or out of service: nothing happens.
    WindowLayoutState.store(4);
    // State 4 makes both calls refuse and return false, although a valid file exists and the same
    // calls succeeded at state 0.
    EXPECT_FALSE(Manager->WindowManager_RestoreWindowSettings(-1));
    EXPECT_FALSE(Manager->WindowManager_SaveWindowSettings(-1));
}

// A save of windows that stand as the file has them (the save that follows
// the start-up's restore) leaves the file as it is: nothing is written and
// flushed to disk. A moved window is written.
TEST_F(WindowLayouts, ASaveOfUnchangedWindowsLeavesTheFileAsItIs) {
    Manager->WindowManager_ArrangeWindows_Zuzezuvo();
    WindowLayoutState.store(0);
    ASSERT_TRUE(Manager->WindowManager_SaveWindowSettings(-1));
    const QString file = TWindowManager::LayoutFileName(-1);
    // The inode identifies the file itself and not its content, so it changes when a new file
    // takes over the name, even with identical bytes. Zero stands for a failed stat.
    const auto inode = [&] {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t first = inode();
    // Without this check two failed stats would compare as equal, and the unchanged-file test
    // below would pass with no file at all.
    ASSERT_NE(first, ino_t(0));

    ASSERT_TRUE(Manager->WindowManager_SaveWindowSettings(-1));
    EXPECT_EQ(inode(), first) << "the unchanged layout was written again";
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".new")));

    Main->setGeometry(Main->geometry().translated(40, 0));
    ASSERT_TRUE(Manager->WindowManager_SaveWindowSettings(-1));
    EXPECT_NE(inode(), first);
    TQMXIniFile ini(file);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Left is measured from the work area's own left edge, not from the desktop's. A window moved
    // from 0 to 40 on a 1000 pixel wide area is stored as 0.04.
    EXPECT_NEAR(ini.ReadFloat(QStringLiteral("WindowSettingsNr-1"), QStringLiteral("FormMehrspurEditorLeft"), -1),
                double(Main->frameGeometry().left() - work.left()) / work.width(), 1e-6);
}

TEST_F(WindowLayouts, AMissingOrDamagedLayoutFallsBackToTheStandardArrangement) {
    Manager->WindowManager_ArrangeWindows_Zuzezuvo();
    const QRect mainRect = Main->frameGeometry(), outputRect = Output->frameGeometry();
    WindowLayoutState.store(0);
    ASSERT_TRUE(Manager->WindowManager_SaveWindowSettings(-1));
    const QString file = TWindowManager::LayoutFileName(-1);
    const QByteArray good = FileBytes(file);
    ASSERT_FALSE(good.isEmpty());
    struct TCase {
        const char* What;
        QByteArray Bytes;  // null: the file is deleted
    };
    // The third case cuts the good file just before the output window's first key, so the text
    // ahead of it is still well formed and only the later entries are gone. If that key isn't
    // found past the start, the first 40 bytes are used.
    const TCase cases[] = {
        {"deleted", QByteArray()},
        {"garbage", QByteArray(300, '\x7f')},
        {"cut short",
         good.left(good.indexOf("FormMirevoOutputStored") > 0 ? good.indexOf("FormMirevoOutputStored") : 40)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Both files are cleared for each case, otherwise a .damaged copy from the previous case
        // could satisfy the check at the end of the loop.
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".damaged"));
        // A null array leaves the file deleted. Otherwise the bytes are written, and the end of
        // this block closes the file so that they are on disk before the restore reads it.
        if (!c.Bytes.isNull()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.Bytes);
        }
        // Only the main window is left on screen, somewhere else.
        Output->hide();
        Explorer->hide();
        Main->setGeometry(20, 30, 200, 150);
        WindowLayoutState.store(0);
        // Falling back counts as success: the restore returns true even though the layout file was
        // unusable.
        ASSERT_TRUE(Manager->WindowManager_RestoreWindowSettings(-1));
        EXPECT_TRUE(Main->isVisible() && Output->isVisible() && Explorer->isVisible());
        EXPECT_EQ(Main->frameGeometry(), mainRect);
        EXPECT_EQ(Output->frameGeometry(), outputRect);
        // An unreadable layout is kept under .damaged with its bytes untouched, while a file that
        // was simply absent leaves no such copy.
        EXPECT_EQ(QFileInfo::exists(file + QStringLiteral(".damaged")), !c.Bytes.isNull());
        if (!c.Bytes.isNull()) EXPECT_EQ(FileBytes(file + QStringLiteral(".damaged")), c.Bytes);
    }
    QFile::remove(file);
    QFile::remove(file + QStringLiteral(".damaged"));
}

// A layout whose frames lie partly outside the screen (the title bar above
// the top, the lower border below the bottom, a window of a larger screen
// reaching past the right edge) comes back with every frame on the screen.
TEST_F(WindowLayouts, RestoredFramesLieOnTheScreen) {
    struct Case {
        QWidget* Form;
        double Left, Top, Width, Height;  // fractions of the work area, as stored
    };
    // Width and Height hold the right and lower edges as fractions, not sizes. The tool window
    // runs from 0.7 to 1.5, so on 1000 pixels it would end at 1500. The main window spans -0.03 to
    // 1.005 vertically, which is taller than the screen, so moving it alone can't make it fit.
    const Case cases[] = {{Main.get(), -0.01, -0.03, 0.6, 1.005},
                          {Output.get(), 0.6, 0.5, 1.0, 1.2},
                          {Explorer.get(), 0.7, 0.1, 1.5, 0.5}};
    {
        TQMXIniFile ini(TWindowManager::LayoutFileName(-1));
        const QString section = QStringLiteral("WindowSettingsNr-1");
        for (const Case& c : cases) {
            const QString n = c.Form->objectName();
            ini.WriteBool(section, n + QStringLiteral("Stored"), true);
            ini.WriteBool(section, n + QStringLiteral("IsVisible"), true);
            ini.WriteFloat(section, n + QStringLiteral("Left"), c.Left);
            ini.WriteFloat(section, n + QStringLiteral("Top"), c.Top);
            ini.WriteFloat(section, n + QStringLiteral("Width"), c.Width);
            ini.WriteFloat(section, n + QStringLiteral("Height"), c.Height);
        }
        // The layout has to be on disk before the restore, so a failed write stops the test here.
        ASSERT_TRUE(ini.UpdateFile());
    }
    ASSERT_TRUE(Manager->WindowManager_RestoreWindowSettings(-1));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        // The size of the window decorations is known only once the platform has shown the window,
        // so frameGeometry() is read after exposure.
        ASSERT_TRUE(zeltest::WaitUntil([&c] { return c.Form->windowHandle() && c.Form->windowHandle()->isExposed(); }));
        const QRect frame = c.Form->frameGeometry();
        EXPECT_TRUE(work.contains(frame)) << c.Form->objectName().toStdString() << " " << frame.x() << "," << frame.y()
                                          << " " << frame.width() << "x" << frame.height();
    }
    // The main window keeps the width it was stored with.
    EXPECT_EQ(Main->frameGeometry().width(), qRound(work.width() * 0.6) - qRound(work.width() * -0.01));
}

TEST_F(WindowLayouts, FullScreenKeepsItsOwnAutomaticLayout) {
    TVisualOutputServices visual;
    visual.VisualOutputEnabled = [] { return true; };
    visual.FullScreen = [] { return true; };
    SetVisualOutputServices(visual);
    Main->show();
    // The caller still asks for layout -1; with the visual output enabled and full screen, the
    // manager turns that into -2 and leaves the windowed layout alone.
    ASSERT_TRUE(Manager->WindowManager_SaveWindowSettings(-1));
    EXPECT_TRUE(QFileInfo::exists(TWindowManager::LayoutFileName(-2)));
    EXPECT_FALSE(QFileInfo::exists(TWindowManager::LayoutFileName(-1)));
}

TEST_F(WindowLayouts, UserLayoutIsStoredOnlyWhenNamedAndWrittenWhole) {
    Manager->WindowManager_ArrangeWindows_Zuzezuvo();
    WindowLayoutState.store(0);
    // The action arrays count from 0 while layouts count from 1, so index 1 belongs to user layout
    // 2 and its file.
    QAction* save2 = Manager->Action_WindowManager_Save_User[1];
    QAction* activate2 = Manager->Action_WindowManager_Activate_User[1];
    EXPECT_FALSE(activate2->isEnabled());
    EXPECT_EQ(activate2->text(), QStringLiteral("- [User 2]"));

    // A cancelled name stores nothing.
    Accept = false;
    save2->trigger();
    EXPECT_EQ(Offered, QStringList{QStringLiteral("User 2")});
    EXPECT_FALSE(QFileInfo::exists(TWindowManager::LayoutFileName(2)));
    EXPECT_FALSE(GlobalIni_ReadBool(QStringLiteral("WindowSettingsNr2"), QStringLiteral("Stored"), false));

    Accept = true;
    NextName = QStringLiteral("Rehearsal");
    // One accepted save has several results: the layout file, the Stored flag in the global ini,
    // an enabled activate action, and the new name on both menu entries.
    save2->trigger();
    const QString file = TWindowManager::LayoutFileName(2);
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(GlobalIni_ReadBool(QStringLiteral("WindowSettingsNr2"), QStringLiteral("Stored"), false));
    EXPECT_TRUE(activate2->isEnabled());
    EXPECT_EQ(activate2->text(), QStringLiteral("- Rehearsal"));
    EXPECT_EQ(save2->text(), QStringLiteral("- Rehearsal"));

    // A save that cannot be written leaves the file and the name as they were.
    const QByteArray before = FileBytes(file);
    // A directory occupying the .new path makes the write fail, since no file can be created under
    // that name.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral(".new")));
    Main->setGeometry(10, 10, 300, 200);
    NextName = QStringLiteral("Show");
    // Clearing the log first ties the failure message checked below to this save.
    zeltest::LogCapture::Clear();
    EXPECT_FALSE(Manager->WindowManager_SaveWindowSettings(2));
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_EQ(GlobalIni_ReadString(QStringLiteral("WindowSettingsNr2"), QStringLiteral("Comment"), QString()),
              QStringLiteral("Rehearsal"));
    EXPECT_EQ(activate2->text(), QStringLiteral("- Rehearsal"));
    EXPECT_TRUE(Logged(QStringLiteral("ZEL windowmanager: Saving window positions(2) FAILED")));
    // A failed save must also release the state, or later saves and restores would be refused.
    EXPECT_EQ(WindowLayoutState.load(), 0);
    EXPECT_FALSE(Manager->Busy());

    // The stored layout restores the arrangement it was saved with.
    activate2->trigger();
    // The main window was set to 300 pixels wide before the failed save, so the 60 percent width
    // can only come from the stored file.
    EXPECT_EQ(Main->frameGeometry().width(), QGuiApplication::primaryScreen()->availableGeometry().width() * 6 / 10);
}

TEST_F(WindowLayouts, ActivationShowsAWindowAndASecondPressMinimisesIt) {
    Main->show();
    Explorer->hide();
    // The second argument allows hiding and the third forces the window to show. With hiding
    // allowed, a window that is currently hidden is still brought up.
    EXPECT_TRUE(Manager->Activate_AForm(Explorer.get(), true, false));
    EXPECT_TRUE(Explorer->isVisible());
    // The new arrangement is saved by the main pass.
    EXPECT_EQ(WindowLayoutState.load(), 1);
    // Activation arrives asynchronously from the platform. The shortcut below is meant to meet a
    // window that is already active, the case in which it minimises.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Explorer.get()));

    WindowLayoutState.store(0);
    Manager->Action_ShortCut_ActivateExplorer->trigger();
    EXPECT_TRUE(Explorer->isMinimized());

    // Force without AllowHide always brings it back.
    EXPECT_TRUE(Manager->Activate_AForm(Explorer.get(), false, true));
    EXPECT_FALSE(Explorer->isMinimized());
}

}  // namespace

namespace {

// The Windows menu's "Wave editor" is off while nobody shows the editor,
// follows the entry when the menu opens, and calls it.
TEST_F(WindowLayouts, WaveEditorItemFollowsItsEntry) {
    // The service set below captures a local counter by reference. The guard drops it however the
    // test body is left, including through a failed ASSERT.
    const auto reset = qScopeGuard([] { SetMainWindowServices({}); });
    SetMainWindowServices({});
    // The menu is created without a parent, so the test owns it.
    std::unique_ptr<QMenu> menu(Manager->CreateWindowsMenu(nullptr));
    QAction* item = Manager->Action_Windows_WaveEditor;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(menu->actions().contains(item));
    EXPECT_EQ(item->text(), QStringLiteral("Wave editor"));
    EXPECT_FALSE(item->isEnabled());
    int shown = 0;
    TMainWindowServices services;
    services.ShowWaveEditor = [&] { ++shown; };
    SetMainWindowServices(services);
    // The menu is never opened here, so its signal is emitted by hand; the item looks up its
    // service at that moment and not when the service is set.
    emit menu->aboutToShow();
    EXPECT_TRUE(item->isEnabled());
    // QAction::trigger() does nothing on a disabled action, so the count of 1 also depends on the
    // item having been enabled.
    item->trigger();
    EXPECT_EQ(shown, 1);
}

}  // namespace
