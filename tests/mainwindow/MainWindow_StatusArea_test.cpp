// The status area of the main window: the even layout of the area fields,
// the temporary hint, the speed and volume displays with the scheduled
// status caption, typed area and locator times, its picture, and its height
// in a main window without a project.

#include "mainwindow/MainWindowTestFixture.h"
#include "timeline/TransportTestDoubles.h"
#include "timeline_forms/TimelineFixture.h"

#include "foundation/forms/SchiebeRegler_Component.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "mainwindow/MainWindow_UnseenPaints.h"
#include "project/Datei_SectionItem.h"
#include "project/OpenProjects.h"
#include "services/AudioServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "support/TestWidgets.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

using namespace mainwindowtest;
using namespace transporttest;

namespace {

constexpr int64_t cStatusUnitsPerMS = 10000;

class StatusArea : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Area = Window->StatusArea();
    }

    void OpenProject() {
        const QString fileName =
            WriteTestProject(DataRoot.filePath(QStringLiteral("status.ZEL_Project_mirevo_zuzezuvo")));
        ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
    }

    // Seconds as the fields show them.
    QString Text(int Seconds) { return Manager->PositionToTimeStr(Seconds * 1000 * cStatusUnitsPerMS, false); }

    TMainWindowStatusArea* Area = nullptr;
};

TEST(StatusAreaLayout, ChildrenShareTheWidthAndTheLastReachesTheEdge) {
    struct Case {
        int Width, Children;
        std::vector<std::pair<int, int>> Expected;  // left, width
    };
    for (const Case& c :
         {Case{161, 2, {{0, 80}, {81, 80}}}, Case{10, 3, {{0, 3}, {4, 2}, {7, 3}}}, Case{100, 1, {{0, 100}}}}) {
        QWidget panel;
        panel.resize(c.Width, 20);
        for (int i = 0; i < c.Children; ++i) new QWidget(&panel);
        LayoutChildrenEvenly(&panel);
        const auto children = panel.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (int i = 0; i < c.Children; ++i) {
            EXPECT_EQ(children[i]->x(), c.Expected[i].first) << c.Width << "/" << i;
            EXPECT_EQ(children[i]->width(), c.Expected[i].second) << c.Width << "/" << i;
        }
    }
    QWidget empty;
    LayoutChildrenEvenly(&empty);  // no children: nothing to do
}

TEST_F(StatusArea, TempHintFlagsTheStatusBarOnlyWhenItChanges) {
    Area->SetTempHint(QStringLiteral("Saving..."));
    EXPECT_TRUE(Area->TempHintPending());
    Area->ShowTempHint();
    EXPECT_EQ(Area->StatusBar_Infos->text(), QStringLiteral("Saving..."));
    Area->SetTempHint(QStringLiteral("Saving..."));
    EXPECT_FALSE(Area->TempHintPending());
    Area->SetTempHint(QStringLiteral("Saved"));
    EXPECT_TRUE(Area->TempHintPending());
}

TEST_F(StatusArea, TheInformationListGetsItsMixerLineOnceShownAndAnUnchangedLineIsNotWrittenAgain) {
    // The mixer's line reads as the test sets it.
    const TAudioServices saved = AudioServices();
    const auto restore = qScopeGuard([&saved] { SetAudioServices(saved); });
    TAudioServices audio = saved;
    QString mixer = QStringLiteral("Errors: 0");
    audio.WaveMixerInformations = [&mixer] { return mixer; };
    SetAudioServices(audio);

    QComboBox* list = Area->ComboBox_Informations;
    Window->show();
    ASSERT_TRUE(list->isVisible());
    Area->Update_InfoSections();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Wavemixer: Errors: 0"));
    EXPECT_EQ(list->currentIndex(), 0);

    int inserted = 0, written = 0;
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&inserted] { ++inserted; });
    QObject::connect(list->model(), &QAbstractItemModel::dataChanged, [&written] { ++written; });
    for (int pass = 0; pass < 2; ++pass) Area->Update_InfoSections();
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(written, 0);
    // A changed line goes into the same item; a hidden list is left as it is.
    mixer = QStringLiteral("Errors: 1");
    Area->Update_InfoSections();
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Wavemixer: Errors: 1"));
    EXPECT_EQ(written, 1);
    Window->hide();
    mixer = QStringLiteral("Errors: 2");
    Area->Update_InfoSections();
    EXPECT_EQ(list->itemText(0), QStringLiteral("Wavemixer: Errors: 1"));
}

