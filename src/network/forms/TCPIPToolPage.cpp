#include "network/forms/TCPIPToolPage.h"

#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/QMX_CommandsInputsPreset_Frame.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/QMX_TreeHeaderLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

QString TTCPIPToolPage::SocketErrorLine(TSocketHandle Socket, int Code, const QString& Msg) {
    return QStringLiteral("Error (Socket ") + QString::number(Socket) + QStringLiteral("): ") + Msg +
           QStringLiteral(" (Code: ") + QString::number(Code) + QStringLiteral(")");
}

void TTCPIPToolPage::BuildTCPIPToolPage(QWidget* Owner, const QString& Role) {
    auto* outer = new QVBoxLayout(Owner);
    outer->setContentsMargins(2, 2, 2, 2);
    Panel_BaseContent = new QWidget;
    Panel_BaseContent->setObjectName(QStringLiteral("Panel_BaseContent"));
    Panel_BaseContent->setEnabled(false);
    outer->addWidget(Panel_BaseContent);
    auto* content = new QVBoxLayout(Panel_BaseContent);
    content->setContentsMargins(0, 0, 0, 0);

    GroupBox_Socket = new QGroupBox(QStringLiteral("TCP/IP ") + Role);
    auto* grid = new QGridLayout(GroupBox_Socket);
    ComboBox_Host = new QComboBox;
    ComboBox_Host->setObjectName(QStringLiteral("ComboBox_Host"));
    Edit_Port = new QLineEdit(QStringLiteral("5000"));
    Edit_Port->setObjectName(QStringLiteral("Edit_Port"));
    Edit_Port->setMaximumWidth(70);
    CheckBox_Enabled = new QCheckBox(QStringLiteral("Enabled"));
    CheckBox_Enabled->setObjectName(QStringLiteral("CheckBox_") + Role + QStringLiteral("Enabled"));
    CheckBox_Enabled->setToolTip(QStringLiteral("Enabled/Disable TCP/IP ") + Role);
    CheckBox_Connected = new QCheckBox(QStringLiteral("Connected"));
    CheckBox_Connected->setObjectName(QStringLiteral("CheckBox_") + Role + QStringLiteral("Connected"));
    CheckBox_Connected->setToolTip(QStringLiteral("If checked, there is a working connection..."));
    CheckBox_Connected->setEnabled(false);
    CheckBox_UDP = new QCheckBox(QStringLiteral("UDP"));
    CheckBox_UDP->setObjectName(QStringLiteral("CheckBox_UDP"));
    grid->addWidget(new QLabel(QStringLiteral("Host:")), 0, 0);
    grid->addWidget(ComboBox_Host, 0, 1);
    grid->addWidget(CheckBox_Enabled, 0, 2);
    grid->addWidget(CheckBox_UDP, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Port:")), 1, 0);
    grid->addWidget(Edit_Port, 1, 1, Qt::AlignLeft);
    grid->addWidget(CheckBox_Connected, 1, 2, 1, 2);
    grid->setColumnStretch(1, 1);
    content->addWidget(GroupBox_Socket);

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

    QObject::connect(CheckBox_Enabled, &QCheckBox::clicked, Owner, [this](bool On) { SetEnabled(On); });
    QObject::connect(CheckBox_UDP, &QCheckBox::clicked, Owner, [this](bool On) { ApplyUDP(On); });
    QObject::connect(Edit_Port, &QLineEdit::editingFinished, Owner, [this] { ApplyPort(); });
    QObject::connect(Edit_DataToSend, &QLineEdit::returnPressed, Owner, [this] { SendData(); });
    Edit_DataToSend->OnDoubleClick = [this] { SendData(); };
    QObject::connect(ListBox_DataToSend, &QListWidget::itemDoubleClicked, Owner, [this] { SentEntryToEdit(); });
}

void TTCPIPToolPage::ApplyPort() {
    EnsurePageControls();
    ApplySendDataPort(Edit_Port, PageSocket(), [this](const QString& Line) { AddMessage(Line); });
}

void TTCPIPToolPage::SentEntryToEdit() {
    EnsurePageControls();
    if (QListWidgetItem* Item = ListBox_DataToSend->currentItem()) Edit_DataToSend->setText(Item->text().mid(10));
}

void TTCPIPToolPage::ApplyUDP(bool On) {
    ChangeSocket([this, On] { PageSocket().SetUDPSocket(On); });
    EnsurePageControls();
    CheckBox_UDP->setChecked(PageSocket().UDPSocket());
}

void TTCPIPToolPage::ChangeSocket(const std::function<void()>& Change) {
    try {
        BeforeSocketChange();
        Change();
    } catch (const std::exception& e) {
        AddMessage(QString::fromLocal8Bit(e.what()));
    }
}

void TTCPIPToolPage::AddMessage(const QString& Message) {
    if (ApplicationFormClosed.load() || FPageClosing) return;
    EnsurePageControls();
    AddSendDataLogMessage(Memo_Log, Message);
}

void TTCPIPToolPage::LogSocketErrors() {
    PageSocket().OnError = [this](TCustomSimpleSocket*, TSocketHandle Socket, int Code, const QString& Msg) {
        AddMessage(SocketErrorLine(Socket, Code, Msg));
    };
}

void TTCPIPToolPage::ConnectionOpened(const QString& Line) {
    AddMessage(Line);
    FLastProcessedInputString.clear();
    FCurrentInputString.clear();
}

void TTCPIPToolPage::SetInputPresetName(const QString& Value) {
    if (FLocal_InputsPreset && InputPresetName().compare(Value, Qt::CaseInsensitive) == 0) return;
    if (!ZEL_RemoteCommands_Manager) return;
    AssignLocalInputsPreset(ZEL_RemoteCommands_Manager->InputPresets().FindOrAddInputPreset(
        Value, true, FNewPresetCopiesCurrent ? FLocal_InputsPreset : nullptr));
}

QString TTCPIPToolPage::InputPresetName() const {
    return FLocal_InputsPreset ? FLocal_InputsPreset->PresetName() : QStringLiteral("unnamed");
}

void TTCPIPToolPage::ShowSocketState() {
    EnsurePageControls();
    const TCustomSimpleSocket& Socket = PageSocket();
    if (Socket.Port() != mPortShown && !Edit_Port->hasFocus()) {
        mPortShown = Socket.Port();
        Edit_Port->setText(QString::number(mPortShown));
    }
    if (CheckBox_UDP->isChecked() != Socket.UDPSocket()) CheckBox_UDP->setChecked(Socket.UDPSocket());
    if (CheckBox_Enabled->isChecked() != Enabled()) CheckBox_Enabled->setChecked(Enabled());
}

void TTCPIPToolPage::LoadTCPIPToolSettings(const QString& Section, const std::function<void()>& AfterPort) {
    EnsurePageControls();
    TCustomSimpleSocket& Socket = PageSocket();
    Edit_DataToSend->clear();
    const int P = GlobalIni_ReadInteger(Section, QStringLiteral("Port"), 5000);
    Socket.SetPort(P >= 1 && P <= 65535 ? quint16(P) : quint16(5000));
    if (AfterPort) AfterPort();
    ApplyUDP(GlobalIni_ReadBool(Section, QStringLiteral("UDP"), Socket.UDPSocket()));
    SetEnabled(GlobalIni_ReadBool(Section, QStringLiteral("Enabled"), false));
    LoadSendDataPageSettings(Section, DataSplitter, PageControl_Content, ComboBox_AppendToSendData);
    FLocal_InputsPreset = nullptr;
    SetInputPresetName(GlobalIni_ReadString(Section, QStringLiteral("InputPreset"), QStringLiteral("unnamed")));
    FSocketReadNr = 0;
    FLastProcessedInputString.clear();
    FCurrentInputString.clear();
    QString Error;
    if (!LoadHeaderLayoutFile(Frame_QMX_CommandsInputsPreset1->VirtualStringTree_InputsPreset->header(),
                              FColumnsFileName, &Error))
        HintOutput(Error);
}

void TTCPIPToolPage::SaveTCPIPToolSettings(const QString& Section) {
    EnsurePageControls();
    const TCustomSimpleSocket& Socket = PageSocket();
    GlobalIni_WriteInteger(Section, QStringLiteral("Port"), Socket.Port());
    GlobalIni_WriteBool(Section, QStringLiteral("UDP"), Socket.UDPSocket());
    GlobalIni_WriteBool(Section, QStringLiteral("Enabled"), Enabled());
    SaveSendDataPageSettings(Section, DataSplitter, PageControl_Content, ComboBox_AppendToSendData);
    GlobalIni_WriteString(Section, QStringLiteral("InputPreset"), InputPresetName());
    Frame_QMX_CommandsInputsPreset1->SaveCurrentPresetIfModified();
    if (!FColumnsFileName.isEmpty()) {
        QString Error;
        if (!SaveHeaderLayoutFile(Frame_QMX_CommandsInputsPreset1->VirtualStringTree_InputsPreset->header(),
                                  FColumnsFileName, &Error))
            HintOutput(Error);
    }
    Frame_QMX_CommandsInputsPreset1->SetAssigned_CommandsInputsPreset(nullptr);
    FLocal_InputsPreset = nullptr;
}
