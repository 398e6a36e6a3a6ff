#pragma once
// The network I/O adapters (ZEL-NET adapters): small boxes on the LAN that
// report digital inputs, infrared, DMX, MIDI (with MIDI timecode), serial and
// scheduler events as text lines over TCP. One device object per adapter
// keeps its connection alive, splits what arrives into lines, answers the
// adapter's system lines, turns input lines into remote commands through its
// inputs preset and hands timecode to the transport's chase. The manager
// owns the adapters and the loaded presets. Everything runs on the main
// thread.

#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "network/ZELNetPeerGuards.h"
#include "timeline/GlobalMedia_TimeCode.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TSimpleTCPClient;
class TCustomSimpleSocket;
class TQMX_LAN_Adapter_Manager;
class TQMX_LAN_Adapter_InputsPreset;

// The line the adapter sends right after it accepted a connection.
extern const QByteArray AdapterGreeting;
// Received text that reaches this size without a line end is dropped.
constexpr int cLanAdapterMaxLineBytes = 64 * 1024;
constexpr int cLanAdapterDefaultPort = 5000;
// Bytes read from an adapter each second (an adapter's inputs and timecode
// take a few KB); beyond them reading pauses until the second is over.
constexpr qsizetype cLanAdapterReadBytesPerSecond = 32 * 1024;
// The adapter addresses offered by default (a private-network and a
// link-local address).
extern const QString cLanAdapterDefaultHost;
extern const QString cLanAdapterLinkLocalHost;

class TQMX_LAN_Adapter_Device : public TTimeCodeDevice {
public:
    TQMX_LAN_Adapter_Device(uint32_t Address, TQMX_LAN_Adapter_Manager* Manager);
    ~TQMX_LAN_Adapter_Device();
    TQMX_LAN_Adapter_Device(const TQMX_LAN_Adapter_Device&) = delete;
    TQMX_LAN_Adapter_Device& operator=(const TQMX_LAN_Adapter_Device&) = delete;

    // ---- Events (main thread) ----------------------------------------------
    std::function<void(TQMX_LAN_Adapter_Device* Sender)> OnAdapter_ClientConnected;
    std::function<void(TQMX_LAN_Adapter_Device* Sender)> OnAdapter_ClientDisconnected;
    // A received line (with its LF) that the device did not consume.
    std::function<void(TQMX_LAN_Adapter_Device* Sender, const QString& Data)> OnAdapter_ClientRead;
    // A line or buffer was sent.
    std::function<void(TQMX_LAN_Adapter_Device* Sender, const QString& Data)> OnAdapter_ClientSend;
    std::function<void(TQMX_LAN_Adapter_Device* Sender, int ErrorCode, const QString& ErrorMsg)> OnAdapter_ClientError;
    // A status message, already prefixed with the adapter's name.
    std::function<void(TQMX_LAN_Adapter_Device* Sender, const QString& HintMsg)> OnAdapter_ClientHintOutput;
    std::function<void(TQMX_LAN_Adapter_Device* Sender)> OnInputPresetNameChanged;

    // ---- Work --------------------------------------------------------------
    void IdleAction(int64_t IdleTime);
    bool Initialize();
    void Reset();
    // Sends the 8-bit bytes when active and connected; true when all went.
    bool SendStr(const QByteArray& Data);
    int Send(const char* Buffer, int BufLength);
    // Bytes taken by Send that the connection has not handed on yet (the
    // firmware update waits until its image has left).
    qsizetype PendingSendBytes() const;
    static bool IsSystemInput(const QString& Data);
    void HintOutput(const QString& HintMsg);
    void LoadINISettings();
    void SaveINISettings();
    // The INI section of adapter Address.
    static QString IniSection(uint32_t Address);

