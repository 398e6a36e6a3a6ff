/*
 * Keeps a client linked to a server over two TCP sockets, one for text commands and one, on the
 * next port up, for streamed data. Received command bytes pass through the OnRead handler to the
 * reader and are then applied as a batch. IdleAction drives the rest: it initializes, reconnects,
 * asks for the server's status and finally flushes the command text queued meanwhile. A status
 * reply goes through EvaluateCompleteStatus to UpdateNetSyncState, which corrects the local
 * transport with the step ComputeNetSyncStep picks. Socket handlers and the idle pass share the
 * retry states and due times, so the order in which these are written matters.
 */
#include "network/Frame_ZELLANClient.h"
#include "network/Frame_ZELLANClient_Parts.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "network/SimpleTCPSockets.h"
#include "network/ZELNetLinkPassword.h"
#include "network/ZEL_LANConnectionManager.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/InstanceLinkServices.h"
#include "services/InstanceLinkTypes.h"
#include "services/MainWindowServices.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"
#include "services/SearchPathServices.h"
#include "services/TransportServices.h"
#include "services/VideoServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QThread>

#include <cmath>

// The destructor resets this pointer to null, but only if it still points to the instance being
// destroyed.
TFrame_ZELLANClient* Form_ZEL_NETClient = nullptr;

using namespace zelnetclient;

namespace {
const QString cSource = QStringLiteral("ZEL-NET Client");
}  // namespace

// A number outside the named modes reads as full sync, which matches EvaluateCompleteStatus, where
// an out-of-range mode is stored as NETClientSync_FullSync.
QString NETClientSyncModeText(int Mode) {
    switch (Mode) {
        case NETClientSync_NoSync:
            return QStringLiteral("No Sync");
        case NETClientSync_StateOnly:
            return QStringLiteral("State only");
        case NETClientSync_StateChangesOnly:
            return QStringLiteral("State changes only");
        default:
            return QStringLiteral("FullSync(def)");
    }
}

// Picks the correction for one status reply without touching the transport. DiffMS is local minus
// server position, so a positive value means the client is ahead. At most one of Reposition, Step
// and KeepRate is set; with none set the caller goes back to the plain server rate.
TNetSyncStep ComputeNetSyncStep(int64_t DiffMS, int64_t PingMS, double ServerRate) {
    TNetSyncStep S;
    // This tests the raw media-time difference, before it is divided by the rate. Exactly 5000 ms
    // still gets a rate step, 5001 ms a jump.
    if (std::llabs(DiffMS) > 5000) {
        S.Reposition = true;
        S.State = QStringLiteral("Out of sync (> +-5s): Repositioning");
        return S;
    }
    double R = ServerRate;
    // Keeps the division below finite when the server reports a rate at or near zero; a small
    // negative rate keeps its sign.
    if (R > -0.0001 && R < 0.0001) R = R < 0 ? -0.0001 : 0.0001;
    // Turns a distance in media time into the time needed to play it at the server's rate: 300 ms
    // at rate 2.0 is d = 150. A negative rate flips the sign, so when playing backwards a position
    // 300 ms lower counts as ahead (d = 300 at rate -1.0).
    const int64_t d = int64_t(std::trunc(double(DiffMS) / R));
    struct TRow {
        int64_t Above;
        double Factor;
        const char* Pct;
    };
    // |d| beyond Above (strictly) with the factor of that row.
    static const TRow Rows[] = {{1000, 2.0, "100%"}, {500, 1.5, "50%"},  {100, 1.2, "20%"},   {50, 1.1, "10%"},
                                {10, 1.01, "1%"},    {4, 1.005, "0.5%"}, {2, 1.0025, "0.25%"}};
    // The measured difference is uncertain by the travel time of the reply, so a correction starts
    // only beyond twice the ping. With a ping of 20, d = -45 catches up while d = -35 is left
    // alone. The fixed limit of 2 takes over when the ping is 0 or 1.
    const bool CatchUp = d < -2 * PingMS && d < -2;
    const bool SlowDown = d > 2 * PingMS && d > 2;
    if (CatchUp || SlowDown) {
        const int64_t A = std::llabs(d);
        // The rows run from the largest limit down and the first match wins, so a new row has to
        // keep that order. For d = -120 the limits 1000 and 500 fail and 100 matches, giving
        // factor 1.2. The last limit is 2 and the block needs |d| above 2, so some row always
        // matches.
        for (const TRow& Row : Rows)
            if (A > Row.Above) {
                S.Step = true;
                // Slowing down uses the reciprocal: the 1.2 row gives 1 / 1.2, about 0.833 of the
                // server's rate.
                S.Factor = CatchUp ? Row.Factor : 1.0 / Row.Factor;
                S.State = (CatchUp ? QStringLiteral("Catching up with ") : QStringLiteral("Slowing down with ")) +
                          QLatin1String(Row.Pct);
                return S;
            }
    }
    // Reached with a large d only when it lies within twice the ping, for example d = 25 at ping
    // 15. That is too uncertain to correct, so KeepRate tells the caller to leave the current rate
    // as it is, a running step included.
    if (std::llabs(d) >= 20) {
        S.KeepRate = true;
        // At rate 1.0 d equals DiffMS and the short text is used; otherwise the rate-adjusted
        // value is shown as well.
        S.State = d == DiffMS ? QStringLiteral("High ping")
                              : QStringLiteral("High ping (Sync.+-") + QString::number(d) + QStringLiteral("ms)");
        return S;
    }
    // No flag is set here, which makes UpdateNetSyncState restore the server's rate and end a
    // running step.
    S.State = d == DiffMS ? QStringLiteral("In sync. (Ping: ") + QString::number(PingMS) + QStringLiteral("ms)")
                          : QStringLiteral("In sync.(+-") + QString::number(d) + QStringLiteral("ms) (Ping: ") +
                                QString::number(PingMS) + QStringLiteral("ms)");
    return S;
}

TFrame_ZELLANClient::TFrame_ZELLANClient(TGlobalMediaManager* Media)
    : FMedia(Media),
      ZELLAN_TCPClient(std::make_unique<TSimpleTCPClient>()),
      ZELLAN_TCPClient_StreamTransfer(std::make_unique<TSimpleTCPClient>()),
      FBatch(std::make_unique<TBatch>()) {
    ZELLAN_TCPClient->SetMaxReadPerEvent(cZELNetClientMaxReadPerEvent);
    ZELLAN_TCPClient_StreamTransfer->SetRecvBufferSize(0x10000);
    ZELLAN_TCPClient_StreamTransfer->SetTCPNoDelay(true);
    // The reader comes before the handlers, because OnRead hands its bytes straight to FReader.
    BuildReader();
    ConnectSocketEvents();
}

