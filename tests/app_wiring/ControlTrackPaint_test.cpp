// The control track's paint of a long show: only what can show is drawn.
// Zoomed out, many commands share a pixel and none has room for its text;
// zoomed in, only the texts of the commands in view are laid out.
#include "mainwindow/MainWindowTestFixture.h"

#include "control/Control_Command.h"
#include "control/forms/Control_SpurControl.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "services/SearchPathServices.h"
#include "support/TestSupport.h"
#include "timeline/EditModes.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QImage>
#include <QTest>

namespace {

using namespace mainwindowtest;

constexpr int64_t PaintSec = CommandPositionsPerSecond;
constexpr int kCommands = 2000;

// A project file of one control track, 80 pixels high, without commands.
bool WriteOneControlTrackProject(const QString& Name) {
    TSectionItemDatei file;
    file.SetDateiName(Name);
    if (!file.PrepareWriting()) return false;
    file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                     QStringLiteral("6.00"));
    file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
    file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"), QStringLiteral("TControlSpurControl"));
    file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Height"), QStringLiteral("80"));
    return file.ResetMode();
}

class ControlTrackPaint : public MainWindowFixture {
protected:
    void SetUp() override {
        RegisterControlCommandClasses();
        RegisterSpurControlClass(&ControlSpurControlClass());
        MainWindowFixture::SetUp();
        const QString name = DataRoot.filePath(QStringLiteral("Long show.ZEL_Project_mirevo_zuzezuvo"));
        ASSERT_TRUE(WriteOneControlTrackProject(name));
        ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Track = dynamic_cast<TControlSpurControl*>(Control->GetTrackCtrl(0));
        ASSERT_NE(Track, nullptr);
        // One command every 5 s on channel 0.
        TCommandListmanager* m = Control->MehrSpurProjektPtr()->CommandListManager();
        {
            TCommandAccess access(m, true);
            for (int i = 0; i < kCommands; ++i) {
                auto* c = new TControlCommand(m);
                c->SetAddress(Track->Address());
                c->SetChannelNr(0);
                c->SetStartZeit(int64_t(i) * 5 * PaintSec);
                c->SetDauer(PaintSec);
                c->SetID(QStringLiteral("C%1").arg(i));
                c->GetParentCommandList();
            }
        }
        Window->setGeometry(0, 0, 1150, 700);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Control->SetMaxPosition(int64_t(kCommands) * 5 * PaintSec);
    }

    // Shows Seconds from From and paints the track; the texts laid out
    // meanwhile.
    int PaintView(int64_t From, int64_t Seconds, const QString& Picture) {
        const int before = Track->CommandTextsLaidOut();
        Control->SetPositionBereich(From * PaintSec, Seconds * PaintSec);
        for (int i = 0; i < 3; ++i) {
            Window->IdleAction(nullptr, Now += 1000);
            Control->IdleAction(nullptr, 0);
            QCoreApplication::processEvents();
        }
        Track->repaint();
        const int laidOut = Track->CommandTextsLaidOut() - before;
        Image = Track->grab().toImage();
        Image.save(zeltest::screenshotPath(Picture));
        return laidOut;
    }

    TMehrSpurControl* Control = nullptr;
    TControlSpurControl* Track = nullptr;
    QImage Image;
    int64_t Now = 100000;
};

TEST_F(ControlTrackPaint, OnlyTextsWithRoomToShowAreLaidOut) {
    // The whole show in view: a few pixels per command, no room for a text.
    EXPECT_EQ(PaintView(0, int64_t(kCommands) * 5, QStringLiteral("ControlTrackPaint_whole")), 0);
    // The markers, two pixels wide, cover the commands' row.
    const int rowY = Track->height() / 4;
    EXPECT_EQ(QColor(Image.pixel(Image.width() / 2, rowY)), QColor(Qt::black));

    // A minute in view: the twelve commands in it (and the one running into
    // it) have their texts, the other 1,987 are not looked at.
    const int inView = PaintView(600, 60, QStringLiteral("ControlTrackPaint_minute"));
    EXPECT_GE(inView, 12);
    EXPECT_LE(inView, 14);
    int dark = 0;
    for (int x = 0; x < Image.width(); ++x)
        if (qGray(Image.pixel(x, rowY)) < 60) ++dark;
    EXPECT_GT(dark, 12) << "markers and texts of the commands in view";

    // Painted again as it stands (the locator moved, the window was
    // uncovered): the texts are drawn from their kept layouts, as before.
    const QImage first = Image;
    EXPECT_EQ(PaintView(600, 60, QStringLiteral("ControlTrackPaint_minute_again")), 0);
    EXPECT_EQ(Image, first);
    // A text that changed is laid out anew.
    TControlCommand* shown = nullptr;
    {
        TCommandAccess access(Track->CommandListManager(), false);
        TCommandList* list =
            Track->CommandListManager()->GetCommandList(TControlCommand::Class(), Track->Address(), false);
        ASSERT_NE(list, nullptr);
        shown = dynamic_cast<TControlCommand*>(list->GetCommandsByChannel(0, 121));
    }
    ASSERT_NE(shown, nullptr);
    shown->SetID(QStringLiteral("Renamed"));
    EXPECT_EQ(PaintView(600, 60, QStringLiteral("ControlTrackPaint_minute_renamed")), 1);
    EXPECT_NE(Image, first);
}