    // ---- Properties ----------------------------------------------------------
    TQMX_LAN_Adapter_Manager* Assigned_LAN_Adapter_Manager() const { return FAssigned_LAN_Adapter_Manager; }
    uint32_t Address() const { return FAddress; }
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    bool Connected() const;
    void SetConnected(bool Value);
    QString AdapterHostIP() const;
    void SetAdapterHostIP(const QString& Value);
    QString AdapterPort() const;
    // A text that is no port number (1-65535) is refused with a message and
    // keeps the current port; false then.
    bool SetAdapterPort(const QString& Value);
    uint32_t AdapterAddress() const { return FAdapterAddress; }
    void SetAdapterAddress(uint32_t Value);
    const QString& AdapterName() const { return FAdapterName; }
    bool DisconnectedCausedByTimeout() const { return FDisconnectedCausedByTimeout; }
    int LastSocketErrorCode() const;
    bool Editing() const { return FEditing; }
    void SetEditing(bool Value) { FEditing = Value; }
    bool IdleActionAllowed() const { return FIdleActionAllowed; }
    void SetIdleActionAllowed(bool Value) { FIdleActionAllowed = Value; }
    int64_t ConnectionCheckedTime() const { return FConnectionCheckedTime; }
    void SetConnectionCheckedTime(int64_t Value) { FConnectionCheckedTime = Value; }
    int64_t NextCheckConnectionTime() const { return FNextCheckConnectionTime; }

    const QString& InputPresetName() const { return FInputPresetName; }
    void SetInputPresetName(const QString& Value);
    TQMX_LAN_Adapter_InputsPreset* Assigned_InputsPreset() const { return FAssigned_InputsPreset; }
    void SetAssigned_InputsPreset(TQMX_LAN_Adapter_InputsPreset* Value) { FAssigned_InputsPreset = Value; }

    bool EnableTimeCodeReading() const { return FEnableTimecodeReading; }
    void SetEnableTimeCodeReading(bool Value);
    bool EnableTimeCodeSending() const { return FEnableTimecodeSending; }
    void SetEnableTimeCodeSending(bool Value);
    bool EnableTimecodeSendingFullMessage() const { return FEnableTimecodeSendingFullMessage; }
    void SetEnableTimecodeSendingFullMessage(bool Value) { FEnableTimecodeSendingFullMessage = Value; }
    int TimeCodePrerollTime() const { return FTimeCodePrerollTime; }
    void SetTimeCodePrerollTime(int Value);
    int TimeCodeTolerancyTime() const { return FTimeCodeTolerancyTime; }
    void SetTimeCodeTolerancyTime(int Value);
    int TimeCodeOffsetTime() const { return FTimeCodeOffsetTime; }
    void SetTimeCodeOffsetTime(int Value);
    int TimeCodeSendOffsetTime() const { return FTimeCodeSendOffsetTime; }
    void SetTimeCodeSendOffsetTime(int Value);
    const QString& TimeCodeInfoStr() const { return FTimeCodeInfoStr; }
    const QString& TimeCodeAccuracyInfoStr() const { return FTimeCodeAccuracyInfoStr; }

