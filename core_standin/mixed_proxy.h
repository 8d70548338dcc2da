// The core's local mixed listener: HTTP (CONNECT and plain requests) and
// SOCKS5 (CONNECT) on one port of 127.0.0.1, every connection forwarded
// DIRECT, with per-connection figures for the connection views.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ombrix {

using Json = nlohmann::ordered_json;

struct TrafficTotals {
    std::uint64_t up = 0;
    std::uint64_t down = 0;
};

class ProxySession;

class MixedProxy {
  public:
    struct Hooks {
        std::function<void(const std::string& level, const std::string& text)> log;
        std::function<void(const Json& connection)> closed;  // a finished connection
    };

    MixedProxy(boost::asio::io_context& io, Hooks hooks);
    ~MixedProxy();

    // Listens on 127.0.0.1:port; false with `error` when it cannot.
    bool start(std::uint16_t port, std::string& error);
    // Stops listening and closes every connection.
    void stop();
    bool running() const { return acceptor_.is_open(); }
    std::uint16_t port() const { return port_; }

    // The open connections, each in the connection record's JSON form.
    Json connections() const;
    bool closeConnection(const std::string& id);
    void closeAll();

    const TrafficTotals& totals() const { return totals_; }
    void resetTotals() { totals_ = {}; }

  private:
    friend class ProxySession;
    void acceptNext();
    void opened(const std::shared_ptr<ProxySession>& session);
    void finished(const std::shared_ptr<ProxySession>& session);

    boost::asio::io_context& io_;
    Hooks hooks_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::map<ProxySession*, std::weak_ptr<ProxySession>> pending_;  // accepted, not yet connected
    std::map<std::string, std::shared_ptr<ProxySession>> tracked_;  // connected upstream, by id
    TrafficTotals totals_;
};

}  // namespace ombrix
