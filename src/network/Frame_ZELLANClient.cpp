#include "network/Frame_ZELLANClient.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "network/SimpleTCPSockets.h"
#include "network/ZELNetLinkPassword.h"
#include "network/ZELNetServices.h"
#include "network/ZEL_LANConnectionManager.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/SearchPathServices.h"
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

TFrame_ZELLANClient* Form_ZEL_NETClient = nullptr;

void SetZELNetClientServices(const TZELNetClientServices& S) { TServiceSlot<TZELNetClientServices>::Set(S); }
const TZELNetClientServices& ZELNetClientServices() { return TServiceSlot<TZELNetClientServices>::Get(); }

namespace {

const QString cSource = QStringLiteral("ZEL-NET Client");
const QString cTempFileName = QStringLiteral("ZEL_DownloadInProgress.tmp");
constexpr int64_t cTransferTimeOutMS = 10000;

QString NameOnly(const QString& Path) {
    QString P = Path;
    P.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return P.mid(P.lastIndexOf(QLatin1Char('/')) + 1);
}

bool SameName(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

void AddSorted(TZELNetFileNameList& List, const QString& Name) { List.Add(Name); }

void RemoveName(TZELNetFileNameList& List, const QString& Name) { List.Remove(Name); }

bool ToInt64(const QString& Text, int64_t& Value) {
    bool ok = false;
    const qlonglong V = Text.trimmed().toLongLong(&ok);
    if (ok) Value = V;
    return ok;
}

// The int fields of a NET-editing message: ending indices from -1 on,
// counts from 0 on; false when one is missing, no number or out of range.
bool ToNETEditFields(QString& Param, std::initializer_list<std::pair<int*, int>> Fields) {
    for (const auto& [Value, Min] : Fields) {
        bool ok = false;
        const int V = TZEL_LANConnectionManager::ExtractToNextSpacer_A(Param, true).trimmed().toInt(&ok);
        if (!ok || V < Min) return false;
        *Value = V;
    }
    return true;
}

template <typename T>
void SetIfDiffers(T& Field, T Value) {
    if (Field != Value) Field = Value;
}

bool ToDouble(const QString& Text, double& Value) {
    bool ok = false;
    const double V = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (ok && std::isfinite(V)) Value = V;
    return ok && std::isfinite(V);
}

bool ToBool(const QString& Text, bool& Value) {
    const QString T = Text.trimmed();
    if (T.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return Value = true, true;
    if (T.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return (Value = false), true;
    int64_t I = 0;
    if (!ToInt64(T, I)) return false;
    Value = I != 0;
    return true;
}

QString TimeText() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }

bool IsProjectFile(const QString& Name) { return Name.contains(QStringLiteral(".ZEL_Project"), Qt::CaseInsensitive); }

}  // namespace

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

TNetSyncStep ComputeNetSyncStep(int64_t DiffMS, int64_t PingMS, double ServerRate) {
    TNetSyncStep S;
    if (std::llabs(DiffMS) > 5000) {
        S.Reposition = true;
        S.State = QStringLiteral("Out of sync (> +-5s): Repositioning");
        return S;
    }
    double R = ServerRate;
    if (R > -0.0001 && R < 0.0001) R = R < 0 ? -0.0001 : 0.0001;
    const int64_t d = int64_t(std::trunc(double(DiffMS) / R));
    struct TRow {
        int64_t Above;
        double Factor;
        const char* Pct;
    };
    // |d| beyond Above (strictly) with the factor of that row.
    static const TRow Rows[] = {{1000, 2.0, "100%"}, {500, 1.5, "50%"},  {100, 1.2, "20%"},   {50, 1.1, "10%"},
                                {10, 1.01, "1%"},    {4, 1.005, "0.5%"}, {2, 1.0025, "0.25%"}};
    const bool CatchUp = d < -2 * PingMS && d < -2;
    const bool SlowDown = d > 2 * PingMS && d > 2;
    if (CatchUp || SlowDown) {
        const int64_t A = std::llabs(d);
        for (const TRow& Row : Rows)
            if (A > Row.Above) {
                S.Step = true;
                S.Factor = CatchUp ? Row.Factor : 1.0 / Row.Factor;
                S.State = (CatchUp ? QStringLiteral("Catching up with ") : QStringLiteral("Slowing down with ")) +
                          QLatin1String(Row.Pct);
                return S;
            }
    }
    if (std::llabs(d) >= 20) {
        S.KeepRate = true;
        S.State = d == DiffMS ? QStringLiteral("High ping")
                              : QStringLiteral("High ping (Sync.+-") + QString::number(d) + QStringLiteral("ms)");
        return S;
    }
    S.State = d == DiffMS ? QStringLiteral("In sync. (Ping: ") + QString::number(PingMS) + QStringLiteral("ms)")
                          : QStringLiteral("In sync.(+-") + QString::number(d) + QStringLiteral("ms) (Ping: ") +
                                QString::number(PingMS) + QStringLiteral("ms)");
    return S;
}

// What one read batch brought, applied after the batch.
struct TFrame_ZELLANClient::TBatch {
    bool PowerOff = false;
    bool HasStatus = false;
    TMediaStatus Status = msStopped;
    bool HasPosition = false;
    int64_t Position = 0;
    bool HasRate = false;
    bool HasCompleteStatus = false;
    QString CompleteStatus;
    bool HasProjectName = false;
    QString ProjectName;
    bool HasFullscreen = false;
    bool Fullscreen = false;
    bool HasBlackScreen = false;
    bool BlackScreen = false;
    int BlackScreenFadeMS = 0;
};

TFrame_ZELLANClient::TFrame_ZELLANClient(TGlobalMediaManager* Media)
    : FMedia(Media),
      ZELLAN_TCPClient(std::make_unique<TSimpleTCPClient>()),
      ZELLAN_TCPClient_StreamTransfer(std::make_unique<TSimpleTCPClient>()),
      FBatch(std::make_unique<TBatch>()) {
    ZELLAN_TCPClient_StreamTransfer->SetRecvBufferSize(0x10000);
    ZELLAN_TCPClient_StreamTransfer->SetTCPNoDelay(true);
    BuildReader();
    ConnectSocketEvents();
}

TFrame_ZELLANClient::~TFrame_ZELLANClient() {
    if (Form_ZEL_NETClient == this) Form_ZEL_NETClient = nullptr;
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

void TFrame_ZELLANClient::Log(const QString& Text) const { GlobalApplicationHintText(Text, true, cSource); }

void TFrame_ZELLANClient::SetStatusCaption(const QString& Text, bool AlsoLog) {
    FLabel_Status_Caption = TimeText() + QStringLiteral(": ") + Text;
    if (AlsoLog) Log(Text);
}

void TFrame_ZELLANClient::SetDownloadInformationCaption(const QString& Text) {
    FLabel_DownloadInformation_Caption = Text;
}

int64_t TFrame_ZELLANClient::Tick() const { return GlobalGetTickCount(); }

TGlobalMediaManager* TFrame_ZELLANClient::Media() const { return FMedia ? FMedia : GlobalMediaManager; }

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

void TFrame_ZELLANClient::Initialize() {
    FInitialized = true;
    FPingTimeMS = -1;
    FServerPlaybackRate = 1.0;
    FServerToLocalPlaypositionDiffMS = 0;
    SetHost(GlobalIni_ReadString(cZELLANClientSection, QStringLiteral("Host"), FHost));
    SetPortText(GlobalIni_ReadString(cZELLANClientSection, QStringLiteral("Port"), QString::number(FPort)));
    FClientName = GlobalIni_ReadString(cZELLANClientSection, QStringLiteral("ClientName"), FClientName);
    FBuffersize_DataUploads =
        std::max(1024, GlobalIni_ReadInteger(cZELLANClientSection, QStringLiteral("Buffersize_DataUploads"), 65536));
    AllowSystemPowerOff = GlobalIni_ReadBool(cZELLANClientSection, cZELLANClientAllowSystemPowerOff, false);
    AllowExitProgram = GlobalIni_ReadBool(cZELLANClientSection, cZELLANClientAllowExitProgram, false);
    AllowSetSystemClock = GlobalIni_ReadBool(cZELLANClientSection, cZELLANClientAllowSetSystemClock, false);
    FLinkPassword = ZELNetReadLinkPassword(cZELLANClientSection);
    GetClientProjectsPath(
        GlobalIni_ReadString(QStringLiteral("Global Settings"), QStringLiteral("Path_ClientProjects"), QString()));
    SetEnabled(GlobalIni_ReadBool(cZELLANClientSection, QStringLiteral("Enabled"), false));
}

void TFrame_ZELLANClient::DeInitialize() {
    if (FIsDEInitialized) return;
    FIsDEInitialized = true;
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
    if (!ZELNetWriteLinkPassword(cZELLANClientSection, Value, Error)) return false;
    FLinkPassword = Value;
    // A connection identified under the old password identifies again.
    if (ZELLAN_TCPClient->Connected()) {
        FIdentified = false;
        ZELLAN_TCPClient->SetConnected(false);
        FMainSocketRetryConnection = 1;
    }
    return true;
}

void TFrame_ZELLANClient::SetEnabled(bool Value) {
    FEnabled = Value;
    if (Value && FClientName.isEmpty()) FClientName = GetZEL_LANConnectionManager()->ComputerName();
    if (Value) SetHost(FHost);
    FMainSocketRetryConnection = 0;
    FDownloadFileSocketRetryConnection = 0;
    NextMainSocketRetryConnectionTime = Tick();
    NextStreamingSocketRetryConnectionTime = Tick();
}

void TFrame_ZELLANClient::SetHost(const QString& Value) {
    FHost = Value;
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
    if (ok && P > 0 && P < 65535) FPort = quint16(P);
    ZELLAN_TCPClient->SetPort(FPort);
    ZELLAN_TCPClient_StreamTransfer->SetPort(quint16(FPort + 1));
}

int TFrame_ZELLANClient::DownloadProgress() const {
    if (FDownloadFileTemporaryStream && FDownloadFileSize > 0)
        return int(std::clamp<int64_t>(FDownloadFileTemporaryStream->size() * 10000 / FDownloadFileSize, 0, 10000));
    if (FDownloadFileInProgress) return 0;
    return FLastSuccessfulDownloadedFileName.isEmpty() ? 0 : 10000;
}

QString TFrame_ZELLANClient::DownloadPath() const { return Path_ClientProjects; }

bool TFrame_ZELLANClient::SetDownloadPath(const QString& Path) {
    if (FEnabled || Path.trimmed().isEmpty()) return false;
    GetClientProjectsPath(Path.trimmed());
    return true;
}

void TFrame_ZELLANClient::SetBuffersizeText(const QString& KB) {
    bool ok = false;
    const int V = KB.trimmed().toInt(&ok);
    if (!ok) return;
    FBuffersize_DataUploads = std::clamp(V, 1, 0x7FFFF) * 1024;
}

bool TFrame_ZELLANClient::Identified() const { return ZELLAN_TCPClient->Connected() && FIdentified; }

bool TFrame_ZELLANClient::IsConnectedAndInSlaveMode() const { return FEnabled && ZELLAN_TCPClient->Connected(); }

bool TFrame_ZELLANClient::IsConnectedAndInSlaveModeAndNotDisabledByServer() const {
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
            FMainSocketNextTimeOut = Tick() + 30000;
            FReader->AppendData(Bytes);
            ApplyBatch();
        }
    };
    ZELLAN_TCPClient->OnError = [this](TCustomSimpleSocket*, TSocketHandle, int, const QString& Msg) {
        Log(QStringLiteral("Client error: ") + Msg);
        ZELLAN_TCPClient->SetConnected(false);
        FMainSocketRetryConnection = 1;
        SetStatusCaption(Msg);
        NextIdleActionTime_UpdateStatus = 0;
    };
    ZELLAN_TCPClient_StreamTransfer->OnConnected = [this](TCustomSimpleSocket*) { OnStreamConnected(); };
    ZELLAN_TCPClient_StreamTransfer->OnDisconnected = [this](TCustomSimpleSocket*) { OnStreamDisconnected(); };
    ZELLAN_TCPClient_StreamTransfer->OnDataAvailable = [this](TCustomSimpleSocket*, int Size) { OnStreamData(Size); };
    ZELLAN_TCPClient_StreamTransfer->OnError = [this](TCustomSimpleSocket*, TSocketHandle, int, const QString& Msg) {
        Log(QStringLiteral("Stream client error: ") + Msg);
        SetDownloadInformationCaption(TimeText() + Msg);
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
    NextMainSocketRetryConnectionTime = T + 3000;
    FMainSocketNextTimeOut = T + 30000;
    UpdateCompleteStatusTimeInProgress = false;
    FIdentified = false;
    FLinkClientNonce.clear();
    // A new session: nothing of the last connection's input (an odd byte
    // would shift every character of this one) is read with it.
    FReader->Clear();
    FNeeds_Request_DevicesONOFFStatus = false;
    FSession_DataRequest_Needed = true;
    FForceSendIsScreenReady = true;
    FNETEditingIsON = true;
    FNETEditNeedsRestoreBaseLevelIndex = true;
    FNETEditRestoreTimeOut = 0;
    FNETEditExecuteRekursion = false;
    Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG = 0;
    FVisualOutputNotAppliedLogged.clear();
    Actual_MultiheadConfigurationString.clear();
    FWaitingMultiheadConfigurationString.clear();
    ChangeMultiheadConfig = false;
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
    if (FEnabled) FMainSocketRetryConnection = 1;
}

void TFrame_ZELLANClient::OnStreamConnected() {
    FStreamConnectionUp = true;
    Log(QStringLiteral("Stream client connected"));
    SetDownloadInformationCaption(TimeText() + QStringLiteral(": Stream client connected"));
    FDownloadFileSocketRetryConnection = 0;
    NextStreamingSocketRetryConnectionTime = Tick() + 3000;
    ForceRequestProjectNameTime = Tick() + 5000;
}

void TFrame_ZELLANClient::OnStreamDisconnected() {
    FStreamConnectionUp = false;
    if (ApplicationFormClosed.load()) return;
    Log(QStringLiteral("Stream client disconnected"));
    FDownloadFileSocketRetryConnection = FEnabled ? 1 : 0;
}

void TFrame_ZELLANClient::ReconnectMachines(int64_t T) {
    TSimpleTCPClient& C = *ZELLAN_TCPClient;
    TSimpleTCPClient& S = *ZELLAN_TCPClient_StreamTransfer;
    try {
        if (T >= NextMainSocketRetryConnectionTime) {
            if (FMainSocketRetryConnection == 0 && C.Connected() && T < FMainSocketNextTimeOut) {
                // alive
            } else if (FMainSocketRetryConnection == 1 || C.Connected()) {
                SetStatusCaption(QStringLiteral("Resetting client for reconnection..."), true);
                NextMainSocketRetryConnectionTime = T + 2000;
                C.SetConnected(false);
                FMainSocketRetryConnection = 2;
            } else {
                SetStatusCaption(QStringLiteral("Reconnecting client..."), true);
                NextMainSocketRetryConnectionTime = T + 5000;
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
            if (FDownloadFileSocketRetryConnection == 1 || !C.Connected() ||
                (!S.Connected() && FDownloadFileSocketRetryConnection != 2)) {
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
    if (aCommandStr.isEmpty() || !ZELLAN_TCPClient->Connected()) return;
    std::lock_guard<std::recursive_mutex> L(FSendCommandStr_CS);
    if (FSendQueueFull) return;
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
    if (N > 0) FSendCommandStr.remove(0, N / 2);
}

void TFrame_ZELLANClient::AddCommandToSendFromOtherThread(const QString& aCommandStr) {
    if (!ZELLAN_TCPClient->Connected()) return;
    std::lock_guard<std::mutex> L(FCommandsFromOtherThreadsToSend_CS);
    FCommandsFromOtherThreadsToSend.append(aCommandStr);
}

bool TFrame_ZELLANClient::SendClientStatusInfoMessage(const QString& aMessage) {
    if (!ZELLAN_TCPClient->Connected()) return false;
    SendCommandString(QStringLiteral("^SendClientStatusInfos=") + aMessage + cZELNetEndTag);
    return true;
}

void TFrame_ZELLANClient::Send_ClientTrigger_End(int ListID, int ListIndex) {
    AddCommandToSendFromOtherThread(QStringLiteral("^ClientTriggered_End=") + QString::number(ListID) + ";" +
                                    QString::number(ListIndex) + cZELNetEndTag);
}

void TFrame_ZELLANClient::Request_SurfaceFont_TextData(int Address) {
    AddCommandToSendFromOtherThread(QStringLiteral("^Request_SurfaceFont_TextData=") + QString::number(Address) +
                                    cZELNetEndTag);
}

void TFrame_ZELLANClient::Request_DevicesONOFFStatus() {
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
        if (!Stream || Stream->ClientMode_ResynctoNormalSpeedTimeOut == 0 ||
            T < Stream->ClientMode_ResynctoNormalSpeedTimeOut)
            continue;
        Stream->ClientMode_ResynctoNormalSpeedTimeOut = 0;
        Stream->SetSpeedRate(Stream->ClientMode_ServerSpeedRate);
    }
}

void TFrame_ZELLANClient::IdleAction(int64_t) {
    if (!GlobalFinishedInitialization.load() || ApplicationFormClosed.load() || FIsDEInitialized) return;
    ++IdleAction_Rekursion;
    try {
        const int64_t T = Tick();
        if (ResynctoNormalSpeedTimeOut != 0 && T >= ResynctoNormalSpeedTimeOut) {
            ResynctoNormalSpeedTimeOut = 0;
            if (auto* M = Media()) M->SetPlaybackRate(FServerPlaybackRate);
            FClientSyncState.clear();
        }
        ResyncLiveClockStreamsToServerRate(T);
        if (!FInitialized) {
            if (FIdleCountUntilInitialisation > 0)
                --FIdleCountUntilInitialisation;
            else
                Initialize();
        } else {
            if (FEnabled) {
                ReconnectMachines(T);
            } else {
                if (ZELLAN_TCPClient->Connected()) {
                    ZELLAN_TCPClient->SetConnected(false);
                    SetStatusCaption(QStringLiteral("Client disabled"), true);
                }
                if (ZELLAN_TCPClient_StreamTransfer->Connected()) {
                    ZELLAN_TCPClient_StreamTransfer->SetConnected(false);
                    Log(QStringLiteral("Streaming client disabled"));
                }
                CallIfSet(ZELNetServices().LeaveClientMultiheadPreset);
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
                    CallIfSet(ZELNetClientServices().CloseAllProjects);
                }
            }
            // The server reads nothing but the identification before it has
            // identified this client: the session request waits for that.
            if (FSession_DataRequest_Needed && ZELLAN_TCPClient->Connected() && Identified()) {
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
                if (T - FAuthentifiedAtTime >= 30000) {
                    FMainSocketRetryConnection = 1;
                    NextMainSocketRetryConnectionTime = 0;
                } else if (T >= NextUpdateCompleteStatusTime && !UpdateCompleteStatusTimeInProgress) {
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
                std::lock_guard<std::mutex> L(FCommandsFromOtherThreadsToSend_CS);
                for (const QString& C : FCommandsFromOtherThreadsToSend) SendCommandString(C);
                FCommandsFromOtherThreadsToSend.clear();
                for (const QString& F : FFilesToCheckFromOtherThreads) AddSorted(ClientFilesUpdate_FileList, F);
                FFilesToCheckFromOtherThreads.clear();
            }
        }
        SendCommandString_Flush();
    } catch (const std::exception& E) {
        Log(QStringLiteral("TFrame_ZELLANClient.IdleAction exception: ") + QString::fromUtf8(E.what()));
    }
    --IdleAction_Rekursion;
}

bool TFrame_ZELLANClient::NeighbourSet(bool IsSet, const QString& What) {
    if (IsSet) return true;
    if (!FVisualOutputNotAppliedLogged.contains(What)) {
        FVisualOutputNotAppliedLogged.append(What);
        Log(QStringLiteral("Server message not applied (") + What + QStringLiteral("): not available in this program"));
    }
    return false;
}

void TFrame_ZELLANClient::ScreenReadyIdle() {
    const bool Busy = CallOr(RendererServices().RendererBusy, true);
    if (!FForceSendIsScreenReady && FIsScreenReady == !Busy) return;
    FForceSendIsScreenReady = false;
    FIsScreenReady = !Busy;
    SendCommandString(QStringLiteral("^SendScreenReady=") +
                      (FIsScreenReady ? QStringLiteral("-1") : QStringLiteral("0")) + cZELNetEndTag);
}

// ---------------------------------------------------------------------------
// Server-to-client messages
// ---------------------------------------------------------------------------

void TFrame_ZELLANClient::BuildReader() {
    using H = TZELNetMessageReader::THead;
    auto Ignore = [](QString&) {};
    auto Refuse = [this](const char* What) {
        return [this, What](QString&) { Log(QStringLiteral("Refused server message (client setting off): ") + What); };
    };
    // Reads the next field; false (with a log line) drops the message.
    auto IntField = [this](QString& P, const char* Msg, int64_t& V) {
        if (ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(P), V)) return true;
        Log(QStringLiteral("Received ") + QLatin1String(Msg) +
            QStringLiteral(" with a field that is no number: dropped"));
        return false;
    };
    auto BoolField = [this](QString& P, const char* Msg, bool& V) {
        if (ToBool(TZEL_LANConnectionManager::ExtractToNextSpacer(P), V)) return true;
        Log(QStringLiteral("Received ") + QLatin1String(Msg) +
            QStringLiteral(" with a field that is no boolean: dropped"));
        return false;
    };
    std::vector<H> Heads = {
        {QStringLiteral("^RequestPing="), true,
         [this](QString& P) {
             SendCommandString(QStringLiteral("^SendPing=") + QString::number(Tick()) + ";" +
                               TZEL_LANConnectionManager::ExtractToNextSpacer(P) + cZELNetEndTag);
         }},
        {QStringLiteral("^SendPing="), true, Ignore},
        {QStringLiteral("^Deliver_Server_SessionData="), true,
         [this](QString& P) {
             if (FSession_CurrentServer_SoftwareStartupTime.isEmpty()) FSession_CurrentServer_SoftwareStartupTime = P;
             if (P != FSession_CurrentServer_SoftwareStartupTime) {
                 FSession_CurrentServer_SoftwareStartupTime = P;
                 Log(QStringLiteral("Server was restarted: new session, closing the project tabs"));
                 // Closed by the idle pass: closing frees the projects that
                 // the messages of this read and the players may still use.
                 FCloseProjectsForNewSession = true;
             }
         }},
        {QStringLiteral("^RequestClientName\u00B0"), false,
         [this](QString&) {
             auto* M = GetZEL_LANConnectionManager();
             if (FClientName.isEmpty()) FClientName = M->ComputerName();
             SendCommandString(QStringLiteral("^SendClientName=") + FClientName + ";" + M->ComputerName() + ";" +
                               M->ComputerIP() + cZELNetEndTag);
         }},
        {QStringLiteral("^RequestIdentification="), true,
         [this](QString& P) {
             // The server's challenge: answered with this client's own one
             // and, with a link password, the proof over both.
             const QString ServerNonce = TZEL_LANConnectionManager::ExtractToNextSpacer(P);
             if (!ZELNetLinkNonceIsValid(ServerNonce)) {
                 Log(QStringLiteral("Received identification request without a valid challenge: dropped"));
                 return;
             }
             FLinkClientNonce = ZELNetLinkNewNonce();
             FLinkServerNonce = ServerNonce;
             SendCommandString(QStringLiteral("^Identification=") + QString::number(cZELNetProtocolVersion) + ";" +
                               FLinkClientNonce + ";" +
                               ZELNetLinkProof(FLinkPassword, QStringLiteral("client"), ServerNonce, FLinkClientNonce) +
                               cZELNetEndTag);
         }},
        {QStringLiteral("^Authentification:"), true,
         [this](QString& P) {
             int64_t V = 0;
             ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(P), V);
             if (!FLinkPassword.isEmpty()) {
                 // With a link password the server proves it knows it too;
                 // an unproven server is not followed.
                 const QString Proof = TZEL_LANConnectionManager::ExtractToNextSpacer(P);
                 const QString Expected =
                     FLinkClientNonce.isEmpty()
                         ? QString()
                         : ZELNetLinkProof(FLinkPassword, QStringLiteral("server"), FLinkClientNonce, FLinkServerNonce);
                 FLinkClientNonce.clear();
                 if (!ZELNetLinkProofMatches(Expected, Proof)) {
                     FIdentified = false;
                     SetStatusCaption(QStringLiteral("Server refused: it did not prove the link password"), true);
                     ZELLAN_TCPClient->SetConnected(false);
                     FMainSocketRetryConnection = 1;
                     return;
                 }
             }
             if (V == cZELNetProtocolVersion) {
                 FIdentified = true;
                 SetStatusCaption(QStringLiteral("Connected and identified"));
             } else {
                 FIdentified = false;
                 const QString Line = TimeText() + QStringLiteral(": Version mismatch [Self: 6.00  Server: ") +
                                      QString::number(double(V) / 100.0, 'f', 1) + QStringLiteral("] disconnecting...");
                 Log(Line);
                 SendCommandString(QStringLiteral("^Information=") + Line + cZELNetEndTag);
                 SendCommandString_Flush();
                 ZELLAN_TCPClient->SetConnected(false);
                 // After the disconnect, whose own status line it replaces.
                 FLabel_Status_Caption = Line;
                 FMainSocketRetryConnection = 1;
             }
             FAuthentifiedAtTime = Tick();
         }},
        {QStringLiteral("^RequestClientPCClockSpeedrate\u00B0"), false,
         [this](QString&) {
             SendCommandString(QStringLiteral("^DeliverClientPCClockSpeedrate=") +
                               QString::number(GetMasterClockSpeedRate(), 'f', 7) + cZELNetEndTag);
         }},
        {QStringLiteral("^SendClientPCClockSpeedrate="), true,
         [this](QString& P) {
             double R = GetMasterClockSpeedRate();
             if (!ToDouble(TZEL_LANConnectionManager::ExtractToNextSpacer(P), R)) return;
             const double C = std::clamp(R, cClientPCClockSpeedMin, cClientPCClockSpeedMax);
             if (C != R)
                 Log(QStringLiteral("Received PC-clock speedrate ") + QString::number(R) +
                     QStringLiteral(" out of range, using ") + QString::number(C));
             SetMasterClockSpeedRate(C);
         }},
        {QStringLiteral("^RequestFullscreenResolutions\u00B0"), false,
         [this](QString&) { SendCommandString(GetZEL_LANConnectionManager()->BuildFullscreenResolutionString()); }},
        {QStringLiteral("^SetFullscreenResolutionIndex="), true,
         [this, IntField](QString& P) {
             int64_t Index = 0;
             if (!IntField(P, "fullscreen resolution index", Index)) return;
             const auto& V = RendererServices();
             if (NeighbourSet(bool(V.SetFullscreenModeFromIndex), QStringLiteral("fullscreen resolution")))
                 V.SetFullscreenModeFromIndex(int(Index));
         }},
        {QStringLiteral("^SetFullscreenRefreshrate="), true, Ignore},
        {QStringLiteral("^ResetStreamingClient\u00B0"), false,
         [this](QString&) { FDownloadFileSocketRetryConnection = 1; }},
        {QStringLiteral("^SendHeadConfig=["), true,
         [this](QString& P) {
             if (ChangeMultiheadConfig || P != Actual_MultiheadConfigurationString) {
                 FWaitingMultiheadConfigurationString = P;
                 ChangeMultiheadConfig = true;
             }
         }},
        {QStringLiteral("^DeliverCompleteStatus:"), true,
         [this](QString& P) {
             FBatch->CompleteStatus = P;
             FForceSendIsScreenReady = true;
             if (UpdateCompleteStatusTimeInProgress) {
                 UpdateCompleteStatusTimeInProgress = false;
                 NextUpdateCompleteStatusTime = Tick() + 500;
                 FBatch->HasCompleteStatus = true;
             }
         }},
        {QStringLiteral("^Deliver_LiveClockStreamTimes="), true,
         [](QString& P) { GetZEL_LANConnectionManager()->LiveClockStreams_EvaluateSyncString(P); }},
        {QStringLiteral("^SendLiveClockSlaveStatus\u00B0"), true,
         [](QString& P) {
             QString message = QStringLiteral("^SendLiveClockSlaveStatus\u00B0") + P + cZELNetEndTag;
             CallOr(ZELNetClientServices().ProcessLiveClockSlaveStatus, false, message);
         }},
        {QStringLiteral("^SendLiveStreamBaseTime="), true,
         [](QString& P) { GetZEL_LANConnectionManager()->LiveStreamPlayers_EvaluateStreamBaseTime(P); }},
        {QStringLiteral("^SendStatus="), true,
         [this](QString& P) {
             int64_t S = 0;
             if (!ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(P), S) || S < msClosed || S > msRecording) {
                 Log(QStringLiteral("Received playback status is no status: dropped"));
                 return;
             }
             FBatch->HasStatus = true;
             FBatch->Status = TMediaStatus(S);
             SetStatusCaption(QStringLiteral("Received new playback status: ") + MediaStatusName(FBatch->Status));
         }},
        {QStringLiteral("^SendPlayPosition="), true,
         [this](QString& P) {
             int64_t V = 0;
             if (!ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(P), V)) {
                 Log(QStringLiteral("Received play position is no number: dropped"));
                 return;
             }
             FBatch->HasPosition = true;
             FBatch->Position = V;
         }},
        {QStringLiteral("^SendPlaybackRate="), true,
         [this](QString& P) {
             double R = 0;
             if (!ToDouble(TZEL_LANConnectionManager::ExtractToNextSpacer(P), R)) {
                 Log(QStringLiteral("Received playback rate is no number: dropped"));
                 return;
             }
             FServerPlaybackRate = R;
             FBatch->HasRate = true;
         }},
        {QStringLiteral("^SendFullscreen="), true,
         [this, BoolField](QString& P) {
             bool On = false;
             if (!BoolField(P, "fullscreen", On)) return;
             FBatch->HasFullscreen = true;
             FBatch->Fullscreen = On;
         }},
        {QStringLiteral("^SendInfoMode="), true,
         [this, BoolField](QString& P) {
             bool On = false;
             if (!BoolField(P, "info mode", On)) return;
             const auto& V = RendererServices();
             if (NeighbourSet(bool(V.SetInfoMode), QStringLiteral("info mode"))) V.SetInfoMode(On);
         }},
        {QStringLiteral("^SendBlackScreenMode="), true,
         [this, BoolField, IntField](QString& P) {
             bool On = false;
             int64_t Fade = 0;
             if (!BoolField(P, "black screen mode", On) || !IntField(P, "black screen mode", Fade)) return;
             FBatch->HasBlackScreen = true;
             FBatch->BlackScreen = On;
             FBatch->BlackScreenFadeMS = int(std::clamp<int64_t>(Fade, 0, 3600000));
         }},
        {QStringLiteral("^SendGlobalColorManagementStatus\u00B0"), true,
         [this](QString& P) {
             const auto& V = RendererServices();
             if (NeighbourSet(bool(V.SetColormanagementStatusString), QStringLiteral("colour management")) &&
                 !V.SetColormanagementStatusString(P))
                 Log(QStringLiteral("Received colour-management status is unreadable: dropped"));
         }},
        {QStringLiteral("^SendNETEditBaseLevelIndex="), true, [this](QString& P) { HandleNETEditBaseLevelIndex(P); }},
        {QStringLiteral("^SendNETEditExecute="), true, [this](QString& P) { HandleNETEditExecute(P); }},
        {QStringLiteral("^SendStringFileInPlace="), true, [this](QString& P) { HandleStringFileInPlace(P); }},
        {QStringLiteral("^Deliver_SurfaceFont_TextData="), true,
         [this, IntField](QString& P) {
             int64_t Address = -1;
             if (!IntField(P, "surface-font text", Address)) return;
             if (Address < 0 || Address >= 300 || P.isEmpty()) return;
             const auto& V = VisualOutputServices();
             if (NeighbourSet(bool(V.SetSurfaceFontTextData), QStringLiteral("surface-font text")))
                 V.SetSurfaceFontTextData(int(Address), P);
         }},
        {QStringLiteral("^CloseProjectName="), true, [this](QString& P) { HandleCloseProjectName(P); }},
        {QStringLiteral("^SendProjectName="), true,
         [this](QString& P) {
             const QString Active = CallOr(ZELNetClientServices().ActiveProjectFileName, QString());
             const bool Busy = FDownloadFileInProgress || ReceiveFileFromServer_InProgress ||
                               FDownloadFileTemporaryStream || Tick() < FDownloadFileTransferTimeOut ||
                               CallOr(ZELNetClientServices().ProjectLoading, false);
             if (!Busy && (Active.isEmpty() || !P.contains(NameOnly(Active)))) {
                 FBatch->HasProjectName = true;
                 FBatch->ProjectName = P;
             }
         }},
        {QStringLiteral("^ReloadObjects\u00B0"), false,
         [this](QString&) {
             const auto& V = VisualOutputServices();
             if (NeighbourSet(bool(V.ReloadObjects), QStringLiteral("reload objects"))) V.ReloadObjects();
         }},
        {QStringLiteral("^ForceClientFilesUpdate\u00B0"), false,
         [this](QString&) {
             if (ClientFilesUpdate_CommandIndex < 0) ClientFilesUpdate_CommandIndex = 0;
         }},
        {QStringLiteral("^AddFileToSyncList="), true, [this](QString& P) { AddSorted(ClientFilesUpdate_FileList, P); }},
        {QStringLiteral("^ForceFileUpload="), true,
         [this](QString& P) {
             const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(P, true, false);
             if (Local.isEmpty()) {
                 Log(QStringLiteral("Refused file upload outside the download folder: ") + P);
                 return;
             }
             AddSorted(ClientFilesToDownload_FileList, P);
         }},
        {QStringLiteral("^DeliverFileInfos="), true, [this](QString& P) { HandleDeliverFileInfos(P); }},
        {QStringLiteral("^DeliverFileInfosBREAK:"), true, [this](QString&) { HandleDeliverFileInfosBreak(); }},
        {QStringLiteral("^SendFileBREAKProcessed\u00B0"), false, [this](QString&) { HandleFileBreak(); }},
        {QStringLiteral("^SendFileBREAK\u00B0"), false, [this](QString&) { HandleFileBreak(); }},
        {QStringLiteral("^SendSystemPowerOFF\u00B0"), false,
         [this, Refuse](QString& P) {
             if (AllowSystemPowerOff)
                 FBatch->PowerOff = true;
             else
                 Refuse("system power off")(P);
         }},
        {QStringLiteral("^SendExitProgram\u00B0"), false,
         [this, Refuse](QString& P) {
             if (!AllowExitProgram) return Refuse("end the program")(P);
             Log(QStringLiteral("Received EXIT PROGRAM command -> closing..."));
             CallIfSet(ZELNetClientServices().RequestApplicationClose);
         }},
        {QStringLiteral("^DeliverDeviceEnabledStatus="), true,
         [](QString& P) { GetZEL_LANConnectionManager()->EvaluateSendDevicesONOFFStatusString(P); }},
        {QStringLiteral("^SendFileFrom="), true, [this](QString& P) { HandleSendFileFrom(P); }},
        {QStringLiteral("^SendFile="), true, [this](QString& P) { HandleSendFile(P); }},
        {QStringLiteral("^SendFreezeScreenModeBegin="), true,
         [this, IntField](QString& P) {
             int64_t TimeOut = 0, Fade = 0;
             if (!IntField(P, "freeze screen begin", TimeOut) || !IntField(P, "freeze screen begin", Fade)) return;
             const auto& R = RendererServices();
             if (NeighbourSet(bool(R.BeginFreezeScreen), QStringLiteral("freeze screen")))
                 R.BeginFreezeScreen(int(std::clamp<int64_t>(TimeOut, 0, INT32_MAX)),
                                     int(std::clamp<int64_t>(Fade, 0, 3600000)), frmFreezeUntilManualOFF);
             FForceSendIsScreenReady = true;
         }},
        {QStringLiteral("^SendFreezeScreenModeEnd="), true,
         [this, IntField](QString& P) {
             int64_t Fade = 0;
             if (!IntField(P, "freeze screen end", Fade)) return;
             if (CallOr(ZELNetClientServices().ProjectLoading, false)) return;
             const auto& R = RendererServices();
             if (NeighbourSet(bool(R.EndFreezeScreen), QStringLiteral("freeze screen")))
                 R.EndFreezeScreen(int(std::clamp<int64_t>(Fade, 0, 3600000)), rfmImmediate);
         }},
        {QStringLiteral("^SendFreezeScreenMode="), true,
         [this, BoolField, IntField](QString& P) {
             bool On = false;
             int64_t Fade = 0;
             if (!BoolField(P, "freeze screen mode", On) || !IntField(P, "freeze screen mode", Fade)) return;
             const int F = int(std::clamp<int64_t>(Fade, 0, 3600000));
             const auto& R = RendererServices();
             // The server's state comes with every complete status: "on"
             // freezes a screen that is not frozen (again after a freeze
             // that could not begin yet), "off" ends the freeze that "on"
             // began and this client's own freeze (of a project it opened),
             // which it leaves to the server to end: without that, a client
             // that opened its project while the server's screen was live
             // stayed frozen. A timed freeze the server sent stays.
             if (On) {
                 FFreezeFromServerState = true;
                 if (!CallOr(R.FreezeScreenIsOn, false) && !CallOr(R.FreezeScreenInProgress, false) &&
                     NeighbourSet(bool(R.BeginFreezeScreen), QStringLiteral("freeze screen")))
                     R.BeginFreezeScreen(0, F, frmFreezeUntilManualOFF);
                 FForceSendIsScreenReady = true;
             } else if (FFreezeFromServerState) {
                 FFreezeFromServerState = false;
                 if (NeighbourSet(bool(R.EndFreezeScreen), QStringLiteral("freeze screen")))
                     R.EndFreezeScreen(F, rfmImmediate);
             } else if (CallOr(R.FreezeScreenState, TFreezeScreenState::None) == TFreezeScreenState::Automatic &&
                        NeighbourSet(bool(R.EndFreezeScreen), QStringLiteral("freeze screen"))) {
                 // In its own mode: still held while objects load.
                 R.EndFreezeScreen(F, CallOr(R.FreezeScreenMode, rfmWaitUntilLoaded));
             }
         }},
        // Interactivity: triggered players of the video engine and input data.
        {QStringLiteral("^SendLiveStreamTriggerStart="), true,
         [this, IntField](QString& P) {
             int64_t Address = 0, Position = 0, Fade = 0, ListID = 0, ListIndex = 0;
             if (!IntField(P, "trigger start", Address) || !IntField(P, "trigger start", Position) ||
                 !IntField(P, "trigger start", Fade) || !IntField(P, "trigger start", ListID) ||
                 !IntField(P, "trigger start", ListIndex))
                 return;
             const auto& V = VideoServices();
             if (!NeighbourSet(bool(V.TriggerStartForPlayerAtAddress), QStringLiteral("trigger start"))) return;
             bool Exists = false, Triggered = false;
             const bool Ok = V.TriggerStartForPlayerAtAddress(int(Address), Position, int(Fade), false, Exists,
                                                              Triggered, int(ListID), int(ListIndex));
             if (Ok && ListID > 0)
                 SendCommandString(QStringLiteral("^ClientTriggered_Begin=") + QString::number(ListID) + ";" +
                                   QString::number(ListIndex) + cZELNetEndTag);
             else if (!Ok && Exists && !Triggered)
                 Log(QStringLiteral(
                         "Interactivity client: Received Trigger-command but Start FAILED for player@address[") +
                     QString::number(Address) + "]");
         }},
        {QStringLiteral("^SendLiveStreamTriggerPause="), true,
         [this, IntField](QString& P) {
             int64_t Address = 0, Position = 0, Fade = 0;
             if (!IntField(P, "trigger pause", Address) || !IntField(P, "trigger pause", Position) ||
                 !IntField(P, "trigger pause", Fade))
                 return;
             const auto& V = VideoServices();
             if (NeighbourSet(bool(V.TriggerPauseForPlayerAtAddress), QStringLiteral("trigger pause")))
                 V.TriggerPauseForPlayerAtAddress(int(Address), Position, int(Fade), true);
         }},
        {QStringLiteral("^SendLiveStreamTriggerStop="), true,
         [this, IntField](QString& P) {
             int64_t Address = 0, Position = 0, Fade = 0;
             if (!IntField(P, "trigger stop", Address) || !IntField(P, "trigger stop", Position) ||
                 !IntField(P, "trigger stop", Fade))
                 return;
             const auto& V = VideoServices();
             if (NeighbourSet(bool(V.TriggerStopForPlayerAtAddress), QStringLiteral("trigger stop")))
                 V.TriggerStopForPlayerAtAddress(int(Address), Position, int(Fade));
         }},
        {QStringLiteral("^IA_InputData="), true,
         [this](QString& P) {
             const auto& V = ZELNetServices();
             if (NeighbourSet(bool(V.Eval_InteractivityInputDataString), QStringLiteral("interactivity input")))
                 V.Eval_InteractivityInputDataString(QStringLiteral("^IA_InputData=") + P + cZELNetEndTag);
         }},
        {QStringLiteral("^IA_InputLiveCorrectionData="), true,
         [this](QString& P) {
             const auto& V = ZELNetServices();
             if (NeighbourSet(bool(V.Eval_InteractivityInputLiveCorrectionDataString),
                              QStringLiteral("interactivity live correction")))
                 V.Eval_InteractivityInputLiveCorrectionDataString(QStringLiteral("^IA_InputLiveCorrectionData=") + P +
                                                                   cZELNetEndTag);
         }},
        {QStringLiteral("^DeliverInteractivityServerConnectionData="), true,
         [this](QString& P) {
             Log(QStringLiteral("Received multicast connection data: [") + P.replace(';', ':') + "]");
         }},
    };
    // With a link password nothing of an unproven server is followed but its
    // identification and pings.
    for (H& Head : Heads) {
        if (Head.Head == QStringLiteral("^RequestIdentification=") ||
            Head.Head == QStringLiteral("^Authentification:") || Head.Head == QStringLiteral("^RequestPing=") ||
            Head.Head == QStringLiteral("^SendPing="))
            continue;
        Head.Action = [this, Inner = std::move(Head.Action), Name = Head.Head](QString& P) {
            if (FLinkPassword.isEmpty() || FIdentified) {
                Inner(P);
            } else if (!FVisualOutputNotAppliedLogged.contains(Name)) {
                FVisualOutputNotAppliedLogged.append(Name);
                Log(QStringLiteral("Server not proven (link password): ignoring ") + Name);
            }
        };
    }
    FReader = std::make_unique<TZELNetMessageReader>(std::move(Heads), [this](const QString& L) { Log(L); });
}

void TFrame_ZELLANClient::ProcessServerData(const QString& Text) {
    if (ApplicationFormClosed.load() || FIsDEInitialized) return;
    FMainSocketNextTimeOut = Tick() + 30000;
    FReader->AppendText(Text);
    ApplyBatch();
}

void TFrame_ZELLANClient::ApplyBatch() {
    TBatch B = *FBatch;
    *FBatch = TBatch();
    if (B.PowerOff) {
        Log(QStringLiteral("Received SYSTEM SHUTDOWN command -> shutting down..."));
        CallIfSet(ZELNetClientServices().ExecuteRemoteCommand, QStringLiteral(".FORCED_SHUTDOWN_SYSTEM"));
        return;
    }
    if (!ZELLAN_TCPClient->Connected() || !FEnabled) return;
    if (B.HasCompleteStatus) EvaluateCompleteStatus(B.CompleteStatus, FRequestCompleteStatusBaseTime);
    const auto& V = VisualOutputServices();
    if (B.HasBlackScreen && NeighbourSet(bool(V.SetBlackScreen), QStringLiteral("black screen")))
        V.SetBlackScreen(B.BlackScreenFadeMS, B.BlackScreen);
    const auto& Svc = ZELNetClientServices();
    const bool Loading = CallOr(Svc.ProjectLoading, false);
    if (!Loading && B.HasFullscreen && NeighbourSet(bool(V.SetFullScreen), QStringLiteral("fullscreen")) &&
        B.Fullscreen != CallOr(V.FullScreen, false))
        V.SetFullScreen(B.Fullscreen);
    auto* Manager = GetZEL_LANConnectionManager();
    if (!Loading && ChangeMultiheadConfig && !Manager->EvaluateMultiheadConfigurationStringInProgress() &&
        !FWaitingMultiheadConfigurationString.isEmpty() &&
        NeighbourSet(CallOr(RendererServices().RendererExists, false), QStringLiteral("head configuration"))) {
        SetStatusCaption(QStringLiteral("Updating Multihead configuration..."), true);
        if (Manager->EvaluateMultiheadConfigurationString(FWaitingMultiheadConfigurationString, true, true)) {
            ChangeMultiheadConfig = false;
            Actual_MultiheadConfigurationString = FWaitingMultiheadConfigurationString;
            // The preset it installed is no change made here.
            Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG =
                CallOr(ZELNetClientServices().MultiheadConfiguratorChangeTag, 0);
            SetStatusCaption(QStringLiteral("Updating Multihead configuration OK"), true);
        } else {
            Actual_MultiheadConfigurationString.clear();
            SetStatusCaption(QStringLiteral("Updating Multihead configuration FAILED"), true);
        }
    }
    TGlobalMediaManager* M = Media();
    if (!Loading && M) {
        const QString Active = CallOr(Svc.ActiveProjectFileName, QString());
        const int Mode = M->SyncMode_NETClient.load();
        const bool Follow =
            !Active.isEmpty() &&
            (FProjectNameCheckedForUpdateStatus || SameName(Active, FActualProjectFileNameSyncedTolServer)) &&
            (Mode == NETClientSync_FullSync || Mode == NETClientSync_StateOnly ||
             (Mode == NETClientSync_StateChangesOnly && B.HasStatus && B.Status != ProcessNewData_LastIncoming_Status));
        if (Follow) {
            FProjectNameCheckedForUpdateStatus = true;
            bool Applied = false;
            if (Mode == NETClientSync_FullSync && B.HasPosition && B.Position != M->PlayPosition()) {
                M->SetPlayPosition(B.Position);
                Applied = true;
            }
            if (Mode == NETClientSync_FullSync && B.HasRate) {
                M->SetPlaybackRate(FServerPlaybackRate);
                ResynctoNormalSpeedTimeOut = 0;
            }
            if ((Mode == NETClientSync_FullSync || Mode == NETClientSync_StateOnly) && B.HasStatus &&
                B.Status != M->Status()) {
                M->SetStatus(B.Status);
                Applied = true;
            }
            if (Applied && !UpdateCompleteStatusTimeInProgress) NextUpdateCompleteStatusTime = 0;
        }
    }
    if (B.HasStatus) ProcessNewData_LastIncoming_Status = B.Status;
    if (B.HasProjectName) ProjectSync(B.ProjectName);
}

// ---------------------------------------------------------------------------
// Position and rate sync
// ---------------------------------------------------------------------------

bool TFrame_ZELLANClient::EvaluateCompleteStatus(QString Status, int64_t RequestTime) {
    if (!Status.startsWith(QStringLiteral("CS"))) return false;
    Status.remove(0, 2);
    QStringList F;
    while (true) {
        const qsizetype P = Status.indexOf(';');
        if (P < 1) break;
        F.append(Status.left(P));
        Status.remove(0, P + 1);
    }
    int64_t S = 0, Pos = 0, Delay = 0;
    double Rate = FServerPlaybackRate;
    if (F.size() < 5 || !ToInt64(F[0], S) || !ToInt64(F[1], Pos) || !ToInt64(F[2], Delay) || !ToDouble(F[3], Rate) ||
        S < msClosed || S > msRecording) {
        Log(QStringLiteral("Received incomplete status: not evaluated"));
        return false;
    }
    FClientDelay = Delay;
    FServerPlaybackRate = Rate;
    const int64_t T = Tick();
    FPingTimeMS = int(T - RequestTime);
    FLabel_Client_Infos_Caption = QStringLiteral("(") + TimeText() + QStringLiteral(" Ping: ") +
                                  QString::number(FPingTimeMS) + QStringLiteral("ms)");
    FServerTime = QDateTime::fromString(F[4], QStringLiteral("d.M.yyyy H:mm:ss"));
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
            return false;
        }
    }
    if (F.size() > 7 && M) {
        int64_t Mode = NETClientSync_FullSync;
        if (!ToInt64(F[7], Mode) || Mode < 0 || Mode > 3) Mode = NETClientSync_FullSync;
        M->SyncMode_NETClient.store(int(Mode));
    }
    UpdateNetSyncState(TMediaStatus(S), Pos, FServerPlaybackRate, RequestTime);
    return true;
}