    bool EnableFreeTimeCodeReading() const { return FEnableFreeTimeCodeReading; }
    void SetEnableFreeTimeCodeReading(bool Value) { FEnableFreeTimeCodeReading = Value; }
    const QString& FreeTimeCodeBaseString() const { return FFreeTimeCodeBaseString; }
    void SetFreeTimeCodeBaseString(const QString& Value) { FFreeTimeCodeBaseString = Value; }
    const QString& FreeTimeCodeFormatString() const { return FFreeTimeCodeFormatString; }
    void SetFreeTimeCodeFormatString(const QString& Value) { FFreeTimeCodeFormatString = Value; }
    int64_t FreeTimeCodePreOffset() const { return FFreeTimeCodePreOffset; }
    void SetFreeTimeCodePreOffset(int64_t Value) { FFreeTimeCodePreOffset = Value; }
    int64_t FreeTimeCodeOffset() const { return FFreeTimeCodeOffset; }
    void SetFreeTimeCodeOffset(int64_t Value) { FFreeTimeCodeOffset = Value; }
    float FreeTimeCodeMultiplicator() const { return FFreeTimeCodeMultiplicator; }
    void SetFreeTimeCodeMultiplicator(float Value) { FFreeTimeCodeMultiplicator = Value; }
    int FreeTimeCodeAbsorbabilityValue() const { return FFreeTimeCodeAbsorbabilityValue; }
    void SetFreeTimeCodeAbsorbabilityValue(int Value) { FFreeTimeCodeAbsorbabilityValue = Value; }
    bool FreeTimecode_PreOffset_Hexadecimal() const { return FFreeTimecode_PreOffset_Hexadecimal; }
    void SetFreeTimecode_PreOffset_Hexadecimal(bool Value) { FFreeTimecode_PreOffset_Hexadecimal = Value; }
    const QString& FreeTimeCodeInfoStr() const { return FFreeTimeCodeInfoStr; }
    int64_t FreeTimeCodeIncomingTimePosition() const { return FFreeTimeCodeIncomingTimePosition; }

    // The input text collected since the last match (for the tests and the
    // window).
    const QString& CurrentInputString() const { return FCurrentInputString; }
    const QString& LastProcessedInputString() const { return FLastProcessedInputString; }

    // Feeds received bytes as the socket does (exposed for the input
    // recorder and the tests).
    void Adapter_ClientReadBytes(const QByteArray& Bytes);
    // One received line with its LF; true when it was handled.
    bool ProcessReceivedLine(const QString& Line);

private:
    friend class TQMX_LAN_Adapter_InputsPreset;
    friend class TQMX_LAN_Adapter_Manager;
    void Adapter_ClientConnected();
    void Adapter_ClientDisconnected();
    void Adapter_ClientError(int ErrorCode, const QString& ErrorMsg);
    void ResetInputOnZeroValue(const QString& Line);
    void CloseSocket();
    // Handles bytes that arrived but were not read yet; true when they
    // answered the keep-alive question (or the connection closed meanwhile).
    bool KeepAliveAnsweredByUnreadBytes();
    void DispatchLine(const QByteArray& Line);

    uint32_t FAddress = 0;
    std::unique_ptr<TSimpleTCPClient> FAdapter_Client;
    TQMX_LAN_Adapter_Manager* FAssigned_LAN_Adapter_Manager = nullptr;
    TQMX_LAN_Adapter_InputsPreset* FAssigned_InputsPreset = nullptr;
    bool FEditing = false;
    bool FIdleActionAllowed = true;
    bool FDisconnectedCausedByTimeout = false;
    int64_t FLastIdleTime = 0;
    int64_t FNextCheckConnectionTime = 0;
    int64_t FConnectionCheckedTime = 0;
    int64_t FNextTime_ResetLastInputString = 0;
    uint32_t FAdapterAddress = 0;
    QString FAdapterName;
    bool FActive = false;
    QString FLastProcessedInputString;
    QString FCurrentInputString;
    // Received bytes after the last line end, waiting for the rest of their
    // line; and whether the adapter's greeting is still due on this
    // connection.
    QByteArray FPartialLine;
    // Lines that run nothing are logged a few a second.
    TZELNetPeerLogLimit FLineLog;
    // What is read from the adapter, and whether its slowing down was logged
    // on this connection.
    TZELNetReadBudget FReading{cLanAdapterReadBytesPerSecond};
    bool FReadingSlowedLogged = false;
    bool FGreetingPending = false;
    QString FInputPresetName;
    bool FEnableTimecodeReading = false;
    QString FTimeCodeAccuracyInfoStr;
    bool FTimeCodeSendedRequestTimecodeAction = false;
    bool FEnableTimecodeSendingFullMessage = true;
    bool FEnableTimecodeSending = false;
    int64_t FTimecodeSendingLastPlayposition = -1;
    int64_t FNextSendTimeCodeTime = 0;
    int FTimeCodeSendOffsetTime = 0;
    bool FEnableFreeTimeCodeReading = false;
    QString FFreeTimeCodeBaseString;
    QString FFreeTimeCodeFormatString;
    int64_t FFreeTimeCodeIncomingTimePosition = 0;
    bool FFreeTimecode_PreOffset_Hexadecimal = false;
};

