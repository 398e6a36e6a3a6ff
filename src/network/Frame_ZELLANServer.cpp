/*
 * Keeps two TCP servers on neighbouring ports, one for text commands and one for file transfer,
 * and matches their connections to the entries of a client list. Socket callbacks tie a connection
 * to an entry, hand its bytes to that entry and untie it when the connection goes. IdleAction is
 * the motor: it initializes on its first pass, reopens a lost listener, lets the entries work and
 * then carries out the updates that the Force methods only flag. Broadcasts reach entries that are
 * enabled and identified, and the counters from RecountClients let most of them leave early. A
 * requested file passes ServableFile, is announced by Send_FileToClient on the command connection
 * and is then sent block by block by PumpUpload on the other.
 */
#include "network/Frame_ZELLANServer.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "network/SimpleTCPSockets.h"
#include "network/ZELNetLinkPassword.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QScopeGuard>
#include <QTime>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <set>

TFrame_ZELLANServer* Frame_ZELLANServer1 = nullptr;

namespace {

// Source name that ServerLog passes with its lines, so that they can be told from other hint
// texts.
const QString cServerLogSource = QStringLiteral("ZEL-NET Server");

QString serverClientAddressText(const TSimpleTCPClient* C) {
    // A null client gives an empty text, so callers may build log lines without a test of their
    // own.
    return C ? C->Host() + QLatin1Char(':') + QString::number(C->Port()) : QString();
}

// The folder as its canonical path with a trailing "/", empty when missing.
QString serverCanonicalFolder(const QString& Folder) {
    // canonicalFilePath resolves links and gives an empty text for a path that does not exist.
    // ServableFile compares two such results, so one folder reached by two spellings still
    // compares equal.
    const QString C = QFileInfo(Folder).canonicalFilePath();
    return C.isEmpty() ? QString() : C + QLatin1Char('/');
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and settings
// ---------------------------------------------------------------------------

TFrame_ZELLANServer::TFrame_ZELLANServer()
    : ZELLAN_TCPServer(std::make_unique<TSimpleTCPServer>()),
      ZELLAN_TCPServer_StreamTransfer(std::make_unique<TSimpleTCPServer>()),
      FDefinedClients(std::make_unique<TZELLANServerClientsList>(this)),
      FPrivateClient(std::make_unique<TZELLANServerClientsListItem>(nullptr)) {
    ZELLAN_TCPServer->SetAllowChangeHostAndPortOnConnection(true);
    ZELLAN_TCPServer->SetMaxReadPerEvent(cZELNetServerMaxReadPerEvent);
    ZELLAN_TCPServer_StreamTransfer->SetAllowChangeHostAndPortOnConnection(true);
    // The file-transfer port is the command port plus one, here and in SetPortText. The two have
    // to change together.
    ZELLAN_TCPServer->SetPort(FPort);
    ZELLAN_TCPServer_StreamTransfer->SetPort(quint16(FPort + 1));
    ZELLAN_TCPServer_StreamTransfer->SetSendBufferSize(FBuffersize_DataUploads);
    ZELLAN_TCPServer_StreamTransfer->SetTCPNoDelay(true);
    // The handlers capture this, so the destructor has to detach them before the servers go.
    ConnectSocketEvents();
    ConnectCaptureSocketEvents();  // capture inputs
}

// Teardown order matters. The event handlers go first, so that closing the sockets below calls
// nothing in a half-destroyed object. OnDestroy stays until the entries are gone. A call to it
// during the reset does no harm, because unique_ptr::reset stores null before it deletes and
// OnConnectionDestroyed returns on a null list.
TFrame_ZELLANServer::~TFrame_ZELLANServer() {
    // Cleared only when it points here, so that destroying a second instance leaves the registered
    // one in place.
    if (Frame_ZELLANServer1 == this) Frame_ZELLANServer1 = nullptr;
    StopCaptureListening();  // capture inputs
    for (TSimpleTCPServer* S : {ZELLAN_TCPServer.get(), ZELLAN_TCPServer_StreamTransfer.get()}) {
        S->OnAccept = nullptr;
        S->OnClientConnected = nullptr;
        S->OnClientDisconnected = nullptr;
        S->OnClientRead = nullptr;
        S->OnWrite = nullptr;
        S->OnError = nullptr;
    }
    // The entries let go of their connections before the servers free them.
    FDefinedClients.reset();
    ZELLAN_TCPServer->OnDestroy = nullptr;
    ZELLAN_TCPServer_StreamTransfer->OnDestroy = nullptr;
    ZELLAN_TCPServer_StreamTransfer->SetListen(false);
    ZELLAN_TCPServer->SetListen(false);
}

void TFrame_ZELLANServer::ServerLog(const QString& Text) const {
    GlobalApplicationHintText(Text, true, cServerLogSource);
}

// The peer's name is the key under which FPeerLog keeps its account, in upper case so that
// spellings of one host share it. An empty result means that this line is not to be logged.
void TFrame_ZELLANServer::PeerLog(const QString& Peer, const QString& Text) {
    const QString Line = FPeerLog.Line(Peer.toUpper(), Text);
    if (!Line.isEmpty()) ServerLog(Line);
}

void TFrame_ZELLANServer::SetStatusText(const QString& Text) { FStatusText = Text; }

// Runs once; later calls return at the flag. SetEnabled has to stay last, since it may open the
// sockets at once: port, address, password, capture settings and the stored entries must be in
// place before the first client connects. A stored port or address that is refused leaves the
// value in force.
void TFrame_ZELLANServer::Initialize() {
    if (FInitialized) return;
    FInitialized = true;
    SetPortText(GlobalIni_ReadString(cZELLANServerSection, QStringLiteral("Port"), QString::number(FPort)));
    SetListenAddress(GlobalIni_ReadString(cZELLANServerSection, QStringLiteral("ListenAddress"), QString()));
    FLinkPassword = ZELNetReadLinkPassword(cZELLANServerSection);
    SetBuffersize_DataUploads(
        GlobalIni_ReadInteger(cZELLANServerSection, QStringLiteral("Buffersize_DataUploads"), FBuffersize_DataUploads));
    NetEditingEnabled = GlobalIni_ReadBool(cZELLANServerSection, QStringLiteral("NetEditing"), false);
    LoadCaptureSettings();  // capture inputs
    LoadClientEntries();
    SetEnabled(GlobalIni_ReadBool(cZELLANServerSection, QStringLiteral("Enabled"), false));
}

namespace {
QString serverClientSection(int Index) { return QStringLiteral("ZEL_LAN_SERVER_Client_%1").arg(Index); }

// Counterpart of serverReadHeads: heads 0 and 3 become "0,3". An entry without heads gives an
// empty text, which reads back as a count of zero.
QString serverHeadsText(TZELLANServerClientsListItem& E) {
    QStringList Heads;
    for (int i = 0; i < E.GetHeadsCount(); ++i) Heads << QString::number(E.GetHeadsNr(i));
    return Heads.join(QLatin1Char(','));
}

// "0,3": client head 0 shows local head 0, head 1 local head 3. Fields that
// are no numbers leave the table as it is.
void serverReadHeads(TZELLANServerClientsListItem& E, const QString& Text) {
    // Empty parts are skipped, so "0,,3" gives the same two heads as "0,3", and an empty text sets
    // the count to zero.
    const QStringList Parts = Text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::vector<int> Heads;
    for (const QString& P : Parts) {
        bool ok = false;
        const int V = P.trimmed().toInt(&ok);
        // Leaves before the entry was touched, because the values are gathered in a list first.
        // "0,x,3" therefore changes nothing instead of setting half a table.
        if (!ok || V < 0 || V > 999) return;
        Heads.push_back(V);
    }
    E.SetHeadsCount(int(Heads.size()));
    // Bounded by the parsed list and by the count the entry reports after SetHeadsCount, so no
    // index goes past either of them.
    for (size_t i = 0; i < Heads.size() && int(i) < E.GetHeadsCount(); ++i) E.SetHeadsNr(int(i), Heads[i]);
}

// Reads the keys that serverWriteEntry writes; a new setting needs a line in both, with the same
// key. The last argument of a read is the value for a key that is missing, so it decides how an
// entry stored without that key behaves.
void serverReadEntry(TZELLANServerClientsListItem& E, const QString& Section) {
    E.SetHost(GlobalIni_ReadString(Section, QStringLiteral("Host"), QString()));
    E.SetName(GlobalIni_ReadString(Section, QStringLiteral("Name"), QString()));
    E.Enabled = GlobalIni_ReadBool(Section, QStringLiteral("Enabled"), true);
    E.MediaSync = GlobalIni_ReadBool(Section, QStringLiteral("MediaSync"), true);
    E.SameProjectAsServer = GlobalIni_ReadBool(Section, QStringLiteral("SameProjectAsServer"), true);
    E.ZELNetEditing = GlobalIni_ReadBool(Section, QStringLiteral("ZELNetEditing"), true);
    E.Fullscreen = GlobalIni_ReadBool(Section, QStringLiteral("Fullscreen"), false);
    E.InfoMode = GlobalIni_ReadBool(Section, QStringLiteral("InfoMode"), false);
    E.StretchToExtentsMode = GlobalIni_ReadBool(Section, QStringLiteral("StretchToExtentsMode"), false);
    E.SyncToPCClockMode = GlobalIni_ReadBool(Section, QStringLiteral("SyncToPCClockMode"), true);
    // Keeps a hand-edited or damaged value in range: 7 becomes 3 and -1 becomes 0.
    E.SyncMode_NETClient = std::clamp(GlobalIni_ReadInteger(Section, QStringLiteral("SyncMode_NETClient"), 0), 0, 3);
    E.DelayMS = GlobalIni_ReadInteger(Section, QStringLiteral("DelayMS"), 0);
    E.SetPCClockSpeed(GlobalIni_ReadFloat(Section, QStringLiteral("PCClockSpeed"), 1.0));
    serverReadHeads(E, GlobalIni_ReadString(Section, QStringLiteral("Heads"), QString()));
}

void serverWriteEntry(TZELLANServerClientsListItem& E, const QString& Section) {
    GlobalIni_WriteString(Section, QStringLiteral("Host"), E.Host());
    GlobalIni_WriteString(Section, QStringLiteral("Name"), E.Name());
    GlobalIni_WriteBool(Section, QStringLiteral("Enabled"), E.Enabled);
    GlobalIni_WriteBool(Section, QStringLiteral("MediaSync"), E.MediaSync);
    GlobalIni_WriteBool(Section, QStringLiteral("SameProjectAsServer"), E.SameProjectAsServer);
    GlobalIni_WriteBool(Section, QStringLiteral("ZELNetEditing"), E.ZELNetEditing);
    GlobalIni_WriteBool(Section, QStringLiteral("Fullscreen"), E.Fullscreen);
    GlobalIni_WriteBool(Section, QStringLiteral("InfoMode"), E.InfoMode);
    GlobalIni_WriteBool(Section, QStringLiteral("StretchToExtentsMode"), E.StretchToExtentsMode);
    GlobalIni_WriteBool(Section, QStringLiteral("SyncToPCClockMode"), E.SyncToPCClockMode);
    GlobalIni_WriteInteger(Section, QStringLiteral("SyncMode_NETClient"), E.SyncMode_NETClient);
    GlobalIni_WriteInteger(Section, QStringLiteral("DelayMS"), E.DelayMS);
    GlobalIni_WriteFloat(Section, QStringLiteral("PCClockSpeed"), E.PCClockSpeed());
    GlobalIni_WriteString(Section, QStringLiteral("Heads"), serverHeadsText(E));
}
}  // namespace

// The defined clients (and the local screen's heads) stay from one run to the
// next.
void TFrame_ZELLANServer::LoadClientEntries() {
    // The clamp bounds the loop whatever the ini holds: -3 gives no entries, 5000 gives 1000.
    const int Count =
        std::clamp(GlobalIni_ReadInteger(cZELLANServerSection, QStringLiteral("ClientsCount"), 0), 0, 1000);
    for (int i = 0; i < Count; ++i) {
        // The null client makes an entry without a connection. FindOrAssignClientsListItem ties
        // one to it later, when a connection comes from its host.
        TZELLANServerClientsListItem* E = FDefinedClients->UpdateOrAddClient(nullptr, false, UpdateStatusCounter);
        if (E) serverReadEntry(*E, serverClientSection(i));
    }
    // Sorted only now, because host and name were filled in after each entry was added.
    FDefinedClients->Resort();
    // FPrivateClient stands for the local screen and is no member of the client list. Its table of
    // heads is stored under the server's own section and is what LocalScreenHeads reads.
    serverReadHeads(*FPrivateClient,
                    GlobalIni_ReadString(cZELLANServerSection, QStringLiteral("LocalScreenHeads"), {}));
    MultiheadPreview = GlobalIni_ReadBool(cZELLANServerSection, QStringLiteral("LocalScreen_Multihead"), false);
    MultiheadPreviewALLHeads = GlobalIni_ReadBool(cZELLANServerSection, QStringLiteral("LocalScreen_AllHeads"), false);
    SimulateMultiheadInWindowedMode =
        GlobalIni_ReadBool(cZELLANServerSection, QStringLiteral("LocalScreen_Simulate"), false);
    LocalScreen_PreviewMode =
        GlobalIni_ReadBool(cZELLANServerSection, QStringLiteral("LocalScreen_PreviewMode"), false);
    // A stored "Multihead:" takes the local screen at start.
    if (MultiheadPreview) NeedsUpdateLocalMultiheadConfiguration = true;
}

// Unclaimed entries are left out and the others are numbered without gaps: of three entries with
// the middle one unclaimed, sections 0 and 1 are written and ClientsCount is 2. Sections left over
// from a longer list are not removed here, but LoadClientEntries stops at ClientsCount and does
// not read them.
void TFrame_ZELLANServer::SaveClientEntries() {
    int Count = 0;
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (!E->Unclaimed()) serverWriteEntry(*E, serverClientSection(Count++));
    GlobalIni_WriteInteger(cZELLANServerSection, QStringLiteral("ClientsCount"), Count);
    GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("LocalScreenHeads"), serverHeadsText(*FPrivateClient));
    GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("LocalScreen_Multihead"), MultiheadPreview);
    GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("LocalScreen_AllHeads"), MultiheadPreviewALLHeads);
    GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("LocalScreen_Simulate"), SimulateMultiheadInWindowedMode);
    GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("LocalScreen_PreviewMode"), LocalScreen_PreviewMode);
}