void TFrame_ZELLANClient::AdoptServerTime(int64_t PingMS, const QString& ServerTimeText) {
    const int64_t T = Tick();
    if (T < FNextTimeToCheckServerTime || PingMS < 0 || PingMS > 99 || !FServerTime.isValid()) return;
    const QDateTime Now = QDateTime::currentDateTime();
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
        FNextTimeToCheckServerTime = T + 60000;
    } else if (CallOr(ZELNetClientServices().SetSystemLocalTime, false, FServerTime, Error)) {
        Line += QStringLiteral("OK");
        FNextTimeToCheckServerTime = T + 10000;
    } else {
        Line += Error.isEmpty() ? QStringLiteral("SetLocalTime(") + ServerTimeText + QStringLiteral(") FAILED")
                                : QStringLiteral("Adjusting privilege-level FAILED: ") + Error;
        FNextTimeToCheckServerTime = T + 60000;
    }
    Log(Line);
    SetDownloadInformationCaption(TimeText() + QStringLiteral(": ") + Line);
}

void TFrame_ZELLANClient::RepositionToServer(int64_t ServerPosition, double ServerRate, int64_t PingMS) {
    TGlobalMediaManager* M = Media();
    M->SetPlayPosition(ServerPosition + int64_t(std::llround(double(PingMS) * M->PlaybackRate())) * 10000 -
                       FClientDelay);
    M->SetPlaybackRate(ServerRate);
    M->SetStatus(msPlaying);
}

