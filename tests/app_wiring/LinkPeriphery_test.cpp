// The link server's periphery in the program's wiring: the TCP/IP windows are
// made by the start-up, listed in the Windows menu and run by the main pass
// while shown; the undo manager's steps and state and the freeze commands
// reach the server's clients.
#include "mainwindow/MainWindowTestFixture.h"
#include "network/NetTestSupport.h"

#include "app/App_MainPassRows.h"
#include "app/App_NETServer.h"
#include "app/App_TCPIPWindows.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "network/Frame_ZELLANServer.h"
#include "network/ZELNetLinkPassword.h"
#include "network/forms/Form_ZEL_TCPIPClient.h"
#include "network/forms/Form_ZEL_TCPIPServer.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/InstanceLinkServices.h"
#include "support/ServicesFill.h"
#include "support/TestEvents.h"

#include <QAction>
#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace mainwindowtest;

namespace {

// The service tables, the two global flags and the form list belong to the whole process, so the
// fixture copies the three tables before a test installs its own entries and writes them back at
// the end. A test may therefore replace entries freely without the next one seeing them.
class LinkPeripheryWiring : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Startup = StartupServices();
        Pass = MainPassServices();
        Link = InstanceLinkServices();
        // These flags present the program as started and not closing. TearDown sets both to the
        // opposite value.
        ApplicationFormClosed.store(false);
        GlobalFinishedInitialization.store(true);
        if (!GlobalFormList) GlobalFormList = std::make_unique<TFormList>();
    }
    void TearDown() override {
        // The order matters: the server goes first, then the form list is dropped before
        // FreeForms, so that the list never holds windows that have already been freed. The
        // service tables come back only when nothing made by the test is left to use them.
        FreeNETServer();
        ApplicationFormClosed.store(true);
        GlobalFormList.reset();
        FreeForms();
        SetStartupServices(Startup);
        SetMainPassServices(Pass);
        SetInstanceLinkServices(Link);
        GlobalFinishedInitialization.store(false);
        MainWindowFixture::TearDown();
    }
    QAction* WindowsMenuShow(const QString& Caption) {
        // Emitting aboutToShow stands in for opening the menu, so entries that are built on
        // opening exist before the search. The result is nullptr if there is no submenu with this
        // caption or it has no show entry.
        emit Window->MI_Main_Windows->aboutToShow();
        for (QAction* item : Window->MI_Main_Windows->actions())
            if (QMenu* sub = item->menu(); sub && sub->title() == Caption)
                for (QAction* entry : sub->actions())
                    if (entry->text() == QStringLiteral("Activate / Show [") + Caption + QLatin1Char(']')) return entry;
        return nullptr;
    }
    TStartupServices Startup;
    TMainPassServices Pass;
    TInstanceLinkServices Link;
};

TEST_F(LinkPeripheryWiring, TheTCPIPWindowsAreListedAndRunWhileShown) {
    // The install has to precede CreateForms, which then makes both windows. The pointers are
    // fetched only after that.
    InstallTCPIPWindows();
    CreateForms();
    TFormZELTCPIPServer* server = TCPIPServerWindow();
    TFormZELTCPIPClient* client = TCPIPClientWindow();
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    GlobalFormList->append(server);
    GlobalFormList->append(client);
    // Hidden, the main pass leaves them alone (nothing loaded, nothing stored).
    ASSERT_TRUE(MainPassEntryFilled(MainPassStepIdByName(QLatin1String(cMainPassTCPIPWindows.Name))));
    RunMainPassEntry(MainPassStepIdByName(QLatin1String(cMainPassTCPIPWindows.Name)), {nullptr, GlobalGetTickCount()});
    EXPECT_FALSE(server->Initialized());
    EXPECT_FALSE(client->Initialized());

    for (const QString& caption : {QStringLiteral("TCP/IP Server"), QStringLiteral("TCP/IP Client")}) {
        QAction* show = WindowsMenuShow(caption);
        ASSERT_NE(show, nullptr) << caption.toStdString();
        show->trigger();
    }
    EXPECT_TRUE(zeltest::WaitUntil([&] { return server->isVisible() && client->isVisible(); }));
    // The same entry as before, now with both windows visible. As it passes over hidden windows,
    // the wait for visibility must come first.
    RunMainPassEntry(MainPassStepIdByName(QLatin1String(cMainPassTCPIPWindows.Name)), {nullptr, GlobalGetTickCount()});
    EXPECT_TRUE(server->Initialized());
    EXPECT_TRUE(client->Initialized());
    EXPECT_EQ(client->AdaptersCount(), 1);
    CloseTCPIPWindows();
    // The default is 0, so a result of 1 can only come from a stored value.
    EXPECT_EQ(GlobalIni_ReadInteger(cZELTCPIPClientWindowSection, QStringLiteral("ClientsCount"), 0), 1);
}