TEST_F(StatusArea, SpeedVolumeAndScheduledStatusDisplays) {
    OpenProject();
    Manager->SetPlaybackRate(1.01);
    Area->UpdatePlaybackSpeedDisplay();
    EXPECT_EQ(Area->Label_Speed->text(), QStringLiteral("Speed: 1.01"));
    EXPECT_EQ(Area->SchiebeRegler_Speed->Value(), 1010);
    EXPECT_EQ(Area->SchiebeRegler_Speed->MaxValue(), int(std::lround(Manager->Playbackrate_Max() * 1000)));
    Manager->SetPlaybackRate(1.0);
    Area->UpdatePlaybackSpeedDisplay();
    EXPECT_EQ(Area->Label_Speed->text(), QStringLiteral("Speed: 1.0"));
    EXPECT_EQ(Area->Label_Playback->text(), QStringLiteral("Playback"));

    // A jump while playing schedules the restart; the caption shows it.
    Manager->SetStatus(msPlaying);
    Manager->SetPlayPosition(1000 * cStatusUnitsPerMS);
    ASSERT_NE(Manager->NextStartPlaybackTime(), 0);
    Area->UpdatePlaybackSpeedDisplay();
    EXPECT_TRUE(Area->Label_Playback->text().startsWith(QStringLiteral("Playback [Play in ")));
    EXPECT_TRUE(Area->Label_Playback->text().endsWith(QStringLiteral("ms]")));
    Manager->NextStartPlaybackTime_Reset();
    Area->UpdatePlaybackSpeedDisplay();
    EXPECT_EQ(Area->Label_Playback->text(), QStringLiteral("Playback"));

    Window->Transport()->ChangePlaybackVolume(42);
    Area->UpdatePlaybackVolumeDisplay();
    EXPECT_EQ(Area->Label_PlaybackVolume->text(), QStringLiteral("Volume: 42%"));
    EXPECT_EQ(Area->SchiebeRegler_PlaybackVolume->Value(), 42);
    EXPECT_TRUE(Area->Label_PlaybackVolume->toolTip().startsWith(QStringLiteral("Playback Volume: 42%\r\nUse [")));

    // Unchanged values leave both displays alone; a reset tag has them
    // written again.
    Area->Label_PlaybackVolume->setText(QStringLiteral("kept"));
    Area->Label_Speed->setText(QStringLiteral("kept"));
    Area->UpdatePlaybackVolumeDisplay();
    Area->UpdatePlaybackSpeedDisplay();
    EXPECT_EQ(Area->Label_PlaybackVolume->text(), QStringLiteral("kept"));
    EXPECT_EQ(Area->Label_Speed->text(), QStringLiteral("kept"));
    Area->Label_PlaybackVolume->setProperty("Tag", QVariant());
    Area->Label_Speed->setProperty("Tag", QVariant());
    Area->UpdatePlaybackVolumeDisplay();
    Area->UpdatePlaybackSpeedDisplay();
    EXPECT_EQ(Area->Label_PlaybackVolume->text(), QStringLiteral("Volume: 42%"));
    EXPECT_EQ(Area->Label_Speed->text(), QStringLiteral("Speed: 1.0"));
}

// The speed and volume captions read as the status pass shows them from the
// start: its first run changes neither their text nor their size.
TEST_F(StatusArea, SpeedAndVolumeCaptionsStartAsThePassShowsThem) {
    TMainWindowStatusArea fresh(Window->Transport(), nullptr);
    const QString speed = fresh.Label_Speed->text(), volume = fresh.Label_PlaybackVolume->text();
    const QSize speedSize = fresh.Label_Speed->sizeHint(), volumeSize = fresh.Label_PlaybackVolume->sizeHint();
    EXPECT_EQ(speed, QStringLiteral("Speed: 1.0"));
    EXPECT_EQ(volume, QStringLiteral("Volume: %1%").arg(Manager->Volume()));
    fresh.UpdatePlaybackSpeedDisplay();
    fresh.UpdatePlaybackVolumeDisplay();
    EXPECT_EQ(fresh.Label_Speed->text(), speed);
    EXPECT_EQ(fresh.Label_PlaybackVolume->text(), volume);
    EXPECT_EQ(fresh.Label_Speed->sizeHint(), speedSize);
    EXPECT_EQ(fresh.Label_PlaybackVolume->sizeHint(), volumeSize);
}

