#pragma once
// The instance-link server: drives other program instances on the LAN (the
// clients of Frame_ZELLANClient). It keeps one entry per client (its
// settings, its two connections, its send queue and parser, ping and
// uploads), answers the clients' messages and pushes the transport's status,
// jumps and rate to them.
//
// Safety:
// - It listens only while enabled, on the address picked (one or all).
// - With a link password (ZELNetLinkPassword.h) a client is identified only
//   after proving the password, and proves the server in turn; without one
//   the server is open to the LAN, which its window says.
// - Until a client is identified only its identification and pings are
//   read. Files go only to identified clients and only when they are the
//   open project, a file that project uses, one of its undo steps or a warp
//   or mask preset; any other name (a ".." part, a link) gets BREAK answers
//   and a log line.
// - Text of a client that reaches cZELNetServerMaxInputBytes without an end
//   tag is dropped with a log line.
// - What waits to be sent to a client is bounded (cZELNetServerMaxSendQueueBytes):
//   a client that takes nothing is dropped with one log line. Before its
//   identification a client's ping is echoed only when it is short.
// - Connections are capped per peer address and overall; the entry of a
//   connection that closed without identifying is freed.
// - Lines about what unidentified clients send are short and bounded per
//   peer; wrong link passwords spend a budget of the peer, which then waits
//   for a growing time (ZELNetPeerGuards.h).
//
// Everything runs on the main thread: socket events arrive through the Qt
// event loop, the periodic work runs in IdleAction.

#include "foundation/ZEL_Services.h"
#include "network/ZELNetPeerGuards.h"
#include "network/ZEL_LANConnectionManager.h"
#include "services/InstanceLinkTypes.h"
#include "timeline/GlobalMedia_Types.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QUdpSocket;
class TSimpleTCPClient;
class TSimpleTCPServer;
class TCustomSimpleSocket;
class TFrame_ZELLANServer;
class TZELLANServerClientsList;

// The INI section of the server and its keys.
inline const QString cZELLANServerSection = QStringLiteral("ZEL_LAN_SERVER_Settings");
// Longest client text kept waiting for its end tag, in bytes on the wire.
constexpr qsizetype cZELNetServerMaxInputBytes = qsizetype(1) * 1024 * 1024;
// Most text waiting to go to one client (the queue and what the connection
// has not taken), in bytes on the wire.
constexpr qsizetype cZELNetServerMaxSendQueueBytes = qsizetype(1) * 1024 * 1024;
// Longest ping text echoed to a client that has not identified itself.
constexpr qsizetype cZELNetServerMaxPingBeforeIdentification = 64;
// Command connections held at once: from one peer address, and in all.
constexpr int cZELNetServerMaxConnectionsPerPeer = 8;
constexpr int cZELNetServerMaxConnections = 64;
// Motion-capture datagrams read in one pass of the main thread, and their
// bytes; what comes faster waits in the system's buffer (and beyond it is
// dropped there).
constexpr int cZELNetCaptureMaxDatagramsPerPass = 128;
constexpr qsizetype cZELNetCaptureMaxBytesPerPass = 64 * 1024;
// Bytes read each second from a command connection that has not identified
// itself (an identification takes well under 1 KB); beyond them its reading
// pauses until the second is over, so a flooder gets the main thread no
// longer than that.
constexpr qsizetype cZELNetServerUnidentifiedReadBytesPerSecond = 64 * 1024;
// The same for an identified client: its pings, status reports and requests
// take a few kilobytes a second; beyond this it waits like an unidentified
// one, so clients flooding requests share the main thread with the show.
constexpr qsizetype cZELNetServerIdentifiedReadBytesPerSecond = 512 * 1024;
// Bytes one read event of a command connection takes: the work of one
// event stays short however much a client has sent.
constexpr int cZELNetServerMaxReadPerEvent = 8 * 1024;
// How often the server asks an identified client to identify again (the
// client drops a server that has not confirmed it for 30 s).
constexpr int64_t cZELNetServerIdentifyIntervalMS = 10000;
// An identification request unanswered for this long drops the client.
constexpr int64_t cZELNetServerIdentifyTimeOutMS = 60000;