TFrame_ZELLANClient::~TFrame_ZELLANClient() {
    if (Form_ZEL_NETClient == this) Form_ZEL_NETClient = nullptr;
    // The handlers capture this. Clearing the connect, disconnect and data handlers before the
    // sockets close keeps the closing from calling back into an object that is being destroyed.
    ZELLAN_TCPClient->OnConnected = nullptr;
    ZELLAN_TCPClient->OnDisconnected = nullptr;
    ZELLAN_TCPClient->OnRead = nullptr;
    ZELLAN_TCPClient_StreamTransfer->OnConnected = nullptr;
    ZELLAN_TCPClient_StreamTransfer->OnDisconnected = nullptr;
    ZELLAN_TCPClient_StreamTransfer->OnDataAvailable = nullptr;
    ZELLAN_TCPClient_StreamTransfer->SetConnected(false);
    ZELLAN_TCPClient->SetConnected(false);
    if (FDownloadFileTemporaryStream) FDownloadFileTemporaryStream->close();
}

void TFrame_ZELLANClient::Log(const QString& Text) const {
    // While the server's messages are read, its share of lines.
    const QString Line = TZELNetPeerLogScope::Filter(Text);
    // Filter can hold a line back by returning an empty text; nothing is logged then.
    if (!Line.isEmpty()) GlobalApplicationHintText(Line, true, cSource);
}

void TFrame_ZELLANClient::SetStatusCaption(const QString& Text, bool AlsoLog) {
    FLabel_Status_Caption = ZELNetTimeText() + QStringLiteral(": ") + Text;
    if (AlsoLog) Log(Text);
}

void TFrame_ZELLANClient::SetDownloadInformationCaption(const QString& Text) {
    FLabel_DownloadInformation_Caption = Text;
}

int64_t TFrame_ZELLANClient::Tick() const { return GlobalGetTickCount(); }

// The manager given to the constructor wins over the global one. The result can still be null, so
// callers test it before use.
TGlobalMediaManager* TFrame_ZELLANClient::Media() const { return FMedia ? FMedia : GlobalMediaManager; }