void TFrame_ZELLANClient::UpdateNetSyncState(TMediaStatus ServerStatus, int64_t ServerPosition, double ServerRate,
                                             int64_t RequestTime) {
    TGlobalMediaManager* M = Media();
    if (!M) return;
    const int64_t T = Tick();
    const int64_t Ping = T - RequestTime;
    const auto& Svc = ZELNetClientServices();
    const QString Active = CallOr(Svc.ActiveProjectFileName, QString());
    if (CallOr(Svc.ProjectLoading, false) || FDownloadFileInProgress || ReceiveFileFromServer_InProgress ||
        T < FDownloadFileTransferTimeOut)
        return;
    if (!FProjectNameCheckedForUpdateStatus && !FActualProjectFileNameSyncedTolServer.isEmpty() &&
        (Active.isEmpty() || !SameName(Active, FActualProjectFileNameSyncedTolServer)))
        return;
    FProjectNameCheckedForUpdateStatus = true;
    const int Mode = M->SyncMode_NETClient.load();
    QString State;
    QString Accuracy;
    if (Ping > 999 || Ping < 0) {
        State = QStringLiteral("High Ping:") + QString::number(Ping) + QStringLiteral("ms");
    } else if (Mode == NETClientSync_NoSync) {
        State = QStringLiteral("No sync mode! Ping (") + QString::number(Ping) + QStringLiteral("ms)");
    } else if (Mode == NETClientSync_FullSync || Mode == NETClientSync_StateOnly ||
               (Mode == NETClientSync_StateChangesOnly && ServerStatus != UpdatePlaybackStatus_LastIncoming_Status)) {
        if (Mode == NETClientSync_FullSync && ServerStatus == msPlaying) {
            if (M->Status() == msPlaying) {
                const int64_t Diff = (M->PlayPosition() + FClientDelay - ServerPosition) / 10000;
                FServerToLocalPlaypositionDiffMS = int(Diff);
                Accuracy = TimeText() + QStringLiteral("Playing, Accuracy: ") + QString::number(Diff) +
                           QStringLiteral("ms +-") + QString::number(Ping);
                if (FClientDelay != 0)
                    Accuracy +=
                        QStringLiteral(" (Delay: ") + QString::number(FClientDelay / 10000) + QStringLiteral("ms)");
                const TNetSyncStep Step = ComputeNetSyncStep(Diff, Ping, ServerRate);
                State = Step.State;
                if (Step.Reposition) {
                    M->SetStatus(msStopped);
                    RepositionToServer(ServerPosition, ServerRate, Ping);
                } else if (Step.Step) {
                    M->SetPlaybackRate(ServerRate * Step.Factor);
                    ResynctoNormalSpeedTimeOut = T + 1000;
                } else if (!Step.KeepRate) {
                    M->SetPlaybackRate(ServerRate);
                    ResynctoNormalSpeedTimeOut = 0;
                }
                FClientSyncState = TimeText() + QStringLiteral(": ") + State;
            } else {
                RepositionToServer(ServerPosition, ServerRate, Ping);
                FServerToLocalPlaypositionDiffMS = 0;
                Accuracy = TimeText() + QStringLiteral("Starting, Accuracy: 0ms +-") + QString::number(Ping);
                State = QStringLiteral("Starting");
            }
        } else if (Mode == NETClientSync_FullSync) {
            if (M->Status() != ServerStatus) M->SetStatus(ServerStatus);
            M->SetPlayPosition(ServerPosition);
            M->SetPlaybackRate(ServerRate);
            State = MediaStatusName(ServerStatus);
        } else {
            M->SetStatus(ServerStatus);
            State = QStringLiteral("Syncmode: ") + NETClientSyncModeText(Mode) + QStringLiteral(" (Ping: ") +
                    QString::number(Ping) + QStringLiteral("ms)");
        }
        if (Accuracy.isEmpty())
            Accuracy = TimeText() + QStringLiteral("Locator = ") + M->PositionToTimeStr(M->PlayPosition(), false);
        FLabel_ServerToLocalTimeDiffMS_Caption = Accuracy;
    } else {
        State = QStringLiteral("Unsynced mode (Ping: ") + QString::number(Ping) + QStringLiteral("ms)");
    }
    UpdatePlaybackStatus_LastIncoming_Status = ServerStatus;
    SendClientStatusInfoMessage(QStringLiteral("[") + Accuracy + QStringLiteral(" ") + State);
}