// The warp and mask preset files (full paths, existing or not) that head
// Head of Preset names: its warp, its soft-edge warps and its masks.
QStringList ZELNetServerHeadPresetFiles(const IMultiheadPreset& Preset, int Head);

// The server side of one client instance.
class TZELLANServerClientsListItem : public TZELLANServerCustomClientsListItem {
public:
    explicit TZELLANServerClientsListItem(TZELLANServerClientsList* Parent);
    ~TZELLANServerClientsListItem() override;
    TZELLANServerClientsListItem(const TZELLANServerClientsListItem&) = delete;
    TZELLANServerClientsListItem& operator=(const TZELLANServerClientsListItem&) = delete;

    // --- Head table -------------------------------------------------------
    int GetHeadsCount() override { return int(FHeads.size()); }
    QString GetHeadsModeDescr(bool Shortform) override;
    int GetHeadsNr(int Index) override;
    void SetHeadsCount(int Value) override;
    void SetHeadsNr(int Index, int Value) override;

    // --- Operator settings --------------------------------------------------
    bool Enabled = true;
    bool Selected = false;
    bool Fullscreen = false;
    bool InfoMode = false;
    bool StretchToExtentsMode = false;
    bool MediaSync = true;
    bool SameProjectAsServer = true;
    bool ZELNetEditing = true;
    bool SyncToPCClockMode = true;
    int SyncMode_NETClient = 0;
    int DelayMS = 0;
    bool BlackScreenMode() const { return FBlackScreenMode; }
    // Also sends the mode at the next pass when it changes.
    void SetBlackScreenMode(bool Value);
    double PCClockSpeed() const { return FPCClockSpeed; }
    // Clamped to 0.8 .. 1.2; a change is sent to a connected client.
    void SetPCClockSpeed(double Value);
    QString Host() const { return FHost; }
    void SetHost(const QString& Value);
    QString Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value.toUpper(); }
    bool ForceClientFilesUpdateNextTime = false;
    bool ForceClientReloadObjectsNextTime = false;
    int ForceFullscreenResolutionIndex = -1;

    // --- State --------------------------------------------------------------
    TSimpleTCPClient* MainSocket() const { return FAssignedTCPClient; }
    TSimpleTCPClient* StreamSocket() const { return FAssignedStreamingTCPClient; }
    void SetMainSocket(TSimpleTCPClient* Socket);
    void SetStreamSocket(TSimpleTCPClient* Socket);
    bool Connected() const;
    bool StreamingSocketConnected() const;
    bool Identified() const;
    // Made for a connection (not by the operator) and never identified.
    bool Unclaimed() const { return FCreatedForConnection && !FEverIdentified; }
    int64_t PingTimeMS() const { return FPingTimeMS; }
    double PCClockSpeedrateMeasurement() const { return FSpeedrate; }
    bool ScreenReady() const { return FIsScreenReady; }
    // The client has reported its screen's state at least once.
    bool ScreenReportArrived() const { return FIsScreenReadyClientMessageTimeOut != 0; }
    QString ReceivedClientComputerName() const { return FReceivedClientComputerName; }
    QString ReceivedClientComputerHOSTIP() const { return FReceivedClientComputerHOSTIP; }
    // The row's information text (client messages, status infos, uploads).
    QString InfoText() const { return FInfoText; }
    // What the client reported with its last status infos.
    QString ClientStatusInfos() const { return FClientStatusInfos; }
    // The client was told to keep its sound off (it syncs to its PC-clock).
    bool ClientSoundOff() const { return FClientSoundOff == 1 && Connected(); }
    // Bytes of the running upload sent so far, and its size.
    int64_t UploadPosition() const { return FStreamPosition; }
    int64_t UploadSize() const { return FStreamSize; }
    float LastSentPlaybackRate = 12345.0f;
    // The server's status counter when the entry was last updated.
    uint32_t UpdateStatusCounter = 0;

    // --- Sending ------------------------------------------------------------
    // Queued only while the command connection stands; otherwise dropped.
    void SendCommandString(const QString& aCommandStr);
    // Sends what the connection takes; with Sync waits (at most 2 s) while
    // it is blocked.
    void SendCommandString_Flush(bool Sync);
    std::recursive_mutex& SendQueueLock() { return FSendCommandStr_CS; }
    qsizetype QueuedCharacters() const { return FSendCommandStr.size(); }

    void IdleAction(int64_t IdleTime);
    // Text received on the command connection.
    void ProcessNewData(const QByteArray& Bytes);
    // Counts Bytes read from the command connection; true when a client that
    // has not identified itself has used up this second's reading.
    bool ReadBudgetSpent(qsizetype Bytes, int64_t Now, int64_t& WaitMS);
    void PCClockSpeedrateMeasurement_Reset();
    // The row display after a lost connection.
    void ResetAfterLostConnection(const QString& Text);
    // Asks the client to fetch the file (media sync clients).
    bool AddFileToUpload(const QString& aFileName);
    // Asks the client to check the file against the server's copy.
    bool AddFileToSync(const QString& aFileName);
    const QStringList& FilesToSync() const { return FFilesToSyncWithClientList; }
    // Drops the client's connections (disabled, timed out, refused).
    void DropConnections();
    // The head configuration goes out at the next pass; with all warp and
    // mask files of the server's preset too.
    void ForceSendMultiheadConfiguration(bool WithAllWarpFiles);
    // Queues a small text file (a warp or mask preset) to be sent in place
    // on the command connection; false when it is queued already.
    bool AddStringFileToUploadOnPrimarySocket(const QString& aFileName);
    // Sends the file in place now: its header, its bytes, the end tag; false
    // when the client is not identified or the file can not be read.
    bool UploadStringFileOnPrimarySocket(const QString& aFileName);
    // What the client last reported of its full-screen modes.
    const QStringList& FullscreenResolutions() const { return FFullscreenResolutions; }
    int FullscreenResolutionIndex() const { return FFullscreenResolutionIndex; }
    // The in-place uploads waiting, and whether one waits for its receipt.
    const QStringList& StringFilesToUpload() const { return FStringFilesToUploadOnPrimarySocketList; }
    bool StringFileReceiptAwaited(int64_t Now) const {
        return UploadStringFileOnPrimarySocket_TimeOut != 0 && Now < UploadStringFileOnPrimarySocket_TimeOut;
    }

