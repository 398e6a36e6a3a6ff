#include "webserver/ZEL_HTTP_Server.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/LogFile.h"
#include "platform/PlatformSockets.h"
#include "project/MehrSpurProjekt.h"
#include "services/RendererServices.h"
#include "services/VideoServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "webserver/WebServer_Services.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

TZEL_HTTP_Server* FormZEL_HTTP_Server = nullptr;

namespace {
const QString cSection = QStringLiteral("HTTP Server");
const QString cLogSource = QStringLiteral("ZEL-Web Server");
const QString JsonRpcMessagePrefix =
    QStringLiteral(R"({"jsonrpc":"2.0", "method":"sgc@message", "params":{"message":")");
const QString cHelpText = QStringLiteral("ZEL-Web server commands:\r\n.Channels_Refresh  \r\n.Get_Log");

// The web log: lines waiting for the server window.
std::mutex WebServerLog_CS;
QStringList WebServerLogLines;
int32_t WebServerLogCounter = 0;
std::atomic<int> LoggingCopy{0};
std::atomic<int> ChannelLogCopy{0};

struct TMime {
    const char* Ext;
    const char* Type;
};
const TMime cMimeTable[] = {
    {".htm", "text/html"},   {".html", "text/html"},  {".shtml", "text/html"}, {".js", "text/javascript"},
    {".css", "text/css"},    {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"}, {".jpe", "image/jpeg"},
    {".jp2", "image/jpeg"},  {".png", "image/png"},   {".gif", "image/gif"},   {".mp4", "video/mp4"},
    {".m4v", "video/x-m4v"}, {".webm", "video/webm"}, {".ogg", "video/ogg"},   {".3gp", "video/3gpp"},
    {".mp3", "audio/mp3"},   {".wav", "audio/wave"},
};

// The extension equals the entry or continues it with a digit, a blank or
// one of ( : ; = [ ^ °.
bool ExtensionMatches(const QString& Ext, const QString& Entry) {
    if (!Ext.startsWith(Entry)) return false;
    if (Ext.size() == Entry.size()) return true;
    const QChar c = Ext.at(Entry.size());
    return c.isDigit() || QStringLiteral(" (:;=[^\u00B0").contains(c);
}

QString PaddedRate(double V) {
    const QString digits = QString::number(std::abs(V), 'f', 4);
    return (V < 0 ? QStringLiteral("-00") : QStringLiteral("00")) + digits;
}

int64_t NowMS() { return GlobalGetTickCount(); }
}  // namespace

// ---------------------------------------------------------------------------
// The HTTP connections of the server: counted against the caps, and each one
// timed from accept to close. A connection reads its requests from the bytes
// as they arrive and before the HTTP layer takes them. The HTTP layer's
// request keeps only a URL made from the target and the Host header, where a
// target such as "//C:/x.txt" has lost its first part to the host; the path
// served is the target's own. A head whose body is too large or not counted
// is answered here, and the HTTP layer never reads its body.
// ---------------------------------------------------------------------------

class TZELWebHttpConnection;

struct TZELWebConnectionList {
    TZEL_HTTP_Server::TLimits Limits;
    std::set<TZELWebHttpConnection*> All;
    std::map<QString, int> PerPeer;
};

class TZELWebHttpConnection : public QObject {
public:
    enum class TPhase { Head, Body, Handling, Idle, Streaming, Closing };
    struct TRequest {
        QString Path;  // decoded as the HTTP layer decodes its URL; empty when not known
        bool Close = false;
    };

