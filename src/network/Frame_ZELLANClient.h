#pragma once
// The instance-link client: follows a server instance on the LAN. It
// identifies itself, plays in step with the server's status, position and
// rate, fetches the server's project and media files into the download
// folder and answers the server's messages.
//
// Without a link password the server is not authenticated (with one it must
// prove it, ZELNetLinkPassword.h), so what it may make this instance do is
// limited by client settings, each off by default: powering the computer
// off, ending the program and setting the system clock. Files are only ever
// written below the download folder.
//
// Everything runs on the main thread: socket events arrive through the Qt
// event loop and the periodic work runs in IdleAction.

#include "foundation/ZEL_Services.h"
#include "network/ZELNetPeerGuards.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Types.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

class TSimpleTCPClient;
class TZELNetMessageReader;
class TGlobalMediaManager;
class TMehrSpurProjekt;

// The INI section of the client and its keys.
inline const QString cZELLANClientSection = QStringLiteral("ZEL_LAN_CLIENT_Settings");
// What the server may make this instance do (all false by default).
inline const QString cZELLANClientAllowSystemPowerOff = QStringLiteral("AllowServerSystemPowerOff");
inline const QString cZELLANClientAllowExitProgram = QStringLiteral("AllowServerExitProgram");
inline const QString cZELLANClientAllowSetSystemClock = QStringLiteral("AllowServerSetSystemClock");

// Most bytes the command socket's send queue holds; a server that takes
// none of them gets its connection reset.
constexpr qsizetype cZELNetClientMaxSendQueueBytes = qsizetype(1) * 1024 * 1024;
// Longest server text kept waiting for its end tag, in bytes on the wire
// (the largest messages are warp and mask files sent in place).
constexpr qsizetype cZELNetClientMaxInputBytes = qsizetype(8) * 1024 * 1024;
// Bytes one read event of the command connection takes: a server's flood
// is handled in short pieces between the program's other work.
constexpr int cZELNetClientMaxReadPerEvent = 16 * 1024;
// Bytes read from the command connection in each cZELNetClientReadWindowMS;
// beyond them its reading pauses for the rest of the window, so a flooding
// server leaves the main thread breaks (a window's bytes take a few ms; 3 MB
// a second still carries files in place within the server's patience).
constexpr qsizetype cZELNetClientReadBytesPerWindow = 64 * 1024;
constexpr int64_t cZELNetClientReadWindowMS = 20;
// Lines a second written about what the server sends (each cut short); the
// lines left out are counted in the next one.
constexpr int cZELNetClientServerLinesPerSecond = 50;
// After a server's restart, how long the stopped show has before its tabs
// close.
constexpr int64_t cZELNetClientCloseAfterStopMS = 500;

// The protocol number this client speaks.
constexpr int cZELNetProtocolVersion = 602;
// The sync modes of an instance-link client.
enum TNETClientSyncMode : int {
    NETClientSync_FullSync = 0,
    NETClientSync_NoSync = 1,
    NETClientSync_StateOnly = 2,
    NETClientSync_StateChangesOnly = 3
};
QString NETClientSyncModeText(int Mode);

// One step of following a playing server: the local rate to use (the
// server's rate times Factor; 0 = leave the rate unchanged) and the text.
struct TNetSyncStep {
    bool Reposition = false;
    bool Step = false;  // a catch-up or slow-down step (lasts 1000 ms)
    double Factor = 1.0;
    bool KeepRate = false;
    QString State;
};
// DiffMS: local minus server position (positive: this client is ahead).
TNetSyncStep ComputeNetSyncStep(int64_t DiffMS, int64_t PingMS, double ServerRate);

// The server's master-clock rate limits for a client.
constexpr double cClientPCClockSpeedMin = 0.8;
constexpr double cClientPCClockSpeedMax = 1.2;