private:
    friend class TFrame_ZELLANServer;
    friend class TZELLANServerClientsList;
    TFrame_ZELLANServer* Frame() const;
    void BuildReader();
    void RequestIdentification(int64_t Now);
    void HandleIdentification(QString Param);
    void HandleRequestFile(QString Param);
    void HandleRequestFileInfos(QString Param);
    void HandleRequestFileFrom(QString Param);
    void HandleSendPing(QString Param);
    void SendProjectName();
    void ClearStreaming();
    void SetInfoText(const QString& Text) { FInfoText = Text; }

    TZELLANServerClientsList* FParent;
    QString FHost, FName;
    bool FBlackScreenMode = false;
    bool FForceBlackScreenMode = false;
    double FPCClockSpeed = 1.0;
    double FForcePCClockSpeedrate = 0.0;
    std::vector<int> FHeads;

    TSimpleTCPClient* FAssignedTCPClient = nullptr;
    TSimpleTCPClient* FAssignedStreamingTCPClient = nullptr;

    // Guards the send queue. Recursive: the server holds it (SendQueueLock) and calls
    // SendCommandString and SendCommandString_Flush, which take it again.
    std::recursive_mutex FSendCommandStr_CS;
    QString FSendCommandStr;
    // The client took nothing while the queue reached its bound: the next
    // flush drops the connection.
    bool FSendQueueFull = false;
    std::unique_ptr<TZELNetMessageReader> FReader;
    bool FCreatedForConnection = false;
    bool FEverIdentified = false;
    // A line about this client: bounded per peer while it is not identified.
    void PeerLog(const QString& Text);
    void AnswerCompleteStatus();
    bool FProjectNameRequested = false;
    // The complete status is answered once per read, however often it was asked.
    bool FCompleteStatusRequested = false;

    // Reading of the command connection while not identified.
    TZELNetReadBudget FUnidentifiedReading{cZELNetServerUnidentifiedReadBytesPerSecond};
    TZELNetReadBudget FIdentifiedReading{cZELNetServerIdentifiedReadBytesPerSecond};

    // Identification.
    bool FIdentified = false;
    bool FIdentRequestOutstanding = false;
    int64_t FIdentRequestTime = 0;
    int64_t FNextIdentRequestTime = 0;
    QString FServerNonce;

    // Ping and clock-rate measurement.
    int64_t FNextPingAtTime = 0;
    int64_t FPingBaseTime = 0;
    int64_t FPingTimeMS = 9999;
    int FSpeedrateTag = 0;
    double FSpeedrate = 1.0;
    int64_t FSpeedBaseClient = 0, FSpeedBaseServer = 0;

    bool FNeedsClientComputerName = true;
    QString FReceivedClientComputerName, FReceivedClientComputerHOSTName, FReceivedClientComputerHOSTIP;
    int64_t ForceRequestClientFullscreenResolutionsNextTime = 0;
    int64_t NextTimeForUpdateProject = 0;
    bool FNeedsToSendDevicesONOFFStatusString = false;
    bool FIsScreenReady = true;
    int64_t FIsScreenReadyClientMessageTimeOut = 0;
    QString FInfoText = QStringLiteral("...");
    QString FClientStatusInfos;

    // Uploads over the file-transfer connection.
    QStringList FFilesToUploadList;
    // Files the client is asked to check against the server's copies; a
    // client new to the link gets the open project's files this way before
    // it learns the project's name, so that they are there when it opens it.
    QStringList FFilesToSyncWithClientList;
    bool FProjectNameAfterSync = false;
    bool FClient_ReadyForDataStreaming = false;
    QString StreamingDateiNameIncoming;  // requested, upload not started
    QString StreamingDateiName;          // the open upload's name as requested
    std::unique_ptr<QFile> FStream;
    int64_t FStreamSize = 0;
    int64_t FStreamPosition = 0;
    bool NeedsNewStreamTransferRequest = false;
    // When the client is told to check the files of its project (after its
    // first identification and after it received the server's project).
    int64_t FForceFilesUpdateAtTime = 0;
    // The last name whose information was refused (logged once in a row).
    QString FLastRefusedInfos;
    int FClientSoundOff = -1;  // as last sent to this connection: -1 nothing yet, 0 on, 1 off

    // Head configuration and files sent in place.
    int64_t FNextSendMultiheadConfigurationTime = 0;
    bool FClientNeedsAllWarpFiles = false;
    QStringList FStringFilesToUploadOnPrimarySocketList;
    int64_t UploadStringFileOnPrimarySocket_TimeOut = 0;
    QStringList FFullscreenResolutions;
    int FFullscreenResolutionIndex = -1;
    void SendMultiheadConfiguration(int64_t IdleTime);
    void QueueAllWarpFiles();
    void HandleClientTriggered(QString Param, bool Begin);
    void HandleSurfaceFontRequest(QString Param);
    QString CompleteStatusAnswer();
    void NoteClientSound(bool Off);

    // --- NET editing and freeze screen ---
