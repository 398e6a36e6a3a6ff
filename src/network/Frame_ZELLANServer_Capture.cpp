// The server's capture inputs: the motion-capture datagram socket, whose
// "^CaptureMotionData=" messages go to the capture-input manager, and the
// capture server, on which capture and interactivity clients ask for the
// socket addresses, live-clock times and pings.
//
// Both listen only while the server and "Capture server" are enabled, on the
// server's listen address. Received text is only parsed and answered here:
// the capture-input manager decides what the blob data does, and commands it
// causes run as commands from the network.
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "network/Frame_ZELLANServer.h"
#include "network/SimpleTCPSockets.h"
#include "services/ControlTrackServices.h"
#include "services/InteractivityServices.h"

#include <QBuffer>
#include <QHostAddress>
#include <QTime>
#include <QUdpSocket>

namespace {

// A text cut to 99 characters and "..." when it is longer than 100.
QString captureCutText(const QString& Text) { return Text.size() > 100 ? Text.left(99) + QStringLiteral("...") : Text; }

// Reads a whole decimal number after trimming blanks. Port is written only on success, so a caller
// can pass its working variable. " 8000 " gives 8000, while "", "80a", "0" and "65536" return
// false.
bool captureParsePort(const QString& Text, quint16& Port) {
    bool ok = false;
    const int P = Text.trimmed().toInt(&ok);
    if (!ok || P <= 0 || P > 65535) return false;
    Port = quint16(P);
    return true;
}

}  // namespace

// Creates both sockets and wires the TCP callbacks, but opens neither. It has to run before a
// capture port is changed or listening starts, because those paths use the TCP server without a
// null test.
void TFrame_ZELLANServer::ConnectCaptureSocketEvents() {
    SimpleTCPServer_MotionCaptureConnect = std::make_unique<TSimpleTCPServer>();
    TSimpleTCPServer* S = SimpleTCPServer_MotionCaptureConnect.get();
    S->SetAllowChangeHostAndPortOnConnection(true);
    S->SetPort(FCaptureServerPort);
    S->SetMaxReadPerEvent(cZELNetServerMaxReadPerEvent);
    S->OnAccept = [this](TCustomSimpleSocket*, TSimpleTCPClient* C, bool& Accept) { OnCaptureAccept(C, Accept); };
    S->OnClientConnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) {
        SimpleTCPServer_MotionCaptureConnectClientConnected(C);
    };
    S->OnClientDisconnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) {
        SimpleTCPServer_MotionCaptureConnectClientDisconnected(C);
    };
    S->OnClientRead = [this](TCustomSimpleSocket*, TSimpleTCPClient* C, QIODevice& Stream) {
        SimpleTCPServer_MotionCaptureConnectClientRead(C, Stream.readAll());
    };
    S->OnError = [this](TCustomSimpleSocket*, TSocketHandle Socket, int Code, const QString& Msg) {
        SimpleTCPServer_MotionCaptureConnectError(Socket, Code, Msg);
    };
    // No read signal is connected: datagrams wait in the system's buffer until CaptureIdleAction
    // polls the socket.
    FMotionCaptureSocket = std::make_unique<QUdpSocket>();
}

// The value Accept comes in with is overwritten. A connection is admitted when the client exists,
// the application is not shutting down and ConnectionCapRefusal returns an empty text; otherwise
// that text is logged as the reason.
void TFrame_ZELLANServer::OnCaptureAccept(TSimpleTCPClient* Client, bool& Accept) {
    // Capture clients are few: the link's caps per peer and overall hold here too.
    Accept = Client && !ApplicationIsShuttingDown.load();
    if (!Accept) return;
    const QString Refusal = ConnectionCapRefusal(*SimpleTCPServer_MotionCaptureConnect, *Client);
    if (Refusal.isEmpty()) return;
    Accept = false;
    // The first argument names the host without its port, so refused attempts from one host share
    // one name even though each comes from a different port. The port appears only in the message.
    PeerLog(Client->Host() + QStringLiteral(" (refused capture connections)"),
            QStringLiteral("Interactivity client refused [") + Client->Host() + QLatin1Char(':') +
                QString::number(Client->Port()) + QStringLiteral("]: ") + Refusal);
}

