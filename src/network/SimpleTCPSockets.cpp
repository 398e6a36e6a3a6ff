/*
 * Runs non-blocking IPv4 TCP and UDP sockets on the Qt event loop and reports their events and
 * errors with WinSock numbers. Each watched handle has a TSocketWatch; its notifiers call
 * WatchReadable or WatchWritable, which work out what happened and pass one event to
 * WMSocketNotify. From there virtual methods lead to the client's or the server's handlers. An
 * accepted connection is a TSimpleTCPClient owned by the server, and its watch lives in the
 * server's FWatches, found through Selector(). Errors go through DoError, which calls OnError or,
 * without a handler, throws.
 */
#include "network/SimpleTCPSockets.h"

#include "foundation/Global_Log.h"

#include <QBuffer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include <vector>

// The text is kept twice: as a std::string for what(), and as a QString so that Message() can
// return it without a conversion.
ESimpleTCPClientException::ESimpleTCPClientException(const QString& Msg)
    : std::runtime_error(Msg.toStdString()), FMessage(Msg) {}

// Turns an errno value into the WinSock number used throughout the component. The result is 0 for
// no error and above 10000 otherwise; WMSocketNotify relies on this to tell an error from a plain
// event. Some values share a number: EPIPE and ECONNRESET both become 10054, so a send to a closed
// peer reads as a reset.
int SocketErrorFromErrno(int E) {
    switch (E) {
        case 0:
            return 0;
        case EINTR:
            return 10004;
        case EBADF:
            return 10009;
        case EACCES:
            return 10013;
        case EFAULT:
            return 10014;
        case EINVAL:
            return 10022;
        case EMFILE:
        case ENFILE:
            return 10024;
        case EAGAIN:
            return 10035;
        case EINPROGRESS:
            return 10036;
        case EALREADY:
            return 10037;
        case ENOTSOCK:
            return 10038;
        case EDESTADDRREQ:
            return 10039;
        case EMSGSIZE:
            return 10040;
        case EPROTOTYPE:
            return 10041;
        case ENOPROTOOPT:
            return 10042;
        case EPROTONOSUPPORT:
            return 10043;
        case ESOCKTNOSUPPORT:
            return 10044;
        case EOPNOTSUPP:
            return 10045;
        case EPFNOSUPPORT:
            return 10046;
        case EAFNOSUPPORT:
            return 10047;
        case EADDRINUSE:
            return 10048;
        case EADDRNOTAVAIL:
            return 10049;
        case ENETDOWN:
            return 10050;
        case ENETUNREACH:
            return 10051;
        case ENETRESET:
            return 10052;
        case ECONNABORTED:
            return 10053;
        case ECONNRESET:
        case EPIPE:
            return 10054;
        case ENOBUFS:
        case ENOMEM:
            return 10055;
        case EISCONN:
            return 10056;
        case ENOTCONN:
            return 10057;
        case ESHUTDOWN:
            return 10058;
        case ETOOMANYREFS:
            return 10059;
        case ETIMEDOUT:
            return 10060;
        case ECONNREFUSED:
            return 10061;
        case ELOOP:
            return 10062;
        case ENAMETOOLONG:
            return 10063;
        case EHOSTDOWN:
            return 10064;
        case EHOSTUNREACH:
            return 10065;
        case ENOTEMPTY:
            return 10066;
        case EUSERS:
            return 10068;
        case EDQUOT:
            return 10069;
        case ESTALE:
            return 10070;
        case EREMOTE:
            return 10071;
        default:
            // Unlisted values still land above 10000. ENOENT (2) gives 10000 + 900 + 2 = 10902,
            // and a negative or very large value gives 10999. Only the last two digits survive, so
            // 2 and 102 both give 10902. SocketErrorText has no text for this range and answers
            // with its default.
            return 10000 + (E > 0 && E < 1000 ? 900 + E % 100 : 999);
    }
}

// Also covers numbers that SocketErrorFromErrno does not produce, such as 11001, which Open()
// reports when a host name can't be resolved.
QString SocketErrorText(int Code) {
    switch (Code) {
        case 10004:
            return QStringLiteral("Interrupted system call");
        case 10009:
            return QStringLiteral("Bad file number");
        case 10013:
            return QStringLiteral("Permission denied");
        case 10014:
            return QStringLiteral("Bad address");
        case 10022:
            return QStringLiteral("Invalid argument");
        case 10024:
            return QStringLiteral("Too many open files");
        case 10035:
            return QStringLiteral("Operation would block");
        case 10036:
            return QStringLiteral("Operation now in progress");
        case 10037:
            return QStringLiteral("Operation already in progress");
        case 10038:
            return QStringLiteral("Socket operation on non-socket");
        case 10039:
            return QStringLiteral("Destination address required");
        case 10040:
            return QStringLiteral("Message too long");
        case 10041:
            return QStringLiteral("Protocol wrong type for socket");
        case 10042:
            return QStringLiteral("Protocol not available");
        case 10043:
            return QStringLiteral("Protocol not supported");
        case 10044:
            return QStringLiteral("Socket type not supported");
        case 10045:
            return QStringLiteral("Operation not supported on socket");
        case 10046:
            return QStringLiteral("Protocol family not supported");
        case 10047:
            return QStringLiteral("Address family not supported by protocol family");
        case 10048:
            return QStringLiteral("Address already in use");
        case 10049:
            return QStringLiteral("Can't assign requested address");
        case 10050:
            return QStringLiteral("Network is down");
        case 10051:
            return QStringLiteral("Network is unreachable");
        case 10052:
            return QStringLiteral("Network dropped connection on reset");
        case 10053:
            return QStringLiteral("Software caused connection abort");
        case 10054:
            return QStringLiteral("Connection reset by peer");
        case 10055:
            return QStringLiteral("No buffer space available");
        case 10056:
            return QStringLiteral("Socket is already connected");
        case 10057:
            return QStringLiteral("Socket is not connected");
        case 10058:
            return QStringLiteral("Can't send after socket shutdown");
        case 10059:
            return QStringLiteral("Too many references: can't splice");
        case 10060:
            return QStringLiteral("Connection timed out");
        case 10061:
            return QStringLiteral("Connection refused");
        case 10062:
            return QStringLiteral("Too many levels of symbolic links");
        case 10063:
            return QStringLiteral("File name too long");
        case 10064:
            return QStringLiteral("Host is down");
        case 10065:
            return QStringLiteral("No route to host");
        case 10066:
            return QStringLiteral("Directory not empty");
        case 10067:
            return QStringLiteral("Too many processes");
        case 10068:
            return QStringLiteral("Too many users");
        case 10069:
            return QStringLiteral("Disk quota exceeded");
        case 10070:
            return QStringLiteral("Stale NFS file handle");
        case 10071:
            return QStringLiteral("Too many levels of remote in path");
        case 10091:
            return QStringLiteral("Network sub-system is unusable");
        case 10092:
            return QStringLiteral("WinSock DLL cannot support this application");
        case 10093:
            return QStringLiteral("WinSock not initialized");
        case 11001:
            return QStringLiteral("Host not found");
        case 11002:
            return QStringLiteral("Non-authoritative host not found");
        case 11003:
            return QStringLiteral("Non-recoverable error");
        case 11004:
            return QStringLiteral("No Data");
        default:
            return QStringLiteral("Not a WinSock error ?");
    }
}

QString InAddrToStr(uint32_t A) {
    const auto* B = reinterpret_cast<const unsigned char*>(&A);
    return QStringLiteral("%1.%2.%3.%4").arg(B[0]).arg(B[1]).arg(B[2]).arg(B[3]);
}

namespace {

// Must be called straight after the failing system call, because a later call such as close() can
// overwrite errno.
int LastSocketError() { return SocketErrorFromErrno(errno); }

// Gives the address in network byte order, ready for sin_addr. On failure Address keeps its old
// value. inet_aton also takes shortened forms, so "127.1" is read as 127.0.0.1.
bool ParseIPv4(const QString& Text, uint32_t& Address) {
    in_addr A{};
    if (Text.isEmpty() || inet_aton(Text.toLatin1().constData(), &A) == 0) return false;
    Address = A.s_addr;
    return true;
}

// Last stop for exceptions that must not travel further, either into the event loop or out of a
// destructor.
void LogSocketException(const char* Where, const QString& Msg) {
    GlobalApplicationHintText(QString::fromLatin1(Where) + QStringLiteral(" exception: ") + Msg, true,
                              QStringLiteral("Global"));
}

}  // namespace