// Runs once. The flag is set first and stays set, so StartListening and IdleAction do nothing from
// here on and the sockets closed below are not opened again.
void TFrame_ZELLANServer::DeInitialize() {
    if (FIsDEInitialized) return;
    FIsDEInitialized = true;
    // Without a finished Initialize the members still hold their start values, and writing them
    // would replace the stored settings.
    if (FInitialized) {
        // FEnabled is the user's wish and not the state of the socket, so a server that could not
        // listen is still stored as enabled.
        GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("Enabled"), FEnabled);
        GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("Port"), QString::number(FPort));
        GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("ListenAddress"), FListenAddress);
        GlobalIni_WriteInteger(cZELLANServerSection, QStringLiteral("Buffersize_DataUploads"), FBuffersize_DataUploads);
        GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("NetEditing"), NetEditingEnabled);
        SaveCaptureSettings();  // capture inputs
        SaveClientEntries();
    }
    StopListening();
    CallIfSet(RendererServices().SetLocalScreenPreviewMode, false);
}

bool TFrame_ZELLANServer::Listening() const { return ZELLAN_TCPServer->Listen(); }

// Switching off returns true; switching on returns whether both sockets listen. FEnabled stays
// true after a failed start, which is what makes IdleAction try again.
bool TFrame_ZELLANServer::SetEnabled(bool Value) {
    FEnabled = Value;
    if (!Value) {
        if (Listening()) ServerLog(QStringLiteral("Server disabled: not listening"));
        StopListening();
        SetStatusText(ZELNetTimeText() + QStringLiteral(": Server disabled"));
        return true;
    }
    return StartListening();
}

// Leaves either both servers listening or neither. The file-transfer server is opened only once
// the command server listens, and if one of them fails, StopListening closes the other too.
bool TFrame_ZELLANServer::StartListening() {
    if (!FEnabled || FIsDEInitialized) return false;
    if (Listening() && ZELLAN_TCPServer_StreamTransfer->Listen()) return true;
    // The bind address has to be set before SetListen, which opens the socket with it.
    for (TSimpleTCPServer* S : {ZELLAN_TCPServer.get(), ZELLAN_TCPServer_StreamTransfer.get()})
        S->SetBindIP(FListenAddress);
    ZELLAN_TCPServer->SetListen(true);
    if (ZELLAN_TCPServer->Listen()) ZELLAN_TCPServer_StreamTransfer->SetListen(true);
    const QString Where = (FListenAddress.isEmpty() ? QStringLiteral("all addresses") : FListenAddress) +
                          QStringLiteral(", port ") + QString::number(FPort) + QStringLiteral(" and ") +
                          QString::number(FPort + 1);
    if (!ZELLAN_TCPServer->Listen() || !ZELLAN_TCPServer_StreamTransfer->Listen()) {
        // The reason is taken before StopListening closes the sockets, and from the server that
        // failed: from the file-transfer server only when the command server does listen.
        const QString Reason = !ZELLAN_TCPServer->Listen() ? ZELLAN_TCPServer->LastErrorMsg()
                                                           : ZELLAN_TCPServer_StreamTransfer->LastErrorMsg();
        StopListening();
        // IdleAction waits for this time before it tries again. SetEnabled, SetPortText and
        // SetListenAddress call StartListening directly and do not wait.
        NextAllowedEnableListenTime = GlobalGetTickCount() + 5000;
        ServerLog(QStringLiteral("Server can not listen on ") + Where + QStringLiteral(": ") + Reason);
        SetStatusText(ZELNetTimeText() + QStringLiteral(": Can not listen on ") + Where);
        return false;
    }
    ServerLog(QStringLiteral("Server listening on ") + Where +
              (HasLinkPassword() ? QStringLiteral(" (link password set)")
                                 : QStringLiteral(" (no link password: open to the LAN)")));
    SetStatusText(ZELNetTimeText() + QStringLiteral(": Listening on ") + Where);
    StartCaptureListening();  // capture inputs (when enabled)
    return true;
}

// Leaves FEnabled alone. On an enabled server IdleAction therefore opens the sockets again once
// NextAllowedEnableListenTime has passed; to keep them closed, use SetEnabled(false). The recount
// at the end brings the counters in line with the entries that lost their connection.
void TFrame_ZELLANServer::StopListening() {
    StopCaptureListening();  // capture inputs
    ZELLAN_TCPServer_StreamTransfer->SetListen(false);
    ZELLAN_TCPServer->SetListen(false);
    RecountClients();
}

