#pragma once
// One page of the "ZEL-NET Adapter" window: the adapter's connection and
// timecode settings, the lines it sent and its connection events, a line to
// send, how timecode is followed, and its inputs-preset frame. The controls
// are built on the page's first show (or the first call that needs them);
// until then the widget pointers below are null and the page keeps what it
// would show (the lists, the last sent line, the marks of its check boxes)
// in plain members, which the controls show once built.

#include "network/forms/QMX_LAN_Adapter_FirmwareUpdate.h"

#include <QWidget>

#include <QStringList>

#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QFileDialog;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TFrame_LAN_Adapter_InputsPreset;
class TQMX_LAN_Adapter_Device;

class TFrame_ZEL_LAN_Adapter_Device : public QWidget {
    Q_OBJECT

public:
    explicit TFrame_ZEL_LAN_Adapter_Device(QWidget* AOwner = nullptr);
    ~TFrame_ZEL_LAN_Adapter_Device() override;

    TQMX_LAN_Adapter_Device* Assigned_LAN_AdapterDevice() const { return FAssigned_LAN_AdapterDevice; }
    void SetAssigned_LAN_AdapterDevice(TQMX_LAN_Adapter_Device* Value);
    void IdleAction(QObject* Sender, int64_t IdleTime);
    // The connection state of the page alone (the check boxes the timecode
    // rules read, the time-out line); also while its window is hidden.
    void StatusIdleAction();
    void UpdateAllItems();
    // Builds the controls (once), showing the adapter and the page's state.
    void EnsureControls();
    bool ControlsBuilt() const { return FControls != nullptr; }
    // Called once the controls are built (the window reads the preset list's
    // column layout then).
    std::function<void()> OnControlsBuilt;

    // What the check boxes show (or would show): the adapter is enabled,
    // connected, reads MIDI timecode, reads free timecode. The timecode
    // rules and the window's captions read them, shown or not.
    bool AdapterEnabledMark() const { return FEnabledMark; }
    bool AdapterConnectedMark() const { return FConnectedMark; }
    bool TimecodeReadMark() const { return FTimecodeReadMark; }
    bool FreeTimecodeReadMark() const { return FFreeTimecodeReadMark; }

    // The adapter's event handlers (the adapter calls them on the main
    // thread; the tests too).
    void Adapter_ClientRead(const QString& Data);
    void Adapter_ClientSend(const QString& Data);
    void Adapter_ClientConnected();
    void Adapter_ClientDisconnected();
    void Adapter_ClientError(int ErrorCode, const QString& ErrorMsg);
    void Adapter_ClientHintOutput(const QString& HintMsg);

    // What the user's edits do (also called by the tests).
    void ApplyHost();
    void ApplyPort();
    void SendTypedLine();
    void ApplyOffset(const QString& Text);
    void ApplyFreePreOffset();
    void SetDefaults();
    // Selects the received text after the time stamp of a list entry.
    static int SelectionStartAfterStamp(const QString& Entry);

    // --- Firmware update (QMX_LAN_Adapter_FirmwareUpdate) ---
    // The address panel's menu item "Update ZEL LAN-Adapter driver...": the
    // user chooses the image file, then UpdateAdapterDriver runs.
    void MI_Update_LAN_AdapterClick();
    // The result text (empty when nothing was done).
    QString UpdateAdapterDriver(const QString& FileName);
    QWidget* Panel_Address = nullptr;
    QAction* MI_Update_LAN_Adapter = nullptr;
    QFileDialog* OpenDialog_Update_LAN_Adapter = nullptr;
    TAdapterFirmwareUpdateTimes FirmwareUpdateTimes;
    // Set by every line that reaches the frame; the update resets it.
    bool ReadedDataEvent() const { return FReadedDataEvent; }
    void ResetReadedData() {
        FReadedDataEvent = false;
        FLastReadedData.clear();
    }
    QString LastReadedData() const { return FLastReadedData; }
    // --- end firmware update ---

    QString ScanForReadedDataIn() const { return FScanForReadedDataIn; }
    void SetScanForReadedDataIn(const QString& Value);
    QString ScanForReadedDataFound() const { return FScanForReadedDataFound; }
    bool ScanForReadedDataSuccess() const { return FScanForReadedDataSuccess; }

