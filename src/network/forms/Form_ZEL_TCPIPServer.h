#pragma once
// TFormZELTCPIPServer: the tool window "TCP/IP Server", a general text
// server for other devices: port, UDP option, this computer's name and
// address, a log, a "Send data" box with its line ending and the inputs
// preset (control/QMX_RemoteCommand_InputsPreset.h) edited on its second tab.
// It has no network function of its own: the server never listens, sends
// nothing and ignores received data ("Enabled" shows and stores that it is
// not listening). Its settings are loaded by its first idle pass and saved
// only after that, so a run that never showed the window stores nothing.
// Its controls are made when it first shows or is first used: the window is
// hidden at start-up and seldom opened.

#include "foundation/forms/Form_ZEL_ToolsWindow.h"
#include "network/forms/TCPIPToolPage.h"

#include <QString>

#include <cstdint>
#include <memory>

class QCheckBox;
class QGroupBox;
class TQMX_RemoteCommand_InputsPreset;
class TSimpleTCPServer;

// The settings section of the window.
inline const QString cZELTCPIPServerSection = QStringLiteral("ZEL_TCPIP_Server");

class TFormZELTCPIPServer : public TFormZELToolsWindow, public TTCPIPToolPage {
    Q_OBJECT

public:
    explicit TFormZELTCPIPServer(QWidget* AOwner = nullptr);
    ~TFormZELTCPIPServer() override;

    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    // Saves the settings (only when they were loaded); once only.
    void FormWillBeClosed() override;
    bool Initialized() const { return FInitialized; }

    // The server never listens: Enabled stays false.
    bool Enabled() const override;
    // The preset before is saved first.
    void AssignLocalInputsPreset(TQMX_RemoteCommand_InputsPreset* Value) override;
    TSimpleTCPServer& Server() { return *SimpleTCPServer1; }
    TCustomSimpleSocket& PageSocket() override;
    // Makes the controls unless they exist (null until then).
    void EnsurePageControls() override;
    void setVisible(bool Visible) override;

    QGroupBox* GroupBox_Server = nullptr;
    QCheckBox* CheckBox_ServerEnabled = nullptr;
    QCheckBox* CheckBox_ServerConnected = nullptr;

private:
    bool LoadSettings();
    void Refresh();
    void HintOutput(const QString& Text) override;

    std::unique_ptr<TSimpleTCPServer> SimpleTCPServer1;
    bool FInitialized = false;
    bool FClosed = false;
    QString mLocalHostName, mLocalIP;
    int mTitleCaptionTagSoll = 0;
    int mTitleCaptionTagIst = 255;
    int mConnectionsShown = -1;
    int64_t NextIdleTime = 0;
};
