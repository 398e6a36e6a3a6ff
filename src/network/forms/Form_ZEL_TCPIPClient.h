#pragma once
// TFormZELTCPIPClient: the tool window "TCP/IP Client", one general text
// client per tab (TFrame_ZEL_TCPIPClient: host, port, UDP option, log, "Send
// data" box and inputs preset). The clients have no network function: none
// connects, sends or reads ("Enabled" shows and stores that it is not
// trying). The window keeps the number of clients, each client's settings and
// its inputs preset, and refuses to delete a preset another client uses.
// Settings are loaded by the first idle pass and saved only after it. The
// main client's tab is made when the window first shows or is set up: the
// window is hidden at start-up and seldom opened.

#include "control/forms/AdapterPages.h"
#include "foundation/forms/Form_ZEL_ToolsWindow.h"
#include "network/forms/TCPIPToolPage.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QMenu;
class QTabWidget;
class TQMX_RemoteCommand_InputsPreset;
class TSimpleTCPClient;

inline const QString cZELTCPIPClientWindowSection = QStringLiteral("TCPIPClient_GlobalSettings");

class TFrame_ZEL_TCPIPClient : public QWidget, public TTCPIPToolPage {
    Q_OBJECT

public:
    explicit TFrame_ZEL_TCPIPClient(QWidget* AOwner = nullptr);
    ~TFrame_ZEL_TCPIPClient() override;

    // The frame's name; its settings section is Name + "_Settings".
    void SetName(const QString& Value);
    QString SettingsSection() const { return FSection; }
    QString AddressStr() const { return FAddressStr; }
    void SetAddressStr(const QString& Value) { FAddressStr = Value; }
    // The client never tries to connect: Enabled stays false.
    bool Enabled() const override;
    bool Active() const;
    bool Initialized() const { return FInitialized; }
    void AssignLocalInputsPreset(TQMX_RemoteCommand_InputsPreset* Value) override;
    // Lets go of the preset Name (it is being deleted).
    void ForgetInputsPreset(const QString& Name);
    TSimpleTCPClient& Socket() { return *SimpleTCPClient; }
    TCustomSimpleSocket& PageSocket() override;

    void IdleAction(QObject* Sender, int64_t IdleTime);
    // Saves the settings (only when they were loaded).
    void FormWillBeClosed();
    void HintOutput(const QString& Text) override;
    // The preset editor rebuilds its rows.
    void UpdateInputs();

    // What the user's edits do (also called by the tests): ApplyPort,
    // SentEntryToEdit and ApplyUDP (the page's), and the host.
    void ApplyHost();

    QGroupBox* GroupBox_Client = nullptr;
    QCheckBox* CheckBox_ClientConnected = nullptr;
    QCheckBox* CheckBox_ClientEnabled = nullptr;

private:
    void LoadSettings();
    // A change of host or UDP switch ends the connection first.
    void BeforeSocketChange() override;

    std::unique_ptr<TSimpleTCPClient> SimpleTCPClient;
    bool FInitialized = false;
    QString mHostName;
    int64_t mNextReconnectionTime = 0;
    uint8_t mTitleCaptionTagSoll = 0;
    uint8_t mTitleCaptionTagIst = 255;
    QString FSection;
    QString FAddressStr = QStringLiteral("0");
};

class TFormZELTCPIPClient : public TFormZELToolsWindow, public TAdapterPages {
    Q_OBJECT

public:
    explicit TFormZELTCPIPClient(QWidget* AOwner = nullptr);
    ~TFormZELTCPIPClient() override;

    // The frame of client Index; null out of range.
    TFrame_ZEL_TCPIPClient* Adapter(int Index) const;
    int AdaptersCount() const { return int(AdapterFrames.size()); }
    // At least 1; surplus clients are freed from the end.
    void SetAdaptersCount(int Value);
    bool Initialized() const { return FInitialized; }

    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    // Saves the number of clients and each client's settings (only when the
    // window was set up), then frees the clients; once only.
    void FormWillBeClosed() override;
    bool Closed() const { return FClosed; }
    // "[n,m]text" or "text" (client 0): to those clients that are connected,
    // whose sending does nothing.
    void SendData(const QString& Data);
    // The deletion guard of every client's preset editor: refused (with a
    // message box) while another client uses the preset.
    bool AllowPresetDeletion(const QString& PresetName);
    QMenu* PopupMenu() const override { return PopupMenu_Adapters; }
    void setVisible(bool Visible) override;

    // Null until the window first shows or is set up.
    TFrame_ZEL_TCPIPClient* Frame_ZEL_TCPIPClient_Main = nullptr;

private:
    // Makes the main client's tab unless it exists (or the window closed).
    void EnsureMainClient();
    void Initialize();
    void GuardPresetDeletion(TFrame_ZEL_TCPIPClient* Frame);
    void HintOutput(const QString& Text);

    std::vector<TFrame_ZEL_TCPIPClient*> AdapterFrames;
    int64_t NextCaptionUpdateTime = 0;
    bool FInitialized = false;
    bool FClosed = false;
};