    TZELWebHttpConnection(QTcpSocket* Socket, std::shared_ptr<TZELWebConnectionList> List, const QString& Peer)
        : QObject(Socket), FSocket(Socket), FList(std::move(List)), FPeer(Peer) {
        setObjectName(QString::fromLatin1(cName));
        FList->All.insert(this);
        // A map keeps its entries in place: the count is read without a look-up.
        FHeld = &FList->PerPeer[FPeer];
        ++*FHeld;
        const int64_t now = NowMS();
        FSince = FLastOutput = now;
        FDeadline = now + FList->Limits.HeadTimeoutMs;
        connect(Socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(Socket, &QTcpSocket::bytesWritten, this, [this] {
            FLastOutput = NowMS();
            pump();
        });
        connect(Socket, &QTcpSocket::disconnected, this, [this] { FSocket->deleteLater(); });
    }
    ~TZELWebHttpConnection() override {
        FList->All.erase(this);
        const auto it = FList->PerPeer.find(FPeer);
        if (it != FList->PerPeer.end() && --it->second <= 0) FList->PerPeer.erase(it);
    }
    static TZELWebHttpConnection* Of(QTcpSocket* Socket) {
        // The class has no meta-object of its own: found by its name.
        QObject* child =
            Socket ? Socket->findChild<QObject*>(QString::fromLatin1(cName), Qt::FindDirectChildrenOnly) : nullptr;
        return static_cast<TZELWebHttpConnection*>(child);
    }
    QTcpSocket* Socket() const { return FSocket; }
    const QString& Peer() const { return FPeer; }
    // Connections its peer holds (this one too).
    int PeerHeld() const { return *FHeld; }
    // Waiting for its peer (no answer on its way): may be given up for another peer.
    bool Waiting() const { return FPhase == TPhase::Head || FPhase == TPhase::Body || FPhase == TPhase::Idle; }
    int64_t Since() const { return FSince; }

    // From here on the requests are read ahead of the HTTP layer.
    void StartReading() { FReading = true; }

    TRequest TakeRequest() {
        if (FRequests.isEmpty()) return {};
        return FRequests.takeFirst();
    }

    // The answer of a request was written; Close: the connection ends with it.
    void Answered(bool Close) {
        const int64_t now = NowMS();
        FLastOutput = now;
        // Handed to the system now rather than on a later pass of the event
        // loop, which a busy server may reach only after many other sockets.
        FSocket->flush();
        if (Close) return close();
        if (FSocket->bytesToWrite() > FList->Limits.MaxHttpOutput) return abort();
        if (FPhase != TPhase::Handling) return;  // the next request has begun
        FPhase = FPending.isEmpty() ? TPhase::Idle : TPhase::Head;
        FDeadline = now + (FPhase == TPhase::Idle ? FList->Limits.IdleTimeoutMs : FList->Limits.HeadTimeoutMs);
    }

    // Sends a file piece by piece as the peer takes it, and then closes the
    // connection. Later requests of the connection are not read.
    bool Stream(const QString& Path, const QByteArray& Type, bool HeadOnly) {
        auto file = std::make_unique<QFile>(Path);
        if (!file->open(QIODevice::ReadOnly)) return false;
        stopHttpLayer();
        FSocket->write("HTTP/1.1 200 OK\r\nContent-Type: " + Type +
                       "\r\nContent-Length: " + QByteArray::number(file->size()) + "\r\nConnection: close\r\n\r\n");
        FLastOutput = NowMS();
        if (HeadOnly) return close(), true;
        FFile = std::move(file);
        FPhase = TPhase::Streaming;
        pump();
        return true;
    }

    // Answers a request that is not read with its status and closes.
    void Refuse(const QByteArray& Status) {
        stopHttpLayer();
        FSocket->write("HTTP/1.1 " + Status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        FLastOutput = NowMS();
        close();
    }

    // Ends the connection when its time is up or its peer does not read.
    void Check(int64_t Now) {
        if (FSocket->state() == QAbstractSocket::UnconnectedState) return FSocket->deleteLater();
        const TZEL_HTTP_Server::TLimits& limits = FList->Limits;
        const qint64 queued = FSocket->bytesToWrite();
        if (queued > 0 || FPhase == TPhase::Streaming) {
            if (Now - FLastOutput > limits.WriteTimeoutMs || (!FFile && queued > limits.MaxHttpOutput)) abort();
            return;
        }
        if (Now < FDeadline) return;
        if (FPhase == TPhase::Idle)
            close();
        else
            abort();
    }

private:
    static constexpr const char* cName = "zelWebHttpConnection";
    static constexpr qsizetype cMaxHeadSize = 16 * 1024;

    void onReadyRead() {
        if (!FSocket->isOpen()) return;
        if (FDiscard) {
            FSocket->readAll();
            return;
        }
        if (FReading) see(FSocket->peek(FSocket->bytesAvailable()));
    }
    void see(const QByteArray& Bytes) {
        const TZEL_HTTP_Server::TLimits& limits = FList->Limits;
        FPending += Bytes;
        while (!FPending.isEmpty() && !FDiscard) {
            if (FBodyLeft > 0) {
                const qint64 n = std::min<qint64>(FBodyLeft, FPending.size());
                FPending.remove(0, n);
                FBodyLeft -= n;
                if (FBodyLeft == 0) FPhase = TPhase::Handling, FDeadline = NowMS() + limits.HeadTimeoutMs;
                continue;
            }
            if (FPhase == TPhase::Idle) {
                FPhase = TPhase::Head;
                FDeadline = NowMS() + limits.HeadTimeoutMs;
            }
            const qsizetype end = FPending.indexOf("\r\n\r\n");
            if (end < 0) {
                if (FPending.size() > cMaxHeadSize) Refuse("431 Request Header Fields Too Large");
                return;
            }
            const QByteArray head = FPending.left(end);
            FPending.remove(0, end + 4);
            const QList<QByteArray> lines = head.split('\n');
            const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
            TRequest request;
            const QByteArray target = requestLine.size() >= 2 ? requestLine.at(1) : QByteArray();
            // An absolute target names its host itself.
            if (!target.isEmpty())
                request.Path = target.startsWith('/') ? QUrl::fromEncoded("http://host" + target).path()
                                                      : QUrl::fromEncoded(target).path();
            // HTTP/1.0 closes unless asked to keep the connection; 1.1 keeps it unless asked to close.
            bool keep = requestLine.value(2).trimmed() != "HTTP/1.0";
            for (const QByteArray& line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                if (colon < 0) continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed().toLower();
                if (name == "content-length") {
                    bool ok = false;
                    FBodyLeft = value.toLongLong(&ok);
                    if (!ok || FBodyLeft < 0) return Refuse("400 Bad Request");
                    if (FBodyLeft > limits.MaxRequestBody) return Refuse("413 Payload Too Large");
                } else if (name == "transfer-encoding") {
                    // A body of unknown length is not read.
                    return Refuse("411 Length Required");
                } else if (name == "connection") {
                    if (value.contains("close")) keep = false;
                    if (value.contains("keep-alive")) keep = true;
                }
            }
            request.Close = !keep;
            FRequests << request;
            FPhase = FBodyLeft > 0 ? TPhase::Body : TPhase::Handling;
            FDeadline = NowMS() + (FBodyLeft > 0 ? limits.BodyTimeoutMs : limits.HeadTimeoutMs);
        }
    }
    // The HTTP layer reads no more of this connection; what comes is dropped.
    void stopHttpLayer() {
        FDiscard = true;
        FPending.clear();
        FRequests.clear();
        disconnect(FSocket, &QTcpSocket::readyRead, nullptr, nullptr);
        connect(FSocket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        if (FSocket->isTransactionStarted()) FSocket->commitTransaction();
        FSocket->readAll();
    }
    void close() {
        FFile.reset();
        FPhase = TPhase::Closing;
        FDeadline = NowMS() + FList->Limits.WriteTimeoutMs;
        // What the system takes now goes out with the end of the connection.
        FSocket->flush();
        FSocket->disconnectFromHost();
    }
    void abort() {
        FFile.reset();
        FPhase = TPhase::Closing;
        FSocket->abort();
        // Also when nothing is left connected to the socket (the HTTP layer
        // drops every connection of a socket whose request it cannot read).
        FSocket->deleteLater();
    }
    // Keeps at most two pieces waiting in the socket; what the system takes
    // at once is handed on at once, a few pieces in one go (a pass of the
    // event loop with more keeps other connections waiting).
    void pump() {
        if (!FFile || FPumping) return;
        FPumping = true;
        const qint64 chunk = std::max<qint64>(4096, FList->Limits.FileChunk);
        for (int pieces = 0;
             FFile && FSocket->state() == QAbstractSocket::ConnectedState && FSocket->bytesToWrite() < 2 * chunk;
             ++pieces) {
            if (pieces == 4) {
                QTimer::singleShot(0, this, [this] { pump(); });
                break;
            }
            const QByteArray data = FFile->read(chunk);
            if (data.isEmpty()) {
                if (!FFile->atEnd())
                    TZEL_HTTP_Server::WebServerLog(QStringLiteral("File cannot be read to its end: ") +
                                                   FFile->fileName() + QStringLiteral(" (") + FFile->errorString() +
                                                   QLatin1Char(')'));
                // Short of its length, the answer ends with the connection.
                FFile->atEnd() ? close() : abort();
                break;
            }
            FSocket->write(data);
            FSocket->flush();
        }
        FPumping = false;
    }

    QTcpSocket* FSocket;
    std::shared_ptr<TZELWebConnectionList> FList;
    QString FPeer;
    int* FHeld = nullptr;
    TPhase FPhase = TPhase::Head;
    int64_t FDeadline = 0;
    int64_t FLastOutput = 0;
    int64_t FSince = 0;
    bool FReading = false;
    bool FDiscard = false;
    bool FPumping = false;
    QByteArray FPending;
    QList<TRequest> FRequests;
    qint64 FBodyLeft = 0;
    std::unique_ptr<QFile> FFile;
};

// ---------------------------------------------------------------------------
// The HTTP layer: hands every request to the server object.
// ---------------------------------------------------------------------------

class TZELWebHttpServer : public QAbstractHttpServer {
public:
    explicit TZELWebHttpServer(TZEL_HTTP_Server* Owner) : FOwner(Owner) {}

protected:
    bool handleRequest(const QHttpServerRequest& Request, QTcpSocket* Socket) override {
        QByteArray method;
        switch (Request.method()) {
            case QHttpServerRequest::Method::Get:
                method = "GET";
                break;
            case QHttpServerRequest::Method::Head:
                method = "HEAD";
                break;
            case QHttpServerRequest::Method::Post:
                method = "POST";
                break;
            default:
                method = "OTHER";
                break;
        }
        QByteArray body, type;
        int status = 200;
        // A request whose target is not known is answered as an unknown one.
        TZELWebHttpConnection* connection = TZELWebHttpConnection::Of(Socket);
        const TZELWebHttpConnection::TRequest request =
            connection ? connection->TakeRequest() : TZELWebHttpConnection::TRequest{};
        FOwner->TrafficLog(Socket->peerAddress().toString() + QLatin1Char(':') + QString::number(Socket->peerPort()),
                           QStringLiteral("HTTP"), QString::fromLatin1(method) + QLatin1Char(' ') + request.Path);
        QString stream;
        FOwner->handleHttp(method, request.Path, Request.value("authorization"), body, type, status, &stream);
        if (!stream.isEmpty() && connection && connection->Stream(stream, type, method == "HEAD")) return true;
        const QByteArray keep = request.Close ? QByteArray("close") : QByteArray("keep-alive");
        QHttpServerResponder responder = makeResponder(Request, Socket);
        if (status == 401) {
            // The connection ends: a retry with a password comes on a new
            // one, whose password is checked before the request goes on.
            responder.write(QByteArray("Password required"),
                            {{"Content-Type", "text/plain"},
                             {"WWW-Authenticate", "Basic realm=\"ZEL-Web Server\""},
                             {"Connection", "close"}},
                            QHttpServerResponder::StatusCode::Unauthorized);
            if (connection)
                connection->Answered(true);
            else
                Socket->disconnectFromHost();
            return true;
        } else {
            if (type.isEmpty()) type = "text/html";
            if (!stream.isEmpty()) {
                body.clear();
                status = 404;
            }
            responder.write(body, {{"Content-Type", type}, {"Connection", keep}},
                            QHttpServerResponder::StatusCode(status));
        }
        if (connection) connection->Answered(request.Close);
        return true;
    }
    void missingHandler(const QHttpServerRequest& Request, QTcpSocket* Socket) override {
        makeResponder(Request, Socket).write(QHttpServerResponder::StatusCode::NotFound);
        if (TZELWebHttpConnection* connection = TZELWebHttpConnection::Of(Socket)) connection->Answered(false);
    }

private:
    TZEL_HTTP_Server* FOwner;
};

// ---------------------------------------------------------------------------
// The listening socket: looks at the head of each request; WebSocket
// upgrades go to the WebSocket server, everything else to the HTTP layer.
// Connections beyond the cap or beyond the share of their peer's address are
// answered "busy" and closed; when the system has no descriptor left, taking
// connections pauses and starts again after a growing wait.
// ---------------------------------------------------------------------------

class TZELWebFrontServer : public QTcpServer {
public:
    static constexpr int cMaxHeadSize = 16 * 1024;
    std::function<void(QTcpSocket*)> OnWebSocket;
    // Asked before an HTTP request goes on; true when it takes the request
    // and calls the function it is handed to let it go on later.
    std::function<bool(QTcpSocket*, const QByteArray& Head, std::function<void()> Dispatch)> BeforeHttp;

    explicit TZELWebFrontServer(const TZEL_HTTP_Server::TLimits& Limits)
        : FList(std::make_shared<TZELWebConnectionList>()) {
        FList->Limits = Limits;
        connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) { backOff(errorString()); });
    }
    ~TZELWebFrontServer() override {
        while (!FRefusals.empty()) refuseOne();
    }

    // After listen(): watches the wake-ups of the listening socket. The
    // socket layer takes a refused accept (no descriptor left) for a passing
    // one and tries again at once, so the waiting connection would wake the
    // loop again and again.
    void WatchAccepts() {
        for (QSocketNotifier* n : findChildren<QSocketNotifier*>())
            if (n->type() == QSocketNotifier::Read && n->socket() == socketDescriptor()) n->installEventFilter(this);
    }

    QTcpSocket* nextPendingConnection() override {
        if (FReady.isEmpty()) return nullptr;
        return FReady.takeFirst();
    }
    bool hasPendingConnections() const override { return !FReady.isEmpty(); }

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::SockAct) return QTcpServer::eventFilter(Watched, Event);
        // Three wake-ups in a row that took no connection.
        if (FWokeWithoutConnection && ++FEmptyWakeUps >= 3) {
            FEmptyWakeUps = 0;
            backOff(QStringLiteral("no connection could be taken (no descriptor left?)"));
            return true;
        }
        FWokeWithoutConnection = true;
        // The socket layer takes every connection that waits; they are
        // handled after that, in the order of what their peers hold.
        FTaking = true;
        const bool handled = static_cast<QObject*>(Watched)->event(Event);
        FTaking = false;
        takeAccepted();
        return handled;
    }

