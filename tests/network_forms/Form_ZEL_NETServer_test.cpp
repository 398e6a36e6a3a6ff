// The window "ZEL-NET Server" with a client connected on loopback, and the
// head configuration of a client.
#include "network/forms/Form_ZEL_NETServer.h"
#include "control/QMX_RemoteCommands_Manager.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "multihead/forms/MultiheadEditor_Controls.h"
#include "multihead/forms/QMX_Multihead_Editor_Frame.h"
#include "network/Frame_ZELLANServer.h"
#include "network/NetTestSupport.h"
#include "network/ZELNetLinkPassword.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Closing mark of the messages that carry values. The plain commands in this test, such as
// ^RequestCompleteStatus, end with one degree sign instead, so the two endings must not be
// exchanged.
const QString cFormEnd = QStringLiteral("\u00B0||\u00B0");

// Whether Image holds a pixel whose red clearly outweighs its green and blue.
bool hasReddish(const QImage& Image) {
    // Looks at every pixel, because the strokes of a warning text are thin and a coarser step
    // could miss them. A colour of 200, 40, 40 counts as red; 200, 120, 40 does not, since its
    // green is not below 90. An empty image gives false.
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            const QColor C = Image.pixelColor(x, y);
            if (C.red() > 150 && C.green() < 90 && C.blue() < 90) return true;
        }
    return false;
}

// Compares every third pixel in both directions with the top left one and stops at the first that
// differs. The image must not be empty, as pixel (0, 0) is read before the loops. False means that
// the sampled points are equal, not that the whole image is.
bool notFlat(const QImage& Shot) {
    const QRgb First = Shot.pixel(0, 0);
    for (int y = 0; y < Shot.height(); y += 3)
        for (int x = 0; x < Shot.width(); x += 3)
            if (Shot.pixel(x, y) != First) return true;
    return false;
}

// GoogleTest makes a new fixture object for each test, so DataRoot is set up before SetUp runs and
// goes after TearDown, and the tests share no root.
class Form_ZEL_NETServer : public ::testing::Test {
protected:
    // Puts the program-wide flags into the state of a program that is running and not closing.
    // They are globals that outlive the fixture, so TearDown takes the first one back; the other
    // two are left false.
    void SetUp() override {
        GlobalFinishedInitialization.store(true);
        ApplicationFormClosed.store(false);
        ApplicationIsShuttingDown.store(false);
    }
    void TearDown() override { GlobalFinishedInitialization.store(false); }
    zeltest::ScopedDataRoot DataRoot;
};