// ---------------------------------------------------------------------------
// File transfer
// ---------------------------------------------------------------------------

void TFrame_ZELLANClient::DropTemporaryFile() {
    if (!FDownloadFileTemporaryStream) return;
    const QString Name = FDownloadFileTemporaryStream->fileName();
    FDownloadFileTemporaryStream->close();
    FDownloadFileTemporaryStream.reset();
    QFile::remove(Name);
}

void TFrame_ZELLANClient::RequestFile(const QString& Path) {
    const int64_t T = Tick();
    FDownloadFileTransferTimeOut = T + cTransferTimeOutMS;
    ClientToServerRequestInProgress_TimeOut = T + cTransferTimeOutMS;
    RemoveName(ClientFilesUpdate_FileList, Path);
    RemoveName(ClientFilesToDownload_FileList, Path);
    SendCommandString(QStringLiteral("^RequestFile=") + Path + cZELNetEndTag);
}

void TFrame_ZELLANClient::HandleSendFile(QString Param) {
    int64_t Size = 0;
    ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Size);
    const QString Path = Param;
    if (FDownloadFileInProgress &&
        (Size != FDownloadFileSize || !SameName(NameOnly(Path), NameOnly(FDownloadFileName)))) {
        SetDownloadInformationCaption(TimeText() + QStringLiteral(": Current download aborted for new one: ") + Path);
        DropTemporaryFile();
    }
    QString Local;
    if (Size > 0 && !Path.isEmpty())
        Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Path, true, false);
    if (Local.isEmpty()) {
        if (Size > 0 && !Path.isEmpty()) Log(QStringLiteral("Refused file outside the download folder: ") + Path);
        FDownloadFileInProgress = false;
        FDownloadFileSize = 0;
        FDownloadFileName.clear();
        SendCommandString(QStringLiteral("^SendFileBREAK\u00B0"));
        return;
    }
    FDownloadFileSize = Size;
    FDownloadFileName = Local;
    FDownloadServerFileName = Path;
    FDownloadFileInProgress = true;
    FDownloadFileTransferTimeOut = Tick() + cTransferTimeOutMS;
    SendCommandString(QStringLiteral("^SendFileSTART\u00B0"));
}

