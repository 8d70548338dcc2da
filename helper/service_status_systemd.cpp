/*
 * Sends each state report as one datagram to the socket that systemd names in the environment. The
 * public reports differ only in their text and share one sender, which opens and closes a socket
 * per message, so no connection is kept between them.
 */
#include "helper/service_status.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace brisel::helper {

Status SystemdStatusReporter::notify(const std::string& message) {
    const char* socketPath = std::getenv("NOTIFY_SOCKET");
    if (!socketPath || !*socketPath) return success();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(socketPath);
    // The length limit leaves room for a terminating zero, which the zeroed address supplies.
    if (length >= sizeof address.sun_path || (socketPath[0] != '/' && socketPath[0] != '@'))
        return Error::fromErrno(EINVAL);
    std::memcpy(address.sun_path, socketPath, length);
    if (address.sun_path[0] == '@') address.sun_path[0] = '\0';  // abstract namespace
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error::fromErrno(errno);
    // The size covers just the name: in the abstract namespace trailing zero bytes would count as
    // part of it.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    const ssize_t sent = ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), size);
    // Saved at once because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (sent < 0) return Error::fromErrno(err);
    return success();
}

Status SystemdStatusReporter::reportStartPending() {
    // The timeout is in microseconds: 10000000 gives systemd's start limit ten more seconds.
    return notify("STATUS=StartPending\nEXTEND_TIMEOUT_USEC=10000000");
}

// READY=1 completes the start of a Type=notify unit.
Status SystemdStatusReporter::reportRunning() { return notify("READY=1\nSTATUS=Running"); }

Status SystemdStatusReporter::reportStopPending() {
    return notify("STOPPING=1\nSTATUS=StopPending\nEXTEND_TIMEOUT_USEC=10000000");
}

Status SystemdStatusReporter::reportStopped(int exitCode) {
    return notify("STATUS=Stopped\nEXIT_STATUS=" + std::to_string(exitCode));
}

}  // namespace brisel::helper
