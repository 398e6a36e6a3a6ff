/*
 * Works on bare descriptors and leaves them open, except that PlatformSendAndCloseSocket closes
 * the one it is given. The calls that move data pass MSG_DONTWAIT, so they return at once even on
 * a blocking socket. Sending also suppresses SIGPIPE, so a peer that has gone gives an error
 * result and does not end the process.
 */
#include "platform/PlatformSockets.h"

#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

QByteArray PlatformSocketPeerAddress(qintptr Descriptor) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getpeername(int(Descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        return QByteArray(reinterpret_cast<const char*>(&v4->sin_addr), 4);
    }
    if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        return QByteArray(reinterpret_cast<const char*>(&v6->sin6_addr), 16);
    }
    return {};
}

void PlatformSendAndCloseSocket(qintptr Descriptor, const QByteArray& Bytes) {
    if (!Bytes.isEmpty()) {
        // A refusal needs no answer of the peer: what does not fit is dropped.
        [[maybe_unused]] const ssize_t sent =
            ::send(int(Descriptor), Bytes.constData(), size_t(Bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    ::close(int(Descriptor));
}

qint64 PlatformSendNow(qintptr Descriptor, const QByteArray& Head, const QByteArray& Body) {
    iovec parts[2] = {{const_cast<char*>(Head.constData()), size_t(Head.size())},
                      {const_cast<char*>(Body.constData()), size_t(Body.size())}};
    msghdr message{};
    message.msg_iov = parts;
    // With a Head of 100 bytes and a Body of 50 the answer may be 120: the caller then goes on 20
    // bytes into Body.
    message.msg_iovlen = Body.isEmpty() ? 1 : 2;
    for (;;) {
        const ssize_t sent = ::sendmsg(int(Descriptor), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return qint64(sent);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

qint64 PlatformReceiveNow(qintptr Descriptor, char* Data, qint64 Size) {
    // recv answers 0 for an empty buffer too, which would be taken below for the end of the
    // connection.
    if (Size <= 0) return 0;
    for (;;) {
        const ssize_t received = ::recv(int(Descriptor), Data, size_t(Size), MSG_DONTWAIT);
        if (received > 0) return qint64(received);
        if (received == 0) return -1;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}