// The current ports serve as defaults, so a missing entry changes nothing, and an unusable one is
// reported by the setter and leaves the port as it was.
void TFrame_ZELLANServer::LoadCaptureSettings() {
    SetCaptureServerPortText(GlobalIni_ReadString(cZELLANServerSection, QStringLiteral("CaptureServerPort"),
                                                  QString::number(FCaptureServerPort)));
    SetMotionCapturePortText(GlobalIni_ReadString(cZELLANServerSection, QStringLiteral("MotionCapturePort"),
                                                  QString::number(FMotionCapturePort)));
    // Assigned directly, not through SetCaptureServerEnabled, so loading opens no socket by
    // itself. The next CaptureIdleAction brings the sockets in line with the flag.
    FCaptureServerEnabled = GlobalIni_ReadBool(cZELLANServerSection, QStringLiteral("CaptureServerEnabled"), false);
    FCaptureServerTime_TimeOut_Exec =
        GlobalIni_ReadInteger(cZELLANServerSection, QStringLiteral("CaptureInputTimeOut"), 0);
    ExecuteOnInputTimeOut = GlobalIni_ReadString(cZELLANServerSection, QStringLiteral("ExecuteOnInputTimeOut"), {});
    CaptureInputTimeOut_Enabled =
        GlobalIni_ReadBool(cZELLANServerSection, QStringLiteral("CaptureInputTimeOut_Enabled"), false);
}

void TFrame_ZELLANServer::SaveCaptureSettings() {
    GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("CaptureServerEnabled"), FCaptureServerEnabled);
    GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("CaptureServerPort"),
                          QString::number(FCaptureServerPort));
    GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("MotionCapturePort"),
                          QString::number(FMotionCapturePort));
    // The timeout is held in 64 bits but stored as an int, so it is limited first: 3000000000 is
    // written as 2147483647 and does not wrap to a negative number.
    GlobalIni_WriteInteger(cZELLANServerSection, QStringLiteral("CaptureInputTimeOut"),
                           int(std::clamp<int64_t>(FCaptureServerTime_TimeOut_Exec, INT32_MIN, INT32_MAX)));
    GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("ExecuteOnInputTimeOut"), ExecuteOnInputTimeOut);
    GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("CaptureInputTimeOut_Enabled"),
                        CaptureInputTimeOut_Enabled);
}

// Common path of both port setters. True means that the text was a valid port, not that the
// sockets could be reopened on it. With Port at 5000, "70000" returns false and leaves 5000, while
// " 5001 " stores 5001 and restarts open sockets.
bool TFrame_ZELLANServer::ApplyCapturePortText(const QString& Value, const QString& What, quint16& Port,
                                               const std::function<void(quint16)>& WhileStopped) {
    quint16 P = 0;
    if (!captureParsePort(Value, P)) {
        const QString Msg = What + QStringLiteral(" \"") + Value.trimmed() +
                            QStringLiteral("\" is no port number (1 to 65535): port stays ") + QString::number(Port);
        ServerLog(Msg);
        SetStatusText(ZELNetTimeText() + QStringLiteral(": ") + Msg);
        return false;
    }
    // An unchanged port returns early, so open sockets and their connections are not disturbed.
    if (P == Port) return true;
    Port = P;
    // Has to be read before the stop, after which both tests would be false. One open socket is
    // enough, as the other may be waiting for a retry after a failed start.
    const bool Was = CaptureServerListening() || CaptureServerConnected();
    StopCaptureListening();
    if (WhileStopped) WhileStopped(P);
    if (Was) StartCaptureListening();
    return true;
}

