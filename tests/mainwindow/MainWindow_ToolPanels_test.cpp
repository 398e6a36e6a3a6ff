// The roll-up tool panels, the tool area's width in its scroll box and the
// information combo that widens to the left while its list is open.

#include "mainwindow/MainWindow_ToolPanels.h"

#include "foundation/Global_Formatting.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

TEST(ToolPanels, RollingUpHidesTheChildrenAndRollingDownShowsThem) {
    QWidget host;
    auto* panel = new TRollUpPanel(QStringLiteral("Playback"), &host);
    auto* a = new QLabel(QStringLiteral("a"), panel);
    auto* b = new QLabel(QStringLiteral("b"), panel);
    panel->layout()->addWidget(a);
    panel->layout()->addWidget(b);
    host.show();
    QSignalSpy changed(panel, &TRollUpPanel::RollUpStateChanged);

    panel->CaptionButton()->click();
    EXPECT_TRUE(panel->RollUpState());
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(panel->CaptionButton()->isVisible());
    panel->SetRollUpState(false);
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(panel->CaptionButton()->isVisible());
    EXPECT_FALSE(panel->CaptionButton()->isChecked());
    panel->SetRollUpState(false);
    EXPECT_EQ(changed.count(), 2);
}

// Rolled up, the panel shrinks to its caption: the rows its content painted
// are gone from the picture.
TEST(ToolPanels, RolledUpPanelPaintsOnlyItsCaption) {
    TRollUpPanel panel(QStringLiteral("Screen"), nullptr);
    auto* content = new QWidget(&panel);
    content->setFixedSize(120, 60);
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, Qt::red);
    content->setPalette(pal);
    panel.layout()->addWidget(content);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const auto redPixels = [](const QImage& I) {
        int n = 0;
        for (int y = 0; y < I.height(); ++y)
            for (int x = 0; x < I.width(); ++x) n += I.pixelColor(x, y) == QColor(Qt::red);
        return n;
    };
    const QImage down = panel.grab().toImage();
    down.save(zeltest::screenshotPath(QStringLiteral("ToolPanel_RolledDown")));
    EXPECT_EQ(redPixels(down), 120 * 60);
    panel.SetRollUpState(true);
    const QImage up = panel.grab().toImage();
    up.save(zeltest::screenshotPath(QStringLiteral("ToolPanel_RolledUp")));
    EXPECT_EQ(redPixels(up), 0);
    EXPECT_LT(up.height(), down.height() - 50);
}

TEST(ToolPanels, ToolAreaIsAsWideAsItsRightmostPanelPlusMargin) {
    QScrollArea box;
    box.resize(300, 80);
    auto* area = new QWidget;
    box.setWidget(area);
    box.setWidgetResizable(false);
    auto* p = new QWidget(area);
    p->setGeometry(0, 0, 200, 40);
    auto* q = new QWidget(area);
    q->setGeometry(210, 0, 400, 40);
    box.show();

    EXPECT_TRUE(ToolPanelsResize(area, &box, 250));
    EXPECT_EQ(area->width(), 610 + 100);
    EXPECT_EQ(box.horizontalScrollBar()->maximum(), 610 - box.viewport()->width());
    EXPECT_FALSE(ToolPanelsResize(area, &box, 250));
    // A form wider than every panel gives the form's width.
    q->setGeometry(210, 0, 50, 40);
    ToolPanelsResize(area, &box, 900);
    EXPECT_EQ(area->width(), 1000);
}

TEST(ToolPanels, InformationsComboWidensLeftWhileOpen) {
    QWidget form;
    form.resize(600, 100);
    auto* panel = new QWidget(&form);
    panel->setGeometry(200, 50, 300, 30);
    auto* combo = new TInformationsComboBox(&form, panel);
    combo->addItems({QStringLiteral("one"), QStringLiteral("Wavemixer: ")});
    combo->setGeometry(0, 0, 300, 24);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QSignalSpy closed(combo, &TInformationsComboBox::ClosedUp);

    combo->showPopup();
    EXPECT_TRUE(combo->Widened());
    EXPECT_EQ(combo->geometry(), QRect(-200, 0, 500, 24));
    combo->hidePopup();
    EXPECT_EQ(combo->geometry(), QRect(0, 0, 300, 24));
    EXPECT_EQ(closed.count(), 1);
}