    int Count() const { return int(FList->All.size()); }
    qint64 Queued() const {
        qint64 n = 0;
        for (const TZELWebHttpConnection* c : FList->All) n += c->Socket()->bytesToWrite();
        return n;
    }
    void Sweep() {
        const int64_t now = NowMS();
        const std::vector<QPointer<TZELWebHttpConnection>> all(FList->All.begin(), FList->All.end());
        for (const auto& c : all)
            if (c) c->Check(now);
    }

protected:
    void incomingConnection(qintptr Descriptor) override {
        FBackoffMs = 0;
        FWokeWithoutConnection = false;
        FEmptyWakeUps = 0;
        FAccepted.push_back(Descriptor);
        // The descriptors held for later stay bounded.
        if (FAccepted.size() + FRefusals.size() > cMaxHeldForLater) {
            if (!FRefusals.empty())
                refuseOne();
            else
                takeAccepted();
        }
        if (!FTaking) takeAccepted();
    }

private:
    // The connections taken in one wake-up: those of peers that hold the
    // fewest go first, so that a peer with many connections waiting to be
    // taken never makes another peer's request wait for all of them. A
    // connection that is not kept is answered "busy" from its descriptor, a
    // few at a time on the following passes of the event loop, so that new
    // connections are taken and answered in between.
    static constexpr size_t cMaxHeldForLater = 256;
    static constexpr int cRefusalsPerPass = 32;
    void takeAccepted() {
        struct TTaken {
            qintptr Descriptor;
            QString Peer;
            int Held;
        };
        std::vector<TTaken> taken;
        taken.reserve(FAccepted.size());
        for (const qintptr descriptor : std::exchange(FAccepted, {})) {
            const QByteArray raw = PlatformSocketPeerAddress(descriptor);
            QHostAddress address;
            if (raw.size() == 4)
                address.setAddress(qFromBigEndian<quint32>(raw.constData()));
            else if (raw.size() == 16)
                address.setAddress(reinterpret_cast<const quint8*>(raw.constData()));
            const QString peer = address.isNull() ? QString() : address.toString();
            const auto share = FList->PerPeer.find(peer);
            taken.push_back({descriptor, peer, share != FList->PerPeer.end() ? share->second : 0});
        }
        std::stable_sort(taken.begin(), taken.end(), [](const TTaken& A, const TTaken& B) { return A.Held < B.Held; });
        for (const TTaken& t : taken) {
            const auto share = FList->PerPeer.find(t.Peer);
            const int held = share != FList->PerPeer.end() ? share->second : 0;
            if (!t.Peer.isEmpty() &&
                (held >= FList->Limits.MaxHttpConnectionsPerPeer ||
                 (int(FList->All.size()) >= FList->Limits.MaxHttpConnections && !makeRoomFor(held)))) {
                note(t.Peer + QStringLiteral(" Connection refused: too many connections"));
                FRefusals.push_back(t.Descriptor);
                continue;
            }
            keep(t.Descriptor);
        }
        while (FRefusals.size() > cMaxHeldForLater) refuseOne();
        if (!FRefusals.empty() && !FRefusalsQueued) {
            FRefusalsQueued = true;
            QMetaObject::invokeMethod(
                this, [this] { refuseSome(); }, Qt::QueuedConnection);
        }
    }
    void refuseOne() {
        PlatformSendAndCloseSocket(
            FRefusals.front(), "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        FRefusals.pop_front();
    }
    void refuseSome() {
        FRefusalsQueued = false;
        for (int i = 0; i < cRefusalsPerPass && !FRefusals.empty(); ++i) refuseOne();
        if (!FRefusals.empty()) {
            FRefusalsQueued = true;
            QMetaObject::invokeMethod(
                this, [this] { refuseSome(); }, Qt::QueuedConnection);
        }
    }

    void keep(qintptr Descriptor) {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(Descriptor)) {
            socket->deleteLater();
            return;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const QString peer = socket->peerAddress().toString();
        const auto share = FList->PerPeer.find(peer);
        const int held = share != FList->PerPeer.end() ? share->second : 0;
        if (held >= FList->Limits.MaxHttpConnectionsPerPeer ||
            (int(FList->All.size()) >= FList->Limits.MaxHttpConnections && !makeRoomFor(held))) {
            note(peer + QStringLiteral(" Connection refused: too many connections"));
            socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            // Handed to the system now, so that the descriptor is given back at once.
            socket->flush();
            socket->disconnectFromHost();
            if (socket->state() == QAbstractSocket::UnconnectedState) {
                socket->deleteLater();
                return;
            }
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(FList->Limits.WriteTimeoutMs, socket, [socket] { socket->abort(); });
            return;
        }
        // Times its head and its life from here on.
        new TZELWebHttpConnection(socket, FList, peer);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { look(socket); });
        // A head that came with the connection is read and answered now
        // rather than on a later pass of the event loop, which a flood of
        // other connections can make long. Without one nothing waits.
        socket->waitForReadyRead(0);
    }

    // All connections are taken: a waiting connection of a peer that holds
    // more than the new peer is given up, the oldest of the peers that hold
    // the most. Peers that fill the cap with connections that wait never lock
    // others out.
    bool makeRoomFor(int Held) {
        TZELWebHttpConnection* victim = nullptr;
        int victimHeld = 0;
        for (TZELWebHttpConnection* c : FList->All) {
            if (!c->Waiting()) continue;
            const int held = c->PeerHeld();
            if (held <= Held) continue;
            if (!victim || held > victimHeld || (held == victimHeld && c->Since() < victim->Since())) {
                victim = c;
                victimHeld = held;
            }
        }
        if (!victim) return false;
        // Leaves the list at once; the socket goes on the next pass.
        QTcpSocket* socket = victim->Socket();
        delete victim;
        socket->abort();
        socket->deleteLater();
        return true;
    }

    void look(QTcpSocket* Socket) {
        if (Socket->property("zelDispatched").toBool()) return;
        const QByteArray head = Socket->peek(cMaxHeadSize + 1);
        const int end = head.indexOf("\r\n\r\n");
        if (end < 0 && head.size() <= cMaxHeadSize) return;
        if (end < 0) {
            Socket->setProperty("zelDispatched", true);
            disconnect(Socket, nullptr, this, nullptr);
            if (TZELWebHttpConnection* connection = TZELWebHttpConnection::Of(Socket))
                connection->Refuse("431 Request Header Fields Too Large");
            return;
        }
        Socket->setProperty("zelDispatched", true);
        disconnect(Socket, nullptr, this, nullptr);
        static const QRegularExpression upgrade(QStringLiteral(R"(\r\nupgrade:\s*websocket\s*\r\n)"),
                                                QRegularExpression::CaseInsensitiveOption);
        if (upgrade.match(QString::fromLatin1(head.left(end + 2))).hasMatch() && OnWebSocket) {
            // The WebSocket server owns and times it from here on.
            delete TZELWebHttpConnection::Of(Socket);
            OnWebSocket(Socket);
            return;
        }
        if (BeforeHttp) {
            QPointer<QTcpSocket> socket(Socket);
            if (BeforeHttp(Socket, head.left(end + 2), [this, socket] {
                    if (socket) dispatchHttp(socket);
                }))
                return;
        }
        dispatchHttp(Socket);
    }
    void dispatchHttp(QTcpSocket* Socket) {
        // Read ahead of the HTTP layer, which connects to the socket later.
        if (TZELWebHttpConnection* connection = TZELWebHttpConnection::Of(Socket)) connection->StartReading();
        FReady << Socket;
        // The HTTP layer takes connections when the server reports one.
        QMetaObject::invokeMethod(this, "pendingConnectionAvailable", Qt::DirectConnection);
        // The head is already here: the HTTP layer reads it now.
        emit Socket->readyRead();
    }
    void backOff(const QString& Why) {
        pauseAccepting();
        FWokeWithoutConnection = false;
        FBackoffMs = std::clamp(FBackoffMs * 2, 50, 1000);
        note(QStringLiteral("Taking connections paused for %1 ms: ").arg(FBackoffMs) + Why);
        QTimer::singleShot(FBackoffMs, this, [this] { resumeAccepting(); });
    }
    // Refusals and pauses are logged once in 5 s at most.
    void note(const QString& Text) {
        const int64_t now = NowMS();
        if (FNoteAt != 0 && now - FNoteAt < 5000) {
            ++FNotesLeftOut;
            return;
        }
        TZEL_HTTP_Server::WebServerLog(
            Text +
            (FNotesLeftOut ? QStringLiteral(" (%1 more since the last such line)").arg(FNotesLeftOut) : QString()));
        FNoteAt = now;
        FNotesLeftOut = 0;
    }

    std::shared_ptr<TZELWebConnectionList> FList;
    QList<QTcpSocket*> FReady;
    std::vector<qintptr> FAccepted;
    bool FTaking = false;
    std::deque<qintptr> FRefusals;  // answered "busy" on the next passes
    bool FRefusalsQueued = false;
    int FBackoffMs = 0;
    bool FWokeWithoutConnection = false;
    int FEmptyWakeUps = 0;
    int64_t FNoteAt = 0;
    int FNotesLeftOut = 0;
};

// ---------------------------------------------------------------------------
// Channels
// ---------------------------------------------------------------------------

struct TZEL_HTTP_Server::TChannel {
    QString Name;
    std::function<QString()> Key;      // cheap value compared with the record
    std::function<QString()> Payload;  // built only for a subscribed channel
    QString Record;
};

TZEL_HTTP_Server::TZEL_HTTP_Server(QObject* Parent) : QObject(Parent) {
    FZELWebControlStates_Manager = std::make_unique<TZELWebControlStates_Manager>();
    FZELWebCommands_Manager = std::make_unique<TZELWebCommands_Manager>(&FZELWebCommands_LastChangedTag);
    FPasswordChecks = std::make_unique<TZELWebPasswordChecks>();
    buildChannels();
}

TZEL_HTTP_Server::~TZEL_HTTP_Server() {
    SetEnabled(false);
    if (FormZEL_HTTP_Server == this) FormZEL_HTTP_Server = nullptr;
}

