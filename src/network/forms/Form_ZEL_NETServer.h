#pragma once
// The window "ZEL-NET Server" of the instance-link server: where it listens
// (address, port, enabled), its link password (none: the window says the
// server is open to the LAN), its status, and one row per client on the
// "Clients" page. The server's own work runs in the main pass; the window
// shows it and edits its settings.

#include "foundation/forms/Form_ZEL_ToolsWindow.h"

#include <QDialog>
#include <QFrame>

#include <functional>

#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class TFrame_ZELLANServer;
class TFrame_MultiheadEditor;
class TZELLANServerClientsListItem;
class TQMX_RemoteCommand_CustomCommand;

// One client's row: its state and its operator settings.
class TFrame_ZELLANServerConnection : public QFrame {
    Q_OBJECT

public:
    TFrame_ZELLANServerConnection(TZELLANServerClientsListItem* Entry, QWidget* Parent = nullptr);
    TZELLANServerClientsListItem* Entry() const { return FEntry; }
    // Entry -> controls; a control with the input focus keeps what is typed.
    void UpdateFromListItem();
    // Controls -> entry.
    void UpdateToListItem();
    // Runs the head configuration of the entry (the "Head(s)" button); the
    // client then gets its heads with all warp and mask files.
    void HeadConfig();
    // A chosen mode ("index: description") goes to the client.
    void ComboBox_ClientFullscreenReolutionClick();

    QCheckBox* CheckBox_Selected = nullptr;
    QCheckBox* CheckBox_Enabled = nullptr;
    QCheckBox* CheckBox_Connected = nullptr;
    QCheckBox* CheckBox_SyncMEDIA = nullptr;
    QCheckBox* CheckBox_SameProjectAsServer = nullptr;
    QCheckBox* CheckBox_ZELNETEditing = nullptr;
    QCheckBox* CheckBox_SyncToPCClock = nullptr;
    QCheckBox* CheckBox_Fullscreen = nullptr;
    QCheckBox* CheckBox_BlackScreen = nullptr;
    QCheckBox* CheckBox_ShowInfos = nullptr;
    QCheckBox* CheckBox_StretchScreen = nullptr;
    QPushButton* Button_ForceClientToRequestUpdateOfProjectFiles = nullptr;
    QPushButton* Button_ClientReloadObjects = nullptr;
    QPushButton* Button_HeadConfig = nullptr;
    // The client's full-screen modes as it reported them; choosing one
    // switches the client to it.
    QComboBox* ComboBox_ClientFullscreenReolution = nullptr;
    QLineEdit* Edit_Host_IP = nullptr;
    QComboBox* ComboBox_Client_Name = nullptr;
    QLineEdit* MouseUpDownEdit_Delay = nullptr;
    QComboBox* ComboBox_Sync_Type = nullptr;
    QLineEdit* MouseUpDownEdit_PCClockSpeed = nullptr;
    QLabel* Panel_Ping = nullptr;
    QLabel* Panel_Infos = nullptr;
    QLabel* Panel_PCClock_Speedrate_Measurement = nullptr;
    QLabel* Panel_Busy = nullptr;
    QProgressBar* ProgressBar_Infos = nullptr;

private:
    TZELLANServerClientsListItem* FEntry;
    bool UpdateFromListItem_Rekursion = false;
};

// The head configuration of one client: how many heads it has and which
// local head of the server's multi-head preset each one shows.
class TForm_ZEL_LAN_Server_ClientHeadConfigurator : public QDialog {
    Q_OBJECT

public:
    explicit TForm_ZEL_LAN_Server_ClientHeadConfigurator(TZELLANServerClientsListItem* Entry,
                                                         QWidget* Parent = nullptr);
    // Builds one head editor per client head.
    void Init();

    QLabel* Label_ModeDescription = nullptr;
    QSpinBox* SpinEdit_NumHeads = nullptr;
    QPushButton* Button_OK = nullptr;
    // One spin box per client head (the local head it shows).
    std::vector<QSpinBox*> HeadEditors;

private:
    TZELLANServerClientsListItem* FListItem;
    QWidget* Panel_HeadsList = nullptr;
    QVBoxLayout* FHeadsLayout = nullptr;
    bool Init_Rekursion = false;
};

class TForm_ZEL_NETServer : public TFormZELToolsWindow {
    Q_OBJECT

public:
    explicit TForm_ZEL_NETServer(TFrame_ZELLANServer* Server, QWidget* AOwner = nullptr);

