#include "network/forms/Form_ZEL_TCPIPServer.h"

#include "control/PJLink_Client.h"
#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "control/QMX_RemoteCommands_Manager.h"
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
        AddMessage(QStringLiteral("Connected: ") + C->Host() + QStringLiteral("(@") + QString::number(C->Port()) +
                   QStringLiteral(")"));
        FLastProcessedInputString.clear();
        FCurrentInputString.clear();
    };
    SimpleTCPServer1->OnClientDisconnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) {
        AddMessage(QStringLiteral("Disconnected: ") + C->Host() + QStringLiteral("(@") + QString::number(C->Port()) +
                   QStringLiteral(")"));
    };
    SimpleTCPServer1->OnError = [this](TCustomSimpleSocket*, TSocketHandle Socket, int Code, const QString& Msg) {
        AddMessage(QStringLiteral("Error (Socket ") + QString::number(Socket) + QStringLiteral("): ") + Msg +
                   QStringLiteral(" (Code: ") + QString::number(Code) + QStringLiteral(")"));
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    Panel_BaseContent = new QWidget;
    Panel_BaseContent->setObjectName(QStringLiteral("Panel_BaseContent"));
    Panel_BaseContent->setEnabled(false);
    outer->addWidget(Panel_BaseContent);
    auto* content = new QVBoxLayout(Panel_BaseContent);
    content->setContentsMargins(0, 0, 0, 0);

    GroupBox_Server = new QGroupBox(QStringLiteral("TCP/IP Server"));
    auto* grid = new QGridLayout(GroupBox_Server);
    ComboBox_Host = new QComboBox;
    ComboBox_Host->setObjectName(QStringLiteral("ComboBox_Host"));
    ComboBox_Host->setEnabled(false);
    ComboBox_Host->setMinimumWidth(220);
    Edit_Port = new QLineEdit(QStringLiteral("5000"));
    Edit_Port->setObjectName(QStringLiteral("Edit_Port"));
    Edit_Port->setMaximumWidth(70);
    CheckBox_ServerEnabled = new QCheckBox(QStringLiteral("Enabled"));
    CheckBox_ServerEnabled->setObjectName(QStringLiteral("CheckBox_ServerEnabled"));
    CheckBox_ServerEnabled->setToolTip(QStringLiteral("Enabled/Disable TCP/IP Server"));
    CheckBox_ServerConnected = new QCheckBox(QStringLiteral("Connected"));
    CheckBox_ServerConnected->setObjectName(QStringLiteral("CheckBox_ServerConnected"));
    CheckBox_ServerConnected->setToolTip(QStringLiteral("If checked, there is a working connection..."));
    CheckBox_ServerConnected->setEnabled(false);
    CheckBox_UDP = new QCheckBox(QStringLiteral("UDP"));
    CheckBox_UDP->setObjectName(QStringLiteral("CheckBox_UDP"));
    grid->addWidget(new QLabel(QStringLiteral("Host:")), 0, 0);
    grid->addWidget(ComboBox_Host, 0, 1);
    grid->addWidget(CheckBox_ServerEnabled, 0, 2);
    grid->addWidget(CheckBox_UDP, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Port:")), 1, 0);
    grid->addWidget(Edit_Port, 1, 1, Qt::AlignLeft);
    grid->addWidget(CheckBox_ServerConnected, 1, 2, 1, 2);
    grid->setColumnStretch(1, 1);
    content->addWidget(GroupBox_Server);

    PageControl_Content = new QTabWidget;
    PageControl_Content->setObjectName(QStringLiteral("PageControl_Content"));
    content->addWidget(PageControl_Content, 1);
    static_cast<TSendDataPage&>(*this) = BuildSendDataPage();
    PageControl_Content->addTab(DataPage, QStringLiteral("Data"));
    auto* inputsPage = new QWidget;
    auto* inputsLayout = new QVBoxLayout(inputsPage);
    Frame_QMX_CommandsInputsPreset1 = new TFrame_QMX_CommandsInputsPreset;
    inputsLayout->addWidget(Frame_QMX_CommandsInputsPreset1, 1);
    PageControl_Content->addTab(inputsPage, QStringLiteral("Input commands"));

    connect(CheckBox_ServerEnabled, &QCheckBox::clicked, this, [this](bool On) { SetEnabled(On); });
    connect(CheckBox_UDP, &QCheckBox::clicked, this, [this](bool On) { ApplyUDP(On); });
    connect(Edit_Port, &QLineEdit::editingFinished, this, [this] { ApplyPort(); });
    connect(Edit_DataToSend, &QLineEdit::returnPressed, this, [this] { SendData(); });
    Edit_DataToSend->OnDoubleClick = [this] { SendData(); };
    connect(ListBox_DataToSend, &QListWidget::itemDoubleClicked, this, [this] { SentEntryToEdit(); });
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

void TFormZELTCPIPServer::AddMessage(const QString& Message) {
    if (ApplicationFormClosed.load()) return;
    AddSendDataLogMessage(Memo_Log, Message);
}

void TFormZELTCPIPServer::ApplyPort() {
    ApplySendDataPort(Edit_Port, *SimpleTCPServer1, [this](const QString& Line) { AddMessage(Line); });
}

void TFormZELTCPIPServer::ApplyUDP(bool On) {
    try {
        SimpleTCPServer1->SetUDPSocket(On);
    } catch (const std::exception& e) {
        AddMessage(QString::fromLocal8Bit(e.what()));
    }
    CheckBox_UDP->setChecked(SimpleTCPServer1->UDPSocket());
}

void TFormZELTCPIPServer::SentEntryToEdit() {
    if (QListWidgetItem* Item = ListBox_DataToSend->currentItem()) Edit_DataToSend->setText(Item->text().mid(10));
}

QString TFormZELTCPIPServer::InputPresetName() const {
    return FLocal_InputsPreset ? FLocal_InputsPreset->PresetName() : QStringLiteral("unnamed");
}

void TFormZELTCPIPServer::SetInputPresetName(const QString& Value) {
    if (FLocal_InputsPreset && InputPresetName().compare(Value, Qt::CaseInsensitive) == 0) return;
    if (!ZEL_RemoteCommands_Manager) return;
    AssignLocalInputsPreset(ZEL_RemoteCommands_Manager->InputPresets().FindOrAddInputPreset(Value, true, nullptr));
}

void TFormZELTCPIPServer::AssignLocalInputsPreset(TQMX_RemoteCommand_InputsPreset* Value) {
    if (Value == FLocal_InputsPreset) return;
    if (FLocal_InputsPreset) FLocal_InputsPreset->SaveToFile();
    FLocal_InputsPreset = Value;
    Frame_QMX_CommandsInputsPreset1->SetAssigned_CommandsInputsPreset(Value);
}

bool TFormZELTCPIPServer::LoadSettings() {
    if (FInitialized) return true;
    FInitialized = true;
    NextIdleTime = 0;
    const QString& s = cZELTCPIPServerSection;
    Edit_DataToSend->clear();
    quint16 Port = 5000;
    const int P = GlobalIni_ReadInteger(s, QStringLiteral("Port"), 5000);
    if (P >= 1 && P <= 65535) Port = quint16(P);
    SimpleTCPServer1->SetPort(Port);
    ApplyUDP(GlobalIni_ReadBool(s, QStringLiteral("UDP"), SimpleTCPServer1->UDPSocket()));
    SetEnabled(GlobalIni_ReadBool(s, QStringLiteral("Enabled"), false));
    LoadSendDataPageSettings(s, DataSplitter, PageControl_Content, ComboBox_AppendToSendData);
    Frame_QMX_CommandsInputsPreset1->OnPresetNameChanged = [this](TFrame_QMX_CommandsInputsPreset*,
                                                                  const QString& Name) { SetInputPresetName(Name); };
    FLocal_InputsPreset = nullptr;
    SetInputPresetName(GlobalIni_ReadString(s, QStringLiteral("InputPreset"), QStringLiteral("unnamed")));
    FSocketReadNr = 0;
    FLastProcessedInputString.clear();
    FCurrentInputString.clear();
    mTitleCaptionTagSoll = 255;
    mTitleCaptionTagIst = 255;
    FColumnsFileName = Path_Configuration + QStringLiteral("ZEL_TCPIP_Server_Header.cfg");
    QString Error;
    if (!LoadHeaderLayoutFile(Frame_QMX_CommandsInputsPreset1->VirtualStringTree_InputsPreset->header(),
                              FColumnsFileName, &Error))
        HintOutput(Error);
    return true;
}

void TFormZELTCPIPServer::Refresh() {
    Panel_BaseContent->setEnabled(true);
    Frame_QMX_CommandsInputsPreset1->IdleAction(this, GlobalGetTickCount());
    if (SimpleTCPServer1->Port() != mPortShown && !Edit_Port->hasFocus()) {
        mPortShown = SimpleTCPServer1->Port();
        Edit_Port->setText(QString::number(mPortShown));
    }
    if (CheckBox_UDP->isChecked() != SimpleTCPServer1->UDPSocket())
        CheckBox_UDP->setChecked(SimpleTCPServer1->UDPSocket());
    const QString Name = SimpleTCPServer1->LocalHostName();
    const QString IP = SimpleTCPServer1->LocalIP();
    if (Name != mLocalHostName || IP != mLocalIP) {
        mLocalHostName = Name;
        mLocalIP = IP;
        ComboBox_Host->clear();
        ComboBox_Host->addItem(Name + QStringLiteral("  (") + IP + QStringLiteral(")"));
    }
    if (CheckBox_ServerEnabled->isChecked() != Enabled()) CheckBox_ServerEnabled->setChecked(Enabled());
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
    const QString& s = cZELTCPIPServerSection;
    GlobalIni_WriteInteger(s, QStringLiteral("Port"), SimpleTCPServer1->Port());
    GlobalIni_WriteBool(s, QStringLiteral("UDP"), SimpleTCPServer1->UDPSocket());
    GlobalIni_WriteBool(s, QStringLiteral("Enabled"), Enabled());
    SaveSendDataPageSettings(s, DataSplitter, PageControl_Content, ComboBox_AppendToSendData);
    GlobalIni_WriteString(s, QStringLiteral("InputPreset"), InputPresetName());
    Frame_QMX_CommandsInputsPreset1->SaveCurrentPresetIfModified();
    if (!FColumnsFileName.isEmpty()) {
        QString Error;
        if (!SaveHeaderLayoutFile(Frame_QMX_CommandsInputsPreset1->VirtualStringTree_InputsPreset->header(),
                                  FColumnsFileName, &Error))
            HintOutput(Error);
    }
    // The presets belong to the interpreter, which ends after this window.
    Frame_QMX_CommandsInputsPreset1->SetAssigned_CommandsInputsPreset(nullptr);
    FLocal_InputsPreset = nullptr;
}

#include "moc_Form_ZEL_TCPIPServer.cpp"