// The hint line shows log lines of any length: a long one is cut at the
// window's edge and never makes the window wider than the screen.
TEST_F(StatusArea, ALongHintNeverWidensTheWindow) {
    Window->resize(1100, 800);
    Window->show();
    ASSERT_TRUE(zeltest::WaitUntil([this] { return Window->windowHandle() && Window->windowHandle()->isExposed(); }));
    const int width = Window->width();
    Area->SetTempHint(QStringLiteral("[Thread: 1] ") + QString(400, QLatin1Char('x')));
    Area->IdleRefresh();
    ASSERT_TRUE(Area->StatusBar_Infos->text().endsWith(QStringLiteral("xxx")));
    zeltest::RunEventsFor(50);  // the layouts' requests up to the window
    EXPECT_EQ(Window->width(), width);
    EXPECT_LE(Window->minimumSizeHint().width(), width);
}

// The hint line asks for the height a label of the same hint asks for,
// whatever the hint: one line of plain characters (measured once), other
// characters, more lines, rich text, only spaces, nothing. It asks for no
// width for a plain line (its layout ignores the width).
TEST_F(StatusArea, TheHintLineIsAsHighAsALabelOfItsHint) {
    QLabel* line = Area->StatusBar_Infos;
    QLabel label(line->parentWidget());
    label.setSizePolicy(line->sizePolicy());
    const QString path = QStringLiteral(" [ZEL Commandlist manager]: Opening project [/tmp/a/b.ZEL_Project]...");
    for (const QString& hint : {path, QStringLiteral("x"), path + QString(300, QLatin1Char('y')),
                                QStringLiteral(" Gr\u00fc\u00dfe & \u6e2c\u8a66"), QStringLiteral("first\nsecond"),
                                QStringLiteral("<b>bold</b> <i>hint</i>"), QStringLiteral("   "), QString()}) {
        SCOPED_TRACE(hint.toStdString());
        line->setText(hint);
        label.setText(hint);
        EXPECT_EQ(line->sizeHint().height(), label.sizeHint().height());
        EXPECT_EQ(line->minimumSizeHint().height(), label.minimumSizeHint().height());
    }
    line->setText(path);
    EXPECT_EQ(line->sizeHint().width(), 0);
    // A hint in a larger font is measured anew.
    QFont larger = line->font();
    larger.setPointSize(larger.pointSize() * 2);
    line->setFont(larger);
    label.setFont(larger);
    label.setText(path);
    EXPECT_EQ(line->sizeHint().height(), label.sizeHint().height());
}

TEST_F(StatusArea, TypedAreaAndLocatorTimes) {
    OpenProject();
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    control->SetAreaStop(3000 * cStatusUnitsPerMS);
    control->SetAreaStart(1000 * cStatusUnitsPerMS);
    // Shift keeps the length: a new end moves the start along, and back.
    Area->AreaTextEntered(false, Text(5), true);
    EXPECT_EQ(control->AreaStop(), 5000 * cStatusUnitsPerMS);
    EXPECT_EQ(control->AreaStart(), 3000 * cStatusUnitsPerMS);
    Area->AreaTextEntered(true, Text(2), true);
    EXPECT_EQ(control->AreaStart(), 2000 * cStatusUnitsPerMS);
    EXPECT_EQ(control->AreaStop(), 4000 * cStatusUnitsPerMS);
    Area->AreaTextEntered(true, Text(1), false);
    EXPECT_EQ(control->AreaStart(), 1000 * cStatusUnitsPerMS);
    EXPECT_EQ(control->AreaStop(), 4000 * cStatusUnitsPerMS);
    // Text that is no time changes nothing.
    Area->AreaTextEntered(true, QStringLiteral("abc"), false);
    EXPECT_EQ(control->AreaStart(), 1000 * cStatusUnitsPerMS);

    // A typed locator time while playing pauses first: the restart after
    // the jump is a pause, not play.
    Manager->SetStatus(msPlaying);
    Area->LocatorTextEntered(Text(7));
    EXPECT_EQ(Manager->PlayPosition(), 7000 * cStatusUnitsPerMS);
    EXPECT_NE(Manager->Status(), msPlaying);
    EXPECT_EQ(Manager->NextStartPlaybackTime_Mode(), msPaused);
    Area->LocatorTextEntered(QStringLiteral("x:y"));
    EXPECT_EQ(Manager->PlayPosition(), 7000 * cStatusUnitsPerMS);
}

