// The server's client entries: settings, connections, send queue, the parser
// of the client's messages and the per-client idle pass.
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "network/Frame_ZELLANClient.h"
#include "network/Frame_ZELLANServer.h"
#include "network/SimpleTCPSockets.h"
#include "network/ZELNetLinkPassword.h"
#include "project/MehrSpurProjekt.h"
#include "services/InstanceLinkTypes.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {

// Booleans travel as text, "-1" for true and "0" for false. The screen-ready report read in
// BuildReader takes the same view: whatever is not "0" counts as true.
QString entryBoolText(bool V) { return V ? QStringLiteral("-1") : QStringLiteral("0"); }

// The renderer's black-screen fade as the clients are told it.
int entryBlendOutDurationMS() { return std::max(1, CallOr(VisualOutputServices().BlendOutDurationActual, 1000)); }

// Replaces the last extension of a preset name, or adds one. With ".ZEL_Warp" the name "Wall.old"
// becomes "Wall.ZEL_Warp" and "Wall" becomes the same. Only the last dot counts, so "a.b.c" keeps
// "a.b". A dot in first place is part of the name, hence Dot > 0 and not >= 0.
QString entryWithExtension(const QString& Name, const QString& Ext) {
    const QString Only = ZELNetFileNameOnly(Name);
    const qsizetype Dot = Only.lastIndexOf(QLatin1Char('.'));
    return (Dot > 0 ? Only.left(Dot) : Only) + Ext;
}