// File names sorted and without duplicates, both without regard to case. A
// name is added or removed without going over the others.
class TZELNetFileNameList {
public:
    // False for an empty name or one already listed.
    bool Add(const QString& Name) { return !Name.isEmpty() && FNames.insert(Name).second; }
    void Remove(const QString& Name) { FNames.erase(Name); }
    bool isEmpty() const { return FNames.empty(); }
    qsizetype size() const { return qsizetype(FNames.size()); }
    // The first name; the list must not be empty.
    const QString& first() const { return *FNames.begin(); }
    void removeFirst() { FNames.erase(FNames.begin()); }
    QString takeFirst() {
        QString Name = first();
        removeFirst();
        return Name;
    }

private:
    struct TLess {
        bool operator()(const QString& A, const QString& B) const { return A.compare(B, Qt::CaseInsensitive) < 0; }
    };
    std::set<QString, TLess> FNames;
};

class TFrame_ZELLANClient {
public:
    // Media: the transport to follow; the global one when null.
    explicit TFrame_ZELLANClient(TGlobalMediaManager* Media = nullptr);
    ~TFrame_ZELLANClient();
    TFrame_ZELLANClient(const TFrame_ZELLANClient&) = delete;
    TFrame_ZELLANClient& operator=(const TFrame_ZELLANClient&) = delete;

    // Loads the settings (also done by the sixth idle pass after start-up).
    void Initialize();
    // Once only: writes the settings and closes the sockets.
    void DeInitialize();
    void IdleAction(int64_t IdleTime);

    // --- Settings ---------------------------------------------------------
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    QString Host() const { return FHost; }
    void SetHost(const QString& Value);
    quint16 Port() const { return FPort; }
    // A text that is no number keeps the current port.
    void SetPortText(const QString& Value);
    QString ClientName() const { return FClientName; }
    void SetClientName(const QString& Value) { FClientName = Value; }
    // The link password (ZELNetLinkPassword.h): set, the server must prove
    // it before anything it sends is followed. Stored sealed at once; false
    // (with the reason) when the key store refuses.
    bool HasLinkPassword() const { return !FLinkPassword.isEmpty(); }
    bool SetLinkPassword(const QByteArray& Value, QString* Error = nullptr);
    bool AllowSystemPowerOff = false;
    bool AllowExitProgram = false;
    bool AllowSetSystemClock = false;

    // --- State ------------------------------------------------------------
    bool Identified() const;
    int PingTimeMS() const { return FPingTimeMS; }
    bool IsConnectedAndInSlaveMode() const;
    bool IsConnectedAndInSlaveModeAndNotDisabledByServer() const;
    int ServerToLocalPlaypositionDiff() const { return FServerToLocalPlaypositionDiffMS; }
    bool IsConnectedToLocalServer() const { return false; }
    int64_t ClientDelay() const { return FClientDelay; }
    double ServerPlaybackRate() const { return FServerPlaybackRate; }
    QString StatusCaption() const { return FLabel_Status_Caption; }
    QString DownloadInformation() const { return FLabel_DownloadInformation_Caption; }
    QString ClientSyncState() const { return FClientSyncState; }
    // The server keeps this client's sound off (it syncs to its PC-clock).
    bool SoundOffByServer() const;
    // "(time Ping: n ms)" after each complete status; empty while not connected.
    QString ClientInfosCaption() const { return FLabel_Client_Infos_Caption; }
    QString ServerToLocalTimeDiffCaption() const { return FLabel_ServerToLocalTimeDiffMS_Caption; }
    bool DownloadInProgress() const { return FDownloadFileInProgress; }
    bool FileSyncIsIdle() const {
        return ClientFilesUpdate_CommandIndex < 0 && ClientFilesUpdate_FileList.isEmpty() &&
               ClientFilesToDownload_FileList.isEmpty() && ClientFilesUpdate_CurrentFileName.isEmpty();
    }
    // Names waiting to be checked against the server.
    qsizetype FilesToCheckCount() const { return ClientFilesUpdate_FileList.size(); }
    bool NETEditingIsON() const { return FNETEditingIsON; }
    // Of the running download, 0..10000.
    int DownloadProgress() const;
    QString DownloadPath() const;
    // The download folder (normalised; only while "Enabled" is off).
    bool SetDownloadPath(const QString& Path);
    int BuffersizeKB() const { return FBuffersize_DataUploads / 1024; }
    // A text that is no number keeps the current size; at least 1 KB.
    void SetBuffersizeText(const QString& KB);
    QString LastSuccessfulDownloadedFileName() const { return FLastSuccessfulDownloadedFileName; }
    // The arrived project that waits for its media (empty: none).
    QString ProjectWaitingForMedia() const { return FProjectWaitingForMedia; }
    TSimpleTCPClient* CommandSocket() const { return ZELLAN_TCPClient.get(); }
    TSimpleTCPClient* StreamSocket() const { return ZELLAN_TCPClient_StreamTransfer.get(); }

