// The core's end of the pipe: connects to the socket the pipe name maps to and
// exchanges one JSON text per length-prefixed message.
#pragma once

#include "ipc_bridge/native/pipe_wire.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace ombrix {

class CoreLink {
  public:
    using MessageHandler = std::function<void(std::string)>;
    using ClosedHandler = std::function<void()>;

    CoreLink(boost::asio::io_context& io, MessageHandler onMessage, ClosedHandler onClosed);

    // Connects to the pipe; throws boost::system::system_error on failure.
    void connect(const std::string& pipeName);
    void start();
    // Queues one message; `written` runs once it has gone out (or failed).
    void send(std::string message, std::function<void()> written = {});
    void close();

  private:
    void readNext();
    void writeNext();
    // Back-pressure: while the replies and events waiting to go out exceed a
    // bound (the client is not reading), no more requests are read.
    bool outgoingOverBound() const;
    bool outgoingAtLowWater() const;

    boost::asio::local::stream_protocol::socket socket_;
    MessageHandler onMessage_;
    ClosedHandler onClosed_;
    brisel::ipc::MessageDecoder decoder_;
    std::array<std::uint8_t, 64 * 1024> buffer_{};
    struct Outgoing {
        std::vector<std::uint8_t> bytes;
        std::function<void()> written;
    };
    std::deque<Outgoing> queued_;
    std::deque<Outgoing> writing_;
    std::size_t outgoingBytes_ = 0;  // queued and being written
    bool readPaused_ = false;
    bool closed_ = false;
};

}  // namespace ombrix