// Messages an unidentified client may send: its identification and pings.
bool entryAllowedBeforeIdentification(const QString& Head) {
    // "^Information=" passes as well; its action only replaces the entry's info text. A head left
    // out here is wrapped in BuildReader and ignored until the client is identified, so a new head
    // needs an entry here only if it must work before that.
    return Head == QStringLiteral("^Identification=") || Head == QStringLiteral("^RequestPing=") ||
           Head == QStringLiteral("^SendPing=") || Head == QStringLiteral("^Information=");
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------

TZELLANServerClientsListItem::TZELLANServerClientsListItem(TZELLANServerClientsList* Parent) : FParent(Parent) {
    // The reader has to exist from the start: SetMainSocket and ProcessNewData use FReader without
    // testing it for null.
    BuildReader();
}

TZELLANServerClientsListItem::~TZELLANServerClientsListItem() = default;

// Null when the entry has no list, or when the list has no frame. Callers test the result before
// they log or reach the servers through it.
TFrame_ZELLANServer* TZELLANServerClientsListItem::Frame() const { return FParent ? FParent->Parent() : nullptr; }

// Text for the operator. An empty head list means the view set by the project. Heads 0 and 2 give
// "0, 2" in the short form and "2-head (0, 2)" in the long one.
QString TZELLANServerClientsListItem::GetHeadsModeDescr(bool Shortform) {
    if (FHeads.empty()) return Shortform ? QStringLiteral("def.") : QStringLiteral("Default-view (Project)");
    QStringList Numbers;
    for (int H : FHeads) Numbers << QString::number(H);
    const QString List = Numbers.join(QStringLiteral(", "));
    return Shortform ? List : QString::number(FHeads.size()) + QStringLiteral("-head (") + List + QStringLiteral(")");
}

// An index outside the list gives -1 rather than an error, so callers can tell it from head number
// 0.
int TZELLANServerClientsListItem::GetHeadsNr(int Index) {
    return Index >= 0 && Index < int(FHeads.size()) ? FHeads[size_t(Index)] : -1;
}

// The count is held within 0 to 100. Growing the list fills the new places with head 0, shrinking
// it drops the last ones, and 0 returns the client to the default view.
void TZELLANServerClientsListItem::SetHeadsCount(int Value) { FHeads.resize(size_t(std::clamp(Value, 0, 100)), 0); }

void TZELLANServerClientsListItem::SetHeadsNr(int Index, int Value) {
    if (Index >= 0 && Index < int(FHeads.size())) FHeads[size_t(Index)] = Value;
}

void TZELLANServerClientsListItem::SetBlackScreenMode(bool Value) {
    // Nothing is sent here. A real change only raises the flag, and the next idle pass of an
    // identified client sends the mode together with the fade time. Setting the same value again
    // sends nothing, but it does not take back a flag that is already up.
    if (Value != FBlackScreenMode) FForceBlackScreenMode = true;
    FBlackScreenMode = Value;
}

void TZELLANServerClientsListItem::SetPCClockSpeed(double Value) {
    const double V = std::clamp(Value, cClientPCClockSpeedMin, cClientPCClockSpeedMax);
    // The comparison uses the clamped value, so a request beyond the limit changes nothing when
    // the speed already stands at that limit.
    if (V == FPCClockSpeed) return;
    FPCClockSpeed = V;
    if (Connected()) {
        // Doubles as value and flag: IdleAction sends any value other than 0 and sets it back to
        // 0. Without a connection the new speed is only stored in FPCClockSpeed.
        FForcePCClockSpeedrate = V;
        // The measured rate compares both clocks since a common base. A base taken at the old
        // speed would mix two rates, so the measurement starts again.
        PCClockSpeedrateMeasurement_Reset();
        if (TFrame_ZELLANServer* F = Frame())
            F->ServerLog(QStringLiteral("Client[") + FName + QStringLiteral("] Realtimeclock-Speed changed to ") +
                         QString::number(V));
    }
}

// Hosts are kept trimmed and in upper case. An empty value is ignored, so an entry keeps the host
// it had when its connection goes. A change sorts the list again, which can move this entry:
// indexes taken before the call may then point to another client.
void TZELLANServerClientsListItem::SetHost(const QString& Value) {
    if (ApplicationIsShuttingDown.load()) return;
    const QString V = Value.trimmed().toUpper();
    if (V.isEmpty() || V.compare(FHost, Qt::CaseInsensitive) == 0) return;
    FHost = V;
    if (FParent) FParent->Resort();
}

// Attaches the command connection, or detaches it with null. In both cases the identification, the
// half-read input and the unsent text of the connection before are dropped, because none of it
// belongs to the next one. The pointer is only stored here; DropConnections leaves closing it to
// the server.
void TZELLANServerClientsListItem::SetMainSocket(TSimpleTCPClient* Socket) {
    if (Socket && Socket != FAssignedTCPClient) {
        // A new connection gets its head configuration and files at once.
        FNextSendMultiheadConfigurationTime = 0;
        FClientNeedsAllWarpFiles = true;
        UploadStringFileOnPrimarySocket_TimeOut = 0;
        ForceRequestClientFullscreenResolutionsNextTime = 0;
        // -1 is neither on (0) nor off (1), so the first complete status on this connection logs
        // the sound state whatever it is.
        FClientSoundOff = -1;
    }
    FAssignedTCPClient = Socket;
    if (Socket) SetHost(Socket->Host());
    FIdentified = false;
    FIdentRequestOutstanding = false;
    // With 0 the next idle pass finds the time reached and asks for the identification at once.
    // Until it is answered, only the few heads allowed beforehand have an effect.
    FNextIdentRequestTime = 0;
    FReader->Clear();
    FSendCommandStr.clear();
    // Only here does the full mark go down again. After an overflow SendCommandString takes
    // nothing more until a new connection is assigned.
    FSendQueueFull = false;
}

void TZELLANServerClientsListItem::SetStreamSocket(TSimpleTCPClient* Socket) { FAssignedStreamingTCPClient = Socket; }

bool TZELLANServerClientsListItem::Connected() const { return FAssignedTCPClient && FAssignedTCPClient->Connected(); }

bool TZELLANServerClientsListItem::StreamingSocketConnected() const {
    return FAssignedStreamingTCPClient && FAssignedStreamingTCPClient->Connected();
}

// Both conditions are needed, since FIdentified alone can outlive a connection that broke off and
// has not been detached yet.
bool TZELLANServerClientsListItem::Identified() const { return FIdentified && Connected(); }

void TZELLANServerClientsListItem::PCClockSpeedrateMeasurement_Reset() {
    // A base of 0 makes the next fast ping answer in HandleSendPing take a new base and start the
    // rate from 1.0 again.
    FSpeedBaseServer = 0;
    FSpeedrateTag = 1;
}

// Puts back what was measured or planned for the connection: ping, clock speed, streaming and the
// two file lists. It does not touch the sockets or the identification, so the callers here that
// end a connection call DropConnections as well. With an empty text the info text stays as it is.
void TZELLANServerClientsListItem::ResetAfterLostConnection(const QString& Text) {
    FForcePCClockSpeedrate = 0;
    PCClockSpeedrateMeasurement_Reset();
    if (!Text.isEmpty()) FInfoText = Text;
    FPingTimeMS = 9999;
    FPingBaseTime = 0;
    ClearStreaming();
    FFilesToUploadList.clear();
    FFilesToSyncWithClientList.clear();
    FProjectNameAfterSync = false;
}

// Returns false for an empty name and for one already waiting, compared without regard to case.
// The list is kept sorted, and the idle pass announces one file at a time from its front.
bool TZELLANServerClientsListItem::AddFileToUpload(const QString& aFileName) {
    if (aFileName.isEmpty() || FFilesToUploadList.contains(aFileName, Qt::CaseInsensitive)) return false;
    FFilesToUploadList.append(aFileName);
    FFilesToUploadList.sort(Qt::CaseInsensitive);
    return true;
}

bool TZELLANServerClientsListItem::AddFileToSync(const QString& aFileName) {
    if (aFileName.isEmpty() || FFilesToSyncWithClientList.contains(aFileName, Qt::CaseInsensitive)) return false;
    // Unlike the upload list this one is not sorted: files are announced in the order in which
    // they were added.
    FFilesToSyncWithClientList.append(aFileName);
    return true;
}

// Ends a transfer and forgets a request that has not started yet, since StreamingDateiNameIncoming
// is emptied too. HandleRequestFile therefore has to call this before it notes the new name.
void TZELLANServerClientsListItem::ClearStreaming() {
    FClient_ReadyForDataStreaming = false;
    FStream.reset();
    StreamingDateiNameIncoming.clear();
    StreamingDateiName.clear();
    FStreamPosition = 0;
    FStreamSize = 0;
}

void TZELLANServerClientsListItem::DropConnections() {
    // The connections are closed later, so Connected() can still be true for a while. Clearing
    // both flags at once makes the reader ignore commands that arrive until then, and
    // HandleIdentification discards an answer to the earlier request.
    FIdentified = false;
    FIdentRequestOutstanding = false;
    ClearStreaming();
    // The servers close, report and free the connections (after the event
    // that may be running for one of them).
    TFrame_ZELLANServer* F = Frame();
    if (FAssignedStreamingTCPClient && F) F->StreamServer()->DropConnectionLater(FAssignedStreamingTCPClient);
    if (FAssignedTCPClient && F) F->CommandServer()->DropConnectionLater(FAssignedTCPClient);
}

// ---------------------------------------------------------------------------
// Sending
// ---------------------------------------------------------------------------

void TZELLANServerClientsListItem::SendCommandString(const QString& aCommandStr) {
    // Text for a client without a connection is discarded, not kept for its next one. Nothing goes
    // out here either: the text waits for SendCommandString_Flush, which ProcessNewData and
    // IdleAction call at their end.
    if (aCommandStr.isEmpty() || !Connected()) return;
    // The mutex is recursive because the flush holds it while it processes events, and an event
    // handled there may queue more text on the same thread.
    std::lock_guard<std::recursive_mutex> L(FSendCommandStr_CS);
    if (FSendQueueFull) return;
    // The limit is in bytes, while the queue holds UTF-16 characters of two bytes each. With 1000
    // characters queued, 50 new ones and 300 bytes pending in the socket the sum is 1050 * 2 + 300
    // = 2400.
    const qsizetype Waiting =
        (FSendCommandStr.size() + aCommandStr.size()) * 2 + FAssignedTCPClient->PendingSendBytes();
    if (Waiting > cZELNetServerMaxSendQueueBytes) {
        // The client takes nothing: the next flush drops it.
        FSendQueueFull = true;
        // The text that would exceed the limit is dropped whole, so the queue never ends in half a
        // message.
        return;
    }
    FSendCommandStr += aCommandStr;
}

void TZELLANServerClientsListItem::PeerLog(const QString& Text) {
    if (TFrame_ZELLANServer* F = Frame())
        F->PeerLog(FHost, QStringLiteral("Client [") + FHost + QStringLiteral("] ") + Text);
}

// Hands the queued text to the socket. Without Sync it returns at once when earlier bytes are
// still pending; with Sync it first gives them time to leave. What the socket does not take stays
// queued for the next call.
void TZELLANServerClientsListItem::SendCommandString_Flush(bool Sync) {
    std::lock_guard<std::recursive_mutex> L(FSendCommandStr_CS);
    if (!Connected()) {
        // Commands meant for a lost connection must not reach the next one.
        FSendCommandStr.clear();
        return;
    }
    if (FSendQueueFull) {
        // Once per connection: the drop ends its events.
        if (!FSendCommandStr.isEmpty() || FAssignedTCPClient->PendingSendBytes() > 0) {
            if (TFrame_ZELLANServer* F = Frame())
                F->ServerLog(QStringLiteral("Client [") + FName + QStringLiteral("@") + FHost +
                             QStringLiteral("] takes nothing (") +
                             QString::number(FSendCommandStr.size() * 2 + FAssignedTCPClient->PendingSendBytes()) +
                             QStringLiteral(" bytes waiting, at most ") +
                             QString::number(cZELNetServerMaxSendQueueBytes) + QStringLiteral("): disconnected"));
            // Emptying the queue and the pending bytes makes the condition above false on later
            // calls, so the report and the drop are not repeated while the connection is still
            // being closed.
            FSendCommandStr.clear();
            FAssignedTCPClient->ClearPendingSendBytes();
            ResetAfterLostConnection(ZELNetTimeText() + QStringLiteral(": Disconnected (takes nothing)"));
            DropConnections();
        }
        return;
    }
    if (FSendCommandStr.isEmpty()) return;
    if (Sync) {
        // At most 2 s: a client that takes nothing does not hold the server.
        for (int Round = 0; Round < 2000 && Connected() && FAssignedTCPClient->PendingSendBytes() > 0; ++Round) {
            if (Round == 0 && Frame())
                Frame()->ServerLog(QStringLiteral(" Client socket[") + FHost +
                                   QStringLiteral("]: Sending commands blocked -> Waiting for 1ms..."));
            QThread::msleep(1);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    // The connection is tested again because the events processed while waiting may have ended it.
    // Bytes still pending mean that the socket has not finished the earlier text, so the new text
    // keeps its place behind it.
    if (!Connected() || FAssignedTCPClient->PendingSendBytes() > 0) return;
    const int N = FAssignedTCPClient->Send(FSendCommandStr);
    // Send reports bytes and the queue counts characters: 10 bytes taken remove 5 characters. The
    // rest goes out with a later flush.
    if (N > 0) FSendCommandStr.remove(0, N / 2);
}

// ---------------------------------------------------------------------------
// Identification
// ---------------------------------------------------------------------------

void TZELLANServerClientsListItem::RequestIdentification(int64_t Now) {
    // One request at a time. The client's proof is computed over the nonce of the request, so a
    // second request with a new nonce would make the answer to the first one fail.
    if (FIdentRequestOutstanding || !Connected()) return;
    FServerNonce = ZELNetLinkNewNonce();
    FIdentRequestOutstanding = true;
    FIdentRequestTime = Now;
    // The next round is planned from the moment of asking. IdleAction repeats the request while
    // the client stays connected, each time with a new nonce, so an old proof does not fit the new
    // request.
    FNextIdentRequestTime = Now + cZELNetServerIdentifyIntervalMS;
    SendCommandString(QStringLiteral("^RequestIdentification=") + FServerNonce + cZELNetEndTag);
}

// Checks the client's answer to RequestIdentification. With a link password the proof has to
// match, otherwise the client is dropped; without one any requested answer is accepted. The
// preparations for a new client run only on the first success of a connection, while later rounds
// just confirm it.
void TZELLANServerClientsListItem::HandleIdentification(QString Param) {
    TFrame_ZELLANServer* F = Frame();
    if (!F) return;
    int64_t Version = 0;
    ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Version);
    // The fields are cut off the front of Param one after the other, so the order of these calls
    // is the order of the message: version, client nonce, client proof.
    const QString ClientNonce = TZEL_LANConnectionManager::ExtractToNextSpacer(Param);
    const QString ClientProof = TZEL_LANConnectionManager::ExtractToNextSpacer(Param);
    if (!FIdentRequestOutstanding) return;  // unasked: the request is the challenge
    const QString Who = FName + QStringLiteral("@") + FHost;
    const QByteArray& Password = F->LinkPassword();
    const int64_t Now = GlobalGetTickCount();
    if (!Password.isEmpty()) {
        // A peer that spent its guesses waits; its proof is not even checked.
        const int64_t Waiting = F->FGuesses.WaitLeft(FHost, Now);
        // The client's proof uses the word "client" and the server's nonce first; the server's
        // answer below uses "server" and the nonces the other way round. The two proofs therefore
        // differ, and one cannot be sent back as the other.
        const QString Expected = ZELNetLinkProof(Password, QStringLiteral("client"), FServerNonce, ClientNonce);
        if (Waiting > 0 || !ZELNetLinkNonceIsValid(ClientNonce) || !ZELNetLinkProofMatches(Expected, ClientProof)) {
            // During a waiting time the attempt is refused without counting as a further failure;
            // otherwise Failed counts it and returns the wait that follows. The log rounds up to
            // full seconds: 2500 ms gives (2500 + 999) / 1000 = 3 s.
            const int64_t Wait = Waiting > 0 ? Waiting : F->FGuesses.Failed(FHost, Now);
            F->PeerLog(FHost, QStringLiteral("Client [") + Who +
                                  QStringLiteral("] refused: wrong or missing link password -> Disconnected") +
                                  (Wait > 0 ? QStringLiteral(" (next try in ") + QString::number((Wait + 999) / 1000) +
                                                  QStringLiteral(" s)")
                                            : QString()));
            FInfoText = ZELNetTimeText() + QStringLiteral(": Refused (link password)");
            // Whatever was queued for this client is dropped before the connection, so that no
            // later flush sends it to a refused peer.
            FSendCommandStr.clear();
            DropConnections();
            return;
        }
        F->FGuesses.Succeeded(FHost);
    }
    FEverIdentified = true;
    if (!FIdentified) {
        LastSentPlaybackRate = 12345.0f;
        F->ForceUpdateGlobalColorManagementStatus();
        // Its black screen as it stands, not only the next change of it (an
        // instance on the server's own host gets none, as with its status).
        if (!F->IsOwnHost(FHost)) FForceBlackScreenMode = true;
        // The open project's media first, its name after them.
        if (MediaSync)
            for (const QString& Used : F->UsedFilesOfActiveProject()) AddFileToSync(Used);
        // A client new to the link checks the files of its project.
        FForceFilesUpdateAtTime = Now + 3000;
        F->ServerLog(QStringLiteral("Client [") + Who + QStringLiteral("] identified") +
                     (Password.isEmpty() ? QStringLiteral(" (no link password)") : QStringLiteral(" (link password)")));
    }
    // Taken before FIdentRequestTime is overwritten below. An answer that took 5 s or longer still
    // identifies the client, but gets no "^Authentification:" in return.
    const int64_t ResponseTime = Now - FIdentRequestTime;
    FIdentRequestOutstanding = false;
    FIdentified = true;
    FIdentRequestTime = Now;
    if (ResponseTime < 5000) {
        // The client proves the server in turn (empty without a password).
        const QString Proof = ZELNetLinkNonceIsValid(ClientNonce)
                                  ? ZELNetLinkProof(Password, QStringLiteral("server"), ClientNonce, FServerNonce)
                                  : QString();
        SendCommandString(QStringLiteral("^Authentification:") + QString::number(cZELNetProtocolVersion) +
                          cZELNetSpacer + Proof + cZELNetEndTag);
    }
}

// ---------------------------------------------------------------------------
// Parser
// ---------------------------------------------------------------------------

void TZELLANServerClientsListItem::BuildReader() {
    using H = TZELNetMessageReader::THead;
    // For a message that is recognised and read to its end but whose content is not used here.
    auto Consume = [](QString&) {};
    // Each row has the head, a flag and the action. The flag is true for heads ending in "=",
    // which bring a parameter, and false for those ending in the sign U+00B0, which stand alone.
    std::vector<H> Heads = {
        {QStringLiteral("^RequestPing="), true,
         [this](QString& P) {
             // Before its identification a client gets short echoes only.
             if (!Identified() && P.size() > cZELNetServerMaxPingBeforeIdentification) {
                 PeerLog(QStringLiteral("not identified: ping of ") + QString::number(P.size()) +
                         QStringLiteral(" characters not answered"));
                 return;
             }
             SendCommandString(QStringLiteral("^SendPing=") + P + cZELNetEndTag);
         }},
        {QStringLiteral("^SendPing="), true, [this](QString& P) { HandleSendPing(P); }},
        {QStringLiteral("^Request_Server_SessionData\u00B0"), false,
         [this](QString&) {
             SendCommandString(QStringLiteral("^Deliver_Server_SessionData=") +
                               FormatSettings.DateTimeToStr(ProgramStartTime) + cZELNetEndTag);
         }},
        {QStringLiteral("^SendClientName="), true,
         [this](QString& P) {
             // Two fields are cut from the front, and what remains of P is the third. The order
             // follows the message and must not change.
             FReceivedClientComputerName = TZEL_LANConnectionManager::ExtractToNextSpacer(P);
             FReceivedClientComputerHOSTName = TZEL_LANConnectionManager::ExtractToNextSpacer(P);
             FReceivedClientComputerHOSTIP = P;
             // A name that is already set wins; the computer name only fills an empty one.
             if (FName.isEmpty()) SetName(FReceivedClientComputerName);
         }},
        {QStringLiteral("^Identification="), true, [this](QString& P) { HandleIdentification(P); }},
        {QStringLiteral("^Information="), true,
         [this](QString& P) {
             FInfoText = QStringLiteral("Client message[") + ZELNetTimeText() + QStringLiteral("]: ") + P;
         }},
        {QStringLiteral("^SendClientStatusInfos="), true,
         [this](QString& P) {
             FInfoText = P;
             // The operator's record of how closely the client follows: every
             // measurement; another report only when it differs from the last
             // one but for its time.
             static const QRegularExpression Stamp(QStringLiteral("^\\[?\\d\\d:\\d\\d:\\d\\d"));
             // The time at the start is cut off before comparing. "12:30:05 ok" and "12:30:09 ok"
             // both leave " ok", so the second is not logged. Texts with "Accuracy:" are logged
             // each time, even when they repeat.
             QString Bare = P;
             Bare.remove(Stamp);
             if (Bare == FClientStatusInfos && !Bare.contains(QStringLiteral("Accuracy:"))) return;
             FClientStatusInfos = Bare;
             if (TFrame_ZELLANServer* F = Frame())
                 F->ServerLog(QStringLiteral("Client [") + FName + QStringLiteral("@") + FHost +
                              QStringLiteral("] status: ") + P);
         }},
        {QStringLiteral("^RequestProjectName\u00B0"), false, [this](QString&) { FProjectNameRequested = true; }},
        {QStringLiteral("^DeliverClientPCClockSpeedrate="), true,
         [this](QString& P) {
             bool ok = false;
             const double V = TZEL_LANConnectionManager::ExtractToNextSpacer(P).toDouble(&ok);
             if (ok) FPCClockSpeed = V;
         }},
        {QStringLiteral("^DeliverFullscreenResolutions="), true,
         [this](QString& P) {
             GetZEL_LANConnectionManager()->EvaluateFullscreenResolutionString(P, FFullscreenResolutions,
                                                                               FFullscreenResolutionIndex);
         }},
        {QStringLiteral("^DeliverFullscreenRefreshrate="), true, Consume},
        {QStringLiteral("^RequestCompleteStatus\u00B0"), false, [this](QString&) { FCompleteStatusRequested = true; }},
        {QStringLiteral("^RequestNETEditRestoreBaseLevelIndex\u00B0"), false,
         // NET editing: the base level (Frame_ZELLANServer_NetEditing.cpp).
         [this](QString&) {
             if (TFrame_ZELLANServer* F = Frame()) SendCommandString(F->NETEditBaseLevelAnswer(*this));
         }},
        {QStringLiteral("^RequestFile="), true, [this](QString& P) { HandleRequestFile(P); }},
        {QStringLiteral("^RequestFileInfos="), true, [this](QString& P) { HandleRequestFileInfos(P); }},
        {QStringLiteral("^RequestFileFrom="), true, [this](QString& P) { HandleRequestFileFrom(P); }},
        {QStringLiteral("^ReceivedStringFileInPlaceOK\u00B0"), false,
         [this](QString&) { UploadStringFileOnPrimarySocket_TimeOut = 0; }},
        {QStringLiteral("^SendFileSTART\u00B0"), false,
         [this](QString&) {
             // The upload waits for this word of the client. The pump is started at once here;
             // should it stall, the idle pass goes on with it as long as this flag and the stream
             // stand.
             FClient_ReadyForDataStreaming = true;
             if (TFrame_ZELLANServer* F = Frame()) F->PumpUpload(FAssignedStreamingTCPClient);
         }},
        {QStringLiteral("^SendFileBREAK\u00B0"), false,
         [this](QString&) {
             ClearStreaming();
             SendCommandString(QStringLiteral("^SendFileBREAKProcessed\u00B0"));
         }},
        {QStringLiteral("^SendScreenReady="), true,
         [this](QString& P) {
             FIsScreenReady = TZEL_LANConnectionManager::ExtractToNextSpacer(P).trimmed() != QStringLiteral("0");
             // The deadline limits a report of "not ready": if no newer report has come after 5 s,
             // the idle pass counts the screen as ready again, so a lost message does not block it
             // for good.
             FIsScreenReadyClientMessageTimeOut = GlobalGetTickCount() + 5000;
         }},
        {QStringLiteral("^Request_LiveClockStreamTimes="), true,
         [this](QString& P) { SendCommandString(GetZEL_LANConnectionManager()->LiveClockStreams_BuildSyncString(P)); }},
        {QStringLiteral("^RequestInteractivityServerConnectionData\u00B0"), false,
         [this](QString&) {
             TFrame_ZELLANServer* F = Frame();
             SendCommandString(QStringLiteral("^DeliverInteractivityServerConnectionData=") +
                               (F ? F->FUsedMulticastIP : QString()) + cZELNetSpacer +
                               (F ? F->FUsedMulticastPort : QString()) + cZELNetEndTag);
         }},
        {QStringLiteral("^ClientTriggered_Begin="), true, [this](QString& P) { HandleClientTriggered(P, true); }},
        {QStringLiteral("^Request_SurfaceFont_TextData="), true, [this](QString& P) { HandleSurfaceFontRequest(P); }},
        {QStringLiteral("^ClientTriggered_End="), true, [this](QString& P) { HandleClientTriggered(P, false); }},
        {QStringLiteral("^RequestDevicesEnabledStatus\u00B0"), false,
         [this](QString&) { FNeedsToSendDevicesONOFFStatusString = true; }},
    };
    for (const QString& Relay :
         {QStringLiteral("^SendLiveStreamBaseTime="), QStringLiteral("^SendLiveStreamTriggerStart="),
          QStringLiteral("^SendLiveStreamTriggerPause="), QStringLiteral("^SendLiveStreamTriggerStop=")}) {
        // Relay is captured by value because the loop variable is gone when the action runs. The
        // first field is cut from the copy Rest and only checked; P stays whole, so the other
        // clients receive the message exactly as it came.
        Heads.push_back({Relay, true, [this, Relay](QString& P) {
                             int64_t Address = -1;
                             QString Rest = P;
                             if (!ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Rest), Address) ||
                                 Address < 0 || !FAssignedTCPClient)
                                 return;
                             if (TFrame_ZELLANServer* F = Frame())
                                 F->SendCommandStrToOtherClients(Relay + P + cZELNetEndTag, FAssignedTCPClient);
                             // The base time is the one of the four messages that the server
                             // evaluates for itself too; the other three are only passed on.
                             if (Relay == QStringLiteral("^SendLiveStreamBaseTime="))
                                 GetZEL_LANConnectionManager()->LiveStreamPlayers_EvaluateStreamBaseTime(P);
                         }});
    }
    // Until identified only the identification and pings are read.
    for (H& Head : Heads) {
        if (entryAllowedBeforeIdentification(Head.Head)) continue;
        // The original action is moved into a wrapper that tests the identification when a message
        // arrives, not when the table is built. One reader therefore serves the connection before
        // and after identification. An ignored message is still consumed, so the reader stands
        // correctly at the next one.
        Head.Action = [this, Inner = std::move(Head.Action), Name = Head.Head](QString& P) {
            if (Identified())
                Inner(P);
            else
                PeerLog(QStringLiteral("not identified: ignoring ") + TZELNetPeerLogLimit::Quoted(Name));
        };
    }
    FReader = std::make_unique<TZELNetMessageReader>(
        std::move(Heads), [this](const QString& Line) { PeerLog(Line); }, cZELNetServerMaxInputBytes);
}