// The TCP server keeps its own copy of the port, so it is handed the new one between stop and
// restart.
bool TFrame_ZELLANServer::SetCaptureServerPortText(const QString& Value) {
    return ApplyCapturePortText(Value, QStringLiteral("Capture server port"), FCaptureServerPort,
                                [this](quint16 P) { SimpleTCPServer_MotionCaptureConnect->SetPort(P); });
}

// Needs no callback: StartCaptureListening reads FMotionCapturePort each time it binds the socket.
bool TFrame_ZELLANServer::SetMotionCapturePortText(const QString& Value) {
    return ApplyCapturePortText(Value, QStringLiteral("Motion-capture port"), FMotionCapturePort);
}

// Stores the setting and applies it at once, without waiting for the retry time that
// CaptureIdleAction observes.
bool TFrame_ZELLANServer::SetCaptureServerEnabled(bool Value) {
    FCaptureServerEnabled = Value;
    if (!Value) {
        StopCaptureListening();
        return true;
    }
    StartCaptureListening();
    // With the server itself disabled nothing can open yet, and storing the setting counts as
    // success. With it enabled, both sockets have to be open for a true result.
    return !FEnabled || (CaptureServerListening() && CaptureServerConnected());
}

// A datagram socket has no peer connection here, so "connected" means bound to its local port.
bool TFrame_ZELLANServer::CaptureServerConnected() const {
    return FMotionCaptureSocket && FMotionCaptureSocket->state() == QAbstractSocket::BoundState;
}

bool TFrame_ZELLANServer::CaptureServerListening() const {
    return SimpleTCPServer_MotionCaptureConnect && SimpleTCPServer_MotionCaptureConnect->Listen();
}

// Opens whichever of the two sockets is closed, so it can be called repeatedly. The TCP server
// comes first, and if it fails the datagram socket is not tried. If only the bind fails, the TCP
// server keeps listening and the next call goes straight to the bind.
void TFrame_ZELLANServer::StartCaptureListening() {
    if (!FEnabled || !FCaptureServerEnabled || FIsDEInitialized || !Listening()) return;
    TSimpleTCPServer* S = SimpleTCPServer_MotionCaptureConnect.get();
    const QString Where =
        (FListenAddress.isEmpty() ? QStringLiteral("all addresses") : FListenAddress) + QStringLiteral(", port ");
    if (!S->Listen()) {
        S->SetBindIP(FListenAddress);
        S->SetListen(true);
        if (!S->Listen()) {
            // Holds back the idle retry, which would otherwise fail and log on every pass. A
            // failure at tick 10000 is retried from 12000 on.
            NextAllowedEnableListenTimeMotionCapture = GlobalGetTickCount() + 2000;
            ServerLog(QStringLiteral("Capture server can not listen on ") + Where +
                      QString::number(FCaptureServerPort) + QStringLiteral(": ") + S->LastErrorMsg());
            SetStatusText(ZELNetTimeText() + QStringLiteral(": Capture server can not listen on ") + Where +
                          QString::number(FCaptureServerPort));
            return;
        }
        ServerLog(QStringLiteral("Capture server listening on ") + Where + QString::number(FCaptureServerPort));
    }
    if (!CaptureServerConnected()) {
        // An empty listen address has to be mapped explicitly, since a QHostAddress made from an
        // empty text is a null address. The wildcard covers IPv4 only.
        const QHostAddress Address =
            FListenAddress.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(FListenAddress);
        if (!FMotionCaptureSocket->bind(Address, FMotionCapturePort)) {
            NextAllowedEnableListenTimeMotionCapture = GlobalGetTickCount() + 2000;
            ServerLog(QStringLiteral("Motion-capture socket can not be bound to ") + Where +
                      QString::number(FMotionCapturePort) + QStringLiteral(": ") + FMotionCaptureSocket->errorString());
            return;
        }
        // These two fields are what clients receive when they ask for the motion-capture address.
        // The address stays empty when the socket is bound to all addresses, and the port is read
        // back from the socket itself.
        FUsedMotionCaptureIP = FListenAddress;
        FUsedMotionCapturePort = QString::number(FMotionCaptureSocket->localPort());
        // Part of a message left from an earlier binding must not be joined to the first datagram
        // of this one.
        FCaptureServerInputStr.clear();
        ServerLog(QStringLiteral("Motion-capture socket bound to ") + Where + FUsedMotionCapturePort);
    }
}