void TZEL_HTTP_Server::buildChannels() {
    const auto media = [] { return GlobalMediaManager; };
    const auto project = [media]() -> TMehrSpurProjekt* { return media() ? media()->MehrSpurProjekt() : nullptr; };
    const auto position = [media] { return media() ? media()->PlayPosition() : int64_t{0}; };
    const auto timeText = [media](int64_t P, bool Short) {
        return media() ? media()->PositionToTimeStr(P, Short) : QString::number(P);
    };
    auto same = [](std::function<QString()> F) { return std::make_pair(F, F); };
    auto add = [this](const QString& Name, std::pair<std::function<QString()>, std::function<QString()>> KP) {
        FChannels.push_back({Name, KP.first, KP.second, QString()});
    };
    add(QStringLiteral("cpu"), same([media] { return QString::number(media() ? media()->CPU_Total_Current() : 0); }));
    add(QStringLiteral("fps"),
        same([] { return QString::number(double(CallOr(RendererServices().RenderAverageFPS, 0.0f)), 'g', 15); }));
    add(QStringLiteral("idle"), same([] { return CallOr(WebServerServices().IdleFreqText, QString()); }));
    add(QStringLiteral("Vol_Out"), same([media] { return QString::number(media() ? media()->Volume() : 0); }));
    add(QStringLiteral("Vol_App"), same([] {
            const auto v = CallOr(WebServerServices().AppVolumePercent, std::optional<int>{});
            return v ? QString::number(*v) : QString();
        }));
    add(QStringLiteral("Mute_App"), same([] {
            const auto m = CallOr(WebServerServices().AppMuted, std::optional<bool>{});
            return m ? (*m ? QStringLiteral("Muted") : QStringLiteral("Unmuted")) : QString();
        }));
    add(QStringLiteral("PlaybackStatus"), same([media] {
            static const char* names[] = {"Closed", "Stopped", "Paused", "Playing", "Recording"};
            const int s = media() ? int(media()->Status()) : 0;
            return QString::fromLatin1(names[(s >= 0 && s <= 4) ? s : 0]);
        }));
    add(QStringLiteral("Playposition_long"),
        {[position] { return QString::number(position()); }, [=] { return timeText(position(), false); }});
    add(QStringLiteral("Playposition"),
        {[position] { return QString::number(position()); }, [=] { return timeText(position(), true); }});
    add(QStringLiteral("PlaybackSpeed"), same([media] {
            if (!media()) return QString();
            return PaddedRate(media()->PlaybackRate()) + QLatin1Char(' ') + PaddedRate(media()->Playbackrate_Min()) +
                   QLatin1Char(' ') + PaddedRate(media()->Playbackrate_Max());
        }));
    add(QStringLiteral("PlaybackStartsIn"),
        same([media] { return media() ? media()->NextStartPlaybackTime_TimeUntilInfoStr() : QString(); }));
    add(QStringLiteral("PlaybackContinue"), same([] {
            return CallOr(ControlTrackServices().IgnoreActionNextRun, false) ? QStringLiteral("True")
                                                                             : QStringLiteral("False");
        }));
    add(QStringLiteral("ProjectLength"), same([=] {
            const TMehrSpurProjekt* p = project();
            return timeText(p ? p->ProjektLength() : 0, true);
        }));
    add(QStringLiteral("ProjectName"), same([=] {
            const TMehrSpurProjekt* p = project();
            return p ? p->ProjektDateiName() : QStringLiteral("no project loaded...");
        }));
    add(QStringLiteral("ControlCommandsList"),
        {[] { return QString::number(CallOr(WebServerServices().ControlManagerLastChangedTag, 0.0), 'g', 17); },
         [] { return CallOr(WebServerServices().ControlCommandsList, QString()); }});
    add(QStringLiteral("ZELWebCommands"), {[this] { return QString::number(FZELWebCommands_LastChangedTag.load()); },
                                           [this] {
                                               QString t = GlobalWebCommands + FZELWebCommands_Manager->WebCommands();
                                               t.replace(QLatin1Char('"'), QLatin1Char('\''));
                                               t.remove(QLatin1Char('\n'));
                                               t.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
                                               return t;
                                           }});
    add(QStringLiteral("ZELWebControlStates"),
        {[this] {
             FZELWebControlStates_Manager->IdleAction();
             return FZELWebControlStates_Manager->ZELWebControlStates().toLower();
         },
         [this] { return FZELWebControlStates_Manager->ZELWebControlStates(); }});
    add(QStringLiteral("LivePlayers"), same([] {
            QString text;
            CallIfSet(VideoServices().LivePlayers, text);
            return text;
        }));
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

bool TZEL_HTTP_Server::SetPortText(const QString& Text) {
    bool ok = false;
    const uint port = Text.trimmed().toUInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        WebServerLog(QStringLiteral("Port \"") + Text + QStringLiteral("\" is no port number (1 to 65535); port ") +
                     Port + QStringLiteral(" is kept"));
        return false;
    }
    Port = QString::number(port);
    return true;
}

void TZEL_HTTP_Server::LoadSettings() {
    SetPortText(GlobalIni_ReadString(cSection, QStringLiteral("Port"), Port));
    Interface = GlobalIni_ReadString(cSection, QStringLiteral("Interface"), Interface);
    Page = GlobalIni_ReadString(cSection, QStringLiteral("Page"), Page);
    // Several lines are kept as the first line under the key and the others
    // under numbered keys, so a file of one line reads as before.
    QStringList lines{GlobalIni_ReadString(cSection, QStringLiteral("GlobalWebCommands"), GlobalWebCommands)};
    const int count = GlobalIni_ReadInteger(cSection, QStringLiteral("GlobalWebCommands_Lines"), 1);
    for (int i = 2; i <= count; ++i)
        lines << GlobalIni_ReadString(cSection, QStringLiteral("GlobalWebCommands_Line%1").arg(i), QString());
    GlobalWebCommands = lines.join(QStringLiteral("\r\n"));
    ZELWebCommands_LastChangedTag_INC();
    Logging = GlobalIni_ReadBool(cSection, QStringLiteral("Logging"), Logging);
    Channels_LogOutput = GlobalIni_ReadBool(cSection, QStringLiteral("Channels_LogOutput"), Channels_LogOutput);
    Enabled = GlobalIni_ReadBool(cSection, QStringLiteral("Enabled"), Enabled);
    ProtectPages = GlobalIni_ReadBool(cSection, QStringLiteral("ProtectPages"), ProtectPages);
    const QString hash = GlobalIni_ReadString(cSection, QStringLiteral("PasswordHash"), PasswordHash);
    if (hash.isEmpty() || IsPasswordHash(hash))
        PasswordHash = hash;
    else
        WebServerLog(
            QStringLiteral("The stored password is no password hash; commands stay refused until a "
                           "password is set"));
}

void TZEL_HTTP_Server::SaveSettings() {
    GlobalIni_WriteString(cSection, QStringLiteral("Port"), Port);
    GlobalIni_WriteString(cSection, QStringLiteral("Page"), Page);
    const QStringList lines = QString(GlobalWebCommands).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    GlobalIni_WriteString(cSection, QStringLiteral("GlobalWebCommands"), lines.value(0));
    GlobalIni_WriteInteger(cSection, QStringLiteral("GlobalWebCommands_Lines"), int(lines.size()));
    for (int i = 2; i <= lines.size(); ++i)
        GlobalIni_WriteString(cSection, QStringLiteral("GlobalWebCommands_Line%1").arg(i), lines.at(i - 1));
    GlobalIni_WriteBool(cSection, QStringLiteral("Logging"), Logging);
    GlobalIni_WriteBool(cSection, QStringLiteral("Channels_LogOutput"), Channels_LogOutput);
    GlobalIni_WriteBool(cSection, QStringLiteral("Enabled"), Enabled);
    GlobalIni_WriteString(cSection, QStringLiteral("Interface"), Interface);
    GlobalIni_WriteBool(cSection, QStringLiteral("ProtectPages"), ProtectPages);
    GlobalIni_WriteString(cSection, QStringLiteral("PasswordHash"), PasswordHash);
}

void TZEL_HTTP_Server::SetPassword(const QString& Password) {
    PasswordHash = Password.isEmpty() ? QString() : HashPassword(Password);
    FGoodAuthorizations.clear();
}

// ---------------------------------------------------------------------------
// Log
// ---------------------------------------------------------------------------

void TZEL_HTTP_Server::WebServerLog(const QString& Text) {
    if (Text.isEmpty()) return;
    QString text = ZELWebWithoutSecrets(Text);
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n'))) text.chop(1);
    std::lock_guard lock(WebServerLog_CS);
    const int32_t n = ++WebServerLogCounter;
    GlobalApplicationHintText(QStringLiteral("#%1: ").arg(n) + text, true, cLogSource);
    if (FormZEL_HTTP_Server && LoggingCopy.load() == 1) {
        WebServerLogLines << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
                                 QStringLiteral(" #%1: ").arg(n) + text;
        while (WebServerLogLines.size() > 100) WebServerLogLines.removeFirst();
    }
}

QStringList TZEL_HTTP_Server::TakeLogLines() {
    std::lock_guard lock(WebServerLog_CS);
    return std::exchange(WebServerLogLines, {});
}

// ---------------------------------------------------------------------------
// Traffic log file
// ---------------------------------------------------------------------------