void TZELLANServerClientsListItem::AnswerCompleteStatus() {
    // The answer is for identified clients of enabled entries; others get no reply at all, while a
    // client on the server's own host gets an empty one.
    if (!Enabled || !Identified()) return;
    // A client on the server's own host follows nothing of it.
    if (TFrame_ZELLANServer* F = Frame(); F && F->IsOwnHost(FHost)) {
        SendCommandString(QStringLiteral("^DeliverCompleteStatus:") + cZELNetEndTag);
        return;
    }
    // The position as of now, not as of the last pass of the clock.
    if (GlobalMediaManager) GlobalMediaManager->UpdatePlayPosition(false);
    NoteClientSound(SyncToPCClockMode);
    SendCommandString(CompleteStatusAnswer());
    const int64_t Now = GlobalGetTickCount();
    // The project name goes along at most once in 5 s and not while a file is streamed. Only the
    // flag is set here; ProcessNewData tests it right after this call.
    if (!FStream && Now >= NextTimeForUpdateProject) {
        NextTimeForUpdateProject = Now + 5000;
        FProjectNameRequested = true;
    }
}

// Entry point for bytes of the command connection. The reader runs the actions of the complete
// messages, then the noted requests are answered and the queue is flushed. Input for a disabled
// entry, or during shutdown, is dropped unread.
void TZELLANServerClientsListItem::ProcessNewData(const QByteArray& Bytes) {
    TFrame_ZELLANServer* F = Frame();
    if (ApplicationFormClosed.load() || !F || F->FIsDEInitialized || !Enabled || Bytes.isEmpty()) return;
    FProjectNameRequested = false;
    FCompleteStatusRequested = false;
    FReader->AppendData(Bytes);
    // The status has to come before the project name, because AnswerCompleteStatus may itself
    // request the name.
    if (FCompleteStatusRequested) AnswerCompleteStatus();
    FCompleteStatusRequested = false;
    if (FProjectNameRequested) SendProjectName();
    FProjectNameRequested = false;
    SendCommandString_Flush(false);
}