void TFrame_ZELLANClient::HandleSendFileFrom(QString Param) {
    int64_t Pos = 0;
    ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Pos);
    if (FDownloadFileInProgress && FDownloadFileTemporaryStream) {
        if (FDownloadFileTemporaryStream->size() >= Pos && Pos >= 0 &&
            SameName(NameOnly(Param), NameOnly(FDownloadFileName))) {
            FDownloadFileTemporaryStream->seek(Pos);
            FDownloadFileTemporaryStream->resize(Pos);
            FDownloadFileNextTimeToRequestFromPos = 0;
        }
    } else {
        SendCommandString(QStringLiteral("^SendFileBREAK\u00B0"));
    }
}

void TFrame_ZELLANClient::HandleFileBreak() {
    FCancelDownload = true;
    ReceivedDownloadBREAK = true;
    FDownloadFileInProgress = false;
    FDownloadFileTransferTimeOut = 0;
    DropTemporaryFile();
    SetDownloadInformationCaption(TimeText() + QStringLiteral(": Received BREAK !"));
    Log(QStringLiteral("Received BREAK !"));
}

void TFrame_ZELLANClient::OnStreamData(int DataSize) {
    if (ApplicationFormClosed.load()) return;
    const int64_t T = Tick();
    FStreamingSocketLastRead = T;
    QByteArray Buf(std::max(DataSize, 1), Qt::Uninitialized);
    const int N = ZELLAN_TCPClient_StreamTransfer->Receive(Buf.data(), int(Buf.size()), false);
    if (N <= 0) return;
    Buf.truncate(N);
    FDownloadFileTransferTimeOut = T + cTransferTimeOutMS;
    FDownloadFileNextTimeToRequestFromPos = T + cTransferTimeOutMS;
    ZELLAN_TCPClient_StreamTransfer->Send(QStringLiteral("Confirming incoming data (") + QString::number(N) +
                                          QStringLiteral(" bytes)"));
    if (!FDownloadFileInProgress && !ReceiveFileFromServer_InProgress) {
        SetDownloadInformationCaption(TimeText() + QStringLiteral(" Ignoring ") + QString::number(N / 1024) +
                                      QStringLiteral(" KB of received data."));
        return;
    }
    if (!FDownloadFileTemporaryStream) {
        QDir().mkpath(Path_ClientProjects);
        auto F = std::make_unique<QFile>(QDir(Path_ClientProjects).filePath(cTempFileName));
        if (!F->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            Log(QStringLiteral("Download error: cannot create ") + F->fileName());
            return;
        }
        FDownloadFileTemporaryStream = std::move(F);
    }
    FDownloadFileTemporaryStream->seek(FDownloadFileTemporaryStream->size());
    FDownloadFileTemporaryStream->write(Buf);
    const int64_t Pos = FDownloadFileTemporaryStream->size();
    QString Info =
        TimeText() + QStringLiteral(" Receiving data: (") + QString::number(Pos / 1024) + QStringLiteral(" KB");
    if (FDownloadFileSize > 0)
        Info += QStringLiteral(" of ") + QString::number(FDownloadFileSize / 1024) + QStringLiteral(" KB");
    SetDownloadInformationCaption(Info + QStringLiteral(")  ") + NameOnly(FDownloadFileName));
}

