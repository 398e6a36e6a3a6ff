#include "webserver/ZEL_HTTP_Server.h"
#include "webserver/ZEL_HTTP_Server_Parts.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/LogFile.h"
#include "platform/PlatformFileStamp.h"
#include "platform/PlatformFileWatch.h"
#include "platform/PlatformSockets.h"
#include "project/MehrSpurProjekt.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/VideoServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"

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
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

TZEL_HTTP_Server* FormZEL_HTTP_Server = nullptr;

using namespace zelweb;

namespace {
const QString cSection = QStringLiteral("HTTP Server");
const QString cLogSource = QStringLiteral("ZEL-Web Server");

// The web log: lines waiting for the server window.
std::mutex WebServerLog_CS;
QStringList WebServerLogLines;
int32_t WebServerLogCounter = 0;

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
}  // namespace

// ---------------------------------------------------------------------------
// The bytes of the small files served last, kept while each file is as it
// was. A file whose path the system watches (an absolute path without links)
// is kept until the system reports a change of it or of a folder entry on
// its way, and a request then looks at nothing; the watch is set before the
// file is read, so nothing that changes after the read goes unreported.
// Any other file is looked at on every request: its stamp must be the same,
// and one taken less than cSettledNs after the file's last change makes it
// be read again each time (a change within the same tick of the file
// system's clock would leave its stamp as it was).
// ---------------------------------------------------------------------------

class TZELWebFileCache {
public:
    static constexpr int cMaxFiles = 32;
    static constexpr qint64 cMaxFileSize = 256 * 1024;
    static constexpr int64_t cSettledNs = 2000000000;