public:
    bool NETEditing_NeedsRestoreState() const { return FNETEditing_NeedsRestoreState; }
    int NetEditing_CurrentUndoIndex() const { return FNetEditing_CurrentUndoIndex; }

private:
    bool FNETEditing_NeedsRestoreState = false;
    int32_t FNetEditing_CurrentUndoIndex = 0;
    // --- end NET editing and freeze screen ---
};

// The entries in index order (sorted by host, without regard to case).
class TZELLANServerClientsList {
public:
    explicit TZELLANServerClientsList(TFrame_ZELLANServer* Parent) : FParent(Parent) {}
    ~TZELLANServerClientsList();
    TFrame_ZELLANServer* Parent() const { return FParent; }
    int ClientsCount() const;
    // Null beyond the end.
    TZELLANServerClientsListItem* Item(int Index) const;
    // Finds or adds the entry of a connection (without one: a blank entry,
    // the "Add" button).
    TZELLANServerClientsListItem* UpdateOrAddClient(TSimpleTCPClient* Socket, bool UseStreamingServer,
                                                    uint32_t UpdateStatusCounter);
    // Removes the entry unless one of its connections stands.
    bool Delete(int Index);
    // Frees the entries made for connections that closed without
    // identifying; true when any went.
    bool RemoveUnclaimed();
    // Called after entries were removed (the window rebuilds its rows).
    std::function<void()> OnEntriesRemoved;
    // Keeps the order after a host change.
    void Resort();
    std::recursive_mutex& Lock() const { return FLock; }

private:
    TFrame_ZELLANServer* FParent;
    std::vector<std::unique_ptr<TZELLANServerClientsListItem>> FClients;
    // Guards FClients. Recursive: the server holds it (Lock) and walks the list with Item,
    // which takes it again.
    mutable std::recursive_mutex FLock;
};