TEST_F(StatusArea, PictureFollowsTheVolume) {
    OpenProject();
    Area->resize(900, 30);
    Window->Transport()->ChangePlaybackVolume(100);
    Area->SetTempHint(QStringLiteral("Ready"));
    Area->IdleRefresh();
    Area->UpdatePlaybackVolumeDisplay();
    QImage full = Area->grab().toImage();
    full.save(zeltest::screenshotPath(QStringLiteral("mainwindow_status_area")));
    Window->Transport()->ChangePlaybackVolume(0);
    Area->UpdatePlaybackVolumeDisplay();
    QImage empty = Area->grab().toImage();

    // Three quarters along the volume slider the bar is drawn at 100 and
    // not at 0; the label's text changed too.
    TSchiebeRegler* slider = Area->SchiebeRegler_PlaybackVolume;
    const QPoint p =
        slider->mapTo(Area, QPoint(slider->width() * 3 / 4, slider->height() / 2)) * full.devicePixelRatio();
    ASSERT_TRUE(full.rect().contains(p));
    EXPECT_NE(full.pixel(p), empty.pixel(p));
    const QRect label =
        QRect(Area->Label_PlaybackVolume->mapTo(Area, QPoint(0, 0)), Area->Label_PlaybackVolume->size());
    EXPECT_NE(full.copy(label), empty.copy(label));
}

// While a show plays the pass hands the locator field a new time every few
// milliseconds, more often than the screen shows a picture: the field is
// drawn at most once a refresh, and the newest time always arrives.
TEST_F(StatusArea, TheLocatorFieldIsDrawnAtMostOnceARefreshWithTheNewestTime) {
    OpenProject();
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    auto* field = dynamic_cast<TLocatorTimeField*>(Area->MouseUpDownEdit_ZeitAnzeige);
    ASSERT_NE(field, nullptr);
    TMainWindowStatusPass* pass = Window->StatusPass();
    ASSERT_NE(pass, nullptr);
    const qreal hz = field->screen() && field->screen()->refreshRate() > 1 ? field->screen()->refreshRate() : 60.0;
    const int refreshMS = std::clamp(qRound(1000.0 / hz), 4, 50);
    TMainWindowStatusSource source;
    source.States.N = true;
    // The first time the field takes from the line edit.
    source.PlayPosition = 999 * cStatusUnitsPerMS;
    pass->LocatorAnzeige(source);
    zeltest::RunEventsFor(100);
    zeltest::PaintRecorder paints;
    field->installEventFilter(&paints);
    QElapsedTimer clock;
    clock.start();
    int passes = 0;
    while (clock.elapsed() < 300) {
        source.PlayPosition = (1000 + clock.elapsed()) * cStatusUnitsPerMS + passes;
        pass->LocatorAnzeige(source);
        ++passes;
        zeltest::RunEventsFor(1);
    }
    const qint64 spent = clock.elapsed();
    const QString last = Manager->PositionToTimeStr(source.PlayPosition, false);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return field->text() == last; }, 1000)) << field->text().toStdString();
    zeltest::RunEventsFor(50);
    EXPECT_GT(passes, 3 * int(spent / refreshMS)) << "too few passes to tell";
    EXPECT_LE(int(paints.Rects.size()), int(double(spent) * hz / 1000.0) + 3) << passes << " passes";
    EXPECT_TRUE(field->grab().save(zeltest::screenshotPath(QStringLiteral("mainwindow_locator_field"))));
}