// Returns false only for text that is no usable port, and then nothing changes. A true result says
// that the port was taken, not that the server could listen on it.
bool TFrame_ZELLANServer::SetPortText(const QString& Value) {
    bool ok = false;
    const int P = Value.trimmed().toInt(&ok);
    // 65535 is refused because the file-transfer server needs the next port, and 65536 would wrap
    // to 0 in quint16. With 65534 the pair is 65534 and 65535.
    if (!ok || P <= 0 || P >= 65535) {
        const QString Msg = QStringLiteral("Port \"") + Value.trimmed() +
                            QStringLiteral("\" is no port number (1 to 65534): port stays ") + QString::number(FPort);
        ServerLog(Msg);
        SetStatusText(ZELNetTimeText() + QStringLiteral(": ") + Msg);
        return false;
    }
    // The same port again must not restart the server and disturb its connections.
    if (quint16(P) == FPort) return true;
    FPort = quint16(P);
    // Remembered before the sockets close, so that a server that was not listening is not started
    // by a change of port.
    const bool Was = Listening();
    if (Was) StopListening();
    ZELLAN_TCPServer->SetPort(FPort);
    ZELLAN_TCPServer_StreamTransfer->SetPort(quint16(FPort + 1));
    if (Was) StartListening();
    return true;
}

// Tells whether a client's host is the address this server is bound to. With no listen address
// there is nothing to compare with. A loopback address is left out, because a server bound to it
// is reached from its own machine and would otherwise take such clients for itself.
bool TFrame_ZELLANServer::IsOwnHost(const QString& Host) const {
    return !FListenAddress.isEmpty() && !QHostAddress(FListenAddress).isLoopback() &&
           Host.compare(FListenAddress, Qt::CaseInsensitive) == 0;
}

// An empty text is valid and means all addresses. Otherwise only IPv4 text is taken. The trimmed
// text is kept as it was entered, and IsOwnHost compares hosts with that text.
bool TFrame_ZELLANServer::SetListenAddress(const QString& Value) {
    const QString A = Value.trimmed();
    if (!A.isEmpty()) {
        QHostAddress H;
        if (!H.setAddress(A) || H.protocol() != QAbstractSocket::IPv4Protocol) {
            const QString Msg = QStringLiteral("Listen address \"") + A + QStringLiteral("\" is no IPv4 address");
            ServerLog(Msg);
            SetStatusText(ZELNetTimeText() + QStringLiteral(": ") + Msg);
            return false;
        }
    }
    // An unchanged address returns here, before the restart below could close standing
    // connections.
    if (A == FListenAddress) return true;
    FListenAddress = A;
    if (Listening()) {
        StopListening();
        StartListening();
    }
    return true;
}

// The password is written to storage first. When that fails the one in memory stays in force, so
// the running server and the stored setting do not drift apart.
bool TFrame_ZELLANServer::SetLinkPassword(const QByteArray& Value) {
    QString Error;
    if (!ZELNetWriteLinkPassword(cZELLANServerSection, Value, &Error)) {
        ServerLog(QStringLiteral("Link password not stored: ") + Error);
        SetStatusText(ZELNetTimeText() + QStringLiteral(": Link password not stored: ") + Error);
        return false;
    }
    FLinkPassword = Value;
    // Clients identified under the old rule identify again.
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i) {
        // The connection itself stays open, but an entry that is not identified is no recipient of
        // broadcasts until it has answered again. Time 0 makes the next request due at once, and
        // clearing the outstanding mark keeps an old request from standing in its way.
        E->FIdentified = false;
        E->FNextIdentRequestTime = 0;
        E->FIdentRequestOutstanding = false;
    }
    ServerLog(Value.isEmpty() ? QStringLiteral("Link password removed: the server is open to the LAN")
                              : QStringLiteral("Link password set"));
    return true;
}

// At least 1024 bytes. The value is also the block size of PumpUpload, which follows a change at
// once, while the socket's own send buffer is set only when the file-transfer server is not
// listening.
void TFrame_ZELLANServer::SetBuffersize_DataUploads(int Value) {
    FBuffersize_DataUploads = std::max(Value, 1024);
    if (!ZELLAN_TCPServer_StreamTransfer->Listen())
        ZELLAN_TCPServer_StreamTransfer->SetSendBufferSize(FBuffersize_DataUploads);
}

// Counts afresh instead of adding and subtracting in the events, so a missed or doubled event can
// not leave the numbers wrong for long: IdleAction calls it each pass. The broadcasts test these
// counters before they build a message.
void TFrame_ZELLANServer::RecountClients() {
    int Connected = 0, Identified = 0;
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i) {
        if (E->Connected()) ++Connected;
        if (E->Identified()) ++Identified;
    }
    FClientsConnected = Connected;
    FClientsIdentified = Identified;
}

// ---------------------------------------------------------------------------
// Socket events
// ---------------------------------------------------------------------------

void TFrame_ZELLANServer::ConnectSocketEvents() {
    // Handlers of the command server. Each leaves out the sender and passes on the connection,
    // which is the key by which the entries are found.
    TSimpleTCPServer& C = *ZELLAN_TCPServer;
    C.OnAccept = [this](TCustomSimpleSocket*, TSimpleTCPClient* Client, bool& Accept) { OnAccept(Client, Accept); };
    C.OnClientConnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* Client) { OnClientConnected(Client); };
    C.OnClientDisconnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* Client) { OnClientDisconnected(Client); };
    C.OnClientRead = [this](TCustomSimpleSocket*, TSimpleTCPClient* Client, QIODevice& Stream) {
        OnClientRead(Client, Stream.readAll());
    };
    C.OnDestroy = [this](TCustomSimpleSocket*, TSimpleTCPClient* Client) { OnConnectionDestroyed(Client); };
    C.OnError = [this](TCustomSimpleSocket* Sender, TSocketHandle, int Code, const QString& Msg) {
        // WSAEWOULDBLOCK only says that a non-blocking socket has to wait, so it is no error worth
        // a line.
        if (ApplicationFormClosed.load() || Code == WSAEWOULDBLOCK_CODE) return;
        if (Sender == ZELLAN_TCPServer.get()) {
            ServerLog(QStringLiteral(" Server socket ERROR (-> Reset, disconnecting for 5s): ") + Msg);
            // An error of the listening server itself puts off the next attempt of IdleAction by 5
            // s. Errors of single connections, below, are only logged.
            NextAllowedEnableListenTime = GlobalGetTickCount() + 5000;
            return;
        }
        ServerLog(QStringLiteral(" Client socket[") + (Sender ? Sender->Host() : QString()) +
                  QStringLiteral("] ERROR: ") + Msg);
    };
    // Handlers of the file-transfer server. They differ from those above in that a connection is
    // accepted only for a host with a standing command connection, and that the write event drives
    // the upload.
    TSimpleTCPServer& S = *ZELLAN_TCPServer_StreamTransfer;
    S.OnAccept = [this](TCustomSimpleSocket*, TSimpleTCPClient* Client, bool& Accept) {
        // A file-transfer connection belongs to a client whose command
        // connection stands.
        Accept = FEnabled && !ApplicationIsShuttingDown.load() && Client;
        if (!Accept) return;
        for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
            if (E->Connected() && E->Host().compare(Client->Host(), Qt::CaseInsensitive) == 0) return;
        Accept = false;
        PeerLog(Client->Host(), QStringLiteral("Streaming client refused: no command connection from [") +
                                    serverClientAddressText(Client) + QStringLiteral("]"));
    };
    S.OnClientConnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* Client) { OnStreamClientConnected(Client); };
    S.OnClientDisconnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* Client) {
        OnStreamClientDisconnected(Client);
    };
    // The client confirms what it received; nothing else comes this way.
    S.OnClientRead = [](TCustomSimpleSocket*, TSimpleTCPClient*, QIODevice& Stream) { Stream.readAll(); };
    // PumpUpload only compares this pointer with the entries' file-transfer connections and leaves
    // when none matches, before it calls anything on it.
    S.OnWrite = [this](TCustomSimpleSocket* Sender) { PumpUpload(static_cast<TSimpleTCPClient*>(Sender)); };
    S.OnDestroy = [this](TCustomSimpleSocket*, TSimpleTCPClient* Client) { OnConnectionDestroyed(Client); };
    S.OnError = [this](TCustomSimpleSocket* Sender, TSocketHandle, int Code, const QString& Msg) {
        if (ApplicationFormClosed.load() || Code == WSAEWOULDBLOCK_CODE) return;
        ServerLog(QStringLiteral(" Streaming socket[") + (Sender ? Sender->Host() : QString()) +
                  QStringLiteral("] ERROR: ") + Msg);
    };
}

// Returns the reason for a refusal, or an empty text when the connection may stay. The limit per
// address is tested first, so a peer that exceeds both is told about its own.
QString TFrame_ZELLANServer::ConnectionCapRefusal(const TSimpleTCPServer& Server, const TSimpleTCPClient& Client) {
    int FromPeer = 0, All = 0;
    for (const TSimpleTCPClient* C : Server.Connections()) {
        // The new connection may already be in the server's list and must not count against
        // itself. Closed ones that still wait for removal do not count either.
        if (C == &Client || !C->Connected()) continue;
        ++All;
        if (C->Host().compare(Client.Host(), Qt::CaseInsensitive) == 0) ++FromPeer;
    }
    // The count is of the others, hence ">=": with a limit of 4, three others let the new
    // connection in and four refuse it.
    if (FromPeer >= cZELNetServerMaxConnectionsPerPeer)
        return QString::number(FromPeer) + QStringLiteral(" connections of this address (at most ") +
               QString::number(cZELNetServerMaxConnectionsPerPeer) + QStringLiteral(")");
    if (All >= cZELNetServerMaxConnections)
        return QString::number(All) + QStringLiteral(" connections (at most ") +
               QString::number(cZELNetServerMaxConnections) + QStringLiteral(")");
    return {};
}