// Closes both sockets and can be called in any state, including before they are created or when
// only one is open.
void TFrame_ZELLANServer::StopCaptureListening() {
    if (SimpleTCPServer_MotionCaptureConnect && SimpleTCPServer_MotionCaptureConnect->Listen())
        SimpleTCPServer_MotionCaptureConnect->SetListen(false);
    if (FMotionCaptureSocket && FMotionCaptureSocket->state() != QAbstractSocket::UnconnectedState)
        FMotionCaptureSocket->close();
    FUsedMotionCaptureIP.clear();
    FUsedMotionCapturePort.clear();
    FCaptureServerInputStr.clear();
}

// Periodic driver of the capture inputs: it closes the sockets when they are no longer wanted,
// reopens them when the retry time has come, and then reads pending datagrams. IdleTime has to
// come from the same clock as GlobalGetTickCount, because the two are compared.
void TFrame_ZELLANServer::CaptureIdleAction(int64_t IdleTime) {
    const bool Wanted = FEnabled && FCaptureServerEnabled && Listening();
    if (!Wanted) {
        if (CaptureServerListening() || CaptureServerConnected()) StopCaptureListening();
        return;
    }
    if ((!CaptureServerListening() || !CaptureServerConnected()) &&
        IdleTime >= NextAllowedEnableListenTimeMotionCapture)
        StartCaptureListening();
    // The number goes up once per pass, so all messages handled in one pass carry the same frame
    // number.
    ReceiveAndProcessDataFromMotionCaptureSocket(++FCaptureFrameNr);
}

bool TFrame_ZELLANServer::ReceiveAndProcessDataFromMotionCaptureSocket(int32_t FrameNr) {
    if (ApplicationFormClosed.load() || !FCaptureServerEnabled || !CaptureServerConnected()) return false;
    const TInteractivityServices& Capture = InteractivityServices();
    const QString Head = QStringLiteral("^CaptureMotionData=");
    try {
        CallIfSet(Capture.ProcessCaptureMotionData_Begin);
        // A bounded share of each pass: datagrams that come faster wait for
        // the next one (or are dropped by the system when its buffer is full).
        qsizetype Bytes = 0;
        // The byte limit is tested before each read, so the last datagram of a pass may go beyond
        // it.
        for (int Read = 0; Read < cZELNetCaptureMaxDatagramsPerPass && Bytes < cZELNetCaptureMaxBytesPerPass &&
                           FMotionCaptureSocket->hasPendingDatagrams();
             ++Read) {
            // The size is negative when no datagram can be reported, hence the lower limit of 0
            // for the buffer below.
            const qint64 Size = FMotionCaptureSocket->pendingDatagramSize();
            QByteArray Datagram(Size > 0 ? Size : 0, Qt::Uninitialized);
            QHostAddress From;
            const qint64 N = FMotionCaptureSocket->readDatagram(Datagram.data(), Datagram.size(), &From);
            // An empty or failed read still counts towards the datagram limit, because continue
            // runs the loop's increment.
            if (N <= 0) continue;
            Bytes += N;
            Datagram.truncate(N);
            FCaptureServerInputStr += AnsiToString(Datagram);
            // One datagram may hold several messages. The loop relies on ExtractCommandString
            // taking the message out of the text whenever it returns true.
            while (!FCaptureServerInputStr.isEmpty()) {
                QString Param;
                if (TZEL_LANConnectionManager::ExtractCommandString(Head, FCaptureServerInputStr, Param, true)) {
                    // This stamp arms and restarts the silence measured by
                    // CaptureInputTimeOutIdleAction. Only recognised motion data sets it, not
                    // requests on the TCP server.
                    FCaptureServerTime_LastInput = GlobalGetTickCount();
                    CallIfSet(Capture.ProcessCaptureMotionData, Param, FrameNr);
                    continue;
                }
                // A message may go on in the next datagram.
                if (FCaptureServerInputStr.size() <= 100) break;
                // Unreadable text has a bounded share of its sender's lines;
                // the lines left out are counted in the next one.
                PeerLog(From.toString() + QStringLiteral(" (motion capture)"),
                        QStringLiteral("Received unknown motion capture command(s): [") +
                            captureCutText(FCaptureServerInputStr) + QStringLiteral("]"));
                FCaptureServerInputStr.clear();
            }
        }
        CallIfSet(Capture.ProcessCaptureMotionData_End);
    } catch (const std::exception& E) {
        ServerLog(QString::fromUtf8(E.what()));
    }
    return false;
}

