/*
 * Keeps TCP connections to LAN adapters, turns the lines they send into commands or time codes,
 * and sends time codes to them. The manager owns the devices and the inputs presets; several
 * devices may share one preset by plain pointer, so a preset must not be freed while a device
 * still refers to it. Received bytes go from Adapter_ClientReadBytes through DispatchLine and
 * ProcessReceivedLine to the preset's ProcessInputData. The manager's IdleAction must be called
 * regularly, as it drives connecting, the keep-alive and the sending of time codes. Settings are
 * loaded on construction and saved on destruction.
 */
#include "control/QMX_LAN_Adapter_Manager.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "network/SimpleTCPSockets.h"
#include "project/Datei_SectionItem.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

TQMX_LAN_Adapter_Manager* ZEL_LAN_Adapter_Manager = nullptr;

// DispatchLine compares the first line of a connection with these bytes exactly, line feed
// included. A changed byte would make the device drop the connection to each adapter.
const QByteArray AdapterGreeting = QByteArrayLiteral("8Pin-Input-Server to Tarvix-Client\n");
const QString cLanAdapterDefaultHost = QStringLiteral("192.168.1.250");
const QString cLanAdapterLinkLocalHost = QStringLiteral("169.254.1.250");

namespace {
const QString cLanAdapterUnnamedPreset = QStringLiteral("unnamed preset");
const QString cLanAdapterManagerSection = QStringLiteral("ZEL_LAN_Adapter_Settings");
const QChar cLanAdapterLF = QLatin1Char('\n');

QString lanAdapterWithoutLineBreaks(QString S) {
    S.remove(QLatin1Char('\r'));
    S.remove(QLatin1Char('\n'));
    return S;
}

void lanAdapterGlobalLog(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("Global")); }

// 64-bit values kept as decimal text (older settings hold 32-bit integers,
// which read the same).
int64_t lanAdapterReadInt64(const QString& Section, const QString& Key, int64_t Default) {
    bool ok = false;
    const qlonglong v = GlobalIni_ReadString(Section, Key, QString::number(Default)).trimmed().toLongLong(&ok);
    return ok ? int64_t(v) : Default;
}
}  // namespace

// ===========================================================================
// Device
// ===========================================================================

TQMX_LAN_Adapter_Device::TQMX_LAN_Adapter_Device(uint32_t Address, TQMX_LAN_Adapter_Manager* Manager)
    : FAddress(Address), FAdapter_Client(std::make_unique<TSimpleTCPClient>()), FAssigned_LAN_Adapter_Manager(Manager) {
    // The callbacks capture this, so the destructor has to clear them before the members go.
    FAdapter_Client->OnConnected = [this](TCustomSimpleSocket*) { Adapter_ClientConnected(); };
    FAdapter_Client->OnDisconnected = [this](TCustomSimpleSocket*) { Adapter_ClientDisconnected(); };
    FAdapter_Client->OnRead = [this](TCustomSimpleSocket*, QIODevice& Stream) {
        const QByteArray bytes = Stream.readAll();
        int64_t wait = 0;
        // When Spend reports that the budget is used up, further reading pauses for the wait it
        // returned. The bytes already read are still handled below, so nothing is lost.
        if (FReading.Spend(bytes.size(), GlobalGetTickCount(), wait)) {
            FAdapter_Client->PauseReading(int(wait));
            // Logged once per connection; Adapter_ClientConnected resets the flag.
            if (!FReadingSlowedLogged) {
                FReadingSlowedLogged = true;
                lanAdapterGlobalLog(FAdapterName +
                                    QStringLiteral(": sends more than %1 KB a second: reading slowed down")
                                        .arg(cLanAdapterReadBytesPerSecond / 1024));
            }
        }
        Adapter_ClientReadBytes(bytes);
    };
    FAdapter_Client->OnError = [this](TCustomSimpleSocket*, TSocketHandle, int ErrorCode, const QString& ErrorMsg) {
        Adapter_ClientError(ErrorCode, ErrorMsg);
    };
    // Sets the device's name as well, which the log and hint texts use, so it comes before
    // anything that may report.
    SetAdapterAddress(Address);
    // The default host goes straight to the client, because LoadINISettings uses the client's
    // present host as the fallback for a missing entry.
    FAdapter_Client->SetHost(cLanAdapterDefaultHost);
    FAdapter_Client->SetPort(quint16(cLanAdapterDefaultPort));
    FTimeCodePrerollTime = 0;
    FTimeCodeTolerancyTime = 500;
    FTimeCodeOffsetTime = 0;
    FFreeTimeCodePreOffset = 0;
    FFreeTimeCodeOffset = 0;
    FFreeTimeCodeMultiplicator = 0.0f;
    FFreeTimeCodeAbsorbabilityValue = 1;
    // Must stay last: it takes the values above as fallbacks, and an active device starts
    // connecting from within it, which needs the callbacks in place.
    LoadINISettings();
}

TQMX_LAN_Adapter_Device::~TQMX_LAN_Adapter_Device() {
    // Saved first, while the client still exists, since host and port are read from it.
    SaveINISettings();
    // No event reaches a half-destroyed device or its window.
    OnAdapter_ClientConnected = nullptr;
    OnAdapter_ClientDisconnected = nullptr;
    OnAdapter_ClientRead = nullptr;
    OnAdapter_ClientSend = nullptr;
    OnAdapter_ClientError = nullptr;
    OnAdapter_ClientHintOutput = nullptr;
    FAdapter_Client->OnConnected = nullptr;
    FAdapter_Client->OnDisconnected = nullptr;
    FAdapter_Client->OnRead = nullptr;
    FAdapter_Client->OnError = nullptr;
}

// Address 2 gives "ZEL_LAN_Adapter_Settings2". The manager's own section is the same name without
// a number, so the two don't collide.
QString TQMX_LAN_Adapter_Device::IniSection(uint32_t Address) {
    return cLanAdapterManagerSection + QString::number(Address);
}

// Switching on closes an open connection and starts a new one, even if the device was active
// already; switching off closes it.
void TQMX_LAN_Adapter_Device::SetActive(bool Value) {
    FActive = Value;
    if (Value)
        Initialize();
    else
        Reset();
}

bool TQMX_LAN_Adapter_Device::Connected() const { return FAdapter_Client->Connected(); }