// The locator field on a clock in milliseconds: clicks start and pause,
// dragging over a digit steps by that digit's unit and stops at 0.
class LocatorMouse : public ::testing::Test {
protected:
    void SetUp() override {
        Field = new QLineEdit(&Host);
        Field->setText(QStringLiteral("00:01:02.500"));
        Field->setGeometry(0, 0, 300, 30);
        Mouse = new TLocatorFieldMouse(Field);
        Mouse->IsPlaying = [this] { return Playing; };
        Mouse->StartPlaying = [this] { Calls << QStringLiteral("Start"); };
        Mouse->PausePlaying = [this] { Calls << QStringLiteral("Pause"); };
        Mouse->ParseTime = [](const QString& Text, int64_t& P) { return GlobalTimeStrToPosition(P, 1000, Text); };
        Mouse->Position = [this] { return Pos; };
        Mouse->SetPosition = [this](int64_t P) {
            Pos = P;
            Sets << P;
        };
        Host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
    }
    // The point over the character at Index.
    QPoint Over(int Index) const {
        for (int x = 0; x < Field->width(); ++x)
            if (Field->cursorPositionAt(QPoint(x, 15)) == Index + 1) return QPoint(x - 2, 15);
        return {};
    }
    void Move(QPoint P) {
        QMouseEvent e(QEvent::MouseMove, P, Field->mapToGlobal(P), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Field, &e);
    }

    QWidget Host;
    QLineEdit* Field = nullptr;
    TLocatorFieldMouse* Mouse = nullptr;
    bool Playing = false;
    int64_t Pos = 62500;
    QStringList Calls;
    QList<int64_t> Sets;
};

TEST_F(LocatorMouse, DigitUnitsFollowTheTimeText) {
    const QString text = Field->text();
    EXPECT_EQ(Mouse->DigitUnit(text, 4), 60000);  // minutes
    EXPECT_EQ(Mouse->DigitUnit(text, 6), 10000);  // tens of seconds
    EXPECT_EQ(Mouse->DigitUnit(text, 11), 1);     // milliseconds
    EXPECT_EQ(Mouse->DigitUnit(text, 2), 0);      // the colon
    EXPECT_EQ(Mouse->DigitUnit(text, 40), 0);
}

TEST_F(LocatorMouse, DraggingOverADigitStepsTheLocator) {
    const QPoint p = Over(7);  // seconds
    ASSERT_FALSE(p.isNull());
    QTest::mousePress(Field, Qt::LeftButton, Qt::NoModifier, p);
    Move(p - QPoint(0, 3 * TLocatorFieldMouse::StepPixels));
    EXPECT_EQ(Pos, 65500);
    Move(p + QPoint(0, 100 * TLocatorFieldMouse::StepPixels));
    EXPECT_EQ(Pos, 0);
    QTest::mouseRelease(Field, Qt::LeftButton, Qt::NoModifier, p);
    Move(p - QPoint(0, 40));
    EXPECT_EQ(Sets, (QList<int64_t>{65500, 0}));
    EXPECT_TRUE(Calls.isEmpty());
}

TEST_F(LocatorMouse, ClicksStartAndPause) {
    const QPoint p = Over(0);
    Playing = true;
    QTest::mousePress(Field, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(Calls, QStringList({"Pause"}));
    Playing = false;
    QMouseEvent right(QEvent::MouseButtonPress, p, Field->mapToGlobal(p), Qt::RightButton,
                      Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(Field, &right);
    EXPECT_EQ(Calls, QStringList({"Pause", "Start"}));
    QTest::mouseRelease(Field, Qt::LeftButton, Qt::NoModifier, p);
    // A right click alone does nothing of this.
    QTest::mouseClick(Field, Qt::RightButton, Qt::NoModifier, p);
    EXPECT_EQ(Calls.size(), 2);
}

}  // namespace

#include "foundation/forms/SchiebeRegler_Component.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "services/AudioServices.h"
#include "support/TestLog.h"
#include "timeline/TransportTestDoubles.h"

namespace {

// The system volume slider on a fake mixer: it shows the mixer's volume and
// moving it with the mouse lands the mixer on the slider's value.
class SystemVolume : public transporttest::TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        TAudioServices s = AudioServices();
        s.SystemVolume = [this] { return Mixer; };
        s.SetSystemVolume = [this](int V) { Mixer = V; };
        s.SystemMute = [] { return false; };
        SetAudioServices(s);
        Window = std::make_unique<TFormMehrspurEditor>();
    }
    void TearDown() override {
        Window.reset();
        SetAudioServices({});
        TransportFixture::TearDown();
    }
    int Mixer = 32768;
    std::unique_ptr<TFormMehrspurEditor> Window;
};