bool TFrame_ZELLANClient::MoveTempFileToDownloadFile(const QString& Target) {
    const QString Temp = FDownloadFileTemporaryStream->fileName();
    FDownloadFileTemporaryStream->close();
    FDownloadFileTemporaryStream.reset();
    // Write to a neighbour of the target first, then swap it in, so the old
    // copy stays whole until the new one is complete.
    const QString Part = Target + QStringLiteral(".part");
    QFile::remove(Part);
    bool Ok = QFile::copy(Temp, Part);
    if (Ok) {
        if (QFile::exists(Target)) Ok = QFile::remove(Target);
        Ok = Ok && QFile::rename(Part, Target);
    }
    if (!Ok) {
        QFile::remove(Part);
        Log(QStringLiteral(" LocalMoveTempFileToDownloadFile(") + Temp + QStringLiteral("  -->  ") + Target +
            QStringLiteral(") FAILED"));
    }
    QFile::remove(Temp);
    return Ok;
}

void TFrame_ZELLANClient::DownloadIdle(int64_t T) {
    if (FDownloadFileTemporaryStream) {
        const int64_t Len = FDownloadFileTemporaryStream->size();
        if (!FDownloadFileName.isEmpty() && FDownloadFileSize > 0 && Len == FDownloadFileSize) {
            const QString Target = FDownloadFileName;
            const auto& Svc = ZELNetClientServices();
            if (IsProjectFile(Target) && CallOr(Svc.ProjectIsOpen, false, Target))
                CallOr(Svc.CloseProject, false, Target);
            QDir().mkpath(QFileInfo(Target).absolutePath());
            bool Success = false;
            if (MoveTempFileToDownloadFile(Target)) {
                if (QFileInfo(Target).size() == FDownloadFileSize) {
                    FLastSuccessfulDownloadedFileName = Target;
                    const QString Line = QStringLiteral("Received OK ") + QString::number(FDownloadFileSize / 1024) +
                                         QStringLiteral(" KB, ") + NameOnly(Target);
                    Log(Line);
                    SetDownloadInformationCaption(TimeText() + QStringLiteral(": ") + Line);
                    RemoveName(ClientFilesToDownload_FileList, Target);
                    AddSideFilesToUpdate(Target, FDownloadServerFileName);
                    Success = true;
                } else {
                    Log(QStringLiteral("Download ") + Target + QStringLiteral(" FAILED (file size mismatch)"));
                }
            } else {
                Log(QStringLiteral("Download ") + Target + QStringLiteral(" FAILED (file saving error)"));
            }
            FDownloadFileInProgress = false;
            FDownloadFileTransferTimeOut = 0;
            ClientToServerRequestInProgress_TimeOut = 0;
            if (Success && !ReceiveFileFromServer_InProgress) ActivateDownloadedFile(Target);
        } else if (FDownloadFileSize > 0 && Len > FDownloadFileSize) {
            Log(QStringLiteral("Download ERROR: ") + FDownloadFileName + QStringLiteral(" FAILED"));
            if (ZELLAN_TCPClient->Connected() && !ReceiveFileFromServer_InProgress)
                SendCommandString(QStringLiteral("^SendFileBREAK\u00B0"));
            DropTemporaryFile();
            FDownloadFileInProgress = false;
            FDownloadFileSize = 0;
            FDownloadFileName.clear();
            FDownloadFileTransferTimeOut = 0;
        } else if (FDownloadFileSocketRetryConnection == 0 && FStreamingSocketLastRead != 0 &&
                   T - FStreamingSocketLastRead >= 10000) {
            FDownloadFileSocketRetryConnection = 1;
            FStreamingSocketLastRead = 0;
        } else if (FDownloadFileTransferTimeOut != 0 && T - FDownloadFileTransferTimeOut >= 10000) {
            Log(QStringLiteral("Download stalled, dropped: ") + FDownloadFileName);
            DropTemporaryFile();
            FDownloadFileInProgress = false;
            FDownloadFileSize = 0;
            FDownloadFileName.clear();
        }
    } else if (FDownloadFileInProgress && FDownloadFileTransferTimeOut != 0 &&
               T - FDownloadFileTransferTimeOut >= 10000 && T >= ClientToServerRequestInProgress_TimeOut) {
        FDownloadFileInProgress = false;
        SendCommandString(QStringLiteral("^SendFileBREAK\u00B0"));
    }
}

bool TFrame_ZELLANClient::ActivateDownloadedFile(const QString& FileName) {
    if (IsSoftedgeMaskFile(FileName)) {
        CallOr(ZELNetServices().UpdateSoftedgeMaskIfUsed, false, FileName);
        return true;
    }
    if (!IsProjectFile(FileName) || CallOr(ZELNetClientServices().ProjectLoading, false)) return false;
    // Its media first: opened now, it would search for files still on
    // their way.
    if (MediaStillArriving()) {
        FProjectWaitingForMedia = FileName;
        FProjectWaitingForMediaCaptionTime = 0;
        ProjectWaitingForMediaIdle(Tick());
        return true;
    }
    return OpenArrivedProject(FileName);
}

bool TFrame_ZELLANClient::MediaStillArriving() const {
    return !ClientFilesUpdate_FileList.isEmpty() || !ClientFilesToDownload_FileList.isEmpty() ||
           !ClientFilesUpdate_CurrentFileName.isEmpty() ||
           (FDownloadFileInProgress && !IsProjectFile(FDownloadFileName)) ||
           (!FDownloadFileInProgress && Tick() < ClientToServerRequestInProgress_TimeOut);  // requested, not announced
}

void TFrame_ZELLANClient::ProjectWaitingForMediaIdle(int64_t T) {
    if (FProjectWaitingForMedia.isEmpty()) return;
    // Without the link nothing more comes: it opens with what is there.
    if (MediaStillArriving() && Identified()) {
        if (T >= FProjectWaitingForMediaCaptionTime) {
            FProjectWaitingForMediaCaptionTime = T + 1000;
            const qsizetype Left = ClientFilesUpdate_FileList.size() + ClientFilesToDownload_FileList.size() +
                                   (ClientFilesUpdate_CurrentFileName.isEmpty() ? 0 : 1) +
                                   (FDownloadFileInProgress ? 1 : 0);
            SetStatusCaption(QStringLiteral("Waiting for media before opening ") + NameOnly(FProjectWaitingForMedia) +
                             QStringLiteral(" (") + QString::number(Left) + QStringLiteral(" file(s) to come)"));
        }
        return;
    }
    const QString FileName = FProjectWaitingForMedia;
    FProjectWaitingForMedia.clear();
    Log(QStringLiteral("Media of ") + NameOnly(FileName) + QStringLiteral(" are there: opening it"));
    OpenArrivedProject(FileName);
}

void TFrame_ZELLANClient::AddSideFilesToUpdate(const QString& LocalFile, const QString& ServerFile) {
    if (ServerFile.isEmpty()) return;
    for (const QString& Side : TZEL_LANConnectionManager::SideFilesOf(LocalFile, ServerFile))
        AddSorted(ClientFilesUpdate_FileList, Side);
}

bool TFrame_ZELLANClient::OpenArrivedProject(const QString& FileName) {
    if (CallOr(ZELNetClientServices().ProjectLoading, false)) return false;
    FProjectNameCheckedForUpdateStatus = SameName(FActualProjectFileNameSyncedTolServer, FileName);
    FActualProjectFileNameSyncedTolServer = FileName;
    NextUpdateCompleteStatusTime = Tick() + 600000;
    const bool Ok = CallOr(MainWindowServices().OpenProjectFile, false, FileName);
    if (Ok) FProjectNameCheckedForUpdateStatus = true;
    NextUpdateCompleteStatusTime = Tick() + 500;
    return Ok;
}

void TFrame_ZELLANClient::HandleStringFileInPlace(QString Param) {
    int64_t Size = 0;
    ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Size);
    const QString Name = TZEL_LANConnectionManager::ExtractToNextSpacer(Param);
    Log(QStringLiteral("Q-Receiving file (") + QString::number(Size) + QStringLiteral(" bytes): ") + Name);
    QByteArray Bytes(reinterpret_cast<const char*>(Param.utf16()), Param.size() * 2);
    if (!Bytes.isEmpty() && Bytes[0] == '\0') Bytes.remove(0, 1);
    const qsizetype Start = Bytes.indexOf('[');
    if (Start < 0 || Start > 2 || Size <= 0) {
        Log(QStringLiteral("Q-Received file FAILED (No data received): ") + Name);
        return;
    }
    const QByteArray Data = Bytes.mid(Start, Size);
    const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Name, true, true);
    if (Local.isEmpty()) {
        Log(QStringLiteral("Q-Received file FAILED (outside the download folder): ") + Name);
        return;
    }
    QFile F(Local + QStringLiteral(".part"));
    const bool Written = F.open(QIODevice::WriteOnly | QIODevice::Truncate) && F.write(Data) == Data.size() &&
                         Data.size() == Size && F.flush();
    F.close();
    if (!Written || (QFile::exists(Local) && !QFile::remove(Local)) || !QFile::rename(F.fileName(), Local)) {
        QFile::remove(F.fileName());
        Log(QStringLiteral("Q-Received file FAILED (") + QString::number(Data.size()) + QStringLiteral(" of ") +
            QString::number(Size) + QStringLiteral(" bytes): ") + Name);
        return;
    }
    Log(QStringLiteral("Q-Received file OK (") + QString::number(Data.size()) + QStringLiteral(" bytes): ") + Name);
    // Confirmed only once the file is in place.
    SendCommandString(QStringLiteral("^ReceivedStringFileInPlaceOK\u00B0"));
    // A file the heads already show (the server sent it again after an
    // edit) is taken by them: a mask by the heads using it, a warp by
    // applying the head configuration once more after this batch.
    if (IsSoftedgeMaskFile(Local))
        CallOr(ZELNetServices().UpdateSoftedgeMaskIfUsed, false, Local);
    else if (!Actual_MultiheadConfigurationString.isEmpty() && !ChangeMultiheadConfig) {
        FWaitingMultiheadConfigurationString = Actual_MultiheadConfigurationString;
        ChangeMultiheadConfig = true;
    }
}

// ---------------------------------------------------------------------------
// File and project sync
// ---------------------------------------------------------------------------