// A client that identifies by hand at the program's server.
TEST_F(LinkPeripheryWiring, UndoStepsUndoStateAndFreezeReachTheServersClients) {
    // A pair is needed because the server also uses the port above its own. 0 means that no pair
    // was found.
    const quint16 port = nettest::FreePortPair();
    ASSERT_NE(port, 0);
    // The settings are written before the server frame is made and initialised. The password
    // stored here must be the one given to ZELNetLinkProof below, or the identification fails.
    ZELNetWriteLinkPassword(cZELLANServerSection, {});
    GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("ListenAddress"), QString());
    GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("Port"), QString::number(port));
    GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("Enabled"), true);
    GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("NetEditing"), true);
    InstallNETServer();
    // The server's entries, as the instance link's install takes them.
    zeltest::ApplyFill(&FillNETServerEntries, &InstanceLinkServices, &SetInstanceLinkServices);
    CreateForms();
    ASSERT_NE(Frame_ZELLANServer1, nullptr);
    TFrame_ZELLANServer& server = *Frame_ZELLANServer1;
    server.Initialize();
    // Another program may take the port (or the one above it) first.
    for (int Try = 0; Try < 20 && !server.Listening(); ++Try) {
        QTcpServer again;
        // Port 0 lets the system choose a free port. The probe is closed again before the server
        // gets the number, as it would otherwise occupy the port itself.
        again.listen(QHostAddress::LocalHost, 0);
        const quint16 other = again.serverPort();
        again.close();
        server.SetPortText(QString::number(other));
        server.SetEnabled(true);
    }
    ASSERT_TRUE(server.Listening());

    QTcpSocket raw;
    QString received;
    QByteArray pending;
    QObject::connect(&raw, &QTcpSocket::readyRead, [&] {
        pending += raw.readAll();
        // The text travels as 16-bit units, and a read may end in the middle of one. Clearing the
        // lowest bit rounds down to whole units: of 7 pending bytes 6 become three characters, and
        // the seventh waits for the next read.
        const qsizetype even = pending.size() & ~qsizetype(1);
        received += QString(reinterpret_cast<const QChar*>(pending.constData()), even / 2);
        pending.remove(0, even);
    });
    raw.connectToHost(QStringLiteral("127.0.0.1"), server.Port());
    const auto serve = [&](const std::function<bool()>& Done) {
        return zeltest::WaitUntil(
            [&] {
                // Each poll gives the server an idle turn before the condition is tested, so the
                // server keeps working while the test waits.
                server.IdleAction(GlobalGetTickCount());
                return Done();
            },
            8000);
    };
    const QString end = cZELNetEndTag;
    ASSERT_TRUE(serve([&] { return received.contains(QStringLiteral("^RequestIdentification=")); }));
    // 23 is the length of the searched command including its equals sign, so the challenge starts
    // right behind it and runs to the end tag.
    const qsizetype at = received.lastIndexOf(QStringLiteral("^RequestIdentification=")) + 23;
    const QString challenge = received.mid(at, received.indexOf(end, at) - at);
    // The proof covers the server's challenge and this nonce, so the nonce is sent in front of it
    // in the same message.
    const QString nonce = ZELNetLinkNewNonce();
    const QString ident = QStringLiteral("^Identification=602;") + nonce + QLatin1Char(';') +
                          ZELNetLinkProof({}, QStringLiteral("client"), challenge, nonce) + end;
    // size() counts 16-bit units, so the byte count is twice that: 10 characters are 20 bytes.
    raw.write(QByteArray(reinterpret_cast<const char*>(ident.utf16()), ident.size() * 2));
    ASSERT_TRUE(serve([&] { return server.ClientsIdentified() == 1 && server.ClientsConnected() == 1; }));

    TUndo_Manager* undo = Tab.Project->UndoManager();
    ASSERT_NE(undo, nullptr);
    const TInstanceLinkServices& u = InstanceLinkServices();
    ASSERT_TRUE(u.NETServerStepWritten && u.NETServerUndoStateChanged);
    u.NETServerStepWritten(undo, QStringLiteral("/tmp/step.U01"), false);
    u.NETServerUndoStateChanged(undo);
    // The two commands may arrive in either order. The upload is compared with its path and end
    // tag, the undo state only by its command name.
    EXPECT_TRUE(serve([&] {
        return received.contains(QStringLiteral("^ForceFileUpload=/tmp/step.U01") + end) &&
               received.contains(QStringLiteral("^SendNETEditExecute="));
    })) << received.toStdString();
    // Another manager than the open project's tells the clients nothing.
    TUndo_Manager other;
    // The command has already been received once, so only a comparison of counts can show that no
    // further one came. Nothing signals its absence, hence the fixed time of 200 ms.
    const qsizetype before = received.count(QStringLiteral("^SendNETEditExecute="));
    u.NETServerUndoStateChanged(&other);
    zeltest::RunEventsFor(200);
    EXPECT_EQ(received.count(QStringLiteral("^SendNETEditExecute=")), before);

    const TInstanceLinkServices& link = InstanceLinkServices();
    ASSERT_TRUE(link.LinkedClientsBeginFreezeScreen && link.LinkedClientsEndFreezeScreen);
    // The arguments appear unchanged in the commands: 0 and 750 as "0;750", the end's 250 alone.
    link.LinkedClientsBeginFreezeScreen(0, 750);
    link.LinkedClientsEndFreezeScreen(250);
    EXPECT_TRUE(serve([&] {
        return received.contains(QStringLiteral("^SendFreezeScreenModeBegin=0;750") + end) &&
               received.contains(QStringLiteral("^SendFreezeScreenModeEnd=250") + end);
    }));
    // The hand-made client never answers the freeze commands, and the server still counts its
    // screen as busy after the end command has gone out.
    EXPECT_TRUE(server.AnyClientScreenBusy());
}

}  // namespace