// Decides by clearing Accept; on the other paths it stays as the caller passed it. The cheap tests
// that need no entry come first, because FindOrAssignClientsListItem may add an entry to the list,
// which a refused connection should not bring about.
void TFrame_ZELLANServer::OnAccept(TSimpleTCPClient* Client, bool& Accept) {
    if (!Client) {
        Accept = false;
        ServerLog(QStringLiteral("Client connection refused: no client [nil]"));
        return;
    }
    const QString Address = serverClientAddressText(Client);
    if (ApplicationIsShuttingDown.load() || !FEnabled) {
        Accept = false;
        ServerLog(QStringLiteral("Client connection refused: ") +
                  (FEnabled ? QStringLiteral("Shutdown  [") : QStringLiteral("Server disabled  [")) + Address + "]");
        return;
    }
    for (TSimpleTCPClient* Old : ZELLAN_TCPServer->Connections()) {
        // Host and port both match only when the peer comes again from the end point that an older
        // connection still holds here. Another port of the same host is an ordinary further
        // connection and is left alone.
        if (Old == Client || !Old->Connected() || Old->Port() != Client->Port() ||
            Old->Host().compare(Client->Host(), Qt::CaseInsensitive) != 0)
            continue;
        ServerLog(QStringLiteral("Client connection already/still in use [") + Address +
                  QStringLiteral("] -> Closing old (broken) connection..."));
        ZELLAN_TCPServer->DropConnectionLater(Old);
        return;
    }
    // Caps per peer and overall, and a peer waiting after wrong passwords.
    QString Refusal = ConnectionCapRefusal(*ZELLAN_TCPServer, *Client);
    // Asked only when no cap has refused already. The host is put in upper case so that each
    // spelling of it leads to the same record of wrong passwords.
    const int64_t Wait = Refusal.isEmpty() ? FGuesses.WaitLeft(Client->Host().toUpper(), GlobalGetTickCount()) : 0;
    // Rounds up to whole seconds, so the text does not promise a try too early or say 0 s: 1 ms
    // gives 1, 1000 ms gives 1 and 4200 ms gives 5.
    if (Wait > 0)
        Refusal = QStringLiteral("wrong link passwords, next try in ") + QString::number((Wait + 999) / 1000) +
                  QStringLiteral(" s");
    if (!Refusal.isEmpty()) {
        Accept = false;
        // Refusals have a share of the peer's lines of their own.
        PeerLog(Client->Host() + QStringLiteral(" (refused connections)"),
                QStringLiteral("Client connection refused [") + Address + QStringLiteral("]: ") + Refusal);
        return;
    }
    // A null result passes: it also comes when the connection does not yet count as connected, and
    // OnClientConnected then looks for the entry again. An entry found here is found again there
    // by its connection.
    TZELLANServerClientsListItem* E = FindOrAssignClientsListItem(Client, false);
    if (E && !E->Enabled) {
        Accept = false;
        ServerLog(QStringLiteral("Client connection refused: Client DISABLED [") + Address + "]");
        return;
    }
    PeerLog(Client->Host(), QStringLiteral("Client connection established [") + Address + "]");
}

// Puts the entry at the start of a session: computer name, ping and screen resolutions are due
// again and the clock measurement starts over. Flushing right after the request for identification
// sends it now, and until the client has answered, serverIsRecipient keeps broadcasts from it.
void TFrame_ZELLANServer::OnClientConnected(TSimpleTCPClient* Client) {
    if (ApplicationFormClosed.load() || !Client) return;
    const QString Text = QStringLiteral("Client connected [") + serverClientAddressText(Client) + "]";
    PeerLog(Client->Host(), Text);
    SetStatusText(ZELNetTimeText() + QStringLiteral(": ") + Text);
    if (TZELLANServerClientsListItem* E = FindOrAssignClientsListItem(Client, false)) {
        E->FNeedsClientComputerName = true;
        E->FNextPingAtTime = GlobalGetTickCount();
        E->ForceRequestClientFullscreenResolutionsNextTime = 0;
        E->PCClockSpeedrateMeasurement_Reset();
        E->RequestIdentification(GlobalGetTickCount());
        E->SendCommandString_Flush(false);
    }
    RecountClients();
}

// The line is logged even while the application closes, but the entries are then left alone;
// OnConnectionDestroyed unties them when the connection is freed.
void TFrame_ZELLANServer::OnClientDisconnected(TSimpleTCPClient* Client) {
    if (!Client) return;
    const QString Text = QStringLiteral("Client disconnected [") + serverClientAddressText(Client) + "]";
    PeerLog(Client->Host(), Text);
    if (ApplicationFormClosed.load()) return;
    SetStatusText(ZELNetTimeText() + QStringLiteral(": ") + Text);
    for (int i = FDefinedClients->ClientsCount() - 1; i >= 0; --i) {
        TZELLANServerClientsListItem* E = FDefinedClients->Item(i);
        if (E && E->FAssignedTCPClient == Client) {
            // The entry lets go of the connection before ResetAfterLostConnection, so the reset
            // works on an entry that no longer names the closed connection.
            E->FAssignedTCPClient = nullptr;
            E->FIdentified = false;
            E->FIdentRequestOutstanding = false;
            E->ResetAfterLostConnection(ZELNetTimeText() + QStringLiteral(": ") + Text);
        }
    }
    // What the client reported as playing no longer keeps capture rules alive.
    if (ICaptureInputCommandsManager* M =
            GlobalMediaManager ? GlobalMediaManager->CaptureInputCommandsManager() : nullptr)
        M->Reset_ClientData();
    RecountClients();
}

// Finds the entry by its connection. Bytes from a connection that no entry holds are dropped; the
// socket handler has already taken them out of the stream.
void TFrame_ZELLANServer::OnClientRead(TSimpleTCPClient* Client, const QByteArray& Bytes) {
    if (ApplicationFormClosed.load()) return;
    if (!Client) {
        ServerLog(QStringLiteral("ClientRead error: Client = nil"));
        return;
    }
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (E->FAssignedTCPClient == Client) {
            int64_t Wait = 0;
            // A client that sends more than its budget is slowed down and not cut off: reading
            // pauses for Wait milliseconds, while the bytes already read are still processed
            // below, so no part of a message is lost.
            if (E->ReadBudgetSpent(Bytes.size(), GlobalGetTickCount(), Wait)) Client->PauseReading(int(Wait));
            E->ProcessNewData(Bytes);
            return;
        }
}

void TFrame_ZELLANServer::OnStreamClientConnected(TSimpleTCPClient* Client) {
    if (ApplicationFormClosed.load() || !Client) return;
    const QString Text = QStringLiteral("Streaming client connected [") + serverClientAddressText(Client) + "]";
    ServerLog(Text);
    SetStatusText(ZELNetTimeText() + QStringLiteral(": ") + Text);
    // No entry is found when the command connection has gone in the meantime, and the connection
    // then stays without one. Otherwise the next project update is set 5 s ahead.
    if (TZELLANServerClientsListItem* E = FindOrAssignClientsListItem(Client, true))
        E->NextTimeForUpdateProject = GlobalGetTickCount() + 5000;
}

// The entries are cleaned up before the test for a closing application, so none of them keeps a
// pointer to this connection.
void TFrame_ZELLANServer::OnStreamClientDisconnected(TSimpleTCPClient* Client) {
    if (!Client) return;
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (E->FAssignedStreamingTCPClient == Client) {
            E->FAssignedStreamingTCPClient = nullptr;
            // An upload was under way. Its file is closed, and the flag notes that a transfer has
            // to be asked for again.
            if (E->FStream) {
                E->FStream.reset();
                E->NeedsNewStreamTransferRequest = true;
            }
        }
    if (ApplicationFormClosed.load()) return;
    const QString Text = QStringLiteral("Streaming client disconnected [") + serverClientAddressText(Client) + "]";
    ServerLog(Text);
    SetStatusText(ZELNetTimeText() + QStringLiteral(": ") + Text);
}

// Last notice before a connection is freed; after it no entry may hold the pointer. It covers what
// the disconnect handlers leave, such as a command connection lost while the application closes.
// Both servers report here, so both pointers of an entry are compared. The null test of the list
// is for the destructor, which drops the entries while this handler is still set.
void TFrame_ZELLANServer::OnConnectionDestroyed(TSimpleTCPClient* Client) {
    if (!Client || !FDefinedClients) return;
    // Counting down keeps the walk valid should the list lose the entry at hand, and each index is
    // tested for null.
    for (int i = FDefinedClients->ClientsCount() - 1; i >= 0; --i) {
        TZELLANServerClientsListItem* E = FDefinedClients->Item(i);
        if (!E) continue;
        if (E->FAssignedTCPClient == Client) {
            E->FAssignedTCPClient = nullptr;
            E->FIdentified = false;
            E->ResetAfterLostConnection(QString());
        }
        if (E->FAssignedStreamingTCPClient == Client) {
            E->FAssignedStreamingTCPClient = nullptr;
            E->FStream.reset();
        }
    }
    RecountClients();
}