class TFrame_ZELLANServer {
public:
    TFrame_ZELLANServer();
    ~TFrame_ZELLANServer();
    TFrame_ZELLANServer(const TFrame_ZELLANServer&) = delete;
    TFrame_ZELLANServer& operator=(const TFrame_ZELLANServer&) = delete;

    // Loads the settings (and listens when they say so).
    void Initialize();
    // Once only: writes the settings, closes every connection.
    void DeInitialize();
    void IdleAction(int64_t IdleTime);

    // --- Settings -----------------------------------------------------------
    bool Enabled() const { return FEnabled; }
    // Listens (or stops) at once; false with the reason in the status when
    // the port cannot be had.
    bool SetEnabled(bool Value);
    quint16 Port() const { return FPort; }
    // A text that is no port number is refused: false, the port stays and
    // the status says why.
    bool SetPortText(const QString& Value);
    // The address to listen on: empty for every address of this computer.
    QString ListenAddress() const { return FListenAddress; }
    // False (the address stays) for a text that is no IPv4 address.
    bool SetListenAddress(const QString& Value);
    // Host is the address the server listens on (none while it listens on
    // every address): a client on the server's own host. A server on a
    // loopback address serves this computer's instances only: they are its
    // clients, not its own host.
    bool IsOwnHost(const QString& Host) const;
    bool HasLinkPassword() const { return !FLinkPassword.isEmpty(); }
    const QByteArray& LinkPassword() const { return FLinkPassword; }
    // Stored sealed at once; false when the key store refuses (status says).
    bool SetLinkPassword(const QByteArray& Value);
    bool NetEditingEnabled = false;
    int StartSyncOffsetTime() const { return FStartSyncOffsetTime; }
    void SetStartSyncOffsetTime(int Value) { FStartSyncOffsetTime = std::clamp(Value, 0, 1000); }
    int Buffersize_DataUploads() const { return FBuffersize_DataUploads; }
    void SetBuffersize_DataUploads(int Value);

    // --- State --------------------------------------------------------------
    bool Listening() const;
    bool IsAnyClientConnected() const { return FEnabled && FClientsConnected > 0; }
    int ClientsConnected() const { return FClientsConnected; }
    int ClientsIdentified() const { return FClientsIdentified; }
    TZELLANServerClientsList& Clients() { return *FDefinedClients; }
    QString StatusText() const { return FStatusText; }
    TSimpleTCPServer* CommandServer() const { return ZELLAN_TCPServer.get(); }
    TSimpleTCPServer* StreamServer() const { return ZELLAN_TCPServer_StreamTransfer.get(); }
    uint32_t UpdateStatusCounter = 0;

