/*
 * Builds and refreshes a tool window over one client object, held as a plain pointer that
 * ClientFreed in the header sets to null. The client holds the settings: an Apply method hands the
 * typed text to it, and UpdateStatus copies the client's state back into the controls on each idle
 * pass. Text fields that have the keyboard focus are left out of that copy, so typing is not
 * overwritten. Code that reaches the client tests the pointer first, because the window can live
 * on after the client.
 */
#include "network/forms/Form_ZEL_NETClient.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "network/Frame_ZELLANClient.h"
#include "network/SimpleTCPSockets.h"
#include "network/ZEL_LANConnectionManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The label is made without a parent and has no owner until a layout of the window takes it, so
// each result has to be added to one. The text can be selected with the mouse, which lets a user
// copy a status message.
QLabel* netClientLabel(const QString& Text) {
    auto* L = new QLabel(Text);
    L->setWordWrap(true);
    L->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return L;
}
}  // namespace

// Makes all controls first, connects them next and calls UpdateStatus last, since that method
// touches nearly every control without a null test. Texts set here, such as port 47001 and buffer
// 8, stay only when there is no client; otherwise the closing refresh replaces them.
TForm_ZEL_NETClient::TForm_ZEL_NETClient(TFrame_ZELLANClient* Client, QWidget* AOwner)
    : TFormZELToolsWindow(AOwner), FClient(Client) {
    setWindowTitle(QStringLiteral("ZEL-NET Client"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setMinimumSize(241, 240);
    scroll->setWidget(content);
    auto* top = new QVBoxLayout(content);

    GroupBox_ZELLANClient = new QGroupBox(QStringLiteral("ZEL-NET Client"));
    auto* form = new QFormLayout(GroupBox_ZELLANClient);
    ComboBox_Host = new QComboBox;
    ComboBox_Host->setEditable(true);
    ComboBox_Host->setToolTip(
        QStringLiteral("Enter or select the host of ZEL-NET server (Double-click to refresh list)"));
    ComboBox_Port = new QComboBox;
    ComboBox_Port->setEditable(true);
    ComboBox_Port->setEditText(QStringLiteral("47001"));
    ComboBox_ClientName = new QComboBox;
    ComboBox_ClientName->setEditable(true);
    ComboBox_ClientName->setToolTip(ComboBox_Host->toolTip());
    MouseUpDownEdit_Buffersize_DataTransferSocket = new QLineEdit(QStringLiteral("8"));
    MouseUpDownEdit_Buffersize_DataTransferSocket->setToolTip(QStringLiteral("Buffersize for data uploads"));
    auto* buffer = new QHBoxLayout;
    buffer->addWidget(MouseUpDownEdit_Buffersize_DataTransferSocket);
    buffer->addWidget(new QLabel(QStringLiteral("kb")));
    CheckBox_ClientEnabled = new QCheckBox(QStringLiteral("Enabled"));
    CheckBox_ClientEnabled->setToolTip(QStringLiteral("Enabled/Disable connection to mirevo server"));
    CheckBox_ClientConnected = new QCheckBox(QStringLiteral("Connected"));
    CheckBox_ClientConnected->setToolTip(
        QStringLiteral("If checked, ther is a connection to a mirevo server (Ping time in ms)"));
    CheckBox_ClientConnected->setEnabled(false);
    auto* switches = new QHBoxLayout;
    switches->addWidget(CheckBox_ClientEnabled);
    switches->addWidget(CheckBox_ClientConnected);
    Label_Client_Infos = netClientLabel(QStringLiteral("ZEL-NET Client informations..."));
    form->addRow(QStringLiteral("Host:"), ComboBox_Host);
    form->addRow(QStringLiteral("Port:"), ComboBox_Port);
    auto* nameLabel = new QLabel(QStringLiteral("Name:"));
    nameLabel->setToolTip(QStringLiteral("Client name: Send this name to server for identification..."));
    form->addRow(nameLabel, ComboBox_ClientName);
    form->addRow(QStringLiteral("Buffer:"), buffer);
    // The link password: the server must prove it; never shown again.
    Edit_LinkPassword = new QLineEdit;
    Edit_LinkPassword->setEchoMode(QLineEdit::Password);
    Edit_LinkPassword->setToolTip(QStringLiteral("Link password: the server must prove it (the same as the server's)"));
    Button_ClearLinkPassword = new QPushButton(QStringLiteral("Clear"));
    Button_ClearLinkPassword->setToolTip(QStringLiteral("Remove the link password"));
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(Edit_LinkPassword, 1);
    passwordRow->addWidget(Button_ClearLinkPassword);
    form->addRow(QStringLiteral("Password:"), passwordRow);
    Label_LinkSecurity = netClientLabel(QString());
    form->addRow(Label_LinkSecurity);
    form->addRow(switches);
    form->addRow(Label_Client_Infos);
    top->addWidget(GroupBox_ZELLANClient);

    auto* status = new QGroupBox(QStringLiteral("Status"));
    auto* statusLayout = new QVBoxLayout(status);
    Label_Status = netClientLabel(QStringLiteral("disabled"));
    Label_ServerToLocalTimeDiffMS = netClientLabel(QStringLiteral("..."));
    Label_ClientSyncState = netClientLabel(QStringLiteral("..."));
    for (QLabel* L : {Label_Status, Label_ServerToLocalTimeDiffMS, Label_ClientSyncState}) statusLayout->addWidget(L);
    top->addWidget(status);

    auto* download = new QGroupBox(QStringLiteral("Download"));
    auto* downloadLayout = new QVBoxLayout(download);
    Label_DownloadStatus = netClientLabel(QStringLiteral("disabled"));
    Label_DownloadInformation = netClientLabel(QStringLiteral("..."));
    ProgressBar_Download = new QProgressBar;
    // The bar counts in hundredths of a percent: a progress of 2500 from the client fills a
    // quarter. DownloadProgress has to deliver values in this range, because QProgressBar ignores
    // a value outside it.
    ProgressBar_Download->setRange(0, 10000);
    ProgressBar_Download->setTextVisible(false);
    downloadLayout->addWidget(Label_DownloadStatus);
    downloadLayout->addWidget(Label_DownloadInformation);
    downloadLayout->addWidget(ProgressBar_Download);
    auto* pathBox = new QGroupBox(QStringLiteral("Download Path"));
    auto* pathLayout = new QHBoxLayout(pathBox);
    Edit_Path_ZELLANClientProjectsSET = new QLineEdit;
    Edit_Path_ZELLANClientProjectsSET->setToolTip(
        QStringLiteral("The path where all downloaded files from server will be saved (Must have write-access to "
                       "it. Double-click to open this path in explorer)"));
    Button_Change_ZEL_NET_Path = new QPushButton(QStringLiteral("..."));
    Button_Change_ZEL_NET_Path->setToolTip(QStringLiteral("Change path for downloaded data from server"));
    pathLayout->addWidget(Edit_Path_ZELLANClientProjectsSET, 1);
    pathLayout->addWidget(Button_Change_ZEL_NET_Path);
    downloadLayout->addWidget(pathBox);
    top->addWidget(download);

    // The server is not authenticated: what it may make this computer do.
    auto* allowed = new QGroupBox(QStringLiteral("The server may"));
    auto* allowedLayout = new QVBoxLayout(allowed);
    CheckBox_AllowSystemPowerOff = new QCheckBox(QStringLiteral("power off the computer"));
    CheckBox_AllowExitProgram = new QCheckBox(QStringLiteral("end the program"));
    CheckBox_AllowSetSystemClock = new QCheckBox(QStringLiteral("set the system clock (needs the privilege)"));
    for (QCheckBox* C : {CheckBox_AllowSystemPowerOff, CheckBox_AllowExitProgram, CheckBox_AllowSetSystemClock}) {
        C->setToolTip(QStringLiteral("Any computer that runs a server on the host above can do this when checked"));
        allowedLayout->addWidget(C);
    }
    top->addWidget(allowed);
    top->addStretch(1);

    // Only the user's own edits write a setting, never the refresh.
    connect(CheckBox_ClientEnabled, &QCheckBox::clicked, this, [this](bool On) {
        if (!FClient) return;
        // Takes over the folder shown in the field before the client starts, because UpdateStatus
        // locks the path field and its button as long as the client is enabled.
        if (On) ApplyPath();
        FClient->SetEnabled(On);
        GroupBox_ZELLANClient->setTitle(On ? QStringLiteral("ZEL-NET Client (") +
                                                 GetZEL_LANConnectionManager()->ComputerName() + QStringLiteral(" @ ") +
                                                 GetZEL_LANConnectionManager()->ComputerIP() + QStringLiteral(")")
                                           : QStringLiteral("ZEL-NET Client"));
        UpdateStatus();
    });
    // The signal is clicked and not toggled: setChecked in UpdateStatus emits toggled on a change
    // but not clicked, so showing the client's value does not write it back.
    connect(CheckBox_AllowSystemPowerOff, &QCheckBox::clicked, this, [this](bool On) {
        if (FClient) FClient->AllowSystemPowerOff = On;
    });
    connect(CheckBox_AllowExitProgram, &QCheckBox::clicked, this, [this](bool On) {
        if (FClient) FClient->AllowExitProgram = On;
    });
    connect(CheckBox_AllowSetSystemClock, &QCheckBox::clicked, this, [this](bool On) {
        if (FClient) FClient->AllowSetSystemClock = On;
    });
    // Enter and the loss of focus both emit editingFinished, so an Apply method can run twice for
    // one edit and also with unchanged text. textActivated covers a host picked from the list,
    // which by itself does not end an edit in the line.
    connect(ComboBox_Host->lineEdit(), &QLineEdit::editingFinished, this, &TForm_ZEL_NETClient::ApplyHost);
    connect(ComboBox_Host, &QComboBox::textActivated, this, &TForm_ZEL_NETClient::ApplyHost);
    connect(ComboBox_ClientName->lineEdit(), &QLineEdit::editingFinished, this, &TForm_ZEL_NETClient::ApplyHost);
    connect(ComboBox_Port->lineEdit(), &QLineEdit::editingFinished, this, &TForm_ZEL_NETClient::ApplyPort);
    connect(MouseUpDownEdit_Buffersize_DataTransferSocket, &QLineEdit::editingFinished, this,
            &TForm_ZEL_NETClient::ApplyBuffersize);
    connect(Edit_Path_ZELLANClientProjectsSET, &QLineEdit::editingFinished, this, &TForm_ZEL_NETClient::ApplyPath);
    connect(Edit_LinkPassword, &QLineEdit::editingFinished, this, &TForm_ZEL_NETClient::ApplyPassword);
    connect(Button_ClearLinkPassword, &QPushButton::clicked, this, [this] {
        if (FClient && !FClient->SetLinkPassword({}))
            Label_LinkSecurity->setText(QStringLiteral("Link password not stored"));
        UpdateStatus();
    });
    connect(Button_Change_ZEL_NET_Path, &QPushButton::clicked, this, [this] {
        // The dialog returns an empty string when it is cancelled, and the old path then stays.
        // setText does not emit editingFinished, so ApplyPath has to be called by hand for the
        // chosen folder.
        const QString Dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Change ZEL-NET path"),
                                                              Edit_Path_ZELLANClientProjectsSET->text());
        if (Dir.isEmpty()) return;
        Edit_Path_ZELLANClientProjectsSET->setText(Dir);
        ApplyPath();
    });
    UpdateStatus();
}

// Host and name share one handler, so editing either sends both to the client. Spaces around the
// host are cut off, while the name goes over exactly as typed.
void TForm_ZEL_NETClient::ApplyHost() {
    if (!FClient) return;
    FClient->SetClientName(ComboBox_ClientName->currentText());
    FClient->SetHost(ComboBox_Host->currentText().trimmed());
}

// The client decides what the text means, and the port it then reports is written back, so the
// field shows the number in force and not the typed text. This write happens even while the field
// has the focus, unlike the refresh in UpdateStatus.
void TForm_ZEL_NETClient::ApplyPort() {
    if (!FClient) return;
    FClient->SetPortText(ComboBox_Port->currentText());
    ComboBox_Port->setEditText(QString::number(FClient->Port()));
}

void TForm_ZEL_NETClient::ApplyBuffersize() {
    if (!FClient) return;
    FClient->SetBuffersizeText(MouseUpDownEdit_Buffersize_DataTransferSocket->text());
    MouseUpDownEdit_Buffersize_DataTransferSocket->setText(QString::number(FClient->BuffersizeKB()));
}

void TForm_ZEL_NETClient::ApplyPassword() {
    // An empty field means no change, not an empty password. Leaving the field emits
    // editingFinished too, so without this test merely tabbing through it would replace the stored
    // password. Removing one is the job of the Clear button.
    if (!FClient || Edit_LinkPassword->text().isEmpty()) return;
    QString Error;
    if (!FClient->SetLinkPassword(Edit_LinkPassword->text().toUtf8(), &Error))
        GlobalApplicationHintText(QStringLiteral("Link password not stored: ") + Error, true,
                                  QStringLiteral("ZEL-NET Client"));
    // The field is emptied whether storing worked or not. After a failure the hint with the reason
    // is shown and the password has to be typed again; a second editingFinished that follows Enter
    // then meets an empty field and does nothing.
    Edit_LinkPassword->clear();
    UpdateStatus();
}

void TForm_ZEL_NETClient::ApplyPath() {
    if (!FClient) return;
    FClient->SetDownloadPath(Edit_Path_ZELLANClientProjectsSET->text());
    Edit_Path_ZELLANClientProjectsSET->setText(FClient->DownloadPath());
}

void TForm_ZEL_NETClient::UpdateStatus() {
    // Without a client the whole window is greyed out and nothing else is touched. This branch
    // serves a null pointer given to the constructor as well as the state after ClientFreed.
    if (!FClient) {
        setEnabled(false);
        return;
    }
    const bool Enabled = FClient->Enabled();
    const bool Connected = FClient->CommandSocket()->Connected();
    CheckBox_ClientEnabled->setChecked(Enabled);
    CheckBox_ClientConnected->setChecked(Connected);
    CheckBox_AllowSystemPowerOff->setChecked(FClient->AllowSystemPowerOff);
    CheckBox_AllowExitProgram->setChecked(FClient->AllowExitProgram);
    CheckBox_AllowSetSystemClock->setChecked(FClient->AllowSetSystemClock);
    // Texts the user is editing stay as they are.
    auto show = [](QComboBox* Box, const QString& Text) {
        // The line edit of an editable QComboBox has the box as its focus proxy, so hasFocus on
        // the box is true while the user types in it.
        if (!Box->hasFocus() && Box->currentText() != Text) Box->setEditText(Text);
    };
    show(ComboBox_Host, FClient->Host());
    show(ComboBox_Port, QString::number(FClient->Port()));
    show(ComboBox_ClientName, FClient->ClientName());
    if (!MouseUpDownEdit_Buffersize_DataTransferSocket->hasFocus())
        MouseUpDownEdit_Buffersize_DataTransferSocket->setText(QString::number(FClient->BuffersizeKB()));
    if (!Edit_Path_ZELLANClientProjectsSET->hasFocus())
        Edit_Path_ZELLANClientProjectsSET->setText(FClient->DownloadPath());
    // Two different locks follow. Path, folder button and buffer size can be changed only while
    // the client is disabled; the name can still be changed on an enabled client without a
    // connection, and is locked once the command socket is connected.
    Edit_Path_ZELLANClientProjectsSET->setEnabled(!Enabled);
    Button_Change_ZEL_NET_Path->setEnabled(!Enabled);
    MouseUpDownEdit_Buffersize_DataTransferSocket->setEnabled(!Enabled);
    ComboBox_ClientName->setEnabled(!Connected);
    Label_Client_Infos->setText(Connected && !FClient->ClientInfosCaption().isEmpty() ? FClient->ClientInfosCaption()
                                                                                      : QStringLiteral(" "));
    Edit_LinkPassword->setPlaceholderText(FClient->HasLinkPassword() ? QStringLiteral("(set: type to change)")
                                                                     : QStringLiteral("(none)"));
    Button_ClearLinkPassword->setEnabled(FClient->HasLinkPassword());
    Label_LinkSecurity->setText(FClient->HasLinkPassword()
                                    ? QStringLiteral("Link password set: the server must prove it")
                                    : QStringLiteral("No link password: the server is not proven"));
    // The client's own status text comes first; only when it is empty does the window fill in
    // "..." for enabled or "disabled". The brackets around the choice are needed because + binds
    // tighter than ?:, and the note about the sound would otherwise belong to one branch only.
    Label_Status->setText(
        (FClient->StatusCaption().isEmpty() ? (Enabled ? QStringLiteral("...") : QStringLiteral("disabled"))
                                            : FClient->StatusCaption()) +
        (FClient->SoundOffByServer() ? QStringLiteral(" | Sound OFF (synced to the PC-clock)") : QString()));
    Label_ServerToLocalTimeDiffMS->setText(FClient->ServerToLocalTimeDiffCaption());
    Label_ClientSyncState->setText(FClient->ClientSyncState());
    Label_DownloadStatus->setText(!Enabled                               ? QStringLiteral("disabled")
                                  : FClient->StreamSocket()->Connected() ? QStringLiteral("connected")
                                                                         : QStringLiteral("not connected"));
    Label_DownloadInformation->setText(FClient->DownloadInformation());
    ProgressBar_Download->setValue(FClient->DownloadProgress());
}

void TForm_ZEL_NETClient::IdleAction(QObject* Sender, int64_t IdleTime) {
    TFormZELToolsWindow::IdleAction(Sender, IdleTime);
    try {
        // The refresh runs on each idle pass, visible or not, and comes before the test for a
        // client, since it is UpdateStatus that greys out the window once the client is gone. Only
        // the caption below is limited in time.
        UpdateStatus();
        if (!FClient || IdleTime < NextCaptionUpdateTime || !isVisible()) return;
        // The caption is worked out at most every 2000 ms: after a pass at 5000 the next one that
        // gets here is at 7000 or later. A hidden window returns before this line and does not
        // move the time, so it updates the caption on its first due pass after being shown.
        NextCaptionUpdateTime = IdleTime + 2000;
        QString Caption = QStringLiteral("ZEL-NET Client");
        if (FClient->Enabled())
            Caption +=
                FClient->IsConnectedAndInSlaveMode() ? QStringLiteral(" (ON)") : QStringLiteral(" (Connecting...)");
        if (!ProcessPrivilegeOK)
            Caption += QStringLiteral(" [WARNING: ") + ProcessPrivilegeLevel + QStringLiteral(" privileges]");
        if (windowTitle() != Caption) setWindowTitle(Caption);
    } catch (const std::exception& E) {
        GlobalApplicationHintText(
            QStringLiteral("TForm_ZEL_NETClient.IdleAction exception: ") + QString::fromUtf8(E.what()), true,
            QStringLiteral("ZEL-NET Client"));
    }
}

#include "moc_Form_ZEL_NETClient.cpp"