// An adapter input: the input string and the command it runs, as a
// remote-command input.
using TQMX_LAN_Adapter_Input = TQMX_RemoteCommand_Input;

class TQMX_LAN_Adapter_InputsPreset : public TQMX_InputsPresetInputs {
public:
    TQMX_LAN_Adapter_InputsPreset(TQMX_LAN_Adapter_Manager* Manager, const QString& aPresetName);
    // Saves the preset to its file unless it was deleted.
    ~TQMX_LAN_Adapter_InputsPreset();
    TQMX_LAN_Adapter_InputsPreset(const TQMX_LAN_Adapter_InputsPreset&) = delete;
    TQMX_LAN_Adapter_InputsPreset& operator=(const TQMX_LAN_Adapter_InputsPreset&) = delete;

    const QString& PresetName() const { return FPresetName; }
    void SetPresetName(const QString& Value);

    void LoadFromPreset(const TQMX_LAN_Adapter_InputsPreset* aPreset);
    void LoadFromFile(const QString& FileName = QString());
    bool SaveToFile(const QString& FileName = QString());
    // The file of a preset name, always inside the adapter-preset folder.
    static QString PresetFileName(const QString& PresetName);

    bool ProcessInputData(TQMX_LAN_Adapter_Device* Device, const QString& Data);

private:
    friend class TQMX_LAN_Adapter_Manager;
    bool ProcessTimeCodeInput(TQMX_LAN_Adapter_Device* Device, QString& S);

    TQMX_LAN_Adapter_Manager* FManager;
    QString FPresetName;
    bool FDeleted = false;
};

class TQMX_LAN_Adapter_Manager {
public:
    TQMX_LAN_Adapter_Manager();
    ~TQMX_LAN_Adapter_Manager();
    TQMX_LAN_Adapter_Manager(const TQMX_LAN_Adapter_Manager&) = delete;
    TQMX_LAN_Adapter_Manager& operator=(const TQMX_LAN_Adapter_Manager&) = delete;

    TQMX_LAN_Adapter_Device* Adapter(int Index) const;
    int AdaptersCount() const { return int(FAdapters.size()); }
    void SetAdaptersCount(int Value);
    TQMX_LAN_Adapter_Device* AddAdapter();
    bool RemoveAdapter();

    TQMX_LAN_Adapter_InputsPreset* InputPreset(int Index) const;
    int InputPresetsCount() const { return int(FInputPresets.size()); }
    TQMX_LAN_Adapter_InputsPreset* AddInputPreset();
    bool RemoveLastInputPreset();
    TQMX_LAN_Adapter_InputsPreset* FindOrAddInputPreset(
        const QString& PresetName, const TQMX_LAN_Adapter_InputsPreset* OnNewPresetLoadFromThisPreset);
    // Asks first; refuses a preset that two or more adapters use.
    bool DeleteInputPreset(const QString& PresetName);

    bool TimeCodeAllowedForAddress(int Index) const;
    void SetTimeCodeAllowedForAddress(int Index, bool Value);

    void IdleAction(int64_t IdleTime);
    void LoadINISettings();
    void SaveINISettings();

private:
    std::vector<std::unique_ptr<TQMX_LAN_Adapter_Device>> FAdapters;
    std::vector<std::unique_ptr<TQMX_LAN_Adapter_InputsPreset>> FInputPresets;
    int FTimecodeActiveAddress = -1;
};

// The one manager: an observer of the object src/app owns.
extern TQMX_LAN_Adapter_Manager* ZEL_LAN_Adapter_Manager;
