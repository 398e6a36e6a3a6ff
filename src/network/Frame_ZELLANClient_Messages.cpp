/*
 * Maps each server message head to an action and applies the results to the program. BuildReader
 * gathers the heads from the five Add...Heads methods and gives them to one message reader, so it
 * has to run before ProcessServerData, which feeds received text to that reader and then calls
 * ApplyBatch. Some actions take effect straight away, such as pings, identification and freeze
 * screen. Others, such as transport values, black screen and fullscreen, are only noted in FBatch;
 * when several of one kind arrive in one read the last one wins, and ApplyBatch carries them out
 * in a fixed order. Head configurations wait in members of the frame instead, so they outlast a
 * single read.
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
#include "services/ControlTrackServices.h"
#include "services/InstanceLinkTypes.h"
#include "services/InteractivityServices.h"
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

using namespace zelnetclient;

// ---------------------------------------------------------------------------
// Server-to-client messages
// ---------------------------------------------------------------------------

bool TFrame_ZELLANClient::IntField(QString& P, const char* Msg, int64_t& V) const {
    // The extraction takes the field out of P, so consecutive calls read consecutive fields and
    // the order of the calls must be the order in the message. On false the field is already gone
    // and the log line written; the caller only has to return.
    if (ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(P), V)) return true;
    Log(QStringLiteral("Received ") + QLatin1String(Msg) + QStringLiteral(" with a field that is no number: dropped"));
    return false;
}

// Same contract as IntField, for yes/no fields. Callers chain both with ||, so the first bad field
// ends the reading and a broken message gives one log line, not one per field.
bool TFrame_ZELLANClient::BoolField(QString& P, const char* Msg, bool& V) const {
    if (ToBool(TZEL_LANConnectionManager::ExtractToNextSpacer(P), V)) return true;
    Log(QStringLiteral("Received ") + QLatin1String(Msg) + QStringLiteral(" with a field that is no boolean: dropped"));
    return false;
}

// Only writes the log line. The handler that calls it must itself leave the order undone.
void TFrame_ZELLANClient::Refused(const char* What) const {
    Log(QStringLiteral("Refused server message (client setting off): ") + What);
}

// The link itself: pings, session, identification, the PC clock, and the
// server's orders to the program and its devices.
void TFrame_ZELLANClient::AddLinkHeads(THeads& Heads) {
    // An action gets the text after its head and may consume it. The actions run long after this
    // method has returned and many capture this, so the frame must outlive the reader that holds
    // them.
    Heads.List.insert(
        Heads.List.end(),
        {
            {QStringLiteral("^RequestPing="), true,
             [this](QString& P) {
                 // The answer carries this client's own tick count first and then the server's
                 // field, echoed unchanged.
                 SendCommandString(QStringLiteral("^SendPing=") + QString::number(Tick()) + ";" +
                                   TZEL_LANConnectionManager::ExtractToNextSpacer(P) + cZELNetEndTag);
             }},
            {QStringLiteral("^SendPing="), true, [](QString&) {}},
            {QStringLiteral("^Deliver_Server_SessionData="), true,
             [this](QString& P) {
                 // The first session text is adopted silently; only a later, different one counts
                 // as a restart. With "A", "A", "B" arriving in turn, the first is stored, the
                 // second changes nothing, and the third is stored and asks for the projects to be
                 // closed.
                 if (FSession_CurrentServer_SoftwareStartupTime.isEmpty())
                     FSession_CurrentServer_SoftwareStartupTime = P;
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
                 // An empty client name is filled with the computer name and kept, so later
                 // requests get the same answer. The computer name is also sent as a field of its
                 // own, because the client name may differ from it.
                 if (FClientName.isEmpty()) FClientName = M->ComputerName();
                 SendCommandString(QStringLiteral("^SendClientName=") + FClientName + ";" + M->ComputerName() + ";" +
                                   M->ComputerIP() + cZELNetEndTag);
             }},
            {QStringLiteral("^RequestIdentification="), true,
             [this](QString& P) {
                 // The server's challenge: answered with this client's own one
                 // and, with a link password, the proof over both.
                 const QString ServerNonce = TZEL_LANConnectionManager::ExtractToNextSpacer(P);
                 // A request dropped here sends no identification and leaves the nonces of an
                 // earlier request as they were.
                 if (!ZELNetLinkNonceIsValid(ServerNonce)) {
                     Log(QStringLiteral("Received identification request without a valid challenge: dropped"));
                     return;
                 }
                 // Both nonces are kept because the server's proof, which arrives in a later
                 // message, is checked over the same pair. A new request replaces them, so a proof
                 // made for the earlier pair no longer fits.
                 FLinkClientNonce = ZELNetLinkNewNonce();
                 FLinkServerNonce = ServerNonce;
                 // The role word and the order of the nonces differ from those used to check the
                 // server's proof further down. The client's own proof, sent back unchanged, is
                 // therefore not the text expected there.
                 SendCommandString(
                     QStringLiteral("^Identification=") + QString::number(cZELNetProtocolVersion) + ";" +
                     FLinkClientNonce + ";" +
                     ZELNetLinkProof(FLinkPassword, QStringLiteral("client"), ServerNonce, FLinkClientNonce) +
                     cZELNetEndTag);
             }},
            {QStringLiteral("^Authentification:"), true,
             [this](QString& P) {
                 // The version is the first field and has to be taken out before the proof behind
                 // it can be read. It is judged only after the proof has been accepted.
                 int64_t V = 0;
                 ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(P), V);
                 if (!FLinkPassword.isEmpty()) {
                     // With a link password the server proves it knows it too;
                     // an unproven server is not followed.
                     const QString Proof = TZEL_LANConnectionManager::ExtractToNextSpacer(P);
                     const QString Expected = FLinkClientNonce.isEmpty()
                                                  ? QString()
                                                  : ZELNetLinkProof(FLinkPassword, QStringLiteral("server"),
                                                                    FLinkClientNonce, FLinkServerNonce);
                     // Each client nonce serves one check. A second ^Authentification: without a
                     // new ^RequestIdentification= in between finds no nonce, and no proof is
                     // computed for it.
                     FLinkClientNonce.clear();
                     if (!ZELNetLinkProofMatches(Expected, Proof)) {
                         // Returning from here skips the version test and leaves
                         // FAuthentifiedAtTime unchanged. Values already noted in this read are
                         // dropped too, because ApplyBatch stops when the socket is no longer
                         // connected.
                         FIdentified = false;
                         SetStatusCaption(QStringLiteral("Server refused: it did not prove the link password"), true);
                         ZELLAN_TCPClient->SetConnected(false);
                         FMainSocketRetryConnection = 1;
                         return;
                     }
                 }
                 // The versions must be equal; a newer server is turned away just like an older
                 // one.
                 if (V == cZELNetProtocolVersion) {
                     FIdentified = true;
                     SetStatusCaption(QStringLiteral("Connected and identified"));
                 } else {
                     FIdentified = false;
                     const QString Line =
                         ZELNetTimeText() + QStringLiteral(": Version mismatch [Self: 6.00  Server: ") +
                         QString::number(double(V) / 100.0, 'f', 1) + QStringLiteral("] disconnecting...");
                     Log(Line);
                     SendCommandString(QStringLiteral("^Information=") + Line + cZELNetEndTag);
                     // Flushed before the disconnect so that the reason still goes out to the
                     // server.
                     SendCommandString_Flush();
                     ZELLAN_TCPClient->SetConnected(false);
                     // After the disconnect, whose own status line it replaces.
                     FLabel_Status_Caption = Line;
                     FMainSocketRetryConnection = 1;
                 }
                 // Reached after a match and after a version mismatch alike; only a failed proof
                 // returns earlier.
                 FAuthentifiedAtTime = Tick();
             }},
            {QStringLiteral("^RequestClientPCClockSpeedrate\u00B0"), false,
             [this](QString&) {
                 // Seven decimals keep the small deviations from 1 that matter for a clock rate:
                 // 1.0000123 is sent as it is, while the default format of QString::number would
                 // shorten it to 1.00001.
                 SendCommandString(QStringLiteral("^DeliverClientPCClockSpeedrate=") +
                                   QString::number(GetMasterClockSpeedRate(), 'f', 7) + cZELNetEndTag);
             }},
            {QStringLiteral("^SendClientPCClockSpeedrate="), true,
             [this](QString& P) {
                 // A field that is no number leaves the clock as it runs. A number outside the
                 // limits is not dropped but pulled to the nearer limit and applied, with a log
                 // line. The exact comparison of C and R works because clamp returns a value
                 // within the limits unchanged.
                 double R = GetMasterClockSpeedRate();
                 if (!ToDouble(TZEL_LANConnectionManager::ExtractToNextSpacer(P), R)) return;
                 const double C = std::clamp(R, cClientPCClockSpeedMin, cClientPCClockSpeedMax);
                 if (C != R)
                     Log(QStringLiteral("Received PC-clock speedrate ") + QString::number(R) +
                         QStringLiteral(" out of range, using ") + QString::number(C));
                 SetMasterClockSpeedRate(C);
             }},
            {QStringLiteral("^ResetStreamingClient\u00B0"), false,
             [this](QString&) { FDownloadFileSocketRetryConnection = 1; }},
            {QStringLiteral("^SendSystemPowerOFF\u00B0"), false,
             [this](QString&) {
                 // Only noted here. ApplyBatch carries it out after the whole text has been read,
                 // ahead of everything else in the batch.
                 if (AllowSystemPowerOff)
                     FBatch->PowerOff = true;
                 else
                     Refused("system power off");
             }},
            {QStringLiteral("^SendExitProgram\u00B0"), false,
             [this](QString&) {
                 // The decision lies with the local setting, not with the server. Unlike the power
                 // off, the request is made straight from the action and does not pass through the
                 // batch.
                 if (!AllowExitProgram) return Refused("end the program");
                 Log(QStringLiteral("Received EXIT PROGRAM command -> closing..."));
                 CallIfSet(MainWindowServices().RequestApplicationClose);
             }},
            {QStringLiteral("^DeliverDeviceEnabledStatus="), true,
             [](QString& P) { GetZEL_LANConnectionManager()->EvaluateSendDevicesONOFFStatusString(P); }},
        });
}

// The server's transport: complete status, status, position, rate and the
// live clock streams (applied after the batch).
void TFrame_ZELLANClient::AddTransportHeads(THeads& Heads) {
    Heads.List.insert(
        Heads.List.end(),
        {
            {QStringLiteral("^DeliverCompleteStatus:"), true,
             [this](QString& P) {
                 // The text is stored in any case, but it is marked for evaluation only if this
                 // client was waiting for one. If two arrive in the same read, the first sets the
                 // mark and the second replaces the text, so the newer one is evaluated.
                 FBatch->CompleteStatus = P;
                 FForceSendIsScreenReady = true;
                 if (UpdateCompleteStatusTimeInProgress) {
                     UpdateCompleteStatusTimeInProgress = false;
                     // The pause of 500 ticks counts from the arrival of the answer, not from the
                     // request, so a slow answer does not make the requests crowd together.
                     NextUpdateCompleteStatusTime = Tick() + 500;
                     FBatch->HasCompleteStatus = true;
                 }
             }},
            {QStringLiteral("^Deliver_LiveClockStreamTimes="), true,
             [](QString& P) { GetZEL_LANConnectionManager()->LiveClockStreams_EvaluateSyncString(P); }},
            {QStringLiteral("^SendLiveClockSlaveStatus\u00B0"), true,
             [](QString& P) {
                 // The receiving service takes the whole message, so the head and the end tag that
                 // were removed on the way here are put back around P.
                 QString message = QStringLiteral("^SendLiveClockSlaveStatus\u00B0") + P + cZELNetEndTag;
                 CallOr(TransportServices().ProcessLiveClockSlaveStatus, false, message);
             }},
            {QStringLiteral("^SendLiveStreamBaseTime="), true,
             [](QString& P) { GetZEL_LANConnectionManager()->LiveStreamPlayers_EvaluateStreamBaseTime(P); }},
            {QStringLiteral("^SendStatus="), true,
             [this](QString& P) {
                 int64_t S = 0;
                 // The range is tested on the 64-bit number before the cast, so that no value
                 // outside the enumeration reaches the media manager through the batch.
                 if (!ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(P), S) || S < msClosed ||
                     S > msRecording) {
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
                 if (!ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(P), V)) {
                     Log(QStringLiteral("Received play position is no number: dropped"));
                     return;
                 }
                 // Positions overwrite each other within one read: with 100, 140 and 180 in the
                 // same text only 180 is applied, and the player does not jump through the older
                 // ones.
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
                 // The rate itself is kept in the frame and outlasts this read; the batch only
                 // notes that a new one has come.
                 FServerPlaybackRate = R;
                 FBatch->HasRate = true;
             }},
        });
}

// The output: fullscreen, head configuration, info mode, black and freeze
// screen, colour management, text objects and reloading.
void TFrame_ZELLANClient::AddOutputHeads(THeads& Heads) {
    Heads.List.insert(
        Heads.List.end(),
        {
            {QStringLiteral("^RequestFullscreenResolutions\u00B0"), false,
             [this](QString&) { SendCommandString(GetZEL_LANConnectionManager()->BuildFullscreenResolutionString()); }},
            {QStringLiteral("^SetFullscreenResolutionIndex="), true,
             [this](QString& P) {
                 int64_t Index = 0;
                 if (!IntField(P, "fullscreen resolution index", Index)) return;
                 // Entries of the service tables can be unset, so each is tested before the call.
                 // The handlers below follow the same pattern.
                 const auto& V = RendererServices();
                 if (NeighbourSet(bool(V.SetFullscreenModeFromIndex), QStringLiteral("fullscreen resolution")))
                     V.SetFullscreenModeFromIndex(int(Index));
             }},
            {QStringLiteral("^SetFullscreenRefreshrate="), true, [](QString&) {}},
            {QStringLiteral("^SendHeadConfig=["), true,
             [this](QString& P) {
                 // A text equal to the active configuration is ignored, unless another change is
                 // already waiting. With A active and B waiting, a new A has to replace B; without
                 // the first condition it would be skipped and B installed although the server has
                 // gone back to A.
                 if (ChangeMultiheadConfig || P != Actual_MultiheadConfigurationString) {
                     FWaitingMultiheadConfigurationString = P;
                     ChangeMultiheadConfig = true;
                 }
             }},
            {QStringLiteral("^SendFullscreen="), true,
             [this](QString& P) {
                 bool On = false;
                 if (!BoolField(P, "fullscreen", On)) return;
                 // Noted, not switched: ApplyBatch compares it with the real state first, so
                 // repeated messages with the same value cause no mode change.
                 FBatch->HasFullscreen = true;
                 FBatch->Fullscreen = On;
             }},
            {QStringLiteral("^SendInfoMode="), true,
             [this](QString& P) {
                 bool On = false;
                 if (!BoolField(P, "info mode", On)) return;
                 const auto& V = RendererServices();
                 if (NeighbourSet(bool(V.SetInfoMode), QStringLiteral("info mode"))) V.SetInfoMode(On);
             }},
            {QStringLiteral("^SendBlackScreenMode="), true,
             [this](QString& P) {
                 bool On = false;
                 int64_t Fade = 0;
                 // Both fields must be readable before anything is noted. The fade is then limited
                 // to 0 to 3600000 ms: -20 becomes 0 and 5000000 becomes 3600000, which also keeps
                 // the cast to int within range.
                 if (!BoolField(P, "black screen mode", On) || !IntField(P, "black screen mode", Fade)) return;
                 FBatch->HasBlackScreen = true;
                 FBatch->BlackScreen = On;
                 FBatch->BlackScreenFadeMS = int(std::clamp<int64_t>(Fade, 0, 3600000));
             }},
            {QStringLiteral("^SendGlobalColorManagementStatus\u00B0"), true,
             [this](QString& P) {
                 // If the service entry is unset, the && stops before the call and the text is not
                 // reported as unreadable.
                 const auto& V = RendererServices();
                 if (NeighbourSet(bool(V.SetColormanagementStatusString), QStringLiteral("colour management")) &&
                     !V.SetColormanagementStatusString(P))
                     Log(QStringLiteral("Received colour-management status is unreadable: dropped"));
             }},
            {QStringLiteral("^Deliver_SurfaceFont_TextData="), true,
             [this](QString& P) {
                 int64_t Address = -1;
                 if (!IntField(P, "surface-font text", Address)) return;
                 // Addresses 0 to 299 with some text behind them pass; the rest is dropped without
                 // a log line. An empty text therefore does not clear an address.
                 if (Address < 0 || Address >= 300 || P.isEmpty()) return;
                 const auto& V = VisualOutputServices();
                 if (NeighbourSet(bool(V.SetSurfaceFontTextData), QStringLiteral("surface-font text")))
                     V.SetSurfaceFontTextData(int(Address), P);
             }},
            {QStringLiteral("^ReloadObjects\u00B0"), false,
             [this](QString&) {
                 const auto& V = VisualOutputServices();
                 if (NeighbourSet(bool(V.ReloadObjects), QStringLiteral("reload objects"))) V.ReloadObjects();
             }},
            {QStringLiteral("^SendFreezeScreenModeBegin="), true,
             [this](QString& P) {
                 int64_t TimeOut = 0, Fade = 0;
                 // The limits keep the casts to int from wrapping: a timeout of 3000000000 becomes
                 // 2147483647. FFreezeFromServerState is not set by this message, which is how
                 // ^SendFreezeScreenMode= tells such a freeze from one that its own "on" stands
                 // for.
                 if (!IntField(P, "freeze screen begin", TimeOut) || !IntField(P, "freeze screen begin", Fade)) return;
                 const auto& R = RendererServices();
                 if (NeighbourSet(bool(R.BeginFreezeScreen), QStringLiteral("freeze screen")))
                     R.BeginFreezeScreen(int(std::clamp<int64_t>(TimeOut, 0, INT32_MAX)),
                                         int(std::clamp<int64_t>(Fade, 0, 3600000)), frmFreezeUntilManualOFF);
                 FForceSendIsScreenReady = true;
             }},
            {QStringLiteral("^SendFreezeScreenModeEnd="), true,
             [this](QString& P) {
                 int64_t Fade = 0;
                 if (!IntField(P, "freeze screen end", Fade)) return;
                 // An end that arrives while a project is loading is dropped, not postponed, so
                 // the freeze goes on covering the load.
                 if (CallOr(TransportServices().IsProjectLoading, false)) return;
                 const auto& R = RendererServices();
                 if (NeighbourSet(bool(R.EndFreezeScreen), QStringLiteral("freeze screen")))
                     R.EndFreezeScreen(int(std::clamp<int64_t>(Fade, 0, 3600000)), rfmImmediate);
             }},
            {QStringLiteral("^SendFreezeScreenMode="), true,
             [this](QString& P) {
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
                     // Set even if the screen is already frozen for another reason, because it
                     // records the server's state and not who began the freeze. The next "off"
                     // then ends that freeze as well.
                     FFreezeFromServerState = true;
                     if (!CallOr(R.FreezeScreenIsOn, false) && !CallOr(R.FreezeScreenInProgress, false) &&
                         NeighbourSet(bool(R.BeginFreezeScreen), QStringLiteral("freeze screen")))
                         R.BeginFreezeScreen(0, F, frmFreezeUntilManualOFF);
                     FForceSendIsScreenReady = true;
                 } else if (FFreezeFromServerState) {
                     // Cleared first, so that of two "off" messages in a row only the first comes
                     // through here. The second reaches the last branch, which acts on an
                     // automatic freeze alone.
                     FFreezeFromServerState = false;
                     if (NeighbourSet(bool(R.EndFreezeScreen), QStringLiteral("freeze screen")))
                         R.EndFreezeScreen(F, rfmImmediate);
                 } else if (CallOr(R.FreezeScreenState, TFreezeScreenState::None) == TFreezeScreenState::Automatic &&
                            NeighbourSet(bool(R.EndFreezeScreen), QStringLiteral("freeze screen"))) {
                     // In its own mode: still held while objects load.
                     R.EndFreezeScreen(F, CallOr(R.FreezeScreenMode, rfmWaitUntilLoaded));
                 }
             }},
        });
}

// Files and projects: NET editing, file transfer and sync, the project
// name and closing.
void TFrame_ZELLANClient::AddFileHeads(THeads& Heads) {
    // Each head includes its closing character. This keeps ^SendFile= apart from ^SendFileFrom=
    // and from the two ^SendFileBREAK heads, none of which is the beginning of another.
    Heads.List.insert(
        Heads.List.end(),
        {
            {QStringLiteral("^SendNETEditBaseLevelIndex="), true,
             [this](QString& P) { HandleNETEditBaseLevelIndex(P); }},
            {QStringLiteral("^SendNETEditExecute="), true, [this](QString& P) { HandleNETEditExecute(P); }},
            {QStringLiteral("^SendStringFileInPlace="), true, [this](QString& P) { HandleStringFileInPlace(P); }},
            {QStringLiteral("^CloseProjectName="), true, [this](QString& P) { HandleCloseProjectName(P); }},
            {QStringLiteral("^SendProjectName="), true,
             [this](QString& P) {
                 // The name is noted only while no transfer or load is running and if it does not
                 // already contain the file name of the active project. With "D:/shows/gala.prj"
                 // active, a message with "C:/net/gala.prj" changes nothing, since folders do not
                 // count. The comparison is case-sensitive.
                 const QString Active = CallOr(TransportServices().ActiveProjectFileName, QString());
                 const bool Busy = FDownloadFileInProgress || ReceiveFileFromServer_InProgress ||
                                   FDownloadFileTemporaryStream || Tick() < FDownloadFileTransferTimeOut ||
                                   CallOr(TransportServices().IsProjectLoading, false);
                 if (!Busy && (Active.isEmpty() || !P.contains(ZELNetFileNameOnly(Active)))) {
                     FBatch->HasProjectName = true;
                     FBatch->ProjectName = P;
                 }
             }},
            {QStringLiteral("^ForceClientFilesUpdate\u00B0"), false,
             [this](QString&) {
                 // A negative index means that no update pass is running. A pass already under way
                 // goes on from its place and is not started over.
                 if (ClientFilesUpdate_CommandIndex < 0) ClientFilesUpdate_CommandIndex = 0;
             }},
            {QStringLiteral("^AddFileToSyncList="), true,
             [this](QString& P) { AddSorted(ClientFilesUpdate_FileList, P); }},
            {QStringLiteral("^ForceFileUpload="), true,
             [this](QString& P) {
                 // The adjusted path serves only as the test, with an empty result meaning
                 // refusal. The list keeps the name as the server wrote it, so code that works
                 // through the list gets the unadjusted name.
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
            {QStringLiteral("^SendFileFrom="), true, [this](QString& P) { HandleSendFileFrom(P); }},
            {QStringLiteral("^SendFile="), true, [this](QString& P) { HandleSendFile(P); }},
        });
}

// Interactivity: triggered players of the video engine and input data.
void TFrame_ZELLANClient::AddInteractivityHeads(THeads& Heads) {
    Heads.List.insert(
        Heads.List.end(),
        {
            {QStringLiteral("^SendLiveStreamTriggerStart="), true,
             [this](QString& P) {
                 // All five fields are read before anything starts, so a message with a bad last
                 // field triggers nothing.
                 int64_t Address = 0, Position = 0, Fade = 0, ListID = 0, ListIndex = 0;
                 if (!IntField(P, "trigger start", Address) || !IntField(P, "trigger start", Position) ||
                     !IntField(P, "trigger start", Fade) || !IntField(P, "trigger start", ListID) ||
                     !IntField(P, "trigger start", ListIndex))
                     return;
                 const auto& V = VideoServices();
                 if (!NeighbourSet(bool(V.TriggerStartForPlayerAtAddress), QStringLiteral("trigger start"))) return;
                 // Exists and Triggered are filled in by the call. A start that worked is
                 // acknowledged if it belongs to a list (ListID above 0). A failure is logged only
                 // if the player exists here and was not triggered already; an address that has no
                 // player on this client is passed over silently.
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
             [this](QString& P) {
                 // Pause and stop carry no list fields and, unlike the start, send nothing back to
                 // the server.
                 int64_t Address = 0, Position = 0, Fade = 0;
                 if (!IntField(P, "trigger pause", Address) || !IntField(P, "trigger pause", Position) ||
                     !IntField(P, "trigger pause", Fade))
                     return;
                 const auto& V = VideoServices();
                 if (NeighbourSet(bool(V.TriggerPauseForPlayerAtAddress), QStringLiteral("trigger pause")))
                     V.TriggerPauseForPlayerAtAddress(int(Address), Position, int(Fade), true);
             }},
            {QStringLiteral("^SendLiveStreamTriggerStop="), true,
             [this](QString& P) {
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
                 // As with the live clock slave status, the service expects the complete message,
                 // so head and end tag are added again.
                 if (NeighbourSet(bool(InteractivityServices().Eval_InteractivityInputDataString),
                                  QStringLiteral("interactivity input")))
                     InteractivityServices().Eval_InteractivityInputDataString(QStringLiteral("^IA_InputData=") + P +
                                                                               cZELNetEndTag);
             }},
            {QStringLiteral("^IA_InputLiveCorrectionData="), true,
             [this](QString& P) {
                 if (NeighbourSet(bool(InteractivityServices().Eval_InteractivityInputLiveCorrectionDataString),
                                  QStringLiteral("interactivity live correction")))
                     InteractivityServices().Eval_InteractivityInputLiveCorrectionDataString(
                         QStringLiteral("^IA_InputLiveCorrectionData=") + P + cZELNetEndTag);
             }},
            {QStringLiteral("^DeliverInteractivityServerConnectionData="), true,
             [this](QString& P) {
                 // Nothing is set up from this data here; it only goes to the log.
                 Log(QStringLiteral("Received multicast connection data: [") + P.replace(';', ':') + "]");
             }},
        });
}

// Wraps the actions after all five groups have been collected, so a head added to any group falls
// under the link password without further work. A head that has to work before the server has
// proven itself must be named in the exception in the loop.
void TFrame_ZELLANClient::BuildReader() {
    THeads Heads;
    AddLinkHeads(Heads);
    AddTransportHeads(Heads);
    AddOutputHeads(Heads);
    AddFileHeads(Heads);
    AddInteractivityHeads(Heads);
    // With a link password nothing of an unproven server is followed but its
    // identification and pings.
    for (TZELNetMessageReader::THead& Head : Heads.List) {
        // ^Authentification: has to stay unwrapped because its own action sets FIdentified. Behind
        // the test it would wait for a flag that it alone raises here, and with a password the
        // client would follow nothing.
        if (Head.Head == QStringLiteral("^RequestIdentification=") ||
            Head.Head == QStringLiteral("^Authentification:") || Head.Head == QStringLiteral("^RequestPing=") ||
            Head.Head == QStringLiteral("^SendPing="))
            continue;
        // The old action is moved into Inner before the wrapper takes its place, so the wrapper
        // owns it. Password and identification are tested when a message arrives, not now, so a
        // change of either takes effect without building the reader again.
        Head.Action = [this, Inner = std::move(Head.Action), Name = Head.Head](QString& P) {
            if (FLinkPassword.isEmpty() || FIdentified) {
                Inner(P);
            } else if (!FVisualOutputNotAppliedLogged.contains(Name)) {
                // Remembering the head gives one log line per ignored kind of message; status and
                // position messages that keep coming would otherwise fill the log.
                FVisualOutputNotAppliedLogged.append(Name);
                Log(QStringLiteral("Server not proven (link password): ignoring ") + Name);
            }
        };
    }
    // The reader takes over the heads and the local list is not used again. A reader from an
    // earlier call is destroyed here together with its state.
    FReader = std::make_unique<TZELNetMessageReader>(
        std::move(Heads.List), [this](const QString& L) { Log(L); }, cZELNetClientMaxInputBytes);
}

// Takes received text from the server and does nothing once the application form is closed or the
// frame is deinitialized. Reading and applying belong together: without ApplyBatch right after
// AppendText, the noted values would lie in FBatch until the next text came.
void TFrame_ZELLANClient::ProcessServerData(const QString& Text) {
    if (ApplicationFormClosed.load() || FIsDEInitialized) return;
    // The scope object lives until the method returns, so it spans both the actions and
    // ApplyBatch.
    const TZELNetPeerLogScope Scope(FServerLogLimit, FHost);
    // Any received text moves the timeout on by 30000 ticks, whether or not it contains a message
    // the client knows.
    FMainSocketNextTimeOut = Tick() + 30000;
    FReader->AppendText(Text);
    ApplyBatch();
}

// Carries out what the actions noted, in this order: power off, complete status, black screen,
// fullscreen, head configuration, transport, project name. Messages of one read thus take effect
// in this order, whatever order they came in.
void TFrame_ZELLANClient::ApplyBatch() {
    // Copied out and reset before anything is carried out, so each value is applied once, and a
    // value noted during the calls below lands in a fresh batch.
    TBatch B = *FBatch;
    *FBatch = TBatch();
    // Stands before the connection test, so the order is followed even if the link has dropped in
    // the meantime. The rest of the batch is discarded.
    if (B.PowerOff) {
        Log(QStringLiteral("Received SYSTEM SHUTDOWN command -> shutting down..."));
        CallIfSet(ControlTrackServices().ExecuteLocalRemoteCommand, QStringLiteral(".FORCED_SHUTDOWN_SYSTEM"));
        return;
    }
    // An action of this same read may have disconnected, after a failed proof or a version
    // mismatch; what was noted alongside it must then not be applied.
    if (!ZELLAN_TCPClient->Connected() || !FEnabled) return;
    if (B.HasCompleteStatus) EvaluateCompleteStatus(B.CompleteStatus, FRequestCompleteStatusBaseTime);
    const auto& V = VisualOutputServices();
    if (B.HasBlackScreen && NeighbourSet(bool(V.SetBlackScreen), QStringLiteral("black screen")))
        V.SetBlackScreen(B.BlackScreenFadeMS, B.BlackScreen);
    // Black screen is applied during a load too, while fullscreen, head configuration and
    // transport are not. A fullscreen or transport value skipped for this reason is gone with the
    // batch, whereas a head configuration stays in its member and is tried again after a later
    // read.
    const bool Loading = CallOr(TransportServices().IsProjectLoading, false);
    if (!Loading && B.HasFullscreen && NeighbourSet(bool(V.SetFullScreen), QStringLiteral("fullscreen")) &&
        B.Fullscreen != CallOr(V.FullScreen, false))
        V.SetFullScreen(B.Fullscreen);
    auto* Manager = GetZEL_LANConnectionManager();
    // Besides a waiting text this needs an existing renderer and no evaluation already in
    // progress, so a call that arrives during one does not start a second.
    if (!Loading && ChangeMultiheadConfig && !Manager->EvaluateMultiheadConfigurationStringInProgress() &&
        !FWaitingMultiheadConfigurationString.isEmpty() &&
        NeighbourSet(CallOr(RendererServices().RendererExists, false), QStringLiteral("head configuration"))) {
        SetStatusCaption(QStringLiteral("Updating Multihead configuration..."), true);
        if (Manager->EvaluateMultiheadConfigurationString(FWaitingMultiheadConfigurationString, true, true)) {
            // Once stored as the active configuration, the same text from the server no longer
            // counts as a change.
            ChangeMultiheadConfig = false;
            Actual_MultiheadConfigurationString = FWaitingMultiheadConfigurationString;
            // The preset it installed is no change made here.
            Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG =
                CallOr(MultiheadServices().MultiheadConfiguratorChangeTag, 0);
            SetStatusCaption(QStringLiteral("Updating Multihead configuration OK"), true);
        } else {
            // ChangeMultiheadConfig stays true after a failure, so the waiting text is tried again
            // with the next received data. The active text is cleared because it is no longer
            // certain which configuration is in place.
            Actual_MultiheadConfigurationString.clear();
            SetStatusCaption(QStringLiteral("Updating Multihead configuration FAILED"), true);
        }
    }
    TGlobalMediaManager* M = Media();
    if (!Loading && M) {
        const QString Active = CallOr(TransportServices().ActiveProjectFileName, QString());
        // Read once, so that all the tests below see the same mode even if it is changed
        // meanwhile.
        const int Mode = M->SyncMode_NETClient.load();
        // Transport is followed only with an active project whose name either matches the one
        // synced to the server or was accepted in an earlier pass. Otherwise the server's position
        // would be applied to an unrelated project.
        const bool Follow =
            !Active.isEmpty() &&
            (FProjectNameCheckedForUpdateStatus || SameName(Active, FActualProjectFileNameSyncedTolServer)) &&
            (Mode == NETClientSync_FullSync || Mode == NETClientSync_StateOnly ||
             (Mode == NETClientSync_StateChangesOnly && B.HasStatus && B.Status != ProcessNewData_LastIncoming_Status));
        if (Follow) {
            FProjectNameCheckedForUpdateStatus = true;
            bool Applied = false;
            // Position and rate are set before the status, so a start begins at the server's
            // position and speed. An equal position is not set again, which spares the player a
            // needless seek.
            if (Mode == NETClientSync_FullSync && B.HasPosition && B.Position != M->PlayPosition()) {
                M->SetPlayPosition(B.Position);
                Applied = true;
            }
            if (Mode == NETClientSync_FullSync && B.HasRate) {
                M->SetPlaybackRate(FServerPlaybackRate);
                ResynctoNormalSpeedTimeOut = 0;
            }
            // Full sync and state-only both take over the status; position and rate belong to full
            // sync alone.
            if ((Mode == NETClientSync_FullSync || Mode == NETClientSync_StateOnly) && B.HasStatus &&
                B.Status != M->Status()) {
                M->SetStatus(B.Status);
                Applied = true;
            }
            // After a real change the next complete status is due at once, as 0 lies before any
            // current tick. With a request still open the time is left alone, since its answer
            // sets it. A new rate alone does not count as a change here.
            if (Applied && !UpdateCompleteStatusTimeInProgress) NextUpdateCompleteStatusTime = 0;
        }
    }
    // Stored only after the transport part, which compares the new status with the previous one;
    // set earlier, the two would be equal every time.
    if (B.HasStatus) ProcessNewData_LastIncoming_Status = B.Status;
    // Comes last, so that status and position of this read go to the project that was active until
    // now, before another one is dealt with.
    if (B.HasProjectName) ProjectSync(B.ProjectName);
}