TEST_F(SystemVolume, SliderShowsAndSetsTheMixerVolume) {
    Window->Transport()->AudioMixer_SystemControlChange();
    TSystemVolumeSlider slider(Window->Transport(), nullptr);
    slider.resize(300, 24);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    EXPECT_EQ(slider.SchiebeRegler_MasterVolume->Value(), 32768);
    EXPECT_EQ(slider.Label_MasterVolInfo->text(), QStringLiteral("App-Vol: 50%"));

    // Programmatic changes leave the mixer alone.
    slider.SchiebeRegler_MasterVolume->SetValue(1000);
    EXPECT_EQ(Mixer, 32768);

    TSchiebeRegler* r = slider.SchiebeRegler_MasterVolume;
    const QPoint end(r->width() - 1, r->height() / 2);
    QTest::mousePress(r, Qt::LeftButton, Qt::NoModifier, QPoint(r->width() / 2, r->height() / 2));
    QMouseEvent drag(QEvent::MouseMove, end, r->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(r, &drag);
    QTest::mouseRelease(r, Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_GT(Mixer, 32768);
    EXPECT_EQ(Mixer, r->Value());
    EXPECT_EQ(slider.Label_MasterVolInfo->text(), QStringLiteral("App-Vol: %1%").arg(qRound(Mixer / 655.35)));
    // The mixer changed elsewhere: the slider follows.
    Mixer = 0;
    Window->Transport()->AudioMixer_SystemControlChange();
    slider.Refresh();
    EXPECT_EQ(r->Value(), 0);
    EXPECT_EQ(slider.Label_MasterVolInfo->text(), QStringLiteral("App-Vol: 0%"));
}

}  // namespace

#include "mainwindow/MainWindowTestFixture.h"

#include <QWheelEvent>

namespace {

// The tool area placed in the main window: at the top, the eight panels side
// by side with the window's actions on their buttons.
class PlacedToolPanels : public mainwindowtest::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Area = Window->ToolPanels();
        ASSERT_NE(Area, nullptr);
    }
    // The panel's place in the window.
    QRect InWindow(QWidget* W) const { return QRect(W->mapTo(Window.get(), QPoint(0, 0)), W->size()); }
    static int DarkPixels(const QImage& Image, const QRect& R) {
        int n = 0;
        for (int y = R.top(); y <= R.bottom(); ++y)
            for (int x = R.left(); x <= R.right(); ++x) n += qGray(Image.pixel(x, y)) < 100;
        return n;
    }

    TToolAreaScrollBox* Area = nullptr;
};

TEST_F(PlacedToolPanels, PanelsSitAboveTheProjectTabsInTheirOrderAndShowTheirButtons) {
    Window->resize(1900, 700);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QApplication::processEvents();

    const QImage shot = Window->grab().toImage();
    EXPECT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("main_window_tool_panels"))));
    const QRect box = InWindow(Area);
    EXPECT_LT(box.bottom(), InWindow(Window->TabSheet_NoProjectLoaded).top());
    const QStringList captions = {"Edit", "DLOK", "Playback", "Project", "Screen", "Infos", "View", "Quick-Edit"};
    int right = -1;
    for (qsizetype i = 0; i < captions.size(); ++i) {
        TRollUpPanel* panel = Area->Panels().at(i);
        SCOPED_TRACE(captions.at(i).toStdString());
        EXPECT_EQ(panel->Caption(), captions.at(i));
        // No panel is squeezed below what its buttons need.
        EXPECT_EQ(panel->size(), panel->sizeHint());
        EXPECT_TRUE(panel->isVisible());
        const QRect r = InWindow(panel);
        EXPECT_GT(r.left(), right);  // side by side, no overlap
        right = r.right();
        EXPECT_EQ(r.top(), box.top());
        // Caption and buttons draw text where the box shows them.
        if (box.contains(r)) EXPECT_GT(DarkPixels(shot, r), 20);
    }
    // The buttons run the window's actions.
    EXPECT_TRUE(box.contains(InWindow(Area->scExPanel_Playback)));
    auto* start = Area->scExPanel_Playback->findChild<QToolButton*>(QStringLiteral("ToolButton_Action_Playback_Start"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->defaultAction(), Window->Action_Playback_Start);
    EXPECT_NE(Area->scExPanel_Edit->findChild<QToolButton*>(QStringLiteral("ToolButton_Action_Edit_Cut")), nullptr);
    // The main pass feeds the gauges of the Infos panel.
    ASSERT_NE(Window->MainPass().GaugeFPS, nullptr);
    EXPECT_TRUE(Area->scExPanel_SysInfos->isAncestorOf(Window->MainPass().GaugeFPS));
    EXPECT_TRUE(Area->scExPanel_SysInfos->isAncestorOf(Window->MainPass().GaugeUPS));
}

