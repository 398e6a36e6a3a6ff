/*
 * Turns the bytes of a TCP socket into WebSocket messages and writes the server's own frames.
 * onReadyRead() hands each piece it reads to take(), which alternates between collecting a head
 * for header() and passing bytes to payload(); frameDone() then delivers a finished message or
 * goes on to control(). FHeadNeed and FLeft keep the position between reads, so a frame may be
 * split at any byte. FFailed ends the reading, and FCloseSent keeps a second close frame from
 * going out. A callback must not delete the object directly, because take() goes on using it
 * afterwards.
 */
#include "webserver/ZELWeb_WebSocket.h"

#include "foundation/Global_Log.h"
#include "network/ZELNetPeerGuards.h"

#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>

namespace {
// Calls a copy: the callback may be cleared while it runs.
template <typename F, typename... A>
void Call(const std::function<F>& Callback, A&&... Args) {
    if (const auto f = Callback) f(std::forward<A>(Args)...);
}

// The order matters: opcodes from cClose up are control frames, and the code tells them apart with
// a plain comparison.
enum : uchar { cContinuation = 0, cText = 1, cBinary = 2, cClose = 8, cPing = 9, cPong = 10 };
constexpr qint64 cReadBuffer = 64 * 1024;
constexpr int cFloodFactor = 10;

// Codes a peer may put into a close frame. 1005 and 1006 only report a missing code or a missing
// close frame and never travel, so they are refused.
bool ValidCloseCode(int Code) {
    return (Code >= 1000 && Code <= 1003) || (Code >= 1007 && Code <= 1011) || (Code >= 3000 && Code <= 4999);
}
}  // namespace

// FNeed, the continuation bytes still due, survives between calls, so a character may be split
// over reads or fragments: E2 82 leaves it at 1, and AC in the next call brings it to 0.
bool TZELWebUtf8Check::Add(const char* Data, qsizetype Size) {
    for (qsizetype i = 0; i < Size; ++i) {
        const uchar b = uchar(Data[i]);
        if (FNeed == 0) {
            if (b < 0x80) continue;
            // C0 and C1 could only begin overlong forms and fall through to the refusal. No range
            // is set here: this branch relies on 80 to BF being restored after every continuation
            // byte.
            if (b >= 0xC2 && b <= 0xDF) {
                FNeed = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                FNeed = 2;
                FLow = b == 0xE0 ? 0xA0 : 0x80;   // no overlong form
                FHigh = b == 0xED ? 0x9F : 0xBF;  // no surrogate
            } else if (b >= 0xF0 && b <= 0xF4) {
                FNeed = 3;
                FLow = b == 0xF0 ? 0x90 : 0x80;
                FHigh = b == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
            } else {
                return false;
            }
        } else {
            // Only the byte right after the lead has a narrowed range: ED A0 fails because A0 is
            // above 9F, but after ED 9F the last byte may be anything from 80 to BF.
            if (b < FLow || b > FHigh) return false;
            --FNeed;
            FLow = 0x80;
            FHigh = 0xBF;
        }
    }
    return true;
}