    // --- Broadcasts (to every enabled, identified client) ---------------------
    void Send_PlayPosition(int64_t PlayPosition);
    void Send_NewPlaybackStatus(TMediaStatus Status);
    void Send_PlaybackRate(float PlaybackRate);
    void Send_BlackScreenMode(bool BlackScreenOn, int64_t ActualFadeTime);
    // Sends the output's own black screen when it changed since the last
    // pass (run by the idle pass).
    void FollowOwnBlackScreen();
    // The output's black screen as the last pass saw it.
    bool OwnBlackScreen() const { return FOwnBlackScreen; }
    void Send_CloseProject(const QString& ProjectName);
    bool Send_CommandStrToClients(const QString& CommandStr);
    void Send_ExitProgram();
    void Send_SystemPowerOFF();
    void SendCommandStrToOtherClients(const QString& CommandStr, TSimpleTCPClient* Except);
    void ForceSocketReset();
    void ForceReloadObjectsToAllClients();
    void ForceUpdateCurrentProjectFilesToClients();
    void ForceUpdateDevicesONOFFStatus();
    void ForceUpdateFileToClients(const QString& aFileName);
    // The live-stream base times of one player (the last six values go as
    // -1), the interactivity input texts (built whole by the interactivity
    // classes), a text object's text and the colour management.
    void Send_LiveStreamBaseTime(const TLiveStreamPlayerBaseTimes& Times);
    void Send_Interactivity_InputData(const QString& Message);
    void Send_Interactivity_InputLiveCorrectionData(const QString& Message);
    // Always false.
    bool Send_SurfaceFont_TextData(int32_t Address, const QString& TextData);
    void SendGlobalColorManagementStatus();
    // Requests that the frame's idle pass acts on.
    void ForceUpdateGlobalColorManagementStatus();
    void ForceUpdateMultiheadPreset();
    // Queues the file for sending in place to every identified client one of
    // whose heads uses it (name compared without folder and extension). The
    // idle pass calls them for every warp and mask file of the preset's heads
    // that changed or appeared (checked once a second).
    void ForceUpdateWarpFileToClientsUsingIt(const QString& aFileName);
    void ForceUpdateSoftedgeMaskFileToClientsUsingIt(const QString& aFileName);
    bool NeedsUpdateMultiheadConfiguration = true;
    bool NeedsUpdateLocalMultiheadConfiguration = false;
    bool NeedsUpdateGlobalColorManagementStatus = true;

    // --- Local screen (the server machine's own output) ---
    // Its head configuration: which heads of the preset this machine shows.
    TZELLANServerClientsListItem& PrivateClient() { return *FPrivateClient; }
    bool MultiheadPreview = false;
    bool MultiheadPreviewALLHeads = false;
    bool SimulateMultiheadInWindowedMode = false;
    bool LocalScreen_PreviewMode = false;
    // In force while the server is enabled: the local screen shows neither
    // black screen nor freeze screen (the clients still do).
    bool LocalScreen_PreviewModeInForce() const { return FEnabled && LocalScreen_PreviewMode; }
    bool LocalScreen_SimulateMode() const { return SimulateMultiheadInWindowedMode; }
    // The preset heads the local screen draws while "Multihead:" is on: its
    // own heads, or (empty) all with "ALL heads". Without heads of its own
    // and without "ALL heads" it shows the default view (no multi-head).
    std::vector<int> LocalScreenHeads();

    // --- Files ----------------------------------------------------------------
    // The file behind a client's request when the request may be served (the
    // allowed set of the header); empty otherwise, with the reason.
    QString ServableFile(const TZELLANServerClientsListItem& Entry, const QString& Requested, QString& Reason) const;

    void ServerLog(const QString& Text) const;
    // A line about Peer's refused or unreadable input, bounded per peer.
    void PeerLog(const QString& Peer, const QString& Text);
    // Wrong link passwords of each peer (tests read it).
    const TZELNetGuessBudget& Guesses() const { return FGuesses; }
    const TZELNetPeerLogLimit& PeerLogLimit() const { return FPeerLog; }
    void SetStatusText(const QString& Text);