// Returns the first IPv4 address of the name, or an empty string when there is none or the lookup
// fails. getaddrinfo blocks, so a slow name server holds up the calling thread, including Open()
// on the event loop.
QString ResolveHostIPv4(const QString& HostName) {
    if (HostName.isEmpty()) return {};
    addrinfo Hints{};
    Hints.ai_family = AF_INET;
    Hints.ai_socktype = SOCK_STREAM;
    addrinfo* Res = nullptr;
    if (getaddrinfo(HostName.toLocal8Bit().constData(), nullptr, &Hints, &Res) != 0 || !Res) return {};
    QString Result;
    for (addrinfo* P = Res; P; P = P->ai_next) {
        if (P->ai_family == AF_INET) {
            Result = InAddrToStr(reinterpret_cast<sockaddr_in*>(P->ai_addr)->sin_addr.s_addr);
            break;
        }
    }
    freeaddrinfo(Res);
    return Result;
}

// Server may be null; a failure then shows only as the empty result. OnError is called directly
// and not through DoError, so a failed name lookup neither throws nor closes a socket.
QString LocalHostNameOf(TCustomSimpleSocket* Server) {
    char Buf[256] = {};
    // The buffer starts zeroed and its last byte is kept out of reach, so the name stays
    // terminated even if the system cuts it off.
    if (gethostname(Buf, sizeof(Buf) - 1) != 0) {
        if (Server) {
            // Reported like every socket error of the component.
            const int Code = LastSocketError();
            if (Server->OnError) Server->OnError(Server, Server->Socket(), Code, SocketErrorText(Code));
        }
        return {};
    }
    return QString::fromLocal8Bit(Buf);
}

QString LocalIPAddress(TCustomSimpleSocket* Server) {
    const QString Name = LocalHostNameOf(Server);
    if (Name.isEmpty()) return {};
    return ResolveHostIPv4(Name);
}

// ---------------------------------------------------------------------------
// Watching one socket through the event loop
// ---------------------------------------------------------------------------

class TSocketWatch : public QObject {
public:
    // Owns a read and a write notifier for one handle, both deleted with it as its children. The
    // watch has no parent itself: the component that holds it in FWatches ends it with Detach().
    // FOwner is a plain pointer, so the owner has to detach the watch before it goes away.
    TSocketWatch(TCustomSimpleSocket* Owner, TSocketHandle Socket, bool Connecting)
        : FOwner(Owner),
          FSocket(Socket),
          FConnecting(Connecting),
          FRead(new QSocketNotifier(int(Socket), QSocketNotifier::Read, this)),
          FWrite(new QSocketNotifier(int(Socket), QSocketNotifier::Write, this)) {
        QObject::connect(FRead, &QSocketNotifier::activated, this, [this] {
            if (!FDetached) FOwner->WatchReadable(FSocket);
        });
        QObject::connect(FWrite, &QSocketNotifier::activated, this, [this] {
            if (!FDetached) FOwner->WatchWritable(FSocket);
        });
        // An idle connected socket is nearly always writable, so a write notifier left on would
        // fire at every pass of the loop. It starts enabled only while a connect is pending, as
        // writability is what signals its end.
        FWrite->setEnabled(Connecting);
    }
    // Ends the watch for good. It may be called from a handler started by one of these notifiers,
    // so the object can't be deleted on the spot; deleteLater waits for the event loop, and
    // FDetached keeps a late activation from reaching the owner.
    void Detach() {
        FDetached = true;
        FRead->setEnabled(false);
        FWrite->setEnabled(false);
        deleteLater();
    }
    // While a connect is pending the notifier stays on whatever On says; otherwise the end of the
    // connect would go unnoticed.
    void SetWantWrite(bool On) {
        if (!FDetached) FWrite->setEnabled(On || FConnecting);
    }
    void SetReadEnabled(bool On) {
        if (!FDetached) FRead->setEnabled(On);
    }
    bool Detached() const { return FDetached; }

    TCustomSimpleSocket* FOwner;
    TSocketHandle FSocket;
    bool FConnecting;
    bool FDetached = false;
    QSocketNotifier* FRead;
    QSocketNotifier* FWrite;
};

// ---------------------------------------------------------------------------
// TCustomSimpleSocket
// ---------------------------------------------------------------------------

TCustomSimpleSocket::TCustomSimpleSocket(QObject* Owner) : QObject(Owner) {}

// Watches outlive this object until the event loop deletes them, so they are detached here to stop
// them from calling FOwner afterwards.
TCustomSimpleSocket::~TCustomSimpleSocket() {
    for (auto& [Socket, Watch] : FWatches) Watch->Detach();
    FWatches.clear();
}

// A server that still has TCP connections stays in TCP mode: a request for UDP is dropped without
// an error. The cast relies on FIsServer, which the TSimpleTCPServer constructor sets.
void TCustomSimpleSocket::SetUDPSocket(bool Value) {
    if (FIsServer && !static_cast<TSimpleTCPServer*>(this)->Connections().isEmpty()) {
        FUDPSocket = false;
        return;
    }
    FUDPSocket = Value;
}

// The size is rounded towards zero to an even number: 8193 becomes 8192. A new value has no effect
// on an open socket; it is applied by the next Open() or SetListen(true).
void TCustomSimpleSocket::SetSendBufferSize(int Value) { FSendBufferSize = Value / 2 * 2; }
void TCustomSimpleSocket::SetRecvBufferSize(int Value) { FRecvBufferSize = Value / 2 * 2; }

// True for less than 100 ms after the last "would block" that this object noted. A time of 0 means
// that nothing is blocked, which is why NoteError never stores 0.
bool TCustomSimpleSocket::SendingBLOCKED() const {
    return FSendingBlocked_Time != 0 && GlobalGetTickCount() - FSendingBlocked_Time < 100;
}

// Finds the object that holds the unsent bytes of a handle. Here that can only be this object; the
// server's version also looks through its connections.
TCustomSimpleSocket* TCustomSimpleSocket::SocketOwner(TSocketHandle Socket) {
    return Socket == FSocket ? this : nullptr;
}

TSimpleTCPClient* TCustomSimpleSocket::ConnectionOfSocket(TSocketHandle) { return nullptr; }

// Records the error and tells whether it is a real one. Code 0 and "would block" return false, so
// DoError neither calls a handler nor throws for them. "Would block" still leaves its code and
// text behind, and SendStreamData reads that code.
bool TCustomSimpleSocket::NoteError(int ErrorCode) {
    FLastErrorMsg.clear();
    FLastSocketErrorCode = ErrorCode;
    if (ErrorCode == 0) return false;
    if (ErrorCode == WSAEWOULDBLOCK_CODE) {
        FLastErrorMsg = SocketErrorText(ErrorCode);
        FSendingBlocked_Time = GlobalGetTickCount();
        // The tick count can be exactly 0, which SendingBLOCKED would take as not blocked, so 1 is
        // stored instead.
        if (FSendingBlocked_Time == 0) FSendingBlocked_Time = 1;
        return false;
    }
    FLastErrorMsg = QStringLiteral("[Host: ") + FHost + QStringLiteral("  @IP: ") + FConnectionIP_resolved +
                    QStringLiteral("]: ") + SocketErrorText(ErrorCode);
    return true;
}

// Without an OnError handler a real error is thrown as an exception, even when CallEvent is false.
// Callers must therefore have their own state in order before they call this.
void TCustomSimpleSocket::DoError(TSocketHandle Socket, int ErrorCode, bool CallEvent) {
    if (!NoteError(ErrorCode)) return;
    if (!OnError) throw ESimpleTCPClientException(FLastErrorMsg);
    if (CallEvent) OnError(this, Socket, ErrorCode, FLastErrorMsg);
}

// The socket takes data again, so the blocked mark is cleared before OnWrite runs and a handler
// that sends from there doesn't see the old state.
void TCustomSimpleSocket::DoWrite(TSocketHandle) {
    FSendingBlocked_Time = 0;
    if (OnWrite) OnWrite(this);
}

// An earlier watch of the same number is ended first. The system reuses handle numbers, so a
// leftover watch could otherwise report events of a new socket under the old one's terms.
void TCustomSimpleSocket::Select(TSocketHandle Socket, int, bool Connecting) {
    Unselect(Socket);
    FWatches[Socket] = new TSocketWatch(this, Socket, Connecting);
}

// Does nothing for an unknown handle, so it can be called twice, as happens when
// DropConnectionLater is followed by Close().
void TCustomSimpleSocket::Unselect(TSocketHandle Socket) {
    auto It = FWatches.find(Socket);
    if (It == FWatches.end()) return;
    It->second->Detach();
    FWatches.erase(It);
}

