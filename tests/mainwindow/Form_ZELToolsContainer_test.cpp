// The tools container: docked windows as pages in the order of their
// captions, the idle pass's choice of a usable page, a tab pulled out of the
// tab row (refused right after a tab click), the short cuts of the active
// page's window, docked pages through a saved and restored window layout,
// and the windows handed back at its end.
#include "timeline/TransportTestDoubles.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/Form_Info.h"
#include "foundation/forms/Form_ZEL_ToolsWindow.h"
#include "mainwindow/Form_ZELToolsContainer.h"
#include "mainwindow/WindowManager.h"
#include "services/MainWindowServices.h"
#include "services/ToolWindowsServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "support/TestWidgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace transporttest;

namespace {

std::unique_ptr<TFormZELToolsWindow> toolWindow(const QString& Name, const QString& Caption) {
    auto form = std::make_unique<TFormZELToolsWindow>();
    form->setObjectName(Name);
    form->setWindowTitle(Caption);
    form->resize(300, 200);
    return form;
}

class ToolsContainer : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        InitGlobals();
        QDir().mkpath(Path_Configuration);
        TMainWindowServices main;
        main.WindowManagerState = [] { return int(WindowLayoutState.load()); };
        main.SetWindowManagerState = [](int Value) { WindowLayoutState.store(Value); };
        SetMainWindowServices(main);
        WindowLayoutState.store(0);
        ApplicationFormClosed.store(false);
        GlobalFinishedInitialization.store(true);
        TFormZELToolsWindow::SetNextToolsWindowDockStartTime(0);
        Container = std::make_unique<TFormZELToolsContainer>();
        Container->resize(500, 360);
    }
    void TearDown() override {
        Container.reset();
        GlobalFinishedInitialization.store(false);
        ApplicationFormClosed.store(true);
        SetMainWindowServices({});
        TransportFixture::TearDown();
    }
    QStringList TabTexts() const {
        QStringList texts;
        for (int i = 0; i < Container->PageControl_ToolsWindow->count(); ++i)
            texts << Container->PageControl_ToolsWindow->tabText(i);
        return texts;
    }
    QTabBar* Tabs() const { return Container->PageControl_ToolsWindow->tabBar(); }

    std::unique_ptr<TFormZELToolsContainer> Container;
};

TEST_F(ToolsContainer, PagesFollowTheCaptionsCaseSensitiveAndKeepEqualOnes) {
    auto web = toolWindow(QStringLiteral("FormZEL_HTTP_Server"), QStringLiteral("ZEL-Web Server"));
    auto log = toolWindow(QStringLiteral("FormInfos"), QStringLiteral("Log"));
    auto lower = toolWindow(QStringLiteral("FormLower"), QStringLiteral("log"));
    auto twin = toolWindow(QStringLiteral("FormTwin"), QStringLiteral("Log"));
    for (TFormZELToolsWindow* form : {web.get(), lower.get(), log.get(), twin.get()}) {
        form->show();
        Container->DockForm(form);
    }
    EXPECT_FALSE(web->isWindow());
    EXPECT_EQ(Container->PageIndexOf(web.get()), 0);
    EXPECT_TRUE(Container->Needs_SortPages);
    Container->SetActivePage(0);
    Container->show();
    Container->IdleAction(nullptr, GlobalGetTickCount());
    EXPECT_FALSE(Container->Needs_SortPages);
    EXPECT_EQ(TabTexts(), QStringList({"Log", "Log", "ZEL-Web Server", "log"}));
    EXPECT_EQ(Container->PageForm(0), log.get());
    EXPECT_EQ(Container->PageForm(1), twin.get());
    // The active page stayed the active one.
    EXPECT_EQ(Container->PageForm(Container->ActivePage()), web.get());
    // Sorting is no change of the user's: no layout save is asked for.
    EXPECT_EQ(WindowLayoutState.load(), 0);
    // Docking a docked window again adds no page.
    Container->DockForm(log.get());
    EXPECT_EQ(Container->PageControl_ToolsWindow->count(), 4);

    // Pages already in order under their captions are left as drawn: a sort
    // asked for again repaints nothing of the container.
    QApplication::processEvents();
    const QImage drawn = Container->grab().toImage();
    ASSERT_TRUE(drawn.save(zeltest::screenshotPath("tools_container_sorted")));
    zeltest::PaintRecorder paints;
    Container->PageControl_ToolsWindow->installEventFilter(&paints);
    Container->Needs_SortPages = true;
    Container->IdleAction(nullptr, GlobalGetTickCount());
    QApplication::processEvents();
    Container->PageControl_ToolsWindow->removeEventFilter(&paints);
    EXPECT_TRUE(paints.Rects.empty());
    EXPECT_EQ(TabTexts(), QStringList({"Log", "Log", "ZEL-Web Server", "log"}));
    EXPECT_EQ(Container->grab().toImage(), drawn);
}