// A failure to connect becomes a hint and doesn't reach the caller.
void TQMX_LAN_Adapter_Device::SetConnected(bool Value) {
    try {
        FAdapter_Client->SetConnected(Value);
    } catch (const std::exception& E) {
        HintOutput(QStringLiteral("Connect ERROR: ") + QString::fromLocal8Bit(E.what()));
    }
    // Connecting by hand makes the device active, as SendStr and Send refuse to work otherwise. If
    // the connection isn't up yet at this point, the flag stays as it was.
    if (FAdapter_Client->Connected()) FActive = true;
}

QString TQMX_LAN_Adapter_Device::AdapterHostIP() const { return FAdapter_Client->Host(); }

// The same host again, in any letter case, changes nothing and keeps the connection. A new one
// closes the socket first and then goes through Initialize, which connects only if the device is
// active.
void TQMX_LAN_Adapter_Device::SetAdapterHostIP(const QString& Value) {
    if (Value.compare(FAdapter_Client->Host(), Qt::CaseInsensitive) == 0) return;
    CloseSocket();
    try {
        FAdapter_Client->SetHost(Value);
    } catch (...) {
    }
    Initialize();
}

QString TQMX_LAN_Adapter_Device::AdapterPort() const { return QString::number(FAdapter_Client->Port()); }

// False means that the text is no valid port and the old port stays. An unchanged port returns
// true without a reconnect.
bool TQMX_LAN_Adapter_Device::SetAdapterPort(const QString& Value) {
    bool ok = false;
    const int port = Value.trimmed().toInt(&ok);
    // Checked as an int before the cast to 16 bits: 70000 would otherwise turn into port 4464
    // unnoticed.
    if (!ok || port < 1 || port > 65535) {
        HintOutput(QStringLiteral("Port \"") + Value + QStringLiteral("\" is no port number (1-65535), port ") +
                   AdapterPort() + QStringLiteral(" kept"));
        return false;
    }
    if (quint16(port) == FAdapter_Client->Port()) return true;
    CloseSocket();
    try {
        FAdapter_Client->SetPort(quint16(port));
    } catch (...) {
    }
    Initialize();
    return true;
}

void TQMX_LAN_Adapter_Device::SetAdapterAddress(uint32_t Value) {
    FAdapterAddress = Value;
    FAdapterName = QStringLiteral("Adapter[") + QString::number(Value) + QLatin1Char(']');
}

int TQMX_LAN_Adapter_Device::LastSocketErrorCode() const { return FAdapter_Client->LastSocketErrorCode(); }

// Reading and sending exclude each other: switching one on switches the other off. Switching one
// off leaves the other alone.
void TQMX_LAN_Adapter_Device::SetEnableTimeCodeReading(bool Value) {
    FEnableTimecodeReading = Value;
    if (Value) FEnableTimecodeSending = false;
}

void TQMX_LAN_Adapter_Device::SetEnableTimeCodeSending(bool Value) {
    FEnableTimecodeSending = Value;
    if (Value) FEnableTimecodeReading = false;
}

// Out-of-range values are pulled to the nearest bound, not refused: 700 becomes 500, -1 becomes 0.
void TQMX_LAN_Adapter_Device::SetTimeCodePrerollTime(int Value) { FTimeCodePrerollTime = std::clamp(Value, 0, 500); }
void TQMX_LAN_Adapter_Device::SetTimeCodeTolerancyTime(int Value) {
    FTimeCodeTolerancyTime = std::clamp(Value, 100, 5000);
}
void TQMX_LAN_Adapter_Device::SetTimeCodeOffsetTime(int Value) { FTimeCodeOffsetTime = std::clamp(Value, -5000, 5000); }
void TQMX_LAN_Adapter_Device::SetTimeCodeSendOffsetTime(int Value) {
    FTimeCodeSendOffsetTime = std::clamp(Value, -5000, 5000);
}

// Also used to drop a connection from inside the handling of a line. Emptying FPartialLine tells
// the loop in Adapter_ClientReadBytes to stop, and keeps the rest of an old line from running into
// the first line of the next connection.
void TQMX_LAN_Adapter_Device::CloseSocket() {
    try {
        FAdapter_Client->SetConnected(false);
    } catch (...) {
    }
    FPartialLine.clear();
    FGreetingPending = false;
}

// Closes the connection in any case, so an inactive device ends up closed. As the connect
// completes later, false doesn't mean that it failed.
bool TQMX_LAN_Adapter_Device::Initialize() {
    CloseSocket();
    FAdapter_Client->SetTCPNoDelay(true);
    FAdapter_Client->SetSendBufferSize(256);
    if (!FActive) return false;
    // The connect completes in the event loop; the adapter's greeting is
    // then the first line it sends (checked in DispatchLine).
    try {
        FAdapter_Client->SetConnected(true);
    } catch (const std::exception& E) {
        HintOutput(QStringLiteral("Connect ERROR: ") + QString::fromLocal8Bit(E.what()));
    }
    return FAdapter_Client->Connected();
}

void TQMX_LAN_Adapter_Device::Reset() { CloseSocket(); }

// True only if the client took all bytes. A partial send returns false and isn't reported to
// OnAdapter_ClientSend.
bool TQMX_LAN_Adapter_Device::SendStr(const QByteArray& Data) {
    if (!FActive || !FAdapter_Client->Connected()) return false;
    const int sent = FAdapter_Client->Send(Data.constData(), int(Data.size()));
    if (sent != int(Data.size())) return false;
    if (OnAdapter_ClientSend) OnAdapter_ClientSend(this, AnsiToString(Data));
    return true;
}

// Unlike SendStr, this returns the client's result as it is, and 0 when the device is inactive,
// not connected or given nothing to send.
int TQMX_LAN_Adapter_Device::Send(const char* Buffer, int BufLength) {
    if (!FActive || !FAdapter_Client->Connected() || !Buffer || BufLength <= 0) return 0;
    const int result = FAdapter_Client->Send(Buffer, BufLength);
    if (OnAdapter_ClientSend) {
        const QByteArray bytes(Buffer, BufLength);
        // The event gets the text up to the first zero byte only, since the buffer may hold binary
        // data; the bytes sent are not shortened.
        const qsizetype zero = bytes.indexOf('\0');
        OnAdapter_ClientSend(this, AnsiToString(zero >= 0 ? bytes.left(zero) : bytes));
    }
    return result;
}

qsizetype TQMX_LAN_Adapter_Device::PendingSendBytes() const { return FAdapter_Client->PendingSendBytes(); }

bool TQMX_LAN_Adapter_Device::IsSystemInput(const QString& Data) {
    return Data.compare(QStringLiteral("Data_IO_Socket\n"), Qt::CaseInsensitive) == 0;
}