// One long session on a single connection: the steps build on each other. The row pointer, the
// received text and the preview switch set in earlier steps are used by later ones, so a step
// can't be moved or taken out alone.
TEST_F(Form_ZEL_NETServer, ShowsAConnectedClientRowAndTheOpenLinkWarning) {
    quint16 Port = nettest::FreePortPair();
    ASSERT_NE(Port, 0);
    // The settings must be stored before Initialize, which takes them over: the port and address
    // are expected in the server and the window below. Enabled is stored as false so that the
    // user's click starts the listening.
    GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("Enabled"), false);
    GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("Port"), QString::number(Port));
    GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1"));
    // The window works on this server by pointer. Declared after the server, it is destroyed
    // before it.
    TFrame_ZELLANServer Server;
    Server.Initialize();
    TForm_ZEL_NETServer Form(&Server);
    Form.resize(900, 520);
    Form.show();
    Form.UpdateStatus();
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("ZEL-NET Server"));
    // The "Multihead" page holds the preset editor, without a manager yet,
    // made when the page is first shown.
    EXPECT_EQ(Form.Frame_MultiheadEditor1, nullptr);
    // Finds the page by its object name, so the test does not depend on the order of the tabs.
    // Switching to it is what makes the editor that was still null above.
    Form.PageControl_Configuration->setCurrentIndex(
        Form.PageControl_Configuration->indexOf(Form.findChild<QWidget*>(QStringLiteral("TabSheet_Multihead"))));
    ASSERT_NE(Form.Frame_MultiheadEditor1, nullptr);
    EXPECT_TRUE(Form.Frame_MultiheadEditor1->isVisible());
    EXPECT_EQ(Form.MultiheadEditor(), Form.Frame_MultiheadEditor1);
    EXPECT_EQ(Form.PageControl_Configuration->tabText(
                  Form.PageControl_Configuration->indexOf(Form.Frame_MultiheadEditor1->parentWidget())),
              QStringLiteral("Multihead"));
    EXPECT_EQ(Form.Frame_MultiheadEditor1->AssignedAdapterConfigurator(), nullptr);
    EXPECT_EQ(Form.Frame_MultiheadEditor1->ComboBox_Multihead_PresetSelector->count(), 0);
    EXPECT_FALSE(Form.CheckBox_ServerEnabled->isChecked());
    EXPECT_FALSE(Server.Listening());
    EXPECT_EQ(Form.ComboBox_Address->currentData().toString(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(Form.Label_LinkSecurity->text().contains(QStringLiteral("open to the LAN")));

    // The mend: a port text that is no number is refused and shown.
    Form.ComboBox_Port->setEditText(QStringLiteral("47x01"));
    // Setting the text from code does not finish an edit as a user's Enter key would, so the test
    // calls the apply method itself. The later Apply calls have the same reason.
    Form.ApplyPort();
    EXPECT_EQ(Server.Port(), Port);
    EXPECT_EQ(Form.ComboBox_Port->currentText(), QString::number(Port));
    EXPECT_TRUE(Form.Label_Status->text().contains(QStringLiteral("is no port number")));

    // Enabled by the user: it listens; a client connects and identifies.
    Form.CheckBox_ServerEnabled->click();
    // Another program may take the free ports before the server binds them:
    // then the user picks others, as on a stage machine.
    for (int Try = 0; Try < 20 && !Server.Listening(); ++Try) {
        // This click switches the server off again: it can be enabled without listening when its
        // ports are taken. The new port is applied while it is off, and the second click makes the
        // next attempt. After 20 failed tries the assertion below the loop ends the test.
        Form.CheckBox_ServerEnabled->click();
        ASSERT_FALSE(Server.Enabled());
        Port = nettest::FreePortPair();
        Form.ComboBox_Port->setEditText(QString::number(Port));
        Form.ApplyPort();
        ASSERT_EQ(Server.Port(), Port);
        Form.CheckBox_ServerEnabled->click();
    }
    ASSERT_TRUE(Server.Listening());
    QTcpSocket Client;
    QString Received;
    // Collects what the server sends. The bytes are UTF-16 text, two for each QChar, hence the
    // halved size. Received is not emptied during the test, so a wait proves something new just
    // when its text has not arrived before.
    QObject::connect(&Client, &QTcpSocket::readyRead, [&] {
        const QByteArray B = Client.readAll();
        Received += QString(reinterpret_cast<const QChar*>(B.constData()), B.size() / 2);
    });
    Client.connectToHost(QStringLiteral("127.0.0.1"), Port);
    // The server asks for the identification by itself: no idle pass has been run by the test up
    // to here. The later waits call IdleAction inside their condition, because the server does
    // that work in its idle passes.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Received.contains(QStringLiteral("^RequestIdentification=")); }, 5000));
    const QString Nonce = ZELNetLinkNewNonce();
    const QString Reply = QStringLiteral("^Identification=602;") + Nonce + QStringLiteral(";") + cFormEnd +
                          QStringLiteral("^SendClientName=STAGE-LEFT;stage-left;127.0.0.1") + cFormEnd +
                          QStringLiteral("^SendClientStatusInfos=Playing, Accuracy: 3ms +-1 In sync.") + cFormEnd;
    // Three messages go out in one write, so the server has to part them at their closing marks.
    // The first field of the name message, STAGE-LEFT, is the one the row's name box shows.
    Client.write(reinterpret_cast<const char*>(Reply.utf16()), Reply.size() * 2);
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            Server.IdleAction(GlobalGetTickCount());
            return Server.ClientsIdentified() == 1;
        },
        5000));
    Form.UpdateStatus();
    ASSERT_EQ(Form.Rows().size(), 1u);
    // The pointer is used up to the end of the test, across many refreshes, so a refresh must keep
    // the row object of a client that stays connected and not build a new one.
    TFrame_ZELLANServerConnection* Row = Form.Rows().front();
    EXPECT_TRUE(Row->CheckBox_Connected->isChecked());
    EXPECT_TRUE(Form.CheckBox_ServerConnected->isChecked());
    EXPECT_EQ(Row->Edit_Host_IP->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Row->ComboBox_Client_Name->currentText(), QStringLiteral("STAGE-LEFT"));
    EXPECT_TRUE(Row->Panel_Infos->text().contains(QStringLiteral("Accuracy: 3ms")));
    // Once the client has its status with the sound off (the row's
    // default), the row says so.
    EXPECT_FALSE(Row->Panel_Infos->text().contains(QStringLiteral("Sound OFF")));
    const QString Ask = QStringLiteral("^RequestCompleteStatus\u00B0");
    // The size is given in bytes: the command has 23 characters, so 46 bytes are written.
    Client.write(reinterpret_cast<const char*>(Ask.utf16()), Ask.size() * 2);
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            Server.IdleAction(GlobalGetTickCount());
            return Received.contains(QStringLiteral("^DeliverCompleteStatus:"));
        },
        5000));
    // The panel's text is renewed by the refresh, not by the sending, so the window is updated
    // once more before the text is compared. The sound note stands in front of the client's own
    // status.
    Form.UpdateStatus();
    EXPECT_TRUE(Row->Panel_Infos->text().startsWith(QStringLiteral("Sound OFF | ")))
        << Row->Panel_Infos->text().toStdString();
    EXPECT_FALSE(Row->Edit_Host_IP->isEnabled());  // not editable while connected

    // The client's full-screen modes fill the row's box; choosing one sends
    // it to the client.
    const QString Modes = QStringLiteral("^DeliverFullscreenResolutions=1;640 x 480;1280 x 720;") + cFormEnd;
    // The leading 1 is the zero-based index of the mode in use, followed by the list of modes. The
    // box therefore gets two entries and selects "1: 1280 x 720", each entry being labelled with
    // its index.
    Client.write(reinterpret_cast<const char*>(Modes.utf16()), Modes.size() * 2);
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            Server.IdleAction(GlobalGetTickCount());
            Form.UpdateStatus();
            return Row->ComboBox_ClientFullscreenReolution->count() == 2;
        },
        5000));
    EXPECT_EQ(Row->ComboBox_ClientFullscreenReolution->currentText(), QStringLiteral("1: 1280 x 720"));
    Row->ComboBox_ClientFullscreenReolution->setCurrentIndex(0);
    // Changing the index from code does not raise the signal of a user's choice, so the handler is
    // called directly. It sends the index 0, and the closing mark in the expected text makes sure
    // that the number ends there.
    Row->ComboBox_ClientFullscreenReolutionClick();
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            Server.IdleAction(GlobalGetTickCount());
            return Received.contains(QStringLiteral("^SetFullscreenResolutionIndex=0") + cFormEnd);
        },
        5000));

    // "U" and "R" in the header: every client updates its project files
    // (media sync on) and reloads its objects.
    EXPECT_EQ(Form.Button_ForceAllClientsToRequestUpdateOfProjectFiles->text(), QStringLiteral("U"));
    EXPECT_EQ(Form.Button_ReloadObjectsALL->text(), QStringLiteral("R"));
    Server.Clients().Item(0)->MediaSync = true;
    Form.Button_ForceAllClientsToRequestUpdateOfProjectFiles->click();
    Form.Button_ReloadObjectsALL->click();
    // Both buttons are clicked before this wait, so the two commands may arrive in either order.
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            Server.IdleAction(GlobalGetTickCount());
            return Received.contains(QStringLiteral("^ForceClientFilesUpdate\u00B0")) &&
                   Received.contains(QStringLiteral("^ReloadObjects\u00B0"));
        },
        5000))
        << Received.right(400).toStdString();

    // "Preview mode" reaches the output while the server is enabled, and
    // leaves it when the server goes.
    std::vector<bool> Preview;
    // A copy of the whole set of services, of which one function is replaced; the others keep
    // working for the window and the server.
    const TRendererServices SavedRenderer = RendererServices();
    TRendererServices R = SavedRenderer;
    R.SetLocalScreenPreviewMode = [&](bool On) { Preview.push_back(On); };
    SetRendererServices(R);
    // Puts the services back also when a failed assertion leaves the test early. Declared last,
    // the guard runs before Preview, the window and the server are destroyed, so no later call can
    // reach the lambda and its captured list.
    const auto RestoreRenderer = qScopeGuard([&] { SetRendererServices(SavedRenderer); });
    // The first idle pass has to report the state even though it is off, otherwise the list would
    // stay empty. The checks read the last entry, so the number of reports is left open.
    Server.IdleAction(GlobalGetTickCount());
    ASSERT_FALSE(Preview.empty());
    EXPECT_FALSE(Preview.back());
    Form.CheckBox_LocalScreen_PreviewMode->click();
    EXPECT_TRUE(Server.LocalScreen_PreviewMode);
    // The click sets the server's flag at once, but the output learns of it with the next idle
    // pass.
    Server.IdleAction(GlobalGetTickCount());
    EXPECT_TRUE(Preview.back());

    // A row's switch reaches its entry; the refresh does not write it back.
    Row->CheckBox_BlackScreen->click();
    EXPECT_TRUE(Server.Clients().Item(0)->BlackScreenMode());
    Form.IdleAction(nullptr, 100000);
    EXPECT_TRUE(Row->CheckBox_BlackScreen->isChecked());

    QCoreApplication::processEvents();
    const QImage Shot = Form.grab().toImage();
    Shot.save(zeltest::screenshotPath(QStringLiteral("Form_ZEL_NETServer")));
    EXPECT_TRUE(notFlat(Shot));
    // The open-link warning is drawn in red; the connected box is checked.
    const QPoint At = Form.Label_LinkSecurity->mapTo(&Form, QPoint(0, 0));
    // The label's place is converted to window coordinates, since the picture shows the whole
    // window and a widget's own position counts from its parent.
    EXPECT_TRUE(hasReddish(Shot.copy(QRect(At, Form.Label_LinkSecurity->size()))));
    const int Indicator = Form.style()->pixelMetric(QStyle::PM_IndicatorWidth);
    // Cuts out the check mark's square without the caption beside it. With the captions included,
    // two boxes would differ by their texts even in the same state.
    auto box = [&](QCheckBox* C) {
        const QPoint P = C->mapTo(&Form, QPoint(0, 0));
        return Shot.copy(QRect(P, QSize(Indicator, C->height())));
    };
    EXPECT_NE(box(Row->CheckBox_Connected), box(Row->CheckBox_Fullscreen));

    // With a password the warning goes.
    Form.Edit_LinkPassword->setText(QStringLiteral("secret"));
    Form.ApplyPassword();
    EXPECT_TRUE(Server.HasLinkPassword());
    EXPECT_TRUE(Form.Edit_LinkPassword->text().isEmpty());
    EXPECT_FALSE(Form.Label_LinkSecurity->text().contains(QStringLiteral("open to the LAN")));

    // A disabled server's preview mode is not in force.
    Server.SetEnabled(false);
    // The flag itself stays set while the server is disabled: the output goes from true to false
    // and back to true without another click on the switch.
    Server.IdleAction(GlobalGetTickCount());
    EXPECT_FALSE(Preview.back());
    Server.SetEnabled(true);
    Server.IdleAction(GlobalGetTickCount());
    EXPECT_TRUE(Preview.back());
    // The window lets go of the server before the server shuts down. DeInitialize has to switch
    // the preview off by itself, as no idle pass follows it.
    Form.ServerFreed();
    Server.DeInitialize();
    EXPECT_FALSE(Preview.back());
}

