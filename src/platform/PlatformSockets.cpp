#include "platform/PlatformSockets.h"

#include <netinet/in.h>
#include <sys/socket.h>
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