// The field beside a plain line edit of its size: what the field draws of a
// time it took is what the line edit draws of the same text, also of a text
// too wide for it, which the line edit scrolls by what it showed before.
class LocatorField : public ::testing::Test {
protected:
    void SetUp() override {
        Holder.resize(300, 40);
        Field = new TLocatorTimeField(&Holder);
        Edit = new QLineEdit(&Holder);
        for (QLineEdit* e : {static_cast<QLineEdit*>(Field), Edit}) e->setFixedSize(110, 24);
        Edit->move(150, 0);
        // Neither of the two has the focus.
        auto* focus = new QPushButton(QStringLiteral("focus"), &Holder);
        focus->move(0, 30);
        Holder.resize(300, 60);
        Holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Holder));
        focus->setFocus();
        ASSERT_TRUE(zeltest::WaitUntil([focus] { return focus->hasFocus(); }));
    }
    // Hands the field Text and waits for a refresh to have taken it.
    void Show(const QString& Text) {
        Field->ShowTime(Text);
        ASSERT_TRUE(zeltest::WaitUntil([&] { return Field->TimeText() == Text; }));
        zeltest::RunEventsFor(60);
    }
    QImage FieldPicture() { return Field->grab().toImage(); }
    QImage EditPicture(const QString& Text) {
        Edit->setText(Text);
        return Edit->grab().toImage();
    }

    QWidget Holder;
    TLocatorTimeField* Field = nullptr;
    QLineEdit* Edit = nullptr;
};

TEST_F(LocatorField, DrawsTheTimesItTakesAsTheLineEditDoes) {
    const char* const texts[] = {
        "00:00:00.000", "00:12:34.567",         "01:59:59.999",       "-00:00:00.040",     "123456789",   "0:05.5",
        "10:00:00.000", "-123:45:59.999999999", "-3:45:59.999999999", "-123:45:59.999999", "10:00:00.000"};
    QImage strip(110 * int(std::size(texts)), 24 * 2, QImage::Format_ARGB32);
    int column = 0;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QString t = QString::fromLatin1(text);
        Show(t);
        EXPECT_TRUE(Field->DrawsTimeItself()) << "the glyphs of a time are laid out once";
        const QImage drawn = FieldPicture();
        const QImage expected = EditPicture(t);
        EXPECT_EQ(drawn, expected);
        QPainter(&strip).drawImage(110 * column, 0, drawn);
        QPainter(&strip).drawImage(110 * column++, 24, expected);
    }
    EXPECT_TRUE(strip.save(zeltest::screenshotPath(QStringLiteral("mainwindow_locator_field_glyphs"))));
}

// A moving time changes a few digits a refresh: only their room is painted
// again, and what the screen then shows of the field is what the line edit
// draws of the whole time.
TEST_F(LocatorField, AMovingTimePaintsOnlyTheGlyphsThatChanged) {
    zeltest::PaintRecorder paints;
    Field->installEventFilter(&paints);
    const char* const texts[] = {"00:00:10.017", "00:00:10.033", "00:00:19.999", "00:01:20.000", "-00:01:20.000"};
    QImage strip(110 * int(std::size(texts)), 24 * 4, QImage::Format_RGB32);
    // In the light look and in a dark one (the program's theme).
    for (const bool dark : {false, true}) {
        if (dark) {
            QPalette palette = Holder.palette();
            palette.setColor(QPalette::Base, QColor(0x1f, 0x1f, 0x21));
            palette.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x30));
            palette.setColor(QPalette::Text, Qt::white);
            Holder.setPalette(palette);
        }
        Show(QStringLiteral("00:00:10.000"));
        ASSERT_TRUE(Field->DrawsTimeItself());
        int column = 0;
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            const QString t = QString::fromLatin1(text);
            paints.Rects.clear();
            Show(t);
            ASSERT_FALSE(paints.Rects.empty());
            // The last two digits: a fifth of the field.
            if (column < 2)
                for (const QRect& r : paints.Rects) EXPECT_LT(r.width(), Field->width() / 5) << "the changed digits";
            const qreal ratio = Holder.devicePixelRatioF();
            const QImage screen =
                Holder.screen()->grabWindow(Holder.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage shown = screen.copy(QRect(Field->pos() * ratio, Field->size() * ratio));
            const QImage expected = EditPicture(t).convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(shown, expected) << (dark ? "dark" : "light");
            QPainter(&strip).drawImage(110 * column, 48 * dark, shown);
            QPainter(&strip).drawImage(110 * column++, 48 * dark + 24, expected);
        }
    }
    EXPECT_TRUE(strip.save(zeltest::screenshotPath(QStringLiteral("mainwindow_locator_field_changed_glyphs"))));
}

