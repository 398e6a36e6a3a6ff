// The "TCP/IP Server" and "TCP/IP Client" tool windows: settings that survive
// a restart (and none stored by a run that never loaded them), "Enabled"
// leaving nothing listening, refused port texts, the host display, the
// clients' tabs and the preset deletion guard; screenshots with pixel checks.
#include "network/forms/Form_ZEL_TCPIPClient.h"
#include "network/forms/Form_ZEL_TCPIPServer.h"

#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/QMX_CommandsInputsPreset_Frame.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "network/SimpleTCPSockets.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHostInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class TCPIPWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ApplicationFormClosed.store(false);
        SavedConfiguration = Path_Configuration;
        Path_Configuration = Root.filePath(QStringLiteral("Configuration/"));
        SavedPresets = Path_Presets_Input;
        Path_Presets_Input = Root.filePath(QStringLiteral("Inputs/"));
        QDir().mkpath(Path_Configuration);
        QDir().mkpath(Path_Presets_Input);
        Interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
        ZEL_RemoteCommands_Manager = Interpreter.get();
        TWindowLayerServices windows;
        windows.MessageBox = [this](const QString& Text, const QString& Caption, int, int TimeOut) {
            Boxes << Caption + QStringLiteral(" | ") + Text + QStringLiteral(" | ") + QString::number(TimeOut);
            return 1;
        };
        SetWindowLayerServices(windows);
    }
    void TearDown() override {
        SetWindowLayerServices({});
        ZEL_RemoteCommands_Manager = nullptr;
        Interpreter.reset();
        Path_Configuration = SavedConfiguration;
        Path_Presets_Input = SavedPresets;
        ApplicationFormClosed.store(true);
    }
    static bool KeyStored(const QString& Section, const QString& Key) {
        const QString Marker = QStringLiteral("<none>");
        return GlobalIni_ReadString(Section, Key, Marker) != Marker;
    }
    static bool Drawn(const QImage& Shot) {
        const QRgb Corner = Shot.pixel(0, 0);
        int Differing = 0;
        for (int y = 0; y < Shot.height(); y += 4)
            for (int x = 0; x < Shot.width(); x += 4) Differing += Shot.pixel(x, y) != Corner ? 1 : 0;
        return Differing > 200;
    }

    zeltest::ScopedDataRoot Root;
    QString SavedConfiguration, SavedPresets;
    std::unique_ptr<TQMX_RemoteCommands_Manager> Interpreter;
    QStringList Boxes;
};

TEST_F(TCPIPWindows, ServerSettingsSurviveARestartAndEnabledLeavesNothingListening) {
    {
        // A run that never showed the window stores nothing.
        TFormZELTCPIPServer Never;
        Never.FormWillBeClosed();
        EXPECT_FALSE(KeyStored(cZELTCPIPServerSection, QStringLiteral("Port")));
        EXPECT_FALSE(KeyStored(cZELTCPIPServerSection, QStringLiteral("InputPreset")));
    }
    {
        TFormZELTCPIPServer W;
        W.EnsurePageControls();
        EXPECT_FALSE(W.Panel_BaseContent->isEnabled());
        W.IdleAction(nullptr, 10000);
        ASSERT_TRUE(W.Initialized());
        EXPECT_TRUE(W.Panel_BaseContent->isEnabled());
        // This computer's name and address: N, two blanks, "(", A, ")".
        const QString Host = W.ComboBox_Host->currentText();
        EXPECT_TRUE(Host.startsWith(QHostInfo::localHostName() + QStringLiteral("  ("))) << Host.toStdString();
        EXPECT_TRUE(Host.endsWith(QLatin1Char(')')));

        // "Enabled" starts no server: the next refresh unchecks it.
        W.CheckBox_ServerEnabled->click();
        EXPECT_FALSE(W.Server().Listen());
        W.IdleAction(nullptr, 12001);
        EXPECT_FALSE(W.CheckBox_ServerEnabled->isChecked());
        EXPECT_EQ(W.windowTitle(), QStringLiteral("TCP/IP Server"));

        // A port text that is no number is refused with a log line.
        W.Edit_Port->setText(QStringLiteral("50x0"));
        W.ApplyPort();
        EXPECT_EQ(W.Server().Port(), 5000);
        EXPECT_EQ(W.Edit_Port->text(), QStringLiteral("5000"));
        EXPECT_TRUE(W.Memo_Log->toPlainText().contains(QStringLiteral("Message: Port \"50x0\" is no port number")));
        EXPECT_TRUE(W.Memo_Log->toPlainText().startsWith(QLatin1Char('\n')));
        W.Edit_Port->setText(QStringLiteral("6123"));
        W.ApplyPort();
        W.CheckBox_UDP->click();
        W.ComboBox_AppendToSendData->setCurrentIndex(3);
        W.PageControl_Content->setCurrentIndex(1);
        W.SetInputPresetName(QStringLiteral("Stage"));
        // Sending does nothing.
        W.Edit_DataToSend->setText(QStringLiteral("hello"));
        emit W.Edit_DataToSend->returnPressed();
        EXPECT_EQ(W.ListBox_DataToSend->count(), 0);
        W.FormWillBeClosed();
    }
    EXPECT_FALSE(GlobalIni_ReadBool(cZELTCPIPServerSection, QStringLiteral("Enabled"), true));
    TFormZELTCPIPServer Again;
    Again.IdleAction(nullptr, 10000);
    EXPECT_EQ(Again.Server().Port(), 6123);
    EXPECT_EQ(Again.Edit_Port->text(), QStringLiteral("6123"));
    EXPECT_TRUE(Again.CheckBox_UDP->isChecked());
    EXPECT_EQ(Again.ComboBox_AppendToSendData->currentIndex(), 3);
    EXPECT_EQ(Again.PageControl_Content->currentIndex(), 1);
    EXPECT_EQ(Again.InputPresetName(), QStringLiteral("Stage"));
    EXPECT_FALSE(Again.Server().Listen());

    Again.PageControl_Content->setCurrentIndex(0);
    Again.resize(560, 480);
    Again.show();
    zeltest::RunEventsFor(50);
    const QImage Shot = Again.grab().toImage();
    Shot.save(zeltest::screenshotPath(QStringLiteral("TCPIPServer")));
    EXPECT_TRUE(Drawn(Shot));
    // The disabled host box is drawn differently from the port edit.
    const auto Part = [&](QWidget* W) { return Shot.copy(QRect(W->mapTo(&Again, QPoint(0, 0)), W->size())); };
    EXPECT_NE(Part(Again.ComboBox_Host).pixel(2, 2), Part(Again.Edit_Port).pixel(2, 2));
    Again.FormWillBeClosed();
}