    // The controls are made when the window first shows or is first used
    // (null until then): the window is hidden at start-up and seldom opened.
    void EnsureControls();
    void setVisible(bool Visible) override;

    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    // Refreshes every control and the client rows from the server.
    void UpdateStatus();
    ~TForm_ZEL_NETServer() override;
    // The server ends before the window in the program's close order.
    void ServerFreed();
    const std::vector<TFrame_ZELLANServerConnection*>& Rows() const { return FRows; }

    // What the user's edits do (also called by the tests).
    void ApplyPort();
    void ApplyAddress();
    void ApplyPassword();
    void ApplyBuffersize();
    void AddClient();
    void DeleteSelected();
    // The local screen's settings and heads.
    void ApplyLocalScreen();
    void Button_MultiheadPreview_HeadsClick();
    void Button_Open_GlobalColorManagementClick();
    void ApplyCaptureInputTimeOut();
    // The sync offset: a time string in ms, kept within 0 to 1000 ms (the
    // edit then shows the value kept); a text that is no time keeps the
    // value. A double click sets 100 ms.
    void ApplySyncOffset();
    void SyncOffsetDoubleClick();
    // A double click into the time-out command: a command chosen in the
    // remote-command selector is appended (after a blank).
    void ExecuteOnInputTimeOutDoubleClick();
    // Picks the command (tests set it; unset: the selector at the mouse).
    std::function<TQMX_RemoteCommand_CustomCommand*()> SelectCommand;

    QGroupBox* GroupBox_ZELLANServer = nullptr;
    QComboBox* ComboBox_Address = nullptr;
    QComboBox* ComboBox_Port = nullptr;
    QCheckBox* CheckBox_ServerEnabled = nullptr;
    QCheckBox* CheckBox_ServerConnected = nullptr;
    QPushButton* Button_Server_RefreshNetworkData = nullptr;
    QLineEdit* Edit_LinkPassword = nullptr;
    QPushButton* Button_ClearLinkPassword = nullptr;
    QLabel* Label_LinkSecurity = nullptr;
    QLineEdit* MouseUpDownEdit_Buffersize_DataTransferSocket = nullptr;
    QLineEdit* MouseUpDownEdit_SSO = nullptr;
    QLabel* Label_Status = nullptr;
    QTabWidget* PageControl_Configuration = nullptr;
    // The "Multihead" page's preset editor (no preset manager assigned until
    // the server has its own), made when the page is first shown: the
    // window is hidden at start-up and seldom opened. Null until then.
    TFrame_MultiheadEditor* Frame_MultiheadEditor1 = nullptr;
    // The page's editor, made now if it is not yet.
    TFrame_MultiheadEditor* MultiheadEditor();
    QPushButton* Button_Client_Add = nullptr;
    QPushButton* Button_DeleteSelected = nullptr;
    QCheckBox* CheckBox_ZELNET_LiveEditing = nullptr;
    // "U" and "R": every client updates its project files, reloads its
    // objects.
    QPushButton* Button_ForceAllClientsToRequestUpdateOfProjectFiles = nullptr;
    QPushButton* Button_ReloadObjectsALL = nullptr;
    // --- Local screen ---
    QGroupBox* GroupBox_LocalScreenSettings = nullptr;
    QCheckBox* CheckBox_MultiheadPreview = nullptr;
    QPushButton* Button_MultiheadPreview_Heads = nullptr;
    QCheckBox* CheckBox_MultiheadPreviewALLHeads = nullptr;
    QCheckBox* CheckBox_SimulateMultiheadInWindowedMode = nullptr;
    QCheckBox* CheckBox_LocalScreen_PreviewMode = nullptr;
    QPushButton* Button_Open_GlobalColorManagement = nullptr;
    // --- Capture inputs ---
    QGroupBox* GroupBox_CaptureServer = nullptr;
    QCheckBox* CheckBox_CaptureServerEnabled = nullptr;
    QCheckBox* CheckBox_CaptureServerConnected = nullptr;
    QLineEdit* Edit_CaptureServerPort = nullptr;
    QLineEdit* Edit_MotionCapturePort = nullptr;
    QLabel* Label_CaptureServerInputTimeout = nullptr;
    QLineEdit* MouseUpDownEdit_CaptureInputTimeOut = nullptr;
    QLineEdit* Edit_ExecuteOnInputTimeOut = nullptr;
    QCheckBox* CheckBox_CaptureInputTimeOut_Enabled = nullptr;
    // --- end capture inputs ---

private:
    void FillAddresses();
    void SyncRows();

    TFrame_ZELLANServer* FServer;
    QWidget* TabSheet_Multihead = nullptr;
    QWidget* Panel_ClientList = nullptr;
    QVBoxLayout* FRowsLayout = nullptr;
    std::vector<TFrame_ZELLANServerConnection*> FRows;
    int64_t NextCaptionUpdateTime = 0;
    bool FControlsMade = false;
};