// While nothing of the field's window can be seen (the output window over
// the screen), the times it takes paint nothing; the paint made once the
// window shows again draws the newest time, whole, before anything else.
TEST_F(LocatorField, PaintsNothingWhileItsWindowIsUnseenAndTheNewestTimeOnceSeen) {
    TUnseenWindowPaints hold(&Holder);
    Show(QStringLiteral("00:00:10.000"));
    const auto shownField = [this] {
        const qreal ratio = Holder.devicePixelRatioF();
        return Holder.screen()
            ->grabWindow(Holder.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32)
            .copy(QRect(Field->pos() * ratio, Field->size() * ratio));
    };
    const QImage before = shownField();
    zeltest::PaintRecorder paints;
    Field->installEventFilter(&paints);

    hold.SetSeen(false);
    for (const char* text : {"00:00:10.017", "00:00:11.033"}) Show(QString::fromLatin1(text));
    Field->repaint();
    zeltest::RunEventsFor(50);
    EXPECT_TRUE(paints.Rects.empty()) << "painted while unseen";
    EXPECT_GT(hold.HeldPaints(), 0);
    EXPECT_EQ(shownField(), before) << "the screen keeps what it showed";

    // Seen again: told first (the displays catch up), then painted at
    // once, before the event loop runs.
    bool paintedWhenTold = true;
    hold.OnSeenAgain = [&] {
        paintedWhenTold = !paints.Rects.empty();
        Show(QStringLiteral("00:01:12.050"));
    };
    hold.SetSeen(true);
    EXPECT_FALSE(paintedWhenTold);
    EXPECT_FALSE(paints.Rects.empty());
    EXPECT_EQ(hold.HeldPaints(), 0);
    const QImage shown = shownField();
    EXPECT_EQ(shown, EditPicture(QStringLiteral("00:01:12.050")).convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(shown.save(zeltest::screenshotPath(QStringLiteral("mainwindow_locator_field_seen_again"))));
}

// A playing show hands the field a new time every refresh: the line edit
// lays its text out again a few times a second, not with every time, and
// holds the time shown before a click or the focus reaches it. A text set on
// the line edit by another caller shows as it is.
TEST_F(LocatorField, TheLineEditsTextFollowsTheShownTime) {
    int laidOut = 0;
    QObject::connect(Field, &QLineEdit::textChanged, [&laidOut] { ++laidOut; });
    QElapsedTimer clock;
    clock.start();
    QString last;
    for (int i = 0; i < 15; ++i) {
        last = QStringLiteral("00:00:%1.000").arg(10 + i);
        Show(last);
    }
    const int follows = int(clock.elapsed() / TLocatorTimeField::kTextFollowsMs) + 1;
    EXPECT_LE(laidOut, follows) << "laid out again with each time";
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Field->text() == last; }, 2 * TLocatorTimeField::kTextFollowsMs));

    Show(QStringLiteral("00:00:42.000"));
    ASSERT_TRUE(Field->DrawsTimeItself());
    QTest::mouseClick(Field, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Field->text(), QStringLiteral("00:00:42.000")) << "before the click's effect";

    Holder.findChild<QPushButton*>()->setFocus();
    Show(QStringLiteral("00:00:43.000"));
    Field->setText(QStringLiteral("typed"));
    EXPECT_FALSE(Field->DrawsTimeItself());
    EXPECT_EQ(Field->TimeText(), QStringLiteral("typed"));
    EXPECT_EQ(FieldPicture(), EditPicture(QStringLiteral("typed")));
}