// Without a handler the hint is dropped.
void TQMX_LAN_Adapter_Device::HintOutput(const QString& HintMsg) {
    if (OnAdapter_ClientHintOutput) OnAdapter_ClientHintOutput(this, FAdapterName + QStringLiteral(": ") + HintMsg);
}

// FConnectionCheckedTime holds the keep-alive's state: 0 means that no answer is awaited, any
// other value is the time by which the answer must be there. Times are in milliseconds.
void TQMX_LAN_Adapter_Device::IdleAction(int64_t IdleTime) {
    // Kept because the socket events and the line handling set their waiting times without getting
    // an idle time of their own. It is stored even for an inactive device.
    FLastIdleTime = IdleTime;
    if (!FActive || !FIdleActionAllowed) return;
    try {
        if (FAdapter_Client->Connected()) {
            if (FConnectionCheckedTime == 0 && IdleTime >= FNextCheckConnectionTime) {
                // A ping sent at 20000 must be answered by 25000, and the next one isn't sent
                // before 30000.
                if (SendStr(QByteArrayLiteral("ZEL_LAN_Adapter:OK?\n"))) {
                    HintOutput(QStringLiteral("Sended Ping OK"));
                    FNextCheckConnectionTime = IdleTime + 10000;
                    FConnectionCheckedTime = IdleTime + 5000;
                } else {
                    HintOutput(
                        QStringLiteral("Sended Ping ERROR: Connection seems broken^^ -> Disconnecting (waiting "
                                       "for 5s before reconnecting)..."));
                    // After a failed send the wait is 5 seconds. CloseSocket doesn't touch the
                    // waiting times, so they are set here, and the awaited answer is cleared so
                    // that it can't time out on the next connection.
                    CloseSocket();
                    FConnectionCheckedTime = 0;
                    FNextCheckConnectionTime = IdleTime + 5000;
                    // Forgetting the last input lets the same line count again after the
                    // reconnect.
                    FLastProcessedInputString.clear();
                }
            } else if (FConnectionCheckedTime != 0 && IdleTime >= FConnectionCheckedTime &&
                       !KeepAliveAnsweredByUnreadBytes()) {
                HintOutput(
                    QStringLiteral("Connection timeout -> Disconnecting (waiting for 10s before reconnecting)..."));
                // Keeps the time-code part below from running until Adapter_ClientConnected clears
                // the flag.
                FDisconnectedCausedByTimeout = true;
                CloseSocket();
                FConnectionCheckedTime = 0;
                FNextCheckConnectionTime = IdleTime + 10000;
                FLastProcessedInputString.clear();
            }
            // Asked again, because the branches above may have closed the connection in this same
            // pass.
            if (FAdapter_Client->Connected() && !FDisconnectedCausedByTimeout) {
                // The request goes out once per connection, as the flag is reset on connecting.
                // Time codes themselves are sent from the next pass on.
                if (!FTimeCodeSendedRequestTimecodeAction && (FEnableTimecodeReading || FEnableTimecodeSending)) {
                    FTimeCodeSendedRequestTimecodeAction = true;
                    SendStr(QByteArrayLiteral("MIDI:mtc_enable\n"));
                } else {
                    // Sent once after both directions have been switched off; the cleared flag
                    // allows a new request later.
                    if (FTimeCodeSendedRequestTimecodeAction && !FEnableTimecodeReading && !FEnableTimecodeSending) {
                        FTimeCodeSendedRequestTimecodeAction = false;
                        SendStr(QByteArrayLiteral("MIDI:mtc_disable\n"));
                    }
                    TGlobalMediaManager* media = GlobalMediaManager;
                    if (FEnableTimecodeSending && media && IdleTime >= FNextSendTimeCodeTime) {
                        const int64_t play = media->PlayPosition();
                        if (media->Status() == msPlaying) {
                            // While playing, time codes go out at most every 100 ms, however often
                            // the idle pass runs.
                            FNextSendTimeCodeTime = IdleTime + 100;
                            // The offset is scaled by 10000 to the units of the play position: 40
                            // becomes 400000. If the result lies before the start, nothing is sent
                            // for this pass.
                            const int64_t p = play + int64_t(FTimeCodeSendOffsetTime) * 10000;
                            if (p >= 0)
                                SendStr(StringToAnsi(QStringLiteral("MIDI:mtc=") +
                                                     media->PositionToTimeStrInFormat(p, 1) + cLanAdapterLF));
                        } else if (FEnableTimecodeSendingFullMessage && play != FTimecodeSendingLastPlayposition) {
                            // While not playing, a position goes out only when it differs from the
                            // last one sent this way, so a standing position isn't repeated.
                            FNextSendTimeCodeTime = IdleTime + 1;
                            FTimecodeSendingLastPlayposition = play;
                            // Here a position before the start is raised to 0, unlike during
                            // playback, so that a jump near the start is still sent.
                            const int64_t p = std::max<int64_t>(0, play + int64_t(FTimeCodeSendOffsetTime) * 10000);
                            SendStr(StringToAnsi(QStringLiteral("MIDI:mtc-mmc=") +
                                                 media->PositionToTimeStrInFormat(p, 1) + cLanAdapterLF));
                        }
                    }
                }
            }
        } else if (IdleTime >= FNextCheckConnectionTime) {
            HintOutput(QStringLiteral("Connecting..."));
            FConnectionCheckedTime = 0;
            // The next attempt waits at least 500 ms. It is set before SetConnected, so a failing
            // attempt is spaced in the same way.
            FNextCheckConnectionTime = IdleTime + 500;
            SetConnected(true);
        }
        // ProcessReceivedLine moves this time on with each line. Once 500 ms have passed without
        // one, the last input is forgotten and the same line can trigger again.
        if (FNextTime_ResetLastInputString > 0 && IdleTime >= FNextTime_ResetLastInputString) {
            FNextTime_ResetLastInputString = 0;
            FLastProcessedInputString.clear();
        }
    } catch (...) {
        HintOutput(QStringLiteral("TQMX_LAN_Adapter_Device.IdleAction exception: ") +
                   ExceptionText(std::current_exception()));
    }
}

bool TQMX_LAN_Adapter_Device::KeepAliveAnsweredByUnreadBytes() {
    // A program that was busy for longer than the answer may take runs this
    // pass before the socket's read notification: the answer may be waiting
    // unread. What has arrived is handled first, so only silence drops the
    // connection.
    FAdapter_Client->WMSocketNotify(FAdapter_Client->Socket(), ZEL_FD_READ, 0);
    // True keeps the connection from being treated as timed out: either the read just cleared the
    // awaited answer, or the connection was closed while its lines were handled, and there is
    // nothing left to drop.
    return FConnectionCheckedTime == 0 || !FAdapter_Client->Connected();
}

