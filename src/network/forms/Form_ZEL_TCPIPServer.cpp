#include "network/forms/Form_ZEL_TCPIPServer.h"

#include "control/PJLink_Client.h"
#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "control/forms/QMX_CommandsInputsPreset_Frame.h"
#include "control/forms/SendDataPage.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/QMX_TreeHeaderLayout.h"
#include "network/SimpleTCPSockets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString cTCPIPServerLogSource = QStringLiteral("ZEL-TCP/IP Server");

}  // namespace

TFormZELTCPIPServer::TFormZELTCPIPServer(QWidget* AOwner)
    : TFormZELToolsWindow(AOwner), SimpleTCPServer1(std::make_unique<TSimpleTCPServer>()) {
    setObjectName(QStringLiteral("FormZELTCPIPServer"));
    setWindowTitle(QStringLiteral("TCP/IP Server"));
    resize(560, 520);
    SimpleTCPServer1->SetAllowChangeHostAndPortOnConnection(true);
    SimpleTCPServer1->SetPort(5000);
    // The server never listens, so none of its events comes; the log lines
    // are those a connection, its end and an error would write.
    SimpleTCPServer1->OnClientConnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) {
        ConnectionOpened(QStringLiteral("Connected: ") + C->Host() + QStringLiteral("(@") + QString::number(C->Port()) +
                         QStringLiteral(")"));
    };
    SimpleTCPServer1->OnClientDisconnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) {
        AddMessage(QStringLiteral("Disconnected: ") + C->Host() + QStringLiteral("(@") + QString::number(C->Port()) +
                   QStringLiteral(")"));
    };
    LogSocketErrors();
}

void TFormZELTCPIPServer::EnsurePageControls() {
    if (Panel_BaseContent) return;
    BuildTCPIPToolPage(this, QStringLiteral("Server"));
    GroupBox_Server = GroupBox_Socket;
    CheckBox_ServerEnabled = CheckBox_Enabled;
    CheckBox_ServerConnected = CheckBox_Connected;
    ComboBox_Host->setEnabled(false);
    ComboBox_Host->setMinimumWidth(220);
}

void TFormZELTCPIPServer::setVisible(bool Visible) {
    if (Visible) EnsurePageControls();
    TFormZELToolsWindow::setVisible(Visible);
}

TFormZELTCPIPServer::~TFormZELTCPIPServer() {
    SimpleTCPServer1->OnClientConnected = nullptr;
    SimpleTCPServer1->OnClientDisconnected = nullptr;
    SimpleTCPServer1->OnError = nullptr;
}

void TFormZELTCPIPServer::HintOutput(const QString& Text) {
    GlobalApplicationHintText(Text, true, cTCPIPServerLogSource);
}

bool TFormZELTCPIPServer::Enabled() const { return SimpleTCPServer1->Listen(); }

TCustomSimpleSocket& TFormZELTCPIPServer::PageSocket() { return *SimpleTCPServer1; }

void TFormZELTCPIPServer::AssignLocalInputsPreset(TQMX_RemoteCommand_InputsPreset* Value) {
    if (Value == FLocal_InputsPreset) return;
    EnsurePageControls();
    if (FLocal_InputsPreset) FLocal_InputsPreset->SaveToFile();
    FLocal_InputsPreset = Value;
    Frame_QMX_CommandsInputsPreset1->SetAssigned_CommandsInputsPreset(Value);
}

bool TFormZELTCPIPServer::LoadSettings() {
    if (FInitialized) return true;
    EnsurePageControls();
    FInitialized = true;
    NextIdleTime = 0;
    Frame_QMX_CommandsInputsPreset1->OnPresetNameChanged = [this](TFrame_QMX_CommandsInputsPreset*,
                                                                  const QString& Name) { SetInputPresetName(Name); };
    FColumnsFileName = Path_Configuration + QStringLiteral("ZEL_TCPIP_Server_Header.cfg");
    LoadTCPIPToolSettings(cZELTCPIPServerSection);
    mTitleCaptionTagSoll = 255;
    mTitleCaptionTagIst = 255;
    return true;
}

void TFormZELTCPIPServer::Refresh() {
    Panel_BaseContent->setEnabled(true);
    Frame_QMX_CommandsInputsPreset1->IdleAction(this, GlobalGetTickCount());
    ShowSocketState();
    const QString Name = SimpleTCPServer1->LocalHostName();
    const QString IP = SimpleTCPServer1->LocalIP();
    if (Name != mLocalHostName || IP != mLocalIP) {
        mLocalHostName = Name;
        mLocalIP = IP;
        ComboBox_Host->clear();
        ComboBox_Host->addItem(Name + QStringLiteral("  (") + IP + QStringLiteral(")"));
    }
    const int Connections = int(SimpleTCPServer1->Connections().size());
    if (Connections != mConnectionsShown) {
        mConnectionsShown = Connections;
        CheckBox_ServerConnected->setChecked(Connections > 0);
        CheckBox_ServerConnected->setText(Connections > 0 ? QStringLiteral("Connected (") +
                                                                QString::number(Connections) + QStringLiteral(")")
                                                          : QStringLiteral("Connected"));
    }
    mTitleCaptionTagSoll = Enabled() ? Connections : 1000;
    if (mTitleCaptionTagSoll != mTitleCaptionTagIst) {
        mTitleCaptionTagIst = mTitleCaptionTagSoll;
        QString Title = QStringLiteral("TCP/IP Server");
        if (mTitleCaptionTagIst != 1000)
            Title += QStringLiteral(" (ON (") + QString::number(mTitleCaptionTagIst) + QStringLiteral("))");
        setWindowTitle(Title);
    }
}

void TFormZELTCPIPServer::IdleAction(QObject* Sender, int64_t IdleTime) {
    try {
        TFormZELToolsWindow::IdleAction(Sender, IdleTime);
        if (ApplicationFormClosed.load() || FClosed) return;
        LoadSettings();
        if (IdleTime <= NextIdleTime) return;
        NextIdleTime = IdleTime + 2000;
        Refresh();
    } catch (const std::exception& e) {
        HintOutput(QStringLiteral("TFormZELTCPIPServer.IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TFormZELTCPIPServer::FormWillBeClosed() {
    if (FClosed) return;
    FClosed = true;
    TFormZELToolsWindow::FormWillBeClosed();
    // Settings never loaded are not written back: the defaults of the
    // layout would replace the user's.
    if (!FInitialized) return;
    SaveTCPIPToolSettings(cZELTCPIPServerSection);
}

#include "moc_Form_ZEL_TCPIPServer.cpp"
