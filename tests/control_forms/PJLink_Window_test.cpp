// The "PJLink Client" window: its clients and their tabs, the remote-command
// texts routed to the listed or all connected projectors (simulators on
// loopback), the tab captions, and a screenshot with the answers' marks.
#include "control/forms/PJLink_Window.h"
#include "control/PJLink_Client.h"
#include "control/forms/PJLink_Frame.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "network/SimpleTCPSockets.h"
#include "support/PJLinkSimulator.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <vector>

namespace {

// Runs the window against projector simulators on loopback and compares what the clients send,
// hold and show. A test changes the number of clients, ConnectAll loads the frames and points them
// at the simulators, and Idle then drives the window by calling IdleAction until a condition such
// as Settled holds. Answers that arrive in those passes change the clients, and the controls, the
// tab captions and the window title are compared with them afterwards. The tests share two
// process-wide closing flags, so SetUp puts them into the running state before a window is built.
class PJLinkWindow : public ::testing::Test {
protected:
    // The window works once the program's start-up is through.
    void SetUp() override {
        TPJLinkClient::ApplicationClosing() = false;
        ApplicationFormClosed.store(false);
    }
    void TearDown() override { ApplicationFormClosed.store(true); }
    // Loads every frame, then points frame i at simulator i and enables it.
    void ConnectAll(TFormZELPJLinkClient& Window, std::vector<std::unique_ptr<zeltest::PJLinkSimulator>>& Sims) {
        // The frames load their stored settings in this pass, so host and port may be set only
        // after it.
        Window.IdleAction(nullptr, GlobalGetTickCount());
        // The loop runs over the simulators, so clients beyond them stay unconnected. The window
        // needs at least as many clients as there are simulators, because Adapter returns null
        // past the end.
        for (size_t i = 0; i < Sims.size(); ++i) {
            TPJLinkClient& client = Window.Adapter(int(i))->Client();
            client.Socket().SetHost(QStringLiteral("127.0.0.1"));
            client.Socket().SetPort(Sims[i]->Port());
            // Enabled last, when host and port already name the simulator.
            client.SetEnabled(true);
        }
    }
    // Calls IdleAction before each look at the condition, so Done sees the state after a pass.
    // Returns false when the time runs out, which is why callers wrap it in ASSERT_TRUE.
    static bool Idle(TFormZELPJLinkClient& Window, const std::function<bool()>& Done, int TimeoutMs = 5000) {
        return zeltest::WaitUntil(
            [&] {
                Window.IdleAction(nullptr, GlobalGetTickCount());
                return Done();
            },
            TimeoutMs);
    }
    // All simulators have answered the full status cycle.
    static bool Settled(TFormZELPJLinkClient& Window, std::vector<std::unique_ptr<zeltest::PJLinkSimulator>>& Sims) {
        // Twelve received lines alone are not enough: the answer to the last one may still be on
        // its way, so the client must also have stopped waiting.
        for (size_t i = 0; i < Sims.size(); ++i)
            if (Sims[i]->Received.size() < 12 || Window.Adapter(int(i))->Client().WaitingForAnswer()) return false;
        return true;
    }
    // As a fixture member it is built before SetUp and destroyed after TearDown, so it outlives
    // the windows, which are locals of the test bodies.
    zeltest::ScopedDataRoot root;
};

TEST_F(PJLinkWindow, ClientsAreAddedAndRemovedAtTheEndAndClientZeroStays) {
    TFormZELPJLinkClient window;
    EXPECT_EQ(window.AdaptersCount(), 1);
    // Zero is raised to one: client 0 belongs to the window itself and cannot be removed, by count
    // or by menu.
    window.SetAdaptersCount(0);
    EXPECT_EQ(window.AdaptersCount(), 1);
    window.MI_Removeadapter->trigger();
    EXPECT_EQ(window.AdaptersCount(), 1);
    window.MI_Addadapter->trigger();
    window.MI_Addadapter->trigger();
    ASSERT_EQ(window.AdaptersCount(), 3);
    EXPECT_EQ(window.Adapter(0), window.Frame_ZEL_PJLinkClient_Main);
    // The number in the frame's name is the client's index, and the settings section is that name
    // plus "_Settings". Changing the naming would cut clients off from their stored settings.
    EXPECT_EQ(window.Adapter(2)->objectName(), QStringLiteral("Frame_ZEL_PJLinkClient2"));
    EXPECT_EQ(window.Adapter(2)->Client().SettingsSection(), QStringLiteral("Frame_ZEL_PJLinkClient2_Settings"));
    EXPECT_EQ(window.Adapter(2)->AddressStr(), QStringLiteral("2"));
    EXPECT_EQ(window.PageControl_Adapters->tabText(2), QStringLiteral("Client[2]"));
    // With three clients the valid indexes are 0 to 2; the first one past them gives null.
    EXPECT_EQ(window.Adapter(3), nullptr);
    window.SetAdaptersCount(2);
    EXPECT_EQ(window.PageControl_Adapters->count(), 2);
}

// Hidden, the window keeps its projector connected and polled without ever
// building the page's controls; built on the first show, they show what the
// client holds at once.
TEST_F(PJLinkWindow, AHiddenWindowPollsItsProjectorAndShowsItOnceItShows) {
    // Client 0 has no number in its section name, unlike the later clients.
    const QString section = QStringLiteral("Frame_ZEL_PJLinkClient_Settings");
    // Stored before the window exists, so that the frame's loading pass finds both values. The
    // name is checked while hidden, the page number only once the controls are built.
    GlobalIni_WriteString(section, QStringLiteral("PJlink_Name"), QStringLiteral("Stored name"));
    GlobalIni_WriteInteger(section, QStringLiteral("PageControl_Content_PageNr"), 1);
    TFormZELPJLinkClient window;
    std::vector<std::unique_ptr<zeltest::PJLinkSimulator>> sims;
    sims.push_back(std::make_unique<zeltest::PJLinkSimulator>());
    sims[0]->Power = 1;
    ConnectAll(window, sims);
    TFrame_ZEL_PJLinkClient* frame = window.Adapter(0);
    EXPECT_TRUE(frame->Initialized());
    EXPECT_EQ(frame->PJLinkName(), QStringLiteral("Stored name"));
    ASSERT_TRUE(Idle(window, [&] { return Settled(window, sims); }));
    EXPECT_FALSE(frame->ControlsBuilt());
    // The control pointers stay null until the controls are built, so code that runs while the
    // page is hidden must not use them unchecked.
    EXPECT_EQ(frame->Edit_Port, nullptr);
    ASSERT_TRUE(frame->Active());
    ASSERT_TRUE(frame->Client().PowerOnBold());
    frame->SendData(QStringLiteral("%1LAMP ?"));
    ASSERT_TRUE(Idle(window, [&] { return sims[0]->Received.contains(QStringLiteral("%1LAMP ?")); }));
    // The second client stays unconnected. It serves to show below that controls are built per
    // tab, and that the title still reports the projector that is on.
    window.SetAdaptersCount(2);
    window.IdleAction(nullptr, GlobalGetTickCount());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("PJLink Client (ON)"));

