// A DNS TXT responder on 127.0.0.1: UDP and TCP on one port (TCP messages
// carry their 2-byte length), answering the owner name's TXT records with a
// payload, with a switchable fault (dns_message.h). It runs on a thread of
// its own until it is destroyed.
#pragma once

#include "net_standin/dns_message.h"

#include <cstdint>
#include <memory>
#include <string>

namespace net_standin {

class DnsResponder {
  public:
    // Binds UDP and TCP on `port` of 127.0.0.1 (0: a port the system
    // chooses, free for both). Throws std::runtime_error when it cannot.
    DnsResponder(std::string owner, std::string payload, std::uint16_t port = 0);
    ~DnsResponder();
    DnsResponder(const DnsResponder&) = delete;
    DnsResponder& operator=(const DnsResponder&) = delete;

    std::uint16_t port() const;
    const std::string& owner() const;

    void setFault(DnsFault fault);
    DnsFault fault() const;
    // The payload of the TXT answer (the forged answer of foreignSender
    // carries `forged`).
    void setPayload(std::string payload, std::string forged);

    struct Counts {
        std::uint64_t udpQueries = 0;
        std::uint64_t tcpQueries = 0;
        std::uint64_t forgedSent = 0;
    };
    Counts counts() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net_standin