bool TZELLANServerClientsListItem::ReadBudgetSpent(qsizetype Bytes, int64_t Now, int64_t& WaitMS) {
    // Two separate budgets: reading done before the identification does not use up what the client
    // has after it, and the other way round.
    return (FIdentified ? FIdentifiedReading : FUnidentifiedReading).Spend(Bytes, Now, WaitMS);
}

// Evaluates the answer to the idle pass's "^RequestPing=": first the round trip, then the speed of
// the client's clock against the server's.
void TZELLANServerClientsListItem::HandleSendPing(QString Param) {
    // 0 means that no ping is under way, so an answer nobody asked for, or a second one, is
    // ignored.
    if (FPingBaseTime == 0) return;
    const int64_t Now = GlobalGetTickCount();
    int64_t ClientClock = 0;
    const bool HaveClock = ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), ClientClock);
    FPingTimeMS = std::max<int64_t>(0, Now - FPingBaseTime);
    FPingBaseTime = 0;
    // Arms the next ping 100 ms after this answer. This happens before the clock field is tested,
    // so an answer without a usable clock still keeps the pings going.
    FNextPingAtTime = Now + 100;
    if (!HaveClock) return;
    // Only round trips of at most 1 ms are used for the rate: with slower ones the time on the way
    // would count as a difference between the clocks.
    if (FPingTimeMS <= 1) {
        FSpeedrateTag = 100;
        if (FSpeedBaseServer <= 0) {
            FSpeedrate = 1.0;
            // Both bases lie 1 ms back, so the first measurement divides 1 by 1 and leaves the
            // rate at 1.0 instead of skipping on a difference of 0.
            FSpeedBaseClient = ClientClock - 1;
            FSpeedBaseServer = Now - 1;
        }
        const int64_t DC = ClientClock - FSpeedBaseClient, DS = Now - FSpeedBaseServer;
        // A new value weighs one part in a hundred. If the client's clock ran 1010 ms in 1000 ms
        // of the server, a rate of 1.0 becomes (99 + 1.01) / 100 = 1.0001. Single outliers hardly
        // move it.
        if (DC > 0 && DS > 0) FSpeedrate = (FSpeedrate * 99 + double(DC) / double(DS)) / 100;
    } else if (FSpeedrateTag > 0) {
        // Each slower answer lowers the mark that a fast one sets to 100, so it reaches 0 after a
        // hundred slow answers in a row.
        --FSpeedrateTag;
    }
}