TEST_F(Form_ZEL_NETServer, HeadConfigurationEditsTheClientsHeads) {
    TFrame_ZELLANServer Server;
    // An entry without a connection is enough here, as the dialog works on the stored heads. The
    // entry belongs to the server's list, so the server must outlive the dialog.
    TZELLANServerClientsListItem* Entry = Server.Clients().UpdateOrAddClient(nullptr, false, 0);
    ASSERT_NE(Entry, nullptr);
    EXPECT_EQ(Entry->GetHeadsModeDescr(true), QStringLiteral("def."));
    Entry->SetHeadsCount(3);
    Entry->SetHeadsNr(0, 2);
    Entry->SetHeadsNr(2, 5);
    TForm_ZEL_LAN_Server_ClientHeadConfigurator Dialog(Entry);
    Dialog.show();
    ASSERT_EQ(Dialog.HeadEditors.size(), 3u);
    // Head 1 was given no number and shows 0, hence 2, 0, 5.
    EXPECT_EQ(Dialog.Label_ModeDescription->text(), QStringLiteral("3-head (2, 0, 5)"));
    EXPECT_EQ(Dialog.HeadEditors[0]->value(), 2);
    // Unlike a text edit, a spin box reports a value set from code too, so the entry and the
    // description follow without an apply call.
    Dialog.HeadEditors[1]->setValue(4);
    EXPECT_EQ(Entry->GetHeadsNr(1), 4);
    EXPECT_EQ(Dialog.Label_ModeDescription->text(), QStringLiteral("3-head (2, 4, 5)"));
    QCoreApplication::processEvents();
    const QImage Shot = Dialog.grab().toImage();
    Shot.save(zeltest::screenshotPath(QStringLiteral("Form_ZEL_LAN_Server_ClientHeadConfigurator")));
    EXPECT_TRUE(notFlat(Shot));
    // Three head groups stacked: the last one lies below the first.
    EXPECT_GT(Dialog.HeadEditors[2]->mapTo(&Dialog, QPoint(0, 0)).y(),
              Dialog.HeadEditors[0]->mapTo(&Dialog, QPoint(0, 0)).y());

    // Fewer heads: the editors beyond go, the first head keeps its local head.
    Dialog.SpinEdit_NumHeads->setValue(1);
    // Going from 2, 4, 5 to one head leaves the 2. Pointers to the removed editors must not be
    // used after this.
    EXPECT_EQ(Dialog.HeadEditors.size(), 1u);
    EXPECT_EQ(Entry->GetHeadsCount(), 1);
    EXPECT_EQ(Entry->GetHeadsNr(0), 2);
    EXPECT_EQ(Entry->GetHeadsModeDescr(true), QStringLiteral("2"));
    Dialog.SpinEdit_NumHeads->setValue(500);
    // The count is held at 100 at most; 500 does not reach the entry.
    EXPECT_EQ(Entry->GetHeadsCount(), 100);
}