// All state that belongs to one connection starts afresh here, so that the time-code request is
// sent again and the first line is taken as the greeting.
void TQMX_LAN_Adapter_Device::Adapter_ClientConnected() {
    FReadingSlowedLogged = false;
    FTimeCodeSendedRequestTimecodeAction = false;
    FDisconnectedCausedByTimeout = false;
    FPartialLine.clear();
    FGreetingPending = true;
    if (OnAdapter_ClientConnected) OnAdapter_ClientConnected(this);
}

void TQMX_LAN_Adapter_Device::Adapter_ClientDisconnected() {
    FPartialLine.clear();
    FGreetingPending = false;
    if (OnAdapter_ClientDisconnected) OnAdapter_ClientDisconnected(this);
}

// Uses the time of the last idle pass as the base for the 10 second wait, as the event brings
// none.
void TQMX_LAN_Adapter_Device::Adapter_ClientError(int ErrorCode, const QString& ErrorMsg) {
    HintOutput(QStringLiteral("Connection ERROR -> Disconnecting (waiting for 10s before reconnecting)..."));
    CloseSocket();
    FConnectionCheckedTime = 0;
    FNextCheckConnectionTime = FLastIdleTime + 10000;
    FLastProcessedInputString.clear();
    if (OnAdapter_ClientError) OnAdapter_ClientError(this, ErrorCode, ErrorMsg);
}

// Both CR and LF end a line, and empty lines are skipped, so CR LF counts once. From "ab\ncd" the
// line "ab" is dispatched and "cd" waits for more bytes.
void TQMX_LAN_Adapter_Device::Adapter_ClientReadBytes(const QByteArray& Bytes) {
    if (ApplicationFormClosed.load() || Bytes.isEmpty()) return;
    // A line may arrive in several reads: what follows the last line end
    // waits for the rest of its line.
    FPartialLine += Bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < FPartialLine.size(); ++i) {
        const char c = FPartialLine.at(i);
        if (c != '\n' && c != '\r') continue;
        // A copy, so the line stays intact when its handling closes the connection and empties
        // FPartialLine.
        const QByteArray line = FPartialLine.mid(start, i - start);
        start = i + 1;
        if (!line.isEmpty()) DispatchLine(line);
        // The line's handling may have closed the connection.
        if (FPartialLine.isEmpty()) return;
    }
    FPartialLine.remove(0, start);
    // Checked after the complete lines have been taken out, so only an unfinished line counts.
    // Without this bound, a sender that never ends a line would let the buffer grow on and on.
    if (FPartialLine.size() >= cLanAdapterMaxLineBytes) {
        const QString text = FAdapterName + QStringLiteral(": ") + QString::number(FPartialLine.size()) +
                             QStringLiteral(" bytes received without a line end, dropped");
        FPartialLine.clear();
        lanAdapterGlobalLog(text);
        HintOutput(QStringLiteral("Received text without a line end dropped (too long)"));
    }
}

void TQMX_LAN_Adapter_Device::DispatchLine(const QByteArray& Bytes) {
    // The line end was cut off by the caller and is put back as a single LF, because the
    // comparisons further on, such as IsSystemInput, expect it.
    const QString line = AnsiToString(Bytes) + cLanAdapterLF;
    if (FGreetingPending) {
        // Cleared before the check, so that only the first line of a connection is taken as a
        // greeting.
        FGreetingPending = false;
        if (Bytes + '\n' != AdapterGreeting) {
            // Not an adapter: the idle pass connects again later.
            CloseSocket();
            return;
        }
        // The greeting is shown, not matched against the inputs.
        if (OnAdapter_ClientRead) OnAdapter_ClientRead(this, line);
        return;
    }
    // The read event gets just the lines that ProcessReceivedLine didn't report as handled.
    if (!ProcessReceivedLine(line) && OnAdapter_ClientRead) OnAdapter_ClientRead(this, line);
}

// Only the exact value 0 clears the collected input: "Digital_Input_Port3=0" does,
// "Digital_Input_Port3=10" doesn't. A released port thus ends a combination of inputs.
void TQMX_LAN_Adapter_Device::ResetInputOnZeroValue(const QString& Line) {
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    const qsizetype lf = Line.indexOf(cLanAdapterLF);
    if (eq < 0 || lf < 0 || eq > lf) return;
    if (Line.mid(eq + 1, lf - eq - 1).compare(QStringLiteral("0"), Qt::CaseInsensitive) == 0)
        FCurrentInputString.clear();
}

// Returns true if the line is dealt with and needn't go to the read event. The branches are tried
// from top to bottom, and a line takes the first that fits.
bool TQMX_LAN_Adapter_Device::ProcessReceivedLine(const QString& Line) {
    bool handled = false;
    // Empties the collected input first, so the line is matched on its own. A line equal to the
    // last processed input isn't matched again until that one is forgotten.
    auto matchInput = [this, &Line] {
        FCurrentInputString.clear();
        return FAssigned_InputsPreset && !FEditing &&
               Line.compare(FLastProcessedInputString, Qt::CaseInsensitive) != 0 &&
               FAssigned_InputsPreset->ProcessInputData(this, Line);
    };
    if (IsSystemInput(Line)) {
        handled = true;
    } else if (Line.startsWith(QStringLiteral("Tarvix:OK?\n"))) {
        // The adapter's own ping is answered at once. If the answer can't be sent, the line counts
        // as not handled.
        handled = SendStr(QByteArrayLiteral("Tarvix:OK\n"));
    } else if (Line.startsWith(QStringLiteral("ZEL_LAN_Adapter:OK"))) {
        // This answer to our ping ends the waiting; without it IdleAction would drop the
        // connection.
        FConnectionCheckedTime = 0;
        handled = true;
    } else if (Line.startsWith(QStringLiteral("Digital_Input_Port"))) {
        // FCurrentInputString isn't emptied first, unlike in matchInput, so the lines of several
        // ports add up. Port 1 and then port 2 can match a preset input that holds both lines in
        // this order.
        if (FAssigned_InputsPreset && !FEditing) FAssigned_InputsPreset->ProcessInputData(this, Line);
        ResetInputOnZeroValue(Line);
    } else if (Line.startsWith(QStringLiteral("IR_DevA:input="))) {
        matchInput();
    } else if (Line.startsWith(QStringLiteral("DMX512:ScanChannel")) || Line.startsWith(QStringLiteral("MIDI:")) ||
               Line.startsWith(QStringLiteral("RS232_Dev")) || Line.startsWith(QStringLiteral("Scheduler:TimeEvent"))) {
        // The result isn't passed on, so the line also reaches the read event, even when it ran a
        // command.
        matchInput();
        ResetInputOnZeroValue(Line);
    } else {
        // Any other line is outside input too: it runs a command only when
        // the inputs preset maps it to one, never as a command itself.
        handled = matchInput();
        if (!handled) {
            FCurrentInputString.clear();
            // The text may come back empty, in which case nothing is logged. Line breaks are
            // removed first, so that one received line stays one log line.
            const QString text = FLineLog.Line(
                FAdapterName, FAdapterName + QStringLiteral(": line is no input of the inputs preset, nothing run: ") +
                                  TZELNetPeerLogLimit::Quoted(lanAdapterWithoutLineBreaks(Line)));
            if (!text.isEmpty()) lanAdapterGlobalLog(text);
        }
    }
    FNextTime_ResetLastInputString = FLastIdleTime + 500;
    return handled;
}