// Looks first for the entry that already holds this connection, then for a free one that fits, so
// repeated calls for one connection give the same entry. Only a command connection may bring a new
// entry into being. Null means that the client is missing, has no host or is not connected, that
// the application closes, or that a file-transfer connection found no partner.
TZELLANServerClientsListItem* TFrame_ZELLANServer::FindOrAssignClientsListItem(TSimpleTCPClient* Client,
                                                                               bool UseStreamingServer) {
    if (!Client || Client->Host().isEmpty() || !Client->Connected() || ApplicationFormClosed.load()) return nullptr;
    for (int i = FDefinedClients->ClientsCount() - 1; i >= 0; --i) {
        TZELLANServerClientsListItem* E = FDefinedClients->Item(i);
        if (!E) continue;
        TSimpleTCPClient* Own = UseStreamingServer ? E->FAssignedStreamingTCPClient : E->FAssignedTCPClient;
        if (Own == Client) return E;
    }
    for (int i = FDefinedClients->ClientsCount() - 1; i >= 0; --i) {
        TZELLANServerClientsListItem* E = FDefinedClients->Item(i);
        if (!E) continue;
        TSimpleTCPClient* Own = UseStreamingServer ? E->FAssignedStreamingTCPClient : E->FAssignedTCPClient;
        // An entry holds one connection of each kind. A second client from the same host passes
        // over the occupied entry and gets another one.
        if (Own) continue;
        // A file-transfer connection joins the client of its host whose
        // command connection stands.
        if (UseStreamingServer && !E->Connected()) continue;
        // An entry with neither host nor name is a free place that a command connection from any
        // host may take. File-transfer connections need the matching host.
        const bool Blank = E->Host().isEmpty() && E->Name().isEmpty();
        const bool SameHost = E->Host().compare(Client->Host(), Qt::CaseInsensitive) == 0;
        if (!(SameHost || (Blank && !UseStreamingServer))) continue;
        if (UseStreamingServer)
            E->SetStreamSocket(Client);
        else
            E->SetMainSocket(Client);
        return E;
    }
    // Without a client to belong to, a file-transfer connection gets no entry, and PumpUpload
    // finds nothing to send on it.
    if (UseStreamingServer) return nullptr;
    return FDefinedClients->UpdateOrAddClient(Client, false, UpdateStatusCounter);
}

// ---------------------------------------------------------------------------
// Idle pass
// ---------------------------------------------------------------------------

void TFrame_ZELLANServer::IdleAction(int64_t) {
    // Nothing runs before the program has finished its start or after DeInitialize.
    if (!GlobalFinishedInitialization.load() || ApplicationFormClosed.load() || FIsDEInitialized) return;
    // A step below may lead back into this method, for example by handling events. The inner call
    // leaves at once, and the guard clears the flag on every way out, exceptions included.
    if (IdleAction_Rekursion) return;
    IdleAction_Rekursion = true;
    const auto Leave = qScopeGuard([this] { IdleAction_Rekursion = false; });
    try {
        if (!FInitialized) Initialize();
        const int64_t T = GlobalGetTickCount();
        // A server that lost its listening socket tries again after 5 s.
        if (FEnabled && !Listening() && T >= NextAllowedEnableListenTime) {
            // Set before the attempt, so the 5 s count even if StartListening leaves early. When
            // listening fails it sets the time itself.
            NextAllowedEnableListenTime = T + 5000;
            StartListening();
        }
        FollowOwnBlackScreen();
        // The order of the steps counts. Entries are removed only after this loop has walked them,
        // the counters are taken after the removal, and the update requests that follow rely on
        // those counters.
        for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i) E->IdleAction(T);
        // Entries of connections that closed without identifying go.
        FDefinedClients->RemoveUnclaimed();
        RecountClients();
        UpdateRequestsIdleAction();
        WatchedStateIdleAction(T);
        CaptureIdleAction(T);  // capture inputs
        CaptureInputTimeOutIdleAction(T);
    } catch (const std::exception& E) {
        // An exception ends this pass only. The steps that were left out get their turn on the
        // next one.
        ServerLog(QStringLiteral("TFrame_ZELLANServer.IdleAction exception: ") + QString::fromUtf8(E.what()));
    }
}

// ---------------------------------------------------------------------------
// Broadcasts
// ---------------------------------------------------------------------------

namespace {
// The rule for broadcasts: a client that is connected but has not identified itself gets none of
// them.
bool serverIsRecipient(const TZELLANServerClientsListItem& E) { return E.Enabled && E.Identified(); }
}  // namespace

void TFrame_ZELLANServer::Send_PlayPosition(int64_t PlayPosition) {
    if (!FEnabled || FClientsIdentified <= 0) return;
    // A message is "^", its name, "=", the fields and the end tag. Position 1500 gives
    // "^SendPlayPosition=1500" and the tag.
    const QString M = QStringLiteral("^SendPlayPosition=") + QString::number(PlayPosition) + cZELNetEndTag;
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (serverIsRecipient(*E)) {
            E->SendCommandString(M);
            // Flushed at once, because a position that waits in the queue is already out of date
            // when it arrives.
            E->SendCommandString_Flush(false);
        }
}

void TFrame_ZELLANServer::Send_NewPlaybackStatus(TMediaStatus Status) {
    if (!FEnabled || FClientsIdentified <= 0) return;
    // The position goes ahead of the status, so that a client stopping or
    // starting does so where the server does.
    TLiveClockStream* Clock0 = GlobalLiveClockStreamManager && GlobalLiveClockStreamManager->LiveClockStreamCount() > 0
                                   ? GlobalLiveClockStreamManager->LiveClockStream(0)
                                   : nullptr;
    // Both messages travel in one string, so no other message can be queued between the position
    // and the status. A missing media manager or clock stream gives 0 instead of dropping the
    // message.
    const QString M = QStringLiteral("^SendPlayPosition=") +
                      QString::number(GlobalMediaManager ? GlobalMediaManager->UpdatePlayPosition(false) : 0) +
                      cZELNetEndTag + QStringLiteral("^SendStatus=") + QString::number(int(Status)) + cZELNetSpacer +
                      QString::number(Clock0 ? Clock0->Position() : 0) + cZELNetEndTag;
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (serverIsRecipient(*E)) {
            E->SendCommandString(M);
            E->SendCommandString_Flush(false);
        }
}

// Sends the rate only to clients whose last sent rate differs, so repeated calls with the same
// rate cost no traffic.
void TFrame_ZELLANServer::Send_PlaybackRate(float PlaybackRate) {
    if (!FEnabled || FClientsIdentified <= 0) return;
    const QString M =
        QStringLiteral("^SendPlaybackRate=") + QString::number(double(PlaybackRate), 'f', 7) + cZELNetEndTag;
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i) {
        // The lock covers the comparison, the new LastSentPlaybackRate and the queueing, so two
        // threads can not both see the old rate or queue their rates in another order than they
        // noted them. The mutex is recursive and may be taken again by the calls inside.
        std::lock_guard<std::recursive_mutex> L(E->SendQueueLock());
        if (!serverIsRecipient(*E)) continue;
        const float Last = E->LastSentPlaybackRate;
        // NaN on either side counts as a difference. With 1.0 sent last, another 1.0 is skipped
        // and 0.5 goes out. A client skipped above keeps its old value, so it is not taken for up
        // to date.
        if (!(std::isnan(Last) || std::isnan(PlaybackRate) || Last != PlaybackRate)) continue;
        E->LastSentPlaybackRate = PlaybackRate;
        E->SendCommandString(M);
        E->SendCommandString_Flush(false);
    }
}

void TFrame_ZELLANServer::Send_BlackScreenMode(bool BlackScreenOn, int64_t ActualFadeTime) {
    // Every entry keeps the mode, connected or not: a client that connects
    // later gets it when it identifies.
    const bool Send = FEnabled && FClientsConnected > 0;
    // On is sent as "-1" and off as "0", followed by the fade time: switching on with 1000 ms
    // gives "^SendBlackScreenMode=-1", the spacer, "1000" and the end tag.
    const QString M = QStringLiteral("^SendBlackScreenMode=") +
                      (BlackScreenOn ? QStringLiteral("-1") : QStringLiteral("0")) + cZELNetSpacer +
                      QString::number(ActualFadeTime) + cZELNetEndTag;
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i) {
        E->SetBlackScreenMode(BlackScreenOn);
        if (Send && serverIsRecipient(*E)) E->SendCommandString(M);
    }
}

// Whatever switched the output's black screen (menu, key, remote command),
// the clients follow it with the fade in force.
void TFrame_ZELLANServer::FollowOwnBlackScreen() {
    // Polled from IdleAction. Only a change against the last state seen is sent on, not the state
    // of each pass.
    const TVisualOutputServices& V = VisualOutputServices();
    const bool On = CallOr(V.BlackScreenIsOn, false);
    if (On == FOwnBlackScreen) return;
    // Noted even when the server is off; Send_BlackScreenMode still stores the mode in the entries
    // then.
    FOwnBlackScreen = On;
    // The fade is at least 1, so a setting of 0 is sent as 1. Without a value from the output,
    // 1000 is used.
    Send_BlackScreenMode(On, std::max(1, CallOr(V.BlendOutDurationActual, 1000)));
}

void TFrame_ZELLANServer::Send_CloseProject(const QString& ProjectName) {
    if (!FEnabled || FClientsConnected <= 0) return;
    Send_CommandStrToClients(QStringLiteral("^CloseProjectName=") + ProjectName + cZELNetEndTag);
}

