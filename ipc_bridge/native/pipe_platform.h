// The platform's part of the pipe server: listening on a pipe name, handing
// out connected peers that passed the platform's access check, and byte I/O
// on a peer. The Linux implementation is unix_pipe_platform.cpp; a Windows
// named-pipe implementation provides the same three classes' behaviour.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brisel::ipc {

class PipeConnection {
  public:
    using IoHandler = std::function<void(const boost::system::error_code&, std::size_t)>;

    virtual ~PipeConnection() = default;
    // Process id of the peer, 0 when the platform cannot tell.
    virtual std::uint32_t peerProcessId() const = 0;
    // Reads what is available (at least one byte) into `buffer`.
    virtual void readSome(boost::asio::mutable_buffer buffer, IoHandler handler) = 0;
    // Writes every byte of `buffers`; they must stay valid until the handler runs.
    virtual void writeAll(const std::vector<boost::asio::const_buffer>& buffers, IoHandler handler) = 0;
    // Closes the connection; outstanding operations end with an error.
    virtual void close() = 0;
};

class PipeListener {
  public:
    using AcceptHandler =
        std::function<void(const boost::system::error_code&, std::unique_ptr<PipeConnection>)>;

    virtual ~PipeListener() = default;
    // Waits for the next peer allowed to connect; peers that fail the access
    // check are dropped here and never reach the handler.
    virtual void accept(AcceptHandler handler) = 0;
    virtual void close() = 0;
};

// Starts listening on the pipe; throws boost::system::system_error on failure
// (name taken, invalid name, no resources).
std::unique_ptr<PipeListener> openPipeListener(boost::asio::io_context& io, const std::string& pipeName);

}  // namespace brisel::ipc