bool TFrame_ZELLANClient::SoundOffByServer() const {
    const TGlobalMediaManager* M = Media();
    return M && M->SyncToPCClockNoAudio_NETClient();
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

void TFrame_ZELLANClient::Initialize() {
    // Tells DeInitialize that the stored settings have been loaded and may be written back.
    FInitialized = true;
    FPingTimeMS = -1;
    FServerPlaybackRate = 1.0;
    FServerToLocalPlaypositionDiffMS = 0;
    // The current member values serve as defaults, so an entry absent from the settings leaves the
    // host, port and client name as they were.
    SetHost(GlobalIni_ReadString(cZELLANClientSection, QStringLiteral("Host"), FHost));
    SetPortText(GlobalIni_ReadString(cZELLANClientSection, QStringLiteral("Port"), QString::number(FPort)));
    FClientName = GlobalIni_ReadString(cZELLANClientSection, QStringLiteral("ClientName"), FClientName);
    // The floor of 1024 bytes keeps a zero or negative entry from reaching the stream socket as
    // its send buffer size.
    FBuffersize_DataUploads =
        std::max(1024, GlobalIni_ReadInteger(cZELLANClientSection, QStringLiteral("Buffersize_DataUploads"), 65536));
    // The three permissions to switch off, exit and set the clock are off unless the settings turn
    // them on.
    AllowSystemPowerOff = GlobalIni_ReadBool(cZELLANClientSection, cZELLANClientAllowSystemPowerOff, false);
    AllowExitProgram = GlobalIni_ReadBool(cZELLANClientSection, cZELLANClientAllowExitProgram, false);
    AllowSetSystemClock = GlobalIni_ReadBool(cZELLANClientSection, cZELLANClientAllowSetSystemClock, false);
    FLinkPassword = ZELNetReadLinkPassword(cZELLANClientSection);
    GetClientProjectsPath(
        GlobalIni_ReadString(QStringLiteral("Global Settings"), QStringLiteral("Path_ClientProjects"), QString()));
    // This comes last because enabling uses what was read above: it fills in an empty client name
    // and calls SetHost again, which passes the buffer size just read to the stream socket.
    SetEnabled(GlobalIni_ReadBool(cZELLANClientSection, QStringLiteral("Enabled"), false));
}

void TFrame_ZELLANClient::DeInitialize() {
    // Runs once; the flag also makes IdleAction return at once, so no later pass reopens the
    // sockets closed here.
    if (FIsDEInitialized) return;
    FIsDEInitialized = true;
    // Without a preceding Initialize the members hold only start values, and writing them would
    // overwrite the user's stored settings.
    if (FInitialized) {
        GlobalIni_WriteBool(cZELLANClientSection, QStringLiteral("Enabled"), FEnabled);
        GlobalIni_WriteString(cZELLANClientSection, QStringLiteral("Host"), FHost);
        GlobalIni_WriteString(cZELLANClientSection, QStringLiteral("Port"), QString::number(FPort));
        GlobalIni_WriteString(cZELLANClientSection, QStringLiteral("ClientName"), FClientName);
        GlobalIni_WriteInteger(cZELLANClientSection, QStringLiteral("Buffersize_DataUploads"), FBuffersize_DataUploads);
        GlobalIni_WriteBool(cZELLANClientSection, cZELLANClientAllowSystemPowerOff, AllowSystemPowerOff);
        GlobalIni_WriteBool(cZELLANClientSection, cZELLANClientAllowExitProgram, AllowExitProgram);
        GlobalIni_WriteBool(cZELLANClientSection, cZELLANClientAllowSetSystemClock, AllowSetSystemClock);
    }
    DropTemporaryFile();
    ZELLAN_TCPClient_StreamTransfer->SetConnected(false);
    ZELLAN_TCPClient->SetConnected(false);
}

bool TFrame_ZELLANClient::SetLinkPassword(const QByteArray& Value, QString* Error) {
    // The password is stored first. If that fails, the one in use and the connection stay
    // untouched and the caller gets false with Error.
    if (!ZELNetWriteLinkPassword(cZELLANClientSection, Value, Error)) return false;
    FLinkPassword = Value;
    // A connection identified under the old password identifies again.
    if (ZELLAN_TCPClient->Connected()) {
        FIdentified = false;
        ZELLAN_TCPClient->SetConnected(false);
        // State 1 makes ReconnectMachines run its reset step and then connect anew.
        FMainSocketRetryConnection = 1;
    }
    return true;
}

// Opens no connection itself; it sets the state from which IdleAction connects or disconnects.
// Enabling also closes both sockets through SetHost, so calling it on a running link drops that
// link.
void TFrame_ZELLANClient::SetEnabled(bool Value) {
    FEnabled = Value;
    if (Value && FClientName.isEmpty()) FClientName = GetZEL_LANConnectionManager()->ComputerName();
    if (Value) SetHost(FHost);
    FMainSocketRetryConnection = 0;
    FDownloadFileSocketRetryConnection = 0;
    // Due now: the next pass of an enabled client connects the command socket without the usual
    // wait, since state 0 with a closed socket leads straight to connecting.
    NextMainSocketRetryConnectionTime = Tick();
    NextStreamingSocketRetryConnectionTime = Tick();
}

void TFrame_ZELLANClient::SetHost(const QString& Value) {
    FHost = Value;
    // Both sockets are closed before they get the new host, so neither stays connected to the old
    // one. FHost keeps the text as entered, while the sockets get it in upper case.
    ZELLAN_TCPClient->SetConnected(false);
    ZELLAN_TCPClient_StreamTransfer->SetConnected(false);
    ZELLAN_TCPClient->SetHost(Value.toUpper());
    ZELLAN_TCPClient_StreamTransfer->SetHost(Value.toUpper());
    ZELLAN_TCPClient_StreamTransfer->SetSendBufferSize(FBuffersize_DataUploads);
}

void TFrame_ZELLANClient::SetPortText(const QString& Value) {
    if (Value.trimmed().isEmpty()) return;
    bool ok = false;
    const int P = Value.trimmed().toInt(&ok);
    // 65535 is excluded because the stream socket uses FPort + 1: 65534 gives 65535, but one more
    // would wrap to 0 in a quint16. Text that is no valid port leaves FPort as it was, and the
    // sockets are given that value again.
    if (ok && P > 0 && P < 65535) FPort = quint16(P);
    ZELLAN_TCPClient->SetPort(FPort);
    ZELLAN_TCPClient_StreamTransfer->SetPort(quint16(FPort + 1));
}

// Progress in hundredths of a percent, 0 to 10000: 512 of 2048 bytes gives 2500. Without an open
// temporary file it is 0 during a download, and 10000 once a file name of a finished download is
// known.
int TFrame_ZELLANClient::DownloadProgress() const {
    if (FDownloadFileTemporaryStream && FDownloadFileSize > 0)
        return int(std::clamp<int64_t>(FDownloadFileTemporaryStream->size() * 10000 / FDownloadFileSize, 0, 10000));
    if (FDownloadFileInProgress) return 0;
    return FLastSuccessfulDownloadedFileName.isEmpty() ? 0 : 10000;
}

QString TFrame_ZELLANClient::DownloadPath() const { return Path_ClientProjects; }

bool TFrame_ZELLANClient::SetDownloadPath(const QString& Path) {
    // The folder can't be changed while the client is enabled, and blank text is refused; the
    // caller sees false in both cases.
    if (FEnabled || Path.trimmed().isEmpty()) return false;
    GetClientProjectsPath(Path.trimmed());
    return true;
}

void TFrame_ZELLANClient::SetBuffersizeText(const QString& KB) {
    bool ok = false;
    const int V = KB.trimmed().toInt(&ok);
    if (!ok) return;
    // The text is in KB, so 64 gives 65536 bytes. Clamping before the multiplication keeps the
    // product within an int (at most 536869888) and turns 0 or a negative number into 1 KB.
    // SetHost passes the value on to the stream socket.
    FBuffersize_DataUploads = std::clamp(V, 1, 0x7FFFF) * 1024;
}

// FIdentified counts only together with a live socket. IsConnectedAndInSlaveMode below asks for
// less: the connection alone is enough there, identified or not.
bool TFrame_ZELLANClient::Identified() const { return ZELLAN_TCPClient->Connected() && FIdentified; }

bool TFrame_ZELLANClient::IsConnectedAndInSlaveMode() const { return FEnabled && ZELLAN_TCPClient->Connected(); }

bool TFrame_ZELLANClient::IsConnectedAndInSlaveModeAndNotDisabledByServer() const {
    // Holds back for the first 3 seconds of a connection. FConnectedAtTime is 0 before the first
    // connect, and without that test the elapsed time would look long enough.
    return IsConnectedAndInSlaveMode() && FConnectedAtTime != 0 && Tick() - FConnectedAtTime > 3000;
}

// ---------------------------------------------------------------------------
// Sockets
// ---------------------------------------------------------------------------

void TFrame_ZELLANClient::ConnectSocketEvents() {
    ZELLAN_TCPClient->OnConnected = [this](TCustomSimpleSocket*) { OnCommandConnected(); };
    ZELLAN_TCPClient->OnDisconnected = [this](TCustomSimpleSocket*) { OnCommandDisconnected(); };
    ZELLAN_TCPClient->OnRead = [this](TCustomSimpleSocket*, QIODevice& Stream) {
        if (ApplicationFormClosed.load()) return;
        const QByteArray Bytes = Stream.readAll();
        if (!Bytes.isEmpty()) {
            // The scope lasts to the end of this block, so lines logged while the bytes are parsed
            // and applied pass through the server's limit.
            const TZELNetPeerLogScope Scope(FServerLogLimit, FHost);
            int64_t Wait = 0;
            // When Spend returns true, reading pauses for the time it put in Wait. The bytes
            // already taken from the stream are still parsed, so none are lost.
            if (FServerReading.Spend(Bytes.size(), GlobalGetTickCount(), Wait))
                ZELLAN_TCPClient->PauseReading(int(Wait));
            // Received data of whatever kind proves the link alive and moves the 30-second limit
            // that ReconnectMachines checks.
            FMainSocketNextTimeOut = Tick() + 30000;
            FReader->AppendData(Bytes);
            // The reader only gathers what the messages ask for; applying it afterwards lets all
            // messages completed by these bytes take effect together.
            ApplyBatch();
        }
    };
    ZELLAN_TCPClient->OnError = [this](TCustomSimpleSocket*, TSocketHandle, int, const QString& Msg) {
        Log(QStringLiteral("Client error: ") + Msg);
        ZELLAN_TCPClient->SetConnected(false);
        FMainSocketRetryConnection = 1;
        // Set after the close, because OnCommandDisconnected would otherwise replace the error
        // text with its own "Disconnected" caption.
        SetStatusCaption(Msg);
        NextIdleActionTime_UpdateStatus = 0;
    };
    ZELLAN_TCPClient_StreamTransfer->OnConnected = [this](TCustomSimpleSocket*) { OnStreamConnected(); };
    ZELLAN_TCPClient_StreamTransfer->OnDisconnected = [this](TCustomSimpleSocket*) { OnStreamDisconnected(); };
    ZELLAN_TCPClient_StreamTransfer->OnDataAvailable = [this](TCustomSimpleSocket*, int Size) { OnStreamData(Size); };
    ZELLAN_TCPClient_StreamTransfer->OnError = [this](TCustomSimpleSocket*, TSocketHandle, int, const QString& Msg) {
        Log(QStringLiteral("Stream client error: ") + Msg);
        SetDownloadInformationCaption(ZELNetTimeText() + Msg);
        ZELLAN_TCPClient_StreamTransfer->SetConnected(false);
        FDownloadFileSocketRetryConnection = 1;
    };
}

void TFrame_ZELLANClient::OnCommandConnected() {
    const int64_t T = Tick();
    Log(QStringLiteral("Client Connected"));
    // A splash still showing would cover what the server shows next.
    CallIfSet(MainWindowServices().CloseSplash);
    SetStatusCaption(QStringLiteral("Connected"));
    FMainSocketRetryConnection = 0;
    FConnectedAtTime = T;
    FAuthentifiedAtTime = T;
    // Gives the new connection 3 seconds before ReconnectMachines looks at it again.
    NextMainSocketRetryConnectionTime = T + 3000;
    FMainSocketNextTimeOut = T + 30000;
    UpdateCompleteStatusTimeInProgress = false;
    FIdentified = false;
    FLinkClientNonce.clear();
    // A new session: nothing of the last connection's input (an odd byte
    // would shift every character of this one) is read with it.
    FReader->Clear();
    FNeeds_Request_DevicesONOFFStatus = false;
    // IdleAction sends the session request as soon as this connection is identified, not here.
    FSession_DataRequest_Needed = true;
    // Makes ScreenReadyIdle report the state once to this session even if it has not changed since
    // the last one.
    FForceSendIsScreenReady = true;
    FNETEditingIsON = true;
    FNETEditNeedsRestoreBaseLevelIndex = true;
    FNETEditRestoreTimeOut = 0;
    FNETEditExecuteRekursion = false;
    Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG = 0;
    // NeighbourSet logs each unavailable service once; clearing its list makes that once per
    // connection.
    FVisualOutputNotAppliedLogged.clear();
    Actual_MultiheadConfigurationString.clear();
    FWaitingMultiheadConfigurationString.clear();
    ChangeMultiheadConfig = false;
    // A file that was under way when the last connection ended goes back into the list, so that it
    // is not forgotten.
    if (!ClientFilesUpdate_CurrentFileName.isEmpty()) {
        AddSorted(ClientFilesUpdate_FileList, ClientFilesUpdate_CurrentFileName);
        ClientFilesUpdate_CurrentFileName.clear();
    }
}

void TFrame_ZELLANClient::OnCommandDisconnected() {
    FIdentified = false;
    FReader->Clear();
    FLabel_Client_Infos_Caption.clear();
    if (ApplicationFormClosed.load()) return;
    Log(QStringLiteral("Client Disconnected"));
    SetStatusCaption(QStringLiteral("Disconnected"));
    // Asks for a reconnect only while enabled. ReconnectMachines relies on overwriting this value
    // when it closes the socket itself.
    if (FEnabled) FMainSocketRetryConnection = 1;
}

void TFrame_ZELLANClient::OnStreamConnected() {
    FStreamConnectionUp = true;
    Log(QStringLiteral("Stream client connected"));
    SetDownloadInformationCaption(ZELNetTimeText() + QStringLiteral(": Stream client connected"));
    FDownloadFileSocketRetryConnection = 0;
    NextStreamingSocketRetryConnectionTime = Tick() + 3000;
    ForceRequestProjectNameTime = Tick() + 5000;
}

void TFrame_ZELLANClient::OnStreamDisconnected() {
    FStreamConnectionUp = false;
    if (ApplicationFormClosed.load()) return;
    Log(QStringLiteral("Stream client disconnected"));
    // A disabled client goes to 0, so the stream socket's own state asks for no retry.
    FDownloadFileSocketRetryConnection = FEnabled ? 1 : 0;
}

// Steps both sockets through the same states: 0 is settled, 1 means reset next, 2 means closed and
// ready to connect. A failing connect therefore alternates between a reset with a 2-second wait
// and an attempt with a 5-second wait. Each socket has its own try block, so an exception from one
// does not keep the other from its turn.
void TFrame_ZELLANClient::ReconnectMachines(int64_t T) {
    TSimpleTCPClient& C = *ZELLAN_TCPClient;
    TSimpleTCPClient& S = *ZELLAN_TCPClient_StreamTransfer;
    try {
        if (T >= NextMainSocketRetryConnectionTime) {
            // Healthy means no retry asked for, connected, and data received within the last 30
            // seconds. A connected socket that has gone silent falls through to the reset.
            if (FMainSocketRetryConnection == 0 && C.Connected() && T < FMainSocketNextTimeOut) {
                // alive
            } else if (FMainSocketRetryConnection == 1 || C.Connected()) {
                SetStatusCaption(QStringLiteral("Resetting client for reconnection..."), true);
                NextMainSocketRetryConnectionTime = T + 2000;
                C.SetConnected(false);
                // Written after the close, because the disconnect handler may set 1 during it. If
                // that 1 stayed, the next turn would reset again and never get to connecting.
                FMainSocketRetryConnection = 2;
            } else {
                SetStatusCaption(QStringLiteral("Reconnecting client..."), true);
                NextMainSocketRetryConnectionTime = T + 5000;
                // Written before connecting, so that the 0 set by OnCommandConnected is not
                // overwritten. If the attempt brings no connection, the 1 remains and leads to a
                // reset 5 seconds later.
                FMainSocketRetryConnection = 1;
                C.SetConnected(true);
            }
        }
    } catch (const std::exception& E) {
        Log(QStringLiteral("Reconnect/Reset client socket exception: ") + QString::fromUtf8(E.what()));
    }
    try {
        if (T >= NextStreamingSocketRetryConnectionTime &&
            (FDownloadFileSocketRetryConnection > 0 || !C.Connected() || !S.Connected())) {
            // The stream socket follows the command socket: while that one is down, this branch is
            // taken and no stream connection is tried. Once it is up, state 2 leads to the connect
            // below.
            if (FDownloadFileSocketRetryConnection == 1 || !C.Connected() ||
                (!S.Connected() && FDownloadFileSocketRetryConnection != 2)) {
                // With the command socket down this branch comes round every 2 seconds; a stream
                // socket already closed in state 2 is then neither closed nor logged again.
                if (S.Connected() || FDownloadFileSocketRetryConnection != 2) {
                    Log(QStringLiteral("Resetting streaming client for reconnection..."));
                    S.SetConnected(false);
                }
                NextStreamingSocketRetryConnectionTime = T + 2000;
                FDownloadFileSocketRetryConnection = 2;
            } else {
                Log(QStringLiteral("Reconnecting streaming client..."));
                NextStreamingSocketRetryConnectionTime = T + 5000;
                FDownloadFileSocketRetryConnection = 1;
                FStreamConnectionUp = false;
                S.SetConnected(true);
            }
        }
    } catch (const std::exception& E) {
        Log(QStringLiteral("Reconnect/Reset streaming client socket exception: ") + QString::fromUtf8(E.what()));
    }
}

// ---------------------------------------------------------------------------
// Sending
// ---------------------------------------------------------------------------

void TFrame_ZELLANClient::SendCommandString(const QString& aCommandStr) {
    // Only queues the text; SendCommandString_Flush sends it at the end of the idle pass. Without
    // a connection the text is dropped, so a command meant for one session is not kept for the
    // next.
    if (aCommandStr.isEmpty() || !ZELLAN_TCPClient->Connected()) return;
    std::lock_guard<std::recursive_mutex> L(FSendCommandStr_CS);
    if (FSendQueueFull) return;
    // The limit is in bytes and a QString character takes two. A command that does not fit is
    // refused whole, and the flag then refuses later ones too, so the server never gets a sequence
    // with a gap in it.
    if ((FSendCommandStr.size() + aCommandStr.size()) * 2 > cZELNetClientMaxSendQueueBytes) {
        // The server takes nothing: the next flush resets the connection.
        FSendQueueFull = true;
        return;
    }
    FSendCommandStr += aCommandStr;
}

void TFrame_ZELLANClient::SendCommandString_Flush() {
    std::lock_guard<std::recursive_mutex> L(FSendCommandStr_CS);
    if (!ZELLAN_TCPClient->Connected()) {
        // Text queued for a lost connection is discarded; otherwise the next session would begin
        // with the remains of the old one.
        FSendCommandStr.clear();
        FSendQueueFull = false;
        return;
    }
    if (FSendQueueFull) {
        Log(QStringLiteral("Send queue full (") + QString::number(FSendCommandStr.size() * 2) +
            QStringLiteral(" bytes the server has not taken): resetting the connection"));
        FSendCommandStr.clear();
        FSendQueueFull = false;
        ZELLAN_TCPClient->SetConnected(false);
        FMainSocketRetryConnection = 1;
        return;
    }
    if (FSendCommandStr.isEmpty()) return;
    const int N = ZELLAN_TCPClient->Send(FSendCommandStr);
    // Send may take only part of the text. Its result is in bytes, so half as many characters are
    // removed: 8 bytes taken drop 4 characters, and the rest waits for the next flush.
    if (N > 0) FSendCommandStr.remove(0, N / 2);
}

void TFrame_ZELLANClient::AddCommandToSendFromOtherThread(const QString& aCommandStr) {
    if (!ZELLAN_TCPClient->Connected()) return;
    // This list has its own lock, separate from the send queue's. Entries wait here until an idle
    // pass of an identified client moves them to the queue in the order they were added.
    std::lock_guard<std::mutex> L(FCommandsFromOtherThreadsToSend_CS);
    FCommandsFromOtherThreadsToSend.append(aCommandStr);
}

// True means the command socket was connected and the text handed to the queue, not that the
// server has received it.
bool TFrame_ZELLANClient::SendClientStatusInfoMessage(const QString& aMessage) {
    if (!ZELLAN_TCPClient->Connected()) return false;
    SendCommandString(QStringLiteral("^SendClientStatusInfos=") + aMessage + cZELNetEndTag);
    return true;
}

void TFrame_ZELLANClient::Send_ClientTrigger_End(int ListID, int ListIndex) {
    // Goes through the list for other threads instead of the send queue. List 3 and index 7 give
    // "^ClientTriggered_End=3;7" followed by the end tag.
    AddCommandToSendFromOtherThread(QStringLiteral("^ClientTriggered_End=") + QString::number(ListID) + ";" +
                                    QString::number(ListIndex) + cZELNetEndTag);
}

void TFrame_ZELLANClient::Request_SurfaceFont_TextData(int Address) {
    AddCommandToSendFromOtherThread(QStringLiteral("^Request_SurfaceFont_TextData=") + QString::number(Address) +
                                    cZELNetEndTag);
}

void TFrame_ZELLANClient::Request_DevicesONOFFStatus() {
    // Only a flag, so several requests before the next identified idle pass become one message.
    if (ZELLAN_TCPClient->Connected()) FNeeds_Request_DevicesONOFFStatus = true;
}

// ---------------------------------------------------------------------------
// Idle pass
// ---------------------------------------------------------------------------

// A live clock stream whose catch-up or slow-down step has run out returns
// to the server's rate; without a reply renewing the step it would keep the
// corrected rate for good.
void TFrame_ZELLANClient::ResyncLiveClockStreamsToServerRate(int64_t T) {
    TLiveClockStreamManager* Streams = GlobalLiveClockStreamManager;
    if (!Streams) return;
    for (int Address = 0; Address < Streams->LiveClockStreamCount(); ++Address) {
        TLiveClockStream* Stream = Streams->LiveClockStream(Address);
        // A timeout of 0 means that no step is running for this stream.
        if (!Stream || Stream->ClientMode_ResynctoNormalSpeedTimeOut == 0 ||
            T < Stream->ClientMode_ResynctoNormalSpeedTimeOut)
            continue;
        Stream->ClientMode_ResynctoNormalSpeedTimeOut = 0;
        Stream->SetSpeedRate(Stream->ClientMode_ServerSpeedRate);
    }
}

void TFrame_ZELLANClient::IdleAction(int64_t) {
    if (!GlobalFinishedInitialization.load() || ApplicationFormClosed.load() || FIsDEInitialized) return;
    // Counts passes that run inside another one. Closing projects, FileSyncStep and NETEditIdle
    // run only at a count of 1, so a nested pass can't start them a second time. The decrement
    // stands after the catch so that a caught exception does not leave the count raised.
    ++IdleAction_Rekursion;
    try {
        const int64_t T = Tick();
        // Ends a rate step from UpdateNetSyncState once its second is over. If replies stop
        // coming, the client would otherwise go on playing at the corrected rate and drift away
        // from the server.
        if (ResynctoNormalSpeedTimeOut != 0 && T >= ResynctoNormalSpeedTimeOut) {
            ResynctoNormalSpeedTimeOut = 0;
            if (auto* M = Media()) M->SetPlaybackRate(FServerPlaybackRate);
            FClientSyncState.clear();
        }
        ResyncLiveClockStreamsToServerRate(T);
        if (!FInitialized) {
            // Initialization waits for a number of idle passes after the program has started;
            // until then no connection is attempted.
            if (FIdleCountUntilInitialisation > 0)
                --FIdleCountUntilInitialisation;
            else
                Initialize();
        } else {
            if (FEnabled) {
                ReconnectMachines(T);
            } else {
                // SetEnabled only changes the flag when switching off; the sockets are closed
                // here, in the next pass.
                if (ZELLAN_TCPClient->Connected()) {
                    ZELLAN_TCPClient->SetConnected(false);
                    SetStatusCaption(QStringLiteral("Client disabled"), true);
                }
                if (ZELLAN_TCPClient_StreamTransfer->Connected()) {
                    ZELLAN_TCPClient_StreamTransfer->SetConnected(false);
                    Log(QStringLiteral("Streaming client disabled"));
                }
                CallIfSet(MultiheadServices().LeaveClientMultiheadPreset);
            }
            if (FCloseProjectsForNewSession && IdleAction_Rekursion.load() == 1) {
                // The old session's show ends first: the transport stops, and
                // its players have a while to let go before the projects go.
                if (FCloseProjectsAt == 0) {
                    FCloseProjectsAt = T + cZELNetClientCloseAfterStopMS;
                    if (TGlobalMediaManager* M = Media(); M && M->Status() != msStopped) M->SetStatus(msStopped);
                } else if (T >= FCloseProjectsAt) {
                    FCloseProjectsForNewSession = false;
                    FCloseProjectsAt = 0;
                    CallIfSet(MainWindowServices().CloseAllProjects);
                }
            }
            // The server reads nothing but the identification before it has
            // identified this client: the session request waits for that.
            if (FSession_DataRequest_Needed && ZELLAN_TCPClient->Connected() && Identified()) {
                // The flag is cleared right away, so the request goes out once per connection.
                // Project, download and file work is left out of this pass and resumes in the
                // next.
                SendCommandString(QStringLiteral("^Request_Server_SessionData\u00B0"));
                FSession_DataRequest_Needed = false;
            } else {
                ProjectWaitingForMediaIdle(T);
                DownloadIdle(T);
                if (IdleAction_Rekursion.load() == 1) {
                    FileSyncStep(T);
                    NETEditIdle(T);
                }
            }
            if (Identified() && !ReceiveFileFromServer_InProgress) {
                // FAuthentifiedAtTime starts with the connection. If it falls 30 seconds behind,
                // state 1 asks for a reset and the due time of 0 lets the next ReconnectMachines
                // call act at once. A file being received suspends this check.
                if (T - FAuthentifiedAtTime >= 30000) {
                    FMainSocketRetryConnection = 1;
                    NextMainSocketRetryConnectionTime = 0;
                } else if (T >= NextUpdateCompleteStatusTime && !UpdateCompleteStatusTimeInProgress) {
                    // One status request is open at a time, and the time of asking is kept in
                    // FRequestCompleteStatusBaseTime.
                    UpdateCompleteStatusTimeInProgress = true;
                    NextUpdateCompleteStatusTime = T + 2000;
                    FRequestCompleteStatusBaseTime = T;
                    SendCommandString(QStringLiteral("^RequestCompleteStatus\u00B0"));
                } else if (UpdateCompleteStatusTimeInProgress && T >= NextUpdateCompleteStatusTime + 5000) {
                    UpdateCompleteStatusTimeInProgress = false;
                }
            }
            if (T >= NextIdleActionTime_UpdateStatus) {
                // The 2-second status pass: the live clocks' sync request.
                NextIdleActionTime_UpdateStatus = T + 2000;
                // An empty result is fine here, because SendCommandString ignores empty text.
                SendCommandString(GetZEL_LANConnectionManager()->LiveClockStreams_CheckRequestSync(
                    IsConnectedAndInSlaveModeAndNotDisabledByServer(), ZELLAN_TCPClient.get()));
                OutputWindowIdle(T);
            }
            if (Identified()) {
                ScreenReadyIdle();
                if (FNeeds_Request_DevicesONOFFStatus) {
                    FNeeds_Request_DevicesONOFFStatus = false;
                    SendCommandString(QStringLiteral("^RequestDevicesEnabledStatus\u00B0"));
                }
                // The lock for the other threads' lists is held while SendCommandString takes the
                // queue's lock. Code that needs both has to take them in this order, or two
                // threads can block each other. The same lock covers
                // FFilesToCheckFromOtherThreads.
                std::lock_guard<std::mutex> L(FCommandsFromOtherThreadsToSend_CS);
                for (const QString& C : FCommandsFromOtherThreadsToSend) SendCommandString(C);
                FCommandsFromOtherThreadsToSend.clear();
                for (const QString& F : FFilesToCheckFromOtherThreads)
                    AddSorted(ClientFilesUpdate_FileList, ServerNameOf(F));
                FFilesToCheckFromOtherThreads.clear();
            }
        }
        // Flushing last lets the commands gathered in this pass leave together. If an exception
        // skips it, the text stays queued for a later pass.
        SendCommandString_Flush();
    } catch (const std::exception& E) {
        Log(QStringLiteral("TFrame_ZELLANClient.IdleAction exception: ") + QString::fromUtf8(E.what()));
    }
    --IdleAction_Rekursion;
}

// Passes IsSet through, so it can stand as the condition around a call to an optional service, and
// logs What the first time that service is found unset.
bool TFrame_ZELLANClient::NeighbourSet(bool IsSet, const QString& What) {
    if (IsSet) return true;
    if (!FVisualOutputNotAppliedLogged.contains(What)) {
        FVisualOutputNotAppliedLogged.append(What);
        Log(QStringLiteral("Server message not applied (") + What + QStringLiteral("): not available in this program"));
    }
    return false;
}

void TFrame_ZELLANClient::ScreenReadyIdle() {
    // Without a renderer service the answer counts as busy, so the server is told the screen is
    // not ready.
    const bool Busy = CallOr(RendererServices().RendererBusy, true);
    // Sends only on a change or when a new connection forces it; otherwise each idle pass would
    // repeat the message.
    if (!FForceSendIsScreenReady && FIsScreenReady == !Busy) return;
    FForceSendIsScreenReady = false;
    FIsScreenReady = !Busy;
    SendCommandString(QStringLiteral("^SendScreenReady=") +
                      (FIsScreenReady ? QStringLiteral("-1") : QStringLiteral("0")) + cZELNetEndTag);
}

// ---------------------------------------------------------------------------
// Position and rate sync
// ---------------------------------------------------------------------------

bool TFrame_ZELLANClient::EvaluateCompleteStatus(QString Status, int64_t RequestTime) {
    // Reads a reply of the form "CS" plus fields that each end in a semicolon: status, position,
    // delay, rate and server time, then optionally stretch, no-audio and sync mode. Returns true
    // only if the status was handed on to UpdateNetSyncState.
    if (!Status.startsWith(QStringLiteral("CS"))) return false;
    Status.remove(0, 2);
    QStringList F;
    while (true) {
        const qsizetype P = Status.indexOf(';');
        // Stops when no semicolon is left, and also at an empty field, which cuts off the fields
        // after it. Text without a closing semicolon is not taken: "5;7" yields only "5".
        if (P < 1) break;
        F.append(Status.left(P));
        Status.remove(0, P + 1);
    }
    int64_t S = 0, Pos = 0, Delay = 0;
    double Rate = FServerPlaybackRate;
    // All required fields are checked before a member changes, so a damaged reply leaves the
    // previous delay and rate in force. The range check also makes the later cast to TMediaStatus
    // valid.
    if (F.size() < 5 || !ZELNetToInt64(F[0], S) || !ZELNetToInt64(F[1], Pos) || !ZELNetToInt64(F[2], Delay) ||
        !ToDouble(F[3], Rate) || S < msClosed || S > msRecording) {
        Log(QStringLiteral("Received incomplete status: not evaluated"));
        return false;
    }
    FClientDelay = Delay;
    FServerPlaybackRate = Rate;
    const int64_t T = Tick();
    FPingTimeMS = int(T - RequestTime);
    FLabel_Client_Infos_Caption = QStringLiteral("(") + ZELNetTimeText() + QStringLiteral(" Ping: ") +
                                  QString::number(FPingTimeMS) + QStringLiteral("ms)");
    FServerTime = QDateTime::fromString(F[4], QStringLiteral("d.M.yyyy H:mm:ss"));
    // A second attempt with fixed two-digit fields. If both fail, the time stays invalid and
    // AdoptServerTime does nothing, but the position sync still goes ahead.
    if (!FServerTime.isValid()) FServerTime = QDateTime::fromString(F[4], QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    AdoptServerTime(FPingTimeMS, F[4]);
    bool Stretch = false;
    if (F.size() > 5 && ToBool(F[5], Stretch)) {
        const auto& V = RendererServices();
        if (NeighbourSet(bool(V.SetStretchOutputToScreen), QStringLiteral("stretch output")))
            V.SetStretchOutputToScreen(Stretch);
    }
    TGlobalMediaManager* M = Media();
    if (F.size() > 6 && M) {
        bool NoAudio = false;
        if (ToBool(F[6], NoAudio) && NoAudio != M->SyncToPCClockNoAudio_NETClient()) {
            M->SetSyncToPCClockNoAudio_NETClient(NoAudio);
            if (M->SyncToPCClockNoAudio_NETClient() == NoAudio)
                Log(NoAudio ? QStringLiteral("Sound output turned off by the server (synced to the PC-clock)")
                            : QStringLiteral("Sound output turned on by the server"));
            // A reply that changes the audio mode does not move the transport as well; the
            // position is synced by a later reply that finds the mode already matching.
            return false;
        }
    }
    if (F.size() > 7 && M) {
        int64_t Mode = NETClientSync_FullSync;
        // An unreadable or unknown mode becomes full sync. A reply without this field leaves the
        // mode as it was.
        if (!ZELNetToInt64(F[7], Mode) || Mode < 0 || Mode > 3) Mode = NETClientSync_FullSync;
        M->SyncMode_NETClient.store(int(Mode));
    }
    UpdateNetSyncState(TMediaStatus(S), Pos, FServerPlaybackRate, RequestTime);
    return true;
}

void TFrame_ZELLANClient::AdoptServerTime(int64_t PingMS, const QString& ServerTimeText) {
    const int64_t T = Tick();
    // A long or unknown round trip makes the server's time too old to adopt, so the ping has to
    // lie between 0 and 99 ms.
    if (T < FNextTimeToCheckServerTime || PingMS < 0 || PingMS > 99 || !FServerTime.isValid()) return;
    const QDateTime Now = QDateTime::currentDateTime();
    // The two clocks may differ by up to 2 seconds: 1.5 seconds off is left alone, 3 seconds off
    // is adjusted.
    if (FServerTime.addMSecs(2000) >= Now && FServerTime.addMSecs(-2000) <= Now) return;
    QString Line = QStringLiteral("Adjusting local-time(") + Now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                   QStringLiteral(") to server-time(") + ServerTimeText + QStringLiteral(") (Ping: ") +
                   QString::number(PingMS) + QStringLiteral("ms): ");
    // The transport runs on the master clock, whose rate the server corrects
    // ("^SendClientPCClockSpeedrate="); the system clock is only set when the
    // user allowed it and the process holds the privilege.
    QString Error;
    if (!AllowSetSystemClock) {
        Line += QStringLiteral(
            "not allowed by the client settings (system clock left alone, the master clock follows the server)");
        // The wait also limits the log: a refusal or a failure is reported at most once a minute,
        // while after a success the clock may be checked again in 10 seconds.
        FNextTimeToCheckServerTime = T + 60000;
    } else if (CallOr(InstanceLinkServices().SetSystemLocalTime, false, FServerTime, Error)) {
        Line += QStringLiteral("OK");
        FNextTimeToCheckServerTime = T + 10000;
    } else {
        // An empty Error means that setting the time itself failed; a filled one carries the
        // reason why the privilege was not obtained.
        Line += Error.isEmpty() ? QStringLiteral("SetLocalTime(") + ServerTimeText + QStringLiteral(") FAILED")
                                : QStringLiteral("Adjusting privilege-level FAILED: ") + Error;
        FNextTimeToCheckServerTime = T + 60000;
    }
    Log(Line);
    SetDownloadInformationCaption(ZELNetTimeText() + QStringLiteral(": ") + Line);
}

void TFrame_ZELLANClient::RepositionToServer(int64_t ServerPosition, double ServerRate, int64_t PingMS) {
    TGlobalMediaManager* M = Media();
    // Positions count 10000 units per millisecond. The server has moved on during the ping, so
    // that time, scaled by the playback rate, is added: 20 ms at rate 1.0 adds 200000.
    // FClientDelay is subtracted to keep the client that far behind. The manager is used
    // unchecked; UpdateNetSyncState has already tested it.
    M->SetPlayPosition(ServerPosition + int64_t(std::llround(double(PingMS) * M->PlaybackRate())) * 10000 -
                       FClientDelay);
    M->SetPlaybackRate(ServerRate);
    M->SetStatus(msPlaying);
}

// Brings the local transport in line with one server status and reports the outcome back. How far
// it goes depends on the sync mode; while a project loads or a file is transferred it does
// nothing.
void TFrame_ZELLANClient::UpdateNetSyncState(TMediaStatus ServerStatus, int64_t ServerPosition, double ServerRate,
                                             int64_t RequestTime) {
    TGlobalMediaManager* M = Media();
    if (!M) return;
    const int64_t T = Tick();
    const int64_t Ping = T - RequestTime;
    const QString Active = CallOr(TransportServices().ActiveProjectFileName, QString());
    // During a load or transfer the open project may not be the one the server means, so its
    // position would be applied to the wrong content.
    if (CallOr(TransportServices().IsProjectLoading, false) || FDownloadFileInProgress ||
        ReceiveFileFromServer_InProgress || T < FDownloadFileTransferTimeOut)
        return;
    // Waits until the active project bears the name synced from the server. Once that has held,
    // the flag skips the comparison; with no synced name there is nothing to compare.
    if (!FProjectNameCheckedForUpdateStatus && !FActualProjectFileNameSyncedTolServer.isEmpty() &&
        (Active.isEmpty() || !SameName(Active, FActualProjectFileNameSyncedTolServer)))
        return;
    FProjectNameCheckedForUpdateStatus = true;
    const int Mode = M->SyncMode_NETClient.load();
    QString State;
    QString Accuracy;
    // A round trip of a second or more, or a negative one, says too little about where the server
    // is now, so the transport is left alone and only the state is reported.
    if (Ping > 999 || Ping < 0) {
        State = QStringLiteral("High Ping:") + QString::number(Ping) + QStringLiteral("ms");
    } else if (Mode == NETClientSync_NoSync) {
        State = QStringLiteral("No sync mode! Ping (") + QString::number(Ping) + QStringLiteral("ms)");
    } else if (Mode == NETClientSync_FullSync || Mode == NETClientSync_StateOnly ||
               (Mode == NETClientSync_StateChangesOnly && ServerStatus != UpdatePlaybackStatus_LastIncoming_Status)) {
        if (Mode == NETClientSync_FullSync && ServerStatus == msPlaying) {
            if (M->Status() == msPlaying) {
                // In milliseconds, positive when the client is ahead; the wanted delay is added so
                // that a client exactly that far behind counts as in sync. Local 605000000 against
                // server 600000000 without delay gives 500. At rate 1.0 and ping 20 that is not
                // above the 500 limit, so the 1.2 row applies and the client slows to about 0.833.
                const int64_t Diff = (M->PlayPosition() + FClientDelay - ServerPosition) / 10000;
                FServerToLocalPlaypositionDiffMS = int(Diff);
                Accuracy = ZELNetTimeText() + QStringLiteral("Playing, Accuracy: ") + QString::number(Diff) +
                           QStringLiteral("ms +-") + QString::number(Ping);
                if (FClientDelay != 0)
                    Accuracy +=
                        QStringLiteral(" (Delay: ") + QString::number(FClientDelay / 10000) + QStringLiteral("ms)");
                const TNetSyncStep Step = ComputeNetSyncStep(Diff, Ping, ServerRate);
                State = Step.State;
                if (Step.Reposition) {
                    // The transport is stopped for the jump; RepositionToServer starts it again
                    // after setting position and rate.
                    M->SetStatus(msStopped);
                    RepositionToServer(ServerPosition, ServerRate, Ping);
                } else if (Step.Step) {
                    // The factor is applied to the server's rate, not to the current local one, so
                    // repeated steps do not build up: two in a row still give 1.2 times the
                    // server's rate, not 1.44.
                    M->SetPlaybackRate(ServerRate * Step.Factor);
                    // Each further step renews this second; without one, IdleAction returns to the
                    // server's rate.
                    ResynctoNormalSpeedTimeOut = T + 1000;
                } else if (!Step.KeepRate) {
                    M->SetPlaybackRate(ServerRate);
                    // In sync again: the running step is cancelled, as there is nothing left for
                    // IdleAction to restore. With KeepRate neither line runs, and a step under way
                    // lasts until its own timeout.
                    ResynctoNormalSpeedTimeOut = 0;
                }
                FClientSyncState = ZELNetTimeText() + QStringLiteral(": ") + State;
            } else {
                RepositionToServer(ServerPosition, ServerRate, Ping);
                FServerToLocalPlaypositionDiffMS = 0;
                Accuracy = ZELNetTimeText() + QStringLiteral("Starting, Accuracy: 0ms +-") + QString::number(Ping);
                State = QStringLiteral("Starting");
            }
        } else if (Mode == NETClientSync_FullSync) {
            if (M->Status() != ServerStatus) M->SetStatus(ServerStatus);
            // For a status other than playing, the position is taken exactly as sent, without
            // adding ping or delay.
            M->SetPlayPosition(ServerPosition);
            M->SetPlaybackRate(ServerRate);
            State = MediaStatusName(ServerStatus);
        } else {
            // The two state modes follow only the status; local position and rate stay as they
            // are.
            M->SetStatus(ServerStatus);
            State = QStringLiteral("Syncmode: ") + NETClientSyncModeText(Mode) + QStringLiteral(" (Ping: ") +
                    QString::number(Ping) + QStringLiteral("ms)");
        }
        if (Accuracy.isEmpty())
            Accuracy = ZELNetTimeText() + QStringLiteral("Locator = ") + M->PositionToTimeStr(M->PlayPosition(), false);
        FLabel_ServerToLocalTimeDiffMS_Caption = Accuracy;
    } else {
        State = QStringLiteral("Unsynced mode (Ping: ") + QString::number(Ping) + QStringLiteral("ms)");
    }
    // Stored after the comparison above. Set any earlier, each status would equal the last one and
    // the mode for state changes only would never act.
    UpdatePlaybackStatus_LastIncoming_Status = ServerStatus;
    // Reached in all modes and also with a high ping, so the server sees why a client is not
    // following. Accuracy is empty where the transport was left alone.
    SendClientStatusInfoMessage(QStringLiteral("[") + Accuracy + QStringLiteral(" ") + State);
}