// An empty name always goes on, which DeleteInputPreset uses to give its devices a new preset; an
// unchanged name stops here.
void TQMX_LAN_Adapter_Device::SetInputPresetName(const QString& Value) {
    if (!Value.isEmpty() && Value.compare(FInputPresetName, Qt::CaseInsensitive) == 0) return;
    if (!FAssigned_LAN_Adapter_Manager) return;
    // The present preset is passed along, so a preset that has to be created under the new name
    // starts with a copy of its inputs.
    FAssigned_InputsPreset = FAssigned_LAN_Adapter_Manager->FindOrAddInputPreset(Value, FAssigned_InputsPreset);
    // The name is taken back from the preset, since an empty one was replaced by the placeholder
    // name.
    FInputPresetName = FAssigned_InputsPreset ? FAssigned_InputsPreset->PresetName() : QString();
    if (OnInputPresetNameChanged) OnInputPresetNameChanged(this);
}

// Host, port and active state go through their setters, because these act on the connection. Host
// and port come first, so that activating connects to the stored destination.
void TQMX_LAN_Adapter_Device::LoadINISettings() {
    const QString s = IniSection(FAddress);
    SetAdapterHostIP(GlobalIni_ReadString(s, QStringLiteral("AdapterHostIP"), AdapterHostIP()));
    SetAdapterPort(GlobalIni_ReadString(s, QStringLiteral("AdapterPort"), QString::number(cLanAdapterDefaultPort)));
    SetActive(GlobalIni_ReadBool(s, QStringLiteral("Active"), FActive));
    FEnableTimecodeReading = GlobalIni_ReadBool(s, QStringLiteral("EnableTimecodeReading"), FEnableTimecodeReading);
    FEnableTimecodeSending = GlobalIni_ReadBool(s, QStringLiteral("EnableTimecodeSending"), FEnableTimecodeSending);
    FEnableTimecodeSendingFullMessage =
        GlobalIni_ReadBool(s, QStringLiteral("EnableTimecodeSendingFullMessage"), FEnableTimecodeSendingFullMessage);
    FTimeCodePrerollTime = GlobalIni_ReadInteger(s, QStringLiteral("TimeCodePrerollTime"), FTimeCodePrerollTime);
    FTimeCodeTolerancyTime = GlobalIni_ReadInteger(s, QStringLiteral("TimeCodeTolerancyTime"), FTimeCodeTolerancyTime);
    FTimeCodeOffsetTime = GlobalIni_ReadInteger(s, QStringLiteral("TimeCodeOffsetTime"), FTimeCodeOffsetTime);
    FTimeCodeSendOffsetTime =
        GlobalIni_ReadInteger(s, QStringLiteral("TimeCodeSendOffsetTime"), FTimeCodeSendOffsetTime);
    FEnableFreeTimeCodeReading =
        GlobalIni_ReadBool(s, QStringLiteral("EnableFreeTimecodeReading"), FEnableFreeTimeCodeReading);
    FFreeTimeCodeBaseString =
        GlobalIni_ReadString(s, QStringLiteral("FreeTimeCodeBaseString"), FFreeTimeCodeBaseString);
    FFreeTimeCodeFormatString =
        GlobalIni_ReadString(s, QStringLiteral("FreeTimeCodeFormatString"), FFreeTimeCodeFormatString);
    FFreeTimecode_PreOffset_Hexadecimal = GlobalIni_ReadBool(s, QStringLiteral("FreeTimecode_PreOffset_Hexadecimal"),
                                                             FFreeTimecode_PreOffset_Hexadecimal);
    // Read from text, because these values have 64 bits; SaveINISettings writes them as decimal
    // text.
    FFreeTimeCodePreOffset = lanAdapterReadInt64(s, QStringLiteral("FreeTimeCodePreOffset"), FFreeTimeCodePreOffset);
    FFreeTimeCodeOffset = lanAdapterReadInt64(s, QStringLiteral("FreeTimeCodeOffset"), FFreeTimeCodeOffset);
    FFreeTimeCodeMultiplicator =
        float(GlobalIni_ReadFloat(s, QStringLiteral("FreeTimeCodeMultiplicator"), FFreeTimeCodeMultiplicator));
    FFreeTimeCodeAbsorbabilityValue =
        GlobalIni_ReadInteger(s, QStringLiteral("FreeTimeCodeAbsorbabilityValue"), FFreeTimeCodeAbsorbabilityValue);
    // Assigning the preset can create it or load preset files through the manager.
    SetInputPresetName(GlobalIni_ReadString(s, QStringLiteral("InputPresetName"), FInputPresetName));
}