// Both windows are hidden at start-up: their controls (the server's page, the
// client's main tab) are made by the first show, also as a docked child of a
// window that shows, or by the first use; until then there are none.
TEST_F(TCPIPWindows, ControlsAreMadeByTheFirstShowOrUse) {
    TFormZELTCPIPServer Server;
    TFormZELTCPIPClient Client;
    EXPECT_EQ(Server.Panel_BaseContent, nullptr);
    EXPECT_EQ(Client.Frame_ZEL_TCPIPClient_Main, nullptr);
    Server.hide();
    Client.hide();
    EXPECT_EQ(Server.Panel_BaseContent, nullptr);
    EXPECT_EQ(Client.Frame_ZEL_TCPIPClient_Main, nullptr);

    Server.show();
    Client.show();
    ASSERT_NE(Server.Panel_BaseContent, nullptr);
    ASSERT_NE(Client.Frame_ZEL_TCPIPClient_Main, nullptr);
    EXPECT_TRUE(Server.Panel_BaseContent->isVisible());
    EXPECT_TRUE(Client.Frame_ZEL_TCPIPClient_Main->isVisible());
    EXPECT_EQ(Client.PageControl_Adapters->count(), 1);

    // Docked into a window that shows: the controls show with it.
    QWidget Host;
    auto* Docked = new TFormZELTCPIPServer;
    Docked->setParent(&Host, Qt::Widget);
    Host.resize(560, 520);
    Host.show();
    zeltest::RunEventsFor(20);
    ASSERT_NE(Docked->Panel_BaseContent, nullptr);
    EXPECT_TRUE(Docked->Panel_BaseContent->isVisible());
    EXPECT_TRUE(Docked->ComboBox_Host->isVisible());

    // A socket's log line before any show makes the page it goes into.
    TFormZELTCPIPServer Used;
    Used.AddMessage(QStringLiteral("early"));
    ASSERT_NE(Used.Memo_Log, nullptr);
    EXPECT_TRUE(Used.Memo_Log->toPlainText().contains(QStringLiteral("Message: early")));

    Server.FormWillBeClosed();
    Client.FormWillBeClosed();
    Docked->FormWillBeClosed();
    Used.FormWillBeClosed();
    // Closed before its first show: the client makes no tab any more.
    TFormZELTCPIPClient Closed;
    Closed.FormWillBeClosed();
    Closed.show();
    EXPECT_EQ(Closed.Frame_ZEL_TCPIPClient_Main, nullptr);
}