TEST_F(PlacedToolPanels, RollingAPanelUpRealignsTheRowAndNarrowsTheArea) {
    Window->resize(500, 600);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QApplication::processEvents();
    QScrollBar* bar = Area->horizontalScrollBar();
    const int rangeBefore = bar->maximum();
    ASSERT_GT(rangeBefore, 0);  // the row is wider than the window
    TRollUpPanel* screen = Area->scExPanel_Screen;
    TRollUpPanel* next = Area->scExPanel_SysInfos;
    const int widthBefore = screen->width();

    screen->CaptionButton()->click();
    EXPECT_TRUE(screen->RollUpState());
    EXPECT_LT(screen->width(), widthBefore);
    // The panel that changed waits for the idle pass.
    EXPECT_NE(Area->FExPanel_to_ReAlign, nullptr);
    Window->IdleAction(nullptr, GlobalGetTickCount() + 1000);
    EXPECT_EQ(Area->FExPanel_to_ReAlign, nullptr);
    EXPECT_EQ(next->x(), screen->geometry().right() + 1 + Area->Panel_ToolPanels_Oben->layout()->spacing());
    EXPECT_LT(bar->maximum(), rangeBefore);
    EXPECT_EQ(
        Area->Panel_ToolPanels_Oben->width(),
        std::max(Window->contentsRect().width(), Area->scExPanel_MehrSpurModusOnHold->geometry().right() + 1) + 100);

    // Rolled down again: the buttons come back and the row widens.
    screen->SetRollUpState(false);
    Window->IdleAction(nullptr, GlobalGetTickCount() + 2000);
    EXPECT_EQ(screen->width(), widthBefore);
    EXPECT_EQ(bar->maximum(), rangeBefore);
}

// The scroll area measures the whole panel, margin included, at every layout
// request and resize of the panel; the range the box keeps ends at the last
// panel. The bar neither passes through the measured range nor paints again
// for a range that ends where it was.
TEST_F(PlacedToolPanels, MeasuringTheAreaLeavesTheBarAsItIs) {
    Window->resize(500, 600);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QApplication::processEvents();
    QScrollBar* bar = Area->horizontalScrollBar();
    const int range = bar->maximum();
    ASSERT_GT(range, 0);
    ASSERT_NE(Area->Panel_ToolPanels_Oben->width() - Area->viewport()->width(), range);  // the margin
    const QImage before = bar->grab().toImage();

    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* E) override {
            Count += E->type() == QEvent::Paint;
            return false;
        }
    } paints;
    bar->installEventFilter(&paints);
    QSignalSpy ranges(bar, &QScrollBar::rangeChanged);
    QWidget* panel = Area->Panel_ToolPanels_Oben;
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(Area, &layoutRequest);
    panel->resize(panel->width(), panel->height() + 1);
    panel->resize(panel->width(), panel->height() - 1);
    QCoreApplication::postEvent(Area, new QEvent(QEvent::LayoutRequest));
    QApplication::processEvents();

    for (const QList<QVariant>& r : ranges) EXPECT_EQ(r.at(1).toInt(), range);
    EXPECT_EQ(bar->maximum(), range);
    EXPECT_EQ(paints.Count, 0);
    const QImage after = bar->grab().toImage();
    EXPECT_TRUE(after.save(zeltest::screenshotPath(QStringLiteral("tool_area_bar_after_measuring"))));
    EXPECT_EQ(after, before);
    bar->removeEventFilter(&paints);
}