// The keys must match those in LoadINISettings. The address and the name are written but not read
// back there, as both follow from the constructor's address.
void TQMX_LAN_Adapter_Device::SaveINISettings() {
    const QString s = IniSection(FAddress);
    GlobalIni_WriteInteger(s, QStringLiteral("AdapterAddress"), int32_t(FAdapterAddress));
    GlobalIni_WriteString(s, QStringLiteral("AdapterName"), FAdapterName);
    GlobalIni_WriteString(s, QStringLiteral("AdapterHostIP"), AdapterHostIP());
    GlobalIni_WriteString(s, QStringLiteral("AdapterPort"), AdapterPort());
    GlobalIni_WriteBool(s, QStringLiteral("Active"), FActive);
    GlobalIni_WriteBool(s, QStringLiteral("EnableTimecodeReading"), FEnableTimecodeReading);
    GlobalIni_WriteBool(s, QStringLiteral("EnableTimecodeSending"), FEnableTimecodeSending);
    GlobalIni_WriteBool(s, QStringLiteral("EnableTimecodeSendingFullMessage"), FEnableTimecodeSendingFullMessage);
    GlobalIni_WriteInteger(s, QStringLiteral("TimeCodePrerollTime"), FTimeCodePrerollTime);
    GlobalIni_WriteInteger(s, QStringLiteral("TimeCodeTolerancyTime"), FTimeCodeTolerancyTime);
    GlobalIni_WriteInteger(s, QStringLiteral("TimeCodeOffsetTime"), FTimeCodeOffsetTime);
    GlobalIni_WriteInteger(s, QStringLiteral("TimeCodeSendOffsetTime"), FTimeCodeSendOffsetTime);
    GlobalIni_WriteBool(s, QStringLiteral("EnableFreeTimecodeReading"), FEnableFreeTimeCodeReading);
    GlobalIni_WriteString(s, QStringLiteral("FreeTimeCodeBaseString"), FFreeTimeCodeBaseString);
    GlobalIni_WriteString(s, QStringLiteral("FreeTimeCodeFormatString"), FFreeTimeCodeFormatString);
    GlobalIni_WriteBool(s, QStringLiteral("FreeTimecode_PreOffset_Hexadecimal"), FFreeTimecode_PreOffset_Hexadecimal);
    GlobalIni_WriteString(s, QStringLiteral("FreeTimeCodePreOffset"), QString::number(FFreeTimeCodePreOffset));
    GlobalIni_WriteString(s, QStringLiteral("FreeTimeCodeOffset"), QString::number(FFreeTimeCodeOffset));
    GlobalIni_WriteFloat(s, QStringLiteral("FreeTimeCodeMultiplicator"), FFreeTimeCodeMultiplicator);
    GlobalIni_WriteInteger(s, QStringLiteral("FreeTimeCodeAbsorbabilityValue"), FFreeTimeCodeAbsorbabilityValue);
    GlobalIni_WriteString(s, QStringLiteral("InputPresetName"), FInputPresetName);
}

// ===========================================================================
// Inputs preset
// ===========================================================================

TQMX_LAN_Adapter_InputsPreset::TQMX_LAN_Adapter_InputsPreset(TQMX_LAN_Adapter_Manager* Manager,
                                                             const QString& aPresetName)
    : FManager(Manager) {
    SetPresetName(aPresetName);
}

TQMX_LAN_Adapter_InputsPreset::~TQMX_LAN_Adapter_InputsPreset() {
    // A preset deleted by the user must not write its file again when it is freed.
    if (!FDeleted) SaveToFile();
}

// An empty name becomes the placeholder, so a preset always has a name. Devices that use this
// preset take over the new name, which keeps their saved setting pointing to it.
void TQMX_LAN_Adapter_InputsPreset::SetPresetName(const QString& Value) {
    FPresetName = Value.isEmpty() ? cLanAdapterUnnamedPreset : Value;
    if (!FManager) return;
    for (int i = 0; i < FManager->AdaptersCount(); ++i) {
        TQMX_LAN_Adapter_Device* a = FManager->Adapter(i);
        // The device can be null here: AddAdapter holds an empty slot while a device is being
        // constructed, and that device's settings may get as far as this call.
        if (a && a->FAssigned_InputsPreset == this &&
            a->FInputPresetName.compare(FPresetName, Qt::CaseInsensitive) != 0)
            a->FInputPresetName = FPresetName;
    }
}

// Copies the inputs only; the name stays. A null preset changes nothing.
void TQMX_LAN_Adapter_InputsPreset::LoadFromPreset(const TQMX_LAN_Adapter_InputsPreset* aPreset) {
    if (aPreset) CopyInputsFrom(*aPreset);
}

QString TQMX_LAN_Adapter_InputsPreset::PresetFileName(const QString& PresetName) {
    return PresetFileNameIn(Path_Presets_LANAdapter, LANAdapterInputPresetFileType.Ending, PresetName);
}

void TQMX_LAN_Adapter_InputsPreset::LoadFromFile(const QString& FileName) {
    ReadInputsFile(PresetFileName(FileName.isEmpty() ? FPresetName : FileName));
}

// A given file name first renames the preset: "Stage.v2.ext" makes it "Stage.v2". The file then
// goes to the presets folder under that name, not to the path in the argument. Without a presets
// folder nothing is written.
bool TQMX_LAN_Adapter_InputsPreset::SaveToFile(const QString& FileName) {
    if (!FileName.isEmpty()) SetPresetName(QFileInfo(FileName).completeBaseName());
    if (Path_Presets_LANAdapter.isEmpty()) return false;
    return WriteInputsFile(PresetFileName(FPresetName));
}

// Tries the collected text as a time code first, then compares the inputs with both the collected
// text and this line alone. The first matching input wins and ends the search.
bool TQMX_LAN_Adapter_InputsPreset::ProcessInputData(TQMX_LAN_Adapter_Device* Device, const QString& Data) {
    if (!ZEL_RemoteCommands_Manager || !Device) return false;
    if (Data.isEmpty()) {
        Device->FCurrentInputString.clear();
        return false;
    }
    const QString d = lanAdapterWithoutLineBreaks(Data);
    Device->FCurrentInputString += Data;
    // Line breaks are stripped on both sides, so an input of several lines compares as one text.
    // The copy is made before the time-code step, which may empty the collected text.
    const QString c = lanAdapterWithoutLineBreaks(Device->FCurrentInputString);
    bool r = ProcessTimeCodeInput(Device, Device->FCurrentInputString);
    if (r) return true;
    for (const auto& input : FInputs) {
        const QString s = lanAdapterWithoutLineBreaks(input->InputString());
        // An input string of one character or none is skipped, so an input without a text never
        // matches.
        if (s.size() <= 1 || (s.compare(c, Qt::CaseInsensitive) != 0 && s.compare(d, Qt::CaseInsensitive) != 0))
            continue;
        bool repeatable = false;
        // A preset's output answers outside input: it runs as a network command.
        ZEL_RemoteCommands_Manager->ExecuteCommand(input->OutputCommand(), &repeatable, false, true,
                                                   TRemoteCommandSource::Network);
        // A command that isn't repeatable is remembered, and ProcessReceivedLine then ignores the
        // same line for the time being. For a repeatable one the memory is emptied, so each repeat
        // runs it again.
        Device->FLastProcessedInputString = repeatable ? QString() : Device->FCurrentInputString;
        Device->FCurrentInputString.clear();
        return true;
    }
    return false;
}