void TZEL_HTTP_Server::SetTrafficLogging(bool On) {
    std::lock_guard lock(FTrafficLog_CS);
    const QString name = ExeNameNoExt + QStringLiteral("_ZEL-WebServerLog.txt");
    // Before the data folders are known there is no Logs folder; the file
    // then is not written anywhere else.
    FTrafficLogFileName = Path_Logs.isEmpty() ? QString() : Path_Logs + QLatin1Char('/') + name;
    FTrafficLog.close();
    if (On && (FTrafficLogFileName.isEmpty() || !QFileInfo::exists(FTrafficLogFileName))) {
        QFile file(FTrafficLogFileName);
        if (!FTrafficLogFileName.isEmpty() && file.open(QIODevice::WriteOnly))
            WebServerLog(QStringLiteral("Creating logfile OK: ") + FTrafficLogFileName);
        else
            WebServerLog(QStringLiteral("Creating logfile FAILED: ") +
                         (FTrafficLogFileName.isEmpty() ? name : FTrafficLogFileName));
    }
    if (On && QFileInfo::exists(FTrafficLogFileName)) {
        FTrafficLog.setFileName(FTrafficLogFileName);
        if (!FTrafficLog.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            WebServerLog(QStringLiteral("Traffic log cannot be written: ") + FTrafficLogFileName +
                         QStringLiteral(" (") + FTrafficLog.errorString() + QLatin1Char(')'));
    }
    FTrafficLogEnabled.store(On);
}

void TZEL_HTTP_Server::TrafficLog(const QString& Connection, const QString& Kind, const QString& Text) {
    if (!FTrafficLogEnabled.load()) return;
    std::lock_guard lock(FTrafficLog_CS);
    if (!FTrafficLog.isOpen()) return;
    QString text = ZELWebWithoutSecrets(Text);
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
                         QLatin1Char(' ') + Connection + QLatin1Char(' ') + Kind + QStringLiteral(": ") + text +
                         QLatin1Char('\n');
    FTrafficLog.write(line.toUtf8());
    FTrafficLog.flush();
    if (FTrafficLog.size() < TrafficLogMaxSize.load()) return;
    // The full file becomes the newest backup; the oldest goes.
    FTrafficLog.close();
    if (!SaveNumberedBackups(FTrafficLogFileName, cTrafficLogBackups - 1)) {
        // A file that cannot be moved is not written on without bound.
        WebServerLog(QStringLiteral("Traffic log is full and cannot be moved to a backup; it stops: ") +
                     FTrafficLogFileName);
        return;
    }
    FTrafficLog.setFileName(FTrafficLogFileName);
    if (!FTrafficLog.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        WebServerLog(QStringLiteral("Traffic log cannot be written: ") + FTrafficLogFileName + QStringLiteral(" (") +
                     FTrafficLog.errorString() + QLatin1Char(')'));
}

void TZEL_HTTP_Server::sendText(TClient* Client, const QString& Text) {
    if (Client->DroppedAt) return;
    // Output that the client does not take is not added to without bound: the
    // text is left out, and the client gets every channel again once it has
    // taken what waits.
    const qint64 queued = Client->Socket->bytesToWrite();
    if (queued > 0 && queued + Text.size() > Limits.MaxWebSocketOutput) {
        Client->Skipped = true;
        return;
    }
    if (queued == 0) Client->LastOutput = NowMS();
    TrafficLog(Client->Text, QStringLiteral("WS OUT"), Text);
    Client->Socket->sendTextMessage(Text);
}

void TZEL_HTTP_Server::dropClient(TClient* Client, const QString& Reason) {
    if (Client->DroppedAt) return;
    Client->DroppedAt = std::max<int64_t>(1, NowMS());
    Client->Socket->close(QWebSocketProtocol::CloseCodePolicyViolated, Reason);
}

void TZEL_HTTP_Server::sweepClients() {
    QMutexLocker lock(&SyncAccess_CS);
    const int64_t now = NowMS();
    const int idle = std::max(10, Limits.WebSocketIdleTimeoutMs);
    std::vector<TClient*> cut, idleOnes;
    for (const auto& c : FClients) {
        TClient* client = c.get();
        const qint64 queued = client->Socket->bytesToWrite();
        if (client->DroppedAt) {
            // A dropped client that does not take the close is cut off.
            if (now - client->DroppedAt > std::min(1000, Limits.WriteTimeoutMs)) cut.push_back(client);
        } else if (now - client->LastHeard > idle) {
            idleOnes.push_back(client);
        } else if (queued > 0 && now - client->LastOutput > Limits.WriteTimeoutMs) {
            WebServerLog(client->Text + QStringLiteral(" wsDisconnect: the client does not read"));
            cut.push_back(client);
        } else {
            // A browser answers pings by itself; a client that stays quiet is asked.
            if (now - client->LastHeard > idle / 2 && now - client->LastPing > idle / 4) {
                client->LastPing = now;
                client->Socket->ping();
            }
            if (client->Skipped && queued == 0) {
                client->Skipped = false;
                ChannelUpdateForceCompleteUpdate = true;
            }
        }
    }
    // Closing may end a connection at once, and with it its client.
    const auto present = [this](TClient* Client) {
        return std::any_of(FClients.begin(), FClients.end(),
                           [Client](const std::unique_ptr<TClient>& C) { return C.get() == Client; });
    };
    for (TClient* client : idleOnes) {
        if (!present(client)) continue;
        WebServerLog(client->Text + QStringLiteral(" wsDisconnect: nothing heard for %1 s").arg(idle / 1000.0));
        dropClient(client, QStringLiteral("Idle"));
    }
    for (TClient* client : cut)
        if (present(client)) client->Socket->abort();
}

int TZEL_HTTP_Server::HttpConnectionCount() const { return FFront ? FFront->Count() : 0; }

qint64 TZEL_HTTP_Server::QueuedOutputBytes() const {
    qint64 n = FFront ? FFront->Queued() : 0;
    for (const auto& c : FClients) n += c->Socket->bytesToWrite();
    return n;
}

// ---------------------------------------------------------------------------
// Running
// ---------------------------------------------------------------------------

bool TZEL_HTTP_Server::IsRunning() const { return FServer != nullptr; }

QString TZEL_HTTP_Server::suggestFreePort() const {
    for (quint16 p = 8080; p < 8100; ++p) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, p)) return QString::number(p);
    }
    QTcpServer probe;
    return probe.listen(QHostAddress::Any, 0) ? QString::number(probe.serverPort()) : QStringLiteral("8080");
}

bool TZEL_HTTP_Server::SetEnabled(bool aEnabled) {
    if (aEnabled == IsRunning()) return true;
    if (aEnabled) {
        bool ok = false;
        const uint number = Port.toUInt(&ok);
        const quint16 port = quint16(ok && number <= 65535 ? number : 80);
        QHostAddress address = QHostAddress::Any;
        if (!Interface.trimmed().isEmpty() && !address.setAddress(Interface.trimmed())) {
            LastStartError =
                QStringLiteral("Server.Start FAILED: \"") + Interface + QStringLiteral("\" is no interface address");
            WebServerLog(LastStartError);
            return false;
        }
        auto tcp = std::make_unique<TZELWebFrontServer>(Limits);
        tcp->setMaxPendingConnections(64);
        // A queue long enough that a burst of connections does not make the
        // system drop new ones before they are taken (and answered or refused).
        tcp->setListenBacklogSize(1024);
        if (!tcp->listen(address, port)) {
            QString text = QStringLiteral("Server.Start FAILED: port ") + QString::number(port) +
                           QStringLiteral(" cannot be opened (") + tcp->errorString() + QLatin1Char(')');
            if (port < 1024) text += QStringLiteral("; ports below 1024 need administrator privileges on Linux");
            text += QStringLiteral("; port ") + suggestFreePort() + QStringLiteral(" is free");
            if (text != LastStartError) WebServerLog(text);
            LastStartError = text;
            return false;
        }
        LastStartError.clear();
        tcp->WatchAccepts();
        FStartRequested = true;
        FServer = std::make_unique<TZELWebHttpServer>(this);
        FWebSockets =
            std::make_unique<QWebSocketServer>(QStringLiteral("ZEL-Web Server"), QWebSocketServer::NonSecureMode);
        FWebSockets->setMaxPendingConnections(cMaxWebSocketConnections);
        connect(FWebSockets.get(), &QWebSocketServer::newConnection, this, [this] { onNewWebSocket(); });
        tcp->BeforeHttp = [this](QTcpSocket* Socket, const QByteArray& Head, std::function<void()> Dispatch) {
            return holdForPasswordCheck(Socket, Head, std::move(Dispatch));
        };
        tcp->OnWebSocket = [this](QTcpSocket* Socket) {
            Socket->setParent(nullptr);
            FWebSockets->handleConnection(Socket);
            emit Socket->readyRead();
        };
        FServerPort = tcp->serverPort();
        WebServerLog(QStringLiteral("Server.Port:") + QString::number(FServerPort));
        FFront = tcp.get();
        FSweep = std::make_unique<QTimer>();
        const int shortest = std::min({Limits.HeadTimeoutMs, Limits.BodyTimeoutMs, Limits.IdleTimeoutMs,
                                       Limits.WriteTimeoutMs, Limits.WebSocketIdleTimeoutMs});
        FSweep->setInterval(std::clamp(shortest / 4, 10, 1000));
        connect(FSweep.get(), &QTimer::timeout, this, [this] {
            if (FFront) FFront->Sweep();
            sweepClients();
        });
        FSweep->start();
        tcp->setParent(FServer.get());
        FServer->bind(tcp.release());
        WebServerLog(QStringLiteral("Server.Start"));
        WebServerLog(QStringLiteral("Server startup"));
        return true;
    }
    FStartRequested = false;
    WebServerLog(QStringLiteral("Server.CloseAll"));
    {
        QMutexLocker lock(&SyncAccess_CS);
        auto clients = std::move(FClients);
        FClients.clear();
        for (auto& c : clients) {
            c->Socket->disconnect(this);
            c->Socket->close();
        }
        FAuthPending.clear();
        ChannelsInUseList.clear();
    }
    WebServerLog(QStringLiteral("Server.Stopping..."));
    FSweep.reset();
    FFront = nullptr;
    FServer.reset();
    FWebSockets.reset();
    FServerPort = 0;
    WebServerLog(QStringLiteral("Server.Stopping...OK"));
    WebServerLog(QStringLiteral("Server shutdown"));
    return true;
}

void TZEL_HTTP_Server::FormWillBeClosed() {
    SaveSettings();
    SetEnabled(false);
}