    // --- Sending ----------------------------------------------------------
    void SendCommandString(const QString& aCommandStr);
    void SendCommandString_Flush();
    // Any thread.
    void AddCommandToSendFromOtherThread(const QString& aCommandStr);
    bool SendClientStatusInfoMessage(const QString& aMessage);
    void Send_ClientTrigger_End(int Interactivity_ListID, int Interactivity_ListIndex);
    void Request_SurfaceFont_TextData(int Address);
    void Request_DevicesONOFFStatus();

    // --- Files ------------------------------------------------------------
    // Fetches one file and waits for it, at most TimeOut ms (processing
    // events and idle passes); FileName becomes the local path on success.
    // At the deadline it gives up with a log line and answers DefaultResult.
    bool ReceiveFileFromServer(QString& FileName, int TimeOut, bool ForceDownload, bool DefaultResult);
    // The search paths' check of a media file: queued for the file check
    // against the server (fetched when missing or older); never waits and
    // answers DefaultResult. Any thread.
    bool RequestMissingFile(const QString& FileName, bool DefaultResult);

    // --- Message handling (the command socket's reader calls these) -------
    void ProcessServerData(const QString& Text);
    bool EvaluateCompleteStatus(QString Status, int64_t RequestTime);
    void UpdateNetSyncState(TMediaStatus ServerStatus, int64_t ServerPosition, double ServerRate, int64_t RequestTime);

private:
    struct TBatch;
    struct THeads;
    void Log(const QString& Text) const;
    void SetStatusCaption(const QString& Text, bool AlsoLog = false);
    void SetDownloadInformationCaption(const QString& Text);
    int64_t Tick() const;
    TGlobalMediaManager* Media() const;
    // The reader of the server's messages (Frame_ZELLANClient_Messages.cpp),
    // its heads added by subject.
    void BuildReader();
    void AddLinkHeads(THeads& Heads);
    void AddTransportHeads(THeads& Heads);
    void AddOutputHeads(THeads& Heads);
    void AddFileHeads(THeads& Heads);
    void AddInteractivityHeads(THeads& Heads);
    // The next field of a message as a number or boolean; false (with a log
    // line naming Msg) drops the message.
    bool IntField(QString& P, const char* Msg, int64_t& V) const;
    bool BoolField(QString& P, const char* Msg, bool& V) const;
    // Logs a message that a client setting refuses.
    void Refused(const char* What) const;
    void ConnectSocketEvents();
    void ReconnectMachines(int64_t T);
    void OnCommandConnected();
    void OnCommandDisconnected();
    void OnCommandRead();
    void OnStreamConnected();
    void OnStreamDisconnected();
    void OnStreamData(int DataSize);
    void ApplyBatch();
    void RepositionToServer(int64_t ServerPosition, double ServerRate, int64_t PingMS);
    void ResyncLiveClockStreamsToServerRate(int64_t T);
    void AdoptServerTime(int64_t PingMS, const QString& ServerTimeText);