    // --- NET editing and freeze screen (Frame_ZELLANServer_NetEditing.cpp) ---
    // NET editing goes to the clients that are enabled, identified, play the
    // server's project, follow its editing and are not on the server's own
    // listen address; it needs the server enabled with clients, the NET
    // editing switch on and an open project.
    // Pushes a new undo step file (the two flags are not used).
    void Undo_Merken(const QString& AFileName, bool IsBeforeAction, bool ExecuteOnClientsIfBehindAction);
    // Tells the clients the undo state now current.
    void Undo_Execute(int32_t NewEndungsIndex, int32_t NrEditings, int32_t NewUndoCount, int32_t NewRedoCount);
    // Clears the clients' pending restore marks.
    void Undo_RestoreState();
    // Freezes (and releases) the output of every enabled, identified client
    // that is not on the server's own listen address.
    void BeginFreezeScreen(int32_t TimeOutMS, int32_t FadeDurationMS);
    void EndFreezeScreen(int32_t FadeDurationMS);
    // A running server with an identified client whose screen is not ready.
    bool AnyClientScreenBusy() const;
    // The answer to a client's request for the NET-editing base level.
    QString NETEditBaseLevelAnswer(const TZELLANServerClientsListItem& Entry) const;
    // --- end NET editing and freeze screen ---

    // --- Capture inputs (Frame_ZELLANServer_Capture.cpp) ----------------------
    // The capture server (TCP, capture and interactivity clients ask for the
    // addresses, live-clock times and pings) and the motion-capture datagram
    // socket listen only while the server and "Capture server" are enabled,
    // on the server's listen address and the stored ports.
    bool CaptureServerEnabled() const { return FCaptureServerEnabled; }
    // False (with the reason in the status) when a socket cannot be had.
    bool SetCaptureServerEnabled(bool Value);
    // The motion-capture socket is bound: datagrams are processed.
    bool CaptureServerConnected() const;
    bool CaptureServerListening() const;
    quint16 CaptureServerPort() const { return FCaptureServerPort; }
    quint16 MotionCapturePort() const { return FMotionCapturePort; }
    // A text that is no port number is refused (false, the port stays).
    bool SetCaptureServerPortText(const QString& Value);
    bool SetMotionCapturePortText(const QString& Value);
    // Reads what waits on the motion-capture socket and hands each message
    // to the capture-input manager; always false.
    bool ReceiveAndProcessDataFromMotionCaptureSocket(int32_t FrameNr);
    // The capture server's events (connection, bytes of one read).
    void SimpleTCPServer_MotionCaptureConnectClientConnected(TSimpleTCPClient* Client);
    void SimpleTCPServer_MotionCaptureConnectClientDisconnected(TSimpleTCPClient* Client);
    void SimpleTCPServer_MotionCaptureConnectClientRead(TSimpleTCPClient* Client, const QByteArray& Bytes);
    void SimpleTCPServer_MotionCaptureConnectError(intptr_t Socket, int ErrorCode, const QString& ErrorMsg);
    TSimpleTCPServer* CaptureServer() const { return SimpleTCPServer_MotionCaptureConnect.get(); }
    // The input time-out: when no motion-capture input came for this long
    // (ms, <= 0: off), the command runs once, until input comes again.
    int64_t CaptureInputTimeOutMS() const { return FCaptureServerTime_TimeOut_Exec; }
    void SetCaptureInputTimeOutMS(int64_t Value) { FCaptureServerTime_TimeOut_Exec = Value; }
    QString ExecuteOnInputTimeOut;
    bool CaptureInputTimeOut_Enabled = false;
    // The input lag now (ms since the last input; 0 before any).
    int64_t CaptureInputLagMS(int64_t Now) const {
        return FCaptureServerTime_LastInput > 0 ? Now - FCaptureServerTime_LastInput : 0;
    }
    void CaptureInputTimeOutIdleAction(int64_t IdleTime);
    // --- end capture inputs ---

private:
    friend class TZELLANServerClientsListItem;
    void ConnectSocketEvents();
    bool StartListening();
    void StopListening();
    void RecountClients();
    void OnAccept(TSimpleTCPClient* Client, bool& Accept);
    // Why Server refuses Client by the caps per peer and overall; empty
    // when it may join.
    static QString ConnectionCapRefusal(const TSimpleTCPServer& Server, const TSimpleTCPClient& Client);
    void OnClientConnected(TSimpleTCPClient* Client);
    void OnClientDisconnected(TSimpleTCPClient* Client);
    void OnClientRead(TSimpleTCPClient* Client, const QByteArray& Bytes);
    void OnStreamClientConnected(TSimpleTCPClient* Client);
    void OnStreamClientDisconnected(TSimpleTCPClient* Client);
    void OnConnectionDestroyed(TSimpleTCPClient* Client);
    TZELLANServerClientsListItem* FindOrAssignClientsListItem(TSimpleTCPClient* Client, bool UseStreamingServer);
    // Opens the requested file and sends its header, or the next blocks.
    void Send_FileToClient(TZELLANServerClientsListItem& Entry);
    void PumpUpload(TSimpleTCPClient* StreamClient);
    QStringList UsedFilesOfActiveProject() const;