// The wheel over the tool area: the window's share (the whole delta to the
// left) and the box's own third, vertical only while that bar shows.
TEST_F(PlacedToolPanels, WheelScrollsTheToolArea) {
    Window->resize(500, 600);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QApplication::processEvents();
    QScrollBar* h = Area->horizontalScrollBar();
    QScrollBar* v = Area->verticalScrollBar();
    ASSERT_TRUE(h->isVisible());
    ASSERT_FALSE(v->isVisible());
    struct Case {
        const char* Name;
        int Delta;
        Qt::KeyboardModifiers Keys;
        Qt::MouseButtons Buttons;
        bool HorizontalWheel;
        int Moved;  // change of the horizontal position
        bool Handled;
    };
    const Case cases[] = {
        {"wheel down", -120, Qt::NoModifier, Qt::NoButton, false, 120 + 40, true},
        {"wheel up", 120, Qt::NoModifier, Qt::NoButton, false, -(120 + 40), true},
        {"shift", -120, Qt::ShiftModifier, Qt::NoButton, false, 160, true},
        {"left button", -120, Qt::NoModifier, Qt::LeftButton, false, 160, true},
        {"horizontal wheel with ctrl", -120, Qt::ControlModifier, Qt::NoButton, true, 160, true},
        {"ctrl: the window's share only", -120, Qt::ControlModifier, Qt::NoButton, false, 120, false},
        {"right button: the window's share only", -120, Qt::NoModifier, Qt::RightButton, false, 120, false},
        {"clamped to 1000", -5000, Qt::ControlModifier, Qt::NoButton, false, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        h->setValue(h->maximum() / 2);
        if (h->maximum() < 3000) h->setMaximum(3000);  // room for the clamped case
        h->setValue(1500);
        EXPECT_EQ(Area->MouseWheel(c.Delta, c.Keys, c.Buttons, c.HorizontalWheel), c.Handled);
        EXPECT_EQ(h->value() - 1500, c.Moved);
    }

    // A wheel event over the box is taken there.
    h->setValue(100);
    QWheelEvent wheel(QPointF(5, 5), Area->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 60),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Area->viewport(), &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(h->value(), 100 - 60 - 20);

    // With the vertical bar showing, the box's own share goes there (here
    // with nothing to scroll: not handled) and not to the horizontal bar.
    Area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QApplication::processEvents();
    ASSERT_TRUE(v->isVisible());
    h->setValue(1500);
    EXPECT_FALSE(Area->MouseWheel(-120, Qt::NoModifier, Qt::NoButton, false));
    EXPECT_EQ(h->value(), 1620);
}

// No system mixer: nothing lowers the program's output, so the slider stays
// full, and the window says that there is no mixer.
class NoSystemMixer : public transporttest::TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        SetAudioServices({});
        Window = std::make_unique<TFormMehrspurEditor>();
    }
    void TearDown() override {
        Window.reset();
        TransportFixture::TearDown();
    }
    std::unique_ptr<TFormMehrspurEditor> Window;
};

TEST_F(NoSystemMixer, ApplicationVolumeSaysThereIsNoMixer) {
    zeltest::LogCapture log;
    TSystemVolumeSlider* slider = Window->StatusArea()->SystemVolumeSlider();
    Window->StatusArea()->IdleRefresh();
    EXPECT_EQ(slider->Label_MasterVolInfo->text(), QStringLiteral("App-Vol: no system mixer"));
    EXPECT_EQ(slider->SchiebeRegler_MasterVolume->Value(), TMainWindowTransport::ApplicationVolumeMax);
    EXPECT_EQ(Window->Transport()->ApplicationVolumePercent(), 100);
    EXPECT_FALSE(Window->Transport()->Action_ApplicationVolumeMuteTOGGLE->isChecked());

    // A step down or a mute has no mixer to set: the display stays, and the
    // log says why.
    Window->Transport()->Action_ApplicationVolumeDown->trigger();
    Window->Transport()->Action_ApplicationVolumeMuteTOGGLE->trigger();
    Window->StatusArea()->IdleRefresh();
    EXPECT_EQ(slider->Label_MasterVolInfo->text(), QStringLiteral("App-Vol: no system mixer"));
    EXPECT_EQ(log.CountContaining(QStringLiteral("Application volume: this machine has no system mixer")), 2);
}

}  // namespace