// The window is hidden at start-up: its controls are made by its first show
// or use (the Windows menu refreshes it before it shows); rows of clients
// added before that are made with the controls.
TEST_F(Form_ZEL_NETServer, ControlsAreMadeByTheFirstShowOrUse) {
    TFrame_ZELLANServer Server;
    TForm_ZEL_NETServer Hidden(&Server);
    Hidden.hide();
    EXPECT_EQ(Hidden.PageControl_Configuration, nullptr);
    // The client goes into the server's list at once, while the window has neither controls nor a
    // row for it yet.
    Hidden.AddClient();
    ASSERT_EQ(Server.Clients().ClientsCount(), 1);
    EXPECT_TRUE(Hidden.Rows().empty());
    EXPECT_EQ(Hidden.PageControl_Configuration, nullptr);
    // The refresh makes the controls first and then the row for the entry that was waiting in the
    // list.
    Hidden.UpdateStatus();
    ASSERT_NE(Hidden.PageControl_Configuration, nullptr);
    EXPECT_EQ(Hidden.Rows().size(), 1u);
    EXPECT_EQ(Hidden.windowTitle(), QStringLiteral("ZEL-NET Server"));

    // A second window on the same server: it makes its own row from the shared list, so one entry
    // can have a row in several windows.
    TForm_ZEL_NETServer Shown(&Server);
    EXPECT_EQ(Shown.PageControl_Configuration, nullptr);
    Shown.show();
    ASSERT_NE(Shown.PageControl_Configuration, nullptr);
    EXPECT_TRUE(Shown.PageControl_Configuration->isVisible());
    EXPECT_EQ(Shown.Rows().size(), 1u);
    // Both windows hold rows for the same entry, so both are told to let go of the server. This
    // empties their rows.
    Shown.ServerFreed();
    Hidden.ServerFreed();
    EXPECT_TRUE(Shown.Rows().empty());
}