TZELWebSocket::TZELWebSocket(QTcpSocket* Socket, const TBounds& Bounds)
    : FSocket(Socket),
      FBounds(Bounds),
      FBudget(std::make_unique<TZELNetReadBudget>(std::max<qsizetype>(4096, Bounds.ReadBytesPerSecond))),
      FResume(std::make_unique<QTimer>()) {
    FSocket->setParent(this);
    // The socket takes no more from the system than this while reading waits.
    FSocket->setReadBufferSize(cReadBuffer);
    // Kept here because the socket no longer knows its peer once it is disconnected.
    FPeerAddress = FSocket->peerAddress();
    FPeerPort = FSocket->peerPort();
    FResume->setSingleShot(true);
    connect(FResume.get(), &QTimer::timeout, this, [this] { onReadyRead(); });
    connect(FSocket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
    connect(FSocket, &QTcpSocket::bytesWritten, this, [this] { Call(OnBytesWritten); });
    connect(FSocket, &QTcpSocket::disconnected, this, [this] {
        if (!std::exchange(FDisconnectedTold, true)) Call(OnDisconnected);
    });
}

TZELWebSocket::~TZELWebSocket() {
    // Comes first so that abort() below cannot call back into an object that is being destroyed.
    FSocket->disconnect(this);
    // What the system takes now (a close frame) still goes out.
    if (IsConnected()) FSocket->flush();
    FSocket->abort();
}

void TZELWebSocket::Start() {
    if (!IsConnected()) {
        // The socket's disconnected signal came before anyone listened. The call is delayed so
        // that OnDisconnected does not run inside Start(), and the flag keeps it from being told
        // twice.
        QTimer::singleShot(0, this, [this] {
            if (!std::exchange(FDisconnectedTold, true)) Call(OnDisconnected);
        });
        return;
    }
    // Bytes that arrived before the signals were connected raise no readyRead of their own.
    onReadyRead();
}

bool TZELWebSocket::IsConnected() const { return FSocket->state() == QAbstractSocket::ConnectedState; }

qint64 TZELWebSocket::bytesToWrite() const { return FSocket->bytesToWrite(); }

void TZELWebSocket::onReadyRead() {
    // New bytes do not cut the pause short. The timer's own call passes, since a single-shot timer
    // is no longer active when it fires.
    if (FResume->isActive()) return;
    char bytes[16 * 1024];
    while (IsConnected() && FSocket->bytesAvailable() > 0) {
        const qint64 n = FSocket->read(bytes, sizeof(bytes));
        if (n <= 0) break;
        // After a failure or a close from the peer, what comes is dropped.
        if (!FFailed) take(bytes, n);
        int64_t wait = 0;
        if (FBudget->Spend(qsizetype(n), GlobalGetTickCount(), wait)) {
            // The rest of this second's share is spent: the peer's bytes wait
            // in the system, and its sending with them.
            FResume->start(int(wait));
            return;
        }
    }
}

void TZELWebSocket::take(const char* Data, qsizetype Size) {
    while (Size > 0 && !FFailed && IsConnected()) {
        // No payload is due, so the bytes belong to a head. An empty frame is finished by header()
        // itself and leads straight back here.
        if (FLeft == 0) {
            const qsizetype n = std::min<qsizetype>(FHeadNeed, Size);
            FHead.append(Data, n);
            FHeadNeed -= int(n);
            Data += n;
            Size -= n;
            if (FHeadNeed == 0 && !header()) return;
            continue;
        }
        const qsizetype n = qsizetype(std::min<quint64>(FLeft, quint64(Size)));
        payload(Data, n);
        Data += n;
        Size -= n;
        FLeft -= quint64(n);
        if (FLeft == 0 && !FFailed) frameDone();
    }
}

// Runs twice for each frame: after two bytes, to learn how long the head is, and again when it is
// whole. A second byte of FE gives 126, so 2 length bytes and 4 mask bytes follow and the head has
// 8 in all. False means the connection failed.
bool TZELWebSocket::header() {
    const uchar b0 = uchar(FHead.at(0)), b1 = uchar(FHead.at(1));
    const int lengthBytes = (b1 & 0x7F) == 126 ? 2 : (b1 & 0x7F) == 127 ? 8 : 0;
    if (FHead.size() == 2) {
        if (b0 & 0x70) return fail(1002, QStringLiteral("reserved bits set")), false;
        if (!(b1 & 0x80)) return fail(1002, QStringLiteral("frame without mask")), false;
        FHeadNeed = lengthBytes + 4;
        return true;
    }
    FFin = b0 & 0x80;
    FOpcode = b0 & 0x0F;
    quint64 length = b1 & 0x7F;
    const uchar* ext = reinterpret_cast<const uchar*>(FHead.constData()) + 2;
    if (lengthBytes == 2) length = qFromBigEndian<quint16>(ext);
    if (lengthBytes == 8) length = qFromBigEndian<quint64>(ext);
    // The mask is copied before FHead is cleared, because ext points into it.
    std::copy_n(ext + lengthBytes, 4, FMask);
    FHead.clear();
    FHeadNeed = 2;
    FAt = 0;
    FLeft = length;
    if (length >> 63) return fail(1002, QStringLiteral("frame length out of range")), false;
    if (FOpcode >= cClose) {
        if (FOpcode > cPong) return fail(1002, QStringLiteral("unknown opcode %1").arg(FOpcode)), false;
        if (!FFin || length > 125) return fail(1002, QStringLiteral("control frame fragmented or too long")), false;
        FControl.clear();
    } else if (FOpcode == cContinuation) {
        if (!FInMessage) return fail(1002, QStringLiteral("continuation without a message")), false;
    } else if (FOpcode == cText || FOpcode == cBinary) {
        if (FInMessage) return fail(1002, QStringLiteral("new message inside a fragmented one")), false;
        FInMessage = true;
        FMessageText = FOpcode == cText;
        FMessage.clear();
        FUtf8 = {};
    } else {
        return fail(1002, QStringLiteral("unknown opcode %1").arg(FOpcode)), false;
    }
    // Checked before any payload is stored, over all fragments: with 40000 bytes held, a fragment
    // of 30000 passes a bound of 65536 and fails. The sum cannot wrap, since lengths with the top
    // bit set were refused above.
    if (FOpcode < cClose && quint64(FMessage.size()) + length > quint64(FBounds.MaxMessageSize))
        return fail(1009, QStringLiteral("message larger than %1 bytes").arg(FBounds.MaxMessageSize)), false;
    if (length == 0) frameDone();
    return !FFailed;
}

void TZELWebSocket::payload(const char* Data, qsizetype Size) {
    // Control frames may come between the fragments of a message, so they have a buffer of their
    // own.
    QByteArray& to = FOpcode >= cClose ? FControl : FMessage;
    const qsizetype from = to.size();
    to.resize(from + Size);
    char* out = to.data() + from;
    // FAt carries the mask position over reads: after a first piece of 5 bytes the next one starts
    // with FMask[1].
    for (qsizetype i = 0; i < Size; ++i) out[i] = char(Data[i] ^ FMask[(FAt + quint64(i)) & 3]);
    FAt += quint64(Size);
    if (FOpcode < cClose && FMessageText && !FUtf8.Add(out, Size)) fail(1007, QStringLiteral("text that is no UTF-8"));
}

void TZELWebSocket::frameDone() {
    if (FOpcode >= cClose) return control();
    if (!FFin) return;
    FInMessage = false;
    // Taken out before the callback runs, so the state is already that of no open message.
    const QByteArray message = std::exchange(FMessage, {});
    if (FMessageText) {
        // Each byte was valid on arrival, but the text may still stop inside a character, as one
        // ending in E2 82 does.
        if (!FUtf8.Complete()) return fail(1007, QStringLiteral("text that is no UTF-8"));
        Call(OnText, QString::fromUtf8(message));
    } else {
        Call(OnBinary, message);
    }
}

void TZELWebSocket::control() {
    const QByteArray data = std::exchange(FControl, {});
    if (FOpcode == cPong) {
        Call(OnPong);
    } else if (FOpcode == cPing) {
        const int64_t now = GlobalGetTickCount();
        if (now - FPongWindow >= 1000) {
            FPongWindow = now;
            FPongs = 0;
        }
        // Pings beyond the share of this second go unanswered; a peer that
        // sends many times more is flooding and is cut off.
        if (++FPongs <= FBounds.PongsPerSecond)
            writeFrame(cPong, data, true);
        else if (FPongs > cFloodFactor * FBounds.PongsPerSecond)
            fail(1008, QStringLiteral("more than %1 pings a second").arg(cFloodFactor * FBounds.PongsPerSecond));
    } else {
        if (data.size() == 1) return fail(1002, QStringLiteral("close frame of one byte"));
        // Stands for a close frame without a code; as 1005 may not be sent, the answer is then
        // empty too.
        int code = 1005;
        if (data.size() >= 2) {
            code = qFromBigEndian<quint16>(data.constData());
            if (!ValidCloseCode(code)) return fail(1002, QStringLiteral("close code %1").arg(code));
            TZELWebUtf8Check reason;
            if (!reason.Add(data.constData() + 2, data.size() - 2) || !reason.Complete())
                return fail(1007, QStringLiteral("close reason that is no UTF-8"));
        }
        FFailed = true;
        if (!FCloseSent) {
            FCloseSent = true;
            FCloseCode = code;
            writeFrame(cClose, code == 1005 ? QByteArray() : data.left(2), false);
        }
        // The server ends the TCP connection once the close frames crossed.
        FSocket->disconnectFromHost();
    }
}

// FFailed is set before OnFault runs, so a callback that sends or closes does nothing.
void TZELWebSocket::fail(int Code, const QString& Why) {
    if (FFailed) return;
    FFailed = true;
    if (!FCloseSent) {
        FCloseSent = true;
        FCloseCode = Code;
        QByteArray data(2, 0);
        qToBigEndian<quint16>(quint16(Code), data.data());
        writeFrame(cClose, data, false);
    }
    Call(OnFault, Why);
    if (IsConnected()) FSocket->disconnectFromHost();
}

bool TZELWebSocket::writeFrame(uchar Opcode, const QByteArray& Payload, bool Bounded) {
    if (!IsConnected()) return false;
    QByteArray head;
    head.append(char(0x80 | Opcode));
    const qsizetype n = Payload.size();
    // The shortest length form is used: 125 fits the second byte, 300 becomes 126 and 01 2C, and
    // 70000 becomes 127 and eight bytes. The mask bit stays clear, as a server's frames are
    // unmasked.
    if (n < 126) {
        head.append(char(n));
    } else if (n <= 0xFFFF) {
        head.append(char(126)).append(2, 0);
        qToBigEndian<quint16>(quint16(n), head.data() + 2);
    } else {
        head.append(char(127)).append(8, 0);
        qToBigEndian<quint64>(quint64(n), head.data() + 2);
    }
    if (Bounded && FSocket->bytesToWrite() + head.size() + n > FBounds.MaxOutput) {
        // The peer sends but does not read what it asked for.
        FFailed = true;
        Call(OnFault, QStringLiteral("%1 bytes wait for the peer (bound %2); connection closed")
                          .arg(FSocket->bytesToWrite())
                          .arg(FBounds.MaxOutput));
        // Not at once: the caller may be going through the connections.
        QMetaObject::invokeMethod(
            this, [this] { FSocket->abort(); }, Qt::QueuedConnection);
        return false;
    }
    FSocket->write(head);
    FSocket->write(Payload);
    return true;
}

void TZELWebSocket::sendTextMessage(const QString& Text) {
    if (FCloseSent || FFailed) return;
    writeFrame(cText, Text.toUtf8(), false);
}

void TZELWebSocket::ping() {
    if (!FCloseSent && !FFailed) writeFrame(cPing, QByteArray(), true);
}

// FFailed stays false, so reading goes on until the peer's close frame reaches control(), which
// then ends the TCP connection.
void TZELWebSocket::close(int Code, const QString& Reason) {
    if (FCloseSent || FFailed) return;
    FCloseSent = true;
    FCloseCode = Code;
    QByteArray data(2, 0);
    qToBigEndian<quint16>(quint16(Code), data.data());
    QByteArray reason = Reason.toUtf8();
    if (reason.size() > 123) reason.truncate(123);
    writeFrame(cClose, data + reason, false);
}

// Drops unsent output; OnDisconnected may run before this returns.
void TZELWebSocket::abort() { FSocket->abort(); }