TEST_F(TCPIPWindows, ClientTabsSettingsAndThePresetGuard) {
    {
        // Never set up: "ClientsCount" is not written (and never as 0).
        TFormZELTCPIPClient Never;
        Never.FormWillBeClosed();
        EXPECT_FALSE(KeyStored(cZELTCPIPClientWindowSection, QStringLiteral("ClientsCount")));
    }
    {
        TFormZELTCPIPClient W;
        EXPECT_EQ(W.AdaptersCount(), 0);
        W.IdleAction(nullptr, 10000);
        ASSERT_TRUE(W.Initialized());
        ASSERT_EQ(W.AdaptersCount(), 1);
        W.MI_Addadapter->trigger();
        W.MI_Addadapter->trigger();
        ASSERT_EQ(W.AdaptersCount(), 3);
        W.IdleAction(nullptr, 11000);
        EXPECT_EQ(W.PageControl_Adapters->tabText(0), QStringLiteral("Main-client[0]"));
        EXPECT_EQ(W.PageControl_Adapters->tabText(2), QStringLiteral("Client[2]"));
        EXPECT_EQ(W.Adapter(2)->objectName(), QStringLiteral("Frame_ZEL_TCPIPClient2"));

        // "Enabled" connects nothing; the idle pass unchecks it again.
        W.Adapter(1)->CheckBox_ClientEnabled->click();
        W.IdleAction(nullptr, 12000);
        EXPECT_FALSE(W.Adapter(1)->CheckBox_ClientEnabled->isChecked());
        EXPECT_FALSE(W.Adapter(1)->Active());

        // Port and host of client 1; a port text that is no number is refused.
        TFrame_ZEL_TCPIPClient& C1 = *W.Adapter(1);
        C1.Edit_Port->setText(QStringLiteral("port"));
        C1.ApplyPort();
        EXPECT_EQ(C1.Socket().Port(), 5000);
        EXPECT_TRUE(C1.Memo_Log->toPlainText().contains(QStringLiteral("Port \"port\" is no port number")));
        C1.Edit_Port->setText(QStringLiteral("7001"));
        C1.ApplyPort();
        C1.ComboBox_Host->setEditText(QStringLiteral("127.0.0.1"));
        C1.ApplyHost();

        // A new preset name starts as a copy of the client's preset.
        W.Adapter(0)->SetInputPresetName(QStringLiteral("Stage"));
        TQMX_RemoteCommand_InputsPreset* Stage = W.Adapter(0)->Local_InputsPreset();
        ASSERT_NE(Stage, nullptr);
        Stage->AddInput()->SetInputString(QStringLiteral("GO"));
        C1.SetInputPresetName(QStringLiteral("Stage"));
        C1.SetInputPresetName(QStringLiteral("Stage copy"));
        ASSERT_NE(C1.Local_InputsPreset(), nullptr);
        EXPECT_EQ(C1.Local_InputsPreset()->InputsCount(), 1);

        // Two clients with "Stage": deleting it is refused with the message
        // box; with one user left it goes.
        W.Adapter(2)->SetInputPresetName(QStringLiteral("Stage"));
        W.Adapter(2)->Frame_QMX_CommandsInputsPreset1->MI_DeleteThisPresetClick();
        EXPECT_EQ(Boxes, QStringList{QStringLiteral("Information | Input-Preset [Stage] could not be deleted because "
                                                    "it\u00B4s in use by other client(s)... | 20000")});
        EXPECT_EQ(W.Adapter(2)->InputPresetName(), QStringLiteral("Stage"));
        W.Adapter(0)->SetInputPresetName(QStringLiteral("Other"));
        W.Adapter(2)->Frame_QMX_CommandsInputsPreset1->MI_DeleteThisPresetClick();
        EXPECT_EQ(Boxes.size(), 1);
        EXPECT_NE(W.Adapter(2)->InputPresetName(), QStringLiteral("Stage"));

        // Switching to a tab makes its editor rebuild.
        W.PageControl_Adapters->setCurrentIndex(1);
        W.FormWillBeClosed();
    }
    EXPECT_EQ(GlobalIni_ReadInteger(cZELTCPIPClientWindowSection, QStringLiteral("ClientsCount"), 0), 3);
    TFormZELTCPIPClient Again;
    Again.IdleAction(nullptr, 10000);
    ASSERT_EQ(Again.AdaptersCount(), 3);
    EXPECT_EQ(Again.Adapter(1)->Socket().Port(), 7001);
    EXPECT_EQ(Again.Adapter(1)->Socket().Host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Again.Adapter(1)->InputPresetName(), QStringLiteral("Stage copy"));
    EXPECT_FALSE(
        GlobalIni_ReadBool(QStringLiteral("Frame_ZEL_TCPIPClient1_Settings"), QStringLiteral("Enabled"), true));

    Again.resize(560, 480);
    Again.show();
    Again.IdleAction(nullptr, 11000);
    zeltest::RunEventsFor(50);
    const QImage Shot = Again.grab().toImage();
    Shot.save(zeltest::screenshotPath(QStringLiteral("TCPIPClient")));
    EXPECT_TRUE(Drawn(Shot));
    Again.FormWillBeClosed();
}

}  // namespace