void TZEL_HTTP_Server::IdleAction(QObject*, int64_t IdleTime) {
    try {
        if (!FormIsInitialized) {
            FormIsInitialized = true;
            LoadSettings();
            FNextSetEnabled_IdleTime = IdleTime;
            FLastChannelPass = IdleTime;
        }
        LoggingCopy.store(Logging ? 1 : 0);
        ChannelLogCopy.store(Channels_LogOutput ? 1 : 0);
        if (Logging != TrafficLogEnabled()) SetTrafficLogging(Logging);
        if (IdleTime >= FNextSetEnabled_IdleTime) {
            FNextSetEnabled_IdleTime = IdleTime + 5000;
            SetEnabled(Enabled);
        }
        if (Enabled && IsRunning() && IdleTime - FLastChannelPass > 50) {
            FLastChannelPass = IdleTime;
            if (SyncAccess_CS.tryLock()) {
                struct TUnlock {
                    QRecursiveMutex& M;
                    ~TUnlock() { M.unlock(); }
                } unlock{SyncAccess_CS};
                ChannelPass();
            }
        }
    } catch (...) {
        WebServerLog(QStringLiteral(".IdleAction exception: ") + ExceptionText(std::current_exception()));
    }
}

// ---------------------------------------------------------------------------
// HTTP
// ---------------------------------------------------------------------------

bool TZEL_HTTP_Server::httpAuthorized(const QByteArray& Authorization) {
    if (!ProtectPages) return true;
    // The slow hash never runs here: a password was checked on a worker
    // before its request came (holdForPasswordCheck).
    return !PasswordHash.isEmpty() && Authorization.startsWith("Basic ") && FGoodAuthorizations.contains(Authorization);
}

bool TZEL_HTTP_Server::holdForPasswordCheck(QTcpSocket* Socket, const QByteArray& Head,
                                            std::function<void()> Dispatch) {
    QByteArray authorization;
    for (const QByteArray& line : Head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization")
            authorization = line.mid(colon + 1).trimmed();
    }
    if (!ProtectPages || PasswordHash.isEmpty() || !authorization.startsWith("Basic ") ||
        FGoodAuthorizations.contains(authorization))
        return false;
    const QByteArray decoded = QByteArray::fromBase64(authorization.mid(6));
    const QString password = QString::fromUtf8(decoded.mid(decoded.indexOf(':') + 1));
    const QString hash = PasswordHash;
    const auto started = FPasswordChecks->Check(
        Socket->peerAddress(), hash, password, Socket,
        [this, hash, authorization, Dispatch = std::move(Dispatch)](bool Accepted) {
            if (Accepted && hash == PasswordHash && !FGoodAuthorizations.contains(authorization)) {
                FGoodAuthorizations << authorization;
                while (FGoodAuthorizations.size() > 8) FGoodAuthorizations.removeFirst();
            }
            Dispatch();
        });
    if (started != TZELWebPasswordChecks::TStart::Started) {
        const QString peer = Socket->peerAddress().toString();
        const QString line = FPeerLogLimit.Line(
            peer, peer + QStringLiteral(" HTTP password refused unchecked: ") +
                      (started == TZELWebPasswordChecks::TStart::Busy ? QStringLiteral("too many checks waiting")
                                                                      : QStringLiteral("too many failed tries")));
        if (!line.isEmpty()) WebServerLog(line);
        return false;
    }
    // A client that leaves while its password is checked is freed here; the
    // HTTP layer frees the others.
    connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
    return true;
}

bool TZEL_HTTP_Server::handleHttp(const QByteArray& Method, const QString& Document, const QByteArray& Authorization,
                                  QByteArray& Body, QByteArray& ContentType, int& Status, QString* StreamFile) {
    QMutexLocker lock(&SyncAccess_CS);
    if (Method != "GET" && Method != "HEAD") {
        WebServerLog(QStringLiteral("OnCommandOther(") + QString::fromLatin1(Method) +
                     QStringLiteral("): Unknown command..."));
        Status = 404;
        return false;
    }
    if (!httpAuthorized(Authorization)) {
        Status = 401;
        return false;
    }
    const auto serve = [&](const QString& Path, const QByteArray& Type) {
        QFile f(Path);
        if (!f.open(QIODevice::ReadOnly)) {
            WebServerLog(QStringLiteral("Exception in OnCommandGet.MemoryStream.LoadFromFile(") + Path +
                         QStringLiteral("): ") + f.errorString());
            Status = 404;
            return false;
        }
        // A larger file is sent piece by piece as the client takes it.
        if (StreamFile && f.size() > 4 * Limits.FileChunk)
            *StreamFile = Path;
        else
            Body = f.readAll();
        ContentType = Type;
        WebServerLog(QStringLiteral("OK: OnCommandGet(") + Document + QStringLiteral(") -> Serving [") +
                     QString::fromLatin1(Type) + QStringLiteral("]: ") + Path);
        return true;
    };
    if (Document == QStringLiteral("/")) {
        if (!Page.isEmpty() && QFileInfo(Page).isFile()) return serve(Page, "text/html");
        Body = (QStringLiteral("ZEL-Web Server error: FILE NOT FOUND: [") + Page + QLatin1Char(']')).toUtf8();
        WebServerLog(QStringLiteral("ERROR: OnCommandGet(") + Document + QStringLiteral(") -> FILE NOT FOUND: [") +
                     Page + QLatin1Char(']'));
        Status = 404;
        return false;
    }
    if (!Document.startsWith(QLatin1Char('/'))) {
        WebServerLog(QStringLiteral("OK: OnCommandGet(GET): Unknown command..."));
        Status = 404;
        return false;
    }
    // A file below the start page's folder; anything that leaves it is refused.
    QString path;
    const QString folder = Page.isEmpty() ? QString() : QFileInfo(Page).absoluteDir().canonicalPath();
    if (!folder.isEmpty()) {
        QString rel = Document;
        while (rel.startsWith(QLatin1Char('/'))) rel.remove(0, 1);
        const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + rel);
        const QString canonical = QFileInfo(candidate).canonicalFilePath();
        if (!rel.isEmpty() && !rel.contains(QLatin1Char('\\')) && candidate.startsWith(folder + QLatin1Char('/')) &&
            canonical.startsWith(folder + QLatin1Char('/')))
            path = canonical;
    }
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        WebServerLog(QStringLiteral("ERROR: OnCommandGet(") + Document + QStringLiteral(") -> FILE NOT FOUND: [") +
                     (path.isEmpty() ? Document : path) + QLatin1Char(']'));
        Status = 404;
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    for (const TMime& m : cMimeTable)
        if (ExtensionMatches(ext, QString::fromLatin1(m.Ext))) return serve(path, m.Type);
    const QByteArray detected = QMimeDatabase().mimeTypeForFile(path).name().toLatin1();
    WebServerLog(QStringLiteral("OK (MIME unknown): OnCommandGet(") + Document + QStringLiteral(") -> SmartServing [") +
                 QString::fromLatin1(detected) + QStringLiteral("]: ") + path);
    return serve(path, detected);
}

// ---------------------------------------------------------------------------
// WebSockets
// ---------------------------------------------------------------------------

void TZEL_HTTP_Server::onNewWebSocket() {
    while (FWebSockets && FWebSockets->hasPendingConnections()) {
        std::unique_ptr<QWebSocket> socket(FWebSockets->nextPendingConnection());
        if (!socket) continue;
        const QString text = socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
        const QString peer = socket->peerAddress().toString();
        QMutexLocker lock(&SyncAccess_CS);
        const int fromPeer = int(std::count_if(FClients.begin(), FClients.end(),
                                               [&](const std::unique_ptr<TClient>& C) { return C->Peer == peer; }));
        if (int(FClients.size()) >= cMaxWebSocketConnections || fromPeer >= Limits.MaxWebSocketsPerPeer) {
            WebServerLog(
                text +
                (fromPeer >= Limits.MaxWebSocketsPerPeer
                     ? QStringLiteral(" Connect refused: too many connections from this address (%1)").arg(fromPeer)
                     : QStringLiteral(" Connect refused: too many connections (%1)").arg(FClients.size())));
            socket->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("Too many connections"));
            // A peer that does not take the close is cut off. The socket goes
            // then even when it had lost its peer before (no disconnect
            // follows), and at the latest with the server.
            QWebSocket* refused = socket.release();
            refused->setParent(this);
            connect(refused, &QWebSocket::disconnected, refused, &QObject::deleteLater);
            QTimer::singleShot(1000, refused, [refused] {
                refused->abort();
                refused->deleteLater();
            });
            continue;
        }
        socket->setMaxAllowedIncomingMessageSize(cMaxMessageSize);
        socket->setMaxAllowedIncomingFrameSize(cMaxMessageSize);
        auto client = std::make_unique<TClient>();
        client->Socket = std::move(socket);
        client->Text = text;
        client->Peer = peer;
        client->LastHeard = client->LastPing = client->LastOutput = NowMS();
        TClient* c = client.get();
        connect(c->Socket.get(), &QWebSocket::pong, this, [c] { c->LastHeard = NowMS(); });
        connect(c->Socket.get(), &QWebSocket::bytesWritten, this, [c] { c->LastOutput = NowMS(); });
        connect(c->Socket.get(), &QWebSocket::textMessageReceived, this,
                [this, c](const QString& Message) { onTextMessage(c, Message); });
        connect(c->Socket.get(), &QWebSocket::binaryMessageReceived, this, [this, c](const QByteArray& Data) {
            if (c->DroppedAt) return;
            c->LastHeard = NowMS();
            if (!checkRate(c)) return;
            TrafficLog(c->Text, QStringLiteral("WS IN"), QStringLiteral("[binary, %1 bytes]").arg(Data.size()));
            peerLog(c, c->Text + QStringLiteral(" Binary: %1 bytes received").arg(Data.size()));
        });
        connect(c->Socket.get(), &QWebSocket::disconnected, this, [this, c] { onDisconnected(c); });
        FClients.push_back(std::move(client));
        WebServerLog(text + QStringLiteral(" wsConnect"));
    }
}

