#pragma once

// A loopback TCP port for a test to hand to a program that listens on it.
//
// Ports the kernel hands out for port 0 and for outgoing connections come
// from the ephemeral range, which a thousand tests running side by side use
// all the time: a port found free there is often taken again before the
// program under test binds it. So the port is drawn at random below that
// range and checked by binding it once.

#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>

namespace brisel::test {

namespace detail {

inline bool bindsOnLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

inline std::uint16_t portFromKernel() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

}  // namespace detail

inline std::uint16_t freePort() {
    unsigned lowestEphemeral = 32768;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) {
        range >> lowestEphemeral;
    }
    constexpr unsigned kLowest = 10000;
    if (lowestEphemeral > kLowest + 1000) {
        thread_local std::mt19937 random{std::random_device{}()};
        std::uniform_int_distribution<unsigned> pick(kLowest, lowestEphemeral - 1);
        for (int attempt = 0; attempt < 200; ++attempt) {
            const auto port = static_cast<std::uint16_t>(pick(random));
            if (detail::bindsOnLoopback(port)) return port;
        }
    }
    return detail::portFromKernel();
}

}  // namespace brisel::test