TEST_F(ToolsContainer, TheIdlePassActivatesTheFirstPageWithAVisibleWindow) {
    auto first = toolWindow(QStringLiteral("FormA"), QStringLiteral("A"));
    auto second = toolWindow(QStringLiteral("FormB"), QStringLiteral("B"));
    auto third = toolWindow(QStringLiteral("FormC"), QStringLiteral("C"));
    for (TFormZELToolsWindow* form : {first.get(), second.get(), third.get()}) {
        form->show();
        Container->DockForm(form);
    }
    Container->show();
    first->hide();
    Container->SetActivePage(2);
    // The active page's window is closed: its tab goes, and the next pass
    // takes the first page whose window is shown.
    third->hide();
    EXPECT_FALSE(Container->PageControl_ToolsWindow->isTabVisible(2));
    Container->IdleAction(nullptr, GlobalGetTickCount());
    EXPECT_EQ(Container->ActivePage(), 1);
    // None qualifies: no page changes.
    second->hide();
    const int active = Container->ActivePage();
    Container->IdleAction(nullptr, GlobalGetTickCount());
    EXPECT_EQ(Container->ActivePage(), active);
    // Shown again, the window's tab comes back.
    third->show();
    EXPECT_TRUE(Container->PageControl_ToolsWindow->isTabVisible(2));
}

TEST_F(ToolsContainer, ATabPulledOutFloatsButNotRightAfterATabClick) {
    auto log = toolWindow(QStringLiteral("FormInfos"), QStringLiteral("Log"));
    auto web = toolWindow(QStringLiteral("FormZEL_HTTP_Server"), QStringLiteral("ZEL-Web Server"));
    for (TFormZELToolsWindow* form : {log.get(), web.get()}) {
        form->show();
        Container->DockForm(form);
    }
    Container->SetActivePage(0);
    Container->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Container.get()));
    const auto pullOut = [this](int Index) {
        const QPoint tab = Tabs()->tabRect(Index).center();
        QTest::mousePress(Tabs(), Qt::LeftButton, {}, tab);
        QMouseEvent move(QEvent::MouseMove, QPointF(tab.x(), tab.y() + 200),
                         Tabs()->mapToGlobal(QPointF(tab.x(), tab.y() + 200)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Tabs(), &move);
        QTest::mouseRelease(Tabs(), Qt::LeftButton, {}, QPoint(tab.x(), tab.y() + 200));
    };
    // A click on the second tab changes the page: pulled out at once, the
    // page stays.
    pullOut(1);
    EXPECT_EQ(Container->ActivePage(), 1);
    EXPECT_EQ(WindowLayoutState.load(), 1);
    EXPECT_FALSE(web->isWindow());
    EXPECT_GT(TFormZELToolsWindow::NextToolsWindowDockStartTime(), GlobalGetTickCount());
    // A second later (the clock's limit passed) the same pull floats it.
    TFormZELToolsWindow::SetNextToolsWindowDockStartTime(0);
    WindowLayoutState.store(0);
    pullOut(1);
    EXPECT_TRUE(web->isWindow());
    EXPECT_TRUE(web->isVisible());
    EXPECT_EQ(TabTexts(), QStringList({"Log"}));
    EXPECT_EQ(WindowLayoutState.load(), 1);
}

TEST_F(ToolsContainer, AShortCutOfTheLogPageRunsItsMenuItem) {
    zeltest::ScopedDataRoot root;
    auto log = std::make_unique<TFormInfos>();
    auto other = toolWindow(QStringLiteral("FormOther"), QStringLiteral("Other"));
    int cleared = 0;
    QObject::connect(log->Clearmessages1, &QAction::triggered, [&cleared] { ++cleared; });
    log->Clearmessages1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    for (QWidget* form : {static_cast<QWidget*>(log.get()), static_cast<QWidget*>(other.get())}) {
        form->show();
        Container->DockForm(form);
    }
    Container->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Container.get()));
    Container->SetActivePage(Container->PageIndexOf(log.get()));
    log->RichEdit_Log->setFocus();
    QTest::keyClick(log->RichEdit_Log, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(cleared, 1);
    // Another page active: the log's short cut is not its.
    Container->SetActivePage(Container->PageIndexOf(other.get()));
    QTest::keyClick(other.get(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(cleared, 1);

    // The container with its pages, as shown.
    Container->SetActivePage(Container->PageIndexOf(log.get()));
    zeltest::RunEventsFor(50);
    const QImage shown = Container->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown.save(zeltest::screenshotPath(QStringLiteral("tools_container"))));
    // The tab row shows both captions, and the log page its top row.
    const QRect row = Tabs()->geometry();
    const QRgb rowBackground = shown.pixel(row.right() - 2, row.center().y());
    int captionPixels = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x < Tabs()->tabRect(1).right(); ++x)
            if (std::abs(qGray(shown.pixel(x, y)) - qGray(rowBackground)) > 60) ++captionPixels;
    EXPECT_GT(captionPixels, 40);
    const QPoint logTop = log->CheckBox_LiveUpdate->mapTo(Container.get(), QPoint(0, 0));
    EXPECT_GT(logTop.y(), row.bottom());
    EXPECT_TRUE(QRect(QPoint(0, 0), shown.size()).contains(logTop));
}