void TZEL_HTTP_Server::onDisconnected(TClient* Client) {
    QMutexLocker lock(&SyncAccess_CS);
    for (auto it = FClients.begin(); it != FClients.end(); ++it) {
        if (it->get() != Client) continue;
        WebServerLog(Client->Text + QStringLiteral(" wsDisconnect= %1").arg(int(Client->Socket->closeCode())));
        Client->Socket->disconnect(this);
        Client->Socket.release()->deleteLater();
        FAuthPending.erase(Client);
        FClients.erase(it);
        break;
    }
    refreshChannelsInUse();
}

void TZEL_HTTP_Server::refreshChannelsInUse() {
    ChannelsInUseList.clear();
    for (const auto& c : FClients)
        for (const QString& s : c->Subscriptions) ++ChannelsInUseList[s.toLower()];
}

QStringList TZEL_HTTP_Server::AvailableChannels() const {
    QStringList names;
    for (const auto& [key, name] : AvailableChannelsList) names << name;
    return names;
}

QStringList TZEL_HTTP_Server::ConnectionTexts() const {
    QStringList out;
    for (const auto& c : FClients) out.prepend(c->Text);
    return out;
}

QStringList TZEL_HTTP_Server::ChannelListTexts() const {
    QStringList out;
    for (const auto& [key, count] : ChannelsInUseList) {
        const auto offered = AvailableChannelsList.find(key);
        out << (offered != AvailableChannelsList.end() ? offered->second : key) + QStringLiteral(" [%1]").arg(count) +
                   (offered == AvailableChannelsList.end() ? QStringLiteral(" (unknown channel)") : QString());
    }
    for (const auto& [key, name] : AvailableChannelsList)
        if (!ChannelsInUseList.count(key)) out << name + QStringLiteral(" [0]");
    out.sort(Qt::CaseInsensitive);
    return out;
}