    // File transfer and sync (Frame_ZELLANClient_Files.cpp).
    void HandleSendFile(QString Param);
    void HandleSendFileFrom(QString Param);
    void HandleFileBreak();
    void HandleStringFileInPlace(QString Param);
    void HandleDeliverFileInfos(QString Param);
    void HandleDeliverFileInfosBreak();
    void HandleCloseProjectName(const QString& Name);
    void HandleNETEditBaseLevelIndex(QString Param);
    void HandleNETEditExecute(QString Param);
    void NETEditIdle(int64_t T);
    void OutputWindowIdle(int64_t T);
    void ProjectSync(QString Param);
    void DownloadIdle(int64_t T);
    void FileSyncStep(int64_t T);
    void CollectUsedFiles();
    // The name under which the server knows a file of this client.
    QString ServerNameOf(const QString& FileName) const;
    bool NeighbourSet(bool IsSet, const QString& What);
    void ScreenReadyIdle();
    void DropTemporaryFile();
    bool MoveTempFileToDownloadFile(const QString& Target);
    bool ActivateDownloadedFile(const QString& FileName);
    void RequestFile(const QString& Path);

    TGlobalMediaManager* FMedia = nullptr;
    std::unique_ptr<TSimpleTCPClient> ZELLAN_TCPClient;
    std::unique_ptr<TSimpleTCPClient> ZELLAN_TCPClient_StreamTransfer;
    std::unique_ptr<TZELNetMessageReader> FReader;
    std::unique_ptr<TBatch> FBatch;

    bool FInitialized = false;
    bool FIsDEInitialized = false;
    // Following the server's edits of the active project.
    bool FNETEditingIsON = false;
    bool FNETEditNeedsRestoreBaseLevelIndex = false;
    int64_t FNETEditRestoreTimeOut = 0;
    bool FNETEditExecuteRekursion = false;
    // Next allowed restore of a minimised fullscreen output window.
    int64_t NextRestoreFullscreenTime = 0;
    int Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG = 0;
    int FIdleCountUntilInitialisation = 5;
    // Read by the file searches of worker threads (a missing file is asked
    // of the server only while the client is enabled).
    std::atomic<bool> FEnabled{false};
    QString FHost;
    // Lines about what the server sends (written while its messages are read).
    TZELNetPeerLogLimit FServerLogLimit{cZELNetClientServerLinesPerSecond};
    TZELNetReadBudget FServerReading{cZELNetClientReadBytesPerWindow, cZELNetClientReadWindowMS};
    quint16 FPort = 47001;
    QString FClientName;
    QByteArray FLinkPassword;
    // This connection's challenge to the server and the server's to it.
    QString FLinkClientNonce, FLinkServerNonce;
    int FBuffersize_DataUploads = 0x10000;

    int64_t NextIdleActionTime_UpdateStatus = 0;
    int64_t NextUpdateCompleteStatusTime = 0;
    bool UpdateCompleteStatusTimeInProgress = false;
    int64_t ResynctoNormalSpeedTimeOut = 0;
    std::atomic<int> IdleAction_Rekursion{0};
    bool FSession_DataRequest_Needed = false;
    // The server started a new session: the idle pass stops the transport
    // and closes the tabs cZELNetClientCloseAfterStopMS later.
    bool FCloseProjectsForNewSession = false;
    int64_t FCloseProjectsAt = 0;
    QString FSession_CurrentServer_SoftwareStartupTime;
    int64_t FRequestCompleteStatusBaseTime = 0;
    int FPingTimeMS = -1;
    int64_t FNextTimeToCheckServerTime = 0;
    QDateTime FServerTime;
    double FServerPlaybackRate = 1.0;
    int FServerToLocalPlaypositionDiffMS = 0;
    int64_t FClientDelay = 0;
    int64_t FMainSocketNextTimeOut = 0;
    int FMainSocketRetryConnection = 0;
    bool FIdentified = false;
    int64_t FConnectedAtTime = 0;
    int64_t FAuthentifiedAtTime = 0;
    int64_t ForceRequestProjectNameTime = 0;
    int64_t NextMainSocketRetryConnectionTime = 0;
    int64_t NextStreamingSocketRetryConnectionTime = 0;
    int64_t FStreamingSocketLastRead = 0;
    int FDownloadFileSocketRetryConnection = 0;
    // The file-transfer connection has been made, not only attempted (an
    // attempt counts as connected on its socket until it is refused).
    bool FStreamConnectionUp = false;
    bool FNeeds_Request_DevicesONOFFStatus = false;