TEST_F(ToolsContainer, DockedPagesSurviveALayoutSaveAndRestore) {
    auto main = std::make_unique<TFormZEL>();
    main->setObjectName(QStringLiteral("FormMehrspurEditor"));
    auto log = toolWindow(QStringLiteral("FormInfos"), QStringLiteral("Log"));
    auto web = toolWindow(QStringLiteral("FormZEL_HTTP_Server"), QStringLiteral("ZEL-Web Server"));
    auto free = toolWindow(QStringLiteral("FormFree"), QStringLiteral("Free"));
    GlobalFormList = std::make_unique<TFormList>();
    *GlobalFormList << main.get() << log.get() << Container.get() << web.get() << free.get();
    const auto clearList = qScopeGuard([] { GlobalFormList.reset(); });
    TToolWindowsServices windows = ToolWindowsServices();
    windows.DockIntoToolsContainer = [this](QWidget* Form) { Container->DockForm(Form); };
    windows.ToolsContainerActivePage = [this] { return Container->ActivePage(); };
    windows.SetToolsContainerActivePage = [this](int Page) { Container->SetActivePage(Page); };
    SetToolWindowsServices(windows);
    TWindowManager manager(main.get());

    main->show();
    Container->show();
    for (TFormZELToolsWindow* form : {log.get(), web.get()}) {
        form->show();
        Container->DockForm(form);
    }
    free->show();
    Container->SortPages();
    Container->SetActivePage(1);
    ASSERT_TRUE(manager.WindowManager_SaveWindowSettings(-1));

    // Everything changed: the log floats, the free window is docked, the
    // first page is active.
    Container->UndockForm(log.get(), QPoint(30, 40));
    Container->DockForm(free.get());
    Container->SetActivePage(0);
    ASSERT_TRUE(log->isWindow());
    ASSERT_TRUE(manager.WindowManager_RestoreWindowSettings(-1));
    EXPECT_FALSE(log->isWindow());
    EXPECT_FALSE(web->isWindow());
    EXPECT_TRUE(free->isWindow());
    EXPECT_TRUE(free->isVisible());
    EXPECT_EQ(TabTexts(), QStringList({"Log", "ZEL-Web Server"}));
    EXPECT_EQ(Container->ActivePage(), 1);
    // The page that was not active was kept as shown.
    EXPECT_TRUE(Container->PageControl_ToolsWindow->isTabVisible(0));
    EXPECT_FALSE(log->isHidden());
}

// A tool window that counts the wheel turns it gets.
class TWheelCountingToolWindow : public TFormZELToolsWindow {
public:
    int Turns = 0;

protected:
    void wheelEvent(QWheelEvent* Event) override {
        ++Turns;
        Event->accept();
    }
};

TEST_F(ToolsContainer, AWheelTurnOverTheTabRowGoesToTheActivePagesWindow) {
    TWheelCountingToolWindow first, second;
    first.setWindowTitle(QStringLiteral("A"));
    second.setWindowTitle(QStringLiteral("B"));
    for (TFormZELToolsWindow* form :
         {static_cast<TFormZELToolsWindow*>(&first), static_cast<TFormZELToolsWindow*>(&second)}) {
        form->show();
        Container->DockForm(form);
    }
    Container->SetActivePage(1);
    Container->show();
    const QPointF at = Tabs()->tabRect(0).center();
    QWheelEvent turn(at, Tabs()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(Tabs(), &turn);
    // The tab row keeps its page; the active page's window got the turn.
    EXPECT_EQ(Container->ActivePage(), 1);
    EXPECT_EQ(second.Turns, 1);
    EXPECT_EQ(first.Turns, 0);
    Container.reset();
}

TEST_F(ToolsContainer, ItsEndHandsTheDockedWindowsBack) {
    auto log = toolWindow(QStringLiteral("FormInfos"), QStringLiteral("Log"));
    log->show();
    Container->DockForm(log.get());
    QPointer<QWidget> watched(log.get());
    Container.reset();
    ASSERT_TRUE(watched);
    EXPECT_TRUE(log->isWindow());
    EXPECT_FALSE(log->isVisible());
}

}  // namespace