static QByteArray EventText(const QString& Channel, const QString& Text) {
    QJsonObject params{{QStringLiteral("channel"), Channel}, {QStringLiteral("message"), Text}};
    QJsonObject o{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                  {QStringLiteral("method"), QStringLiteral("sgc@event")},
                  {QStringLiteral("params"), params}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void TZEL_HTTP_Server::sendEvent(TClient* Client, const QString& Channel, const QString& Text) {
    sendText(Client, QString::fromUtf8(EventText(Channel, Text)));
}

void TZEL_HTTP_Server::sendError(TClient* Client, const QString& Text) {
    QJsonObject o{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                  {QStringLiteral("method"), QStringLiteral("sgc@error")},
                  {QStringLiteral("params"), QJsonObject{{QStringLiteral("message"), Text}}}};
    sendText(Client, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

void TZEL_HTTP_Server::Publish(const QString& Channel, const QString& Text) {
    QMutexLocker lock(&SyncAccess_CS);
    const QString message = QString::fromUtf8(EventText(Channel, Text));
    const QString key = Channel.toLower();
    for (const auto& c : FClients)
        if (std::any_of(c->Subscriptions.begin(), c->Subscriptions.end(),
                        [&](const QString& S) { return S.toLower() == key; }))
            sendText(c.get(), message);
}

void TZEL_HTTP_Server::Broadcast(const QString& Channel, const QString& Text) {
    QMutexLocker lock(&SyncAccess_CS);
    const QString message = QString::fromUtf8(EventText(Channel, Text));
    for (const auto& c : FClients)
        if (c->Authenticated || !ProtectPages) sendText(c.get(), message);
}

bool TZEL_HTTP_Server::checkRate(TClient* Client) {
    const int64_t now = NowMS();
    if (now - Client->RateWindowStart >= 1000) {
        Client->RateWindowStart = now;
        Client->RateCount = 0;
        Client->RateLogged = false;
    }
    if (++Client->RateCount <= cMaxMessagesPerSecond) return true;
    // A client over the limit is told once and dropped.
    if (!Client->RateLogged) {
        Client->RateLogged = true;
        WebServerLog(Client->Text + QStringLiteral(" Message refused: more than %1 messages per second; "
                                                   "connection closed")
                                        .arg(cMaxMessagesPerSecond));
        sendError(Client, QStringLiteral("Too many messages"));
        dropClient(Client, QStringLiteral("Too many messages"));
    }
    return false;
}

void TZEL_HTTP_Server::onTextMessage(TClient* Client, const QString& Text) {
    QMutexLocker lock(&SyncAccess_CS);
    if (Client->DroppedAt) return;
    Client->LastHeard = NowMS();
    if (!checkRate(Client)) return;
    TrafficLog(Client->Text, QStringLiteral("WS IN"), Text);
    // What follows a password being checked waits for its answer, in order.
    if (auto pending = FAuthPending.find(Client); pending != FAuthPending.end()) {
        if (pending->second.size() < cMaxMessagesPerSecond)
            pending->second << Text;
        else
            peerLog(Client, Client->Text + QStringLiteral(" Message dropped: waiting for the password check"));
        return;
    }
    processTextMessage(Client, Text);
}

void TZEL_HTTP_Server::processTextMessage(TClient* Client, const QString& Text) {
    const QString origin = Client->Text + QStringLiteral(" Message=");
    if (Text.startsWith(JsonRpcMessagePrefix) || !Text.startsWith(QLatin1Char('{'))) {
        ProcessClientMessage(Text, Client, origin);
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8(), &error);
    if (!doc.isObject()) {
        peerLog(Client, Client->Text + QStringLiteral(" Error=malformed message: ") + error.errorString());
        sendError(Client, QStringLiteral("Malformed message"));
        return;
    }
    const QJsonObject o = doc.object();
    const QString method = o.value(QStringLiteral("method")).toString();
    const QJsonValue params = o.value(QStringLiteral("params"));
    const QString channel = params.toObject().value(QStringLiteral("channel")).toString().left(256);
    if (method == QStringLiteral("sgc@subscribe")) {
        const bool accept =
            AvailableChannelsList.count(channel.toLower()) > 0 && (Client->Authenticated || !ProtectPages);
        peerLog(Client, Client->Text + QStringLiteral(" BeforeSubscription[") + TZELWebPeerLogLimit::Quoted(channel) +
                            (accept ? QStringLiteral("] ACCEPTED") : QStringLiteral("] DENIED")));
        if (!accept) {
            sendError(Client, QStringLiteral("Subscription denied: ") + channel);
            return;
        }
        if (!Client->Subscriptions.contains(channel, Qt::CaseInsensitive)) Client->Subscriptions << channel;
        refreshChannelsInUse();
        ChannelUpdateForceCompleteUpdate = true;
        WebServerLog(Client->Text + QStringLiteral(" Subscription: ") + channel);
    } else if (method == QStringLiteral("sgc@unsubscribe")) {
        Client->Subscriptions.removeIf([&](const QString& S) { return S.compare(channel, Qt::CaseInsensitive) == 0; });
        refreshChannelsInUse();
        WebServerLog(Client->Text + QStringLiteral(" UnSubscription: ") + channel);
    } else if (method == QStringLiteral("sgc@authentication")) {
        authenticate(Client, params.toObject().value(QStringLiteral("password")).toString(),
                     o.value(QStringLiteral("id")));
    } else if (method == QStringLiteral("sgc@message")) {
        ProcessClientMessage(params.toObject().value(QStringLiteral("message")).toString(), Client, origin);
    } else if (!o.contains(QStringLiteral("id"))) {
        // A notification is only logged.
        peerLog(Client, Client->Text + QStringLiteral(" Notification: Method=") + TZELWebPeerLogLimit::Quoted(method) +
                            QStringLiteral(" Params=") +
                            (method.contains(QStringLiteral("auth"), Qt::CaseInsensitive)
                                 ? QStringLiteral("***")
                                 : TZELWebPeerLogLimit::Quoted(ZELWebWithoutSecrets(QString::fromUtf8(
                                       QJsonDocument(params.toObject()).toJson(QJsonDocument::Compact))))));
    } else if (method.contains(QStringLiteral("auth"), Qt::CaseInsensitive)) {
        // A mistyped authentication carries a password, never a command.
        peerLog(Client, Client->Text + QStringLiteral(" RPC refused: Method=") + TZELWebPeerLogLimit::Quoted(method));
        sendError(Client, QStringLiteral("Unknown method"));
    } else {
        const QString p = params.isString()
                              ? params.toString()
                              : QString::fromUtf8(QJsonDocument(params.toObject()).toJson(QJsonDocument::Compact));
        ProcessClientMessage(p, Client,
                             Client->Text + QStringLiteral(" RPC: ID=") +
                                 o.value(QStringLiteral("id")).toVariant().toString() + QStringLiteral(" Method=") +
                                 method + QStringLiteral(" Params=") + p);
    }
}

void TZEL_HTTP_Server::authenticate(TClient* Client, const QString& Password, const QJsonValue& Id) {
    if (PasswordHash.isEmpty()) return authenticated(Client, false, Id);
    // The slow hash runs on a worker; the client's next messages wait for it.
    QPointer<QWebSocket> socket(Client->Socket.get());
    const auto started = FPasswordChecks->Check(
        Client->Socket->peerAddress(), PasswordHash, Password, socket, [this, socket, Id](bool Accepted) {
            QMutexLocker lock(&SyncAccess_CS);
            const auto client = std::find_if(FClients.begin(), FClients.end(),
                                             [&](const auto& C) { return C->Socket.get() == socket.data(); });
            if (client == FClients.end()) return;
            TClient* c = client->get();
            const QStringList held = FAuthPending.count(c) ? FAuthPending[c] : QStringList();
            FAuthPending.erase(c);
            authenticated(c, Accepted, Id);
            // The waiting messages in order; one of them may start a check again.
            for (qsizetype i = 0; i < held.size(); ++i) {
                if (auto again = FAuthPending.find(c); again != FAuthPending.end()) {
                    again->second << held.mid(i);
                    break;
                }
                processTextMessage(c, held.at(i));
                if (std::none_of(FClients.begin(), FClients.end(), [&](const auto& C) { return C.get() == c; })) break;
            }
        });
    if (started == TZELWebPasswordChecks::TStart::Started) {
        FAuthPending[Client];
        return;
    }
    peerLog(Client, Client->Text + QStringLiteral(" RPCAuthentication: refused unchecked: ") +
                        (started == TZELWebPasswordChecks::TStart::Busy ? QStringLiteral("too many checks waiting")
                                                                        : QStringLiteral("too many failed tries")));
    authenticated(Client, false, Id);
}

void TZEL_HTTP_Server::authenticated(TClient* Client, bool Accepted, const QJsonValue& Id) {
    Client->Authenticated = Accepted;
    const QString line = Client->Text + QStringLiteral(" RPCAuthentication: ") +
                         (Accepted ? QStringLiteral("accepted") : QStringLiteral("refused"));
    if (Accepted)
        WebServerLog(line);
    else
        peerLog(Client, line);
    QJsonObject reply{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                      {QStringLiteral("id"), Id},
                      {QStringLiteral("result"), QJsonObject{{QStringLiteral("authenticated"), Accepted}}}};
    sendText(Client, QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

void TZEL_HTTP_Server::peerLog(const TClient* Client, const QString& Text) {
    if (Client && Client->Authenticated) return WebServerLog(Text);
    const QString peer = Client ? Client->Socket->peerAddress().toString() : QStringLiteral("unconnected");
    const QString line = FPeerLogLimit.Line(peer, Text);
    if (!line.isEmpty()) WebServerLog(line);
}

// ---------------------------------------------------------------------------
// Client messages
// ---------------------------------------------------------------------------

bool TZEL_HTTP_Server::CommandAllowedFromWeb(const QString& Command, QString* Refused) {
    TQMX_RemoteCommands_Manager* interpreter = ZEL_RemoteCommands_Manager;
    if (!interpreter) return false;
    // The commands the user offers: every dot-command named in the global web
    // commands text and in the objects' web commands.
    std::set<const TQMX_RemoteCommand_CustomCommand*> offered;
    static const QRegularExpression dotCommand(QStringLiteral(R"(\.[A-Za-z][A-Za-z0-9_]*)"));
    const QString texts = GlobalWebCommands + QLatin1Char('\n') + FZELWebCommands_Manager->AllCommandsText();
    for (auto it = dotCommand.globalMatch(texts); it.hasNext();)
        if (auto* entry = interpreter->CommandByCommandStr(it.next().captured(0))) offered.insert(entry);
    const QStringList lines = QString(Command).remove(QLatin1Char('\r')).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    bool any = false;
    for (const QString& line : lines) {
        for (const QString& c : interpreter->CutLineIntoCommands(line)) {
            if (c.trimmed().isEmpty()) continue;
            any = true;
            auto* entry = interpreter->CommandByCommandStr(c.trimmed());
            if (!entry || !offered.count(entry)) {
                if (Refused) *Refused = c.trimmed();
                return false;
            }
        }
    }
    if (!any && Refused) *Refused = Command;
    return any;
}

bool TZEL_HTTP_Server::ProcessClientMessage(const QString& Text, TClient* Client, const QString& Origin) {
    QMutexLocker lock(&SyncAccess_CS);
    SystemMessageProcessingCounter_Change(true);
    struct TDone {
        ~TDone() { SystemMessageProcessingCounter_Change(false); }
    } done;
    bool handled = Text.isEmpty();
    const QString connection = Client ? Client->Text : QStringLiteral("unconnected");
    if (Text.isEmpty() || !ZEL_RemoteCommands_Manager || ApplicationFormClosed.load()) {
        if (LoggingCopy.load() == 1)
            peerLog(Client, QStringLiteral("Message unknown[") + TZELWebPeerLogLimit::Quoted(Text) +
                                QStringLiteral(" (Handled=") + (handled ? QStringLiteral("-1") : QStringLiteral("0")) +
                                QStringLiteral(")]: ") + TZELWebPeerLogLimit::Quoted(Origin) + QStringLiteral(" [") +
                                connection + QLatin1Char(']'));
        return handled;
    }
    QString command = Text;
    if (Text.startsWith(JsonRpcMessagePrefix)) {
        command = Text.mid(JsonRpcMessagePrefix.size(), cMaxCommandLength);
        const int end = command.indexOf(QStringLiteral("\"}"));
        if (end >= 0) command.truncate(end);
    }
    const bool mayRead = !ProtectPages || (Client && Client->Authenticated);
    if (command.startsWith(QStringLiteral(".Channels_Refresh"))) {
        if (mayRead) ChannelUpdateForceCompleteUpdate = true;
        WebServerLog(QStringLiteral("Command processed[.Channels_Refresh]: Refreshing all channels..."));
        return true;
    }
    if (command.startsWith(QStringLiteral(".Get_Log"))) {
        // The log goes only to connections that gave the password.
        if (!Client || !Client->Authenticated) {
            peerLog(Client, QStringLiteral("Command refused[.Get_Log]: not authenticated: ") + connection);
            if (Client) sendError(Client, QStringLiteral("Not authenticated"));
            return false;
        }
        WebServerLog(QStringLiteral("Command processed[.Get_Log]: Delivering log..."));
        const QString message = QString::fromUtf8(EventText(QString(), CallOr(WebServerServices().GetLog, QString())));
        for (const auto& c : FClients)
            if (c->Authenticated) sendText(c.get(), message);
        return true;
    }
    if (command.startsWith(QStringLiteral(".Help")) || command.startsWith(QStringLiteral(".?")) ||
        command.startsWith(QLatin1Char('?'))) {
        WebServerLog(QStringLiteral("Command processed[.Help]: Delivering help info: ") + cHelpText);
        // Connections that gave the password get it, and the one that asked.
        const QString message = QString::fromUtf8(EventText(QString(), cHelpText));
        for (const auto& c : FClients)
            if (c->Authenticated || c.get() == Client) sendText(c.get(), message);
        return true;
    }
    QString origin = Origin + QStringLiteral("[") + connection + QLatin1Char(']');
    if (!Client || !Client->Authenticated) {
        // Refusals are short and bounded per peer: a flood of them must not fill the log.
        peerLog(Client, QStringLiteral("Command refused[") + TZELWebPeerLogLimit::Quoted(command) +
                            QStringLiteral("]: not authenticated: ") + connection);
        if (Client) sendError(Client, QStringLiteral("Not authenticated"));
        return false;
    }
    QString refused;
    if (!CommandAllowedFromWeb(command, &refused)) {
        WebServerLog(QStringLiteral("Command refused[") + TZELWebPeerLogLimit::Quoted(command) +
                     QStringLiteral("]: \"") + TZELWebPeerLogLimit::Quoted(refused) +
                     QStringLiteral("\" is not offered to the web: ") + connection);
        sendError(Client, QStringLiteral("Command not allowed: ") + refused);
        return false;
    }
    handled = ZEL_RemoteCommands_Manager->ExecuteCommand(command, nullptr, false, false, TRemoteCommandSource::Network);
    WebServerLog(QStringLiteral("Command execution[") + command + QStringLiteral(" (Handled=") +
                 (handled ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(")]: ") + origin);
    return handled;
}

// ---------------------------------------------------------------------------
// Channel pass
// ---------------------------------------------------------------------------

void TZEL_HTTP_Server::ChannelPass() {
    QMutexLocker lock(&SyncAccess_CS);
    const bool complete = ChannelUpdateForceCompleteUpdate || BuildAvailableChannelsList;
    ChannelUpdateForceCompleteUpdate = false;
    std::vector<QString> keys(FChannels.size());
    for (size_t i = 0; i < FChannels.size(); ++i) {
        TChannel& ch = FChannels[i];
        keys[i] = ch.Key();
        if (!complete && keys[i] == ch.Record) continue;
        if (ChannelsInUseList.count(ch.Name.toLower())) {
            const QString payload = ch.Payload();
            Publish(ch.Name, payload);
            if (ChannelLogCopy.load() == 1)
                WebServerLog(QStringLiteral("Channel[") + ch.Name + QStringLiteral("] send: ") + payload);
        }
        AvailableChannelsList.emplace(ch.Name.toLower(), ch.Name);
    }
    BuildAvailableChannelsList = false;
    // The web commands' record takes the tag at the end of the pass: building
    // the text updates the objects' records, which moves the tag again.
    for (size_t i = 0; i < FChannels.size(); ++i)
        FChannels[i].Record = FChannels[i].Name == QStringLiteral("ZELWebCommands") ? FChannels[i].Key() : keys[i];
}

void TZEL_HTTP_Server::AddDataToChannel_ZEL_NET_Adapter(int Address, const QString& Data) {
    if (Address < 0 || Address > 1023) return;
    QMutexLocker lock(&SyncAccess_CS);
    if (int(ChannelDataToSend_ZEL_NET_Adapter.size()) < Address + 1)
        ChannelDataToSend_ZEL_NET_Adapter.resize(Address + 1);
    QString& slot = ChannelDataToSend_ZEL_NET_Adapter[Address];
    slot += Data;
    if (slot.isEmpty()) return;
    const QString name = QStringLiteral("ZELNETAdapter%1").arg(Address);
    AvailableChannelsList.emplace(name.toLower(), name);
    if (ChannelsInUseList.count(name.toLower())) {
        Publish(name, slot);
        if (ChannelLogCopy.load() == 1)
            WebServerLog(QStringLiteral("Channel[") + name + QStringLiteral("] send: ") + slot);
    }
    slot.clear();
}
