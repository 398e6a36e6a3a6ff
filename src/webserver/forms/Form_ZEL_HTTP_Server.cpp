#include "webserver/forms/Form_ZEL_HTTP_Server.h"

#include "webserver/ZEL_HTTP_Server.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

TFormZEL_HTTP_Server::TFormZEL_HTTP_Server(TZEL_HTTP_Server* Server, QWidget* AOwner)
    : TFormZELToolsWindow(AOwner), FServer(Server) {
    setWindowTitle(QStringLiteral("ZEL-Web Server"));
    auto* top = new QVBoxLayout(this);
    auto* switches = new QHBoxLayout;
    CheckBox_Enabled = new QCheckBox(QStringLiteral("Enabled"));
    CheckBox_Active = new QCheckBox(QStringLiteral("Active"));
    CheckBox_Active->setEnabled(false);
    CheckBox_Logging = new QCheckBox(QStringLiteral("Logging"));
    CheckBox_LogChannels = new QCheckBox(QStringLiteral("Log channel output"));
    CheckBox_ProtectPages = new QCheckBox(QStringLiteral("Pages need the password"));
    for (QCheckBox* c :
         {CheckBox_Enabled, CheckBox_Active, CheckBox_Logging, CheckBox_LogChannels, CheckBox_ProtectPages})
        switches->addWidget(c);
    top->addLayout(switches);

    auto* form = new QFormLayout;
    Edit_Port = new QLineEdit;
    Edit_Interface = new QLineEdit;
    Edit_Interface->setPlaceholderText(QStringLiteral("all interfaces"));
    Edit_Page = new QLineEdit;
    Edit_AllowedOrigins = new QLineEdit;
    Edit_AllowedOrigins->setPlaceholderText(QStringLiteral("this computer's names and addresses"));
    Edit_AllowedOrigins->setToolTip(
        QStringLiteral("Pages of these hosts or origins may open a WebSocket (separated by commas; * for any)"));
    Edit_Password = new QLineEdit;
    Edit_Password->setEchoMode(QLineEdit::Password);
    Edit_Password->setPlaceholderText(QStringLiteral("new password (Enter to set)"));
    form->addRow(QStringLiteral("Port:"), Edit_Port);
    form->addRow(QStringLiteral("Interface:"), Edit_Interface);
    form->addRow(QStringLiteral("Page:"), Edit_Page);
    form->addRow(QStringLiteral("Allowed origins:"), Edit_AllowedOrigins);
    form->addRow(QStringLiteral("Password:"), Edit_Password);
    top->addLayout(form);
    Label_Status = new QLabel;
    Label_Status->setWordWrap(true);
    top->addWidget(Label_Status);

    auto* lists = new QHBoxLayout;
    ListBox_ClientList = new QListWidget;
    ListBox_Channels = new QListWidget;
    lists->addWidget(ListBox_ClientList);
    lists->addWidget(ListBox_Channels);
    top->addLayout(lists);

    auto* pages = new QTabWidget;
    scMemo_Log = new QPlainTextEdit;
    scMemo_Log->setReadOnly(true);
    Memo_GlobalWebCommands = new QPlainTextEdit;
    pages->addTab(scMemo_Log, QStringLiteral("Log"));
    pages->addTab(Memo_GlobalWebCommands, QStringLiteral("ZEL-Web Commands"));
    auto* tools = new QWidget;
    auto* toolsLayout = new QHBoxLayout(tools);
    Edit_Message = new QLineEdit;
    Edit_Message->setPlaceholderText(QStringLiteral("Messagetext"));
    Edit_Channel = new QLineEdit;
    Edit_Channel->setPlaceholderText(QStringLiteral("Channel (optional)"));
    auto* publish = new QPushButton(QStringLiteral("Publish"));
    publish->setToolTip(QStringLiteral("Publish message to all websocket connections (Inside channel)..."));
    auto* broadcast = new QPushButton(QStringLiteral("Broadcast"));
    broadcast->setToolTip(QStringLiteral("Broadcast message to all websocket connections (Outside channel)..."));
    for (QWidget* w : std::initializer_list<QWidget*>{Edit_Message, Edit_Channel, publish, broadcast})
        toolsLayout->addWidget(w);
    pages->addTab(tools, QStringLiteral("Tools"));
    top->addWidget(pages, 1);

    connect(Edit_Port, &QLineEdit::editingFinished, this, &TFormZEL_HTTP_Server::ApplyPort);
    connect(Edit_Password, &QLineEdit::returnPressed, this, &TFormZEL_HTTP_Server::ApplyPassword);
    connect(Edit_Message, &QLineEdit::returnPressed, this, &TFormZEL_HTTP_Server::Publish);
    connect(Edit_Channel, &QLineEdit::returnPressed, this, &TFormZEL_HTTP_Server::Publish);
    connect(publish, &QPushButton::clicked, this, &TFormZEL_HTTP_Server::Publish);
    connect(broadcast, &QPushButton::clicked, this, &TFormZEL_HTTP_Server::Broadcast);
    connect(CheckBox_Enabled, &QCheckBox::toggled, this, [this](bool On) {
        if (FServer) FServer->Enabled = On;
    });
    connect(CheckBox_Logging, &QCheckBox::toggled, this, [this](bool On) {
        if (FServer) FServer->Logging = On;
    });
    connect(CheckBox_LogChannels, &QCheckBox::toggled, this, [this](bool On) {
        if (FServer) FServer->Channels_LogOutput = On;
    });
    connect(CheckBox_ProtectPages, &QCheckBox::toggled, this, [this](bool On) {
        if (FServer) FServer->ProtectPages = On;
    });
    connect(Edit_Interface, &QLineEdit::textEdited, this, [this](const QString& T) {
        if (FServer) FServer->Interface = T;
    });
    connect(Edit_Page, &QLineEdit::textEdited, this, [this](const QString& T) {
        if (FServer) FServer->Page = T;
    });
    connect(Edit_AllowedOrigins, &QLineEdit::textEdited, this, [this](const QString& T) {
        if (FServer) FServer->AllowedOrigins = T;
    });
    connect(Memo_GlobalWebCommands, &QPlainTextEdit::textChanged, this, [this] {
        if (!FServer) return;
        FServer->GlobalWebCommands =
            Memo_GlobalWebCommands->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        FServer->ZELWebCommands_LastChangedTag_INC();
    });
}