void TFrame_ZELLANServer::SimpleTCPServer_MotionCaptureConnectClientConnected(TSimpleTCPClient* Client) {
    if (ApplicationFormClosed.load() || !Client) return;
    const QString Text = QStringLiteral("Interactivity Client: connected [") + Client->Host() + QLatin1Char(':') +
                         QString::number(Client->Port()) + QStringLiteral("]");
    SetStatusText(ZELNetTimeText() + QStringLiteral(": ") + Text);
    ServerLog(Text);
    // Zero disarms the input timeout until the next motion data arrives.
    FCaptureServerTime_LastInput = 0;
    FCaptureServerTime_TimeOut_Actual = 0;
    FCaptureServerTime_TimeOut_Last = -1;
    ForceUpdateGlobalColorManagementStatus();
}

void TFrame_ZELLANServer::SimpleTCPServer_MotionCaptureConnectClientDisconnected(TSimpleTCPClient* Client) {
    if (ApplicationFormClosed.load() || !Client) return;
    const QString Text = QStringLiteral("Interactivity Client: disconnected [") + Client->Host() + QLatin1Char(':') +
                         QString::number(Client->Port()) + QStringLiteral("]");
    SetStatusText(ZELNetTimeText() + QStringLiteral(": ") + Text);
    ServerLog(Text);
    // The silence after a disconnect therefore does not trigger the timeout command, even if other
    // clients are still connected.
    FCaptureServerTime_LastInput = 0;
    FCaptureServerTime_TimeOut_Actual = 0;
    FCaptureServerTime_TimeOut_Last = -1;
}

// Answers the requests of one read in a loop, each reply going back to the same client. Two bytes
// make one character, so an odd last byte is ignored: 7 bytes give 3 characters.
void TFrame_ZELLANServer::SimpleTCPServer_MotionCaptureConnectClientRead(TSimpleTCPClient* Client,
                                                                         const QByteArray& Bytes) {
    if (ApplicationFormClosed.load() || !Client || Bytes.isEmpty()) return;
    // UTF-16LE; nothing is carried over from one read to the next.
    QString Input = QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData()), Bytes.size() / 2);
    TSimpleTCPServer* S = SimpleTCPServer_MotionCaptureConnect.get();
    // An empty text means there is nothing to answer, so nothing is sent.
    const auto Reply = [&](const QString& Text) {
        if (!Text.isEmpty()) S->Send(Client, Text);
    };
    while (!Input.isEmpty()) {
        QString Param;
        // Heads that end in the degree sign are complete requests and pass false; the one ending
        // in "=" carries a parameter and passes true. Param is used only for the latter.
        if (TZEL_LANConnectionManager::ExtractCommandString(
                QStringLiteral("^RequestMotionCaptureServerConnectionData\u00B0"), Input, Param, false)) {
            // While the datagram socket is not bound, both fields are empty and the reply still
            // goes out with only the spacer between them.
            Reply(QStringLiteral("^DeliverMotionCaptureServerConnectionData=") + FUsedMotionCaptureIP + cZELNetSpacer +
                  FUsedMotionCapturePort + cZELNetEndTag);
        } else if (TZEL_LANConnectionManager::ExtractCommandString(
                       QStringLiteral("^RequestInteractivityServerConnectionData\u00B0"), Input, Param, false)) {
            Reply(QStringLiteral("^DeliverInteractivityServerConnectionData=") + FUsedMulticastIP + cZELNetSpacer +
                  FUsedMulticastPort + cZELNetEndTag);
        } else if (TZEL_LANConnectionManager::ExtractCommandString(QStringLiteral("^Request_LiveClockStreamTimes="),
                                                                   Input, Param, true)) {
            Reply(GetZEL_LANConnectionManager()->LiveClockStreams_BuildSyncString(Param));
        } else if (TZEL_LANConnectionManager::ExtractCommandString(QStringLiteral("^RequestPING\u00B0"), Input, Param,
                                                                   false)) {
            Reply(QStringLiteral("^SendPING=1") + cZELNetEndTag);
        } else {
            PeerLog(Client->Host() + QStringLiteral(" (capture server)"),
                    QStringLiteral("Interactivity client: Received unknown command: [") + captureCutText(Input) +
                        QStringLiteral("]"));
            // Unrecognised text stays in Input, so without leaving the loop the same text would be
            // tested and logged forever. Whatever follows it in this read is dropped too.
            break;
        }
    }
}