    std::unique_ptr<TSimpleTCPServer> ZELLAN_TCPServer;
    std::unique_ptr<TSimpleTCPServer> ZELLAN_TCPServer_StreamTransfer;
    std::unique_ptr<TZELLANServerClientsList> FDefinedClients;
    std::unique_ptr<TZELLANServerClientsListItem> FPrivateClient;
    int FLastChangeTAG_FromPreset = -1;
    void UpdateRequestsIdleAction();
    void LoadClientEntries();
    void SaveClientEntries();
    void ForceUpdatePresetFileToClientsUsingIt(const QString& aFileName, bool Warp);
    // Once a second: the preset's warp and mask files that changed go to the
    // clients using them, a changed colour management to every client.
    void WatchedStateIdleAction(int64_t IdleTime);
    struct TPresetFileStamp {
        qint64 Size = -1;
        qint64 Modified = 0;
    };
    QHash<QString, TPresetFileStamp> FPresetFileStamps;
    bool FPresetFileStampsTaken = false;
    int64_t NextWatchedStateTime = 0;
    QString FLastSentColorManagementStatus;

    bool FInitialized = false;
    bool FIsDEInitialized = false;
    bool FEnabled = false;
    quint16 FPort = 47001;
    QString FListenAddress;
    QByteArray FLinkPassword;
    int FStartSyncOffsetTime = 0;
    int FBuffersize_DataUploads = 0x100000;
    int FClientsConnected = 0;
    bool FOwnBlackScreen = false;
    int FClientsIdentified = 0;
    int64_t NextAllowedEnableListenTime = 0;
    bool IdleAction_Rekursion = false;
    bool Send_FileToClient_InProgress = false;
    QString FStatusText = QStringLiteral("OK");
    TZELNetPeerLogLimit FPeerLog;
    TZELNetGuessBudget FGuesses;

    // --- Capture inputs ---
    void ConnectCaptureSocketEvents();
    void StartCaptureListening();
    void StopCaptureListening();
    // Takes a capture port from Value and restarts listening when it changed (WhileStopped runs in between);
    // a text that is no port is logged and keeps the port.
    bool ApplyCapturePortText(const QString& Value, const QString& What, quint16& Port,
                              const std::function<void(quint16)>& WhileStopped = {});
    void CaptureIdleAction(int64_t IdleTime);
    void OnCaptureAccept(TSimpleTCPClient* Client, bool& Accept);
    void LoadCaptureSettings();
    void SaveCaptureSettings();
    std::unique_ptr<TSimpleTCPServer> SimpleTCPServer_MotionCaptureConnect;
    std::unique_ptr<QUdpSocket> FMotionCaptureSocket;
    bool FCaptureServerEnabled = false;
    quint16 FCaptureServerPort = 47003;
    quint16 FMotionCapturePort = 47004;
    QString FUsedMotionCaptureIP, FUsedMotionCapturePort, FUsedMulticastIP, FUsedMulticastPort;
    QString FCaptureServerInputStr;
    int64_t FCaptureServerTime_LastInput = 0;
    int64_t FCaptureServerTime_TimeOut_Actual = 0;
    int64_t FCaptureServerTime_TimeOut_Last = -1;
    int64_t FCaptureServerTime_TimeOut_Exec = 0;
    int64_t NextAllowedEnableListenTimeMotionCapture = 0;
    int32_t FCaptureFrameNr = 0;
    // The input time-out's command ran for the current silence.
    bool FCaptureInputTimeOutExecuted = false;
    // --- end capture inputs ---
};

// The one server of the program (owned by src/app); null when none exists.
extern TFrame_ZELLANServer* Frame_ZELLANServer1;