// Looks in the Selector's map and not in this object's own, because the watch of an accepted
// connection belongs to the server.
void TCustomSimpleSocket::WantWriteNotification(TSocketHandle Socket) {
    TCustomSimpleSocket* S = Selector();
    auto It = S->FWatches.find(Socket);
    if (It != S->FWatches.end()) It->second->SetWantWrite(true);
}

// On failure errno is left as setsockopt set it, so that the caller can pass LastSocketError() on.
bool TCustomSimpleSocket::SetSocketOptionInt(TSocketHandle Socket, int Level, int Option, int Value) {
    return setsockopt(int(Socket), Level, Option, &Value, sizeof(Value)) == 0;
}

// The watch has to end before the handle is closed, since the system may hand the same number to
// another socket at once.
bool TCustomSimpleSocket::CloseSocketHandle(TSocketHandle Socket) {
    Unselect(Socket);
    if (::close(int(Socket)) != 0) {
        DoError(Socket, LastSocketError(), true);
        return false;
    }
    return true;
}

void TCustomSimpleSocket::ClearPendingSend() {
    FPendingSend.clear();
    FPendingSendOffset = 0;
}

// Sends what an earlier SendBuf left over. False means the connection failed and the error was
// reported; true means no failure, not that everything is gone, so callers check
// PendingSendBytes() too. With 1000 bytes waiting and 600 taken, the offset moves to 600 and the
// next round offers the last 400.
bool TCustomSimpleSocket::FlushPendingSend(TSocketHandle Socket) {
    TCustomSimpleSocket* Owner = SocketOwner(Socket);
    if (!Owner) return true;
    while (Owner->FPendingSendOffset < Owner->FPendingSend.size()) {
        const qsizetype Left = Owner->FPendingSend.size() - Owner->FPendingSendOffset;
        const ssize_t N = ::send(int(Socket), Owner->FPendingSend.constData() + Owner->FPendingSendOffset, size_t(Left),
                                 MSG_NOSIGNAL);
        if (N < 0) {
            if (errno == EINTR) continue;
            // The socket is full. The rest stays stored with its offset, and a later call goes on
            // from there.
            if (errno == EAGAIN) return true;
            // The code is saved first because later calls may change errno. The bytes are cleared
            // before DoError, since DoError can close the connection, where Close() would try to
            // send them again, or delete Owner altogether. Owner must not be used after it.
            const int Code = LastSocketError();
            Owner->ClearPendingSend();
            DoError(Socket, Code, true);
            return false;
        }
        Owner->FPendingSendOffset += N;
    }
    Owner->ClearPendingSend();
    return true;
}

// Returns the number of bytes accepted, or 0 when nothing was taken, be it for an error or because
// the socket is full. Callers tell these apart by the last error code. On TCP, accepted bytes may
// still wait in FPendingSend.
int TCustomSimpleSocket::SendBuf(TSocketHandle Socket, const char* Buffer, qsizetype Length) {
    if (Socket == INVALID_SOCKET_HANDLE || Length <= 0) return 0;
    if (FUDPSocket) {
        sockaddr_in To{};
        To.sin_family = AF_INET;
        // A UDP server has no connections, so it sends each datagram to the broadcast address on
        // its own port. A UDP client sends to FSockAddr, which is the resolved host or, after a
        // group join, the multicast group.
        if (FIsServer) {
            To.sin_port = htons(FPort);
            To.sin_addr.s_addr = INADDR_BROADCAST;
            FUDPRemoteAddr = INADDR_BROADCAST;
            FUDPRemotePort = FPort;
        } else {
            To.sin_port = htons(FPort);
            To.sin_addr.s_addr = FSockAddr;
        }
        const ssize_t N =
            ::sendto(int(Socket), Buffer, size_t(Length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&To), sizeof(To));
        if (N < 0) {
            DoError(Socket, LastSocketError(), true);
            return 0;
        }
        return int(N);
    }
    TCustomSimpleSocket* Owner = SocketOwner(Socket);
    if (Owner && Owner->PendingSendBytes() > 0) {
        // Earlier bytes still wait for the socket: keep the order, report
        // "would block" so the caller sends again later.
        if (!FlushPendingSend(Socket)) return 0;
        // None of the new bytes are taken while older ones wait; sending them now would put them
        // ahead of the rest of an earlier message.
        if (Owner->PendingSendBytes() > 0) {
            DoError(Socket, WSAEWOULDBLOCK_CODE, true);
            return 0;
        }
    }
    ssize_t N;
    // A signal can interrupt send before it takes anything, so it is simply repeated. MSG_NOSIGNAL
    // turns a write to a connection closed by the peer into EPIPE; without it SIGPIPE would by
    // default end the process.
    do {
        N = ::send(int(Socket), Buffer, size_t(Length), MSG_NOSIGNAL);
    } while (N < 0 && errno == EINTR);
    if (N < 0) {
        const int Code = LastSocketError();
        // The write notifier is switched on before the error is noted, so that the watch reports
        // when there is room again.
        if (Code == WSAEWOULDBLOCK_CODE) WantWriteNotification(Socket);
        DoError(Socket, Code, true);
        return 0;
    }
    // If send takes 6000 of 10000 bytes, the other 4000 are copied and 10000 is returned. The
    // caller must not send the rest again, and may free its buffer at once.
    if (N < Length && Owner) {
        // The system took part of it: the rest leaves when the socket can
        // take it, ahead of anything sent later.
        Owner->FPendingSend = QByteArray(Buffer + N, Length - N);
        Owner->FPendingSendOffset = 0;
        WantWriteNotification(Socket);
        return int(Length);
    }
    return int(N);
}

// Sends the stream from its beginning whatever its position is, and puts the position back
// afterwards, so the same stream can be sent to several connections. The whole content is read
// into memory first.
int TCustomSimpleSocket::SendStreamData(TSocketHandle Socket, QIODevice* Stream) {
    if (Socket == INVALID_SOCKET_HANDLE || !Stream) return 0;
    const qint64 OldPos = Stream->pos();
    Stream->seek(0);
    const QByteArray Data = Stream->readAll();
    Stream->seek(OldPos);
    if (Data.isEmpty()) return 0;
    // SendBuf returns 0 both for a failure and for a full socket. Clearing the code beforehand
    // shows which it was: a real error becomes SOCKET_ERROR_RESULT, "would block" stays 0. If no
    // error came up and nothing was sent, the earlier code is put back.
    const int Before = FLastSocketErrorCode;
    FLastSocketErrorCode = 0;
    const int N = SendBuf(Socket, Data.constData(), Data.size());
    if (N == 0 && FLastSocketErrorCode != 0 && FLastSocketErrorCode != WSAEWOULDBLOCK_CODE) return SOCKET_ERROR_RESULT;
    if (N == 0 && FLastSocketErrorCode == 0) FLastSocketErrorCode = Before;
    return N;
}

// Returns the bytes read, 0 when the peer has closed, or SOCKET_ERROR_RESULT. The first read
// doesn't wait: with nothing queued it returns SOCKET_ERROR_RESULT with "would block" noted, even
// if ReceiveCompletely is set. For UDP the sender's address and port are remembered.
int TCustomSimpleSocket::ReceiveBuf(TSocketHandle Socket, char* Buffer, int Size, bool ReceiveCompletely) {
    if (Socket == INVALID_SOCKET_HANDLE || Size <= 0) return 0;
    ssize_t N;
    if (FUDPSocket) {
        sockaddr_in From{};
        socklen_t Len = sizeof(From);
        N = ::recvfrom(int(Socket), Buffer, size_t(Size), 0, reinterpret_cast<sockaddr*>(&From), &Len);
        if (N >= 0) {
            FUDPRemoteAddr = From.sin_addr.s_addr;
            FUDPRemotePort = ntohs(From.sin_port);
        }
    } else {
        N = ::recv(int(Socket), Buffer, size_t(Size), 0);
    }
    if (N < 0) {
        DoError(Socket, LastSocketError(), true);
        return SOCKET_ERROR_RESULT;
    }
    int Done = int(N);
    // A datagram arrives whole, so there is no rest to wait for; waiting would mix in the next
    // one.
    if (!ReceiveCompletely || FUDPSocket) return Done;
    // Waits for the rest, at most RecvTimeout ms without progress; a closed
    // connection ends the wait.
    while (Done < Size) {
        pollfd P{int(Socket), POLLIN, 0};
        // The wait starts anew after each piece, so the total can exceed the timeout: with 1000
        // ms, pieces arriving 900 ms apart never run into it. The calling thread, and its event
        // loop with it, stands still meanwhile. A timeout of 0 or less means 45000 ms.
        const int R = ::poll(&P, 1, FRecvTimeout > 0 ? FRecvTimeout : 45000);
        // After a timeout or a failed poll the bytes read so far are returned, so the result can
        // be smaller than Size without an error being reported.
        if (R <= 0) break;
        const ssize_t M = ::recv(int(Socket), Buffer + Done, size_t(Size - Done), 0);
        if (M == 0) break;
        if (M < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            DoError(Socket, LastSocketError(), true);
            break;
        }
        Done += int(M);
    }
    return Done;
}