    // Download state.
    bool FDownloadFileInProgress = false;
    QString FDownloadFileName;  // the local target
    QString FLastSuccessfulDownloadedFileName;
    // The announced download as the server names it.
    QString FDownloadServerFileName;
    // A project that arrived while its media were still being checked or
    // fetched: it opens once they are there (or the link is gone).
    QString FProjectWaitingForMedia;
    // The server's freeze state as its complete status reported it last.
    bool FFreezeFromServerState = false;
    int64_t FProjectWaitingForMediaCaptionTime = 0;
    bool OpenArrivedProject(const QString& FileName);
    void ProjectWaitingForMediaIdle(int64_t T);
    bool MediaStillArriving() const;
    // The files a received or current file names go on the update list.
    void AddSideFilesToUpdate(const QString& LocalFile, const QString& ServerFile);
    QString FActualProjectFileNameSyncedTolServer;
    QString FServerProjectFileName;  // the server's own name of that project
    bool FProjectNameCheckedForUpdateStatus = false;
    int64_t FDownloadFileSize = 0;
    std::unique_ptr<QFile> FDownloadFileTemporaryStream;
    int64_t FDownloadFileTransferTimeOut = 0;
    int64_t FDownloadFileNextTimeToRequestFromPos = 0;
    int64_t ClientToServerRequestInProgress_TimeOut = 0;
    bool ReceiveFileFromServer_InProgress = false;
    QString FReceiveFileFromServer_Internal_FileName;
    bool FCancelDownload = false;
    bool ReceivedFileInfosBREAK = false;
    bool ReceivedDownloadBREAK = false;

    // File-sync walk and lists.
    int ClientFilesUpdate_CommandIndex = -1;
    TZELNetFileNameList ClientFilesUpdate_FileList;
    QString ClientFilesUpdate_CurrentFileName;
    int64_t ClientFilesUpdate_CurrentFileNameSetAtTime = 0;
    QString ClientFilesUpdate_LastFileName;
    TZELNetFileNameList ClientFilesToDownload_FileList;
    QString ClientFilesToDownload_FileList_CurrentFileName;
    int64_t ClientFilesToDownload_FileList_CurrentFileNameSetAtTime = 0;
    TZELNetFileNameList FProjectsToCloseList;

    // Guards the two lists below.
    std::mutex FCommandsFromOtherThreadsToSend_CS;
    QStringList FCommandsFromOtherThreadsToSend;
    QStringList FFilesToCheckFromOtherThreads;  // same lock
    // The thread whose file-sync step searches the name it checks: that
    // search asks this client to check the name, which the step does.
    std::atomic<std::thread::id> FFileSyncSearchThread{};
    // Guards the send queue. Kept recursive: the flush writes to the socket under it, and a
    // send from inside that write is not ruled out.
    std::recursive_mutex FSendCommandStr_CS;
    QString FSendCommandStr;
    // A message did not fit into the send queue (same lock).
    bool FSendQueueFull = false;

    QString Actual_MultiheadConfigurationString;
    QString FWaitingMultiheadConfigurationString;
    bool ChangeMultiheadConfig = false;
    bool FForceSendIsScreenReady = true;
    bool FIsScreenReady = false;
    // Visual-output messages already logged as not applied (once each per
    // connection).
    QStringList FVisualOutputNotAppliedLogged;

    TMediaStatus UpdatePlaybackStatus_LastIncoming_Status = msStopped;
    TMediaStatus ProcessNewData_LastIncoming_Status = msStopped;

    QString FLabel_Status_Caption;
    QString FLabel_Client_Infos_Caption;
    QString FLabel_DownloadInformation_Caption;
    QString FLabel_ServerToLocalTimeDiffMS_Caption;
    QString FClientSyncState;
};

// The one client of the program (owned by src/app); null when none runs.
extern TFrame_ZELLANClient* Form_ZEL_NETClient;