void TZELLANServerClientsListItem::SendProjectName() {
    if (!SameProjectAsServer || !Identified()) return;
    // The files come before the project that uses them. The name is held back, and IdleAction
    // sends it once the last waiting file has been announced.
    if (!FFilesToSyncWithClientList.isEmpty()) {
        FProjectNameAfterSync = true;
        return;
    }
    TGlobalMediaManager* M = GlobalMediaManager;
    // While a project is loading nothing is sent at all, not even the empty answer below.
    if (M && M->IsProjectLoading()) return;
    TMehrSpurProjekt* Project = M ? M->MehrSpurProjekt() : nullptr;
    const QString FileName = Project ? Project->ProjektDateiName() : QString();
    const QFileInfo Info(FileName);
    if (FileName.isEmpty() || !Info.exists()) {
        // Without a saved project file the client still gets an answer: three zeros and an empty
        // name.
        SendCommandString(QStringLiteral("^SendProjectName=0;0;0;") + cZELNetEndTag);
        return;
    }
    // The fields are size, file time, time of the last save and name. The first three let the
    // client compare the project with its own copy before it asks for the file.
    SendCommandString(QStringLiteral("^SendProjectName=") + QString::number(Info.size()) + cZELNetSpacer +
                      QString::number(DateTimeToFileTime(Info.lastModified())) + cZELNetSpacer +
                      QString::number(Project->ProjectLastSaveDateTime()) + cZELNetSpacer + FileName + cZELNetEndTag);
}

// Checks a requested file and notes its name. The transfer itself is started by a later idle pass,
// when no other file is being sent.
void TZELLANServerClientsListItem::HandleRequestFile(QString Param) {
    TFrame_ZELLANServer* F = Frame();
    if (!F) return;
    const QString Name = Param;
    // A repeated request for the file that is already noted changes nothing. Only the file names
    // are compared, without folder and case.
    if (!StreamingDateiNameIncoming.isEmpty() &&
        ZELNetFileNameOnly(StreamingDateiNameIncoming).compare(ZELNetFileNameOnly(Name), Qt::CaseInsensitive) == 0)
        return;
    QString Reason;
    if (F->ServableFile(*this, Name, Reason).isEmpty()) {
        F->ServerLog(QStringLiteral("Client [") + FName + QStringLiteral("@") + FHost +
                     QStringLiteral("] file refused (") + Reason + QStringLiteral("): ") + Name);
        // A refusal also ends an upload that is still running for this client, and the BREAK tells
        // the client not to wait.
        ClearStreaming();
        SendCommandString(QStringLiteral("^SendFileBREAK\u00B0"));
        return;
    }
    NeedsNewStreamTransferRequest = false;
    ClearStreaming();
    StreamingDateiNameIncoming = Name;
}

void TZELLANServerClientsListItem::HandleRequestFileInfos(QString Param) {
    TFrame_ZELLANServer* F = Frame();
    if (!F) return;
    FInfoText = ZELNetTimeText() + QStringLiteral(": Sending file infos: ") + Param;
    QString Reason;
    // The path found on the server is used only to read size and time. The answer repeats the name
    // as the client wrote it, so that the client can match it to its request.
    const QString Path = F->ServableFile(*this, Param, Reason);
    if (Path.isEmpty()) {
        // A missing file is not logged, and neither is the same refused name twice in a row. The
        // client still gets its BREAK answer each time.
        if (Reason != QStringLiteral("file not found") && Param != FLastRefusedInfos)
            F->ServerLog(QStringLiteral("Client [") + FName + QStringLiteral("@") + FHost +
                         QStringLiteral("] file infos refused (") + Reason + QStringLiteral("): ") + Param);
        FLastRefusedInfos = Param;
        SendCommandString(QStringLiteral("^DeliverFileInfosBREAK:") + Param + cZELNetEndTag);
        return;
    }
    const QFileInfo Info(Path);
    SendCommandString(QStringLiteral("^DeliverFileInfos=") + QString::number(Info.size()) + cZELNetSpacer +
                      QString::number(DateTimeToFileTime(Info.lastModified())) + cZELNetSpacer + Param + cZELNetEndTag);
}

void TZELLANServerClientsListItem::HandleRequestFileFrom(QString Param) {
    TFrame_ZELLANServer* F = Frame();
    if (!F) return;
    int64_t Position = 0;
    if (!ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Position)) return;
    // After the position is cut off, the rest of the parameter is the file name.
    const QString Name = Param;
    QString Reason;
    // Resuming is only for the upload that runs: same file, inside it.
    if (F->ServableFile(*this, Name, Reason).isEmpty() || !FStream || Position < 0 || Position > FStreamSize ||
        ZELNetFileNameOnly(StreamingDateiName).compare(ZELNetFileNameOnly(Name), Qt::CaseInsensitive) != 0) {
        // The reason comes from ServableFile. When the file itself was accepted and only the
        // position or the running upload did not fit, there is none and nothing is logged.
        if (!Reason.isEmpty())
            F->ServerLog(QStringLiteral("Client [") + FName + QStringLiteral("@") + FHost +
                         QStringLiteral("] file refused (") + Reason + QStringLiteral("): ") + Name);
        ClearStreaming();
        SendCommandString(QStringLiteral("^SendFileBREAK\u00B0"));
        return;
    }
    NeedsNewStreamTransferRequest = false;
    // A position equal to the size is allowed and leaves nothing more to send: for 1000 bytes,
    // 1000 passes and 1001 is refused above. The confirmation is queued before the pump goes on
    // from the new position.
    FStreamPosition = Position;
    SendCommandString(QStringLiteral("^SendFileFrom=") + QString::number(Position) + cZELNetSpacer + Name +
                      cZELNetEndTag);
    F->PumpUpload(FAssignedStreamingTCPClient);
}

