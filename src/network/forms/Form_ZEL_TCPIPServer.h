#pragma once
// TFormZELTCPIPServer: the tool window "TCP/IP Server", a general text
// server for other devices: port, UDP option, this computer's name and
// address, a log, a "Send data" box with its line ending and the inputs
// preset (control/QMX_RemoteCommand_InputsPreset.h) edited on its second tab.
// It has no network function of its own: the server never listens, sends
// nothing and ignores received data ("Enabled" shows and stores that it is
// not listening). Its settings are loaded by its first idle pass and saved
// only after that, so a run that never showed the window stores nothing.

#include "control/forms/SendDataPage.h"
#include "foundation/forms/Form_ZEL_ToolsWindow.h"

#include <QString>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class TFrame_QMX_CommandsInputsPreset;
class TQMX_RemoteCommand_InputsPreset;
class TSimpleTCPServer;

// The settings section of the window.
inline const QString cZELTCPIPServerSection = QStringLiteral("ZEL_TCPIP_Server");

class TFormZELTCPIPServer : public TFormZELToolsWindow, public TSendDataPage {
    Q_OBJECT

public:
    explicit TFormZELTCPIPServer(QWidget* AOwner = nullptr);
    ~TFormZELTCPIPServer() override;

    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    // Saves the settings (only when they were loaded); once only.
    void FormWillBeClosed() override;
    bool Initialized() const { return FInitialized; }

    // A log line: the time, "  Message: " and Message (newest second, under
    // an empty first line; at most 100 earlier lines).
    void AddMessage(const QString& Message);
    // Sending is not part of this window: nothing is sent.
    void SendData() {}
    // The server never listens: Enabled stays false.
    bool Enabled() const;
    void SetEnabled(bool /*Value*/) {}
    QString InputPresetName() const;
    void SetInputPresetName(const QString& Value);
    TQMX_RemoteCommand_InputsPreset* Local_InputsPreset() const { return FLocal_InputsPreset; }
    void AssignLocalInputsPreset(TQMX_RemoteCommand_InputsPreset* Value);
    TSimpleTCPServer& Server() { return *SimpleTCPServer1; }
    QString ColumnsFileName() const { return FColumnsFileName; }

    // What the user's edits do (also called by the tests).
    // The port edit's text; a text that is no port number is refused with a
    // log line and the port in use is shown again.
    void ApplyPort();
    void ApplyUDP(bool On);
    // The selected sent entry without its first 10 characters into the send
    // edit; nothing is sent.
    void SentEntryToEdit();

    QWidget* Panel_BaseContent = nullptr;
    QGroupBox* GroupBox_Server = nullptr;
    QComboBox* ComboBox_Host = nullptr;
    QLineEdit* Edit_Port = nullptr;
    QCheckBox* CheckBox_ServerEnabled = nullptr;
    QCheckBox* CheckBox_ServerConnected = nullptr;
    QCheckBox* CheckBox_UDP = nullptr;
    QTabWidget* PageControl_Content = nullptr;
    TFrame_QMX_CommandsInputsPreset* Frame_QMX_CommandsInputsPreset1 = nullptr;

private:
    bool LoadSettings();
    void Refresh();
    void HintOutput(const QString& Text);

    std::unique_ptr<TSimpleTCPServer> SimpleTCPServer1;
    bool FInitialized = false;
    bool FClosed = false;
    QString mLocalHostName, mLocalIP;
    int mTitleCaptionTagSoll = 0;
    int mTitleCaptionTagIst = 255;
    int mConnectionsShown = -1;
    quint16 mPortShown = 0;
    int FSocketReadNr = 0;
    TQMX_RemoteCommand_InputsPreset* FLocal_InputsPreset = nullptr;
    QString FLastProcessedInputString, FCurrentInputString;
    QString FColumnsFileName;
    int64_t NextIdleTime = 0;
};