    window.show();
    ASSERT_TRUE(frame->ControlsBuilt());
    EXPECT_TRUE(frame->Edit_Port->isVisible());
    // The port was set on the client after the settings were loaded, so this text can only come
    // from the client's present state.
    EXPECT_EQ(frame->Edit_Port->text(), QString::number(sims[0]->Port()));
    EXPECT_EQ(frame->ComboBox_Host->currentText(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(frame->CheckBox_ClientEnabled->isChecked());
    EXPECT_TRUE(frame->CheckBox_ClientConnected->isChecked());
    EXPECT_EQ(frame->GroupBox_Client->title(), QStringLiteral("PJLink Client (Connected)"));
    EXPECT_EQ(frame->PageControl_Content->currentIndex(), 1);
    EXPECT_TRUE(frame->Button_PJLink_Power_ON->font().bold());
    EXPECT_TRUE(frame->Memo_PJLink_Status->toPlainText().contains(QStringLiteral("Power status: On")));
    // This traffic took place before the memo existed, so the log lines must have been kept
    // elsewhere and filled in on building.
    EXPECT_TRUE(frame->Memo_Log->toPlainText().contains(QStringLiteral("LAMP")));
    // Looks for the line inside each entry instead of comparing whole entries, so an entry may
    // hold other text as well.
    bool sent = false;
    for (int i = 0; i < frame->ListBox_DataToSend->count(); ++i)
        sent = sent || frame->ListBox_DataToSend->item(i)->text().contains(QStringLiteral("%1LAMP ?"));
    EXPECT_TRUE(sent);
    EXPECT_GT(frame->ListBox_PJLink_Commands->count(), 0);
    // The other client's tab was never shown.
    EXPECT_FALSE(window.Adapter(1)->ControlsBuilt());
    // Selecting the tab builds its controls at once, without an idle pass in between.
    window.PageControl_Adapters->setCurrentIndex(1);
    EXPECT_TRUE(window.Adapter(1)->ControlsBuilt());
    window.IdleAction(nullptr, GlobalGetTickCount());
    window.FormWillBeClosed();
}

// Closed without ever showing, the window saves its clients' settings but
// keeps the stored sizes, page and column layout of their controls.
TEST_F(PJLinkWindow, ClosingWithoutShowingKeepsTheStoredControlSettings) {
    const QString section = QStringLiteral("Frame_ZEL_PJLinkClient_Settings");
    const struct {
        const char* Key;
        int Value;
    } stored[] = {{"Height_SendData", 77},
                  {"Height_Messages", 99},
                  {"Width_PJLinkCommands", 234},
                  {"PageControl_Content_PageNr", 2}};
    // The four values all differ, so a value saved under the wrong key would show.
    for (const auto& v : stored) GlobalIni_WriteInteger(section, QString::fromLatin1(v.Key), v.Value);
    QString columnsFile;
    {
        TFormZELPJLinkClient window;
        window.IdleAction(nullptr, GlobalGetTickCount());
        TFrame_ZEL_PJLinkClient* frame = window.Adapter(0);
        ASSERT_TRUE(frame->Initialized());
        // A changed host proves that closing does save. Without it, unchanged control settings
        // would also pass if nothing were written at all.
        frame->Client().SetHost(QStringLiteral("10.1.2.3"));
        columnsFile = frame->ColumnsFileName();
        // The folder of the columns file may not exist yet, and opening a file for writing does
        // not create it.
        QDir().mkpath(QFileInfo(columnsFile).path());
        QFile file(columnsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Plain text stands in for a layout, so any rewriting of the file shows in the byte
        // comparison at the end.
        file.write("stored layout");
        file.close();
        window.FormWillBeClosed();
    }
    // Read after the window's block has ended, so anything written by its destructor is covered
    // too. The default of -1 equals none of the stored values, so a lost key fails as well.
    for (const auto& v : stored) {
        SCOPED_TRACE(v.Key);
        EXPECT_EQ(GlobalIni_ReadInteger(section, QString::fromLatin1(v.Key), -1), v.Value);
    }
    EXPECT_EQ(GlobalIni_ReadString(section, QStringLiteral("Host"), QString()), QStringLiteral("10.1.2.3"));
    QFile file(columnsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("stored layout"));
}

TEST_F(PJLinkWindow, RemoteCommandTextsReachTheListedConnectedClients) {
    std::vector<std::unique_ptr<zeltest::PJLinkSimulator>> sims;
    for (int i = 0; i < 3; ++i) sims.push_back(std::make_unique<zeltest::PJLinkSimulator>());
    sims[1]->Name = "Hall left";
    TFormZELPJLinkClient window;
    window.SetAdaptersCount(4);  // client 3 stays unconnected
    ConnectAll(window, sims);
    ASSERT_TRUE(Idle(window, [&] { return Settled(window, sims); }));

    struct Case {
        const char* Text;
        const char* Line;
        std::vector<int> Receivers;
    };
    // Brackets list client indexes and may stand before or after the command. [1,3] reaches only
    // client 1, as client 3 is not connected; no brackets or empty ones mean all connected
    // clients; [5] names no client, so nothing is sent; [2,2] sends the line to client 2 twice. A
    // raw line such as "%1LAMP ?" is passed on without its brackets.
    const Case cases[] = {
        {".PJLINK_POWER_ON[1,3]", "%1POWR 1", {1}}, {".PJLINK_INPUT_DIGITAL=27", "%1INPT 32", {0, 1, 2}},
        {"%1LAMP ?[2]", "%1LAMP ?", {2}},           {".PJLINK_MUTE_V[]", "%1AVMT 11", {0, 1, 2}},
        {"[5].PJLINK_MUTE_A", "%1AVMT 21", {}},     {".PJLINK_UNMUTE_AV[2,2]", "%1AVMT 30", {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        std::vector<qsizetype> before;
        // The simulators already hold the lines of the status cycle, so the counts are noted and
        // only later lines are looked at.
        for (auto& sim : sims) before.push_back(sim->Received.size());
        window.SendData(QString::fromLatin1(c.Text));
        // Waits until no client with a simulator has a line queued or an answer outstanding. For
        // the case without receivers this can hold at once.
        ASSERT_TRUE(Idle(window, [&] {
            for (size_t i = 0; i < sims.size(); ++i)
                if (window.Adapter(int(i))->Client().WaitingForAnswer() ||
                    window.Adapter(int(i))->Client().QueuedLines())
                    return false;
            return true;
        }));
        // Gives lines still under way time to arrive, so that one sent to a client not listed is
        // counted too.
        zeltest::RunEventsFor(20);
        for (size_t i = 0; i < sims.size(); ++i) {
            const QStringList got = sims[i]->Received.mid(before[i]);
            // Takes the expected number from the list, so it is 2 for client 2 in {2, 2} and 0 for
            // a client not named. Clients that should get nothing are thereby checked as well.
            const auto wanted = std::count(c.Receivers.begin(), c.Receivers.end(), int(i));
            EXPECT_EQ(got.count(QString::fromLatin1(c.Line)), wanted) << "client " << i;
        }
    }
    // Tab captions: the projector's name when it told one.
    ASSERT_TRUE(
        Idle(window, [&] { return window.PageControl_Adapters->tabText(1) == QStringLiteral("Hall left[1] (ON)"); }));
    // A client that never connected has no projector name and no power state, so it keeps the
    // default caption.
    EXPECT_EQ(window.PageControl_Adapters->tabText(3), QStringLiteral("Client[3]"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("PJLink Client (ON)"));
}

TEST_F(PJLinkWindow, ScreenshotShowsTheMarkedButtonsAndTheStatus) {
    std::vector<std::unique_ptr<zeltest::PJLinkSimulator>> sims;
    sims.push_back(std::make_unique<zeltest::PJLinkSimulator>());
    sims[0]->Power = 1;
    // The same code that the mute-audio command sends in the test above, so the projector reports
    // muted sound with the picture still on.
    sims[0]->Mute = "21";
    TFormZELPJLinkClient window;
    window.SetAdaptersCount(1);
    window.resize(760, 560);
    // Shown before connecting, so here the controls exist already and must follow the answers as
    // they come in.
    window.show();
    ConnectAll(window, sims);
    ASSERT_TRUE(Idle(window, [&] { return Settled(window, sims); }));
    TFrame_ZEL_PJLinkClient* frame = window.Adapter(0);
    ASSERT_TRUE(frame->Client().PowerOnBold());
    EXPECT_TRUE(frame->Button_PJLink_Power_ON->font().bold());
    EXPECT_FALSE(frame->Button_PJLink_Power_OFF->font().bold());
    EXPECT_TRUE(frame->Memo_PJLink_Status->toPlainText().contains(QStringLiteral("Power status: On (lamp-on)")));
    EXPECT_TRUE(frame->Memo_PJLink_Status->toPlainText().contains(QStringLiteral("Audio mute ON")));
    zeltest::RunEventsFor(50);

    const QImage shot = window.grab().toImage();
    shot.save(zeltest::screenshotPath(QStringLiteral("Form_ZEL_PJLink_Client")));
    // A window that painted nothing would give one single colour. Every fifth pixel in both
    // directions is enough to find a second one.
    const QRgb first = shot.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < shot.height() && !varied; y += 5)
        for (int x = 0; x < shot.width() && !varied; x += 5) varied = shot.pixel(x, y) != first;
    EXPECT_TRUE(varied);
    // The bold "Audio" of the muting row is drawn differently from the plain
    // "Audio" of the unmuting row below it; the two plain "Video" buttons
    // look alike.
    const auto image = [&](QWidget* W) { return shot.copy(QRect(W->mapTo(&window, QPoint(0, 0)), W->size())); };
    EXPECT_NE(image(frame->Button_PJLink_Mute_A), image(frame->Button_PJLink_unMute_A));
    // Images of different size compare unequal whatever they show, so equal sizes are required
    // first.
    ASSERT_EQ(frame->Button_PJLink_Mute_V->size(), frame->Button_PJLink_unMute_V->size());
    EXPECT_EQ(image(frame->Button_PJLink_Mute_V), image(frame->Button_PJLink_unMute_V));
    window.FormWillBeClosed();
}

}  // namespace