// The client follows the setting with its complete status: the operator
// reads here when its sound goes off or on.
void TZELLANServerClientsListItem::NoteClientSound(bool Off) {
    if (FClientSoundOff == int(Off)) return;
    FClientSoundOff = int(Off);
    if (TFrame_ZELLANServer* F = Frame())
        F->ServerLog(QStringLiteral("Client[") + FName + QStringLiteral("] sound output turned ") +
                     (Off ? QStringLiteral("off (synced to its PC-clock)") : QStringLiteral("on")));
}

// Builds five messages as one text, each with its own end tag: the status, fullscreen, info mode,
// black screen and frozen screen. The last two have a second field with the fade time in ms.
QString TZELLANServerClientsListItem::CompleteStatusAnswer() {
    const TRendererServices& R = RendererServices();
    const bool Frozen = CallOr(R.FreezeScreenIsOn, false);
    return QStringLiteral("^DeliverCompleteStatus:") +
           GetZEL_LANConnectionManager()->CompleteStatusString(DelayMS, StretchToExtentsMode, SyncToPCClockMode,
                                                               SyncMode_NETClient) +
           cZELNetEndTag + QStringLiteral("^SendFullscreen=") + entryBoolText(Fullscreen) + cZELNetEndTag +
           QStringLiteral("^SendInfoMode=") + entryBoolText(InfoMode) + cZELNetEndTag +
           QStringLiteral("^SendBlackScreenMode=") + entryBoolText(FBlackScreenMode) + cZELNetSpacer +
           QString::number(entryBlendOutDurationMS()) + cZELNetEndTag + QStringLiteral("^SendFreezeScreenMode=") +
           entryBoolText(Frozen) + cZELNetSpacer +
           QString::number(std::max(0, CallOr(VisualOutputServices().FreezeScreenFadeDurationMS, 0))) + cZELNetEndTag;
}

void TZELLANServerClientsListItem::HandleClientTriggered(QString Param, bool Begin) {
    // The numbers are read as 64 bits and tested against the 32-bit range before they are cast to
    // int below; a larger one would otherwise turn into some other, valid looking ID. The tests
    // run from left to right, so ListID takes the first field and ListIndex the second.
    int64_t ListID = 0, ListIndex = 0;
    if (!ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), ListID) ||
        !ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), ListIndex) || ListID < INT32_MIN ||
        ListID > INT32_MAX || ListIndex < INT32_MIN || ListIndex > INT32_MAX) {
        PeerLog(QStringLiteral("client trigger report with fields that are no numbers: dropped"));
        return;
    }
    ICaptureInputCommandsManager* M = GlobalMediaManager ? GlobalMediaManager->CaptureInputCommandsManager() : nullptr;
    if (!M) return;
    if (Begin)
        M->Process_ClientTriggered_Begin(int(ListID), int(ListIndex));
    else
        M->Process_ClientTriggered_End(int(ListID), int(ListIndex));
}

void TZELLANServerClientsListItem::HandleSurfaceFontRequest(QString Param) {
    int64_t Address = -1;
    if (!ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Address)) Address = -1;
    // Addresses run from 0 to 299. A field that is no number has become -1 above and ends here
    // too. The client gets no reply in these cases, nor when the text is empty.
    if (Address < 0 || Address > 299 || !FAssignedTCPClient) return;
    const QString Text = CallOr(VisualOutputServices().SurfaceFontTextData, QString(), int(Address));
    if (Text.isEmpty()) return;
    SendCommandString(QStringLiteral("^Deliver_SurfaceFont_TextData=") + QString::number(Address) + cZELNetSpacer +
                      Text + cZELNetEndTag);
}

// Collects the preset files of one head as full paths, without checking that they exist. A head
// without files in the preset gives an empty list.
QStringList ZELNetServerHeadPresetFiles(const IMultiheadPreset& Preset, int Head) {
    QStringList Files;
    TMultiheadHeadFiles F;
    if (!Preset.GetHeadFiles(Head, F)) return Files;
    auto Add = [&](const QString& Name, const QString& Folder, const QString& Ext) {
        // Unused slots have a blank name and are skipped. Without this the path would consist of
        // the folder and the extension alone.
        if (Name.trimmed().isEmpty()) return;
        const QString Path = Folder + entryWithExtension(Name, Ext);
        if (!Files.contains(Path, Qt::CaseInsensitive)) Files << Path;
    };
    Add(F.WARP_Name, Path_Presets_Warp, QStringLiteral(".ZEL_Warp"));
    for (int Slot = 0; Slot < 5; ++Slot) {
        // Slot 0 has a mask but no softedge warp of its own. A head with all names set and
        // different thus gives 1 warp, 4 softedge warps and 5 masks, 10 files together.
        if (Slot > 0) Add(F.SoftedgeMaskWarp_Name[Slot], Path_Presets_Warp, QStringLiteral(".ZEL_Softedge_warp"));
        Add(F.SoftedgeMask_Name[Slot], Path_Presets_SoftedgeMask, QStringLiteral(".ZEL_Softedge_mask"));
    }
    return Files;
}

void TZELLANServerClientsListItem::ForceSendMultiheadConfiguration(bool WithAllWarpFiles) {
    // 0 means "due now", and that holds even while media are playing. The sending itself is left
    // to the next idle pass that gets as far as the configuration.
    FNextSendMultiheadConfigurationTime = 0;
    if (WithAllWarpFiles) FClientNeedsAllWarpFiles = true;
}

bool TZELLANServerClientsListItem::AddStringFileToUploadOnPrimarySocket(const QString& aFileName) {
    if (aFileName.isEmpty() || FStringFilesToUploadOnPrimarySocketList.contains(aFileName, Qt::CaseInsensitive))
        return false;
    FStringFilesToUploadOnPrimarySocketList.append(aFileName);
    return true;
}

// Sends the head configuration when it is forced, and otherwise about every 10 s while nothing is
// playing. The preset files go along only when the client needs them all, as after a new
// connection.
void TZELLANServerClientsListItem::SendMultiheadConfiguration(int64_t IdleTime) {
    const bool Playing = GlobalMediaManager && GlobalMediaManager->Status() == msPlaying;
    if (FNextSendMultiheadConfigurationTime != 0 && (Playing || IdleTime < FNextSendMultiheadConfigurationTime)) return;
    // Set before the preset is fetched, so that a missing preset is tried again after 10 s and not
    // on every pass. The mark for the warp files stays up in that case.
    FNextSendMultiheadConfigurationTime = IdleTime + 10000;
    std::unique_ptr<IMultiheadPreset> Preset =
        CallOr(MultiheadServices().ServerMultiheadPreset, std::unique_ptr<IMultiheadPreset>());
    if (!Preset) return;
    const QString Text = GetZEL_LANConnectionManager()->BuildMultiheadConfigurationString(*Preset, *this);
    if (!Text.isEmpty()) SendCommandString(Text);
    if (FClientNeedsAllWarpFiles) {
        // Cleared before the uploads: these process events, and a new request raised meanwhile
        // would be lost if the mark were cleared afterwards.
        FClientNeedsAllWarpFiles = false;
        QStringList Files;
        // Several heads may use the same preset. The set spans all heads and compares lower-case
        // paths, so each file is sent once.
        QSet<QString> Seen;
        for (int h = 0; h < Preset->AdaptersCount(); ++h)
            for (const QString& Path : ZELNetServerHeadPresetFiles(*Preset, h)) {
                if (!QFileInfo::exists(Path) || Seen.contains(Path.toLower())) continue;
                Seen.insert(Path.toLower());
                Files << Path;
            }
        Files.sort(Qt::CaseInsensitive);
        for (const QString& File : Files) UploadStringFileOnPrimarySocket(File);
    }
}