    QComboBox* ComboBox_Host = nullptr;
    QLineEdit* Edit_Port = nullptr;
    QCheckBox* CheckBox_AdapterConnected = nullptr;
    QCheckBox* CheckBox_AdapterEnabled = nullptr;
    QComboBox* ComboBox_Adapter_Incoming = nullptr;
    QComboBox* ComboBox_Adapter_Status = nullptr;
    QLabel* Label_LastSent = nullptr;
    QComboBox* ComboBox_DataToSend = nullptr;
    QGroupBox* GroupBox_Timecode_Zuzezuvo = nullptr;
    QCheckBox* CheckBox_SyncToTimeCode = nullptr;
    QCheckBox* CheckBox_Send_Timecode = nullptr;
    QCheckBox* CheckBox_SendTimecode_FullMessage = nullptr;
    QLineEdit* MouseUpDownEdit_Timecode_PrerolTime = nullptr;
    QLineEdit* MouseUpDownEdit_Timecode_Tolerancy = nullptr;
    QLineEdit* MouseUpDownEdit_Timecode_Offset = nullptr;
    QPushButton* Button_Default = nullptr;
    QWidget* Panel_TimecodeAddInfos = nullptr;
    QLabel* Label_TimecodeInfos = nullptr;
    QLabel* Label_Timecode_AccuracyFront = nullptr;
    QLabel* Label_Timecode_AccuracyEnd = nullptr;
    QLabel* Label_TimecodeEventAtTime = nullptr;
    QLabel* Label_TimecodeToPlayPositionDiff = nullptr;
    QLabel* Label_TimecodeInterval = nullptr;
    QGroupBox* GroupBox_Timecode_Free = nullptr;
    QCheckBox* CheckBox_SyncToFreeTimecode = nullptr;
    QLineEdit* MouseUpDownEdit_FreeTimecode_PreOffset = nullptr;
    QCheckBox* CheckBox_FreeTimecode_PreOffset_Hexadecimal = nullptr;
    QLineEdit* MouseUpDownEdit_FreeTimecode_Factor = nullptr;
    QLineEdit* MouseUpDownEdit_FreeTimecode_Offset = nullptr;
    QLineEdit* Edit_FreeTimecode_BaseString = nullptr;
    QLineEdit* Edit_FreeTimecode_FormatString = nullptr;
    QSpinBox* SpinEdit_FreeTimeCodeAbsorbabilityValue = nullptr;
    QWidget* Panel_FreeTimecodeAddInfos = nullptr;
    QLabel* Label_FreeTimecodeInfos = nullptr;
    QLabel* Label_FreeTimecodeEventAtTime = nullptr;
    QLabel* Label_FreeTimecodeToPlayPositionDiff = nullptr;
    QLabel* Label_FreeTimecodeInterval = nullptr;
    TFrame_LAN_Adapter_InputsPreset* Frame_LAN_Adapter_InputsPreset = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // The adapter's settings into the controls.
    void ShowAdapter(TQMX_LAN_Adapter_Device* a);
    void ShowPreOffset();
    void UnhookAdapter();

    TQMX_LAN_Adapter_Device* FAssigned_LAN_AdapterDevice = nullptr;
    int FSameReadedDataCount = 0;
    QString FLastReadedData;
    QString FScanForReadedDataIn;
    QString FScanForReadedDataFound;
    bool FScanForReadedDataSuccess = false;
    int FMerkerLastSocketErrorCode = 0;
    QString FMerkerLastSocketErrorMsg;
    bool FStatusTimedOutMarker = false;
    int FTimecodeMode = 0;
    int FTimecodeDetailTag = 0;
    int FFreeTimecodeDetailTag = 0;
    bool FReadedDataEvent = false;  // firmware update
    QWidget* FControls = nullptr;
    bool FEnabledMark = false;
    bool FConnectedMark = false;
    bool FTimecodeReadMark = false;
    bool FFreeTimecodeReadMark = false;
    QStringList FIncomingLines;  // newest first
    QString FIncomingToolTip;
    QStringList FStatusLines;  // newest first
    QString FStatusToolTip;
    QString FLastSentText;
    QString FLastSentToolTip;
};
