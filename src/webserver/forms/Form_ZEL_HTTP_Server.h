#pragma once
// The web server window "ZEL-Web Server": its settings, the password, the
// global web commands, the log, the clients and the channels, and a tool to
// publish or broadcast a text by hand.

#include "foundation/forms/Form_ZEL_ToolsWindow.h"
#include "webserver/ZEL_HTTP_Server.h"

#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

class TFormZEL_HTTP_Server : public TFormZELToolsWindow {
    Q_OBJECT

public:
    TFormZEL_HTTP_Server(TZEL_HTTP_Server* Server, QWidget* AOwner = nullptr);

    // Updates the view; the server's own idle pass runs in the main pass.
    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    void FormWillBeClosed() override;

    QCheckBox* CheckBox_Enabled = nullptr;
    QCheckBox* CheckBox_Active = nullptr;
    QCheckBox* CheckBox_Logging = nullptr;
    QCheckBox* CheckBox_LogChannels = nullptr;
    QCheckBox* CheckBox_ProtectPages = nullptr;
    QLineEdit* Edit_Port = nullptr;
    QLineEdit* Edit_Interface = nullptr;
    QLineEdit* Edit_Page = nullptr;
    QLineEdit* Edit_AllowedOrigins = nullptr;
    QLineEdit* Edit_Password = nullptr;
    QLabel* Label_Status = nullptr;
    QListWidget* ListBox_ClientList = nullptr;
    QListWidget* ListBox_Channels = nullptr;
    QPlainTextEdit* scMemo_Log = nullptr;
    QPlainTextEdit* Memo_GlobalWebCommands = nullptr;
    QLineEdit* Edit_Message = nullptr;
    QLineEdit* Edit_Channel = nullptr;

    // The log view keeps the newest lines; waiting lines are added every 250 ms.
    static constexpr int cLogViewLines = 100;
    static constexpr int64_t cLogFlushInterval = 250;

    void ApplyPort();
    void ApplyPassword();
    void Publish();
    void Broadcast();

private:
    void showSettings();
    void appendLog(const QStringList& Lines);
    // The server may end before the window (the program's close order).
    QPointer<TZEL_HTTP_Server> FServer;
    bool FLoaded = false;
    bool FLogTimerStarted = false;
    int64_t FLogFlushLast = 0;
};