// S is the device's collected text, and an MTC line empties it. An exception counts as no time
// code, so the line can still match an input.
bool TQMX_LAN_Adapter_InputsPreset::ProcessTimeCodeInput(TQMX_LAN_Adapter_Device* Device, QString& S) {
    try {
        TGlobalMediaManager* media = GlobalMediaManager;
        const QString& base = Device->FFreeTimeCodeBaseString;
        // Free time code comes before MTC: once the base text is found, this branch returns in
        // each case and the markers below aren't looked at.
        if (Device->FEnableFreeTimeCodeReading && !base.isEmpty() && S.contains(base) && S.contains(cLanAdapterLF)) {
            const QString t = S.mid(S.indexOf(base) + base.size(), 100);
            QString kept;
            const QString& format = Device->FFreeTimeCodeFormatString;
            if (format.isEmpty()) {
                kept = t;
            } else {
                // The format works as a mask: characters below an H are kept, the others are
                // dropped. With format "xxHHHH" the text "T=01F4" gives "01F4".
                for (qsizetype i = 0; i < format.size() && i < t.size(); ++i)
                    if (format.at(i) == QLatin1Char('H')) kept += t.at(i);
            }
            bool ok = false;
            // The kept digits are read as hexadecimal, so "01F4" is 500. Text that doesn't convert
            // is no time code.
            const qlonglong value = kept.toLongLong(&ok, 16);
            if (!ok || kept.isEmpty()) return false;
            Device->FFreeTimeCodeIncomingTimePosition = value;
            return media && media->ProcessFreeTimeCode(value, Device, false);
        }
        auto mtc = [&](const QString& Marker, bool SetPositionOnly) {
            bool result = false;
            // A time code counts only if reading is on for this device and the manager lets this
            // address deliver it; otherwise only the info text changes.
            if (Device->FEnableTimecodeReading && Device->FAssigned_LAN_Adapter_Manager &&
                Device->FAssigned_LAN_Adapter_Manager->TimeCodeAllowedForAddress(int(Device->FAddress))) {
                QString t = S.mid(S.indexOf(Marker) + Marker.size(), 100);
                t.replace(QLatin1Char('\r'), QLatin1Char(' '));
                t.replace(QLatin1Char('\n'), QLatin1Char(' '));
                if (media) {
                    const int64_t position = media->TimeStrToPosition(t, true, false);
                    result = media->ProcessTimeCode(position, Device, SetPositionOnly);
                }
            } else {
                Device->FTimeCodeInfoStr = QStringLiteral("timecode ignored...");
            }
            // Emptied even when the time code was ignored, so that a stream of them doesn't pile
            // up in the collected text.
            S.clear();
            return result;
        };
        // The two markers can't be confused, as ":mtc=" isn't part of ":mtc-mmc=". The second one
        // passes true for SetPositionOnly.
        if (S.contains(QStringLiteral(":mtc=")) && S.contains(cLanAdapterLF))
            return mtc(QStringLiteral(":mtc="), false);
        if (S.contains(QStringLiteral(":mtc-mmc=")) && S.contains(cLanAdapterLF))
            return mtc(QStringLiteral(":mtc-mmc="), true);
        Device->FTimeCodeInfoStr = QStringLiteral("no timecode...");
        return false;
    } catch (...) {
        return false;
    }
}

// ===========================================================================
// Manager
// ===========================================================================

TQMX_LAN_Adapter_Manager::TQMX_LAN_Adapter_Manager() { LoadINISettings(); }

TQMX_LAN_Adapter_Manager::~TQMX_LAN_Adapter_Manager() {
    // The count must be saved before the adapters are removed, or 0 would be stored. Devices then
    // go before presets, because they point to them.
    SaveINISettings();
    while (!FAdapters.empty()) FAdapters.pop_back();
    while (!FInputPresets.empty()) FInputPresets.pop_back();
}

void TQMX_LAN_Adapter_Manager::LoadINISettings() {
    SetAdaptersCount(GlobalIni_ReadInteger(cLanAdapterManagerSection, QStringLiteral("AdapterCount"), 1));
}

void TQMX_LAN_Adapter_Manager::SaveINISettings() {
    GlobalIni_WriteInteger(cLanAdapterManagerSection, QStringLiteral("AdapterCount"), AdaptersCount());
}

// Returns null for an index out of range, and also for a slot whose device is still being
// constructed.
TQMX_LAN_Adapter_Device* TQMX_LAN_Adapter_Manager::Adapter(int Index) const {
    return Index >= 0 && Index < AdaptersCount() ? FAdapters[size_t(Index)].get() : nullptr;
}

// At least one adapter remains: 0 or a negative count becomes 1. Adapters are added and removed at
// the end only, so the remaining ones keep their index and address.
void TQMX_LAN_Adapter_Manager::SetAdaptersCount(int Value) {
    if (Value <= 0) Value = 1;
    while (AdaptersCount() > Value) RemoveAdapter();
    while (AdaptersCount() < Value) AddAdapter();
}

TQMX_LAN_Adapter_Device* TQMX_LAN_Adapter_Manager::AddAdapter() {
    // Registered first, so its settings (which assign its preset) see it.
    FAdapters.push_back(nullptr);
    try {
        // The new slot already counts, so the address equals the index: the third device gets
        // address 2, and with it its own settings section.
        FAdapters.back() = std::make_unique<TQMX_LAN_Adapter_Device>(uint32_t(FAdapters.size() - 1), this);
    } catch (...) {
        // Takes the empty slot out again, as IdleAction calls each entry without a null check.
        FAdapters.pop_back();
        throw;
    }
    return FAdapters.back().get();
}

// The device saves its settings as it goes, so an adapter added later at the same address finds
// them again.
bool TQMX_LAN_Adapter_Manager::RemoveAdapter() {
    if (FAdapters.empty()) return false;
    FAdapters.pop_back();
    return true;
}

TQMX_LAN_Adapter_InputsPreset* TQMX_LAN_Adapter_Manager::InputPreset(int Index) const {
    return Index >= 0 && Index < InputPresetsCount() ? FInputPresets[size_t(Index)].get() : nullptr;
}

// The returned pointer stays valid when the list grows, because the list holds owning pointers and
// not the presets themselves.
TQMX_LAN_Adapter_InputsPreset* TQMX_LAN_Adapter_Manager::AddInputPreset() {
    FInputPresets.push_back(std::make_unique<TQMX_LAN_Adapter_InputsPreset>(this, cLanAdapterUnnamedPreset));
    return FInputPresets.back().get();
}

