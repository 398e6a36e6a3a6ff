#pragma once
// TFrame_ZEL_PJLinkClient: the page of one projector in the "PJLink Client"
// window. It shows the client (control/PJLink_Client.h) that it owns: the
// connection settings, the command list, the power and mute buttons marked
// by the answers, the status memo, the send edit with its line ending and
// sent list, the log, and the editor of its inputs preset. Its idle
// pass loads the settings the first time and runs the client's work. The
// controls are built on the frame's first show (or the first call that needs
// them) and then show what the client holds; until then the client works
// alone and the widget pointers below are null.

#include "control/PJLink_Client.h"
#include "control/forms/SendDataPage.h"

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class TFrame_QMX_CommandsInputsPreset;

class TFrame_ZEL_PJLinkClient : public QWidget, public TSendDataPage {
    Q_OBJECT

public:
    explicit TFrame_ZEL_PJLinkClient(QWidget* AOwner = nullptr);
    ~TFrame_ZEL_PJLinkClient() override;

    TPJLinkClient& Client() { return FClient; }
    // The frame's name; its settings section is Name + "_Settings".
    void SetName(const QString& Value);
    QString AddressStr() const { return FClient.AddressStr(); }
    void SetAddressStr(const QString& Value) { FClient.SetAddressStr(Value); }
    bool Enabled() const { return FClient.Enabled(); }
    bool Active() const { return FClient.Active(); }
    bool PJlink() const { return FClient.PJlink(); }
    QString PJLinkName() const { return FClient.PJLinkName(); }
    bool Initialized() const { return FInitialized; }
    // The caption of the group ("PJLink Client (Connected)").
    QString Caption() const { return FCaption; }

    void IdleAction(QObject* Sender, int64_t IdleTime);
    // The connection and polling of the page alone (its window is hidden).
    void ConnectionIdleAction(int64_t IdleTime);
    void SendData(const QString& Data) { FClient.SendData(Data); }
    // Builds the controls (once); with the settings loaded, they show the
    // stored sizes, page and column layout and the client's state.
    void EnsureControls();
    bool ControlsBuilt() const { return FSplitter != nullptr; }
    // Saves the settings; the window calls it when it closes.
    void FormWillBeClosed();
    // The preset list's column layout: the settings section + "_Header.cfg"
    // in the configuration folder.
    QString ColumnsFileName() const;
    // The selected entry of the command list into the send edit (and sent).
    void CommandsListToEdit(bool Send);

    QListWidget* ListBox_PJLink_Commands = nullptr;
    QGroupBox* GroupBox_Client = nullptr;
    QComboBox* ComboBox_Host = nullptr;
    QLineEdit* Edit_Port = nullptr;
    QLineEdit* Edit_PJLinkPassword = nullptr;
    QCheckBox* CheckBox_ClientEnabled = nullptr;
    QCheckBox* CheckBox_ClientConnected = nullptr;
    QCheckBox* CheckBox_UDP = nullptr;
    QTabWidget* PageControl_Content = nullptr;
    QPushButton* Button_PJLink_Power_ON = nullptr;
    QPushButton* Button_PJLink_Power_OFF = nullptr;
    QPushButton* Button_PJLink_Mute_A = nullptr;
    QPushButton* Button_PJLink_Mute_V = nullptr;
    QPushButton* Button_PJLink_Mute_AV = nullptr;
    QPushButton* Button_PJLink_unMute_A = nullptr;
    QPushButton* Button_PJLink_unMute_V = nullptr;
    QPushButton* Button_PJLink_UnMute_AV = nullptr;
    QPushButton* Button_RefreshStatus = nullptr;
    QPlainTextEdit* Memo_PJLink_Status = nullptr;
    TFrame_QMX_CommandsInputsPreset* Frame_QMX_CommandsInputsPreset1 = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void LoadSettings();
    void LoadControlSettings();
    // The port, host and check boxes from the client.
    void FollowClient();
    // The group's caption from the connection state.
    void ShowCaption();
    // Shows what the client holds.
    void ShowClient();
    void ShowPreset();
    void SendButtonLines(const char* Command, const char* Query);
    void ApplyPort(bool Refuse);

    TPJLinkClient FClient;
    bool FInitialized = false;
    QString mHostName;
    quint16 mPortShown = 0;
    uint8_t mTitleCaptionTagSoll = 0;
    uint8_t mTitleCaptionTagIst = 255;
    QString FCaption;
    QSplitter* FSplitter = nullptr;
};
