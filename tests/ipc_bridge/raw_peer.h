#pragma once

// A peer of the pipe made of a plain socket, standing where the core would:
// it connects to the socket a pipe name maps to and reads and writes
// length-prefixed messages with blocking calls.

#include "ipc_bridge/native/pipe_wire.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace brisel::test {

class RawPeer {
  public:
    RawPeer() = default;
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    ~RawPeer() { close(); }

    // Connects to the pipe's socket; false when nothing listens there.
    bool connect(const std::string& pipeName) {
        close();
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = ipc::abstractSocketName(pipeName);
        std::memcpy(address.sun_path, name.data(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            close();
            return false;
        }
        return true;
    }

    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    bool writeRaw(const std::string& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    static std::string frameOf(const std::string& message) {
        const auto bytes = ipc::encodeMessage(message.data(), message.size());
        return std::string(bytes.begin(), bytes.end());
    }

    bool writeMessage(const std::string& message) const { return writeRaw(frameOf(message)); }

    // Reads one message; absent when the socket ends first (or nothing comes
    // for a long while, which only a broken test sees).
    std::optional<std::string> readMessage() {
        std::string header;
        if (!readExactly(ipc::kLengthPrefixSize, header)) {
            return std::nullopt;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(header.data());
        const std::size_t length = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::size_t>(p[3]) << 24);
        std::string body;
        if (!readExactly(length, body)) {
            return std::nullopt;
        }
        return body;
    }

    // True when the other side has closed the connection.
    bool seesEnd() {
        char byte = 0;
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, 20000) <= 0) {
            return false;
        }
        return ::recv(fd_, &byte, 1, 0) <= 0;
    }

    int fd() const { return fd_; }

  private:
    bool readExactly(std::size_t size, std::string& out) {
        out.resize(size);
        std::size_t done = 0;
        while (done < size) {
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, 20000) <= 0) {
                return false;
            }
            const ssize_t n = ::recv(fd_, out.data() + done, size - done, 0);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_ = -1;
};

}  // namespace brisel::test