void TFormZEL_HTTP_Server::showSettings() {
    CheckBox_Enabled->setChecked(FServer->Enabled);
    CheckBox_Logging->setChecked(FServer->Logging);
    CheckBox_LogChannels->setChecked(FServer->Channels_LogOutput);
    CheckBox_ProtectPages->setChecked(FServer->ProtectPages);
    Edit_Port->setText(FServer->Port);
    Edit_Interface->setText(FServer->Interface);
    Edit_Page->setText(FServer->Page);
    Edit_AllowedOrigins->setText(FServer->AllowedOrigins);
    Memo_GlobalWebCommands->setPlainText(QString(FServer->GlobalWebCommands).remove(QLatin1Char('\r')));
}

void TFormZEL_HTTP_Server::ApplyPort() {
    if (!FServer) return;
    if (FServer->SetPortText(Edit_Port->text())) {
        Label_Status->setText(QStringLiteral("The port is applied when the server starts next."));
    } else {
        Label_Status->setText(QStringLiteral("\"") + Edit_Port->text() +
                              QStringLiteral("\" is no port number (1 to 65535); port ") + FServer->Port +
                              QStringLiteral(" is kept."));
        Edit_Port->setText(FServer->Port);
    }
}

void TFormZEL_HTTP_Server::ApplyPassword() {
    if (!FServer) return;
    FServer->SetPassword(Edit_Password->text());
    Edit_Password->clear();
    Label_Status->setText(FServer->PasswordHash.isEmpty() ? QStringLiteral("No password: commands are refused.")
                                                          : QStringLiteral("Password set."));
}