    // The bytes of a watched file that has not changed since they were read.
    bool FindWatched(const QString& Path, qint64 MaxSize, QByteArray& Bytes) {
        if (FFiles.empty()) return false;
        if (FWatch.Changed()) dropWatched();
        const auto it = FFiles.find(Path);
        if (it == FFiles.end() || !it->second.Watched || it->second.Generation != FWatch.Generation() ||
            it->second.Bytes.size() > MaxSize)
            return false;
        it->second.LastUse = ++FUses;
        Bytes = it->second.Bytes;
        return true;
    }
    bool Find(const QString& Path, const TPlatformFileStamp& Stamp, QByteArray& Bytes) {
        if (FindWatched(Path, cMaxFileSize, Bytes)) return true;
        const auto it = FFiles.find(Path);
        if (it == FFiles.end()) return false;
        if (it->second.Watched || !(it->second.Stamp == Stamp) || !it->second.Settled) {
            FFiles.erase(it);
            return false;
        }
        it->second.LastUse = ++FUses;
        Bytes = it->second.Bytes;
        return true;
    }
    // Before a file is read: whether the system watches it from now on.
    bool Watch(const QString& Path, const TPlatformFileStamp& Stamp) {
        if (!Stamp.IsFile || Stamp.Size > cMaxFileSize || QFileInfo(Path).canonicalFilePath() != Path) return false;
        if (FWatch.Changed()) dropWatched();
        return FWatch.Add(Path);
    }
    // Bytes were read after Stamp was taken at LookedAtNs (and after the
    // watch was set, when Watched).
    void Keep(const QString& Path, const TPlatformFileStamp& Stamp, int64_t LookedAtNs, const QByteArray& Bytes,
              bool Watched) {
        if (!Stamp.IsFile || Stamp.Size != Bytes.size() || Bytes.size() > cMaxFileSize) return;
        const bool settled = LookedAtNs - std::max(Stamp.ModifiedNs, Stamp.ChangedNs) >= cSettledNs;
        if (FFiles.size() >= size_t(cMaxFiles) && !FFiles.count(Path))
            FFiles.erase(std::min_element(FFiles.begin(), FFiles.end(), [](const auto& A, const auto& B) {
                return A.second.LastUse < B.second.LastUse;
            }));
        FFiles[Path] = {Stamp, settled, Watched, FWatch.Generation(), Bytes, ++FUses};
    }

private:
    struct TFile {
        TPlatformFileStamp Stamp;
        bool Settled = false;
        bool Watched = false;
        uint64_t Generation = 0;
        QByteArray Bytes;
        uint64_t LastUse = 0;
    };
    void dropWatched() {
        std::erase_if(FFiles, [](const auto& F) { return F.second.Watched; });
    }
    std::map<QString, TFile> FFiles;
    uint64_t FUses = 0;
    TPlatformFileWatch FWatch;
};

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
        // Of a plain request that the connection answers itself.
        QByteArray Method;
        QByteArray Authorization;
    };
    // Answers one plain request and calls Answered.
    using TPlainAnswer = std::function<void(TZELWebHttpConnection*, const TRequest&)>;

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
        // The socket layer's notifier of waiting bytes: while the connection
        // answers its plain requests, it takes them from the system itself
        // (in one call, where the socket layer would first ask how many wait).
        for (QSocketNotifier* n : Socket->findChildren<QSocketNotifier*>())
            if (n->type() == QSocketNotifier::Read && n->socket() == Socket->socketDescriptor()) {
                FReadNotifier = n;
                n->installEventFilter(this);
            }
    }
    ~TZELWebHttpConnection() override {
        FList->All.erase(this);
        const auto it = FList->PerPeer.find(FPeer);
        if (it != FList->PerPeer.end() && --it->second <= 0) FList->PerPeer.erase(it);
    }
    static TZELWebHttpConnection* Of(QTcpSocket* Socket) {
        // The class has no meta-object of its own: found by its name.
        static const QString name = QString::fromLatin1(cName);
        QObject* child = Socket ? Socket->findChild<QObject*>(name, Qt::FindDirectChildrenOnly) : nullptr;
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

    // The connection answers its plain requests itself (a GET or HEAD of a
    // plain path, with no body and nothing unusual in its head), each with
    // Answer, as the HTTP layer would. The first request that is not plain
    // goes with everything after it to the HTTP layer: HandOver gives it the
    // connection, whose bytes from that request on are still unread.
    void ServePlain(TPlainAnswer Answer, std::function<void()> HandOver) {
        FPlainAnswer = std::move(Answer);
        FHandOver = std::move(HandOver);
        FPlain = true;
        servePlain();
    }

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

    // A target that a URL decodes to itself: one slash first, then letters,
    // digits, "-", "_", "." and single slashes, and no part that begins with
    // a dot.
    static bool PlainPath(QByteArrayView Target) {
        if (!Target.startsWith('/')) return false;
        char previous = 0;
        for (const char c : Target) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                               c == '_' || c == '.' || c == '/';
            if (!plain || (previous == '/' && (c == '/' || c == '.'))) return false;
            previous = c;
        }
        return true;
    }
    static constexpr qsizetype cMaxHeadSize = 16 * 1024;
    static constexpr qsizetype cMaxPlainHead = 8 * 1024;
    static constexpr qint64 cReadChunk = 16 * 1024;

    void onReadyRead() {
        if (!FSocket->isOpen()) return;
        if (FDiscard) {
            FSocket->readAll();
            return;
        }
        if (FPlain) return servePlain();
        if (FReading) see(FSocket->peek(FSocket->bytesAvailable()));
    }
    // Waiting for the head of a plain request (not answering, closing or streaming).
    bool readsPlain() const {
        return FPlain && !FDiscard && FSocket->isOpen() && (FPhase == TPhase::Head || FPhase == TPhase::Idle);
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != FReadNotifier || Event->type() != QEvent::SockAct || !readsPlain())
            return QObject::eventFilter(Watched, Event);
        char bytes[cReadChunk];
        const qint64 n = PlatformReceiveNow(FSocket->socketDescriptor(), bytes, cReadChunk);
        // The end of the connection or a failure: the socket layer finds it
        // again and closes the socket.
        if (n < 0) return false;
        if (n > 0) {
            FIn.append(bytes, size_t(n));
            servePlain();
        }
        return true;
    }
    void servePlain() {
        while (readsPlain()) {
            // What the socket layer read (the first request) comes first.
            if (const qint64 n = FSocket->bytesAvailable(); n > 0) FIn += FSocket->read(n).toStdString();
            if (FIn.empty()) return;
            if (FPhase == TPhase::Idle) {
                FPhase = TPhase::Head;
                FDeadline = NowMS() + FList->Limits.HeadTimeoutMs;
            }
            const QByteArrayView bytes(FIn.data(), std::min<qsizetype>(FIn.size(), cMaxPlainHead + 4));
            const qsizetype end = bytes.indexOf("\r\n\r\n");
            if (end < 0 && bytes.size() <= cMaxPlainHead) return;  // the rest of the head is on its way
            TRequest request;
            if (end < 0 || !PlainRequest(bytes.first(end), request)) return handOver();
            FIn.erase(0, size_t(end + 4));
            FPhase = TPhase::Handling;
            FPlainAnswer(this, request);
        }
    }
    // The HTTP layer reads the connection from the request that is not
    // plain on: the bytes taken here go back to the socket, in their order.
    void handOver() {
        FPlain = false;
        FPlainAnswer = {};
        for (auto c = FIn.rbegin(); c != FIn.rend(); ++c) FSocket->ungetChar(*c);
        FIn.clear();
        std::exchange(FHandOver, {})();
    }
    // A head (without its closing empty line) that the HTTP layer would read
    // without a doubt and that needs nothing but its request line and these
    // fields: Host, Connection, Authorization (once) and fields that change
    // nothing for the answer. Everything else goes to the HTTP layer.
    static bool PlainRequest(QByteArrayView Head, TRequest& Request) {
        qsizetype lineEnd = Head.indexOf("\r\n");
        const QByteArrayView line = lineEnd < 0 ? Head : Head.first(lineEnd);
        const qsizetype space = line.indexOf(' ');
        const qsizetype lastSpace = line.lastIndexOf(' ');
        if (space <= 0 || lastSpace <= space) return false;
        const QByteArrayView method = line.first(space);
        const QByteArrayView version = line.sliced(lastSpace + 1);
        const QByteArrayView target = line.sliced(space + 1, lastSpace - space - 1);
        if ((method != "GET" && method != "HEAD") || (version != "HTTP/1.1" && version != "HTTP/1.0") ||
            !PlainPath(target))
            return false;
        bool keep = version == "HTTP/1.1";
        bool authorization = false;
        int fields = 0;
        for (qsizetype at = lineEnd; at >= 0;) {
            const qsizetype from = at + 2;
            at = Head.indexOf("\r\n", from);
            const QByteArrayView field = at < 0 ? Head.sliced(from) : Head.sliced(from, at - from);
            const qsizetype colon = field.indexOf(':');
            if (colon <= 0 || ++fields > 32) return false;
            for (const char c : field.first(colon))
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
                    return false;
            for (const char c : field.sliced(colon + 1))
                if ((c < ' ' && c != '\t') || uchar(c) >= 0x7F) return false;
            const QByteArrayView name = field.first(colon);
            const QByteArrayView value = QByteArrayView(field.sliced(colon + 1)).trimmed();
            const auto is = [&](const char* Name) { return name.compare(Name, Qt::CaseInsensitive) == 0; };
            if (is("connection")) {
                // The value is ASCII (checked above): compared as it is.
                const QLatin1String words(value.data(), value.size());
                if (words.contains(QLatin1String("close"), Qt::CaseInsensitive)) keep = false;
                if (words.contains(QLatin1String("keep-alive"), Qt::CaseInsensitive)) keep = true;
            } else if (is("authorization")) {
                if (authorization) return false;
                authorization = true;
                Request.Authorization = value.toByteArray();
            } else if (is("content-length") || is("transfer-encoding") || is("upgrade") || is("expect")) {
                return false;
            }
        }
        // Shared texts for the method and the start page's path: nothing to build.
        static const QByteArray get("GET"), head("HEAD");
        static const QString root(QStringLiteral("/"));
        Request.Method = method == "GET" ? get : head;
        Request.Path = target == "/" ? root : QString::fromLatin1(target);
        Request.Close = !keep;
        return true;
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
            // Only HTTP/1.0 and HTTP/1.1 are read.
            if (const int version = requestLine.size() == 3 ? ZELWebHttpVersion(requestLine.at(2)) : 400;
                version == 505)
                return Refuse("505 HTTP Version Not Supported");
            else if (version == 400)
                return Refuse("400 Bad Request");
            TRequest request;
            const QByteArray target = requestLine.size() >= 2 ? requestLine.at(1) : QByteArray();
            // An absolute target names its host itself.
            if (PlainPath(target))
                request.Path = QString::fromLatin1(target);
            else if (!target.isEmpty())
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
        FIn.clear();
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
    bool FPlain = false;
    TPlainAnswer FPlainAnswer;
    std::function<void()> FHandOver;
    QPointer<QSocketNotifier> FReadNotifier;
    std::string FIn;  // the bytes of plain requests taken from the socket, not yet answered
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

    // Answers one request: from the HTTP layer (with its request), or one
    // that the connection read itself (without).
    void Answer(QTcpSocket* Socket, TZELWebHttpConnection* Connection, const QByteArray& Method,
                const TZELWebHttpConnection::TRequest& Request, const QByteArray& Authorization,
                const QHttpServerRequest* LayerRequest) {
        QByteArray body, type;
        int status = 200;
        if (FOwner->TrafficLogEnabled())
            FOwner->TrafficLog(
                Socket->peerAddress().toString() + QLatin1Char(':') + QString::number(Socket->peerPort()),
                QStringLiteral("HTTP"), QString::fromLatin1(Method) + QLatin1Char(' ') + Request.Path);
        QString stream;
        FOwner->handleHttp(Socket->peerAddress().toString(), Method, Request.Path, Authorization, body, type, status,
                           &stream);
        const bool head = Method == "HEAD";
        if (!stream.isEmpty() && Connection && Connection->Stream(stream, type, head)) return;
        // The answer to HEAD is the head that GET would get, without its body:
        // a body behind it would be read as the start of the next answer.
        if (status == 401) {
            // The connection ends: a retry with a password comes on a new
            // one, whose password is checked before the request goes on.
            SendAnswer(Socket,
                       "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\nWWW-Authenticate: Basic "
                       "realm=\"ZEL-Web Server\"\r\nConnection: close\r\nContent-Length: 17\r\n\r\n",
                       head ? QByteArray() : QByteArray("Password required"));
            if (Connection)
                Connection->Answered(true);
            else
                Socket->disconnectFromHost();
            return;
        }
        static const QByteArray html("text/html");
        if (type.isEmpty()) type = html;
        if (!stream.isEmpty()) {
            body.clear();
            status = 404;
        }
        const bool known = status == 200 || status == 404;
        if (known || !LayerRequest || head) {
            SendAnswer(Socket, answerHead(status, type, Request.Close, body.size()), head ? QByteArray() : body);
        } else {
            makeResponder(*LayerRequest, Socket)
                .write(body, {{"Content-Type", type}, {"Connection", Request.Close ? "close" : "keep-alive"}},
                       QHttpServerResponder::StatusCode(status));
        }
        if (Connection) Connection->Answered(Request.Close);
    }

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
        // A request whose target is not known is answered as an unknown one.
        TZELWebHttpConnection* connection = TZELWebHttpConnection::Of(Socket);
        const TZELWebHttpConnection::TRequest request =
            connection ? connection->TakeRequest() : TZELWebHttpConnection::TRequest{};
        Answer(Socket, connection, method, request, Request.value("authorization"), &Request);
        return true;
    }
    void missingHandler(const QHttpServerRequest& Request, QTcpSocket* Socket) override {
        makeResponder(Request, Socket).write(QHttpServerResponder::StatusCode::NotFound);
        if (TZELWebHttpConnection* connection = TZELWebHttpConnection::Of(Socket)) connection->Answered(false);
    }