void TFrame_ZELLANClient::HandleDeliverFileInfos(QString Param) {
    if (ClientFilesUpdate_CurrentFileName.isEmpty()) return;
    ClientToServerRequestInProgress_TimeOut = 0;
    int64_t Size = 0, Time = 0;
    ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Size);
    ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Time);
    const QString Current = ClientFilesUpdate_CurrentFileName;
    ClientFilesUpdate_CurrentFileName.clear();
    if (Size == -1 && Time == -1) {
        SetDownloadInformationCaption(QStringLiteral("Received file infos Re-Request for: ") + Current +
                                      QStringLiteral("  -> re-requesting..."));
        AddSorted(ClientFilesUpdate_FileList, Current);
        return;
    }
    if (!SameName(NameOnly(Param), NameOnly(Current))) return;
    const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Param, true, false);
    if (Local.isEmpty()) return;
    const QFileInfo Info(Local);
    const int64_t LocalTime =
        Info.exists() ? Info.lastModified().toMSecsSinceEpoch() * 10000 + 116444736000000000LL : 0;
    const bool Fetch = !Info.exists() || LocalTime < Time || (Info.size() != Size && !IsProjectFile(Local));
    if (!Fetch) {
        FDownloadFileTransferTimeOut = 0;
        AddSideFilesToUpdate(Local, Param);
    } else if (!FDownloadFileInProgress && !FDownloadFileTemporaryStream)
        RequestFile(Param);
    else
        AddSorted(ClientFilesUpdate_FileList, Current);  // checked again once the running download is done
}

void TFrame_ZELLANClient::HandleDeliverFileInfosBreak() {
    FCancelDownload = true;
    ReceivedFileInfosBREAK = true;
    Log(QStringLiteral("Received file infos BREAK [") + ClientFilesUpdate_CurrentFileName + "]");
    ClientToServerRequestInProgress_TimeOut = Tick() + 1000;
    ClientFilesUpdate_CurrentFileName.clear();
    FDownloadFileTransferTimeOut = 0;
}

void TFrame_ZELLANClient::HandleCloseProjectName(const QString& Name) {
    AddSorted(FProjectsToCloseList, Name);
    const auto& Svc = ZELNetClientServices();
    while (!FProjectsToCloseList.isEmpty() && !CallOr(Svc.ProjectLoading, false)) {
        const QString N = FProjectsToCloseList.takeFirst();
        // The server names its own file; this instance opened the copy in
        // its download folder.
        QString Open = N;
        if (!CallOr(Svc.ProjectIsOpen, false, Open))
            Open = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(N, true, false);
        if (!Open.isEmpty() && CallOr(Svc.ProjectIsOpen, false, Open)) {
            FActualProjectFileNameSyncedTolServer.clear();
            CallOr(Svc.CloseProject, false, Open);
        }
    }
}

void TFrame_ZELLANClient::HandleNETEditBaseLevelIndex(QString Param) {
    FNETEditRestoreTimeOut = 0;
    if (Param.isEmpty()) {
        FNETEditingIsON = false;
        FNETEditNeedsRestoreBaseLevelIndex = false;
        Log(QStringLiteral("Received NET-Editing baselevel-index: [] NET-Editing is OFF"));
        return;
    }
    FNETEditingIsON = true;
    Log(QStringLiteral("Received NET-Editing baselevel-index: [") + Param + "]");
    const auto& Svc = ZELNetClientServices();
    const QString Active = CallOr(Svc.ActiveProjectFileName, QString());
    if (Active.isEmpty() || CallOr(Svc.ProjectLoading, false)) {
        Log(QStringLiteral(
            "Processing of NET-Editing baselevel-index actually not possible, requesting new update..."));
        FNETEditNeedsRestoreBaseLevelIndex = true;
        return;
    }
    const QString Name = TZEL_LANConnectionManager::ExtractToNextSpacer(Param);
    int64_t Stamp = 0;
    if (!ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer_A(Param, true), Stamp)) {
        Log(QStringLiteral(" -> NET-Editing baselevel-index with broken fields: dropped"));
        return;
    }
    if (!SameName(NameOnly(Name), NameOnly(Active))) {
        Log(QStringLiteral(" -> Project name mismatch: [") + Name + "]");
        return;
    }
    const int64_t Own = CallOr(Svc.ActiveProjectSaveStamp, int64_t{0});
    if (Stamp == Own) {
        int WantedNrEditings = 0, BaseLevel = 0, WantedEndingIndex = 0, UndoCount = 0, RedoCount = 0;
        if (!ToNETEditFields(Param, {{&WantedNrEditings, 0},
                                     {&BaseLevel, -1},
                                     {&WantedEndingIndex, -1},
                                     {&UndoCount, 0},
                                     {&RedoCount, 0}}) ||
            !Param.isEmpty()) {
            Log(QStringLiteral(" -> NET-Editing baselevel-index with broken fields: dropped"));
            return;
        }
        TMehrSpurProjekt* Project = CallOr(Svc.ActiveProject, static_cast<TMehrSpurProjekt*>(nullptr));
        TUndo_Manager* U = Project ? Project->UndoManager() : nullptr;
        if (!U) return;
        SetIfDiffers(U->NETEdit_WantedNrEditings, WantedNrEditings);
        if (Project->NETEdit_BaseLevelEndungsIndex() != BaseLevel) {
            Project->SetNETEdit_BaseLevelEndungsIndex(BaseLevel);
            U->NETEdit_NeedsResetToZeroIndex = true;
        }
        SetIfDiffers(U->NETEdit_WantedEndingIndex, WantedEndingIndex);
        SetIfDiffers(U->NETEdit_UndoCount, UndoCount);
        SetIfDiffers(U->NETEdit_RedoCount, RedoCount);
        return;
    }
    // Only the client's own copy of the server's project may be deleted: the
    // server's name mapped into the download folder must be the active file.
    const QString Mapped = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Name, true, false);
    if (Mapped.isEmpty() ||
        QFileInfo(Mapped).absoluteFilePath().compare(QFileInfo(Active).absoluteFilePath(), Qt::CaseInsensitive) != 0) {
        Log(QStringLiteral(" -> Project ID mismatch, but the active project is no copy of the server's [") + Active +
            QStringLiteral("]: not deleted"));
        return;
    }
    Log(QStringLiteral(" -> Project ID mismatch: [Server: ") + QString::number(Stamp) + QStringLiteral("  Client: ") +
        QString::number(Own) + QStringLiteral("] -> Closing + Deleting..."));
    CallOr(Svc.CloseProject, false, Active);
    Log(QFile::remove(Active) ? QStringLiteral(" -> Deleting Project OK [ ") + Active + "]"
                              : QStringLiteral(" -> Deleting Project FAILED [ ") + Active +
                                    QStringLiteral("] (-> Please try saving the project on server-side or manually "
                                                   "delete...)"));
}

void TFrame_ZELLANClient::HandleNETEditExecute(QString Param) {
    Log(QStringLiteral("Received NET-Editing execute-index: [") + Param + "]");
    const auto& Svc = ZELNetClientServices();
    const QString Active = CallOr(Svc.ActiveProjectFileName, QString());
    TMehrSpurProjekt* Project = CallOr(Svc.ActiveProject, static_cast<TMehrSpurProjekt*>(nullptr));
    TUndo_Manager* U = Project ? Project->UndoManager() : nullptr;
    if (!FNETEditingIsON || FNETEditExecuteRekursion || FNETEditNeedsRestoreBaseLevelIndex ||
        CallOr(Svc.ProjectLoading, false) || Active.isEmpty() || !U || U->NETEdit_Execute_Rekursion()) {
        FNETEditNeedsRestoreBaseLevelIndex = true;
        if (!FNETEditingIsON) {
            FNETEditingIsON = true;
            Log(QStringLiteral(
                "Processing of NET-Editing execute-index actually not possible, NET-Editing is OFF -> Enabling..."));
        } else {
            Log(QStringLiteral(
                "Processing of NET-Editing execute-index actually not possible, requesting new update..."));
        }
        return;
    }
    const QString Name = TZEL_LANConnectionManager::ExtractToNextSpacer(Param);
    int64_t Stamp = 0;
    int WantedEndingIndex = 0, WantedNrEditings = 0, UndoCount = 0, RedoCount = 0;
    if (!ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer_A(Param, true), Stamp) ||
        !ToNETEditFields(Param, {{&WantedEndingIndex, -1}, {&WantedNrEditings, 0}, {&UndoCount, 0}, {&RedoCount, 0}}) ||
        !Param.isEmpty()) {
        Log(QStringLiteral(" -> NET-Editing execute-index with broken fields: dropped"));
        return;
    }
    if (!SameName(NameOnly(Name), NameOnly(Active))) {
        Log(QStringLiteral(" -> Project name mismatch: [") + Name + "]");
        return;
    }
    const int64_t Own = CallOr(Svc.ActiveProjectSaveStamp, int64_t{0});
    if (Stamp != Own) {
        Log(QStringLiteral(" -> Project ID mismatch: [Server: ") + QString::number(Stamp) +
            QStringLiteral("  Client: ") + QString::number(Own) + QStringLiteral("] -> unloading project..."));
        CallOr(Svc.CloseProject, false, Active);
        return;
    }
    U->NETEdit_CurrentNrEditings = -1;
    U->NETEdit_WantedEndingIndex = WantedEndingIndex;
    U->NETEdit_WantedNrEditings = WantedNrEditings;
    U->NETEdit_UndoCount = UndoCount;
    U->NETEdit_RedoCount = RedoCount;
}

// A fullscreen output that was minimised comes back (at most every 20 s);
// a changed head configuration makes the server's next one apply again.
void TFrame_ZELLANClient::OutputWindowIdle(int64_t T) {
    const auto& Client = ZELNetClientServices();
    const auto& Output = VisualOutputServices();
    if (ExclusiveCommandAccessCounter.load() == 0 && FEnabled && CallOr(Output.GlobalDeviceEnabled, false) &&
        CallOr(Output.FullScreen, false) && CallOr(Client.OutputWindowMinimized, false) &&
        !CallOr(Client.ProjectLoading, false) && T >= NextRestoreFullscreenTime) {
        NextRestoreFullscreenTime = T + 20000;
        CallIfSet(Client.RestoreOutputWindow);
    }
    const int Tag = CallOr(Client.MultiheadConfiguratorChangeTag, 0);
    if (Tag != Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG) {
        Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG = Tag;
        Actual_MultiheadConfigurationString.clear();
    }
}

// Asks for the server's base level when needed and replays the server's
// edit steps up to the wanted one.
void TFrame_ZELLANClient::NETEditIdle(int64_t T) {
    const auto& Svc = ZELNetClientServices();
    if (!Identified() || !FileSyncIsIdle() || FDownloadFileInProgress || CallOr(Svc.ProjectLoading, false) ||
        IdleAction_Rekursion.load() != 1)
        return;
    // A file asked for (a step file, say) leaves the download list before
    // the server answers: the replay waits for the answer (or the timeout).
    if (FDownloadFileTransferTimeOut != 0 && T < FDownloadFileTransferTimeOut) return;
    TMehrSpurProjekt* Project = CallOr(Svc.ActiveProject, static_cast<TMehrSpurProjekt*>(nullptr));
    TUndo_Manager* U = Project ? Project->UndoManager() : nullptr;
    if (!U || U->NETEdit_Execute_Rekursion() || U->UndoRedo_Rekursion()) return;
    if (FNETEditRestoreTimeOut != 0 && T >= FNETEditRestoreTimeOut) {
        FNETEditRestoreTimeOut = 0;
        FNETEditNeedsRestoreBaseLevelIndex = true;
    }
    if (FNETEditRestoreTimeOut == 0 && FNETEditingIsON &&
        (FNETEditNeedsRestoreBaseLevelIndex || U->NETEdit_WantedEndingIndex < -1)) {
        FNETEditNeedsRestoreBaseLevelIndex = false;
        FNETEditRestoreTimeOut = T + 1000;
        SendCommandString(QStringLiteral("^RequestNETEditRestoreBaseLevelIndex\u00B0"));
        return;
    }
    if (FNETEditNeedsRestoreBaseLevelIndex || FNETEditExecuteRekursion || FNETEditRestoreTimeOut != 0 ||
        U->NETEdit_WantedEndingIndex < 0)
        return;
    const bool InStep = !U->NETEdit_NeedsResetToZeroIndex &&
                        U->NETEdit_CurrentEndingIndex() == U->NETEdit_WantedEndingIndex &&
                        U->NETEdit_CurrentNrEditings == U->NETEdit_WantedNrEditings;
    TCommandListmanager* Lists = Project->CommandListManager();
    if (InStep || (Lists && Lists->UpdateLists_Rekursion())) return;
    FNETEditExecuteRekursion = true;
    const auto Done = qScopeGuard([this] { FNETEditExecuteRekursion = false; });
    U->NETEdit_CurrentNrEditings = U->NETEdit_WantedNrEditings;
    if (U->NETEdit_NeedsResetToZeroIndex) {
        U->NETEdit_NeedsResetToZeroIndex = false;
        Log(QStringLiteral("NET-Editing: Reset to initial index[0]..."));
        U->NETEdit_Execute(0);
        Log(QStringLiteral("NET-Editing: Reset to initial index[0]...OK"));
    }
    U->NETEdit_Execute(U->NETEdit_WantedEndingIndex);
    // Where the replay left the commands, so that the operator can compare
    // the client's timeline with the server's (the first ones only).
    if (!Lists) return;
    constexpr int cListed = 20;
    QStringList Where;
    int Count = 0;
    TCustomCommand* Last = nullptr;
    for (TCustomCommand* C = Lists->Commands(0, Last); C; C = Lists->Commands(1, Last), ++Count)
        if (Count < cListed)
            Where << QStringLiteral("#%1 at %2 s")
                         .arg(C->CommandGUID())
                         .arg(double(C->StartZeit()) / CommandPositionsPerSecond, 0, 'f', 3);
    if (Count > cListed) Where << QStringLiteral("...");
    Log(QStringLiteral("NET-Editing: at server step %1, %2 command(s): %3")
            .arg(U->NETEdit_WantedEndingIndex)
            .arg(Count)
            .arg(Where.join(QStringLiteral(", "))));
}

