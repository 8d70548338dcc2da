#pragma once

// Small blocking TCP servers and a client on 127.0.0.1 for driving the core's
// listener and delay tests with real sockets.

#include "tests/support/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brisel::test {

// A loopback listener that never accepts: connections complete while
// `backlog` of them fit in its queue.
inline int listenOnLoopback(std::uint16_t& port, int backlog = 16) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(fd, backlog);
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A port on which nothing listens, and which a program may listen on later:
// drawn below the ephemeral range (see free_port.h), where the kernel does
// not hand it to another test's connection meanwhile.
inline std::uint16_t unusedPort() { return freePort(); }

// Accepts one connection at a time on its own thread and hands it to `serve`.
class LoopbackServer {
  public:
    template <class Serve>
    explicit LoopbackServer(Serve serve) {
        fd_ = listenOnLoopback(port_);
        thread_ = std::thread([this, serve] {
            for (;;) {
                const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    return;
                }
                current_ = client;
                serve(client);
                current_ = -1;
                ::close(client);
            }
        });
    }
    ~LoopbackServer() {
        ::shutdown(fd_, SHUT_RDWR);
        const int client = current_.load();
        if (client >= 0) {
            ::shutdown(client, SHUT_RDWR);
        }
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> current_{-1};
    std::thread thread_;
};

inline bool sendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to `size` bytes, fewer when the other side closes first.
inline std::string readBytes(int fd, std::size_t size) {
    std::string out;
    char buffer[4096];
    while (out.size() < size) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 20000) <= 0) {
            break;
        }
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof(buffer), size - out.size()), 0);
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

inline std::string readToEnd(int fd) { return readBytes(fd, 1 << 20); }

// Echoes everything back until the peer closes.
inline void echo(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0 || !sendAll(fd, std::string(buffer, static_cast<std::size_t>(n)))) {
            return;
        }
    }
}

class TcpClient {
  public:
    explicit TcpClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~TcpClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace brisel::test