// Returns whether at least one client was a recipient. The text is not flushed here, so several
// commands in a row can leave together.
bool TFrame_ZELLANServer::Send_CommandStrToClients(const QString& CommandStr) {
    if (!FEnabled || FClientsConnected <= 0) return false;
    bool Any = false;
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (serverIsRecipient(*E)) {
            E->SendCommandString(CommandStr);
            Any = true;
        }
    return Any;
}

// Passes a command on to all but its sender, and not to a client at the server's own address. With
// nullptr for Except, the entries left out by that test are those without a command connection. It
// does not test FEnabled; its callers in this section do so first.
void TFrame_ZELLANServer::SendCommandStrToOtherClients(const QString& CommandStr, TSimpleTCPClient* Except) {
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (E->Enabled && E->FAssignedTCPClient != Except && E->Identified() && !IsOwnHost(E->Host()))
            E->SendCommandString(CommandStr);
}

namespace {
// Common path of the exit and shutdown commands. Both are logged in each case: a disabled server
// logs that nothing was sent, and with no recipient the brackets in the line stay empty.
void serverSendEnd(TFrame_ZELLANServer& S, TZELLANServerClientsList& L, const QString& Message, const QString& What) {
    if (!S.Enabled()) {
        S.ServerLog(QStringLiteral("Sending NO ") + What + QStringLiteral("-command: Server is OFF"));
        return;
    }
    QString Text = QStringLiteral("Sending ") + What + QStringLiteral("-command to [");
    if (S.ClientsConnected() > 0)
        for (int i = 0; TZELLANServerClientsListItem* E = L.Item(i); ++i)
            if (serverIsRecipient(*E)) {
                E->SendCommandString(Message);
                E->SendCommandString_Flush(true);
                Text += QStringLiteral(" ") + E->Name() + QStringLiteral(" ");
            }
    S.ServerLog(Text + QStringLiteral("]"));
}
}  // namespace

void TFrame_ZELLANServer::Send_ExitProgram() {
    serverSendEnd(*this, *FDefinedClients, QStringLiteral("^SendExitProgram\u00B0"), QStringLiteral("Exit"));
}

void TFrame_ZELLANServer::Send_SystemPowerOFF() {
    serverSendEnd(*this, *FDefinedClients, QStringLiteral("^SendSystemPowerOFF\u00B0"), QStringLiteral("Shutdown"));
}

// Only closes the sockets. Reopening is left to IdleAction, which does it after 5 s if the server
// is still enabled.
void TFrame_ZELLANServer::ForceSocketReset() {
    ServerLog(QStringLiteral("Forcing server sockets to reset..."));
    StopListening();
    NextAllowedEnableListenTime = GlobalGetTickCount() + 5000;
}

// Like the Force methods below, only marks the identified entries; the work is done later and not
// within this call. An entry that identifies afterwards is not marked.
void TFrame_ZELLANServer::ForceReloadObjectsToAllClients() {
    if (!Listening()) return;
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (E->Identified()) E->ForceClientReloadObjectsNextTime = true;
}

void TFrame_ZELLANServer::ForceUpdateCurrentProjectFilesToClients() {
    if (!Listening()) return;
    // Clients that do not take part in media sync are left out, here and in
    // ForceUpdateFileToClients.
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (E->Identified() && E->MediaSync) E->ForceClientFilesUpdateNextTime = true;
}

void TFrame_ZELLANServer::ForceUpdateDevicesONOFFStatus() {
    if (!Listening()) return;
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (E->Identified()) E->FNeedsToSendDevicesONOFFStatusString = true;
}

void TFrame_ZELLANServer::ForceUpdateFileToClients(const QString& aFileName) {
    if (!Listening() || !QFileInfo::exists(aFileName)) return;
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (E->Identified() && E->MediaSync) E->AddFileToUpload(aFileName);
}

void TFrame_ZELLANServer::Send_LiveStreamBaseTime(const TLiveStreamPlayerBaseTimes& Times) {
    if (!FEnabled || FClientsIdentified <= 0) return;
    // Works on a copy, so the caller's values stay. The play state, the four times and the trigger
    // value are set to -1 but still sent, which keeps the number and order of the fields fixed.
    TLiveStreamPlayerBaseTimes T = Times;
    T.IsPlaying = -1;
    T.Time_Start = T.Time_Resume = T.Time_Pause = T.Time_Stop = -1;
    T.TriggerReadyToTrigger = -1;
    // Fifteen significant digits, and a decimal point whatever the system language, since
    // QString::number does not use the locale.
    auto F = [](double V) { return QString::number(V, 'g', 15); };
    const QString S = cZELNetSpacer;
    // The fields have no names, so their order is the format. There are 20 of them, each followed
    // by a spacer, the last one included. A change here needs the same change in the reader.
    const QString M =
        QStringLiteral("^SendLiveStreamBaseTime=") + QString::number(T.Address) + S +
        QString::number(T.LiveClockPosition) + S + QString::number(T.StreamBaseTime) + S +
        QString::number(T.MasterPlayfromPosition) + S + QString::number(T.MasterPlayPosition) + S +
        QString::number(T.VideoPlayPosition_false) + S + QString::number(T.VideoPlayPosition_true) + S +
        F(double(T.VideoBlendfactor_false)) + S + F(double(T.VideoBlendfactor_true)) + S + F(T.Playbackrate) + S +
        QString::number(T.Loop_NumLoopsDone) + S + QString::number(T.ActivePlayerIndex) + S +
        QString::number(T.TriggeredPauseMode) + S + QString::number(T.PauseMode) + S + QString::number(T.IsPlaying) +
        S + QString::number(T.Time_Start) + S + QString::number(T.Time_Resume) + S + QString::number(T.Time_Pause) + S +
        QString::number(T.Time_Stop) + S + QString::number(T.TriggerReadyToTrigger) + S + cZELNetEndTag;
    Send_CommandStrToClients(M);
}

void TFrame_ZELLANServer::Send_Interactivity_InputData(const QString& Message) {
    // Only text that begins with the expected head is passed on, so this way can not be used for
    // other commands.
    if (!FEnabled || FClientsIdentified <= 0 || !Message.startsWith(QStringLiteral("^IA_InputData="))) return;
    SendCommandStrToOtherClients(Message, nullptr);
}

void TFrame_ZELLANServer::Send_Interactivity_InputLiveCorrectionData(const QString& Message) {
    if (!FEnabled || FClientsIdentified <= 0 || !Message.startsWith(QStringLiteral("^IA_InputLiveCorrectionData=")))
        return;
    SendCommandStrToOtherClients(Message, nullptr);
}

bool TFrame_ZELLANServer::Send_SurfaceFont_TextData(int32_t Address, const QString& TextData) {
    if (!FEnabled || FClientsIdentified <= 0) return false;
    Send_CommandStrToClients(QStringLiteral("^Deliver_SurfaceFont_TextData=") + QString::number(Address) +
                             cZELNetSpacer + TextData + cZELNetEndTag);
    return false;
}

void TFrame_ZELLANServer::SendGlobalColorManagementStatus() {
    if (!FEnabled || FClientsIdentified <= 0) return;
    const QString Status = CallOr(RendererServices().ColormanagementStatusString, QString());
    if (Status.isEmpty()) return;
    // Remembered so that WatchedStateIdleAction can tell a changed status from one the clients
    // already have.
    FLastSentColorManagementStatus = Status;
    Send_CommandStrToClients(QStringLiteral("^SendGlobalColorManagementStatus\u00B0") + Status + cZELNetEndTag);
}

void TFrame_ZELLANServer::ForceUpdateGlobalColorManagementStatus() {
    if (ApplicationFormClosed.load() || !GlobalFinishedInitialization.load() || !FEnabled) return;
    // Only raises a request. Several calls before the next idle pass lead to a single message.
    NeedsUpdateGlobalColorManagementStatus = true;
}

void TFrame_ZELLANServer::ForceUpdateMultiheadPreset() {
    if (ApplicationFormClosed.load() || !GlobalFinishedInitialization.load() || !FEnabled) return;
    NeedsUpdateMultiheadConfiguration = true;
    // The local screen has a request of its own, because it is served even when no client is
    // identified.
    if (MultiheadPreview) NeedsUpdateLocalMultiheadConfiguration = true;
}

void TFrame_ZELLANServer::ForceUpdateWarpFileToClientsUsingIt(const QString& aFileName) {
    ForceUpdatePresetFileToClientsUsingIt(aFileName, true);
}

void TFrame_ZELLANServer::ForceUpdateSoftedgeMaskFileToClientsUsingIt(const QString& aFileName) {
    ForceUpdatePresetFileToClientsUsingIt(aFileName, false);
}