TEST_F(Form_ZEL_NETServer, LocalScreenColourManagementAndCaptureTimeOutControls) {
    TFrame_ZELLANServer Server;
    TForm_ZEL_NETServer Form(&Server);
    Form.show();
    Form.UpdateStatus();
    EXPECT_EQ(Form.GroupBox_LocalScreenSettings->title(), QStringLiteral("Local screen"));
    EXPECT_EQ(Form.Button_MultiheadPreview_Heads->text(), QStringLiteral("def."));
    Form.CheckBox_MultiheadPreview->click();
    Form.CheckBox_SimulateMultiheadInWindowedMode->click();
    EXPECT_TRUE(Server.MultiheadPreview);
    EXPECT_TRUE(Server.SimulateMultiheadInWindowedMode);
    // The preview of the output is a switch of its own and must not follow the two multihead
    // switches.
    EXPECT_FALSE(Server.LocalScreen_PreviewMode);
    // "Global Color-management" opens the global settings on that page.
    QString Page;
    const TMainWindowServices Saved = MainWindowServices();
    TMainWindowServices W = Saved;
    W.ShowGlobalSettings = [&](const QString& P) { Page = P; };
    SetMainWindowServices(W);
    Form.Button_Open_GlobalColorManagement->click();
    // The services are restored right after the click, since the replaced function writes into the
    // local Page.
    SetMainWindowServices(Saved);
    EXPECT_EQ(Page, QStringLiteral("TabSheet_mirevo_GlobalColorManagement"));
    // The capture input time-out: a number in ms, the command, the switch.
    Form.MouseUpDownEdit_CaptureInputTimeOut->setText(QStringLiteral("1500"));
    Form.Edit_ExecuteOnInputTimeOut->setText(QStringLiteral(".BLACKSCREEN_ON"));
    // No apply method is called for the two texts above: when this click is done, the server must
    // hold both of them along with the switch.
    Form.CheckBox_CaptureInputTimeOut_Enabled->click();
    EXPECT_EQ(Server.CaptureInputTimeOutMS(), 1500);
    EXPECT_EQ(Server.ExecuteOnInputTimeOut, QStringLiteral(".BLACKSCREEN_ON"));
    EXPECT_TRUE(Server.CaptureInputTimeOut_Enabled);
    Form.MouseUpDownEdit_CaptureInputTimeOut->setText(QStringLiteral("soon"));
    Form.ApplyCaptureInputTimeOut();
    EXPECT_EQ(Server.CaptureInputTimeOutMS(), 1500);
    EXPECT_EQ(Form.Label_CaptureServerInputTimeout->text(), QStringLiteral("[00:00:00.000]"));
    // A time string, as the program writes times; shown as one.
    Form.MouseUpDownEdit_CaptureInputTimeOut->setText(QStringLiteral("0:00:02.250"));
    // 0:00:02.250 is 2 * 1000 + 250 = 2250 ms. The number 1500 and a time string are both
    // accepted, while "soon" left the old value standing.
    Form.ApplyCaptureInputTimeOut();
    EXPECT_EQ(Server.CaptureInputTimeOutMS(), 2250);
    EXPECT_EQ(Form.MouseUpDownEdit_CaptureInputTimeOut->text(), QStringLiteral("0:00:02.250"));
    // A double click into the command appends the chosen one after a blank.
    TQMX_RemoteCommand_CustomCommand Stop(nullptr, QStringLiteral("Playback: Stop"), QStringLiteral("Stops"),
                                          QStringLiteral(".STOP"), {}, {}, false);
    TQMX_RemoteCommand_CustomCommand* Chosen = &Stop;
    // Chosen is captured by reference, so setting it to null further down changes what the next
    // double click gets. The command lives on the test's stack, and the window must not delete it.
    Form.SelectCommand = [&] { return Chosen; };
    QTest::mouseDClick(Form.Edit_ExecuteOnInputTimeOut, Qt::LeftButton);
    EXPECT_EQ(Server.ExecuteOnInputTimeOut, QStringLiteral(".BLACKSCREEN_ON .STOP"));
    Chosen = nullptr;  // cancelled
    QTest::mouseDClick(Form.Edit_ExecuteOnInputTimeOut, Qt::LeftButton);
    EXPECT_EQ(Form.Edit_ExecuteOnInputTimeOut->text(), QStringLiteral(".BLACKSCREEN_ON .STOP"));

    // The sync offset: a time string in ms, kept within 0 to 1000 ms.
    ASSERT_NE(Form.MouseUpDownEdit_SSO, nullptr);
    EXPECT_EQ(Form.MouseUpDownEdit_SSO->toolTip(),
              QStringLiteral("Sync Offset: Delays interactivity commands for better synchronisation"));
    // The rows run in this order on the same box, and the last one needs the 250 kept by the row
    // before it. A number within the range stays as typed, so 500 shows as "500"; a limited or
    // refused one is replaced by the kept time: 1200 becomes 1000 and shows as 0:00:01.000.
    const struct {
        const char* Typed;
        int Kept;
        const char* Shown;
    } Offsets[] = {
        {"-5", 0, "0:00:00.000"},     {"1200", 1000, "0:00:01.000"},
        {"500", 500, "500"},          {"0:00:00.250", 250, "0:00:00.250"},
        {"soon", 250, "0:00:00.250"},
    };
    for (const auto& O : Offsets) {
        Form.MouseUpDownEdit_SSO->setText(QLatin1String(O.Typed));
        Form.ApplySyncOffset();
        EXPECT_EQ(Server.StartSyncOffsetTime(), O.Kept) << O.Typed;
        EXPECT_EQ(Form.MouseUpDownEdit_SSO->text(), QLatin1String(O.Shown)) << O.Typed;
    }
    // A double click sets the offset to 100 ms, whatever was there; here it replaces 250.
    QTest::mouseDClick(Form.MouseUpDownEdit_SSO, Qt::LeftButton);
    EXPECT_EQ(Server.StartSyncOffsetTime(), 100);
    EXPECT_EQ(Form.MouseUpDownEdit_SSO->text(), QStringLiteral("0:00:00.100"));
    QCoreApplication::processEvents();
    const QImage Shot = Form.grab().toImage();
    Shot.save(zeltest::screenshotPath(QStringLiteral("Form_ZEL_NETServer_LocalScreen")));
    EXPECT_TRUE(notFlat(Shot));
    Form.ServerFreed();
}

}  // namespace
