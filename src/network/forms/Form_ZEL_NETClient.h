#pragma once
// The window "ZEL-NET Client" of the instance-link client: its connection
// settings, its status and download, the download folder, and what this
// instance lets the server do (each off until the user switches it on).
// The client's own work runs in the main pass; the window shows it.

#include "foundation/forms/Form_ZEL_ToolsWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TFrame_ZELLANClient;

class TForm_ZEL_NETClient : public TFormZELToolsWindow {
    Q_OBJECT

public:
    TForm_ZEL_NETClient(TFrame_ZELLANClient* Client, QWidget* AOwner = nullptr);

    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    // Refreshes every control from the client.
    void UpdateStatus();
    // The client ends before the window in the program's close order.
    void ClientFreed() { FClient = nullptr; }

    QGroupBox* GroupBox_ZELLANClient = nullptr;
    QComboBox* ComboBox_Host = nullptr;
    QComboBox* ComboBox_Port = nullptr;
    QComboBox* ComboBox_ClientName = nullptr;
    QLineEdit* MouseUpDownEdit_Buffersize_DataTransferSocket = nullptr;
    QCheckBox* CheckBox_ClientEnabled = nullptr;
    QCheckBox* CheckBox_ClientConnected = nullptr;
    QLabel* Label_Client_Infos = nullptr;
    QLabel* Label_Status = nullptr;
    QLabel* Label_ServerToLocalTimeDiffMS = nullptr;
    QLabel* Label_ClientSyncState = nullptr;
    QLabel* Label_DownloadStatus = nullptr;
    QLabel* Label_DownloadInformation = nullptr;
    QProgressBar* ProgressBar_Download = nullptr;
    QLineEdit* Edit_Path_ZELLANClientProjectsSET = nullptr;
    QPushButton* Button_Change_ZEL_NET_Path = nullptr;
    QCheckBox* CheckBox_AllowSystemPowerOff = nullptr;
    QCheckBox* CheckBox_AllowExitProgram = nullptr;
    QCheckBox* CheckBox_AllowSetSystemClock = nullptr;
    QLineEdit* Edit_LinkPassword = nullptr;
    QPushButton* Button_ClearLinkPassword = nullptr;
    QLabel* Label_LinkSecurity = nullptr;

    // What the user's edits do (also called by the tests).
    void ApplyHost();
    void ApplyPort();
    void ApplyBuffersize();
    void ApplyPath();
    // A typed link password replaces the stored one.
    void ApplyPassword();

private:
    TFrame_ZELLANClient* FClient;
    int64_t NextCaptionUpdateTime = 0;
};
