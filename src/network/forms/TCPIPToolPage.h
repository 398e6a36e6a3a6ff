#pragma once
// What the TCP/IP tool windows' socket pages share (the server window and
// each client tab): the socket box (host, port, "Enabled", "Connected",
// "UDP") above the "Data" and "Input commands" pages, the mirror of the
// socket's state in it, the inputs preset's name, and the settings both keep
// in their section.

#include "control/forms/SendDataPage.h"
#include "network/SimpleTCPSockets.h"

#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QObject;
class QTabWidget;
class QWidget;
class TFrame_QMX_CommandsInputsPreset;
class TQMX_RemoteCommand_InputsPreset;

class TTCPIPToolPage : public TSendDataPage {
public:
    virtual ~TTCPIPToolPage() = default;

    // The socket the page shows: the server's or the client's.
    virtual TCustomSimpleSocket& PageSocket() = 0;
    // Makes the page's controls where the host makes them on first use;
    // every function below that shows something calls it first.
    virtual void EnsurePageControls() {}
    // Whether the socket listens or tries to connect.
    virtual bool Enabled() const = 0;
    // Neither socket is ever switched on: nothing happens.
    void SetEnabled(bool /*Value*/) {}
    // Sending is not part of these windows: nothing is sent.
    void SendData() {}
    // The UDP switch to the socket (a client disconnects first); what the
    // socket refuses is logged and the switch shows the socket's state.
    void ApplyUDP(bool On);
    // The port edit's text to the socket; a text that is no port number is
    // refused with a log line and the port in use is shown again.
    void ApplyPort();
    // The selected sent entry without its first 10 characters into the send
    // edit; nothing is sent.
    void SentEntryToEdit();
    // A log line: the time, "  Message: " and Message (newest second, under
    // an empty first line; at most 100 earlier lines); none once the program
    // or the page closes.
    void AddMessage(const QString& Message);
    virtual void HintOutput(const QString& Text) = 0;

    QString InputPresetName() const;
    // The interpreter's preset of that name (made when it is new) becomes
    // the page's.
    void SetInputPresetName(const QString& Value);
    virtual void AssignLocalInputsPreset(TQMX_RemoteCommand_InputsPreset* Value) = 0;
    TQMX_RemoteCommand_InputsPreset* Local_InputsPreset() const { return FLocal_InputsPreset; }
    QString ColumnsFileName() const { return FColumnsFileName; }

    // The log line of a socket error.
    static QString SocketErrorLine(TSocketHandle Socket, int Code, const QString& Msg);

    QWidget* Panel_BaseContent = nullptr;
    QComboBox* ComboBox_Host = nullptr;
    QLineEdit* Edit_Port = nullptr;
    QCheckBox* CheckBox_UDP = nullptr;
    QTabWidget* PageControl_Content = nullptr;
    TFrame_QMX_CommandsInputsPreset* Frame_QMX_CommandsInputsPreset1 = nullptr;

protected:
    // Builds the page into Owner; Role ("Server" or "Client") names the box
    // ("TCP/IP " + Role) and its switches. The switches and edits are wired
    // to the functions above, with Owner as their context.
    void BuildTCPIPToolPage(QWidget* Owner, const QString& Role);
    // Shows the socket's port (unless the port is being edited), its UDP
    // switch and whether it is enabled, where they changed.
    void ShowSocketState();
    // Reads the port, the UDP switch, "Enabled", the "Data" page and the
    // inputs preset from Section; AfterPort runs once the port is set. The
    // column layout of the preset editor comes from ColumnsFileName().
    void LoadTCPIPToolSettings(const QString& Section, const std::function<void()>& AfterPort = {});
    // Writes what LoadTCPIPToolSettings reads, saves the preset when it was
    // changed and the column layout, then lets go of the preset (it belongs
    // to the interpreter, which ends after the window).
    void SaveTCPIPToolSettings(const QString& Section);
    // Runs Change on the socket after BeforeSocketChange; what it throws is
    // logged.
    void ChangeSocket(const std::function<void()>& Change);
    virtual void BeforeSocketChange() {}
    // The socket's errors go into the log.
    void LogSocketErrors();
    // A connection came: its line into the log, the input read anew.
    void ConnectionOpened(const QString& Line);

    QGroupBox* GroupBox_Socket = nullptr;
    QCheckBox* CheckBox_Enabled = nullptr;
    QCheckBox* CheckBox_Connected = nullptr;
    quint16 mPortShown = 0;
    int FSocketReadNr = 0;
    TQMX_RemoteCommand_InputsPreset* FLocal_InputsPreset = nullptr;
    QString FLastProcessedInputString, FCurrentInputString;
    QString FColumnsFileName;
    // A new preset name starts as a copy of the current preset (else empty).
    bool FNewPresetCopiesCurrent = false;
    // The page is going: it logs nothing more.
    bool FPageClosing = false;
};