namespace {
// A preset file's key: its name without folder and extension.
QString serverPresetKey(const QString& Name) {
    // Backslashes are turned first, since QFileInfo takes them for separators on Windows only.
    // Just the last extension goes: "Warps\Left.Wall.abc" gives "left.wall".
    const QString Only = QFileInfo(QString(Name).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName();
    return Only.toLower();
}
}  // namespace

// Queues a warp or mask file for each identified client with a head that uses it. The way leads
// from the client's head through its head table to a local head, and from there to the names in
// the preset. Warp chooses which names are compared and which folder a bare name belongs to.
// Without a preset nothing is sent.
void TFrame_ZELLANServer::ForceUpdatePresetFileToClientsUsingIt(const QString& aFileName, bool Warp) {
    if (!Listening() || aFileName.isEmpty()) return;
    std::unique_ptr<IMultiheadPreset> Preset =
        CallOr(MultiheadServices().ServerMultiheadPreset, std::unique_ptr<IMultiheadPreset>());
    if (!Preset) return;
    const QString Key = serverPresetKey(aFileName);
    const QString Folder = Warp ? Path_Presets_Warp : Path_Presets_SoftedgeMask;
    // A name that is not absolute is looked up in the preset folder by its file name alone; any
    // folder part in it is dropped.
    const QString Path = QFileInfo(aFileName).isAbsolute() ? aFileName : Folder + QFileInfo(aFileName).fileName();
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i) {
        if (!E->Identified()) continue;
        for (int k = 0; k < E->GetHeadsCount(); ++k) {
            const int Local = E->GetHeadsNr(k);
            TMultiheadHeadFiles F;
            // The head table may name a head that the preset does not have; such a head is skipped
            // instead of being read out of range.
            if (Local < 0 || Local >= Preset->AdaptersCount() || !Preset->GetHeadFiles(Local, F)) continue;
            bool Uses = false;
            if (Warp) {
                Uses = F.WARP_Enabled && serverPresetKey(F.WARP_Name) == Key;
                // Masks can have warps of their own in slots 1 to 4. A name counts only if both
                // the mask and its warp are switched on, so a leftover name in an unused slot
                // sends nothing. The search ends at the first hit.
                for (int Slot = 1; Slot < 5 && !Uses; ++Slot)
                    Uses = F.SoftedgeMask_Used[Slot] && F.SoftedgeMaskWarp_Enabled[Slot] &&
                           serverPresetKey(F.SoftedgeMaskWarp_Name[Slot]) == Key;
            } else {
                // Mask names are looked for in all five slots, 0 included, unlike the mask warps
                // above.
                for (int Slot = 0; Slot < 5 && !Uses; ++Slot)
                    Uses = F.SoftedgeMask_Used[Slot] && serverPresetKey(F.SoftedgeMask_Name[Slot]) == Key;
            }
            if (Uses) {
                // Sent by the entry's idle pass, one file a pass, each after
                // the client confirmed the one before.
                E->AddStringFileToUploadOnPrimarySocket(Path);
                // One hit is enough: a client with several heads on the same file gets it queued
                // once.
                break;
            }
        }
    }
}

// The requests raised by the forced updates, and a changed preset.
void TFrame_ZELLANServer::UpdateRequestsIdleAction() {
    const int Tag = CallOr(MultiheadServices().ServerMultiheadPresetChangeTag, 0);
    if (Tag != FLastChangeTAG_FromPreset) {
        // -1 means that no tag has been seen yet. The first pass only notes the tag; a change from
        // then on asks for an update.
        if (FLastChangeTAG_FromPreset != -1) ForceUpdateMultiheadPreset();
        FLastChangeTAG_FromPreset = Tag;
    }
    // The output is told each pass (a renderer made anew takes it too).
    CallIfSet(RendererServices().SetLocalScreenPreviewMode, LocalScreen_PreviewModeInForce());
    // The local screen follows its "Multihead:" switch, clients or not.
    if (NeedsUpdateLocalMultiheadConfiguration) {
        // Cleared before the work, so a request raised during it is kept for the next pass.
        NeedsUpdateLocalMultiheadConfiguration = false;
        const std::vector<int> Heads = LocalScreenHeads();
        // LocalScreenHeads gives an empty list both for all heads and for none chosen. The switch
        // for all heads tells the two apart: with it an empty list still means multihead, without
        // it the mode goes off.
        const bool Multihead = MultiheadPreview && (MultiheadPreviewALLHeads || !Heads.empty());
        CallIfSet(MultiheadServices().SetLocalScreenHeads, Heads);
        CallIfSet(RendererServices().SetMultiheadMode, Multihead);
        CallIfSet(MultiheadServices().SetLocalScreenWindowedMultihead, Multihead,
                  Multihead && SimulateMultiheadInWindowedMode);
    }
    // Returns without clearing the requests below, so they wait until a client has identified
    // itself.
    if (!FEnabled || FClientsIdentified <= 0) return;
    if (NeedsUpdateMultiheadConfiguration) {
        NeedsUpdateMultiheadConfiguration = false;
        for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
            if (E->Identified()) E->ForceSendMultiheadConfiguration(false);
    }
    if (NeedsUpdateGlobalColorManagementStatus) {
        NeedsUpdateGlobalColorManagementStatus = false;
        SendGlobalColorManagementStatus();
    }
}

std::vector<int> TFrame_ZELLANServer::LocalScreenHeads() {
    std::vector<int> Heads;
    // Empty when multihead is off and also when all heads are to be shown; the caller has to look
    // at the switches to know which.
    if (!MultiheadPreview || MultiheadPreviewALLHeads) return Heads;
    for (int i = 0; i < FPrivateClient->HeadsCount(); ++i) Heads.push_back(FPrivateClient->GetHeadsNr(i));
    return Heads;
}