private:
    // The head of an answer. The last one is kept: answers in a row are
    // mostly alike (the start page, again and again).
    const QByteArray& answerHead(int Status, const QByteArray& Type, bool Close, qsizetype Length) {
        THead& h = FLastHead;
        if (h.Lines.isEmpty() || h.Status != Status || h.Close != Close || h.Length != Length || h.Type != Type) {
            const char* reason = Status == 200 ? "OK" : Status == 404 ? "Not Found" : "";
            QByteArray lines;
            lines.reserve(128 + Type.size());
            lines.append("HTTP/1.1 ").append(QByteArray::number(Status)).append(' ').append(reason);
            lines.append("\r\nContent-Type: ").append(Type).append("\r\nConnection: ");
            lines.append(Close ? "close" : "keep-alive");
            lines.append("\r\nContent-Length: ").append(QByteArray::number(Length)).append("\r\n\r\n");
            h = {Status, Close, Length, Type, lines};
        }
        return h.Lines;
    }
    struct THead {
        int Status = 0;
        bool Close = false;
        qsizetype Length = 0;
        QByteArray Type;
        QByteArray Lines;
    };
    THead FLastHead;

    // The whole answer in one call to the system when nothing of the
    // connection waits before it (as the HTTP layer would write it, head and
    // body, but without passing it through the socket's buffer and its write
    // notifier); what the system does not take now waits in the socket.
    static void SendAnswer(QTcpSocket* Socket, const QByteArray& Head, const QByteArray& Body) {
        qint64 sent = 0;
        if (Socket->bytesToWrite() == 0 && Socket->state() == QAbstractSocket::ConnectedState)
            sent = std::max<qint64>(0, PlatformSendNow(Socket->socketDescriptor(), Head, Body));
        if (sent < Head.size()) {
            Socket->write(Head.constData() + sent, Head.size() - sent);
            Socket->write(Body);
        } else if (sent < Head.size() + Body.size()) {
            Socket->write(Body.constData() + (sent - Head.size()), Body.size() - (sent - Head.size()));
        }
    }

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
    // Takes a WebSocket upgrade whose head (up to its empty line) was read.
    std::function<void(QTcpSocket*, const QByteArray& Head)> OnWebSocket;
    // Asked before an HTTP request goes on; true when it takes the request
    // and calls the function it is handed to let it go on later.
    std::function<bool(QTcpSocket*, const QByteArray& Head, std::function<void()> Dispatch)> BeforeHttp;
    // Answers the plain requests that connections read themselves; unset:
    // every request goes to the HTTP layer.
    TZELWebHttpConnection::TPlainAnswer AnswerPlain;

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
            const QByteArray upgradeHead = Socket->read(end + 4).left(end + 2);
            OnWebSocket(Socket, upgradeHead);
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
        TZELWebHttpConnection* connection = TZELWebHttpConnection::Of(Socket);
        if (connection && AnswerPlain) {
            QPointer<QTcpSocket> socket(Socket);
            connection->ServePlain(AnswerPlain, [this, socket] {
                if (socket) handToHttpLayer(socket);
            });
            return;
        }
        handToHttpLayer(Socket);
    }
    void handToHttpLayer(QTcpSocket* Socket) {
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
// The server object
// ---------------------------------------------------------------------------

TZEL_HTTP_Server::TZEL_HTTP_Server(QObject* Parent) : QObject(Parent) {
    FZELWebControlStates_Manager = std::make_unique<TZELWebControlStates_Manager>();
    FZELWebCommands_Manager = std::make_unique<TZELWebCommands_Manager>(&FZELWebCommands_LastChangedTag);
    FPasswordChecks = std::make_unique<TZELWebPasswordChecks>();
    FFileCache = std::make_unique<TZELWebFileCache>();
    buildChannels();
}

TZEL_HTTP_Server::~TZEL_HTTP_Server() {
    SetEnabled(false);
    if (FormZEL_HTTP_Server == this) FormZEL_HTTP_Server = nullptr;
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
    AllowedOrigins = GlobalIni_ReadString(cSection, QStringLiteral("AllowedOrigins"), AllowedOrigins);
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
    GlobalIni_WriteString(cSection, QStringLiteral("AllowedOrigins"), AllowedOrigins);
    GlobalIni_WriteString(cSection, QStringLiteral("PasswordHash"), PasswordHash);
}

void TZEL_HTTP_Server::SetPassword(const QString& Password) {
    PasswordHash = Password.isEmpty() ? QString() : HashPassword(Password);
    FGoodAuthorizations.clear();
}

// ---------------------------------------------------------------------------
// Log
// ---------------------------------------------------------------------------

QString TZEL_HTTP_Server::LogText(const QString& Text) {
    QString text = ZELWebWithoutSecrets(Text);
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

void TZEL_HTTP_Server::WebServerLog(const QString& Text) {
    if (!Text.isEmpty()) logText(LogText(Text));
}

void TZEL_HTTP_Server::logText(const QString& Text) {
    std::lock_guard lock(WebServerLog_CS);
    const int32_t n = ++WebServerLogCounter;
    // "#" + number + ": " + Text, built in one piece.
    char number[16] = {'#'};
    char* end = std::to_chars(number + 1, number + sizeof(number) - 2, n).ptr;
    *end++ = ':';
    *end++ = ' ';
    QString line;
    line.reserve(qsizetype(end - number) + Text.size());
    line.append(QLatin1String(number, end)).append(Text);
    GlobalApplicationHintText(line, true, cLogSource);
    if (FormZEL_HTTP_Server && LoggingCopy.load() == 1) {
        WebServerLogLines << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
                                 QLatin1Char(' ') + line;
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
        tcp->BeforeHttp = [this](QTcpSocket* Socket, const QByteArray& Head, std::function<void()> Dispatch) {
            return holdForPasswordCheck(Socket, Head, std::move(Dispatch));
        };
        tcp->AnswerPlain = [this](TZELWebHttpConnection* Connection, const TZELWebHttpConnection::TRequest& Request) {
            if (FServer)
                FServer->Answer(Connection->Socket(), Connection, Request.Method, Request, Request.Authorization,
                                nullptr);
        };
        tcp->OnWebSocket = [this](QTcpSocket* Socket, const QByteArray& Head) { openWebSocket(Socket, Head); };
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
            c->Socket->OnDisconnected = {};
            c->Socket->close(1001, QStringLiteral("Server stopping"));
        }
        FAuthPending.clear();
        ChannelsInUseList.clear();
    }
    WebServerLog(QStringLiteral("Server.Stopping..."));
    FSweep.reset();
    FFront = nullptr;
    FServer.reset();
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

bool TZEL_HTTP_Server::handleHttp(const QString& Peer, const QByteArray& Method, const QString& Document,
                                  const QByteArray& Authorization, QByteArray& Body, QByteArray& ContentType,
                                  int& Status, QString* StreamFile) {
    QMutexLocker lock(&SyncAccess_CS);
    // A line for each request, bounded per peer: a flood of requests must not fill the log.
    const auto requestLog = [&](const QString& Text) {
        const QString line = FRequestLogLimit.Line(Peer, Text);
        if (!line.isEmpty()) logText(LogText(line));
    };
    if (Method != "GET" && Method != "HEAD") {
        requestLog(QStringLiteral("OnCommandOther(") + QString::fromLatin1(Method) +
                   QStringLiteral("): Unknown command..."));
        Status = 404;
        return false;
    }
    if (!httpAuthorized(Authorization)) {
        Status = 401;
        return false;
    }
    const auto served = [&](const QString& Path, const QByteArray& Type) {
        ContentType = Type;
        // The line of the file served last is kept: the start page is served again and again.
        TServedLine& line = FServedLine;
        if (line.Text.isEmpty() || line.Document != Document || line.Type != Type || line.Path != Path)
            line = {Document, Type, Path,
                    LogText(QStringLiteral("OK: OnCommandGet(") + Document + QStringLiteral(") -> Serving [") +
                            QString::fromLatin1(Type) + QStringLiteral("]: ") + Path)};
        const QString folded = FRequestLogLimit.Line(Peer, line.Text);
        if (!folded.isEmpty()) logText(folded);
        return true;
    };
    const auto serve = [&](const QString& Path, const QByteArray& Type, int64_t LookedAtNs,
                           const TPlatformFileStamp& Stamp) {
        const bool streamed = StreamFile && Stamp.Size > 4 * Limits.FileChunk;
        if (streamed || !FFileCache->Find(Path, Stamp, Body)) {
            const bool watched = !streamed && FFileCache->Watch(Path, Stamp);
            QFile f(Path);
            if (!f.open(QIODevice::ReadOnly)) {
                WebServerLog(QStringLiteral("Exception in OnCommandGet.MemoryStream.LoadFromFile(") + Path +
                             QStringLiteral("): ") + f.errorString());
                Status = 404;
                return false;
            }
            // A larger file is sent piece by piece as the client takes it.
            if (StreamFile && f.size() > 4 * Limits.FileChunk) {
                *StreamFile = Path;
            } else {
                Body = f.readAll();
                FFileCache->Keep(Path, Stamp, LookedAtNs, Body, watched);
            }
        }
        return served(Path, Type);
    };
    static const QByteArray html("text/html");
    if (Document == QStringLiteral("/")) {
        // Unchanged since it was read: nothing to look at.
        if (!Page.isEmpty() &&
            FFileCache->FindWatched(Page, StreamFile ? 4 * Limits.FileChunk : TZELWebFileCache::cMaxFileSize, Body))
            return served(Page, html);
        // The clock before the stamp: a change after the stamp is later.
        const int64_t lookedAt = PlatformFileClockNs();
        const TPlatformFileStamp stamp = PlatformFileStamp(Page);
        if (stamp.IsFile) return serve(Page, html, lookedAt, stamp);
        Body = (QStringLiteral("ZEL-Web Server error: FILE NOT FOUND: [") + Page + QLatin1Char(']')).toUtf8();
        requestLog(QStringLiteral("ERROR: OnCommandGet(") + Document + QStringLiteral(") -> FILE NOT FOUND: [") + Page +
                   QLatin1Char(']'));
        Status = 404;
        return false;
    }
    if (!Document.startsWith(QLatin1Char('/'))) {
        requestLog(QStringLiteral("OK: OnCommandGet(GET): Unknown command..."));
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
        requestLog(QStringLiteral("ERROR: OnCommandGet(") + Document + QStringLiteral(") -> FILE NOT FOUND: [") +
                   (path.isEmpty() ? Document : path) + QLatin1Char(']'));
        Status = 404;
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    const int64_t lookedAt = PlatformFileClockNs();
    const TPlatformFileStamp stamp = PlatformFileStamp(path);
    for (const TMime& m : cMimeTable)
        if (ExtensionMatches(ext, QString::fromLatin1(m.Ext))) return serve(path, m.Type, lookedAt, stamp);
    const QByteArray detected = QMimeDatabase().mimeTypeForFile(path).name().toLatin1();
    requestLog(QStringLiteral("OK (MIME unknown): OnCommandGet(") + Document + QStringLiteral(") -> SmartServing [") +
               QString::fromLatin1(detected) + QStringLiteral("]: ") + path);
    return serve(path, detected, lookedAt, stamp);
}