// Sends a small preset file over the command connection: a text header with size and path, the raw
// bytes, then the end tag. It blocks, but processes events while waiting for the socket. False
// means refused, unreadable or not sent completely.
bool TZELLANServerClientsListItem::UploadStringFileOnPrimarySocket(const QString& aFileName) {
    TFrame_ZELLANServer* F = Frame();
    if (!F || !Identified() || !FAssignedTCPClient) return false;
    // Only warp and mask presets travel this way (the allowed set of files).
    QString Reason;
    const QString Path = F->ServableFile(*this, aFileName, Reason);
    if (Path.isEmpty() || !(IsWarpFile(Path) || IsSoftedgeMaskFile(Path) ||
                            Path.endsWith(QStringLiteral(".ZEL_Softedge_warp"), Qt::CaseInsensitive))) {
        F->ServerLog(QStringLiteral("Q-Send file refused (") +
                     (Reason.isEmpty() ? QStringLiteral("no preset file") : Reason) + QStringLiteral("): ") +
                     aFileName);
        return false;
    }
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly)) {
        F->ServerLog(QStringLiteral("Q-Send file exception: ") + File.errorString() + QStringLiteral(": ") + Path);
        return false;
    }
    const QByteArray Data = File.readAll();
    File.close();
    // The text form needs its first "[" within the first three bytes.
    if (Data.indexOf('[') < 0 || Data.indexOf('[') > 2) {
        F->ServerLog(QStringLiteral("Q-Send file refused (not a preset text): ") + Path);
        return false;
    }
    SendCommandString(QStringLiteral("^SendStringFileInPlace=") + QString::number(Data.size()) + cZELNetSpacer + Path +
                      cZELNetSpacer);
    // The file's bytes go straight to the socket and not through the queue, so the header is
    // flushed first to stand before them.
    SendCommandString_Flush(true);
    qsizetype Sent = 0;
    // Round counts the pauses, not the blocks, and does not start again after progress. A large
    // file may therefore take any number of blocks, while the waiting for the whole file stays
    // limited.
    for (int Round = 0; Sent < Data.size() && Connected() && Round < 2000;) {
        if (FAssignedTCPClient->PendingSendBytes() > 0) {
            ++Round;
            QThread::msleep(1);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            continue;
        }
        // Blocks have at most 65536 bytes: a file of 150000 goes as 65536, 65536 and 18928 if the
        // socket takes each one whole. If it takes less, the next block starts where it stopped.
        const int Block = int(std::min<qsizetype>(0x10000, Data.size() - Sent));
        const int N = FAssignedTCPClient->Send(Data.constData() + Sent, Block);
        if (N > 0) {
            Sent += N;
        } else {
            // Refused for now: a pause, and at most 2 s of them.
            ++Round;
            QThread::msleep(1);
        }
        F->ServerLog(QStringLiteral("Q-sending file (") + QString::number(Sent) + QStringLiteral("..") +
                     QString::number(Sent) + QStringLiteral(" of ") + QString::number(Data.size()) +
                     QStringLiteral(" bytes): ") + Path);
    }
    const bool Ok = Connected() && Sent == Data.size();
    if (Ok) {
        // The following text stays aligned to whole characters.
        if (Data.size() % 2 != 0) {
            const char Pad = ';';
            for (int Round = 0; Connected() && Round < 2000; ++Round) {
                if (FAssignedTCPClient->PendingSendBytes() == 0 && FAssignedTCPClient->Send(&Pad, 1) == 1) break;
                QThread::msleep(1);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
        SendCommandString(cZELNetEndTag);
        SendCommandString_Flush(true);
        // Gives the client 5 s to confirm. "^ReceivedStringFileInPlaceOK" sets this to 0, and the
        // idle pass asks StringFileReceiptAwaited before it takes the next file from the list.
        UploadStringFileOnPrimarySocket_TimeOut = GlobalGetTickCount() + 5000;
    }
    const QString Text = (Ok ? QStringLiteral("Q-sended file OK (") : QStringLiteral("Q-sended file FAILED (")) +
                         QString::number(Sent) + QStringLiteral(" bytes): ") + Path;
    F->ServerLog(Text);
    FInfoText = ZELNetTimeText() + QStringLiteral(": ") + Text;
    return Ok;
}

// ---------------------------------------------------------------------------
// Idle pass
// ---------------------------------------------------------------------------

void TZELLANServerClientsListItem::IdleAction(int64_t IdleTime) {
    // IdleAction does the periodic work for one client. IdleTime has to come from the same clock
    // as GlobalGetTickCount, because both are stored in the same fields and compared with each
    // other.
    TFrame_ZELLANServer* F = Frame();
    if (!F) return;
    try {
        // Only an unanswered identification request times the client out. Missing ping answers do
        // not; they just lead to a new ping.
        const bool TimedOut =
            FIdentRequestOutstanding && IdleTime - FIdentRequestTime >= cZELNetServerIdentifyTimeOutMS;
        if (!Enabled || TimedOut) {
            if (FAssignedTCPClient || FAssignedStreamingTCPClient) {
                const QString Text = QStringLiteral("Client [") + FName + QStringLiteral("@") + FHost +
                                     (Enabled ? QStringLiteral("] timed out -> Disconnected")
                                              : QStringLiteral("] disabled -> Disconnected"));
                F->ServerLog(Text);
                F->SetStatusText(ZELNetTimeText() + QStringLiteral(": ") + Text);
                ResetAfterLostConnection(ZELNetTimeText() + QStringLiteral(": ") + Text);
                DropConnections();
            }
            SendCommandString_Flush(false);
            return;
        }
        if (!Connected()) {
            // Without a connection the flush sends nothing and clears the queue.
            SendCommandString_Flush(false);
            return;
        }
        // The progress flag belongs to the frame, not to this entry, so a request noted by
        // HandleRequestFile waits here until the transfer to another client has been set up.
        if (!StreamingDateiNameIncoming.isEmpty() && F->StreamServer()->Listen() && !F->Send_FileToClient_InProgress)
            F->Send_FileToClient(*this);
        if (FNeedsClientComputerName && FIdentified) {
            FNeedsClientComputerName = false;
            SendCommandString(QStringLiteral("^RequestClientName\u00B0"));
        } else if (Identified() && !FIdentRequestOutstanding) {
            if (FNextPingAtTime != 0 && IdleTime >= FNextPingAtTime) {
                FNextPingAtTime = 0;
                // The time of sending is kept here and also travels in the message. It stays set
                // until the answer arrives or a newer ping replaces it.
                FPingBaseTime = IdleTime;
                SendCommandString(QStringLiteral("^RequestPing=") + QString::number(IdleTime) + cZELNetEndTag);
            } else if (FPingBaseTime != 0 && IdleTime - FPingBaseTime > 5000) {
                // After more than 5 s without an answer the ping is only armed again; the next
                // pass sends it. An answer that still comes in between is accepted.
                FNextPingAtTime = IdleTime;
            }
            if (IdleTime >= ForceRequestClientFullscreenResolutionsNextTime) {
                SendCommandString(
                    QStringLiteral("^RequestFullscreenResolutions\u00B0^RequestClientPCClockSpeedrate\u00B0"));
                ForceRequestClientFullscreenResolutionsNextTime = IdleTime + 10000;
            }
            if (ForceFullscreenResolutionIndex >= 0) {
                SendCommandString(QStringLiteral("^SetFullscreenResolutionIndex=") +
                                  QString::number(ForceFullscreenResolutionIndex) + cZELNetEndTag);
                // -1 means that no change is wanted. The index is sent once and not repeated if
                // the client does not follow it.
                ForceFullscreenResolutionIndex = -1;
            }
            if (FForceBlackScreenMode) {
                FForceBlackScreenMode = false;
                SendCommandString(QStringLiteral("^SendBlackScreenMode=") + entryBoolText(FBlackScreenMode) +
                                  cZELNetSpacer + QString::number(entryBlendOutDurationMS()) + cZELNetEndTag);
            }
            if (FForcePCClockSpeedrate != 0) {
                SendCommandString(QStringLiteral("^SendClientPCClockSpeedrate=") +
                                  QString::number(FForcePCClockSpeedrate, 'g', 15) + cZELNetEndTag);
                FForcePCClockSpeedrate = 0;
            }
            if (!FIsScreenReady && FIsScreenReadyClientMessageTimeOut != 0 &&
                IdleTime >= FIsScreenReadyClientMessageTimeOut)
                FIsScreenReady = true;
            // The update planned after the identification waits for a running upload to end, then
            // becomes a request that the block below sends.
            if (FForceFilesUpdateAtTime != 0 && IdleTime >= FForceFilesUpdateAtTime && !FStream) {
                FForceFilesUpdateAtTime = 0;
                ForceClientFilesUpdateNextTime = true;
            }
            // None of the following is sent while a file transfer is being set up. The flags and
            // lists stay as they are, so the work is only postponed.
            if (!F->Send_FileToClient_InProgress) {
                if (ForceClientFilesUpdateNextTime) {
                    ForceClientFilesUpdateNextTime = false;
                    if (MediaSync) SendCommandString(QStringLiteral("^ForceClientFilesUpdate\u00B0"));
                }
                if (ForceClientReloadObjectsNextTime) {
                    ForceClientReloadObjectsNextTime = false;
                    SendCommandString(QStringLiteral("^ReloadObjects\u00B0"));
                }
                bool InPlaceSent = false;
                if (!FStringFilesToUploadOnPrimarySocketList.isEmpty() && !StringFileReceiptAwaited(IdleTime)) {
                    UploadStringFileOnPrimarySocket(FStringFilesToUploadOnPrimarySocketList.takeFirst());
                    InPlaceSent = true;
                }
                // At most one file is dealt with per pass, and none while a stream runs or a
                // requested file waits. Direct uploads come first, then files to upload, then
                // files to synchronise.
                if (!InPlaceSent && !FStream && StreamingDateiNameIncoming.isEmpty()) {
                    if (NeedsNewStreamTransferRequest) {
                        // A set mark costs one pass: it is taken down and no file is announced
                        // until the next one.
                        NeedsNewStreamTransferRequest = false;
                    } else if (!FFilesToUploadList.isEmpty()) {
                        SendCommandString(QStringLiteral("^ForceFileUpload=") + FFilesToUploadList.takeFirst() +
                                          cZELNetEndTag);
                    } else if (!FFilesToSyncWithClientList.isEmpty()) {
                        SendCommandString(QStringLiteral("^AddFileToSyncList=") +
                                          FFilesToSyncWithClientList.takeFirst() + cZELNetEndTag);
                        // The last file has just been queued, so the project name that
                        // SendProjectName held back can follow it. The list is empty now, so the
                        // call does not hold it back again.
                        if (FFilesToSyncWithClientList.isEmpty() && FProjectNameAfterSync) {
                            FProjectNameAfterSync = false;
                            SendProjectName();
                        }
                    }
                }
                SendMultiheadConfiguration(IdleTime);
                if (FNeedsToSendDevicesONOFFStatusString) {
                    FNeedsToSendDevicesONOFFStatusString = false;
                    SendCommandString(GetZEL_LANConnectionManager()->BuildSendDevicesONOFFStatusString());
                }
            }
        }
        // The identification is asked again while the client stays, so that
        // it keeps confirming the server (and the password).
        if (IdleTime >= FNextIdentRequestTime) RequestIdentification(IdleTime);
        // A stalled upload goes on when the connection can take more.
        if (FStream && FClient_ReadyForDataStreaming) F->PumpUpload(FAssignedStreamingTCPClient);
    } catch (const std::exception& E) {
        F->ServerLog(QStringLiteral("TZELLANServerClientsListItem.IdleAction exception: ") +
                     QString::fromUtf8(E.what()));
    }
    // Stands outside the try block, so commands queued before an exception still go out.
    SendCommandString_Flush(false);
}

// ---------------------------------------------------------------------------
// List
// ---------------------------------------------------------------------------

TZELLANServerClientsList::~TZELLANServerClientsList() {
    std::lock_guard<std::recursive_mutex> L(FLock);
    FClients.clear();
}

int TZELLANServerClientsList::ClientsCount() const {
    std::lock_guard<std::recursive_mutex> L(FLock);
    return int(FClients.size());
}

// The list keeps ownership. Sorting moves only the owning pointers, so the result stays valid
// then, but not once Delete or RemoveUnclaimed takes the entry away. An index outside the list
// gives null.
TZELLANServerClientsListItem* TZELLANServerClientsList::Item(int Index) const {
    std::lock_guard<std::recursive_mutex> L(FLock);
    return Index >= 0 && Index < int(FClients.size()) ? FClients[size_t(Index)].get() : nullptr;
}

void TZELLANServerClientsList::Resort() {
    std::lock_guard<std::recursive_mutex> L(FLock);
    // The stable sort keeps several entries of one host in their order. Entries without a host
    // come first. Indexes may mean other entries afterwards.
    std::stable_sort(FClients.begin(), FClients.end(), [](const auto& A, const auto& B) {
        return A->Host().compare(B->Host(), Qt::CaseInsensitive) < 0;
    });
}

// Finds the entry for a connection or makes one: first an entry of the same host that lacks this
// kind of connection, then a blank one without host and name, then a new one. A client's command
// and stream connections meet in one entry this way.
TZELLANServerClientsListItem* TZELLANServerClientsList::UpdateOrAddClient(TSimpleTCPClient* Socket,
                                                                          bool UseStreamingServer,
                                                                          uint32_t UpdateStatusCounter) {
    std::lock_guard<std::recursive_mutex> L(FLock);
    // A missing or closed socket gives an empty host. The search by host is then skipped, and
    // SetHost below ignores the empty text.
    const QString Host = Socket && Socket->Connected() ? Socket->Host().toUpper() : QString();
    TZELLANServerClientsListItem* E = nullptr;
    bool FoundByHost = false;
    if (!Host.isEmpty())
        for (auto& C : FClients)
            // Another instance on the same host has an entry of its own.
            if (C->Host().compare(Host, Qt::CaseInsensitive) == 0 &&
                !(UseStreamingServer ? C->StreamingSocketConnected() : C->Connected())) {
                E = C.get();
                FoundByHost = true;
                break;
            }
    if (!E)
        for (auto& C : FClients)
            if (C->Host().isEmpty() && C->Name().isEmpty() &&
                !(UseStreamingServer ? C->StreamSocket() : C->MainSocket())) {
                E = C.get();
                break;
            }
    if (!E) {
        FClients.push_back(std::make_unique<TZELLANServerClientsListItem>(this));
        E = FClients.back().get();
        // Remembers whether the entry came from a connection or was added without one.
        E->FCreatedForConnection = Socket != nullptr;
        // A new entry starts from the server's own black screen.
        if (FParent) E->FBlackScreenMode = FParent->OwnBlackScreen();
    }
    if (Socket) {
        if (UseStreamingServer) {
            E->SetStreamSocket(Socket);
        } else {
            E->SetMainSocket(Socket);
            if (!FoundByHost) E->FNextPingAtTime = GlobalGetTickCount();
        }
        // SetMainSocket has already set the host, but SetStreamSocket stores only the pointer.
        // Without this a new entry made for a stream connection would have no host, and the
        // client's command connection would not find it.
        E->SetHost(Host);
    }
    E->UpdateStatusCounter = UpdateStatusCounter;
    Resort();
    return E;
}

bool TZELLANServerClientsList::Delete(int Index) {
    std::lock_guard<std::recursive_mutex> L(FLock);
    if (Index < 0 || Index >= int(FClients.size())) return false;
    TZELLANServerClientsListItem* E = FClients[size_t(Index)].get();
    // An entry that still holds either connection is kept; the caller has to have both dropped and
    // detached first.
    if (E->MainSocket() || E->StreamSocket()) return false;
    FClients.erase(FClients.begin() + Index);
    return true;
}

bool TZELLANServerClientsList::RemoveUnclaimed() {
    std::lock_guard<std::recursive_mutex> L(FLock);
    const size_t Before = FClients.size();
    // Both sockets must be gone as well, as in Delete. Pointers to the removed entries are invalid
    // from here on.
    std::erase_if(FClients, [](const auto& E) { return E->Unclaimed() && !E->MainSocket() && !E->StreamSocket(); });
    if (FClients.size() == Before) return false;
    // Called once for all removed entries together and while the list is still locked. The
    // recursive mutex lets the callback use the list on the same thread.
    if (OnEntriesRemoved) OnEntriesRemoved();
    return true;
}