void TFormZEL_HTTP_Server::Publish() {
    if (!FServer) return;
    if (Edit_Message->text().isEmpty())
        TZEL_HTTP_Server::WebServerLog(QStringLiteral("Can\u00B4t publish message: No text!"));
    else if (FServer->ConnectionCount() == 0)
        TZEL_HTTP_Server::WebServerLog(QStringLiteral("Can\u00B4t publish message: No connections!"));
    else {
        TZEL_HTTP_Server::WebServerLog(QStringLiteral("Publishing to %1clients: ").arg(FServer->ConnectionCount()) +
                                       Edit_Message->text());
        FServer->Publish(Edit_Channel->text(), Edit_Message->text());
    }
}

void TFormZEL_HTTP_Server::Broadcast() {
    if (!FServer) return;
    if (Edit_Message->text().isEmpty())
        TZEL_HTTP_Server::WebServerLog(QStringLiteral("Can\u00B4t broadcast message: No text!"));
    else if (FServer->ConnectionCount() == 0)
        TZEL_HTTP_Server::WebServerLog(QStringLiteral("Can\u00B4t broadcast message: No connections!"));
    else {
        TZEL_HTTP_Server::WebServerLog(QStringLiteral("Broadcasting to %1clients: ").arg(FServer->ConnectionCount()) +
                                       Edit_Message->text());
        FServer->Broadcast(Edit_Channel->text(), Edit_Message->text());
    }
}

void TFormZEL_HTTP_Server::IdleAction(QObject* Sender, int64_t IdleTime) {
    TFormZELToolsWindow::IdleAction(Sender, IdleTime);
    if (!FServer) return;
    if (!FLoaded && FServer->SettingsLoaded()) {
        FLoaded = true;
        showSettings();
    }
    CheckBox_Active->setChecked(FServer->IsRunning());
    if (!FServer->LastStartError.isEmpty()) Label_Status->setText(FServer->LastStartError);
    if (!FLogTimerStarted) {
        FLogTimerStarted = true;
        FLogFlushLast = IdleTime;
    } else if (IdleTime - FLogFlushLast > cLogFlushInterval) {
        // The timer restarts only when there was something to show.
        const QStringList lines = FServer->TakeLogLines();
        if (!lines.isEmpty()) {
            FLogFlushLast = IdleTime;
            appendLog(lines);
        }
    }
    const auto fill = [](QListWidget* List, const QStringList& Items) {
        QStringList now;
        for (int i = 0; i < List->count(); ++i) now << List->item(i)->text();
        if (now == Items) return;
        List->clear();
        List->addItems(Items);
    };
    fill(ListBox_ClientList, FServer->ConnectionTexts());
    fill(ListBox_Channels, FServer->ChannelListTexts());
    QString caption = QStringLiteral("ZEL-Web Server");
    if (FServer->Enabled) {
        caption += QStringLiteral(" (ON");
        if (FServer->ConnectionCount() > 0) caption += QStringLiteral(" %1").arg(FServer->ConnectionCount());
        caption += QLatin1Char(')');
    }
    if (windowTitle() != caption) setWindowTitle(caption);
}

void TFormZEL_HTTP_Server::appendLog(const QStringList& Lines) {
    // One block for all waiting lines, then the oldest lines go.
    scMemo_Log->appendPlainText(Lines.join(QLatin1Char('\n')));
    QTextDocument* doc = scMemo_Log->document();
    const int extra = doc->blockCount() - cLogViewLines;
    if (extra > 0) {
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, extra);
        cursor.removeSelectedText();
    }
    scMemo_Log->moveCursor(QTextCursor::End);
    scMemo_Log->verticalScrollBar()->setValue(scMemo_Log->verticalScrollBar()->maximum());
}

void TFormZEL_HTTP_Server::FormWillBeClosed() {
    TFormZELToolsWindow::FormWillBeClosed();
    if (FServer) FServer->FormWillBeClosed();
}

#include "moc_Form_ZEL_HTTP_Server.cpp"