// Apart from the case below, an error stops the TCP listener but leaves the datagram socket bound,
// so motion data keeps coming in. CaptureIdleAction starts the listener again after two seconds.
void TFrame_ZELLANServer::SimpleTCPServer_MotionCaptureConnectError(intptr_t Socket, int ErrorCode,
                                                                    const QString& ErrorMsg) {
    // A full send buffer is no error of the server.
    if (ErrorCode == WSAEWOULDBLOCK_CODE) return;
    const QString Text = QStringLiteral("Interactivitiy client: ERROR @ connection socket[") + QString::number(Socket) +
                         QStringLiteral("]: ") + ErrorMsg;
    SetStatusText(ZELNetTimeText() + Text);
    ServerLog(Text);
    if (SimpleTCPServer_MotionCaptureConnect->Listen()) SimpleTCPServer_MotionCaptureConnect->SetListen(false);
    NextAllowedEnableListenTimeMotionCapture = GlobalGetTickCount() + 2000;
}

// Runs a configured command when motion data stops. With the last input at 10000 and a timeout of
// 5000, a pass at 14999 only resets the executed flag, the pass at 15000 runs the command, and
// later passes do nothing until new input arrives.
void TFrame_ZELLANServer::CaptureInputTimeOutIdleAction(int64_t IdleTime) {
    // Armed by the first input; runs once per silence.
    if (FCaptureServerTime_LastInput <= 0 ||
        IdleTime - FCaptureServerTime_LastInput < FCaptureServerTime_TimeOut_Exec) {
        if (FCaptureServerTime_LastInput > 0) FCaptureInputTimeOutExecuted = false;
        return;
    }
    // A timeout of 0 or less switches the function off. The flag stays unset when one of the
    // settings prevents the command, so enabling it during a silence that is already long enough
    // runs the command on the next pass.
    if (FCaptureInputTimeOutExecuted || !CaptureInputTimeOut_Enabled || FCaptureServerTime_TimeOut_Exec <= 0 ||
        !FCaptureServerEnabled || ExecuteOnInputTimeOut.trimmed().isEmpty())
        return;
    // Set before the command is called, so an idle pass that happens while it runs can not start
    // it a second time.
    FCaptureInputTimeOutExecuted = true;
    ServerLog(QStringLiteral("Capture input timeout (") + QString::number(IdleTime - FCaptureServerTime_LastInput) +
              QStringLiteral(" ms): executing ") + ExecuteOnInputTimeOut);
    CallIfSet(ControlTrackServices().ExecuteLocalRemoteCommand, ExecuteOnInputTimeOut);
}