void TFrame_ZELLANClient::ProjectSync(QString Param) {
    if (Tick() < ClientToServerRequestInProgress_TimeOut) return;
    if (Param.isEmpty() || Param.startsWith(QStringLiteral("0;0;"))) {
        FProjectNameCheckedForUpdateStatus = true;
        return;
    }
    int64_t Size = 0, FileTime = 0, Stamp = 0;
    if (!ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Size) ||
        !ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), FileTime) ||
        !ToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Stamp)) {
        Log(QStringLiteral("Received project name with broken fields: dropped"));
        return;
    }
    const QString Path = Param;
    if (Path.isEmpty() || Size <= 0 || FileTime == 0) return;
    const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Path, true, false);
    if (Local.isEmpty()) {
        Log(QStringLiteral("Refused project outside the download folder: ") + Path);
        return;
    }
    SetDownloadInformationCaption(QStringLiteral("Active project: ") + NameOnly(Path));
    const auto& Svc = ZELNetClientServices();
    const QFileInfo Info(Local);
    if (!Info.exists()) {
        RequestFile(Path);
        FActualProjectFileNameSyncedTolServer = Local;
        return;
    }
    const QString Active = CallOr(Svc.ActiveProjectFileName, QString());
    const bool IsActive = SameName(Active, Local);
    if (IsActive && CallOr(Svc.ActiveProjectSaveStamp, int64_t{0}) == Stamp) return;
    const int64_t LocalTime = Info.lastModified().toMSecsSinceEpoch() * 10000 + 116444736000000000LL;
    if (IsActive || LocalTime < FileTime) {
        RequestFile(Path);
        FActualProjectFileNameSyncedTolServer = Local;
        Log(QStringLiteral("Downloading new project from server: ") + Path);
        return;
    }
    if (SameName(FProjectWaitingForMedia, Local)) return;  // opens once its media are there
    FProjectNameCheckedForUpdateStatus = SameName(FActualProjectFileNameSyncedTolServer, Local);
    FActualProjectFileNameSyncedTolServer = Local;
    if (MediaStillArriving()) {
        FProjectWaitingForMedia = Local;
        FProjectWaitingForMediaCaptionTime = 0;
        return;
    }
    if (CallOr(MainWindowServices().OpenProjectFile, false, Local)) FProjectNameCheckedForUpdateStatus = true;
}

void TFrame_ZELLANClient::FileSyncStep(int64_t T) {
    if (!Identified() || ReceiveFileFromServer_InProgress || FDownloadFileInProgress || FDownloadFileTemporaryStream ||
        !ZELLAN_TCPClient_StreamTransfer->Connected() || !FStreamConnectionUp ||
        !ClientFilesUpdate_CurrentFileName.isEmpty() || T < FDownloadFileTransferTimeOut ||
        T < ClientToServerRequestInProgress_TimeOut || CallOr(ZELNetClientServices().ProjectLoading, false))
        return;
    if (!FProjectsToCloseList.isEmpty()) {
        HandleCloseProjectName(QString());
        return;
    }
    if (!ClientFilesToDownload_FileList.isEmpty()) {
        const QString N = ClientFilesToDownload_FileList.first();
        if (T - ClientFilesToDownload_FileList_CurrentFileNameSetAtTime >= 10 ||
            !SameName(N, ClientFilesToDownload_FileList_CurrentFileName)) {
            ClientFilesToDownload_FileList_CurrentFileName = N;
            ClientFilesToDownload_FileList_CurrentFileNameSetAtTime = T;
            SetDownloadInformationCaption(QStringLiteral("Downloading file: ") + N);
            RequestFile(N);
        }
    } else if (!ClientFilesUpdate_FileList.isEmpty()) {
        QString N = ClientFilesUpdate_FileList.first();
        if (T - ClientFilesUpdate_CurrentFileNameSetAtTime < 500 && SameName(N, ClientFilesUpdate_LastFileName)) return;
        ClientFilesUpdate_FileList.removeFirst();
        ClientFilesUpdate_LastFileName = N;
        ClientFilesUpdate_CurrentFileNameSetAtTime = T;
        const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(N, true, false);
        if (IsUndoFile(N) && (Local.isEmpty() || !QFileInfo::exists(Local))) {
            // A missing undo step file is fetched without asking for its information.
            SetDownloadInformationCaption(QStringLiteral("Downloading file: ") + N);
            RequestFile(N);
            return;
        }
        if (const auto& Search = SearchPathServices().SearchFile) {
            // In the link's mode the search hands the name back to this
            // client to be checked against the server: queued again, it was
            // checked again after each answer and the file sync never ended
            // (nor did the replay of the server's edit steps, which waits
            // for it).
            FFileSyncSearchThread.store(std::this_thread::get_id());
            const auto Searched = qScopeGuard([this] { FFileSyncSearchThread.store(std::thread::id()); });
            Search(N);
        }
        ClientFilesUpdate_CurrentFileName = N;
        SetDownloadInformationCaption(QStringLiteral("Requesting file infos: ") + N);
        FDownloadFileTransferTimeOut = T + cTransferTimeOutMS;
        ClientToServerRequestInProgress_TimeOut = T + cTransferTimeOutMS;
        SendCommandString(QStringLiteral("^RequestFileInfos=") + N + cZELNetEndTag);
    } else if (ClientFilesUpdate_CommandIndex >= 0) {
        CollectUsedFiles();
    } else if (ForceRequestProjectNameTime != 0 && T >= ForceRequestProjectNameTime) {
        ForceRequestProjectNameTime = 0;
        if (IsConnectedAndInSlaveModeAndNotDisabledByServer())
            SendCommandString(QStringLiteral("^RequestProjectName\u00B0"));
    }
}

// One step of the walk over the active project's commands: the files of at
// most 1001 commands, and only until a name is waiting to be checked. The
// walk restarts its search at every step and skips the commands it has seen,
// so no search position is kept while the lists may change between passes.
void TFrame_ZELLANClient::CollectUsedFiles() {
    TGlobalMediaManager* M = Media();
    TMehrSpurProjekt* Project = M ? M->MehrSpurProjekt() : nullptr;
    TCommandListmanager* Lists = Project ? Project->CommandListManager() : nullptr;
    if (!Lists) {
        ClientFilesUpdate_CommandIndex = -1;
        return;
    }
    if (!Lists->Enter_CS_CommandListManager(false, 100)) return;  // next pass
    const auto Leave = qScopeGuard([Lists] { Lists->Leave_CS_CommandListManager(false); });
    TCommandsSearchStruct Search;
    TCustomCommand* C = Lists->FindFirstCommand(Search);
    for (int Skip = 0; C && Skip < ClientFilesUpdate_CommandIndex; ++Skip) C = Lists->FindNextCommand(Search);
    for (int Looked = 0; Looked < 1001 && ClientFilesUpdate_FileList.isEmpty(); ++Looked) {
        if (!C) {
            AddSorted(ClientFilesUpdate_FileList, CallOr(ZELNetClientServices().ActiveProjectFileName, QString()));
            ClientFilesUpdate_CommandIndex = -1;
            return;
        }
        ++ClientFilesUpdate_CommandIndex;
        if (!C->CommandDeleted()) {
            QStringList Files;
            C->UsedFileNamesToStringList(Files);
            for (const QString& F : Files) AddSorted(ClientFilesUpdate_FileList, F);
        }
        C = Lists->FindNextCommand(Search);
    }
}

bool TFrame_ZELLANClient::RequestMissingFile(const QString& FileName, bool DefaultResult) {
    if (FileName.isEmpty() || !FEnabled) return DefaultResult;
    // Asked by the file-sync step's own search: the step checks it now.
    if (FFileSyncSearchThread.load() == std::this_thread::get_id()) return DefaultResult;
    std::lock_guard<std::mutex> L(FCommandsFromOtherThreadsToSend_CS);
    FFilesToCheckFromOtherThreads.append(FileName);
    return DefaultResult;
}

bool TFrame_ZELLANClient::ReceiveFileFromServer(QString& FileName, int TimeOut, bool ForceDownload,
                                                bool DefaultResult) {
    if (FileName.isEmpty() || FDownloadFileInProgress || ReceiveFileFromServer_InProgress) return false;
    const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(FileName, true, false);
    if (Local.isEmpty()) return DefaultResult;
    ReceiveFileFromServer_InProgress = true;
    FLastSuccessfulDownloadedFileName.clear();
    FCancelDownload = false;
    ReceivedDownloadBREAK = false;
    const int64_t Deadline = Tick() + std::max(TimeOut, 0);
    bool Requested = false;
    bool Done = false;
    while (!Done && Tick() < Deadline && FEnabled && !FCancelDownload && !ApplicationFormClosed.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        IdleAction(Tick());
        if (!Requested && IsConnectedAndInSlaveModeAndNotDisabledByServer() && !FDownloadFileTemporaryStream) {
            Requested = true;
            if (ForceDownload) {
                RequestFile(FileName);
            } else {
                ClientFilesUpdate_CurrentFileName = FileName;
                SendCommandString(QStringLiteral("^RequestFileInfos=") + FileName + cZELNetEndTag);
            }
            SendCommandString_Flush();
        }
        if (Requested && FDownloadFileSize > 0 && !FDownloadFileTemporaryStream) {
            // A finished transfer is completed by the idle pass above.
        }
        // Arrived, or (file information only) the local copy is up to date.
        Done = Requested && !FDownloadFileInProgress &&
               (SameName(FLastSuccessfulDownloadedFileName, Local) ||
                (!ForceDownload && ClientFilesUpdate_CurrentFileName.isEmpty() && FDownloadFileTransferTimeOut == 0 &&
                 QFile::exists(Local)));
        if (!Done) QThread::msleep(1);
    }
    ReceiveFileFromServer_InProgress = false;
    RemoveName(ClientFilesToDownload_FileList, FileName);
    if (Done) {
        FileName = Local;
        FDownloadFileTransferTimeOut = 0;
        ClientToServerRequestInProgress_TimeOut = 0;
        ActivateDownloadedFile(Local);
        return true;
    }
    if (FCancelDownload)
        Log(QStringLiteral("Receive file form server FAILED (File not found) for: ") + FileName);
    else
        Log(QStringLiteral("Receiving file from server gave up after ") + QString::number(TimeOut) +
            QStringLiteral(" ms: ") + FileName);
    return DefaultResult;
}