void TFrame_ZELLANServer::WatchedStateIdleAction(int64_t IdleTime) {
    // Looks at most once a second, because each look builds the preset and asks the file system
    // about each of its files.
    if (!Listening() || IdleTime < NextWatchedStateTime) return;
    NextWatchedStateTime = IdleTime + 1000;
    // The colour management changed here (the global settings): the
    // clients take it too.
    if (FClientsIdentified > 0) {
        const QString Status = CallOr(RendererServices().ColormanagementStatusString, QString());
        if (!Status.isEmpty() && Status != FLastSentColorManagementStatus) SendGlobalColorManagementStatus();
    }
    // The warp and mask files of the preset's heads: one that was edited,
    // or that a changed head names and that arrived since, goes to the
    // clients whose heads use it. The first look only takes their stamps
    // (a client gets every file with its heads).
    std::unique_ptr<IMultiheadPreset> Preset =
        CallOr(MultiheadServices().ServerMultiheadPreset, std::unique_ptr<IMultiheadPreset>());
    if (!Preset) return;
    QStringList Files;
    // The limit is tested between heads, so the list can pass 1000 by the files of one head. A
    // file used by several heads is listed once, whatever its upper and lower case.
    for (int h = 0; h < Preset->AdaptersCount() && Files.size() < 1000; ++h)
        for (const QString& Path : ZELNetServerHeadPresetFiles(*Preset, h))
            if (!Files.contains(Path, Qt::CaseInsensitive)) Files << Path;
    QHash<QString, TPresetFileStamp> Stamps;
    for (const QString& Path : Files) {
        const QFileInfo Info(Path);
        // A file that is missing keeps the stamp's initial values; the test below takes a negative
        // size as missing.
        TPresetFileStamp Now;
        if (Info.isFile()) Now = {Info.size(), Info.lastModified().toMSecsSinceEpoch()};
        Stamps.insert(Path, Now);
        // The stamp is stored above before this test, so a missing file is on record and its later
        // arrival shows as a change.
        if (!FPresetFileStampsTaken || Now.Size < 0) continue;
        const auto Was = FPresetFileStamps.constFind(Path);
        // Skipped only if the file was on record with the same size and time. A file edited
        // without a change of size still differs in its time, and one that is new to the list has
        // no record; both are sent.
        if (Was != FPresetFileStamps.constEnd() && Was->Size == Now.Size && Was->Modified == Now.Modified) continue;
        ServerLog(QStringLiteral("Preset file changed, sending it to the clients using it: ") + Path);
        ForceUpdatePresetFileToClientsUsingIt(Path, !IsSoftedgeMaskFile(Path));
    }
    // The whole table is replaced, so files the preset no longer names drop out. If one is named
    // again later it counts as new and is sent.
    FPresetFileStamps = std::move(Stamps);
    FPresetFileStampsTaken = true;
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

QStringList TFrame_ZELLANServer::UsedFilesOfActiveProject() const {
    // Gathers the files named by the commands that are not deleted, then the files those files
    // name. The second loop also walks what it appends, so a chain is followed to its end. The
    // test for names already listed ends it when two files name each other, and growth stops once
    // 20000 is reached.
    QStringList Result;
    TMehrSpurProjekt* Project = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
    TCommandListmanager* Lists = Project ? Project->CommandListManager() : nullptr;
    // Without a project, or when the command list can not be entered, the result is empty.
    // ServableFile then finds no media file to match and refuses the request.
    if (!Lists || !Lists->Enter_CS_CommandListManager(false, 100)) return Result;
    // Leaves the command list on every way out. It is set only after the list was entered, so
    // enter and leave stay paired.
    const auto Leave = qScopeGuard([Lists] { Lists->Leave_CS_CommandListManager(false); });
    TCommandsSearchStruct Search;
    for (TCustomCommand* C = Lists->FindFirstCommand(Search); C; C = Lists->FindNextCommand(Search))
        if (!C->CommandDeleted()) C->UsedFileNamesToStringList(Result);
    // The files a used file names go with it (a model's materials, their
    // textures).
    for (qsizetype i = 0; i < Result.size() && Result.size() < 20000; ++i)
        for (const QString& Side : TZEL_LANConnectionManager::SideFilesOf(Result[i], Result[i]))
            if (!Result.contains(Side, Qt::CaseInsensitive)) Result << Side;
    return Result;
}

// Turns a name asked for by a client into a path on this machine, or returns an empty path and
// sets Reason. The name is compared with the project file, the files the project uses, its undo
// steps and the preset folders, in this order. A later group is tried only when no earlier one has
// matched.
QString TFrame_ZELLANServer::ServableFile(const TZELLANServerClientsListItem& Entry, const QString& Requested,
                                          QString& Reason) const {
    Reason.clear();
    if (!Entry.Identified() || !Entry.Enabled) {
        Reason = QStringLiteral("client not identified");
        return {};
    }
    QString Name = Requested.trimmed();
    Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (Name.isEmpty()) {
        Reason = QStringLiteral("no file name");
        return {};
    }
    // Tested part by part and before cleanPath, which would resolve the dots and hide them.
    // "a/../b" is refused, while "a..b" is an ordinary name.
    if (Name.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        Reason = QStringLiteral("\"..\" in the name");
        return {};
    }
    // What the name may stand for, in the order of the allowed set.
    QString Candidate;
    TMehrSpurProjekt* Project = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
    const QString Clean = QDir::cleanPath(Name);
    const QString ProjectFile = Project ? QDir::cleanPath(Project->ProjektDateiName()) : QString();
    // The project file is given for either setting, since a client that syncs media needs it as
    // well. The files used by the project, below, need MediaSync.
    if (!ProjectFile.isEmpty() && Clean == ProjectFile && (Entry.SameProjectAsServer || Entry.MediaSync)) {
        Candidate = ProjectFile;
    } else if (Project && Entry.MediaSync && QDir::isAbsolutePath(Clean)) {
        // The client may name the file by its own copy in its download
        // folder, which ends in the server's path.
        for (const QString& Used : UsedFilesOfActiveProject()) {
            const QString U = QDir::cleanPath(Used);
            // With "/media/a.mov" in use, the request "/home/u/files/media/a.mov" ends in it and
            // matches. The leading "/" makes the match begin at a folder: "/home/mymedia/a.mov"
            // does not end in "/media/a.mov". Used paths without a leading "/" have to match in
            // full.
            if (U == Clean || (U.startsWith(QLatin1Char('/')) && Clean.endsWith(U) && Clean.size() > U.size())) {
                // Takes the server's own path and not the client's text, so the folder in front of
                // it has no effect on what is opened.
                Candidate = U;
                break;
            }
        }
    }
    if (Candidate.isEmpty() && Project && Entry.SameProjectAsServer && Project->UndoManager()) {
        // An undo step of the open project: its base name, ".U" and digits.
        const QString Base = ZELNetFileNameOnly(Project->UndoManager()->FileNameFirst());
        const QString Only = ZELNetFileNameOnly(Clean);
        if (!Base.isEmpty() && Only.startsWith(Base + QStringLiteral(".U"), Qt::CaseInsensitive)) {
            bool Digits = false;
            // Skips the base name and the two characters of ".U". With the base "Show", "Show.U12"
            // leaves "12" and passes, while "Show.Ux" is no number.
            Only.mid(Base.size() + 2).toInt(&Digits);
            // Built from the bare file name, so a folder in the request does not count.
            if (Digits) Candidate = TUndo_Manager::ChangeToUndoPath(Only);
        }
    }
    if (Candidate.isEmpty()) {
        // A warp or mask preset: a file directly inside its preset folder.
        const QString Folder = serverCanonicalFolder(QFileInfo(Clean).absolutePath());
        for (const QString& Presets : {Path_Presets_Warp, Path_Presets_SoftedgeMask}) {
            const QString P = serverCanonicalFolder(Presets);
            // The test for empty matters: a missing preset folder gives an empty text, and so does
            // a missing requested folder, and the two would compare equal.
            if (!P.isEmpty() && Folder == P) Candidate = Clean;
        }
    }
    if (Candidate.isEmpty()) {
        Reason = QStringLiteral("not a file of the open project or a warp or mask preset");
        return {};
    }
    // The tests from here on hold for every candidate, whichever group it came from.
    const QFileInfo Info(Candidate);
    if (!Info.exists() || !Info.isFile()) {
        Reason = QStringLiteral("file not found");
        return {};
    }
    // A link (or a folder that is one) could lead anywhere.
    if (Info.isSymLink() || Info.canonicalFilePath() != QDir::cleanPath(Info.absoluteFilePath())) {
        Reason = QStringLiteral("a link");
        return {};
    }
    return Info.absoluteFilePath();
}

// Starts an upload but sends no file data. It checks the request, opens the file, puts it into the
// entry and announces size and name on the command connection. A request that can not be met is
// answered with a break message, so the client is not left waiting.
void TFrame_ZELLANServer::Send_FileToClient(TZELLANServerClientsListItem& E) {
    // Leaves before the request is taken out of the entry, so it is still there for a later call.
    if (Send_FileToClient_InProgress || !ZELLAN_TCPServer_StreamTransfer->Listen() || !E.Connected()) return;
    Send_FileToClient_InProgress = true;
    const auto Leave = qScopeGuard([this] { Send_FileToClient_InProgress = false; });
    // Taken out and cleared, so one request is handled once, whether it succeeds or not.
    const QString Requested = E.StreamingDateiNameIncoming;
    E.StreamingDateiNameIncoming.clear();
    if (!E.StreamingSocketConnected()) {
        E.SetInfoText(ZELNetTimeText() + QStringLiteral(": Upload: No socket... ") + Requested);
        E.SendCommandString(QStringLiteral("^SendFileBREAKProcessed\u00B0"));
        return;
    }
    QString Reason;
    const QString Path = ServableFile(E, Requested, Reason);
    auto File = Path.isEmpty() ? nullptr : std::make_unique<QFile>(Path);
    if (!File || !File->open(QIODevice::ReadOnly)) {
        // Reason is still empty when ServableFile agreed but the file could not be opened.
        if (Reason.isEmpty()) Reason = QStringLiteral("can not be opened");
        ServerLog(QStringLiteral("Client [") + E.Name() + "@" + E.Host() + QStringLiteral("] file refused (") + Reason +
                  QStringLiteral("): ") + Requested);
        E.ClearStreaming();
        E.SendCommandString(QStringLiteral("^SendFileBREAKProcessed\u00B0"));
        return;
    }
    // The entry owns the open file from here on. Its state is complete before the announcement
    // goes out, so an answer finds everything in place.
    E.FStream = std::move(File);
    E.StreamingDateiName = Requested;
    E.FStreamSize = E.FStream->size();
    E.FStreamPosition = 0;
    // PumpUpload sends nothing while this is false, so no data goes out ahead of the client being
    // ready for it.
    E.FClient_ReadyForDataStreaming = false;
    ServerLog(QStringLiteral("Sending file to client [") + E.Name() + "@" + E.Host() + QStringLiteral("] (") +
              QString::number(E.FStreamSize) + QStringLiteral(" bytes): ") + Requested);
    // The name goes back as the client asked for it and not as the path found here, so the client
    // can match it with its request.
    E.SendCommandString(QStringLiteral("^SendFile=") + QString::number(E.FStreamSize) + cZELNetSpacer + Requested +
                        cZELNetEndTag);
    E.SendCommandString_Flush(false);
}

// Sends blocks while the file-transfer connection takes them; the
// connection's write event calls again once it can take more.
void TFrame_ZELLANServer::PumpUpload(TSimpleTCPClient* StreamClient) {
    // Called again and again for one file; the entry's FStreamPosition carries the progress from
    // call to call. It does nothing until the entry has an open file and an identified client that
    // is ready.
    if (!StreamClient || ApplicationFormClosed.load()) return;
    TZELLANServerClientsListItem* E = nullptr;
    for (int i = 0; TZELLANServerClientsListItem* X = FDefinedClients->Item(i); ++i)
        if (X->FAssignedStreamingTCPClient == StreamClient) E = X;
    if (!E || !E->FStream || !E->FClient_ReadyForDataStreaming || !E->Identified()) return;
    // Between 1024 bytes and 1 MiB: a buffer setting of 4 MiB is read in blocks of 1048576 bytes.
    // A file of 2500000 bytes then takes two full blocks and one of 402848, if each is sent whole.
    const qint64 Block = std::max(1024, std::min(FBuffersize_DataUploads, 1 << 20));
    QByteArray Buffer;
    // The file is tested on each round, because a lost connection makes OnStreamClientDisconnected
    // drop it.
    while (E->FStream && E->FStreamPosition < E->FStreamSize) {
        if (StreamClient->PendingSendBytes() > 0) return;  // the write event continues
        Buffer.resize(std::min<qint64>(Block, E->FStreamSize - E->FStreamPosition));
        // Send may take less than was read. The position moves on by the bytes sent only, and the
        // seek reads the rest again on the next round.
        if (!E->FStream->seek(E->FStreamPosition)) break;
        const qint64 Read = E->FStream->read(Buffer.data(), Buffer.size());
        // The file became shorter or can not be read. Leaving the loop ends the upload as stopped,
        // while the returns in this loop keep it open for the next write event.
        if (Read <= 0) break;
        const int Sent = StreamClient->Send(Buffer.constData(), int(Read));
        if (Sent <= 0) return;  // would block: the write event continues
        E->FStreamPosition += Sent;
    }
    if (!E->FStream) return;
    // An empty file never enters the loop and counts as complete with 0 bytes.
    const bool Complete = E->FStreamPosition >= E->FStreamSize;
    // A client that received the project checks the files it uses once it
    // has opened it.
    if (Complete && IsProjectFile(E->StreamingDateiName, false))
        E->FForceFilesUpdateAtTime = GlobalGetTickCount() + 2000;
    E->SetInfoText(ZELNetTimeText() +
                   (Complete ? QStringLiteral(": Upload complete (") : QStringLiteral(": Upload stopped (")) +
                   QString::number(E->FStreamPosition) + QStringLiteral(" bytes): ") + E->StreamingDateiName);
    // Closes the file. The ready mark goes with it, so the next file again waits until its client
    // is ready.
    E->FStream.reset();
    E->FClient_ReadyForDataStreaming = false;
}