bool TQMX_LAN_Adapter_Manager::RemoveLastInputPreset() {
    if (FInputPresets.empty()) return false;
    // The devices that use the last preset let go of it before it is freed, since their pointers
    // don't own it.
    TQMX_LAN_Adapter_InputsPreset* last = FInputPresets.back().get();
    for (const auto& a : FAdapters)
        if (a && a->FAssigned_InputsPreset == last) a->FAssigned_InputsPreset = nullptr;
    FInputPresets.pop_back();
    return true;
}

// Looks in memory first, then loads the preset files, and creates a preset only when both fail, so
// apart from an exception the result is never null. Names compare without regard to letter case.
TQMX_LAN_Adapter_InputsPreset* TQMX_LAN_Adapter_Manager::FindOrAddInputPreset(
    const QString& PresetName, const TQMX_LAN_Adapter_InputsPreset* OnNewPresetLoadFromThisPreset) {
    const QString name = PresetName.isEmpty() ? cLanAdapterUnnamedPreset : PresetName;
    auto find = [this](const QString& Name) -> TQMX_LAN_Adapter_InputsPreset* {
        for (const auto& p : FInputPresets)
            if (p->PresetName().compare(Name, Qt::CaseInsensitive) == 0) return p.get();
        return nullptr;
    };
    if (auto* p = find(name)) return p;
    const QString ending = LANAdapterInputPresetFileType.Ending;
    if (!Path_Presets_LANAdapter.isEmpty()) {
        // Loads each preset file that isn't in memory yet, not just the wanted one, so one miss
        // fills the list. Names already present are skipped, which keeps unsaved changes of loaded
        // presets.
        const QStringList files =
            QDir(Path_Presets_LANAdapter).entryList({QStringLiteral("*") + ending}, QDir::Files, QDir::Name);
        for (const QString& f : files) {
            const QString presetName = f.left(f.size() - ending.size());
            if (presetName.isEmpty() || find(presetName)) continue;
            TQMX_LAN_Adapter_InputsPreset* p = AddInputPreset();
            p->SetPresetName(presetName);
            p->LoadFromFile();
        }
    }
    if (auto* p = find(name)) return p;
    TQMX_LAN_Adapter_InputsPreset* p = AddInputPreset();
    p->SetPresetName(name);
    // A new preset takes its inputs from the given one if there is one; only without it does it
    // try a file of its own name.
    if (OnNewPresetLoadFromThisPreset)
        p->LoadFromPreset(OnNewPresetLoadFromThisPreset);
    else
        p->LoadFromFile();
    return p;
}

// Returns true only if the preset was removed. An unknown name, a refused question or a preset
// used by several adapters gives false.
bool TQMX_LAN_Adapter_Manager::DeleteInputPreset(const QString& PresetName) {
    for (size_t i = 0; i < FInputPresets.size(); ++i) {
        TQMX_LAN_Adapter_InputsPreset* preset = FInputPresets[i].get();
        if (preset->PresetName().compare(PresetName, Qt::CaseInsensitive) != 0) continue;
        // The fallback answer is No, so nothing is deleted when no message box is available.
        const int answer = CallOr(WindowLayerServices().MessageBox, int(mrNo),
                                  QStringLiteral("Really delete Input-Preset [") + PresetName + QStringLiteral("]?"),
                                  QStringLiteral("Confirm delete"), MB_YESNO | MB_ICONQUESTION, MessageBoxTimeOutMS);
        if (answer != mrYes) continue;
        int users = 0;
        for (const auto& a : FAdapters)
            if (a->InputPresetName().compare(PresetName, Qt::CaseInsensitive) == 0) ++users;
        // One adapter may use the preset and gets a new one below; from two on the deletion is
        // refused.
        if (users >= 2) {
            CallOr(WindowLayerServices().MessageBox, int(mrOk),
                   QStringLiteral("Input-Preset [") + PresetName +
                       QStringLiteral("] could not be deleted because it´s in use by other adapter(s)..."),
                   QStringLiteral("Information"), MB_OK, MessageBoxTimeOutMS);
            return false;
        }
        // The adapters let go of the preset before it is freed, so nothing
        // (not even the copy for a new preset) reads it afterwards.
        std::vector<TQMX_LAN_Adapter_Device*> users_of;
        for (const auto& a : FAdapters)
            if (a->FAssigned_InputsPreset == preset) {
                a->FAssigned_InputsPreset = nullptr;
                users_of.push_back(a.get());
            }
        // The file name is worked out while the preset still exists, as its name is gone after the
        // erase.
        const QString file = TQMX_LAN_Adapter_InputsPreset::PresetFileName(preset->PresetName());
        // Set before the erase, whose destructor call would otherwise save the preset.
        preset->FDeleted = true;
        FInputPresets.erase(FInputPresets.begin() + qsizetype(i));
        if (QFileInfo::exists(file)) QFile::remove(file);
        for (TQMX_LAN_Adapter_Device* a : users_of) {
            // An empty name leads to the placeholder preset, which is found or created. This runs
            // after the erase, so the deleted preset can't be found again.
            a->FInputPresetName.clear();
            a->SetInputPresetName(QString());
        }
        return true;
    }
    return false;
}

// -1 means that no address is chosen, and then each one may deliver time code.
bool TQMX_LAN_Adapter_Manager::TimeCodeAllowedForAddress(int Index) const {
    return FTimecodeActiveAddress == -1 || FTimecodeActiveAddress == Index;
}

// The first address to claim the time code keeps it: after 1 has claimed it, a claim by 2 has no
// effect. A call with false releases it whatever the index, and then each address is allowed
// again.
void TQMX_LAN_Adapter_Manager::SetTimeCodeAllowedForAddress(int Index, bool Value) {
    if (!Value)
        FTimecodeActiveAddress = -1;
    else if (FTimecodeActiveAddress == -1)
        FTimecodeActiveAddress = Index;
}

void TQMX_LAN_Adapter_Manager::IdleAction(int64_t IdleTime) {
    try {
        // Goes by index and asks for the size on each pass, so the loop stays valid if a device's
        // handling changes the list. An exception that gets this far ends the pass for the
        // remaining devices too, and the next pass starts at the first again.
        for (size_t i = 0; i < FAdapters.size(); ++i) FAdapters[i]->IdleAction(IdleTime);
    } catch (...) {
        lanAdapterGlobalLog(QStringLiteral("TQMX_LAN_Adapter_Manager.IdleAction exception: ") +
                            ExceptionText(std::current_exception()));
    }
}