// A project opened with the window up: the track's captions name the
// commands in force at the locator from the first drawing on, not only after
// the idle pass (which would lay the headers out a second time).
class ControlTrackOpen : public MainWindowFixture {
protected:
    void SetUp() override {
        RegisterSpurControlClass(&ControlSpurControlClass());
        MainWindowFixture::SetUp();
        // The file's commands are made by their type IDs.
        RegisterControlCommandClasses();
        RegisterCommandClasses();
        TSearchPathServices services = SearchPathServices();
        services.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(services);
    }
};

TEST_F(ControlTrackOpen, CaptionsShowTheCommandsAtTheLocatorAsTheProjectOpens) {
    const QString name = DataRoot.filePath(QStringLiteral("Captions.ZEL_Project_mirevo_zuzezuvo"));
    ASSERT_TRUE(WriteOneControlTrackProject(name));
    Window->setGeometry(0, 0, 1150, 700);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    const auto openTrack = [&]() -> TControlSpurControl* {
        if (!Window->Sheet_Open(name, true)) return nullptr;
        TMehrSpurControl* control = Window->ActiveMehrSpurControl();
        return control ? dynamic_cast<TControlSpurControl*>(control->GetTrackCtrl(0)) : nullptr;
    };
    TControlSpurControl* track = openTrack();
    ASSERT_NE(track, nullptr);
    {
        TCommandListmanager* m = track->CommandListManager();
        TCommandAccess access(m, true);
        auto* c = new TControlCommand(m);
        c->SetAddress(track->Address());
        c->SetChannelNr(0);
        c->SetDauer(5 * PaintSec);
        c->SetID(QStringLiteral("Intro"));
        c->GetParentCommandList();
    }
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    ASSERT_TRUE(control->MehrSpurProjektPtr()->SaveProjekt(control));
    ASSERT_TRUE(Window->Close_ActiveSheet());

    track = openTrack();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->SubTrackSettings()->SubTrackChannelCaption(0, 0), QStringLiteral(" - [0]: ID[Intro] "));
}

// Counts the paints a widget gets.
class TPaintCount : public QObject {
public:
    explicit TPaintCount(QWidget* Watched) { Watched->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

// A project opened with the window up is drawn once: its first paint shows
// the track and header whole, and the idle passes behind it (the zoom bar's
// marks, the view's scroll state, the locator's window) draw neither again.
TEST_F(ControlTrackOpen, TheOpenedTrackAndHeaderArePaintedOnce) {
    const QString name = DataRoot.filePath(QStringLiteral("Once.ZEL_Project_mirevo_zuzezuvo"));
    ASSERT_TRUE(WriteOneControlTrackProject(name));
    Window->setGeometry(0, 0, 1150, 700);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    ASSERT_NE(control, nullptr);
    TCustomSpurControl* track = control->GetTrackCtrl(0);
    ASSERT_TRUE(track && track->HeaderPanel);
    EXPECT_FALSE(Window->MainPass().NeedsRefreshLocatorWindow.load());
    TPaintCount trackPaints(track);
    TPaintCount headerPaints(track->HeaderPanel);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        control->IdleAction(nullptr, 0);
        QTest::qWait(10);
    }
    EXPECT_EQ(trackPaints.Paints, 1);
    EXPECT_EQ(headerPaints.Paints, 1);
    track->grab().save(zeltest::screenshotPath(QStringLiteral("ControlTrackOpen_once")));
}

}  // namespace