// The field's room for its text follows its size, margins and frame: a time
// drawn after a change stands where the line edit puts it.
TEST_F(LocatorField, ATimeAfterANewSizeMarginsOrFrameStandsAsTheLineEditPutsIt) {
    Show(QStringLiteral("00:00:10.000"));
    Show(QStringLiteral("00:00:10.040"));
    ASSERT_TRUE(Field->DrawsTimeItself());
    struct TCase {
        const char* Name;
        std::function<void(QLineEdit*)> Change;
    };
    const TCase cases[] = {
        {"size", [](QLineEdit* E) { E->setFixedSize(140, 30); }},
        {"margins", [](QLineEdit* E) { E->setTextMargins(9, 2, 0, 0); }},
        {"frame", [](QLineEdit* E) { E->setFrame(false); }},
    };
    int step = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (QLineEdit* e : {static_cast<QLineEdit*>(Field), Edit}) c.Change(e);
        const QString t = QStringLiteral("00:00:11.%1").arg(++step * 40, 3, 10, QLatin1Char('0'));
        Show(t);
        ASSERT_TRUE(Field->DrawsTimeItself());
        EXPECT_EQ(FieldPicture(), EditPicture(t));
    }
}

// Rows of the window picture, in the column a quarter along Slider (inside
// its bar at half and at full value), that show the colour of the bar there.
int SliderColouredRows(const QImage& Picture, const QWidget* Window, const TSchiebeRegler* Slider) {
    const qreal ratio = Picture.devicePixelRatio();
    const QPoint middle = Slider->mapTo(Window, QPoint(Slider->width() / 4, Slider->height() / 2)) * ratio;
    if (!Picture.rect().contains(middle)) return -1;
    const QRgb bar = Picture.pixel(middle);
    int rows = 0;
    for (int y = 0; y < Picture.height(); ++y) rows += Picture.pixel(middle.x(), y) == bar ? 1 : 0;
    return int(rows / ratio);
}

// Without a project the empty page takes the room the project tabs take: the
// status bars below keep the height of one row, and so do their sliders.
TEST_F(StatusArea, WithoutAProjectTheSlidersKeepTheirNaturalHeight) {
    Window->resize(1100, 800);
    Window->show();
    ASSERT_TRUE(zeltest::WaitUntil([this] { return Window->windowHandle() && Window->windowHandle()->isExposed(); }));
    Window->layout()->activate();
    ASSERT_TRUE(Window->findChild<QWidget*>(QStringLiteral("TabSheet_NoProjectLoaded"))->isVisible());

    // (the application volume's slider is a plain child of the status area)
    auto* master =
        static_cast<TSchiebeRegler*>(Area->findChild<QWidget*>(QStringLiteral("SchiebeRegler_MasterVolume")));
    ASSERT_NE(master, nullptr);
    const QList<TSchiebeRegler*> sliders = {Area->SchiebeRegler_Speed, Area->SchiebeRegler_PlaybackVolume, master};
    const int row = Area->sizeHint().height();
    EXPECT_EQ(Area->height(), row);
    QList<int> heights;
    for (TSchiebeRegler* slider : sliders) {
        EXPECT_LE(slider->height(), row) << slider->objectName().toStdString();
        heights << slider->height();
    }
    const QImage picture = Window->grab().toImage();
    EXPECT_TRUE(picture.save(zeltest::screenshotPath(QStringLiteral("mainwindow_no_project"))));
    for (TSchiebeRegler* slider : sliders) {
        const int rows = SliderColouredRows(picture, Window.get(), slider);
        EXPECT_GT(rows, 0) << slider->objectName().toStdString();
        EXPECT_LE(rows, row) << slider->objectName().toStdString();
    }

    // A project opened: the sliders have the same height as before.
    OpenProject();
    Window->layout()->activate();
    for (qsizetype i = 0; i < sliders.size(); ++i)
        EXPECT_EQ(sliders[i]->height(), heights[i]) << sliders[i]->objectName().toStdString();
}

}  // namespace