// The buffer is allocated for the full Size up front, but only the bytes that really came are
// written, at the stream's current position.
int TCustomSimpleSocket::ReceiveToStream(TSocketHandle Socket, QIODevice& Stream, int Size, bool ReceiveCompletely) {
    if (Size <= 0) return 0;
    std::vector<char> Buf(static_cast<size_t>(Size));
    const int N = ReceiveBuf(Socket, Buf.data(), Size, ReceiveCompletely);
    if (N > 0) Stream.write(Buf.data(), N);
    return N;
}

// "Readable" can mean a waiting connection, a finished connect, data, an empty datagram or a
// closed peer. The checks run in that order, and at most one event is passed on per call. A
// handler may delete this object, so nothing is touched after WMSocketNotify.
void TCustomSimpleSocket::WatchReadable(TSocketHandle Socket) {
    if (FIsServer && Socket == FSocket && !FUDPSocket) {
        WMSocketNotify(Socket, ZEL_FD_ACCEPT, 0);
        return;
    }
    // Data that arrive together with the connect's completion come after the
    // connect event: it is reported first, the data stay in the socket and
    // are read at the next pass.
    if (const auto It = FWatches.find(Socket); It != FWatches.end() && It->second->FConnecting) {
        WatchWritable(Socket);
        return;
    }
    int Avail = 0;
    if (::ioctl(int(Socket), FIONREAD, &Avail) == 0 && Avail > 0) {
        WMSocketNotify(Socket, ZEL_FD_READ, 0);
        return;
    }
    if (FUDPSocket) {
        // An empty datagram: take it off the queue.
        char Dummy;
        (void)::recv(int(Socket), &Dummy, 0, MSG_DONTWAIT);
        return;
    }
    // No bytes are counted, yet the socket was reported readable. Peeking at one byte without
    // removing it tells a closed peer (0) from data that has just arrived (1) and from a false
    // alarm (EAGAIN).
    char Peek;
    const ssize_t N = ::recv(int(Socket), &Peek, 1, MSG_PEEK | MSG_DONTWAIT);
    if (N > 0) {
        WMSocketNotify(Socket, ZEL_FD_READ, 0);
        return;
    }
    if (N < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // The peer closed (0) or the connection failed.
    const int Code = N == 0 ? 0 : LastSocketError();
    auto It = FWatches.find(Socket);
    // A closed connection stays readable for ever, so its read notifier would fire at every pass
    // until the handle is gone. Code 0 then leads to DoClose, an error code to DoError.
    if (It != FWatches.end()) It->second->SetReadEnabled(false);
    WMSocketNotify(Socket, ZEL_FD_CLOSE, Code);
}

// Handles two cases: the end of a pending connect, and room for more bytes on a connected socket.
// Stored bytes go out first, and the write event follows only when none are left.
void TCustomSimpleSocket::WatchWritable(TSocketHandle Socket) {
    auto It = FWatches.find(Socket);
    if (It == FWatches.end()) return;
    TSocketWatch* Watch = It->second;
    if (Watch->FConnecting) {
        // Cleared before SetWantWrite, which would keep the notifier on as long as the connect
        // counts as pending.
        Watch->FConnecting = false;
        int Err = 0;
        socklen_t Len = sizeof(Err);
        // The result of a non-blocking connect is kept in SO_ERROR: 0 for success, otherwise an
        // errno value such as ECONNREFUSED, which is passed on as 10061.
        if (getsockopt(int(Socket), SOL_SOCKET, SO_ERROR, &Err, &Len) != 0) Err = errno;
        Watch->SetWantWrite(PendingSendBytes() > 0);
        WMSocketNotify(Socket, ZEL_FD_CONNECT, SocketErrorFromErrno(Err));
        return;
    }
    // A component without an error handler raises a failed send; here it
    // came from the event loop, where nobody could catch it.
    try {
        if (!FlushPendingSend(Socket)) return;
    } catch (const ESimpleTCPClientException& E) {
        LogSocketException("TCustomSimpleSocket.WndProc", E.Message());
        return;
    }
    TCustomSimpleSocket* Owner = SocketOwner(Socket);
    // The socket filled up again. The write notifier stays on, and the next call goes on with the
    // rest.
    if (Owner && Owner->PendingSendBytes() > 0) return;
    It = FWatches.find(Socket);
    if (It == FWatches.end()) return;
    // Nothing is left to send, so the notifier goes off before the handler runs. A handler that
    // fills the socket again switches it back on through SendBuf.
    It->second->SetWantWrite(false);
    WMSocketNotify(Socket, ZEL_FD_WRITE, 0);
}

// Passes one event to the virtual method for it and keeps exceptions, including those DoError
// throws without a handler, from reaching the event loop, by logging them.
void TCustomSimpleSocket::WMSocketNotify(TSocketHandle Socket, int Event, int ErrorCode) {
    // Calls can nest when a handler receives further events, so the former value is restored and
    // not simply false.
    const bool Was = FWithinUMTPCPSelect;
    FWithinUMTPCPSelect = true;
    // A handler may free this component (a window closing its connection).
    const QPointer<TCustomSimpleSocket> Alive(this);
    try {
        // A code from SocketErrorFromErrno is 0 or above 10000. With an error the event itself is
        // dropped: a failed connect runs DoError and not DoConnect.
        if (ErrorCode > 10000) {
            DoError(Socket, ErrorCode, true);
        } else {
            switch (Event) {
                case ZEL_FD_READ: {
                    // For a UDP server's own socket there is no connection, so Target is null and
                    // the server's handlers receive a null client.
                    TSimpleTCPClient* Target =
                        FIsServer ? ConnectionOfSocket(Socket) : static_cast<TSimpleTCPClient*>(this);
                    int Count = 0;
                    if (::ioctl(int(Socket), FIONREAD, &Count) != 0) {
                        DoError(Socket, LastSocketError(), true);
                        break;
                    }
                    // A stream is read in bounded pieces, so one busy peer
                    // gives way to everything else the loop has to do; the
                    // rest is reported again at the next pass.
                    if (!FUDPSocket) Count = std::min(Count, FMaxReadPerEvent);
                    if (Count > 0) {
                        bool Handled = false;
                        DoDataAvailable(Target, Count, Handled);
                        // With a data handler set, that handler has to read the bytes itself; what
                        // it leaves is reported again. It may also have deleted this object, so
                        // nothing here is used after it. Otherwise no handler has run yet and
                        // reading goes on.
                        if (Handled) break;
                        QByteArray Data;
                        QBuffer Stream(&Data);
                        Stream.open(QIODevice::ReadWrite);
                        ReceiveToStream(Socket, Stream, Count, false);
                        if (Stream.size() > 0) {
                            Stream.seek(0);
                            DoRead(Target, Stream);
                        }
                    }
                    break;
                }
                case ZEL_FD_WRITE:
                    if (FIsServer) {
                        if (TSimpleTCPClient* C = ConnectionOfSocket(Socket)) C->DoWrite(Socket);
                    }
                    break;
                case ZEL_FD_ACCEPT:
                    DoAccept();
                    break;
                case ZEL_FD_CONNECT:
                    DoConnect(Socket);
                    break;
                case ZEL_FD_CLOSE:
                    DoClose(Socket);
                    break;
                default:
                    break;
            }
        }
    } catch (const ESimpleTCPClientException& E) {
        LogSocketException("TCustomSimpleSocket.WndProc", E.Message());
    } catch (const std::exception& E) {
        LogSocketException("TCustomSimpleSocket.WndProc", QString::fromLocal8Bit(E.what()));
    }
    if (Alive) FWithinUMTPCPSelect = Was;
}

// ---------------------------------------------------------------------------
// TSimpleTCPClient
// ---------------------------------------------------------------------------

TSimpleTCPClient::TSimpleTCPClient(QObject* Owner) : TCustomSimpleSocket(Owner) {}

// Closing is done here and not left to the base destructor, because by then the virtual calls
// would no longer reach this class. An exception must not leave a destructor, so it is logged.
TSimpleTCPClient::~TSimpleTCPClient() {
    try {
        SetConnected(false);
    } catch (const std::exception& E) {
        LogSocketException("TSimpleTCPClient.Destroy", QString::fromLocal8Bit(E.what()));
    }
    if (OnDestroy) OnDestroy(this, this);
}

void TSimpleTCPClient::SetConnected(bool Value) {
    if (Value)
        Open();
    else
        Close();
}

// Starts the connection and returns without waiting for it. For TCP the outcome arrives later
// through the event loop, as OnConnected or as an error. An empty host throws, even for UDP. Other
// failures go to DoError after the state has been reset.
void TSimpleTCPClient::Open() {
    if (FHost.isEmpty()) throw ESimpleTCPClientException(QStringLiteral("Can not connect: No host set"));
    // FConditionallyConnected marks an attempt under way and FConnected an open socket. Both
    // together mean there is nothing to do.
    if (FConditionallyConnected && FConnected) return;
    FConditionallyConnected = true;
    try {
        FConnectionIP_resolved = FHost;
        bool LookUpFailed = false;
        if (!FHost.at(0).isDigit()) {
            // The first IPv4 address of the name, whatever it is (this
            // computer's own address included).
            const QString IP = ResolveHostIPv4(FHost);
            if (IP.isEmpty())
                LookUpFailed = true;
            else
                FConnectionIP_resolved = IP;
        }
        const bool Multicast = FUDPSocket && !FUDPMulticastIP.isEmpty();
        if (Multicast) {
            FSockAddr = INADDR_ANY;
        } else if (LookUpFailed || !ParseIPv4(FConnectionIP_resolved, FSockAddr)) {
            // Reset before DoError, whose call to Close() then finds nothing open and returns at
            // once.
            FConditionallyConnected = false;
            DoError(INVALID_SOCKET_HANDLE, LookUpFailed ? WSAHOST_NOT_FOUND_CODE : WSAEFAULT_CODE, true);
            return;
        }
        // Non-blocking, so that connect and send don't hold up the event loop. SOCK_CLOEXEC keeps
        // programs started by this process from inheriting the handle.
        const int S = ::socket(AF_INET, (FUDPSocket ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               FUDPSocket ? IPPROTO_UDP : IPPROTO_TCP);
        if (S < 0) {
            FConditionallyConnected = false;
            DoError(INVALID_SOCKET_HANDLE, LastSocketError(), true);
            return;
        }
        FSocket = S;
        // Bytes left from an earlier connection must not be sent to the new peer.
        ClearPendingSend();
        // Releases the half-opened socket. All fields are reset before DoError, because DoError
        // calls Close(), which would otherwise close the same handle a second time. Code is worked
        // out by the caller before close() can change errno.
        auto Fail = [this](int Code) {
            const TSocketHandle Old = FSocket;
            Unselect(Old);
            ::close(int(Old));
            FSocket = INVALID_SOCKET_HANDLE;
            FConnected = false;
            FConditionallyConnected = false;
            DoError(Old, Code, true);
        };
        if (!FUDPSocket) {
            // Milliseconds are split into seconds and microseconds: 1500 becomes 1 s and 500000
            // µs.
            timeval SndTo{FSendTimeout / 1000, (FSendTimeout % 1000) * 1000};
            timeval RcvTo{FRecvTimeout / 1000, (FRecvTimeout % 1000) * 1000};
            // Buffer sizes are set before connect, since TCP takes the receive buffer into account
            // when it agrees on the window scale during the handshake.
            if (!SetSocketOptionInt(S, IPPROTO_TCP, TCP_NODELAY, FTCPNoDelay ? 1 : 0) ||
                !SetSocketOptionInt(S, SOL_SOCKET, SO_SNDBUF, FSendBufferSize) ||
                !SetSocketOptionInt(S, SOL_SOCKET, SO_RCVBUF, FRecvBufferSize) ||
                setsockopt(S, SOL_SOCKET, SO_SNDTIMEO, &SndTo, sizeof(SndTo)) != 0 ||
                setsockopt(S, SOL_SOCKET, SO_RCVTIMEO, &RcvTo, sizeof(RcvTo)) != 0) {
                Fail(LastSocketError());
                return;
            }
        } else if (!SetSocketOptionInt(S, SOL_SOCKET, SO_REUSEADDR, 1)) {
            Fail(LastSocketError());
            return;
        }
        Select(S, ZEL_FD_READ | ZEL_FD_WRITE | ZEL_FD_CONNECT | ZEL_FD_CLOSE, !FUDPSocket);
        sockaddr_in Addr{};
        Addr.sin_family = AF_INET;
        Addr.sin_port = htons(FPort);
        // A UDP client listens on FPort of every local interface, and SendBuf sends to that same
        // port number on the other side.
        if (FUDPSocket) {
            Addr.sin_addr.s_addr = INADDR_ANY;
            FUDPRemoteAddr = INADDR_ANY;
            FUDPRemotePort = FPort;
            if (::bind(S, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0) {
                Fail(LastSocketError());
                return;
            }
        } else {
            Addr.sin_addr.s_addr = FSockAddr;
            // EINPROGRESS is the normal answer of a non-blocking connect. The watch, already set
            // up as connecting, reports the result through WatchWritable.
            if (::connect(S, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0 && errno != EINPROGRESS) {
                Fail(LastSocketError());
                return;
            }
        }
        if (FUDPSocket) {
            if (Multicast) {
                FConnectionIP_resolved = FUDPMulticastIP;
                ip_mreq M{};
                // FSockAddr now holds the group, so SendBuf sends to it. FMulticastGroup is set
                // only after a successful join and tells Close() that there is a membership to
                // drop.
                if (ParseIPv4(FUDPMulticastIP, FSockAddr)) {
                    M.imr_multiaddr.s_addr = FSockAddr;
                    M.imr_interface.s_addr = INADDR_ANY;
                    if (setsockopt(S, IPPROTO_IP, IP_ADD_MEMBERSHIP, &M, sizeof(M)) != 0)
                        DoError(S, LastSocketError(), true);
                    else
                        FMulticastGroup = FSockAddr;
                }
            }
            SetSocketOptionInt(S, SOL_SOCKET, SO_BROADCAST, 1);
        }
        // A failed group join has already closed the socket through DoError, so the handle
        // decides. For TCP, FConnected is set here while the handshake may still be running;
        // OnConnected marks its actual end.
        FConnected = FSocket != INVALID_SOCKET_HANDLE;
        if (!FConnected) FConditionallyConnected = false;
    } catch (const ESimpleTCPClientException&) {
        // Socket errors are meant for the caller of Open(); other exceptions are only logged.
        throw;
    } catch (const std::exception& E) {
        LogSocketException("TSimpleTCPClient.SetConnected", QString::fromLocal8Bit(E.what()));
    }
}

// Sends what can leave at once, shuts down the sending side, empties the receive buffer and closes
// the handle. A repeated call returns at once.
void TSimpleTCPClient::Close() {
    if (!FConditionallyConnected && !FConnected) return;
    FConditionallyConnected = false;
    if (FSocket == INVALID_SOCKET_HANDLE) {
        FConnected = false;
        return;
    }
    // While this is set, an error in the steps below is reported by DoError without starting
    // Close() again.
    FClosing = true;
    const TSocketHandle S = FSocket;
    TCustomSimpleSocket* Sel = Selector();
    try {
        if (FUDPSocket && FMulticastGroup != 0) {
            ip_mreq M{};
            M.imr_multiaddr.s_addr = FMulticastGroup;
            M.imr_interface.s_addr = INADDR_ANY;
            // Cleared before the call, so that the membership is given up only once even if the
            // call fails and DoError throws.
            FMulticastGroup = 0;
            if (setsockopt(int(S), IPPROTO_IP, IP_DROP_MEMBERSHIP, &M, sizeof(M)) != 0)
                DoError(S, LastSocketError(), true);
        }
        // Bytes taken by Send but not yet sent leave before the shutdown when
        // the socket can take them now.
        while (PendingSendBytes() > 0) {
            const ssize_t N = ::send(int(S), FPendingSend.constData() + FPendingSendOffset, size_t(PendingSendBytes()),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            // A full or broken socket ends the attempt. Whatever is left is dropped, because
            // closing must not wait for the peer.
            if (N <= 0) break;
            FPendingSendOffset += N;
        }
        ClearPendingSend();
        ::shutdown(int(S), SHUT_WR);
        // Linux answers a close with unread data by sending a reset, which can cost the peer the
        // last bytes sent to it. Received data is therefore read and thrown away first, without
        // waiting for more.
        for (;;) {
            int Avail = 0;
            if (::ioctl(int(S), FIONREAD, &Avail) != 0) {
                DoError(S, LastSocketError(), true);
                break;
            }
            if (Avail <= 0) break;
            std::vector<char> Scratch(static_cast<size_t>(Avail));
            if (::recv(int(S), Scratch.data(), size_t(Avail), MSG_DONTWAIT) <= 0) break;
        }
        // The watch of an accepted connection is in the server's map, so Sel was fetched for it.
        // It has to end before close() frees the handle number.
        Sel->Unselect(S);
        if (::close(int(S)) != 0) DoError(S, LastSocketError(), true);
    } catch (...) {
        // DoError throws when there is no OnError handler. The fields are reset first, so the
        // object doesn't go on as connected or stay marked as closing.
        FSocket = INVALID_SOCKET_HANDLE;
        FConnected = false;
        FClosing = false;
        throw;
    }
    // The former state is kept so that OnDisconnected runs only for a connection that was open.
    // The event comes last, when the object is fully closed, so a handler can open it again.
    const bool Was = FConnected;
    FSocket = INVALID_SOCKET_HANDLE;
    FConnected = false;
    FClosing = false;
    if (Was && OnDisconnected) OnDisconnected(this);
}

// On an open connection a change means closing and connecting anew, if
// FAllowChangeHostAndPortOnConnection permits it; otherwise it throws and the old host stays. An
// equal value changes nothing and doesn't reconnect.
void TSimpleTCPClient::SetHost(const QString& Value) {
    if (Value == FHost) return;
    if (FConnected) {
        if (!FAllowChangeHostAndPortOnConnection)
            throw ESimpleTCPClientException(QStringLiteral("Can not change Host while connected"));
        SetConnected(false);
        FHost = Value;
        SetConnected(true);
        return;
    }
    FHost = Value;
}

void TSimpleTCPClient::SetPort(quint16 Value) {
    if (Value == FPort) return;
    if (FConnected) {
        if (!FAllowChangeHostAndPortOnConnection)
            throw ESimpleTCPClientException(QStringLiteral("Can not change Port while connected"));
        SetConnected(false);
        FPort = Value;
        SetConnected(true);
        return;
    }
    FPort = Value;
}

uint32_t TSimpleTCPClient::IP() const {
    const QStringList Parts = FHost.split(QLatin1Char('.'));
    uint32_t V = 0;
    for (int i = 0; i < 4; ++i) V = (V << 8) | (i < Parts.size() ? (Parts[i].toUInt() & 0xFF) : 0);
    return V;
}

void TSimpleTCPClient::SetIP(uint32_t Value) { SetHost(InAddrToStr(Value)); }

// Closes first and reports afterwards, so OnError sees a closed client and OnDisconnected comes
// before it. "Would block" leaves the connection open. Socket is still the old number and serves
// only to identify the connection.
void TSimpleTCPClient::DoError(TSocketHandle Socket, int ErrorCode, bool CallEvent) {
    if (ErrorCode != WSAEWOULDBLOCK_CODE && ErrorCode != 0 && !FClosing) Close();
    TCustomSimpleSocket::DoError(Socket, ErrorCode, CallEvent);
}

// Stops read events for Ms milliseconds, at least 1. Data stays in the system's buffer meanwhile,
// and once that is full TCP slows the sender down. The end of the connection isn't noticed during
// the pause either.
void TSimpleTCPClient::PauseReading(int Ms) {
    TCustomSimpleSocket* Watcher = Selector();
    if (!Watcher) return;
    const auto It = Watcher->FWatches.find(FSocket);
    if (It == Watcher->FWatches.end() || It->second->Detached()) return;
    // The watch can be deleted before the timer ends, so it is held through a QPointer and also
    // serves as the timer's context, which cancels the call.
    const QPointer<TSocketWatch> Watch(It->second);
    Watch->SetReadEnabled(false);
    // A watch that ended meanwhile (the connection closed) stays off.
    QTimer::singleShot(std::max(1, Ms), Watch, [Watch] {
        if (Watch) Watch->SetReadEnabled(true);
    });
}

TCustomSimpleSocket* TSimpleTCPClient::Selector() {
    return FServer ? static_cast<TCustomSimpleSocket*>(FServer) : this;
}

// A client has no listening socket. The method must exist because the event dispatch is shared;
// the exception would be logged by WMSocketNotify.
void TSimpleTCPClient::DoAccept() {
    throw ESimpleTCPClientException(QStringLiteral("Abstract error: TSimpleTCPClient.DoAccept"));
}

void TSimpleTCPClient::DoConnect(TSocketHandle) {
    FConnected = true;
    if (OnConnected) OnConnected(this);
}

// Runs when the peer has closed. With FAutoTryReconnect the new attempt starts at once, after
// OnDisconnected has run.
void TSimpleTCPClient::DoClose(TSocketHandle) {
    Close();
    if (FAutoTryReconnect) SetConnected(true);
}

// Handled is set when a handler exists, whatever that handler does with the data. WMSocketNotify
// then skips its own reading and OnRead stays silent.
void TSimpleTCPClient::DoDataAvailable(TSimpleTCPClient*, int DataSize, bool& Handled) {
    Handled = bool(OnDataAvailable);
    if (OnDataAvailable) OnDataAvailable(this, DataSize);
}

void TSimpleTCPClient::DoRead(TSimpleTCPClient*, QIODevice& Stream) {
    if (OnRead) OnRead(this, Stream);
}

int TSimpleTCPClient::Send(const char* Buffer, int BufLength) { return SendBuf(FSocket, Buffer, BufLength); }

// BufLength counts characters but the result counts bytes: 5 characters are sent as 10 bytes, in
// this machine's byte order. The length is widened before doubling so that it can't overflow an
// int.
int TSimpleTCPClient::Send(const QChar* Buffer, int BufLength) {
    return SendBuf(FSocket, reinterpret_cast<const char*>(Buffer), qsizetype(BufLength) * 2);
}

int TSimpleTCPClient::SendStream(QIODevice* Stream) { return SendStreamData(FSocket, Stream); }

int TSimpleTCPClient::Receive(char* Buffer, int BufLength, bool ReceiveCompletely) {
    return ReceiveBuf(FSocket, Buffer, BufLength, ReceiveCompletely);
}

// Takes the length in characters but returns bytes, so a full buffer of 5 characters gives 10.
int TSimpleTCPClient::Receive(QChar* Buffer, int BufLength, bool ReceiveCompletely) {
    return ReceiveBuf(FSocket, reinterpret_cast<char*>(Buffer), BufLength * 2, ReceiveCompletely);
}

int TSimpleTCPClient::ReceiveStream(QIODevice& Stream, int DataSize, bool ReceiveCompletely) {
    return ReceiveToStream(FSocket, Stream, DataSize, ReceiveCompletely);
}

// ---------------------------------------------------------------------------
// TSimpleTCPServer
// ---------------------------------------------------------------------------

TSimpleTCPServer::TSimpleTCPServer(QObject* Owner) : TCustomSimpleSocket(Owner) { FIsServer = true; }

// SetListen(false) normally drops the connections too. The loop after it deletes those that remain
// if it ended with an exception.
TSimpleTCPServer::~TSimpleTCPServer() {
    try {
        SetListen(false);
    } catch (const std::exception& E) {
        LogSocketException("TSimpleTCPServer.Destroy", QString::fromLocal8Bit(E.what()));
    }
    while (!FConnections.isEmpty()) delete FConnections.takeLast();
}

// Lets SendBuf and FlushPendingSend, called on the server, reach the unsent bytes of the right
// connection.
TCustomSimpleSocket* TSimpleTCPServer::SocketOwner(TSocketHandle Socket) {
    if (Socket == FSocket) return this;
    return ConnectionOfSocket(Socket);
}

// Null for the server's own handle, which is how a UDP datagram ends up without a client.
TSimpleTCPClient* TSimpleTCPServer::ConnectionOfSocket(TSocketHandle Socket) {
    if (Socket == FSocket) return nullptr;
    for (TSimpleTCPClient* C : FConnections)
        if (C->FSocket == Socket) return C;
    return nullptr;
}

// Starting creates, sets up and binds the socket, and publishes it in FSocket only when all of
// that has worked. Stopping drops every connection before the listening socket is closed. Starting
// twice is ignored.
void TSimpleTCPServer::SetListen(bool Value) {
    if (Value) {
        if (FListen) return;
        const int S = ::socket(AF_INET, (FUDPSocket ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               FUDPSocket ? IPPROTO_UDP : IPPROTO_TCP);
        if (S < 0) {
            DoError(INVALID_SOCKET_HANDLE, LastSocketError(), true);
            return;
        }
        // A failed attempt releases the socket it created.
        auto Fail = [this, S](int Code) {
            Unselect(S);
            ::close(S);
            // The code passed to Fail is worked out before close() runs, so it still belongs to
            // the step that failed. The base DoError is used because only a report is needed;
            // there is no listening to stop yet.
            if (FSocket == S) FSocket = INVALID_SOCKET_HANDLE;
            TCustomSimpleSocket::DoError(S, Code, true);
        };
        if (FUDPSocket) {
            if (!SetSocketOptionInt(S, SOL_SOCKET, SO_REUSEADDR, 1)) return Fail(LastSocketError());
        } else {
            timeval SndTo{FSendTimeout / 1000, (FSendTimeout % 1000) * 1000};
            timeval RcvTo{FRecvTimeout / 1000, (FRecvTimeout % 1000) * 1000};
            int V = 0;
            socklen_t L = sizeof(V);
            // Lets a restarted server take its port again at once.
            SetSocketOptionInt(S, SOL_SOCKET, SO_REUSEADDR, 1);
            if (!SetSocketOptionInt(S, SOL_SOCKET, SO_SNDBUF, FSendBufferSize)) return Fail(LastSocketError());
            if (getsockopt(S, SOL_SOCKET, SO_SNDBUF, &V, &L) == 0) FSendBufferSize = V;
            if (!SetSocketOptionInt(S, SOL_SOCKET, SO_RCVBUF, FRecvBufferSize)) return Fail(LastSocketError());
            L = sizeof(V);
            if (getsockopt(S, SOL_SOCKET, SO_RCVBUF, &V, &L) == 0) FRecvBufferSize = V;
            if (setsockopt(S, SOL_SOCKET, SO_SNDTIMEO, &SndTo, sizeof(SndTo)) != 0 ||
                setsockopt(S, SOL_SOCKET, SO_RCVTIMEO, &RcvTo, sizeof(RcvTo)) != 0 ||
                !SetSocketOptionInt(S, IPPROTO_TCP, TCP_NODELAY, FTCPNoDelay ? 1 : 0))
                return Fail(LastSocketError());
        }
        sockaddr_in Addr{};
        Addr.sin_family = AF_INET;
        Addr.sin_port = htons(FPort);
        // FBindAddress is already in network byte order, unlike the port, which needs htons.
        Addr.sin_addr.s_addr = FBindAddress;
        if (::bind(S, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0) return Fail(LastSocketError());
        if (!FUDPSocket && ::listen(S, SOMAXCONN) != 0) return Fail(LastSocketError());
        FSocket = S;
        Select(S, ZEL_FD_READ | ZEL_FD_WRITE | ZEL_FD_ACCEPT | ZEL_FD_CLOSE, false);
        if (FUDPSocket) SetSocketOptionInt(S, SOL_SOCKET, SO_BROADCAST, 1);
        FListen = true;
        return;
    }
    // Stop listening: every connection goes, then the server socket.
    for (qsizetype i = FConnections.size() - 1; i >= 0; --i) {
        // Handlers run by DropConnection may remove further connections. With five of them, if
        // dropping index 4 also removes two others, indexes 3 and 2 are past the end and skipped,
        // and the loop goes on at 1.
        if (i >= FConnections.size()) continue;
        DropConnection(FConnections[i], true);
    }
    if (FSocket != INVALID_SOCKET_HANDLE) {
        const TSocketHandle S = FSocket;
        Unselect(S);
        ::shutdown(int(S), SHUT_RDWR);
        // The server's own DoError would call SetListen(false) again, as FListen is still true
        // here; the base version only reports.
        if (::close(int(S)) != 0) TCustomSimpleSocket::DoError(S, LastSocketError(), true);
        FSocket = INVALID_SOCKET_HANDLE;
    }
    FListen = false;
}

// Closes the connection, reports it, takes it off the list and deletes it. Exceptions from
// handlers are logged, so they don't keep the later steps from running. Client is invalid
// afterwards, and handlers called here must not delete it themselves.
void TSimpleTCPServer::DropConnection(TSimpleTCPClient* Client, bool ReportDisconnect) {
    try {
        // Asked before closing, since SetConnected(false) clears the flag; OnClientDisconnected is
        // only for connections that were open.
        if (Client->FConnected) {
            Client->SetConnected(false);
            if (ReportDisconnect && OnClientDisconnected) OnClientDisconnected(this, Client);
        } else {
            Client->SetConnected(false);
        }
    } catch (const std::exception& E) {
        LogSocketException("TSimpleTCPServer.DropConnection", QString::fromLocal8Bit(E.what()));
    }
    try {
        if (OnDestroy) OnDestroy(this, Client);
    } catch (const std::exception& E) {
        LogSocketException("TSimpleTCPServer.DropConnection", QString::fromLocal8Bit(E.what()));
    }
    // Off the list before it is deleted, so handlers run by the destructor can't find a dying
    // connection there.
    FConnections.removeAll(Client);
    delete Client;
}

// Doesn't affect listening, which uses FBindAddress; the host only appears in the error texts
// built by NoteError.
void TSimpleTCPServer::SetHost(const QString& Value) { FHost = Value; }

// For use inside a handler of this very connection, where deleting it at once would pull the
// object from under the running code. The deletion waits for the event loop.
void TSimpleTCPServer::DropConnectionLater(TSimpleTCPClient* Client) {
    if (!Client) return;
    // Nothing more is read from it meanwhile.
    if (Client->FSocket != INVALID_SOCKET_HANDLE) Unselect(Client->FSocket);
    QMetaObject::invokeMethod(
        this,
        [this, Client] {
            // The connection may have been dropped in the meantime, also by a second request. The
            // pointer is only compared with the list until it is known to be there.
            if (FConnections.contains(Client)) DropConnection(Client, true);
        },
        Qt::QueuedConnection);
}

// Text that isn't a full dotted IPv4 address selects INADDR_ANY, which means listening on every
// interface. The value is used at the next SetListen(true).
void TSimpleTCPServer::SetBindIP(const QString& Value) {
    in_addr A{};
    FBindAddress = inet_pton(AF_INET, Value.trimmed().toLatin1().constData(), &A) == 1 ? A.s_addr : INADDR_ANY;
}

// Changing the port of a listening server restarts it, which drops all its connections. Without
// permission to do so it throws and keeps the old port.
void TSimpleTCPServer::SetPort(quint16 Value) {
    if (Value == FPort) return;
    if (FListen) {
        if (!FAllowChangeHostAndPortOnConnection)
            throw ESimpleTCPClientException(QStringLiteral("Can not change Port while listening"));
        SetListen(false);
        FPort = Value;
        SetListen(true);
        return;
    }
    FPort = Value;
}

QString TSimpleTCPServer::LocalHostName() { return LocalHostNameOf(this); }
QString TSimpleTCPServer::LocalIP() { return LocalIPAddress(this); }

// Takes one connection per event; if more are waiting, the notifier fires again. The flags are
// given to accept4 because Linux doesn't pass them on from the listening socket.
void TSimpleTCPServer::DoAccept() {
    sockaddr_in Peer{};
    socklen_t Len = sizeof(Peer);
    const int S = ::accept4(int(FSocket), reinterpret_cast<sockaddr*>(&Peer), &Len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (S < 0) {
        // A failed accept creates no connection; the server keeps listening.
        const int Code = LastSocketError();
        // The peer may have gone before it was accepted; this isn't an error.
        if (Code == WSAEWOULDBLOCK_CODE || Code == 0) return;
        // The waiting connection stays queued: try again in a while instead
        // of at every pass of the event loop.
        const TSocketHandle S = FSocket;
        auto It = FWatches.find(S);
        if (It != FWatches.end()) {
            It->second->SetReadEnabled(false);
            QTimer::singleShot(100, this, [this, S] {
                // Within the 100 ms the server may have been stopped or started again on another
                // handle, so the watch is looked up afresh and the handle compared.
                auto W = FWatches.find(S);
                if (W != FWatches.end() && FSocket == S) W->second->SetReadEnabled(true);
            });
        }
        // The server's own DoError would stop listening on an error of FSocket. A shortage of
        // handles (10024), for instance, can pass, so the base version reports it and the server
        // stays up.
        TCustomSimpleSocket::DoError(S, Code, true);
        return;
    }
    AcceptClient(S, Peer.sin_addr.s_addr, ntohs(Peer.sin_port));
}

// Wraps an accepted handle in a client object. The fields are set directly, because SetHost and
// SetPort refuse or reconnect once the object counts as connected.
void TSimpleTCPServer::AcceptClient(TSocketHandle Socket, uint32_t PeerAddress, quint16 PeerPort) {
    auto* C = new TSimpleTCPClient(nullptr);
    // Makes Selector() return the server, where the watch of this connection is kept.
    C->FServer = this;
    C->FSocket = Socket;
    C->FHost = InAddrToStr(PeerAddress);
    C->FConnectionIP_resolved = C->FHost;
    C->FPort = PeerPort;
    C->FConnected = true;
    C->FConditionallyConnected = true;
    // Handlers and settings are copied at this moment, so later changes on the server don't reach
    // connections that already exist. Reading events aren't copied: they go through the server's
    // OnClientDataAvailable and OnClientRead.
    C->OnDestroy = OnDestroy;
    C->OnError = OnError;
    C->OnWrite = OnWrite;
    C->FTCPNoDelay = FTCPNoDelay;
    C->FSendBufferSize = FSendBufferSize;
    C->FSendTimeout = FSendTimeout;
    C->FRecvBufferSize = FRecvBufferSize;
    C->FRecvTimeout = FRecvTimeout;
    Select(Socket, ZEL_FD_READ | ZEL_FD_WRITE | ZEL_FD_CLOSE, false);
    if (!SetSocketOptionInt(Socket, IPPROTO_TCP, TCP_NODELAY, FTCPNoDelay ? 1 : 0))
        TCustomSimpleSocket::DoError(Socket, LastSocketError(), true);
    if (!SetSocketOptionInt(Socket, SOL_SOCKET, SO_SNDBUF, FSendBufferSize))
        TCustomSimpleSocket::DoError(Socket, LastSocketError(), true);
    if (!SetSocketOptionInt(Socket, SOL_SOCKET, SO_RCVBUF, FRecvBufferSize))
        TCustomSimpleSocket::DoError(Socket, LastSocketError(), true);
    // Listed before OnAccept runs, so a handler can already send through the server, which finds
    // the connection by its handle.
    FConnections.append(C);
    if (OnAccept) {
        bool Accept = true;
        OnAccept(this, C, Accept);
        // A refused connection is closed by its destructor. Neither OnClientConnected nor
        // OnClientDisconnected is called for it.
        if (!Accept) {
            if (OnDestroy) OnDestroy(this, C);
            FConnections.removeAll(C);
            delete C;
            return;
        }
    }
    // The accept handler may have dropped the connection itself; the list tells without touching
    // the pointer.
    if (FConnections.contains(C) && OnClientConnected) OnClientConnected(this, C);
}

// Runs when a peer has closed. The bounds check is needed because handlers called by
// DropConnection can shorten the list.
void TSimpleTCPServer::DoClose(TSocketHandle Socket) {
    for (qsizetype i = FConnections.size() - 1; i >= 0; --i) {
        if (i >= FConnections.size()) continue;
        if (FConnections[i]->FSocket == Socket) DropConnection(FConnections[i], true);
    }
    if (Socket == FSocket) Unselect(Socket);
}

void TSimpleTCPServer::DoConnect(TSocketHandle) {
    throw ESimpleTCPClientException(QStringLiteral("Abstract error: TSimpleTCPServer.DoConnect"));
}

// An error on a connection ends that connection alone and never throws for lack of a handler. An
// error on the listening TCP socket stops the whole server first and is then reported by the base
// version. "Would block" is only noted.
void TSimpleTCPServer::DoError(TSocketHandle Socket, int ErrorCode, bool CallEvent) {
    if (ErrorCode != WSAEWOULDBLOCK_CODE) {
        for (qsizetype i = FConnections.size() - 1; i >= 0; --i) {
            TSimpleTCPClient* C = FConnections[i];
            if (C->FSocket != Socket) continue;
            // The connection goes whether or not anybody listens for its
            // error: raising it here would leave a dead connection behind.
            NoteError(ErrorCode);
            const QString Msg =
                QStringLiteral("Errorcode ") + QString::number(ErrorCode) + QStringLiteral(": ") + FLastErrorMsg;
            // The sender is the connection and not the server, and the text gets a prefix:
            // "Errorcode 10054: " followed by the message from NoteError. The connection is still
            // open here and is used again right after, so a handler must not delete it.
            if (OnError) OnError(C, Socket, ErrorCode, Msg);
            DropConnection(C, true);
            return;
        }
        if (Socket == FSocket && !FUDPSocket && FListen) SetListen(false);
    }
    TCustomSimpleSocket::DoError(Socket, ErrorCode, CallEvent);
}

// As with the client, setting OnClientDataAvailable takes over reading, and OnClientRead is then
// not called. Client is null for a UDP server.
void TSimpleTCPServer::DoDataAvailable(TSimpleTCPClient* Client, int DataSize, bool& Handled) {
    Handled = bool(OnClientDataAvailable);
    if (OnClientDataAvailable) OnClientDataAvailable(this, Client, DataSize);
}

void TSimpleTCPServer::DoRead(TSimpleTCPClient* Client, QIODevice& Stream) {
    if (OnClientRead) OnClientRead(this, Client, Stream);
}

// Runs SendBuf on the server, which finds the connection through SocketOwner, so unsent bytes are
// stored in the client and keep their order with those sent by the client itself.
int TSimpleTCPServer::Send(TSimpleTCPClient* Client, const char* Buffer, int BufLength) {
    if (!Client) return 0;
    return SendBuf(Client->FSocket, Buffer, BufLength);
}

int TSimpleTCPServer::Send(TSimpleTCPClient* Client, const QChar* Buffer, int BufLength) {
    if (!Client) return 0;
    return SendBuf(Client->FSocket, reinterpret_cast<const char*>(Buffer), qsizetype(BufLength) * 2);
}

int TSimpleTCPServer::SendStream(TSimpleTCPClient* Client, QIODevice* Stream) {
    if (!Client) return 0;
    return SendStreamData(Client->FSocket, Stream);
}

// UDP needs a single datagram to the broadcast address; TCP sends to each connection in turn.
// Results aren't returned, so a connection whose socket is full misses the message unnoticed by
// the caller.
void TSimpleTCPServer::Broadcast(const char* Buffer, int BufLength) {
    if (FUDPSocket) {
        SendBuf(FSocket, Buffer, BufLength);
        return;
    }
    // A failed send can run handlers that drop connections. The loop therefore goes over a copy
    // and checks the live list before it uses a pointer, as the object behind it may be gone.
    const QList<TSimpleTCPClient*> List = FConnections;
    for (TSimpleTCPClient* C : List)
        if (FConnections.contains(C)) C->Send(Buffer, BufLength);
}

void TSimpleTCPServer::Broadcast(const QChar* Buffer, int BufLength) {
    Broadcast(reinterpret_cast<const char*>(Buffer), BufLength * 2);
}

// Each connection gets the whole stream, since SendStreamData starts at 0 every time and restores
// the position.
void TSimpleTCPServer::BroadcastStream(QIODevice* Stream) {
    if (FUDPSocket) {
        SendStreamData(FSocket, Stream);
        return;
    }
    const QList<TSimpleTCPClient*> List = FConnections;
    for (TSimpleTCPClient* C : List)
        if (FConnections.contains(C)) C->SendStream(Stream);
}

// Errors go through the server's DoError here, so a failed read can delete Client before this
// returns; check the list before using it again.
int TSimpleTCPServer::Receive(TSimpleTCPClient* Client, char* Buffer, int BufLength, bool ReceiveCompletely) {
    if (!Client) return 0;
    return ReceiveBuf(Client->FSocket, Buffer, BufLength, ReceiveCompletely);
}

int TSimpleTCPServer::Receive(TSimpleTCPClient* Client, QChar* Buffer, int BufLength, bool ReceiveCompletely) {
    if (!Client) return 0;
    return ReceiveBuf(Client->FSocket, reinterpret_cast<char*>(Buffer), BufLength * 2, ReceiveCompletely);
}

// Returns 0 for a null client, otherwise the bytes written to Stream or SOCKET_ERROR_RESULT.
int TSimpleTCPServer::ReceiveStream(TSimpleTCPClient* Client, QIODevice& Stream, int DataSize, bool ReceiveCompletely) {
    if (!Client) return 0;
    return ReceiveToStream(Client->FSocket, Stream, DataSize, ReceiveCompletely);
}
